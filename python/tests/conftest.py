"""Fixtures shared by the tests: the samples as the module reads them.

segcorner comes from wherever Python finds it: the build tree (ctest sets
PYTHONPATH) or an installed copy.
"""
import numpy as np
import pytest

import segcorner
from tool import SAMPLES

GREY_SAMPLES = ["rocket.pgm", "coffee.jpg"]


@pytest.fixture(scope="session")
def samples():
    """The sample files by name, each with its grey image read by the module."""
    return {name: (SAMPLES / name, segcorner.imread(SAMPLES / name)) for name in GREY_SAMPLES}


@pytest.fixture(scope="session")
def rocket(samples):
    return samples["rocket.pgm"][1]


@pytest.fixture(scope="session")
def coffee_rgb():
    """coffee.jpg decoded to RGB by PIL: a colour photo as an array."""
    from PIL import Image

    with Image.open(SAMPLES / "coffee.jpg") as image:
        return np.asarray(image.convert("RGB"))
