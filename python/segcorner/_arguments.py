"""Checks of the arguments of segcorner's functions: each bad value is
refused with one message that says what is wanted and, where a common
mistake is likely, the way forward."""
import math
import numbers

import numpy as np

ORDERS = ("xy", "rc")


def _kind(value):
    return type(value).__name__


def flag(name, value):
    """True or False (numpy's bool too); numbers are not flags."""
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be True or False, got {_kind(value)} {value!r}")
    return bool(value)


def integer(name, value, low, high=None):
    """An integer in [low, high]; bools and floats are refused."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, got {_kind(value)} {value!r}")
    value = int(value)
    if value < low or (high is not None and value > high):
        bound = f"between {low} and {high}" if high is not None else f"at least {low}"
        raise ValueError(f"{name} must be {bound}, got {value}")
    return value


def optional_integer(name, value, low, high=None):
    return None if value is None else integer(name, value, low, high)


def grey_level_threshold(value):
    """detect's threshold: a whole number of grey levels. A float is taken
    for scikit-image's fraction of the range and answered with the integer it
    maps to."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"threshold must be an integer number of grey levels, got {_kind(value)} {value!r}")
    if isinstance(value, numbers.Real) and not isinstance(value, numbers.Integral):
        hint = ""
        if math.isfinite(value):
            hint = (f"; a fraction f of the range, as scikit-image takes it, is the integer floor(255 * f) here, "
                    f"{math.floor(255 * value)} for {value!r}")
        raise TypeError(f"threshold must be an integer number of grey levels (0 to 255 for 8-bit images), got the "
                        f"float {value!r}{hint}; or call segcorner.corner_fast(image, n, threshold={value!r}) for "
                        f"scikit-image's units and response map")
    return integer("threshold", value, -(2**31 - 1 - 255), 2**31 - 1 - 255)


def _conversion_hint(dtype):
    if dtype == np.bool_:
        return "convert it with image.astype(np.uint8) * 255"
    if dtype.kind == "f":
        return ("segcorner.corner_fast takes float images (values 0 to 1) as scikit-image does, or convert it "
                "with (np.clip(image, 0, 1) * 255).round().astype(np.uint8)")
    if dtype == np.uint16:
        return "segcorner.corner_fast takes it as scikit-image does, or keep its high bytes: (image >> 8).astype(np.uint8)"
    if dtype.kind in "iu":
        return "convert it with np.clip(image, 0, 255).astype(np.uint8)"
    return "only uint8 images are detected"


def uint8_dtype(name, dtype):
    """Refuses any dtype but uint8 with the conversion to use."""
    if dtype != np.uint8:
        raise TypeError(f"{name} must be a uint8 array, got {dtype}: {_conversion_hint(np.dtype(dtype))}")


def uint8_image(name, value):
    """A uint8 array. The shape is the extension's to check."""
    array = value if isinstance(value, np.ndarray) else np.asarray(value)
    uint8_dtype(name, array.dtype)
    return array


def order(value):
    if not isinstance(value, str) or value not in ORDERS:
        raise ValueError(f"order must be 'xy' (x the column, y the row) or 'rc' (row, column), got {value!r}")
    return value


def threads(value):
    """None (every processor the process may use, which the extension calls 0) or a count."""
    return 0 if value is None else integer("threads", value, 1, 2**31 - 1)
