// Fuzz target: the arithmetic on random bit patterns for both operands
// (any hi and lo, normalised or not, NaN payloads and infinities).  No
// crash, no undefined behaviour, and the special-value rules hold:
// overflowing or infinite leading results come back as (+-inf, +0.0), a NaN
// leading part propagates, division follows its table exactly, and for
// finite normalised operands the results are normalised and never NaN where
// the operation is defined; fmod is the pair nearest to the exact remainder.
// Comparison predicates must be consistent.
#include <cmath>

#include "fuzz_ref.h"
#include "quadrel_math.h"
#include "quadrel_utils.h"

using namespace qfuzz;

namespace {

const uint64_t kDefaultNaN = 0x7FF8000000000000ULL;

bool is_inf(double d) { return std::fabs(d) > 1.7976931348623157e308; }

void expect_pair(quadrel r, double hi, double lo, const char *what) {
    if (bits(hi_of(r)) != bits(hi) || bits(lo_of(r)) != bits(lo)) {
        std::fprintf(stderr, "expected hi %a lo %a\n", hi, lo);
        fail(what, hi_of(r), lo_of(r));
    }
}

bool normalised_finite(double hi, double lo) { return std::isfinite(hi) && std::isfinite(lo) && hi + lo == hi; }

// A leading part that overflows only in the final renormalisation gives
// (+-inf, +0.0) too, signed as the leading sum, product or quotient.
void expect_overflow(quadrel r, double lead, const char *what) {
    double hi = hi_of(r), lo = lo_of(r);
    if (!std::isinf(hi) || std::signbit(hi) != std::signbit(lead)) fail(what, hi, lo);
    if (bits(lo) != 0) fail(what, hi, lo);
}

// A finite result of finite normalised operands must itself be normalised.
void expect_normalised(quadrel r, const char *what) {
    double hi = hi_of(r), lo = lo_of(r);
    if (std::isnan(hi)) fail(what, hi, lo);
    if (std::isfinite(hi) && !normalised_finite(hi, lo)) fail(what, hi, lo);
}

void check_add_sub(double ahi, double alo, double bhi, double blo, bool sub) {
    quadrel a = quadrel_from_hi_lo(ahi, alo), b = quadrel_from_hi_lo(bhi, blo);
    quadrel r = sub ? quadrel_sub(a, b) : quadrel_add(a, b);
    double s = sub ? ahi - bhi : ahi + bhi;
    if (is_inf(s)) return expect_pair(r, s, 0.0, "infinite leading sum must give (s, +0.0)");
    if (std::isnan(ahi) || std::isnan(bhi)) {
        if (!std::isnan(hi_of(r)) || !std::isnan(lo_of(r))) fail("NaN operand must give NaN in both parts", hi_of(r), lo_of(r));
        return;
    }
    if (normalised_finite(ahi, alo) && normalised_finite(bhi, blo)) {
        expect_normalised(r, sub ? "sub of finite normalised operands" : "add of finite normalised operands");
        if (is_inf(hi_of(r))) expect_overflow(r, s, "overflowing sum");
    }
}

void check_mul(double ahi, double alo, double bhi, double blo) {
    quadrel r = quadrel_mul(quadrel_from_hi_lo(ahi, alo), quadrel_from_hi_lo(bhi, blo));
    double p = ahi * bhi;
    if (is_inf(p)) return expect_pair(r, p, 0.0, "infinite leading product must give (p, +0.0)");
    if (std::isnan(p)) {
        if (!std::isnan(hi_of(r)) || !std::isnan(lo_of(r))) fail("NaN product must give NaN in both parts", hi_of(r), lo_of(r));
        return;
    }
    if (normalised_finite(ahi, alo) && normalised_finite(bhi, blo)) {
        expect_normalised(r, "mul of finite normalised operands");
        if (is_inf(hi_of(r))) expect_overflow(r, p, "overflowing product");
    }
}

void check_div(double ahi, double alo, double bhi, double blo) {
    quadrel r = quadrel_div(quadrel_from_hi_lo(ahi, alo), quadrel_from_hi_lo(bhi, blo));
    if (bhi == 0.0 && blo == 0.0) {
        if (ahi == 0.0 && alo == 0.0) return expect_pair(r, __builtin_nan(""), 0.0, "0 / 0 must be the default NaN");
        double q = ahi / bhi;
        if (std::isnan(q)) {
            if (!std::isnan(hi_of(r)) || bits(lo_of(r)) != 0) fail("NaN / 0 must be (NaN, +0.0)", hi_of(r), lo_of(r));
            return;
        }
        return expect_pair(r, q, 0.0, "x / 0 must be (ahi / bhi, +0.0)");
    }
    if (is_inf(bhi)) {
        if (is_inf(ahi) || std::isnan(ahi)) return expect_pair(r, __builtin_nan(""), 0.0, "inf or NaN / inf must be the default NaN");
        return expect_pair(r, std::signbit(ahi) != std::signbit(bhi) ? -0.0 : 0.0, 0.0, "finite / inf must be a signed zero");
    }
    if (std::isnan(bhi)) {
        if (!std::isnan(hi_of(r)) || !std::isnan(lo_of(r))) fail("NaN divisor must give NaN in both parts", hi_of(r), lo_of(r));
        return;
    }
    double q1 = ahi / bhi;
    if (is_inf(q1)) return expect_pair(r, q1, 0.0, "infinite first quotient must give (q1, +0.0)");
    if (std::isnan(ahi)) {
        if (!std::isnan(hi_of(r)) || !std::isnan(lo_of(r))) fail("NaN dividend must give NaN in both parts", hi_of(r), lo_of(r));
        return;
    }
    if (normalised_finite(ahi, alo) && normalised_finite(bhi, blo)) {
        expect_normalised(r, "div of finite normalised operands");
        if (is_inf(hi_of(r))) expect_overflow(r, q1, "overflowing quotient");
    }
}

void check_sqrt(double hi, double lo) {
    quadrel x = quadrel_from_hi_lo(hi, lo);
    quadrel r = quadrel_sqrt(x);
    if (hi < 0.0 || (hi == 0.0 && lo < 0.0)) return expect_pair(r, __builtin_nan(""), 0.0, "sqrt of a negative must be the default NaN");
    if (hi == 0.0) return expect_pair(r, hi, lo, "sqrt of a zero must return the argument");
    if (std::isnan(hi)) {
        if (!std::isnan(hi_of(r))) fail("sqrt of NaN must be NaN", hi_of(r), lo_of(r));
        return;
    }
    if (normalised_finite(hi, lo)) expect_normalised(r, "sqrt of a finite normalised positive value");
}

// fmod of finite operands (normalised or not), neither (0, 0): the
// double-double nearest to the exact remainder a - trunc(a / b) b, (+0, +0)
// for a zero remainder.
void check_fmod(double ahi, double alo, double bhi, double blo) {
    if (!(std::isfinite(ahi) && std::isfinite(alo) && std::isfinite(bhi) && std::isfinite(blo))) return;
    if ((ahi == 0.0 && alo == 0.0) || (bhi == 0.0 && blo == 0.0)) return;
    quadrel r = quadrel_fmod(quadrel_from_hi_lo(ahi, alo), quadrel_from_hi_lo(bhi, blo));
    Q a, b, rem, t;
    exact_pair(a, ahi, alo);
    exact_pair(b, bhi, blo);
    if (mpq_sgn(b.v) == 0) {
        // parts that cancel: a zero divisor
        if (!std::isnan(hi_of(r)) || !std::isnan(lo_of(r))) fail("fmod by a pair of value 0 must be NaN", hi_of(r), lo_of(r));
        return;
    }
    mpq_div(t, a, b);
    mpz_t n;
    mpz_init(n);
    mpz_tdiv_q(n, mpq_numref(t.v), mpq_denref(t.v));
    mpq_set_z(t, n);
    mpz_clear(n);
    mpq_mul(t, t, b);
    mpq_sub(rem, a, t);
    double hi = round_q(rem), lo = 0.0;
    // a remainder of a pair beyond the largest double may round to infinity
    if (hi != 0.0 && !is_inf(hi)) {
        mpq_set_d(t, hi);
        mpq_sub(t, rem, t);
        lo = round_q(t) + 0.0;
    }
    expect_pair(r, hi, lo, "fmod must be the nearest pair to the exact remainder");
}

void check_compare(quadrel a, quadrel b) {
    int lt = quadrel_lt(a, b), gt = quadrel_gt(a, b), eq = quadrel_eq(a, b);
    int le = quadrel_le(a, b), ge = quadrel_ge(a, b);
    double ahi = hi_of(a), bhi = hi_of(b);
    if (std::isnan(ahi) || std::isnan(bhi)) {
        if (lt | gt | eq | le | ge) fail("a predicate is true with a NaN leading part", ahi, bhi);
        return;
    }
    if (le != (lt || eq) || ge != (gt || eq)) fail("le / ge disagree with lt, gt and eq", ahi, bhi);
    if (std::isnan(lo_of(a)) || std::isnan(lo_of(b))) {
        // a NaN trailing part under ordinary leading parts orders as less
        if (!lt || gt || eq) fail("a NaN trailing part must compare as less than", ahi, bhi);
    } else {
        if (lt != quadrel_gt(b, a) || eq != quadrel_eq(b, a) || le != quadrel_ge(b, a)) fail("predicates are not symmetric", ahi, bhi);
        if (lt + gt + eq != 1) fail("not exactly one of lt, eq, gt", ahi, bhi);
    }
    quadrel n = quadrel_neg(quadrel_neg(a));
    if (std::memcmp(&n, &a, 16) != 0) fail("double negation changed bits", ahi, lo_of(a));
    quadrel m = quadrel_abs(a);
    if (!std::isnan(ahi) && std::signbit(hi_of(m))) fail("abs has a negative leading part", hi_of(m), lo_of(m));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    use_double_range();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 32) return 0;
    double ahi = load_double(data), alo = load_double(data + 8);
    double bhi = load_double(data + 16), blo = load_double(data + 24);
    // an optional 33rd byte turns the operands into normalised pairs, so that
    // both the raw and the normalised paths are explored
    if (size > 32 && (data[32] & 1)) {
        double s = ahi + alo;
        if (std::isfinite(s)) { alo = alo - (s - ahi); ahi = s; }
        s = bhi + blo;
        if (std::isfinite(s)) { blo = blo - (s - bhi); bhi = s; }
    }
    check_add_sub(ahi, alo, bhi, blo, false);
    check_add_sub(ahi, alo, bhi, blo, true);
    check_mul(ahi, alo, bhi, blo);
    check_div(ahi, alo, bhi, blo);
    check_sqrt(ahi, alo);
    check_fmod(ahi, alo, bhi, blo);
    check_compare(quadrel_from_hi_lo(ahi, alo), quadrel_from_hi_lo(bhi, blo));
    return 0;
}
