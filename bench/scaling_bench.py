"""More than one core: threads, dask's threaded scheduler and a two-process
dask.distributed cluster, against one thread doing all the work.

Prints markdown tables.  Each time is the minimum of several runs; on a
machine shared with other work the ratios come out low, never high, so run it
on a quiet machine (it uses every core).  Needs the dask extra:

    pip install ".[dask]" && python bench/scaling_bench.py [--repeat R] [--only PART]

The out-of-core goal, alone: 2e8 float128 values (3.2 GB) written to a zarr
store in a fresh temporary directory, np.exp(x).sum() of them on 1 and on 2
workers of 1 GB each, checked bit for bit against NumPy chunk by chunk, and
the store removed at the end (about 3 to 5 minutes on a quiet 2-core
machine, 25 at a load average of 10; needs up to 3.3 GB of free disk):

    python bench/scaling_bench.py --only zarr

--zarr-n 2e7 runs it ten times smaller.
"""
import argparse
import contextlib
import os
import shutil
import tempfile
import threading
import time

import numpy as np

import quadrel

N = 10_000_000


BUSY = {}  # work name -> cores kept busy (process CPU time over wall time) in its best parallel run


def best(fn, repeat, name=None):
    times = []
    for _ in range(repeat):
        start, cpu = time.perf_counter(), time.process_time()
        fn()
        wall = time.perf_counter() - start
        if name is not None and wall < min(times, default=float("inf")):
            BUSY[name] = (time.process_time() - cpu) / wall
        times.append(wall)
    return min(times)


def best_pair(one, other, repeat, name=None):
    """Minimum times of two ways of doing the same work, run in turns so that
    both see the same load on a shared machine."""
    ones, others, busy = [], [], {}
    for _ in range(repeat):
        ones.append(best(one, 1))
        others.append(best(other, 1, "pair"))
        if others[-1] == min(others):
            busy = BUSY.get("pair")
    if name is not None:
        BUSY[name] = busy
    return min(ones), min(others)


def busy(name):
    return f"{BUSY[name]:.2f}" if BUSY.get(name) else "–"


def in_threads(work, parts):
    """work(part) for every part, each in a thread of its own."""
    threads = [threading.Thread(target=work, args=(p,)) for p in parts]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def rows(n, seed):
    rng = np.random.default_rng(seed)
    out = np.empty((n, 2))
    out[:, 0] = rng.uniform(0.5, 2.0, n)
    out[:, 1] = out[:, 0] * rng.uniform(-1.0, 1.0, n) * 2.0**-54
    return out


def row_sum(r, axis=0, keepdims=True):
    r = np.asarray(r).reshape(-1, 2)
    if len(r) == 0:
        return np.zeros((1, 2))
    while len(r) > 1:
        half = len(r) // 2
        s = quadrel.add_arrays(r[:half], r[half:2 * half])
        r = s if len(r) % 2 == 0 else np.concatenate([s, r[-1:]])
    return r


def table(head, lines):
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    out += ["| " + " | ".join(cells) + " |" for cells in lines]
    return "\n".join(out)


def thread_scaling(repeat):
    lines = []
    a, b = rows(N, 1), rows(N, 2)
    halves = [slice(0, N // 2), slice(N // 2, N)]
    for name, func in [("mul_arrays", quadrel.mul_arrays), ("div_arrays", quadrel.div_arrays)]:
        one, two = best_pair(lambda: func(a, b), lambda: in_threads(lambda s: func(a[s], b[s]), halves), repeat,
                             name)
        lines.append([f"{name}, 1e7 rows", f"{one * 1e3:.1f} ms", f"{two * 1e3:.1f} ms", f"{one / two:.2f}",
                      busy(name)])
    if hasattr(quadrel, "float128"):
        x = np.linspace(-20.0, 20.0, N).astype(quadrel.float128)
        one, two = best_pair(lambda: np.exp(x), lambda: in_threads(lambda s: np.exp(x[s]), halves), repeat, "exp")
        lines.append(["np.exp, float128, 1e7 elements", f"{one * 1e3:.1f} ms", f"{two * 1e3:.1f} ms",
                      f"{one / two:.2f}", busy("exp")])
    return table(["work", "1 thread", "2 threads, half each", "speed-up", "cores busy (2 threads)"], lines)


def dask_threaded(repeat):
    import dask.array as da

    lines = []
    a, b = rows(N, 1), rows(N, 2)
    x, y = da.from_array(a, chunks=(N // 8, 2)), da.from_array(b, chunks=(N // 8, 2))
    lazy = da.reduction(x.map_blocks(quadrel.div_arrays, y, dtype=np.float64), row_sum, row_sum,
                        axis=0, keepdims=True, dtype=np.float64, concatenate=True)
    whole, chunked = best_pair(lambda: row_sum(quadrel.div_arrays(a, b)),
                               lambda: lazy.compute(scheduler="threads", num_workers=2), repeat, "rows")
    lines.append(["sum of div_arrays(a, b), 1e7 rows, 8 chunks", f"{whole * 1e3:.1f} ms",
                  f"{chunked * 1e3:.1f} ms", f"{whole / chunked:.2f}", busy("rows")])
    if hasattr(quadrel, "float128"):
        v = np.linspace(-20.0, 20.0, N).astype(quadrel.float128)
        dv = da.from_array(v, chunks=N // 8)
        whole, chunked = best_pair(lambda: np.exp(v).sum(),
                                   lambda: np.exp(dv).sum().compute(scheduler="threads", num_workers=2), repeat,
                                   "dask exp")
        lines.append(["np.exp(x).sum(), float128, 1e7 elements, 8 chunks", f"{whole * 1e3:.1f} ms",
                      f"{chunked * 1e3:.1f} ms", f"{whole / chunked:.2f}", busy("dask exp")])
    return table(["work", "NumPy, one thread", "dask threaded, 2 workers", "speed-up", "cores busy (dask)"], lines)


def rows_of_block(index):
    """(n, 2) rows made from a block of integers, on the worker that needs them."""
    out = np.empty((len(index), 2))
    out[:, 0] = 1.0 + index * 1e-7
    out[:, 1] = out[:, 0] * 2.0**-60
    return out


def distributed_overhead(repeat):
    import dask.array as da
    import distributed

    lines = []
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, host="127.0.0.1",
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        # tiny chunks made on the workers: the time is the scheduling of each chunk
        totals = {}
        for chunks in (100, 400):
            x = da.ones((chunks * 10, 2), chunks=(10, 2))
            lazy = x.map_blocks(quadrel.mul_arrays, x, dtype=np.float64)
            totals[chunks] = t = best(lambda: client.compute(lazy).result(), repeat)
            lines.append([f"{chunks} chunks of 10 rows", f"{t * 1e3:.0f} ms", f"{t / chunks * 1e6:.0f} us"])
        marginal = (totals[400] - totals[100]) / 300
        lines.append(["each chunk beyond 100 (difference of the two above)", "", f"{marginal * 1e6:.0f} us"])
        # large chunks already held on the workers
        chunk = N // 8
        index = da.arange(N, chunks=chunk, dtype=np.float64)
        x = da.map_blocks(rows_of_block, index, new_axis=1, chunks=(chunk, 2), dtype=np.float64)
        x = client.persist(x)
        distributed.wait(x)
        a = rows_of_block(np.arange(N, dtype=np.float64))
        lazy = da.reduction(x.map_blocks(quadrel.div_arrays, x, dtype=np.float64), row_sum, row_sum,
                            axis=0, keepdims=True, dtype=np.float64, concatenate=True)
        whole, t = best_pair(lambda: row_sum(quadrel.div_arrays(a, a)),
                             lambda: client.compute(lazy).result(), repeat)
        lines.append(["sum of div_arrays(a, a), 1e7 rows held on the workers, 8 chunks",
                      f"{t * 1e3:.0f} ms (one process: {whole * 1e3:.0f} ms)",
                      f"{(t - whole / 2) / 8 * 1e6:.0f} us beyond half the work"])
    return table(["work on 2 worker processes", "total", "per chunk"], lines)


def transfers(repeat):
    """A 64 MB float128 array through distributed's serializer and to a worker
    and back, against the float64 view of the same bytes."""
    import distributed
    from distributed.protocol import deserialize, serialize

    x = np.linspace(1.0, 2.0, 4_000_000).astype(quadrel.float128) / np.float64(3.0)
    forms = {"float128": x, "float64 view, same bytes": x.view(np.float64)}
    lines = []
    with distributed.LocalCluster(n_workers=1, threads_per_worker=1, host="127.0.0.1",
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        for name, a in forms.items():
            back = deserialize(*serialize(a, serializers=("dask",)))
            assert back.dtype == a.dtype and back.tobytes() == a.tobytes(), name
            local = best(lambda: deserialize(*serialize(a, serializers=("dask",))), repeat)
            trip = best(lambda: client.gather(client.scatter(a, direct=True)), repeat)
            lines.append([name, f"{local * 1e3:.2f} ms", f"{trip * 1e3:.0f} ms"])
    return table(["64 MB array", "serialize + deserialize", "scatter to a worker and gather back"], lines)


def cluster_cpu(client):
    """CPU seconds used so far by this process (client and scheduler of a
    LocalCluster) and by every worker process."""
    return time.process_time() + sum(client.run(time.process_time).values())


def chunk_overhead(repeat):
    """Cost of a tiny chunk on 2 worker processes: float128 against float64
    chunks of the same bytes, from the difference of 100 and 400 chunks, in
    wall time and in CPU time of all the processes (which other work on the
    machine disturbs less).  Both kinds run in turns, so they see the same load."""
    import dask.array as da
    import distributed

    kinds = [("float128", quadrel.float128, 10), ("float64", np.float64, 20)]
    lines, per_chunk = [], {}
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, host="127.0.0.1",
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        lazy = {(name, chunks): np.exp(da.ones(chunks * n, chunks=n, dtype=dtype))
                for name, dtype, n in kinds for chunks in (100, 400)}
        wall, cpu = dict.fromkeys(lazy, float("inf")), dict.fromkeys(lazy, float("inf"))
        for _ in range(repeat):
            for key, work in lazy.items():
                used, start = cluster_cpu(client), time.perf_counter()
                client.compute(work).result()
                wall[key] = min(wall[key], time.perf_counter() - start)
                cpu[key] = min(cpu[key], cluster_cpu(client) - used)
        for name, dtype, n in kinds:
            per_chunk[name] = [(t[(name, 400)] - t[(name, 100)]) / 300 for t in (wall, cpu)]
            lines.append([f"{name}, chunks of {n * np.dtype(dtype).itemsize} bytes",
                          f"{wall[(name, 400)] * 1e3:.0f} ms", f"{per_chunk[name][0] * 1e3:.2f} ms",
                          f"{per_chunk[name][1] * 1e3:.2f} ms"])
    ratio = [a / b for a, b in zip(per_chunk["float128"], per_chunk["float64"])]
    lines.append(["float128 / float64", "", f"{ratio[0]:.2f}", f"{ratio[1]:.2f}"])
    return table(["np.exp on 2 worker processes", "400 chunks, wall", "per chunk beyond 100, wall",
                  "per chunk beyond 100, CPU of all processes"], lines)


def numpy_chunkwise(store, chunk):
    """np.exp(x).sum() as dask sums it with one aggregation step, done by
    NumPy in this process: one partial sum per zarr chunk, then their sum."""
    import zarr

    pairs = zarr.open_array(store, mode="r")
    partial = [np.exp(pairs[i:i + chunk].view(quadrel.float128)[:, 0]).sum()
               for i in range(0, pairs.shape[0], chunk)]
    return np.sum(np.array(partial, quadrel.float128))


def out_of_core(n, repeat, where):
    """np.exp(x).sum() over a float128 zarr store, on 1 and 2 workers of 1 GB,
    against NumPy chunk by chunk; the store is removed at the end."""
    import dask.array as da
    import distributed

    import quadrel.dask

    chunk = 2_000_000  # 32 MB of float128 a chunk
    store = tempfile.mkdtemp(prefix="scaling_bench-", suffix=".zarr", dir=where)
    try:
        index = da.arange(n, chunks=chunk, dtype=np.float64)
        values = index.map_blocks(lambda i: (i * (1 / n)).astype(quadrel.float128) / np.float64(7.0),
                                  dtype=quadrel.float128)
        quadrel.dask.to_zarr(values, store, overwrite=True)
        x = quadrel.dask.from_zarr(store)
        lazy = np.exp(x).sum(split_every=max(2, x.numblocks[0]))
        local = np.array([numpy_chunkwise(store, chunk)], quadrel.float128).tobytes()
        # both clusters up at once and used in turns, so that both see the same load
        with contextlib.ExitStack() as stack:
            clients = {}
            for workers in (1, 2):
                cluster = stack.enter_context(distributed.LocalCluster(
                    n_workers=workers, threads_per_worker=1, memory_limit="1GB", host="127.0.0.1",
                    dashboard_address=None))
                clients[workers] = stack.enter_context(distributed.Client(cluster, set_as_default=False))
            times, busy, same = dict.fromkeys(clients, float("inf")), {}, True
            for _ in range(repeat):
                for workers, client in clients.items():
                    used, start = cluster_cpu(client), time.perf_counter()
                    got = client.compute(lazy).result()
                    wall = time.perf_counter() - start
                    if wall < times[workers]:
                        times[workers], busy[workers] = wall, (cluster_cpu(client) - used) / wall
                    same = same and np.array([got], quadrel.float128).tobytes() == local
    finally:
        shutil.rmtree(store, ignore_errors=True)
    return table(["np.exp(x).sum() over zarr", "1 worker", "2 workers", "speed-up",
                  "bit-identical to NumPy chunk by chunk", "cores busy (1 worker, 2 workers)"],
                 [[f"{n:.0e} float128 values ({n * 16 / 1e9:.2g} GB, {x.numblocks[0]} chunks), 1 GB a worker",
                   f"{times[1]:.1f} s", f"{times[2]:.1f} s", f"{times[1] / times[2]:.2f}",
                   "yes" if same else "NO", f"{busy[1]:.2f}, {busy[2]:.2f}"]])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--only", choices=["threads", "dask", "cluster", "transfers", "chunks", "zarr"])
    parser.add_argument("--zarr-n", type=float, default=2e8, help="values in the out-of-core run")
    parser.add_argument("--tmp", default=None, help="directory for the out-of-core store (default: the system's)")
    args = parser.parse_args()
    parts = {
        "threads": lambda: thread_scaling(args.repeat),
        "dask": lambda: dask_threaded(args.repeat),
        "cluster": lambda: distributed_overhead(args.repeat),
        "transfers": lambda: transfers(args.repeat),
        "chunks": lambda: chunk_overhead(args.repeat),
        "zarr": lambda: out_of_core(int(args.zarr_n), min(args.repeat, 2), args.tmp),
    }
    print(f"{os.cpu_count()} logical CPUs, load average before the run: {os.getloadavg()[0]:.2f}\n")
    for name, part in parts.items():
        if args.only in (None, name):
            print(part() + "\n")
    print(f"load average after the run: {os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
