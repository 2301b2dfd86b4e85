#!/usr/bin/env bash
# Builds the project and runs the whole program over folders of 100, 1,000 and
# 10,000 archives: the time per archive and the peak memory must stay flat as the
# folder grows (a run that reads the folder again per archive grows with N).
# This is the emulated work alone, measured inside one process on a RAM disk with
# no process start of zum's own: a measure of its own, not what a user sees (that
# is bench/child/run.sh and bench/large/run.sh, whole processes).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default >/dev/null
cmake --build --preset default --target load_bench PKZIP.EXE >/dev/null
export TMPDIR=${TMPDIR:-/dev/shm}
echo "== the program's own cost (the recording interpreter)"
for n in 100 1000 10000 ${EXTRA_SIZES:-}; do
    ./build/bin/load_bench "$n"
done
echo "== the whole cost: the built-in interpreter and the stand-in for every archive"
for n in 100 1000 10000; do
    ./build/bin/load_bench "$n" "$PWD/build/bin"
done
