// Clear errors where float128 has no loop.
//
// NumPy's own message for a ufunc without a matching loop ("ufunc 'rint' not
// supported for the input types") names neither the ufunc's operand types nor
// what to do.  A promoter (NumPy's public PyUFunc_AddPromoter) on each ufunc
// of the numpy namespace that has no float128 loop, for every pattern of
// operands of which at least one is float128, raises instead a TypeError that
// names the ufunc and float128.  Ufuncs with float128 loops get the same
// promoter for float128 beside long double, the one NumPy float type that
// does not convert safely to float128 (its range is wider).  Registered after
// every float128 loop, so that a loop added later in the registration list
// is never shadowed.
#ifndef QUADREL_REFUSALS_H
#define QUADREL_REFUSALS_H

#include <pybind11/pybind11.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "quadrel_numpy_api.h"

namespace quadrel_numpy {

inline int refuse_float128(PyObject *ufunc, PyArray_DTypeMeta *const op_dtypes[], PyArray_DTypeMeta *const[],
                           PyArray_DTypeMeta *[]) {
    PyObject *name = PyObject_GetAttrString(ufunc, "__name__");
    const int nin = reinterpret_cast<PyUFuncObject *>(ufunc)->nin;
    std::string types;
    for (int i = 0; i < nin; ++i) {
        PyObject *t = op_dtypes[i] != nullptr ? PyObject_Str(reinterpret_cast<PyObject *>(op_dtypes[i])) : nullptr;
        const char *text = t != nullptr ? PyUnicode_AsUTF8(t) : nullptr;
        if (text == nullptr) PyErr_Clear();
        types += (i ? ", " : "") + std::string(text != nullptr ? text : "?");
        Py_XDECREF(t);
    }
    PyErr_Format(PyExc_TypeError,
                 "ufunc '%U' has no loop for quadrel.float128 with these operands (%s); float128 never "
                 "computes in a narrower type: convert explicitly (astype) if that is meant",
                 name != nullptr ? name : Py_None, types.c_str());
    Py_XDECREF(name);
    return -1;
}

inline bool has_float128_loop(PyObject *ufunc) {
    PyObject *loops = reinterpret_cast<PyUFuncObject *>(ufunc)->userloops;
    if (loops == nullptr) return false;
    PyObject *key = PyLong_FromLong(type_num);
    if (key == nullptr) throw pybind11::error_already_set();
    const bool found = PyDict_GetItem(loops, key) != nullptr;
    Py_DECREF(key);
    return found;
}

inline void add_refusal(PyObject *ufunc, const std::vector<PyObject *> &dtypes) {
    PyObject *pattern = PyTuple_New((Py_ssize_t)dtypes.size());
    if (pattern == nullptr) throw pybind11::error_already_set();
    for (size_t i = 0; i < dtypes.size(); ++i) {
        Py_INCREF(dtypes[i]);
        PyTuple_SET_ITEM(pattern, (Py_ssize_t)i, dtypes[i]);
    }
    PyObject *promoter = PyCapsule_New(reinterpret_cast<void *>(&refuse_float128), "numpy._ufunc_promoter", nullptr);
    int r = promoter != nullptr ? PyUFunc_AddPromoter(ufunc, pattern, promoter) : -1;
    Py_XDECREF(promoter);
    Py_DECREF(pattern);
    if (r < 0) throw pybind11::error_already_set();
}

inline void register_refusals() {
    namespace py = pybind11;
    PyArray_Descr *self = PyArray_DescrFromType(type_num), *longdouble = PyArray_DescrFromType(NPY_LONGDOUBLE);
    PyObject *q = reinterpret_cast<PyObject *>(Py_TYPE(self)), *g = reinterpret_cast<PyObject *>(Py_TYPE(longdouble));
    py::dict names = py::module_::import("numpy").attr("__dict__");
    std::vector<PyObject *> partners;  // NumPy's number types, each held by its dtype singleton
    for (int t = NPY_BOOL; t <= NPY_CLONGDOUBLE; ++t) {
        PyArray_Descr *d = PyArray_DescrFromType(t);
        partners.push_back(reinterpret_cast<PyObject *>(Py_TYPE(d)));
        Py_DECREF(d);  // NumPy keeps its builtin dtypes and their classes for good
    }
    PyArray_Descr *half_descr = PyArray_DescrFromType(NPY_HALF);
    partners.push_back(reinterpret_cast<PyObject *>(Py_TYPE(half_descr)));
    Py_DECREF(half_descr);
    std::vector<PyObject *> ufuncs;
    for (auto item : names) ufuncs.push_back(item.second.ptr());
    py::object clip;  // np.clip's ufunc, which the namespace does not name (quadrel_more_loops.h)
    try {
        clip = py::module_::import("numpy._core.umath").attr("clip");
        ufuncs.push_back(clip.ptr());
    } catch (py::error_already_set &) {
    }
    std::set<PyObject *> seen;  // NumPy 2 names some ufuncs twice (acosh, arccosh)
    for (PyObject *ufunc : ufuncs) {
        if (!PyObject_TypeCheck(ufunc, &PyUFunc_Type) || !seen.insert(ufunc).second) continue;
        const int nin = reinterpret_cast<PyUFuncObject *>(ufunc)->nin;
        const int nargs = nin + reinterpret_cast<PyUFuncObject *>(ufunc)->nout;
        const bool has_loop = has_float128_loop(ufunc);
        // Every pattern of float128 (bit set) and any other type among the
        // inputs, the fuller patterns first: of two patterns that both match
        // and neither of which is more specific, NumPy takes neither, unless
        // one it met before is more specific than both.
        std::vector<unsigned> masks;
        for (unsigned mask = 1; mask < (1u << nin); ++mask) masks.push_back(mask);
        std::stable_sort(masks.begin(), masks.end(),
                         [](unsigned a, unsigned b) { return __builtin_popcount(a) > __builtin_popcount(b); });
        for (unsigned mask : masks) {
            if (has_loop && mask == (1u << nin) - 1) continue;  // all float128: the loop itself
            // beside a loop only long double; beside none each NumPy type by
            // name, then any type: NumPy's own promoters for any dtype
            // (the logical ufuncs have one) are then less specific than ours
            std::vector<PyObject *> others = {g};
            if (!has_loop && mask != (1u << nin) - 1) others = partners, others.push_back(Py_None);
            for (PyObject *other : others) {
                std::vector<PyObject *> pattern(nargs, Py_None);
                for (int i = 0; i < nin; ++i) pattern[i] = (mask >> i) & 1 ? q : other;
                add_refusal(ufunc, pattern);
            }
        }
    }
    Py_DECREF(self);
    Py_DECREF(longdouble);
}

}  // namespace quadrel_numpy

#endif
