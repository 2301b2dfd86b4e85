#!/bin/sh
# Large folders, whole zum processes on the real file system:
#
#   the first stamp in a folder of 100,000 long names that share one prefix (every
#         one an 8.3 alias of one family): zum until it calls the archiver for the
#         first time, which ends it (target: within a second);
#   the time per archive and the peak memory over folders of 100 to 32,767 small
#         archives, the stand-in stamping each, with 8.3 names and with long ones
#         (targets: the time per archive flat, at most 32 MB at 32,767 archives).
#         The wall time follows the disk's syncs, which vary with what else the
#         machine writes; zum's own processor time (its children's left out, told
#         by own_time, bench/large/own_time.c, preloaded into zum) shows whether
#         zum's own work grows with the folder.
#
# Usage: bench/large/run.sh [build folder]   (default: build)
#        SIZES="100 1000" bench/large/run.sh  (the folder sizes of the second part)
# zum and PKZIP.EXE come from the build folder given; own_time from it too when it
# has one, else from this tree's build (an earlier build may have been made without).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$(dirname "$here")")
build=$(cd "${1:-$top/build}" && pwd)
zum=$build/bin/zum
pkzip=$build/bin/PKZIP.EXE
own_time=$build/bin/libown_time.so
[ -e "$own_time" ] || own_time=$top/build/bin/libown_time.so
[ -x "$zum" ] && [ -x "$pkzip" ] && [ -e "$own_time" ] || { echo "build zum and PKZIP.EXE first (cmake --build --preset default)" >&2; exit 1; }
command -v hyperfine > /dev/null || { echo "needs hyperfine (apt-get install hyperfine)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/var/tmp}/zum-large-XXXXXX")
trap 'rm -rf "$work"' EXIT

setup() {  # FOLDER: ZUM.CFG and the comment
    mkdir -p "$1/ZIPS"
    printf 'C:\\ZIPS\r\nC:\\COMMENT.TXT\r\n' > "$1/ZUM.CFG"
    printf 'Stamped by the benchmark.\r\n' > "$1/COMMENT.TXT"
}

echo "zum and PKZIP.EXE of $build; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "The first stamp among 100,000 long names with one prefix"
setup "$work/names"
python3 - "$work/names/ZIPS" <<'PY'
import os, sys
for i in range(100_000):
    open(os.path.join(sys.argv[1], "summer holiday photos %06d.zip" % i), "wb").close()
PY
# zum beside an archiver that ends it at its first call: the run's time is the time
# to the first stamp.
mkdir "$work/tools"
cp "$zum" "$work/tools/zum"
printf '#!/bin/sh\nkill -TERM "$PPID"\n' > "$work/tools/PKZIP.EXE"
chmod 755 "$work/tools/zum" "$work/tools/PKZIP.EXE"
sync
hyperfine --runs 3 --warmup 1 --ignore-failure --style basic --export-json "$work/names.json" \
    "cd $work/names && PATH=/usr/bin:/bin $work/tools/zum > /dev/null 2>&1" > "$work/names.txt" 2>&1 ||
    { cat "$work/names.txt" >&2; exit 1; }
python3 - "$work/names.json" <<'PY'
import json, statistics, sys
times = json.load(open(sys.argv[1]))["results"][0]["times"]
print(f"first stamp among 100,000 long names: {statistics.median(times):.3f} s (median of {len(times)})")
PY
rm -rf "$work/names" "$work/tools"

echo "Time per archive and peak memory"
for names in short long; do
for n in ${SIZES:-100 1000 10000 32767}; do
    setup "$work/n$n"
    python3 - "$work/n$n/ZIPS" "$n" "$names" <<'PY'
import os, shutil, sys, zipfile
folder, count, names = sys.argv[1], int(sys.argv[2]), sys.argv[3]
name = "A%05d.ZIP" if names == "short" else "summer holiday photos %05d.zip"
first = os.path.join(folder, name % 0)
with zipfile.ZipFile(first, "w", zipfile.ZIP_STORED) as z:
    z.writestr("DATA.BIN", os.urandom(2000))
for i in range(1, count):
    shutil.copyfile(first, os.path.join(folder, name % i))
PY
    sync
    rm -f "$work/own.txt"
    # At 32,767 archives the run ends, as documented, with error 6 after the last
    # one is stamped: that exit status is expected there.
    (cd "$work/n$n" && OWN_TIME_FILE="$work/own.txt" LD_PRELOAD="$own_time" \
        /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$zum" > "$work/zum.log" 2>&1) ||
        { [ "$n" -ge 32767 ] && grep -q "Error 6 " "$work/zum.log"; } ||
        { echo "zum failed over $n archives:" >&2; tail -5 "$work/zum.log" >&2; exit 1; }
    # (time puts a line about the exit status before its own when it is not 0.)
    tail -n 1 "$work/time.txt" > "$work/times.txt"
    read -r seconds user system kib < "$work/times.txt"
    read -r own_user own_system _ _ < "$work/own.txt"
    python3 -c "print(f'{$n:>6} archives, {\"$names\"} names: {1000*$seconds/$n:.3f} ms per archive, zum alone {1000*($own_user+$own_system)/$n:.3f} ms of processor time (with the stand-in {1000*($user+$system)/$n:.3f}), peak {$kib/1024:.1f} MiB')"
    rm -rf "$work/n$n"
done
done
echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
