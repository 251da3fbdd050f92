"""Float128: constructors, text forms, operators and their failure modes."""

import operator

import pytest

from quadrel import Float128

ZERO_TEXT = "0." + "0" * 31


class Floaty:
    """Not a float, but convertible to one."""

    def __float__(self):
        return 2.5


# ---- constructors ---------------------------------------------------------------


@pytest.mark.parametrize(
    "arg, text",
    [
        (1.5, "1.5" + "0" * 30),
        (-2.5, "-2.5" + "0" * 30),
        (3, "3." + "0" * 31),
        (True, "1." + "0" * 31),
        (Floaty(), "2.5" + "0" * 30),
    ],
)
def test_number_constructor_goes_through_a_double(arg, text):
    assert str(Float128(arg)) == text


def test_default_constructor_is_zero():
    assert str(Float128()) == ZERO_TEXT
    assert Float128() == Float128(0.0)


def test_integer_is_rounded_to_a_double():
    assert Float128(2**53 + 1) == Float128(2.0**53)


def test_text_constructor_keeps_the_trailing_part():
    assert Float128("0.1") != Float128(0.1)
    assert Float128("1.5") == Float128(1.5)


@pytest.mark.parametrize("text", [b"0.1", bytearray(b"0.1"), "0.1\x00999"])
def test_text_constructor_takes_bytes_and_stops_at_nul(text):
    assert Float128(text) == Float128("0.1")


def test_unreadable_text_gives_zero_without_error():
    assert Float128("abc") == Float128()


@pytest.mark.parametrize("args", [(None,), ([1.0],), (1.0, 2.0), (10**400,)])
def test_constructor_rejects_other_arguments(args):
    with pytest.raises(TypeError):
        Float128(*args)


def test_keyword_arguments_are_not_accepted():
    with pytest.raises(TypeError):
        Float128(d=1.0)


# ---- text forms -----------------------------------------------------------------


def test_str_repr_and_to_string():
    x = Float128(1.5)
    assert x.to_string() == str(x) == "1.5" + "0" * 30
    assert repr(x) == "Float128('" + "1.5" + "0" * 30 + "')"


@pytest.mark.parametrize(
    "value, text",
    [
        (-Float128(0.0), "-" + ZERO_TEXT),
        (Float128(2.0) / Float128(3.0), "0.6666666666666666666666666666666"),
        (Float128(1.0) / Float128(0.0), "inf"),
        (Float128(-1.0) / Float128(0.0), "-inf"),
        (Float128(0.0) / Float128(0.0), "nan"),
    ],
)
def test_text_of_computed_values(value, text):
    assert str(value) == text


# ---- arithmetic -------------------------------------------------------------------


def test_arithmetic_uses_the_trailing_part():
    one, tiny = Float128(1.0), Float128(1e-20)
    assert one + tiny != one
    assert one + tiny > one
    assert (one + tiny) - one == tiny
    assert one / Float128(3.0) != Float128(1.0 / 3.0)
    assert -(one - tiny) == tiny - one


def test_operators_put_self_on_the_left():
    a, b = Float128(6.0), Float128(3.0)
    assert a - b == Float128(3.0)
    assert a / b == Float128(2.0)
    assert a < Float128(7.0) and not a > Float128(7.0)


@pytest.mark.parametrize(
    "iop, op",
    [
        (operator.iadd, operator.add),
        (operator.isub, operator.sub),
        (operator.imul, operator.mul),
        (operator.itruediv, operator.truediv),
    ],
)
def test_inplace_returns_a_new_object_and_leaves_the_old_one(iop, op):
    x = Float128(5.0)
    y = x
    expected = op(Float128(5.0), Float128(2.0))
    x = iop(x, Float128(2.0))
    assert x is not y
    assert x == expected and y == Float128(5.0)


def test_augmented_assignment_rebinds_to_a_new_value():
    x = Float128(1.0)
    y = x
    x += Float128(1.0)
    assert x == Float128(2.0) and y == Float128(1.0)
    assert x is not y
    x += Float128(1.0)
    assert y == Float128(1.0) and x == Float128(3.0)


@pytest.mark.parametrize(
    "op",
    [
        operator.add, operator.sub, operator.mul, operator.truediv,
        operator.lt, operator.le, operator.gt, operator.ge,
        operator.iadd, operator.isub, operator.imul, operator.itruediv,
    ],
)
@pytest.mark.parametrize("other", [1.0, 1, "1", None, (1.0, 2.0)])
def test_mixed_operand_types_raise_type_error(op, other):
    with pytest.raises(TypeError):
        op(Float128(1.0), other)
    with pytest.raises(TypeError):
        op(other, Float128(1.0))


@pytest.mark.parametrize("other", [1.0, "1", None, (1.0, 2.0), (Float128(1.0),)])
def test_equality_with_another_type_is_false(other):
    x = Float128(1.0)
    assert (x == other) is False
    assert (other == x) is False
    assert (x != other) is True
    assert x.__eq__(other) is NotImplemented


def test_comparison_results_are_bool():
    a, b = Float128(1.0), Float128(2.0)
    for result in (a == b, a != b, a < b, a <= b, a > b, a >= b):
        assert type(result) is bool


def test_unhashable():
    assert Float128.__hash__ is None
    with pytest.raises(TypeError):
        hash(Float128(1.0))
    with pytest.raises(TypeError):
        {Float128(1.0)}


def test_no_conversions_to_float_complex_or_index():
    x = Float128(1.5)
    for conv in (float, complex, operator.index):
        with pytest.raises(TypeError):
            conv(x)
    assert not hasattr(Float128, "__radd__")
    assert int(x) == 1 and abs(-x) == x and +x == x  # int truncates exactly


# ---- special values -------------------------------------------------------------


def test_special_values_never_raise():
    inf = Float128(1.0) / Float128(0.0)
    nan = inf - inf
    assert str(nan) == "nan"
    assert str(inf * Float128(2.0)) == "inf"
    assert str(Float128(1.0) / inf) == ZERO_TEXT
    assert str(Float128(-1.0) / inf) == "-" + ZERO_TEXT
    assert str(Float128(1e308) * Float128(10.0)) == "inf"
    assert str(Float128(0.0) * inf) == "nan"


@pytest.mark.parametrize("nan", [Float128("nan"), Float128(float("nan"))])
def test_nan_compares_unequal_to_everything(nan):
    assert not nan == nan
    assert nan != nan
    for other in (nan, Float128(1.0)):
        assert not (nan < other or nan <= other or nan > other or nan >= other)


# ---- bound methods and the operator syntax -----------------------------------------

BINARY = ["__add__", "__sub__", "__mul__", "__truediv__", "__eq__", "__ne__", "__lt__", "__le__", "__gt__", "__ge__"]


@pytest.mark.parametrize("name", BINARY)
def test_bound_methods_agree_with_the_operators(name):
    values = [Float128("0.1"), Float128(-3.0), Float128(1e300), Float128("nan"), -Float128()]
    op = getattr(operator, name.strip("_"))
    for x in values:
        for y in values:
            assert str(getattr(Float128, name)(x, y)) == str(op(x, y))
    assert getattr(Float128(1.0), name)(1.0) is NotImplemented


def test_subclass_operands_use_the_bound_operators():
    class Sub(Float128):
        pass

    s = Sub(2.0)
    assert s + Float128(1.0) == Float128(3.0)
    assert Float128(1.0) - s == Float128(-1.0)
    assert s * s == Float128(4.0) and -s == Float128(-2.0)
    assert type(s + s) is Float128


def test_results_stay_independent_while_objects_come_and_go():
    xs = [Float128(float(i)) for i in range(300)]
    squares = [x * x for x in xs]
    del xs
    halves = [sq / Float128(2.0) for sq in squares]
    for i in range(300):
        assert squares[i] == Float128(float(i * i))
        assert halves[i] == Float128(i * i / 2.0)
