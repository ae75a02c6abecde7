"""A value whose own conversion code raises: every option dict treats an ordinary exception like
a value of the wrong type (the key is ignored, the element dropped, or a strict key raises it),
while running out of memory or an interrupt always ends the call with that exception."""
import pyarrow as pa
import pytest

import brisk


class Raises:
    """A number whose conversion (__index__, __float__) raises `error`."""

    def __init__(self, error):
        self.error = error

    def __index__(self):
        raise self.error("no number here")

    def __float__(self):
        raise self.error("no number here")

    def __str__(self):
        return "unreadable"


TABLE = pa.table({"a": [1, 2, 3], "b": [4.0, 5.0, 6.0]})
CHART = {"chart_type": "bar", "start_row": 1, "start_col": 0, "end_row": 3, "end_col": 1,
         "from_col": 3, "from_row": 1, "to_col": 8, "to_row": 15}
PICTURE = {"data": b"\x89PNG\r\n\x1a\n", "extension": "png",
           "from_col": 3, "from_row": 1, "to_col": 5, "to_row": 6}
TABLE_DICT = {"name": "T", "start_row": 1, "start_col": 0}
TOP10 = {"start_row": 2, "start_col": 0, "end_row": 4, "end_col": 0, "rule_type": "top10",
         "rank": 2}
VALIDATION = {"start_row": 2, "start_col": 0, "end_row": 4, "end_col": 0,
              "type": "whole_number", "min": 1, "max": 9}
CELL_STYLE = {"row": 2, "col": 0, "font": {"bold": True}, "alignment": {"horizontal": "left"}}


def write(**options):
    return brisk.write_sheet_arrow_to_bytes(TABLE, **options)


def write_sheets(tmp_path, **sheet):
    path = tmp_path / "book.xlsx"
    brisk.write_sheets_arrow([{"data": TABLE, "name": "S", **sheet}], str(path), 1)
    return path.read_bytes()


def merged(dict_, key, value):
    inner = {**dict_[key], **value} if isinstance(dict_.get(key), dict) else value
    return {**dict_, key: inner}


# How a call reads an unreadable value, and the call it must then equal. Every call takes
# the value `v` and pytest's tmp_path `p`.
READ_AS_WRONG_TYPE = {
    "chart lenient key ignored": (
        lambda v, p: write(charts=[{**CHART, "axis_min": v}]), lambda p: write(charts=[CHART])),
    "chart required key drops the chart": (
        lambda v, p: write(charts=[{**CHART, "from_col": v}]), lambda p: write(charts=[])),
    "picture anchor drops the picture": (
        lambda v, p: write(images=[{**PICTURE, "to_row": v}]), lambda p: write(images=[])),
    "picture byte drops the picture": (
        lambda v, p: write(images=[{**PICTURE, "data": [137, v]}]), lambda p: write(images=[])),
    "table lenient end ignored": (
        lambda v, p: write(tables=[{**TABLE_DICT, "end_row": v}]),
        lambda p: write(tables=[TABLE_DICT])),
    "table required key drops the table": (
        lambda v, p: write(tables=[{**TABLE_DICT, "start_col": v}]), lambda p: write(tables=[])),
    "conditional format strict key drops the rule": (
        lambda v, p: write(conditional_formats=[{**TOP10, "priority": v}]),
        lambda p: write(conditional_formats=[])),
    "conditional format kind key drops the rule": (
        lambda v, p: write(conditional_formats=[{**TOP10, "rank": v}]),
        lambda p: write(conditional_formats=[])),
    "validation bound drops the rule": (
        lambda v, p: write(data_validations=[{**VALIDATION, "max": v}]),
        lambda p: write(data_validations=[])),
    "cell style font size ignored": (
        lambda v, p: write(cell_styles=[merged(CELL_STYLE, "font", {"size": v})]),
        lambda p: write(cell_styles=[CELL_STYLE])),
    "cell style rotation ignored": (
        lambda v, p: write(cell_styles=[merged(CELL_STYLE, "alignment", {"text_rotation": v})]),
        lambda p: write(cell_styles=[CELL_STYLE])),
    "column width dropped": (
        lambda v, p: write(column_widths={"a": v}), lambda p: write(column_widths={})),
    "sheet dict lenient key ignored": (
        lambda v, p: write_sheets(p, freeze_rows=v), lambda p: write_sheets(p)),
    "sheet dict set of hidden rows ignored": (
        lambda v, p: write_sheets(p, hidden_rows={1, v}), lambda p: write_sheets(p)),
    "sheet dict to bytes lenient key ignored": (
        lambda v, p: brisk.write_sheets_arrow_to_bytes([{"data": TABLE, "freeze_rows": v}]),
        lambda p: brisk.write_sheets_arrow_to_bytes([{"data": TABLE}])),
    "sheet dict merge range skipped": (
        lambda v, p: write_sheets(p, merge_cells=[(1, 0, v, 1), (2, 0, 3, 1)]),
        lambda p: write_sheets(p, merge_cells=[(2, 0, 3, 1)])),
}

# Keys whose wrong type raises: the exception reaches the caller as it is.
RAISED = {
    "cell style row": lambda v, p: write(cell_styles=[{**CELL_STYLE, "row": v}]),
    "sheet dict row height": lambda v, p: write_sheets(p, row_heights={1: v}),
}


@pytest.mark.parametrize("call, same_as", READ_AS_WRONG_TYPE.values(), ids=READ_AS_WRONG_TYPE)
def test_ordinary_exception_counts_as_wrong_type(tmp_path, call, same_as):
    assert call(Raises(RuntimeError), tmp_path) == same_as(tmp_path)


@pytest.mark.parametrize("call", RAISED.values(), ids=RAISED)
def test_strict_key_passes_the_exception_on(tmp_path, call):
    with pytest.raises(RuntimeError, match="no number here"):
        call(Raises(RuntimeError), tmp_path)


@pytest.mark.parametrize("error", [MemoryError, KeyboardInterrupt])
@pytest.mark.parametrize(
    "call", [call for call, _ in READ_AS_WRONG_TYPE.values()] + list(RAISED.values()),
    ids=list(READ_AS_WRONG_TYPE) + list(RAISED))
def test_memory_and_interrupts_end_the_call(tmp_path, call, error):
    with pytest.raises(error, match="no number here"):
        call(Raises(error), tmp_path)


@pytest.mark.parametrize("error", [MemoryError, KeyboardInterrupt])
def test_dict_api_value_conversion_ends_the_call(tmp_path, error):
    with pytest.raises(error):
        brisk.write_sheet({"a": [Raises(error)]}, str(tmp_path / "book.xlsx"))


def test_dict_api_value_conversion_error_falls_back_to_text(tmp_path):
    unreadable, text = tmp_path / "unreadable.xlsx", tmp_path / "text.xlsx"
    brisk.write_sheet({"a": [Raises(RuntimeError)]}, str(unreadable))
    brisk.write_sheet({"a": ["unreadable"]}, str(text))
    assert unreadable.read_bytes() == text.read_bytes()
