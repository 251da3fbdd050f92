"""The operator fast path of Float128 (python/quadrel_fast_ops.h) leans on
pybind11 internals: the class must stay untracked by the garbage collector and
without __dict__, and objects recycled through its pool must come back whole.
These tests fail when a pybind11 upgrade changes what the fast path assumes."""

import gc
import subprocess
import sys
import weakref

from quadrel import Float128

HAVE_GC = 1 << 14  # Py_TPFLAGS_HAVE_GC


def test_class_meets_the_fast_path_conditions():
    x = Float128(1.0) * Float128(2.0)
    assert Float128.__flags__ & HAVE_GC == 0 and not gc.is_tracked(x)
    assert not hasattr(x, "__dict__")
    assert type(x) is Float128


def test_recycled_objects_hold_their_own_values():
    # fill the pool, empty it, fill it again; every result keeps its value
    for rounds in range(3):
        xs = [Float128(float(i)) * Float128(3.0) for i in range(200)]
        refs = [weakref.ref(x) for x in xs[:10]]  # weakly referenced objects are not parked
        assert [str(x) for x in xs] == [str(Float128(3.0 * i)) for i in range(200)]
        del xs
        assert all(r() is None for r in refs)
    y = Float128(7.0)
    y *= Float128(2.0)
    assert str(y) == "14.000000000000000000000000000000"


def test_interpreter_exit_with_parked_objects_is_clean():
    code = ("from quadrel import Float128\n"
            "xs = [Float128(i) * Float128(2.0) for i in range(100)]\n"
            "del xs\n"
            "keep = Float128(1.0) / Float128(3.0)\n")
    done = subprocess.run([sys.executable, "-X", "dev", "-c", code], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0 and done.stderr == "", done.stderr
