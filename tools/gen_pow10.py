#!/usr/bin/env python3
"""Prints the powers-of-ten tables of tests/cpp/pow10_table.h.

Row k of _quadrel_pow10_pos_table is (the double nearest 10^k, 0.0) and row k
of _quadrel_pow10_neg_table is (the double nearest 10^-k, 0.0), k = 0..308.
The nearest double is taken from the exact rational with fractions, so the
tables do not depend on the platform's strtod.
Regenerate with: python3 tools/gen_pow10.py
"""
import struct
from fractions import Fraction


def nearest_double(q):
    # float(Fraction) rounds correctly (round half to even)
    return float(q)


def bits(x):
    return "0x%016X" % struct.unpack("<Q", struct.pack("<d", x))[0]


def table(name, sign, comment):
    lines = ["// %s" % comment,
             "alignas(16) inline constexpr double %s[309][2] = {" % name]
    for k in range(309):
        d = nearest_double(Fraction(10) ** (sign * k))
        lines.append("    {%-24s /* %s */, 0.0},  // %d" % ("%.17g" % d, bits(d), k))
    lines.append("};")
    return "\n".join(lines)


if __name__ == "__main__":
    print(table("_quadrel_pow10_pos_table", 1, "row k: the double nearest 10^k, and 0.0"))
    print()
    print(table("_quadrel_pow10_neg_table", -1, "row k: the double nearest 10^-k, and 0.0"))
