// quadrel: batch forms of functions of quadrel_math_more.h built from the
// vector kernels of quadrel_batch.h.
//
// quadrel_batch_<f>(x, out, n) writes out[i] = quadrel_<f>(x[i]) bit for bit,
// out possibly the same array as x.  Each of these functions is, in its
// scalar form, a cheap step, one function that quadrel_batch.h vectorises
// (log, exp, mul), and another cheap step.  The batch form runs the same
// steps, the same functions of the function layer, over blocks of values:
// the cheap steps value by value, the vectorised function over the whole
// block, so it cannot differ from the scalar function.
#ifndef QUADREL_BATCH_MORE_H
#define QUADREL_BATCH_MORE_H

#include <stddef.h>

#include "quadrel_batch.h"
#include "quadrel_math_more.h"

QUADREL_STRICT_FP_BEGIN

namespace quadrel_batch_detail {

// Values per block: the block's buffers stay in the first-level cache.
constexpr size_t more_block = 128;

// log(x) * c, with the values that exact(x) settles (an exact power of the
// base: its exponent) replaced; exact returns 0 when it does not.
template <int (*exact)(quadrel, quadrel *)>
inline void log_times(const double *x, double *out, size_t n, const double *c) {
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
inline int log2_exact(quadrel x, quadrel *r) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    int e;
    if (!(lo == 0.0 && hi > 0.0 && hi <= QUADREL_DBL_MAX && frexp(hi, &e) == 0.5)) return 0;
    *r = quadrel_log2(x);
    return 1;
}

inline int log10_exact(quadrel x, quadrel *r) {
    double hi, lo;
    quadrel_extract(x, &hi, &lo);
    if (_quadrel_exact_power_of_ten(hi, lo) < 0) return 0;
    *r = quadrel_log10(x);
    return 1;
}

}  // namespace quadrel_batch_detail

inline void quadrel_batch_log2(const double *x, double *out, size_t n) {
    quadrel_batch_detail::log_times<quadrel_batch_detail::log2_exact>(x, out, n, _quadrel_inv_ln2_raw);
}

inline void quadrel_batch_log10(const double *x, double *out, size_t n) {
    quadrel_batch_detail::log_times<quadrel_batch_detail::log10_exact>(x, out, n, _quadrel_inv_ln10_raw);
}

// quadrel_exp2: the reduction x = n + f and y = f ln 2 value by value, the
// batch exponential of y over the block, the scaling by 2^n value by value.
inline void quadrel_batch_exp2(const double *x, double *out, size_t n) {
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

QUADREL_STRICT_FP_END

#endif  // QUADREL_BATCH_MORE_H
