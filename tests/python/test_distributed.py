"""dask.distributed: a LocalCluster of two worker processes on loopback gives
the single-process results bit for bit, also when a worker process is killed
in the middle of a computation.

The cluster lives for this module only, listens on 127.0.0.1 on ports the
system picks, has no dashboard, and is closed at the end whatever happened.
Every wait has a limit, and an alarm ends a test that overruns it.
"""
import contextlib
import os
import signal
import sys
import time

import numpy as np
import pytest

import quadrel

from dask_rows import exact, random_rows, row_sum, sum_bound

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")

LIMIT = 90  # seconds for any one test of this module, cluster start included
WAIT = 60  # seconds for any one result


@contextlib.contextmanager
def deadline(seconds):
    """Raise TimeoutError in the main thread if the block runs longer."""
    def expire(signum, frame):
        raise TimeoutError(f"distributed test ran over {seconds} s")

    previous = signal.signal(signal.SIGALRM, expire)
    signal.alarm(seconds)
    try:
        yield
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)


@pytest.fixture
def time_limit():
    with deadline(LIMIT):
        yield


@pytest.fixture(scope="module")
def client():
    with deadline(LIMIT):
        cluster = distributed.LocalCluster(
            n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
            scheduler_port=0, dashboard_address=None, worker_dashboard_address=None,
            protocol="tcp", timeout=WAIT)
    try:
        with deadline(LIMIT):
            c = distributed.Client(cluster, timeout=WAIT)
            c.wait_for_workers(2, timeout=WAIT)
        yield c
        with deadline(LIMIT):
            c.close(timeout=WAIT)
    finally:
        with deadline(LIMIT):
            cluster.close(timeout=WAIT)


def distributed_keeps_float128():
    from distributed.protocol import deserialize, serialize
    x = np.ones(1, quadrel.float128)
    return deserialize(*serialize(x, serializers=("dask",))).dtype == quadrel.float128


# distributed names an array's dtype by its text unless the dtype is of kind
# 'V', which it pickles; a float128 registered with kind 'f' is named '<f16'
# and arrives as long double, so arrays can cross only with the 'V' one
travels = pytest.mark.skipif(not distributed_keeps_float128(),
                             reason="this registration of float128 is named '<f16' (long double) by distributed")


def test_cluster_is_local(client, time_limit):
    assert client.scheduler.address.startswith("tcp://127.0.0.1:")
    workers = client.scheduler_info()["workers"]
    assert len(workers) == 2 and all(w.startswith("tcp://127.0.0.1:") for w in workers)
    pids = client.run(os.getpid)
    assert os.getpid() not in pids.values() and len(set(pids.values())) == 2


def test_rows_and_sum_on_the_cluster(client, time_limit):
    a, b = random_rows(8000, 3), random_rows(8000, 4)
    x, y = da.from_array(a, chunks=(1000, 2)), da.from_array(b, chunks=(1000, 2))
    funcs = [quadrel.add_arrays, quadrel.sub_arrays, quadrel.mul_arrays, quadrel.div_arrays]
    lazy = [x.map_blocks(f, y, dtype=np.float64) for f in funcs]
    total = da.reduction(x, row_sum, row_sum, axis=0, keepdims=True, dtype=np.float64,
                         split_every=4, concatenate=True)
    *got, got_sum = client.gather(client.compute([*lazy, total]), asynchronous=False)
    for f, r in zip(funcs, got):
        assert r.tobytes() == f(a, b).tobytes(), f.__name__
    # the same tree as on one machine: the same bits
    local_sum = total.compute(scheduler="synchronous")
    assert got_sum.tobytes() == local_sum.tobytes()
    assert abs(exact(got_sum[0]) - sum(exact(r) for r in a)) <= sum_bound(a)


@travels
def test_float128_on_the_cluster(client, time_limit):
    # float128 chunks travel pickled; a whole-array reduction comes back as a Float128
    F128 = quadrel.float128
    rows = random_rows(6000, 7)
    x = rows.view(F128)[:, 0]
    dx = da.from_array(x, chunks=1000)
    exp, total, top = client.gather(client.compute([np.exp(dx) * dx, dx.sum(), dx.max()]),
                                    asynchronous=False)
    assert exp.dtype == F128 and exp.tobytes() == (np.exp(x) * x).tobytes()
    assert isinstance(total, quadrel.Float128) and isinstance(top, quadrel.Float128)
    as_row = lambda v: np.array([v], F128).view(np.float64)
    # the same tree as on one machine: the same bits, within the bound
    assert as_row(total).tobytes() == as_row(dx.sum().compute(scheduler="synchronous")).tobytes()
    assert abs(exact(as_row(total)) - sum(exact(r) for r in rows)) <= sum_bound(rows)
    assert as_row(top).tobytes() == as_row(x.max()).tobytes()


@travels
def test_scatter_float128(client, time_limit):
    x = random_rows(3000, 8).view(quadrel.float128)[::2, 0]  # strided too
    future = client.scatter(x)
    back = client.submit(np.negative, future).result(timeout=WAIT)
    assert back.dtype == quadrel.float128 and back.tobytes() == np.negative(x).tobytes()


@travels
def test_distributeds_own_serializer_sends_the_bytes_without_copy():
    from distributed.protocol import deserialize, dask_serialize, serialize
    from distributed.protocol.numpy import serialize_numpy_ndarray

    assert dask_serialize.dispatch(np.ndarray) is serialize_numpy_ndarray
    assert not any("quadrel" in type(f).__module__ for f in sys.meta_path)
    x = (np.arange(7.0).astype(quadrel.float128) / np.float64(3.0)).reshape(7, 1)
    for sent in (x, x.T, x[::2]):
        header, frames = serialize(sent, serializers=("dask",))
        back = deserialize(header, frames)
        assert back.dtype == quadrel.float128 and back.tobytes() == sent.tobytes() and back.shape == sent.shape
    header, frames = serialize(x, serializers=("dask",))
    assert len(frames) == 1 and np.shares_memory(np.asarray(frames[0]), x.view(np.uint8))


def slow(func):
    def work(*args):
        time.sleep(0.25)
        return func(*args)
    return work


@pytest.mark.parametrize("layout", ["rows", pytest.param("float128", marks=travels)])
def test_killed_worker_is_recomputed(client, time_limit, layout):
    a, b = random_rows(12_000, 5), random_rows(12_000, 6)
    if layout == "rows":
        x, y = da.from_array(a, chunks=(1000, 2)), da.from_array(b, chunks=(1000, 2))
        product = x.map_blocks(slow(quadrel.mul_arrays), y, dtype=np.float64)
        expected = quadrel.mul_arrays(a, b)
    else:
        a, b = a.view(quadrel.float128)[:, 0], b.view(quadrel.float128)[:, 0]
        x, y = da.from_array(a, chunks=1000), da.from_array(b, chunks=1000)
        product = x.map_blocks(slow(np.multiply), y, dtype=quadrel.float128)
        expected = a * b
    future = client.compute(product)
    chunks, prefix = product.numblocks[0], product.name

    # wait until some chunk is finished and held on a worker, while others are not
    deadline = time.monotonic() + WAIT
    victim = None
    while victim is None:
        assert time.monotonic() < deadline, "no chunk finished in time"
        held = {k: w for k, w in client.who_has().items() if prefix in str(k) and w}
        if held and len(held) < chunks - 2:
            victim = next(iter(held.values()))[0]
        else:
            time.sleep(0.05)
    pid = client.run(os.getpid, workers=[victim])[victim]
    os.kill(pid, signal.SIGKILL)
    assert not future.done()

    got = future.result(timeout=WAIT)
    assert got.dtype == expected.dtype and got.tobytes() == expected.tobytes()
    # the nanny brings a new worker process up in place of the killed one
    client.wait_for_workers(2, timeout=WAIT)
    assert pid not in client.run(os.getpid).values()
