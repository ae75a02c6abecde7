"""The README's report example (examples/report.py): the README shows it as it is, openpyxl
reads it back, and LibreOffice prints both blocks of data with their header texts."""
import runpy
from pathlib import Path

import pytest

from conftest import load_openpyxl, pdf_text
from readme_blocks import readme_blocks

EXAMPLE = Path(__file__).resolve().parent.parent / "examples" / "report.py"


@pytest.fixture
def report(tmp_path, monkeypatch) -> bytes:
    monkeypatch.chdir(tmp_path)
    runpy.run_path(str(EXAMPLE))
    return (tmp_path / "report.xlsx").read_bytes()


def test_the_readme_shows_the_example_as_it_is():
    assert EXAMPLE.read_text(encoding="utf-8") in [code for _, code in readme_blocks()]


def test_the_report_reads_back(report):
    sheet = load_openpyxl(report)["Sales"]
    assert sheet["A1"].value == "Sales report, first quarter 2024" and sheet["A1"].font.b
    assert [sheet.cell(3, c).value for c in (1, 2, 3)] == ["region", "revenue", "share"]
    assert sheet["B4"].value == 48240.0 and sheet["B4"].number_format == "$#,##0.00"
    assert sheet["C5"].number_format == "0%"
    assert [sheet.cell(8, c).value for c in (1, 2, 3, 4)] == ["month", "region", "units",
                                                               "revenue"]
    assert all(sheet.cell(row, c).font.b for row in (3, 8) for c in (1, 2, 3))
    assert sheet["A14"].value == "2024-03" and sheet["D14"].number_format == "$#,##0.00"
    assert sheet["D15"].value == "=SUM(D9:D14)" and sheet["D15"].font.b
    assert sheet.tables["Detail"].ref == "A8:D14"
    assert sheet.freeze_panes == "A9"
    assert len(sheet._charts) == 1


def test_libreoffice_prints_both_blocks_and_the_header_texts(report, tmp_path):
    text = pdf_text(report, tmp_path / "pdf")
    for shown in ["Sales report, first quarter 2024", "share", "$48,240.00", "58%", "42%",
                  "month", "units", "2024-03", "$11,583.00", "Total", "6,970", "$82,755.50",
                  "Revenue by region"]:
        assert shown in text, shown
    # The summary is printed above the detail.
    assert text.index("$34,515.50") < text.index("2024-01")
