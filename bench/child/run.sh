#!/bin/sh
# What a user sees: whole zum processes against the least that does the same work,
# on the real file system, timed in pairs that take turns at going first
# (pair_time, bench/timing), and the ratio taken pair by pair (min / median / max):
#
#   1,000 small archives, output to a file: zum against a /bin/sh loop that calls
#         the stand-in PKZIP.EXE on each archive (target: zum / loop <= 1.00), and
#         against spawn_loop, a C program that only vforks and execs it for each
#         (bench/child/spawn_loop.c; target: zum / spawn_loop <= 1.03);
#   100 archives of 10 MB: zum against a loop of Info-ZIP "zip -z -q"; both start
#         from a folder whose data are on the disk and end without a sync of their
#         own beyond what each does (the stand-in syncs what it writes; zip does
#         not), so the case measures the stamp (target: zum / loop <= 0.10);
#   an empty archive folder: zum against a bare static process, both started
#         directly by the timer (target: zum / bare <= 3).
#
# Before each run the folder's comment file is turned to the other of two texts,
# so that every run stamps every archive anew (a stand-in given the comment an
# archive already has writes nothing).
#
# Usage: bench/child/run.sh [build folder]   (default: build)
#        PAIRS=15 bench/child/run.sh         (pairs of each comparison; default 11)
# zum and PKZIP.EXE come from the build folder given; the timer and spawn_loop from
# it too when it has them, else from this tree's build (so that the programs of an
# earlier build, made without them, can be measured the same way).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$(dirname "$here")")
build=$(cd "${1:-$top/build}" && pwd)
zum=$build/bin/zum
pkzip=$build/bin/PKZIP.EXE
bench_tool() { if [ -x "$build/bin/$1" ]; then echo "$build/bin/$1"; else echo "$top/build/bin/$1"; fi; }
timer=$(bench_tool pair_time)
floor=$(bench_tool spawn_loop)
pairs=${PAIRS:-11}
for program in "$zum" "$pkzip" "$timer" "$floor"; do
    [ -x "$program" ] || { echo "build it first: $program (cmake --build --preset default)" >&2; exit 1; }
done
# The machine's load after each comparison: a busy machine moves both sides of a
# pair, but a ratio taken on a busy machine is worth saying so.
load() { echo "  (load average $(cut -d' ' -f1-3 /proc/loadavg))"; }
echo "zum and PKZIP.EXE of $build"
work=$(mktemp -d "${TMPDIR:-/var/tmp}/zum-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# make FOLDER COUNT MEMBER_BYTES: COUNT copies of one archive, the folder set up for zum.
make() {
    mkdir -p "$1/ZIPS"
    printf 'C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n' > "$1/ZUM.CFG"
    printf 'Stamped by the benchmark, one.\r\n' > "$1/COMMENT.TXT"
    python3 - "$1/ZIPS" "$2" "$3" <<'PY'
import os, shutil, sys, zipfile
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
if count:
    first = os.path.join(folder, "A00000.ZIP")
    with zipfile.ZipFile(first, "w", zipfile.ZIP_STORED) as z:
        z.writestr("DATA.BIN", os.urandom(size))
        z.comment = b"old comment"
    for i in range(1, count):
        shutil.copyfile(first, os.path.join(folder, "A%05d.ZIP" % i))
PY
    sync
}

flip="sh $here/flip_comment.sh"

echo "1,000 small archives, output to a file"
make "$work/small" 1000 2000
"$timer" -n "$pairs" \
    --name zum --prepare "$flip $work/small" --in "$work/small" --out "$work/zum.log" -- "$zum" --- \
    --name loop --prepare "$flip $work/small" --in "$work/small/ZIPS" --out "$work/loop.log" -- \
    /bin/sh -c "for f in *.ZIP; do $pkzip -z -q \"\$f\" < ../COMMENT.TXT; done"
load
"$timer" -n "$pairs" \
    --name zum --prepare "$flip $work/small" --in "$work/small" --out "$work/zum.log" -- "$zum" --- \
    --name spawn_loop --prepare "$flip $work/small" --in "$work/small/ZIPS" --out "$work/loop.log" -- \
    "$floor" "$pkzip" ../COMMENT.TXT
load
rm -rf "$work/small"

echo "100 archives of 10 MB"
make "$work/big" 100 10000000
"$timer" -n "$pairs" \
    --name zum --prepare "$flip $work/big && sync" --in "$work/big" --out "$work/zum.log" -- "$zum" --- \
    --name zip --prepare "$flip $work/big && sync" --in "$work/big/ZIPS" --out "$work/loop.log" -- \
    /bin/sh -c "for f in *.ZIP; do zip -z -q \"\$f\" < ../COMMENT.TXT; done"
load
rm -rf "$work/big"

echo "An empty archive folder"
make "$work/empty" 0 0
# The bare process: a static program that returns at once (or /bin/true without a
# static C library).
bare=/bin/true
if printf 'int main(void) { return 0; }\n' | cc -static -O2 -x c - -o "$work/bare" 2> /dev/null; then
    bare=$work/bare
fi
"$timer" -n "$((pairs * 3))" -w 3 \
    --name zum --in "$work/empty" --out "$work/zum.log" -- "$zum" --- \
    --name bare --in "$work/empty" --out "$work/zum.log" -- "$bare"
load
