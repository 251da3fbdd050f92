// The exact value hi + lo of a Float128, for the Python class: its two parts
// and the pair normalisation of from_parts, conversion to a Python int, the
// integer ratio, and decimal digits rounded (ties to even) from the exact
// value at any precision.  Everything beyond two doubles is done in Python
// integers, so nothing here is approximate: hi + lo is N * 2^E with an
// integer N of at most some 2100 bits.
#pragma once

#include <pybind11/pybind11.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "quadrel.hpp"

namespace quadrel_exact {

namespace py = pybind11;
using duon::float128;

// ---- parts ------------------------------------------------------------------

inline py::tuple parts(const float128 &x) {
    double hi, lo;
    x.extract(hi, lo);
    return py::make_tuple(hi, lo);
}

// The value whose exact sum is hi + lo.  A pair that is already normalised
// (hi the double nearest hi + lo, which takes in every pair of zeros) is kept
// bit for bit, and so are the special values the arithmetic makes (an
// infinity over a zero, a NaN over a zero or a NaN), so every value comes
// back from its own parts unchanged.  Any other pair goes through
// quadrel_add, which for two finite doubles is their two-sum.
inline float128 from_parts(double hi, double lo) {
    bool kept = std::isfinite(hi) ? hi + lo == hi : lo == 0.0 || (std::isnan(hi) && std::isnan(lo));
    if (kept) return float128(quadrel_from_hi_lo(hi, lo));
    return float128(quadrel_add(quadrel_from_double(hi), quadrel_from_double(lo)));
}

// ---- Python integer arithmetic ------------------------------------------------

inline py::object checked(PyObject *result) {
    if (result == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(result);
}

inline py::object integer(long long v) { return checked(PyLong_FromLongLong(v)); }
inline py::object shifted_left(const py::object &a, long n) { return checked(PyNumber_Lshift(a.ptr(), integer(n).ptr())); }
inline py::object shifted_right(const py::object &a, long n) { return checked(PyNumber_Rshift(a.ptr(), integer(n).ptr())); }
inline py::object plus(const py::object &a, const py::object &b) { return checked(PyNumber_Add(a.ptr(), b.ptr())); }
inline py::object times(const py::object &a, const py::object &b) { return checked(PyNumber_Multiply(a.ptr(), b.ptr())); }
inline py::object negated(const py::object &a) { return checked(PyNumber_Negative(a.ptr())); }
inline py::object power_of_ten(long n) { return checked(PyNumber_Power(integer(10).ptr(), integer(n).ptr(), Py_None)); }
inline bool less(const py::object &a, const py::object &b) {
    int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_LT);
    if (r < 0) throw py::error_already_set();
    return r == 1;
}
inline bool is_zero(const py::object &a) { return !less(integer(0), a) && !less(a, integer(0)); }
inline long bit_length(const py::object &a) { return a.attr("bit_length")().cast<long>(); }
inline std::string decimal_text(const py::object &a) { return py::str(a).cast<std::string>(); }

// ---- the exact value ----------------------------------------------------------

// A finite value as sign and magnitude: (-1)^negative * magnitude * 2^exponent.
// A zero keeps the sign of its leading part.
struct dyadic {
    bool negative;
    py::object magnitude;
    long exponent;
};

// x = m * 2^e with an integer m of at most 53 bits (0 for a zero)
inline void split_double(double x, long long &m, long &e) {
    int ex = 0;
    double f = std::frexp(x, &ex);
    m = static_cast<long long>(std::ldexp(f, 53));
    e = ex - 53;
}

// hi + lo exactly; both parts must be finite
inline dyadic exact_value(double hi, double lo) {
    long long mh, ml;
    long eh, el;
    split_double(hi, mh, eh);
    split_double(lo, ml, el);
    long e = mh == 0 ? el : ml == 0 ? eh : std::min(eh, el);
    py::object n = plus(shifted_left(integer(mh), mh == 0 ? 0 : eh - e), shifted_left(integer(ml), ml == 0 ? 0 : el - e));
    bool negative = less(n, integer(0)) || (is_zero(n) && std::signbit(hi));
    return {negative, negative ? negated(n) : n, e};
}

[[noreturn]] inline void raise(PyObject *type, const char *message) {
    PyErr_SetString(type, message);
    throw py::error_already_set();
}

inline bool finite_parts(const float128 &x, double &hi, double &lo) {
    x.extract(hi, lo);
    return std::isfinite(hi) && std::isfinite(lo);
}

// ---- integers -------------------------------------------------------------------

inline py::object signed_value(const dyadic &d, const py::object &n) { return d.negative ? negated(n) : n; }

// int(x): truncation toward zero, as for float
inline py::object to_int(const float128 &x) {
    double hi, lo;
    if (!finite_parts(x, hi, lo)) {
        if (std::isinf(hi) && !std::isnan(lo)) raise(PyExc_OverflowError, "cannot convert Float128 infinity to integer");
        raise(PyExc_ValueError, "cannot convert Float128 NaN to integer");
    }
    dyadic d = exact_value(hi, lo);
    py::object n = d.exponent >= 0 ? shifted_left(d.magnitude, d.exponent) : shifted_right(d.magnitude, -d.exponent);
    return signed_value(d, n);
}

// the exponent of the lowest set bit of a nonzero magnitude
inline long trailing_zeros(const py::object &m) {
    py::object lowest = checked(PyNumber_And(m.ptr(), negated(m).ptr()));
    return bit_length(lowest) - 1;
}

inline py::tuple as_integer_ratio(const float128 &x) {
    double hi, lo;
    if (!finite_parts(x, hi, lo)) {
        if (std::isinf(hi) && !std::isnan(lo)) raise(PyExc_OverflowError, "cannot convert Infinity to integer ratio");
        raise(PyExc_ValueError, "cannot convert NaN to integer ratio");
    }
    dyadic d = exact_value(hi, lo);
    if (d.exponent >= 0) return py::make_tuple(signed_value(d, shifted_left(d.magnitude, d.exponent)), 1);
    if (is_zero(d.magnitude)) return py::make_tuple(0, 1);
    long k = std::min(trailing_zeros(d.magnitude), -d.exponent);
    return py::make_tuple(signed_value(d, shifted_right(d.magnitude, k)), shifted_left(integer(1), -d.exponent - k));
}

inline bool is_integer(const float128 &x) {
    double hi, lo;
    if (!finite_parts(x, hi, lo)) return false;
    dyadic d = exact_value(hi, lo);
    return d.exponent >= 0 || is_zero(d.magnitude) || trailing_zeros(d.magnitude) >= -d.exponent;
}

// ---- decimal digits -------------------------------------------------------------

// round(magnitude * 2^exponent * 10^s), ties to even
inline py::object scaled_round(const dyadic &d, long s) {
    py::object num = d.exponent >= 0 ? shifted_left(d.magnitude, d.exponent) : d.magnitude;
    py::object den = shifted_left(integer(1), d.exponent >= 0 ? 0 : -d.exponent);
    if (s >= 0) num = times(num, power_of_ten(s));
    else den = times(den, power_of_ten(-s));
    py::tuple qr = checked(PyNumber_Divmod(num.ptr(), den.ptr()));
    py::object q = qr[0], twice_r = shifted_left(qr[1], 1);
    bool odd = !is_zero(checked(PyNumber_And(q.ptr(), integer(1).ptr())));
    if (less(den, twice_r) || (!less(twice_r, den) && odd)) q = plus(q, integer(1));
    return q;
}

// Digits as the shortest-form printers give them: the value is
// 0.d1d2d3... * 10^point, digits without trailing zeros; a zero is "0" with
// point 1.
struct decimal_digits {
    std::string digits;
    long point;
};

inline void strip_trailing_zeros(std::string &s) {
    size_t end = s.find_last_not_of('0');
    s.erase(end == std::string::npos ? 1 : end + 1);
}

// Fraction digits needed to write d exactly: 2^-k has k of them.
inline long exact_fraction_digits(const dyadic &d) { return std::max(d.exponent >= 0 ? 0L : -d.exponent, 0L); }

// rounded to `places` digits after the point
inline decimal_digits fixed_digits(const dyadic &d, long places) {
    long t = std::min(places, exact_fraction_digits(d));  // beyond t, every digit is 0
    std::string text = decimal_text(scaled_round(d, t));
    if (text == "0") return {"0", 1};
    long point = static_cast<long>(text.size()) - t;
    strip_trailing_zeros(text);
    return {text, point};
}

// rounded to `count` (at least 1) significant digits
inline decimal_digits significant_digits(const dyadic &d, long count) {
    if (is_zero(d.magnitude)) return {"0", 1};
    // the decimal exponent k of the leading digit, first estimated from the
    // bit length (low by at most one), then corrected
    long bits = bit_length(d.magnitude) + d.exponent;
    long k = static_cast<long>(std::floor(static_cast<double>(bits - 1) * 0.30102999566398120));
    for (;;) {
        long s = count - 1 - k;
        long t = std::min(s, exact_fraction_digits(d));
        std::string text = decimal_text(scaled_round(d, t));
        long length = text == "0" ? 0 : static_cast<long>(text.size()) + (s - t);
        if (length > count) {
            ++k;
        } else if (length < count) {
            --k;
        } else {
            strip_trailing_zeros(text);
            return {text, k + 1};
        }
    }
}

}  // namespace quadrel_exact
