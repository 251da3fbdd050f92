// Conversions of duon::float128: construction from every integer type and
// from long double against MPFR's exact values, and the explicit
// conversions to double, float, the integer types and bool.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "mpfr_ref.h"
#include "quadrel.hpp"

using duon::float128;
using qtest::bits;

namespace {

__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

float128 pair(double hi, double lo) { return float128(quadrel_from_hi_lo(hi, lo)); }

// An integer of up to 128 bits into MPFR, exactly: two 64-bit halves.
void set_integer(mpfr_t out, u128 magnitude, bool negative) {
    qtest::Mp low(64);
    mpfr_set_uj(out, static_cast<uint64_t>(magnitude >> 64), MPFR_RNDN);
    mpfr_mul_2ui(out, out, 64, MPFR_RNDN);
    mpfr_set_uj(low, static_cast<uint64_t>(magnitude), MPFR_RNDN);
    mpfr_add(out, out, low, MPFR_RNDN);
    if (negative) mpfr_neg(out, out, MPFR_RNDN);
}

template <class T>
void set_integer(mpfr_t out, T v) {
    if (v < 0) set_integer(out, static_cast<u128>(0) - static_cast<u128>(v), true);
    else set_integer(out, static_cast<u128>(v), false);
}

// The construction must give the pair the constants are rounded to: hi the
// double nearest v, lo the double nearest v - hi (exact up to 64 bits).
template <class T>
void check_integer(T v) {
    qtest::Mp exact(256);
    set_integer(exact, v);
    const float128 x = v;
    const quadrel want = qtest::round_to_quadrel(exact);
    EXPECT_EQ(bits(x.data[0]), bits(want[0]));
    EXPECT_EQ(bits(x.data[1]), bits(want[1]));
    if (sizeof(T) <= 8) {
        qtest::Mp got;
        qtest::set_exact(got, x.data);
        EXPECT_EQ(mpfr_cmp(exact, got), 0) << "not exact";
        EXPECT_TRUE(x == v);  // the mixed comparison converts the same way
        EXPECT_EQ(static_cast<T>(x), v) << "no round trip";
    }
}

template <class T>
void check_integer_type(qtest::Rng &rng) {
    SCOPED_TRACE(sizeof(T));
    const T min = std::is_signed_v<T> ? static_cast<T>(static_cast<u128>(1) << (sizeof(T) * 8 - 1)) : T(0);
    const T max = static_cast<T>(~min);
    for (T v : {T(0), T(1), T(7), min, max, static_cast<T>(min + 1), static_cast<T>(max - 1)}) check_integer(v);
    for (int i = 0; i < 2000; ++i) {
        u128 r = (static_cast<u128>(rng.u64()) << 64) | rng.u64();
        r >>= rng.u64() % (sizeof(T) * 8);  // every magnitude
        check_integer(static_cast<T>(r));
    }
}

TEST(FromInteger, EveryIntegerTypeAgainstMpfr) {
    qtest::Rng rng(23);
    check_integer_type<signed char>(rng);
    check_integer_type<unsigned short>(rng);
    check_integer_type<int>(rng);
    check_integer_type<unsigned>(rng);
    check_integer_type<long long>(rng);
    check_integer_type<unsigned long long>(rng);
    check_integer_type<i128>(rng);
    check_integer_type<u128>(rng);
    check_integer(~static_cast<u128>(0));  // rounds to hi = 2^128
}

TEST(FromInteger, Int64MaxIsExactAndAgreesWithTheMixedSum) {
    const float128 a = INT64_MAX;
    EXPECT_EQ(a.data[0], 0x1p63);
    EXPECT_EQ(a.data[1], -1.0);
    EXPECT_TRUE(a == INT64_MAX);
    float128 s = 0.5, t = 0.5;
    s += INT64_MAX;
    t = t + float128(INT64_MAX);
    EXPECT_EQ(bits(s.data[0]), bits(t.data[0]));
    EXPECT_EQ(bits(s.data[1]), bits(t.data[1]));
}

TEST(FromLongDouble, ExactInTheRangeOfDouble) {
    qtest::Rng rng(64);
    for (int i = 0; i < 5000; ++i) {
        // 64 random significand bits at exponents across the normal range
        long double v = std::ldexp(static_cast<long double>(rng.u64() | (uint64_t(1) << 63)),
                                   static_cast<int>(rng.u64() % 2000) - 1000 - 63);
        if (rng.u64() & 1) v = -v;
        SCOPED_TRACE(static_cast<double>(v));
        qtest::Mp exact(64), got;
        mpfr_set_ld(exact, v, MPFR_RNDN);
        const float128 x = v;
        qtest::set_exact(got, x.data);
        EXPECT_EQ(mpfr_cmp(exact, got), 0);
        EXPECT_EQ(x.data[0] + x.data[1], x.data[0]);  // normalised
    }
    const long double specials[] = {LDBL_MAX, -LDBL_MAX, INFINITY, -0.0L};
    const double want[] = {INFINITY, -INFINITY, INFINITY, -0.0};
    for (int i = 0; i < 4; ++i) {
        const float128 x = specials[i];
        EXPECT_EQ(bits(x.data[0]), bits(want[i]));
        EXPECT_EQ(bits(x.data[1]), bits(0.0));
    }
    EXPECT_TRUE(std::isnan(float128(static_cast<long double>(NAN)).data[0]));
}

TEST(ToDouble, NearestToTheExactSum) {
    struct Case {
        float128 x;
        double want;
    } cases[] = {
        {float128(1.0) / float128(3.0), 1.0 / 3.0},
        {pair(1.0, 0x1p-53), 1.0},                      // halfway: to even
        {pair(1.0 + 0x1p-52, 0x1p-53), 1.0 + 0x1p-51},  // halfway: to even, upwards
        {pair(1.0, 0x1p-54), 1.0},
        {pair(-0.0, -0.0), -0.0},
        {pair(INFINITY, 0.0), INFINITY},
    };
    for (const Case &c : cases) EXPECT_EQ(bits(static_cast<double>(c.x)), bits(c.want)) << c.x.to_string();
    EXPECT_TRUE(std::isnan(static_cast<double>(pair(NAN, 0.0))));
}

TEST(ToFloat, NearestToTheExactSum) {
    const double half_ulp = 0x1p-24;  // of floats in [1, 2)
    struct Case {
        float128 x;
        float want;
    } cases[] = {
        {pair(1.0 + half_ulp, 0.0), 1.0f},                    // halfway, to even
        {pair(1.0 + half_ulp, 1e-30), 1.0f + 0x1p-23f},       // above halfway
        {pair(1.0 + 3 * half_ulp, -1e-30), 1.0f + 0x1p-23f},  // below halfway
        {pair(1.0 + 3 * half_ulp, 0.0), 1.0f + 0x1p-22f},     // halfway, to even
        {pair(-(1.0 + half_ulp), -1e-30), -(1.0f + 0x1p-23f)},
        {float128(0.1), 0.1f},
        {pair(1e300, 0.0), INFINITY},
    };
    for (const Case &c : cases) EXPECT_EQ(static_cast<float>(c.x), c.want) << c.x.to_string();
}

TEST(ToInteger, TruncatesAndSaturates) {
    EXPECT_EQ(static_cast<int>(float128(2.9)), 2);
    EXPECT_EQ(static_cast<int>(float128(-2.9)), -2);
    EXPECT_EQ(static_cast<int64_t>(pair(0x1p62, -0.5)), (int64_t(1) << 62) - 1);  // the trailing part counts
    EXPECT_EQ(static_cast<int64_t>(pair(0x1p63, -1.0)), INT64_MAX);
    EXPECT_EQ(static_cast<int64_t>(pair(-0x1p63, 0.0)), INT64_MIN);
    EXPECT_EQ(static_cast<int64_t>(pair(0x1p63, 0.0)), INT64_MAX);   // beyond: the largest
    EXPECT_EQ(static_cast<int64_t>(pair(-0x1p63, -1.0)), INT64_MIN);  // beyond: the smallest
    EXPECT_EQ(static_cast<uint64_t>(pair(0x1p64, -1.0)), UINT64_MAX);
    EXPECT_EQ(static_cast<uint64_t>(float128(-3.5)), 0u);
    EXPECT_EQ(static_cast<unsigned char>(float128(300.0)), 255);
    EXPECT_EQ(static_cast<int>(pair(NAN, 0.0)), 0);
    EXPECT_EQ(static_cast<int>(float128(-INFINITY)), INT_MIN);
    EXPECT_TRUE(static_cast<i128>(pair(0x1p100, -1.0)) == (static_cast<i128>(1) << 100) - 1);
    EXPECT_TRUE(static_cast<u128>(pair(0x1p127, 1.0)) == (static_cast<u128>(1) << 127) + 1);
}

TEST(ToBool, ZeroIsFalse) {
    EXPECT_FALSE(static_cast<bool>(float128()));
    EXPECT_FALSE(static_cast<bool>(-float128()));
    EXPECT_TRUE(static_cast<bool>(pair(0.0, 1e-300)));
    EXPECT_TRUE(static_cast<bool>(pair(NAN, 0.0)));
    EXPECT_TRUE(float128(0.5) ? true : false);
}

// Nothing converts implicitly out of a float128.
static_assert(!std::is_convertible_v<float128, double>);
static_assert(!std::is_convertible_v<float128, int>);
static_assert(!std::is_convertible_v<float128, bool>);
static_assert(std::is_convertible_v<int64_t, float128> && std::is_convertible_v<long double, float128>);

// Construction from double and integers is a constant expression.
constexpr float128 kThird = 1.0 / 3.0, kBig = INT64_MAX;
#if !defined(__clang__)  // clang reads no vector lanes in constant expressions
static_assert(kThird.data[0] == 1.0 / 3.0 && kBig.data[0] == 0x1p63 && kBig.data[1] == -1.0);
#endif
// The arithmetic and the functions do not throw.
static_assert(noexcept(kThird + kBig) && noexcept(kThird < kBig) && noexcept(duon::exp(kThird)) &&
              noexcept(static_cast<double>(kThird)));

}  // namespace
