"""A long accurate sum and a matrix product over a dask cluster.

Run with:  bash tools/install.sh ".[dask]" && .venv/bin/python examples/dask_sum.py [SCHEDULER]

Without an argument the script starts a cluster of two worker processes on
this machine (loopback only) and closes it at the end; with the address of a
running scheduler, such as tcp://scheduler:8786, it uses that cluster.
Every worker needs quadrel (and NumPy) installed in the same version as here.
"""
# dask's functions carry no type annotations; everything else is checked strictly
# mypy: disable-error-code="no-untyped-call"
import sys
from fractions import Fraction

import dask.array as da
import numpy as np
from distributed import Client, LocalCluster

import quadrel
from quadrel import Float128

N = 2_000_000
CHUNK = 250_000


def row_sum(rows: np.ndarray, axis: int = 0, keepdims: bool = True) -> np.ndarray:
    """Double-double sum of (N, 2) rows as one (1, 2) row, by halves."""
    rows = np.asarray(rows, dtype=np.float64).reshape(-1, 2)
    if len(rows) == 0:
        return np.zeros((1, 2))
    while len(rows) > 1:
        half = len(rows) // 2
        summed = quadrel.add_arrays(rows[:half], rows[half:2 * half])
        rows = summed if len(rows) % 2 == 0 else np.concatenate([summed, rows[-1:]])
    return rows


def as_rows(values: np.ndarray) -> np.ndarray:
    """float64 values as (N, 2) rows (value, 0)."""
    return np.stack([values, np.zeros_like(values)], axis=1)


def telescoping_sum(client: Client) -> None:
    # sum of 1/(k (k + 1)) for k = 1 .. N is exactly 1 - 1/(N + 1);
    # k (k + 1) is exact in float64 here, each quotient is a double-double
    k = da.arange(1, N + 1, chunks=CHUNK, dtype=np.float64)
    ones = da.map_blocks(as_rows, da.ones_like(k), new_axis=1, chunks=(CHUNK, 2), dtype=np.float64)
    denominators = da.map_blocks(as_rows, k * (k + 1), new_axis=1, chunks=(CHUNK, 2), dtype=np.float64)
    terms = da.map_blocks(quadrel.div_arrays, ones, denominators, dtype=np.float64)
    total = da.reduction(terms, row_sum, row_sum, axis=0, keepdims=True, dtype=np.float64,
                         concatenate=True)
    hi, lo = client.compute(total).result()[0]
    got = Fraction(float(hi)) + Fraction(float(lo))
    exact = 1 - Fraction(1, N + 1)
    plain = client.compute((1.0 / (k * (k + 1))).sum()).result()
    print(f"sum of 1/(k(k+1)), k = 1 .. {N:,}, over {len(client.scheduler_info()['workers'])} workers")
    print("  double-double:", Float128(float(hi)) + Float128(float(lo)))
    print(f"  error        : {float(abs(got - exact)):.2e}")
    print(f"  float64 error: {float(abs(Fraction(float(plain)) - exact)):.2e}")
    assert abs(got - exact) < Fraction(1, 10**28)


def float128_sum_and_product(client: Client) -> None:
    # the same sum with the float128 dtype: plain NumPy code on dask chunks
    k = da.arange(1, N + 1, chunks=CHUNK, dtype=np.float64).astype(quadrel.float128)
    total = client.compute((1 / (k * (k + 1))).sum()).result()
    exact = 1 - Fraction(1, N + 1)
    hi, lo = total.parts()
    print("float128 dtype:", total, f" error {float(abs(Fraction(hi) + Fraction(lo) - exact)):.2e}")
    assert abs(Fraction(hi) + Fraction(lo) - exact) < Fraction(1, 10**28)

    # a matrix product in blocks: A @ B with A[i, j] = 1/(i + j + 1) (Hilbert)
    # and B = A, against the same product on one machine
    n = 120
    i = np.arange(n, dtype=np.float64)
    one = np.ones(1, dtype=quadrel.float128)
    a = one / (i[:, None] + i[None, :] + 1).astype(quadrel.float128)
    blocks = da.from_array(a, chunks=40)
    product = client.compute(blocks @ blocks).result()
    local = a @ a
    worst = float(np.abs(((product - local) / local).astype(np.float64)).max())
    print(f"Hilbert {n} x {n} squared over the cluster: largest relative difference "
          f"to one machine {worst:.1e}")
    assert worst < 1e-29


def main() -> None:
    if len(sys.argv) > 1:
        with Client(sys.argv[1]) as client:
            telescoping_sum(client)
            float128_sum_and_product(client)
        return
    with LocalCluster(n_workers=2, threads_per_worker=1, host="127.0.0.1",
                      dashboard_address=None) as cluster, Client(cluster) as client:
        telescoping_sum(client)
        float128_sum_and_product(client)


if __name__ == "__main__":
    main()
