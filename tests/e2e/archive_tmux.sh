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
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed (the test command installs it)"; exit 1; }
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

TMUX_SOCKET=$sock
# shellcheck source=tmux_screen.bash
source "$(dirname "$0")/tmux_screen.bash"

mkdir -p "$work/disk/z/arcade" && cd "$work/disk" || exit 1
cp "$build/bin/demo.trd" z/arcade/ && cp "$build/bin/fill.\$c" z/ || exit 1
(cd z && zip -qr ../games.zip arcade 'fill.$c') && rm -rf z

tmux -L "$sock" new-session -d -x 80 -y 25 "cd '$work/disk' && '$prog'; echo EXIT=\$?; sleep 60"
tmux -L "$sock" set-option -g escape-time 0 >/dev/null
wait_for "ARCHIVE" || exit 1

# Enter the archive, its directory, its image.
keys Down Enter; wait_for "games.zip"
wait_for "arcade      "
keys Down Enter; wait_for "games.zip\\arcade"
keys Down Enter; wait_for "TRD:demo.trd [R/O]"
# Delete is refused and changes nothing.
keys Down F8; wait_for 'Please remove "read only" protection.'
answer Enter 'Please remove "read only" protection.'
# View the BASIC program.
keys F3; wait_for "View highlighted file as:"
keys Enter; wait_gone "View highlighted file as:"
wait_for "10 "
keys Escape; wait_for "TRD:demo.trd [R/O]"
# Back to the archive's top, the cursor on the directory left.
keys BSpace; wait_for "games.zip\\arcade"
keys BSpace; wait_for "fill     \$c"
# Copy the HoBeta member out into the program's directory.
keys End F5; wait_for "Copy \"fill.\$c\""
answer Enter "Copy \"fill.\$c\""
for _ in $(seq 1 100); do [ -e "$work/prog/fill.\$c" ] && break; sleep 0.05; done
bsdtar -xOf games.zip 'fill.$c' > ../want.hob
cmp -s ../want.hob "$work/prog/fill.\$c" || fail "the copied member differs from the one unzip gives"
# Open blank.trd in the right panel and write the member into it.
keys Tab; wait_for "blank    trd"
keys Home Down Enter; wait_for "TRD:blank.trd"
keys Tab; wait_for "Write"
keys F5; wait_for "Write \"fill.\$c\""
answer Enter "Write \"fill.\$c\""
wait_for "fill    │C"
keys F10; wait_for "EXIT=0"

"$cli" ls "$work/prog/blank.trd" | grep -q "fill      C     32768      20" || fail "blank.trd lists as:
$("$cli" ls "$work/prog/blank.trd")"
"$cli" check "$work/disk/games.zip/arcade/demo.trd" | grep -q ": ok:" || fail "the member changed"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo ok
