#!/usr/bin/env bash
# Installs everything the tests need (Debian packages, and the module with its
# Python test dependencies into the virtual environment .venv/ of the
# checkout, see tools/venv.sh) and runs every test: the C++ tests through
# CTest, the Python tests, the checked build (C++ tests and a set of Python
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, fuzzing) and
# the build matrix.  Every stage runs even when an earlier one failed; the
# last line sums them all up ("N passed, M failed"), and the exit status is
# non-zero when anything failed.
#
# Counting: a test stage counts the tests of its JUnit XML report (ctest
# --output-junit, pytest --junitxml): passed ones, and failed ones (failures
# and errors); skipped tests count as neither.  A test stage whose report is
# missing or holds no test fails as one test, whatever its exit status.
# Every other stage (install, builds, fuzzing, the build matrix) counts as
# one test, passed when its command succeeds.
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
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT

# add NAME PASSED FAILED: one stage's counts into the totals and the
# summary, with the seconds since the stage began (stage_started)
add() {
  passed=$((passed + $2))
  failed=$((failed + $3))
  stages="$stages${stages:+, }$1 $2/$(($2 + $3)) $(($(date +%s) - stage_started))s"
}

# stage NAME COMMAND...: one step, counted as one test by its exit status
stage() {
  local name=$1
  shift
  echo "== $name"
  stage_started=$(date +%s)
  if "$@"; then add "$name" 1 0; else add "$name" 0 1; fi
}

# test_stage NAME COMMAND...: runs the command with REPORT set to a fresh
# path, where the command writes its JUnit XML report, and counts its tests
test_stage() {
  local name=$1 status counts
  shift
  echo "== $name"
  stage_started=$(date +%s)
  REPORT="$reports/$(echo "$name" | tr -c 'a-zA-Z0-9\n' _).xml"
  rm -f "$REPORT"
  "$@"
  status=$?
  # "passed failed" from every <testsuite> element (a report may nest them)
  counts=$(python3 - "$REPORT" << 'PY'
import sys
import xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
except (OSError, ET.ParseError):
    print("0 0")
    raise SystemExit
suites = [root] if root.tag == "testsuite" else root.findall("testsuite")
n = lambda s, key: int(float(s.get(key, 0) or 0))
tests = sum(n(s, "tests") for s in suites)
bad = sum(n(s, "failures") + n(s, "errors") for s in suites)
skipped = sum(n(s, "skipped") + n(s, "disabled") for s in suites)
print(tests - bad - skipped, bad)
PY
)
  read -r p f <<< "$counts"
  if [ "$p" = 0 ] && [ "$f" = 0 ]; then
    echo "install_and_test: $name ran no test" >&2
    f=1
  elif [ "$status" != 0 ] && [ "$f" = 0 ]; then
    echo "install_and_test: $name exited with status $status although every test passed" >&2
    f=1
  fi
  add "$name" "$p" "$f"
}

# wait_for_dpkg: apt and dpkg refuse to run while another process (an
# unattended upgrade, a second install) holds the dpkg lock; wait for it,
# up to DPKG_LOCK_TIMEOUT seconds (default 600)
wait_for_dpkg() {
  local waited=0 limit=${DPKG_LOCK_TIMEOUT:-600} sudo=$1
  while $sudo fuser /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock > /dev/null 2>&1; do
    if [ "$waited" -ge "$limit" ]; then
      echo "install_and_test: the dpkg lock is still held after $limit s (another apt or dpkg is running); giving up" >&2
      return 1
    fi
    [ "$waited" = 0 ] && echo "install_and_test: waiting for another apt or dpkg to release the dpkg lock (up to $limit s)"
    sleep 5
    waited=$((waited + 5))
  done
}

install_packages() {
  local apt_packages="g++ g++-11 cmake make libgtest-dev libbenchmark-dev libmpfr-dev libqd-dev clang-14 libclang-rt-14-dev clang-15 libeigen3-dev libmpc-dev libfmt-dev"
  local missing="" p sudo=""
  for p in $apt_packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
  done
  if [ -n "$missing" ]; then
    [ "$(id -u)" = 0 ] || sudo="sudo"
    wait_for_dpkg "$sudo" || return 1
    # apt itself waits for the lock too (apt 1.9 and later), for as long
    $sudo apt-get -o DPkg::Lock::Timeout="${DPKG_LOCK_TIMEOUT:-600}" update -qq &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout="${DPKG_LOCK_TIMEOUT:-600}" \
        install -y -qq $missing || return 1
  fi
  . tools/venv.sh && "$VENV_PYTHON" -m pip install -q ".[test,dask]"
}

build_tests() {
  cmake -S . -B "$BUILD" -DQUADREL_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release > /dev/null &&
    cmake --build "$BUILD" -j "$JOBS"
}

# run from the tests folder so that the installed module, not the source tree, is imported
python_tests() { (cd tests/python && "$QUADREL_VENV/bin/python" -m pytest -q --junitxml="$REPORT"); }

cpp_tests() { ctest --test-dir "$1" --output-on-failure -j "$JOBS" --output-junit "$REPORT"; }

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
  test_pickle_arrays.py test_hostile.py test_numpy_round_and_nan_to_num.py"
oldest_numpy_tests() {
  local venv=$QUADREL_VENV-oldest-numpy package
  [ -x "$venv/bin/python" ] || "$PYTHON" -m venv --system-site-packages "$venv" || return 1
  "$venv/bin/python" -m pip install -q "numpy==$OLDEST_NUMPY" pytest mpmath || return 1
  package=$(cd tests/python && "$QUADREL_VENV/bin/python" -c "import os, quadrel; print(os.path.dirname(quadrel.__file__))") || return 1
  mkdir -p build/oldest-numpy && ln -sfn "$package" build/oldest-numpy/quadrel
  # shellcheck disable=SC2086 # the file list splits on purpose
  (cd tests/python && PYTHONPATH="$PWD/../../build/oldest-numpy" "$venv/bin/python" -m pytest -q -p no:cacheprovider --junitxml="$REPORT" $NUMPY_TESTS)
}

# checked build: the C++ tests and the Python module under AddressSanitizer
# and UndefinedBehaviorSanitizer (float-cast-overflow included), then every
# fuzz target (clang, libFuzzer) for 15 s.  The checked build is compiled
# at -O0 with line tables only: instrumented code at -O2 -g compiled four
# times slower (the batch test and the module are most of it), and the
# sanitizers find as much without optimisation.
SAN=build/sanitize
build_sanitized() {
  local pybind11_dir
  pybind11_dir=$("$QUADREL_VENV/bin/python" -m pybind11 --cmakedir) &&
    cmake -S . -B "$SAN" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O0 -g1" -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF \
      -DQUADREL_BUILD_TESTS=ON -DQUADREL_SANITIZE=ON \
      -DQUADREL_BUILD_PYTHON=ON -DPython_EXECUTABLE="$QUADREL_VENV/bin/python" -Dpybind11_DIR="$pybind11_dir" \
      > /dev/null &&
    cmake --build "$SAN" -j "$JOBS"
}

sanitized_cpp_tests() { UBSAN_OPTIONS=print_stacktrace=1 cpp_tests "$SAN"; }

# The sanitized module imported by the virtual environment's interpreter
# (which is not instrumented: the ASan run-time is preloaded, and leaks of
# the interpreter itself are not reported).  A subset of fast tests (463, a
# minute) that
# reaches every layer: the arithmetic, the functions, both classes, the
# ufunc and batch loops, the normalisation and NaN properties and the
# exported symbols; the slow sweeps, the arrays, dask, threads and the
# hostile-input tests run in the plain Python stage only.
SANITIZED_PYTHON_TESTS="test_values.py test_float128.py test_complex128.py test_functions.py
  test_arithmetic_mends.py test_numpy_ufuncs.py test_normalised.py test_symbols.py"
sanitized_python_tests() {
  local asan
  # the ASan run-time first, and libstdc++ with it: the interpreter does not
  # load libstdc++ itself, and ASan finds the real __cxa_throw only in a
  # library loaded before it starts
  asan="$(${CXX:-c++} -print-file-name=libasan.so) $(${CXX:-c++} -print-file-name=libstdc++.so)"
  # shellcheck disable=SC2086
  (cd tests/python && export LD_PRELOAD="$asan" ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    PYTHONPATH="$PWD/../../$SAN" &&
    "$QUADREL_VENV/bin/python" -c 'import quadrel, sys; sys.exit(0 if "sanitize" in quadrel.__file__ else
      "the sanitized module is not the one imported: " + quadrel.__file__)' &&
    "$QUADREL_VENV/bin/python" -m pytest -q -p no:cacheprovider --junitxml="$REPORT" $SANITIZED_PYTHON_TESTS)
}

stage "install" install_packages
stage "C++ build" build_tests
test_stage "C++ tests" cpp_tests "$BUILD"
test_stage "Python tests" python_tests
stage "Python lint" python_lint
test_stage "oldest NumPy" oldest_numpy_tests
stage "sanitizer build" build_sanitized
test_stage "sanitizer tests" sanitized_cpp_tests
test_stage "sanitizer Python tests" sanitized_python_tests
stage "fuzz" bash tools/fuzz.sh 15
# the core, text and thread tests at -O0, -O3 and -O2 -march=x86-64-v3, and
# the thread test under ThreadSanitizer (every test: tools/build_matrix.sh)
stage "build matrix" env PYTHON="$QUADREL_VENV/bin/python" bash tools/build_matrix.sh --quick
# the headers right or refused: g++ 11 and 12, clang 14 and 15, each flag set
# by hand and through the CMake target (docs/cpp-build-flags.md)
stage "flag matrix" bash tools/flag_matrix.sh

elapsed=$(($(date +%s) - started))
echo "install_and_test: $passed passed, $failed failed in $((elapsed / 60)) min $((elapsed % 60)) s ($stages)"
[ "$failed" = 0 ]
