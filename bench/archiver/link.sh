#!/bin/sh
# What the static link of the archiver stand-in buys: the time of one whole run
# (start, stamp of a small archive, end) of PKZIP.EXE as built, linked statically,
# beside the same objects linked against the shared C and C++ libraries, and against
# the shared C library with the C++ library and its support linked in.
#
#   bench/archiver/link.sh [BUILD]     (default: build, the tests' build)
#
# Each variant stamps the same small archive ROUNDS x RUNS times, the variants
# taking turns round by round; reported are the median time per run and its ratio
# to the static link. zum starts the stand-in once per archive, so this is the
# cost per archive that the link decides.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
objects=$(ls "$build"/tools/pkzip/CMakeFiles/pkzip.dir/*.o 2>/dev/null) ||
    { echo "no objects of the stand-in in $build; build it first" >&2; exit 2; }
[ -x "$build/bin/PKZIP.EXE" ] || { echo "no $build/bin/PKZIP.EXE; build it first" >&2; exit 2; }
cxx=${CXX:-c++}

work=$(mktemp -d "${TMPDIR:-/tmp}/link-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cp "$build/bin/PKZIP.EXE" "$work/static"
# shellcheck disable=SC2086  # the objects are one word each
$cxx -O2 $objects -o "$work/shared"
# shellcheck disable=SC2086
$cxx -O2 $objects -static-libstdc++ -static-libgcc -o "$work/shared-libc"

python3 - "$work" <<'PY'
import os, statistics, subprocess, sys, time, zipfile

work = sys.argv[1]
ROUNDS, RUNS = 9, 200
archive = os.path.join(work, 'A.ZIP')
with zipfile.ZipFile(archive, 'w') as z:
    z.writestr('README.TXT', 'x' * 100)
comment = os.path.join(work, 'COMMENT.TXT')
with open(comment, 'wb') as f:
    f.write(b'Stamped by the benchmark\r\n')

variants = ['static', 'shared-libc', 'shared']
per_run = {v: [] for v in variants}
for _ in range(ROUNDS):
    for v in variants:
        argv = [os.path.join(work, v), '-z', '-q', archive]
        start = time.perf_counter()
        for _ in range(RUNS):
            with open(comment, 'rb') as f:
                subprocess.run(argv, stdin=f, stdout=subprocess.DEVNULL, check=True)
        per_run[v].append((time.perf_counter() - start) / RUNS)

base = statistics.median(per_run['static'])
names = {'static': 'static (as built)', 'shared-libc': 'shared C library only', 'shared': 'shared C and C++ libraries'}
print('%-28s %10s %8s' % ('link', 'ms / run', 'ratio'))
for v in variants:
    m = statistics.median(per_run[v])
    print('%-28s %10.3f %8.2f' % (names[v], m * 1000, m / base))
PY
