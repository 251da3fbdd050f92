"""Elementary functions accurate across their whole ranges, through the
Python module: log near 1 (and pow through it), sin/cos/tan of mid-size
arguments, sinh/tanh near 0, and the complex functions near overflow.
References from mpmath at 400 bits."""

import math

import mpmath
import pytest

import quadrel
from quadrel import Complex128, Float128

F = Float128
C = Complex128

mpmath.mp.prec = 400


def exact(x):
    """The value hi + lo of a Float128, to about 1e-48 relative: a double h
    within an ulp or so of hi, plus the printed digits of x - h (that
    difference of a double-double and a nearby double is exact)."""
    h = float(str(x))
    return mpmath.mpf(h) + mpmath.mpf(str(x - F(h)))


def rel_err(x, ref):
    return abs(exact(x) - ref) / abs(ref)


@pytest.mark.parametrize("text", ["1.0000000001", "1.00000000001", "0.99999999999", "1.2", "0.8"])
def test_log_near_one_is_relatively_accurate(text):
    x = F(text)
    assert rel_err(quadrel.log(x), mpmath.log(exact(x))) < 1e-31


def test_pow_through_the_logarithm_near_one():
    base = F(1.0000000000243279) + F(-8.83e-17)
    e = F(2.57e13)
    assert rel_err(quadrel.pow(base, e), mpmath.power(exact(base), exact(e))) < 1e-29


@pytest.mark.parametrize("x", [1e10, 1.4e16, 1647099.3291652857, 123456789.0])
def test_sin_cos_tan_of_mid_size_arguments(x):
    ref = mpmath.mpf(x)
    assert abs(exact(quadrel.sin(F(x))) - mpmath.sin(ref)) < 1e-31
    assert abs(exact(quadrel.cos(F(x))) - mpmath.cos(ref)) < 1e-31
    assert rel_err(quadrel.tan(F(x)), mpmath.tan(ref)) < 1e-30


@pytest.mark.parametrize("x", [9.9e-5, 1e-4, 2e-4, 0.3, -0.75, 1e-20])
def test_sinh_and_tanh_near_zero(x):
    ref = mpmath.mpf(x)
    assert rel_err(quadrel.sinh(F(x)), mpmath.sinh(ref)) < 1e-31
    assert rel_err(quadrel.tanh(F(x)), mpmath.tanh(ref)) < 1e-31


def parts(z):
    return float(str(z.real())), float(str(z.imag()))


@pytest.mark.parametrize(
    "name, z, expected",
    [
        ("tan", (1.0, 800.0), (0.0, 1.0)),
        ("tanh", (800.0, 0.0), (1.0, 0.0)),
        ("tan", (0.0, 1000.0), (0.0, 1.0)),
        ("sin", (0.0, 800.0), (0.0, math.inf)),
        ("sinh", (800.0, 0.0), (math.inf, 0.0)),
        ("cos", (0.0, 1000.0), (math.inf, -0.0)),
    ],
)
def test_complex_functions_stay_finite_where_the_result_is(name, z, expected):
    re, im = parts(getattr(quadrel, name)(C(*z)))
    assert (re, im) == expected
    assert math.copysign(1.0, re) == math.copysign(1.0, expected[0])
    assert math.copysign(1.0, im) == math.copysign(1.0, expected[1])


def test_complex_sine_with_a_tiny_real_part_near_overflow():
    z = quadrel.sin(C(1e-300, 800.0))
    ref = mpmath.mpf(1e-300) * mpmath.cosh(800)
    assert rel_err(z.real(), ref) < 2e-29
    assert str(z.imag()) == "inf"


def test_complex_tangent_keeps_its_small_real_part():
    z = quadrel.tan(C(0.5, 40.0))
    ref = mpmath.tan(mpmath.mpc(0.5, 40))
    assert rel_err(z.real(), ref.real) < 2e-30
    assert rel_err(z.imag(), ref.imag) < 1e-31
