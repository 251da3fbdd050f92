#!/usr/bin/env bash
# Builds and runs tools/accuracy_sweep.cpp: 10^6 random arguments per range
# (or SAMPLES) against MPFR (MPC for the complex functions), plus targeted
# hard cases, one Markdown row per range; the source of the sampled maxima in
# the docs and header comments.  All rows take about an hour of one core
# (pick some with FILTER, prefixes of the row names); not part of the test
# run.
#
#   tools/accuracy_sweep.sh [SAMPLES] [FILTER]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${QUADREL_SWEEP_BUILD:-build}/accuracy_sweep
mkdir -p "$(dirname "$out")"
"${CXX:-c++}" -std=c++17 -O2 -ffp-contract=off -fno-fast-math -Iinclude -Itests/cpp tools/accuracy_sweep.cpp \
  -o "$out" -lmpc -lmpfr -lgmp
"$out" "$@"
