#!/bin/bash
# Differential and round-trip tests of pelmora-cli against an independent
# SCL converter (scl2trd of fuse-emulator-utils):
#  - scl2trd ARCHIVE and "pelmora-cli new" + "add ARCHIVE" give the same
#    image bytes, apart from the title (0x8F5..0x8FC) and the converter's
#    two signature bytes at the start of the sector after the disk-info
#    sector (0x900, 0x901);
#  - image -> SCL gives back the archive byte for byte, and image -> SCL ->
#    image and image -> HoBeta files -> image give back the image.
# Usage: cli_scl2trd.sh BUILD_DIR
set -u
CLI="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)/pelmora-cli"
[ -x "$CLI" ] || { echo "$CLI has not been built" >&2; exit 1; }
if ! command -v scl2trd >/dev/null; then
  echo "scl2trd is missing: install fuse-emulator-utils" >&2
  exit 1
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }

# Archives made here, independently of pelmora: random names (bytes 32..126,
# unique so that the HoBeta names do not collide), types, parameters and
# data, the checksum summed in Python.
python3 - "$WORK" <<'EOF'
import random, struct, sys
out = sys.argv[1]
def archive(name, seed, count, max_sectors, total_cap=2544):
    r = random.Random(seed)
    recs, data, used, names = [], b'', 0, set()
    for i in range(count):
        sectors = r.randint(1, max_sectors)
        if used + sectors > total_cap:
            break
        used += sectors
        while True:
            base = ''.join(r.choice('abcdefghijklmnopqrstuvwxyz0123456789') for _ in range(r.randint(1, 8)))
            if base not in names:
                names.add(base)
                break
        fname = base.ljust(8).encode()
        ftype = r.choice(b'BCD#W').to_bytes(1, 'little')
        recs.append(fname + ftype + struct.pack('<HHB', r.randrange(65536), r.randrange(65536), sectors))
        data += bytes(r.randrange(256) for _ in range(256 * sectors))
    body = b'SINCLAIR' + bytes([len(recs)]) + b''.join(recs) + data
    open(f'{out}/{name}.scl', 'wb').write(body + struct.pack('<I', sum(body) & 0xFFFFFFFF))
    # How many files the image made from it must list.
    open(f'{out}/{name}.count', 'w').write(f'{len(recs)}\n')
archive('one', 1, 1, 3)
archive('few', 2, 5, 40)
archive('many', 3, 128, 2)
archive('full', 4, 20, 255)     # fills all 2544 sectors or nearly
archive('empty', 5, 0, 1)
EOF

for name in one few many full empty; do
  scl="$WORK/$name.scl"
  ref="$WORK/$name.ref.trd"
  mine="$WORK/$name.trd"
  scl2trd "$scl" "$ref" >/dev/null || { fail "$name: scl2trd failed"; continue; }
  # A shorter reference would be compared only up to its own length.
  [ "$(stat -c %s "$ref")" = 655360 ] || { fail "$name: scl2trd's image is $(stat -c %s "$ref") bytes"; continue; }
  "$CLI" new "$mine" --title "$name" || { fail "$name: new failed"; continue; }
  "$CLI" add "$mine" "$scl" || { fail "$name: add failed"; continue; }
  [ "$(stat -c %s "$mine")" = 655360 ] || fail "$name: image size"
  # Offsets (from 1, as cmp gives them) allowed to differ.
  bad=$(cmp -l "$ref" "$mine" | awk '$1 < 2294 || ($1 > 2301 && $1 != 2305 && $1 != 2306) { print $1 - 1 }' | head -5)
  [ -z "$bad" ] || fail "$name: bytes differ from scl2trd's image at offsets $bad"

  # new --from in one call: the bytes of new and then add.
  "$CLI" new --title "$name" --from "$scl" "$WORK/$name.from.trd" || fail "$name: new --from failed"
  cmp -s "$mine" "$WORK/$name.from.trd" || fail "$name: new --from differs from new and then add"

  # Image -> SCL: the archive comes back byte for byte.
  "$CLI" extract "$mine" --scl "$WORK/$name.back.scl" || fail "$name: extract --scl failed"
  cmp -s "$scl" "$WORK/$name.back.scl" || fail "$name: image -> SCL differs from the archive"

  # Image -> SCL -> image.
  "$CLI" new "$WORK/$name.again.trd" --title "$name" && "$CLI" add "$WORK/$name.again.trd" "$WORK/$name.back.scl" \
    || fail "$name: re-adding the archive failed"
  cmp -s "$mine" "$WORK/$name.again.trd" || fail "$name: image -> SCL -> image is not byte exact"

  # Image -> HoBeta files -> image, in catalogue order. Every step must
  # run: a listing that fails fails the case instead of skipping it.
  mkdir -p "$WORK/$name.hob"
  listing="$WORK/$name.json"
  "$CLI" ls --json "$mine" >"$listing" || { fail "$name: ls --json failed"; continue; }
  count=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$listing") \
    || { fail "$name: ls --json gave no JSON list"; continue; }
  want=$(cat "$WORK/$name.count")
  [ "$count" = "$want" ] || { fail "$name: ls --json lists $count files, not $want"; continue; }
  [ "$count" -gt 0 ] || continue  # an empty image has nothing to extract
  files=()
  for ((i = 0; i < count; i++)); do files+=("#$i"); done
  "$CLI" extract "$mine" --hobeta "$WORK/$name.hob" "${files[@]}" || { fail "$name: extract --hobeta failed"; continue; }
  order=$(python3 -c '
import json, sys
for f in json.load(open(sys.argv[1])):
    t = f["type"]
    t = t.lower() if t in "!#$%&'"'"'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_abcdefghijklmnopqrstuvwxyz{}~" else "c"
    print(f["name"].lower() + ".$" + t)' "$listing") || { fail "$name: reading the listing failed"; continue; }
  sources=()
  while IFS= read -r f; do sources+=("$WORK/$name.hob/$f"); done <<<"$order"
  "$CLI" new "$WORK/$name.hob.trd" --title "$name" && "$CLI" add "$WORK/$name.hob.trd" "${sources[@]}" \
    || fail "$name: re-adding the HoBeta files failed"
  cmp -s "$mine" "$WORK/$name.hob.trd" || fail "$name: image -> HoBeta -> image is not byte exact"
done

[ "$FAILED" = 0 ] && echo "cli_scl2trd: all cases passed"
exit "$FAILED"
