// quadrel: batch functions over arrays of double-double values.
//
// An array of n values is 2n doubles stored hi, lo, hi, lo, ... (the layout of
// an (N, 2) float64 array, or of a C array of quadrel), with no alignment
// required.  quadrel_batch_<f>(x, out, n) writes out[i] = quadrel_<f>(x[i]) and
// quadrel_batch_<op>(a, b, out, n) writes out[i] = quadrel_<op>(a[i], b[i]),
// bit for bit for every input (special values, NaN payloads and pairs that are
// not normalised included); out may be the same array as an input.
//
// Several values travel together: a vector of leading parts and one of
// trailing parts, two values per SSE2 vector or four per AVX2 vector.  The
// width is chosen once, when the program loads, from what the processor and
// the operating system support; never FMA (the AVX2 code is built for "avx2"
// alone, and every lane performs the scalar function's IEEE operations in the
// same order and grouping).  A lane whose value needs a rare path of the
// scalar function (special values, overflow guards, the arguments named at
// each function) is computed again by the scalar function itself, so the
// vector code carries only the common steps.  The elementary functions, long
// chains of dependent steps, run two to four vectors side by side.  The last
// values of an array run through the same kernel on a vector (or block of
// vectors) padded with copies of the first of them.
//
// Sums, dot products and matrix products accumulate in double-double, in an
// order that does not depend on the vector width (so both widths give the
// same bits); their error bounds are stated at each function.
#ifndef QUADREL_BATCH_H
#define QUADREL_BATCH_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "quadrel.h"
#include "quadrel_math.h"

QUADREL_STRICT_FP_BEGIN

// The 32-byte vectors below are passed only between always-inlined helpers
// and live inside the AVX2 functions that inline them, so GCC's and Clang's
// notes on the calling convention of AVX-sized arguments do not apply.  GCC
// reports the last of them at the end of the translation unit, so the setting
// stays in force from here on.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quadrel_batch_detail {

// __builtin_cpu_supports("avx2") asks CPUID and, through XGETBV, whether the
// operating system saves the 256-bit registers.
inline bool cpu_has_avx2() { return __builtin_cpu_supports("avx2"); }

// Set when the program loads; false (SSE2, the same results) for calls made
// from other static initialisers before that.  One flag for the program, so
// that quadrel_batch_force_sse2 reaches every translation unit.
inline bool use_avx2 = cpu_has_avx2();

// Everything else has internal linkage: each translation unit keeps its own
// copy of the kernels, built with its own flags, which no other object file
// on the link line can replace.
namespace {

// GCC vector types (Clang has them too): each kernel is written once for both
// widths.  Comparisons give masks of all-ones or all-zero 64-bit lanes.
typedef double v2d __attribute__((vector_size(16)));
typedef int64_t v2i __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef int64_t v4i __attribute__((vector_size(32)));
typedef uint64_t v2u __attribute__((vector_size(16)));
typedef uint64_t v4u __attribute__((vector_size(32)));

#define QUADREL_BATCH_INLINE inline __attribute__((always_inline))

// Two-vector shuffles: GCC 11 has only __builtin_shuffle, Clang only
// __builtin_shufflevector (GCC has both from version 12).
#if defined(__clang__)
#define QUADREL_BATCH_SHUFFLE(index_type, x, y, ...) __builtin_shufflevector(x, y, __VA_ARGS__)
#else
#define QUADREL_BATCH_SHUFFLE(index_type, x, y, ...) __builtin_shuffle(x, y, __extension__(index_type){__VA_ARGS__})
#endif

template <class V> struct lanes;

template <> struct lanes<v2d> {
    typedef v2i mask;
    typedef v2u bits;  // for arithmetic on bit patterns, which wraps around
    static constexpr size_t width = 2;
    static QUADREL_BATCH_INLINE bool any(const v2i &m) { return _mm_movemask_pd((__m128d)m) != 0; }
    // values i, i + 1 as (hi_i, hi_i+1) and (lo_i, lo_i+1)
    static QUADREL_BATCH_INLINE void load(const double *p, v2d &hi, v2d &lo) {
        v2d r0, r1;
        memcpy(&r0, p, sizeof r0);
        memcpy(&r1, p + 2, sizeof r1);
        hi = QUADREL_BATCH_SHUFFLE(v2i, r0, r1, 0, 2);
        lo = QUADREL_BATCH_SHUFFLE(v2i, r0, r1, 1, 3);
    }
    static QUADREL_BATCH_INLINE void store(double *p, const v2d &hi, const v2d &lo) {
        v2d r0 = QUADREL_BATCH_SHUFFLE(v2i, hi, lo, 0, 2);
        v2d r1 = QUADREL_BATCH_SHUFFLE(v2i, hi, lo, 1, 3);
        memcpy(p, &r0, sizeof r0);
        memcpy(p + 2, &r1, sizeof r1);
    }
    static QUADREL_BATCH_INLINE v2d sqrt(const v2d &x) { return (v2d)_mm_sqrt_pd((__m128d)x); }
};

template <> struct lanes<v4d> {
    typedef v4i mask;
    typedef v4u bits;
    static constexpr size_t width = 4;
    static QUADREL_BATCH_INLINE void halves(const v4d &x, __m128d &low, __m128d &high) {
        memcpy(&low, &x, sizeof low);
        memcpy(&high, (const char *)&x + sizeof low, sizeof high);
    }
    static QUADREL_BATCH_INLINE bool any(const v4i &m) {
        __m128d low, high;
        halves((v4d)m, low, high);
        return _mm_movemask_pd(_mm_or_pd(low, high)) != 0;
    }
    // in-lane unpacks only: the vector lanes hold values i, i + 2, i + 1, i + 3
    static QUADREL_BATCH_INLINE void load(const double *p, v4d &hi, v4d &lo) {
        v4d r0, r1;
        memcpy(&r0, p, sizeof r0);
        memcpy(&r1, p + 4, sizeof r1);
        hi = QUADREL_BATCH_SHUFFLE(v4i, r0, r1, 0, 4, 2, 6);
        lo = QUADREL_BATCH_SHUFFLE(v4i, r0, r1, 1, 5, 3, 7);
    }
    static QUADREL_BATCH_INLINE void store(double *p, const v4d &hi, const v4d &lo) {
        v4d r0 = QUADREL_BATCH_SHUFFLE(v4i, hi, lo, 0, 4, 2, 6);
        v4d r1 = QUADREL_BATCH_SHUFFLE(v4i, hi, lo, 1, 5, 3, 7);
        memcpy(p, &r0, sizeof r0);
        memcpy(p + 4, &r1, sizeof r1);
    }
    // two SSE2 square roots: the 256-bit one would need an AVX intrinsic
    // here, outside the AVX2 functions
    static QUADREL_BATCH_INLINE v4d sqrt(const v4d &x) {
        __m128d low, high;
        halves(x, low, high);
        v2d r0 = (v2d)_mm_sqrt_pd(low), r1 = (v2d)_mm_sqrt_pd(high);
        return __extension__(v4d){r0[0], r0[1], r1[0], r1[1]};
    }
};

template <class V> using mask_of = typename lanes<V>::mask;
template <class V> using bits_of = typename lanes<V>::bits;

// d in every lane, bit for bit (0 + d would turn -0 into +0)
template <class V> QUADREL_BATCH_INLINE V splat(double d) {
    V r;
    for (size_t l = 0; l < lanes<V>::width; ++l) r[l] = d;
    return r;
}
template <class V> QUADREL_BATCH_INLINE V vabs(const V &x) { return (V)((mask_of<V>)x & INT64_MAX); }
template <class V> QUADREL_BATCH_INLINE V vneg(const V &x) { return (V)((mask_of<V>)x ^ INT64_MIN); }
// m ? x : y, lane by lane
template <class V> QUADREL_BATCH_INLINE V select(const mask_of<V> &m, const V &x, const V &y) { return m ? x : y; }
// not (|x| <= largest double): true for infinities and NaN
template <class V> QUADREL_BATCH_INLINE mask_of<V> not_finite(const V &x) { return ~(vabs(x) <= QUADREL_DBL_MAX); }

// ---- the steps of the scalar functions, lane by lane ----------------------

// Lanes where quadrel_exact_mul_err(a, b, p) leaves its direct steps.
template <class V> QUADREL_BATCH_INLINE mask_of<V> exact_mul_err_rare(const V &a, const V &b, const V &p) {
    V abs_a = vabs(a), abs_b = vabs(b);
    return ((abs_a > 6.7e299) & (abs_b < 1.0)) | ((abs_b > 6.7e299) & (abs_a < 1.0)) | (vabs(p) > 0x1p996);
}

// Veltkamp split by 2^27 + 1 (the kernel quadrel_math.h shares).
template <class V> QUADREL_BATCH_INLINE void split(const V &a, V &hi, V &lo) { _quadrel_lanes_split(a, hi, lo); }

// The direct steps of quadrel_exact_mul_err: Dekker's product.
template <class V> QUADREL_BATCH_INLINE V exact_mul_err(const V &a, const V &b, const V &p) {
    V ahi, alo, bhi, blo;
    split(a, ahi, alo);
    split(b, bhi, blo);
    // order matters: each partial product is exact and the sum cancels p
    return (((ahi * bhi - p) + ahi * blo) + alo * bhi) + alo * blo;
}

// quadrel_add: a trailing part that is not finite marks every lane that
// leaves the plain steps (infinite or NaN operands, overflow).
template <class V>
QUADREL_BATCH_INLINE mask_of<V> add_lanes(const V &ahi, const V &alo, const V &bhi, const V &blo, V &hi, V &lo) {
    V s = ahi + bhi;
    // two-sum of the leading parts; order matters
    V v = s - ahi;
    V e = (ahi - (s - v)) + (bhi - v);
    V t = e + (alo + blo);
    hi = s + t;
    lo = t - (hi - s);
    return not_finite(lo);
}

template <class V>
QUADREL_BATCH_INLINE mask_of<V> sub_lanes(const V &ahi, const V &alo, const V &bhi, const V &blo, V &hi, V &lo) {
    V s = ahi - bhi;
    // two-difference of the leading parts; order matters
    V v = s - ahi;
    V e = (ahi - (s - v)) - (bhi + v);
    V t = e + (alo - blo);
    hi = s + t;
    lo = t - (hi - s);
    return not_finite(lo);
}

// quadrel_mul: the scalar function's own test for its guarded path (NaN
// included here), and any lane whose trailing part is not finite.
template <class V>
QUADREL_BATCH_INLINE mask_of<V> mul_lanes(const V &ahi, const V &alo, const V &bhi, const V &blo, V &hi, V &lo) {
    V p = QUADREL_ROUNDED(ahi * bhi);
    mask_of<V> rare = ~((vabs(ahi) <= 6.7e299) & (vabs(bhi) <= 6.7e299) & (vabs(p) <= 6.7e299));
    V e = exact_mul_err(ahi, bhi, p);
    // cross products summed first, then added to the error
    e = e + (QUADREL_ROUNDED(ahi * blo) + QUADREL_ROUNDED(alo * bhi));
    hi = p + e;
    lo = e - (hi - p);
    return rare | not_finite(lo);
}

// quadrel_div.  Operands below 2^-968 in magnitude (zeros included) also go
// to the scalar function: there the remainder's product error can underflow,
// and the scalar function alone decides how that is handled.
template <class V>
QUADREL_BATCH_INLINE mask_of<V> div_lanes(const V &ahi, const V &alo, const V &bhi, const V &blo, V &hi, V &lo) {
    V q1 = ahi / bhi;
    V p1 = QUADREL_ROUNDED(q1 * bhi);
    mask_of<V> rare = ~(vabs(ahi) >= 0x1p-968) | ~(vabs(bhi) >= 0x1p-968) | not_finite(bhi) | not_finite(q1) |
                      exact_mul_err_rare(q1, bhi, p1);
    V p2 = exact_mul_err(q1, bhi, p1) + QUADREL_ROUNDED(q1 * blo);
    // two-sum of ahi and -p1; order matters
    V s = ahi - p1;
    V v = s - ahi;
    V e = (ahi - (s - v)) + (-p1 - v);
    V t = e + (alo - p2);
    V rh = s + t;
    V rl = t - (rh - s);
    V q2 = rh / bhi;
    hi = q1 + q2;
    lo = (q2 - (hi - q1)) + rl / bhi;
    return rare | not_finite(lo);
}

// quadrel_sqrt for 2^-968 <= hi <= 2^996: below, the scalar function decides
// how tiny arguments are scaled; above, its products need their guards.
template <class V> QUADREL_BATCH_INLINE mask_of<V> sqrt_lanes(const V &xhi, const V &xlo, V &hi, V &lo) {
    mask_of<V> rare = ~((xhi >= 0x1p-968) & (xhi <= 0x1p996)) | not_finite(xlo);
    V y = 1.0 / lanes<V>::sqrt(xhi);
    V z = QUADREL_ROUNDED(xhi * y);
    V zlo = exact_mul_err(xhi, y, z) + QUADREL_ROUNDED(xlo * y);
    V est = QUADREL_ROUNDED(z * z);
    rare |= exact_mul_err_rare(z, z, est);  // est a hair above 2^996
    V estlo = exact_mul_err(z, z, est) + QUADREL_ROUNDED((2.0 * z) * zlo);
    V err = ((xhi - est) - estlo) + xlo;
    V t = zlo + QUADREL_ROUNDED((err * 0.5) * y);
    hi = z + t;
    lo = t - (hi - z);
    return rare;
}

// The split of _quadrel_split_fast on the bit pattern: the leading 26 bits
// rounded, the exact remainder.
template <class V> QUADREL_BATCH_INLINE void split_fast(const V &a, V &hi, V &lo) {
    bits_of<V> u = (bits_of<V>)a + 0x4000000;
    hi = (V)(u & 0xFFFFFFFFF8000000ULL);
    lo = a - hi;
}

// 1.5 * 2^52: adding and removing it rounds |t| < 2^51 to an integer, and
// the bit pattern of k + 1.5 * 2^52 holds k in its low bits.
constexpr double round_magic = 0x1.8p52;

// round(t) (halfway away from zero) for |t| < 2^51 with its integer, as
// _quadrel_round_small and round compute it; halfway cases are rare lanes.
template <class V> QUADREL_BATCH_INLINE mask_of<V> round_lanes(const V &t, V &k_double, mask_of<V> &k) {
    V r = (t + round_magic) - round_magic;
    k_double = (V)(((mask_of<V>)r & INT64_MAX) | ((mask_of<V>)t & INT64_MIN));  // copysign(r, t)
    k = (mask_of<V>)((bits_of<V>)(k_double + round_magic) - (bits_of<V>)splat<V>(round_magic));
    return vabs(t - r) == 0.5;
}

}  // namespace
}  // namespace quadrel_batch_detail

// The vectors as lane types of the kernels quadrel_math.h shares with its
// scalar functions: quadrel_add, quadrel_sub, quadrel_mul and quadrel_div are
// their plain steps here, with the lanes that leave them as the mask.
template <class V> struct _quadrel_vector_lanes {
    typedef quadrel_batch_detail::mask_of<V> mask;
    static QUADREL_BATCH_INLINE V splat(double d) { return quadrel_batch_detail::splat<V>(d); }
    static QUADREL_BATCH_INLINE V abs(const V &x) { return quadrel_batch_detail::vabs(x); }
    static QUADREL_BATCH_INLINE bool any(const mask &m) { return quadrel_batch_detail::lanes<V>::any(m); }
    static QUADREL_BATCH_INLINE mask both(const mask &a, const mask &b) { return a & b; }
    static QUADREL_BATCH_INLINE V log(const V &x) {
        V r;
        for (size_t l = 0; l < quadrel_batch_detail::lanes<V>::width; ++l) r[l] = ::log(x[l]);
        return r;
    }
    static QUADREL_BATCH_INLINE V log1p(const V &x) {
        V r;
        for (size_t l = 0; l < quadrel_batch_detail::lanes<V>::width; ++l) r[l] = ::log1p(x[l]);
        return r;
    }
    static QUADREL_BATCH_INLINE V binade(const V &x) { return (V)((mask)x & (int64_t)0xFFF0000000000000ULL); }
    static QUADREL_BATCH_INLINE mask add(const V &ahi, const V &alo, const V &bhi, const V &blo, V &hi, V &lo) {
        return quadrel_batch_detail::add_lanes(ahi, alo, bhi, blo, hi, lo);
    }
    static QUADREL_BATCH_INLINE mask sub(const V &ahi, const V &alo, const V &bhi, const V &blo, V &hi, V &lo) {
        return quadrel_batch_detail::sub_lanes(ahi, alo, bhi, blo, hi, lo);
    }
    static QUADREL_BATCH_INLINE mask mul(const V &ahi, const V &alo, const V &bhi, const V &blo, V &hi, V &lo) {
        return quadrel_batch_detail::mul_lanes(ahi, alo, bhi, blo, hi, lo);
    }
    static QUADREL_BATCH_INLINE mask div(const V &ahi, const V &alo, const V &bhi, const V &blo, V &hi, V &lo) {
        return quadrel_batch_detail::div_lanes(ahi, alo, bhi, blo, hi, lo);
    }
    // the exponential's steps: halfway cases of k and tiny r are rare lanes
    typedef mask integer;
    static QUADREL_BATCH_INLINE mask rare_unless(const mask &m) { return ~m; }
    static QUADREL_BATCH_INLINE mask round(const V &t, V &k_double, mask &k) {
        return quadrel_batch_detail::round_lanes(t, k_double, k);
    }
    static QUADREL_BATCH_INLINE void split_for_product(const V &a, const mask &, V &hi, V &lo) {
        quadrel_batch_detail::split_fast(a, hi, lo);
    }
    static QUADREL_BATCH_INLINE void split_fast(const V &a, V &hi, V &lo) { quadrel_batch_detail::split_fast(a, hi, lo); }
    static QUADREL_BATCH_INLINE V sum_error(const V &a, const V &b, const V &s, const mask &) { return b - (s - a); }
    static QUADREL_BATCH_INLINE void exp_row(const mask &i, V &hi, V &lo) {
        for (size_t l = 0; l < quadrel_batch_detail::lanes<V>::width; ++l) {
            hi[l] = _quadrel_exp_table[i[l]][0];
            lo[l] = _quadrel_exp_table[i[l]][1];
        }
    }
    // 2^(floor(k / 16) + shift) from its bit pattern, (k + 16368) / 16 a
    // non-negative dividend for k >= -16368; for a normal power of two only
    // (|hi| <= 708 and shift 0), scaled and renormalised as _quadrel_ldexp does
    static QUADREL_BATCH_INLINE void scale(const V &hi, const V &lo, const mask &k, int shift, V &out_hi, V &out_lo) {
        typedef quadrel_batch_detail::bits_of<V> B;
        V s = (V)(((((B)k + 16368) >> 4) + (uint64_t)(int64_t)shift) << 52);
        V sh = QUADREL_ROUNDED(hi * s), sl = QUADREL_ROUNDED(lo * s);
        out_hi = sh + sl;
        out_lo = sl - (out_hi - sh);
    }
};
template <> struct _quadrel_lanes<quadrel_batch_detail::v2d> : _quadrel_vector_lanes<quadrel_batch_detail::v2d> {};
template <> struct _quadrel_lanes<quadrel_batch_detail::v4d> : _quadrel_vector_lanes<quadrel_batch_detail::v4d> {};

namespace quadrel_batch_detail {
namespace {

// ---- exponential and logarithm ---------------------------------------------

// The steps of _quadrel_mul_moderate and _quadrel_add_ordered (the kernels
// quadrel_math.h shares).
template <class V>
QUADREL_BATCH_INLINE void mul_moderate(const V &ahi, const V &alo, const V &ah, const V &al, const V &bhi,
                                       const V &blo, const V &bh, const V &bl, V &hi, V &lo) {
    _quadrel_lanes_mul_moderate(ahi, alo, ah, al, bhi, blo, bh, bl, hi, lo);
}

template <class V>
QUADREL_BATCH_INLINE void add_ordered(const V &ahi, const V &alo, const V &bhi, const V &blo, V &hi, V &lo) {
    _quadrel_lanes_add_ordered(ahi, alo, bhi, blo, hi, lo);
}

// quadrel_exp for |hi| <= 708 (NaN and the ends of the range are rare).
template <class V, size_t U>
QUADREL_BATCH_INLINE void exp_lanes(const V *xhi, const V *xlo, V *hi, V *lo, mask_of<V> *rare) {
    V x[U], xl[U];
    mask_of<V> outside[U];
    for (size_t u = 0; u < U; ++u) {
        outside[u] = ~(vabs(xhi[u]) <= 708.0);
        x[u] = select(outside[u], splat<V>(0.5), xhi[u]);
        xl[u] = select(outside[u], splat<V>(0.0), xlo[u]);
    }
    _quadrel_exp_scaled_lanes<V, U>(x, xl, 0, hi, lo, rare);
    for (size_t u = 0; u < U; ++u) rare[u] |= outside[u];
}

// quadrel_log for 2^-960 <= hi <= 1e299 with |hi - 1| >= 1/4: log(hi) from
// the C library lane by lane, then one Halley step.  Rare: the other
// arguments, a trailing part that is not finite, the exponential's rare
// lanes and the step's.
template <class V, size_t U>
QUADREL_BATCH_INLINE void log_lanes(const V *xhi, const V *xlo, V *hi, V *lo, mask_of<V> *rare) {
    V xh[U], xl[U], yh[U], yl[U], delta_h[U];
    mask_of<V> outside[U];
    for (size_t u = 0; u < U; ++u) {
        outside[u] = ~((xhi[u] >= 0x1p-960) & (xhi[u] <= 1e299)) | ~(vabs(xhi[u] - 1.0) >= 0.25) | not_finite(xlo[u]);
        xh[u] = select(outside[u], splat<V>(2.0), xhi[u]);
        xl[u] = select(outside[u], splat<V>(0.0), xlo[u]);
        for (size_t l = 0; l < lanes<V>::width; ++l) yh[u][l] = log(xh[u][l]);
        yl[u] = splat<V>(0.0);
    }
    _quadrel_log_step_short_lanes<V, U>(xh, xl, yh, yl, hi, lo, delta_h, rare);
    // a correction above 0.001 takes a second step, in the scalar function
    for (size_t u = 0; u < U; ++u) rare[u] |= outside[u] | ~(vabs(delta_h[u]) <= 0.001);
}

// quadrel_log for 0.75 < hi < 1.25, the kernel quadrel_log runs there.
// Rare: other arguments and a trailing part that is not finite, with the
// rare lanes of the kernel's sums and quotient.
template <class V, size_t U>
QUADREL_BATCH_INLINE void log_near_one_lanes(const V *xhi, const V *xlo, V *hi, V *lo, mask_of<V> *rare) {
    V xh[U], xl[U];
    for (size_t u = 0; u < U; ++u) {
        rare[u] = ~(vabs(xhi[u] - 1.0) < _quadrel_log_near_one_width) | not_finite(xlo[u]);
        xh[u] = select(rare[u], splat<V>(1.125), xhi[u]);
        xl[u] = select(rare[u], splat<V>(0.0), xlo[u]);
    }
    _quadrel_log_near_one_lanes<V, U>(xh, xl, hi, lo, rare);
}

// ---- sine, cosine, tangent and arctangent -----------------------------------

// The plain steps of quadrel_add, quadrel_sub and quadrel_mul (no guards),
// for operands that cannot reach them.
template <class V>
QUADREL_BATCH_INLINE void add_plain(const V &ahi, const V &alo, const V &bhi, const V &blo, V &hi, V &lo) {
    add_lanes(ahi, alo, bhi, blo, hi, lo);
}

template <class V>
QUADREL_BATCH_INLINE void sub_plain(const V &ahi, const V &alo, const V &bhi, const V &blo, V &hi, V &lo) {
    sub_lanes(ahi, alo, bhi, blo, hi, lo);
}

template <class V>
QUADREL_BATCH_INLINE void mul_plain(const V &ahi, const V &alo, const V &bhi, const V &blo, V &hi, V &lo) {
    V p = QUADREL_ROUNDED(ahi * bhi);
    V e = exact_mul_err(ahi, bhi, p);
    e = e + (QUADREL_ROUNDED(ahi * blo) + QUADREL_ROUNDED(alo * bhi));
    hi = p + e;
    lo = e - (hi - p);
}

// _quadrel_parts_mul_fast: a.hi split by clearing its last 26 bits, b.hi by
// Veltkamp's split.
template <class V>
QUADREL_BATCH_INLINE void mul_fast(const V &ahi, const V &alo, const V &bhi, const V &blo, V &hi, V &lo) {
    V p = QUADREL_ROUNDED(ahi * bhi);
    V ah = (V)((mask_of<V>)ahi & (int64_t)0xFFFFFFFFFC000000ULL);
    V al = ahi - ah;
    V bh, bl;
    split(bhi, bh, bl);
    V e = (((ah * bh - p) + ah * bl) + al * bh) + al * bl;  // order matters
    e = e + (QUADREL_ROUNDED(ahi * blo) + QUADREL_ROUNDED(alo * bhi));
    hi = p + e;
    lo = e - (hi - p);
}

// _quadrel_reduce_pio2 for |hi| < 1.6e6 and |lo| <= |hi|: r = x - k pi/2 and
// q = k mod 4 (k = 0 below 0.785).  Larger or unnormalised arguments are
// rare lanes, and so are halfway cases of the rounding of k.
template <class V>
QUADREL_BATCH_INLINE mask_of<V> reduce_lanes(const V &xhi, const V &xlo, V &rhi, V &rlo, mask_of<V> &q) {
    typedef mask_of<V> M;
    M rare = ~(vabs(xhi) < 1.6e6) | ~(vabs(xlo) <= vabs(xhi));
    M small = (vabs(xhi) + vabs(xlo)) < 0.785;
    V r0h, r0l;
    sub_plain(xhi, xlo, splat<V>(0.0), splat<V>(0.0), r0h, r0l);  // quadrel_sub(x, 0)
    V xs_h, xs_l;
    mul_fast(xhi, xlo, splat<V>(_quadrel_two_over_pi_raw[0]), splat<V>(_quadrel_two_over_pi_raw[1]), xs_h, xs_l);
    V k_double;
    M k;
    rare |= ~small & round_lanes(xs_h, k_double, k);
    V kp_h, kp_l, r1h, r1l;
    mul_fast(k_double, splat<V>(0.0), splat<V>(_quadrel_pi_over_2_raw[0]), splat<V>(_quadrel_pi_over_2_raw[1]), kp_h,
             kp_l);
    sub_plain(xhi, xlo, kp_h, kp_l, r1h, r1l);
    rhi = select(small, r0h, r1h);
    rlo = select(small, r0l, r1l);
    q = ~small & k & 3;
    // the series below need 2^-400 <= |r| < 1 (smaller r: quadrel_mul's
    // own steps)
    return rare | ~((vabs(rhi) >= 0x1p-400) & (vabs(rhi) < 1.0));
}

// The series of the sine and cosine kernel with the fast products and sums,
// on U vectors side by side: cos r in the lanes of `cosine`, sin r in the
// others (the same Horner steps on the rows of the other table, and a last
// product by r).
template <class V, size_t U>
QUADREL_BATCH_INLINE void series_lanes(const V *rhi, const V *rlo, const V *rsq_h, const V *rsq_l,
                                       const mask_of<V> *cosine, V *hi, V *lo) {
    V sh[U], sl[U], ph, pl;
    for (size_t u = 0; u < U; ++u) {
        sh[u] = select(cosine[u], splat<V>(_quadrel_cos_coefs_n4[11][0]), splat<V>(_quadrel_sin_coefs_n4[11][0]));
        sl[u] = select(cosine[u], splat<V>(_quadrel_cos_coefs_n4[11][1]), splat<V>(_quadrel_sin_coefs_n4[11][1]));
    }
    for (int j = 10; j >= -1; --j)  // row -1 is the leading 1 of both series
        for (size_t u = 0; u < U; ++u) {
            V row_h = splat<V>(1.0), row_l = splat<V>(0.0);
            if (j >= 0) {
                row_h = select(cosine[u], splat<V>(_quadrel_cos_coefs_n4[j][0]), splat<V>(_quadrel_sin_coefs_n4[j][0]));
                row_l = select(cosine[u], splat<V>(_quadrel_cos_coefs_n4[j][1]), splat<V>(_quadrel_sin_coefs_n4[j][1]));
            }
            mul_fast(sh[u], sl[u], rsq_h[u], rsq_l[u], ph, pl);
            add_ordered(row_h, row_l, ph, pl, sh[u], sl[u]);
        }
    for (size_t u = 0; u < U; ++u) {
        mul_fast(sh[u], sl[u], rhi[u], rlo[u], ph, pl);
        hi[u] = select(cosine[u], sh[u], ph);
        lo[u] = select(cosine[u], sl[u], pl);
    }
}

// sin r and cos r of U reduced arguments, mapped to quadrant q as
// _quadrel_sincos_quadrant does; the 2U Horner chains run side by side.
template <class V, size_t U>
QUADREL_BATCH_INLINE void sincos_quadrant_lanes(const V *rhi, const V *rlo, const mask_of<V> *q, V *s_hi, V *s_lo,
                                                V *c_hi, V *c_lo) {
    typedef mask_of<V> M;
    V rsq_h[U], rsq_l[U], sin_h[U], sin_l[U], cos_h[U], cos_l[U], ph, pl;
    for (size_t u = 0; u < U; ++u) {
        mul_fast(rhi[u], rlo[u], rhi[u], rlo[u], rsq_h[u], rsq_l[u]);
        sin_h[u] = splat<V>(_quadrel_sin_coefs_n4[11][0]), sin_l[u] = splat<V>(_quadrel_sin_coefs_n4[11][1]);
        cos_h[u] = splat<V>(_quadrel_cos_coefs_n4[11][0]), cos_l[u] = splat<V>(_quadrel_cos_coefs_n4[11][1]);
    }
    for (int j = 10; j >= -1; --j) {  // row -1 is the leading 1 of both series
        V sin_row_h = splat<V>(1.0), sin_row_l = splat<V>(0.0), cos_row_h = splat<V>(1.0), cos_row_l = splat<V>(0.0);
        if (j >= 0) {
            sin_row_h = splat<V>(_quadrel_sin_coefs_n4[j][0]), sin_row_l = splat<V>(_quadrel_sin_coefs_n4[j][1]);
            cos_row_h = splat<V>(_quadrel_cos_coefs_n4[j][0]), cos_row_l = splat<V>(_quadrel_cos_coefs_n4[j][1]);
        }
        for (size_t u = 0; u < U; ++u) {
            mul_fast(sin_h[u], sin_l[u], rsq_h[u], rsq_l[u], ph, pl);
            add_ordered(sin_row_h, sin_row_l, ph, pl, sin_h[u], sin_l[u]);
            mul_fast(cos_h[u], cos_l[u], rsq_h[u], rsq_l[u], ph, pl);
            add_ordered(cos_row_h, cos_row_l, ph, pl, cos_h[u], cos_l[u]);
        }
    }
    for (size_t u = 0; u < U; ++u) {
        mul_fast(sin_h[u], sin_l[u], rhi[u], rlo[u], ph, pl);
        M odd = (q[u] & 1) != 0;
        // sign bits: s negated in quadrants 2 and 3, c in 1 and 2
        M s_sign = ((q[u] & 2) != 0) & INT64_MIN, c_sign = (((q[u] + 1) & 2) != 0) & INT64_MIN;
        s_hi[u] = (V)((M)select(odd, cos_h[u], ph) ^ s_sign);
        s_lo[u] = (V)((M)select(odd, cos_l[u], pl) ^ s_sign);
        c_hi[u] = (V)((M)select(odd, ph, cos_h[u]) ^ c_sign);
        c_lo[u] = (V)((M)select(odd, pl, cos_l[u]) ^ c_sign);
    }
}

// quadrel_sin (cos_shift 0) and quadrel_cos (cos_shift 1): only the series
// the quadrant keeps, negated in quadrants 2 and 3.
template <class V, size_t U>
QUADREL_BATCH_INLINE void sin_cos_lanes(const V *xhi, const V *xlo, int cos_shift, V *hi, V *lo, mask_of<V> *rare) {
    typedef mask_of<V> M;
    V rhi[U], rlo[U], rsq_h[U], rsq_l[U];
    M q[U], cosine[U];
    for (size_t u = 0; u < U; ++u) {
        rare[u] = reduce_lanes(xhi[u], xlo[u], rhi[u], rlo[u], q[u]);
        q[u] = (q[u] + cos_shift) & 3;
        cosine[u] = (q[u] & 1) != 0;
        mul_fast(rhi[u], rlo[u], rhi[u], rlo[u], rsq_h[u], rsq_l[u]);
    }
    series_lanes<V, U>(rhi, rlo, rsq_h, rsq_l, cosine, hi, lo);
    for (size_t u = 0; u < U; ++u) {
        M sign = ((q[u] & 2) != 0) & INT64_MIN;
        hi[u] = (V)((M)hi[u] ^ sign);
        lo[u] = (V)((M)lo[u] ^ sign);
    }
}

template <class V, size_t U>
QUADREL_BATCH_INLINE void sin_lanes(const V *xhi, const V *xlo, V *hi, V *lo, mask_of<V> *rare) {
    sin_cos_lanes<V, U>(xhi, xlo, 0, hi, lo, rare);
}

template <class V, size_t U>
QUADREL_BATCH_INLINE void cos_lanes(const V *xhi, const V *xlo, V *hi, V *lo, mask_of<V> *rare) {
    sin_cos_lanes<V, U>(xhi, xlo, 1, hi, lo, rare);
}

// quadrel_tan: both series, the quadrant, and the quotient's lanes.
template <class V, size_t U>
QUADREL_BATCH_INLINE void tan_lanes(const V *xhi, const V *xlo, V *hi, V *lo, mask_of<V> *rare) {
    V rhi[U], rlo[U], s_hi[U], s_lo[U], c_hi[U], c_lo[U];
    mask_of<V> q[U];
    for (size_t u = 0; u < U; ++u) rare[u] = reduce_lanes(xhi[u], xlo[u], rhi[u], rlo[u], q[u]);
    sincos_quadrant_lanes<V, U>(rhi, rlo, q, s_hi, s_lo, c_hi, c_lo);
    for (size_t u = 0; u < U; ++u) rare[u] |= div_lanes(s_hi[u], s_lo[u], c_hi[u], c_lo[u], hi[u], lo[u]);
}

// _quadrel_atan_near_zero for |lo| <= 1: one Newton step from the C
// library's atan(hi), computed lane by lane.
template <class V, size_t U>
QUADREL_BATCH_INLINE void atan_near_zero_lanes(const V *xhi, const V *xlo, V *hi, V *lo, mask_of<V> *rare) {
    V yh[U], rhi[U], rlo[U], sy_h[U], sy_l[U], cy_h[U], cy_l[U];
    const V yl = splat<V>(0.0);
    mask_of<V> q[U];
    for (size_t u = 0; u < U; ++u) {
        for (size_t l = 0; l < lanes<V>::width; ++l) yh[u][l] = atan(xhi[u][l]);
        rare[u] = reduce_lanes(yh[u], yl, rhi[u], rlo[u], q[u]) | ~(vabs(xlo[u]) <= 1.0);
    }
    sincos_quadrant_lanes<V, U>(rhi, rlo, q, sy_h, sy_l, cy_h, cy_l);
    for (size_t u = 0; u < U; ++u) {
        V ph, pl, th, tl;
        mul_plain(xhi[u], xlo[u], cy_h[u], cy_l[u], ph, pl);
        sub_plain(ph, pl, sy_h[u], sy_l[u], th, tl);
        mul_plain(cy_h[u], cy_l[u], th, tl, ph, pl);
        add_plain(yh[u], yl, ph, pl, hi[u], lo[u]);
    }
}

// quadrel_atan: for |hi| > 1, pi/2 - atan(1 / |x|) with the sign of x.
template <class V, size_t U>
QUADREL_BATCH_INLINE void atan_lanes(const V *xhi, const V *xlo, V *hi, V *lo, mask_of<V> *rare) {
    typedef mask_of<V> M;
    M big[U], positive[U], near_rare[U];
    V arg_h[U], arg_l[U], near_h[U], near_l[U];
    for (size_t u = 0; u < U; ++u) {
        rare[u] = not_finite(xhi[u]);
        big[u] = vabs(xhi[u]) > 1.0;
        positive[u] = xhi[u] > 0.0;
        V ax_h = select(positive[u], xhi[u], vneg(xhi[u])), ax_l = select(positive[u], xlo[u], vneg(xlo[u]));
        V inv_h, inv_l;
        rare[u] |= big[u] & div_lanes(splat<V>(1.0), splat<V>(0.0), ax_h, ax_l, inv_h, inv_l);
        arg_h[u] = select(rare[u], splat<V>(0.5), select(big[u], inv_h, xhi[u]));
        arg_l[u] = select(rare[u], splat<V>(0.0), select(big[u], inv_l, xlo[u]));
    }
    atan_near_zero_lanes<V, U>(arg_h, arg_l, near_h, near_l, near_rare);
    for (size_t u = 0; u < U; ++u) {
        V res_h, res_l;
        rare[u] |= near_rare[u] | (big[u] & sub_lanes(splat<V>(_quadrel_pi_over_2_raw[0]),
                                                      splat<V>(_quadrel_pi_over_2_raw[1]), near_h[u], near_l[u],
                                                      res_h, res_l));
        res_h = select(positive[u], res_h, vneg(res_h));
        res_l = select(positive[u], res_l, vneg(res_l));
        hi[u] = select(big[u], res_h, near_h[u]);
        lo[u] = select(big[u], res_l, near_l[u]);
    }
}

// ---- the rare lanes -------------------------------------------------------

// Entry 2i of a mask stored by lanes<V>::store is the mask of value i.
inline bool lane_set(const double *mask, size_t i) {
    uint64_t u;
    memcpy(&u, mask + 2 * i, sizeof u);
    return u != 0;
}

inline quadrel load_value(const double *p) { return quadrel_from_hi_lo(p[0], p[1]); }

inline void store_value(double *p, quadrel v) { quadrel_extract(v, &p[0], &p[1]); }

// The scalar function for the masked values of a vector, from copies of the
// inputs (out may be an input's array).
template <quadrel (*f)(quadrel, quadrel)>
__attribute__((noinline)) void redo_binary(const double *a, const double *b, const double *mask, double *out,
                                           size_t width) {
    for (size_t i = 0; i < width; ++i)
        if (lane_set(mask, i)) store_value(out + 2 * i, f(load_value(a + 2 * i), load_value(b + 2 * i)));
}

inline quadrel scalar_madd(quadrel s, quadrel a, quadrel b) { return quadrel_add(s, quadrel_mul(a, b)); }

__attribute__((noinline)) inline void redo_madd(const double *s, const double *a, const double *b,
                                                const double *mask, double *out, size_t width) {
    for (size_t i = 0; i < width; ++i)
        if (lane_set(mask, i))
            store_value(out + 2 * i, scalar_madd(load_value(s + 2 * i), load_value(a + 2 * i), load_value(b + 2 * i)));
}

template <quadrel (*f)(quadrel)>
__attribute__((noinline)) void redo_unary(const double *x, const double *mask, double *out, size_t width) {
    for (size_t i = 0; i < width; ++i)
        if (lane_set(mask, i)) store_value(out + 2 * i, f(load_value(x + 2 * i)));
}

// An operation as a kernel over lanes and the scalar function it stands for.
#define QUADREL_BATCH_BINARY_OP(name, lanes_fn, scalar_fn)                                                  \
    struct name {                                                                                           \
        static quadrel scalar(quadrel a, quadrel b) { return scalar_fn(a, b); }                             \
        template <class V>                                                                                  \
        static QUADREL_BATCH_INLINE mask_of<V> kernel(const V &ahi, const V &alo, const V &bhi, const V &blo, \
                                                      V &hi, V &lo) {                                       \
            return lanes_fn(ahi, alo, bhi, blo, hi, lo);                                                    \
        }                                                                                                   \
    };
QUADREL_BATCH_BINARY_OP(add_op, add_lanes, quadrel_add)
QUADREL_BATCH_BINARY_OP(sub_op, sub_lanes, quadrel_sub)
QUADREL_BATCH_BINARY_OP(mul_op, mul_lanes, quadrel_mul)
QUADREL_BATCH_BINARY_OP(div_op, div_lanes, quadrel_div)
#undef QUADREL_BATCH_BINARY_OP

// The kernel of Op on one vector of operands, rare lanes redone by the scalar
// function; the results stay in registers.  The operands are copied first, as
// the results may be written to the same variables.
template <class V, class Op>
QUADREL_BATCH_INLINE void binary_vector(const V &ahi_in, const V &alo_in, const V &bhi_in, const V &blo_in, V &hi,
                                        V &lo) {
    const V ahi = ahi_in, alo = alo_in, bhi = bhi_in, blo = blo_in;
    mask_of<V> rare = Op::kernel(ahi, alo, bhi, blo, hi, lo);
    if (__builtin_expect(lanes<V>::any(rare), 0)) {
        constexpr size_t w = lanes<V>::width;
        double a[2 * w], b[2 * w], m[2 * w], r[2 * w];
        lanes<V>::store(a, ahi, alo);
        lanes<V>::store(b, bhi, blo);
        lanes<V>::store(m, (V)rare, (V)rare);
        lanes<V>::store(r, hi, lo);
        redo_binary<Op::scalar>(a, b, m, r, w);
        lanes<V>::load(r, hi, lo);
    }
}

// The kernel of Op on Op::chains vectors, rare lanes redone by the scalar
// function.
template <class V, class Op>
QUADREL_BATCH_INLINE void unary_block(const V *xhi, const V *xlo, V *hi, V *lo) {
    constexpr size_t w = lanes<V>::width;
    mask_of<V> rare[Op::chains];
    Op::template kernel<V>(xhi, xlo, hi, lo, rare);
    for (size_t u = 0; u < Op::chains; ++u)
        if (__builtin_expect(lanes<V>::any(rare[u]), 0)) {
            double x[2 * w], m[2 * w], r[2 * w];
            lanes<V>::store(x, xhi[u], xlo[u]);
            lanes<V>::store(m, (V)rare[u], (V)rare[u]);
            lanes<V>::store(r, hi[u], lo[u]);
            redo_unary<Op::scalar>(x, m, r, w);
            lanes<V>::load(r, hi[u], lo[u]);
        }
}

// s + a b as quadrel_add(s, quadrel_mul(a, b)), with one mask for the rare
// lanes of both: a product whose trailing part is not finite leaves one in
// the sum too.
template <class V>
QUADREL_BATCH_INLINE mask_of<V> madd_lanes(const V &shi, const V &slo, const V &ahi, const V &alo, const V &bhi,
                                           const V &blo, V &hi, V &lo) {
    V p = QUADREL_ROUNDED(ahi * bhi);
    mask_of<V> rare = ~((vabs(ahi) <= 6.7e299) & (vabs(bhi) <= 6.7e299) & (vabs(p) <= 6.7e299));
    V e = exact_mul_err(ahi, bhi, p);
    e = e + (QUADREL_ROUNDED(ahi * blo) + QUADREL_ROUNDED(alo * bhi));  // the steps of mul_lanes
    V phi = p + e;
    V plo = e - (phi - p);
    return rare | add_lanes(shi, slo, phi, plo, hi, lo);
}

template <class V>
QUADREL_BATCH_INLINE void madd_vector(const V &shi_in, const V &slo_in, const V &ahi, const V &alo, const V &bhi,
                                      const V &blo, V &hi, V &lo) {
    const V shi = shi_in, slo = slo_in;
    mask_of<V> rare = madd_lanes(shi, slo, ahi, alo, bhi, blo, hi, lo);
    if (__builtin_expect(lanes<V>::any(rare), 0)) {
        constexpr size_t w = lanes<V>::width;
        double sv[2 * w], av[2 * w], bv[2 * w], m[2 * w], r[2 * w];
        lanes<V>::store(sv, shi, slo);
        lanes<V>::store(av, ahi, alo);
        lanes<V>::store(bv, bhi, blo);
        lanes<V>::store(m, (V)rare, (V)rare);
        lanes<V>::store(r, hi, lo);
        redo_madd(sv, av, bv, m, r, w);
        lanes<V>::load(r, hi, lo);
    }
}

// count (< width) values copied into a full vector, padded with copies of
// the first value.
template <class V> QUADREL_BATCH_INLINE void load_partial(const double *p, size_t count, V &hi, V &lo) {
    double buf[2 * lanes<V>::width];
    for (size_t i = 0; i < lanes<V>::width; ++i) {
        size_t j = i < count ? i : 0;
        buf[2 * i] = p[2 * j];
        buf[2 * i + 1] = p[2 * j + 1];
    }
    lanes<V>::load(buf, hi, lo);
}

template <class V> QUADREL_BATCH_INLINE void store_partial(double *p, size_t count, const V &hi, const V &lo) {
    double buf[2 * lanes<V>::width];
    lanes<V>::store(buf, hi, lo);
    memcpy(p, buf, 2 * count * sizeof(double));
}

// a_one, b_one: that operand is one value, for every element.
template <class V, class Op, bool a_one, bool b_one>
QUADREL_BATCH_INLINE void binary_loop(const double *a, const double *b, double *out, size_t n) {
    constexpr size_t w = lanes<V>::width;
    size_t i = 0;
    V ahi, alo, bhi, blo, hi, lo;
    if (a_one) ahi = splat<V>(a[0]), alo = splat<V>(a[1]);
    if (b_one) bhi = splat<V>(b[0]), blo = splat<V>(b[1]);
    for (; i + w <= n; i += w) {
        if (!a_one) lanes<V>::load(a + 2 * i, ahi, alo);
        if (!b_one) lanes<V>::load(b + 2 * i, bhi, blo);
        binary_vector<V, Op>(ahi, alo, bhi, blo, hi, lo);
        lanes<V>::store(out + 2 * i, hi, lo);
    }
    if (i < n) {
        if (!a_one) load_partial(a + 2 * i, n - i, ahi, alo);
        if (!b_one) load_partial(b + 2 * i, n - i, bhi, blo);
        binary_vector<V, Op>(ahi, alo, bhi, blo, hi, lo);
        store_partial(out + 2 * i, n - i, hi, lo);
    }
}

// Blocks of Op::chains vectors; the last values copied into a full block,
// padded with copies of the first of them.
template <class V, class Op> QUADREL_BATCH_INLINE void unary_loop(const double *x, double *out, size_t n) {
    constexpr size_t w = lanes<V>::width, u_max = Op::chains, block = u_max * w;
    size_t i = 0;
    V xhi[u_max], xlo[u_max], hi[u_max], lo[u_max];
    for (; i + block <= n; i += block) {
        for (size_t u = 0; u < u_max; ++u) lanes<V>::load(x + 2 * (i + u * w), xhi[u], xlo[u]);
        unary_block<V, Op>(xhi, xlo, hi, lo);
        for (size_t u = 0; u < u_max; ++u) lanes<V>::store(out + 2 * (i + u * w), hi[u], lo[u]);
    }
    if (i < n) {
        double buf[2 * block];
        for (size_t j = 0; j < block; ++j) {
            size_t from = i + (i + j < n ? j : 0);
            buf[2 * j] = x[2 * from];
            buf[2 * j + 1] = x[2 * from + 1];
        }
        for (size_t u = 0; u < u_max; ++u) lanes<V>::load(buf + 2 * u * w, xhi[u], xlo[u]);
        unary_block<V, Op>(xhi, xlo, hi, lo);
        for (size_t u = 0; u < u_max; ++u) lanes<V>::store(buf + 2 * u * w, hi[u], lo[u]);
        memcpy(out + 2 * i, buf, 2 * (n - i) * sizeof(double));
    }
}

// ---- sums and products of sums ---------------------------------------------

// Value i of a sum joins chain i mod 8 (eight independent chains hide the
// latency of the additions and fill both widths); the chains are added
// pairwise at the end: ((c0 + c1) + (c2 + c3)) + ((c4 + c5) + (c6 + c7)).
constexpr size_t sum_chains = 8;

inline quadrel combine_chains(const double *c) {
    quadrel s01 = quadrel_add(load_value(c), load_value(c + 2));
    quadrel s23 = quadrel_add(load_value(c + 4), load_value(c + 6));
    quadrel s45 = quadrel_add(load_value(c + 8), load_value(c + 10));
    quadrel s67 = quadrel_add(load_value(c + 12), load_value(c + 14));
    return quadrel_add(quadrel_add(s01, s23), quadrel_add(s45, s67));
}

// sum of x (b = nullptr) or of the products a * b
template <class V> QUADREL_BATCH_INLINE quadrel sum_loop(const double *a, const double *b, size_t n) {
    constexpr size_t w = lanes<V>::width, nv = sum_chains / w;
    V shi[nv], slo[nv];
    for (size_t v = 0; v < nv; ++v) shi[v] = slo[v] = splat<V>(0.0);
    size_t i = 0;
    for (; i + sum_chains <= n; i += sum_chains)
        for (size_t v = 0; v < nv; ++v) {
            V xhi, xlo, yhi, ylo;
            lanes<V>::load(a + 2 * (i + v * w), xhi, xlo);
            if (b) {
                lanes<V>::load(b + 2 * (i + v * w), yhi, ylo);
                madd_vector(shi[v], slo[v], xhi, xlo, yhi, ylo, shi[v], slo[v]);
            } else {
                binary_vector<V, add_op>(shi[v], slo[v], xhi, xlo, shi[v], slo[v]);
            }
        }
    double c[2 * sum_chains];
    for (size_t v = 0; v < nv; ++v) lanes<V>::store(c + 2 * v * w, shi[v], slo[v]);
    for (size_t j = 0; j < sum_chains && i + j < n; ++j) {  // fewer than sum_chains values left
        quadrel x = load_value(a + 2 * (i + j));
        if (b) x = quadrel_mul(x, load_value(b + 2 * (i + j)));
        store_value(c + 2 * j, quadrel_add(load_value(c + 2 * j), x));
    }
    return combine_chains(c);
}

// c[i][j] += a[i][p] b[p][j] for p0 <= p < p1, rows i0 <= i < i1 and
// columns j0 <= j < j1, one value at a time.
__attribute__((noinline)) inline void matmul_entries_scalar(const double *a, const double *b, double *c, size_t k,
                                                            size_t n, size_t i0, size_t i1, size_t j0, size_t j1,
                                                            size_t p0, size_t p1) {
    for (size_t i = i0; i < i1; ++i)
        for (size_t j = j0; j < j1; ++j) {
            quadrel s = load_value(c + 2 * (i * n + j));
            for (size_t p = p0; p < p1; ++p)
                s = scalar_madd(s, load_value(a + 2 * (i * k + p)), load_value(b + 2 * (p * n + j)));
            store_value(c + 2 * (i * n + j), s);
        }
}

// The same for R rows from i and NV vectors of columns from j0, each entry's
// products added in order of p, as the scalar chain does.  The rare lanes of
// all steps are gathered in one mask: if any arose, the block is computed
// again one value at a time from the entries of c, which are written only
// at the end.
template <class V, size_t R, size_t NV>
QUADREL_BATCH_INLINE void matmul_block(const double *a, const double *b, double *c, size_t k, size_t n, size_t i,
                                       size_t j0, size_t p0, size_t p1) {
    constexpr size_t w = lanes<V>::width;
    V shi[R][NV], slo[R][NV];
    mask_of<V> rare = {};
    for (size_t r = 0; r < R; ++r)
        for (size_t v = 0; v < NV; ++v) lanes<V>::load(c + 2 * ((i + r) * n + j0 + v * w), shi[r][v], slo[r][v]);
    for (size_t p = p0; p < p1; ++p) {
        V bhi[NV], blo[NV];
        for (size_t v = 0; v < NV; ++v) lanes<V>::load(b + 2 * (p * n + j0 + v * w), bhi[v], blo[v]);
        for (size_t r = 0; r < R; ++r) {
            const double *ap = a + 2 * ((i + r) * k + p);
            V ahi = splat<V>(ap[0]), alo = splat<V>(ap[1]);
            for (size_t v = 0; v < NV; ++v) {
                const V s_hi = shi[r][v], s_lo = slo[r][v];
                rare |= madd_lanes(s_hi, s_lo, ahi, alo, bhi[v], blo[v], shi[r][v], slo[r][v]);
            }
        }
    }
    if (__builtin_expect(lanes<V>::any(rare), 0)) {
        matmul_entries_scalar(a, b, c, k, n, i, i + R, j0, j0 + NV * w, p0, p1);
        return;
    }
    for (size_t r = 0; r < R; ++r)
        for (size_t v = 0; v < NV; ++v) lanes<V>::store(c + 2 * ((i + r) * n + j0 + v * w), shi[r][v], slo[r][v]);
}

// Blocks of 128 values of p keep the strip of b that a block of columns
// reads (128 rows of 2 vectors) in the first-level cache while every row of
// a passes over it; the entries of c carry the partial sums between blocks,
// which leaves the order of the additions unchanged.
template <class V>
QUADREL_BATCH_INLINE void matmul_loop(const double *a, const double *b, double *c, size_t m, size_t k, size_t n) {
    // register blocks of rb rows by nb vectors of columns: their partial
    // sums and the strip of b fill the vector registers
    constexpr size_t w = lanes<V>::width, kb = 128, rb = 2, nb = 2;
    for (size_t e = 0; e < m * n; ++e) c[2 * e] = c[2 * e + 1] = 0.0;
    for (size_t p0 = 0; p0 < k; p0 += kb) {
        size_t p1 = p0 + kb < k ? p0 + kb : k;
        size_t j0 = 0;
        for (; j0 + nb * w <= n; j0 += nb * w) {
            size_t i = 0;
            for (; i + rb <= m; i += rb) matmul_block<V, rb, nb>(a, b, c, k, n, i, j0, p0, p1);
            for (; i < m; ++i) matmul_block<V, 1, nb>(a, b, c, k, n, i, j0, p0, p1);
        }
        for (; j0 + w <= n; j0 += w)
            for (size_t i = 0; i < m; ++i) matmul_block<V, 1, 1>(a, b, c, k, n, i, j0, p0, p1);
        if (j0 < n) matmul_entries_scalar(a, b, c, k, n, 0, m, j0, n, p0, p1);
    }
}

// ---- one function per width, chosen when the program loads ------------------

template <class Op, bool a_one, bool b_one> void binary_sse2(const double *a, const double *b, double *out, size_t n) {
    binary_loop<v2d, Op, a_one, b_one>(a, b, out, n);
}
template <class Op, bool a_one, bool b_one>
__attribute__((target("avx2"))) void binary_avx2(const double *a, const double *b, double *out, size_t n) {
    binary_loop<v4d, Op, a_one, b_one>(a, b, out, n);
}
template <class Op, bool a_one = false, bool b_one = false>
inline void binary(const double *a, const double *b, double *out, size_t n) {
    if (use_avx2) binary_avx2<Op, a_one, b_one>(a, b, out, n);
    else binary_sse2<Op, a_one, b_one>(a, b, out, n);
}

template <class Op> void unary_sse2(const double *x, double *out, size_t n) { unary_loop<v2d, Op>(x, out, n); }
template <class Op> __attribute__((target("avx2"))) void unary_avx2(const double *x, double *out, size_t n) {
    unary_loop<v4d, Op>(x, out, n);
}
template <class Op> inline void unary(const double *x, double *out, size_t n) {
    if (use_avx2) unary_avx2<Op>(x, out, n);
    else unary_sse2<Op>(x, out, n);
}

// A function whose scalar form takes one of several methods, two of them
// with batch forms: classify(x, &t) gives 0 or 1 for the values whose method
// is f0 or f1 (a batch function) of t, completed by finish(k, x, fk(t)), and 2
// for the values it settled itself (t the result).  Values are gathered by
// method over blocks that stay in the first-level cache, so that each
// vector runs one method only.
constexpr size_t split_block = 512;

inline quadrel keep_result(int method, quadrel x, quadrel r) {
    (void)method, (void)x;
    return r;
}

template <int (*classify)(quadrel, quadrel *), void (*f0)(const double *, double *, size_t),
          void (*f1)(const double *, double *, size_t), quadrel (*finish)(int, quadrel, quadrel)>
inline void split_unary(const double *x, double *out, size_t n) {
    double values[2][2 * split_block];
    uint16_t at[2][split_block];
    for (size_t i0 = 0; i0 < n; i0 += split_block) {
        size_t m = n - i0 < split_block ? n - i0 : split_block, count[2] = {0, 0};
        for (size_t i = 0; i < m; ++i) {
            quadrel t;
            int method = classify(load_value(x + 2 * (i0 + i)), &t);
            if (method < 2) {
                store_value(values[method] + 2 * count[method], t);
                at[method][count[method]++] = (uint16_t)i;
            } else {
                store_value(out + 2 * (i0 + i), t);  // only x[i0 + i] is read later: out may be x
            }
        }
        if (count[0]) f0(values[0], values[0], count[0]);
        if (count[1]) f1(values[1], values[1], count[1]);
        for (int k = 0; k < 2; ++k)
            for (size_t j = 0; j < count[k]; ++j) {
                size_t i = i0 + at[k][j];  // x[i] is intact: out[i] is written here first
                store_value(out + 2 * i, finish(k, load_value(x + 2 * i), load_value(values[k] + 2 * j)));
            }
    }
}

// the methods of quadrel_log: near 1, and everything else (its own rare
// lanes included)
inline int log_method(quadrel x, quadrel *t) {
    *t = x;
    return fabs(_mm_cvtsd_f64(x) - 1.0) < _quadrel_log_near_one_width ? 0 : 1;
}

inline quadrel sum_sse2(const double *a, const double *b, size_t n) { return sum_loop<v2d>(a, b, n); }
__attribute__((target("avx2"))) inline quadrel sum_avx2(const double *a, const double *b, size_t n) {
    return sum_loop<v4d>(a, b, n);
}

inline void matmul_sse2(const double *a, const double *b, double *c, size_t m, size_t k, size_t n) {
    matmul_loop<v2d>(a, b, c, m, k, n);
}
__attribute__((target("avx2"))) inline void matmul_avx2(const double *a, const double *b, double *c, size_t m,
                                                        size_t k, size_t n) {
    matmul_loop<v4d>(a, b, c, m, k, n);
}

// A function as a kernel over `chains` vectors at a time and the scalar
// function it stands for.  The elementary functions are long chains of
// dependent steps, so several vectors run side by side (the counts measured
// best in bench/batch_bench.cpp: more would spill registers).
#define QUADREL_BATCH_UNARY_OP(name, lanes_fn, scalar_fn)                                                   \
    struct name {                                                                                            \
        static constexpr size_t chains = 1;                                                                  \
        static quadrel scalar(quadrel x) { return scalar_fn(x); }                                            \
        template <class V>                                                                                   \
        static QUADREL_BATCH_INLINE void kernel(const V *xhi, const V *xlo, V *hi, V *lo, mask_of<V> *rare) { \
            rare[0] = lanes_fn(xhi[0], xlo[0], hi[0], lo[0]);                                                \
        }                                                                                                    \
    };
#define QUADREL_BATCH_UNARY_OP_CHAINS(name, lanes_fn, scalar_fn, count)                                     \
    struct name {                                                                                            \
        static constexpr size_t chains = count;                                                              \
        static quadrel scalar(quadrel x) { return scalar_fn(x); }                                            \
        template <class V>                                                                                   \
        static QUADREL_BATCH_INLINE void kernel(const V *xhi, const V *xlo, V *hi, V *lo, mask_of<V> *rare) { \
            lanes_fn<V, count>(xhi, xlo, hi, lo, rare);                                                      \
        }                                                                                                    \
    };
QUADREL_BATCH_UNARY_OP(sqrt_op, sqrt_lanes, quadrel_sqrt)
QUADREL_BATCH_UNARY_OP_CHAINS(exp_op, exp_lanes, quadrel_exp, 4)
QUADREL_BATCH_UNARY_OP_CHAINS(log_op, log_lanes, quadrel_log, 4)
QUADREL_BATCH_UNARY_OP_CHAINS(log_near_one_op, log_near_one_lanes, quadrel_log, 4)
QUADREL_BATCH_UNARY_OP_CHAINS(sin_op, sin_lanes, quadrel_sin, 3)
QUADREL_BATCH_UNARY_OP_CHAINS(cos_op, cos_lanes, quadrel_cos, 3)
QUADREL_BATCH_UNARY_OP_CHAINS(tan_op, tan_lanes, quadrel_tan, 2)
QUADREL_BATCH_UNARY_OP_CHAINS(atan_op, atan_lanes, quadrel_atan, 2)
#undef QUADREL_BATCH_UNARY_OP

}  // namespace
}  // namespace quadrel_batch_detail

// Vector width in values (4 with AVX2, 2 with SSE2), as chosen at load time.
static inline size_t quadrel_batch_width() { return quadrel_batch_detail::use_avx2 ? 4 : 2; }

// Test hook: with force = true every batch function takes the SSE2 width
// from here on; with false, the width chosen at load time again.  Not for
// use while other threads run batch functions.
static inline void quadrel_batch_force_sse2(bool force) {
    quadrel_batch_detail::use_avx2 = !force && quadrel_batch_detail::cpu_has_avx2();
}

// Element-wise functions: out[i] = quadrel_<f>(a[i], b[i]) or quadrel_<f>(x[i]),
// bit for bit.  Values the scalar function computes itself (the vector steps
// leave them to it): add, sub, mul: non-finite operands or results, factors or
// products above 6.7e299; div: also an operand below 2^-968 in magnitude;
// sqrt: hi outside [2^-968, 2^996]; exp: |hi| > 708; log: hi outside
// [2^-960, 1e299], and within 1/4 of 1 a trailing part that is not finite
// or x within 2^-968 of 1 (there the kernel the scalar function runs, in
// lanes of values gathered from blocks); sin, cos, tan: |hi| >= 1.6e6 or
// |lo| > |hi|; atan: non-finite, and the cases of sin and div it meets; in
// all of them a few deep inside (tiny reduced arguments, halfway roundings).
static inline void quadrel_batch_add(const double *a, const double *b, double *out, size_t n) {
    quadrel_batch_detail::binary<quadrel_batch_detail::add_op>(a, b, out, n);
}
static inline void quadrel_batch_sub(const double *a, const double *b, double *out, size_t n) {
    quadrel_batch_detail::binary<quadrel_batch_detail::sub_op>(a, b, out, n);
}
static inline void quadrel_batch_mul(const double *a, const double *b, double *out, size_t n) {
    quadrel_batch_detail::binary<quadrel_batch_detail::mul_op>(a, b, out, n);
}
static inline void quadrel_batch_div(const double *a, const double *b, double *out, size_t n) {
    quadrel_batch_detail::binary<quadrel_batch_detail::div_op>(a, b, out, n);
}

// One operand a single value (two doubles hi, lo) for every element:
// quadrel_batch_<op>_scalar_b(a, b, out, n) writes out[i] = a[i] op b and
// quadrel_batch_<op>_scalar_a(a, b, out, n) writes out[i] = a op b[i].
#define QUADREL_BATCH_WITH_ONE_VALUE(op)                                                                 \
    static inline void quadrel_batch_##op##_scalar_a(const double *a, const double *b, double *out, size_t n) { \
        quadrel_batch_detail::binary<quadrel_batch_detail::op##_op, true, false>(a, b, out, n);         \
    }                                                                                                    \
    static inline void quadrel_batch_##op##_scalar_b(const double *a, const double *b, double *out, size_t n) { \
        quadrel_batch_detail::binary<quadrel_batch_detail::op##_op, false, true>(a, b, out, n);         \
    }
QUADREL_BATCH_WITH_ONE_VALUE(add)
QUADREL_BATCH_WITH_ONE_VALUE(sub)
QUADREL_BATCH_WITH_ONE_VALUE(mul)
QUADREL_BATCH_WITH_ONE_VALUE(div)
#undef QUADREL_BATCH_WITH_ONE_VALUE

static inline void quadrel_batch_sqrt(const double *x, double *out, size_t n) {
    quadrel_batch_detail::unary<quadrel_batch_detail::sqrt_op>(x, out, n);
}
static inline void quadrel_batch_exp(const double *x, double *out, size_t n) {
    quadrel_batch_detail::unary<quadrel_batch_detail::exp_op>(x, out, n);
}
static inline void quadrel_batch_log(const double *x, double *out, size_t n) {
    using namespace quadrel_batch_detail;
    split_unary<log_method, unary<log_near_one_op>, unary<log_op>, keep_result>(x, out, n);
}

static inline void quadrel_batch_sin(const double *x, double *out, size_t n) {
    quadrel_batch_detail::unary<quadrel_batch_detail::sin_op>(x, out, n);
}
static inline void quadrel_batch_cos(const double *x, double *out, size_t n) {
    quadrel_batch_detail::unary<quadrel_batch_detail::cos_op>(x, out, n);
}
static inline void quadrel_batch_tan(const double *x, double *out, size_t n) {
    quadrel_batch_detail::unary<quadrel_batch_detail::tan_op>(x, out, n);
}
static inline void quadrel_batch_atan(const double *x, double *out, size_t n) {
    quadrel_batch_detail::unary<quadrel_batch_detail::atan_op>(x, out, n);
}

// The double-double sum x[0] + ... + x[n-1]; (0, 0) for n = 0.
// Value i is added to chain i mod 8 with quadrel_add, the eight chains then
// pairwise.  Each addition of normalised operands s and t errs by at most
// 3 * 2^-106 (|s| + |t|) (the rounding of the trailing parts' sum and of the
// error term), so for normalised x without overflow or underflow
//   |sum - exact| <= (n/8 + 4) * 2^-104 * (|x[0]| + ... + |x[n-1]|).
static inline quadrel quadrel_batch_sum(const double *x, size_t n) {
    return quadrel_batch_detail::use_avx2 ? quadrel_batch_detail::sum_avx2(x, nullptr, n)
                                          : quadrel_batch_detail::sum_sse2(x, nullptr, n);
}

// The double-double sum of a[i] * b[i]; (0, 0) for n = 0.  The products are
// quadrel_mul's (relative error below 2^-103 each) summed as in
// quadrel_batch_sum, so for normalised inputs without overflow or underflow
//   |dot - exact| <= (n/8 + 6) * 2^-104 * (|a[0] b[0]| + ... ).
static inline quadrel quadrel_batch_dot(const double *a, const double *b, size_t n) {
    return quadrel_batch_detail::use_avx2 ? quadrel_batch_detail::sum_avx2(a, b, n)
                                          : quadrel_batch_detail::sum_sse2(a, b, n);
}

// c = a b for row-major a (m x k), b (k x n) and c (m x n); c must not overlap
// a or b.  Each entry is (0, 0) + a[i][0] b[0][j] + ... + a[i][k-1] b[k-1][j],
// the products (quadrel_mul) added one after the other (quadrel_add), so that
//   |c[i][j] - exact| <= (k + 2) * 2^-104 * sum_p |a[i][p] b[p][j]|
// for normalised inputs without overflow or underflow.
static inline void quadrel_batch_matmul(const double *a, const double *b, double *c, size_t m, size_t k, size_t n) {
    if (quadrel_batch_detail::use_avx2) quadrel_batch_detail::matmul_avx2(a, b, c, m, k, n);
    else quadrel_batch_detail::matmul_sse2(a, b, c, m, k, n);
}

QUADREL_STRICT_FP_END

#endif
