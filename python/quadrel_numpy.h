// NumPy support of the module: the scalar type quadrel.float128, then its
// dtype with the casts, ufunc loops, the refusals where float128 has no loop
// and products, registered in this order by
// register_numpy.
#ifndef QUADREL_NUMPY_H
#define QUADREL_NUMPY_H

#include <pybind11/pybind11.h>

#include <type_traits>

#include "quadrel_dtype.h"
#include "quadrel_more_loops.h"
#include "quadrel_numpy_api.h"
#include "quadrel_refusals.h"
#include "quadrel_scalar.h"
#include "quadrel_ufuncs.h"

// The batch functions of quadrel_batch.h may choose their vector width at
// load time and offer quadrel_batch_force_sse2(bool) to pin the narrow one,
// for tests that hold both widths to the scalar functions.  Where the header
// has no such switch (one width only), the overload below is the one called.
struct batch_width_switch_absent {};
inline batch_width_switch_absent quadrel_batch_force_sse2(...) { return {}; }

namespace quadrel_numpy {

// Pins (true) or frees (false) the narrow batch width; false when there is
// only one width.
template <typename R = decltype(quadrel_batch_force_sse2(true))>
bool force_sse2_batch(bool force) {
    if constexpr (std::is_same<R, batch_width_switch_absent>::value) {
        return false;
    } else {
        quadrel_batch_force_sse2(force);
        return true;
    }
}

}  // namespace quadrel_numpy

inline void register_numpy(pybind11::module_ &m) {
    namespace py = pybind11;
    // test hook, not for use while other threads compute on float128 arrays
    m.def("_batch_force_sse2", &quadrel_numpy::force_sse2_batch<>);
    // Without NumPy the module still works, only without the dtype; so it
    // does in a second interpreter of one process, where NumPy refuses to
    // load again ("cannot load module more than once per process").
    // The API tables are process-wide pointers into NumPy; a previous
    // interpreter's tables are stale, so look them up afresh.
    PyArray_API = nullptr;
    PyUFunc_API = nullptr;
    if (PyArray_ImportNumPyAPI() < 0 || PyUFunc_ImportUFuncAPI() < 0) {
        if (!PyErr_ExceptionMatches(PyExc_ImportError)) throw py::error_already_set();
        PyErr_Clear();
        return;
    }
    PyTypeObject *scalar = quadrel_scalar::create(m.ptr());
    py::object dtype = quadrel_numpy::register_dtype(m.attr("Float128"), scalar);
    quadrel_numpy::register_ufuncs();
    quadrel_numpy::register_more_loops();
    quadrel_numpy::register_refusals();
    // Float128.dtype: np.dtype(Float128), in pickles of earlier versions, is the dtype
    py::setattr(m.attr("Float128"), "dtype", dtype);
}

#endif
