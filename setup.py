"""Builds the Python package segcorner: CMake builds its extension, exactly
as the project's own build does (the same sources and compiler flags, the
grey conversion's -ffp-contract=off among them), and setuptools installs it
with the package's Python files from python/segcorner.

    python3 -m venv --system-site-packages venv
    venv/bin/pip install --no-build-isolation .

needs cmake, g++, pybind11-dev, libjpeg62-turbo-dev and libtiff-dev.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(segcorner VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    """Configures the project for the interpreter running the build and builds
    only the extension's target."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build),
                        "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_SHARED_LIBS=OFF",
                        "-DSEGCORNER_PYTHON=ON", "-DSEGCORNER_SANITIZE=OFF",
                        "-DSEGCORNER_BUILD_TESTS=OFF", "-DSEGCORNER_BUILD_BENCH=OFF",
                        f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "segcorner_python",
                        "--parallel", str(os.cpu_count() or 1)], check=True)
        built = next((build / "python" / "segcorner").glob("_segcorner*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    packages=["segcorner"],
    package_dir={"": "python"},
    package_data={"segcorner": ["*.pyi", "py.typed"]},
    ext_modules=[Extension("segcorner._segcorner", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Out of the way of CMake's own build/ folder.
    options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}},
    zip_safe=False,
)
