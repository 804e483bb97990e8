"""No leak over 10,000 calls: the process's resident memory stays flat and
the arrays passed in are not held on to."""
import io
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

import segcorner

CALLS = 10_000
# A leaked result of one call would be at least 10 kB, 100 MB over the run.
BOUND = 16 << 20


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096


@pytest.mark.skipif("SEGCORNER_SANITIZED" in os.environ,
                    reason="AddressSanitizer keeps freed memory resident in quarantine")
def test_memory_stays_flat(rocket, coffee_rgb):
    jpeg = io.BytesIO()
    Image.fromarray(coffee_rgb[:120, :160]).save(jpeg, "JPEG")
    jpeg = jpeg.getvalue()
    view = rocket[40:-40, 60:-60]
    small_rgb = np.ascontiguousarray(coffee_rgb[:120, :160])
    calls = [
        lambda: segcorner.detect(rocket, nonmax=True, scores=True, grid=32, max_corners=2),
        lambda: segcorner.detect(view, threshold=5, max_corners=100),
        lambda: segcorner.detect(small_rgb, threshold=5, scores=True),
        lambda: segcorner.score(rocket, segcorner.detect(rocket), 20),
        lambda: segcorner.imread(jpeg),
    ]
    for call in calls * 100:  # warm-up: the allocator's pools and numpy's caches fill
        call()
    references = [sys.getrefcount(image) for image in (rocket, view, small_rgb)]
    before = resident_bytes()
    for index in range(CALLS):
        calls[index % len(calls)]()
    growth = resident_bytes() - before
    assert growth < BOUND, f"resident memory grew by {growth / 2**20:.1f} MiB over {CALLS} calls"
    assert [sys.getrefcount(image) for image in (rocket, view, small_rgb)] == references


@pytest.mark.skipif("SEGCORNER_SANITIZED" in os.environ,
                    reason="AddressSanitizer keeps freed memory resident in quarantine")
def test_row_detector_holds_a_window_of_rows(rocket):
    """200 MB of rows pushed in 2.5 MB chunks: the detector's memory stays
    within a few megabytes."""
    chunk = np.tile(rocket[:400], (1, 10))  # 400 x 6400
    detector = segcorner.RowDetector(chunk.shape[1], nonmax=True, scores=True)
    for _ in range(5):
        detector.push(chunk)
    before = resident_bytes()
    found = 0
    for _ in range(75):
        found += len(detector.push(chunk)[0])
    growth = resident_bytes() - before
    assert found > 100_000
    assert growth < BOUND, f"resident memory grew by {growth / 2**20:.1f} MiB over {detector.rows_pushed} rows"


@pytest.mark.skipif("SEGCORNER_SANITIZED" in os.environ, reason="AddressSanitizer reserves more than the limit")
@pytest.mark.skipif(shutil.which("prlimit") is None, reason="prlimit (util-linux) is not installed")
@pytest.mark.parametrize("call", ["score(image, corners, 20)", "nonmax(image, corners, 20)",
                                  "score(image, corners, 20, order='rc')"])
def test_out_of_memory_is_a_memory_error(call):
    """10^8 corners as a view of one pair: numpy cannot make their copy in
    1.5 GB of address space, and the call says so."""
    script = ("import numpy as np, segcorner\n"
              "from segcorner import nonmax, score\n"
              "image = np.zeros((20, 20), np.uint8)\n"
              "corners = np.lib.stride_tricks.as_strided(np.array([5, 5], np.int32), shape=(10**8, 2), strides=(0, 4))\n"
              "try:\n"
              f"    {call}\n"
              "except MemoryError:\n"
              "    print('MemoryError')\n")
    done = subprocess.run(["prlimit", "--as=1500000000", sys.executable, "-c", script], capture_output=True,
                          text=True, timeout=120, check=False)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "MemoryError"
