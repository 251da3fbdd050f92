"""add_arrays, sub_arrays, mul_arrays, div_arrays against NumPy's a + b on the
same (N, 2) float64 arrays, N = 1e3, 1e5, 1e7.

NumPy's a + b reads the same two arrays and writes one array of the same size,
so it is the memory floor: at N = 1e7 the arrays (160 MB each) are far outside
the caches.  Times are the minimum of several runs (the machine may be shared).

    python3 bench/arrays_bench.py [--repeat R]
"""

import argparse
import timeit

import numpy as np

import quadrel

OPS = [
    ("add_arrays", quadrel.add_arrays),
    ("sub_arrays", quadrel.sub_arrays),
    ("mul_arrays", quadrel.mul_arrays),
    ("div_arrays", quadrel.div_arrays),
]


def rows(rng, n):
    hi = rng.uniform(0.5, 2.0, n)
    lo = hi * rng.uniform(-1.0, 1.0, n) * 2.0**-53
    return np.ascontiguousarray(np.column_stack([hi, lo]))


def best_time(fn, n, repeat):
    number = max(1, int(2e6 // n))
    return min(timeit.repeat(fn, number=number, repeat=repeat)) / number


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()
    rng = np.random.default_rng(1)
    print("| N | operation | time per call | ns per row | throughput vs NumPy a + b |")
    print("|---|---|---|---|---|")
    for n in (10**3, 10**5, 10**7):
        a, b = rows(rng, n), rows(rng, n)
        floor = best_time(lambda: a + b, n, args.repeat)
        print(f"| {n:.0e} | NumPy a + b | {floor * 1e6:.1f} us | {floor / n * 1e9:.2f} | 1.00 |")
        for name, fn in OPS:
            t = best_time(lambda: fn(a, b), n, args.repeat)
            print(f"| {n:.0e} | {name} | {t * 1e6:.1f} us | {t / n * 1e9:.2f} | {floor / t:.2f} |")
        del a, b


if __name__ == "__main__":
    main()
