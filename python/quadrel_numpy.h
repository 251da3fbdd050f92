// NumPy support of the module: the dtype quadrel.float128 with its casts,
// ufunc loops, products and printing, registered in this order by
// register_numpy.
#ifndef QUADREL_NUMPY_H
#define QUADREL_NUMPY_H

#include <pybind11/pybind11.h>

#include "quadrel_dtype.h"
#include "quadrel_numpy_api.h"
#include "quadrel_printing.h"
#include "quadrel_ufuncs.h"

inline void register_numpy(pybind11::module_ &m) {
    namespace py = pybind11;
    if (PyArray_ImportNumPyAPI() < 0 || PyUFunc_ImportUFuncAPI() < 0) throw py::error_already_set();
    py::object dtype = quadrel_numpy::register_dtype(m.attr("Float128"));
    quadrel_numpy::register_ufuncs();
    quadrel_numpy::register_printing(dtype);
    m.attr("float128") = dtype;
}

#endif
