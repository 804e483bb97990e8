"""Corners of 8-bit images with the FAST segment test, on numpy arrays."""
import os
from typing import IO, Literal, Optional, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

ImageArray = npt.NDArray[np.uint8]
"""(height, width) grey, or (height, width, 3) RGB, or (height, width, 4) RGBA."""
CornerArray = npt.NDArray[np.int32]
"""(N, 2): one (x, y) row per corner, x the column and y the row; with order="rc", (row, column)."""
Order = Literal["xy", "rc"]
ScoreArray = npt.NDArray[np.int32]
"""(N,): one score per corner."""
Corners = Union[CornerArray, Tuple[CornerArray, ScoreArray]]
"""What a detection returns: the corners, or with scores=True the corners and their scores."""

@overload
def detect(
    image: ImageArray,
    n: int = 9,
    threshold: int = 20,
    nonmax: bool = False,
    scores: Literal[False] = False,
    max_corners: Optional[int] = None,
    grid: Optional[int] = None,
    *,
    order: Order = "xy",
    threads: Optional[int] = None,
) -> CornerArray: ...
@overload
def detect(
    image: ImageArray,
    n: int = 9,
    threshold: int = 20,
    nonmax: bool = False,
    *,
    scores: Literal[True],
    max_corners: Optional[int] = None,
    grid: Optional[int] = None,
    order: Order = "xy",
    threads: Optional[int] = None,
) -> Tuple[CornerArray, ScoreArray]: ...
@overload
def detect(
    image: ImageArray,
    n: int = 9,
    threshold: int = 20,
    nonmax: bool = False,
    scores: bool = False,
    max_corners: Optional[int] = None,
    grid: Optional[int] = None,
    *,
    order: Order = "xy",
    threads: Optional[int] = None,
) -> Corners:
    """Finds the corners of an image in raster order; with scores=True, also
    their scores (see help(segcorner.detect))."""
def score(image: ImageArray, corners: npt.ArrayLike, threshold: int, *, order: Order = "xy") -> ScoreArray:
    """Scores corners of an image at a threshold."""
def nonmax(image: ImageArray, corners: npt.ArrayLike, threshold: int, *, order: Order = "xy") -> CornerArray:
    """Keeps the corners that no neighbouring corner outscores."""
def imread(
    source: Union[str, os.PathLike[str], bytes, bytearray, memoryview, IO[bytes]], grey: bool = True, *, strict: bool = False
) -> ImageArray:
    """Reads a PNM, PNG, BMP, JPEG, TIFF, WebP, GIF, JPEG XL, JPEG 2000 or HEIF image (a path, bytes or a file object) as 8-bit grey, or with
    grey=False as (height, width, 3) RGB; repairs are DecodeWarnings, or with strict=True a ValueError."""
def corner_fast(image: npt.ArrayLike, n: int = 12, threshold: float = 0.15) -> npt.NDArray[np.floating]:
    """scikit-image's corner_fast: the response map (the sum of |ring - centre| at corners, 0 elsewhere)."""

class DecodeWarning(UserWarning):
    """The decoder recovered from damage or ignored part of a file, and returned the image all the same."""

class RowDetector:
    """Finds the corners of an image fed in (k, width) chunks of rows, top first,
    holding only a window of rows; together its results are detect()'s."""
    def __init__(self, width: int, n: int = 9, threshold: int = 20, nonmax: bool = False, scores: bool = False) -> None:
        """Starts an image of rows width pixels wide; the rest as for detect()."""
    def push(self, rows: npt.NDArray[np.uint8]) -> Corners:
        """Appends rows and returns the corners now decided, as detect() returns them."""
    def finish(self) -> Corners:
        """Ends the image and returns the corners of its last rows."""
    @property
    def width(self) -> int:
        """The width of the rows."""
    @property
    def rows_pushed(self) -> int:
        """Rows pushed so far."""
    @property
    def rows_decided(self) -> int:
        """Rows whose corners have been returned: every row above this one."""
