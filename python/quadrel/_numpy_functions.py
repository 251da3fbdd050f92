"""float128 counterparts of the NumPy functions that cannot reach a dtype of
another library: quadrel.around (np.round, np.around) and quadrel.nan_to_num.

np.round and ndarray.round have no hook a dtype can fill: for decimals != 0
NumPy multiplies by the double nearest 10^decimals, rounds to an integer with
rint and divides again, three ufunc calls in float128.  The first product's
rounding can move a near tie to either side of the half (NumPy rounds
Float128("0.285") to 0.28, its exact value rounds to 0.29), and beyond 10^22
the power of ten is itself only a double (NumPy rounds the float128 1e-20 to
25 decimals as 1.0000000000000001e-20).  around()
rounds the exact value instead, and install() gives the scalar type the same
`round` and `__round__`, so that x.round(d), np.round(x, d) and round(x, d)
of a float128 scalar are exact too.

np.nan_to_num asks np.finfo for the largest finite value, and np.finfo has
no public way to describe another library's type (NumPy 2.4 reads a DType
slot that only DTypes of the new API can set, NumPy 2.0 to 2.3 a table of
its own types): it raises for float128, in np.finfo.  nan_to_num() below
does the same replacements with quadrel.finfo's limits.
"""

from __future__ import annotations

import operator
from typing import Any

import numpy as np

# Every finite pair's exact value has at most 1074 decimals (its lowest bit
# is at least 2^-1074), so rounding to more changes nothing; and every finite
# value is below 10^309 / 2, so rounding to -309 or fewer decimals gives zero.
_MOST_DECIMALS = 1074
_FEWEST_DECIMALS = -309


def _float128() -> Any:
    from . import float128

    return float128


def _ratio(hi: float, lo: float) -> tuple[int, int]:
    """hi + lo exactly as n / 2^k."""
    (a, b), (c, d) = hi.as_integer_ratio(), lo.as_integer_ratio()
    den = max(b, d)  # both powers of two
    return a * (den // b) + c * (den // d), den


def _nearest_integer(n: int, m: int) -> int:
    """n / m (m > 0) rounded to an integer, ties to even."""
    q, r = divmod(n, m)
    return q + (2 * r > m or (2 * r == m and q % 2 == 1))


def _decimal_text(hi: float, lo: float, decimals: int) -> str:
    """hi + lo rounded to `decimals` decimals, exactly, as text."""
    n, den = _ratio(hi, lo)
    if decimals >= 0:
        return f"{_nearest_integer(n * 10**decimals, den)}e-{decimals}"
    return f"{_nearest_integer(n, den * 10**-decimals)}e{-decimals}"


def around(a: Any, decimals: Any = 0, out: Any = None) -> Any:
    """np.around for float128 data, correctly rounded: each element is the
    float128 nearest the decimal number its exact value rounds to (ties to
    even, as NumPy's rint rounds; a zero keeps the element's sign).  Any other
    data goes to np.around unchanged."""
    float128 = _float128()
    x = np.asarray(a)
    if x.dtype.type is not float128:
        return np.around(a, decimals=decimals, out=out)
    d = operator.index(decimals)
    x = x.astype(float128)  # native byte order, for the (hi, lo) view
    result = x.copy()
    if d < _MOST_DECIMALS:
        todo = np.isfinite(x)
        if d <= _FEWEST_DECIMALS:
            result[todo] = 0
        elif todo.any():
            pairs = x[todo].view(np.float64).reshape(-1, 2).tolist()
            # text reads back correctly rounded, and overflows to inf as float64's rounding does
            result[todo] = np.array([_decimal_text(hi, lo, d) for hi, lo in pairs]).astype(float128)
        np.copyto(result, -0.0, where=todo & (result == 0) & np.signbit(x))  # (-0, 0), as from the double -0
    if out is not None:
        np.copyto(out, result)
        return out
    return result if isinstance(a, np.ndarray) else result[()]


def nan_to_num(x: Any, copy: bool = True, nan: Any = 0.0, posinf: Any = None, neginf: Any = None) -> Any:
    """np.nan_to_num for float128 data: NaN becomes `nan`, +inf `posinf`
    (default the largest finite float128) and -inf `neginf` (default its
    negative).  Any other data goes to np.nan_to_num unchanged."""
    from ._finfo import finfo

    float128 = _float128()
    a = np.array(x, subok=True, copy=copy)
    if a.dtype.type is not float128:
        return np.nan_to_num(x, copy=copy, nan=nan, posinf=posinf, neginf=neginf)
    info = finfo(float128)
    replacements = (
        (np.isnan(a), nan),
        (np.isposinf(a), info.max if posinf is None else posinf),
        (np.isneginf(a), info.min if neginf is None else neginf),
    )
    for where, value in replacements:
        np.copyto(a, np.asarray(value, dtype=float128), where=where)
    return a[()] if a.ndim == 0 else a


def _scalar_round(self: Any, decimals: Any = 0, out: Any = None) -> Any:
    return around(self, decimals, out)


def _scalar_dunder_round(self: Any, ndigits: Any = None) -> Any:
    if ndigits is not None:
        return around(self, ndigits)
    if not np.isfinite(self):
        return round(float(self))  # float's ValueError or OverflowError
    n, den = self.as_integer_ratio()
    return _nearest_integer(n, den)  # an int, ties to even as round(float) gives


def install(scalar_type: type) -> None:
    """Gives the scalar type round (x.round(d), np.round(x, d), np.around)
    and __round__ (round(x), round(x, d)), exact as around() is, in place of
    the ones it inherits from np.generic, which run np.round's three steps."""
    scalar_type.round = _scalar_round  # type: ignore[attr-defined]
    scalar_type.__round__ = _scalar_dunder_round  # type: ignore[attr-defined]
