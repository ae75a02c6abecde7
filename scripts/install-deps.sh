#!/usr/bin/env bash
# Installs everything the build, the demo and the tests need on a fresh Debian machine.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
apt_packages=(libisal-dev libreoffice-calc-nogui poppler-utils cmake g++ doctest-dev)
need_apt=0
for pkg in "${apt_packages[@]}"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need_apt=1
done
if [ "$need_apt" = 1 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${apt_packages[@]}" >/dev/null
fi
python3 -m pip install -q --disable-pip-version-check pytest hypothesis pyarrow polars pandas numpy openpyxl pillow python-calamine
