"""add_arrays, sub_arrays, mul_arrays, div_arrays on (N, 2) float64 arrays.

The reference is a transcription of the double-double operations into Python
floats (IEEE binary64, one rounding per operation), so every row can be
compared bit for bit.
"""

import math

import numpy as np
import pytest

import quadrel

INF = math.inf
DBL_MAX = 1.7976931348623157e308


# ---- reference: the scalar operations, step by step ------------------------------


def is_inf(d):
    return abs(d) > DBL_MAX


def fdiv(x, y):
    """IEEE division, also by a zero."""
    if y != 0.0:
        return x / y
    if x != x or x == 0.0:
        return math.nan
    return math.copysign(INF, x) * math.copysign(1.0, y)


def exact_mul_err(a, b, p):
    if abs(a) > 6.7e299 and abs(b) < 1.0:
        a, b = a * 2.0**-28, b * 2.0**28
    elif abs(b) > 6.7e299 and abs(a) < 1.0:
        a, b = a * 2.0**28, b * 2.0**-28
    if abs(p) > 2.0**996:
        if is_inf(p):
            return p - p
        if abs(a) >= abs(b):
            a = a * 2.0**-64
        else:
            b = b * 2.0**-64
        return exact_mul_err(a, b, p * 2.0**-64) * 2.0**64
    c = 134217729.0 * a
    ahi = c - (c - a)
    alo = a - ahi
    c = 134217729.0 * b
    bhi = c - (c - b)
    blo = b - bhi
    return (((ahi * bhi - p) + ahi * blo) + alo * bhi) + alo * blo


def finite(d):
    return abs(d) <= DBL_MAX


def add_steps(ahi, alo, bhi, blo, sign):
    s = ahi + sign * bhi
    v = s - ahi
    if sign > 0:
        e = (ahi - (s - v)) + (bhi - v)
        t = e + (alo + blo)
    else:
        e = (ahi - (s - v)) - (bhi + v)
        t = e + (alo - blo)
    hi = s + t
    return s, hi, t - (hi - s)


def ref_add_sub(ahi, alo, bhi, blo, sign):
    s, hi, lo = add_steps(ahi, alo, bhi, blo, sign)
    if finite(lo):
        return hi, lo
    if is_inf(s):
        return s, 0.0
    if is_inf(hi):
        return hi, 0.0
    if not (finite(alo) and finite(blo) and s == s):
        return hi, lo
    # an intermediate overflowed: redo on halved operands
    _, hi, lo = add_steps(ahi * 0.5, alo * 0.5, bhi * 0.5, blo * 0.5, sign)
    return hi * 2.0, lo * 2.0


def ref_add(ahi, alo, bhi, blo):
    return ref_add_sub(ahi, alo, bhi, blo, 1.0)


def ref_sub(ahi, alo, bhi, blo):
    return ref_add_sub(ahi, alo, bhi, blo, -1.0)


def ref_mul(ahi, alo, bhi, blo):
    p = ahi * bhi
    # the guarded path only for factors or a product above 6.7e299 (NaN
    # compares false and goes the direct way); the direct path keeps
    # whatever its final quick-two-sum gives, (inf, nan) included
    m = abs(ahi) if abs(ahi) > abs(bhi) else abs(bhi)
    m = m if m > abs(p) else abs(p)
    guarded = m > 6.7e299
    if guarded and is_inf(p):
        return p, 0.0
    e = exact_mul_err(ahi, bhi, p)
    e = e + (ahi * blo + alo * bhi)
    hi = p + e
    if guarded and is_inf(hi):
        return hi, 0.0
    return hi, e - (hi - p)


def div_steps(ahi, alo, bhi, blo):
    q1 = fdiv(ahi, bhi)
    p1 = q1 * bhi
    p2 = exact_mul_err(q1, bhi, p1) + q1 * blo
    s = ahi - p1
    v = s - ahi
    e = (ahi - (s - v)) + (-p1 - v)
    t = e + (alo - p2)
    rh = s + t
    rl = t - (rh - s)
    q2 = fdiv(rh, bhi)
    hi = q1 + q2
    return q1, hi, (q2 - (hi - q1)) + fdiv(rl, bhi)


def ref_div(ahi, alo, bhi, blo):
    if bhi == 0.0 and blo == 0.0:
        if ahi == 0.0 and alo == 0.0:
            return math.nan, 0.0
        return fdiv(ahi, bhi), 0.0
    if is_inf(bhi):
        if is_inf(ahi) or ahi != ahi:
            return math.nan, 0.0
        negative = math.copysign(1.0, ahi) != math.copysign(1.0, bhi)
        return (-0.0 if negative else 0.0), 0.0
    if (abs(ahi) < 2.0**-968 and ahi != 0.0) or abs(bhi) < 2.0**-968:
        return div_tiny(ahi, alo, bhi, blo)
    return div_finite(ahi, alo, bhi, blo)


def div_finite(ahi, alo, bhi, blo):
    q1, hi, lo = div_steps(ahi, alo, bhi, blo)
    if is_inf(q1):
        return q1, 0.0
    if finite(lo):
        return hi, lo
    if is_inf(hi):
        return hi, 0.0
    if not (abs(ahi) > 2.0**1020 and finite(alo) and finite(blo)):
        return hi, lo
    # q1 * b overflowed: redo on the halved dividend
    _, hi, lo = div_steps(ahi * 0.5, alo * 0.5, bhi, blo)
    return hi * 2.0, lo * 2.0


def div_tiny(ahi, alo, bhi, blo):
    """A dividend or divisor below 2^-968 is scaled by 2^600 and the quotient
    scaled back and renormalised; an overflowing first quotient decides
    first."""
    q0 = fdiv(ahi, bhi)
    if is_inf(q0):
        return q0, 0.0
    back = 1.0
    if abs(ahi) < 2.0**-968:
        ahi, alo, back = ahi * 2.0**600, alo * 2.0**600, 2.0**-600
    if abs(bhi) < 2.0**-968:
        bhi, blo, back = bhi * 2.0**600, blo * 2.0**600, back * 2.0**600
    hi, lo = div_finite(ahi, alo, bhi, blo)
    hi = hi * back
    if is_inf(hi):
        return hi, 0.0
    lo = lo * back
    s = hi + lo
    return s, lo - (s - hi)


OPS = [
    (quadrel.add_arrays, ref_add),
    (quadrel.sub_arrays, ref_sub),
    (quadrel.mul_arrays, ref_mul),
    (quadrel.div_arrays, ref_div),
]


def reference(ref, a, b):
    return np.array([ref(*x, *y) for x, y in zip(a.tolist(), b.tolist())], dtype=np.float64).reshape(-1, 2)


def assert_same_bits(got, want):
    """Bit for bit; a NaN only has to meet a NaN (the payload of a NaN made
    from two NaN operands is the compiler's choice)."""
    assert got.dtype == np.float64 and got.shape == want.shape
    both_nan = np.isnan(got) & np.isnan(want)
    same = got.view(np.uint64) == want.view(np.uint64)
    bad = np.argwhere(~(same | both_nan))
    assert bad.size == 0, f"first differing row {bad[0][0]}: got {got[bad[0][0]]}, want {want[bad[0][0]]}"


# ---- inputs -----------------------------------------------------------------------

SPECIAL_ROWS = [
    (0.0, 0.0), (-0.0, 0.0), (0.0, -0.0), (-0.0, -0.0), (0.0, 1e-300),
    (INF, 0.0), (-INF, 0.0), (math.nan, 0.0), (1.0, math.nan),
    (1.0, 0.0), (-3.0, 1e-16), (1.0, 1.0), (2.0, -0.5),
    (DBL_MAX, 0.0), (-1e300, 1e283), (7e299, 1e283), (1e301, 0.0), (1.5e308, -1e291),
    (1e-300, 1e-317), (5e-324, 0.0), (-2.2250738585072014e-308, 0.0), (1e-20, 0.0),
]


def special_pairs():
    a = np.array([x for x in SPECIAL_ROWS for _ in SPECIAL_ROWS])
    b = np.array([y for _ in SPECIAL_ROWS for y in SPECIAL_ROWS])
    return a, b


def random_rows(rng, n):
    """Normalised pairs over most of the exponent range, with some rows of
    huge magnitude so that the rescaled product paths are taken too."""
    hi = rng.uniform(-1.0, 1.0, n) * np.exp2(rng.integers(-1000, 1000, n).astype(np.float64))
    hi[::17] = rng.uniform(-1.0, 1.0, hi[::17].size) * 1.7e308
    lo = hi * rng.uniform(-1.0, 1.0, n) * 2.0**-53
    return np.column_stack([hi + lo, (hi - (hi + lo)) + lo])


@pytest.mark.parametrize("array_op, ref", OPS)
def test_special_rows_match_the_scalar_operation(array_op, ref):
    a, b = special_pairs()
    with np.errstate(all="ignore"):
        assert_same_bits(array_op(a, b), reference(ref, a, b))


@pytest.mark.parametrize("array_op, ref", OPS)
def test_random_rows_match_the_scalar_operation(array_op, ref):
    rng = np.random.default_rng(20261216)
    a, b = random_rows(rng, 3000), random_rows(rng, 3000)
    b[::5] = rng.uniform(-4.0, 4.0, (b[::5].shape[0], 2)) * [1.0, 1e-16]
    with np.errstate(all="ignore"):
        want = reference(ref, a, b)
    assert_same_bits(array_op(a, b), want)
    # every length, so every remainder of the row loop is met
    for n in range(0, 10):
        assert_same_bits(array_op(a[:n], b[:n]), want[:n])
    # a start that is not a multiple of two rows
    assert_same_bits(array_op(a[1:8], b[1:8]), want[1:8])


@pytest.mark.parametrize("array_op, ref", OPS)
def test_a_row_that_is_not_normalised_gives_its_scalar_result_at_every_position(array_op, ref):
    # (1, 1e300) * (1e10, 0): an ordinary leading product, an overflowing
    # cross product; quadrel_mul gives (inf, nan) and so must every row
    for a_row, b_row in [((1.0, 1e300), (1e10, 0.0)), ((-2.0, 5.0), (0.5, -9.0))]:
        want = np.array([ref(*a_row, *b_row)])
        for n in range(1, 10):
            a = np.array([a_row] * n)
            b = np.array([b_row] * n)
            assert_same_bits(array_op(a, b), np.repeat(want, n, axis=0))


def test_known_rows():
    assert quadrel.add_arrays([[1.0, 0.0]], [[1e-20, 0.0]]).tolist() == [[1.0, 1e-20]]
    assert quadrel.div_arrays([[1.0, 0.0]], [[3.0, 0.0]]).tolist() == [[0.3333333333333333, 1.850371707708594e-17]]
    rng = np.random.default_rng(5)
    a, b = random_rows(rng, 101), random_rows(rng, 101)
    a[:, 0] *= 1e-10
    np.testing.assert_array_equal(quadrel.sub_arrays(a, b), -quadrel.sub_arrays(b, a))


# ---- conversions ----------------------------------------------------------------


@pytest.mark.parametrize("array_op, ref", OPS)
def test_nested_lists_and_integer_arrays_become_float64(array_op, ref):
    ints = np.array([[1, 0], [7, 0], [-2, 0]], dtype=np.int32)
    floats = ints.astype(np.float64)
    want = array_op(floats, floats[::-1].copy())
    got = array_op(ints.tolist(), ints[::-1])
    assert got.dtype == np.float64
    assert_same_bits(got, want)


@pytest.mark.parametrize("array_op, ref", OPS)
def test_views_give_the_result_of_their_contiguous_copy(array_op, ref):
    rng = np.random.default_rng(7)
    a, b = random_rows(rng, 9), random_rows(rng, 9)
    fortran = np.asfortranarray(a)
    reversed_view = b[::-1]
    column_pairs = np.ascontiguousarray(np.stack([a[:, 1], a[:, 0], a[:, 0]], axis=1))[:, 1::-1]
    want = array_op(a, np.ascontiguousarray(reversed_view))
    assert_same_bits(array_op(fortran, reversed_view), want)
    assert_same_bits(array_op(column_pairs, reversed_view), want)


def test_result_is_a_new_c_contiguous_array_and_inputs_are_not_written():
    rng = np.random.default_rng(3)
    a, b = random_rows(rng, 11), random_rows(rng, 11)
    a_before, b_before = a.copy(), b.copy()
    for array_op, _ in OPS:
        out = array_op(a, b)
        assert out.flags.c_contiguous and out.flags.owndata
        assert out.strides == (16, 8)
        assert not np.shares_memory(out, a) and not np.shares_memory(out, b)
    np.testing.assert_array_equal(a.view(np.uint64), a_before.view(np.uint64))
    np.testing.assert_array_equal(b.view(np.uint64), b_before.view(np.uint64))


@pytest.mark.parametrize("array_op, ref", OPS)
def test_empty_arrays(array_op, ref):
    out = array_op(np.empty((0, 2)), np.empty((0, 2)))
    assert out.shape == (0, 2) and out.dtype == np.float64


# ---- errors ---------------------------------------------------------------------

SHAPE = "Inputs must have shape \\(N, 2\\)"
MATCH = "Input shapes must match"


@pytest.mark.parametrize(
    "a_shape, b_shape, message",
    [
        ((3,), (3, 2), SHAPE),
        ((3, 2), (3, 3), SHAPE),
        ((2, 3), (2, 3), SHAPE),
        ((3, 2, 1), (3, 2), SHAPE),
        ((), (1, 2), SHAPE),
        ((3, 2), (4, 2), MATCH),
        ((0, 2), (1, 2), MATCH),
        ((3, 3), (4, 2), SHAPE),  # the shape test comes first
        ((4, 2), (3,), SHAPE),
    ],
)
@pytest.mark.parametrize("array_op, ref", OPS)
def test_shape_errors(array_op, ref, a_shape, b_shape, message):
    with pytest.raises(RuntimeError, match=message):
        array_op(np.ones(a_shape), np.ones(b_shape))


@pytest.mark.parametrize("bad", [object(), "abc", [[1.0, "x"]], {"a": 1}])
def test_unconvertible_argument_raises_type_error(bad):
    good = np.ones((1, 2))
    with pytest.raises(TypeError):
        quadrel.add_arrays(bad, good)
    with pytest.raises(TypeError):
        quadrel.add_arrays(good, bad)


def test_no_keywords_and_docstrings():
    with pytest.raises(TypeError):
        quadrel.add_arrays(a=np.ones((1, 2)), b=np.ones((1, 2)))
    docs = {
        quadrel.add_arrays: "element-wise addition of (N, 2) arrays",
        quadrel.sub_arrays: "element-wise subtraction of (N, 2) arrays",
        quadrel.mul_arrays: "element-wise multiplication of (N, 2) arrays",
        quadrel.div_arrays: "element-wise division of (N, 2) arrays",
    }
    for fn, doc in docs.items():
        assert doc in fn.__doc__
