from segcorner import _segcorner
from segcorner._segcorner import RowDetector, __version__, detect, imread, nonmax, score

__doc__ = _segcorner.__doc__
__all__ = ["RowDetector", "__version__", "detect", "imread", "nonmax", "score"]
