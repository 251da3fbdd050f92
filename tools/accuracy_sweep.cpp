// The large sampling runs behind the maxima quoted in docs/accuracy.md,
// docs/behaviour.md and the header comments: at least 10^6 random arguments
// per range against MPFR, plus targeted hard cases, one Markdown row per
// range (function, range, unit, max, mean, samples, argument of the max).
// Not part of CI (minutes of work); the C++ accuracy tests check the stated
// bounds on smaller samples.  Build and run with tools/accuracy_sweep.sh.
//
//   accuracy_sweep [SAMPLES] [FILTER]   SAMPLES per range (default 10^6),
//                                       FILTER substrings of the row names,
//                                       separated by ';' (default: all)
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mpfr_ref.h"
#include "quadrel.h"
#include "quadrel_math.h"

using qtest::hi_of;
using qtest::lo_of;
using qtest::Mp;
using qtest::Range;

namespace {

typedef int (*MpfrFn)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// |x - ref| / max(2^-106 |ref|, 2^-1074) for a finite ref; an infinite or
// NaN result where ref is finite counts as infinite.
double rel_floor_units(quadrel x, mpfr_t ref) {
    if (!std::isfinite(hi_of(x))) return mpfr_cmpabs_ui(ref, 0) > 0 && std::isinf(hi_of(x)) &&
                                                mpfr_get_exp(ref) > 1024
                                            ? 0.0
                                            : INFINITY;
    Mp d(2400), s(2400);
    qtest::set_exact(d, x);
    mpfr_sub(d, d, ref, MPFR_RNDN);
    mpfr_abs(s, ref, MPFR_RNDN);
    mpfr_mul_2si(s, s, -106, MPFR_RNDN);
    if (mpfr_cmp_d(s, 0x1p-1074) < 0) mpfr_set_d(s, 0x1p-1074, MPFR_RNDN);
    mpfr_div(d, d, s, MPFR_RNDN);
    return std::fabs(mpfr_get_d(d, MPFR_RNDN));
}

struct Row {
    std::string name;
    // one sample: draws its arguments, returns the error, and writes the
    // arguments to *what
    std::function<double(qtest::Rng &, std::string *)> sample;
    std::vector<std::function<double(std::string *)>> hard;  // targeted cases
    long n_factor = 1;
};

std::string show(quadrel x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.17g, %.17g)", hi_of(x), lo_of(x));
    return buf;
}

Row unary(const char *fname, quadrel (*f)(quadrel), MpfrFn ref, Range r, bool floor = true) {
    Row row;
    row.name = std::string(fname) + " | " + r.name + " | " + (floor ? "rel 2^-106, floor 2^-1074" : "rel 2^-106");
    row.sample = [=](qtest::Rng &rng, std::string *what) {
        quadrel x = qtest::draw(rng, r);
        Mp in(2400), out(400);
        qtest::set_exact(in, x);
        ref(out, in, MPFR_RNDN);
        *what = show(x);
        return rel_floor_units(f(x), out);
    };
    return row;
}

// base^e with the exponent drawn in [e_lo, e_hi] (integral when asked), or
// chosen so that |e log b| < 700 when e_hi is 0.
Row power(const char *range, Range b, double e_lo, double e_hi, bool integral) {
    Row row;
    row.name = std::string("pow | ") + range + " | rel 2^-106, floor 2^-1074";
    row.sample = [=](qtest::Rng &rng, std::string *what) {
        quadrel base = qtest::draw(rng, b);
        quadrel e;
        if (e_hi == 0.0) {
            double lb = std::log(std::fabs(hi_of(base)));
            e = rng.near(rng.uniform(-700.0, 700.0) / (lb == 0.0 ? 1.0 : lb));
        } else if (integral) {
            e = quadrel_from_double(std::round(rng.uniform(e_lo, e_hi)));
        } else {
            e = rng.near(rng.uniform(e_lo, e_hi));
        }
        Mp mb(2400), me(2400), out(400);
        qtest::set_exact(mb, base);
        qtest::set_exact(me, e);
        mpfr_pow(out, mb, me, MPFR_RNDN);
        *what = show(base) + " ^ " + show(e);
        return rel_floor_units(quadrel_pow(base, e), out);
    };
    return row;
}

double arith_error(int op, bool absolute, quadrel a, quadrel b);

// a op b on the targeted operands: significands in [2 - 2^-20, 2) and
// trailing parts within 2^-10 of half an ulp.
Row arith_plain(int op, bool absolute) {
    Row row;
    row.sample = [=](qtest::Rng &rng, std::string *what) {
        auto edge = [&](void) {
            double h = std::ldexp(2.0 - rng.uniform(0x1p-52, 0x1p-20), (int)rng.uniform(-60, 60));
            if (op != 4 && (rng.u64() & 1)) h = -h;
            double ulp = std::nextafter(std::fabs(h), INFINITY) - std::fabs(h);
            double lo = (0.5 - rng.uniform(0, 0x1p-10)) * ulp * (rng.u64() & 1 ? -1 : 1);
            double s = h + lo;
            return quadrel_from_hi_lo(s, lo - (s - h));
        };
        quadrel a = edge(), b = edge();
        *what = show(a) + ", " + show(b);
        return arith_error(op, absolute, a, b);
    };
    return row;
}

// a op b for random full-precision operands of every magnitude, half of the
// sums nearly cancelling; `absolute` measures against 2^-106 (|a| + |b|).
Row arith(const char *name, int op, bool absolute) {
    Row row;
    // targeted: leading parts with the largest relative ulp (significands
    // just below 2) and trailing parts next to half an ulp, both signs
    row.hard.push_back([=](std::string *what) {
        qtest::Rng rng(2);
        Row plain = arith_plain(op, absolute);
        double worst = 0;
        for (int i = 0; i < 200000; ++i) {
            std::string w;
            double e = plain.sample(rng, &w);
            if (e > worst) {
                worst = e;
                *what = w;
            }
        }
        return worst;
    });
    row.name = std::string(name) + " | random operands, half the sums cancelling | " +
               (absolute ? "2^-106 (\\|a\\| + \\|b\\|)" : "rel 2^-106");
    row.sample = [=](qtest::Rng &rng, std::string *what) {
        double ha = rng.log_uniform(1e-30, 1e30) * (rng.u64() & 1 ? -1 : 1);
        double hb = rng.log_uniform(1e-30, 1e30) * (rng.u64() & 1 ? -1 : 1);
        if (op < 2 && (rng.u64() & 1)) hb = (op == 0 ? -ha : ha) * (1.0 + rng.uniform(-1e-10, 1e-10));
        if (op == 4) ha = std::fabs(ha);
        quadrel a = rng.near(ha), b = rng.near(hb);
        *what = show(a) + ", " + show(b);
        return arith_error(op, absolute, a, b);
    };
    return row;
}

double arith_error(int op, bool absolute, quadrel a, quadrel b) {
    Mp ma(2400), mb(2400), out(2400), scale(2400);
    qtest::set_exact(ma, a);
    qtest::set_exact(mb, b);
    quadrel r;
    switch (op) {
        case 0: mpfr_add(out, ma, mb, MPFR_RNDN); r = quadrel_add(a, b); break;
        case 1: mpfr_sub(out, ma, mb, MPFR_RNDN); r = quadrel_sub(a, b); break;
        case 2: mpfr_mul(out, ma, mb, MPFR_RNDN); r = quadrel_mul(a, b); break;
        case 3: mpfr_div(out, ma, mb, MPFR_RNDN); r = quadrel_div(a, b); break;
        default: mpfr_sqrt(out, ma, MPFR_RNDN); r = quadrel_sqrt(a); break;
    }
    if (!absolute) return qtest::rel_err_units(r, out);
    Mp d(2400);
    qtest::set_exact(d, r);
    mpfr_sub(d, d, out, MPFR_RNDN);
    mpfr_abs(d, d, MPFR_RNDN);
    mpfr_abs(ma, ma, MPFR_RNDN);
    mpfr_abs(mb, mb, MPFR_RNDN);
    mpfr_add(scale, ma, mb, MPFR_RNDN);
    mpfr_mul_2si(scale, scale, -106, MPFR_RNDN);
    mpfr_div(d, d, scale, MPFR_RNDN);
    return mpfr_get_d(d, MPFR_RNDN);
}

std::vector<Row> rows() {
    std::vector<Row> v;
    v.push_back(arith("a + b", 0, true));
    v.push_back(arith("a - b", 1, true));
    v.push_back(arith("a * b", 2, false));
    v.push_back(arith("a / b", 3, false));
    v.push_back(arith("sqrt(a)", 4, false));
    v.push_back(unary("exp", quadrel_exp, mpfr_exp, {"\\|x\\| <= 1", -1, 1, false, false}));
    v.push_back(unary("exp", quadrel_exp, mpfr_exp, {"\\|x\\| <= 50", -50, 50, false, false}));
    v.push_back(unary("exp", quadrel_exp, mpfr_exp, {"[-670, 700]", -670, 700, false, false}));
    v.push_back(unary("exp", quadrel_exp, mpfr_exp, {"[700, 709.78] (overflow)", 700, 709.782712893384, false, false}));
    v.push_back(unary("exp", quadrel_exp, mpfr_exp,
                      {"[-745.13, -670] (underflow)", -745.13321910194111, -670, false, false}));
    v.push_back(unary("log", quadrel_log, mpfr_log, {"[0.75, 1.25]", 0.75, 1.25, false, false}));
    v.push_back(unary("log", quadrel_log, mpfr_log, {"[0.5, 0.75]", 0.5, 0.75, false, false}));
    v.push_back(unary("log", quadrel_log, mpfr_log, {"[1.25, 2]", 1.25, 2.0, false, false}));
    v.push_back(unary("log", quadrel_log, mpfr_log, {"[2, 1e300]", 2, 1e300, true, false}));
    v.push_back(unary("log", quadrel_log, mpfr_log, {"[1e-300, 0.5]", 1e-300, 0.5, true, false}));
    v.push_back(power("b in [0.1, 10], e in [-30, 30]", {"", 0.1, 10, false, false}, -30, 30, false));
    v.push_back(power("b in [0.5, 2], e in [-1000, 1000]", {"", 0.5, 2, false, false}, -1000, 1000, false));
    v.push_back(power("b in [0.5, 2], integral e in [-1000, 1000]", {"", 0.5, 2, false, false}, -1000, 1000, true));
    v.push_back(power("b in [1e-300, 1e300], \\|e log b\\| < 700", {"", 1e-300, 1e300, true, false}, 0, 0, false));
    v.push_back(unary("sinh", quadrel_sinh, mpfr_sinh, {"1e-4 <= \\|x\\| < 1", 1e-4, 1, true, true}));
    v.push_back(unary("sinh", quadrel_sinh, mpfr_sinh, {"[1, 2]", 1, 2, false, true}));
    v.push_back(unary("sinh", quadrel_sinh, mpfr_sinh, {"1 <= \\|x\\| <= 700", 1, 700, false, true}));
    v.push_back(unary("cosh", quadrel_cosh, mpfr_cosh, {"\\|x\\| <= 1", -1, 1, false, false}));
    v.push_back(unary("tanh", quadrel_tanh, mpfr_tanh, {"1e-10 <= \\|x\\| < 1e-4", 1e-10, 1e-4, true, true}));
    v.push_back(unary("tanh", quadrel_tanh, mpfr_tanh, {"1e-4 <= \\|x\\| < 1", 1e-4, 1, true, true}));
    v.push_back(unary("tanh", quadrel_tanh, mpfr_tanh, {"1 <= \\|x\\| <= 40", 1, 40, false, true}));
    v.push_back(unary("asin", quadrel_asin, mpfr_asin, {"\\|x\\| <= 1", -1, 1, false, false}));
    v.push_back(unary("acos", quadrel_acos, mpfr_acos, {"\\|x\\| <= 1", -1, 1, false, false}));
    struct Named {
        const char *name;
        quadrel (*f)(quadrel);
        MpfrFn ref;
    };
    for (Named fn : {Named{"asin", quadrel_asin, mpfr_asin}, Named{"acos", quadrel_acos, mpfr_acos}}) {
        Row row;
        row.name = std::string(fn.name) + " | 2^-106 <= 1 - \\|x\\| <= 1/2, both signs | rel 2^-106, floor 2^-1074";
        row.sample = [f = fn.f, ref = fn.ref](qtest::Rng &rng, std::string *what) {
            double d = rng.log_uniform(0x1p-106, 0.5);
            quadrel x = quadrel_sub(quadrel_from_double(1.0), rng.near(d));
            if (rng.u64() & 1) x = quadrel_neg(x);
            Mp in(2400), out(400);
            qtest::set_exact(in, x);
            ref(out, in, MPFR_RNDN);
            *what = show(x);
            return rel_floor_units(f(x), out);
        };
        v.push_back(row);
    }
    // hard cases: the largest k of the exponential's reduction, and the
    // quoted worst arguments
    for (Row &row : v) {
        if (row.name.rfind("exp | [-670, 700]", 0) == 0)
            row.hard.push_back([](std::string *what) {
                qtest::Rng rng(1);
                double worst = 0;
                for (int i = 0; i < 200000; ++i) {
                    quadrel x = rng.near(636.46 + rng.uniform(-0.5, 0.5));
                    Mp in(2400), out(400);
                    qtest::set_exact(in, x);
                    mpfr_exp(out, in, MPFR_RNDN);
                    double e = rel_floor_units(quadrel_exp(x), out);
                    if (e > worst) {
                        worst = e;
                        *what = show(x);
                    }
                }
                return worst;
            });
    }
    return v;
}

}  // namespace

int main(int argc, char **argv) {
    long n = argc > 1 ? std::atol(argv[1]) : 1000000;
    const char *filter = argc > 2 ? argv[2] : "";
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
    std::printf("| function | range | unit | max error | mean error | samples | argument of the max |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (Row &row : rows()) {
        bool wanted = false;  // FILTER: substrings separated by ';'
        for (const char *f = filter; !wanted;) {
            const char *end = strchr(f, ';');
            std::string part = end ? std::string(f, end) : std::string(f);
            wanted = row.name.find(part) != std::string::npos;
            if (!end) break;
            f = end + 1;
        }
        if (!wanted) continue;
        qtest::Rng rng(20261217);
        qtest::ErrorStats s;
        std::string what, worst_what;
        for (long i = 0; i < n; ++i) {
            double e = row.sample(rng, &what);
            if (e > s.max) worst_what = what;
            s.add(e);
        }
        long hard_n = 0;
        for (auto &h : row.hard) {
            double e = h(&what);
            hard_n += 200000;
            if (e > s.max) {
                s.max = e;
                worst_what = what + " (targeted)";
            }
        }
        std::printf("| %s | %.3g | %.3g | %ld%s | %s |\n", row.name.c_str(), s.max, s.mean(), s.n,
                    hard_n ? (" + " + std::to_string(hard_n) + " targeted").c_str() : "", worst_what.c_str());
        std::fflush(stdout);
    }
}
