// The NumPy ufunc loops of float128: one table names each ufunc and the
// function-layer function its loop applies element by element.
//
// Each loop calls the same function as the module function or operator of the
// same meaning (np.exp as quadrel.exp, np.add as +), so results agree bit for
// bit.  Contiguous operands that do not partly overlap go to the batch
// functions of quadrel_batch.h, which give the same bits; everything else is
// read and written in place at its strides.  Loops use no Python object and
// allocate nothing, so NumPy runs them with the interpreter lock released.
// Mixed operands (float64, integers) reach the float128 loops through the
// safe casts of quadrel_dtype.h.  A Python object operand (a Float128 such as
// quadrel.pi, which NumPy sees as an object) has loops of its own: they read
// each object as an element assignment would, with the interpreter lock; one
// object broadcast over a contiguous array is read once, and the arithmetic
// then runs in the batch functions with the lock released.
#ifndef QUADREL_UFUNCS_H
#define QUADREL_UFUNCS_H

#include <pybind11/pybind11.h>

#include <math.h>

#include <type_traits>
#include <vector>

#include "quadrel.hpp"
#include "quadrel_math_more.h"
#include "quadrel_batch.h"
#include "quadrel_batch_more.h"
#include "quadrel_dtype.h"
#include "quadrel_linalg.h"
#include "quadrel_numpy_api.h"

namespace quadrel_numpy {

using unary_function = quadrel (*)(quadrel);
using binary_function = quadrel (*)(quadrel, quadrel);
using unary_batch = void (*)(const double *, double *, size_t);
using binary_batch = void (*)(const double *, const double *, double *, size_t);
using sum_batch = quadrel (*)(const double *, size_t);

// ---- element functions without a function-layer name ----------------------------

inline quadrel positive(quadrel x) { return x; }
inline quadrel square(quadrel x) { return quadrel_mul(x, x); }
inline int not_equal(quadrel a, quadrel b) { return !quadrel_eq(a, b); }
inline int is_finite(quadrel x) { return !quadrel_isnan(x) && !quadrel_isinf(x); }
inline int sign_bit(quadrel x) { return signbit(hi_of(x)) != 0; }

// As NumPy's float64 loops: maximum and minimum pass a NaN on and give the
// second operand of an equal pair (fmax and fmin are quadrel_fmax and
// quadrel_fmin: a NaN passed on only when both are NaN, the first of an
// equal pair).
inline quadrel maximum(quadrel a, quadrel b) {
    if (quadrel_isnan(a)) return a;
    if (quadrel_isnan(b)) return b;
    return quadrel_gt(a, b) ? a : b;
}
inline quadrel minimum(quadrel a, quadrel b) {
    if (quadrel_isnan(a)) return a;
    if (quadrel_isnan(b)) return b;
    return quadrel_lt(a, b) ? a : b;
}
inline quadrel conjugate(quadrel x) { return x; }
inline quadrel floor_divide(quadrel a, quadrel b) { return quadrel_floor_divide(a, b); }

// ---- loops -------------------------------------------------------------------------

// Whether an optional batch function was given: decided on the parameter's
// type (nullptr_t when left out), since comparing the address of an inline
// function with nullptr is not a constant expression under GCC's
// -fsanitize=undefined.
template <auto F> inline constexpr bool given = !std::is_null_pointer_v<decltype(F)>;

// True when out may be computed from in by a batch function: the same
// array, or arrays that share no element (np.add.accumulate, for one, passes
// an input that trails the output by one element).
inline bool batch_safe(const char *in, const char *out, npy_intp n) {
    return in == out || in + n * element_size <= out || out + n * element_size <= in;
}

template <unary_function f, auto batch = nullptr>
void unary_loop(char **args, npy_intp const *dims, npy_intp const *steps, void *) {
    keep_fp_flags flags;
    const char *in = args[0];
    char *out = args[1];
    const npy_intp n = dims[0], si = steps[0], so = steps[1];
    if constexpr (given<batch>) {
        if (si == element_size && so == element_size && aligned(in) && aligned(out) && batch_safe(in, out, n)) {
            batch(reinterpret_cast<const double *>(in), reinterpret_cast<double *>(out), (size_t)n);
            return;
        }
    }
    for (npy_intp i = 0; i < n; ++i, in += si, out += so) store(out, f(load(in)));
}

// True when the single element at one lies outside the n elements at many.
inline bool apart(const char *one, const char *many, npy_intp n) {
    return one + element_size <= many || many + n * element_size <= one;
}

// The reduction pattern (np.add.reduce: the first input is the output, both
// with step 0) over a contiguous second input adds the batch sum of the
// whole run to the running value.  A broadcast operand (step 0, as in
// x * y[0:1]) beside a contiguous one goes to the batch functions that take
// one value for that operand.
template <binary_function f, auto batch = nullptr, auto sum = nullptr, auto batch_scalar_a = nullptr,
          auto batch_scalar_b = nullptr>
void binary_loop(char **args, npy_intp const *dims, npy_intp const *steps, void *) {
    keep_fp_flags flags;
    const char *a = args[0], *b = args[1];
    char *out = args[2];
    const npy_intp n = dims[0], sa = steps[0], sb = steps[1], so = steps[2];
    if constexpr (given<sum>) {
        if (a == out && sa == 0 && so == 0 && sb == element_size && aligned(b)) {
            store(out, f(load(a), sum(reinterpret_cast<const double *>(b), (size_t)n)));
            return;
        }
    }
    if constexpr (given<batch>) {
        if (sa == element_size && sb == element_size && so == element_size && aligned(a) && aligned(b) &&
            aligned(out) && batch_safe(a, out, n) && batch_safe(b, out, n)) {
            batch(reinterpret_cast<const double *>(a), reinterpret_cast<const double *>(b),
                  reinterpret_cast<double *>(out), (size_t)n);
            return;
        }
    }
    if constexpr (given<batch_scalar_a> && given<batch_scalar_b>) {
        if (so == element_size && aligned(a) && aligned(b) && aligned(out)) {
            if (sa == 0 && sb == element_size && apart(a, out, n) && batch_safe(b, out, n)) {
                batch_scalar_a(reinterpret_cast<const double *>(a), reinterpret_cast<const double *>(b),
                               reinterpret_cast<double *>(out), (size_t)n);
                return;
            }
            if (sb == 0 && sa == element_size && apart(b, out, n) && batch_safe(a, out, n)) {
                batch_scalar_b(reinterpret_cast<const double *>(a), reinterpret_cast<const double *>(b),
                               reinterpret_cast<double *>(out), (size_t)n);
                return;
            }
        }
    }
    for (npy_intp i = 0; i < n; ++i, a += sa, b += sb, out += so) store(out, f(load(a), load(b)));
}

template <int (*f)(quadrel, quadrel)>
void compare_loop(char **args, npy_intp const *dims, npy_intp const *steps, void *) {
    keep_fp_flags flags;
    const char *a = args[0], *b = args[1];
    char *out = args[2];
    for (npy_intp i = 0; i < dims[0]; ++i, a += steps[0], b += steps[1], out += steps[2])
        *reinterpret_cast<npy_bool *>(out) = f(load(a), load(b)) != 0;
}

template <int (*f)(quadrel)>
void predicate_loop(char **args, npy_intp const *dims, npy_intp const *steps, void *) {
    keep_fp_flags flags;
    const char *in = args[0];
    char *out = args[1];
    for (npy_intp i = 0; i < dims[0]; ++i, in += steps[0], out += steps[1])
        *reinterpret_cast<npy_bool *>(out) = f(load(in)) != 0;
}

// Below this many elements a loop keeps the interpreter lock: handing it over
// would cost more than the loop (NumPy's own threshold).
constexpr npy_intp kept_under_lock = 500;

// Loops with one operand of dtype object: element i of that operand is read
// as assigning it to a float128 element would (TypeError or ValueError for
// what is not a number, and the loop stops there).
inline bool read_object(const char *p, quadrel *v) {
    PyObject *o = *reinterpret_cast<PyObject *const *>(p);
    return value_from_object(o != nullptr ? o : Py_None, v) == 0;
}

template <bool is_object>
bool read_operand(const char *p, quadrel *v) {
    if constexpr (is_object) return read_object(p, v);
    *v = load(p);
    return true;
}

// One object broadcast over a contiguous float128 operand (x * quadrel.pi,
// np.add(x, Float128(...))): the object is read once, with the interpreter
// lock, and the batch function that takes one value for that operand runs
// with the lock released, as the float128 loops do.  True when it applied.
template <int object_operand, binary_batch batch_scalar>
bool broadcast_object(char **args, npy_intp n, npy_intp const *steps, bool *ok) {
    const char *object = args[object_operand], *values = args[1 - object_operand];
    char *out = args[2];
    if (steps[object_operand] != 0 || steps[1 - object_operand] != element_size || steps[2] != element_size ||
        !aligned(values) || !aligned(out) || !batch_safe(values, out, n))
        return false;
    quadrel v;
    *ok = read_object(object, &v);
    if (!*ok) return true;
    double scalar[2];
    quadrel_extract(v, &scalar[0], &scalar[1]);
    const double *x = reinterpret_cast<const double *>(values);
    double *r = reinterpret_cast<double *>(out);
    auto run = [&] {
        if (object_operand == 0)
            batch_scalar(scalar, x, r, (size_t)n);
        else
            batch_scalar(x, scalar, r, (size_t)n);
    };
    if (n < kept_under_lock) {
        run();
    } else {
        Py_BEGIN_ALLOW_THREADS
        run();
        Py_END_ALLOW_THREADS
    }
    return true;
}

template <binary_function f, int object_operand, binary_batch batch_scalar = nullptr>
void binary_object_loop(char **args, npy_intp const *dims, npy_intp const *steps, void *) {
    keep_fp_flags flags;
    if constexpr (batch_scalar != nullptr) {
        bool ok = true;
        if (dims[0] > 0 && broadcast_object<object_operand, batch_scalar>(args, dims[0], steps, &ok)) return;
    }
    const char *a = args[0], *b = args[1];
    char *out = args[2];
    for (npy_intp i = 0; i < dims[0]; ++i, a += steps[0], b += steps[1], out += steps[2]) {
        quadrel x, y;
        if (!read_operand<object_operand == 0>(a, &x) || !read_operand<object_operand == 1>(b, &y)) return;
        store(out, f(x, y));
    }
}

template <int (*f)(quadrel, quadrel), int object_operand>
void compare_object_loop(char **args, npy_intp const *dims, npy_intp const *steps, void *) {
    keep_fp_flags flags;
    const char *a = args[0], *b = args[1];
    char *out = args[2];
    for (npy_intp i = 0; i < dims[0]; ++i, a += steps[0], b += steps[1], out += steps[2]) {
        quadrel x, y;
        if (!read_operand<object_operand == 0>(a, &x) || !read_operand<object_operand == 1>(b, &y)) return;
        *reinterpret_cast<npy_bool *>(out) = f(x, y) != 0;
    }
}

// Loops with two results or an integer operand: np.modf (fraction and
// integral part), np.divmod (quotient and remainder), np.frexp (an int
// exponent out) and np.ldexp (an int or int64 exponent in).
inline void modf_loop(char **args, npy_intp const *dims, npy_intp const *steps, void *) {
    keep_fp_flags flags;
    const char *in = args[0];
    char *frac = args[1], *whole = args[2];
    for (npy_intp i = 0; i < dims[0]; ++i, in += steps[0], frac += steps[1], whole += steps[2]) {
        quadrel w;
        store(frac, quadrel_modf(load(in), &w));
        store(whole, w);
    }
}

inline void divmod_loop(char **args, npy_intp const *dims, npy_intp const *steps, void *) {
    keep_fp_flags flags;
    const char *a = args[0], *b = args[1];
    char *q = args[2], *r = args[3];
    for (npy_intp i = 0; i < dims[0]; ++i, a += steps[0], b += steps[1], q += steps[2], r += steps[3]) {
        quadrel m;
        store(q, quadrel_floor_divide_mod(load(a), load(b), &m));
        store(r, m);
    }
}

inline void frexp_loop(char **args, npy_intp const *dims, npy_intp const *steps, void *) {
    keep_fp_flags flags;
    const char *in = args[0];
    char *m = args[1], *e = args[2];
    for (npy_intp i = 0; i < dims[0]; ++i, in += steps[0], m += steps[1], e += steps[2]) {
        int exponent;
        store(m, quadrel_frexp(load(in), &exponent));
        *reinterpret_cast<npy_int *>(e) = exponent;
    }
}

template <class integer>
inline void ldexp_loop(char **args, npy_intp const *dims, npy_intp const *steps, void *) {
    keep_fp_flags flags;
    const char *x = args[0], *n = args[1];
    char *out = args[2];
    for (npy_intp i = 0; i < dims[0]; ++i, x += steps[0], n += steps[1], out += steps[2]) {
        integer k = *reinterpret_cast<const integer *>(n);
        long clamped = k > 4000 ? 4000 : k < -4000 ? -4000 : (long)k;
        store(out, quadrel_ldexp(load(x), clamped));
    }
}

// The NumPy 2 vector products, through the dtype's dot function (the batch
// dot for contiguous operands): vecdot (n),(n)->() (the conjugate of a real
// is itself), matvec (m,n),(n)->(m) and vecmat (n),(n,m)->(m).
inline void vecdot_loop(char **args, npy_intp const *dims, npy_intp const *steps, void *) {
    const npy_intp n = dims[1];
    for (npy_intp o = 0; o < dims[0]; ++o)
        dot(args[0] + o * steps[0], steps[3], args[1] + o * steps[1], steps[4], args[2] + o * steps[2], n, nullptr);
}

inline void matvec_loop(char **args, npy_intp const *dims, npy_intp const *steps, void *) {
    const npy_intp m = dims[1], n = dims[2];
    for (npy_intp o = 0; o < dims[0]; ++o)
        for (npy_intp i = 0; i < m; ++i)
            dot(args[0] + o * steps[0] + i * steps[3], steps[4], args[1] + o * steps[1], steps[5],
                args[2] + o * steps[2] + i * steps[6], n, nullptr);
}

inline void vecmat_loop(char **args, npy_intp const *dims, npy_intp const *steps, void *) {
    const npy_intp n = dims[1], m = dims[2];
    for (npy_intp o = 0; o < dims[0]; ++o)
        for (npy_intp j = 0; j < m; ++j)
            dot(args[0] + o * steps[0], steps[3], args[1] + o * steps[1] + j * steps[5], steps[4],
                args[2] + o * steps[2] + j * steps[6], n, nullptr);
}

// ---- the table ---------------------------------------------------------------------

enum class loop_kind { unary, binary, compare, predicate, matmul, two_out, binary_two_out, frexp, ldexp, ldexp_long };

struct ufunc_entry {
    const char *name;  // the ufunc's name in the numpy module
    loop_kind kind;
    PyUFuncGenericFunction loop;
    // binary and comparison ufuncs: the loops for an object first or second operand
    PyUFuncGenericFunction object_first = nullptr, object_second = nullptr;
};

template <unary_function f, auto batch = nullptr>
constexpr ufunc_entry unary_entry(const char *name) {
    return {name, loop_kind::unary, unary_loop<f, batch>};
}

template <binary_function f, auto batch = nullptr, auto sum = nullptr, auto batch_scalar_a = nullptr,
          auto batch_scalar_b = nullptr>
constexpr ufunc_entry binary_entry(const char *name) {
    return {name, loop_kind::binary, binary_loop<f, batch, sum, batch_scalar_a, batch_scalar_b>,
            binary_object_loop<f, 0, batch_scalar_a>, binary_object_loop<f, 1, batch_scalar_b>};
}

template <int (*f)(quadrel, quadrel)>
constexpr ufunc_entry compare_entry(const char *name) {
    return {name, loop_kind::compare, compare_loop<f>, compare_object_loop<f, 0>, compare_object_loop<f, 1>};
}

inline const ufunc_entry ufunc_table[] = {
    binary_entry<quadrel_add, quadrel_batch_add, quadrel_batch_sum, quadrel_batch_add_scalar_a,
                 quadrel_batch_add_scalar_b>("add"),
    binary_entry<quadrel_sub, quadrel_batch_sub, nullptr, quadrel_batch_sub_scalar_a, quadrel_batch_sub_scalar_b>(
        "subtract"),
    binary_entry<quadrel_mul, quadrel_batch_mul, nullptr, quadrel_batch_mul_scalar_a, quadrel_batch_mul_scalar_b>(
        "multiply"),
    binary_entry<quadrel_div, quadrel_batch_div, nullptr, quadrel_batch_div_scalar_a, quadrel_batch_div_scalar_b>(
        "divide"),
    binary_entry<quadrel_pow, quadrel_batch_pow>("power"),
    binary_entry<quadrel_atan2>("arctan2"),
    binary_entry<quadrel_fmod>("fmod"),
    binary_entry<maximum>("maximum"),
    binary_entry<minimum>("minimum"),
    binary_entry<quadrel_fmax>("fmax"),
    binary_entry<quadrel_fmin>("fmin"),
    binary_entry<quadrel_hypot, quadrel_batch_hypot>("hypot"),
    binary_entry<quadrel_copysign>("copysign"),
    binary_entry<quadrel_nextafter, quadrel_batch_nextafter>("nextafter"),
    binary_entry<quadrel_mod>("remainder"),
    binary_entry<floor_divide>("floor_divide"),
    binary_entry<quadrel_logaddexp>("logaddexp"),
    binary_entry<quadrel_logaddexp2>("logaddexp2"),
    binary_entry<quadrel_heaviside>("heaviside"),
    binary_entry<quadrel_pow, quadrel_batch_pow>("float_power"),
    unary_entry<quadrel_neg>("negative"),
    unary_entry<positive>("positive"),
    unary_entry<quadrel_abs>("absolute"),
    unary_entry<quadrel_sqrt, quadrel_batch_sqrt>("sqrt"),
    unary_entry<square>("square"),
    unary_entry<quadrel_exp, quadrel_batch_exp>("exp"),
    unary_entry<quadrel_log, quadrel_batch_log>("log"),
    unary_entry<quadrel_sin, quadrel_batch_sin>("sin"),
    unary_entry<quadrel_cos, quadrel_batch_cos>("cos"),
    unary_entry<quadrel_tan, quadrel_batch_tan>("tan"),
    unary_entry<quadrel_atan, quadrel_batch_atan>("arctan"),
    unary_entry<quadrel_asin>("arcsin"),
    unary_entry<quadrel_acos>("arccos"),
    unary_entry<quadrel_sinh>("sinh"),
    unary_entry<quadrel_cosh>("cosh"),
    unary_entry<quadrel_tanh>("tanh"),
    unary_entry<quadrel_floor>("floor"),
    unary_entry<quadrel_ceil>("ceil"),
    unary_entry<quadrel_trunc>("trunc"),
    unary_entry<quadrel_rint>("rint"),
    unary_entry<quadrel_log2, quadrel_batch_log2>("log2"),
    unary_entry<quadrel_log10, quadrel_batch_log10>("log10"),
    unary_entry<quadrel_log1p, quadrel_batch_log1p>("log1p"),
    unary_entry<quadrel_expm1, quadrel_batch_expm1>("expm1"),
    unary_entry<quadrel_exp2, quadrel_batch_exp2>("exp2"),
    unary_entry<quadrel_cbrt>("cbrt"),
    unary_entry<quadrel_asinh, quadrel_batch_asinh>("arcsinh"),
    unary_entry<quadrel_acosh, quadrel_batch_acosh>("arccosh"),
    unary_entry<quadrel_atanh, quadrel_batch_atanh>("arctanh"),
    unary_entry<quadrel_fabs>("fabs"),
    unary_entry<quadrel_sign, quadrel_batch_sign>("sign"),
    unary_entry<quadrel_spacing>("spacing"),
    unary_entry<quadrel_reciprocal, quadrel_batch_reciprocal>("reciprocal"),
    unary_entry<quadrel_radians>("deg2rad"),
    unary_entry<quadrel_radians>("radians"),
    unary_entry<quadrel_degrees>("rad2deg"),
    unary_entry<quadrel_degrees>("degrees"),
    unary_entry<conjugate>("conjugate"),
    {"modf", loop_kind::two_out, modf_loop},
    {"divmod", loop_kind::binary_two_out, divmod_loop},
    {"frexp", loop_kind::frexp, frexp_loop},
    {"ldexp", loop_kind::ldexp, ldexp_loop<npy_int>},
    {"ldexp", loop_kind::ldexp_long, ldexp_loop<npy_long>},
    {"vecdot", loop_kind::matmul, vecdot_loop},
    {"matvec", loop_kind::matmul, matvec_loop},
    {"vecmat", loop_kind::matmul, vecmat_loop},
    compare_entry<quadrel_eq>("equal"),
    compare_entry<not_equal>("not_equal"),
    compare_entry<quadrel_lt>("less"),
    compare_entry<quadrel_le>("less_equal"),
    compare_entry<quadrel_gt>("greater"),
    compare_entry<quadrel_ge>("greater_equal"),
    {"isnan", loop_kind::predicate, predicate_loop<quadrel_isnan>},
    {"isinf", loop_kind::predicate, predicate_loop<quadrel_isinf>},
    {"isfinite", loop_kind::predicate, predicate_loop<is_finite>},
    {"signbit", loop_kind::predicate, predicate_loop<sign_bit>},
    {"matmul", loop_kind::matmul, matmul_loop},
};

inline void register_loop(PyObject *ufunc, PyUFuncGenericFunction loop, std::vector<int> types) {
    // NumPy keeps a pointer to the type list of each loop.
    static std::vector<std::vector<int>> type_lists;
    type_lists.push_back(std::move(types));
    if (PyUFunc_RegisterLoopForType(reinterpret_cast<PyUFuncObject *>(ufunc), type_num, loop,
                                    type_lists.back().data(), nullptr) < 0)
        throw pybind11::error_already_set();
}

inline void register_ufuncs() {
    namespace py = pybind11;
    py::module_ numpy = py::module_::import("numpy");
    const int q = type_num, b = NPY_BOOL, o = NPY_OBJECT;
    for (const ufunc_entry &e : ufunc_table) {
        if (!py::hasattr(numpy, e.name)) continue;  // matvec and vecmat came with NumPy 2.2
        py::object ufunc = numpy.attr(e.name);
        switch (e.kind) {
            case loop_kind::unary: register_loop(ufunc.ptr(), e.loop, {q, q}); break;
            case loop_kind::predicate: register_loop(ufunc.ptr(), e.loop, {q, b}); break;
            case loop_kind::matmul: register_loop(ufunc.ptr(), e.loop, {q, q, q}); break;
            case loop_kind::two_out: register_loop(ufunc.ptr(), e.loop, {q, q, q}); break;
            case loop_kind::binary_two_out: register_loop(ufunc.ptr(), e.loop, {q, q, q, q}); break;
            case loop_kind::frexp: register_loop(ufunc.ptr(), e.loop, {q, q, NPY_INT}); break;
            case loop_kind::ldexp: register_loop(ufunc.ptr(), e.loop, {q, NPY_INT, q}); break;
            case loop_kind::ldexp_long: register_loop(ufunc.ptr(), e.loop, {q, NPY_LONG, q}); break;
            case loop_kind::binary:
            case loop_kind::compare: {
                const int r = e.kind == loop_kind::binary ? q : b;
                register_loop(ufunc.ptr(), e.loop, {q, q, r});
                register_loop(ufunc.ptr(), e.object_first, {o, q, r});
                register_loop(ufunc.ptr(), e.object_second, {q, o, r});
                break;
            }
        }
    }
}

}  // namespace quadrel_numpy

#endif
