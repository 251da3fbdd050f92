// The Python module quadrel: registration, in a fixed order, of the module
// docstring, Float128, Complex128, the module functions, the implicit
// conversion to Complex128, the constants and the array functions.  Each
// class ends with its extensions (exact parts, format, pickling, truthiness,
// abs, int): helpers in quadrel_exact.h and quadrel_format.h; the class
// Float128 itself is the C type of quadrel_float128_type.h.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>

#include "quadrel.hpp"
#include "quadrel_math_more.hpp"
#include "quadrel_complex.hpp"
#include "quadrel_arrays.h"
#include "quadrel_exact.h"
#include "quadrel_float128_type.h"
#include "quadrel_format.h"
#include "quadrel_numpy.h"
#include "quadrel_linalg_bindings.h"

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

// _float128_from_parts(hi, lo): Float128.from_parts as a module-level
// function, which pickles by reference (its self is the module).
PyObject *float128_from_parts(PyObject *, PyObject *const *args, Py_ssize_t n) {
    if (n != 2) {
        PyErr_SetString(PyExc_TypeError, "_float128_from_parts() takes two arguments (hi, lo)");
        return nullptr;
    }
    double hi = PyFloat_AsDouble(args[0]);
    if (hi == -1.0 && PyErr_Occurred()) return nullptr;
    double lo = PyFloat_AsDouble(args[1]);
    if (lo == -1.0 && PyErr_Occurred()) return nullptr;
    return quadrel_float128::make(quadrel_exact::from_parts(hi, lo).data);
}

PyMethodDef float128_from_parts_def = {"_float128_from_parts", reinterpret_cast<PyCFunction>(
                                           reinterpret_cast<void (*)()>(float128_from_parts)),
                                       METH_FASTCALL, "Float128.from_parts(hi, lo), for pickles"};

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

    // 2. class Float128: a C type of its own (quadrel_float128_type.h) with
    // its constructors, operators, __neg__, __abs__ and __pos__ in C slots;
    // its methods are bound here, and functions take and return it through
    // the type caster
    PyTypeObject *float128_type = quadrel_float128::create(m.ptr());
    py::object float128_parts = py::reinterpret_steal<py::object>(
        PyCFunction_NewEx(&float128_from_parts_def, m.ptr(), py::str("quadrel").ptr()));
    if (!float128_parts) throw py::error_already_set();
    m.attr("_float128_from_parts") = float128_parts;
    py::handle float128_class(reinterpret_cast<PyObject *>(float128_type));
    auto method = [&float128_class](const char *name, auto &&f) {
        py::setattr(float128_class, name, py::cpp_function(f, py::name(name), py::is_method(float128_class)));
    };
    method("to_string", [](const float128 &x) { return x.to_string(); });
    method("__str__", [](const float128 &x) { return x.to_string(); });
    method("__repr__", [](const float128 &x) { return "Float128('" + x.to_string() + "')"; });
    // extensions of Float128
    method("parts", &quadrel_exact::parts);
    method("__format__", &format_spec::format_float128);
    // pickled through a module-level function, which pickle, cloudpickle and
    // dill all save by reference
    method("__reduce__", [float128_parts](const float128 &x) {
        return py::make_tuple(float128_parts, quadrel_exact::parts(x));
    });
    method("__bool__", [](const float128 &x) {
        double hi, lo;
        x.extract(hi, lo);
        return hi != 0.0 || lo != 0.0;
    });
    method("__int__", &quadrel_exact::to_int);
    method("as_integer_ratio", &quadrel_exact::as_integer_ratio);
    method("is_integer", &quadrel_exact::is_integer);
    // a class method, as float.fromhex; pickles of earlier versions name it
    // as getattr(Float128, "from_parts")
    py::setattr(float128_class, "from_parts", py::reinterpret_steal<py::object>(PyClassMethod_New(
        py::cpp_function([](const py::type &, double hi, double lo) { return quadrel_exact::from_parts(hi, lo); },
                         py::name("from_parts"), py::arg("cls"), py::arg("hi"), py::arg("lo"))
            .ptr())));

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
        .def("__pos__", [](const complex128 &z) { return z; })
        .def("conjugate", [](const complex128 &z) { return duon::conj(z); })
        .def("__pow__", [](const complex128 &z, float128 r) { return duon::pow(z, r); }, py::is_operator())
        .def("__pow__", [](const complex128 &z, const complex128 &w) { return duon::pow(z, w); }, py::is_operator());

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
    // the complex exponential, logarithm, square root and power under C's
    // names (a second overload of exp, log, sqrt or pow would turn the
    // TypeError of a Python number or a Complex128 passed to them into a
    // complex result), and arg, polar, proj, conj
    m.def("cexp", [](const complex128 &z) { return duon::exp(z); });
    m.def("clog", [](const complex128 &z) { return duon::log(z); });
    m.def("csqrt", [](const complex128 &z) { return duon::sqrt(z); });
    m.def("cpow", [](const complex128 &z, float128 r) { return duon::pow(z, r); });
    m.def("cpow", [](const complex128 &z, const complex128 &w) { return duon::pow(z, w); });
    m.def("arg", [](const complex128 &z) { return duon::arg(z); });
    m.def("polar", [](float128 r, float128 theta) { return duon::polar(r, theta); }, py::arg("r"),
          py::arg("theta") = float128(0.0));
    m.def("proj", [](const complex128 &z) { return duon::proj(z); });
    m.def("conj", [](const complex128 &z) { return duon::conj(z); });
    m.def("log2", [](float128 x) { return duon::log2(x); });
    m.def("log10", [](float128 x) { return duon::log10(x); });
    m.def("log1p", [](float128 x) { return duon::log1p(x); });
    m.def("expm1", [](float128 x) { return duon::expm1(x); });
    m.def("exp2", [](float128 x) { return duon::exp2(x); });
    m.def("cbrt", [](float128 x) { return duon::cbrt(x); });
    m.def("hypot", [](float128 a, float128 b) { return duon::hypot(a, b); });
    m.def("asinh", [](float128 x) { return duon::asinh(x); });
    m.def("acosh", [](float128 x) { return duon::acosh(x); });
    m.def("atanh", [](float128 x) { return duon::atanh(x); });
    m.def("copysign", [](float128 a, float128 b) { return duon::copysign(a, b); });
    m.def("fabs", [](float128 x) { return duon::fabs(x); });
    m.def("fmin", [](float128 a, float128 b) { return duon::fmin(a, b); });
    m.def("fmax", [](float128 a, float128 b) { return duon::fmax(a, b); });
    m.def("rint", [](float128 x) { return duon::rint(x); });
    m.def("remainder", [](float128 a, float128 b) { return duon::mod(a, b); });
    m.def("floor_divide", [](float128 a, float128 b) { return duon::floor_divide(a, b); });
    m.def("divmod", [](float128 a, float128 b) { return duon::divmod(a, b); });
    m.def("modf", [](float128 x) {
        float128 whole;
        float128 frac = duon::modf(x, &whole);
        return py::make_tuple(frac, whole);
    });
    m.def("frexp", [](float128 x) {
        int e;
        float128 mant = duon::frexp(x, &e);
        return py::make_tuple(mant, e);
    });
    m.def("ldexp", [](float128 x, long n) { return float128(quadrel_ldexp(x.data, n)); });
    m.def("nextafter", [](float128 x, float128 y) { return duon::nextafter(x, y); });
    m.def("spacing", [](float128 x) { return duon::spacing(x); });
    m.def("sign", [](float128 x) { return duon::sign(x); });
    m.def("reciprocal", [](float128 x) { return duon::reciprocal(x); });
    m.def("radians", [](float128 x) { return duon::radians(x); });
    m.def("degrees", [](float128 x) { return duon::degrees(x); });
    m.def("logaddexp", [](float128 a, float128 b) { return duon::logaddexp(a, b); });
    m.def("logaddexp2", [](float128 a, float128 b) { return duon::logaddexp2(a, b); });
    m.def("heaviside", [](float128 x, float128 h0) { return duon::heaviside(x, h0); });
    m.def("float_power", [](float128 b, float128 e) { return duon::pow(b, e); });
    m.def("conjugate", [](float128 x) { return duon::conj(x); });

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

    // quadrel._linalg: the kernels of quadrel.linalg
    register_linalg(m);
    m.attr("__name__") = import_name;
}
