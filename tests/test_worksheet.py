"""The worksheet document: layout of header and data rows, views, rows, formulas, hyperlinks,
merged ranges, auto-filter and table rows, compared as exact text."""
import datetime as dt
import re
from decimal import Decimal

import numpy as np

import pyarrow as pa
import pytest

import brisk
from conftest import WORKSHEET_HEAD, libreoffice_csv, load_openpyxl, sheet_data, sheet_xml

VIEWS = '<sheetViews><sheetView workbookViewId="0"/></sheetViews>'
FORMAT = '<sheetFormatPr defaultRowHeight="15.0"/>'


def text(ref, value, index=None):
    style = f' s="{index}"' if index is not None else ""
    return f'<c r="{ref}"{style} t="inlineStr"><is><t>{value}</t></is></c>'


def num(ref, value, index=None):
    style = f' s="{index}"' if index is not None else ""
    return f'<c r="{ref}"{style}><v>{value}</v></c>'


def row(number, *cells, attributes=""):
    return f'<row r="{number}"{attributes}>' + "".join(cells) + "</row>"


def xml(data, **options):
    return sheet_xml(brisk.write_sheet_arrow_to_bytes(data, **options))


def cells_of(data, **options):
    return sheet_data(xml(data, **options))


XY = pa.table({"x": [1, 2, 3], "y": ["a", "b", "c"]})
X2 = pa.table({"x": [1, 2]})


# --- whole documents ---------------------------------------------------------------------

def test_sheet_without_columns_is_the_empty_document():
    document = xml(pa.record_batch([], names=[]), auto_filter=True, freeze_rows=1, auto_width=True)
    assert document == WORKSHEET_HEAD + '<dimension ref="A1"/><sheetData/></worksheet>'
    assert len(document.encode()) == 238


def test_columns_without_rows():
    batch = pa.record_batch({"a": pa.array([], pa.int64()), "b": pa.array([], pa.string())})
    assert xml(batch, auto_filter=True) == (
        WORKSHEET_HEAD + '<dimension ref="A1:B1"/>' + VIEWS + FORMAT + "<sheetData>"
        + row(1, text("A1", "a"), text("B1", "b")) + "</sheetData></worksheet>")


def test_default_document_of_two_columns_and_three_rows():
    assert xml(XY) == (
        WORKSHEET_HEAD + '<dimension ref="A1:B4"/>' + VIEWS + FORMAT + "<sheetData>"
        + row(1, text("A1", "x"), text("B1", "y"))
        + row(2, num("A2", 1), text("B2", "a"))
        + row(3, num("A3", 2), text("B3", "b"))
        + row(4, num("A4", 3), text("B4", "c"))
        + "</sheetData></worksheet>")


def test_element_order_with_every_piece():
    document = xml(
        XY, tab_color="FF00FF00", freeze_rows=1, auto_width=True, auto_filter=True,
        merge_cells=[(5, 0, 5, 1)], hyperlinks=[(2, 1, "https://example.com", None)],
        tables=[{"name": "T", "start_row": 6, "start_col": 0}])
    assert document.startswith(WORKSHEET_HEAD + '<sheetPr><tabColor rgb="FF00FF00"/></sheetPr>')
    pieces = ["<sheetPr>", "<dimension ", "<sheetViews>", "<sheetFormatPr ", "<cols>",
              "<sheetData>", "<autoFilter ", "<mergeCells ", "<hyperlinks>", "<tableParts ",
              "</worksheet>"]
    positions = [document.index(piece) for piece in pieces]
    assert positions == sorted(positions)
    assert document.endswith(
        '<hyperlinks><hyperlink ref="B2" r:id="rId1"/></hyperlinks>'
        '<tableParts count="1"><tablePart r:id="rIdTable1"/></tableParts></worksheet>')


# --- header and data layouts -------------------------------------------------------------

@pytest.mark.parametrize("options, expected", [
    ({}, row(1, text("A1", "x")) + row(2, num("A2", 1)) + row(3, num("A3", 2))),
    ({"data_start_row": 1}, row(1, text("A1", "x")) + row(2, num("A2", 1)) + row(3, num("A3", 2))),
    ({"write_header_row": False}, row(1, num("A1", 1)) + row(2, num("A2", 2))),
    ({"write_header_row": False, "data_start_row": 3,
      "header_content": [(2, 0, "before"), (3, 0, "data row")]},
     row(2, text("A2", "before")) + row(3, num("A3", 1)) + row(4, num("A4", 2))),
    ({"data_start_row": 3,
      "header_content": [(2, 0, "b"), (1, 0, "Title"), (2, 1, "c"), (5, 0, "ignored"),
                         (3, 0, "on the header"), (1, 3, "far <right>")]},
     row(1, text("A1", "Title"), text("D1", "far &lt;right&gt;"))
     + row(2, text("A2", "b"), text("B2", "c"))
     + row(3, text("A3", "x")) + row(4, num("A4", 1)) + row(5, num("A5", 2))),
    ({"styled_headers": True}, row(1, text("A1", "x", 2)) + row(2, num("A2", 1)) + row(3, num("A3", 2))),
], ids=["default", "start-1", "no-header", "no-header-start-3", "header-content", "styled"])
def test_row_layouts(options, expected):
    assert cells_of(X2, **options) == expected


def test_dimension_and_filter_follow_the_data_start_row():
    document = xml(X2, data_start_row=4, auto_filter=True)
    assert '<dimension ref="A1:A6"/>' in document
    assert '<autoFilter ref="A4:A6"/>' in document
    assert "<row r=\"6\">" in document


# --- views, formats, rows ----------------------------------------------------------------

@pytest.mark.parametrize("options, view", [
    ({"freeze_rows": 1},
     '<sheetView workbookViewId="0"><pane ySplit="1" topLeftCell="A2" activePane="bottomRight" '
     'state="frozen"/></sheetView>'),
    ({"freeze_rows": 1, "freeze_cols": 2},
     '<sheetView workbookViewId="0"><pane xSplit="2" ySplit="1" topLeftCell="C2" '
     'activePane="bottomRight" state="frozen"/></sheetView>'),
    ({"freeze_cols": 1},
     '<sheetView workbookViewId="0"><pane xSplit="1" topLeftCell="B1" activePane="bottomRight" '
     'state="frozen"/></sheetView>'),
    ({"gridlines_visible": False, "zoom_scale": 150, "right_to_left": True},
     '<sheetView workbookViewId="0" showGridLines="0" zoomScale="150" rightToLeft="1"/>'),
    ({"zoom_scale": 10, "freeze_rows": 3},
     '<sheetView workbookViewId="0" zoomScale="10"><pane ySplit="3" topLeftCell="A4" '
     'activePane="bottomRight" state="frozen"/></sheetView>'),
])
def test_sheet_views(options, view):
    assert f"<sheetViews>{view}</sheetViews>" in xml(XY, **options)


@pytest.mark.parametrize("height, element", [
    (None, '<sheetFormatPr defaultRowHeight="15.0"/>'),
    (20.5, '<sheetFormatPr defaultRowHeight="20.5" customHeight="1"/>'),
    (15, '<sheetFormatPr defaultRowHeight="15.0" customHeight="1"/>'),
])
def test_default_row_height(height, element):
    assert element in xml(XY, default_row_height=height)


def test_row_heights_and_hidden_rows_on_every_kind_of_row():
    data = pa.table({"x": [1, 2, 3]})
    document = cells_of(data, data_start_row=2, header_content=[(1, 0, "t")],
                        tables=[{"name": "T", "start_row": 4, "start_col": 0}],
                        row_heights={1: 30, 2: 12.25, 4: 40.5, 99: 1.0}, hidden_rows=[2, 4, 5])
    assert re.findall(r"<row [^>]*>", document) == [
        '<row r="1" ht="30.0" customHeight="1">',
        '<row r="2" ht="12.25" customHeight="1" hidden="1">',
        '<row r="3">',
        '<row r="4" ht="40.5" customHeight="1" hidden="1">',
        '<row r="5" hidden="1">',
        '<row r="6">',
        '<row r="99" ht="1.0" customHeight="1">',  # past the data: a row of its own
    ]


# --- formulas, hyperlinks and styled cells -----------------------------------------------

@pytest.mark.parametrize("formulas, a2", [
    ([(2, 0, "SUM(B2:C2)", "42")], '<c r="A2"><f>SUM(B2:C2)</f><v>42</v></c>'),
    ([(2, 0, "=A3*2", None)], '<c r="A2"><f>A3*2</f></c>'),
    ([(2, 0, "==A3", None)], '<c r="A2"><f>=A3</f></c>'),
    ([(2, 0, 'IF(A3<1,"a&b","")', "x<y")],
     '<c r="A2" t="str"><f>IF(A3&lt;1,&quot;a&amp;b&quot;,&quot;&quot;)</f><v>x&lt;y</v></c>'),
    ([(2, 0, "1", "one"), (2, 0, "2", None)], '<c r="A2"><f>2</f></c>'),
    ([(2, 0, "", "")], '<c r="A2" t="str"><f></f><v></v></c>'),
])
def test_formula_cells(formulas, a2):
    assert cells_of(X2, formulas=formulas) == (
        row(1, text("A1", "x")) + row(2, a2) + row(3, num("A3", 2)))


@pytest.mark.parametrize("cached, shape", [
    ("42", '<v>42</v>'),
    ("-1.5e3", '<v>-1.5e3</v>'),
    ("TRUE", ' t="b"|<v>1</v>'),
    ("false", ' t="b"|<v>0</v>'),
    ("#N/A", ' t="e"|<v>#N/A</v>'),
    ("#div/0!", ' t="e"|<v>#DIV/0!</v>'),
    ("xy", ' t="str"|<v>xy</v>'),
    ("nan", ' t="str"|<v>nan</v>'),
    (" 7", ' t="str"|<v> 7</v>'),
])
def test_cached_formula_values_are_typed(cached, shape):
    attribute, value = shape.split("|") if "|" in shape else ("", shape)
    assert f'<c r="A2"{attribute}><f>B1</f>{value}</c>' in cells_of(X2, formulas=[(2, 0, "B1", cached)])


def test_formula_on_the_header_row_writes_nothing():
    assert cells_of(X2, formulas=[(1, 0, "A2", None)]) == cells_of(X2)


@pytest.mark.parametrize("formula, rows", [
    # Right of the data in a data row: after the row's data cells.
    ((2, 1, "A2", None), [row(1, text("A1", "x")), row(2, num("A2", 1), '<c r="B2"><f>A2</f></c>'),
                          row(3, num("A3", 2))]),
    # Below the data: a row of its own, rows between left out.
    ((9, 0, "SUM(A2:A3)", "3"), [row(1, text("A1", "x")), row(2, num("A2", 1)),
                                 row(3, num("A3", 2)),
                                 row(9, '<c r="A9"><f>SUM(A2:A3)</f><v>3</v></c>')]),
])
def test_formulas_outside_the_data_get_cells_of_their_own(formula, rows):
    assert cells_of(X2, formulas=[formula]) == "".join(rows)


def test_formula_with_a_column_format_carries_its_index():
    document = cells_of(X2, formulas=[(3, 0, "A2+1", "2")], column_formats={"x": "0.00"})
    index = re.search(r'<c r="A2" s="(\d+)">', document).group(1)
    assert f'<c r="A3" s="{index}"><f>A2+1</f><v>2</v></c>' in document


@pytest.mark.parametrize("links, b3", [
    ([(3, 1, "https://example.com/?a=1&b=2", None)],
     text("B3", "https://example.com/?a=1&amp;b=2", 9)),
    ([(3, 1, "https://example.com", "Example <site>")], text("B3", "Example &lt;site&gt;", 9)),
    ([(3, 1, "https://a.example", "first"), (3, 1, "https://b.example", None)],
     text("B3", "https://b.example", 9)),
])
def test_hyperlink_cells(links, b3):
    document = xml(XY, hyperlinks=links, column_formats={"y": "0.00"})
    assert b3 in sheet_data(document)
    refs = "".join(f'<hyperlink ref="B3" r:id="rId{i}"/>' for i in range(1, len(links) + 1))
    assert f"<hyperlinks>{refs}</hyperlinks>" in document


def test_hyperlink_on_the_header_keeps_its_element_only_and_beyond_the_data_gets_a_cell():
    document = xml(XY, hyperlinks=[(1, 0, "https://example.com", None), (2, 5, "https://x", None)])
    assert sheet_data(document) == cells_of(XY).replace(
        text("B2", "a"), text("B2", "a") + '<c r="F2" s="9" t="inlineStr"><is><t>https://x</t></is></c>')
    assert '<dimension ref="A1:F4"/>' in document
    assert ('<hyperlinks><hyperlink ref="A1" r:id="rId1"/><hyperlink ref="F2" r:id="rId2"/>'
            '</hyperlinks>') in document


def test_formula_wins_over_hyperlink_on_the_same_cell():
    document = cells_of(XY, formulas=[(2, 1, "A2", None)], hyperlinks=[(2, 1, "https://x", None)])
    assert '<c r="B2"><f>A2</f></c>' in document


def test_cell_style_precedes_column_format():
    document = cells_of(XY, column_formats={"x": "0.00"},
                        cell_styles=[{"row": 2, "col": 0, "font": {"italic": True}},
                                     {"row": 1, "col": 1, "font": {"italic": True}}])
    column_index = re.search(r'<c r="A3" s="(\d+)">', document).group(1)
    cell_index = re.search(r'<c r="A2" s="(\d+)">', document).group(1)
    assert column_index != cell_index
    assert num("A4", 3, column_index) in document
    # header cells take only the bold header format
    assert text("B1", "y") in document


# --- merged ranges, auto-filter and tables -----------------------------------------------

def test_merge_cells_in_list_order():
    document = xml(XY, merge_cells=[(5, 2, 6, 3), (1, 0, 1, 1)])
    assert ('</sheetData><mergeCells count="2"><mergeCell ref="C5:D6"/><mergeCell ref="A1:B1"/>'
            '</mergeCells></worksheet>') in document


@pytest.mark.parametrize("options, expected", [
    ({"auto_filter": True}, '<autoFilter ref="A1:B4"/>'),
    ({"auto_filter": True, "write_header_row": False}, '<autoFilter ref="A1:B3"/>'),
    ({"auto_filter": False}, None),
    ({"auto_filter": True, "tables": [{"name": "T", "start_row": 1, "start_col": 0}]}, None),
    ({"auto_filter": True, "tables": [{"name": "T", "start_row": 1, "start_col": 0,
                                       "end_row": 3}]}, None),
    ({"auto_filter": True, "tables": [{"name": "T", "start_row": 1, "start_col": 0,
                                       "end_row": 2}]}, '<autoFilter ref="A1:B4"/>'),
    ({"auto_filter": True, "tables": [{"name": "T", "start_row": 1, "start_col": 1,
                                       "end_col": 1}]},
     '<autoFilter ref="A1:B4"/>'),
    ({"auto_filter": True, "tables": [{"name": "T", "start_row": 1, "start_col": 0,
                                       "end_col": 0}]}, None),
])
def test_auto_filter(options, expected):
    document = xml(XY, **options)
    found = re.search(r"<autoFilter [^>]*>", document)
    assert (found.group(0) if found else None) == expected


def test_table_header_row_inserted_between_data_rows():
    data = pa.table({"x": [1, 2, 3, 4, 5], "y": list("abcde")})
    document = xml(data, tables=[{"name": "T", "start_row": 5, "start_col": 0}])
    assert '<dimension ref="A1:B7"/>' in document
    assert sheet_data(document) == (
        row(1, text("A1", "x"), text("B1", "y"))
        + row(2, num("A2", 1), text("B2", "a"))
        + row(3, num("A3", 2), text("B3", "b"))
        + row(4, num("A4", 3), text("B4", "c"))
        + row(5, text("A5", "x"), text("B5", "y"))
        + row(6, num("A6", 4), text("B6", "d"))
        + row(7, num("A7", 5), text("B7", "e")))
    assert document.endswith(
        '<tableParts count="1"><tablePart r:id="rIdTable1"/></tableParts></worksheet>')


def test_table_header_row_covers_its_own_columns_across_batches():
    schema = pa.schema([("x", pa.int64()), ("y", pa.string()), ("z", pa.float64())])
    batches = [pa.record_batch([pa.array([n]), pa.array([str(n)]), pa.array([n / 2])], schema=schema)
               for n in (1, 2, 3)]
    reader = pa.RecordBatchReader.from_batches(schema, batches)
    document = cells_of(reader, tables=[{"name": "T", "start_row": 3, "start_col": 1,
                                                   "end_col": 2}])
    assert document == (
        row(1, text("A1", "x"), text("B1", "y"), text("C1", "z"))
        + row(2, num("A2", 1), text("B2", "1"), num("C2", "0.5"))
        + row(3, text("B3", "y"), text("C3", "z"))
        + row(4, num("A4", 2), text("B4", "2"), num("C4", 1))
        + row(5, num("A5", 3), text("B5", "3"), num("C5", "1.5")))


NS_SCHEMA = pa.schema([("n", pa.int64()), ("s", pa.string())])


@pytest.mark.parametrize("make", [
    lambda: pa.table({"n": [1, 2, 3], "s": ["a", None, "c"]}),
    lambda: pa.table({"n": [1, 2, 3], "s": ["a", None, "c"]}).to_batches()[0],
    lambda: pa.RecordBatchReader.from_batches(
        NS_SCHEMA, [pa.record_batch({"n": [i], "s": [v]}, schema=NS_SCHEMA)
                    for i, v in ((1, "a"), (2, None), (3, "c"))]),
    lambda: pytest.importorskip("polars").DataFrame({"n": [1, 2, 3], "s": ["a", None, "c"]}),
    lambda: pytest.importorskip("pandas").DataFrame({"n": [1, 2, 3], "s": ["a", None, "c"]}),
], ids=["table", "record-batch", "reader", "polars", "pandas"])
def test_same_cells_from_every_producer(make):
    data = make()
    if not hasattr(data, "__arrow_c_stream__") and not hasattr(data, "__arrow_c_array__"):
        data = pa.Table.from_pandas(data, preserve_index=False)
    assert cells_of(data) == (
        row(1, text("A1", "n"), text("B1", "s"))
        + row(2, num("A2", 1), text("B2", "a"))
        + row(3, num("A3", 2), '<c r="B3"/>')
        + row(4, num("A4", 3), text("B4", "c")))


# --- read back by openpyxl and LibreOffice ------------------------------------------------

def representative_workbook():
    table = pa.table({
        "id": pa.array([1, 2, 3], pa.int64()),
        "price": pa.array([1.5, None, -2.25]),
        "ok": [True, False, None],
        "name": pa.array(["a & b", "ü", ""], pa.string_view()),
        "kind": pa.array(["p", "q", "p"]).dictionary_encode(),
        "day": pa.array([dt.date(2024, 2, 29), dt.date(1999, 12, 31), None]),
        "when": pa.array([dt.datetime(2024, 1, 1, 12), None, dt.datetime(1900, 3, 1, 6)],
                         pa.timestamp("ms")),
        "amount": pa.array([Decimal("1.25"), None, Decimal("-3")], pa.decimal128(6, 2)),
        "half": pa.array(np.array([0.5, 2, 1], dtype=np.float16), pa.float16()),
        "t": pa.array([43200, 0, None], pa.time32("s")),
        "u8": pa.array([255, 0, 7], pa.uint8()),
    })
    return brisk.write_sheet_arrow_to_bytes(
        table, sheet_name="Data", data_start_row=2, header_content=[(1, 0, "Report")],
        freeze_rows=2, auto_filter=True, auto_width=True, styled_headers=True,
        formulas=[(4, 1, "=A4*2", "4")], hyperlinks=[(5, 0, "https://example.com", "link")],
        merge_cells=[(1, 0, 1, 2)], row_heights={1: 24.0})


def test_representative_workbook_reads_back_in_openpyxl():
    sheet = load_openpyxl(representative_workbook()).active
    grid = [[cell.value for cell in line] for line in sheet.iter_rows(min_row=1, max_row=5)]
    assert grid[0][0] == "Report"
    assert grid[1] == ["id", "price", "ok", "name", "kind", "day", "when", "amount", "half",
                       "t", "u8"]
    assert grid[2][:8] == [1, 1.5, True, "a & b", "p", dt.datetime(2024, 2, 29),
                           dt.datetime(2024, 1, 1, 12), 1.25]
    assert grid[2][8:] == [0.5, dt.time(12), 255]
    assert grid[3][:6] == [2, "=A4*2", False, "ü", "q", dt.datetime(1999, 12, 31)]
    assert grid[4][:5] == ["link", -2.25, None, None, "p"]
    assert grid[4][6:] == [dt.datetime(1900, 3, 1, 6), -3, 1, None, 7]
    assert sheet.freeze_panes == "A3"
    assert sheet.row_dimensions[1].height == 24.0
    assert sheet.column_dimensions["A"].width == pytest.approx(16.4)
    assert sheet.cell(5, 1).hyperlink.target == "https://example.com"
    assert sheet.cell(2, 1).font.b
    assert "A1:C1" in {str(merged) for merged in sheet.merged_cells.ranges}


def test_representative_workbook_converts_in_libreoffice():
    rows = libreoffice_csv(representative_workbook())["Data"]
    assert rows[0][0] == "Report"
    assert rows[1] == ["id", "price", "ok", "name", "kind", "day", "when", "amount", "half",
                       "t", "u8"]
    assert rows[2][:5] + rows[2][6:] == ["1", "1.5", "TRUE", "a & b", "p",
                                         "2024-01-01 12:00:00", "1.25", "0.5", "12:00:00 PM",
                                         "255"]
    assert rows[3][:5] + rows[3][6:] == ["2", "4", "FALSE", "ü", "q", "", "", "2",
                                         "12:00:00 AM", "0"]
    assert rows[4] == ["link", "-2.25", "", "", "p", "", "1900-03-01 06:00:00", "-3", "1", "",
                       "7"]
    assert "2024" in rows[2][5] and "1999" in rows[3][5]


@pytest.mark.parametrize("value, kept", [
    (" lead", True), ("trail ", True), ("\ttab", True), ("line\n", True), ("\rx", True),
    ("in side", False), ("", False), ("x", False),
])
def test_texts_with_outer_white_space_keep_it(value, kept):
    open_tag = '<t xml:space="preserve">' if kept else "<t>"
    document = xml(pa.table({value or "h": [value or "v"]}), header_content=[(1, 0, value or "c")],
                   data_start_row=2)
    for ref in ("A1", "A2", "A3"):
        cell = re.search(rf'<c r="{ref}"[^>]*>(.*?)</c>', document, re.S).group(1)
        assert cell.startswith("<is>" + open_tag), (ref, cell)


# --- many columns of one kind ------------------------------------------------------------
# A run of many float columns reads its values a few rows at a time; the cells must be those
# of any other path, across batches, slices, nulls and rows that do not fill the last tile.

def letters(index):
    name = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        name = chr(65 + rest) + name
    return name


def float_cell(ref, value):
    if value is None or not np.isfinite(value):
        return f'<c r="{ref}"/>'
    if value != 0 and float(value).is_integer():
        return num(ref, int(value))
    return num(ref, repr(float(value)))


def integer_cell(ref, value):
    return f'<c r="{ref}"/>' if value is None else num(ref, value)


def float_columns(count, rows, seed):
    rng = np.random.default_rng(seed)
    columns = []
    for k in range(count):
        values = [float(v) for v in np.round(rng.standard_normal(rows) * 1000, 1 + k % 5)]
        values[k % rows] = [float("nan"), float("inf"), 12.0, -0.5, None][k % 5]
        if k % 3 == 0:
            values[(k + 7) % rows] = None
        columns.append(values)
    return columns


def wide_table(kinds, rows, seed=9):
    """Columns of float64 ('f', full precision when 'F') and int64 ('i') in the given order."""
    floats = iter(float_columns(len(kinds), rows, seed))
    data = {}
    for k, kind in enumerate(kinds):
        if kind == "i":
            data[f"c{k}"] = pa.array([None if r % 5 == 2 else r * 7 - k for r in range(rows)],
                                     pa.int64())
        else:
            values = next(floats)
            if kind == "F":
                values = [v if v is None else v / 7 for v in values]
            data[f"c{k}"] = pa.array(values, pa.float64())
    return pa.table(data)


WIDE_LAYOUTS = {
    "one run, rows beyond the last full tile": (lambda: wide_table("f" * 20, 37)),
    "runs of every width between other columns": (
        lambda: wide_table("f" * 16 + "i" + "F" * 17 + "i" + "f" * 15, 40)),
    "several batches": (lambda: pa.Table.from_batches(
        wide_table("F" * 18, 53).to_batches(max_chunksize=20))),
    "a slice": (lambda: wide_table("f" * 24, 70).slice(9, 33)),
}


@pytest.mark.parametrize("make", WIDE_LAYOUTS.values(), ids=WIDE_LAYOUTS.keys())
def test_wide_runs_of_one_kind_write_every_cell_as_any_cell(make):
    table = make()
    names = table.column_names
    expected = [row(1, *(text(f"{letters(c)}1", name) for c, name in enumerate(names)))]
    columns = [table.column(name).to_pylist() for name in names]
    for r in range(table.num_rows):
        cells = []
        for c, name in enumerate(names):
            ref = f"{letters(c)}{r + 2}"
            value = columns[c][r]
            cells.append(integer_cell(ref, value) if pa.types.is_integer(table.schema.field(name).type)
                         else float_cell(ref, value))
        expected.append(row(r + 2, *cells))
    assert cells_of(table) == "".join(expected)
