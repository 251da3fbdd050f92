"""NumPy arrays of double-double numbers: quadrel.float128 against xprec's
ddouble, numpy-quaddtype's QuadPrecDType and quadrel's own (N, 2) functions.

Each library runs in a child process of its own (importing xprec changes
NumPy's state for the rest of the process).  Times are the minimum of several
runs, per element (per multiply-add for matmul), single thread, on arrays of
N = 1e5 elements (in cache) unless said otherwise.  Peers are installed by
`pip install ".[bench]"`; a peer that is missing or fails an operation shows
as "-".

    python3 bench/numpy_bench.py [--repeat R] [--quick]
"""

import argparse
import json
import subprocess
import sys
import timeit

import numpy as np

ELEMENTWISE = ["add", "subtract", "multiply", "divide", "sqrt", "exp", "log", "sin", "cos", "tan", "arctan"]
BINARY = {"add", "subtract", "multiply", "divide"}
# further float ufuncs, on the same values except where the domain asks for
# others: arccosh on [1.5, 3), arctanh on (-1, 1)
MORE = ["log2", "log10", "log1p", "expm1", "exp2", "cbrt", "arcsinh", "arccosh", "arctanh", "fabs", "rint", "sign",
        "reciprocal", "deg2rad", "spacing", "hypot", "copysign", "fmin", "fmax", "remainder", "floor_divide",
        "nextafter", "logaddexp", "logaddexp2", "heaviside", "float_power"]
SHIFTED = {"arccosh": (1.0, 1.0), "arctanh": (-1.25, 1 / 0.76)}  # (x + shift) * scale


def values(rng, n):
    """Numbers in [0.5, 2) with a full trailing part (as float64 rows)."""
    hi = rng.uniform(0.5, 2.0, n)
    lo = hi * rng.uniform(-1.0, 1.0, n) * 2.0**-53
    return np.ascontiguousarray(np.column_stack([hi, lo]))


def make_arrays(library, rows):
    """The library's array of the values in rows (hi, lo), or None."""
    if library == "quadrel":
        import quadrel

        return rows.view(quadrel.float128)[:, 0]
    if library == "xprec":
        import xprec

        return rows[:, 0].astype(xprec.ddouble) + rows[:, 1].astype(xprec.ddouble)
    if library == "quaddtype":
        from numpy_quaddtype import QuadPrecDType

        q = QuadPrecDType()
        return rows[:, 0].astype(q) + rows[:, 1].astype(q)
    if library == "rows":
        return rows
    raise ValueError(library)


def best(fn, per, repeat):
    """Seconds per unit of work (per = units in one call)."""
    t = timeit.Timer(fn)
    number = max(1, int(0.05 / max(t.timeit(1), 1e-7)))
    return min(t.repeat(number=number, repeat=repeat)) / number / per


def measure(library, n, repeat, matmul_size, big_n):
    rng = np.random.default_rng(1)
    results = {}
    a, b = make_arrays(library, values(rng, n)), make_arrays(library, values(rng, n))

    def attempt(name, fn, per):
        try:
            fn()
            results[name] = best(fn, per, repeat)
        except Exception as e:  # a peer without the operation
            results[name] = None
            print(f"{library} {name}: {type(e).__name__}: {e}", file=sys.stderr)

    if library == "rows":
        import quadrel

        for name, fn in [("add", quadrel.add_arrays), ("subtract", quadrel.sub_arrays),
                         ("multiply", quadrel.mul_arrays), ("divide", quadrel.div_arrays)]:  # fmt: skip
            attempt(name, lambda fn=fn: fn(a, b), n)
        if big_n:
            big_a, big_b = values(rng, big_n), values(rng, big_n)
            for name, fn in [("add", quadrel.add_arrays), ("multiply", quadrel.mul_arrays)]:
                attempt(name + " 1e7", lambda fn=fn: fn(big_a, big_b), big_n)
        return results
    for name in ELEMENTWISE:
        ufunc = getattr(np, name)
        if name in BINARY:
            attempt(name, lambda u=ufunc: u(a, b), n)
        else:
            attempt(name, lambda u=ufunc: u(a), n)
    for name in MORE:
        ufunc = getattr(np, name)
        if ufunc.nin == 2:
            attempt(name, lambda u=ufunc: u(a, b), n)
        else:
            shift, scale = SHIFTED.get(name, (0.0, 1.0))
            rows = values(np.random.default_rng(2), n)
            rows[:, 0] = (rows[:, 0] + shift) * scale
            rows[:, 1] *= scale
            x = make_arrays(library, rows)
            attempt(name, lambda u=ufunc, x=x: u(x), n)
    attempt("sum", lambda: np.sum(a), n)
    attempt("dot", lambda: np.dot(a, b), n)
    m = matmul_size
    ma = make_arrays(library, values(rng, m * m)).reshape(m, m)
    mb = make_arrays(library, values(rng, m * m)).reshape(m, m)
    attempt("matmul", lambda: ma @ mb, m**3)
    if big_n:
        big_a, big_b = make_arrays(library, values(rng, big_n)), make_arrays(library, values(rng, big_n))
        for name in ("add", "subtract", "multiply", "divide"):
            ufunc = getattr(np, name)
            attempt(name + " 1e7", lambda u=ufunc: u(big_a, big_b), big_n)
        if library == "quadrel":
            # NumPy's float64 a + b over the same bytes: 2N doubles per operand
            fa, fb = big_a.view(np.float64), big_b.view(np.float64)
            attempt("float64 a + b 1e7", lambda: fa + fb, big_n)
    return results


def run_child(library, args):
    cmd = [sys.executable, __file__, "--child", library, "--repeat", str(args.repeat)]
    if args.quick:
        cmd.append("--quick")
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        print(f"{library}: not measured ({done.stderr.strip().splitlines()[-1:]})", file=sys.stderr)
        return {}
    sys.stderr.write(done.stderr)
    return json.loads(done.stdout.strip().splitlines()[-1])


def ns(t):
    return "-" if t is None else f"{t * 1e9:.2f}" if t < 1e-8 else f"{t * 1e9:.1f}"


def ratio(ours, theirs):
    return "-" if ours is None or theirs is None else f"{theirs / ours:.1f}x"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--quick", action="store_true", help="smaller sizes, no N = 1e7 runs")
    parser.add_argument("--child", help=argparse.SUPPRESS)
    args = parser.parse_args()
    n, m, big = (10**4, 60, 0) if args.quick else (10**5, 300, 10**7)
    if args.child:
        print(json.dumps(measure(args.child, n, args.repeat, m, big)))
        return
    ours = run_child("quadrel", args)
    rows = run_child("rows", args)
    xp = run_child("xprec", args)
    qd = run_child("quaddtype", args)
    print(f"ns per element (matmul: per multiply-add, {m}x{m}), N = {n:.0e}, single thread\n")
    print("| operation | quadrel.float128 | (N, 2) functions | xprec | numpy-quaddtype | vs xprec | vs quaddtype |")
    print("|---|---|---|---|---|---|---|")
    for name in ELEMENTWISE + ["sum", "dot", "matmul"]:
        o = ours.get(name)
        print(f"| {name} | {ns(o)} | {ns(rows.get(name))} | {ns(xp.get(name))} | {ns(qd.get(name))} "
              f"| {ratio(o, xp.get(name))} | {ratio(o, qd.get(name))} |")
    print("\nFurther float ufuncs (arccosh on [1.5, 3), arctanh on (-0.99, 0.99), the others as above)\n")
    print("| ufunc | quadrel.float128 | xprec | numpy-quaddtype | vs xprec | vs quaddtype |")
    print("|---|---|---|---|---|---|")
    for name in MORE:
        o = ours.get(name)
        print(f"| {name} | {ns(o)} | {ns(xp.get(name))} | {ns(qd.get(name))} "
              f"| {ratio(o, xp.get(name))} | {ratio(o, qd.get(name))} |")
    if big:
        floor = ours.get("float64 a + b 1e7")
        print(f"\nN = 1e7 (outside the caches): ns per element; NumPy float64 a + b over the same bytes: {ns(floor)}\n")
        print("| operation | quadrel.float128 | throughput vs float64 a + b | (N, 2) functions | xprec |")
        print("|---|---|---|---|---|")
        for name in ("add", "subtract", "multiply", "divide"):
            o = ours.get(name + " 1e7")
            share = "-" if o is None or floor is None else f"{floor / o:.2f}"
            print(f"| {name} | {ns(o)} | {share} | {ns(rows.get(name + ' 1e7'))} | {ns(xp.get(name + ' 1e7'))} |")


if __name__ == "__main__":
    main()
