// Printing of float128 arrays: repr, str and print honour NumPy's print
// options (precision, floatmode, suppress, sign, nanstr, infstr, formatter).
//
// NumPy picks the element formatter in numpy._core.arrayprint by the
// element class and knows only its own number classes; an element of any
// other class prints as its repr.  There is no public way to add a
// formatter for a dtype, so registration wraps the private function that
// picks one (_get_format_function): for float128 data it returns the
// formatter below, for all other data NumPy's own.  If a NumPy release drops
// that function, arrays print with the elements' repr and
// tests/python/test_numpy_dtype.py reports it.
//
// Digits are correctly rounded from the exact value hi + lo (Python's
// decimal at 2000 digits holds every sum exactly).  The layout follows
// NumPy's for float64: positional notation unless the magnitudes call for
// scientific, decimal points aligned, at most `precision` fractional digits,
// and no more than the 32 significant digits a double-double carries.
#ifndef QUADREL_PRINTING_H
#define QUADREL_PRINTING_H

#include <pybind11/pybind11.h>

#include "quadrel_numpy_wrap.h"

namespace quadrel_numpy {

inline const char *printing_source = R"PY(
import decimal

import numpy as np
from numpy._core import arrayprint as _arrayprint

_EXACT = decimal.Context(prec=2000, rounding=decimal.ROUND_HALF_EVEN, Emin=-999999, Emax=999999)
_DIGITS = 32  # significant decimal digits a double-double carries


def _round(value, digits):
    return decimal.Context(prec=digits, rounding=decimal.ROUND_HALF_EVEN).plus(value)


class _Float128Format:
    def __init__(self, data, dtype, options):
        self.dtype = dtype.newbyteorder("=")  # elements are formatted from a native copy
        self.floatmode = options["floatmode"]
        self.precision = None if self.floatmode == "unique" else options["precision"]
        self.sign = options["sign"]
        self.nanstr, self.infstr = options["nanstr"], options["infstr"]
        # native byte order first: the float64 view reads the bytes as they are
        native = np.ascontiguousarray(data, dtype=self.dtype)
        pairs = native.reshape(-1).view(np.float64).reshape(-1, 2)
        finite = [self._exact(hi, lo) for hi, lo in pairs.tolist() if np.isfinite(hi)]
        magnitudes = [v.copy_abs() for v in finite if v != 0]
        self.scientific = False
        if magnitudes:
            big, small = max(magnitudes), min(magnitudes)
            self.scientific = big >= decimal.Decimal("1e16") or (
                not options["suppress"] and (small < decimal.Decimal("0.0001") or big > 1000 * small))
        parts = [self._parts(v) for v in finite]
        self.frac_width = max((len(f) for _, f, _ in parts), default=0)
        if self.scientific or self.floatmode in ("fixed", "maxprec_equal"):
            self.min_frac = self.frac_width
        else:
            self.min_frac = 0
        self.int_width = max((len(i) for i, _, _ in parts), default=1)
        self.exp_width = max((len(e) for _, _, e in parts), default=0)
        if len(finite) < len(pairs):
            width = self.frac_width + 1 + self.exp_width
            neg_inf = any(hi < 0 and not np.isnan(hi) for hi, _ in pairs.tolist() if not np.isfinite(hi))
            self.int_width = max(self.int_width, len(self.nanstr) - width,
                                 len(self.infstr) + (neg_inf or self.sign != "-") - width)

    @staticmethod
    def _exact(hi, lo):
        if lo == 0:
            return decimal.Decimal(hi)  # keeps the sign of a zero
        return _EXACT.add(decimal.Decimal(hi), decimal.Decimal(lo))

    def _sign_of(self, value):
        if value.is_signed():
            return "-"
        return {"+": "+", " ": " "}.get(self.sign, "")

    def _trim(self, frac):
        if self.floatmode in ("fixed",) and self.precision is not None:
            return frac.ljust(self.precision, "0")[: self.precision]
        return frac.rstrip("0")

    def _parts(self, value):
        """(sign and integer digits, fraction digits, exponent text)"""
        sign = self._sign_of(value)
        value = (_round(value, _DIGITS) if value != 0 else value).copy_abs()
        if self.scientific:
            if value == 0:
                exponent, mantissa = 0, value
            else:
                exponent = value.adjusted()
                mantissa = value.scaleb(-exponent, _EXACT)
            if self.precision is not None:
                mantissa = mantissa.quantize(decimal.Decimal(1).scaleb(-self.precision), context=_EXACT)
                if mantissa >= 10:
                    mantissa, exponent = mantissa.scaleb(-1, _EXACT), exponent + 1
            whole, _, frac = format(mantissa, "f").partition(".")
            return sign + whole, self._trim(frac), "e%+03d" % exponent
        if self.precision is not None:
            value = value.quantize(decimal.Decimal(1).scaleb(-self.precision), context=_EXACT)
        whole, _, frac = format(value, "f").partition(".")
        return sign + whole, self._trim(frac), ""

    def __call__(self, x):
        a = np.empty(1, self.dtype)
        a[0] = x
        hi, lo = a.view(np.float64).tolist()
        width = self.int_width + 1 + self.frac_width + self.exp_width
        if np.isnan(hi):
            return (("+" if self.sign == "+" else "") + self.nanstr).rjust(width)
        if np.isinf(hi):
            text = ("-" if hi < 0 else ("+" if self.sign == "+" else "")) + self.infstr
            return text.rjust(width)
        whole, frac, exponent = self._parts(self._exact(hi, lo))
        frac = frac.ljust(self.min_frac, "0")
        text = whole.rjust(self.int_width) + "." + frac
        if exponent:
            return text.ljust(self.int_width + 1 + self.frac_width) + exponent.ljust(self.exp_width)
        return text.ljust(width)


def install(dtype):
    original = _arrayprint._get_format_function
    dtype_class = type(dtype)

    def get_format_function(data, **options):
        if type(data.dtype) is dtype_class:
            formatter = options.get("formatter") or {}
            for key in ("all", "float_kind", "float"):
                if formatter.get(key) is not None:
                    return formatter[key]
            return _Float128Format(data, data.dtype, options)
        return original(data, **options)

    _arrayprint._get_format_function = get_format_function
)PY";

// A NumPy without the function leaves printing as it is.
inline void register_printing(pybind11::handle dtype) {
    install_numpy_wrapper(printing_source, "quadrel._printing", "numpy._core.arrayprint", "_get_format_function",
                          dtype);
}

}  // namespace quadrel_numpy

#endif
