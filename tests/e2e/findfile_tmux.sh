#!/bin/bash
# Find file and quick search in the real program, driven through tmux: a
# tree of images made by the batch tool; Alt+F7 with a mask lists the hits
# that `pelmora-cli search` over an index of the same tree lists, in a ZIP
# and a tape too; Enter opens a hit's image, tape or the image in the ZIP
# with the cursor on the file; Esc goes back to the directory; Alt+letter
# moves the cursor in a directory of 300 images.
# Usage: bash findfile_tmux.sh BUILD_DIR
set -u
build=$(cd "${1:?build directory}" && pwd) || exit 1
cli="$build/pelmora-cli"
prog="$build/pelmora"
[ -x "$cli" ] && [ -x "$prog" ] || { echo "FAIL: not built"; exit 1; }
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 0; }
work=$(mktemp -d) || exit 1
sock="pelmora-findfile-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/prog" && cp "$(readlink -f "$prog")" "$(readlink -f "$build/Pelmora.hlp")" "$work/prog/" || exit 1
prog="$work/prog/pelmora"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
keys() { tmux -L "$sock" send-keys "$@"; sleep 0.1; }
screen() { tmux -L "$sock" capture-pane -p; }
waitfor() {
  for _ in $(seq 1 200); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "the screen never showed \"$1\""; screen; return 1
}

# The tree: the demo disk in two places, its SCL archive, a ZIP of it made by
# zip, a tape of two of its files, and images of our own.
tree="$work/tree"
mkdir -p "$tree/a/b" "$tree/c" && cd "$tree" || exit 1
cp "$build/bin/demo.trd" a/ && cp "$build/bin/demo.scl" a/b/ && cp "$build/bin/demo.trd" c/copy.trd || exit 1
"$cli" new c/empty.trd >/dev/null || fail "new"
"$cli" chunk-get a/demo.trd 01:00:00 300 c/pic.\$C --name picnic >/dev/null || fail "chunk-get"
"$cli" add c/empty.trd c/pic.\$C >/dev/null || fail "add"
(cd a && zip -q ../c/g.zip demo.trd) || fail "zip"
"$cli" extract a/demo.trd --tap a/t.tap demo.B picture.C >/dev/null || fail "extract --tap"
"$cli" index --db "$work/tree.db" "$tree" >/dev/null 2>&1 || fail "index"
expected=$("$cli" search --db "$work/tree.db" --name 'pic*' --json | python3 -c '
import json, sys, os
root = sys.argv[1]
for f in json.load(sys.stdin):
    where = os.path.relpath(f["image"], root) + ("/" + f["member"] if f["member"] else "")
    print(f["name"], where)' "$tree" | sort)
[ "$(echo "$expected" | wc -l)" -ge 6 ] || fail "the index found too few: $expected"
echo "$expected" | grep -qx "picture c/g.zip/demo.trd" || fail "the index has no member's file: $expected"
echo "$expected" | grep -qx "picture a/t.tap" || fail "the index has no tape's file: $expected"

tmux -L "$sock" new-session -d -x 80 -y 25 "cd '$tree' && '$prog'; echo EXIT=\$?; sleep 60"
waitfor "Quit" || exit 1
keys M-F7
waitfor "Find file" || exit 1
keys 'pic*' Enter
waitfor "Find: pic*" || exit 1
# The left panel's rows: name, type, image path.
# The left panel's rows with a TR-DOS name (a row without one is an image
# found by its host name): name and image path.
shown=$(screen | python3 -c '
import sys
for line in sys.stdin.read().split("\n")[2:21]:
    cells = line[1:39].split("\u2502")
    if len(cells) >= 3 and cells[0].strip():
        print(cells[0].rstrip(), cells[2].rstrip())' | sort)
[ "$shown" = "$expected" ] || fail "Find file listed
$shown
where the index has
$expected"
# Enter on the hit in c/empty.trd: that image, the cursor on the file.
row=$(screen | sed -n '3,21p' | grep -n 'c/empty.trd' | head -1 | cut -d: -f1)
[ -n "$row" ] || fail "no hit in c/empty.trd"
for _ in $(seq 2 "${row:-1}"); do keys Down; done
keys Enter
waitfor "TRD:empty.trd" || exit 1
screen | sed -n 23p | grep -q "^║picnic" || fail "the cursor is not on picnic: $(screen | sed -n 23p)"
# Back in the tree; Enter on the tape's hit and on the ZIP's.
keys BSpace
waitfor "C:" || exit 1
keys BSpace
sleep 0.3
openhit() {
  keys M-F7
  waitfor "Find file" || return 1
  keys 'pic*' Enter
  waitfor "Find: pic*" || return 1
  local row
  row=$(screen | sed -n '3,21p' | grep -n "$1" | head -1 | cut -d: -f1)
  [ -n "$row" ] || { fail "no hit in $1"; return 1; }
  for _ in $(seq 2 "$row"); do keys Down; done
  keys Enter
}
openhit 'a/t.tap' && waitfor "TAPE:t.tap [R/O]" &&
  { screen | sed -n 23p | grep -q "^║picture" || fail "the cursor is not on the tape's picture: $(screen | sed -n 23p)"; }
keys BSpace BSpace
waitfor "C:" || exit 1
openhit 'c/g.zip/demo.trd' && waitfor "TRD:demo.trd [R/O]" &&
  { screen | sed -n 23p | grep -q "^║picture" || fail "the cursor is not on the member's picture: $(screen | sed -n 23p)"; }
# Backspace: the ZIP's listing, the cursor on the image.
keys BSpace
waitfor "g.zip" || exit 1
screen | sed -n 23p | grep -q "^║demo.trd" || fail "the cursor is not on the member: $(screen | sed -n 23p)"
keys BSpace BSpace
waitfor "C:" || exit 1
# A new search, then Esc leaves the results.
keys M-F7
waitfor "Find file" || exit 1
keys 'fill' Enter
waitfor "Find: fill" || exit 1
keys Escape
sleep 0.3
screen | grep -q "Find: fill" && fail "Esc did not leave the results"

# Quick search among 300 images.
mkdir "$work/many" && for i in $(seq -w 0 299); do : >"$work/many/g$i.trd"; done
: >"$work/many/zork.trd"
tmux -L "$sock" kill-server 2>/dev/null
sock="$sock-many"
tmux -L "$sock" new-session -d -x 80 -y 25 "cd '$work/many' && '$prog'; echo EXIT=\$?; sleep 60"
waitfor "Quit" || exit 1
keys M-g 2 7
waitfor "Search: g27" || exit 1
screen | sed -n 23p | grep -q "^║g270.trd" || fail "quick search: $(screen | sed -n 23p)"
keys Escape M-z
waitfor "Search: z" || exit 1
screen | sed -n 23p | grep -q "^║zork.trd" || fail "quick search for z: $(screen | sed -n 23p)"
[ $failures -eq 0 ] && echo "PASS" && exit 0
exit 1
