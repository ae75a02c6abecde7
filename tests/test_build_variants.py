"""What a build says about itself, and the build without ISA-L: zlib compresses the same
workbook into a valid archive whose cells read back the same."""
import io
import os
import re
import subprocess
import sys
import zipfile
from pathlib import Path

import openpyxl
import pytest

import brisk
from conftest import without_preload

REPOSITORY = Path(__file__).resolve().parent.parent
ZLIB_BUILD = REPOSITORY / "build" / "zlib"

# Several sheets of a few MiB of XML each, so that every sheet is compressed in several pieces
# on both threads.
WRITE_BOOK = """
import datetime, sys
import pyarrow as pa
import brisk
rows = 60_000
table = pa.table({
    "id": pa.array(range(rows), pa.int64()),
    "price": [i * 0.25 for i in range(rows)],
    "name": [f"customer {i % 997} & co" for i in range(rows)],
    "flag": [i % 3 == 0 for i in range(rows)],
    "when": pa.array([datetime.datetime(2024, 1, 1) + datetime.timedelta(minutes=i)
                      for i in range(rows)], pa.timestamp("s")),
})
sheets = [{"data": table, "name": "One", "auto_width": True},
          {"data": table.slice(0, 10), "name": "Two", "column_formats": {"price": "currency"}},
          {"data": table.slice(100), "name": "Three"}]
sys.stdout.buffer.write(brisk.write_sheets_arrow_to_bytes(sheets, 2))
"""


def pyproject_version():
    text = (REPOSITORY / "pyproject.toml").read_text(encoding="utf-8")
    return re.search(r'^version = "([^"]+)"$', text, re.M).group(1)


def test_the_module_names_its_version_and_build():
    assert brisk.__version__ == pyproject_version()
    assert brisk.__build__["deflate"] in ("isal", "zlib")
    assert "__version__" not in brisk.__all__ and "__build__" not in brisk.__all__


@pytest.fixture(scope="module")
def zlib_build():
    """The module built with -DBRISK_DEFLATE=zlib in a build folder of its own."""
    env = without_preload()
    subprocess.run(["cmake", "-S", str(REPOSITORY), "-B", str(ZLIB_BUILD),
                    f"-DPython_EXECUTABLE={sys.executable}", "-DCMAKE_BUILD_TYPE=Release",
                    "-DBRISK_DEFLATE=zlib"], check=True, capture_output=True, env=env)
    subprocess.run(["cmake", "--build", str(ZLIB_BUILD), "--target", "brisk", "-j", "2"],
                   check=True, capture_output=True, env=env)
    return ZLIB_BUILD


def book_from(module_folder):
    # The environment as it is: a sanitized build needs its preload in the child too.
    env = {**os.environ, "PYTHONPATH": str(module_folder)}
    return subprocess.run([sys.executable, "-c", WRITE_BOOK], check=True, capture_output=True,
                          env=env).stdout


def cells(xlsx):
    book = openpyxl.load_workbook(io.BytesIO(xlsx), read_only=True)
    return {name: [tuple(row) for row in book[name].iter_rows(values_only=True)]
            for name in book.sheetnames}


def test_zlib_build_reads_back_the_same(zlib_build):
    env = {**os.environ, "PYTHONPATH": str(zlib_build)}
    reported = subprocess.run([sys.executable, "-c", "import brisk; print(brisk.__build__)"],
                              check=True, capture_output=True, text=True, env=env).stdout
    assert reported.strip() == "{'deflate': 'zlib'}"

    with_zlib = book_from(zlib_build)
    with_this_build = book_from(Path(brisk.__file__).parent)
    archive = zipfile.ZipFile(io.BytesIO(with_zlib))
    assert archive.testzip() is None  # every entry inflates to its recorded CRC-32
    assert (archive.namelist()
            == zipfile.ZipFile(io.BytesIO(with_this_build)).namelist())
    if brisk.__build__["deflate"] == "isal":
        assert with_zlib != with_this_build
    assert cells(with_zlib) == cells(with_this_build)
