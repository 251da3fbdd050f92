// The NumPy scalar type of the float128 dtype, quadrel.float128.
//
// It subclasses both Float128 and np.floating, as np.float64 subclasses both
// float and np.floating: np.floating adds nothing to the object layout, so an
// object is a Float128 whose value sits where NumPy reads a scalar's value.
// Registered as the dtype's scalar type, it is what indexing, iteration and
// reductions return, NumPy finds the dtype from it (np.array([s0, s1]),
// np.dtype(quadrel.float128)), and np.floating's methods (astype, shape,
// ndim, size, the ufunc-backed operators) work on it.
//
// Unlike Float128 it mixes with numbers as NumPy scalars do: Python and NumPy
// booleans, integers and floats (up to float64) convert exactly and the
// result is a float128 scalar; other NumPy scalars and arrays go through
// NumPy's own scalar operations, that is the float128 ufunc loops.
#pragma once

#include <pybind11/pybind11.h>

#include <math.h>
#include <stdint.h>

#include "quadrel_dtype.h"
#include "quadrel_float128_type.h"
#include "quadrel_numpy_api.h"

namespace quadrel_scalar {

namespace py = pybind11;
namespace f128 = quadrel_float128;

inline PyTypeObject *type = nullptr;

inline PyObject *make(quadrel v) { return f128::make(type, v); }

// An operand of mixed arithmetic: 1 with *v set, 0 for an object left to
// NumPy or to the other operand, -1 on error.
inline int operand(PyObject *o, quadrel *v) {
    if (f128::check(o)) {
        *v = f128::value_of(o);
        return 1;
    }
    if (PyFloat_Check(o)) {  // np.float64 included
        *v = quadrel_from_double(PyFloat_AS_DOUBLE(o));
        return 1;
    }
    if (PyLong_Check(o)) return quadrel_numpy::value_from_pyint(o, v) < 0 ? -1 : 1;  // bool included
    if (PyArray_IsScalar(o, Bool)) {
        *v = quadrel_from_double(PyObject_IsTrue(o) ? 1.0 : 0.0);
        return 1;
    }
    if (PyArray_IsScalar(o, Integer)) {
        PyObject *i = PyNumber_Index(o);
        if (i == nullptr) return -1;
        int r = quadrel_numpy::value_from_pyint(i, v);
        Py_DECREF(i);
        return r < 0 ? -1 : 1;
    }
    if (PyArray_IsScalar(o, Half) || PyArray_IsScalar(o, Float)) {
        *v = quadrel_from_double(PyFloat_AsDouble(o));  // exact
        return 1;
    }
    return 0;
}

// What NumPy would do with the pair: its generic scalar operation (a ufunc
// over both) for another NumPy scalar, NotImplemented for anything else (an
// array answers with its reflected operator).
inline PyNumberMethods *numpy_number() { return PyFloatingArrType_Type.tp_as_number; }

template <quadrel (*op)(quadrel, quadrel), size_t slot>
PyObject *binary(PyObject *a, PyObject *b) {
    quadrel x, y;
    int ra = operand(a, &x);
    if (ra < 0) return nullptr;
    int rb = operand(b, &y);
    if (rb < 0) return nullptr;
    if (ra == 1 && rb == 1) return make(op(x, y));
    if (PyArray_IsScalar(a, Generic) && PyArray_IsScalar(b, Generic)) {
        binaryfunc f = *reinterpret_cast<binaryfunc *>(reinterpret_cast<char *>(numpy_number()) + slot);
        if (f != nullptr) return f(a, b);
    }
    Py_RETURN_NOTIMPLEMENTED;
}

inline PyObject *richcompare(PyObject *a, PyObject *b, int op) {
    quadrel x, y;
    int ra = operand(a, &x);
    if (ra < 0) return nullptr;
    int rb = operand(b, &y);
    if (rb < 0) return nullptr;
    if (ra == 1 && rb == 1) return f128::compare(x, y, op);
    if (PyArray_IsScalar(b, Generic)) return PyFloatingArrType_Type.tp_richcompare(a, b, op);
    Py_RETURN_NOTIMPLEMENTED;
}

inline PyObject *negative(PyObject *a) { return make(quadrel_neg(f128::value_of(a))); }
inline PyObject *positive(PyObject *a) { return make(f128::value_of(a)); }
inline PyObject *absolute(PyObject *a) { return make(quadrel_abs(f128::value_of(a))); }
inline int nonzero(PyObject *a) { return quadrel_numpy::is_nonzero(f128::value_of(a)); }
inline PyObject *to_float(PyObject *a) { return PyFloat_FromDouble(quadrel_numpy::to_double(f128::value_of(a))); }

// ---- hash ------------------------------------------------------------------------

// Python's numeric hash of the exact value hi + lo, so that a scalar equal to
// a Python number hashes as it does (hash(x) is x modulo 2^61 - 1 for a
// rational x, with the sign of x, and -1 taken as -2).
static_assert(sizeof(Py_hash_t) == 8, "the hash modulus is 2^61 - 1 on 64-bit platforms");
constexpr uint64_t hash_modulus = (uint64_t(1) << 61) - 1;

// |x| modulo 2^61 - 1 for a finite double: |x| = m 2^e and 2^61 = 1 there.
inline uint64_t residue(double x) {
    if (x == 0.0) return 0;
    int e;
    double m = frexp(fabs(x), &e);
    uint64_t mantissa = (uint64_t)ldexp(m, 53);
    e -= 53;
    int shift = ((e % 61) + 61) % 61;
    return (uint64_t)(((unsigned __int128)mantissa << shift) % hash_modulus);
}

inline Py_hash_t hash(PyObject *a) {
    quadrel v = f128::value_of(a);
    double hi = quadrel_numpy::hi_of(v), lo = quadrel_numpy::lo_of(v);
    if (isnan(hi) || isnan(lo)) return PyBaseObject_Type.tp_hash(a);  // as float: NaN hashes by identity
    if (lo == 0.0 || !isfinite(hi)) {
        PyObject *d = PyFloat_FromDouble(hi);
        if (d == nullptr) return -1;
        Py_hash_t h = PyObject_Hash(d);
        Py_DECREF(d);
        return h;
    }
    uint64_t r = residue(hi), s = residue(lo);
    r = (signbit(hi) == signbit(lo) ? r + s : r + hash_modulus - s) % hash_modulus;
    Py_hash_t h = signbit(hi) ? -(Py_hash_t)r : (Py_hash_t)r;
    return h == -1 ? -2 : h;
}

// ---- constructor and methods -------------------------------------------------------

// quadrel.float128(x): a Float128 keeps its value; anything else converts
// as when it is stored into a float128 array.
inline PyObject *tp_new(PyTypeObject *cls, PyObject *args, PyObject *kwargs) {
    PyObject *x = nullptr;
    static const char *names[] = {"value", nullptr};
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O:float128", const_cast<char **>(names), &x)) return nullptr;
    quadrel v = quadrel_from_double(0.0);
    if (x != nullptr) {
        int r = operand(x, &v);  // the numbers that mix with a scalar, as they mix
        if (r < 0 || (r == 0 && quadrel_numpy::value_from_object(x, &v) < 0)) return nullptr;
    }
    return f128::make(cls, v);
}

// The value as the plain Python type Float128, as np.float64.item() gives a float.
inline PyObject *item(PyObject *self, PyObject *) { return f128::make(f128::value_of(self)); }

// Pickled by reference to the class and a Float128 of the value.
inline PyObject *reduce(PyObject *self, PyObject *) {
    PyObject *value = f128::make(f128::value_of(self));
    if (value == nullptr) return nullptr;
    return Py_BuildValue("O(N)", reinterpret_cast<PyObject *>(Py_TYPE(self)), value);
}

inline PyObject *repr(PyObject *self) {
    char text[128];
    quadrel_to_string(text, sizeof text, f128::value_of(self));
    return PyUnicode_FromFormat("quadrel.float128('%s')", text);
}

// The value of a float128 scalar or of a 0-d float128 array, for the
// Float128 constructor, which takes both exactly.
inline int exact_value(PyObject *o, quadrel *out) {
    if (type != nullptr && PyObject_TypeCheck(o, type)) {
        *out = f128::value_of(o);
        return 1;
    }
    if (PyArray_Check(o)) {
        auto *a = reinterpret_cast<PyArrayObject *>(o);
        if (PyArray_NDIM(a) == 0 && PyArray_DESCR(a)->type_num == quadrel_numpy::type_num &&
            PyArray_ISNOTSWAPPED(a)) {
            *out = quadrel_numpy::load(PyArray_DATA(a));
            return 1;
        }
    }
    return 0;
}

// Creates the class (before the dtype is registered: it is the dtype's
// scalar type) and adds it to module m.
inline PyTypeObject *create(PyObject *m) {
    type = nullptr;
    static PyMethodDef methods[] = {
        {"item", item, METH_NOARGS, "The value as a Float128."},
        {"__reduce__", reduce, METH_NOARGS, nullptr},
        {nullptr, nullptr, 0, nullptr},
    };
    static PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char *>("NumPy scalar of the float128 dtype: a Float128 that mixes with numbers "
                                       "as NumPy scalars do.")},
        {Py_tp_new, reinterpret_cast<void *>(tp_new)},
        {Py_tp_repr, reinterpret_cast<void *>(repr)},
        {Py_tp_hash, reinterpret_cast<void *>(hash)},
        {Py_tp_richcompare, reinterpret_cast<void *>(richcompare)},
        {Py_tp_methods, methods},
        {Py_nb_add, reinterpret_cast<void *>(binary<quadrel_add, offsetof(PyNumberMethods, nb_add)>)},
        {Py_nb_subtract, reinterpret_cast<void *>(binary<quadrel_sub, offsetof(PyNumberMethods, nb_subtract)>)},
        {Py_nb_multiply, reinterpret_cast<void *>(binary<quadrel_mul, offsetof(PyNumberMethods, nb_multiply)>)},
        {Py_nb_true_divide,
         reinterpret_cast<void *>(binary<quadrel_div, offsetof(PyNumberMethods, nb_true_divide)>)},
        // the in-place slots of Float128 take Float128 operands only
        {Py_nb_inplace_add, reinterpret_cast<void *>(binary<quadrel_add, offsetof(PyNumberMethods, nb_add)>)},
        {Py_nb_inplace_subtract,
         reinterpret_cast<void *>(binary<quadrel_sub, offsetof(PyNumberMethods, nb_subtract)>)},
        {Py_nb_inplace_multiply,
         reinterpret_cast<void *>(binary<quadrel_mul, offsetof(PyNumberMethods, nb_multiply)>)},
        {Py_nb_inplace_true_divide,
         reinterpret_cast<void *>(binary<quadrel_div, offsetof(PyNumberMethods, nb_true_divide)>)},
        {Py_nb_negative, reinterpret_cast<void *>(negative)},
        {Py_nb_positive, reinterpret_cast<void *>(positive)},
        {Py_nb_absolute, reinterpret_cast<void *>(absolute)},
        {Py_nb_bool, reinterpret_cast<void *>(nonzero)},
        {Py_nb_float, reinterpret_cast<void *>(to_float)},
        {0, nullptr},
    };
    static PyType_Spec spec = {"quadrel.float128", sizeof(f128::object), 0, Py_TPFLAGS_DEFAULT, slots};
    PyObject *bases = PyTuple_Pack(2, reinterpret_cast<PyObject *>(f128::type),
                                   reinterpret_cast<PyObject *>(&PyFloatingArrType_Type));
    if (bases == nullptr) throw py::error_already_set();
    PyObject *cls = PyType_FromSpecWithBases(&spec, bases);
    Py_DECREF(bases);
    if (cls == nullptr) throw py::error_already_set();
    if (PyModule_AddObjectRef(m, "float128", cls) < 0) {
        Py_DECREF(cls);
        throw py::error_already_set();
    }
    type = reinterpret_cast<PyTypeObject *>(cls);
    Py_DECREF(cls);
    f128::exact_value_hook = exact_value;
    return type;
}

}  // namespace quadrel_scalar
