#!/usr/bin/env python3
"""Throughput of segcorner.dask.detect on a chunked zarr array larger than
any one worker's memory, on a distributed.LocalCluster of 1, 2 and 4 worker
processes (one thread each, a memory limit each), in one run.

    PYTHONPATH=build/python python3 bench/dask_bench.py

The array is the grey 40000 x 24000 mosaic (/work/benchimg/mosaic_960.pgm,
or --size WxH of the samples' mosaic), stored once as zarr in 4000 x 4000
chunks with zarr's default compressor. The clusters run side by side and
take the rounds in turn; each round computes every corner (n = 9, threshold
20, with suppression) to the client. The machine is shared: compare the
medians of one run.
"""
import argparse
import os
import pathlib
import statistics
import sys
import time

import numpy as np

import segcorner
import segcorner.dask

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from python_bench import mosaic  # noqa: E402


def pgm_pixels(path):
    """A raw 8-bit PGM mapped, not read: (height, width) uint8."""
    with open(path, "rb") as file:
        head = file.read(64)
    fields = head.split(maxsplit=4)
    assert fields[0] == b"P5" and fields[3] == b"255", f"{path} is not a raw 8-bit PGM"
    width, height = int(fields[1]), int(fields[2])
    offset = len(head) - len(fields[4])
    return np.memmap(path, np.uint8, "r", offset, (height, width))


def make_store(source, path, chunk):
    import zarr

    if (path / ".zarray").exists():
        stored = zarr.open(str(path), mode="r")
        if stored.shape == source.shape and stored.chunks == (chunk, chunk):
            return
    stored = zarr.open(str(path), mode="w", shape=source.shape, chunks=(chunk, chunk), dtype="u1")
    for top in range(0, source.shape[0], chunk):
        stored[top:top + chunk] = source[top:top + chunk]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--image", default="/work/benchimg/mosaic_960.pgm", help="raw PGM to store as zarr")
    parser.add_argument("--size", help="use the samples' mosaic of WxH pixels instead of --image")
    parser.add_argument("--store", default="/tmp/segcorner_dask_bench/mosaic.zarr")
    parser.add_argument("--chunk", type=int, default=4000, help="chunk side (default 4000)")
    parser.add_argument("--workers", default="1,2,4", help="worker counts (default 1,2,4)")
    parser.add_argument("--memory-limit", default="1GiB", help="memory limit of each worker (default 1GiB)")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--check", action="store_true", help="compare once with segcorner.detect on the whole array")
    args = parser.parse_args()

    import dask
    import dask.array as da
    import distributed

    if args.size:
        width, height = map(int, args.size.split("x"))
        source = mosaic(width, height)
    else:
        source = pgm_pixels(args.image)
    store = pathlib.Path(args.store)
    make_store(source, store, args.chunk)
    height, width = source.shape
    print(f"array: {width} x {height} uint8 ({width * height / 1e6:.0f} Mpx), zarr chunks {args.chunk} x {args.chunk}; "
          f"n = 9, threshold = 20, nonmax = True; memory limit {args.memory_limit} per worker")

    counts = [int(count) for count in args.workers.split(",")]
    clusters = {count: distributed.LocalCluster(n_workers=count, threads_per_worker=1, processes=True,
                                                memory_limit=args.memory_limit, dashboard_address=":0")
                for count in counts}
    clients = {count: distributed.Client(cluster, set_as_default=False) for count, cluster in clusters.items()}
    try:
        array = da.from_zarr(str(store))
        corners, scores = segcorner.dask.detect(array, n=9, threshold=20, nonmax=True, scores=True)
        found = None
        times = {count: [] for count in counts}
        for _ in range(args.rounds):
            for count in counts:
                start = time.perf_counter()
                result = clients[count].compute([corners, scores], sync=True)
                times[count].append(time.perf_counter() - start)
                found = len(result[0]) if found is None else found
                assert len(result[0]) == found, "worker counts disagree"
                del result
        print(f"corners: {found}")
        one = statistics.median(times[counts[0]])
        for count in counts:
            median = statistics.median(times[count])
            print(f"  {count} worker{'s' if count > 1 else ' '}  median {median:8.2f} s  "
                  f"{width * height / median / 1e6:8.1f} Mpx/s  speed-up {one / median:5.2f}  "
                  f"({args.rounds} rounds: {', '.join(f'{t:.2f}' for t in times[count])})")
        if args.check:
            found_corners, found_scores = clients[counts[-1]].compute([corners, scores], sync=True)
            expected = segcorner.detect(np.asarray(source), n=9, threshold=20, nonmax=True, scores=True)
            assert np.array_equal(found_corners, expected[0]) and np.array_equal(found_scores, expected[1])
            print("the same corners and scores as segcorner.detect on the whole array")
    finally:
        for client in clients.values():
            client.close()
        for cluster in clusters.values():
            cluster.close()


if __name__ == "__main__":
    main()
