"""Several Arrow sheets in one workbook: where the sheets meet, threads, failures, dict options."""
import datetime

import pyarrow as pa
import pytest

import brisk
from conftest import load_openpyxl, parts

REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
WORKSHEET_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"

A = pa.table({"a": [1, 2]})
B = pa.table({"b": ["x"]})
C = pa.table({"c": [1.5, 2.5, 3.5]})


def test_three_sheets_meet_in_the_workbook_parts():
    book = parts(brisk.write_sheets_arrow_to_bytes(
        [{"data": A, "name": "One"}, {"data": B}, {"data": C, "name": "R&D"}]))

    assert book["xl/workbook.xml"].endswith(
        '<sheets><sheet name="One" sheetId="1" r:id="rId1"/>'
        '<sheet name="Sheet2" sheetId="2" r:id="rId2"/>'
        '<sheet name="R&amp;D" sheetId="3" r:id="rId3"/></sheets>'
        '<calcPr calcId="191029"/></workbook>')
    assert book["xl/_rels/workbook.xml.rels"] == (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        f'<Relationship Id="rId100" Type="{REL}/styles" Target="styles.xml"/>'
        f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
        f'<Relationship Id="rId2" Type="{REL}/worksheet" Target="worksheets/sheet2.xml"/>'
        f'<Relationship Id="rId3" Type="{REL}/worksheet" Target="worksheets/sheet3.xml"/>'
        '</Relationships>')
    assert book["[Content_Types].xml"].endswith(
        '<Override PartName="/docProps/app.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>'
        + "".join(f'<Override PartName="/xl/worksheets/sheet{i}.xml" ContentType="{WORKSHEET_TYPE}"/>'
                  for i in (1, 2, 3))
        + "</Types>")
    app = book["docProps/app.xml"]
    assert "<vt:variant><vt:i4>3</vt:i4></vt:variant>" in app
    assert ('<vt:vector size="3" baseType="lpstr"><vt:lpstr>One</vt:lpstr>'
            "<vt:lpstr>Sheet2</vt:lpstr><vt:lpstr>R&amp;D</vt:lpstr></vt:vector>") in app
    assert "<v>1.5</v>" in book["xl/worksheets/sheet3.xml"]


@pytest.mark.parametrize("write", [
    lambda path: brisk.write_sheets_arrow([], str(path), 1),
    lambda path: brisk.write_sheets_arrow_to_bytes([]),
    lambda path: brisk.write_sheets([], str(path), 1),
], ids=["write_sheets_arrow", "write_sheets_arrow_to_bytes", "write_sheets"])
def test_an_empty_list_is_refused_since_a_workbook_needs_a_sheet(tmp_path, write):
    with pytest.raises(ValueError, match="^a workbook needs at least one sheet$"):
        write(tmp_path / "empty.xlsx")
    assert not (tmp_path / "empty.xlsx").exists()


def test_styles_continue_from_sheet_to_sheet():
    book = parts(brisk.write_sheets_arrow_to_bytes([
        {"data": C, "column_formats": {"c": "0.000"}},
        {"data": C, "column_formats": {"c": "0.00000"}},
        {"data": C, "column_formats": {"c": "decimal2"}},
    ]))
    styles = book["xl/styles.xml"]
    assert '<numFmt numFmtId="178" formatCode="0.000"/>' in styles
    assert '<numFmt numFmtId="179" formatCode="0.00000"/>' in styles
    assert '<cellXfs count="13">' in styles
    assert '<c r="A2" s="11"><v>1.5</v></c>' in book["xl/worksheets/sheet1.xml"]
    assert '<c r="A2" s="12"><v>1.5</v></c>' in book["xl/worksheets/sheet2.xml"]
    assert '<c r="A2" s="8"><v>1.5</v></c>' in book["xl/worksheets/sheet3.xml"]


def written(tmp_path, sheets, threads=1):
    """The parts of a workbook written by write_sheets_arrow."""
    path = tmp_path / "book.xlsx"
    brisk.write_sheets_arrow(sheets, str(path), threads)
    return parts(path.read_bytes())


def test_tables_are_numbered_over_the_workbook(tmp_path):
    table = {"name": "T", "start_row": 1, "start_col": 0}
    book = written(tmp_path, [
        {"data": A, "name": "S1", "tables": [table, dict(table, name="Second")]},
        {"data": B, "name": "S2"},
        {"data": C, "name": "S3", "tables": [dict(table, name="U")]},
    ], threads=2)
    assert [name for name in sorted(book) if name.startswith("xl/tables/")] == [
        "xl/tables/table1.xml", "xl/tables/table2.xml", "xl/tables/table3.xml"]
    assert 'id="3" name="U"' in book["xl/tables/table3.xml"]
    assert "sheet2.xml.rels" not in " ".join(book)
    rels3 = book["xl/worksheets/_rels/sheet3.xml.rels"]
    assert f'<Relationship Id="rIdTable1" Type="{REL}/table" Target="../tables/table3.xml"/>' in rels3
    types = book["[Content_Types].xml"]
    assert all(f'PartName="/xl/tables/table{i}.xml"' in types for i in (1, 2, 3))


def _mixed(rows, seed):
    return pa.table({
        "n": pa.array(range(seed, seed + rows), pa.int64()),
        "s": pa.array([f"r{i}" for i in range(rows)]),
        "t": pa.array([i * 1_000_000 for i in range(rows)], pa.timestamp("us")),
    })


@pytest.fixture(scope="module")
def uneven_sheets():
    # The first sheet is far larger, so in parallel it finishes last.
    return [{"data": _mixed(200_000, 0), "name": "Big"}] + [
        {"data": _mixed(3, k), "name": f"Small{k}"} for k in range(1, 6)]


def test_thread_counts_give_the_same_archive_in_input_order(uneven_sheets, tmp_path):
    books = {}
    for threads in (0, 1, 2, 64):
        path = tmp_path / f"book{threads}.xlsx"
        brisk.write_sheets_arrow(uneven_sheets, str(path), threads)
        books[threads] = parts(path.read_bytes())
    assert books[0] == books[1] == books[2] == books[64]
    assert '<c r="A2"><v>3</v></c>' in books[2]["xl/worksheets/sheet4.xml"]
    assert "<v>199999</v>" in books[2]["xl/worksheets/sheet1.xml"]
    assert parts(brisk.write_sheets_arrow_to_bytes(uneven_sheets, 2)) == books[2]


@pytest.mark.parametrize("threads", [1, 2])
def test_a_failing_sheet_fails_the_call_and_writes_nothing(threads, tmp_path):
    bad = pa.table({"d": pa.array([2_147_483_647], pa.date32())})
    sheets = [{"data": A, "name": "A"}, {"data": bad, "name": "Bad"}, {"data": B, "name": "B"}]
    path = tmp_path / "x.xlsx"
    with pytest.raises(OSError, match=r"^Validation error: Cell A2 holds the date 5881580-07-11; "):
        brisk.write_sheets_arrow(sheets, str(path), threads)
    assert not path.exists()
    with pytest.raises(OSError, match="holds the date 5881580-07-11"):
        brisk.write_sheets_arrow_to_bytes(sheets, threads)


@pytest.mark.parametrize("names, message", [
    (["Data", "data"], "Validation error: Sheet name 'data' is already used"),
    (["Ünïcode", "üNÏCODE"], "Validation error: Sheet name 'üNÏCODE' is already used"),
    (["ok", "a/b"], "Validation error: Sheet name 'a/b' contains invalid chars"),
    (["ok", ""], "Validation error: Sheet name must not be empty"),
])
def test_sheet_names_are_checked_before_anything_is_written(names, message, tmp_path):
    path = tmp_path / "x.xlsx"
    with pytest.raises(OSError) as error:
        brisk.write_sheets_arrow([{"data": A, "name": name} for name in names], str(path), 2)
    assert str(error.value) == message
    assert not path.exists()


def test_a_sheet_without_batches_fails():
    empty = pa.RecordBatchReader.from_batches(A.schema, [])
    with pytest.raises(OSError, match="^Validation error: Arrow data is empty$"):
        brisk.write_sheets_arrow_to_bytes([{"data": A}, {"data": empty}])


def to_file(sheets, tmp_path):
    path = tmp_path / "book.xlsx"
    brisk.write_sheets_arrow(sheets, str(path), 1)
    return path.read_bytes()


def to_bytes(sheets, tmp_path):
    return brisk.write_sheets_arrow_to_bytes(sheets, 1)


# The two functions read sheet dicts by the same rules; they differ in where the workbook goes.
BOTH_WRITERS = pytest.mark.parametrize("write", [to_file, to_bytes], ids=["file", "bytes"])


@BOTH_WRITERS
@pytest.mark.parametrize("sheet, kind, text", [
    ({"name": "A"}, KeyError, "Missing 'data' key"),
    ({"data": [1, 2], "name": "A"}, ValueError,
     "Expected object with __arrow_c_array__ or __arrow_c_stream__ method"),
    ({"data": A, "name": "A", "charts": None}, TypeError, None),
    ({"data": A, "name": "A", "merge_cells": (1, 0, 2, 0)}, TypeError,
     "'tuple' object is not an instance of 'list'"),
    ({"data": A, "name": "A", "column_widths": ["a"]}, TypeError,
     "'list' object is not an instance of 'dict'"),
    ({"data": A, "name": "A", "row_heights": {1: "tall"}}, (TypeError, ValueError), None),
])
def test_sheet_dicts_that_fail(write, sheet, kind, text, tmp_path):
    with pytest.raises(kind) as error:
        write([sheet], tmp_path)
    if text is not None:
        assert error.value.args[0] == text
    assert not str(error.value).startswith("argument '")


@pytest.mark.parametrize("sheet, kind, text", [
    ({"data": A}, KeyError, "Missing 'name' key"),
    ({"data": A, "name": 5}, TypeError, None),
])
def test_sheet_dicts_to_a_file_need_a_text_name(sheet, kind, text, tmp_path):
    with pytest.raises(kind) as error:
        to_file([sheet], tmp_path)
    if text is not None:
        assert error.value.args[0] == text


def test_sheet_dicts_to_bytes_are_named_by_position_without_a_text_name():
    book = parts(brisk.write_sheets_arrow_to_bytes([{"data": A, "name": 5}, {"data": B}]))
    assert ('<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/>'
            '<sheet name="Sheet2" sheetId="2" r:id="rId2"/></sheets>') in book["xl/workbook.xml"]


@BOTH_WRITERS
def test_sheet_dicts_ignore_values_of_the_wrong_type(write, tmp_path):
    sheets = [{"data": A, "name": "A", "freeze_rows": "2", "auto_filter": None,
               "hidden_columns": [0], "zoom_scale": 70000, "tab_color": 5,
               "header_content": [(1, 0, "x")], "unknown": 1},
              {"data": A, "name": "B", "hidden_columns": {0}, "freeze_rows": 1}]
    book = parts(write(sheets, tmp_path))
    with_defaults, chosen = book["xl/worksheets/sheet1.xml"], book["xl/worksheets/sheet2.xml"]
    assert "<pane" not in with_defaults and "autoFilter" not in with_defaults
    assert "hidden" not in with_defaults and "tabColor" not in with_defaults
    assert '<col min="1" max="1" width="8.43" customWidth="1" hidden="1"/>' in chosen
    assert '<pane ySplit="1" topLeftCell="A2"' in chosen


def test_both_writers_read_every_option_alike(tmp_path):
    rich = {"data": A, "name": "Rich", "auto_filter": True, "freeze_rows": 1, "freeze_cols": 1,
            "auto_width": True, "styled_headers": True, "column_formats": {"a": "currency"},
            "column_widths": {"a": 20}, "merge_cells": [(4, 0, 4, 1)],
            "hyperlinks": [(4, 0, "https://example.com", None)],
            "formulas": [(5, 0, "A2+A3", "3")], "row_heights": {1: 30},
            "cell_styles": [{"row": 2, "col": 0, "font": {"bold": True}}],
            "conditional_formats": [{"start_row": 2, "start_col": 0, "end_row": 3,
                                     "end_col": 0, "rule_type": "cell_value",
                                     "operator": "greater_than", "value": "1",
                                     "style": {"font": {"italic": True}}}],
            "data_validations": [{"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 0,
                                  "type": "whole_number", "min": 0, "max": 9}],
            "tables": [{"name": "T", "start_row": 1, "start_col": 0}],
            "charts": [{"chart_type": "pie", "data_range": (1, 0, 2, 0), "from_col": 3,
                        "from_row": 1, "to_col": 8, "to_row": 10}],
            "gridlines_visible": False, "zoom_scale": 150, "tab_color": "FFFF0000",
            "default_row_height": 18.0, "hidden_columns": {1}, "hidden_rows": {3},
            "right_to_left": True}
    sheets = [rich, {"data": B, "name": "Plain", "data_start_row": 2}]
    from_bytes = to_bytes(sheets, tmp_path)
    assert from_bytes == to_file(sheets, tmp_path)
    book = parts(from_bytes)
    assert any(name.startswith("xl/charts/") for name in book)
    assert any(name.startswith("xl/tables/") for name in book)
    rich_sheet = book["xl/worksheets/sheet1.xml"]
    for fragment in ('<tabColor rgb="FFFF0000"/>', 'rightToLeft="1"', 'zoomScale="150"',
                     "<mergeCell ", "<hyperlink ", "<conditionalFormatting ",
                     "<dataValidation ", '<f>A2+A3</f>'):
        assert fragment in rich_sheet


def test_openpyxl_reads_every_sheet():
    when = datetime.datetime(2024, 5, 1, 12, 0)
    t = pa.table({"when": pa.array([when], pa.timestamp("s")), "n": [7]})
    xlsx = brisk.write_sheets_arrow_to_bytes([{"data": t, "name": "X"}, {"data": A, "name": "Y"}], 2)
    book = load_openpyxl(xlsx)
    assert book.sheetnames == ["X", "Y"]
    assert book["X"]["A2"].value == when and book["X"]["B2"].value == 7
    assert [row[0].value for row in book["Y"].iter_rows()] == ["a", 1, 2]
