#!/usr/bin/env python3
"""Prints the named double-double constants of include/quadrel_consts.h.

Each constant is the correctly rounded double-double of its value: hi is the
double nearest the constant, lo the double nearest (constant - hi), computed
with mpmath at 300 bits.  Regenerate with: python3 tools/gen_consts.py
"""
import struct

from mpmath import mp, mpf

mp.prec = 300


def bits(x):
    return "0x%016X" % struct.unpack("<Q", struct.pack("<d", x))[0]


def row(name, value, comment):
    hi = float(value)
    lo = float(value - mpf(hi))
    return ("// %s\nalignas(16) inline constexpr double _quadrel_%s_raw[2] = {%.17g /* %s */, %.17g /* %s */};"
            % (comment, name, hi, bits(hi), lo, bits(lo)))


CONSTANTS = [
    ("pi", mp.pi, "pi"),
    ("e", mp.e, "e"),
    ("sqrt2", mp.sqrt(2), "sqrt(2)"),
    ("ln2", mp.log(2), "ln 2"),
    ("ln10", mp.log(10), "ln 10"),
    ("pi_over_2", mp.pi / 2, "pi / 2 (both parts of pi halved)"),
    ("two_over_pi", 2 / mp.pi, "2 / pi"),
    ("ln2_16", mp.log(2) / 16, "ln 2 / 16 (both parts of ln 2 divided by 16)"),
    ("inv_ln2", 1 / mp.log(2), "1 / ln 2 = log2(e)"),
    ("inv_ln10", 1 / mp.log(10), "1 / ln 10 = log10(e)"),
    ("rad_per_deg", mp.pi / 180, "pi / 180, radians per degree"),
    ("deg_per_rad", 180 / mp.pi, "180 / pi, degrees per radian"),
]

if __name__ == "__main__":
    for c in CONSTANTS:
        print(row(*c))
