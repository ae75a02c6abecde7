"""Structured tables: how a table dict is read, the range it gets from the data, its table
part, and the worksheet's side (table header rows, the auto-filter, tableParts, dimension)."""
import re

import numpy as np
import pyarrow as pa
import pytest

import brisk
from conftest import NS_MAIN, libreoffice_csv, load_openpyxl, parts, sheet_data, sheet_xml

TABLE_HEAD = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
              f'<table xmlns="{NS_MAIN}" id="1" ')


@pytest.fixture
def ten_rows():
    """10 data rows and 4 columns."""
    return pa.table({"id": list(range(1, 11)), "name": [f"n{i}" for i in range(1, 11)],
                     "price": [i * 1.5 for i in range(1, 11)], "ok": [True] * 10})


def with_tables(table, *tables, **options):
    return brisk.write_sheet_arrow_to_bytes(table, tables=list(tables), **options)


def table_part(xlsx: bytes, number: int = 1) -> str:
    return parts(xlsx)[f"xl/tables/table{number}.xml"]


def table_ref(xlsx: bytes, number: int = 1) -> str:
    return re.search(r' ref="([^"]+)" totalsRowShown', table_part(xlsx, number)).group(1)


def dimension(xlsx: bytes) -> str:
    return re.search(r'<dimension ref="([^"]+)"/>', sheet_xml(xlsx)).group(1)


def row_cells(xlsx: bytes, row: int) -> list:
    """(reference, text or value) of each cell in row `row`."""
    match = re.search(rf'<row r="{row}"[^>]*>(.*?)</row>', sheet_data(sheet_xml(xlsx)))
    assert match, row
    return re.findall(r'<c r="([A-Z]+\d+)"[^>]*>(?:<is><t>|<v>)([^<]*)<', match.group(1))


def test_default_table_over_the_whole_data(ten_rows):
    xlsx = with_tables(ten_rows, {"name": "T", "start_row": 1, "start_col": 0})
    assert table_part(xlsx) == (
        TABLE_HEAD + 'name="T" displayName="T" ref="A1:D11" totalsRowShown="0">'
        '<autoFilter ref="A1:D11"/><tableColumns count="4">'
        '<tableColumn id="1" name="id"/><tableColumn id="2" name="name"/>'
        '<tableColumn id="3" name="price"/><tableColumn id="4" name="ok"/></tableColumns>'
        '<tableStyleInfo name="TableStyleMedium2" showFirstColumn="0" showLastColumn="0"'
        ' showRowStripes="1" showColumnStripes="0"/></table>')
    xml = sheet_xml(xlsx)
    assert xml.endswith('<tableParts count="1"><tablePart r:id="rIdTable1"/></tableParts>'
                        "</worksheet>")
    assert dimension(xlsx) == "A1:D11"
    # The sheet's header row serves as the table's header: no row is inserted.
    assert row_cells(xlsx, 2)[0] == ("A2", "1")
    assert row_cells(xlsx, 11)[0] == ("A11", "10")


@pytest.mark.parametrize("given, ref", [
    ({"start_row": 1, "start_col": 0, "end_row": 5}, "A1:D5"),
    ({"start_row": 1, "start_col": 0, "end_row": -5}, "A1:D11"),
    ({"start_row": 1, "start_col": 0, "end_row": 2.5, "end_col": "2"}, "A1:D11"),
    ({"start_row": 1, "start_col": 0, "end_row": 2**63}, "A1:D11"),
    ({"start_row": 1, "start_col": 0, "end_col": 1}, "A1:B11"),
    ({"start_row": 1, "start_col": 1, "end_col": 2}, "B1:C11"),
    ({"start_row": 3, "start_col": 0}, "A3:D13"),
    ({"start_row": 3, "start_col": 0, "end_row": 12}, "A3:D13"),
    ({"start_row": np.int64(2), "start_col": np.uint8(1), "end_row": np.int32(6),
      "end_col": 3}, "B2:D7"),
])
def test_completed_range(ten_rows, given, ref):
    xlsx = with_tables(ten_rows, {"name": "T", **given})
    assert table_ref(xlsx) == ref
    assert f'<autoFilter ref="{ref}"/>' in table_part(xlsx)


def test_columns_are_the_fields_the_table_spans(ten_rows):
    xlsx = with_tables(ten_rows, {"name": "T", "start_row": 1, "start_col": 1, "end_col": 2})
    assert ('<tableColumns count="2"><tableColumn id="1" name="name"/>'
            '<tableColumn id="2" name="price"/></tableColumns>') in table_part(xlsx)


def test_options_of_the_table_part(ten_rows):
    xlsx = with_tables(ten_rows, {
        "name": "Sales", "display_name": "Sales_2024", "start_row": 1, "start_col": 0,
        "style": "TableStyleLight9", "show_first_column": True, "show_last_column": np.bool_(True),
        "show_row_stripes": False, "show_column_stripes": True})
    part = table_part(xlsx)
    assert part.startswith(TABLE_HEAD + 'name="Sales" displayName="Sales_2024" ref="A1:D11"')
    assert part.endswith('<tableStyleInfo name="TableStyleLight9" showFirstColumn="1"'
                         ' showLastColumn="1" showRowStripes="0" showColumnStripes="1"/></table>')


def test_display_name_and_style_of_another_type_keep_their_defaults(ten_rows):
    xlsx = with_tables(ten_rows, {"name": "T", "start_row": 1, "start_col": 0,
                                  "display_name": None, "style": 7})
    part = table_part(xlsx)
    assert 'name="T" displayName="T" ' in part
    assert '<tableStyleInfo name="TableStyleMedium2" ' in part


def test_names_are_escaped():
    data = pa.table({"a<b": [1], "R&D": [2]})
    xlsx = with_tables(data, {"name": "PnL", "display_name": "\\PnL.view", "style": 'x"y',
                              "start_row": 1, "start_col": 0})
    part = table_part(xlsx)
    assert 'name="PnL" displayName="\\PnL.view" ref="A1:B2"' in part
    assert '<tableColumn id="1" name="a&lt;b"/><tableColumn id="2" name="R&amp;D"/>' in part
    assert '<tableStyleInfo name="x&quot;y" ' in part
    table = load_openpyxl(xlsx).active.tables["PnL"]
    assert (table.displayName, table.tableStyleInfo.name) == ("\\PnL.view", 'x"y')


def test_table_below_the_header_inserts_its_header_row(ten_rows):
    xlsx = with_tables(ten_rows, {"name": "T", "start_row": 5, "start_col": 1, "end_col": 2})
    assert [cells[0] for cells in (row_cells(xlsx, r) for r in (2, 3, 4))] == [
        ("A2", "1"), ("A3", "2"), ("A4", "3")]
    # Only the table's own columns get a header cell.
    assert row_cells(xlsx, 5) == [("B5", "name"), ("C5", "price")]
    assert row_cells(xlsx, 6)[0] == ("A6", "4")
    assert row_cells(xlsx, 12)[0] == ("A12", "10")
    assert dimension(xlsx) == "A1:D12"
    assert table_ref(xlsx) == "B5:C15"


def test_table_header_row_takes_cell_styles_and_row_options(ten_rows):
    xlsx = with_tables(ten_rows, {"name": "T", "start_row": 4, "start_col": 0},
                       cell_styles=[{"row": 4, "col": 1, "font": {"bold": True}}],
                       row_heights={4: 30.0}, hidden_rows=[4])
    row = re.search(r'<row r="4"[^>]*>.*?</row>', sheet_xml(xlsx)).group(0)
    assert row.startswith('<row r="4" ht="30.0" customHeight="1" hidden="1">'
                          '<c r="A4" t="inlineStr"><is><t>id</t></is></c><c r="B4" s="')


def test_two_tables_below_the_header(ten_rows):
    xlsx = with_tables(ten_rows, {"name": "Top", "start_row": 3, "start_col": 0, "end_col": 0},
                       {"name": "Low", "start_row": 8, "start_col": 2, "end_col": 3})
    # An end column of 0 means "to the last data column", not "column A only".
    assert row_cells(xlsx, 3) == [("A3", "id"), ("B3", "name"), ("C3", "price"), ("D3", "ok")]
    assert row_cells(xlsx, 8) == [("C8", "price"), ("D8", "ok")]
    assert row_cells(xlsx, 9)[0] == ("A9", "6")
    assert dimension(xlsx) == "A1:D13"
    assert sheet_xml(xlsx).endswith(
        '<tableParts count="2"><tablePart r:id="rIdTable1"/><tablePart r:id="rIdTable2"/>'
        "</tableParts></worksheet>")
    files = parts(xlsx)
    assert 'id="2" name="Low" displayName="Low" ref="C8:D18"' in files["xl/tables/table2.xml"]
    rels = files["xl/worksheets/_rels/sheet1.xml.rels"]
    assert rels.count("<Relationship ") == 2
    assert 'Id="rIdTable2" Type="http://schemas.openxmlformats.org/officeDocument/2006/' \
           'relationships/table" Target="../tables/table2.xml"/>' in rels
    for number in (1, 2):
        assert (f'<Override PartName="/xl/tables/table{number}.xml" ContentType="application/'
                'vnd.openxmlformats-officedocument.spreadsheetml.table+xml"/>'
                ) in files["[Content_Types].xml"]


@pytest.mark.parametrize("starts, header_rows, last_row", [
    # The last data row is row 11: a table starting there still gets its header row ...
    ([11], [11], 12),
    # ... one starting on the row just below the data does not: no data row follows it.
    ([12], [], 11),
    # An inserted header row moves the data, and the row just below it, down by one.
    ([3, 12], [3, 12], 13),
    ([3, 13], [3], 12),
])
def test_table_header_rows_stop_at_the_last_data_row(ten_rows, starts, header_rows, last_row):
    xlsx = with_tables(ten_rows, *[{"name": f"Table_{row}", "start_row": row, "start_col": 0}
                                   for row in starts])
    assert re.findall(r'<row r="(\d+)"><c r="A\d+" t="inlineStr"><is><t>id<', sheet_xml(xlsx)) == [
        "1", *map(str, header_rows)]
    assert dimension(xlsx) == f"A1:D{last_row}"
    assert row_cells(xlsx, last_row)[0] == (f"A{last_row}", "10")


def test_table_rows_follow_header_content_and_data_start_row(ten_rows):
    # The header is row 3, so a table at row 3 uses it and a table at row 6 inserts a row.
    xlsx = with_tables(ten_rows, {"name": "A", "start_row": 3, "start_col": 0},
                       {"name": "B", "start_row": 6, "start_col": 0, "end_col": 1},
                       data_start_row=3, header_content=[(1, 0, "Report")])
    assert row_cells(xlsx, 3)[0] == ("A3", "id")
    assert row_cells(xlsx, 5)[0] == ("A5", "2")
    assert row_cells(xlsx, 6) == [("A6", "id"), ("B6", "name")]
    assert row_cells(xlsx, 7)[0] == ("A7", "3")


def test_table_without_header_row(ten_rows):
    # Without the header row the data starts at row 1 and a table at row 1 inserts its own.
    xlsx = with_tables(ten_rows, {"name": "T", "start_row": 1, "start_col": 0},
                       write_header_row=False)
    assert row_cells(xlsx, 1) == [("A1", "id"), ("B1", "name"), ("C1", "price"), ("D1", "ok")]
    assert row_cells(xlsx, 2)[0] == ("A2", "1")


@pytest.mark.parametrize("table, auto_filter", [
    ({"start_row": 1, "start_col": 0}, None),
    ({"start_row": 1, "start_col": 0, "end_row": 10}, None),
    ({"start_row": 1, "start_col": 0, "end_row": 9}, '<autoFilter ref="A1:D11"/>'),
    ({"start_row": 1, "start_col": 0, "end_col": 2}, '<autoFilter ref="A1:D11"/>'),
    ({"start_row": 1, "start_col": 1, "end_col": 3}, '<autoFilter ref="A1:D11"/>'),
    # The inserted table header row moves the last data row down by one.
    ({"start_row": 2, "start_col": 0}, '<autoFilter ref="A1:D12"/>'),
])
def test_table_over_the_whole_data_replaces_the_auto_filter(ten_rows, table, auto_filter):
    xml = sheet_xml(with_tables(ten_rows, {"name": "T", **table}, auto_filter=True))
    found = re.search(r"<autoFilter [^>]*/>", xml)
    assert (found.group(0) if found else None) == auto_filter


@pytest.mark.parametrize("table, message", [
    ({"start_row": 1, "start_col": 2, "end_col": 5}, "spans columns C to F but the data has 4"),
    ({"start_row": 1, "start_col": 2}, "spans columns C to F but the data has 4"),
    ({"start_row": 1, "start_col": 0, "end_col": 4}, "spans columns A to E but the data has 4"),
    ({"start_row": 1, "start_col": 3, "end_col": 1}, "spans columns D to B but the data has 4"),
    ({"start_row": 1, "start_col": 16383}, "spans columns XFD to XFG but the data has 4"),
])
def test_table_beyond_the_data_columns_fails(ten_rows, table, message, tmp_path):
    target = tmp_path / "out.xlsx"
    with pytest.raises(OSError) as raised:
        brisk.write_sheet_arrow(ten_rows, str(target),
                                tables=[{"name": "Fine", "start_row": 1, "start_col": 0},
                                        {"name": "Wide", **table}])
    assert raised.value.args == (f"Validation error: Table 'Wide' {message} columns",)
    assert not target.exists()


def test_empty_column_range_is_refused(ten_rows, tmp_path):
    # A start column just past the end column would leave the table without columns.
    path = tmp_path / "book.xlsx"
    with pytest.raises(OSError, match="^Validation error: tables entry 'T' ends before it starts$"):
        brisk.write_sheet_arrow(ten_rows, str(path),
                                tables=[{"name": "T", "start_row": 1, "start_col": 2, "end_col": 1}])
    assert not path.exists()


@pytest.mark.parametrize("table, key", [
    ({"start_row": 1, "start_col": 0}, "name"),
    ({"name": "T", "start_col": 0}, "start_row"),
    ({"name": "T", "start_row": 1}, "start_col"),
])
def test_missing_required_key_fails_the_call(ten_rows, table, key, tmp_path):
    target = tmp_path / "out.xlsx"
    with pytest.raises(KeyError) as raised:
        brisk.write_sheet_arrow(ten_rows, str(target), tables=[table])
    assert raised.value.args == (f"Missing '{key}' key",)
    assert not target.exists()


@pytest.mark.parametrize("rejected", [
    {"name": 5, "start_row": 1, "start_col": 0},
    {"name": None, "start_col": 0},
    {"name": "T", "start_row": -1, "start_col": 0},
    {"name": "T", "start_row": 1.0, "start_col": 0},
    {"name": "T", "start_row": 1, "start_col": "A"},
    {"name": "T", "start_row": 1, "start_col": 0, "show_row_stripes": 1},
    {"name": "T", "start_row": 1, "start_col": 0, "show_first_column": None},
    {"name": "T", "start_row": 1, "start_col": 0, "show_column_stripes": "yes"},
])
def test_rejected_table_is_dropped_silently(ten_rows, rejected):
    kept = {"name": "Kept", "start_row": 1, "start_col": 0}
    xlsx = with_tables(ten_rows, rejected, kept)
    files = parts(xlsx)
    assert "xl/tables/table2.xml" not in files
    assert 'name="Kept"' in files["xl/tables/table1.xml"]
    assert '<tableParts count="1">' in sheet_xml(xlsx)


def test_all_rejected_leaves_no_table(ten_rows):
    xlsx = with_tables(ten_rows, {"name": 1, "start_row": 1, "start_col": 0})
    files = parts(xlsx)
    assert not any(name.startswith("xl/tables/") for name in files)
    assert "xl/worksheets/_rels/sheet1.xml.rels" not in files
    assert "tableParts" not in sheet_xml(xlsx)
    assert "table+xml" not in files["[Content_Types].xml"]


def test_openpyxl_reads_the_tables(ten_rows):
    xlsx = with_tables(ten_rows, {"name": "Sales", "start_row": 1, "start_col": 0},
                       {"name": "Low", "start_row": 8, "start_col": 1, "end_col": 2,
                        "style": "TableStyleLight1"})
    tables = load_openpyxl(xlsx).active.tables
    sales, low = tables["Sales"], tables["Low"]
    assert (sales.ref, [c.name for c in sales.tableColumns]) == (
        "A1:D11", ["id", "name", "price", "ok"])
    assert (low.ref, low.tableStyleInfo.name, [c.name for c in low.tableColumns]) == (
        "B8:C18", "TableStyleLight1", ["name", "price"])
    assert sales.tableStyleInfo.showRowStripes is True


def test_libreoffice_shows_the_inserted_table_header(ten_rows):
    small = ten_rows.slice(0, 4)
    xlsx = with_tables(small, {"name": "T", "start_row": 3, "start_col": 0, "end_col": 1},
                       data_validations=[{"start_row": 2, "start_col": 3, "end_row": 6,
                                          "end_col": 3, "type": "list", "items": ["x"]}])
    assert libreoffice_csv(xlsx) == {"Sheet1": [
        ["id", "name", "price", "ok"],
        ["1", "n1", "1.5", "TRUE"],
        ["id", "name", "", ""],
        ["2", "n2", "3", "TRUE"],
        ["3", "n3", "4.5", "TRUE"],
        ["4", "n4", "6", "TRUE"],
    ]}
