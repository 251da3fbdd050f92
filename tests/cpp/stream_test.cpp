// float128 and complex128 on streams, and the formatter under them: digits
// against MPFR's correctly rounded printf, flags and padding against what the
// same stream does with a double, and >> against quadrel_from_string.
#include <gtest/gtest.h>

#include <cfloat>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "mpfr_ref.h"
#include "quadrel.hpp"
#include "quadrel_complex.hpp"
#include "text_hard_values.h"

using duon::complex128;
using duon::float128;
using qtest::bits;

namespace {

// Builds a float128 from two explicit parts, so a test can state both doubles directly, including
// pairs no arithmetic would produce, such as (1.0, INFINITY).
float128 pair(double hi, double lo) { return float128(quadrel_from_hi_lo(hi, lo)); }

// Sizes the output in two passes, like snprintf. The first call, with a null buffer and size 0,
// returns the full length, or a negative value for a rejected conversion such as 'q'. That case
// yields "". The second call writes into n + 1 bytes, making room for the terminating null, and
// must report the same n. The resize then drops the null.
std::string format(const float128 &x, char conversion, int precision, unsigned flags = 0) {
    int n = quadrel_format(nullptr, 0, x.data, conversion, precision, flags);
    if (n < 0) return "";
    std::string s((size_t)n + 1, '\0');
    EXPECT_EQ(quadrel_format(&s[0], s.size(), x.data, conversion, precision, flags), n);
    s.resize((size_t)n);
    return s;
}

// Builds an MPFR printf spec from the flags. For example, PLUS | ALT with 'e' gives "%+#.*Re": the
// precision is passed through '*', and 'R' takes an mpfr_t. The value is set exactly from both
// parts, so MPFR rounds the exact sum hi + lo.
std::string mpfr_format(const float128 &x, char conversion, int precision, unsigned flags) {
    qtest::Mp v;
    qtest::set_exact(v, x.data);
    std::string spec = "%";
    if (flags & QUADREL_FORMAT_PLUS) spec += '+';
    if (flags & QUADREL_FORMAT_ALT) spec += '#';
    spec += ".*R";
    spec += conversion;
    // Same two-pass sizing as format: measure with a null buffer, then write into n + 1 bytes.
    int n = mpfr_snprintf(nullptr, 0, spec.c_str(), precision, v.v);
    std::string s((size_t)n + 1, '\0');
    mpfr_snprintf(&s[0], s.size(), spec.c_str(), precision, v.v);
    s.resize((size_t)n);
    // the value's sign for a zero is the sign of hi (MPFR's zero has its own)
    return s;
}

// Values whose digits test the rounding (text_hard_values.h), and random
// pairs over all magnitudes.
std::vector<float128> rounding_values() {
    std::vector<float128> v = text_hard_values();
    // A fixed seed makes every run draw the same sixty values. Their leading parts are spread
    // logarithmically over 1e-40 to 1e40, and every odd-indexed one is negated.
    qtest::Rng rng(15);
    for (int i = 0; i < 60; ++i) {
        double h = rng.log_uniform(1e-40, 1e40);
        if (i % 2) h = -h;
        v.push_back(float128(rng.near(h)));
    }
    return v;
}

TEST(Format, DigitsAreMpfrsCorrectlyRoundedOnes) {
    const unsigned flag_sets[] = {0, QUADREL_FORMAT_PLUS, QUADREL_FORMAT_ALT, QUADREL_FORMAT_PLUS | QUADREL_FORMAT_ALT};
    const int precisions[] = {0, 1, 2, 5, 6, 16, 17, 31, 32, 33, 40, 60, 80};
    for (const float128 &x : rounding_values()) {
        // The trace prints the value at 40 digits, so a failing assertion names its input.
        SCOPED_TRACE(format(x, 'e', 40));
        for (char conversion : {'e', 'f', 'g', 'E', 'G'}) {
            for (int p : precisions) {
                for (unsigned flags : flag_sets) {
                    if (conversion == 'f' && std::fabs(x.data[0]) < 1e-30 && p > 40) continue;  // long runs of zeros
                    ASSERT_EQ(format(x, conversion, p, flags), mpfr_format(x, conversion, p, flags))
                        << conversion << " precision " << p << " flags " << flags;
                }
            }
        }
    }
}

TEST(Format, SpecialValuesAndHex) {
    struct Case {
        float128 x;
        char conversion;
        int precision;
        unsigned flags;
        const char *text;
    };
    const Case cases[] = {
        {pair(NAN, 0.0), 'g', 6, 0, "nan"},
        {pair(-NAN, 0.0), 'e', 6, 0, "-nan"},
        {pair(INFINITY, 0.0), 'f', 2, QUADREL_FORMAT_PLUS, "+inf"},
        {pair(-INFINITY, 0.0), 'E', 2, 0, "-INF"},
        {pair(1.0, INFINITY), 'g', 6, 0, "inf"},  // a finite hi with an infinite lo: the sum
        {pair(1.0, NAN), 'G', 6, 0, "NAN"},
        {pair(-0.0, 0.0), 'f', 1, 0, "-0.0"},
        {pair(0.0, -0.0), 'e', 0, 0, "0e+00"},
        {pair(0.0, 0.0), 'g', 3, QUADREL_FORMAT_ALT, "0.00"},
        {pair(-0.01, 0.0), 'f', 1, 0, "-0.0"},  // rounds to zero, keeps the sign
        {pair(-0x1p945, 0x1p945), 'e', 2, 0, "0.00e+00"},  // cancels exactly: +0, as hi + lo
        {pair(1.5, 0.0), 'a', -1, 0, "0x1.8p+0"},
        {pair(1.0, 0x1p-100), 'a', -1, 0, "0x1.0000000000000000000000001p+0"},
        {pair(1.0, -0x1p-100), 'A', -1, 0, "0X1.FFFFFFFFFFFFFFFFFFFFFFFFEP-1"},
        {pair(0x1p-1074, 0.0), 'a', -1, QUADREL_FORMAT_ALT, "0x1.p-1074"},
        {pair(0.0, 0.0), 'a', -1, 0, "0x0p+0"},
        {pair(1.0, 0.0), 'q', 6, 0, ""},
    };
    // Expected texts follow C printf, except that a zero keeps the sign of its sum hi + lo.
    for (const Case &c : cases) EXPECT_EQ(format(c.x, c.conversion, c.precision, c.flags), c.text) << c.text;
    // The 'q' row yields "" only because format maps any negative return to "". This line pins
    // that return to -1.
    EXPECT_EQ(quadrel_format(nullptr, 0, pair(1.0, 0.0).data, 'q', 6, 0), -1);

    // snprintf's cut: the whole length is returned, the text is cut
    char buf[4] = "xyz";
    // Only three characters and the null fit in buf. The call still returns 5, the length of
    // "1.500", while buf holds the cut "1.5".
    EXPECT_EQ(quadrel_format(buf, sizeof buf, pair(1.5, 0.0).data, 'f', 3, 0), 5);
    EXPECT_STREQ(buf, "1.5");
    // a precision far beyond the exact digits pads with zeros
    std::string long_text = format(pair(0.5, 0x1p-1074), 'f', 1200);
    EXPECT_EQ(long_text.size(), 1202u);
    EXPECT_EQ(long_text.substr(1075), "5" + std::string(126, '0'));  // digit 1074 is the last of 2^-1074
}

// ---- streams ----------------------------------------------------------------------

std::string with(std::ios_base::fmtflags flags, int precision, int width, char fill, const float128 &x) {
    // The trailing '|' makes right-side fill from left adjustment part of the compared text. It
    // also shows that the width went to the value alone.
    std::ostringstream os;
    os.flags(flags);
    os.precision(precision);
    os << std::setw(width) << std::setfill(fill) << x << '|';
    return os.str();
}

// Identical to the float128 overload, so any difference between the two strings comes from the
// float128 inserter.
std::string with(std::ios_base::fmtflags flags, int precision, int width, char fill, double x) {
    std::ostringstream os;
    os.flags(flags);
    os.precision(precision);
    os << std::setw(width) << std::setfill(fill) << x << '|';
    return os.str();
}

// Every value runs under every floatfield, extra flag, adjustment, precision and width, with the
// same stream state given to a double. Any difference from the double's text fails.
TEST(Stream, FlagsAndPaddingAsForDouble) {
    using std::ios_base;
    const double values[] = {0.0,  -0.0, 1.0,    0.1,     -2.5,     1234567.0, 1e-5, 6.02214076e23, 1e300,
                             -1e-310, DBL_MAX, INFINITY, -INFINITY, NAN, -NAN, 0.000123456789};
    const ios_base::fmtflags fields[] = {ios_base::fmtflags(0), ios_base::fixed, ios_base::scientific,
                                         ios_base::fixed | ios_base::scientific};
    const ios_base::fmtflags extras[] = {ios_base::fmtflags(0), ios_base::showpos, ios_base::uppercase,
                                         ios_base::showpoint, ios_base::showpos | ios_base::uppercase | ios_base::showpoint};
    const ios_base::fmtflags adjusts[] = {ios_base::fmtflags(0), ios_base::left, ios_base::right, ios_base::internal};
    for (double d : values) {
        for (ios_base::fmtflags field : fields) {
            // glibc prints subnormals in hex as 0x0.xxxp-1022; float128 always normalises
            if (field == (ios_base::fixed | ios_base::scientific) && std::fpclassify(d) == FP_SUBNORMAL) continue;
            for (ios_base::fmtflags extra : extras)
                for (ios_base::fmtflags adjust : adjusts)
                    for (int precision : {0, 1, 6, 17, 25})
                        for (int width : {0, 30}) {
                            // fixed | scientific together select hexfloat output, which the loop
                            // above skips for subnormals.
                            ios_base::fmtflags f = field | extra | adjust;
                            ASSERT_EQ(with(f, precision, width, '*', float128(d)), with(f, precision, width, '*', d))
                                << d << " flags " << f << " precision " << precision;
                        }
        }
    }
}

TEST(Stream, DefaultStreamPrintsSixCorrectlyRoundedDigits) {
    std::ostringstream os;
    os << float128(2.0) / float128(3.0) << ' ' << pair(1.0, -1e-20) << ' ' << float128(1e-5) << ' '
       << std::setprecision(32) << float128(1.0) / float128(3.0);
    // pair(1.0, -1e-20) prints "1": six significant digits round to 1.00000, and the default
    // floatfield drops trailing zeros.
    EXPECT_EQ(os.str(), "0.666667 1 1e-05 0.33333333333333333333333333333333");
    // the width is used once, like for double
    std::ostringstream os2;
    // setw affects only the next insertion and then resets to 0. So 1.5 is padded to "   1.5", and
    // 2.5 follows unpadded.
    os2 << std::setw(6) << float128(1.5) << float128(2.5);
    EXPECT_EQ(os2.str(), "   1.52.5");
}

TEST(Stream, ReadsBackWhatItWrites) {
    qtest::Rng rng(1515);
    for (int i = 0; i < 300; ++i) {
        double h = rng.log_uniform(1e-300, 1e300);
        const float128 x(rng.near(i % 2 ? -h : h));
        std::stringstream s;
        // 40 significant digits in scientific form are written, and reading them back must restore
        // both parts.
        s << std::scientific << std::setprecision(40) << x;
        float128 y;
        ASSERT_TRUE(s >> y) << s.str();
        double xh, xl, yh, yl;
        x.extract(xh, xl);
        y.extract(yh, yl);
        // Comparing bit patterns rather than values also catches a change in the sign of a zero
        // part.
        ASSERT_EQ(bits(xh), bits(yh)) << s.str();
        ASSERT_EQ(bits(xl), bits(yl)) << s.str();
    }
}

TEST(Stream, InputGrammarAndFailbit) {
    struct Case {
        const char *text;
        bool ok;
        const char *number;  // read with quadrel_from_string when ok
        const char *rest;    // what is left in the stream
    };
    const Case cases[] = {
        {"  1.5 rest", true, "1.5", " rest"},
        {"-2e3", true, "-2e3", ""},
        {"\t.5x", true, ".5", "x"},
        {"5.", true, "5", ""},
        {"1e", true, "1", ""},
        {"2.5e+3x", true, "2500", "x"},
        {"1.2.3", true, "1.2", ".3"},
        {"0.1000000000000000000000000000000000000001", true, "0.1000000000000000000000000000000000000001", ""},
        {"nan", true, "nan", ""},
        {"-INF", true, "-inf", ""},
        {"Infinity", true, "inf", "inity"},
        {"abc", false, nullptr, "abc"},
        {"", false, nullptr, ""},
        {"+", false, nullptr, ""},
        {".", false, nullptr, ""},
        {"-.e5", false, nullptr, "e5"},
        {"na", false, nullptr, ""},
        {"ni", false, nullptr, "i"},
    };
    // The rest column shows how far each read consumed. "1.2.3" stops at the second dot, leaving
    // ".3". "-.e5" consumes "-." before failing, leaving "e5". "Infinity" matches only "inf".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream is(c.text);
        // Starting from 7.0 makes the store of 0 on a failed read visible.
        float128 x(7.0);
        is >> x;
        EXPECT_EQ(!is.fail(), c.ok);
        if (c.ok) {
            const float128 want(quadrel_from_string(c.number));
            EXPECT_EQ(bits(x.data[0]), bits(want.data[0]));
            EXPECT_EQ(bits(x.data[1]), bits(want.data[1]));
        } else if (*c.text) {
            EXPECT_TRUE(x == 0.0);  // as for double: a failed read stores 0 (at the end: nothing)
        }
        is.clear();
        // The iterators read straight from the stream buffer, collecting every character the
        // extraction did not consume.
        std::string rest((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, c.rest);
    }
    // several values, then the end
    std::istringstream is("1 -2.5\n3e1");
    float128 a, b, c, d;
    // Reading "3e1" runs into the end of the text, which sets eofbit without failbit. The chain is
    // therefore still true, and the next read of d fails.
    EXPECT_TRUE(is >> a >> b >> c);
    EXPECT_TRUE(a == 1 && b == -2.5 && c == 30);
    EXPECT_TRUE(is.eof());
    EXPECT_FALSE(is >> d);
}

TEST(Stream, ComplexAsStdComplex) {
    std::ostringstream os;
    // The width applies to the whole text "(1,0.25)", 8 characters padded with '.' to 12. fixed
    // and precision 2 apply to both parts.
    os << complex128(0.5, -2.0) << ' ' << std::setw(12) << std::setfill('.') << complex128(1.0, 0.25) << ' '
       << std::fixed << std::setprecision(2) << complex128(float128(1.0) / float128(3.0), float128());
    EXPECT_EQ(os.str(), "(0.5,-2) ....(1,0.25) (0.33,0.00)");

    // Accepted forms are "(re,im)", "(re)" and a bare re, each with a zero imaginary part where it
    // is omitted. "(1,2" lacks its closing parenthesis, so that read fails.
    std::istringstream is("(1.5,-2) (3) 4 (1,2");
    complex128 z1, z2, z3, z4(9.0, 9.0);
    EXPECT_TRUE(is >> z1 >> z2 >> z3);
    EXPECT_TRUE(z1 == complex128(1.5, -2.0));
    EXPECT_TRUE(z2 == complex128(3.0, 0.0));
    EXPECT_TRUE(z3 == complex128(4.0, 0.0));
    EXPECT_FALSE(is >> z4);
    // A failed complex read leaves z4 as it was. The float128 read above instead stores 0 on
    // failure.
    EXPECT_TRUE(z4 == complex128(9.0, 9.0));  // unchanged on failure
}

}  // namespace
