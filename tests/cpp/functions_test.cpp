// The object layer's named constants and the free functions over float128
// whose arguments have an order or whose result changes type.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "mpfr_ref.h"
#include "quadrel.hpp"

using duon::float128;
using qtest::bits;
using qtest::hi_of;
using qtest::lo_of;

TEST(Constants, HoldTheStoredPairsOfTheRawConstants) {
    struct Case {
        const float128 &value;
        uint64_t hi, lo;
        const char *name;
    };
    const Case cases[] = {
        {duon::pi, 0x400921FB54442D18ULL, 0x3CA1A62633145C07ULL, "pi"},
        {duon::e, 0x4005BF0A8B145769ULL, 0x3CA4D57EE2B1013AULL, "e"},
        {duon::sqrt2, 0x3FF6A09E667F3BCDULL, 0xBC9BDD3413B26456ULL, "sqrt2"},
        {duon::ln2, 0x3FE62E42FEFA39EFULL, 0x3C7ABC9E3B39803FULL, "ln2"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bits(hi_of(c.value.data)), c.hi) << c.name;
        EXPECT_EQ(bits(lo_of(c.value.data)), c.lo) << c.name;
    }
    // the computed square root agrees with the stored constant to 2^-104
    float128 diff = duon::abs(duon::sqrt(float128(2.0)) - duon::sqrt2);
    EXPECT_LE(hi_of(diff.data), std::ldexp(1.0, -104) * 1.5);
}

TEST(FreeFunctions, TwoArgumentFunctionsKeepTheirOrder) {
    // atan2 takes y first: (1, 0) is a quarter turn, (0, 1) is zero
    float128 quarter = duon::atan2(float128(1.0), float128(0.0));
    EXPECT_EQ(bits(hi_of(quarter.data)), bits(hi_of(quadrel_atan2(quadrel_from_double(1.0), quadrel_from_double(0.0)))));
    EXPECT_NEAR(hi_of(quarter.data), M_PI / 2, 1e-15);
    EXPECT_EQ(hi_of(duon::atan2(float128(0.0), float128(1.0)).data), 0.0);
    float128 half = duon::atan2(float128(1.0), float128(2.0));
    EXPECT_NEAR(hi_of(half.data), std::atan2(1.0, 2.0), 1e-16);
    // pow(b, e) is b to the e; fmod(a, b) the remainder of a by b
    EXPECT_EQ(hi_of(duon::pow(float128(2.0), float128(10.0)).data), 1024.0);
    EXPECT_EQ(hi_of(duon::fmod(float128(5.5), float128(2.0)).data), 1.5);
    EXPECT_EQ(lo_of(duon::fmod(float128(5.5), float128(2.0)).data), 0.0);
    EXPECT_EQ(hi_of(duon::round(float128(-2.5)).data), -3.0);
}

TEST(FreeFunctions, ClassificationLooksAtTheLeadingPartAndGivesBool) {
    EXPECT_FALSE(duon::isnan(float128(quadrel_from_hi_lo(1.0, NAN))));
    EXPECT_TRUE(duon::isnan(float128(quadrel_from_hi_lo(NAN, 0.0))));
    EXPECT_TRUE(duon::isinf(-float128(1.0) / float128(0.0)));
    EXPECT_FALSE(duon::isinf(float128(1.7976931348623157e308)));
    static_assert(std::is_same<decltype(duon::isnan(float128())), bool>::value, "isnan gives bool");
    // a double converts to float128
    EXPECT_EQ(hi_of(duon::sqrt(4.0).data), 2.0);
}
