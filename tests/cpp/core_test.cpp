// The double-double core: error-free steps, the four operations and the square
// root, comparison and classification, and the named constants.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "mpfr_ref.h"
#include "quadrel_checks.h"
#include "quadrel.h"
#include "quadrel_consts.h"
#include "quadrel_utils.h"

using qtest::bits;
using qtest::kDefaultNaN;
using qtest::kInf;
using qtest::kNaN;
using qtest::from_bits;
using qtest::hi_of;
using qtest::lo_of;
using qtest::Mp;
using qtest::both_nan;
using qtest::expect_bits;
using qtest::q;

// ---------------------------------------------------------------------------
// Value access and negation
// ---------------------------------------------------------------------------

TEST(Value, FromDoubleAndNegationKeepEveryBit) {
    // Each expect_bits call compares both parts bit for bit. So the sign of a zero must survive,
    // and a pair that is not normalised, such as (1, 1), must come back as given:
    // quadrel_from_hi_lo does no renormalisation.
    expect_bits(quadrel_from_double(1.0), 1.0, 0.0, "from_double(1)");
    expect_bits(quadrel_from_double(-0.0), -0.0, 0.0, "from_double(-0)");
    expect_bits(quadrel_from_hi_lo(1.0, 1.0), 1.0, 1.0, "non-normalised pair kept");
    expect_bits(quadrel_neg(q(1.0, 1e-17)), -1.0, -1e-17, "neg");
    expect_bits(quadrel_neg(q(0.0, 0.0)), -0.0, -0.0, "neg zero");
    // Negation flips only the sign bit of each part. The expected hi and lo differ from the inputs
    // in the top bit alone, so the payload is kept and the quiet bit is not set. Negating twice
    // restores the original bits.
    const double payload_nan = from_bits(0x7FF4000000000123ULL);
    quadrel n = quadrel_neg(q(payload_nan, -payload_nan));
    EXPECT_EQ(bits(hi_of(n)), 0xFFF4000000000123ULL);
    EXPECT_EQ(bits(lo_of(n)), 0x7FF4000000000123ULL);
    quadrel back = quadrel_neg(n);
    EXPECT_EQ(bits(hi_of(back)), 0x7FF4000000000123ULL);
    EXPECT_EQ(bits(lo_of(back)), 0xFFF4000000000123ULL);
}

// ---------------------------------------------------------------------------
// Error-free steps against MPFR
// ---------------------------------------------------------------------------

// a * b - p computed exactly by MPFR (a and b doubles, so 106 bits suffice).
double exact_product_error(double a, double b, double p) {
    // 2200 bits exceed the span from the smallest subnormal to the largest double (about 2098
    // binary places). So the product and the subtraction are both exact, and the only rounding is
    // the final to_double.
    Mp r(2200);
    mpfr_set_d(r, a, MPFR_RNDN);
    mpfr_mul_d(r, r, b, MPFR_RNDN);
    mpfr_sub_d(r, r, p, MPFR_RNDN);
    return r.to_double();
}

TEST(ExactMulErr, QuotedCases) {
    // 3 * 0.5 is exactly 1.5, so its error is zero. (1+2^-52)^2 is 1 + 2^-51 + 2^-104, and the
    // rounded product keeps 1 + 2^-51, so the error is exactly 2^-104.
    EXPECT_EQ(quadrel_exact_mul_err(3.0, 0.5, 1.5), 0.0);
    const double a = 1.0 + DBL_EPSILON;
    EXPECT_EQ(quadrel_exact_mul_err(a, a, a * a), std::ldexp(1.0, -104));
    // above the split threshold with a partner below one, in either order
    EXPECT_EQ(quadrel_exact_mul_err(1e300, 1e-10, 1e300 * 1e-10), exact_product_error(1e300, 1e-10, 1e300 * 1e-10));
    // Swapping the factors checks that the large-operand handling applies whichever side the large
    // value is on.
    EXPECT_EQ(quadrel_exact_mul_err(1e-10, 1e300, 1e-10 * 1e300), exact_product_error(1e-10, 1e300, 1e-10 * 1e300));
    // exactly at the threshold the guard stays off and the split still works
    EXPECT_EQ(quadrel_exact_mul_err(6.7e299, 0.3, 6.7e299 * 0.3), exact_product_error(6.7e299, 0.3, 6.7e299 * 0.3));
}

TEST(ExactMulErr, IsExactOnRandomDoublesOfEveryRange) {
    // A fixed seed makes every failing pair reproducible.
    qtest::Rng rng(1);
    // Each row pairs a magnitude band for one factor with a band for its partner. The bands are
    // chosen so the products reach the ordinary path, the rescaling guard, the wide path and the
    // top of the range.
    struct Range { double lo, hi; double partner_lo, partner_hi; } ranges[] = {
        {1e-100, 1e100, 1e-100, 1e100},        // ordinary magnitudes
        {1e-3, 1e3, 1e-3, 1e3},
        {6.7e299, 1.7e308, 1e-300, 0.999},     // rescaled by the guard
        {1.4e300, 1.7e308, 1.0, 1.05},         // split would overflow: the wide path
        {1e150, 1.3e154, 1e150, 1.3e154},      // products just below the top of the range
    };
    for (const Range &r : ranges) {
        for (int i = 0; i < 20000; ++i) {
            // The sign comes from the low bit of a fresh 64-bit draw, so the four sign
            // combinations occur roughly equally.
            double a = rng.log_uniform(r.lo, r.hi) * (rng.u64() & 1 ? -1 : 1);
            double b = rng.log_uniform(r.partner_lo, r.partner_hi) * (rng.u64() & 1 ? -1 : 1);
            // Odd iterations swap the factors, so each path is reached with the large operand both
            // first and second.
            if (i & 1) std::swap(a, b);
            double p = a * b;
            // Overflowed products have no finite error, and tiny products are skipped too, so the
            // comparison only runs where the error term stays clear of the subnormal range.
            if (!std::isfinite(p) || std::fabs(p) < 1e-290) continue;
            // The comparison is on bits, so even the sign of a zero error must match.
            ASSERT_EQ(bits(quadrel_exact_mul_err(a, b, p)), bits(exact_product_error(a, b, p))) << a << " * " << b;
        }
    }
}

TEST(TwoSum, AddAndSubOfDoublesAreExact) {
    qtest::Rng rng(2);
    for (int i = 0; i < 50000; ++i) {
        // ANDing with the bit pattern of DBL_MAX clears the sign and caps the exponent field below
        // all ones. The operand is therefore always finite, though it may be subnormal.
        double a = from_bits(rng.u64() & 0x7FEFFFFFFFFFFFFFULL) * (i & 1 ? -1 : 1);
        // Every third case makes b a scaled copy of a. The operands then share a magnitude and the
        // difference can cancel heavily, which is where the trailing part carries the most.
        double b = (i % 3 == 0) ? a * rng.uniform(-2, 2) : from_bits(rng.u64() & 0x7FEFFFFFFFFFFFFFULL);
        for (int sub = 0; sub < 2; ++sub) {
            quadrel r = sub ? quadrel_sub(q(a), q(b)) : quadrel_add(q(a), q(b));
            // Two finite doubles can still sum past the largest double; those results are left to
            // the special-value tests.
            if (!std::isfinite(hi_of(r))) continue;
            // At 2200 bits, both the exact sum of two doubles and set_exact's sum of the pair's
            // two parts fit without rounding.
            Mp exact(2200), got(2200);
            mpfr_set_d(exact, a, MPFR_RNDN);
            if (sub) mpfr_sub_d(exact, exact, b, MPFR_RNDN);
            else mpfr_add_d(exact, exact, b, MPFR_RNDN);
            qtest::set_exact(got, r);
            // mpfr_equal_p demands that the pair's exact value equal a ± b, not merely lie close
            // to it.
            ASSERT_TRUE(mpfr_equal_p(exact, got)) << a << (sub ? " - " : " + ") << b;
            ASSERT_EQ(hi_of(r), exact.to_double());  // normalised: hi is the rounded sum
        }
    }
}

// ---------------------------------------------------------------------------
// Arithmetic: accuracy against MPFR
// ---------------------------------------------------------------------------

enum Op { kAdd, kSub, kMul, kDiv, kSqrt };

// Both operands are converted exactly, so the only rounding is the final one into out at out's own
// precision. b is ignored for kSqrt.
void exact_result(Op op, quadrel a, quadrel b, mpfr_t out) {
    Mp x(2200), y(2200);
    qtest::set_exact(x, a);
    qtest::set_exact(y, b);
    switch (op) {
        case kAdd: mpfr_add(out, x, y, MPFR_RNDN); break;
        case kSub: mpfr_sub(out, x, y, MPFR_RNDN); break;
        case kMul: mpfr_mul(out, x, y, MPFR_RNDN); break;
        case kDiv: mpfr_div(out, x, y, MPFR_RNDN); break;
        case kSqrt: mpfr_sqrt(out, x, MPFR_RNDN); break;
    }
}

// b is ignored for kSqrt. Every enumerator is handled, so the trailing return is reached only for
// a value outside Op.
quadrel apply(Op op, quadrel a, quadrel b) {
    switch (op) {
        case kAdd: return quadrel_add(a, b);
        case kSub: return quadrel_sub(a, b);
        case kMul: return quadrel_mul(a, b);
        case kDiv: return quadrel_div(a, b);
        case kSqrt: return quadrel_sqrt(a);
    }
    return a;
}

// Random normalised operands within the bounds proven in quadrel.h, in
// units of 2^-106: sums and differences 3 of |a| + |b| (half of them
// cancelling), products 8, quotients 16 and square roots 23 relative.
TEST(Arithmetic, AgreesWithExactResultWithinTheProvenBounds) {
    qtest::Rng rng(3);
    const struct { Op op; const char *name; double bound; } ops[] = {
        {kAdd, "add", 3.0}, {kSub, "sub", 3.0}, {kMul, "mul", 8.0}, {kDiv, "div", 16.0}, {kSqrt, "sqrt", 23.0}};
    for (const auto &o : ops) {
        qtest::ErrorStats stats;
        for (int i = 0; i < 20000; ++i) {
            // Leading parts span 140 decades log-uniformly. Bits 0 and 1 of i cycle through the
            // four sign combinations.
            double ah = rng.log_uniform(1e-70, 1e70), bh = rng.log_uniform(1e-70, 1e70);
            if (i & 1) ah = -ah;
            if (i & 2) bh = -bh;
            // When bit 2 of i is set, bh is chosen so that the result nearly cancels. For example,
            // add with ah = 5 gives bh ≈ -5(1 ± 1e-9), leaving a result about 1e-9 times smaller
            // than the operands.
            if ((o.op == kAdd || o.op == kSub) && (i & 4)) bh = (o.op == kAdd ? -ah : ah) * (1 + rng.uniform(-1e-9, 1e-9));
            // A negative argument would give NaN, which has no error to measure.
            if (o.op == kSqrt) ah = std::fabs(ah);
            quadrel a = rng.near(ah), b = rng.near(bh);
            Mp ref(2200);
            exact_result(o.op, a, b, ref);
            quadrel r = apply(o.op, a, b);
            // Sums and differences are measured against |a| + |b| rather than against the result,
            // because under cancellation the result can be tiny. With |a| = |b| = 1, for instance,
            // the allowed error is 3 * 2 * 2^-106 whatever the result is.
            if (o.op == kAdd || o.op == kSub) {
                Mp d(2200), scale(2200);
                qtest::set_exact(d, r);
                mpfr_sub(d, d, ref, MPFR_RNDN);
                mpfr_abs(d, d, MPFR_RNDN);
                mpfr_set_d(scale, std::fabs(hi_of(a)) + std::fabs(hi_of(b)), MPFR_RNDN);
                // Scaling by 2^-106 turns scale into one unit of (|a| + |b|), so the quotient
                // below is the error in those units.
                mpfr_mul_2si(scale, scale, -106, MPFR_RNDN);
                mpfr_div(d, d, scale, MPFR_RNDN);
                stats.add(d.to_double());
            } else {
                stats.add(qtest::rel_err_units(r, ref));
            }
        }
        // Only the worst error over the 20000 samples is checked against the bound.
        EXPECT_LE(stats.max, o.bound) << o.name << ": max error in units of 2^-106";
    }
}

// Whenever the rounded double product or quotient is finite, so is the
// double-double result, and it keeps its accuracy up to the largest double.
TEST(Arithmetic, ProductsAndQuotientsNearOverflowStayFiniteAndAccurate) {
    // 1e301 * 10 rounds to the double 1e302 without overflowing, and the trailing part must be
    // exactly the product's rounding error.
    expect_bits(quadrel_mul(q(1e301), q(10.0)), 1e302, quadrel_exact_mul_err(1e301, 10.0, 1e302), "1e301 * 10");
    EXPECT_EQ(hi_of(quadrel_mul(q(1e301), q(10.0))), 1e302);
    // The quotient is about 1.13e308, close enough to the largest double that multiplying it back
    // by the divisor approaches overflow.
    quadrel d = quadrel_div(q(1.7e308), q(1.5));
    EXPECT_TRUE(std::isfinite(hi_of(d)) && std::isfinite(lo_of(d)));
    quadrel s = quadrel_sqrt(q(DBL_MAX));
    EXPECT_TRUE(std::isfinite(hi_of(s)) && std::isfinite(lo_of(s)));

    qtest::Rng rng(4);
    for (Op op : {kMul, kDiv, kSqrt}) {
        qtest::ErrorStats stats;
        for (int i = 0; i < 20000; ++i) {
            // results between 1e300 and the largest double
            double big = rng.log_uniform(1e300, 1.7e308);
            quadrel a, b;
            if (op == kDiv) {
                b = rng.near(rng.log_uniform(1e-8, 1.0));
                a = rng.near(big * hi_of(b));
            } else {
                a = rng.near(big);
                b = rng.near(rng.log_uniform(1.0, 1.7e308 / big));
            }
            quadrel r = apply(op, a, b);
            Mp ref(2200);
            exact_result(op, a, b, ref);
            // When the exact result rounds above the largest double, no finite pair exists, so the
            // sample is skipped.
            if (mpfr_get_d(ref, MPFR_RNDN) > DBL_MAX) continue;
            ASSERT_TRUE(std::isfinite(hi_of(r)) && std::isfinite(lo_of(r))) << hi_of(a) << " op " << hi_of(b);
            stats.add(qtest::rel_err_units(r, ref));
        }
        // One bound of 16 units, the division bound, covers all three operations near the top of
        // the range.
        EXPECT_LE(stats.max, 16.0) << "op " << op;
    }
}

// ---------------------------------------------------------------------------
// Arithmetic: quoted results and special values, bit for bit
// ---------------------------------------------------------------------------

struct BinaryCase {
    const char *what;
    Op op;
    // The leading and trailing parts of the operands a and b.
    double ahi, alo, bhi, blo;
    // The expected pair. A NaN here means the default NaN bits with a +0 trailing part, as the
    // loop below checks.
    double hi, lo;
};

TEST(Arithmetic, QuotedResultsAndSpecialRows) {
    // The double just above 1, that is 1 + 2^-52.
    const double one_ulp = 1.0 + DBL_EPSILON;
    const BinaryCase cases[] = {
        {"1 + 1e-20", kAdd, 1.0, 0.0, 1e-20, 0.0, 1.0, 1e-20},
        {"1 - 1e-20", kSub, 1.0, 0.0, 1e-20, 0.0, 1.0, -1e-20},
        {"max + max overflows cleanly", kAdd, DBL_MAX, 0.0, DBL_MAX, 0.0, kInf, 0.0},
        {"inf + 1", kAdd, kInf, 0.0, 1.0, 0.0, kInf, 0.0},
        {"-max - max", kSub, -DBL_MAX, 0.0, DBL_MAX, 0.0, -kInf, 0.0},
        {"(1+2^-52)^2", kMul, one_ulp, 0.0, one_ulp, 0.0, 1.0000000000000004, 4.930380657631324e-32},
        {"product overflows", kMul, 1e200, 0.0, -1e200, 0.0, -kInf, 0.0},
        {"inf * 2", kMul, kInf, 0.0, 2.0, 0.0, kInf, 0.0},
        {"1 / 3", kDiv, 1.0, 0.0, 3.0, 0.0, 0.3333333333333333, 1.850371707708594e-17},
        {"2 / 3", kDiv, 2.0, 0.0, 3.0, 0.0, 0.6666666666666666, 3.700743415417188e-17},
        {"1 / +0", kDiv, 1.0, 0.0, 0.0, 0.0, kInf, 0.0},
        {"1 / -0", kDiv, 1.0, 0.0, -0.0, 0.0, -kInf, 0.0},
        {"-1 / -0 with -0 trailing part", kDiv, -1.0, 0.0, -0.0, -0.0, kInf, 0.0},
        {"0 / 0", kDiv, 0.0, 0.0, 0.0, 0.0, kNaN, 0.0},
        {"-0 / 0", kDiv, -0.0, 0.0, 0.0, 0.0, kNaN, 0.0},
        {"NaN / 0", kDiv, kNaN, 0.0, 0.0, 0.0, kNaN, 0.0},
        {"-1 / inf", kDiv, -1.0, 0.0, kInf, 0.0, -0.0, 0.0},
        {"-0 / inf", kDiv, -0.0, 0.0, kInf, 0.0, -0.0, 0.0},
        {"1 / -inf", kDiv, 1.0, 0.0, -kInf, 0.0, -0.0, 0.0},
        {"-1 / -inf", kDiv, -1.0, 0.0, -kInf, 0.0, 0.0, 0.0},
        {"inf / inf", kDiv, kInf, 0.0, kInf, 0.0, kNaN, 0.0},
        {"NaN / inf", kDiv, kNaN, 0.0, kInf, 0.0, kNaN, 0.0},
        {"inf / 2", kDiv, kInf, 0.0, 2.0, 0.0, kInf, 0.0},
        {"-inf / 2", kDiv, -kInf, 0.0, 2.0, 0.0, -kInf, 0.0},
        {"quotient overflows", kDiv, 1e300, 0.0, 1e-300, 0.0, kInf, 0.0},
    };
    for (const BinaryCase &c : cases) {
        quadrel r = apply(c.op, q(c.ahi, c.alo), q(c.bhi, c.blo));
        // For NaN rows the exact bits are fixed, not just NaN-ness: the leading part must be the
        // default NaN and the trailing part +0.
        if (std::isnan(c.hi)) {
            EXPECT_EQ(bits(hi_of(r)), kDefaultNaN) << c.what;
            EXPECT_EQ(bits(lo_of(r)), bits(0.0)) << c.what;
        } else {
            expect_bits(r, c.hi, c.lo, c.what);
        }
    }
    // the product of pi and e given as double-double constants
    expect_bits(quadrel_mul(_quadrel_from_raw(_quadrel_pi_raw), _quadrel_from_raw(_quadrel_e_raw)),
                8.539734222673568, -6.773815290502423e-16, "pi * e");
}

// Huge operands whose intermediate steps overflow although the result does
// not: the result is finite and exact (sums) or accurate (quotients), and a
// result that overflows only in the final renormalisation is (+-inf, +0.0).
TEST(Arithmetic, OverflowInsideTheStepsOrOnlyAtTheEnd) {
    // DBL_MAX - 7.86e307 is about 1.01e308 and stays finite. DBL_MAX / 3 is about 5.99e307, and
    // multiplying that leading quotient back by 3 can round past the largest double.
    struct { const char *what; Op op; double ahi, alo, bhi, blo; } finite[] = {
        {"huge operands nearly cancelling", kSub, 7.864907465022503e307, 0.0, DBL_MAX, 0.0},
        {"the same as a sum", kAdd, -7.864907465022503e307, 1e290, DBL_MAX, -9.9e291},
        {"q1 * b rounds past the largest double", kDiv, DBL_MAX, 0.0, 3.0, 0.0},
        {"the same with trailing parts", kDiv, -DBL_MAX, -9.9e291, 3.0, 1e-16},
    };
    for (const auto &c : finite) {
        quadrel a = q(c.ahi, c.alo), b = q(c.bhi, c.blo), r = apply(c.op, a, b);
        ASSERT_TRUE(std::isfinite(hi_of(r)) && std::isfinite(lo_of(r))) << c.what;
        Mp ref(2200);
        exact_result(c.op, a, b, ref);
        // Sums and quotients alike are held to 16 units here.
        EXPECT_LE(qtest::rel_err_units(r, ref), 16.0) << c.what;
    }
    // In these rows the trailing parts push the exact result past the largest double. For example,
    // DBL_MAX + 9.9e291 + 1e290 overflows only when the parts are combined at the end.
    struct { const char *what; Op op; double ahi, alo, bhi, blo, hi; } overflow[] = {
        {"sum", kAdd, DBL_MAX, 9.9e291, 1e290, 0.0, INFINITY},
        {"difference", kSub, -DBL_MAX, -9.9e291, 1e290, 0.0, -INFINITY},
        {"product", kMul, DBL_MAX, 9.9e291, 1.0, 1e-16, INFINITY},
        {"quotient", kDiv, DBL_MAX, 9.9e291, -1.0, 1e-16, -INFINITY},
    };
    // The trailing part must be +0.0 bits, not NaN or -0.
    for (const auto &c : overflow) expect_bits(apply(c.op, q(c.ahi, c.alo), q(c.bhi, c.blo)), c.hi, 0.0, c.what);
}

TEST(Arithmetic, NaNArisesInBothPartsThroughTheGeneralSteps) {
    // Each of these must make both parts NaN, so no caller sees a finite trailing part beside a
    // NaN leading part.
    EXPECT_TRUE(both_nan(quadrel_add(q(kInf), q(-kInf))));
    EXPECT_TRUE(both_nan(quadrel_sub(q(kInf), q(kInf))));
    EXPECT_TRUE(both_nan(quadrel_add(q(kNaN), q(1.0))));
    EXPECT_TRUE(both_nan(quadrel_mul(q(0.0), q(kInf))));
    EXPECT_TRUE(both_nan(quadrel_mul(q(kNaN), q(2.0))));
    EXPECT_TRUE(both_nan(quadrel_div(q(1.0), q(kNaN))));
    EXPECT_TRUE(both_nan(quadrel_div(q(kNaN), q(3.0))));
    EXPECT_TRUE(both_nan(quadrel_sqrt(q(kNaN))));
    // a zero leading part over a non-zero trailing part is not a zero dividend:
    // the IEEE quotient 0 / 0 comes back
    quadrel r = quadrel_div(q(0.0, 1e-300), q(0.0));
    EXPECT_TRUE(std::isnan(hi_of(r)));
    EXPECT_EQ(bits(lo_of(r)), bits(0.0));
}

// A NaN result is chosen, not left to the steps: both parts are the first
// NaN among ahi, bhi, alo, blo made quiet, or the default NaN where none is
// a NaN (inf - inf, 0 * inf).  The steps' own NaN depended on the operand
// order of commutative operations, which GCC swaps at -O2 in some callers
// ((-inf) * NaN gave -NaN in one loop and +NaN in another).  Checked inline,
// through an out-of-line call and over an array, at every optimisation
// level the build matrix compiles this test with.
quadrel (*volatile kOutOfLine[])(quadrel, quadrel) = {quadrel_add, quadrel_sub, quadrel_mul, quadrel_div};

TEST(Arithmetic, NaNBitsFollowTheOperandsInEveryCaller) {
    // Two NaNs with distinct bit patterns, so the test can tell whose NaN came through.
    const double neg_payload = from_bits(0xFFF8000000000123ULL), signalling = from_bits(0x7FF0000000000005ULL);
    // Twelve operands give 144 ordered pairs. They mix NaNs in leading and trailing parts,
    // infinities, signed zeros and finite pairs.
    const quadrel operands[] = {q(-kInf), q(kInf), q(kNaN), q(-kNaN), q(neg_payload), q(signalling),
                                q(1.0, kNaN), q(2.0, neg_payload), q(0.0), q(-0.0), q(3.0, 1e-16), q(kNaN, neg_payload)};
    // For a = q(2.0, neg_payload) and b = q(signalling), hi_of(b) is the first NaN in scan order.
    // The expected bits are therefore the signalling pattern with the quiet bit set, even though
    // lo_of(a) is also NaN.
    auto expected = [](quadrel a, quadrel b) {
        double n = kNaN;
        for (double d : {hi_of(a), hi_of(b), lo_of(a), lo_of(b)})
            if (std::isnan(d)) {
                // The OR sets the quiet bit and keeps the sign and payload.
                n = from_bits(bits(d) | 0x0008000000000000ULL);
                break;
            }
        return n;
    };
    const int n = sizeof operands / sizeof operands[0];
    // out holds four results per pair, in the order add, sub, mul, div.
    quadrel as[n * n], bs[n * n], out[n * n * 4];
    for (int i = 0; i < n * n; ++i) {
        as[i] = operands[i / n];
        bs[i] = operands[i % n];
    }
    for (int i = 0; i < n * n; ++i) {  // a loop the compiler may vectorise or unroll
        out[4 * i] = quadrel_add(as[i], bs[i]);
        out[4 * i + 1] = quadrel_sub(as[i], bs[i]);
        out[4 * i + 2] = quadrel_mul(as[i], bs[i]);
        out[4 * i + 3] = quadrel_div(as[i], bs[i]);
    }
    for (int i = 0; i < n * n; ++i) {
        const quadrel a = as[i], b = bs[i];
        const quadrel inline_results[] = {quadrel_add(a, b), quadrel_sub(a, b), quadrel_mul(a, b), quadrel_div(a, b)};
        for (int op = 0; op < 4; ++op) {
            const quadrel r = inline_results[op];
            // Only NaN results are checked here; finite results are covered by the other tests.
            if (!std::isnan(hi_of(r))) continue;
            // a zero or infinite divisor has rules of its own, with a +0
            // trailing part: the callers must still agree
            const bool special_divisor = op == 3 && (hi_of(b) == 0.0 || std::isinf(hi_of(b)));
            // For a zero or infinite divisor, the inline result's leading part becomes the
            // reference. The three callers then only have to agree with one another, with a +0
            // trailing part.
            const double want = special_divisor ? hi_of(r) : expected(a, b);
            const double want_lo = special_divisor ? 0.0 : want;
            // The three callers are the inline result, an out-of-line call through a volatile
            // pointer the compiler cannot resolve, and the result computed in the loop.
            for (const quadrel &got : {r, kOutOfLine[op](a, b), out[4 * i + op]}) {
                EXPECT_EQ(bits(hi_of(got)), bits(want)) << "op " << op << " on row " << i;
                EXPECT_EQ(bits(lo_of(got)), bits(want_lo)) << "op " << op << " on row " << i;
            }
        }
    }
    // Both operand orders must give the same bits, and both must take the NaN from the operand
    // list, not from the infinity.
    expect_bits(quadrel_mul(q(-kInf), q(kNaN)), kNaN, kNaN, "(-inf) * NaN");
    expect_bits(quadrel_mul(q(kNaN), q(-kInf)), kNaN, kNaN, "NaN * (-inf)");
    // The leading part's NaN wins for both parts. It is already quiet, so its bits come back
    // unchanged.
    expect_bits(quadrel_sqrt(q(neg_payload, kNaN)), neg_payload, neg_payload, "sqrt of a NaN");
}

TEST(Sqrt, QuotedResultsAndSpecialValues) {
    // sqrt(4) is exact, with a zero trailing part, and sqrt of -0 keeps the sign of the zero.
    const struct { double hi, lo, rhi, rlo; } cases[] = {
        {2.0, 0.0, 1.4142135623730951, -9.667293313452916e-17},
        {3.0, 0.0, 1.7320508075688772, 1.0035084221806899e-16},
        {4.0, 0.0, 2.0, 0.0},
        // below 2^-968 the argument is scaled: the nearest pair is (1e-150,
        // 6.234187685431415e-168), one unit of the trailing part away
        {1e-300, 0.0, 1e-150, 6.2341876854314163e-168},
        {-0.0, 0.0, -0.0, 0.0},
        {0.0, 0.0, 0.0, 0.0},
        {0.0, 0.0, 0.0, 0.0},
        {kInf, 0.0, kInf, 0.0},
        {kInf, 1.0, kInf, 0.0},
    };
    for (const auto &c : cases) expect_bits(quadrel_sqrt(q(c.hi, c.lo)), c.rhi, c.rlo, "sqrt");
    // The pair (0, -1e-300) is negative through its trailing part alone, and it still gives the
    // default NaN with a +0 trailing part.
    for (quadrel neg : {q(-1.0), q(0.0, -1e-300), q(-kInf)}) {
        quadrel r = quadrel_sqrt(neg);
        EXPECT_EQ(bits(hi_of(r)), kDefaultNaN);
        EXPECT_EQ(bits(lo_of(r)), bits(0.0));
    }
}

// ---------------------------------------------------------------------------
// Comparison, classification, absolute value
// ---------------------------------------------------------------------------

TEST(Compare, LexicographicOnTheParts) {
    // When the leading parts are equal, the trailing parts decide.
    EXPECT_EQ(quadrel_cmp(q(1.0), q(1.0, 1e-20)), -1);
    EXPECT_EQ(quadrel_cmp(q(1.0, 1e-20), q(1.0)), 1);
    // The leading parts decide first: 2 > 1 whatever the trailing parts hold.
    EXPECT_EQ(quadrel_cmp(q(2.0, -1e-17), q(1.0, 1e-17)), 1);
    // By value, 1 + 1 = 2 exceeds 2 - 0.5 = 1.5, yet 1 < 2 in the leading parts decides the
    // comparison.
    EXPECT_TRUE(quadrel_lt(q(1.0, 1.0), q(2.0, -0.5)));  // parts, not sums
    // -0 equals +0, as it does for doubles, and neither is less or greater.
    EXPECT_TRUE(quadrel_eq(q(-0.0), q(0.0)));
    EXPECT_FALSE(quadrel_lt(q(-0.0), q(0.0)));
    EXPECT_FALSE(quadrel_gt(q(-0.0), q(0.0)));
}

TEST(Compare, EveryPredicateIsFalseWithANaNLeadingPart) {
    const quadrel n = q(kNaN), one = q(1.0);
    // A NaN leading part compares false both against itself and against an ordinary value.
    for (quadrel other : {n, one}) {
        EXPECT_FALSE(quadrel_eq(n, other));
        EXPECT_FALSE(quadrel_lt(n, other));
        EXPECT_FALSE(quadrel_gt(n, other));
        EXPECT_FALSE(quadrel_le(n, other));
        EXPECT_FALSE(quadrel_ge(n, other));
        // A NaN on the right-hand side is false as well.
        EXPECT_FALSE(quadrel_ge(other, n));
    }
    // a NaN trailing part under an ordinary leading part reads as "less than"
    const quadrel trailing_nan = q(1.0, kNaN);
    // Here lt and le are true while gt with the operands swapped is false, so once a trailing NaN
    // is involved the predicates are not mirror images.
    EXPECT_TRUE(quadrel_lt(trailing_nan, one));
    EXPECT_TRUE(quadrel_le(trailing_nan, one));
    EXPECT_FALSE(quadrel_eq(trailing_nan, trailing_nan));
    EXPECT_FALSE(quadrel_gt(one, trailing_nan));
}

TEST(Classify, LeadingPartDecides) {
    // A NaN only in the trailing part does not make the value NaN.
    EXPECT_FALSE(quadrel_isnan(q(1.0, kNaN)));
    EXPECT_TRUE(quadrel_isnan(q(kNaN)));
    EXPECT_TRUE(quadrel_isinf(q(-kInf)));
    EXPECT_FALSE(quadrel_isinf(q(kNaN)));
    EXPECT_FALSE(quadrel_isinf(q(DBL_MAX)));
}

TEST(Abs, SignsZerosAndNaN) {
    // The pair is negated as a whole when the leading part is negative, so the trailing part's
    // sign flips too: (-2, 1e-17) becomes (2, -1e-17). A positive pair comes back unchanged.
    expect_bits(quadrel_abs(q(-2.0, 1e-17)), 2.0, -1e-17, "abs(-2)");
    expect_bits(quadrel_abs(q(3.0, -1e-17)), 3.0, -1e-17, "abs(3)");
    expect_bits(quadrel_abs(q(-0.0, 0.0)), 0.0, 0.0, "abs(-0, 0)");
    expect_bits(quadrel_abs(q(-0.0, -0.0)), 0.0, 0.0, "abs(-0, -0)");
    // A zero leading part with a negative trailing part is negated through the trailing part, and
    // (-0, -0) becomes (+0, +0).
    expect_bits(quadrel_abs(q(0.0, -1e-300)), 0.0, 1e-300, "abs(0, -tiny)");
    // With a NaN leading part, the sign bit of the leading part is cleared and the payload is
    // kept.
    quadrel n = quadrel_abs(q(from_bits(0xFFF8000000000001ULL), -1.0));
    EXPECT_TRUE(quadrel_isnan(n));
    EXPECT_EQ(bits(hi_of(n)), 0x7FF8000000000001ULL);
}

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

TEST(Constants, BitPatternsAndExactValues) {
    // 400-bit references are far finer than a pair's 106 bits, so their own rounding is negligible
    // against the 0.81-unit bound.
    Mp pi(400), e(400), two(400), ln2(400), ln10(400), tmp(400);
    mpfr_const_pi(pi, MPFR_RNDN);
    mpfr_set_ui(e, 1, MPFR_RNDN);
    mpfr_exp(e, e, MPFR_RNDN);
    mpfr_sqrt_ui(two, 2, MPFR_RNDN);
    mpfr_const_log2(ln2, MPFR_RNDN);
    mpfr_set_ui(ln10, 10, MPFR_RNDN);
    mpfr_log(ln10, ln10, MPFR_RNDN);
    Mp pi2(400), two_pi(400), ln2_16(400);
    mpfr_div_2ui(pi2, pi, 1, MPFR_RNDN);
    // This computes 2/pi, the value of _quadrel_two_over_pi_raw.
    mpfr_ui_div(two_pi, 2, pi, MPFR_RNDN);
    mpfr_div_2ui(ln2_16, ln2, 4, MPFR_RNDN);
    // Each row holds the stored array, the expected leading and trailing bit patterns, and the
    // exact value.
    const struct { const double *raw; uint64_t hi, lo; mpfr_ptr value; } rows[] = {
        {_quadrel_pi_raw, 0x400921FB54442D18ULL, 0x3CA1A62633145C07ULL, pi},
        {_quadrel_e_raw, 0x4005BF0A8B145769ULL, 0x3CA4D57EE2B1013AULL, e},
        {_quadrel_sqrt2_raw, 0x3FF6A09E667F3BCDULL, 0xBC9BDD3413B26456ULL, two},
        {_quadrel_ln2_raw, 0x3FE62E42FEFA39EFULL, 0x3C7ABC9E3B39803FULL, ln2},
        {_quadrel_ln10_raw, 0x40026BB1BBB55516ULL, 0xBCAF48AD494EA3E9ULL, ln10},
        {_quadrel_pi_over_2_raw, 0x3FF921FB54442D18ULL, 0x3C91A62633145C07ULL, pi2},
        {_quadrel_two_over_pi_raw, 0x3FE45F306DC9C883ULL, 0xBC86B01EC5417056ULL, two_pi},
        {_quadrel_ln2_16_raw, 0x3FA62E42FEFA39EFULL, 0x3C3ABC9E3B39803FULL, ln2_16},
    };
    for (const auto &r : rows) {
        quadrel c = _quadrel_from_raw(r.raw);
        EXPECT_EQ(bits(hi_of(c)), r.hi);
        EXPECT_EQ(bits(lo_of(c)), r.lo);
        // The stored bits must equal both the listed patterns and the correctly rounded pair of
        // the exact value.
        quadrel nearest = qtest::round_to_quadrel(r.value);  // correctly rounded pair
        EXPECT_EQ(bits(hi_of(nearest)), r.hi);
        EXPECT_EQ(bits(lo_of(nearest)), r.lo);
        EXPECT_LT(qtest::rel_err_units(c, r.value), 0.81);  // 10^-32 is 0.81 units of 2^-106
    }
    // Halving and dividing by 16 are power-of-two scalings, exact at these magnitudes, so the
    // derived constants must equal the scaled parts bit for bit.
    EXPECT_EQ(_quadrel_pi_over_2_raw[0], _quadrel_pi_raw[0] / 2);
    EXPECT_EQ(_quadrel_pi_over_2_raw[1], _quadrel_pi_raw[1] / 2);
    EXPECT_EQ(_quadrel_ln2_16_raw[0], _quadrel_ln2_raw[0] / 16);
    EXPECT_EQ(_quadrel_ln2_16_raw[1], _quadrel_ln2_raw[1] / 16);
}
