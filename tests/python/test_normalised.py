"""Digits you can trust: every result a normalised pair (hi the double nearest
hi + lo) through the module functions, the operators and the ufunc loops;
complex quotients accurate part by part; asin and acos accurate up to +-1;
NaN results with the same bits in the ufunc loops as in the scalar
functions.  References: mpmath at 600 bits."""

import math
import pickle
import random

import mpmath
import numpy as np
import pytest

import quadrel
from quadrel import Complex128 as C
from quadrel import Float128 as F

mp = mpmath.mp
mp.prec = 600
Q = quadrel.float128


def canonical(x):
    hi, lo = x.parts()
    return not (math.isfinite(hi) and math.isfinite(lo)) or (hi + lo == hi and (hi != 0.0 or lo == 0.0))


def near(rng, hi):
    """A normalised pair near hi, its trailing part random within half an ulp."""
    lo = rng.uniform(-0.5, 0.5) * math.ulp(hi)
    s = hi + lo
    return F.from_parts(s, lo - (s - hi))


def log_uniform(rng, lo, hi, signs=True):
    v = math.exp(rng.uniform(math.log(lo), math.log(hi)))
    return -v if signs and rng.random() < 0.5 else v


def exact(x):
    hi, lo = x.parts()
    return mp.mpf(hi) + mp.mpf(lo)


# each function with arguments that reach the subnormal range of its results
UNARY = [
    ("exp", quadrel.exp, lambda r: r.uniform(-745.1, -669.0)),
    ("exp", quadrel.exp, lambda r: log_uniform(r, 1e-300, 700.0)),
    ("log", quadrel.log, lambda r: log_uniform(r, 1e-320, 1e308, signs=False)),
    ("sqrt", quadrel.sqrt, lambda r: log_uniform(r, 1e-320, 1e308, signs=False)),
    ("sin", quadrel.sin, lambda r: log_uniform(r, 1e-320, 1e20)),
    ("cos", quadrel.cos, lambda r: log_uniform(r, 1e-320, 1e20)),
    ("tan", quadrel.tan, lambda r: log_uniform(r, 1e-320, 1e20)),
    ("asin", quadrel.asin, lambda r: r.uniform(-1.0, 1.0)),
    ("acos", quadrel.acos, lambda r: r.uniform(-1.0, 1.0)),
    ("atan", quadrel.atan, lambda r: log_uniform(r, 1e-320, 1e308)),
    ("sinh", quadrel.sinh, lambda r: log_uniform(r, 1e-320, 711.0)),
    ("cosh", quadrel.cosh, lambda r: log_uniform(r, 1e-320, 711.0)),
    ("tanh", quadrel.tanh, lambda r: log_uniform(r, 1e-320, 30.0)),
    ("floor", quadrel.floor, lambda r: log_uniform(r, 1e-320, 1e30)),
    ("round", quadrel.round, lambda r: log_uniform(r, 1e-320, 1e30)),
]


@pytest.mark.parametrize("name,f,draw", UNARY, ids=[u[0] for u in UNARY])
def test_module_functions_return_normalised_pairs(name, f, draw):
    rng = random.Random(21)
    for _ in range(1500):
        x = near(rng, draw(rng))
        assert canonical(f(x)), (name, x.parts(), f(x).parts())


def test_operators_power_and_complex_functions_return_normalised_pairs():
    rng = random.Random(22)
    for _ in range(1500):
        a = near(rng, log_uniform(rng, 1e-320, 1e300))
        b = near(rng, log_uniform(rng, 0.5, 2.0))
        for r in (a + b, a - b, a * b, a / b, b / a, quadrel.fmod(a, b), quadrel.atan2(a, b)):
            assert canonical(r), (a.parts(), b.parts(), r.parts())
        base = near(rng, rng.uniform(0.1, 10.0))
        e = near(rng, rng.uniform(-745.0, -669.0) / math.log(base.parts()[0]))
        assert canonical(quadrel.pow(base, e)), (base.parts(), e.parts())
        z = C(near(rng, rng.uniform(-3, 3)), near(rng, rng.uniform(300, 390) * rng.choice([-1, 1])))
        w = C(near(rng, log_uniform(rng, 1e-320, 1e300)), near(rng, log_uniform(rng, 1e-320, 1e300)))
        for r in (quadrel.tan(z), quadrel.tanh(C(z.imag(), z.real())), z / w, w / z, z * w):
            assert canonical(r.real()) and canonical(r.imag()), (z, w)
        assert canonical(quadrel.abs(w))


@pytest.mark.parametrize("ufunc,f", [(np.exp, quadrel.exp), (np.multiply, None), (np.divide, None)])
def test_ufunc_loops_return_normalised_pairs(ufunc, f):
    rng = np.random.default_rng(23)
    hi = rng.uniform(-745.1, -669.0, 4001) if f else 10.0 ** rng.uniform(-320, -290, 4001)
    x = np.array([F(h) for h in hi], Q)
    y = np.array([F(v) for v in rng.uniform(0.5, 2.0, 4001)], Q)
    for out in ((ufunc(x), ufunc(x[::2])) if f else (ufunc(x, y), ufunc(x[::2], y[::2]))):
        rows = out.view(np.float64).reshape(-1, 2)
        s = rows[:, 0] + rows[:, 1]
        assert np.array_equal(s, rows[:, 0])


def test_copies_of_an_exponential_compare_equal():
    x = quadrel.exp(F.from_parts(-707.1784317055302, 2.7688248798882152e-14))
    y = pickle.loads(pickle.dumps(x))
    assert y.parts() == x.parts()
    assert F.from_parts(*x.parts()).parts() == x.parts()
    assert (x == y, x < y) == (True, False)


def quotient_part_errors(a, b):
    """Each part's error relative to the larger of its two terms (ar br and
    ai bi over |b|^2 for the real part, ai br and ar bi for the imaginary
    part), with a floor of 2^-1074."""
    z = a / b
    ar, ai, br, bi = (exact(p) for p in (a.real(), a.imag(), b.real(), b.imag()))
    den = br * br + bi * bi
    errs = []
    for got, t1, t2 in ((z.real(), ar * br, ai * bi), (z.imag(), ai * br, -ar * bi)):
        true = (t1 + t2) / den
        if abs(true) > mp.mpf(1.7976931348623157e308):
            assert math.isinf(got.parts()[0])
            errs.append(0.0)
            continue
        scale = max(max(abs(t1), abs(t2)) / den, mp.mpf(2) ** -1074 * 2**106)
        errs.append(float(abs(exact(got) - true) / scale) * 2**106)
    return errs


def test_complex_quotient_keeps_every_part():
    z = C(F(1e200), F(0.0)) / C(F(1e-200), F(1e100))
    assert z.real().parts()[0] == pytest.approx(1e-200, rel=1e-15)
    rng = random.Random(24)
    worst = 0.0
    for i in range(400):
        parts = [near(rng, log_uniform(rng, 1e-300, 1e300)) for _ in range(4)]
        if i % 7 == 0:
            parts[1] = F(0.0)
        errs = quotient_part_errors(C(parts[0], parts[1]), C(parts[2], parts[3]))
        worst = max(worst, *errs)
    assert worst <= 16.0  # 9.13 over 10^6 quotients; 92 proven (first order)


@pytest.mark.parametrize("x", ["0.9999999999999999", "-0.9999999999999999", "0.99999999999999999999999999999",
                               "-0.5000000000000000000000000001", "0.7071067811865475244008443621048"])
def test_asin_and_acos_accurate_near_one(x):
    v = F(x)
    for f, ref in ((quadrel.asin, mpmath.asin), (quadrel.acos, mpmath.acos)):
        true = ref(exact(v))
        assert abs(exact(f(v)) - true) <= abs(true) * mp.mpf(2) ** -102, (f, x)


NAN_PAIRS = [(-math.inf, math.nan), (math.nan, -math.inf), (-math.nan, math.nan), (math.inf, -math.inf),
             (0.0, math.inf), (math.nan, 0.0)]


@pytest.mark.parametrize("op", [np.add, np.subtract, np.multiply, np.divide])
def test_nan_bits_of_the_loops_are_those_of_the_operators(op):
    """(-inf) * NaN gave -NaN in the strided loop and +NaN in the scalar
    path: the operand order of the steps is not the compiler's to choose."""
    scalar = {np.add: lambda a, b: a + b, np.subtract: lambda a, b: a - b,
              np.multiply: lambda a, b: a * b, np.divide: lambda a, b: a / b}[op]
    a = np.array([F(p[0]) for p in NAN_PAIRS] * 9, Q)
    b = np.array([F(p[1]) for p in NAN_PAIRS] * 9, Q)
    for x, y in ((a, b), (a[::3], b[::3])):
        out = op(x, y).view(np.uint64).reshape(-1, 2)
        want = np.array([[np.float64(v).view(np.uint64) for v in scalar(u, w).parts()]
                         for u, w in zip(x, y)], np.uint64)
        assert np.array_equal(out, want)
