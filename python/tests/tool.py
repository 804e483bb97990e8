"""The command-line tool as the reference for the module, and the samples.

SEGCORNER_BINARY names the tool and SEGCORNER_SOURCE_DIR the source tree
(ctest sets both).
"""
import os
import pathlib
import subprocess

import numpy as np
import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("SEGCORNER_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
SAMPLES = SOURCE_DIR / "samples"


def tool_path():
    path = os.environ.get("SEGCORNER_BINARY")
    if not path:
        pytest.skip("SEGCORNER_BINARY does not name the segcorner tool")
    return path


def run_tool(*args):
    """Runs the tool; returns its standard output as bytes."""
    done = subprocess.run([tool_path(), *map(str, args)], capture_output=True, check=False)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout


def tool_corners(path, n=9, threshold=20, nonmax=False):
    """The tool's corner list of a file, as an (N, 2) int32 array."""
    text = run_tool("-l", "-n", n, "-t", threshold, *(["-s"] if nonmax else []), path)
    return np.array(text.split(), dtype=np.int32).reshape(-1, 2)


def tool_grey(path, scratch):
    """The grey image the tool reads from a file. Its marked output, with no
    corner to mark (no pixel is more than 255 brighter than another), is that
    grey in all three channels of a raw PPM."""
    out = pathlib.Path(scratch) / "grey.ppm"
    run_tool("-t", 255, path, out)
    rgb = read_ppm(out)
    assert (rgb == rgb[..., :1]).all()
    return rgb[..., 0]


def read_ppm(path):
    """A raw 8-bit PPM (P6) as a (height, width, 3) uint8 array."""
    data = pathlib.Path(path).read_bytes()
    magic, width, height, maxval, pixels = data.split(maxsplit=4)
    assert magic == b"P6" and maxval == b"255"
    count = int(width) * int(height) * 3
    return np.frombuffer(pixels, dtype=np.uint8, count=count).reshape(int(height), int(width), 3)


def write_ppm(path, rgb):
    """Writes a (height, width, 3) uint8 array as a raw PPM."""
    height, width, _ = rgb.shape
    header = b"P6\n%d %d\n255\n" % (width, height)
    pathlib.Path(path).write_bytes(header + np.ascontiguousarray(rgb).tobytes())
