// The parts of tan(t + ih) in MPFR for |h| >= 0.5, shared by the complex
// tests and the accuracy sweep (mpc_tan is far too slow for huge parts).
#ifndef QUADREL_TESTS_TAN_REFERENCE_H
#define QUADREL_TESTS_TAN_REFERENCE_H

#include "mpfr_ref.h"

namespace qtest {

// With E = e^(-2|h|) and s, c the sine and cosine of t: the small part
// 4 s c E / D and the part next to +-1, sign(h) (1 - E^2) / D,
// D = (1 - E)^2 + 4 c^2 E (numerator and divisor of
// (sin 2t + i sinh 2h) / (cos 2t + cosh 2h) times 2E).  Nothing overflows
// (E underflows to +0 from |h| about 1.6e18 on, and the small part to a
// zero of the sign of s c) and nothing cancels for |h| >= 0.5, so both
// parts are within a few units of the precision of `small`, at which
// everything is computed.
inline void tan_parts_reference(mpfr_t small, mpfr_t unit, mpfr_t s, mpfr_t c, mpfr_srcptr t, mpfr_srcptr h) {
    const mpfr_prec_t prec = mpfr_get_prec(small);
    Mp e(prec), den(prec), u(prec);
    mpfr_sin_cos(s, c, t, MPFR_RNDN);
    mpfr_abs(e, h, MPFR_RNDN);
    mpfr_mul_si(e, e, -2, MPFR_RNDN);
    mpfr_exp(e, e, MPFR_RNDN);
    mpfr_ui_sub(u, 1, e, MPFR_RNDN);
    mpfr_sqr(den, u, MPFR_RNDN);
    mpfr_sqr(u, c, MPFR_RNDN);
    mpfr_mul(u, u, e, MPFR_RNDN);
    mpfr_mul_2ui(u, u, 2, MPFR_RNDN);
    mpfr_add(den, den, u, MPFR_RNDN);
    mpfr_mul(small, s, c, MPFR_RNDN);
    mpfr_mul(small, small, e, MPFR_RNDN);
    mpfr_mul_2ui(small, small, 2, MPFR_RNDN);
    mpfr_div(small, small, den, MPFR_RNDN);
    mpfr_sqr(u, e, MPFR_RNDN);
    mpfr_ui_sub(u, 1, u, MPFR_RNDN);
    mpfr_div(unit, u, den, MPFR_RNDN);
    if (mpfr_sgn(h) < 0) mpfr_neg(unit, unit, MPFR_RNDN);
}

}  // namespace qtest

#endif
