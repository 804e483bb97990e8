"""RowDetector: rows pushed in chunks of any size and layout give, together,
exactly detect()'s corners and scores of the whole image, each corner in the
first result after its row is decided."""
import numpy as np
import pytest

import segcorner
from conftest import GREY_SAMPLES

# Uneven chunks, an empty one among them, some larger than the detector's
# window (a thousand rows or so at these widths).
CHUNKS = [1, 37, 0, 500, 3, 1300, 64]


def tall(image):
    """A sample repeated down to some 2,500 rows: the detector's window
    moves on several times."""
    return np.vstack([image, image[::-1]] * 3)


def row_fed(image, chunks=CHUNKS, **settings):
    """What a RowDetector returns for the image pushed in chunks of the given
    sizes, in turn, as (corners, scores) of detect(..., scores=True)."""
    detector = segcorner.RowDetector(image.shape[1], scores=True, **settings)
    results, top, index = [], 0, 0
    while top < len(image):
        chunk = image[top:top + chunks[index % len(chunks)]]
        decided = detector.rows_decided
        results.append(detector.push(chunk))
        top += len(chunk)
        index += 1
        assert detector.rows_pushed == top
        ys = results[-1][0][:, 1]
        assert np.all((ys >= decided) & (ys < detector.rows_decided) & (ys + 3 < top))
    results.append(detector.finish())
    assert detector.rows_decided == len(image)
    return np.concatenate([r[0] for r in results]), np.concatenate([r[1] for r in results])


SETTINGS = [dict(), dict(nonmax=True), dict(n=12, threshold=-5, nonmax=True), dict(n=7, threshold=0)]


@pytest.mark.parametrize("settings", SETTINGS, ids=str)
@pytest.mark.parametrize("name", GREY_SAMPLES)
def test_chunks_give_the_whole_images_corners(samples, name, settings):
    image = tall(samples[name][1])
    corners, scores = row_fed(image, **settings)
    expected_corners, expected_scores = segcorner.detect(image, scores=True, **settings)
    assert len(expected_corners) > 1000
    np.testing.assert_array_equal(corners, expected_corners)
    np.testing.assert_array_equal(scores, expected_scores)


LAYOUTS = {
    "a slice of columns": lambda image: np.pad(image, ((0, 0), (5, 9)))[:, 5:-9],
    "Fortran order": np.asfortranarray,
    "every other column": lambda image: np.repeat(image, 2, axis=1)[:, ::2],
    "rows reversed": lambda image: image[::-1],
}


@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_rows_in_any_layout(rocket, layout):
    image = layout(tall(rocket))
    expected = segcorner.detect(image, nonmax=True, scores=True)
    for chunks in ([1], [len(image)], CHUNKS):
        corners, scores = row_fed(image, chunks, nonmax=True)
        np.testing.assert_array_equal(corners, expected[0])
        np.testing.assert_array_equal(scores, expected[1])


def test_results_without_scores_and_small_images():
    detector = segcorner.RowDetector(7, threshold=0)
    first = detector.push(np.zeros((3, 7), np.uint8))
    assert first.dtype == np.int32 and first.shape == (0, 2)
    middle = np.zeros((1, 7), np.uint8)
    middle[0, 3] = 255
    detector.push(middle)
    detector.push(np.zeros((3, 7), np.uint8))
    # The one centre of a 7 x 7 image, brighter than its whole ring.
    np.testing.assert_array_equal(detector.finish(), [[3, 3]])
    assert detector.finish().shape == (0, 2)
    assert (detector.width, detector.rows_pushed, detector.rows_decided) == (7, 7, 7)
    narrow = segcorner.RowDetector(0, scores=True)
    narrow.push(np.zeros((100, 0), np.uint8))
    corners, scores = narrow.finish()
    assert corners.shape == (0, 2) and scores.shape == (0,) and narrow.rows_decided == 100
