// quadrel: comparison, classification and absolute value.
//
// Classification looks at the leading part only: a value is NaN when hi is
// NaN and infinite when hi is infinite.  Ordering is lexicographic on
// (hi, lo), the numeric order for normalised values; -0.0 equals +0.0.
#ifndef QUADREL_UTILS_H
#define QUADREL_UTILS_H

#include "quadrel.h"

QUADREL_STRICT_FP_BEGIN

static inline QUADREL_CONSTEXPR int quadrel_isnan(quadrel x) {
    double hi = QUADREL_CONSTANT_EVALUATED() ? x[0] : _mm_cvtsd_f64(x);
    return hi != hi;
}

static inline QUADREL_CONSTEXPR int quadrel_isinf(quadrel x) {
    return _quadrel_is_inf_double(QUADREL_CONSTANT_EVALUATED() ? x[0] : _mm_cvtsd_f64(x));
}

// Reached only through the predicates below, which have already answered for
// NaN leading parts.  A NaN trailing part reports "less than".
static inline QUADREL_CONSTEXPR int quadrel_cmp(quadrel a, quadrel b) {
    double ahi, alo, bhi, blo;
    quadrel_extract(a, &ahi, &alo);
    quadrel_extract(b, &bhi, &blo);
    if (alo != alo || blo != blo) return -1;
    if (ahi < bhi) return -1;
    if (ahi > bhi) return 1;
    if (alo < blo) return -1;
    if (alo > blo) return 1;
    return 0;
}

static inline QUADREL_CONSTEXPR int quadrel_eq(quadrel a, quadrel b) {
    if (quadrel_isnan(a) || quadrel_isnan(b)) return 0;
    return quadrel_cmp(a, b) == 0;
}

static inline QUADREL_CONSTEXPR int quadrel_gt(quadrel a, quadrel b) {
    if (quadrel_isnan(a) || quadrel_isnan(b)) return 0;
    return quadrel_cmp(a, b) > 0;
}

static inline QUADREL_CONSTEXPR int quadrel_lt(quadrel a, quadrel b) {
    if (quadrel_isnan(a) || quadrel_isnan(b)) return 0;
    return quadrel_cmp(a, b) < 0;
}

static inline QUADREL_CONSTEXPR int quadrel_ge(quadrel a, quadrel b) {
    if (quadrel_isnan(a) || quadrel_isnan(b)) return 0;
    return quadrel_cmp(a, b) >= 0;
}

static inline QUADREL_CONSTEXPR int quadrel_le(quadrel a, quadrel b) {
    if (quadrel_isnan(a) || quadrel_isnan(b)) return 0;
    return quadrel_cmp(a, b) <= 0;
}

// A zero leading part gives (+0.0, |lo|), so -0 becomes +0.  A NaN leading
// part stays NaN: both sign bits are cleared, the payload kept.
static inline quadrel quadrel_abs(quadrel x) {
    double hi = _mm_cvtsd_f64(x);
    if (hi > 0.0) return x;
    if (hi < 0.0) return quadrel_neg(x);
    if (hi != hi) return _mm_andnot_pd(_mm_set1_pd(-0.0), x);
    double lo = _mm_cvtsd_f64(_mm_unpackhi_pd(x, x));
    return quadrel_from_hi_lo(0.0, fabs(lo));
}

QUADREL_STRICT_FP_END

#endif  // QUADREL_UTILS_H
