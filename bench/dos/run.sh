#!/bin/sh
# Whole runs of ZUM.COM under DOSBox and under FreeDOS (on QEMU's 486 and in
# Bochs's Pentium set-up), over 0, 3 and 30 archives, several runs each; prints
# the median of each and the cost of one archive on each machine (the slope from 0
# to 30 archives), and what a run costs before its first archive (the median over
# 0 archives: the machine's start and end, zum's start and its credits).
#
#   bench/dos/run.sh [RUNS]        (5 runs each by default)
#
# Builds the program dos_bench with the default preset first. The runs are one
# after another: a loaded machine makes every figure larger.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
runs=${1:-5}
cmake --build --preset default --target dos_bench >/dev/null
bench=$root/build/bin/dos_bench
[ -x "$bench" ] || { echo "no $bench: the DOS build or the DOS machines are missing" >&2; exit 2; }

for machine in DosBox FreeDos486 BochsPentium; do
    for archives in 0 3 30; do
        line=$("$bench" $machine $archives "$runs")
        echo "$line"
        median=${line##*median }
        eval "m_${machine}_${archives}=${median% s}"
    done
done
echo
for machine in DosBox FreeDos486 BochsPentium; do
    eval "zero=\$m_${machine}_0 three=\$m_${machine}_3 thirty=\$m_${machine}_30"
    awk -v m=$machine -v z="$zero" -v t="$three" -v f="$thirty" 'BEGIN {
        printf "%-12s %.2f s with no archive; %.3f s an archive (0 to 30), %.3f s (0 to 3)\n", m, z, (f - z) / 30, (t - z) / 3 }'
done
