// quadrel: float128 with double and integer operands, on either side.
//
// Every mixed operation converts the other operand with to_float128 and then
// runs the float128 operation, so its bits are those of the converted form:
// 2 * x is float128(2.0) * x.  Integers of up to 64 bits convert exactly.
#ifndef QUADREL_MIXED_HPP
#define QUADREL_MIXED_HPP

#include <type_traits>

#include "quadrel.hpp"

QUADREL_STRICT_FP_BEGIN

namespace duon {

template <class T>
using if_arithmetic = std::enable_if_t<std::is_arithmetic_v<T>, int>;

// float and double: the value itself, (v, 0); integers and long double: the
// float128 constructors, exact for every integer up to 64 bits and for x87
// long doubles in the normal range of double.
template <class T, if_arithmetic<T> = 0>
inline float128 to_float128(T v) noexcept {
    if constexpr (std::is_floating_point_v<T> && sizeof(T) <= sizeof(double)) return float128(static_cast<double>(v));
    else if constexpr (std::is_same_v<T, bool>) return float128(v ? 1.0 : 0.0);
    else return float128(v);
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
