// Eigen with float128 scalars: the decompositions solve the stored systems
// to the accuracy their condition allows, against solutions computed by
// MPFR at 1000 bits.  (The complex128 scalars: eigen_complex_test.cpp.)
#include <gtest/gtest.h>

#include "eigen_systems.h"

using namespace eigen_systems;

namespace {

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

}  // namespace
