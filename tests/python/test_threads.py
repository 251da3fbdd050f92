"""Long array loops release the interpreter lock, so other threads run meanwhile.

The check is not a timing: with the switch interval set far beyond the test's
length, the interpreter never takes the lock away from a running thread, so a
second thread can run during a call only if the call itself lets go of the
lock.  The main thread wakes the second thread and at once starts a long call
without giving up the lock in between; the second thread counts to a fixed
number and ends.  If the call holds the lock, the count is still zero when
the call returns (the second thread can only run afterwards); if the call
releases it, the second thread runs to its end inside the call.  A released
lock can still miss the short window on a busy machine, so a few tries are
allowed; a held lock fails every one of them.
"""
import sys
import threading

import numpy as np
import pytest

import quadrel

ROWS = 2_000_000
TRIES = 5


def progress_during(call) -> int:
    """How far a second thread counted while call() ran."""
    count = [0]
    go = threading.Event()

    def counter():
        go.wait()
        for _ in range(1000):
            count[0] += 1

    worker = threading.Thread(target=counter)
    worker.start()
    go.set()
    call()
    seen = count[0]
    worker.join()
    return seen


@pytest.fixture
def no_forced_switch():
    previous = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        yield
    finally:
        sys.setswitchinterval(previous)


@pytest.fixture(scope="module")
def rows():
    rng = np.random.default_rng(13)
    a = np.empty((ROWS, 2))
    a[:, 0] = rng.uniform(1.0, 2.0, ROWS)
    a[:, 1] = a[:, 0] * 2.0**-60
    return a


@pytest.mark.parametrize("name", ["add_arrays", "sub_arrays", "mul_arrays", "div_arrays"])
def test_row_functions_release_the_lock(name, rows, no_forced_switch):
    func = getattr(quadrel, name)
    seen = [progress_during(lambda: func(rows, rows)) for _ in range(TRIES)]
    assert max(seen) == 1000, f"no other thread ran during {name}: {seen}"


@pytest.mark.skipif(not hasattr(quadrel, "float128"), reason="no NumPy")
@pytest.mark.parametrize("expression", ["x * quadrel.pi", "np.add(quadrel.e, x)", "x / quadrel.Float128(3.0)"])
def test_float128_operand_in_an_array_expression_releases_the_lock(expression, rows, no_forced_switch):
    # the Float128 is read once; the loop over x runs in the batch functions
    x = rows.view(quadrel.float128).reshape(-1)
    env = {"x": x, "np": np, "quadrel": quadrel}
    result = eval(expression, env)
    pi, e, third = (np.array(v, dtype=quadrel.float128) for v in (quadrel.pi, quadrel.e, quadrel.Float128(3.0)))
    expected = {"x * quadrel.pi": lambda: x * pi, "np.add(quadrel.e, x)": lambda: e + x,
                "x / quadrel.Float128(3.0)": lambda: x / third}[expression]()
    assert result.dtype == quadrel.float128 and result.tobytes() == expected.tobytes()
    seen = [progress_during(lambda: eval(expression, env)) for _ in range(TRIES)]
    assert max(seen) == 1000, f"no other thread ran during {expression}: {seen}"


def test_short_calls_keep_the_lock(no_forced_switch):
    # below the threshold the loop keeps the lock: the counter cannot move
    small = np.ones((100, 2))
    assert progress_during(lambda: quadrel.add_arrays(small, small)) == 0


def test_results_from_many_threads(rows):
    # threads sharing the inputs each get the single-threaded result
    part = rows[:200_000]
    expected = quadrel.mul_arrays(part, part[::-1].copy())
    results = [None] * 4

    def work(i):
        results[i] = quadrel.mul_arrays(part, part[::-1].copy())

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for r in results:
        assert r.tobytes() == expected.tobytes()
