#!/usr/bin/env bash
# Installs everything the tests need (Debian packages and Python packages) and
# runs every test: the C++ tests through CTest, then the Python tests.
set -euo pipefail
cd "$(dirname "$0")/.."

PYTHON=${PYTHON:-python3}
JOBS=$(nproc 2>/dev/null || echo 2)
BUILD=build/tests

apt_packages="g++ cmake make libgtest-dev libbenchmark-dev libmpfr-dev libqd-dev"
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

"$PYTHON" -m pip install -q ".[test]"

cmake -S . -B "$BUILD" -DQUADREL_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$BUILD" -j "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"

# run from the tests folder so that the installed module, not the source tree, is imported
(cd tests/python && "$PYTHON" -m pytest -q)
