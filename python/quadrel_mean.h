// The mean of float128 data over all its elements (x.mean(), np.mean(x)).
//
// NumPy computes a mean in numpy._core._methods._mean: the sum, then a
// division by the element count.  A sum that comes back as an array is
// divided by an array operation; a sum over every axis comes back as one
// Float128 and is divided in Python by a NumPy integer, which Float128
// refuses (its operators take only Float128 operands).  Registration wraps
// that private function: for float128 data whose mean would be a single
// value it asks NumPy for the mean with the reduced axes kept (an array, so
// NumPy divides it as an array, with the same bits as a mean along an axis)
// and drops those axes.  Everything else goes to NumPy's own function
// unchanged.  ndarray.mean looks the function up once, at its first call in
// the process: if that happens before quadrel is imported, NumPy's own
// function stays in force there (np.mean still reaches the wrapper).
// If a NumPy release drops the function, the wrapper is not installed and
// tests/python/test_numpy_reductions.py reports it.
#ifndef QUADREL_MEAN_H
#define QUADREL_MEAN_H

#include <pybind11/pybind11.h>

#include "quadrel_numpy_wrap.h"

namespace quadrel_numpy {

inline const char *mean_source = R"PY(
import numpy as np
from numpy._core import _methods


def install(float128):
    original = _methods._mean

    def _mean(a, axis=None, dtype=None, out=None, keepdims=False, *, where=True):
        arr = np.asanyarray(a)
        result_dtype = arr.dtype if dtype is None else np.dtype(dtype)
        if out is not None or keepdims or result_dtype != float128 or type(arr) is not np.ndarray:
            return original(a, axis, dtype, out, keepdims, where=where)
        axes = tuple(range(arr.ndim)) if axis is None else axis if isinstance(axis, tuple) else (axis,)
        axes = tuple(ax % arr.ndim if arr.ndim else ax for ax in axes)
        if len(set(axes)) < arr.ndim:
            return original(a, axis, dtype, out, keepdims, where=where)
        kept = original(arr, axis, dtype, None, True, where=where)
        return kept.reshape(())[()]

    _methods._mean = _mean
)PY";

inline void register_mean(pybind11::handle dtype) {
    install_numpy_wrapper(mean_source, "quadrel._mean", "numpy._core._methods", "_mean", dtype);
}

}  // namespace quadrel_numpy

#endif
