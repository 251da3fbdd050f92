// Exponential, logarithm, power, hyperbolic functions, rounding and
// remainder: special values and thresholds bit for bit, the stored tables,
// the inline double roundings, and exact references from MPFR.
#include <gtest/gtest.h>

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
using qtest::both_nan;
using qtest::expect_bits;
using qtest::q;

namespace {

// Its leading part is a negative NaN with payload bits, so the special-value tests can see whether
// a function passes the NaN through or replaces it with the default NaN.
const double kPayloadNaN = from_bits(0xFFF4000000000123ULL);  // negative, signalling payload
const double kExpMax = 709.78271289338397;    // largest admitted argument
const double kExpMin = -745.13321910194111;   // smallest admitted argument

// Views a pair of stored doubles, leading part first, as a quadrel, so the library's tables and
// constants can be used as operands.
quadrel raw(const double *r) { return _quadrel_from_raw(r); }

// The default NaN is checked bit for bit: the leading part must equal kDefaultNaN and the trailing
// part must be +0, so a -0 trailing part fails.
void expect_default_nan(quadrel x, const char *what) {
    EXPECT_EQ(bits(hi_of(x)), kDefaultNaN) << what;
    EXPECT_EQ(bits(lo_of(x)), bits(0.0)) << what;
}

// Relative error of x against an MPFR function of a at 400 bits, in 2^-106.
double err_units(quadrel x, int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), quadrel a) {
    // The input is set exactly from both parts, and f is evaluated with rounding to nearest, so
    // only the tested result carries error.
    Mp in, ref;
    qtest::set_exact(in, a);
    f(ref, in, MPFR_RNDN);
    return qtest::rel_err_units(x, ref);
}

// The plain steps of the exponential, logarithm and hyperbolic functions, one
// library operation each (quadrel_add, quadrel_sub, quadrel_mul, quadrel_div,
// the C library's round, ldexp and log).  The library's versions reach the
// same bits with fewer operations; these references pin them down.
// The scaled parts renormalised by a quick-two-sum where both are finite
// and hi is nonzero: in the subnormal range the trailing part can round onto
// half an ulp of the leading part.
quadrel canonical(quadrel x) {
    // Renormalises with a quick-two-sum, which needs |hi| >= |lo|; ldexp of both parts keeps that
    // ordering apart from underflow.
    double hi = hi_of(x), lo = lo_of(x);
    // Infinities, NaNs and a zero leading part come back untouched, so signs and payloads of these
    // cases reach the comparison unchanged.
    if (!std::isfinite(hi) || !std::isfinite(lo) || hi == 0.0) return x;
    double s = hi + lo;
    return q(s, lo - (s - hi));
}

// Reference exponential: reduce by k steps of ln2/16, evaluate e^r by a series, multiply by table
// row k mod 16, then scale by 2^floor(k/16).
quadrel plain_exp(quadrel x) {
    double hi = hi_of(x);
    // Same order of cases as the library is expected to follow: NaN first, then overflow above
    // kExpMax to +inf, then underflow below kExpMin to +0.
    if (std::isnan(hi)) return q(kNaN);
    if (hi > kExpMax) return q(kInf);
    if (hi < kExpMin) return q(0.0);
    // k is the nearest integer to hi times this factor, with halves away from zero as std::round
    // does; the lo part plays no role in choosing k, so r can slightly exceed half a step.
    double k_double = std::round(hi * 23.083120654223414);
    int64_t k = (int64_t)k_double;
    // r = x - k * ln2/16, formed in quadrel with the stored double-double ln2/16; for x an exact
    // product k * ln2/16 this gives r = 0.
    quadrel r = quadrel_sub(x, quadrel_mul(quadrel_from_double(k_double), raw(_quadrel_ln2_16_raw)));
    // Horner over the 11 stored coefficients, from row 10 down to row 0: s = c0 + r (c1 + r (c2 +
    // ...)).
    quadrel s = raw(_quadrel_exp_coefs_n16[10]);
    for (int j = 9; j >= 0; --j) s = quadrel_add(raw(_quadrel_exp_coefs_n16[j]), quadrel_mul(s, r));
    const quadrel one = quadrel_from_double(1.0);
    // e^r is rebuilt as 1 + r (1 + r s), so s holds the series from the r^2 term onward divided by
    // r^2.
    quadrel er = quadrel_add(one, quadrel_mul(r, quadrel_add(one, quadrel_mul(r, s))));
    // Integer division truncates toward zero, so a negative k needs a correction to get floor
    // division. Example: k = -17 gives m = -1 and i = -1, corrected to i = 15 and m = -2, since
    // -17 = 16 * (-2) + 15.
    int64_t m = k / 16;
    int i = (int)(k % 16);
    if (i < 0) {
        i += 16;
        m -= 1;
    }
    // Table row i is 2^(i/16), as StoredBitPatterns checks against MPFR.
    quadrel res = quadrel_mul(er, raw(_quadrel_exp_table[i]));
    // Both parts are scaled separately; in the subnormal range the trailing part can then round,
    // so canonical restores a normalised pair.
    return canonical(q(std::ldexp(hi_of(res), (int)m), std::ldexp(lo_of(res), (int)m)));
}

// Reference logarithm: start from the double log of the leading part and apply the correction y +=
// 2 (x - e^y) / (x + e^y), using plain_exp.
quadrel plain_log_refinement(quadrel x) {
    const quadrel two = quadrel_from_double(2.0);
    quadrel y = quadrel_from_double(std::log(hi_of(x))), delta;
    // At most two corrections. The test after each step stops once |delta| <= 0.001, and also when
    // delta is NaN, since the negated comparison is then true. A second step runs only after a
    // large first correction.
    for (int step = 0; step < 2; ++step) {
        quadrel ey = plain_exp(y);
        quadrel num = quadrel_sub(x, ey);
        quadrel den = quadrel_add(x, ey);
        delta = quadrel_mul(two, quadrel_div(num, den));
        y = quadrel_add(y, delta);
        if (!(std::fabs(hi_of(delta)) > 0.001)) break;
    }
    return y;
}

// which selects the function: 0 gives sinh = (e^x - e^-x)/2, 1 gives cosh = (e^x + e^-x)/2, any
// other value gives tanh as the ratio. e^-x is taken as 1/e^x from a single plain_exp.
quadrel plain_sinh_cosh_tanh(int which, quadrel x) {
    quadrel ex = plain_exp(x);
    quadrel emx = quadrel_div(q(1.0), ex);
    if (which == 0) return quadrel_mul(quadrel_sub(ex, emx), q(0.5));
    if (which == 1) return quadrel_mul(quadrel_add(ex, emx), q(0.5));
    return quadrel_div(quadrel_sub(ex, emx), quadrel_add(ex, emx));
}

}  // namespace

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

TEST(ExpTables, StoredBitPatterns) {
    // The expected exp-table rows as stored, leading and trailing bit patterns per row.
    const uint64_t table[16][2] = {
        {0x3FF0000000000000, 0x0000000000000000}, {0x3FF0B5586CF9890F, 0x3C98A62E4ADC610B},
        {0x3FF172B83C7D517B, 0xBC819041B9D78A76}, {0x3FF2387A6E756238, 0x3C99B07EB6C70573},
        {0x3FF306FE0A31B715, 0x3C86F46AD23182E4}, {0x3FF3DEA64C123422, 0x3C8ADA0911F09EBC},
        {0x3FF4BFDAD5362A27, 0x3C7D4397AFEC42E2}, {0x3FF5AB07DD485429, 0x3C96324C054647AD},
        {0x3FF6A09E667F3BCD, 0xBC9BDD3413B26456}, {0x3FF7A11473EB0187, 0xBC841577EE04992F},
        {0x3FF8ACE5422AA0DB, 0x3C96E9F156864B27}, {0x3FF9C49182A3F090, 0x3C7C7C46B071F2BE},
        {0x3FFAE89F995AD3AD, 0x3C97A1CD345DCC81}, {0x3FFC199BDD85529C, 0x3C811065895048DD},
        {0x3FFD5818DCFBA487, 0x3C82ED02D75B3707}, {0x3FFEA4AFA2A490DA, 0xBC9E9C23179C2893},
    };
    // The expected series coefficients read by plain_exp, as stored; unlike the table rows, they
    // are checked only against these literals.
    const uint64_t coefs[11][2] = {
        {0x3FE0000000000000, 0xB653025FDE8531BB}, {0x3FC5555555555555, 0x3C6555555555B8C8},
        {0x3FA5555555555555, 0x3C455555555571BF}, {0x3F81111111111111, 0x3C011100E54660D6},
        {0x3F56C16C16C16C17, 0xBBEF49F93E15EC86}, {0x3F2A01A01A01A01B, 0xBBC078F863CF32AD},
        {0x3EFA01A01A01A01A, 0x3B9B552A706E35D4}, {0x3EC71DE3A5534681, 0xBB5580DD82D70771},
        {0x3E927E4FB7769EF6, 0x3B39C5F92374B32B}, {0x3E5AE653FCAC40F5, 0x3AE64C02932A35BF},
        {0x3E21EEE144F36D74, 0x3ACE8DFD5ACBEA8D},
    };
    for (int i = 0; i < 16; ++i) {
        // Each row is checked twice, against the literal and against MPFR, so an edit to the
        // literal that no longer matches the correct rounding also fails.
        EXPECT_EQ(bits(_quadrel_exp_table[i][0]), table[i][0]) << "table row " << i;
        EXPECT_EQ(bits(_quadrel_exp_table[i][1]), table[i][1]) << "table row " << i;
        // each row is the correctly rounded double-double of 2^(i/16)
        Mp v;
        // v = 2^(i/16), computed as i, then i/16, then 2 raised to that, each step at the working
        // precision of Mp.
        mpfr_set_ui(v, i, MPFR_RNDN);
        mpfr_div_ui(v, v, 16, MPFR_RNDN);
        mpfr_ui_pow(v, 2, v, MPFR_RNDN);
        expect_bits(raw(_quadrel_exp_table[i]), hi_of(qtest::round_to_quadrel(v)), lo_of(qtest::round_to_quadrel(v)),
                    "2^(i/16)");
    }
    for (int j = 0; j < 11; ++j) {
        EXPECT_EQ(bits(_quadrel_exp_coefs_n16[j][0]), coefs[j][0]) << "coefficient " << j;
        EXPECT_EQ(bits(_quadrel_exp_coefs_n16[j][1]), coefs[j][1]) << "coefficient " << j;
    }
}

// Row n of the reciprocal factorials is the correctly rounded double-double of
// 1/n!, the first rows spelled out as stored.
TEST(ExpTables, ReciprocalFactorialsAreCorrectlyRounded) {
    // Rows 0 to 5 as literals: 1/0! and 1/1! are both exactly 1, and 1/2! is exactly one half with
    // a zero trailing part.
    const uint64_t first[6][2] = {
        {0x3FF0000000000000, 0x0000000000000000}, {0x3FF0000000000000, 0x0000000000000000},
        {0x3FE0000000000000, 0x0000000000000000}, {0x3FC5555555555555, 0x3C65555555555555},
        {0x3FA5555555555555, 0x3C45555555555555}, {0x3F81111111111111, 0x3C01111111111111},
    };
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(bits(_quadrel_inv_factorials[n][0]), first[n][0]) << n;
        EXPECT_EQ(bits(_quadrel_inv_factorials[n][1]), first[n][1]) << n;
    }
    // The last row checked, index 29, as a literal; the loop below covers rows 0 to 29 against
    // MPFR.
    EXPECT_EQ(bits(_quadrel_inv_factorials[29][0]), 0x398259F98B4358ADULL);
    EXPECT_EQ(bits(_quadrel_inv_factorials[29][1]), 0x362EAF8C39DD9BC5ULL);
    for (int n = 0; n < 30; ++n) {
        Mp v;
        mpfr_fac_ui(v, n, MPFR_RNDN);  // exact at 400 bits
        // One rounding of 1/n! at the working precision, then round_to_quadrel gives the expected
        // double-double.
        mpfr_ui_div(v, 1, v, MPFR_RNDN);
        quadrel want = qtest::round_to_quadrel(v);
        expect_bits(raw(_quadrel_inv_factorials[n]), hi_of(want), lo_of(want), "1/n!");
    }
}

// ---------------------------------------------------------------------------
// Inline double roundings and power-of-two scaling against the C library
// ---------------------------------------------------------------------------

TEST(DoubleRounding, MatchesLibraryOnEveryKindOfDouble) {
    // Fixed seeds make each random sweep repeat the same values on every run.
    qtest::Rng rng(11);
    auto check = [](double d) {
        if (std::isnan(d)) {
            // whether a signalling NaN comes back quiet depends on whether the
            // library rounding is expanded inline or called: only NaN-ness counts
            EXPECT_TRUE(std::isnan(_quadrel_floor_double(d)) && std::isnan(_quadrel_ceil_double(d)) &&
                        std::isnan(_quadrel_trunc_double(d)) && std::isnan(_quadrel_round_double(d)));
            return;
        }
        // Bits are compared, not values, so the sign of a zero result must match too: ceil(-0.3)
        // has to be -0 exactly as std::ceil returns it.
        ASSERT_EQ(bits(_quadrel_floor_double(d)), bits(std::floor(d))) << "floor " << d;
        ASSERT_EQ(bits(_quadrel_ceil_double(d)), bits(std::ceil(d))) << "ceil " << d;
        ASSERT_EQ(bits(_quadrel_trunc_double(d)), bits(std::trunc(d))) << "trunc " << d;
        ASSERT_EQ(bits(_quadrel_round_double(d)), bits(std::round(d))) << "round " << d;
        // _quadrel_round_small is compared only for |d| < 2^51, its admitted range; the other
        // three roundings are checked for every double.
        if (std::fabs(d) < 0x1p51) ASSERT_EQ(bits(_quadrel_round_small(d)), bits(std::round(d))) << "round " << d;
    };
    // Ties at one half and two and a half, the largest double below one half (where adding 0.5 in
    // double gives 1), values just below and at 2^52 where the fraction ends, huge values, the
    // smallest normal and subnormal, both infinities and a NaN.
    const double specials[] = {0.0, -0.0, 0.5, -0.5, 0.49999999999999994, -0.49999999999999994, 1.5, -2.5,
                               2.4999999999999996, 4503599627370495.5, -4503599627370495.5, 4503599627370496.0,
                               9007199254740991.0, 1e300, -1e300, DBL_MIN, -DBL_MIN, 4.9e-324, -4.9e-324,
                               kInf, -kInf, kNaN, 0.99999999999999989, -0.99999999999999989};
    for (double d : specials) check(d);
    // Raw 64-bit patterns reach every exponent, subnormals, infinities and NaNs, which the NaN
    // branch of check handles.
    for (int i = 0; i < 200000; ++i) check(from_bits(rng.u64()));                     // every exponent
    for (int i = 0; i < 200000; ++i) check(rng.uniform(-1e6, 1e6));                   // ordinary fractions
    // floor of a value below 1e6 plus 0.5 is exact, so every value here is a rounding tie.
    for (int i = 0; i < 200000; ++i) check(std::floor(rng.uniform(-1e6, 1e6)) + 0.5);  // exact halves
    // Spans past 2^51 and 2^52, so the _quadrel_round_small comparison is skipped for a part of
    // these values.
    for (int i = 0; i < 100000; ++i) check(rng.uniform(-0x1p53, 0x1p53));             // near 2^52
}

TEST(PowerOfTwoScaling, MatchesLdexpOnBothPartsRenormalised) {
    qtest::Rng rng(12);
    // Exponents from -1100 to 1030 drive the scaled results through the subnormal range down to
    // zero and up past overflow.
    for (int m = -1100; m <= 1030; ++m) {
        for (int i = 0; i < 40; ++i) {
            double a = rng.uniform(0.5, 2.0) * (i & 1 ? -1 : 1);
            // The trailing part is an arbitrary bit pattern, so it may be NaN, infinite or larger
            // than the leading part; canonical then leaves the pair as scaled.
            double b = from_bits(rng.u64());
            // The first four draws use a trailing part proportional to a, so scaling into the
            // subnormal range can make it round onto the leading part and canonical has to
            // renormalise.
            if (i < 4) b = a * 0x1p-53;
            quadrel s = _quadrel_ldexp(q(a, b), m);
            quadrel t = canonical(q(std::ldexp(a, m), std::ldexp(b, m)));
            ASSERT_EQ(bits(hi_of(s)), bits(hi_of(t))) << a << " * 2^" << m;
            // The trailing part is compared only when b is not NaN, since which NaN bits come back
            // is not checked here.
            if (!std::isnan(b)) ASSERT_EQ(bits(lo_of(s)), bits(lo_of(t))) << b << " * 2^" << m;
        }
    }
}

// The bit-pattern split may break ties the other way than the Veltkamp
// split; the exact product error, and so the product, is the same.  Ties are
// forced by setting the dropped fraction bits to exactly one half.
TEST(ShortenedProduct, BitPatternSplitGivesTheSameProducts) {
    qtest::Rng rng(14);
    for (int i = 0; i < 200000; ++i) {
        // i picks independent signs for a and b, and bit 1 of i forces a tie in the split of a.
        double a = rng.log_uniform(0x1p-30, 2.0) * (i & 1 ? -1 : 1);
        // Setting the low 27 bits of a to a single leading one makes the bits dropped by the split
        // exactly one half, as the comment above says.
        if (i & 2) a = from_bits((bits(a) & ~0x7FFFFFFULL) | 0x4000000ULL);
        double b = rng.log_uniform(0x1p-600, 2.0) * (i & 4 ? -1 : 1);
        // Trailing parts below |x| * 2^-54 keep both operands normalised double-doubles.
        double alo = a * 0x1p-54 * rng.uniform(-1, 1), blo = b * 0x1p-54 * rng.uniform(-1, 1);
        double ah, al, fh, fl, bh, bl;
        _quadrel_split(a, &ah, &al);
        _quadrel_split_fast(a, &fh, &fl);
        // The bit-pattern split must be exact: its two halves add back to a with no rounding.
        ASSERT_EQ(fh + fl, a);
        _quadrel_split(b, &bh, &bl);
        double h1, l1, h2, l2;
        _quadrel_mul_moderate(a, alo, ah, al, b, blo, bh, bl, &h1, &l1);
        _quadrel_mul_moderate(a, alo, fh, fl, b, blo, bh, bl, &h2, &l2);
        // The full library multiply is the reference; the shortened product must match it with the
        // bit-pattern split and with the Veltkamp split.
        quadrel ref = quadrel_mul(q(a, alo), q(b, blo));
        ASSERT_EQ(bits(h2), bits(hi_of(ref))) << a << " * " << b;
        ASSERT_EQ(bits(l2), bits(lo_of(ref))) << a << " * " << b;
        ASSERT_EQ(bits(h1), bits(h2));
        ASSERT_EQ(bits(l1), bits(l2));
    }
}

// ---------------------------------------------------------------------------
// Exponential
// ---------------------------------------------------------------------------

TEST(Exp, SpecialValuesAndThresholds) {
    expect_default_nan(quadrel_exp(q(kNaN)), "NaN");
    // A negative signalling NaN with a payload and a nonzero trailing part still yields the
    // default NaN, not the input NaN.
    expect_default_nan(quadrel_exp(q(kPayloadNaN, 3.0)), "negative NaN with payload and lo");
    expect_bits(quadrel_exp(q(kInf)), kInf, 0.0, "+inf");
    expect_bits(quadrel_exp(q(-kInf)), 0.0, 0.0, "-inf");
    expect_bits(quadrel_exp(q(0.0)), 1.0, 0.0, "+0");
    expect_bits(quadrel_exp(q(-0.0)), 1.0, 0.0, "-0");
    EXPECT_EQ(bits(kExpMax), 0x40862E42FEFA39EFULL);
    EXPECT_EQ(bits(kExpMin), 0xC0874910D52D3051ULL);
    // At the largest admitted argument the result is finite and keeps a nonzero trailing part; the
    // next double up already gives +inf.
    expect_bits(quadrel_exp(q(kExpMax)), 1.7976931348622732e308, 2.1092968483116037e291, "largest admitted");
    expect_bits(quadrel_exp(q(std::nextafter(kExpMax, kInf))), kInf, 0.0, "above the overflow threshold");
    // At the smallest admitted argument the result is the smallest subnormal, bit pattern 1, with
    // a zero trailing part; one double lower gives +0.
    quadrel tiny = quadrel_exp(q(kExpMin));
    EXPECT_EQ(bits(hi_of(tiny)), 1ULL) << "smallest subnormal";
    EXPECT_EQ(lo_of(tiny), 0.0);
    expect_bits(quadrel_exp(q(std::nextafter(kExpMin, -kInf))), 0.0, 0.0, "below the underflow threshold");
}

// The shortened operations of the library give the bits of the plain steps
// over the whole admitted range, the rounding ties of k and r = 0 included.
TEST(Exp, BitIdenticalToThePlainSteps) {
    qtest::Rng rng(13);
    const quadrel ln2_16 = raw(_quadrel_ln2_16_raw);
    for (int i = 0; i < 60000; ++i) {
        quadrel x;
        // Six argument classes in turn: near any admitted value, near [-2, 2], tiny magnitudes of
        // both signs, exact multiples of ln2/16 (r = 0), near ties of k, and plain doubles with no
        // trailing part.
        switch (i % 6) {
        case 0: x = rng.near(rng.uniform(kExpMin, kExpMax)); break;
        case 1: x = rng.near(rng.uniform(-2.0, 2.0)); break;
        case 2: x = rng.near(rng.log_uniform(1e-300, 1.0) * (i & 8 ? -1 : 1)); break;
        // The integer is cut toward zero by the cast and multiplied by ln2/16 in quadrel, so the
        // reduction in plain_exp gives r = 0 exactly.
        case 3: x = quadrel_mul(quadrel_from_double((double)(int)rng.uniform(-17200, 16384)), ln2_16); break;
        // (j + 0.5) divided by the factor of plain_exp makes hi times that factor land near a
        // half, where round chooses between two values of k.
        case 4: x = q(((int)rng.uniform(-17200, 16384) + 0.5) / 23.083120654223414); break;  // near ties of k
        default: x = q(rng.uniform(kExpMin, kExpMax)); break;
        }
        quadrel a = quadrel_exp(x), b = plain_exp(x);
        ASSERT_EQ(bits(hi_of(a)), bits(hi_of(b))) << hi_of(x) << " " << lo_of(x);
        ASSERT_EQ(bits(lo_of(a)), bits(lo_of(b))) << hi_of(x) << " " << lo_of(x);
    }
    // k = 0 against k = +-1, signed zeros and their trailing parts
    const double c = 23.083120654223414;
    // 0.5/c and 1.5/c are where k changes between 0 and +-1 and between +-1 and +-2; each is tried
    // with its neighbouring doubles, together with signed zeros and tiny values.
    for (double h : {0.5 / c, -0.5 / c, 1.5 / c, -1.5 / c, 0.0, -0.0, 1e-300, -1e-300}) {
        for (double t : {h, std::nextafter(h, kInf), std::nextafter(h, -kInf)}) {
            for (double lo : {0.0, -0.0, 1e-19, -1e-19}) {
                // Skips pairs whose trailing part is not tiny next to the leading part; with a
                // zero leading part only zero trailing parts remain, since the bound is then 0.
                if (std::fabs(lo) >= std::fabs(t) * 1e-16 && lo != 0.0) continue;
                quadrel a = quadrel_exp(q(t, lo)), b = plain_exp(q(t, lo));
                EXPECT_EQ(bits(hi_of(a)), bits(hi_of(b))) << t << " " << lo;
                EXPECT_EQ(bits(lo_of(a)), bits(lo_of(b))) << t << " " << lo;
            }
        }
    }
}

// An argument equal to the product k * ln2/16 reduces to r = 0 exactly, so the
// result is table row k mod 16 scaled by 2^floor(k/16).
TEST(Exp, ExactMultiplesOfLn2Over16GiveScaledTableRows) {
    const quadrel ln2_16 = raw(_quadrel_ln2_16_raw);
    for (int k : {-17200, -17, -16, -1, 1, 7, 15, 16, 17, 100, 1001, 16383, 16384}) {
        quadrel x = quadrel_mul(quadrel_from_double(k), ln2_16);
        // Floor division for negative k, as in plain_exp: k = -1 gives (-16)/16 = -1 and i = 15, k
        // = -16 gives -31/16 = -1 and i = 0.
        int m = (k >= 0 ? k : k - 15) / 16, i = k - 16 * m;
        quadrel r = quadrel_exp(x);
        expect_bits(r, std::ldexp(_quadrel_exp_table[i][0], m), std::ldexp(_quadrel_exp_table[i][1], m), "k ln2/16");
    }
    // exp of the stored ln 2 must come out as exactly 2 with a zero trailing part.
    expect_bits(quadrel_exp(raw(_quadrel_ln2_raw)), 2.0, 0.0, "exp(ln 2)");
    expect_bits(quadrel_exp(quadrel_mul(quadrel_from_double(-17), ln2_16)),
                _quadrel_exp_table[15][0] / 4, _quadrel_exp_table[15][1] / 4, "k = -17: m = -2, i = 15");
}

TEST(Exp, OfOneIsTheConstantE) {
    Mp one;
    mpfr_set_ui(one, 1, MPFR_RNDN);
    Mp e;
    mpfr_exp(e, one, MPFR_RNDN);
    // exp(1) within 4 units of 2^-106 of the MPFR value, and within 1e-31 absolute of the
    // library's stored e.
    EXPECT_LE(qtest::rel_err_units(quadrel_exp(q(1.0)), e), 4.0);
    EXPECT_LE(std::fabs(hi_of(quadrel_sub(quadrel_exp(q(1.0)), raw(_quadrel_e_raw)))), 1e-31);
}

// ---------------------------------------------------------------------------
// Logarithm
// ---------------------------------------------------------------------------

TEST(Log, SpecialValues) {
    expect_default_nan(quadrel_log(q(kNaN)), "NaN");
    expect_default_nan(quadrel_log(q(kPayloadNaN, 1.0)), "NaN with payload");
    // Both zeros give -inf with a +0 trailing part, also when both parts are -0.
    expect_bits(quadrel_log(q(0.0)), -kInf, 0.0, "+0");
    expect_bits(quadrel_log(q(-0.0)), -kInf, 0.0, "-0");
    expect_bits(quadrel_log(q(-0.0, -0.0)), -kInf, 0.0, "(-0, -0)");
    expect_default_nan(quadrel_log(q(-1.0)), "negative");
    // A zero leading part with a negative trailing part is a negative value, so the logarithm is
    // the default NaN.
    expect_default_nan(quadrel_log(q(0.0, -1e-300)), "zero leading part, negative trailing part");
    expect_default_nan(quadrel_log(q(-kInf)), "-inf");
    expect_bits(quadrel_log(q(kInf)), kInf, 0.0, "+inf");
    expect_bits(quadrel_log(q(1.0)), 0.0, 0.0, "log 1");
}

// Between 2^-960 and the top of the range, where x + e^y stays finite, the
// logarithm is the plain refinement bit for bit, except near 1
// (|hi - 1| < 0.25), where the relatively accurate form takes over.
TEST(Log, BitIdenticalToThePlainStepsOverTheOrdinaryRange) {
    qtest::Rng rng(22);
    for (int i = 0; i < 20000; ++i) {
        // A third of the draws lie in [0.5, 2] and the rest are spread over exponents from 2^-960
        // to 2^1022; those within 0.25 of 1 are skipped, where the mended form applies.
        double h = i % 3 == 0 ? rng.uniform(0.5, 2.0) : rng.log_uniform(0x1p-960, 0x1p1022);
        if (std::fabs(h - 1.0) < 0.25) continue;
        // Every fifth argument is a plain double with a zero trailing part.
        quadrel x = i % 5 == 0 ? q(h) : rng.near(h);
        quadrel a = quadrel_log(x), b = plain_log_refinement(x);
        ASSERT_EQ(bits(hi_of(a)), bits(hi_of(b))) << h;
        ASSERT_EQ(bits(lo_of(a)), bits(lo_of(b))) << h;
    }
    // the edges of the neighbourhood of 1 (0.75 and 1.25 themselves keep the
    // plain steps), powers of two and the ends of the unscaled range
    const quadrel edge[] = {q(0.75), q(0.75, 1e-17), q(0.75, -1e-17), q(std::nextafter(0.75, 0.0)), q(1.25),
                            q(1.25, 1e-17), q(1.25, -1e-17), q(std::nextafter(1.25, 2.0)), q(2.0), q(0.5, 1e-20),
                            q(0x1p-960), q(1e299), q(std::nextafter(1e299, kInf)), q(0x1p1022), q(1e299, 1e200),
                            q(0x1p-960, 1e-305)};
    for (quadrel x : edge) {
        quadrel a = quadrel_log(x), b = plain_log_refinement(x);
        EXPECT_EQ(bits(hi_of(a)), bits(hi_of(b))) << hi_of(x) << " " << lo_of(x);
        EXPECT_EQ(bits(lo_of(a)), bits(lo_of(b))) << hi_of(x) << " " << lo_of(x);
    }
}

// Near 1 the plain step's error is absolute (about that of e^y relative to
// 1); the mended form keeps it relative, however close x is to 1, on both
// sides of 1 and with trailing parts that decide the sign of log x.
TEST(Log, NearOneIsRelativelyAccurate) {
    const double eps = DBL_EPSILON;
    const quadrel cases[] = {q(1.0, 1e-30), q(1.0, -1e-30), q(1.0, 1e-17), q(1.0, -5e-17),
                             q(1 + eps, -eps / 2), q(1 + eps, eps / 2), q(1 - eps / 2, eps / 4),
                             q(1 - eps / 2, -eps / 4), q(1.0000001), q(0.9999999), q(1.0, 1e-300),
                             q(1.0, -1e-300), q(1.0, 4.9406564584124654e-324), q(1.0000000001),
                             q(std::nextafter(1.25, 0.0)), q(std::nextafter(0.75, 1.0)), q(1.2, -1e-17)};
    // Close to 1 the bound is 8 units relative to log x itself, not to 1, so a trailing part as
    // small as the smallest subnormal must still set the result's size and sign.
    for (quadrel x : cases) EXPECT_LE(err_units(quadrel_log(x), mpfr_log, x), 8.0) << hi_of(x) << " " << lo_of(x);
    // log(1) must be exactly +0, not a tiny residue.
    expect_bits(quadrel_log(q(1.0)), 0.0, 0.0, "log(1) is exactly +0");
}

TEST(Log, AgreesWithTheNamedConstantsAndInvertsExp) {
    // The results must match the library's stored ln 2 and ln 10 to within about 1e-32 and 1e-31
    // absolute.
    EXPECT_LE(std::fabs(hi_of(quadrel_sub(quadrel_log(q(2.0)), raw(_quadrel_ln2_raw)))), 1e-32);
    EXPECT_LE(std::fabs(hi_of(quadrel_sub(quadrel_log(q(10.0)), raw(_quadrel_ln10_raw)))), 1e-31);
    qtest::Rng rng(21);
    for (int i = 0; i < 2000; ++i) {
        quadrel x = rng.near(rng.log_uniform(1e-100, 1e100));
        quadrel back = quadrel_exp(quadrel_log(x));
        Mp ref;
        qtest::set_exact(ref, x);
        // exp amplifies the logarithm's absolute error by |log x| <= 231
        ASSERT_LE(qtest::rel_err_units(back, ref), 2000.0) << hi_of(x);
    }
}

// The plain refinement fails where x + e^y overflows (from just below 2^1023)
// and where e^y has a subnormal trailing part (below about 1e-290); scaling
// keeps full accuracy there.
TEST(Log, ScalingKeepsFullAccuracyAtBothEndsOfTheRange) {
    // Upper end from 2^1022 to DBL_MAX, where x + e^y would overflow; lower end from 2^-960 down
    // to the smallest subnormal and three times it.
    const double xs[] = {0x1p1022, 0x1p1023 * (1 - 0x1p-30), std::nextafter(0x1p1023, 0.0), 0x1p1023, DBL_MAX,
                         1.5e308, 0x1p-960, std::nextafter(0x1p-960, 1.0), 1e-290, 1e-300, DBL_MIN, 1e-310,
                         4.9406564584124654e-324, 3 * 4.9406564584124654e-324};
    for (double x : xs) {
        quadrel r = quadrel_log(q(x));
        EXPECT_LE(err_units(r, mpfr_log, q(x)), 4.0) << x;
        // A nonzero trailing part shows the result keeps double-double precision at these ends.
        EXPECT_NE(lo_of(r), 0.0) << x;
    }
}

// ---------------------------------------------------------------------------
// Power
// ---------------------------------------------------------------------------

TEST(Pow, ZeroAndNegativeBaseRules) {
    const double nz = -0.0;
    // Each row gives base hi and lo, exponent hi and lo, then the expected result's hi and lo; the
    // expected parts are compared bit for bit, signs of zeros included.
    struct Case { double b, blo, e, elo, hi, lo; const char *what; } cases[] = {
        {kNaN, 0, 0, 0, 1, 0, "NaN base, zero exponent"},
        {0, 0, kNaN, 0, 0, 0, "zero base, NaN exponent"},
        {nz, 0, 3, 0, nz, nz, "(-0)^3"},
        {nz, 0, -3, 0, -kInf, 0, "(-0)^-3"},
        {0, 0, -3, 0, kInf, 0, "(+0)^-3"},
        {nz, 0, 2, 0, 0, 0, "(-0)^2"},
        {nz, 0, -2, 0, kInf, 0, "(-0)^-2"},
        {nz, 0, -kInf, 0, kInf, 0, "(-0)^-inf"},
        {nz, 0, kInf, 0, 0, 0, "(-0)^inf"},
        {nz, 0, 1e19, 0, 0, 0, "(-0)^1e19: beyond the parity bound"},
        {nz, 0, 3, 1e-20, 0, 0, "(-0)^(3 + 1e-20): not integral"},
        {-2, 0, 3, 0, -8, nz, "(-2)^3"},
        {-2, 0, 2, 0, 4, 0, "(-2)^2"},
        {-2, 0, 9e18, 0, kInf, 0, "(-2)^9e18"},
        {2, 0, 10, 0, 1024, 0, "2^10"},
        {10, 0, 400, 0, kInf, 0, "10^400"},
        {10, 0, -400, 0, 0, 0, "10^-400"},
        {-kInf, 0, 3, 0, -kInf, nz, "(-inf)^3"},
        {1, 0, 12345.678, 0, 1, 0, "1^y"},
        {1, 0, -1e300, 0, 1, 0, "1^-1e300"},
    };
    for (const Case &c : cases) expect_bits(quadrel_pow(q(c.b, c.blo), q(c.e, c.elo)), c.hi, c.lo, c.what);
    // Cases that must give the default NaN: a negative base with a fractional, huge, infinite or
    // NaN exponent, 1 to an infinite or NaN power, and a NaN base with a nonzero exponent.
    const struct { double b, e, elo; } nans[] = {
        {-2, 0.5, 0}, {-2, 1e19, 0}, {-2, 3, 1e-20}, {-2, kInf, 0}, {1, kInf, 0}, {1, -kInf, 0}, {1, kNaN, 0},
        {kNaN, 2, 0}, {-2, kNaN, 0},
    };
    for (const auto &c : nans) expect_default_nan(quadrel_pow(q(c.b), q(c.e, c.elo)), "NaN result");
    Mp two;
    mpfr_set_ui(two, 2, MPFR_RNDN);
    Mp sqrt2;
    mpfr_sqrt(sqrt2, two, MPFR_RNDN);
    // 2^0.5 within 8 units of the MPFR square root and within 1e-32 of the stored sqrt2.
    EXPECT_LE(qtest::rel_err_units(quadrel_pow(q(2.0), q(0.5)), sqrt2), 8.0);
    EXPECT_LE(std::fabs(hi_of(quadrel_sub(quadrel_pow(q(2.0), q(0.5)), raw(_quadrel_sqrt2_raw)))), 1e-32);
    // odd integral exponents of a negative base negate the magnitude's power
    quadrel m = quadrel_pow(q(-1.5), q(7.0)), p = quadrel_pow(q(1.5), q(7.0));
    expect_bits(m, -hi_of(p), -lo_of(p), "(-1.5)^7");
}

// ---------------------------------------------------------------------------
// Hyperbolic functions
// ---------------------------------------------------------------------------

TEST(Hyperbolic, NaNInfinityAndZero) {
    const double payload_lo = -7.0;
    // Unlike exp and log, the hyperbolic functions return a NaN argument itself, keeping the
    // payload and the trailing part.
    for (auto f : {quadrel_sinh, quadrel_cosh, quadrel_tanh}) {
        quadrel r = f(q(kPayloadNaN, payload_lo));
        EXPECT_EQ(bits(hi_of(r)), bits(kPayloadNaN));
        EXPECT_EQ(bits(lo_of(r)), bits(payload_lo));
    }
    // sinh of an infinity is the argument itself, trailing part included, while cosh and tanh
    // return a zero trailing part.
    expect_bits(quadrel_sinh(q(kInf, 3.0)), kInf, 3.0, "sinh(+inf) is the argument");
    expect_bits(quadrel_sinh(q(-kInf, -1.0)), -kInf, -1.0, "sinh(-inf) is the argument");
    expect_bits(quadrel_cosh(q(kInf)), kInf, 0.0, "cosh(+inf)");
    expect_bits(quadrel_cosh(q(-kInf, 5.0)), kInf, 0.0, "cosh(-inf)");
    expect_bits(quadrel_tanh(q(kInf)), 1.0, 0.0, "tanh(+inf)");
    expect_bits(quadrel_tanh(q(-kInf)), -1.0, 0.0, "tanh(-inf)");
    // sinh and tanh of either zero give +0, so the sign of -0 is not kept.
    for (double z : {0.0, -0.0}) {
        expect_bits(quadrel_sinh(q(z)), 0.0, 0.0, "sinh of a zero is +0");
        expect_bits(quadrel_tanh(q(z)), 0.0, 0.0, "tanh of a zero is +0");
        expect_bits(quadrel_cosh(q(z)), 1.0, 0.0, "cosh of a zero");
    }
}

// The Taylor series serve |hi| < 1 (strict); 1 itself takes the exponential,
// bit for bit the plain steps.  Below 2^-60 the result is x (plus +0).
TEST(Hyperbolic, SeriesThresholds) {
    const double below = std::nextafter(1.0, 0.0);
    for (double s : {1.0, -1.0}) {
        // Just below 1, with a trailing part, exactly 2^-60, and a half with a trailing part all
        // take the series path.
        for (quadrel x : {q(s * below), q(s * below, s * 1e-17), q(s * 0x1p-60), q(s * 0.5, s * -1e-17)}) {
            EXPECT_LE(err_units(quadrel_sinh(x), mpfr_sinh, x), 6.0) << hi_of(x);
            EXPECT_LE(err_units(quadrel_tanh(x), mpfr_tanh, x), 8.0) << hi_of(x);
        }
        // At exactly 1 the exponential path is used, so the result must equal the plain steps bit
        // for bit.
        for (quadrel y : {q(s), q(s, -s * 1e-17)}) {
            quadrel ps = plain_sinh_cosh_tanh(0, y), pt = plain_sinh_cosh_tanh(2, y);
            expect_bits(quadrel_sinh(y), hi_of(ps), lo_of(ps), "sinh at 1 by the exponential");
            expect_bits(quadrel_tanh(y), hi_of(pt), lo_of(pt), "tanh at 1 by the exponential");
        }
        // Below 2^-60 the result is the argument itself, both parts unchanged, down to the
        // smallest subnormal.
        const double tiny = std::nextafter(0x1p-60, 0.0);
        for (quadrel x : {q(s * tiny), q(s * tiny, s * 0x1p-115), q(s * 1e-300), q(s * 4.9406564584124654e-324)}) {
            expect_bits(quadrel_sinh(x), hi_of(x), lo_of(x), "sinh of a tiny x is x");
            expect_bits(quadrel_tanh(x), hi_of(x), lo_of(x), "tanh of a tiny x is x");
        }
    }
}

// Arguments where the former three-term series and the cancelling
// e^x - e^-x just above 1e-4 lost up to 5e-26.
TEST(Hyperbolic, NearZeroIsRelativelyAccurate) {
    // Values on both sides of 1e-4, across which the accuracy of sinh and tanh is checked, up to
    // just below 1.
    for (double x : {9.9e-5, 1e-4, 1.0001e-4, 3e-4, 0.01, 0.3, 0.9999}) {
        EXPECT_LE(err_units(quadrel_sinh(q(x)), mpfr_sinh, q(x)), 6.0) << x;
        EXPECT_LE(err_units(quadrel_tanh(q(x)), mpfr_tanh, q(x)), 8.0) << x;
        EXPECT_LE(err_units(quadrel_cosh(q(x)), mpfr_cosh, q(x)), 6.0) << x;
    }
}

// From 1 up to the overflow threshold, and down to -670, the hyperbolic
// functions are the plain steps bit for bit (tanh everywhere past the series),
// and cosh everywhere from -670 up.
TEST(Hyperbolic, BitIdenticalToThePlainStepsOutsideTheMends) {
    qtest::Rng rng(23);
    for (int i = 0; i < 20000; ++i) {
        // Odd i draws uniformly over [-670, kExpMax]; even i draws magnitudes log-uniformly in [1,
        // 40] with either sign.
        double h = i & 1 ? rng.uniform(-670.0, kExpMax) : rng.log_uniform(1.0, 40.0) * (i & 2 ? -1 : 1);
        quadrel x = rng.near(h);
        const quadrel got[3] = {quadrel_sinh(x), quadrel_cosh(x), quadrel_tanh(x)};
        for (int f = 0; f < 3; ++f) {
            // sinh and tanh below 1 take the series, so only cosh is compared there.
            if (f != 1 && std::fabs(h) < 1.0) continue;
            quadrel want = plain_sinh_cosh_tanh(f, x);
            // Where e^x overflows the plain tanh is inf/inf, a NaN; the library saturates to +-1,
            // so that becomes the expected value.
            if (f == 2 && std::isnan(hi_of(want))) want = q(h > 0 ? 1.0 : -1.0);
            ASSERT_EQ(bits(hi_of(got[f])), bits(hi_of(want))) << f << " " << h;
            ASSERT_EQ(bits(lo_of(got[f])), bits(lo_of(want))) << f << " " << h;
        }
    }
}

TEST(Hyperbolic, QuotedResultsAndSaturation) {
    // tanh(20) is 1 less a small trailing part, tanh(690) is exactly 1, and from 695 on the result
    // saturates at +-1.
    expect_bits(quadrel_tanh(q(20.0)), 1.0, -8.496708510583178e-18, "tanh(20)");
    expect_bits(quadrel_tanh(q(-20.0)), -1.0, 8.496708510583178e-18, "tanh(-20)");
    expect_bits(quadrel_tanh(q(690.0)), 1.0, 0.0, "tanh(690)");
    for (double x : {695.0, 710.0, 800.0}) expect_bits(quadrel_tanh(q(x)), 1.0, 0.0, "tanh saturates at +1");
    for (double x : {-695.0, -720.0, -800.0}) expect_bits(quadrel_tanh(q(x)), -1.0, 0.0, "tanh saturates at -1");
    quadrel s = quadrel_sinh(q(709.7));
    EXPECT_NEAR(hi_of(s), 8.2749e307, 1e303);
    // The bound is 1e-29 relative, converted into units of 2^-106.
    EXPECT_LE(err_units(s, mpfr_sinh, q(709.7)), 1e-29 / 0x1p-106);  // the exponential's bound up there
}

// sinh and cosh stay finite and accurate until the true value passes the
// largest double (|x| ~ 710.4758600739439), on both sides; beyond, infinities.
TEST(Hyperbolic, SinhAndCoshStayFiniteUpToTheLargestDouble) {
    // Arguments past kExpMax, where e^x alone overflows, up to the last one below the point where
    // the true value exceeds the largest double.
    const double xs[] = {709.78, 709.8, 710.0, 710.4, 710.47, 710.4758600739438};
    for (double a : xs) {
        for (double x : {a, -a}) {
            quadrel s = quadrel_sinh(q(x)), c = quadrel_cosh(q(x));
            EXPECT_TRUE(std::isfinite(hi_of(s)) && std::isfinite(lo_of(s))) << "sinh " << x;
            EXPECT_TRUE(std::isfinite(hi_of(c)) && std::isfinite(lo_of(c))) << "cosh " << x;
            EXPECT_LE(err_units(s, mpfr_sinh, q(x)), 1e-29 / 0x1p-106) << "sinh " << x;
            EXPECT_LE(err_units(c, mpfr_cosh, q(x)), 1e-29 / 0x1p-106) << "cosh " << x;
        }
    }
    // From the next doubles up, both signs give infinities with +0 trailing parts; cosh is +inf
    // for either sign.
    for (double x : {710.4758600739440, 720.0, 745.2, 1e300}) {
        expect_bits(quadrel_sinh(q(x)), kInf, 0.0, "sinh overflow");
        expect_bits(quadrel_sinh(q(-x)), -kInf, 0.0, "sinh overflow, negative");
        expect_bits(quadrel_cosh(q(x)), kInf, 0.0, "cosh overflow");
        expect_bits(quadrel_cosh(q(-x)), kInf, 0.0, "cosh overflow, negative argument");
    }
    // sinh is odd and cosh even wherever the mirror applies
    for (double x : {-670.5, -700.0, -709.9}) {
        quadrel s = quadrel_sinh(q(x)), sp = quadrel_sinh(q(-x));
        expect_bits(s, -hi_of(sp), -lo_of(sp), "sinh odd");
        quadrel c = quadrel_cosh(q(x)), cp = quadrel_cosh(q(-x));
        expect_bits(c, hi_of(cp), lo_of(cp), "cosh even");
    }
}

// ---------------------------------------------------------------------------
// Rounding and remainder
// ---------------------------------------------------------------------------

TEST(Rounding, QuotedCases) {
    const double nz = -0.0;
    // Each row gives the function, the argument's parts and the expected result's parts, compared
    // bit for bit.
    struct Case { quadrel (*f)(quadrel); double hi, lo, rhi, rlo; const char *what; } cases[] = {
        {quadrel_floor, 5.0, -1e-17, 4.0, 0.0, "floor(5 - 1e-17)"},
        {quadrel_trunc, 5.0, -1e-17, 4.0, 0.0, "trunc(5 - 1e-17)"},
        {quadrel_trunc, -5.0, 1e-17, -4.0, 0.0, "trunc(-5 + 1e-17)"},
        {quadrel_floor, 2.7, 0.0, 2.0, 0.0, "floor(2.7)"},
        {quadrel_floor, -2.7, 0.0, -3.0, 0.0, "floor(-2.7)"},
        {quadrel_ceil, -2.7, 0.0, -2.0, 0.0, "ceil(-2.7)"},
        {quadrel_trunc, -2.7, 0.0, -2.0, 0.0, "trunc(-2.7)"},
        {quadrel_ceil, -0.3, 0.0, 0.0, 0.0, "ceil(-0.3) loses the sign"},
        {quadrel_trunc, -0.3, 0.0, 0.0, 0.0, "trunc(-0.3) loses the sign"},
        {quadrel_floor, nz, 0.0, 0.0, 0.0, "floor(-0, 0)"},
        {quadrel_floor, nz, nz, nz, nz, "floor(-0, -0)"},
        {quadrel_floor, 1e20, -0.3, 1e20, -1.0, "floor above 2^52"},
        {quadrel_trunc, 1e20, -0.3, 1e20, -1.0, "trunc above 2^52"},
        {quadrel_ceil, 1e20, 0.3, 1e20, 1.0, "ceil above 2^52"},
        {quadrel_round, 2.5, 0.0, 3.0, 0.0, "round(2.5)"},
        {quadrel_round, -2.5, 0.0, -3.0, 0.0, "round(-2.5)"},
        {quadrel_round, 0.5, 0.0, 1.0, 0.0, "round(0.5)"},
        {quadrel_round, -0.5, 0.0, -1.0, 0.0, "round(-0.5)"},
        {quadrel_round, 0.5, -1e-20, 0.0, 0.0, "round(0.5 - 1e-20)"},
        {quadrel_round, -0.5, 1e-20, 0.0, 0.0, "round(-0.5 + 1e-20)"},
        {quadrel_round, 2.4999999999999996, 0.0, 2.0, 0.0, "round(2.4999999999999996)"},
        {quadrel_round, 0.49999999999999994, 0.0, 0.0, 0.0, "round(0.49999999999999994)"},
        {quadrel_round, nz, 0.0, 0.0, 0.0, "round(-0)"},
        {quadrel_round, 1e300, 0.0, 1e300, 0.0, "round(1e300)"},
    };
    for (const Case &c : cases) expect_bits(c.f(q(c.hi, c.lo)), c.rhi, c.rlo, c.what);
    // ceil of 5 - 1e-17 is 5, the other side of the floor and trunc rows.
    EXPECT_EQ(hi_of(quadrel_ceil(q(5.0, -1e-17))), 5.0);
}

TEST(Rounding, InfinitiesGiveACleanTrailingPartAndNaNStaysNaN) {
    for (auto f : {quadrel_floor, quadrel_ceil, quadrel_trunc, quadrel_round}) {
        // An infinite leading part drops the trailing part to +0; a NaN only has to come back as
        // NaN.
        expect_bits(f(q(kInf, 1.0)), kInf, 0.0, "+inf");
        expect_bits(f(q(-kInf, -1.0)), -kInf, 0.0, "-inf");
        EXPECT_TRUE(both_nan(f(q(kNaN))));
    }
}

// Random values of every size: the result is an integer, and the exact
// difference to x lies in the right interval.
TEST(Rounding, AgreesWithExactRoundingOnRandomValues) {
    qtest::Rng rng(31);
    // MPFR_RNDNA rounds ties away from zero, as quadrel_round does for 2.5 and -2.5.
    const struct { quadrel (*f)(quadrel); mpfr_rnd_t rnd; const char *name; } fs[] = {
        {quadrel_floor, MPFR_RNDD, "floor"}, {quadrel_ceil, MPFR_RNDU, "ceil"},
        {quadrel_trunc, MPFR_RNDZ, "trunc"}, {quadrel_round, MPFR_RNDNA, "round"}};
    for (const auto &f : fs) {
        for (int i = 0; i < 20000; ++i) {
            double h = rng.log_uniform(1e-3, 1e30) * (i & 1 ? -1 : 1);
            quadrel x = rng.near(h);
            // Every seventh value is an integer or an integer plus one half, so ties and exact
            // integers are covered.
            if (i % 7 == 0) x = quadrel_add(quadrel_from_double(std::round(h)), q(i % 3 ? 0.5 : 0.0));
            Mp ex, ref;
            qtest::set_exact(ex, x);
            // mpfr_round is used for round because it rounds halves away from zero; the others use
            // mpfr_rint in the matching direction.
            if (f.rnd == MPFR_RNDNA) mpfr_round(ref, ex);
            else mpfr_rint(ref, ex, f.rnd);
            quadrel r = f.f(x);
            Mp got;
            qtest::set_exact(got, r);
            ASSERT_TRUE(mpfr_equal_p(got, ref)) << f.name << " of (" << hi_of(x) << ", " << lo_of(x) << ")";
            // Normalised: hi + lo rounds back to hi, so the trailing part is below half an ulp of
            // the leading part.
            double s = hi_of(r) + lo_of(r);
            ASSERT_EQ(bits(s), bits(hi_of(r))) << f.name << ": normalised";
        }
    }
}

TEST(Fmod, QuotedCasesAndSpecialOperands) {
    // Rows give dividend hi and lo, divisor, and the expected result's parts; the result takes the
    // dividend's sign, as -5.5 mod 2 = -1.5 shows.
    struct Case { double a, alo, b, rhi, rlo; const char *what; } cases[] = {
        {5.5, 0, 2.0, 1.5, 0.0, "5.5 mod 2"},
        {-5.5, 0, 2.0, -1.5, 0.0, "-5.5 mod 2"},
        {5.5, 0, -2.0, 1.5, 0.0, "5.5 mod -2"},
        {-6.0, 0, 3.0, 0.0, 0.0, "-6 mod 3 is +0"},
        {1.0, 0, 0.1, 0.09999999999999995, 0.0, "1 mod 0.1"},
        {5.0, -1e-17, 1.0, 1.0, -1e-17, "(5 - 1e-17) mod 1"},
    };
    for (const Case &c : cases) expect_bits(quadrel_fmod(q(c.a, c.alo), q(c.b)), c.rhi, c.rlo, c.what);
    // A zero divisor, an infinite dividend, a NaN on either side and inf mod inf all give NaN.
    EXPECT_TRUE(both_nan(quadrel_fmod(q(5.0), q(0.0))));
    EXPECT_TRUE(both_nan(quadrel_fmod(q(kInf), q(2.0))));
    EXPECT_TRUE(both_nan(quadrel_fmod(q(kNaN), q(2.0))));
    EXPECT_TRUE(both_nan(quadrel_fmod(q(2.0), q(kNaN))));
    EXPECT_TRUE(both_nan(quadrel_fmod(q(kInf), q(kInf))));
    // a finite dividend over an infinite divisor comes back unchanged
    expect_bits(quadrel_fmod(q(-3.25, 1e-17), q(kInf)), -3.25, 1e-17, "finite mod inf");
    expect_bits(quadrel_fmod(q(-0.0, 0.0), q(-kInf)), -0.0, 0.0, "-0 mod -inf");
}

// Random operands: the remainder agrees with the exact one to the rounding
// of the product t b, within |a| 2^-104 (quotients below 1e25).
TEST(Fmod, AgreesWithExactRemainderOnRandomOperands) {
    qtest::Rng rng(32);
    for (int i = 0; i < 20000; ++i) {
        quadrel a = rng.near(rng.log_uniform(1e-10, 1e20) * (i & 1 ? -1 : 1));
        quadrel b = rng.near(rng.log_uniform(1e-5, 1e5) * (i & 2 ? -1 : 1));
        // Quotients above 1e25 are skipped; the error bound below holds only under that limit.
        if (std::fabs(hi_of(a) / hi_of(b)) > 1e25) continue;
        Mp ea, eb, ref;
        qtest::set_exact(ea, a);
        qtest::set_exact(eb, b);
        mpfr_fmod(ref, ea, eb, MPFR_RNDN);
        quadrel r = quadrel_fmod(a, b);
        // Error within |a| 2^-104 of the exact MPFR remainder, and the remainder must not exceed
        // |b| beyond a 1e-15 relative margin.
        ASSERT_LE(qtest::abs_err(r, ref), std::fabs(hi_of(a)) * 0x1p-104) << hi_of(a) << " mod " << hi_of(b);
        ASSERT_LT(std::fabs(hi_of(r)), std::fabs(hi_of(b)) * (1 + 1e-15));
    }
}
