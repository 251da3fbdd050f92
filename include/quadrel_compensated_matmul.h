// quadrel: the matrix product of the decompositions, compensated in double
// arithmetic.
//
// Method: each entry c_ij = sum_p a_ip b_pj is summed as Ogita, Rump and
// Oishi's Dot2 over the leading parts, with the cross terms of the trailing
// parts beside it, in three doubles:
//   s <- s + ah bh rounded; x = (the product's error (Dekker) + the sum's
//   error (Knuth)) + (ah bl + al bh) rounded; t <- t + x, its error (Knuth)
//   to u; c_ij = s + t + u renormalised.
// About 26 double operations a term against the 50 of quadrel_add(s,
// quadrel_mul(a, b)): the factors are split once (not once per product),
// and no pair is renormalised inside the sum.  The operands are packed as
// planes of leading parts, trailing parts and the two halves of the leading
// parts' splits, padded with zeros to whole register blocks, so one kernel
// serves every shape.
//
// Special cases: factors whose leading parts exceed 2^500 in magnitude, or
// non-finite ones, go to quadrel_batch_matmul (the splits would overflow).
//
// Accuracy: for normalised inputs without underflow, the errors are the
// rounding of each x (2^-53 of 2^-52 (|a b| + |s|)), of u, the dropped
// al bl and the rounded cross terms, so that
//   |c_ij - exact| <= 2^-106 |exact| + (k + 4) 2^-106 sum_p |a_ip b_pj|,
// against quadrel_batch_matmul's (k + 2) 2^-104 sum_p |a_ip b_pj|.  Every lane
// performs the same operations in the same order, so SSE2 and AVX2 give the
// same bits; tests/cpp/decompositions_test.cpp checks both, and the bound,
// against MPFR.
#ifndef QUADREL_COMPENSATED_MATMUL_H
#define QUADREL_COMPENSATED_MATMUL_H

#include <math.h>
#include <stddef.h>
#include <string.h>

#include <vector>

#include "quadrel.h"
#include "quadrel_batch.h"

QUADREL_STRICT_FP_BEGIN

namespace quadrel_compensated_detail {

typedef double v2 __attribute__((vector_size(16)));
typedef double v4 __attribute__((vector_size(32)));

// register blocks: rows of a by vectors of columns of b; blocks of the
// shared index keep the four planes of a strip of b in the first-level cache
constexpr size_t block_rows = 2, block_vectors = 2, block_inner = 64;

// Veltkamp's split by 2^27 + 1: x = h + l exactly, each half of 26 bits
static inline void split(double x, double &h, double &l) {
    double c = QUADREL_ROUNDED(134217729.0 * x);
    h = c - (c - x);
    l = x - h;
}

// a type of internal linkage, as the static functions around it
namespace {

// The planes of a matrix (rows x cols of double-double values, row-major)
// padded to prows x pcols with zeros: leading parts, trailing parts, and
// the split of the leading parts.
struct planes {
    size_t cols;
    std::vector<double> hi, lo, h1, h2;
    planes(const double *x, size_t rows, size_t cols_, size_t prows, size_t pcols)
        : cols(pcols), hi(prows * pcols, 0.0), lo(prows * pcols, 0.0), h1(prows * pcols, 0.0), h2(prows * pcols, 0.0) {
        for (size_t i = 0; i < rows; ++i)
            for (size_t j = 0; j < cols_; ++j) {
                const size_t e = i * pcols + j;
                hi[e] = x[2 * (i * cols_ + j)];
                lo[e] = x[2 * (i * cols_ + j) + 1];
                split(hi[e], h1[e], h2[e]);
            }
    }
};

}  // namespace

template <class V> static inline __attribute__((always_inline)) V load(const double *p) {
    V v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <class V> static inline __attribute__((always_inline)) void store(double *p, const V &v) {
    memcpy(p, &v, sizeof v);
}

// s, t of the rows i..i+block_rows-1 and the columns j..j+block_vectors*w-1
// carried over the terms p0 <= p < p1
template <class V>
static inline __attribute__((always_inline)) void block(const planes &a, const planes &b, double *s, double *t,
                                                        double *u, size_t i, size_t j, size_t p0, size_t p1) {
    constexpr size_t w = sizeof(V) / sizeof(double), R = block_rows, NV = block_vectors;
    const size_t n = b.cols;
    V sv[R][NV], tv[R][NV], uv[R][NV];
    for (size_t r = 0; r < R; ++r)
        for (size_t v = 0; v < NV; ++v) {
            sv[r][v] = load<V>(s + (i + r) * n + j + v * w);
            tv[r][v] = load<V>(t + (i + r) * n + j + v * w);
            uv[r][v] = load<V>(u + (i + r) * n + j + v * w);
        }
    for (size_t p = p0; p < p1; ++p) {
        V bh[NV], bl[NV], b1[NV], b2[NV];
        for (size_t v = 0; v < NV; ++v) {
            const size_t e = p * n + j + v * w;
            bh[v] = load<V>(&b.hi[e]), bl[v] = load<V>(&b.lo[e]);
            b1[v] = load<V>(&b.h1[e]), b2[v] = load<V>(&b.h2[e]);
        }
        for (size_t r = 0; r < R; ++r) {
            const size_t e = (i + r) * a.cols + p;
            const V ah = V{} + a.hi[e], al = V{} + a.lo[e], a1 = V{} + a.h1[e], a2 = V{} + a.h2[e];
            for (size_t v = 0; v < NV; ++v) {
                V ph = QUADREL_ROUNDED(ah * bh[v]);
                // order matters: Dekker's partial products, each exact
                V pe = (((QUADREL_ROUNDED(a1 * b1[v]) - ph) + QUADREL_ROUNDED(a1 * b2[v])) + QUADREL_ROUNDED(a2 * b1[v])) +
                       QUADREL_ROUNDED(a2 * b2[v]);
                V s0 = sv[r][v], s1 = s0 + ph, bb = s1 - s0;
                // order matters: Knuth's two-sum, exact
                V se = (s0 - (s1 - bb)) + (ph - bb);
                sv[r][v] = s1;
                V x = (pe + se) + (QUADREL_ROUNDED(ah * bl[v]) + QUADREL_ROUNDED(al * bh[v]));
                V t0 = tv[r][v], t1 = t0 + x, tb = t1 - t0;
                tv[r][v] = t1;
                uv[r][v] = uv[r][v] + ((t0 - (t1 - tb)) + (x - tb));
            }
        }
    }
    for (size_t r = 0; r < R; ++r)
        for (size_t v = 0; v < NV; ++v) {
            store<V>(s + (i + r) * n + j + v * w, sv[r][v]);
            store<V>(t + (i + r) * n + j + v * w, tv[r][v]);
            store<V>(u + (i + r) * n + j + v * w, uv[r][v]);
        }
}

// upper: only the blocks that reach the diagonal or lie above it
template <class V>
static inline __attribute__((always_inline)) void product_loop(const planes &a, const planes &b, double *s, double *t,
                                                               double *u, size_t prows, size_t k, bool upper) {
    constexpr size_t w = sizeof(V) / sizeof(double), cols = block_vectors * w;
    for (size_t p0 = 0; p0 < k; p0 += block_inner) {
        const size_t p1 = p0 + block_inner < k ? p0 + block_inner : k;
        for (size_t j = 0; j < b.cols; j += cols)
            for (size_t i = 0; i < prows && !(upper && i >= j + cols); i += block_rows)
                block<V>(a, b, s, t, u, i, j, p0, p1);
    }
}

static inline void product_sse2(const planes &a, const planes &b, double *s, double *t, double *u, size_t prows,
                                size_t k, bool upper) {
    product_loop<v2>(a, b, s, t, u, prows, k, upper);
}
// AVX2 alone (no FMA): the same IEEE operations as the SSE2 lanes
__attribute__((target("avx2"))) static inline void product_avx2(const planes &a, const planes &b, double *s,
                                                               double *t, double *u, size_t prows, size_t k,
                                                               bool upper) {
    product_loop<v4>(a, b, s, t, u, prows, k, upper);
}

// c = a b from the planes (c m x n), all entries or those with i <= j
static inline void product(const planes &a, const planes &b, double *c, size_t m, size_t k, size_t n, size_t prows,
                           bool upper) {
    const size_t pcols = b.cols;
    std::vector<double> s(prows * pcols, 0.0), t(prows * pcols, 0.0), u(prows * pcols, 0.0);
    if (quadrel_batch_width() == 4)
        product_avx2(a, b, s.data(), t.data(), u.data(), prows, k, upper);
    else
        product_sse2(a, b, s.data(), t.data(), u.data(), prows, k, upper);
    for (size_t i = 0; i < m; ++i)
        for (size_t j = upper ? i : 0; j < n; ++j) {
            const double x = s[i * pcols + j], y = t[i * pcols + j], z = u[i * pcols + j];
            // Knuth's two-sum (t may exceed s after cancellation), then the
            // third level joins the error and the pair is renormalised
            const double h = x + y, bb = h - x, l = ((x - (h - bb)) + (y - bb)) + z;
            const double hi = h + l;
            c[2 * (i * n + j)] = hi;
            c[2 * (i * n + j) + 1] = l - (hi - h);
        }
}

static inline size_t padded(size_t n, size_t to) { return (n + to - 1) / to * to; }

// whether every leading part is finite and at most 2^500 in magnitude
static inline bool splittable(const double *x, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!(fabs(x[2 * i]) <= 0x1p500)) return false;
    return true;
}

}  // namespace quadrel_compensated_detail

// c = a b for row-major a (m x k), b (k x n) and c (m x n) of double-double
// values; c must not overlap a or b.  Each entry as described at the top.
static inline void quadrel_compensated_matmul(const double *a, const double *b, double *c, size_t m, size_t k,
                                              size_t n) {
    using namespace quadrel_compensated_detail;
    if (m == 0 || n == 0) return;
    if (!splittable(a, m * k) || !splittable(b, k * n)) {
        quadrel_batch_matmul(a, b, c, m, k, n);
        return;
    }
    const size_t prows = padded(m, block_rows), pcols = padded(n, block_vectors * quadrel_batch_width());
    product(planes(a, m, k, prows, k), planes(b, k, n, k, pcols), c, m, k, n, prows, false);
}

// g = x x^T for the rows x (rows x len, row-major), g rows x rows: the
// entries on and above the diagonal as quadrel_compensated_matmul gives
// them (half the work), those below copied from them (the same sums, as
// a_ip b_pj = b_pj a_ip in floating point).
static inline void quadrel_compensated_gram(const double *x, double *g, size_t rows, size_t len) {
    using namespace quadrel_compensated_detail;
    if (rows == 0) return;
    std::vector<double> xt(2 * len * rows);
    for (size_t i = 0; i < rows; ++i)
        for (size_t p = 0; p < len; ++p) {
            xt[2 * (p * rows + i)] = x[2 * (i * len + p)];
            xt[2 * (p * rows + i) + 1] = x[2 * (i * len + p) + 1];
        }
    if (!splittable(x, rows * len)) {
        quadrel_batch_matmul(x, xt.data(), g, rows, len, rows);
        return;
    }
    const size_t prows = padded(rows, block_rows), pcols = padded(rows, block_vectors * quadrel_batch_width());
    product(planes(x, rows, len, prows, len), planes(xt.data(), len, rows, len, pcols), g, rows, len, rows, prows,
            true);
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < i; ++j) {
            g[2 * (i * rows + j)] = g[2 * (j * rows + i)];
            g[2 * (i * rows + j) + 1] = g[2 * (j * rows + i) + 1];
        }
}

QUADREL_STRICT_FP_END

#endif
