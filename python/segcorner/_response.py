"""corner_fast: scikit-image's corner_fast(image, n, threshold), the same
arguments and the same response map, worked out by calling it: a pixel's
response is the sum of |ring pixel - centre| over its 16 ring pixels where
the segment test finds a corner, and 0 elsewhere, in the image's float
type. 8-bit images go through the library's detector wherever its integer
threshold decides every pixel pair exactly as the float one does; any other
image, arc length or threshold through the same test written in numpy."""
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

_UINT8_LEVELS = np.arange(256, dtype=np.float64) * (1.0 / 255)


def _as_float(image):
    """scikit-image's conversion: float32 and float64 kept, integers scaled
    to their range (signed ones to [-1, 1]), bools to 0 and 1."""
    if image.dtype in (np.float32, np.float64):
        return image
    if image.dtype == np.bool_:
        return image.astype(np.float64)
    if image.dtype.kind in "iu":
        info = np.iinfo(image.dtype)
        scaled = image.astype(np.float64) * (1.0 / info.max)
        return np.maximum(scaled, -1.0) if info.min < 0 else scaled
    if image.dtype.kind == "f":
        return image.astype(np.float64)
    raise TypeError(f"image must be a 2-D array of numbers, got {image.dtype}")


def _grey_level_threshold(threshold):
    """The integer T for which |ring - centre| > T decides every pair of 8-bit
    levels as scikit-image's float test does at `threshold`, or None."""
    if threshold < 0:
        return None
    level = math.floor(255 * threshold)
    if level > 255:
        return 255
    centre = _UINT8_LEVELS[:, None]
    ring = _UINT8_LEVELS[None, :]
    difference = np.arange(256)[None, :] - np.arange(256)[:, None]
    brighter = ring > centre + threshold
    darker = ring < centre - threshold
    if np.array_equal(brighter, difference > level) and np.array_equal(darker, -difference > level):
        return level
    return None


def _segment_test(pixels, n, threshold):
    """The corners (x, y) of the float test: n contiguous ring pixels all above
    centre + threshold, or all below centre - threshold and not above it."""
    height, width = pixels.shape
    if height < 7 or width < 7:
        return np.zeros((0, 2), np.intp)
    centre = pixels[3:height - 3, 3:width - 3]
    upper, lower = centre + threshold, centre - threshold
    brighter = np.zeros(centre.shape, np.uint32)
    darker = np.zeros(centre.shape, np.uint32)
    for bit, (dx, dy) in enumerate(RING):
        ring = pixels[3 + dy:height - 3 + dy, 3 + dx:width - 3 + dx]
        above = ring > upper
        # Below a negative threshold a pixel can be both: it counts as brighter.
        below = (ring < lower) & ~above
        brighter |= above.astype(np.uint32) << bit
        darker |= below.astype(np.uint32) << bit
    found = np.zeros(centre.shape, bool)
    for mask in (brighter, darker):
        # Twice round the ring, so that an arc across bit 15 is one run.
        doubled = mask | (mask << 16)
        run = doubled.copy()
        for step in range(1, n):
            run &= doubled >> step
        found |= (run & 0xFFFF) != 0
    rows, columns = np.nonzero(found)
    return np.column_stack((columns + 3, rows + 3))


def _responses(pixels, xs, ys):
    centre = pixels[ys, xs]
    total = np.zeros(len(xs), pixels.dtype)
    for dx, dy in RING:
        total = total + np.abs(pixels[ys + dy, xs + dx] - centre)
    return total


def corner_fast(image, n=12, threshold=0.15):
    """scikit-image's corner_fast: the FAST response map of a 2-D image.

    image: any 2-D array scikit-image takes (axes of length 1 dropped):
        uint8, other integers (scaled to their range), bool, float32 or
        float64 (values usually 0 to 1).
    n: the arc length, 1 to 16.
    threshold: a fraction of the range (0.15: 15 %), as scikit-image takes it.

    Returns an array of the image's shape, float32 for a float32 image and
    float64 otherwise: at each corner the sum of |ring pixel - centre| over
    the 16 ring pixels, 0 elsewhere; skimage.feature.corner_peaks picks the
    same corners from it as from scikit-image's. For 8-bit images the test is
    detect(image, n, floor(255 * threshold)).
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
    pixels = _as_float(array)

    level = _grey_level_threshold(threshold) if array.dtype == np.uint8 and 7 <= n <= 12 else None
    if level is not None:
        corners = extension.detect(array, n, level, False, False, None, None, 0)
    else:
        corners = _segment_test(pixels, n, threshold)
    response = np.zeros(array.shape, pixels.dtype)
    xs, ys = corners[:, 0], corners[:, 1]
    response[ys, xs] = _responses(pixels, xs, ys)
    return response
