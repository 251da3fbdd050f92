// quadrel: the functions of <cmath> and of NumPy's float ufuncs beyond the
// elementary ones of quadrel_math.h: logarithms and exponentials in other
// bases and near zero, cube root, hypotenuse, inverse hyperbolic functions,
// signs and neighbours, rounding to even, floored division and remainder,
// and the splits into parts.
//
// Each builds on the functions of quadrel_math.h; the accuracies stated
// below are measured against MPFR in tests/cpp/math_more_test.cpp and
// collected in docs/accuracy.md.  Special values follow C's <cmath> for
// double, and NumPy's float64 loops for the functions C does not have.
#ifndef QUADREL_MATH_MORE_H
#define QUADREL_MATH_MORE_H

#include <math.h>
#include <stdint.h>

#include "quadrel.h"
#include "quadrel_consts.h"
#include "quadrel_exact_remainder.h"
#include "quadrel_math.h"
#include "quadrel_utils.h"

QUADREL_STRICT_FP_BEGIN

static inline quadrel _quadrel_nan_pair(void) { return quadrel_from_hi_lo(_quadrel_default_nan(), 0.0); }

// ---- logarithms in other bases --------------------------------------------

// 10^n for 0 <= n <= 45 as exact double-doubles (5^45 < 2^105): the double
// nearest 5^n and the exact rest, both times 2^n; computed when compiled.
struct _quadrel_pow10_rows {
    double hi[46], lo[46];
};

constexpr _quadrel_pow10_rows _quadrel_make_pow10_rows() {
    _quadrel_pow10_rows t{};
    _quadrel_u128 p = 1;
    double two_n = 1.0;
    for (int n = 0; n < 46; ++n, p *= 5, two_n *= 2.0) {
        double h = (double)p;
        _quadrel_u128 q = (_quadrel_u128)h;
        t.hi[n] = h * two_n;
        t.lo[n] = (q > p ? -(double)(q - p) : (double)(p - q)) * two_n;
    }
    return t;
}

inline constexpr _quadrel_pow10_rows _quadrel_pow10 = _quadrel_make_pow10_rows();

// n when x is exactly 10^n for 0 <= n <= 45, else -1.  Each binade
// [2^E, 2^(E+1)) holds at most one power of ten, 10^ceil(E log10 2).
static inline int _quadrel_exact_power_of_ten(double hi, double lo) {
    if (!(hi >= 1.0 && hi < 1e46)) return -1;
    uint64_t u;
    __builtin_memcpy(&u, &hi, sizeof u);
    int e = (int)(u >> 52) - 1023;
    int n = (int)_quadrel_ceil_double(e * 0.30102999566398120);
    return n <= 45 && hi == _quadrel_pow10.hi[n] && lo == _quadrel_pow10.lo[n] ? n : -1;
}

// Base-2 logarithm.
// Method: log(x) * (1 / ln 2), the product with quadrel_mul; an exact power
//   of two (lo = 0, hi a power of two) gives its exponent exactly.
// Special cases: those of quadrel_log (NaN, +-0 -> -inf, negative -> NaN,
//   +inf -> +inf); log2(1) = +0.
// Accuracy: the logarithm's relative error plus 2.5 units of 2^-106 for the
//   constant and the product (tests/cpp/math_more_test.cpp).
static inline quadrel quadrel_log2(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (lo == 0.0 && hi > 0.0 && hi <= QUADREL_DBL_MAX) {
        int e;
        double m = frexp(hi, &e);
        if (m == 0.5) return quadrel_from_hi_lo((double)(e - 1) + 0.0, 0.0);
    }
    return quadrel_mul(quadrel_log(x), _quadrel_from_raw(_quadrel_inv_ln2_raw));
}

// Base-10 logarithm.
// Method: log(x) * (1 / ln 10); 10^n for 0 <= n <= 45 (the powers of ten a
//   double-double holds exactly) gives n exactly.
// Special cases: as quadrel_log2.
// Accuracy: as quadrel_log2 (tests/cpp/math_more_test.cpp).
static inline quadrel quadrel_log10(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    int n = _quadrel_exact_power_of_ten(hi, lo);
    if (n >= 0) return quadrel_from_hi_lo((double)n, 0.0);
    return quadrel_mul(quadrel_log(x), _quadrel_from_raw(_quadrel_inv_ln10_raw));
}

// ---- exponentials near zero and in base 2 -----------------------------------

// Below this |hi| the two leading terms of the series of log1p and expm1
// leave out x^3/3 < 2^-108 |x| relative.
inline constexpr double _quadrel_series_tiny = 0x1p-54;

// e^x - 1.
// Method: for 2^-54 <= |hi| <= 0.34, u = e^hi - 1 from the exponential's
//   polynomial without its leading 1 (_quadrel_expm1_small, relative to u
//   however small), then e^x - 1 = u + (1 + u)(e^lo - 1) with
//   e^lo - 1 = lo to within lo^2 < 2^-107 |x|; below 2^-54, x + hi^2/2;
//   beyond 0.34, quadrel_exp(x) - 1, which cancels by at most a factor 3.4.
// Special cases: NaN -> (default NaN, +0); +-0 -> x; +inf -> (+inf, +0);
//   -inf and hi < -80 -> (-1, +0) (e^x below 2^-115).
// Accuracy: max 6.1 units of 2^-106 relative for |x| <= 0.34, 10.7 on
//   [-3, 3] (10^6 random arguments each, tools/accuracy_sweep.sh); the tests
//   hold 8 and 16 (tests/cpp/math_more_test.cpp).
// e^x - 1 for 2^-54 <= |hi| <= 0.34 and a finite lo (the method above).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // see quadrel_math.h's lane kernels
template <class V, size_t U>
QUADREL_LANES_INLINE void _quadrel_expm1_mid_lanes(const V *xh, const V *xl, V *hi, V *lo,
                                                   typename _quadrel_lanes<V>::mask *rare) {
    typedef _quadrel_lanes<V> L;
    typedef typename L::mask M;
    _quadrel_expm1_small_lanes<V, U>(xh, hi, lo);
    const V zero = L::splat(0.0);
    for (size_t u = 0; u < U; ++u) {
        M with_lo = xl[u] != 0.0;
        if (!L::any(with_lo)) continue;
        V oh, ol, ph, pl, sh, sl;
        M r = L::add(L::splat(1.0), zero, hi[u], lo[u], oh, ol);
        r |= L::mul(oh, ol, xl[u], zero, ph, pl);
        r |= L::add(hi[u], lo[u], ph, pl, sh, sl);
        rare[u] |= with_lo & r;
        hi[u] = with_lo ? sh : hi[u];
        lo[u] = with_lo ? sl : lo[u];
    }
}

#pragma GCC diagnostic pop

static inline quadrel quadrel_expm1(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (hi != hi) return _quadrel_nan_pair();
    if (hi == 0.0) return x;
    if (hi < -80.0) return quadrel_from_hi_lo(-1.0, 0.0);
    if (fabs(hi) < _quadrel_series_tiny) return quadrel_add(x, quadrel_from_double(0.5 * hi * hi));
    if (fabs(hi) <= 0.34) {
        double rh, rl;
        bool rare = false;
        _quadrel_expm1_mid_lanes<double, 1>(&hi, &lo, &rh, &rl, &rare);
        return quadrel_from_hi_lo(rh, rl);
    }
    quadrel e = quadrel_exp(x);
    if (_quadrel_is_inf_double(e[0])) return e;
    return quadrel_sub(e, quadrel_from_double(1.0));
}

// log(1 + x).
// Method: for -0.28 < hi < 0.4 (log1p(hi) within the 0.34 of
//   _quadrel_expm1_small), y0 = log1p(hi) in double and one Halley step on
//   e^y - (1 + x) with e^y0 - 1 = u kept apart:
//   y0 + 2 (x - u) / ((x + 2) + u); x - u carries the error of u, relative
//   to u, so the result keeps its relative accuracy however small x is.
//   Below 2^-54, x - hi^2/2.  Elsewhere log(1 + x), the sum 1 + x exact
//   for x in (-1, -0.28] and rounded once (relative 2^-106) above 0.4.
// Special cases: NaN -> (default NaN, +0); +-0 -> x; -1 -> (-inf, +0);
//   below -1 -> (default NaN, +0); +inf -> (+inf, +0).
// Accuracy: max 5.5 units of 2^-106 relative for |x| <= 0.25, 6.6 on
//   [-0.99, 1000] (10^6 random arguments each, tools/accuracy_sweep.sh): the
//   logarithm's accuracy plus 3 units beyond (tests/cpp/math_more_test.cpp).
// log1p for 2^-54 <= |hi|, -0.28 < hi < 0.4 (the method above): the Halley
// step of the logarithm near 1 with a = x and b = x + 2.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <class V, size_t U>
QUADREL_LANES_INLINE void _quadrel_log1p_mid_lanes(const V *xh, const V *xl, V *hi, V *lo,
                                                   typename _quadrel_lanes<V>::mask *rare) {
    typedef _quadrel_lanes<V> L;
    V y0[U], bh[U], bl[U];
    for (size_t u = 0; u < U; ++u) {
        y0[u] = L::log1p(xh[u]);
        rare[u] |= L::add(xh[u], xl[u], L::splat(2.0), L::splat(0.0), bh[u], bl[u]);
    }
    _quadrel_log_halley_near_lanes<V, U>(y0, xh, xl, bh, bl, hi, lo, rare);
}

#pragma GCC diagnostic pop

static inline quadrel quadrel_log1p(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (hi != hi) return _quadrel_nan_pair();
    if (hi == 0.0 && lo == 0.0) return x;
    if (fabs(hi) < _quadrel_series_tiny) return quadrel_sub(x, quadrel_from_double(0.5 * hi * hi));
    if (hi > -0.28 && hi < 0.4) {
        double rh, rl;
        bool rare = false;
        _quadrel_log1p_mid_lanes<double, 1>(&hi, &lo, &rh, &rl, &rare);
        return quadrel_from_hi_lo(rh, rl);
    }
    return quadrel_log(quadrel_add(quadrel_from_double(1.0), x));
}

// 2^x.
// Method: x = n + f with n = round(hi) and f = x - n exact (|f| <= 1/2);
//   2^x = 2^n e^(f ln 2), the exponential of quadrel_exp scaled by 2^n.
//   Integral x gives 2^n exactly.
// Special cases: NaN -> (default NaN, +0); hi > 1024 (+inf included) ->
//   (+inf, +0); hi < -1100 (-inf included) -> (+0, +0).
// Accuracy: max 3.8 units of 2^-106 relative wherever the result is normal
//   (10^6 random arguments on [-1020, 1020], tools/accuracy_sweep.sh;
//   tests/cpp/math_more_test.cpp); the exponential sees |f ln 2| <= 0.35.
static inline void _quadrel_exp2_reduce(quadrel x, quadrel *y, int *n) {
    double hi = _mm_cvtsd_f64(x);
    double k = _quadrel_round_double(hi);
    *n = (int)k;
    *y = quadrel_mul(quadrel_sub(x, quadrel_from_double(k)), _quadrel_from_raw(_quadrel_ln2_raw));
}

// The scaling of 2^f by 2^n, as _quadrel_ldexp, with an overflowing leading
// part giving (+inf, +0).
static inline quadrel _quadrel_exp2_finish(quadrel e, int n) {
    quadrel r = _quadrel_ldexp(e, n);
    if (_quadrel_is_inf_double(_mm_cvtsd_f64(r))) return quadrel_from_hi_lo(INFINITY, 0.0);
    return r;
}

static inline int _quadrel_exp2_special(double hi, quadrel *res) {
    if (hi != hi) *res = _quadrel_nan_pair();
    else if (hi > 1024.0) *res = quadrel_from_hi_lo(INFINITY, 0.0);
    else if (hi < -1100.0) *res = quadrel_from_hi_lo(0.0, 0.0);
    else return 0;
    return 1;
}

static inline quadrel quadrel_exp2(quadrel x) {
    quadrel res, y;
    if (_quadrel_exp2_special(_mm_cvtsd_f64(x), &res)) return res;
    int n;
    _quadrel_exp2_reduce(x, &y, &n);
    return _quadrel_exp2_finish(quadrel_exp(y), n);
}

// ---- cube root and hypotenuse ----------------------------------------------

// Cube root.
// Method: y0 = cbrt(hi) in double, then one Newton step
//   d = (x - y0^3) / (3 y0^2) with its second-order term, y0 + d - d^2/y0;
//   y0^2 is exact (two-product) and y0^3 within 2^-105, so the residual
//   x - y0^3 is accurate relative to x.  Arguments
//   outside [2^-900, 2^900] are scaled by 2^999 or 2^-999 first (exact) and
//   the root by 2^-333 or 2^333.
// Special cases: NaN -> (default NaN, +0); +-0 and +-inf -> x.
// Accuracy: max 1.2 units of 2^-106 relative over 10^6 random arguments
//   (tools/accuracy_sweep.sh; tests/cpp/math_more_test.cpp).
static inline quadrel quadrel_cbrt(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (hi != hi) return _quadrel_nan_pair();
    if (hi == 0.0 || _quadrel_is_inf_double(hi)) return x;
    if (fabs(hi) < 0x1p-900)
        return _mm_mul_pd(quadrel_cbrt(_mm_mul_pd(x, _mm_set1_pd(0x1p999))), _mm_set1_pd(0x1p-333));
    if (fabs(hi) > 0x1p900)
        return _mm_mul_pd(quadrel_cbrt(_mm_mul_pd(x, _mm_set1_pd(0x1p-999))), _mm_set1_pd(0x1p333));
    double y0 = cbrt(hi);
    double sq = y0 * y0;
    quadrel y0_sq = quadrel_from_hi_lo(sq, quadrel_exact_mul_err(y0, y0, sq));
    quadrel cube = quadrel_mul(y0_sq, quadrel_from_double(y0));
    quadrel num = quadrel_sub(x, cube);
    quadrel d = quadrel_div(num, quadrel_mul(y0_sq, quadrel_from_double(3.0)));
    // the root is y0 + c with c = d - c^2 / y0 - c^3 / (3 y0^2): the second
    // term (about eps^2 y0 for the few units eps of the double root) keeps
    // the result to 2^-106 where a plain Newton step leaves eps^2
    double dh = _mm_cvtsd_f64(d);
    return quadrel_add(quadrel_from_double(y0), quadrel_sub(d, quadrel_from_double(dh * dh / y0)));
}

// sqrt(a^2 + b^2) without overflow or underflow.
// Method: |a| >= |b| after a swap; both scaled by 2^-e (e the exponent of
//   |a|'s leading part, so |a| lies in [1, 2)), sqrt(a^2 + b^2) in
//   double-double, scaled back.  b's terms below 2^-1074 after the scaling
//   are below 2^-1074 of a^2 and vanish without effect.
// Special cases (C's hypot): an infinite operand -> (+inf, +0) even beside
//   a NaN; else a NaN -> (default NaN, +0); b = 0 -> |a|.
// Accuracy: max 9.5 units of 2^-106 relative over 10^6 random pairs from
//   1e-280 to 1e300 (tools/accuracy_sweep.sh; the tests hold 12,
//   tests/cpp/math_more_test.cpp), most of it the square root's.
static inline quadrel quadrel_hypot(quadrel a, quadrel b) {
    double ahi = _mm_cvtsd_f64(a), bhi = _mm_cvtsd_f64(b);
    if (_quadrel_is_inf_double(ahi) || _quadrel_is_inf_double(bhi)) return quadrel_from_hi_lo(INFINITY, 0.0);
    if (ahi != ahi || bhi != bhi) return _quadrel_nan_pair();
    a = quadrel_abs(a);
    b = quadrel_abs(b);
    if (quadrel_lt(a, b)) {
        quadrel t = a;
        a = b;
        b = t;
    }
    ahi = _mm_cvtsd_f64(a);
    if (ahi == 0.0) return a;
    if (_mm_cvtsd_f64(b) == 0.0 && b[1] == 0.0) return a;
    int e;
    frexp(ahi, &e);
    quadrel as = _quadrel_ldexp(a, 1 - e), bs = _quadrel_ldexp(b, 1 - e);
    quadrel r = quadrel_sqrt(quadrel_add(quadrel_mul(as, as), quadrel_mul(bs, bs)));
    quadrel res = _quadrel_ldexp(r, e - 1);
    if (_quadrel_is_inf_double(_mm_cvtsd_f64(res))) return quadrel_from_hi_lo(INFINITY, 0.0);
    return res;
}

// ---- inverse hyperbolic functions ---------------------------------------------

// Inverse hyperbolic sine.
// Method: for |x| below 2^-54, x itself (x^3/6 is below 2^-109 |x|); up to
//   2^60, log1p(|x| + x^2 / (1 + sqrt(1 + x^2))), every term positive; above,
//   log(|x|) + ln 2 (the next term, 1/(4x^2), is below 2^-122).  The sign
//   of x carried over.
// Special cases: NaN -> (default NaN, +0); +-0, +-inf -> x.
// Accuracy: max 6.6 units of 2^-106 relative over 10^6 random arguments
//   (tools/accuracy_sweep.sh; tests/cpp/math_more_test.cpp).
static inline quadrel quadrel_asinh(quadrel x) {
    double hi = _mm_cvtsd_f64(x);
    if (hi != hi) return _quadrel_nan_pair();
    if (hi == 0.0 || _quadrel_is_inf_double(hi)) return x;
    if (fabs(hi) < _quadrel_series_tiny) return x;
    quadrel a = hi < 0.0 ? quadrel_neg(x) : x, r;
    if (hi > 0x1p60 || hi < -0x1p60) {
        r = quadrel_add(quadrel_log(a), _quadrel_from_raw(_quadrel_ln2_raw));
    } else {
        quadrel one = quadrel_from_double(1.0);
        quadrel sq = quadrel_mul(a, a);
        quadrel t = quadrel_div(sq, quadrel_add(one, quadrel_sqrt(quadrel_add(one, sq))));
        r = quadrel_log1p(quadrel_add(a, t));
    }
    return hi < 0.0 ? quadrel_neg(r) : r;
}

// Inverse hyperbolic cosine.
// Method: t = x - 1, exact for hi < 2; below 2, log1p(t + sqrt(2t + t^2)),
//   accurate however close x is to 1; up to 2^60, log(x + sqrt(x^2 - 1));
//   above, log(x) + ln 2.
// Special cases: NaN and x < 1 (-inf included) -> (default NaN, +0);
//   x = 1 -> (+0, +0); +inf -> (+inf, +0).
// Accuracy: max 9.9 units of 2^-106 relative on 1 + [1e-30, 2] and 2.6
//   on [2, 1e300] over 10^6 random arguments each (tools/accuracy_sweep.sh;
//   tests/cpp/math_more_test.cpp).
static inline quadrel quadrel_acosh(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (hi != hi || hi < 1.0 || (hi == 1.0 && lo < 0.0)) return _quadrel_nan_pair();
    if (_quadrel_is_inf_double(hi)) return quadrel_from_hi_lo(INFINITY, 0.0);
    quadrel one = quadrel_from_double(1.0);
    if (hi < 2.0) {
        quadrel t = quadrel_sub(x, one);
        quadrel s = quadrel_sqrt(quadrel_add(_mm_add_pd(t, t), quadrel_mul(t, t)));
        return quadrel_add(quadrel_log1p(quadrel_add(t, s)), quadrel_from_double(0.0));
    }
    if (hi > 0x1p60) return quadrel_add(quadrel_log(x), _quadrel_from_raw(_quadrel_ln2_raw));
    return quadrel_log(quadrel_add(x, quadrel_sqrt(quadrel_sub(quadrel_mul(x, x), one))));
}

// Inverse hyperbolic tangent.
// Method: below 2^-54, x itself (x^3/3 is below 2^-108 |x|); otherwise
//   log1p(2|x| / (1 - |x|)) / 2 with the sign of x; 1 - |x| is exact, so the
//   result stays accurate next to +-1.
// Special cases: NaN and |x| > 1 -> (default NaN, +0); +-1 -> (+-inf, +0);
//   +-0 -> x.
// Accuracy: max 10.0 units of 2^-106 relative over 10^6 random arguments
//   per range, next to +-1 included (tools/accuracy_sweep.sh;
//   tests/cpp/math_more_test.cpp).
static inline quadrel quadrel_atanh(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (_quadrel_outside_unit(hi, lo)) return _quadrel_nan_pair();
    if (hi == 0.0 || fabs(hi) < _quadrel_series_tiny) return x;
    if (fabs(hi) == 1.0 && lo == 0.0) return quadrel_from_hi_lo(hi > 0.0 ? INFINITY : -INFINITY, 0.0);
    quadrel a = hi < 0.0 ? quadrel_neg(x) : x;
    quadrel q = quadrel_div(_mm_add_pd(a, a), quadrel_sub(quadrel_from_double(1.0), a));
    quadrel r = _mm_mul_pd(quadrel_log1p(q), _mm_set1_pd(0.5));
    return hi < 0.0 ? quadrel_neg(r) : r;
}

// ---- signs, neighbours and steps ----------------------------------------------

// |a| with the sign bit of b's leading part; both parts change sign
// together (a NaN's payload is kept).
static inline quadrel quadrel_copysign(quadrel a, quadrel b) {
    return signbit(_mm_cvtsd_f64(a)) != signbit(_mm_cvtsd_f64(b)) ? quadrel_neg(a) : a;
}

// The magnitude, as quadrel_abs.
static inline quadrel quadrel_fabs(quadrel x) { return quadrel_abs(x); }

// C's fmax and fmin: a NaN operand is passed over unless both are NaN; of an
// equal pair (+0 and -0 included) the first operand.
static inline quadrel quadrel_fmax(quadrel a, quadrel b) {
    if (quadrel_isnan(b)) return a;
    if (quadrel_isnan(a)) return b;
    return quadrel_ge(a, b) ? a : b;
}

static inline quadrel quadrel_fmin(quadrel a, quadrel b) {
    if (quadrel_isnan(b)) return a;
    if (quadrel_isnan(a)) return b;
    return quadrel_le(a, b) ? a : b;
}

// The kernels of quadrel_sign, quadrel_spacing and quadrel_nextafter over
// a lane type: a double here, vectors in quadrel_batch_more.h.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // see quadrel_math.h's lane kernels

template <class V> QUADREL_LANES_INLINE void _quadrel_sign_lanes(const V &hi, const V &lo, V &rh, V &rl) {
    typedef _quadrel_lanes<V> L;
    V v = hi != 0.0 ? hi : lo;
    V s = v > 0.0 ? L::splat(1.0) : v < 0.0 ? L::splat(-1.0) : L::splat(0.0);
    rh = hi != hi ? L::splat(_quadrel_default_nan()) : s;
    rl = L::splat(0.0);
}

// 2^(E - 105) for a finite |hi| in [2^E, 2^(E+1)), and 2^-1074 where that
// is smaller (subnormal and zero |hi| included): the binade of |hi| scaled
// exactly, from 2^-969 at the least, so that no lane underflows.
template <class V> QUADREL_LANES_INLINE V _quadrel_spacing_lanes(const V &abs_hi) {
    typedef _quadrel_lanes<V> L;
    V b = L::binade(abs_hi);
    return (b < 0x1p-969 ? L::splat(0x1p-969) : b) * 0x1p-105;
}

// x + spacing(|x|) toward y for x and y with leading parts not NaN, x not
// equal to y and finite; an infinite sum as (+-inf, +0).  The mask is that
// of the sum's lanes.
template <class V>
QUADREL_LANES_INLINE typename _quadrel_lanes<V>::mask _quadrel_nextafter_lanes(const V &xh, const V &xl, const V &yh,
                                                                               const V &yl, V &rh, V &rl) {
    typedef _quadrel_lanes<V> L;
    // quadrel_lt(x, y): a NaN trailing part counts as less
    auto up = (xl != xl) | (yl != yl) | (xh < yh) | ((xh == yh) & (xl < yl));
    V step = _quadrel_spacing_lanes<V>(L::abs(xh));
    typename L::mask rare = L::add(xh, xl, up ? step : -step, L::splat(0.0), rh, rl);
    rl = L::abs(rh) > QUADREL_DBL_MAX ? L::splat(0.0) : rl;
    return rare;
}

#pragma GCC diagnostic pop

// -1, +0 or 1 as x is negative, zero or positive (the trailing part
// deciding at a zero leading part); NaN gives (default NaN, +0), as NumPy's
// float64 sign (which gives +0 for -0).
static inline quadrel quadrel_sign(quadrel x) {
    double hi, lo, rh, rl;
    quadrel_extract(x, &hi, &lo);
    _quadrel_sign_lanes<double>(hi, lo, rh, rl);
    return quadrel_from_hi_lo(rh, rl);
}

// The unit of a double-double at x: 2^(E - 105) for a leading part in
// [2^E, 2^(E+1)), 106 bits below its leading bit, and never below the
// smallest subnormal 2^-1074; with the sign of x, as NumPy's spacing.
// Special cases: NaN and +-inf -> (default NaN, +0); +-0 -> +2^-1074.
static inline quadrel quadrel_spacing(quadrel x) {
    double hi = _mm_cvtsd_f64(x);
    if (hi != hi || _quadrel_is_inf_double(hi)) return _quadrel_nan_pair();
    if (hi == 0.0) return quadrel_from_hi_lo(0x1p-1074, 0.0);
    return quadrel_from_hi_lo(copysign(_quadrel_spacing_lanes<double>(fabs(hi)), hi), 0.0);
}

// The double-double one spacing from x toward y: x +- spacing(|x|), or y
// itself when x equals y.  The spacing of quadrel_spacing is the step of a
// 106-bit significand; the finer values a double-double can also hold
// (such as 1 + 2^-1074) are stepped over.
// Special cases: a NaN operand -> (default NaN, +0); x = y -> y; +-inf
//   toward a finite y -> the largest finite value of that sign; a step
//   past the largest finite value -> +-inf.
static inline quadrel quadrel_nextafter(quadrel x, quadrel y) {
    double xh, xl, yh, yl, rh, rl;
    quadrel_extract(x, &xh, &xl);
    quadrel_extract(y, &yh, &yl);
    if (xh != xh || yh != yh) return _quadrel_nan_pair();
    if (quadrel_eq(x, y)) return y;
    if (_quadrel_is_inf_double(xh)) {
        quadrel top = quadrel_from_hi_lo(QUADREL_DBL_MAX, 0x1.fffffffffffffp969);
        return xh > 0.0 ? top : quadrel_neg(top);
    }
    _quadrel_nextafter_lanes<double>(xh, xl, yh, yl, rh, rl);
    return quadrel_from_hi_lo(rh, rl);
}

// NumPy's heaviside: 0 for x < 0, h0 for x = 0, 1 for x > 0, NaN for NaN.
static inline quadrel quadrel_heaviside(quadrel x, quadrel h0) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (hi != hi) return _quadrel_nan_pair();
    double v = hi != 0.0 ? hi : lo;
    if (v < 0.0) return quadrel_from_hi_lo(0.0, 0.0);
    if (v > 0.0) return quadrel_from_hi_lo(1.0, 0.0);
    return h0;
}

// 1 / x, as quadrel_div.
static inline quadrel quadrel_reciprocal(quadrel x) { return quadrel_div(quadrel_from_double(1.0), x); }

// x pi / 180 and x 180 / pi: the product with the correctly rounded
// constant, within 3 units of 2^-106 relative; a zero keeps its sign, as
// x * c does for a double.
static inline quadrel _quadrel_times_constant(quadrel x, const double *c) {
    if (_mm_cvtsd_f64(x) == 0.0 && x[1] == 0.0) return x;
    return quadrel_mul(x, _quadrel_from_raw(c));
}
static inline quadrel quadrel_radians(quadrel x) { return _quadrel_times_constant(x, _quadrel_rad_per_deg_raw); }
static inline quadrel quadrel_degrees(quadrel x) { return _quadrel_times_constant(x, _quadrel_deg_per_rad_raw); }

// log(e^a + e^b) and log2(2^a + 2^b) without overflow, as NumPy computes
// them: a = b gives a + ln 2 (a + 1), infinities included; otherwise the
// larger plus log1p(e^(smaller - larger)).  The error is a few units of
// 2^-106 relative to max(|a|, |b|, 1): where the result nearly cancels
// (a = -0.5, b = log(1 - e^-0.5)) its relative error grows, as NumPy's.
static inline quadrel quadrel_logaddexp(quadrel a, quadrel b) {
    if (quadrel_isnan(a) || quadrel_isnan(b)) return _quadrel_nan_pair();
    if (quadrel_eq(a, b)) return quadrel_add(a, _quadrel_from_raw(_quadrel_ln2_raw));
    quadrel m = quadrel_gt(a, b) ? a : b, s = quadrel_gt(a, b) ? b : a;
    return quadrel_add(m, quadrel_log1p(quadrel_exp(quadrel_sub(s, m))));
}

static inline quadrel quadrel_logaddexp2(quadrel a, quadrel b) {
    if (quadrel_isnan(a) || quadrel_isnan(b)) return _quadrel_nan_pair();
    if (quadrel_eq(a, b)) return quadrel_add(a, quadrel_from_double(1.0));
    quadrel m = quadrel_gt(a, b) ? a : b, s = quadrel_gt(a, b) ? b : a;
    quadrel l = quadrel_log1p(quadrel_exp2(quadrel_sub(s, m)));
    return quadrel_add(m, quadrel_mul(l, _quadrel_from_raw(_quadrel_inv_ln2_raw)));
}

// ---- rounding to even, floored division, parts ---------------------------------

// The parity of an integral double-double (1 odd, 0 even).
static inline int _quadrel_parity(double hi, double lo) { return (fmod(hi, 2.0) != 0.0) != (fmod(lo, 2.0) != 0.0); }

// Nearest integer, halfway cases to even (C's rint in the default rounding
// mode).
// Method: quadrel_round (halfway away from zero), moved one toward zero
//   where x lies exactly halfway and that integer is odd.  A half lies in
//   the leading part (lo = 0) below 2^52, in the trailing part above.
// Special cases: NaN, +-inf as quadrel_round; a zero result takes the sign
//   of x's leading part ((-0.5, 0) -> (-0, +0)).
// Accuracy: exact (tests/cpp/math_more_test.cpp, against MPFR).
static inline quadrel quadrel_rint(quadrel x) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    quadrel r = quadrel_round(x);
    if (!(fabs(hi) <= QUADREL_DBL_MAX)) return r;
    int tie = fabs(hi) < 0x1p52 ? lo == 0.0 && fabs(hi - _quadrel_trunc_double(hi)) == 0.5
                                : fabs(lo - _quadrel_trunc_double(lo)) == 0.5;
    double rhi, rlo;
    quadrel_extract(r, &rhi, &rlo);
    if (tie && _quadrel_parity(rhi, rlo)) quadrel_extract(quadrel_sub(r, quadrel_from_double(copysign(1.0, rhi))), &rhi, &rlo);
    if (rhi == 0.0) return quadrel_from_hi_lo(copysign(0.0, hi), 0.0);
    return quadrel_from_hi_lo(rhi, rlo);
}

// a - floor(a / b) b for finite a and b not zero, by the exact integer
// remainder: |a| mod |b|, taken from |b| where the signs differ, with the
// sign of b; (+-0, +0) with b's sign for a zero remainder.
static inline quadrel _quadrel_mod_exact(double ahi, double alo, double bhi, double blo) {
    _quadrel_big ma, mb;
    int ea, eb;
    int a_neg = _quadrel_big_from_pair(ahi, alo, &ma, &ea);
    int b_neg = _quadrel_big_from_pair(bhi, blo, &mb, &eb);
    if (mb.n == 0) return quadrel_from_hi_lo(_quadrel_default_nan(), _quadrel_default_nan());
    int e = ea < eb ? ea : eb;
    _quadrel_big_shl(&ma, ea - e);
    _quadrel_big_shl(&mb, eb - e);
    _quadrel_big_mod(&ma, &mb);
    if (ma.n == 0) return quadrel_from_hi_lo(b_neg ? -0.0 : 0.0, 0.0);
    if (a_neg != b_neg) {
        _quadrel_big_sub(&mb, &ma);
        ma = mb;
    }
    int rem_neg, lo_neg;
    double hi = _quadrel_big_round(&ma, e, &rem_neg);
    if (_quadrel_is_inf_double(hi)) return quadrel_from_hi_lo(b_neg ? -hi : hi, 0.0);
    double lo = _quadrel_big_round(&ma, e, &lo_neg);
    if (rem_neg) lo = -lo;
    if (b_neg) {
        hi = -hi;
        lo = -lo;
    }
    return quadrel_from_hi_lo(hi, lo + 0.0);
}

// Remainder of floored division, a - floor(a / b) b, with the sign of b
// (Python's % and NumPy's remainder).
// Method: quadrel_fmod, kept where it is zero or has b's sign; where the
//   signs differ the exact integer remainder taken from |b|.
// Special cases (NumPy's float64 loop): a NaN operand, an infinite a or a
//   zero b -> NaN in both parts; a finite a over an infinite b -> a where
//   their signs agree (or a is zero), else b; a zero result -> zero with the
//   sign of b.
// Accuracy: the double-double nearest to the exact remainder
//   (tests/cpp/math_more_test.cpp, against MPFR).
static inline quadrel quadrel_mod(quadrel a, quadrel b) {
    double ahi, alo, bhi, blo;
    quadrel_extract(a, &ahi, &alo);
    quadrel_extract(b, &bhi, &blo);
    if (ahi != ahi || bhi != bhi || _quadrel_is_inf_double(ahi) || (bhi == 0.0 && blo == 0.0))
        return quadrel_from_hi_lo(_quadrel_default_nan(), _quadrel_default_nan());
    if (_quadrel_is_inf_double(bhi)) {
        if (ahi == 0.0 && alo == 0.0) return quadrel_from_hi_lo(copysign(0.0, bhi), 0.0);
        return (ahi < 0.0) == (bhi < 0.0) ? a : quadrel_from_hi_lo(bhi, 0.0);
    }
    quadrel r = quadrel_fmod(a, b);
    double rhi = _mm_cvtsd_f64(r), rlo = r[1];
    if (rhi == 0.0 && rlo == 0.0) return quadrel_from_hi_lo(copysign(0.0, bhi), 0.0);
    if ((rhi < 0.0) == (bhi < 0.0)) return r;
    return _quadrel_mod_exact(ahi, alo, bhi, blo);
}

// floor(a / b) and the remainder a - floor(a / b) b together (NumPy's
// divmod).  The quotient is the integer nearest (a - r) / b, exact while
// below 2^100 in magnitude; above, a / b rounded to an integer.
// Special cases (NumPy's float64 loop): a zero b -> a / b (+-inf, or NaN
//   for a zero or NaN a) with a NaN remainder; a NaN operand or an infinite
//   a -> NaN quotient and remainder; a finite a over an infinite b -> the
//   remainder of quadrel_mod and a quotient of 0 (-1 where the remainder
//   is b); a zero quotient takes the sign of a / b.
static inline quadrel quadrel_floor_divide_mod(quadrel a, quadrel b, quadrel *mod) {
    double ahi, alo, bhi, blo;
    quadrel_extract(a, &ahi, &alo);
    quadrel_extract(b, &bhi, &blo);
    *mod = quadrel_mod(a, b);
    if (bhi == 0.0 && blo == 0.0) return quadrel_div(a, b);
    if (ahi != ahi || bhi != bhi || _quadrel_is_inf_double(ahi)) return _quadrel_nan_pair();
    double sign_q = (signbit(ahi) != 0) != (signbit(bhi) != 0) ? -1.0 : 1.0;
    if (_quadrel_is_inf_double(bhi)) {
        if (_quadrel_is_inf_double(_mm_cvtsd_f64(*mod))) return quadrel_from_hi_lo(-1.0, 0.0);
        return quadrel_from_hi_lo(copysign(0.0, sign_q), 0.0);
    }
    quadrel q = quadrel_round(quadrel_div(quadrel_sub(a, *mod), b));
    double qhi, qlo;
    quadrel_extract(q, &qhi, &qlo);
    if (qhi == 0.0 && qlo == 0.0) return quadrel_from_hi_lo(copysign(0.0, sign_q), 0.0);
    return q;
}

static inline quadrel quadrel_floor_divide(quadrel a, quadrel b) {
    quadrel mod;
    return quadrel_floor_divide_mod(a, b, &mod);
}

// x split into its integral part (*integral, quadrel_trunc) and the
// fraction x - trunc(x) (exact for |x| < 2^52; above, where the fraction
// lies in the trailing part alone, quadrel_sub's rounding), both with the
// sign of x (C's modf): +-inf
// gives (+-0, +-inf), NaN gives NaN in both.
static inline quadrel quadrel_modf(quadrel x, quadrel *integral) {
    double hi = _mm_cvtsd_f64(x);
    if (hi != hi) {
        *integral = _quadrel_nan_pair();
        return _quadrel_nan_pair();
    }
    if (_quadrel_is_inf_double(hi)) {
        *integral = quadrel_from_hi_lo(hi, 0.0);
        return quadrel_from_hi_lo(copysign(0.0, hi), 0.0);
    }
    quadrel t = quadrel_trunc(x);
    if (_mm_cvtsd_f64(t) == 0.0) t = quadrel_from_hi_lo(copysign(0.0, hi), 0.0);
    *integral = t;
    quadrel f = quadrel_sub(x, t);
    if (_mm_cvtsd_f64(f) == 0.0) return quadrel_from_hi_lo(copysign(0.0, hi), 0.0);
    return f;
}

// x = m 2^(*e) with |m| in [1/2, 1) (C's frexp; m's leading part may be
// +-1 when its trailing part is of the other sign).  Exact.
// Special cases: +-0, +-inf, NaN -> x itself and *e = 0.
static inline quadrel quadrel_frexp(quadrel x, int *e) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    *e = 0;
    if (hi == 0.0 || !(fabs(hi) <= QUADREL_DBL_MAX)) return x;
    double m = frexp(hi, e);
    // the value lies below 2^(e-1) when hi is a power of two and lo of the
    // other sign
    if (fabs(m) == 0.5 && lo != 0.0 && (lo < 0.0) != (hi < 0.0)) *e -= 1;
    return _quadrel_ldexp(x, -*e);
}

// x 2^n, both parts scaled (each rounded once where it becomes subnormal);
// an overflowing leading part gives (+-inf, +0).
static inline quadrel quadrel_ldexp(quadrel x, long n) {
    if (n > 2046) n = 2046;
    if (n < -2096) n = -2096;
    quadrel r = _quadrel_ldexp(x, (int)n);
    if (_quadrel_is_inf_double(_mm_cvtsd_f64(r))) return quadrel_from_hi_lo(r[0], 0.0);
    return r;
}

QUADREL_STRICT_FP_END

#endif  // QUADREL_MATH_MORE_H
