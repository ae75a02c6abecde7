#!/usr/bin/env bash
# Installs what the benchmark needs beyond the build and test dependencies: the peer libraries
# (into the project's virtual environment), the C library peer with its headers, ISA-L for the
# floor, perf for profiling and matplotlib.
set -euo pipefail
VENV=${VENV:-"$(cd "$(dirname "$0")/.." && pwd)/.venv"}
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
need_apt=0
for pkg in libxlsxwriter-dev libisal-dev gcc; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need_apt=1
done
if [ "$need_apt" = 1 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq libxlsxwriter-dev libisal-dev gcc >/dev/null
fi
[ -x "$VENV/bin/python" ] || python3 -m venv "$VENV"
"$VENV/bin/python" - 2>/dev/null <<'PY' || "$VENV/bin/python" -m pip install -q \
  --disable-pip-version-check xlsxwriter openpyxl pyexcelerate matplotlib polars pandas pyarrow numpy
import importlib
for name in ("xlsxwriter", "openpyxl", "pyexcelerate", "matplotlib", "polars", "pandas", "pyarrow", "numpy"):
    importlib.import_module(name)
PY
