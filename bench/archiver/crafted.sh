#!/bin/sh
# What a crafted tail costs the archiver stand-in: whole PKZIP.EXE processes stamping
# an archive whose comment holds false end records, against an archive of the same
# size with a plain comment, timed in pairs that take turns at going first.
#
#   bench/archiver/crafted.sh [PATH/TO/PKZIP.EXE]
#   RUNS=3 CASES=records bench/archiver/crafted.sh   (pairs per case, default 9;
#                                                     cases, default "records chain woven")
#
# Cases (each archive about 64 MiB, in a temporary folder deleted afterwards):
#   records  one stored member of 64 MiB of random bytes; the comment holds 2,978
#            false end records back to back, each claiming a central directory of
#            64 MiB, the most the stand-in walks. Against the same member with a
#            comment of as many bytes of text. Target: crafted / plain <= 2.
#   chain    the member's data is 1.4 million central directory headers in a row,
#            and each false record claims a directory that starts on them and runs
#            to the record, so that every record's walk would cross all of them.
#            Against the same file with a comment of text (the figure that shows
#            what one walk of the chain costs), and against a plain ZIP64 archive
#            whose real directory is that many headers, which every search walks
#            once. Target: crafted / large directory <= 2.
#   woven    the member's data is four chains of headers woven into each other, 12
#            bytes apart, that never meet, each false record's directory on one of
#            them: the walks cannot go on as one, and the stand-in refuses the file as
#            crafted once they have taken apart twice the headers of the largest
#            directory it walks. The time of that refusal against the plain stamp, for
#            the record (no target: the worst case found).
# Before each run the archive is put back as it was made (outside the timing),
# since a stamp replaces the comment; each run's result is checked: the archive
# must end in the new comment after the real end record.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
pkzip=${1:-$here/../../build/bin/PKZIP.EXE}
[ -x "$pkzip" ] || { echo "no stand-in at $pkzip; build first or pass its path" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/archiver-crafted-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

status=0
python3 - "$pkzip" "$work" "${RUNS:-9}" "${CASES:-records chain woven}" <<'PY' || status=$?
import os, statistics, struct, subprocess, sys, time, zlib

pkzip, work, runs, cases = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4].split()
MIB = 1 << 20
WALK_LIMIT = 64 * MIB  # the largest directory the stand-in walks header by header
COMMENT_ROOM = 65535
FALSE_RECORDS = COMMENT_ROOM // 22  # 2,978
NEW_COMMENT = b'Stamped by the benchmark.\r\n'

def local_header(name, data):
    return struct.pack('<IHHHHHIIIHH', 0x04034b50, 10, 0, 0, 0, 0, zlib.crc32(data), len(data), len(data),
                       len(name), 0) + name

def central_header(name, data, offset):
    return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 10, 0, 0, 0, 0, zlib.crc32(data), len(data),
                       len(data), len(name), 0, 0, 0, 0, 0, offset) + name

def end_record(entries, cd_size, cd_offset, comment_length):
    return struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, entries, entries, cd_size, cd_offset, comment_length)

# A central directory header with no name, extra field or comment: 46 bytes, and the
# next one follows right after it.
EMPTY_HEADER = central_header(b'', b'', 0)

def stored_archive(data):
    """One stored member; gives the archive up to its end record's comment length, and
    where the record starts."""
    name = b'DATA.BIN'
    head = local_header(name, data)
    cd = central_header(name, data, 0)
    body = head + data + cd
    record_pos = len(body)
    return body + end_record(1, len(cd), len(head) + len(data), COMMENT_ROOM)[:20], record_pos

def false_records(record_pos, start_of):
    """The comment: false records back to back, the one at p claiming a directory that
    starts at start_of(p) and ends at p, with one entry."""
    out = b''
    for i in range(FALSE_RECORDS):
        p = record_pos + 22 + 22 * i
        start = start_of(p)
        out += end_record(1, p - start, start, 0)
    return out + b'\0' * (COMMENT_ROOM - len(out))

def text(size):
    line = b'A plain comment line of an archive, as a collection puts it.\r\n'
    return (line * (size // len(line) + 1))[:size]

def write(name, data):
    path = os.path.join(work, name)
    with open(path, 'wb') as f:
        f.write(data)
        os.fsync(f.fileno())
    return path

def case_records():
    data = os.urandom(WALK_LIMIT)
    body, pos = stored_archive(data)
    crafted = body + le16(COMMENT_ROOM) + false_records(pos, lambda p: p - WALK_LIMIT)
    plain = body + le16(COMMENT_ROOM) + text(COMMENT_ROOM)
    return [('crafted', write('crafted.zip', crafted), pos), ('plain', write('plain.zip', plain), pos)]

def le16(n):
    return struct.pack('<H', n)

def case_chain():
    count = (WALK_LIMIT - 4096) // len(EMPTY_HEADER)
    chain = EMPTY_HEADER * count
    body, pos = stored_archive(chain)
    data_start = 30 + len(b'DATA.BIN')
    def first_header_within_limit(p):
        steps = max(0, -(-(p - WALK_LIMIT - data_start) // len(EMPTY_HEADER)))
        return data_start + steps * len(EMPTY_HEADER)
    crafted = body + le16(COMMENT_ROOM) + false_records(pos, first_header_within_limit)
    plain = body + le16(COMMENT_ROOM) + text(COMMENT_ROOM)
    # The chain as the real directory of a ZIP64 archive: as many entries, read by
    # every search from its first header to its last.
    zip64_end = len(chain)
    large = (chain + struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, count, count, len(chain), 0) +
             struct.pack('<IIQI', 0x07064b50, 0, zip64_end, 1))
    large_pos = len(large)
    large += struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, COMMENT_ROOM)
    large += text(COMMENT_ROOM)
    return [('crafted', write('crafted.zip', crafted), pos), ('plain', write('plain.zip', plain), pos),
            ('large directory', write('large.zip', large), large_pos)]

def case_woven():
    unit = bytearray(len(EMPTY_HEADER))
    for at in (0, 12, 24, 36):
        unit[at:at + 4] = EMPTY_HEADER[:4]
    chain = bytes(unit) * ((WALK_LIMIT - 4096) // len(unit))
    body, pos = stored_archive(chain)
    data_start = 30 + len(b'DATA.BIN')
    def first_header_of_a_chain(p):
        at = (0, 12, 24, 36)[(p // 22) % 4]
        steps = max(0, -(-(p - WALK_LIMIT - data_start - at) // len(unit)))
        return data_start + at + steps * len(unit)
    crafted = body + le16(COMMENT_ROOM) + false_records(pos, first_header_of_a_chain)
    plain = body + le16(COMMENT_ROOM) + text(COMMENT_ROOM)
    return [('crafted', write('refused.zip', crafted), pos), ('plain', write('plain.zip', plain), pos)]

def restore(path, original_tail, from_offset, size):
    with open(path, 'r+b') as f:
        f.seek(from_offset)
        f.write(original_tail)
        f.truncate(size)
        os.fsync(f.fileno())

def stamp(path, record_pos):
    start = time.perf_counter()
    done = subprocess.run([pkzip, '-z', '-q', path], input=NEW_COMMENT, capture_output=True)
    elapsed = time.perf_counter() - start
    if path.endswith('refused.zip'):
        if done.returncode != 1 or b'a crafted file' not in done.stderr:
            sys.exit('%s: not refused as crafted: %s' % (path, done.stderr.decode(errors='replace')))
        return elapsed
    if done.returncode != 0:
        sys.exit('%s: exit status %d: %s' % (path, done.returncode, done.stderr.decode(errors='replace')))
    with open(path, 'rb') as f:
        f.seek(record_pos)
        after = f.read()
    if after[:4] != b'PK\5\6' or after[20:] != le16(len(NEW_COMMENT)) + NEW_COMMENT:
        sys.exit('%s: the new comment is not after the real end record' % path)
    return elapsed

def bench(name, archives):
    kept = []
    for label, path, pos in archives:
        size = os.path.getsize(path)
        with open(path, 'rb') as f:
            f.seek(pos)
            kept.append((label, path, pos, f.read(), size))
    times = {label: [] for label, *_ in kept}
    pairs = {label: [] for label, *_ in kept[1:]}
    for run in range(runs + 1):  # the first round warms up and is not counted
        order = kept if run % 2 == 0 else kept[::-1]
        got = {}
        for label, path, pos, tail, size in order:
            restore(path, tail, pos, size)
            got[label] = stamp(path, pos)
        if run == 0:
            continue
        for label in times:
            times[label].append(got[label])
        for label in pairs:
            pairs[label].append(got['crafted'] / got[label])
    print('%s: %d runs each, whole processes, medians (min .. max)' % (name, runs))
    for label, values in times.items():
        print('  %-16s %9.2f ms  (%.2f .. %.2f)' % (label, statistics.median(values) * 1e3, min(values) * 1e3,
                                                    max(values) * 1e3))
    ratios = {label: statistics.median(values) for label, values in pairs.items()}
    for label, ratio in ratios.items():
        print('  crafted / %-16s %6.2f, median of the pairs' % (label, ratio))
    return ratios

ok = True
for case in cases:
    if case == 'records':
        ratios = bench('records: 2,978 false end records, each claiming a 64 MiB directory', case_records())
        print('  target: crafted / plain <= 2')
        ok = ok and ratios['plain'] <= 2
    elif case == 'chain':
        ratios = bench('chain: 2,978 false end records over a chain of 1.4 million directory headers',
                       case_chain())
        print('  target: crafted / large directory <= 2')
        ok = ok and ratios['large directory'] <= 2
    elif case == 'woven':
        bench('woven: 2,978 false end records over four chains of headers that never meet (refused)',
              case_woven())
    else:
        sys.exit('unknown case %s' % case)
    for name in os.listdir(work):
        os.remove(os.path.join(work, name))
print('targets met' if ok else 'TARGETS MISSED')
sys.exit(0 if ok else 1)
PY
exit $status
