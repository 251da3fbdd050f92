// Eigen with float128 and complex128 scalars: the decompositions solve the
// stored systems to the accuracy their condition allows, against solutions
// computed by MPFR at 1000 bits.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#include <vector>

#include "mpfr_ref.h"
#include "quadrel_eigen.hpp"

using duon::complex128;
using duon::float128;

namespace {

using MatrixQ = Eigen::Matrix<float128, Eigen::Dynamic, Eigen::Dynamic>;
using VectorQ = Eigen::Matrix<float128, Eigen::Dynamic, 1>;
using MatrixC = Eigen::Matrix<complex128, Eigen::Dynamic, Eigen::Dynamic>;
using VectorC = Eigen::Matrix<complex128, Eigen::Dynamic, 1>;

// An n x n system in MPFR numbers, solved by Gaussian elimination with
// partial pivoting at 1000 bits: far beyond what the comparisons need.
struct MpSystem {
    int n;
    std::vector<__mpfr_struct> a, b;  // row-major matrix, right-hand side
    MpSystem(const MatrixQ &m, const VectorQ &rhs) : n((int)m.rows()), a((size_t)n * n), b((size_t)n) {
        for (auto &v : a) mpfr_init2(&v, 1000);
        for (auto &v : b) mpfr_init2(&v, 1000);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) set(at(i, j), m(i, j));
            set(x(i), rhs(i));
        }
    }
    ~MpSystem() {
        for (auto &v : a) mpfr_clear(&v);
        for (auto &v : b) mpfr_clear(&v);
    }
    MpSystem(const MpSystem &) = delete;
    mpfr_ptr at(int i, int j) { return &a[(size_t)i * n + j]; }
    mpfr_ptr x(int i) { return &b[(size_t)i]; }
    static void set(mpfr_ptr dst, const float128 &v) {
        qtest::set_exact(dst, v.data);
        mpfr_prec_round(dst, 1000, MPFR_RNDN);
    }

    // b becomes the solution
    void solve() {
        qtest::Mp f(1000), t(1000);
        for (int k = 0; k < n; ++k) {
            int p = k;
            for (int i = k + 1; i < n; ++i)
                if (mpfr_cmpabs(at(i, k), at(p, k)) > 0) p = i;
            for (int j = 0; j < n; ++j) mpfr_swap(at(k, j), at(p, j));
            mpfr_swap(x(k), x(p));
            for (int i = k + 1; i < n; ++i) {
                mpfr_div(f, at(i, k), at(k, k), MPFR_RNDN);
                for (int j = k; j < n; ++j) {
                    mpfr_mul(t, f, at(k, j), MPFR_RNDN);
                    mpfr_sub(at(i, j), at(i, j), t, MPFR_RNDN);
                }
                mpfr_mul(t, f, x(k), MPFR_RNDN);
                mpfr_sub(x(i), x(i), t, MPFR_RNDN);
            }
        }
        for (int i = n - 1; i >= 0; --i) {
            for (int j = i + 1; j < n; ++j) {
                mpfr_mul(t, at(i, j), x(j), MPFR_RNDN);
                mpfr_sub(x(i), x(i), t, MPFR_RNDN);
            }
            mpfr_div(x(i), x(i), at(i, i), MPFR_RNDN);
        }
    }
};

// max |x_i - ref_i| / max |ref_i|
double relative_error(const std::vector<float128> &x, MpSystem &ref) {
    qtest::Mp d(2400), err(64), top(64);
    for (size_t i = 0; i < x.size(); ++i) {
        qtest::set_exact(d, x[i].data);
        mpfr_sub(d, d, ref.x((int)i), MPFR_RNDN);
        mpfr_abs(d, d, MPFR_RNDN);
        if (mpfr_cmp(d, err) > 0) mpfr_set(err, d, MPFR_RNDN);
        mpfr_abs(d, ref.x((int)i), MPFR_RNDN);
        if (mpfr_cmp(d, top) > 0) mpfr_set(top, d, MPFR_RNDN);
    }
    mpfr_div(err, err, top, MPFR_RNDN);
    return mpfr_get_d(err, MPFR_RNDN);
}

std::vector<float128> as_vector(const VectorQ &v) { return std::vector<float128>(v.data(), v.data() + v.size()); }

TEST(Eigen, HilbertSolveOfOrder10) {
    const int n = 10;
    MatrixQ h(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) h(i, j) = float128(1.0) / (i + j + 1);
    VectorQ b = h * VectorQ::Ones(n);
    VectorQ x = h.partialPivLu().solve(b);

    MpSystem ref(h, b);
    ref.solve();
    // cond(H10) is 1.6e13: the error may reach about cond * epsilon = 8e-19
    EXPECT_LT(relative_error(as_vector(x), ref), 1e-17);
    // backward stable: the residual is at the level of epsilon
    VectorQ r = b - h * x;
    EXPECT_LT(r.norm() / (h.norm() * x.norm()), 1e-30);
    EXPECT_GT(r.norm(), float128(0.0));
}

MatrixQ well_conditioned(int n, uint64_t seed) {
    qtest::Rng rng(seed);
    MatrixQ a(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a(i, j) = float128(rng.near(rng.uniform(-1.0, 1.0))) + (i == j ? n : 0);
    return a;
}

VectorQ random_vector(int n, uint64_t seed) {
    qtest::Rng rng(seed);
    VectorQ v(n);
    for (int i = 0; i < n; ++i) v(i) = float128(rng.near(rng.uniform(-1.0, 1.0)));
    return v;
}

TEST(Eigen, QrAndLltSolveToFullPrecision) {
    const int n = 12;
    MatrixQ a = well_conditioned(n, 7);
    VectorQ b = random_vector(n, 8);

    VectorQ x_qr = a.householderQr().solve(b);
    MpSystem ref(a, b);
    ref.solve();
    EXPECT_LT(relative_error(as_vector(x_qr), ref), 1e-29);

    MatrixQ s = a.transpose() * a;  // symmetric positive definite, condition below 10
    VectorQ x_llt = s.llt().solve(b);
    MpSystem ref_s(s, b);
    ref_s.solve();
    EXPECT_LT(relative_error(as_vector(x_llt), ref_s), 1e-29);
    EXPECT_TRUE(s.llt().info() == Eigen::Success);
    // the factor reproduces the matrix
    MatrixQ l = s.llt().matrixL();
    EXPECT_LT((l * l.transpose() - s).norm() / s.norm(), float128(1e-30));
}

TEST(Eigen, Complex128LuSolve) {
    const int n = 8;
    MatrixQ re = well_conditioned(n, 21), im = well_conditioned(n, 22);
    VectorQ bre = random_vector(n, 23), bim = random_vector(n, 24);
    MatrixC a(n, n);
    VectorC b(n);
    for (int i = 0; i < n; ++i) {
        b(i) = complex128(bre(i), bim(i));
        for (int j = 0; j < n; ++j) a(i, j) = complex128(re(i, j), im(i, j) * 0.5);
    }
    VectorC x = a.partialPivLu().solve(b);

    // the same system over the reals: [re -im; im re] [xr; xi] = [bre; bim]
    MatrixQ big(2 * n, 2 * n);
    VectorQ rhs(2 * n);
    for (int i = 0; i < n; ++i) {
        rhs(i) = bre(i);
        rhs(n + i) = bim(i);
        for (int j = 0; j < n; ++j) {
            big(i, j) = re(i, j);
            big(n + i, n + j) = re(i, j);
            big(i, n + j) = -(im(i, j) * 0.5);
            big(n + i, j) = im(i, j) * 0.5;
        }
    }
    MpSystem ref(big, rhs);
    ref.solve();
    std::vector<float128> parts(2 * n);
    for (int i = 0; i < n; ++i) {
        parts[i] = x(i).real();
        parts[n + i] = x(i).imag();
    }
    EXPECT_LT(relative_error(parts, ref), 1e-29);
    // products of complex matrices agree with the real form
    VectorC ax = a * x;
    EXPECT_LT((ax - b).norm(), float128(1e-29));
}

// The complex decompositions over complex128, each checked by its residual
// relative to the matrix: within a few hundred units of 2^-106 for these
// well-conditioned matrices.
TEST(Eigen, Complex128Decompositions) {
    const int n = 6;
    MatrixQ re = well_conditioned(n, 31), im = well_conditioned(n, 32);
    VectorQ bre = random_vector(n, 33), bim = random_vector(n, 34);
    MatrixC a(n, n);
    VectorC b(n);
    for (int i = 0; i < n; ++i) {
        b(i) = complex128(bre(i), bim(i));
        for (int j = 0; j < n; ++j) a(i, j) = complex128(re(i, j), im(i, j) * 0.25);
    }
    const MatrixC h = a.adjoint() * a;  // Hermitian positive definite
    const float128 tol = 1e-29;
    auto residual = [](const MatrixC &m, const VectorC &x, const VectorC &rhs) {
        return (m * x - rhs).norm() / (m.norm() * x.norm());
    };
    EXPECT_LT(residual(a, a.householderQr().solve(b), b), tol);
    EXPECT_LT(residual(h, h.llt().solve(b), b), tol);
    EXPECT_LT(residual(h, h.ldlt().solve(b), b), tol);

    Eigen::SelfAdjointEigenSolver<MatrixC> hermitian(h);
    ASSERT_EQ(hermitian.info(), Eigen::Success);
    const MatrixC v = hermitian.eigenvectors();
    const MatrixC d = hermitian.eigenvalues().cast<complex128>().asDiagonal();
    EXPECT_LT((h * v - v * d).norm() / h.norm(), tol);

    Eigen::JacobiSVD<MatrixC> svd(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
    const MatrixC s = svd.singularValues().cast<complex128>().asDiagonal();
    EXPECT_LT((svd.matrixU() * s * svd.matrixV().adjoint() - a).norm() / a.norm(), tol);
    EXPECT_LT(residual(a, svd.solve(b), b), tol);

    // Eigen's general complex eigensolver works in std::complex of the real
    // scalar, whose division is the one of complex128
    using MatrixS = Eigen::Matrix<std::complex<float128>, Eigen::Dynamic, Eigen::Dynamic>;
    const MatrixS as = a.cast<std::complex<float128>>();
    Eigen::ComplexEigenSolver<MatrixS> general(as);
    ASSERT_EQ(general.info(), Eigen::Success);
    const MatrixS vs = general.eigenvectors();
    const MatrixS ds = general.eigenvalues().asDiagonal();
    EXPECT_LT(float128((as * vs - vs * ds).norm() / as.norm()), tol);

    // a complex matrix times a double or a float128 scalar
    const MatrixC twice = a * 2.0, also = 2.0 * a, real_factor = a * float128(2.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            EXPECT_TRUE(twice(i, j) == a(i, j) * complex128(2.0, 0.0));
            EXPECT_TRUE(also(i, j) == twice(i, j) && real_factor(i, j) == twice(i, j));
        }
}

TEST(StdComplexFloat128, DivisionDoesNotOverflowOrUnderflow) {
    using C = std::complex<float128>;
    const C tiny(float128(1e-300), float128(2e-300)), huge(float128(1e300), float128(-3e300));
    for (const C &z : {tiny, huge}) {
        const C q = z / z;
        EXPECT_TRUE(q.real() == float128(1.0)) << q.real().to_string();
        EXPECT_TRUE(q.imag() == float128(0.0)) << q.imag().to_string();
    }
}

}  // namespace
