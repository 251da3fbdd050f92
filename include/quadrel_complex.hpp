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
    // Scalar(real_value).  From double explicit, so that duon::sin(0.5)
    // still means the real sine; from float128 implicit, as std::complex
    // takes its value type, which Eigen's complex decompositions need (they
    // store and divide by real values); an exact float128 argument still
    // picks the real overload of every function.
    explicit complex128(double r) : complex128(r, 0.0) {}
    complex128(float128 r) : complex128(r, float128()) {}
    // Exact: each double becomes a pair with a zero trailing part.
    complex128(const std::complex<double> &c) : complex128(c.real(), c.imag()) {}
    // The parts unchanged, both ways: Eigen's ComplexEigenSolver computes in
    // std::complex of the real scalar (a.cast<std::complex<float128>>()).
    complex128(const std::complex<float128> &c) : complex128(c.real(), c.imag()) {}
    explicit operator std::complex<float128>() const { return std::complex<float128>(real(), imag()); }

    // A real value, r + 0i, as the implicit constructor would give; also from
    // integers and double through float128.
    complex128 &operator=(const float128 &r) {
        data.real = r.data;
        data.imag = quadrel_from_hi_lo(0.0, 0.0);
        return *this;
    }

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

    complex128 operator+(const complex128 &b) const noexcept { return complex128(quadrel_complex_add(data, b.data)); }
    complex128 operator-(const complex128 &b) const noexcept { return complex128(quadrel_complex_sub(data, b.data)); }
    complex128 operator*(const complex128 &b) const noexcept { return complex128(quadrel_complex_mul(data, b.data)); }
    complex128 operator/(const complex128 &b) const noexcept { return complex128(quadrel_complex_div(data, b.data)); }

    // The record operations take copies, so z *= z reads both operands whole.
    complex128 &operator+=(const complex128 &b) noexcept { data = quadrel_complex_add(data, b.data); return *this; }
    complex128 &operator-=(const complex128 &b) noexcept { data = quadrel_complex_sub(data, b.data); return *this; }
    complex128 &operator*=(const complex128 &b) noexcept { data = quadrel_complex_mul(data, b.data); return *this; }
    complex128 &operator/=(const complex128 &b) noexcept { data = quadrel_complex_div(data, b.data); return *this; }
};

inline float128 abs_sqr(const complex128 &a) { return float128(quadrel_complex_abs_sqr(a.data)); }
inline float128 abs(const complex128 &a) { return float128(quadrel_complex_abs(a.data)); }

// Where cosh h overflows (|h| above about 710.4758) for a finite argument,
// the complex sine, cosine and their hyperbolic relatives take each part as
// t e^|h| / 2 from _quadrel_mul_half_exp, t the circular factor with the
// sign of sinh h applied after: finite wherever the true part is, +-0 where
// t is zero.
static inline bool _hyperbolic_factor_overflows(const float128 &circular, const float128 &hyperbolic,
                                         const float128 &cosh_h) {
    return quadrel_isinf(cosh_h.data) && !quadrel_isinf(hyperbolic.data) && !quadrel_isnan(circular.data) &&
           !quadrel_isinf(circular.data);
}

// t e^|h| / 2 times the sign of h, the sign applied to t.
static inline float128 _times_sinh_large(const float128 &t, const float128 &h) {
    quadrel signed_t = _mm_cvtsd_f64(h.data) < 0.0 ? quadrel_neg(t.data) : t.data;
    return float128(_quadrel_mul_half_exp(signed_t, quadrel_abs(h.data)));
}

static inline float128 _times_cosh_large(const float128 &t, const float128 &h) {
    return float128(_quadrel_mul_half_exp(t.data, quadrel_abs(h.data)));
}

// Method: sin(x + iy) = sin x cosh y + i cos x sinh y, four real calls and
// two double-double products; where cosh y overflows (|y| above about
// 710.4758, x finite), each part as the circular factor times e^|y| / 2
// scaled so that only the final part overflows.
// Special cases: none of its own.  Past the overflow a zero circular factor
// gives a zero part signed as the exact one, in both doubles
// (sin(0 + 1000i) = +0 + inf i, cos(0 + 1000i) = inf - 0i); below it the
// products give their own zeros (+0 for cos(0 + 5i)'s imaginary part).  An
// infinite y makes cosh y and sinh y infinite, and 0 * inf gives NaN.
// Accuracy: the error, as a complex number, stays below 2^-99 cosh y, as
// tests/cpp/complex_test.cpp asserts against MPFR (max 45.4 units of 2^-106
// cosh y over 10^6 random arguments with |x|, |y| <= 20, and 38 next to the
// zeros of sin x and cos x, against MPC in tools/accuracy_sweep.sh), the
// real factors' own errors; so a part much
// smaller than cosh y, such as the real part near a zero of sin x, has a
// larger relative error.  Beyond the overflow threshold each part has the
// relative error of its circular factor plus the exponential's at |y|
// (below 4e-29 up to 1455, where every nonzero part overflows).
inline complex128 sin(const complex128 &z) {
    float128 x = z.real();
    float128 y = z.imag();
    float128 cosh_y = cosh(y);
    if (_hyperbolic_factor_overflows(x, y, cosh_y))
        return complex128(_times_cosh_large(sin(x), y), _times_sinh_large(cos(x), y));
    return complex128(sin(x) * cosh_y, cos(x) * sinh(y));
}

// Method: cos(x + iy) = cos x cosh y - i sin x sinh y, the minus applied to
// sin x before the product; past the overflow of cosh y as for sin.
// Special cases and accuracy: as for sin (cos(0 + 1000i) = inf - 0i).
inline complex128 cos(const complex128 &z) {
    float128 x = z.real();
    float128 y = z.imag();
    float128 cosh_y = cosh(y);
    if (_hyperbolic_factor_overflows(x, y, cosh_y))
        return complex128(_times_cosh_large(cos(x), y), _times_sinh_large(-sin(x), y));
    return complex128(cos(x) * cosh_y, (-sin(x)) * sinh(y));
}

// Method: sin z / cos z, one complex quotient, for |Im z| < 0.5 (and NaN);
//   beyond, the parts sin x cos x / (cos^2 x + sinh^2 y) and
//   sinh y cosh y / (cos^2 x + sinh^2 y) (_quadrel_tan_parts), which never
//   cancel, and from |y| = 40 on +-i plus the real part
//   4 sin x cos x e^(-2|y|).
// Special cases: +-0 + +-1i for an infinite imaginary part and a finite real
//   part (tan(0 + 1000i) = 0 + 1i).
// Accuracy: for |y| >= 0.5 each part relative to itself (or 2^-1074
//   absolute) within the errors of its factors, in units of 2^-106: the
//   imaginary part d/|sinh y| + 4|y| + 18, the real part d/|sin x| +
//   d/|cos x| + d/|sinh y| + 8|y| + 18 (it follows e^(-2|y|) and carries the
//   exponential's error at -2|y|), d the real sine's and cosine's absolute
//   error at x (6e-32 + |x| 2^-104 below 2^20 pi/2, 1e-31 beyond), which
//   reaches both parts through the divisor.  Over 10^6 arguments per range
//   (tools/accuracy_sweep.sh, against MPFR) below 0.56 of that bound; with
//   |x| <= 1 up to 151 units (1.9e-30) for |y| from 0.5 to 40 and 1190
//   (1.5e-29) from 20 to 800.  Normwise, within 64 units of
//   2^-106 (1 + |tan z|) for |x| <= 1.2 and |y| <= 20, the quotient below
//   |y| = 0.5 included (4.05 over 10^6 arguments).
//   tests/cpp/complex_test.cpp asserts both bounds.
inline complex128 tan(const complex128 &z) {
    if (!(fabs(_mm_cvtsd_f64(z.data.imag)) >= 0.5)) return sin(z) / cos(z);
    quadrel re, im;
    _quadrel_tan_parts(z.data.real, z.data.imag, &re, &im);
    return complex128(float128(re), float128(im));
}

// Method: sinh(x + iy) = sinh x cos y + i cosh x sin y; past the overflow of
// cosh x as for sin, with the roles of the parts exchanged.
// Special cases: sinh(1000 + 0i) = inf + 0i; an infinite x gives infinite
// and NaN parts.
// Accuracy: as for sin, with the roles of the parts exchanged.
inline complex128 sinh(const complex128 &z) {
    float128 x = z.real();
    float128 y = z.imag();
    float128 cosh_x = cosh(x);
    if (_hyperbolic_factor_overflows(y, x, cosh_x))
        return complex128(_times_sinh_large(cos(y), x), _times_cosh_large(sin(y), x));
    return complex128(sinh(x) * cos(y), cosh_x * sin(y));
}

// Method: cosh(x + iy) = cosh x cos y + i sinh x sin y; past the overflow of
// cosh x as for sinh.
// Special cases and accuracy: as for sinh.
inline complex128 cosh(const complex128 &z) {
    float128 x = z.real();
    float128 y = z.imag();
    float128 cosh_x = cosh(x);
    if (_hyperbolic_factor_overflows(y, x, cosh_x))
        return complex128(_times_cosh_large(cos(y), x), _times_sinh_large(sin(y), x));
    return complex128(cosh_x * cos(y), sinh(x) * sin(y));
}

// Method: sinh z / cosh z, one complex quotient, for |Re z| < 0.5 (and NaN);
//   beyond, the parts of tan with the roles exchanged:
//   sinh x cosh x / (sinh^2 x + cos^2 y) + i sin y cos y / (sinh^2 x + cos^2 y).
// Special cases and accuracy: as for tan, with the parts exchanged
//   (tanh(1000 + 0i) = 1 + 0i).
inline complex128 tanh(const complex128 &z) {
    if (!(fabs(_mm_cvtsd_f64(z.data.real)) >= 0.5)) return sinh(z) / cosh(z);
    quadrel re, im;
    _quadrel_tan_parts(z.data.imag, z.data.real, &im, &re);
    return complex128(float128(re), float128(im));
}

}  // namespace duon

QUADREL_STRICT_FP_END

// What generic code written for std::complex<double> expects.
#include "quadrel_complex_ops.hpp"
#include "quadrel_complex_stream.hpp"
#include "quadrel_complex_math.hpp"

#endif  // QUADREL_COMPLEX_HPP
