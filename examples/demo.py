"""quadrel in one minute: about 32 significant digits from Python.

Run with:  python examples/demo.py
"""
import pickle

import numpy as np

import quadrel
from quadrel import Complex128, Float128

print(quadrel.__doc__)
print()

# A cancellation that float64 cannot see: the 1e-20 is lost before the
# subtraction in float64, kept in the trailing part of a Float128.
print("float64   (1 + 1e-20) - 1 =", (1.0 + 1e-20) - 1.0)
tiny = (Float128(1.0) + Float128(1e-20)) - Float128(1.0)
print("Float128  (1 + 1e-20) - 1 =", tiny, " (the double nearest 1e-20)")
assert tiny == Float128(1e-20)

# Decimal text is read correctly rounded and printed with 32 digits,
# truncated (never rounded up).
third = Float128(1.0) / Float128(3.0)
print("1/3       =", repr(third))
print("0.1 * 3   =", Float128("0.1") * Float128(3.0), " (the last digit is cut, not rounded)")

# Values behave as Python numbers: they never change (x += y makes a new
# value), format() rounds correctly at any precision, and the exact parts
# come out and go back in, as does a pickle.
x = third
x += Float128(1.0)
assert third == Float128(1.0) / Float128(3.0)
print("1/3 .40f  =", f"{third:.40f}", " (format rounds correctly)")
hi, lo = third.parts()
print("1/3 parts =", hi, "+", lo)
assert Float128.from_parts(hi, lo) == third == pickle.loads(pickle.dumps(third))

# Elementary functions and the constants pi, e, sqrt2, ln2.
one = Float128(1.0)
print("pi        =", quadrel.pi)
print("exp(1)    =", quadrel.exp(one))
print("4 atan(1) =", Float128(4.0) * quadrel.atan(one))
print("log(2)    =", quadrel.log(Float128(2.0)), " (constant ln2:", quadrel.ln2, ")")

# Complex numbers: Python numbers convert to Complex128 where one is expected.
z = Complex128(1.0, 2.0)
print("z * z     =", z * z)
print("sin(1+2i) =", quadrel.sin(z))
print("|3+4i|    =", quadrel.abs(Complex128(3.0, 4.0)))

# Whole arrays at once: an (N, 2) float64 array holds N values as rows
# (hi, lo); the value of a row is hi + lo.
a = np.array([[1.0, 0.0], [2.0, 0.0], [1.0, 1e-20]])
b = np.array([[3.0, 0.0], [3.0, 0.0], [1.0, 0.0]])
quotient = quadrel.div_arrays(a, b)
difference = quadrel.sub_arrays(a, b)
print("a / b rows (hi, lo):")
print(quotient)
print("a - b, last row (hi, lo):", difference[2])
assert quotient.shape == (3, 2) and difference[2, 0] == 1e-20
