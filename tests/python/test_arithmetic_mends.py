"""The arithmetic near its edges, from Python: exact fmod and round, integral
exponents with trailing parts, division and square root of tiny numbers,
scaled complex products and quotients, and very long decimal texts.  Each
case is a wrong result the module used to give; references are exact
(fractions) or mpmath at 300 bits."""

from fractions import Fraction
import math

import mpmath
import numpy as np
import pytest

import quadrel
from quadrel import Complex128, Float128

mpmath.mp.prec = 300

F = Float128
C = Complex128

# 32 printed digits are truncated: a printed value lies within one unit of
# its 32nd digit (at most 1e-30 relative) of the value itself
PRINTED = Fraction(2, 10**30)


def printed(x):
    return Fraction(str(x))


def mp_fraction(v):
    """The exact value of an mpmath number."""
    man, exp = v.man_exp
    return Fraction(man) * Fraction(2) ** exp


def close(x, exact, rel=PRINTED):
    """x as printed agrees with the exact value to its 32 digits."""
    exact = Fraction(exact)
    if exact == 0:
        return printed(x) == 0
    return abs(printed(x) - exact) <= rel * abs(exact)


def pair_of_text(text):
    """The (hi, lo) pair nearest to a decimal text, as exact fractions."""
    v = Fraction(text)
    hi = float(v)
    return Fraction(hi) + Fraction(float(v - Fraction(hi)))


def exact_fmod(a, b):
    q = a / b
    n = math.trunc(q)
    return a - n * b


@pytest.mark.parametrize(
    "a_text, b_text",
    [("0.9", "0.3"), ("7", "0.7"), ("3", "0.3"), ("1e40", "7"), ("1.5", "1e-300"), ("-0.9", "0.3")],
)
def test_fmod_is_exact(a_text, b_text):
    r = quadrel.fmod(F(a_text), F(b_text))
    exact = exact_fmod(pair_of_text(a_text), pair_of_text(b_text))
    assert close(r, exact)
    assert (printed(r) > 0) == (exact > 0)


def test_fmod_of_doubles_with_huge_quotients():
    assert quadrel.fmod(F(1e40), F(7.0)) == F(4.0)
    r = quadrel.fmod(F(2.5), F(1e-300))
    assert close(r, exact_fmod(Fraction(2.5), Fraction(1e-300)))
    # (2^k + 2^(k-52)) mod 3 is 0, 1 or 2 exactly
    for k in range(40, 1000):
        a = 2**k + 2 ** (k - 52)
        assert quadrel.fmod(F(float(a)), F(3.0)) == F(float(a % 3)), k


def test_round_does_not_push_a_trailing_part_below_a_half_up():
    assert quadrel.round(F("4503599627370496.49999999999999994")) == F(4503599627370496.0)
    assert quadrel.round(-F("4503599627370496.49999999999999994")) == F(-4503599627370496.0)
    assert quadrel.round(F("4503599627370496.5")) == F(4503599627370497.0)


def test_integral_exponents_with_trailing_parts():
    assert quadrel.pow(F(-1.0), F("1152921504606846977")) == F(-1.0)
    assert quadrel.pow(F(-1.0), F("1152921504606846978")) == F(1.0)
    z = quadrel.pow(F(-0.0), F("9007199254740993"))
    assert z == F(0.0) and str(z).startswith("-")
    assert str(quadrel.pow(F(-0.0), -F("9007199254740993"))) == "-inf"
    assert quadrel.isnan(quadrel.pow(F(-2.0), F("1152921504606846976.5")))


def test_long_mantissas_with_matching_exponents():
    assert F("1" + "0" * 2_000_000 + "e-2000000") == F(1.0)
    big = F("0." + "0" * 2_000_000 + "1e2500000")
    assert quadrel.isinf(big) and big > F(0.0)
    assert F("0." + "0" * 2_000_000 + "25e2000000") == F(0.25)


def test_division_of_tiny_numbers():
    a, b = 1.208379432558254e-316, 1.6064871297668285e-312
    q = F(a) / F(b)
    assert close(q, Fraction(a) / Fraction(b))
    assert float(str(q)) == 7.521874344138958e-05  # a plain double division gets this far


def test_division_rows_of_tiny_numbers_in_the_array_loops():
    # rows with a leading part below 2^-968 go to the same division, at every
    # position of a block
    a, b = 1.208379432558254e-316, 1.6064871297668285e-312
    exact = Fraction(a) / Fraction(b)
    for position in range(9):
        num = np.array([[1.0, 0.0]] * 9)
        den = np.array([[3.0, 0.0]] * 9)
        num[position] = (a, 0.0)
        den[position] = (b, 0.0)
        hi, lo = quadrel.div_arrays(num, den)[position]
        assert abs(Fraction(hi) + Fraction(lo) - exact) <= abs(exact) * Fraction(1, 2**100), position


@pytest.mark.parametrize("x", [2.2250738585072019e-308, 1e-300, 5e-324, 1e-310])
def test_square_root_of_tiny_numbers(x):
    r = quadrel.sqrt(F(x))
    assert abs(printed(r) - mp_fraction(mpmath.sqrt(mpmath.mpf(x)))) <= 2 * PRINTED * printed(r)


def test_complex_quotients_near_the_ends_of_the_range():
    z = C(1e308, 0.0) / C(1e308, 1e308)
    assert z.real() == F(0.5) and z.imag() == F(-0.5)
    z = C(1e308, 1e308) / C(1e308, 1e308)
    assert z.real() == F(1.0) and z.imag() == F(0.0)
    z = C(1.5e-323, 2e-323) / C(5e-324, 1e-323)  # (3 + 4i) / (1 + 2i)
    assert close(z.real(), Fraction(11, 5)) and close(z.imag(), Fraction(-2, 5))


def test_complex_product_with_overflowing_partial_products():
    z = C(1e200, 1e200) * C(1e200, 1e200)
    assert z.real() == F(0.0)
    assert quadrel.isinf(z.imag()) and z.imag() > F(0.0)
