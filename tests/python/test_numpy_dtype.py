"""The float128 dtype: layout, creation, casts, printing and bad input."""

import doctest
import math
import re
import subprocess
import sys
import tracemalloc
from fractions import Fraction
from pathlib import Path

import numpy as np
import pytest

import quadrel
from quadrel import Float128 as F

Q = quadrel.float128


def bits(a):
    return np.ascontiguousarray(a).view(np.uint64)


def exact(x):
    """The exact value hi + lo of a Float128 (finite)."""
    hi, lo = np.array([x], Q).view(np.float64)
    return Fraction(hi) + Fraction(lo)


# ---- layout and views ----------------------------------------------------------------


def test_elements_are_hi_lo_pairs_viewable_as_rows_both_ways():
    a = np.array([F("0.1"), F(-2.5), F("1e300") / F(3.0)], dtype=Q)
    assert a.dtype.itemsize == 16 and a.dtype.type is Q and issubclass(Q, F)
    rows = a.view(np.float64).reshape(-1, 2)
    assert rows.shape == (3, 2) and np.shares_memory(rows, a)
    assert rows[0].tolist() == [0.1, -5.551115123125783e-18]
    # the rows are exactly what the (N, 2) functions take and give
    assert np.array_equal(bits(quadrel.add_arrays(rows, rows)), bits((a + a).view(np.float64).reshape(-1, 2)))
    back = quadrel.mul_arrays(rows, rows).view(Q)
    assert back.shape == (3, 1)
    assert np.array_equal(bits(back[:, 0]), bits(a * a))
    assert isinstance(a[1], F) and str(a[1]) == str(F(-2.5))


# ---- creation -------------------------------------------------------------------------


def test_creation_from_lists_and_numpy_constructors():
    a = np.array([1, 2.5, F("0.1"), True, "0.3", 2**62 + 1, np.int64(-7), np.float32(0.5)], dtype=Q)
    expected = [F(1.0), F(2.5), F("0.1"), F(1.0), F("0.3"), None, F(-7.0), F(0.5)]
    for got, want in zip(a, expected):
        if want is not None:
            assert bits(np.array([got], Q)).tolist() == bits(np.array([want], Q)).tolist()
    assert exact(a[5]) == 2**62 + 1  # integers keep 106 bits
    assert exact(np.array([10**30 + 1], Q)[0]) == 10**30 + 1  # 100 bits
    assert exact(np.array([10**40 + 1], Q)[0]) == 10**40  # rounded to 106 bits
    assert np.zeros((2, 3), Q).shape == (2, 3) and not np.zeros(4, Q).any()
    assert (np.ones(3, Q) == F(1.0)).all()
    assert (np.full(3, F("0.1"), Q) == F("0.1")).all()
    assert np.empty((0, 2), Q).shape == (0, 2)
    r = np.arange(0, 1, 0.1, dtype=Q)  # start + i * step in double-double
    assert len(r) == 10 and r[3] == F(0.0) + F(3.0) * F(0.1)
    # NumPy does not discover the dtype from a Float128: dtype= is the way
    assert np.array([F(1.0)]).dtype == object


# ---- casts ----------------------------------------------------------------------------

SPECIAL = [0.0, -0.0, math.inf, -math.inf, math.nan, 5e-324, -1.7976931348623157e308, 0.1, -2.5]


@pytest.mark.parametrize("dtype", [np.float64, np.float32, np.longdouble])
def test_float_round_trips_keep_special_values(dtype):
    with np.errstate(over="ignore"):
        x = np.array(SPECIAL, dtype=dtype)
    q = x.astype(Q)
    back = q.astype(dtype)
    assert np.array_equal(x.view(np.uint8), back.view(np.uint8)) or np.array_equal(x, back, equal_nan=True)
    assert np.array_equal(np.signbit(back), np.signbit(x))
    assert np.array_equal(np.signbit(q), np.signbit(x))


def test_narrowing_rounds_to_nearest():
    ulp = 2.0**-52
    q = np.array([F(1.0) + F(ulp * 0.75), F(1.0) + F(ulp * 0.5), F(1.0) + F(ulp * 0.5) + F(2.0**-100)], Q)
    assert q.astype(np.float64).tolist() == [1.0 + ulp, 1.0, 1.0 + ulp]
    # float32: the double nearest the value is a float tie, the trailing part decides
    tie = 1.0 + 2.0**-24
    down_up = np.array([F(tie) - F(2.0**-80), F(tie) + F(2.0**-80), F(tie)], Q).astype(np.float32)
    assert down_up.tolist() == [1.0, 1.0 + 2.0**-23, 1.0]


def test_integer_casts_are_exact_both_ways():
    for dtype in (np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32, np.uint64, np.longlong):
        info = np.iinfo(dtype)
        x = np.array([info.min, info.max, 0, 1, info.max // 3], dtype=dtype)
        q = x.astype(Q)
        assert [exact(v) for v in q] == [int(v) for v in x], dtype
        assert np.array_equal(q.astype(dtype), x), dtype
    # toward zero, as float64 casts do
    assert np.array([F(-2.75), F(2.75), F(2.0**60) + F(0.5)], Q).astype(np.int64).tolist() == [-2, 2, 2**60]
    assert np.array([True, False]).astype(Q).astype(bool).tolist() == [True, False]
    assert np.array([F(0.0), F(-0.0), F(math.nan), F(1e-300)], Q).astype(bool).tolist() == [False, False, True, True]


def test_cast_safety():
    assert np.can_cast(np.float64, Q, "safe") and np.can_cast(np.int64, Q, "safe")
    assert not np.can_cast(Q, np.float64, "same_kind") and np.can_cast(Q, np.float64, "unsafe")
    assert not np.can_cast(Q, np.int64, "same_kind")
    assert np.result_type(Q, np.float64) == Q and np.result_type(np.int64, Q) == Q
    with pytest.raises(TypeError):
        np.add(np.ones(2, Q), 1, out=np.zeros(2, np.int64))


def test_text_casts():
    texts = np.array(["0.1", " -2.5e-3 ", "inf", "-Infinity", "nan", "123456789012345678901234567890"])
    q = texts.astype(Q)
    for t, v in zip(texts, q):
        assert bits(np.array([v], Q)).tolist() == bits(np.array([F(str(t))], Q)).tolist()
    assert np.array([b"0.25"]).astype(Q)[0] == F(0.25)
    values = np.array([F("0.1"), F(-1e300) / F(7.0), F(math.nan), F(-math.inf), F(-0.0)], Q)
    texts = values.astype("U48").tolist()
    assert texts[0] == "0.1" and texts[2:] == ["nan", "-inf", "-0"]
    assert bits(np.array(texts[:2]).astype(Q)).tolist() == bits(values[:2]).tolist()
    assert values.astype("S48").tolist() == [t.encode() for t in texts]
    # NumPy sizes astype(str) at one character for this dtype: a clear error, not a cut number
    with pytest.raises(ValueError, match="U48"):
        values.astype(str)
    with pytest.raises(ValueError, match="U48"):  # long enough to run without the interpreter lock
        np.full(100_000, 0.5, Q).astype("U2")
    with pytest.raises(ValueError, match="float128"):
        np.array(["1.5"] * 100_000 + ["x"]).astype(Q)


@pytest.mark.parametrize("bad", ["abc", "1.5x", "", "1e", "--1", "0x10"])
def test_text_that_is_no_number_raises_value_error(bad):
    with pytest.raises(ValueError, match="float128"):
        np.array(["1.0", bad]).astype(Q)
    target = np.zeros(1, Q)
    with pytest.raises(ValueError):
        target[0] = bad
    assert target[0] == F(0.0)


@pytest.mark.parametrize("bad", [object(), None, [1.0], 1j, {"a": 1}])
def test_objects_that_are_no_numbers_raise_type_error(bad):
    objects = np.empty(2, dtype=object)
    objects[:] = [1.0, bad]
    with pytest.raises(TypeError, match="float128"):
        objects.astype(Q)
    if not isinstance(bad, list):
        with pytest.raises(TypeError):
            np.array([bad], dtype=Q)


def test_huge_python_ints_overflow_like_float64():
    with pytest.raises(OverflowError):
        np.array([10**400], dtype=Q)


# ---- printing -------------------------------------------------------------------------


def test_repr_and_str_honour_print_options():
    a = np.array([1.5, 2.0, F(1.0) / F(3.0)], dtype=Q)
    assert repr(a) == "array([1.5       , 2.        , 0.33333333], dtype=float128)"
    assert str(a) == "[1.5        2.         0.33333333]"
    with np.printoptions(precision=30):
        assert str(a[2:]) == "[0.333333333333333333333333333333]"
    with np.printoptions(precision=3, floatmode="fixed"):
        assert str(a) == "[1.500 2.000 0.333]"
    with np.printoptions(formatter={"float_kind": lambda x: "<" + str(x)[:4] + ">"}):
        assert str(a[:1]) == "[<1.50>]"
    # values with few digits print as float64 prints them, in every layout
    for x in ([3.25e19, -math.inf, math.nan, -0.0], [1e-5, 1.0, 2.5], [-1.5, 0.0, 123.0], [1e300, -1e-300],
              [[1.0, 2.0], [3.5, -4.0]], [math.nan, math.inf]):  # fmt: skip
        x = np.array(x)
        assert str(x.astype(Q)) == str(x)
        assert repr(x.astype(Q)) == repr(x)[:-1] + ", dtype=float128)"
        with np.printoptions(precision=3, sign="+", floatmode="maxprec_equal"):
            assert str(x.astype(Q)) == str(x)


def test_printing_any_shape_and_size():
    assert repr(np.zeros(0, Q)) == "array([], dtype=float128)"
    assert repr(np.array(F(2.5), Q)) == "array(2.5, dtype=float128)"
    assert str(np.array(F(2.5), Q)) == str(F(2.5))  # a 0-d array prints as its element
    big = np.arange(3000, dtype=Q).reshape(30, 100) / F(7.0)
    text = str(big)
    assert "..." in text and text.count("\n") < 20
    assert "4.28428571e+02" in text


def test_printing_hook_is_installed():
    # The formatter is reached through NumPy's private format chooser; if a
    # NumPy release renames it, this says so (arrays then print through
    # NumPy's float64 formatter).
    from numpy._core import arrayprint

    assert arrayprint._get_format_function.__module__ == "quadrel._printing"
    with np.printoptions(precision=25):
        assert str(np.array([F(1.0) / F(3.0)], Q)) == "[0.3333333333333333333333333]"  # no double in between


def test_set_printoptions_and_a_failing_formatter(monkeypatch):
    from quadrel import _printing

    a = np.array([F(2.0) / F(3.0), F("-1e-5")], dtype=Q)
    saved = np.get_printoptions()
    try:
        np.set_printoptions(precision=25, suppress=True)
        assert str(a) == "[ 0.6666666666666666666666667 -0.00001                    ]"
        np.set_printoptions(formatter={"all": lambda x: "q"})
        assert str(a) == "[q q]"
    finally:
        np.set_printoptions(**saved)
    # any surprise while setting up the formatter: the elements' own text
    monkeypatch.setattr(_printing, "format_function", lambda data, options: 1 / 0)
    assert str(a) == "[" + str(a[0]) + " " + str(a[1]) + "]"


def test_other_dtypes_print_as_without_quadrel():
    code = ("import sys\n"
            "import numpy as np\n"
            "if sys.argv[1] == 'with': import quadrel\n"
            "xs = [np.array([1.5, 1e-9, np.nan]), np.arange(5, dtype=np.float32) / 3, np.array([1 + 2j]),\n"
            "      np.array([1, 2], np.int64), np.array(['a']), np.array([1.0 / 3], np.longdouble),\n"
            "      np.array([(1, 2.5)], dtype=[('a', 'i4'), ('b', 'f8')]), np.float64(0.1)]\n"
            "with np.printoptions(precision=3, sign='+'):\n"
            "    print([repr(x) for x in xs], [str(x) for x in xs])\n"
            "print([repr(x) for x in xs])\n")
    runs = [subprocess.run([sys.executable, "-c", code, arg], capture_output=True, text=True, check=True).stdout
            for arg in ("without", "with")]
    assert runs[0] == runs[1] and runs[0].count("array(") > 10


# ---- references and memory ------------------------------------------------------------


def test_repeated_calls_keep_memory_and_references_flat():
    import sys

    a = np.linspace(0, 1, 1000).astype(Q)
    x = F(2.0)
    rc = sys.getrefcount(x)

    def work():
        np.exp(a) * x
        (a + 1.0).sum()
        a @ a
        a.astype(np.float64).astype(Q)
        str(a[:5])
        a[3]
        np.sort(a)
        try:
            np.array(["1", "x"]).astype(Q)
        except ValueError:
            pass

    for _ in range(20):
        work()
    tracemalloc.start()
    before = tracemalloc.get_traced_memory()[0]
    for _ in range(200):
        work()
    grown = tracemalloc.get_traced_memory()[0] - before
    tracemalloc.stop()
    assert grown < 200_000
    assert sys.getrefcount(x) == rc


def test_numpy_page_examples_run_as_shown():
    page = (Path(__file__).resolve().parents[2] / "docs" / "numpy.md").read_text()
    blocks = re.findall(r"^```python\n(.*?)^```", page, flags=re.S | re.M)
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    report: list[str] = []
    test = parser.get_doctest("\n".join(blocks), {}, "docs/numpy.md", "docs/numpy.md", 0)
    runner.run(test, out=report.append)
    assert len(test.examples) > 20 and runner.failures == 0, "".join(report)
