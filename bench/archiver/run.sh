#!/bin/sh
# Benchmark of the archiver stand-in: what one stamp syncs and writes, and what it
# costs against a floor and against Info-ZIP "zip -z" on the same archive.
#
#   bench/archiver/run.sh [PATH/TO/PKZIP.EXE [PATH/TO/AN/EARLIER/PKZIP.EXE]]
#
# Makes a 1 GiB and a 1 MiB stored archive in a temporary folder (deleted
# afterwards), then reports:
#   - the syncs of one stamp of each kind, counted with strace: growing (100 to
#     2,000 bytes), shrinking (2,000 to 100), equal (500 to another 500) and already
#     stamped (500, the same); beside them those of an earlier stand-in when given;
#   - the stamp's time against the floor, a static process that writes 1,000 bytes
#     in one call and syncs them once (archiver_floor): both whole processes, paired,
#     A before B in one round and B before A in the next, timed by a static timer
#     (archiver_timer) and not through a script's interpreter; growing and shrinking
#     stamps in turn, and equal ones, on the 1 MiB archive (and the same for the
#     earlier stand-in), then equal ones on the 1 GiB archive;
#   - the bytes the 1 GiB stamps handed to write calls (wchar: the archive's and the
#     journal's) and sent to storage (write_bytes);
#   - the 1 GiB time against the 1 MiB time, and zip -z on the 1 GiB archive.
# Targets: a changing stamp makes at most one sync more than the earlier stand-in
# (when one is given), an already stamped archive none; each kind of stamp costs at
# most as many floors as it makes syncs (the median of the paired ratios); the archive
# gets at most comment + 64 bytes; the 1 GiB time is within twice the 1 MiB time; the
# stand-in is at least 100 times faster than zip -z.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
pkzip=${1:-$here/../../build/bin/PKZIP.EXE}
earlier=${2:-}
bin=$(dirname "$pkzip")
# The timer and the floor lie beside the stand-in, or else in this tree's build (an
# earlier stand-in's build may have been made without them).
[ -x "$bin/archiver_timer" ] || bin=$here/../../build/bin
timer=$bin/archiver_timer
floor=$bin/archiver_floor
[ -x "$pkzip" ] || { echo "no stand-in at $pkzip; build first or pass its path" >&2; exit 2; }
[ -x "$timer" ] && [ -x "$floor" ] || { echo "no archiver_timer and archiver_floor beside $pkzip or in this tree's build" >&2; exit 2; }
[ -z "$earlier" ] || [ -x "$earlier" ] || { echo "no earlier stand-in at $earlier" >&2; exit 2; }
command -v zip >/dev/null || { echo "Info-ZIP zip is needed" >&2; exit 2; }
command -v strace >/dev/null || { echo "strace is needed to count syncs" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/archiver-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
ROUNDS=15
COMMENT=1000

# A stored archive of one member of zeros, written by zip itself.
make_archive() {
    truncate -s "$2" "$work/$1.bin"
    zip -q -0 -j "$work/$1.zip" "$work/$1.bin"
    rm "$work/$1.bin"
}

# A comment of $2 bytes, made of the letter $3.
comment() { head -c "$2" /dev/zero | tr '\0' "$3" >"$work/$1"; }

# The syncs one stamp makes: the archive first gets comment $2, then is stamped with $3.
syncs() {
    "$1" -z -q "$work/small.zip" <"$work/$2"
    strace -f -qq -e trace=fsync,fdatasync,syncfs,sync,sync_file_range,msync -o "$work/strace.out" \
        "$1" -z -q "$work/small.zip" <"$work/$3"
    grep -c -E '^[0-9]+ +(fsync|fdatasync|syncfs|sync|sync_file_range|msync)\(' "$work/strace.out" || true
}

# A field of the timer's report: median of "A", "B" or "A/B" for the input named $2.
median() {
    input="$work/$2"
    [ "$2" != all ] || input=all
    awk -v input="input $input:" -v what="$3" '
    index($0, input) == 1 { inside = 1; next }
    /^input / { inside = 0 }
    inside && $1 == what { print $3; exit }' "$1"
}

largest() { awk -v input="input $work/$2:" -v field="$3" 'index($0, input) == 1 {
    for (i = 1; i <= NF; ++i) if ($i == field) { v = $(i + 1); sub(",", "", v); print v; exit } }' "$1"; }

make_archive big 1073741824
make_archive small 1048576
comment c100 100 s
comment c2000 2000 g
comment c500a 500 a
comment c500b 500 b
comment c1000a "$COMMENT" x
comment c1000b "$COMMENT" y
sync  # so that no run pays for writing back the fresh archives

echo "== syncs per stamp (strace)"
printf '  %-10s %6s' kind now
[ -z "$earlier" ] || printf ' %8s' earlier
echo
status=0
for kind in growing shrinking equal already; do
    case $kind in
        growing) from=c100 to=c2000 ;;
        shrinking) from=c2000 to=c100 ;;
        equal) from=c500a to=c500b ;;
        already) from=c500a to=c500a ;;
    esac
    now=$(syncs "$pkzip" "$from" "$to")
    eval "syncs_$kind=$now"
    printf '  %-10s %6s' "$kind" "$now"
    if [ -n "$earlier" ]; then
        before=$(syncs "$earlier" "$from" "$to")
        printf ' %8s' "$before"
        if [ "$kind" != already ] && [ "$now" -gt $((before + 1)) ]; then status=1; fi
    fi
    echo
    if [ "$kind" = already ] && [ "$now" -ne 0 ]; then status=1; fi
done

echo "== one sync: the floor against the same process without its sync ($ROUNDS pairs)"
"$timer" "$ROUNDS" -- "$floor" "$work/floor" "$COMMENT" -- "$floor" "$work/floor" "$COMMENT" nosync \
    | sed "s|$work/||" | tee "$work/floor.out"
floor_ms=$(awk '$1 == "A" { print $3; exit }' "$work/floor.out")
sync_ms=$(awk -v floor="$floor_ms" '$1 == "B" { print floor - $3; exit }' "$work/floor.out")

# Stamps of one stand-in ($2) on an archive ($3), paired with the floor: the comments
# $4 and $5 in turn, so that every stamp writes; their report in $work/$1.out.
pair() {
    "$2" -z -q "$work/$3" <"$work/$5"
    echo "== $1: $(basename "$2") on $3, inputs $4 and $5 in turn, against the floor"
    "$timer" $((2 * ROUNDS)) -i "$work/$4" -i "$work/$5" -- "$2" -z -q "$work/$3" \
        -- "$floor" "$work/floor" "$COMMENT" | tee "$work/$1.out" | sed "s|$work/||"
}

pair now-resize "$pkzip" small.zip c2000 c100
pair now-equal "$pkzip" small.zip c1000a c1000b
pair now-big "$pkzip" big.zip c1000a c1000b
if [ -n "$earlier" ]; then
    pair earlier-resize "$earlier" small.zip c2000 c100
    pair earlier-equal "$earlier" small.zip c1000a c1000b
    # The two stand-ins paired with each other, each on an archive of its own.
    cp "$work/small.zip" "$work/other.zip"
    for kind in resize equal already; do
        case $kind in
            resize) first=c2000 second=c100 ;;
            equal) first=c1000a second=c1000b ;;
            already) first=c500a second=c500a ;;
        esac
        "$pkzip" -z -q "$work/small.zip" <"$work/$second"
        "$earlier" -z -q "$work/other.zip" <"$work/$second"
        echo "== the stand-in against the earlier one: inputs $first and $second in turn"
        "$timer" $((2 * ROUNDS)) -i "$work/$first" -i "$work/$second" -j "$work/$first" -j "$work/$second" \
            -- "$pkzip" -z -q "$work/small.zip" -- "$earlier" -z -q "$work/other.zip" \
            | tee "$work/versus-$kind.out" | sed "s|$work/||"
    done
fi
sync
echo "== zip -z on big.zip (2 runs)"
"$timer" 2 -i "$work/c1000a" -i "$work/c1000b" -- "$(command -v zip)" -z -q "$work/big.zip" \
    -- "$floor" "$work/floor" "$COMMENT" | tee "$work/zip.out" | sed "s|$work/||"

wchar=$(largest "$work/now-big.out" c1000b wchar)
# A journal holds 64 bytes of its own besides the old and the new tail (each the two
# bytes of the length field and the comment).
journal=$((64 + 2 * (COMMENT + 2)))
archive_bytes=$((wchar - journal))

# kind, stamp median, paired ratio median, syncs; then the earlier stand-in's when given.
{
    echo "growing $(median "$work/now-resize.out" c2000 A) $(median "$work/now-resize.out" c2000 A/B) $syncs_growing"
    echo "shrinking $(median "$work/now-resize.out" c100 A) $(median "$work/now-resize.out" c100 A/B) $syncs_shrinking"
    echo "equal $(median "$work/now-equal.out" c1000b A) $(median "$work/now-equal.out" c1000b A/B) $syncs_equal"
    if [ -n "$earlier" ]; then
        echo "versus-growing $(median "$work/versus-resize.out" c2000 A/B)"
        echo "versus-shrinking $(median "$work/versus-resize.out" c100 A/B)"
        echo "versus-equal $(median "$work/versus-equal.out" all A/B)"
        echo "versus-already $(median "$work/versus-already.out" all A/B) $(median "$work/versus-already.out" all A) \
$(median "$work/versus-already.out" all B)"
        echo "earlier-growing $(median "$work/earlier-resize.out" c2000 A) $(median "$work/earlier-resize.out" c2000 A/B)"
        echo "earlier-shrinking $(median "$work/earlier-resize.out" c100 A) $(median "$work/earlier-resize.out" c100 A/B)"
        echo "earlier-equal $(median "$work/earlier-equal.out" c1000b A) $(median "$work/earlier-equal.out" c1000b A/B)"
    fi
    echo "big $(median "$work/now-big.out" all A)"
    echo "zip $(median "$work/zip.out" all A)"
} >"$work/summary"

awk -v floor="$floor_ms" -v sync="$sync_ms" -v bytes="$archive_bytes" -v journal="$journal" \
    -v comment="$COMMENT" -v status="$status" '
{ ms[$1] = $2; ratio[$1] = $3; syncs[$1] = $4 }
END {
    printf "floor (one write, one data sync): %.2f ms; one sync about %.2f ms\n", floor, sync
    ok = status == 0
    for (k = 1; k <= 3; ++k) {
        kind = k == 1 ? "growing" : k == 2 ? "shrinking" : "equal"
        # A sync of the stamp costs no more than a whole floor process.
        met = ratio[kind] <= syncs[kind]
        printf "%-9s stamp: %6.2f ms, %.2f floors (paired median; target <= its %d syncs)%s", kind, ms[kind],
            ratio[kind], syncs[kind], met ? "" : "  MISSED"
        if (("earlier-" kind) in ms)
            printf "; earlier stand-in %.2f ms, %.2f floors; now / earlier paired %.2f", ms["earlier-" kind],
                ratio["earlier-" kind], ms["versus-" kind]
        printf "\n"
        ok = ok && met
    }
    if ("versus-already" in ms)
        printf "already stamped: %.2f ms against the earlier stand-in'"'"'s %.2f ms, paired %.2f\n", ratio["versus-already"],
            syncs["versus-already"], ms["versus-already"]
    printf "bytes to the 1 GiB archive: %d (target <= comment + 64 = %d), to the journal %d\n", bytes,
        comment + 64, journal
    printf "1 GiB stamp: %.2f ms; 1 GiB / 1 MiB time (equal stamps): %.2f (target <= 2)\n", ms["big"],
        ms["big"] / ms["equal"]
    printf "zip -z on 1 GiB: %.0f ms, %.0fx the stand-in (target >= 100x)\n", ms["zip"], ms["zip"] / ms["big"]
    ok = ok && bytes <= comment + 64 && ms["big"] / ms["equal"] <= 2 && ms["zip"] / ms["big"] >= 100
    print ok ? "targets met" : "TARGETS MISSED"
    exit ok ? 0 : 1
}' "$work/summary"
