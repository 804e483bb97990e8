"""The compiled extension, found even where this folder shadows the
installed package: run from the source tree's python/ folder, Python finds
these files first, without the extension built beside them."""
import importlib
import importlib.machinery
import os
import sys

import segcorner

_here = os.path.dirname(os.path.abspath(__file__))


def _has_extension(folder):
    try:
        names = os.listdir(folder)
    except OSError:
        return False
    return any(name.startswith("_segcorner") and name.endswith(tuple(importlib.machinery.EXTENSION_SUFFIXES))
               for name in names)


def _load():
    if _has_extension(_here):
        return importlib.import_module("segcorner._segcorner")
    for entry in sys.path:
        folder = os.path.join(os.path.abspath(entry or os.curdir), "segcorner")
        if folder != _here and _has_extension(folder):
            # The installed package's files take precedence from here on.
            segcorner.__path__.insert(0, folder)
            return importlib.import_module("segcorner._segcorner")
    raise ImportError(f"segcorner's compiled extension is not in {_here} nor in any other segcorner folder on "
                      f"sys.path: install the package (pip install .) or build it (see docs/python.md)")


extension = _load()
