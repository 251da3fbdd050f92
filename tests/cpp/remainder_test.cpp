// fmod and round are exact: fmod returns the double-double nearest to the
// exact remainder a - trunc(a / b) b whatever the quotient, round the nearest
// integer with ties away from zero for every value.  Checked bit for bit
// against MPFR on the inputs where the plain steps fail (quotients next to
// an integer, huge quotients, subnormal remainders; the halfway neighbourhood
// of every power of two from 2^52 on), and against the plain steps where
// those are already exact.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mpfr_ref.h"
#include "quadrel_checks.h"
#include "quadrel.h"
#include "quadrel_io.h"
#include "quadrel_math.h"

using qtest::bits;
using qtest::hi_of;
using qtest::lo_of;
using qtest::Mp;
using qtest::q;
using qtest::same_bits;

namespace {

quadrel text(const char *s) { return quadrel_from_string(s); }

// The double-double nearest to the exact remainder; (+0, +0) for zero.
quadrel exact_fmod(quadrel a, quadrel b) {
    Mp ea, eb, r(2400);
    qtest::set_exact(ea, a);
    qtest::set_exact(eb, b);
    mpfr_fmod(r, ea, eb, MPFR_RNDN);
    if (mpfr_zero_p(r)) return q(0.0, 0.0);
    quadrel x = qtest::round_to_quadrel(r);
    return q(hi_of(x), lo_of(x) + 0.0);
}

// The nearest integer, ties away from zero, as the normalised pair.
quadrel exact_round(quadrel x) {
    Mp ex, r(2400);
    qtest::set_exact(ex, x);
    mpfr_round(r, ex);
    if (mpfr_zero_p(r)) return q(0.0, 0.0);
    quadrel y = qtest::round_to_quadrel(r);
    return q(hi_of(y), lo_of(y) + 0.0);
}

// The plain steps the remainder and rounding used to take.
quadrel plain_fmod(quadrel a, quadrel b) { return quadrel_sub(a, quadrel_mul(quadrel_trunc(quadrel_div(a, b)), b)); }
quadrel plain_round(quadrel x) {
    if (hi_of(x) < 0.0 || (hi_of(x) == 0.0 && lo_of(x) < 0.0))
        return quadrel_ceil(quadrel_sub(x, quadrel_from_double(0.5)));
    return quadrel_floor(quadrel_add(x, quadrel_from_double(0.5)));
}

bool same_value(quadrel x, quadrel y) { return hi_of(x) == hi_of(y) && lo_of(x) == lo_of(y); }

std::string show(quadrel x) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "(%a, %a)", hi_of(x), lo_of(x));
    return buf;
}

::testing::AssertionResult is_exact_fmod(quadrel a, quadrel b) {
    quadrel got = quadrel_fmod(a, b), want = exact_fmod(a, b);
    if (same_bits(got, want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "fmod" << show(a) << ", " << show(b) << " = " << show(got)
                                         << ", nearest " << show(want);
}

// A normalised pair with a random trailing part within half an ulp of hi.
quadrel near(qtest::Rng &rng, double hi) { return rng.near(hi); }

// ---------------------------------------------------------------------------
// fmod
// ---------------------------------------------------------------------------

TEST(FmodExact, ReproducersGiveTheNearestPair) {
    const struct { quadrel a, b; double hi; const char *what; } cases[] = {
        {text("0.9"), text("0.3"), 0.3, "0.9 mod 0.3: a quotient just below 3, the remainder just below 0.3"},
        {q(7.0), text("0.7"), 0.7, "7 mod 0.7"},
        {q(3.0), text("0.3"), 0.3, "3 mod 0.3"},
        {q(1e40), q(7.0), 4.0, "1e40 mod 7"},
        {q(2.5), q(1e-300), 2.4e-301, "2.5 mod 1e-300: quotient near 2^1000"},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(is_exact_fmod(c.a, c.b)) << c.what;
        EXPECT_NEAR(hi_of(quadrel_fmod(c.a, c.b)) / c.hi, 1.0, 0.01) << c.what;
    }
    // 0.9 mod 0.3 keeps the sign of a; the plain steps gave -6.16e-33
    EXPECT_GT(hi_of(quadrel_fmod(text("0.9"), text("0.3"))), 0.0);
    // (2^k + 2^(k-52)) mod 3 for every k = 40 .. 999: 893 of them were wrong
    for (int k = 40; k < 1000; ++k)
        ASSERT_TRUE(is_exact_fmod(q(std::ldexp(1.0, k) + std::ldexp(1.0, k - 52)), q(3.0))) << "k = " << k;
}

// a = n b + d for n up to 2^52 and offsets d of a few units of the last
// place of n b, both signs: the quotient lies next to an integer, on either
// side, so its truncation decides everything.
TEST(FmodExact, QuotientsNextToAnIntegerAreExact) {
    qtest::Rng rng(161);
    for (int i = 0; i < 40000; ++i) {
        quadrel b = near(rng, rng.log_uniform(1e-8, 1e8) * (i & 1 ? -1 : 1));
        double n = std::floor(rng.log_uniform(1.0, 0x1p52));
        quadrel nb = quadrel_mul(q(n), b);
        double unit = std::fabs(hi_of(nb)) * std::ldexp(1.0, -106 + (int)(rng.u64() % 60));
        quadrel a = quadrel_add(nb, q(unit * (double)((int)(rng.u64() % 9) - 4)));
        if (i & 2) a = quadrel_neg(a);
        ASSERT_TRUE(is_exact_fmod(a, b)) << "n = " << n;
    }
}

// Ordinary operands with quotients of every size below 2^60 and random
// trailing parts, the common case of the error-free path.
TEST(FmodExact, RandomOperandsAreExact) {
    qtest::Rng rng(162);
    for (int i = 0; i < 40000; ++i) {
        quadrel b = near(rng, rng.log_uniform(1e-100, 1e100) * (i & 1 ? -1 : 1));
        quadrel a = near(rng, hi_of(b) * rng.log_uniform(1e-3, 0x1p60) * (i & 2 ? -1 : 1));
        ASSERT_TRUE(is_exact_fmod(a, b));
    }
}

// Quotients up to 2^2100 (dividends up to the largest double, divisors down
// to the smallest subnormal), subnormal remainders, and pairs whose trailing
// part lies far below the leading one.
TEST(FmodExact, HugeQuotientsAndSubnormalOperandsAreExact) {
    qtest::Rng rng(163);
    for (int i = 0; i < 6000; ++i) {
        double ah = rng.log_uniform(1e-300, 1.7e308), bh = rng.log_uniform(4.9e-324, 1e300);
        quadrel a = near(rng, ah * (i & 1 ? -1 : 1));
        quadrel b = i % 3 ? near(rng, bh) : q(bh);
        if (i % 5 == 0) a = q(ah, std::ldexp(ah, -60 - (int)(rng.u64() % 900)));  // lo far below hi
        ASSERT_TRUE(is_exact_fmod(a, b));
    }
    const struct { quadrel a, b; } cases[] = {
        {q(1.7976931348623157e308), q(4.9406564584124654e-324)},   // quotient 2^2098, remainder 0
        {q(1.7976931348623157e308, 9.9792015476735990e291), q(3.0)},
        {q(1e-310), q(3e-320)},                                      // both subnormal
        {q(1.0, 1e-300), q(0.1, -5.551115123125783e-18)},            // lo 300 orders below hi
        {q(2.0), q(1.0, 1e-300)},                                    // a just below 2 b
    };
    for (const auto &c : cases) EXPECT_TRUE(is_exact_fmod(c.a, c.b));
}

// Where the plain steps a - trunc(a/b) b give the nearest pair already, the
// result keeps their bits; the special operands keep their results too.
TEST(FmodExact, PlainStepsKeptWhereTheyAreExact) {
    qtest::Rng rng(164);
    int kept = 0;
    for (int i = 0; i < 20000; ++i) {
        quadrel b = i % 4 ? near(rng, rng.log_uniform(1e-5, 1e5)) : q(std::round(rng.uniform(1, 100)));
        quadrel a = i % 2 ? near(rng, hi_of(b) * rng.log_uniform(1e-3, 1e10)) : q(std::round(rng.uniform(-1e6, 1e6)));
        quadrel plain = plain_fmod(a, b);
        if (!same_value(plain, exact_fmod(a, b))) continue;
        ++kept;
        ASSERT_TRUE(same_bits(quadrel_fmod(a, b), plain)) << show(a) << " mod " << show(b);
    }
    EXPECT_GT(kept, 5000);
    for (auto [a, b] : {std::pair<double, double>{5.5, 2.0}, {-5.5, 2.0}, {5.5, -2.0}, {-6.0, 3.0}, {1.0, 0.1},
                        {-0.0, 3.0}, {0.0, -3.0}})
        EXPECT_TRUE(same_bits(quadrel_fmod(q(a), q(b)), plain_fmod(q(a), q(b)))) << a << " mod " << b;
    // a pair beyond the largest double whose remainder rounds to infinity
    quadrel over = quadrel_fmod(q(1.7976931348623157e308, 1e292), q(1.7976931348623157e308, 1.5e292));
    EXPECT_EQ(hi_of(over), INFINITY);
    EXPECT_EQ(bits(lo_of(over)), bits(0.0));
    // a divisor whose parts cancel is a zero divisor
    quadrel r = quadrel_fmod(q(5.1e-312), q(5.486124068793689e+303, -5.486124068793689e+303));
    EXPECT_TRUE(std::isnan(hi_of(r)) && std::isnan(lo_of(r)));
}

// ---------------------------------------------------------------------------
// round
// ---------------------------------------------------------------------------

TEST(RoundExact, TrailingPartBelowAHalfDoesNotRoundUp) {
    quadrel x = text("4503599627370496.49999999999999994");
    ASSERT_EQ(hi_of(x), 0x1p52);
    EXPECT_TRUE(same_bits(quadrel_round(x), q(0x1p52, 0.0)));
    EXPECT_TRUE(same_bits(quadrel_round(quadrel_neg(x)), q(-0x1p52, 0.0)));
    // an odd trailing part in [2^52, 2^53) beside a leading part above 2^106:
    // the value is an integer and stays
    quadrel big = q(0x1p110, 0x1p52 + 1.0);
    EXPECT_TRUE(same_value(quadrel_round(big), big));
}

// Leading doubles 2^k, 2^k +- one ulp and 3 2^(k-1) for every k from 52 to
// 1023, each with trailing parts at and around the halfway points (+-1/2,
// the doubles beside them, odd halves, odd integers near 2^52), both signs.
TEST(RoundExact, HalfwayNeighbourhoodOfEveryPowerOfTwo) {
    const double halves[] = {0.5, 0.49999999999999994, 0.5000000000000001, 1.5, 2.5, 1.4999999999999998,
                             0.25, 1e-300, 0.0, 0x1p52 + 1.0, 0x1p52 + 0.5, 0x1p51 + 0.5, 1e20 + 0.0};
    for (int k = 52; k <= 1023; ++k) {
        double p = std::ldexp(1.0, k);
        double ulp = std::ldexp(1.0, k - 52);
        for (double hi : {p, p + ulp, p - ulp / 2, 1.5 * p}) {
            if (!std::isfinite(hi)) continue;
            for (double lo : halves)
                for (double sign : {1.0, -1.0}) {
                    double l = std::nextafter(std::fabs(hi), INFINITY) - std::fabs(hi);
                    if (std::fabs(lo) > l / 2) continue;  // only normalised pairs
                    quadrel x = q(sign * hi, sign * lo * (lo == 0.5 || lo == 1.5 ? 1 : -1));
                    quadrel got = quadrel_round(x), want = exact_round(x);
                    ASSERT_TRUE(same_value(got, want))
                        << "round" << show(x) << " = " << show(got) << ", nearest " << show(want);
                    x = q(sign * hi, sign * lo);
                    got = quadrel_round(x);
                    want = exact_round(x);
                    ASSERT_TRUE(same_value(got, want))
                        << "round" << show(x) << " = " << show(got) << ", nearest " << show(want);
                }
        }
    }
}

// Wherever the plain floor(x + 1/2) is right, its bits stay, signs of zero
// trailing parts included.
TEST(RoundExact, PlainStepsKeptWhereTheyAreRight) {
    qtest::Rng rng(165);
    for (int i = 0; i < 20000; ++i) {
        double h = rng.log_uniform(1e-3, 1e300) * (i & 1 ? -1 : 1);
        quadrel x = i % 3 ? near(rng, h) : q(std::round(h), i % 2 ? 0.5 : -0.0);
        if (!std::isfinite(hi_of(x))) continue;
        quadrel plain = plain_round(x);
        quadrel got = quadrel_round(x);
        ASSERT_TRUE(same_value(got, exact_round(x))) << show(x);
        if (same_value(plain, got)) ASSERT_TRUE(same_bits(got, plain)) << show(x);
    }
}

}  // namespace
