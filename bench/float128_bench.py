"""Float128 against gmpy2 (mpfr at 106 bits) and mpmath (mp.prec = 106):
a * b, a + b, a / b, c += b, construction from text, conversion to text,
formatting to 40 significant digits and a pickle round trip (n/a where a
peer has no such operation).

Each figure is the minimum over several runs of the mean time per operation,
measured with timeit in one process (the machine may be shared).  gmpy2 is a
benchmark dependency only (pip install gmpy2).

    python3 bench/float128_bench.py [--repeat R]
"""

import argparse
import pickle
import timeit

import gmpy2
import mpmath

import quadrel

TEXT_A = "1.2345678901234567890123456789012"
TEXT_B = "3.3000000000000000000000000000001"

CASES = [
    ("a * b", "a * b"),
    ("a + b", "a + b"),
    ("a / b", "a / b"),
    ("from text", "make(text)"),
    ("to text", "str(a)"),
    ("c += b", "c = a; c += b"),
    ("format .40e", "format(a, '.40e')"),
    ("pickle round trip", "loads(dumps(a))"),
]


def peers():
    gmpy2.set_context(gmpy2.context(precision=106))
    mpmath.mp.prec = 106
    return [
        ("quadrel.Float128", quadrel.Float128),
        ("gmpy2.mpfr (106 bits)", gmpy2.mpfr),
        ("mpmath.mpf (prec 106)", mpmath.mpf),
    ]


def time_per_op(stmt, env, repeat, number=200_000):
    try:
        exec(stmt, dict(env))
    except (TypeError, ValueError):
        return None  # the peer has no such operation
    return min(timeit.repeat(stmt, globals=env, number=number, repeat=repeat)) / number


def ns(t):
    return "n/a" if t is None else f"{t * 1e9:.0f} ns"


def ratio(num, den, digits):
    return "n/a" if num is None or den is None else f"{num / den:.{digits}f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()
    libs = peers()
    times = {}
    for name, make in libs:
        env = {"a": make(TEXT_A), "b": make(TEXT_B), "make": make, "text": TEXT_A,
               "dumps": pickle.dumps, "loads": pickle.loads}
        for label, stmt in CASES:
            times[name, label] = time_per_op(stmt, env, args.repeat)
    q, g, m = (name for name, _ in libs)
    print("| operation | " + " | ".join(name for name, _ in libs) + " | Float128 / gmpy2 | mpmath / Float128 |")
    print("|---|---|---|---|---|---|")
    for label, _ in CASES:
        row = " | ".join(ns(times[name, label]) for name, _ in libs)
        print(f"| {label} | {row} | {ratio(times[q, label], times[g, label], 2)} | {ratio(times[m, label], times[q, label], 1)} |")


if __name__ == "__main__":
    main()
