// quadrel: row kernels for (N, 2) arrays of (hi, lo) pairs.
//
// quadrel_<op>_rows(a, b, out, n) writes out[i] = quadrel_<op>(a[i], b[i]) for
// n rows stored hi, lo, hi, lo, ...: the batch functions of quadrel_batch.h,
// so every row is bit for bit the scalar operation of that row, wherever it
// sits in the array.
#ifndef QUADREL_ARRAYS_H
#define QUADREL_ARRAYS_H

#include <stddef.h>

#include "quadrel_batch.h"

inline void quadrel_add_rows(const double *a, const double *b, double *out, size_t n) {
    quadrel_batch_add(a, b, out, n);
}

inline void quadrel_sub_rows(const double *a, const double *b, double *out, size_t n) {
    quadrel_batch_sub(a, b, out, n);
}

inline void quadrel_mul_rows(const double *a, const double *b, double *out, size_t n) {
    quadrel_batch_mul(a, b, out, n);
}

inline void quadrel_div_rows(const double *a, const double *b, double *out, size_t n) {
    quadrel_batch_div(a, b, out, n);
}

#endif  // QUADREL_ARRAYS_H
