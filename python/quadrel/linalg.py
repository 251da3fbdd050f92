"""Linear algebra over float128 arrays, in double-double throughout.

The functions follow np.linalg: signatures, stacks of matrices (..., M, N)
broadcast against each other, LinAlgError on singular or non-positive-definite
input.  Every result is float128, correct to about the double-double unit
times the condition number of the problem (docs/linalg.md states the bounds).

solve, lstsq and inv work in mixed precision by default (method="mixed"): the
leading parts are factored in float64 by NumPy's LAPACK, and the solution is
refined with residuals computed beyond double-double precision (the partial
products split exactly and summed in three levels), each correction applied
through the float64 factors.  Refinement that stops contracting before the
corrections fall to the double-double unit (condition numbers beyond about
1e15, or a float64 factorisation that failed) falls back to the factorisation
in double-double (method="direct"), which can also be asked for directly.

The compiled kernels (quadrel._linalg, header quadrel_decompositions.h) run
with the interpreter lock released.
"""

from __future__ import annotations

from typing import Any, NamedTuple

import numpy as np

# the compiled kernels and the dtype's scalar type, as the package re-exports them
from . import _linalg as _k  # type: ignore[attr-defined]
from . import float128 as _float128

LinAlgError = np.linalg.LinAlgError

# The double-double unit, the default tolerance scale of matrix_rank, pinv
# and lstsq (float64's eps would discard singular values that double-double
# resolves).
EPS = 2.0**-104

# Refinement: converged when the correction falls below this fraction of the
# solution; stalled when a correction is more than half of the one before
# while still above _NOISE (the level where the extra-precise residual's own
# error, about 2^-150 n |A| |x|, keeps the corrections from shrinking).
_CONVERGED = 2.0**-106
_NOISE = 2.0**-96
_MAX_STEPS = 40


class EighResult(NamedTuple):
    eigenvalues: Any
    eigenvectors: Any


class QRResult(NamedTuple):
    Q: Any
    R: Any


class SVDResult(NamedTuple):
    U: Any
    S: Any
    Vh: Any


class SlogdetResult(NamedTuple):
    sign: Any
    logabsdet: Any


def _dt() -> Any:
    return np.dtype(_float128)


def _is_dask(a: Any) -> bool:
    return type(a).__module__.startswith("dask.array")


def _as_float128(a: Any, name: str = "a") -> Any:
    """a as a float128 array: float128 as it is, exact conversions only."""
    dt = _dt()
    x = np.asarray(a)
    if x.dtype == dt:
        return x
    if x.dtype.kind in "biu" or x.dtype in (np.float16, np.float32, np.float64):
        return x.astype(dt)
    if x.dtype.kind == "c":
        raise TypeError(f"{name}: complex arrays are not supported (received {x.dtype})")
    raise TypeError(f"{name}: expected a float128 array or one that converts to it exactly, received {x.dtype}")


def _parts(a: np.ndarray) -> Any:
    """The contiguous (..., 2) float64 parts of a float128 array."""
    a = np.ascontiguousarray(a)
    return a.view(np.float64).reshape(a.shape + (2,))


def _from_parts(p: np.ndarray) -> Any:
    p = np.ascontiguousarray(p, dtype=np.float64)
    return p.view(_dt()).reshape(p.shape[:-1])


def _hi(a: np.ndarray) -> Any:
    return _parts(a)[..., 0]


def _lift(x: Any) -> Any:
    """float64 values as float128 (exact)."""
    return np.asarray(x, dtype=np.float64).astype(_dt())


def _check_matrices(*arrays: np.ndarray) -> None:
    for a in arrays:
        if a.ndim < 2:
            raise LinAlgError(f"{a.ndim}-dimensional array given. Array must be at least two-dimensional")


def _check_square(*arrays: np.ndarray) -> None:
    for a in arrays:
        if a.shape[-1] != a.shape[-2]:
            raise LinAlgError("Last 2 dimensions of the array must be square")


def _finite(a: np.ndarray) -> bool:
    return bool(np.isfinite(_parts(a)).all())


def _max_abs(p: np.ndarray, axis: Any = None) -> Any:
    return np.max(np.abs(p), axis=axis, initial=0.0)


# ---- refinement ------------------------------------------------------------


class _Stalled(Exception):
    pass


def _verdict(rel: float, previous: float) -> bool:
    """True when refinement is done, False to go on; raises _Stalled.

    Done when the correction rel (relative to the solution) is below the
    double-double unit, or when the contraction rho = rel / previous predicts
    a next correction rho * rel below it (convergence is linear with rate
    about kappa * 1e-16).  Stalled when a correction is over half the one
    before, unless it is already at the residual's noise level."""
    if not np.isfinite(rel):
        raise _Stalled
    if previous <= 0:  # the first correction: nothing to compare with yet
        return rel <= _CONVERGED
    rho = rel / previous
    if rel <= _CONVERGED or (rho <= 0.5 and rho * rel <= _CONVERGED):
        return True
    if rho > 0.5:
        if rel <= _NOISE:
            return True
        raise _Stalled
    return False


def _refine(x: np.ndarray, step: Any) -> Any:
    """x (k, n) refined by x += step(x) until the corrections converge.

    Each row is a solution; raises _Stalled when the largest relative
    correction stops contracting above _NOISE or after _MAX_STEPS steps."""
    previous = 0.0
    for _ in range(_MAX_STEPS):
        d = step(x)
        x = x + _lift(d)
        scale = _max_abs(_hi(x), axis=-1)
        rel = float(np.max(np.where(scale > 0, _max_abs(d, axis=-1) / np.where(scale > 0, scale, 1),
                                    _max_abs(d, axis=-1))))
        if _verdict(rel, previous):
            return x
        previous = rel
    raise _Stalled


def _solve_direct(a: np.ndarray, bt: np.ndarray) -> Any:
    """rows of bt (k, n) solved with the double-double LU, then refined with
    the extra-precise residual through the same factors (a few steps)."""
    f, piv, info = _k.lu(_parts(a))
    if info:
        raise LinAlgError("Singular matrix")
    x = _from_parts(_k.lu_solve(f, piv, _parts(bt)))
    if not (_finite(a) and _finite(bt)):
        return x
    pa, pb = _parts(a), _parts(bt)
    for _ in range(3):
        r = _k.residual(pa, _parts(x), pb)
        d = _from_parts(_k.lu_solve(f, piv, r))
        x = x + d
        if _max_abs(_hi(d)) <= _CONVERGED * _max_abs(_hi(x)):
            break
    return x


# From this order on, the float64 corrections come from a 2 x 2 block
# factorisation (inverses of the leading block and of its Schur complement:
# about 1.2 n^3 flops, mostly matrix products, against 2.7 n^3 for the
# inverse and 0.67 n^3 for LAPACK's LU, which NumPy does not hand out).  It
# pivots only inside the blocks, so a refinement that stalls with it is
# tried again with the inverse before falling back to double-double.
_BLOCK_FROM = 256


class _BlockInverse:
    """Applies A^-1 (float64) to rows r by the block factorisation of A."""

    def __init__(self, a: np.ndarray) -> None:
        h = a.shape[0] // 2
        self.h = h
        self.a12, a21 = a[:h, h:], a[h:, :h]
        self.inv11 = np.linalg.inv(a[:h, :h])
        self.l21 = a21 @ self.inv11
        self.invs = np.linalg.inv(a[h:, h:] - self.l21 @ self.a12)
        if not (np.isfinite(self.inv11).all() and np.isfinite(self.invs).all()):
            raise LinAlgError("block factorisation failed")

    def __call__(self, r: np.ndarray) -> Any:
        h = self.h
        r1, r2 = r[..., :h], r[..., h:]
        x2 = (r2 - r1 @ self.l21.T) @ self.invs.T
        x1 = (r1 - x2 @ self.a12.T) @ self.inv11.T
        return np.concatenate([x1, x2], axis=-1)


class _Inverse:
    def __init__(self, a: np.ndarray) -> None:
        self.inv = np.linalg.inv(a)

    def __call__(self, r: np.ndarray) -> Any:
        return r @ self.inv.T


def _solve_mixed(a: np.ndarray, bt: np.ndarray) -> Any:
    """rows of bt solved by refinement through float64 factors of a's leading parts."""
    if not (_finite(a) and _finite(bt)):
        raise _Stalled
    pa, pb, a64 = _parts(a), _parts(bt), _hi(a)
    kinds: list[Any] = [_BlockInverse, _Inverse] if a.shape[-1] >= _BLOCK_FROM else [_Inverse]
    for kind in kinds:
        try:
            apply = kind(a64)
            x0 = _lift(apply(_hi(bt)))
            return _refine(x0, lambda x, apply=apply: apply(_k.residual(pa, _parts(x), pb)[..., 0]))
        except (LinAlgError, _Stalled):
            continue
    raise _Stalled


def _solve_one(a: np.ndarray, bt: np.ndarray, method: str) -> Any:
    if a.shape[-1] == 0:
        return bt.copy()
    if method == "mixed":
        try:
            return _solve_mixed(a, bt)
        except _Stalled:
            pass
    return _solve_direct(a, bt)


def _check_method(method: str) -> None:
    if method not in ("mixed", "direct"):
        raise ValueError(f"method: expected 'mixed' or 'direct', received {method!r}")


def solve(a: Any, b: Any, *, method: str = "mixed") -> Any:
    """Solution of a x = b, as np.linalg.solve (b of ndim 1 is one vector).

    method="mixed": float64 factors and refinement in double-double, falling
    back to "direct" (double-double LU with partial pivoting) when refinement
    does not converge."""
    _check_method(method)
    if _is_dask(a) or _is_dask(b):
        return _dask_lstsq(a, b, method, square=True)[0]
    a, b = _as_float128(a), _as_float128(b, "b")
    _check_matrices(a)
    _check_square(a)
    vector = b.ndim == 1
    bm = b[:, None] if vector else b
    if bm.shape[-2] != a.shape[-1]:
        raise ValueError(f"solve: b has {bm.shape[-2]} rows, a has {a.shape[-1]} (shapes {a.shape}, {b.shape})")
    batch = np.broadcast_shapes(a.shape[:-2], bm.shape[:-2])
    a = np.broadcast_to(a, batch + a.shape[-2:])
    bm = np.broadcast_to(bm, batch + bm.shape[-2:])
    out = np.empty(batch + bm.shape[-2:], dtype=_dt())
    for i in np.ndindex(*batch):
        out[i] = _solve_one(a[i], np.ascontiguousarray(bm[i].T), method).T
    return out[..., 0] if vector else out


def inv(a: Any, *, method: str = "mixed") -> Any:
    """The inverse of a (stacks too), as np.linalg.inv; method as for solve."""
    _check_method(method)
    a = _as_float128(a)
    _check_matrices(a)
    _check_square(a)
    n = a.shape[-1]
    out = np.empty(a.shape, dtype=_dt())
    eye = np.eye(n, dtype=_dt())
    for i in np.ndindex(*a.shape[:-2]):
        out[i] = _solve_one(a[i], eye, method).T
    return out


# ---- determinants ----------------------------------------------------------


def _lu_diagonal(a: np.ndarray) -> tuple[np.ndarray, int]:
    """The diagonal of U and the sign of the row permutation."""
    n = a.shape[-1]
    f, piv, _ = _k.lu(_parts(a))
    sign = -1 if int(np.count_nonzero(piv != np.arange(n))) % 2 else 1
    return _from_parts(np.ascontiguousarray(f[np.arange(n), np.arange(n)])), sign


def det(a: Any) -> Any:
    """Determinant from the double-double LU, as np.linalg.det."""
    a = _as_float128(a)
    _check_matrices(a)
    _check_square(a)
    out = np.empty(a.shape[:-2], dtype=_dt())
    for i in np.ndindex(*a.shape[:-2]):
        d, sign = _lu_diagonal(a[i])
        p = np.prod(d) if d.size else _lift(1.0)
        out[i] = -p if sign < 0 else p
    return out[()] if out.ndim == 0 else out


def slogdet(a: Any) -> SlogdetResult:
    """Sign and log |det| from the double-double LU, as np.linalg.slogdet."""
    a = _as_float128(a)
    _check_matrices(a)
    _check_square(a)
    sign = np.empty(a.shape[:-2], dtype=_dt())
    logdet = np.empty(a.shape[:-2], dtype=_dt())
    for i in np.ndindex(*a.shape[:-2]):
        d, s = _lu_diagonal(a[i])
        hi = _hi(d)
        if np.isnan(hi).any():
            sign[i], logdet[i] = _lift(np.nan), _lift(np.nan)
        elif (hi == 0).any():
            sign[i], logdet[i] = _lift(0.0), _lift(-np.inf)
        else:
            s *= -1 if int(np.count_nonzero(hi < 0)) % 2 else 1
            sign[i] = _lift(float(s))
            logdet[i] = np.sum(np.log(np.abs(d))) if d.size else _lift(0.0)
    if sign.ndim == 0:
        return SlogdetResult(sign[()], logdet[()])
    return SlogdetResult(sign, logdet)


# ---- factorisations --------------------------------------------------------


def cholesky(a: Any, /, *, upper: bool = False) -> Any:
    """Cholesky factor L (or L^T with upper=True) from a's lower triangle."""
    a = _as_float128(a)
    _check_matrices(a)
    _check_square(a)
    out = np.empty(a.shape, dtype=_dt())
    for i in np.ndindex(*a.shape[:-2]):
        l, info = _k.cholesky(_parts(a[i]))
        if info:
            raise LinAlgError("Matrix is not positive definite")
        out[i] = _from_parts(l)
    return np.swapaxes(out, -1, -2) if upper else out


def _qr_one(a: Any, mode: str) -> tuple[Any, Any]:
    m, n = a.shape
    k = min(m, n)
    f, tau = _k.qr(_parts(np.ascontiguousarray(a.T)))
    rows = m if mode == "complete" else k
    r = np.triu(_from_parts(f).T[:rows])
    if mode == "r":
        return None, r
    q = _from_parts(_k.qr_form_qt(f, tau, rows)).T
    return q, r


def qr(a: Any, mode: str = "reduced") -> Any:
    """Householder QR, as np.linalg.qr: modes 'reduced', 'complete' and 'r'."""
    if mode not in ("reduced", "complete", "r"):
        raise ValueError(f"mode: expected 'reduced', 'complete' or 'r', received {mode!r}")
    a = _as_float128(a)
    _check_matrices(a)
    m, n = a.shape[-2:]
    rows = m if mode == "complete" else min(m, n)
    q_out = np.empty(a.shape[:-2] + (m, rows), dtype=_dt())
    r_out = np.empty(a.shape[:-2] + (rows, n), dtype=_dt())
    for i in np.ndindex(*a.shape[:-2]):
        q, r = _qr_one(a[i], mode)
        r_out[i] = r
        if q is not None:
            q_out[i] = q
    return r_out if mode == "r" else QRResult(q_out, r_out)


def _symmetric(a: np.ndarray, uplo: str) -> Any:
    low = np.tril(a) if uplo == "L" else np.triu(a)
    return low + np.swapaxes(np.tril(low, -1) if uplo == "L" else np.triu(low, 1), -1, -2)


def _eigh_one(a: np.ndarray) -> tuple[np.ndarray, np.ndarray]:
    n = a.shape[-1]
    if n == 0:
        return np.empty(0, _dt()), np.empty((0, 0), _dt())
    _, v0 = np.linalg.eigh(_hi(a))  # float64 start; its errors for NaN input
    w, vt, sweeps = _k.eigh(_parts(a), _parts(_lift(np.ascontiguousarray(v0.T))))
    if sweeps < 0:
        raise LinAlgError("Eigenvalues did not converge")
    w, vt = _from_parts(w), _from_parts(vt)
    order = np.argsort(_hi(w), kind="stable")
    return w[order], vt[order].T


def eigh(a: Any, UPLO: str = "L") -> EighResult:
    """Eigenvalues (ascending) and eigenvectors of symmetric matrices, as
    np.linalg.eigh: Jacobi rotations in double-double from a float64
    eigenbasis."""
    if UPLO not in ("L", "U"):
        raise ValueError("UPLO argument must be 'L' or 'U'")
    a = _as_float128(a)
    _check_matrices(a)
    _check_square(a)
    a = _symmetric(a, UPLO)
    n = a.shape[-1]
    w = np.empty(a.shape[:-1], dtype=_dt())
    v = np.empty(a.shape, dtype=_dt())
    for i in np.ndindex(*a.shape[:-2]):
        w[i], v[i] = _eigh_one(np.ascontiguousarray(a[i])) if n else (w[i], v[i])
    return EighResult(w, v)


def eigvalsh(a: Any, UPLO: str = "L") -> Any:
    """Eigenvalues of symmetric matrices, ascending, as np.linalg.eigvalsh."""
    return eigh(a, UPLO).eigenvalues


def _complete_columns(u: np.ndarray, keep: np.ndarray, total: int) -> Any:
    """u (m, k) with its columns outside `keep` replaced, and columns added up
    to `total`, by an orthonormal completion of the kept ones (their
    complete Householder QR)."""
    m = u.shape[0]
    kept = u[:, keep]
    q, _ = _qr_one(np.ascontiguousarray(kept), "complete")
    assert q is not None
    extra = q[:, kept.shape[1]:]
    out = np.empty((m, total), dtype=_dt())
    out[:, : u.shape[1]] = u
    missing = [j for j in range(u.shape[1]) if not keep[j]] + list(range(u.shape[1], total))
    for j, col in zip(missing, range(extra.shape[1])):
        out[:, j] = extra[:, col]
    return out


def _svd_one(a: np.ndarray, full: bool, uv: bool) -> tuple[Any, np.ndarray, Any]:
    m, n = a.shape
    if m < n:
        u, s, vh = _svd_one(np.ascontiguousarray(a.T), full, uv)
        return (vh.T if uv else None), s, (u.T if uv else None)
    if n == 0:
        return np.eye(m, m if full else 0, dtype=_dt()), np.empty(0, _dt()), np.empty((0, 0), _dt())
    _, _, vh0 = np.linalg.svd(_hi(a), full_matrices=False)  # float64 start; its errors for NaN input
    wt, s, vt, sweeps = _k.svd(_parts(np.ascontiguousarray(a.T)), _parts(_lift(np.ascontiguousarray(vh0[:n]))))
    if sweeps < 0:
        raise LinAlgError("SVD did not converge")
    wt, s, vt = _from_parts(wt), _from_parts(s), _from_parts(vt)
    order = np.argsort(-_hi(s), kind="stable")
    s, wt, vt = s[order], wt[order], vt[order]
    if not uv:
        return None, s, None
    nonzero = _hi(s) > 0
    safe = np.where(nonzero, s, _lift(1.0))
    u = (wt / safe[:, None]).T
    if (full and m > n) or not nonzero.all():
        u = _complete_columns(u, nonzero, m if full else n)
    return u, s, vt


def svd(a: Any, full_matrices: bool = True, compute_uv: bool = True, hermitian: bool = False) -> Any:
    """Singular value decomposition, as np.linalg.svd: one-sided Jacobi in
    double-double from a float64 basis of right singular vectors, refined by
    matrix products first (docs/linalg.md, "How svd works").
    (hermitian is accepted and ignored: the general method serves.)"""
    a = _as_float128(a)
    _check_matrices(a)
    m, n = a.shape[-2:]
    k = min(m, n)
    s_out = np.empty(a.shape[:-2] + (k,), dtype=_dt())
    if compute_uv:
        u_out = np.empty(a.shape[:-2] + (m, m if full_matrices else k), dtype=_dt())
        v_out = np.empty(a.shape[:-2] + (n if full_matrices else k, n), dtype=_dt())
    for i in np.ndindex(*a.shape[:-2]):
        u, s, vh = _svd_one(np.ascontiguousarray(a[i]), full_matrices, compute_uv)
        s_out[i] = s
        if compute_uv:
            u_out[i], v_out[i] = u, vh
    return SVDResult(u_out, s_out, v_out) if compute_uv else s_out


def svdvals(x: Any, /) -> Any:
    return svd(x, compute_uv=False)


# ---- least squares ---------------------------------------------------------


def _lstsq_mixed(a: np.ndarray, bt: np.ndarray) -> Any:
    """Full column rank, m >= n: Björck's refinement of the augmented system
    [I A; A^T 0] [r; x] = [b; 0], each correction through the float64 QR of
    a's leading parts, residuals in extra precision."""
    if not (_finite(a) and _finite(bt)):
        raise _Stalled
    a64 = _hi(a)
    q1, r64 = np.linalg.qr(a64)
    try:
        rinv = np.linalg.inv(r64)
    except LinAlgError:
        raise _Stalled from None
    pa, pat, pb = _parts(a), _parts(np.ascontiguousarray(a.T)), _parts(bt)
    x = _lift((_hi(bt) @ q1) @ rinv.T)
    r = _from_parts(_k.residual(pa, _parts(x), pb))
    previous = 0.0
    for _ in range(_MAX_STEPS):
        f = _k.residual(pa, _parts(x), pb, _parts(r))[..., 0]  # b - r - A x, one extra-precise sum
        g = _k.residual(pat, _parts(r), None)[..., 0]
        h = g @ rinv
        d1h = f @ q1 - h
        dx = d1h @ rinv.T
        x, r = x + _lift(dx), r + _lift(f - d1h @ q1.T)
        rel = float(_max_abs(dx) / max(_max_abs(_hi(x)), np.finfo(float).tiny))
        if _verdict(rel, previous):
            return x
        previous = rel
    raise _Stalled


def _lstsq_qr_direct(a: np.ndarray, bt: np.ndarray) -> Any:
    """Full column rank, m >= n: x = R^-1 (Q^T b)[:n] from the double-double QR."""
    n = a.shape[1]
    f, tau = _k.qr(_parts(np.ascontiguousarray(a.T)))
    c = _from_parts(_k.qr_apply_qt(f, tau, _parts(bt)))[:, :n]
    r = np.triu(_from_parts(f).T[:n])
    return _solve_direct(r, np.ascontiguousarray(c))


def lstsq(a: Any, b: Any, rcond: Any = None, *, method: str = "mixed") -> Any:
    """Least-squares solution, as np.linalg.lstsq: (x, residuals, rank, s).

    Full column rank (m >= n, every singular value above rcond * s_max):
    refinement in mixed precision (method="mixed", falling back to the
    double-double QR) or the double-double QR (method="direct").  Otherwise
    the minimum-norm solution from the double-double SVD.  rcond defaults to
    max(m, n) * EPS, the double-double unit."""
    _check_method(method)
    if _is_dask(a) or _is_dask(b):
        return _dask_lstsq(a, b, method, square=False)
    a, b = _as_float128(a), _as_float128(b, "b")
    if a.ndim != 2:
        raise LinAlgError(f"{a.ndim}-dimensional array given. Array must be two-dimensional")
    vector = b.ndim == 1
    bm = b[:, None] if vector else b
    if bm.ndim != 2 or bm.shape[0] != a.shape[0]:
        raise LinAlgError("Incompatible dimensions")
    m, n = a.shape
    rcond = max(m, n) * EPS if rcond is None else rcond
    u, s, vh = svd(a, full_matrices=False)
    big = _hi(s) > rcond * (_hi(s)[0] if s.size else 0)
    rank = int(np.count_nonzero(big))
    bt = np.ascontiguousarray(bm.T)
    if rank == n and m >= n > 0:
        x = None
        if method == "mixed":
            try:
                x = _lstsq_mixed(a, bt)
            except _Stalled:
                x = None
        if x is None:
            x = _lstsq_qr_direct(a, bt)
        x = x.T
    else:
        inv_s = np.where(big, _lift(1.0) / np.where(big, s, _lift(1.0)), _lift(0.0))
        x = vh.T @ ((u.T @ bm) * inv_s[:, None])
    if rank == n and m > n:
        r = _from_parts(_k.residual(_parts(a), _parts(np.ascontiguousarray(x.T)), _parts(bt)))
        residuals = np.sum(r * r, axis=-1)
    else:
        residuals = np.empty(0, dtype=_dt())
    return (x[:, 0] if vector else x), residuals, rank, s



# ---- norms, condition, rank, pseudo-inverse --------------------------------


def _vector_norm(x: np.ndarray, ord: Any, axis: Any, keepdims: bool) -> Any:
    ax = np.abs(x)
    if ord is None or ord == 2:
        scale = np.max(ax, axis=axis, keepdims=True, initial=_lift(0.0))
        safe = np.where(_hi(scale) > 0, scale, _lift(1.0))
        y = ax / safe
        out = np.sqrt(np.sum(y * y, axis=axis, keepdims=True)) * scale
    elif ord == np.inf:
        out = np.max(ax, axis=axis, keepdims=True)
    elif ord == -np.inf:
        out = np.min(ax, axis=axis, keepdims=True)
    elif ord == 0:
        out = _lift(np.count_nonzero(_hi(x) != 0, axis=axis, keepdims=True).astype(np.float64))
    elif ord == 1:
        out = np.sum(ax, axis=axis, keepdims=True)
    else:
        p = _lift(float(ord))
        out = np.power(np.sum(np.power(ax, p), axis=axis, keepdims=True), _lift(1.0) / p)
    return out if keepdims else np.squeeze(out, axis=axis)


def _matrix_norm(x: np.ndarray, ord: Any, axes: tuple[int, int], keepdims: bool) -> Any:
    r, c = axes
    ax = np.abs(x)
    if ord in (None, "fro", "f"):
        out = _vector_norm(x, None, axes, True)
    elif ord in (2, -2, "nuc"):
        s = svd(np.moveaxis(x, axes, (-2, -1)), compute_uv=False)
        v = np.max(s, axis=-1) if ord == 2 else np.min(s, axis=-1) if ord == -2 else np.sum(s, axis=-1)
        out = np.expand_dims(v, axes)
    elif ord in (1, -1):
        sums = np.sum(ax, axis=r, keepdims=True)
        out = (np.max if ord == 1 else np.min)(sums, axis=c, keepdims=True)
    elif ord in (np.inf, -np.inf):
        sums = np.sum(ax, axis=c, keepdims=True)
        out = (np.max if ord == np.inf else np.min)(sums, axis=r, keepdims=True)
    else:
        raise ValueError("Invalid norm order for matrices.")
    return out if keepdims else np.squeeze(out, axis=axes)


def norm(x: Any, ord: Any = None, axis: Any = None, keepdims: bool = False) -> Any:
    """Vector and matrix norms, as np.linalg.norm."""
    x = _as_float128(x, "x")
    if axis is None:
        if ord is None:
            return _vector_norm(x.ravel(), None, 0, False) if not keepdims else _vector_norm(x, None, tuple(range(x.ndim)), True)
        if x.ndim == 1:
            return _vector_norm(x, ord, 0, keepdims)
        if x.ndim == 2:
            return _matrix_norm(x, ord, (0, 1), keepdims)
        raise ValueError("Improper number of dimensions to norm.")
    if isinstance(axis, int):
        return _vector_norm(x, ord, axis % x.ndim, keepdims)
    if len(axis) == 2:
        a0, a1 = (axis[0] % x.ndim, axis[1] % x.ndim)
        if a0 == a1:
            raise ValueError("Duplicate axes given.")
        return _matrix_norm(x, ord, (a0, a1), keepdims)
    raise ValueError("Improper number of dimensions to norm.")


def cond(x: Any, p: Any = None) -> Any:
    """Condition number, as np.linalg.cond."""
    x = _as_float128(x, "x")
    _check_matrices(x)
    if p in (None, 2, -2):
        s = svd(x, compute_uv=False)
        big, small = s[..., 0], s[..., -1]
        return big / small if p != -2 else small / big
    _check_square(x)
    return norm_stack(x, p) * norm_stack(inv(x), p)


def norm_stack(x: np.ndarray, ord: Any) -> Any:
    return norm(x, ord, axis=(-2, -1))


def matrix_rank(A: Any, tol: Any = None, hermitian: bool = False, *, rtol: Any = None) -> Any:
    """Rank by singular values, as np.linalg.matrix_rank (default tolerance
    s_max * max(M, N) * EPS, the double-double unit)."""
    A = _as_float128(A, "A")
    if A.ndim < 2:
        return int(not (_hi(A) == 0).all())
    s = svd(A, compute_uv=False)
    smax = _hi(s)[..., :1] if s.shape[-1] else np.zeros(s.shape[:-1] + (1,))
    if tol is None:
        r = max(A.shape[-2:]) * EPS if rtol is None else np.asarray(rtol, dtype=np.float64)[..., None]
        tol = smax * r
    else:
        tol = np.asarray(_hi(_as_float128(tol, "tol")) if not np.isscalar(tol) else tol, dtype=np.float64)[..., None]
    ranks = np.count_nonzero(_hi(s) > tol, axis=-1)
    return ranks if np.ndim(ranks) else int(ranks)


def pinv(a: Any, rcond: Any = None, hermitian: bool = False, *, rtol: Any = None) -> Any:
    """Moore-Penrose pseudo-inverse from the double-double SVD, as
    np.linalg.pinv (default cut-off max(M, N) * EPS * s_max)."""
    a = _as_float128(a)
    _check_matrices(a)
    m, n = a.shape[-2:]
    cut = rcond if rcond is not None else rtol if rtol is not None else max(m, n) * EPS
    out = np.empty(a.shape[:-2] + (n, m), dtype=_dt())
    for i in np.ndindex(*a.shape[:-2]):
        u, s, vh = svd(a[i], full_matrices=False)
        big = _hi(s) > cut * (_hi(s)[0] if s.size else 0)
        inv_s = np.where(big, _lift(1.0) / np.where(big, s, _lift(1.0)), _lift(0.0))
        out[i] = (vh.T * inv_s[None, :]) @ u.T
    return out


# ---- dask ------------------------------------------------------------------


def _block_reduce(ab: np.ndarray, bb: np.ndarray) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    """One block of rows: (R_i, the first n entries of Q_i^T b_i, and the sum
    of squares of the others, which the reduced problem no longer sees)."""
    ab, bb = _as_float128(ab), _as_float128(bb, "b")
    m, n = ab.shape
    f, tau = _k.qr(_parts(np.ascontiguousarray(ab.T)))
    c = _from_parts(_k.qr_apply_qt(f, tau, _parts(np.ascontiguousarray(bb.T))))
    k = min(m, n)
    r = np.zeros((n, n), dtype=_dt())
    r[:k] = np.triu(_from_parts(f).T[:k])
    head = np.zeros((bb.shape[1], n), dtype=_dt())
    head[:, :k] = c[:, :k]
    tail = c[:, k:]
    return r, head.T, np.sum(tail * tail, axis=-1)


def _block_combine(blocks: list[Any], method: str, square: bool, m: int) -> Any:
    rs = np.concatenate([blk[0] for blk in blocks])
    cs = np.concatenate([blk[1] for blk in blocks])
    rest = sum(blk[2] for blk in blocks)
    x, res, rank, s = lstsq(rs, cs, method=method)
    n = rs.shape[1]
    if square and rank < n:
        raise LinAlgError("Singular matrix")
    if rank == n and m > n:
        res = res + rest
    return x, res, rank, s


def _dask_lstsq(a: Any, b: Any, method: str, square: bool) -> Any:
    """Tall-skinny least squares on dask arrays: a QR of every block of rows
    (R_i, Q_i^T b_i) in double-double, then the stacked R_i solved as one
    small problem.  a must be split along its rows only."""
    import dask.array as da
    from dask.delayed import delayed

    a = da.asarray(a)  # type: ignore[no-untyped-call]
    b = da.asarray(b)  # type: ignore[no-untyped-call]
    if a.ndim != 2 or a.numblocks[1] != 1:
        raise ValueError("quadrel.linalg on dask arrays: a must be a 2-d array chunked along its rows only "
                         f"(received {a.ndim}-d with {a.numblocks} blocks); rechunk with a.rechunk({{1: -1}})")
    m, n = a.shape
    if square and m != n:
        raise LinAlgError("Last 2 dimensions of the array must be square")
    vector = b.ndim == 1
    bm = (b[:, None] if vector else b).rechunk((a.chunks[0], -1))
    if bm.shape[0] != m:
        raise LinAlgError("Incompatible dimensions")
    blocks = [delayed(_block_reduce)(ab, bb)
              for ab, bb in zip(a.to_delayed().ravel(), bm.to_delayed().ravel())]
    result = delayed(_block_combine, nout=4)(blocks, method, square, m)
    k = bm.shape[1]
    dt = _dt()
    x = da.from_delayed(result[0], shape=(n, k), dtype=dt)  # type: ignore[no-untyped-call]
    if vector:
        x = x[:, 0]
    if square:
        return x, None, None, None
    return x, result[1], result[2], result[3]


__all__ = [
    "EPS", "LinAlgError", "cholesky", "cond", "det", "eigh", "eigvalsh", "inv", "lstsq", "matrix_rank",
    "norm", "pinv", "qr", "slogdet", "solve", "svd", "svdvals",
]
