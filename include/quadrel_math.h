// quadrel: elementary functions over double-double values.
//
// Special cases are decided on the leading part alone.  Every function is
// inline, pure and allocation free.
#ifndef QUADREL_MATH_H
#define QUADREL_MATH_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include "quadrel.h"
#include "quadrel_consts.h"
#include "quadrel_exact_remainder.h"
#include "quadrel_utils.h"

QUADREL_STRICT_FP_BEGIN

// ==== exponential, logarithm, power, hyperbolic, rounding, remainder =====

// ---- inline double roundings ----------------------------------------------
// Bit for bit what the C library's trunc, floor, ceil and round return, for
// every double (signed zeros, NaN and values of magnitude 2^52 and above
// included), without a call.  Below 2^52 the truncating conversion to a
// 64-bit integer is exact; copysign restores the sign of a zero result.

static inline double _quadrel_trunc_double(double d) {
    if (!(fabs(d) < 0x1p52)) return d;  // already integral, infinite or NaN
    return copysign((double)(int64_t)d, d);
}

static inline double _quadrel_floor_double(double d) {
    if (!(fabs(d) < 0x1p52)) return d;
    double t = copysign((double)(int64_t)d, d);
    return t > d ? t - 1.0 : t;
}

static inline double _quadrel_ceil_double(double d) {
    if (!(fabs(d) < 0x1p52)) return d;
    double t = copysign((double)(int64_t)d, d);
    return t < d ? t + 1.0 : t;
}

// Nearest integer, halfway cases away from zero.  d - t is the exact
// fraction, so 0.49999999999999994 is not pushed up by a rounded d + 0.5.
static inline double _quadrel_round_double(double d) {
    if (!(fabs(d) < 0x1p52)) return d != d ? d + d : d;  // a NaN comes back quiet, as from round
    double t = copysign((double)(int64_t)d, d);
    return fabs(d - t) >= 0.5 ? t + copysign(1.0, d) : t;
}

// round(t) for |t| < 2^51, bit for bit: adding and removing 1.5 * 2^52
// rounds to the nearest integer with ties to even, and the exact fraction
// t - k moves the ties away from zero.
static inline double _quadrel_round_small(double t) {
    double k = (t + 0x1.8p52) - 0x1.8p52;
    double frac = t - k;
    if (__builtin_expect(fabs(frac) == 0.5, 0) && (frac > 0.0) == (t > 0.0)) k += copysign(1.0, t);
    return copysign(k, t);
}

// 2^m for -1074 <= m <= 1023, built from its bit pattern (subnormal below
// -1022).
static inline double _quadrel_pow2_double(int m) {
    uint64_t u = m >= -1022 ? (uint64_t)(m + 1023) << 52 : (uint64_t)1 << (m + 1074);
    double d;
    __builtin_memcpy(&d, &u, sizeof d);
    return d;
}

// The canonical pair of a scaled one: a trailing part rounded into the
// subnormal range can land on exactly half an ulp of an odd leading part,
// and hi + lo then rounds away from hi.  The quick-two-sum is exact (sums
// of subnormals are) and leaves a normalised pair unchanged; pairs with an
// infinite or NaN part are left as they are, and so is a zero leading part
// (whose trailing part is zero too), which keeps its sign.
static inline quadrel _quadrel_renormalise(quadrel x) {
    double hi = x[0], lo = x[1];
    if (!(fabs(hi) <= QUADREL_DBL_MAX && fabs(lo) <= QUADREL_DBL_MAX) || hi == 0.0) return x;
    double s = hi + lo;
    return quadrel_from_hi_lo(s, lo - (s - hi));
}

// Both parts times 2^m, each rounded once, exactly as ldexp(part, m) for
// -2096 <= m <= 2046, then renormalised.  One multiplication where 2^m is a
// double; outside, an exact first factor (or one that overflows or flushes
// a part that ldexp would also round to zero) and a second, rounding one.
static inline quadrel _quadrel_ldexp(quadrel x, int m) {
    if (__builtin_expect(m >= -1074 && m <= 1023, 1))
        return _quadrel_renormalise(QUADREL_ROUNDED(_mm_mul_pd(x, _mm_set1_pd(_quadrel_pow2_double(m)))));
    if (m > 1023) {
        x = _mm_mul_pd(x, _mm_set1_pd(0x1p1023));
        return _quadrel_renormalise(QUADREL_ROUNDED(_mm_mul_pd(x, _mm_set1_pd(_quadrel_pow2_double(m - 1023)))));
    }
    x = _mm_mul_pd(x, _mm_set1_pd(_quadrel_pow2_double(m + 1074)));
    return _quadrel_renormalise(QUADREL_ROUNDED(_mm_mul_pd(x, _mm_set1_pd(0x1p-1074))));
}

// ---- exponential --------------------------------------------------------

// The steps of the splits, products and sums below over a lane type V: a
// double here, a vector of doubles in quadrel_batch.h (see the shared
// kernels further down), so that both run the same source.
#define QUADREL_LANES_INLINE inline __attribute__((always_inline))

template <class V> QUADREL_LANES_INLINE void _quadrel_lanes_split(const V &a, V &hi, V &lo) {
    V c = QUADREL_ROUNDED(134217729.0 * a);
    hi = c - (c - a);
    lo = a - hi;
}

template <class V>
QUADREL_LANES_INLINE void _quadrel_lanes_mul_moderate(const V &ahi, const V &alo, const V &ah, const V &al,
                                                      const V &bhi, const V &blo, const V &bh, const V &bl, V &hi,
                                                      V &lo) {
    V p = QUADREL_ROUNDED(ahi * bhi);
    // order matters: each partial product is exact and the sum cancels p
    V e = (((ah * bh - p) + ah * bl) + al * bh) + al * bl;
    e = e + (QUADREL_ROUNDED(ahi * blo) + QUADREL_ROUNDED(alo * bhi));
    hi = p + e;
    lo = e - (hi - p);
}

template <class V>
QUADREL_LANES_INLINE void _quadrel_lanes_add_ordered(const V &ahi, const V &alo, const V &bhi, const V &blo, V &hi,
                                                     V &lo) {
    V s = ahi + bhi;
    V e = bhi - (s - ahi);  // order matters
    V t = e + (alo + blo);
    hi = s + t;
    lo = t - (hi - s);
}

// Veltkamp split with 2^27 + 1: hi + lo = a exactly, each of at most 26
// significant bits.
static inline void _quadrel_split(double a, double *hi, double *lo) { _quadrel_lanes_split(a, *hi, *lo); }

// A split with the same guarantees as _quadrel_split (hi of at most 26
// significant bits, |lo| at most half a unit in hi's last place, so lo has
// at most 26 bits too) in two integer operations on the bit pattern: round
// the fraction to its leading 25 bits (ties away from zero), keep the exact
// remainder.  Ties may go the other way than in the Veltkamp split, so the
// halves can differ; the exact product error built from them cannot, as long
// as no partial product underflows.  For normal a below 2^1023.
static inline void _quadrel_split_fast(double a, double *hi, double *lo) {
    __m128i u = _mm_add_epi64(_mm_castpd_si128(_mm_set_sd(a)), _mm_set_epi64x(0, 0x4000000));
    *hi = _mm_cvtsd_f64(_mm_and_pd(_mm_castsi128_pd(u), _mm_castsi128_pd(_mm_set_epi64x(0, -0x8000000LL))));
    *lo = a - *hi;
}

// quadrel_mul(a, b) bit for bit, with the leading parts already split
// ((ah, al) of ahi, (bh, bl) of bhi), for operands of moderate size: both
// leading parts below 6.7e299 in magnitude and the leading product finite
// and below 2^996, so that none of the product's guards can fire.
static inline void _quadrel_mul_moderate(double ahi, double alo, double ah, double al, double bhi, double blo,
                                         double bh, double bl, double *hi, double *lo) {
    _quadrel_lanes_mul_moderate(ahi, alo, ah, al, bhi, blo, bh, bl, *hi, *lo);
}

// quadrel_add(a, b) bit for bit when |ahi| >= |bhi|, the sum is finite and
// alo is not -0.  The rounding error of ahi + bhi is then exact by the
// quick-two-sum bhi - (s - ahi), the same value two-sum gives (a -0 from
// bhi = -0 instead of +0 vanishes in e + (alo + blo)).
static inline void _quadrel_add_ordered(double ahi, double alo, double bhi, double blo, double *hi, double *lo) {
    _quadrel_lanes_add_ordered(ahi, alo, bhi, blo, *hi, *lo);
}

// ---- kernels shared by the scalar functions and the batch lanes ------------
//
// The kernels below are written once over a lane type V: a double (the
// scalar functions here, one lane) or a vector of doubles (quadrel_batch.h,
// two or four lanes).  _quadrel_lanes<V> supplies what the arithmetic
// operators do not: a mask type with any(), fabs, the C library's log and
// log1p lane by lane, the binade of a double (its significand cleared), and
// quadrel_add, quadrel_sub, quadrel_mul and quadrel_div on (hi, lo) pairs.
// On a double those are the functions themselves; on a vector they are their plain steps, and the mask they
// return marks lanes that left those steps, which the batch functions
// compute again with the scalar function.  Every lane thus runs the scalar function's operations in
// its order, and the bits agree by construction.  U vectors run side by
// side (independent chains of dependent steps); the scalar functions use
// U = 1.

// The 32-byte vectors of quadrel_batch.h pass only between these
// always-inlined kernels inside its AVX2 functions: the note on the calling
// convention of AVX-sized arguments does not apply (see there).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

template <class V> struct _quadrel_lanes;

template <> struct _quadrel_lanes<double> {
    typedef bool mask;
    static QUADREL_LANES_INLINE double splat(double d) { return d; }
    static QUADREL_LANES_INLINE double abs(double x) { return fabs(x); }
    static QUADREL_LANES_INLINE bool any(bool m) { return m; }
    static QUADREL_LANES_INLINE bool both(bool a, bool b) { return a && b; }
    static QUADREL_LANES_INLINE double log(double x) { return ::log(x); }
    static QUADREL_LANES_INLINE double log1p(double x) { return ::log1p(x); }
    // x with its significand cleared: +-2^floor(log2 |x|) for a normal x,
    // +-0 for a subnormal one or zero
    static QUADREL_LANES_INLINE double binade(double x) {
        uint64_t u;
        __builtin_memcpy(&u, &x, sizeof u);
        u &= 0xFFF0000000000000ULL;
        __builtin_memcpy(&x, &u, sizeof x);
        return x;
    }
    static QUADREL_LANES_INLINE bool add(double ahi, double alo, double bhi, double blo, double &hi, double &lo) {
        quadrel_extract(quadrel_add(quadrel_from_hi_lo(ahi, alo), quadrel_from_hi_lo(bhi, blo)), &hi, &lo);
        return false;
    }
    static QUADREL_LANES_INLINE bool sub(double ahi, double alo, double bhi, double blo, double &hi, double &lo) {
        quadrel_extract(quadrel_sub(quadrel_from_hi_lo(ahi, alo), quadrel_from_hi_lo(bhi, blo)), &hi, &lo);
        return false;
    }
    static QUADREL_LANES_INLINE bool mul(double ahi, double alo, double bhi, double blo, double &hi, double &lo) {
        quadrel_extract(quadrel_mul(quadrel_from_hi_lo(ahi, alo), quadrel_from_hi_lo(bhi, blo)), &hi, &lo);
        return false;
    }
    static QUADREL_LANES_INLINE bool div(double ahi, double alo, double bhi, double blo, double &hi, double &lo) {
        quadrel_extract(quadrel_div(quadrel_from_hi_lo(ahi, alo), quadrel_from_hi_lo(bhi, blo)), &hi, &lo);
        return false;
    }
    // the exponential's steps: the scalar function takes every case itself,
    // so none is rare here
    typedef int64_t integer;
    static QUADREL_LANES_INLINE bool rare_unless(bool) { return false; }
    static QUADREL_LANES_INLINE bool round(double t, double &k_double, int64_t &k) {
        k_double = _quadrel_round_small(t);
        k = (int64_t)k_double;
        return false;
    }
    // the product error of a by the bit-pattern split where no partial product
    // can underflow, by Veltkamp's elsewhere
    static QUADREL_LANES_INLINE void split_for_product(double a, bool bit_pattern, double &hi, double &lo) {
        if (bit_pattern) _quadrel_split_fast(a, &hi, &lo);
        else _quadrel_split(a, &hi, &lo);
    }
    static QUADREL_LANES_INLINE void split_fast(double a, double &hi, double &lo) { _quadrel_split_fast(a, &hi, &lo); }
    // the rounding error of a + b = s: the quick-two-sum where |a| >= |b|,
    // two-sum elsewhere
    static QUADREL_LANES_INLINE double sum_error(double a, double b, double s, bool ordered) {
        if (__builtin_expect(ordered, 1)) return b - (s - a);
        double v = s - a;
        return (a - (s - v)) + (b - v);  // order matters
    }
    static QUADREL_LANES_INLINE void exp_row(int64_t i, double &hi, double &lo) {
        hi = _quadrel_exp_table[i][0];
        lo = _quadrel_exp_table[i][1];
    }
    // (hi, lo) 2^(floor(k / 16) + shift), as _quadrel_ldexp scales
    static QUADREL_LANES_INLINE void scale(double hi, double lo, int64_t k, int shift, double &out_hi,
                                           double &out_lo) {
        quadrel_extract(_quadrel_ldexp(quadrel_from_hi_lo(hi, lo), (int)(k >> 4) + shift), &out_hi, &out_lo);
    }
};

// e^x times 2^shift for an admitted leading part, on U vectors of lanes V
// side by side (independent chains of dependent operations): reduction by
// sixteenths of ln 2, degree-12 polynomial for e^r, table row 2^(i/16),
// scaling by 2^(m + shift).
//
// Bit for bit the plain steps r = x - k_duon ln2/16; s = c_10;
// s = c_j + s r (j = 9 .. 0); er = 1 + r (1 + r s); res = er T; ldexp by m,
// each with quadrel_add, quadrel_sub and quadrel_mul in that operand order.
// Inside the polynomial |r| < 0.022 and every sum adds a small product to a
// larger coefficient (or to 1), so the moderate product and the ordered sum
// above give the same bits with fewer operations; r is split once, and s
// and er by their bit patterns, which shortens the chain of dependent
// operations (tests/cpp/exp_test.cpp compares with the plain steps).
// Rare lanes (vectors only): a halfway case in the rounding of k, and
// |r| < 2^-600, where the products of s need Veltkamp's split.
template <class V, size_t U>
QUADREL_LANES_INLINE void _quadrel_exp_scaled_lanes(const V *xhi, const V *xlo, int shift, V *hi, V *lo,
                                                    typename _quadrel_lanes<V>::mask *rare) {
    typedef _quadrel_lanes<V> L;
    typedef typename L::mask M;
    typename L::integer k[U];
    V rhi[U], rlo[U], rh[U], rl[U], shi[U], slo[U], sh, sl, phi, plo;
    M bit_pattern[U];
    // k_duon ln2/16 as the moderate product: an integer below 2^26 splits
    // into (k, +0), so the partial products of its zero half only add +-0 to
    // a sum that is never -0, and the cross term is k lo + (+0)
    const double l_hi = _quadrel_ln2_16_raw[0], l_lo = _quadrel_ln2_16_raw[1];
    double lh, ll;
    _quadrel_split(l_hi, &lh, &ll);
    for (size_t u = 0; u < U; ++u) {
        V k_double;
        rare[u] = L::round(QUADREL_ROUNDED(xhi[u] * 23.083120654223414), k_double, k[u]);  // 16 / ln 2
        V p = QUADREL_ROUNDED(k_double * l_hi);
        V e_k = ((k_double * lh - p) + k_double * ll) + (QUADREL_ROUNDED(k_double * l_lo) + 0.0);
        V khi = p + e_k;
        V klo = e_k - (khi - p);
        // r = x - k ln2/16: two-difference of the leading parts; order matters
        V d = xhi[u] - khi;
        V v = d - xhi[u];
        V e = (xhi[u] - (d - v)) - (khi + v);
        V t = e + (xlo[u] - klo);
        rhi[u] = d + t;
        rlo[u] = t - (rhi[u] - d);
        _quadrel_lanes_split(rhi[u], rh[u], rl[u]);
        // s and er stay between 2^-30 and 2, so unless r is tiny (or zero) no
        // partial product underflows and the shorter split gives the same bits
        bit_pattern[u] = L::abs(rhi[u]) >= 0x1p-600;
        rare[u] |= L::rare_unless(bit_pattern[u]);
        shi[u] = L::splat(_quadrel_exp_coefs_n16[10][0]);
        slo[u] = L::splat(_quadrel_exp_coefs_n16[10][1]);
    }
    for (int j = 9; j >= 0; --j)
        for (size_t u = 0; u < U; ++u) {
            L::split_for_product(shi[u], bit_pattern[u], sh, sl);
            _quadrel_lanes_mul_moderate(shi[u], slo[u], sh, sl, rhi[u], rlo[u], rh[u], rl[u], phi, plo);
            _quadrel_lanes_add_ordered(L::splat(_quadrel_exp_coefs_n16[j][0]), L::splat(_quadrel_exp_coefs_n16[j][1]),
                                       phi, plo, shi[u], slo[u]);
        }
    // er = 1 + r (1 + r s), r the first factor of both products
    for (int step = 0; step < 2; ++step)
        for (size_t u = 0; u < U; ++u) {
            L::split_for_product(shi[u], bit_pattern[u], sh, sl);
            _quadrel_lanes_mul_moderate(rhi[u], rlo[u], rh[u], rl[u], shi[u], slo[u], sh, sl, phi, plo);
            _quadrel_lanes_add_ordered(L::splat(1.0), L::splat(0.0), phi, plo, shi[u], slo[u]);
        }
    // k = 16 m + i with 0 <= i <= 15: er times the row 2^(i/16), scaled by 2^m
    for (size_t u = 0; u < U; ++u) {
        V thi, tlo, eh, el, th, tl, res_hi, res_lo;
        L::exp_row(k[u] & 15, thi, tlo);
        L::split_fast(shi[u], eh, el);  // er near 1 and T in [1, 2): exact products
        _quadrel_lanes_split(thi, th, tl);
        _quadrel_lanes_mul_moderate(shi[u], slo[u], eh, el, thi, tlo, th, tl, res_hi, res_lo);
        L::scale(res_hi, res_lo, k[u], shift, hi[u], lo[u]);
    }
}

// The kernel above on one lane; hi is x's leading part.
static inline quadrel _quadrel_exp_scaled(quadrel x, double hi, int shift) {
    double xhi = hi, xlo = _mm_cvtsd_f64(_mm_unpackhi_pd(x, x)), rh, rl;
    bool rare;
    _quadrel_exp_scaled_lanes<double, 1>(&xhi, &xlo, shift, &rh, &rl, &rare);
    return quadrel_from_hi_lo(rh, rl);
}

// e^x.
// Method: x = k ln2/16 + r with k = round(hi 16/ln 2), |r| <~ ln2/32;
//   e^x = 2^m 2^(i/16) e^r, k = 16 m + i; e^r = 1 + r (1 + r s(r)) with s a
//   degree-10 Horner polynomial of fitted double-double coefficients; both
//   parts of the product scaled by 2^m.
// Special cases: NaN -> (default NaN, +0); hi > 709.78271289338397 (the
//   largest double not above ln DBL_MAX, +inf included) -> (+inf, +0);
//   hi < -745.13321910194111 (-inf included) -> (+0, +0).
// Accuracy: against MPFR (tests/cpp/accuracy_exp_test.cpp): a few units of
//   2^-106 relative on |x| <= 1; beyond, the rounding of k ln2/16 leaves an
//   absolute error of about |x| 2^-105 in r, so the relative error grows
//   with |x|, to about 1.5e-29 near the overflow threshold.  Results below
//   about 2^-969 carry a subnormal trailing part, counted with a floor of
//   2^-1074 absolute, and are renormalised after the scaling.  Sampled
//   maxima (10^6 arguments per range and targeted ones, from
//   tools/accuracy_sweep.sh) in docs/accuracy.md.
static inline quadrel quadrel_exp(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (hi != hi) return quadrel_from_hi_lo(_quadrel_default_nan(), 0.0);
    if (hi > 709.78271289338397) return quadrel_from_hi_lo(INFINITY, 0.0);
    if (hi < -745.13321910194111) return quadrel_from_hi_lo(0.0, 0.0);
    return _quadrel_exp_scaled(x, hi, 0);
}

// ---- logarithm and power --------------------------------------------------

// The Halley step y + 2 (x - e^y) / (x + e^y) of the logarithm: with
// ey = e^y, quadrel_add(y, quadrel_mul((2, 0), quadrel_div(quadrel_sub(x, ey),
// quadrel_add(x, ey)))).  Sets *den_overflow when x + e^y overflows (x near
// 2^1023 and above), where the correction would vanish.
static inline quadrel _quadrel_log_step(quadrel x, quadrel y, double *delta_hi, int *den_overflow) {
    quadrel ey = quadrel_exp(y);
    quadrel num = quadrel_sub(x, ey);
    quadrel den = quadrel_add(x, ey);
    *den_overflow = _quadrel_is_inf_double(_mm_cvtsd_f64(den));
    quadrel delta = quadrel_mul(quadrel_from_double(2.0), quadrel_div(num, den));
    *delta_hi = _mm_cvtsd_f64(delta);
    return quadrel_add(y, delta);
}

// The same step, bit for bit, for 2^-960 <= x <= 1e299 and y = (log(hi), 0)
// or any y within a few units of log x, written out where the magnitudes
// allow shorter exact forms, on U vectors of lanes V:
// - e^y / x lies within [1/2, 2], so the leading difference x - e^y is exact
//   and the two-difference leaves an error of +0;
// - the rounding error of the leading sum x + e^y is the quick-two-sum of
//   the larger and the smaller part, the same value two-sum gives;
// - the divisor is positive, finite and below 6.7e299 and the quotient below
//   1, so none of the division's special cases or product guards can fire,
//   and the exact product error of q1 dh is the same from a bit-pattern
//   split of q1 (as in the exponential) while nothing underflows;
// - the product by (2, 0) is exact in its leading part: its error is +0 and
//   the cross terms leave 2 qlo (+0 for a zero qlo);
// - y + delta takes the quick-two-sum while |delta| <= |y| (delta is
//   never -0).
// Rare lanes (vectors only): the exponential's, a quotient or numerator so
// small that the bit-pattern split may not hold, and |delta| > |y|.
template <class V, size_t U>
QUADREL_LANES_INLINE void _quadrel_log_step_short_lanes(const V *xh, const V *xl, const V *yh, const V *yl, V *hi,
                                                        V *lo, V *delta_hi, typename _quadrel_lanes<V>::mask *rare) {
    typedef _quadrel_lanes<V> L;
    typedef typename L::mask M;
    V eh[U], el[U];
    // |yh| <= 689: inside the exponential's admitted range
    _quadrel_exp_scaled_lanes<V, U>(yh, yl, 0, eh, el, rare);
    for (size_t u = 0; u < U; ++u) {
        V ns = xh[u] - eh[u];
        V nt = (xl[u] - el[u]) + 0.0;
        V nh = ns + nt;
        V nl = nt - (nh - ns);

        V ds = xh[u] + eh[u];
        M x_larger = xh[u] > eh[u];
        V big = x_larger ? xh[u] : eh[u], small = x_larger ? eh[u] : xh[u];
        V dt = (small - (ds - big)) + (xl[u] + el[u]);
        V dh = ds + dt;
        V dl = dt - (dh - ds);

        // num / den: first quotient, exact remainder, second quotient
        V q1 = nh / dh;
        V p1 = QUADREL_ROUNDED(q1 * dh);
        V qh, ql, dhh, dhl;
        // the bit-pattern split gives the same exact product error unless q1 is
        // subnormal or a partial product of q1 dh (about nh) could underflow
        M bit_pattern = L::both(L::abs(nh) >= 0x1p-900, L::abs(q1) >= 0x1p-1000);
        rare[u] |= L::rare_unless(bit_pattern);
        L::split_for_product(q1, bit_pattern, qh, ql);
        _quadrel_lanes_split(dh, dhh, dhl);
        V p2 = ((((qh * dhh - p1) + qh * dhl) + ql * dhh) + ql * dhl) + QUADREL_ROUNDED(q1 * dl);  // order matters
        V s = nh - p1;
        V v = s - nh;
        V e = (nh - (s - v)) + (-p1 - v);
        V t = e + (nl - p2);
        V rh = s + t;
        V rl = t - (rh - s);
        V q2 = rh / dh;
        V fh = q1 + q2;
        V fl = (q2 - (fh - q1)) + rl / dh;

        // delta = 2 (fh, fl)
        V p = 2.0 * fh;
        V pe = 2.0 * fl + 0.0;
        V delta_h = p + pe;
        V delta_l = pe - (delta_h - p);
        delta_hi[u] = delta_h;

        // y + delta
        V ys = yh[u] + delta_h;
        M ordered = L::abs(yh[u]) >= L::abs(delta_h);
        rare[u] |= L::rare_unless(ordered);
        V ye = L::sum_error(yh[u], delta_h, ys, ordered);
        V yt = ye + (yl[u] + delta_l);
        hi[u] = ys + yt;
        lo[u] = yt - (hi[u] - ys);
    }
}

static inline quadrel _quadrel_log_step_short(quadrel x, quadrel y, double *delta_hi) {
    double xh, xl, yh, yl, hi, lo;
    bool rare;
    quadrel_extract(x, &xh, &xl);
    quadrel_extract(y, &yh, &yl);
    _quadrel_log_step_short_lanes<double, 1>(&xh, &xl, &yh, &yl, &hi, &lo, delta_hi, &rare);
    return quadrel_from_hi_lo(hi, lo);
}

// log x for a positive finite x: double logarithm of hi, one Halley step,
// and a second one only after a correction above 0.001.  Sets *den_overflow
// when x + e^y overflows in the first step.
static inline quadrel _quadrel_log_refined(quadrel x, double hi, int *den_overflow) {
    quadrel y = quadrel_from_double(log(hi));
    double delta_hi;
    *den_overflow = 0;
    if (__builtin_expect(hi <= 1e299, 1)) y = _quadrel_log_step_short(x, y, &delta_hi);
    else y = _quadrel_log_step(x, y, &delta_hi, den_overflow);
    if (fabs(delta_hi) > 0.001) {
        int unused;
        y = _quadrel_log_step(x, y, &delta_hi, &unused);
    }
    return y;
}

// e^y - 1 for a double |y| <= 0.34, to a few units of 2^-106 relative: the
// exponential's polynomial at r = y / 2^d (exact; d <= 4 halvings bring |r|
// to 0.0216 or below), r (1 + r s(r)) without its leading 1, then d
// doublings e^(2r) - 1 = (e^r - 1)(e^r - 1 + 2).  Each
// doubling adds a product and a sum of same-signed terms and scales the
// error carried in by at most (2u + 2) / (u + 2) < 1.15, so no step cancels.
// The shorter exact forms of the exponential apply: |r| < 0.022, every sum
// adds a smaller term to a larger one, and no partial product underflows
// (|r| is 0 or at least 2^-58: y = log(hi) for 0.75 < hi < 1.25).  Each
// lane takes its own number of halvings and doublings (a masked step leaves
// a lane as it was).
template <class V, size_t U> QUADREL_LANES_INLINE void _quadrel_expm1_small_lanes(const V *y, V *uhi, V *ulo) {
    typedef _quadrel_lanes<V> L;
    typedef typename L::mask M;
    V rhi[U], rh[U], rl[U], shi[U], slo[U], sh, sl, phi, plo;
    M halved[4][U];
    int halvings = 0;
    for (size_t u = 0; u < U; ++u) rhi[u] = y[u];
    // halve y until it lies inside the polynomial's interval |r| <= ln2/32
    for (; halvings < 4; ++halvings) {
        bool more = false;
        for (size_t u = 0; u < U; ++u) {
            halved[halvings][u] = L::abs(rhi[u]) > 0.0216;
            more = more || L::any(halved[halvings][u]);
        }
        if (!more) break;
        for (size_t u = 0; u < U; ++u) rhi[u] = halved[halvings][u] ? rhi[u] * 0.5 : rhi[u];
    }
    for (size_t u = 0; u < U; ++u) {
        _quadrel_lanes_split(rhi[u], rh[u], rl[u]);
        shi[u] = L::splat(_quadrel_exp_coefs_n16[10][0]);
        slo[u] = L::splat(_quadrel_exp_coefs_n16[10][1]);
    }
    const V zero = L::splat(0.0);
    for (int j = 9; j >= 0; --j)
        for (size_t u = 0; u < U; ++u) {
            _quadrel_lanes_split(shi[u], sh, sl);
            _quadrel_lanes_mul_moderate(shi[u], slo[u], sh, sl, rhi[u], zero, rh[u], rl[u], phi, plo);
            _quadrel_lanes_add_ordered(L::splat(_quadrel_exp_coefs_n16[j][0]), L::splat(_quadrel_exp_coefs_n16[j][1]),
                                       phi, plo, shi[u], slo[u]);
        }
    // u = r (1 + r s)
    for (size_t u = 0; u < U; ++u) {
        _quadrel_lanes_split(shi[u], sh, sl);
        _quadrel_lanes_mul_moderate(rhi[u], zero, rh[u], rl[u], shi[u], slo[u], sh, sl, phi, plo);
        _quadrel_lanes_add_ordered(L::splat(1.0), zero, phi, plo, shi[u], slo[u]);
        _quadrel_lanes_split(shi[u], sh, sl);
        _quadrel_lanes_mul_moderate(rhi[u], zero, rh[u], rl[u], shi[u], slo[u], sh, sl, uhi[u], ulo[u]);
    }
    for (int step = 0; step < halvings; ++step)
        for (size_t u = 0; u < U; ++u) {
            V vhi, vlo, uh, ul, vh, vl, whi, wlo;
            _quadrel_lanes_add_ordered(L::splat(2.0), zero, uhi[u], ulo[u], vhi, vlo);  // u + 2
            _quadrel_lanes_split(uhi[u], uh, ul);
            _quadrel_lanes_split(vhi, vh, vl);
            _quadrel_lanes_mul_moderate(uhi[u], ulo[u], uh, ul, vhi, vlo, vh, vl, whi, wlo);
            uhi[u] = halved[step][u] ? whi : uhi[u];
            ulo[u] = halved[step][u] ? wlo : ulo[u];
        }
}

static inline quadrel _quadrel_expm1_small(double y) {
    double uhi, ulo;
    _quadrel_expm1_small_lanes<double, 1>(&y, &uhi, &ulo);
    return quadrel_from_hi_lo(uhi, ulo);
}

// One Halley step on e^y - x from y0 with e^y0 kept as 1 + u, u = e^y0 - 1
// from _quadrel_expm1_small_lanes: y0 + 2 (a - u) / (b + u) for a = x - 1
// and b = x + 1 (the logarithm near 1) or a = x' and b = x' + 2 (log1p of
// x', x = 1 + x').  2 (a - u) is exact, and doubling before the division
// keeps a subnormal quotient (x = 1 + 2^-1074) from rounding away.
template <class V, size_t U>
QUADREL_LANES_INLINE void _quadrel_log_halley_near_lanes(const V *y0, const V *ah, const V *al, const V *bh,
                                                         const V *bl, V *hi, V *lo,
                                                         typename _quadrel_lanes<V>::mask *rare) {
    typedef _quadrel_lanes<V> L;
    V uhi[U], ulo[U];
    _quadrel_expm1_small_lanes<V, U>(y0, uhi, ulo);
    for (size_t u = 0; u < U; ++u) {
        V nh, nl, dh, dl, qh, ql;
        rare[u] |= L::sub(ah[u], al[u], uhi[u], ulo[u], nh, nl);
        rare[u] |= L::add(bh[u], bl[u], uhi[u], ulo[u], dh, dl);
        rare[u] |= L::div(nh + nh, nl + nl, dh, dl, qh, ql);
        rare[u] |= L::add(y0[u], L::splat(0.0), qh, ql, hi[u], lo[u]);
    }
}

// quadrel_log takes _quadrel_log_near_one for |hi - 1| < 0.25 (hi - 1 is
// exact there): beyond it the plain step's absolute error, about that of the
// exponential relative to 1 (4.4e-32 at most), is below 2e-31 relative.
inline constexpr double _quadrel_log_near_one_width = 0.25;

// log x for 0.75 < hi < 1.25: the Halley step of quadrel_log from
// y0 = log(hi), with e^y0 kept as 1 + u (_quadrel_log_halley_near_lanes with
// a = x - 1, b = x + 1).  x - 1 is exact (Sterbenz, and hi - 1 outweighs lo
// unless it is zero), so the numerator carries the error of u, a few units
// of 2^-106 relative to u, instead of the error of e^y0 relative to 1; the
// result keeps that relative accuracy however close x is to 1.  Halley's
// step leaves |y0 - log x|^3 / 12, below 2^-106 / 6 relative since
// |y0 - log x| <= 2^-53 <= 2 |log x| for hi other than 1 (and y0 = 0 for
// hi = 1).
template <class V, size_t U>
QUADREL_LANES_INLINE void _quadrel_log_near_one_lanes(const V *xh, const V *xl, V *hi, V *lo,
                                                      typename _quadrel_lanes<V>::mask *rare) {
    typedef _quadrel_lanes<V> L;
    V y0[U], ah[U], al[U], bh[U], bl[U];
    const V one = L::splat(1.0), zero = L::splat(0.0);
    for (size_t u = 0; u < U; ++u) {
        y0[u] = L::log(xh[u]);
        rare[u] |= L::sub(xh[u], xl[u], one, zero, ah[u], al[u]);
        rare[u] |= L::add(xh[u], xl[u], one, zero, bh[u], bl[u]);
    }
    _quadrel_log_halley_near_lanes<V, U>(y0, ah, al, bh, bl, hi, lo, rare);
}

#pragma GCC diagnostic pop

static inline quadrel _quadrel_log_near_one(quadrel x) {
    double xh, xl, rh, rl;
    bool rare = false;
    quadrel_extract(x, &xh, &xl);
    _quadrel_log_near_one_lanes<double, 1>(&xh, &xl, &rh, &rl, &rare);
    return quadrel_from_hi_lo(rh, rl);
}

// Natural logarithm.
// Method: y0 = log(hi) in double, then Halley's iteration on e^y - x,
//   y <- y + 2 (x - e^y) / (x + e^y), once, or twice when the first
//   correction exceeds 0.001; for 0.75 < hi < 1.25 one step with e^y0 - 1
//   kept apart (_quadrel_log_near_one).  Where x + e^y overflows (x near 2^1023 and
//   above) the argument is scaled by 2^-64 and 64 ln 2 added; below 2^-960,
//   where e^y would have a subnormal trailing part, it is scaled by 2^600
//   and 600 ln 2 subtracted (both scalings exact).
// Special cases: NaN -> (default NaN, +0); +-0 -> (-inf, +0); negative
//   (hi < 0, or hi = 0 with lo < 0, -inf included) -> (default NaN, +0);
//   +inf -> (+inf, +0); (1, 0) -> (0, 0) exactly; (0, lo) with lo > 0 ->
//   log(lo).
// Accuracy: against MPFR (tests/cpp/accuracy_exp_test.cpp): a few units of
//   2^-106 relative everywhere, on [0.75, 1.25] however close to 1; on
//   [0.5, 0.75] and [1.25, 2] the step's absolute error (that of the
//   exponential relative to 1) shows as up to about 14 units relative.
//   Sampled maxima (10^6 arguments per range, tools/accuracy_sweep.sh) in
//   docs/accuracy.md.
static inline quadrel quadrel_log(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (hi != hi) return quadrel_from_hi_lo(_quadrel_default_nan(), 0.0);
    if (hi == 0.0 && lo == 0.0) return quadrel_from_hi_lo(-INFINITY, 0.0);
    if (hi < 0.0 || (hi == 0.0 && lo < 0.0)) return quadrel_from_hi_lo(_quadrel_default_nan(), 0.0);
    if (_quadrel_is_inf_double(hi)) return quadrel_from_hi_lo(INFINITY, 0.0);
    // a pair that is not normalised, (0, lo) with lo > 0: its value is lo (the
    // steps would start from log(0) = -inf)
    if (hi == 0.0) return quadrel_log(quadrel_from_double(lo));
    if (fabs(hi - 1.0) < _quadrel_log_near_one_width) return _quadrel_log_near_one(x);
    int den_overflow = 0;
    if (__builtin_expect(hi < 0x1p-960, 0)) {
        // e^y would have a subnormal trailing part: log(x 2^600) - 600 ln 2
        quadrel k_ln2 = quadrel_mul(quadrel_from_double(600.0), _quadrel_from_raw(_quadrel_ln2_raw));
        quadrel scaled = _mm_mul_pd(x, _mm_set1_pd(0x1p600));
        return quadrel_sub(_quadrel_log_refined(scaled, hi * 0x1p600, &den_overflow), k_ln2);
    }
    quadrel y = _quadrel_log_refined(x, hi, &den_overflow);
    if (__builtin_expect(den_overflow, 0)) {
        // x + e^y overflowed: log(x 2^-64) + 64 ln 2
        quadrel k_ln2 = quadrel_mul(quadrel_from_double(64.0), _quadrel_from_raw(_quadrel_ln2_raw));
        quadrel scaled = _mm_mul_pd(x, _mm_set1_pd(0x1p-64));
        y = quadrel_add(_quadrel_log_refined(scaled, hi * 0x1p-64, &den_overflow), k_ln2);
    }
    return y;
}

// The parity of an exponent hi + lo (1 odd, 0 even), or -1 when it is not
// integral or its leading part exceeds 9e18 in magnitude (infinities and NaN
// included).  The value is integral when both parts are integral doubles:
// above 2^53 an odd integer has a trailing part of +-1, +-3, ..., and the
// parity of the sum is that of the two parts' integers together.
static inline int _quadrel_integral_parity(double hi, double lo) {
    if (!(_quadrel_round_double(hi) == hi && fabs(hi) <= 9e18)) return -1;
    if (!(_quadrel_round_double(lo) == lo && fabs(lo) <= 9e18)) return -1;
    return (int)(((int64_t)hi ^ (int64_t)lo) & 1);
}

// base^exp.
// Method: exp(exp * log(base)); integral exponents take the same path, and
//   only the sign of a negative base's result depends on their parity.
// Special cases, in this order: exp = 0 -> (1, +0) for every base; base
//   = +-0 -> +-inf for negative exponents, +-0 otherwise, the sign negative
//   only for -0 with an odd integral exponent; negative base -> the
//   magnitude's power, negated for odd exponents, or (default NaN, +0) for
//   an exponent that is not an integral double-double (both parts integral
//   doubles, so (2^60, 1) is odd) with a leading part of magnitude at most
//   9e18 (infinite exponents included).
// Accuracy: against MPFR (tests/cpp/accuracy_exp_test.cpp): the
//   logarithm's absolute error times |exp|, plus the exponential's error at
//   exp * log(base) (which grows with |exp * log(base)| up to about 1.5e-29
//   relative); integral exponents take the same path and carry the same
//   error.  Sampled maxima (10^6 arguments per range,
//   tools/accuracy_sweep.sh) in docs/accuracy.md.
// The special cases of quadrel_pow: 2 with *r the result, or the method of
// the others, exp(exp * log(*t)) with *t the base's magnitude, negated (1)
// or not (0).  quadrel_batch_pow runs the same steps over blocks.
static inline int _quadrel_pow_special(quadrel base, quadrel exp, quadrel *r, quadrel *t) {
    double bhi, blo, ehi, elo;
    quadrel_extract(base, &bhi, &blo);
    quadrel_extract(exp, &ehi, &elo);
    *t = base;
    if (ehi == 0.0 && elo == 0.0) {
        *r = quadrel_from_hi_lo(1.0, 0.0);
        return 2;
    }
    if (bhi == 0.0 && blo == 0.0) {
        int is_odd = _quadrel_integral_parity(ehi, elo) == 1;
        int is_neg_base = signbit(bhi) ? 1 : 0;
        if (ehi < 0.0) *r = quadrel_from_hi_lo(is_odd && is_neg_base ? -INFINITY : INFINITY, 0.0);
        else if (is_odd && is_neg_base) *r = quadrel_from_hi_lo(-0.0, -0.0);
        else *r = quadrel_from_hi_lo(0.0, 0.0);
        return 2;
    }
    if (bhi < 0.0 || (bhi == 0.0 && blo < 0.0)) {
        int parity = _quadrel_integral_parity(ehi, elo);
        if (parity < 0) {
            *r = quadrel_from_hi_lo(_quadrel_default_nan(), 0.0);
            return 2;
        }
        *t = quadrel_abs(base);
        return parity;
    }
    return 0;
}

static inline quadrel quadrel_pow(quadrel base, quadrel exp) {
    quadrel r, t;
    int method = _quadrel_pow_special(base, exp, &r, &t);
    if (method == 2) return r;
    r = quadrel_exp(quadrel_mul(exp, quadrel_log(t)));
    return method == 1 ? quadrel_neg(r) : r;
}

// ---- hyperbolic functions ---------------------------------------------------

// e^x / 2 for x = (hi, lo) with hi above the exponential's overflow
// threshold: the scaling by 2^(m - 1) keeps it finite up to about 710.4758,
// where the true value passes the largest double.  Overflow gives (+inf, +0).
static inline quadrel _quadrel_half_exp_large(quadrel x, double hi) {
    if (hi > 711.0) return quadrel_from_hi_lo(INFINITY, 0.0);
    quadrel res = _quadrel_exp_scaled(x, hi, -1);
    if (_quadrel_is_inf_double(_mm_cvtsd_f64(res))) return quadrel_from_hi_lo(INFINITY, 0.0);
    return res;
}

// (e^x - 1/e^x) / 2, or e^x / 2 where e^x overflows.
static inline quadrel _quadrel_sinh_by_exp(quadrel x, double hi) {
    quadrel ex = quadrel_exp(x);
    if (_quadrel_is_inf_double(_mm_cvtsd_f64(ex))) return _quadrel_half_exp_large(x, hi);
    quadrel emx = quadrel_div(quadrel_from_double(1.0), ex);
    return quadrel_mul(quadrel_sub(ex, emx), quadrel_from_double(0.5));
}

// Below this |hi| sinh x and tanh x are x to within x^2/3 < 2^-121
// relative; from it up to 1 the series below take over from the exponential
// form, whose difference e^x - 1/e^x cancels (its relative error grows as
// coth x, ten thousand-fold at 1e-4).
inline constexpr double _quadrel_hyp_tiny = 0x1p-60;

// ---- Horner steps in two lanes ------------------------------------------
// A Horner chain in x^2 whose two lanes carry two series at once.  Packed
// operations round each lane as the scalar ones do, so each lane gives the
// bits of the scalar chain.

// x^2 (hi, lo) in both lanes, hi also split by Dekker's constant 2^27 + 1.
struct _quadrel_lanes_square {
    __m128d hi, lo, hi_big, hi_small;
};

static inline _quadrel_lanes_square _quadrel_lanes_square_of(double hi, double lo) {
    _quadrel_lanes_square b;
    b.hi = _mm_set1_pd(hi);
    b.lo = _mm_set1_pd(lo);
    const __m128d c = QUADREL_ROUNDED(_mm_mul_pd(_mm_set1_pd(134217729.0), b.hi));
    b.hi_big = _mm_sub_pd(c, _mm_sub_pd(c, b.hi));
    b.hi_small = _mm_sub_pd(b.hi, b.hi_big);
    return b;
}

// s = row + s * x^2 in both lanes: the product splits s by its bit pattern
// and the sum is the fast two-sum; each caller says why both are exact over
// its range.
static inline void _quadrel_lanes_horner_step(__m128d *s_hi, __m128d *s_lo, const _quadrel_lanes_square &b, __m128d row_hi,
                                       __m128d row_lo) {
    const __m128d keep_27_bits = _mm_castsi128_pd(_mm_set1_epi64x((long long)0xFFFFFFFFFC000000ULL));
    // s * x^2 (order matters throughout)
    __m128d p = QUADREL_ROUNDED(_mm_mul_pd(*s_hi, b.hi));
    __m128d ahi = _mm_and_pd(*s_hi, keep_27_bits);
    __m128d alo = _mm_sub_pd(*s_hi, ahi);
    __m128d e = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(ahi, b.hi_big), p), _mm_mul_pd(ahi, b.hi_small));
    e = _mm_add_pd(_mm_add_pd(e, _mm_mul_pd(alo, b.hi_big)), _mm_mul_pd(alo, b.hi_small));
    e = _mm_add_pd(e, _mm_add_pd(QUADREL_ROUNDED(_mm_mul_pd(*s_hi, b.lo)), QUADREL_ROUNDED(_mm_mul_pd(*s_lo, b.hi))));
    __m128d m_hi = _mm_add_pd(p, e);
    __m128d m_lo = _mm_sub_pd(e, _mm_sub_pd(m_hi, p));
    // row + s * x^2
    __m128d sum = _mm_add_pd(row_hi, m_hi);
    __m128d err = _mm_sub_pd(m_hi, _mm_sub_pd(sum, row_hi));
    __m128d t = _mm_add_pd(err, _mm_add_pd(row_lo, m_lo));
    *s_hi = _mm_add_pd(sum, t);
    *s_lo = _mm_sub_pd(t, _mm_sub_pd(*s_hi, sum));
}

// sinh x and cosh x for 2^-60 <= |hi| < 1 from their Taylor series:
// sinh x = x (1 + x^2 P_s), P_s = sum_{j=0}^{13} x^(2j) / (2j+3)!, and
// cosh x = 1 + x^2 P_c, P_c = sum_{j=0}^{13} x^(2j) / (2j+2)!, Horner in x^2
// with the rows of _quadrel_inv_factorials.  Every term is positive, so no
// step cancels; the first omitted terms are below 1.2e-34 (sinh) and 2.5e-33
// (cosh) relative for |x| < 1.  The two chains run in the two lanes of each
// vector.  The operations are those of quadrel_mul and quadrel_add with
// shorter exact forms the magnitudes allow: every Horner sum adds a product
// below 1/12 of its row (or below 0.55 to the leading 1), so the fast
// two-sum is exact, and every partial product lies above 2^-300, so the
// bit-pattern split gives Dekker's exact product error.
static inline void _quadrel_sinh_cosh_series(double xh, double xl, quadrel *sinh_x, quadrel *cosh_x) {
    double sh, sl, qh, ql;
    _quadrel_split_fast(xh, &sh, &sl);
    _quadrel_mul_moderate(xh, xl, sh, sl, xh, xl, sh, sl, &qh, &ql);  // x^2
    const _quadrel_lanes_square b = _quadrel_lanes_square_of(qh, ql);
    // lane 0: P_s from 1/29!, lane 1: P_c from 1/28!
    __m128d s_hi = _mm_set_pd(_quadrel_inv_factorials[28][0], _quadrel_inv_factorials[29][0]);
    __m128d s_lo = _mm_set_pd(_quadrel_inv_factorials[28][1], _quadrel_inv_factorials[29][1]);
    for (int j = 12; j >= -1; --j) {  // row -1 is the leading 1 of both
        __m128d row_hi = _mm_set1_pd(1.0), row_lo = _mm_setzero_pd();
        if (j >= 0) {
            row_hi = _mm_set_pd(_quadrel_inv_factorials[2 * j + 2][0], _quadrel_inv_factorials[2 * j + 3][0]);
            row_lo = _mm_set_pd(_quadrel_inv_factorials[2 * j + 2][1], _quadrel_inv_factorials[2 * j + 3][1]);
        }
        _quadrel_lanes_horner_step(&s_hi, &s_lo, b, row_hi, row_lo);
    }
    double ph = _mm_cvtsd_f64(s_hi), pl = _mm_cvtsd_f64(s_lo), ah, al, rh, rl;
    _quadrel_split_fast(ph, &ah, &al);
    _quadrel_mul_moderate(ph, pl, ah, al, xh, xl, sh, sl, &rh, &rl);
    *sinh_x = quadrel_from_hi_lo(rh, rl);
    *cosh_x = _mm_unpackhi_pd(s_hi, s_lo);
}

// Hyperbolic sine.
// Method: x itself (plus +0) for |hi| < 2^-60; the Taylor series of
//   _quadrel_sinh_cosh_series for |hi| < 1; otherwise (e^x - 1/e^x) / 2
//   with one exponential and one division; e^x / 2 scaled by 2^(m - 1) where
//   e^x alone would overflow (hi above 709.78), and -sinh(-x) for hi below
//   -670.
// Special cases: NaN and +-inf -> the argument unchanged; +-0 -> (+0, +0);
//   |x| above about 710.4758 -> (+-inf, +0).
// Accuracy: against MPFR (tests/cpp/accuracy_exp_test.cpp): a few units of
//   2^-106 relative on |x| < 1, down to the smallest subnormal (the series'
//   truncation is below 0.01 unit, the Horner chain's error is damped by
//   x^2 P_s < 0.18, then one sum and one product); from 1 on the
//   exponential's error, growing with |x| to about 1.5e-29.  Sampled maxima
//   (10^6 arguments per range, tools/accuracy_sweep.sh) in docs/accuracy.md.
static inline quadrel quadrel_sinh(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (hi != hi || _quadrel_is_inf_double(hi)) return x;
    if (fabs(hi) < 1.0) {
        if (fabs(hi) < _quadrel_hyp_tiny) return quadrel_add(x, quadrel_from_double(0.0));
        quadrel s, c;
        _quadrel_sinh_cosh_series(hi, lo, &s, &c);
        return s;
    }
    // below -670 e^x has a subnormal trailing part (from about -671.7 on) and
    // 1 / e^x would carry its lost bits into the result: sinh(-x) = -sinh x
    if (hi < -670.0) {
        quadrel res = _quadrel_sinh_by_exp(quadrel_neg(x), -hi);
        if (_quadrel_is_inf_double(_mm_cvtsd_f64(res))) return quadrel_from_hi_lo(-INFINITY, 0.0);
        return quadrel_neg(res);
    }
    return _quadrel_sinh_by_exp(x, hi);
}

// Hyperbolic cosine.
// Method: (e^x + 1/e^x) / 2 with one exponential and one division; e^x / 2
//   scaled by 2^(m - 1) where e^x alone would overflow (hi above 709.78),
//   and cosh(-x) for hi below -670.
// Special cases: NaN -> the argument unchanged; +-inf -> (+inf, +0);
//   (+-0, 0) -> (1, 0) exactly; |x| above about 710.4758 -> (+inf, +0).
// Accuracy: against MPFR (tests/cpp/accuracy_exp_test.cpp): a few units of
//   2^-106 relative on |x| <= 1, then the exponential's error, growing with
//   |x| to about 1.5e-29.  Sampled maxima in docs/accuracy.md.
static inline quadrel quadrel_cosh(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (hi != hi) return x;
    if (_quadrel_is_inf_double(hi)) return quadrel_from_hi_lo(INFINITY, 0.0);
    if (hi < -670.0) {  // cosh(-x) = cosh x, as for the sine
        x = quadrel_neg(x);
        hi = -hi;
    }
    quadrel ex = quadrel_exp(x);
    if (_quadrel_is_inf_double(_mm_cvtsd_f64(ex))) return _quadrel_half_exp_large(x, hi);
    quadrel emx = quadrel_div(quadrel_from_double(1.0), ex);
    return quadrel_mul(quadrel_add(ex, emx), quadrel_from_double(0.5));
}

// Hyperbolic tangent.
// Method: x itself (plus +0) for |hi| < 2^-60; sinh x / cosh x from the
//   Taylor series of _quadrel_sinh_cosh_series and one division for
//   |hi| < 1; otherwise (e^x - 1/e^x) / (e^x + 1/e^x) with one exponential
//   and two divisions.
// Special cases: NaN -> the argument unchanged; +-inf -> (+-1, +0);
//   +-0 -> (+0, +0); a NaN quotient (|x| beyond roughly 691, where the
//   division leaves the range of its error terms) -> (+-1, +0).
// Accuracy: against MPFR (tests/cpp/accuracy_exp_test.cpp): a few units of
//   2^-106 relative on |x| < 1, down to the smallest subnormal (the errors
//   of sinh, cosh and the division add up), and on [1, 40]; exact +-1 or
//   within 1e-34 beyond.  Sampled maxima (10^6 arguments per range,
//   tools/accuracy_sweep.sh) in docs/accuracy.md.
static inline quadrel quadrel_tanh(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (hi != hi) return x;
    if (_quadrel_is_inf_double(hi)) return quadrel_from_hi_lo(hi > 0.0 ? 1.0 : -1.0, 0.0);
    if (fabs(hi) < 1.0) {
        if (fabs(hi) < _quadrel_hyp_tiny) return quadrel_add(x, quadrel_from_double(0.0));
        quadrel s, c;
        _quadrel_sinh_cosh_series(hi, lo, &s, &c);
        return quadrel_div(s, c);
    }
    quadrel ex = quadrel_exp(x);
    quadrel emx = quadrel_div(quadrel_from_double(1.0), ex);
    quadrel q = quadrel_div(quadrel_sub(ex, emx), quadrel_add(ex, emx));
    if (quadrel_isnan(q)) return quadrel_from_hi_lo(hi > 0.0 ? 1.0 : -1.0, 0.0);
    return q;
}

// ---- rounding and remainder ---------------------------------------------------

// The rounding functions round the leading part, and the trailing part only
// when the leading part is already an integer; a quick-two-sum renormalises.

// Largest integer not above x.
// Method: floor of hi; if hi is already integral, floor of lo too; then
//   (s, e) = quick-two-sum of the two.
// Special cases: +-inf -> (+-inf, +0) (the renormalisation would give a NaN
//   trailing part); NaN -> NaN in both parts; (-0, 0) -> (+0, +0).
// Accuracy: exact (tests/cpp/exp_test.cpp, against MPFR up to 1e30).
static inline quadrel quadrel_floor(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (_quadrel_is_inf_double(hi)) return quadrel_from_hi_lo(hi, 0.0);
    double fhi = _quadrel_floor_double(hi);
    double flo = 0.0;
    if (fhi == hi) flo = _quadrel_floor_double(lo);
    double s = fhi + flo;
    double e = flo - (s - fhi);
    return quadrel_from_hi_lo(s, e);
}

// Smallest integer not below x.
// Method: as quadrel_floor with ceil.
// Special cases: +-inf -> (+-inf, +0); NaN -> NaN in both parts; results of
//   zero are +0 ((-0.3, 0) -> (+0, +0)).
// Accuracy: exact (tests/cpp/exp_test.cpp, against MPFR up to 1e30).
static inline quadrel quadrel_ceil(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (_quadrel_is_inf_double(hi)) return quadrel_from_hi_lo(hi, 0.0);
    double chi = _quadrel_ceil_double(hi);
    double clo = 0.0;
    if (chi == hi) clo = _quadrel_ceil_double(lo);
    double s = chi + clo;
    double e = clo - (s - chi);
    return quadrel_from_hi_lo(s, e);
}

// x rounded toward zero.
// Method: trunc of hi; if hi is already integral, lo is rounded toward zero
//   as seen from the whole value (floor for positive hi, ceil for negative),
//   so 5 - 1e-17 gives 4; then a quick-two-sum.
// Special cases: +-inf -> (+-inf, +0); NaN -> NaN in both parts; results of
//   zero are +0.
// Accuracy: exact (tests/cpp/exp_test.cpp, against MPFR up to 1e30).
static inline quadrel quadrel_trunc(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (_quadrel_is_inf_double(hi)) return quadrel_from_hi_lo(hi, 0.0);
    double thi = _quadrel_trunc_double(hi);
    double tlo = 0.0;
    if (thi == hi) {
        if (hi > 0.0) tlo = _quadrel_floor_double(lo);
        else if (hi < 0.0) tlo = _quadrel_ceil_double(lo);
        else tlo = _quadrel_trunc_double(lo);
    }
    double s = thi + tlo;
    double e = tlo - (s - thi);
    return quadrel_from_hi_lo(s, e);
}

// round(hi + lo) for an integral leading part of magnitude 2^52 or more:
// hi plus the trailing part rounded to an integer, ties in the direction of
// hi.  The fraction lo - floor(lo) (or ceil(lo) - lo) is exact, so no sum
// with one half is rounded.
static inline quadrel _quadrel_round_large(double hi, double lo) {
    double r;
    if (hi > 0.0) {
        double f = _quadrel_floor_double(lo);
        r = lo - f >= 0.5 ? f + 1.0 : f;
    } else {
        double c = _quadrel_ceil_double(lo);
        r = c - lo >= 0.5 ? c - 1.0 : c;
    }
    double s = hi + r;
    return quadrel_from_hi_lo(s, (r - (s - hi)) + 0.0);
}

// Nearest integer, halfway cases away from zero.
// Method: floor(x + 1/2) for non-negative x (and NaN), ceil(x - 1/2) for
//   negative x (hi < 0, or hi = 0 with lo < 0); adding the half is exact
//   while |hi| < 2^52.  From 2^52 on, the half added to lo can round (the
//   pair (2^52, 0.49999999999999994) would go up): there the result is
//   checked against hi plus the exactly rounded trailing part, and replaced
//   only where it differs in value.
// Special cases: +-inf -> (+-inf, +0); NaN -> NaN in both parts;
//   (-0, 0) -> (+0, +0).
// Accuracy: exact (tests/cpp/exp_test.cpp, against MPFR up to 1e30 and next
//   to every power of two from 2^52 to 2^1023).
static inline quadrel quadrel_round(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    const quadrel half = quadrel_from_double(0.5);
    quadrel res;
    if (hi < 0.0 || (hi == 0.0 && lo < 0.0)) res = quadrel_ceil(quadrel_sub(x, half));
    else res = quadrel_floor(quadrel_add(x, half));
    if (__builtin_expect(fabs(hi) >= 0x1p52 && fabs(hi) <= QUADREL_DBL_MAX && fabs(lo) <= QUADREL_DBL_MAX, 0)) {
        quadrel exact = _quadrel_round_large(hi, lo);
        // the same integer in both: keep the pair the sum gave (signs of zero)
        if (!(exact[0] == res[0] && exact[1] == res[1])) res = exact;
    }
    return res;
}

// Half a unit in the last place of a normal double (0 for zero and
// subnormals, which the callers treat as undecided).
static inline double _quadrel_half_ulp(double d) {
    uint64_t u;
    __builtin_memcpy(&u, &d, sizeof u);
    u &= 0x7FF0000000000000ULL;
    double p;
    __builtin_memcpy(&p, &u, sizeof p);
    return u > 0x0350000000000000ULL ? p * 0x1p-53 : 0.0;
}

// Two-sum: x + y = *s + *err exactly.
static inline void _quadrel_two_sum(double x, double y, double *s, double *err) {
    // order matters: (x - (*s - v)) + (y - v) is the exact error
    *s = x + y;
    double v = *s - x;
    *err = (x - (*s - v)) + (y - v);
}

// The distance from a double d to the nearest point where the rounding of a
// value near d changes, as a lower bound: half a unit in the last place, a
// quarter for a power of two (whose lower neighbour is closer).
static inline double _quadrel_rounding_margin(double d) {
    double half = _quadrel_half_ulp(d);
    return fabs(d) == half * 0x1p53 ? half * 0.5 : half;
}

// a - n b for an integral double n, 1 <= |n| < 2^51, as the double-double
// nearest to it, when a few error-free steps settle it; returns 0 to leave
// it to the integer remainder.  Needs normalised operands with
// 2^-900 <= |ahi| < 2^995.
//
// With p + e = n bhi and p2 + e2 = n blo exactly (Dekker's products, exact
// since nothing here underflows), and s = ahi - p exact (checked: p lies
// within a factor of two of ahi), the remainder is s + alo - e - p2 - e2.
// Two-sums give alo - e - p2 = c2 + d1 + d2, s + c2 = h + m and
// d1 + d2 - e2 = t2 + f1 + f2, so the remainder is h + v + verr + f1 + f2
// with m + t2 = v + verr.  The small rest verr + f1 + f2 is summed with an
// error below delta and added to v (v2 + verr2 exactly), and h + v2 = H + L.
// The remainder is then H + L + rho with |rho| <= |verr2| + delta, so
// (H, L) is its nearest double-double when that bound stays inside L's
// rounding margin and L inside H's; when the rest is exact (delta = 0), v2
// is already the nearest double to the remainder - h.  Only cases next to a
// tie fail these tests; they are rare and go to the integer remainder.
static inline int _quadrel_fmod_near(double ahi, double alo, double bhi, double blo, double n, quadrel *res) {
    double p = QUADREL_ROUNDED(n * bhi);
    if (!(fabs(p) >= 0.5 * fabs(ahi) && fabs(p) <= 2.0 * fabs(ahi))) return 0;
    double p2 = QUADREL_ROUNDED(n * blo);
    if (p2 != 0.0 && fabs(p2) < 0x1p-960) return 0;
    double e = _quadrel_dekker_mul_err(n, bhi, p);
    double e2 = _quadrel_dekker_mul_err(n, blo, p2);
    double s = ahi - p;
    double c1, d1, c2, d2, h, m, t1, f1, t2, f2, v, verr, v2, verr2, hi, lo;
    _quadrel_two_sum(alo, -e, &c1, &d1);
    _quadrel_two_sum(c1, -p2, &c2, &d2);
    _quadrel_two_sum(s, c2, &h, &m);
    _quadrel_two_sum(d1, d2, &t1, &f1);
    _quadrel_two_sum(t1, -e2, &t2, &f2);
    _quadrel_two_sum(m, t2, &v, &verr);
    double w = f1 + f2, rest, rest_err;
    _quadrel_two_sum(verr, w, &rest, &rest_err);
    double delta = fabs(rest_err) + QUADREL_ROUNDED(fabs(w) * 0x1p-52);
    _quadrel_two_sum(v, rest, &v2, &verr2);
    _quadrel_two_sum(h, v2, &hi, &lo);
    if (delta == 0.0) {
        // v + rest is the exact remainder - h, so v2 is its nearest double,
        // ties included; h stays the nearest to the remainder while v2 lies
        // inside its rounding margin
        if (verr2 != 0.0 && !(hi == h && fabs(v2) < _quadrel_rounding_margin(h))) return 0;
    } else {
        if (!(fabs(verr2) + delta < _quadrel_rounding_margin(lo))) return 0;
        if (!(fabs(lo) < _quadrel_rounding_margin(hi))) return 0;
    }
    *res = quadrel_from_hi_lo(hi, lo + 0.0);
    return 1;
}

// Remainder a - trunc(a / b) b, with the sign of a (a zero result is +0).
// Method: n = trunc(ahi / bhi); for |n| < 2^50 and operands of ordinary size
//   the remainder a - n b is summed from error-free products and two-sums
//   and rounded once (_quadrel_fmod_near), n moved by one when the
//   remainder comes out with the wrong sign or not below |b|; everything
//   else (huge quotients, subnormal parts, the rare ties) takes the exact
//   integer remainder of quadrel_exact_remainder.h.
// Special cases: a zero divisor (a pair whose parts cancel included), an
//   infinite dividend or a NaN operand -> NaN in both parts; a finite
//   dividend over an infinite divisor -> the dividend unchanged; a zero
//   dividend -> the plain steps a - trunc(a/b) b.
// Accuracy: the double-double nearest to the exact remainder, for every
//   finite dividend and finite nonzero divisor, whatever the quotient
//   (tests/cpp/remainder_test.cpp and tests/fuzz/arith_fuzz.cpp, against
//   MPFR and GMP).
// fmod when the error-free steps do not settle it: the special operands,
// then the exact integer remainder.
static inline quadrel _quadrel_fmod_other(quadrel a, quadrel b, double ahi, double alo, double bhi, double blo) {
    if (!(fabs(ahi) <= QUADREL_DBL_MAX && fabs(alo) <= QUADREL_DBL_MAX && fabs(bhi) <= QUADREL_DBL_MAX &&
          fabs(blo) <= QUADREL_DBL_MAX) ||
        (ahi == 0.0 && alo == 0.0) || (bhi == 0.0 && blo == 0.0)) {
        if (_quadrel_is_inf_double(bhi) && ahi == ahi && !_quadrel_is_inf_double(ahi)) return a;
        quadrel t = quadrel_trunc(quadrel_div(a, b));
        return quadrel_sub(a, quadrel_mul(t, b));
    }
    return _quadrel_remainder_exact(ahi, alo, bhi, blo);
}

static inline quadrel quadrel_fmod(quadrel a, quadrel b) {
    double ahi, alo, bhi, blo;
    quadrel_extract(a, &ahi, &alo);
    quadrel_extract(b, &bhi, &blo);
    double q1 = ahi / bhi;
    // normalised finite operands of ordinary size with a quotient below 2^50
    // (the tests fail for every zero, infinite or NaN part)
    if (__builtin_expect(fabs(q1) < 0x1p50 && fabs(ahi) >= 0x1p-900 && fabs(ahi) < 0x1p995 &&
                             fabs(bhi) <= QUADREL_DBL_MAX && ahi + alo == ahi && bhi + blo == bhi,
                         1)) {
        double n = _quadrel_trunc_double(q1);
        for (int pass = 0; pass < 3; ++pass) {
            if (n == 0.0) {
                // |a| < |b|: a itself, renormalised
                double s = ahi + alo;
                return quadrel_from_hi_lo(s, (alo - (s - ahi)) + 0.0);
            }
            quadrel r;
            if (!_quadrel_fmod_near(ahi, alo, bhi, blo, n, &r)) break;
            double rhi = _mm_cvtsd_f64(r), rlo = r[1];
            if (rhi == 0.0) return quadrel_from_hi_lo(0.0, 0.0);
            if ((rhi < 0.0) != (ahi < 0.0)) {
                n -= copysign(1.0, n);  // n b went past a
                continue;
            }
            // |r| against |b|, both nearest double-doubles of their values
            double sign = ahi < 0.0 ? -1.0 : 1.0, bsign = bhi < 0.0 ? -1.0 : 1.0;
            double rh = fabs(rhi), rl = rlo * sign, bh = fabs(bhi), bl = blo * bsign;
            if (rh < bh || (rh == bh && rl < bl)) return r;
            if (rh == bh && rl == bl) break;
            n += copysign(1.0, n);  // one more b fits
        }
    }
    return _quadrel_fmod_other(a, b, ahi, alo, bhi, blo);
}

// ==== sine, cosine, tangent and their inverses ===========================

// Arguments with |hi| above 2^20 * pi_over_2_hi (from the first double at or
// above 2^20 * pi/2 = 1647099.3291652855... on) take the integer reduction
// below.  Below it the reduction by the double-double pi/2 costs less and its
// absolute error, about |x| 2^-106 from the rounding of k * pi_over_2, stays
// below 2e-26; above it that error would keep growing with |x| (to 2e-16 near
// 2^53 pi/2, where x * 2/pi has no fraction bits left in its leading part and
// |r| would no longer stay within pi/4), while the integer reduction keeps
// |r - (x - k pi/2)| below 1e-31 for every argument.
inline constexpr double _quadrel_trig_huge = 1647099.3291652855;  // 0x413921FB54442D18

// The series of the sine and cosine kernel keep the two parts of their values
// in scalar registers, and for a reduced argument 2^-400 <= |r| < 1 (every
// normalised argument but the tiniest) use faster forms of quadrel_add and
// quadrel_mul that give the same doubles there: no packing into one vector
// between steps, no overflow guards (the operands stay below 1), and the two
// exact error terms computed with shorter chains of dependent operations.
struct _quadrel_parts {
    double hi, lo;
};

static inline _quadrel_parts _quadrel_parts_of(quadrel x) {
    _quadrel_parts p;
    quadrel_extract(x, &p.hi, &p.lo);
    return p;
}

static inline quadrel _quadrel_from_parts(_quadrel_parts p) { return quadrel_from_hi_lo(p.hi, p.lo); }

static inline _quadrel_parts _quadrel_parts_row(const double *raw) { return {raw[0], raw[1]}; }

static inline _quadrel_parts _quadrel_parts_neg(_quadrel_parts a) { return {-a.hi, -a.lo}; }

// quadrel_add and quadrel_mul themselves, for the arguments that the fast
// forms below do not cover.
static inline _quadrel_parts _quadrel_parts_add(_quadrel_parts a, _quadrel_parts b) {
    return _quadrel_parts_of(quadrel_add(_quadrel_from_parts(a), _quadrel_from_parts(b)));
}

static inline _quadrel_parts _quadrel_parts_mul(_quadrel_parts a, _quadrel_parts b) {
    return _quadrel_parts_of(quadrel_mul(_quadrel_from_parts(a), _quadrel_from_parts(b)));
}

// quadrel_add for |a.hi| >= |b.hi|: the error of the leading sum s is then
// b.hi - (s - a.hi) exactly (fast two-sum), the same double as the two-sum of
// quadrel_add computes (the exact error is unique), in two operations fewer
// on the critical path.  Every add of the series meets this for |r| < 1: each
// Horner product is below 1/12 of the row it is added to, since consecutive
// rows shrink by a factor 12 or more, and r^2 * S_0 and r^2 * C_0 are below
// 1/2.
static inline _quadrel_parts _quadrel_parts_add_ordered(_quadrel_parts a, _quadrel_parts b) {
    double s = a.hi + b.hi;
    double e = b.hi - (s - a.hi);  // order matters
    double t = e + (a.lo + b.lo);
    double hi = s + t;
    return {hi, t - (hi - s)};
}

// The steps of quadrel_add, quadrel_sub and quadrel_mul without their
// overflow guards: the same doubles for operands below 1e299 in magnitude.
static inline _quadrel_parts _quadrel_parts_add_plain(_quadrel_parts a, _quadrel_parts b) {
    double s = a.hi + b.hi;
    double v = s - a.hi;  // two-sum; order matters
    double e = (a.hi - (s - v)) + (b.hi - v);
    double t = e + (a.lo + b.lo);
    double hi = s + t;
    return {hi, t - (hi - s)};
}

static inline _quadrel_parts _quadrel_parts_sub_plain(_quadrel_parts a, _quadrel_parts b) {
    double s = a.hi - b.hi;
    double v = s - a.hi;  // two-difference; order matters
    double e = (a.hi - (s - v)) - (b.hi + v);
    double t = e + (a.lo - b.lo);
    double hi = s + t;
    return {hi, t - (hi - s)};
}

static inline _quadrel_parts _quadrel_parts_mul_plain(_quadrel_parts a, _quadrel_parts b) {
    double p = QUADREL_ROUNDED(a.hi * b.hi);
    double c = QUADREL_ROUNDED(134217729.0 * a.hi);  // Veltkamp split and Dekker product
    double ahi = c - (c - a.hi);
    double alo = a.hi - ahi;
    c = QUADREL_ROUNDED(134217729.0 * b.hi);
    double bhi = c - (c - b.hi);
    double blo = b.hi - bhi;
    double e = (((ahi * bhi - p) + ahi * blo) + alo * bhi) + alo * blo;  // order matters
    e = e + (QUADREL_ROUNDED(a.hi * b.lo) + QUADREL_ROUNDED(a.lo * b.hi));
    double hi = p + e;
    return {hi, e - (hi - p)};
}

// quadrel_mul with a.hi split by clearing its last 26 significand bits (one
// instruction instead of three dependent ones); b.hi keeps Veltkamp's split.
// Dekker's sum then still gives the exact error a.hi * b.hi - p, so the
// result is the same double-double wherever no partial product underflows
// (|a.hi * b.hi| above 2^-960, which the series meet for |r| >= 2^-400).
// Proof that every partial sum is exact, with a.hi = A 2^ea, b.hi = B 2^eb
// (A, B below 2^53), p = RN(P), ahi of 27 bits, |alo| < 2^(ea+26), bhi of 26
// bits on the grid 2^(eb+27), |blo| <= 2^(eb+26): every product is at most 53
// bits wide; ahi bhi - p lies on the grid 2^(ea+eb+52) below
// |P| 2^-25 + ulp(p)/2; adding ahi blo leaves P - p - alo b, on the grid
// 2^(ea+eb+26) and below 2^(ea+eb+79); adding alo bhi leaves P - p - alo blo,
// on the same grid and below 2^(ea+eb+53); the last sum is P - p.  The
// product is symmetric bit for bit, so callers put first the operand that the
// latest step produced, and the split of a loop-invariant second operand is
// hoisted out of the Horner loops.
static inline _quadrel_parts _quadrel_parts_mul_fast(_quadrel_parts a, _quadrel_parts b) {
    double p = QUADREL_ROUNDED(a.hi * b.hi);
    const __m128d keep_27_bits = _mm_castsi128_pd(_mm_set1_epi64x((long long)0xFFFFFFFFFC000000ULL));
    double ahi = _mm_cvtsd_f64(_mm_and_pd(_mm_set_sd(a.hi), keep_27_bits));
    double alo = a.hi - ahi;
    double c = QUADREL_ROUNDED(134217729.0 * b.hi);
    double bhi = c - (c - b.hi);
    double blo = b.hi - bhi;
    double e = (((ahi * bhi - p) + ahi * blo) + alo * bhi) + alo * blo;  // order matters
    e = e + (QUADREL_ROUNDED(a.hi * b.lo) + QUADREL_ROUNDED(a.lo * b.hi));
    double hi = p + e;
    return {hi, e - (hi - p)};
}

typedef _quadrel_parts (*_quadrel_parts_op)(_quadrel_parts, _quadrel_parts);

// r + sum_j S_j r^(2j+3) for j = 0 ... 11, Horner in r^2 from the last row.
// (r^2 * s_sin and r * (1 + ...) are computed as s_sin * r^2 and (1 + ...) * r:
// the product is symmetric bit for bit.)
template <_quadrel_parts_op mul, _quadrel_parts_op add>
static inline _quadrel_parts _quadrel_sin_series(_quadrel_parts r, _quadrel_parts rsq) {
    _quadrel_parts s_sin = _quadrel_parts_row(_quadrel_sin_coefs_n4[11]);
    for (int j = 10; j >= 0; --j)
        s_sin = add(_quadrel_parts_row(_quadrel_sin_coefs_n4[j]), mul(s_sin, rsq));
    return mul(add({1.0, 0.0}, mul(s_sin, rsq)), r);
}

// 1 + sum_j C_j r^(2j+2) for j = 0 ... 11, Horner in r^2 from the last row.
template <_quadrel_parts_op mul, _quadrel_parts_op add>
static inline _quadrel_parts _quadrel_cos_series(_quadrel_parts rsq) {
    _quadrel_parts s_cos = _quadrel_parts_row(_quadrel_cos_coefs_n4[11]);
    for (int j = 10; j >= 0; --j)
        s_cos = add(_quadrel_parts_row(_quadrel_cos_coefs_n4[j]), mul(s_cos, rsq));
    return add({1.0, 0.0}, mul(s_cos, rsq));
}

// Both series in one loop, so that the two independent Horner chains overlap
// in the processor; the same operations as the two functions above.
template <_quadrel_parts_op mul, _quadrel_parts_op add>
static inline void _quadrel_sin_cos_series(_quadrel_parts r, _quadrel_parts rsq, _quadrel_parts *sin_r,
                                    _quadrel_parts *cos_r) {
    _quadrel_parts s_sin = _quadrel_parts_row(_quadrel_sin_coefs_n4[11]);
    _quadrel_parts s_cos = _quadrel_parts_row(_quadrel_cos_coefs_n4[11]);
    for (int j = 10; j >= 0; --j) {
        s_sin = add(_quadrel_parts_row(_quadrel_sin_coefs_n4[j]), mul(s_sin, rsq));
        s_cos = add(_quadrel_parts_row(_quadrel_cos_coefs_n4[j]), mul(s_cos, rsq));
    }
    *sin_r = mul(add({1.0, 0.0}, mul(s_sin, rsq)), r);
    *cos_r = add({1.0, 0.0}, mul(s_cos, rsq));
}

// Both series at once for 2^-400 <= |r| < 1: the sine's Horner chain runs in
// lane 0 and the cosine's in lane 1 of each vector, every lane through the
// operations of _quadrel_parts_mul_fast and _quadrel_parts_add_ordered.
// Packed operations round each lane as the scalar ones do, so the results
// are those of the two chains above, at about the cost of one.
static inline void _quadrel_sin_cos_series_fast(_quadrel_parts r, _quadrel_parts rsq, _quadrel_parts *sin_r,
                                         _quadrel_parts *cos_r) {
    const _quadrel_lanes_square b = _quadrel_lanes_square_of(rsq.hi, rsq.lo);
    __m128d s_hi = _mm_set_pd(_quadrel_cos_coefs_n4[11][0], _quadrel_sin_coefs_n4[11][0]);
    __m128d s_lo = _mm_set_pd(_quadrel_cos_coefs_n4[11][1], _quadrel_sin_coefs_n4[11][1]);
    for (int j = 10; j >= -1; --j) {  // row -1 is the leading 1 of both series
        __m128d row_hi = _mm_set1_pd(1.0), row_lo = _mm_setzero_pd();
        if (j >= 0) {
            row_hi = _mm_set_pd(_quadrel_cos_coefs_n4[j][0], _quadrel_sin_coefs_n4[j][0]);
            row_lo = _mm_set_pd(_quadrel_cos_coefs_n4[j][1], _quadrel_sin_coefs_n4[j][1]);
        }
        _quadrel_lanes_horner_step(&s_hi, &s_lo, b, row_hi, row_lo);
    }
    _quadrel_parts sin_sum = {_mm_cvtsd_f64(s_hi), _mm_cvtsd_f64(s_lo)};
    *sin_r = _quadrel_parts_mul_fast(sin_sum, r);
    *cos_r = {_mm_cvtsd_f64(_mm_unpackhi_pd(s_hi, s_hi)), _mm_cvtsd_f64(_mm_unpackhi_pd(s_lo, s_lo))};
}

// 128-bit products and carries of the integer reduction (GCC and Clang on
// x86-64; __extension__ keeps -pedantic quiet).
__extension__ typedef unsigned __int128 _quadrel_uint128;

// 64 binary digits of 2/pi from digit p on (digit 1 is the first after the
// point; digits at p <= 0 are the zeros of the integer part).
static inline uint64_t _quadrel_two_over_pi_digits(int p) {
    int q = p - 1;
    if (q <= -64) return 0;
    if (q < 0) return _quadrel_two_over_pi_bits[0] >> -q;
    int j = q >> 6, sh = q & 63;
    uint64_t w = _quadrel_two_over_pi_bits[j] << sh;
    if (sh) w |= _quadrel_two_over_pi_bits[j + 1] >> (64 - sh);
    return w;
}

// d * 2/pi modulo 4 as a 256-bit two's complement fixed-point number with two
// integer bits (out[0] most significant, unit 2^-254).  With d = m 2^e, the
// digits of 2/pi above 2^-(e-1) only add multiples of 4 and are skipped; the
// 256 digits from there on give the product with an error below
// m 2^-254 < 2^-201.
static inline void _quadrel_mul_two_over_pi_mod4(double d, uint64_t out[4]) {
    uint64_t u;
    __builtin_memcpy(&u, &d, sizeof u);
    int biased = (int)((u >> 52) & 0x7FF);
    uint64_t m = u & 0x000FFFFFFFFFFFFFULL;
    int e = -1074;
    if (biased != 0) {
        m |= 0x0010000000000000ULL;
        e = biased - 1075;
    }
    _quadrel_uint128 acc = 0;
    for (int w = 3; w >= 0; --w) {
        acc = (_quadrel_uint128)m * _quadrel_two_over_pi_digits(e - 1 + 64 * w) + (acc >> 64);
        out[w] = (uint64_t)acc;
    }
    if (u >> 63) {  // negate modulo 2^256
        unsigned carry = 1;
        for (int w = 3; w >= 0; --w) {
            out[w] = ~out[w] + carry;
            carry = carry && out[w] == 0;
        }
    }
}

// Reduction of a large positive argument x = hi + lo (hi > 2^20 pi/2):
// x * 2/pi = k + f modulo 4 with |f| <= 1/2, both parts of x multiplied
// exactly with 256 digits of 2/pi (a Payne-Hanek reduction) and summed in
// fixed point.  Returns r = f * pi/2 and writes k to *q.  f carries an error
// below 2^-200 and the rounding of its double-double (2^-105 relative); r adds
// one double-double product, so |r - (x - k pi/2)| < 1e-31.
static inline _quadrel_parts _quadrel_reduce_pio2_huge(_quadrel_parts x, int *q) {
    uint64_t a[4], b[4];
    _quadrel_mul_two_over_pi_mod4(x.hi, a);
    _quadrel_mul_two_over_pi_mod4(x.lo, b);
    _quadrel_uint128 sum = 0;
    for (int w = 3; w >= 0; --w) {
        sum = (_quadrel_uint128)a[w] + b[w] + (sum >> 64);
        a[w] = (uint64_t)sum;
    }
    // k = round(x * 2/pi) modulo 4 from the top word; f = x * 2/pi - k in
    // [-1/2, 1/2) as a signed number of units 2^-254
    uint64_t k = (a[0] + (1ULL << 61)) >> 62;
    a[0] -= k << 62;
    *q = (int)k;
    int negative = (int64_t)a[0] < 0;
    if (negative) {
        unsigned carry = 1;
        for (int w = 3; w >= 0; --w) {
            a[w] = ~a[w] + carry;
            carry = carry && a[w] == 0;
        }
    }
    int top = 0;
    while (top < 4 && a[top] == 0) ++top;
    if (top == 4) return {0.0, 0.0};
    // the leading 128 bits of |f|: (w0 + w1 2^-64) 2^(-62 - shift)
    int c = __builtin_clzll(a[top]);
    uint64_t next = top + 1 < 4 ? a[top + 1] : 0, after = top + 2 < 4 ? a[top + 2] : 0;
    uint64_t w0 = c ? (a[top] << c) | (next >> (64 - c)) : a[top];
    uint64_t w1 = c ? (next << c) | (after >> (64 - c)) : next;
    int shift = 64 * top + c;
    // w0 has its top bit set: its upper 53 bits are an exact double, the
    // remaining 11 bits and the upper 53 bits of w1 form the trailing part
    double f_hi = (double)(w0 >> 11) * 2048.0;
    double f_lo = QUADREL_ROUNDED((double)(((w0 & 0x7FF) << 53) | (w1 >> 11)) * 0x1p-53);
    double s = f_hi + f_lo;  // quick-two-sum; order matters
    double t = f_lo - (s - f_hi);
    uint64_t scale_bits = (uint64_t)(1023 - 62 - shift) << 52;
    double scale;
    __builtin_memcpy(&scale, &scale_bits, sizeof scale);
    _quadrel_parts f = {QUADREL_ROUNDED(s * scale), QUADREL_ROUNDED(t * scale)};
    if (negative) f = _quadrel_parts_neg(f);
    return _quadrel_parts_mul_fast(f, _quadrel_parts_row(_quadrel_pi_over_2_raw));  // |f| > 2^-260
}

// x = k pi/2 + r; returns r and writes k modulo 4 to *q.  Up to
// _quadrel_trig_huge: k = round(hi of x * 2/pi), r = x - k * pi_over_2, |r|
// within pi/4 plus a rounding margin.  Above it, the integer reduction of |x|,
// mirrored for a negative x so that sine and tangent stay odd and cosine even
// bit for bit.
static inline _quadrel_parts _quadrel_reduce_pio2(_quadrel_parts x, int *q) {
    if (fabs(x.hi) > _quadrel_trig_huge) {
        if (x.hi > 0.0) return _quadrel_reduce_pio2_huge(x, q);
        _quadrel_parts r = _quadrel_reduce_pio2_huge(_quadrel_parts_neg(x), q);
        *q = (4 - *q) & 3;
        return _quadrel_parts_neg(r);
    }
    quadrel xq = _quadrel_from_parts(x);
    if (fabs(x.hi) + fabs(x.lo) < 0.785) {
        // x * 2/pi stays below 0.49975, so k = round(...) is a zero and
        // k * pi_over_2 is (+0, +0) for either sign of it
        *q = 0;
        return _quadrel_parts_of(quadrel_sub(xq, quadrel_from_double(0.0)));
    }
    if (fabs(x.lo) <= fabs(x.hi)) {
        // the same steps on parts: with |x.lo| <= |x.hi| and 0.39 < |x.hi|
        // <= 2^53 pi/2 no guard of quadrel_mul or quadrel_sub can fire and
        // no product underflows
        _quadrel_parts x_scaled = _quadrel_parts_mul_fast(x, _quadrel_parts_row(_quadrel_two_over_pi_raw));
        double k_double = round(x_scaled.hi);
        *q = (int)((int64_t)k_double & 3);
        _quadrel_parts pi_over_2 = _quadrel_parts_row(_quadrel_pi_over_2_raw);
        return _quadrel_parts_sub_plain(x, _quadrel_parts_mul_fast({k_double, 0.0}, pi_over_2));
    }
    // a pair that is not normalised (|lo| > |hi|): its value s + e (exact,
    // |lo| being the larger part); beyond the direct range it is reduced as
    // that normalised pair, where k would not fit an integer
    double sum = x.lo + x.hi;
    if (!(fabs(sum) <= QUADREL_DBL_MAX)) {
        *q = 0;
        return _quadrel_parts{sum - sum, sum - sum};  // NaN
    }
    if (fabs(sum) > _quadrel_trig_huge) return _quadrel_reduce_pio2({sum, x.hi - (sum - x.lo)}, q);
    quadrel x_scaled = quadrel_mul(xq, _quadrel_from_raw(_quadrel_two_over_pi_raw));
    double k_double = round(_mm_cvtsd_f64(x_scaled));  // the trailing part takes no part
    int64_t k = (int64_t)k_double;
    *q = (int)(k & 3);  // k modulo 4 in 0 ... 3, also for negative k
    quadrel k_pi_over_2 = quadrel_mul(quadrel_from_double(k_double), _quadrel_from_raw(_quadrel_pi_over_2_raw));
    return _quadrel_parts_of(quadrel_sub(xq, k_pi_over_2));
}

// The series of the reduced argument r: sin r (quadrant 0), cos r (1),
// -sin r (2) or -cos r (3).
template <_quadrel_parts_op mul, _quadrel_parts_op add>
static inline quadrel _quadrel_sin_quadrant(_quadrel_parts r, int q) {
    _quadrel_parts rsq = mul(r, r);
    if (q & 1) {
        quadrel cos_r = _quadrel_from_parts(_quadrel_cos_series<mul, add>(rsq));
        return q == 1 ? cos_r : quadrel_neg(cos_r);
    }
    quadrel sin_r = _quadrel_from_parts(_quadrel_sin_series<mul, add>(r, rsq));
    return q == 0 ? sin_r : quadrel_neg(sin_r);
}

static inline void _quadrel_sincos_quadrant(_quadrel_parts sin_r, _quadrel_parts cos_r, int q, _quadrel_parts *s,
                                     _quadrel_parts *c) {
    switch (q) {
        case 0: *s = sin_r; *c = cos_r; break;
        case 1: *s = cos_r; *c = _quadrel_parts_neg(sin_r); break;
        case 2: *s = _quadrel_parts_neg(sin_r); *c = _quadrel_parts_neg(cos_r); break;
        default: *s = _quadrel_parts_neg(cos_r); *c = sin_r; break;
    }
}

// Below this |r| the series' products can reach the subnormal range, where
// Dekker's product is no longer exact and only the very steps of quadrel_mul
// give its results; above it every product of the series exceeds 2^-960.
inline constexpr double _quadrel_trig_tiny = 0x1p-400;

static inline int _quadrel_fast_series(_quadrel_parts r) {
    return fabs(r.hi) >= _quadrel_trig_tiny && fabs(r.hi) < 1.0;
}

// sin x and cos x of a finite x.
static inline void _quadrel_sincos_parts(_quadrel_parts x, _quadrel_parts *s, _quadrel_parts *c) {
    int q;
    _quadrel_parts r = _quadrel_reduce_pio2(x, &q);
    _quadrel_parts sin_r, cos_r;
    if (_quadrel_fast_series(r)) {
        _quadrel_sin_cos_series_fast(r, _quadrel_parts_mul_fast(r, r), &sin_r, &cos_r);
    } else {
        _quadrel_parts rsq = _quadrel_parts_mul(r, r);
        _quadrel_sin_cos_series<_quadrel_parts_mul, _quadrel_parts_add>(r, rsq, &sin_r, &cos_r);
    }
    _quadrel_sincos_quadrant(sin_r, cos_r, q, s, c);
}

// sin x when cos_shift = 0, cos x = sin(x + pi/2) when cos_shift = 1: the
// reduction, then only the series that the quadrant keeps.
static inline quadrel _quadrel_sin_or_cos(_quadrel_parts x, int cos_shift) {
    int q;
    _quadrel_parts r = _quadrel_reduce_pio2(x, &q);
    q = (q + cos_shift) & 3;
    if (_quadrel_fast_series(r))
        return _quadrel_sin_quadrant<_quadrel_parts_mul_fast, _quadrel_parts_add_ordered>(r, q);
    return _quadrel_sin_quadrant<_quadrel_parts_mul, _quadrel_parts_add>(r, q);
}

// Method: x = k pi/2 + r (above), then sin r = r + sum S_j r^(2j+3) to r^25
//   and cos r = 1 + sum C_j r^(2j+2) to r^24 with the tables of
//   quadrel_consts.h, both evaluated, mapped to the quadrant k mod 4.
// Special cases: NaN and +-inf give (NaN, 0.0) for both; sin(+-0) = (0.0, 0.0)
//   (the sign of a zero is not kept), cos(+-0) = (1.0, 0.0).
// Accuracy: that of quadrel_sin and quadrel_cos.
static inline void quadrel_sincos(quadrel x, quadrel *s, quadrel *c) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (hi != hi || _quadrel_is_inf_double(hi)) {
        *s = *c = quadrel_from_hi_lo(_quadrel_default_nan(), 0.0);
        return;
    }
    _quadrel_parts sp, cp;
    _quadrel_sincos_parts({hi, lo}, &sp, &cp);
    *s = _quadrel_from_parts(sp);
    *c = _quadrel_from_parts(cp);
}

// Method: the reduction and quadrant map of quadrel_sincos; only the series
//   that the quadrant keeps is evaluated (the same bits as the full kernel).
// Special cases: NaN, +-inf -> (NaN, 0.0); sin(+-0) = (0.0, 0.0).
// Accuracy (against MPFR, tests/cpp/accuracy_trig_test.cpp; maxima of 10^6
//   random arguments per range and of arguments next to k pi/2,
//   tools/accuracy_sweep.sh): max 4.5e-32 relative on [-1, 1]; beyond, an
//   absolute error growing as |x| 2^-106 from the reduction by the
//   double-double pi/2: 2.0e-30 on [-100, 100], 3.3e-26 just below
//   2^20 pi/2; from there to the largest double 3.2e-32 absolute.
static inline quadrel quadrel_sin(quadrel x) {
    _quadrel_parts p = _quadrel_parts_of(x);
    if (p.hi != p.hi || _quadrel_is_inf_double(p.hi)) return quadrel_from_hi_lo(_quadrel_default_nan(), 0.0);
    return _quadrel_sin_or_cos(p, 0);
}

// Method: as quadrel_sin, keeping the cosine of the quadrant.
// Special cases: NaN, +-inf -> (NaN, 0.0); cos(+-0) = (1.0, 0.0).
// Accuracy (against MPFR, tests/cpp/accuracy_trig_test.cpp; maxima of 10^6
//   random arguments per range and of arguments next to k pi/2,
//   tools/accuracy_sweep.sh): max 4.8e-32 relative on [-1, 1]; absolute
//   1.4e-30 on [-100, 100], 3.2e-26 just below 2^20 pi/2, 3.4e-32 from there
//   to the largest double.
static inline quadrel quadrel_cos(quadrel x) {
    _quadrel_parts p = _quadrel_parts_of(x);
    if (p.hi != p.hi || _quadrel_is_inf_double(p.hi)) return quadrel_from_hi_lo(_quadrel_default_nan(), 0.0);
    return _quadrel_sin_or_cos(p, 1);
}

// Method: quadrel_div of the sine by the cosine of one kernel run.
// Special cases: NaN, +-inf -> NaN; an exact zero cosine (x equal to a
//   multiple k * pi_over_2, e.g. the constant pi/2) gives +-inf by the signs
//   of the sine and of the zero.
// Accuracy (against MPFR, tests/cpp/accuracy_trig_test.cpp; maxima of 10^6
//   random arguments per range, tools/accuracy_sweep.sh): max 8.8e-32
//   relative on [-1, 1] and 9.1e-32 from 2^20 pi/2 on (next to k pi/2 there,
//   2.7 units of 2^-106 (1 + tan^2 x)); in between the absolute error d of
//   the sine and cosine becomes d / |sin x cos x| relative, large only next
//   to the poles.
static inline quadrel quadrel_tan(quadrel x) {
    quadrel s, c;
    quadrel_sincos(x, &s, &c);
    return quadrel_div(s, c);
}

// Method: y0 = atan(hi) from the system library, then one Newton step on
//   tan y = x: y0 + cos y0 (x cos y0 - sin y0), one run of the sine and cosine
//   kernel.  Meant for |x| <= 1.
static inline quadrel _quadrel_atan_near_zero(quadrel x) {
    _quadrel_parts xp = _quadrel_parts_of(x);
    _quadrel_parts y = {atan(xp.hi), 0.0};
    _quadrel_parts sy, cy;
    _quadrel_sincos_parts(y, &sy, &cy);
    if (fabs(xp.lo) <= 1.0) {  // every operand below 2 in magnitude
        _quadrel_parts term = _quadrel_parts_sub_plain(_quadrel_parts_mul_plain(xp, cy), sy);
        return _quadrel_from_parts(_quadrel_parts_add_plain(y, _quadrel_parts_mul_plain(cy, term)));
    }
    quadrel term = quadrel_sub(quadrel_mul(x, _quadrel_from_parts(cy)), _quadrel_from_parts(sy));
    return quadrel_add(_quadrel_from_parts(y), quadrel_mul(_quadrel_from_parts(cy), term));
}

// Method: one Newton step from the double arctangent (_quadrel_atan_near_zero);
//   for |hi| > 1, pi/2 - atan(1/|x|) with the sign of x.
// Special cases: NaN -> (NaN, 0.0); +-inf -> +-pi_over_2 exactly;
//   atan(+-0) = (0.0, 0.0).
// Accuracy (against MPFR, tests/cpp/accuracy_trig_test.cpp; maxima of 10^6
//   random arguments per range and of arguments next to +-1 and the ends of
//   the table's intervals, tools/accuracy_sweep.sh): max 4.7e-32 relative on
//   [-1, 1], 5.5e-32 on 1 < |x| <= 100, below 1.3e-32 beyond.
static inline quadrel quadrel_atan(quadrel x) {
    double hi = _mm_cvtsd_f64(x);
    if (hi != hi) return quadrel_from_hi_lo(_quadrel_default_nan(), 0.0);
    quadrel pi_over_2 = _quadrel_from_raw(_quadrel_pi_over_2_raw);
    if (_quadrel_is_inf_double(hi)) return hi > 0.0 ? pi_over_2 : quadrel_neg(pi_over_2);
    if (fabs(hi) > 1.0) {
        quadrel abs_x = hi > 0.0 ? x : quadrel_neg(x);
        quadrel inv_x = quadrel_div(quadrel_from_double(1.0), abs_x);
        quadrel res = quadrel_sub(pi_over_2, _quadrel_atan_near_zero(inv_x));
        return hi > 0.0 ? res : quadrel_neg(res);
    }
    return _quadrel_atan_near_zero(x);
}

// Method: quadrel_atan(y / x), corrected by +-pi for x < 0.
// Special cases, first match wins: a NaN leading part -> (NaN, 0.0); all
//   four parts zero -> +-pi when x has its sign bit set, else +-0 (both by the
//   sign bit of y); x > 0 -> atan(y/x); x < 0 -> atan(y/x) + pi when yhi >= 0
//   (also -0), atan(y/x) - pi when yhi < 0; x zero -> pi_over_2 when yhi > 0,
//   else -pi_over_2.  Infinite operands go through quadrel_div: atan2(+-inf,
//   finite x != 0) = +-pi_over_2, atan2(finite, +inf) = (0.0, 0.0),
//   atan2(finite, -inf) = +-pi, atan2(+-inf, +-inf) = NaN.
// Accuracy (against MPFR, tests/cpp/accuracy_trig_test.cpp; maxima of 10^6
//   random pairs per range, tools/accuracy_sweep.sh): max 8.7e-32 relative
//   for |y|, |x| in [1e-3, 1e3] and 7.8e-32 in [1e-100, 1e100], all
//   quadrants, 4.9e-32 at pairs next to the diagonals and the axes;
//   quotients whose trailing part falls into the subnormal range lose
//   accuracy with it.
static inline quadrel quadrel_atan2(quadrel y, quadrel x) {
    double yhi, ylo, xhi, xlo;
    quadrel_extract(y, &yhi, &ylo);
    quadrel_extract(x, &xhi, &xlo);
    quadrel pi = _quadrel_from_raw(_quadrel_pi_raw);
    if (yhi != yhi || xhi != xhi) return quadrel_from_hi_lo(_quadrel_default_nan(), 0.0);
    if (yhi == 0.0 && ylo == 0.0 && xhi == 0.0 && xlo == 0.0) {
        if (signbit(xhi)) return signbit(yhi) ? quadrel_neg(pi) : pi;
        return quadrel_from_hi_lo(signbit(yhi) ? -0.0 : 0.0, 0.0);
    }
    if (xhi > 0.0) return quadrel_atan(quadrel_div(y, x));
    if (xhi < 0.0) {
        quadrel a = quadrel_atan(quadrel_div(y, x));
        return yhi >= 0.0 ? quadrel_add(a, pi) : quadrel_sub(a, pi);
    }
    // pi * (+-1/2), the same bits as pi_over_2
    quadrel pi_over_2 = _quadrel_from_raw(_quadrel_pi_over_2_raw);
    return yhi > 0.0 ? pi_over_2 : quadrel_neg(pi_over_2);
}

// Outside [-1, 1], the trailing part deciding at hi = +-1.
static inline int _quadrel_outside_unit(double hi, double lo) {
    return hi != hi || _quadrel_is_inf_double(hi) || hi > 1.0 || hi < -1.0 || (hi == 1.0 && lo > 0.0) ||
           (hi == -1.0 && lo < 0.0);
}

// 1 - x^2 for |x| <= 1.  From |hi| = 1/2 on, as (1 - |x|)(1 + |x|): 1 - |x|
// is exact there (1 - |hi| by Sterbenz, then its quick-two-sum with -|lo|),
// so the result keeps the product's relative accuracy however close |x| is
// to 1, where 1 - x * x would cancel.  Below, 1 - x * x (at least 3/4) is
// the same or better, and keeps its bits.
static inline quadrel _quadrel_one_minus_square(quadrel x, double hi) {
    quadrel one = quadrel_from_double(1.0);
    if (fabs(hi) < 0.5) return quadrel_sub(one, quadrel_mul(x, x));
    quadrel ax = hi < 0.0 ? quadrel_neg(x) : x;
    return quadrel_mul(quadrel_sub(one, ax), quadrel_add(one, ax));
}

// Method: atan(x / sqrt(1 - x^2)) with quadrel_sqrt and quadrel_div, 1 - x^2
//   from _quadrel_one_minus_square (D23).
// Special cases: NaN, +-inf and |x| > 1 (the trailing part deciding at
//   hi = +-1) -> (NaN, 0.0); x = +-1 exactly -> +-pi_over_2;
//   asin(+-0) = (0.0, 0.0).
// Accuracy (against MPFR, tests/cpp/accuracy_trig_test.cpp): relative, a
//   few units of 2^-106 over all of [-1, 1], 1 - |x| down to 2^-106
//   included (docs/accuracy.md gives the measured maxima).
static inline quadrel quadrel_asin(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (_quadrel_outside_unit(hi, lo)) return quadrel_from_hi_lo(_quadrel_default_nan(), 0.0);
    quadrel pi_over_2 = _quadrel_from_raw(_quadrel_pi_over_2_raw);  // = pi * (+-1/2)
    if (hi == 1.0 && lo == 0.0) return pi_over_2;
    if (hi == -1.0 && lo == 0.0) return quadrel_neg(pi_over_2);
    quadrel denom = quadrel_sqrt(_quadrel_one_minus_square(x, hi));
    return quadrel_atan(quadrel_div(x, denom));
}

// Method: atan(sqrt(1 - x^2) / x) for x > 0, pi - atan(sqrt(1 - x^2) / -x)
//   for x < 0, 1 - x^2 from _quadrel_one_minus_square (D23).
// Special cases: NaN, +-inf and |x| > 1 -> (NaN, 0.0) as for quadrel_asin;
//   acos(1) = (0.0, 0.0), acos(-1) = pi, acos(+-0) = pi_over_2.
// Accuracy (against MPFR, tests/cpp/accuracy_trig_test.cpp): relative, a
//   few units of 2^-106 over all of [-1, 1], also as the result goes to 0
//   at x = 1 (1 - x down to 2^-106); near x = -1, where the result is near
//   pi, the last step pi - atan(..) leaves an absolute error of a few units
//   of 2^-106.
static inline quadrel quadrel_acos(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (_quadrel_outside_unit(hi, lo)) return quadrel_from_hi_lo(_quadrel_default_nan(), 0.0);
    quadrel pi = _quadrel_from_raw(_quadrel_pi_raw);
    if (hi == 1.0 && lo == 0.0) return quadrel_from_double(0.0);
    if (hi == -1.0 && lo == 0.0) return pi;
    if (hi == 0.0 && lo == 0.0) return _quadrel_from_raw(_quadrel_pi_over_2_raw);  // = pi * 1/2
    quadrel num = quadrel_sqrt(_quadrel_one_minus_square(x, hi));
    if (hi > 0.0 || (hi == 0.0 && lo > 0.0)) return quadrel_atan(quadrel_div(num, x));
    return quadrel_sub(pi, quadrel_atan(quadrel_div(num, quadrel_neg(x))));
}

QUADREL_STRICT_FP_END

#endif  // QUADREL_MATH_H
