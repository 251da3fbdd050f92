// duon::float128: the members that do more than forward a value, that is the
// comparison operators (bool results, != as the negation of ==), the compound
// assignments (reference to the changed object) and to_string.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mpfr_ref.h"
#include "quadrel.hpp"

using duon::float128;

namespace {

// Builds a float128 from an explicit leading and trailing double, so that cases can hold pairs no
// double constructor gives, such as (1, 1e-20) or the non-normalised (1, 1).
float128 pair(double hi, double lo) { return float128(quadrel_from_hi_lo(hi, lo)); }

// One row of the table: two operands and the expected result of each of the six operators, applied
// as a op b.
struct CompareCase {
    const char *name;
    float128 a, b;
    bool eq, ne, lt, le, gt, ge;
};

TEST(Float128Compare, OperatorsGiveTheOrderOfThePairs) {
    const float128 nan = pair(NAN, 0.0);
    // In the non-normalised row the exact sums are 2 and 1.5, yet a < b is expected, because the
    // leading parts 1 and 2 are compared first. In every NaN row each relation is false and only
    // != is true.
    const CompareCase cases[] = {
        {"equal", float128(1.5), float128(1.5), true, false, false, true, false, true},
        {"trailing part decides", float128(1.0), pair(1.0, 1e-20), false, true, true, true, false, false},
        {"leading part decides", pair(2.0, -1e-17), pair(1.0, 1e-17), false, true, false, false, true, true},
        {"signed zeros are equal", -float128(), float128(), true, false, false, true, false, true},
        {"non-normalised pairs by parts", pair(1.0, 1.0), pair(2.0, -0.5), false, true, true, true, false, false},
        {"NaN against itself", nan, nan, false, true, false, false, false, false},
        {"NaN against one", nan, float128(1.0), false, true, false, false, false, false},
        {"one against NaN", float128(1.0), nan, false, true, false, false, false, false},
        {"infinities", float128(-INFINITY), float128(INFINITY), false, true, true, true, false, false},
        {"small sum differs from one", float128(1.0) + float128(1e-20), float128(1.0), false, true, false, false,
         true, true},
    };
    for (const CompareCase &c : cases) {
        // Adds the case name to any failure reported inside this iteration.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.eq);
        EXPECT_EQ(c.a != c.b, c.ne);
        EXPECT_EQ(c.a < c.b, c.lt);
        EXPECT_EQ(c.a <= c.b, c.le);
        EXPECT_EQ(c.a > c.b, c.gt);
        EXPECT_EQ(c.a >= c.b, c.ge);
    }
}

TEST(Float128Assign, CompoundAssignmentChangesTheObjectAndReturnsIt) {
    float128 x(1.0);
    // Binding the result to a reference and comparing addresses checks that /= returns the object
    // itself, not a copy.
    float128 &r = (x /= float128(3.0));
    EXPECT_EQ(&r, &x);
    double hi, lo;
    x.extract(hi, lo);
    // Compared as bit patterns, so a trailing part off by one rounding step fails.
    EXPECT_EQ(qtest::bits(hi), qtest::bits(0.3333333333333333));
    EXPECT_EQ(qtest::bits(lo), qtest::bits(1.850371707708594e-17));
}

TEST(Float128ToString, GivesThe32DigitTextOfTheValue) {
    struct Case {
        float128 x;
        const char *text;
    };
    // Zero and negative zero keep their sign and get the same 32 significant digits as 1.5.
    const Case cases[] = {
        {float128(), "0.0000000000000000000000000000000"},
        {float128(1.5), "1.5000000000000000000000000000000"},
        {-float128(0.0), "-0.0000000000000000000000000000000"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.x.to_string(), c.text);

    // any value: exactly the text of quadrel_to_string, whole
    const float128 values[] = {float128(0.1), float128(1.0) / float128(3.0), pair(1e300, -1e283),
                               float128(NAN), float128(-INFINITY)};
    // For values including NaN and infinity, the text must match quadrel_to_string on the raw data
    // in full.
    for (const float128 &x : values) {
        char buf[128];
        quadrel_to_string(buf, sizeof buf, x.data);
        EXPECT_EQ(x.to_string(), std::string(buf));
    }
}

}  // namespace
