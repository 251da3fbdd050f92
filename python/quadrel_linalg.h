// Products of float128 arrays: the dtype's dot function (np.dot, np.vdot)
// and the loop of the np.matmul ufunc.
//
// Every entry is the double-double sum of its products, accumulated from
// zero in the order of the shared index: contiguous operands go to the batch
// functions of quadrel_batch.h, others are read in place or copied into
// contiguous buffers, with the same result bit for bit.
#ifndef QUADREL_LINALG_H
#define QUADREL_LINALG_H

#include <stdint.h>
#include <stdlib.h>

#include "quadrel_batch.h"
#include "quadrel_numpy_api.h"

namespace quadrel_numpy {

inline bool aligned(const void *p) { return reinterpret_cast<uintptr_t>(p) % alignof(double) == 0; }

inline quadrel dot_strided(const char *a, npy_intp sa, const char *b, npy_intp sb, npy_intp n) {
    quadrel s = quadrel_from_double(0.0);
    for (npy_intp i = 0; i < n; ++i, a += sa, b += sb) s = quadrel_add(s, quadrel_mul(load(a), load(b)));
    return s;
}

inline void dot(void *a, npy_intp sa, void *b, npy_intp sb, void *out, npy_intp n, void *) {
    keep_fp_flags flags;
    quadrel s;
    if (sa == element_size && sb == element_size && aligned(a) && aligned(b))
        s = quadrel_batch_dot(static_cast<const double *>(a), static_cast<const double *>(b), (size_t)n);
    else
        s = dot_strided(static_cast<const char *>(a), sa, static_cast<const char *>(b), sb, n);
    store(out, s);
}

// A rows x cols operand with row stride sr and column stride sc is laid out
// as a row-major C array when each stride that matters is the dense one.
inline bool row_major(const char *p, npy_intp rows, npy_intp cols, npy_intp sr, npy_intp sc) {
    return aligned(p) && (rows <= 1 || sr == cols * element_size) && (cols <= 1 || sc == element_size);
}

// A dense row-major copy of a strided operand, or null when memory runs out
// (the caller then reads the operand in place).
inline double *dense_copy(const char *p, npy_intp rows, npy_intp cols, npy_intp sr, npy_intp sc) {
    double *buf = static_cast<double *>(malloc((size_t)(rows * cols) * element_size + 1));
    if (buf == nullptr) return nullptr;
    for (npy_intp i = 0; i < rows; ++i)
        for (npy_intp j = 0; j < cols; ++j) store(buf + 2 * (i * cols + j), load(p + i * sr + j * sc));
    return buf;
}

// c (m x p) = a (m x n) b (n x p), each entry summed from zero in index order,
// for operands at any strides.
inline void matmul_strided(const char *a, npy_intp a_m, npy_intp a_n, const char *b, npy_intp b_n, npy_intp b_p,
                           char *c, npy_intp c_m, npy_intp c_p, npy_intp m, npy_intp n, npy_intp p) {
    for (npy_intp i = 0; i < m; ++i)
        for (npy_intp j = 0; j < p; ++j)
            store(c + i * c_m + j * c_p, dot_strided(a + i * a_m, a_n, b + j * b_p, b_n, n));
}

// The loop of matmul's signature (m?,n),(n,p?)->(m?,p?).
inline void matmul_loop(char **args, npy_intp const *dims, npy_intp const *steps, void *) {
    keep_fp_flags flags;
    const npy_intp outer = dims[0], m = dims[1], n = dims[2], p = dims[3];
    const npy_intp c_m = steps[7], c_p = steps[8];
    for (npy_intp o = 0; o < outer; ++o) {
        npy_intp a_m = steps[3], a_n = steps[4], b_n = steps[5], b_p = steps[6];
        const char *a = args[0] + o * steps[0], *b = args[1] + o * steps[1];
        char *c = args[2] + o * steps[2];
        double *a_copy = nullptr, *b_copy = nullptr;
        const bool small = m * n * p < 64;  // copies cost more than they save
        if (!small && !row_major(a, m, n, a_m, a_n) && (a_copy = dense_copy(a, m, n, a_m, a_n)) != nullptr) {
            a = reinterpret_cast<const char *>(a_copy);
            a_m = n * element_size, a_n = element_size;
        }
        if (!small && !row_major(b, n, p, b_n, b_p) && (b_copy = dense_copy(b, n, p, b_n, b_p)) != nullptr) {
            b = reinterpret_cast<const char *>(b_copy);
            b_n = p * element_size, b_p = element_size;
        }
        if (row_major(a, m, n, a_m, a_n) && row_major(b, n, p, b_n, b_p) && row_major(c, m, p, c_m, c_p))
            quadrel_batch_matmul(reinterpret_cast<const double *>(a), reinterpret_cast<const double *>(b),
                                 reinterpret_cast<double *>(c), (size_t)m, (size_t)n, (size_t)p);
        else
            matmul_strided(a, a_m, a_n, b, b_n, b_p, c, c_m, c_p, m, n, p);
        free(a_copy);
        free(b_copy);
    }
}

}  // namespace quadrel_numpy

#endif
