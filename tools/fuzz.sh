#!/usr/bin/env bash
# Runs every libFuzzer target of tests/fuzz for SECONDS each (default 300)
# under AddressSanitizer and UndefinedBehaviorSanitizer, starting from the
# seed corpus in tests/fuzz/corpus/<target>/ (never written; new inputs go to
# the build directory).  Prints one line per target with its executions and
# exits non-zero when a target finds a fault, whose input is kept as
# <build>/fuzz-artifacts/<target>-crash-*.
#
#   tools/fuzz.sh [SECONDS]        e.g. tools/fuzz.sh 3600
#
# Needs clang-14 with libFuzzer (Debian: clang-14 libclang-rt-14-dev).  The
# build directory (QUADREL_FUZZ_BUILD, default build/fuzz) is configured here
# when it does not exist yet, with only the library and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET=${1:-300}
BUILD=${QUADREL_FUZZ_BUILD:-build/fuzz}
JOBS=$(nproc 2>/dev/null || echo 2)
CXX_FUZZ=${CXX_FUZZ:-clang++-14}

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -DCMAKE_CXX_COMPILER="$CXX_FUZZ" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUADREL_SANITIZE=ON -DQUADREL_BUILD_FUZZ=ON > /dev/null
fi
targets=$(for f in tests/fuzz/*_fuzz.cpp; do basename "$f" .cpp; done)
# shellcheck disable=SC2086
cmake --build "$BUILD" -j "$JOBS" --target $targets

mkdir -p "$BUILD/fuzz-artifacts"
# fuzz_one TARGET: one target for SECONDS_PER_TARGET, one result line; the
# targets share nothing, so as many run at once as there are cores
fuzz_one() {
  local t=$1 work log rc=0 runs secs result=ok
  work="$BUILD/fuzz-corpus/$t"
  log="$BUILD/fuzz-artifacts/$t.log"
  mkdir -p "$work"
  UBSAN_OPTIONS=print_stacktrace=1 "$BUILD/$t" -max_total_time="$SECONDS_PER_TARGET" -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$BUILD/fuzz-artifacts/$t-" \
    "$work" "tests/fuzz/corpus/$t" > "$log" 2>&1 || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  secs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ "$rc" != 0 ]; then
    result="FAILED (exit $rc, log $log)"
    grep -E "FAULT|ERROR|runtime error|expected" "$log" | head -5 >&2 || true
  fi
  printf '%-18s %12s %10s %8s  %s\n' "$t" "${runs:-?}" "${secs:-?}" "$SECONDS_PER_TARGET" "$result"
  [ "$rc" = 0 ]
}
export -f fuzz_one
export BUILD SECONDS_PER_TARGET

printf '%-18s %12s %10s %8s  %s\n' target executions exec/s seconds result
# xargs exits non-zero when any target failed
# shellcheck disable=SC2086
printf '%s\n' $targets | xargs -P "$JOBS" -I{} bash -c 'fuzz_one "$1"' _ {}
