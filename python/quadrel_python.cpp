// The Python module quadrel: registration, in a fixed order, of the module
// docstring, Float128, Complex128, the module functions, the implicit
// conversion to Complex128, the constants and the array functions.  Each
// class ends with its extensions (exact parts, format, pickling, truthiness,
// abs, int): helpers in quadrel_exact.h and quadrel_format.h, the operator
// fast path of Float128 in quadrel_fast_ops.h.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>

#include "quadrel.hpp"
#include "quadrel_complex.hpp"
#include "quadrel_arrays.h"
#include "quadrel_exact.h"
#include "quadrel_fast_ops.h"
#include "quadrel_format.h"
#include "quadrel_numpy.h"
#include "quadrel_pickle.h"

namespace py = pybind11;

using duon::complex128;
using duon::float128;

namespace {

using array_arg = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Below this many rows the loop takes about a microsecond and the interpreter
// lock is kept: handing it over (and waiting to get it back from a busy
// thread) would cost more than the loop.  NumPy uses the same threshold for
// its own loops.
constexpr py::ssize_t rows_kept_under_lock = 500;

// Shared body of the four array functions: shape checks (a before b), one
// result allocation, then the row kernel on the flat buffers with the
// interpreter lock released, so that other threads run meanwhile.  The
// argument casters keep both inputs alive (and their size fixed) until the
// call returns, and nothing else can see the result yet.
template <void (*kernel)(const double *, const double *, double *, size_t)>
py::array_t<double> apply_rows(const array_arg &a, const array_arg &b) {
    // the arrays' own descriptions: going through the buffer protocol costs
    // more than the whole loop for short arrays
    if (a.ndim() != 2 || a.shape()[1] != 2 || b.ndim() != 2 || b.shape()[1] != 2)
        throw std::runtime_error("Inputs must have shape (N, 2)");
    if (a.shape()[0] != b.shape()[0]) throw std::runtime_error("Input shapes must match");
    const py::ssize_t n = a.shape()[0];
    py::array_t<double> out({n, py::ssize_t(2)});
    const double *a_rows = a.data();
    const double *b_rows = b.data();
    double *out_rows = out.mutable_data();
    if (n < rows_kept_under_lock) {
        kernel(a_rows, b_rows, out_rows, static_cast<size_t>(n));
    } else {
        py::gil_scoped_release unlocked;
        kernel(a_rows, b_rows, out_rows, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace

PYBIND11_MODULE(quadrel, m, py::multiple_interpreters::not_supported()) {
    // Loaded as the core of the package (quadrel.quadrel), the module
    // registers under the package's name, so that classes and functions say
    // `quadrel.Float128` in their names, reprs and pickles, as the package
    // re-exports them; the import system's own name is restored at the end.
    py::object import_name = m.attr("__name__");
    m.attr("__name__") = "quadrel";

    // 1. docstring
    m.doc() = "quadrel: 128-bit double-double arithmetic module";

    // 2. class Float128
    py::class_<float128> float128_class(m, "Float128");
    float128_class
        .def(py::init<>())
        .def(py::init<double>())
        .def(py::init([](const std::string &text) { return float128(quadrel_from_string(text.c_str())); }))
        .def("to_string", &float128::to_string)
        .def("__str__", &float128::to_string)
        .def("__repr__", [](const float128 &x) { return "Float128('" + x.to_string() + "')"; })
        .def(py::self + py::self)
        .def(py::self - py::self)
        .def(py::self * py::self)
        .def(py::self / py::self)
        .def("__iadd__", [](const float128 &a, const float128 &b) { return a + b; }, py::is_operator())
        .def("__isub__", [](const float128 &a, const float128 &b) { return a - b; }, py::is_operator())
        .def("__imul__", [](const float128 &a, const float128 &b) { return a * b; }, py::is_operator())
        .def("__itruediv__", [](const float128 &a, const float128 &b) { return a / b; }, py::is_operator())
        .def(py::self == py::self)
        .def(py::self != py::self)
        .def(py::self < py::self)
        .def(py::self <= py::self)
        .def(py::self > py::self)
        .def(py::self >= py::self)
        .def(-py::self);
    // extensions of Float128
    float128_class
        .def("parts", &quadrel_exact::parts)
        .def("__format__", &format_spec::format_float128)
        .def("__reduce__", [](const py::object &self) {
            return py::make_tuple(py::type::of<float128>().attr("from_parts"), quadrel_exact::parts(self.cast<float128>()));
        })
        .def("__bool__", [](const float128 &x) {
            double hi, lo;
            x.extract(hi, lo);
            return hi != 0.0 || lo != 0.0;
        })
        .def("__abs__", [](const float128 &x) { return duon::abs(x); })
        .def("__pos__", [](const float128 &x) { return x; })
        .def("__int__", &quadrel_exact::to_int)
        .def("as_integer_ratio", &quadrel_exact::as_integer_ratio)
        .def("is_integer", &quadrel_exact::is_integer);
    // a class method, as float.fromhex: pickles as getattr(Float128, "from_parts")
    float128_class.attr("from_parts") = py::reinterpret_steal<py::object>(PyClassMethod_New(
        py::cpp_function([](const py::type &, double hi, double lo) { return quadrel_exact::from_parts(hi, lo); },
                         py::name("from_parts"), py::arg("cls"), py::arg("hi"), py::arg("lo"))
            .ptr()));
    quadrel_fast_ops::install_fast_slots(float128_class);

    // 3. class Complex128
    // The fourth constructor, from one Python complex number, serves the
    // implicit conversion of step 5 (which calls the class on the number).
    py::class_<complex128> complex128_class(m, "Complex128");
    complex128_class
        .def(py::init<>())
        .def(py::init<double, double>(), py::arg("real"), py::arg("imag") = 0.0)
        .def(py::init<float128, float128>(), py::arg("real"), py::arg("imag") = float128(0.0))
        .def(py::init<const std::complex<double> &>())
        .def("real", &complex128::real)
        .def("imag", &complex128::imag)
        .def("to_string", &complex128::to_string)
        .def("__str__", &complex128::to_string)
        .def("__repr__", &complex128::to_string)
        .def(py::self + py::self)
        .def(py::self - py::self)
        .def(py::self * py::self)
        .def(py::self / py::self)
        .def("__iadd__", [](const complex128 &a, const complex128 &b) { return a + b; }, py::is_operator())
        .def("__isub__", [](const complex128 &a, const complex128 &b) { return a - b; }, py::is_operator())
        .def("__imul__", [](const complex128 &a, const complex128 &b) { return a * b; }, py::is_operator())
        .def("__itruediv__", [](const complex128 &a, const complex128 &b) { return a / b; },
             py::is_operator());
    // extensions of Complex128
    complex128_class
        .def("__format__", &format_spec::format_complex128)
        .def("__reduce__", [](const py::object &self) {
            const auto &z = self.cast<const complex128 &>();
            return py::make_tuple(py::type::of<complex128>(), py::make_tuple(z.real(), z.imag()));
        })
        .def("__bool__", [](const complex128 &z) {
            double re_hi, re_lo, im_hi, im_lo;
            z.real().extract(re_hi, re_lo);
            z.imag().extract(im_hi, im_lo);
            return re_hi != 0.0 || re_lo != 0.0 || im_hi != 0.0 || im_lo != 0.0;
        })
        .def("__abs__", [](const complex128 &z) { return duon::abs(z); })
        .def("__pos__", [](const complex128 &z) { return z; });

    // 4. module functions, exp to abs_sqr: positional arguments, no docstrings;
    // a name registered twice tries its Float128 overload first
    m.def("exp", [](float128 x) { return duon::exp(x); });
    m.def("log", [](float128 x) { return duon::log(x); });
    m.def("pow", [](float128 b, float128 e) { return duon::pow(b, e); });
    m.def("sin", [](float128 x) { return duon::sin(x); });
    m.def("sin", [](const complex128 &z) { return duon::sin(z); });
    m.def("cos", [](float128 x) { return duon::cos(x); });
    m.def("cos", [](const complex128 &z) { return duon::cos(z); });
    m.def("tan", [](float128 x) { return duon::tan(x); });
    m.def("tan", [](const complex128 &z) { return duon::tan(z); });
    m.def("sinh", [](float128 x) { return duon::sinh(x); });
    m.def("sinh", [](const complex128 &z) { return duon::sinh(z); });
    m.def("cosh", [](float128 x) { return duon::cosh(x); });
    m.def("cosh", [](const complex128 &z) { return duon::cosh(z); });
    m.def("tanh", [](float128 x) { return duon::tanh(x); });
    m.def("tanh", [](const complex128 &z) { return duon::tanh(z); });
    m.def("sqrt", [](float128 x) { return duon::sqrt(x); });
    m.def("abs", [](float128 x) { return duon::abs(x); });
    m.def("abs", [](const complex128 &z) { return duon::abs(z); });
    m.def("floor", [](float128 x) { return duon::floor(x); });
    m.def("ceil", [](float128 x) { return duon::ceil(x); });
    m.def("trunc", [](float128 x) { return duon::trunc(x); });
    m.def("round", [](float128 x) { return duon::round(x); });
    m.def("fmod", [](float128 a, float128 b) { return duon::fmod(a, b); });
    m.def("atan", [](float128 x) { return duon::atan(x); });
    m.def("atan2", [](float128 y, float128 x) { return duon::atan2(y, x); });
    m.def("asin", [](float128 x) { return duon::asin(x); });
    m.def("acos", [](float128 x) { return duon::acos(x); });
    m.def("isnan", [](float128 x) { return duon::isnan(x); });
    m.def("isinf", [](float128 x) { return duon::isinf(x); });
    m.def("abs_sqr", [](const complex128 &z) { return duon::abs_sqr(z); });

    // 5. implicit conversion of Python numbers to Complex128
    // On the converting pass a Python complex, float or int (bool included)
    // that the strict complex conversion accepts is passed to Complex128(),
    // which makes (real, 0.0) + (imag, 0.0)i of it.
    py::implicitly_convertible<std::complex<double>, complex128>();

    // 6. constants pi, e, sqrt2, ln2: copies of the object-level constants
    m.attr("pi") = duon::pi;
    m.attr("e") = duon::e;
    m.attr("sqrt2") = duon::sqrt2;
    m.attr("ln2") = duon::ln2;

    // 7. array functions
    m.def("add_arrays", &apply_rows<quadrel_add_rows>, "element-wise addition of (N, 2) arrays");
    m.def("sub_arrays", &apply_rows<quadrel_sub_rows>, "element-wise subtraction of (N, 2) arrays");
    m.def("mul_arrays", &apply_rows<quadrel_mul_rows>, "element-wise multiplication of (N, 2) arrays");
    m.def("div_arrays", &apply_rows<quadrel_div_rows>, "element-wise division of (N, 2) arrays");

    // NumPy dtype quadrel.float128, its casts, ufunc loops and products
    register_numpy(m);

    // Float128.dtype, where the dtype is registered (NumPy loaded): float128
    // arrays and the dtype in pickles and dask
    if (py::hasattr(m, "float128")) register_pickling(m);
    m.attr("__name__") = import_name;
}
