#!/usr/bin/env bash
# Installs the module as its users do, into a virtual environment that sees
# Debian's packages, with pip offline from a copy of the source tree, and
# runs the Python tests against the installed copy.
#   pip_install.sh SOURCE_DIR PYTHON WORK_DIR
set -euo pipefail
source_dir="$1" python="$2" work="$3"
unset PYTHONPATH

rm -rf "$work"
mkdir -p "$work/src"
# The tree as a user has it: without build folders or the repository.
tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/src" -xf -

"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --quiet --no-build-isolation --no-index "$work/src"

# From outside the source tree, so that only the installed package imports.
cd "$work"
"$work/venv/bin/python" - <<'PYTHON'
import sys
import segcorner
assert segcorner.__file__.startswith(sys.prefix + "/lib/"), segcorner.__file__
PYTHON
PYTHONDONTWRITEBYTECODE=1 "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$work/src/python/tests"
