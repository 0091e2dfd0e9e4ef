#!/bin/bash
# Exit codes and messages of both programs' command lines, as one table:
# options answer without a terminal, usage errors go to standard error with
# code 2, output that cannot be written (/dev/full) fails with code 1, find
# answers as grep does, and pelmora refuses what is no terminal.
# Usage: program_options.sh BUILD_DIR
set -u
BUILD="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
PROGRAM="$BUILD/pelmora"
CLI="$BUILD/pelmora-cli"
[ -x "$PROGRAM" ] && [ -x "$CLI" ] || { echo "the programs have not been built" >&2; exit 1; }
# The version is the one project() in CMakeLists.txt gives; the text of a
# failed write is the C library's, as `cat` reports it.
VERSION=$(sed -n 's/^project(Pelmora VERSION \([0-9.]*\).*/\1/p' "$(cd "$(dirname "$0")/../.." && pwd)/CMakeLists.txt")
[ -n "$VERSION" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
FULL=$(echo x | cat >/dev/full 2>&1 | sed 's/^cat: //; s/^write error: //')
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
cp "$BUILD/bin/demo.trd" demo.trd
ln -s "$PROGRAM" zxfm
# The first zero byte of the demo disk, as Python finds it: TT:SS:OO and offset.
FIRST_ZERO=$(python3 -c 'import sys; i = open("demo.trd", "rb").read().index(0); print("%02X:%02X:%02X  %d" % (i // 4096, i // 256 % 16, i % 256, i))')
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }

# code | command (run by bash in the work directory) | standard output holds | standard error holds
# ("-" for nothing at all, "" for anything).
CASES=$(cat <<EOF_CASES
0|$PROGRAM --help|Usage: pelmora [LeftTRD[.TRD] [RightTRD[.TRD]]]|-
0|$PROGRAM -h|PELMORA_MOUSE|-
0|$PROGRAM --help|NO_COLOR|-
0|$PROGRAM --help|XDG_DATA_HOME|-
0|$PROGRAM --help|XDG_STATE_HOME|-
0|$PROGRAM --version|pelmora $VERSION|-
0|$PROGRAM -V|pelmora $VERSION|-
0|./zxfm --help|Usage: zxfm [LeftTRD|-
1|$PROGRAM --version >/dev/full|-|pelmora: write error: $FULL
2|$PROGRAM --bogus|-|pelmora: unrecognized option '--bogus'
2|$PROGRAM -x|-|pelmora: invalid option '-x'
2|$PROGRAM a b c|-|pelmora: too many arguments
2|./zxfm a b c|-|Usage: zxfm [LeftTRD[.TRD] [RightTRD[.TRD]]]
1|$PROGRAM demo </dev/null||pelmora: standard input and output are not a terminal
1|TERM=dumb script -qec '$PROGRAM demo' /dev/null </dev/null|pelmora: the terminal (TERM=dumb) cannot move its cursor|
1|env -u TERM script -qec '$PROGRAM demo' /dev/null </dev/null|cannot move its cursor|
0|$CLI --version|pelmora-cli $VERSION|-
0|$CLI add --help|Usage: pelmora-cli add [OPTIONS] IMAGE SOURCE...|-
0|$CLI add --help|  IMAGE                       the TRD image to write into|-
0|$CLI -V|pelmora-cli $VERSION|-
1|$CLI --help >/dev/full|-|pelmora-cli: standard output: $FULL
2|$CLI|-|pelmora-cli: A subcommand is required
2|$CLI --bogus|-|pelmora-cli:
2|$CLI lsx demo.trd|-|pelmora-cli: unknown subcommand "lsx"
2|$CLI ls|-|pelmora-cli: IMAGE is required
1|$CLI ls demo.trd extra.trd|demo.trd:|pelmora-cli: extra.trd: Can't open the file "extra.trd".
1|$CLI ls nosuch.trd|-|pelmora-cli: nosuch.trd: Can't open the file "nosuch.trd".
1|$CLI ls demo.trd >/dev/full|-|pelmora-cli: standard output: $FULL
1|$CLI ls --json demo.trd >/dev/full|-|pelmora-cli: standard output: $FULL
1|$CLI info demo.trd >/dev/full|-|pelmora-cli: standard output: $FULL
1|$CLI check demo.trd >/dev/full|-|pelmora-cli: standard output: $FULL
1|$CLI basic demo.trd demo.B >/dev/full|-|pelmora-cli: standard output: $FULL
1|$CLI text demo.trd readme.W >/dev/full|-|pelmora-cli: standard output: $FULL
1|$CLI disasm demo.trd fill.C >/dev/full|-|pelmora-cli: standard output: $FULL
1|$CLI dump demo.trd >/dev/full|-|pelmora-cli: standard output: $FULL
1|$CLI find demo.trd 00 --all >/dev/full|-|pelmora-cli: standard output: $FULL
0|$CLI find demo.trd 00|$FIRST_ZERO|-
1|$CLI find demo.trd "'no such text'"|-|pelmora-cli: demo.trd: Search sequence not found.
2|$CLI find nosuch.trd 00|-|pelmora-cli: nosuch.trd: Can't open the file "nosuch.trd".
2|$CLI find demo.trd ZZ|-|pelmora-cli: bad sequence
2|$CLI find demo.trd 00 --from A0:00:00|-|pelmora-cli: bad position
EOF_CASES
)
while IFS='|' read -r want command out err; do
  [ -n "$want" ] || continue
  # A program that took the terminal after all would wait for keys: 10 s at most.
  timeout 10 bash -c "$command" >stdout 2>stderr </dev/null
  got=$?
  [ "$got" = "$want" ] || fail "$command exited $got, not $want; stderr: $(head -c 300 stderr)"
  for stream in out err; do
    text=${!stream}
    file=std$stream
    if [ "$text" = "-" ]; then
      [ -s "$file" ] && fail "$command wrote to standard $stream: $(head -c 300 "$file")"
    elif [ -n "$text" ]; then
      grep -qF -- "$text" "$file" || fail "$command: standard $stream lacks \"$text\": $(head -c 300 "$file")"
    fi
  done
done <<<"$CASES"
[ "$FAILED" = 0 ] && echo "program options: all cases passed"
exit "$FAILED"
