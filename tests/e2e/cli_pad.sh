#!/bin/bash
# pelmora-cli pad: a shortened image (only its used tracks kept) is told
# apart by check and extended to the full size with zeros; anything else is
# refused and left as it was.
# Usage: cli_pad.sh BUILD_DIR
set -u
CLI="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)/pelmora-cli"
[ -x "$CLI" ] || { echo "$CLI has not been built" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }

"$CLI" new full.trd --title PAD >/dev/null || fail "new"
# One 1-sector file on track 1, sector 0, as TR-DOS leaves it; then keep
# only the first two tracks, as collections store such disks.
python3 - <<'PY'
import struct
img = bytearray(open("full.trd", "rb").read())
img[0:16] = b"hello   C" + struct.pack("<HHB", 0x8000, 256, 1) + bytes([0, 1])
img[4096:4096 + 256] = bytes(range(256))
info = 2048
img[info + 0xE1] = 1      # first free sector
img[info + 0xE2] = 1      # first free track
img[info + 0xE4] = 1      # files
img[info + 0xE5:info + 0xE7] = struct.pack("<H", 2560 - 17)
open("full.trd", "wb").write(img)
open("short.trd", "wb").write(img[:8192])
open("cut.trd", "wb").write(img[:4096])      # the file's own sector is missing
open("odd.trd", "wb").write(img[:8000])      # not whole sectors
open("noise.trd", "wb").write(bytes(5000))
PY

out=$("$CLI" check short.trd 2>&1)
[ $? = 1 ] || fail "check of a shortened image should exit 1"
grep -qF 'shortened image, 8192 bytes; `pelmora-cli pad` makes it usable' <<<"$out" || fail "check said: $out"

"$CLI" pad short.trd >out 2>err || fail "pad of a shortened image failed: $(cat err)"
[ "$(stat -c %s short.trd)" = 655360 ] || fail "padded size is $(stat -c %s short.trd)"
cmp -s short.trd full.trd || fail "the padded image differs from the full one"
"$CLI" check short.trd >out 2>&1 || fail "check after pad: $(cat out)"
grep -qF "TRD image, 1 file, 0 deleted" out || fail "check after pad said: $(cat out)"

for f in short cut odd noise full; do
  before=$(sha256sum "$f.trd")
  "$CLI" pad "$f.trd" >out 2>err && fail "pad of $f.trd should be refused"
  grep -qF "not a shortened image" err || fail "pad of $f.trd said: $(cat err)"
  [ "$(sha256sum "$f.trd")" = "$before" ] || fail "a refused pad changed $f.trd"
done
grep -qF "used sectors are missing" <("$CLI" pad cut.trd 2>&1) || fail "cut.trd: the reason is not named"

chmod 444 cut.trd
if [ "$(id -u)" != 0 ]; then
  "$CLI" pad cut.trd 2>err && fail "pad of a read-only file should fail"
  grep -qF 'Please remove "read only" protection.' err || fail "read-only pad said: $(cat err)"
fi
[ "$FAILED" = 0 ] && echo "pad: all cases passed"
exit "$FAILED"
