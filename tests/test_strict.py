"""strict=True: everything the lenient rules would ignore raises ValueError naming it, in all
six functions; without it nothing changes."""
import io

import pyarrow as pa
import pytest

import brisk
from conftest import parts

T = pa.table({"a": [1.5, 2.5], "b": ["x", "y"]})
ANCHOR = {"from_col": 3, "from_row": 0, "to_col": 6, "to_row": 8}
CHART = {"chart_type": "column", "data_range": (1, 0, 2, 0), **ANCHOR}
TABLE = {"name": "T", "start_row": 1, "start_col": 0}


def one(**options):
    return lambda strict: brisk.write_sheet_arrow_to_bytes(T, strict=strict, **options)


def sheet(**keys):
    return lambda strict: brisk.write_sheets_arrow_to_bytes([{"data": T, **keys}], strict=strict)


def to_file(**keys):
    return lambda strict: brisk.write_sheets_arrow([{"data": T, "name": "S", **keys}],
                                                   io.BytesIO(), 1, strict=strict)


# Each lenient rule: a call that it lets through, and what strict mode says instead.
LENIENT = {
    "unknown sheet-dict key": (
        sheet(freez_rows=1),
        "sheet dict key 'freez_rows' is not one brisk reads (did you mean 'freeze_rows'?)"),
    "header_content in a sheet dict": (
        to_file(header_content=[(1, 0, "x")]), "sheet dict key 'header_content' is not one"),
    "sheet-dict flag of the wrong type": (
        sheet(auto_filter=1), "sheet dict key 'auto_filter': 'int' object is not an instance"),
    "sheet-dict count of the wrong type": (
        sheet(freeze_rows="1"), "sheet dict key 'freeze_rows': "),
    "sheet-dict hidden columns as a list": (
        sheet(hidden_columns=[1]), "sheet dict key 'hidden_columns': 'list' object is not an"),
    "sheet-dict list item of the wrong shape": (
        sheet(merge_cells=[(1, 0, 1, 1), "x"]),
        "merge_cells item 1: 'str' object is not an instance of 'tuple'"),
    "sheet-dict list item that is no dict": (
        sheet(tables=[TABLE, 5]), "tables item 1 is a 'int', not a dict"),
    "sheet-dict width key that is no str": (
        sheet(column_widths={1: 10}), "column_widths has a key that is not a str"),
    "unreadable width": (
        one(column_widths={"a": "wide"}), "column_widths value 'wide' is not a width"),
    "width that is no number": (
        one(column_widths={"a": None}), "column_widths entry 'a' is not a width"),
    "empty format code": (one(column_formats={"a": ""}), "column_formats entry 'a' is empty"),
    "format for a column the data lacks": (
        one(column_formats={"zz": "0.0"}),
        "column_formats names the column 'zz', which the data does not have (its columns: "
        "'a', 'b')"),
    "width for a column the data lacks": (
        sheet(column_widths={"zz": 3}), "column_widths names the column 'zz'"),
    "header content on the header row": (
        one(header_content=[(1, 0, "x")]),
        "header_content entry (1, 0) is not above the header row 1"),
    "rejected chart": (one(charts=[{**CHART, "chart_type": "donut"}]),
                       "a chart is left out: Invalid chart type"),
    "unknown chart key": (one(charts=[{**CHART, "titel": "x"}]),
                          "chart key 'titel' is not one brisk reads (did you mean 'title'?)"),
    "chart text of the wrong type": (one(charts=[{**CHART, "title": 5}]), "chart key 'title': "),
    "unreadable picture": (one(images=[{"path": "/no/such/picture.png", **ANCHOR}]),
                           "a picture is left out"),
    "unknown picture key": (one(images=[{"data": b"\x89PNG", "extension": "png", "scale": 2,
                                         **ANCHOR}]), "picture key 'scale' is not one"),
    "unknown table key": (one(tables=[{**TABLE, "stripes": True}]), "table key 'stripes'"),
    "unknown validation type": (
        one(data_validations=[{"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 0,
                               "type": "date"}]), "a data validation is left out"),
    "unknown validation key": (
        one(data_validations=[{"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 0,
                               "type": "list", "items": ["a"], "dropdown": False}]),
        "data validation key 'dropdown' is not one brisk reads"),
    "unknown conditional-format key": (
        one(conditional_formats=[{"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 0,
                                  "rule_type": "data_bar", "color": "FF0000", "colour": "x"}]),
        "conditional format key 'colour'"),
    "unknown conditional-format rule": (
        one(conditional_formats=[{"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 0,
                                  "rule_type": "icon_set"}]), "a conditional format is left out"),
    "unknown cell-style key": (one(cell_styles=[{"row": 2, "col": 0, "colour": "FF0000"}]),
                               "cell style key 'colour'"),
    "unknown font key": (one(cell_styles=[{"row": 2, "col": 0, "font": {"colour": "FF0000"}}]),
                         "font key 'colour' is not one brisk reads (did you mean 'color'?)"),
    "font size of the wrong type": (
        one(cell_styles=[{"row": 2, "col": 0, "font": {"size": "big"}}]), "font key 'size': "),
    "border side that is no dict": (
        one(cell_styles=[{"row": 2, "col": 0, "border": {"left": "thin"}}]),
        "border key 'left' is not a dict"),
    "unknown dtype_formats kind": (
        one(dtype_formats={"flaot": "0.0"}),
        "dtype_formats key 'flaot' is not a kind of column brisk knows (did you mean 'float'?)"),
    "unknown dtype_formats kind in a sheet dict": (
        sheet(dtype_formats={"floats": "0.0", "int": "0"}), "dtype_formats key 'floats' is not"),
    "empty dtype format": (one(dtype_formats={"float": ""}), "dtype_formats entry 'float' is empty"),
    "unknown header-style key": (
        one(header_style={"fnt": {"bold": True}}),
        "header_style key 'fnt' is not one brisk reads (did you mean 'font'?)"),
    "sheet-dict float_precision of the wrong type": (
        sheet(float_precision=2.0), "sheet dict key 'float_precision': "),
    "list-API chart rejected": (
        lambda strict: brisk.write_sheet({"a": [1]}, io.BytesIO(), strict=strict,
                                         charts=[{**CHART, "chart_type": "donut"}]),
        "a chart is left out"),
    "list-API sheet key unknown": (
        lambda strict: brisk.write_sheets([{"columns": {"a": [1]}, "nam": "x"}], io.BytesIO(), 1,
                                          strict=strict),
        "sheet dict key 'nam' is not one brisk reads (did you mean 'name'?)"),
}


@pytest.mark.parametrize("call, message", LENIENT.values(), ids=LENIENT)
def test_strict_raises_what_the_lenient_rules_ignore(call, message):
    call(False)
    with pytest.raises(ValueError) as refused:
        call(True)
    assert str(refused.value).startswith("strict: " + message)


def test_strict_output_is_the_lenient_output_when_nothing_is_ignored():
    options = {"column_formats": {"a": "decimal2"}, "column_widths": {"b": 12},
               "charts": [CHART], "tables": [TABLE], "freeze_rows": 1,
               "cell_styles": [{"row": 2, "col": 0, "font": {"bold": True}}]}
    assert parts(brisk.write_sheet_arrow_to_bytes(T, strict=True, **options)) == \
        parts(brisk.write_sheet_arrow_to_bytes(T, **options))
    assert parts(brisk.write_sheets_arrow_to_bytes([{"data": T, **options}], strict=True)) == \
        parts(brisk.write_sheets_arrow_to_bytes([{"data": T, **options}]))


@pytest.mark.parametrize("call", [
    lambda: brisk.write_sheet_arrow_to_bytes(T, strict=1),
    lambda: brisk.write_sheets_arrow_to_bytes([{"data": T}], 1, None),
    lambda: brisk.write_sheet({"a": [1]}, io.BytesIO(), strict="yes"),
])
def test_strict_is_a_flag(call):
    with pytest.raises(TypeError, match="^argument 'strict': "):
        call()
