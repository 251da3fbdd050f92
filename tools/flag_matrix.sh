#!/usr/bin/env bash
# Compiler flags: right or refused.  Builds the probe of tests/flags (exact
# cases and elementary functions against known bits) at -O2 with each
# compiler and each flag set, twice: by hand (the flags alone) and as the
# CMake target quadrel::quadrel builds it (the flags, then the target's
# -ffp-contract=off -fno-fast-math, and its link options).  Each build must
# give one of:
#   right    the probe runs, passes and prints the digest of the strict build
#   refused  the headers stop compilation (#error) or the link (an undefined
#            quadrel_refuses_... symbol), naming the flag
#   ftz      the program runs with flush-to-zero and denormals-are-zero set
#            by crtfastmath.o, which no later option removes; documented
#   n/a      the compiler itself rejects the flag (or lacks the target)
# Anything else fails the run.  Then, per compiler, the link-order case:
# probe_functions.cpp built with -march=native and contraction on, first on
# the link line, beside a strict probe.cpp, and the check that no function of
# the headers is left with external (weak) linkage; and one translation unit
# that includes every public header, compiled (not linked) with -Wall -Wextra
# -Wpedantic -Werror, as C++20 by g++-12 and clang++-15 and as C++17 by the
# others, so that both the C++17 and the C++20 code of the headers is seen by
# both compiler families.
#
#   tools/flag_matrix.sh          check; the table must match docs/cpp-build-flags.md
#   tools/flag_matrix.sh --write  rewrite the table in docs/cpp-build-flags.md
set -uo pipefail
cd "$(dirname "$0")/.."

compilers=${QUADREL_MATRIX_COMPILERS:-"g++-11 g++-12 clang++-14 clang++-15"}
flag_sets=(
  "-march=x86-64-v3 -ffp-contract=fast"
  "-march=native"
  "-march=x86-64-v3"
  "-mfma"
  "-ffast-math"
  "-Ofast"
  "-ffinite-math-only"
  "-fno-honor-nans"
  "-funsafe-math-optimizations"
  "-fassociative-math"
  "-fassociative-math -fno-signed-zeros -fno-trapping-math"
  "-freciprocal-math"
  "-fno-signed-zeros"
  "-fexcess-precision=fast"
  "-mfpmath=387"
  "-m32"
)
doc=docs/cpp-build-flags.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# one build: compiler, way (hand|cmake), flags; prints "result"
one() {
  local cc=$1 way=$2 flags=$3 dir log cflags lflags out
  dir=$(mktemp -d "$work/b.XXXX")
  log=$dir/log
  cflags="$flags"
  lflags="$flags"
  if [ "$way" = cmake ]; then
    cflags="$flags -ffp-contract=off -fno-fast-math"
    lflags="$flags -fno-fast-math -fno-unsafe-math-optimizations"
  fi
  # shellcheck disable=SC2086
  if ! "$cc" -std=c++17 -O2 -Iinclude $cflags -c tests/flags/probe.cpp -o "$dir/a.o" > "$log" 2>&1 ||
    ! "$cc" -std=c++17 -O2 -Iinclude $cflags -c tests/flags/probe_functions.cpp -o "$dir/b.o" >> "$log" 2>&1 ||
    ! "$cc" -O2 $lflags "$dir/a.o" "$dir/b.o" -o "$dir/probe" >> "$log" 2>&1; then
    if grep -q "quadrel needs\|quadrel_refuses_" "$log"; then echo refused
    elif ! echo 'int main() { return 0; }' | "$cc" -O2 $lflags -x c++ - -o "$dir/empty" > /dev/null 2>&1; then echo n/a
    else echo "WRONG (build failed: $(grep -m1 error "$log"))"
    fi
    return
  fi
  out=$("$dir/probe" 2>&1)
  if [ "$out" = ftz ]; then echo ftz
  elif [ "$(tail -1 <<< "$out")" = right ] && grep -q "digest $strict_digest" <<< "$out"; then echo right
  else echo "WRONG ($(tr '\n' ' ' <<< "$out"))"
  fi
}

# the link-order case and the linkage check, per compiler
linkage() {
  local cc=$1 dir nm_out
  dir=$(mktemp -d "$work/l.XXXX")
  "$cc" -std=c++17 -O2 -Iinclude -march=native -ffp-contract=fast -c tests/flags/probe_functions.cpp -o "$dir/fast.o" &&
    "$cc" -std=c++17 -O2 -Iinclude -ffp-contract=off -c tests/flags/probe.cpp -o "$dir/main.o" &&
    "$cc" "$dir/fast.o" "$dir/main.o" -o "$dir/fast_first" && "$cc" "$dir/main.o" "$dir/fast.o" -o "$dir/main_first" ||
    { echo "WRONG (link-order build failed)"; return; }
  for p in fast_first main_first; do
    "$dir/$p" | grep -q "^right$" || { echo "WRONG ($p: $("$dir/$p" | tr '\n' ' '))"; return; }
  done
  # at -O0 nothing is inlined: every function the headers define that still
  # had external linkage would show as a weak symbol
  "$cc" -std=c++17 -O0 -Iinclude -x c++ -c - -o "$dir/all.o" <<< '#include "quadrel.h"
#include "quadrel_batch.h"
#include "quadrel_exact_remainder.h"
#include "quadrel_math.h"
#include "quadrel_utils.h"
#include "quadrel_complex.h"
#include "quadrel_math_more.h"
#include "quadrel_batch_more.h"
#include "quadrel_decompositions.h"
#include "quadrel_batch.hpp"
#include "quadrel_charconv.hpp"
#include "quadrel_format_options.hpp"
void (*volatile use_float128_batch)(const duon::float128 *, duon::float128 *, size_t) = duon::batch_exp;
std::string (*volatile use_format)(const duon::float128 &, const duon::_quadrel_format_options &) = duon::_quadrel_format_text;
quadrel (*volatile use[])(quadrel) = {quadrel_exp, quadrel_sin, quadrel_log, quadrel_atan, quadrel_sinh,
                                      quadrel_log1p, quadrel_expm1, quadrel_cbrt, quadrel_asinh};
void (*volatile use_batch[])(const double *, double *, size_t) = {quadrel_batch_exp, quadrel_batch_log1p};
int (*volatile use_lu)(double *, size_t, int64_t *, size_t) = quadrel_linalg_lu;
void (*volatile use_qr)(double *, size_t, size_t, double *, size_t) = quadrel_linalg_qr;
int (*volatile use_svd)(double *, size_t, size_t, double *, double *, bool) = quadrel_linalg_svd_jacobi;' || { echo "WRONG (linkage build failed)"; return; }
  nm_out=$(nm "$dir/all.o" | grep -E ' [WT] ' | grep -i quadrel | grep -v cpu_has_avx2)
  [ -z "$nm_out" ] || { echo "WRONG (external linkage: $(echo "$nm_out" | head -3 | tr '\n' ' '))"; return; }
  echo right
}

# every public header in one translation unit, warnings as errors
warnings() {
  local cc=$1 std=c++17 dir
  case $cc in g++-12 | clang++-15) std=c++20 ;; esac
  dir=$(mktemp -d "$work/w.XXXX")
  for h in include/*.h include/*.hpp; do echo "#include \"${h#include/}\""; done > "$dir/all.cpp"
  "$cc" -std=$std -O2 -ffp-contract=off -Wall -Wextra -Wpedantic -Werror -Iinclude -I/usr/include/eigen3 \
    -c "$dir/all.cpp" -o "$dir/all.o" > "$dir/log" 2>&1 ||
    { echo "WRONG (warnings with -std=$std: $(grep -m1 -E 'error|warning' "$dir/log"))"; return; }
  echo right
}

export -f one linkage warnings
export work

# the digest of the strict build: the default compiler, -ffp-contract=off
mkdir -p "$work/strict"
c++ -std=c++17 -O2 -Iinclude -ffp-contract=off tests/flags/probe.cpp tests/flags/probe_functions.cpp -o "$work/strict/probe" ||
  { echo "flag_matrix: the strict probe does not build" >&2; exit 1; }
strict_digest=$("$work/strict/probe" | sed -n 's/^digest //p')
"$work/strict/probe" | grep -q "^right$" || { echo "flag_matrix: the strict probe is wrong" >&2; exit 1; }
export strict_digest

available=""
for cc in $compilers; do
  if command -v "$cc" > /dev/null; then available="$available $cc"
  else echo "flag_matrix: $cc not installed; skipping" >&2
  fi
done

# every build as one line "compiler<TAB>way<TAB>flags", two at a time
jobs=$work/jobs
: > "$jobs"
for cc in $available; do
  for flags in "${flag_sets[@]}"; do
    printf '%s\t%s\t%s\n' "$cc" hand "$flags" >> "$jobs"
    printf '%s\t%s\t%s\n' "$cc" cmake "$flags" >> "$jobs"
  done
  printf '%s\t%s\t%s\n' "$cc" linkage "" >> "$jobs"
  printf '%s\t%s\t%s\n' "$cc" warnings "" >> "$jobs"
done
JOBS=$(nproc 2> /dev/null || echo 2)
results=$work/results
# shellcheck disable=SC2016
tr '\n' '\0' < "$jobs" | xargs -0 -P "$JOBS" -I{} bash -c '
  IFS=$'"'"'\t'"'"' read -r cc way flags <<< "$1"
  if [ "$way" = linkage ]; then r=$(linkage "$cc")
  elif [ "$way" = warnings ]; then r=$(warnings "$cc")
  else r=$(one "$cc" "$way" "$flags"); fi
  printf "%s\t%s\t%s\t%s\n" "$cc" "$way" "$flags" "$r"' _ {} > "$results"

status=0
if grep -q "WRONG" "$results"; then
  echo "flag_matrix: silently wrong builds:" >&2
  grep "WRONG" "$results" >&2
  status=1
fi

# the table: one row per flag set, one column per compiler, "by hand / CMake"
table=$work/table
{
  printf '| Flags |'
  for cc in $available; do printf ' %s |' "$cc"; done
  printf '\n|---|'
  for cc in $available; do printf -- '---|'; done
  printf '\n'
  for flags in "${flag_sets[@]}"; do
    printf '| `%s` |' "$flags"
    for cc in $available; do
      hand=$(awk -F'\t' -v c="$cc" -v f="$flags" '$1 == c && $2 == "hand" && $3 == f {print $4}' "$results")
      cmake=$(awk -F'\t' -v c="$cc" -v f="$flags" '$1 == c && $2 == "cmake" && $3 == f {print $4}' "$results")
      printf ' %s / %s |' "${hand%% (*}" "${cmake%% (*}"
    done
    printf '\n'
  done
  printf '| link order, linkage |'
  for cc in $available; do
    printf ' %s |' "$(awk -F'\t' -v c="$cc" '$1 == c && $2 == "linkage" {print $4}' "$results" | sed 's/ (.*//')"
  done
  printf '\n'
} > "$table"
cat "$table"

begin='<!-- flag matrix: tools/flag_matrix.sh --write -->'
end='<!-- end of flag matrix -->'
if [ "${1:-}" = --write ]; then
  awk -v b="$begin" -v e="$end" -v t="$table" '
    $0 == b {print; while ((getline line < t) > 0) print line; skip = 1; next}
    $0 == e {skip = 0}
    !skip' "$doc" > "$work/doc" && cp "$work/doc" "$doc"
  echo "flag_matrix: table written to $doc"
elif ! diff <(awk -v b="$begin" -v e="$end" '$0 == e {p = 0} p; $0 == b {p = 1}' "$doc") "$table" > /dev/null; then
  echo "flag_matrix: the table in $doc differs from these results (tools/flag_matrix.sh --write)" >&2
  status=1
fi
exit $status
