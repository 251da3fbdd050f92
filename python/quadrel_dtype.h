// The NumPy dtype quadrel.float128: 16-byte elements holding (hi, lo), the
// element functions NumPy asks a dtype for (item access, copy, compare, fill,
// arg-extrema), and the casts to and from NumPy's numeric types.
//
// NumPy knows float128 through the legacy user-type registration
// (PyArray_RegisterDataType).  With it np.dot and np.vdot work (they call the
// dtype's dot function) and ufuncs accept dtype=float128 (dask passes dtype=
// to its reductions); NumPy 2.0 to 2.4 refuse both for a dtype made with the
// new DType interface ("only supports native NumPy dtypes and old-style user
// dtypes", "Cannot pass a new user DType instance to the dtype argument").
#ifndef QUADREL_DTYPE_H
#define QUADREL_DTYPE_H

#include <pybind11/pybind11.h>

#include <math.h>
#include <stdint.h>

#include <string>

#include "quadrel.hpp"
#include "quadrel_float128_type.h"
#include "quadrel_linalg.h"
#include "quadrel_numpy_api.h"

namespace quadrel_numpy {

namespace py = pybind11;

inline PyTypeObject *float128_class = nullptr;  // Float128
inline PyTypeObject *scalar_class = nullptr;    // quadrel.float128, a Float128 and a NumPy scalar

// ---- numbers in and out ----------------------------------------------------

// Exact: the high part is the integer rounded to a double, the remainder
// (at most 2^10 in magnitude) is an integer a double holds exactly.
inline quadrel from_int64(int64_t v) {
    double hi = (double)v;
    return quadrel_from_hi_lo(hi, (double)((__int128)v - (__int128)hi));
}

inline quadrel from_uint64(uint64_t v) {
    double hi = (double)v;
    return quadrel_from_hi_lo(hi, (double)((__int128)v - (__int128)hi));
}

// The double nearest hi + lo.  The IEEE sum of the two parts is that double
// (one rounding of the exact sum); a zero trailing part keeps the sign of a
// zero leading part, which the sum would lose for (-0, +0).
inline double to_double(quadrel x) {
    double hi = hi_of(x), lo = lo_of(x);
    return lo == 0.0 ? hi : hi + lo;
}

// The float nearest hi + lo.  Rounding to double first can go wrong only
// when that double lies exactly halfway between two floats; the exact
// remainder of the double rounding then says which float is nearer.
inline float to_float(quadrel x) {
    double hi = hi_of(x), lo = lo_of(x);
    double d = lo == 0.0 ? hi : hi + lo;
    float f = (float)d;
    if (!isfinite(d) || (double)f == d) return f;
    double rest = lo - (d - hi);  // exact: hi + lo = d + rest (fast two-sum)
    if (rest == 0.0) return f;
    float other = (double)f > d ? nextafterf(f, -INFINITY) : nextafterf(f, INFINITY);
    if (fabs((double)f - d) != fabs((double)other - d)) return f;  // d is no tie
    return (rest > 0.0) == (f > other) ? f : other;
}

// Truncation toward zero to an integer of 128 bits; values beyond 2^64 in
// magnitude and NaN report false.
inline bool truncate_to_int128(quadrel x, __int128 *v) {
    if (!(fabs(hi_of(x)) <= 0x1p64)) return false;
    quadrel t = quadrel_trunc(x);  // both parts integral, the high one at most 2^64
    *v = (__int128)hi_of(t) + (__int128)lo_of(t);
    return true;
}

// As a C cast of the exact value to int64; NaN and values outside the range
// give INT64_MIN, as float64 casts do on x86-64.
inline int64_t to_int64(quadrel x) {
    __int128 v;
    if (!truncate_to_int128(x, &v) || v < INT64_MIN || v > INT64_MAX) return INT64_MIN;
    return (int64_t)v;
}

// Negative values in the int64 range wrap, as float64 casts do; NaN and
// other values outside the range give 2^63.
inline uint64_t to_uint64(quadrel x) {
    __int128 v;
    if (!truncate_to_int128(x, &v) || v < INT64_MIN || v > (__int128)UINT64_MAX) return (uint64_t)1 << 63;
    return (uint64_t)v;
}

inline bool is_nonzero(quadrel x) { return hi_of(x) != 0.0 || lo_of(x) != 0.0; }

// Text NumPy should read as a number: white space, a sign, then nan, inf,
// infinity or a decimal number with an optional exponent, then white space.
// quadrel_from_string reads any prefix and never fails; this check turns the
// rest into a ValueError, as float64 casts of such text do.
inline bool is_number_text(const char *s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (space(*s)) ++s;
    if (*s == '+' || *s == '-') ++s;
    auto word = [&s](const char *w) {
        size_t n = strlen(w);
        if (strncasecmp(s, w, n) != 0) return false;
        s += n;
        return true;
    };
    if (!(word("infinity") || word("inf") || word("nan"))) {
        bool digits = false;
        while (digit(*s)) ++s, digits = true;
        if (*s == '.') {
            ++s;
            while (digit(*s)) ++s, digits = true;
        }
        if (!digits) return false;
        if (*s == 'e' || *s == 'E') {
            ++s;
            if (*s == '+' || *s == '-') ++s;
            if (!digit(*s)) return false;
            while (digit(*s)) ++s;
        }
    }
    while (space(*s)) ++s;
    return *s == '\0';
}

inline int value_from_text(PyObject *o, const char *text, quadrel *out) {
    if (!is_number_text(text)) {
        PyErr_Format(PyExc_ValueError, "could not convert string to float128: %R", o);
        return -1;
    }
    *out = quadrel_from_string(text);
    return 0;
}

// A Python int: its nearest double and the nearest double to the remainder,
// which is the integer to 106 bits.
inline int value_from_pyint(PyObject *o, quadrel *out) {
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (v == -1 && PyErr_Occurred()) return -1;
    if (!overflow) {
        *out = from_int64(v);
        return 0;
    }
    double hi = PyLong_AsDouble(o);
    if (hi == -1.0 && PyErr_Occurred()) return -1;  // OverflowError beyond the double range
    PyObject *hi_int = PyLong_FromDouble(hi);
    if (hi_int == nullptr) return -1;
    PyObject *rest = PyNumber_Subtract(o, hi_int);
    Py_DECREF(hi_int);
    if (rest == nullptr) return -1;
    double lo = PyLong_AsDouble(rest);
    Py_DECREF(rest);
    if (lo == -1.0 && PyErr_Occurred()) return -1;
    *out = quadrel_from_hi_lo(hi, lo);
    return 0;
}

// What an element can be set from: a Float128, a Python or NumPy integer
// (exact to 106 bits), a float, numeric text (as Float128(text) reads it), or
// another object with __float__.  Anything else is a TypeError.
inline int value_from_object(PyObject *o, quadrel *out) {
    if (PyObject_TypeCheck(o, float128_class)) {
        *out = quadrel_float128::value_of(o);
        return 0;
    }
    if (PyFloat_Check(o)) {
        *out = quadrel_from_double(PyFloat_AS_DOUBLE(o));
        return 0;
    }
    if (PyLong_Check(o)) return value_from_pyint(o, out);
    if (PyUnicode_Check(o)) {
        const char *text = PyUnicode_AsUTF8(o);
        if (text == nullptr) return -1;
        return value_from_text(o, text, out);
    }
    if (PyBytes_Check(o)) return value_from_text(o, PyBytes_AS_STRING(o), out);
    if (!PyComplex_Check(o) && PyIndex_Check(o)) {
        PyObject *i = PyNumber_Index(o);
        if (i == nullptr) return -1;
        int r = value_from_pyint(i, out);
        Py_DECREF(i);
        return r;
    }
    if (!PyComplex_Check(o) && Py_TYPE(o)->tp_as_number != nullptr && Py_TYPE(o)->tp_as_number->nb_float != nullptr) {
        double d = PyFloat_AsDouble(o);
        if (d == -1.0 && PyErr_Occurred()) return -1;
        *out = quadrel_from_double(d);
        return 0;
    }
    PyErr_Format(PyExc_TypeError, "float128: cannot convert an object of type '%s' to float128 (expected a number or numeric text)",
                 Py_TYPE(o)->tp_name);
    return -1;
}

// ---- element functions -------------------------------------------------------

// An element as a scalar of the dtype's scalar type.
inline PyObject *getitem(void *data, void *) { return quadrel_float128::make(scalar_class, load(data)); }

inline int setitem(PyObject *item, void *data, void *) {
    quadrel v;
    if (value_from_object(item, &v) < 0) return -1;
    store(data, v);
    return 0;
}

inline void swap_bytes(char *p) {
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < 4; ++i) {
            char c = p[8 * half + i];
            p[8 * half + i] = p[8 * half + 7 - i];
            p[8 * half + 7 - i] = c;
        }
}

inline void copyswapn(void *dst, npy_intp dstride, void *src, npy_intp sstride, npy_intp n, int swap, void *) {
    char *d = static_cast<char *>(dst);
    const char *s = static_cast<const char *>(src);
    for (npy_intp i = 0; i < n; ++i, d += dstride) {
        if (s != nullptr) {
            memmove(d, s, element_size);
            s += sstride;
        }
        if (swap) swap_bytes(d);
    }
}

inline void copyswap(void *dst, void *src, int swap, void *arr) { copyswapn(dst, 0, src, 0, 1, swap, arr); }

inline npy_bool nonzero(void *data, void *) { return is_nonzero(load(data)); }

// Sort order: numeric order with NaN last, as NumPy sorts float64.
inline int compare_values(quadrel a, quadrel b) {
    bool an = quadrel_isnan(a), bn = quadrel_isnan(b);
    if (an || bn) return an == bn ? 0 : (an ? 1 : -1);
    return quadrel_lt(a, b) ? -1 : (quadrel_gt(a, b) ? 1 : 0);
}

inline int compare(const void *a, const void *b, void *) { return compare_values(load(a), load(b)); }

// The first NaN if there is one (as for float64), else the first extremum.
template <int sign>
int arg_extremum(void *data, npy_intp n, npy_intp *index, void *) {
    const char *p = static_cast<const char *>(data);
    *index = 0;
    if (n <= 0) return 0;
    quadrel best = load(p);
    if (quadrel_isnan(best)) return 0;
    for (npy_intp i = 1; i < n; ++i) {
        quadrel v = load(p + i * element_size);
        if (quadrel_isnan(v)) {
            *index = i;
            return 0;
        }
        if (sign > 0 ? quadrel_gt(v, best) : quadrel_lt(v, best)) {
            best = v;
            *index = i;
        }
    }
    return 0;
}

// np.arange: element i is start + i (second - start), in double-double.
inline int fill(void *data, npy_intp n, void *) {
    char *p = static_cast<char *>(data);
    if (n < 2) return 0;
    quadrel start = load(p), delta = quadrel_sub(load(p + element_size), start);
    for (npy_intp i = 2; i < n; ++i)
        store(p + i * element_size, quadrel_add(start, quadrel_mul(quadrel_from_double((double)i), delta)));
    return 0;
}

inline int fill_with_scalar(void *data, npy_intp n, void *value, void *) {
    char *p = static_cast<char *>(data);
    for (npy_intp i = 0; i < n; ++i) memcpy(p + i * element_size, value, element_size);
    return 0;
}

// ---- casts -------------------------------------------------------------------

// npy_bool is unsigned char, the C type of uint8 too: booleans have a type
// of their own here.
struct boolean {
    npy_bool value;
};

inline quadrel from_number(boolean v) { return quadrel_from_double(v.value ? 1.0 : 0.0); }

inline quadrel from_number(double v) { return quadrel_from_double(v); }
inline quadrel from_number(float v) { return quadrel_from_double(v); }
inline quadrel from_number(long double v) {
    double hi = (double)v;
    if (!isfinite(hi)) return quadrel_from_double(hi);
    return quadrel_from_hi_lo(hi, (double)(v - (long double)hi));  // the remainder has at most 11 bits
}
template <typename T>
quadrel from_integer(T v) {
    if constexpr (std::is_signed<T>::value)
        return from_int64(static_cast<int64_t>(v));
    else
        return from_uint64(static_cast<uint64_t>(v));
}

template <typename T>
T to_number(quadrel x) {
    if constexpr (std::is_same<T, double>::value)
        return to_double(x);
    else if constexpr (std::is_same<T, float>::value)
        return to_float(x);
    else if constexpr (std::is_same<T, long double>::value)
        return lo_of(x) == 0.0 ? (long double)hi_of(x) : hi_of(x) + (long double)lo_of(x);  // one rounding
    else if constexpr (std::is_same<T, boolean>::value)
        return boolean{is_nonzero(x)};
    else if constexpr (std::is_signed<T>::value)
        return static_cast<T>(to_int64(x));
    else
        return static_cast<T>(to_uint64(x));
}

template <typename T>
void cast_to_float128(void *from, void *to, npy_intp n, void *, void *) {
    const T *src = static_cast<const T *>(from);
    char *dst = static_cast<char *>(to);
    for (npy_intp i = 0; i < n; ++i) {
        if constexpr (std::is_integral<T>::value)
            store(dst + i * element_size, from_integer(src[i]));
        else
            store(dst + i * element_size, from_number(src[i]));
    }
}

template <typename T>
void cast_from_float128(void *from, void *to, npy_intp n, void *, void *) {
    const char *src = static_cast<const char *>(from);
    T *dst = static_cast<T *>(to);
    for (npy_intp i = 0; i < n; ++i) dst[i] = to_number<T>(load(src + i * element_size));
}

// Every numeric type casts safely to float128 (each value is held exactly);
// float128 casts back to each (same kind to float64 and float32, rounding to
// nearest; unsafe to integers, truncating).
template <typename T>
void register_casts_with(int other, PyArray_Descr *self) {
    PyArray_Descr *other_descr = PyArray_DescrFromType(other);
    if (other_descr == nullptr) throw py::error_already_set();
    int r = PyArray_RegisterCastFunc(other_descr, type_num, cast_to_float128<T>);
    if (r == 0) r = PyArray_RegisterCanCast(other_descr, type_num, NPY_NOSCALAR);
    Py_DECREF(other_descr);
    if (r == 0) r = PyArray_RegisterCastFunc(self, other, cast_from_float128<T>);
    if (r < 0) throw py::error_already_set();
}

// Text: to str and bytes the 32 digits of str(Float128); from str and bytes
// as Float128(text) reads it, after a check that the whole text is a number.
// NumPy may run casts with the interpreter lock released: an error takes the
// lock to be set (NumPy looks for it once the cast is done).  Both raise
// ValueError rather than write a wrong value: NumPy sizes the
// string dtype of astype(str) at one character for a dtype it does not know,
// so text that does not fit is an error that names a width that does
// (40 characters hold every value), not a silently cut number.
template <typename Char>
void cast_to_text(void *from, void *to, npy_intp n, void *, void *to_arr) {
    const npy_intp width = PyArray_ITEMSIZE(static_cast<PyArrayObject *>(to_arr)) / (npy_intp)sizeof(Char);
    const char *src = static_cast<const char *>(from);
    Char *dst = static_cast<Char *>(to);
    char text[128];
    for (npy_intp i = 0; i < n; ++i, dst += width) {
        quadrel_to_string(text, sizeof text, load(src + i * element_size));
        const npy_intp length = (npy_intp)strlen(text);
        if (length > width) {
            PyGILState_STATE gil = PyGILState_Ensure();
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError,
                             "float128 text '%s' does not fit in %zd characters: cast to a sized string "
                             "dtype such as 'U40' (astype('U40'))",
                             text, (Py_ssize_t)width);
            PyGILState_Release(gil);
            memset(dst, 0, (size_t)width * sizeof(Char));
            continue;
        }
        for (npy_intp k = 0; k < width; ++k) dst[k] = k < length ? (Char)(unsigned char)text[k] : 0;
    }
}

template <typename Char>
void cast_from_text(void *from, void *to, npy_intp n, void *from_arr, void *) {
    const npy_intp width = PyArray_ITEMSIZE(static_cast<PyArrayObject *>(from_arr)) / (npy_intp)sizeof(Char);
    const Char *src = static_cast<const Char *>(from);
    char *dst = static_cast<char *>(to);
    std::string text;
    for (npy_intp i = 0; i < n; ++i, src += width) {
        text.clear();
        for (npy_intp k = 0; k < width && src[k] != 0; ++k)
            text.push_back(src[k] < 128 ? (char)src[k] : '?');  // no number has other characters
        if (!is_number_text(text.c_str())) {
            PyGILState_STATE gil = PyGILState_Ensure();
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError, "could not convert string to float128: '%s'", text.c_str());
            PyGILState_Release(gil);
            store(dst + i * element_size, quadrel_from_double(NAN));
            continue;
        }
        store(dst + i * element_size, quadrel_from_string(text.c_str()));
    }
}

inline void register_text_casts(PyArray_Descr *self) {
    PyArray_Descr *unicode = PyArray_DescrFromType(NPY_UNICODE), *bytes = PyArray_DescrFromType(NPY_STRING);
    int r = unicode != nullptr && bytes != nullptr ? 0 : -1;
    if (r == 0) r = PyArray_RegisterCastFunc(self, NPY_UNICODE, cast_to_text<Py_UCS4>);
    if (r == 0) r = PyArray_RegisterCastFunc(self, NPY_STRING, cast_to_text<char>);
    if (r == 0) r = PyArray_RegisterCastFunc(unicode, type_num, cast_from_text<Py_UCS4>);
    if (r == 0) r = PyArray_RegisterCastFunc(bytes, type_num, cast_from_text<unsigned char>);
    Py_XDECREF(unicode);
    Py_XDECREF(bytes);
    if (r < 0) throw py::error_already_set();
}

inline void register_casts() {
    PyArray_Descr *self = PyArray_DescrFromType(type_num);
    if (self == nullptr) throw py::error_already_set();
    static_assert(sizeof(boolean) == sizeof(npy_bool), "a boolean element is one byte");
    register_casts_with<boolean>(NPY_BOOL, self);
    register_casts_with<signed char>(NPY_BYTE, self);
    register_casts_with<unsigned char>(NPY_UBYTE, self);
    register_casts_with<short>(NPY_SHORT, self);
    register_casts_with<unsigned short>(NPY_USHORT, self);
    register_casts_with<int>(NPY_INT, self);
    register_casts_with<unsigned int>(NPY_UINT, self);
    register_casts_with<long>(NPY_LONG, self);
    register_casts_with<unsigned long>(NPY_ULONG, self);
    register_casts_with<long long>(NPY_LONGLONG, self);
    register_casts_with<unsigned long long>(NPY_ULONGLONG, self);
    register_casts_with<float>(NPY_FLOAT, self);
    register_casts_with<double>(NPY_DOUBLE, self);
    register_casts_with<long double>(NPY_LONGDOUBLE, self);
    register_text_casts(self);
    Py_DECREF(self);
}

// ---- registration ------------------------------------------------------------

// Registers the dtype with NumPy and returns it.  Its scalar type is
// quadrel.float128: indexing an array gives such scalars, and NumPy finds the
// dtype from them since the type subclasses np.generic.
inline py::object register_dtype(py::handle float128_cls, PyTypeObject *scalar_cls) {
    float128_class = reinterpret_cast<PyTypeObject *>(float128_cls.ptr());
    scalar_class = scalar_cls;

    // NumPy keeps both structures for the life of the process.
    static PyArray_ArrFuncs funcs;
    static PyArray_DescrProto proto;
    PyArray_InitArrFuncs(&funcs);
    funcs.getitem = getitem;
    funcs.setitem = setitem;
    funcs.copyswapn = copyswapn;
    funcs.copyswap = copyswap;
    funcs.compare = compare;
    funcs.argmax = arg_extremum<1>;
    funcs.argmin = arg_extremum<-1>;
    funcs.nonzero = nonzero;
    funcs.fill = fill;
    funcs.fillwithscalar = fill_with_scalar;
    funcs.dotfunc = dot;

    Py_SET_TYPE(&proto, &PyArrayDescr_Type);
    Py_SET_REFCNT(&proto, 1);
    Py_INCREF(scalar_class);
    proto.typeobj = scalar_class;
    // A real floating kind: float128 to float64 and float32 is then a
    // same-kind cast.  NumPy spells the dtype '<f16' in .npy headers, the
    // spelling of long double; docs/numpy.md says how to read such files.
    proto.kind = 'f';
    proto.type = 'Y';  // a character NumPy's own types do not use
    proto.byteorder = '=';
    // Item access goes through getitem and setitem.
    proto.flags = NPY_USE_GETITEM | NPY_USE_SETITEM;
    proto.elsize = (int)element_size;
    proto.alignment = alignof(double);
    proto.f = &funcs;
    proto.hash = -1;

    type_num = PyArray_RegisterDataType(&proto);
    if (type_num < 0) throw py::error_already_set();
    register_casts();
    return py::reinterpret_steal<py::object>(reinterpret_cast<PyObject *>(PyArray_DescrFromType(type_num)));
}

}  // namespace quadrel_numpy

#endif
