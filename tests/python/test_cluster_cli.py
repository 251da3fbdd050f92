"""A cluster started as an operator starts one: `dask scheduler` and two
`dask worker` processes, separate from this process, on 127.0.0.1, without
dashboards.  Unlike a LocalCluster, the scheduler here unpickles the graph
itself and the workers import quadrel only when a task needs it.

Every process is ended at the end whatever happened, every wait has a limit,
and an alarm ends a test that overruns its own.
"""
import os
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import quadrel

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")
cloudpickle = pytest.importorskip("cloudpickle")

import quadrel.dask  # noqa: E402

from test_distributed import WAIT, deadline, travels  # noqa: E402

pytestmark = travels

LIMIT = 60  # seconds for the cluster to come up, and for any one test
F128 = np.dtype(quadrel.float128)


def dask_cli(*args):
    return subprocess.Popen([sys.executable, "-m", "dask", *args], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)


@pytest.fixture(scope="module")
def client(tmp_path_factory):
    where = tmp_path_factory.mktemp("cluster")
    address_file = str(where / "scheduler.json")
    processes = [dask_cli("scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                          "--scheduler-file", address_file)]
    try:
        with deadline(LIMIT):
            while not os.path.exists(address_file):
                assert processes[0].poll() is None, "dask scheduler exited"
                time.sleep(0.1)
            for _ in range(2):
                processes.append(dask_cli("worker", "--scheduler-file", address_file, "--host", "127.0.0.1",
                                          "--nthreads", "1", "--no-dashboard", "--memory-limit", "1GB",
                                          "--local-directory", str(where)))
            c = distributed.Client(scheduler_file=address_file, timeout=WAIT)
            c.wait_for_workers(2, timeout=WAIT)
        yield c
        with deadline(LIMIT):
            c.close(timeout=WAIT)
    finally:
        for p in reversed(processes):
            os.killpg(p.pid, signal.SIGTERM)
        for p in reversed(processes):
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()


@pytest.fixture
def time_limit():
    with deadline(LIMIT):
        yield


def values(n, seed):
    rng = np.random.default_rng(seed)
    hi = rng.uniform(-3, 3, n)
    return (hi.astype(F128) + (hi * rng.uniform(-1e-17, 1e-17, n)).astype(F128))


def cloudpickles_float128():
    try:
        return cloudpickle.loads(cloudpickle.dumps(quadrel.Float128(3))) == quadrel.Float128(3)
    except Exception:
        return False


def test_arrays_and_reductions(client, time_limit):
    x = values(4000, 1)
    dx = da.from_array(x, chunks=500)
    got = client.compute(np.exp(dx) * dx - dx / 3.0).result(timeout=WAIT)
    assert got.dtype == F128 and got.tobytes() == (np.exp(x) * x - x / 3.0).tobytes()
    # the same tree of additions as the threaded scheduler: the same bits
    for reduce in (lambda a: a.sum(), lambda a: a.max(), lambda a: a.prod(), lambda a: a.dot(a)):
        got = client.compute(reduce(dx)).result(timeout=WAIT)
        want = reduce(dx).compute(scheduler="threads")
        assert np.array([got], F128).tobytes() == np.array([want], F128).tobytes()


# a function defined here travels by value (cloudpickle), and with it the
# Float128 values it holds
@pytest.mark.skipif(not cloudpickles_float128(), reason="Float128 values do not pickle through cloudpickle")
def test_functions_of_this_script_with_float128_values(client, time_limit):
    x = values(4000, 4)
    third = quadrel.Float128(1) / quadrel.Float128(3)
    got = client.compute(da.from_array(x, chunks=500).map_blocks(lambda b: b * third, dtype=F128))
    assert got.result(timeout=WAIT).tobytes() == (x * third).tobytes()
    assert client.submit(lambda q: q * q, third).result(timeout=WAIT) == third * third


def test_p2p_rechunk(client, time_limit):
    x = values(400 * 400, 2).reshape(400, 400)
    rows = da.from_array(x, chunks=(20, 400))
    columns = quadrel.dask.rechunk(rows, (400, 20), method="p2p")
    got = client.compute(columns).result(timeout=WAIT)
    assert got.dtype == F128 and got.tobytes() == x.tobytes()
    # dask's own task rechunk moves float128 pieces as they are
    got = client.compute(rows.rechunk((400, 20), method="tasks")).result(timeout=WAIT)
    assert got.dtype == F128 and got.tobytes() == x.tobytes()


# distributed's P2P takes a memoryview of every piece it sends, and NumPy
# exports no buffer of a dtype without fields; neither offers a hook for it.
# When this passes, the rechunk section of docs/dask.md is out of date.
@pytest.mark.xfail(raises=RuntimeError, strict=True, reason="P2P needs a buffer NumPy does not export")
def test_plain_p2p_rechunk(client, time_limit):
    x = values(400 * 400, 5).reshape(400, 400)
    columns = da.from_array(x, chunks=(20, 400)).rechunk((400, 20), method="p2p")
    try:
        got = client.compute(columns).result(timeout=WAIT)
    except RuntimeError as failure:
        assert "cannot include dtype" in str(failure.__cause__)  # the message docs/dask.md quotes
        raise
    assert got.tobytes() == x.tobytes()


def test_killed_worker(client, time_limit):
    x = values(8000, 3)
    slow = lambda b: (time.sleep(0.2), np.exp(b))[1]
    lazy = da.from_array(x, chunks=500).map_blocks(slow, dtype=F128)
    future = client.compute(lazy)
    while not any(lazy.name in str(k) for k, w in client.who_has().items() if w):
        time.sleep(0.05)
    victim = next(w for k, ws in client.who_has().items() if lazy.name in str(k) for w in ws)
    os.kill(client.run(os.getpid, workers=[victim])[victim], signal.SIGKILL)
    got = future.result(timeout=WAIT)
    assert got.tobytes() == np.exp(x).tobytes()
    client.wait_for_workers(2, timeout=WAIT)  # the nanny starts the worker again
