"""Cancellation in polynomial evaluation and in a dot product.

p(x) = (x - 2)^9, expanded into its ten monomial coefficients and evaluated
by Horner's rule near its root x = 2.  The relative error of a Horner
evaluation grows with the condition number ((x + 2) / |x - 2|)^9, about 1e23 at
x = 2 +- 0.01: float64 (16 digits) returns rounding noise there, while the same
Horner loop in Float128 (32 digits), and over all points at once with the array
functions, keeps 9 to 16 digits.  The exact value (Python fractions) is the
judge.

Run with:  python examples/polynomial.py
"""
from fractions import Fraction
from math import comb, log10

import numpy as np
import numpy.typing as npt

import quadrel
from quadrel import Float128

DEGREE = 9
# coefficients of (x - 2)^9, highest power first
COEFFS = [comb(DEGREE, k) * (-2) ** k for k in range(DEGREE + 1)]


def horner_float64(x: float) -> float:
    acc = 0.0
    for c in COEFFS:
        acc = acc * x + c
    return acc


def horner_float128(x: Float128) -> Float128:
    acc = Float128()
    for c in COEFFS:
        acc = acc * x + Float128(c)
    return acc


def horner_arrays(xs: npt.NDArray[np.float64]) -> npt.NDArray[np.float64]:
    """Horner's rule on every row of an (N, 2) array at once."""
    acc = np.zeros_like(xs)
    for c in COEFFS:
        coeff = np.tile([float(c), 0.0], (len(xs), 1))
        acc = quadrel.add_arrays(quadrel.mul_arrays(acc, xs), coeff)
    return acc


def exact(x: float) -> Fraction:
    return (Fraction(x) - 2) ** DEGREE


def as_fraction(x: Float128) -> Fraction:
    # 32 significant digits of the value: enough to count correct digits
    return Fraction(str(x))


def correct_digits(value: Fraction, reference: Fraction) -> float:
    if value == reference:
        return 32.0
    return max(0.0, min(32.0, -log10(abs((value - reference) / reference))))


def main() -> None:
    points = [2.0 + k * 1e-2 for k in (-8, -4, -2, -1, 1, 3, 5)]
    print(f"(x - 2)^9 by Horner's rule on the expanded coefficients")
    print(f"{'x':>8}  {'exact':>12}  {'float64':>12}  {'Float128':>38}  digits f64 / F128 / arrays")
    rows = quadrel.add_arrays(np.array([[x, 0.0] for x in points]), np.zeros((len(points), 2)))
    by_arrays = horner_arrays(rows)
    worst = {"float64": 32.0, "Float128": 32.0, "arrays": 32.0}
    for i, x in enumerate(points):
        ref = exact(x)
        f64 = horner_float64(x)
        f128 = horner_float128(Float128(x))
        arr = Fraction(by_arrays[i, 0]) + Fraction(by_arrays[i, 1])
        digits = {
            "float64": correct_digits(Fraction(f64), ref),
            "Float128": correct_digits(as_fraction(f128), ref),
            "arrays": correct_digits(arr, ref),
        }
        for k, d in digits.items():
            worst[k] = min(worst[k], d)
        print(f"{x:8.3f}  {float(ref):12.4e}  {f64:12.4e}  {str(f128):>38}  "
              f"{digits['float64']:4.1f} / {digits['Float128']:4.1f} / {digits['arrays']:4.1f}")
    print("fewest correct digits:", ", ".join(f"{k} {v:.1f}" for k, v in worst.items()))
    assert worst["float64"] < 2
    assert worst["Float128"] > 8 and worst["arrays"] > 8

    # A dot product whose terms cancel: two products of size 1e16 leave
    # 2 + 1e16 * 2^-52 = 4.2204460492503130808...; float64 rounds the first
    # product and keeps only 5.0 of it.
    u = [1e16, 1.0, -1e16, 1.0]
    v = [1.0 + 2**-52, 1.0, 1.0, 1.0]
    exact_dot = sum((Fraction(a) * Fraction(b) for a, b in zip(u, v)), Fraction(0))
    plain = sum(a * b for a, b in zip(u, v))
    dot = Float128()
    for a, b in zip(u, v):
        dot += Float128(a) * Float128(b)
    print()
    print(f"dot product: exact {float(exact_dot)!r}, float64 {plain!r}, Float128 {dot}")
    assert correct_digits(as_fraction(dot), exact_dot) > 30
    assert correct_digits(Fraction(plain), exact_dot) < 1


if __name__ == "__main__":
    main()
