// Accuracy of exp, log, pow, sinh, cosh and tanh against MPFR on random
// arguments over the whole domain, by range.  Errors are relative, in units
// of 2^-106 (1.23e-32), unless a row says otherwise.  Each range asserts the
// bound column of docs/accuracy.md (whose maxima come from 10^6 samples per
// range, tools/accuracy_sweep.sh).  With QUADREL_ERROR_TABLE
// set, each range prints one row of the error table (tools/error_table.sh).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "mpfr_ref.h"
#include "quadrel.h"
#include "quadrel_math.h"

using qtest::hi_of;
using qtest::lo_of;
using qtest::draw;
using qtest::Mp;
using qtest::Range;

namespace {

typedef int (*MpfrFn)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

const double kUnit = 0x1p-106;                  // 1.23e-32
const double kSmallestSubnormal = 0x1p-1074;


// kGradual: |error| / max(2^-106 |y|, 2^-1074), the relative error with the
// floor that gradual underflow puts under results below about 2^-969.
enum Measure { kRelative, kAbsolute, kGradual };

// Runs `n` random arguments of a range through f and MPFR's reference and
// returns the statistics; also prints the table row.
qtest::ErrorStats measure(const char *fname, quadrel (*f)(quadrel), MpfrFn ref_fn, const Range &r, Measure how,
                          int n = 4000, uint64_t seed = 1) {
    qtest::Rng rng(seed);
    qtest::ErrorStats stats;
    for (int i = 0; i < n; ++i) {
        quadrel x = draw(rng, r);
        Mp in, ref;
        qtest::set_exact(in, x);
        ref_fn(ref, in, MPFR_RNDN);
        quadrel y = f(x);
        double e = how == kRelative ? qtest::rel_err_units(y, ref) : qtest::abs_err(y, ref);
        if (how == kGradual) e /= std::fmax(std::fabs(mpfr_get_d(ref, MPFR_RNDN)) * kUnit, kSmallestSubnormal);
        stats.add(e);
    }
    const char *unit = how == kRelative ? "rel 2^-106" : how == kAbsolute ? "abs" : "rel 2^-106, floor 2^-1074";
    qtest::report_row(fname, r.name, unit, stats);
    return stats;
}

// The exponential's promise, 3 + 2|x| units: near 1e-32 relative for
// moderate arguments, growing towards 1.8e-29 near the overflow threshold
// (the rounding of k ln2/16 in the reduction is an absolute error of about
// |x| 2^-105 in r).  docs/accuracy.md states it per range, at the range's
// largest |x|.
double exp_bound_units(double max_abs_x) { return 3.0 + 2.0 * max_abs_x; }

}  // namespace

TEST(AccuracyExp, EveryRange) {
    struct Case { Range r; Measure how; double bound; } cases[] = {
        {{"|x| < 1e-10", 1e-30, 1e-10, true, true}, kRelative, exp_bound_units(0)},
        {{"|x| <= 1", -1.0, 1.0, false, false}, kRelative, exp_bound_units(1)},
        {{"|x| <= 50", -50.0, 50.0, false, false}, kRelative, exp_bound_units(50)},
        {{"[-670, 700]", -670.0, 700.0, false, false}, kRelative, exp_bound_units(700)},
        {{"[700, 709.78] (overflow)", 700.0, 709.78271289338397, false, false}, kRelative, exp_bound_units(709.8)},
        {{"[-745.13, -670] (underflow)", -745.13321910194111, -670.0, false, false}, kGradual,
         exp_bound_units(745.2)},
    };
    for (const Case &c : cases) {
        qtest::ErrorStats s = measure("exp", quadrel_exp, mpfr_exp, c.r, c.how);
        EXPECT_LE(s.max, c.bound) << c.r.name;
    }
}

// Halley's step from the double logarithm reaches double-double accuracy in
// absolute terms: the exponential's relative error becomes an absolute error
// of the logarithm.  Near 1 (|hi - 1| < 0.25) the step keeps e^y - 1 apart
// and the error stays relative; just outside, |log x| > 0.22 and the absolute
// error of at most 4.4e-32 is below 16 units relative.
TEST(AccuracyLog, EveryRange) {
    struct Case { Range r; Measure how; double bound; } cases[] = {
        {{"[0.999, 1.001]", 0.999, 1.001, false, false}, kRelative, 8.0},
        {{"[0.75, 1.25]", 0.75, 1.25, false, false}, kRelative, 8.0},
        {{"[0.5, 0.75] and [1.25, 2]", 0.5, 2.0, false, false}, kRelative, 16.0},
        {{"[2, 1e300]", 2.0, 1e300, true, false}, kRelative, 8.0},
        {{"[1e-300, 0.5]", 1e-300, 0.5, true, false}, kRelative, 8.0},
        {{"[1e307, max]", 1e307, DBL_MAX, true, false}, kRelative, 8.0},
        {{"[2.2e-308, 1e-289] (tiny normal)", DBL_MIN, 1e-289, true, false}, kRelative, 8.0},
        {{"subnormal", kSmallestSubnormal, DBL_MIN, true, false}, kRelative, 8.0},
    };
    for (const Case &c : cases) {
        qtest::ErrorStats s = measure("log", quadrel_log, mpfr_log, c.r, c.how);
        EXPECT_LE(s.max, c.bound) << c.r.name;
    }
}

// x = 1 +- 2^-k for k = 1 ... 106 (a double-double (1, +-2^-k) past k = 53),
// and x = 1 + d for d log-uniform in [2^-106, 2^-2] with random trailing
// parts, both signs: relative error.
TEST(AccuracyLog, NearOneEveryScale) {
    qtest::ErrorStats stats;
    auto check = [&](quadrel x) {
        Mp in, ref;
        qtest::set_exact(in, x);
        mpfr_log(ref, in, MPFR_RNDN);
        double e = qtest::rel_err_units(quadrel_log(x), ref);
        stats.add(e);
        EXPECT_LE(e, 8.0) << hi_of(x) << " " << lo_of(x);
    };
    for (int k = 1; k <= 106; ++k) {
        for (double s : {1.0, -1.0}) check(quadrel_add(quadrel_from_double(1.0), quadrel_from_double(s * std::ldexp(1.0, -k))));
    }
    qtest::Rng rng(71);
    for (int i = 0; i < 4000; ++i) {
        double d = rng.log_uniform(0x1p-106, 0.25) * ((rng.u64() & 1) ? -1.0 : 1.0);
        check(quadrel_add(quadrel_from_double(1.0), rng.near(d)));
    }
    qtest::report_row("log", "1 + d, |d| in [2^-106, 1/4]", "rel 2^-106", stats);
}

// pow(b, e) = exp(e log b): the absolute error of e log b becomes the
// relative error of the result, on top of the exponential's own.  With the
// logarithm's absolute error below 8 max(1, |log b|) 2^-106 (as asserted
// above) and the product's rounding, that is |e| 8 max(1, |log b|) + 2 |t|
// units for t = e log b.
TEST(AccuracyPow, EveryRange) {
    qtest::Rng rng(7);
    struct PowRange { const char *name; double blo, bhi, elo, ehi; bool integral, negative; } ranges[] = {
        {"b in [0.1, 10], e in [-30, 30]", 0.1, 10.0, -30.0, 30.0, false, false},
        {"b in [1e-300, 1e300], |e log b| < 700", 1e-300, 1e300, -2.0, 2.0, false, false},
        {"b in [0.5, 2], e in [-1000, 1000]", 0.5, 2.0, -1000.0, 1000.0, false, false},
        {"b in [0.5, 2], integral e in [-1000, 1000]", 0.5, 2.0, -1000.0, 1000.0, true, false},
        {"b in [-10, -0.1], integral e in [-60, 60]", 0.1, 10.0, -60.0, 60.0, true, true},
    };
    for (const PowRange &r : ranges) {
        qtest::ErrorStats stats;
        for (int i = 0; i < 4000; ++i) {
            quadrel b = rng.near(rng.log_uniform(r.blo, r.bhi));
            double eh = rng.uniform(r.elo, r.ehi);
            if (r.integral) eh = std::round(eh);
            if (r.negative) b = quadrel_neg(b);
            quadrel e = r.integral ? quadrel_from_double(eh) : rng.near(eh);
            Mp mb, me, ref, lg;
            qtest::set_exact(mb, b);
            qtest::set_exact(me, e);
            mpfr_pow(ref, mb, me, MPFR_RNDN);
            mpfr_abs(lg, mb, MPFR_RNDN);
            mpfr_log(lg, lg, MPFR_RNDN);
            mpfr_mul(lg, lg, me, MPFR_RNDN);
            const double t = std::fabs(mpfr_get_d(lg, MPFR_RNDN));
            if (t > 700) continue;
            // results below 2^-969 carry a subnormal trailing part: floor 2^-1074
            double err = qtest::abs_err(quadrel_pow(b, e), ref) /
                         std::fmax(std::fabs(mpfr_get_d(ref, MPFR_RNDN)) * kUnit, kSmallestSubnormal);
            stats.add(err);
            const double lb = std::fabs(std::log(std::fabs(hi_of(b))));
            ASSERT_LE(err, exp_bound_units(t) + std::fabs(eh) * 8 * std::fmax(1.0, lb) + 2 * t + 8)
                << r.name << ": " << hi_of(b) << " ^ " << hi_of(e);
        }
        qtest::report_row("pow", r.name, "rel 2^-106, floor 2^-1074", stats);
    }
}

// Bases near 1 with large exponents: the logarithm's relative error is
// multiplied by |e log b| <= 700 and joins the exponential's at that point.
TEST(AccuracyPow, BasesNearOneLargeExponents) {
    qtest::Rng rng(72);
    qtest::ErrorStats stats;
    for (int i = 0; i < 4000; ++i) {
        double d = rng.log_uniform(1e-30, 0.2) * ((rng.u64() & 1) ? -1.0 : 1.0);
        quadrel b = quadrel_add(quadrel_from_double(1.0), rng.near(d));
        double t = rng.uniform(-700.0, 700.0);  // the target e log b
        quadrel e = rng.near(t / d);
        Mp mb, me, ref;
        qtest::set_exact(mb, b);
        qtest::set_exact(me, e);
        mpfr_pow(ref, mb, me, MPFR_RNDN);
        double err = qtest::abs_err(quadrel_pow(b, e), ref) /
                     std::fmax(std::fabs(mpfr_get_d(ref, MPFR_RNDN)) * kUnit, kSmallestSubnormal);
        stats.add(err);
        ASSERT_LE(err, exp_bound_units(std::fabs(t)) + 10 * std::fabs(t) + 8) << hi_of(b) << " ^ " << hi_of(e);
    }
    qtest::report_row("pow", "b = 1 + d, |d| in [1e-30, 0.2], |e log b| <= 700", "rel 2^-106, floor 2^-1074",
                      stats);
    // (1.0000000000243279, -8.83e-17)^2.57e13: relative error 1.2e-19 with the absolutely accurate logarithm
    quadrel b = quadrel_from_hi_lo(1.0000000000243279, -8.83e-17), e = quadrel_from_double(2.57e13);
    Mp mb, me, ref;
    qtest::set_exact(mb, b);
    qtest::set_exact(me, e);
    mpfr_pow(ref, mb, me, MPFR_RNDN);
    EXPECT_LE(qtest::rel_err_units(quadrel_pow(b, e), ref) * kUnit, 1e-29);
}

// sinh and tanh: below 1 the Taylor series, within 12 units (sinh; tanh adds
// the division's 2^-102 or so) for every x; above, e^x -+ 1/e^x, whose
// cancellation multiplies the exponential's error by coth x <= 1.32 there.
// cosh has no cancellation.  Down to the smallest subnormal.
TEST(AccuracyHyperbolic, EveryRange) {
    struct Case { const char *f; quadrel (*fn)(quadrel); MpfrFn ref; Range r; double bound; } cases[] = {
        {"sinh", quadrel_sinh, mpfr_sinh, {"2^-1074 <= |x| <= 2", kSmallestSubnormal, 2.0, true, true}, 12.0},
        {"sinh", quadrel_sinh, mpfr_sinh, {"1e-4 <= |x| < 1", 1e-4, 1.0, true, true}, 12.0},
        // e^x - 1/e^x: coth 1 < 1.32 times the exponential's error at 2
        {"sinh", quadrel_sinh, mpfr_sinh, {"[1, 2]", 1.0, 2.0, false, true}, 10.0},
        {"sinh", quadrel_sinh, mpfr_sinh, {"1 <= |x| <= 700", 1.0, 700.0, false, true}, exp_bound_units(700)},
        {"sinh", quadrel_sinh, mpfr_sinh, {"700 <= |x| <= 710.475", 700.0, 710.475, false, true},
         exp_bound_units(710.5)},
        {"cosh", quadrel_cosh, mpfr_cosh, {"|x| <= 1", -1.0, 1.0, false, false}, exp_bound_units(1)},
        {"cosh", quadrel_cosh, mpfr_cosh, {"1 <= |x| <= 700", 1.0, 700.0, false, true}, exp_bound_units(700)},
        {"cosh", quadrel_cosh, mpfr_cosh, {"700 <= |x| <= 710.475", 700.0, 710.475, false, true},
         exp_bound_units(710.5)},
        {"tanh", quadrel_tanh, mpfr_tanh, {"2^-1074 <= |x| <= 2", kSmallestSubnormal, 2.0, true, true}, 24.0},
        {"tanh", quadrel_tanh, mpfr_tanh, {"1e-10 <= |x| < 1e-4", 1e-10, 1e-4, true, true}, 24.0},
        {"tanh", quadrel_tanh, mpfr_tanh, {"1e-4 <= |x| < 1", 1e-4, 1.0, true, true}, 24.0},
        {"tanh", quadrel_tanh, mpfr_tanh, {"1 <= |x| <= 40", 1.0, 40.0, false, true}, exp_bound_units(40)},
        {"tanh", quadrel_tanh, mpfr_tanh, {"40 <= |x| <= 800", 40.0, 800.0, false, true}, exp_bound_units(40)},
    };
    for (const Case &c : cases) {
        qtest::ErrorStats s = measure(c.f, c.fn, c.ref, c.r, kRelative);
        EXPECT_LE(s.max, c.bound) << c.f << " " << c.r.name;
    }
}
