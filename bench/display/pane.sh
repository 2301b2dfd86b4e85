#!/usr/bin/env bash
# What a real terminal costs: zum over N small archives (default 1,000) in an
# 80x25 tmux pane against zum with its output to a file, ROUNDS runs of each
# (default 7) taken in turns in the same pane (the pane first in odd turns, the
# file in even ones), the comment turned to the other of two texts before every
# run so that each run stamps every archive. Each turn's pane run and file run
# make a pair: printed are the medians of processor time (zum and its archiver
# runs, user and system) and of elapsed time, and the ratio pane / file taken
# pair by pair (min / median / max). Needs tmux and python3.
#
# Beside it, the floor: pane_floor, a program that does nothing but write one
# screen of zum's size (FLOOR_BYTES, default 620) before each archiver run, timed
# the same way. zum's pane / file can come no nearer 1 than the floor's on the
# same machine.
#
# Usage: bench/display/pane.sh [N [BUILD]]   zum and PKZIP.EXE of the build folder
#        BUILD (default: this tree's build, built first); the floor always from
#        this tree's build.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD
count=${1:-1000}
rounds=${ROUNDS:-7}
cmake --preset default >/dev/null
cmake --build --preset default --target zum pkzip pane_floor >/dev/null
build=$(cd "${2:-$PWD/build}" && pwd)
zum=$build/bin/zum
floor="$PWD/build/bin/pane_floor ${FLOOR_BYTES:-620} $build/bin/PKZIP.EXE COMMENT.TXT"
echo "zum and PKZIP.EXE of $build; load average $(cut -d' ' -f1-3 /proc/loadavg)"
work=$(mktemp -d)
trap 'tmux -S "$work/sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/run"
printf 'C:\\\r\nC:\\COMMENT.TXT\r\n' > "$work/run/ZUM.CFG"
printf 'Stamped by the benchmark, one.\r\n' > "$work/run/COMMENT.TXT"
python3 - "$work/run" "$count" <<'PY'
import sys, zipfile
for i in range(int(sys.argv[2])):
    with zipfile.ZipFile(f"{sys.argv[1]}/A{i:05d}.ZIP", "w") as z:
        z.writestr("a.txt", "x")
PY
cat > "$work/turns.sh" <<SH
#!/usr/bin/env bash
cd "$work/run"
flip() { sh "$top/bench/child/flip_comment.sh" "$work/run"; }
pane() { flip; { TIMEFORMAT='%U %S %R'; time "\$@" > /dev/tty 2>/dev/null; } 2>> "\$times.pane"; }
file() { flip; { TIMEFORMAT='%U %S %R'; time "\$@" > "$work/log" 2>/dev/null; } 2>> "\$times.file"; }
"$zum" > /dev/null 2>&1   # the first stamps
# Every run stamps every archive anew (the comment flips before each), and the pane
# and the file take turns at going first.
for i in \$(seq $rounds); do
  for who in zum floor; do
    times="$work/\$who"
    if [ "\$who" = zum ]; then run=("$zum"); else run=($floor *.ZIP); fi
    if [ \$((i % 2)) = 1 ]; then pane "\${run[@]}"; file "\${run[@]}"; else file "\${run[@]}"; pane "\${run[@]}"; fi
  done
done
touch "$work/done"
SH
chmod +x "$work/turns.sh"
tmux -f /dev/null -S "$work/sock" new-session -d -x 80 -y 25 "$work/turns.sh; sleep 5"
while [ ! -e "$work/done" ]; do sleep 0.5; done
python3 - "$work" "$count" <<'PY'
import statistics, sys
work, n = sys.argv[1], int(sys.argv[2])
def rows(name):
    return [list(map(float, l.split())) for l in open(f"{work}/{name}") if l.strip()]
def spread(values):
    return f"{min(values):.2f} / {statistics.median(values):.2f} / {max(values):.2f}"
print(f"{n} archives                processor s   elapsed s   (medians)")
extra = []
for who in ("zum", "floor"):
    pane, log = rows(who + ".pane"), rows(who + ".file")
    for where, runs in ((", 80x25 tmux pane", pane), (", output to a file", log)):
        print(f"{who + where:26} {statistics.median(r[0] + r[1] for r in runs):11.3f}   "
              f"{statistics.median(r[2] for r in runs):9.3f}")
    # Each turn's pane run and file run are a pair.
    cpu = [(p[0] + p[1]) / (f[0] + f[1]) for p, f in zip(pane, log)]
    wall = [p[2] / f[2] for p, f in zip(pane, log)]
    print(f"{who}, pane / file, paired: processor {spread(cpu)}, elapsed {spread(wall)} "
          f"(min / median / max of {len(cpu)} pairs)")
    extra.append(f"{who} {statistics.median((p[0] + p[1]) - (f[0] + f[1]) for p, f in zip(pane, log)) / n * 1000:+.3f} ms")
print("the pane's processor time per archive (paired median): " + ", ".join(extra))
PY
echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
