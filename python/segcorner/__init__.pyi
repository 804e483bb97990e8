"""Corners of 8-bit images with the FAST segment test, on numpy arrays."""
import os
from typing import Literal, Optional, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str

ImageArray = npt.NDArray[np.uint8]
"""(height, width) grey, or (height, width, 3) RGB, or (height, width, 4) RGBA."""
CornerArray = npt.NDArray[np.int32]
"""(N, 2): one (x, y) row per corner, x the column and y the row."""
ScoreArray = npt.NDArray[np.int32]
"""(N,): one score per corner."""

@overload
def detect(
    image: ImageArray,
    n: int = 9,
    threshold: int = 20,
    nonmax: bool = False,
    scores: Literal[False] = False,
    max_corners: Optional[int] = None,
    grid: Optional[int] = None,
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
) -> Union[CornerArray, Tuple[CornerArray, ScoreArray]]:
    """Finds the corners of an image in raster order; with scores=True, also
    their scores (see help(segcorner.detect))."""
def score(image: ImageArray, corners: npt.ArrayLike, threshold: int) -> ScoreArray:
    """Scores corners of an image at a threshold."""
def nonmax(image: ImageArray, corners: npt.ArrayLike, threshold: int) -> CornerArray:
    """Keeps the corners that no neighbouring corner outscores."""
def imread(path_or_bytes: Union[str, os.PathLike[str], bytes, bytearray, memoryview], grey: bool = True) -> ImageArray:
    """Reads a PNM, PNG, BMP, JPEG, TIFF or WebP image as 8-bit grey, or with grey=False as (height, width, 3) RGB."""
