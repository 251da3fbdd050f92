"""quadrel: 128-bit double-double arithmetic module"""

# The compiled core, quadrel/quadrel.*.so, holds the classes, the functions,
# the constants and the NumPy dtype with its scalar type; it also works on its
# own as a top-level module (the C++ build directories import it so).  This
# package re-exports every name of it, so that `quadrel.Float128` and pickles
# that name it stay as they were, and adds the parts written in Python beside
# it.
from . import quadrel as _core

globals().update({name: value for name, value in vars(_core).items() if not name.startswith("__")})
# the import system names the core as an attribute too; `_core` is enough
del globals()["quadrel"]

# NumPy refuses to load into a second interpreter of a process; the core
# then has no dtype, and the package none of the NumPy parts.
if hasattr(_core, "float128"):
    from . import _numpy_functions, _printing
    from ._files import load as load
    from ._finfo import finfo as finfo
    from ._numpy_functions import around as around
    from ._numpy_functions import nan_to_num as nan_to_num

    _printing.install(_core.float128)
    _numpy_functions.install(_core.float128)


# quadrel.linalg (double-double linear algebra over float128 arrays) imports
# NumPy, so it is loaded on first use: `import quadrel` alone stays free of
# NumPy (an embedding program may start the interpreter twice, and NumPy
# cannot be initialised twice).
def __getattr__(name: str) -> object:
    if name == "linalg":
        import importlib

        return importlib.import_module(__name__ + ".linalg")
    raise AttributeError(f"module 'quadrel' has no attribute {name!r}")


def __dir__() -> list[str]:
    return sorted(set(globals()) | {"linalg"})
