#!/bin/bash
# Archives in the real program, driven through tmux as a new user would:
# a ZIP of the demo disk entered, its image opened read-only (Delete
# refused), a file viewed, a HoBeta member copied out and written into an
# image in the other panel; checked with unzip's bytes and the batch tool.
# Usage: bash archive_tmux.sh BUILD_DIR
set -u
build=$(cd "${1:?build directory}" && pwd) || exit 1
cli="$build/pelmora-cli"
prog="$build/pelmora"
[ -x "$cli" ] && [ -x "$prog" ] || { echo "FAIL: not built"; exit 1; }
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 0; }
command -v zip >/dev/null && command -v bsdtar >/dev/null || { echo "FAIL: install zip and libarchive-tools"; exit 1; }
work=$(mktemp -d) || exit 1
sock="pelmora-archive-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT
# The program in a directory of its own (the right panel of a first start),
# with a blank image to write into.
mkdir "$work/prog" && cp "$(readlink -f "$prog")" "$(readlink -f "$build/Pelmora.hlp")" "$work/prog/" || exit 1
prog="$work/prog/pelmora"
"$cli" new "$work/prog/blank.trd" >/dev/null || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

keys() { tmux -L "$sock" send-keys "$@"; sleep 0.15; }
screen() { tmux -L "$sock" capture-pane -p; }
waitfor() {  # at most 10 s
  for _ in $(seq 1 200); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "the screen never showed \"$1\""; screen; return 1
}
waitgone() {
  for _ in $(seq 1 200); do
    screen | grep -qF -- "$1" || return 0
    sleep 0.05
  done
  fail "the screen kept showing \"$1\""; return 1
}
# Answers a button dialog, which drops the keys of its first 100 ms.
answer() {
  for _ in $(seq 1 20); do
    tmux -L "$sock" send-keys "$1"
    for _ in $(seq 1 20); do
      screen | grep -qF -- "$2" || return 0
      sleep 0.05
    done
  done
  fail "the question \"$2\" was never answered"; return 1
}

mkdir -p "$work/disk/z/arcade" && cd "$work/disk" || exit 1
cp "$build/bin/demo.trd" z/arcade/ && cp "$build/bin/fill.\$c" z/ || exit 1
(cd z && zip -qr ../games.zip arcade 'fill.$c') && rm -rf z

tmux -L "$sock" new-session -d -x 80 -y 25 "cd '$work/disk' && '$prog'; echo EXIT=\$?; sleep 60"
tmux -L "$sock" set-option -g escape-time 0 >/dev/null
waitfor "ARCHIVE" || exit 1

# Enter the archive, its directory, its image.
keys Down Enter; waitfor "games.zip"
waitfor "arcade      "
keys Down Enter; waitfor "games.zip\\arcade"
keys Down Enter; waitfor "TRD:demo.trd [R/O]"
# Delete is refused and changes nothing.
keys Down F8; waitfor 'Please remove "read only" protection.'
answer Enter 'Please remove "read only" protection.'
# View the BASIC program.
keys F3; waitfor "View highlighted file as:"
keys Enter; waitgone "View highlighted file as:"
waitfor "10 "
keys Escape; waitfor "TRD:demo.trd [R/O]"
# Back to the archive's top, the cursor on the directory left.
keys BSpace; waitfor "games.zip\\arcade"
keys BSpace; waitfor "fill     \$c"
# Copy the HoBeta member out into the program's directory.
keys End F5; waitfor "Copy"
answer Enter "Copy \"fill.\$c\""
for _ in $(seq 1 100); do [ -e "$work/prog/fill.\$c" ] && break; sleep 0.05; done
bsdtar -xOf games.zip 'fill.$c' > ../want.hob
cmp -s ../want.hob "$work/prog/fill.\$c" || fail "the copied member differs from the one unzip gives"
# Open blank.trd in the right panel and write the member into it.
keys Tab; waitfor "blank    trd"
keys Home Down Enter; waitfor "TRD:blank.trd"
keys Tab; waitfor "Write"
keys F5; waitfor "Write \"fill.\$c\""
answer Enter "Write \"fill.\$c\""
waitfor "fill    │C"
keys F10; waitfor "EXIT=0"

"$cli" ls "$work/prog/blank.trd" | grep -q "fill      C     32768      20" || fail "blank.trd lists as:
$("$cli" ls "$work/prog/blank.trd")"
"$cli" check "$work/disk/games.zip/arcade/demo.trd" | grep -q ": ok:" || fail "the member changed"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo ok
