#!/bin/bash
# Whole-image rewrites by the batch tool write the file the user named and
# leave it whole: new --force on a disk that fills up keeps the old image;
# chunk-put and squeeze through a symbolic link edit the image it points
# at and keep the link; through a hard link both names see the change;
# owner and mode are kept; nothing is left in $TMPDIR or beside the image.
# Usage: cli_replace.sh BUILD_DIR
set -u
CLI="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)/pelmora-cli"
[ -x "$CLI" ] || { echo "$CLI has not been built" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
mkdir tmp img
export TMPDIR="$WORK/tmp"
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }
run() {
  local want=$1
  shift
  "$CLI" "$@" >out 2>err
  local got=$?
  [ "$got" = "$want" ] || fail "pelmora-cli $* exited $got, not $want; stderr: $(cat err)"
}
sum() { sha256sum < "$1"; }
# The bytes of a file from an offset, in hex (od, not the tool under test).
bytes() { od -An -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'; }
only() {  # DIR NAMES...: the directory holds exactly these entries (hidden ones too)
  local dir=$1
  shift
  local want got
  want=$(printf '%s\n' "$@" | sort)
  got=$(ls -A "$dir" | sort)
  [ "$got" = "$want" ] || fail "$dir holds: $(echo $got)"
}

# An image with a file, and a CODE HoBeta of 512 recognisable bytes.
run 0 new img/full.trd --title FULL
python3 - <<'PY'
import struct
img = bytearray(open("img/full.trd", "rb").read())
img[0:16] = b"data    C" + struct.pack("<HHB", 0x8000, 4096, 16) + bytes([0, 1])
img[4096:8192] = bytes((i * 7) & 255 for i in range(4096))
info = 2048
img[info + 0xE1] = 0
img[info + 0xE2] = 2
img[info + 0xE4] = 1
img[info + 0xE5:info + 0xE7] = struct.pack("<H", 2560 - 32)
open("img/full.trd", "wb").write(img)
data = bytes(0xA5 ^ (i & 255) for i in range(512))
head = b"piece   C" + struct.pack("<HH", 0x8000, 512) + bytes([0, 2])
csum = (sum(head) * 257 + sum(range(15))) & 0xFFFF
open("piece.$c", "wb").write(head + struct.pack("<H", csum) + data)
PY
want=$(bytes 'piece.$c' 17 512)

# new --force while the disk fills up (here: a file size limit of 50 KiB):
# the old image stays whole and no partial file is left.
cp img/full.trd img/keep.trd
before=$(sum img/keep.trd)
(ulimit -f 100; trap '' XFSZ; "$CLI" new --force img/keep.trd >out 2>err)
[ $? = 1 ] || fail "new --force on a full disk should fail"
grep -q "There isn't enough room to make TRD." err || fail "new --force on a full disk said: $(cat err)"
[ "$(sum img/keep.trd)" = "$before" ] || fail "new --force on a full disk changed the old image"
only img full.trd keep.trd
run 0 new --force img/keep.trd --title NEW
[ "$(stat -c %s img/keep.trd)" = 655360 ] || fail "new --force did not make a whole image"
rm img/keep.trd

# chunk-put through a symbolic link in another directory: the image it
# points at is edited, the link stays a link, the mode stays.
mkdir links
ln -s ../img/full.trd links/l.trd
chmod 640 img/full.trd
run 0 chunk-put links/l.trd 20480 'piece.$c'
[ -L links/l.trd ] || fail "chunk-put replaced the symbolic link"
[ "$(bytes img/full.trd 20480 512)" = "$want" ] || fail "chunk-put through a link did not edit the image"
[ "$(stat -c %a img/full.trd)" = 640 ] || fail "chunk-put changed the mode to $(stat -c %a img/full.trd)"
only links l.trd
only img full.trd

# Through a hard link: both names see the new bytes, the link is kept.
ln img/full.trd hard.trd
inode=$(stat -c %i img/full.trd)
run 0 chunk-put hard.trd 24576 'piece.$c'
[ "$(bytes img/full.trd 24576 512)" = "$want" ] || fail "chunk-put through a hard link did not reach the other name"
[ "$(stat -c %i hard.trd)" = "$inode" ] && [ "$(stat -c %h hard.trd)" = 2 ] || fail "chunk-put split the hard link"

# squeeze through both links, the owner kept when it is another user's.
if [ "$(id -u)" = 0 ]; then chown 65534:65534 img/full.trd; fi
owner=$(stat -c %u:%g img/full.trd)
python3 - <<'PY'
img = bytearray(open("img/full.trd", "rb").read())
img[0] = 1          # the file deleted: the squeeze drops it
img[2048 + 0xF4] = 1
open("img/full.trd", "r+b").write(img)
PY
run 0 squeeze links/l.trd
[ -L links/l.trd ] || fail "squeeze replaced the symbolic link"
[ "$(stat -c %i hard.trd)" = "$inode" ] && [ "$(stat -c %h hard.trd)" = 2 ] || fail "squeeze split the hard link"
[ "$(bytes hard.trd 0 1)" = 00 ] || fail "squeeze did not reach the other name"
[ "$(stat -c %u:%g img/full.trd)" = "$owner" ] || fail "squeeze changed the owner to $(stat -c %u:%g img/full.trd)"
[ "$(stat -c %a img/full.trd)" = 640 ] || fail "squeeze changed the mode"
only img full.trd
only tmp

exit $FAILED
