// Exact references for the fuzz targets: values as GMP rationals, doubles
// correctly rounded from them by MPFR in the double format (gradual
// underflow, overflow to infinity), and a failure report that aborts so that
// libFuzzer keeps the input.
#ifndef QUADREL_FUZZ_REF_H
#define QUADREL_FUZZ_REF_H

#include <gmp.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quadrel.h"

namespace qfuzz {

[[noreturn]] inline void fail(const char *what, double hi, double lo) {
    std::fprintf(stderr, "FAULT: %s (hi %a, lo %a)\n", what, hi, lo);
    std::abort();
}

inline uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

inline double load_double(const uint8_t *p) {
    double d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

inline double hi_of(quadrel x) { double h, l; quadrel_extract(x, &h, &l); return h; }
inline double lo_of(quadrel x) { double h, l; quadrel_extract(x, &h, &l); return l; }

// An mpq_t cleared on scope exit.
struct Q {
    mpq_t v;
    Q() { mpq_init(v); }
    ~Q() { mpq_clear(v); }
    Q(const Q &) = delete;
    Q &operator=(const Q &) = delete;
    operator mpq_ptr() { return v; }
};

// MPFR in the binary64 format: exponent range of doubles, so that
// mpfr_subnormalize gives gradual underflow.  Call once at start-up.
inline void use_double_range() {
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
}

// The double nearest to q (ties to even).
inline double round_q(mpq_t q) {
    mpfr_t r;
    mpfr_init2(r, 53);
    int t = mpfr_set_q(r, q, MPFR_RNDN);
    mpfr_subnormalize(r, t, MPFR_RNDN);
    double d = mpfr_get_d(r, MPFR_RNDN);
    mpfr_clear(r);
    return d;
}

// q = hi + lo exactly (both finite).
// The canonical pair nearest q: hi the double nearest q and lo the double
// nearest the rest, except where lo rounds onto half an ulp of an odd hi
// (q just beside the midpoint of two doubles): hi + lo then rounds to the
// even neighbour, which the canonical pair takes as hi, with the rest from it
// as lo.  A finite q in the double range.
inline void nearest_pair(mpq_t q, double *hi, double *lo) {
    mpq_t rem;
    mpq_init(rem);
    *hi = round_q(q);
    *lo = 0.0;
    for (int pass = 0; pass < 2 && std::isfinite(*hi); ++pass) {
        mpq_set_d(rem, *hi);
        mpq_sub(rem, q, rem);
        *lo = round_q(rem);
        double s = *hi + *lo;
        if (s == *hi || !std::isfinite(s)) break;
        *hi = s;
    }
    mpq_clear(rem);
}

inline void exact_pair(mpq_t q, double hi, double lo) {
    Q l;
    mpq_set_d(q, hi);
    mpq_set_d(l, lo);
    mpq_add(q, q, l);
}

// q = digits * 10^exp10.
inline void decimal_q(mpq_t q, const char *digits, long exp10) {
    mpz_t m, p;
    mpz_init_set_str(m, digits, 10);
    mpz_init(p);
    mpz_ui_pow_ui(p, 10, (unsigned long)(exp10 < 0 ? -exp10 : exp10));
    if (exp10 >= 0) {
        mpz_mul(m, m, p);
        mpq_set_z(q, m);
    } else {
        mpq_set_num(q, m);
        mpq_set_den(q, p);
        mpq_canonicalize(q);
    }
    mpz_clear(m);
    mpz_clear(p);
}

}  // namespace qfuzz

#endif  // QUADREL_FUZZ_REF_H
