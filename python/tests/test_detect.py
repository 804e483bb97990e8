"""detect, score and nonmax: the same corners as the command-line tool (the
library), as scikit-image's corner_fast (an outside reference), and scores
and selections as plain numpy computes them."""
import numpy as np
import pytest

import segcorner
from conftest import GREY_SAMPLES
from tool import tool_corners

N_VALUES = range(7, 13)

# The ring of 16 pixels as (dx, dy), in the detector's order.
RING = [(0, 3), (1, 3), (2, 2), (3, 1), (3, 0), (3, -1), (2, -2), (1, -3),
        (0, -3), (-1, -3), (-2, -2), (-3, -1), (-3, 0), (-3, 1), (-2, 2), (-1, 3)]


def literal_scores(image, corners, threshold):
    """The larger of the sums of how far the ring lies beyond c + t and beyond c - t."""
    pixels = image.astype(np.int64)
    x, y = corners[:, 0], corners[:, 1]
    centre = pixels[y, x]
    ring = np.stack([pixels[y + dy, x + dx] for dx, dy in RING])
    bright = np.clip(ring - (centre + threshold), 0, None).sum(axis=0)
    dark = np.clip((centre - threshold) - ring, 0, None).sum(axis=0)
    return np.maximum(bright, dark)


def strongest(corners, scores, keep, cell=None):
    """Brute-force selection: the `keep` best of each cell (or of the image) by
    score, earlier corners first on ties, returned in list order."""
    groups = {}
    for index, (x, y) in enumerate(corners):
        groups.setdefault((y // cell, x // cell) if cell else 0, []).append(index)
    kept = []
    for members in groups.values():
        kept += sorted(members, key=lambda i: (-scores[i], i))[:keep]
    kept.sort()
    return corners[kept], scores[kept]


@pytest.mark.parametrize("nonmax", [False, True])
@pytest.mark.parametrize("threshold", [-5, 0, 20, 60])
@pytest.mark.parametrize("n", N_VALUES)
@pytest.mark.parametrize("name", GREY_SAMPLES)
def test_corners_equal_the_tools(samples, name, n, threshold, nonmax):
    path, image = samples[name]
    found = segcorner.detect(image, n=n, threshold=threshold, nonmax=nonmax)
    assert found.dtype == np.int32 and found.ndim == 2 and found.shape[1] == 2
    np.testing.assert_array_equal(found, tool_corners(path, n, threshold, nonmax))


@pytest.mark.parametrize("threshold", [0, 20, 60])
@pytest.mark.parametrize("n", N_VALUES)
@pytest.mark.parametrize("name", GREY_SAMPLES)
def test_corners_equal_scikit_images(samples, name, n, threshold):
    """corner_fast compares floats: on the image divided by 255, the threshold
    (t + 0.5) / 255 lies halfway between two byte steps, so "brighter than
    c + t" means the same for both. Its response map is positive exactly at
    its corners, and never in the 3-pixel border, so the raw corners are
    compared. Its suppression (corner_peaks) ranks by a response of its own,
    not by our score, so suppressed lists are not compared."""
    from skimage.feature import corner_fast

    image = samples[name][1]
    response = corner_fast(image / 255.0, n=n, threshold=(threshold + 0.5) / 255)
    rows, columns = np.nonzero(response > 0)  # in raster order
    expected = np.stack([columns, rows], axis=1)
    np.testing.assert_array_equal(segcorner.detect(image, n=n, threshold=threshold), expected)


@pytest.mark.parametrize("threshold", [-20, 0, 20])
@pytest.mark.parametrize("nonmax", [False, True])
def test_scores_and_suppression(rocket, nonmax, threshold):
    corners, scores = segcorner.detect(rocket, threshold=threshold, nonmax=nonmax, scores=True)
    assert scores.dtype == np.int32 and scores.shape == (len(corners),)
    np.testing.assert_array_equal(corners, segcorner.detect(rocket, threshold=threshold, nonmax=nonmax))
    np.testing.assert_array_equal(scores, literal_scores(rocket, corners, threshold))
    np.testing.assert_array_equal(segcorner.score(rocket, corners, threshold), scores)
    if not nonmax:
        kept = segcorner.nonmax(rocket, corners, threshold)
        np.testing.assert_array_equal(kept, segcorner.detect(rocket, threshold=threshold, nonmax=True))


def test_score_takes_corners_in_any_order_and_type(rocket):
    corners = segcorner.detect(rocket)[::-7]
    expected = literal_scores(rocket, corners, 20)
    for given in (corners, corners.astype(np.uint16), corners.tolist()):
        np.testing.assert_array_equal(segcorner.score(rocket, given, 20), expected)
    assert segcorner.score(rocket, [], 20).shape == (0,)
    assert segcorner.nonmax(rocket, np.empty((0, 2), np.int64), 20).shape == (0, 2)


@pytest.mark.parametrize("max_corners, grid", [(1, None), (100, None), (10**9, None),
                                                (None, 16), (3, 16), (2, 50), (5, 1)])
@pytest.mark.parametrize("nonmax", [False, True])
def test_selection_equals_brute_force(rocket, max_corners, grid, nonmax):
    # Threshold 0 leaves many corners of equal score, so ties are exercised.
    all_corners, all_scores = segcorner.detect(rocket, threshold=0, nonmax=nonmax, scores=True)
    expected = strongest(all_corners, all_scores, max_corners or 1, grid)
    corners, scores = segcorner.detect(rocket, threshold=0, nonmax=nonmax, scores=True,
                                       max_corners=max_corners, grid=grid)
    np.testing.assert_array_equal(corners, expected[0])
    np.testing.assert_array_equal(scores, expected[1])
    np.testing.assert_array_equal(segcorner.detect(rocket, threshold=0, nonmax=nonmax,
                                                   max_corners=max_corners, grid=grid), corners)


@pytest.mark.parametrize("shape", [(0, 0), (0, 10), (6, 100), (100, 6), (7, 7)])
def test_images_too_small_for_a_ring(shape):
    image = np.zeros(shape, np.uint8)
    if shape == (7, 7):
        image[3, 3] = 255  # the one centre, darker than its whole ring
    corners, scores = segcorner.detect(image, threshold=0, scores=True)
    assert corners.shape == ((1, 2) if shape == (7, 7) else (0, 2))
    assert scores.shape == (len(corners),)
