// quadrel: duon::float128 and duon::complex128 as Eigen scalars.
//
//   #include "quadrel_eigen.hpp"
//   using MatrixQ = Eigen::Matrix<duon::float128, Eigen::Dynamic, Eigen::Dynamic>;
//   VectorQ x = A.partialPivLu().solve(b);
//
// Eigen (3.3 or later) finds everything else through the operators and free
// functions of the object layer (sqrt, abs, real, imag, conj, isfinite by
// argument-dependent lookup) and through std::numeric_limits<float128>.
// Scalars are computed one at a time: Eigen has no vector kernels for them.
#ifndef QUADREL_EIGEN_HPP
#define QUADREL_EIGEN_HPP

#include <Eigen/Core>

#include "quadrel.hpp"
#include "quadrel_complex.hpp"

QUADREL_STRICT_FP_BEGIN

namespace Eigen {

template <>
struct NumTraits<duon::float128> : GenericNumTraits<duon::float128> {
    typedef duon::float128 Real;
    typedef duon::float128 NonInteger;
    typedef duon::float128 Literal;
    typedef duon::float128 Nested;
    enum {
        IsComplex = 0,
        IsInteger = 0,
        IsSigned = 1,
        RequireInitialization = 1,
        // in double operations: a two-sum and a renormalisation, a Dekker product
        ReadCost = 2,
        AddCost = 11,
        MulCost = 20
    };
    // isApprox and the rank decisions compare with this: 2^12 epsilon, about
    // the margin double's 1e-12 leaves above its epsilon (4500 epsilon)
    static inline Real dummy_precision() { return duon::float128(quadrel{0x1p-92, 0.0}); }
};

template <>
struct NumTraits<duon::complex128> : GenericNumTraits<duon::complex128> {
    typedef duon::float128 Real;
    typedef duon::complex128 NonInteger;
    typedef duon::complex128 Literal;
    typedef duon::complex128 Nested;
    enum {
        IsComplex = 1,
        IsInteger = 0,
        IsSigned = 1,
        RequireInitialization = 1,
        ReadCost = 2 * NumTraits<duon::float128>::ReadCost,
        AddCost = 2 * NumTraits<duon::float128>::AddCost,
        MulCost = 4 * NumTraits<duon::float128>::MulCost + 2 * NumTraits<duon::float128>::AddCost
    };
    static inline Real epsilon() { return NumTraits<Real>::epsilon(); }
    static inline Real dummy_precision() { return NumTraits<Real>::dummy_precision(); }
    static inline int digits10() { return NumTraits<Real>::digits10(); }
    static inline int digits() { return NumTraits<Real>::digits(); }
    static inline int min_exponent() { return NumTraits<Real>::min_exponent(); }
    static inline int max_exponent() { return NumTraits<Real>::max_exponent(); }
    static inline duon::complex128 infinity() { return duon::complex128(NumTraits<Real>::infinity()); }
    static inline duon::complex128 quiet_NaN() { return duon::complex128(NumTraits<Real>::quiet_NaN()); }
};

// A complex matrix times a real scalar (and the like) is a complex result,
// as for std::complex<double> and double.
template <typename BinaryOp>
struct ScalarBinaryOpTraits<duon::complex128, duon::float128, BinaryOp> {
    typedef duon::complex128 ReturnType;
};
template <typename BinaryOp>
struct ScalarBinaryOpTraits<duon::float128, duon::complex128, BinaryOp> {
    typedef duon::complex128 ReturnType;
};
// ... and a double scalar (complex_matrix * 2.0): the mixed operators, which
// convert the double exactly.
template <typename BinaryOp>
struct ScalarBinaryOpTraits<duon::complex128, double, BinaryOp> {
    typedef duon::complex128 ReturnType;
};
template <typename BinaryOp>
struct ScalarBinaryOpTraits<double, duon::complex128, BinaryOp> {
    typedef duon::complex128 ReturnType;
};
template <typename BinaryOp>
struct ScalarBinaryOpTraits<duon::float128, double, BinaryOp> {
    typedef duon::float128 ReturnType;
};
template <typename BinaryOp>
struct ScalarBinaryOpTraits<double, duon::float128, BinaryOp> {
    typedef duon::float128 ReturnType;
};

}  // namespace Eigen

QUADREL_STRICT_FP_END

#endif  // QUADREL_EIGEN_HPP
