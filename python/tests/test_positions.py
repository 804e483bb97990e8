"""order="rc" gives and takes (row, column) positions, as scikit-image does,
everywhere order="xy" gives and takes (x, y); so a square image's
positions are never read transposed."""
import numpy as np
import pytest

import segcorner


@pytest.fixture(scope="module")
def square(rocket):
    side = min(rocket.shape)
    return np.ascontiguousarray(rocket[:side, :side])


def test_detect_in_both_orders(square):
    xy, xy_scores = segcorner.detect(square, nonmax=True, scores=True)
    rc, rc_scores = segcorner.detect(square, nonmax=True, scores=True, order="rc")
    np.testing.assert_array_equal(rc, xy[:, ::-1])
    np.testing.assert_array_equal(rc_scores, xy_scores)
    assert rc.flags.c_contiguous and rc.dtype == np.int32
    # Raster order is by row either way: row, then column.
    assert (np.diff(rc[:, 0]) >= 0).all()


def test_rc_positions_round_trip_through_score_and_nonmax(square):
    rc, scores = segcorner.detect(square, scores=True, order="rc")
    np.testing.assert_array_equal(segcorner.score(square, rc, 20, order="rc"), scores)
    np.testing.assert_array_equal(segcorner.nonmax(square, rc, 20, order="rc"),
                                  segcorner.detect(square, nonmax=True, order="rc"))
    # Read as (x, y), the same rows are other pixels: the scores differ.
    assert not np.array_equal(segcorner.score(square, rc, 20), scores)


def test_rc_positions_from_scikit_image_peaks(square):
    feature = pytest.importorskip("skimage.feature", reason="scikit-image is not installed (python3-skimage)")
    peaks = feature.corner_peaks(segcorner.corner_fast(square, 9, 0.08), min_distance=1)
    assert len(peaks) > 10
    np.testing.assert_array_equal(segcorner.score(square, peaks, 20, order="rc"),
                                  segcorner.score(square, peaks[:, ::-1], 20))
