"""Several threads calling the module at once get the results of one thread
(how much faster they are is measured in bench/python_bench.py)."""
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import segcorner
from tool import SAMPLES

THREADS = 8


def test_threads_detecting_at_once(samples, coffee_rgb):
    images = [image for _, image in samples.values()] + [coffee_rgb, coffee_rgb[20:-20, 30:-30], samples["rocket.pgm"][1][::-1]]
    work = [(image, n, threshold) for image in images for n in (9, 12) for threshold in (-3, 10, 30)] * 4

    def run(job):
        image, n, threshold = job
        return segcorner.detect(image, n=n, threshold=threshold, nonmax=True, scores=True, max_corners=500)

    expected = [run(job) for job in work]
    with ThreadPoolExecutor(THREADS) as pool:
        results = list(pool.map(run, work))
    for (corners, scores), (expected_corners, expected_scores) in zip(results, expected):
        np.testing.assert_array_equal(corners, expected_corners)
        np.testing.assert_array_equal(scores, expected_scores)


def test_threads_reading_at_once():
    """The readers' shared state is taken in turn, and the images freed at once
    by other threads stay sound."""
    files = [(SAMPLES / name).read_bytes() for name in ("rocket.pgm", "rocket.jpg", "coffee.jpg")] * 40
    expected = [segcorner.imread(content) for content in files[:3]]
    with ThreadPoolExecutor(THREADS) as pool:
        results = list(pool.map(segcorner.imread, files))
    for index, image in enumerate(results):
        np.testing.assert_array_equal(image, expected[index % 3])


def test_threads_pushing_into_one_row_detector(rocket):
    """Pushes from several threads take turns: each chunk goes in whole, so
    chunks that are all alike make the image of the chunk repeated."""
    chunk = rocket[100:160]
    pushes = THREADS * 25
    detector = segcorner.RowDetector(chunk.shape[1], nonmax=True, scores=True)
    with ThreadPoolExecutor(THREADS) as pool:
        results = list(pool.map(lambda _: detector.push(chunk), range(pushes)))
    results.append(detector.finish())
    corners = np.concatenate([r[0] for r in results])
    scores = np.concatenate([r[1] for r in results])
    order = np.lexsort((corners[:, 0], corners[:, 1]))
    expected = segcorner.detect(np.tile(chunk, (pushes, 1)), nonmax=True, scores=True)
    np.testing.assert_array_equal(corners[order], expected[0])
    np.testing.assert_array_equal(scores[order], expected[1])


def test_every_thread_count_finds_the_same_corners(rocket, coffee_rgb):
    """One image shared by 1 to 15 threads (None: every processor), through
    every selection and in colour."""
    tall = np.tile(rocket, (6, 1))
    for image in (tall, coffee_rgb, rocket[::2, 1:]):
        for options in ({}, {"nonmax": True, "scores": True}, {"max_corners": 300, "scores": True},
                        {"grid": 64, "nonmax": True}):
            expected = segcorner.detect(image, threads=1, **options)
            for threads in (None, 2, 3, 8, 15):
                found = segcorner.detect(image, threads=threads, **options)
                for got, wanted in zip(found if isinstance(found, tuple) else (found,),
                                       expected if isinstance(expected, tuple) else (expected,)):
                    np.testing.assert_array_equal(got, wanted)
