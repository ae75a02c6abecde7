"""header_style, dtype_formats and float_precision: the header cells' one registered style and
the number formats columns get by their Arrow type, read back with openpyxl."""
import datetime
import decimal
import io
import re

import pyarrow as pa
import pytest

import brisk
from conftest import load_openpyxl, parts, sheet_data, sheet_xml

DATA = pa.table({"id": [1, 2], "price": [1.5, 22.25], "name": ["a", "b"]})
HEADER_STYLE = {
    "font": {"bold": True, "italic": True, "size": 12, "color": "#FFC00000", "name": "Arial"},
    "fill": {"pattern": "solid", "fg_color": "FFDDEBF7"},
    "border": {"bottom": {"style": "medium", "color": "FF000000"}},
    "alignment": {"horizontal": "center", "wrap_text": True},
    "number_format": "@",
}


# The four Arrow functions, each writing `table` with `options` and returning the bytes.
def sheet_arrow(table, **options):
    target = io.BytesIO()
    brisk.write_sheet_arrow(table, target, **options)
    return target.getvalue()


def sheets_arrow(table, **options):
    target = io.BytesIO()
    brisk.write_sheets_arrow([{"data": table, "name": "Sheet1", **options}], target, 1)
    return target.getvalue()


WRITERS = {
    "write_sheet_arrow": sheet_arrow,
    "write_sheet_arrow_to_bytes": brisk.write_sheet_arrow_to_bytes,
    "write_sheets_arrow": sheets_arrow,
    "write_sheets_arrow_to_bytes":
        lambda table, **options: brisk.write_sheets_arrow_to_bytes([{"data": table, **options}]),
}


def cell_xf_count(xlsx):
    return int(re.search(r'<cellXfs count="(\d+)"', parts(xlsx)["xl/styles.xml"]).group(1))


def row_indexes(xlsx, row):
    """The s attribute of every cell of `row`, None for a cell without one."""
    cells = re.findall(rf'<c r="[A-Z]+{row}"( s="(\d+)")?', sheet_data(sheet_xml(xlsx)))
    return [int(index) if index else None for _, index in cells]


# ---- header_style ------------------------------------------------------------------------------

@pytest.mark.parametrize("write", WRITERS.values(), ids=WRITERS)
def test_header_style_styles_every_header_cell(write):
    sheet = load_openpyxl(write(DATA, header_style=HEADER_STYLE)).active
    for cell in sheet[1]:
        assert (cell.font.b, cell.font.i, cell.font.sz, cell.font.name) == (True, True, 12, "Arial")
        assert cell.font.color.rgb == "FFC00000"
        assert (cell.fill.fill_type, cell.fill.fgColor.rgb) == ("solid", "FFDDEBF7")
        assert (cell.border.bottom.style, cell.border.bottom.color.rgb) == ("medium", "FF000000")
        assert (cell.alignment.horizontal, cell.alignment.wrap_text) == ("center", True)
        assert cell.number_format == "@"
    # The data rows keep their own look.
    assert [cell.font.b for cell in sheet[2]] == [False, False, False]


def test_header_style_is_one_cell_format_for_all_header_cells():
    wide = pa.table({f"c{i}": [i] for i in range(40)})
    plain = brisk.write_sheet_arrow_to_bytes(wide)
    styled = brisk.write_sheet_arrow_to_bytes(wide, header_style=HEADER_STYLE)
    assert cell_xf_count(styled) == cell_xf_count(plain) + 1
    assert set(row_indexes(styled, 1)) == {cell_xf_count(plain)}


@pytest.mark.parametrize("style, bold, index", [
    ({"font": {"italic": True}}, False, 11),  # its own font, without the bold
    ({"font": {"bold": True, "size": 11, "name": "Calibri"}}, True, 2),  # equal to the built-in
    ({}, False, 0),  # an empty style is the default format
])
def test_header_style_replaces_styled_headers_bold(style, bold, index):
    xlsx = brisk.write_sheet_arrow_to_bytes(DATA, styled_headers=True, header_style=style)
    assert row_indexes(xlsx, 1) == [index] * 3
    assert [cell.font.b for cell in load_openpyxl(xlsx).active[1]] == [bold] * 3


def test_header_style_follows_the_header_row_and_tables_insert_it():
    xlsx = brisk.write_sheet_arrow_to_bytes(
        pa.table({"id": [1, 2, 3, 4], "price": [1.5, 2.5, 3.5, 4.5]}),
        data_start_row=2, header_content=[(1, 0, "Report")], header_style={"font": {"italic": True}},
        tables=[{"name": "Lower", "start_row": 5, "start_col": 0}],
        cell_styles=[{"row": 5, "col": 1, "font": {"bold": True}}])
    sheet = load_openpyxl(xlsx).active
    assert sheet["A1"].value == "Report" and not sheet["A1"].font.i
    assert [(cell.value, cell.font.i) for cell in sheet[2]] == [("id", True), ("price", True)]
    # The table's own header row: the header style, where no cell style names the cell.
    assert [(cell.value, cell.font.i, cell.font.b) for cell in sheet[5]] == [
        ("id", True, False), ("price", False, True)]
    assert [cell.font.i for cell in sheet[3]] == [False, False]


def test_without_header_style_table_header_rows_keep_no_style():
    xlsx = brisk.write_sheet_arrow_to_bytes(DATA, styled_headers=True,
                                            tables=[{"name": "T", "start_row": 3, "start_col": 0}])
    assert row_indexes(xlsx, 1) == [2, 2, 2]
    assert row_indexes(xlsx, 3) == [None, None, None]


@pytest.mark.parametrize("style, error, message", [
    ({"font": "bold"}, TypeError, "'str' object is not an instance of 'dict'"),
    ({"font": {"bold": 1}}, TypeError, "'int' object is not an instance of 'bool'"),
    ({"fill": {"pattern": "solid", "fg_color": "yellow"}}, ValueError,
     "Validation error: header_style: fill fg_color 'yellow' is not a colour of 6 or 8 "
     "hexadecimal digits"),
    ({"number_format": "currencyy"}, ValueError,
     "Validation error: header_style: number_format 'currencyy' is not a number format "
     "(did you mean 'currency'?)"),
])
@pytest.mark.parametrize("write", [brisk.write_sheet_arrow_to_bytes,
                                   WRITERS["write_sheets_arrow_to_bytes"]])
def test_header_style_refusals(write, style, error, message):
    with pytest.raises(error, match=re.escape(message)):
        write(DATA, header_style=style)


@pytest.mark.parametrize("call", [
    lambda: brisk.write_sheet_arrow_to_bytes(DATA, header_style=[("font", {})]),
    lambda: brisk.write_sheets_arrow_to_bytes([{"data": DATA, "header_style": "bold"}]),
])
def test_header_style_must_be_a_dict(call):
    with pytest.raises(TypeError, match="is not an instance of 'dict'"):
        call()


# ---- dtype_formats -----------------------------------------------------------------------------

DAY = datetime.date(2024, 3, 9)
# Arrow type, a value, the dtype_formats key, and what a column of that type shows without it.
KINDS = [
    (pa.int8(), 7, "integer", "General"),
    (pa.uint64(), 2**40, "integer", "General"),
    (pa.float16(), 1.5, "float", "General"),
    (pa.float32(), 1.5, "float", "General"),
    (pa.float64(), 1.5, "float", "General"),
    (pa.decimal32(5, 2), decimal.Decimal("1.25"), "decimal", "General"),
    (pa.decimal128(20, 4), decimal.Decimal("1.2500"), "decimal", "General"),
    (pa.decimal256(40, 2), decimal.Decimal("1.25"), "decimal", "General"),
    (pa.date32(), DAY, "date", "mm-dd-yy"),
    (pa.date64(), DAY, "date", "mm-dd-yy"),
    (pa.timestamp("us"), datetime.datetime(2024, 3, 9, 10, 30), "datetime", "yyyy-mm-dd hh:mm:ss"),
    (pa.timestamp("s", tz="UTC"), datetime.datetime(2024, 3, 9, 10, 30), "datetime",
     "yyyy-mm-dd hh:mm:ss"),
    (pa.time32("s"), datetime.time(10, 30), "time", "h:mm:ss"),
    (pa.time64("ns"), datetime.time(10, 30), "time", "h:mm:ss"),
    (pa.bool_(), True, "boolean", "General"),
    (pa.string(), "x", "text", "General"),
    (pa.large_string(), "x", "text", "General"),
    (pa.string_view(), "x", "text", "General"),
    (pa.dictionary(pa.int32(), pa.string()), "x", "text", "General"),
    (pa.dictionary(pa.int8(), pa.float64()), 1.5, "float", "General"),
]
ALL_KINDS = ["integer", "float", "decimal", "date", "datetime", "time", "boolean", "text"]


def one_column(arrow_type, value):
    return pa.table({"c": pa.array([value, value], arrow_type)})


@pytest.mark.parametrize("arrow_type, value, kind, usual", KINDS, ids=[str(k[0]) for k in KINDS])
def test_dtype_formats_format_columns_by_their_type(arrow_type, value, kind, usual):
    table = one_column(arrow_type, value)
    # Every kind gets a code of its own, so each column shows which entry it took.
    codes = {name: f'0.{"0" * (position + 1)}"{name}"' for position, name in
             enumerate(ALL_KINDS)}
    for write in WRITERS.values():
        sheet = load_openpyxl(write(table, dtype_formats=codes)).active
        assert [sheet.cell(row, 1).number_format for row in (2, 3)] == [codes[kind]] * 2
    assert load_openpyxl(brisk.write_sheet_arrow_to_bytes(table)).active["A2"].number_format == usual


def test_column_formats_win_over_dtype_formats_over_float_precision():
    table = pa.table({"a": [1.5], "b": [1.5], "c": [1.5], "n": [1],
                      "d": pa.array([decimal.Decimal("1.5")], pa.decimal128(4, 1))})
    xlsx = brisk.write_sheet_arrow_to_bytes(
        table, column_formats={"a": "currency"}, dtype_formats={"integer": "thousands"},
        float_precision=3)
    assert [cell.number_format for cell in load_openpyxl(xlsx).active[2]] == [
        "$#,##0.00", "0.000", "0.000", "#,##0", "0.000"]
    xlsx = brisk.write_sheet_arrow_to_bytes(table, column_formats={"a": "currency"},
                                            dtype_formats={"float": "percentage"},
                                            float_precision=3)
    assert [cell.number_format for cell in load_openpyxl(xlsx).active[2]] == [
        "$#,##0.00", "0%", "0%", "General", "0.000"]


@pytest.mark.parametrize("precision, code", [
    (0, "0"), (1, "0.0"), (2, "0.00"), (4, "0.0000"), (15, "0." + "0" * 15)])
def test_float_precision_gives_float_and_decimal_columns_that_many_decimals(precision, code):
    table = pa.table({"f": [1.25], "d": pa.array([decimal.Decimal("1.25")], pa.decimal64(6, 2)),
                      "n": [3], "s": ["x"]})
    for write in WRITERS.values():
        row = load_openpyxl(write(table, float_precision=precision)).active[2]
        assert [cell.number_format for cell in row] == [code, code, "General", "General"]


def test_formats_by_type_name_formats_and_share_cell_formats_with_column_formats():
    table = pa.table({"a": [1.5], "b": [2.5], "c": [3.5]})
    by_type = brisk.write_sheet_arrow_to_bytes(table, dtype_formats={"float": "Currency"})
    by_name = brisk.write_sheet_arrow_to_bytes(
        table, column_formats={"a": "currency", "b": "currency", "c": "currency"})
    assert parts(by_type) == parts(by_name)
    assert row_indexes(by_type, 2) == [4, 4, 4]  # the built-in currency format
    assert parts(brisk.write_sheet_arrow_to_bytes(table, float_precision=2)) == parts(
        brisk.write_sheet_arrow_to_bytes(table, dtype_formats={"float": "0.00"}))


def test_the_new_options_left_at_their_defaults_change_nothing():
    table = pa.table({"a": [1.5], "t": pa.array([datetime.time(1, 2)], pa.time32("s"))})
    plain = brisk.write_sheet_arrow_to_bytes(table, styled_headers=True, auto_width=True)
    assert parts(brisk.write_sheet_arrow_to_bytes(
        table, styled_headers=True, auto_width=True, header_style=None, dtype_formats={},
        float_precision=None)) == parts(plain)
    assert parts(brisk.write_sheets_arrow_to_bytes(
        [{"data": table, "styled_headers": True, "auto_width": True, "dtype_formats": {}}])) == \
        parts(plain)


def widths(xlsx):
    return [float(width) for width in re.findall(r'<col [^>]*width="([^"]+)"', sheet_xml(xlsx))]


def test_auto_widths_measure_numbers_in_the_format_their_type_gives():
    table = pa.table({"f": [12345.5], "n": [123456789], "day": [DAY]})
    by_type = brisk.write_sheet_arrow_to_bytes(
        table, auto_width=True, float_precision=10,
        dtype_formats={"integer": "#,##0.00", "date": "dddd, mmmm d, yyyy"})
    by_name = brisk.write_sheet_arrow_to_bytes(
        table, auto_width=True, column_formats={"f": "0.0000000000", "n": "#,##0.00",
                                                "day": "dddd, mmmm d, yyyy"})
    plain = brisk.write_sheet_arrow_to_bytes(table, auto_width=True)
    assert widths(by_type) == widths(by_name)
    # "12345.5000000000", "123,456,789.00" and "Wednesday, September 9, 2024" are wider than
    # what the plain columns show.
    assert [a > b for a, b in zip(widths(by_type), widths(plain))] == [True, True, True]
    assert widths(by_type)[0] == pytest.approx(16 * 1.2 + 2)


@pytest.mark.parametrize("precision", [-1, 16, 1000])
@pytest.mark.parametrize("write", WRITERS.values(), ids=WRITERS)
def test_float_precision_outside_0_to_15_is_refused(write, precision):
    with pytest.raises(brisk.ValidationError) as refused:
        write(DATA, float_precision=precision)
    assert str(refused.value) == \
        f"Validation error: float_precision {precision} is outside 0 to 15"


def test_a_format_code_of_letters_only_is_refused_when_a_column_takes_it():
    with pytest.raises(brisk.ValidationError,
                       match=r"^Validation error: dtype_formats entry 'float': 'decimall' is not a "
                             r"number format \(did you mean 'decimal2'\?\)$") as refused:
        brisk.write_sheet_arrow_to_bytes(DATA, dtype_formats={"float": "decimall"})
    assert refused.value.option == "dtype_formats"


@pytest.mark.parametrize("call", [
    lambda: brisk.write_sheet_arrow_to_bytes(DATA, dtype_formats=[("float", "0.0")]),
    lambda: brisk.write_sheet_arrow_to_bytes(DATA, dtype_formats={"float": 2}),
    lambda: brisk.write_sheets_arrow_to_bytes([{"data": DATA, "dtype_formats": {"float": 2}}]),
])
def test_dtype_formats_is_a_dict_of_texts(call):
    with pytest.raises(TypeError):
        call()


def test_float_precision_of_the_wrong_type():
    with pytest.raises(TypeError, match="argument 'float_precision'"):
        brisk.write_sheet_arrow_to_bytes(DATA, float_precision="2")
    # A sheet dict ignores it, as it ignores other numbers of the wrong type.
    assert parts(brisk.write_sheets_arrow_to_bytes([{"data": DATA, "float_precision": "2"}])) == \
        parts(brisk.write_sheets_arrow_to_bytes([{"data": DATA}]))


def test_an_unknown_kind_is_ignored_and_the_known_ones_apply():
    # Strict mode refuses it instead (test_strict.py).
    xlsx = brisk.write_sheet_arrow_to_bytes(DATA, dtype_formats={"floats": "0.0", "integer": "0"})
    assert [cell.number_format for cell in load_openpyxl(xlsx).active[2]] == [
        "0", "General", "General"]
