// quadrel: complex double-double numbers in the object layer.
//
// duon::complex128 wraps one quadrel_complex record; its operators forward to
// the record operations and wrap the result.  The free functions after the
// class build the complex sine, cosine, tangent and their hyperbolic
// relatives from the real float128 functions.
#ifndef QUADREL_COMPLEX_HPP
#define QUADREL_COMPLEX_HPP

#include <complex>
#include <string>

#include "quadrel.hpp"
#include "quadrel_complex.h"

QUADREL_STRICT_FP_BEGIN

namespace duon {

class complex128 {
public:
    quadrel_complex data;

    complex128() {
        data.real = quadrel_from_hi_lo(0.0, 0.0);
        data.imag = quadrel_from_hi_lo(0.0, 0.0);
    }
    complex128(double r, double i) {
        data.real = quadrel_from_double(r);
        data.imag = quadrel_from_double(i);
    }
    complex128(float128 r, float128 i) {
        data.real = r.data;
        data.imag = i.data;
    }
    complex128(quadrel_complex d) : data(d) {}
    // A real value, (r, 0), for generic code that writes Scalar(0) or
    // Scalar(real_value).  Explicit, so that duon::sin(0.5) still means the
    // real sine.
    explicit complex128(double r) : complex128(r, 0.0) {}
    explicit complex128(float128 r) : complex128(r, float128()) {}
    // Exact: each double becomes a pair with a zero trailing part.
    complex128(const std::complex<double> &c) : complex128(c.real(), c.imag()) {}

    float128 real() const { return float128(data.real); }
    float128 imag() const { return float128(data.imag); }

    // The leading parts only, so the conversion rounds and must be asked for.
    explicit operator std::complex<double>() const {
        return std::complex<double>(_mm_cvtsd_f64(data.real), _mm_cvtsd_f64(data.imag));
    }

    // "re + im i" or "re - |im| i"; the separator follows the float128 order,
    // so -0 and NaN imaginary parts read " + ".
    std::string to_string() const {
        const char *sign = imag() < float128(0.0) ? " - " : " + ";
        float128 abs_i = duon::abs(imag());
        return real().to_string() + sign + abs_i.to_string() + "i";
    }

    complex128 operator+(const complex128 &b) const { return complex128(quadrel_complex_add(data, b.data)); }
    complex128 operator-(const complex128 &b) const { return complex128(quadrel_complex_sub(data, b.data)); }
    complex128 operator*(const complex128 &b) const { return complex128(quadrel_complex_mul(data, b.data)); }
    complex128 operator/(const complex128 &b) const { return complex128(quadrel_complex_div(data, b.data)); }

    // The record operations take copies, so z *= z reads both operands whole.
    complex128 &operator+=(const complex128 &b) { data = quadrel_complex_add(data, b.data); return *this; }
    complex128 &operator-=(const complex128 &b) { data = quadrel_complex_sub(data, b.data); return *this; }
    complex128 &operator*=(const complex128 &b) { data = quadrel_complex_mul(data, b.data); return *this; }
    complex128 &operator/=(const complex128 &b) { data = quadrel_complex_div(data, b.data); return *this; }
};

inline float128 abs_sqr(const complex128 &a) { return float128(quadrel_complex_abs_sqr(a.data)); }
inline float128 abs(const complex128 &a) { return float128(quadrel_complex_abs(a.data)); }

// Method: sin(x + iy) = sin x cosh y + i cos x sinh y, four real calls and
// two double-double products.
// Special cases: none of its own.  A large |y| makes cosh y and sinh y
// infinite, and 0 * inf gives NaN (sin(0 + 1000i) = NaN + inf i).
// Accuracy: the error, as a complex number, stays below 2^-99 cosh y (max
// 37 units of 2^-106 cosh y measured for |x|, |y| <= 20 against MPFR in
// tests/cpp/complex_test.cpp), the real factors' own errors; so a part much
// smaller than cosh y, such as the real part near a zero of sin x, has a
// larger relative error.
inline complex128 sin(const complex128 &z) {
    float128 x = z.real();
    float128 y = z.imag();
    return complex128(sin(x) * cosh(y), cos(x) * sinh(y));
}

// Method: cos(x + iy) = cos x cosh y - i sin x sinh y, the minus applied to
// sin x before the product.
// Special cases and accuracy: as for sin.
inline complex128 cos(const complex128 &z) {
    float128 x = z.real();
    float128 y = z.imag();
    return complex128(cos(x) * cosh(y), (-sin(x)) * sinh(y));
}

// Method: sin z / cos z, one complex quotient; no formula of its own.
// Special cases: a large |imag| gives infinite and NaN parts in both factors
// and a NaN quotient.
// Accuracy: away from the poles (|x| <= 1.2, |y| <= 20) the error stays below
// 3 units of 2^-106 (1 + |tan z|), measured against MPFR in
// tests/cpp/complex_test.cpp.
inline complex128 tan(const complex128 &z) { return sin(z) / cos(z); }

// Method: sinh(x + iy) = sinh x cos y + i cosh x sin y.
// Special cases: a large |x| makes sinh x and cosh x infinite.
// Accuracy: as for sin, with the roles of the parts exchanged.
inline complex128 sinh(const complex128 &z) {
    float128 x = z.real();
    float128 y = z.imag();
    return complex128(sinh(x) * cos(y), cosh(x) * sin(y));
}

// Method: cosh(x + iy) = cosh x cos y + i sinh x sin y.
// Special cases and accuracy: as for sinh.
inline complex128 cosh(const complex128 &z) {
    float128 x = z.real();
    float128 y = z.imag();
    return complex128(cosh(x) * cos(y), sinh(x) * sin(y));
}

// Method: sinh z / cosh z, one complex quotient.
// Special cases and accuracy: as for tan, with the parts exchanged.
inline complex128 tanh(const complex128 &z) { return sinh(z) / cosh(z); }

}  // namespace duon

QUADREL_STRICT_FP_END

// What generic code written for std::complex<double> expects.
#include "quadrel_complex_ops.hpp"
#include "quadrel_complex_stream.hpp"

#endif  // QUADREL_COMPLEX_HPP
