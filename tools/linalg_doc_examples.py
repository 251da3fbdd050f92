"""The worked examples of docs/linalg.md: errors of quadrel.linalg and of
NumPy's float64 routines against mpmath at 300 bits, on the stored float128
matrices (so the references are exact for what both libraries were given).

    python3 tools/linalg_doc_examples.py
"""
import mpmath
import numpy as np

import quadrel
from quadrel import linalg as L

mpmath.mp.prec = 300
DT = np.dtype(quadrel.float128)


def f128(x):
    return np.asarray(x, dtype=np.float64).astype(DT)


def mp(a):
    arr = np.asarray(a, dtype=DT)
    p = np.ascontiguousarray(arr.reshape(-1)).view(np.float64).reshape(arr.shape + (2,))
    if p.ndim == 2:
        return mpmath.matrix([[mpmath.mpf(v[0]) + mpmath.mpf(v[1])] for v in p])
    return mpmath.matrix([[mpmath.mpf(v[0]) + mpmath.mpf(v[1]) for v in row] for row in p])


def err(x, ref):
    x = mp(x) if np.asarray(x).dtype == DT else mpmath.matrix(np.asarray(x, dtype=float).tolist())
    return float(max(abs(v) for v in (x - ref)) / max(abs(v) for v in ref))


def hilbert(n):
    i = np.arange(n)
    return f128(1.0) / (f128(i[:, None] + i[None, :]) + f128(1.0))


print("## Hilbert systems H x = 1")
print("| n | kappa_1 | quadrel mixed | quadrel direct | NumPy float64 |")
for n in (6, 8, 10, 12, 14):
    h = hilbert(n)
    hm = mp(h)
    ref = mpmath.lu_solve(hm, mpmath.matrix([1] * n))
    kappa = mpmath.mnorm(hm, 1) * mpmath.mnorm(mpmath.inverse(hm), 1)
    ones = f128(np.ones(n))
    row = [err(L.solve(h, ones), ref), err(L.solve(h, ones, method="direct"), ref),
           err(np.linalg.solve(h.astype(np.float64), np.ones(n)), ref)]
    print(f"| {n} | {float(kappa):.1e} | " + " | ".join(f"{e:.1e}" for e in row) + " |")

print("## Vandermonde interpolation, 20 Chebyshev points, f = exp")
t = np.cos(np.pi * (np.arange(20) + 0.5) / 20)
v = f128(t)[:, None] ** f128(np.arange(20))[None, :]
f = np.exp(f128(t))
vm = mp(v)
ref = mpmath.lu_solve(vm, mp(f))
kappa = mpmath.mnorm(vm, 1) * mpmath.mnorm(mpmath.inverse(vm), 1)
print(f"kappa {float(kappa):.1e} quadrel {err(L.solve(v, f), ref):.1e} "
      f"float64 {err(np.linalg.solve(v.astype(np.float64), f.astype(np.float64)), ref):.1e}")

print("## Least-squares fit, degree 14 monomials, 60 points on [0, 1], f = exp")
x = np.linspace(0, 1, 60)
a = f128(x)[:, None] ** f128(np.arange(15))[None, :]
b = np.exp(f128(x))
am, bm = mp(a), mp(b)
ref = mpmath.lu_solve(am.T * am, am.T * bm)
coef = L.lstsq(a, b)[0]
coef64 = np.linalg.lstsq(a.astype(np.float64), b.astype(np.float64), rcond=None)[0]
print(f"quadrel {err(coef, ref):.1e} float64 {err(coef64, ref):.1e}")
exact = [1 / mpmath.factorial(k) for k in range(15)]
print("coefficient of x^14: least squares", mpmath.nstr(ref[14], 6), " Taylor 1/14!", mpmath.nstr(exact[14], 6),
      " quadrel", mpmath.nstr(mp(coef)[14], 6), " float64", f"{coef64[14]:.6g}")

print("## Eigenvalues of the 12 x 12 Hilbert matrix")
h = hilbert(12)
ev, _ = mpmath.eigsy(mp(h))
ev = sorted(ev[i] for i in range(12))
w = L.eigvalsh(h)
w64 = np.linalg.eigvalsh(h.astype(np.float64))
for i in range(3):
    print(f"lambda_{i}: exact {mpmath.nstr(ev[i], 8)}  quadrel rel err "
          f"{float(abs(mp(w)[i] - ev[i]) / ev[i]):.1e}  float64 {w64[i]:.8e} (rel err "
          f"{float(abs(w64[i] - ev[i]) / ev[i]):.1e})")
