"""dask.array over float128 chunks on the threaded scheduler: element-wise
results bit for bit as NumPy's on the whole array, reductions within the
bound of their order of additions (the chunked order differs from NumPy's)."""
from fractions import Fraction

import numpy as np
import pytest

import quadrel

da = pytest.importorskip("dask.array")

F128 = quadrel.float128
U2 = Fraction(2) ** -104  # 4 u^2, u = 2^-53: the bound of one double-double addition


def values(n: int, seed: int, low: float = -3.0, high: float = 3.0) -> np.ndarray:
    """n float128 values with full trailing parts."""
    rng = np.random.default_rng(seed)
    hi = rng.uniform(low, high, n)
    lo = hi * rng.uniform(-1.0, 1.0, n) * 2.0**-54
    rows = np.empty((n, 2))
    rows[:, 0] = hi + lo
    rows[:, 1] = lo - (rows[:, 0] - hi)
    return rows.view(F128).reshape(n)


def exact(v) -> Fraction:
    hi, lo = np.array([v], dtype=F128).view(np.float64)
    return Fraction(float(hi)) + Fraction(float(lo))


def exact_all(a: np.ndarray) -> list[Fraction]:
    rows = np.ascontiguousarray(a).reshape(-1).view(np.float64).reshape(-1, 2)
    return [Fraction(float(h)) + Fraction(float(lo)) for h, lo in rows]


def same_bits(got, want) -> bool:
    # a reduction to one number gives a Float128, which NumPy only reads as
    # float128 when told so
    got, want = np.asarray(got, dtype=F128), np.asarray(want, dtype=F128)
    return got.dtype == F128 and got.shape == want.shape and got.tobytes() == want.tobytes()


@pytest.fixture(scope="module")
def xy():
    x, y = values(1000, 1), values(1000, 2, 0.5, 4.0)
    return x, y, da.from_array(x, chunks=300), da.from_array(y, chunks=300)


ELEMENTWISE = [
    ("exp", lambda x, y: np.exp(x)),
    ("log", lambda x, y: np.log(y)),
    ("sin", lambda x, y: np.sin(x)),
    ("sqrt", lambda x, y: np.sqrt(y)),
    ("arctan2", lambda x, y: np.arctan2(x, y)),
    ("power", lambda x, y: np.power(y, x)),
    ("add", lambda x, y: x + y),
    ("subtract", lambda x, y: x - y),
    ("multiply", lambda x, y: x * y),
    ("divide", lambda x, y: x / y),
    ("negative abs", lambda x, y: -abs(x)),
    ("maximum", lambda x, y: np.maximum(x, y)),
    ("float64 operand", lambda x, y: x * 3.0 + y),
    ("floor fmod", lambda x, y: np.fmod(np.floor(x * 7.0), y)),
]


@pytest.mark.parametrize("name, f", ELEMENTWISE, ids=[e[0] for e in ELEMENTWISE])
def test_elementwise_bits(xy, name, f):
    x, y, dx, dy = xy
    lazy = f(dx, dy)
    assert lazy.dtype == F128
    assert same_bits(lazy.compute(scheduler="threads"), f(x, y))


def test_comparisons_and_predicates(xy):
    x, y, dx, dy = xy
    for f in (np.less, np.greater_equal, np.equal):
        assert (f(dx, dy).compute() == f(x, y)).all()
    assert (np.isfinite(dx / (dx - dx)).compute() == np.isfinite(x / (x - x))).all()


def sum_bound(a) -> Fraction:
    return max(len(a) - 1, 0) * U2 * sum(abs(v) for v in exact_all(a))


def test_sum_mean_prod(xy):
    x, _, dx, _ = xy
    lazy = dx.sum()
    assert lazy.dtype == F128
    got = lazy.compute(scheduler="threads")
    truth = sum(exact_all(x))
    assert isinstance(got, quadrel.Float128)
    assert abs(exact(got) - truth) <= sum_bound(x)
    # the mean adds one division (relative error below 4 u^2)
    n = len(x)
    for lazy_mean in (dx.mean(dtype=F128, keepdims=True), dx.mean(keepdims=True)):
        assert lazy_mean.dtype == F128
        mean = exact(lazy_mean.compute(scheduler="threads")[0])
        assert abs(mean - truth / n) <= sum_bound(x) / n + U2 * abs(truth / n)
    # a product of 1000 factors near 1: relative error grows by a few u^2 per factor
    factors = 1.0 + x * 2.0**-10
    p = exact(da.from_array(factors, chunks=300).prod().compute(scheduler="threads"))
    truth_p = Fraction(1)
    for v in exact_all(factors):
        truth_p *= v
    assert abs(p - truth_p) <= 4 * len(x) * U2 * abs(truth_p)


def test_mean_of_everything(xy):
    x, _, dx, _ = xy
    mean, truth = exact(dx.mean().compute()), sum(exact_all(x)) / len(x)
    assert abs(mean - truth) <= sum_bound(x) / len(x) + U2 * abs(truth)


def test_min_max_exact(xy):
    x, y, dx, dy = xy
    assert same_bits(dx.min().compute(), x.min())
    assert same_bits(dx.max().compute(), x.max())
    assert same_bits(dy.max(axis=0, keepdims=True).compute(), y.max(axis=0, keepdims=True))


def test_cumsum(xy):
    x, _, dx, _ = xy
    got = exact_all(dx.cumsum(axis=0).compute(scheduler="threads"))
    parts = exact_all(x)
    running, mags = Fraction(0), Fraction(0)
    for k, (g, v) in enumerate(zip(got, parts)):
        running += v
        mags += abs(v)
        assert abs(g - running) <= k * U2 * mags


def test_dot_and_matmul():
    a, b = values(60 * 40, 3).reshape(60, 40), values(40 * 30, 4).reshape(40, 30)
    da_a, da_b = da.from_array(a, chunks=(25, 15)), da.from_array(b, chunks=(15, 20))
    ea = [exact_all(row) for row in a]
    eb = [exact_all(col) for col in b.T]
    for lazy in (da_a @ da_b, da.dot(da_a, da_b)):
        got = lazy.compute(scheduler="threads")
        assert got.dtype == F128 and got.shape == (60, 30)
        for i in range(0, 60, 7):
            row = exact_all(got[i])
            for j in range(0, 30, 5):
                terms = [p * q for p, q in zip(ea[i], eb[j])]
                # each product and each addition errs by at most a few u^2
                bound = 2 * len(terms) * U2 * sum(abs(t) for t in terms)
                assert abs(row[j] - sum(terms)) <= bound


def test_meta_and_empty_chunks():
    # dask probes ufuncs and reductions with empty arrays of the dtype
    empty = da.from_array(values(0, 5), chunks=10)
    assert np.exp(empty).compute().shape == (0,)
    assert exact(empty.sum().compute()) == 0
    v = da.from_array(values(10, 6), chunks=4)
    assert v.sum(keepdims=True).compute().shape == (1,)


def cloudpickles_float128() -> bool:
    cloudpickle = pytest.importorskip("cloudpickle")
    try:
        return cloudpickle.loads(cloudpickle.dumps(quadrel.Float128(3))) == quadrel.Float128(3)
    except Exception:
        return False


def test_process_scheduler(xy):
    # chunks and results cross to worker processes and back as pickles
    x, y, dx, dy = xy
    got = (np.exp(dx) * dy).compute(scheduler="processes", num_workers=2)
    assert same_bits(got, np.exp(x) * y)


# the scheduler sends results back through cloudpickle, and a reduction's is a value
@pytest.mark.skipif(not cloudpickles_float128(), reason="Float128 values do not pickle through cloudpickle")
def test_process_scheduler_reductions(xy):
    x, y, dx, dy = xy
    lazy = {"sum": dx.sum(), "prod": (dx / 2).prod(), "max": dx.max(), "min": dy.min(), "dot": dx.dot(dy),
            "mean": dx.mean(keepdims=True), "matmul": dx[:64, None] @ dy[None, :64], "scaled": dx * quadrel.pi}
    for name, value in lazy.items():
        got = value.compute(scheduler="processes", num_workers=2)
        want = value.compute(scheduler="threads")
        assert same_bits(np.asarray(got, F128), np.asarray(want, F128)), name
