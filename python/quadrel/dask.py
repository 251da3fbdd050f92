"""float128 dask arrays in stores that have no name for the dtype.

zarr and the .npy format know float64 but not float128, so a float128 array
is stored as its exact parts: a float64 array with one more axis of length 2,
(hi, lo) along it, the same 16 bytes per element.  Anything that reads float64
reads such a store; only these functions know to make float128 of it again.

zarr 3 can register data types of its own, but a store written with one is
unreadable to every program without quadrel, while the pairs stay plain
float64 to them (and zarr's float64 compressors work on them as they are).
"""

from __future__ import annotations

from typing import Any

import numpy as np

from . import float128 as _scalar

# the attribute that marks a zarr array as float128 pairs: a float64 array
# without it is refused rather than read as pairs by accident
LAYOUT = "quadrel.float128 as (hi, lo) float64 pairs on the last axis"


def _float128() -> np.dtype[Any]:
    return np.dtype(_scalar)


def _as_pairs(block: np.ndarray) -> np.ndarray:
    return np.ascontiguousarray(block)[..., np.newaxis].view(np.float64)


def _from_pairs(block: np.ndarray) -> np.ndarray:
    return np.ascontiguousarray(block).view(_float128())[..., 0]


def _pairs(x: Any) -> Any:
    """The float64 (hi, lo) pairs of the float128 dask array x, chunk by chunk."""
    return x.map_blocks(_as_pairs, dtype=np.float64, new_axis=x.ndim, chunks=x.chunks + ((2,),))


def _unpairs(pairs: Any) -> Any:
    if pairs.numblocks[-1] != 1:
        pairs = pairs.rechunk({pairs.ndim - 1: 2})
    return pairs.map_blocks(_from_pairs, dtype=_float128(), drop_axis=pairs.ndim - 1)


def rechunk(x: Any, chunks: Any = "auto", **options: Any) -> Any:
    """x.rechunk(chunks, **options) for float128 arrays too, P2P included.

    dask.distributed's P2P rechunk (which dask picks by itself for large
    rechunks under a client) measures every piece it sends with
    memoryview(piece).nbytes (distributed.shuffle._core._mean_shard_size in
    distributed 2026.11), and NumPy exports no buffer for a dtype registered
    from C without fields.  Neither has a hook for it: NumPy's dtype API has
    no buffer slot, and the pieces are plain ndarrays that P2P measures
    before any serializer or dispatch sees them, so a plain x.rechunk by P2P
    fails ("cannot include dtype 'Y' in a buffer").  Here the float128 array
    is rechunked as its float64 pairs, which P2P moves as it moves any
    float64 array, and viewed back: the same bytes, moved.
    """
    from dask.array.core import normalize_chunks

    if x.dtype != _float128():
        return x.rechunk(chunks, **options)
    chunks = normalize_chunks(chunks, x.shape, dtype=x.dtype, previous_chunks=x.chunks)
    return _unpairs(_pairs(x).rechunk(chunks + ((2,),), **options))


def _regular(x: Any) -> Any:
    """x with chunks zarr can hold: all of one size along each axis but the last."""
    if all(len(set(c[:-1])) <= 1 and c[-1] <= c[0] for c in x.chunks):
        return x
    return x.rechunk(x.chunksize)


def to_zarr(x: Any, store: Any, *, component: str | None = None, compute: bool = True,
            overwrite: bool = False, **create: Any) -> Any:
    """Write the float128 dask array x to zarr chunk by chunk, bit for bit.

    The zarr array is float64 of shape x.shape + (2,), one zarr chunk per dask
    chunk; `create` goes to zarr.create_array (compressors=, for instance).
    Workers of a cluster write their chunks themselves: the store must be one
    they all reach (a shared file system or an object store).
    """
    import dask.array as da
    import zarr

    if x.dtype != _float128():
        raise TypeError(f"to_zarr writes float128 arrays, got {x.dtype}")
    pairs = _pairs(_regular(x))
    target = zarr.create_array(store, name=component, shape=pairs.shape, dtype=np.float64,
                               chunks=tuple(c[0] for c in pairs.chunks), attributes={"layout": LAYOUT},
                               overwrite=overwrite, **create)
    return da.to_zarr(pairs, target, compute=compute)


def from_zarr(store: Any, *, component: str | None = None) -> Any:
    """The float128 dask array that to_zarr wrote, one dask chunk per zarr chunk."""
    import dask.array as da
    import zarr

    source = zarr.open_array(store, path=component or "", mode="r")
    if source.attrs.get("layout") != LAYOUT or source.dtype != np.float64 or source.shape[-1:] != (2,):
        raise TypeError(f"{store!r} holds no float128 pairs written by quadrel.dask.to_zarr "
                        f"(dtype {source.dtype}, shape {source.shape}, layout {source.attrs.get('layout')!r})")
    return _unpairs(da.from_zarr(source))


def from_npy_stack(dirname: str, mmap_mode: str | None = "r") -> Any:
    """The float128 array that dask.array.to_npy_stack wrote, bit for bit.

    The .npy header has no name for float128, so np.load gives each file's
    16-byte elements another dtype (long double or raw records, by the
    registration); dask.array.from_npy_stack keeps those, under the float128
    label of its stored meta.  This reads the same files and views every
    chunk as the float128 bytes it holds.
    """
    import dask.array as da

    stack = da.from_npy_stack(dirname, mmap_mode=mmap_mode)
    if stack.dtype != _float128():
        raise TypeError(f"{dirname!r} holds a {stack.dtype} stack, not float128")
    return stack.map_blocks(_as_float128, dtype=_float128())


def _as_float128(block: np.ndarray) -> np.ndarray:
    if block.dtype.itemsize != 16:
        raise TypeError(f"a float128 .npy chunk holds {block.dtype} elements")
    return np.ascontiguousarray(block).view(_float128())
