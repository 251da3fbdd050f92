// quadrel: float128 with double and integer operands, on either side.
//
// Every mixed operation converts the other operand with to_float128 and then
// runs the float128 operation, so its bits are those of the converted form:
// 2 * x is float128(2.0) * x.  Integers of up to 64 bits convert exactly; a
// wider integer type does not compile (convert it yourself).
#ifndef QUADREL_MIXED_HPP
#define QUADREL_MIXED_HPP

#include <type_traits>

#include "quadrel.hpp"

QUADREL_STRICT_FP_BEGIN

namespace duon {

template <class T>
using if_arithmetic = std::enable_if_t<std::is_arithmetic_v<T>, int>;

// float and double: the value itself, (v, 0).  An integer or a long double:
// hi the value rounded to the nearest double and lo the rest rounded to the
// nearest double, which is exact for every integer up to 64 bits (the rest
// has at most 11 significant bits) and for x87 long doubles in the normal
// range of double.
template <class T, if_arithmetic<T> = 0>
inline float128 to_float128(T v) {
    if constexpr (std::is_floating_point_v<T> && sizeof(T) <= sizeof(double)) {
        return float128(static_cast<double>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        double hi = static_cast<double>(v);
        if (!(hi - hi == 0.0)) return float128(hi);  // infinite or NaN
        return float128(quadrel_from_hi_lo(hi, static_cast<double>(v - static_cast<T>(hi))));
    } else {
        static_assert(sizeof(T) <= 8, "integers wider than 64 bits do not convert exactly to float128");
        double hi = static_cast<double>(v);
        // 128-bit arithmetic: hi may be 2^63 or 2^64, beyond T
        __extension__ __int128 rest = static_cast<__int128>(v) - static_cast<__int128>(hi);
        return float128(quadrel_from_hi_lo(hi, static_cast<double>(rest)));
    }
}

template <class T, if_arithmetic<T> = 0>
inline float128 operator+(const float128 &a, T b) { return a + to_float128(b); }
template <class T, if_arithmetic<T> = 0>
inline float128 operator+(T a, const float128 &b) { return to_float128(a) + b; }
template <class T, if_arithmetic<T> = 0>
inline float128 operator-(const float128 &a, T b) { return a - to_float128(b); }
template <class T, if_arithmetic<T> = 0>
inline float128 operator-(T a, const float128 &b) { return to_float128(a) - b; }
template <class T, if_arithmetic<T> = 0>
inline float128 operator*(const float128 &a, T b) { return a * to_float128(b); }
template <class T, if_arithmetic<T> = 0>
inline float128 operator*(T a, const float128 &b) { return to_float128(a) * b; }
template <class T, if_arithmetic<T> = 0>
inline float128 operator/(const float128 &a, T b) { return a / to_float128(b); }
template <class T, if_arithmetic<T> = 0>
inline float128 operator/(T a, const float128 &b) { return to_float128(a) / b; }

template <class T, if_arithmetic<T> = 0>
inline float128 &operator+=(float128 &a, T b) { return a += to_float128(b); }
template <class T, if_arithmetic<T> = 0>
inline float128 &operator-=(float128 &a, T b) { return a -= to_float128(b); }
template <class T, if_arithmetic<T> = 0>
inline float128 &operator*=(float128 &a, T b) { return a *= to_float128(b); }
template <class T, if_arithmetic<T> = 0>
inline float128 &operator/=(float128 &a, T b) { return a /= to_float128(b); }

template <class T, if_arithmetic<T> = 0>
inline bool operator==(const float128 &a, T b) { return a == to_float128(b); }
template <class T, if_arithmetic<T> = 0>
inline bool operator==(T a, const float128 &b) { return to_float128(a) == b; }
template <class T, if_arithmetic<T> = 0>
inline bool operator!=(const float128 &a, T b) { return a != to_float128(b); }
template <class T, if_arithmetic<T> = 0>
inline bool operator!=(T a, const float128 &b) { return to_float128(a) != b; }
template <class T, if_arithmetic<T> = 0>
inline bool operator<(const float128 &a, T b) { return a < to_float128(b); }
template <class T, if_arithmetic<T> = 0>
inline bool operator<(T a, const float128 &b) { return to_float128(a) < b; }
template <class T, if_arithmetic<T> = 0>
inline bool operator>(const float128 &a, T b) { return a > to_float128(b); }
template <class T, if_arithmetic<T> = 0>
inline bool operator>(T a, const float128 &b) { return to_float128(a) > b; }
template <class T, if_arithmetic<T> = 0>
inline bool operator<=(const float128 &a, T b) { return a <= to_float128(b); }
template <class T, if_arithmetic<T> = 0>
inline bool operator<=(T a, const float128 &b) { return to_float128(a) <= b; }
template <class T, if_arithmetic<T> = 0>
inline bool operator>=(const float128 &a, T b) { return a >= to_float128(b); }
template <class T, if_arithmetic<T> = 0>
inline bool operator>=(T a, const float128 &b) { return to_float128(a) >= b; }

// Unary plus, the one operator of double the class lacks: the value unchanged.
inline float128 operator+(const float128 &a) { return a; }

}  // namespace duon

QUADREL_STRICT_FP_END

#endif  // QUADREL_MIXED_HPP
