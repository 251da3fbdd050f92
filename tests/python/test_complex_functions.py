"""The complex exponential, logarithm, square root and power, arg, polar,
proj and conj of the module and of Complex128, against mpmath."""

import math
import random

import mpmath
import pytest

import quadrel
from quadrel import Complex128, Float128

mpmath.mp.prec = 300


def exact(x):
    """The exact value of a Float128, from its two parts."""
    hi, lo = x.parts()
    return mpmath.mpf(hi) + mpmath.mpf(lo)


def mpc(z):
    return mpmath.mpc(exact(z.real()), exact(z.imag()))


def normwise_error(got, ref):
    return abs(mpc(got) - ref) / abs(ref)


def random_arguments(count, seed):
    rng = random.Random(seed)
    for _ in range(count):
        r = 10.0 ** rng.uniform(-3, 1.5)
        t = rng.uniform(-math.pi, math.pi)
        yield Complex128(r * math.cos(t), r * math.sin(t))


@pytest.mark.parametrize(
    "function, reference, bound",
    [
        (quadrel.cexp, mpmath.exp, 1e-30),
        (quadrel.clog, mpmath.log, 1e-30),
        (quadrel.csqrt, mpmath.sqrt, 1e-30),
    ],
)
def test_functions_agree_with_mpmath(function, reference, bound):
    for z in random_arguments(200, 23):
        got = function(z)
        assert isinstance(got, Complex128)
        assert normwise_error(got, reference(mpc(z))) <= bound, z


def test_power_with_complex_and_real_exponents():
    for z, w in zip(random_arguments(100, 1), random_arguments(100, 2)):
        ref = mpmath.power(mpc(z), mpc(w))
        assert normwise_error(quadrel.cpow(z, w), ref) <= 1e-28
        assert normwise_error(z**w, ref) <= 1e-28
        r = w.real()
        ref = mpmath.power(mpc(z), exact(r))
        assert normwise_error(quadrel.cpow(z, r), ref) <= 1e-28
        assert normwise_error(z**r, ref) <= 1e-28


def test_float128_arguments_keep_the_real_functions():
    # Python numbers convert to Complex128 only, as for sin
    assert isinstance(quadrel.cexp(1 + 2j), Complex128)
    assert isinstance(quadrel.cexp(2.0), Complex128)
    assert isinstance(quadrel.sqrt(Float128(2.0)), Float128)
    assert isinstance(quadrel.cpow(1 + 1j, Float128(2.0)), Complex128)
    assert isinstance(quadrel.pow(Float128(2.0), Float128(0.5)), Float128)


@pytest.mark.parametrize(
    "z, expected",
    [
        (Complex128(-0.0, 0.0), (-math.inf, math.pi)),  # log
        (Complex128(0.0, 0.0), (-math.inf, 0.0)),
        (Complex128(-math.inf, math.inf), (math.inf, 3 * math.pi / 4)),
        (Complex128(math.nan, math.inf), (math.inf, math.nan)),
    ],
)
def test_log_special_values(z, expected):
    got = quadrel.clog(z)
    for part, want in zip((got.real(), got.imag()), expected):
        hi = part.parts()[0]
        assert (math.isnan(hi) and math.isnan(want)) or hi == want


def test_sqrt_and_exp_special_values():
    root = quadrel.csqrt(Complex128(-math.inf, 2.0))
    assert root.real().parts() == (0.0, 0.0) and root.imag().parts()[0] == math.inf
    assert quadrel.csqrt(Complex128(-4.0, -0.0)).imag().parts()[0] == -2.0  # the lower side of the cut
    e = quadrel.cexp(Complex128(math.inf, 0.0))
    assert e.real().parts()[0] == math.inf and e.imag().parts() == (0.0, 0.0)
    e = quadrel.cexp(Complex128(math.nan, 2.0))
    assert math.isnan(e.real().parts()[0]) and math.isnan(e.imag().parts()[0])


def test_arg_polar_proj_conj():
    assert exact(quadrel.arg(Complex128(-1.0, 0.0))) == exact(quadrel.pi)
    assert quadrel.arg(Complex128(-1.0, -0.0)) == -quadrel.pi
    assert abs(exact(quadrel.arg(Complex128(1.0, 1.0))) - mpmath.pi / 4) < 1e-31
    p = quadrel.polar(Float128(2.0), quadrel.pi / Float128(6.0))
    ref = 2 * mpmath.expj(exact(quadrel.pi / Float128(6.0)))
    assert normwise_error(p, ref) < 1e-31
    assert quadrel.polar(Float128(3.0)).imag().parts() == (0.0, 0.0)
    assert quadrel.proj(Complex128(-math.inf, 5.0)).real().parts()[0] == math.inf
    assert quadrel.proj(Complex128(-math.inf, -5.0)).imag().parts() == (-0.0, 0.0)
    assert quadrel.proj(Complex128(1.0, 2.0)).imag() == Float128(2.0)
    c = quadrel.conj(Complex128(1.0, 2.0))
    assert c.imag() == Float128(-2.0) and Complex128(1.0, 2.0).conjugate().imag() == Float128(-2.0)


def test_functions_without_complex_overloads_raise():
    for name in ("floor", "atan", "asin"):
        with pytest.raises(TypeError):
            getattr(quadrel, name)(1 + 1j)
