// Helpers of the Eigen tests: linear systems solved in MPFR at 1000 bits,
// and random well-conditioned matrices and vectors of float128 values.
#ifndef QUADREL_TESTS_EIGEN_SYSTEMS_H
#define QUADREL_TESTS_EIGEN_SYSTEMS_H

#include <Eigen/Dense>
#include <vector>

#include "mpfr_ref.h"
#include "quadrel_eigen.hpp"

namespace eigen_systems {

using duon::complex128;
using duon::float128;

using MatrixQ = Eigen::Matrix<float128, Eigen::Dynamic, Eigen::Dynamic>;
using VectorQ = Eigen::Matrix<float128, Eigen::Dynamic, 1>;
using MatrixC = Eigen::Matrix<complex128, Eigen::Dynamic, Eigen::Dynamic>;
using VectorC = Eigen::Matrix<complex128, Eigen::Dynamic, 1>;

// An n x n system in MPFR numbers, solved by Gaussian elimination with
// partial pivoting at 1000 bits: far beyond what the comparisons need.
struct MpSystem {
    // Order of the system, taken from m.rows(); the matrix is treated as square.
    int n;
    // Each element is initialised to 1000 bits in the constructor and cleared in the destructor.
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
    // Copying is deleted because a memberwise copy would duplicate the MPFR structs, and both
    // destructors would then clear the same limb storage.
    MpSystem(const MpSystem &) = delete;
    mpfr_ptr at(int i, int j) { return &a[(size_t)i * n + j]; }
    mpfr_ptr x(int i) { return &b[(size_t)i]; }
    // Whatever precision set_exact leaves dst at, mpfr_prec_round brings it back to 1000 bits
    // (rounding to nearest if needed), so solve works at one precision throughout.
    static void set(mpfr_ptr dst, const float128 &v) {
        qtest::set_exact(dst, v.data);
        mpfr_prec_round(dst, 1000, MPFR_RNDN);
    }

    // b becomes the solution
    void solve() {
        qtest::Mp f(1000), t(1000);
        for (int k = 0; k < n; ++k) {
            // Partial pivoting: p ends at the row whose entry in column k has the largest
            // magnitude, and the whole row and its right-hand side are swapped into place.
            int p = k;
            for (int i = k + 1; i < n; ++i)
                if (mpfr_cmpabs(at(i, k), at(p, k)) > 0) p = i;
            for (int j = 0; j < n; ++j) mpfr_swap(at(k, j), at(p, j));
            mpfr_swap(x(k), x(p));
            for (int i = k + 1; i < n; ++i) {
                mpfr_div(f, at(i, k), at(k, k), MPFR_RNDN);
                // Columns left of k are already eliminated in both rows, so the update starts at
                // k.
                for (int j = k; j < n; ++j) {
                    mpfr_mul(t, f, at(k, j), MPFR_RNDN);
                    mpfr_sub(at(i, j), at(i, j), t, MPFR_RNDN);
                }
                mpfr_mul(t, f, x(k), MPFR_RNDN);
                mpfr_sub(x(i), x(i), t, MPFR_RNDN);
            }
        }
        // Back substitution from the last row overwrites x(i) in place, using the x(j) with j > i
        // that are already solved.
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
inline double relative_error(const std::vector<float128> &x, MpSystem &ref) {
    // d is wide so that subtracting the 1000-bit reference from the float128 loses little; only
    // the two maxima are kept, at 64 bits. For example, ref (2, -4) and x (2.001, -4) give 0.001 /
    // 4 = 2.5e-4.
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

// Eigen's vector storage is contiguous, so its data range copies every entry in order.
inline std::vector<float128> as_vector(const VectorQ &v) { return std::vector<float128>(v.data(), v.data() + v.size()); }

inline MatrixQ well_conditioned(int n, uint64_t seed) {
    qtest::Rng rng(seed);
    MatrixQ a(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a(i, j) = float128(rng.near(rng.uniform(-1.0, 1.0))) + (i == j ? n : 0);
    return a;
}

inline VectorQ random_vector(int n, uint64_t seed) {
    // The same seed gives the same values, which keeps each system reproducible.
    qtest::Rng rng(seed);
    VectorQ v(n);
    for (int i = 0; i < n; ++i) v(i) = float128(rng.near(rng.uniform(-1.0, 1.0)));
    return v;
}

}  // namespace eigen_systems

#endif
