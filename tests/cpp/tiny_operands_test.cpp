// Division and square root of numbers below 2^-968, where the product error
// inside the remainder and the squared estimate falls below the smallest
// subnormal: operands there are scaled by powers of two, and the results are
// as accurate as anywhere else.  Against MPFR over the subnormal range and up
// to 2^-960; every operand from 2^-968 on keeps the bits of the plain steps.
#include <gtest/gtest.h>

#include <cmath>

#include "mpfr_ref.h"
#include "quadrel_checks.h"
#include "quadrel.h"

using qtest::bits;
using qtest::hi_of;
using qtest::lo_of;
using qtest::Mp;
using qtest::q;

namespace {

// |x - ref| / max(2^-106 |ref|, 2^-1074): units of 2^-106 relative, or of
// the smallest subnormal where the result's trailing part is subnormal.
double err_units(quadrel x, mpfr_t ref) {
    Mp d(2400);
    qtest::set_exact(d, x);
    mpfr_sub(d, d, ref, MPFR_RNDN);
    mpfr_abs(d, d, MPFR_RNDN);
    Mp scale(2400);
    mpfr_abs(scale, ref, MPFR_RNDN);
    mpfr_mul_2si(scale, scale, -106, MPFR_RNDN);
    if (mpfr_cmp_d(scale, 0x1p-1074) < 0) mpfr_set_d(scale, 0x1p-1074, MPFR_RNDN);
    mpfr_div(d, d, scale, MPFR_RNDN);
    return mpfr_get_d(d, MPFR_RNDN);
}

double div_err(quadrel a, quadrel b) {
    Mp ea, eb, ref(2400);
    qtest::set_exact(ea, a);
    qtest::set_exact(eb, b);
    mpfr_div(ref, ea, eb, MPFR_RNDN);
    return err_units(quadrel_div(a, b), ref);
}

double sqrt_err(quadrel x) {
    Mp ex, ref(2400);
    qtest::set_exact(ex, x);
    mpfr_sqrt(ref, ex, MPFR_RNDN);
    return err_units(quadrel_sqrt(x), ref);
}

// A normalised pair near hi; subnormal leading parts keep the trailing part
// the subnormal spacing allows (none).
quadrel near(qtest::Rng &rng, double hi) { return std::fabs(hi) < 0x1p-1000 ? q(hi) : rng.near(hi); }

// The plain steps of the division (first quotient, exact remainder, second
// quotient) and of the square root (one Newton correction), for ordinary
// operands.
quadrel plain_div(quadrel a, quadrel b) {
    double hi, lo;
    _quadrel_div_steps(hi_of(a), lo_of(a), hi_of(b), lo_of(b), &hi, &lo);
    return q(hi, lo);
}

quadrel plain_sqrt(quadrel x) {
    double xhi = hi_of(x), xlo = lo_of(x);
    double y = 1.0 / std::sqrt(xhi);
    double z = xhi * y;
    double zlo = quadrel_exact_mul_err(xhi, y, z) + xlo * y;
    double est = z * z;
    double estlo = quadrel_exact_mul_err(z, z, est) + (2.0 * z) * zlo;
    double err = ((xhi - est) - estlo) + xlo;
    double t = zlo + (err * 0.5) * y;
    double hi = z + t;
    return q(hi, t - (hi - z));
}

bool normalised(quadrel x) { return hi_of(x) + lo_of(x) == hi_of(x); }

TEST(TinyOperands, Reproducers) {
    quadrel r = quadrel_div(q(1.208379432558254e-316), q(1.6064871297668285e-312));
    EXPECT_EQ(hi_of(r), 7.521874344138958e-05);  // the plain steps gave 7.5218740365948537e-5
    EXPECT_LE(div_err(q(1.208379432558254e-316), q(1.6064871297668285e-312)), 4.0);
    quadrel s = quadrel_sqrt(q(2.2250738585072019e-308));
    EXPECT_EQ(hi_of(s), 1.4916681462400413e-154);  // was 1.49166814624004167987e-154
    EXPECT_LE(sqrt_err(q(2.2250738585072019e-308)), 4.0);
    EXPECT_LE(sqrt_err(q(1e-300)), 1.0);
    // a trailing part scaled back onto half an ulp of the leading part is
    // renormalised
    quadrel a = q(0x1.017fffffee012p-1019, 0x1p-1072), b = q(-0x1.0000000002400p-15);
    EXPECT_TRUE(normalised(quadrel_div(a, b)));
    EXPECT_LE(div_err(a, b), 4.0);
}

// Dividends from the smallest subnormal up to 2^-960 over divisors that make
// the quotient anything from 2^-1000 to 2^1000; divisors in that range under
// ordinary dividends; and both tiny.
TEST(TinyOperands, DivisionIsAccurateAcrossTheSubnormalRange) {
    qtest::Rng rng(171);
    qtest::ErrorStats tiny_a, tiny_b, both;
    for (int i = 0; i < 20000; ++i) {
        double t = rng.log_uniform(4.9e-324, 0x1p-960) * (i & 1 ? -1 : 1);
        double quot = rng.log_uniform(0x1p-1000, 0x1p1000);
        double other = t / quot;
        if (std::fabs(other) < 0x1p-968 || !std::isfinite(other)) continue;
        quadrel tq = near(rng, t), oq = near(rng, other * (i & 2 ? -1 : 1));
        tiny_a.add(div_err(tq, oq));
        ASSERT_TRUE(normalised(quadrel_div(tq, oq)));
        quadrel inv = near(rng, t * rng.log_uniform(0x1p-60, 0x1p60));
        if (std::fabs(hi_of(inv)) < 0x1p-968 && hi_of(inv) != 0.0) both.add(div_err(tq, inv));
        quadrel dividend = near(rng, rng.log_uniform(0x1p-968, 0x1p40));
        if (std::isfinite(hi_of(dividend) / t)) tiny_b.add(div_err(dividend, tq));
    }
    qtest::report_row("a / b", "\\|a\\| < 2^-960, b ordinary", "rel 2^-106, floor 2^-1074", tiny_a);
    qtest::report_row("a / b", "\\|b\\| < 2^-960, a ordinary", "rel 2^-106, floor 2^-1074", tiny_b);
    qtest::report_row("a / b", "\\|a\\|, \\|b\\| < 2^-968", "rel 2^-106, floor 2^-1074", both);
    EXPECT_LE(tiny_a.max, 8.0);
    EXPECT_LE(tiny_b.max, 8.0);
    EXPECT_LE(both.max, 8.0);
    EXPECT_GT(both.n, 1000);
}

TEST(TinyOperands, SquareRootIsAccurateAcrossTheSubnormalRange) {
    qtest::Rng rng(172);
    qtest::ErrorStats s;
    for (int i = 0; i < 20000; ++i) s.add(sqrt_err(near(rng, rng.log_uniform(4.9e-324, 0x1p-960))));
    for (uint64_t m = 1; m < 64; ++m) s.add(sqrt_err(q(qtest::from_bits(m))));  // the smallest subnormals
    qtest::report_row("sqrt(x)", "x < 2^-960", "rel 2^-106", s);
    // the scaling by 2^600 and back is exact: the square root's proven bound
    // (include/quadrel.h); 10^6 samples reach 8.2 units
    EXPECT_LE(s.max, 23.0);
}

// From 2^-968 on the plain steps are used unchanged; just below, the scaled
// path takes over.
TEST(TinyOperands, PlainStepsFromTwoToTheMinus968On) {
    qtest::Rng rng(173);
    const double edge = 0x1p-968;
    for (int i = 0; i < 20000; ++i) {
        double ah = i % 4 == 0 ? edge : rng.log_uniform(edge, 1e300);
        double bh = i % 4 == 1 ? -edge : rng.log_uniform(edge, 1e300);
        quadrel a = rng.near(ah * (i & 1 ? -1 : 1)), b = rng.near(bh);
        if (std::fabs(hi_of(a)) < edge || std::fabs(hi_of(b)) < edge) continue;
        double quot = hi_of(a) / hi_of(b);
        if (std::fabs(quot) > 1e300 || std::fabs(quot) < 1e-300) continue;
        quadrel got = quadrel_div(a, b), want = plain_div(a, b);
        ASSERT_EQ(bits(hi_of(got)), bits(hi_of(want))) << hi_of(a) << " / " << hi_of(b);
        ASSERT_EQ(bits(lo_of(got)), bits(lo_of(want))) << hi_of(a) << " / " << hi_of(b);
        quadrel x = rng.near(i % 4 == 2 ? edge : rng.log_uniform(edge, 0x1p1000));
        if (hi_of(x) < edge) continue;
        got = quadrel_sqrt(x);
        want = plain_sqrt(x);
        ASSERT_EQ(bits(hi_of(got)), bits(hi_of(want))) << "sqrt " << hi_of(x);
        ASSERT_EQ(bits(lo_of(got)), bits(lo_of(want))) << "sqrt " << hi_of(x);
    }
    // zero dividends keep the plain steps' signed zeros
    for (double z : {0.0, -0.0})
        for (double d : {3.0, -3.0, 1e-310}) {
            quadrel got = quadrel_div(q(z, z), q(d)), want = plain_div(q(z, z), q(d));
            EXPECT_EQ(bits(hi_of(got)), bits(hi_of(want)));
            EXPECT_EQ(bits(lo_of(got)), bits(lo_of(want)));
        }
    // the special rows are unchanged below the threshold too
    quadrel inf = quadrel_div(q(1.0), q(1e-320));
    EXPECT_EQ(hi_of(inf), INFINITY);
    EXPECT_EQ(bits(lo_of(inf)), bits(0.0));
    // also for a pair that is not normalised: the first quotient decides
    quadrel neg_inf = quadrel_div(q(-6.1033235397189856e-05), q(2.070238e-317, 1.58372583e-314));
    EXPECT_EQ(hi_of(neg_inf), -INFINITY);
    EXPECT_EQ(bits(lo_of(neg_inf)), bits(0.0));
    quadrel big = quadrel_div(q(1e-300), q(1e-320));
    EXPECT_EQ(hi_of(big), 1e-300 / 1e-320);  // the subnormal divisor is 9.99989e-321
}

}  // namespace
