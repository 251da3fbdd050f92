"""Machine limits of float128, as std::numeric_limits<duon::float128> gives
them in C++ (include/quadrel_limits.hpp).

np.finfo knows only NumPy's own floating types and has no public way to add
one, so the limits live here: quadrel.finfo(quadrel.float128).
"""

from __future__ import annotations

from typing import Any

import numpy as np


class finfo:
    """Limits of the float128 dtype, with the attribute names of np.finfo.

    eps is 2^-104, the bound numeric_limits states for the rounding error of
    +, -, * (a sum or product lands within two units of 2^-106 of the exact
    one); precision is the 31 decimal digits every value keeps through a round
    trip, and resolution 10^-31.
    """

    def __init__(self, dtype: Any) -> None:
        from . import float128

        if np.dtype(dtype) != np.dtype(float128):
            raise ValueError(f"quadrel.finfo describes float128 only, not {np.dtype(dtype)}")
        parts = float128.from_parts
        self.dtype = np.dtype(float128)
        self.bits = 128
        self.nmant = 105  # digits - 1
        self.precision = 31
        self.resolution = float128("1e-31")
        self.eps = float128(parts(2.0**-104, 0.0))
        self.epsneg = float128(parts(2.0**-105, 0.0))
        self.machep = -104
        self.negep = -105
        self.minexp = -969  # the exponent of tiny: below it lo loses bits
        self.maxexp = 1024
        self.max = float128(parts(float.fromhex("0x1.fffffffffffffp+1023"), float.fromhex("0x1.fffffffffffffp+969")))
        self.min = -self.max
        self.tiny = self.smallest_normal = float128(parts(2.0**-969, 0.0))
        self.smallest_subnormal = float128(parts(5e-324, 0.0))

    def __repr__(self) -> str:
        return (f"quadrel.finfo(resolution={self.resolution}, min={self.min}, max={self.max}, "
                f"dtype={self.dtype})")
