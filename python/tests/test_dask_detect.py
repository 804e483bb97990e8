"""segcorner.dask.detect on a real distributed.LocalCluster gives exactly
detect's corners of the whole array, for chunkings that put corners on the
chunks' borders and corners, with and without suppression."""
import re
import subprocess
import sys

import numpy as np
import pytest

import segcorner
from tool import SOURCE_DIR

dask_array = pytest.importorskip("dask.array", reason="Dask is not installed (python3-dask)")
distributed = pytest.importorskip("distributed", reason="Dask distributed is not installed (python3-distributed)")
import dask  # noqa: E402
import segcorner.dask  # noqa: E402


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True, dashboard_address=":0") as cluster, \
            distributed.Client(cluster) as connected:
        yield connected


@pytest.fixture(scope="module")
def image(rocket):
    """The photo, with bright squares whose corners sit on the borders and
    corners of 50 x 50 chunks (and one pixel either side)."""
    picture = np.ascontiguousarray(rocket[:300, :400])
    for top, left in [(50, 50), (99, 149), (151, 201), (200, 299), (248, 348)]:
        picture[top:top + 30, left:left + 30] = 255
        picture[top - 30:top, left - 30:left] = 0
    return picture


CHUNKINGS = {
    "50 x 50": (50, 50),
    "uneven": ((49, 2, 99, 1, 149), (151, 1, 48, 200)),
    "rows of one pixel": (1, 400),
    "columns of three": (300, 3),
    "one chunk": (300, 400),
}


@pytest.mark.parametrize("chunks", CHUNKINGS.values(), ids=CHUNKINGS.keys())
@pytest.mark.parametrize("nonmax", [False, True])
def test_chunked_corners_are_detects(client, image, chunks, nonmax):
    array = dask_array.from_array(image, chunks=chunks)
    corners, scores = dask.compute(*segcorner.dask.detect(array, n=9, threshold=20, nonmax=nonmax, scores=True))
    expected, expected_scores = segcorner.detect(image, nonmax=nonmax, scores=True)
    np.testing.assert_array_equal(corners, expected)
    np.testing.assert_array_equal(scores, expected_scores)
    assert corners.dtype == np.int32 and scores.dtype == np.int32


def test_corners_lie_on_chunk_borders(image):
    """The fixture does what the table needs: corners within the margin of
    the 50 x 50 chunks' borders, and at their corners."""
    corners = segcorner.detect(image, nonmax=True)
    near_row = np.abs((corners[:, 1] + 25) % 50 - 25) <= 3
    near_column = np.abs((corners[:, 0] + 25) % 50 - 25) <= 3
    assert (near_row & near_column).sum() >= 5
    assert (near_row ^ near_column).sum() >= 50


SMALL = {"empty": ((0, 0), (1, 1)), "no columns": ((10, 0), (3, 3)), "narrower than the ring": ((5, 30), (1, 4)),
         "chunks of 2": ((20, 20), (2, 2)), "one-pixel rows": ((7, 9), (1, 9))}


@pytest.mark.parametrize("shape, chunks", SMALL.values(), ids=SMALL.keys())
def test_small_arrays_and_thin_chunks(shape, chunks):
    """Chunks thinner than the margin are merged with a neighbour; arrays
    with no room for the ring have no corners (on the local scheduler)."""
    pixels = np.random.default_rng(1).integers(0, 256, shape).astype(np.uint8)
    for nonmax in (False, True):
        corners, scores = dask.compute(*segcorner.dask.detect(dask_array.from_array(pixels, chunks=chunks), threshold=5,
                                                              nonmax=nonmax, scores=True), scheduler="sync")
        expected = segcorner.detect(pixels, threshold=5, nonmax=nonmax, scores=True)
        assert corners.shape[1:] == (2,) and corners.dtype == np.int32
        np.testing.assert_array_equal(corners, expected[0])
        np.testing.assert_array_equal(scores, expected[1])


def test_positions_in_both_orders_and_other_settings(client, image):
    array = dask_array.from_array(image, chunks=(64, 96))
    np.testing.assert_array_equal(segcorner.dask.detect(array, n=12, threshold=-3, order="rc").compute(),
                                  segcorner.detect(image, n=12, threshold=-3, order="rc"))
    # A numpy array goes in as a Dask array of one chunk.
    np.testing.assert_array_equal(segcorner.dask.detect(image, n=7, threshold=40).compute(),
                                  segcorner.detect(image, n=7, threshold=40))


def test_a_zarr_array(client, image, tmp_path):
    zarr = pytest.importorskip("zarr", reason="zarr is not installed (python3-zarr)")
    stored = zarr.open(str(tmp_path / "image.zarr"), mode="w", shape=image.shape, chunks=(70, 90), dtype="u1")
    stored[:] = image
    found = segcorner.dask.detect(dask_array.from_zarr(str(tmp_path / "image.zarr")), nonmax=True).compute()
    np.testing.assert_array_equal(found, segcorner.detect(image, nonmax=True))


BAD = {
    "float array": (lambda: segcorner.dask.detect(dask_array.zeros((9, 9))), TypeError,
                    "array must be a uint8 array, got float64"),
    "3-D array": (lambda: segcorner.dask.detect(dask_array.zeros((9, 9, 3), dtype=np.uint8)), ValueError,
                  "array must have shape (height, width), got (9, 9, 3)"),
    "float threshold": (lambda: segcorner.dask.detect(dask_array.zeros((9, 9), dtype=np.uint8), threshold=0.1), TypeError,
                        "floor(255 * f)"),
    "nonmax a number": (lambda: segcorner.dask.detect(dask_array.zeros((9, 9), dtype=np.uint8), nonmax=1), TypeError,
                        "nonmax must be True or False"),
}


@pytest.mark.parametrize("call, error, message", BAD.values(), ids=BAD.keys())
def test_bad_arguments_are_refused(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)


def test_the_recipe_of_the_scale_out_document(image, tmp_path):
    zarr = pytest.importorskip("zarr", reason="zarr is not installed (python3-zarr)")
    text = (SOURCE_DIR / "docs" / "scale-out.md").read_text()
    [code] = re.findall(r"<!-- run by python/tests/test_dask_detect.py -->\n```python\n(.*?)```", text, re.S)
    stored = zarr.open(str(tmp_path / "scene.zarr"), mode="w", shape=image.shape, chunks=(64, 64), dtype="u1")
    stored[:] = image
    script = tmp_path / "scene.py"
    script.write_text("import numpy as np\n" + code +
                      "        np.save('corners.npy', corners)\n        np.save('scores.npy', scores)\n")
    done = subprocess.run([sys.executable, script.name], cwd=tmp_path, capture_output=True, text=True, timeout=240,
                          check=False)
    assert done.returncode == 0, done.stderr
    expected, expected_scores = segcorner.detect(image, nonmax=True, scores=True)
    np.testing.assert_array_equal(np.load(tmp_path / "corners.npy"), expected)
    np.testing.assert_array_equal(np.load(tmp_path / "scores.npy"), expected_scores)
