"""A program that embeds Python twice in one process (start, a * b, finalise,
start again, a * b) runs to the end: tests/embed/two_interpreters.cpp, built
here against this interpreter's libpython and pybind11."""

import os
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest

import quadrel

ROOT = Path(__file__).resolve().parents[2]


def link_flags() -> list[str]:
    var = sysconfig.get_config_var
    libdirs = [var("LIBDIR"), var("LIBPL")]
    flags = [f"-L{d}" for d in libdirs if d] + [f"-Wl,-rpath,{var('LIBDIR')}", f"-lpython{var('VERSION')}"]
    for name in ("LIBS", "SYSLIBS", "LINKFORSHARED"):
        flags += (var(name) or "").split()
    return flags


def test_two_interpreters_one_after_the_other(tmp_path: Path):
    pybind11 = pytest.importorskip("pybind11")
    compiler = shutil.which(os.environ.get("CXX", "g++")) or shutil.which("c++")
    if compiler is None:
        pytest.skip("no C++ compiler")
    exe = tmp_path / "two_interpreters"
    subprocess.run([compiler, "-std=c++17", "-O0", f"-I{sysconfig.get_paths()['include']}",
                    f"-I{pybind11.get_include()}", str(ROOT / "tests" / "embed" / "two_interpreters.cpp"),
                    "-o", str(exe), *link_flags()], check=True, timeout=300)
    # the embedded interpreters import the module installed for this one
    # (the folder that holds the package, or the bare module)
    env = dict(os.environ, PYTHONPATH=str(Path(quadrel.__file__).parent.parent
                                          if hasattr(quadrel, "_core") else Path(quadrel.__file__).parent))
    done = subprocess.run([str(exe)], capture_output=True, text=True, env=env, timeout=60)
    assert done.returncode == 0, (done.returncode, done.stdout, done.stderr)
    assert done.stdout.count("= 3.0000000000000000000000000000000") == 2
