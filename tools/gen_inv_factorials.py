#!/usr/bin/env python3
"""Prints the table of reciprocal factorials of include/quadrel_consts.h.

_quadrel_inv_factorials: row n is 1/n! as a correctly rounded double-double
(hi the double nearest 1/n!, lo the double nearest 1/n! - hi), n = 0 ... 29,
computed with mpmath at 300 bits.  The series of sinh and cosh near zero use
the odd and the even rows.

Regenerate with: python3 tools/gen_inv_factorials.py
"""
import struct

from mpmath import mp, mpf, factorial

mp.prec = 300
ROWS = 30


def bits(x):
    return "0x%016X" % struct.unpack("<Q", struct.pack("<d", x))[0]


def main():
    print("alignas(16) inline constexpr double _quadrel_inv_factorials[%d][2] = {" % ROWS)
    for n in range(ROWS):
        v = mpf(1) / factorial(n)
        hi = float(v)
        lo = float(v - mpf(hi))
        print("    {%s /* %s */, %s /* %s */},  // %d: 1/%d!" % (repr(hi), bits(hi), repr(lo), bits(lo), n, n))
    print("};")


if __name__ == "__main__":
    main()
