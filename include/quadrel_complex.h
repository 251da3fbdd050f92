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
#include "quadrel_math.h"
#include "quadrel_utils.h"

QUADREL_STRICT_FP_BEGIN

typedef struct {
    quadrel real;
    quadrel imag;
} quadrel_complex;

static inline quadrel_complex quadrel_complex_add(quadrel_complex a, quadrel_complex b) {
    quadrel_complex res;
    res.real = quadrel_add(a.real, b.real);
    res.imag = quadrel_add(a.imag, b.imag);
    return res;
}

static inline quadrel_complex quadrel_complex_sub(quadrel_complex a, quadrel_complex b) {
    quadrel_complex res;
    res.real = quadrel_sub(a.real, b.real);
    res.imag = quadrel_sub(a.imag, b.imag);
    return res;
}

// Both lanes times a power of two: exact while neither lane leaves the normal
// range.
static inline quadrel _quadrel_scale_by(quadrel x, double pow2) { return QUADREL_ROUNDED(_mm_mul_pd(x, _mm_set1_pd(pow2))); }

static inline quadrel_complex _quadrel_complex_scale_by(quadrel_complex a, double pow2) {
    a.real = _quadrel_scale_by(a.real, pow2);
    a.imag = _quadrel_scale_by(a.imag, pow2);
    return a;
}

// The larger magnitude of the two leading parts; a NaN part leaves it to the
// other one, and a record of two NaN parts gives NaN.
static inline double _quadrel_complex_max_hi(quadrel_complex a) {
    double re = fabs(_mm_cvtsd_f64(a.real));
    double im = fabs(_mm_cvtsd_f64(a.imag));
    return re > im ? re : im;
}

// Every part of both doubles finite.
static inline int _quadrel_complex_all_finite(quadrel_complex a) {
    return fabs(a.real[0]) <= QUADREL_DBL_MAX && fabs(a.real[1]) <= QUADREL_DBL_MAX &&
           fabs(a.imag[0]) <= QUADREL_DBL_MAX && fabs(a.imag[1]) <= QUADREL_DBL_MAX;
}

// (inf, +0) for an infinite leading part, as the product and quotient give
// it; a finite pair renormalised (unchanged when it is normalised), since a
// trailing part scaled into the subnormal range can round onto half an ulp.
static inline quadrel _quadrel_finish_scaled(quadrel x) {
    double hi = _mm_cvtsd_f64(x);
    if (_quadrel_is_inf_double(hi)) return quadrel_from_hi_lo(hi, 0.0);
    return _quadrel_renormalise(x);
}

// Schoolbook product with four multiplications.
static inline quadrel_complex _quadrel_complex_mul_steps(quadrel_complex a, quadrel_complex b) {
    quadrel r1r2 = quadrel_mul(a.real, b.real);
    quadrel i1i2 = quadrel_mul(a.imag, b.imag);
    quadrel r1i2 = quadrel_mul(a.real, b.imag);
    quadrel r2i1 = quadrel_mul(a.imag, b.real);
    quadrel_complex res;
    res.real = quadrel_sub(r1r2, i1i2);
    res.imag = quadrel_add(r1i2, r2i1);
    return res;
}

// Method: the schoolbook product with four multiplications.  Where a part of
//   the result comes out infinite or NaN although every operand part is
//   finite, a partial product overflowed: each operand whose larger part
//   exceeds 2^500 is scaled by 2^-600 (leaving every product below 2^1001),
//   and the product scaled back, so a part is infinite only when its true
//   value passes the largest double.  Scaling is exact, apart from operand
//   parts more than 2^920 below the larger one, which count for nothing
//   normwise.  A part that came out finite, and every other product, keeps
//   the bits of the plain steps.
// Special cases: operands with an infinite or NaN part give what the plain
//   steps give (a NaN real part for (inf + inf i) (inf + inf i)).
// Accuracy: within 8 units of 2^-106 normwise (|error| / (|a| |b|)), as the
//   tests assert, also where the partial products overflow
//   (tests/cpp/complex_test.cpp, tests/cpp/complex_scaling_test.cpp); max
//   3.93 units over 10^6 random pairs with parts in [2^-100, 2^100] and 4.26
//   over 10^6 whose partial products overflow, against MPC
//   (tools/accuracy_sweep.sh).
static inline quadrel_complex quadrel_complex_mul(quadrel_complex a, quadrel_complex b) {
    quadrel_complex res = _quadrel_complex_mul_steps(a, b);
    double re = _mm_cvtsd_f64(res.real), im = _mm_cvtsd_f64(res.imag);
    if (__builtin_expect(fabs(re) <= QUADREL_DBL_MAX && fabs(im) <= QUADREL_DBL_MAX, 1)) return res;
    if (!_quadrel_complex_all_finite(a) || !_quadrel_complex_all_finite(b)) return res;
    int scalings = 0;
    if (_quadrel_complex_max_hi(a) > 0x1p500) {
        a = _quadrel_complex_scale_by(a, 0x1p-600);
        ++scalings;
    }
    if (_quadrel_complex_max_hi(b) > 0x1p500) {
        b = _quadrel_complex_scale_by(b, 0x1p-600);
        ++scalings;
    }
    quadrel_complex scaled = _quadrel_complex_mul_steps(a, b);
    for (int i = 0; i < scalings; ++i) scaled = _quadrel_complex_scale_by(scaled, 0x1p600);
    // a finite part came from two finite products and is kept
    if (!(fabs(re) <= QUADREL_DBL_MAX)) res.real = _quadrel_finish_scaled(scaled.real);
    if (!(fabs(im) <= QUADREL_DBL_MAX)) res.imag = _quadrel_finish_scaled(scaled.imag);
    return res;
}

// Smith's quotient: the ratio of the divisor's parts is taken with the larger
// part as denominator, so it never exceeds one in magnitude.  Equal magnitudes
// take the second branch; so does the divisor 0 + 0i, where the ratio 0/0 is
// NaN and every part of the result with it.
static inline quadrel_complex _quadrel_complex_smith(quadrel_complex a, quadrel_complex b) {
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

// A double-double with an exponent of its own: m 2^e, m zero or with its
// leading part in [1, 2).  Products and quotients of such values never
// overflow or underflow, and a sum aligns the smaller operand to the larger
// one's exponent, where a part of it that flushes counts for less than
// 2^-900 of the sum.  Every step is the double-double operation on the
// mantissas, which is exact under scaling by powers of two: wherever the
// plain steps neither overflow nor underflow, these give their bits, scaled.
typedef struct {
    quadrel m;
    int e;
} _quadrel_wide;

// Brings the leading part of m into [1, 2); zero keeps its exponent.
static inline _quadrel_wide _quadrel_wide_norm(quadrel m, int e) {
    _quadrel_wide w;
    double hi = _mm_cvtsd_f64(m);
    if (hi == 0.0) {
        w.m = m;
        w.e = e;
        return w;
    }
    int k = ilogb(hi);
    // exact: a leading part far below 1 (a sum that cancelled) is raised,
    // in two steps where 2^-k is not a double
    w.m = _mm_mul_pd(_mm_mul_pd(m, _mm_set1_pd(_quadrel_pow2_double(-k / 2))),
                     _mm_set1_pd(_quadrel_pow2_double(-k - (-k / 2))));
    w.e = e + k;
    return w;
}

// A finite value as m 2^e (exact: scaling up a subnormal part loses nothing,
// and a trailing part more than 2^1074 below the leading one is dropped).
static inline _quadrel_wide _quadrel_wide_of(quadrel x) {
    return _quadrel_wide_norm(x, 0);
}

static inline _quadrel_wide _quadrel_wide_mul(_quadrel_wide a, _quadrel_wide b) {
    return _quadrel_wide_norm(quadrel_mul(a.m, b.m), a.e + b.e);
}

static inline _quadrel_wide _quadrel_wide_div(_quadrel_wide a, _quadrel_wide b) {
    return _quadrel_wide_norm(quadrel_div(a.m, b.m), a.e - b.e);
}

// The operand with the smaller exponent (or a zero) scaled to the other's.
static inline void _quadrel_wide_align(_quadrel_wide *a, _quadrel_wide *b) {
    int a_zero = _mm_cvtsd_f64(a->m) == 0.0, b_zero = _mm_cvtsd_f64(b->m) == 0.0;
    if (a_zero || (!b_zero && a->e < b->e)) {
        a->m = _quadrel_ldexp(a->m, a_zero ? 0 : (a->e - b->e < -2000 ? -2000 : a->e - b->e));
        a->e = b->e;
    } else {
        b->m = _quadrel_ldexp(b->m, b_zero ? 0 : (b->e - a->e < -2000 ? -2000 : b->e - a->e));
        b->e = a->e;
    }
}

static inline _quadrel_wide _quadrel_wide_add(_quadrel_wide a, _quadrel_wide b) {
    _quadrel_wide_align(&a, &b);
    return _quadrel_wide_norm(quadrel_add(a.m, b.m), a.e);
}

static inline _quadrel_wide _quadrel_wide_sub(_quadrel_wide a, _quadrel_wide b) {
    _quadrel_wide_align(&a, &b);
    return _quadrel_wide_norm(quadrel_sub(a.m, b.m), a.e);
}

// m 2^e as a double-double: each part rounded once where the value is
// subnormal, then renormalised; (+-inf, +0) past the largest double.
static inline quadrel _quadrel_wide_value(_quadrel_wide w) {
    int e = w.e < -2000 ? -2000 : w.e > 2000 ? 2000 : w.e;
    return _quadrel_finish_scaled(_quadrel_ldexp(w.m, e));
}

// Smith's quotient on values with exponents of their own.
static inline quadrel_complex _quadrel_complex_smith_wide(quadrel_complex a, quadrel_complex b) {
    _quadrel_wide ar = _quadrel_wide_of(a.real), ai = _quadrel_wide_of(a.imag);
    _quadrel_wide br = _quadrel_wide_of(b.real), bi = _quadrel_wide_of(b.imag);
    _quadrel_wide re, im;
    if (quadrel_gt(quadrel_abs(b.real), quadrel_abs(b.imag))) {
        _quadrel_wide r = _quadrel_wide_div(bi, br);
        _quadrel_wide den = _quadrel_wide_add(br, _quadrel_wide_mul(bi, r));
        re = _quadrel_wide_div(_quadrel_wide_add(ar, _quadrel_wide_mul(ai, r)), den);
        im = _quadrel_wide_div(_quadrel_wide_sub(ai, _quadrel_wide_mul(ar, r)), den);
    } else {
        _quadrel_wide r = _quadrel_wide_div(br, bi);
        _quadrel_wide den = _quadrel_wide_add(bi, _quadrel_wide_mul(br, r));
        re = _quadrel_wide_div(_quadrel_wide_add(_quadrel_wide_mul(ar, r), ai), den);
        im = _quadrel_wide_div(_quadrel_wide_sub(_quadrel_wide_mul(ai, r), ar), den);
    }
    quadrel_complex res;
    res.real = _quadrel_wide_value(re);
    res.imag = _quadrel_wide_value(im);
    return res;
}

// Every part zero or of magnitude in [2^-450, 2^500].
static inline int _quadrel_complex_in_band(quadrel_complex a) {
    double re = fabs(_mm_cvtsd_f64(a.real)), im = fabs(_mm_cvtsd_f64(a.imag));
    return (re == 0.0 || (re >= 0x1p-450 && re <= 0x1p500)) && (im == 0.0 || (im >= 0x1p-450 && im <= 0x1p500));
}

// Method: Smith's quotient.  When every part of both operands is zero or
//   lies in [2^-450, 2^500], the ratio r of the divisor's parts stays above
//   2^-950, every quotient between 2^-951 and 2^951, and a product a r that
//   falls below 2^-968 either meets a term above 2^-450 or is divided by a
//   divisor above 2^68 into the subnormal range: the plain steps keep each
//   part's relative accuracy.  Other finite operands take the same steps on
//   mantissas with exponents of their own (_quadrel_wide), so no term
//   overflows or flushes on the way: each part of the result keeps the
//   relative accuracy of its terms, rounded once at the end where it is
//   subnormal.  Both forms lose relative accuracy only where a part's two
//   terms cancel.
// Special cases: the divisor 0 + 0i gives NaN in all four doubles; a divisor
//   whose larger part is infinite gives signed zeros or NaN through the
//   double-double division; operands with an infinite or NaN part take the
//   plain steps.
// Accuracy: each part within 92 units of 2^-106 of the larger of its two
//   terms (so relatively, where they do not cancel), or 2^-1074 absolute
//   where the part is subnormal.  Proof, first order, for |br| <= |bi| (the
//   other case alike), u = 2^-106, with the bounds of one quotient (16u),
//   one product (8u) and one sum (3u of its terms' magnitudes): r carries
//   16u; the divisor bi + br r 15u (3u for the sum, whose terms agree in
//   sign, and 24u on br r, at most half of it); the numerator ai r - ar,
//   with terms A = |ai r|
//   and B = |ar| (over the divisor, the part's two terms), 27u A + 3u B; the
//   last quotient adds 16u + 15u of the part, at most A + B: 58u A + 34u B
//   <= 92u max(A, B).  Sampled (tools/accuracy_sweep.sh, against MPFR):
//   9.13 units of the larger term over 10^6 random pairs with parts from
//   1e-300 to 1e300, 7.62 over 10^5 with parts next to the thresholds
//   2^-450 and 2^500; a part at least half its larger term within 9.93
//   units of itself; the quotient within 7.3 units normwise (parts in
//   [2^-100, 2^100]).  tests/cpp/complex_scaling_test.cpp asserts 16 units
//   per part.
static inline quadrel_complex quadrel_complex_div(quadrel_complex a, quadrel_complex b) {
    if (__builtin_expect(_quadrel_complex_in_band(a) && _quadrel_complex_in_band(b), 1))
        return _quadrel_complex_smith(a, b);
    if (!_quadrel_complex_all_finite(a) || !_quadrel_complex_all_finite(b)) return _quadrel_complex_smith(a, b);
    if (_mm_cvtsd_f64(b.real) == 0.0 && _mm_cvtsd_f64(b.imag) == 0.0) return _quadrel_complex_smith(a, b);
    return _quadrel_complex_smith_wide(a, b);
}

// real^2 + imag^2 unscaled: infinite once the true value passes the largest
// double, zero when both squares underflow.
static inline quadrel quadrel_complex_abs_sqr(quadrel_complex a) {
    return quadrel_add(quadrel_mul(a.real, a.real), quadrel_mul(a.imag, a.imag));
}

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
// Accuracy: within 2^-102 relative (max 9.02 units of 2^-106 over 10^6
// random pairs, tools/accuracy_sweep.sh; the error of the core product and
// square root) while
// the result's trailing part is a normal double (magnitude above about
// 2^-968); below, the trailing part carries the subnormal spacing 2^-1074.
// Measured against MPFR in tests/cpp/complex_test.cpp.
static inline quadrel quadrel_complex_abs(quadrel_complex a) {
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
    // a magnitude past the largest double gives (inf, 0) as the product does
    return _quadrel_finish_scaled(_quadrel_scale_by(quadrel_sqrt(quadrel_complex_abs_sqr(scaled)), 1.0 / scale));
}

// ---- helpers of the complex sine, cosine, tangent and their hyperbolic
// relatives (quadrel_complex.hpp) ---------------------------------------------

// t e^a / 2 for a finite a with leading part above 709 (where cosh a, and
// sinh |a| with it, may overflow although t cosh a need not) and a finite t.
// e^-a is below 2^-1022 there, so cosh a = sinh a = e^a / 2 to far better
// than 2^-106.  e^a / 2 is taken as e^a 2^-1102 (normal for a up to 1455),
// t as t 2^-e with e its exponent (exact), and their product scaled by
// 2^(e + 1101), each part rounded once, as ldexp rounds: the result is +-inf
// only where the true product overflows, and never NaN.  Beyond a = 1455,
// e^a / 2 > 2^2098 and every nonzero t gives +-inf.  A zero t gives a zero of
// its own sign in both parts: the true part is t times a positive number.
// Accuracy: the exponential's at a (about a 2^-105 relative) and one product.
static inline quadrel _quadrel_mul_half_exp(quadrel t, quadrel a) {
    double t_hi = _mm_cvtsd_f64(t), a_hi = _mm_cvtsd_f64(a);
    if (t_hi == 0.0) return quadrel_from_hi_lo(t_hi, t_hi);
    if (a_hi > 1455.0) return quadrel_from_hi_lo(copysign(INFINITY, t_hi), 0.0);
    int e = ilogb(t_hi);
    quadrel p = quadrel_mul(_quadrel_ldexp(t, -e), _quadrel_exp_scaled(a, a_hi, -1102));
    quadrel res = _quadrel_ldexp(p, e + 1101);
    double res_hi = _mm_cvtsd_f64(res);
    if (_quadrel_is_inf_double(res_hi)) return quadrel_from_hi_lo(res_hi, 0.0);
    return res;
}

// The parts of tan(t + ih): sin t cos t / (cos^2 t + sinh^2 h) to
// *circular and sinh h cosh h / (cos^2 t + sinh^2 h) to *hyperbolic (and,
// with t and h exchanged, of tanh(h + it)).  The divisor is a sum of squares
// and the numerators products, so nothing cancels and each part keeps the
// relative accuracy of its factors.  From |h| = 40 on, e^(-2|h|) < 2^-115:
// the hyperbolic part is +-1 to within 4 e^(-2|h|) relative, and the circular
// part is sin t cos t 4 e^(-2|h|) to within 1e-34 relative, with the
// exponential scaled by 2^1102 so that the product is rounded only once,
// when scaled back (zero, with the sign of sin t cos t, once 4 e^(-2|h|) <
// 2^-1076, from |h| = 380 on).
static inline void _quadrel_tan_parts(quadrel t, quadrel h, quadrel *circular, quadrel *hyperbolic) {
    double h_hi = _mm_cvtsd_f64(h), abs_h = fabs(h_hi);
    quadrel s, c;
    quadrel_sincos(t, &s, &c);
    quadrel sc = quadrel_mul(s, c);
    if (!(abs_h >= 40.0)) {  // a NaN h too
        quadrel sh = quadrel_sinh(h), ch = quadrel_cosh(h);
        quadrel den = quadrel_add(quadrel_mul(c, c), quadrel_mul(sh, sh));
        *circular = quadrel_div(sc, den);
        *hyperbolic = quadrel_div(quadrel_mul(sh, ch), den);
        return;
    }
    *hyperbolic = quadrel_from_hi_lo(h_hi > 0.0 ? 1.0 : -1.0, 0.0);
    if (abs_h > 380.0) {
        double zero = copysign(0.0, _mm_cvtsd_f64(sc));  // NaN stays NaN below
        *circular = _mm_cvtsd_f64(sc) != _mm_cvtsd_f64(sc) ? sc : quadrel_from_hi_lo(zero, zero);
        return;
    }
    quadrel minus_two_abs_h = _mm_mul_pd(h, _mm_set1_pd(h_hi > 0.0 ? -2.0 : 2.0));  // exact
    quadrel p = quadrel_mul(sc, _quadrel_exp_scaled(minus_two_abs_h, -2.0 * abs_h, 1102));
    *circular = _quadrel_ldexp(p, -1100);
}

QUADREL_STRICT_FP_END

#endif  // QUADREL_COMPLEX_H
