"""write_sheet and write_sheets: how Python values are typed, the worksheet they give, charts,
failures, parallel generation, and what openpyxl and LibreOffice read back."""
import datetime
import decimal
import fractions
import math

import numpy as np
import pyarrow as pa
import pytest

import brisk
from conftest import WORKSHEET_HEAD, libreoffice_csv, load_openpyxl, parts, sheet_data

REL_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
RELS_HEAD = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships '
             'xmlns="http://schemas.openxmlformats.org/package/2006/relationships">\n')


def write_sheet(tmp_path, columns, **options) -> bytes:
    path = tmp_path / "book.xlsx"
    brisk.write_sheet(columns, str(path), **options)
    return path.read_bytes()


def write_sheets(tmp_path, sheets, num_threads=1, name="book.xlsx") -> bytes:
    path = tmp_path / name
    brisk.write_sheets(sheets, str(path), num_threads)
    return path.read_bytes()


def worksheet(tmp_path, columns, **options) -> str:
    return parts(write_sheet(tmp_path, columns, **options))["xl/worksheets/sheet1.xml"]


def header(*names):
    cells = "".join(f'<c r="{chr(65 + i)}1" t="inlineStr"><is><t>{name}</t></is></c>'
                    for i, name in enumerate(names))
    return f'<row r="1">{cells}</row>'


def text(ref, value):
    return f'<c r="{ref}" t="inlineStr"><is><t>{value}</t></is></c>'


def num(ref, value):
    return f'<c r="{ref}"><v>{value}</v></c>'


# ---- Whole worksheets -----------------------------------------------------------------------


@pytest.mark.parametrize("columns, expected", [
    pytest.param(
        {"a": [1, 2.5, None, "x", True]},
        '<dimension ref="A1:A6"/><sheetData>' + header("a")
        + f'<row r="2">{num("A2", 1)}</row><row r="3">{num("A3", 2.5)}</row>'
        f'<row r="4"><c r="A4"/></row><row r="5">{text("A5", "x")}</row>'
        f'<row r="6">{num("A6", 1)}</row></sheetData></worksheet>',
        id="mixed kinds in one column"),
    pytest.param(
        {"a": [1, "x"], "b": [None, True]},
        '<dimension ref="A1:B3"/><sheetData>' + header("a", "b")
        + f'<row r="2">{num("A2", 1)}<c r="B2"/></row>'
        f'<row r="3">{text("A3", "x")}{num("B3", 1)}</row></sheetData></worksheet>',
        id="two columns"),
    pytest.param(
        {}, '<dimension ref="A1"/><sheetData/></worksheet>', id="no columns"),
    pytest.param(
        {"a": [], "b": []},
        '<dimension ref="A1:B1"/><sheetData>' + header("a", "b") + '</sheetData></worksheet>',
        id="empty lists"),
    pytest.param(
        {"x<y": ["a&b", "'q'", '"d"', ""], "ü 東京": ["x>y", None, None, None]},
        '<dimension ref="A1:B5"/><sheetData>' + header("x&lt;y", "ü 東京")
        + f'<row r="2">{text("A2", "a&amp;b")}{text("B2", "x&gt;y")}</row>'
        f'<row r="3">{text("A3", "&apos;q&apos;")}<c r="B3"/></row>'
        f'<row r="4">{text("A4", "&quot;d&quot;")}<c r="B4"/></row>'
        f'<row r="5">{text("A5", "")}<c r="B5"/></row></sheetData></worksheet>',
        id="texts that need escaping"),
])
def test_worksheet_text(tmp_path, columns, expected):
    assert worksheet(tmp_path, columns) == WORKSHEET_HEAD + expected


def test_empty_worksheet_is_238_bytes(tmp_path):
    assert len(worksheet(tmp_path, {}).encode()) == 238


class WithIndex:
    def __index__(self):
        return 7


class WithFloat:
    def __float__(self):
        return 0.25


class Plain:
    def __str__(self):
        return "plain <object>"


class IntLikeFloat(float):
    """A float subclass that also offers __index__: the integer protocol comes first."""
    def __index__(self):
        return 42


@pytest.mark.parametrize("value, cell", [
    (3, "<v>3</v>"),
    (-5, "<v>-5</v>"),
    (0, "<v>0.0</v>"),
    (3.0, "<v>3</v>"),
    (0.0, "<v>0.0</v>"),
    (-0.0, "<v>-0.0</v>"),
    (2.5, "<v>2.5</v>"),
    (0.1, "<v>0.1</v>"),
    (1e16, "<v>1e+16</v>"),
    (2 ** 53 - 1, "<v>9007199254740991</v>"),
    (2 ** 53, "<v>9007199254740992.0</v>"),
    (-(2 ** 63), "<v>-9.223372036854776e+18</v>"),
    (2 ** 70, "<v>1.1805916207174113e+21</v>"),
    (True, "<v>1</v>"),
    (False, "<v>0.0</v>"),
    (np.int64(7), "<v>7</v>"),
    (np.float64(0.5), "<v>0.5</v>"),
    (np.True_, "<v>1</v>"),
    (decimal.Decimal("1.25"), "<v>1.25</v>"),
    (fractions.Fraction(3, 4), "<v>0.75</v>"),
    (WithIndex(), "<v>7</v>"),
    (WithFloat(), "<v>0.25</v>"),
    (IntLikeFloat(1.5), "<v>42</v>"),
])
def test_number_values(tmp_path, value, cell):
    assert sheet_data(worksheet(tmp_path, {"n": [value]})).endswith(
        f'<row r="2"><c r="A2">{cell}</c></row>')


# Non-finite numbers have no cell form that applications accept: they are left empty.
@pytest.mark.parametrize("value", [math.nan, math.inf, -math.inf, np.float64("nan"),
                                   decimal.Decimal("NaN")])
def test_non_finite_numbers_are_empty_cells(tmp_path, value):
    assert sheet_data(worksheet(tmp_path, {"n": [value]})).endswith('<row r="2"><c r="A2"/></row>')


@pytest.mark.parametrize("value, cell", [
    (datetime.datetime(2024, 1, 15, 12, 0), '<c r="A2" s="1"><v>45306.5</v></c>'),
    (datetime.datetime(2024, 1, 15), '<c r="A2" s="1"><v>45306.0</v></c>'),
    # Microseconds are kept: 12:30:45.999999 is 45045.999999 seconds into the day.
    (datetime.datetime(2024, 1, 15, 12, 30, 45, 999999),
     f'<c r="A2" s="1"><v>{45306 + (45045 + 0.999999) / 86400!r}</v></c>'),
    (datetime.datetime(2024, 1, 15, 6, tzinfo=datetime.timezone(datetime.timedelta(hours=5))),
     '<c r="A2" s="1"><v>45306.25</v></c>'),
    (datetime.datetime(1900, 1, 1), '<c r="A2" s="1"><v>1.0</v></c>'),
    (datetime.datetime(2000, 2, 29), '<c r="A2" s="1"><v>36585.0</v></c>'),
    (datetime.date(2024, 1, 15), text("A2", "2024-01-15")),
    (datetime.time(12, 30), text("A2", "12:30:00")),
    (10 ** 400, text("A2", "1" + "0" * 400)),
    (Plain(), text("A2", "plain &lt;object&gt;")),
    (b"raw", text("A2", "b&apos;raw&apos;")),
])
def test_dates_and_other_values(tmp_path, value, cell):
    assert sheet_data(worksheet(tmp_path, {"v": [value]})).endswith(f'<row r="2">{cell}</row>')


def test_str_that_changes_the_list_and_the_dict(tmp_path):
    columns = {}

    class Meddler:
        def __str__(self):
            values.clear()
            columns["late"] = [1]
            return "m"

    values = [Meddler(), 1, 2]
    columns["a"] = values
    # Typing went on over the shortened list and the dict as it was when reading began.
    assert sheet_data(worksheet(tmp_path, columns)) == header("a") + f'<row r="2">{text("A2", "m")}</row>'


# ---- Workbook parts ---------------------------------------------------------------------------


def test_sheet_name_default_and_given(tmp_path):
    assert '<sheet name="Sheet1" sheetId="1"' in parts(write_sheet(tmp_path, {"a": [1]}))[
        "xl/workbook.xml"]
    book = parts(write_sheet(tmp_path, {"a": [1]}, sheet_name="R&D"))
    assert '<sheet name="R&amp;D" sheetId="1"' in book["xl/workbook.xml"]


def test_no_charts_no_drawing(tmp_path):
    book = parts(write_sheet(tmp_path, {"a": [1]}, charts=[]))
    assert sorted(book) == sorted([
        "[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "docProps/app.xml",
        "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
        "xl/worksheets/sheet1.xml"])


def chart(kind="column", **extra):
    return {"chart_type": kind, "data_range": (1, 1, 3, 1), "from_col": 3, "from_row": 1,
            "to_col": 9, "to_row": 15, **extra}


def test_charts(tmp_path):
    charts = [chart("line"), chart("Pie"), chart("bar", data_range=[1, 1, 3, 1]),
              chart("bar", title="Second")]
    book = parts(write_sheet(tmp_path, {"x": ["a", "b", "c"], "y": [1, 2, 3]},
                             sheet_name="Data", charts=charts))
    # The two charts that do not parse are dropped; the others keep their order.
    assert sorted(name for name in book if "chart" in name or "draw" in name or "_rels/sheet" in name) == [
        "xl/charts/chart1.xml", "xl/charts/chart2.xml", "xl/drawings/_rels/drawing1.xml.rels",
        "xl/drawings/drawing1.xml", "xl/worksheets/_rels/sheet1.xml.rels"]
    assert book["xl/worksheets/sheet1.xml"].endswith(
        '</sheetData><drawing r:id="rIdDraw1"/></worksheet>')
    assert book["xl/worksheets/_rels/sheet1.xml.rels"] == (
        RELS_HEAD + f'<Relationship Id="rIdDraw1" Type="{REL_TYPE}drawing" '
        'Target="../drawings/drawing1.xml"/>\n</Relationships>')
    assert book["xl/drawings/_rels/drawing1.xml.rels"] == (
        RELS_HEAD
        + f'<Relationship Id="rIdChart1" Type="{REL_TYPE}chart" Target="../charts/chart1.xml"/>\n'
        + f'<Relationship Id="rIdChart2" Type="{REL_TYPE}chart" Target="../charts/chart2.xml"/>\n'
        + '</Relationships>')
    drawing = book["xl/drawings/drawing1.xml"]
    assert drawing.count("<xdr:twoCellAnchor>") == 2
    assert '<xdr:cNvPr id="1001" name="Chart 1"/>' in drawing
    assert '<xdr:cNvPr id="1002" name="Chart 2"/>' in drawing
    assert "<c:lineChart>" in book["xl/charts/chart1.xml"]
    assert "<c:barChart>" in book["xl/charts/chart2.xml"]
    assert "Second" in book["xl/charts/chart2.xml"]
    assert "<c:f>Data!$B$2:$B$4</c:f>" in book["xl/charts/chart1.xml"]
    types = book["[Content_Types].xml"]
    for part in ("/xl/charts/chart1.xml", "/xl/charts/chart2.xml", "/xl/drawings/drawing1.xml"):
        assert f'<Override PartName="{part}"' in types
    assert "/xl/charts/chart3.xml" not in types
    load_openpyxl(write_sheet(tmp_path, {"x": ["a", "b", "c"], "y": [1, 2, 3]}, charts=charts))


def test_only_unparsable_charts_leave_no_drawing(tmp_path):
    book = parts(write_sheet(tmp_path, {"a": [1]}, charts=[chart("Pie")]))
    assert not any("draw" in name or "chart" in name for name in book)
    assert "<drawing" not in book["xl/worksheets/sheet1.xml"]


# ---- Failures ---------------------------------------------------------------------------------


def invalid_datetime(month, day, hour):
    """A datetime rebuilt from pickled state, which skips the constructor's checks."""
    return datetime.datetime(bytes([0x07, 0xE8, month, day, hour, 0, 0, 0, 0, 0]))


@pytest.mark.parametrize("call, kind, message", [
    (lambda p: brisk.write_sheet([("a", [1])], p), TypeError,
     "argument 'columns': 'list' object is not an instance of 'dict'"),
    (lambda p: brisk.write_sheets([{"columns": [("a", [1])]}], p, 1), TypeError,
     "'list' object is not an instance of 'dict'"),
    (lambda p: brisk.write_sheet({"a": (1, 2)}, p), TypeError, "Column must be a list"),
    (lambda p: brisk.write_sheets([{"columns": {"a": "xy"}}], p, 1), TypeError,
     "Column must be a list"),
    (lambda p: brisk.write_sheet({1: [1]}, p), TypeError,
     "'int' object is not an instance of 'str'"),
    (lambda p: brisk.write_sheet({"a": [invalid_datetime(2, 31, 0)]}, p), ValueError,
     "Invalid datetime"),
    (lambda p: brisk.write_sheet({"a": [invalid_datetime(1, 15, 24)]}, p), ValueError,
     "Invalid datetime"),
    (lambda p: brisk.write_sheets([{"columns": {}}, {"name": "B"}], p, 1), KeyError,
     "\"Missing 'columns' key\""),
    (lambda p: brisk.write_sheet({"a": [1]}, p, charts=[{"chart_type": "bar"}]), KeyError, None),
    (lambda p: brisk.write_sheet({}, p, sheet_name="x" * 32), OSError,
     f"Validation error: Sheet name '{'x' * 32}' exceeds 31 chars"),
    (lambda p: brisk.write_sheet({}, p, sheet_name="Q1/Q2"), OSError,
     "Validation error: Sheet name 'Q1/Q2' contains invalid chars"),
    (lambda p: brisk.write_sheets([{"columns": {}, "name": "a"}, {"columns": {}, "name": "b*"}],
                                  p, 1), OSError,
     "Validation error: Sheet name 'b*' contains invalid chars"),
    (lambda p: brisk.write_sheet({}, p, sheet_name=""), OSError,
     "Validation error: Sheet name must not be empty"),
    (lambda p: brisk.write_sheets([{"columns": {}}, {"columns": {}, "name": "SHEET1"}], p, 2),
     OSError, "Validation error: Sheet name 'SHEET1' is already used"),
    (lambda p: brisk.write_sheet({"a": [1, 2], "b": [1]}, p), OSError,
     "Validation error: Column 'b' has 1 rows, expected 2"),
    (lambda p: brisk.write_sheet({"a": [None] * 1_048_576}, p), OSError,
     "Validation error: Sheet 'Sheet1' needs 1048577 rows; a worksheet holds at most 1048576"),
    (lambda p: brisk.write_sheets([{"columns": {f"c{i}": [] for i in range(16_385)}}], p, 1),
     OSError, "Validation error: Sheet 'Sheet1' has 16385 columns; a worksheet holds at most 16384"),
    (lambda p: brisk.write_sheets([{"columns": {"a": [1]}}, {"columns": {"a": [], "b": [1, 2]}}],
                                  p, 2), OSError,
     "Validation error: Column 'b' has 2 rows, expected 0"),
])
def test_failures_write_nothing(tmp_path, call, kind, message):
    path = tmp_path / "book.xlsx"
    with pytest.raises(kind) as error:
        call(str(path))
    if message is not None:
        assert str(error.value) == message
    assert not path.exists()


@pytest.mark.parametrize("num_threads", [3, 10 ** 5, 2 ** 45, 2 ** 62])
@pytest.mark.parametrize("write", [
    lambda path, n: brisk.write_sheets([{"columns": {"a": [1]}}, {"columns": {"a": [2]}}], path, n),
    lambda path, n: brisk.write_sheets_arrow(
        [{"data": pa.table({"a": [1]}), "name": name} for name in "AB"], path, n),
], ids=["write_sheets", "write_sheets_arrow"])
def test_a_pool_larger_than_the_sheets_starts_one_thread_per_sheet(tmp_path, write, num_threads):
    path = tmp_path / "book.xlsx"
    assert write(str(path), num_threads) is None
    book = parts(path.read_bytes())
    assert book["xl/worksheets/sheet1.xml"].count("<row ") == 2
    assert book["xl/worksheets/sheet2.xml"].count("<row ") == 2


def test_unwritable_file_is_an_io_error(tmp_path):
    for call in (lambda p: brisk.write_sheet({"a": [1]}, p),
                 lambda p: brisk.write_sheets([{"columns": {"a": [1]}}], p, 1)):
        with pytest.raises(OSError, match="^IO error: "):
            call(str(tmp_path / "missing" / "book.xlsx"))


# ---- write_sheets -----------------------------------------------------------------------------


def test_sheet_names_from_position(tmp_path):
    book = parts(write_sheets(tmp_path, [{"columns": {"a": [1]}},
                                         {"columns": {"b": [2]}, "name": 5, "other": 1},
                                         {"columns": {}, "name": "Last"}]))
    workbook = book["xl/workbook.xml"]
    assert '<sheet name="Sheet1" sheetId="1"' in workbook
    assert '<sheet name="Sheet2" sheetId="2"' in workbook
    assert '<sheet name="Last" sheetId="3"' in workbook
    assert book["xl/worksheets/sheet2.xml"] == WORKSHEET_HEAD + (
        '<dimension ref="A1:A2"/><sheetData>' + header("b")
        + f'<row r="2">{num("A2", 2)}</row></sheetData></worksheet>')
    assert book["xl/worksheets/sheet3.xml"] == (
        WORKSHEET_HEAD + '<dimension ref="A1"/><sheetData/></worksheet>')


def test_thread_counts_give_the_same_archive(tmp_path):
    sheets = [{"columns": {"id": list(range(n * 500)), "text": [f"r{i}" for i in range(n * 500)],
                           "when": [datetime.datetime(2024, 1, 1 + i % 28) for i in range(n * 500)]},
               "name": f"S{n}"} for n in (5, 1, 3, 2)]
    books = [write_sheets(tmp_path, sheets, threads, f"t{threads}.xlsx") for threads in (0, 1, 2)]
    contents = [parts(book) for book in books]
    assert contents[0] == contents[1] == contents[2]
    assert sheet_data(contents[0]["xl/worksheets/sheet2.xml"]).count("<row ") == 501


# ---- Read back by spreadsheet applications ---------------------------------------------------

READ_BACK = {
    "text": ["a", "b", "Zürich", None],
    "number": [1, 2.5, -3, 2 ** 70],
    "flag": [True, False, np.True_, None],
    "when": [datetime.datetime(2024, 1, 15, 12, 30, 45), datetime.datetime(2024, 2, 29),
             datetime.date(2024, 1, 15), None],
    "odd": [math.nan, decimal.Decimal("0.5"), None, "x"],
}


def test_openpyxl_reads_the_values(tmp_path):
    sheet = load_openpyxl(write_sheet(tmp_path, READ_BACK, sheet_name="Values"))["Values"]
    assert list(sheet.values) == [
        ("text", "number", "flag", "when", "odd"),
        ("a", 1, 1, datetime.datetime(2024, 1, 15, 12, 30, 45), None),
        ("b", 2.5, 0, datetime.datetime(2024, 2, 29), 0.5),
        ("Zürich", -3, 1, "2024-01-15", None),
        (None, 2 ** 70, None, None, "x"),
    ]


def test_libreoffice_reads_the_values(tmp_path):
    book = write_sheets(tmp_path, [{"columns": READ_BACK, "name": "Values"},
                                   {"columns": {"b": [True]}, "name": "Other"}], 2)
    sheets = libreoffice_csv(book)
    assert sheets["Values"] == [
        ["text", "number", "flag", "when", "odd"],
        ["a", "1", "1", "2024-01-15 12:30:45", ""],
        ["b", "2.5", "0", "2024-02-29 00:00:00", "0.5"],
        ["Zürich", "-3", "1", "2024-01-15", ""],
        ["", "1.18059162071741E+021", "", "", "x"],
    ]
    assert sheets["Other"] == [["b"], ["1"]]


def test_list_texts_with_outer_white_space_keep_it(tmp_path):
    document = worksheet(tmp_path, {" name": [" x", "y "], "plain": ["a b", "c"]})
    assert '<c r="A1" t="inlineStr"><is><t xml:space="preserve"> name</t></is></c>' in document
    assert '<c r="A2" t="inlineStr"><is><t xml:space="preserve"> x</t></is></c>' in document
    assert '<c r="A3" t="inlineStr"><is><t xml:space="preserve">y </t></is></c>' in document
    assert '<c r="B2" t="inlineStr"><is><t>a b</t></is></c>' in document
