#!/bin/bash
# The batch tool's messages for the data-safety cases: check naming
# overlaps and disagreeing disk-information fields, refused sources, a full
# disk during extract, error names, unknown subcommands, the ls columns.
# Usage: cli_safety.sh BUILD_DIR
set -u
CLI="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)/pelmora-cli"
# The version is the one project() in CMakeLists.txt gives.
VERSION=$(sed -n 's/^project(Pelmora VERSION \([0-9.]*\).*/\1/p' "$(cd "$(dirname "$0")/../.." && pwd)/CMakeLists.txt")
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
has() { grep -qF -- "$2" "$1" || fail "$1 lacks: $2 (it holds: $(head -c 600 "$1"))"; }
lacks() { grep -qF -- "$2" "$1" && fail "$1 holds: $2"; return 0; }

python3 - <<'EOF'
import struct
def image(entries, first_free, files, free, deleted=0):
    b = bytearray(655360)
    for i, (name, typ, sectors, track, sector) in enumerate(entries):
        b[16*i:16*i+16] = name.ljust(8).encode('latin-1') + typ + struct.pack('<HHB', 0, 256*sectors, sectors) + bytes([sector, track])
    info = 2048
    b[info+0xE1] = first_free % 16
    b[info+0xE2] = first_free // 16
    b[info+0xE3] = 0x16
    b[info+0xE4] = files
    b[info+0xE5:info+0xE7] = struct.pack('<H', free)
    b[info+0xE7] = 0x10
    b[info+0xF4] = deleted
    return bytes(b)
# Two files sharing sector 17; the disk-information sector right.
open('overlap.trd', 'wb').write(image([('a', b'C', 2, 1, 0), ('b', b'C', 2, 1, 1)], 19, 2, 2541))
# One file at 16..19, but the first free sector says 18 and three files.
open('info.trd', 'wb').write(image([('a', b'C', 4, 1, 0)], 18, 3, 2542))
# Names with bytes that are shown escaped.
open('names.trd', 'wb').write(image([('\x07bell\x1b', b'C', 1, 1, 0), ('plain', b'\x01', 1, 1, 1)], 18, 2, 2542))
def hob(path, name, sectors):
    h = name.ljust(8).encode('latin-1') + b'C' + struct.pack('<HH', 0, 256 * sectors) + bytes([0, sectors])
    s = sum(h)
    open(path, 'wb').write(h + struct.pack('<H', (257 * s + 105) & 0xFFFF) + bytes(256 * sectors))
hob('mark0.$c', '\x00name', 1)
hob('mark1.$c', '\x01name', 1)
hob('big.$c', 'big', 200)
body = b'SINCLAIR' + bytes([1]) + b'x       C' + struct.pack('<HHB', 0, 256, 1) + bytes(256)
open('long.scl', 'wb').write(body + struct.pack('<I', sum(body)) + b'!')
EOF

# check: overlaps and each disagreeing field by name.
run 1 check overlap.trd
has err 'Files "a       <C>" and "b       <C>" has same sectors.'
run 1 check info.trd
has err "puts the first free sector at track 1, sector 2, inside file #0"
has err "Free sectors is 2542, the catalogue implies 2540"
has err "Number of files is 3, the catalogue implies 1"
has err "First free sector is 2, the catalogue implies 4"
lacks err "First free track"
lacks err "Deleted file(s)"
# add refuses to write over the file the free sector points into.
cp info.trd guarded.trd
run 1 add guarded.trd big.\$c
has err 'big.$c: Free space of the disk overlaps file "a       <C>".'
cmp -s info.trd guarded.trd || fail "a refused add changed the image"

# add: sources named with a mark are refused by name; the reason of a
# damaged archive is given.
run 0 new d.trd
cp d.trd d.before
run 1 add d.trd mark0.\$c mark1.\$c long.scl
has err 'mark0.$c: The name in "mark0.$c" begins with byte 0.'
has err 'mark1.$c: The name in "mark1.$c" begins with byte 1.'
has err "long.scl: Wrong format of the SCL file. (the file is 284 bytes long"
cmp -s d.trd d.before || fail "refused sources changed the image"

# extract onto a full disk says there is no room, and leaves nothing.
cp d.trd x.trd
run 0 add x.trd big.\$c
mkdir outdir
(trap '' XFSZ; ulimit -f 20; exec "$CLI" extract x.trd --hobeta outdir big.C) >out 2>err
[ $? = 1 ] || fail "extract onto a full disk did not exit 1"
has err "There isn't enough room to write the file"
lacks err "Runtime error"
[ -z "$(ls outdir)" ] || fail "extract onto a full disk left $(ls outdir)"

# Replacing an existing SCL archive or HoBeta file (--force) onto a full
# disk, or killed part way (the size limit's signal), leaves the old one.
echo old-archive > outdir/keep.scl
echo old-hobeta > outdir/big.\$c
(trap '' XFSZ; ulimit -f 20; exec "$CLI" extract x.trd --scl outdir/keep.scl --force big.C) >out 2>err
[ $? = 1 ] || fail "extract --scl --force onto a full disk did not exit 1"
[ "$(cat outdir/keep.scl)" = old-archive ] || fail "extract --scl --force onto a full disk lost the old archive"
(trap '' XFSZ; ulimit -f 20; exec "$CLI" extract x.trd --hobeta outdir --force big.C) >out 2>err
[ $? = 1 ] || fail "extract --hobeta --force onto a full disk did not exit 1"
[ "$(cat outdir/big.\$c)" = old-hobeta ] || fail "extract --hobeta --force onto a full disk lost the old file"
(ulimit -f 20; exec "$CLI" extract x.trd --scl outdir/keep.scl --force big.C) >out 2>err 3>&2 2>/dev/null
[ "$(cat outdir/keep.scl)" = old-archive ] || fail "extract --scl --force killed part way lost the old archive"
# The next run replaces it and removes the work file the killed one left.
run 0 extract x.trd --scl outdir/keep.scl --force big.C
[ "$(ls -A outdir | wc -l)" = 2 ] || fail "the extracts left $(ls -A outdir)"
rm -r outdir

# disasm names the error.
run 1 disasm missing.bin
has err "cannot open missing.bin: file not found (error 2)"

# An unknown subcommand is named, with the valid ones.
run 2 lsx d.trd
has err 'unknown subcommand "lsx"'
has err "the subcommands are: new, ls, info, add"
for name in extract rm undelete squeeze clean check disasm asm; do has err " $name,"; done

# Only the named subcommand is built; its help and its option errors are whole.
run 0 extract --help
has out "--hobeta DIR"
run 2 extract d.trd --scl a.scl --hobeta dir
has err "excludes"
run 0 --version
has out "pelmora-cli $VERSION"

# ls: escaped names keep the columns in line.
run 0 ls names.trd
python3 - out <<'EOF' || fail "ls columns out of line: $(cat out)"
import sys
lines = open(sys.argv[1]).read().splitlines()
starts = {line.index('Start') if i == 0 else None for i, line in enumerate(lines)}
col = lines[0].index('Start') + len('Start')   # numbers end under the heading's end
for line in lines[1:]:
    assert line[col - 1].isdigit() and line[col] == ' ', line
EOF

# squeeze leaves no work file beside the image.
run 0 rm x.trd big.C
run 0 squeeze x.trd
[ "$(ls | grep -c 'x.trd\.')" = 0 ] || fail "squeeze left a work file: $(ls)"

[ "$FAILED" = 0 ] && echo "cli_safety: all cases passed"
exit "$FAILED"
