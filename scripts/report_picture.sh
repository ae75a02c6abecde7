#!/usr/bin/env bash
# Draws docs/report.png: the README's report example (examples/report.py) as LibreOffice
# prints it, the top of its first page.
#     bash scripts/report_picture.sh
set -euo pipefail
cd "$(dirname "$0")/.."
PYTHON=$(realpath -s "${PYTHON:-.venv/bin/python}")
BUILD=$(realpath "${BUILD:-build/dev}")
example=$(realpath examples/report.py)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && PYTHONPATH="$BUILD" "$PYTHON" "$example")
soffice --headless --norestore "-env:UserInstallation=file://$work/profile" \
  --convert-to pdf --outdir "$work" "$work/report.xlsx" >/dev/null
mkdir -p docs
pdftoppm -png -r 80 -f 1 -l 1 -W 600 -H 630 -singlefile "$work/report.pdf" docs/report
echo "wrote docs/report.png ($(stat -c %s docs/report.png) bytes)"
