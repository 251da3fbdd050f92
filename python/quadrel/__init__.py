"""quadrel: 128-bit double-double arithmetic module"""

# The compiled core, quadrel/quadrel.*.so, holds the classes, the functions,
# the constants and the NumPy dtype with its scalar type; it also works on its
# own as a top-level module (the C++ build directories import it so).  This
# package re-exports every name of it, so that `quadrel.Float128` and pickles
# that name it stay as they were, and adds the parts written in Python beside
# it.
from . import quadrel as _core

globals().update({name: value for name, value in vars(_core).items() if not name.startswith("__")})

if hasattr(_core, "float128"):  # NumPy is there
    from . import _printing
    from ._finfo import finfo as finfo

    _printing.install(_core.float128)
