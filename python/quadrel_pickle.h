// float128 arrays and the dtype in pickles, copies and dask.
//
// NumPy pickles a dtype registered from C as np.dtype(<its scalar class>), so
// an array of it pickles its dtype as np.dtype(Float128).  NumPy reads a
// class that is not one of its own scalar types through the class's `dtype`
// attribute (and falls back to the object dtype without one), so Float128
// carries the float128 dtype as a class attribute: np.dtype(Float128) is then
// quadrel.float128, and unpickling, copy.deepcopy and
// np.zeros(n, dtype=Float128) all come back with the right dtype.  The same
// attribute, read from a Float128 value, is how dask learns the result type
// of a reduction (getattr(np.zeros(1, dtype).sum(), "dtype", object)).
#ifndef QUADREL_PICKLE_H
#define QUADREL_PICKLE_H

#include <pybind11/pybind11.h>

// After register_numpy: m.float128 must exist.
inline void register_pickling(pybind11::module_ &m) {
    pybind11::setattr(m.attr("Float128"), "dtype", m.attr("float128"));
}

#endif
