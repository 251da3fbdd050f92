// The large sampling runs behind the maxima quoted in docs/accuracy.md,
// docs/behaviour.md and the header comments: at least 10^6 random arguments
// per range against MPFR (MPC for the complex functions), plus targeted hard
// cases, one Markdown row per range (function, range, unit, max and mean
// of the random samples, their count, max and count of the targeted cases,
// the arguments of both maxima).  Not part of CI
// (an hour of work); the C++ accuracy tests check the stated bounds on
// smaller samples.  Build and run with tools/accuracy_sweep.sh.
//
//   accuracy_sweep [SAMPLES] [FILTER]   SAMPLES per range (default 10^6),
//                                       FILTER prefixes of the row names,
//                                       separated by ';' (default: all);
//                                       `accuracy_sweep 0 list` lists them
#include <mpc.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mpfr_ref.h"
#include "quadrel.h"
#include "quadrel_complex.h"
#include "quadrel_complex.hpp"
#include "quadrel_complex_math.hpp"
#include "quadrel_math.h"
#include "quadrel_math_more.h"
#include "tan_reference.h"

using duon::complex128;
using qtest::hi_of;
using qtest::lo_of;
using qtest::Mp;
using qtest::set_argument;
using qtest::Range;
using qtest::Rng;

namespace {

typedef int (*MpfrFn)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
typedef std::function<double(Rng &, std::string *)> Sampler;
typedef std::function<quadrel(Rng &)> Draw;

// 192 bits: the reference's own rounding is 2^-86 units of 2^-106.
const mpfr_prec_t kRef = 192;

std::string show(quadrel x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.17g, %.17g)", hi_of(x), lo_of(x));
    return buf;
}

std::string show(quadrel_complex z) { return show(z.real) + " + " + show(z.imag) + "i"; }

quadrel_complex cx(quadrel re, quadrel im) {
    quadrel_complex z;
    z.real = re;
    z.imag = im;
    return z;
}


// |y - ref| into d (ref finite, y finite): ref - hi is exact at ref's
// precision plus 64 bits, the trailing part rounds far below the error.
void diff(mpfr_t d, quadrel y, mpfr_srcptr ref) {
    mpfr_set_prec(d, mpfr_get_prec(ref) + 64);
    mpfr_sub_d(d, ref, hi_of(y), MPFR_RNDN);
    mpfr_sub_d(d, d, lo_of(y), MPFR_RNDN);
    mpfr_abs(d, d, MPFR_RNDN);
}

enum Measure {
    kRel,      // |y - ref| / max(2^-106 |ref|, 2^-1074)
    kAbs,      // |y - ref|
    kTanDeriv  // |y - ref| / (2^-106 (1 + ref^2)): the error in the argument's terms;
               // for |ref| > 1 the same for 1/y and 1/ref (so an infinite y counts)
};

const char *unit_of(Measure m) {
    return m == kRel ? "rel 2^-106, floor 2^-1074" : m == kAbs ? "abs" : "2^-106 (1 + tan^2 x)";
}

// The error of y in the unit of m; an exact value past the largest double
// must come out as an infinity of its sign.
double err(quadrel y, mpfr_srcptr ref, Measure m) {
    if (mpfr_inf_p(ref) || mpfr_get_exp(ref) > 1024)
        return std::isinf(hi_of(y)) && (hi_of(y) > 0) == (mpfr_sgn(ref) > 0) ? 0.0 : INFINITY;
    if (m == kTanDeriv && mpfr_cmpabs_ui(ref, 1) > 0) {
        // next to a pole: the same measure for 1/tan (an infinite y is 1/y = 0)
        Mp inv_ref(kRef), inv_y(kRef), d(64), s(kRef);
        mpfr_ui_div(inv_ref, 1, ref, MPFR_RNDN);
        if (std::isinf(hi_of(y))) {
            mpfr_set_zero(inv_y, 1);
        } else {
            if (!std::isfinite(lo_of(y))) return INFINITY;
            Mp yy(64);
            set_argument(yy, y);
            mpfr_ui_div(inv_y, 1, yy, MPFR_RNDN);
        }
        mpfr_sub(d, inv_y, inv_ref, MPFR_RNDN);
        mpfr_abs(d, d, MPFR_RNDN);
        mpfr_sqr(s, inv_ref, MPFR_RNDN);
        mpfr_add_ui(s, s, 1, MPFR_RNDN);
        mpfr_div(d, d, s, MPFR_RNDN);
        mpfr_mul_2si(d, d, 106, MPFR_RNDN);
        return mpfr_get_d(d, MPFR_RNDN);
    }
    if (!std::isfinite(hi_of(y)) || !std::isfinite(lo_of(y))) return INFINITY;
    Mp d(64), s(kRef);
    diff(d, y, ref);
    if (m == kAbs) return mpfr_get_d(d, MPFR_RNDN);
    if (m == kTanDeriv) {
        mpfr_sqr(s, ref, MPFR_RNDN);
        mpfr_add_ui(s, s, 1, MPFR_RNDN);
    } else {
        mpfr_abs(s, ref, MPFR_RNDN);
        if (mpfr_cmp_d(s, 0x1p-968) < 0) mpfr_set_d(s, 0x1p-968, MPFR_RNDN);
    }
    mpfr_div(d, d, s, MPFR_RNDN);
    mpfr_mul_2si(d, d, 106, MPFR_RNDN);
    return mpfr_get_d(d, MPFR_RNDN);
}

// The largest ratio of error to bound over the arguments of a row whose
// bound depends on the argument, and where it was reached.
struct OverBound {
    double max = 0;
    std::string what;
    void add(double e, double bound, const std::string &arg) {
        if (!(e / bound <= max)) {
            max = e / bound;
            what = arg;
        }
    }
};

struct Row {
    std::string name;  // "function | range | unit"
    Sampler sample;    // one random argument: its error, the argument in *what
    Sampler hard;      // targeted cases, hard_n of them
    long hard_n = 0;
    std::shared_ptr<OverBound> over;  // rows with a bound per argument
};

// The largest error of a sampler over n draws.
double run(const Sampler &s, long n, uint64_t seed, qtest::ErrorStats *stats, std::string *worst) {
    Rng rng(seed);
    std::string what;
    double mx = 0;
    for (long i = 0; i < n; ++i) {
        double e = s(rng, &what);
        if (!(e <= mx)) {
            mx = std::isnan(e) ? INFINITY : e;
            *worst = what;
        }
        if (stats) stats->add(std::isnan(e) ? INFINITY : e);
    }
    return mx;
}

// ---- real functions of one argument ---------------------------------------

Draw from(Range r) {
    return [=](Rng &rng) { return qtest::draw(rng, r); };
}

Sampler unary_sampler(quadrel (*f)(quadrel), MpfrFn ref, Draw d, Measure m) {
    return [=](Rng &rng, std::string *what) {
        quadrel x = d(rng);
        Mp in(64), out(kRef);
        set_argument(in, x);
        ref(out, in, MPFR_RNDN);
        *what = show(x);
        return err(f(x), out, m);
    };
}

Row unary(const char *fname, quadrel (*f)(quadrel), MpfrFn ref, Range r, Measure m = kRel, Draw hard = nullptr,
          long hard_n = 100000) {
    Row row;
    row.name = std::string(fname) + " | " + r.name + " | " + unit_of(m);
    row.sample = unary_sampler(f, ref, from(r), m);
    if (hard) {
        row.hard = unary_sampler(f, ref, hard, m);
        row.hard_n = hard_n;
    }
    return row;
}

double sign(Rng &rng) { return (rng.u64() & 1) ? -1.0 : 1.0; }

// A pair whose leading part is within `ulps` ulps of h, trailing part random.
quadrel near_double(Rng &rng, double h, int ulps = 4) {
    long k = (long)(rng.u64() % (2 * ulps + 1)) - ulps;
    double a = qtest::from_bits(qtest::bits(std::fabs(h)) + k);  // k ulps away (h not near 0 or inf)
    return rng.near(h < 0 ? -a : a);
}

// x next to k pi/2 for k log-uniform in [kmin, kmax]: the pair nearest k pi/2
// (half the time moved by a few units of its trailing part), or the double
// nearest it.  The tangent there is measured in units of its derivative.
quadrel near_pio2_multiple(Rng &rng, double kmin, double kmax) {
    static Mp pi(1400);
    static bool init = (mpfr_const_pi(pi, MPFR_RNDN), true);
    (void)init;
    double k = std::floor(rng.log_uniform(kmin, kmax));
    Mp x(1400);
    mpfr_mul_d(x, pi, k, MPFR_RNDN);
    mpfr_div_2ui(x, x, 1, MPFR_RNDN);
    quadrel p = qtest::round_to_quadrel(x);
    switch (rng.u64() % 3) {
        case 0: break;
        case 1: {
            double l = lo_of(p), dir = sign(rng) * INFINITY;
            for (int j = (int)(rng.u64() % 4) + 1; j > 0; --j) l = std::nextafter(l, dir);
            p = quadrel_add(quadrel_from_double(hi_of(p)), quadrel_from_double(l));
            break;
        }
        default: p = quadrel_from_double(hi_of(p));
    }
    return sign(rng) > 0 ? p : quadrel_neg(p);
}

// ---- pow -------------------------------------------------------------------

// The relative error of f(a, b) against MPFR's g at kRef bits; `what`
// shows the arguments joined by `sep`.
double binary_err(quadrel (*f)(quadrel, quadrel), int (*g)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t),
                  quadrel a, quadrel b, const char *sep, std::string *what) {
    Mp ma(64), mb(64), out(kRef);
    set_argument(ma, a);
    set_argument(mb, b);
    g(out, ma, mb, MPFR_RNDN);
    *what = show(a) + sep + show(b);
    return err(f(a, b), out, kRel);
}

double pow_err(quadrel base, quadrel e, std::string *what) { return binary_err(quadrel_pow, mpfr_pow, base, e, " ^ ", what); }

// An exponent with e log|b| = t (t a double), rounded to a pair.
quadrel exponent_for(Rng &rng, quadrel b, double t) {
    double lb = std::log(std::fabs(hi_of(b))) + lo_of(b) / hi_of(b);
    return rng.near(t / (lb == 0.0 ? 1.0 : lb));
}

// A pow row: base from `b` (negated when `negative`), exponent from `e`
// (given the base).
Row power(const std::string &range, Draw b, std::function<quadrel(Rng &, quadrel)> e, Sampler hard = nullptr,
          long hard_n = 100000) {
    Row row;
    row.name = "pow | " + range + " | rel 2^-106, floor 2^-1074";
    row.sample = [=](Rng &rng, std::string *what) {
        quadrel base = b(rng);
        return pow_err(base, e(rng, base), what);
    };
    row.hard = hard;
    row.hard_n = hard ? hard_n : 0;
    return row;
}

// Hard cases of pow: results next to the overflow and underflow thresholds
// (e log b in [700, 709.78] or [-745.1, -700]), and exponents next to an
// integer (n + d, |d| log-uniform in [2^-100, 2^-10]).
Sampler pow_hard(Draw b) {
    return [=](Rng &rng, std::string *what) {
        quadrel base = b(rng);
        quadrel e;
        switch (rng.u64() % 3) {
            case 0: e = exponent_for(rng, base, rng.uniform(700.0, 709.78)); break;
            case 1: e = exponent_for(rng, base, rng.uniform(-745.1, -700.0)); break;
            default: {
                double lb = std::fabs(std::log(std::fabs(hi_of(base))));
                double n = std::round(rng.uniform(-1.0, 1.0) * std::min(1e6, 700.0 / std::max(lb, 1e-300)));
                e = quadrel_add(quadrel_from_double(n), quadrel_from_double(sign(rng) * rng.log_uniform(0x1p-100, 0x1p-10)));
            }
        }
        return pow_err(base, e, what);
    };
}

// ---- the arithmetic ----------------------------------------------------------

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

// a op b for random full-precision operands of every magnitude, half of the
// sums nearly cancelling; `absolute` measures against 2^-106 (|a| + |b|).
// Targeted: leading parts with the largest relative ulp (significands in
// [2 - 2^-20, 2)) and trailing parts within 2^-10 of half an ulp, both signs.
Row arith(const char *name, int op, bool absolute) {
    Row row;
    row.name = std::string(name) + " | random operands, half the sums cancelling | " +
               (absolute ? "2^-106 (\\|a\\| + \\|b\\|)" : "rel 2^-106");
    row.sample = [=](Rng &rng, std::string *what) {
        double ha = rng.log_uniform(1e-30, 1e30) * sign(rng);
        double hb = rng.log_uniform(1e-30, 1e30) * sign(rng);
        if (op < 2 && (rng.u64() & 1)) hb = (op == 0 ? -ha : ha) * (1.0 + rng.uniform(-1e-10, 1e-10));
        if (op == 4) ha = std::fabs(ha);
        quadrel a = rng.near(ha), b = rng.near(hb);
        *what = show(a) + ", " + show(b);
        return arith_error(op, absolute, a, b);
    };
    row.hard = [=](Rng &rng, std::string *what) {
        auto edge = [&](void) {
            double h = std::ldexp(2.0 - rng.uniform(0x1p-52, 0x1p-20), (int)rng.uniform(-60, 60));
            if (op != 4 && (rng.u64() & 1)) h = -h;
            double ulp = std::nextafter(std::fabs(h), INFINITY) - std::fabs(h);
            double lo = (0.5 - rng.uniform(0, 0x1p-10)) * ulp * sign(rng);
            double s = h + lo;
            return quadrel_from_hi_lo(s, lo - (s - h));
        };
        quadrel a = edge(), b = edge();
        *what = show(a) + ", " + show(b);
        return arith_error(op, absolute, a, b);
    };
    row.hard_n = 200000;
    return row;
}

// ---- complex quotients, each part ------------------------------------------------

// Each part of a / b against the larger of its two terms (ar br and ai bi
// over |b|^2 for the real part, ai br and ar bi for the imaginary part), in
// units of 2^-106 of that term with a floor of 2^-1074; a part past the
// largest double must be an infinity of its sign.  The reference takes each
// product, sum and quotient at 256 bits: its error stays below 2^-250 of the
// larger term over |b|^2, far below the unit, and MPFR's exponent range
// holds every term exactly in magnitude.
double div_terms_err(quadrel_complex a, quadrel_complex b) {
    const mpfr_prec_t p = 256;
    Mp ar(64), ai(64), br(64), bi(64), den(p), t1(p), t2(p), part(p), scale(p), u(p);
    set_argument(ar, a.real);
    set_argument(ai, a.imag);
    set_argument(br, b.real);
    set_argument(bi, b.imag);
    mpfr_sqr(den, br, MPFR_RNDN);
    mpfr_sqr(u, bi, MPFR_RNDN);
    mpfr_add(den, den, u, MPFR_RNDN);
    quadrel_complex z = quadrel_complex_div(a, b);
    double e = 0;
    for (int k = 0; k < 2; ++k) {
        mpfr_mul(t1, k ? ai : ar, br, MPFR_RNDN);
        mpfr_mul(t2, k ? ar : ai, bi, MPFR_RNDN);
        if (k) mpfr_sub(part, t1, t2, MPFR_RNDN);
        else mpfr_add(part, t1, t2, MPFR_RNDN);
        mpfr_div(part, part, den, MPFR_RNDN);
        quadrel got = k ? z.imag : z.real;
        double nearest = mpfr_get_d(part, MPFR_RNDN);
        if (std::isinf(nearest)) {  // past the largest double
            if (hi_of(got) != nearest) return INFINITY;
            continue;
        }
        if (!std::isfinite(hi_of(got)) || !std::isfinite(lo_of(got))) return INFINITY;
        mpfr_abs(t1, t1, MPFR_RNDN);
        mpfr_abs(t2, t2, MPFR_RNDN);
        mpfr_max(scale, t1, t2, MPFR_RNDN);
        mpfr_div(scale, scale, den, MPFR_RNDN);
        mpfr_mul_2si(scale, scale, -106, MPFR_RNDN);
        if (mpfr_cmp_d(scale, 0x1p-1074) < 0) mpfr_set_d(scale, 0x1p-1074, MPFR_RNDN);
        Mp d(64);
        diff(d, got, part);
        mpfr_div(d, d, scale, MPFR_RNDN);
        e = std::max(e, mpfr_get_d(d, MPFR_RNDN));
    }
    return e;
}

// ---- complex functions --------------------------------------------------------

struct Mpc {
    mpc_t v;
    explicit Mpc(mpfr_prec_t p = kRef) { mpc_init2(v, p); }
    ~Mpc() { mpc_clear(v); }
    Mpc(const Mpc &) = delete;
    Mpc &operator=(const Mpc &) = delete;
    operator mpc_ptr() { return v; }
};

void set_argument(mpc_t out, quadrel_complex z) {
    Mp re(64), im(64);
    set_argument(re, z.real);
    set_argument(im, z.imag);
    mpc_set_prec(out, std::max(mpfr_get_prec(re), mpfr_get_prec(im)));
    mpc_set_fr_fr(out, re, im, MPC_RNDNN);
}

// |z - ref| / (2^-106 scale), |.| the Euclidean norm (parts finite).
double normwise(quadrel_complex z, mpfr_srcptr re, mpfr_srcptr im, mpfr_srcptr scale) {
    if (!std::isfinite(hi_of(z.real)) || !std::isfinite(hi_of(z.imag)) || !std::isfinite(lo_of(z.real)) ||
        !std::isfinite(lo_of(z.imag)))
        return INFINITY;
    Mp dr(64), di(64), t(64);
    diff(dr, z.real, re);
    diff(di, z.imag, im);
    mpfr_hypot(t, dr, di, MPFR_RNDN);
    mpfr_div(t, t, scale, MPFR_RNDN);
    mpfr_mul_2si(t, t, 106, MPFR_RNDN);
    return mpfr_get_d(t, MPFR_RNDN);
}

// The product's error in units of 2^-106 |a| |b| (ma, mb: a and b exactly;
// r: their exact product).
// The error of z = f(a, b) against MPC's g, in units of 2^-106 of the exact
// value's magnitude (at least `floor`); `what` shows a and b joined by `sep`.
double complex_binary_err(quadrel_complex z, int (*g)(mpc_ptr, mpc_srcptr, mpc_srcptr, mpc_rnd_t),
                          quadrel_complex a, quadrel_complex b, const char *sep, std::string *what,
                          double floor = 0) {
    Mpc ma, mb, r;
    set_argument(ma, a);
    set_argument(mb, b);
    g(r, ma, mb, MPC_RNDNN);
    Mp scale(kRef);
    mpc_abs(scale, r, MPFR_RNDN);
    if (mpfr_cmp_d(scale, floor) < 0) mpfr_set_d(scale, floor, MPFR_RNDN);
    *what = show(a) + sep + show(b);
    return normwise(z, mpc_realref(r.v), mpc_imagref(r.v), scale);
}

double mul_normwise(quadrel_complex a, quadrel_complex b, Mpc &ma, Mpc &mb, Mpc &r) {
    Mp na(kRef), nb(kRef);
    mpc_abs(na, ma, MPFR_RNDN);
    mpc_abs(nb, mb, MPFR_RNDN);
    mpfr_mul(na, na, nb, MPFR_RNDN);
    return normwise(quadrel_complex_mul(a, b), mpc_realref(r.v), mpc_imagref(r.v), na);
}

// One part's error relative to itself (floor 2^-1074), an overflowing part
// an infinity of its sign; a zero part must have the exact part's sign.
double part_err(quadrel p, mpfr_srcptr r) {
    if ((hi_of(p) == 0.0 || mpfr_zero_p(r)) && std::signbit(hi_of(p)) != (mpfr_signbit(r) != 0)) return INFINITY;
    return err(p, r, kRel);
}

// The larger of the two parts' errors.
double per_part(quadrel_complex z, mpfr_srcptr re, mpfr_srcptr im) {
    return std::max(part_err(z.real, re), part_err(z.imag, im));
}

quadrel part_in(Rng &rng, double lo, double hi, bool log_scale) {
    double h = log_scale ? rng.log_uniform(lo, hi) : rng.uniform(lo, hi);
    return rng.near(h * sign(rng));
}

// z = r e^(it), r log-uniform in [lo, hi], t uniform.
quadrel_complex polar_draw(Rng &rng, double lo, double hi) {
    double r = rng.log_uniform(lo, hi), t = rng.uniform(-M_PI, M_PI);
    return cx(rng.near(r * std::cos(t)), rng.near(r * std::sin(t)));
}

enum class Cfn { Sin, Cos, Sinh, Cosh, Tan, Tanh, Exp, Log, Sqrt };

complex128 apply(Cfn f, const complex128 &z) {
    switch (f) {
        case Cfn::Sin: return duon::sin(z);
        case Cfn::Cos: return duon::cos(z);
        case Cfn::Sinh: return duon::sinh(z);
        case Cfn::Cosh: return duon::cosh(z);
        case Cfn::Tan: return duon::tan(z);
        case Cfn::Tanh: return duon::tanh(z);
        case Cfn::Exp: return duon::exp(z);
        case Cfn::Log: return duon::log(z);
        default: return duon::sqrt(z);
    }
}

void reference(Cfn f, mpc_t r, mpc_t z) {
    switch (f) {
        case Cfn::Sin: mpc_sin(r, z, MPC_RNDNN); break;
        case Cfn::Cos: mpc_cos(r, z, MPC_RNDNN); break;
        case Cfn::Sinh: mpc_sinh(r, z, MPC_RNDNN); break;
        case Cfn::Cosh: mpc_cosh(r, z, MPC_RNDNN); break;
        case Cfn::Tan: mpc_tan(r, z, MPC_RNDNN); break;
        case Cfn::Tanh: mpc_tanh(r, z, MPC_RNDNN); break;
        case Cfn::Exp: mpc_exp(r, z, MPC_RNDNN); break;
        case Cfn::Log: mpc_log(r, z, MPC_RNDNN); break;
        default: mpc_sqrt(r, z, MPC_RNDNN); break;
    }
}

// The sine, cosine and their hyperbolic relatives of x + iy, with y the
// hyperbolic argument for sin, cos and x for sinh, cosh: a draw gives the
// circular and the hyperbolic part.
bool hyperbolic_in_real(Cfn f) { return f == Cfn::Sinh || f == Cfn::Cosh || f == Cfn::Tanh; }

enum class Cmeasure {
    kNormCosh,  // normwise, against cosh of the hyperbolic part
    kNormOnePlus,  // normwise, against 1 + |f|
    kNorm,      // normwise relative
    kPerPart    // each part relative to itself
};

const char *unit_of(Cmeasure m) {
    switch (m) {
        case Cmeasure::kNormCosh: return "2^-106 of cosh";
        case Cmeasure::kNormOnePlus: return "2^-106 of 1 + abs(f)";
        case Cmeasure::kNorm: return "2^-106 normwise";
        default: return "rel 2^-106 per part, floor 2^-1074";
    }
}

double complex_err(Cfn f, quadrel_complex z, Cmeasure m, std::string *what) {
    *what = show(z);
    Mpc mz, r;
    set_argument(mz, z);
    reference(f, r, mz);
    complex128 got = apply(f, complex128(z));
    if (m == Cmeasure::kPerPart) return per_part(got.data, mpc_realref(r.v), mpc_imagref(r.v));
    Mp scale(kRef);
    if (m == Cmeasure::kNormCosh) {
        Mp h(64);
        set_argument(h, hyperbolic_in_real(f) ? z.real : z.imag);
        mpfr_cosh(scale, h, MPFR_RNDN);
    } else {
        mpc_abs(scale, r, MPFR_RNDN);
        if (m == Cmeasure::kNormOnePlus) mpfr_add_ui(scale, scale, 1, MPFR_RNDN);
    }
    return normwise(got.data, mpc_realref(r.v), mpc_imagref(r.v), scale);
}

const char *cname(Cfn f) {
    static const char *names[] = {"complex sin", "complex cos", "complex sinh", "complex cosh", "complex tan",
                                  "complex tanh", "complex exp", "complex log", "complex sqrt"};
    return names[(int)f];
}

typedef std::function<quadrel_complex(Rng &)> Cdraw;

Row complex_row(Cfn f, const std::string &range, Cmeasure m, Cdraw d, Cdraw hard = nullptr, long hard_n = 100000) {
    Row row;
    row.name = std::string(cname(f)) + " | " + range + " | " + unit_of(m);
    row.sample = [=](Rng &rng, std::string *what) { return complex_err(f, d(rng), m, what); };
    if (hard) {
        row.hard = [=](Rng &rng, std::string *what) { return complex_err(f, hard(rng), m, what); };
        row.hard_n = hard_n;
    }
    return row;
}

// circular and hyperbolic part into x + iy for f
Cdraw circ_hyp(Cfn f, Draw circ, Draw hyp) {
    return [=](Rng &rng) {
        quadrel c = circ(rng), h = hyp(rng);
        return hyperbolic_in_real(f) ? cx(h, c) : cx(c, h);
    };
}

Draw band(double lo, double hi, bool log_scale) {
    return [=](Rng &rng) { return part_in(rng, lo, hi, log_scale); };
}

// ---- complex tan and tanh, each part ------------------------------------------

// The parts of tan(t + ih) at kRef bits (s, c the sine and cosine of t),
// from the closed form of tan_reference.h.
void tan_parts(quadrel t, quadrel h, mpfr_t small, mpfr_t unit, mpfr_t s, mpfr_t c) {
    Mp mt(64), mh(64);
    set_argument(mt, t);
    set_argument(mh, h);
    qtest::tan_parts_reference(small, unit, s, c, mt, mh);
}

// The absolute error the real sine and cosine are held to at x, and the
// exponential's relative error at a in units of 2^-106, as
// tests/cpp/complex_test.cpp asserts them.
double circular_abs_err(double x) {
    double ax = std::fabs(x);
    return ax > 1647099.3291652855 ? 1e-31 : 6e-32 + ax * 0x1p-104;
}

double exp_err_units(double a) { return (1e-32 + std::fabs(a) * 0x1p-105) / 0x1p-106; }

// Both parts of tan(t + ih) (or of tanh(h + it)), each relative to itself;
// *over gets each part's error over the bound the tests assert for it: the
// small part d/|s| + d/|c| + d/|sinh h| + 2 exp_err(2h) + 16, the other
// d/|sinh h| + 2 exp_err(h) + 16, where the cosine's error d brings
// 2 |c| d / (c^2 + sinh^2 h) <= d/|sinh h| into the divisor of both parts.
double tan_err(bool hyperbolic, quadrel t, quadrel h, OverBound *over, std::string *what) {
    quadrel_complex z = hyperbolic ? cx(h, t) : cx(t, h);
    *what = show(z);
    Mp small(kRef), unit(kRef), s(kRef), c(kRef);
    tan_parts(t, h, small, unit, s, c);
    complex128 r = hyperbolic ? duon::tanh(complex128(z)) : duon::tan(complex128(z));
    quadrel got_small = hyperbolic ? r.data.imag : r.data.real;
    quadrel got_unit = hyperbolic ? r.data.real : r.data.imag;
    double d = circular_abs_err(hi_of(t));
    double sc = (d / std::fabs(mpfr_get_d(s, MPFR_RNDN)) + d / std::fabs(mpfr_get_d(c, MPFR_RNDN))) / 0x1p-106;
    double den = d / std::fabs(std::sinh(hi_of(h))) / 0x1p-106;
    double small_bound = sc + den + 2 * exp_err_units(2 * hi_of(h)) + 16;
    double unit_bound = den + 2 * exp_err_units(hi_of(h)) + 16;
    // where the bound admits an error as large as the part (s or c below
    // d: the real sine or cosine may be a zero of either sign), the sign of
    // a zero part says nothing, and it counts by its size alone
    auto part = [](quadrel got, mpfr_srcptr ref, double bound) {
        return bound >= 0x1p106 ? err(got, ref, kRel) : part_err(got, ref);
    };
    double es = part(got_small, small, small_bound), eu = part(got_unit, unit, unit_bound);
    over->add(es, small_bound, *what + " small part");
    over->add(eu, unit_bound, *what + " other part");
    return std::max(es, eu);
}

// A tan or tanh row: the circular part from circ, the hyperbolic one from
// hyp; targeted, the circular part from circ_hard and the hyperbolic one
// next to the switches of the method inside [lo, hi] (0.5: the quotient of
// sin and cos below; 40: +-1 and the exponential above; 380: zero above).
Row tan_row(bool hyperbolic, const std::string &range, Draw circ, Draw hyp, Draw circ_hard, double lo, double hi) {
    Row row;
    row.name = std::string(hyperbolic ? "complex tanh | " : "complex tan | ") + range + " | " +
               unit_of(Cmeasure::kPerPart);
    row.over = std::make_shared<OverBound>();
    OverBound *over = row.over.get();
    row.sample = [=](Rng &rng, std::string *what) {
        // tanh draws in the other order, so that its rows do not repeat tan's
        quadrel t, h;
        if (hyperbolic) {
            h = hyp(rng);
            t = circ(rng);
        } else {
            t = circ(rng);
            h = hyp(rng);
        }
        return tan_err(hyperbolic, t, h, over, what);
    };
    std::vector<double> switches;
    for (double w : {0.5, 40.0, 380.0})
        if (w >= lo && w <= hi) switches.push_back(w);
    row.hard = [=](Rng &rng, std::string *what) {
        quadrel t = hyperbolic ? circ_hard(rng) : quadrel_from_double(0.0);
        double w = switches[rng.u64() % switches.size()];
        quadrel h = rng.near(sign(rng) * std::max(lo, w * (1 + rng.uniform(-1e-6, 1e-6))));
        if (!hyperbolic) t = circ_hard(rng);
        return tan_err(hyperbolic, t, h, over, what);
    };
    row.hard_n = 100000;
    return row;
}

// ---- the rows ------------------------------------------------------------------

const double kTrigExact = 1647099.3291652857;  // first double above 2^20 pi_over_2_hi

std::vector<Row> rows() {
    std::vector<Row> v;
    // the arithmetic
    v.push_back(arith("a + b", 0, true));
    v.push_back(arith("a - b", 1, true));
    v.push_back(arith("a * b", 2, false));
    v.push_back(arith("a / b", 3, false));
    v.push_back(arith("sqrt(a)", 4, false));

    // exp: targeted at the largest reduced arguments (halfway between
    // multiples of ln2/16), the largest k (near 636.46), and next to the
    // thresholds where results overflow, turn subnormal (-708.4) or lose
    // their trailing part (-669.3)
    const double ln2_16 = 0.043321698784996581;
    auto halfway = [=](double xmax) {
        return [=](Rng &rng) {
            double k = std::floor(rng.uniform(-xmax, xmax) / ln2_16);
            return rng.near((k + 0.5) * ln2_16 + rng.uniform(-1e-6, 1e-6));
        };
    };
    v.push_back(unary("exp", quadrel_exp, mpfr_exp, {"\\|x\\| < 1e-10", 1e-30, 1e-10, true, true}));
    v.push_back(unary("exp", quadrel_exp, mpfr_exp, {"\\|x\\| <= 1", -1, 1, false, false}, kRel, halfway(1)));
    v.push_back(unary("exp", quadrel_exp, mpfr_exp, {"\\|x\\| <= 50", -50, 50, false, false}, kRel, halfway(50)));
    v.push_back(unary("exp", quadrel_exp, mpfr_exp, {"[-670, 700]", -670, 700, false, false}, kRel,
                      [](Rng &rng) { return rng.near(636.46 + rng.uniform(-0.5, 0.5)); }, 200000));
    v.push_back(unary("exp", quadrel_exp, mpfr_exp, {"[700, 709.78] (overflow)", 700, 709.782712893384, false, false},
                      kRel, [](Rng &rng) { return near_double(rng, 709.782712893384, 1 << 20); }));
    v.push_back(unary("exp", quadrel_exp, mpfr_exp,
                      {"[-745.13, -670] (underflow)", -745.13321910194111, -670, false, false}, kRel,
                      [](Rng &rng) {
                          double t[] = {-745.13321910194111, -708.39641853226408, -669.3};
                          return rng.near(t[rng.u64() % 3] + rng.uniform(0, 1e-3));
                      }));

    // log: targeted next to 1 (1 +- 2^-k pairs) and to powers of two
    auto one_pm = [](Rng &rng) {
        int k = 1 + (int)(rng.u64() % 106);
        return quadrel_add(quadrel_from_double(1.0), quadrel_from_double(sign(rng) * std::ldexp(1.0, -k)));
    };
    auto near_pow2 = [](int lo, int hi) {
        return [=](Rng &rng) {
            int e = lo + (int)(rng.u64() % (hi - lo + 1));
            return quadrel_add(quadrel_from_double(std::ldexp(1.0, e)),
                               rng.near(std::ldexp(sign(rng) * rng.log_uniform(0x1p-100, 0x1p-20), e)));
        };
    };
    v.push_back(unary("log", quadrel_log, mpfr_log, {"[0.999, 1.001]", 0.999, 1.001, false, false}, kRel, one_pm));
    v.push_back(unary("log", quadrel_log, mpfr_log, {"[0.75, 1.25]", 0.75, 1.25, false, false}, kRel, one_pm));
    v.push_back(unary("log", quadrel_log, mpfr_log, {"[0.5, 0.75]", 0.5, 0.75, false, false}));
    v.push_back(unary("log", quadrel_log, mpfr_log, {"[1.25, 2]", 1.25, 2.0, false, false}));
    v.push_back(unary("log", quadrel_log, mpfr_log, {"[2, 1e300]", 2, 1e300, true, false}, kRel, near_pow2(1, 996)));
    v.push_back(unary("log", quadrel_log, mpfr_log, {"[1e-300, 0.5]", 1e-300, 0.5, true, false}, kRel,
                      near_pow2(-996, -1)));
    v.push_back(unary("log", quadrel_log, mpfr_log, {"[1e307, max]", 1e307, DBL_MAX, true, false}, kRel,
                      [](Rng &rng) { return near_double(rng, DBL_MAX * (1 - rng.uniform(0, 1e-10)), 0); }));
    v.push_back(unary("log", quadrel_log, mpfr_log, {"[2.2e-308, 1e-289] (tiny normal)", DBL_MIN, 1e-289, true, false}));
    v.push_back(unary("log", quadrel_log, mpfr_log, {"subnormal", 0x1p-1074, DBL_MIN, true, false}, kRel,
                      [](Rng &rng) { return quadrel_from_double((double)(1 + rng.u64() % 1000) * 0x1p-1074); }));
    {
        Row row = unary("log", quadrel_log, mpfr_log, {"1 + d, \\|d\\| in [2^-106, 1/4]", 0, 0, false, false}, kRel,
                        one_pm);
        row.sample = unary_sampler(quadrel_log, mpfr_log, [](Rng &rng) {
            return quadrel_add(quadrel_from_double(1.0), rng.near(sign(rng) * rng.log_uniform(0x1p-106, 0.25)));
        }, kRel);
        v.push_back(row);
    }

    // pow
    auto base_in = [](double lo, double hi, bool log_scale, bool negative) -> Draw {
        return [=](Rng &rng) {
            quadrel b = rng.near(log_scale ? rng.log_uniform(lo, hi) : rng.uniform(lo, hi));
            return negative ? quadrel_neg(b) : b;
        };
    };
    auto exp_in = [](double lo, double hi, bool integral) {
        return [=](Rng &rng, quadrel) {
            double e = rng.uniform(lo, hi);
            return integral ? quadrel_from_double(std::round(e)) : rng.near(e);
        };
    };
    auto exp_target = [](Rng &rng, quadrel b) { return exponent_for(rng, b, rng.uniform(-700.0, 700.0)); };
    Draw b01_10 = base_in(0.1, 10, true, false), b05_2 = base_in(0.5, 2, false, false);
    v.push_back(power("b in [0.1, 10], e in [-30, 30]", b01_10, exp_in(-30, 30, false), pow_hard(b01_10)));
    v.push_back(power("b in [0.5, 2], e in [-1000, 1000]", b05_2, exp_in(-1000, 1000, false), pow_hard(b05_2)));
    v.push_back(power("b in [0.5, 2], integral e in [-1000, 1000]", b05_2, exp_in(-1000, 1000, true)));
    Draw bwide = base_in(1e-300, 1e300, true, false);
    v.push_back(power("b in [1e-300, 1e300], \\|e log b\\| < 700", bwide, exp_target, pow_hard(bwide)));
    Draw bneg = base_in(0.1, 10, true, true);
    v.push_back(power("b in [-10, -0.1], integral e in [-60, 60]", bneg, exp_in(-60, 60, true), [=](Rng &rng, std::string *what) {
        // odd and even integral exponents with results next to overflow and underflow
        quadrel b = bneg(rng);
        double lb = std::fabs(std::log(std::fabs(hi_of(b))));
        double t = (rng.u64() & 1) ? rng.uniform(700, 709.7) : rng.uniform(-745, -700);
        double n = std::round(t / (std::log(std::fabs(hi_of(b))) == 0 ? 1 : std::log(std::fabs(hi_of(b)))));
        (void)lb;
        return pow_err(b, quadrel_from_double(n), what);
    }));
    Draw bnear1 = [](Rng &rng) {
        return quadrel_add(quadrel_from_double(1.0), rng.near(sign(rng) * rng.log_uniform(1e-30, 0.2)));
    };
    v.push_back(power("b = 1 + d, \\|d\\| in [1e-30, 0.2], \\|e log b\\| <= 700", bnear1, exp_target, pow_hard(bnear1)));

    // sinh, cosh, tanh: targeted next to 0 (down to the smallest
    // subnormal), the series' end at 2^-60 and its switch at 1, and cosh at
    // its minimum
    auto tiny = [](Rng &rng) { return rng.near(sign(rng) * rng.log_uniform(0x1p-1074, 1e-4)); };
    auto near_one = [](Rng &rng) { return rng.near(sign(rng) * (1.0 + rng.uniform(-1e-6, 1e-6))); };
    auto near_2m60 = [](Rng &rng) { return rng.near(sign(rng) * 0x1p-60 * (1.0 + rng.uniform(-1e-3, 1e-3))); };
    auto mix = [](std::vector<Draw> ds) {
        return [=](Rng &rng) { return ds[rng.u64() % ds.size()](rng); };
    };
    v.push_back(unary("sinh", quadrel_sinh, mpfr_sinh, {"2^-1074 <= \\|x\\| <= 2", 0x1p-1074, 2, true, true}, kRel,
                      mix({tiny, near_one, near_2m60})));
    v.push_back(unary("sinh", quadrel_sinh, mpfr_sinh, {"1e-4 <= \\|x\\| < 1", 1e-4, 1, true, true}, kRel,
                      [](Rng &rng) { return rng.near(sign(rng) * (1.0 - rng.log_uniform(0x1p-52, 1e-3))); }));
    v.push_back(unary("sinh", quadrel_sinh, mpfr_sinh, {"[1, 2]", 1, 2, false, true}, kRel, near_one));
    v.push_back(unary("sinh", quadrel_sinh, mpfr_sinh, {"1 <= \\|x\\| <= 700", 1, 700, false, true}));
    v.push_back(unary("sinh", quadrel_sinh, mpfr_sinh, {"700 <= \\|x\\| <= 710.475", 700, 710.475, false, true},
                      kRel, [](Rng &rng) { return near_double(rng, sign(rng) * 710.4758600739439, 1 << 20); }));
    v.push_back(unary("cosh", quadrel_cosh, mpfr_cosh, {"\\|x\\| <= 1", -1, 1, false, false}, kRel,
                      mix({tiny, near_one})));
    v.push_back(unary("cosh", quadrel_cosh, mpfr_cosh, {"1 <= \\|x\\| <= 700", 1, 700, false, true}));
    v.push_back(unary("cosh", quadrel_cosh, mpfr_cosh, {"700 <= \\|x\\| <= 710.475", 700, 710.475, false, true},
                      kRel, [](Rng &rng) { return near_double(rng, sign(rng) * 710.4758600739439, 1 << 20); }));
    auto near_68e9 = [](Rng &rng) { return rng.near(sign(rng) * rng.uniform(6e-8, 7.6e-8)); };
    v.push_back(unary("tanh", quadrel_tanh, mpfr_tanh, {"2^-1074 <= \\|x\\| <= 2", 0x1p-1074, 2, true, true}, kRel,
                      mix({tiny, near_one, near_2m60, near_68e9})));
    v.push_back(unary("tanh", quadrel_tanh, mpfr_tanh, {"1e-10 <= \\|x\\| < 1e-4", 1e-10, 1e-4, true, true}, kRel,
                      near_68e9));
    v.push_back(unary("tanh", quadrel_tanh, mpfr_tanh, {"1e-4 <= \\|x\\| < 1", 1e-4, 1, true, true}, kRel,
                      [](Rng &rng) { return rng.near(sign(rng) * (1.0 - rng.log_uniform(0x1p-52, 1e-3))); }));
    v.push_back(unary("tanh", quadrel_tanh, mpfr_tanh, {"1 <= \\|x\\| <= 40", 1, 40, false, true}, kRel, near_one));
    v.push_back(unary("tanh", quadrel_tanh, mpfr_tanh, {"40 <= \\|x\\| <= 800", 40, 800, false, true}));

    // sin, cos, tan: targeted at the arguments next to k pi/2 (the pair
    // nearest k pi/2, moved by a few units of its trailing part, or the
    // double nearest it); tan there in units of its derivative
    struct TrigRange {
        Range r;
        Measure how;
        double kmin, kmax;  // multiples of pi/2 inside the range; 0: none
    };
    const TrigRange trig[] = {
        {{"\\|x\\| < 1e-8", 1e-300, 1e-8, true, true}, kRel, 0, 0},
        {{"\\|x\\| <= 1", -1.0, 1.0, false, false}, kRel, 0, 0},
        {{"\\|x\\| <= 100", -100.0, 100.0, false, false}, kAbs, 1, 63},
        {{"100 < \\|x\\| < 2^20 pi/2", 100.0, 1647099.3291652855, true, true}, kAbs, 64, 1048575},
        {{"2^20 pi/2 <= \\|x\\| < 2^53 pi/2", kTrigExact, 1.4148475504056880e16, true, true}, kAbs, 1048577,
         9007199254740991.0},
        {{"2^53 pi/2 <= \\|x\\| < 1.8e308", 1.4148475504056882e16, DBL_MAX, true, true}, kAbs, 9007199254740994.0,
         1.1e308},
        {{"1 <= \\|x\\| < 2^1024", 1.0, DBL_MAX, true, true}, kAbs, 1, 1.1e308},
    };
    for (const TrigRange &t : trig) {
        Draw hard = nullptr;
        if (t.kmax > 0) hard = [=](Rng &rng) { return near_pio2_multiple(rng, t.kmin, t.kmax); };
        v.push_back(unary("sin", quadrel_sin, mpfr_sin, t.r, t.how, hard));
        v.push_back(unary("cos", quadrel_cos, mpfr_cos, t.r, t.how, hard));
        // tan: the targeted cases in units of its derivative (their own column)
        Row tan_row = unary("tan", quadrel_tan, mpfr_tan, t.r, kRel);
        if (hard) {
            tan_row.hard = unary_sampler(quadrel_tan, mpfr_tan, hard, kTanDeriv);
            tan_row.hard_n = 100000;
        }
        v.push_back(tan_row);
    }

    // atan, atan2, asin, acos
    auto atan_hard = [](Rng &rng) {
        // next to +-1 and to the switch points of a table of tan(k/8)
        double c[] = {1.0, std::tan(0.125), std::tan(0.375), std::tan(0.625), 7.0 / 16, 11.0 / 16, 19.0 / 16,
                      39.0 / 16};
        return rng.near(sign(rng) * c[rng.u64() % 8] * (1 + rng.uniform(-1e-9, 1e-9)));
    };
    v.push_back(unary("atan", quadrel_atan, mpfr_atan, {"\\|x\\| < 1e-8", 1e-300, 1e-8, true, true}));
    v.push_back(unary("atan", quadrel_atan, mpfr_atan, {"\\|x\\| <= 1", -1.0, 1.0, false, false}, kRel, atan_hard));
    v.push_back(unary("atan", quadrel_atan, mpfr_atan, {"1 < \\|x\\| <= 100", 1.0, 100.0, true, true}, kRel, atan_hard));
    v.push_back(unary("atan", quadrel_atan, mpfr_atan, {"100 < \\|x\\| <= 1e15", 100.0, 1e15, true, true}));
    v.push_back(unary("atan", quadrel_atan, mpfr_atan, {"1e15 < \\|x\\| < 1.8e308", 1e15, DBL_MAX, true, true}));
    for (double m : {1e3, 1e100}) {
        Row row;
        Range r = {"", 1 / m, m, true, true};
        row.name = std::string("atan2 | \\|y\\|, \\|x\\| in [") + (m == 1e3 ? "1e-3, 1e3" : "1e-100, 1e100") +
                   "] | rel 2^-106, floor 2^-1074";
        auto atan2_err = [](quadrel y, quadrel x, std::string *what) {
            return binary_err(quadrel_atan2, mpfr_atan2, y, x, ", ", what);
        };
        row.sample = [=](Rng &rng, std::string *what) {
            quadrel y = qtest::draw(rng, r), x = qtest::draw(rng, r);
            return atan2_err(y, x, what);
        };
        // targeted: |y| = |x| (the diagonals), y next to 0 over a negative
        // x (results next to +-pi), x next to 0 (next to +-pi/2)
        row.hard = [=](Rng &rng, std::string *what) {
            quadrel a = qtest::draw(rng, r);
            quadrel t = rng.near(sign(rng) * rng.log_uniform(1e-30, 1e-3));
            quadrel b = quadrel_mul(a, quadrel_add(quadrel_from_double(1.0), t));
            switch (rng.u64() % 3) {
                case 0: return atan2_err(a, quadrel_mul(b, quadrel_from_double(sign(rng))), what);
                case 1: return atan2_err(quadrel_mul(a, t), quadrel_neg(quadrel_abs(b)), what);
                default: return atan2_err(a, quadrel_mul(b, t), what);
            }
        };
        row.hard_n = 100000;
        v.push_back(row);
    }
    auto near_half = [](Rng &rng) { return rng.near(sign(rng) * 0.5 * (1 + rng.uniform(-1e-9, 1e-9))); };
    auto near_unit = [](Rng &rng) {
        return quadrel_mul(quadrel_from_double(sign(rng)),
                           quadrel_sub(quadrel_from_double(1.0), rng.near(rng.log_uniform(0x1p-106, 0x1p-40))));
    };
    struct Named {
        const char *name;
        quadrel (*f)(quadrel);
        MpfrFn ref;
    };
    for (Named fn : {Named{"asin", quadrel_asin, mpfr_asin}, Named{"acos", quadrel_acos, mpfr_acos}}) {
        v.push_back(unary(fn.name, fn.f, fn.ref, {"\\|x\\| < 1e-8", 1e-300, 1e-8, true, true}));
        v.push_back(unary(fn.name, fn.f, fn.ref, {"\\|x\\| <= 1", -1, 1, false, false}, kRel, mix({near_half, near_unit})));
        Row row = unary(fn.name, fn.f, fn.ref, {"2^-106 <= 1 - \\|x\\| <= 1/2, both signs", 0, 0, false, false}, kRel,
                        near_unit);
        row.sample = unary_sampler(fn.f, fn.ref, [](Rng &rng) {
            quadrel x = quadrel_sub(quadrel_from_double(1.0), rng.near(rng.log_uniform(0x1p-106, 0.5)));
            return sign(rng) > 0 ? x : quadrel_neg(x);
        }, kRel);
        v.push_back(row);
    }

    // complex records: product, quotient and magnitude
    {
        auto part100 = [](Rng &rng) { return rng.near(sign(rng) * rng.log_uniform(0x1p-100, 0x1p100)); };
        Row mul, div, divp, abs_row;
        mul.name = "quadrel_complex_mul | parts in [2^-100, 2^100] | 2^-106 of \\|a\\| \\|b\\|";
        mul.sample = [=](Rng &rng, std::string *what) {
            quadrel_complex a = cx(part100(rng), part100(rng)), b = cx(part100(rng), part100(rng));
            Mpc ma, mb, r(2 * kRef + 2400);
            set_argument(ma, a);
            set_argument(mb, b);
            mpc_mul(r, ma, mb, MPC_RNDNN);
            *what = show(a) + ", " + show(b);
            return mul_normwise(a, b, ma, mb, r);
        };
        v.push_back(mul);
        div.name = "quadrel_complex_div | parts in [2^-100, 2^100] | 2^-106 normwise";
        div.sample = [=](Rng &rng, std::string *what) {
            quadrel_complex a = cx(part100(rng), part100(rng)), b = cx(part100(rng), part100(rng));
            return complex_binary_err(quadrel_complex_div(a, b), mpc_div, a, b, ", ", what);
        };
        v.push_back(div);
        // each part relative to itself, parts log-uniform in [1e-300, 1e300]
        // (every scaling threshold), where the part is at least half the
        // larger of its two terms
        divp.name = "quadrel_complex_div | each part, parts in [1e-300, 1e300], part at least half its larger term | "
                    "rel 2^-106, floor 2^-1074";
        divp.sample = [=](Rng &rng, std::string *what) {
            auto p = [&]() { return rng.near(sign(rng) * rng.log_uniform(1e-300, 1e300)); };
            quadrel_complex a = cx(p(), p()), b = cx(p(), p());
            Mpc ma, mb, r;
            set_argument(ma, a);
            set_argument(mb, b);
            mpc_div(r, ma, mb, MPC_RNDNN);
            quadrel_complex z = quadrel_complex_div(a, b);
            *what = show(a) + ", " + show(b);
            // terms of the real part: ar br, ai bi; of the imaginary part ai br, ar bi
            double e = 0;
            for (int k = 0; k < 2; ++k) {
                Mp t1(kRef), t2(kRef), x(64), y(64);
                set_argument(x, k ? a.imag : a.real);
                set_argument(y, b.real);
                mpfr_mul(t1, x, y, MPFR_RNDN);
                set_argument(x, k ? a.real : a.imag);
                set_argument(y, b.imag);
                mpfr_mul(t2, x, y, MPFR_RNDN);
                if (mpfr_cmpabs(t1, t2) < 0) mpfr_swap(t1, t2);
                mpfr_ptr part = k ? mpc_imagref(r.v) : mpc_realref(r.v);
                // |part| |b|^2 >= |larger term| / 2
                Mp nb(kRef), lhs(kRef);
                mpc_norm(nb, mb, MPFR_RNDN);
                mpfr_mul(lhs, part, nb, MPFR_RNDN);
                mpfr_mul_2ui(lhs, lhs, 1, MPFR_RNDN);
                if (mpfr_cmpabs(lhs, t1) >= 0) e = std::max(e, err(k ? z.imag : z.real, part, kRel));
            }
            return e;
        };
        v.push_back(divp);
        // each part against the larger of its two terms, the form the tests
        // assert; targeted: parts next to the thresholds 2^-450 and 2^500
        // that send a quotient to the scaled steps
        auto wide = [](Rng &rng) { return rng.near(sign(rng) * rng.log_uniform(1e-300, 1e300)); };
        auto edge = [=](Rng &rng) {
            if (rng.u64() & 1) return wide(rng);
            double t = (rng.u64() & 1) ? 0x1p-450 : 0x1p500;
            return (rng.u64() & 1) ? near_double(rng, sign(rng) * t)
                                   : rng.near(sign(rng) * t * rng.log_uniform(0x1p-8, 0x1p8));
        };
        auto terms_row = [=](Draw p) {
            return [=](Rng &rng, std::string *what) {
                quadrel_complex a = cx(p(rng), p(rng)), b = cx(p(rng), p(rng));
                if (rng.u64() % 17 == 0) a.imag = quadrel_from_double(0.0);
                if (rng.u64() % 19 == 0) b.real = quadrel_from_double(0.0);
                *what = show(a) + ", " + show(b);
                return div_terms_err(a, b);
            };
        };
        Row divt;
        divt.name = "quadrel_complex_div | each part, parts in [1e-300, 1e300] | 2^-106 of the larger term, floor "
                    "2^-1074";
        divt.sample = terms_row(wide);
        divt.hard = terms_row(edge);
        divt.hard_n = 100000;
        v.push_back(divt);
        abs_row.name = "quadrel_complex_abs | larger part in [2^-1000, 2^1020], the other up to 2^60 smaller | rel "
                       "2^-106, floor 2^-1074";
        abs_row.sample = [](Rng &rng, std::string *what) {
            double big = rng.log_uniform(0x1p-1000, 0x1p1020);
            double small = big * rng.log_uniform(0x1p-60, 1.0);
            quadrel re = rng.near(big * sign(rng)), im = rng.near(small * sign(rng));
            if (rng.u64() & 1) std::swap(re, im);
            Mpc z;
            set_argument(z, cx(re, im));
            Mp r(kRef);
            mpc_abs(r, z, MPFR_RNDN);
            *what = show(cx(re, im));
            return err(quadrel_complex_abs(cx(re, im)), r, kRel);
        };
        v.push_back(abs_row);
    }

    // complex sin, cos, sinh, cosh, tan, tanh
    {
        Draw u20 = band(1e-300, 20, false);
        auto uni = [](double lo, double hi) { return [=](Rng &rng) { return rng.near(rng.uniform(lo, hi)); }; };
        // targeted: circular part next to k pi/2 (zeros of a factor)
        Draw circ_zero = [](Rng &rng) { return near_pio2_multiple(rng, 1, 12); };
        for (Cfn f : {Cfn::Sin, Cfn::Cos, Cfn::Sinh, Cfn::Cosh})
            v.push_back(complex_row(f, "x, y in [-20, 20]", Cmeasure::kNormCosh,
                                    circ_hyp(f, uni(-20, 20), uni(-20, 20)),
                                    circ_hyp(f, circ_zero, uni(-20, 20))));
        for (Cfn f : {Cfn::Tan, Cfn::Tanh})
            v.push_back(complex_row(f, "circular part in [-1.2, 1.2], hyperbolic in [-20, 20]", Cmeasure::kNormOnePlus,
                                    circ_hyp(f, uni(-1.2, 1.2), uni(-20, 20)),
                                    circ_hyp(f, band(1e-300, 1e-3, true), uni(-20, 20))));
        (void)u20;
        // each part on its own, the circular part from 20 to 1e308 and the
        // hyperbolic part across the overflow thresholds
        struct Band {
            const char *name;
            double lo, hi;
            bool log_scale;
        };
        const Band bands[] = {
            {"[20, 1e308]", 20.0, 1e308, true},
            {"[20, 800]", 20.0, 800.0, false},
            {"[700, 720] (cosh overflows at 710.4758)", 700.0, 720.0, false},
            {"[1440, 1470] (every part overflows from 1455)", 1440.0, 1470.0, false},
        };
        Draw circ_far = band(20, 1e308, true);
        for (Cfn f : {Cfn::Sin, Cfn::Cos, Cfn::Sinh, Cfn::Cosh})
            for (const Band &b : bands)
                v.push_back(complex_row(f, std::string("circular part in [20, 1e308], hyperbolic part in ") + b.name,
                                        Cmeasure::kPerPart, circ_hyp(f, circ_far, band(b.lo, b.hi, b.log_scale))));
        const Band tbands[] = {bands[0], bands[1], {"[0.5, 40]", 0.5, 40.0, false},
                               {"[360, 390] (the small part underflows)", 360.0, 390.0, false}};
        // the circular part far out also next to k pi/2 (a zero of s or c)
        Draw circ_far_zero = [=](Rng &rng) {
            return (rng.u64() & 1) ? near_pio2_multiple(rng, 13, 6e307) : circ_far(rng);
        };
        for (bool hyperbolic : {false, true})
            for (int c = 0; c < 2; ++c)
                for (const Band &b : tbands)
                    v.push_back(tan_row(hyperbolic,
                                        std::string(c ? "circular part in [20, 1e308]" : "circular part up to 1") +
                                            ", hyperbolic part in " + b.name,
                                        c ? circ_far : band(1e-3, 1.0, true), band(b.lo, b.hi, b.log_scale),
                                        c ? circ_far_zero : band(1e-3, 1.0, true), b.lo, b.hi));
    }

    // complex exp, log, sqrt, pow
    {
        auto pd = [](double lo, double hi) { return [=](Rng &rng) { return polar_draw(rng, lo, hi); }; };
        // targeted: the imaginary part next to k pi/2 (a zero part)
        Cdraw exp_zero = [](Rng &rng) {
            return cx(rng.near(rng.uniform(-30, 30)), near_pio2_multiple(rng, 1, 19));
        };
        v.push_back(complex_row(Cfn::Exp, "\\|z\\| in [1e-10, 30]", Cmeasure::kNorm, pd(1e-10, 30), exp_zero));
        v.push_back(complex_row(Cfn::Exp, "\\|z\\| in [30, 600]", Cmeasure::kNorm, pd(30, 600)));
        // log: targeted near the unit circle (1 + t + small i) and next to
        // the branch cut (negative real axis, tiny imaginary part of either sign)
        Cdraw log_hard = [](Rng &rng) {
            if (rng.u64() & 1) {
                quadrel t = rng.near(sign(rng) * rng.log_uniform(1e-30, 1e-3));
                return cx(quadrel_add(quadrel_from_double(1.0), t), rng.near(sign(rng) * rng.log_uniform(1e-40, 1e-20)));
            }
            return cx(rng.near(-rng.log_uniform(1e-300, 1e300)), rng.near(sign(rng) * rng.log_uniform(1e-300, 1e-20)));
        };
        v.push_back(complex_row(Cfn::Log, "\\|z\\| in [1e-300, 1e300]", Cmeasure::kPerPart, pd(1e-300, 1e300), log_hard));
        v.push_back(complex_row(Cfn::Log, "\\|z\\| in [0.5, 2]", Cmeasure::kNorm, pd(0.5, 2)));
        Cdraw sqrt_hard = [](Rng &rng) {
            return cx(rng.near(sign(rng) * rng.log_uniform(1e-300, 1e300)),
                      rng.near(sign(rng) * rng.log_uniform(1e-300, 1e-20)));
        };
        v.push_back(complex_row(Cfn::Sqrt, "\\|z\\| in [1e-300, 1e300]", Cmeasure::kPerPart, pd(1e-300, 1e300), sqrt_hard));
        v.push_back(complex_row(Cfn::Sqrt, "\\|z\\| in [0.1, 10]", Cmeasure::kPerPart, pd(0.1, 10)));
        Row pw;
        pw.name = "complex pow | \\|z\\| in [0.1, 10], \\|w\\| in [0.1, 4] | 2^-106 normwise";
        auto pow_err_c = [](quadrel_complex z, quadrel_complex w, std::string *what) {
            return complex_binary_err(duon::pow(complex128(z), complex128(w)).data, mpc_pow, z, w, " ^ ", what);
        };
        pw.sample = [=](Rng &rng, std::string *what) {
            quadrel_complex z = polar_draw(rng, 0.1, 10), w = polar_draw(rng, 0.1, 4);
            return pow_err_c(z, w, what);
        };
        // targeted: z next to the negative real axis
        pw.hard = [=](Rng &rng, std::string *what) {
            quadrel_complex z = cx(rng.near(-rng.log_uniform(0.1, 10)), rng.near(sign(rng) * rng.log_uniform(1e-30, 1e-3)));
            return pow_err_c(z, polar_draw(rng, 0.1, 4), what);
        };
        pw.hard_n = 100000;
        v.push_back(pw);
    }

    // the arithmetic next to the ends of the range (D15, D16): quotients and
    // square roots of tiny operands, complex quotients by huge and tiny
    // divisors, complex products whose partial products overflow
    {
        auto tiny_pair = [](Rng &rng, double h) { return std::fabs(h) < 0x1p-1000 ? quadrel_from_double(h) : rng.near(h); };
        auto div_err = [](quadrel a, quadrel b, std::string *what) {
            return binary_err(quadrel_div, mpfr_div, a, b, ", ", what);
        };
        Row ta, tb, tt, sq;
        ta.name = "a / b | \\|a\\| < 2^-960, b ordinary | rel 2^-106, floor 2^-1074";
        ta.sample = [=](Rng &rng, std::string *what) {
            for (;;) {
                double t = rng.log_uniform(4.9e-324, 0x1p-960) * sign(rng);
                double other = t / rng.log_uniform(0x1p-1000, 0x1p1000);
                if (std::fabs(other) < 0x1p-968 || !std::isfinite(other)) continue;
                return div_err(tiny_pair(rng, t), tiny_pair(rng, other * sign(rng)), what);
            }
        };
        tb.name = "a / b | \\|b\\| < 2^-960, a ordinary | rel 2^-106, floor 2^-1074";
        tb.sample = [=](Rng &rng, std::string *what) {
            for (;;) {
                double t = rng.log_uniform(4.9e-324, 0x1p-960) * sign(rng);
                double a = rng.log_uniform(0x1p-968, 0x1p40);
                if (!std::isfinite(a / t)) continue;
                return div_err(tiny_pair(rng, a), tiny_pair(rng, t), what);
            }
        };
        tt.name = "a / b | \\|a\\|, \\|b\\| < 2^-968 | rel 2^-106, floor 2^-1074";
        tt.sample = [=](Rng &rng, std::string *what) {
            for (;;) {
                double t = rng.log_uniform(4.9e-324, 0x1p-960) * sign(rng);
                quadrel inv = tiny_pair(rng, t * rng.log_uniform(0x1p-60, 0x1p60));
                if (!(std::fabs(hi_of(inv)) < 0x1p-968 && hi_of(inv) != 0.0)) continue;
                return div_err(tiny_pair(rng, t), inv, what);
            }
        };
        sq.name = "sqrt(x) | x < 2^-960 | rel 2^-106, floor 2^-1074";
        sq.sample = [=](Rng &rng, std::string *what) {
            quadrel x = tiny_pair(rng, rng.log_uniform(4.9e-324, 0x1p-960));
            Mp mx(64), r(kRef);
            set_argument(mx, x);
            mpfr_sqrt(r, mx, MPFR_RNDN);
            *what = show(x);
            return err(quadrel_sqrt(x), r, kRel);
        };
        for (Row *r : {&ta, &tb, &tt, &sq}) v.push_back(*r);
        auto part = [=](Rng &rng, double lo, double hi) { return tiny_pair(rng, rng.log_uniform(lo, hi) * sign(rng)); };
        for (bool big : {true, false}) {
            Row row;
            row.name = std::string("quadrel_complex_div | ") +
                       (big ? "divisor parts in [2^1000, max]" : "divisor parts subnormal to 2^-960") +
                       " | 2^-106 normwise, floor 2^-1074";
            row.sample = [=](Rng &rng, std::string *what) {
                for (;;) {
                    double top = big ? rng.log_uniform(0x1p1000, 1.79e308) : rng.log_uniform(4.9e-324, 0x1p-960);
                    double bottom = std::max(top * 0x1p-30, 4.9e-324);
                    quadrel_complex b = cx(part(rng, bottom, top), part(rng, bottom, top));
                    if (rng.u64() & 1) std::swap(b.real, b.imag);
                    double amax = top * rng.log_uniform(0x1p-900, 0x1p900);
                    if (!(amax < 1.7e308 && amax > 0x1p-1000)) continue;
                    quadrel_complex a = cx(part(rng, amax * 0x1p-40, amax), part(rng, amax * 0x1p-40, amax));
                    return complex_binary_err(quadrel_complex_div(a, b), mpc_div, a, b, ", ", what, 0x1p-968);
                }
            };
            v.push_back(row);
        }
        Row pm;
        pm.name = "quadrel_complex_mul | partial products overflow | 2^-106 of \\|a\\| \\|b\\|";
        pm.sample = [=](Rng &rng, std::string *what) {
            for (;;) {
                double ea = rng.uniform(160, 1023), eb = rng.uniform(1030 - ea, 1100 - ea);
                quadrel_complex a = cx(part(rng, std::exp2(ea - 4), std::exp2(ea)), part(rng, std::exp2(ea - 4), std::exp2(ea)));
                quadrel_complex b = cx(part(rng, std::exp2(eb - 4), std::exp2(eb)), part(rng, std::exp2(eb - 4), std::exp2(eb)));
                if (rng.u64() % 3 == 0) b = cx(a.real, quadrel_neg(a.imag));
                Mpc ma, mb, r(2 * kRef + 2400);
                set_argument(ma, a);
                set_argument(mb, b);
                mpc_mul(r, ma, mb, MPC_RNDNN);
                if (mpfr_get_exp(mpc_realref(r.v)) > 1024 || mpfr_get_exp(mpc_imagref(r.v)) > 1024) continue;
                *what = show(a) + ", " + show(b);
                return mul_normwise(a, b, ma, mb, r);
            }
        };
        v.push_back(pm);
    }

    // the functions of quadrel_math_more.h
    {
        auto lu = [](double lo, double hi, bool both) {
            return [=](Rng &rng) { return rng.near((both ? sign(rng) : 1.0) * rng.log_uniform(lo, hi)); };
        };
        auto one_plus = [](double lo, double hi, bool both) {
            return [=](Rng &rng) {
                return quadrel_add(quadrel_from_double(1.0), rng.near((both ? sign(rng) : 1.0) * rng.log_uniform(lo, hi)));
            };
        };
        auto one_minus = [](double lo, double hi) {
            return [=](Rng &rng) {
                quadrel x = quadrel_sub(quadrel_from_double(1.0), rng.near(rng.log_uniform(lo, hi)));
                return sign(rng) > 0 ? x : quadrel_neg(x);
            };
        };
        auto uni = [](double lo, double hi) { return [=](Rng &rng) { return rng.near(rng.uniform(lo, hi)); }; };
        struct More {
            const char *name, *range;
            quadrel (*f)(quadrel);
            MpfrFn ref;
            Draw d, hard;
        };
        auto exp2_ref = [](mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t m) { return mpfr_exp2(r, x, m); };
        auto integral = [](Rng &rng) { return quadrel_from_double(std::round(rng.uniform(-1074, 1023))); };
        const More more[] = {
            {"log2", "[1e-300, 1e300]", quadrel_log2, mpfr_log2, lu(1e-300, 1e300, false), nullptr},
            {"log2", "1 + d, \\|d\\| in [1e-20, 0.25]", quadrel_log2, mpfr_log2, one_plus(1e-20, 0.25, true), nullptr},
            {"log10", "[1e-300, 1e300]", quadrel_log10, mpfr_log10, lu(1e-300, 1e300, false), nullptr},
            {"log10", "1 + d, \\|d\\| in [1e-20, 0.25]", quadrel_log10, mpfr_log10, one_plus(1e-20, 0.25, true), nullptr},
            {"log1p", "\\|x\\| in [1e-40, 0.25]", quadrel_log1p, mpfr_log1p, lu(1e-40, 0.25, true), nullptr},
            {"log1p", "[-0.99, 1000]", quadrel_log1p, mpfr_log1p, uni(-0.99, 1000), nullptr},
            {"expm1", "\\|x\\| in [1e-40, 0.34]", quadrel_expm1, mpfr_expm1, lu(1e-40, 0.34, true), nullptr},
            {"expm1", "[-3, 3]", quadrel_expm1, mpfr_expm1, uni(-3, 3), nullptr},
            {"exp2", "[-1020, 1020]", quadrel_exp2, exp2_ref, uni(-1020, 1020), integral},
            {"cbrt", "\\|x\\| in [1e-305, 1e305]", quadrel_cbrt, mpfr_cbrt, lu(1e-305, 1e305, true), nullptr},
            {"asinh", "\\|x\\| in [1e-20, 1e300]", quadrel_asinh, mpfr_asinh, lu(1e-20, 1e300, true), nullptr},
            {"acosh", "1 + [1e-30, 2]", quadrel_acosh, mpfr_acosh, one_plus(1e-30, 2, false), nullptr},
            {"acosh", "[2, 1e300]", quadrel_acosh, mpfr_acosh, lu(2, 1e300, false), nullptr},
            {"atanh", "\\|x\\| in [1e-30, 0.3]", quadrel_atanh, mpfr_atanh, lu(1e-30, 0.3, true), nullptr},
            {"atanh", "1 - [1e-15, 0.9], both signs", quadrel_atanh, mpfr_atanh, one_minus(1e-15, 0.9), one_minus(0x1p-106, 1e-15)},
        };
        for (const More &m : more) {
            Row row;
            row.name = std::string(m.name) + " | " + m.range + " | rel 2^-106, floor 2^-1074";
            row.sample = unary_sampler(m.f, m.ref, m.d, kRel);
            if (m.hard) {
                row.hard = unary_sampler(m.f, m.ref, m.hard, kRel);
                row.hard_n = 100000;
            }
            v.push_back(row);
        }
        Row h;
        h.name = "hypot | operands from 1e-280 to 1e300, ratio up to 10^3 | rel 2^-106, floor 2^-1074";
        h.sample = [](Rng &rng, std::string *what) {
            double a = rng.log_uniform(1e-280, 1e300), b = a * rng.log_uniform(1e-3, 1e3);
            quadrel x = rng.near(a * sign(rng)), y = rng.near(b * sign(rng));
            return binary_err(quadrel_hypot, mpfr_hypot, x, y, ", ", what);
        };
        v.push_back(h);
    }
    return v;
}

}  // namespace

int main(int argc, char **argv) {
    long n = argc > 1 ? std::atol(argv[1]) : 1000000;
    const char *filter = argc > 2 ? argv[2] : "";
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
    if (std::strcmp(filter, "list") == 0) {
        for (Row &row : rows()) std::printf("%s\n", row.name.c_str());
        return 0;
    }
    std::printf("| function | range | unit | max error | mean error | samples | targeted max | targeted | argument "
                "of the max | argument of the targeted max |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (Row &row : rows()) {
        bool wanted = false;  // FILTER: prefixes separated by ';'
        for (const char *f = filter; !wanted;) {
            const char *end = strchr(f, ';');
            std::string part = end ? std::string(f, end) : std::string(f);
            wanted = row.name.rfind(part, 0) == 0;
            if (!end) break;
            f = end + 1;
        }
        if (!wanted) continue;
        qtest::ErrorStats s;
        std::string worst, hard_worst;
        double mx = run(row.sample, n, 20261217, &s, &worst);
        double hard_mx = 0;
        row.hard_n = row.hard_n * (n / 1000) / 1000;  // in proportion to SAMPLES
        if (row.hard_n) hard_mx = run(row.hard, row.hard_n, 20261218, nullptr, &hard_worst);
        if (row.hard_n)
            std::printf("| %s | %.3g | %.3g | %ld | %.3g | %ld | %s | %s |\n", row.name.c_str(), mx, s.mean(), s.n,
                        hard_mx, row.hard_n, worst.c_str(), hard_worst.c_str());
        else
            std::printf("| %s | %.3g | %.3g | %ld | - | 0 | %s | - |\n", row.name.c_str(), mx, s.mean(), s.n,
                        worst.c_str());
        if (row.over)
            std::fprintf(stderr, "%s: largest error over its bound %.3g at %s\n", row.name.c_str(), row.over->max,
                         row.over->what.c_str());
        std::fflush(stdout);
    }
}
