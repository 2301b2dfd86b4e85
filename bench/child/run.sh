#!/bin/sh
# What a user sees: whole zum processes against shell loops that do the same work,
# on the real file system, timed side by side by hyperfine (Debian's hyperfine),
# medians and their ratio.
#
#   1,000 small archives, output to a file: zum against a loop that calls the
#         stand-in PKZIP.EXE on each archive (target: zum / loop <= 1.10);
#   100 archives of 10 MB: zum against a loop of Info-ZIP "zip -z -q"
#         (target: loop / zum >= 10);
#   an empty archive folder: zum against a bare static process (a C program that
#         returns at once, built static) (target: zum / bare <= 3).
#
# Before each timed run the folder's comment file is turned to the other of two
# texts, so that every run stamps every archive anew (a stand-in given the comment
# an archive already has writes nothing). Each run ends with its data on the disk:
# the stand-in syncs each archive, zip does not, so its loop ends with a sync.
#
# The two commands of a comparison are timed in rounds that take turns at going
# first (the disk's speed drifts over a minute, and a command timed wholly before
# the other would get the earlier speed); the medians are of all runs.
#
# Usage: bench/child/run.sh [build folder]   (default: build)
#        RUNS=4 ROUNDS=3 bench/child/run.sh   (timed runs of each command per round,
#                                              and rounds; default 3 and 3)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$(dirname "$here")")
build=$(cd "${1:-$top/build}" && pwd)
zum=$build/bin/zum
pkzip=$build/bin/PKZIP.EXE
runs=${RUNS:-3}
rounds=${ROUNDS:-3}
[ -x "$zum" ] && [ -x "$pkzip" ] || { echo "build zum and PKZIP.EXE first (cmake --build --preset default)" >&2; exit 1; }
command -v hyperfine > /dev/null || { echo "needs hyperfine (apt-get install hyperfine)" >&2; exit 1; }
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

# The other of the two comments, for the folder's next run.
flip="sh $here/flip_comment.sh"

# time_round JSON NAME_1 FOLDER_1 COMMAND_1 NAME_2 FOLDER_2 COMMAND_2: one round of
# hyperfine, the first command first.
time_round() {
    hyperfine --runs "$runs" --warmup 1 --style basic --export-json "$work/$1.json" \
        --prepare "$flip $3" --command-name "$2" "$4" \
        --prepare "$flip $6" --command-name "$5" "$7" > "$work/$1.txt" 2>&1 ||
        { cat "$work/$1.txt" >&2; exit 1; }
}

# compare NAME FOLDER_A COMMAND_A FOLDER_B COMMAND_B: both timed by hyperfine in
# rounds, zum first in the odd ones and the loop in the even ones; the medians of
# all runs and their ratio printed.
compare() {
    name=$1
    round=1
    while [ "$round" -le "$rounds" ]; do
        if [ $((round % 2)) = 1 ]; then
            time_round "$name.$round" zum "$2" "$3" loop "$4" "$5"
        else
            time_round "$name.$round" loop "$4" "$5" zum "$2" "$3"
        fi
        round=$((round + 1))
    done
    python3 - "$name" "$work"/"$name".*.json <<'PY'
import json, statistics, sys
name, times = sys.argv[1], {"zum": [], "loop": []}
for path in sys.argv[2:]:
    for r in json.load(open(path))["results"]:
        times[r["command"]] += r["times"]
z, l = statistics.median(times["zum"]), statistics.median(times["loop"])
print(f"{name}: zum {z:.3f} s, loop {l:.3f} s (medians of {len(times['zum'])} runs each); "
      f"zum/loop {z/l:.2f}, loop/zum {l/z:.2f}")
PY
}

echo "1,000 small archives, output to a file"
make "$work/small-zum" 1000 2000
make "$work/small-loop" 1000 2000
compare small "$work/small-zum" "cd $work/small-zum && $zum > $work/zum.log 2>&1" \
    "$work/small-loop" "cd $work/small-loop/ZIPS && for f in *.ZIP; do $pkzip -z -q \"\$f\" < ../COMMENT.TXT; done > $work/loop.log 2>&1"
rm -rf "$work/small-zum" "$work/small-loop"

echo "100 archives of 10 MB"
make "$work/big-zum" 100 10000000
make "$work/big-loop" 100 10000000
compare big "$work/big-zum" "cd $work/big-zum && $zum > $work/zum.log 2>&1" \
    "$work/big-loop" "cd $work/big-loop/ZIPS && for f in *.ZIP; do zip -z -q \"\$f\" < ../COMMENT.TXT; done; sync"
rm -rf "$work/big-zum" "$work/big-loop"

echo "An empty archive folder"
make "$work/empty" 0 0
# The bare process: a static program that returns at once (or /bin/true without a
# static C library).
bare=/bin/true
if printf 'int main(void) { return 0; }\n' | cc -static -O2 -x c - -o "$work/bare" 2> /dev/null; then
    bare=$work/bare
fi
hyperfine --runs 30 --warmup 3 --style basic -N --export-json "$work/empty.json" \
    --command-name zum "sh -c 'cd $work/empty && exec $zum > $work/zum.log 2>&1'" \
    --command-name bare "sh -c 'cd $work/empty && exec $bare > $work/zum.log 2>&1'" > "$work/empty.txt" 2>&1 ||
    { cat "$work/empty.txt" >&2; exit 1; }
python3 - "$work/empty.json" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
z, b = (statistics.median(r["times"]) for r in results)
print(f"empty: zum {1000*z:.2f} ms, bare {1000*b:.2f} ms (medians, each behind one sh); zum/bare {z/b:.2f}")
PY
