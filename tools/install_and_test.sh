#!/usr/bin/env bash
# Installs everything the tests need (Debian packages and Python packages) and
# runs every test: the C++ tests through CTest, then the Python tests.
set -euo pipefail
cd "$(dirname "$0")/.."

PYTHON=${PYTHON:-python3}
JOBS=$(nproc 2>/dev/null || echo 2)
BUILD=build/tests

apt_packages="g++ cmake make libgtest-dev libbenchmark-dev libmpfr-dev libqd-dev clang-14 libclang-rt-14-dev"
missing=""
for p in $apt_packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
fi

"$PYTHON" -m pip install -q ".[test,dask]"

cmake -S . -B "$BUILD" -DQUADREL_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$BUILD" -j "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"

# run from the tests folder so that the installed module, not the source tree, is imported
(cd tests/python && "$PYTHON" -m pytest -q)

# checked build: the C++ tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then every fuzz target (clang, libFuzzer) for 15 s
SAN=build/sanitize
cmake -S . -B "$SAN" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUADREL_BUILD_TESTS=ON -DQUADREL_SANITIZE=ON > /dev/null
cmake --build "$SAN" -j "$JOBS"
UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir "$SAN" --output-on-failure -j "$JOBS"
bash tools/fuzz.sh 15

# the core, text and thread tests at -O0, -O3 and -O2 -march=x86-64-v3, and
# the thread test under ThreadSanitizer (every test: tools/build_matrix.sh)
bash tools/build_matrix.sh --quick
