// quadrel: batch functions over arrays of double-double values.
//
// An array of n values is 2n doubles stored hi, lo, hi, lo, ... (the layout of
// an (N, 2) float64 array, or of a C array of quadrel), with no alignment
// required.  quadrel_batch_<f>(x, out, n) writes out[i] = quadrel_<f>(x[i]) and
// quadrel_batch_<op>(a, b, out, n) writes out[i] = quadrel_<op>(a[i], b[i]),
// bit for bit; out may be the same array as an input.  Sums and dot products
// accumulate in double-double.
//
// This first form runs one value at a time; the vector forms keep the same
// signatures and results.
#ifndef QUADREL_BATCH_H
#define QUADREL_BATCH_H

#include <stddef.h>

#include "quadrel.h"
#include "quadrel_math.h"

inline quadrel _quadrel_batch_load(const double *p) { return quadrel_from_hi_lo(p[0], p[1]); }

inline void _quadrel_batch_store(double *p, quadrel v) { quadrel_extract(v, &p[0], &p[1]); }

#define QUADREL_BATCH_BINARY(name, op)                                                  \
    inline void name(const double *a, const double *b, double *out, size_t n) {         \
        for (size_t i = 0; i < n; ++i)                                                  \
            _quadrel_batch_store(out + 2 * i, op(_quadrel_batch_load(a + 2 * i),        \
                                                 _quadrel_batch_load(b + 2 * i)));      \
    }
#define QUADREL_BATCH_UNARY(name, op)                                                   \
    inline void name(const double *x, double *out, size_t n) {                          \
        for (size_t i = 0; i < n; ++i)                                                  \
            _quadrel_batch_store(out + 2 * i, op(_quadrel_batch_load(x + 2 * i)));      \
    }

QUADREL_BATCH_BINARY(quadrel_batch_add, quadrel_add)
QUADREL_BATCH_BINARY(quadrel_batch_sub, quadrel_sub)
QUADREL_BATCH_BINARY(quadrel_batch_mul, quadrel_mul)
QUADREL_BATCH_BINARY(quadrel_batch_div, quadrel_div)
QUADREL_BATCH_UNARY(quadrel_batch_sqrt, quadrel_sqrt)
QUADREL_BATCH_UNARY(quadrel_batch_exp, quadrel_exp)
QUADREL_BATCH_UNARY(quadrel_batch_log, quadrel_log)
QUADREL_BATCH_UNARY(quadrel_batch_sin, quadrel_sin)
QUADREL_BATCH_UNARY(quadrel_batch_cos, quadrel_cos)
QUADREL_BATCH_UNARY(quadrel_batch_tan, quadrel_tan)
QUADREL_BATCH_UNARY(quadrel_batch_atan, quadrel_atan)

#undef QUADREL_BATCH_BINARY
#undef QUADREL_BATCH_UNARY

// The double-double sum of x[0] + ... + x[n-1]; 0 for n = 0.
inline quadrel quadrel_batch_sum(const double *x, size_t n) {
    quadrel s = quadrel_from_double(0.0);
    for (size_t i = 0; i < n; ++i) s = quadrel_add(s, _quadrel_batch_load(x + 2 * i));
    return s;
}

// The double-double sum of a[i] * b[i]; 0 for n = 0.
inline quadrel quadrel_batch_dot(const double *a, const double *b, size_t n) {
    quadrel s = quadrel_from_double(0.0);
    for (size_t i = 0; i < n; ++i)
        s = quadrel_add(s, quadrel_mul(_quadrel_batch_load(a + 2 * i), _quadrel_batch_load(b + 2 * i)));
    return s;
}

// c = a b for row-major a (m x k), b (k x n) and c (m x n), each entry the
// double-double sum of its k products; c must not overlap a or b.
inline void quadrel_batch_matmul(const double *a, const double *b, double *c, size_t m, size_t k, size_t n) {
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < n; ++j) {
            quadrel s = quadrel_from_double(0.0);
            for (size_t p = 0; p < k; ++p)
                s = quadrel_add(s, quadrel_mul(_quadrel_batch_load(a + 2 * (i * k + p)),
                                               _quadrel_batch_load(b + 2 * (p * n + j))));
            _quadrel_batch_store(c + 2 * (i * n + j), s);
        }
}

#endif
