#!/usr/bin/env python3
"""Prints the table of binary digits of 2/pi for include/quadrel_consts.h.

The sine and cosine of arguments of magnitude 2^53 * pi/2 and above are
reduced modulo pi/2 with integer arithmetic (a Payne-Hanek reduction): the
argument's significand m times a 256-bit window of the digits of 2/pi that
starts two bits above the argument's exponent.  The largest exponent of a
finite double is 971 (1.79e308 = m * 2^971), so the last window ends at
digit 971 + 254 = 1225 and the unaligned reads touch word 19: 20 words.

Word j holds the binary digits 64j + 1 ... 64j + 64 of the fraction of 2/pi,
most significant first, so 2/pi = sum_j word_j * 2^(-64 (j + 1)).  mpmath at
1400 bits; the last digit printed is exact (checked below against 1500 bits).
Regenerate with: python3 tools/gen_two_over_pi.py
"""
from mpmath import mp, mpf

WORDS = 20


def digits(prec_bits):
    mp.prec = prec_bits
    scaled = (2 / mp.pi) * mpf(2) ** (64 * WORDS)
    return int(mp.floor(scaled))


def main():
    n = digits(1400)
    assert n == digits(1500), "not enough working precision"
    words = [(n >> (64 * (WORDS - 1 - j))) & (2 ** 64 - 1) for j in range(WORDS)]
    print("alignas(16) inline constexpr uint64_t _quadrel_two_over_pi_bits[%d] = {" % WORDS)
    for j, w in enumerate(words):
        print("    0x%016XULL,  // %2d: digits %4d-%4d" % (w, j, 64 * j + 1, 64 * j + 64))
    print("};")


if __name__ == "__main__":
    main()
