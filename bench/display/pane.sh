#!/usr/bin/env bash
# What a real terminal costs: zum over N small archives (default 1,000) in an
# 80x25 tmux pane against zum with its output to a file, six runs of each taken
# in turns in the same pane (the pane first in odd turns, the file in even ones),
# the comment turned to the other of two texts before every run so that each run
# stamps every archive, and the medians of processor time (zum and its archiver
# runs, user and system) and of elapsed time. Needs tmux and python3.
#
# Beside it, the floor: pane_floor, a program that does nothing but write one
# screen of zum's size (FLOOR_BYTES, default 620) before each archiver run, timed
# the same way. zum's pane / file can come no nearer 1 than the floor's on the
# same machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD
count=${1:-1000}
cmake --preset default >/dev/null
cmake --build --preset default --target zum pkzip pane_floor >/dev/null
zum=$PWD/build/bin/zum
floor="$PWD/build/bin/pane_floor ${FLOOR_BYTES:-620} $PWD/build/bin/PKZIP.EXE COMMENT.TXT"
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
for i in 1 2 3 4 5 6; do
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
def medians(name):
    rows = [list(map(float, l.split())) for l in open(f"{work}/{name}") if l.strip()]
    return statistics.median(r[0] + r[1] for r in rows), statistics.median(r[2] for r in rows)
print(f"{n} archives                processor s   elapsed s")
extra = []
for who in ("zum", "floor"):
    pane, log = medians(who + ".pane"), medians(who + ".file")
    print(f"{who + ', 80x25 tmux pane':26} {pane[0]:11.3f}   {pane[1]:9.3f}")
    print(f"{who + ', output to a file':26} {log[0]:11.3f}   {log[1]:9.3f}")
    print(f"{who + ', pane / file':26} {pane[0] / log[0]:11.2f}   {pane[1] / log[1]:9.2f}")
    extra.append(f"{who} {(pane[0] - log[0]) / n * 1000:+.3f} ms")
print("the pane's processor time per archive: " + ", ".join(extra))
PY
