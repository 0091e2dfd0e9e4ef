#!/bin/bash
# pelmora's own options answer without taking the terminal: --help prints
# the usage line, --version the version, both exit 0 with no terminal at all.
# Usage: program_options.sh BUILD_DIR
set -u
PROGRAM="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)/pelmora"
[ -x "$PROGRAM" ] || { echo "$PROGRAM has not been built" >&2; exit 1; }
# The version is the one project() in CMakeLists.txt gives.
VERSION=$(sed -n 's/^project(Pelmora VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
[ -n "$VERSION" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }

for option in --help -h; do
  out=$("$PROGRAM" "$option" </dev/null 2>&1)
  code=$?
  [ "$code" = 0 ] || fail "$option exited $code"
  grep -qxF "Usage: Pelmora[.exe] [LeftTRD[.TRD] [RightTRD[.TRD]]]" <<<"$out" || fail "$option printed: $out"
done
out=$("$PROGRAM" --version </dev/null 2>&1)
code=$?
[ "$code" = 0 ] || fail "--version exited $code"
[ "$out" = "pelmora $VERSION" ] || fail "--version printed: $out"
# Anything else still needs a terminal, and says so.
"$PROGRAM" game </dev/null >/dev/null 2>&1 && fail "started without a terminal"
[ "$FAILED" = 0 ] && echo "program options: all cases passed"
exit "$FAILED"
