// quadrel: the exact remainder of two double-double values in integer
// arithmetic, for the quotients quadrel_fmod cannot settle with a few
// error-free steps (quotients from 2^50 up to 2^2100, subnormal operands,
// pairs whose parts lie far apart).
//
// Every finite double is an integer times 2^e with e >= -1074, so a finite
// pair hi + lo is an integer M times 2^E, E the lower exponent of its parts.
// Both operands brought to the lower of their two exponents are integers A
// and B below 2^2099; the remainder A mod B times 2^E is then exact, and is
// rounded once to the double-double nearest to it.
#ifndef QUADREL_EXACT_REMAINDER_H
#define QUADREL_EXACT_REMAINDER_H

#include <math.h>
#include <stdint.h>

#include "quadrel.h"

QUADREL_STRICT_FP_BEGIN

// GCC and Clang's 128-bit integer (__extension__: no warning under -pedantic).
__extension__ typedef unsigned __int128 _quadrel_u128;

// Unsigned integer of up to 36 limbs of 64 bits (2304 bits), least
// significant limb first; n limbs in use, the top one nonzero (n = 0 for 0).
struct _quadrel_big {
    uint64_t w[36];
    int n;
};

static inline void _quadrel_big_trim(_quadrel_big *a) {
    while (a->n > 0 && a->w[a->n - 1] == 0) --a->n;
}

static inline int _quadrel_big_bit_length(const _quadrel_big *a) {
    return a->n ? 64 * (a->n - 1) + 64 - __builtin_clzll(a->w[a->n - 1]) : 0;
}

static inline int _quadrel_big_bit(const _quadrel_big *a, int i) { return (int)((a->w[i / 64] >> (i % 64)) & 1); }

// m * 2^s for m < 2^54 and 0 <= s < 2100.
static inline void _quadrel_big_set_shifted(_quadrel_big *a, uint64_t m, int s) {
    int limb = s / 64, bit = s % 64;
    for (int i = 0; i <= limb + 1; ++i) a->w[i] = 0;
    a->w[limb] = m << bit;
    if (bit) a->w[limb + 1] = m >> (64 - bit);
    a->n = limb + 2;
    _quadrel_big_trim(a);
}

static inline int _quadrel_big_cmp(const _quadrel_big *a, const _quadrel_big *b) {
    if (a->n != b->n) return a->n < b->n ? -1 : 1;
    for (int i = a->n - 1; i >= 0; --i)
        if (a->w[i] != b->w[i]) return a->w[i] < b->w[i] ? -1 : 1;
    return 0;
}

// a = a + b.
static inline void _quadrel_big_add(_quadrel_big *a, const _quadrel_big *b) {
    int n = a->n > b->n ? a->n : b->n;
    unsigned carry = 0;
    for (int i = 0; i < n; ++i) {
        uint64_t x = i < a->n ? a->w[i] : 0, y = i < b->n ? b->w[i] : 0;
        uint64_t s = x + y;
        unsigned c = s < x;
        uint64_t t = s + carry;
        c |= t < s;
        a->w[i] = t;
        carry = c;
    }
    a->n = n;
    if (carry) a->w[a->n++] = 1;
}

// a = a - b, for a >= b.
static inline void _quadrel_big_sub(_quadrel_big *a, const _quadrel_big *b) {
    unsigned borrow = 0;
    for (int i = 0; i < a->n; ++i) {
        uint64_t y = i < b->n ? b->w[i] : 0;
        uint64_t d = a->w[i] - y;
        unsigned c = a->w[i] < y;
        uint64_t t = d - borrow;
        c |= d < borrow;
        a->w[i] = t;
        borrow = c;
    }
    _quadrel_big_trim(a);
}

// a = a * 2^s, s >= 0, the result below 2^2100.
static inline void _quadrel_big_shl(_quadrel_big *a, int s) {
    if (a->n == 0 || s == 0) return;
    int limbs = s / 64, bit = s % 64;
    int n = a->n + limbs + 1;
    for (int i = n - 1; i >= 0; --i) {
        int j = i - limbs;
        uint64_t hi_part = j >= 0 && j < a->n ? a->w[j] : 0;
        uint64_t lo_part = j - 1 >= 0 && j - 1 < a->n ? a->w[j - 1] : 0;
        a->w[i] = bit ? (hi_part << bit) | (lo_part >> (64 - bit)) : hi_part;
    }
    a->n = n;
    _quadrel_big_trim(a);
}

// a = a mod b for b of two or more limbs: long division in base 2^64
// (Knuth's algorithm D, remainder only).  b is shifted so that its top bit
// is set; each quotient digit is estimated from the top two limbs of the
// running remainder and b's top limb, lowered while b's second limb shows it
// too large (then at most one unit too large), and the product subtracted,
// adding b back in the rare case the digit was still one too large.
static inline void _quadrel_big_mod_long(_quadrel_big *a, const _quadrel_big *b) {
    int shift = __builtin_clzll(b->w[b->n - 1]);
    _quadrel_big v = *b, u = *a;
    _quadrel_big_shl(&v, shift);
    _quadrel_big_shl(&u, shift);
    int n = v.n;
    for (int i = u.n; i < 36; ++i) u.w[i] = 0;
    int m = u.n - n;  // u has m + n limbs, and u.w[m + n] = 0 on top
    for (int j = m; j >= 0; --j) {
        _quadrel_u128 num = ((_quadrel_u128)u.w[j + n] << 64) | u.w[j + n - 1];
        _quadrel_u128 qhat = num / v.w[n - 1], rhat = num % v.w[n - 1];
        while (qhat >> 64 || qhat * v.w[n - 2] > ((rhat << 64) | u.w[j + n - 2])) {
            --qhat;
            rhat += v.w[n - 1];
            if (rhat >> 64) break;
        }
        // u[j .. j + n] -= qhat v
        uint64_t mul_carry = 0, borrow = 0;
        for (int i = 0; i < n; ++i) {
            _quadrel_u128 p = qhat * v.w[i] + mul_carry;
            mul_carry = (uint64_t)(p >> 64);
            uint64_t lo = (uint64_t)p;
            uint64_t t = u.w[i + j] - lo;
            uint64_t b1 = u.w[i + j] < lo;
            uint64_t t2 = t - borrow;
            b1 |= t < borrow;
            u.w[i + j] = t2;
            borrow = b1;
        }
        uint64_t top = u.w[j + n];
        uint64_t t = top - mul_carry;
        uint64_t negative = top < mul_carry;
        uint64_t t2 = t - borrow;
        negative |= t < borrow;
        u.w[j + n] = t2;
        if (negative) {
            // qhat was one too large: add v back
            uint64_t carry = 0;
            for (int i = 0; i < n; ++i) {
                _quadrel_u128 sum = (_quadrel_u128)u.w[i + j] + v.w[i] + carry;
                u.w[i + j] = (uint64_t)sum;
                carry = (uint64_t)(sum >> 64);
            }
            u.w[j + n] += carry;
        }
    }
    // the remainder is u[0 .. n - 1], shifted back
    u.n = n;
    _quadrel_big_trim(&u);
    if (shift) {
        for (int i = 0; i < u.n; ++i) u.w[i] = (u.w[i] >> shift) | (i + 1 < u.n ? u.w[i + 1] << (64 - shift) : 0);
        _quadrel_big_trim(&u);
    }
    *a = u;
}

// a = a mod b, b nonzero: one 128-by-64 division per limb for a one-limb b,
// long division in base 2^64 otherwise.
static inline void _quadrel_big_mod(_quadrel_big *a, const _quadrel_big *b) {
    if (_quadrel_big_cmp(a, b) < 0) return;
    if (b->n == 1) {
        uint64_t r = 0;
        for (int i = a->n - 1; i >= 0; --i) r = (uint64_t)((((_quadrel_u128)r << 64) | a->w[i]) % b->w[0]);
        a->w[0] = r;
        a->n = 1;
        _quadrel_big_trim(a);
        return;
    }
    _quadrel_big_mod_long(a, b);
}

// |d| = m * 2^e, m < 2^53, for a finite nonzero d.
static inline void _quadrel_decompose(double d, uint64_t *m, int *e) {
    uint64_t u;
    __builtin_memcpy(&u, &d, sizeof u);
    int field = (int)((u >> 52) & 0x7FF);
    *m = u & 0x000FFFFFFFFFFFFFULL;
    if (field) *m |= 0x0010000000000000ULL;
    *e = field ? field - 1075 : -1074;
}

// |hi + lo| = M * 2^(*e) for finite hi and lo, not both zero; returns 1 when
// hi + lo is negative.
static inline int _quadrel_big_from_pair(double hi, double lo, _quadrel_big *m_out, int *e) {
    if (lo == 0.0 || hi == 0.0) {
        double d = hi == 0.0 ? lo : hi;
        uint64_t m;
        _quadrel_decompose(d, &m, e);
        _quadrel_big_set_shifted(m_out, m, 0);
        return d < 0.0;
    }
    uint64_t mh, ml;
    int eh, el;
    _quadrel_decompose(hi, &mh, &eh);
    _quadrel_decompose(lo, &ml, &el);
    *e = eh < el ? eh : el;
    _quadrel_big y;
    _quadrel_big_set_shifted(m_out, mh, eh - *e);
    _quadrel_big_set_shifted(&y, ml, el - *e);
    if ((hi < 0.0) == (lo < 0.0)) {
        _quadrel_big_add(m_out, &y);
        return hi < 0.0;
    }
    if (_quadrel_big_cmp(m_out, &y) >= 0) {
        _quadrel_big_sub(m_out, &y);
        return hi < 0.0;
    }
    _quadrel_big_sub(&y, m_out);
    *m_out = y;
    return lo < 0.0;
}

// The 64 bits of a from bit s on (s >= 0).
static inline uint64_t _quadrel_big_bits_from(const _quadrel_big *a, int s) {
    int limb = s / 64, bit = s % 64;
    uint64_t v = limb < a->n ? a->w[limb] >> bit : 0;
    if (bit && limb + 1 < a->n) v |= a->w[limb + 1] << (64 - bit);
    return v;
}

// Whether any of the bits of a below bit s is set.
static inline int _quadrel_big_any_below(const _quadrel_big *a, int s) {
    int limb = s / 64, bit = s % 64;
    for (int i = 0; i < limb && i < a->n; ++i)
        if (a->w[i]) return 1;
    return bit && limb < a->n && (a->w[limb] & ((1ULL << bit) - 1)) != 0;
}

// 2^m for -1074 <= m <= 1023, from its bit pattern.
static inline double _quadrel_big_pow2(int m) {
    uint64_t u = m >= -1022 ? (uint64_t)(m + 1023) << 52 : (uint64_t)1 << (m + 1074);
    double d;
    __builtin_memcpy(&d, &u, sizeof d);
    return d;
}

// m * 2^e exactly, for m <= 2^53 and a value that is a double (e >= -1074,
// below 2^1024).
static inline double _quadrel_scaled_double(uint64_t m, int e) { return (double)m * _quadrel_big_pow2(e); }

// The double nearest to a * 2^e (ties to even, below 2^1024); a is left
// holding the magnitude of the remainder a * 2^e - result, scaled by 2^-e,
// and *rem_neg its sign.
static inline double _quadrel_big_round(_quadrel_big *a, int e, int *rem_neg) {
    *rem_neg = 0;
    int nb = _quadrel_big_bit_length(a);
    if (nb == 0) return 0.0;
    int last = nb - 53 + e;  // exponent of the last place kept
    if (last < -1074) last = -1074;
    int s = last - e;  // bits of a below that place
    if (s <= 0) {
        double d = _quadrel_scaled_double(a->w[0], e);
        a->n = 0;
        return d;
    }
    uint64_t mant = _quadrel_big_bits_from(a, s) & ((1ULL << 53) - 1);
    int half = _quadrel_big_bit(a, s - 1);
    int up = half && (_quadrel_big_any_below(a, s - 1) || (mant & 1));
    // a mod 2^s, and for a rounding up its complement 2^s - (a mod 2^s)
    _quadrel_big low;
    low.n = 0;
    for (int i = 0; i < a->n && i * 64 < s; ++i) {
        int keep = s - i * 64;
        low.w[i] = keep >= 64 ? a->w[i] : a->w[i] & ((1ULL << keep) - 1);
        low.n = i + 1;
    }
    _quadrel_big_trim(&low);
    if (up) {
        _quadrel_big pow;
        _quadrel_big_set_shifted(&pow, 1, s);
        _quadrel_big_sub(&pow, &low);
        low = pow;
        *rem_neg = 1;
    }
    *a = low;
    return _quadrel_scaled_double(mant + (uint64_t)up, last);
}

// a - trunc(a / b) b for finite a and b, not both parts of either zero: the
// double-double nearest to the exact remainder, (+0, +0) for a zero
// remainder; NaN in both parts for a pair b whose parts cancel (b = 0), as
// for a zero divisor.
static inline quadrel _quadrel_remainder_exact(double ahi, double alo, double bhi, double blo) {
    _quadrel_big ma, mb;
    int ea, eb;
    int neg = _quadrel_big_from_pair(ahi, alo, &ma, &ea);
    _quadrel_big_from_pair(bhi, blo, &mb, &eb);
    if (mb.n == 0) return quadrel_from_hi_lo(_quadrel_default_nan(), _quadrel_default_nan());
    int e = ea < eb ? ea : eb;
    _quadrel_big_shl(&ma, ea - e);
    _quadrel_big_shl(&mb, eb - e);
    _quadrel_big_mod(&ma, &mb);
    int rem_neg, lo_neg;
    double hi = _quadrel_big_round(&ma, e, &rem_neg);
    if (hi == 0.0) return quadrel_from_hi_lo(0.0, 0.0);
    // only a pair beyond the largest double leaves a remainder that rounds
    // to infinity: (+-inf, +0) as for any overflow
    if (_quadrel_is_inf_double(hi)) return quadrel_from_hi_lo(neg ? -hi : hi, 0.0);
    double lo = _quadrel_big_round(&ma, e, &lo_neg);
    if (rem_neg) lo = -lo;
    if (neg) {
        hi = -hi;
        lo = -lo;
    }
    return quadrel_from_hi_lo(hi, lo + 0.0);
}

QUADREL_STRICT_FP_END

#endif  // QUADREL_EXACT_REMAINDER_H
