"""Reductions, sorting and products of float128 arrays against exact sums.

The bounds are the ones docs/numpy.md states: a sum of n terms is within
(n - 1) 2^-104 sum|x_i| of the exact sum, a dot product of n terms within
(n + 1) 2^-104 sum|a_i b_i|, a product of n factors within (n - 1) 2^-103
relative.  The exact references are fractions (sums, products) and mpmath at
400 bits (dot and matrix products).
"""

import math
from fractions import Fraction

import mpmath
import numpy as np
import pytest

import quadrel
from quadrel import Float128 as F

Q = quadrel.float128
U = Fraction(1, 2**104)


def exact(x):
    hi, lo = np.array([x], Q).view(np.float64)
    return Fraction(hi) + Fraction(lo)


def random_values(rng, n, spread=30):
    """Normalised pairs of both signs over 10^-spread .. 10^spread (sums cancel)."""
    hi = rng.choice([-1.0, 1.0], n) * 10.0 ** rng.uniform(-spread, spread, n)
    lo = hi * 2.0**-53 * rng.uniform(-1.0, 1.0, n)
    s = hi + lo
    rows = np.stack([s, lo - (s - hi)], axis=-1)
    return np.ascontiguousarray(rows).view(Q)[:, 0]


def bits(a):
    """The bits of a float128 array or of a Float128."""
    return np.array(a, dtype=Q, ndmin=1).view(np.uint64)


@pytest.mark.parametrize("n", [1, 2, 7, 1000, 20_000])
def test_sum_is_within_the_stated_bound(n):
    x = random_values(np.random.default_rng(n), n)
    values = [exact(v) for v in x]
    bound = (n - 1) * U * sum(abs(v) for v in values)
    assert abs(exact(x.sum()) - sum(values)) <= bound
    # strided and along an axis: each column on its own
    m = x[: n - n % 4].reshape(-1, 4) if n >= 4 else x.reshape(1, -1)
    cols = m.sum(axis=0)
    for j in range(m.shape[1]):
        col = [exact(v) for v in m[:, j]]
        assert abs(exact(cols[j]) - sum(col)) <= (len(col) - 1) * U * sum(abs(v) for v in col)
    assert abs(exact(x[::-2].sum()) - sum(values[::-2])) <= bound


def test_sum_options():
    x = np.arange(10, dtype=Q)
    assert x.sum(where=x > 4) == F(35.0)
    assert x.sum(initial=F(0.5)) == F(45.5)
    assert np.zeros(0, Q).sum() == F(0.0)
    assert np.sum(np.arange(6.0), dtype=Q) == F(15.0)
    out = np.zeros((), Q)
    np.add.reduce(x, out=out)
    assert out[()] == F(45.0)
    # a sum whose float64 form loses the 1.0 (exact in double-double in any order)
    y = np.array([F(1e20), F(1.0), F(-1e20), F(0.5)], dtype=Q)
    assert y.sum() == F(1.5) and y.astype(np.float64).sum() == 0.5


def test_mean_along_an_axis_and_with_kept_dimensions():
    x = random_values(np.random.default_rng(5), 600).reshape(200, 3)
    means = x.mean(axis=0)
    assert means.dtype == Q
    for j in range(3):
        col = [exact(v) for v in x[:, j]]
        target = sum(col) / 200
        bound = 199 * U * sum(abs(v) for v in col) / 200 + abs(target) * 8 * U
        assert abs(exact(means[j]) - target) <= bound
    assert x.mean(keepdims=True).shape == (1, 1)
    assert np.array_equal(bits(x.mean(keepdims=True)[0, 0]), bits(x.sum(keepdims=True)[0, 0] / F(600.0)))


def test_mean_over_every_element_is_one_float128():
    # NumPy's mean divides a single summed value, a float128 scalar, by the
    # count in Python: the same double-double division as on arrays
    x = random_values(np.random.default_rng(6), 60).reshape(4, 15)
    want = bits(x.mean(keepdims=True)[0, 0])
    for got in (x.mean(), np.mean(x), x.mean(axis=(0, 1)), x.mean(axis=(-1, 0)), x.ravel().mean(axis=0)):
        assert type(got) is Q and np.array_equal(bits(got), want)
    assert np.mean(x, dtype=np.float64) == np.mean(x.astype(np.float64))
    with pytest.warns(RuntimeWarning):
        assert quadrel.isnan(np.zeros(0, Q).mean())


def test_product_is_within_the_stated_bound():
    rng = np.random.default_rng(9)
    x = random_values(rng, 200, spread=1)
    p = Fraction(1)
    for v in x:
        p *= exact(v)
    assert abs(exact(x.prod()) - p) <= 199 * 2 * U * abs(p)
    assert np.array([F(2.0), F(-3.0), F(0.5)], Q).prod() == F(-3.0)


def test_cumsum_is_the_running_sum():
    x = random_values(np.random.default_rng(1), 300)
    c = np.cumsum(x)
    running = F(0.0)
    for k, v in enumerate(x):
        running = v if k == 0 else running + v
        assert bits(c[k]).tolist() == bits(np.array([running], Q)).tolist()
    assert np.cumsum(x.reshape(30, 10), axis=1)[:, -1].shape == (30,)


def test_extrema_and_their_positions():
    x = np.array([F(3.0), F(-1.0), F("0.1"), F(3.0) + F(1e-20), F(-1.0)], Q)
    assert x.max() == F(3.0) + F(1e-20) and x.argmax() == 3
    assert x.min() == F(-1.0) and x.argmin() == 1
    with_nan = np.array([F(1.0), F(math.nan), F(5.0), F(math.nan)], Q)
    assert quadrel.isnan(with_nan.max()) and quadrel.isnan(with_nan.min())
    assert with_nan.argmax() == 1 and with_nan.argmin() == 1  # the first NaN, as for float64
    assert np.fmax.reduce(with_nan) == F(5.0)
    m = np.arange(12, dtype=Q).reshape(3, 4)
    assert m.max(axis=1).tolist() == [F(3.0), F(7.0), F(11.0)]
    assert m.argmin(axis=0).tolist() == [0, 0, 0, 0]


def test_sort_and_argsort_put_nan_last():
    rng = np.random.default_rng(4)
    x = np.concatenate([random_values(rng, 200), np.array([F(math.nan), F(-math.inf), F(math.inf), F(-0.0)], Q)])
    order = np.argsort(x, kind="stable")
    reference = sorted(range(len(x)), key=lambda i: (quadrel.isnan(x[i]), exact(x[i]) if not
                       (quadrel.isnan(x[i]) or quadrel.isinf(x[i])) else
                       (math.inf if x[i] > F(0.0) else -math.inf), i))  # fmt: skip
    assert order.tolist() == reference
    s = np.sort(x)
    assert np.array_equal(bits(s[:-1]), bits(x[order][:-1])) and quadrel.isnan(s[-1])
    assert np.array_equal(bits(np.sort(x.reshape(2, -1), axis=1)[0]), bits(np.sort(x[:102])))


def to_mp(x):
    return mpmath.mpf(exact(x).numerator) / exact(x).denominator


@pytest.mark.parametrize("n", [0, 1, 5, 333])
def test_dot_and_vdot_are_within_the_stated_bound(n):
    rng = np.random.default_rng(n)
    a, b = random_values(rng, n, spread=10), random_values(rng, n, spread=10)
    with mpmath.workprec(400):
        products = [to_mp(x) * to_mp(y) for x, y in zip(a, b)]
        target = mpmath.fsum(products)
        bound = (n + 1) * mpmath.mpf(2) ** -104 * mpmath.fsum(abs(p) for p in products)
        for result in (np.dot(a, b), np.vdot(a, b), a @ b, np.dot(a[::-1], b[::-1])):
            assert abs(to_mp(result) - target) <= bound
    assert np.array_equal(bits(np.vdot(a, b)), bits(np.dot(a, b)))


def test_matrix_products_agree_with_the_reference_and_across_layouts():
    rng = np.random.default_rng(8)
    a = random_values(rng, 7 * 9, spread=5).reshape(7, 9)
    b = random_values(rng, 9 * 5, spread=5).reshape(9, 5)
    c = a @ b
    assert c.shape == (7, 5) and c.dtype == Q
    with mpmath.workprec(400):
        for i in range(7):
            for j in range(5):
                products = [to_mp(a[i, k]) * to_mp(b[k, j]) for k in range(9)]
                bound = 10 * mpmath.mpf(2) ** -104 * mpmath.fsum(abs(p) for p in products)
                assert abs(to_mp(c[i, j]) - mpmath.fsum(products)) <= bound
    # every layout gives the bits of the contiguous product
    for left, right in [(np.asfortranarray(a), b), (a, np.asfortranarray(b)),
                        (a.T.copy().T, b[:, ::-1][:, ::-1]), (a[:, :], b.T.copy().T)]:  # fmt: skip
        assert np.array_equal(bits(left @ right), bits(c))
    assert np.array_equal(bits(np.dot(a, b)), bits(c))
    assert np.array_equal(bits(np.matmul(a, b[:, 2])), bits(c[:, 2]))
    big_a = random_values(rng, 40 * 30).reshape(40, 30)
    big_b = random_values(rng, 30 * 20).reshape(30, 20)
    assert np.array_equal(bits(big_a[::2] @ big_b[:, ::2]), bits((big_a @ big_b)[::2, ::2]))
    stacked = np.stack([a, a[::-1]])
    assert np.array_equal(bits((stacked @ b)[1]), bits(a[::-1] @ b))
    out = np.zeros((7, 5), Q)
    assert np.matmul(a, b, out=out) is out and np.array_equal(bits(out), bits(c))


def test_products_of_mismatched_shapes_raise_value_error():
    a, b = np.ones((3, 4), Q), np.ones((5, 2), Q)
    with pytest.raises(ValueError):
        a @ b
    with pytest.raises(ValueError):
        np.dot(a, b)
    out = np.zeros((3, 3), Q)
    with pytest.raises(ValueError):
        np.matmul(a, np.ones((4, 2), Q), out=out)
    assert not out.any()
