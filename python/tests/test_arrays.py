"""The arrays detect takes: views read in place, other layouts copied, reads
that stay inside the array, and colour arrays reduced to grey exactly as
the tool reduces the same files."""
import ctypes
import mmap

import numpy as np
import pytest

import segcorner
from segcorner import _segcorner
from tool import tool_corners, write_ppm

# Views of a grey image whose rows are runs of bytes.
VIEWS = {
    "rows": lambda a: a[10:-10],
    "columns": lambda a: a[:, 20:-30],
    "window": lambda a: a[50:200, 100:400],
    "ending at the image's last byte": lambda a: a[100:, 200:],
    "ten columns": lambda a: a[:, 300:310],
    "seven rows": lambda a: a[200:207, 5:600],
    "one row": lambda a: a[5:6, 10:90],
}
# Layouts that are not: copied once, with the same corners.
COPIED = {
    "transposed": lambda a: a.T,
    "Fortran order": np.asfortranarray,
    "rows upside down": lambda a: a[::-1],
    "every other column": lambda a: a[:, ::2],
}


def address(array):
    return array.__array_interface__["data"][0]


def all_results(image, threshold=20):
    """detect's results with and without suppression, scores included."""
    return [segcorner.detect(image, threshold=threshold, nonmax=nonmax, scores=True) for nonmax in (False, True)]


def assert_same_results(got, expected):
    for (corners, scores), (expected_corners, expected_scores) in zip(got, expected):
        np.testing.assert_array_equal(corners, expected_corners)
        np.testing.assert_array_equal(scores, expected_scores)


@pytest.mark.parametrize("threshold", [-5, 20])
@pytest.mark.parametrize("view", VIEWS.values(), ids=VIEWS.keys())
def test_views_are_read_in_place(rocket, view, threshold):
    image = view(rocket)
    assert _segcorner._grey_pixels(image) == (address(image), image.strides[0] if image.shape[0] > 1 else
                                              image.shape[1])
    copy = image.copy()
    assert_same_results(all_results(image, threshold), all_results(copy, threshold))
    corners = segcorner.detect(copy, threshold=threshold)
    np.testing.assert_array_equal(segcorner.score(image, corners, threshold), segcorner.score(copy, corners, threshold))
    np.testing.assert_array_equal(segcorner.nonmax(image, corners, threshold),
                                  segcorner.nonmax(copy, corners, threshold))


@pytest.mark.parametrize("layout", COPIED.values(), ids=COPIED.keys())
def test_other_layouts_are_copied(rocket, layout):
    image = layout(rocket)
    assert _segcorner._grey_pixels(image)[0] != address(image)
    assert_same_results(all_results(image), all_results(np.ascontiguousarray(image)))


def guarded(shape):
    """A zeroed uint8 array that ends on the last byte before an unreadable
    page: reading one byte past its end crashes the process."""
    size = int(np.prod(shape))
    page = mmap.PAGESIZE
    span = -(-size // page) * page
    memory = mmap.mmap(-1, span + page)
    start = ctypes.addressof(ctypes.c_char.from_buffer(memory))
    no_access = 0  # PROT_NONE
    assert ctypes.CDLL(None).mprotect(ctypes.c_void_p(start + span), page, no_access) == 0
    return np.frombuffer(memory, np.uint8, count=size, offset=span - size).reshape(shape)


def test_reads_stay_inside_the_array(rocket, coffee_rgb):
    """Images that end where memory does, with every corner close to the end:
    noise at threshold 0 makes corners up to the last row of centres."""
    noise = np.random.default_rng(7).integers(0, 256, (64, 256), dtype=np.uint8)
    grey = guarded(noise.shape)
    grey[:] = noise
    colour = guarded((64, 256, 3))
    colour[:] = coffee_rgb[:64, :256]
    rgba = guarded((64, 256, 4))
    rgba[..., :3] = coffee_rgb[:64, :256]
    for image in (grey, grey[:, 150:], grey[:, 236:], grey[57:, 100:], colour, colour[:, 100:], rgba):
        for nonmax in (False, True):
            corners, scores = segcorner.detect(image, threshold=0, nonmax=nonmax, scores=True)
            expected = segcorner.detect(np.ascontiguousarray(image), threshold=0, nonmax=nonmax, scores=True)
            np.testing.assert_array_equal(corners, expected[0])
            np.testing.assert_array_equal(scores, expected[1])
            assert len(corners) and corners[:, 1].max() == image.shape[0] - 4
            segcorner.score(image, corners, -10)
    # The library's own arrays read the same way.
    assert segcorner.detect(segcorner.imread(bytes(b"P5 256 64 255\n" + noise.tobytes())), threshold=0).size


@pytest.mark.parametrize("threshold", [0, 20])
def test_colour_arrays_agree_with_the_tool(tmp_path, coffee_rgb, threshold):
    """The tool reads the same pixels from a PPM file and reduces them to grey
    itself; threshold 0 turns any grey value that differs into other corners."""
    noise = np.random.default_rng(3).integers(0, 256, (300, 400, 3), dtype=np.uint8)
    for name, rgb in (("coffee", coffee_rgb), ("noise", noise)):
        path = tmp_path / f"{name}.ppm"
        write_ppm(path, rgb)
        for nonmax in (False, True):
            expected = tool_corners(path, threshold=threshold, nonmax=nonmax)
            alpha = np.random.default_rng(5).integers(0, 256, rgb.shape[:2], dtype=np.uint8)
            rgba = np.dstack([rgb, alpha])
            planes = np.moveaxis(np.ascontiguousarray(np.moveaxis(rgb, 2, 0)), 0, 2)  # channel step of a plane
            for image in (rgb, rgba, planes):
                np.testing.assert_array_equal(segcorner.detect(image, threshold=threshold, nonmax=nonmax), expected)


def test_colour_views(coffee_rgb):
    rgba = np.dstack([coffee_rgb, np.full(coffee_rgb.shape[:2], 9, np.uint8)])
    for image in (coffee_rgb[10:-10, 20:-20], rgba[::2, ::-3], coffee_rgb.transpose(1, 0, 2)):
        assert_same_results(all_results(image), all_results(np.ascontiguousarray(image)))


def test_read_only_and_foreign_buffers(rocket):
    frozen = rocket.copy()
    frozen.flags.writeable = False
    expected = segcorner.detect(rocket)
    np.testing.assert_array_equal(segcorner.detect(frozen), expected)
    borrowed = np.frombuffer(bytearray(rocket.tobytes()), np.uint8).reshape(rocket.shape)
    np.testing.assert_array_equal(segcorner.detect(borrowed), expected)
