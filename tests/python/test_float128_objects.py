"""Float128 objects (python/quadrel_float128_type.h): a small C type whose
dead objects are recycled through a free list.  Recycled objects must come
back whole, objects made without a value must hold zero, and the class must
stay out of the garbage collector and without __dict__."""

import gc
import subprocess
import sys
import weakref

import pytest

import quadrel
from quadrel import Float128

HAVE_GC = 1 << 14  # Py_TPFLAGS_HAVE_GC


def test_objects_are_small_and_untracked():
    x = Float128(1.0) * Float128(2.0)
    assert Float128.__flags__ & HAVE_GC == 0 and not gc.is_tracked(x)
    assert not hasattr(x, "__dict__")
    assert type(x) is Float128


def test_recycled_objects_hold_their_own_values():
    # fill the free list, empty it, fill it again; every result keeps its value
    for _ in range(3):
        xs = [Float128(float(i)) * Float128(3.0) for i in range(300)]
        refs = [weakref.ref(x) for x in xs[:10]]
        assert [str(x) for x in xs] == [str(Float128(3.0 * i)) for i in range(300)]
        del xs
        assert all(r() is None for r in refs)
    y = Float128(7.0)
    y *= Float128(2.0)
    assert str(y) == "14.000000000000000000000000000000"


@pytest.mark.parametrize("cls", [Float128, getattr(quadrel, "float128", Float128)])
def test_new_without_init_is_zero(cls):
    x = cls.__new__(cls)
    assert x.parts() == (0.0, 0.0) and (-x).parts() == (-0.0, 0.0)


def test_interpreter_exit_with_recycled_objects_is_clean():
    code = ("from quadrel import Float128\n"
            "xs = [Float128(i) * Float128(2.0) for i in range(300)]\n"
            "del xs\n"
            "keep = Float128(1.0) / Float128(3.0)\n")
    done = subprocess.run([sys.executable, "-X", "dev", "-c", code], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0 and done.stderr == "", done.stderr


def test_operands_of_a_subclass_take_the_general_path_to_the_same_values():
    # two objects of exactly Float128 take the slots' first branch; a
    # subclass operand the checked one: the same value, always a Float128
    class Sub(Float128):
        pass

    a, b = Float128("1.1"), Float128("-3.3")
    ops = [lambda x, y: x + y, lambda x, y: x - y, lambda x, y: x * y, lambda x, y: x / y,
           lambda x, y: -x, lambda x, y: abs(y), lambda x, y: +x]
    for op in ops:
        want = op(a, b)
        for x, y in [(Sub("1.1"), b), (a, Sub("-3.3")), (Sub("1.1"), Sub("-3.3"))]:
            got = op(x, y)
            assert type(got) is Float128 and got.parts() == want.parts()
    assert (Sub("1.1") < b, a < Sub("-3.3"), Sub("1.1") == a, a != Sub("1.1")) == (False, False, True, False)
