"""Several blocks of data on one sheet: `blocks=[...]` places more Arrow data beside or below
the main data. Read back with openpyxl; the worksheet XML keeps rows and cells in order."""
import datetime
import re

import pyarrow as pa
import pytest

import brisk
from conftest import load_openpyxl, parts, sheet_data, sheet_xml


@pytest.fixture
def detail():
    """3 rows, columns A and B."""
    return pa.table({"id": [1, 2, 3], "name": ["a", "b", "c"]})


@pytest.fixture
def summary():
    """2 rows, 2 columns."""
    return pa.table({"region": ["north", "south"], "total": [1200.5, 980.25]})


def values(xlsx: bytes) -> dict:
    """{cell reference: value} of every non-empty cell, as openpyxl reads them."""
    sheet = load_openpyxl(xlsx).active
    return {cell.coordinate: cell.value for row in sheet.iter_rows() for cell in row
            if cell.value is not None}


def dimension(xlsx: bytes) -> str:
    return re.search(r'<dimension ref="([^"]+)"/>', sheet_xml(xlsx)).group(1)


def column_number(letters: str) -> int:
    number = 0
    for letter in letters:
        number = number * 26 + ord(letter) - ord("A") + 1
    return number


def assert_rows_and_cells_ascend(xlsx: bytes):
    """Rows ascend, each once, and the cells of each row ascend by column."""
    rows = re.findall(r'<row r="(\d+)"[^>]*>(.*?)</row>', sheet_data(sheet_xml(xlsx)))
    numbers = [int(number) for number, _ in rows]
    assert numbers == sorted(set(numbers))
    for number, cells in rows:
        refs = re.findall(r'<c r="([A-Z]+)(\d+)"', cells)
        assert all(row == number for _, row in refs)
        columns = [column_number(letters) for letters, _ in refs]
        assert columns == sorted(set(columns)), (number, refs)


def test_two_frames_side_by_side(detail, summary):
    xlsx = brisk.write_sheet_arrow_to_bytes(detail, blocks=[{"data": summary, "row": 1, "col": 3}])
    assert values(xlsx) == {
        "A1": "id", "B1": "name", "D1": "region", "E1": "total",
        "A2": 1, "B2": "a", "D2": "north", "E2": 1200.5,
        "A3": 2, "B3": "b", "D3": "south", "E3": 980.25,
        "A4": 3, "B4": "c"}
    assert dimension(xlsx) == "A1:E4"
    assert_rows_and_cells_ascend(xlsx)
    # The block's cells follow the main data's in the same row element.
    assert '<c r="B2" t="inlineStr"><is><t>a</t></is></c><c r="D2" t="inlineStr">' in sheet_xml(xlsx)


def test_a_summary_block_above_the_detail(detail, summary):
    """The detail moves down with data_start_row; a title above the summary is header content."""
    xlsx = brisk.write_sheet_arrow_to_bytes(
        detail, data_start_row=6, header_content=[(1, 0, "Report")],
        blocks=[{"data": summary, "row": 2, "col": 0}], auto_filter=True, freeze_rows=6)
    assert values(xlsx) == {
        "A1": "Report",
        "A2": "region", "B2": "total", "A3": "north", "B3": 1200.5, "A4": "south", "B4": 980.25,
        "A6": "id", "B6": "name", "A7": 1, "B7": "a", "A8": 2, "B8": "b", "A9": 3, "B9": "c"}
    assert dimension(xlsx) == "A1:B9"
    assert_rows_and_cells_ascend(xlsx)
    xml = sheet_xml(xlsx)
    # Auto-filter and freeze panes keep referring to the main data.
    assert '<autoFilter ref="A6:B9"/>' in xml
    assert '<pane ySplit="6" topLeftCell="A7"' in xml


def test_a_block_below_the_data_without_header_row_and_with_formulas_under_it(detail, summary):
    xlsx = brisk.write_sheet_arrow_to_bytes(
        detail, blocks=[{"data": summary, "row": 6, "col": 1, "write_header_row": False}],
        formulas=[(8, 2, "SUM(C6:C7)", "2180.75"), (3, 1, "UPPER(B3)", "B")],
        hidden_rows=[5, 10], row_heights={7: 30})
    assert values(xlsx) == {
        "A1": "id", "B1": "name", "A2": 1, "B2": "a", "A3": 2, "B3": "=UPPER(B3)", "A4": 3,
        "B4": "c", "B6": "north", "C6": 1200.5, "B7": "south", "C7": 980.25,
        "C8": "=SUM(C6:C7)"}
    assert dimension(xlsx) == "A1:C8"  # rows that only carry attributes are not counted
    assert_rows_and_cells_ascend(xlsx)
    rows = re.findall(r'<row r="(\d+)"([^>]*)>', sheet_xml(xlsx))
    assert rows == [("1", ""), ("2", ""), ("3", ""), ("4", ""), ("5", ' hidden="1"'), ("6", ""),
                    ("7", ' ht="30.0" customHeight="1"'), ("8", ""), ("10", ' hidden="1"')]


def test_blocks_beside_a_table_header_row_inserted_into_the_data(detail, summary):
    """Rows the main data's table pushes down do not move the block, which sits at its rows."""
    xlsx = brisk.write_sheet_arrow_to_bytes(
        detail, tables=[{"name": "Lower", "start_row": 3, "start_col": 0}],
        blocks=[{"data": summary, "row": 2, "col": 3}])
    assert values(xlsx) == {
        "A1": "id", "B1": "name", "A2": 1, "B2": "a", "A3": "id", "B3": "name", "A4": 2,
        "B4": "b", "A5": 3, "B5": "c",
        "D2": "region", "E2": "total", "D3": "north", "E3": 1200.5, "D4": "south", "E4": 980.25}
    assert_rows_and_cells_ascend(xlsx)


def test_a_long_block_streams_over_its_batches_beside_short_data(detail):
    """A block of several batches, an empty one among them, longer than the main data."""
    schema = pa.schema([("n", pa.int64()), ("when", pa.date32())])
    batches = [pa.record_batch([pa.array(list(range(start, start + count))),
                                pa.array([datetime.date(2024, 1, 1 + i) for i in range(count)],
                                         pa.date32())], schema=schema)
               for start, count in [(0, 4), (4, 0), (4, 5)]]
    stream = pa.RecordBatchReader.from_batches(schema, batches)
    xlsx = brisk.write_sheet_arrow_to_bytes(
        detail, blocks=[{"data": stream, "row": 2, "col": 2, "write_header_row": False}])
    sheet = load_openpyxl(xlsx).active
    assert [sheet.cell(row, 3).value for row in range(2, 11)] == list(range(9))
    assert sheet.cell(10, 4).value == datetime.datetime(2024, 1, 5)
    assert sheet.cell(10, 4).number_format == "mm-dd-yy"
    assert dimension(xlsx) == "A1:D10"
    assert_rows_and_cells_ascend(xlsx)


def test_block_column_formats_and_styled_headers(detail, summary):
    xlsx = brisk.write_sheet_arrow_to_bytes(
        detail, styled_headers=True, column_formats={"id": "0.000"},
        blocks=[{"data": summary, "row": 1, "col": 3,
                 "column_formats": {"total": "currency", "region": "@"}},
                {"data": summary, "row": 6, "col": 0, "column_formats": {"total": "0.000"}}])
    sheet = load_openpyxl(xlsx).active
    assert sheet["A2"].number_format == "0.000"
    assert sheet["E2"].number_format == sheet["E3"].number_format == "$#,##0.00"
    assert sheet["D2"].number_format == "@"
    assert sheet["B7"].number_format == "0.000"  # one cell format with the sheet's "0.000"
    assert sheet["B7"].style_id == sheet["A2"].style_id
    # Header rows of blocks look like the sheet's header row.
    assert all(sheet[ref].font.b for ref in ["A1", "B1", "D1", "E1", "A6", "B6"])
    assert not sheet["D2"].font.b


def test_a_table_over_a_block_by_its_range(detail, summary):
    xlsx = brisk.write_sheet_arrow_to_bytes(
        detail, auto_filter=True,
        tables=[{"name": "Summary", "start_row": 1, "start_col": 3},
                {"name": "Sized", "start_row": 6, "start_col": 0, "end_row": 8, "end_col": 1}],
        blocks=[{"data": summary, "row": 1, "col": 3}, {"data": summary, "row": 6, "col": 0}])
    book = parts(xlsx)
    first = book["xl/tables/table1.xml"]
    assert ' ref="D1:E3" ' in first and '<autoFilter ref="D1:E3"/>' in first
    assert ('<tableColumn id="1" name="region"/><tableColumn id="2" name="total"/>' in first)
    # A given last row of a table over a block is taken as given.
    assert ' ref="A6:B8" ' in book["xl/tables/table2.xml"]
    # No table header row is inserted into the main data, whose filter stays its own.
    assert values(xlsx)["A2"] == 1 and values(xlsx)["A4"] == 3
    assert '<autoFilter ref="A1:B4"/>' in sheet_xml(xlsx)
    sheet = load_openpyxl(xlsx).active
    assert sheet.tables["Summary"].ref == "D1:E3"


def test_blocks_in_sheet_dicts_and_an_empty_list(detail, summary):
    plain = brisk.write_sheet_arrow_to_bytes(detail)
    assert brisk.write_sheet_arrow_to_bytes(detail, blocks=[]) == plain
    both = brisk.write_sheets_arrow_to_bytes([
        {"data": detail, "name": "A", "blocks": [{"data": summary, "row": 1, "col": 4}]},
        {"data": summary, "name": "B"}])
    book = load_openpyxl(both)
    assert book["A"]["E1"].value == "region" and book["A"]["F3"].value == 980.25
    assert book["B"]["A1"].value == "region"
    # Generated on worker threads, the sheets come out the same.
    sheets = [{"data": detail, "blocks": [{"data": summary, "row": 2, "col": 3}]},
              {"data": summary, "blocks": [{"data": detail, "row": 5, "col": 0}]}]
    assert parts(brisk.write_sheets_arrow_to_bytes(sheets, num_threads=2)) == parts(
        brisk.write_sheets_arrow_to_bytes(sheets, num_threads=1))


def test_a_block_shows_timestamps_in_the_sheets_zone(detail):
    stamps = pa.table({"at": pa.array([0], pa.timestamp("s", tz="Europe/Oslo"))})
    xlsx = brisk.write_sheet_arrow_to_bytes(detail, timestamp_zone="column",
                                            blocks=[{"data": stamps, "row": 1, "col": 3}])
    assert load_openpyxl(xlsx).active["D2"].value == datetime.datetime(1970, 1, 1, 1, 0)


# ---- Refusals --------------------------------------------------------------------------------

@pytest.mark.parametrize("options, message", [
    ({"blocks": [{"row": 2, "col": 1}]},
     "Validation error: blocks entry 0 (B2:C4) overlaps the data (A1:B4)"),
    ({"blocks": [{"row": 3, "col": 1}], "write_header_row": False},
     "Validation error: blocks entry 0 (B3:C5) overlaps the data (A1:B3)"),
    ({"blocks": [{"row": 1, "col": 2}, {"row": 3, "col": 3}]},
     "Validation error: blocks entry 0 (C1:D3) and blocks entry 1 (D3:E5) overlap"),
    ({"blocks": [{"row": 1, "col": 0}], "data_start_row": 5, "header_content": [(2, 1, "x")]},
     "Validation error: header_content entry (2, 1) lies in blocks entry 0 (A1:B3)"),
    ({"blocks": [{"row": 1048575, "col": 4}]},
     "Validation error: blocks entry 0: last row 1048577 is outside 1 to 1048576"),
    ({"blocks": [{"row": 1, "col": 16383}]},
     "Validation error: blocks entry 0: last column 16384 is outside 0 to 16383"),
    ({"blocks": [{"row": 0, "col": 4}]},
     "Validation error: blocks entry 0: row 0 is outside 1 to 1048576"),
    ({"blocks": [{"row": 1, "col": 3}], "tables": [{"name": "T", "start_row": 2, "start_col": 3}]},
     "Validation error: Table 'T' lies over blocks entry 0 (D1:E3) but starts below its header "
     "row 1"),
    ({"blocks": [{"row": 1, "col": 3, "write_header_row": False}],
      "tables": [{"name": "T", "start_row": 1, "start_col": 3}]},
     "Validation error: Table 'T' lies over blocks entry 0 (D1:E2), which has no header row"),
    ({"blocks": [{"row": 1, "col": 3}],
      "tables": [{"name": "T", "start_row": 1, "start_col": 3, "end_col": 5}]},
     "Validation error: Table 'T' lies over blocks entry 0 (D1:E3) but spans columns D to F"),
])
def test_refusals_before_anything_is_written(detail, summary, tmp_path, options, message):
    for block in options["blocks"]:
        block["data"] = summary
    target = tmp_path / "book.xlsx"
    with pytest.raises(brisk.ValidationError) as error:
        brisk.write_sheet_arrow(detail, target, **options)
    assert str(error.value).startswith(message)
    assert not target.exists()


def test_a_block_without_batches_is_refused(detail):
    schema = pa.schema([("a", pa.int64())])
    empty = pa.RecordBatchReader.from_batches(schema, [])
    with pytest.raises(brisk.ValidationError, match="^Validation error: blocks entry 0 holds no data$"):
        brisk.write_sheet_arrow_to_bytes(detail, blocks=[{"data": empty, "row": 9, "col": 0}])


def test_a_bad_date_in_a_block_names_its_cell(detail):
    bad = pa.table({"d": pa.array([-30000], pa.date32())})
    with pytest.raises(brisk.ValidationError, match="^Validation error: Cell E3 holds the date"):
        brisk.write_sheet_arrow_to_bytes(detail, blocks=[{"data": bad, "row": 2, "col": 4}])


@pytest.mark.parametrize("block, error, message", [
    ({"row": 1, "col": 3}, KeyError, "Missing 'data' key"),
    ({"data": None, "col": 3}, KeyError, "Missing 'row' key"),
    ({"data": None, "row": "1", "col": 3}, TypeError, None),
    ({"data": None, "row": 1, "col": 3, "column_formats": ["x"]}, TypeError, None),
    ({"data": 5, "row": 1, "col": 3}, ValueError, "Expected object with __arrow_c_array__"),
])
def test_unreadable_block_dicts_raise(detail, summary, block, error, message):
    if block.get("data", 0) is None:
        block["data"] = summary
    with pytest.raises(error) as raised:
        brisk.write_sheet_arrow_to_bytes(detail, blocks=[block])
    if message:
        assert message in str(raised.value)


@pytest.mark.parametrize("block, message", [
    ({"colum_formats": {}},
     "strict: block key 'colum_formats' is not one brisk reads (did you mean 'column_formats'?)"),
    ({"column_formats": {"totl": "0.0"}},
     "strict: blocks entry 0: column_formats names the column 'totl', which the block does not "
     "have (its columns: 'region', 'total')"),
])
def test_strict_block_dicts(detail, summary, block, message):
    block = {"data": summary, "row": 1, "col": 3, **block}
    brisk.write_sheet_arrow_to_bytes(detail, blocks=[block])
    with pytest.raises(ValueError) as error:
        brisk.write_sheet_arrow_to_bytes(detail, blocks=[block], strict=True)
    assert str(error.value) == message


def test_a_block_reaching_above_the_header_and_header_content_beside_a_block(detail, summary):
    xlsx = brisk.write_sheet_arrow_to_bytes(
        detail, data_start_row=3, header_content=[(2, 6, "right"), (2, 0, "left")],
        blocks=[{"data": summary, "row": 1, "col": 3}, {"data": summary, "row": 4, "col": 3}])
    got = values(xlsx)
    assert {ref: got[ref] for ref in ["A2", "D1", "E2", "G2", "A3", "D3", "D4", "E6", "A6"]} == {
        "A2": "left", "D1": "region", "E2": 1200.5, "G2": "right", "A3": "id", "D3": "south",
        "D4": "region", "E6": 980.25, "A6": 3}
    assert dimension(xlsx) == "A1:G6"
    assert_rows_and_cells_ascend(xlsx)


def test_auto_widths_of_block_columns_right_of_the_data(detail):
    wide = pa.table({"note": ["a fairly long text"], "n": [1.5]})
    narrow = pa.table({"x": ["ab"]})
    blocks = [{"data": wide, "row": 1, "col": 3}, {"data": narrow, "row": 5, "col": 4},
              {"data": wide, "row": 6, "col": 0}]
    xlsx = brisk.write_sheet_arrow_to_bytes(detail, auto_width=True, hidden_columns=[7],
                                            blocks=blocks)
    cols = re.findall(r'<col min="(\d+)" max="\d+" width="([^"]+)" customWidth="1"( hidden="1")?/>',
                      sheet_xml(xlsx))
    # A and B stay the main data's; D, E the widest of the blocks' columns there; H is hidden.
    assert [(int(column), hidden) for column, _, hidden in cols] == [
        (1, ""), (2, ""), (4, ""), (5, ""), (8, ' hidden="1"')]
    widths = {int(column): float(width) for column, width, _ in cols}
    assert widths[4] == pytest.approx(len("a fairly long text") * 1.2 + 2)
    assert widths[5] > len("ab") * 1.2 + 2
    assert widths[8] == 8.43
    # Without auto_width the blocks' columns keep the default width.
    plain = brisk.write_sheet_arrow_to_bytes(detail, blocks=blocks)
    assert "<cols>" not in sheet_xml(plain)


def test_a_block_header_style_replaces_the_sheets_header_look(detail, summary):
    style = {"font": {"italic": True, "color": "#C00000"},
             "fill": {"pattern": "solid", "fg_color": "FFFFFF00"}}
    xlsx = brisk.write_sheet_arrow_to_bytes(
        detail, styled_headers=True,
        blocks=[{"data": summary, "row": 1, "col": 3, "header_style": style},
                {"data": summary, "row": 1, "col": 6}])
    sheet = load_openpyxl(xlsx).active
    assert sheet["D1"].font.i and not sheet["D1"].font.b
    assert sheet["E1"].fill.fgColor.rgb == "FFFFFF00"
    assert sheet["D1"].style_id == sheet["E1"].style_id  # one registered style
    assert not sheet["D2"].font.i
    assert sheet["G1"].font.b and sheet["A1"].font.b  # no style of its own: the sheet's


def test_a_block_header_style_is_checked_like_a_cell_style(detail, summary):
    block = {"data": summary, "row": 1, "col": 3, "header_style": {"font": {"color": "red"}}}
    with pytest.raises(brisk.ValidationError, match="^Validation error: blocks entry 0: "
                                                    "header_style: font color 'red' is not"):
        brisk.write_sheet_arrow_to_bytes(detail, blocks=[block])
    block["header_style"] = {"font": {"bold": True}, "fnt": {}}
    with pytest.raises(ValueError, match="^strict: cell style key 'fnt'"):
        brisk.write_sheet_arrow_to_bytes(detail, blocks=[block], strict=True)
    block["header_style"] = "bold"
    with pytest.raises(TypeError):
        brisk.write_sheet_arrow_to_bytes(detail, blocks=[block])


@pytest.mark.parametrize("block_keys, message", [
    ({"column_formats": {"total": "decimall"}},
     "blocks entry 0: column_formats entry 'total': 'decimall' is not a number format "
     "(did you mean 'decimal2'?)"),
    ({"header_style": {"number_format": "curency"}},
     "blocks entry 0: header_style: number_format 'curency' is not a number format "
     "(did you mean 'currency'?)"),
])
def test_a_block_format_code_is_checked(detail, summary, block_keys, message):
    with pytest.raises(brisk.ValidationError) as refused:
        brisk.write_sheet_arrow_to_bytes(detail, blocks=[
            {"data": summary, "row": 1, "col": 6, **block_keys}])
    assert str(refused.value) == "Validation error: " + message
    assert refused.value.option == "blocks"
