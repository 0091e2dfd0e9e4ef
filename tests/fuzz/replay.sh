#!/bin/bash
# Generates the seed corpus in a directory of its own and replays it
# through every fuzz target built (plain builds link them with a replay
# main instead of libFuzzer), so each target's invariants hold on its seeds.
# Usage: replay.sh BUILD_DIR
set -u
BUILD="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
SEEDS=$(mktemp -d)
trap 'rm -rf "$SEEDS"' EXIT
"$BUILD/pelmora_fuzz_seeds" "$SEEDS" || { echo "FAIL: the seeds could not be made" >&2; exit 1; }
FAILED=0
found=0
for target in "$SEEDS"/*; do
  name=$(basename "$target")
  program="$BUILD/fuzz_$name"
  [ -x "$program" ] || { echo "FAIL: no fuzz target fuzz_$name" >&2; FAILED=1; continue; }
  found=$((found + 1))
  if [ -n "${PELMORA_LIBFUZZER:-}" ]; then
    "$program" -runs=0 "$target" >"$SEEDS/$name.log" 2>&1
  else
    "$program" "$target" >"$SEEDS/$name.log" 2>&1
  fi || { echo "FAIL: fuzz_$name on its seeds:" >&2; tail -20 "$SEEDS/$name.log" >&2; FAILED=1; }
done
[ "$found" -gt 0 ] || { echo "FAIL: no seeds" >&2; exit 1; }
[ "$FAILED" = 0 ] && echo "fuzz replay: $found targets passed on their seeds"
exit "$FAILED"
