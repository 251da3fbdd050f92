// quadrel: the object layer over double-double values.
//
// duon::float128 wraps one quadrel.  Every member forwards to the function
// layer and wraps the result; the class adds no state, no checks and no
// rounding of its own, so a float128 made from a quadrel holds exactly that
// pair, normalised or not.
#ifndef QUADREL_HPP
#define QUADREL_HPP

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "quadrel.h"
#include "quadrel_consts.h"
#include "quadrel_io.h"
#include "quadrel_math.h"
#include "quadrel_utils.h"

QUADREL_STRICT_FP_BEGIN

namespace duon {

// The value of an integer of up to 128 bits as hi, the nearest double, and
// lo, the nearest double to the rest: exact up to 64 bits (the rest has at
// most 11 significant bits), beyond that the pair the constants are rounded
// to.  The rest is computed modulo 2^128, where it is exact; hi = 2^128 (an
// unsigned value that rounds up to it) is the one hi the type cannot hold.
__extension__ typedef __int128 _quadrel_i128;
__extension__ typedef unsigned __int128 _quadrel_u128;

template <class T>
constexpr quadrel _quadrel_from_integer(T v) noexcept {
    using wide = _quadrel_u128;
    const double hi = static_cast<double>(v);
    if (hi == 0x1p128) return quadrel{hi, -static_cast<double>(~static_cast<wide>(v) + 1)};
    const wide rest = static_cast<wide>(v) - (hi < 0.0 ? -static_cast<wide>(-hi) : static_cast<wide>(hi));
    const bool negative = rest >> 127;
    const double lo = negative ? -static_cast<double>(-rest) : static_cast<double>(rest);
    return quadrel{hi, lo};
}

// Every integer type but bool, __int128 included in strict ISO mode too.
template <class T>
using _quadrel_if_integer =
    std::enable_if_t<(std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_same_v<T, _quadrel_i128> ||
                         std::is_same_v<T, _quadrel_u128>,
                     int>;

class float128 {
public:
    quadrel data;

    constexpr float128() noexcept : data(quadrel{0.0, 0.0}) {}
    constexpr float128(double d) noexcept : data(quadrel{d, 0.0}) {}
    constexpr float128(quadrel d) noexcept : data(d) {}
    // Integers of any width, exactly up to 64 bits (see _quadrel_from_integer).
    template <class T, _quadrel_if_integer<T> = 0>
    constexpr float128(T v) noexcept : data(_quadrel_from_integer(v)) {}
    // x87 long double: hi the nearest double and lo the rest, which is exact
    // wherever hi is a normal double; beyond the range of double hi is
    // infinite, and infinities and NaN keep a zero trailing part.
    float128(long double v) noexcept {
        const double hi = static_cast<double>(v);
        const double lo = hi - hi == 0.0 ? static_cast<double>(v - static_cast<long double>(hi)) : 0.0;
        data = quadrel{hi, lo};
    }

    void extract(double &hi, double &lo) const noexcept { quadrel_extract(data, &hi, &lo); }

    // hi + lo in one IEEE addition: the double nearest the exact sum.
    explicit operator double() const noexcept { return data[0] + data[1]; }
    // The float nearest the exact sum: hi rounded to float, except where hi
    // lies exactly halfway between two floats; there lo, if not zero, tells
    // which one is nearer.
    explicit operator float() const noexcept {
        const double hi = data[0], lo = data[1];
        const float f = static_cast<float>(hi);
        if (static_cast<double>(f) == hi || lo == 0.0 || hi != hi) return f;
        const float g = std::nextafter(f, hi > static_cast<double>(f) ? INFINITY : -INFINITY);
        if ((static_cast<double>(f) + static_cast<double>(g)) * 0.5 != hi) return f;  // not halfway
        return (lo > 0.0) == (g > f) ? g : f;
    }
    // Toward zero, as int(x) in Python; NaN gives 0 and values beyond the
    // type's range its smallest or largest value.
    template <class T, _quadrel_if_integer<T> = 0>
    explicit operator T() const noexcept {
        using wide = _quadrel_u128;
        constexpr int bits = sizeof(T) * 8;
        constexpr bool is_signed = static_cast<T>(-1) < static_cast<T>(0);
        const T max = is_signed ? static_cast<T>((static_cast<wide>(1) << (bits - 1)) - 1) : static_cast<T>(~static_cast<wide>(0));
        const T min = is_signed ? static_cast<T>(-max - 1) : static_cast<T>(0);
        const quadrel t = quadrel_trunc(data);
        if (quadrel_isnan(t)) return 0;
        const double top = std::ldexp(1.0, is_signed ? bits - 1 : bits);
        if (quadrel_ge(t, quadrel_from_double(top))) return max;
        if (quadrel_lt(t, quadrel_from_double(is_signed ? -top : 0.0))) return min;
        // both parts are integers; their sum modulo 2^128 is the value
        auto to_wide = [](double d) { return d < 0.0 ? -static_cast<wide>(-d) : static_cast<wide>(d); };
        return static_cast<T>(to_wide(t[0]) + to_wide(t[1]));
    }
    // Zero (of either sign, in both parts) is false; NaN is true, as for double.
    explicit operator bool() const noexcept { return !(data[0] == 0.0 && data[1] == 0.0); }

    // Constant expressions in C++20 under GCC (QUADREL_CONSTEXPR, quadrel.h):
    // the same functions, the same bits.
    QUADREL_CONSTEXPR float128 operator+(const float128 &b) const noexcept { return float128(quadrel_add(data, b.data)); }
    QUADREL_CONSTEXPR float128 operator-(const float128 &b) const noexcept { return float128(quadrel_sub(data, b.data)); }
    QUADREL_CONSTEXPR float128 operator*(const float128 &b) const noexcept { return float128(quadrel_mul(data, b.data)); }
    QUADREL_CONSTEXPR float128 operator/(const float128 &b) const noexcept { return float128(quadrel_div(data, b.data)); }

    QUADREL_CONSTEXPR float128 &operator+=(const float128 &b) noexcept { data = quadrel_add(data, b.data); return *this; }
    QUADREL_CONSTEXPR float128 &operator-=(const float128 &b) noexcept { data = quadrel_sub(data, b.data); return *this; }
    QUADREL_CONSTEXPR float128 &operator*=(const float128 &b) noexcept { data = quadrel_mul(data, b.data); return *this; }
    QUADREL_CONSTEXPR float128 &operator/=(const float128 &b) noexcept { data = quadrel_div(data, b.data); return *this; }

    QUADREL_CONSTEXPR bool operator==(const float128 &b) const noexcept { return quadrel_eq(data, b.data) != 0; }
    QUADREL_CONSTEXPR bool operator!=(const float128 &b) const noexcept { return !(*this == b); }
    QUADREL_CONSTEXPR bool operator>(const float128 &b) const noexcept { return quadrel_gt(data, b.data) != 0; }
    QUADREL_CONSTEXPR bool operator<(const float128 &b) const noexcept { return quadrel_lt(data, b.data) != 0; }
    QUADREL_CONSTEXPR bool operator>=(const float128 &b) const noexcept { return quadrel_ge(data, b.data) != 0; }
    QUADREL_CONSTEXPR bool operator<=(const float128 &b) const noexcept { return quadrel_le(data, b.data) != 0; }

    QUADREL_CONSTEXPR float128 operator-() const noexcept { return float128(quadrel_neg(data)); }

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
inline float128 exp(float128 x) noexcept { return float128(quadrel_exp(x.data)); }
inline float128 log(float128 x) noexcept { return float128(quadrel_log(x.data)); }
inline float128 pow(float128 b, float128 e) noexcept { return float128(quadrel_pow(b.data, e.data)); }
inline float128 sin(float128 x) noexcept { return float128(quadrel_sin(x.data)); }
inline float128 cos(float128 x) noexcept { return float128(quadrel_cos(x.data)); }
inline float128 sqrt(float128 x) noexcept { return float128(quadrel_sqrt(x.data)); }
inline float128 abs(float128 x) noexcept { return float128(quadrel_abs(x.data)); }
inline float128 floor(float128 x) noexcept { return float128(quadrel_floor(x.data)); }
inline float128 ceil(float128 x) noexcept { return float128(quadrel_ceil(x.data)); }
inline float128 trunc(float128 x) noexcept { return float128(quadrel_trunc(x.data)); }
inline float128 round(float128 x) noexcept { return float128(quadrel_round(x.data)); }
inline float128 fmod(float128 a, float128 b) noexcept { return float128(quadrel_fmod(a.data, b.data)); }
inline float128 atan(float128 x) noexcept { return float128(quadrel_atan(x.data)); }
inline float128 atan2(float128 y, float128 x) noexcept { return float128(quadrel_atan2(y.data, x.data)); }
inline float128 asin(float128 x) noexcept { return float128(quadrel_asin(x.data)); }
inline float128 acos(float128 x) noexcept { return float128(quadrel_acos(x.data)); }
inline float128 tan(float128 x) noexcept { return float128(quadrel_tan(x.data)); }
inline float128 sinh(float128 x) noexcept { return float128(quadrel_sinh(x.data)); }
inline float128 cosh(float128 x) noexcept { return float128(quadrel_cosh(x.data)); }
inline float128 tanh(float128 x) noexcept { return float128(quadrel_tanh(x.data)); }
inline bool isnan(float128 x) noexcept { return quadrel_isnan(x.data) != 0; }
inline bool isinf(float128 x) noexcept { return quadrel_isinf(x.data) != 0; }
// Neither NaN nor infinite, by the leading part like isnan and isinf.
inline bool isfinite(float128 x) noexcept { return !isnan(x) && !isinf(x); }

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
