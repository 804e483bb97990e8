"""detect, score and nonmax: the extension's functions behind the checks
of their arguments and the choice of position order."""
from segcorner import _arguments, _positions
from segcorner._extension import extension


def detect(image, n=9, threshold=20, nonmax=False, scores=False, max_corners=None, grid=None, *, order="xy",
           threads=None):
    """Finds the corners of an image.

    image: a uint8 array, (height, width) grey, or (height, width, 3 or 4)
        RGB or RGBA. A grey array whose rows are runs of bytes (C-contiguous,
        or a slice of a larger image) is read in place; others are copied.
    n: the arc length, 7 to 12.
    threshold: how many grey levels brighter or darker than the centre the
        arc's pixels must be (strictly); an integer, negative allowed.
        scikit-image's fraction f of the range is floor(255 * f) here.
    nonmax: keep only the corners that no corner at one of the eight
        neighbouring pixels outscores.
    scores: also return every corner's score: the larger of the sums of how
        far the ring pixels lie beyond c + threshold and beyond c - threshold.
    max_corners: keep the max_corners highest-scoring corners (ties go to the
        corner earlier in raster order), after suppression.
    grid: keep the strongest corners of each grid x grid cell, cells starting
        at (0, 0): max_corners of them per cell, or one without max_corners.
    order: "xy" for (x, y) rows, x the column; "rc" for (row, column) rows,
        as scikit-image gives positions.
    threads: how many threads share the image; None for every processor the
        process may use. The corners are the same for every count.

    Returns an (N, 2) int32 array of positions in raster order (by row, then
    column); with scores=True, a tuple of it and an (N,) int32 array of the
    scores. The GIL is released while it works.
    Raises TypeError for an argument of the wrong type (a float threshold, a
    float or uint16 image: see segcorner.corner_fast), ValueError for another
    shape or a value out of range.
    """
    image = _arguments.uint8_image("image", image)
    n = _arguments.integer("n", n, 7, 12)
    threshold = _arguments.grey_level_threshold(threshold)
    nonmax = _arguments.flag("nonmax", nonmax)
    scores = _arguments.flag("scores", scores)
    max_corners = _arguments.optional_integer("max_corners", max_corners, 1)
    grid = _arguments.optional_integer("grid", grid, 1, 2**31 - 1)
    order = _arguments.order(order)
    result = extension.detect(image, n, threshold, nonmax, scores, max_corners, grid,
                              _arguments.threads(threads))
    return _positions.result_from_xy(result, order, scores)


def score(image, corners, threshold, *, order="xy"):
    """Scores corners of an image.

    corners: an (N, 2) integer array of positions in `order` ("xy" or "rc"),
        each at least 3 pixels from every edge, in any order.
    Returns an (N,) int32 array: each corner's score at the threshold, as
    detect(..., scores=True) gives it.
    """
    image = _arguments.uint8_image("image", image)
    threshold = _arguments.grey_level_threshold(threshold)
    order = _arguments.order(order)
    return extension.score(image, _positions.to_xy(corners, order), threshold)


def nonmax(image, corners, threshold, *, order="xy"):
    """Keeps the corners that no neighbouring corner outscores.

    corners: an (N, 2) integer array of positions in `order` ("xy" or "rc"),
        in raster order without repeats (as detect returns them), each at
        least 3 pixels from every edge.
    Returns the surviving rows, as detect(..., nonmax=True) would.
    """
    image = _arguments.uint8_image("image", image)
    threshold = _arguments.grey_level_threshold(threshold)
    order = _arguments.order(order)
    kept = extension.nonmax(image, _positions.to_xy(corners, order), threshold)
    return _positions.from_xy(kept, order)


class RowDetector(extension.RowDetector):
    """Finds the corners of an image fed in rows, top first.

    For an image too large to hold: push its rows in chunks of any size, and
    each push returns the corners of the rows that are decided so far;
    finish() returns the rest. Only a window of rows is held (about a
    megabyte, and at least a couple of dozen rows). Together the results are
    exactly what detect(image, n, threshold, nonmax, scores) gives for the
    whole image. Positions are (x, y) rows.
    """

    def __init__(self, width, n=9, threshold=20, nonmax=False, scores=False):
        """Starts an image of rows `width` pixels wide; n, threshold, nonmax and
        scores as for detect()."""
        super().__init__(_arguments.integer("width", width, 0, 2**31 - 1), _arguments.integer("n", n, 7, 12),
                         _arguments.grey_level_threshold(threshold), _arguments.flag("nonmax", nonmax),
                         _arguments.flag("scores", scores))
