#!/bin/bash
# The viewer in the real program, driven through tmux and checked with the
# batch tool: a code file in the hex dump (scrolled to its end and back, a
# byte typed in hex and one as a character), the Z80 view (an instruction
# assembled), saved, left; then a 48K memory image in the Z80 view from
# 16384 to 65535. Afterwards only the four edited bytes of the image differ.
# Usage: bash viewer_tmux.sh BUILD_DIR
set -u
build=$(cd "${1:?build directory}" && pwd) || exit 1
cli="$build/pelmora-cli"
prog="$build/pelmora"
[ -x "$cli" ] && [ -x "$prog" ] || { echo "FAIL: not built"; exit 1; }
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed (the test command installs it)"; exit 1; }
work=$(mktemp -d) || exit 1
sock="pelmora-viewer-$$"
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
# prog: code of 534 bytes at 8000 (DI, LD A,2, CALL 1601, ...); snap: a
# 48K memory image whose last byte is RET.
python3 - game.trd <<'PY'
import struct, sys
img = bytearray(655360)
code = bytes([0xF3, 0x3E, 0x02, 0xCD, 0x01, 0x16, 0x21, 0x00, 0x40]) + bytes(range(256)) * 2 + bytes(13)
snap = bytes(49151) + bytes([0xC9])
files = [(b"prog    ", b"C", 0x8000, len(code), 3, code), (b"snap    ", b"C", 0, 0, 192, snap)]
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
cp game.trd ../before.trd

tmux -L "$sock" new-session -d -x 80 -y 25 "cd '$work/disk' && '$prog' game.trd; echo EXIT=\$?; sleep 60"
tmux -L "$sock" set-option -g escape-time 0 >/dev/null
wait_for "prog    " || exit 1

# The cursor to prog, F3: the hex dump is offered first.
keys Down
keys F3; wait_for "View highlighted file as:"
keys Enter; wait_for "HEX dump"
wait_for " 8000  F3 3E 02 CD"
keys End; wait_for " 80A6  9D 9E"
keys Home; wait_for " 8000  F3 3E 02 CD"
# F4: A5 over the first byte in hex, Tab, "Z" over the second as a character.
keys F4; wait_for "PgUp PgDn Home End Tab"
keys A 5 Tab Z
wait_for "SAVE"
wait_for " 8000  A5 5A 02 CD"
keys Escape; wait_for "F9 Menu"
# F6: the Z80 view of the same bytes; the editor's mark comes on the
# instruction at the byte the hex editor stopped at (the third), where LD A,7
# is assembled.
keys F6; wait_for "Z80 instructions"
wait_for "AND   L"
keys PgDn; wait_gone " 8000  A5"
keys Home; wait_for " 8000  A5"
keys F4; wait_for "Enter Z80 instruction"
keys "LD A,7" Enter
wait_for "LD    A,07"
keys Escape; wait_gone "Enter Z80 instruction"
# F2 and Save; then Esc leaves without a question.
keys F2; wait_for "Do you wish to save changes?"
answer Enter "Do you wish to save changes?"; wait_gone "SAVE"
keys Escape; wait_gone "Z80 instructions"
wait_for "prog    "

# The 48K memory image: the screen picture is offered; choose the Z80 view.
keys Down
keys F3; wait_for "View highlighted file as:"
keys End Enter; wait_for "Z80 instructions"
wait_for " 4000  00           NOP"
keys End; wait_for " FFFF  C9           RET"
keys Home; wait_for " 4000  00"
keys Escape; wait_gone "Z80 instructions"
keys F10; wait_for "EXIT=0"

cmp -l ../before.trd game.trd >../diff.txt
want="4097 363 245
4098 76 132
4099 2 76
4100 315 7"
got=$(awk '{print $1, $2, $3}' ../diff.txt)
[ "$got" = "$want" ] || fail "the image changed in other bytes than the four edited:
$got"
"$cli" disasm game.trd prog.C --length 7 >../listing.txt || fail "disasm of the saved file"
want="8000  A5  AND L
8001  5A  LD E,D
8002  3E 07  LD A,07
8004  01 16 21  LD BC,2116"
[ "$(cat ../listing.txt)" = "$want" ] || fail "the saved file lists as:
$(cat ../listing.txt)"
[ -e game.trd.saving ] && fail "the save left its work file"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo ok
