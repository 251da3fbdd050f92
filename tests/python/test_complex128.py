"""Complex128: constructors, parts, text, operators and the conversion of
Python numbers."""

import operator

import mpmath
import pytest

from quadrel import Complex128, Float128

mpmath.mp.prec = 300


def mp(z):
    """The value of a Complex128 as printed (32 digits, truncated)."""
    return mpmath.mpc(mpmath.mpf(str(z.real())), mpmath.mpf(str(z.imag())))


def same_parts(a, b):
    return a.real() == b.real() and a.imag() == b.imag()


# ---- constructors -----------------------------------------------------------


def test_default_and_one_argument_constructors():
    z = Complex128()
    assert z.real() == Float128() and z.imag() == Float128()
    assert Complex128(1.5).imag() == Float128(0.0)
    assert Complex128(1.5).real() == Float128(1.5)


@pytest.mark.parametrize(
    "made",
    [
        lambda: Complex128(1.0, 2.0),
        lambda: Complex128(real=1.0, imag=2.0),
        lambda: Complex128(1, imag=2),
        lambda: Complex128(Float128(1.0), Float128(2.0)),
        lambda: Complex128(real=Float128(1.0), imag=Float128(2.0)),
        lambda: Complex128(1 + 2j),
    ],
)
def test_constructors_agree_part_by_part(made):
    assert same_parts(made(), Complex128(Float128(1.0), Float128(2.0)))


def test_float128_parts_keep_their_trailing_parts():
    tenth = Float128("0.1")
    z = Complex128(tenth)
    assert z.real() == tenth and z.real() != Float128(0.1)
    assert z.imag() == Float128(0.0)
    w = Complex128(Float128(1.0), tenth)
    assert w.imag() == tenth


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((), {"imag": 2.0}),
        ((1.0, Float128(2.0)), {}),
        ((Float128(1.0), 2.0), {}),
        (("1.0",), {}),
        ((1.0, 2.0, 3.0), {}),
        ((), {"re": 1.0}),
    ],
)
def test_constructor_arguments_matching_no_overload_raise(args, kwargs):
    with pytest.raises(TypeError):
        Complex128(*args, **kwargs)


# ---- parts and text ---------------------------------------------------------


def test_parts_are_methods_returning_new_float128():
    z = Complex128(1.0, -2.0)
    assert callable(z.real) and z.real.__self__ is z
    assert isinstance(z.real(), Float128) and isinstance(z.imag(), Float128)
    assert z.real() is not z.real()
    assert z.imag() == Float128(-2.0)


@pytest.mark.parametrize(
    "z, text",
    [
        (Complex128(1.5, -2.0), "1.5" + "0" * 30 + " - 2." + "0" * 31 + "i"),
        (Complex128(1.0, 2.0), "1." + "0" * 31 + " + 2." + "0" * 31 + "i"),
        (Complex128(1.0, -0.0), "1." + "0" * 31 + " + 0." + "0" * 31 + "i"),
        (Complex128(-0.5, float("nan")), "-0.5" + "0" * 30 + " + nan" + "i"),
        (Complex128(0.0, float("-inf")), "0." + "0" * 31 + " - inf" + "i"),
    ],
)
def test_repr_str_and_to_string_are_one_text(z, text):
    assert z.to_string() == text
    assert str(z) == text
    assert repr(z) == text


def test_identity_comparison_and_hash():
    a, b = Complex128(1.0, 2.0), Complex128(1.0, 2.0)
    assert (a == b) is False
    assert a == a
    assert len({a, b}) == 2
    assert hash(a) != hash(b)


# ---- operators --------------------------------------------------------------

OPS = [
    (operator.add, operator.iadd, lambda x, y: x + y),
    (operator.sub, operator.isub, lambda x, y: x - y),
    (operator.mul, operator.imul, lambda x, y: x * y),
    (operator.truediv, operator.itruediv, lambda x, y: x / y),
]


@pytest.mark.parametrize("op, iop, exact", OPS)
def test_operators_agree_with_mpmath(op, iop, exact):
    a = Complex128(0.1, -3.0)
    b = Complex128(2.5, 0.7)
    ref = exact(mpmath.mpc(0.1, -3.0), mpmath.mpc(2.5, 0.7))
    got = mp(op(a, b))
    assert abs(got - ref) <= 1e-30 * abs(ref)


@pytest.mark.parametrize("op, iop, exact", OPS)
def test_in_place_operators_leave_self_and_return_a_new_object(op, iop, exact):
    a = Complex128(1.0, 2.0)
    b = a
    expected = op(Complex128(1.0, 2.0), Complex128(3.0, -1.0))
    a = iop(a, Complex128(3.0, -1.0))
    assert a is not b
    assert same_parts(a, expected)
    assert same_parts(b, Complex128(1.0, 2.0))


def test_in_place_add_quoted_case():
    a = Complex128(1.0, 0.0)
    b = a
    a += Complex128(1.0, 0.0)
    assert b.real() == Float128(1.0) and a.real() == Float128(2.0)
    assert a is not b


@pytest.mark.parametrize(
    "other, expected",
    [
        (1.0, Complex128(2.0, 2.0)),
        (1, Complex128(2.0, 2.0)),
        (True, Complex128(2.0, 2.0)),
        (1 + 2j, Complex128(2.0, 4.0)),
        (-0.5j, Complex128(1.0, 1.5)),
    ],
)
def test_python_numbers_convert_on_the_right(other, expected):
    assert same_parts(Complex128(1.0, 2.0) + other, expected)


def test_product_with_python_complex():
    assert same_parts(Complex128(1.0, 2.0) * (1 + 2j), Complex128(-3.0, 4.0))


@pytest.mark.parametrize(
    "left, right",
    [
        (1.0, Complex128(1.0, 2.0)),  # no reflected methods
        (1 + 2j, Complex128(1.0, 2.0)),
        (Complex128(1.0, 2.0), Float128(1.0)),
        (Float128(1.0), Complex128(1.0, 2.0)),
        (Complex128(1.0, 2.0), "1"),
        (Complex128(1.0, 2.0), None),
    ],
)
@pytest.mark.parametrize("op", [operator.add, operator.sub, operator.mul, operator.truediv])
def test_operands_that_do_not_convert_raise(left, right, op):
    with pytest.raises(TypeError):
        op(left, right)


def test_no_negation_or_ordering():
    z = Complex128(1.0, 2.0)
    with pytest.raises(TypeError):
        -z
    with pytest.raises(TypeError):
        z < z


def test_division_by_zero_gives_nan_parts():
    z = Complex128(1.0, 1.0) / Complex128()
    assert str(z) == "nan + nani"
    z = Complex128(1.0, 1.0) / 0
    assert str(z) == "nan + nani"
