// Accuracy of sin, cos, tan, atan, atan2, asin and acos against MPFR on
// random arguments over the whole domain, by range.  Relative errors are in
// units of 2^-106 (1.23e-32); absolute errors are plain.  Each case asserts
// the bound the functions promise for every sample of its range, the bound
// column of docs/accuracy.md (whose maxima come from 10^6 samples per range,
// tools/accuracy_sweep.sh).  With
// QUADREL_ERROR_TABLE set, each range prints one row of the error table
// (tools/error_table.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

#include "mpfr_ref.h"
#include "quadrel.h"
#include "quadrel_math.h"

using qtest::hi_of;
using qtest::lo_of;
using qtest::draw;
using qtest::Mp;
using qtest::set_argument;
using qtest::Range;

namespace {

typedef int (*MpfrFn)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

const double kUnit = 0x1p-106;  // 1.23e-32



enum Measure { kRelative, kAbsolute };

const char *unit_name(Measure how) { return how == kRelative ? "rel 2^-106" : "abs"; }

double error_of(quadrel y, mpfr_t ref, Measure how) {
    return how == kRelative ? qtest::rel_err_units(y, ref) : qtest::abs_err(y, ref);
}

// The bound of one sample, in the unit of the measure, from the leading part
// of the argument and the exact result.
typedef std::function<double(double x_hi, double exact)> Bound;

void check_unary(const char *fname, quadrel (*f)(quadrel), MpfrFn ref_fn, const Range &r, Measure how,
                 const Bound &bound, int n = 10000, uint64_t seed = 6) {
    qtest::Rng rng(seed);
    qtest::ErrorStats stats;
    int failures = 0;
    for (int i = 0; i < n; ++i) {
        quadrel x = draw(rng, r);
        Mp in, ref;
        set_argument(in, x);
        ref_fn(ref, in, MPFR_RNDN);
        quadrel y = f(x);
        double e = error_of(y, ref, how);
        stats.add(e);
        double b = bound(hi_of(x), mpfr_get_d(ref, MPFR_RNDN));
        if (!(e <= b) && failures++ < 5)
            ADD_FAILURE() << fname << " " << r.name << ": x = (" << hi_of(x) << ", " << lo_of(x) << ") error " << e
                          << " " << unit_name(how) << " above " << b;
    }
    qtest::report_row(fname, r.name, unit_name(how), stats);
}

// Sine and cosine: about 2e-32 relative on [-1, 1] (bounded here by 6e-32,
// three times that; 4.8e-32 the largest of 10^6 samples); beyond, the reduction
// by the double-double pi/2 leaves an absolute error growing with |x|
// (about 1e-30 near 100): the rounding of k * pi_over_2_lo and the error of
// pi_over_2 itself, both near |x| 2^-106.  From 2^20 pi/2 on, the reduction
// by the digits of 2/pi keeps the absolute error below 1e-30.
const double kSinCosBound = 6e-32;
const double kExactReduction = 1647099.3291652855;  // 2^20 * pi_over_2_hi
Bound sincos_relative() {
    return [](double, double) { return kSinCosBound / kUnit; };
}
Bound sincos_absolute() {
    return [](double h, double) {
        double ax = std::fabs(h);
        if (ax > kExactReduction) return 1e-30;
        return kSinCosBound + ax * 0x1p-104;
    };
}
// The tangent is the quotient of the two: the relative errors of both and of
// quadrel_div (2^-102) add up, and an absolute error d of both gives
// d (1/|sin x| + 1/|cos x|) relative.
Bound tan_relative() {
    return [](double h, double) {
        double ax = std::fabs(h);
        double d = ax > kExactReduction ? 1e-30 : kSinCosBound + ax * 0x1p-104;
        if (ax > 1.0) return (d * (1.0 / std::fabs(std::sin(h)) + 1.0 / std::fabs(std::cos(h))) + 0x1p-102) / kUnit;
        return (2 * kSinCosBound + 0x1p-102) / kUnit;
    };
}

// The arctangent: one Newton step from the double arctangent lands at
// double-double accuracy, within a few times the error of the sine and cosine
// kernel (5.5e-32 the largest of 10^6 samples per range).
const double kAtanBound = 1e-31;
Bound atan_relative() {
    return [](double, double) { return kAtanBound / kUnit; };
}
// atan2, asin and acos are as accurate as the quotient (2^-102 relative for
// quadrel_div) and the square root (2^-104) let them be.
const double kQuotientBound = kAtanBound + 0x1p-102 + 0x1p-104;
// asin and acos compute 1 - x^2 as (1 - |x|)(1 + |x|) from |x| = 1/2 on
// (D23), exact but for the product's rounding, so they keep the quotient's
// relative accuracy up to +-1, and acos as its result goes to 0 at x = 1.
const double kAsinAcosBound = 16 * kUnit;
Bound asin_acos_relative() {
    return [](double, double) { return kAsinAcosBound / kUnit; };
}

}  // namespace

TEST(AccuracyTrig, SinCosTanEveryRange) {
    const struct Case {
        Range r;
        Measure how;
    } cases[] = {
        {{"|x| < 1e-8", 1e-300, 1e-8, true, true}, kRelative},
        {{"|x| <= 1", -1.0, 1.0, false, false}, kRelative},
        {{"|x| <= 100", -100.0, 100.0, false, false}, kAbsolute},
        {{"100 < |x| < 2^20 pi/2", 100.0, 1647099.3291652855, true, true}, kAbsolute},
        {{"2^20 pi/2 <= |x| < 2^53 pi/2", 1647099.3291652857, 1.4148475504056880e16, true, true}, kAbsolute},
        {{"2^53 pi/2 <= |x| < 1.8e308", 1.4148475504056882e16, DBL_MAX, true, true}, kAbsolute},
        {{"1 <= |x| < 2^1024", 1.0, DBL_MAX, true, true}, kAbsolute},
    };
    for (const Case &c : cases) {
        Bound b = c.how == kRelative ? sincos_relative() : sincos_absolute();
        check_unary("sin", quadrel_sin, mpfr_sin, c.r, c.how, b);
        check_unary("cos", quadrel_cos, mpfr_cos, c.r, c.how, b);
        check_unary("tan", quadrel_tan, mpfr_tan, c.r, kRelative, tan_relative());
    }
}

// The hard cases of the reduction: arguments next to k pi/2, where sin or
// cos is near 0 and tan near 0 or a pole: the pair nearest k pi/2, moved by
// up to 4 units of its trailing part, and the double nearest k pi/2, for k
// in each range of the reduction.  sin and cos keep their absolute bound d;
// tan = s / c is measured against its derivative 1 + tan^2 x (the error of
// the argument's reduction carried through): |s'c - sc'| / c^2 <= sqrt(2) d
// (1 + tan^2 x), plus the quotient's rounding 2^-102 |tan x| <= 2^-103 (1 +
// tan^2 x).
// Next to a pole (|tan x| > 1) the same measure for 1/tan, so that an
// infinite result (the reduced argument exactly 0) counts by the argument's
// error.
const double kTanNearMultipleBound = 1.5;  // times d, plus 8 units
double tan_near_pole_units(quadrel y, mpfr_t exact) {
    Mp r(200), s(200), d(200);
    if (mpfr_cmpabs_ui(exact, 1) <= 0) {
        mpfr_sqr(s, exact, MPFR_RNDN);
        mpfr_add_ui(s, s, 1, MPFR_RNDN);
        return qtest::abs_err(y, exact) / s.to_double() / kUnit;
    }
    mpfr_ui_div(r, 1, exact, MPFR_RNDN);
    if (std::isinf(hi_of(y))) {
        mpfr_set_zero(d, 1);
    } else {
        qtest::set_exact(d, y);
        mpfr_ui_div(d, 1, d, MPFR_RNDN);
    }
    mpfr_sub(d, d, r, MPFR_RNDN);
    mpfr_sqr(s, r, MPFR_RNDN);
    mpfr_add_ui(s, s, 1, MPFR_RNDN);
    return std::fabs(d.to_double()) / s.to_double() / kUnit;
}
TEST(AccuracyTrig, NextToMultiplesOfHalfPi) {
    Mp pi(1400), x(1400), s(200), c(200), t(200), in;
    mpfr_const_pi(pi, MPFR_RNDN);
    const double k_ranges[][2] = {{1, 63}, {64, 1048575}, {1048577, 9007199254740991.0}, {9007199254740994.0, 1.1e308}};
    qtest::Rng rng(9);
    for (const auto &kr : k_ranges) {
        for (int i = 0; i < 300; ++i) {
            double k = std::floor(rng.log_uniform(kr[0], kr[1]));
            mpfr_mul_d(x, pi, k, MPFR_RNDN);
            mpfr_div_2ui(x, x, 1, MPFR_RNDN);
            quadrel p = qtest::round_to_quadrel(x);
            if (i % 3 == 1) p = quadrel_add(quadrel_from_double(hi_of(p)), quadrel_from_double(lo_of(p) * (1 + 0x1p-50 * (i % 5))));
            if (i % 3 == 2) p = quadrel_from_double(hi_of(p));
            set_argument(in, p);
            mpfr_sin(s, in, MPFR_RNDN);
            mpfr_cos(c, in, MPFR_RNDN);
            mpfr_tan(t, in, MPFR_RNDN);
            const double d = sincos_absolute()(hi_of(p), 0.0);
            const std::string what = "x = (" + std::to_string(hi_of(p)) + ", " + std::to_string(lo_of(p)) + ")";
            EXPECT_LE(qtest::abs_err(quadrel_sin(p), s), d) << "sin " << what;
            EXPECT_LE(qtest::abs_err(quadrel_cos(p), c), d) << "cos " << what;
            EXPECT_LE(tan_near_pole_units(quadrel_tan(p), t), kTanNearMultipleBound * d / kUnit + 8) << "tan " << what;
        }
    }
}

TEST(AccuracyTrig, AtanEveryRange) {
    const Range ranges[] = {
        {"|x| < 1e-8", 1e-300, 1e-8, true, true},
        {"|x| <= 1", -1.0, 1.0, false, false},
        {"1 < |x| <= 100", 1.0, 100.0, true, true},
        {"100 < |x| <= 1e15", 100.0, 1e15, true, true},
        {"1e15 < |x| < 1.8e308", 1e15, DBL_MAX, true, true},
    };
    for (const Range &r : ranges) check_unary("atan", quadrel_atan, mpfr_atan, r, kRelative, atan_relative());
}

// y first.  Magnitudes log-uniform over a range, all four quadrants.
TEST(AccuracyTrig, Atan2AllQuadrants) {
    const Range ranges[] = {
        {"|y|, |x| in [1e-3, 1e3]", 1e-3, 1e3, true, true},
        {"|y|, |x| in [1e-100, 1e100]", 1e-100, 1e100, true, true},
    };
    for (const Range &r : ranges) {
        qtest::Rng rng(7);
        qtest::ErrorStats stats;
        for (int i = 0; i < 3000; ++i) {
            quadrel y = draw(rng, r), x = draw(rng, r);
            Mp my, mx, ref;
            set_argument(my, y);
            set_argument(mx, x);
            mpfr_atan2(ref, my, mx, MPFR_RNDN);
            double e = qtest::rel_err_units(quadrel_atan2(y, x), ref);
            stats.add(e);
            EXPECT_LE(e, kQuotientBound / kUnit)
                << "atan2 (" << hi_of(y) << ", " << lo_of(y) << "), (" << hi_of(x) << ", " << lo_of(x) << ")";
        }
        qtest::report_row("atan2", r.name, "rel 2^-106", stats);
    }
}

TEST(AccuracyTrig, AsinAcosEveryRange) {
    const Range small = {"|x| < 1e-8", 1e-300, 1e-8, true, true};
    const Range unit = {"|x| <= 1", -1.0, 1.0, false, false};
    for (const Range &r : {small, unit}) {
        check_unary("asin", quadrel_asin, mpfr_asin, r, kRelative, asin_acos_relative());
        check_unary("acos", quadrel_acos, mpfr_acos, r, kRelative, asin_acos_relative());
    }
    // 1 - |x| log-uniform in [2^-106, 1/2], both signs, and the quoted
    // reproducer: acos(0.9999999999999999) lost 13 digits to 1 - x * x
    check_unary("acos", quadrel_acos, mpfr_acos, {"0.9999999999999999", 0.9999999999999999, 0.9999999999999999, false, false},
                kRelative, asin_acos_relative(), 1);
    qtest::Rng rng(8);
    const struct {
        const char *name;
        quadrel (*f)(quadrel);
        MpfrFn ref;
    } fns[] = {{"asin", quadrel_asin, mpfr_asin}, {"acos", quadrel_acos, mpfr_acos}};
    for (const auto &fn : fns) {
        qtest::ErrorStats stats;
        for (int i = 0; i < 10000; ++i) {
            double d = rng.log_uniform(0x1p-106, 0.5);
            double s = (rng.u64() & 1) ? -1.0 : 1.0;
            quadrel x = quadrel_mul(quadrel_from_double(s), quadrel_sub(quadrel_from_double(1.0), rng.near(d)));
            Mp in, ref;
            set_argument(in, x);
            fn.ref(ref, in, MPFR_RNDN);
            double e = qtest::rel_err_units(fn.f(x), ref);
            stats.add(e);
            EXPECT_LE(e, kAsinAcosBound / kUnit) << fn.name << " (" << hi_of(x) << ", " << lo_of(x) << ")";
        }
        qtest::report_row(fn.name, "2^-106 <= 1 - |x| <= 1/2", "rel 2^-106", stats);
    }
}
