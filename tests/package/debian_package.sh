#!/bin/bash
# The Debian package as CI checks it: built once from debian/ (without the
# test suite), lintian clean (a warning fails), its fields and files as a
# Debian user expects them, and, where the machine allows a throwaway root
# (a private mount namespace with an overlay over /), installed there with
# apt-get and tried by a user who is not root: the README's tour opens the
# demo disk, F9 undeletes into the user's own copy, and dpkg --verify finds
# the installation as the package made it.
# Usage: debian_package.sh [BUILT_DIR]  (BUILT_DIR: a build-deb/ already made)
set -u
REPO="$(cd "$(dirname "$0")/../.." && pwd)"
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }

OUT="${1:-}"
if [ -z "$OUT" ]; then
  DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" bash "$REPO/scripts/package.sh" >"$REPO/build-deb.log" 2>&1 ||
    { tail -40 "$REPO/build-deb.log" >&2; echo "FAIL: the package did not build" >&2; exit 1; }
  OUT="$REPO/build-deb"
fi
VERSION=$(sed -n 's/^project(Pelmora VERSION \([0-9.]*\).*/\1/p' "$REPO/CMakeLists.txt")
ARCH=$(dpkg --print-architecture)
DEB="$OUT/pelmora_${VERSION}_$ARCH.deb"
[ -f "$DEB" ] || { echo "FAIL: no $DEB" >&2; exit 1; }
[ -f "$OUT/pelmora-dbgsym_${VERSION}_$ARCH.deb" ] || fail "no -dbgsym package"

# lintian: no error and no warning (the package's own overrides aside).
lintian --fail-on error,warning "$OUT/pelmora_${VERSION}_$ARCH.changes" >"$OUT/lintian.log" 2>&1 ||
  { cat "$OUT/lintian.log" >&2; fail "lintian"; }

# The fields: the libraries from dpkg-shlibdeps and those loaded when first
# used (libarchive, SQLite, libpng), SDL only recommended.
depends=$(dpkg-deb -f "$DEB" Depends)
names() { tr ',' '\n' | awk '{print $1}'; }
for lib in libc6 libstdc++6 libarchive13 libsqlite3-0 libpng16-16; do
  names <<<"$depends" | grep -qxF "$lib" || fail "Depends lacks $lib: $depends"
done
grep -qi "sdl" <<<"$depends" && fail "Depends names SDL: $depends"
dpkg-deb -f "$DEB" Recommends | names | grep -qxF libsdl2-2.0-0 || fail "SDL is not recommended"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "the package's version is not $VERSION"
dpkg-deb -f "$DEB" Description | sed -n 2p | grep -q '^  ' && fail "the description's second line starts with two spaces"

# The files, the manual pages compressed, the binaries stripped; neither
# loads SQLite or libpng at its start (they are loaded when first used).
X=$(mktemp -d)
trap 'rm -rf "$X"' EXIT
dpkg-deb -x "$DEB" "$X"
for f in usr/bin/pelmora usr/bin/pelmora-cli usr/share/pelmora/Pelmora.hlp usr/share/pelmora/demo.trd \
         usr/share/pelmora/demo.scl 'usr/share/pelmora/fill.$c' usr/share/man/man1/pelmora.1.gz \
         usr/share/man/man1/pelmora-cli.1.gz usr/share/bash-completion/completions/pelmora \
         usr/share/bash-completion/completions/pelmora-cli usr/share/doc/pelmora/copyright \
         usr/share/doc/pelmora/changelog.gz; do
  [ -e "$X/$f" ] || fail "the package lacks /$f"
done
for program in "$X/usr/bin/pelmora" "$X/usr/bin/pelmora-cli"; do
  file -b "$program" | grep -q ", stripped" || fail "$program is not stripped: $(file -b "$program")"
  needed=$(readelf -d "$program" | grep NEEDED)
  grep -q "libpng16.so\|libsqlite3.so" <<<"$needed" && fail "$program loads libpng or SQLite at every start"
  grep -q "libSDL2" <<<"$needed" && fail "$program links SDL"
  readelf -d "$program" | grep -q "BIND_NOW" || fail "$program is not linked with -z now"
done
zcat "$X/usr/share/man/man1/pelmora.1.gz" | head -1 | grep -qF "pelmora $VERSION" || fail "pelmora.1 does not say $VERSION"
[ "$("$X/usr/bin/pelmora" --version)" = "pelmora $VERSION" ] || fail "pelmora --version is not $VERSION"
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$X/usr/share/doc/pelmora/copyright" ||
  fail "debian/copyright is not machine-readable"

# A throwaway root: / under an overlay whose changes vanish with the namespace.
if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null && command -v tmux >/dev/null &&
   unshare -m true 2>/dev/null; then
  ROOT="$X/root"
  mkdir -p "$ROOT" "$X/upper"
  cp "$DEB" "$X/pelmora.deb"
  if unshare -m --propagation private bash "$REPO/tests/package/throwaway_tour.sh" "$X" >"$X/tour.log" 2>&1; then
    grep -q "^tour: all cases passed" "$X/tour.log" || { cat "$X/tour.log" >&2; fail "the tour did not run"; }
  else
    cat "$X/tour.log" >&2
    fail "the installed package failed the tour"
  fi
else
  echo "package: no throwaway root on this machine; the package's contents were checked only"
fi
[ "$FAILED" = 0 ] && echo "package: all cases passed"
exit "$FAILED"
