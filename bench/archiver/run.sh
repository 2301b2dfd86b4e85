#!/bin/sh
# Benchmark of the archiver stand-in against Info-ZIP "zip -z" on the same
# archive and comment.
#
#   bench/archiver/run.sh [PATH/TO/PKZIP.EXE]
#
# Makes a 1 GiB and a 1 MiB stored archive in a temporary folder (deleted
# afterwards), then reports the wall time of each run and the bytes each
# program handed to write calls (wchar in /proc/PID/io) and sent to storage
# (write_bytes).  Targets: the stand-in at least 100 times faster than zip -z
# on 1 GiB, writing at most comment + 64 bytes, and its 1 GiB time within
# twice its 1 MiB time.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
pkzip=${1:-$here/../../build/bin/PKZIP.EXE}
[ -x "$pkzip" ] || { echo "no stand-in at $pkzip; build first or pass its path" >&2; exit 2; }
command -v zip >/dev/null || { echo "Info-ZIP zip is needed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/archiver-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

status=0
python3 - "$pkzip" "$work" <<'PY' || status=$?
import os, statistics, subprocess, sys, time

pkzip, work = sys.argv[1], sys.argv[2]
RUNS = 7

def make_archive(name, size):
    """A stored archive of one member of zeros, written by zip itself."""
    data = os.path.join(work, name + '.bin')
    with open(data, 'wb') as f:
        f.truncate(size)
    archive = os.path.join(work, name + '.zip')
    subprocess.run(['zip', '-q', '-0', '-j', archive, data], check=True)
    os.remove(data)
    os.sync()  # so that no run pays for writing back the fresh archive
    return archive

def measure(argv, comment):
    """Wall time and write counters of one run, read before it is reaped."""
    start = time.perf_counter()
    p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    p.stdin.write(comment)
    p.stdin.close()
    os.waitid(os.P_PID, p.pid, os.WEXITED | os.WNOWAIT)
    elapsed = time.perf_counter() - start
    io = dict(line.split(': ') for line in open('/proc/%d/io' % p.pid).read().splitlines())
    if p.wait() != 0:
        sys.exit('%s failed' % argv[0])
    return elapsed, int(io['wchar']), int(io['write_bytes'])

def comments():
    """A different comment of the same size each run, so each run writes."""
    for i in range(RUNS):
        yield (('Benchmark comment, run %d. ' % i) * 40).encode()[:1000]

def bench_stand_in(archive):
    runs = [measure([pkzip, '-z', '-q', archive], c) for c in comments()]
    return statistics.median(r[0] for r in runs), max(r[1] for r in runs), max(r[2] for r in runs)

big = make_archive('big', 1 << 30)
small = make_archive('small', 1 << 20)
comment_size = len(next(comments()))

t_big, wchar_big, wb_big = bench_stand_in(big)
t_small, _, _ = bench_stand_in(small)
os.sync()
zip_runs = [measure(['zip', '-z', '-q', big], c) for c in list(comments())[:2]]
t_zip = statistics.median(r[0] for r in zip_runs)
wchar_zip = max(r[1] for r in zip_runs)

print('comment: %d bytes; stand-in runs: median of %d' % (comment_size, RUNS))
print('stand-in 1 GiB : %8.2f ms  wchar %d bytes  write_bytes %d' % (t_big * 1e3, wchar_big, wb_big))
print('stand-in 1 MiB : %8.2f ms' % (t_small * 1e3))
print('zip -z   1 GiB : %8.2f ms  wchar %d bytes' % (t_zip * 1e3, wchar_zip))
speedup = t_zip / t_big
ratio = t_big / t_small
print('speed-up over zip -z: %.0fx (target >= 100x)' % speedup)
print('1 GiB / 1 MiB time : %.2f (target <= 2)' % ratio)
print('bytes written      : %d (target <= comment + 64 = %d)' % (wchar_big, comment_size + 64))
ok = speedup >= 100 and ratio <= 2 and wchar_big <= comment_size + 64
print('targets met' if ok else 'TARGETS MISSED')
sys.exit(0 if ok else 1)
PY
exit $status
