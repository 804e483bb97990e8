"""segcorner.corner_fast against scikit-image's corner_fast, called as the
reference: the same response map, value for value and of the same dtype,
over scikit-image's photographs and random images of every kind it takes,
every arc length and thresholds either side of the grey-level steps; and the
same corners out of corner_peaks."""
import numpy as np
import pytest

import segcorner

skimage_feature = pytest.importorskip("skimage.feature", reason="scikit-image is not installed (python3-skimage)")
from skimage import data  # noqa: E402

RNG = np.random.default_rng(27)


def images():
    photo = data.camera()[100:260, 150:350]
    return {
        "camera": photo,
        "astronaut green": data.astronaut()[:200, 100:300, 1],
        "random uint8": RNG.integers(0, 256, (70, 90)).astype(np.uint8),
        "float64 of the photo": photo / 255,
        "random float64": RNG.random((60, 70)),
        "random float32": RNG.random((60, 70)).astype(np.float32),
        "random float16": RNG.random((60, 70)).astype(np.float16),
        "uint16": RNG.integers(0, 65536, (60, 70)).astype(np.uint16),
        "int8": RNG.integers(-128, 128, (60, 70)).astype(np.int8),
        "int32": RNG.integers(-2**31, 2**31 - 1, (60, 70)).astype(np.int32),
        "bool": RNG.random((60, 70)) > 0.5,
        "(h, w, 1) list": photo[:40, :40, None].tolist(),
    }


# 0.2 is exactly 51 grey levels, where rounding could go either way; 1/255 and
# 0.4 land on levels too; negative thresholds let a pixel be on both sides.
THRESHOLDS = [0, 1 / 255, 0.05, 0.15, 0.2, 0.4, -0.05, -0.3]


@pytest.mark.parametrize("name", list(images()))
def test_the_response_map_is_scikit_images(name):
    image = images()[name]
    for n in range(1, 17):
        for threshold in THRESHOLDS:
            expected = skimage_feature.corner_fast(image, n=n, threshold=threshold)
            found = segcorner.corner_fast(image, n=n, threshold=threshold)
            assert found.dtype == expected.dtype and found.shape == expected.shape
            assert np.array_equal(found, expected), (n, threshold)


@pytest.mark.parametrize("name", ["camera", "random float32", "uint16"])
def test_corner_peaks_pick_the_same_corners(name):
    image = images()[name]
    for n, threshold in [(9, 0.05), (12, 0.15), (12, 0.2)]:
        expected = skimage_feature.corner_peaks(skimage_feature.corner_fast(image, n, threshold), min_distance=1)
        found = skimage_feature.corner_peaks(segcorner.corner_fast(image, n, threshold), min_distance=1)
        assert len(expected) > 0
        np.testing.assert_array_equal(found, expected)


def test_an_8_bit_image_has_the_corners_of_detect_at_floor_255_f():
    image = images()["camera"]
    response = segcorner.corner_fast(image, n=9, threshold=0.15)
    rows, columns = np.nonzero(response)
    np.testing.assert_array_equal(np.column_stack((rows, columns)),
                                  segcorner.detect(image, n=9, threshold=38, order="rc"))


def test_images_too_small_for_the_ring_have_no_corners():
    for shape in [(6, 40), (40, 6), (2, 2)]:
        image = np.zeros(shape, np.uint8)
        np.testing.assert_array_equal(segcorner.corner_fast(image), skimage_feature.corner_fast(image))
