#!/bin/sh
# Benchmark of the archiver stand-in against Info-ZIP "zip -z" on the same
# archive and comment, and of what its rollback journal costs.
#
#   bench/archiver/run.sh [PATH/TO/PKZIP.EXE]
#
# Makes a 1 GiB and a 1 MiB stored archive in a temporary folder (deleted
# afterwards), then reports the wall time of each run, the bytes each program
# handed to write calls (wchar in /proc/PID/io: the archive's and the journal's)
# and sent to storage (write_bytes), and the syncs of one stamp of each kind
# (counted with strace when it is there). A bare process that writes 1,000
# bytes with and without a data sync (dd) is the yardstick of one sync.
# Targets: the stand-in at least 100 times faster than zip -z on 1 GiB; the
# archive gets at most comment + 64 bytes, the journal at most the old and the
# new tail + 64; its 1 GiB time within twice its 1 MiB time; a stamp makes at
# most one sync more than it did before the journal (growing 2, shrinking 3,
# equal 2), and its time stays under that of a bare write-and-sync process plus
# one sync for every further sync it makes.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
pkzip=${1:-$here/../../build/bin/PKZIP.EXE}
[ -x "$pkzip" ] || { echo "no stand-in at $pkzip; build first or pass its path" >&2; exit 2; }
command -v zip >/dev/null || { echo "Info-ZIP zip is needed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/archiver-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

status=0
python3 - "$pkzip" "$work" <<'PY' || status=$?
import os, re, shutil, statistics, subprocess, sys, time

pkzip, work = sys.argv[1], sys.argv[2]
RUNS = 7
COMMENT = 1000
# A journal holds 64 bytes of its own besides the old and the new tail (each the
# two bytes of the length field and the comment).
JOURNAL = 64 + 2 * (COMMENT + 2)
SYNCS_BEFORE = {'growing': 2, 'shrinking': 3, 'equal': 2}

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

def comments(size=COMMENT):
    """A different comment of the same size each run, so each run writes."""
    for i in range(RUNS):
        yield (('Benchmark comment, run %d. ' % i) * (size // 20 + 2)).encode()[:size]

def bench_stand_in(archive):
    runs = [measure([pkzip, '-z', '-q', archive], c) for c in comments()]
    return statistics.median(r[0] for r in runs), max(r[1] for r in runs), max(r[2] for r in runs)

def syncs_of_stamp(archive, old_size, new_size):
    """Syncs of one stamp from an old comment of one size to a new one of another."""
    if not shutil.which('strace'):
        return None
    subprocess.run([pkzip, '-z', '-q', archive], input=b'o' * old_size, check=True)
    out = os.path.join(work, 'strace.out')
    subprocess.run(['strace', '-f', '-qq', '-e', 'trace=fsync,fdatasync,syncfs,sync', '-o', out,
                    pkzip, '-z', '-q', archive], input=b'n' * new_size, check=True)
    return sum(1 for line in open(out) if re.search(r'\b(fsync|fdatasync|syncfs|sync)\(', line))

def yardstick(sync):
    """A bare process that writes 1,000 bytes into a file, with or without a data sync."""
    target = os.path.join(work, 'yardstick')
    open(target, 'wb').write(bytes(COMMENT))
    argv = ['dd', 'if=/dev/zero', 'of=' + target, 'bs=%d' % COMMENT, 'count=1', 'status=none',
            'conv=notrunc' + (',fdatasync' if sync else '')]
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run(argv, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)

big = make_archive('big', 1 << 30)
small = make_archive('small', 1 << 20)

t_big, wchar_big, wb_big = bench_stand_in(big)
t_small, _, _ = bench_stand_in(small)
syncs = {kind: syncs_of_stamp(small, old, new)
         for kind, old, new in [('growing', 100, 2000), ('shrinking', 2000, 100), ('equal', 500, 500)]}
bare_sync, bare = yardstick(True), yardstick(False)
one_sync = max(bare_sync - bare, 0.0)
os.sync()
zip_runs = [measure(['zip', '-z', '-q', big], c) for c in list(comments())[:2]]
t_zip = statistics.median(r[0] for r in zip_runs)
wchar_zip = max(r[1] for r in zip_runs)

archive_bytes = wchar_big - JOURNAL
print('comment: %d bytes; stand-in runs: median of %d' % (COMMENT, RUNS))
print('stand-in 1 GiB : %8.2f ms  wchar %d bytes (archive %d, journal %d)  write_bytes %d'
      % (t_big * 1e3, wchar_big, archive_bytes, JOURNAL, wb_big))
print('stand-in 1 MiB : %8.2f ms' % (t_small * 1e3))
print('zip -z   1 GiB : %8.2f ms  wchar %d bytes' % (t_zip * 1e3, wchar_zip))
print('bare write     : %8.2f ms; with a data sync %.2f ms: one sync costs %.2f ms'
      % (bare * 1e3, bare_sync * 1e3, one_sync * 1e3))
for kind, n in syncs.items():
    print('syncs of a %-9s stamp: %s (before the journal: %d)' % (kind, '?' if n is None else n, SYNCS_BEFORE[kind]))
# The timed stamps are of the equal kind: at most its syncs before the journal and
# one more, the first of them in the yardstick.
budget = bare_sync + SYNCS_BEFORE['equal'] * one_sync
speedup = t_zip / t_big
ratio = t_big / t_small
print('speed-up over zip -z: %.0fx (target >= 100x)' % speedup)
print('1 GiB / 1 MiB time : %.2f (target <= 2)' % ratio)
print('stand-in ÷ bare write-and-sync: %.2f; time %.2f ms against a budget of %.2f ms'
      % (t_big / bare_sync, t_big * 1e3, budget * 1e3))
print('bytes to the archive: %d (target <= comment + 64 = %d)' % (archive_bytes, COMMENT + 64))
ok = (speedup >= 100 and ratio <= 2 and archive_bytes <= COMMENT + 64 and t_big <= budget and
      all(n is None or n <= SYNCS_BEFORE[k] + 1 for k, n in syncs.items()))
print('targets met' if ok else 'TARGETS MISSED')
sys.exit(0 if ok else 1)
PY
exit $status
