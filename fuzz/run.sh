#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for a bounded time, all at once,
# each with its seed corpus (fuzz/corpus/<target>/, read only) and a working corpus
# in build-fuzz/corpus/<target>/ that grows from run to run. Fails when any target
# finds a crash, a hang (an input that runs longer than 10 s), a leak or a sanitizer
# report; the input that did it is kept in build-fuzz/artifacts/.
#
#   fuzz/run.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# The test PC makes a folder per input: on a memory file system when there is one.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

mkdir -p build-fuzz/artifacts build-fuzz/logs
pids=()
names=()
for target in build-fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    mkdir -p "build-fuzz/corpus/$name" "fuzz/corpus/$name"
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/artifacts/$name-" \
        "build-fuzz/corpus/$name" "fuzz/corpus/$name" >"build-fuzz/logs/$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
        echo "${names[$i]}: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/logs/${names[$i]}.log" | grep -o '[0-9]*$') runs, no fault"
    else
        echo "${names[$i]}: FAULT (build-fuzz/logs/${names[$i]}.log)"
        grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "build-fuzz/logs/${names[$i]}.log" | head -5
        failed=1
    fi
done
exit $failed
