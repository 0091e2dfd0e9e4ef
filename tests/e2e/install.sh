#!/bin/bash
# The program as a user installs it: cmake --install into a prefix of its
# own, then the installed program under tmux (help from share/pelmora, the
# demo disk copied into the user's own directory, a favourite stored in the user's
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
# The right panel is the program's own directory: the user's copy of the
# demo files, made on this first start from share/pelmora.
screen | head -1 | grep -qF "al\\share\\pelmora" || fail "the right panel is not the user's copy: $(screen | head -1)"
for f in demo.trd demo.scl 'fill.$c'; do
  cmp -s "$WORK/home/.local/share/pelmora/$f" "$PREFIX/share/pelmora/$f" || fail "the first start did not copy $f"
done
[ -e "$WORK/home/.local/share/pelmora/Pelmora.hlp" ] && fail "the help file was copied"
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

# XDG_DATA_HOME names the user's directory; the copy is made before the
# terminal is looked at. A link in its place is not followed.
env HOME="$WORK/home" XDG_DATA_HOME="$WORK/xdg" "$PREFIX/bin/pelmora" </dev/null >/dev/null 2>&1
cmp -s "$WORK/xdg/pelmora/demo.trd" "$PREFIX/share/pelmora/demo.trd" || fail "no copy in \$XDG_DATA_HOME/pelmora"
mkdir -p "$WORK/xdg2" "$WORK/elsewhere"
ln -s "$WORK/elsewhere" "$WORK/xdg2/pelmora"
err=$(env HOME="$WORK/home" XDG_DATA_HOME="$WORK/xdg2" "$PREFIX/bin/pelmora" </dev/null 2>&1 >/dev/null)
grep -qF "$WORK/xdg2/pelmora: not a directory of this user's" <<<"$err" || fail "a linked data directory was not named: $err"
[ -z "$(ls -A "$WORK/elsewhere")" ] || fail "the program wrote through a link"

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
# pelmora(1) names every environment variable pelmora --help lists, and
# both pages every exit code; the option parser's own words stay out.
for var in $("$PREFIX/bin/pelmora" --help | awk '/^Environment:/{s=1; next} /^$/{s=0} s' |
             grep -oE '^  [A-Z_]+(, [A-Z_]+)*' | tr -d ' ' | tr ',' ' '); do
  grep -qE "^\.B(R)? .*\b$var\b" "$PREFIX/share/man/man1/pelmora.1" || fail "pelmora.1 does not describe $var"
done
for code in 0 1 2; do
  for page in pelmora pelmora-cli; do
    sed -n '/^\.SH EXIT STATUS/,/^\.SH/p' "$PREFIX/share/man/man1/$page.1" | grep -qx "\.B $code" ||
      fail "$page.1 does not give exit code $code"
  done
done
grep -nE 'REQUIRED|\(1x\)|Excludes:|Needs:| TEXT |UINT' "$PREFIX/share/man/man1/pelmora-cli.1" &&
  fail "pelmora-cli.1 holds the option parser's words"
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
words=$(PATH="$PREFIX/bin:$PATH" bash -c 'source "$1"; COMP_WORDS=(pelmora-cli --ver); COMP_CWORD=1; _pelmora_cli; echo "${COMPREPLY[*]}"' _ "$PREFIX/share/bash-completion/completions/pelmora-cli")
[ "$words" = "--version" ] || fail "completion of 'pelmora-cli --ver' gave: $words"
# pelmora's completion offers images and directories, and its options.
mkdir -p "$WORK/comp/games"
touch "$WORK/comp/elite.trd" "$WORK/comp/elite.scl" "$WORK/comp/notes.txt"
words=$(cd "$WORK/comp" && bash -c 'source "$1"; COMP_WORDS=(pelmora ""); COMP_CWORD=1; _pelmora; printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$PREFIX/share/bash-completion/completions/pelmora")
[ "$words" = "elite.trd games " ] || fail "completion of pelmora gave: $words"
words=$(bash -c 'source "$1"; COMP_WORDS=(pelmora --h); COMP_CWORD=1; _pelmora; echo "${COMPREPLY[*]}"' _ "$PREFIX/share/bash-completion/completions/pelmora")
[ "$words" = "--help" ] || fail "completion of 'pelmora --h' gave: $words"
[ "$FAILED" = 0 ] && echo "install: all cases passed"
exit "$FAILED"
