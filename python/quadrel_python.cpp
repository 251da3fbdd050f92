// The Python module quadrel: registration, in a fixed order, of the module
// docstring, Float128, Complex128, the module functions, the implicit
// conversion to Complex128, the constants and the array functions.
#include <pybind11/pybind11.h>

namespace py = pybind11;

PYBIND11_MODULE(quadrel, m, py::multiple_interpreters::not_supported()) {
    // 1. docstring
    m.doc() = "quadrel: 128-bit double-double arithmetic module";

    // 2. class Float128

    // 3. class Complex128

    // 4. module functions, exp to abs_sqr

    // 5. implicit conversion of Python numbers to Complex128

    // 6. constants pi, e, sqrt2, ln2

    // 7. array functions
}
