"""float128 arrays and the dtype survive pickle (protocols 2 to 5, in band and
out of band), copy, deepcopy, multiprocessing and files, bit for bit."""
import copy
import multiprocessing
import pickle

import numpy as np
import pytest

import quadrel
from quadrel import Float128

F128 = quadrel.float128
PROTOCOLS = range(2, pickle.HIGHEST_PROTOCOL + 1)

# (hi, lo) pairs, special ones included: signed zeros, infinities, NaN with a
# trailing part, subnormals, the ends of the range, a pair that is not normalised
PAIRS = [
    (0.0, 0.0), (-0.0, 0.0), (0.0, -0.0), (1.0, 2.0**-60), (-1.0, -2.0**-80),
    (np.inf, 0.0), (-np.inf, 0.0), (np.nan, np.nan), (np.nan, 1.0),
    (5e-324, 0.0), (3 * 2.0**-1000, -2.0**-1060), (1.7976931348623157e308, 9.9e291),
    (1.0 / 3.0, 1.850371707708594e-17), (1.0, 1.0),
]


def from_pairs(pairs) -> np.ndarray:
    rows = np.array(pairs, dtype=np.float64).reshape(-1, 2)
    return rows.view(F128).reshape(-1)


def bits(a: np.ndarray) -> bytes:
    return np.ascontiguousarray(a, dtype=F128).view(np.uint8).tobytes()


def same(got: np.ndarray, want: np.ndarray) -> bool:
    """Same dtype, shape and bits, and Fortran order kept."""
    fortran = want.flags.f_contiguous and not want.flags.c_contiguous
    return (got.dtype == F128 and want.dtype == F128 and got.shape == want.shape
            and (got.flags.f_contiguous or not fortran) and bits(got) == bits(want))


def arrays():
    base = np.tile(from_pairs(PAIRS), 9)  # 126 values
    grid = base[:120].reshape(6, 20)
    return {
        "0-d": base[12:13].reshape(()),
        "0-d nan": base[7:8].reshape(()),
        "empty": base[:0],
        "empty 2-d": base[:0].reshape(0, 4),
        "1-d": base,
        "2-d": grid,
        "fortran": np.asfortranarray(grid),
        "strided": base[::3],
        "reversed": base[::-1],
        "column": grid[:, 7],
        "block": grid[1:5, 2:17:2],
        "3-d fortran": np.asfortranarray(base[:120].reshape(2, 3, 20)),
    }


ARRAYS = arrays()


@pytest.mark.parametrize("name", ARRAYS)
@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_pickle_in_band(name, protocol):
    a = ARRAYS[name]
    assert same(pickle.loads(pickle.dumps(a, protocol=protocol)), np.asarray(a))


@pytest.mark.parametrize("name", ARRAYS)
def test_pickle_out_of_band(name):
    a = ARRAYS[name]
    buffers = []
    data = pickle.dumps(a, protocol=5, buffer_callback=buffers.append)
    assert same(pickle.loads(data, buffers=buffers), np.asarray(a))


@pytest.mark.parametrize("module", ["cloudpickle", "dill"])
def test_cloudpickle_and_dill(module):
    # both pickle classes they cannot import by value; the dtype and arrays
    # must name quadrel's objects by reference to come back as float128
    m = pytest.importorskip(module)
    for name, a in ARRAYS.items():
        assert same(m.loads(m.dumps(a)), np.asarray(a)), name
    assert m.loads(m.dumps(np.dtype(F128))) == np.dtype(F128)
    assert b"quadrel" in m.dumps(np.dtype(F128)) and len(m.dumps(np.dtype(F128))) < 200


@pytest.mark.parametrize("name", ARRAYS)
def test_copies(name):
    a = ARRAYS[name]
    for c in (copy.copy(a), copy.deepcopy(a)):
        assert bits(c) == bits(a) and c.dtype == F128 and c.shape == np.shape(a)


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_dtype_and_scalars(protocol):
    assert pickle.loads(pickle.dumps(F128, protocol=protocol)) == F128
    assert pickle.loads(pickle.dumps(np.dtype(F128), protocol=protocol)) == F128
    assert copy.deepcopy(F128) == F128 and np.dtype(Float128) == F128
    # an element taken out of an array pickles as a Float128 with both parts;
    # a pair that is not normalised comes back normalised (the same number),
    # so only normalised pairs are compared bit for bit here
    for v in from_pairs([p for p in PAIRS if p not in ((np.nan, 1.0), (1.0, 1.0))]):
        w = pickle.loads(pickle.dumps(v, protocol=protocol))
        assert type(w) is type(v)
        assert bits(np.array([w], dtype=F128)) == bits(np.array([v], dtype=F128))


def test_multiprocessing_round_trip():
    # spawned workers negate each array and send it back: bits travel both ways
    ctx = multiprocessing.get_context("spawn")
    sent = [ARRAYS[k] for k in ("1-d", "fortran", "strided", "empty", "0-d nan")]
    scalars = [Float128(1.0) / Float128(3.0), Float128("-inf"), Float128(-0.0),
               quadrel.Complex128(Float128(2.0) / Float128(7.0), Float128(-0.0) * Float128("nan"))]
    with ctx.Pool(2) as pool:
        got = pool.map(np.negative, sent, chunksize=1)
        scalars_back = pool.map(copy.copy, scalars)
    def components(z):
        return [z] if isinstance(z, Float128) else [z.real(), z.imag()]

    for v, w in zip(scalars, scalars_back):
        assert type(w) is type(v)
        assert bits(np.array(components(w), F128)) == bits(np.array(components(v), F128))
    for a, g in zip(sent, got):
        # np.negative of a 0-d array gives a Float128, which travels as one
        g = np.asarray(g, dtype=F128)
        assert g.shape == np.shape(a) and bits(g) == bits(np.negative(a))


@pytest.mark.parametrize("name", ["1-d", "fortran", "block", "0-d", "empty 2-d", "3-d fortran"])
def test_npy_files(tmp_path, name):
    # NumPy writes the dtype as '<V16' (raw 16-byte records): the bytes are
    # kept exactly, and a view gives the float128 array back
    a = np.asarray(ARRAYS[name])
    np.save(tmp_path / "a.npy", a)
    assert same(np.load(tmp_path / "a.npy").view(F128), a)
    # the portable form: float64 with a last axis of (hi, lo)
    np.save(tmp_path / "rows.npy", a[..., np.newaxis].view(np.float64))
    rows = np.load(tmp_path / "rows.npy")
    assert rows.dtype == np.float64 and rows.shape == a.shape + (2,)
    assert bits(rows.view(F128)[..., 0]) == bits(a)
    # a file of 16-byte voids (as other tools write opaque records)
    np.save(tmp_path / "void.npy", a.view("V16"))
    assert same(np.load(tmp_path / "void.npy").view(F128), a)


def test_npz_and_rows_of_the_row_functions(tmp_path):
    # the (N, 2) rows of add_arrays and friends are the float64 file form of (N,)
    x = ARRAYS["1-d"]
    rows = x[:, np.newaxis].view(np.float64)
    assert rows.shape == (len(x), 2)
    np.savez(tmp_path / "both.npz", values=x, rows=rows)
    with np.load(tmp_path / "both.npz") as f:
        assert same(f["values"].view(F128), x)
        assert bits(f["rows"].view(F128)[:, 0]) == bits(x)
        assert quadrel.add_arrays(f["rows"], rows).tobytes() == bits(x + x)
