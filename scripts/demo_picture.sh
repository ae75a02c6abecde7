#!/usr/bin/env bash
# Draws docs/demo.png: the first page of the demo workbook as LibreOffice prints it. The demo
# is written with few rows, since the first page shows the same either way and LibreOffice
# would lay out every row of the full one.
#     bash scripts/demo_picture.sh
set -euo pipefail
cd "$(dirname "$0")/.."
PYTHON=${PYTHON:-.venv/bin/python}
BUILD=${BUILD:-build/dev}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
PYTHONPATH=$BUILD "$PYTHON" examples/demo.py "$work/demo.xlsx" --rows 60 >/dev/null
soffice --headless --norestore "-env:UserInstallation=file://$work/profile" \
  --convert-to pdf --outdir "$work" "$work/demo.xlsx" >/dev/null
mkdir -p docs
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$work/demo.pdf" docs/demo
echo "wrote docs/demo.png ($(stat -c %s docs/demo.png) bytes)"
