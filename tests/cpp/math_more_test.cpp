// quadrel_math_more.h against MPFR: the logarithms, exponentials, cube root,
// hypotenuse and inverse hyperbolic functions on random arguments over their
// domains and at their hard points, the exact functions (rint, floored
// division and remainder, modf, frexp) exactly, special values as <cmath>
// gives them for double, the new constants bit for bit, and the batch forms
// bit for bit at both widths.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "mpfr_ref.h"
#include "quadrel_batch_more.h"
#include "quadrel_checks.h"
#include "quadrel_math_more.h"

using namespace qtest;

namespace {

// a full double-double near d: d / 3 in double-double
quadrel wide(double d) { return quadrel_div(q(d), q(3.0)); }

// One accuracy row: the function under test, the MPFR function it is checked against, a generator
// of double arguments and the bound on the largest relative error seen.
struct Case {
    const char *name;
    quadrel (*f)(quadrel);
    int (*ref)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
    std::function<double(std::mt19937_64 &)> arg;
    double bound;  // units of 2^-106
};

// Draws u uniformly in [lo, hi) and returns 10^u, so every decade is equally likely; for example
// lo = -20 and hi = -0.6 gives values from 1e-20 up to about 0.25.
double log_uniform(std::mt19937_64 &g, double lo, double hi) {
    return std::pow(10.0, std::uniform_real_distribution<double>(lo, hi)(g));
}
// Takes one generator draw for the sign. In calls like either_sign(g, log_uniform(g, ...)) the
// magnitude is drawn first, so the sequence stays fixed for a given seed.
double either_sign(std::mt19937_64 &g, double v) { return (g() & 1) ? v : -v; }

// Gives mpfr_exp2 a plain function of the pointer type that Case::ref expects.
int mpfr_exp2_ref(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t m) { return mpfr_exp2(r, x, m); }

// The "near 1" rows take 1 ± 10^u to force cancellation in the argument. The atanh row takes 1 -
// 10^u with u in [-15, -0.05], which gives magnitudes from about 0.109 up to 1 - 1e-15, just
// inside the poles. Every argument then goes through wide(), so its trailing part is nonzero.
const Case kCases[] = {
    {"log2 wide", quadrel_log2, mpfr_log2, [](auto &g) { return log_uniform(g, -300, 300); }, 12},
    {"log2 near 1", quadrel_log2, mpfr_log2, [](auto &g) { return 1.0 + either_sign(g, log_uniform(g, -20, -0.6)); }, 12},
    {"log10 wide", quadrel_log10, mpfr_log10, [](auto &g) { return log_uniform(g, -300, 300); }, 12},
    {"log10 near 1", quadrel_log10, mpfr_log10, [](auto &g) { return 1.0 + either_sign(g, log_uniform(g, -20, -0.6)); }, 12},
    {"log1p near 0", quadrel_log1p, mpfr_log1p, [](auto &g) { return either_sign(g, log_uniform(g, -40, -0.6)); }, 6},
    {"log1p wide", quadrel_log1p, mpfr_log1p, [](auto &g) { return std::uniform_real_distribution<double>(-0.99, 1e3)(g); }, 16},
    // 10^6 samples reach 6.07 units (tools/accuracy_sweep.sh)
    {"expm1 near 0", quadrel_expm1, mpfr_expm1, [](auto &g) { return either_sign(g, log_uniform(g, -40, -0.47)); }, 8},
    {"expm1 to 3", quadrel_expm1, mpfr_expm1, [](auto &g) { return std::uniform_real_distribution<double>(-3, 3)(g); }, 16},
    {"exp2", quadrel_exp2, mpfr_exp2_ref, [](auto &g) { return std::uniform_real_distribution<double>(-1020, 1020)(g); }, 6},
    {"cbrt", quadrel_cbrt, mpfr_cbrt, [](auto &g) { return either_sign(g, log_uniform(g, -305, 305)); }, 4},
    {"asinh", quadrel_asinh, mpfr_asinh, [](auto &g) { return either_sign(g, log_uniform(g, -20, 300)); }, 12},
    {"acosh near 1", quadrel_acosh, mpfr_acosh, [](auto &g) { return 1.0 + log_uniform(g, -30, 0.3); }, 12},
    {"acosh wide", quadrel_acosh, mpfr_acosh, [](auto &g) { return log_uniform(g, 0.3, 300); }, 12},
    {"atanh", quadrel_atanh, mpfr_atanh, [](auto &g) { return either_sign(g, 1.0 - log_uniform(g, -15, -0.05)); }, 14},
    {"atanh near 0", quadrel_atanh, mpfr_atanh, [](auto &g) { return either_sign(g, log_uniform(g, -30, -0.5)); }, 14},
};

// The fixed seed makes failures reproducible. The reference takes the exact quadrel input and is
// computed at 300 bits, so the measured error belongs to c.f alone.
TEST(MathMore, AccurateOverEachDomainAgainstMpfr) {
    std::mt19937_64 g(7);
    for (const Case &c : kCases) {
        ErrorStats stats;
        for (int i = 0; i < 2000; ++i) {
            quadrel x = wide(c.arg(g));
            Mp ex, ref(300);
            set_exact(ex, x);
            c.ref(ref, ex, MPFR_RNDN);
            stats.add(rel_err_units(c.f(x), ref));
        }
        // The row name is streamed so that a failure says which domain broke; the maximum is also
        // recorded as a test property for reports.
        EXPECT_LT(stats.max, c.bound) << c.name;
        RecordProperty(c.name, std::to_string(stats.max));
    }
}

// a reaches 1e300, so squaring it would overflow a double. b is a divided by 10^t with t drawn
// from 0.001 to about 31.6, so b can fall to about 1e-312, well into the subnormals. This tests
// that the scaling keeps both ends representable.
TEST(MathMore, HypotNeverOverflowsNorUnderflows) {
    std::mt19937_64 g(8);
    ErrorStats stats;
    for (int i = 0; i < 2000; ++i) {
        double e = std::uniform_real_distribution<double>(-280, 300)(g);
        quadrel a = wide(either_sign(g, std::pow(10.0, e))), b = wide(either_sign(g, std::pow(10.0, e - log_uniform(g, -3, 1.5))));
        Mp ea, eb, ref(300);
        set_exact(ea, a);
        set_exact(eb, b);
        mpfr_hypot(ref, ea, eb, MPFR_RNDN);
        stats.add(rel_err_units(quadrel_hypot(a, b), ref));
    }
    // the square root alone reaches 8.9 units; 10^6 samples of hypot 9.5
    // (tools/accuracy_sweep.sh)
    EXPECT_LT(stats.max, 12);
}

// Every power of two, including the subnormal 2^-1074, must give exactly n with a zero second
// part. Powers of ten up to 10^45 are built exactly at 400 bits before rounding to quadrel, and
// log10 must return exactly n. exp2 is checked at every third integer exponent.
TEST(MathMore, ExactPowersGiveExactLogarithms) {
    for (int n = -1074; n <= 1023; ++n) expect_bits(quadrel_log2(q(std::ldexp(1.0, n))), n, 0.0, "log2");
    Mp p(400);
    for (int n = 0; n <= 45; ++n) {
        mpfr_ui_pow_ui(p, 10, n, MPFR_RNDN);
        expect_bits(quadrel_log10(round_to_quadrel(p)), n, 0.0, "log10");
    }
    for (int n = -1074; n <= 1023; n += 3) expect_bits(quadrel_exp2(q(n)), std::ldexp(1.0, n), 0.0, "exp2");
}

// The dividend runs up to about 1e40/3 and the divisor down to about 1e-5/3, so quotients reach
// roughly 2^150. The division, floor and a - floor*b are done at 2400 bits so that the floor is
// decided correctly.
TEST(MathMore, RintFloorDivideAndRemainderAreExact) {
    std::mt19937_64 g(9);
    for (int i = 0; i < 3000; ++i) {
        quadrel a = wide(either_sign(g, log_uniform(g, -5, 40))), b = wide(either_sign(g, log_uniform(g, -5, 5)));
        Mp ea, eb, quot(2400), fl(2400), rem(2400);
        set_exact(ea, a);
        set_exact(eb, b);
        mpfr_div(quot, ea, eb, MPFR_RNDN);  // exact enough to floor: 2400 bits
        mpfr_floor(fl, quot);
        mpfr_mul(rem, fl, eb, MPFR_RNDN);
        mpfr_sub(rem, ea, rem, MPFR_RNDN);
        quadrel m, fd = quadrel_floor_divide_mod(a, b, &m);
        // A zero remainder may come back as either signed zero, so only the leading part is
        // checked to be zero in that case.
        EXPECT_TRUE(same_bits(m, round_to_quadrel(rem)) || (mpfr_zero_p(rem) && hi_of(m) == 0.0));
        // The floored quotient is compared only strictly within ±2^100, because larger integers
        // need not fit the roughly 106 significant bits of a double-double.
        if (mpfr_cmp_d(fl, 0x1p100) < 0 && mpfr_cmp_d(fl, -0x1p100) > 0) {
            Mp fd_exact;
            set_exact(fd_exact, fd);
            EXPECT_EQ(mpfr_cmp(fd_exact, fl), 0);
        }
        // mpfr_rint with MPFR_RNDN rounds halves to even, so quadrel_rint must do the same. Both
        // are compared exactly.
        Mp r(2400), ri;
        mpfr_rint(r, ea, MPFR_RNDN);
        set_exact(ri, quadrel_rint(a));
        EXPECT_EQ(mpfr_cmp(ri, r), 0);
        // whole + frac is summed at 2400 bits, where it is exact, and must equal a; this is
        // checked only when the leading part is below 2^52.
        quadrel whole, frac = quadrel_modf(a, &whole);
        Mp sum(2400), ef;
        set_exact(sum, whole);
        set_exact(ef, frac);
        mpfr_add(sum, sum, ef, MPFR_RNDN);
        if (std::fabs(hi_of(a)) < 0x1p52) EXPECT_EQ(mpfr_cmp(sum, ea), 0);
        // The mantissa scaled back by e must reproduce a bit for bit. The range allows 1.0 as the
        // leading part, since a leading 1 with a negative trailing part still stands for a value
        // below 1.
        int e;
        quadrel mant = quadrel_frexp(a, &e);
        EXPECT_TRUE(same_bits(_quadrel_ldexp(mant, e), a));
        EXPECT_TRUE(std::fabs(hi_of(mant)) >= 0.5 && std::fabs(hi_of(mant)) <= 1.0);
    }
}

// the special values of C's functions for double, on the leading part
TEST(MathMore, SpecialValuesAsCmath) {
    // The arguments include both signed zeros and the smallest subnormal.
    const double args[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, 1.0, -1.0, 2.0, -2.0, 0.5, 5e-324};
    struct {
        quadrel (*f)(quadrel);
        double (*c)(double);
    } unary[] = {{quadrel_log2, std::log2}, {quadrel_log10, std::log10}, {quadrel_log1p, std::log1p},
                 {quadrel_expm1, std::expm1}, {quadrel_exp2, std::exp2},   {quadrel_cbrt, std::cbrt},
                 {quadrel_asinh, std::asinh}, {quadrel_acosh, std::acosh}, {quadrel_atanh, std::atanh},
                 {quadrel_rint, std::rint},   {quadrel_fabs, std::fabs}};
    // A NaN result need only be NaN. Infinite, zero and integral results, such as log2(2) = 1 or
    // the sign of cbrt(-0.0), must match bit for bit. Anything else must lie within
    // 2·|want|·2^-52, for example about 1.3e-16 around log10(0.5).
    for (const auto &u : unary)
        for (double x : args) {
            double got = hi_of(u.f(q(x))), want = u.c(x);
            if (std::isnan(want)) EXPECT_TRUE(std::isnan(got)) << x;
            else if (std::isinf(want) || want == 0.0 || want == std::rint(want)) EXPECT_EQ(bits(got), bits(want)) << x;
            else EXPECT_NEAR(got, want, 2 * std::fabs(want) * 0x1p-52) << x;
        }
    // All 121 pairs are tried. Where std::hypot is infinite the result must be +INFINITY, for
    // example hypot(INFINITY, NAN), even when the other operand is NaN.
    for (double a : args)
        for (double b : args) {
            double h = hi_of(quadrel_hypot(q(a), q(b)));
            if (std::isnan(std::hypot(a, b))) EXPECT_TRUE(std::isnan(h));
            else if (std::isinf(std::hypot(a, b))) EXPECT_EQ(h, INFINITY);
            else EXPECT_NEAR(h, std::hypot(a, b), std::hypot(a, b) * 0x1p-52);
            EXPECT_EQ(bits(hi_of(quadrel_copysign(q(a), q(b)))), bits(std::copysign(a, b)));
        }
}

// The four rows compute 1/ln 2, 1/ln 10, pi/180 and 180/pi in MPFR, selected by `which`. Each
// rounded result must equal the stored raw pair exactly.
TEST(MathMore, ConstantsAreCorrectlyRounded) {
    Mp ln2, ln10, pi, v;
    mpfr_const_log2(ln2, MPFR_RNDN);
    mpfr_set_ui(ln10, 10, MPFR_RNDN);
    mpfr_log(ln10, ln10, MPFR_RNDN);
    mpfr_const_pi(pi, MPFR_RNDN);
    const struct { const double *raw; int which; } rows[] = {
        {_quadrel_inv_ln2_raw, 0}, {_quadrel_inv_ln10_raw, 1}, {_quadrel_rad_per_deg_raw, 2}, {_quadrel_deg_per_rad_raw, 3}};
    for (const auto &r : rows) {
        if (r.which == 0) mpfr_ui_div(v, 1, ln2, MPFR_RNDN);
        if (r.which == 1) mpfr_ui_div(v, 1, ln10, MPFR_RNDN);
        if (r.which == 2) mpfr_div_ui(v, pi, 180, MPFR_RNDN);
        if (r.which == 3) mpfr_ui_div(v, 180, pi, MPFR_RNDN);
        EXPECT_TRUE(same_bits(_quadrel_from_raw(r.raw), round_to_quadrel(v))) << r.which;
    }
}

// every remainder of both widths' blocks, specials and exact powers among them
TEST(MathMore, BatchFormsMatchTheScalarFunctionsAtBothWidths) {
    // Inputs are interleaved leading and trailing parts, 2200 doubles for 1100 values.
    std::mt19937_64 g(10);
    std::vector<double> x;
    const double special[] = {0.0,   -0.0, INFINITY, -INFINITY, NAN,  1.0,  8.0,     1e22,   1000.0, -3.0,
                              1025.0, -1100.5, 0.5, -1.0,     1e-20, 0.34, 0.4, -0.28, 2.0,  0x1p61, -90.0};
    const int specials = sizeof special / sizeof special[0];
    for (int i = 0; i < 1100; ++i) {
        // Every 7th value cycles through the special list; the rest are full double-double values
        // spanning 1e-3 to 1e3.
        quadrel v = (i % 7 == 0) ? q(special[(i / 7) % specials]) : wide(either_sign(g, log_uniform(g, -3, 3)));
        x.push_back(hi_of(v));
        x.push_back(lo_of(v));
    }
    struct { void (*batch)(const double *, double *, size_t); quadrel (*f)(quadrel); } rows[] = {
        {quadrel_batch_log2, quadrel_log2},   {quadrel_batch_log10, quadrel_log10}, {quadrel_batch_exp2, quadrel_exp2},
        {quadrel_batch_log1p, quadrel_log1p}, {quadrel_batch_expm1, quadrel_expm1}, {quadrel_batch_asinh, quadrel_asinh},
        {quadrel_batch_acosh, quadrel_acosh}, {quadrel_batch_atanh, quadrel_atanh}, {quadrel_batch_sign, quadrel_sign},
        {quadrel_batch_reciprocal, quadrel_reciprocal}};
    // Each function runs twice, once with SSE2 forcing off and once with it on.
    for (bool sse2 : {false, true}) {
        quadrel_batch_force_sse2(sse2);
        for (const auto &r : rows)
            for (size_t n : {size_t(1), size_t(3), size_t(7), size_t(17), size_t(129), size_t(300), size_t(1100)}) {
                // in_place starts as a copy of the first n values and is used as both input and
                // output, so aliasing must give the same bits as a separate output buffer.
                std::vector<double> out(2 * n), in_place(x.begin(), x.begin() + 2 * n);
                r.batch(x.data(), out.data(), n);
                r.batch(in_place.data(), in_place.data(), n);
                for (size_t i = 0; i < n; ++i) {
                    quadrel want = r.f(q(x[2 * i], x[2 * i + 1]));
                    EXPECT_TRUE(same_bits(q(out[2 * i], out[2 * i + 1]), want)) << i;
                    EXPECT_TRUE(same_bits(q(in_place[2 * i], in_place[2 * i + 1]), want)) << i;
                }
            }
    }
    // Turns forcing back off so later tests do not inherit the SSE2 setting.
    quadrel_batch_force_sse2(false);
}

// Operands of every size and of like size (where hypot scales and pow's
// products stay finite), equal pairs (nextafter gives y), neighbours of the
// largest value and of zero, negative bases with integral exponents.
TEST(MathMore, BatchBinaryFormsMatchTheScalarFunctionsAtBothWidths) {
    // The later assignments below override the earlier ones. For example, i = 0 meets every branch
    // and ends as the i % 13 pair: a base between about 0.033 and 3.3 and an integral exponent
    // from 0 to 99.
    std::mt19937_64 g(11);
    const double special[] = {0.0,  -0.0, INFINITY, -INFINITY, NAN,  1e300, 1e-300, 4.9e-324,
                              -3.0, 2.0,  -2.0,     DBL_MAX,   -DBL_MAX, 0x1p-969, 1.0};
    const size_t specials = sizeof special / sizeof special[0], n = 1100;
    std::vector<double> a, b;
    for (size_t i = 0; i < n; ++i) {
        quadrel x = (i % 5 == 0) ? q(special[(i / 5) % specials]) : wide(either_sign(g, log_uniform(g, -300, 300)));
        quadrel y = (i % 7 == 0) ? q(special[(i / 7) % specials]) : wide(either_sign(g, log_uniform(g, -300, 300)));
        // y becomes x's leading part times 10^u with u in [-20, 0], so it is of like size or
        // smaller.
        if (i % 3 == 0) y = wide(hi_of(x) * log_uniform(g, -20, 0));
        // Equal operands, where nextafter must return y.
        if (i % 11 == 0) y = x;
        if (i % 13 == 0) x = wide(log_uniform(g, -1, 1)), y = q(std::trunc(log_uniform(g, -1, 2)));
        a.push_back(hi_of(x)), a.push_back(lo_of(x));
        b.push_back(hi_of(y)), b.push_back(lo_of(y));
    }
    struct { void (*batch)(const double *, const double *, double *, size_t); quadrel (*f)(quadrel, quadrel); } rows[] = {
        {quadrel_batch_hypot, quadrel_hypot}, {quadrel_batch_nextafter, quadrel_nextafter},
        {quadrel_batch_pow, quadrel_pow}};
    for (bool sse2 : {false, true}) {
        quadrel_batch_force_sse2(sse2);
        for (const auto &r : rows)
            for (size_t len : {size_t(1), size_t(3), size_t(5), size_t(17), size_t(129), size_t(n)}) {
                std::vector<double> out(2 * len), in_place(a.begin(), a.begin() + 2 * len);
                r.batch(a.data(), b.data(), out.data(), len);
                // Only the first operand's buffer is aliased with the output; b stays a separate
                // input.
                r.batch(in_place.data(), b.data(), in_place.data(), len);
                for (size_t i = 0; i < len; ++i) {
                    quadrel want = r.f(q(a[2 * i], a[2 * i + 1]), q(b[2 * i], b[2 * i + 1]));
                    EXPECT_TRUE(same_bits(q(out[2 * i], out[2 * i + 1]), want)) << i;
                    EXPECT_TRUE(same_bits(q(in_place[2 * i], in_place[2 * i + 1]), want)) << i;
                }
            }
    }
    // Leaves SSE2 forcing off after the test.
    quadrel_batch_force_sse2(false);
}

}  // namespace
