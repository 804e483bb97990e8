"""segcorner.dask.detect: the corners of a 2-D Dask array of any chunking,
exactly those of segcorner.detect on the whole array, computed chunk by
chunk on any Dask scheduler.

Each chunk is detected with a margin of its neighbours' pixels around it (3,
the ring's radius; 4 with suppression, which compares each corner with the
corners one pixel further out) and keeps the corners of its own pixels; the
chunks of one row of chunks are then merged into raster order. A task holds
one chunk with its margin, and a row of chunks' corners."""
import numpy as np

from segcorner import _arguments, _positions
from segcorner._extension import extension


def _block_corners(block, top, left, core, n, threshold, nonmax, scores):
    """The corners of one chunk's own pixels, in the whole array's (x, y):
    `block` starts at (left, top), `core` is (top, bottom, left, right)."""
    corners, corner_scores = extension.detect(block, n, threshold, nonmax, True, None, None, 1)
    corners = corners + np.array([left, top], np.int32)
    core_top, core_bottom, core_left, core_right = core
    inside = ((corners[:, 1] >= core_top) & (corners[:, 1] < core_bottom) &
              (corners[:, 0] >= core_left) & (corners[:, 0] < core_right))
    return corners[inside], corner_scores[inside] if scores else None


def _row_of_chunks(results, scores):
    """The corners of one row of chunks, in raster order: each chunk's are,
    and the chunks are side by side, left to right, so a stable sort by row
    alone merges them."""
    corners = np.concatenate([found for found, _ in results]) if results else np.zeros((0, 2), np.int32)
    order = np.argsort(corners[:, 1], kind="stable")
    if not scores:
        return corners[order], None
    return corners[order], np.concatenate([found for _, found in results])[order]


def _starts(sizes):
    return np.concatenate(([0], np.cumsum(sizes))).astype(int)


def detect(array, n=9, threshold=20, nonmax=False, scores=False, *, order="xy"):
    """Finds the corners of a 2-D Dask array (or anything dask.array.asarray
    takes: a numpy array, a zarr array, a memmap) chunk by chunk.

    n, threshold, nonmax, scores, order: as for segcorner.detect; the array
    must be uint8 grey.

    Returns a Dask array of shape (N, 2) and dtype int32 of the positions in
    raster order, N unknown until computed; with scores=True, a tuple of it
    and the (N,) int32 Dask array of the scores (compute both with one
    dask.compute call, so that the chunks are detected once). The result is
    exactly segcorner.detect(array.compute(), n, threshold, nonmax, scores).
    """
    import dask
    import dask.array as da

    n = _arguments.integer("n", n, 7, 12)
    threshold = _arguments.grey_level_threshold(threshold)
    nonmax = _arguments.flag("nonmax", nonmax)
    scores = _arguments.flag("scores", scores)
    order = _arguments.order(order)
    array = da.asarray(array)
    _arguments.uint8_dtype("array", array.dtype)
    if array.ndim != 2:
        raise ValueError(f"array must have shape (height, width), got {array.shape}")

    depth = 4 if nonmax else 3
    # A chunk thinner than the margin could not lend it: merge such chunks.
    array = array.rechunk(tuple(_wide_enough(sizes, depth) for sizes in array.chunks))
    margins = {axis: depth if len(array.chunks[axis]) > 1 else 0 for axis in (0, 1)}
    padded = da.overlap.overlap(array, depth=margins, boundary="none") if any(margins.values()) else array
    blocks = padded.to_delayed()
    row_starts, column_starts = _starts(array.chunks[0]), _starts(array.chunks[1])
    find = dask.delayed(_block_corners, pure=True)
    merge = dask.delayed(_row_of_chunks, pure=True, nout=2)

    corner_parts, score_parts = [], []
    for i in range(len(array.chunks[0])):
        results = []
        for j in range(len(array.chunks[1])):
            top = row_starts[i] - (margins[0] if i > 0 else 0)
            left = column_starts[j] - (margins[1] if j > 0 else 0)
            core = (row_starts[i], row_starts[i + 1], column_starts[j], column_starts[j + 1])
            results.append(find(blocks[i, j], top, left, core, n, threshold, nonmax, scores))
        corners, found_scores = merge(results, scores)
        corner_parts.append(da.from_delayed(corners, shape=(np.nan, 2), dtype=np.int32))
        score_parts.append(da.from_delayed(found_scores, shape=(np.nan,), dtype=np.int32))
    corners = da.concatenate(corner_parts) if corner_parts else da.zeros((0, 2), np.int32)
    if order == "rc":
        corners = corners[:, ::-1]
    if not scores:
        return corners
    return corners, da.concatenate(score_parts) if score_parts else da.zeros((0,), np.int32)


def _wide_enough(sizes, depth):
    """Chunk sizes along one axis with every chunk at least `depth` wide
    (the last merged into the one before)."""
    merged = []
    for size in sizes:
        if merged and merged[-1] < depth:
            merged[-1] += size
        else:
            merged.append(size)
    if len(merged) > 1 and merged[-1] < depth:
        last = merged.pop()
        merged[-1] += last
    return tuple(merged)
