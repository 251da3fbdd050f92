// The Python class Float128 as a small C type of its own, and the pybind11
// type caster that lets bound functions take and return duon::float128.
//
// An object is the Python object header followed by the value, hi then lo,
// at offset 16: the place where NumPy reads the value of a scalar of a
// user dtype (the float128 scalar type of quadrel_scalar.h subclasses this
// type and shares the layout).  The number and comparison slots are written
// here in C: pybind11's generic dispatch (argument tuple, overload loop,
// casters) costs several times the arithmetic itself.  Objects of exactly
// type Float128 are recycled through a free list, as CPython recycles its
// floats; objects are never tracked by the garbage collector (they refer to
// nothing) and have no __dict__; they can be weakly referenced.
//
// What Python sees is the behaviour of pybind11's operator binding: an
// operand that is not a Float128 (subclasses included) gives NotImplemented,
// so mixed arithmetic raises TypeError and == falls back to identity.
// Values never change once made: the in-place operators return a new object.
#pragma once

#include <pybind11/pybind11.h>

#include <structmember.h>

#include <cstddef>

#include "quadrel.hpp"

namespace quadrel_float128 {

struct object {
    PyObject_HEAD
    double value[2];  // hi, lo
    PyObject *weakrefs;
};
static_assert(offsetof(object, value) == 16, "NumPy reads a scalar's value right after the object header");

// The class, made anew by every module initialisation (an embedding program
// may start a second interpreter after finalising the first).
inline PyTypeObject *type = nullptr;

// Set by the NumPy part: recognises the objects the constructor takes
// exactly rather than through a double (the float128 scalar type, 0-d
// float128 arrays).  Returns 1 with *out set, 0 for any other object.
inline int (*exact_value_hook)(PyObject *, quadrel *) = nullptr;

inline bool check(PyObject *o) { return type != nullptr && PyObject_TypeCheck(o, type); }

inline quadrel value_of(PyObject *o) {
    const double *v = reinterpret_cast<object *>(o)->value;
    return quadrel_from_hi_lo(v[0], v[1]);
}

// ---- allocation ------------------------------------------------------------------

// Memory blocks of dead objects of exactly type Float128, kept for the next
// result.  A block holds no reference (its type reference is dropped when
// the object dies), so blocks stay valid across interpreters.
constexpr int free_max = 100;
inline object *free_list[free_max];
inline int free_count = 0;

// A block from the free list, or a new one, made an object of exactly type
// Float128 (reference count 1, the type's reference taken) holding v.
// PyObject_Init does the same through two calls; it also keeps the
// reference totals and object lists of debug builds, where it is used
// instead, and moves tracemalloc's record of a recycled block to its new
// use (here the record stays with the block's first allocation).
inline PyObject *make_exact(quadrel v) {
    object *o = free_count > 0 ? free_list[--free_count] : static_cast<object *>(PyObject_Malloc(sizeof(object)));
    if (o == nullptr) return PyErr_NoMemory();
    PyObject *p = reinterpret_cast<PyObject *>(o);
#if defined(Py_REF_DEBUG) || defined(Py_TRACE_REFS)
    PyObject_Init(p, type);
#else
    Py_SET_TYPE(p, type);
    Py_INCREF(type);  // a heap type: each object holds a reference
    Py_SET_REFCNT(p, 1);
#endif
    o->weakrefs = nullptr;
    quadrel_extract(v, &o->value[0], &o->value[1]);
    return p;
}

inline PyObject *make(PyTypeObject *cls, quadrel v) {
    if (cls == type) return make_exact(v);
    object *o = reinterpret_cast<object *>(cls->tp_alloc(cls, 0));
    if (o == nullptr) return nullptr;
    quadrel_extract(v, &o->value[0], &o->value[1]);
    return reinterpret_cast<PyObject *>(o);
}

inline PyObject *make(quadrel v) { return make(type, v); }

inline void dealloc(PyObject *o) {
    PyTypeObject *cls = Py_TYPE(o);
    if (reinterpret_cast<object *>(o)->weakrefs != nullptr) PyObject_ClearWeakRefs(o);
    if (cls == type && free_count < free_max)
        free_list[free_count++] = reinterpret_cast<object *>(o);
    else
        cls->tp_free(o);
    Py_DECREF(cls);
}

// ---- constructor ---------------------------------------------------------------------

inline int constructor_error(PyObject *args) {
    PyObject *invoked = PyObject_Repr(args);
    if (invoked == nullptr) return -1;
    PyErr_Format(PyExc_TypeError,
                 "__init__(): incompatible constructor arguments. The following argument types are supported:\n"
                 "    1. quadrel.Float128()\n    2. quadrel.Float128(arg0: float)\n"
                 "    3. quadrel.Float128(arg0: str)\n\nInvoked with: %U",
                 invoked);
    Py_DECREF(invoked);
    return -1;
}

// Float128(), Float128(number), Float128(text): the three constructors of
// the class, tried as pybind11 tried its overloads.  Text is UTF-8 (bytes and
// bytearray as they are), read up to its first NUL.  A number goes through a
// double (whatever float() accepts) except where the hook knows its exact
// value.  A sequence is never a number: a 1-element array converts to a
// double in some NumPy versions and not in others.
inline int read_arguments(PyObject *args, PyObject *kwargs, quadrel *out) {
    const Py_ssize_t n = PyTuple_GET_SIZE(args);
    if ((kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0) || n > 1) return constructor_error(args);
    if (n == 0) {
        *out = quadrel_from_hi_lo(0.0, 0.0);
        return 0;
    }
    PyObject *x = PyTuple_GET_ITEM(args, 0);
    if (PyFloat_Check(x)) {
        *out = quadrel_from_double(PyFloat_AS_DOUBLE(x));
        return 0;
    }
    const char *text = nullptr;
    if (PyUnicode_Check(x)) {
        text = PyUnicode_AsUTF8(x);
        if (text == nullptr) {
            PyErr_Clear();
            return constructor_error(args);
        }
    } else if (PyBytes_Check(x)) {
        text = PyBytes_AS_STRING(x);
    } else if (PyByteArray_Check(x)) {
        text = PyByteArray_AS_STRING(x);
    }
    if (text != nullptr) {
        *out = quadrel_from_string(text);
        return 0;
    }
    if (exact_value_hook != nullptr) {
        int r = exact_value_hook(x, out);
        if (r != 0) return r;
    }
    if (PySequence_Check(x) && PySequence_Size(x) >= 0) return constructor_error(args);
    PyErr_Clear();
    double d = PyFloat_AsDouble(x);
    if (d == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return constructor_error(args);
    }
    *out = quadrel_from_double(d);
    return 0;
}

// __new__ makes the whole object, so Float128.__new__(Float128) is zero.
inline PyObject *tp_new(PyTypeObject *cls, PyObject *args, PyObject *kwargs) {
    quadrel v;
    if (read_arguments(args, kwargs, &v) < 0) return nullptr;
    return make(cls, v);
}

// ---- operators -------------------------------------------------------------------------

// Each slot first takes the common case, two objects of exactly type
// Float128 (no subclass check, no conversion), straight to the arithmetic
// and a block of the free list.

inline bool both_exact(PyObject *a, PyObject *b) { return Py_IS_TYPE(a, type) && Py_IS_TYPE(b, type); }

template <quadrel (*op)(quadrel, quadrel)>
PyObject *binary(PyObject *a, PyObject *b) {
    if (both_exact(a, b)) return make_exact(op(value_of(a), value_of(b)));
    if (!check(a) || !check(b)) Py_RETURN_NOTIMPLEMENTED;
    return make(op(value_of(a), value_of(b)));
}

inline PyObject *negative(PyObject *a) { return make_exact(quadrel_neg(value_of(a))); }
inline PyObject *absolute(PyObject *a) { return make_exact(quadrel_abs(value_of(a))); }
inline PyObject *positive(PyObject *a) { return make_exact(value_of(a)); }

inline PyObject *compare(quadrel x, quadrel y, int op) {
    int r = 0;
    switch (op) {
        case Py_LT: r = quadrel_lt(x, y); break;
        case Py_LE: r = quadrel_le(x, y); break;
        case Py_EQ: r = quadrel_eq(x, y); break;
        case Py_NE: r = !quadrel_eq(x, y); break;
        case Py_GT: r = quadrel_gt(x, y); break;
        case Py_GE: r = quadrel_ge(x, y); break;
    }
    return PyBool_FromLong(r);
}

inline PyObject *richcompare(PyObject *a, PyObject *b, int op) {
    if (!both_exact(a, b) && (!check(a) || !check(b))) Py_RETURN_NOTIMPLEMENTED;
    return compare(value_of(a), value_of(b), op);
}

// ---- the class ---------------------------------------------------------------------------

// Creates the class and adds it to module m.  The reflected methods
// (__radd__ and the like) that CPython derives from the number slots are
// removed: Float128 has none, as the pybind11 class it replaces.
inline PyTypeObject *create(PyObject *m) {
    exact_value_hook = nullptr;  // the NumPy part of this interpreter sets it again
    static PyMemberDef members[] = {
        {"__weaklistoffset__", T_PYSSIZET, offsetof(object, weakrefs), READONLY, nullptr},
        {nullptr, 0, 0, 0, nullptr},
    };
    static PyType_Slot slots[] = {
        {Py_tp_members, members},
        {Py_tp_new, reinterpret_cast<void *>(tp_new)},
        {Py_tp_dealloc, reinterpret_cast<void *>(dealloc)},
        {Py_tp_free, reinterpret_cast<void *>(PyObject_Free)},
        {Py_tp_richcompare, reinterpret_cast<void *>(richcompare)},
        {Py_nb_add, reinterpret_cast<void *>(binary<quadrel_add>)},
        {Py_nb_subtract, reinterpret_cast<void *>(binary<quadrel_sub>)},
        {Py_nb_multiply, reinterpret_cast<void *>(binary<quadrel_mul>)},
        {Py_nb_true_divide, reinterpret_cast<void *>(binary<quadrel_div>)},
        {Py_nb_inplace_add, reinterpret_cast<void *>(binary<quadrel_add>)},
        {Py_nb_inplace_subtract, reinterpret_cast<void *>(binary<quadrel_sub>)},
        {Py_nb_inplace_multiply, reinterpret_cast<void *>(binary<quadrel_mul>)},
        {Py_nb_inplace_true_divide, reinterpret_cast<void *>(binary<quadrel_div>)},
        {Py_nb_negative, reinterpret_cast<void *>(negative)},
        {Py_nb_absolute, reinterpret_cast<void *>(absolute)},
        {Py_nb_positive, reinterpret_cast<void *>(positive)},
        {0, nullptr},
    };
    static PyType_Spec spec = {"quadrel.Float128", sizeof(object), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
                               slots};
    PyObject *cls = PyType_FromSpec(&spec);
    if (cls == nullptr) throw pybind11::error_already_set();
    for (const char *name : {"__radd__", "__rsub__", "__rmul__", "__rtruediv__"})
        if (PyObject_DelAttrString(cls, name) < 0) throw pybind11::error_already_set();
    // Above NumPy's scalars and below its arrays: an operation between a NumPy
    // scalar and a Float128 (or a float128 scalar) comes to the Float128 side
    // in either order, in every NumPy version (np.float64(1) == Float128(1)
    // is then exactly False, with no array comparison in between), while one
    // with an array still goes to the array.
    PyObject *priority = PyFloat_FromDouble(-1.0);
    if (priority == nullptr || PyObject_SetAttrString(cls, "__array_priority__", priority) < 0) {
        Py_XDECREF(priority);
        throw pybind11::error_already_set();
    }
    Py_DECREF(priority);
    if (PyModule_AddObjectRef(m, "Float128", cls) < 0) {
        Py_DECREF(cls);
        throw pybind11::error_already_set();
    }
    type = reinterpret_cast<PyTypeObject *>(cls);
    Py_DECREF(cls);  // the module holds it
    return type;
}

}  // namespace quadrel_float128

namespace pybind11 {
namespace detail {

// Float128 parameters take Float128 objects (subclasses included) and
// nothing else, on either pass of the overload resolution: no Python number
// converts implicitly.  Results become new Float128 objects.
template <>
struct type_caster<duon::float128> {
    PYBIND11_TYPE_CASTER(duon::float128, const_name("Float128"));

    bool load(handle src, bool) {
        if (!quadrel_float128::check(src.ptr())) return false;
        value = duon::float128(quadrel_float128::value_of(src.ptr()));
        return true;
    }

    static handle cast(const duon::float128 &x, return_value_policy, handle) { return quadrel_float128::make(x.data); }
};

}  // namespace detail
}  // namespace pybind11
