// quadrel: row kernels for (N, 2) arrays of (hi, lo) pairs.
//
// quadrel_<op>_rows(a, b, out, n) writes out[i] = quadrel_<op>(a[i], b[i]) for
// n rows stored hi, lo, hi, lo, ...  Several rows travel together: one vector
// of leading parts and one of trailing parts, two rows per SSE2 vector, or
// four per AVX vector when the processor has AVX (checked once at run time).
// Every lane performs the same IEEE operations in the same order and grouping
// as the scalar function, and the special-value branches are taken with
// masks, so each row is bit for bit what quadrel_add/sub/mul/div give.  No
// fused multiply-add: the AVX code is built for "avx" alone, not "fma".
//
// A block of rows that needs a rare path of the scalar functions (the
// rescaling of quadrel_exact_mul_err for a factor above 6.7e299 or a product
// above 2^996, or an ordinary row whose trailing part comes out infinite or
// NaN) is handed row by row to the scalar function, as is the tail of fewer
// rows than a vector holds.
#ifndef QUADREL_ARRAYS_H
#define QUADREL_ARRAYS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "quadrel.h"

// The 32-byte vector helpers below are always inlined into the AVX function
// and never called across an ABI boundary, so GCC's notes on the ABI of
// AVX-sized arguments do not apply.  GCC reports the last of them at the end
// of the translation unit, so the setting stays in force from here on.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quadrel_rows_detail {

// GCC vector types: the arithmetic below is written once for both widths.
typedef double v2d __attribute__((vector_size(16)));
typedef int64_t v2m __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef int64_t v4m __attribute__((vector_size(32)));

#define QUADREL_ROWS_INLINE inline __attribute__((always_inline))

template <class V> struct lanes;
template <> struct lanes<v2d> {
    typedef v2m mask;
    static constexpr size_t rows = 2;
    static QUADREL_ROWS_INLINE bool any(const v2m &m) { return _mm_movemask_pd((__m128d)m) != 0; }
    // rows r, r + 1 as (hi_r, hi_r+1) and (lo_r, lo_r+1)
    static QUADREL_ROWS_INLINE void load(const double *p, v2d &hi, v2d &lo) {
        v2d r0, r1;
        memcpy(&r0, p, sizeof r0);
        memcpy(&r1, p + 2, sizeof r1);
        hi = __builtin_shufflevector(r0, r1, 0, 2);
        lo = __builtin_shufflevector(r0, r1, 1, 3);
    }
    static QUADREL_ROWS_INLINE void store(double *p, const v2d &hi, const v2d &lo) {
        v2d r0 = __builtin_shufflevector(hi, lo, 0, 2);
        v2d r1 = __builtin_shufflevector(hi, lo, 1, 3);
        memcpy(p, &r0, sizeof r0);
        memcpy(p + 2, &r1, sizeof r1);
    }
};
template <> struct lanes<v4d> {
    typedef v4m mask;
    static constexpr size_t rows = 4;
    static QUADREL_ROWS_INLINE bool any(const v4m &m) {
        v2m halves = __builtin_shufflevector(m, m, 0, 1) | __builtin_shufflevector(m, m, 2, 3);
        return _mm_movemask_pd((__m128d)halves) != 0;
    }
    static QUADREL_ROWS_INLINE void load(const double *p, v4d &hi, v4d &lo) {
        v4d r0, r1;
        memcpy(&r0, p, sizeof r0);
        memcpy(&r1, p + 4, sizeof r1);
        // in-lane unpacks only: the lanes hold rows 0, 2, 1, 3
        hi = __builtin_shufflevector(r0, r1, 0, 4, 2, 6);
        lo = __builtin_shufflevector(r0, r1, 1, 5, 3, 7);
    }
    static QUADREL_ROWS_INLINE void store(double *p, const v4d &hi, const v4d &lo) {
        v4d r0 = __builtin_shufflevector(hi, lo, 0, 4, 2, 6);
        v4d r1 = __builtin_shufflevector(hi, lo, 1, 5, 3, 7);
        memcpy(p, &r0, sizeof r0);
        memcpy(p + 4, &r1, sizeof r1);
    }
};

template <class V> using mask_of = typename lanes<V>::mask;

template <class V> QUADREL_ROWS_INLINE V vabs(const V &x) { return (V)((mask_of<V>)x & INT64_MAX); }
template <class V> QUADREL_ROWS_INLINE mask_of<V> sign_bits(const V &x) { return (mask_of<V>)x & INT64_MIN; }
// |x| > largest finite double; false for NaN
template <class V> QUADREL_ROWS_INLINE mask_of<V> is_inf(const V &x) { return vabs(x) > QUADREL_DBL_MAX; }
// m ? x : y, lane by lane
template <class V> QUADREL_ROWS_INLINE V select(const mask_of<V> &m, const V &x, const V &y) { return m ? x : y; }
// m ? +0.0 : x
template <class V> QUADREL_ROWS_INLINE V zero_where(const mask_of<V> &m, const V &x) { return (V)(~m & (mask_of<V>)x); }

// Lanes where quadrel_exact_mul_err(a, b, p) leaves its direct steps: the
// guard rescaling or the wide path.
template <class V> QUADREL_ROWS_INLINE mask_of<V> exact_mul_err_rare(const V &a, const V &b, const V &p) {
    V abs_a = vabs(a), abs_b = vabs(b);
    return ((abs_a > 6.7e299) & (abs_b < 1.0)) | ((abs_b > 6.7e299) & (abs_a < 1.0)) | (vabs(p) > 0x1p996);
}

// The direct steps of quadrel_exact_mul_err: Veltkamp split and Dekker product.
template <class V> QUADREL_ROWS_INLINE V exact_mul_err(const V &a, const V &b, const V &p) {
    V c = 134217729.0 * a;
    V ahi = c - (c - a);
    V alo = a - ahi;
    c = 134217729.0 * b;
    V bhi = c - (c - b);
    V blo = b - bhi;
    // order matters: each partial product is exact and the sum cancels p
    return (((ahi * bhi - p) + ahi * blo) + alo * bhi) + alo * blo;
}

QUADREL_ROWS_INLINE void scalar_row(quadrel (*op)(quadrel, quadrel), const double *a, const double *b,
                                    double *out) {
    quadrel r = op(quadrel_from_hi_lo(a[0], a[1]), quadrel_from_hi_lo(b[0], b[1]));
    quadrel_extract(r, &out[0], &out[1]);
}

template <class V>
QUADREL_ROWS_INLINE void scalar_rows(quadrel (*op)(quadrel, quadrel), const double *a, const double *b,
                                     double *out) {
    for (size_t r = 0; r < lanes<V>::rows; ++r) scalar_row(op, a + 2 * r, b + 2 * r, out + 2 * r);
}

struct add_op {
    static quadrel scalar(quadrel a, quadrel b) { return quadrel_add(a, b); }
    template <class V> static QUADREL_ROWS_INLINE void block(const double *a, const double *b, double *out) {
        V ahi, alo, bhi, blo;
        lanes<V>::load(a, ahi, alo);
        lanes<V>::load(b, bhi, blo);
        V s = ahi + bhi;
        // two-sum of the leading parts; order matters
        V v = s - ahi;
        V e = (ahi - (s - v)) + (bhi - v);
        V t = e + (alo + blo);
        V final_hi = s + t;
        V final_lo = t - (final_hi - s);
        // a trailing part that is not finite marks every special row (an
        // infinite s, NaN operands, overflow inside the steps): those rows
        // take the scalar function
        if (__builtin_expect(lanes<V>::any(~(vabs(final_lo) <= QUADREL_DBL_MAX)), 0)) {
            scalar_rows<V>(scalar, a, b, out);
            return;
        }
        lanes<V>::store(out, final_hi, final_lo);
    }
};

struct sub_op {
    static quadrel scalar(quadrel a, quadrel b) { return quadrel_sub(a, b); }
    template <class V> static QUADREL_ROWS_INLINE void block(const double *a, const double *b, double *out) {
        V ahi, alo, bhi, blo;
        lanes<V>::load(a, ahi, alo);
        lanes<V>::load(b, bhi, blo);
        V s = ahi - bhi;
        // two-difference of the leading parts; order matters
        V v = s - ahi;
        V e = (ahi - (s - v)) - (bhi + v);
        V t = e + (alo - blo);
        V final_hi = s + t;
        V final_lo = t - (final_hi - s);
        if (__builtin_expect(lanes<V>::any(~(vabs(final_lo) <= QUADREL_DBL_MAX)), 0)) {  // as in add_op
            scalar_rows<V>(scalar, a, b, out);
            return;
        }
        lanes<V>::store(out, final_hi, final_lo);
    }
};

struct mul_op {
    static quadrel scalar(quadrel a, quadrel b) { return quadrel_mul(a, b); }
    template <class V> static QUADREL_ROWS_INLINE void block(const double *a, const double *b, double *out) {
        V ahi, alo, bhi, blo;
        lanes<V>::load(a, ahi, alo);
        lanes<V>::load(b, bhi, blo);
        V p = ahi * bhi;
        mask_of<V> inf = is_inf(p);  // (p, +0.0)
        if (__builtin_expect(lanes<V>::any(~inf & exact_mul_err_rare(ahi, bhi, p)), 0)) {
            scalar_rows<V>(scalar, a, b, out);
            return;
        }
        V e = exact_mul_err(ahi, bhi, p);
        // cross products summed first, then added to the error
        e = e + (ahi * blo + alo * bhi);
        V final_hi = p + e;
        V final_lo = e - (final_hi - p);
        // (+-inf, +0.0) also where only the final quick-two-sum overflows
        lanes<V>::store(out, select(inf, p, final_hi), zero_where(inf | is_inf(final_hi), final_lo));
    }
};

struct div_op {
    static quadrel scalar(quadrel a, quadrel b) { return quadrel_div(a, b); }
    template <class V> static QUADREL_ROWS_INLINE void block(const double *a, const double *b, double *out) {
        V ahi, alo, bhi, blo;
        lanes<V>::load(a, ahi, alo);
        lanes<V>::load(b, bhi, blo);
        V q1 = ahi / bhi;
        // special rows, in the order quadrel_div tests them
        mask_of<V> zero_divisor = (bhi == 0.0) & (blo == 0.0);
        mask_of<V> inf_divisor = is_inf(bhi);
        mask_of<V> inf_q1 = is_inf(q1);
        mask_of<V> special = zero_divisor | inf_divisor | inf_q1;
        V p1 = q1 * bhi;
        if (__builtin_expect(lanes<V>::any(~special & exact_mul_err_rare(q1, bhi, p1)), 0)) {
            scalar_rows<V>(scalar, a, b, out);
            return;
        }
        V p2 = exact_mul_err(q1, bhi, p1) + q1 * blo;
        // two-sum of ahi and -p1; order matters
        V s = ahi - p1;
        V v = s - ahi;
        V e = (ahi - (s - v)) + (-p1 - v);
        V t = e + (alo - p2);
        V rh = s + t;
        V rl = t - (rh - s);
        V q2 = rh / bhi;
        V final_hi = q1 + q2;
        V final_lo = (q2 - (final_hi - q1)) + rl / bhi;
        // ordinary rows whose trailing part is not finite (NaN operands, an
        // overflow inside the steps) take the scalar function
        if (__builtin_expect(lanes<V>::any(~special & ~(vabs(final_lo) <= QUADREL_DBL_MAX)), 0)) {
            scalar_rows<V>(scalar, a, b, out);
            return;
        }
        if (lanes<V>::any(special)) {
            const V nan = (V){} + _quadrel_default_nan();
            // over an infinite divisor an infinite or NaN dividend gives NaN
            // and any other a zero signed by the two sign bits
            mask_of<V> nan_over_inf = is_inf(ahi) | (ahi != ahi);
            V signed_zero = (V)(sign_bits(ahi) ^ sign_bits(bhi));
            mask_of<V> zero_dividend = (ahi == 0.0) & (alo == 0.0);
            final_hi = select(inf_q1, q1, final_hi);
            final_hi = select(inf_divisor, select(nan_over_inf, nan, signed_zero), final_hi);
            final_hi = select(zero_divisor, select(zero_dividend, nan, q1), final_hi);
            final_lo = zero_where(special, final_lo);
        }
        lanes<V>::store(out, final_hi, final_lo);
    }
};

// Blocks of V, then at most one block of two rows, then one row.
template <class V, class Op>
QUADREL_ROWS_INLINE void rows_loop(const double *a, const double *b, double *out, size_t n) {
    constexpr size_t w = lanes<V>::rows;
    size_t i = 0;
    for (; i + w <= n; i += w) Op::template block<V>(a + 2 * i, b + 2 * i, out + 2 * i);
    if (w > 2 && i + 2 <= n) {
        Op::template block<v2d>(a + 2 * i, b + 2 * i, out + 2 * i);
        i += 2;
    }
    if (i < n) scalar_row(Op::scalar, a + 2 * i, b + 2 * i, out + 2 * i);
}

template <class Op> void rows_sse2(const double *a, const double *b, double *out, size_t n) {
    rows_loop<v2d, Op>(a, b, out, n);
}

template <class Op>
__attribute__((target("avx"))) void rows_avx(const double *a, const double *b, double *out, size_t n) {
    rows_loop<v4d, Op>(a, b, out, n);
}

inline bool have_avx() {
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}

template <class Op> inline void rows(const double *a, const double *b, double *out, size_t n) {
    if (have_avx()) rows_avx<Op>(a, b, out, n);
    else rows_sse2<Op>(a, b, out, n);
}

#undef QUADREL_ROWS_INLINE

}  // namespace quadrel_rows_detail

inline void quadrel_add_rows(const double *a, const double *b, double *out, size_t n) {
    quadrel_rows_detail::rows<quadrel_rows_detail::add_op>(a, b, out, n);
}

inline void quadrel_sub_rows(const double *a, const double *b, double *out, size_t n) {
    quadrel_rows_detail::rows<quadrel_rows_detail::sub_op>(a, b, out, n);
}

inline void quadrel_mul_rows(const double *a, const double *b, double *out, size_t n) {
    quadrel_rows_detail::rows<quadrel_rows_detail::mul_op>(a, b, out, n);
}

inline void quadrel_div_rows(const double *a, const double *b, double *out, size_t n) {
    quadrel_rows_detail::rows<quadrel_rows_detail::div_op>(a, b, out, n);
}

#endif  // QUADREL_ARRAYS_H
