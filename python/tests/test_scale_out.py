"""The recipes of docs/scale-out.md, run as written on a folder of images:
GNU parallel over the command line, and Dask over the module, each equal
to a serial run."""
import os
import pathlib
import pickle
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest

import segcorner
from tool import SAMPLES, SOURCE_DIR, tool_corners, tool_path

PHOTOS = {"launch.jpg": "rocket.jpg", "cup.jpg": "coffee.jpg", "launch grey.pgm": "rocket.pgm"}


def recipe(language):
    """The code block of the given language that the document marks as run here."""
    text = (SOURCE_DIR / "docs" / "scale-out.md").read_text()
    blocks = re.findall(r"<!-- run by python/tests/test_scale_out.py -->\n```(\w+)\n(.*?)```", text, re.S)
    [code] = [code for kind, code in blocks if kind == language]
    return code


@pytest.fixture
def photos(tmp_path):
    folder = tmp_path / "photos"
    folder.mkdir()
    for name, sample in PHOTOS.items():
        shutil.copyfile(SAMPLES / sample, folder / name)
    return folder


def test_parallel_over_the_command_line(photos):
    if shutil.which("parallel") is None:
        pytest.skip("GNU parallel is not installed (Debian's parallel)")
    (photos / "broken.pgm").write_bytes(b"P5 10 10 255\n")
    environment = dict(os.environ, PATH=f"{pathlib.Path(tool_path()).parent}:{os.environ['PATH']}")
    done = subprocess.run(["bash", "-c", recipe("sh")], cwd=photos.parent, env=environment,
                          capture_output=True, text=True, check=False)
    # One job failed, and said why.
    assert done.returncode == 1, done.stderr
    assert "Error: " in done.stderr
    corners = photos.parent / "corners"
    for name in PHOTOS:
        listed = np.loadtxt(corners / (pathlib.Path(name).stem + ".txt"), dtype=np.int32, ndmin=2)
        np.testing.assert_array_equal(listed, tool_corners(photos / name, nonmax=True))
    jobs = (corners / "jobs.log").read_text().splitlines()[1:]
    assert len(jobs) == len(PHOTOS) + 1
    assert sorted(line.split("\t")[6] for line in jobs) == ["0", "0", "0", "1"]  # the exit status column


def test_dask_over_the_module(photos, tmp_path):
    pytest.importorskip("distributed", reason="Dask distributed is not installed (Debian's python3-distributed)")
    script = tmp_path / "corners_on_dask.py"
    script.write_text(recipe("python") + '\nif __name__ == "__main__":\n'
                      '    import pickle\n    pickle.dump(corners, open("corners.pickle", "wb"))\n')
    done = subprocess.run([sys.executable, script.name], cwd=tmp_path, capture_output=True, text=True,
                          timeout=240, check=False)
    assert done.returncode == 0, done.stderr
    with open(tmp_path / "corners.pickle", "rb") as results:
        corners = pickle.load(results)
    paths = sorted(f"photos/{name}" for name in PHOTOS)
    assert list(corners) == paths
    for path in paths:
        np.testing.assert_array_equal(corners[path], segcorner.detect(segcorner.imread(tmp_path / path), nonmax=True))
    assert done.stdout.splitlines() == [f"{path} {len(corners[path])}" for path in paths]
