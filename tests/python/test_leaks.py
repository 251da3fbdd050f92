"""No leaks: a million mixed operations (constructors, arithmetic, functions,
text, arrays and the error paths) leave the resident memory where it was after
warm-up, and the reference counts of their inputs unchanged.
"""

import gc
import os
import sys

import numpy as np

import quadrel

F = quadrel.Float128
PAGE = os.sysconf("SC_PAGE_SIZE")


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * PAGE


def mixed_round(x, y, text, btext, a, b, bad):
    """One round of mixed operations; returns how many it made."""
    F()
    F(1.5)
    F(text)
    F(btext)
    x + y
    x - y
    x * y
    x / y
    -x
    w = F(2.0)
    w += x
    w -= y
    w *= y
    w /= x
    x == y
    x != y
    x < y
    x >= y
    x == text
    str(x)
    repr(y)
    x.to_string()
    quadrel.add_arrays(a, b)
    quadrel.sub_arrays(a, b)
    quadrel.mul_arrays(a, b)
    quadrel.div_arrays(a, b)
    try:
        F(bad)
    except TypeError:
        pass
    try:
        x + 1.0
    except TypeError:
        pass
    try:
        quadrel.add_arrays(a, bad)
    except (TypeError, RuntimeError):
        pass
    try:
        quadrel.add_arrays(a, b[:1])
    except RuntimeError:
        pass
    return 30 + functions_round(x, y)


def functions_round(x, y):
    if not hasattr(quadrel, "sin"):
        return 0
    quadrel.exp(x)
    quadrel.log(y)
    quadrel.pow(y, x)
    quadrel.sin(x)
    quadrel.atan2(y, x)
    quadrel.sqrt(y)
    quadrel.floor(x)
    quadrel.fmod(y, x)
    quadrel.isnan(x)
    if not hasattr(quadrel, "Complex128"):
        return 9
    z = quadrel.Complex128(x, y)
    quadrel.sin(z)
    quadrel.abs(z)
    z * z
    z / quadrel.Complex128(1.0, 2.0)
    z.real()
    str(z)
    quadrel.cos(1 + 2j)
    return 16


def test_a_million_operations_keep_memory_and_reference_counts():
    x, y = F("0.1"), F("2.5")
    text, btext = "3.14159265358979323846264338327950288", b"-1e-300"
    a = np.random.default_rng(1).standard_normal((8, 2))
    b = np.random.default_rng(2).standard_normal((8, 2)) + 3.0
    bad = object()
    inputs = (x, y, text, btext, a, b, bad)
    counts = [sys.getrefcount(o) for o in inputs]

    for _ in range(3000):  # warm-up: caches, free lists, NumPy import
        mixed_round(*inputs)
    gc.collect()
    start = resident_bytes()
    ops = 0
    while ops < 1_000_000:
        ops += mixed_round(*inputs)
    gc.collect()
    grown = resident_bytes() - start

    # a leak of one 16-byte value per operation would show as 16 MB
    assert grown < 2 * 1024 * 1024, f"resident memory grew by {grown} bytes over {ops} operations"
    assert [sys.getrefcount(o) for o in inputs] == counts
    assert str(x) == str(F("0.1")) and a.flags.writeable
