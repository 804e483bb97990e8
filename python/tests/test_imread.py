"""imread of every format the tool reads gives the tool's grey image, from a
path, from the file's bytes and from a file object; the decoder's repairs
are warnings, or errors with strict=True."""
import io
import pathlib
import warnings

import numpy as np
import pytest

import segcorner
from tool import SAMPLES, tool_corners, tool_grey


def plain_pnm(magic, maxval, pixels):
    """A plain (text) PNM of a (height, width) or (height, width, 3) array."""
    height, width = pixels.shape[:2]
    header = f"{magic}\n# written by the test\n{width} {height}\n" + (f"{maxval}\n" if maxval else "")
    return (header + "\n".join(" ".join(map(str, row)) for row in pixels.reshape(height, -1))).encode()


def raw_pnm(magic, maxval, pixels):
    height, width = pixels.shape[:2]
    return f"{magic}\n{width} {height}\n{maxval}\n".encode() + pixels.astype(">u2" if maxval > 255 else "u1").tobytes()


def pil_file(mode, form):
    from PIL import Image
    import io

    def make(grey, rgb):
        out = io.BytesIO()
        Image.fromarray(grey if mode == "L" else rgb).save(out, form)
        return out.getvalue()

    return make


# Each format as bytes made from a grey and an RGB crop of the samples.
FORMATS = {
    "plain PBM": lambda grey, rgb: plain_pnm("P1", None, (grey < 128).astype(np.uint8)),
    "plain PGM": lambda grey, rgb: plain_pnm("P2", 255, grey),
    "plain PPM": lambda grey, rgb: plain_pnm("P3", 255, rgb),
    "raw PGM": lambda grey, rgb: raw_pnm("P5", 255, grey),
    "raw PPM": lambda grey, rgb: raw_pnm("P6", 255, rgb),
    "16-bit PGM": lambda grey, rgb: raw_pnm("P5", 65535, grey.astype(np.uint16) * 257 + 100),
    "16-bit PPM": lambda grey, rgb: raw_pnm("P6", 65535, rgb.astype(np.uint16) * 251),
    "8-bit BMP": pil_file("L", "BMP"),
    "24-bit BMP": pil_file("RGB", "BMP"),
    "grey JPEG": pil_file("L", "JPEG"),
    "colour JPEG": lambda grey, rgb: (SAMPLES / "coffee.jpg").read_bytes(),
    "grey TIFF": pil_file("L", "TIFF"),
    "colour TIFF": pil_file("RGB", "TIFF"),
    "grey PNG": pil_file("L", "PNG"),
    "colour PNG": pil_file("RGB", "PNG"),
    "lossless WebP": lambda grey, rgb: pil_file("RGB", "WEBP")(grey, rgb),
}


@pytest.fixture(scope="module")
def crops(rocket, coffee_rgb):
    return rocket[100:300, 150:450], coffee_rgb[50:250, 100:400]


@pytest.mark.parametrize("make", FORMATS.values(), ids=FORMATS.keys())
def test_imread_gives_the_tools_grey(tmp_path, crops, make):
    content = make(*crops)
    path = tmp_path / "image"
    path.write_bytes(content)
    image = segcorner.imread(path)
    assert image.dtype == np.uint8 and image.ndim == 2 and image.flags.c_contiguous
    np.testing.assert_array_equal(image, tool_grey(path, tmp_path))
    for source in (str(path), content, bytearray(content), memoryview(content), io.BytesIO(content),
                   ReadOnly(content, 1000)):
        np.testing.assert_array_equal(segcorner.imread(source), image)
    with open(path, "rb") as file:
        np.testing.assert_array_equal(segcorner.imread(file), image)
    np.testing.assert_array_equal(segcorner.detect(image, nonmax=True), tool_corners(path, nonmax=True))


@pytest.mark.parametrize("form", ["PNG", "TIFF", "BMP", "PPM"])
def test_imread_in_colour_gives_the_decoded_colours(tmp_path, crops, form):
    from PIL import Image

    rgb = np.ascontiguousarray(crops[1])
    path = tmp_path / f"image.{form.lower()}"
    Image.fromarray(rgb).save(path, form)
    colour = segcorner.imread(path, grey=False)
    assert colour.dtype == np.uint8 and colour.shape == rgb.shape
    np.testing.assert_array_equal(colour, rgb)
    # The grey image is the colours' grey, as the detector sees them.
    np.testing.assert_array_equal(segcorner.detect(colour), segcorner.detect(segcorner.imread(path)))
    # A grey file comes back with its grey in all three channels.
    Image.fromarray(crops[0]).save(tmp_path / "grey.png")
    np.testing.assert_array_equal(segcorner.imread(tmp_path / "grey.png", grey=False),
                                  np.repeat(crops[0][:, :, None], 3, axis=2))


def test_imread_arrays_own_their_pixels(rocket):
    """The decoded image is handed over without a copy and freed with the
    last array that uses it."""
    image = segcorner.imread(SAMPLES / "rocket.pgm")
    view = image[10:20]
    del image
    np.testing.assert_array_equal(view, rocket[10:20])
    assert view.base is not None
    image = segcorner.imread(pathlib.Path(SAMPLES / "rocket.pgm"))
    image[0, 0] ^= 1  # writable, and the caller's own
    assert image[0, 0] != segcorner.imread(SAMPLES / "rocket.pgm")[0, 0]


class ReadOnly:
    """A stream with read() and nothing else, as a pipe or socket is, that
    hands out at most `piece` bytes a call."""

    def __init__(self, content, piece):
        self.content, self.piece, self.offset, self.calls = content, piece, 0, 0

    def read(self, size=-1):
        self.calls += 1
        size = self.piece if size < 0 else min(size, self.piece)
        data = self.content[self.offset:self.offset + size]
        self.offset += len(data)
        return data


def test_a_file_object_is_read_in_pieces():
    content = (SAMPLES / "coffee.jpg").read_bytes()
    stream = ReadOnly(content, 1 << 20)
    segcorner.imread(stream)
    # Never asked for the whole file at once.
    assert stream.calls > 1


class Failing:
    def __init__(self, error):
        self.error = error

    def read(self, size=-1):
        raise self.error


FILE_OBJECT_FAILURES = {
    "read raises": (Failing(OSError(5, "device gone")), OSError, "device gone"),
    "read returns text": (io.StringIO("P5 1 1 255\n"), TypeError, "the file's read() must return bytes, got str"),
    "no read": (object(), TypeError, "a file object with read(), got object"),
}


@pytest.mark.parametrize("source, error, message", FILE_OBJECT_FAILURES.values(), ids=FILE_OBJECT_FAILURES.keys())
def test_a_failing_file_object_raises_its_error(source, error, message):
    with pytest.raises(error, match=message.replace("(", r"\(").replace(")", r"\)")):
        segcorner.imread(source)


def test_a_repaired_jpeg_warns_and_strict_refuses_it(tmp_path):
    cut = (SAMPLES / "coffee.jpg").read_bytes()[:5000]
    (tmp_path / "cut.jpg").write_bytes(cut)
    for source in (cut, tmp_path / "cut.jpg", io.BytesIO(cut)):
        with pytest.warns(segcorner.DecodeWarning, match="premature end of data segment"):
            image = segcorner.imread(source)
        assert image.shape == (400, 600)
        with pytest.raises(ValueError, match="premature end of data segment .strict=True"):
            segcorner.imread(io.BytesIO(cut) if isinstance(source, io.BytesIO) else source, strict=True)
    # A whole file is read in silence.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        segcorner.imread(SAMPLES / "coffee.jpg", strict=True)
        segcorner.imread(SAMPLES / "coffee.jpg")
