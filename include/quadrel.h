// quadrel: double-double arithmetic on one SSE2 register.
//
// A value is the unevaluated sum hi + lo of two IEEE binary64 doubles, held in
// one __m128d (lane 0 = hi, lane 1 = lo).  Everything here is inline, pure and
// allocation free.
//
// The error-free transformations below are exact only under strict IEEE double
// evaluation: round to nearest even, one rounding per operation, no
// reassociation, no contraction into fused multiply-add, no extended precision.
// Compile with -ffp-contract=off and never with -ffast-math.
#ifndef QUADREL_H
#define QUADREL_H

#if defined(__FAST_MATH__)
#error "quadrel needs strict IEEE double arithmetic: do not build with -ffast-math (or -Ofast); add -fno-fast-math after it"
#endif
#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "quadrel needs NaN and infinity: do not build with -ffinite-math-only (add -fno-finite-math-only)"
#endif
// GCC can only be refused: its function-level optimize attributes would stop
// the arithmetic from inlining.  GCC 12 names the flags by macros; GCC 11
// names none, but both lower __GCC_IEC_559 to 0 for each of them.  Clang is
// held to strict semantics below.
#if !defined(__clang__) && (defined(__ASSOCIATIVE_MATH__) || defined(__RECIPROCAL_MATH__) || defined(__NO_SIGNED_ZEROS__) || \
                            (defined(__GCC_IEC_559) && __GCC_IEC_559 == 0))
#error "quadrel needs strict IEEE double arithmetic: no -funsafe-math-optimizations, -fassociative-math, -freciprocal-math or -fno-signed-zeros (add -fno-fast-math after them)"
#endif
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "quadrel needs double evaluation in SSE2 registers (FLT_EVAL_METHOD 0): no -mfpmath=387, and -msse2 -mfpmath=sse with -m32"
#endif
#if !defined(__SSE2__)
#error "quadrel needs SSE2"
#endif

// Every quadrel header brackets its code with these two macros.  Under clang
// they ask for precise floating-point semantics and no contraction into FMA
// for the code between them only; the caller's settings return at the end.
// That holds -fassociative-math, -freciprocal-math and -ffp-contract=on.  It
// does not hold (clang 14 and 15) -funsafe-math-optimizations,
// -fno-signed-zeros and -fno-honor-nans, which also act through function
// attributes of the caller, where the pragma does not reach; clang announces
// none of them by a macro.  The CMake target's trailing -ffp-contract=off
// -fno-fast-math undoes them all (see docs/cpp-build-flags.md).  GCC has no
// such pragma and is refused above.
#if defined(__clang__)
#define QUADREL_STRICT_FP_BEGIN _Pragma("float_control(precise, on, push)") _Pragma("clang fp contract(off)")
#define QUADREL_STRICT_FP_END _Pragma("float_control(pop)")
#else
#define QUADREL_STRICT_FP_BEGIN
#define QUADREL_STRICT_FP_END
#endif

// C++20 under GCC: the arithmetic (add, sub, mul, div), the comparisons and
// negation are constexpr, so float128 constants can be computed at compile
// time.  They are the very functions the program runs: constant evaluation
// performs the same IEEE operations in the same order, each rounded once,
// and only the three steps written with intrinsics (the sign flip, the
// quiet NaN, the FMA barrier) have a plain twin, chosen by
// QUADREL_CONSTANT_EVALUATED(), which is false at run time.  A result
// that overflows or a division by zero is no constant expression and fails
// to compile.  Clang 14 and 15 cannot read the lanes of a vector in a
// constant expression, and C++17 allows no asm in a constexpr function:
// there nothing is constexpr.
#if defined(__cplusplus) && __cplusplus >= 202002L && !defined(__clang__)
#define QUADREL_CONSTEXPR constexpr
#define QUADREL_HAS_CONSTEXPR_ARITHMETIC 1
#define QUADREL_CONSTANT_EVALUATED() __builtin_is_constant_evaluated()
#else
#define QUADREL_CONSTEXPR
#define QUADREL_HAS_CONSTEXPR_ARITHMETIC 0
#define QUADREL_CONSTANT_EVALUATED() false
#endif

#include <emmintrin.h>
#include <math.h>

QUADREL_STRICT_FP_BEGIN

typedef __m128d quadrel;

// On a target with fused multiply-add, GCC contracts a * b + c into one FMA
// (its default in GNU mode, and under -ffp-contract=fast with either
// compiler, which no pragma holds), rounding once where the error-free steps
// need two roundings.  A product or sum passed through QUADREL_ROUNDED is a
// value the compiler cannot see into, so it is rounded on its own and no
// later operation fuses with it; on a target without FMA it is the value
// itself.  Every product that meets an addition in the headers goes through
// it (tools/flag_matrix.sh finds any that does not: it builds the probe with
// contraction on).
#if defined(__FMA__) || defined(__FMA4__)
template <class T>
static inline QUADREL_CONSTEXPR __attribute__((always_inline)) T _quadrel_rounded(T x) {
    if (QUADREL_CONSTANT_EVALUATED()) return x;  // constant evaluation never fuses
    __asm__("" : "+x"(x));
    return x;
}
#define QUADREL_ROUNDED(x) _quadrel_rounded(x)
#else
#define QUADREL_ROUNDED(x) (x)
#endif

// A double counts as infinite when its magnitude exceeds the largest finite
// double; the test is false for NaN.
#define QUADREL_DBL_MAX 1.7976931348623157e308

static inline QUADREL_CONSTEXPR int _quadrel_is_inf_double(double d) { return fabs(d) > QUADREL_DBL_MAX; }

static inline QUADREL_CONSTEXPR double _quadrel_default_nan(void) { return __builtin_nan(""); }

// The run-time state the arithmetic needs: round to nearest and neither
// flush-to-zero nor denormals-are-zero in the SSE control register.  A
// program linked with -ffast-math, -Ofast or -funsafe-math-optimizations on
// its link line (crtfastmath.o) starts with FTZ and DAZ set; the results then
// stay right down to about 2^-969 and lose their trailing parts below (see
// docs/cpp-build-flags.md).  1 when the state is the default, else 0.
static inline int quadrel_strict_fp_env(void) {
    const unsigned int rounding = 0x6000, ftz = 0x8000, daz = 0x0040;
    return (_mm_getcsr() & (rounding | ftz | daz)) == 0;
}

// The NaN result of an operation on (ahi, alo) and (bhi, blo), in both
// parts: the first NaN among ahi, bhi, alo, blo, made quiet, or the default
// NaN when the NaN arose from the steps (inf - inf, 0 * inf).  Chosen by
// tests rather than left to the steps, whose NaN depends on the operand
// order of commutative operations, which the compiler may swap: the bits
// are then the same in every build and every caller (loops and scalar
// calls alike).
static inline QUADREL_CONSTEXPR __m128d _quadrel_nan_of(double ahi, double alo, double bhi, double blo) {
    double n = ahi != ahi ? ahi : bhi != bhi ? bhi : alo != alo ? alo : blo != blo ? blo : __builtin_nan("");
    if (QUADREL_CONSTANT_EVALUATED()) {
        double q = __builtin_bit_cast(double, __builtin_bit_cast(unsigned long long, n) | 0x0008000000000000ULL);
        return __m128d{q, q};
    }
    __m128d v = _mm_set1_pd(n);
    return _mm_or_pd(v, _mm_castsi128_pd(_mm_set1_epi64x(0x0008000000000000LL)));  // quiet bit
}

// ---------------------------------------------------------------------------
// Value access
// ---------------------------------------------------------------------------

// Lane subscripts (rather than shuffles) let the compiler read a value that
// sits in memory with two scalar loads.
static inline QUADREL_CONSTEXPR void quadrel_extract(quadrel x, double *hi, double *lo) {
    *hi = x[0];
    *lo = x[1];
}

static inline quadrel quadrel_from_double(double d) { return _mm_set_sd(d); }

// Stores the pair unchanged: the caller answers for its normalisation.
static inline QUADREL_CONSTEXPR quadrel quadrel_from_hi_lo(double hi, double lo) { return quadrel{hi, lo}; }

// Sign flip of both lanes by exclusive-or: (0, 0) becomes (-0, -0) and NaN
// payloads survive with only their sign bits changed.
static inline QUADREL_CONSTEXPR quadrel quadrel_neg(quadrel x) {
    if (QUADREL_CONSTANT_EVALUATED()) return quadrel{-x[0], -x[1]};
    return _mm_xor_pd(x, _mm_set1_pd(-0.0));
}

// ---------------------------------------------------------------------------
// Exact product error
// ---------------------------------------------------------------------------

// Dekker's product error with Veltkamp splits by 2^27 + 1, for factors whose
// splits cannot overflow.
static inline QUADREL_CONSTEXPR double _quadrel_dekker_mul_err(double a, double b, double p) {
    double c = QUADREL_ROUNDED(134217729.0 * a);
    double ahi = c - (c - a);
    double alo = a - ahi;
    c = QUADREL_ROUNDED(134217729.0 * b);
    double bhi = c - (c - b);
    double blo = b - bhi;
    // order matters: each partial product is exact and the sum cancels p
    return (((ahi * bhi - p) + ahi * blo) + alo * bhi) + alo * blo;
}

// Factors above the split threshold, or products above 2^996.  A factor
// above 6.7e299 whose partner is below 1 is rescaled by 2^-28 / 2^28, which
// keeps the exact product, so p is not recomputed.  A product still above
// 2^996 (where the split of a factor above ~1.34e300 or the partial product
// ahi * bhi could overflow) is computed with the larger factor and p scaled
// by 2^-64: both stay exact, nothing comes near the subnormal range, and the
// error returned is the exact error, bit for bit what the direct steps give
// wherever they do not overflow.
static inline QUADREL_CONSTEXPR double _quadrel_exact_mul_err_large(double a, double b, double p) {
    if (fabs(a) > 6.7e299 && fabs(b) < 1.0) {
        a = a * 3.7252902984619141e-09;  // 2^-28
        b = b * 268435456.0;             // 2^28
    } else if (fabs(b) > 6.7e299 && fabs(a) < 1.0) {
        b = b * 3.7252902984619141e-09;
        a = a * 268435456.0;
    }
    if (fabs(p) > 0x1p996) {
        // an infinite product has no finite error: the NaN of the direct steps
        if (_quadrel_is_inf_double(p)) return p - p;
        if (fabs(a) >= fabs(b)) a = a * 0x1p-64;
        else b = b * 0x1p-64;
        // now neither factor is above 6.7e299 (their product would overflow)
        return _quadrel_dekker_mul_err(a, b, p * 0x1p-64) * 0x1p64;
    }
    return _quadrel_dekker_mul_err(a, b, p);
}

// a * b - p exactly, p being the rounded product of a and b.
static inline QUADREL_CONSTEXPR double quadrel_exact_mul_err(double a, double b, double p) {
    if (__builtin_expect(fabs(a) > 6.7e299 || fabs(b) > 6.7e299 || fabs(p) > 0x1p996, 0))
        return _quadrel_exact_mul_err_large(a, b, p);
    return _quadrel_dekker_mul_err(a, b, p);
}

// ---------------------------------------------------------------------------
// Arithmetic (the fast forms: one error-free step on the leading parts)
// ---------------------------------------------------------------------------

// The steps of quadrel_add after its special cases: two-sum of the leading
// parts (order matters), the trailing parts added first and then the error,
// and a final quick-two-sum.
static inline QUADREL_CONSTEXPR void _quadrel_add_steps(double ahi, double alo, double bhi, double blo, double *hi, double *lo) {
    double s = ahi + bhi;
    double v = s - ahi;
    double e = (ahi - (s - v)) + (bhi - v);
    double t = e + (alo + blo);
    *hi = s + t;
    *lo = t - (*hi - s);
}

// As _quadrel_add_steps with the two-difference of the leading parts.
static inline QUADREL_CONSTEXPR void _quadrel_sub_steps(double ahi, double alo, double bhi, double blo, double *hi, double *lo) {
    double s = ahi - bhi;
    double v = s - ahi;
    double e = (ahi - (s - v)) - (bhi + v);
    double t = e + (alo - blo);
    *hi = s + t;
    *lo = t - (*hi - s);
}

// The rare results of a sum or difference whose trailing part came out
// infinite or NaN.  An infinite s, or a final quick-two-sum that overflows,
// gives (+-inf, +0.0).  A NaN result is _quadrel_nan_of the operands.
// Otherwise all four parts are finite and an intermediate overflowed
// although the result did not (s - ahi beyond the largest double when huge
// operands nearly cancel): the steps are redone on halved operands, which
// is exact at these magnitudes, and the result doubled.
static inline QUADREL_CONSTEXPR quadrel _quadrel_add_sub_rare(int subtract, double ahi, double alo, double bhi, double blo, double s,
                                     double final_hi, double final_lo) {
    if (_quadrel_is_inf_double(s)) return quadrel_from_hi_lo(s, 0.0);
    if (_quadrel_is_inf_double(final_hi)) return quadrel_from_hi_lo(final_hi, 0.0);
    if (!(fabs(alo) <= QUADREL_DBL_MAX && fabs(blo) <= QUADREL_DBL_MAX && s == s)) {
        if (final_hi != final_hi) return _quadrel_nan_of(ahi, alo, bhi, blo);
        return quadrel_from_hi_lo(final_hi, final_lo);
    }
    if (subtract) _quadrel_sub_steps(ahi * 0.5, alo * 0.5, bhi * 0.5, blo * 0.5, &final_hi, &final_lo);
    else _quadrel_add_steps(ahi * 0.5, alo * 0.5, bhi * 0.5, blo * 0.5, &final_hi, &final_lo);
    return quadrel_from_hi_lo(final_hi * 2.0, final_lo * 2.0);
}

// Accuracy of the sum and the difference (u = 2^-53, normalised operands,
// |alo| <= u |ahi|, |blo| <= u |bhi|; terms of order u^3 dropped): s + e =
// ahi + bhi exactly; alo + blo rounds by at most u^2 (|ahi| + |bhi|); t =
// e + (alo + blo), of magnitude at most 2u (|ahi| + |bhi|), rounds by at
// most 2u^2 (|ahi| + |bhi|); the quick-two-sum is exact.  So |error| <=
// 3 * 2^-106 (|a| + |b|), whatever the cancellation; relative to the result
// it is unbounded.  Sampled maxima in docs/accuracy.md.
static inline QUADREL_CONSTEXPR quadrel quadrel_add(quadrel a, quadrel b) {
    double ahi, alo, bhi, blo, final_hi, final_lo;
    quadrel_extract(a, &ahi, &alo);
    quadrel_extract(b, &bhi, &blo);
    _quadrel_add_steps(ahi, alo, bhi, blo, &final_hi, &final_lo);
    // An infinite s (overflow or an infinite operand) always leaves a
    // trailing part that is not finite, so one test off the critical path
    // covers every special case.
    if (__builtin_expect(!(fabs(final_lo) <= QUADREL_DBL_MAX), 0))
        return _quadrel_add_sub_rare(0, ahi, alo, bhi, blo, ahi + bhi, final_hi, final_lo);
    return quadrel_from_hi_lo(final_hi, final_lo);
}

static inline QUADREL_CONSTEXPR quadrel quadrel_sub(quadrel a, quadrel b) {
    double ahi, alo, bhi, blo, final_hi, final_lo;
    quadrel_extract(a, &ahi, &alo);
    quadrel_extract(b, &bhi, &blo);
    _quadrel_sub_steps(ahi, alo, bhi, blo, &final_hi, &final_lo);
    if (__builtin_expect(!(fabs(final_lo) <= QUADREL_DBL_MAX), 0))  // as in quadrel_add
        return _quadrel_add_sub_rare(1, ahi, alo, bhi, blo, ahi - bhi, final_hi, final_lo);
    return quadrel_from_hi_lo(final_hi, final_lo);
}

// quadrel_mul for factors or a leading product above 6.7e299 (an infinite
// leading product included): the guarded product error, and (+-inf, +0.0)
// for a product that overflows only in the final quick-two-sum.  A NaN
// leading product (a NaN factor, 0 * inf) gives _quadrel_nan_of the factors.
static inline QUADREL_CONSTEXPR quadrel _quadrel_mul_large(double ahi, double alo, double bhi, double blo, double p) {
    if (p != p) return _quadrel_nan_of(ahi, alo, bhi, blo);
    if (_quadrel_is_inf_double(p)) return quadrel_from_hi_lo(p, 0.0);
    double e = quadrel_exact_mul_err(ahi, bhi, p);
    e = e + (QUADREL_ROUNDED(ahi * blo) + QUADREL_ROUNDED(alo * bhi));
    double final_hi = p + e;
    double final_lo = e - (final_hi - p);
    if (_quadrel_is_inf_double(final_hi)) return quadrel_from_hi_lo(final_hi, 0.0);
    return quadrel_from_hi_lo(final_hi, final_lo);
}

// Accuracy (u = 2^-53, normalised operands, terms of order u^3 dropped):
// p + e = ahi bhi exactly; the term alo blo left out is at most u^2 |ab|;
// ahi blo and alo bhi round by at most u^2 |ab| each, their sum (at most
// 2u |ab|) by 2u^2 |ab|, and its sum with e (at most 3u |ab|) by 3u^2 |ab|;
// the quick-two-sum is exact.  So |error| <= 8 * 2^-106 |ab|, down to
// products whose trailing part is subnormal.  Sampled maxima in
// docs/accuracy.md.
static inline QUADREL_CONSTEXPR quadrel quadrel_mul(quadrel a, quadrel b) {
    double ahi, alo, bhi, blo;
    quadrel_extract(a, &ahi, &alo);
    quadrel_extract(b, &bhi, &blo);
    double p = QUADREL_ROUNDED(ahi * bhi);
    // One test sends every factor and product the Veltkamp split could not
    // take directly (and every infinite or overflowing product) to the
    // guarded path; below it Dekker's product needs no guard and the final
    // sum cannot overflow.  A NaN leading product goes there too.
    double m = fabs(ahi) > fabs(bhi) ? fabs(ahi) : fabs(bhi);  // max, as one instruction
    m = m > fabs(p) ? m : fabs(p);
    if (__builtin_expect(!(m <= 6.7e299), 0)) return _quadrel_mul_large(ahi, alo, bhi, blo, p);
    double e = _quadrel_dekker_mul_err(ahi, bhi, p);
    e = e + (QUADREL_ROUNDED(ahi * blo) + QUADREL_ROUNDED(alo * bhi));
    double final_hi = p + e;
    double final_lo = e - (final_hi - p);
    // a NaN trailing part of an operand
    if (__builtin_expect(final_hi != final_hi, 0)) return _quadrel_nan_of(ahi, alo, bhi, blo);
    return quadrel_from_hi_lo(final_hi, final_lo);
}

// The steps of quadrel_div after its special cases: first quotient, exact
// remainder a - q1 * b, second quotient.  Returns q1.
static inline QUADREL_CONSTEXPR double _quadrel_div_steps(double ahi, double alo, double bhi, double blo, double *hi, double *lo) {
    double q1 = ahi / bhi;
    double p1 = QUADREL_ROUNDED(q1 * bhi);
    double p2 = quadrel_exact_mul_err(q1, bhi, p1) + QUADREL_ROUNDED(q1 * blo);
    // two-sum of ahi and -p1; order matters
    double s = ahi - p1;
    double v = s - ahi;
    double e = (ahi - (s - v)) + (-p1 - v);
    double t = e + (alo - p2);
    double rh = s + t;
    double rl = t - (rh - s);
    double q2 = rh / bhi;
    *hi = q1 + q2;
    *lo = (q2 - (*hi - q1)) + rl / bhi;
    return q1;
}

// The rare results of a quotient whose trailing part came out infinite or
// NaN.  A quotient that overflows only in the final quick-two-sum gives
// (+-inf, +0.0); a NaN result is _quadrel_nan_of the operands.
// Otherwise q1 * b overflowed although q1 did not (a dividend next to the
// largest double): the steps are redone on the halved dividend, exact at
// these magnitudes, and the result doubled.
static inline QUADREL_CONSTEXPR quadrel _quadrel_div_rare(double ahi, double alo, double bhi, double blo, double final_hi,
                                 double final_lo) {
    if (_quadrel_is_inf_double(final_hi)) return quadrel_from_hi_lo(final_hi, 0.0);
    if (fabs(ahi) > 0x1p1020 && fabs(alo) <= QUADREL_DBL_MAX && fabs(bhi) <= QUADREL_DBL_MAX &&
        fabs(blo) <= QUADREL_DBL_MAX) {
        _quadrel_div_steps(ahi * 0.5, alo * 0.5, bhi, blo, &final_hi, &final_lo);
        return quadrel_from_hi_lo(final_hi * 2.0, final_lo * 2.0);
    }
    if (final_hi != final_hi) return _quadrel_nan_of(ahi, alo, bhi, blo);
    return quadrel_from_hi_lo(final_hi, final_lo);
}

// The division steps after the special divisors: the rows of an infinite
// first quotient and of a trailing part that came out infinite or NaN.
static inline QUADREL_CONSTEXPR quadrel _quadrel_div_finite(double ahi, double alo, double bhi, double blo) {
    double final_hi, final_lo;
    double q1 = _quadrel_div_steps(ahi, alo, bhi, blo, &final_hi, &final_lo);
    if (_quadrel_is_inf_double(q1)) return quadrel_from_hi_lo(q1, 0.0);
    if (__builtin_expect(!(fabs(final_lo) <= QUADREL_DBL_MAX), 0))
        return _quadrel_div_rare(ahi, alo, bhi, blo, final_hi, final_lo);
    return quadrel_from_hi_lo(final_hi, final_lo);
}

// quadrel_div for a nonzero dividend or a divisor below 2^-968 in magnitude.
// There the product error q1 * bhi - p1 of the remainder falls below 2^-1074
// and is lost.  A part below 2^-968 is scaled by 2^600 (exact: the scaling
// only raises it, and no double-double below 2^-968 overflows there), so both
// operands lie above 2^-474 or are the unscaled ones, whose remainder was
// exact; the quotient of the scaled operands is then scaled back by 2^-600,
// 1 or 2^600, which rounds only where the result's trailing part is
// subnormal, and renormalised.  The quotient of the scaled operands
// overflows only where the true one does.  A first quotient ahi / bhi that
// overflows gives (q1, +0) as on the plain path, before any scaling.
static inline QUADREL_CONSTEXPR quadrel _quadrel_div_tiny(double ahi, double alo, double bhi, double blo) {
    double q0 = ahi / bhi;
    if (_quadrel_is_inf_double(q0)) return quadrel_from_hi_lo(q0, 0.0);
    double back = 1.0;
    if (fabs(ahi) < 0x1p-968) {
        ahi = ahi * 0x1p600;
        alo = alo * 0x1p600;
        back = 0x1p-600;
    }
    if (fabs(bhi) < 0x1p-968) {
        bhi = bhi * 0x1p600;
        blo = blo * 0x1p600;
        back = back * 0x1p600;
    }
    double final_hi, final_lo;
    quadrel_extract(_quadrel_div_finite(ahi, alo, bhi, blo), &final_hi, &final_lo);
    final_hi = QUADREL_ROUNDED(final_hi * back);
    if (_quadrel_is_inf_double(final_hi)) return quadrel_from_hi_lo(final_hi, 0.0);
    // a trailing part rounded into the subnormal range can land on half an
    // ulp of the leading part: renormalise (a normalised pair is unchanged)
    final_lo = QUADREL_ROUNDED(final_lo * back);
    double s = final_hi + final_lo;
    return quadrel_from_hi_lo(s, final_lo - (s - final_hi));
}

// quadrel_div when the smaller of |ahi| and |bhi| is below 2^-968 or the
// divisor is infinite or NaN: the zero and infinite divisors, the scaled
// path, and the plain steps for a zero dividend or a NaN divisor.
static inline QUADREL_CONSTEXPR quadrel _quadrel_div_special(double ahi, double alo, double bhi, double blo) {
    if (bhi == 0.0 && blo == 0.0) {
        double inf_val = ahi / bhi;
        if (ahi == 0.0 && alo == 0.0) return quadrel_from_hi_lo(_quadrel_default_nan(), 0.0);
        return quadrel_from_hi_lo(inf_val, 0.0);
    }
    if (_quadrel_is_inf_double(bhi)) {
        if (_quadrel_is_inf_double(ahi) || ahi != ahi) return quadrel_from_hi_lo(_quadrel_default_nan(), 0.0);
        double sign = (signbit(ahi) != 0) != (signbit(bhi) != 0) ? -0.0 : 0.0;
        return quadrel_from_hi_lo(sign, 0.0);
    }
    // exactly the operands with |ahi| < 2^-968 (zero excepted) or
    // |bhi| < 2^-968 take the scaled path; the array kernels rely on it
    if ((fabs(ahi) < 0x1p-968 && ahi != 0.0) || fabs(bhi) < 0x1p-968) return _quadrel_div_tiny(ahi, alo, bhi, blo);
    return _quadrel_div_finite(ahi, alo, bhi, blo);
}

// First quotient, exact remainder, second quotient; no third correction.
// A dividend or divisor below 2^-968 is scaled first (_quadrel_div_tiny).
// Accuracy (u = 2^-53, Q = a / b, normalised operands, terms of order u^3
//   dropped): q1 = ahi / bhi (1 + d), |d| <= u, so the remainder
//   R = a - q1 b is at most 3u |a|.  p1 + E1 = q1 bhi exactly; p2 =
//   E1 + q1 blo rounds by at most 3u^2 |a|; the two-sum of ahi - p1 is exact,
//   alo - p2 (at most 3u |a|) rounds by 3u^2 |a| and its sum with e by
//   3u^2 |a|: rh + rl = R within 9u^2 |a|.  Dividing it by bhi instead of b
//   costs 3u^2 |Q|, rounding rh / bhi 3u^2 |Q|, and the last sum of the
//   trailing part u^2 |Q|; the quick-two-sum is exact.  So |error| <=
//   16 * 2^-106 |Q| down to the smallest subnormal operands wherever the
//   result has a normal trailing part, and 2^-1074 absolute below
//   (tests/cpp/core_test.cpp, tests/cpp/tiny_operands_test.cpp, against
//   MPFR).  Sampled maxima in docs/accuracy.md.
static inline QUADREL_CONSTEXPR quadrel quadrel_div(quadrel a, quadrel b) {
    double ahi, alo, bhi, blo;
    quadrel_extract(a, &ahi, &alo);
    quadrel_extract(b, &bhi, &blo);
    // one test for the zero, infinite and NaN divisors and the operands
    // below 2^-968 (a NaN dividend leaves the minimum to the divisor)
    double small = fabs(ahi) < fabs(bhi) ? fabs(ahi) : fabs(bhi);
    if (__builtin_expect(!(small >= 0x1p-968 && fabs(bhi) <= QUADREL_DBL_MAX), 0))
        return _quadrel_div_special(ahi, alo, bhi, blo);
    return _quadrel_div_finite(ahi, alo, bhi, blo);
}

// One Newton correction of x * (1 / sqrt(hi)), for 2^-968 <= hi <= 2^1000
// (and NaN, which the steps carry into both parts).
static inline quadrel _quadrel_sqrt_steps(double xhi, double xlo) {
    double y = 1.0 / _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(xhi)));
    double z = QUADREL_ROUNDED(xhi * y);
    double zlo = quadrel_exact_mul_err(xhi, y, z) + QUADREL_ROUNDED(xlo * y);
    double est = QUADREL_ROUNDED(z * z);
    double estlo = quadrel_exact_mul_err(z, z, est) + QUADREL_ROUNDED((2.0 * z) * zlo);
    double err = ((xhi - est) - estlo) + xlo;
    double t = zlo + QUADREL_ROUNDED((err * 0.5) * y);
    double final_hi = z + t;
    double final_lo = t - (final_hi - z);
    return quadrel_from_hi_lo(final_hi, final_lo);
}

static inline quadrel quadrel_sqrt(quadrel x);

// quadrel_sqrt outside [2^-968, 2^1000]: negative and zero arguments,
// infinities and NaN, and the scaled arguments.  Above 2^1000 the squared
// estimate would overflow, below 2^-968 its error falls below 2^-1074:
// scaling by an even power of two (2^-128, 2^600) is exact and gives the
// same bits wherever the direct steps are exact.
static inline quadrel _quadrel_sqrt_outside(quadrel x, double xhi, double xlo) {
    if (xhi < 0.0 || (xhi == 0.0 && xlo < 0.0)) return quadrel_from_hi_lo(_quadrel_default_nan(), 0.0);
    if (xhi == 0.0) return x;
    if (_quadrel_is_inf_double(xhi)) return quadrel_from_hi_lo(xhi, 0.0);
    if (xhi != xhi) return _quadrel_nan_of(xhi, xlo, xhi, xlo);
    if (xhi > 0x1p1000) return _mm_mul_pd(quadrel_sqrt(_mm_mul_pd(x, _mm_set1_pd(0x1p-128))), _mm_set1_pd(0x1p64));
    if (xhi < 0x1p-968) return _mm_mul_pd(quadrel_sqrt(_mm_mul_pd(x, _mm_set1_pd(0x1p600))), _mm_set1_pd(0x1p-300));
    return _quadrel_sqrt_steps(xhi, xlo);
}

// One Newton correction of x * (1 / sqrt(hi)).
// Arguments above 2^1000 are scaled by 2^-128 and arguments below 2^-968 by
// 2^600, and the root scaled back by 2^64 or 2^-300.
// Accuracy (u = 2^-53, S = sqrt(x), terms of order u^3 dropped): y =
//   1 / sqrt(hi) (1 + n) with |n| <= 2u (two roundings), and the trailing
//   part of x adds at most u / 2, so z + zlo = S (1 + g) with |g| <= 2.5u,
//   within u^2 S (the rounding of xlo y).  The Newton step leaves
//   |g n'| + g^2 / 2 <= 9.4u^2 (n' the error of y against 1 / S, at most
//   2.5u); the residual x - (z + zlo)^2 carries 13u^2 x (zlo^2 left out, the
//   cross term and two differences rounded), which the step halves and
//   divides by S: 6.5u^2 S; the product by y and the last sum round by
//   2.5u^2 S and 3.5u^2 S.  So |error| <= 23 * 2^-106 S over the whole
//   range (tests/cpp/core_test.cpp, tests/cpp/tiny_operands_test.cpp,
//   against MPFR); the results of arguments below 2^-968 lie above 2^-537
//   and have normal trailing parts.  Sampled maxima in docs/accuracy.md.
static inline quadrel quadrel_sqrt(quadrel x) {
    double xhi, xlo;
    quadrel_extract(x, &xhi, &xlo);
    // one test sends the special arguments and those to be scaled aside
    if (__builtin_expect(!(xhi >= 0x1p-968 && xhi <= 0x1p1000), 0)) return _quadrel_sqrt_outside(x, xhi, xlo);
    return _quadrel_sqrt_steps(xhi, xlo);
}

QUADREL_STRICT_FP_END

// Clang announces neither -fno-honor-nans nor -fno-signed-zeros (alone or
// within -funsafe-math-optimizations) by a macro, and both reach the
// headers' code through the caller, past the pragmas.  Under either, the
// optimiser folds one of the tests below to a constant, and the program
// then fails to link, naming the flag.  This function is compiled with the
// caller's settings (outside the pragmas) in every translation unit that
// includes a quadrel header with optimisation on.
#if defined(__clang__) && defined(__OPTIMIZE__)
extern "C" void quadrel_refuses_fno_honor_nans__add_fno_fast_math_after_it(void);
extern "C" void quadrel_refuses_fno_signed_zeros_or_funsafe_math_optimizations__add_fno_fast_math_after_it(void);
static __attribute__((used)) void _quadrel_refuse_flags(double x) {
    if (__builtin_constant_p(x != x)) quadrel_refuses_fno_honor_nans__add_fno_fast_math_after_it();
    if (__builtin_constant_p(__builtin_signbit(x + 0.0) == __builtin_signbit(x)))
        quadrel_refuses_fno_signed_zeros_or_funsafe_math_optimizations__add_fno_fast_math_after_it();
}
#endif

#endif  // QUADREL_H
