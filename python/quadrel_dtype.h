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

#include <limits>
#include <string>
#include <type_traits>

#include "quadrel.hpp"
#include "quadrel_io.h"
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

// hi + lo rounded to nearest (ties to even) in a binary format of p
// significand bits, smallest normal exponent emin and largest finite value
// max, returned as the double that holds it exactly (±inf on overflow).
// Rounding hi + lo to double first is a rounding of its own: it can only
// matter when that double d lies exactly halfway between two neighbours of
// the narrow format (or on the overflow threshold), and then the exact
// remainder hi + lo - d says which way the value lies.
inline double round_to_format(quadrel x, int p, int emin, double max) {
    double hi = hi_of(x), lo = lo_of(x);
    double d = lo == 0.0 ? hi : hi + lo;
    if (!isfinite(d) || d == 0.0) return d;
    double rest = lo - (d - hi);  // exact: hi + lo = d + rest (fast two-sum)
    int e;
    frexp(d, &e);  // |d| in [2^(e-1), 2^e)
    double quantum = ldexp(1.0, (e - 1 < emin ? emin : e - 1) - (p - 1));
    double n = fabs(d) / quantum;  // exact: a power-of-two scaling
    double whole = floor(n), part = n - whole;
    double away = rest == 0.0 ? 0.0 : ((rest > 0.0) == (d > 0.0) ? 1.0 : -1.0);
    if (part > 0.5 || (part == 0.5 && (away > 0.0 || (away == 0.0 && fmod(whole, 2.0) != 0.0)))) whole += 1.0;
    double m = whole * quantum;
    if (m > max) m = INFINITY;
    return d < 0.0 ? -m : m;
}

inline float to_float(quadrel x) { return (float)round_to_format(x, 24, -126, 0x1.fffffep127); }

// float16 elements are IEEE binary16 bit patterns (npy_half).
inline npy_half to_half(quadrel x) {
    if (quadrel_isnan(x)) return (npy_half)(signbit(hi_of(x)) ? 0xfe00 : 0x7e00);
    double m = round_to_format(x, 11, -14, 65504.0);
    uint16_t sign = signbit(m) ? 0x8000 : 0;
    m = fabs(m);
    if (isinf(m)) return (npy_half)(sign | 0x7c00);
    if (m < 0x1p-14) return (npy_half)(sign | (uint16_t)(m * 0x1p24));  // subnormal or zero
    int e;
    double f = frexp(m, &e);  // m = f 2^e, f in [0.5, 1)
    return (npy_half)(sign | (uint16_t)((e + 14) << 10) | (uint16_t)(f * 2048.0 - 1024.0));
}

inline double half_to_double(npy_half h) {
    double sign = (h & 0x8000) ? -1.0 : 1.0;
    int e = (h >> 10) & 0x1f, f = h & 0x3ff;
    if (e == 0x1f) return f ? sign * NAN : sign * INFINITY;
    if (e == 0) return sign * ldexp((double)f, -24);
    return sign * ldexp((double)(f + 1024), e - 25);
}

// Truncation toward zero to an integer of 128 bits; values beyond 2^64 in
// magnitude and NaN report false.
inline bool truncate_to_int128(quadrel x, __int128 *v) {
    if (!(fabs(hi_of(x)) <= 0x1p64)) return false;
    quadrel t = quadrel_trunc(x);  // both parts integral, the high one at most 2^64
    *v = (__int128)hi_of(t) + (__int128)lo_of(t);
    return true;
}

// The integer casts give what NumPy's float64 array casts give on x86-64
// for every value, NaN and out-of-range ones included: those are the
// hardware's truncating conversions (cvttsd2si and its vector forms), which
// give the lowest value of their width for NaN and out-of-range input;
// narrower integers keep the low bits of the 32-bit conversion, and unsigned
// ones at or above the sign bit convert x - 2^(w-1) and put the bit back.
// Applied here to the exact value, so in-range values truncate exactly.
template <typename S>
S truncate_or_lowest(quadrel x) {
    __int128 v;
    if (!truncate_to_int128(x, &v) || v < (__int128)std::numeric_limits<S>::min() ||
        v > (__int128)std::numeric_limits<S>::max())
        return std::numeric_limits<S>::min();
    return (S)v;
}

template <typename S, typename U>
U truncate_unsigned(quadrel x) {
    const double top = (double)((U)1 << (sizeof(U) * 8 - 1));
    if (quadrel_ge(x, quadrel_from_double(top)))
        return (U)truncate_or_lowest<S>(quadrel_sub(x, quadrel_from_double(top))) ^ ((U)1 << (sizeof(U) * 8 - 1));
    return (U)truncate_or_lowest<S>(x);
}

template <typename T>
T to_integer(quadrel x) {
    static_assert(sizeof(T) <= 8, "integers of at most 64 bits");
    if constexpr (sizeof(T) < 4)
        return (T)truncate_or_lowest<int32_t>(x);
    else if constexpr (std::is_signed<T>::value)
        return (T)truncate_or_lowest<typename std::conditional<sizeof(T) == 4, int32_t, int64_t>::type>(x);
    else if constexpr (sizeof(T) == 4)
        return (T)truncate_unsigned<int32_t, uint32_t>(x);
    else
        return (T)truncate_unsigned<int64_t, uint64_t>(x);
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

// p / q for Python ints, as the pair nearest it: hi is p / q rounded once
// (CPython's int division is correctly rounded), lo the exact remainder
// (p b - a q) / (q b) rounded once, where a / b is hi.  Returns 1 when the
// quotient lies beyond the double range, so the caller can decide.
inline int value_from_ratio(PyObject *p, PyObject *q, quadrel *out) {
    PyObject *hi_obj = PyNumber_TrueDivide(p, q);
    if (hi_obj == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return -1;
        PyErr_Clear();
        return 1;
    }
    double hi = PyFloat_AsDouble(hi_obj);
    PyObject *ratio = PyObject_CallMethod(hi_obj, "as_integer_ratio", nullptr);
    Py_DECREF(hi_obj);
    if (ratio == nullptr) return -1;
    PyObject *a = PyTuple_GET_ITEM(ratio, 0), *b = PyTuple_GET_ITEM(ratio, 1);
    PyObject *pb = PyNumber_Multiply(p, b), *aq = PyNumber_Multiply(a, q), *qb = PyNumber_Multiply(q, b);
    PyObject *num = pb && aq ? PyNumber_Subtract(pb, aq) : nullptr;
    PyObject *lo_obj = num && qb ? PyNumber_TrueDivide(num, qb) : nullptr;
    Py_XDECREF(pb), Py_XDECREF(aq), Py_XDECREF(qb), Py_XDECREF(num);
    Py_DECREF(ratio);
    if (lo_obj == nullptr) return -1;
    double lo = PyFloat_AsDouble(lo_obj);
    Py_DECREF(lo_obj);
    *out = quadrel_from_hi_lo(hi, lo);
    return 0;
}

// A finite value m 2^e (m an int) from mpmath's exact representation.
// Beyond the double range it reports 1, below it gives a signed zero.
inline int value_from_mantissa_exponent(PyObject *m, long e, long bits, bool negative, quadrel *out) {
    if (e + bits > 1100) return 1;
    if (e + bits < -1100) {
        *out = quadrel_from_double(negative ? -0.0 : 0.0);
        return 0;
    }
    PyObject *one = PyLong_FromLong(1), *shift = PyLong_FromLong(e < 0 ? -e : e);
    PyObject *power = one && shift ? PyNumber_Lshift(one, shift) : nullptr;
    Py_XDECREF(one), Py_XDECREF(shift);
    if (power == nullptr) return -1;
    PyObject *signed_m = negative ? PyNumber_Negative(m) : (Py_INCREF(m), m);
    int r = -1;
    if (signed_m != nullptr) {
        if (e < 0) {
            r = value_from_ratio(signed_m, power, out);
        } else {
            PyObject *whole = PyNumber_Multiply(signed_m, power), *unit = PyLong_FromLong(1);
            r = whole && unit ? value_from_ratio(whole, unit, out) : -1;
            Py_XDECREF(whole), Py_XDECREF(unit);
        }
    }
    Py_XDECREF(signed_m);
    Py_DECREF(power);
    return r;
}

// The value of an object with an exact rational value that is no float or
// int: Fraction, Decimal and NumPy's float scalars (as_integer_ratio), and
// mpmath's mpf (its _mpf_ tuple: sign, mantissa, exponent, bit count).
// Returns 1 for an object of another kind.  NaN and infinities, and values
// beyond the double range, become what float(o) gives for them (±inf, NaN,
// or its OverflowError), as a float64 element would.
inline int value_from_exact_number(PyObject *o, quadrel *out) {
    int r = 1;
    PyObject *mpf = PyObject_GetAttrString(o, "_mpf_");
    if (mpf == nullptr) {
        PyErr_Clear();
    } else {
        long sign, e, bits;
        PyObject *m;
        if (PyTuple_Check(mpf) && PyTuple_GET_SIZE(mpf) == 4 &&
            PyArg_ParseTuple(mpf, "lOll", &sign, &m, &e, &bits)) {
            int zero = PyObject_Not(m);
            if (zero < 0) r = -1;
            else if (zero && bits == 0 && e == 0) r = (*out = quadrel_from_double(sign ? -0.0 : 0.0), 0);
            else if (zero) r = 2;  // nan or an infinity: float(o) says which
            else {
                PyObject *mi = PyNumber_Index(m);  // gmpy2's mpz when mpmath runs on it
                r = mi != nullptr ? value_from_mantissa_exponent(mi, e, bits, sign != 0, out) : -1;
                Py_XDECREF(mi);
            }
        } else if (PyErr_Occurred()) {
            r = -1;
        }
        Py_DECREF(mpf);
        if (r == 1) r = 2;  // an mpf beyond the double range
    }
    if (r == 1 && PyObject_HasAttrString(o, "adjusted") && PyObject_HasAttrString(o, "is_finite")) {
        // A Decimal far outside the double range: its ratio would be an
        // integer of as many digits as its exponent; float(o) gives the
        // same ±inf or ±0.
        PyObject *finite = PyObject_CallMethod(o, "is_finite", nullptr);
        int is_finite = finite != nullptr ? PyObject_IsTrue(finite) : -1;
        Py_XDECREF(finite);
        if (is_finite < 0) return -1;
        if (!is_finite) {
            r = 2;
        } else {
            PyObject *adjusted = PyObject_CallMethod(o, "adjusted", nullptr);
            long a = adjusted != nullptr ? PyLong_AsLong(adjusted) : -1;
            Py_XDECREF(adjusted);
            if (a == -1 && PyErr_Occurred()) return -1;
            if (a > 400 || a < -400) r = 2;
        }
    }
    if (r == 1 && PyObject_HasAttrString(o, "as_integer_ratio")) {
        PyObject *ratio = PyObject_CallMethod(o, "as_integer_ratio", nullptr);
        if (ratio == nullptr) {
            // NaN and infinities have no ratio
            if (!PyErr_ExceptionMatches(PyExc_ValueError) && !PyErr_ExceptionMatches(PyExc_OverflowError)) return -1;
            PyErr_Clear();
            r = 2;
        } else if (!PyTuple_Check(ratio) || PyTuple_GET_SIZE(ratio) != 2 || !PyLong_Check(PyTuple_GET_ITEM(ratio, 0)) ||
                   !PyLong_Check(PyTuple_GET_ITEM(ratio, 1))) {
            Py_DECREF(ratio);
            return 1;
        } else {
            r = value_from_ratio(PyTuple_GET_ITEM(ratio, 0), PyTuple_GET_ITEM(ratio, 1), out);
            if (r == 1) r = 2;
            Py_DECREF(ratio);
        }
    }
    if (r != 2) return r;
    double d = PyFloat_AsDouble(o);
    if (d == -1.0 && PyErr_Occurred()) return -1;
    *out = quadrel_from_double(d);
    return 0;
}

// What an element can be set from: a Float128 (its bits), a Python or NumPy
// integer (to 106 bits), a float, numeric text (as Float128(text) reads it),
// or a number with an exact rational value (Fraction, Decimal, mpmath's mpf,
// NumPy's float scalars), correctly rounded from that value.  Anything else
// is a TypeError naming its type.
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
    if (PyArray_IsScalar(o, Bool)) {
        int truth = PyObject_IsTrue(o);
        if (truth < 0) return -1;
        *out = quadrel_from_double(truth ? 1.0 : 0.0);
        return 0;
    }
    if (!PyComplex_Check(o) && !PyArray_IsScalar(o, ComplexFloating) && PyIndex_Check(o)) {
        PyObject *i = PyNumber_Index(o);
        if (i == nullptr) return -1;
        int r = value_from_pyint(i, out);
        Py_DECREF(i);
        return r;
    }
    if (!PyComplex_Check(o) && !PyArray_IsScalar(o, ComplexFloating)) {
        int r = value_from_exact_number(o, out);
        if (r <= 0) return r;
    }
    PyErr_Format(PyExc_TypeError, "float128: cannot convert an object of type '%s' to float128 (expected a number or numeric text)",
                 Py_TYPE(o)->tp_name);
    return -1;
}

// ---- element functions -------------------------------------------------------

inline void swap_bytes(char *p) {
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < 4; ++i) {
            char c = p[8 * half + i];
            p[8 * half + i] = p[8 * half + 7 - i];
            p[8 * half + 7 - i] = c;
        }
}

// getitem and setitem see the array's own bytes: those of a byte-swapped
// ('>' on x86-64) array hold each of hi and lo in the other byte order.
inline bool byte_swapped(void *arr) {
    return arr != nullptr && PyArray_ISBYTESWAPPED(static_cast<PyArrayObject *>(arr));
}

inline quadrel load_element(const void *data, void *arr) {
    if (!byte_swapped(arr)) return load(data);
    char bytes[element_size];
    memcpy(bytes, data, element_size);
    swap_bytes(bytes);
    return load(bytes);
}

// An element as a scalar of the dtype's scalar type.
inline PyObject *getitem(void *data, void *arr) { return quadrel_float128::make(scalar_class, load_element(data, arr)); }

inline int setitem(PyObject *item, void *data, void *arr) {
    quadrel v;
    if (value_from_object(item, &v) < 0) return -1;
    store(data, v);
    if (byte_swapped(arr)) swap_bytes(static_cast<char *>(data));
    return 0;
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
// npy_half is an unsigned 16-bit integer: float16 elements have a type of their own here.
struct half {
    npy_half bits;
};
inline quadrel from_number(half v) { return quadrel_from_double(half_to_double(v.bits)); }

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
    else if constexpr (std::is_same<T, half>::value)
        return half{to_half(x)};
    else
        return to_integer<T>(x);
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

// bool, the integers and float16, float32 and float64 cast safely to
// float128 (each value is held exactly); float128 casts back to each only
// explicitly (astype: unsafe, rounding to nearest for floats, truncating
// for integers).  long double both ways is explicit too: its range goes
// beyond the double's (1e4000 becomes inf) and float128's precision
// beyond its 64 bits.
template <typename T>
void register_casts_with(int other, PyArray_Descr *self, bool safe = true) {
    PyArray_Descr *other_descr = PyArray_DescrFromType(other);
    if (other_descr == nullptr) throw py::error_already_set();
    int r = PyArray_RegisterCastFunc(other_descr, type_num, cast_to_float128<T>);
    if (r == 0 && safe) r = PyArray_RegisterCanCast(other_descr, type_num, NPY_NOSCALAR);
    Py_DECREF(other_descr);
    if (r == 0) r = PyArray_RegisterCastFunc(self, other, cast_from_float128<T>);
    if (r < 0) throw py::error_already_set();
}

inline bool same_bits(quadrel a, quadrel b) {
    char x[element_size], y[element_size];
    store(x, a), store(y, b);
    return memcmp(x, y, element_size) == 0;
}

// The exponent of the lowest set bit of a nonzero finite double.
inline int lowest_bit(double v) {
    int e;
    uint64_t m = (uint64_t)ldexp(fabs(frexp(v, &e)), 53);
    return e - 53 + __builtin_ctzll(m);
}

// Text that reads back (as Float128(text) reads it) to the same pair,
// where one fits in width characters: the exact decimal value hi + lo if it
// fits, else the shortest correctly rounded text of at most 40 digits that
// reads back (Float128("0.1") gives "0.1").  Otherwise -- lo far below the last bit of hi, or lo = 0 with a long
// exact expansion, such as the double 0.1 (55 digits) or (1, 1e-300) -- 40
// correctly rounded digits, which read back within half a unit of their
// last digit.  printf's %g layout, trailing zeros dropped.
inline int text_of(quadrel x, npy_intp width, char *text, size_t size) {
    double hi = hi_of(x), lo = lo_of(x);
    if (!isfinite(hi) || !isfinite(lo) || hi == 0.0) return quadrel_format(text, size, x, 'g', 1, 0);
    int top;
    frexp(hi, &top);
    const int bottom = lowest_bit(lo != 0.0 ? lo : hi);
    // 2^-k has k decimal places: the exact expansion has about this many digits
    const double exact_digits = (top - bottom) * 0.30103 + (bottom < 0 ? -bottom * 0.69897 : 0.0) + 2.0;
    if (exact_digits <= (double)width) {
        int n = quadrel_format(text, size, x, 'g', (int)exact_digits + 2, 0);
        if (n <= width && same_bits(quadrel_from_string(text), x)) return n;
    }
    for (int digits = 1; digits < 40; ++digits) {
        int n = quadrel_format(text, size, x, 'g', digits, 0);
        if (same_bits(quadrel_from_string(text), x)) return n;
    }
    return quadrel_format(text, size, x, 'g', 40, 0);
}

// Text: to str and bytes as text_of above; from str and bytes as
// Float128(text) reads it, after a check that the whole text is a number.
// NumPy may run casts with the interpreter lock released: an error takes the
// lock to be set (NumPy looks for it once the cast is done).  Both raise
// ValueError rather than write a wrong value: NumPy sizes the string dtype
// of astype(str) at one character for a dtype it does not know, so text that
// does not fit is an error that names a width that does (48 characters hold
// every 40-digit text), not a silently cut number.
template <typename Char>
void cast_to_text(void *from, void *to, npy_intp n, void *, void *to_arr) {
    const npy_intp width = PyArray_ITEMSIZE(static_cast<PyArrayObject *>(to_arr)) / (npy_intp)sizeof(Char);
    const char *src = static_cast<const char *>(from);
    Char *dst = static_cast<Char *>(to);
    char text[1400];  // the longest exact expansion of a pair has about 1100 digits
    for (npy_intp i = 0; i < n; ++i, dst += width) {
        const npy_intp length = text_of(load(src + i * element_size), width, text, sizeof text);
        if (length > width) {
            PyGILState_STATE gil = PyGILState_Ensure();
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError,
                             "float128 text '%s' does not fit in %zd characters: cast to a sized string "
                             "dtype such as 'U48' (astype('U48'))",
                             text, (Py_ssize_t)width);
            PyGILState_Release(gil);
            memset(dst, 0, (size_t)width * sizeof(Char));
            continue;
        }
        for (npy_intp k = 0; k < width; ++k) dst[k] = k < length ? (Char)(unsigned char)text[k] : 0;
    }
}

// Every text of the run is checked before any element is written: text
// that is no number leaves the destination as it was (NumPy hands a
// contiguous destination to one call).
template <typename Char>
void cast_from_text(void *from, void *to, npy_intp n, void *from_arr, void *) {
    const npy_intp width = PyArray_ITEMSIZE(static_cast<PyArrayObject *>(from_arr)) / (npy_intp)sizeof(Char);
    const Char *src = static_cast<const Char *>(from);
    char *dst = static_cast<char *>(to);
    std::string text;
    auto read = [&](npy_intp i) {
        text.clear();
        for (npy_intp k = 0; k < width && src[i * width + k] != 0; ++k) {
            const Char c = src[i * width + k];
            text.push_back(c < 128 ? (char)c : '?');  // no number has other characters
        }
    };
    for (npy_intp i = 0; i < n; ++i) {
        read(i);
        if (!is_number_text(text.c_str())) {
            PyGILState_STATE gil = PyGILState_Ensure();
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError, "could not convert string to float128: '%s'", text.c_str());
            PyGILState_Release(gil);
            return;
        }
    }
    for (npy_intp i = 0; i < n; ++i) {
        read(i);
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
    register_casts_with<long double>(NPY_LONGDOUBLE, self, false);
    static_assert(sizeof(half) == sizeof(npy_half), "a float16 element is two bytes");
    register_casts_with<half>(NPY_HALF, self);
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
    // Kind 'V', as NumPy's own test dtype rational and ml_dtypes register
    // theirs.  NumPy's legacy rules call two dtypes of the same kind and size
    // equivalent and cast within a kind "same kind": with kind 'f' float128
    // was long double ('<f16') to NumPy, and every ufunc without a float128
    // loop ran long double's loop.  With 'V' no NumPy type is equivalent, the
    // casts to NumPy's types are explicit only, and .npy files say '<V16'
    // (raw 16-byte records, never a float of another precision).
    proto.kind = 'V';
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
