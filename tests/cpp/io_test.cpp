// Decimal text and byte image: exact digits and correctly rounded parsing
// against MPFR, round trips, and the layout and grammar edge cases.
#include <gtest/gtest.h>
#include <gmp.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "mpfr_ref.h"
#include "pow10_table.h"
#include "quadrel_io.h"

namespace {

using qtest::bits;
using qtest::from_bits;
using qtest::hi_of;
using qtest::lo_of;
using qtest::Mp;

constexpr mpfr_prec_t kExactPrec = 2300;  // any pair hi + lo, also non-normalised

std::string fmt(double hi, double lo, int digits = 32) {
    char buf[128];
    quadrel_to_string_prec(buf, sizeof buf, quadrel_from_hi_lo(hi, lo), digits);
    return buf;
}

void set_exact_sum(mpfr_t out, double hi, double lo) {
    mpfr_set_d(out, hi, MPFR_RNDN);
    mpfr_add_d(out, out, lo, MPFR_RNDN);  // exact at kExactPrec bits
}

// A finite double with random sign, significand and binary exponent drawn
// uniformly over all exponents, subnormals included.
double random_double(qtest::Rng &rng) {
    uint64_t u = rng.u64();
    uint64_t field = (u >> 52) & 0x7ff;
    if (field == 0x7ff) u &= ~(1ull << 62);  // keep it finite
    return from_bits(u);
}

// A random normalised pair: lo a random double somewhere below half an ulp
// of hi (or zero), renormalised with a two-sum.
quadrel random_pair(qtest::Rng &rng) {
    double hi = random_double(rng);
    if (hi == 0.0 || rng.u64() % 16 == 0) return quadrel_from_hi_lo(hi, 0.0);
    int e;
    frexp(hi, &e);
    double m = (double)(rng.u64() >> 11) / 9007199254740992.0;  // [0, 1)
    double lo = ldexp(m, e - 54 - (int)(rng.u64() % 40));
    if (rng.u64() & 1) lo = -lo;
    double s = hi + lo;
    if (!std::isfinite(s)) return quadrel_from_hi_lo(hi, 0.0);
    return quadrel_from_hi_lo(s, lo - (s - hi));
}

// The text quadrel_to_string_prec must make for x, from MPFR: the form is
// chosen on |hi|, the digits are the truncated exact digits of hi + lo.
std::string reference_text(quadrel x, int digits) {
    double hi = hi_of(x), lo = lo_of(x);
    Mp v(kExactPrec);
    set_exact_sum(v, hi, lo);
    std::string sign = (mpfr_sgn(v.v) < 0 || (mpfr_zero_p(v.v) && std::signbit(hi))) ? "-" : "";
    mpfr_abs(v, v, MPFR_RNDN);
    double a = std::fabs(hi);
    if (a > 0 && (a >= 1e15 || a < 1e-4)) {
        mpfr_exp_t exp;
        char *s = mpfr_get_str(nullptr, &exp, 10, digits, v, MPFR_RNDZ);
        std::string text = sign + s[0] + "." + std::string(s + 1) + "e" + (exp - 1 >= 0 ? "+" : "") + std::to_string(exp - 1);
        mpfr_free_str(s);
        return text;
    }
    mpz_t z;
    mpz_init(z);
    mpfr_get_z(z, v, MPFR_RNDZ);
    char *int_str = mpz_get_str(nullptr, 10, z);
    std::string int_text = int_str;
    free(int_str);
    int frac_digits = digits - (int)int_text.size();
    if (frac_digits <= 0) {
        mpz_clear(z);
        return sign + int_text;
    }
    Mp scaled(kExactPrec + 300);
    mpfr_mul_ui(scaled, v, 1, MPFR_RNDN);
    for (int i = 0; i < frac_digits; ++i) mpfr_mul_ui(scaled, scaled, 10, MPFR_RNDN);  // exact
    mpfr_get_z(z, scaled, MPFR_RNDZ);
    char *all = mpz_get_str(nullptr, 10, z);
    std::string d = all;
    free(all);
    mpz_clear(z);
    if ((int)d.size() <= frac_digits) d = std::string(frac_digits + 1 - d.size(), '0') + d;
    return sign + d.substr(0, d.size() - frac_digits) + "." + d.substr(d.size() - frac_digits);
}

// The correctly rounded pair of a decimal text, from MPFR at 12000 bits: no
// text here (at most 3000 significant digits) comes within 2^-12000
// (relative) of a rounding point without being on it.  Where lo rounds onto
// half an ulp of an odd hi (a value just beside the midpoint of two doubles),
// hi + lo rounds to the even neighbour: the canonical pair takes that one as
// hi and the exact remainder from it as lo.
quadrel reference_parse(const char *text) {
    Mp v(12000);
    mpfr_set_str(v, text, 10, MPFR_RNDN);
    quadrel r = qtest::round_to_quadrel(v);
    double hi = hi_of(r), lo = lo_of(r);
    if (hi == 0.0) return quadrel_from_hi_lo(0.0, 0.0);
    if (std::isfinite(hi)) {
        double s = hi + lo;
        lo = lo - (s - hi);
        hi = s;
    }
    return quadrel_from_hi_lo(hi, lo == 0.0 ? 0.0 : lo);
}

void expect_same_pair(quadrel got, quadrel want, const std::string &context) {
    EXPECT_EQ(bits(hi_of(got)), bits(hi_of(want))) << context << " hi " << hi_of(got) << " vs " << hi_of(want);
    EXPECT_EQ(bits(lo_of(got)), bits(lo_of(want))) << context << " lo " << lo_of(got) << " vs " << lo_of(want);
}

// The exact decimal text of the dyadic value in v (at most 1400 significant
// digits), without trailing zeros.
std::string exact_decimal(mpfr_t v) {
    mpfr_exp_t exp;
    char *s = mpfr_get_str(nullptr, &exp, 10, 1500, v, MPFR_RNDN);
    std::string d = s;
    mpfr_free_str(s);
    std::string sign;
    if (d[0] == '-') {
        sign = "-";
        d = d.substr(1);
    }
    while (d.size() > 1 && d.back() == '0') d.pop_back();
    return sign + "0." + d + "e" + std::to_string((long)exp);
}

// ---------------------------------------------------------------------------
// Powers-of-ten tables
// ---------------------------------------------------------------------------

TEST(Pow10Table, EveryRowIsTheNearestDoubleWithZeroLo) {
    for (int k = 0; k <= 308; ++k) {
        Mp p(53);
        mpfr_set_str(p, ("1e" + std::to_string(k)).c_str(), 10, MPFR_RNDN);
        EXPECT_EQ(bits(_quadrel_pow10_pos_table[k][0]), bits(mpfr_get_d(p, MPFR_RNDN))) << k;
        EXPECT_EQ(bits(_quadrel_pow10_pos_table[k][1]), bits(0.0)) << k;
        Mp n(5000);  // rows down to 1e-308 are normal, so no double rounding
        mpfr_set_str(n, ("1e-" + std::to_string(k)).c_str(), 10, MPFR_RNDN);
        EXPECT_EQ(bits(_quadrel_pow10_neg_table[k][0]), bits(mpfr_get_d(n, MPFR_RNDN))) << k;
        EXPECT_EQ(bits(_quadrel_pow10_neg_table[k][1]), bits(0.0)) << k;
    }
}

TEST(Pow10Table, Pow10IntReadsRowsAndSaturates) {
    EXPECT_EQ(bits(hi_of(_quadrel_pow10_int(22))), bits(1e22));
    EXPECT_EQ(bits(hi_of(_quadrel_pow10_int(-5))), bits(1e-5));
    EXPECT_EQ(bits(hi_of(_quadrel_pow10_int(308))), bits(1e308));
    EXPECT_EQ(bits(hi_of(_quadrel_pow10_int(-308))), bits(1e-308));
    EXPECT_EQ(bits(hi_of(_quadrel_pow10_int(309))), bits(INFINITY));
    EXPECT_EQ(bits(hi_of(_quadrel_pow10_int(-309))), bits(0.0));
}

// ---------------------------------------------------------------------------
// Formatting
// ---------------------------------------------------------------------------

TEST(ToString, DigitsAreTheTruncatedExactDigitsOfRandomPairs) {
    qtest::Rng rng(3101);
    for (int i = 0; i < 6000; ++i) {
        quadrel x = random_pair(rng);
        int digits = 1 + (int)(rng.u64() % 60);
        char buf[128];
        quadrel_to_string_prec(buf, sizeof buf, x, digits);
        ASSERT_EQ(std::string(buf), reference_text(x, digits))
            << "hi " << std::hexfloat << hi_of(x) << " lo " << lo_of(x) << " digits " << std::dec << digits;
    }
}

TEST(ToString, DigitsAreExactForPairsSpanningTheWholeRange) {
    const double tiny = 4.9406564584124654e-324;
    const double pairs[][2] = {
        {DBL_MAX, -tiny}, {DBL_MAX, tiny},   {-DBL_MAX, 0x1p970}, {1.0, -tiny},    {1.0, tiny},
        {1e-300, tiny},   {tiny, tiny},      {-1e15, tiny},       {1e-4, -tiny},   {0x1p-1022, -tiny},
        {9.5, -tiny},     {1e300, -1e-300}, {1e-300, -1e-317},    {0x1p1023, -tiny},
    };
    const int digit_counts[] = {1, 17, 32, 60};
    for (const auto &p : pairs)
        for (int digits : digit_counts) {
            quadrel x = quadrel_from_hi_lo(p[0], p[1]);
            char buf[128];
            quadrel_to_string_prec(buf, sizeof buf, x, digits);
            EXPECT_EQ(std::string(buf), reference_text(x, digits)) << std::hexfloat << p[0] << " " << p[1] << " " << digits;
        }
}

TEST(ToString, DigitsAreExactForNonNormalisedPairs) {
    qtest::Rng rng(3102);
    for (int i = 0; i < 2000; ++i) {
        double hi = random_double(rng), lo = random_double(rng);
        int digits = 1 + (int)(rng.u64() % 60);
        quadrel x = quadrel_from_hi_lo(hi, lo);
        Mp v(kExactPrec);
        set_exact_sum(v, hi, lo);
        mpfr_abs(v, v, MPFR_RNDN);
        char buf[128];
        quadrel_to_string_prec(buf, sizeof buf, x, digits);
        std::string text = buf;
        // the fixed form is kept only below 10^15; beyond, the text is scientific
        if (text.find('e') == std::string::npos && mpfr_cmp_d(v, 1e15) < 0) {
            ASSERT_EQ(text, reference_text(x, digits)) << std::hexfloat << hi << " " << lo;
        } else if (!mpfr_zero_p(v.v)) {
            mpfr_exp_t exp;
            char *s = mpfr_get_str(nullptr, &exp, 10, digits, v, MPFR_RNDZ);
            std::string want = std::string(s).substr(0, 1) + "." + std::string(s + 1) + "e" + (exp - 1 >= 0 ? "+" : "") +
                               std::to_string(exp - 1);
            mpfr_free_str(s);
            ASSERT_EQ(text.substr(text[0] == '-'), want) << std::hexfloat << hi << " " << lo;
        }
        ASSERT_LE(text.size(), 67u);
    }
}

TEST(ToString, LayoutCases) {
    struct Case {
        double hi, lo;
        int digits;
        const char *text;
    };
    const double tiny = 4.9406564584124654e-324;
    const Case cases[] = {
        {1.5, 0.0, 32, "1.5000000000000000000000000000000"},
        {-2.5, 0.0, 32, "-2.5000000000000000000000000000000"},
        {0.0, 0.0, 32, "0.0000000000000000000000000000000"},
        {-0.0, -0.0, 32, "-0.0000000000000000000000000000000"},
        {-0.0, 0.0, 32, "-0.0000000000000000000000000000000"},
        {0.0, -0.0, 32, "0.0000000000000000000000000000000"},
        {1.0, -1e-20, 32, "0.9999999999999999999900000000000"},
        {0.0001, 0.0, 32, "0.0001000000000000000047921736023"},
        {123456789.125, 0.0, 5, "123456789"},
        {1e15, 0.0, 32, "1.0000000000000000000000000000000e+15"},
        {999999999999999.9, 0.0, 32, "999999999999999.87500000000000000"},
        {1e20, 0.0, 32, "1.0000000000000000000000000000000e+20"},
        {1e20, 0.0, 1, "1.e+20"},
        {1e20, -1e-4, 32, "9.9999999999999999999999899999999e+19"},
        {1e21, 0.0, 32, "1.0000000000000000000000000000000e+21"},
        {1e-5, 0.0, 32, "1.0000000000000000818030539140313e-5"},
        {1e-5, 0.0, 1, "1.e-5"},
        {tiny, 0.0, 32, "4.9406564584124654417656879286822e-324"},
        {-tiny, 0.0, 32, "-4.9406564584124654417656879286822e-324"},
        {DBL_MAX, 0.0, 32, "1.7976931348623157081452742373170e+308"},
        {0.6666666666666666, 3.700743415417188e-17, 32, "0.6666666666666666666666666666666"},
        // the form is chosen on |hi|: 1e-4 itself is fixed, the double below is scientific
        {from_bits(0x3f1a36e2eb1c432c), 0.0, 5, "9.9999e-5"},
        {0.0001, -0x1p-67, 25, "0.000099999999999999998015"},
        {from_bits(0x430c6bf52633ffff), 0.0, 20, "999999999999999.87500"},
        // digit clamp
        {1.5, 0.0, 0, "1"},
        {1.5, 0.0, -7, "1"},
        {-1.5, 0.0, 2, "-1.5"},
        {1e20, 0.0, 1000, "1.00000000000000000000000000000000000000000000000000000000000e+20"},
        {1.0 / 3.0, 0.0, 61, "0.33333333333333331482961625624739099293947219848632812500000"},
        // special values
        {NAN, 0.0, 32, "nan"},
        {-NAN, 5.0, 32, "nan"},
        {INFINITY, 0.0, 32, "inf"},
        {-INFINITY, 0.0, 32, "-inf"},
        {1.0, NAN, 32, "nan"},
        {1.0, -INFINITY, 32, "-inf"},
        // non-normalised pairs print their exact sum
        {1.0, 1.0, 3, "2.00"},
        {1.0, 1e20, 3, "1.00e+20"},
        {1e20, -1e20, 3, "0.00"},
    };
    for (const Case &c : cases) EXPECT_EQ(fmt(c.hi, c.lo, c.digits), c.text) << c.hi << " " << c.lo << " " << c.digits;
    char buf[128];
    quadrel_to_string(buf, sizeof buf, quadrel_from_hi_lo(2.0, 0.0));
    EXPECT_STREQ(buf, "2.0000000000000000000000000000000");
}

TEST(ToString, EveryBufferSizeCutsLikeSnprintf) {
    const quadrel values[] = {quadrel_from_hi_lo(1.5, 0.0), quadrel_from_hi_lo(-1e-300, 0.0),
                              quadrel_from_hi_lo(NAN, 0.0), quadrel_from_hi_lo(-INFINITY, 0.0),
                              quadrel_from_hi_lo(123456789.125, 0.0)};
    for (quadrel x : values) {
        char full[128];
        quadrel_to_string_prec(full, sizeof full, x, 60);
        size_t len = strlen(full);
        for (size_t size = 0; size <= len + 2; ++size) {
            char buf[130];
            memset(buf, '#', sizeof buf);
            quadrel_to_string_prec(buf, size, x, 60);
            size_t kept = size == 0 ? 0 : std::min(len, size - 1);
            EXPECT_EQ(std::string(buf, kept), std::string(full, kept)) << size;
            if (size > 0) {
                EXPECT_EQ(buf[kept], '\0') << size;
            }
            for (size_t i = size; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << "wrote past buf_size " << size;
        }
    }
    quadrel_to_string_prec(nullptr, 100, quadrel_from_hi_lo(1.0, 0.0), 32);  // ignored
}

// ---------------------------------------------------------------------------
// Parsing
// ---------------------------------------------------------------------------

TEST(FromString, RandomTextsAreCorrectlyRounded) {
    qtest::Rng rng(3201);
    for (int i = 0; i < 6000; ++i) {
        int n = 1 + (int)(rng.u64() % 60);
        std::string digits;
        for (int k = 0; k < n; ++k) digits += (char)('0' + rng.u64() % 10);
        int point = (int)(rng.u64() % (n + 1));
        // decimal exponent of the value spread over the whole range and a bit beyond
        int exp10 = -340 + (int)(rng.u64() % 660) - point;
        std::string text = (rng.u64() & 1 ? "-" : "") + digits.substr(0, point) + "." + digits.substr(point) + "e" +
                           std::to_string(exp10);
        expect_same_pair(quadrel_from_string(text.c_str()), reference_parse(text.c_str()), text);
        if (HasFailure()) return;
    }
}

TEST(FromString, HalfwayCasesOfHiAndLoRoundToEven) {
    qtest::Rng rng(3202);
    for (int i = 0; i < 1500; ++i) {
        double h = std::fabs(random_double(rng));
        if (h == DBL_MAX) continue;
        double up = std::nextafter(h, INFINITY);
        Mp v(kExactPrec);
        if (i % 2 == 0) {
            // halfway between two doubles: hi ties to even, lo is half an ulp
            mpfr_set_d(v, h, MPFR_RNDN);
            mpfr_add_d(v, v, up, MPFR_RNDN);
            mpfr_div_2ui(v, v, 1, MPFR_RNDN);
        } else {
            // hi + (halfway between two candidates for lo)
            quadrel x = random_pair(rng);
            double lo = lo_of(x);
            if (lo == 0.0 || !std::isfinite(hi_of(x))) continue;
            double lo_up = std::nextafter(lo, INFINITY);
            mpfr_set_d(v, lo, MPFR_RNDN);
            mpfr_add_d(v, v, lo_up, MPFR_RNDN);
            mpfr_div_2ui(v, v, 1, MPFR_RNDN);
            mpfr_add_d(v, v, hi_of(x), MPFR_RNDN);
        }
        std::string text = exact_decimal(v);
        expect_same_pair(quadrel_from_string(text.c_str()), reference_parse(text.c_str()), text);
        // a digit far beyond the 1400 kept ones still breaks the tie upwards
        std::string above = text.substr(0, text.find('e')) + std::string(1500, '0') + "1" + text.substr(text.find('e'));
        expect_same_pair(quadrel_from_string(above.c_str()), reference_parse(above.c_str()), "above " + text);
        // and truncation just below the point rounds down
        Mp below(8000);
        mpfr_set(below, v, MPFR_RNDN);
        mpfr_nextbelow(below);
        mpfr_exp_t exp;
        char *s = mpfr_get_str(nullptr, &exp, 10, 2000, below, MPFR_RNDD);
        std::string btext = std::string("0.") + s + "e" + std::to_string((long)exp);
        mpfr_free_str(s);
        expect_same_pair(quadrel_from_string(btext.c_str()), reference_parse(btext.c_str()), "below " + text);
        if (HasFailure()) return;
    }
}

TEST(FromString, GrammarCases) {
    struct Case {
        const char *text;
        double hi, lo;
    };
    const Case cases[] = {
        {"1.5", 1.5, 0.0},
        {".5", 0.5, 0.0},
        {"5.", 5.0, 0.0},
        {"0.5e1", 5.0, 0.0},
        {"0.1", 0.1, -5.551115123125783e-18},
        {"1e-5", 1e-5, -8.180305391403131e-22},
        {"9007199254740993", 9007199254740992.0, 1.0},
        {"1e22", 1e22, 0.0},
        {"1e23", 1e23, 8388608.0},
        {"", 0.0, 0.0},
        {"abc", 0.0, 0.0},
        {"e5", 0.0, 0.0},
        {"0x10", 0.0, 0.0},
        {"- 5", 0.0, 0.0},
        {"-0", 0.0, 0.0},
        {"-0.000e-999", 0.0, 0.0},
        {"-1e-400", 0.0, 0.0},
        {" \t\n\r7", 7.0, 0.0},
        {"\v7", 0.0, 0.0},
        {"\f7", 0.0, 0.0},
        {"inf", INFINITY, 0.0},
        {"Infinity", INFINITY, 0.0},
        {"INF", INFINITY, 0.0},
        {"+inf", INFINITY, 0.0},
        {"-inf", -INFINITY, 0.0},
        {"na", 0.0, 0.0},
        {"in", 0.0, 0.0},
        {"1e400", INFINITY, 0.0},
        {"-1e400", -INFINITY, 0.0},
        {"1e999999999", INFINITY, 0.0},
        {"1e-400", 0.0, 0.0},
        {"1e", 1.0, 0.0},
        {"1e-", 1.0, 0.0},
        {"1e+", 1.0, 0.0},
        {"2.5e+3x", 2500.0, 0.0},
        {"-2.5E-1", -0.25, 0.0},
        {"1.7976931348623159e308", INFINITY, 0.0},
        {"2.4703282292062328e-324", 4.9406564584124654e-324, 0.0},
        {"2.4703282292062327e-324", 0.0, 0.0},
    };
    for (const Case &c : cases) {
        expect_same_pair(quadrel_from_string(c.text), quadrel_from_hi_lo(c.hi, c.lo), std::string("\"") + c.text + "\"");
    }
    expect_same_pair(quadrel_from_string("1.2.3"), quadrel_from_string("1.2"), "1.2.3");
    expect_same_pair(quadrel_from_string(nullptr), quadrel_from_hi_lo(0.0, 0.0), "null");
    const char *nans[] = {"nan", "NaN", "-NaN", "  nanx"};
    for (const char *t : nans) {
        quadrel r = quadrel_from_string(t);
        EXPECT_EQ(bits(hi_of(r)), 0x7ff8000000000000ull) << t;
        EXPECT_EQ(bits(lo_of(r)), 0ull) << t;
    }
    expect_same_pair(quadrel_from_string("123456789012345678901234567890"),
                     reference_parse("123456789012345678901234567890"), "30 digits");
}

TEST(FromString, HugeTextsParse) {
    struct Case {
        std::string text;
    };
    std::string ones(2000000, '3');
    const Case cases[] = {
        {"1" + std::string(3000000, '0')},                               // megabytes of digits: inf
        {"0." + std::string(50000, '0') + "1e50000"},                     // 0.1
        {std::string(50000, '0') + "7.25"},                               // leading zeros
        {"0." + std::string(999990, '0') + "5e9999999"},                  // far beyond the range: inf
        {ones + "e-2000000"},                                             // 0.333...: the exponent is not capped
        {"1" + std::string(2000000, '0') + "e-2000000"},                  // exactly 1
        {"0." + std::string(2000000, '0') + "1e2500000"},                 // 10^499999: inf
        {"0." + std::string(2000000, '0') + "5e2000000"},                 // 0.5
        {"0." + ones + "e1"},                                             // 3.33...
        {"1e" + std::string(5000, '9')},                                  // inf
        {"1e-" + std::string(5000, '9')},                                 // 0
        {"1e" + std::string(5000, '0') + "5"},                            // 1e5
        {"1." + std::string(20000, '0') + "1"},                           // just above 1
        {"1." + std::string(299, '0') + "1"},                             // lo = 1e-300
        {"-7.5" + std::string(600, '0') + "3e-200"},                      // lo far below hi
        {"1." + std::string(20000, '9')},                                 // just below 2
        {"9.999999999999999999999999999999999999999999999999e-325"},      // under half the smallest subnormal
    };
    for (const Case &c : cases)
        expect_same_pair(quadrel_from_string(c.text.c_str()), reference_parse(c.text.c_str()),
                         c.text.substr(0, 40) + "... (" + std::to_string(c.text.size()) + " chars)");
}

// Mantissas of up to two million digits whose decimal exponent offsets the
// position of the point, written with digits before the point or with
// leading zeros after it: the exponent is combined with the position before
// anything is capped, so every text reads as the nearest pair.
TEST(FromString, LongMantissasWithOffsettingExponents) {
    qtest::Rng rng(201);
    for (int len : {1400, 1500, 20000, 300000, 2000000}) {
        for (int k : {-330, -300, -20, 0, 1, 17, 300, 309}) {
            std::string digits(len, '0');
            for (char &c : digits) c = (char)('0' + rng.u64() % 10);
            digits[0] = (char)('1' + rng.u64() % 9);
            // d1 d2 ... dL e(k - L): the value d1.d2... times 10^(k - 1)
            std::string a = digits + "e" + std::to_string(k - len);
            // 0.00...0 d1 d2 ... e(L + k): the same digits behind L zeros
            std::string b = "0." + std::string(len, '0') + digits + "e" + std::to_string(len + k);
            for (const std::string &t : {a, b})
                expect_same_pair(quadrel_from_string(t.c_str()), reference_parse(t.c_str()),
                                 t.substr(0, 30) + "... (" + std::to_string(t.size()) + " chars, k = " +
                                     std::to_string(k) + ")");
        }
    }
}

TEST(FromString, NeverReadsPastTheTerminatingNul) {
    // texts that stop in the middle of every stage, each in an exactly sized
    // heap block so that a sanitizer build sees any read beyond the NUL
    const char *texts[] = {"", "-", "+", "n", "na", "i", "in", " ", "1", "1.", ".", "1e", "1e+", "1.5e-3", "0.000"};
    for (const char *t : texts) {
        std::vector<char> exact(t, t + strlen(t) + 1);
        quadrel r = quadrel_from_string(exact.data());
        EXPECT_FALSE(std::isnan(hi_of(r))) << t;
    }
}

// ---------------------------------------------------------------------------
// Round trips
// ---------------------------------------------------------------------------

// The unit in the last place of lo is taken as that of a full 106-bit pair,
// ulp(hi) / 2^53 (not below 2^-1074): a lo far below half an ulp of hi has
// more bits than 34 digits carry.  The fixed form counts the zeros after the
// point among its digits, so below 1 the bound grows by ten per such zero.
TEST(RoundTrip, ThirtyFourDigitTextParsesBackWithinAnUlpOfLo) {
    qtest::Rng rng(3301);
    for (int i = 0; i < 5000; ++i) {
        quadrel x = random_pair(rng);
        double hi = hi_of(x), lo = lo_of(x);
        char buf[128];
        quadrel_to_string_prec(buf, sizeof buf, x, 34);
        quadrel y = quadrel_from_string(buf);
        Mp d(kExactPrec), v(kExactPrec);
        set_exact_sum(d, hi_of(y), lo_of(y));
        set_exact_sum(v, hi, lo);
        mpfr_sub(d, d, v, MPFR_RNDN);
        double ulp_hi = std::fabs(std::nextafter(hi, INFINITY) - hi);
        double ulp_lo = std::max(std::ldexp(ulp_hi, -53), 0x1p-1074);
        const char *t = buf + (buf[0] == '-');
        if (!strchr(t, 'e') && t[0] == '0')
            for (const char *z = t + 2; *z == '0'; ++z) ulp_lo *= 10;
        ASSERT_LE(std::fabs(mpfr_get_d(d, MPFR_RNDN)), ulp_lo) << buf << " " << std::hexfloat << hi << " " << lo;
    }
}

TEST(ByteImage, RoundTripsBitForBit) {
    const uint64_t pairs[][2] = {
        {0x3ff0000000000000ull, 0x0000000000000000ull},  // 1.0
        {0x8000000000000000ull, 0x8000000000000000ull},  // -0.0, -0.0
        {0x7ff8000000000001ull, 0xfff4000000000abcull},  // NaN payloads
        {0x3ff0000000000000ull, 0x3ff0000000000000ull},  // non-normalised (1, 1)
        {0x7ff0000000000000ull, 0x0000000000000001ull},  // inf, smallest subnormal
        {0x0123456789abcdefull, 0xfedcba9876543210ull},
    };
    for (const auto &p : pairs) {
        quadrel x = quadrel_from_hi_lo(from_bits(p[0]), from_bits(p[1]));
        uint8_t img[17];
        img[16] = 0x5a;
        quadrel_to_bytes(img, x);
        EXPECT_EQ(img[16], 0x5a);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(img[i], (uint8_t)(p[0] >> (8 * i)));
            EXPECT_EQ(img[8 + i], (uint8_t)(p[1] >> (8 * i)));
        }
        // unaligned read
        uint8_t shifted[17];
        memcpy(shifted + 1, img, 16);
        quadrel y = quadrel_from_bytes(shifted + 1);
        EXPECT_EQ(bits(hi_of(y)), p[0]);
        EXPECT_EQ(bits(lo_of(y)), p[1]);
    }
    const uint8_t one[16] = {0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t img[16];
    quadrel_to_bytes(img, quadrel_from_hi_lo(1.0, 0.0));
    EXPECT_EQ(memcmp(img, one, 16), 0);
    quadrel_to_bytes(nullptr, quadrel_from_hi_lo(1.0, 0.0));  // writes nothing
    quadrel z = quadrel_from_bytes(nullptr);
    EXPECT_EQ(bits(hi_of(z)), 0ull);
    EXPECT_EQ(bits(lo_of(z)), 0ull);
}

}  // namespace
