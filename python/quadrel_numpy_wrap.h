// Installs a Python-level wrapper of one of NumPy's private functions, for
// what NumPy offers no public hook for (the element formatter of printing,
// the whole-array mean).  The wrapper's source defines install(dtype), run in
// a namespace of its own; a NumPy without the wrapped function keeps its own
// behaviour, and the tests of that feature report it.
#ifndef QUADREL_NUMPY_WRAP_H
#define QUADREL_NUMPY_WRAP_H

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

namespace quadrel_numpy {

inline void install_numpy_wrapper(const char *source, const char *scope_name, const char *numpy_module,
                                  const char *function, pybind11::handle dtype) {
    namespace py = pybind11;
    py::dict scope;
    scope["__builtins__"] = py::module_::import("builtins");
    scope["__name__"] = scope_name;
    py::exec(source, scope);
    if (py::hasattr(py::module_::import(numpy_module), function)) scope["install"](dtype);
}

}  // namespace quadrel_numpy

#endif
