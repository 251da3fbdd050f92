// The matrix decompositions against exact MPFR arithmetic: each one
// reproduces its matrix within the double-double backward-error bound, its
// orthogonal factors are orthonormal to that precision, the solves have
// small exact residuals, and the extra-precise residual is correct far below
// the double-double unit.  Sizes cross the LU's block boundary.
#include <gtest/gtest.h>

#include <vector>

#include "mpfr_ref.h"
#include "quadrel_decompositions.h"

namespace {

using qtest::Mp;
using Mat = std::vector<double>;
const double u = 0x1p-104;

quadrel get(const Mat &a, size_t cols, size_t i, size_t j) {
    return quadrel_from_hi_lo(a[2 * (i * cols + j)], a[2 * (i * cols + j) + 1]);
}

Mat random_matrix(qtest::Rng &rng, size_t rows, size_t cols) {
    Mat a(2 * rows * cols);
    for (size_t i = 0; i < rows * cols; ++i) quadrel_extract(rng.near(rng.uniform(-1, 1)), &a[2 * i], &a[2 * i + 1]);
    return a;
}

Mat transpose(const Mat &a, size_t rows, size_t cols) {
    Mat t(a.size());
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < cols; ++j) quadrel_extract(get(a, cols, i, j), &t[2 * (j * rows + i)], &t[2 * (j * rows + i) + 1]);
    return t;
}

// sum_k x(k) y(k), exactly enough (800 bits for values near 1), into s;
// the sum of |x(k) y(k)| into mag
template <class X, class Y> void exact_dot(mpfr_t s, mpfr_t mag, size_t n, X x, Y y) {
    Mp a, b, p(800);
    mpfr_set_zero(s, 1);
    mpfr_set_zero(mag, 1);
    for (size_t k = 0; k < n; ++k) {
        qtest::set_exact(a, x(k));
        qtest::set_exact(b, y(k));
        mpfr_mul(p, a, b, MPFR_RNDN);
        mpfr_add(s, s, p, MPFR_RNDN);
        mpfr_abs(p, p, MPFR_RNDN);
        mpfr_add(mag, mag, p, MPFR_RNDN);
    }
}

// max over entries of |c_ij - sum_k x(i, k) y(k, j)| / scale, in units of u,
// where scale is the largest sum_k |x(i, k) y(k, j)|, and |c| too when given
template <class C, class X, class Y>
double product_error(size_t rows, size_t cols, size_t inner, C c, X x, Y y) {
    Mp s(800), mag(800), e(800);
    double worst = 0, scale = 0;
    std::vector<double> diff;
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < cols; ++j) {
            exact_dot(s, mag, inner, [&](size_t k) { return x(i, k); }, [&](size_t k) { return y(k, j); });
            qtest::set_exact(e, c(i, j));
            mpfr_sub(e, e, s, MPFR_RNDN);
            diff.push_back(fabs(mpfr_get_d(e, MPFR_RNDN)));
            scale = std::max(scale, mpfr_get_d(mag, MPFR_RNDN));
        }
    for (double d : diff) worst = std::max(worst, d);
    return worst / scale / u;
}

quadrel zero() { return quadrel_from_double(0.0); }
quadrel one() { return quadrel_from_double(1.0); }

TEST(Residual, StaysCorrectBelowTheDoubleDoubleUnit) {
    qtest::Rng rng(11);
    const size_t n = 30;
    Mat a = random_matrix(rng, n, n), x = random_matrix(rng, 1, n), b(2 * n), r(2 * n);
    Mp s(800), mag(800), e(800);
    // b = A x rounded to double-double: the residual is about 1e-32 |b|
    for (size_t i = 0; i < n; ++i) {
        exact_dot(s, mag, n, [&](size_t k) { return get(a, n, i, k); }, [&](size_t k) { return get(x, n, 0, k); });
        quadrel_extract(qtest::round_to_quadrel(s), &b[2 * i], &b[2 * i + 1]);
    }
    quadrel_linalg_residual(a.data(), x.data(), b.data(), r.data(), n, n);
    for (size_t i = 0; i < n; ++i) {
        exact_dot(s, mag, n, [&](size_t k) { return get(a, n, i, k); }, [&](size_t k) { return get(x, n, 0, k); });
        qtest::set_exact(e, get(b, n, 0, i));
        mpfr_sub(s, e, s, MPFR_RNDN);  // the exact residual
        qtest::set_exact(e, get(r, n, 0, i));
        mpfr_sub(e, e, s, MPFR_RNDN);
        const double bound = 0x1p-150 * n * mpfr_get_d(mag, MPFR_RNDN) + u * fabs(mpfr_get_d(s, MPFR_RNDN));
        EXPECT_LE(fabs(mpfr_get_d(e, MPFR_RNDN)), bound) << "row " << i;
    }
}

TEST(Residual, SameBitsOnBothWidthsAndScalarStepsForHugeRows) {
    qtest::Rng rng(12);
    const size_t n = 21;  // two blocks of eight and a tail
    Mat a = random_matrix(rng, 3, n), x = random_matrix(rng, 1, n), b = random_matrix(rng, 1, 3);
    for (size_t j = 0; j < n; ++j) a[2 * (2 * n + j)] *= 1e305;  // row 2: the vector splits overflow
    Mat wide(6), narrow(6);
    quadrel_linalg_residual(a.data(), x.data(), b.data(), wide.data(), 3, n);
    quadrel_batch_force_sse2(true);
    quadrel_linalg_residual(a.data(), x.data(), b.data(), narrow.data(), 3, n);
    quadrel_batch_force_sse2(false);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(qtest::bits(wide[i]), qtest::bits(narrow[i]));
    Mp s(800), mag(800), e(800);
    for (size_t i = 0; i < 3; ++i) {
        exact_dot(s, mag, n, [&](size_t k) { return get(a, n, i, k); }, [&](size_t k) { return get(x, n, 0, k); });
        qtest::set_exact(e, get(b, n, 0, i));
        mpfr_sub(s, e, s, MPFR_RNDN);
        EXPECT_LE(qtest::rel_err_units(get(wide, 1, i, 0), s), 4.0) << "row " << i;
    }
}

// The compensated product: within its bound against MPFR, the same bits on
// both widths, shapes that leave partial register blocks, the Gram matrix
// as the product's upper triangle mirrored, and operands too large to split
// handed to quadrel_batch_matmul.
struct ProductCase {
    size_t m, k, n;
};

class CompensatedMatmul : public ::testing::TestWithParam<ProductCase> {};

TEST_P(CompensatedMatmul, StaysWithinItsBoundOnBothWidths) {
    const size_t m = GetParam().m, k = GetParam().k, n = GetParam().n;
    qtest::Rng rng(m * 10000 + k * 100 + n);
    Mat a = random_matrix(rng, m, k), b = random_matrix(rng, k, n), c(2 * m * n), narrow(2 * m * n);
    quadrel_compensated_matmul(a.data(), b.data(), c.data(), m, k, n);
    quadrel_batch_force_sse2(true);
    quadrel_compensated_matmul(a.data(), b.data(), narrow.data(), m, k, n);
    quadrel_batch_force_sse2(false);
    for (size_t i = 0; i < c.size(); ++i) ASSERT_EQ(qtest::bits(c[i]), qtest::bits(narrow[i])) << i;
    // (9k + 13) 2^-106 sum |a b| + 2^-106 |exact|, in units of u = 2^-104
    EXPECT_LE(product_error(m, n, k, [&](size_t i, size_t j) { return get(c, n, i, j); },
                            [&](size_t i, size_t p) { return get(a, k, i, p); },
                            [&](size_t p, size_t j) { return get(b, n, p, j); }),
              (9 * k + 14) / 4.0);
    Mat g(2 * m * m), at = transpose(a, m, k), full(2 * m * m);
    quadrel_compensated_gram(a.data(), g.data(), m, k);
    quadrel_compensated_matmul(a.data(), at.data(), full.data(), m, k, m);
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < m; ++j)
            for (size_t h = 0; h < 2; ++h) {
                const size_t lo = std::min(i, j), hi = std::max(i, j);
                ASSERT_EQ(qtest::bits(g[2 * (i * m + j) + h]), qtest::bits(full[2 * (lo * m + hi) + h])) << i << "," << j;
            }
}

INSTANTIATE_TEST_SUITE_P(Shapes, CompensatedMatmul,
                         ::testing::Values(ProductCase{1, 1, 1}, ProductCase{7, 13, 5}, ProductCase{3, 130, 9},
                                           ProductCase{33, 70, 17}));

TEST(CompensatedMatmul, HandsOperandsTooLargeToSplitToTheBatchProduct) {
    qtest::Rng rng(5);
    const size_t m = 4, k = 6, n = 5;
    Mat a = random_matrix(rng, m, k), b = random_matrix(rng, k, n), c(2 * m * n), ref(2 * m * n);
    a[0] = ldexp(a[0], 600), a[1] = ldexp(a[1], 600);
    quadrel_compensated_matmul(a.data(), b.data(), c.data(), m, k, n);
    quadrel_batch_matmul(a.data(), b.data(), ref.data(), m, k, n);
    for (size_t i = 0; i < c.size(); ++i) EXPECT_EQ(qtest::bits(c[i]), qtest::bits(ref[i])) << i;
}

struct LuCase {
    size_t n, block;
};

class Lu : public ::testing::TestWithParam<LuCase> {};

TEST_P(Lu, ReproducesThePermutedMatrixAndSolves) {
    const size_t n = GetParam().n;
    qtest::Rng rng(n);
    Mat a = random_matrix(rng, n, n), f = a;
    std::vector<int64_t> piv(n);
    ASSERT_EQ(quadrel_linalg_lu(f.data(), n, piv.data(), GetParam().block), 0);
    Mat pa = a;  // P A: the recorded exchanges in order
    for (size_t i = 0; i < n; ++i)
        for (size_t c = 0; c < 2 * n; ++c) std::swap(pa[2 * i * n + c], pa[2 * piv[i] * n + c]);
    auto l = [&](size_t i, size_t k) { return k < i ? get(f, n, i, k) : k == i ? one() : zero(); };
    auto up = [&](size_t k, size_t j) { return k <= j ? get(f, n, k, j) : zero(); };
    EXPECT_LE(product_error(n, n, n, [&](size_t i, size_t j) { return get(pa, n, i, j); }, l, up), 2.0 * n);

    Mat x = random_matrix(rng, 1, n), b = x;
    quadrel_linalg_lu_solve(f.data(), piv.data(), n, x.data());
    // backward error of the solve: |b - A x| against |A| |x|
    auto xs = [&](size_t k, size_t) { return get(x, n, 0, k); };
    auto bs = [&](size_t i, size_t) { return get(b, n, 0, i); };
    EXPECT_LE(product_error(n, 1, n, bs, [&](size_t i, size_t k) { return get(a, n, i, k); }, xs), 4.0 * n);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Lu, ::testing::Values(LuCase{1, 48}, LuCase{7, 48}, LuCase{23, 5}, LuCase{60, 48}));

TEST(Lu, ReportsTheFirstZeroPivot) {
    const size_t n = 4;
    Mat a(2 * n * n, 0.0);
    std::vector<int64_t> piv(n);
    EXPECT_EQ(quadrel_linalg_lu(a.data(), n, piv.data()), 1);
    // rows 0 and 2 equal: the third pivot vanishes exactly
    const double rows[4][4] = {{1, 2, 3, 4}, {0, 1, 5, 2}, {1, 2, 3, 4}, {2, 0, 1, 1}};
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) a[2 * (i * n + j)] = rows[i][j];
    EXPECT_EQ(quadrel_linalg_lu(a.data(), n, piv.data()), 4);
}

TEST(Cholesky, ReproducesAPositiveDefiniteMatrix) {
    const size_t n = 25;
    qtest::Rng rng(5);
    Mat b = random_matrix(rng, n, n), a(2 * n * n);
    quadrel_batch_matmul(b.data(), transpose(b, n, n).data(), a.data(), n, n, n);
    for (size_t i = 0; i < n; ++i)  // symmetric bit for bit
        for (size_t j = 0; j < i; ++j) quadrel_extract(get(a, n, j, i), &a[2 * (i * n + j)], &a[2 * (i * n + j) + 1]);
    Mat l = a;
    ASSERT_EQ(quadrel_linalg_cholesky(l.data(), n), 0);
    auto ls = [&](size_t i, size_t k) { return get(l, n, i, k); };
    auto lt = [&](size_t k, size_t j) { return get(l, n, j, k); };
    EXPECT_LE(product_error(n, n, n, [&](size_t i, size_t j) { return get(a, n, i, j); }, ls, lt), 2.0 * n);
    EXPECT_EQ(qtest::hi_of(get(l, n, 0, 1)), 0.0);  // zeros above the diagonal
}

TEST(Cholesky, ReportsTheFirstMinorThatIsNotPositive) {
    const double rows[3][3] = {{4, 2, 0}, {2, 1, 0}, {0, 0, 1}};  // second minor exactly zero
    Mat a(18, 0.0);
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) a[2 * (i * 3 + j)] = rows[i][j];
    EXPECT_EQ(quadrel_linalg_cholesky(a.data(), 3), 2);
}

struct Shape {
    size_t m, n, nb;  // nb: the QR's panel width
};

class Qr : public ::testing::TestWithParam<Shape> {};

TEST_P(Qr, GivesOrthonormalQAndReproducesA) {
    const size_t m = GetParam().m, n = GetParam().n, k = std::min(m, n);
    qtest::Rng rng(m * 100 + n);
    Mat a = random_matrix(rng, m, n), f = transpose(a, m, n), tau(2 * k), qt(2 * m * m);
    quadrel_linalg_qr(f.data(), m, n, tau.data(), GetParam().nb);
    quadrel_linalg_qr_form_qt(f.data(), tau.data(), m, n, qt.data(), m, GetParam().nb);
    auto qs = [&](size_t i, size_t c) { return get(qt, m, c, i); };
    auto qts = [&](size_t c, size_t i) { return get(qt, m, c, i); };
    auto eye = [&](size_t i, size_t j) { return i == j ? one() : zero(); };
    EXPECT_LE(product_error(m, m, m, eye, qts, qs), 4.0 * m);
    auto r = [&](size_t i, size_t j) { return i <= j && i < k ? get(f, m, j, i) : zero(); };
    EXPECT_LE(product_error(m, n, m, [&](size_t i, size_t j) { return get(a, n, i, j); }, qs, r), 8.0 * m);
    // Q^T applied to A's columns gives R
    Mat y = transpose(a, m, n);
    quadrel_linalg_qr_apply_qt(f.data(), tau.data(), m, n, y.data(), n);
    for (size_t j = 0; j < n; ++j)
        for (size_t i = 0; i < m; ++i)
            EXPECT_LE(fabs(qtest::hi_of(quadrel_sub(get(y, m, j, i), r(i, j)))), 8.0 * m * u) << i << "," << j;
}

// one panel (n < nb), and panels with a partial last one: tall (m >> n),
// wide, square
INSTANTIATE_TEST_SUITE_P(Shapes, Qr,
                         ::testing::Values(Shape{20, 12, 32}, Shape{12, 20, 32}, Shape{15, 15, 32}, Shape{1, 3, 32},
                                           Shape{60, 11, 4}, Shape{10, 27, 4}, Shape{45, 45, 8}, Shape{70, 40, 32}));

// |A v_i - lambda_i v_i| for the rows of vt, and |V V^T - I|, in units of u |A|_F
void check_eigenpairs(const Mat &a, const Mat &w, const Mat &vt, size_t n) {
    double norm = sqrt(qtest::hi_of(quadrel_batch_dot(a.data(), a.data(), n * n)));
    for (size_t i = 0; i < n; ++i) {
        Mat r(2 * n);
        Mat lv(2 * n);
        for (size_t j = 0; j < n; ++j)
            quadrel_extract(quadrel_mul(get(w, 1, i, 0), get(vt, n, i, j)), &lv[2 * j], &lv[2 * j + 1]);
        quadrel_linalg_residual(a.data(), vt.data() + 2 * n * i, lv.data(), r.data(), n, n);
        for (size_t j = 0; j < n; ++j) EXPECT_LE(fabs(r[2 * j]), 4.0 * n * u * norm) << "pair " << i;
    }
    auto v = [&](size_t j, size_t c) { return get(vt, n, c, j); };
    auto vts = [&](size_t c, size_t j) { return get(vt, n, c, j); };
    EXPECT_LE(product_error(n, n, n, [&](size_t i, size_t j) { return i == j ? one() : zero(); }, vts, v), 4.0 * n);
}

TEST(EighJacobi, FindsEigenpairsOfAnIndefiniteMatrix) {
    const size_t n = 12;
    qtest::Rng rng(3);
    Mat b = random_matrix(rng, n, n), a(2 * n * n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) quadrel_extract(quadrel_add(get(b, n, i, j), get(b, n, j, i)), &a[2 * (i * n + j)], &a[2 * (i * n + j) + 1]);
    Mat work = a, w(2 * n), vt(2 * n * n, 0.0);
    for (size_t i = 0; i < n; ++i) vt[2 * (i * n + i)] = 1;
    ASSERT_GT(quadrel_linalg_eigh_jacobi(work.data(), n, w.data(), vt.data(), false), 0);
    check_eigenpairs(a, w, vt, n);
    // from a basis correct to double precision only (the leading parts)
    Mat start = vt;
    for (size_t i = 1; i < start.size(); i += 2) start[i] = 0;
    work = a;
    int sweeps = quadrel_linalg_eigh_jacobi(work.data(), n, w.data(), start.data(), true);
    EXPECT_GT(sweeps, 0);
    EXPECT_LE(sweeps, 3);
    check_eigenpairs(a, w, start, n);
}

// A v_j = w_j (= sigma_j u_j) and |w_j| = sigma_j against MPFR, V
// orthonormal, the rows w_j mutually orthogonal relative to their norms
void check_singular_triplets(const Mat &a, const Mat &wt, const Mat &s, const Mat &vt, size_t m, size_t n) {
    double norm = sqrt(qtest::hi_of(quadrel_batch_dot(a.data(), a.data(), m * n)));
    for (size_t j = 0; j < n; ++j) {
        Mat r(2 * m);
        quadrel_linalg_residual(a.data(), vt.data() + 2 * n * j, wt.data() + 2 * m * j, r.data(), m, n);
        for (size_t i = 0; i < m; ++i) EXPECT_LE(fabs(r[2 * i]), 8.0 * n * u * norm) << j;
        Mp s2(800), mag(800), sj;
        exact_dot(s2, mag, m, [&](size_t i) { return get(wt, m, j, i); }, [&](size_t i) { return get(wt, m, j, i); });
        mpfr_sqrt(s2, s2, MPFR_RNDN);
        if (qtest::hi_of(get(s, 1, j, 0)) > 0) EXPECT_LE(qtest::rel_err_units(get(s, 1, j, 0), s2), 8.0);
    }
    auto v = [&](size_t j, size_t c) { return get(vt, n, c, j); };
    auto vts = [&](size_t c, size_t j) { return get(vt, n, c, j); };
    EXPECT_LE(product_error(n, n, n, [&](size_t i, size_t j) { return i == j ? one() : zero(); }, vts, v), 4.0 * n);
    for (size_t p = 0; p < n; ++p)
        for (size_t q = p + 1; q < n; ++q) {
            double g = qtest::hi_of(quadrel_batch_dot(wt.data() + 2 * m * p, wt.data() + 2 * m * q, m));
            EXPECT_LE(fabs(g), 2 * sqrt((double)m) * u * qtest::hi_of(get(s, 1, p, 0)) * qtest::hi_of(get(s, 1, q, 0)));
        }
}

Mat identity(size_t n) {
    Mat e(2 * n * n, 0.0);
    for (size_t i = 0; i < n; ++i) e[2 * (i * n + i)] = 1;
    return e;
}

TEST(SvdJacobi, FindsSingularTriplets) {
    const size_t m = 15, n = 10;
    qtest::Rng rng(8);
    Mat a = random_matrix(rng, m, n), wt = transpose(a, m, n), s(2 * n), vt = identity(n);
    ASSERT_GT(quadrel_linalg_svd_jacobi(wt.data(), m, n, s.data(), vt.data(), false), 0);
    check_singular_triplets(a, wt, s, vt, m, n);
}

// From a basis correct to double precision only (the leading parts of the
// answer from the identity), the refinement by products settles every pair
// without a sweep: on a random matrix across the products' blocks, on one
// whose columns are graded over 28 orders of magnitude (the small singular
// values keep their relative accuracy), and on one of rank n - 2 (exactly
// repeated zero singular values, left to the rotations).
struct SvdCase {
    const char *name;
    size_t m, n;
    int kind;  // 0 random, 1 graded columns, 2 rank-deficient
};

class SvdFromBasis : public ::testing::TestWithParam<SvdCase> {};

TEST_P(SvdFromBasis, RefinesAFloat64Basis) {
    const size_t m = GetParam().m, n = GetParam().n;
    qtest::Rng rng(m + n);
    Mat a = random_matrix(rng, m, n);
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < n; ++j) {
            double *e = &a[2 * (i * n + j)];
            if (GetParam().kind == 1) e[0] = ldexp(e[0], -12 * (int)j), e[1] = ldexp(e[1], -12 * (int)j);
            if (GetParam().kind == 2) {  // integers; the last two columns c0 + c1 and c0 + 2 c1
                const double *row = &a[2 * i * n];
                e[0] = j + 2 < n ? floor(8 * e[0]) : row[0] + (double)(j + 3 - n) * row[2];
                e[1] = 0;
            }
        }
    Mat wt = transpose(a, m, n), s(2 * n), vt = identity(n);
    ASSERT_GT(quadrel_linalg_svd_jacobi(wt.data(), m, n, s.data(), vt.data(), false), 0);
    Mat s_ref = s;
    for (size_t i = 1; i < vt.size(); i += 2) vt[i] = 0;
    wt = transpose(a, m, n);
    const int sweeps = quadrel_linalg_svd_jacobi(wt.data(), m, n, s.data(), vt.data(), true);
    ASSERT_GE(sweeps, 0);
    if (GetParam().kind != 2) EXPECT_EQ(sweeps, 0);
    check_singular_triplets(a, wt, s, vt, m, n);
    double smax = 0;  // the singular values come unsorted
    for (size_t j = 0; j < n; ++j) smax = std::max(smax, qtest::hi_of(get(s_ref, 1, j, 0)));
    for (size_t j = 0; j < n; ++j) {
        const double x = qtest::hi_of(get(s, 1, j, 0)), ref = qtest::hi_of(get(s_ref, 1, j, 0));
        if (ref <= 8.0 * n * u * smax)  // a zero singular value
            EXPECT_LE(x, 8.0 * n * u * smax) << j;
        else
            EXPECT_LE(fabs(qtest::hi_of(quadrel_sub(get(s, 1, j, 0), get(s_ref, 1, j, 0)))), 1e-29 * ref) << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SvdFromBasis,
                         ::testing::Values(SvdCase{"random", 45, 37, 0}, SvdCase{"graded", 12, 8, 1},
                                           SvdCase{"rank_deficient", 10, 7, 2}),
                         [](const ::testing::TestParamInfo<SvdCase> &info) { return std::string(info.param.name); });

}  // namespace
