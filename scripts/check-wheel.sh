#!/usr/bin/env bash
# Installs a built wheel into a fresh virtual environment and writes a workbook with it while
# the system's ISA-L is hidden (an empty file bind-mounted over it in a mount namespace of
# its own), so that the wheel is shown to carry everything it needs, under the distribution
# name brisk-xlsx (the index's "brisk" is another project) with the module still `brisk`.
#     bash scripts/check-wheel.sh dist/brisk_xlsx-*.whl
set -euo pipefail
wheel=$(realpath "$1")
case $(basename "$wheel") in
  brisk_xlsx-*.whl) ;;
  *) echo "check-wheel: $1 is not a brisk_xlsx-*.whl" >&2; exit 1 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 -m venv "$work/venv"
"$work/venv/bin/python" -m pip install -q --disable-pip-version-check --no-deps "$wheel"

cat > "$work/check.py" <<'PY'
import ctypes, importlib.metadata, importlib.util, os, sys, sysconfig, zipfile
try:
    ctypes.CDLL("libisal.so.2")
    hidden = False
except OSError:
    hidden = True
import brisk
assert hidden or os.environ.get("ISAL_PRESENT") == "0", "the system's ISA-L is still loadable"
maps = open("/proc/self/maps").read()
isal = sorted({line.split()[-1] for line in maps.splitlines() if "libisal" in line})
# auditwheel puts the copied libraries in a folder named after the distribution.
assert all("/brisk_xlsx.libs/" in path for path in isal), isal
path = os.path.join(sys.argv[1], "check.xlsx")
brisk.write_sheet({"name": ["a", "b"], "qty": [1, 2.5], "ok": [True, False]}, path,
                  sheet_name="Check")
with zipfile.ZipFile(path) as archive:
    assert archive.testzip() is None
    assert "xl/worksheets/sheet1.xml" in archive.namelist()
site = sysconfig.get_paths()["platlib"]
for stub in ("brisk.pyi", os.path.join("brisk-stubs", "__init__.pyi")):
    assert os.path.isfile(os.path.join(site, stub)), stub
assert all(importlib.util.find_spec(name)
           for name in ("brisk_cli", "brisk_cli_json", "brisk_groups"))
assert importlib.metadata.version("brisk-xlsx") == brisk.__version__
requires = {r.replace(" ", "").replace("'", '"') for r in importlib.metadata.requires("brisk-xlsx")}
assert 'pyarrow;extra=="cli"' in requires, requires
print(f"wheel check: brisk {brisk.__version__} {brisk.__build__}, ISA-L from {isal}, "
      f"{os.path.getsize(path)} bytes written")
PY

# Every file of the system's ISA-L, behind an empty file in this namespace only.
isal_files=$(find /usr/lib /lib /usr/local/lib -name 'libisal.so*' -type f 2>/dev/null || true)
[ -n "$isal_files" ] && isal_present=1 || isal_present=0
: > "$work/empty"
namespace=(unshare -m)
[ "$(id -u)" = 0 ] || namespace=(unshare -r -m)
ISAL_PRESENT=$isal_present "${namespace[@]}" bash -c '
  set -euo pipefail
  for file in '"$(printf '%q ' $isal_files)"'; do mount --bind "$0/empty" "$file"; done
  "$0/venv/bin/python" "$0/check.py" "$0"
  "$0/venv/bin/brisk" --help >/dev/null
' "$work"
