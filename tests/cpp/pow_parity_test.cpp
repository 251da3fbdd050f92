// Integral exponents of the power: an exponent is integral when its exact
// value hi + lo is an integer, whatever its trailing part, and its parity is
// that of hi + lo.  Odd and even exponents with nonzero trailing parts
// against the exact parity and MPFR; exponents with a fractional part, and
// leading parts beyond 9e18, keep their old results.
#include <gtest/gtest.h>

#include <cmath>

#include "mpfr_ref.h"
#include "quadrel_checks.h"
#include "quadrel.h"
#include "quadrel_io.h"
#include "quadrel_math.h"

using qtest::bits;
using qtest::hi_of;
using qtest::lo_of;
using qtest::Mp;
using qtest::expect_bits;
using qtest::q;

namespace {

TEST(PowParity, Reproducers) {
    quadrel odd60 = quadrel_from_string("1152921504606846977");  // (2^60, 1)
    ASSERT_EQ(hi_of(odd60), 0x1p60);
    ASSERT_EQ(lo_of(odd60), 1.0);
    expect_bits(quadrel_pow(q(-1.0), odd60), -1.0, -0.0, "(-1)^(2^60 + 1)");
    expect_bits(quadrel_pow(q(-0.0), quadrel_from_string("9007199254740993")), -0.0, -0.0, "(-0)^(2^53 + 1)");
    expect_bits(quadrel_pow(q(-0.0), quadrel_neg(quadrel_from_string("9007199254740993"))), -INFINITY, 0.0,
                "(-0)^-(2^53 + 1)");
}

// Exponents k 2^j + t with odd or even trailing parts t (|t| up to half an
// ulp of the leading part) and leading parts from 2^53 to 9e18: the sign of
// (-b)^e and of (-0)^e follows the parity of the exact value, the magnitude
// is that of b^e bit for bit, and both agree with MPFR.
TEST(PowParity, OddAndEvenExponentsWithTrailingParts) {
    qtest::Rng rng(191);
    for (int i = 0; i < 3000; ++i) {
        int j = 53 + (int)(rng.u64() % 10);
        double hi = std::ldexp((double)(1 + rng.u64() % 1000), j);
        if (hi > 9e18) continue;
        double half_ulp = std::ldexp(1.0, std::ilogb(hi) - 53);
        double t = (double)(int64_t)(rng.uniform(-half_ulp, half_ulp));
        if (t == 0.0) t = 1.0;
        quadrel e = q(hi, t);
        if (i & 1) e = quadrel_neg(e);
        // the parity of hi + t, from the exact integer
        bool odd = ((int64_t)hi + (int64_t)t) & 1;
        double base = -(1.0 + std::ldexp(rng.uniform(0.5, 1.0), -j - 2));  // |e log b| below 1/4
        quadrel neg = quadrel_pow(q(base), e), pos = quadrel_pow(q(-base), e);
        if (odd) expect_bits(neg, -hi_of(pos), -lo_of(pos), "odd exponent");
        else expect_bits(neg, hi_of(pos), lo_of(pos), "even exponent");
        Mp mb, me, ref;
        mpfr_set_d(mb, base, MPFR_RNDN);
        qtest::set_exact(me, e);
        mpfr_pow(ref, mb, me, MPFR_RNDN);
        ASSERT_LE(qtest::rel_err_units(neg, ref), 1e5) << hi << " + " << t;  // the error of exp(e log b)
        quadrel z = quadrel_pow(q(-0.0), e);
        bool negative_exponent = i & 1;
        if (negative_exponent) expect_bits(z, odd ? -INFINITY : INFINITY, 0.0, "(-0)^-e");
        else expect_bits(z, odd ? -0.0 : 0.0, odd ? -0.0 : 0.0, "(-0)^e");
    }
}

// Fractional trailing parts, leading parts beyond 9e18 and infinities keep
// the old rules: NaN for a negative base, +0 or +inf for -0.
TEST(PowParity, NonIntegralAndHugeExponentsUnchanged) {
    const struct { double hi, lo; } exps[] = {
        {0x1p60, 0.5}, {3.0, 1e-20}, {0x1p53, -0.5}, {1e19, 1.0}, {-1e19, 0.0}, {INFINITY, 0.0}, {0x1p70, 0.0},
    };
    for (const auto &e : exps) {
        quadrel r = quadrel_pow(q(-2.0), q(e.hi, e.lo));
        EXPECT_TRUE(std::isnan(hi_of(r))) << e.hi << " + " << e.lo;
        EXPECT_EQ(bits(lo_of(r)), bits(0.0));
        quadrel z = quadrel_pow(q(-0.0), q(e.hi, e.lo));
        EXPECT_EQ(bits(hi_of(z)), bits(e.hi < 0 ? INFINITY : 0.0)) << e.hi << " + " << e.lo;
    }
    // (2^70, 0) is an even integer beyond 9e18: as before, not integral for
    // a negative base; even integers with lo = 0 keep their results
    expect_bits(quadrel_pow(q(-2.0), q(2.0)), 4.0, 0.0, "(-2)^2");
    expect_bits(quadrel_pow(q(-2.0), q(3.0)), -8.0, -0.0, "(-2)^3");
}

}  // namespace
