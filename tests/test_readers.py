"""What real readers show: LibreOffice (PDF and CSV), openpyxl, python-calamine and
pandas.read_excel read the workbooks back, and each must show what the caller asked for."""
import datetime as dt
import importlib
import io
import re
import xml.etree.ElementTree as ET

import pyarrow as pa
import pytest

import brisk
from conftest import libreoffice_csv, load_openpyxl, parts, pdf_text, require

PNG = (b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00"
       b"\x00\x90wS\xde\x00\x00\x00\x0cIDATx\x9cc\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe"
       b"\x92\xef\x00\x00\x00\x00IEND\xaeB`\x82")


def require_module(name):
    try:
        return importlib.import_module(name)
    except ImportError:
        return require(None, name)


@pytest.fixture(scope="module")
def sales():
    return pa.table({"month": ["Jan", "Feb", "Mar"], "Northwind": [10, 20, 30],
                     "Southgate": [5, 15, 25]})


def chart(kind, top, **keys):
    return {"chart_type": kind, "data_range": (1, 0, 3, 2), "category_col": 0, "from_col": 4,
            "from_row": top, "to_col": 11, "to_row": top + 16, **keys}


# ---- LibreOffice draws the charts --------------------------------------------------------

def test_libreoffice_draws_axis_titles_and_series_names(sales, tmp_path):
    xlsx = brisk.write_sheet_arrow_to_bytes(sales, charts=[
        chart("column", 0, x_axis_title="Quarter months", y_axis_title="Revenue in EUR",
              series_names=["Northern region", "Southern region"]),
        chart("line", 18, x_axis_title="Line months", y_axis_title="Line revenue",
              axis_title_bold=True),
        chart("scatter", 36, data_range=(1, 1, 3, 2), x_axis_title="North sales",
              y_axis_title="South sales", series_names=["South against north"]),
    ])
    text = pdf_text(xlsx, tmp_path)
    for shown in ["Quarter months", "Revenue in EUR", "Northern region", "Southern region",
                  "Line months", "Line revenue", "North sales", "South sales",
                  "South against north"]:
        assert shown in text
    # The placeholder LibreOffice draws for a title without text, whole or cut at a page edge.
    assert "xis Title" not in text


def test_libreoffice_names_series_from_the_moved_header_row(sales, tmp_path):
    # The header stands on row 3. Each column name is printed in its cell and in the line
    # chart's legend; Southgate also in the legend of the scatter chart, whose one series
    # must not lend the chart a placeholder title.
    xlsx = brisk.write_sheet_arrow_to_bytes(
        sales, data_start_row=3, header_content=[(1, 0, "Report")],
        charts=[chart("line", 0, data_range=(3, 0, 5, 2)),
                chart("scatter", 18, data_range=(3, 1, 5, 2))])
    text = pdf_text(xlsx, tmp_path)
    assert text.count("Northwind") == 2 and text.count("Southgate") == 3
    assert "Series" not in text


@pytest.mark.parametrize("kind", ["column", "pie", "scatter"])
def test_libreoffice_draws_data_labels(kind, tmp_path):
    # Values no axis shows: each is printed in its cell and again as its label (twice where
    # the chart straddles a page edge).
    table = pa.table({"month": ["Jan", "Feb"], "north": [1234, 5678], "south": [4321, 8765]})
    xlsx = brisk.write_sheet_arrow_to_bytes(table, charts=[
        chart(kind, 0, data_range=(1, 0, 2, 2), show_data_labels=True)])
    text = pdf_text(xlsx, tmp_path)
    labelled = ["5678", "8765"] if kind == "scatter" else ["1234", "5678"]
    assert all(text.count(value) >= 2 for value in labelled), text


# ---- Formula results ---------------------------------------------------------------------

FORMULA_TABLE = pa.table({"name": ["ab", "cd", "ef"], "amount": [10, 20, 30]})
FORMULAS = [
    (2, 2, 'A2&"!"', "ab!"),
    (3, 2, "B3>15", "TRUE"),
    (4, 2, "B4>99", "FALSE"),
    (2, 3, "B2*2", "20"),
    (5, 1, "SUM(B2:B4)", "60"),  # the totals row below the data
]


def test_libreoffice_shows_typed_formula_results_and_the_totals_row():
    xlsx = brisk.write_sheet_arrow_to_bytes(FORMULA_TABLE, formulas=FORMULAS)
    assert libreoffice_csv(xlsx)["Sheet1"] == [
        ["name", "amount", "", ""],
        ["ab", "10", "ab!", "20"],
        ["cd", "20", "TRUE", ""],
        ["ef", "30", "FALSE", ""],
        ["", "60", "", ""],
    ]


@pytest.mark.parametrize("engine", ["openpyxl", "calamine"])
def test_pandas_reads_text_and_boolean_formula_results(engine):
    pandas = require_module("pandas")
    if engine == "calamine":
        require_module("python_calamine")
    xlsx = brisk.write_sheet_arrow_to_bytes(FORMULA_TABLE, formulas=FORMULAS[:3])
    frame = pandas.read_excel(io.BytesIO(xlsx), engine=engine, header=None, skiprows=1,
                              nrows=3, usecols=[2])
    assert frame[2].tolist() == ["ab!", True, False]


# ---- Text with outer white space ---------------------------------------------------------

def test_calamine_keeps_outer_spaces_of_text_cells():
    calamine = require_module("python_calamine")
    texts = ["  leading", "trailing  ", " both ", "\tTab"]
    xlsx = brisk.write_sheet_arrow_to_bytes(pa.table({"text": texts}))
    rows = calamine.CalamineWorkbook.from_filelike(io.BytesIO(xlsx)) \
        .get_sheet_by_index(0).to_python()
    assert [row[0] for row in rows] == ["text", *texts]


# ---- Pictures and validations in openpyxl ------------------------------------------------

def test_openpyxl_sees_one_default_per_picture_extension(sales):
    from openpyxl.packaging.manifest import Manifest
    anchor = {"from_col": 4, "from_row": 1, "to_col": 6, "to_row": 4}
    xlsx = brisk.write_sheet_arrow_to_bytes(sales, images=[
        {**anchor, "data": PNG, "extension": "PNG"}, {**anchor, "data": PNG, "extension": "png"},
        {**anchor, "data": PNG, "extension": "Png"}])
    manifest = Manifest.from_tree(ET.fromstring(parts(xlsx)["[Content_Types].xml"]))
    pictures = [(d.Extension, d.ContentType) for d in manifest.Default
                if d.Extension not in ("rels", "xml")]
    assert pictures == [("png", "image/png")]
    assert len(load_openpyxl(xlsx).active._images) == 3


def test_openpyxl_sees_the_validation_error_message_shown(sales):
    xlsx = brisk.write_sheet_arrow_to_bytes(sales, data_validations=[
        {"start_row": 2, "start_col": 0, "end_row": 4, "end_col": 0, "type": "list",
         "items": ['say "hi"', "Jan"], "error_title": "Bad month",
         "error_message": "Pick a listed month"},
        {"start_row": 2, "start_col": 1, "end_row": 4, "end_col": 1, "type": "whole_number",
         "min": 0, "max": 100}])
    rules = load_openpyxl(xlsx).active.data_validations.dataValidation
    assert [(rule.showErrorMessage, rule.errorTitle, rule.error) for rule in rules] == [
        (True, "Bad month", "Pick a listed month"), (True, None, None)]
    # Inside the formula's quoted text a quote is doubled.
    assert rules[0].formula1 == '"say ""hi"",Jan"'


# ---- Times of day ------------------------------------------------------------------------

TIMES = pa.table({"at": pa.array([dt.time(12, 30), dt.time(7, 5, 9), None], pa.time64("us"))})


def test_openpyxl_reads_times_of_day_as_times():
    sheet = load_openpyxl(brisk.write_sheet_arrow_to_bytes(TIMES)).active
    assert [row[0] for row in sheet.iter_rows(min_row=2, values_only=True)] == [
        dt.time(12, 30), dt.time(7, 5, 9), None]


def test_libreoffice_shows_times_of_day_as_times():
    rows = libreoffice_csv(brisk.write_sheet_arrow_to_bytes(TIMES))["Sheet1"]
    # LibreOffice's en-US locale adds the half of the day to h:mm:ss.
    assert [re.fullmatch(r"(\d\d:\d\d:\d\d)(?: [AP]M)?", row[0]).group(1) for row in rows[1:3]] \
        == ["12:30:00", "07:05:09"]
