// The compiled kernels of quadrel.linalg, as the private submodule _linalg.
//
// Each function takes float128 matrices as their float64 views (a C-contiguous
// (..., 2) array of leading and trailing parts, exactly float64 and not
// converted: anything else is a TypeError) and returns new arrays of the same
// form.  Python (quadrel/linalg.py) handles stacks, shapes, sorting and
// errors; here each call is one matrix, computed with the interpreter lock
// released.
#ifndef QUADREL_LINALG_BINDINGS_H
#define QUADREL_LINALG_BINDINGS_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <stdexcept>
#include <tuple>

#include "quadrel_decompositions.h"
#include "quadrel_numpy_api.h"

namespace quadrel_linalg_bindings {

namespace py = pybind11;
using parts = py::array_t<double, py::array::c_style>;

// the rows and columns of a (rows, cols, 2) array of parts
inline void check_matrix(const parts &a, const char *name) {
    if (a.ndim() != 3 || a.shape(2) != 2)
        throw std::invalid_argument(std::string(name) + ": expected a (rows, cols, 2) array of parts");
}

inline void check_shape(const parts &a, size_t rows, size_t cols, const char *name) {
    check_matrix(a, name);
    if ((size_t)a.shape(0) != rows || (size_t)a.shape(1) != cols)
        throw std::invalid_argument(std::string(name) + ": wrong shape");
}

// the reflectors of qr(): f (n, m, 2) and tau (min(m, n), 2)
inline void check_reflectors(const parts &f, const parts &tau) {
    check_matrix(f, "f");
    const size_t n = f.shape(0), m = f.shape(1);
    if (tau.ndim() != 2 || (size_t)tau.shape(0) != std::min(m, n) || tau.shape(1) != 2)
        throw std::invalid_argument("tau: wrong shape");
}

inline parts like(py::ssize_t rows, py::ssize_t cols) { return parts({rows, cols, (py::ssize_t)2}); }

inline parts copy_of(const parts &a) {
    parts out(std::vector<py::ssize_t>(a.shape(), a.shape() + a.ndim()));
    memcpy(out.mutable_data(), a.data(), sizeof(double) * (size_t)a.size());
    return out;
}

// an optional argument: exactly a C-contiguous float64 array, never converted
inline parts exact_parts(const py::object &obj, const char *name) {
    if (!py::isinstance<parts>(obj)) throw py::type_error(std::string(name) + ": expected a C-contiguous float64 array");
    return obj.cast<parts>();
}

// the rows b (k, m) or c (k, m) of residual(), as parts, or null for None
inline const double *optional_rows(const py::object &obj, parts &keep, size_t k, size_t m, const char *name) {
    if (obj.is_none()) return nullptr;
    keep = exact_parts(obj, name);
    check_matrix(keep, name);
    if ((size_t)keep.shape(0) != k || (size_t)keep.shape(1) != m) throw std::invalid_argument(std::string(name) + ": wrong shape");
    return keep.data();
}

// r[i] = b[i] - c[i] - a x[i] for the rows x[i] (k, n), b[i] and c[i] (k, m)
inline parts residual(const parts &a, const parts &x, const py::object &b_obj, const py::object &c_obj) {
    check_matrix(a, "a");
    check_matrix(x, "x");
    const size_t m = a.shape(0), n = a.shape(1), k = x.shape(0);
    if ((size_t)x.shape(1) != n) throw std::invalid_argument("x: length differs from a's columns");
    parts b, c;
    const double *pb = optional_rows(b_obj, b, k, m, "b"), *pc = optional_rows(c_obj, c, k, m, "c");
    parts r = like(k, m);
    const double *pa = a.data(), *px = x.data();
    double *pr = r.mutable_data();
    {
        py::gil_scoped_release unlocked;
        quadrel_numpy::keep_fp_flags flags;
        for (size_t i = 0; i < k; ++i)
            quadrel_linalg_residual(pa, px + 2 * n * i, pb ? pb + 2 * m * i : nullptr, pr + 2 * m * i, m, n,
                                    pc ? pc + 2 * m * i : nullptr);
    }
    return r;
}

inline std::tuple<parts, py::array_t<int64_t>, int> lu(const parts &a) {
    check_shape(a, a.shape(0), a.shape(0), "a");
    const size_t n = a.shape(0);
    parts f = copy_of(a);
    py::array_t<int64_t> piv((py::ssize_t)n);
    double *pf = f.mutable_data();
    int64_t *pp = piv.mutable_data();
    int info;
    {
        py::gil_scoped_release unlocked;
        quadrel_numpy::keep_fp_flags flags;
        info = quadrel_linalg_lu(pf, n, pp);
    }
    return {f, piv, info};
}

// solves for each row of b (k, n)
inline parts lu_solve(const parts &f, const py::array_t<int64_t, py::array::c_style> &piv, const parts &b) {
    check_shape(f, f.shape(0), f.shape(0), "lu");
    check_matrix(b, "b");
    const size_t n = f.shape(0), k = b.shape(0);
    if ((size_t)b.shape(1) != n || (size_t)piv.size() != n) throw std::invalid_argument("b: wrong shape");
    for (size_t i = 0; i < n; ++i)
        if (piv.data()[i] < (int64_t)i || piv.data()[i] >= (int64_t)n) throw std::invalid_argument("piv: not from lu()");
    parts x = copy_of(b);
    const double *pf = f.data();
    const int64_t *pp = piv.data();
    double *px = x.mutable_data();
    {
        py::gil_scoped_release unlocked;
        quadrel_numpy::keep_fp_flags flags;
        for (size_t i = 0; i < k; ++i) quadrel_linalg_lu_solve(pf, pp, n, px + 2 * n * i);
    }
    return x;
}

inline std::tuple<parts, int> cholesky(const parts &a) {
    check_shape(a, a.shape(0), a.shape(0), "a");
    parts l = copy_of(a);
    double *pl = l.mutable_data();
    int info;
    {
        py::gil_scoped_release unlocked;
        quadrel_numpy::keep_fp_flags flags;
        info = quadrel_linalg_cholesky(pl, (size_t)a.shape(0));
    }
    return {l, info};
}

// at = A^T (n, m): the reflectors and R in place, and tau
inline std::tuple<parts, parts> qr(const parts &at) {
    check_matrix(at, "at");
    const size_t n = at.shape(0), m = at.shape(1);
    parts f = copy_of(at), tau({(py::ssize_t)std::min(m, n), (py::ssize_t)2});
    double *pf = f.mutable_data(), *pt = tau.mutable_data();
    {
        py::gil_scoped_release unlocked;
        quadrel_numpy::keep_fp_flags flags;
        quadrel_linalg_qr(pf, m, n, pt);
    }
    return {f, tau};
}

inline parts qr_form_qt(const parts &f, const parts &tau, size_t cols) {
    check_reflectors(f, tau);
    const size_t n = f.shape(0), m = f.shape(1);
    if (cols > m) throw std::invalid_argument("cols: more than the rows of A");
    parts qt = like((py::ssize_t)cols, (py::ssize_t)m);
    const double *pf = f.data(), *pt = tau.data();
    double *pq = qt.mutable_data();
    {
        py::gil_scoped_release unlocked;
        quadrel_numpy::keep_fp_flags flags;
        quadrel_linalg_qr_form_qt(pf, pt, m, n, pq, cols);
    }
    return qt;
}

inline parts qr_apply_qt(const parts &f, const parts &tau, const parts &y) {
    check_reflectors(f, tau);
    check_matrix(y, "y");
    const size_t n = f.shape(0), m = f.shape(1);
    if ((size_t)y.shape(1) != m) throw std::invalid_argument("y: wrong shape");
    parts out = copy_of(y);
    const double *pf = f.data(), *pt = tau.data();
    double *po = out.mutable_data();
    {
        py::gil_scoped_release unlocked;
        quadrel_numpy::keep_fp_flags flags;
        quadrel_linalg_qr_apply_qt(pf, pt, m, n, po, (size_t)y.shape(0));
    }
    return out;
}

// The basis the Jacobi sweeps start from: a copy of vt0 (n x n), or the
// identity where vt0 is None.
inline parts starting_basis(const py::object &vt0, size_t n) {
    if (!vt0.is_none()) {
        parts vt = copy_of(exact_parts(vt0, "vt"));
        check_shape(vt, n, n, "vt");
        return vt;
    }
    parts vt = like((py::ssize_t)n, (py::ssize_t)n);
    memset(vt.mutable_data(), 0, sizeof(double) * (size_t)vt.size());
    for (size_t i = 0; i < n; ++i) vt.mutable_data()[2 * (i * n + i)] = 1.0;
    return vt;
}

// vt: a float64-accurate basis of eigenvectors (rows) to start from, or None
inline std::tuple<parts, parts, int> eigh(const parts &a, const py::object &vt0) {
    check_shape(a, a.shape(0), a.shape(0), "a");
    const size_t n = a.shape(0);
    parts work = copy_of(a), w({(py::ssize_t)n, (py::ssize_t)2});
    const bool from_basis = !vt0.is_none();
    parts vt = starting_basis(vt0, n);
    double *pa = work.mutable_data(), *pw = w.mutable_data(), *pv = vt.mutable_data();
    int sweeps;
    {
        py::gil_scoped_release unlocked;
        quadrel_numpy::keep_fp_flags flags;
        sweeps = quadrel_linalg_eigh_jacobi(pa, n, pw, pv, from_basis);
    }
    return {w, vt, sweeps};
}

// wt = A^T (n, m), m >= n; vt0 as for eigh
inline std::tuple<parts, parts, parts, int> svd(const parts &wt0, const py::object &vt0) {
    check_matrix(wt0, "wt");
    const size_t n = wt0.shape(0), m = wt0.shape(1);
    parts wt = copy_of(wt0), s({(py::ssize_t)n, (py::ssize_t)2});
    const bool from_basis = !vt0.is_none();
    parts vt = starting_basis(vt0, n);
    double *pw = wt.mutable_data(), *ps = s.mutable_data(), *pv = vt.mutable_data();
    int sweeps;
    {
        py::gil_scoped_release unlocked;
        quadrel_numpy::keep_fp_flags flags;
        sweeps = quadrel_linalg_svd_jacobi(pw, m, n, ps, pv, from_basis);
    }
    return {wt, s, vt, sweeps};
}

}  // namespace quadrel_linalg_bindings

inline void register_linalg(pybind11::module_ &m) {
    namespace py = pybind11;
    using namespace quadrel_linalg_bindings;
    py::module_ k = m.def_submodule("_linalg", "compiled kernels of quadrel.linalg (private)");
    k.def("residual", &residual, py::arg("a").noconvert(), py::arg("x").noconvert(), py::arg("b"),
          py::arg("c") = py::none());
    k.def("lu", &lu, py::arg("a").noconvert());
    k.def("lu_solve", &lu_solve, py::arg("lu").noconvert(), py::arg("piv").noconvert(), py::arg("b").noconvert());
    k.def("cholesky", &cholesky, py::arg("a").noconvert());
    k.def("qr", &qr, py::arg("at").noconvert());
    k.def("qr_form_qt", &qr_form_qt, py::arg("f").noconvert(), py::arg("tau").noconvert(), py::arg("cols"));
    k.def("qr_apply_qt", &qr_apply_qt, py::arg("f").noconvert(), py::arg("tau").noconvert(),
          py::arg("y").noconvert());
    k.def("eigh", &eigh, py::arg("a").noconvert(), py::arg("vt"));
    k.def("svd", &svd, py::arg("wt").noconvert(), py::arg("vt"));
}

#endif
