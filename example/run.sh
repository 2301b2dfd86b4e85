#!/bin/sh
# Stamps the example's comment onto the example's archives: builds zum and its
# archiver stand-in when they are not built yet, copies the example into a fresh
# folder, makes its archives there, runs zum in it and shows each archive's comment
# afterwards. It needs only the compiler, CMake, Ninja and Python: the programs
# alone are built (preset "example", folder build-example), without the tests and
# what they need. The tests' build (folder build) is used when it is there.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
built() { [ -x "$1/bin/zum" ] && [ -x "$1/bin/PKZIP.EXE" ]; }
build=${ZUM_BUILD:-}
if [ -z "$build" ]; then
    if built "$top/build"; then build=$top/build; else build=$top/build-example; fi
fi
if ! built "$build"; then
    (cd "$top" && cmake --preset example -B "$build" >/dev/null && cmake --build "$build" --target zum pkzip)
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
