// float128 arrays between dask.distributed processes.
//
// distributed sends a NumPy array as raw bytes plus the dtype's text form
// (dtype.str), and the receiver rebuilds the dtype with np.dtype(text).  For
// float128 that text is '<f16', which np.dtype reads as long double: the
// bytes would arrive intact but be read as other numbers, silently.  So once
// distributed's serializer registry exists in the process, float128 arrays
// are sent the way distributed sends arrays it cannot describe by text: as a
// pickle (protocol 5 with out-of-band buffers, so a contiguous array still
// travels as its raw bytes without a copy; the dtype travels as
// np.dtype(Float128), see quadrel_pickle.h).  Every other array keeps
// distributed's own serializer.
//
// This leans on two internals of distributed, both covered by the cluster
// tests (a float128 result sent from a worker to the client): the registry
// distributed.protocol.serialize.dask_serialize with its register() and
// dispatch(), and the header {"pickle": True} that its NumPy deserializer
// unpickles.  Worker processes import distributed before quadrel, so the
// serializer is in place before they make a float128 array; where quadrel
// comes first (a client script), an import hook puts it in place as soon as
// distributed.protocol is imported.  Without distributed nothing happens.
#ifndef QUADREL_DISTRIBUTED_H
#define QUADREL_DISTRIBUTED_H

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

inline const char *const quadrel_distributed_source = R"PY(
import sys
import warnings


def _install(float128):
    import distributed.protocol.numpy  # distributed's own NumPy serializers first
    from distributed.protocol import pickle
    from distributed.protocol.serialize import dask_serialize
    import numpy as np

    previous = dask_serialize.dispatch(np.ndarray)
    if getattr(previous, "_quadrel", False):
        return

    def serialize(x, context=None):
        if x.dtype != float128:
            return previous(x, context)
        frames = [None]
        frames[0] = pickle.dumps(x, buffer_callback=lambda b: frames.append(memoryview(b)),
                                 protocol=(context or {}).get("pickle-protocol", None))
        return {"pickle": True}, frames

    serialize._quadrel = True
    dask_serialize.register(np.ndarray)(serialize)


def _install_or_warn(float128):
    # never stop quadrel or distributed from importing; say what is at stake
    try:
        _install(float128)
    except Exception as error:
        warnings.warn(f"quadrel could not register its float128 serializer with distributed ({error!r}): "
                      "float128 arrays sent between dask.distributed processes would arrive as long double",
                      RuntimeWarning, stacklevel=2)


class _InstallAfter:
    """Loader of distributed.protocol: loads it, then installs the serializer."""

    def __init__(self, loader, float128):
        self.loader, self.float128 = loader, float128

    def create_module(self, found):
        return self.loader.create_module(found)

    def exec_module(self, module):
        self.loader.exec_module(module)
        _install_or_warn(self.float128)

    def __getattr__(self, name):
        return getattr(self.loader, name)


class _AfterDistributedProtocol:
    """Import hook, used once: wraps the loader of distributed.protocol."""

    def __init__(self, float128):
        self.float128 = float128

    def find_spec(self, name, path=None, target=None):
        if name != "distributed.protocol":
            return None
        sys.meta_path.remove(self)
        import importlib.util
        found = importlib.util.find_spec(name)
        if found is not None and found.loader is not None:
            found.loader = _InstallAfter(found.loader, self.float128)
        return found


def register(float128):
    if "distributed.protocol" in sys.modules:
        _install_or_warn(float128)
    elif not any(isinstance(f, _AfterDistributedProtocol) for f in sys.meta_path):
        sys.meta_path.insert(0, _AfterDistributedProtocol(float128))
)PY";

// After register_numpy: m.float128 must exist.
inline void register_distributed(pybind11::module_ &m) {
    namespace py = pybind11;
    py::dict scope;
    scope["__builtins__"] = py::module_::import("builtins");
    scope["__name__"] = "quadrel._distributed";
    py::exec(quadrel_distributed_source, scope);
    scope["register"](m.attr("float128"));
}

#endif
