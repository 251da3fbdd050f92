"""quadrel.linalg against mpmath at 300 bits on small matrices.

Inputs are float128 matrices whose exact values (hi + lo) mpmath reads, so
every reference is the exact answer for the stored matrix: random, Hilbert,
Vandermonde and rank-deficient cases, symmetric indefinite ones for eigh.
Forward errors are held to the bounds of docs/linalg.md; shapes, stacks,
errors and special values to np.linalg's behaviour on float64.
"""
import sys

import mpmath
import numpy as np
import pytest

import quadrel
from quadrel import linalg as L
from test_threads import progress_during

mpmath.mp.prec = 300
DT = np.dtype(quadrel.float128)


def f128(x):
    return np.asarray(x, dtype=np.float64).astype(DT)


def hilbert(n):
    i = np.arange(n)
    return f128(1.0) / (f128(i[:, None] + i[None, :]) + f128(1.0))


def vandermonde(n, m=None):
    t = f128(np.linspace(-1, 1, m or n))
    return t[:, None] ** f128(np.arange(n)[None, :])


def random_matrix(m, n, seed=0):
    rng = np.random.default_rng(seed)
    return f128(rng.standard_normal((m, n))) + f128(rng.standard_normal((m, n)) * 2.0**-60)


def rank_deficient():
    """6 x 4 of rank 3: the last column is exactly the sum of the first two."""
    rng = np.random.default_rng(3)
    a = rng.integers(-4, 5, (6, 3)).astype(float)
    return f128(np.hstack([a, a[:, :1] + a[:, 1:2]]))


def mp(a):
    """The exact values of a float128 array as an mpmath matrix (or number)."""
    arr = np.asarray(a, dtype=DT)
    p = np.ascontiguousarray(arr.reshape(-1)).view(np.float64).reshape(arr.shape + (2,))
    if p.ndim == 1:
        return mpmath.mpf(p[0]) + mpmath.mpf(p[1])
    if p.ndim == 2:
        return mpmath.matrix([[mpmath.mpf(v[0]) + mpmath.mpf(v[1])] for v in p])
    return mpmath.matrix([[mpmath.mpf(v[0]) + mpmath.mpf(v[1]) for v in row] for row in p])


def dev(m):
    """The largest magnitude of the entries of an mpmath matrix."""
    return max(abs(v) for v in m)


def rel_err(x, ref):
    """max |x - ref| / max |ref| over the entries."""
    d = mp(x) - ref if isinstance(ref, mpmath.matrix) else mp(x) - ref
    if isinstance(d, mpmath.matrix):
        return float(dev(d) / dev(ref))
    return float(abs(d) / abs(ref))


def cond1(a):
    m = mp(a)
    return float(mpmath.mnorm(m, 1) * mpmath.mnorm(mpmath.inverse(m), 1))


# ---- solve, inv, det -------------------------------------------------------


@pytest.mark.parametrize("n", [6, 8, 10, 12, 14])
@pytest.mark.parametrize("method", ["mixed", "direct"])
def test_solve_hilbert_within_stated_bounds(n, method):
    a = hilbert(n)
    b = f128(np.ones(n))
    kappa = cond1(a)
    err = rel_err(L.solve(a, b, method=method), mpmath.lu_solve(mp(a), mp(b)))
    assert err <= kappa * 1e-31
    if kappa < 1e15:
        assert err <= 1e-30


@pytest.mark.parametrize("a", [random_matrix(5, 5), vandermonde(7)], ids=["random", "vandermonde"])
def test_solve_inv_det_against_mpmath(a):
    b = random_matrix(len(a), 2, seed=1)
    kappa = cond1(a)
    assert rel_err(L.solve(a, b), mpmath.inverse(mp(a)) * mp(b)) <= kappa * 1e-31
    assert rel_err(L.inv(a), mpmath.inverse(mp(a))) <= kappa * 1e-31
    assert rel_err(L.inv(a, method="direct"), mpmath.inverse(mp(a))) <= kappa * 1e-31
    d = mpmath.det(mp(a))
    assert rel_err(L.det(a), d) <= kappa * 1e-31
    sign, logdet = L.slogdet(a)
    assert mp(sign) == mpmath.sign(d)
    assert abs(mp(logdet) - mpmath.log(abs(d))) <= kappa * 1e-31


def test_refinement_falls_back_to_the_double_double_factorisation(monkeypatch):
    calls = []
    direct = L._solve_direct
    monkeypatch.setattr(L, "_solve_direct", lambda *args: calls.append(1) or direct(*args))
    L.solve(hilbert(8), f128(np.ones(8)))  # kappa 3e10: refinement converges
    assert calls == []
    a = hilbert(14)  # kappa 5e19: float64 corrections cannot contract
    x = L.solve(a, f128(np.ones(14)))
    assert calls == [1]
    assert rel_err(x, mpmath.lu_solve(mp(a), mpmath.matrix([1] * 14))) <= cond1(a) * 1e-31


# ---- least squares, rank, pseudo-inverse -----------------------------------


def normal_equations(a, b):
    am, bm = mp(a), mp(b)
    return mpmath.lu_solve(am.T * am, am.T * bm)


@pytest.mark.parametrize("method", ["mixed", "direct"])
def test_lstsq_polynomial_fit_against_mpmath(method):
    a = vandermonde(10, 30)  # degree 9 fit on 30 points, kappa about 1e4..1e5
    b = f128(np.cos(np.linspace(-1, 1, 30) * 3))
    x, res, rank, s = L.lstsq(a, b, method=method)
    assert rank == 10 and x.shape == (10,) and s.shape == (10,)
    assert rel_err(x, normal_equations(a, b)) <= 1e-27
    r = mp(b) - mp(a) * mp(x)
    assert abs(mp(res[0]) - sum(v * v for v in r)) <= 1e-28 * abs(mp(res[0]))


def test_lstsq_rank_deficient_gives_the_minimum_norm_solution():
    a, b = rank_deficient(), f128(np.arange(6.0))
    x, res, rank, s = L.lstsq(a, b)
    assert rank == 3 and res.shape == (0,)
    am, xm = mp(a), mp(x)
    assert dev(am.T * (am * xm - mp(b))) <= 1e-28  # normal equations hold
    null = mpmath.matrix([1, 1, 0, -1])  # a @ null = 0 exactly
    assert abs((xm.T * null)[0]) <= 1e-28  # no component in the null space
    assert L.matrix_rank(a) == 3
    p = L.pinv(a)
    assert dev(am * mp(p) * am - am) <= 1e-28


def test_matrix_rank_sees_what_float64_cannot():
    a = f128([[1.0, 1.0], [1.0, 1.0]])
    a[1, 1] = a[1, 1] + f128(1e-20)
    assert L.matrix_rank(a) == 2 and np.linalg.matrix_rank(a.astype(np.float64)) == 1


# ---- factorisations ----------------------------------------------------------


def test_cholesky_of_hilbert_against_mpmath():
    a = hilbert(8)
    ref = mpmath.cholesky(mp(a))
    assert rel_err(L.cholesky(a), ref) <= cond1(a) * 1e-31
    assert rel_err(L.cholesky(a, upper=True), ref.T) <= cond1(a) * 1e-31


@pytest.mark.parametrize("shape", [(7, 4), (4, 7), (5, 5)])
@pytest.mark.parametrize("mode", ["reduced", "complete"])
def test_qr_is_orthonormal_and_reproduces_a(shape, mode):
    a = random_matrix(*shape)
    q, r = L.qr(a, mode)
    m, n = shape
    k = m if mode == "complete" else min(m, n)
    assert q.shape == (m, k) and r.shape == (k, n)
    assert np.all(np.tril(r.astype(np.float64), -1) == 0)
    qm = mp(q)
    assert dev(qm.T * qm - mpmath.eye(k)) <= 1e-30
    assert dev(qm * mp(r) - mp(a)) <= 1e-30
    assert np.array_equal(L.qr(a, "r").astype(np.float64), r.astype(np.float64)[: min(m, n)] if mode == "reduced" else r.astype(np.float64)[: min(m, n)])


@pytest.mark.parametrize("a", [random_matrix(6, 6) + random_matrix(6, 6).T, hilbert(8)], ids=["indefinite", "hilbert"])
def test_eigh_against_mpmath(a):
    w, v = L.eigh(a)
    ref, _ = mpmath.eigsy(mp(a))
    ref = sorted(ref[i] for i in range(len(a)))
    scale = max(mpmath.svd_r(mp(a), compute_uv=False))
    for wi, ri in zip(w, ref):
        assert abs(mp(wi) - ri) <= 1e-30 * scale
    vm = mp(v)
    # each vector takes part in 2 (n - 1) rotations a sweep, about two sweeps
    assert dev(vm.T * vm - mpmath.eye(len(a))) <= 8 * len(a) * 2.0**-104
    assert dev(mp(a) * vm - vm * mpmath.diag([mp(x) for x in w])) <= 8 * len(a) * 2.0**-104 * scale
    assert np.array_equal(L.eigvalsh(a).astype(np.float64), w.astype(np.float64))


def test_eigh_reads_one_triangle():
    a = random_matrix(4, 4)
    low = np.tril(a) + np.tril(a, -1).T
    up = np.triu(a) + np.triu(a, 1).T
    assert np.array_equal(L.eigvalsh(a).astype(np.float64), L.eigvalsh(low).astype(np.float64))
    assert np.array_equal(L.eigvalsh(a, "U").astype(np.float64), L.eigvalsh(up).astype(np.float64))


@pytest.mark.parametrize("a", [random_matrix(7, 4), random_matrix(4, 7), hilbert(6), rank_deficient()],
                         ids=["tall", "wide", "hilbert", "rank-deficient"])
@pytest.mark.parametrize("full", [True, False])
def test_svd_against_mpmath(a, full):
    u, s, vh = L.svd(a, full_matrices=full)
    m, n = a.shape
    k = min(m, n)
    assert u.shape == ((m, m) if full else (m, k)) and s.shape == (k,) and vh.shape == ((n, n) if full else (k, n))
    ref = mpmath.svd_r(mp(a), compute_uv=False)
    ref = sorted((ref[i] for i in range(k)), reverse=True)
    for si, ri in zip(s, ref):
        assert abs(mp(si) - ri) <= 1e-30 * ref[0]
    um, vm = mp(u), mp(vh)
    assert dev(um.T * um - mpmath.eye(u.shape[1])) <= 1e-30
    assert dev(vm * vm.T - mpmath.eye(vh.shape[0])) <= 1e-30
    sig = mpmath.zeros(u.shape[1], vh.shape[0])
    for i in range(k):
        sig[i, i] = mp(s[i])
    assert dev(um * sig * vm - mp(a)) <= 1e-30 * ref[0]
    assert np.array_equal(L.svd(a, compute_uv=False).astype(np.float64), s.astype(np.float64))


def test_svd_keeps_the_small_singular_values_of_graded_columns():
    """Columns scaled by 2^-20j: singular values down to 1e-24 of the largest
    (float64 gets the small ones to no digit), each to about 1e-29 of
    itself; and a 40 x 33 matrix, across the products' register blocks."""
    a = random_matrix(7, 5, seed=4) * f128(2.0 ** (-20 * np.arange(5)))[None, :]
    ref = mpmath.svd_r(mp(a), compute_uv=False)
    ref = sorted((ref[i] for i in range(5)), reverse=True)
    s = L.svd(a, compute_uv=False)
    for si, ri in zip(s, ref):
        assert abs(mp(si) - ri) <= 1e-29 * ri
    b = random_matrix(40, 33, seed=5)
    u, s, vh = L.svd(b, full_matrices=False)
    um, vm = mp(u), mp(vh)
    assert dev(um.T * um - mpmath.eye(33)) <= 1e-30
    assert dev(vm * vm.T - mpmath.eye(33)) <= 1e-30
    assert dev(um * mpmath.diag([mp(x) for x in s]) * vm - mp(b)) <= 1e-30 * float(s[0])


# ---- norms and condition numbers ---------------------------------------------

A_NORM = random_matrix(4, 3)


@pytest.mark.parametrize("ord", [None, "fro", "nuc", 1, -1, 2, -2, np.inf, -np.inf])
def test_matrix_norms_against_mpmath(ord):
    am = mp(A_NORM)
    cols = [sum(abs(am[i, j]) for i in range(4)) for j in range(3)]
    rows = [sum(abs(am[i, j]) for j in range(3)) for i in range(4)]
    s = mpmath.svd_r(am, compute_uv=False)
    ref = {None: mpmath.mnorm(am, "f"), "fro": mpmath.mnorm(am, "f"), "nuc": sum(s), 1: max(cols), -1: min(cols),
           2: max(s), -2: min(s), np.inf: max(rows), -np.inf: min(rows)}[ord]
    assert rel_err(L.norm(A_NORM, ord), ref) <= 1e-30


@pytest.mark.parametrize("ord", [None, 0, 1, 2, 3, np.inf, -np.inf])
def test_vector_norms_against_mpmath(ord):
    v = A_NORM[:, 0]
    vm = [mp(x) for x in v]
    ref = {None: mpmath.sqrt(sum(x * x for x in vm)), 2: mpmath.sqrt(sum(x * x for x in vm)), 0: 4,
           1: sum(abs(x) for x in vm), 3: mpmath.cbrt(sum(abs(x) ** 3 for x in vm)),
           np.inf: max(abs(x) for x in vm), -np.inf: min(abs(x) for x in vm)}[ord]
    assert rel_err(L.norm(v, ord), mpmath.mpf(ref)) <= 1e-30


def test_norm_axes_and_cond():
    x = random_matrix(3, 4)
    assert L.norm(x, axis=0).shape == (4,) and L.norm(x, axis=1, keepdims=True).shape == (3, 1)
    assert rel_err(L.norm(x, axis=0)[1], mpmath.sqrt(sum(mp(x[i, 1]) ** 2 for i in range(3)))) <= 1e-30
    a = hilbert(6)
    s = mpmath.svd_r(mp(a), compute_uv=False)
    assert rel_err(L.cond(a), max(s) / min(s)) <= 1e-20
    assert rel_err(L.cond(a, 1), mpmath.mpf(cond1(a))) <= 1e-20


# ---- stacks, shapes, errors, special values ----------------------------------


def test_stacks_broadcast_as_numpy():
    a = random_matrix(24, 4).reshape(2, 3, 4, 4)
    b = random_matrix(4, 2, seed=5)
    x = L.solve(a, b)
    assert x.shape == (2, 3, 4, 2)
    assert np.array_equal(x[1, 2].astype(np.float64), L.solve(a[1, 2], b).astype(np.float64))
    assert L.solve(a, b[:, 0]).shape == (2, 3, 4)
    assert L.inv(a).shape == a.shape and L.det(a).shape == (2, 3) and L.slogdet(a).sign.shape == (2, 3)
    assert L.eigh(a + np.swapaxes(a, -1, -2)).eigenvectors.shape == a.shape
    u, s, vh = L.svd(random_matrix(30, 4).reshape(2, 5, 3, 4), full_matrices=False)
    assert (u.shape, s.shape, vh.shape) == ((2, 5, 3, 3), (2, 5, 3), (2, 5, 3, 4))
    q, r = L.qr(random_matrix(12, 3).reshape(2, 6, 3))
    assert q.shape == (2, 6, 3) and r.shape == (2, 3, 3)
    assert L.cholesky(np.broadcast_to(hilbert(3), (2, 3, 3))).shape == (2, 3, 3)
    assert L.solve(f128(np.eye(3))[None], f128(np.ones(3))).shape == (1, 3)


SINGULAR = f128([[1.0, 2.0], [2.0, 4.0]])


@pytest.mark.parametrize("call", [
    lambda: L.solve(SINGULAR, f128([1.0, 1.0])),
    lambda: L.solve(SINGULAR, f128([1.0, 1.0]), method="direct"),
    lambda: L.inv(SINGULAR),
    lambda: L.cholesky(f128([[1.0, 2.0], [2.0, 1.0]])),
    lambda: L.inv(random_matrix(2, 3)),
    lambda: L.det(random_matrix(2, 3)),
    lambda: L.eigh(random_matrix(2, 3)),
    lambda: L.solve(f128([1.0, 2.0]), f128([1.0, 2.0])),
    lambda: L.svd(f128([[1.0, np.nan], [0.0, 1.0]])),
], ids=["solve", "solve-direct", "inv", "cholesky", "inv-shape", "det-shape", "eigh-shape", "1-d", "svd-nan"])
def test_linalg_errors_as_numpy(call):
    with pytest.raises(np.linalg.LinAlgError):
        call()


def test_singular_determinants_and_bad_arguments():
    assert mp(L.det(SINGULAR)) == 0
    sign, logdet = L.slogdet(SINGULAR)
    assert mp(sign) == 0 and mp(logdet) == -mpmath.inf
    with pytest.raises(TypeError):
        L.solve(np.eye(2, dtype=complex), np.ones(2))
    with pytest.raises(ValueError):
        L.solve(hilbert(2), f128([1.0, 1.0]), method="fast")


@pytest.mark.parametrize("bad", [np.nan, np.inf])
def test_nan_and_inf_propagate_as_numpy(bad):
    a = np.array([[2.0, 1.0], [1.0, bad]])
    ref = np.linalg.solve(a, np.ones(2))
    for method in ("mixed", "direct"):
        x = L.solve(f128(a), f128(np.ones(2)), method=method).astype(np.float64)
        assert np.array_equal(np.isnan(x), np.isnan(ref))
    assert mpmath.isnan(mp(L.det(f128([[1.0, np.nan], [0.0, 1.0]]))))
    assert np.isnan(L.inv(f128([[np.nan, 0.0], [0.0, 1.0]])).astype(np.float64)).any()


def test_kernels_release_the_interpreter_lock():
    """A second thread counts while one kernel call runs (the check of
    test_threads.py: no forced switches, so only a released lock lets it run)."""
    parts = np.ascontiguousarray(random_matrix(250, 250)).view(np.float64).reshape(250, 250, 2)
    previous = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        for _ in range(5):
            seen = progress_during(lambda: quadrel._linalg.lu(parts))
            if seen == 1000:
                break
    finally:
        sys.setswitchinterval(previous)
    assert seen == 1000


# ---- dask --------------------------------------------------------------------


def test_dask_least_squares_by_blocks_of_rows():
    da = pytest.importorskip("dask.array")
    a, b = vandermonde(5, 40), f128(np.linspace(0, 1, 40) ** 7)
    x, res, rank, s = L.lstsq(da.from_array(a, chunks=(10, 5)), da.from_array(b, chunks=10))
    ref = L.lstsq(a, b)
    assert rel_err(x.compute(), mp(ref[0])) <= 1e-29
    assert rel_err(res.compute()[0], mp(ref[1][0])) <= 1e-25 and rank.compute() == 5
    sq = random_matrix(6, 6)
    y = L.solve(da.from_array(sq, chunks=(3, 6)), da.from_array(f128(np.ones(6)), chunks=3))
    assert rel_err(y.compute(), mpmath.lu_solve(mp(sq), mpmath.matrix([1] * 6))) <= cond1(sq) * 1e-31
    with pytest.raises(ValueError, match="chunked along its rows only"):
        L.lstsq(da.from_array(a, chunks=(10, 2)), da.from_array(b, chunks=10))
