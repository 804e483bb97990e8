"""corner_fast: scikit-image's corner_fast(image, n, threshold), the same
arguments and the same response map, worked out by calling it: a pixel's
response is the sum of |ring pixel - centre| over its 16 ring pixels where
the segment test finds a corner, and 0 elsewhere, in the image's float
type. 8-bit images at n = 7 to 12 go through the library's detector at the
grey level below the threshold, its corners checked by the float test where
that level is not exact; other images and arc lengths through the same
test written in numpy."""
import math
import numbers

import numpy as np

from segcorner import _arguments
from segcorner._extension import extension

# The ring in circular order, as (column, row) offsets, starting right of
# the centre: the response sums in this order, so that its float rounding is
# scikit-image's too.
RING = ((3, 0), (3, 1), (2, 2), (1, 3), (0, 3), (-1, 3), (-2, 2), (-3, 1),
        (-3, 0), (-3, -1), (-2, -2), (-1, -3), (0, -3), (1, -3), (2, -2), (3, -1))

# scikit-image's float value of each 8-bit level.
_UINT8_LEVELS = np.arange(256, dtype=np.float64) * (1.0 / 255)


def _as_float(image):
    """scikit-image's conversion: float32 and float64 kept, float16 widened to
    float32, integers scaled to their range (signed ones to [-1, 1]), bools
    to 0 and 1."""
    if image.dtype in (np.float32, np.float64):
        return image
    if image.dtype == np.uint8:
        return _UINT8_LEVELS[image]
    if image.dtype == np.bool_:
        return image.astype(np.float64)
    if image.dtype.kind in "iu":
        info = np.iinfo(image.dtype)
        scaled = image.astype(np.float64) * (1.0 / info.max)
        return np.maximum(scaled, -1.0) if info.min < 0 else scaled
    if image.dtype == np.float16:
        return image.astype(np.float32)
    if image.dtype.kind == "f":
        return image.astype(np.float64)
    raise TypeError(f"image must be a 2-D array of numbers, got {image.dtype}")


def _ring_sides(ring, centre, threshold):
    """Which ring pixels are brighter and which darker than the centre by more
    than the threshold; below a negative threshold a pixel can be both, and
    counts as brighter."""
    above = ring > centre + threshold
    return above, (ring < centre - threshold) & ~above


def _grey_levels_below(threshold):
    """(lowest, exact) for 8-bit images: `lowest` the largest whole number of
    grey levels T such that every pixel pair the float test puts on a side
    differs by more than T, so that the library's detector at T finds every
    corner (and perhaps more); `exact` when it finds exactly the float
    test's. None when no pair is on a side: no corner at all."""
    difference = np.arange(256)[None, :] - np.arange(256)[:, None]
    brighter, darker = _ring_sides(_UINT8_LEVELS[None, :], _UINT8_LEVELS[:, None], threshold)
    if not brighter.any() and not darker.any():
        return None
    lowest = min(difference[brighter].min(initial=256), (-difference)[darker].min(initial=256)) - 1
    exact = np.array_equal(brighter, difference > lowest) and np.array_equal(darker, -difference > lowest)
    return lowest, exact


def _has_arc(brighter, darker, n):
    """Whether the 16 bits of each side (bit k: ring pixel k) hold n
    contiguous ones round the ring."""
    found = np.zeros(brighter.shape, bool)
    for mask in (brighter, darker):
        # Twice round the ring, so that an arc across bit 15 is one run.
        doubled = mask | (mask << 16)
        run = doubled.copy()
        for step in range(1, n):
            run &= doubled >> step
        found |= (run & 0xFFFF) != 0
    return found


class _Pixels:
    """Float values of an image gathered at flat positions: an 8-bit image's
    through the table of its levels, others' as they are."""

    def __init__(self, image, levels):
        self.flat = np.ascontiguousarray(image).ravel()
        self.width = image.shape[1]
        self.levels = levels

    def at(self, positions):
        values = self.flat.take(positions)
        return values if self.levels is None else self.levels.take(values)

    def ring(self, positions):
        for dx, dy in RING:
            yield self.at(positions + (dy * self.width + dx))


def _segment_test(pixels, n, threshold):
    """The corners (x, y) of the float test over the whole image."""
    height, width = pixels.shape
    if height < 7 or width < 7:
        return np.zeros((0, 2), np.intp)
    centre = pixels[3:height - 3, 3:width - 3]
    brighter = np.zeros(centre.shape, np.uint32)
    darker = np.zeros(centre.shape, np.uint32)
    for bit, (dx, dy) in enumerate(RING):
        above, below = _ring_sides(pixels[3 + dy:height - 3 + dy, 3 + dx:width - 3 + dx], centre, threshold)
        brighter |= above.astype(np.uint32) << bit
        darker |= below.astype(np.uint32) << bit
    rows, columns = np.nonzero(_has_arc(brighter, darker, n))
    return np.column_stack((columns + 3, rows + 3))


def _segment_test_at(pixels, corners, n, threshold):
    """The rows of `corners` (x, y) that pass the float test."""
    positions = corners[:, 1].astype(np.intp) * pixels.width + corners[:, 0]
    centre = pixels.at(positions)
    brighter = np.zeros(len(positions), np.uint32)
    darker = np.zeros(len(positions), np.uint32)
    for bit, ring in enumerate(pixels.ring(positions)):
        above, below = _ring_sides(ring, centre, threshold)
        brighter |= above.astype(np.uint32) << bit
        darker |= below.astype(np.uint32) << bit
    return corners[_has_arc(brighter, darker, n)]


def _responses(pixels, positions, dtype):
    centre = pixels.at(positions)
    total = np.zeros(len(positions), dtype)
    for ring in pixels.ring(positions):
        total = total + np.abs(ring - centre)
    return total


def _uint8_corners(image, n, threshold):
    """The float test's corners of an 8-bit image: the library's detector at
    the grey level below the threshold, then, where some pairs of levels at
    that difference are on a side and others not, the float test on its
    corners alone."""
    levels = _grey_levels_below(threshold)
    if levels is None:
        return np.zeros((0, 2), np.int32)
    lowest, exact = levels
    corners = extension.detect(image, n, lowest, False, False, None, None, 0)
    return corners if exact else _segment_test_at(_Pixels(image, _UINT8_LEVELS), corners, n, threshold)


def corner_fast(image, n=12, threshold=0.15):
    """scikit-image's corner_fast: the FAST response map of a 2-D image.

    image: any 2-D array scikit-image takes (axes of length 1 dropped):
        uint8, other integers (scaled to their range), bool, float32 or
        float64 (values usually 0 to 1).
    n: the arc length, 1 to 16.
    threshold: a fraction of the range (0.15: 15 %), as scikit-image takes it.

    Returns an array of the image's shape, float32 for a float16 or float32
    image and float64 otherwise: at each corner the sum of |ring pixel -
    centre| over the 16 ring pixels, 0 elsewhere; skimage.feature.corner_peaks
    picks the same corners from it as from scikit-image's. On an 8-bit image
    the corners are detect(image, n, floor(255 * threshold))'s, except where
    255 * threshold is close to a whole number of levels: there the float
    test decides the pixels at that very difference, as scikit-image's does.
    """
    array = np.squeeze(np.asarray(image))
    if array.ndim != 2:
        raise ValueError(f"image must be 2-dimensional once axes of length 1 are dropped, got shape "
                         f"{np.shape(image)}; convert a colour image to grey first")
    if array.size == 0:
        raise ValueError("image must not be empty")
    n = _arguments.integer("n", n, 1, 16)
    if isinstance(threshold, (bool, np.bool_)) or not isinstance(threshold, numbers.Real) \
            or not math.isfinite(threshold):
        raise TypeError(f"threshold must be a finite number, a fraction of the range, got "
                        f"{type(threshold).__name__} {threshold!r}")
    threshold = float(threshold)
    if array.dtype == np.uint8 and 7 <= n <= 12:
        corners, pixels, dtype = _uint8_corners(array, n, threshold), _Pixels(array, _UINT8_LEVELS), np.float64
    else:
        floats = _as_float(array)
        corners, pixels, dtype = _segment_test(floats, n, threshold), _Pixels(floats, None), floats.dtype
    response = np.zeros(array.shape, dtype)
    positions = corners[:, 1].astype(np.intp) * array.shape[1] + corners[:, 0]
    response.ravel()[positions] = _responses(pixels, positions, dtype)
    return response
