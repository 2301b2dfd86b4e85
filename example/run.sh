#!/bin/sh
# Stamps the example's comment onto the example's archives: builds zum when it is
# not built yet, copies the example into a fresh folder, makes its archives there,
# runs zum in it and shows each archive's comment afterwards.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build=${ZUM_BUILD:-$top/build}
if [ ! -x "$build/bin/zum" ]; then
    (cd "$top" && cmake --preset default >/dev/null && cmake --build --preset default)
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/zum-example-XXXXXX")
cp -R "$here/folder/." "$work/"
python3 "$here/make_archives.py" "$work/ZIPS"
echo "Stamping the archives in $work/ZIPS with $work/COMMENT.TXT"
(cd "$work" && "$build/bin/zum")
echo
echo "The comments the archives carry now:"
python3 - "$work/ZIPS" <<'PY'
import pathlib, sys, zipfile
for archive in sorted(pathlib.Path(sys.argv[1]).iterdir()):
    comment = zipfile.ZipFile(archive).comment.decode("cp437").replace("\r\n", "\n")
    print(f"{archive.name}:")
    for line in comment.splitlines() or ["(no comment)"]:
        print(f"    {line}")
PY
