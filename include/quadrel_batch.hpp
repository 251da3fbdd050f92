// quadrel: the batch functions of quadrel_batch.h and quadrel_batch_more.h
// over arrays of duon::float128.
//
// A float128 is one quadrel and nothing else: 16 bytes, hi then lo, so an
// array of n of them is the 2n doubles hi, lo, hi, lo, ... the double*
// kernels take, and these overloads pass it on unchanged.  Results are the
// kernels' own, bit for bit.  With C++20's <span>, each function also takes
// spans; it then works on the first n elements, n the smallest of the
// spans' sizes.
#ifndef QUADREL_BATCH_HPP
#define QUADREL_BATCH_HPP

#include <stddef.h>

#include <type_traits>
#if __has_include(<version>)
#include <version>
#endif
#if defined(__cpp_lib_span)
#include <span>
#endif

#include "quadrel.hpp"
#include "quadrel_batch.h"
#include "quadrel_batch_more.h"

QUADREL_STRICT_FP_BEGIN

namespace duon {

static_assert(sizeof(float128) == 2 * sizeof(double) && alignof(float128) == 16,
              "float128 must be the bare pair the batch kernels read");
static_assert(std::is_standard_layout_v<float128> && std::is_trivially_copyable_v<float128>,
              "float128 must be a plain 16-byte value");

// The doubles of an array of float128.  __m128d is a may_alias type, so
// reading its lanes through double* is defined.
static inline const double *_quadrel_doubles(const float128 *x) noexcept { return reinterpret_cast<const double *>(x); }
static inline double *_quadrel_doubles(float128 *x) noexcept { return reinterpret_cast<double *>(x); }

#if defined(__cpp_lib_span)
template <class... S>
static inline size_t _quadrel_common_size(S... s) noexcept {
    size_t n = static_cast<size_t>(-1);
    ((n = s.size() < n ? s.size() : n), ...);
    return n;
}
#define QUADREL_BATCH_SPAN_UNARY(f)                                                                    \
    static inline void batch_##f(std::span<const float128> x, std::span<float128> out) noexcept {      \
        batch_##f(x.data(), out.data(), _quadrel_common_size(x, out));                                \
    }
#define QUADREL_BATCH_SPAN_BINARY(f)                                                                              \
    static inline void batch_##f(std::span<const float128> a, std::span<const float128> b,                       \
                                 std::span<float128> out) noexcept {                                              \
        batch_##f(a.data(), b.data(), out.data(), _quadrel_common_size(a, b, out));                              \
    }
#else
#define QUADREL_BATCH_SPAN_UNARY(f)
#define QUADREL_BATCH_SPAN_BINARY(f)
#endif

// out[i] = f(x[i]); out may be x.
#define QUADREL_BATCH_UNARY(f)                                                                         \
    static inline void batch_##f(const float128 *x, float128 *out, size_t n) noexcept {                \
        quadrel_batch_##f(_quadrel_doubles(x), _quadrel_doubles(out), n);                             \
    }                                                                                                  \
    QUADREL_BATCH_SPAN_UNARY(f)
// out[i] = a[i] op b[i], and with one operand a single value, a op b[i] or
// a[i] op b; out may be a or b.
#define QUADREL_BATCH_BINARY(f)                                                                                   \
    static inline void batch_##f(const float128 *a, const float128 *b, float128 *out, size_t n) noexcept {       \
        quadrel_batch_##f(_quadrel_doubles(a), _quadrel_doubles(b), _quadrel_doubles(out), n);                   \
    }                                                                                                             \
    QUADREL_BATCH_SPAN_BINARY(f)
#define QUADREL_BATCH_ARITHMETIC(f)                                                                               \
    QUADREL_BATCH_BINARY(f)                                                                                       \
    static inline void batch_##f(float128 a, const float128 *b, float128 *out, size_t n) noexcept {              \
        quadrel_batch_##f##_scalar_a(_quadrel_doubles(&a), _quadrel_doubles(b), _quadrel_doubles(out), n);       \
    }                                                                                                             \
    static inline void batch_##f(const float128 *a, float128 b, float128 *out, size_t n) noexcept {              \
        quadrel_batch_##f##_scalar_b(_quadrel_doubles(a), _quadrel_doubles(&b), _quadrel_doubles(out), n);       \
    }

QUADREL_BATCH_ARITHMETIC(add)
QUADREL_BATCH_ARITHMETIC(sub)
QUADREL_BATCH_ARITHMETIC(mul)
QUADREL_BATCH_ARITHMETIC(div)
QUADREL_BATCH_BINARY(hypot)
QUADREL_BATCH_UNARY(sqrt)
QUADREL_BATCH_UNARY(exp)
QUADREL_BATCH_UNARY(log)
QUADREL_BATCH_UNARY(sin)
QUADREL_BATCH_UNARY(cos)
QUADREL_BATCH_UNARY(tan)
QUADREL_BATCH_UNARY(atan)
QUADREL_BATCH_UNARY(log1p)
QUADREL_BATCH_UNARY(expm1)
QUADREL_BATCH_UNARY(asinh)
QUADREL_BATCH_UNARY(acosh)
QUADREL_BATCH_UNARY(atanh)
QUADREL_BATCH_UNARY(log2)
QUADREL_BATCH_UNARY(log10)
QUADREL_BATCH_UNARY(exp2)

#undef QUADREL_BATCH_ARITHMETIC
#undef QUADREL_BATCH_BINARY
#undef QUADREL_BATCH_UNARY
#undef QUADREL_BATCH_SPAN_BINARY
#undef QUADREL_BATCH_SPAN_UNARY

// The sum and dot product of quadrel_batch_sum and quadrel_batch_dot, with
// their error bounds.
static inline float128 batch_sum(const float128 *x, size_t n) noexcept {
    return float128(quadrel_batch_sum(_quadrel_doubles(x), n));
}
static inline float128 batch_dot(const float128 *a, const float128 *b, size_t n) noexcept {
    return float128(quadrel_batch_dot(_quadrel_doubles(a), _quadrel_doubles(b), n));
}
// c = a b, row-major, as quadrel_batch_matmul; c must not overlap a or b.
static inline void batch_matmul(const float128 *a, const float128 *b, float128 *c, size_t m, size_t k,
                                size_t n) noexcept {
    quadrel_batch_matmul(_quadrel_doubles(a), _quadrel_doubles(b), _quadrel_doubles(c), m, k, n);
}
#if defined(__cpp_lib_span)
static inline float128 batch_sum(std::span<const float128> x) noexcept { return batch_sum(x.data(), x.size()); }
static inline float128 batch_dot(std::span<const float128> a, std::span<const float128> b) noexcept {
    return batch_dot(a.data(), b.data(), _quadrel_common_size(a, b));
}
#endif

}  // namespace duon

QUADREL_STRICT_FP_END

#endif  // QUADREL_BATCH_HPP
