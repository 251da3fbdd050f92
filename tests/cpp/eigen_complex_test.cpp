// Eigen with complex128 scalars, and std::complex of float128: the
// decompositions against the same system over the reals solved by MPFR at
// 1000 bits, or by their residuals.
#include <gtest/gtest.h>

#include <Eigen/Eigenvalues>

#include "eigen_systems.h"

using namespace eigen_systems;

namespace {

// a = re + i scale im and b = bre + i bim, the real parts well conditioned
// and random from seeds seed .. seed + 3
struct ComplexSystem {
    MatrixQ re, im;
    VectorQ bre, bim;
    MatrixC a;
    VectorC b;
    ComplexSystem(int n, uint64_t seed, double scale)
        : re(well_conditioned(n, seed)), im(well_conditioned(n, seed + 1)), bre(random_vector(n, seed + 2)),
          bim(random_vector(n, seed + 3)), a(n, n), b(n) {
        for (int i = 0; i < n; ++i) {
            b(i) = complex128(bre(i), bim(i));
            for (int j = 0; j < n; ++j) a(i, j) = complex128(re(i, j), im(i, j) * scale);
        }
    }
};

TEST(Eigen, Complex128LuSolve) {
    const int n = 8;
    const ComplexSystem sys(n, 21, 0.5);
    const MatrixQ &re = sys.re, &im = sys.im;
    const VectorQ &bre = sys.bre, &bim = sys.bim;
    const MatrixC &a = sys.a;
    const VectorC &b = sys.b;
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
    const ComplexSystem sys(n, 31, 0.25);
    const MatrixC &a = sys.a;
    const VectorC &b = sys.b;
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
