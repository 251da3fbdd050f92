// Sine, cosine, tangent and their inverses: special values, quoted results
// bit for bit, the reduction of huge arguments, and the coefficient and 2/pi
// tables.  Random accuracy sweeps are in accuracy_trig_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "mpfr_ref.h"
#include "quadrel_checks.h"
#include "quadrel.h"
#include "quadrel_consts.h"
#include "quadrel_math.h"

using qtest::bits;
using qtest::kDefaultNaN;
using qtest::kInf;
using qtest::kNaN;
using qtest::from_bits;
using qtest::hi_of;
using qtest::lo_of;
using qtest::Mp;
using qtest::set_argument;
using qtest::expect_bits;
using qtest::q;

namespace {

const double kPiHi = 3.1415926535897931, kPiLo = 1.2246467991473532e-16;
const double kPio2Hi = 1.5707963267948966, kPio2Lo = 6.123233995736766e-17;

// Relative error bounds (accuracy_trig_test.cpp explains them): the sine and
// cosine kernel, the arctangent's Newton step, and the functions that add a
// quotient (2^-102) and a square root (2^-104).
const double kSinCosBound = 6e-32;
const double kAtanBound = 1e-31;
const double kQuotientBound = kAtanBound + 0x1p-102 + 0x1p-104;

// An expected NaN means the default NaN result (NaN, +0.0) unless only a NaN
// leading part is promised.
void expect_result(quadrel x, double hi, double lo, const std::string &what, bool any_nan = false) {
    if (std::isnan(hi)) {
        EXPECT_TRUE(std::isnan(hi_of(x))) << what;
        if (!any_nan) expect_bits(x, from_bits(kDefaultNaN), 0.0, what);
        return;
    }
    expect_bits(x, hi, lo, what);
}

std::string str(double hi, double lo) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "(%.17g, %.17g)", hi, lo);
    return buf;
}

typedef int (*MpfrUnary)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);


// |f(x) - exact| against MPFR.
double abs_err_of(quadrel got, quadrel x, MpfrUnary ref) {
    Mp mx, r;
    set_argument(mx, x);
    ref(r, mx, MPFR_RNDN);
    return qtest::abs_err(got, r);
}

double rel_err_of(quadrel got, quadrel x, MpfrUnary ref) {
    Mp mx, r;
    set_argument(mx, x);
    ref(r, mx, MPFR_RNDN);
    return qtest::rel_err_units(got, r) * 0x1p-106;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

TEST(TrigTables, CoefficientRowsKeepEveryBit) {
    const uint64_t sin_bits[12][2] = {
        {0xBFC5555555555555ULL, 0xBC65555555555555ULL}, {0x3F81111111111111ULL, 0x3C01111111111111ULL},
        {0xBF2A01A01A01A01AULL, 0xBB6A01A01A1256F5ULL}, {0x3EC71DE3A556C734ULL, 0xBB6C154F8DDC66BBULL},
        {0xBE5AE64567F544E4ULL, 0x3AFC062F070F1107ULL}, {0x3DE6124613A86D09ULL, 0x3A8F28E0A41020D3ULL},
        {0xBD6AE7F3E733B81FULL, 0xB9F42573A6729A63ULL}, {0x3CE952C77030AD4AULL, 0x398C8E6E78398BBDULL},
        {0xBC62F49B4680CF91ULL, 0xB8F8BA1CD5EBC90DULL}, {0x3BD71B8EF6DCADB4ULL, 0x387AEA5CBE47D097ULL},
        {0xBB4761B83A387D2BULL, 0x37E8B60801D6BDA3ULL}, {0x3AB3F3CF7B700B13ULL, 0x375E2EBCDBB8447FULL},
    };
    const uint64_t cos_bits[12][2] = {
        {0xBFE0000000000000ULL, 0x3933145E4B37AEB8ULL}, {0x3FA5555555555555ULL, 0x3C45555555555555ULL},
        {0xBF56C16C16C16C17ULL, 0x3BEF49F49F483156ULL}, {0x3EFA01A01A01A01AULL, 0x3B3A01A01A0666A2ULL},
        {0xBE927E4FB7789F5CULL, 0xBB3CBBBEAAE87F23ULL}, {0x3E21EED8EFF8D898ULL, 0xBAC2AEC9A31753FFULL},
        {0xBDA93974A8C07C9DULL, 0xBA41A706B12AC61BULL}, {0x3D2AE7F3E733B81FULL, 0x39AEAC1D34560C24ULL},
        {0xBCA6827863B8BD99ULL, 0xB94BAE99D6D02B58ULL}, {0x3C1E542BA401801EULL, 0x38AE05259CA5F76FULL},
        {0xBB90CE3CEEBCEAD3ULL, 0xB81E5A5C51979477ULL}, {0x3AFF2CF4D8758424ULL, 0xB79681588A0C67CBULL},
    };
    for (int j = 0; j < 12; ++j) {
        for (int part = 0; part < 2; ++part) {
            EXPECT_EQ(bits(_quadrel_sin_coefs_n4[j][part]), sin_bits[j][part]) << "sine " << j << "," << part;
            EXPECT_EQ(bits(_quadrel_cos_coefs_n4[j][part]), cos_bits[j][part]) << "cosine " << j << "," << part;
        }
    }
}

TEST(TrigTables, TwoOverPiDigitsAgreeWithMpfr) {
    const int words = sizeof _quadrel_two_over_pi_bits / sizeof _quadrel_two_over_pi_bits[0];
    ASSERT_GE(words, 20);  // the largest double needs digits up to 1225 plus one unaligned word
    Mp t(64 * words + 64);
    mpfr_const_pi(t, MPFR_RNDN);
    mpfr_ui_div(t, 2, t, MPFR_RNDN);
    for (int j = 0; j < words; ++j) {
        mpfr_mul_2ui(t, t, 64, MPFR_RNDN);
        Mp whole(64 * words + 64);
        mpfr_trunc(whole, t);
        mpfr_sub(t, t, whole, MPFR_RNDN);
        uint64_t w = (uint64_t)mpfr_get_ui(whole, MPFR_RNDN);  // unsigned long is 64 bits on x86-64 Linux
        EXPECT_EQ(_quadrel_two_over_pi_bits[j], w) << "word " << j;
    }
}

// ---------------------------------------------------------------------------
// Sine, cosine, tangent
// ---------------------------------------------------------------------------

TEST(SinCosTan, SpecialValuesQuarterTurnsAndOne) {
    const struct Case {
        const char *name;
        double hi, lo;
        double s_hi, s_lo, c_hi, c_lo, t_hi, t_lo;
    } cases[] = {
        {"+0", 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0},
        {"-0", -0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0},
        {"-0 with -0 tail", -0.0, -0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0},
        {"NaN", kNaN, 0.0, kNaN, 0.0, kNaN, 0.0, kNaN, 0.0},
        {"+inf", kInf, 0.0, kNaN, 0.0, kNaN, 0.0, kNaN, 0.0},
        {"-inf", -kInf, 0.0, kNaN, 0.0, kNaN, 0.0, kNaN, 0.0},
        {"pi/2", kPio2Hi, kPio2Lo, 1.0, 0.0, -0.0, -0.0, -kInf, 0.0},
        {"-pi/2", -kPio2Hi, -kPio2Lo, -1.0, -0.0, 0.0, 0.0, -kInf, 0.0},
        {"1", 1.0, 0.0, 0.8414709848078965, 1.7768450929355392e-18, 0.5403023058681398, -4.760954612604417e-17,
         1.5574077246549023, -6.186464176037593e-17},
        {"-1", -1.0, 0.0, -0.8414709848078965, -1.7768450929355392e-18, 0.5403023058681398, -4.760954612604417e-17,
         -1.5574077246549023, 6.186464176037593e-17},
    };
    for (const Case &c : cases) {
        quadrel x = q(c.hi, c.lo);
        expect_result(quadrel_sin(x), c.s_hi, c.s_lo, std::string("sin ") + c.name);
        expect_result(quadrel_cos(x), c.c_hi, c.c_lo, std::string("cos ") + c.name);
        expect_result(quadrel_tan(x), c.t_hi, c.t_lo, std::string("tan ") + c.name, true);
        quadrel s, co;
        quadrel_sincos(x, &s, &co);
        expect_result(s, c.s_hi, c.s_lo, std::string("sincos s ") + c.name);
        expect_result(co, c.c_hi, c.c_lo, std::string("sincos c ") + c.name);
    }
    // pi: the sine is an exact negative zero, the cosine -1
    expect_bits(quadrel_sin(q(kPiHi, kPiLo)), -0.0, -0.0, "sin pi");
    expect_bits(quadrel_cos(q(kPiHi, kPiLo)), -1.0, -0.0, "cos pi");
    EXPECT_EQ(hi_of(quadrel_tan(q(kPiHi, kPiLo))), 0.0);
}

TEST(SinCosTan, QuotedValuesAtOneAgreeWithMpfr) {
    EXPECT_LT(rel_err_of(quadrel_sin(q(1.0)), q(1.0), mpfr_sin), 4e-33);
    EXPECT_LT(rel_err_of(quadrel_cos(q(1.0)), q(1.0), mpfr_cos), kSinCosBound);
    EXPECT_LT(rel_err_of(quadrel_tan(q(1.0)), q(1.0), mpfr_tan), 2 * kSinCosBound + 0x1p-102);
}

// got == sign * ref bit for bit; a zero trailing part may differ in sign
// (the sum of zeros in the reduction by the double-double pi/2 is +0 either way).
void expect_odd(quadrel got, quadrel ref, double sign, const std::string &what) {
    EXPECT_EQ(bits(hi_of(got)), bits(sign * hi_of(ref))) << what;
    if (lo_of(ref) == 0.0) EXPECT_EQ(lo_of(got), 0.0) << what;
    else EXPECT_EQ(bits(lo_of(got)), bits(sign * lo_of(ref))) << what;
}

// sin and tan odd, cos even, bit for bit, on both reductions.
TEST(SinCosTan, SymmetryIsExact) {
    const double xs[] = {1e-300, 0.5, 1.0, 0.7853981633974483, 2.5, 100.0, 1647099.3291652855,
                         1647099.3291652857, 1e10, 1e15, 14148475504056880.0,
                         14148475504056882.0, 9e18, 9.000000000000002e18, 1e19, 1e22, 1e300, DBL_MAX};
    const double tails[] = {0.0, 0.25, -1e-3};
    for (double h : xs) {
        for (double t : tails) {
            double lo = t * (std::nextafter(h, kInf) - h);  // keeps the pair normalised
            quadrel x = q(h, lo), mx = quadrel_neg(x);
            std::string what = str(h, lo);
            expect_odd(quadrel_sin(mx), quadrel_sin(x), -1.0, "sin odd " + what);
            expect_odd(quadrel_tan(mx), quadrel_tan(x), -1.0, "tan odd " + what);
            expect_odd(quadrel_cos(mx), quadrel_cos(x), 1.0, "cos even " + what);
        }
    }
}

// quadrel_sin and quadrel_cos evaluate one series only; they must give the
// bits of the full kernel in every quadrant.
TEST(SinCosTan, SinAndCosMatchTheKernel) {
    qtest::Rng rng(6);
    for (int i = 0; i < 400; ++i) {
        quadrel x = rng.near(i < 200 ? rng.uniform(-20.0, 20.0) : rng.log_uniform(1e16, 1e300));
        quadrel s, c;
        quadrel_sincos(x, &s, &c);
        std::string what = str(hi_of(x), lo_of(x));
        expect_bits(quadrel_sin(x), hi_of(s), lo_of(s), "sin " + what);
        expect_bits(quadrel_cos(x), hi_of(c), lo_of(c), "cos " + what);
        expect_bits(quadrel_tan(x), hi_of(quadrel_div(s, c)), lo_of(quadrel_div(s, c)), "tan " + what);
    }
}

// The kernel written plainly with the core operations, in the order the
// library defines: x * 2/pi, k = round of its leading part, r = x - k pi/2,
// both Horner series in r^2, the quadrant map.  The header's kernel uses
// faster forms of the same operations and must give the same bits up to
// 2^20 pi/2, where the exact reduction takes over.
void plain_sincos(quadrel x, quadrel *s, quadrel *c) {
    const quadrel one = quadrel_from_double(1.0);
    double k_double = std::round(hi_of(quadrel_mul(x, _quadrel_from_raw(_quadrel_two_over_pi_raw))));
    int64_t k = (int64_t)k_double;
    quadrel r = quadrel_sub(x, quadrel_mul(q(k_double), _quadrel_from_raw(_quadrel_pi_over_2_raw)));
    quadrel rsq = quadrel_mul(r, r);
    quadrel s_sin = _quadrel_from_raw(_quadrel_sin_coefs_n4[11]), s_cos = _quadrel_from_raw(_quadrel_cos_coefs_n4[11]);
    for (int j = 10; j >= 0; --j) {
        s_sin = quadrel_add(_quadrel_from_raw(_quadrel_sin_coefs_n4[j]), quadrel_mul(s_sin, rsq));
        s_cos = quadrel_add(_quadrel_from_raw(_quadrel_cos_coefs_n4[j]), quadrel_mul(s_cos, rsq));
    }
    quadrel sin_r = quadrel_mul(r, quadrel_add(one, quadrel_mul(rsq, s_sin)));
    quadrel cos_r = quadrel_add(one, quadrel_mul(rsq, s_cos));
    int quadrant = (int)(k % 4);
    if (quadrant < 0) quadrant += 4;
    const quadrel sins[4] = {sin_r, cos_r, quadrel_neg(sin_r), quadrel_neg(cos_r)};
    const quadrel coss[4] = {cos_r, quadrel_neg(sin_r), quadrel_neg(cos_r), sin_r};
    *s = sins[quadrant];
    *c = coss[quadrant];
}

TEST(SinCosTan, BitIdenticalToThePlainStepsBelowTheExactReduction) {
    const struct {
        double lo, hi;
    } ranges[] = {{1e-320, 1e-100}, {1e-100, 0.785}, {0.7, 4.0}, {4.0, 1e3}, {1e3, 1647099.3291652855},
                  {1.6e6, 1647099.3291652855}};
    qtest::Rng rng(61);
    for (const auto &r : ranges) {
        for (int i = 0; i < 3000; ++i) {
            double h = rng.log_uniform(r.lo, r.hi) * ((rng.u64() & 1) ? -1.0 : 1.0);
            quadrel x = rng.near(h);
            quadrel s, c, ps, pc;
            quadrel_sincos(x, &s, &c);
            plain_sincos(x, &ps, &pc);
            std::string what = str(hi_of(x), lo_of(x));
            expect_bits(s, hi_of(ps), lo_of(ps), "sincos s " + what);
            expect_bits(c, hi_of(pc), lo_of(pc), "sincos c " + what);
            expect_bits(quadrel_sin(x), hi_of(ps), lo_of(ps), "sin " + what);
            expect_bits(quadrel_cos(x), hi_of(pc), lo_of(pc), "cos " + what);
        }
    }
}

// From 2^20 pi/2 on, the whole argument hi + lo is reduced modulo pi/2 with
// the digits of 2/pi: results in [-1, 1] and within 1e-30 of the exact ones.
// The doubles beside the threshold and below it keep the reduction by the
// double-double pi/2, whose absolute error grows with the argument (below
// 2e-26 there).  The former threshold 2^53 pi/2 is now an ordinary point.
TEST(SinCosTan, LargeArgumentsAreReducedExactly) {
    const double threshold = 1647099.3291652855;  // 2^20 * pi_over_2_hi, just below 2^20 pi/2
    ASSERT_EQ(bits(threshold), 0x413921FB54442D18ULL);
    const double old_threshold = 14148475504056880.0;  // 2^53 * pi_over_2_hi
    const struct Case {
        double hi, lo, bound;
    } cases[] = {
        {std::nextafter(threshold, 0.0), 0.0, 2e-26},
        {threshold, 0.0, 2e-26},
        {threshold, 1e-10, 2e-26},  // the leading part decides the path
        {std::nextafter(threshold, kInf), 0.0, 1e-30},
        {std::nextafter(threshold, kInf), -1e-10, 1e-30},
        {1e7, 3e-10, 1e-30},
        {1e10, 0.0, 1e-30},
        {1.4e16, 1.0, 1e-30},
        {std::nextafter(old_threshold, 0.0), 0.0, 1e-30},
        {old_threshold, 0.75, 1e-30},
        {std::nextafter(old_threshold, kInf), 0.0, 1e-30},
        {std::nextafter(old_threshold, kInf), -0.5, 1e-30},
        {9e18, 0.0, 1e-30},
        {9.000000000000002e18, 0.0, 1e-30},
        {1e19, 0.0, 1e-30},
        {1e19, 512.0, 1e-30},
        {0x1p60, 3.3, 1e-30},
        {0x1p60, -3.3, 1e-30},
        {1e22, 0.0, 1e-30},
        {0x1p106, 0x1p52, 1e-30},
        {1e300, -1e283, 1e-30},
        {DBL_MAX, 0.0, 1e-30},
        {DBL_MAX, -1e291, 1e-30},
        // the double closest to a multiple of pi/2: 6381956970095103 * 2^797
        {6381956970095103.0 * 0x1p797, 0.0, 1e-30},
        {6381956970095103.0 * 0x1p797, 1e224, 1e-30},
    };
    for (const Case &c : cases) {
        for (int sign = 1; sign >= -1; sign -= 2) {
            quadrel x = q(sign * c.hi, sign * c.lo);
            std::string what = str(sign * c.hi, sign * c.lo);
            quadrel s = quadrel_sin(x), co = quadrel_cos(x);
            EXPECT_LE(std::fabs(hi_of(s)), 1.0) << what;
            EXPECT_LE(std::fabs(hi_of(co)), 1.0) << what;
            EXPECT_LT(abs_err_of(s, x, mpfr_sin), c.bound) << "sin " << what;
            EXPECT_LT(abs_err_of(co, x, mpfr_cos), c.bound) << "cos " << what;
            if (c.bound < 1e-29) {
                quadrel t = quadrel_tan(x);
                // tan = s / c: its relative error is that of s plus that of c
                Mp mx, r;
                set_argument(mx, x);
                mpfr_tan(r, mx, MPFR_RNDN);
                double rel = qtest::rel_err_units(t, r) * 0x1p-106;
                EXPECT_LT(rel, 1e-30 / std::fabs(hi_of(s)) + 1e-30 / std::fabs(hi_of(co))) << "tan " << what;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Arctangent
// ---------------------------------------------------------------------------

TEST(Atan, SpecialValuesAndQuotedResults) {
    const double tiny = from_bits(1);  // smallest subnormal
    const struct Case {
        double hi, lo, r_hi, r_lo;
    } cases[] = {
        {0.0, 0.0, 0.0, 0.0},
        {-0.0, 0.0, 0.0, 0.0},
        {1.0, 0.0, 0.7853981633974483, 3.061616997868383e-17},
        {-1.0, 0.0, -0.7853981633974483, -3.061616997868383e-17},
        {2.0, 0.0, 1.1071487177940904, 9.404471373566381e-17},  // through 1/x
        {-2.0, 0.0, -1.1071487177940904, -9.404471373566381e-17},
        {10.0, 0.0, 1.4711276743037347, -1.0849222762061423e-16},
        {kInf, 0.0, kPio2Hi, kPio2Lo},
        {-kInf, 0.0, -kPio2Hi, -kPio2Lo},
        {1e300, 0.0, kPio2Hi, kPio2Lo},
        {1e-300, 0.0, 1e-300, 0.0},
        {tiny, 0.0, tiny, 0.0},
        {kNaN, 0.0, kNaN, 0.0},
        {-kNaN, 1.0, kNaN, 0.0},  // the argument's own NaN is not passed on
    };
    for (const Case &c : cases) {
        quadrel x = q(c.hi, c.lo);
        expect_result(quadrel_atan(x), c.r_hi, c.r_lo, "atan " + str(c.hi, c.lo));
        if (std::isfinite(c.hi) && c.hi != 0.0 && std::fabs(c.hi) > 1e-200)
            EXPECT_LT(rel_err_of(quadrel_atan(x), x, mpfr_atan), kAtanBound) << str(c.hi, c.lo);
    }
}

// Above 1 in magnitude the result is pi/2 - atan(1/|x|): both sides of 1,
// with trailing parts, against MPFR.
TEST(Atan, ReciprocalPathMeetsTheDirectPath) {
    const double xs[] = {1.0, 1.0000000000000002, 0.9999999999999999, 1.5, 3.0, 1e8, 1e20};
    const double tails[] = {0.0, 3e-17, -3e-17};
    for (double h : xs) {
        for (double t : tails) {
            quadrel x = quadrel_add(q(h), q(t * h));
            for (int sign = 1; sign >= -1; sign -= 2) {
                quadrel sx = sign > 0 ? x : quadrel_neg(x);
                EXPECT_LT(rel_err_of(quadrel_atan(sx), sx, mpfr_atan), kAtanBound) << str(hi_of(sx), lo_of(sx));
            }
        }
    }
}

TEST(Atan2, ZerosInfinitiesAndQuadrants) {
    const double pio2h = kPio2Hi, pio2l = kPio2Lo;
    const struct Case {
        double yhi, ylo, xhi, xlo, r_hi, r_lo;
        bool any_nan;  // a NaN made by quadrel_div and carried through +-pi
    } cases[] = {
        // all four parts zero: the sign bits decide
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
        {-0.0, 0.0, 0.0, 0.0, -0.0, 0.0},
        {0.0, 0.0, -0.0, 0.0, kPiHi, kPiLo},
        {-0.0, 0.0, -0.0, 0.0, -kPiHi, -kPiLo},
        // x zero: +-pi/2 by the sign of y, infinite y too
        {1.0, 0.0, 0.0, 0.0, pio2h, pio2l},
        {1.0, 0.0, -0.0, 0.0, pio2h, pio2l},
        {-1.0, 0.0, 0.0, 0.0, -pio2h, -pio2l},
        {-1.0, 0.0, -0.0, 0.0, -pio2h, -pio2l},
        {kInf, 0.0, 0.0, 0.0, pio2h, pio2l},
        {-kInf, 0.0, -0.0, 0.0, -pio2h, -pio2l},
        // x < 0: corrected by +-pi; a zero y of either sign counts as y >= 0
        {-0.0, 0.0, -1.0, 0.0, kPiHi, kPiLo},
        {0.0, 0.0, -1.0, 0.0, kPiHi, kPiLo},
        {1.0, 0.0, -1.0, 0.0, 2.356194490192345, 9.184850993605148e-17},
        {-1.0, 0.0, -1.0, 0.0, -2.356194490192345, -9.184850993605148e-17},
        {2.0, 0.0, -1.0, 0.0, 2.0344439357957027, 2.8419966179071514e-17},
        // infinite x
        {1.0, 0.0, kInf, 0.0, 0.0, 0.0},
        {-1.0, 0.0, kInf, 0.0, 0.0, 0.0},
        {1.0, 0.0, -kInf, 0.0, kPiHi, kPiLo},
        {0.0, 0.0, -kInf, 0.0, kPiHi, kPiLo},
        {-1.0, 0.0, -kInf, 0.0, -kPiHi, -kPiLo},
        // infinite y over finite nonzero x
        {kInf, 0.0, 2.0, 0.0, pio2h, pio2l},
        {kInf, 0.0, -2.0, 0.0, pio2h, pio2l},
        {-kInf, 0.0, 2.0, 0.0, -pio2h, -pio2l},
        {-kInf, 0.0, -2.0, 0.0, -pio2h, -pio2l},
        // NaN
        {kInf, 0.0, kInf, 0.0, kNaN, 0.0},
        {-kInf, 0.0, -kInf, 0.0, kNaN, 0.0, true},
        {kInf, 0.0, -kInf, 0.0, kNaN, 0.0, true},
        {-kInf, 0.0, kInf, 0.0, kNaN, 0.0},
        {kNaN, 0.0, 1.0, 0.0, kNaN, 0.0},
        {1.0, 0.0, -kNaN, 0.0, kNaN, 0.0},
    };
    for (const Case &c : cases)
        expect_result(quadrel_atan2(q(c.yhi, c.ylo), q(c.xhi, c.xlo)), c.r_hi, c.r_lo,
                      "atan2 " + str(c.yhi, c.ylo) + " " + str(c.xhi, c.xlo), c.any_nan);
}

// y first; every quadrant and the axes against MPFR's atan2.
TEST(Atan2, QuadrantsAgreeWithMpfr) {
    const double vals[] = {-3.0, -1.0, -0.25, 0.25, 1.0, 3.0};
    for (double y : vals) {
        for (double x : vals) {
            quadrel qy = q(y, y * 1e-17), qx = q(x, -x * 3e-18);
            Mp my, mx, r;
            set_argument(my, qy);
            set_argument(mx, qx);
            mpfr_atan2(r, my, mx, MPFR_RNDN);
            EXPECT_LT(qtest::rel_err_units(quadrel_atan2(qy, qx), r) * 0x1p-106, kQuotientBound) << y << ", " << x;
        }
    }
}

// ---------------------------------------------------------------------------
// Arcsine and arccosine
// ---------------------------------------------------------------------------

TEST(AsinAcos, EndpointsZerosAndOutsideTheDomain) {
    const struct Case {
        double hi, lo, as_hi, as_lo, ac_hi, ac_lo;
    } cases[] = {
        {1.0, 0.0, kPio2Hi, kPio2Lo, 0.0, 0.0},
        {-1.0, 0.0, -kPio2Hi, -kPio2Lo, kPiHi, kPiLo},
        {0.0, 0.0, 0.0, 0.0, kPio2Hi, kPio2Lo},
        {-0.0, 0.0, 0.0, 0.0, kPio2Hi, kPio2Lo},
        {-0.0, -0.0, 0.0, 0.0, kPio2Hi, kPio2Lo},
        {0.5, 0.0, 0.5235987755982989, -5.360408832255455e-17, 1.0471975511965979, -1.072081766451091e-16},
        // outside: the trailing part decides at +-1
        {1.0, 1e-20, kNaN, 0.0, kNaN, 0.0},
        {-1.0, -1e-20, kNaN, 0.0, kNaN, 0.0},
        {1.0000000000000002, 0.0, kNaN, 0.0, kNaN, 0.0},
        {-1.0000000000000002, 0.0, kNaN, 0.0, kNaN, 0.0},
        {kInf, 0.0, kNaN, 0.0, kNaN, 0.0},
        {-kInf, 0.0, kNaN, 0.0, kNaN, 0.0},
        {kNaN, 0.0, kNaN, 0.0, kNaN, 0.0},
    };
    for (const Case &c : cases) {
        quadrel x = q(c.hi, c.lo);
        expect_result(quadrel_asin(x), c.as_hi, c.as_lo, "asin " + str(c.hi, c.lo));
        expect_result(quadrel_acos(x), c.ac_hi, c.ac_lo, "acos " + str(c.hi, c.lo));
    }
    // pi/6 and pi/3 quoted above are the roundings of the exact values
    EXPECT_LT(rel_err_of(quadrel_asin(q(0.5)), q(0.5), mpfr_asin), kQuotientBound);
    EXPECT_LT(rel_err_of(quadrel_acos(q(0.5)), q(0.5), mpfr_acos), kQuotientBound);
}

// Trailing parts pointing inside the domain at +-1 go through the square
// root: just inside +-pi/2, just above 0, just below pi.
TEST(AsinAcos, JustInsidePlusMinusOne) {
    const double pio2[2] = {kPio2Hi, kPio2Lo}, pi[2] = {kPiHi, kPiLo};
    for (double d : {1e-20, 1e-30}) {
        quadrel up = q(1.0, -d), down = q(-1.0, d);
        EXPECT_TRUE(quadrel_lt(quadrel_asin(up), _quadrel_from_raw(pio2)));
        EXPECT_TRUE(quadrel_gt(quadrel_asin(down), quadrel_neg(_quadrel_from_raw(pio2))));
        EXPECT_GT(hi_of(quadrel_acos(up)), 0.0);
        EXPECT_TRUE(quadrel_lt(quadrel_acos(down), _quadrel_from_raw(pi)));
        // sqrt(2 d) away from the endpoint; the cancellation in 1 - x * x
        // leaves an absolute error near 2^-106 / sqrt(d)
        double bound = 0x1p-104 / std::sqrt(d);
        EXPECT_LT(abs_err_of(quadrel_asin(up), up, mpfr_asin), bound) << d;
        EXPECT_LT(abs_err_of(quadrel_asin(down), down, mpfr_asin), bound) << d;
        EXPECT_LT(abs_err_of(quadrel_acos(up), up, mpfr_acos), bound) << d;
        EXPECT_LT(abs_err_of(quadrel_acos(down), down, mpfr_acos), bound) << d;
    }
}
