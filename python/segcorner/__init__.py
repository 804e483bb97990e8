"""Corners of 8-bit images with the FAST segment test, on numpy arrays.

A pixel with value c is a corner for arc length n and threshold t when n
contiguous pixels of the 16-pixel circle of radius 3 around it are all
brighter than c + t, or all darker than c - t. The detector gives exactly
the literal test. Pixels closer than 3 to an edge are never corners.
Positions are (x, y) rows, x the column and y the row, or with order="rc"
(row, column) rows as scikit-image gives them, in raster order: by row
from the top, left to right within a row.

Images are numpy uint8 arrays: (height, width) grey, or (height, width, 3)
RGB and (height, width, 4) RGBA, which are reduced to grey first by the same
rule as the readers use. corner_fast takes any 2-D image scikit-image's
corner_fast takes and returns its response map. The functions release the
GIL while they work; segcorner.dask.detect runs on chunked Dask arrays.
"""
from segcorner._extension import extension as _extension
from segcorner._corners import RowDetector, detect, nonmax, score
from segcorner._reading import DecodeWarning, imread
from segcorner._response import corner_fast

__version__ = _extension.__version__
__all__ = ["DecodeWarning", "RowDetector", "__version__", "corner_fast", "detect", "imread", "nonmax", "score"]
