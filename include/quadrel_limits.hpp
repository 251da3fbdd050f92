// quadrel: std::numeric_limits<duon::float128>.
//
// A float128 is a pair of doubles, so its range is that of a double and its
// precision that of the two significands together; the reasoning behind each
// value is in docs/cpp-api.md ("Generic code").  Every member is constexpr.
#ifndef QUADREL_LIMITS_HPP
#define QUADREL_LIMITS_HPP

#include <limits>

#include "quadrel.hpp"

QUADREL_STRICT_FP_BEGIN

namespace std {

template <>
struct numeric_limits<duon::float128> {
    static constexpr bool is_specialized = true;
    static constexpr bool is_signed = true;
    static constexpr bool is_integer = false;
    static constexpr bool is_exact = false;
    static constexpr bool has_infinity = true;
    static constexpr bool has_quiet_NaN = true;
    // the arithmetic quiets every NaN it meets and never signals
    static constexpr bool has_signaling_NaN = false;
    static constexpr std::float_denorm_style has_denorm = std::denorm_present;
    static constexpr bool has_denorm_loss = false;
    // results are near, not nearest: sums may lose digits under cancellation
    static constexpr std::float_round_style round_style = std::round_indeterminate;
    static constexpr bool is_iec559 = false;
    static constexpr bool is_bounded = true;
    static constexpr bool is_modulo = false;
    static constexpr int radix = 2;
    // two 53-bit significands
    static constexpr int digits = 106;
    // floor((digits - 1) log10 2): every 31-digit decimal survives a round trip
    static constexpr int digits10 = 31;
    // No count suffices for every pair: lo has its own 53 bits wherever it
    // lies below hi.  36 digits read back the same pair for all but about
    // one random arithmetic result in 10^4 (those with |lo| below ~1/1000
    // ulp of hi); 40 for all but one in 10^7 (docs/cpp-api.md)
    static constexpr int max_digits10 = 36;
    // min() = 2^-969 = 2^(min_exponent - 1): below it lo falls into the
    // subnormal range and precision is lost
    static constexpr int min_exponent = -968;
    static constexpr int min_exponent10 = -291;
    static constexpr int max_exponent = 1024;
    static constexpr int max_exponent10 = 308;
    static constexpr bool traps = false;
    static constexpr bool tinyness_before = false;

    // The smallest positive value with full precision: (2^-969, 0).
    static constexpr duon::float128 min() noexcept { return duon::float128(quadrel{0x1p-969, 0.0}); }
    // The largest normalised pair: hi = DBL_MAX and lo the largest double
    // below half an ulp of hi (2^970 itself would round hi + lo up to inf).
    static constexpr duon::float128 max() noexcept {
        return duon::float128(quadrel{0x1.fffffffffffffp+1023, 0x1.fffffffffffffp+969});
    }
    static constexpr duon::float128 lowest() noexcept {
        return duon::float128(quadrel{-0x1.fffffffffffffp+1023, -0x1.fffffffffffffp+969});
    }
    // 2^-104, the value QD chose: a product is within 3 * 2^-106 (0.75
    // epsilon) of the exact one, a quotient or square root within 6.5 * 2^-106
    // (1.6 epsilon); 2^-105 = 2^(1 - digits) would promise more than
    // the division delivers, and the gap above 1 (2^-1074) says nothing.
    static constexpr duon::float128 epsilon() noexcept { return duon::float128(quadrel{0x1p-104, 0.0}); }
    // in units of epsilon, the largest error of *, / and sqrt
    static constexpr duon::float128 round_error() noexcept { return duon::float128(quadrel{2.0, 0.0}); }
    static constexpr duon::float128 infinity() noexcept {
        return duon::float128(quadrel{__builtin_inf(), 0.0});
    }
    // the default NaN of the arithmetic (0x7FF8000000000000, +0)
    static constexpr duon::float128 quiet_NaN() noexcept {
        return duon::float128(quadrel{__builtin_nan(""), 0.0});
    }
    static constexpr duon::float128 signaling_NaN() noexcept { return quiet_NaN(); }
    static constexpr duon::float128 denorm_min() noexcept { return duon::float128(quadrel{0x1p-1074, 0.0}); }
};

}  // namespace std

QUADREL_STRICT_FP_END

#endif  // QUADREL_LIMITS_HPP
