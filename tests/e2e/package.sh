#!/bin/bash
# The Debian package: cpack -G DEB builds it with the libraries it needs
# named as dependencies and the files in their places. In CI (CI=true, as
# root) it is also installed with apt-get, tried and removed again.
# Usage: package.sh BUILD_DIR
set -u
BUILD="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }

(cd "$BUILD" && cpack -G DEB -B "$WORK" >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
deb=$(ls "$WORK"/pelmora_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "FAIL: no pelmora_*.deb made" >&2; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
# Every library the two programs link directly comes from a package named there.
for program in "$BUILD/bin/pelmora" "$BUILD/bin/pelmora-cli"; do
  for needed in $(readelf -d "$program" | awk '/NEEDED/ {gsub(/[][]/, "", $5); print $5}'); do
    lib=$(ldd "$program" | awk -v n="$needed" '$1 == n {print $3}')
    [ -n "$lib" ] || continue
    package=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null | head -1 | cut -d: -f1)
    [ -n "$package" ] || package=$(dpkg -S "$lib" 2>/dev/null | head -1 | cut -d: -f1)
    [ -n "$package" ] || continue
    tr ',' '\n' <<<"$depends" | awk '{print $1}' | grep -qxF "$package" || fail "Depends lacks $package (for $needed): $depends"
  done
done
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/pelmora ./usr/bin/pelmora-cli ./usr/share/pelmora/Pelmora.hlp ./usr/share/pelmora/demo.trd \
         ./usr/share/man/man1/pelmora.1 ./usr/share/man/man1/pelmora-cli.1 ./usr/share/bash-completion/completions/pelmora-cli; do
  grep -qF " $f" <<<"$contents" || fail "the package lacks $f"
done

if [ "${CI:-}" = true ] && [ "$(id -u)" = 0 ] && ! dpkg -s pelmora >/dev/null 2>&1; then
  if DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$WORK/apt.log" 2>&1; then
    [ "$(/usr/bin/pelmora --version)" = "pelmora 0.1" ] || fail "the installed pelmora does not answer --version"
    /usr/bin/pelmora-cli check /usr/share/pelmora/demo.trd >/dev/null || fail "the installed pelmora-cli fails on the demo disk"
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq pelmora >/dev/null 2>&1 || fail "the package does not remove cleanly"
  else
    cat "$WORK/apt.log" >&2
    fail "apt-get install of the package failed"
  fi
fi
[ "$FAILED" = 0 ] && echo "package: all cases passed"
exit "$FAILED"
