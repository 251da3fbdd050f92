"""dask.array over the (N, 2) row layout, on the local schedulers: the same
results as the whole-array call, bit for bit, whatever the chunking."""
import numpy as np
import pytest

import quadrel

from dask_rows import exact, random_rows, row_sum, sum_bound

da = pytest.importorskip("dask.array")
dask = pytest.importorskip("dask")

N = 10_000


@pytest.fixture(scope="module")
def rows():
    return random_rows(N, 1), random_rows(N, 2)


@pytest.mark.parametrize("scheduler", ["threads", "processes", "synchronous"])
def test_row_functions_over_chunks(rows, scheduler):
    a, b = rows
    # uneven chunks, a short last one; the processes scheduler pickles every chunk
    chunks = ((3000, 3000, 3000, 1000), (2,))
    x, y = da.from_array(a, chunks=chunks), da.from_array(b, chunks=chunks)
    funcs = [quadrel.add_arrays, quadrel.sub_arrays, quadrel.mul_arrays, quadrel.div_arrays]
    lazy = [x.map_blocks(f, y, dtype=np.float64) for f in funcs]
    with dask.config.set(scheduler=scheduler, num_workers=2):
        got = dask.compute(*lazy)
    for f, r in zip(funcs, got):
        assert r.shape == (N, 2) and r.tobytes() == f(a, b).tobytes(), f.__name__


def test_row_sum_over_chunks(rows):
    a, _ = rows
    x = da.from_array(a, chunks=(1000, 2))
    total = da.reduction(x, row_sum, row_sum, axis=0, keepdims=True, dtype=np.float64,
                         split_every=4, concatenate=True)
    got = total.compute(scheduler="threads")
    assert got.shape == (1, 2)
    # a different grouping than the single call, each within the bound
    whole = row_sum(a)
    truth = sum(exact(r) for r in a)
    bound = sum_bound(a)
    assert abs(exact(got[0]) - truth) <= bound
    assert abs(exact(whole[0]) - truth) <= bound
    # and far inside float64's reach: the float64 sum of the leading parts misses by more
    assert abs(exact(got[0]) - truth) < abs(truth) * 2.0**-90


def test_empty_chunks_and_meta():
    # dask infers metadata by calling the function on empty chunks
    empty = np.zeros((0, 2))
    assert quadrel.add_arrays(empty, empty).shape == (0, 2)
    assert row_sum(empty).tolist() == [[0.0, 0.0]]
    x = da.from_array(np.ones((0, 2)), chunks=(1, 2))
    assert x.map_blocks(quadrel.mul_arrays, x, dtype=np.float64).compute().shape == (0, 2)
    # without dtype= dask probes the function with (1, 1) arrays, which the
    # row functions refuse: the error reaches the user at once, not at compute
    with pytest.raises(ValueError, match=r"\(N, 2\)"):
        x.map_blocks(quadrel.mul_arrays, x)
