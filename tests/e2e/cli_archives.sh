#!/bin/bash
# pelmora-cli on paths through archives, SCL archives and read-only images,
# against the packages' own tools: the member listing of a ZIP, 7z and tar
# archive matches bsdtar's, a member read through the archive lists and
# extracts as the member unpacked by unzip/bsdtar does, an SCL archive lists
# as the image scl2trd makes of it, writing subcommands refuse archive
# paths and leave the archive as it was, and a read-only image is read by
# a user who may not write it.
# Usage: cli_archives.sh BUILD_DIR
set -u
CLI="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)/pelmora-cli"
DEMO="$(cd "$1" && pwd)/bin/demo.trd"
[ -x "$CLI" ] || { echo "$CLI has not been built" >&2; exit 1; }
for tool in zip 7z bsdtar scl2trd python3; do
  command -v $tool >/dev/null || { echo "$tool is missing: install zip, p7zip-full, libarchive-tools, fuse-emulator-utils" >&2; exit 1; }
done
WORK=$(mktemp -d)
chmod 755 "$WORK"
trap 'rm -rf "$WORK"' EXIT
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }
cd "$WORK" || exit 1

mkdir -p src/arcade
cp "$DEMO" src/arcade/elite.trd
"$CLI" extract src/arcade/elite.trd --scl src/pack.scl >/dev/null || fail "extract --scl"
"$CLI" extract src/arcade/elite.trd --hobeta src picture.C >/dev/null || fail "extract --hobeta"
echo text > src/readme.txt
(cd src && zip -qr ../games.zip arcade pack.scl picture.\$c readme.txt) || fail "zip"
(cd src && 7z a -bd -bso0 -ms=off ../games.7z arcade pack.scl >/dev/null) || fail "7z"
(cd src && bsdtar -czf ../games.tar.gz arcade pack.scl) || fail "bsdtar"
(cd src && zip -q inner.zip pack.scl && zip -q ../nest.zip inner.zip) || fail "nested zip"

# The listing: the images, SCL and HoBeta members bsdtar lists.
for a in games.zip games.7z games.tar.gz; do
  want=$(bsdtar -tf "$a" | sed 's#^\./##' | grep -E '\.(trd|scl|\$.)$' | sort)
  got=$("$CLI" ls "$a" --json | python3 -c 'import json,sys; print("\n".join(sorted(m["path"] for m in json.load(sys.stdin))))')
  [ "$got" = "$want" ] || fail "$a: ls lists [$got], bsdtar [$want]"
  # A member through the archive lists as the member unpacked.
  bsdtar -xOf "$a" arcade/elite.trd > unpacked.trd
  [ "$("$CLI" ls "$a/arcade/elite.trd")" = "$("$CLI" ls unpacked.trd)" ] || fail "$a: ls of the member"
done

# An SCL archive, on the host and in an archive, lists as scl2trd's image
# (the place columns aside, which are the laid-out image's in both).
scl2trd src/pack.scl ref.trd >/dev/null || fail "scl2trd"
[ "$("$CLI" ls src/pack.scl)" = "$("$CLI" ls ref.trd)" ] || fail "ls of an SCL archive differs from scl2trd's image"
[ "$("$CLI" ls games.zip/pack.scl)" = "$("$CLI" ls ref.trd)" ] || fail "ls of an SCL member differs"
[ "$("$CLI" ls nest.zip/inner.zip/pack.scl)" = "$("$CLI" ls ref.trd)" ] || fail "ls through a nested archive"
"$CLI" check games.zip/pack.scl | grep -q '^games.zip/pack.scl: ok: SCL archive' || fail "check names the member as given"

# extract and basic read through the archive, as from the unpacked image.
mkdir out1 out2
"$CLI" extract games.zip/arcade/elite.trd --hobeta out1 '#0' >/dev/null || fail "extract through the archive"
"$CLI" extract src/arcade/elite.trd --hobeta out2 '#0' >/dev/null
cmp -s out1/* out2/* || fail "extract through the archive differs"
[ "$("$CLI" basic games.zip/pack.scl '#0')" = "$("$CLI" basic ref.trd '#0')" ] || fail "basic of an SCL member"

# add takes a member as a source: the same image as from the host file.
"$CLI" new a.trd >/dev/null && "$CLI" add a.trd 'games.zip/picture.$c' >/dev/null || fail "add from a member"
"$CLI" new b.trd >/dev/null && "$CLI" add b.trd 'src/picture.$c' >/dev/null
cmp -s a.trd b.trd || fail "add from a member differs from add from the file"

# Writing subcommands refuse archive paths; the archive stays as it was.
sum=$(md5sum games.zip)
for cmd in "rm games.zip/arcade/elite.trd #0" "squeeze games.zip/arcade/elite.trd" "new games.zip" \
           "add games.zip/arcade/elite.trd src/pack.scl" "title games.zip/arcade/elite.trd X"; do
  err=$("$CLI" $cmd 2>&1 >/dev/null); rc=$?
  [ $rc -eq 1 ] || fail "$cmd: exit $rc"
  echo "$err" | grep -q "an archive is read only; nothing is written into it" || fail "$cmd: said [$err]"
done
[ "$(md5sum games.zip)" = "$sum" ] || fail "the archive changed"

# Damage: a cut-off archive and a missing member give messages, exit 1.
head -c 300 games.zip > cut.zip
"$CLI" ls cut.zip >/dev/null 2>err.txt && fail "ls of a cut archive succeeded"
grep -q "damaged" err.txt || fail "cut archive: $(cat err.txt)"
"$CLI" ls games.zip/arcade/none.trd >/dev/null 2>err.txt && fail "ls of a missing member succeeded"
grep -q "not in the archive" err.txt || fail "missing member: $(cat err.txt)"

# A member that cannot be read is one failing file of check and add, not a
# usage error: the files after it are still checked or written.
(cd src && zip -q -P secret ../locked.zip pack.scl) || fail "encrypted zip"
out=$("$CLI" check locked.zip/pack.scl games.zip/pack.scl 2>err.txt); rc=$?
[ $rc -eq 1 ] || fail "check with an encrypted member: exit $rc"
echo "$out" | grep -q '^games.zip/pack.scl: ok: SCL archive' || fail "check stopped at the encrypted member: [$out]"
grep -q '^pelmora-cli: locked.zip/pack.scl: The file is encrypted in the archive; it cannot be read.$' err.txt ||
  fail "check of an encrypted member said [$(cat err.txt)]"
grep -q -- '--help' err.txt && fail "a member that cannot be read is called a usage error: [$(cat err.txt)]"
"$CLI" new c.trd >/dev/null
"$CLI" add c.trd games.zip/arcade/none.trd 'games.zip/picture.$c' 2>err.txt && fail "add of a missing member succeeded"
grep -q '^pelmora-cli: games.zip/arcade/none.trd: The file is not in the archive.$' err.txt || fail "add of a missing member said [$(cat err.txt)]"
cmp -s c.trd b.trd || fail "add stopped at a missing member before the member after it"

# A member's name never reaches the terminal as control codes: the listing
# shows them as \xNN.
python3 -c "
import zipfile
with zipfile.ZipFile('esc.zip', 'w') as z:
    z.write('src/pack.scl', '\x1b]2;title\x07\x1b[31mred.scl')
" || fail "zip with control codes in a name"
"$CLI" ls esc.zip > out.txt || fail "ls of an archive with control codes in a name"
grep -q $'\x1b' out.txt && fail "ls of an archive wrote control codes: $(od -c out.txt | head -3)"
grep -qF '\x1B]2;title\x07\x1B[31mred.scl' out.txt || fail "ls of an archive with control codes said [$(cat out.txt)]"

# A tape in an archive is read as the tape itself.
"$CLI" extract src/arcade/elite.trd --tap src/elite.tap >/dev/null || fail "extract --tap"
(cd src && zip -q ../tapes.zip elite.tap) || fail "zip of a tape"
"$CLI" ls tapes.zip | grep -q '^tape .* elite.tap$' || fail "ls of an archive does not list its tape: [$("$CLI" ls tapes.zip)]"
[ "$("$CLI" ls tapes.zip/elite.tap 2>&1)" = "$("$CLI" ls src/elite.tap 2>&1)" ] || fail "ls of a tape member: [$("$CLI" ls tapes.zip/elite.tap 2>&1)]"
"$CLI" new t1.trd >/dev/null && "$CLI" add t1.trd tapes.zip/elite.tap >/dev/null || fail "add from a tape member"
"$CLI" new t2.trd >/dev/null && "$CLI" add t2.trd src/elite.tap >/dev/null
cmp -s t1.trd t2.trd || fail "add from a tape member differs from add from the tape"

# A read-only image, read by a user who may not write it.
cp "$DEMO" ro.trd && chmod 444 ro.trd
if command -v setpriv >/dev/null; then
  out=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$CLI" ls ro.trd 2>&1) || fail "ls of a read-only image: $out"
  setpriv --reuid=65534 --regid=65534 --clear-groups "$CLI" check ro.trd >/dev/null 2>&1 || fail "check of a read-only image"
fi

exit $FAILED
