#!/usr/bin/env python3
"""Prints the exponential tables of include/quadrel_consts.h.

_quadrel_exp_table: row i is 2^(i/16) as a correctly rounded double-double
(hi the double nearest 2^(i/16), lo the double nearest the remainder),
computed with mpmath at 300 bits.

_quadrel_exp_coefs_n16: the fitted coefficients c_0 .. c_10 of
e^r ~ 1 + r + c_0 r^2 + ... + c_10 r^12 on |r| <= ln 2 / 32.  They are the
library's stored fit, kept bit for bit (they are not the rounded 1/(j+2)!);
this script only prints them in table form from their bit patterns.

Regenerate with: python3 tools/gen_exp_table.py
"""
import struct

from mpmath import mp, mpf

mp.prec = 300

# (hi bits, lo bits) of the stored fit, row j multiplying r^(j+2)
EXP_COEF_BITS = [
    (0x3FE0000000000000, 0xB653025FDE8531BB),
    (0x3FC5555555555555, 0x3C6555555555B8C8),
    (0x3FA5555555555555, 0x3C455555555571BF),
    (0x3F81111111111111, 0x3C011100E54660D6),
    (0x3F56C16C16C16C17, 0xBBEF49F93E15EC86),
    (0x3F2A01A01A01A01B, 0xBBC078F863CF32AD),
    (0x3EFA01A01A01A01A, 0x3B9B552A706E35D4),
    (0x3EC71DE3A5534681, 0xBB5580DD82D70771),
    (0x3E927E4FB7769EF6, 0x3B39C5F92374B32B),
    (0x3E5AE653FCAC40F5, 0x3AE64C02932A35BF),
    (0x3E21EEE144F36D74, 0x3ACE8DFD5ACBEA8D),
]


def bits(x):
    return "0x%016X" % struct.unpack("<Q", struct.pack("<d", x))[0]


def from_bits(u):
    return struct.unpack("<d", struct.pack("<Q", u))[0]


def row(hi, lo, comment):
    return "    {%.17g /* %s */, %.17g /* %s */},  // %s" % (hi, bits(hi), lo, bits(lo), comment)


def exp_table():
    rows = []
    for i in range(16):
        v = mpf(2) ** (mpf(i) / 16)
        hi = float(v)
        lo = float(v - mpf(hi))
        rows.append(row(hi, lo, "%d: 2^(%d/16)" % (i, i)))
    return rows


def exp_coefs():
    return [row(from_bits(h), from_bits(l), "%d: r^%d" % (j, j + 2))
            for j, (h, l) in enumerate(EXP_COEF_BITS)]


if __name__ == "__main__":
    print("alignas(16) inline constexpr double _quadrel_exp_table[16][2] = {")
    print("\n".join(exp_table()))
    print("};")
    print()
    print("alignas(16) inline constexpr double _quadrel_exp_coefs_n16[11][2] = {")
    print("\n".join(exp_coefs()))
    print("};")
