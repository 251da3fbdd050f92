// quadrel: complex double-double numbers.
//
// A quadrel_complex is a plain record of two quadrel values, the real part
// then the imaginary part (32 bytes, 16-byte aligned).  The operations take
// and return records by value, so an operand may also be the destination.
// Nothing is tested or reported: zero, infinite and NaN operands give
// whatever the double-double operations make of them.
#ifndef QUADREL_COMPLEX_H
#define QUADREL_COMPLEX_H

#include "quadrel.h"
#include "quadrel_utils.h"

QUADREL_STRICT_FP_BEGIN

typedef struct {
    quadrel real;
    quadrel imag;
} quadrel_complex;

inline quadrel_complex quadrel_complex_add(quadrel_complex a, quadrel_complex b) {
    quadrel_complex res;
    res.real = quadrel_add(a.real, b.real);
    res.imag = quadrel_add(a.imag, b.imag);
    return res;
}

inline quadrel_complex quadrel_complex_sub(quadrel_complex a, quadrel_complex b) {
    quadrel_complex res;
    res.real = quadrel_sub(a.real, b.real);
    res.imag = quadrel_sub(a.imag, b.imag);
    return res;
}

// Schoolbook product with four multiplications.  A partial product that
// overflows becomes infinite, and a difference of two infinities gives a NaN
// real part.
inline quadrel_complex quadrel_complex_mul(quadrel_complex a, quadrel_complex b) {
    quadrel r1r2 = quadrel_mul(a.real, b.real);
    quadrel i1i2 = quadrel_mul(a.imag, b.imag);
    quadrel r1i2 = quadrel_mul(a.real, b.imag);
    quadrel r2i1 = quadrel_mul(a.imag, b.real);
    quadrel_complex res;
    res.real = quadrel_sub(r1r2, i1i2);
    res.imag = quadrel_add(r1i2, r2i1);
    return res;
}

// Smith's quotient: the ratio of the divisor's parts is taken with the larger
// part as denominator, so it never exceeds one in magnitude.  Equal magnitudes
// take the second branch; so does the divisor 0 + 0i, where the ratio 0/0 is
// NaN and every part of the result with it.  No scaling: a divisor whose
// larger part is infinite gives signed zeros or NaN through the double-double
// division.
inline quadrel_complex quadrel_complex_div(quadrel_complex a, quadrel_complex b) {
    quadrel_complex res;
    if (quadrel_gt(quadrel_abs(b.real), quadrel_abs(b.imag))) {
        quadrel r = quadrel_div(b.imag, b.real);
        quadrel den = quadrel_add(b.real, quadrel_mul(b.imag, r));
        res.real = quadrel_div(quadrel_add(a.real, quadrel_mul(a.imag, r)), den);
        res.imag = quadrel_div(quadrel_sub(a.imag, quadrel_mul(a.real, r)), den);
    } else {
        quadrel r = quadrel_div(b.real, b.imag);
        quadrel den = quadrel_add(b.imag, quadrel_mul(b.real, r));
        res.real = quadrel_div(quadrel_add(quadrel_mul(a.real, r), a.imag), den);
        res.imag = quadrel_div(quadrel_sub(quadrel_mul(a.imag, r), a.real), den);
    }
    return res;
}

// real^2 + imag^2 unscaled: infinite once the true value passes the largest
// double, zero when both squares underflow.
inline quadrel quadrel_complex_abs_sqr(quadrel_complex a) {
    return quadrel_add(quadrel_mul(a.real, a.real), quadrel_mul(a.imag, a.imag));
}

// Both lanes times a power of two: exact while neither lane leaves the normal
// range.
inline quadrel _quadrel_scale_by(quadrel x, double pow2) { return _mm_mul_pd(x, _mm_set1_pd(pow2)); }

// Method: sqrt(real^2 + imag^2).  When the larger leading part m lies in
// [2^-450, 2^500], the square of m, its trailing part and the error terms of
// the product stay normal and the sum stays below 2^1001, so the direct form
// is accurate (the smaller part's square may underflow only where it no
// longer counts).  Outside that band both parts are first scaled by 2^-600
// (m > 2^500) or 2^600 (m < 2^-450), which brings a normal m into
// [2^-422, 2^424], and the square root is scaled back.  Scaling by a power of
// two is exact, so wherever the direct form neither overflows nor underflows
// the scaled form gives the same bits.
// Special cases: both parts zero gives (0, 0); an infinite part gives +inf
// (unless the other part is NaN, which gives NaN); a NaN part gives NaN.
// Accuracy: within 2^-102 relative (max 8.6 units of 2^-106 measured on
// 20000 random pairs, the error of the core product and square root) while
// the result's trailing part is a normal double (magnitude above about
// 2^-968); below, the trailing part carries the subnormal spacing 2^-1074.
// Measured against MPFR in tests/cpp/complex_test.cpp.
inline quadrel quadrel_complex_abs(quadrel_complex a) {
    double re = fabs(_mm_cvtsd_f64(a.real));
    double im = fabs(_mm_cvtsd_f64(a.imag));
    double m = re > im ? re : im;  // a NaN part leaves m to the other one
    double scale = 0.0;
    if (m > 0x1p500 && m <= QUADREL_DBL_MAX) scale = 0x1p-600;
    else if (m < 0x1p-450 && m > 0.0) scale = 0x1p600;
    if (scale == 0.0) return quadrel_sqrt(quadrel_complex_abs_sqr(a));
    quadrel_complex scaled;
    scaled.real = _quadrel_scale_by(a.real, scale);
    scaled.imag = _quadrel_scale_by(a.imag, scale);
    quadrel root = _quadrel_scale_by(quadrel_sqrt(quadrel_complex_abs_sqr(scaled)), 1.0 / scale);
    // a magnitude past the largest double: (inf, 0) as the product gives it
    if (_quadrel_is_inf_double(_mm_cvtsd_f64(root))) return quadrel_from_hi_lo(_mm_cvtsd_f64(root), 0.0);
    return root;
}

QUADREL_STRICT_FP_END

#endif  // QUADREL_COMPLEX_H
