"""Shared pieces of the dask tests: inputs in the (N, 2) row layout, the exact
value of rows, and the pairwise double-double sum of rows that the tests hand
to dask as a reduction."""
from fractions import Fraction

import numpy as np

import quadrel


def random_rows(n: int, seed: int, spread: float = 30.0) -> np.ndarray:
    """n normalised (hi, lo) rows, magnitudes over 2^-spread .. 2^spread, both signs."""
    rng = np.random.default_rng(seed)
    hi = rng.uniform(1.0, 2.0, n) * np.exp2(rng.uniform(-spread, spread, n).round())
    hi *= rng.choice([-1.0, 1.0], n)
    lo = hi * rng.uniform(-1.0, 1.0, n) * 2.0**-54
    rows = np.empty((n, 2))
    rows[:, 0] = hi + lo  # renormalise: the pair keeps its exact sum
    rows[:, 1] = lo - (rows[:, 0] - hi)
    return rows


def exact(row) -> Fraction:
    return Fraction(float(row[0])) + Fraction(float(row[1]))


def row_sum(rows, axis=0, keepdims=True):
    """Sum of (N, 2) rows as one (1, 2) row, by halves (a balanced tree of
    double-double additions).  The signature is the one dask.array.reduction
    passes to its chunk and aggregate functions."""
    rows = np.asarray(rows, dtype=np.float64).reshape(-1, 2)
    if len(rows) == 0:
        return np.zeros((1, 2))
    while len(rows) > 1:
        half = len(rows) // 2
        summed = quadrel.add_arrays(rows[:half], rows[half:2 * half])
        rows = summed if len(rows) % 2 == 0 else np.concatenate([summed, rows[-1:]])
    return rows


def sum_bound(rows) -> Fraction:
    """Error bound of any order of double-double additions of the rows:
    each addition errs by at most 4 u^2 (|a| + |b|) with u = 2^-53, and no
    row takes part in more than N - 1 additions."""
    n = len(rows)
    return Fraction(max(n - 1, 0)) * Fraction(2) ** -104 * sum(abs(exact(r)) for r in rows)
