"""imread: the library's readers, their warnings as Python warnings."""
import warnings

from segcorner import _arguments
from segcorner._extension import extension


class DecodeWarning(UserWarning):
    """The decoder recovered from damage (a truncated or corrupt file) or
    ignored part of a file, and returned the image all the same."""


def imread(source, grey=True, *, strict=False):
    strict = _arguments.flag("strict", strict)
    image, messages = extension.imread(source, _arguments.flag("grey", grey))
    if messages and strict:
        raise ValueError(f"{messages[0]} (strict=True refuses an image the decoder had to repair)")
    for message in messages:
        warnings.warn(message, DecodeWarning, stacklevel=2)
    return image


imread.__doc__ = f"""Reads an image as 8-bit grey, or in colour.

source: a {extension._readable_formats} file: its path (str or
    os.PathLike), its bytes (bytes, bytearray or any buffer), or a file
    object (anything with read(): an open file, io.BytesIO, a socket's
    file), read in pieces as the reader needs them. The format is told by
    the first bytes.
grey: True for a (height, width) uint8 array, the same grey image the
    segcorner command reads; False for a (height, width, 3) uint8 array of
    its colours (grey files replicated, alpha dropped).
strict: raise ValueError where the decoder had to repair the file (a
    truncated or corrupt JPEG, say) instead of warning.

Returns the array. Each repair the decoder made is a segcorner.DecodeWarning.
Raises OSError when the file cannot be opened, ValueError with the reader's
message when it is not an image the readers take, and what the file object's
read() raises.
"""
