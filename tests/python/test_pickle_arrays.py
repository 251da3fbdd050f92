"""float128 arrays and the dtype survive pickle (protocols 2 to 5, in band and
out of band), copy, deepcopy, multiprocessing and files, bit for bit."""
import copy
import io
import multiprocessing
import pickle

import numpy as np
import pytest

import quadrel

if not hasattr(quadrel, "float128"):  # until the dtype lands on this branch
    pytest.skip("no float128 dtype", allow_module_level=True)
from quadrel import Float128

F128 = quadrel.float128
PROTOCOLS = range(2, pickle.HIGHEST_PROTOCOL + 1)

# (hi, lo) pairs, special ones included: signed zeros, infinities, NaN with a
# trailing part, subnormals, the ends of the range, a pair that is not normalised
PAIRS = [
    (0.0, 0.0), (-0.0, 0.0), (0.0, -0.0), (1.0, 2.0**-60), (-1.0, -2.0**-80),
    (np.inf, 0.0), (-np.inf, 0.0), (np.nan, np.nan), (np.nan, 1.0),
    (5e-324, 0.0), (2.0**-1022, -5e-324), (1.7976931348623157e308, 9.9e291),
    (1.0 / 3.0, 1.850371707708594e-17), (1.0, 1.0),
]


def from_pairs(pairs) -> np.ndarray:
    rows = np.array(pairs, dtype=np.float64).reshape(-1, 2)
    return rows.view(F128).reshape(-1)


def bits(a: np.ndarray) -> bytes:
    return np.ascontiguousarray(a).view(np.uint8).tobytes()


def same(a: np.ndarray, b: np.ndarray) -> bool:
    return (a.dtype == F128 and b.dtype == F128 and a.shape == b.shape
            and a.flags.f_contiguous == b.flags.f_contiguous and bits(a) == bits(b))


def arrays():
    base = np.tile(from_pairs(PAIRS), 9)  # 126 values
    grid = base[:120].reshape(6, 20)
    return {
        "0-d": base[12:13].reshape(()),
        "0-d nan": base[8:9].reshape(()),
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


@pytest.mark.parametrize("name", ARRAYS)
def test_copies(name):
    a = ARRAYS[name]
    for c in (copy.copy(a), copy.deepcopy(a)):
        assert bits(c) == bits(a) and c.dtype == F128 and c.shape == np.shape(a)


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_dtype_and_scalars(protocol):
    assert pickle.loads(pickle.dumps(F128, protocol=protocol)) == F128
    assert pickle.loads(pickle.dumps(np.dtype(F128), protocol=protocol)) == F128
    # an element taken out of an array pickles as a Float128 with both parts
    for v in from_pairs(PAIRS):
        w = pickle.loads(pickle.dumps(v, protocol=protocol))
        assert type(w) is type(v)
        assert bits(np.array([w], dtype=F128)) == bits(np.array([v], dtype=F128))


def test_multiprocessing_round_trip():
    # spawned workers negate each array and send it back: bits travel both ways
    ctx = multiprocessing.get_context("spawn")
    sent = [ARRAYS[k] for k in ("1-d", "fortran", "strided", "empty", "0-d nan")]
    with ctx.Pool(2) as pool:
        got = pool.map(np.negative, sent, chunksize=1)
    for a, g in zip(sent, got):
        assert bits(g) == bits(np.negative(a))
        assert g.dtype == F128 and g.shape == np.shape(a)


def test_npy_file_round_trip(tmp_path):
    for name in ("1-d", "fortran", "block", "0-d", "empty 2-d"):
        a = ARRAYS[name]
        path = tmp_path / f"{name}.npy"
        quadrel.save(path, a)
        back = quadrel.load(path)
        assert same(back, np.asarray(a)), name
