#!/usr/bin/env bash
# Build robustness: builds and runs the C++ tests at -O0, at -O3, and at
# -O2 -march=x86-64-v3 -ffp-contract=off (FMA and AVX2 available, contraction
# off), with clang under the unsafe floating-point flags, and the thread test
# under ThreadSanitizer; checks that every build computes the same bits (the
# result digest of tests/cpp/threads_test.cpp, some 9300 results of every
# function), and that the headers refuse the flags that break the arithmetic.
# Then, with each other compiler installed (g++-11 and clang++-14, the
# toolchains of Ubuntu 22.04 and of manylinux images; g++-11 alone with
# --quick, beside the default compiler's build), builds the Python module and
# the batch and row tests, runs the tests and imports the module.
#
# The clang configuration passes -funsafe-math-optimizations -fno-honor-nans
# -freciprocal-math -fno-signed-zeros -fassociative-math the way a CMake user
# does (the library's -fno-fast-math, given later, switches them off, and its
# link options keep crtfastmath.o out), and appends -fassociative-math
# -freciprocal-math (and, on an FMA machine, -march=x86-64-v3
# -ffp-contract=on) after every other flag through a compiler launcher, which
# the headers' float_control pragmas must hold.
#
#   tools/build_matrix.sh           every C++ test in every configuration
#   tools/build_matrix.sh --quick   the core, text and thread tests only, and
#                                   batch_test and arrays_test with g++-11,
#                                   without the module (CI)
#
# Build directories: ${QUADREL_MATRIX_BUILD:-build/matrix}-<configuration>.
# The digest of build/tests (the ordinary Release build) joins the comparison
# when that build exists.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=$(nproc 2>/dev/null || echo 2)
PREFIX=${QUADREL_MATRIX_BUILD:-build/matrix}
CXX=${CXX:-c++}
CLANG=${CLANG:-clang++-14}
quick=0
[ "${1:-}" = "--quick" ] && quick=1
quick_tests="core_test io_test threads_test"

unsafe="-funsafe-math-optimizations -fno-honor-nans -freciprocal-math -fno-signed-zeros -fassociative-math"
held_by_pragma="-fassociative-math -freciprocal-math"

# name|compiler|flags|tests (none: every test, or the quick set)|flags appended last
# --quick leaves out -O3 (the Release build of the test run is -O3) and
# -march=x86-64-v3 (tools/flag_matrix.sh builds every compiler at it)
configs=("O0|$CXX|-O0||")
[ $quick = 1 ] || configs+=("O3|$CXX|-O3||")
if grep -qw avx2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo; then
  [ $quick = 1 ] || configs+=("x86-64-v3|$CXX|-O2 -march=x86-64-v3 -ffp-contract=off||")
  # clang's default contraction on an FMA target, after the library's -ffp-contract=off
  held_by_pragma="$held_by_pragma -march=x86-64-v3 -ffp-contract=on"
else
  echo "build_matrix: this CPU lacks FMA or AVX2; skipping -march=x86-64-v3" >&2
fi
if command -v "$CLANG" > /dev/null; then
  configs+=("clang-unsafe|$CLANG|-O2 $unsafe||$held_by_pragma")
else
  echo "build_matrix: $CLANG not found; skipping the clang configuration" >&2
fi
# ThreadSanitizer over the concurrent calls of threads_test
configs+=("tsan|$CXX|-O1 -g -fsanitize=thread|threads_test|")

# ---- flags the headers must refuse ------------------------------------------
status=0
probe='#include "quadrel.hpp"
#include "quadrel_complex.hpp"
int main() { return 0; }'
refuse() {  # compiler, flags...
  local cc=$1
  shift
  for flags in "$@"; do
    # shellcheck disable=SC2086
    if echo "$probe" | "$cc" -std=c++17 -Iinclude $flags -fsyntax-only -x c++ - 2> /dev/null; then
      echo "build_matrix: the headers accept $flags under $cc, which breaks the arithmetic" >&2
      status=1
    fi
  done
}
refuse "$CXX" "-ffast-math" "-Ofast" "-mfpmath=387" "-ffinite-math-only"
# GCC has no pragma that keeps the arithmetic inline and strict: it must refuse
if "$CXX" --version | grep -q "Free Software Foundation"; then
  refuse "$CXX" "-funsafe-math-optimizations" "-freciprocal-math" "-fno-signed-zeros" \
    "-fassociative-math -fno-signed-zeros -fno-trapping-math"
fi
if command -v "$CLANG" > /dev/null; then
  refuse "$CLANG" "-ffast-math" "-Ofast" "-ffinite-math-only"
fi

# ---- the configurations ------------------------------------------------------
digests=""
for entry in "${configs[@]}"; do
  IFS='|' read -r name compiler flags tests last <<< "$entry"
  dir="$PREFIX-$name"
  echo "== $name: $compiler $flags${last:+ ... $last}"
  # the configuration's flags replace the Release flags; the library adds
  # -ffp-contract=off -fno-fast-math to every target that uses it.  Flags
  # to come after those go through a launcher that appends them.
  launcher=()
  [ -n "$last" ] && launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=sh;-c;exec \"\$@\" $last;quadrel-flags-last")
  cmake -S . -B "$dir" -DQUADREL_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS_RELEASE="$flags" "${launcher[@]}" > /dev/null
  [ -z "$tests" ] && [ $quick = 1 ] && tests=$quick_tests
  if [ -n "$tests" ]; then
    # shellcheck disable=SC2086
    cmake --build "$dir" -j "$JOBS" --target $tests
    ctest --test-dir "$dir" --output-on-failure -j "$JOBS" -R "^($(echo $tests | tr ' ' '|'))\$" || status=1
  else
    cmake --build "$dir" -j "$JOBS"
    ctest --test-dir "$dir" --output-on-failure -j "$JOBS" || status=1
  fi
  d=$("$dir/threads_test" | sed -n 's/^result digest: \([0-9a-f]*\).*/\1/p')
  digests="$digests$name $d"$'\n'
done
if [ -x build/tests/threads_test ]; then
  d=$(build/tests/threads_test | sed -n 's/^result digest: \([0-9a-f]*\).*/\1/p')
  digests="${digests}Release $d"$'\n'
fi

# ---- other compilers: the Python module and the vector loops ------------------
python=${PYTHON:-python3}
pybind11_dir=$("$python" -m pybind11 --cmakedir 2> /dev/null || true)
other_compilers="g++-11 clang++-14"
[ $quick = 1 ] && other_compilers="g++-11"
for cxx in $other_compilers; do
  if ! command -v "$cxx" > /dev/null; then
    echo "build_matrix: $cxx not installed; skipping" >&2
    continue
  fi
  dir="$PREFIX-$cxx"
  targets="batch_test arrays_test"
  python_flags=""
  module=0
  # --quick leaves the module out: its loops are the kernels batch_test and
  # arrays_test check, and building it costs more than both
  if [ $quick = 1 ]; then
    echo "== $cxx: batch_test, arrays_test"
  elif [ -n "$pybind11_dir" ]; then
    echo "== $cxx: module, batch_test, arrays_test"
    targets="$targets quadrel_python"
    module=1
    python_flags="-DQUADREL_BUILD_PYTHON=ON -Dpybind11_DIR=$pybind11_dir -DPython_EXECUTABLE=$(command -v "$python")"
  else
    echo "build_matrix: pybind11 not found for $python (pip install \".[test]\"); the module is not built" >&2
    status=1
  fi
  # shellcheck disable=SC2086
  cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER="$cxx" -DQUADREL_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=Release \
    $python_flags > /dev/null
  # shellcheck disable=SC2086
  cmake --build "$dir" -j "$JOBS" --target $targets || { status=1; continue; }
  ctest --test-dir "$dir" --output-on-failure -R '^(batch_test|arrays_test)$' || status=1
  if [ $module = 1 ]; then
    PYTHONPATH="$dir" "$python" -c 'import numpy as np, quadrel
rows = quadrel.mul_arrays(np.array([[1.0, 1e300]] * 5), np.array([[1e10, 0.0]] * 5))
assert str(quadrel.Float128(1) / quadrel.Float128(3)).startswith("0.3333333333333333333333333333333"), "module arithmetic"
assert all(np.isinf(rows[:, 0])) and all(np.isnan(rows[:, 1])), "mul_arrays rows"' || status=1
  fi
done

echo "== result digests"
printf '%s' "$digests"
if [ "$(printf '%s' "$digests" | awk '{print $2}' | sort -u | wc -l)" != 1 ]; then
  echo "build_matrix: the configurations compute different bits" >&2
  status=1
fi
exit $status
