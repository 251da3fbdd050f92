// quadrel: what complex128 needs beside its members to stand in for
// std::complex<double> in generic code: operands of type double, any integer,
// float128 and std::complex<double> on either side, == and !=, unary minus
// and plus, and real, imag, conj, norm as free functions.
//
// A mixed operation converts the other operand to complex128 first, (v, 0)
// for a real value, and then runs the complex128 operation: its bits are
// those of the converted form (z * 2.0 is z * complex128(2.0, 0.0), with the
// cross terms that brings, signed zeros and NaN included).
#ifndef QUADREL_COMPLEX_OPS_HPP
#define QUADREL_COMPLEX_OPS_HPP

#include <complex>
#include <type_traits>

#include "quadrel_complex.hpp"
#include "quadrel_mixed.hpp"

QUADREL_STRICT_FP_BEGIN

namespace duon {

template <class T>
using if_complex_operand =
    std::enable_if_t<std::is_arithmetic_v<T> || std::is_same_v<T, float128> || std::is_same_v<T, std::complex<double>>,
                     int>;

template <class T, if_complex_operand<T> = 0>
inline complex128 to_complex128(const T &v) {
    if constexpr (std::is_same_v<T, std::complex<double>>) return complex128(v);
    else if constexpr (std::is_same_v<T, float128>) return complex128(v, float128());
    else return complex128(to_float128(v), float128());
}

template <class T, if_complex_operand<T> = 0>
inline complex128 operator+(const complex128 &a, const T &b) { return a + to_complex128(b); }
template <class T, if_complex_operand<T> = 0>
inline complex128 operator+(const T &a, const complex128 &b) { return to_complex128(a) + b; }
template <class T, if_complex_operand<T> = 0>
inline complex128 operator-(const complex128 &a, const T &b) { return a - to_complex128(b); }
template <class T, if_complex_operand<T> = 0>
inline complex128 operator-(const T &a, const complex128 &b) { return to_complex128(a) - b; }
template <class T, if_complex_operand<T> = 0>
inline complex128 operator*(const complex128 &a, const T &b) { return a * to_complex128(b); }
template <class T, if_complex_operand<T> = 0>
inline complex128 operator*(const T &a, const complex128 &b) { return to_complex128(a) * b; }
template <class T, if_complex_operand<T> = 0>
inline complex128 operator/(const complex128 &a, const T &b) { return a / to_complex128(b); }
template <class T, if_complex_operand<T> = 0>
inline complex128 operator/(const T &a, const complex128 &b) { return to_complex128(a) / b; }

template <class T, if_complex_operand<T> = 0>
inline complex128 &operator+=(complex128 &a, const T &b) { return a += to_complex128(b); }
template <class T, if_complex_operand<T> = 0>
inline complex128 &operator-=(complex128 &a, const T &b) { return a -= to_complex128(b); }
template <class T, if_complex_operand<T> = 0>
inline complex128 &operator*=(complex128 &a, const T &b) { return a *= to_complex128(b); }
template <class T, if_complex_operand<T> = 0>
inline complex128 &operator/=(complex128 &a, const T &b) { return a /= to_complex128(b); }

// Both parts equal under the float128 comparison (so -0 == +0, NaN != NaN).
inline bool operator==(const complex128 &a, const complex128 &b) { return a.real() == b.real() && a.imag() == b.imag(); }
inline bool operator!=(const complex128 &a, const complex128 &b) { return !(a == b); }
template <class T, if_complex_operand<T> = 0>
inline bool operator==(const complex128 &a, const T &b) { return a == to_complex128(b); }
template <class T, if_complex_operand<T> = 0>
inline bool operator==(const T &a, const complex128 &b) { return to_complex128(a) == b; }
template <class T, if_complex_operand<T> = 0>
inline bool operator!=(const complex128 &a, const T &b) { return a != to_complex128(b); }
template <class T, if_complex_operand<T> = 0>
inline bool operator!=(const T &a, const complex128 &b) { return to_complex128(a) != b; }

// Both parts negated (quadrel_neg: zeros change sign, NaN payloads stay).
inline complex128 operator-(const complex128 &z) { return complex128(-z.real(), -z.imag()); }
inline complex128 operator+(const complex128 &z) { return z; }

inline float128 real(const complex128 &z) { return z.real(); }
inline float128 imag(const complex128 &z) { return z.imag(); }
inline complex128 conj(const complex128 &z) { return complex128(z.real(), -z.imag()); }
// |z|^2, as std::norm
inline float128 norm(const complex128 &z) { return abs_sqr(z); }

}  // namespace duon

// std::complex<duon::float128> divides as complex128 does (Smith's
// algorithm with the double-double quotient), instead of the library's
// generic (a c + b d) / (c^2 + d^2), whose c^2 + d^2 overflows for huge and
// underflows for tiny divisors.  operator/ of two such numbers calls this.
namespace std {
template <>
template <>
inline complex<duon::float128> &complex<duon::float128>::operator/=(const complex<duon::float128> &z) {
    *this = static_cast<complex<duon::float128>>(duon::complex128(*this) / duon::complex128(z));
    return *this;
}
}  // namespace std

QUADREL_STRICT_FP_END

#endif  // QUADREL_COMPLEX_OPS_HPP
