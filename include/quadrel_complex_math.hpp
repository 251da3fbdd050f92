// quadrel: the exponential, logarithm, square root and power of complex128,
// and arg, polar and proj, as their std::complex namesakes.
//
// Special values follow C's Annex G for cexp, clog and csqrt (the sign of
// an unspecified zero or infinity is +), so that f(conj z) = conj f(z) holds
// for exp, log and sqrt wherever the argument is not on the branch cut.
// Accuracy is measured against MPC in tests/cpp/complex_functions_test.cpp.
#ifndef QUADREL_COMPLEX_MATH_HPP
#define QUADREL_COMPLEX_MATH_HPP

#include <cmath>

#include "quadrel_complex_ops.hpp"

QUADREL_STRICT_FP_BEGIN

namespace duon {

static inline double _part_hi(const float128 &x) { return _mm_cvtsd_f64(x.data); }

static inline float128 _zero_signed_as(double sign_of) { return float128(std::copysign(0.0, sign_of)); }

static inline float128 _times_pow2(const float128 &x, int e) { return float128(_quadrel_ldexp(x.data, e)); }

// The argument with C's atan2 at signed zeros and infinities (the real atan2
// gives +0 for y = -0 over a positive x, +pi for y = -0 over a negative x,
// NaN for two infinite parts and +0 for a finite negative y over +inf).
static inline float128 _complex_arg(const float128 &x, const float128 &y) {
    const double xh = _part_hi(x), yh = _part_hi(y);
    if (xh != xh || yh != yh) return atan2(y, x);  // NaN
    if (y == float128(0.0)) {
        if (std::signbit(xh)) return std::signbit(yh) ? -pi : pi;
        return _zero_signed_as(yh);
    }
    const float128 quarter_pi = float128(quadrel_mul(_quadrel_from_raw(_quadrel_pi_raw), quadrel_from_double(0.25)));
    if (isinf(x) && isinf(y)) {
        const float128 a = xh > 0.0 ? quarter_pi : pi - quarter_pi;
        return yh > 0.0 ? a : -a;
    }
    if (isinf(x)) return xh > 0.0 ? _zero_signed_as(yh) : (std::signbit(yh) ? -pi : pi);
    return atan2(y, x);
}

// log(1 + u) for |u| <= 1: log w (u / (w - 1)), w = 1 + u, corrects the
// rounding of 1 + u (w - 1 is exact), so that the result keeps the relative
// accuracy of u.
static inline float128 _log1p_by_log(const float128 &u) {
    const float128 w = float128(1.0) + u;
    const float128 wm1 = w - float128(1.0);
    if (_part_hi(wm1) == 0.0) return u;
    return log(w) * (u / wm1);
}

static inline void _two_sum_double(double a, double b, double &s, double &e) {
    s = a + b;
    const double bv = s - a;
    e = (a - (s - bv)) + (b - bv);
}

// a^2 + b^2 - 1 for a, b of magnitude at most 2, to a few units of 2^-106 of
// the result itself however far it cancels.  Each square is split into
// exact products of the parts (a = a0 + a1: a0^2, 2 a0 a1, a1^2, each with
// its exact error), and the thirteen doubles are summed without error into
// a nonoverlapping expansion (each new term carried up through the
// components by two-sums, zeros dropped); summing that expansion from its
// smallest component up rounds only partial sums below the result.
static inline float128 _norm_squared_minus_one(const float128 &a, const float128 &b) {
    const double a0 = _part_hi(a), a1 = _mm_cvtsd_f64(_mm_unpackhi_pd(a.data, a.data));
    const double b0 = _part_hi(b), b1 = _mm_cvtsd_f64(_mm_unpackhi_pd(b.data, b.data));
    const double pa = QUADREL_ROUNDED(a0 * a0), pb = QUADREL_ROUNDED(b0 * b0);
    const double qa = QUADREL_ROUNDED((2.0 * a0) * a1), qb = QUADREL_ROUNDED((2.0 * b0) * b1);
    const double ra = QUADREL_ROUNDED(a1 * a1), rb = QUADREL_ROUNDED(b1 * b1);
    const double terms[13] = {-1.0,
                              pa,
                              pb,
                              quadrel_exact_mul_err(a0, a0, pa),
                              quadrel_exact_mul_err(b0, b0, pb),
                              qa,
                              qb,
                              quadrel_exact_mul_err(2.0 * a0, a1, qa),
                              quadrel_exact_mul_err(2.0 * b0, b1, qb),
                              ra,
                              rb,
                              quadrel_exact_mul_err(a1, a1, ra),
                              quadrel_exact_mul_err(b1, b1, rb)};
    double h[14];
    int n = 0;
    for (double t : terms) {
        int m = 0;
        for (int i = 0; i < n; ++i) {
            double e;
            _two_sum_double(t, h[i], t, e);
            if (e != 0.0) h[m++] = e;
        }
        if (t != 0.0) h[m++] = t;
        n = m;
    }
    float128 sum(0.0);
    for (int i = 0; i < n; ++i) sum = float128(h[i]) + sum;
    return sum;
}

// Method: log|z| + i arg z; log|z| as e ln 2 + log(x'^2 + y'^2) / 2 with the
//   parts scaled by 2^-e (exact) so that nothing overflows or underflows, and
//   where 1/2 <= |z|^2 <= 2 as log1p(a^2 + b^2 - 1) / 2, with a^2 + b^2 - 1
//   summed exactly from the products of the parts, which keeps the relative
//   accuracy of the real part next to |z| = 1.
// Special cases (Annex G): log(+-0 + 0i) = -inf + 0i (+pi i for -0);
//   an infinite part gives +inf real part; a NaN part NaN (+inf with an
//   infinite other part); the imaginary part as C's atan2(y, x).
// Accuracy: against MPC (tests/cpp/complex_functions_test.cpp,
//   tools/accuracy_sweep.sh): within 11.6 units of 2^-106 normwise over 10^6
//   random z with |z| in [0.5, 2]; each part relative to itself within 8.03
//   units over 10^6 random z with |z| in [1e-300, 1e300] (6.62 over 10^5
//   targeted ones), the real part next to the unit circle included (the
//   C++ test: 3000 z = (1 + d) e^(it), |d| down to 1e-25, within 8).
static inline complex128 log(const complex128 &z) {
    const float128 x = z.real(), y = z.imag();
    const float128 im = _complex_arg(x, y);
    if (isinf(x) || isinf(y)) return complex128(float128(INFINITY), im);
    if (isnan(x) || isnan(y)) return complex128(float128(NAN), float128(NAN));
    const float128 ax = abs(x), ay = abs(y);
    const float128 a = ax < ay ? ay : ax, b = ax < ay ? ax : ay;
    if (_part_hi(a) == 0.0) return complex128(float128(-INFINITY), im);
    const int e = std::ilogb(_part_hi(a));
    const float128 as = _times_pow2(a, -e), bs = _times_pow2(b, -e);
    const float128 s = as * as + bs * bs;  // |z|^2 2^-2e, in [1, 8)
    if (e == 0 && s <= float128(2.0)) {
        return complex128(_times_pow2(_log1p_by_log(_norm_squared_minus_one(as, bs)), -1), im);
    }
    if (e == -1 && s >= float128(2.0)) {  // |z|^2 = s / 4 >= 1/2
        return complex128(_times_pow2(_log1p_by_log(_norm_squared_minus_one(a, b)), -1), im);
    }
    const float128 re = float128(static_cast<double>(e)) * ln2 + _times_pow2(log(s), -1);
    return complex128(re, im);
}

// Method: sqrt((|x| + |z|) / 2) = t in one part and y / (2t) in the other
//   (Kahan's csqrt), with the parts scaled by an even power of two so that
//   |z| can neither overflow nor underflow; no subtraction cancels.
// Special cases (Annex G): sqrt(+-0 + 0i) = +0 + 0i; x + inf i = +inf + inf i
//   for every x; -inf + yi = +0 + inf i and +inf + yi = +inf + 0i for finite
//   y; -inf + NaN i = NaN + inf i; +inf + NaN i = +inf + NaN i; other NaN
//   parts give NaN + NaN i.  The imaginary part has the sign of y.
// Accuracy: within 12 units of 2^-106 relative in each part for |z| in
//   [1e-300, 1e300], as tests/cpp/complex_functions_test.cpp asserts against
//   MPC; max 10.0 units over 10^6 random z per range (tools/accuracy_sweep.sh).
static inline complex128 sqrt(const complex128 &z) {
    const float128 x = z.real(), y = z.imag();
    const double xh = _part_hi(x), yh = _part_hi(y);
    if (isinf(y)) return complex128(float128(INFINITY), y);
    if (isinf(x)) {
        if (xh > 0.0) return complex128(x, isnan(y) ? y : _zero_signed_as(yh));
        return complex128(isnan(y) ? y : float128(0.0), float128(std::copysign(INFINITY, yh)));
    }
    if (isnan(x) || isnan(y)) return complex128(float128(NAN), float128(NAN));
    if (xh == 0.0 && yh == 0.0) return complex128(float128(0.0), y);
    const float128 ax = abs(x), ay = abs(y);
    const int e = std::ilogb(ax < ay ? yh : xh);
    const int k = e >= 0 ? e / 2 : -((1 - e) / 2);  // floor(e / 2)
    const float128 xs = _times_pow2(ax, -2 * k), ys = _times_pow2(ay, -2 * k);
    const float128 modulus = sqrt(xs * xs + ys * ys);
    const float128 t = _times_pow2(sqrt(_times_pow2(xs + modulus, -1)), k);
    const float128 other = ay / _times_pow2(t, 1);
    if (xh >= 0.0) return complex128(t, std::signbit(yh) ? -other : other);
    return complex128(other, std::signbit(yh) ? -t : t);
}

// Method: e^x (cos y + i sin y); where e^x overflows (x above about
//   709.78), each part as 2 (t e^x / 2) with the scaling of the complex sine,
//   so that only a part that truly overflows is infinite.
// Special cases (Annex G): exp(+-0 + 0i) = 1 + 0i, and the imaginary part
//   keeps a zero y; x + inf i and x + NaN i = NaN + NaN i for finite x;
//   +inf + 0i = +inf + 0i; -inf + yi = +0 cis y and +inf + yi = +inf cis y
//   for finite y; -inf +- inf i = +0 +- 0i; -inf + NaN i = +0 + 0i; +inf + inf i and
//   +inf + NaN i = +inf + NaN i; NaN + 0i = NaN + 0i; NaN + yi = NaN + NaN i.
// Accuracy: the relative errors of the real exp, cos and sin together,
//   within 11 + 2|x| + 4|y| units of 2^-106 of |e^z| (the bound
//   tests/cpp/complex_functions_test.cpp asserts against MPC, at most
//   11 + 4.5|z|): max 55.4 units over 10^6 random z with |z| <= 30, 1190 with
//   |z| in [30, 600] (the real sine and cosine of large y), against MPC in
//   tools/accuracy_sweep.sh; below x = -650 or so the trailing parts are
//   subnormal.
static inline complex128 exp(const complex128 &z) {
    const float128 x = z.real(), y = z.imag();
    const double xh = _part_hi(x);
    const bool y_zero = y == float128(0.0);
    if (isnan(x)) return complex128(x, y_zero ? y : float128(NAN));
    if (isinf(x)) {
        if (xh < 0.0) {
            if (isinf(y)) return complex128(float128(0.0), _zero_signed_as(_part_hi(y)));
            if (isnan(y)) return complex128(float128(0.0), float128(0.0));
            return complex128(_zero_signed_as(_part_hi(cos(y))), _zero_signed_as(_part_hi(sin(y))));
        }
        if (y_zero) return complex128(x, y);
        if (isinf(y) || isnan(y)) return complex128(x, float128(NAN));
        return complex128(x * cos(y), x * sin(y));
    }
    if (isinf(y) || isnan(y)) return complex128(float128(NAN), float128(NAN));
    const float128 ex = duon::exp(x);
    if (y_zero) return complex128(ex, y);
    const float128 c = cos(y), s = sin(y);
    if (!isinf(ex)) return complex128(ex * c, ex * s);
    const float128 two = 2.0;
    return complex128(float128(_quadrel_mul_half_exp(c.data, x.data)) * two,
                      float128(_quadrel_mul_half_exp(s.data, x.data)) * two);
}

// Method: exp(w log z).  Special cases: z^0 = 1 + 0i for every z (NaN
//   included); 0^w = 0 + 0i for Re w > 0 and Im w = 0; otherwise those of
//   log and exp.
// Accuracy: the error of w log z, about 2^-104 |w log z| absolute, becomes
//   a relative error of the result, so it grows with |w log z|: within 200
//   units of 2^-106 normwise for |z| in [0.1, 10] and |w| in [0.1, 4], as
//   tests/cpp/complex_functions_test.cpp asserts against MPC; max 35.3 units
//   over 10^6 random pairs, 34.2 with z next to the negative real axis
//   (tools/accuracy_sweep.sh).
static inline complex128 pow(const complex128 &z, const complex128 &w) {
    if (w.real() == float128(0.0) && w.imag() == float128(0.0)) return complex128(1.0, 0.0);
    if (z.real() == float128(0.0) && z.imag() == float128(0.0) && w.real() > float128(0.0) &&
        w.imag() == float128(0.0))
        return complex128(0.0, 0.0);
    return exp(w * log(z));
}

// A real exponent multiplies both parts of log z by it: no cross terms of a
// zero imaginary part.
static inline complex128 pow(const complex128 &z, const float128 &r) {
    if (r == float128(0.0)) return complex128(1.0, 0.0);
    if (z.real() == float128(0.0) && z.imag() == float128(0.0) && r > float128(0.0)) return complex128(0.0, 0.0);
    const complex128 l = log(z);
    return exp(complex128(r * l.real(), r * l.imag()));
}

static inline complex128 pow(const float128 &x, const complex128 &w) { return pow(complex128(x, float128()), w); }

// arg z = atan2(Im z, Re z), with C's values at infinities.
static inline float128 arg(const complex128 &z) { return _complex_arg(z.real(), z.imag()); }

// r (cos theta + i sin theta); theta = 0 gives r + 0i (with the sign of
// theta's zero) for any r.
static inline complex128 polar(const float128 &r, const float128 &theta = float128()) {
    if (_part_hi(theta) == 0.0 && theta == float128(0.0)) return complex128(r, theta);
    return complex128(r * cos(theta), r * sin(theta));
}

// The projection onto the Riemann sphere: any infinite part gives
// +inf + 0i with the sign of Im z's zero; everything else unchanged.
static inline complex128 proj(const complex128 &z) {
    if (isinf(z.real()) || isinf(z.imag())) return complex128(float128(INFINITY), _zero_signed_as(_part_hi(z.imag())));
    return z;
}

}  // namespace duon

QUADREL_STRICT_FP_END

#endif  // QUADREL_COMPLEX_MATH_HPP
