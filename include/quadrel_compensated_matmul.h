// quadrel: the matrix product of the decompositions, compensated in double
// arithmetic.
//
// Method: each entry c_ij = sum_p a_ip b_pj is summed as Ogita, Rump and
// Oishi's Dot2 over the leading parts, with the cross terms of the trailing
// parts beside it, in three doubles:
//   s <- s + ah bh rounded; x = (the product's error + the sum's error
//   (Knuth)) + (ah bl + al bh) rounded; the x of each group of four terms
//   summed plainly, with the error of the group before, and that sum added
//   to t, its error (Knuth) carried to the next group, the last one to u;
//   c_ij = s + t + u renormalised.
// The product's error ah bh - fl(ah bh) is exact either way it is formed:
// by one fused multiply-subtract on processors with AVX2 and FMA (about 16
// double operations a term, 12 of them additions, four lanes at a time),
// else by Dekker's partial products of the factors' splits, split once and
// not once per product (about 24 operations, two lanes), against the 50 of
// quadrel_add(s, quadrel_mul(a, b)); no pair is renormalised inside the
// sum.  Summing x by groups saves five additions a term against a two-sum
// for each x; the additions are what the kernel waits on.  The operands are
// packed as planes of leading parts and trailing parts (and the halves of
// the leading parts' splits for Dekker), padded with zeros to whole
// register blocks, so one kernel serves every shape.
//
// Special cases: factors whose leading parts exceed 2^500 in magnitude, or
// non-finite ones, go to quadrel_batch_matmul (the splits would overflow).
//
// Accuracy: for normalised inputs without underflow, the errors are the
// rounding of each x (2^-53 of |x| <= 2^-52 (|a b| + |s|)), the at most
// four roundings of each group's sum (2^-53 of the group's sum of |x| and
// of the carried error, itself at most 2^-53 |t|, each), the dropped al bl
// and the rounded cross terms, so that
//   |c_ij - exact| <= 2^-106 |exact| + (9k + 13) 2^-106 sum_p |a_ip b_pj|,
// against quadrel_batch_matmul's (k + 2) 2^-104 sum_p |a_ip b_pj|.  Both
// ways of forming the product's error give it exactly, and every lane
// performs the same operations in the same order, so the fused kernel and
// the SSE2 one give the same bits (they can differ only where a partial
// product underflows); tests/cpp/decompositions_test.cpp checks both, and
// the bound, against MPFR.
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
constexpr size_t block_rows = 2, block_vectors = 2, block_inner = 64, fold_terms = 4;

inline const bool has_fma = __builtin_cpu_supports("fma");
static inline bool cpu_has_fma() { return has_fma; }

// Veltkamp's split by 2^27 + 1: x = h + l exactly, each half of 26 bits
static inline void split(double x, double &h, double &l) {
    double c = QUADREL_ROUNDED(134217729.0 * x);
    h = c - (c - x);
    l = x - h;
}

// The planes of a matrix (rows x cols of double-double values, row-major)
// padded to prows x pcols with zeros: leading parts, trailing parts, and,
// for Dekker's product, the split of the leading parts.
struct planes {
    size_t cols;
    double *hi, *lo, *h1, *h2;
};

// the planes of x (rows x cols; with `transposed`, x is cols x rows and its
// transpose is packed) in mem (4 prows pcols doubles with the splits, else
// 2); ok turns false where a leading part is not finite or exceeds 2^500 in
// magnitude (the splits would overflow)
static inline planes make_planes(const double *x, size_t rows, size_t cols, size_t prows, size_t pcols, bool splits,
                                 double *mem, bool &ok, bool transposed = false) {
    const size_t size = prows * pcols;
    planes p{pcols, mem, mem + size, splits ? mem + 2 * size : nullptr, splits ? mem + 3 * size : nullptr};
    double *plane[4] = {p.hi, p.lo, p.h1, p.h2};
    const int count = splits ? 4 : 2;
    for (size_t i = 0; i < rows; ++i) {
        for (size_t j = 0; j < cols; ++j) {
            const size_t e = i * pcols + j, from = transposed ? j * rows + i : i * cols + j;
            p.hi[e] = x[2 * from];
            p.lo[e] = x[2 * from + 1];
            ok = ok && fabs(p.hi[e]) <= 0x1p500;
            if (splits) split(p.hi[e], p.h1[e], p.h2[e]);
        }
        for (int k = 0; k < count; ++k) memset(plane[k] + i * pcols + cols, 0, (pcols - cols) * sizeof(double));
    }
    for (int k = 0; k < count; ++k) memset(plane[k] + rows * pcols, 0, (size - rows * pcols) * sizeof(double));
    return p;
}

// Memory for the planes and the sums, kept by each thread between calls up
// to 4 MB: the decompositions call the product hundreds of times on blocks
// of a few hundred kilobytes, and memory of that size, freshly allocated,
// comes from the system page by page (a quarter of a QR's time at n = 200).
// Larger products take memory of their own: their work dwarfs the faults.
static inline double *scratch(size_t count, std::vector<double> &own) {
    static thread_local std::vector<double> kept;
    std::vector<double> &memory = count <= (size_t(1) << 19) ? kept : own;
    if (memory.size() < count) memory.resize(count);
    return memory.data();
}

template <class V> static inline __attribute__((always_inline)) V load(const double *p) {
    V v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <class V> static inline __attribute__((always_inline)) void store(double *p, const V &v) {
    memcpy(p, &v, sizeof v);
}
// x in every lane (a broadcast; V{} + x would spend an addition on it)
template <class V> static inline __attribute__((always_inline)) V splat(const double *x) {
    V v;
#if !defined(__clang__)
    if constexpr (sizeof(V) == 32) {
        __asm__("vbroadcastsd %1, %0" : "=x"(v) : "m"(*x));
        return v;
    }
#endif
    for (size_t i = 0; i < sizeof(V) / sizeof(double); ++i) v[i] = *x;
    return v;
}

// a b - p in one rounding (vfmsub213pd), run only where the processor has
// FMA; written as an instruction because the compilers' FMA functions need
// a target of their own on every function that inlines them, and because
// no other operation of the kernel may be fused.  Clang checks the size of
// an instruction's operands against the translation unit's target rather
// than the function's, so there it takes the two 128-bit halves.
static inline __attribute__((always_inline)) v4 fused_error(const v4 &a, const v4 &b, const v4 &p) {
#if defined(__clang__) && !defined(__AVX__)
    v2 lo = __builtin_shufflevector(a, a, 0, 1), hi = __builtin_shufflevector(a, a, 2, 3);
    const v2 blo = __builtin_shufflevector(b, b, 0, 1), bhi = __builtin_shufflevector(b, b, 2, 3);
    const v2 plo = __builtin_shufflevector(p, p, 0, 1), phi = __builtin_shufflevector(p, p, 2, 3);
    __asm__("vfmsub213pd %2, %1, %0" : "+x"(lo) : "x"(blo), "x"(plo));
    __asm__("vfmsub213pd %2, %1, %0" : "+x"(hi) : "x"(bhi), "x"(phi));
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
#else
    v4 r = a;
    __asm__("vfmsub213pd %2, %1, %0" : "+x"(r) : "x"(b), "x"(p));
    return r;
#endif
}
// The error of the rounded product ah bh, exactly: Dekker's four partial
// products of the splits, or one fused multiply-subtract where the processor
// has it.  Both give ah bh - fl(ah bh) without rounding (barring underflow).
template <class V, bool fused>
static inline __attribute__((always_inline)) V product_error(const V &ah, const V &a1, const V &a2, const V &bh,
                                                             const V &b1, const V &b2, const V &ph) {
    if constexpr (fused) {
        return fused_error(ah, bh, ph);
    } else {
        (void)ah, (void)bh;
        // order matters: Dekker's partial products, each exact
        return (((QUADREL_ROUNDED(a1 * b1) - ph) + QUADREL_ROUNDED(a1 * b2)) + QUADREL_ROUNDED(a2 * b1)) +
               QUADREL_ROUNDED(a2 * b2);
    }
}

// s, t, u of the rows i..i+block_rows-1 and the columns j..j+block_vectors*w-1
// carried over the terms p0 <= p < p1.  The second level takes the x of
// each group of fold_terms terms, with the error carried from the group
// before, as one plain sum, then that sum into t by Knuth's two-sum: five
// additions a term fewer than a two-sum for every x, for an error of at
// most fold_terms roundings of 2^-53 on the group's sum.
template <class V, bool fused>
static inline __attribute__((always_inline)) void block(const planes &a, const planes &b, double *s, double *t,
                                                        double *u, size_t i, size_t j, size_t p0, size_t p1) {
    constexpr size_t w = sizeof(V) / sizeof(double), R = block_rows, NV = block_vectors;
    const size_t n = b.cols;
    // the first block of terms starts the sums at zero
    const bool first = p0 == 0;
    V sv[R][NV];
    _Pragma("GCC unroll 4") for (size_t r = 0; r < R; ++r)
        _Pragma("GCC unroll 4") for (size_t v = 0; v < NV; ++v)
            sv[r][v] = first ? V{} : load<V>(s + (i + r) * n + j + v * w);
    // xv carries each fold's rounding error into the next group, and the
    // last one out to u
    V xv[R][NV];
    _Pragma("GCC unroll 4") for (size_t r = 0; r < R; ++r)
        _Pragma("GCC unroll 4") for (size_t v = 0; v < NV; ++v)
            xv[r][v] = first ? V{} : load<V>(u + (i + r) * n + j + v * w);
    for (size_t g = p0; g < p1; g += fold_terms) {
        const size_t g1 = g + fold_terms < p1 ? g + fold_terms : p1;
        for (size_t p = g; p < g1; ++p) {
            V bh[NV], bl[NV], b1[NV], b2[NV];
            _Pragma("GCC unroll 4") for (size_t v = 0; v < NV; ++v) {
                const size_t e = p * n + j + v * w;
                bh[v] = load<V>(&b.hi[e]), bl[v] = load<V>(&b.lo[e]);
                if constexpr (!fused) b1[v] = load<V>(&b.h1[e]), b2[v] = load<V>(&b.h2[e]);
                else b1[v] = b2[v] = V{};
            }
            _Pragma("GCC unroll 4") for (size_t r = 0; r < R; ++r) {
                const size_t e = (i + r) * a.cols + p;
                const V ah = splat<V>(&a.hi[e]), al = splat<V>(&a.lo[e]);
                const V a1 = fused ? V{} : splat<V>(&a.h1[e]), a2 = fused ? V{} : splat<V>(&a.h2[e]);
                _Pragma("GCC unroll 4") for (size_t v = 0; v < NV; ++v) {
                    V ph = QUADREL_ROUNDED(ah * bh[v]);
                    V pe = product_error<V, fused>(ah, a1, a2, bh[v], b1[v], b2[v], ph);
                    V s0 = sv[r][v], s1 = s0 + ph, bb = s1 - s0;
                    // order matters: Knuth's two-sum, exact
                    V se = (s0 - (s1 - bb)) + (ph - bb);
                    sv[r][v] = s1;
                    xv[r][v] += (pe + se) + (QUADREL_ROUNDED(ah * bl[v]) + QUADREL_ROUNDED(al * bh[v]));
                }
            }
        }
        _Pragma("GCC unroll 4") for (size_t r = 0; r < R; ++r)
            _Pragma("GCC unroll 4") for (size_t v = 0; v < NV; ++v) {
                double *tp = t + (i + r) * n + j + v * w;
                const bool fresh = first && g == p0;
                V x = xv[r][v], t0 = fresh ? V{} : load<V>(tp), t1 = t0 + x, tb = t1 - t0;
                store<V>(tp, t1);
                xv[r][v] = (t0 - (t1 - tb)) + (x - tb);
            }
    }
    _Pragma("GCC unroll 4") for (size_t r = 0; r < R; ++r)
        _Pragma("GCC unroll 4") for (size_t v = 0; v < NV; ++v) {
            store<V>(s + (i + r) * n + j + v * w, sv[r][v]);
            store<V>(u + (i + r) * n + j + v * w, xv[r][v]);
        }
}

// upper: only the blocks that reach the diagonal or lie above it
template <class V, bool fused>
static inline __attribute__((always_inline)) void product_loop(const planes &a, const planes &b, double *s, double *t,
                                                               double *u, size_t prows, size_t k, bool upper) {
    constexpr size_t w = sizeof(V) / sizeof(double), cols = block_vectors * w;
    for (size_t p0 = 0; p0 < k; p0 += block_inner) {
        const size_t p1 = p0 + block_inner < k ? p0 + block_inner : k;
        for (size_t j = 0; j < b.cols; j += cols)
            for (size_t i = 0; i < prows && !(upper && i >= j + cols); i += block_rows)
                block<V, fused>(a, b, s, t, u, i, j, p0, p1);
    }
}

static inline void product_sse2(const planes &a, const planes &b, double *s, double *t, double *u, size_t prows,
                                size_t k, bool upper) {
    product_loop<v2, false>(a, b, s, t, u, prows, k, upper);
}
// the fused kernel, on processors with AVX2 and FMA (every one with AVX2
// but a few early models, which take the SSE2 kernel)
__attribute__((target("avx2"))) static inline void product_fma(const planes &a, const planes &b, double *s,
                                                                  double *t, double *u, size_t prows, size_t k,
                                                                  bool upper) {
    product_loop<v4, true>(a, b, s, t, u, prows, k, upper);
}

static inline size_t padded(size_t n, size_t to) { return (n + to - 1) / to * to; }

// c = a b (a m x k, b k x n, c m x n, row-major pairs; with b_transposed,
// b is given as its transpose, n x k), all entries or those with i <= j;
// false, with c untouched, where an operand cannot be split
static inline bool product(const double *a, const double *b, double *c, size_t m, size_t k, size_t n, bool upper,
                           bool b_transposed = false) {
    const bool fused = quadrel_batch_width() == 4 && cpu_has_fma();
    const size_t prows = padded(m, block_rows), pcols = padded(n, block_vectors * quadrel_batch_width());
    const size_t nplanes = fused ? 2 : 4, sums = prows * pcols;
    std::vector<double> own;
    double *mem = scratch(nplanes * (prows * k + k * pcols) + 3 * sums, own);
    bool ok = true;
    const planes pa = make_planes(a, m, k, prows, k, !fused, mem, ok);
    const planes pb = make_planes(b, k, n, k, pcols, !fused, mem + nplanes * prows * k, ok, b_transposed);
    if (!ok) return false;
    double *s = mem + nplanes * (prows * k + k * pcols), *t = s + sums, *u = t + sums;
    if (k == 0) memset(s, 0, 3 * sums * sizeof(double));  // else the kernel's first terms start the sums
    if (fused)
        product_fma(pa, pb, s, t, u, prows, k, upper);
    else
        product_sse2(pa, pb, s, t, u, prows, k, upper);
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
    return true;
}

}  // namespace quadrel_compensated_detail

// c = a b for row-major a (m x k), b (k x n) and c (m x n) of double-double
// values; c must not overlap a or b.  Each entry as described at the top.
static inline void quadrel_compensated_matmul(const double *a, const double *b, double *c, size_t m, size_t k,
                                              size_t n) {
    using namespace quadrel_compensated_detail;
    if (m == 0 || n == 0) return;
    if (!product(a, b, c, m, k, n, false)) quadrel_batch_matmul(a, b, c, m, k, n);
}

// g = x x^T for the rows x (rows x len, row-major), g rows x rows: the
// entries on and above the diagonal as quadrel_compensated_matmul gives
// them (half the work), those below copied from them (the same sums, as
// a_ip b_pj = b_pj a_ip in floating point).
static inline void quadrel_compensated_gram(const double *x, double *g, size_t rows, size_t len) {
    using namespace quadrel_compensated_detail;
    if (rows == 0) return;
    if (!product(x, x, g, rows, len, rows, true, true)) {
        std::vector<double> xt(2 * len * rows);
        for (size_t i = 0; i < rows; ++i)
            for (size_t p = 0; p < len; ++p) {
                xt[2 * (p * rows + i)] = x[2 * (i * len + p)];
                xt[2 * (p * rows + i) + 1] = x[2 * (i * len + p) + 1];
            }
        quadrel_batch_matmul(x, xt.data(), g, rows, len, rows);
        return;
    }
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < i; ++j) {
            g[2 * (i * rows + j)] = g[2 * (j * rows + i)];
            g[2 * (i * rows + j) + 1] = g[2 * (j * rows + i) + 1];
        }
}

QUADREL_STRICT_FP_END

#endif
