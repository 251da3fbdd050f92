"""The module file exports its entry point and none of quadrel's own functions:
the text functions of the linked static library stay hidden, so two modules
carrying different copies cannot interpose on each other."""
import shutil
import subprocess

import pytest

import quadrel


@pytest.mark.skipif(shutil.which("nm") is None, reason="needs nm (binutils)")
def test_only_the_entry_point_is_exported():
    # the compiled core of the package, or the module itself where it is imported bare
    module_file = getattr(quadrel, "_core", quadrel).__file__
    out = subprocess.run(["nm", "-D", "--defined-only", module_file],
                         check=True, capture_output=True, text=True).stdout
    names = [line.split()[-1] for line in out.splitlines() if line.strip()]
    ours = [n for n in names if "quadrel" in n or "duon" in n]
    assert ours == ["PyInit_quadrel"]
