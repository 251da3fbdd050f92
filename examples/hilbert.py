"""An ill-conditioned linear system: the Hilbert matrix.

H[i][j] = 1 / (i + j + 1) is the classic badly conditioned matrix: its
condition number grows about thirtyfold with each added row, to 3.5e13 for
n = 10.  We solve H x = b with b = H (1, ..., 1), whose exact solution is all
ones, by Gaussian elimination:

* in float64 (numpy.linalg.solve),
* in Float128, one value at a time,
* with the array functions, each elimination step applied to whole rows of
  (hi, lo) pairs at once,

and count the correct digits against mpmath at 50 digits.  A solve loses
about log10(condition number) digits, out of 16 in float64 and 32 in
double-double.

Run with:  python examples/hilbert.py
"""
from math import log10

import mpmath  # type: ignore[import-untyped, unused-ignore]
import numpy as np
import numpy.typing as npt

import quadrel
from quadrel import Float128


def solve_float128(n: int) -> list[Float128]:
    one = Float128(1.0)
    a = [[one / Float128(float(i + j + 1)) for j in range(n)] for i in range(n)]
    for row in a:
        total = Float128()
        for v in row:
            total += v
        row.append(total)
    for k in range(n):
        for i in range(k + 1, n):
            f = a[i][k] / a[k][k]
            for j in range(k, n + 1):
                a[i][j] = a[i][j] - f * a[k][j]
    x = [Float128()] * n
    for i in reversed(range(n)):
        x[i] = a[i][n] / a[i][i]
        for r in range(i):
            a[r][n] = a[r][n] - a[r][i] * x[i]
    return x


def solve_arrays(n: int) -> npt.NDArray[np.float64]:
    """The same elimination, each step on whole rows of (hi, lo) pairs."""
    ones = np.tile([1.0, 0.0], (n * n, 1))
    denominators = np.array([[float(i + j + 1), 0.0] for i in range(n) for j in range(n)])
    h = quadrel.div_arrays(ones, denominators).reshape(n, n, 2)
    b = np.zeros((n, 2))
    for j in range(n):
        b = quadrel.add_arrays(b, h[:, j])
    a = np.concatenate([h, b.reshape(n, 1, 2)], axis=1)  # augmented rows, shape (n, n + 1, 2)
    for k in range(n - 1):
        m = n - k - 1
        pivot = np.tile(a[k, k], (m, 1))
        f = quadrel.div_arrays(a[k + 1:, k], pivot)
        rows = a[k + 1:, k:].reshape(-1, 2)
        f_rep = np.repeat(f, n + 1 - k, axis=0)
        pivot_row = np.tile(a[k, k:], (m, 1))
        a[k + 1:, k:] = quadrel.sub_arrays(rows, quadrel.mul_arrays(f_rep, pivot_row)).reshape(m, n + 1 - k, 2)
    x = np.zeros((n, 2))
    for i in reversed(range(n)):
        x[i] = quadrel.div_arrays(a[i, n:n + 1], a[i, i:i + 1])[0]
        if i > 0:
            xi = np.tile(x[i], (i, 1))
            a[:i, n] = quadrel.sub_arrays(a[:i, n], quadrel.mul_arrays(a[:i, i], xi))
    return x


def solve_float64(n: int) -> npt.NDArray[np.float64]:
    h = np.array([[1.0 / (i + j + 1) for j in range(n)] for i in range(n)])
    return np.linalg.solve(h, h.sum(axis=1))


mpmath.mp.dps = 50  # every mpmath number below carries 50 digits


def solve_mpmath(n: int) -> list[mpmath.mpf]:
    h = mpmath.hilbert(n)
    x = mpmath.lu_solve(h, h * mpmath.ones(n, 1))
    return [x[i] for i in range(n)]


def digits(values: list[mpmath.mpf], reference: list[mpmath.mpf]) -> float:
    worst = max(abs((v - r) / r) for v, r in zip(values, reference))
    return 50.0 if worst == 0 else max(0.0, -log10(float(worst)))


def main() -> None:
    print("Hilbert system H x = H (1, ..., 1): correct digits of x, against mpmath at 50 digits")
    print(f"{'n':>3}  {'cond(H)':>9}  {'float64':>7}  {'Float128':>8}  {'arrays':>6}")
    for n in (4, 6, 8, 10, 12):
        reference = solve_mpmath(n)
        cond = mpmath.cond(mpmath.hilbert(n))
        f64 = [mpmath.mpf(v) for v in solve_float64(n)]
        f128 = solve_float128(n)
        arr = solve_arrays(n)
        d64 = digits(f64, reference)
        d128 = digits([mpmath.mpf(str(v)) for v in f128], reference)
        darr = digits([mpmath.mpf(hi) + mpmath.mpf(lo) for hi, lo in arr], reference)
        print(f"{n:3d}  {float(cond):9.1e}  {d64:7.1f}  {d128:8.1f}  {darr:6.1f}")
        # both double-double solvers run the same operations in the same order
        assert [str(v) for v in f128] == [str(Float128(hi) + Float128(lo)) for hi, lo in arr]
        assert d128 > d64 + 12
        assert d128 + log10(float(cond)) > 28


if __name__ == "__main__":
    main()
