// quadrel: the functions of quadrel_math_more.h for duon::float128, found by
// argument-dependent lookup as std:: functions are for double.  Each hands
// its argument's pair to the function layer and wraps the result: special
// values, domains and accuracy are those of the quadrel_ function of the
// same name.
#ifndef QUADREL_MATH_MORE_HPP
#define QUADREL_MATH_MORE_HPP

#include <utility>

#include "quadrel.hpp"
#include "quadrel_math_more.h"

QUADREL_STRICT_FP_BEGIN

namespace duon {

inline float128 log2(float128 x) { return float128(quadrel_log2(x.data)); }
inline float128 log10(float128 x) { return float128(quadrel_log10(x.data)); }
inline float128 log1p(float128 x) { return float128(quadrel_log1p(x.data)); }
inline float128 expm1(float128 x) { return float128(quadrel_expm1(x.data)); }
inline float128 exp2(float128 x) { return float128(quadrel_exp2(x.data)); }
inline float128 cbrt(float128 x) { return float128(quadrel_cbrt(x.data)); }
inline float128 hypot(float128 a, float128 b) { return float128(quadrel_hypot(a.data, b.data)); }
inline float128 asinh(float128 x) { return float128(quadrel_asinh(x.data)); }
inline float128 acosh(float128 x) { return float128(quadrel_acosh(x.data)); }
inline float128 atanh(float128 x) { return float128(quadrel_atanh(x.data)); }
inline float128 copysign(float128 a, float128 b) { return float128(quadrel_copysign(a.data, b.data)); }
inline float128 fabs(float128 x) { return float128(quadrel_fabs(x.data)); }
inline float128 fmin(float128 a, float128 b) { return float128(quadrel_fmin(a.data, b.data)); }
inline float128 fmax(float128 a, float128 b) { return float128(quadrel_fmax(a.data, b.data)); }
inline float128 rint(float128 x) { return float128(quadrel_rint(x.data)); }
inline float128 nextafter(float128 x, float128 y) { return float128(quadrel_nextafter(x.data, y.data)); }
inline float128 spacing(float128 x) { return float128(quadrel_spacing(x.data)); }
inline float128 sign(float128 x) { return float128(quadrel_sign(x.data)); }
inline float128 reciprocal(float128 x) { return float128(quadrel_reciprocal(x.data)); }
inline float128 radians(float128 x) { return float128(quadrel_radians(x.data)); }
inline float128 degrees(float128 x) { return float128(quadrel_degrees(x.data)); }
inline float128 logaddexp(float128 a, float128 b) { return float128(quadrel_logaddexp(a.data, b.data)); }
inline float128 logaddexp2(float128 a, float128 b) { return float128(quadrel_logaddexp2(a.data, b.data)); }
inline float128 heaviside(float128 x, float128 h0) { return float128(quadrel_heaviside(x.data, h0.data)); }
// a - floor(a / b) b with the sign of b (Python's %), and floor(a / b)
inline float128 mod(float128 a, float128 b) { return float128(quadrel_mod(a.data, b.data)); }
inline float128 floor_divide(float128 a, float128 b) { return float128(quadrel_floor_divide(a.data, b.data)); }
// (floor(a / b), a - floor(a / b) b), as Python's divmod
inline std::pair<float128, float128> divmod(float128 a, float128 b) {
    quadrel m;
    quadrel q = quadrel_floor_divide_mod(a.data, b.data, &m);
    return {float128(q), float128(m)};
}
// the fraction, with the integral part stored in *integral (C's modf)
inline float128 modf(float128 x, float128 *integral) {
    quadrel i;
    quadrel f = quadrel_modf(x.data, &i);
    *integral = float128(i);
    return float128(f);
}
inline float128 frexp(float128 x, int *e) { return float128(quadrel_frexp(x.data, e)); }
inline float128 ldexp(float128 x, int n) { return float128(quadrel_ldexp(x.data, n)); }
// a real number is its own conjugate
inline float128 conj(float128 x) { return x; }

}  // namespace duon

QUADREL_STRICT_FP_END

#endif  // QUADREL_MATH_MORE_HPP
