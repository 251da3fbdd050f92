#!/usr/bin/env bash
# Installs everything the tests need (Debian packages, and the module with its
# Python test dependencies into the virtual environment .venv/ of the
# checkout, see tools/venv.sh) and runs every test: the C++ tests through
# CTest, the Python tests, the checked (sanitizer and fuzz) build and the
# build matrix.  Every stage runs even when an earlier one failed; the last
# line sums them all up ("N passed, M failed"), and the exit status is
# non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."

PYTHON=${PYTHON:-python3}
# the virtual environment of tools/venv.sh, as an absolute path
QUADREL_VENV=${QUADREL_VENV:-.venv}
case $QUADREL_VENV in /*) ;; *) QUADREL_VENV=$PWD/$QUADREL_VENV ;; esac
JOBS=$(nproc 2>/dev/null || echo 2)
BUILD=build/tests
started=$(date +%s)

passed=0
failed=0
stages=""
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# stage NAME COMMAND...: runs the command with its output shown, then adds its
# test counts (CTest's or pytest's summary line; 1 for a stage without one)
stage() {
  local name=$1 status p f
  shift
  echo "== $name"
  "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  if grep -q "tests passed, [0-9]* tests failed out of" "$log"; then
    read -r f total < <(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1 \2/p' "$log" | tail -1)
    p=$((total - f))
  elif grep -Eq "[0-9]+ (passed|failed|errors?)\b.* in [0-9.]+s" "$log"; then
    local line
    line=$(grep -E "[0-9]+ (passed|failed|errors?)\b.* in [0-9.]+s" "$log" | tail -1)
    p=$(echo "$line" | grep -Eo "[0-9]+ passed" | grep -Eo "[0-9]+" || echo 0)
    f=$(( $(echo "$line" | grep -Eo "[0-9]+ (failed|errors?)" | grep -Eo "^[0-9]+" | paste -sd+ - | sed 's/^$/0/') ))
  else
    p=1 f=0
  fi
  if [ "$status" != 0 ] && [ "$f" = 0 ]; then p=$((p > 0 ? p - 1 : 0)) f=1; fi
  passed=$((passed + p))
  failed=$((failed + f))
  stages="$stages${stages:+, }$name $p/$((p + f))"
}

install_packages() {
  local apt_packages="g++ g++-11 cmake make libgtest-dev libbenchmark-dev libmpfr-dev libqd-dev clang-14 libclang-rt-14-dev libeigen3-dev"
  local missing="" p sudo=""
  for p in $apt_packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
  done
  if [ -n "$missing" ]; then
    [ "$(id -u)" = 0 ] || sudo="sudo"
    $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing || return 1
  fi
  . tools/venv.sh && "$VENV_PYTHON" -m pip install -q ".[test,dask]"
}

build_tests() {
  cmake -S . -B "$BUILD" -DQUADREL_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release > /dev/null &&
    cmake --build "$BUILD" -j "$JOBS"
}

# run from the tests folder so that the installed module, not the source tree, is imported
python_tests() { (cd tests/python && "$QUADREL_VENV/bin/python" -m pytest -q); }

# the package's Python files: lint (ruff) and type check (mypy --strict,
# against the stub of the compiled core)
python_lint() {
  "$QUADREL_VENV/bin/ruff" check python/quadrel/*.py &&
    "$QUADREL_VENV/bin/python" -m mypy --cache-dir build/mypy-cache python/quadrel
}

# The NumPy-facing tests again with the oldest NumPy that pyproject.toml
# allows (the main environment has the newest): a second environment with
# that NumPy and the test tools, importing the module installed above (built
# for NumPy's 2.0 interface, it loads with every 2.x).
OLDEST_NUMPY="2.0.*"
NUMPY_TESTS="test_numpy_dtype.py test_numpy_ufuncs.py test_numpy_reductions.py test_float128_scalar.py
  test_pickle_arrays.py test_hostile.py"
oldest_numpy_tests() {
  local venv=$QUADREL_VENV-oldest-numpy package
  [ -x "$venv/bin/python" ] || "$PYTHON" -m venv --system-site-packages "$venv" || return 1
  "$venv/bin/python" -m pip install -q "numpy==$OLDEST_NUMPY" pytest mpmath || return 1
  package=$(cd tests/python && "$QUADREL_VENV/bin/python" -c "import os, quadrel; print(os.path.dirname(quadrel.__file__))") || return 1
  mkdir -p build/oldest-numpy && ln -sfn "$package" build/oldest-numpy/quadrel
  # shellcheck disable=SC2086 # the file list splits on purpose
  (cd tests/python && PYTHONPATH="$PWD/../../build/oldest-numpy" "$venv/bin/python" -m pytest -q -p no:cacheprovider $NUMPY_TESTS)
}

# checked build: the C++ tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then every fuzz target (clang, libFuzzer) for 15 s
SAN=build/sanitize
build_sanitized() {
  cmake -S . -B "$SAN" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUADREL_BUILD_TESTS=ON -DQUADREL_SANITIZE=ON > /dev/null &&
    cmake --build "$SAN" -j "$JOBS"
}

stage "install" install_packages
stage "C++ build" build_tests
stage "C++ tests" ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"
stage "Python tests" python_tests
stage "Python lint" python_lint
stage "oldest NumPy" oldest_numpy_tests
stage "sanitizer build" build_sanitized
stage "sanitizer tests" env UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir "$SAN" --output-on-failure -j "$JOBS"
stage "fuzz" bash tools/fuzz.sh 15
# the core, text and thread tests at -O0, -O3 and -O2 -march=x86-64-v3, and
# the thread test under ThreadSanitizer (every test: tools/build_matrix.sh)
stage "build matrix" env PYTHON="$QUADREL_VENV/bin/python" bash tools/build_matrix.sh --quick

elapsed=$(($(date +%s) - started))
echo "install_and_test: $passed passed, $failed failed in $((elapsed / 60)) min $((elapsed % 60)) s ($stages)"
[ "$failed" = 0 ]
