#!/usr/bin/env python3
"""Every state a crash can leave of one stamp, and of the recovery after it.

  crash_states.py --pkzip PATH --folder DIR --archive NAME --comment FILE
                  --reference ZIP --comment-reader PATH [--env NAME=VALUE]...
                  [--expect-failures] [--jobs N]

DIR holds the archive NAME before the stamp. The stand-in is run once on it with
the comment in FILE, under strace, and every file-system call it makes is kept.
From them every state a crash could leave on the disk is rebuilt:

  - every prefix of the calls (the crash after each one);
  - of the writes and truncations not yet made durable by a sync of their file,
    every subset, each subset also with one of its writes torn at a 512-byte
    boundary of the file (the part before the cut kept, or the part after it);
  - of the folder's changes (names made and removed) not yet durable, every
    prefix in their order;

under two models of when a name is durable: A, with the file's own sync (as ext4,
XFS and btrfs commit a new name with the file) or the folder's; B, only once the
folder is synced (all that POSIX promises).

Each state is read by independent readers (Python's zipfile, every member's bytes
against the reference; Info-ZIP unzip -t; 7-Zip 7zz t; libzip as an ordinary reader,
every member read). Then the stand-in runs on it again (with a comment it refuses,
so that what it leaves is what it made of the earlier stamp's remains), under
strace as well: afterwards the archive must be exactly the old one or the new one,
no journal may be left, and every reader, libzip with its consistency checks
included, must read it with the old or the new comment. That run's own crash states
are rebuilt the same way, each followed by one more run that must leave old or new.

The states are rebuilt in DIR itself, the archive always in the same file, so that
the stand-in meets the file it met before.

Exit status: 0 when no state fails (with --expect-failures: when some do), 1
otherwise, 2 when the run could not be recorded or understood.
"""

import argparse
import concurrent.futures
import hashlib
import itertools
import os
import re
import subprocess
import sys
import tempfile
import zipfile

SECTOR = 512
REFUSED_COMMENT = b'PK\x05\x06'
LINE = re.compile(r'^(?:\d+ +)?(\w+)\((.*)\) += (.*)$')
ANNOTATED = re.compile(r'^(-?\d+|AT_FDCWD)<(.*)>$')
# Calls that change no file, or only ones the states do not hold.
IGNORED = {
    'read', 'pread64', 'readv', 'preadv', 'lseek', 'newfstatat', 'fstat', 'stat', 'lstat', 'statx', 'flock',
    'fcntl', 'getdents64', 'readlink', 'readlinkat', 'faccessat', 'faccessat2', 'access', 'getcwd', 'ioctl',
}


class Unsupported(Exception):
    pass


def unhex(text):
    """The bytes of a string strace printed with -xx."""
    if not (text.startswith('"') and text.endswith('"')):
        raise Unsupported('not a whole string: %s' % text[:60])
    body = text[1:-1]
    return bytes(int(body[i + 2:i + 4], 16) for i in range(0, len(body), 4))


def split_args(text):
    args, depth, start, quoted = [], 0, 0, False
    for i, c in enumerate(text):
        if c == '"':
            quoted = not quoted
        elif quoted:
            continue
        elif c in '{[(<':
            depth += 1
        elif c in '}])>':
            depth -= 1
        elif c == ',' and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
    if text.strip():
        args.append(text[start:].strip())
    return args


def annotated(arg):
    """(number or None, path) of an argument like 3</tmp/x> or AT_FDCWD</tmp>."""
    m = ANNOTATED.match(arg)
    if not m:
        raise Unsupported('no path for descriptor %s (strace -y)' % arg)
    path = m.group(2)
    path = unhex('"' + path + '"').decode('utf-8', 'surrogateescape') if path.startswith('\\x') else path
    return (None if m.group(1) == 'AT_FDCWD' else int(m.group(1))), path


class Op:
    def __init__(self, kind, text, **fields):
        self.kind, self.text = kind, text
        self.__dict__.update(fields)

    def __repr__(self):
        return self.text


class Recording:
    """The calls of one run turned into operations on the files of one folder."""

    def __init__(self, folder, initial):
        self.folder = folder
        self.names = {}  # name -> file id, as the program sees the folder
        self.initial = {}  # file id -> bytes
        for name, data in initial.items():
            fid = len(self.initial)
            self.names[name] = fid
            self.initial[fid] = data
        self.initial_names = dict(self.names)
        self.called = {fid: name for name, fid in self.names.items()}  # for the descriptions
        self.fds = {}  # descriptor -> ('file', id) or ('folder',)
        self.offsets = {}
        self.ops = []

    def name_of(self, path):
        """The name in the folder of a path, None for the folder itself, '' for elsewhere."""
        path = os.path.normpath(path)
        if path == self.folder:
            return None
        return os.path.basename(path) if os.path.dirname(path) == self.folder else ''

    def new_file(self):
        fid = len(self.initial)
        self.initial[fid] = b''
        return fid

    def on_open(self, path, flags, ret, text):
        fd, opened = annotated(ret)
        name = self.name_of(opened)
        if name is None:
            self.fds[fd] = ('folder',)
            return
        if name == '':
            return
        if name not in self.names:
            if 'O_CREAT' not in flags:
                raise Unsupported('opened a file it never made: %s' % text)
            fid = self.new_file()
            self.names[name] = fid
            self.called[fid] = name
            self.ops.append(Op('link', 'make %s' % name, name=name, fid=fid))
        fid = self.names[name]
        self.fds[fd] = ('file', fid)
        self.offsets[fd] = 0
        if 'O_TRUNC' in flags:
            self.ops.append(Op('truncate', 'empty %s' % name, fid=fid, size=0))

    def tracked(self, arg):
        fd, _ = annotated(arg)
        return self.fds.get(fd)

    def on_call(self, call, args, ret, text):
        failed = ret.startswith('-1 ')
        if call in IGNORED or failed and call not in ('openat', 'openat2', 'open'):
            return
        if call in ('openat', 'open', 'creat', 'openat2'):
            if failed:
                return
            if call == 'openat':
                _, base = annotated(args[0])
                path, flags = unhex(args[1]).decode('utf-8', 'surrogateescape'), args[2]
            elif call == 'openat2':
                _, base = annotated(args[0])
                path, flags = unhex(args[1]).decode('utf-8', 'surrogateescape'), args[2]
            else:
                base, path = os.getcwd(), unhex(args[0]).decode('utf-8', 'surrogateescape')
                flags = args[1] if call == 'open' else 'O_CREAT|O_TRUNC'
            self.on_open(os.path.join(base, path), flags, ret, text)
        elif call in ('pwrite64', 'write'):
            target = self.tracked(args[0])
            if target is None:
                return
            if target[0] != 'file':
                raise Unsupported(text)
            fd, _ = annotated(args[0])
            data = unhex(args[1])
            written = int(ret.split()[0])
            offset = int(args[3]) if call == 'pwrite64' else self.offsets[fd]
            if call == 'write':
                self.offsets[fd] += written
            self.ops.append(Op('write', 'write %d bytes at %d of %s' % (written, offset, self.called[target[1]]),
                               fid=target[1], offset=offset, data=data[:written]))
        elif call == 'ftruncate':
            target = self.tracked(args[0])
            if target is not None:
                self.ops.append(Op('truncate', 'cut %s to %s bytes' % (self.called[target[1]], args[1]),
                                   fid=target[1], size=int(args[1])))
        elif call in ('fsync', 'fdatasync'):
            target = self.tracked(args[0])
            if target is None:
                return
            self.ops.append(Op('dirsync', 'sync the folder') if target[0] == 'folder' else Op(
                'sync', '%s %s' % (call, self.called[target[1]]), fid=target[1]))
        elif call in ('unlink', 'unlinkat'):
            if call == 'unlink':
                path = unhex(args[0]).decode('utf-8', 'surrogateescape')
            else:
                _, base = annotated(args[0])
                path = os.path.join(base, unhex(args[1]).decode('utf-8', 'surrogateescape'))
            name = self.name_of(path)
            if name:
                fid = self.names.pop(name)
                self.ops.append(Op('unlink', 'remove %s' % name, name=name, fid=fid))
        elif call == 'close':
            fd, _ = annotated(args[0])
            self.fds.pop(fd, None)
            self.offsets.pop(fd, None)
        elif call in ('sync', 'syncfs'):
            self.ops.append(Op('syncall', call))
        elif call in ('exit_group', 'exit', 'execve', 'brk', 'mmap', 'munmap', 'mprotect', 'arch_prctl',
                      'set_tid_address', 'set_robust_list', 'rseq', 'prlimit64', 'getrandom', 'rt_sigaction',
                      'rt_sigprocmask', 'clock_nanosleep', 'nanosleep', 'getpid', 'geteuid', 'getuid',
                      'getegid', 'getgid', 'uname', 'futex', 'sched_yield', 'clock_gettime', 'dup', 'dup2',
                      'dup3'):
            if call.startswith('dup') and self.tracked(args[0]) is not None:
                raise Unsupported(text)
        else:
            # Anything else that names a descriptor of the folder is a call this model
            # does not know; better to stop than to miss a change.
            for arg in args:
                m = ANNOTATED.match(arg)
                if m and m.group(1) != 'AT_FDCWD' and int(m.group(1)) in self.fds:
                    raise Unsupported(text)
            if call in ('rename', 'renameat', 'renameat2', 'link', 'linkat', 'symlink', 'symlinkat', 'mkdir',
                        'mkdirat', 'rmdir', 'truncate', 'fallocate', 'pwritev', 'pwritev2', 'writev',
                        'copy_file_range', 'sendfile'):
                raise Unsupported(text)


def record(argv, folder, stdin, env, strace):
    """Runs argv in the folder under strace; gives the run and its recording."""
    initial = snapshot(folder)
    # A build with AddressSanitizer: its leak check cannot work under ptrace.
    env = dict(env, ASAN_OPTIONS=':'.join(filter(None, [env.get('ASAN_OPTIONS'), 'detect_leaks=0'])))
    with tempfile.NamedTemporaryFile(prefix='crash-trace-') as trace:
        run = subprocess.run([strace, '-f', '-qq', '-xx', '-y', '-s', str(1 << 20), '-o', trace.name] + argv,
                             input=stdin, capture_output=True, env=env, cwd=folder)
        lines = open(trace.name, encoding='ascii', errors='replace').read().splitlines()
    rec = Recording(folder, initial)
    for line in lines:
        if line.rstrip().endswith('= ?') or ' +++ ' in line or line.startswith('+++') or '--- SIG' in line:
            continue
        m = LINE.match(line)
        if not m:
            raise Unsupported('cannot read the trace line: %s' % line[:200])
        call, args, ret = m.group(1), split_args(m.group(2)), m.group(3)
        if '"...' in m.group(2):
            raise Unsupported('a string cut short: %s' % line[:200])
        rec.on_call(call, args, ret, '%s(%s) = %s' % (call, ', '.join(a[:40] for a in args), ret))
    return run, rec


def snapshot(folder):
    state = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), 'rb') as f:
            state[name] = f.read()
    return state


def restore(folder, archive, state):
    """Puts the state into the folder, the archive into the same file as before."""
    for name in os.listdir(folder):
        if name != archive and name not in state:
            os.remove(os.path.join(folder, name))
    for name, data in state.items():
        path = os.path.join(folder, name)
        if name == archive:
            with open(path, 'r+b') as f:
                f.write(data)
                f.truncate(len(data))
        else:
            if os.path.lexists(path):
                os.remove(path)
            with open(path, 'wb') as f:
                f.write(data)


def apply(contents, op, piece=None):
    data = contents[op.fid]
    if op.kind == 'truncate':
        del data[op.size:]
        data.extend(bytes(max(0, op.size - len(data))))
        return
    offset, chunk = piece if piece is not None else (op.offset, op.data)
    if offset > len(data):
        data.extend(bytes(offset - len(data)))
    data[offset:offset + len(chunk)] = chunk


def tears(op):
    """The pieces a write torn at one 512-byte boundary of the file leaves."""
    if op.kind != 'write':
        return []
    end = op.offset + len(op.data)
    cut = (op.offset // SECTOR + 1) * SECTOR
    pieces = []
    while cut < end:
        pieces.append(('before %d' % cut, (op.offset, op.data[:cut - op.offset])))
        pieces.append(('after %d' % cut, (cut, op.data[cut - op.offset:])))
        cut += SECTOR
    return pieces


def concerns(op):
    return op.fid if op.kind in ('link', 'unlink') else None


def crash_states(rec, model):
    """Yields (description, state) for every crash state of the recording under a model."""
    ops = rec.ops
    for k in range(len(ops) + 1):
        done = ops[:k]
        last_sync, last_dirsync, last_syncall = {}, -1, -1
        for i, op in enumerate(done):
            if op.kind == 'sync':
                last_sync[op.fid] = i
            elif op.kind == 'dirsync':
                last_dirsync = i
            elif op.kind == 'syncall':
                last_syncall = i
        durable, pending_data, pending_names = [], [], []
        for i, op in enumerate(done):
            if op.kind in ('write', 'truncate'):
                if i < max(last_sync.get(op.fid, -1), last_syncall):
                    durable.append(i)
                else:
                    pending_data.append(i)
            elif op.kind in ('link', 'unlink'):
                synced_with_file = model == 'A' and i < last_sync.get(op.fid, -1)
                if i < max(last_dirsync, last_syncall) or synced_with_file:
                    durable.append(i)
                else:
                    pending_names.append(i)
        if len(pending_data) > 12:
            raise Unsupported('%d writes pending at once: too many states' % len(pending_data))
        after = 'after %d: %s' % (k, ops[k - 1]) if k else 'before the first call'
        for names_kept in range(len(pending_names) + 1):
            for kept in itertools.product((False, True), repeat=len(pending_data)):
                chosen = [i for i, keep in zip(pending_data, kept) if keep]
                variants = [(None, None)]
                for i in chosen:
                    variants += [(i, piece) for piece in tears(ops[i])]
                for torn_op, torn in variants:
                    applied = sorted(durable + chosen + pending_names[:names_kept])
                    contents = {fid: bytearray(data) for fid, data in rec.initial.items()}
                    names = dict(rec.initial_names)
                    for i in applied:
                        op = ops[i]
                        if op.kind == 'link':
                            names[op.name] = op.fid
                        elif op.kind == 'unlink':
                            names.pop(op.name, None)
                        else:
                            apply(contents, op, torn[1] if i == torn_op else None)
                    lost_data = [i for i in pending_data if i not in chosen]
                    lost_names = pending_names[names_kept:]
                    what = after
                    if lost_data or lost_names:
                        what += '; lost: %s' % ', '.join(str(ops[i]) for i in lost_data + lost_names)
                    if torn_op is not None:
                        what += '; torn: %s, %s kept' % (ops[torn_op], torn[0])
                    yield what, {name: bytes(contents[fid]) for name, fid in names.items()}


def key_of(state):
    return tuple(sorted((name, hashlib.sha256(data).hexdigest()) for name, data in state.items()))


class Readers:
    def __init__(self, reference, comment_reader, scratch):
        self.comment_reader = comment_reader
        self.scratch = scratch
        with zipfile.ZipFile(reference) as z:
            self.members = [(info.filename, z.read(info)) for info in z.infolist()]
        self.count = itertools.count()

    def check(self, data, comments=None):
        """What the readers find wrong with the archive's bytes; with comments, they must
        read one of them as its comment, libzip with its consistency checks too."""
        path = os.path.join(self.scratch, 'state-%d.zip' % next(self.count))
        with open(path, 'wb') as f:
            f.write(data)
        wrong = []
        try:
            with zipfile.ZipFile(path) as z:
                found = [(info.filename, z.read(info)) for info in z.infolist()]
                if found != self.members:
                    wrong.append('zipfile: members differ')
                if comments is not None and z.comment not in comments:
                    wrong.append('zipfile: comment %r' % z.comment[:40])
        except Exception as e:  # noqa: BLE001 - any failure to read is the finding
            wrong.append('zipfile: %r' % e)
        commands = [('unzip -t', ['unzip', '-t', path]), ('7zz t', ['7zz', 't', path]),
                    ('libzip', [self.comment_reader, '-o', '-t', path])]
        if comments is not None:
            commands.append(('libzip strict', [self.comment_reader, '-t', path]))
        for what, argv in commands:
            r = subprocess.run(argv, capture_output=True)
            if r.returncode != 0:
                wrong.append('%s: exit %d: %s' % (what, r.returncode, (r.stdout + r.stderr)[-160:].decode(
                    'utf-8', 'replace').replace('\n', ' ')))
            elif what == 'libzip strict' and r.stdout not in comments:
                wrong.append('libzip strict: comment %r' % r.stdout[:40])
        os.remove(path)
        return wrong


class Check:
    def __init__(self, args):
        self.args = args
        self.folder = os.path.realpath(args.folder)
        self.archive = args.archive
        self.env = dict(os.environ)
        for setting in args.env:
            name, _, value = setting.partition('=')
            self.env[name] = value
        self.argv = [args.pkzip, '-z', '-q', os.path.join(self.folder, self.archive)]
        self.scratch = tempfile.mkdtemp(prefix='crash-readers-')
        self.readers = Readers(args.reference, args.comment_reader, self.scratch)
        self.pool = concurrent.futures.ThreadPoolExecutor(args.jobs)

    def end_state_wrong(self, state, old, new):
        """What is wrong with what a run left: not old or new, a journal left."""
        wrong = []
        if state.get(self.archive) not in (old, new):
            wrong.append('the archive is neither the old one nor the new one')
        left = [name for name in state if name != self.archive]
        if left:
            wrong.append('left behind: %s' % ', '.join(left))
        return wrong

    def run_again(self, state, record_it):
        restore(self.folder, self.archive, state)
        if record_it:
            run, rec = record(self.argv, self.folder, REFUSED_COMMENT, self.env, self.args.strace)
        else:
            run = subprocess.run(self.argv, input=REFUSED_COMMENT, capture_output=True, env=self.env)
            rec = None
        return run, rec, snapshot(self.folder)

    def main(self):
        old_state = snapshot(self.folder)
        old = old_state[self.archive]
        comment = open(self.args.comment, 'rb').read()
        stamp, rec = record(self.argv, self.folder, comment, self.env, self.args.strace)
        if stamp.returncode != 0:
            print('the stamp itself failed: %s' % stamp.stderr.decode('utf-8', 'replace'), file=sys.stderr)
            return 2
        new_state = snapshot(self.folder)
        new = new_state[self.archive]
        comments = comments_of(old, new)
        print('stamp: %d calls that change files: %s' % (len(rec.ops), '; '.join(map(str, rec.ops))))

        by_model = {m: {} for m in 'AB'}
        for model in 'AB':
            for what, state in crash_states(rec, model):
                by_model[model].setdefault(key_of(state), (what, state))
        unique = {}
        for states in by_model.values():
            for key, (what, state) in states.items():
                unique.setdefault(key, (what, state))
        before = {key: self.pool.submit(self.readers.check, state[self.archive]) for key, (_, state) in
                  unique.items()}

        # The next run on each state, one at a time in the folder; then its own crash states.
        after, recovery = {}, {}
        for key, (what, state) in unique.items():
            has_journal = len(state) > 1
            run, next_rec, left = self.run_again(state, has_journal)
            wrong = self.end_state_wrong(left, old, new)
            reading = self.pool.submit(self.readers.check, left.get(self.archive, b''), comments)
            after[key] = (wrong, reading)
            if next_rec is None:
                if left != state:
                    after[key] = (wrong + ['the next run changed files without a journal'], reading)
                continue
            for model in 'AB':
                for rwhat, rstate in crash_states(next_rec, model):
                    rkey = key_of(rstate)
                    entry = recovery.setdefault(rkey, {'what': '%s; then the next run, %s' % (what, rwhat),
                                                       'state': rstate, 'models': set(), 'from': set()})
                    entry['models'].add(model)
                    entry['from'].add(key)
        for rkey, entry in recovery.items():
            entry['before'] = self.pool.submit(self.readers.check, entry['state'][self.archive])
            _, _, left = self.run_again(entry['state'], False)
            entry['wrong'] = self.end_state_wrong(left, old, new)
            entry['after'] = self.pool.submit(self.readers.check, left.get(self.archive, b''), comments)
        restore(self.folder, self.archive, new_state)

        failures = 0
        for model in 'AB':
            states = by_model[model]
            failed = []
            for key, (what, _) in states.items():
                wrong = ['before the next run: ' + w for w in before[key].result()]
                wrong += ['after the next run: ' + w for w in after[key][0] + after[key][1].result()]
                if wrong:
                    failed.append((what, wrong))
            rstates = [e for e in recovery.values() if model in e['models'] and
                       any(k in states for k in e['from'])]
            rfailed = []
            for e in rstates:
                wrong = ['before the run after it: ' + w for w in e['before'].result()]
                wrong += ['after the run after it: ' + w for w in e['wrong'] + e['after'].result()]
                if wrong:
                    rfailed.append((e['what'], wrong))
            print('model %s: %d crash states of the stamp, %d fail; %d crash states of the next run, %d fail'
                  % (model, len(states), len(failed), len(rstates), len(rfailed)))
            for what, wrong in (failed + rfailed)[:self.args.show]:
                print('  FAILS %s\n    %s' % (what, '\n    '.join(wrong)))
            failures += len(failed) + len(rfailed)
        self.pool.shutdown()
        os.rmdir(self.scratch)
        if self.args.expect_failures:
            return 0 if failures else 1
        return 1 if failures else 0


def comments_of(old, new):
    """The comments of the archive before and after the stamp, as their end records say."""
    def comment(data):
        with tempfile.NamedTemporaryFile(suffix='.zip') as f:
            f.write(data)
            f.flush()
            with zipfile.ZipFile(f.name) as z:
                return z.comment
    return comment(old), comment(new)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--pkzip', required=True)
    parser.add_argument('--folder', required=True)
    parser.add_argument('--archive', required=True)
    parser.add_argument('--comment', required=True)
    parser.add_argument('--reference', required=True)
    parser.add_argument('--comment-reader', required=True)
    parser.add_argument('--strace', default='strace')
    parser.add_argument('--env', action='append', default=[])
    parser.add_argument('--jobs', type=int, default=os.cpu_count() or 2)
    parser.add_argument('--show', type=int, default=12, help='failing states to describe per model')
    parser.add_argument('--expect-failures', action='store_true')
    args = parser.parse_args()
    for name in ('pkzip', 'reference', 'comment', 'comment_reader'):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    try:
        return Check(args).main()
    except Unsupported as e:
        print('cannot model the run: %s' % e, file=sys.stderr)
        return 2


if __name__ == '__main__':
    sys.exit(main())
