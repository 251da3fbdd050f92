#!/usr/bin/env bash
# Prints the error table of the elementary functions (maximum and mean error
# against MPFR per function and argument range) by running the accuracy tests
# with QUADREL_ERROR_TABLE set.  Usage: bash tools/error_table.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/tests}
cmake -S . -B "$BUILD" -DQUADREL_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release > /dev/null
# every test that measures errors reports its rows (the accuracy tests, the
# complex functions)
targets=$(cd tests/cpp && grep -l 'report_row' *_test.cpp | sed 's/\.cpp$//')
cmake --build "$BUILD" -j "$(nproc)" --target $targets > /dev/null
echo "| function | range | unit | max error | mean error | samples |"
echo "|---|---|---|---|---|---|"
for t in $targets; do
  QUADREL_ERROR_TABLE=1 "$BUILD/$t" --gtest_brief=1 | grep '^| '
done
