// quadrel: matrix decompositions over arrays of double-double values.
//
// Matrices are row-major arrays of values stored hi, lo as in quadrel_batch.h
// (an m x n matrix is 2mn doubles).  The inner loops are the batch functions:
// dot products along contiguous rows, rows scaled and subtracted as vectors,
// and the block updates of LU and QR as quadrel_compensated_matmul products.
// Where a decomposition works down the columns of A (Householder QR, the
// one-sided Jacobi SVD), it takes A transposed, so that each column it
// transforms is a contiguous row.
//
// Accuracy (normalised inputs, no overflow or underflow; u = 2^-104):
//   residual: |r - (b - A x)| <= 2^-150 n sum_j |a_ij x_j| + u |r|, the
//     products exact and summed in three levels (see quadrel_linalg_residual);
//   LU, Cholesky, QR, Jacobi: backward stable with the double-double unit,
//     |dA| <= c n u |A| (the classical bounds with an inner product's error
//     of at most 3 (k + 2) u: the batch functions stay within (k + 2) u, the
//     compensated products within (9k + 14) u / 4); forward errors scale
//     with the condition number; the Jacobi methods give high relative
//     accuracy for the small eigenvalues and singular values of well-scaled
//     matrices.
#ifndef QUADREL_DECOMPOSITIONS_H
#define QUADREL_DECOMPOSITIONS_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "quadrel.h"
#include "quadrel_batch.h"
#include "quadrel_compensated_matmul.h"
#include "quadrel_math.h"
#include "quadrel_utils.h"

QUADREL_STRICT_FP_BEGIN

namespace quadrel_decompositions_detail {

static inline quadrel at(const double *p, size_t i) { return quadrel_from_hi_lo(p[2 * i], p[2 * i + 1]); }
static inline void put(double *p, size_t i, quadrel v) { quadrel_extract(v, &p[2 * i], &p[2 * i + 1]); }
static inline double hi(quadrel v) { return v[0]; }
static inline quadrel q(double d) { return quadrel_from_double(d); }

// s + e = a + b exactly (Knuth's two-sum, no ordering needed)
static inline void two_sum(double a, double b, double &s, double &e) {
    s = a + b;
    double bb = s - a;
    // order matters: each difference is exact
    e = (a - (s - bb)) + (b - bb);
}

// Three-level accumulator of a sum of doubles: level 0 holds the leading
// sum, level 1 the exact errors of level 0 and terms near 2^-53 of it, level
// 2 the rest in plain double arithmetic.  The only rounding errors are those
// of level 2 (about 2^-53 of a sum that is itself about 2^-106 of the terms'
// magnitudes), so the result errs by about 2^-150 n sum |terms|.
struct sum3 {
    double s0 = 0, s1 = 0, s2 = 0;
    void add0(double t) {
        double e;
        two_sum(s0, t, s0, e);
        add1(e);
    }
    void add1(double t) {
        double e;
        two_sum(s1, t, s1, e);
        s2 += e;
    }
    void add2(double t) { s2 += t; }
    // - (a x) for double-double a and x: the four partial products, three of
    // them split exactly
    void sub_product(quadrel a, quadrel x) {
        double ah = a[0], al = a[1], xh = x[0], xl = x[1];
        // rounded on their own: the sums below must see these very products
        double p = QUADREL_ROUNDED(ah * xh), c = QUADREL_ROUNDED(ah * xl), d = QUADREL_ROUNDED(al * xh);
        add0(-p);
        add1(-quadrel_exact_mul_err(ah, xh, p));
        add1(-c);
        add1(-d);
        add2(-quadrel_exact_mul_err(ah, xl, c));
        add2(-quadrel_exact_mul_err(al, xh, d));
        add2(-QUADREL_ROUNDED(al * xl));
    }
    quadrel value() const { return quadrel_add(q(s0), quadrel_add(q(s1), q(s2))); }
};

static inline bool finite(const double *a, size_t count) {
    for (size_t i = 0; i < 2 * count; ++i)
        if (!(fabs(a[i]) <= QUADREL_DBL_MAX)) return false;
    return true;
}

// y -= s x for vectors of n values (tmp holds n values)
static inline void axpy_sub(double *y, quadrel s, const double *x, double *tmp, size_t n) {
    if (n == 0) return;
    double sv[2];
    quadrel_extract(s, &sv[0], &sv[1]);
    quadrel_batch_mul_scalar_a(sv, x, tmp, n);
    quadrel_batch_sub(y, tmp, y, n);
}

// (x, y) <- (c x - s y, s x + c y) for vectors of n values
static inline void rotate(double *x, double *y, quadrel c, quadrel s, double *t1, double *t2, size_t n) {
    double cv[2], sv[2];
    quadrel_extract(c, &cv[0], &cv[1]);
    quadrel_extract(s, &sv[0], &sv[1]);
    quadrel_batch_mul_scalar_a(cv, x, t1, n);
    quadrel_batch_mul_scalar_a(sv, y, t2, n);
    quadrel_batch_mul_scalar_a(sv, x, x, n);  // x <- s x
    quadrel_batch_sub(t1, t2, t1, n);         // t1 = c x - s y
    quadrel_batch_mul_scalar_a(cv, y, t2, n);
    quadrel_batch_add(x, t2, y, n);  // y = s x + c y
    memcpy(x, t1, 16 * n);
}

// t = sign(zeta) / (|zeta| + sqrt(1 + zeta^2)), the smaller root of
// t^2 + 2 zeta t - 1 = 0; for huge zeta, 1 / (2 zeta).
static inline quadrel jacobi_tangent(quadrel zeta) {
    quadrel z = quadrel_abs(zeta);
    quadrel t;
    if (hi(z) > 1e150)
        t = quadrel_div(q(0.5), z);
    else
        t = quadrel_div(q(1.0), quadrel_add(z, quadrel_sqrt(quadrel_add(q(1.0), quadrel_mul(z, z)))));
    return hi(zeta) < 0 ? quadrel_neg(t) : t;
}

// y <- 1.5 y - 0.5 (y y^T) y for the n x n rows of y: one Newton-Schulz
// step, which squares the distance from orthonormality (from the 1e-16 of
// a float64 basis to the double-double unit).
static inline void orthonormalise(double *y, size_t n) {
    std::vector<double> yt(2 * n * n), g(2 * n * n), gy(2 * n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) put(yt.data(), j * n + i, at(y, i * n + j));
    quadrel_batch_matmul(y, yt.data(), g.data(), n, n, n);
    quadrel_batch_matmul(g.data(), y, gy.data(), n, n, n);
    const double c15[2] = {1.5, 0}, c05[2] = {0.5, 0};
    quadrel_batch_mul_scalar_a(c15, y, y, n * n);
    quadrel_batch_mul_scalar_a(c05, gy.data(), gy.data(), n * n);
    quadrel_batch_sub(y, gy.data(), y, n * n);
}

// ---- the residual's lanes ---------------------------------------------------

typedef double v2 __attribute__((vector_size(16)));
typedef double v4 __attribute__((vector_size(32)));

// Knuth's two-sum and Dekker's product error (Veltkamp splits by 2^27 + 1)
// lane by lane, the same operations as two_sum and _quadrel_dekker_mul_err.
template <class V> static inline __attribute__((always_inline)) void two_sum_v(V a, V b, V &s, V &e) {
    s = a + b;
    V bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

template <class V> static inline __attribute__((always_inline)) V mul_err_v(V a, V b, V p) {
    const V k = V{} + 134217729.0;
    V c = QUADREL_ROUNDED(k * a);
    V ahi = c - (c - a);
    V alo = a - ahi;
    c = QUADREL_ROUNDED(k * b);
    V bhi = c - (c - b);
    V blo = b - bhi;
    return (((ahi * bhi - p) + ahi * blo) + alo * bhi) + alo * blo;
}

// eight three-level accumulators: term j in lane j mod 8
struct lanes8 {
    double s0[8] = {0}, s1[8] = {0}, s2[8] = {0};
    size_t done = 0;  // terms the vector loop took (a multiple of 8)

    // b - c + (the lanes' sums) - (the terms from `done` on), lanes in order
    quadrel combine(const double *b, const double *c, const double *row, const double *x, size_t n) const {
        sum3 t;
        if (b != nullptr) {
            t.add0(b[0]);
            t.add1(b[1]);
        }
        if (c != nullptr) {
            t.add0(-c[0]);
            t.add1(-c[1]);
        }
        for (size_t c = 0; c < 8; ++c) {
            t.add0(s0[c]);
            t.add1(s1[c]);
            t.add2(s2[c]);
        }
        for (size_t j = done; j < n; ++j) t.sub_product(at(row, j), at(x, j));
        return t.value();
    }

    // the whole row by the scalar steps (quadrel_exact_mul_err guards its
    // splits against overflow)
    quadrel combine_scalar(const double *b, const double *c, const double *row, const double *x, size_t n) const {
        lanes8 none;
        return none.combine(b, c, row, x, n);
    }
};

template <class V> static inline __attribute__((always_inline)) void residual_lanes(const double *row, const double *x,
                                                                              size_t n, lanes8 &acc) {
    constexpr size_t w = sizeof(V) / sizeof(double), k = 8 / w;
    V s0[k], s1[k], s2[k];
    for (size_t c = 0; c < k; ++c) s0[c] = s1[c] = s2[c] = V{} * 0.0;
    size_t j = 0;
    for (; j + 8 <= n; j += 8)
        for (size_t c = 0; c < k; ++c) {
            V ah, al, xh, xl;
            for (size_t l = 0; l < w; ++l) {
                const size_t t = 2 * (j + c * w + l);
                ah[l] = row[t], al[l] = row[t + 1], xh[l] = x[t], xl[l] = x[t + 1];
            }
            // the steps of sum3::sub_product, in its order
            V p = QUADREL_ROUNDED(ah * xh), q = QUADREL_ROUNDED(ah * xl), d = QUADREL_ROUNDED(al * xh), e, f;
            two_sum_v<V>(s0[c], -p, s0[c], e);
            two_sum_v<V>(s1[c], e, s1[c], f);
            s2[c] += f;
            two_sum_v<V>(s1[c], -mul_err_v<V>(ah, xh, p), s1[c], f);
            s2[c] += f;
            two_sum_v<V>(s1[c], -q, s1[c], f);
            s2[c] += f;
            two_sum_v<V>(s1[c], -d, s1[c], f);
            s2[c] += f;
            s2[c] += -mul_err_v<V>(ah, xl, q);
            s2[c] += -mul_err_v<V>(al, xh, d);
            s2[c] += -QUADREL_ROUNDED(al * xl);
        }
    for (size_t c = 0; c < k; ++c)
        for (size_t l = 0; l < w; ++l) {
            acc.s0[c * w + l] = s0[c][l];
            acc.s1[c * w + l] = s1[c][l];
            acc.s2[c * w + l] = s2[c][l];
        }
    acc.done = j;
}

// AVX2 alone (no FMA): the same IEEE operations as the SSE2 lanes
__attribute__((target("avx2"))) static inline void residual_lanes_avx2(const double *row, const double *x, size_t n,
                                                                lanes8 &acc) {
    residual_lanes<v4>(row, x, n, acc);
}

}  // namespace quadrel_decompositions_detail

// r = b - c - A x for A (m x n), x (n), b and c (m); b or c may be null.
// The extra-precise residual that iterative refinement needs: every partial
// product of a_ij x_j is split exactly and the sum is kept in three levels
// (quadrel_decompositions_detail::sum3), so the residual of a solution
// correct to double-double precision is still correct to about
// 2^-150 n sum_j |a_ij x_j|, not merely 2^-104 of it.
//
// Term j joins accumulator j mod 8; the eight run as lanes of vectors (two
// values per SSE2 vector, four per AVX2 vector, by quadrel_batch_width()),
// every lane performing the scalar steps in the same order, so both widths
// give the same bits.  The accumulators are combined in order at the end.
// A row whose result is not finite (huge or non-finite operands, where the
// vector product splits overflow) is computed again by the scalar steps.
static inline void quadrel_linalg_residual(const double *a, const double *x, const double *b, double *r, size_t m,
                                    size_t n, const double *c = nullptr) {
    using namespace quadrel_decompositions_detail;
    const bool wide = quadrel_batch_width() == 4;
    for (size_t i = 0; i < m; ++i) {
        const double *row = a + 2 * n * i;
        lanes8 acc;
        if (wide)
            residual_lanes_avx2(row, x, n, acc);
        else
            residual_lanes<v2>(row, x, n, acc);
        const double *bi = b ? b + 2 * i : nullptr, *ci = c ? c + 2 * i : nullptr;
        quadrel v = acc.combine(bi, ci, row, x, n);
        if (!(fabs(hi(v)) <= QUADREL_DBL_MAX)) v = acc.combine_scalar(bi, ci, row, x, n);
        put(r, i, v);
    }
}

// LU factorisation with partial pivoting, P A = L U, in place on the n x n
// row-major a: U on and above the diagonal, the unit lower L below.  Row i
// was exchanged with row piv[i] >= i at step i.  Returns 0, or k + 1 for the
// first exactly zero pivot u_kk (the factorisation is still completed, as
// LAPACK's getrf does).
//
// Method: blocks of nb columns.  A panel is factored column by column (row
// updates as vector operations); the block row right of it is solved with
// the panel's unit L; the trailing matrix takes the product L21 U12 from
// quadrel_compensated_matmul on packed copies.  Pivots: largest magnitude.
static inline int quadrel_linalg_lu(double *a, size_t n, int64_t *piv, size_t nb = 48) {
    using namespace quadrel_decompositions_detail;
    int info = 0;
    std::vector<double> tmp(2 * n), l21, u12, prod;
    for (size_t k0 = 0; k0 < n; k0 += nb) {
        const size_t kb = std::min(nb, n - k0), k1 = k0 + kb;
        for (size_t j = k0; j < k1; ++j) {
            size_t p = j;
            quadrel best = quadrel_abs(at(a, j * n + j));
            for (size_t i = j + 1; i < n; ++i) {
                quadrel v = quadrel_abs(at(a, i * n + j));
                if (quadrel_gt(v, best)) best = v, p = i;
            }
            piv[j] = (int64_t)p;
            if (p != j)
                for (size_t c = 0; c < 2 * n; ++c) std::swap(a[2 * j * n + c], a[2 * p * n + c]);
            quadrel d = at(a, j * n + j);
            if (hi(d) == 0) {
                if (info == 0) info = (int)j + 1;
                continue;
            }
            for (size_t i = j + 1; i < n; ++i) {
                quadrel l = quadrel_div(at(a, i * n + j), d);
                put(a, i * n + j, l);
                axpy_sub(a + 2 * (i * n + j + 1), l, a + 2 * (j * n + j + 1), tmp.data(), k1 - j - 1);
            }
        }
        const size_t w = n - k1, m2 = n - k1;
        if (w == 0) continue;
        // U12 = L11^-1 A12, packed kb x w
        u12.assign(2 * kb * w, 0.0);
        for (size_t i = 0; i < kb; ++i) {
            double *row = u12.data() + 2 * i * w;
            memcpy(row, a + 2 * ((k0 + i) * n + k1), 16 * w);
            for (size_t j = 0; j < i; ++j)
                axpy_sub(row, at(a, (k0 + i) * n + k0 + j), u12.data() + 2 * j * w, tmp.data(), w);
            memcpy(a + 2 * ((k0 + i) * n + k1), row, 16 * w);
        }
        // A22 -= L21 U12
        l21.resize(2 * m2 * kb);
        prod.resize(2 * m2 * w);
        for (size_t i = 0; i < m2; ++i) memcpy(l21.data() + 2 * i * kb, a + 2 * ((k1 + i) * n + k0), 16 * kb);
        quadrel_compensated_matmul(l21.data(), u12.data(), prod.data(), m2, kb, w);
        for (size_t i = 0; i < m2; ++i) {
            double *row = a + 2 * ((k1 + i) * n + k1);
            quadrel_batch_sub(row, prod.data() + 2 * i * w, row, w);
        }
    }
    return info;
}

// Solves A x = b from quadrel_linalg_lu's factors, in place on the n values
// of b: the row exchanges, then forward and back substitution by dot
// products along the rows of L and U.
static inline void quadrel_linalg_lu_solve(const double *lu, const int64_t *piv, size_t n, double *b) {
    using namespace quadrel_decompositions_detail;
    for (size_t i = 0; i < n; ++i)
        if ((size_t)piv[i] != i) {
            std::swap(b[2 * i], b[2 * piv[i]]);
            std::swap(b[2 * i + 1], b[2 * piv[i] + 1]);
        }
    for (size_t i = 1; i < n; ++i)
        put(b, i, quadrel_sub(at(b, i), quadrel_batch_dot(lu + 2 * i * n, b, i)));
    for (size_t i = n; i-- > 0;) {
        quadrel s = quadrel_sub(at(b, i), quadrel_batch_dot(lu + 2 * (i * n + i + 1), b + 2 * (i + 1), n - i - 1));
        put(b, i, quadrel_div(s, at(lu, i * n + i)));
    }
}

// Cholesky factorisation A = L L^T in place on the n x n row-major a (the
// lower triangle read, L written there, zeros above).  Returns 0, or k + 1
// when the k-th leading minor is not positive (or NaN).  Method: row by row
// (Cholesky-Banachiewicz), each entry one dot product of two rows of L.
static inline int quadrel_linalg_cholesky(double *a, size_t n) {
    using namespace quadrel_decompositions_detail;
    for (size_t i = 0; i < n; ++i) {
        double *ri = a + 2 * i * n;
        for (size_t j = 0; j < i; ++j) {
            quadrel s = quadrel_sub(at(ri, j), quadrel_batch_dot(ri, a + 2 * j * n, j));
            put(ri, j, quadrel_div(s, at(a, j * n + j)));
        }
        quadrel d = quadrel_sub(at(ri, i), quadrel_batch_dot(ri, ri, i));
        if (!(hi(d) > 0)) return (int)i + 1;
        put(ri, i, quadrel_sqrt(d));
        memset(ri + 2 * (i + 1), 0, 16 * (n - i - 1));
    }
    return 0;
}

namespace quadrel_decompositions_detail {

// The Householder vector of x (len values, in place): x becomes
// (beta, v_1, ..., v_{len-1}) with v_0 = 1 implied, and the return value is
// tau, so that (I - tau v v^T) x = beta e_0.  beta = -sign(x_0) |x| (no
// cancellation in x_0 - beta); tau = 0 (no reflection) for len 1 or x = 0.
static inline quadrel householder(double *x, size_t len) {
    quadrel alpha = at(x, 0);
    quadrel norm = quadrel_sqrt(quadrel_batch_dot(x, x, len));
    if (hi(norm) == 0 || len == 1) return q(0.0);
    quadrel beta = hi(alpha) >= 0 ? quadrel_neg(norm) : norm;
    double v0[2];
    quadrel_extract(quadrel_sub(alpha, beta), &v0[0], &v0[1]);
    quadrel_batch_div_scalar_b(x + 2, v0, x + 2, len - 1);
    put(x, 0, beta);
    return quadrel_div(quadrel_sub(beta, alpha), beta);
}

// row <- H_j row on entries j..m-1, with v_j read in place from row j of f
// (its leading 1 implied): w = tau_j (row_j + v'.row'), row -= w v.
static inline void reflect(const double *f, const double *tau, size_t m, size_t j, double *row, double *tmp) {
    const double *v = f + 2 * (j * m + j + 1);
    const size_t len = m - j - 1;
    quadrel w = quadrel_mul(at(tau, j), quadrel_add(at(row, j), quadrel_batch_dot(v, row + 2 * (j + 1), len)));
    put(row, j, quadrel_sub(at(row, j), w));
    axpy_sub(row + 2 * (j + 1), w, v, tmp, len);
}

// a type of internal linkage, as the static functions around it
namespace {

// The compact WY form of the kb reflectors from row j0 of f (Schreiber and
// Van Loan): H_j0 ... H_{j0+kb-1} = I - Y T Y^T on entries j0..m-1, with
// yt = Y^T (kb rows of len = m - j0 values, the unit diagonal and the zeros
// left of it written out), y = Y (len rows of kb) and T upper triangular
// (kb x kb): T_ii = tau_i, T[0:i, i] = -tau_i T[0:i, 0:i] (Y^T y_i)[0:i].
struct block_reflector {
    size_t kb, len;
    std::vector<double> yt, y, t;

    block_reflector(const double *f, const double *tau, size_t m, size_t j0, size_t kb_)
        : kb(kb_), len(m - j0), yt(2 * kb_ * (m - j0), 0.0), y(2 * kb_ * (m - j0)), t(2 * kb_ * kb_, 0.0) {
        for (size_t i = 0; i < kb; ++i) {
            double *row = yt.data() + 2 * i * len;
            put(row, i, q(1.0));
            memcpy(row + 2 * (i + 1), f + 2 * ((j0 + i) * m + j0 + i + 1), 16 * (len - i - 1));
        }
        for (size_t i = 0; i < kb; ++i)
            for (size_t r = 0; r < len; ++r) put(y.data(), r * kb + i, at(yt.data(), i * len + r));
        std::vector<double> g(2 * kb * kb);
        quadrel_compensated_gram(yt.data(), g.data(), kb, len);
        for (size_t i = 0; i < kb; ++i) {
            quadrel ti = at(tau, j0 + i);
            put(t.data(), i * kb + i, ti);
            for (size_t r = 0; r < i; ++r) {
                quadrel s = q(0.0);
                for (size_t c = r; c < i; ++c)
                    s = quadrel_add(s, quadrel_mul(at(t.data(), r * kb + c), at(g.data(), c * kb + i)));
                put(t.data(), r * kb + i, quadrel_neg(quadrel_mul(ti, s)));
            }
        }
    }

    // c <- c - (c Y) T' Y^T for `rows` packed rows of c (len values each),
    // T' = T or T^T: rows of A^T take Q^T = I - Y T^T Y^T as
    // c (I - Y T Y^T), rows of Q^T take Q as c (I - Y T^T Y^T).
    void apply(double *c, size_t rows, bool t_transposed) const {
        std::vector<double> x(2 * rows * kb), xt(2 * rows * kb), tt(t), prod(2 * rows * len);
        if (t_transposed)
            for (size_t i = 0; i < kb; ++i)
                for (size_t j = 0; j < kb; ++j) put(tt.data(), i * kb + j, at(t.data(), j * kb + i));
        quadrel_compensated_matmul(c, y.data(), x.data(), rows, len, kb);
        quadrel_compensated_matmul(x.data(), tt.data(), xt.data(), rows, kb, kb);
        quadrel_compensated_matmul(xt.data(), yt.data(), prod.data(), rows, kb, len);
        quadrel_batch_sub(c, prod.data(), c, rows * len);
    }
};

}  // namespace

// h applied to rows r0..r1-1 of f (entries j0..m-1, rows of m values),
// packed into c for the products and back
static inline void apply_to_rows(const block_reflector &h, double *f, size_t m, size_t r0, size_t r1, size_t j0,
                                 bool t_transposed, std::vector<double> &c) {
    const size_t len = m - j0;
    c.resize(2 * (r1 - r0) * len);
    for (size_t r = r0; r < r1; ++r) memcpy(c.data() + 2 * (r - r0) * len, f + 2 * (r * m + j0), 16 * len);
    h.apply(c.data(), r1 - r0, t_transposed);
    for (size_t r = r0; r < r1; ++r) memcpy(f + 2 * (r * m + j0), c.data() + 2 * (r - r0) * len, 16 * len);
}

}  // namespace quadrel_decompositions_detail

// Householder QR of A (m x n) given as f = A^T (n rows of m values), in
// place: row j holds R's column j on and above the diagonal (r_ij at
// f[j][i], i <= j) and the Householder vector v_j below it (v_j[j] = 1
// implied), with tau[j], for j < min(m, n): H_j = I - tau_j v_j v_j^T and
// A = H_0 H_1 ... H_{k-1} R.  The reflector maps x to beta e_j with
// beta = -sign(x_j) |x| (no cancellation in x_j - beta).
//
// Method: panels of nb columns, each factored column by column (a dot
// product and a vector update per pair of columns inside the panel); the
// panel's reflectors in compact WY form then update the columns right of it
// by three products through quadrel_compensated_matmul.  The rounding errors are
// those of the unblocked method in another order: |dA| <= c m n u |A|.
static inline void quadrel_linalg_qr(double *f, size_t m, size_t n, double *tau, size_t nb = 16) {
    using namespace quadrel_decompositions_detail;
    const size_t k = std::min(m, n);
    std::vector<double> tmp(2 * m), c;
    for (size_t j0 = 0; j0 < k; j0 += nb) {
        const size_t kb = std::min(nb, k - j0), j1 = j0 + kb;
        for (size_t j = j0; j < j1; ++j) {
            put(tau, j, householder(f + 2 * (j * m + j), m - j));
            if (hi(at(tau, j)) == 0) continue;
            for (size_t l = j + 1; l < j1; ++l) reflect(f, tau, m, j, f + 2 * l * m, tmp.data());
        }
        if (j1 >= n) continue;
        apply_to_rows(block_reflector(f, tau, m, j0, kb), f, m, j1, n, j0, false, c);
    }
}

// Applies H_{k-1} ... H_0 (= Q^T) to each of the `count` rows (m values
// each) of y, from quadrel_linalg_qr's reflectors.
static inline void quadrel_linalg_qr_apply_qt(const double *f, const double *tau, size_t m, size_t n, double *y,
                                       size_t count) {
    using namespace quadrel_decompositions_detail;
    const size_t k = std::min(m, n);
    std::vector<double> tmp(2 * m);
    for (size_t r = 0; r < count; ++r)
        for (size_t j = 0; j < k; ++j) reflect(f, tau, m, j, y + 2 * r * m, tmp.data());
}

// Q's first `cols` columns (cols <= m), as qt = Q^T (cols rows of m
// values).  Method: from the identity's rows, the panels' block reflectors
// from the last to the first, each as three products; the one of the panel
// from column j0 leaves rows c < j0 unchanged (e_c vanishes where v_j does
// not) and acts on entries j0..m-1 of the others.
static inline void quadrel_linalg_qr_form_qt(const double *f, const double *tau, size_t m, size_t n, double *qt,
                                      size_t cols, size_t nb = 16) {
    using namespace quadrel_decompositions_detail;
    const size_t k = std::min(m, n);
    std::vector<double> c;
    memset(qt, 0, 16 * cols * m);
    for (size_t i = 0; i < cols; ++i) put(qt, i * m + i, q(1.0));
    for (size_t b = (k + nb - 1) / nb; b-- > 0;) {
        const size_t j0 = b * nb, kb = std::min(nb, k - j0);
        if (j0 >= cols) continue;
        apply_to_rows(block_reflector(f, tau, m, j0, kb), qt, m, j0, cols, j0, true, c);
    }
}

// Eigenvalues and eigenvectors of the symmetric n x n a (full storage; a is
// overwritten), by cyclic Jacobi rotations.  On entry vt holds n orthonormal
// rows to start from (the identity, or a float64 eigenbasis, which leaves
// off-diagonal entries near 1e-16 and two sweeps to go); with
// `from_basis`, a is first taken to vt A vt^T after one orthonormalising step
// of vt.  On exit w[i] and row i of vt are an eigenpair (unsorted).
// A pair is rotated unless |a_pq| <= sqrt(n) 2^-104 sqrt(|a_pp a_qq|) or
// |a_pq| <= 2^-104 |A|_F (the rounding errors of the rotations leave
// off-diagonal entries of about that size: a stricter test would rotate
// noise sweep after sweep); returns the number of sweeps, or -1 when 60 did
// not converge (NaN input among the causes).
static inline int quadrel_linalg_eigh_jacobi(double *a, size_t n, double *w, double *vt, bool from_basis) {
    using namespace quadrel_decompositions_detail;
    if (!finite(a, n * n)) return -1;
    if (from_basis) {
        orthonormalise(vt, n);
        std::vector<double> va(2 * n * n), v(2 * n * n);
        quadrel_batch_matmul(vt, a, va.data(), n, n, n);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j) put(v.data(), j * n + i, at(vt, i * n + j));
        quadrel_batch_matmul(va.data(), v.data(), a, n, n, n);
        for (size_t i = 0; i < n; ++i)  // symmetric again, from the upper triangle
            for (size_t j = 0; j < i; ++j) put(a, i * n + j, at(a, j * n + i));
    }
    const double eps = 0x1p-104 * sqrt((double)n);
    const double small = 0x1p-104 * sqrt(hi(quadrel_batch_dot(a, a, n * n)));
    std::vector<double> t1(2 * n), t2(2 * n);
    for (int sweep = 1; sweep <= 60; ++sweep) {
        bool rotated = false;
        for (size_t p = 0; p + 1 < n; ++p)
            for (size_t qq = p + 1; qq < n; ++qq) {
                quadrel apq = at(a, p * n + qq), app = at(a, p * n + p), aqq = at(a, qq * n + qq);
                double mag = fabs(hi(apq));
                if (mag <= small || mag <= eps * sqrt(fabs(hi(app)) * fabs(hi(aqq)))) continue;
                rotated = true;
                quadrel t = jacobi_tangent(quadrel_div(quadrel_sub(aqq, app), quadrel_mul(q(2.0), apq)));
                quadrel c = quadrel_div(q(1.0), quadrel_sqrt(quadrel_add(q(1.0), quadrel_mul(t, t))));
                quadrel s = quadrel_mul(t, c);
                double *rp = a + 2 * p * n, *rq = a + 2 * qq * n;
                rotate(rp, rq, c, s, t1.data(), t2.data(), n);
                for (size_t i = 0; i < n; ++i) {
                    put(a, i * n + p, at(rp, i));
                    put(a, i * n + qq, at(rq, i));
                }
                quadrel ta = quadrel_mul(t, apq);
                put(a, p * n + p, quadrel_sub(app, ta));
                put(a, qq * n + qq, quadrel_add(aqq, ta));
                put(a, p * n + qq, q(0.0));
                put(a, qq * n + p, q(0.0));
                rotate(vt + 2 * p * n, vt + 2 * qq * n, c, s, t1.data(), t2.data(), n);
            }
        if (!rotated) {
            for (size_t i = 0; i < n; ++i) put(w, i, at(a, i * n + i));
            return sweep;
        }
    }
    return -1;
}

namespace quadrel_decompositions_detail {

// c += g b for the double matrices g (r x k), b (k x n) and c (r x n), n a
// multiple of 8, each entry's products rounded and added in order of the
// shared index, so that every width gives the same bits: R rows by two
// vectors of columns held in registers over the whole shared index.
template <class V, size_t R>
static inline __attribute__((always_inline)) void gemm_add_f64_rows(const double *g, const double *b, double *c,
                                                                   size_t k, size_t n) {
    constexpr size_t w = sizeof(V) / sizeof(double);
    for (size_t j = 0; j < n; j += 2 * w) {
        V acc[R][2];
        for (size_t r = 0; r < R; ++r) {
            memcpy(&acc[r][0], c + r * n + j, sizeof(V));
            memcpy(&acc[r][1], c + r * n + j + w, sizeof(V));
        }
        for (size_t p = 0; p < k; ++p) {
            V b0, b1;
            memcpy(&b0, b + p * n + j, sizeof(V));
            memcpy(&b1, b + p * n + j + w, sizeof(V));
            for (size_t r = 0; r < R; ++r) {
                const V gv = V{} + g[r * k + p];
                acc[r][0] += QUADREL_ROUNDED(gv * b0);
                acc[r][1] += QUADREL_ROUNDED(gv * b1);
            }
        }
        for (size_t r = 0; r < R; ++r) {
            memcpy(c + r * n + j, &acc[r][0], sizeof(V));
            memcpy(c + r * n + j + w, &acc[r][1], sizeof(V));
        }
    }
}
template <class V>
static inline __attribute__((always_inline)) void gemm_add_f64_body(const double *g, const double *b, double *c,
                                                                   size_t r, size_t k, size_t n) {
    for (size_t i = 0; i < r;)
        if (r - i >= 4)
            gemm_add_f64_rows<V, 4>(g + i * k, b, c + i * n, k, n), i += 4;
        else
            gemm_add_f64_rows<V, 1>(g + i * k, b, c + i * n, k, n), i += 1;
}
static inline void gemm_add_f64_sse2(const double *g, const double *b, double *c, size_t r, size_t k, size_t n) {
    gemm_add_f64_body<v2>(g, b, c, r, k, n);
}
__attribute__((target("avx2"))) static inline void gemm_add_f64_avx2(const double *g, const double *b, double *c,
                                                                    size_t r, size_t k, size_t n) {
    gemm_add_f64_body<v4>(g, b, c, r, k, n);
}

// rows <- rows + g rows_hi for the k rows of len values (double-double):
// the product of the small g with the leading parts in double arithmetic,
// added exactly to the values' leading parts and renormalised.
static inline void add_small_product(const double *g, double *rows, size_t k, size_t len) {
    const size_t plen = (len + 7) / 8 * 8;
    std::vector<double> hi_parts(k * plen, 0.0), d(k * plen, 0.0);
    for (size_t i = 0; i < k; ++i)
        for (size_t j = 0; j < len; ++j) hi_parts[i * plen + j] = rows[2 * (i * len + j)];
    if (quadrel_batch_width() == 4)
        gemm_add_f64_avx2(g, hi_parts.data(), d.data(), k, k, plen);
    else
        gemm_add_f64_sse2(g, hi_parts.data(), d.data(), k, k, plen);
    for (size_t i = 0; i < k; ++i)
        for (size_t j = 0; j < len; ++j) put(rows, i * len + j, quadrel_add(at(rows, i * len + j), q(d[i * plen + j])));
}

// One step of refinement by products (in the manner of Ogita and Aishima)
// for the one-sided Jacobi method: for wt = V^T A^T and the basis vt = V^T,
// with the Gram matrices H = W^T W and M = V^T V, the first-order
// correction V' = V (I + G) that makes V'^T V' = I and W'^T W' diagonal:
//   g_jj = (1 - m_jj) / 2,
//   g_ij = (h_ij - s_j m_ij) / (s_j - s_i), s_i = h_ii (i != j),
// which leaves entries of about |G|^2 (1e-32 after two steps from a float64
// basis).  Pairs where |g_ij| or |g_ji| would reach 2^-30 (close or equal
// singular values, a basis far from converged) take only the
// orthonormalising part -m_ij / 2 and are left to the rotations; `settled`
// turns false for such a pair unless already |h_ij| <= eps sqrt(h_ii h_jj),
// the rotations' own test.  Returns G^T in gt (the rows
// w'_j = w_j + sum_i g_ij w_i take G^T) and the size of the largest change
// relative to its row, max_j sum_i |g_ij| sqrt(h_ii / h_jj) (infinite for a
// zero row).
static inline double refine_correction(const double *wt, size_t m, size_t n, const double *vt, double *gt,
                                       double eps, bool &settled) {
    std::vector<double> h(2 * n * n), mm(2 * n * n);
    quadrel_compensated_gram(wt, h.data(), n, m);
    quadrel_compensated_gram(vt, mm.data(), n, n);
    for (size_t i = 0; i < n; ++i) {
        gt[i * n + i] = 0.5 * hi(quadrel_sub(q(1.0), at(mm.data(), i * n + i)));
        const double si = h[2 * (i * n + i)];
        for (size_t j = i + 1; j < n; ++j) {
            const double sj = h[2 * (j * n + j)], hij = h[2 * (i * n + j)], mij = mm[2 * (i * n + j)];
            const double d = sj - si, nij = hij - sj * mij, nji = hij - si * mij;
            double gij = -0.5 * mij, gji = gij;
            if (fabs(nij) < 0x1p-30 * fabs(d) && fabs(nji) < 0x1p-30 * fabs(d))
                gij = nij / d, gji = -nji / d;
            else if (!(fabs(hij) <= eps * sqrt(si) * sqrt(sj)))
                settled = false;
            gt[j * n + i] = gij;
            gt[i * n + j] = gji;
        }
    }
    double big = 0;
    for (size_t j = 0; j < n; ++j) {
        const double sj = h[2 * (j * n + j)];
        double change = 0;
        for (size_t i = 0; i < n; ++i) change += fabs(gt[j * n + i]) * sqrt(h[2 * (i * n + i)]);
        big = std::max(big, sj > 0 ? change / sqrt(sj) : INFINITY);
    }
    return big;
}

// Two steps of refine_correction from the float64 basis vt: V is updated
// in double arithmetic (G V_hi; its rounding only moves V elsewhere near
// the orthonormal bases, and the next M sees where), and W = V^T A^T is
// formed again by a product, except after a step whose changes are below
// 2^-53 / n of their rows, where the same update of W errs by less than
// 2^-106 of each row: the pair W = V^T A^T holds to the double-double unit
// of each row throughout.  Returns true when the second step settled every
// pair with changes that small: what is left of W^T W off its diagonal is
// then their second-order terms (below 2^-106 of |w_i| |w_j|) and the Gram
// matrix's own rounding errors, the level at which the rotations' test
// stops, so no sweep is needed.  A zero or tiny row (a zero singular
// value, known only as rounding noise) is never settled this way: the
// rotations make it orthogonal to the others relative to its own norm.
static inline bool refine_basis(double *wt, size_t m, size_t n, double *vt, double eps) {
    std::vector<double> a_t(wt, wt + 2 * n * m), gt(n * n);
    quadrel_compensated_matmul(vt, a_t.data(), wt, n, n, m);
    bool settled = false;
    for (int step = 0; step < 2; ++step) {
        settled = true;
        const double big = refine_correction(wt, m, n, vt, gt.data(), eps, settled);
        add_small_product(gt.data(), vt, n, n);
        settled = settled && big * (double)n <= 0x1p-53;
        if (big * (double)n <= 0x1p-53)
            add_small_product(gt.data(), wt, n, m);
        else
            quadrel_compensated_matmul(vt, a_t.data(), wt, n, n, m);
    }
    return settled;
}

}  // namespace quadrel_decompositions_detail

// Singular values by one-sided Jacobi (Hestenes): the n rows of wt (m values
// each; wt = A^T for A m x n, m >= n) are rotated in pairs until mutually
// orthogonal, the same rotations applied to the n x n rows of vt (orthonormal
// on entry: the identity, or, with `from_basis`, a float64 basis of right
// singular vectors, which one step of refine_basis takes to within about
// 1e-32 of the answer by matrix products, wt becoming V^T A^T).
// On exit row j of wt is sigma_j u_j^T, sigma_j = |row j| in s, and row j
// of vt is v_j^T (unsorted).  A pair is rotated unless
// |w_p . w_q| <= sqrt(m) 2^-104 |w_p| |w_q| (the size of the dot product's
// own rounding errors, as LAPACK's Jacobi SVD takes sqrt(m) eps); a pair
// neither of whose rows has been rotated since it last passed that test is
// not tested again.  Returns the number of sweeps (0 when the refinement
// settled every pair), or -1 when 60 did not converge.
static inline int quadrel_linalg_svd_jacobi(double *wt, size_t m, size_t n, double *s, double *vt, bool from_basis) {
    using namespace quadrel_decompositions_detail;
    if (!finite(wt, m * n)) return -1;
    const double eps = 0x1p-104 * sqrt((double)m);
    // from a basis the refinement did not settle, the first sweep reads the
    // dot products of rows not yet rotated from their Gram matrix (half a
    // product's work, against n (n - 1) / 2 separate dot products)
    std::vector<double> gram;
    if (from_basis) {
        if (refine_basis(wt, m, n, vt, eps)) {
            for (size_t j = 0; j < n; ++j) put(s, j, quadrel_sqrt(quadrel_batch_dot(wt + 2 * j * m, wt + 2 * j * m, m)));
            return 0;
        }
        gram.resize(2 * n * n);
        quadrel_compensated_gram(wt, gram.data(), n, m);
    }
    std::vector<double> t1(2 * std::max(m, n)), t2(2 * std::max(m, n)), norm2(2 * n);
    // the sweep in which each row was last rotated (0: before the first)
    std::vector<int> rotated_in(n, 0);
    for (size_t j = 0; j < n; ++j)
        put(norm2.data(), j, from_basis ? at(gram.data(), j * n + j) : quadrel_batch_dot(wt + 2 * j * m, wt + 2 * j * m, m));
    for (int sweep = 1; sweep <= 60; ++sweep) {
        bool rotated = false;
        for (size_t p = 0; p + 1 < n; ++p)
            for (size_t qq = p + 1; qq < n; ++qq) {
                // tested in the last sweep, and neither row rotated since
                if (sweep > 1 && rotated_in[p] < sweep - 1 && rotated_in[qq] < sweep - 1) continue;
                double *wp = wt + 2 * p * m, *wq = wt + 2 * qq * m;
                quadrel alpha = at(norm2.data(), p), beta = at(norm2.data(), qq);
                const bool unrotated = from_basis && rotated_in[p] == 0 && rotated_in[qq] == 0;
                quadrel gamma = unrotated ? at(gram.data(), p * n + qq) : quadrel_batch_dot(wp, wq, m);
                if (fabs(hi(gamma)) <= eps * sqrt(hi(alpha)) * sqrt(hi(beta))) continue;
                rotated = true;
                rotated_in[p] = rotated_in[qq] = sweep;
                quadrel t = jacobi_tangent(quadrel_div(quadrel_sub(beta, alpha), quadrel_mul(q(2.0), gamma)));
                quadrel c = quadrel_div(q(1.0), quadrel_sqrt(quadrel_add(q(1.0), quadrel_mul(t, t))));
                quadrel sn = quadrel_mul(t, c);
                rotate(wp, wq, c, sn, t1.data(), t2.data(), m);
                rotate(vt + 2 * p * n, vt + 2 * qq * n, c, sn, t1.data(), t2.data(), n);
                // the rotated norms from the 2 x 2 Gram matrix lose accuracy
                // for small columns: recompute them
                put(norm2.data(), p, quadrel_batch_dot(wp, wp, m));
                put(norm2.data(), qq, quadrel_batch_dot(wq, wq, m));
            }
        if (!rotated) {
            for (size_t j = 0; j < n; ++j) put(s, j, quadrel_sqrt(at(norm2.data(), j)));
            return sweep;
        }
    }
    return -1;
}

QUADREL_STRICT_FP_END

#endif
