#!/bin/bash
# The disk editor in the real program, driven through tmux, checked with
# the batch tool: bytes typed in hex and as characters, saved and nothing
# else changed; go to a file from the catalogue; a chunk extracted to a
# HoBeta file and put back on another track; a sequence found on another
# track.
# Usage: bash diskedit_tmux.sh BUILD_DIR
set -u
build=$(cd "${1:?build directory}" && pwd) || exit 1
cli="$build/pelmora-cli"
prog="$build/pelmora"
[ -x "$cli" ] && [ -x "$prog" ] || { echo "FAIL: not built"; exit 1; }
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed (the test command installs it)"; exit 1; }
work=$(mktemp -d) || exit 1
sock="pelmora-diskedit-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT
# The program in a directory of its own, so that the favourites file it
# writes beside itself stays out of the build directory.
mkdir "$work/prog" && cp "$(readlink -f "$prog")" "$(readlink -f "$build/Pelmora.hlp")" "$work/prog/" || exit 1
prog="$work/prog/pelmora"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

TMUX_SOCKET=$sock
# shellcheck source=tmux_screen.bash
source "$(dirname "$0")/tmux_screen.bash"

mkdir "$work/disk" && cd "$work/disk" || exit 1
"$cli" new game.trd >/dev/null || fail "new"
# A file of 300 bytes (the disk-information sector and more) becomes the
# catalogue's first entry, on track 1.
"$cli" chunk-get game.trd 00:08:00 300 seed.\$C --name seedfile >/dev/null || fail "chunk-get"
"$cli" add game.trd seed.\$C >/dev/null || fail "add"
rm seed.\$C
cp game.trd ../before.trd

tmux -L "$sock" new-session -d -x 80 -y 25 "cd '$work/disk' && '$prog'; echo EXIT=\$?; sleep 60"
tmux -L "$sock" set-option -g escape-time 0 >/dev/null
wait_for "game     trd" || exit 1

# The panel lists ".." and game.trd: the cursor to game.trd and F4.
keys Down
keys F4
wait_for "TRD:game.trd" || exit 1

# Track 2: D E A D in hex, then Tab and "Hi" as characters; F2 and Save.
keys F8; wait_for "Go to track/sector"
keys 2 Enter; wait_for "Track: 02"
keys D E A D
keys Tab H i
wait_for "SAVE"
keys F2; wait_for "Do you wish to save changes?"
answer Enter "Do you wish to save changes?"; wait_gone "SAVE"
keys Escape; wait_gone "Disk editor"
cmp -l ../before.trd game.trd >../diff.txt
want="8193 0 336
8194 0 255
8195 0 110
8196 0 151"
got=$(awk '{print $1, $2, $3}' ../diff.txt)
[ "$got" = "$want" ] || fail "the image changed in other bytes than the four typed:
$got"
"$cli" dump game.trd --at 02:00:00 --length 16 | grep -q "^02:00:00  DE AD 48 69 00" || fail "dump of track 2"

# Go to the file from the menu's Go to file; the cursor goes to track 1.
keys F4; wait_for "Disk editor"
keys F9; wait_for "Go to file"
keys Down Down Enter; wait_for "seedfile<C>"
keys Enter; wait_for "Track: 01"
screen | sed -n 2p | grep -q "01:00:00" || fail "Go to file: row 2 is not 01:00:00"

# Extract 4096 bytes from 01:00:00 into chunk1.$C (Ctrl+S, the proposed
# name and length), then put them in at track 100 (Ctrl+O).
keys C-s; wait_for "Extract dump chunk to HoBeta from cursor position"
keys Enter; wait_gone "Extract dump chunk"
[ -f 'chunk1.$C' ] || fail "chunk1.\$C was not written"
[ "$(stat -c %s 'chunk1.$C')" = 4113 ] || fail "chunk1.\$C is not 17 + 4096 bytes"
keys F8; wait_for "Go to track/sector"
keys + 1 0 0 Enter; wait_for "Track: 64"
keys C-o; wait_for "Input from HoBeta at cursor position"
keys c h u n k 1 Enter; wait_gone "Input from HoBeta"
wait_for "64:00:E0   00 00 01 16"
cmp <(dd if=game.trd bs=4096 skip=1 count=1 2>/dev/null) <(dd if=game.trd bs=4096 skip=100 count=1 2>/dev/null) ||
  fail "track 100 is not a copy of track 1"

# Find the bytes typed on track 2 from track 0 (F7).
keys F8; wait_for "Go to track/sector"
keys 0 Enter; wait_for "Track: 00"
keys F7; wait_for "Sequence:"
keys "DE AD 'Hi'" Enter; wait_for "Track: 02"
screen | sed -n 2p | grep -q "^ 02:00:00   DE AD 48 69" || fail "Find did not show the match on top"
keys Escape; wait_gone "Disk editor"
"$cli" find game.trd "DE AD 'Hi'" | grep -q "^02:00:00" || fail "the batch tool does not find the sequence"

keys F10; wait_for "EXIT=0"

# The batch tool's own chunk-put and find options.
"$cli" chunk-put game.trd 05:00:10 'chunk1.$C' --max 16 >/dev/null || fail "chunk-put"
cmp -s <(dd if=game.trd bs=1 skip=$((5 * 4096 + 16)) count=16 2>/dev/null) \
       <(dd if='chunk1.$C' bs=1 skip=17 count=16 2>/dev/null) || fail "chunk-put wrote other bytes"
"$cli" find game.trd "'hI'" --mask | grep -q "^02:00:02" || fail "find --mask"
"$cli" find game.trd "C30080" 2>/dev/null && fail "a bad sequence was accepted"
[ $failures -eq 0 ] && echo "PASS" && exit 0
exit 1
