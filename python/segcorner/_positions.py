"""Corner positions in the caller's order: (x, y), as the extension keeps
them, or (row, column), as scikit-image returns them."""
import numpy as np


def to_xy(corners, order):
    """The caller's corners as (x, y) rows; anything that is not an (N, 2)
    array goes on unchanged for the extension to refuse."""
    if order == "xy":
        return corners
    array = np.asarray(corners)
    if array.ndim == 2 and array.shape[1] == 2:
        return array[:, ::-1]
    return array


def from_xy(corners, order):
    if order == "xy":
        return corners
    return np.ascontiguousarray(corners[:, ::-1])


def result_from_xy(result, order, with_scores):
    """detect's result (the corners, or the corners and their scores) in the caller's order."""
    if with_scores:
        return from_xy(result[0], order), result[1]
    return from_xy(result, order)
