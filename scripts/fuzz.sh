#!/usr/bin/env bash
# The sanitizer pass: builds Pelmora with clang, AddressSanitizer and UBSan
# (in build-fuzz/), runs the whole test suite there once more, then runs
# the libFuzzer targets under tests/fuzz/ side by side, FUZZ_JOBS at a time
# (one per core by default), each for FUZZ_SECONDS seconds (10 by default)
# from the seed corpus the tests generate. Any sanitizer report, broken
# invariant or failed test fails the script, naming the target and showing
# its output.
#   FUZZ_SECONDS=600 bash scripts/fuzz.sh          longer runs
#   FUZZ_ONLY=squeeze FUZZ_SECONDS=3600 bash scripts/fuzz.sh   one target
#   FUZZ_SKIP_SUITE=1 ...                          fuzz without the suite
set -euo pipefail
cd "$(dirname "$0")/.."
# The packages the test command installs (every deps.sh line of it).
# shellcheck disable=SC2046
bash scripts/deps.sh $(awk '/^bash scripts\/deps.sh/ { on = 1 } on { print } on && !/\\$/ { on = 0 }' scripts/test.sh |
  sed -e 's#bash scripts/deps.sh##' -e 's#\\##g')
BUILD=${FUZZ_BUILD:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-10}
JOBS=${FUZZ_JOBS:-$(nproc)}
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Line tables only: what the sanitizers' reports need (a stack of files and
# lines), for less compiling than full debug information. The code stays
# at -O2: at -O1 the terminal tests' floods outran their bounds on 2 cores.
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" -DPELMORA_FUZZ=ON >/dev/null
cmake --build "$BUILD" -j"$JOBS"
if [ -z "${FUZZ_SKIP_SUITE:-}" ]; then
  # The kill tests time where a process dies, which the sanitizers' slower
  # start-up skews; they run in the plain pass. SDL's video drivers are
  # loaded at run time and leak at exit: their tests run without the leak
  # check (every other sanitizer check stays on).
  ctest --test-dir "$BUILD" -j"$JOBS" --output-on-failure -E 'Kill\.|KillTest\.|GraphicsWindowTest'
  ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ctest --test-dir "$BUILD" -j"$JOBS" --output-on-failure -R 'GraphicsWindowTest'
fi

BIN=$(cd "$BUILD" && pwd)
WORK=$(mktemp -d)
# A run broken off takes its fuzzers with it.
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$WORK"' EXIT
"$BIN/pelmora_fuzz_seeds" "$WORK/seeds"

# One target: new inputs go to a corpus of this run's own; a crash leaves
# its input under crashes/ and its report in the log; the exit status is
# kept for the summary.
fuzz_one() {
  local name=$1 status=0
  mkdir -p "$WORK/corpus/$name" "$WORK/crashes/$name"
  (cd "$WORK" && "$BIN/fuzz_$name" -max_total_time="$SECONDS_EACH" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$WORK/crashes/$name/" \
      "$WORK/corpus/$name" "$WORK/seeds/$name" >"$WORK/$name.log" 2>&1) || status=$?
  echo "$status" >"$WORK/$name.status"
}

# The targets side by side, one per core, each for the same time.
names=()
for seeds in "$WORK"/seeds/*; do
  name=$(basename "$seeds")
  [ -n "${FUZZ_ONLY:-}" ] && [ "$name" != "$FUZZ_ONLY" ] && continue
  names+=("$name")
done
echo "fuzzing ${#names[@]} targets for ${SECONDS_EACH} s each, $JOBS at a time"
running=0
for name in "${names[@]}"; do
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$name" &
  running=$((running + 1))
done
wait

failed=0
for name in "${names[@]}"; do
  status=$(cat "$WORK/$name.status" 2>/dev/null || echo "no status")
  if [ "$status" = 0 ]; then
    echo "fuzz_$name: ${SECONDS_EACH} s"
    grep -E "stat::number_of_executed_units" "$WORK/$name.log" | sed "s/^/  /" || true
    continue
  fi
  echo "FAIL: fuzz_$name (exit status $status)" >&2
  grep -E "invariant failed|ERROR|SUMMARY|runtime error" "$WORK/$name.log" | head -20 >&2 || true
  echo "--- the end of fuzz_$name's output:" >&2
  tail -n 40 "$WORK/$name.log" >&2
  for crash in "$WORK/crashes/$name"/*; do
    [ -e "$crash" ] || continue
    if [ -n "${FUZZ_CRASH_DIR:-}" ]; then
      mkdir -p "$FUZZ_CRASH_DIR" && cp "$crash" "$FUZZ_CRASH_DIR/" && echo "input kept in $FUZZ_CRASH_DIR" >&2
    elif [ "$(stat -c %s "$crash")" -le 4096 ]; then
      echo "input (base64): $(base64 -w0 "$crash")" >&2
    else
      echo "input of $(stat -c %s "$crash") bytes: set FUZZ_CRASH_DIR=DIR to keep it" >&2
    fi
  done
  failed=1
done
exit "$failed"
