"""Float128 and Complex128 as Python numbers: values that never change, exact
parts, pickling and copying, truthiness, abs, unary plus, int, the integer
ratio.  Exact references come from fractions.Fraction."""

import copy
import math
import operator
import pickle
import random
import struct
from fractions import Fraction

import pytest

import quadrel
from quadrel import Complex128, Float128

INPLACE = [
    (operator.iadd, operator.add, "__iadd__"),
    (operator.isub, operator.sub, "__isub__"),
    (operator.imul, operator.mul, "__imul__"),
    (operator.itruediv, operator.truediv, "__itruediv__"),
]


def bits(x: Float128) -> tuple[bytes, bytes]:
    hi, lo = x.parts()
    return struct.pack("<d", hi), struct.pack("<d", lo)


def complex_bits(z: Complex128) -> tuple:
    return bits(z.real()), bits(z.imag())


def exact(x: Float128) -> Fraction:
    hi, lo = x.parts()
    return Fraction(hi) + Fraction(lo)


def random_values(n: int, seed: int) -> list[Float128]:
    """Full double-double values over the whole exponent range, both signs."""
    rng = random.Random(seed)
    out = []
    for _ in range(n):
        hi = rng.uniform(1.0, 2.0) * 2.0 ** rng.randint(-1000, 1000) * rng.choice((1, -1))
        lo = hi * rng.uniform(-1.0, 1.0) * 2.0**-53
        out.append(Float128.from_parts(hi, lo))
    return out


INF = Float128(1.0) / Float128(0.0)
NAN = Float128(0.0) / Float128(0.0)
SPECIAL = [INF, -INF, NAN, INF - INF, Float128(0.0) * INF, INF * Float128(2.0), Float128(1e308) * Float128(10.0),
           Float128(), -Float128(), Float128.from_parts(0.0, -0.0), Float128.from_parts(-0.0, 0.0),
           Float128(5e-324), Float128("0.1"), Float128(1.0) / Float128(3.0), quadrel.pi, -NAN, -(INF - INF),
           quadrel.sqrt(Float128(-1.0)), quadrel.log(Float128(0.0)), quadrel.exp(Float128(1000.0)),
           quadrel.sinh(Float128(800.0)), quadrel.tan(INF), Float128(float("-nan"))]


# ---- values never change ---------------------------------------------------------


@pytest.mark.parametrize("iop, op, name", INPLACE)
@pytest.mark.parametrize("how", ["operator", "bound method", "subclass operand"])
def test_in_place_float128_leaves_the_left_operand(iop, op, name, how):
    class Sub(Float128):
        pass

    x = Float128("0.1")
    alias = x
    other = Sub(3.0) if how == "subclass operand" else Float128(3.0)
    result = getattr(Float128, name)(x, other) if how == "bound method" else iop(x, other)
    assert bits(alias) == bits(Float128("0.1"))
    assert result is not alias and type(result) is Float128
    assert bits(result) == bits(op(Float128("0.1"), Float128(3.0)))


@pytest.mark.parametrize("iop, op, name", INPLACE)
@pytest.mark.parametrize("how", ["operator", "bound method", "python number"])
def test_in_place_complex128_leaves_the_left_operand(iop, op, name, how):
    z = Complex128(Float128("0.1"), Float128(-2.0))
    alias = z
    other = (3 - 1j) if how == "python number" else Complex128(3.0, -1.0)
    result = getattr(Complex128, name)(z, other) if how == "bound method" else iop(z, other)
    assert complex_bits(alias) == complex_bits(Complex128(Float128("0.1"), Float128(-2.0)))
    assert result is not alias
    assert complex_bits(result) == complex_bits(op(Complex128(Float128("0.1"), Float128(-2.0)), Complex128(3.0, -1.0)))


@pytest.mark.parametrize("iop, op, name", INPLACE)
def test_in_place_on_a_module_constant(iop, op, name):
    old = quadrel.pi
    before = bits(old)
    try:
        t = quadrel.pi
        t = iop(t, Float128(1.0))
        quadrel.pi = iop(quadrel.pi, Float128(2.0))  # rebinds the attribute only
        assert bits(old) == before and str(old) == "3.1415926535897932384626433832795"
        assert quadrel.pi is not old and bits(quadrel.pi) == bits(op(old, Float128(2.0)))
    finally:
        quadrel.pi = old


@pytest.mark.parametrize("iop, op, name", INPLACE)
def test_in_place_on_list_elements_and_default_arguments(iop, op, name):
    row = [Float128(2.0)] * 3
    acc = row[0]
    acc = iop(acc, Float128(5.0))
    assert all(v == Float128(2.0) for v in row)

    def f(v=Float128(2.0)):
        v = iop(v, Float128(4.0))
        return v

    assert [str(f()) for _ in range(3)] == [str(op(Float128(2.0), Float128(4.0)))] * 3

    zs = [Complex128(2.0, 1.0)] * 2
    w = zs[1]
    w = iop(w, Complex128(5.0, 0.0))
    assert all(complex_bits(z) == complex_bits(Complex128(2.0, 1.0)) for z in zs)


def test_augmented_assignment_quoted_case():
    x = Float128(1.0)
    y = x
    x += Float128(1.0)
    assert x == Float128(2.0) and y == Float128(1.0) and x is not y


# ---- parts and from_parts ------------------------------------------------------------


def test_parts_round_trip_bit_for_bit():
    for x in random_values(500, 1) + SPECIAL:
        hi, lo = x.parts()
        assert type(hi) is float and type(lo) is float
        assert bits(Float128.from_parts(hi, lo)) == bits(x)


@pytest.mark.parametrize(
    "hi, lo, want",
    [
        (1.0, 2.0**-53, (1.0, 2.0**-53)),  # normalised: a tie that rounds to hi
        (1.0 + 2.0**-52, 2.0**-53, (1.0 + 2.0**-51, -(2.0**-53))),  # the same tie, odd hi: two-sum
        (1e-17, 1.0, (1.0, 1e-17)),
        (1.0, 1.0, (2.0, 0.0)),
        (0.0, 1e-300, (1e-300, 0.0)),
        (-0.0, -0.0, (-0.0, -0.0)),
        (0.0, -0.0, (0.0, -0.0)),
        (1e308, 1e308, (math.inf, 0.0)),  # overflow as quadrel_add
        (math.inf, 0.0, (math.inf, 0.0)),
        (-math.inf, -0.0, (-math.inf, -0.0)),
    ],
)
def test_from_parts_keeps_normalised_pairs_and_two_sums_the_rest(hi, lo, want):
    got = Float128.from_parts(hi, lo)
    assert [struct.pack("<d", v) for v in got.parts()] == [struct.pack("<d", v) for v in want]


def test_from_parts_is_exact_for_finite_pairs():
    rng = random.Random(2)
    for _ in range(500):
        hi = rng.uniform(-1, 1) * 2.0 ** rng.randint(-900, 900)
        lo = rng.uniform(-1, 1) * 2.0 ** rng.randint(-1000, 900)
        x = Float128.from_parts(hi, lo)
        assert exact(x) == Fraction(hi) + Fraction(lo)
        h, l = x.parts()
        assert h + l == h  # normalised


@pytest.mark.parametrize("hi, lo", [(1.0, math.inf), (1.0, math.nan), (math.inf, 1.0), (math.nan, 1.0),
                                    (math.inf, -math.inf), (math.inf, math.nan), (-math.inf, 5e-324)])
def test_from_parts_of_non_finite_pairs_is_the_sum(hi, lo):
    assert bits(Float128.from_parts(hi, lo)) == bits(Float128(hi) + Float128(lo))


def test_from_parts_takes_only_real_numbers():
    assert Float128.from_parts(3, 0) == Float128(3.0)
    for args in [(Float128(1.0), 0.0), ("1", 0.0), (1.0,)]:
        with pytest.raises(TypeError):
            Float128.from_parts(*args)


# ---- pickle and copy ---------------------------------------------------------------------


@pytest.mark.parametrize("protocol", [2, 3, 4, 5])
def test_pickle_round_trips_bit_for_bit(protocol):
    values = random_values(50, 3) + SPECIAL
    back = pickle.loads(pickle.dumps(values, protocol=protocol))
    assert [bits(v) for v in back] == [bits(v) for v in values]
    assert all(type(v) is Float128 for v in back)
    zs = [Complex128(a, b) for a, b in zip(values, reversed(values))]
    back_z = pickle.loads(pickle.dumps(zs, protocol=protocol))
    assert [complex_bits(z) for z in back_z] == [complex_bits(z) for z in zs]
    assert all(type(z) is Complex128 for z in back_z)


PICKLERS = ["pickle", "cloudpickle", "dill"]


@pytest.mark.parametrize("pickler", PICKLERS)
def test_every_value_kind_pickles_by_reference(pickler):
    # cloudpickle and dill save by value what they cannot find by name, which
    # fails for a compiled function: every value must name module-level objects
    module = pytest.importorskip(pickler)
    values = random_values(5, 4) + SPECIAL
    zs = [Complex128(a, b) for a, b in zip(values, reversed(values))]
    back, back_z = module.loads(module.dumps((values, zs)))
    assert [bits(v) for v in back] == [bits(v) for v in values] and all(type(v) is Float128 for v in back)
    assert [complex_bits(z) for z in back_z] == [complex_bits(z) for z in zs]
    if hasattr(quadrel, "float128"):
        import numpy as np

        a = np.array(values, dtype=quadrel.float128)
        s, b, dtype = module.loads(module.dumps((a[1], a, a.dtype)))
        assert type(s) is quadrel.float128 and bits(s) == bits(a[1])
        assert b.dtype == dtype == a.dtype and b.tobytes() == a.tobytes()


def test_pickles_of_earlier_versions_load():
    # made by the version whose __reduce__ gave the class method from_parts
    old = bytes.fromhex(
        "80049556000000000000008c086275696c74696e73948c07676574617474729493948c077175616472656c948c08466c6f"
        "61743132389493948c0a66726f6d5f70617274739486945294473fb999999999999a47bc5999999999999a869452942e")
    assert bits(pickle.loads(old)) == bits(Float128("0.1"))


@pytest.mark.parametrize("clone", [copy.copy, copy.deepcopy])
def test_copies_are_bit_identical(clone):
    for x in SPECIAL:
        assert bits(clone(x)) == bits(x)
        z = Complex128(x, -x)
        assert complex_bits(clone(z)) == complex_bits(z)
    nested = clone({"a": [Float128("0.1"), Complex128(1.0, 2.0)]})
    assert nested["a"][0] == Float128("0.1")


# ---- truthiness, abs, unary plus --------------------------------------------------------


@pytest.mark.parametrize(
    "value, truth",
    [
        (Float128(), False), (-Float128(), False), (Float128.from_parts(0.0, -0.0), False),
        (Float128(5e-324), True), (Float128(-1.0), True), (NAN, True), (INF, True), (-INF, True),
        (Complex128(), False), (Complex128(-0.0, -0.0), False), (Complex128(0.0, 5e-324), True),
        (Complex128(NAN, Float128()), True), (Complex128(1.0, 0.0), True),
    ],
)
def test_truthiness(value, truth):
    assert bool(value) is truth
    assert (not value) is not truth


def test_abs_and_unary_plus():
    x = Float128("-0.1")
    assert bits(abs(x)) == bits(quadrel.abs(x)) == bits(-x)
    assert bits(+x) == bits(x)
    assert bits(abs(-Float128())) == bits(Float128())
    z = Complex128(Float128(3.0), Float128("-4.0000000000000000000000000000001"))
    assert type(abs(z)) is Float128 and bits(abs(z)) == bits(quadrel.abs(z))
    assert complex_bits(+z) == complex_bits(z)
    assert str(abs(NAN)) == "nan"


# ---- int, as_integer_ratio, is_integer --------------------------------------------------


def integer_cases() -> list[Float128]:
    return random_values(300, 4) + [
        Float128.from_parts(2.0**60, -0.5), Float128.from_parts(-(2.0**60), 0.5), Float128.from_parts(2.0**60, 1.0),
        Float128(-0.5), Float128(0.999), -Float128(), Float128(1e300), Float128(5e-324), Float128("0.1"),
        Float128.from_parts(2.0**200, 2.0**140), Float128.from_parts(-(2.0**110), -(2.0**10)),
    ]


def test_int_ratio_and_is_integer_are_exact():
    for x in integer_cases():
        value = exact(x)
        n, d = x.as_integer_ratio()
        assert Fraction(n, d) == value and d > 0 and math.gcd(n, d) == 1
        assert int(x) == math.trunc(value)
        assert type(int(x)) is int
        assert x.is_integer() is (value.denominator == 1)


def test_int_truncates_toward_zero_from_the_trailing_part():
    assert int(Float128.from_parts(2.0**60, -0.5)) == 2**60 - 1
    assert int(Float128.from_parts(-(2.0**60), 0.5)) == -(2**60) + 1
    assert int(Float128("-0.99")) == 0
    assert Float128.from_parts(2.0**60, 1.0).is_integer()
    assert not Float128.from_parts(2.0**60, -0.5).is_integer()


@pytest.mark.parametrize("value, error", [(NAN, ValueError), (INF, OverflowError), (-INF, OverflowError)])
def test_special_values_refuse_int_and_ratio(value, error):
    with pytest.raises(error):
        int(value)
    with pytest.raises(error):
        value.as_integer_ratio()
    assert value.is_integer() is False


def test_no_silent_conversion_to_float_or_complex():
    # without __float__, __complex__ and __index__ the specified TypeErrors stay
    x = Float128(1.5)
    for name in ("__float__", "__complex__", "__index__", "__hash__"):
        assert getattr(Float128, name, None) is None
    for call in (lambda: float(x), lambda: complex(x), lambda: operator.index(x), lambda: hash(x),
                 lambda: Float128(x), lambda: x + 1.0, lambda: 1.0 + x, lambda: quadrel.abs_sqr(x),
                 lambda: Complex128(1.0, x), lambda: Complex128(1.0, 2.0) + x, lambda: [0][x]):
        with pytest.raises(TypeError):
            call()
    assert (x == 1.5) is False
