// Operator fast path of the Python class Float128.
//
// pybind11's generic dispatch (argument tuple, overload loop, type casters,
// instance lookups) costs several times the arithmetic itself.  Once the class
// is registered, install_fast_slots points the number and comparison slots of
// Float128 at the functions below.  For two operands of exactly type Float128
// they read the values in place and hand back a new result object, either a
// parked one (below) or built as pybind11 builds a returned value (new
// instance, value copy, registration, holder).  Any other operand goes to the
// bound operator method, which answers NotImplemented for other types, so what
// Python sees is the bound operator's behaviour throughout.  The in-place
// slots compute into a new object as the binary ones do: a Float128 never
// changes once made.  Measured as in bench/float128_bench.py, a * b takes
// about 320 ns through the bound method, 140 ns through these slots with
// pybind11's object creation, and 30 to 50 ns with parked objects.
//
// This file leans on pybind11's internals (the layout of detail::instance,
// make_new_instance, type_info::init_instance and the dealloc function that
// pybind11 installs); tests/python/test_fast_path.py checks the behaviour
// that would change with them.  It was written and tested against the
// pybind11 minor version asserted here; a new minor version needs that
// test run and this assertion moved.
#pragma once

#include <pybind11/pybind11.h>

#include "quadrel.hpp"

static_assert(PYBIND11_VERSION_MAJOR == 3 && PYBIND11_VERSION_MINOR == 1,
              "the Float128 fast path relies on pybind11 3.1 internals; check it against this version");

namespace quadrel_fast_ops {

namespace py = pybind11;
using duon::float128;

// The class, its pybind11 type record and pybind11's own dealloc, saved by
// install_fast_slots on every module initialisation (an embedding program
// may start a new interpreter, with a new class, after finalising one).
inline PyTypeObject *float128_type = nullptr;
inline const py::detail::type_info *float128_tinfo = nullptr;
inline destructor pybind11_dealloc = nullptr;

// The value of an initialised object of exactly type Float128, else null.
inline const float128 *exact_value(PyObject *o) {
    if (Py_TYPE(o) != float128_type) return nullptr;
    auto *inst = reinterpret_cast<py::detail::instance *>(o);
    if (!inst->simple_layout) return nullptr;
    return static_cast<const float128 *>(inst->simple_value_holder[0]);
}

// Finished objects kept for reuse, as CPython keeps its floats: an object of
// exactly type Float128 that dies is parked here whole (value, holder and
// type reference kept) instead of going through pybind11's teardown, and the
// next result takes it back.  A parked object stays in pybind11's instance
// registry; no cast can reach it, since the only pointer to its value is its
// own, and the value's address stays taken while it is parked.
//
// The pool belongs to one interpreter: it is open from install_fast_slots to
// the interpreter's exit, when close_pool hands every parked object to
// pybind11's teardown while the class is still alive.  Objects that die
// later in the shutdown are not parked.
constexpr int parked_max = 64;
inline PyObject *parked[parked_max];
inline int parked_count = 0;
inline bool pool_open = false;

inline void float128_dealloc(PyObject *o) {
    auto *inst = reinterpret_cast<py::detail::instance *>(o);
    if (pool_open && parked_count < parked_max && Py_TYPE(o) == float128_type && inst->simple_layout
        && inst->owned && inst->simple_holder_constructed && inst->simple_instance_registered
        && !inst->has_patients && inst->weakrefs == nullptr) {
        parked[parked_count++] = o;
        return;
    }
    pybind11_dealloc(o);
}

inline void close_pool() {
    pool_open = false;
    while (parked_count > 0) pybind11_dealloc(parked[--parked_count]);
}

inline PyObject *new_float128(const float128 &v) {
    while (parked_count > 0) {
        PyObject *o = parked[--parked_count];
        // only objects of the living class are handed out (a leftover of an
        // earlier interpreter is dropped, never touched)
        if (Py_TYPE(o) != float128_type) continue;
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
inline PyObject *call_bound(PyObject *a, const char *name, PyObject *b) {
    if (!PyObject_TypeCheck(a, float128_type)) Py_RETURN_NOTIMPLEMENTED;
    return PyObject_CallMethod(a, name, "(O)", b);  // (O): a tuple b stays one argument
}

template <float128 (*op)(const float128 &, const float128 &)>
PyObject *binary_slot(PyObject *a, PyObject *b, const char *name) {
    const float128 *x = exact_value(a), *y = exact_value(b);
    if (x == nullptr || y == nullptr) return call_bound(a, name, b);
    return new_float128(op(*x, *y));
}

inline float128 add(const float128 &a, const float128 &b) { return a + b; }
inline float128 sub(const float128 &a, const float128 &b) { return a - b; }
inline float128 mul(const float128 &a, const float128 &b) { return a * b; }
inline float128 div(const float128 &a, const float128 &b) { return a / b; }

inline PyObject *nb_add(PyObject *a, PyObject *b) { return binary_slot<add>(a, b, "__add__"); }
inline PyObject *nb_sub(PyObject *a, PyObject *b) { return binary_slot<sub>(a, b, "__sub__"); }
inline PyObject *nb_mul(PyObject *a, PyObject *b) { return binary_slot<mul>(a, b, "__mul__"); }
inline PyObject *nb_div(PyObject *a, PyObject *b) { return binary_slot<div>(a, b, "__truediv__"); }
inline PyObject *nb_iadd(PyObject *a, PyObject *b) { return binary_slot<add>(a, b, "__iadd__"); }
inline PyObject *nb_isub(PyObject *a, PyObject *b) { return binary_slot<sub>(a, b, "__isub__"); }
inline PyObject *nb_imul(PyObject *a, PyObject *b) { return binary_slot<mul>(a, b, "__imul__"); }
inline PyObject *nb_idiv(PyObject *a, PyObject *b) { return binary_slot<div>(a, b, "__itruediv__"); }

inline PyObject *nb_neg(PyObject *a) {
    const float128 *x = exact_value(a);
    if (x == nullptr) return PyObject_CallMethod(a, "__neg__", nullptr);
    return new_float128(-*x);
}

inline PyObject *richcompare(PyObject *a, PyObject *b, int op) {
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

// Points the slots of the freshly registered class at the functions above.
// A class that the garbage collector tracks or that has a __dict__ (what
// py::dynamic_attr() would give) keeps pybind11's slots: parked objects and
// values read in place assume neither.
inline void install_fast_slots(const py::handle &cls) {
    // objects left parked by an earlier interpreter are dropped unseen:
    // their class died with it
    pool_open = false;
    parked_count = 0;
    float128_type = reinterpret_cast<PyTypeObject *>(cls.ptr());
    float128_tinfo = py::detail::get_type_info(typeid(float128));
    pybind11_dealloc = float128_type->tp_dealloc;
    if ((float128_type->tp_flags & Py_TPFLAGS_HAVE_GC) != 0 || float128_type->tp_dictoffset != 0) return;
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
    float128_type->tp_dealloc = float128_dealloc;
    PyType_Modified(float128_type);
    // empty the pool while this interpreter and its class are alive
    py::module_::import("atexit").attr("register")(py::cpp_function(&close_pool));
    pool_open = true;
}

}  // namespace quadrel_fast_ops
