// to_chars and from_chars over float128: shortest texts read back bit for bit
// and are shortest (MPFR reads every text and rounds the neighbours), printf
// forms equal MPFR's and std::to_chars of a double, the reader follows
// std::from_chars's grammar and its error returns.  Where fmt is found, its
// formatter prints as fmt prints a double.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <string>
#include <vector>

#include "mpfr_ref.h"
#include "quadrel_charconv.hpp"
#include "text_hard_values.h"
#if QUADREL_TEST_FMT
#include "quadrel_fmt.hpp"
#endif

using duon::float128;
using qtest::bits;

namespace {

float128 pair(double hi, double lo) { return float128(quadrel_from_hi_lo(hi, lo)); }

bool same(const float128 &a, const float128 &b) {
    return bits(a.data[0]) == bits(b.data[0]) && bits(a.data[1]) == bits(b.data[1]);
}

// The pair that text of x's value reads back to: hi + lo split by two-sum
// (the same pair for a normalised x).
float128 canonical(const float128 &x) {
    double hi = x.data[0], lo = x.data[1];
    if (hi == 0.0 && lo == 0.0) return pair(hi, 0.0);
    double s = hi + lo, v = s - hi;
    double e = (hi - (s - v)) + (lo - v);
    return pair(s, e == 0.0 ? 0.0 : e);
}

std::string show(const float128 &x) {
    char buf[64];
    snprintf(buf, sizeof buf, "(%a, %a)", x.data[0], x.data[1]);
    return buf;
}

// The pair MPFR reads from text: rounded at 20000 bits (past every digit of
// the texts here), then to hi and lo; normalised as the library's reader
// leaves it (hi + lo rounds to hi, a zero lo is +0).
float128 mpfr_read(const std::string &text) {
    qtest::Mp v(20000);
    mpfr_strtofr(v, text.c_str(), nullptr, 10, MPFR_RNDN);
    quadrel q = qtest::round_to_quadrel(v);
    double hi = q[0], lo = q[1];
    if (std::isfinite(hi)) {
        double s = hi + lo;
        lo = lo - (s - hi);
        hi = s;
    }
    return pair(hi, lo == 0.0 ? 0.0 : lo);
}

std::string to_text(float128 x) {
    char buf[2000];
    auto r = duon::to_chars(buf, buf + sizeof buf, x);
    EXPECT_EQ(r.ec, std::errc{});
    return std::string(buf, r.ptr);
}

std::string to_text(float128 x, std::chars_format fmt) {
    char buf[2000];
    auto r = duon::to_chars(buf, buf + sizeof buf, x, fmt);
    EXPECT_EQ(r.ec, std::errc{});
    return std::string(buf, r.ptr);
}

std::string to_text(float128 x, std::chars_format fmt, int precision) {
    std::vector<char> buf(5000);
    auto r = duon::to_chars(buf.data(), buf.data() + buf.size(), x, fmt, precision);
    EXPECT_EQ(r.ec, std::errc{});
    return std::string(buf.data(), r.ptr);
}

// The significant digits of a scientific text.
int significant_digits(const std::string &text) {
    int n = 0;
    for (char c : text) {
        if (c == 'e') break;
        n += c >= '0' && c <= '9';
    }
    return n;
}

// Pairs that test the search: random normalised pairs over the whole range
// of hi (subnormal to near overflow), and the hard cases of the stream tests.
std::vector<float128> pairs() {
    std::vector<float128> v = text_hard_values();
    for (float128 far : {pair(1.0, 1e-300), pair(1e300, 0x1p-1074), pair(0x1p-1022, 0x1p-1074), pair(1.0, 0x1p-53)})
        v.push_back(far);
    qtest::Rng rng(23);
    for (int i = 0; i < 300; ++i) {
        uint64_t field = 1 + rng.u64() % 2046;
        double h = qtest::from_bits((field << 52) | (rng.u64() >> 12));
        if (i % 2) h = -h;
        quadrel q = rng.near(h);
        if (std::isfinite(q[0])) v.push_back(float128(q));
    }
    for (int i = 0; i < 100; ++i) v.push_back(float128(rng.near(rng.log_uniform(1e-20, 1e20))));
    return v;
}

TEST(ToChars, ShortestReadsBackBitForBitAndIsShortest) {
    for (const float128 &y : pairs()) {
        const float128 x = canonical(y);
        SCOPED_TRACE(show(y));
        for (auto fmt : {std::chars_format::general, std::chars_format::fixed, std::chars_format::scientific}) {
            std::string text = to_text(x, fmt);
            float128 back;
            auto r = duon::from_chars(text.data(), text.data() + text.size(), back);
            ASSERT_EQ(r.ec, std::errc{}) << text;
            ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
            ASSERT_TRUE(same(back, x)) << text << " reads " << show(back);
            ASSERT_TRUE(same(mpfr_read(text), x)) << text << " MPFR reads " << show(mpfr_read(text));
        }
        // one digit fewer, rounded either way by MPFR, reads back to another pair
        std::string sci = to_text(x, std::chars_format::scientific);
        int n = significant_digits(sci);
        if (n < 2) continue;
        qtest::Mp v;
        qtest::set_exact(v, x.data);
        for (mpfr_rnd_t rnd : {MPFR_RNDD, MPFR_RNDU}) {
            mpfr_exp_t e;
            char *digits = mpfr_get_str(nullptr, &e, 10, (size_t)(n - 1), v, rnd);
            std::string shorter = std::string(digits) + "e" + std::to_string(e - (n - 1));
            mpfr_free_str(digits);
            ASSERT_FALSE(same(mpfr_read(shorter), x)) << sci << " is not shortest: " << shorter;
        }
    }
}

TEST(ToChars, ShortestFormsAsStdToCharsForDouble) {
    struct Case {
        float128 x;
        std::chars_format fmt;
        const char *text;
    };
    const auto general = std::chars_format::general, fixed = std::chars_format::fixed,
               sci = std::chars_format::scientific;
    const Case cases[] = {
        // a zero lo pins the value to the exact double
        {float128(0.1), general, "0.1000000000000000055511151231257827021181583404541015625"},
        {pair(0.1, -5.551115123125783e-18), general, "0.1"},
        {float128(1.0) / float128(3.0), general, "0.333333333333333333333333333333332"},
        {float128(1.0) / float128(3.0), sci, "3.33333333333333333333333333333332e-01"},
        {pair(1e23, 0.0), fixed, "99999999999999991611392"},  // the exact integer, as for double
        {pair(1e23, 0.0), general, "99999999999999991611392"},
        {pair(1e23, 1.0), general, "99999999999999991611393"},
        {pair(1e23, 0.5), sci, "9.99999999999999916113925e+22"},
        {float128(1e22), general, "1e+22"},
        {float128(123.0), general, "123"},
        {float128(123.0), sci, "1.23e+02"},
        {float128(-0.5), fixed, "-0.5"},
        {float128(0.0001), general, "0.000100000000000000004792173602385929598312941379845142364501953125"},
        {float128(0.0), general, "0"},
        {float128(-0.0), sci, "-0e+00"},
        {-float128(0.0), fixed, "-0"},
        {pair(1.0, 1.0), general, "2"},  // not normalised: the pair of its value
        {pair(NAN, 0.0), general, "nan"},
        {pair(-NAN, 0.0), fixed, "-nan"},
        {pair(-INFINITY, 0.0), sci, "-inf"},
        {pair(1.0, INFINITY), general, "inf"},
    };
    for (const Case &c : cases) EXPECT_EQ(to_text(c.x, c.fmt), c.text) << show(c.x);
    // without a format: the shorter of fixed and scientific, fixed on a tie
    EXPECT_EQ(to_text(float128(1e22)), "1e+22");
    EXPECT_EQ(to_text(float128(100.0)), "100");
    EXPECT_EQ(to_text(float128(1e5)), "1e+05");
    EXPECT_EQ(to_text(pair(0.1, -5.551115123125783e-18)), "0.1");
    EXPECT_EQ(to_text(float128(1.0) / float128(3.0)), "0.333333333333333333333333333333332");
}

TEST(ToChars, PrecisionFormsArePrintfsDigits) {
    const int precisions[] = {0, 1, 6, 17, 32, 40, 1200, 3000};
    for (const float128 &x : pairs()) {
        if (std::fabs(x.data[0]) < 1e-30 || std::fabs(x.data[0]) > 1e30) continue;  // keeps %f short
        SCOPED_TRACE(show(x));
        for (int p : precisions) {
            for (auto [fmt, conv] : {std::pair{std::chars_format::fixed, 'f'}, std::pair{std::chars_format::scientific, 'e'},
                                     std::pair{std::chars_format::general, 'g'}}) {
                qtest::Mp v;
                qtest::set_exact(v, x.data);
                std::string conversion = std::string("%.*R") + conv;
                std::vector<char> ref(5000);
                mpfr_snprintf(ref.data(), ref.size(), conversion.c_str(), p, v.v);
                ASSERT_EQ(to_text(x, fmt, p), ref.data()) << conv << " precision " << p;
            }
        }
    }
    // doubles: every form, hex included, as std::to_chars prints them (but
    // for subnormals, which hex prints normalised, 1.xp-1024 for 0.4xp-1022)
    qtest::Rng rng(7);
    for (int i = 0; i < 200; ++i) {
        double d = qtest::from_bits(rng.u64());
        if (std::isnan(d) || std::fabs(d) > 1e300 || std::fabs(d) < DBL_MIN) continue;
        for (auto fmt : {std::chars_format::fixed, std::chars_format::scientific, std::chars_format::general,
                         std::chars_format::hex}) {
            for (int p : {-1, 0, 1, 3, 12, 13, 20}) {
                if (fmt == std::chars_format::fixed && std::fabs(d) < 1e-20) continue;
                char ref[2000];
                auto r = std::to_chars(ref, ref + sizeof ref, d, fmt, p);
                ASSERT_EQ(to_text(float128(d), fmt, p), std::string(ref, r.ptr)) << d << " precision " << p;
            }
            if (fmt != std::chars_format::hex) continue;
            char ref[64];
            auto r = std::to_chars(ref, ref + sizeof ref, d, fmt);
            ASSERT_EQ(to_text(float128(d), fmt), std::string(ref, r.ptr)) << d;
        }
    }
}

TEST(ToChars, TooSmallABufferGivesValueTooLarge) {
    const float128 third = float128(1.0) / float128(3.0);
    struct Call {
        const char *name;
        std::to_chars_result (*f)(char *, char *, float128);
    };
    const Call calls[] = {
        {"plain", [](char *a, char *b, float128 x) { return duon::to_chars(a, b, x); }},
        {"fixed", [](char *a, char *b, float128 x) { return duon::to_chars(a, b, x, std::chars_format::fixed); }},
        {"hex", [](char *a, char *b, float128 x) { return duon::to_chars(a, b, x, std::chars_format::hex); }},
        {"e40", [](char *a, char *b, float128 x) { return duon::to_chars(a, b, x, std::chars_format::scientific, 40); }},
        {"f3000", [](char *a, char *b, float128 x) { return duon::to_chars(a, b, x, std::chars_format::fixed, 3000); }},
    };
    for (const float128 &x : {third, -float128(1e300), pair(NAN, 0.0)}) {
        for (const Call &c : calls) {
            std::vector<char> buf(4000);
            auto full = c.f(buf.data(), buf.data() + buf.size(), x);
            ASSERT_EQ(full.ec, std::errc{});
            size_t n = (size_t)(full.ptr - buf.data());
            for (size_t size : {(size_t)0, (size_t)1, n / 2, n - 1}) {
                auto r = c.f(buf.data(), buf.data() + size, x);
                EXPECT_EQ(r.ec, std::errc::value_too_large) << c.name << " size " << size;
                EXPECT_EQ(r.ptr, buf.data() + size) << c.name;
            }
            auto exact = c.f(buf.data(), buf.data() + n, x);
            EXPECT_EQ(exact.ec, std::errc{}) << c.name;
            EXPECT_EQ(exact.ptr, buf.data() + n) << c.name;
        }
    }
}

TEST(FromChars, GrammarAndErrorsAsStdFromCharsForDouble) {
    struct Case {
        const char *text;
        std::chars_format fmt;
    };
    const auto general = std::chars_format::general, fixed = std::chars_format::fixed,
               sci = std::chars_format::scientific;
    const Case cases[] = {
        {"1.5", general},     {".5", general},       {"5.", general},         {"0.5e1", general},
        {"1e", general},      {"1e-", general},      {"1e+5x", general},      {"2.5E+3x", general},
        {"1.2.3", general},   {"-0", general},       {"-0.0e10", general},    {"00012", general},
        {"+1", general},      {" 1", general},       {"", general},           {"-", general},
        {".", general},       {"e5", general},       {"-.e1", general},       {"0x10", general},
        {"1e5", fixed},       {"1.25", fixed},       {"1e5", sci},            {"1.5", sci},
        {"1e", sci},          {"-7.5e-3", sci},      {"inf", general},        {"-Infinity!", general},
        {"infinit", general}, {"INF", fixed},        {"nan", general},        {"-NaN", general},
        {"nan(abc_1)", general}, {"nan(abc", general}, {"nan()", sci},        {"na", general},
        {"1e400", general},   {"-1e400", general},   {"1e-400", general},     {"1e99999999999999999999", general},
        {"0e99999", general}, {"1e-99999999999999999999", general},           {"4.9e-324", general},
        {"1.7976931348623157e308", general},         {"123456789012345678901234567890", general},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const char *end = c.text + strlen(c.text);
        double d = 42.0;
        auto want = std::from_chars(c.text, end, d, c.fmt);
        float128 x = pair(42.0, 1e-20);
        auto got = duon::from_chars(c.text, end, x, c.fmt);
        EXPECT_EQ(got.ec, want.ec);
        EXPECT_EQ(got.ptr - c.text, want.ptr - c.text);
        if (got.ec != std::errc{}) {
            EXPECT_TRUE(same(x, pair(42.0, 1e-20)));  // untouched
            continue;
        }
        // hi is the double nearest the value, as std reads it
        EXPECT_EQ(bits(x.data[0]), bits(d));
        if (std::isfinite(d)) {
            std::string digits(c.text, got.ptr);
            EXPECT_TRUE(same(x, mpfr_read(digits)) || (d == 0.0 && x.data[1] == 0.0)) << show(x);
        } else {
            EXPECT_EQ(bits(x.data[1]), bits(0.0));
        }
    }
    // a finite value that underflows double in hi: std says out of range, and
    // so does the pair; one std still reads as a subnormal the pair reads too
    float128 x;
    const char tiny[] = "3e-320";
    EXPECT_EQ(duon::from_chars(tiny, tiny + 6, x).ec, std::errc{});
    EXPECT_EQ(x.data[0], 3e-320);
    // hex is not read
    const char hex[] = "1p3";
    EXPECT_EQ(duon::from_chars(hex, hex + 3, x, std::chars_format::hex).ec, std::errc::invalid_argument);
}

TEST(FromChars, LongTextsAreCorrectlyRounded) {
    std::vector<std::string> texts = {"1.00000000000000000000000000000001"};
    // 1 + 2^-53 + 2^-107: hi rounds up and the rest -2^-53 + 2^-107 lies
    // halfway between two doubles; written out exactly it is a tie, and a
    // nonzero digit far past the 1400 digits kept decides it
    qtest::Mp v(3000);
    mpfr_set_d(v, 1.0, MPFR_RNDN);
    mpfr_add_d(v, v, 0x1p-53, MPFR_RNDN);
    mpfr_add_d(v, v, 0x1p-107, MPFR_RNDN);
    char *s = nullptr;
    mpfr_asprintf(&s, "%.200Rf", v.v);
    std::string exact = s;
    mpfr_free_str(s);
    texts.push_back(exact);
    texts.push_back(exact + std::string(2000, '0') + "1");
    texts.push_back(std::string(1500, '0') + "." + std::string(1500, '0') + "12345678901234567890123456789012345e1501");
    texts.push_back("0." + std::string(1398, '9') + "5" + std::string(600, '0') + "1");
    for (const std::string &text : texts) {
        float128 x;
        auto r = duon::from_chars(text.data(), text.data() + text.size(), x);
        ASSERT_EQ(r.ec, std::errc{});
        EXPECT_EQ(r.ptr, text.data() + text.size());
        EXPECT_TRUE(same(x, mpfr_read(text))) << text.substr(0, 60) << " reads " << show(x) << ", MPFR "
                                              << show(mpfr_read(text));
    }
}

#if QUADREL_TEST_FMT
TEST(FmtFormatter, OptionsAsForDouble) {
    // doubles whose exact text is also their shortest: every form, padding
    // and sign compares with fmt's own output for the double
    const double values[] = {2.5, -1234.5625, 0.0, -0.0, 1e22, 3.0517578125e-05, INFINITY, -NAN};
    const char *formats[] = {"{}",     "{:e}",   "{:.3e}",  "{:E}",      "{:f}",       "{:.0f}",    "{:#.0f}",
                           "{:g}",   "{:#g}",  "{:.10G}", "{:a}",      "{:.3A}",     "{:#a}",     "{:+}",
                           "{: .2f}", "{:.3}", "{:#.3}",  "{:*^20.4f}", "{:<12}",    "{:>12}",    "{:012.3e}",
                           "{:+012.3e}", "{:08}", "{:-^9}", "{:^+10.1e}", "{:x<10}"};
    for (double d : values) {
        for (const char *format : formats) {
            EXPECT_EQ(fmt::format(fmt::runtime(format), float128(d)), fmt::format(fmt::runtime(format), d))
                << format << " " << d;
        }
    }
    // pairs: the digits of to_chars and quadrel_format
    const float128 third = float128(1.0) / float128(3.0);
    char buf[128];
    EXPECT_EQ(fmt::format("{}", third), std::string(buf, duon::to_chars(buf, buf + sizeof buf, third).ptr));
    quadrel_format(buf, sizeof buf, third.data, 'e', 40, 0);
    EXPECT_EQ(fmt::format("{:.40e}", third), buf);
    EXPECT_EQ(fmt::format("{:>40.30f}", -third), std::string(7, ' ') + "-0.333333333333333333333333333333");
    EXPECT_EQ(fmt::format("{:+015a}", float128(2.5)), "+0x0000001.4p+1");  // zeros after the 0x, as printf
    EXPECT_THROW((void)fmt::format(fmt::runtime("{:L}"), third), fmt::format_error);
    EXPECT_THROW((void)fmt::format(fmt::runtime("{:{}}"), third, 5), fmt::format_error);
    EXPECT_THROW((void)fmt::format(fmt::runtime("{:.e}"), third), fmt::format_error);
}
#endif

}  // namespace
