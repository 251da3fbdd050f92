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

inline parts like(py::ssize_t rows, py::ssize_t cols) { return parts({rows, cols, (py::ssize_t)2}); }

inline parts copy_of(const parts &a) {
    parts out(std::vector<py::ssize_t>(a.shape(), a.shape() + a.ndim()));
    memcpy(out.mutable_data(), a.data(), sizeof(double) * (size_t)a.size());
    return out;
}

// r[i] = b[i] - a x[i] for the rows x[i] (k, n) and b[i] (k, m)
inline parts residual(const parts &a, const parts &x, const py::object &b_obj) {
    check_matrix(a, "a");
    check_matrix(x, "x");
    const size_t m = a.shape(0), n = a.shape(1), k = x.shape(0);
    if ((size_t)x.shape(1) != n) throw std::invalid_argument("x: length differs from a's columns");
    parts b;
    if (!b_obj.is_none()) {
        b = b_obj.cast<parts>();
        check_matrix(b, "b");
        if ((size_t)b.shape(0) != k || (size_t)b.shape(1) != m) throw std::invalid_argument("b: wrong shape");
    }
    parts r = like(k, m);
    const double *pa = a.data(), *px = x.data(), *pb = b_obj.is_none() ? nullptr : b.data();
    double *pr = r.mutable_data();
    {
        py::gil_scoped_release unlocked;
        quadrel_numpy::keep_fp_flags flags;
        for (size_t i = 0; i < k; ++i)
            quadrel_linalg_residual(pa, px + 2 * n * i, pb ? pb + 2 * m * i : nullptr, pr + 2 * m * i, m, n);
    }
    return r;
}

inline std::tuple<parts, py::array_t<int64_t>, int> lu(const parts &a) {
    check_matrix(a, "a");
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
    check_matrix(f, "lu");
    check_matrix(b, "b");
    const size_t n = f.shape(0), k = b.shape(0);
    if ((size_t)b.shape(1) != n || (size_t)piv.size() != n) throw std::invalid_argument("b: wrong shape");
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
    check_matrix(a, "a");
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

// vt: a float64-accurate basis of eigenvectors (rows) to start from, or None
inline std::tuple<parts, parts, int> eigh(const parts &a, const py::object &vt0) {
    check_matrix(a, "a");
    const size_t n = a.shape(0);
    parts work = copy_of(a), w({(py::ssize_t)n, (py::ssize_t)2}), vt;
    const bool from_basis = !vt0.is_none();
    if (from_basis) {
        vt = copy_of(vt0.cast<parts>());
    } else {
        vt = like((py::ssize_t)n, (py::ssize_t)n);
        memset(vt.mutable_data(), 0, sizeof(double) * (size_t)vt.size());
        for (size_t i = 0; i < n; ++i) vt.mutable_data()[2 * (i * n + i)] = 1.0;
    }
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
    parts wt = copy_of(wt0), s({(py::ssize_t)n, (py::ssize_t)2}), vt;
    const bool from_basis = !vt0.is_none();
    if (from_basis) {
        vt = copy_of(vt0.cast<parts>());
    } else {
        vt = like((py::ssize_t)n, (py::ssize_t)n);
        memset(vt.mutable_data(), 0, sizeof(double) * (size_t)vt.size());
        for (size_t i = 0; i < n; ++i) vt.mutable_data()[2 * (i * n + i)] = 1.0;
    }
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
    k.def("residual", &residual, py::arg("a").noconvert(), py::arg("x").noconvert(), py::arg("b"));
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
