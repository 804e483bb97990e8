#!/usr/bin/env bash
# Installs the module as its users do: pip builds the wheel offline from a
# copy of the source tree, and the wheel alone is installed into a fresh
# virtual environment (which sees Debian's numpy, pytest and the rest), with
# the build folder gone. Then: the extension loads only libraries of the
# wheel and the C and C++ run-times, the wheel's metadata, the import from
# the source tree's python/ folder, and the Python tests against the copy.
#   pip_install.sh SOURCE_DIR PYTHON WORK_DIR
set -euo pipefail
source_dir="$1" python="$2" work="$3"
unset PYTHONPATH

rm -rf "$work"
mkdir -p "$work/src"
# The tree as a user has it: without build folders or the repository.
tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/src" -xf -

CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-3} \
  "$python" -m pip wheel --quiet --no-build-isolation --no-index --no-deps -w "$work/dist" "$work/src"
rm -rf "$work/src/build-pip"
wheel=$(echo "$work"/dist/segcorner-*.whl)

"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --quiet --no-index --no-deps "$wheel"

# From outside the source tree, so that only the installed package imports.
cd "$work"
"$work/venv/bin/python" - "$wheel" <<'PYTHON'
import email.parser, pathlib, platform, re, subprocess, sys, zipfile
import segcorner
from segcorner._extension import extension

site = pathlib.Path(segcorner.__file__).parents[1]
assert str(site).startswith(sys.prefix + "/lib/"), segcorner.__file__
# Every library the extension loads is the wheel's own or a run-time.
runtimes = re.compile(r"(linux-vdso|ld-linux-x86-64|libc|libm|libstdc\+\+|libgcc_s)\.so")
for line in subprocess.run(["ldd", extension.__file__], check=True, capture_output=True, text=True).stdout.splitlines():
    name = pathlib.Path(line.split()[0]).name
    if not runtimes.match(name):
        path = pathlib.Path(line.split("=>")[1].split()[0]).resolve()
        assert path.parent == site / "segcorner.libs", line
assert sorted(p.name.split("-")[0] for p in (site / "segcorner.libs").iterdir()) == sorted(
    ["libLerc", "libaom", "libbrotlicommon", "libbrotlidec", "libbrotlienc", "libdav1d", "libde265", "libdeflate",
     "libgif", "libheif", "libhwy", "libjbig", "libjpeg", "libjxl", "liblcms2", "liblzma", "libnuma", "libopenjp2",
     "libspng", "libtiff", "libwebp", "libx265", "libz", "libzstd"])
# What the wheel says about itself.
name = pathlib.Path(sys.argv[1]).name
glibc = platform.libc_ver()[1].replace(".", "_")
assert name.endswith(f"-manylinux_{glibc}_x86_64.whl"), name
with zipfile.ZipFile(sys.argv[1]) as wheel:
    [metadata] = [n for n in wheel.namelist() if n.endswith(".dist-info/METADATA")]
    fields = email.parser.Parser().parsestr(wheel.read(metadata).decode())
assert fields["License"] == "BSD-2-Clause", fields["License"]
assert "License :: OSI Approved :: BSD License" in fields.get_all("Classifier")
# The licence text travels with the wheel once the tree has one.
if (pathlib.Path.cwd() / "src" / "LICENSE").exists():
    assert any(n.endswith(".dist-info/LICENSE") for n in zipfile.ZipFile(sys.argv[1]).namelist())
PYTHON

# The source tree's python/ folder shadows the installed package there; the
# import still finds the installed extension.
(cd "$work/src/python" && "$work/venv/bin/python" -c '
import numpy as np, segcorner, sys
from segcorner._extension import extension
assert extension.__file__.startswith(sys.prefix), extension.__file__
assert len(segcorner.detect(np.tile(np.arange(64, dtype=np.uint8) * 4, (64, 1)).T.copy(), threshold=1)) == 0
')

PYTHONDONTWRITEBYTECODE=1 SEGCORNER_SOURCE_DIR="$work/src" \
  "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$work/src/python/tests"
