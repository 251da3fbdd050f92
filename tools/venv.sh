# Sourced by tools/install.sh and tools/install_and_test.sh: creates the
# virtual environment .venv/ in the checkout, or reuses it, and sets
# VENV_PYTHON to its interpreter.  Installing into a virtual environment works
# where the system Python refuses pip ("externally-managed-environment", as on
# Debian and Ubuntu).  The environment sees the system's site-packages, so
# NumPy, pytest and the like are not fetched again when the system has them.
#
#   PYTHON   the interpreter to create it from (default python3; 3.11 for the module)
#   QUADREL_VENV   its directory (default .venv)
VENV=${QUADREL_VENV:-.venv}
if [ ! -x "$VENV/bin/python" ]; then
  if ! "${PYTHON:-python3}" -m venv --system-site-packages "$VENV" 2> /dev/null; then
    # Debian and Ubuntu ship the venv module (with ensurepip) as a package of its own
    rm -rf "$VENV"
    sudo=""
    [ "$(id -u)" = 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-venv
    "${PYTHON:-python3}" -m venv --system-site-packages "$VENV"
  fi
fi
VENV_PYTHON="$VENV/bin/python"
