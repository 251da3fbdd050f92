// Float128 loops of the ufuncs that take no element function of the
// function layer: np.clip and the logical ufuncs.
//
// np.clip (and ndarray.clip) runs a ufunc of three operands that the numpy
// namespace does not name; NumPy keeps it as numpy._core.umath.clip.  Its
// float128 loop bounds as float64's does: max(x, lo) then min(that, hi),
// each passing a NaN on, so a NaN operand gives NaN.
#ifndef QUADREL_MORE_LOOPS_H
#define QUADREL_MORE_LOOPS_H

#include <pybind11/pybind11.h>

#include "quadrel_ufuncs.h"

namespace quadrel_numpy {

inline void clip_loop(char **args, npy_intp const *dims, npy_intp const *steps, void *) {
    keep_fp_flags flags;
    const char *x = args[0], *lo = args[1], *hi = args[2];
    char *out = args[3];
    for (npy_intp i = 0; i < dims[0]; ++i, x += steps[0], lo += steps[1], hi += steps[2], out += steps[3])
        store(out, minimum(maximum(load(x), load(lo)), load(hi)));
}

// logical_and, logical_or, logical_xor and logical_not: a value is true
// when nonzero, as for float64 (NaN is true).
inline int logical_and(quadrel a, quadrel b) { return is_nonzero(a) && is_nonzero(b); }
inline int logical_or(quadrel a, quadrel b) { return is_nonzero(a) || is_nonzero(b); }
inline int logical_xor(quadrel a, quadrel b) { return is_nonzero(a) != is_nonzero(b); }
inline int logical_not(quadrel a) { return !is_nonzero(a); }

inline void register_more_loops() {
    namespace py = pybind11;
    py::module_ numpy = py::module_::import("numpy");
    const int q = type_num, b = NPY_BOOL;
    register_loop(numpy.attr("logical_and").ptr(), compare_loop<logical_and>, {q, q, b});
    register_loop(numpy.attr("logical_or").ptr(), compare_loop<logical_or>, {q, q, b});
    register_loop(numpy.attr("logical_xor").ptr(), compare_loop<logical_xor>, {q, q, b});
    register_loop(numpy.attr("logical_not").ptr(), predicate_loop<logical_not>, {q, b});
    py::object clip;
    try {
        clip = py::module_::import("numpy._core.umath").attr("clip");
    } catch (py::error_already_set &) {
        return;  // a NumPy without it: np.clip then refuses float128 as any loopless ufunc does
    }
    register_loop(clip.ptr(), clip_loop, {q, q, q, q});
}

}  // namespace quadrel_numpy

#endif
