#!/bin/bash
# pelmora-cli title, set-info and header: the records of an image edited
# with the ranges of the Information and Header dialogs; a refused value
# writes nothing.
# Usage: cli_edit.sh BUILD_DIR
set -u
CLI="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)/pelmora-cli"
[ -x "$CLI" ] || { echo "$CLI has not been built" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }
run() {
  local want=$1
  shift
  "$CLI" "$@" >out 2>err
  local got=$?
  [ "$got" = "$want" ] || fail "pelmora-cli $* exited $got, not $want; stderr: $(cat err)"
}
has() { grep -qF -- "$2" "$1" || fail "$1 lacks: $2 (it holds: $(head -c 400 "$1"))"; }
byte() { python3 -c "import sys; print(open('$1','rb').read()[$2])"; }

# An image with a BASIC program (autostart line 10 after its data) and a code file.
python3 - <<'PY'
b = bytearray(655360)
def entry(i, name, typ, start, length, sectors, track, sector):
    b[16*i:16*i+16] = name.ljust(8).encode() + typ + start.to_bytes(2, 'little') + \
        length.to_bytes(2, 'little') + bytes([sectors, sector, track])
entry(0, 'boot', b'B', 100, 100, 1, 1, 0)
entry(1, 'code', b'C', 32768, 512, 2, 1, 1)
b[4096 + 100:4096 + 104] = bytes([0x80, 0xAA, 10, 0])
i = 2048
b[i + 0xE1], b[i + 0xE2], b[i + 0xE3], b[i + 0xE4] = 3, 1, 0x16, 2
b[i + 0xE5:i + 0xE7] = (2560 - 19).to_bytes(2, 'little')
b[i + 0xE7] = 0x10
b[i + 0xF5:i + 0xFD] = b'GAMES   '
open('game.trd', 'wb').write(b)
PY
cp game.trd orig.trd

run 0 title game.trd
has out "GAMES"
run 0 title game.trd AB
run 0 title game.trd
[ "$(cat out)" = "AB" ] || fail "title should read AB: $(cat out)"
python3 -c "import sys; sys.exit(open('game.trd','rb').read()[2048+0xF5:2048+0xFD] != b'AB      ')" ||
  fail "title AB should be stored padded with spaces"
run 1 title game.trd NINECHARS
has err "at most 8 characters"

# set-info: the dialog's ranges; a refused field writes nothing at all.
cp game.trd before.trd
run 1 set-info game.trd --free 2545 --files 3
has err "--free must be a decimal number 0..2544"
cmp -s game.trd before.trd || fail "a refused set-info changed the image"
run 1 set-info game.trd --free 12x
run 1 set-info game.trd --first-track 160
has err "160 only when the first free sector is 0 (it is 3)"
run 0 set-info game.trd --first-track 160 --first-sector 0 --free 0 --files 128 --deleted 0
run 0 info game.trd --json
has out '"first_free_track": 160'
has out '"free_sectors": 0'
has out '"file_count": 128'
run 0 set-info game.trd --first-sector 5
[ "$(byte game.trd $((2048 + 0xE1)))" = 5 ] || fail "the first free sector should be 5 even with track 160"
[ "$(byte game.trd $((2048 + 0xE3)))" = 22 ] || fail "the disk type byte must stay 0x16"
run 1 set-info game.trd
has err "give at least one"

# header: show, edit, the ranges and the autostart-line rule.
cp orig.trd game.trd
run 0 header game.trd boot.B
has out "Line:          10"
run 0 header game.trd code.C
grep -q "Line:" out && fail "a code file has no line field"
run 0 header game.trd boot.B --line 20 --name start
[ "$(byte game.trd $((4096 + 102)))" = 20 ] || fail "the line 20 should follow the marker"
run 0 header game.trd start.B
has out "Line:          20"
cp game.trd before.trd
run 1 header game.trd start.B --start 101 --line 5
has err "--line is written only while"
cmp -s game.trd before.trd || fail "a refused header changed the image"
for bad in "--sectors 0" "--track 0" "--track 160" "--sector 16" "--start 65536" "--length -1" "--type BB" \
           "--name NINECHARS" "--line 10000"; do
  # shellcheck disable=SC2086
  run 1 header game.trd '#0' $bad
done
cmp -s game.trd before.trd || fail "refused header values changed the image"
run 1 header game.trd code.C --line 5
has err "has no autostart line"
run 0 header game.trd '#1' --type D --start 40000 --length 1024 --sectors 4 --track 2 --sector 3
run 0 ls game.trd --json
python3 - <<'PY' || fail "entry #1 was not rewritten as asked"
import json
e = json.load(open('out'))[1]
assert (e['type'], e['start'], e['length'], e['sectors'], e['track'], e['sector']) == ('D', 40000, 1024, 4, 2, 3), e
PY
run 1 header game.trd nothing.C
has err "no file"

# A squeeze cut while it copied the new image in place: the recovery file
# (laid out here from its description: magic, version, sector size,
# device, inode, size, FNV-1a hashes of the old and new contents, the
# command, a hash of the header and sector table; then a hash per 256-byte
# sector of the old contents; then the new contents) sits beside the image,
# whose first 4 KiB are new and the rest old.
journal() {  # IMAGE MODE: writes the recovery file for a cut squeeze; prints its name
  python3 - "$1" "$2" <<'PY'
import os, struct, sys
path, mode = sys.argv[1], int(sys.argv[2], 8)
def fnv(data, h=0xcbf29ce484222325):
    for c in data:
        h = ((h ^ c) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h
old = bytearray(open('orig.trd', 'rb').read())
new = bytearray(old)
new[2048 + 0xF5:2048 + 0xFD] = b'SQUEEZED'
new[40 * 256:41 * 256] = bytes([0x77]) * 256
st = os.stat(path)
sectors = [fnv(old[i:i + 256]) for i in range(0, len(old), 256)]
head = b'PELMJRNL' + struct.pack('<IIQQQQQ', 1, 256, st.st_dev, st.st_ino, len(old), fnv(old), fnv(new))
head += b'squeeze'.ljust(16, b'\0')
table = b''.join(struct.pack('<Q', h) for h in sectors)
head += struct.pack('<Q', fnv(table, fnv(head)))
name = os.path.join(os.path.dirname(os.path.abspath(path)), '.pelmora-%d-%d.journal' % (st.st_dev, st.st_ino))
with open(name, 'wb') as f:
    f.write(head + table + bytes(new))
os.chmod(name, mode)
open(path, 'r+b').write(bytes(new[:4096]))
print(name)
PY
}
cp orig.trd game.trd
J=$(journal game.trd 600)
torn=$(sha256sum < game.trd)
run 0 title game.trd
has err "a squeeze of game.trd was cut"
[ "$(sha256sum < game.trd)" = "$torn" ] || fail "a title that only shows changed the image"
run 1 check game.trd
has err "pelmora-cli recover game.trd"
[ -e "$J" ] || fail "check removed the recovery file"
run 0 set-info game.trd --deleted 3
has err "game.trd: the cut squeeze of it was finished first"
[ -e "$J" ] && fail "the recovery file should be gone once used"
run 0 title game.trd
[ "$(cat out)" = "SQUEEZED" ] || fail "the cut-off squeeze was not finished first: $(cat out)"
[ "$(byte game.trd $((2048 + 0xF4)))" = 3 ] || fail "set-info should have written on the finished image"
[ "$(byte game.trd $((40 * 256 + 9)))" = 119 ] || fail "the rest of the new contents were not copied"

# One that others may write is not the user's own: ignored, left alone, and
# the image stays as it is.
cp orig.trd game.trd
J=$(journal game.trd 666)
torn=$(sha256sum < game.trd)
run 0 set-info game.trd --deleted 3
has err "ignored"
[ -e "$J" ] || fail "a recovery file others may write was removed"
[ "$(byte game.trd $((40 * 256 + 9)))" != 119 ] || fail "a recovery file others may write was applied"
rm -f "$J"

# The image changed since the cut (a sector neither old nor new): left as
# it is, the recovery file set aside, both named.
cp orig.trd game.trd
J=$(journal game.trd 600)
printf 'XXXX' | dd of=game.trd bs=1 seek=$((100 * 256)) conv=notrunc 2>/dev/null
changed=$(sha256sum < game.trd)
run 1 recover game.trd
has err "set aside"
has err "$J.set-aside"
[ -e "$J.set-aside" ] || fail "the recovery file was not set aside"
[ -e "$J" ] && fail "the recovery file is still in use"
[ "$(sha256sum < game.trd)" = "$changed" ] || fail "an image changed since the cut was written"
rm -f "$J.set-aside"

exit $FAILED
