#!/bin/bash
# pelmora-cli copy: files of one image appended to another, byte for byte;
# a batch that does not fit leaves the destination as it was.
# Usage: cli_copy.sh BUILD_DIR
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

python3 - <<'EOF'
import struct
def hob(path, name, typ, sectors, fill):
    h = name.ljust(8).encode() + typ + struct.pack('<HH', 0, 256 * sectors) + bytes([0, sectors])
    c = (257 * sum(h) + 105) & 0xFFFF
    open(path, 'wb').write(h + struct.pack('<H', c) + bytes([fill]) * (256 * sectors))
hob('one.$C', 'one', b'C', 3, 0x31)
hob('two.$C', 'two', b'C', 2, 0x32)
hob('big.$C', 'big', b'C', 200, 0x33)
EOF

run 0 new src.trd --title SRC
run 0 new dst.trd
run 0 add src.trd one.\$C two.\$C
run 0 add dst.trd two.\$C
run 0 copy src.trd dst.trd two.C one.C
run 0 ls dst.trd
# The destination lists both "two" files: names are not compared.
[ "$(grep -c ' two ' out)" = 2 ] || fail "dst.trd should list two twice: $(cat out)"
has out "  2  one"
# Round trip: the copied file extracts to the same HoBeta bytes.
mkdir back
run 0 extract dst.trd --hobeta back '#2'
cmp -s back/one.\$c one.\$C || fail "one.\$C came back different"

# Into itself: a duplicate entry.
run 0 copy src.trd src.trd one.C
run 0 ls src.trd
[ "$(grep -c ' one ' out)" = 2 ] || fail "src.trd should list one twice: $(cat out)"

# A batch that needs more sectors than are free writes nothing.
run 0 add src.trd big.\$C
run 0 new full.trd
for i in $(seq 1 12); do "$CLI" add full.trd big.\$C >/dev/null 2>&1; done
cp full.trd full-before.trd
run 1 copy src.trd full.trd big.C
has err "There isn't enough room to copy."
has err "nothing copied"
cmp -s full.trd full-before.trd || fail "full.trd changed although nothing fitted"

# A name that is not there is named, and nothing is written.
run 1 copy src.trd dst.trd nothere.C
has err "nothere.C"
run 1 copy missing.trd dst.trd one.C
has err "missing.trd"

exit $FAILED
