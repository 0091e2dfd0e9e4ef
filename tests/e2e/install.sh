#!/bin/bash
# The program as a user installs it: cmake --install into a prefix of its
# own, then the installed program under tmux (help from share/pelmora, the
# demo disk as its own directory, a favourite stored in the user's
# configuration directory that survives a restart), the demo disk made the
# same twice, and manual pages that name every subcommand.
# Usage: install.sh BUILD_DIR
set -u
BUILD="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
WORK=$(mktemp -d)
SOCKET="pelmora-install-$$"
trap 'tmux -L "$SOCKET" kill-server 2>/dev/null; rm -rf "$WORK"' EXIT
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }
TMUX_SOCKET=$SOCKET TMUX_TARGET=run
# shellcheck source=tmux_screen.bash
source "$(dirname "$0")/tmux_screen.bash"

PREFIX="$WORK/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null || { echo "FAIL: cmake --install" >&2; exit 1; }
for f in bin/pelmora bin/pelmora-cli share/pelmora/Pelmora.hlp share/pelmora/demo.trd share/pelmora/demo.scl \
         'share/pelmora/fill.$c' share/man/man1/pelmora.1 share/man/man1/pelmora-cli.1 \
         share/bash-completion/completions/pelmora-cli; do
  [ -e "$PREFIX/$f" ] || fail "not installed: $f"
done
"$PREFIX/bin/pelmora-cli" check "$PREFIX/share/pelmora/demo.trd" >/dev/null || fail "the installed demo disk fails check"

# The installed program, from a directory of the user's, with a
# configuration directory of its own.
mkdir -p "$WORK/home/zx" "$WORK/config"
run() {
  tmux -L "$SOCKET" new-session -d -s run -x 80 -y 25 -c "$WORK/home/zx" \
    "env HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config LANG=C.UTF-8 $PREFIX/bin/pelmora"
}
run
wait_for "demo     trd" || exit 1
# The right panel is the program's own directory: share/pelmora.
screen | head -1 | grep -qF "share\\pelmora" || fail "the right panel is not share/pelmora"
keys F1
wait_for "a file manager for ZX Spectrum TR-DOS disk images"
keys Escape
# Alt+1 stores the left panel's directory (asked first).
keys M-1
wait_for "assign the key '1'"
answer Enter "assign the key"
deadline=$((SECONDS + 10))
until [ -s "$WORK/config/pelmora/Pelmora.dir" ] && grep -qi "\\zx" "$WORK/config/pelmora/Pelmora.dir"; do
  [ $SECONDS -ge $deadline ] && { fail "the favourite was not stored in the configuration directory"; break; }
  sleep 0.05
done
keys F10
wait_ended
[ -e "$PREFIX/share/pelmora/Pelmora.dir" ] && fail "the installed program wrote into its installation"

# After a restart, from elsewhere, favourite 1 leads back.
mkdir -p "$WORK/home/other"
tmux -L "$SOCKET" new-session -d -s run -x 80 -y 25 -c "$WORK/home/other" \
  "env HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config LANG=C.UTF-8 $PREFIX/bin/pelmora"
wait_for "other"
keys 1
wait_for "\\zx "
keys F10
wait_ended

# The demo disk is the same on every build.
mkdir -p "$WORK/a" "$WORK/b"
"$BUILD/pelmora-demo" "$WORK/a" && "$BUILD/pelmora-demo" "$WORK/b" || fail "pelmora-demo failed"
for f in demo.trd demo.scl 'fill.$c'; do
  cmp -s "$WORK/a/$f" "$WORK/b/$f" || fail "$f differs between two runs"
  cmp -s "$WORK/a/$f" "$BUILD/bin/$f" || fail "$f differs from the built one"
done

# The manual page of the batch tool names every subcommand.
for cmd in $("$PREFIX/bin/pelmora-cli" --help | awk '/^Subcommands:/{s=1; next} s && /^  [a-z]/{print $1}'); do
  grep -qE "^\\.B(R)? $cmd( |\$)" "$PREFIX/share/man/man1/pelmora-cli.1" || fail "pelmora-cli.1 does not describe '$cmd': add its entry under SUBCOMMANDS in man/pelmora-cli.1"
done
# Both pages format without warnings (groff-base, which the test command
# installs, formats them).
if command -v groff >/dev/null; then
  for page in pelmora pelmora-cli; do
    warnings=$(groff -man -Tutf8 -ww -z "$PREFIX/share/man/man1/$page.1" 2>&1)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
  done
else
  fail "groff is not installed (apt-get install groff-base): the manual pages cannot be checked"
fi
# The completion offers the subcommands.
words=$(PATH="$PREFIX/bin:$PATH" bash -c 'source "$1"; COMP_WORDS=(pelmora-cli chec); COMP_CWORD=1; _pelmora_cli; echo "${COMPREPLY[*]}"' _ "$PREFIX/share/bash-completion/completions/pelmora-cli")
[ "$words" = "check" ] || fail "completion of 'chec' gave: $words"
[ "$FAILED" = 0 ] && echo "install: all cases passed"
exit "$FAILED"
