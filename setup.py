"""Builds the Python package segcorner: CMake builds its extension, exactly
as the project's own build does (the same sources and compiler flags, the
grey conversion's -ffp-contract=off among them), the codec libraries it
loads are bundled beside it (python/bundle_libraries.py), and setuptools
installs it with the package's Python files from python/segcorner.

    pip wheel --no-build-isolation --no-index --no-deps -w dist .
    venv/bin/pip install --no-build-isolation .

The packages a build needs are listed in docs/python.md.
"""
import os
import pathlib
import platform
import re
import runpy
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def bundle_libraries(extension, package_root):
    """python/bundle_libraries.py's bundle(), run from its file: the source
    folder is not a package that setup.py could import."""
    bundler = runpy.run_path(str(ROOT / "python" / "bundle_libraries.py"))
    bundler["bundle"](extension, package_root)


def platform_tag():
    """The wheel needs the glibc it was built on (and that system's C++
    run-time, which every distribution of that glibc or later has): say so."""
    library, version = platform.libc_ver()
    if library != "glibc" or sys.platform != "linux":
        return None
    major, minor = version.split(".")[:2]
    return f"manylinux_{major}_{minor}_{platform.machine()}"


def project_urls():
    """The project's address, from CITATION.cff where it is recorded."""
    citation = ROOT / "CITATION.cff"
    text = citation.read_text() if citation.exists() else ""
    urls = {}
    for key, label in (("url", "Homepage"), ("repository-code", "Source")):
        match = re.search(rf"^{key}:\s*\"?([^\"\s]+)\"?\s*$", text, re.M)
        if match:
            urls[label] = match.group(1)
    return urls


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
                        "--parallel", os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)],
                       check=True)
        built = next((build / "python" / "segcorner").glob("_segcorner*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)
        # segcorner.libs/ goes beside the package folder.
        bundle_libraries(target, target.parent.parent)


setup(
    version=project_version(),
    project_urls=project_urls(),
    packages=["segcorner"],
    package_dir={"": "python"},
    package_data={"segcorner": ["*.pyi", "py.typed"]},
    ext_modules=[Extension("segcorner._segcorner", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Out of the way of CMake's own build/ folder.
    options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"},
             **({"bdist_wheel": {"plat_name": platform_tag()}} if platform_tag() else {})},
    zip_safe=False,
)
