"""Rounding to decimals and NaN replacement on float128 data: quadrel.around
and the scalar's round, against exact decimal rounding of the exact value;
quadrel.nan_to_num, and np.nan_to_num, which has no route to float128."""

import math
import warnings
from decimal import ROUND_HALF_EVEN, Context, Decimal
from fractions import Fraction

import numpy as np
import pytest

import quadrel

Q = np.dtype(quadrel.float128)
F = quadrel.float128
EXACT = Context(prec=5000, Emin=-99999, Emax=99999)


def parts(hi, lo):
    return F(quadrel.float128.from_parts(hi, lo))


def bits(x):
    return np.asarray(x, dtype=Q).reshape(1).view(np.float64).tobytes()


def reference(x, d):
    """hi + lo rounded to d decimals in decimal arithmetic, ties to even, then
    the nearest pair (hi the double nearest, lo the double nearest the rest);
    a zero keeps x's sign, beyond the largest pair is inf."""
    hi, lo = np.asarray(x, dtype=Q).reshape(1).view(np.float64).tolist()
    if not math.isfinite(hi):
        return parts(hi, lo)
    exact = EXACT.add(Decimal(hi), Decimal(lo))
    r = Fraction(exact.quantize(Decimal(1).scaleb(-d), rounding=ROUND_HALF_EVEN, context=EXACT))
    if r == 0:
        return parts(math.copysign(0.0, hi), 0.0)
    if abs(r) > Fraction(*quadrel.finfo(Q).max.as_integer_ratio()):
        return parts(math.inf if r > 0 else -math.inf, 0.0)
    h = float(r)
    return parts(h, float(r - Fraction(h)))


THIRD = F(1) / F(3)
ROUND_CASES = [
    (F("2.675"), 2),  # its exact value lies above the tie
    (F("0.285"), 2),  # NumPy's x * 100 lands on 28.5 and rint goes to 28
    (F("1.005"), 2),
    (F("0.125"), 2),  # exact ties go to even
    (F("0.375"), 2),
    (F("2.5"), 0),
    (F("-2.5"), 0),
    (F("3.5"), 0),
    (F("1250"), -2),
    (F("1350"), -2),
    (F("-1234.5"), -1),
    (F("123456789.987654321"), -3),
    (parts(0.5, 1e-300), 0),  # a tie missed by 1e-300
    (parts(0.5, -1e-300), 0),
    (parts(2.5, 1e-300), 0),
    (parts(1.0, 1e-300), 5),
    (THIRD, 31),
    (THIRD, 33),
    (THIRD, 40),  # finer than the pair: the value back
    (F("1e-20"), 25),  # NumPy's 10^25 is only a double
    (F("1e-20"), 40),
    (F("1e-300"), 299),
    (F("1e-300"), 300),
    (parts(5e-324, 0.0), 1074),
    (F("-0.001"), 2),  # rounds to -0, as NumPy's rint keeps the sign
    (F("1e300"), 5),
    (F("1.7e308"), -308),  # rounds beyond the largest value: inf
    (F("-1.2e308"), -308),
    (F("1.7e308"), -309),
    (parts(-0.0, 0.0), 3),
    (parts(math.inf, 0.0), 2),
    (parts(-math.inf, 0.0), -2),
    (parts(math.nan, 0.0), 2),
]


@pytest.mark.parametrize("x, d", ROUND_CASES, ids=lambda v: str(v))
def test_every_rounding_route_gives_the_pair_nearest_the_exact_decimal(x, d):
    expected = bits(reference(x, d))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)  # an overflow to inf warns, as float64's does
        results = [quadrel.around(np.array([x]), d), quadrel.around(x, d), x.round(d), np.round(x, d),
                   np.around(x, d), round(x, d)]
    for result in results:
        assert bits(result) == expected, (result, reference(x, d))
    assert all(type(r) is F for r in results[1:]), [type(r) for r in results]


def test_around_on_random_pairs_and_decimals_against_the_exact_rounding():
    rng = np.random.default_rng(7)
    hi = rng.uniform(-1, 1, 300) * 10.0 ** rng.integers(-30, 30, 300)
    x = (np.array(hi, dtype=Q) / np.array(rng.uniform(1, 3, 300), dtype=Q)).reshape(20, 15)
    for d in (-25, -3, 0, 1, 7, 22, 23, 35):
        got = quadrel.around(x, d)
        assert got.dtype == Q and got.shape == x.shape
        assert got.tobytes() == b"".join(bits(reference(v, d)) for v in x.reshape(-1)), d


def test_around_writes_out_and_leaves_other_types_to_numpy():
    x = np.array([1.25, 2.5, -0.35], dtype=Q)
    out = np.empty(3, dtype=Q)
    assert quadrel.around(x, 1, out=out) is out and out.tobytes() == quadrel.around(x, 1).tobytes()
    swapped = x.astype(Q.newbyteorder(">"))
    assert quadrel.around(swapped, 1).tobytes() == out.tobytes()
    assert quadrel.around(np.array([2.675]), 2).dtype == np.float64
    with pytest.raises(TypeError):
        quadrel.around(x, 1.5)


@pytest.mark.parametrize(
    "x, expected",
    [(F("2.5"), 2), (F("3.5"), 4), (parts(2.5, 1e-300), 3), (F("-2.5"), -2), (parts(2.0**80, 1.0), 2**80 + 1)],
    ids=str,
)
def test_round_without_digits_gives_the_nearest_int_ties_to_even(x, expected):
    assert round(x) == expected and type(round(x)) is int


def test_round_without_digits_refuses_nan_and_inf_as_float_does():
    with pytest.raises(ValueError):
        round(parts(math.nan, 0.0))
    with pytest.raises(OverflowError):
        round(parts(math.inf, 0.0))


# ---- nan_to_num ----------------------------------------------------------------------


def nan_to_num_cases():
    x = np.array([math.nan, math.inf, -math.inf, 0, -0.0], dtype=Q)
    x[3] = THIRD
    big = quadrel.finfo(Q).max
    return x, [0, big, -big, THIRD, parts(-0.0, 0.0)]


def test_nan_to_num_replaces_with_float128_values():
    x, expected = nan_to_num_cases()
    before = x.tobytes()
    got = quadrel.nan_to_num(x)
    assert got.dtype == Q and got.tobytes() == b"".join(bits(e) for e in expected)
    assert x.tobytes() == before
    chosen = quadrel.nan_to_num(x, nan=THIRD, posinf=2.5, neginf=quadrel.Float128("-0.1"))
    assert chosen[:3].tobytes() == bits(THIRD) + bits(F(2.5)) + bits(F("-0.1"))
    assert quadrel.nan_to_num(x, copy=False) is x and x.tobytes() == got.tobytes()
    scalar = quadrel.nan_to_num(parts(math.nan, 0.0))
    assert type(scalar) is F and scalar == 0
    swapped = nan_to_num_cases()[0].astype(Q.newbyteorder(">"))
    assert quadrel.nan_to_num(swapped).astype(Q).tobytes() == got.tobytes()
    assert quadrel.nan_to_num(np.array([math.nan])).dtype == np.float64


def test_numpy_nan_to_num_works_in_float128_or_fails_in_finfo():
    x, expected = nan_to_num_cases()
    try:
        got = np.nan_to_num(x)
    except (AttributeError, ValueError) as error:
        # np.finfo has no public way to describe a type NumPy does not own
        assert "finfo" in str(error) or "quadrel.float128" in str(error), repr(error)
        pytest.xfail(f"np.finfo knows NumPy's own types only: {error!r}")
    assert got.dtype == Q and got.tobytes() == b"".join(bits(e) for e in expected)
