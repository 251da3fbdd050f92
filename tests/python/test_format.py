"""format() and f-strings: Python's float and complex mini-language, digits
rounded (ties to even) from the exact value hi + lo at any precision.

Three oracles: exact digits from fractions.Fraction (written below from the
rules in Python's documentation), Python's own float and complex formatting
for values that are doubles (which it rounds exactly too), and decimal.Decimal
at high precision for the layout options of 'f' and '%'."""

import decimal
import math
import random
import re
from fractions import Fraction

import pytest

from quadrel import Complex128, Float128

INF = Float128(1.0) / Float128(0.0)
NAN = Float128(0.0) / Float128(0.0)


def exact(x: Float128) -> Fraction:
    hi, lo = x.parts()
    return Fraction(hi) + Fraction(lo)


def is_negative(x: Float128) -> bool:
    hi, _ = x.parts()
    return math.copysign(1.0, hi) < 0


# ---- the exact reference ------------------------------------------------------------


def scientific(v: Fraction, digits: int) -> tuple[int, int]:
    """(D, k) with |v| ~ D * 10^(k - digits + 1), D of exactly `digits` digits, ties to even."""
    a = abs(v)
    k = len(str(a.numerator)) - len(str(a.denominator))
    while Fraction(10) ** k > a:
        k -= 1
    while Fraction(10) ** (k + 1) <= a:
        k += 1
    d = round(a / Fraction(10) ** (k - digits + 1))  # round() of a Fraction: ties to even
    if d == 10**digits:
        d, k = d // 10, k + 1
    return d, k


def ref_e(v: Fraction, neg: bool, p: int, alt: bool = False) -> str:
    d, k = (0, 0) if v == 0 else scientific(v, p + 1)
    s = str(d).rjust(p + 1, "0")
    mantissa = s[0] + ("." + s[1:] if p > 0 or alt else "")
    return ("-" if neg else "") + f"{mantissa}e{k:+03d}"


def ref_f(v: Fraction, neg: bool, p: int, alt: bool = False) -> str:
    s = str(round(abs(v) * 10**p)).rjust(p + 1, "0")
    text = s[: len(s) - p] + ("." + s[len(s) - p :] if p > 0 or alt else "")
    return ("-" if neg else "") + text


def ref_g(v: Fraction, neg: bool, p: int, alt: bool = False, typeless: bool = False) -> str:
    """The 'g' rule of the documentation; typeless: the form without a type, which
    keeps a digit after the point and turns to the exponent form when exp >= p - 1."""
    p = max(p, 1)
    exp = 0 if v == 0 else int(ref_e(v, False, p - 1).split("e")[1])
    if -4 <= exp < (p - 1 if typeless else p):
        text = ref_f(v, neg, p - 1 - exp, alt)
        tail = ""
    else:
        text, tail = ref_e(v, neg, p - 1, alt).split("e")
        tail = "e" + tail
    if not alt and "." in text:
        text = text.rstrip("0").rstrip(".")
    if typeless and not tail and "." not in text:
        text += ".0"
    return text + tail


def reference(x: Float128, type_: str, p: int) -> str:
    v, neg = exact(x), is_negative(x)
    lower = type_.lower()
    if lower == "e":
        text = ref_e(v, neg, p)
    elif lower == "f":
        text = ref_f(v, neg, p)
    elif lower == "g":
        text = ref_g(v, neg, p)
    elif type_ == "%":
        text = ref_f(v * 100, neg, p) + "%"
    else:
        text = ref_g(v, neg, p, typeless=True)
    return text.upper() if type_ in "EFG" and type_ else text


def random_values(n: int, seed: int) -> list[Float128]:
    rng = random.Random(seed)
    out = []
    for i in range(n):
        scale = rng.choice([rng.randint(-1074, 1023), rng.randint(-60, 110), rng.randint(-8, 8)])
        hi = rng.uniform(1.0, 2.0) * 2.0 ** min(scale, 1023) * rng.choice((1, -1))
        lo = hi * rng.uniform(-1.0, 1.0) * 2.0**-53 if i % 7 else 0.0
        out.append(Float128.from_parts(hi, lo))
    return out


HARD = [
    Float128("0.1"), Float128(1.0) / Float128(3.0), Float128("9.99999999999999999999999999999999"),
    Float128("1e22") - Float128("1e-10"), Float128.from_parts(1.0, 2.0**-60), Float128.from_parts(0.125, 2.0**-80),
    Float128.from_parts(2.5, 0.0), Float128.from_parts(2.0**100, -1.0), Float128(1.7976931348623157e308),
    Float128.from_parts(2.2250738585072014e-308, 5e-324), Float128(5e-324), Float128(0.0), -Float128(0.0),
    Float128("-0.0000000000000000000000000000000000000001"),
]
TYPES = ["e", "E", "f", "F", "g", "G", "%", ""]


def test_digits_are_correctly_rounded_from_the_exact_value():
    rng = random.Random(5)
    for x in random_values(250, 6) + HARD:
        for _ in range(5):
            t = rng.choice(TYPES)
            p = rng.choice([0, 1, 2, 3, 6, 15, 16, 17, 20, 30, 31, 32, 33, 34, 40, 60, 120])
            if t in "fF%" and abs(exact(x)) > 10**40:
                p = min(p, 6)
            fmt = f".{p}{t}"
            assert format(x, fmt) == reference(x, t, p), (x.parts(), fmt)


def test_ties_go_to_even():
    # x = n / 2^m has m fraction digits, the last one a 5: rounding to m - 1 is a tie
    cases = [Float128.from_parts(1.0, 2.0**-60), Float128.from_parts(3.0, -(2.0**-70)),
             Float128.from_parts(-(2.0**-3), -(2.0**-62)), Float128.from_parts(2.0**70, 2.0**-30)]
    for x in cases:
        m = exact(x).denominator.bit_length() - 1
        for p in (m - 1, m - 2):
            assert format(x, f".{p}f") == reference(x, "f", p), (x.parts(), p)
    assert format(Float128.from_parts(0.125, 0.0), ".2f") == "0.12"
    assert format(Float128.from_parts(0.375, 0.0), ".2f") == "0.38"
    # 1 + 2^-60 = 1.000000000000000000867361737988403547205962240695953369140625
    assert format(Float128.from_parts(1.0, 2.0**-60), ".59f").endswith("36914062")
    assert format(Float128.from_parts(1.0, 2.0**-60), ".58f").endswith("3691406")


def test_digits_beyond_the_exact_expansion_are_zeros():
    x = Float128.from_parts(1.0, 2.0**-60)
    assert format(x, ".80f") == "1.000000000000000000867361737988403547205962240695953369140625" + "0" * 20
    assert format(Float128(1e300), ".2f") == format(1e300, ".2f")
    tiny = format(Float128(5e-324), ".1100f")
    assert tiny == format(5e-324, ".1100f") and tiny.endswith("5" + "0" * 26)  # 2^-1074 has 1074 fraction digits


# ---- values that are doubles format exactly as float -----------------------------------

LAYOUT_FORMATS = [
    "e", "E", "f", "F", "g", "G", "n", ".0e", ".3f", ".0f", ".12g", ".25e", ".40f", ".3", ".1", ".17",
    "+e", " f", "-g", "z.3f", "z.0e", "#.0f", "#.0e", "#g", "#.3", "#.6g", "+.2G",
    "20.3f", "<20.3e", "^21.3g", ">20.3", "=+20.3f", "*^+25.4e", "é<15.2f", "0=15.2f",
    "015.3f", "+015.3e", "08.1f", "07,.1f", "09,.1f", "012_.2f", ",.2f", "_.2f",
    "+,.3f", " 020,.3e", "0=20,.3e", ",.12g", "_.0f", "z020_.2f", "-^30,.10g",
]
DOUBLES = [1234.5, -1234.5, 0.0, -0.0, 1e16, 1e15, 123456789.125, 100.0, 0.0001, 0.00001, 9.999e-5, 2.5, -0.5,
           5e-324, 1.7976931348623157e308, 1e-300, -1e22, 0.1, 1 / 3, 999999.5, 9.9999995]


@pytest.mark.parametrize("fmt", LAYOUT_FORMATS)
def test_doubles_format_as_float(fmt):
    for v in DOUBLES + [math.inf, -math.inf, math.nan]:
        assert format(Float128(v), fmt) == format(v, fmt), (v, fmt)


def random_format(rng: random.Random) -> str:
    """A format specifier from the grammar, each field present or not, sometimes invalid."""
    fmt = ""
    if rng.random() < 0.3:
        fmt += rng.choice(["", "*", "0", "é", " "]) + rng.choice("<>=^")
    fmt += rng.choice(["", "", "+", "-", " "]) + rng.choice(["", "", "z"]) + rng.choice(["", "", "#"])
    fmt += rng.choice(["", "", "0"]) + rng.choice(["", str(rng.randint(0, 40))])
    fmt += rng.choice(["", "", ",", "_"]) + rng.choice(["", "." + str(rng.choice([0, 1, 2, 5, 17, 20, 30]))])
    return fmt + rng.choice(list("eEfFgGn") + ["", "d", "s"])


def format_or_error(value: object, fmt: str) -> object:
    try:
        return format(value, fmt)
    except ValueError:
        return ValueError


def test_random_formats_on_doubles_as_float_and_complex():
    rng = random.Random(8)
    values = [0.0, -0.0, 1.5, -1234.5678, 1e16, 1e-5, 123456789.0, math.inf, -math.inf, math.nan, 5e-324,
              1.7976931348623157e308, 0.1, 999.9999, 9.5, 2.5]
    checked = 0
    while checked < 3000:
        fmt = random_format(rng)
        if fmt[-1:] not in set("eEfFgGn") and "." not in fmt:
            continue  # without type and precision: str(x), not repr
        v, w = rng.choice(values), rng.choice(values)
        assert format_or_error(Float128(v), fmt) == format_or_error(v, fmt), (v, fmt)
        z = Complex128(Float128(v), Float128(w))
        assert format_or_error(z, fmt) == format_or_error(complex(v, w), fmt), ((v, w), fmt)
        checked += 1


@pytest.mark.parametrize("fmt", [".2%", "+.0%", ",.3%", "z.1%", "015.1%", "#.0%", "%"])
def test_percent_as_float_where_float_multiplies_exactly(fmt):
    for v in [0.375, -2.5, 1234.0, 0.0, -0.0, 1e10, math.inf, math.nan]:
        assert format(Float128(v), fmt) == format(v, fmt), (v, fmt)


@pytest.mark.parametrize("fmt", ["+,.30f", ",.45f", "z.3f", ">70.35f", "^+70,.20f", "060,.25f", "<+,.40f",
                                  ".10%", "+,.33%", "040.3%"])
def test_layout_of_full_values_as_decimal(fmt):
    ctx = decimal.Context(prec=2000, rounding=decimal.ROUND_HALF_EVEN)
    for x in random_values(40, 7) + HARD:
        if abs(exact(x)) > 10**40 or abs(exact(x)) < Fraction(1, 10**40) and exact(x) != 0:
            continue
        hi, lo = x.parts()
        d = ctx.add(decimal.Decimal(hi), decimal.Decimal(lo))
        with decimal.localcontext(ctx):
            assert format(x, fmt) == format(d, fmt), (x.parts(), fmt)


def test_special_values():
    for fmt in ["", "f", "+e", "G", ".3", "%", "010", "^9", "z", "#.0f"]:
        for v in (INF, -INF, NAN):
            hi = v.parts()[0]
            want = str(v) if fmt == "" else format(hi, fmt)
            assert format(v, fmt) == want, (v, fmt)
    assert format(Float128("-inf"), "F") == "-INF"


# ---- formats without a type or a precision: str(x) laid out ---------------------------------


def test_empty_format_and_f_strings_keep_str():
    x = Float128(1.0) / Float128(3.0)
    assert format(x, "") == str(x) == f"{x}" == "0.3333333333333333333333333333333"
    assert f"{x:.40f}" == format(x, ".40f")
    assert f"{x!r}" == repr(x)


@pytest.mark.parametrize(
    "value, fmt, want",
    [
        ("0.1", ">40", " " * 7 + "0.0999999999999999999999999999999"),
        ("0.1", "*<36", "0.0999999999999999999999999999999***"),
        ("0.1", "+", "+0.0999999999999999999999999999999"),
        ("-0.1", " ", "-0.0999999999999999999999999999999"),
        ("1234.5", ",", "1,234.5000000000000000000000000000"),
        ("-1234.5", "041_", "-000_001_234.5000000000000000000000000000"),
        ("1e20", "^42", "  1.0000000000000000000000000000000e+20   "),
        ("-0", "z", "0.0000000000000000000000000000000"),
        ("nan", "+", "+nan"),
        ("2", "#", "2.0000000000000000000000000000000"),
    ],
)
def test_format_without_type_and_precision_lays_out_str(value, fmt, want):
    x = -Float128() if value == "-0" else Float128(value)
    assert format(x, fmt) == want


@pytest.mark.parametrize("fmt", ["d", "x", "s", "c", "^=^10", ".f", "5.2.1f", ",_f", "_,f", ",n", "ff", "10.2q"])
def test_bad_formats_raise_value_error(fmt):
    with pytest.raises(ValueError):
        format(Float128(1.5), fmt)


# ---- Complex128 --------------------------------------------------------------------------------

COMPLEX_FORMATS = ["e", "f", "g", "G", ".3f", ".2e", ".0g", ".3", ".30", "+.2f", " .2f", "z.2f", "#.0f", "#.3",
                 ">30.3f", "<30.2e", "^31.3g", "*>40.4", ",.2f", "_.1f", "n", ".12g"]
COMPLEX_VALUES = [(1.0, 2.0), (1.5, -2.25), (0.0, 2.0), (-0.0, 2.0), (0.0, -0.0), (1e20, 1e-20), (-1234567.5, 0.001),
                  (math.inf, math.nan), (math.nan, -math.inf)]


@pytest.mark.parametrize("fmt", COMPLEX_FORMATS)
def test_complex_with_double_parts_formats_as_complex(fmt):
    for re_, im in COMPLEX_VALUES:
        z = Complex128(Float128(re_), Float128(im))
        assert format(z, fmt) == format(complex(re_, im), fmt), ((re_, im), fmt)


def test_complex_digits_from_the_exact_parts():
    z = Complex128(Float128("0.1"), Float128(-1.0) / Float128(3.0))
    assert format(z, ".40f") == reference(z.real(), "f", 40) + reference(z.imag(), "f", 40) + "j"
    assert format(z, "+.35e") == "+" + reference(z.real(), "e", 35) + reference(z.imag(), "e", 35) + "j"


def test_complex_without_type_and_precision_is_str():
    z = Complex128(Float128("1234.5"), Float128("-0.1"))
    assert format(z, "") == str(z) == f"{z}"
    assert format(z, ">80") == format(str(z), ">80")
    assert format(z, "+,") == "+1,234.5000000000000000000000000000 - 0.0999999999999999999999999999999i"


@pytest.mark.parametrize("fmt", ["%", "d", "010.2f", "=10.2f", "0.2f", ",n"])
def test_complex_bad_formats_raise_value_error(fmt):
    with pytest.raises(ValueError):
        format(Complex128(1.0, 2.0), fmt)


def test_exponent_form_of_huge_and_tiny_values():
    big = Float128.from_parts(1.7976931348623157e308, 9.9e291)
    assert re.fullmatch(r"1\.797693134862315807\d{12}e\+308", format(big, ".30e"))
    assert format(big, ".30e") == reference(big, "e", 30)
    small = Float128.from_parts(2.2250738585072014e-308, -5e-324)
    assert format(small, ".25e") == reference(small, "e", 25)
    assert format(small, ".5") == "2.2251e-308"
