// quadrel: decimal text and the 16-byte image.
//
// These functions are compiled once into libquadrel.a (src/quadrel_io.cpp,
// src/quadrel_format.cpp).  Like the whole function layer they are C++
// (C++17) functions: the header does not compile as C.
// quadrel_to_string prints the exact decimal digits of hi + lo, truncated;
// quadrel_format rounds them correctly, printf style; parsing returns the
// correctly rounded pair (hi nearest the value, lo nearest the remainder).
// None of them allocates.
#ifndef QUADREL_IO_H
#define QUADREL_IO_H

#include <stddef.h>
#include <stdint.h>

#include "quadrel.h"

QUADREL_STRICT_FP_BEGIN

// Default visibility, so that a shared library built from libquadrel.a can
// export them.  The six text and byte functions below have C linkage: the
// Python module exports them under these plain names (a quadrel passes in
// one SSE register, as __m128d does in the C calling convention), beside
// PyInit_quadrel and nothing else (python/quadrel_module.map).
#define QUADREL_EXPORT __attribute__((visibility("default")))

extern "C" {
QUADREL_EXPORT void quadrel_to_string_prec(char *buf, size_t buf_size, quadrel x, int digits);
QUADREL_EXPORT void quadrel_to_string(char *buf, size_t buf_size, quadrel x);
QUADREL_EXPORT void quadrel_print(quadrel x);
QUADREL_EXPORT quadrel quadrel_from_string(const char *str);
QUADREL_EXPORT void quadrel_to_bytes(uint8_t *out, quadrel x);
QUADREL_EXPORT quadrel quadrel_from_bytes(const uint8_t *in);
}

// Flags of quadrel_format: the printf flags '+' and '#'.
#define QUADREL_FORMAT_PLUS 1u
#define QUADREL_FORMAT_ALT 2u

// printf's %e, %f, %g and %a (conversion 'e', 'f', 'g', 'a', or upper case)
// applied to the exact value hi + lo: the digits are correctly rounded (to
// nearest, ties to even), not truncated, and the precision is printf's (a
// negative one means 6; %a ignores it and prints every bit).  Writes at most
// buf_size - 1 characters and a NUL, and returns the length of the whole
// text, as snprintf does; -1 for an unknown conversion.
QUADREL_EXPORT int quadrel_format(char *buf, size_t buf_size, quadrel x, char conversion, int precision,
                                  unsigned flags);

// Lane 0 into *hi, lane 1 into *lo.
static inline void _quadrel_extract_internal(quadrel x, double *hi, double *lo) {
    *hi = _mm_cvtsd_f64(x);
    *lo = _mm_cvtsd_f64(_mm_unpackhi_pd(x, x));
}

QUADREL_STRICT_FP_END

#endif  // QUADREL_IO_H
