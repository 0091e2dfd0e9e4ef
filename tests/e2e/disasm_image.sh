#!/bin/bash
# pelmora-cli disasm IMAGE FILE: a file of an image with the viewer's rules
# for its bytes and origin.
# Usage: bash disasm_image.sh BUILD_DIR
set -u
cli="${1:?build directory}/pelmora-cli"
[ -x "$cli" ] || { echo "FAIL: $cli is not built"; exit 1; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# An image laid out by hand: name, type, start, length, sectors, data.
python3 - "$work/t.trd" <<'PY'
import struct, sys
img = bytearray(655360)
files = [
    (b"code    ", b"C", 0x8000, 4, 1, bytes([0x3E, 0x0A, 0xCF, 0x05])),
    (b"prog    ", b"B", 300, 3, 2, bytes([0x00, 0x0A, 0xC9, 0x77])),      # program 3 of 300 bytes
    (b"snap    ", b"C", 0, 0, 192, bytes([0xF3]) + bytes(49150) + bytes([0xCD])),
    (b"data    ", b"D", 0, 2, 1, bytes([0x18, 0xFE])),
    (b"wrong   ", b"C", 0, 600, 1, b""),
    (b"long    ", b"B", 9000, 9000, 1, bytes(256)),                      # Length past its sector
]
sec = 16
for i, (n, t, s, l, cnt, d) in enumerate(files):
    img[16 * i:16 * i + 16] = n + t + struct.pack("<HHB", s, l, cnt) + bytes([sec % 16, sec // 16])
    img[256 * sec:256 * sec + len(d)] = d
    sec += cnt
info = 2048
img[info + 0xE1], img[info + 0xE2], img[info + 0xE3], img[info + 0xE4] = sec % 16, sec // 16, 0x16, len(files)
struct.pack_into("<H", img, info + 0xE5, 2560 - sec)
img[info + 0xE7] = 0x10
open(sys.argv[1], "wb").write(img)
PY

expect() {  # NAME STATUS EXPECTED -- command...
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

expect "code from its start address" 0 "8000  3E 0A  LD A,0A
8002  CF  RST 08
8003  05  DB 05" -- "$cli" disasm "$work/t.trd" code.C

expect "BASIC from 23867, the program only" 0 "5D3B  00  NOP
5D3C  0A  LD A,(BC)
5D3D  C9  RET" -- "$cli" disasm "$work/t.trd" prog.B

expect "a 48K memory image from 16384, 49152 bytes" 0 "4000  F3  DI
FFFF  CD  DB CD" -- sh -c "'$cli' disasm '$work/t.trd' snap.C | sed -n '1p;\$p'"

expect "another type from 0, by index" 0 "0000  18 FE  JR 0000" -- "$cli" disasm "$work/t.trd" '#3'
expect "the origin given" 0 "7000  18 FE  JR 7000" -- "$cli" disasm "$work/t.trd" data.D --origin 0x7000
expect "offset and length within the file" 0 "8003  05  DB 05" -- "$cli" disasm "$work/t.trd" code.C --offset 3
expect "a BASIC entry whose Length runs past its sector shows the sector" 0 "256" -- \
  sh -c "'$cli' disasm '$work/t.trd' long.B | wc -l | tr -d ' '"

expect "a length that does not fit the sectors" 1 "" -- "$cli" disasm "$work/t.trd" wrong.C
grep -q 'This file can not be opend "as file".' "$work/stderr" || fail "the refusal is not named: $(cat "$work/stderr")"
expect "no such file" 1 "" -- "$cli" disasm "$work/t.trd" none.C
grep -q 'no file "none.C"' "$work/stderr" || fail "missing file not named: $(cat "$work/stderr")"
expect "not an image" 1 "" -- "$cli" disasm "$work/stderr" code.C
expect "three names" 2 "" -- "$cli" disasm "$work/t.trd" code.C data.D

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo ok
