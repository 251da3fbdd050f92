// The float128 loop of np.clip.
//
// np.clip (and ndarray.clip) runs a ufunc of three operands that the numpy
// namespace does not name; NumPy keeps it as numpy._core.umath.clip.  Its
// float128 loop bounds as float64's does: max(x, lo) then min(that, hi),
// each passing a NaN on, so a NaN operand gives NaN.
#ifndef QUADREL_CLIP_H
#define QUADREL_CLIP_H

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

inline void register_clip() {
    namespace py = pybind11;
    py::object clip;
    try {
        clip = py::module_::import("numpy._core.umath").attr("clip");
    } catch (py::error_already_set &) {
        return;  // a NumPy without it: np.clip then refuses float128 as any loopless ufunc does
    }
    const int q = type_num;
    register_loop(clip.ptr(), clip_loop, {q, q, q, q});
}

}  // namespace quadrel_numpy

#endif
