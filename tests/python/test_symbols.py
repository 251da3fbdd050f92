"""The module file exports its entry point and the six text and byte functions
of the function layer (C linkage, callable from outside), and none of
quadrel's other functions."""
import ctypes
import importlib.machinery
import shutil
import struct
import subprocess
import sys

import pytest

import quadrel

EXPORTED = {"PyInit_quadrel", "quadrel_to_string_prec", "quadrel_to_string", "quadrel_print",
            "quadrel_from_string", "quadrel_to_bytes", "quadrel_from_bytes"}


def module_file():
    """The extension's own file: the module itself when it is one, or, when
    quadrel is a package, its extension submodule."""
    suffixes = tuple(importlib.machinery.EXTENSION_SUFFIXES)
    candidates = [m for name, m in list(sys.modules.items())
                  if (name == "quadrel" or name.startswith("quadrel."))
                  and str(getattr(m, "__file__", "") or "").endswith(suffixes)]
    assert candidates, "no extension module of quadrel is loaded"
    return candidates[0].__file__


@pytest.mark.skipif(shutil.which("nm") is None, reason="needs nm (binutils)")
def test_exactly_the_entry_point_and_the_text_functions_are_exported():
    out = subprocess.run(["nm", "-D", "--defined-only", module_file()],
                         check=True, capture_output=True, text=True).stdout
    names = [line.split()[-1] for line in out.splitlines() if line.strip()]
    ours = {n for n in names if "quadrel" in n or "duon" in n}
    assert ours == EXPORTED


def test_the_text_functions_are_callable_through_dlsym():
    lib = ctypes.CDLL(module_file())
    for name in EXPORTED:
        assert getattr(lib, name) is not None
    # a quadrel comes back in one SSE register, whose low lane (hi) a double
    # return reads
    lib.quadrel_from_string.restype = ctypes.c_double
    lib.quadrel_from_string.argtypes = [ctypes.c_char_p]
    assert lib.quadrel_from_string(b"0.1") == 0.1
    assert lib.quadrel_from_string(b"-2.5e-300") == -2.5e-300
    lib.quadrel_from_bytes.restype = ctypes.c_double
    lib.quadrel_from_bytes.argtypes = [ctypes.c_char_p]
    assert lib.quadrel_from_bytes(struct.pack("<dd", 1.5, 1e-20)) == 1.5
    assert lib.quadrel_from_bytes(None) == 0.0
