#!/usr/bin/env python3
"""Times segcorner.detect against scikit-image's corner_fast on the same
image in one run, segcorner.corner_fast against scikit-image's (the same
response map), one image shared by 1 to 15 threads, and several threads
detecting at once against one.

    PYTHONPATH=build/python python3 bench/python_bench.py

The image is the grey mosaic of build/segcorner_bench: the samples in
600 x 400 tiles taken in turn, mirrored in every other column and row of
tiles, 4000 x 3000 by default. The threshold is 20 and n is 9. The machine
is shared: compare the medians of one run, not times across runs.
"""
import argparse
import os
import pathlib
import statistics
import threading
import time

import numpy as np

import segcorner

SAMPLES = pathlib.Path(__file__).resolve().parents[1] / "samples"
def mosaic(width, height):
    """The photos cut to their common size, taken in turn ((column + row) modulo
    their count), mirrored in every other column and row of tiles."""
    photos = [segcorner.imread(SAMPLES / "rocket.pgm")]
    photos += [segcorner.imread(path) for path in sorted(SAMPLES.glob("*.jpg"))]
    tile_height = min(photo.shape[0] for photo in photos)
    tile_width = min(photo.shape[1] for photo in photos)
    y, x = np.mgrid[0:height, 0:width]
    row, column = y // tile_height, x // tile_width
    ty = np.where(row % 2 == 1, tile_height - 1 - y % tile_height, y % tile_height)
    tx = np.where(column % 2 == 1, tile_width - 1 - x % tile_width, x % tile_width)
    tiles = np.stack([photo[:tile_height, :tile_width] for photo in photos])
    return tiles[(column + row) % len(photos), ty, tx]


def median_seconds(call, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def interleaved_medians(calls, rounds):
    """{name: median seconds} of the calls, each timed once per round in turn,
    so that the machine's drift falls on all of them alike."""
    times = {name: [] for name in calls}
    for _ in range(rounds):
        for name, call in calls.items():
            start = time.perf_counter()
            call()
            times[name].append(time.perf_counter() - start)
    return {name: statistics.median(values) for name, values in times.items()}


def threads_at_once(count, call, calls_each):
    """Wall time for `count` threads making `calls_each` calls each, all started together."""
    barrier = threading.Barrier(count + 1)

    def work():
        barrier.wait()
        for _ in range(calls_each):
            call()

    threads = [threading.Thread(target=work) for _ in range(count)]
    for thread in threads:
        thread.start()
    barrier.wait()
    start = time.perf_counter()
    for thread in threads:
        thread.join()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--size", default="4000x3000", help="mosaic size, WxH (default 4000x3000)")
    parser.add_argument("--repeats", type=int, default=21, help="timed runs of segcorner.detect")
    parser.add_argument("--skimage-repeats", type=int, default=5, help="timed runs of corner_fast")
    parser.add_argument("--threads", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--rounds", type=int, default=5, help="rounds of the thread comparison")
    parser.add_argument("--scaling", default="1,2,4,8,15",
                        help="thread counts for one image shared by threads= (default 1,2,4,8,15)")
    parser.add_argument("--scaling-rounds", type=int, default=11, help="interleaved rounds of the scaling table")
    args = parser.parse_args()
    width, height = map(int, args.size.split("x"))
    n, threshold = 9, 20

    image = mosaic(width, height)
    pixels = (width - 6) * (height - 6)
    print(f"image: {width} x {height} mosaic of the samples; n = {n}, threshold = {threshold}")

    from skimage.feature import corner_fast

    scaled = image / 255.0
    corners = segcorner.detect(image, n=n, threshold=threshold)
    response = corner_fast(scaled, n=n, threshold=(threshold + 0.5) / 255)
    rows, columns = np.nonzero(response > 0)
    assert np.array_equal(corners, np.stack([columns, rows], axis=1)), "the two detectors disagree"
    print(f"corners: {len(corners)}, the same from both")

    ours = median_seconds(lambda: segcorner.detect(image, n=n, threshold=threshold, threads=1), args.repeats)
    ours_nonmax = median_seconds(lambda: segcorner.detect(image, n=n, threshold=threshold, nonmax=True, threads=1),
                                 args.repeats)
    theirs = median_seconds(lambda: corner_fast(scaled, n=n, threshold=(threshold + 0.5) / 255),
                            args.skimage_repeats)
    print(f"segcorner.detect threads=1   median {ours * 1e3:9.2f} ms  {pixels / ours / 1e6:8.1f} Mpx/s"
          f"  ({args.repeats} runs)")
    print(f"segcorner.detect nonmax=True median {ours_nonmax * 1e3:9.2f} ms  {pixels / ours_nonmax / 1e6:8.1f} Mpx/s")
    print(f"skimage corner_fast          median {theirs * 1e3:9.2f} ms  {pixels / theirs / 1e6:8.1f} Mpx/s"
          f"  ({args.skimage_repeats} runs, on the image already divided by 255)")
    print(f"ratio corner_fast / detect: {theirs / ours:.0f}")

    # corner_fast against scikit-image's, on the uint8 image with its
    # defaults (n = 12, threshold 0.15), and at n = 9, 20 grey levels.
    for fast_n, fraction in [(12, 0.15), (9, 20 / 255)]:
        assert np.array_equal(segcorner.corner_fast(image, fast_n, fraction), corner_fast(image, fast_n, fraction)), \
            "the two response maps differ"
        medians = interleaved_medians({"segcorner": lambda: segcorner.corner_fast(image, fast_n, fraction),
                                       "skimage": lambda: corner_fast(image, fast_n, fraction)},
                                      args.skimage_repeats)
        print(f"corner_fast n={fast_n} threshold={fraction:.4f}: segcorner {medians['segcorner'] * 1e3:9.2f} ms, "
              f"skimage {medians['skimage'] * 1e3:9.2f} ms, ratio {medians['skimage'] / medians['segcorner']:.1f}"
              f"  (the same map; medians of {args.skimage_repeats} interleaved runs)")

    # One image on threads=k: the same corners for every k, and the time.
    counts = [int(count) for count in args.scaling.split(",") if count]
    expected = segcorner.detect(image, n=n, threshold=threshold, threads=1)
    for count in counts:
        assert np.array_equal(segcorner.detect(image, n=n, threshold=threshold, threads=count), expected)
    medians = interleaved_medians({count: (lambda count=count: segcorner.detect(image, n=n, threshold=threshold,
                                                                                threads=count))
                                   for count in counts}, args.scaling_rounds)
    print(f"one image, threads=k (medians of {args.scaling_rounds} interleaved rounds; cores here: {os.cpu_count()}, "
          f"usable: {len(os.sched_getaffinity(0))}):")
    for count in counts:
        print(f"  threads={count:<3d} {medians[count] * 1e3:9.2f} ms  {pixels / medians[count] / 1e6:8.1f} Mpx/s"
              f"  speed-up {medians[counts[0]] / medians[count]:5.2f}")

    # Threads: each makes the same calls; the speed-up is the work per second
    # of `threads` threads against one, medians over rounds taken in turn.
    # Each call stays on its caller's thread.
    calls_each = 10
    detect = lambda: segcorner.detect(image, n=n, threshold=threshold, nonmax=True, threads=1)  # noqa: E731
    one, many = [], []
    for _ in range(args.rounds):
        one.append(threads_at_once(1, detect, calls_each))
        many.append(threads_at_once(args.threads, detect, calls_each))
    one, many = statistics.median(one), statistics.median(many)
    print(f"threads: 1 thread {calls_each} calls {one * 1e3:.1f} ms; {args.threads} threads {calls_each} calls each "
          f"{many * 1e3:.1f} ms; speed-up {args.threads * one / many:.2f} of {args.threads}")


if __name__ == "__main__":
    main()
