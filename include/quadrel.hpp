// quadrel: the object layer over double-double values.
//
// duon::float128 wraps one quadrel.  Every member forwards to the function
// layer and wraps the result; the class adds no state, no checks and no
// rounding of its own, so a float128 made from a quadrel holds exactly that
// pair, normalised or not.
#ifndef QUADREL_HPP
#define QUADREL_HPP

#include <string>

#include "quadrel.h"
#include "quadrel_consts.h"
#include "quadrel_io.h"
#include "quadrel_math.h"
#include "quadrel_utils.h"

QUADREL_STRICT_FP_BEGIN

namespace duon {

class float128 {
public:
    quadrel data;

    float128() : data(quadrel_from_hi_lo(0.0, 0.0)) {}
    float128(double d) : data(quadrel_from_double(d)) {}
    constexpr float128(quadrel d) : data(d) {}

    void extract(double &hi, double &lo) const { quadrel_extract(data, &hi, &lo); }

    float128 operator+(const float128 &b) const { return float128(quadrel_add(data, b.data)); }
    float128 operator-(const float128 &b) const { return float128(quadrel_sub(data, b.data)); }
    float128 operator*(const float128 &b) const { return float128(quadrel_mul(data, b.data)); }
    float128 operator/(const float128 &b) const { return float128(quadrel_div(data, b.data)); }

    float128 &operator+=(const float128 &b) { data = quadrel_add(data, b.data); return *this; }
    float128 &operator-=(const float128 &b) { data = quadrel_sub(data, b.data); return *this; }
    float128 &operator*=(const float128 &b) { data = quadrel_mul(data, b.data); return *this; }
    float128 &operator/=(const float128 &b) { data = quadrel_div(data, b.data); return *this; }

    bool operator==(const float128 &b) const { return quadrel_eq(data, b.data) != 0; }
    bool operator!=(const float128 &b) const { return !(*this == b); }
    bool operator>(const float128 &b) const { return quadrel_gt(data, b.data) != 0; }
    bool operator<(const float128 &b) const { return quadrel_lt(data, b.data) != 0; }
    bool operator>=(const float128 &b) const { return quadrel_ge(data, b.data) != 0; }
    bool operator<=(const float128 &b) const { return quadrel_le(data, b.data) != 0; }

    float128 operator-() const { return float128(quadrel_neg(data)); }

    // 32 significant digits, truncated
    std::string to_string() const {
        char buf[128];
        quadrel_to_string(buf, 128, data);
        return std::string(buf);
    }
};

// ===========================================================================
// free functions and constants
// ===========================================================================

// Each function hands the pair inside its argument to the function layer and
// wraps the result: special values, domains and accuracy are those of the
// quadrel_ function of the same name.  A double argument converts implicitly.
inline float128 exp(float128 x) { return float128(quadrel_exp(x.data)); }
inline float128 log(float128 x) { return float128(quadrel_log(x.data)); }
inline float128 pow(float128 b, float128 e) { return float128(quadrel_pow(b.data, e.data)); }
inline float128 sin(float128 x) { return float128(quadrel_sin(x.data)); }
inline float128 cos(float128 x) { return float128(quadrel_cos(x.data)); }
inline float128 sqrt(float128 x) { return float128(quadrel_sqrt(x.data)); }
inline float128 abs(float128 x) { return float128(quadrel_abs(x.data)); }
inline float128 floor(float128 x) { return float128(quadrel_floor(x.data)); }
inline float128 ceil(float128 x) { return float128(quadrel_ceil(x.data)); }
inline float128 trunc(float128 x) { return float128(quadrel_trunc(x.data)); }
inline float128 round(float128 x) { return float128(quadrel_round(x.data)); }
inline float128 fmod(float128 a, float128 b) { return float128(quadrel_fmod(a.data, b.data)); }
inline float128 atan(float128 x) { return float128(quadrel_atan(x.data)); }
inline float128 atan2(float128 y, float128 x) { return float128(quadrel_atan2(y.data, x.data)); }
inline float128 asin(float128 x) { return float128(quadrel_asin(x.data)); }
inline float128 acos(float128 x) { return float128(quadrel_acos(x.data)); }
inline float128 tan(float128 x) { return float128(quadrel_tan(x.data)); }
inline float128 sinh(float128 x) { return float128(quadrel_sinh(x.data)); }
inline float128 cosh(float128 x) { return float128(quadrel_cosh(x.data)); }
inline float128 tanh(float128 x) { return float128(quadrel_tanh(x.data)); }
inline bool isnan(float128 x) { return quadrel_isnan(x.data) != 0; }
inline bool isinf(float128 x) { return quadrel_isinf(x.data) != 0; }
// Neither NaN nor infinite, by the leading part like isnan and isinf.
inline bool isfinite(float128 x) { return !isnan(x) && !isinf(x); }

// The stored pairs of the raw constants, unchanged.  Constant-initialised
// inline variables: one object per program and no start-up code.
inline constexpr float128 pi = float128(quadrel{_quadrel_pi_raw[0], _quadrel_pi_raw[1]});
inline constexpr float128 e = float128(quadrel{_quadrel_e_raw[0], _quadrel_e_raw[1]});
inline constexpr float128 sqrt2 = float128(quadrel{_quadrel_sqrt2_raw[0], _quadrel_sqrt2_raw[1]});
inline constexpr float128 ln2 = float128(quadrel{_quadrel_ln2_raw[0], _quadrel_ln2_raw[1]});

}  // namespace duon

QUADREL_STRICT_FP_END

// What generic code written for double expects of a number type.
#include "quadrel_limits.hpp"
#include "quadrel_mixed.hpp"
#include "quadrel_stream.hpp"
#include "quadrel_hash.hpp"
#include "quadrel_literals.hpp"

#endif  // QUADREL_HPP
