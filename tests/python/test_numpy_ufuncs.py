"""Ufunc loops of the float128 dtype against the module's own functions.

Every loop must give, element by element and bit for bit, what the module
function or operator of the same meaning gives for the same Float128 (the
reference below runs them one element at a time), on random values over wide
ranges and on a table of special values, through the contiguous (batch) path
at every length and offset up to a few vector widths, at both batch widths
where there are two, and through the strided path.
"""

import math
import sys
import threading

import numpy as np
import pytest

import quadrel
from quadrel import Float128 as F

Q = quadrel.float128


def pairs(hi, lo):
    """A float128 array holding the given (hi, lo) pairs unchanged."""
    rows = np.ascontiguousarray(np.stack([np.asarray(hi, float), np.asarray(lo, float)], axis=-1))
    return rows.view(Q)[..., 0]


def bits(a):
    """The 128 bits of each element (NaN payloads and signs of zero included)."""
    return np.ascontiguousarray(a).view(np.uint64)


def parts(x):
    return tuple(np.array([x], Q).view(np.float64))


def from_objects(values, dtype=Q):
    return np.array(values, dtype=dtype)


SPECIAL = [
    (0.0, 0.0), (-0.0, -0.0), (-0.0, 0.0), (math.inf, 0.0), (-math.inf, 0.0), (math.nan, 0.0),
    (math.nan, 1.0), (5e-324, 0.0), (-2.2250738585072014e-308, 0.0), (1.7976931348623157e308, 9.9e291),
    (-1.7976931348623157e308, 0.0), (1.0, 1.0), (1.0, 1e-10), (0.0, 1e-300), (1e300, 1e300),
    (1.0, 0.0), (-1.0, 0.0), (0.5, 2.0**-60), (3.0, 0.0), (710.0, 0.0), (-745.5, 0.0), (1e-20, 1e-37),
    (2.0**52 + 0.5, 0.0), (-7.25, 0.0), (math.pi, 1.2246467991473532e-16),
]  # fmt: skip


def random_values(rng, n):
    """Normalised pairs: about half in [-4, 4], the rest across the exponent range."""
    near = rng.uniform(-4.0, 4.0, n)
    wide = rng.choice([-1.0, 1.0], n) * 10.0 ** rng.uniform(-300, 300, n)
    hi = np.where(rng.random(n) < 0.5, near, wide)
    lo = hi * 2.0**-53 * rng.uniform(-1.0, 1.0, n)
    s = hi + lo
    return pairs(s, lo - (s - hi))


@pytest.fixture(params=["load-time width", "sse2 width"])
def batch_width(request):
    """Runs a test at the vector width chosen at load time, then at SSE2's."""
    if request.param == "sse2 width" and not quadrel._batch_force_sse2(True):
        pytest.skip("the batch functions have one width")
    yield request.param
    quadrel._batch_force_sse2(False)


@pytest.fixture(scope="module")
def inputs():
    rng = np.random.default_rng(12)
    special = pairs(*zip(*SPECIAL))
    unary = np.concatenate([random_values(rng, 300), special])
    sa, sb = np.meshgrid(np.arange(len(SPECIAL)), np.arange(len(SPECIAL)))
    binary_a = np.concatenate([random_values(rng, 300), special[sa.ravel()]])
    binary_b = np.concatenate([random_values(rng, 300), special[sb.ravel()]])
    return unary, binary_a, binary_b


def isnan(x):
    return quadrel.isnan(x)


def hi_of(x):
    return parts(x)[0]


UNARY = [
    (np.negative, lambda x: -x),
    (np.positive, lambda x: x),
    (np.absolute, quadrel.abs),
    (np.sqrt, quadrel.sqrt),
    (np.square, lambda x: x * x),
    (np.exp, quadrel.exp),
    (np.log, quadrel.log),
    (np.sin, quadrel.sin),
    (np.cos, quadrel.cos),
    (np.tan, quadrel.tan),
    (np.arctan, quadrel.atan),
    (np.arcsin, quadrel.asin),
    (np.arccos, quadrel.acos),
    (np.sinh, quadrel.sinh),
    (np.cosh, quadrel.cosh),
    (np.tanh, quadrel.tanh),
    (np.floor, quadrel.floor),
    (np.ceil, quadrel.ceil),
    (np.trunc, quadrel.trunc),
    (np.rint, quadrel.rint),
    (np.log2, quadrel.log2),
    (np.log10, quadrel.log10),
    (np.log1p, quadrel.log1p),
    (np.expm1, quadrel.expm1),
    (np.exp2, quadrel.exp2),
    (np.cbrt, quadrel.cbrt),
    (np.arcsinh, quadrel.asinh),
    (np.arccosh, quadrel.acosh),
    (np.arctanh, quadrel.atanh),
    (np.fabs, quadrel.fabs),
    (np.sign, quadrel.sign),
    (np.spacing, quadrel.spacing),
    (np.reciprocal, quadrel.reciprocal),
    (np.deg2rad, quadrel.radians),
    (np.radians, quadrel.radians),
    (np.rad2deg, quadrel.degrees),
    (np.degrees, quadrel.degrees),
    (np.conjugate, quadrel.conjugate),
]

BINARY = [
    (np.add, lambda a, b: a + b),
    (np.subtract, lambda a, b: a - b),
    (np.multiply, lambda a, b: a * b),
    (np.divide, lambda a, b: a / b),
    (np.power, quadrel.pow),
    (np.arctan2, quadrel.atan2),
    (np.fmod, quadrel.fmod),
    (np.maximum, lambda a, b: a if isnan(a) else b if isnan(b) else (a if a > b else b)),
    (np.minimum, lambda a, b: a if isnan(a) else b if isnan(b) else (a if a < b else b)),
    (np.fmax, lambda a, b: a if isnan(b) else b if isnan(a) else (a if a >= b else b)),
    (np.fmin, lambda a, b: a if isnan(b) else b if isnan(a) else (a if a <= b else b)),
    (np.hypot, quadrel.hypot),
    (np.copysign, quadrel.copysign),
    (np.nextafter, quadrel.nextafter),
    (np.remainder, quadrel.remainder),
    (np.floor_divide, quadrel.floor_divide),
    (np.logaddexp, quadrel.logaddexp),
    (np.logaddexp2, quadrel.logaddexp2),
    (np.heaviside, quadrel.heaviside),
    (np.float_power, quadrel.float_power),
]

COMPARE = [
    (np.equal, lambda a, b: a == b),
    (np.not_equal, lambda a, b: a != b),
    (np.less, lambda a, b: a < b),
    (np.less_equal, lambda a, b: a <= b),
    (np.greater, lambda a, b: a > b),
    (np.greater_equal, lambda a, b: a >= b),
]

PREDICATE = [
    (np.isnan, quadrel.isnan),
    (np.isinf, quadrel.isinf),
    (np.isfinite, lambda x: not quadrel.isnan(x) and not quadrel.isinf(x)),
    (np.signbit, lambda x: math.copysign(1.0, hi_of(x)) < 0),
]


def ids(table):
    return [u.__name__ for u, _ in table]


@pytest.mark.parametrize("ufunc, scalar", UNARY, ids=ids(UNARY))
def test_unary_loops_match_the_module_functions(inputs, batch_width, ufunc, scalar):
    x = inputs[0]
    expected = from_objects([scalar(v) for v in x])
    assert np.array_equal(bits(ufunc(x)), bits(expected))
    # every length up to several vector widths, and a strided view
    for n in range(1, 18):
        assert np.array_equal(bits(ufunc(x[:n])), bits(expected[:n])), n
        assert np.array_equal(bits(ufunc(x[n : n + 9])), bits(expected[n : n + 9])), n
    assert np.array_equal(bits(ufunc(x[::3])), bits(expected[::3]))


@pytest.mark.parametrize("ufunc, scalar", BINARY, ids=ids(BINARY))
def test_binary_loops_match_the_module_functions(inputs, batch_width, ufunc, scalar):
    _, a, b = inputs
    expected = from_objects([scalar(x, y) for x, y in zip(a, b)])
    assert np.array_equal(bits(ufunc(a, b)), bits(expected))
    for n in range(1, 18):
        assert np.array_equal(bits(ufunc(a[:n], b[:n])), bits(expected[:n])), n
    assert np.array_equal(bits(ufunc(a[::3], b[::3])), bits(expected[::3]))
    # one operand a Float128 object, or a one-element array broadcast (step 0) on either side
    assert np.array_equal(bits(ufunc(a[:50], b[7])), bits(from_objects([scalar(x, b[7]) for x in a[:50]])))
    for n in (1, 2, 3, 5, 50):
        assert np.array_equal(bits(ufunc(a[:n], b[7:8])), bits(from_objects([scalar(x, b[7]) for x in a[:n]]))), n
        assert np.array_equal(bits(ufunc(a[7:8], b[:n])), bits(from_objects([scalar(a[7], y) for y in b[:n]]))), n


@pytest.mark.parametrize("ufunc, scalar", COMPARE, ids=ids(COMPARE))
def test_comparisons_match_the_operators(inputs, ufunc, scalar):
    _, a, b = inputs
    expected = np.array([scalar(x, y) for x, y in zip(a, b)])
    result = ufunc(a, b)
    assert result.dtype == np.bool_
    assert np.array_equal(result, expected)


@pytest.mark.parametrize("ufunc, scalar", PREDICATE, ids=ids(PREDICATE))
def test_predicates_match_the_module_functions(inputs, ufunc, scalar):
    x = inputs[0]
    result = ufunc(x)
    assert result.dtype == np.bool_
    assert np.array_equal(result, np.array([scalar(v) for v in x]))


def test_in_place_and_overlapping_operands_give_the_loop_results(inputs, batch_width):
    _, a, b = inputs
    expected = bits(a + b)
    c = a.copy()
    np.add(c, b, out=c)
    assert np.array_equal(bits(c), expected)
    # accumulate reads the element just written: each prefix sum in turn
    x = a[:40]
    acc = np.add.accumulate(x)
    ref = [x[0]]
    for v in x[1:]:
        ref.append(ref[-1] + v)
    assert np.array_equal(bits(acc), bits(from_objects(ref)))
    # an output that overlaps an input shifted by one element
    y = a[:41].copy()
    np.exp(y[:-1], out=y[1:])
    assert np.array_equal(bits(y[1:]), bits(np.exp(a[:40])))


def test_out_and_where_leave_masked_elements_alone():
    a = np.arange(8, dtype=Q)
    out = np.full(8, -1.0, dtype=Q)
    mask = np.array([True, False] * 4)
    result = np.multiply(a, a, out=out, where=mask)
    assert result is out
    assert out.astype(float).tolist() == [0, -1, 4, -1, 16, -1, 36, -1]
    # an out of a narrower dtype takes float128 results only when asked to round
    out64 = np.empty(8)
    with pytest.raises(TypeError):
        np.divide(a, 3, out=out64)
    np.divide(a, 3, out=out64, casting="unsafe")
    assert np.array_equal(out64, (a / 3).astype(float))


def test_broadcasting_and_non_contiguous_layouts():
    rng = np.random.default_rng(3)
    m = random_values(rng, 24).reshape(4, 6)
    row = random_values(rng, 6)
    col = random_values(rng, 4).reshape(4, 1)
    for left, right in [(m, row), (col, m), (m.T, m.T[:, ::-1]), (np.asfortranarray(m), m)]:
        result = left * right
        l, r = np.broadcast_arrays(left, right)
        assert np.array_equal(bits(result), bits(from_objects([x * y for x, y in zip(l.ravel(), r.ravel())]).reshape(result.shape)))


def test_mixed_operands_promote_to_float128():
    q = np.array([0.1, 2.5, -3.0], dtype=Q)
    for other in (np.array([1.5, -2.0, 0.25]), np.array([7, -8, 9]), np.array([7, 8, 9], dtype=np.uint8),
                  np.array([0.5, 2.0, 4.0], dtype=np.float32), 2.5, 3, True):  # fmt: skip
        as_q = np.asarray(other).astype(Q)
        for result, expected in [(q + other, q + as_q), (other * q, as_q * q), (np.arctan2(other, q), np.arctan2(as_q, q))]:
            assert result.dtype == Q
            assert np.array_equal(bits(result), bits(np.broadcast_to(expected, result.shape)))
    # an int64 beyond 2^53 keeps all its bits on the way
    big = np.array([2**62 + 1], dtype=np.int64)
    assert (np.zeros(1, Q) + big).astype(np.int64)[0] == 2**62 + 1
    # dtype= as dask passes it
    assert np.add(np.ones(2), np.ones(2), dtype=Q).dtype == Q
    assert np.exp(np.ones(2, Q), dtype=Q)[0] == quadrel.exp(F(1.0))
    assert np.add.reduce(np.arange(4.0), dtype=Q) == F(6.0)


def test_python_object_operands_are_read_as_element_values():
    a = np.array([1.0, 2.0, 3.0], dtype=Q)
    for result in (a * quadrel.pi, quadrel.pi * a, a * np.array([quadrel.pi] * 3, dtype=object)):
        assert result.dtype == Q
        assert np.array_equal(bits(result), bits(from_objects([x * quadrel.pi for x in a])))
    assert (a < quadrel.pi).tolist() == [True, True, True]
    with pytest.raises(TypeError, match="float128"):
        a + np.array([1.0, object(), 2.0], dtype=object)
    with pytest.raises(ValueError, match="float128"):
        a + np.array(["1", "x", "2"], dtype=object)


def test_shapes_that_do_not_broadcast_raise_value_error():
    with pytest.raises(ValueError):
        np.add(np.ones(3, Q), np.ones(4, Q))
    out = np.zeros(3, Q)
    with pytest.raises(ValueError):
        np.add(np.ones(3, Q), np.ones(3, Q), out=np.zeros(4, Q))
    assert not out.any()


RELEASING = {
    "ufuncs": lambda x, m: (np.exp(x), np.sin(x), x * x),
    "sum": lambda x, m: [x.sum() for _ in range(20)],
    "dot": lambda x, m: [np.dot(x, x) for _ in range(10)],
    "matmul": lambda x, m: [m @ m for _ in range(4)],
    "sort": lambda x, m: np.sort(x[::-1]),
    "cast": lambda x, m: [x.astype(np.float64).astype(Q) for _ in range(5)],
}


@pytest.mark.parametrize("work", RELEASING.values(), ids=RELEASING.keys())
def test_loops_run_with_the_interpreter_lock_released(work):
    # With forced switches off, this thread gets the lock back from the
    # worker only when the worker's loop releases it or the worker ends: if
    # it wakes while the work still runs, the loop ran without the lock.
    x = np.linspace(0.0, 1.0, 2_000_000).astype(Q)
    m = x[: 200 * 200].reshape(200, 200)
    old = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        for _ in range(3):
            started, done = threading.Event(), threading.Event()

            def run():
                started.set()
                work(x, m)
                done.set()

            worker = threading.Thread(target=run)
            worker.start()
            started.wait()
            overlapped = not done.is_set()
            worker.join()
            if overlapped:
                break
    finally:
        sys.setswitchinterval(old)
    assert overlapped


def test_special_values_raise_no_numpy_warnings():
    x = pairs([math.nan, math.inf, 0.0, -1.0], [0.0, 0.0, 0.0, 0.0])
    with np.errstate(all="raise"):
        np.log(x)
        x / np.zeros(4, Q)
        x < x
        np.sqrt(x)
