#!/bin/bash
# A paste whose end mark never comes, in the real program under tmux: while
# pasted bytes keep arriving, the paste is over within its bounds and F10
# quits the program.
# Usage: bash paste_tmux.sh BUILD_DIR
set -u
build=$(cd "${1:?build directory}" && pwd) || exit 1
prog="$build/pelmora"
[ -x "$prog" ] || { echo "FAIL: not built"; exit 1; }
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed (the test command installs it)"; exit 1; }
work=$(mktemp -d) || exit 1
sock="pelmora-paste-$$"
feeder=
trap '[ -n "$feeder" ] && kill "$feeder" 2>/dev/null; tmux -L "$sock" kill-server 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/prog" "$work/disk" && cp "$(readlink -f "$prog")" "$(readlink -f "$build/Pelmora.hlp")" "$work/prog/" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
TMUX_SOCKET=$sock
# shellcheck source=tmux_screen.bash
source "$(dirname "$0")/tmux_screen.bash"

tmux -L "$sock" new-session -d -x 80 -y 25 "cd '$work/disk' && '$work/prog/pelmora'; echo EXIT=\$?; sleep 60"
tmux -L "$sock" set-option -g escape-time 0 >/dev/null
wait_for "10Quit" || exit 1
keys -l $'\e[200~'
# The paste goes on until the test ends: ten bytes every 20 ms.
(while tmux -L "$sock" send-keys -l "xxxxxxxxxx" 2>/dev/null; do sleep 0.02; done) &
feeder=$!
# F10 until the program has ended, once a second; the paste must be over
# well within the deadline.
deadline=$((SECONDS + 20))
until screen | grep -qF "EXIT=0"; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    fail "F10 never acted while the paste went on"
    screen
    break
  fi
  keys F10
  sleep 1
done
[ "$failures" -eq 0 ] || exit 1
echo ok
