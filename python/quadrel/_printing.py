"""Printing of float128 arrays: repr, str and print honour NumPy's print
options (precision, floatmode, suppress, sign, nanstr, infstr, formatter).

NumPy picks the element formatter of an array in the private function
numpy._core.arrayprint._get_format_function, and offers no public way to add
one for a dtype of another library (np.set_string_function is gone in NumPy
2, and np.set_printoptions(formatter=...) is the user's own setting, global,
not a library's): for float128, a floating type, NumPy would pick its float
formatter, which reads every element as a double and asks np.finfo, which
knows only NumPy's own types.  So install() wraps that one function, the
only private name this package touches: float128 data gets the formatter
below, and any other data goes to NumPy's own function with the arguments
it was given, unchanged.  Should the formatter fail to set up for float128
data (a NumPy that passes options it does not know), the elements print as
their str, the library's own text, rather than through NumPy's float
formatter, which would fail.  If a NumPy release drops the function, nothing
is wrapped, arrays print their elements through NumPy's generic path, and
tests/python/test_numpy_dtype.py says so.  The CI runs these tests with the
oldest and the newest NumPy the package supports.

Digits are correctly rounded from the exact value hi + lo (decimal at 2000
digits holds every sum exactly).  The layout follows NumPy's for float64:
positional notation unless the magnitudes call for scientific, decimal points
aligned, at most `precision` fractional digits, and no more than the 32
significant digits a double-double carries.
"""

from __future__ import annotations

import decimal
import functools
from collections.abc import Callable
from typing import Any

import numpy as np

_EXACT = decimal.Context(prec=2000, rounding=decimal.ROUND_HALF_EVEN, Emin=-999999, Emax=999999)
_DIGITS = 32  # significant decimal digits a double-double carries

Formatter = Callable[[Any], str]


def _round(value: decimal.Decimal, digits: int) -> decimal.Decimal:
    return decimal.Context(prec=digits, rounding=decimal.ROUND_HALF_EVEN).plus(value)


def _exact(hi: float, lo: float) -> decimal.Decimal:
    if lo == 0:
        return decimal.Decimal(hi)  # keeps the sign of a zero
    return _EXACT.add(decimal.Decimal(hi), decimal.Decimal(lo))


class Float128Format:
    """The element formatter of one float128 array, as NumPy's FloatingFormat."""

    def __init__(self, data: np.ndarray, options: dict[str, Any]) -> None:
        self.floatmode: str = options["floatmode"]
        self.precision: int | None = None if self.floatmode == "unique" else options["precision"]
        self.sign: str = options["sign"]
        self.nanstr: str = options["nanstr"]
        self.infstr: str = options["infstr"]
        pairs = [x.parts() for x in np.ravel(data)]
        finite = [_exact(hi, lo) for hi, lo in pairs if np.isfinite(hi)]
        magnitudes = [v.copy_abs() for v in finite if v != 0]
        self.scientific = False
        if magnitudes:
            big, small = max(magnitudes), min(magnitudes)
            self.scientific = big >= decimal.Decimal("1e16") or (
                not options["suppress"] and (small < decimal.Decimal("0.0001") or big > 1000 * small))
        parts = [self._parts(v) for v in finite]
        self.frac_width = max((len(f) for _, f, _ in parts), default=0)
        fixed = self.scientific or self.floatmode in ("fixed", "maxprec_equal")
        self.min_frac = self.frac_width if fixed else 0
        self.int_width = max((len(i) for i, _, _ in parts), default=1)
        self.exp_width = max((len(e) for _, _, e in parts), default=0)
        if len(finite) < len(pairs):
            width = self.frac_width + 1 + self.exp_width
            neg_inf = any(hi < 0 for hi, _ in pairs if np.isinf(hi))
            self.int_width = max(self.int_width, len(self.nanstr) - width,
                                 len(self.infstr) + (neg_inf or self.sign != "-") - width)

    def _sign_of(self, value: decimal.Decimal) -> str:
        if value.is_signed():
            return "-"
        return {"+": "+", " ": " "}.get(self.sign, "")

    def _trim(self, frac: str) -> str:
        if self.floatmode == "fixed" and self.precision is not None:
            return frac.ljust(self.precision, "0")[: self.precision]
        return frac.rstrip("0")

    def _parts(self, value: decimal.Decimal) -> tuple[str, str, str]:
        """(sign and integer digits, fraction digits, exponent text)"""
        sign = self._sign_of(value)
        value = (_round(value, _DIGITS) if value != 0 else value).copy_abs()
        if self.scientific:
            exponent, mantissa = 0, value
            if value != 0:
                exponent = value.adjusted()
                mantissa = value.scaleb(-exponent, _EXACT)
            if self.precision is not None:
                mantissa = mantissa.quantize(decimal.Decimal(1).scaleb(-self.precision), context=_EXACT)
                if mantissa >= 10:
                    mantissa, exponent = mantissa.scaleb(-1, _EXACT), exponent + 1
            whole, _, frac = format(mantissa, "f").partition(".")
            return sign + whole, self._trim(frac), f"e{exponent:+03d}"
        if self.precision is not None:
            value = value.quantize(decimal.Decimal(1).scaleb(-self.precision), context=_EXACT)
        whole, _, frac = format(value, "f").partition(".")
        return sign + whole, self._trim(frac), ""

    def __call__(self, x: Any) -> str:
        hi, lo = x.parts()
        width = self.int_width + 1 + self.frac_width + self.exp_width
        if np.isnan(hi):
            return (("+" if self.sign == "+" else "") + self.nanstr).rjust(width)
        if np.isinf(hi):
            text = ("-" if hi < 0 else ("+" if self.sign == "+" else "")) + self.infstr
            return text.rjust(width)
        whole, frac, exponent = self._parts(_exact(hi, lo))
        frac = frac.ljust(self.min_frac, "0")
        text = whole.rjust(self.int_width) + "." + frac
        if exponent:
            return text.ljust(self.int_width + 1 + self.frac_width) + exponent.ljust(self.exp_width)
        return text.ljust(width)


def format_function(data: np.ndarray, options: dict[str, Any]) -> Formatter:
    """The formatter for float128 data: the user's, else Float128Format."""
    formatter = options.get("formatter") or {}
    for key in ("all", "float_kind", "float"):
        if formatter.get(key) is not None:
            return formatter[key]  # type: ignore[no-any-return]
    return Float128Format(data, options)


def install(scalar_type: type) -> bool:
    """Wraps NumPy's format chooser for float128 data; False if it is absent.

    A private function of NumPy, replaced because NumPy has no public hook for
    the element formatter of another library's dtype (see the module
    docstring); every call for other data reaches the original unchanged."""
    from numpy._core import arrayprint

    original = getattr(arrayprint, "_get_format_function", None)
    if original is None or getattr(original, "_float128", False):
        return original is not None

    @functools.wraps(original)
    def _get_format_function(data: Any, *args: Any, **options: Any) -> Formatter:
        # either byte order: the elements are read through the dtype
        if getattr(getattr(data, "dtype", None), "type", None) is scalar_type:
            try:
                return format_function(data, options)
            except Exception:  # noqa: BLE001 -- any surprise: the elements' own text
                return str
        return original(data, *args, **options)  # type: ignore[no-any-return]

    _get_format_function.__module__ = __name__
    _get_format_function._float128 = True  # type: ignore[attr-defined]
    # The one private NumPy name the package touches, kept on purpose: NumPy
    # chooses element formatters nowhere else, and our scalar must be an
    # np.floating (as np.float64 is), for which NumPy would choose its float
    # formatter, which fails on float128.  Other data reaches the original.
    arrayprint._get_format_function = _get_format_function  # type: ignore[attr-defined]
    return True
