"""Values into and out of float128 arrays: filling from Python numbers, the
casts to narrower types at their edges, byte-swapped arrays, text and .npy
files.  Every value is checked against its exact rational value."""

import io
import math
import struct
from decimal import Decimal
from fractions import Fraction

import mpmath
import numpy as np
import pytest

import quadrel
from quadrel import Float128

Q = np.dtype(quadrel.float128)


def pair(x):
    """(hi, lo) of a Float128 or a float128 element, as floats."""
    return tuple(np.asarray(x, dtype=Q).reshape(1).view(np.float64).tolist())


def nearest_pair(r):
    """The pair nearest the exact rational r: hi the double nearest r, lo the
    double nearest r - hi."""
    hi = float(r)
    return hi, float(r - Fraction(hi))


def same(a, b):
    return struct.pack("<2d", *a) == struct.pack("<2d", *b)


FILL_CASES = [
    Fraction(1, 3),
    Fraction(-2, 7),
    Fraction(10**40 + 1, 3),
    Fraction(1, 3 * 2**1060),  # hi subnormal
    Decimal("0.1"),
    Decimal("-3.14159265358979323846264338327950288"),
    Decimal("1e-310"),
    Decimal("123456789012345678901234567890123456789"),
    2**100 + 1,
    -(2**200) - 2**90 - 1,
    3**70,
]


@pytest.mark.parametrize("value", FILL_CASES, ids=repr)
def test_exact_numbers_fill_correctly_rounded(value):
    exact = Fraction(value)
    assert same(pair(np.array([value], dtype=Q)[0]), nearest_pair(exact))
    assert same(pair(np.full(2, value, dtype=Q)[1]), nearest_pair(exact))


def test_mpmath_numbers_fill_from_their_exact_value():
    with mpmath.workprec(300):
        for v in (mpmath.mpf(1) / 3, -mpmath.pi, mpmath.mpf(2) ** -1070 / 3, mpmath.mpf(10) ** 300 / 7):
            sign, man, exp, _ = v._mpf_
            exact = (-1) ** sign * Fraction(int(man)) * Fraction(2) ** exp
            assert same(pair(np.array([v], dtype=Q)[0]), nearest_pair(exact))
    special = np.array([mpmath.mpf("inf"), mpmath.mpf("-inf"), mpmath.mpf("nan"), mpmath.mpf(0)], dtype=Q)
    assert special.astype(np.float64).tolist()[:2] == [math.inf, -math.inf] and np.isnan(special[2:3]).all()
    assert pair(special[3]) == (0.0, 0.0)


def test_numpy_scalars_fill_exactly():
    for v in (np.float32(0.1), np.float16(-0.3), np.longdouble(1) / 3, np.int64(2**62 + 1), np.uint64(2**64 - 1),
              np.bool_(True)):
        exact = Fraction(int(v)) if v.dtype.kind in "biu" else Fraction(*v.as_integer_ratio())
        assert same(pair(np.array([v], dtype=Q)[0]), nearest_pair(exact))


def test_values_beyond_the_double_range_go_as_float_does():
    big = np.array([Decimal("1e400"), Decimal("-1e-400"), mpmath.mpf("1e400"), Decimal("nan")], dtype=Q)
    assert big[0] == Float128("inf") and pair(big[1]) == (-0.0, 0.0) and math.copysign(1, pair(big[1])[0]) < 0
    assert big[2] == Float128("inf") and np.isnan(big[3:]).all()
    with pytest.raises(OverflowError):
        np.array([Fraction(10**400, 3)], dtype=Q)


def test_float128_values_keep_their_bits_and_other_objects_are_refused():
    x = Float128.from_parts(1.0, 2.0**-60)
    assert same(pair(np.array([x, 0.0], dtype=Q)[0]), (1.0, 2.0**-60))

    class HasFloat:
        def __float__(self):
            return 1.5

    for bad in (HasFloat(), object(), 1 + 2j, np.complex128(1), None, quadrel.Complex128(1.0, 0.0)):
        with pytest.raises(TypeError, match=type(bad).__name__):
            np.array([bad], dtype=Q)
        with pytest.raises(TypeError, match=type(bad).__name__):
            np.array([bad, 1.0], dtype=object).astype(Q)


# ---- casts at the edges ------------------------------------------------------------

FLT_MAX = float.fromhex("0x1.fffffep127")
FLT_EDGE = float.fromhex("0x1.ffffffp127")  # halfway between FLT_MAX and 2^128


@pytest.mark.parametrize(
    "parts, expected",
    [
        ((FLT_EDGE, -1e-300), FLT_MAX),  # below the overflow threshold: FLT_MAX
        ((FLT_EDGE, 0.0), math.inf),  # on it: ties to even, inf
        ((FLT_EDGE, 1e-300), math.inf),
        ((-FLT_EDGE, 1e-300), -FLT_MAX),
        ((1 + 2.0**-24, 2.0**-80), 1 + 2.0**-23),  # a float tie in hi, decided by lo
        ((1 + 2.0**-24, -(2.0**-80)), 1.0),
        ((2.0**-150, 2.0**-200), 2.0**-149),  # half the smallest subnormal, and a little more
        ((2.0**-150, 0.0), 0.0),
    ],
)
def test_float32_cast_rounds_the_exact_value(parts, expected):
    x = np.array([Float128.from_parts(*parts)], dtype=Q)
    assert x.astype(np.float32)[0] == np.float32(expected)


@pytest.mark.parametrize(
    "parts",
    [(65520.0, -1e-300), (65520.0, 0.0), (1 + 2.0**-11, 2.0**-70), (1 + 2.0**-11, -(2.0**-70)), (2.0**-25, 2.0**-90),
     (1 / 3, 1e-20), (-1e-5, 0.0), (1e5, 0.0)],
)
def test_float16_cast_rounds_the_exact_value(parts):
    exact = Fraction(parts[0]) + Fraction(parts[1])
    got = np.array([Float128.from_parts(*parts)], dtype=Q).astype(np.float16)[0]
    # the nearest float16, ties to even: no neighbour nearer, and of two at the same distance the even one
    candidates = np.array([got, np.nextafter(got, np.float16(np.inf)), np.nextafter(got, np.float16(-np.inf))])
    finite = [c for c in candidates if np.isfinite(c)]
    if np.isfinite(got):
        best = min(abs(Fraction(float(c)) - exact) for c in finite)
        assert abs(Fraction(float(got)) - exact) == best
    else:
        assert abs(exact) >= 65520
    assert np.array([got]).astype(Q).astype(np.float16)[0] == got  # float16 -> float128 is exact


INT_TYPES = [np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32, np.uint64]
AWKWARD = [np.nan, np.inf, -np.inf, 1e10, -1e10, 40000.0, -40000.0, 3e9, -3e9, 1e19, 2e19, -1.0, 2.0**63, -(2.0**63),
           2.0**31, 2.0**64, 129.0, -129.0]


@pytest.mark.parametrize("t", INT_TYPES, ids=lambda t: t.__name__)
def test_integer_casts_of_nan_and_out_of_range_values_are_float64s(t):
    d = np.array(AWKWARD * 3)  # long enough for NumPy's vector casts too
    with np.errstate(invalid="ignore"):
        expected = d.astype(t)
    np.testing.assert_array_equal(d.astype(Q).astype(t), expected)


def test_integer_casts_truncate_the_exact_value():
    x = np.array([Float128.from_parts(2.0**62, 1.0), Float128.from_parts(1.0, -(2.0**-60)), Float128.from_parts(-3.0, 2.0**-55)],
                 dtype=Q)
    assert x.astype(np.int64).tolist() == [2**62 + 1, 0, -2]
    assert x[:2].astype(np.uint64).tolist() == [2**62 + 1, 0]


def test_long_double_casts_are_explicit_and_round_as_documented():
    third = np.longdouble(1) / 3
    y = np.array([third, np.longdouble("1e4000"), np.longdouble("1e-4000")]).astype(Q)
    assert same(pair(y[0]), nearest_pair(Fraction(*third.as_integer_ratio())))
    assert pair(y[1]) == (math.inf, 0.0) and pair(y[2]) == (0.0, 0.0)
    # float128 -> long double: the long double nearest the exact value
    x = Float128(1) / Float128(3)
    z = np.array([x], dtype=Q).astype(np.longdouble)[0]
    exact = Fraction(*x.as_integer_ratio())
    for neighbour in (np.nextafter(z, np.longdouble(0)), np.nextafter(z, np.longdouble(1))):
        assert abs(Fraction(*z.as_integer_ratio()) - exact) < abs(Fraction(*neighbour.as_integer_ratio()) - exact)


# ---- byte order ----------------------------------------------------------------------


def test_byte_swapped_arrays_read_write_and_print_their_values():
    values = np.array([Float128("0.1"), 3.0, -Float128("1e-300")], dtype=Q)
    swapped = values.astype(Q.newbyteorder(">"))
    assert swapped.tobytes() != values.tobytes()
    assert all(same(pair(swapped[i]), pair(values[i])) for i in range(3))
    swapped[1] = Fraction(1, 3)
    assert same(pair(swapped[1]), nearest_pair(Fraction(1, 3)))
    assert same(pair(swapped.astype(Q)[1]), nearest_pair(Fraction(1, 3)))
    swapped[1] = 3.0
    assert str(swapped) == str(values)


# ---- text ----------------------------------------------------------------------------


def full_pairs(n, seed=1):
    """Pairs whose lo carries bits down to 2^-105 of hi, over a wide range."""
    rng = np.random.default_rng(seed)
    hi = rng.uniform(1, 2, n) * 2.0 ** rng.integers(-300, 300, n) * rng.choice([-1, 1], n)
    lo = hi * rng.uniform(-1, 1, n) * 2.0**-53
    return np.stack([hi + lo, lo - ((hi + lo) - hi)], axis=1).reshape(-1).view(Q)


def test_text_reads_back_bit_for_bit_where_the_width_allows():
    exact_ones = np.array([1.0, 2.5, 1e20, 2.0**-30, np.inf, -np.inf, -1.5], dtype=Q)
    for a in (full_pairs(200), exact_ones, np.array([Float128("0.1"), Float128(1) / Float128(3)], dtype=Q)):
        for width in ("U48", "S48"):
            text = a.astype(width)
            back = text.astype(Q)
            assert back.tobytes() == a.tobytes(), text
    assert np.array([1.0, 0.5, Float128("0.1")], dtype=Q).astype("U48").tolist() == ["1", "0.5", "0.1"]
    assert np.isnan(np.array([np.nan], dtype=Q).astype("U48").astype(Q)).all()
    # the one exception: Float128(text) reads "-0" as +0
    assert np.array([-0.0], dtype=Q).astype("U48").tolist() == ["-0"]


def test_text_of_values_without_a_short_round_trip():
    # lo far below the last bit of hi, or lo = 0 with a long exact expansion: 40 digits
    for parts, digits in [((1.0, 1e-300), 1), ((0.1, 0.0), 40)]:
        x = np.array([Float128.from_parts(*parts)], dtype=Q)
        text = x.astype("U48")[0]
        mantissa = text.split("e")[0].replace("-", "").replace(".", "").lstrip("0")
        assert len(mantissa) == digits, text
        back = np.array([text]).astype(Q)[0]
        assert abs(Fraction(*back.as_integer_ratio()) - Fraction(parts[0]) - Fraction(parts[1])) <= Fraction(
            parts[0]) * Fraction(1, 10**39)
    # a wide enough string holds the exact expansion, which reads back
    x = np.array([0.1], dtype=Q)
    assert x.astype("U64").astype(Q).tobytes() == x.tobytes()


def test_text_that_does_not_fit_or_parse_raises():
    with pytest.raises(ValueError, match="U48"):
        full_pairs(1).astype("U20")
    dst = np.array([5.0, 6.0, 7.0], dtype=Q)
    before = dst.tobytes()
    with pytest.raises(ValueError, match="'x'"):
        np.copyto(dst, np.array(["1", "x", "3"]))
    assert dst.tobytes() == before


@pytest.mark.parametrize("shape", [(54,), (18, 3)])
def test_savetxt_of_the_text_cast_and_loadtxt_round_trip_bit_for_bit(tmp_path, shape):
    a = np.concatenate([full_pairs(50, seed=2), np.array([0.5, -2, np.inf, np.nan], dtype=Q)]).reshape(shape)
    path = tmp_path / "a.txt"
    np.savetxt(path, a.astype("U48"), fmt="%s")
    back = np.loadtxt(path, dtype=Q)
    assert back.tobytes() == a.tobytes()


def test_savetxt_default_format_writes_the_double_which_loadtxt_reads_correctly_rounded(tmp_path):
    a = np.concatenate([full_pairs(30, seed=4), np.array([1 / 3, -0.0, 1e-310], dtype=Q)])
    path = tmp_path / "a.txt"
    np.savetxt(path, a)  # '%.18e' % x asks float(x): 19 digits of the double nearest x
    lines = path.read_text().split()
    assert lines == ["%.18e" % float(v) for v in a]
    back = np.loadtxt(path, dtype=Q)
    for text, got in zip(lines, back):
        assert pair(got) == nearest_pair(Fraction(Decimal(text))), text  # a zero lo of either sign


# ---- .npy files ----------------------------------------------------------------------


@pytest.mark.parametrize("order", ["=", ">"])
def test_npy_files_load_as_records_and_back_bit_for_bit(tmp_path, order):
    a = full_pairs(20, seed=3).astype(Q.newbyteorder(order))
    path = tmp_path / "a.npy"
    np.save(path, a)
    raw = np.load(path)
    assert raw.dtype.kind == "V" and raw.dtype.itemsize == 16  # never a float of another precision
    for back in (quadrel.load(path), quadrel.load(io.BytesIO(path.read_bytes()))):
        assert back.dtype == Q and back.tobytes() == full_pairs(20, seed=3).tobytes()
    if order == "=":
        assert raw.view(Q).tobytes() == a.tobytes()


def test_load_reads_files_written_as_long_double_and_refuses_others(tmp_path):
    a = full_pairs(5, seed=4)
    old = tmp_path / "old.npy"
    np.save(old, a.view(np.longdouble))  # what files said before float128 had kind 'V'
    assert quadrel.load(old).tobytes() == a.tobytes()
    other = tmp_path / "other.npy"
    np.save(other, np.zeros(4))
    with pytest.raises(ValueError, match="not a float128 file"):
        quadrel.load(other)
