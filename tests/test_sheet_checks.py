"""Options that would give a workbook spreadsheet applications refuse fail before anything is
written, each with a message that names the option, the entry and the limit; the values at the
limits are still written."""
import pyarrow as pa
import pytest

import brisk
from conftest import load_openpyxl, parts, sheet_xml

DATA = pa.table({"a": [1, 2, 3], "b": ["x", "y", "z"]})
RANGE = {"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 1}
MAX_ROW, MAX_COL = 1048576, 16383


def table(**keys):
    return {"tables": [{"name": "Sales", "start_row": 1, "start_col": 0, **keys}]}


def validation(**keys):
    return {"data_validations": [{**RANGE, "type": "list", "items": ["x"], **keys}]}


def conditional(**keys):
    return {"conditional_formats": [{**RANGE, "rule_type": "cell_value", "operator": "equal",
                                     "value": "1", **keys}]}


def styled(**style):
    return {"cell_styles": [{"row": 2, "col": 1, **style}]}


def chart(**keys):
    return {"charts": [{"chart_type": "column", "data_range": (0, 0, 2, 1), "from_col": 3,
                        "from_row": 1, "to_col": 9, "to_row": 15, **keys}]}


BAD = [
    # Cells inside the grid: rows from 1, columns from 0.
    ({"merge_cells": [(0, 0, 1, 1)]}, "merge_cells entry (0, 0, 1, 1): row 0 is outside 1 to 1048576"),
    ({"merge_cells": [(1, 0, 1, 16384)]},
     "merge_cells entry (1, 0, 1, 16384): column 16384 is outside 0 to 16383"),
    ({"merge_cells": [(3, 1, 2, 0)]}, "merge_cells entry (3, 1, 2, 0) ends before it starts"),
    ({"merge_cells": [(2, 0, 3, 1), (3, 1, 4, 1)]},
     "merge_cells entries (2, 0, 3, 1) and (3, 1, 4, 1) overlap"),
    ({"merge_cells": [(9, 5, 9, 6), (1, 0, 2, 0), (2, 0, 2, 3)]},
     "merge_cells entries (1, 0, 2, 0) and (2, 0, 2, 3) overlap"),
    ({"header_content": [(0, 0, "t")], "data_start_row": 3},
     "header_content entry (0, 0): row 0 is outside 1 to 1048576"),
    ({"header_content": [(1, 1, "t"), (1, 0, "u"), (1, 1, "v")], "data_start_row": 3},
     "header_content has two entries for cell B1"),
    ({"hyperlinks": [(2, 16384, "https://example.com", None)]},
     "hyperlinks entry (2, 16384): column 16384 is outside 0 to 16383"),
    ({"formulas": [(1048577, 0, "=1", None)]},
     "formulas entry (1048577, 0): row 1048577 is outside 1 to 1048576"),
    (styled(row=0, font={"bold": True}), "cell_styles entry (0, 1): row 0 is outside 1 to 1048576"),
    (conditional(end_row=0), "conditional_formats entry (2, 0, 0, 1): row 0 is outside 1 to 1048576"),
    (conditional(start_col=2), "conditional_formats entry (2, 2, 3, 1) ends before it starts"),
    (validation(end_col=20000),
     "data_validations entry (2, 0, 3, 20000): column 20000 is outside 0 to 16383"),
    (table(start_row=0), "tables entry 'Sales': row 0 is outside 1 to 1048576"),
    (table(start_row=4, end_row=2), "tables entry 'Sales' ends before it starts"),
    ({"row_heights": {0: 20.0}}, "row_heights entry 0: row 0 is outside 1 to 1048576"),
    ({"hidden_rows": [1048577]}, "hidden_rows entry 1048577: row 1048577 is outside 1 to 1048576"),
    ({"hidden_columns": [16384]},
     "hidden_columns entry 16384: column 16384 is outside 0 to 16383"),
    ({"freeze_rows": 1048576}, "freeze_rows 1048576 is outside 0 to 1048575"),
    ({"freeze_cols": 16384}, "freeze_cols 16384 is outside 0 to 16383"),
    # Sizes.
    ({"zoom_scale": 0}, "zoom_scale 0 is outside 10 to 400"),
    ({"zoom_scale": 401}, "zoom_scale 401 is outside 10 to 400"),
    ({"row_heights": {2: 409.5}}, "row_heights entry 2: height 409.5 is outside 0 to 409"),
    ({"row_heights": {2: -1}}, "row_heights entry 2: height -1 is outside 0 to 409"),
    ({"row_heights": {2: float("nan")}}, "row_heights entry 2: height nan is outside 0 to 409"),
    ({"default_row_height": float("inf")}, "default_row_height inf is outside 0 to 409"),
    ({"column_widths": {"a": 256}}, "column_widths entry 'a': width 256 is outside 0 to 255"),
    ({"column_widths": {"a": float("nan")}},
     "column_widths entry 'a': width nan is outside 0 to 255"),
    ({"column_widths": {"b": "1786px"}},
     "column_widths entry 'b': width 1786px is outside 0px to 1785px"),
    ({"hyperlinks": [(2, 0, "https://example.com", None)] * 65531},
     "hyperlinks holds 65531 entries; a sheet holds at most 65530"),
    # Table names and their header cells.
    (table(name="my table"), "Table name 'my table' is not valid: after the first character "
                             "it may hold only letters, digits, periods and underscores"),
    (table(name="1st"), "Table name '1st' is not valid: it must start with a letter, an "
                        "underscore or a backslash"),
    (table(name=""), "Table name '' is not valid: it is empty"),
    (table(name="A1"), "Table name 'A1' is not valid: it reads as a cell reference"),
    (table(name="xfd1048576"), "Table name 'xfd1048576' is not valid: it reads as a cell reference"),
    (table(name="R1C1"), "Table name 'R1C1' is not valid: it reads as a cell reference"),
    (table(name="r"), "Table name 'r' is not valid: it reads as a cell reference"),
    (table(name="T" * 256), "Table name '" + "T" * 256 + "' is not valid: it is longer than "
                            "255 characters"),
    (table(display_name="a-b"), "Table display name 'a-b' is not valid: after the first "
                                "character it may hold only letters, digits, periods and "
                                "underscores"),
    ({"tables": [{"name": "Sales", "start_row": 1, "start_col": 0, "end_col": 0},
                 {"name": "SALES", "start_row": 1, "start_col": 1, "end_col": 1}]},
     "Table name 'SALES' is already used"),
    ({"tables": [{"name": "Sales", "start_row": 1, "start_col": 0, "end_col": 0},
                 {"name": "Other", "display_name": "sales", "start_row": 1, "start_col": 1,
                  "end_col": 1}]},
     "Table display name 'sales' is already used"),
    # Lists of a data validation.
    (validation(items=["a,b", "c"]),
     "data_validations entry (2, 0, 3, 1): list item 'a,b' holds a comma, which separates the "
     "items"),
    (validation(items=["x" * 200, "y" * 55]),
     "data_validations entry (2, 0, 3, 1): the list holds 256 characters with its commas; a "
     "list holds at most 255"),
    # Colours.
    ({"tab_color": "red"}, "tab_color 'red' is not a colour of 6 or 8 hexadecimal digits"),
    ({"tab_color": "#FF00"}, "tab_color '#FF00' is not a colour of 6 or 8 hexadecimal digits"),
    ({"tab_color": "FF00000G"}, "tab_color 'FF00000G' is not a colour of 6 or 8 hexadecimal digits"),
    (styled(font={"color": "blue"}),
     "cell_styles entry (2, 1): font color 'blue' is not a colour of 6 or 8 hexadecimal digits"),
    (styled(fill={"pattern": "solid", "bg_color": "##FFFFFF"}),
     "cell_styles entry (2, 1): fill bg_color '##FFFFFF' is not a colour of 6 or 8 hexadecimal "
     "digits"),
    (styled(border={"top": {"style": "thin", "color": "1234567"}}),
     "cell_styles entry (2, 1): border top color '1234567' is not a colour of 6 or 8 "
     "hexadecimal digits"),
    (conditional(rule_type="color_scale", min_color="FF0000", mid_color="x", max_color="00FF00"),
     "conditional_formats entry (2, 0, 3, 1): mid_color 'x' is not a colour of 6 or 8 "
     "hexadecimal digits"),
    (conditional(rule_type="data_bar", color=""),
     "conditional_formats entry (2, 0, 3, 1): color '' is not a colour of 6 or 8 hexadecimal "
     "digits"),
    (conditional(style={"fill": {"pattern": "solid", "fg_color": "zz"}}),
     "conditional_formats entry (2, 0, 3, 1): fill fg_color 'zz' is not a colour of 6 or 8 "
     "hexadecimal digits"),
    (chart(title="t", title_color="red"),
     "charts entry 0: title_color 'red' is not a colour of 6 or 8 hexadecimal digits"),
    # Texts a cell holds.
    ({"header_content": [(1, 2, "x" * 32768)], "data_start_row": 2},
     "Cell C1 holds 32768 characters; a cell holds at most 32767"),
    ({"hyperlinks": [(3, 1, "https://example.com", "\U0001F600" * 16384)]},
     "Cell B3 holds 32768 characters; a cell holds at most 32767"),
    ({"sheet_name": "History"}, "Sheet name 'History' is reserved"),
    ({"sheet_name": "hISTORY"}, "Sheet name 'hISTORY' is reserved"),
    # Sums of a given number and a row or column count that would wrap.
    ({"data_start_row": 2**64 - 1}, "data_start_row 18446744073709551615 is outside 0 to 1048576"),
    ({"data_start_row": MAX_ROW + 1}, "data_start_row 1048577 is outside 0 to 1048576"),
    ({"data_start_row": MAX_ROW}, "Sheet 'Sheet1' needs 1048579 rows; a worksheet holds at most "
                                  "1048576"),
    (table(start_col=2**64 - 1),
     "tables entry 'Sales': column 18446744073709551615 is outside 0 to 16383"),
    (table(start_row=2**64 - 1),
     "tables entry 'Sales': row 18446744073709551615 is outside 1 to 1048576"),
    (table(end_row=2**63 - 1),
     "tables entry 'Sales': row 9223372036854775807 is outside 1 to 1048576"),
    (table(end_col=2**63 - 1),
     "tables entry 'Sales': column 9223372036854775807 is outside 0 to 16383"),
    # What the applications hold at most.
    ({"formulas": [(2, 0, "=" + "1+" * 4096 + "1", None)]},
     "formulas entry (2, 0): the formula holds 8193 characters; a formula holds at most 8192"),
    ({"hyperlinks": [(2, 0, "https://example.com/" + "a" * 2060, "short")]},
     "hyperlinks entry (2, 0): the URL holds 2080 characters; a URL holds at most 2079"),
    (validation(error_title="t" * 33),
     "data_validations entry (2, 0, 3, 1): error_title holds 33 characters; an error title "
     "holds at most 32"),
    (validation(error_title="\U0001F600" * 17),
     "data_validations entry (2, 0, 3, 1): error_title holds 34 characters; an error title "
     "holds at most 32"),
    (validation(error_message="m" * 256),
     "data_validations entry (2, 0, 3, 1): error_message holds 256 characters; an error "
     "message holds at most 255"),
    ({"sheet_name": "\U0001F600" * 16},
     "Sheet name '" + "\U0001F600" * 16 + "' exceeds 31 chars"),
    ({"images": [{"data": b"x", "extension": "p" * 17, "from_col": 0, "from_row": 0,
                  "to_col": 1, "to_row": 1}]},
     "images entry 0: the extension holds 17 characters; an extension holds at most 16"),
    ({"images": [{"data": b"x", "extension": "p" * 65520, "from_col": 0, "from_row": 0,
                  "to_col": 1, "to_row": 1}]},
     "images entry 0: the extension holds 65520 characters; an extension holds at most 16"),
]


@pytest.mark.parametrize("options, message", BAD, ids=[m[:60] for _, m in BAD])
def test_refused_before_anything_is_written(options, message, tmp_path):
    path = tmp_path / "book.xlsx"
    with pytest.raises(OSError) as raised:
        brisk.write_sheet_arrow(DATA, str(path), **options)
    assert str(raised.value) == "Validation error: " + message
    assert not path.exists()


def test_table_names_are_unique_over_the_workbook(tmp_path):
    path = tmp_path / "book.xlsx"
    sheets = [{"data": DATA, "name": name, **table(name=table_name)}
              for name, table_name in (("One", "Sales"), ("Two", "sales"))]
    with pytest.raises(OSError, match="^Validation error: Table name 'sales' is already used$"):
        brisk.write_sheets_arrow(sheets, str(path), 2)
    assert not path.exists()


@pytest.mark.parametrize("data, message", [
    (pa.table({"a": [1], "": [2]}), "tables entry 'Sales': column B has an empty name; a "
                                    "table's columns need names"),
    (pa.table([pa.array([1]), pa.array([2])], names=["Name", "NAME"]),
     "tables entry 'Sales': column B is named 'NAME' like another of its columns; a table's "
     "column names differ ignoring case"),
])
def test_table_header_cells_need_distinct_names(data, message, tmp_path):
    path = tmp_path / "book.xlsx"
    with pytest.raises(OSError) as raised:
        brisk.write_sheet_arrow(data, str(path), **table())
    assert str(raised.value) == "Validation error: " + message
    assert not path.exists()


LONG = "\u00e9" * 32767  # 65534 bytes, 32767 characters


@pytest.mark.parametrize("column, cell, count", [
    (pa.array(["ok", "x" * 40000]), "A3", 40000),
    (pa.array(["ok", "\U0001F600" * 16384], pa.large_string()), "A3", 32768),  # pairs
    (pa.array(["ok", LONG + "e"], pa.string_view()), "A3", 32768),
    (pa.array(["x" * 40000, "y"]).dictionary_encode(), "A2", 40000),
])
def test_long_arrow_texts_fail_with_their_cell(column, cell, count, tmp_path):
    path = tmp_path / "book.xlsx"
    with pytest.raises(OSError) as raised:
        brisk.write_sheet_arrow(pa.table({"t": column}), str(path))
    assert str(raised.value) == (f"Validation error: Cell {cell} holds {count} characters; "
                                 "a cell holds at most 32767")
    assert not path.exists()


def test_long_list_texts_and_header_names_fail_with_their_cell(tmp_path):
    path = tmp_path / "book.xlsx"
    with pytest.raises(OSError, match="^Validation error: Cell B3 holds 40000 characters; a "
                                      "cell holds at most 32767$"):
        brisk.write_sheet({"a": [1, 2], "b": ["x", "y" * 40000]}, str(path))
    with pytest.raises(OSError, match="^Validation error: Cell B4 holds 32768 characters; a "
                                      "cell holds at most 32767$"):
        brisk.write_sheet_arrow(pa.table({"a": [1], "x" * 32768: [2]}), str(path),
                                data_start_row=4)
    assert not path.exists()


def test_texts_at_the_limit_are_written():
    data = pa.table({"t": [LONG, "\U0001F600" * 16383 + "x", "x" * 32767]})
    cells = [row[0].value for row in load_openpyxl(
        brisk.write_sheet_arrow_to_bytes(data)).active.iter_rows(min_row=2)]
    assert cells == data.column("t").to_pylist()


BAD_UTF8 = pa.array([b"ok", b"\xff\xfe"], pa.binary()).view(pa.string())


@pytest.mark.parametrize("column, row", [
    (BAD_UTF8, 3),
    (pa.array([b"caf\xc3\xa9", b"\xc3"], pa.binary()).view(pa.string()), 3),  # cut short
    (pa.array([b"\xed\xa0\x80"], pa.binary()).view(pa.string()), 2),  # a surrogate
    (pa.array([b"\xc0\xaf", b"x"], pa.binary()).view(pa.string()), 2),  # overlong
    (pa.array([b"\xff" * 40], pa.large_binary()).view(pa.large_string()), 2),
    (pa.DictionaryArray.from_arrays(pa.array([1, 0]), BAD_UTF8), 2),
])
@pytest.mark.parametrize("to_file", [True, False])
def test_text_that_is_not_utf8_is_a_value_error(column, row, to_file, tmp_path):
    # The row is the sheet row: the header takes row 1.
    data = pa.table({"name": column})
    path = tmp_path / "book.xlsx"
    with pytest.raises(ValueError) as raised:
        if to_file:
            brisk.write_sheet_arrow(data, str(path))
        else:
            brisk.write_sheet_arrow_to_bytes(data)
    assert str(raised.value) == (f"Invalid Arrow data: column 'name' holds text that is not "
                                 f"valid UTF-8 (row {row})")
    assert not path.exists()


def test_a_failing_cell_among_columns_written_alike_is_named_by_its_own_column():
    # Adjacent string columns are written in one run per row; the failure still names its cell.
    data = pa.table({"a": ["x", "y"], "b": ["p", "q"], "c": BAD_UTF8, "d": ["r", "s"]})
    with pytest.raises(ValueError, match=r"^Invalid Arrow data: column 'c' holds text that is "
                                         r"not valid UTF-8 \(row 3\)$"):
        brisk.write_sheet_arrow_to_bytes(data)
    data = pa.table({"a": ["x", "y"], "b": ["p", "q" * 40000], "c": ["r", "s"]})
    with pytest.raises(OSError, match="^Validation error: Cell B3 holds 40000 characters"):
        brisk.write_sheet_arrow_to_bytes(data)


def test_a_column_name_that_is_not_utf8_is_a_value_error(tmp_path):
    # A record batch exports such a name as it stands (a table would decode it first).
    data = pa.record_batch([pa.array([1]), pa.array([2])], schema=pa.schema(
        [pa.field("a", pa.int64()), pa.field(b"\xff\xfe", pa.int64())]))
    path = tmp_path / "book.xlsx"
    with pytest.raises(ValueError, match="^Invalid Arrow data: the name of column B is not "
                                         "valid UTF-8$"):
        brisk.write_sheet_arrow(data, str(path))
    assert not path.exists()


def test_texts_at_the_applications_limits_are_written():
    options = {
        "formulas": [(2, 0, "=" + "1+" * 4095 + "11", None)],
        "hyperlinks": [(2, 1, "https://example.com/" + "a" * 2059, "link")],
        "data_validations": [{**RANGE, "type": "list", "items": ["x"], "error_title": "t" * 32,
                              "error_message": "\U0001F600" * 127 + "m"}],
        "images": [{"data": b"x", "extension": "p" * 16, "from_col": 0, "from_row": 0,
                    "to_col": 1, "to_row": 1}],
        "sheet_name": "\U0001F600" * 15 + "s",
    }
    book = parts(brisk.write_sheet_arrow_to_bytes(DATA, **options))
    assert "xl/media/image1." + "p" * 16 in book
    assert '<f>' + "1+" * 4095 + "11</f>" in book["xl/worksheets/sheet1.xml"]


# The built-in cell formats every workbook has, before those the options register.
BUILTIN_CELL_FORMATS = 11


def distinct_styles(count):
    return [{"row": 2 + i // 2, "col": i % 2, "font": {"size": 8 + i / 1000}} for i in range(count)]


def test_cell_formats_up_to_the_limit_are_written():
    rows = pa.table({"a": list(range(40_000)), "b": list(range(40_000))})
    xlsx = brisk.write_sheet_arrow_to_bytes(rows, cell_styles=distinct_styles(64_000 - BUILTIN_CELL_FORMATS))
    assert '<cellXfs count="64000">' in parts(xlsx)["xl/styles.xml"]


def test_one_cell_format_more_than_a_workbook_holds_names_its_entry(tmp_path):
    rows = pa.table({"a": list(range(40_000)), "b": list(range(40_000))})
    styles = distinct_styles(64_000 - BUILTIN_CELL_FORMATS + 1)
    path = tmp_path / "book.xlsx"
    with pytest.raises(OSError) as raised:
        brisk.write_sheet_arrow(rows, path, cell_styles=styles)
    last = styles[-1]
    assert str(raised.value) == (f"Validation error: cell_styles entry ({last['row']}, "
                                 f"{last['col']}) needs cell format 64001; a workbook holds at "
                                 "most 64000")
    assert not path.exists()


def test_header_content_cells_go_left_to_right():
    xlsx = brisk.write_sheet_arrow_to_bytes(DATA, data_start_row=3,
                                            header_content=[(1, 3, "d"), (1, 0, "a"), (2, 1, "b")])
    assert '<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="D1" ' in sheet_xml(xlsx)


def test_valid_edge_values_are_written():
    options = {
        "merge_cells": [(1, 0, 1, 1), (2, 0, 3, 0), (MAX_ROW, MAX_COL, MAX_ROW, MAX_COL)],
        "zoom_scale": 400, "row_heights": {2: 409.0, 3: 0.0}, "default_row_height": 0.0,
        "column_widths": {"a": 255, "b": "1785px"}, "hidden_rows": [MAX_ROW],
        "hidden_columns": [MAX_COL], "freeze_rows": MAX_ROW - 1, "freeze_cols": MAX_COL,
        "tab_color": "#00ff00", "hyperlinks": [(MAX_ROW, MAX_COL, "https://example.com", None)],
        "tables": [{"name": "\\Sales.2024_q1", "display_name": "Ventes_été", "start_row": 1,
                    "start_col": 0}],
        "data_validations": [{**RANGE, "type": "list", "items": ["x" * 127, "y" * 127]}],
        "sheet_name": "Histories",
    }
    xlsx = brisk.write_sheet_arrow_to_bytes(DATA, **options)
    xml = sheet_xml(xlsx)
    assert '<tabColor rgb="FF00FF00"/>' in xml
    assert 'zoomScale="400"' in xml
    assert '<mergeCell ref="XFD1048576:XFD1048576"/>' in xml
    assert load_openpyxl(xlsx).active.title == "Histories"


# Every colour is written as the file format holds it: eight upper-case digits of ARGB, a
# six-digit colour opaque.
@pytest.mark.parametrize("given, written", [("FF00FF00", "FF00FF00"), ("00ff00", "FF00FF00"),
                                             ("#FF00FF00", "FF00FF00"), ("#abcdef", "FFABCDEF"),
                                             ("80abcdef", "80ABCDEF")])
def test_colours_are_written_as_eight_argb_digits(given, written):
    xlsx = brisk.write_sheet_arrow_to_bytes(DATA, tab_color=given,
                                            **styled(font={"color": given}))
    assert f'<tabColor rgb="{written}"/>' in sheet_xml(xlsx)
    assert f'<color rgb="{written}"/>' in parts(xlsx)["xl/styles.xml"]


@pytest.mark.parametrize("given, written", [("FF336699", "336699"), ("#336699", "336699"),
                                             ("80abcdef", "ABCDEF")])
def test_chart_colours_are_six_digits(given, written):
    xlsx = brisk.write_sheet_arrow_to_bytes(DATA, **chart(title="t", title_color=given))
    assert f'<a:srgbClr val="{written}"/>' in parts(xlsx)["xl/charts/chart1.xml"]


def test_one_colour_in_two_spellings_is_one_font():
    xlsx = brisk.write_sheet_arrow_to_bytes(DATA, cell_styles=[
        {"row": 2, "col": 0, "font": {"color": "#ff0000"}},
        {"row": 3, "col": 0, "font": {"color": "FFFF0000"}}])
    assert parts(xlsx)["xl/styles.xml"].count('<color rgb="FFFF0000"/>') == 1


# One rule decides what reads as a cell reference, for table names and for sheet names in
# chart formulas: A1 to XFD1048576 and R1C1 forms do; A0 and ZZZ1 are past the grid and do not.
@pytest.mark.parametrize("name, is_reference", [
    ("A1", True), ("xfd1048576", True), ("R1C1", True), ("rc", True),
    ("A0", False), ("ZZZ1", False), ("XFE1", False), ("A1048577", False), ("Sales", False)])
def test_one_rule_for_what_reads_as_a_cell_reference(name, is_reference):
    data = pa.table({"x": [1, 2], "y": [3, 4]})
    tables = [{"name": name, "start_row": 1, "start_col": 0}]
    if is_reference:
        with pytest.raises(brisk.ValidationError, match="it reads as a cell reference"):
            brisk.write_sheet_arrow_to_bytes(data, tables=tables)
    else:
        brisk.write_sheet_arrow_to_bytes(data, tables=tables)
    chart = {"chart_type": "column", "data_range": (1, 0, 2, 1), "from_col": 3, "from_row": 0,
             "to_col": 8, "to_row": 10}
    xml = parts(brisk.write_sheet_arrow_to_bytes(data, sheet_name=name, charts=[chart]))[
        "xl/charts/chart1.xml"]
    quoted, bare = f">'{name}'!$B$2:$B$3<", f">{name}!$B$2:$B$3<"
    assert (quoted in xml, bare in xml) == (is_reference, not is_reference)
