// Exact references for the C++ tests: quadrel values as MPFR numbers, error
// measurement against MPFR results, bit-pattern helpers and random inputs.
#ifndef QUADREL_TESTS_MPFR_REF_H
#define QUADREL_TESTS_MPFR_REF_H

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "quadrel.h"
#include "quadrel_complex.h"

namespace qtest {

inline uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

inline double from_bits(uint64_t u) {
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

const double kInf = INFINITY;
const uint64_t kDefaultNaN = 0x7FF8000000000000ULL;  // the library's invalid-operation NaN
const double kNaN = from_bits(kDefaultNaN);

inline double hi_of(quadrel x) { double h, l; quadrel_extract(x, &h, &l); return h; }
inline double lo_of(quadrel x) { double h, l; quadrel_extract(x, &h, &l); return l; }

// An MPFR number initialised at `prec` bits (default 400, enough to hold any
// double-double exactly) and cleared on scope exit.
struct Mp {
    mpfr_t v;
    explicit Mp(mpfr_prec_t prec = 400) { mpfr_init2(v, prec); mpfr_set_zero(v, 1); }
    ~Mp() { mpfr_clear(v); }
    Mp(const Mp &) = delete;
    Mp &operator=(const Mp &) = delete;
    operator mpfr_ptr() { return v; }
    double to_double() const { return mpfr_get_d(v, MPFR_RNDN); }
};

// The exact value hi + lo of x (both parts finite).  `out` is widened to 2200
// bits where needed: enough for any two finite doubles, however far apart.
inline void set_exact(mpfr_t out, quadrel x) {
    double h, l;
    quadrel_extract(x, &h, &l);
    if (mpfr_get_prec(out) < 2200) mpfr_set_prec(out, 2200);
    mpfr_set_d(out, h, MPFR_RNDN);
    mpfr_add_d(out, out, l, MPFR_RNDN);
}

// hi + lo exactly, at just the precision the pair needs: MPFR's sine of a
// huge argument costs in proportion to the precision of its input.
inline void set_argument(mpfr_t out, quadrel x) {
    double h, l;
    quadrel_extract(x, &h, &l);
    long prec = 64;
    if (h != 0.0 && l != 0.0) prec = std::max(64L, (long)std::ilogb(h) - std::ilogb(l) + 64);
    mpfr_set_prec(out, prec);
    mpfr_set_d(out, h, MPFR_RNDN);
    mpfr_add_d(out, out, l, MPFR_RNDN);  // exact at that precision
}

// The correctly rounded double-double of an MPFR value: hi nearest, lo nearest
// the remainder.
inline quadrel round_to_quadrel(mpfr_t v) {
    Mp r(mpfr_get_prec(v) + 2200);
    double hi = mpfr_get_d(v, MPFR_RNDN);
    if (!std::isfinite(hi)) return quadrel_from_hi_lo(hi, 0.0);
    mpfr_sub_d(r, v, hi, MPFR_RNDN);
    return quadrel_from_hi_lo(hi, mpfr_get_d(r, MPFR_RNDN));
}

// |z| of a complex record (parts finite), rounded to the precision of out.
inline void complex_abs(mpfr_t out, quadrel_complex z) {
    Mp re, im;
    set_exact(re, z.real);
    set_exact(im, z.imag);
    mpfr_hypot(out, re, im, MPFR_RNDN);
}

// The product of two complex records (parts finite), computed at the
// precision of re and im; exact where that holds each product of two parts.
inline void exact_complex_mul(quadrel_complex a, quadrel_complex b, mpfr_t re, mpfr_t im) {
    Mp ar, ai, br, bi, t(4800);
    set_exact(ar, a.real);
    set_exact(ai, a.imag);
    set_exact(br, b.real);
    set_exact(bi, b.imag);
    mpfr_mul(re, ar, br, MPFR_RNDN);
    mpfr_mul(t, ai, bi, MPFR_RNDN);
    mpfr_sub(re, re, t, MPFR_RNDN);
    mpfr_mul(im, ar, bi, MPFR_RNDN);
    mpfr_mul(t, ai, br, MPFR_RNDN);
    mpfr_add(im, im, t, MPFR_RNDN);
}

// |x - ref| / |ref|, in units of 2^-106.  Zero when both are zero.
inline double rel_err_units(quadrel x, mpfr_t ref) {
    Mp d(2400);
    set_exact(d, x);
    mpfr_sub(d, d, ref, MPFR_RNDN);
    if (mpfr_zero_p(ref)) return mpfr_zero_p(d) ? 0.0 : INFINITY;
    mpfr_div(d, d, ref, MPFR_RNDN);
    mpfr_abs(d, d, MPFR_RNDN);
    mpfr_mul_2si(d, d, 106, MPFR_RNDN);
    return mpfr_get_d(d, MPFR_RNDN);
}

// |z - ref| / scale, |.| the Euclidean norm of the complex difference, in
// units of 2^-106.
inline double normwise_err_units(quadrel_complex z, mpfr_t ref_re, mpfr_t ref_im, mpfr_t scale) {
    Mp dr(4800), di(4800);
    set_exact(dr, z.real);
    set_exact(di, z.imag);
    mpfr_sub(dr, dr, ref_re, MPFR_RNDN);
    mpfr_sub(di, di, ref_im, MPFR_RNDN);
    mpfr_hypot(dr, dr, di, MPFR_RNDN);
    mpfr_div(dr, dr, scale, MPFR_RNDN);
    mpfr_mul_2si(dr, dr, 106, MPFR_RNDN);
    return dr.to_double();
}

// |x - ref|, as a double.
inline double abs_err(quadrel x, mpfr_t ref) {
    Mp d(2400);
    set_exact(d, x);
    mpfr_sub(d, d, ref, MPFR_RNDN);
    mpfr_abs(d, d, MPFR_RNDN);
    return mpfr_get_d(d, MPFR_RNDN);
}

// Maximum and mean of a stream of errors.
struct ErrorStats {
    double max = 0.0, sum = 0.0;
    long n = 0;
    void add(double e) { if (e > max) max = e; sum += e; ++n; }
    double mean() const { return n ? sum / n : 0.0; }
};

// With QUADREL_ERROR_TABLE set in the environment, accuracy tests print one
// Markdown row per function and range (see tools/error_table.sh).
inline void report_row(const char *function, const char *range, const char *unit, const ErrorStats &s) {
    if (!std::getenv("QUADREL_ERROR_TABLE")) return;
    std::printf("| %s | %s | %s | %.3g | %.3g | %ld |\n", function, range, unit, s.max, s.mean(), s.n);
}

// Random doubles: uniform in [lo, hi], and log-uniform in magnitude.
struct Rng {
    std::mt19937_64 gen;
    explicit Rng(uint64_t seed) : gen(seed) {}
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); }
    double log_uniform(double lo, double hi) { return std::exp(uniform(std::log(lo), std::log(hi))); }
    uint64_t u64() { return gen(); }
    // A normalised double-double near `hi`: lo random within half an ulp.
    quadrel near(double hi) {
        double ulp = std::nextafter(std::fabs(hi), INFINITY) - std::fabs(hi);
        double lo = uniform(-0.5, 0.5) * ulp;
        double s = hi + lo;
        return quadrel_from_hi_lo(s, lo - (s - hi));
    }
};

// One range of random arguments for the accuracy tests: hi uniform in
// [lo, hi], or log-uniform in magnitude (then with a random sign when
// `both_signs`); the trailing part random within half an ulp.
struct Range {
    const char *name;
    double lo, hi;
    bool log_scale, both_signs;
};

inline quadrel draw(Rng &rng, const Range &r) {
    double h = r.log_scale ? rng.log_uniform(r.lo, r.hi) : rng.uniform(r.lo, r.hi);
    if (r.both_signs && (rng.u64() & 1)) h = -h;
    return rng.near(h);
}

}  // namespace qtest

#endif  // QUADREL_TESTS_MPFR_REF_H
