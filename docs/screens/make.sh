#!/bin/sh
# Takes the pictures of the progress and credits screens from a real terminal: runs
# zum in an 80x25 tmux pane on the bundled example, reads the pane with
# capture-pane -e while the archiver of the second archive runs and after the end,
# and renders each capture as a PNG (needs tmux and Debian's python3-pil).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${ZUM_BUILD:-$top/build}
work=$(mktemp -d "${TMPDIR:-/tmp}/zum-screens-XXXXXX")
cp -R "$top/example/folder/." "$work/"
python3 "$top/example/make_archives.py" "$work/ZIPS"
# An archiver in the archive folder is found first: it waits, so that the pane can
# be read while the progress screen shows, then stamps as the stand-in does.
cat > "$work/ZIPS/PKZIP.EXE" <<WRAP
#!/bin/sh
sleep 2
exec "$build/bin/PKZIP.EXE" "\$@"
WRAP
chmod +x "$work/ZIPS/PKZIP.EXE"
session=zum-screens-$$
# capture-pane leaves out the blanks an erase left at a row's end, so zum is told
# it runs in a window of GNU screen, where it draws blanks as spaces.
tmux new-session -d -s "$session" -x 80 -y 25 "cd '$work' && env -u TMUX STY=pictures '$build/bin/zum'; sleep 30"
sleep 3.2   # the first archive's archiver is done; the second's progress screen shows
tmux capture-pane -e -p -t "$session" > "$here/progress.ans"
sleep 6     # every archive done: the credits show
tmux capture-pane -e -p -t "$session" > "$here/credits.ans"
tmux kill-session -t "$session"
/usr/bin/python3 "$here/render.py" "$here/progress.ans" "$here/progress.png"
/usr/bin/python3 "$here/render.py" "$here/credits.ans" "$here/credits.png"
rm -rf "$work"
echo "wrote $here/progress.png and $here/credits.png"
