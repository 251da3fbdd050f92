// quadrel: batch forms of functions of quadrel_math_more.h built from the
// vector kernels of quadrel_batch.h.
//
// quadrel_batch_<f>(x, out, n) writes out[i] = quadrel_<f>(x[i]) bit for bit,
// out possibly the same array as x.  log2, log10 and exp2 are, in their
// scalar form, a cheap step, one function that quadrel_batch.h vectorises
// (log, exp, mul), and another cheap step; their batch forms run the same
// steps, the same functions of the function layer, over blocks of values:
// the cheap steps value by value, the vectorised function over the whole
// block.  log1p and expm1 near 0 run the kernels quadrel_math_more.h shares
// with the scalar functions, in vector lanes; elsewhere they and the inverse
// hyperbolic functions take the methods of their scalar forms value by
// value, with the long steps batched in the same way, as pow does.  sign
// and nextafter run in vector lanes the kernels of their scalar forms.
#ifndef QUADREL_BATCH_MORE_H
#define QUADREL_BATCH_MORE_H

#include <stddef.h>

#include "quadrel_batch.h"
#include "quadrel_math_more.h"

QUADREL_STRICT_FP_BEGIN

namespace quadrel_batch_detail {
namespace {

// Values per block: the block's buffers stay in the first-level cache.
constexpr size_t more_block = 128;

// log(x) * c, with the values that exact(x) settles (an exact power of the
// base: its exponent) replaced; exact returns 0 when it does not.
template <int (*exact)(quadrel, quadrel *)>
static inline void log_times(const double *x, double *out, size_t n, const double *c) {
    for (size_t i0 = 0; i0 < n; i0 += more_block) {
        size_t m = n - i0 < more_block ? n - i0 : more_block;
        size_t where[more_block], count = 0;
        quadrel settled[more_block];
        // before out is written: out may be x
        for (size_t i = 0; i < m; ++i)
            if (exact(load_value(x + 2 * (i0 + i)), &settled[count])) where[count++] = i;
        quadrel_batch_log(x + 2 * i0, out + 2 * i0, m);
        quadrel_batch_mul_scalar_b(out + 2 * i0, c, out + 2 * i0, m);
        for (size_t j = 0; j < count; ++j) store_value(out + 2 * (i0 + where[j]), settled[j]);
    }
}

// the tests by which quadrel_log2 and quadrel_log10 settle a value
static inline int log2_exact(quadrel x, quadrel *r) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    int e;
    if (!(lo == 0.0 && hi > 0.0 && hi <= QUADREL_DBL_MAX && frexp(hi, &e) == 0.5)) return 0;
    *r = quadrel_log2(x);
    return 1;
}

static inline int log10_exact(quadrel x, quadrel *r) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (_quadrel_exact_power_of_ten(hi, lo) < 0) return 0;
    *r = quadrel_log10(x);
    return 1;
}

// ---- functions with a method of their own in vector lanes ---------------------

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // as in quadrel_batch.h

// log1p for 2^-54 <= |hi|, -0.28 < hi < 0.4 and expm1 for
// 2^-54 <= |hi| <= 0.34, the kernels of the scalar functions.  Rare: other
// arguments and a trailing part that is not finite, with the kernels' own.
template <class V, size_t U>
QUADREL_BATCH_INLINE void log1p_mid_lanes(const V *xhi, const V *xlo, V *hi, V *lo, mask_of<V> *rare) {
    V xh[U], xl[U];
    for (size_t u = 0; u < U; ++u) {
        rare[u] = ~((xhi[u] > -0.28) & (xhi[u] < 0.4) & (vabs(xhi[u]) >= _quadrel_series_tiny)) | not_finite(xlo[u]);
        xh[u] = select(rare[u], splat<V>(0.125), xhi[u]);
        xl[u] = select(rare[u], splat<V>(0.0), xlo[u]);
    }
    _quadrel_log1p_mid_lanes<V, U>(xh, xl, hi, lo, rare);
}

template <class V, size_t U>
QUADREL_BATCH_INLINE void expm1_mid_lanes(const V *xhi, const V *xlo, V *hi, V *lo, mask_of<V> *rare) {
    V xh[U], xl[U];
    for (size_t u = 0; u < U; ++u) {
        rare[u] = ~((vabs(xhi[u]) >= _quadrel_series_tiny) & (vabs(xhi[u]) <= 0.34)) | not_finite(xlo[u]);
        xh[u] = select(rare[u], splat<V>(0.125), xhi[u]);
        xl[u] = select(rare[u], splat<V>(0.0), xlo[u]);
    }
    _quadrel_expm1_mid_lanes<V, U>(xh, xl, hi, lo, rare);
}

#pragma GCC diagnostic pop

// the op structs of quadrel_batch.h, over the shared near-0 kernels
QUADREL_BATCH_UNARY_OP_CHAINS(log1p_mid_op, log1p_mid_lanes, quadrel_log1p, 4)
QUADREL_BATCH_UNARY_OP_CHAINS(expm1_mid_op, expm1_mid_lanes, quadrel_expm1, 4)

// The methods of the scalar functions, value by value: 0 and 1 the batch
// methods (t their argument), 2 the rest (t the result).

static inline int log1p_method(quadrel x, quadrel *t) {
    double hi = _mm_cvtsd_f64(x);
    if (hi > -0.28 && hi < 0.4 && fabs(hi) >= _quadrel_series_tiny) {
        *t = x;
        return 0;
    }
    if (hi != hi || fabs(hi) < _quadrel_series_tiny) {
        *t = quadrel_log1p(x);
        return 2;
    }
    *t = quadrel_add(quadrel_from_double(1.0), x);
    return 1;
}

static inline int expm1_method(quadrel x, quadrel *t) {
    double hi = _mm_cvtsd_f64(x);
    *t = x;
    if (fabs(hi) >= _quadrel_series_tiny && fabs(hi) <= 0.34) return 0;
    if (hi != hi || fabs(hi) < _quadrel_series_tiny || hi < -80.0) {
        *t = quadrel_expm1(x);
        return 2;
    }
    return 1;
}

static inline quadrel expm1_finish(int method, quadrel x, quadrel e) {
    (void)x;
    if (method == 0 || _quadrel_is_inf_double(_mm_cvtsd_f64(e))) return e;
    return quadrel_sub(e, quadrel_from_double(1.0));
}

// asinh and atanh through log1p of |x|'s argument w, acosh through log1p
// (below 2) or log (up to 2^60) of its own.
static inline int asinh_method(quadrel x, quadrel *t) {
    double hi = _mm_cvtsd_f64(x);
    if (hi != hi || hi == 0.0 || fabs(hi) < _quadrel_series_tiny || fabs(hi) > 0x1p60) {
        *t = quadrel_asinh(x);
        return 2;
    }
    quadrel a = hi < 0.0 ? quadrel_neg(x) : x, one = quadrel_from_double(1.0);
    quadrel sq = quadrel_mul(a, a);
    *t = quadrel_add(a, quadrel_div(sq, quadrel_add(one, quadrel_sqrt(quadrel_add(one, sq)))));
    return 0;
}

static inline quadrel signed_like(int method, quadrel x, quadrel r) {
    (void)method;
    return _mm_cvtsd_f64(x) < 0.0 ? quadrel_neg(r) : r;
}

static inline int acosh_method(quadrel x, quadrel *t) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (hi != hi || hi < 1.0 || (hi == 1.0 && lo < 0.0) || hi > 0x1p60) {
        *t = quadrel_acosh(x);
        return 2;
    }
    quadrel one = quadrel_from_double(1.0);
    if (hi < 2.0) {
        quadrel d = quadrel_sub(x, one);
        *t = quadrel_add(d, quadrel_sqrt(quadrel_add(_mm_add_pd(d, d), quadrel_mul(d, d))));
        return 0;
    }
    *t = quadrel_add(x, quadrel_sqrt(quadrel_sub(quadrel_mul(x, x), one)));
    return 1;
}

static inline quadrel acosh_finish(int method, quadrel x, quadrel r) {
    (void)x;
    return method == 0 ? quadrel_add(r, quadrel_from_double(0.0)) : r;
}

static inline int atanh_method(quadrel x, quadrel *t) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (_quadrel_outside_unit(hi, lo) || hi == 0.0 || fabs(hi) < _quadrel_series_tiny ||
        (fabs(hi) == 1.0 && lo == 0.0)) {
        *t = quadrel_atanh(x);
        return 2;
    }
    quadrel a = hi < 0.0 ? quadrel_neg(x) : x;
    *t = quadrel_div(_mm_add_pd(a, a), quadrel_sub(quadrel_from_double(1.0), a));
    return 0;
}

static inline quadrel atanh_finish(int method, quadrel x, quadrel r) {
    return signed_like(method, x, _mm_mul_pd(r, _mm_set1_pd(0.5)));
}

// sign and nextafter over lanes, with the kernels of the scalar functions;
// nextafter leaves the values its kernel does not take (NaN, equal or
// infinite operands) and the sums that leave the plain steps to
// quadrel_nextafter.
struct sign_op {
    static constexpr size_t chains = 1;
    static quadrel scalar(quadrel x) { return quadrel_sign(x); }
    template <class V>
    static QUADREL_BATCH_INLINE void kernel(const V *xhi, const V *xlo, V *hi, V *lo, mask_of<V> *rare) {
        _quadrel_sign_lanes<V>(xhi[0], xlo[0], hi[0], lo[0]);
        rare[0] = mask_of<V>();  // every value in lanes
    }
};

struct nextafter_op {
    static quadrel scalar(quadrel a, quadrel b) { return quadrel_nextafter(a, b); }
    template <class V>
    static QUADREL_BATCH_INLINE mask_of<V> kernel(const V &ahi, const V &alo, const V &bhi, const V &blo, V &hi,
                                                  V &lo) {
        mask_of<V> rare = (ahi != ahi) | (bhi != bhi) | ((ahi == bhi) & (alo == blo)) | not_finite(ahi);
        return rare | _quadrel_nextafter_lanes<V>(ahi, alo, bhi, blo, hi, lo);
    }
};

static inline void batch_log1p(const double *x, double *out, size_t n);
static inline void batch_log(const double *x, double *out, size_t n) { quadrel_batch_log(x, out, n); }
static inline void batch_exp(const double *x, double *out, size_t n) { quadrel_batch_exp(x, out, n); }
static inline void batch_log1p(const double *x, double *out, size_t n) {
    split_unary<log1p_method, unary<log1p_mid_op>, batch_log, keep_result>(x, out, n);
}

}  // namespace
}  // namespace quadrel_batch_detail

// The batch forms of log1p, expm1 and the inverse hyperbolic functions: each
// value takes its scalar function's method, the long steps (the kernels
// near 0 or 1, log, exp) in vector lanes over the values of a block that
// share them, the short steps before and after value by value with the
// scalar functions' own operations.
static inline void quadrel_batch_log1p(const double *x, double *out, size_t n) { quadrel_batch_detail::batch_log1p(x, out, n); }

static inline void quadrel_batch_expm1(const double *x, double *out, size_t n) {
    using namespace quadrel_batch_detail;
    split_unary<expm1_method, unary<expm1_mid_op>, batch_exp, expm1_finish>(x, out, n);
}

static inline void quadrel_batch_asinh(const double *x, double *out, size_t n) {
    using namespace quadrel_batch_detail;
    split_unary<asinh_method, batch_log1p, batch_log1p, signed_like>(x, out, n);
}

static inline void quadrel_batch_acosh(const double *x, double *out, size_t n) {
    using namespace quadrel_batch_detail;
    split_unary<acosh_method, batch_log1p, batch_log, acosh_finish>(x, out, n);
}

static inline void quadrel_batch_atanh(const double *x, double *out, size_t n) {
    using namespace quadrel_batch_detail;
    split_unary<atanh_method, batch_log1p, batch_log1p, atanh_finish>(x, out, n);
}

static inline void quadrel_batch_sign(const double *x, double *out, size_t n) {
    quadrel_batch_detail::unary<quadrel_batch_detail::sign_op>(x, out, n);
}

static inline void quadrel_batch_nextafter(const double *a, const double *b, double *out, size_t n) {
    quadrel_batch_detail::binary<quadrel_batch_detail::nextafter_op>(a, b, out, n);
}

// quadrel_reciprocal is 1 / x.
static inline void quadrel_batch_reciprocal(const double *x, double *out, size_t n) {
    static const double one[2] = {1.0, 0.0};
    quadrel_batch_div_scalar_a(one, x, out, n);
}

// quadrel_pow: its special cases and the sign of a negative base's power
// value by value, exp(exp * log|base|) by the batch functions over the block
// (a settled value runs exp(0 * log 1) there).
static inline void quadrel_batch_pow(const double *a, const double *b, double *out, size_t n) {
    using namespace quadrel_batch_detail;
    for (size_t i0 = 0; i0 < n; i0 += more_block) {
        size_t m = n - i0 < more_block ? n - i0 : more_block;
        double t[2 * more_block], e[2 * more_block];
        int method[more_block];
        quadrel settled[more_block];
        for (size_t i = 0; i < m; ++i) {
            quadrel base = load_value(a + 2 * (i0 + i)), exp = load_value(b + 2 * (i0 + i)), ti;
            method[i] = _quadrel_pow_special(base, exp, &settled[i], &ti);
            if (method[i] == 2) ti = quadrel_from_double(1.0), exp = quadrel_from_double(0.0);
            store_value(t + 2 * i, ti);
            store_value(e + 2 * i, exp);
        }
        quadrel_batch_log(t, t, m);
        quadrel_batch_mul(e, t, t, m);
        quadrel_batch_exp(t, t, m);
        for (size_t i = 0; i < m; ++i) {
            quadrel r = method[i] == 2 ? settled[i] : load_value(t + 2 * i);
            store_value(out + 2 * (i0 + i), method[i] == 1 ? quadrel_neg(r) : r);
        }
    }
}

static inline void quadrel_batch_log2(const double *x, double *out, size_t n) {
    quadrel_batch_detail::log_times<quadrel_batch_detail::log2_exact>(x, out, n, _quadrel_inv_ln2_raw);
}

static inline void quadrel_batch_log10(const double *x, double *out, size_t n) {
    quadrel_batch_detail::log_times<quadrel_batch_detail::log10_exact>(x, out, n, _quadrel_inv_ln10_raw);
}

// quadrel_exp2: the reduction x = n + f and y = f ln 2 value by value, the
// batch exponential of y over the block, the scaling by 2^n value by value.
static inline void quadrel_batch_exp2(const double *x, double *out, size_t n) {
    using namespace quadrel_batch_detail;
    for (size_t i0 = 0; i0 < n; i0 += more_block) {
        size_t m = n - i0 < more_block ? n - i0 : more_block;
        double y[2 * more_block];
        int k[more_block];
        unsigned char special[more_block];
        quadrel res[more_block];
        for (size_t i = 0; i < m; ++i) {
            quadrel v = load_value(x + 2 * (i0 + i)), yi = quadrel_from_double(0.0);
            special[i] = (unsigned char)_quadrel_exp2_special(_mm_cvtsd_f64(v), &res[i]);
            k[i] = 0;
            if (!special[i]) _quadrel_exp2_reduce(v, &yi, &k[i]);
            store_value(y + 2 * i, yi);
        }
        quadrel_batch_exp(y, y, m);
        for (size_t i = 0; i < m; ++i)
            store_value(out + 2 * (i0 + i), special[i] ? res[i] : _quadrel_exp2_finish(load_value(y + 2 * i), k[i]));
    }
}

// quadrel_hypot: the operands ordered and scaled value by value, as the
// scalar function does; their squares, sum and square root by the batch
// functions over the block; the scaling back value by value.
static inline void quadrel_batch_hypot(const double *a, const double *b, double *out, size_t n) {
    using namespace quadrel_batch_detail;
    for (size_t i0 = 0; i0 < n; i0 += more_block) {
        size_t m = n - i0 < more_block ? n - i0 : more_block, count = 0;
        double as[2 * more_block], bs[2 * more_block];
        int e[more_block];
        size_t where[more_block];
        for (size_t i = 0; i < m; ++i) {
            quadrel x = load_value(a + 2 * (i0 + i)), y = load_value(b + 2 * (i0 + i));
            double xhi = _mm_cvtsd_f64(x), yhi = _mm_cvtsd_f64(y);
            quadrel p = quadrel_abs(x), q = quadrel_abs(y);
            if (quadrel_lt(p, q)) {
                quadrel t = p;
                p = q;
                q = t;
            }
            // the special cases of quadrel_hypot, and its zero operands
            if (_quadrel_is_inf_double(xhi) || _quadrel_is_inf_double(yhi) || xhi != xhi || yhi != yhi ||
                _mm_cvtsd_f64(p) == 0.0 || (_mm_cvtsd_f64(q) == 0.0 && q[1] == 0.0)) {
                store_value(out + 2 * (i0 + i), quadrel_hypot(x, y));  // only a[i0 + i], b[i0 + i] read later
                continue;
            }
            frexp(_mm_cvtsd_f64(p), &e[count]);
            store_value(as + 2 * count, _quadrel_ldexp(p, 1 - e[count]));
            store_value(bs + 2 * count, _quadrel_ldexp(q, 1 - e[count]));
            where[count++] = i;
        }
        quadrel_batch_mul(as, as, as, count);
        quadrel_batch_mul(bs, bs, bs, count);
        quadrel_batch_add(as, bs, as, count);
        quadrel_batch_sqrt(as, as, count);
        for (size_t j = 0; j < count; ++j) {
            quadrel res = _quadrel_ldexp(load_value(as + 2 * j), e[j] - 1);
            if (_quadrel_is_inf_double(_mm_cvtsd_f64(res))) res = quadrel_from_hi_lo(INFINITY, 0.0);
            store_value(out + 2 * (i0 + where[j]), res);
        }
    }
}

QUADREL_STRICT_FP_END

#endif  // QUADREL_BATCH_MORE_H
