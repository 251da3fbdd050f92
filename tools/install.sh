#!/usr/bin/env bash
# Builds the Python module and installs it into the virtual environment
# .venv/ of the checkout (created when missing, see tools/venv.sh):
#
#   bash tools/install.sh && .venv/bin/python examples/demo.py
#
# Needs a C++17 compiler, CMake and the Python 3.11 headers; pip fetches the
# build tools (scikit-build-core, pybind11).  Extra arguments go to pip, e.g.
# bash tools/install.sh ".[test]" for the test dependencies.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/venv.sh
"$VENV_PYTHON" -m pip install -q "${@:-.}"
