"""The NumPy scalar type quadrel.float128 (python/quadrel_scalar.h): what
indexing, iterating and reducing float128 arrays give, how it mixes with
numbers, and NumPy's own functions computing through it, against exact
references (fractions, mpmath)."""

import operator
import subprocess
import sys
from fractions import Fraction

import mpmath
import numpy as np
import pytest

import quadrel
from quadrel import Float128 as F

Q = quadrel.float128
DT = np.dtype(Q)
mpmath.mp.prec = 300


def exact(x):
    return Fraction(*x.as_integer_ratio())


def third_of(n):
    """Element i is (i + 1) / 3 in double-double: every element has a trailing part."""
    return np.arange(1, n + 1).astype(DT) / F(3.0)


# ---- what arrays give ------------------------------------------------------------------


def test_elements_iteration_and_reductions_are_scalars_of_the_dtype():
    a = third_of(6).reshape(2, 3)
    for s in (a[0, 1], next(iter(a[0])), a.sum(), a.max(), a.prod(), a[1].mean(), a.ravel()[-1], a[()][0, 0]):
        assert type(s) is Q and isinstance(s, F) and isinstance(s, np.floating)
    s = a[0, 1]
    assert s.dtype == DT and s.shape == () and s.ndim == 0 and s.size == 1
    assert type(s.item()) is F and s.item().parts() == s.parts()
    assert s.astype(np.float64) == np.float64(2 / 3) and np.asarray(s).dtype == DT
    assert np.array(s).shape == () and np.array([a[0, 0], s]).dtype == DT  # NumPy finds the dtype
    assert F(s).parts() == s.parts()  # exact, not through a double
    assert float(s) == 2 / 3 and np.float64(s) == 2 / 3  # the nearest double, when asked
    assert type(np.exp(s)) is Q and np.exp(s) == np.exp(a)[0, 1]


def test_scalar_constructor_hash_and_pickle():
    s = third_of(1)[0]
    assert Q(F("0.1")).parts() == F("0.1").parts() and Q("0.1").parts() == F("0.1").parts()
    assert Q(2**70 + 1) == 2**70 + 1 and Q().parts() == (0.0, 0.0)
    assert hash(Q(1.5)) == hash(1.5) and hash(Q(2**70 + 1)) == hash(2**70 + 1)
    assert hash(s) == hash(exact(s)) and hash(-s) == hash(-exact(s))
    assert {Q(0.5): 1}[0.5] == 1
    import pickle

    back = pickle.loads(pickle.dumps(s))
    assert type(back) is Q and back.parts() == s.parts()


# ---- mixing with numbers ---------------------------------------------------------------

NUMBERS = [3, -(2**70) - 1, 0.1, True, np.bool_(True), np.float16(0.5), np.float32(0.1), np.float64(0.1)] + [
    t(5) for t in (np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32, np.uint64)]
ARITHMETIC = [operator.add, operator.sub, operator.mul, operator.truediv]
COMPARISON = [operator.lt, operator.le, operator.gt, operator.ge, operator.eq, operator.ne]


@pytest.mark.parametrize("other", NUMBERS, ids=lambda x: f"{type(x).__name__}({x})")
def test_scalar_mixes_with_numbers_as_float128(other):
    s = third_of(1)[0]
    promoted = F(Q(other))
    assert exact(promoted) == Fraction(int(other) if isinstance(other, int) else float(other))
    for op in ARITHMETIC:
        for result, want in ((op(s, other), op(F(s), promoted)), (op(other, s), op(promoted, F(s)))):
            assert type(result) is Q and result.parts() == want.parts(), op
        with pytest.raises(TypeError):
            op(F(s), other)  # Float128 itself still refuses
        with pytest.raises(TypeError):
            op(other, F(s))
    for op in COMPARISON:
        assert op(s, other) is op(F(s), promoted) and op(other, s) is op(promoted, F(s))
    assert (F(s) == other) is False and (other == F(s)) is False
    t = s
    t += other
    assert type(t) is Q and t.parts() == (F(s) + promoted).parts()


def test_scalar_with_arrays_and_other_types():
    a, s = third_of(4), third_of(1)[0]
    assert (s * a).dtype == DT and (a * s).dtype == DT and (s - np.ones(4)).dtype == DT
    assert np.array_equal((s * a).view(np.float64), (a * np.full(4, s, DT)).view(np.float64))
    assert type(s + F(1.0)) is Q and type(F(1.0) - s) is Q
    for other in ("1", None, [1.0], 1j, quadrel.Complex128(1.0, 0.0)):
        with pytest.raises(TypeError):
            s + other
        assert (s == other) is False


# ---- NumPy's own functions ---------------------------------------------------------------


def mp(x):
    r = x if isinstance(x, Fraction) else exact(x)
    return mpmath.mpf(r.numerator) / r.denominator


def close(got, want, rel=2.0**-100):
    assert type(got) is Q or getattr(got, "dtype", None) == DT, type(got)
    got, want = np.ravel(got), np.ravel(want)
    assert len(got) == len(want)
    for g, w in zip(got, want):
        assert abs(mp(g) - w) <= rel * max(abs(w), mpmath.mpf(2) ** -1000), (g, w)


def test_statistics_through_numpys_own_code():
    a = third_of(10)
    a[3] *= 3
    x = [mp(v) for v in a]
    n = len(x)
    mean = sum(x) / n
    var = sum((v - mean) ** 2 for v in x) / n
    ordered = sorted(x)
    # the 0.25 quantile lies a quarter of the way from ordered[2] to ordered[3]
    # (NumPy interpolates with a float64 fraction: a quarter is exact)
    quantile = ordered[2] + (ordered[3] - ordered[2]) / 4
    cases = [
        (a.mean(), mean), (np.mean(a), mean), (a.var(), var), (a.std(), mpmath.sqrt(var)),
        (np.var(a, ddof=1), var * n / (n - 1)), (np.average(a), mean),
        (np.median(a), (ordered[4] + ordered[5]) / 2), (np.quantile(a, 0.25), quantile),
        (np.percentile(a, 25), quantile), (np.nanmean(a), mean), (np.nanstd(a), mpmath.sqrt(var)),
        (np.nanmax(a), max(x)), (np.nanmin(a), min(x)), (np.ptp(a), max(x) - min(x)),
        (np.unique(a[::-1]), ordered), (np.gradient(a)[1:-1], [(x[i + 1] - x[i - 1]) / 2 for i in range(1, n - 1)]),
        (sum(a), sum(x)),
    ]  # fmt: skip
    for got, want in cases:
        close(got, want)
    np.testing.assert_allclose(a, a)
    np.testing.assert_array_almost_equal(a, a)


def test_functions_that_promote_with_a_python_float():
    a = third_of(10)
    w = np.arange(1.0, 11.0)
    close(np.average(a, weights=w), sum(mp(v) * mpmath.mpf(c) for v, c in zip(a, w)) / sum(w))
    np.testing.assert_allclose(a, a * (1 + Q(2.0**-80)), rtol=1e-20)
    with pytest.raises(AssertionError):
        np.testing.assert_allclose(a, a * (1 + Q(2.0**-60)), rtol=1e-20)  # a float64 check would pass this
    np.testing.assert_array_almost_equal(a, a + Q(1e-25), decimal=20)
    a[3] *= 3
    x = [mp(v) for v in a]
    close(np.linspace(a[0], a[1], 5), [x[0] + (x[1] - x[0]) * i / 4 for i in range(5)])
    close(np.geomspace(a[0], a[1], 3), [x[0], mpmath.sqrt(x[0] * x[1]), x[1]])
    counts, edges = np.histogram(a, bins=3)
    assert counts.tolist() == [3, 4, 3]
    close(edges, [min(x) + (max(x) - min(x)) * i / 3 for i in range(4)])


def test_mean_works_when_numpy_computed_a_mean_before_import():
    code = ("import numpy as np\n"
            "np.zeros(2).mean()\n"
            "import quadrel\n"
            "a = np.arange(1, 4).astype(quadrel.float128) / quadrel.Float128(3.0)\n"
            "m = a.mean()\n"
            "assert type(m) is quadrel.float128 and m == a.sum() / 3, m\n")
    subprocess.run([sys.executable, "-c", code], check=True, timeout=120)


def test_finfo_gives_the_numeric_limits():
    fi = quadrel.finfo(Q)
    assert exact(fi.eps) == Fraction(1, 2**104) and exact(fi.tiny) == Fraction(1, 2**969)
    assert exact(fi.max) == (2**53 - 1) * 2**971 + (2**53 - 1) * 2**917 and exact(fi.min) == -exact(fi.max)
    assert fi.precision == 31 and fi.resolution == Q("1e-31") and fi.bits == 128 and fi.dtype == DT
    assert np.isinf(fi.max * Q(1.0 + 2.0**-52)) and not np.isinf(fi.max)
    with pytest.raises(ValueError):
        quadrel.finfo(np.float64)
