"""float128 dask arrays out of core: zarr through quadrel.dask, .npy stacks,
and NumPy's memory-mapped .npy files, each back bit for bit."""
import numpy as np
import pytest

import quadrel

da = pytest.importorskip("dask.array")
zarr = pytest.importorskip("zarr")

import quadrel.dask  # noqa: E402

F128 = np.dtype(quadrel.float128)

# dask merges small zarr chunks into larger write chunks and warns when the
# whole array is smaller than one of them, as these test arrays are
pytestmark = pytest.mark.filterwarnings("ignore::dask.array.core.PerformanceWarning")


def hard_values(shape, seed):
    """Random pairs with a low part everywhere, and the special values among them."""
    rng = np.random.default_rng(seed)
    pairs = np.empty(shape + (2,))
    pairs[..., 0] = rng.uniform(-4, 4, shape)
    pairs[..., 1] = pairs[..., 0] * rng.uniform(-1, 1, shape) * 2.0**-54
    flat = pairs.reshape(-1, 2)
    flat[:6] = [(np.nan, 0.0), (np.inf, 0.0), (-np.inf, 0.0), (-0.0, 0.0), (1e308, 9e291), (5e-324, 0.0)]
    return pairs.view(F128)[..., 0]


@pytest.mark.parametrize("shape, chunks", [((1000,), 128), ((60, 50), (16, 50)), ((30, 20), (7, 6))])
def test_zarr_round_trip(tmp_path, shape, chunks):
    x = hard_values(shape, 1)
    quadrel.dask.to_zarr(da.from_array(x, chunks=chunks), tmp_path / "x.zarr")
    back = quadrel.dask.from_zarr(tmp_path / "x.zarr")
    assert back.dtype == F128 and back.shape == shape
    got = back.compute()
    assert got.dtype == F128 and got.tobytes() == x.tobytes()
    # plain float64 to any other reader, compressed
    stored = zarr.open_array(tmp_path / "x.zarr", mode="r")
    assert stored.dtype == np.float64 and stored.shape == shape + (2,) and stored.compressors


def test_zarr_compresses_and_refuses_what_it_did_not_write(tmp_path):
    x = np.zeros(100_000, F128) + quadrel.Float128(1) / quadrel.Float128(3)
    quadrel.dask.to_zarr(da.from_array(x, chunks=25_000), tmp_path / "thirds.zarr")
    assert zarr.open_array(tmp_path / "thirds.zarr", mode="r").nbytes_stored() < x.nbytes / 10
    assert quadrel.dask.from_zarr(tmp_path / "thirds.zarr").compute().tobytes() == x.tobytes()

    zarr.create_array(tmp_path / "plain.zarr", shape=(10, 2), dtype=np.float64)
    with pytest.raises(TypeError, match="no float128 pairs"):
        quadrel.dask.from_zarr(tmp_path / "plain.zarr")
    with pytest.raises(TypeError, match="float128"):
        quadrel.dask.to_zarr(da.ones(4, chunks=2), tmp_path / "f8.zarr")


def test_npy_stack_round_trip(tmp_path):
    x = hard_values((40, 3), 2)
    da.to_npy_stack(tmp_path / "stack", da.from_array(x, chunks=(9, 3)))
    back = quadrel.dask.from_npy_stack(tmp_path / "stack")
    assert back.dtype == F128 and back.compute().tobytes() == x.tobytes()


def test_open_memmap_with_a_view(tmp_path):
    x = hard_values((50,), 3)
    out = np.lib.format.open_memmap(tmp_path / "x.npy", mode="w+", dtype=F128, shape=x.shape)
    out[:] = x
    out.flush()
    del out
    back = np.lib.format.open_memmap(tmp_path / "x.npy", mode="r").view(F128)
    assert back.tobytes() == x.tobytes() and isinstance(back, np.memmap)
