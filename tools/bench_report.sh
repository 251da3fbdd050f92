#!/usr/bin/env bash
# Runs every benchmark of quadrel in one go and writes docs/performance.md:
# the C++ benchmarks (Google Benchmark; peers: the QD library's dd_real, GCC's
# __float128 from libquadmath, MPFR at 106 bits) and the Python ones (peers:
# gmpy2, mpmath, NumPy).  Every ratio in the tables compares figures measured
# in this run, on the machine named at the top of the page.
#
# Usage:  pip install ".[bench]" && bash tools/bench_report.sh [output.md]
# Needs the apt packages of tools/install_and_test.sh and the installed module.
# Environment: BENCH_REPETITIONS (default 5; the minimum over repetitions is
# reported), BENCH_MIN_TIME (seconds per repetition, default 0.1),
# PYTHON (default python3), BUILD (default build/bench-report), BENCH_REUSE=1
# (rewrite the page from the results of the last run without running again).
set -euo pipefail
cd "$(dirname "$0")/.."

PYTHON=${PYTHON:-python3}
BUILD=${BUILD:-build/bench-report}
REPS=${BENCH_REPETITIONS:-5}
MIN_TIME=${BENCH_MIN_TIME:-0.1}
OUT=${1:-docs/performance.md}
RAW="$BUILD/results"
BENCHES="core_bench math_bench complex_bench io_bench arrays_bench batch_bench"

start=$(date +%s)
if [ "${BENCH_REUSE:-0}" != 1 ]; then
echo "bench_report: building $BENCHES in $BUILD" >&2
cmake -S . -B "$BUILD" -DQUADREL_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)" --target $BENCHES > /dev/null
mkdir -p "$RAW"

for b in $BENCHES; do
  echo "bench_report: running $b" >&2
  "$BUILD/$b" --benchmark_repetitions="$REPS" --benchmark_min_time="$MIN_TIME" \
    --benchmark_format=json --benchmark_out="$RAW/$b.json" --benchmark_out_format=json > /dev/null
done

echo "bench_report: running bench/float128_bench.py and bench/arrays_bench.py" >&2
if "$PYTHON" -c "import gmpy2, mpmath" 2> /dev/null; then
  "$PYTHON" bench/float128_bench.py --repeat "$REPS" > "$RAW/float128_py.md"
else
  echo "gmpy2 or mpmath is not installed (pip install \".[bench]\"): table skipped." > "$RAW/float128_py.md"
fi
"$PYTHON" bench/arrays_bench.py --repeat "$REPS" > "$RAW/arrays_py.md"
echo "bench_report: running bench/numpy_bench.py" >&2
"$PYTHON" bench/numpy_bench.py --repeat "$REPS" > "$RAW/numpy_py.md"
echo "bench_report: running bench/scaling_bench.py" >&2
if "$PYTHON" -c "import dask.array, distributed" 2> /dev/null; then
  "$PYTHON" bench/scaling_bench.py --repeat "$REPS" > "$RAW/scaling_py.md"
else
  echo "dask or distributed is not installed (pip install \".[dask]\"): table skipped." > "$RAW/scaling_py.md"
fi
echo "bench_report: running bench/linalg_bench.py" >&2
"$PYTHON" bench/linalg_bench.py --repeat "$REPS" > "$RAW/linalg_py.md"
echo "$(( $(date +%s) - start )) $(date -u '+%Y-%m-%d %H:%M UTC') $REPS $MIN_TIME" > "$RAW/run"
fi

"$PYTHON" - "$RAW" "$OUT" << 'EOF'
import json
import os
import platform
import re
import subprocess
import sys
from pathlib import Path

raw, out = Path(sys.argv[1]), Path(sys.argv[2])
# seconds, date, time, "UTC", repetitions, minimum time of the last run
seconds, day, hour, _, reps, min_time = (raw / "run").read_text().split()
when = f"{day} {hour} UTC"


def cpu_model() -> str:
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown CPU"


def version(cmd: list[str]) -> str:
    try:
        return subprocess.run(cmd, capture_output=True, text=True).stdout.splitlines()[0]
    except (OSError, IndexError):
        return "unknown"


def module_version(name: str) -> str:
    try:
        return __import__(name).__version__
    except Exception:
        return "not installed"


def ns_per_item(entry: dict) -> float:
    """Time of one operation in ns: the per_call counter (seconds), else the
    items processed, else the time of one iteration."""
    if "per_call" in entry:
        return entry["per_call"] * 1e9
    if "items_per_second" in entry:
        return 1e9 / entry["items_per_second"]
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[entry.get("time_unit", "ns")]
    return entry["cpu_time"] * scale


def load(bench: str) -> dict[str, float]:
    """Minimum over the repetitions, per benchmark name."""
    path = raw / f"{bench}.json"
    best: dict[str, float] = {}
    for e in json.loads(path.read_text())["benchmarks"]:
        if e.get("run_type", "iteration") != "iteration" or e.get("error_occurred"):
            continue
        name = e.get("run_name", e["name"])
        t = ns_per_item(e)
        best[name] = min(t, best.get(name, t))
    return best


def fmt(ns: float) -> str:
    if ns >= 1e5:
        return f"{ns / 1e3:,.0f} µs"
    if ns >= 100:
        return f"{ns:,.0f} ns"
    return f"{ns:.1f} ns"


def table(times: dict[tuple[str, str], float], rows: list[str], ours: str, peers: list[str],
          labels: dict[str, str], first: str) -> str:
    """One row per case: our time, each peer's time, then each peer's time
    divided by ours (above 1: quadrel is faster)."""
    present = [p for p in peers if any((r, p) in times for r in rows)]
    head = [first, labels[ours]] + [labels[p] for p in present] + [f"{labels[p]} / quadrel" for p in present]
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for r in rows:
        if (r, ours) not in times:
            continue
        t0 = times[r, ours]
        cells = [r, fmt(t0)]
        cells += [fmt(times[r, p]) if (r, p) in times else "–" for p in present]
        cells += [f"{times[r, p] / t0:.2f}" if (r, p) in times else "–" for p in present]
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines)


def split(results: dict[str, float], pattern: str) -> tuple[dict[tuple[str, str], float], list[str]]:
    """(case, peer) -> time for the names matching pattern (groups: case, peer),
    and the cases in order of appearance."""
    times, rows = {}, []
    for name, t in results.items():
        m = re.fullmatch(pattern, name)
        if not m:
            continue
        case, peer = m.group("case"), m.group("peer")
        times[case, peer] = t
        if case not in rows:
            rows.append(case)
    return times, rows


labels = {
    "quadrel": "quadrel", "qd_dd_real": "QD dd_real", "float128": "__float128", "mpfr106": "MPFR 106 bits",
    "complex128": "duon::complex128", "QD": "std::complex<dd_real> (QD)", "mpfr": "MPFR 106 bits", "qd": "QD dd_real",
    "quadrel_rows": "quadrel row kernel", "quadrel_scalar_loop": "quadrel scalar loop",
    "dd_real_loop": "QD dd_real loop",
}

sections = []

core, core_rows = split(load("core_bench"), r"(?P<case>\w+)/(?P<peer>quadrel|qd_dd_real|float128|mpfr106)")
sections.append(("Scalar arithmetic (C++)",
                 "One operation on operands of full double-double precision, time per operation over "
                 "1024 independent pairs (loops kept scalar on both sides).",
                 table(core, core_rows, "quadrel", ["qd_dd_real", "float128", "mpfr106"], labels, "operation")))

math, math_rows = split(load("math_bench"), r"(?P<case>\w+)/(?P<peer>quadrel|qd_dd_real|float128|mpfr106)")
sections.append(("Elementary functions (C++)",
                 "Time per call on 256 fixed random arguments, the same values for every library "
                 "(exp, sinh, cosh, tanh on [-10, 10]; log on [1e-5, 1e5]; pow with base in [0.1, 10] and "
                 "exponent in [-20, 20]; sin, cos, tan, sincos, atan on [-10, 10]; asin, acos on [-1, 1]; "
                 "sin_huge: arguments from 1e17 to 1e300, log-uniform; log_near1 on [0.75, 1.25]; sinh_small, "
                 "tanh_small on [-1, 1]; sin_below_mid on [1e5, 1.6e6] and sin_mid on [1.7e6, 1.4e16], "
                 "log-uniform, on either side of 2^20 pi/2; reduce_pio2_plain and reduce_pio2_exact: the two "
                 "argument reductions alone on [1e5, 1.6e6]). __float128 is GCC's quadruple precision "
                 "(113 bits, libquadmath); MPFR runs at 106 bits.",
                 table(math, math_rows, "quadrel", ["qd_dd_real", "float128", "mpfr106"], labels, "function")))

cplx, cplx_rows = split(load("complex_bench"), r"BM_(?P<case>[A-Za-z]+)_(?P<peer>complex128|QD|float128)")
sections.append(("Complex arithmetic (C++)",
                 "Time per operation on the same random arguments for each library (parts in [-2, 2]; TanWide: "
                 "parts in [-30, 30]); __complex128 is GCC's "
                 "quadruple-precision complex (libquadmath); the QD peer (std::complex over dd_real) has no sine or tangent here.",
                 table(cplx, cplx_rows, "complex128", ["QD", "float128"],
                       dict(labels, float128="__complex128"), "operation")))

io_names = {"0": "exponents within ±30", "1": "exponents across the double range", "2": "ends of the range"}
io_raw = {}
for name, t in load("io_bench").items():
    m = re.fullmatch(r"BM_(?P<op>format|parse)_(?P<peer>quadrel|mpfr|qd)/(?P<arg>\d)", name)
    if m:
        io_raw[f"{m['op']}, {io_names.get(m['arg'], m['arg'])}/{m['peer']}"] = t
io, io_rows = split(io_raw, r"(?P<case>.+)/(?P<peer>quadrel|mpfr|qd)")
sections.append(("Text conversion (C++)",
                 "Time per conversion of one value: formatting 32 significant digits, parsing 32-digit "
                 "texts in scientific form.",
                 table(io, io_rows, "quadrel", ["mpfr", "qd"], labels, "conversion")))

arr, arr_rows = split(load("arrays_bench"), r"(?P<case>\w+)/(?P<peer>quadrel_rows|quadrel_scalar_loop|dd_real_loop)")
sections.append(("Array kernels (C++)",
                 "Time per row of the kernels behind add_arrays ... div_arrays, against the same operation "
                 "as a plain loop over quadrel values and over QD dd_real values.",
                 table(arr, arr_rows, "quadrel_rows", ["quadrel_scalar_loop", "dd_real_loop"],
                       dict(labels, quadrel_rows="quadrel"), "operation")))

batch, batch_rows = split(load("batch_bench"), r"(?P<case>\w+)/(?P<peer>batch|batch_sse2|scalar_loop|dd_real_loop)")
sections.append(("Batch functions (C++)",
                 "Time per value of the functions of quadrel_batch.h on N = 10^5 values (in cache), at the "
                 "vector width chosen at load time (AVX2 on this machine), against the same functions forced "
                 "to SSE2, a loop over the scalar quadrel function and a loop over QD dd_real; for matmul300 "
                 "the time per multiply-add of a 300 x 300 product. Arguments: add ... div in [0.5, 2]; sqrt "
                 "in [1e-3, 1e3]; exp in [-50, 50]; log in [1e-5, 1e5]; sin, cos, tan, atan in [-10, 10]; "
                 "sum, dot, matmul in [-1, 1]. From bench/batch_bench.cpp.",
                 table(batch, batch_rows, "batch", ["batch_sse2", "scalar_loop", "dd_real_loop"],
                       dict(labels, batch="quadrel batch", batch_sse2="batch at SSE2 width", scalar_loop="quadrel scalar loop"), "function")))

sections.append(("Array functions (Python)",
                 "quadrel.add_arrays ... div_arrays on (N, 2) float64 arrays against NumPy's a + b on the "
                 "same arrays (float64 arithmetic, one pass over the data: the memory floor). The last "
                 "column is NumPy's time divided by quadrel's. From bench/arrays_bench.py.",
                 (raw / "arrays_py.md").read_text().strip()))

def peer_over_quadrel(md: str) -> str:
    """The script's "Float128 / gmpy2" column (quadrel's time over gmpy2's)
    turned into gmpy2's time over quadrel's, like every other ratio here."""
    lines = md.splitlines()
    if not lines or "Float128 / gmpy2" not in lines[0]:
        return md
    col = [c.strip() for c in lines[0].strip("|").split("|")].index("Float128 / gmpy2")
    out = []
    for line in lines:
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if cells[col] == "Float128 / gmpy2":
            cells[col] = "gmpy2 / Float128"
        elif not cells[col].startswith("-"):
            try:
                cells[col] = f"{1.0 / float(cells[col]):.2f}"
            except ValueError:
                pass
        out.append("| " + " | ".join(cells) + " |")
    return "\n".join(out)


sections.append(("Float128 against gmpy2 and mpmath (Python)",
                 "Time per operation including the Python call; gmpy2 is MPFR at 106 bits, mpmath runs with "
                 "prec = 106. From bench/float128_bench.py.",
                 peer_over_quadrel((raw / "float128_py.md").read_text().strip())))

sections.append(("NumPy dtype quadrel.float128 (Python)",
                 "ufuncs, reductions and matmul on float128 arrays against xprec's ddouble, numpy-quaddtype's "
                 "QuadPrecDType and quadrel's (N, 2) functions, each library in a process of its own; "
                 "ratios are the peer's time over quadrel's. From bench/numpy_bench.py.",
                 (raw / "numpy_py.md").read_text().strip()))

sections.append(("Threads, dask and a cluster (Python)",
                 "The same work on one thread and on two cores: plain threads over two halves, dask's threaded "
                 "scheduler over 8 chunks, and a LocalCluster of 2 worker processes on loopback (the time a "
                 "chunk costs there beyond its work). \"Cores busy\" is the process CPU time over the wall "
                 "time of the parallel run: about 2 when both threads compute at once (less while other programs "
                 "hold a core). From bench/scaling_bench.py.",
                 (raw / "scaling_py.md").read_text().strip()))

sections.append(("Linear algebra (Python)",
                 "quadrel.linalg on float128 matrices with entries from a normal distribution against xprec.linalg "
                 "(ddouble), mpmath's lu_solve at 106 bits and NumPy's float64 solve, each in a process of its "
                 "own with one BLAS thread; seconds per call, ratios the peer's time over quadrel's. "
                 "From bench/linalg_bench.py; docs/linalg.md explains the methods.",
                 (raw / "linalg_py.md").read_text().strip()))

compiler = version(["c++", "--version"])
cores = os.cpu_count()


def deb(package: str) -> str:
    return version(["dpkg-query", "-W", "-f=${Version}\\n", package])


header = f"""# Performance

Generated by `bash tools/bench_report.sh` on {when} (the run took {seconds} s).
Every ratio compares figures measured in this same run; a ratio above 1 means
quadrel is faster than the peer. Each figure is the minimum over {reps}
repetitions ({min_time} s each for the C++ benchmarks).

- Machine: **{cpu_model()}**, {platform.machine()}, Linux {platform.release()}, {cores} logical CPUs
- Compiler: {compiler}, CMake Release (`-O3 -DNDEBUG -ffp-contract=off`, x86-64 baseline, no FMA)
- Python {platform.python_version()}, NumPy {module_version("numpy")}, gmpy2 {module_version("gmpy2")},
  mpmath {module_version("mpmath")}; QD {deb("libqd-dev")}, MPFR {deb("libmpfr-dev")},
  Google Benchmark {deb("libbenchmark-dev")} (Debian packages)

The machine may be shared with other work while the report runs; repeat the
run for stable figures.
"""
body = "\n\n".join(f"## {title}\n\n{text}\n\n{tab}" for title, text, tab in sections)
out.write_text(header + "\n" + body + "\n")
print(out.read_text())
EOF
