"""Shared helpers: read a workbook's parts back, open it in openpyxl, convert it with LibreOffice."""
import csv
import io
import os
import shutil
import subprocess
import tempfile
import zipfile
from pathlib import Path

import pytest

NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
NS_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
WORKSHEET_HEAD = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    f'<worksheet xmlns="{NS_MAIN}" xmlns:r="{NS_REL}">'
)
OUTPUT_DIR = Path(__file__).parent / "output"


def parts(xlsx: bytes) -> dict:
    """Every entry of the archive, decoded as UTF-8 where it is text."""
    with zipfile.ZipFile(io.BytesIO(xlsx)) as archive:
        out = {}
        for name in archive.namelist():
            data = archive.read(name)
            out[name] = data if name.startswith("xl/media/") else data.decode("utf-8")
        return out


def entries_in_order(xlsx: bytes) -> list:
    """The archive's entries in order with their contents. Two processes writing one workbook
    agree on these, while the compressed bytes may differ: the compressor's choice among equal
    matches can depend on where the process's memory lies."""
    return list(parts(xlsx).items())


def sheet_xml(xlsx: bytes, number: int = 1) -> str:
    return parts(xlsx)[f"xl/worksheets/sheet{number}.xml"]


def sheet_data(xml: str) -> str:
    """The text between <sheetData> and </sheetData>."""
    start = xml.index("<sheetData>") + len("<sheetData>")
    return xml[start:xml.index("</sheetData>")]


def load_openpyxl(xlsx: bytes):
    import openpyxl
    return openpyxl.load_workbook(io.BytesIO(xlsx))


def without_preload() -> dict:
    """The environment less a sanitizer preload, which a compiler or mypy run does not want."""
    return {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}


def soffice_path():
    return shutil.which("soffice") or shutil.which("libreoffice")


def require_soffice():
    """LibreOffice tests skip locally without soffice, but never in CI."""
    path = soffice_path()
    if path is None:
        if os.environ.get("CI"):
            pytest.fail("soffice is required in CI")
        pytest.skip("soffice not installed")
    return path


def libreoffice_csv(xlsx: bytes, sheet_names=None) -> dict:
    """Converts with LibreOffice headless; returns {sheet name: rows of cells as displayed}."""
    soffice = require_soffice()
    with tempfile.TemporaryDirectory() as tmp:
        book = Path(tmp) / "book.xlsx"
        book.write_bytes(xlsx)
        profile = Path(tmp) / "profile"
        subprocess.run(
            [soffice, "--headless", "--norestore", f"-env:UserInstallation=file://{profile}",
             "--convert-to",
             "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
             "--outdir", tmp, str(book)],
            check=True, capture_output=True, timeout=180)
        result = {}
        for path in Path(tmp).glob("book*.csv"):
            name = path.stem[len("book-"):] if path.stem.startswith("book-") else path.stem
            with open(path, newline="", encoding="utf-8") as handle:
                result[name] = list(csv.reader(handle))
        return result


def require(found, what):
    """Reader tests skip locally when the reader is missing, but never in CI."""
    if found is None:
        if os.environ.get("CI"):
            pytest.fail(f"{what} is required in CI")
        pytest.skip(f"{what} not installed")
    return found


def pdf_text(xlsx: bytes, out_dir) -> str:
    """The text of the PDF LibreOffice prints of the workbook."""
    pdftotext = require(shutil.which("pdftotext"), "pdftotext")
    pdf = libreoffice_pdf(xlsx, out_dir)
    return subprocess.run([pdftotext, str(pdf), "-"], check=True, capture_output=True,
                          text=True, timeout=60).stdout


def libreoffice_pdf(xlsx: bytes, out_dir: Path) -> Path:
    """Converts with LibreOffice headless to PDF in out_dir; returns the PDF path."""
    soffice = require_soffice()
    out_dir.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        book = out_dir / "book.xlsx"
        book.write_bytes(xlsx)
        subprocess.run(
            [soffice, "--headless", "--norestore", f"-env:UserInstallation=file://{tmp}/profile",
             "--convert-to", "pdf", "--outdir", str(out_dir), str(book)],
            check=True, capture_output=True, timeout=180)
    return out_dir / "book.pdf"
