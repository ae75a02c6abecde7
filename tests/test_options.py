"""Sheet options given as keyword arguments: the shapes each option accepts, and what the
converted values become in the worksheet."""
import re
from decimal import Decimal

import pyarrow as pa
import pytest

import brisk
from conftest import sheet_data, sheet_xml


def col_widths(xml: str) -> dict:
    """Column number (1-based) -> the width text of its <col> element."""
    return {int(m[0]): m[1] for m in re.findall(r'<col min="(\d+)" max="\d+" width="([^"]+)"', xml)}


def hidden_cols(xml: str) -> list:
    return [int(n) for n in re.findall(r'<col min="(\d+)"[^>]* hidden="1"/>', xml)]


class Unconvertible:
    """Neither a float nor an integer."""


# Column name, column_widths value, width written. With auto_width on, an entry that is
# dropped gets the automatic width of a one-letter Int64 column, 16.4, while text that is not
# a number falls back to 8.43 characters or 50 pixels.
WIDTHS = [
    ("a", 20, "20.0"),
    ("b", "150px", "21.428571428571427"),
    ("c", "AUTO", "16.4"),
    ("d", "wide", "8.43"),
    ("e", "x px", "7.142857142857143"),
    ("f", None, "16.4"),
    ("g", "150PX", "8.43"),
    ("h", "1e2", "100.0"),
    ("i", " 15", "8.43"),
    ("j", "150pxpx", "21.428571428571427"),
    ("k", 15.5, "15.5"),
    ("l", Decimal("3.5"), "3.5"),
    ("m", True, "1.0"),
    ("n", "+.5", "0.5"),
    ("o", "5.", "5.0"),
    ("p", "1_000", "8.43"),
    ("q", "1e", "8.43"),
    ("r", "px", "7.142857142857143"),
    ("s", "2E+1px", "2.857142857142857"),
    ("t", Unconvertible(), "16.4"),
    ("u", "auto ", "8.43"),
]


def test_column_width_values():
    table = pa.table({name: [1] for name, _, _ in WIDTHS})
    xml = sheet_xml(brisk.write_sheet_arrow_to_bytes(
        table, auto_width=True, column_widths={name: value for name, value, _ in WIDTHS}))
    widths = col_widths(xml)
    assert {name: widths[i + 1] for i, (name, _, _) in enumerate(WIDTHS)} == \
        {name: expected for name, _, expected in WIDTHS}


def test_column_widths_empty_dict_still_writes_the_column_section():
    xml = sheet_xml(brisk.write_sheet_arrow_to_bytes(pa.table({"a": [1]}), column_widths={}))
    assert '<cols><col min="1" max="1" width="8.43" customWidth="1"/></cols>' in xml


@pytest.mark.parametrize("option, value, kind, message", [
    ("merge_cells", [(1, 0, 1)], ValueError, "expected tuple of length 4, but got tuple of length 3"),
    ("merge_cells", [(1, 0, 1, 1, 1)], ValueError,
     "expected tuple of length 4, but got tuple of length 5"),
    ("merge_cells", [[1, 0, 1, 1]], TypeError,
     "argument 'merge_cells': 'list' object is not an instance of 'tuple'"),
    ("merge_cells", [(1, 0, 1, "B")], TypeError, None),
    ("merge_cells", [(1, 0, -1, 1)], OverflowError, None),
    ("hyperlinks", [(2, 0, "https://example.com")], ValueError,
     "expected tuple of length 4, but got tuple of length 3"),
    ("hyperlinks", [(2, 0, b"https://example.com", None)], TypeError,
     "argument 'hyperlinks': 'bytes' object is not an instance of 'str'"),
    ("formulas", [(2, 0, "A1", 2)], TypeError,
     "argument 'formulas': 'int' object is not an instance of 'str'"),
    ("header_content", [(1, 0, "Title", None)], ValueError,
     "expected tuple of length 3, but got tuple of length 4"),
    ("header_content", [(1, 0, None)], TypeError,
     "argument 'header_content': 'None' is not an instance of 'str'"),
    ("column_widths", {1: 20}, TypeError,
     "argument 'column_widths': 'int' object is not an instance of 'str'"),
    ("column_formats", {"a": 2}, TypeError,
     "argument 'column_formats': 'int' object is not an instance of 'str'"),
    ("column_formats", {None: "integer"}, TypeError,
     "argument 'column_formats': 'None' is not an instance of 'str'"),
    ("row_heights", {"1": 20.0}, TypeError, None),
    ("row_heights", {1: "tall"}, TypeError, None),
    ("row_heights", {-1: 20.0}, OverflowError, None),
    ("row_heights", [(1, 20.0)], TypeError,
     "argument 'row_heights': 'list' object is not an instance of 'dict'"),
    ("hidden_columns", [0, "1"], TypeError, None),
])
def test_entry_shapes(option, value, kind, message):
    with pytest.raises(kind) as error:
        brisk.write_sheet_arrow_to_bytes(pa.table({"a": [1]}), **{option: value})
    if message is not None:
        assert str(error.value) == message
    assert str(error.value).startswith(f"argument '{option}': ") == (kind is TypeError)


def test_hyperlink_without_display_text_shows_its_target():
    xml = sheet_xml(brisk.write_sheet_arrow_to_bytes(
        pa.table({"id": [1, 2], "link": ["x", "y"]}),
        hyperlinks=[(2, 1, "https://example.com/?a=1&b=2", None), (3, 1, "https://e.org", "Go")]))
    assert '<c r="B2" s="9" t="inlineStr"><is><t>https://example.com/?a=1&amp;b=2</t></is></c>' in xml
    assert '<c r="B3" s="9" t="inlineStr"><is><t>Go</t></is></c>' in xml
    assert '<hyperlinks><hyperlink ref="B2" r:id="rId1"/><hyperlink ref="B3" r:id="rId2"/></hyperlinks>' in xml


def test_formula_with_and_without_cached_value():
    xml = sheet_xml(brisk.write_sheet_arrow_to_bytes(
        pa.table({"a": [1, 2], "b": [3, 4]}), formulas=[(2, 1, "A2*2", "2"), (3, 1, "A3*2", None)]))
    assert '<c r="B2"><f>A2*2</f><v>2</v></c>' in xml
    assert '<c r="B3"><f>A3*2</f></c>' in xml


def test_hidden_indexes_collapse_into_sets():
    table = pa.table({name: [1, 2, 3] for name in "abcd"})
    xml = sheet_xml(brisk.write_sheet_arrow_to_bytes(table, hidden_columns=[1, 1, 3],
                                                     hidden_rows=(2, 2)))
    assert hidden_cols(xml) == [2, 4]
    assert xml.count('hidden="1"') == 3
    assert '<row r="2" hidden="1">' in xml


def test_row_heights_and_merge_ranges_are_taken_over():
    xml = sheet_xml(brisk.write_sheet_arrow_to_bytes(
        pa.table({"a": [1, 2], "b": [3, 4]}), row_heights={1: 30, 3: 12.5},
        merge_cells=[(2, 0, 3, 1), (1, 0, 1, 1)], default_row_height=18))
    assert '<row r="1" ht="30.0" customHeight="1">' in xml
    assert '<row r="3" ht="12.5" customHeight="1">' in xml
    assert '<sheetFormatPr defaultRowHeight="18.0" customHeight="1"/>' in xml
    assert '<mergeCells count="2"><mergeCell ref="A2:B3"/><mergeCell ref="A1:B1"/></mergeCells>' in xml


@pytest.mark.parametrize("text, style", [
    ("currency", ' s="4"'), ("CURRENCY", ' s="4"'), ("", ""), ("General", ' s="0"'),
])
def test_column_formats_go_through_the_number_format_parser(text, style):
    xml = sheet_xml(brisk.write_sheet_arrow_to_bytes(pa.table({"a": [1.5]}),
                                                     column_formats={"a": text}))
    assert f'<c r="A2"{style}><v>1.5</v></c>' in sheet_data(xml)


def test_header_content_and_data_start_row():
    xml = sheet_xml(brisk.write_sheet_arrow_to_bytes(
        pa.table({"a": [1], "b": [2]}), data_start_row=3,
        header_content=[(1, 0, "Report"), (2, 1, "<draft>"), (5, 0, "ignored")]))
    assert sheet_data(xml) == (
        '<row r="1"><c r="A1" t="inlineStr"><is><t>Report</t></is></c></row>'
        '<row r="2"><c r="B2" t="inlineStr"><is><t>&lt;draft&gt;</t></is></c></row>'
        '<row r="3"><c r="A3" t="inlineStr"><is><t>a</t></is></c>'
        '<c r="B3" t="inlineStr"><is><t>b</t></is></c></row>'
        '<row r="4"><c r="A4"><v>1</v></c><c r="B4"><v>2</v></c></row>')


def test_view_options():
    xml = sheet_xml(brisk.write_sheet_arrow_to_bytes(
        pa.table({"a": [1]}), gridlines_visible=False, zoom_scale=150, right_to_left=True,
        tab_color="FF00FF00", freeze_rows=1, freeze_cols=1))
    assert xml.startswith(
        '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org'
        '/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/'
        'relationships"><sheetPr><tabColor rgb="FF00FF00"/></sheetPr>')
    assert ('<sheetView workbookViewId="0" showGridLines="0" zoomScale="150" rightToLeft="1">'
            '<pane xSplit="1" ySplit="1" topLeftCell="B2" activePane="bottomRight" state="frozen"/>'
            '</sheetView>') in xml
