"""quadrel.linalg against its peers, one run on this machine.

  qr, svd     n = 200   quadrel.linalg vs xprec.linalg (ddouble)
  solve       n = 40    quadrel.linalg vs mpmath.lu_solve at 106 bits
  solve       n = 1000  quadrel.linalg (mixed precision, well conditioned)
                        vs NumPy's float64 np.linalg.solve
  solve, inv, det, cholesky, eigh, lstsq at n = 200 (ours only, both methods)
  LU          n = 500   quadrel_linalg_lu vs Eigen's PartialPivLU over
                        duon::float128 (with --cpp, from bench/linalg_bench.cpp)

Each library runs in a child process of its own (importing xprec changes
NumPy's state), once in each of `--rounds` rounds, the libraries taking
turns, so that a slow spell of a shared machine (this VM's speed drifts by
a third within minutes) falls on every library alike.  Times are the
minimum over the rounds of the minimum of `--repeat` calls, in seconds; all
with one BLAS thread (OPENBLAS_NUM_THREADS=1 is set for the children), so the
float64 peer and our float64 factorisations run alike.  Every call is
single-threaded, so the process's CPU time is its computing time even on a
machine shared with other work, where wall times stretch unevenly; both are
shown, the ratios from CPU time, with the load average before and after the
run.  A missing peer shows as "-".

    python3 bench/linalg_bench.py [--repeat R] [--rounds N] [--cpp build/linalg_bench]
"""

import argparse
import json
import os
import subprocess
import sys

CHILD = r"""
import json, sys, time
import numpy as np
which, repeat = sys.argv[1], int(sys.argv[2])
rng = np.random.default_rng(1)
out = {}

def best(f, r=repeat):
    # (CPU seconds, wall seconds), each the minimum over r calls
    f()
    cpu, wall = [], []
    for _ in range(r):
        c, w = time.process_time(), time.perf_counter()
        f()
        cpu.append(time.process_time() - c)
        wall.append(time.perf_counter() - w)
    return min(cpu), min(wall)

if which == "quadrel":
    import quadrel
    from quadrel import linalg as L
    dt = np.dtype(quadrel.float128)
    a200 = rng.standard_normal((200, 200)).astype(dt)
    out["qr 200"] = best(lambda: L.qr(a200))
    out["svd 200"] = best(lambda: L.svd(a200))
    a40 = rng.standard_normal((40, 40)).astype(dt)
    b40 = rng.standard_normal(40).astype(dt)
    out["solve 40"] = best(lambda: L.solve(a40, b40))
    a1000 = rng.standard_normal((1000, 1000)).astype(dt)
    b1000 = rng.standard_normal(1000).astype(dt)
    out["solve 1000"] = best(lambda: L.solve(a1000, b1000), max(1, repeat // 2))
    b200 = rng.standard_normal(200).astype(dt)
    s200 = a200 @ a200.T + 200 * np.eye(200, dtype=dt)
    out["solve 200 mixed"] = best(lambda: L.solve(a200, b200))
    out["solve 200 direct"] = best(lambda: L.solve(a200, b200, method="direct"))
    out["inv 200 mixed"] = best(lambda: L.inv(a200), 1)
    out["inv 200 direct"] = best(lambda: L.inv(a200, method="direct"), 1)
    out["det 200"] = best(lambda: L.det(a200))
    out["cholesky 200"] = best(lambda: L.cholesky(s200))
    out["eigh 200"] = best(lambda: L.eigh(a200 + a200.T), 1)
    t400 = rng.standard_normal((400, 50)).astype(dt)
    b400 = rng.standard_normal(400).astype(dt)
    out["lstsq 400x50 mixed"] = best(lambda: L.lstsq(t400, b400))
    out["lstsq 400x50 direct"] = best(lambda: L.lstsq(t400, b400, method="direct"))
elif which == "xprec":
    import xprec
    import xprec.linalg as X
    a200 = rng.standard_normal((200, 200)).astype(xprec.ddouble)
    out["qr 200"] = best(lambda: X.qr(a200))
    out["svd 200"] = best(lambda: X.svd(a200))
elif which == "mpmath":
    import mpmath
    mpmath.mp.prec = 106
    a = mpmath.matrix(rng.standard_normal((40, 40)).tolist())
    b = mpmath.matrix(rng.standard_normal(40).tolist())
    out["solve 40"] = best(lambda: mpmath.lu_solve(a, b), 1)
elif which == "numpy":
    a = rng.standard_normal((1000, 1000))
    b = rng.standard_normal(1000)
    out["solve 1000"] = best(lambda: np.linalg.solve(a, b))
print(json.dumps(out))
"""


def run(which, repeat):
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    p = subprocess.run([sys.executable, "-c", CHILD, which, str(repeat)], capture_output=True, text=True, env=env)
    if p.returncode != 0:
        print(f"{which}: failed: {p.stderr.strip().splitlines()[-1:]}", file=sys.stderr)
        return {}
    return json.loads(p.stdout)


def run_cpp(path):
    """CPU milliseconds of the LU at n = 500, ours and Eigen's, from the
    Google Benchmark executable built from bench/linalg_bench.cpp."""
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
    p = subprocess.run([path, "--benchmark_filter=BM_lu_.*/500", "--benchmark_format=json",
                        "--benchmark_repetitions=3"], capture_output=True, text=True, env=env)
    if p.returncode != 0:
        print(f"{path}: failed", file=sys.stderr)
        return {}
    out = {}
    for b in json.loads(p.stdout)["benchmarks"]:
        if b.get("run_type") == "iteration":
            name = "ours" if "quadrel" in b["name"] else "eigen"
            out[name] = min(out.get(name, float("inf")), b["cpu_time"])
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cpp", help="the linalg_bench executable, for the LU against Eigen")
    args = parser.parse_args()
    print("load average before: %.2f %.2f %.2f" % os.getloadavg())
    names = ("quadrel", "xprec", "mpmath", "numpy")
    results = {name: {} for name in names}
    for _ in range(args.rounds):
        for name in names:
            for op, t in run(name, args.repeat).items():
                best_so_far = results[name].get(op)
                results[name][op] = t if best_so_far is None or t[0] < best_so_far[0] else best_so_far
    ours = results["quadrel"]
    peers = {name: results[name] for name in names[1:]}
    lu = run_cpp(args.cpp) if args.cpp else {}
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())
    print()
    def fmt(t):
        return "-" if t is None else f"{t[0]:.4g} ({t[1]:.4g})"

    print("| operation | quadrel.linalg, CPU (wall) s | peer | peer, CPU (wall) s | peer / quadrel (CPU) |")
    print("|---|---|---|---|---|")
    for op, peer in (("qr 200", "xprec"), ("svd 200", "xprec"), ("solve 40", "mpmath"), ("solve 1000", "numpy")):
        t, p = ours.get(op), peers[peer].get(op)
        ratio = f"{p[0] / t[0]:.3g}" if t and p else "-"
        print(f"| {op} | {fmt(t)} | {peer} | {fmt(p)} | {ratio} |")
    if lu:
        print(f"| lu 500 (C++) | {lu['ours'] / 1e3:.4g} (-) | Eigen PartialPivLU | {lu['eigen'] / 1e3:.4g} (-) | "
              f"{lu['eigen'] / lu['ours']:.3g} |")
    print()
    print("| operation | quadrel.linalg, CPU (wall) s |")
    print("|---|---|")
    for op, t in ours.items():
        if op not in ("qr 200", "svd 200", "solve 40", "solve 1000"):
            print(f"| {op} | {fmt(t)} |")


if __name__ == "__main__":
    main()
