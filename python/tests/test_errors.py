"""Every bad argument is refused with TypeError or ValueError (OSError for a
file that cannot be opened), with a message naming what was expected."""
import numpy as np
import pytest

import segcorner
from tool import SAMPLES, SOURCE_DIR

GREY = np.zeros((20, 20), np.uint8)
CORNERS = np.array([[5, 5], [6, 5]])

BAD_CALLS = {
    "float image": (lambda: segcorner.detect(GREY / 255), TypeError,
                    "uint8 array, got float64: segcorner.corner_fast takes float images"),
    "uint16 image": (lambda: segcorner.detect(GREY.astype(np.uint16)), TypeError,
                     "got uint16: segcorner.corner_fast takes it as scikit-image does, or keep its high bytes: "
                     "(image >> 8).astype(np.uint8)"),
    "int16 image": (lambda: segcorner.score(GREY.astype(np.int16), CORNERS, 20), TypeError,
                    "got int16: convert it with np.clip(image, 0, 255).astype(np.uint8)"),
    "bool image": (lambda: segcorner.nonmax(GREY > 0, CORNERS, 20), TypeError,
                   "got bool: convert it with image.astype(np.uint8) * 255"),
    "list image": (lambda: segcorner.detect([[0] * 10] * 10), TypeError, "uint8 array, got int64"),
    "1-D image": (lambda: segcorner.detect(GREY.ravel()), ValueError, "(height, width) or (height, width, 3 or 4), got (400,)"),
    "2 channels": (lambda: segcorner.detect(np.zeros((9, 9, 2), np.uint8)), ValueError, "got (9, 9, 2)"),
    "4-D image": (lambda: segcorner.detect(np.zeros((2, 9, 9, 3), np.uint8)), ValueError, "got (2, 9, 9, 3)"),
    "n too small": (lambda: segcorner.detect(GREY, n=6), ValueError, "n must be between 7 and 12, got 6"),
    "n too large": (lambda: segcorner.detect(GREY, n=13), ValueError, "n must be between 7 and 12, got 13"),
    "n not an integer": (lambda: segcorner.detect(GREY, n=9.5), TypeError, "n must be an integer, got float 9.5"),
    "n a bool": (lambda: segcorner.detect(GREY, n=True), TypeError, "n must be an integer, got bool True"),
    "threshold text": (lambda: segcorner.detect(GREY, threshold="20"), TypeError, "threshold must be an integer"),
    "threshold a fraction": (lambda: segcorner.detect(GREY, threshold=0.15), TypeError,
                             "threshold must be an integer number of grey levels (0 to 255 for 8-bit images), got the "
                             "float 0.15; a fraction f of the range, as scikit-image takes it, is the integer "
                             "floor(255 * f) here, 38 for 0.15; or call segcorner.corner_fast(image, n, "
                             "threshold=0.15)"),
    "threshold a whole float": (lambda: segcorner.score(GREY, CORNERS, 20.0), TypeError, "got the float 20.0"),
    "threshold NaN": (lambda: segcorner.nonmax(GREY, CORNERS, float("nan")), TypeError, "got the float nan; or call"),
    "threshold a bool": (lambda: segcorner.detect(GREY, threshold=True), TypeError, "got bool True"),
    "max_corners a bool": (lambda: segcorner.detect(GREY, max_corners=True), TypeError, "max_corners must be an integer"),
    "grid a bool": (lambda: segcorner.detect(GREY, grid=False), TypeError, "grid must be an integer, got bool"),
    "nonmax a number": (lambda: segcorner.detect(GREY, nonmax=1), TypeError, "nonmax must be True or False, got int 1"),
    "scores a string": (lambda: segcorner.detect(GREY, scores="yes"), TypeError, "scores must be True or False"),
    "threads zero": (lambda: segcorner.detect(GREY, threads=0), ValueError, "threads must be between 1 and"),
    "threads a float": (lambda: segcorner.detect(GREY, threads=2.0), TypeError, "threads must be an integer"),
    "order unknown": (lambda: segcorner.detect(GREY, order="yx"), ValueError,
                      "order must be 'xy' (x the column, y the row) or 'rc' (row, column), got 'yx'"),
    "order of score": (lambda: segcorner.score(GREY, CORNERS, 20, order="ij"), ValueError, "order must be 'xy'"),
    "threshold too large": (lambda: segcorner.detect(GREY, threshold=2**31), ValueError,
                            "threshold must be between -2147483392 and 2147483392"),
    "threshold too small": (lambda: segcorner.score(GREY, CORNERS, -2**31), ValueError, "threshold must be between"),
    "max_corners zero": (lambda: segcorner.detect(GREY, max_corners=0), ValueError, "max_corners must be at least 1, got 0"),
    "grid negative": (lambda: segcorner.detect(GREY, grid=-4), ValueError, "grid must be between 1 and 2147483647"),
    "grid too large": (lambda: segcorner.detect(GREY, grid=2**31), ValueError, "grid must be between"),
    "float corners": (lambda: segcorner.score(GREY, CORNERS * 1.0, 20), TypeError, "integer array, got float64"),
    "corners of 3 columns": (lambda: segcorner.score(GREY, np.zeros((2, 3), int), 20), ValueError, "shape (N, 2)"),
    "corner at the edge": (lambda: segcorner.score(GREY, [[2, 5]], 20), ValueError,
                           "corner 0 at (2, 5) is not at least 3 pixels inside the 20 x 20 image"),
    "corner outside": (lambda: segcorner.nonmax(GREY, [[5, 5], [5, 17]], 20), ValueError, "corner 1 at (5, 17)"),
    "corners out of order": (lambda: segcorner.nonmax(GREY, CORNERS[::-1], 20), ValueError, "raster order"),
    "corner repeated": (lambda: segcorner.nonmax(GREY, [[5, 5], [5, 5]], 20), ValueError, "corner 1 is not"),
    "imread of a number": (lambda: segcorner.imread(5), TypeError,
                           "imread takes a path (str or os.PathLike), the bytes of a file or a file object with read(), got int"),
    "imread grey a number": (lambda: segcorner.imread(b"", grey=0), TypeError, "grey must be True or False"),
    "imread strict a string": (lambda: segcorner.imread(b"", strict="no"), TypeError, "strict must be True or False"),
    "corner_fast of colour": (lambda: segcorner.corner_fast(np.zeros((9, 9, 3))), ValueError,
                              "image must be 2-dimensional once axes of length 1 are dropped, got shape (9, 9, 3)"),
    "corner_fast n": (lambda: segcorner.corner_fast(GREY, n=17), ValueError, "n must be between 1 and 16, got 17"),
    "corner_fast threshold": (lambda: segcorner.corner_fast(GREY, threshold=None), TypeError,
                              "threshold must be a finite number, a fraction of the range, got NoneType"),
    "corner_fast of text": (lambda: segcorner.corner_fast(np.array([["a"] * 9] * 9)), TypeError,
                            "image must be a 2-D array of numbers, got <U1"),
    "imread of bytes path": (lambda: segcorner.imread(FakePath(b"x.pgm")), TypeError, "bytes are taken as the content"),
    "missing file": (lambda: segcorner.imread(SAMPLES / "missing.pgm"), FileNotFoundError, "No such file"),
    "directory": (lambda: segcorner.imread(SAMPLES), IsADirectoryError, "Is a directory"),
    "no bytes": (lambda: segcorner.imread(b""), ValueError, "Image input: End of file occurred before image."),
    "not an image": (lambda: segcorner.imread(b"hello"), ValueError, "Image input: Unsupported image type."),
    "truncated JPEG": (lambda: segcorner.imread((SAMPLES / "coffee.jpg").read_bytes()[:600]), ValueError,
                       "Image input: Error in JPEG image: Invalid JPEG file structure"),
    "bad PNM size": (lambda: segcorner.imread(b"P5 -3 4 255\n"), ValueError, "Error in PNM image: Bad size"),
    "hostile TIFF": (lambda: segcorner.imread(SOURCE_DIR / "tests/fixtures/hostile/tiff_two_line_message.tif"),
                     ValueError, "Improper JPEG sampling factors 2,2\nApparently should be 1,1."),
    "rows of float": (lambda: segcorner.RowDetector(20).push(GREY / 255), TypeError, "rows must be a uint8 array, got float64"),
    "rows of another width": (lambda: segcorner.RowDetector(21).push(GREY), ValueError,
                              "rows must have shape (k, 21), got (20, 20)"),
    "one row as 1-D": (lambda: segcorner.RowDetector(20).push(GREY[0]), ValueError, "(k, 20), got (20,)"),
    "rows in colour": (lambda: segcorner.RowDetector(20).push(np.zeros((2, 20, 3), np.uint8)), ValueError,
                       "got (2, 20, 3)"),
    "rows as a list": (lambda: segcorner.RowDetector(20).push([[0] * 20]), TypeError, "numpy.ndarray"),
    "row detector threshold a fraction": (lambda: segcorner.RowDetector(20, threshold=0.2), TypeError,
                                          "floor(255 * f) here, 51 for 0.2"),
    "row detector nonmax a number": (lambda: segcorner.RowDetector(20, nonmax=0), TypeError, "nonmax must be True or False"),
    "rows after finish": (lambda: finished_detector().push(GREY), ValueError, "rows pushed after finish()"),
    "more than 2^31 - 1 rows": (lambda: segcorner.RowDetector(0).push(np.empty((2**31, 0), np.uint8)), ValueError,
                                "Image of more than 2147483647 rows."),
    "negative width": (lambda: segcorner.RowDetector(-1), ValueError, "width must be between 0 and 2147483647, got -1"),
    "row detector n": (lambda: segcorner.RowDetector(20, n=13), ValueError, "n must be between 7 and 12, got 13"),
    "row detector threshold": (lambda: segcorner.RowDetector(20, threshold=-2**31), ValueError,
                               "threshold must be between"),
}


def finished_detector():
    detector = segcorner.RowDetector(20)
    detector.push(GREY)
    detector.finish()
    return detector


class FakePath:
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


@pytest.mark.parametrize("call, error, message", BAD_CALLS.values(), ids=BAD_CALLS.keys())
def test_bad_arguments_are_refused(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)
