"""Hostile input: text, numbers, objects and arrays that a careless or
malicious caller may pass.  Each gives a value, TypeError or RuntimeError with
its message -- never a crash -- and no input is ever written.
"""

import warnings

import numpy as np
import pytest

import quadrel

F = quadrel.Float128
MB10 = 10_000_000

has_complex = pytest.mark.skipif(not hasattr(quadrel, "Complex128"), reason="Complex128 not in this build")
has_functions = pytest.mark.skipif(not hasattr(quadrel, "sin"), reason="module functions not in this build")


class FloatRaises:
    def __float__(self):
        raise ValueError("__float__ raised")


class IndexRaises:
    def __index__(self):
        raise ValueError("__index__ raised")


class FloatReturnsStr:
    def __float__(self):
        return "1.5"


class ComplexRaises:
    def __complex__(self):
        raise ValueError("__complex__ raised")


class ArrayRaises:
    def __array__(self, dtype=None, copy=None):
        raise ValueError("__array__ raised")


class ArrayReturnsNonArray:
    def __array__(self, dtype=None, copy=None):
        return "not an array"


class LenRaises:
    def __len__(self):
        raise ValueError("__len__ raised")

    def __getitem__(self, i):
        raise ValueError("__getitem__ raised")


def text_of(x):
    return str(x)


# ---- text constructor ----------------------------------------------------------

# (argument, text of the expected value); the text constructor stops at the
# first NUL byte and reads the longest prefix of its grammar.  The 10 MB texts
# are made inside the test, so that they are not all held at once.
TEXT_VALUES = [
    pytest.param("1.5\x00junk", "1.5", id="nul-after-number"),
    pytest.param("\x001.5", "0", id="nul-first"),
    pytest.param("-\x007", "0", id="nul-after-sign"),
    pytest.param(b"1.5", "1.5", id="bytes"),
    pytest.param(b"\xff\xfe1", "0", id="bytes-not-utf8-first"),
    pytest.param(b"2.5\xff\xc0", "2.5", id="bytes-not-utf8-after"),
    pytest.param(b"1e5\x00\xff", "1e5", id="bytes-nul-then-junk"),
    pytest.param(bytearray(b"2.5"), "2.5", id="bytearray"),
    pytest.param("\u0663", "0", id="arabic-indic-digit"),
    pytest.param("\uff11", "0", id="fullwidth-digit"),
    pytest.param("\u00a07", "0", id="no-break-space"),
    pytest.param("7\u2028", "7", id="line-separator-after"),
    pytest.param(lambda: "1" * MB10, "inf", id="10MB-integer-digits"),
    pytest.param(lambda: "-" + "9" * MB10, "-inf", id="10MB-negative-digits"),
    pytest.param(lambda: "0." + "3" * MB10, "0." + "3" * 40, id="10MB-fraction-digits"),
    pytest.param(lambda: "0." + "0" * MB10 + "1", "0", id="10MB-leading-zeros"),
    pytest.param(lambda: "1e" + "9" * MB10, "inf", id="10MB-exponent-digits"),
    pytest.param(lambda: "1e-" + "9" * MB10, "0", id="10MB-negative-exponent"),
    pytest.param(lambda: " " * MB10 + "7", "7", id="10MB-white-space"),
    pytest.param(lambda: "x" * MB10, "0", id="10MB-junk"),
    pytest.param(lambda: b"\x80" * MB10, "0", id="10MB-bytes-not-utf8"),
]


@pytest.mark.parametrize("arg, expected", TEXT_VALUES)
def test_text_constructor_reads_the_prefix(arg, expected):
    if callable(arg):
        arg = arg()
    before = bytes(arg) if isinstance(arg, bytearray) else None
    assert text_of(F(arg)) == text_of(F(expected))
    if before is not None:
        assert bytes(arg) == before


@pytest.mark.parametrize(
    "arg",
    [
        pytest.param("\ud800", id="lone-high-surrogate"),
        pytest.param("1.5\udc80", id="lone-low-surrogate-after-number"),
        pytest.param(memoryview(b"2.5"), id="memoryview"),
        pytest.param(None, id="None"),
        pytest.param(1 + 2j, id="complex"),
        pytest.param(2**2000, id="int-beyond-double"),
        pytest.param(FloatRaises(), id="__float__-raises"),
        pytest.param(IndexRaises(), id="__index__-raises"),
        pytest.param(FloatReturnsStr(), id="__float__-returns-str"),
        pytest.param(np.array([1.5]), id="1-element-array"),
        pytest.param(["1.5"], id="list"),
    ],
)
def test_constructor_rejects_with_type_error(arg):
    with pytest.raises(TypeError):
        F(arg)


@pytest.mark.parametrize(
    "arg, expected",
    [(True, "1"), (np.float32(1.5), "1.5"), (np.int64(-3), "-3"), (np.array(2.5), "2.5"), (np.float64("nan"), "nan")],
    ids=["bool", "float32", "int64", "0-d-array", "nan"],
)
def test_constructor_accepts_number_likes(arg, expected):
    assert text_of(F(arg)) == text_of(F(expected))


@pytest.mark.parametrize("other", [FloatRaises(), "1.5", None, b"1", np.float64(1.0), [1.0]], ids=repr)
def test_operators_with_foreign_operands(other):
    x = F(1.5)
    for op in (lambda: x + other, lambda: x - other, lambda: x * other, lambda: x / other, lambda: x < other):
        with pytest.raises(TypeError):
            op()
    assert (x == other) is False
    assert text_of(x) == text_of(F(1.5))


@has_functions
@has_complex
@pytest.mark.parametrize("arg", [FloatRaises(), ComplexRaises(), "1.0", None, b"1", [1.0]], ids=repr)
def test_module_functions_reject_with_type_error(arg):
    for f in (quadrel.sin, quadrel.exp, quadrel.abs, quadrel.isnan):
        with pytest.raises(TypeError):
            f(arg)


@has_complex
@pytest.mark.parametrize(
    "args",
    [("1",), (FloatRaises(),), (1.0, FloatRaises()), (ComplexRaises(),), (1.0, F(1.0)), (None,)],
    ids=repr,
)
def test_complex_constructor_rejects_with_type_error(args):
    with pytest.raises(TypeError):
        quadrel.Complex128(*args)


# ---- arrays ----------------------------------------------------------------------


def as_float64(x):
    """What the forced cast makes of x; raises where NumPy cannot convert."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        if isinstance(x, np.ndarray):
            return x.astype(np.float64)
        return np.array(x, dtype=np.float64)


def same_bits(a, b):
    a, b = np.ascontiguousarray(a), np.ascontiguousarray(b)
    return a.shape == b.shape and a.dtype == b.dtype and a.tobytes() == b.tobytes()


def snapshot(x):
    return x.copy() if isinstance(x, np.ndarray) else None


def unchanged(x, before):
    return before is None or (x.dtype == before.dtype and x.tobytes() == before.tobytes())


def typed(dtype):
    rows = [[1.5, 0.0], [2.0, 0.25], [3.0, 1.0]]
    if dtype == "datetime64[s]" or dtype == "timedelta64[s]":
        return np.array([[1, 0], [2, 3], [4, 5]], dtype=dtype)
    if dtype in ("U8", "S8"):
        return np.array([["1.5", "0"], ["-2", "0.25"], ["3", "1"]], dtype=dtype)
    return np.array(rows, dtype=dtype)


DTYPES = [
    "bool", "int8", "uint8", "int16", "int32", "int64", "uint64", "float16", "float32", "longdouble",
    "complex64", "complex128", "clongdouble", "object", "U8", "S8", "datetime64[s]", "timedelta64[s]", ">f8", "<f4",
]


@pytest.mark.parametrize("dtype", DTYPES)
def test_every_dtype_is_cast_or_rejected(dtype):
    a = typed(dtype)
    b = np.full((3, 2), 0.5)
    before = snapshot(a)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # complex parts are discarded by the forced cast
        r = quadrel.add_arrays(a, b)
    assert same_bits(r, quadrel.add_arrays(as_float64(a), b))
    assert unchanged(a, before)


@pytest.mark.parametrize(
    "a",
    [
        pytest.param(np.zeros((3, 2), dtype="V16"), id="void"),
        pytest.param(np.zeros(3, dtype=[("hi", "f8"), ("lo", "f8")]), id="structured"),
        pytest.param(np.array([["a", "b"]]), id="non-numeric-str"),
        pytest.param(np.array([["a", "b"]], dtype=object), id="object-of-str"),
        pytest.param(np.array([[FloatRaises(), 0.0]], dtype=object), id="object-__float__-raises"),
        pytest.param([[FloatRaises(), 0.0]], id="list-__float__-raises"),
        pytest.param([[1.0, 2.0], [3.0]], id="ragged-list"),
        pytest.param(ArrayRaises(), id="__array__-raises"),
        pytest.param(ArrayReturnsNonArray(), id="__array__-returns-str"),
        pytest.param(LenRaises(), id="__len__-raises"),
        pytest.param("ab", id="str"),
    ],
)
def test_unconvertible_arguments_raise_type_error(a):
    b = np.zeros((1, 2))
    before = snapshot(a)
    for f in (quadrel.add_arrays, quadrel.div_arrays):
        with pytest.raises(TypeError):
            f(a, b)
        with pytest.raises(TypeError):
            f(b, a)
    assert unchanged(a, before)


@pytest.mark.parametrize(
    "a, b",
    [
        pytest.param(np.array(1.0), np.array(1.0), id="0-d"),
        pytest.param(1.0, 2.0, id="python-floats"),
        pytest.param(None, None, id="None"),
        pytest.param(np.zeros(4), np.zeros(4), id="1-d"),
        pytest.param(np.zeros((2, 2, 2)), np.zeros((2, 2, 2)), id="3-d"),
        pytest.param(np.zeros((2, 2, 1)), np.zeros((2, 2, 1)), id="(N,2,1)"),
        pytest.param(np.zeros((2, 0)), np.zeros((2, 0)), id="(2,0)"),
        pytest.param(np.zeros((2, 2)), np.zeros((2, 2, 2)), id="b-3-d"),
    ],
)
def test_wrong_shapes_raise_runtime_error(a, b):
    with pytest.raises(RuntimeError, match=r"^Inputs must have shape \(N, 2\)$"):
        quadrel.mul_arrays(a, b)


def test_row_count_mismatch_raises_runtime_error():
    with pytest.raises(RuntimeError, match="^Input shapes must match$"):
        quadrel.sub_arrays(np.zeros((10**6, 2)), np.zeros((10**6 - 1, 2)))


def random_rows(n, seed):
    rng = np.random.default_rng(seed)
    hi = rng.standard_normal(n) * 10.0 ** rng.integers(-30, 30, n)
    return np.stack([hi, hi * 2.0**-60 * rng.uniform(-1, 1, n)], axis=1)


def strided_views():
    base = random_rows(2_000_000, 1)
    big = np.zeros((1000, 2000))
    big[:, :2] = random_rows(1000, 2)
    row = np.array([1.0, 2.0**-60])
    return [
        ("row-stride-1.6MB", base[::100_000]),
        ("reversed", base[::-1][:1000]),
        ("column-stride", big[::7, ::1]),  # (143, 2000): rejected by shape
        ("fortran-order", np.asfortranarray(base[:1000])),
        ("columns-swapped", base[:1000, ::-1]),
        ("zero-row-stride-1e6", np.broadcast_to(row, (10**6, 2))),
        ("every-500th-row-of-wide", big[::500, :2]),
        ("non-aligned", np.frombuffer(bytearray(8 * 2 * 1000 + 1), dtype=np.float64, count=2000, offset=1).reshape(1000, 2)),
    ]


@pytest.mark.parametrize("name, view", strided_views(), ids=[n for n, _ in strided_views()])
def test_strided_and_read_only_views_give_the_contiguous_result(name, view):
    if view.ndim != 2 or view.shape[1] != 2:
        with pytest.raises(RuntimeError, match=r"\(N, 2\)"):
            quadrel.add_arrays(view, view)
        return
    other = random_rows(view.shape[0], 3)
    before = view.copy()
    if view.flags.writeable:
        view.flags.writeable = False  # a read-only input must be accepted
    for f in (quadrel.add_arrays, quadrel.sub_arrays, quadrel.mul_arrays, quadrel.div_arrays):
        assert same_bits(f(view, other), f(np.ascontiguousarray(view), other))
        assert same_bits(f(other, view), f(other, np.ascontiguousarray(view)))
    assert same_bits(view, before)


def test_ten_million_rows():
    n = 10**7
    a = random_rows(n, 4)
    b = random_rows(n, 5)
    a.flags.writeable = False
    a_sum, b_sum = a.sum(), b.sum()
    idx = np.random.default_rng(6).integers(0, n, 1000)
    for f in (quadrel.add_arrays, quadrel.div_arrays):
        r = f(a, b)
        assert r.shape == (n, 2) and r.dtype == np.float64 and r.flags.c_contiguous
        assert same_bits(r[idx], f(a[idx], b[idx]))
        del r
    assert a.sum() == a_sum and b.sum() == b_sum
