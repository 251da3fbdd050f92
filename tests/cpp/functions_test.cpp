// The object layer's named constants and the free functions over float128
// whose arguments have an order or whose result changes type.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "mpfr_ref.h"
#include "quadrel.hpp"
#include "quadrel_batch.h"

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

// Arguments on both sides of where the accuracy mends start reach the object
// layer and the batch functions with the scalar bits: log near 1 and at
// 0.75 and 1.25, sin, cos, tan on both sides of 2^20 pi/2.
TEST(FreeFunctions, MendedRangesGiveTheScalarBitsEverywhere) {
    const double logs[] = {1.0000000001, 0.99999999999, 0.75, std::nextafter(0.75, 1.0), 1.25,
                           std::nextafter(1.25, 1.0), 1.1, 3.0};
    const double trigs[] = {1e10, 1.4e16, 1647099.3291652855, 1647099.3291652857, -1647099.3291652857, 1e5};
    struct Case {
        const double *xs;
        size_t n;
        quadrel (*f)(quadrel);
        float128 (*g)(float128);
        void (*batch)(const double *, double *, size_t);
    } cases[] = {
        {logs, 8, quadrel_log, duon::log, quadrel_batch_log},
        {trigs, 6, quadrel_sin, duon::sin, quadrel_batch_sin},
        {trigs, 6, quadrel_cos, duon::cos, quadrel_batch_cos},
        {trigs, 6, quadrel_tan, duon::tan, quadrel_batch_tan},
    };
    for (const Case &c : cases) {
        double in[16], out[16];
        for (size_t i = 0; i < c.n; ++i) {
            in[2 * i] = c.xs[i];
            in[2 * i + 1] = c.xs[i] * 0x1p-60;
        }
        c.batch(in, out, c.n);
        for (size_t i = 0; i < c.n; ++i) {
            quadrel x = quadrel_from_hi_lo(in[2 * i], in[2 * i + 1]), want = c.f(x);
            EXPECT_EQ(bits(out[2 * i]), bits(hi_of(want))) << c.xs[i];
            EXPECT_EQ(bits(out[2 * i + 1]), bits(lo_of(want))) << c.xs[i];
            quadrel obj = c.g(float128(x)).data;
            EXPECT_EQ(bits(hi_of(obj)), bits(hi_of(want))) << c.xs[i];
            EXPECT_EQ(bits(lo_of(obj)), bits(lo_of(want))) << c.xs[i];
        }
    }
    // sinh and tanh near 0 have no batch function: the object layer
    for (double x : {9.9e-5, 0.5, -0.99, 1.0}) {
        quadrel q = quadrel_from_double(x);
        EXPECT_EQ(bits(hi_of(duon::sinh(float128(x)).data)), bits(hi_of(quadrel_sinh(q))));
        EXPECT_EQ(bits(lo_of(duon::tanh(float128(x)).data)), bits(lo_of(quadrel_tanh(q))));
    }
}
