"""The functions beyond the elementary ones (log2 ... vecmat): values against
mpmath over each domain and at the hard points, special values against
NumPy's float64 loops, and the loops with two results, integer operands and
core dimensions against the module functions."""

import math

import mpmath
import numpy as np
import pytest

import quadrel
from quadrel import Float128 as F

Q = quadrel.float128
mpmath.mp.prec = 300
UNIT = mpmath.mpf(2) ** -106


def exact(x):
    hi, lo = np.array([x], Q).view(np.float64)
    return mpmath.mpf(float(hi)) + mpmath.mpf(float(lo))


def pair(v):
    """The correctly rounded Float128 of an mpmath value."""
    hi = float(v)
    return F.from_parts(hi, float(v - mpmath.mpf(hi)))


def rel_err(result, reference):
    return float(abs(exact(result) - reference) / abs(reference) / UNIT)


def log_uniform(rng, lo, hi, n):
    return 10.0 ** rng.uniform(lo, hi, n)


rng = np.random.default_rng(2024)
N = 150
# (module function, mpmath reference, sample arguments as mpmath values, bound in units of 2^-106)
ACCURACY = [
    ("log2", lambda v: mpmath.log(v, 2), [*log_uniform(rng, -300, 300, N), *(1 + rng.uniform(-0.3, 0.3, N))], 12),
    ("log10", mpmath.log10, [*log_uniform(rng, -300, 300, N), *(1 + rng.uniform(-0.3, 0.3, N))], 12),
    ("log1p", mpmath.log1p, [*(rng.choice([-1, 1], N) * log_uniform(rng, -30, -0.6, N)), *rng.uniform(-0.99, 10, N)], 16),
    ("expm1", mpmath.expm1, [*(rng.choice([-1, 1], N) * log_uniform(rng, -30, -0.47, N)), *rng.uniform(-3, 3, N)], 16),
    # beyond 3 the exponential's own error, about |x| 2^-105 relative, dominates
    ("expm1", mpmath.expm1, [*rng.uniform(-50, 50, N)], 80),
    ("exp2", lambda v: mpmath.power(2, v), [*rng.uniform(-1020, 1020, N), *rng.uniform(-1, 1, N)], 6),
    ("cbrt", mpmath.cbrt, [*log_uniform(rng, -300, 300, N), *(-log_uniform(rng, -3, 3, N))], 4),
    ("asinh", mpmath.asinh, [*(rng.choice([-1, 1], N) * log_uniform(rng, -20, 30, N))], 12),
    ("acosh", mpmath.acosh, [*(1 + log_uniform(rng, -30, 1, N)), *log_uniform(rng, 0.5, 300, N)], 12),
    ("atanh", mpmath.atanh, [*(rng.choice([-1, 1], N) * (1 - log_uniform(rng, -30, -0.1, N))), *rng.uniform(-0.9, 0.9, N)], 14),
]  # fmt: skip


def cbrt_ref(v):
    return mpmath.sign(v) * mpmath.cbrt(abs(v))


@pytest.mark.parametrize("name, reference, samples, bound", ACCURACY, ids=[f"{a[0]}-{i}" for i, a in enumerate(ACCURACY)])
def test_functions_against_mpmath(name, reference, samples, bound):
    f = getattr(quadrel, name)
    if name == "cbrt":
        reference = cbrt_ref
    worst = 0.0
    for s in samples:
        x = pair(mpmath.mpf(s) / 3)  # a full 106-bit argument
        worst = max(worst, rel_err(f(x), reference(exact(x))))
    assert worst < bound


def test_hard_points():
    tiny = pair(mpmath.mpf("1e-40") / 3)
    assert rel_err(quadrel.log1p(tiny), mpmath.log1p(exact(tiny))) < 4
    assert rel_err(quadrel.expm1(tiny), mpmath.expm1(exact(tiny))) < 4
    near_one = F.from_parts(1.0, 2.0**-80)
    assert rel_err(quadrel.acosh(near_one), mpmath.acosh(exact(near_one))) < 8
    near_edge = F.from_parts(1.0, -(2.0**-90))
    assert rel_err(quadrel.atanh(near_edge), mpmath.atanh(exact(near_edge))) < 8
    # no overflow or underflow in the intermediate squares
    for a, b in [(1e300, 1e300), (1e-280, 3e-280), (1e200, 1e-200), (1.7e308, 1e307)]:
        x, y = pair(mpmath.mpf(a) / 3), pair(mpmath.mpf(b) / 7)
        assert rel_err(quadrel.hypot(x, y), mpmath.hypot(exact(x), exact(y))) < 8
    # exact powers give exact logarithms
    for n in range(-1074, 1024, 7):
        assert quadrel.log2(F(2.0**n)) == F(n)
    for n in range(46):
        assert quadrel.log10(pair(mpmath.mpf(10) ** n)) == F(n)
    assert quadrel.exp2(F(-1074.0)) == F(5e-324) and quadrel.exp2(F(1023.0)) == F(2.0**1023)


def test_rounding_and_floored_division_are_exact():
    r = np.random.default_rng(5)
    for _ in range(200):
        a = pair(mpmath.mpf(r.uniform(-1e6, 1e6)) / 7)  # modf is exact below 2^52
        b = pair(mpmath.mpf(r.uniform(-50, 50)) / 3)
        ea, eb = exact(a), exact(b)
        q = mpmath.floor(ea / eb)
        assert exact(quadrel.floor_divide(a, b)) == q
        assert quadrel.remainder(a, b) == pair(ea - q * eb)
        assert quadrel.divmod(a, b) == (quadrel.floor_divide(a, b), quadrel.remainder(a, b))
        frac, whole = quadrel.modf(a)
        assert exact(frac) + exact(whole) == ea and exact(whole) == mpmath.floor(ea) + (ea < 0 and ea != mpmath.floor(ea))
    # halves go to the even neighbour, in the leading and in the trailing part
    for hi, lo, expected in [(0.5, 0, 0), (1.5, 0, 2), (2.5, 0, 2), (-2.5, 0, -2), (2.0**53, 0.5, 2**53),
                             (2.0**53, 1.5, 2**53 + 2), (2.0**52 + 1, 0.5, 2**52 + 2), (2.0**52 + 1, -0.5, 2**52)]:  # fmt: skip
        assert int(quadrel.rint(F.from_parts(hi, lo))) == expected


# special arguments, compared with NumPy's float64 loop on the same doubles
SPECIAL = [0.0, -0.0, math.inf, -math.inf, math.nan, 1.0, -1.0, 0.5, -0.5, 2.0, -3.0, 5e-324, 1e308, 1e-310]
UNARY_SPECIAL = ["log2", "log10", "log1p", "expm1", "exp2", "cbrt", "arcsinh", "arccosh", "arctanh", "fabs",
                 "rint", "sign", "spacing", "reciprocal", "deg2rad", "rad2deg"]  # fmt: skip
BINARY_SPECIAL = ["hypot", "copysign", "nextafter", "remainder", "floor_divide", "logaddexp", "logaddexp2",
                  "heaviside"]  # fmt: skip


def same_double(x, y):
    """Bit for bit where float64's result is exact (zeros, infinities, NaN,
    integers); the leading part within 2 units of float64's elsewhere."""
    if math.isfinite(y) and y != 0 and not (abs(y) < 2**53 and y == round(y)):
        return abs(x - y) <= 2 * math.ulp(y)
    return (math.isnan(x) and math.isnan(y)) or (x == y and math.copysign(1, x) == math.copysign(1, y))


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
@pytest.mark.parametrize("name", UNARY_SPECIAL)
def test_special_values_as_float64(name):
    u = getattr(np, name)
    x = np.array(SPECIAL)
    got = u(x.astype(Q)).view(np.float64)[::2]
    want = u(x)
    for v, g, w in zip(x, got, want):
        if name in ("spacing", "nextafter") and math.isfinite(v) and abs(v) > 1e-290:
            continue  # a finer unit than float64's
        assert same_double(g, w), (v, g, w)


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
@pytest.mark.parametrize("name", BINARY_SPECIAL)
def test_binary_special_values_as_float64(name):
    u = getattr(np, name)
    a, b = np.meshgrid(np.array(SPECIAL), np.array(SPECIAL))
    a, b = a.ravel(), b.ravel()
    got = u(a.astype(Q), b.astype(Q)).view(np.float64)[::2]
    want = u(a, b)
    for x, y, g, w in zip(a, b, got, want):
        if name == "nextafter" and x != y and math.isfinite(x) and not math.isnan(y) and abs(x) > 1e-290:
            step = quadrel.nextafter(F(x), F(y)) - F(x)
            assert (step > F(0)) == (y > x) and abs(step) <= F(abs(w - x))
            continue
        assert same_double(g, w), (x, y, g, w)


def test_loops_with_two_results_and_integer_operands():
    r = np.random.default_rng(8)
    x = (r.standard_normal(37) * 1e3).astype(Q) / 7
    y = (r.standard_normal(37) * 10).astype(Q) / 3
    frac, whole = np.modf(x)
    q, m = np.divmod(x, y)
    mant, e = np.frexp(x)
    assert e.dtype == np.intc
    for i in range(len(x)):
        assert (frac[i], whole[i]) == quadrel.modf(x[i])
        assert (q[i], m[i]) == quadrel.divmod(x[i], y[i])
        assert (mant[i], int(e[i])) == quadrel.frexp(x[i])
    assert np.array_equal(x % y, m) and np.array_equal(x // y, q)
    for ints in (e, e.astype(np.int64)):
        assert np.array_equal(np.ldexp(mant, ints), x)


def test_vector_products_sum_in_float128():
    r = np.random.default_rng(9)
    a = (r.standard_normal((3, 4, 5)) / 3).astype(Q)
    v = (r.standard_normal(5) / 7).astype(Q)
    w = (r.standard_normal(4) / 7).astype(Q)
    dot = np.vecdot(a, v)
    assert dot.dtype == Q and dot.shape == (3, 4)
    assert dot[1, 2] == np.dot(a[1, 2], v)
    if hasattr(np, "matvec"):
        assert np.array_equal(np.matvec(a, v), dot)
        assert np.array_equal(np.vecmat(w, a), np.array([np.dot(w, a[i]) for i in range(3)]))
        # a strided matrix reads the same entries
        assert np.array_equal(np.matvec(a[:, ::2, ::-1], v), np.array([[np.dot(row, v) for row in m] for m in a[:, ::2, ::-1]]))
