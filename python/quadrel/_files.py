"""Reading float128 arrays back from .npy files.

NumPy writes a float128 array's header with the dtype's text, which for a
user dtype of kind 'V' is '<V16' ('>V16' for a byte-swapped array), and
``np.load`` gives raw 16-byte records.  Files written before the dtype had
kind 'V' say '<f16', NumPy's spelling of long double.  Either way the bytes
are the pairs (hi, lo) as they were in memory, so a view restores the array.
"""

from __future__ import annotations

import ast
import os
from typing import IO, Any

import numpy as np  # the package imports this module only where NumPy loads
import numpy.typing as npt

from . import float128 as _float128

_RECORDS = ("V16", "f16")


def load(file: str | os.PathLike[str] | IO[bytes], mmap_mode: Any = None) -> npt.NDArray[Any]:
    """The float128 array of a .npy file written by ``np.save``, bit for bit.

    Refuses (ValueError) a file whose elements are not 16-byte records.
    The result has the native byte order whatever the writer's was.
    """
    float128 = np.dtype(_float128)
    if isinstance(file, (str, os.PathLike)):
        with open(file, "rb") as f:
            order = _byte_order(f)
    else:
        position = file.tell()
        order = _byte_order(file)
        file.seek(position)
    records: npt.NDArray[Any] = np.load(file, mmap_mode=mmap_mode, allow_pickle=False)
    if records.dtype.itemsize != 16 or records.dtype.kind not in "Vf" or records.dtype.names is not None:
        raise ValueError(f"not a float128 file: its elements are {records.dtype}, not 16-byte records")
    if order == ">":
        native: npt.NDArray[Any] = records.view(float128.newbyteorder(">")).astype(float128)
        return native
    view: npt.NDArray[Any] = records.view(float128)
    return view


def _byte_order(f: IO[bytes]) -> str:
    # The header's own text: np.lib.format's readers turn '>V16' into 'V16'
    # (NumPy keeps no byte order for records) and lose what we need here.
    major, _ = np.lib.format.read_magic(f)
    size = int.from_bytes(f.read(2 if major == 1 else 4), "little")
    header = ast.literal_eval(f.read(size).decode("latin1" if major < 3 else "utf8"))
    descr = header.get("descr") if isinstance(header, dict) else None
    if not isinstance(descr, str) or descr[1:] not in _RECORDS:
        raise ValueError(f"not a float128 file: its elements are {descr!r}, not 16-byte records")
    return descr[0]
