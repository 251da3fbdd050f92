"""The README and the examples run as shown.

* Every ```python block of README.md with >>> prompts is a doctest.
* The C++ block of the README is examples/cpp/tour.cpp verbatim, and the
  following ```text block is what that program prints.
* Every example script runs to completion (each checks its own claims).
* mypy --strict accepts the examples against python/quadrel/__init__.pyi and rejects
  what the module rejects; the stub declares exactly the module's names.
"""
import ast
import doctest
import inspect
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import quadrel

ROOT = Path(__file__).resolve().parents[2]
README = (ROOT / "README.md").read_text()
EXAMPLES = sorted((ROOT / "examples").glob("*.py"))


def fenced_blocks(text: str, language: str) -> list[str]:
    return re.findall(r"^```" + language + r"\n(.*?)^```", text, flags=re.S | re.M)


DOCTEST_BLOCKS = [b for b in fenced_blocks(README, "python") if ">>>" in b]


def test_readme_has_checked_blocks():
    assert len(DOCTEST_BLOCKS) >= 4 and fenced_blocks(README, "cpp")


def test_readme_python_blocks():
    # one namespace for the whole README, as a reader would type it in order
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    report: list[str] = []
    test = parser.get_doctest("\n".join(DOCTEST_BLOCKS), {}, "README python blocks", "README.md", 0)
    runner.run(test, out=report.append)
    assert test.examples and runner.failures == 0, "".join(report)


def test_readme_quick_start_commands():
    sh = "\n".join(fenced_blocks(README, "sh"))
    assert "bash tools/install.sh && .venv/bin/python examples/demo.py" in sh
    assert "bash tools/install_and_test.sh" in sh
    for script in ("tools/install.sh", "tools/install_and_test.sh", "tools/bench_report.sh", "examples/demo.py"):
        assert (ROOT / script).exists(), script


def test_readme_links_exist():
    for target in re.findall(r"\]\(((?:docs|examples)/[^)#]+)\)", README):
        assert (ROOT / target).exists(), target


@pytest.mark.parametrize("script", EXAMPLES, ids=lambda p: p.name)
def test_example_runs(script: Path):
    if script.name == "hilbert.py":
        pytest.importorskip("mpmath")
    if script.name == "dask_sum.py":
        pytest.importorskip("distributed")
        from test_distributed import distributed_keeps_float128
        if not distributed_keeps_float128():
            pytest.skip("this registration of float128 is named '<f16' (long double) by distributed")
    done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.strip()


def test_cpp_tour_matches_readme(tmp_path: Path):
    source = ROOT / "examples" / "cpp" / "tour.cpp"
    blocks = fenced_blocks(README, "cpp")
    assert source.read_text() in blocks, "README C++ block differs from examples/cpp/tour.cpp"
    expected = README.split(source.read_text(), 1)[1]
    expected = fenced_blocks(expected, "text")[0]
    compiler = shutil.which(os.environ.get("CXX", "g++")) or shutil.which("c++")
    if compiler is None:
        pytest.skip("no C++ compiler")
    exe = tmp_path / "tour"
    subprocess.run([compiler, "-std=c++17", "-O1", "-ffp-contract=off", f"-I{ROOT / 'include'}",
                    str(source), str(ROOT / "src" / "quadrel_io.cpp"), "-o", str(exe)],
                   check=True, timeout=300)
    done = subprocess.run([str(exe)], capture_output=True, text=True, check=True, timeout=30)
    assert done.stdout == expected


PROBE = """\
import quadrel
from quadrel import Float128, Complex128
x = Float128('1.5')
reveal_type(quadrel.sin(x))
reveal_type(quadrel.sin(0.5))
reveal_type(quadrel.abs(Complex128(3.0, 4.0)))
reveal_type(quadrel.isnan(x))
reveal_type(quadrel.div_arrays([[1.0, 0.0]], [[3.0, 0.0]]))
reveal_type(Complex128(real=1.0, imag=2.0) * (1 + 2j))
quadrel.floor(0.5)
x + 1.0
Complex128(1.0, Float128(2.0))
reveal_type(x.parts())
reveal_type(Float128.from_parts(1.0, 2.0**-60))
reveal_type(abs(Complex128(3.0, 4.0)))
reveal_type(x.as_integer_ratio())
reveal_type(f"{x:.40f}")
float(x)
complex(Complex128(1.0, 2.0))
"""


@pytest.fixture(scope="module")
def mypy_output(tmp_path_factory: pytest.TempPathFactory) -> dict[str, list[str]]:
    """One mypy --strict run over the examples and the probe above; the
    messages of each file, keyed by file name."""
    pytest.importorskip("mypy")
    tmp = tmp_path_factory.mktemp("mypy")
    probe = tmp / "probe.py"
    probe.write_text(PROBE)
    env = dict(os.environ, MYPYPATH=str(ROOT / "python"))
    done = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-error-summary", "--cache-dir",
         str(ROOT / "build" / "mypy-cache"), *map(str, EXAMPLES), str(probe)],
        capture_output=True, text=True, env=env, timeout=300)
    assert done.stderr.strip() == "", done.stderr
    messages: dict[str, list[str]] = {}
    for line in done.stdout.splitlines():
        messages.setdefault(Path(line.split(":", 1)[0]).name, []).append(line)
    return messages


def test_examples_pass_mypy_strict(mypy_output: dict[str, list[str]]):
    for script in EXAMPLES:
        assert script.name not in mypy_output, "\n".join(mypy_output[script.name])


def test_stub_overloads(mypy_output: dict[str, list[str]]):
    # each probe line either type-checks with the revealed type or is an
    # error, as the module accepts or rejects the call at run time
    lines = mypy_output["probe.py"]
    revealed = [ln.split("Revealed type is ")[1] for ln in lines if "Revealed type" in ln]
    expected = ["Float128", "Complex128", "Float128", "bool", "float64", "Complex128",
                "tuple[float, float]", "Float128", "Float128", "tuple[int, int]",
                "str"]
    assert len(revealed) == len(expected), lines
    for got, want in zip(revealed, expected):
        assert want in got, lines
    errors = sorted({int(ln.split(":")[1]) for ln in lines if ": error:" in ln})
    assert errors == [10, 11, 12, 18, 19], lines


def test_stub_names_match_module():
    # the stub declares exactly the module's public names and class members
    tree = ast.parse((ROOT / "python" / "quadrel" / "__init__.pyi").read_text())
    stub: dict[str, set[str]] = {"": set()}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            stub[""].add(node.name)
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            stub[""].add(node.target.id)
        elif isinstance(node, ast.ImportFrom) and node.level == 1:  # submodules: from . import x as x
            stub[""].update(alias.asname or alias.name for alias in node.names)
        if isinstance(node, ast.ClassDef):
            stub[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
    public = {n for n in stub[""] if not n.startswith("_")}
    # the package's modules (its compiled core, quadrel.dask, quadrel.linalg) are no names of the stub
    modules = {n for n in dir(quadrel) if not n.startswith("_") and inspect.ismodule(getattr(quadrel, n))}
    assert public - modules == {n for n in dir(quadrel) if not n.startswith("_") and n not in modules}
    for cls in ("Float128", "Complex128", "float128"):
        runtime = {n for n, v in vars(getattr(quadrel, cls)).items()
                   if (callable(v) or isinstance(v, classmethod)) and not n.startswith("_pybind11")}
        declared = stub[cls] | {"__str__", "__repr__"}  # object already types these
        declared -= {"__str__"} - set(vars(getattr(quadrel, cls)))  # float128 inherits Float128's
        assert runtime == declared, (cls, runtime ^ declared)
