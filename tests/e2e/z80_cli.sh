#!/bin/bash
# pelmora-cli disasm and asm, end to end.
# Usage: bash z80_cli.sh BUILD_DIR
set -u
cli="${1:?build directory}/pelmora-cli"
[ -x "$cli" ] || { echo "FAIL: $cli is not built"; exit 1; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect NAME EXPECTED_STATUS EXPECTED_STDOUT -- command...
expect() {
  local name=$1 status=$2 want=$3
  shift 4
  local got rc
  got=$("$@" 2>"$work/stderr")
  rc=$?
  [ "$rc" = "$status" ] || fail "$name: exit $rc, wanted $status ($(cat "$work/stderr"))"
  [ "$got" = "$want" ] || fail "$name: output differs
--- got
$got
--- wanted
$want"
}

printf '\x3e\x0a\xdd\x36\xfb\x80\x18\xfe\xcf\x05\xed\x00\xcd\x34' >"$work/code.bin"

expect "disasm hex" 0 "8000  3E 0A  LD A,0A
8002  DD 36 FB 80  LD (IX-05),80
8006  18 FE  JR 8006
8008  CF  RST 08
8009  05  DB 05
800A  ED  DB ED
800B  00  NOP
800C  CD  DB CD
800D  34  INC (HL)" -- "$cli" disasm "$work/code.bin" --origin '#8000'

expect "disasm decimal" 0 "32768  062 010  LD A,10
32770  221 054 251 128  LD (IX-5),128
32774  024 254  JR 32774
32776  207  RST 8
32777  005  DB 5
32778  237  DB 237
32779  000  NOP
32780  205  DB 205
32781  052  INC (HL)" -- "$cli" disasm "$work/code.bin" --origin 0x8000 --decimal

# The range starts right after the RST 08, so its first byte is data; the
# addresses still count from the file's first byte.
expect "disasm offset after CF" 0 "0009  05  DB 05
000A  ED  DB ED
000B  00  NOP" -- "$cli" disasm "$work/code.bin" --offset 9 --length 3

# An instruction cut by the end of the range is shown byte by byte.
expect "disasm cut by length" 0 "0002  DD  DB DD
0003  36  DB 36" -- "$cli" disasm "$work/code.bin" --offset 2 --length 2

expect "disasm empty range" 0 "" -- "$cli" disasm "$work/code.bin" --offset 14
expect "disasm offset past end" 1 "" -- "$cli" disasm "$work/code.bin" --offset 15
expect "disasm missing file" 1 "" -- "$cli" disasm "$work/none.bin"
expect "disasm bad origin" 1 "" -- "$cli" disasm "$work/code.bin" --origin 65536
expect "disasm bad number" 1 "" -- "$cli" disasm "$work/code.bin" --offset 12z

expect "asm one line" 0 "DD 36 80 00" -- "$cli" asm "LD (IX-128),0"
expect "asm words" 0 "78" -- "$cli" asm ld a , b
expect "asm origin" 0 "18 FE" -- "$cli" asm --origin '#8000' 'JR #8000'
expect "asm empty" 0 "" -- "$cli" asm "   "
expect "asm failure" 1 "" -- "$cli" asm --origin 0x8000 'JR $+130'
grep -q '^pelmora-cli: error at 4: ' "$work/stderr" || fail "asm failure message: $(cat "$work/stderr")"
[ "$("$cli" asm 'JR $+130' 2>/dev/null | wc -c)" = 0 ] || fail "asm failure wrote to standard output"

got=$(printf 'nop\n\nJR $\nBIT 8,A\nrst 56\n' | "$cli" asm --origin 32768 - 2>"$work/stderr")
rc=$?
[ "$rc" = 1 ] || fail "asm stdin: exit $rc, wanted 1"
[ "$got" = "00

18 FE

FF" ] || fail "asm stdin output: $got"
grep -q '^pelmora-cli: line 4: error at 5: ' "$work/stderr" || fail "asm stdin message: $(cat "$work/stderr")"

got=$(printf 'ld hl,#1234\r\nex af,af'"'"'\n' | "$cli" asm - 2>&1)
[ $? = 0 ] && [ "$got" = "21 34 12
08" ] || fail "asm stdin with CRLF: $got"

# What the disassembler shows, the assembler takes back.
printf '\xfd\xcb\x80\xc6\x10\x80\xed\x5e\xde\x05' >"$work/round.bin"
"$cli" disasm "$work/round.bin" --decimal --origin 40000 | cut -d' ' -f1 >"$work/addresses"
"$cli" disasm "$work/round.bin" --decimal --origin 40000 | sed 's/^[0-9]*  [0-9 ]*  //' >"$work/texts"
while read -r address && read -r text <&3; do
  bytes=$("$cli" asm --origin "$address" "$text") || fail "round trip: $text"
  printf '%s\n' "$bytes"
done <"$work/addresses" 3<"$work/texts" >"$work/assembled"
[ "$(tr -d ' \n' <"$work/assembled")" = "FDCB80C61080ED5EDE05" ] || fail "round trip bytes: $(cat "$work/assembled")"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "ok"
