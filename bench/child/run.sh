#!/bin/sh
# The cost of the child command: zum stamping archives, each through the built-in
# interpreter and the archiver stand-in, against shell loops that do the same work.
#
#   1,000 small archives: zum against a loop that calls PKZIP.EXE directly
#         (target: zum adds at most 25% per archive);
#   100 archives of 10 MB: zum against a loop of Info-ZIP "zip -z -q"
#         (target: at least 10 times faster).
#
# Usage: bench/child/run.sh [build folder]   (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$(dirname "$here")")
build=$(cd "${1:-$top/build}" && pwd)
zum=$build/bin/zum
pkzip=$build/bin/PKZIP.EXE
[ -x "$zum" ] && [ -x "$pkzip" ] || { echo "build zum and PKZIP.EXE first (cmake --build --preset default)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/zum-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { python3 -c 'import time; print(time.monotonic())'; }

# make FOLDER COUNT MEMBER_BYTES: COUNT copies of one archive, the folder set up for zum.
make() {
    mkdir -p "$1/ZIPS"
    printf 'C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n' > "$1/ZUM.CFG"
    printf 'Stamped by the benchmark.\r\n' > "$1/COMMENT.TXT"
    python3 - "$1/ZIPS" "$2" "$3" <<'PY'
import os, shutil, sys, zipfile
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
first = os.path.join(folder, "A00000.ZIP")
with zipfile.ZipFile(first, "w", zipfile.ZIP_STORED) as z:
    z.writestr("DATA.BIN", os.urandom(size))
    z.comment = b"old comment"
for i in range(1, count):
    shutil.copyfile(first, os.path.join(folder, "A%05d.ZIP" % i))
PY
    # The archives reach the disk before the clock starts, and each timing ends
    # when what it wrote has reached the disk too.
    sync
}

# time_zum FOLDER: seconds for one run of zum in the folder.
time_zum() {
    start=$(now)
    (cd "$1" && "$zum" > "$work/zum.log" 2>&1)
    sync
    end=$(now)
    python3 -c "print($end - $start)"
}

# time_loop FOLDER COMMAND...: seconds for the command on every archive of the folder.
time_loop() {
    folder=$1
    shift
    start=$(now)
    (cd "$folder/ZIPS" && for f in *.ZIP; do "$@" "$f" < ../COMMENT.TXT; done)
    sync
    end=$(now)
    python3 -c "print($end - $start)"
}

report() {  # label count zum_seconds loop_seconds
    python3 - "$@" <<'PY'
import sys
label, n, z, l = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
print(f"{label}: zum {z:.2f} s ({1000*z/n:.2f} ms per archive), loop {l:.2f} s ({1000*l/n:.2f} ms per archive); "
      f"zum/loop {z/l:.2f} (zum adds {100*(z/l-1):+.0f}%), loop/zum {l/z:.1f}x")
PY
}

echo "1,000 small archives"
make "$work/small-zum" 1000 2000
make "$work/small-loop" 1000 2000
z=$(time_zum "$work/small-zum")
l=$(time_loop "$work/small-loop" "$pkzip" -z -q)
report "small" 1000 "$z" "$l"
rm -rf "$work/small-zum" "$work/small-loop"

echo "100 archives of 10 MB"
make "$work/big-zum" 100 10000000
z=$(time_zum "$work/big-zum")
rm -rf "$work/big-zum"
make "$work/big-loop" 100 10000000
l=$(time_loop "$work/big-loop" zip -z -q)
report "10 MB" 100 "$z" "$l"
