// NumPy's C interface for the float128 dtype, and the element access every
// loop shares.
//
// The whole module is one translation unit, so NumPy's table of API pointers
// is a static of this file; register_numpy (quadrel_numpy.h) fills it.  The
// interface is the one of NumPy 2.0, the oldest NumPy the module supports.
#ifndef QUADREL_NUMPY_API_H
#define QUADREL_NUMPY_API_H

#define NPY_NO_DEPRECATED_API NPY_2_0_API_VERSION
#define NPY_TARGET_VERSION NPY_2_0_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include <fenv.h>
#include <string.h>

#include "quadrel.h"

namespace quadrel_numpy {

// An element is 16 bytes, hi then lo.  NumPy hands out 8-byte aligned
// elements to loops and casts, but getitem, setitem and the sort callbacks may
// see unaligned ones; memcpy reads both (it compiles to plain loads).
constexpr npy_intp element_size = 16;

inline quadrel load(const void *p) {
    double d[2];
    memcpy(d, p, sizeof d);
    return quadrel_from_hi_lo(d[0], d[1]);
}

inline void store(void *p, quadrel v) {
    double d[2];
    quadrel_extract(v, &d[0], &d[1]);
    memcpy(p, d, sizeof d);
}

inline double hi_of(quadrel v) { return v[0]; }
inline double lo_of(quadrel v) { return v[1]; }

// NumPy reads the floating-point status flags after a loop and warns about
// invalid operations, overflow and division by zero.  The double-double
// algorithms raise such flags in intermediate steps whatever the result (a
// NaN operand compared, a partial product that overflows on the way to a
// finite result), so every loop leaves the flags as it found them: float128
// arithmetic gives its special values silently, as the module functions do.
class keep_fp_flags {
public:
    keep_fp_flags() { fegetexceptflag(&saved_, FE_ALL_EXCEPT); }
    ~keep_fp_flags() { fesetexceptflag(&saved_, FE_ALL_EXCEPT); }
    keep_fp_flags(const keep_fp_flags &) = delete;
    keep_fp_flags &operator=(const keep_fp_flags &) = delete;

private:
    fexcept_t saved_;
};

// The type number NumPy gave float128, set once at registration.
inline int type_num = NPY_NOTYPE;

}  // namespace quadrel_numpy

#endif
