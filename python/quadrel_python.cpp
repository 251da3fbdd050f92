// The Python module quadrel: registration, in a fixed order, of the module
// docstring, Float128, Complex128, the module functions, the implicit
// conversion to Complex128, the constants and the array functions.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>

#include "quadrel.hpp"
#include "quadrel_complex.hpp"
#include "quadrel_arrays.h"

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

// ---- operator fast path ------------------------------------------------------
//
// pybind11's generic dispatch (argument tuple, overload loop, type casters,
// instance lookups) costs several times the arithmetic itself.  Once the class
// is registered, the number and comparison slots of Float128 are pointed at
// the functions below.  For two operands of exactly type Float128 they read the
// values in place and hand back a result object that is either a parked one
// (below) or built as pybind11 builds a returned value (new instance, value
// copy, registration, holder).  Any other operand goes to the bound operator
// method, which answers NotImplemented for other types, so what Python sees is
// the bound operator's behaviour throughout.  Measured as in
// bench/float128_bench.py, a * b takes about 320 ns through the bound method,
// 140 ns through these slots with pybind11's object creation, and 30 to 50 ns
// with parked objects.

PyTypeObject *float128_type = nullptr;
const py::detail::type_info *float128_tinfo = nullptr;

// The value of an initialised object of exactly type Float128, else null.
inline float128 *exact_value(PyObject *o) {
    if (Py_TYPE(o) != float128_type) return nullptr;
    auto *inst = reinterpret_cast<py::detail::instance *>(o);
    if (!inst->simple_layout) return nullptr;
    return static_cast<float128 *>(inst->simple_value_holder[0]);
}

// Finished objects kept for reuse, as CPython keeps its floats: an object of
// exactly type Float128 that dies is parked here whole (value, holder and
// type reference kept) instead of going through pybind11's teardown, and the
// next result takes it back.  A parked object stays in pybind11's instance
// registry; no cast can reach it, since the only pointer to its value is its
// own, and the value's address stays taken while it is parked.
constexpr int parked_max = 64;
PyObject *parked[parked_max];
int parked_count = 0;
destructor pybind11_dealloc = nullptr;

void float128_dealloc(PyObject *o) {
    auto *inst = reinterpret_cast<py::detail::instance *>(o);
    if (parked_count < parked_max && Py_TYPE(o) == float128_type && inst->simple_layout && inst->owned
        && inst->simple_holder_constructed && inst->simple_instance_registered && !inst->has_patients
        && inst->weakrefs == nullptr) {
        parked[parked_count++] = o;
        return;
    }
    pybind11_dealloc(o);
}

PyObject *new_float128(const float128 &v) {
    if (parked_count > 0) {
        PyObject *o = parked[--parked_count];
        auto *inst = reinterpret_cast<py::detail::instance *>(o);
        _Py_NewReference(o);
        *static_cast<float128 *>(inst->simple_value_holder[0]) = v;
        return o;
    }
    PyObject *o = py::detail::make_new_instance(float128_type);
    if (o == nullptr) return nullptr;
    auto *inst = reinterpret_cast<py::detail::instance *>(o);
    try {
        inst->simple_value_holder[0] = new float128(v);
        inst->owned = true;
        float128_tinfo->init_instance(inst, nullptr);
    } catch (...) {
        Py_DECREF(o);
        PyErr_NoMemory();
        return nullptr;
    }
    return o;
}

// The bound method `name` of a, called with b (a need not be a Float128).
PyObject *call_bound(PyObject *a, const char *name, PyObject *b) {
    if (!PyObject_TypeCheck(a, float128_type)) Py_RETURN_NOTIMPLEMENTED;
    return PyObject_CallMethod(a, name, "(O)", b);  // (O): a tuple b stays one argument
}

template <float128 (*op)(const float128 &, const float128 &)>
PyObject *binary_slot(PyObject *a, PyObject *b, const char *name) {
    const float128 *x = exact_value(a), *y = exact_value(b);
    if (x == nullptr || y == nullptr) return call_bound(a, name, b);
    return new_float128(op(*x, *y));
}

float128 add(const float128 &a, const float128 &b) { return a + b; }
float128 sub(const float128 &a, const float128 &b) { return a - b; }
float128 mul(const float128 &a, const float128 &b) { return a * b; }
float128 div(const float128 &a, const float128 &b) { return a / b; }

PyObject *nb_add(PyObject *a, PyObject *b) { return binary_slot<add>(a, b, "__add__"); }
PyObject *nb_sub(PyObject *a, PyObject *b) { return binary_slot<sub>(a, b, "__sub__"); }
PyObject *nb_mul(PyObject *a, PyObject *b) { return binary_slot<mul>(a, b, "__mul__"); }
PyObject *nb_div(PyObject *a, PyObject *b) { return binary_slot<div>(a, b, "__truediv__"); }

template <float128 &(float128::*op)(const float128 &)>
PyObject *inplace_slot(PyObject *a, PyObject *b, const char *name) {
    float128 *x = exact_value(a);
    const float128 *y = exact_value(b);
    if (x == nullptr || y == nullptr) return call_bound(a, name, b);
    return new_float128((x->*op)(*y));
}

PyObject *nb_iadd(PyObject *a, PyObject *b) { return inplace_slot<&float128::operator+=>(a, b, "__iadd__"); }
PyObject *nb_isub(PyObject *a, PyObject *b) { return inplace_slot<&float128::operator-=>(a, b, "__isub__"); }
PyObject *nb_imul(PyObject *a, PyObject *b) { return inplace_slot<&float128::operator*=>(a, b, "__imul__"); }
PyObject *nb_idiv(PyObject *a, PyObject *b) { return inplace_slot<&float128::operator/=>(a, b, "__itruediv__"); }

PyObject *nb_neg(PyObject *a) {
    const float128 *x = exact_value(a);
    if (x == nullptr) return PyObject_CallMethod(a, "__neg__", nullptr);
    return new_float128(-*x);
}

PyObject *richcompare(PyObject *a, PyObject *b, int op) {
    static const char *const names[] = {"__lt__", "__le__", "__eq__", "__ne__", "__gt__", "__ge__"};
    const float128 *x = exact_value(a), *y = exact_value(b);
    if (x == nullptr || y == nullptr) return call_bound(a, names[op], b);
    bool r = false;
    switch (op) {
        case Py_LT: r = *x < *y; break;
        case Py_LE: r = *x <= *y; break;
        case Py_EQ: r = *x == *y; break;
        case Py_NE: r = *x != *y; break;
        case Py_GT: r = *x > *y; break;
        case Py_GE: r = *x >= *y; break;
    }
    return PyBool_FromLong(r);
}

void install_fast_slots(const py::handle &cls) {
    float128_type = reinterpret_cast<PyTypeObject *>(cls.ptr());
    float128_tinfo = py::detail::get_type_info(typeid(float128));
    PyNumberMethods &num = reinterpret_cast<PyHeapTypeObject *>(float128_type)->as_number;
    num.nb_add = nb_add;
    num.nb_subtract = nb_sub;
    num.nb_multiply = nb_mul;
    num.nb_true_divide = nb_div;
    num.nb_inplace_add = nb_iadd;
    num.nb_inplace_subtract = nb_isub;
    num.nb_inplace_multiply = nb_imul;
    num.nb_inplace_true_divide = nb_idiv;
    num.nb_negative = nb_neg;
    float128_type->tp_richcompare = richcompare;
    pybind11_dealloc = float128_type->tp_dealloc;
    float128_type->tp_dealloc = float128_dealloc;
    PyType_Modified(float128_type);
}

}  // namespace

PYBIND11_MODULE(quadrel, m, py::multiple_interpreters::not_supported()) {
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
        .def("__iadd__", [](float128 &a, const float128 &b) -> float128 { return a += b; }, py::is_operator())
        .def("__isub__", [](float128 &a, const float128 &b) -> float128 { return a -= b; }, py::is_operator())
        .def("__imul__", [](float128 &a, const float128 &b) -> float128 { return a *= b; }, py::is_operator())
        .def("__itruediv__", [](float128 &a, const float128 &b) -> float128 { return a /= b; }, py::is_operator())
        .def(py::self == py::self)
        .def(py::self != py::self)
        .def(py::self < py::self)
        .def(py::self <= py::self)
        .def(py::self > py::self)
        .def(py::self >= py::self)
        .def(-py::self);
    install_fast_slots(float128_class);

    // 3. class Complex128
    // The fourth constructor, from one Python complex number, serves the
    // implicit conversion of step 5 (which calls the class on the number).
    py::class_<complex128>(m, "Complex128")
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
        .def("__iadd__", [](complex128 &a, const complex128 &b) -> complex128 { return a += b; }, py::is_operator())
        .def("__isub__", [](complex128 &a, const complex128 &b) -> complex128 { return a -= b; }, py::is_operator())
        .def("__imul__", [](complex128 &a, const complex128 &b) -> complex128 { return a *= b; }, py::is_operator())
        .def("__itruediv__", [](complex128 &a, const complex128 &b) -> complex128 { return a /= b; },
             py::is_operator());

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
}
