"""Module functions and constants: overload rules, argument order, results
against mpmath, and the module's names."""

import subprocess
import sys

import mpmath
import pytest

import quadrel
from quadrel import Complex128, Float128

mpmath.mp.prec = 300

F = Float128
C = Complex128


def mpf(x):
    """The value of a Float128 as printed (32 digits, truncated)."""
    return mpmath.mpf(str(x))


def mpc(z):
    return mpmath.mpc(mpf(z.real()), mpf(z.imag()))


# ---- overload rules ---------------------------------------------------------


@pytest.mark.parametrize("name", ["sin", "cos", "tan", "sinh", "cosh", "tanh"])
def test_argument_type_selects_the_overload(name):
    f = getattr(quadrel, name)
    assert isinstance(f(F(0.5)), Float128)
    assert isinstance(f(C(0.5, 0.0)), Complex128)
    # Python numbers convert to Complex128 only
    for number in (0.5, 1, True, 1 + 2j):
        assert isinstance(f(number), Complex128)


def test_python_float_through_the_complex_overload_matches_complex128():
    z = quadrel.sin(0.5)
    w = quadrel.sin(C(0.5, 0.0))
    assert z.real() == w.real() and z.imag() == w.imag()
    assert z.real() == quadrel.sin(F(0.5))


@pytest.mark.parametrize(
    "name, args",
    [
        ("exp", (0.5,)),
        ("log", (2.0,)),
        ("pow", (2.0, 3.0)),
        ("pow", (F(2.0), 3.0)),
        ("sqrt", (2.0,)),
        ("floor", (1.5,)),
        ("fmod", (F(5.5), 2)),
        ("atan", (1.0,)),
        ("atan2", (1.0, 2.0)),
        ("asin", (0.5,)),
        ("acos", (0.5,)),
        ("isnan", (1.0,)),
        ("isinf", (1.0,)),
        ("exp", (C(0.5, 0.0),)),  # no complex overload
        ("sqrt", (C(2.0, 0.0),)),
        ("floor", (C(0.5, 0.0),)),
        ("atan", (C(2.0, 0.0),)),
        ("abs_sqr", (F(2.0),)),  # no Float128 overload
        ("sin", ("0.5",)),
        ("sin", (F(0.5), F(0.5))),
    ],
)
def test_arguments_no_overload_accepts_raise(name, args):
    with pytest.raises(TypeError):
        getattr(quadrel, name)(*args)


def test_arguments_are_positional_only():
    with pytest.raises(TypeError):
        quadrel.exp(x=F(1.0))
    with pytest.raises(TypeError):
        quadrel.atan2(y=F(1.0), x=F(1.0))


def test_abs_of_each_kind_is_float128():
    r = quadrel.abs(-2.0)  # through the complex overload
    assert isinstance(r, Float128) and r == F(2.0)
    assert quadrel.abs(F(-2.5)) == F(2.5)
    assert isinstance(quadrel.abs(C(3.0, 4.0)), Float128)
    assert quadrel.abs(C(3.0, 4.0)) == F(5.0)
    assert isinstance(quadrel.abs_sqr(C(3.0, 4.0)), Float128)
    assert quadrel.abs_sqr(C(3.0, 4.0)) == F(25.0)
    assert quadrel.abs_sqr(3 + 4j) == F(25.0)
    # the magnitude does not overflow or underflow where the squares would
    assert str(quadrel.abs_sqr(C(1e200, 0.0))) == "inf"
    assert quadrel.abs(C(1e200, 0.0)) == F(1e200)
    tiny = mpf(quadrel.abs(C(1e-200, 1e-200)))
    assert abs(tiny - mpmath.sqrt(2) * mpmath.mpf(1e-200)) < 1e-31 * tiny


def test_classification_gives_bool():
    assert quadrel.isnan(F("nan")) is True
    assert quadrel.isnan(F(1.0)) is False
    assert quadrel.isinf(F("-inf")) is True
    assert quadrel.isinf(F(1e308)) is False


def test_atan2_takes_y_first():
    quarter = quadrel.atan2(F(1.0), F(0.0))
    assert abs(mpf(quarter) - mpmath.pi / 2) < 1e-30
    assert quadrel.atan2(F(0.0), F(1.0)) == F(0.0)
    assert abs(mpf(quadrel.atan2(F(1.0), F(2.0))) - mpmath.atan2(1, 2)) < 1e-31


# ---- results ----------------------------------------------------------------


@pytest.mark.parametrize(
    "name, args, ref",
    [
        ("exp", (0.75,), mpmath.exp),
        ("log", (3.5,), mpmath.log),
        ("pow", (1.5, 2.25), mpmath.power),
        ("sin", (0.75,), mpmath.sin),
        ("cos", (0.75,), mpmath.cos),
        ("tan", (0.75,), mpmath.tan),
        ("sinh", (0.75,), mpmath.sinh),
        ("cosh", (0.75,), mpmath.cosh),
        ("tanh", (0.75,), mpmath.tanh),
        ("sqrt", (3.0,), mpmath.sqrt),
        ("atan", (0.75,), mpmath.atan),
        ("atan2", (-1.0, -3.0), mpmath.atan2),
        ("asin", (0.75,), mpmath.asin),
        ("acos", (0.75,), mpmath.acos),
    ],
)
def test_real_functions_agree_with_mpmath(name, args, ref):
    got = mpf(getattr(quadrel, name)(*(F(a) for a in args)))
    exact = ref(*(mpmath.mpf(a) for a in args))
    assert abs(got - exact) <= 2e-31 * abs(exact)


@pytest.mark.parametrize(
    "name, arg, expected",
    [
        ("floor", -2.5, -3.0),
        ("ceil", -2.5, -2.0),
        ("trunc", -2.5, -2.0),
        ("round", -2.5, -3.0),
        ("round", 2.5, 3.0),
        ("abs", -0.25, 0.25),
    ],
)
def test_rounding_functions(name, arg, expected):
    assert getattr(quadrel, name)(F(arg)) == F(expected)


def test_fmod_takes_the_dividend_first():
    assert quadrel.fmod(F(5.5), F(2.0)) == F(1.5)
    assert quadrel.fmod(F(2.0), F(5.5)) == F(2.0)


@pytest.mark.parametrize("name", ["sin", "cos", "tan", "sinh", "cosh", "tanh"])
@pytest.mark.parametrize("z", [0.5 + 1.25j, -2.0 + 0.3j, 0.1 - 3.0j])
def test_complex_functions_agree_with_mpmath(name, z):
    got = mpc(getattr(quadrel, name)(C(z.real, z.imag)))
    exact = getattr(mpmath, name)(mpmath.mpc(z.real, z.imag))
    assert abs(got - exact) <= 1e-30 * abs(exact)


# ---- constants and names ----------------------------------------------------


@pytest.mark.parametrize(
    "name, text, exact",
    [
        ("pi", "3.1415926535897932384626433832795", mpmath.pi),
        ("e", "2.7182818284590452353602874713526", mpmath.e),
        ("sqrt2", "1.4142135623730950488016887242096", mpmath.sqrt(2)),
        ("ln2", "0.6931471805599453094172321214581", mpmath.ln2),
    ],
)
def test_constants(name, text, exact):
    value = getattr(quadrel, name)
    assert isinstance(value, Float128)
    assert str(value) == text
    assert abs(mpf(value) - exact) < 1e-31  # the text is truncated


def test_in_place_on_a_constant_rebinds_the_module_attribute_only():
    # run in a child interpreter: the test changes the module's state
    code = (
        "import quadrel\n"
        "from quadrel import Float128\n"
        "old = quadrel.pi\n"
        "quadrel.pi += Float128(1.0)\n"
        "assert quadrel.pi is not old\n"
        "assert str(old) == '3.1415926535897932384626433832795'\n"  # values never change
        "assert str(quadrel.pi) == '4.1415926535897932384626433832795'\n"
    )
    subprocess.run([sys.executable, "-c", code], check=True)


def test_module_names_are_exactly_the_listed_ones():
    listed = {
        "Float128", "Complex128",
        "exp", "log", "pow", "sin", "cos", "tan", "sinh", "cosh", "tanh", "sqrt", "abs",
        "floor", "ceil", "trunc", "round", "fmod", "atan", "atan2", "asin", "acos",
        "isnan", "isinf", "abs_sqr", "arg", "polar", "proj", "conj", "cexp", "clog", "csqrt", "cpow",
        "log2", "log10", "log1p", "expm1", "exp2", "cbrt", "hypot", "asinh", "acosh", "atanh",
        "copysign", "fabs", "fmin", "fmax", "rint", "remainder", "floor_divide", "divmod", "modf",
        "frexp", "ldexp", "nextafter", "spacing", "sign", "reciprocal", "radians", "degrees",
        "logaddexp", "logaddexp2", "heaviside", "float_power", "conjugate",
        "pi", "e", "sqrt2", "ln2",
        "add_arrays", "sub_arrays", "mul_arrays", "div_arrays",
        "float128", "_batch_force_sse2",  # the NumPy scalar type and a test hook, registered after the listed names
        "_float128_from_parts",  # what pickles of Float128 name
        "finfo",  # the limits of float128
        "load",  # reading .npy files of float128 arrays
        "around", "nan_to_num",  # np.around and np.nan_to_num for float128 data
        "_linalg",  # the kernels of quadrel.linalg, registered last
    }  # fmt: skip
    python_own = {"__doc__", "__file__", "__loader__", "__name__", "__package__", "__spec__",
                  "__path__", "__builtins__", "__cached__",
                  "_core",  # the package's compiled core
                  "_files", "_printing", "_finfo", "_numpy_functions", "linalg", "dask", "__getattr__", "__dir__"}  # the package's Python parts
    if not hasattr(quadrel, "_core"):  # the compiled core imported on its own (the sanitizer build)
        listed -= {"load", "finfo", "around", "nan_to_num"}
    names = set(dir(quadrel))
    assert names - python_own == listed
    assert all(n.startswith("__") or n in python_own for n in names - listed)


def test_functions_have_no_docstring_of_their_own():
    # pybind11 writes the signatures; nothing follows them
    for name in ("atan", "atan2", "abs_sqr"):
        doc = getattr(quadrel, name).__doc__
        assert all(line == "" or line.startswith(name + "(") for line in doc.splitlines())
