#!/bin/bash
# The subcommands of pelmora-cli from a shell: results, messages on
# standard error, exit codes, and the files left behind.
# Usage: cli_commands.sh BUILD_DIR
set -u
CLI="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)/pelmora-cli"
[ -x "$CLI" ] || { echo "$CLI has not been built" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }

# run EXPECTED_CODE command...: stdout to out, stderr to err.
run() {
  local want=$1
  shift
  "$CLI" "$@" >out 2>err
  local got=$?
  [ "$got" = "$want" ] || fail "pelmora-cli $* exited $got, not $want; stderr: $(cat err)"
}
# has FILE TEXT: the file holds the text as a fixed string.
has() { grep -qF -- "$2" "$1" || fail "$1 lacks: $2 (it holds: $(head -c 400 "$1"))"; }
# byte IMAGE OFFSET: the unsigned byte at the offset.
byte() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
jsonget() { python3 -c 'import json,sys; d=json.load(sys.stdin); print(eval("d" + sys.argv[1]))' "$1"; }

# Fixtures built here: HoBeta files (one typed "*", one damaged, one
# claiming more sectors than it holds) and an archive.
python3 - <<'EOF'
import struct
def hob(path, name, typ, start, length, sectors, data, claim=None):
    h = name.ljust(8).encode() + typ + struct.pack('<HH', start, length) + bytes([0, sectors if claim is None else claim])
    s = sum(h)
    c = (257 * s + 105) & 0xFFFF
    open(path, 'wb').write(h + struct.pack('<H', c) + data)
def scl(path, recs):
    body = b'SINCLAIR' + bytes([len(recs)])
    data = b''
    for name, typ, n in recs:
        body += name.ljust(8).encode() + typ + struct.pack('<HHB', 0, 256 * n, n)
        data += bytes([n]) * (256 * n)
    body += data
    open(path, 'wb').write(body + struct.pack('<I', sum(body)))
hob('prog.$B', 'prog', b'B', 20, 20, 1, bytes(range(256)))
hob('star.$C', 'star', b'*', 0, 512, 2, b'\x55' * 512)
hob('con.$C', 'con', b'C', 0, 256, 1, b'\x11' * 256)
hob('cut.$C', 'cut', b'C', 0, 1024, 4, b'\x22' * 512)
d = bytearray(open('prog.$B', 'rb').read()); d[2] ^= 1
open('damaged.$B', 'wb').write(bytes(d))
scl('three.scl', [('a', b'C', 3), ('b', b'C', 2), ('c', b'D', 1)])
scl('zero.scl', [('z', b'C', 0), ('t', b'C', 2)])
open('notes.txt', 'w').write('not an image file\n')
EOF

# --help describes the tool and every subcommand: the overview lists each
# with its summary, and each subcommand's own help gives that summary, its
# usage line and its options.
# helps FILE REGEX: some line of the file matches the extended regex.
helps() { grep -qE -- "$2" "$1" || fail "$1 has no line matching: $2 (it holds: $(head -c 600 "$1"))"; }
HELP_TABLE='
new|IMAGE|Create a blank TRD image|--title T|--force
ls|IMAGE\.\.\.|List the catalogue|--json
info|IMAGE\.\.\.|Show the disk-information sector|--json
add|IMAGE SOURCE\.\.\.|Write HoBeta files, SCL archives, TRD images and tapes into an image
extract|IMAGE \[FILE\.\.\.\]|Extract files into one SCL archive, into HoBeta files or onto a tape|--scl OUT\.scl|--hobeta DIR|--tap OUT\.tap|--append|--force
rm|IMAGE FILE\.\.\.|Mark files deleted
undelete|IMAGE INDEX CHAR|Restore a deleted entry
squeeze|IMAGE|Pack the live files
clean|IMAGE|Zero the catalogue after its end
check|FILE\.\.\.|Tell whether files are valid TRD, SCL, HoBeta or tape files'
run 0 --help
cp out overview
helps overview "^Usage: .*pelmora-cli \[OPTIONS\] SUBCOMMAND$"
while IFS='|' read -r c usage summary options; do
  [ -n "$c" ] || continue
  helps overview "^  $c +$summary"
  run 0 "$c" --help
  helps out "^$summary"
  helps out "^Usage: .*pelmora-cli $c \[OPTIONS\] $usage$"
  IFS='|' read -ra opts <<<"$options"
  for o in "${opts[@]}"; do helps out "^  $o "; done
done <<<"$HELP_TABLE"
run 2
run 2 frobnicate

# new: a blank image; an existing file is kept unless --force.
run 0 new d.trd --title Games
[ "$(stat -c %s d.trd)" = 655360 ] || fail "new: size"
[ "$(byte d.trd 2275)" = 22 ] && [ "$(byte d.trd 2279)" = 16 ] || fail "new: disk type or TR-DOS id"
[ "$(dd if=d.trd bs=1 skip=2293 count=8 2>/dev/null)" = "Games   " ] || fail "new: title"
echo keep >existing.trd
run 1 new existing.trd
has err "existing.trd"
[ "$(cat existing.trd)" = keep ] || fail "new without --force replaced a file"
run 0 new existing.trd --force
[ "$(stat -c %s existing.trd)" = 655360 ] || fail "new --force did not replace the file"
run 1 new long.trd --title NineChars
[ -e long.trd ] && fail "new with a long title made a file"
run 0 info --json d.trd
[ "$(jsonget '["free_sectors"]' <out)" = 2544 ] || fail "info: free sectors"
[ "$(jsonget '["title"]' <out)" = Games ] || fail "info: title"

# add: sources by extension, each whole or not at all.
run 0 add d.trd prog.\$B three.scl
run 0 ls --json d.trd
[ "$(jsonget '[0]["name"]' <out)" = prog ] || fail "add: first entry"
[ "$(jsonget '[1]["track"]' <out)" = 1 ] && [ "$(jsonget '[1]["sector"]' <out)" = 1 ] || fail "add: second entry's place"
[ "$(jsonget '[3]["type"]' <out)" = D ] || fail "add: archive order"
run 0 ls d.trd
has out "prog"
run 1 add d.trd damaged.\$B cut.\$C zero.scl notes.txt star.\$C
has err "damaged.\$B: Wrong format of the HoBeta file."
has err "cut.\$C: Wrong format of the HoBeta file."
has err "zero.scl: Wrong format of the SCL file."
has err "notes.txt: not a HoBeta"
has err "written: star.\$C"
has err "not written: damaged.\$B, cut.\$C, zero.scl, notes.txt"
run 1 add d.trd star.\$C missing.\$C prog.\$B
has err "Can't open the file \"missing.\$C\"."
has err "not written: missing.\$C, prog.\$B"
run 0 info --json d.trd
[ "$(jsonget '["file_count"]' <out)" = 6 ] || fail "add: file count after the batches"

# An image written into itself appends the files it held, once.
cp d.trd self.trd
run 0 add self.trd self.trd
run 0 info --json self.trd
[ "$(jsonget '["file_count"]' <out)" = 12 ] || fail "add into itself: file count"
[ "$(jsonget '["catalogue"]["file_count"]' <out)" = 12 ] || fail "add into itself: catalogue"

# extract --hobeta: names from the entries.
mkdir hob
run 0 extract d.trd --hobeta hob prog.B '#1' star.\*
[ -f hob/prog.\$b ] || fail "extract: prog.\$b missing"
[ -f hob/star.\$c ] || fail "extract: a type * file is not named .\$c"
cmp -s hob/prog.\$b prog.\$B || fail "extract: HoBeta file differs from its source"
cmp -s hob/star.\$c star.\$C || fail "extract: star HoBeta differs"
[ "$(stat -c %s hob/a.\$c)" = $((17 + 768)) ] || fail "extract: size of a.\$c"
run 1 extract d.trd --hobeta hob prog.B
has err "give --force"
run 0 extract d.trd --hobeta hob prog.B --force
run 1 extract d.trd --hobeta hob nosuch.C
has err "no file \"nosuch.C\""
run 1 extract d.trd --hobeta nodir prog.B
has err "Directory not found."
run 2 extract d.trd --scl x.scl --hobeta hob prog.B
run 2 extract d.trd
# extract --hobeta with no files named: every live file, as --scl does;
# the image holds "star" twice, and the second is named, not written.
mkdir every
run 1 extract d.trd --hobeta every
has err "pelmora-cli: #5: every/star.\$c was already written by this command"
[ "$(ls every | wc -l)" = 5 ] || fail "extract --hobeta of every file wrote: $(ls every | tr '\n' ' ')"
for f in prog.\$b star.\$c a.\$c; do cmp -s "every/$f" "hob/$f" || fail "extract --hobeta of every file: $f differs"; done
run 0 extract d.trd --scl sel.scl b.C a.C
run 0 new sel.trd && run 0 add sel.trd sel.scl
run 0 ls --json sel.trd
[ "$(jsonget '[0]["name"]' <out)" = a ] || fail "extract --scl: not in catalogue order"
run 1 extract d.trd --scl d.trd prog.B --force
has err "You can't copy a file to itself."
[ "$(stat -c %s d.trd)" = 655360 ] || fail "extract over the image itself damaged it"

# A device name refuses the HoBeta target.
run 0 new con.trd && run 0 add con.trd con.\$C
run 1 extract con.trd --hobeta hob con.C
has err "reserves"

# rm and undelete.
run 0 rm d.trd b.C '#0'
run 0 info --json d.trd
[ "$(jsonget '["deleted_count"]' <out)" = 2 ] || fail "rm: deleted count"
[ "$(jsonget '["file_count"]' <out)" = 6 ] || fail "rm changed the file count"
[ "$(jsonget '["free_sectors"]' <out)" = $((2544 - 11)) ] || fail "rm freed space"
run 0 ls --json d.trd
[ "$(jsonget '[0]["deleted"]' <out)" = True ] || fail "rm: entry 0 not deleted"
[ "$(jsonget '[0]["name"]' <out | od -An -tx1 | awk '{print $1}')" = 01 ] || fail "rm: first byte not 1"
run 1 rm d.trd '#0'
has err "already deleted"
run 1 rm d.trd c.D nosuch.C
run 0 info --json d.trd
[ "$(jsonget '["deleted_count"]' <out)" = 2 ] || fail "a failed rm deleted something"
run 0 undelete d.trd 0 P
run 0 ls --json d.trd
[ "$(jsonget '[0]["name"]' <out)" = Prog ] || fail "undelete: name"
run 1 undelete d.trd 0 x
has err "is not deleted"
run 1 undelete d.trd 2 xy
run 1 undelete d.trd 99 x

# squeeze and clean.
run 0 new packed.trd && run 0 add packed.trd three.scl
run 0 squeeze packed.trd
has err "Disk already squeezed."
run 0 squeeze d.trd  # entry 2 (b.C) is deleted
run 0 info --json d.trd
[ "$(jsonget '["deleted_count"]' <out)" = 0 ] || fail "squeeze: deleted count"
[ "$(jsonget '["file_count"]' <out)" = 5 ] || fail "squeeze: file count"
[ "$(jsonget '["free_sectors"]' <out)" = $((2544 - 9)) ] || fail "squeeze: free sectors"
[ "$(jsonget '["catalogue"]["free_sectors"]' <out)" = $((2544 - 9)) ] || fail "squeeze: catalogue"
ls ./\$TE* >/dev/null 2>&1 && fail "squeeze left a work file"
run 0 squeeze d.trd
has err "Disk already squeezed."

# A live entry off the disk: both refuse with the program's message.
cp packed.trd bad.trd
# Entry 1 becomes 32 sectors from logical sector 2559 (track 159, sector 15).
printf '\x20\x0f\x9f' | dd of=bad.trd bs=1 seek=$((16 + 13)) conv=notrunc 2>/dev/null
cp bad.trd bad.orig
run 1 squeeze bad.trd
has err "Bad allocation of file \"b       <C>\"."
run 1 clean bad.trd
has err "Bad allocation of file \"b       <C>\"."
cmp -s bad.trd bad.orig || fail "a refused squeeze or clean changed the image"
ls ./\$TE* >/dev/null 2>&1 && fail "a refused squeeze made a work file"

run 0 new c.trd && run 0 add c.trd three.scl
run 0 rm c.trd b.C
printf 'junk' | dd of=c.trd bs=1 seek=$((256 * 100)) conv=notrunc 2>/dev/null
run 0 clean c.trd
[ "$(byte c.trd $((256 * 100)))" = 0 ] || fail "clean left an unused sector"
[ "$(byte c.trd $((256 * 19)))" = 2 ] || fail "clean wiped a deleted file's sector"
run 0 undelete c.trd 1 b
run 0 extract c.trd --scl c.scl
run 0 new c2.trd && run 0 add c2.trd c.scl
run 0 ls --json c2.trd
[ "$(jsonget '[1]["name"]' <out)" = b ] || fail "undelete after clean: the file is gone"

# Writes that fail: a file-size limit of 50 KiB makes every write at or
# beyond byte 51200 fail as a full disk would (SIGXFSZ ignored, so the
# write reports the error instead of ending the process).
# limited EXPECTED_CODE command...: run under that limit.
limited() {
  local want=$1
  shift
  (trap '' XFSZ; ulimit -f 50; exec "$CLI" "$@") >out 2>err
  local got=$?
  [ "$got" = "$want" ] || fail "limited pelmora-cli $* exited $got, not $want; stderr: $(cat err)"
}
# new: the program's message for a full disk, and no half-made image left.
limited 1 new full.trd
[ "$(cat err)" = "pelmora-cli: full.trd: There isn't enough room to make TRD." ] || fail "new on a full disk said: $(cat err)"
[ -e full.trd ] && fail "new on a full disk left a partial image"
# add: a write failing on the open image is an unexpected input/output
# error; the image keeps its catalogue as before.
python3 - <<'EOF'
import struct
n = 200  # sectors 16..215 of the image: past the limit
body = b'SINCLAIR' + bytes([1]) + b'big     C' + struct.pack('<HHB', 0, 256 * n, n) + bytes([7]) * (256 * n)
open('big.scl', 'wb').write(body + struct.pack('<I', sum(body)))
EOF
run 0 new io.trd
run 0 info --json io.trd
cp out io.before
limited 1 add io.trd big.scl
has err "big.scl: Runtime error 101 on \"io.trd\""
has err "not written: big.scl"
run 0 info --json io.trd
cmp -s out io.before || fail "a failed add changed the image's catalogue: $(cat out)"

# check: by extension, with the reason.
run 0 check d.trd three.scl prog.\$B
has out "d.trd: ok"
run 1 check damaged.\$B zero.scl notes.txt existing.trd bad.trd missing.scl
has err "damaged.\$B: Wrong format of the HoBeta file. (the header checksum"
has err "zero.scl: Wrong format of the SCL file. (file 1 has no sectors"
has err "notes.txt: not a TRD"
has err "bad.trd: FAT of the TRD error."
has err "missing.scl: Can't open the file \"missing.scl\"."
printf 'x' >>existing.trd
run 1 check existing.trd
has err "Wrong format of the TRD file. (the file is 655361 bytes long"
run 1 ls existing.trd
has err "existing.trd: Wrong format of the TRD file."

[ "$FAILED" = 0 ] && echo "cli_commands: all cases passed"
exit "$FAILED"
