"""The module as Python sees it: exports, doc strings, argument binding and conversion,
errors, and the interpreter lock around the work."""
import inspect
import threading
import time

import numpy as np
import pyarrow as pa
import pytest

import brisk
from conftest import parts, sheet_xml

# The option table the module reads its options by: (name, default, help, in sheet dicts).
SHEET_OPTIONS = ", ".join(
    f"{name}={default}" for name, default, _, _ in brisk._sheet_options) + ", strict=False"
STRICT_HELP = "\n    strict (bool): Raise ValueError for anything that would otherwise be ignored"

WRITE_SHEET_ARROW_HELP = """\
Write Arrow data to an Excel file with advanced formatting options.

Args:
    arrow_data: a pyarrow Table, RecordBatch or RecordBatchReader, a polars or pandas \
DataFrame, or any object with __arrow_c_array__ or __arrow_c_stream__
    filename (str, os.PathLike or binary file object): Output file path or file""" + "".join(
    f"\n    {name} {help_line}" for name, _, help_line, _ in brisk._sheet_options) + STRICT_HELP

# name -> (parameter list, help text)
FUNCTIONS = {
    "write_sheet": (
        "columns, filename, sheet_name=None, charts=None, strict=False",
        "Write dict-based data to Excel.\n\nArgs:\n"
        "    columns (dict): Dictionary of column_name -> list of values\n"
        "    filename (str): Output file path\n"
        "    sheet_name (str, optional): Sheet name\n"
        "    charts (list[dict], optional): Chart definitions" + STRICT_HELP,
    ),
    "write_sheets": ("sheets_data, filename, num_threads, strict=False", ""),
    "write_sheet_arrow": (f"arrow_data, filename, {SHEET_OPTIONS}", WRITE_SHEET_ARROW_HELP),
    "write_sheets_arrow": (
        "arrow_sheets, filename, num_threads, strict=False",
        "Write multiple Arrow tables to Excel with parallel processing.\n\nArgs:\n"
        "    arrow_sheets (list[dict]): List of dicts with keys: data, name, and optional "
        "formatting params\n"
        "    filename (str): Output file path\n"
        "    num_threads (int): Number of parallel threads for XML generation" + STRICT_HELP,
    ),
    "write_sheet_arrow_to_bytes": (
        f"arrow_data, {SHEET_OPTIONS}",
        "Write Arrow data to Excel bytes (in-memory, no file I/O).\n"
        "Returns bytes that can be directly base64 encoded or sent over HTTP.",
    ),
    "write_sheets_arrow_to_bytes": (
        "sheets_data, num_threads=1, strict=False",
        "Write multiple sheets to Excel bytes (in-memory, no file I/O).",
    ),
    "write_groups": (
        "data, by, path_template, num_threads=1, **sheet_options",
        "Write one workbook per distinct value of a column, each with one sheet of that value's "
        "rows.\n\nArgs:\n"
        "    data: a pyarrow Table, RecordBatch or RecordBatchReader, a polars or pandas "
        "DataFrame, or any object with __arrow_c_array__ or __arrow_c_stream__; read once\n"
        "    by (str): the column whose values group the rows\n"
        "    path_template (str or os.PathLike): the workbooks' path, holding the column's name "
        "in braces ('out/{region}.xlsx' for by='region'), which each group's value replaces\n"
        "    num_threads (int): how many workbooks are written at once\n"
        "    **sheet_options: the options of write_sheet_arrow, strict too, the same for every "
        "workbook\n\n"
        "Returns a list of (value, path, rows), one per group, in the order the values first "
        "appear.\n\n"
        "In a path a value is its text (str) with each path separator (/ or \\) and control "
        "character (NUL too) replaced by _, each .. by __, and an empty text or a lone . by _; a "
        "null is null. Two values that come to one name are a ValueError naming both.\n\n"
        "Refused before any file is written: what write_sheet_arrow refuses in the options, a "
        "template without the column's name in braces, a by that names no column, two values "
        "of one name, a folder that does not exist (folders are not made). A group whose write "
        "fails leaves no file: the workbooks of groups finished before it stay, groups not yet "
        "begun are not written, and its exception is raised.",
    ),
}


@pytest.fixture
def table():
    return pa.table({"id": [1, 2, 3], "name": ["a", "b", "c"]})


def test_module_exports_seven_functions_in_order():
    assert brisk.__all__ == list(FUNCTIONS)
    assert brisk.__doc__ == ""
    for name in FUNCTIONS:
        function = getattr(brisk, name)
        assert function.__name__ == name
        assert function.__module__ == "brisk"


def test_the_option_table_has_the_options_in_parameter_order():
    names = [name for name, _, _, _ in brisk._sheet_options]
    assert names[:7] == ["sheet_name", "auto_filter", "freeze_rows", "freeze_cols", "auto_width",
                         "styled_headers", "write_header_row"]
    assert names[-7:] == ["data_start_row", "header_content", "timestamp_zone", "header_style",
                          "dtype_formats", "float_precision", "blocks"]
    assert len(names) == len(set(names)) == 33
    # The help texts say what the options do, not what they once did.
    helps = {name: help_line for name, _, help_line, _ in brisk._sheet_options}
    assert helps["styled_headers"] == "(bool): Apply bold style to headers"
    assert [name for name, _, _, in_dicts in brisk._sheet_options if not in_dicts] == [
        "sheet_name", "header_content"]


@pytest.mark.parametrize("name", FUNCTIONS)
def test_doc_strings_and_signatures(name):
    parameters, help_text = FUNCTIONS[name]
    function = getattr(brisk, name)
    assert function.__text_signature__ == f"({parameters})"
    assert function.__doc__ == (help_text or None)
    signature = inspect.signature(function)
    assert str(signature) == f"({parameters})"
    for parameter in signature.parameters.values():
        assert parameter.kind is (inspect.Parameter.VAR_KEYWORD
                                  if f"**{parameter.name}" in parameters
                                  else inspect.Parameter.POSITIONAL_OR_KEYWORD)


def test_write_sheet_arrow_has_thirty_six_parameters_two_required():
    parameters = inspect.signature(brisk.write_sheet_arrow).parameters.values()
    assert len(parameters) == 36
    assert [p.name for p in parameters if p.default is inspect.Parameter.empty] == [
        "arrow_data", "filename"]


T = pa.table({"a": [1]})


@pytest.mark.parametrize("call, message", [
    (lambda: brisk.write_sheets_arrow([], "x.xlsx", 1, False, 2),
     "write_sheets_arrow() takes from 3 to 4 positional arguments but 5 were given"),
    (lambda: brisk.write_sheets_arrow_to_bytes([], 1, False, 2),
     "write_sheets_arrow_to_bytes() takes from 1 to 3 positional arguments but 4 were given"),
    (lambda: brisk.write_sheet_arrow(*[T] * 37),
     "write_sheet_arrow() takes from 2 to 36 positional arguments but 37 were given"),
    (lambda: brisk.write_sheet_arrow(T, "x.xlsx", color="red"),
     "write_sheet_arrow() got an unexpected keyword argument 'color'"),
    (lambda: brisk.write_sheet_arrow(color="red"),
     "write_sheet_arrow() got an unexpected keyword argument 'color'"),
    (lambda: brisk.write_sheet_arrow(T, "x.xlsx", filename="y.xlsx"),
     "write_sheet_arrow() got multiple values for argument 'filename'"),
    (lambda: brisk.write_sheet_arrow(T),
     "write_sheet_arrow() missing 1 required positional argument: 'filename'"),
    (lambda: brisk.write_sheet_arrow(filename="x.xlsx"),
     "write_sheet_arrow() missing 1 required positional argument: 'arrow_data'"),
    (lambda: brisk.write_sheet(),
     "write_sheet() missing 2 required positional arguments: 'columns' and 'filename'"),
    (lambda: brisk.write_sheets_arrow(),
     "write_sheets_arrow() missing 3 required positional arguments: "
     "'arrow_sheets', 'filename', and 'num_threads'"),
    (lambda: brisk.write_sheets_arrow([], "x.xlsx"),
     "write_sheets_arrow() missing 1 required positional argument: 'num_threads'"),
    (lambda: brisk.write_sheets(num_threads=1),
     "write_sheets() missing 2 required positional arguments: 'sheets_data' and 'filename'"),
    (lambda: brisk.write_groups(T),
     "write_groups() missing 2 required positional arguments: 'by' and 'path_template'"),
    (lambda: brisk.write_groups(T, "a", "{a}.xlsx", 1, True),
     "write_groups() takes from 3 to 4 positional arguments but 5 were given"),
    (lambda: brisk.write_groups(T, "a", "{a}.xlsx", by="b"),
     "write_groups() got multiple values for argument 'by'"),
    (lambda: brisk.write_groups(T, "a", "{a}.xlsx", color="red"),
     "write_groups() got an unexpected keyword argument 'color'"),
    (lambda: brisk.write_groups(T, "a", "{a}.xlsx", filename="x.xlsx"),
     "write_groups() got an unexpected keyword argument 'filename'"),
])
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as error:
        call()
    assert str(error.value) == message


SHEET = "xl/worksheets/sheet1.xml"
PICTURE = b"\x89PNG\r\n\x1a\n"

# Every sheet option: a value other than its default, and the part and text that value puts
# into a workbook of BOUND_TABLE.
BOUND_OPTIONS = {
    "sheet_name": ("Bound", "xl/workbook.xml", '<sheet name="Bound" '),
    "auto_filter": (True, SHEET, '<autoFilter ref="A1:D4"/>'),
    "freeze_rows": (2, SHEET, '<pane ySplit="2" topLeftCell="A3"'),
    "freeze_cols": (1, SHEET, '<pane xSplit="1" topLeftCell="B1"'),
    "auto_width": (True, SHEET, '<col min="2" max="2" width="6.8" customWidth="1"/>'),
    "styled_headers": (True, SHEET, '<c r="A1" s="2" t="inlineStr">'),
    "write_header_row": (False, SHEET, '<row r="1"><c r="A1"><v>1</v></c>'),
    "column_widths": ({"name": 30}, SHEET, '<col min="2" max="2" width="30.0" customWidth="1"/>'),
    "column_formats": ({"id": "0.000"}, "xl/styles.xml", 'formatCode="0.000"'),
    "merge_cells": ([(2, 0, 2, 1)], SHEET, '<mergeCell ref="A2:B2"/>'),
    "data_validations": ([{"start_row": 2, "start_col": 0, "end_row": 4, "end_col": 0,
                           "type": "whole_number", "min": 1, "max": 9}],
                         SHEET, '<dataValidation sqref="A2:A4" type="whole"'),
    "hyperlinks": ([(3, 1, "https://example.com/bound", None)], SHEET,
                   '<hyperlink ref="B3" r:id="rId1"/>'),
    "row_heights": ({2: 30.0}, SHEET, '<row r="2" ht="30.0" customHeight="1">'),
    "cell_styles": ([{"row": 3, "col": 0, "font": {"bold": True}}], SHEET, '<c r="A3" s="'),
    "formulas": ([(5, 0, "A2*2", "2")], SHEET, '<c r="A5"><f>A2*2</f><v>2</v></c>'),
    "conditional_formats": ([{"start_row": 2, "start_col": 0, "end_row": 4, "end_col": 0,
                              "rule_type": "top10", "rank": 2}],
                            SHEET, '<cfRule type="top10" dxfId="0" priority="1" rank="2"/>'),
    "tables": ([{"name": "Bound", "start_row": 1, "start_col": 0}], "xl/tables/table1.xml",
               'name="Bound" displayName="Bound" ref="A1:D4"'),
    "charts": ([{"chart_type": "column", "data_range": (1, 0, 3, 1), "from_col": 4,
                 "from_row": 1, "to_col": 10, "to_row": 15}], "xl/charts/chart1.xml",
               "<c:barDir val=\"col\"/>"),
    "images": ([{"data": PICTURE, "extension": "png", "from_col": 0, "from_row": 0,
                 "to_col": 2, "to_row": 4}], "xl/media/image1.png", PICTURE),
    "gridlines_visible": (False, SHEET, 'showGridLines="0"'),
    "zoom_scale": (90, SHEET, 'zoomScale="90"'),
    "tab_color": ("FF112233", SHEET, '<tabColor rgb="FF112233"/>'),
    "default_row_height": (20.0, SHEET, '<sheetFormatPr defaultRowHeight="20.0" customHeight="1"/>'),
    "hidden_columns": ([1], SHEET, '<col min="2" max="2" width="8.43" customWidth="1" hidden="1"/>'),
    "hidden_rows": ([3], SHEET, '<row r="3" hidden="1">'),
    "right_to_left": (True, SHEET, 'rightToLeft="1"'),
    "data_start_row": (3, SHEET, '<row r="3"><c r="A3" t="inlineStr"><is><t>id</t>'),
    "header_content": ([(1, 0, "Report")], SHEET, '<row r="1"><c r="A1" t="inlineStr"><is><t>Report</t>'),
    # One hour east of UTC: the wall clock of 00:00 UTC is 01:00.
    "timestamp_zone": ("column", SHEET, '<c r="C2" s="1"><v>25569.041666666668</v></c>'),
    "header_style": ({"font": {"bold": True}}, SHEET, '<c r="A1" s="'),
    "dtype_formats": ({"integer": "0.000"}, "xl/styles.xml", 'formatCode="0.000"'),
    "float_precision": (3, "xl/styles.xml", 'formatCode="0.000"'),
    "blocks": ([{"data": pa.table({"k": [7]}), "row": 1, "col": 5}], SHEET,
               '<c r="F2"><v>7</v></c>'),
}
# Options that show only beside another: header text goes in the rows above the header.
COMPANIONS = {"header_content": {"data_start_row": 3}}
BOUND_TABLE = pa.table({"id": [1, 2, 3], "name": ["a", "bb", "c"],
                        "at": pa.array([0, 3600, 7200], pa.timestamp("s", tz="Europe/Oslo")),
                        "score": [0.5, 1.25, 2.125]})


def option_parameters(function):
    """The sheet options of a single-sheet function, in order, with their defaults (strict,
    the last parameter, changes nothing a valid call writes)."""
    parameters = inspect.signature(function).parameters.values()
    return {p.name: p.default for p in parameters
            if p.name not in ("arrow_data", "filename", "strict")}


def test_the_binding_table_names_every_option():
    assert list(BOUND_OPTIONS) == list(option_parameters(brisk.write_sheet_arrow_to_bytes))
    assert list(BOUND_OPTIONS) == list(option_parameters(brisk.write_sheet_arrow))


@pytest.mark.parametrize("option", BOUND_OPTIONS)
def test_every_parameter_binds_by_keyword_and_by_position(option, tmp_path):
    value, part, evidence = BOUND_OPTIONS[option]
    given = {**COMPANIONS.get(option, {}), option: value}
    in_order = [given.get(name, default)
                for name, default in option_parameters(brisk.write_sheet_arrow_to_bytes).items()]

    by_keyword = parts(brisk.write_sheet_arrow_to_bytes(arrow_data=BOUND_TABLE, **given))
    assert evidence in by_keyword[part]
    without = parts(brisk.write_sheet_arrow_to_bytes(BOUND_TABLE, **COMPANIONS.get(option, {})))
    assert evidence not in without.get(part, "" if isinstance(evidence, str) else b"")
    assert parts(brisk.write_sheet_arrow_to_bytes(BOUND_TABLE, *in_order)) == by_keyword

    path = tmp_path / "out.xlsx"
    assert brisk.write_sheet_arrow(filename=str(path), arrow_data=BOUND_TABLE, **given) is None
    assert parts(path.read_bytes()) == by_keyword
    brisk.write_sheet_arrow(BOUND_TABLE, str(path), *in_order)
    assert parts(path.read_bytes()) == by_keyword


def test_write_sheet_binds_every_parameter(tmp_path):
    columns = {"month": ["Jan", "Feb"], "sales": [1, 2]}
    charts = [{"chart_type": "line", "data_range": (1, 0, 2, 1), "from_col": 3, "from_row": 1,
               "to_col": 9, "to_row": 12}]
    by_keyword, by_position = tmp_path / "keyword.xlsx", tmp_path / "position.xlsx"
    assert brisk.write_sheet(charts=charts, sheet_name="Bound", filename=str(by_keyword),
                             columns=columns) is None
    brisk.write_sheet(columns, str(by_position), "Bound", charts)
    book = parts(by_keyword.read_bytes())
    assert parts(by_position.read_bytes()) == book
    assert '<sheet name="Bound" ' in book["xl/workbook.xml"]
    assert "<c:lineChart>" in book["xl/charts/chart1.xml"]


class RaisingIndex:
    def __index__(self):
        raise ValueError("no index here")


# Option, value, exception, message. A TypeError names its argument; other kinds pass as
# raised by the conversion.
CONVERSION_ERRORS = [
    ("auto_filter", 1, TypeError, "argument 'auto_filter': 'int' object is not an instance of 'bool'"),
    ("auto_filter", None, TypeError, "argument 'auto_filter': 'None' is not an instance of 'bool'"),
    ("gridlines_visible", "yes", TypeError,
     "argument 'gridlines_visible': 'str' object is not an instance of 'bool'"),
    ("freeze_rows", "2", TypeError, "argument 'freeze_rows': 'str' object cannot be interpreted as an integer"),
    ("freeze_rows", None, TypeError, None),
    ("freeze_cols", 1.0, TypeError, None),
    ("freeze_rows", -1, OverflowError, None),
    ("data_start_row", 2**64, OverflowError, None),
    ("freeze_rows", RaisingIndex(), ValueError, "no index here"),
    ("zoom_scale", 70000, OverflowError, "out of range integral type conversion attempted"),
    ("zoom_scale", -1, OverflowError, "out of range integral type conversion attempted"),
    ("zoom_scale", 2**100, OverflowError, None),
    ("zoom_scale", "100", TypeError, None),
    ("tab_color", 5, TypeError, "argument 'tab_color': 'int' object is not an instance of 'str'"),
    ("sheet_name", b"Data", TypeError, "argument 'sheet_name': 'bytes' object is not an instance of 'str'"),
    ("default_row_height", "20", TypeError, None),
    ("charts", "chart", TypeError, "argument 'charts': 'str' object cannot be converted to 'Sequence'"),
    ("charts", 5, TypeError, "argument 'charts': 'int' object is not an instance of 'Sequence'"),
    ("charts", {"type": "bar"}, TypeError, "argument 'charts': 'dict' object is not an instance of 'Sequence'"),
    ("images", [None], TypeError, "argument 'images': 'None' is not an instance of 'dict'"),
    ("tables", [{}, []], TypeError, "argument 'tables': 'list' object is not an instance of 'dict'"),
    ("column_widths", [("a", 5)], TypeError,
     "argument 'column_widths': 'list' object is not an instance of 'dict'"),
    ("hidden_rows", "12", TypeError, None),
    ("hidden_columns", [-1], OverflowError, None),
]


@pytest.mark.parametrize("option, value, kind, message", CONVERSION_ERRORS)
def test_conversion_errors(table, option, value, kind, message):
    with pytest.raises(kind) as error:
        brisk.write_sheet_arrow_to_bytes(table, **{option: value})
    text = str(error.value)
    if message is not None:
        assert text == message
    prefix = f"argument '{option}': "
    if kind is TypeError:
        assert text.startswith(prefix)
        cause = error.value.__cause__
        assert isinstance(cause, TypeError)
        assert str(cause) == text[len(prefix):]
    else:
        assert not text.startswith("argument")


def test_filename_must_be_text(table):
    with pytest.raises(TypeError, match=r"^argument 'filename': 'int' object is not an instance of 'str'$"):
        brisk.write_sheet_arrow(table, 5)


def test_arguments_are_converted_before_the_data_is_read():
    with pytest.raises(TypeError, match="^argument 'auto_filter'"):
        brisk.write_sheet_arrow_to_bytes([1, 2, 3], auto_filter=1)
    with pytest.raises(ValueError, match="__arrow_c_array__ or __arrow_c_stream__"):
        brisk.write_sheet_arrow_to_bytes([1, 2, 3], auto_filter=True)


def test_numpy_values_are_accepted(table):
    plain = brisk.write_sheet_arrow_to_bytes(table, auto_filter=True, freeze_rows=1,
                                             default_row_height=20.0, hidden_columns=[1])
    numpy = brisk.write_sheet_arrow_to_bytes(table, auto_filter=np.True_, freeze_rows=np.int64(1),
                                             default_row_height=np.float32(20.0),
                                             hidden_columns=np.array([1]))
    assert parts(numpy) == parts(plain)
    assert 'autoFilter ref="A1:B4"' in sheet_xml(numpy)


def test_none_means_absent_for_options_with_none_default(table):
    none_given = brisk.write_sheet_arrow_to_bytes(
        table, **{name: None for name in ("sheet_name", "column_widths", "column_formats",
                                          "merge_cells", "data_validations", "hyperlinks",
                                          "row_heights", "cell_styles", "formulas",
                                          "conditional_formats", "tables", "charts", "images",
                                          "zoom_scale", "tab_color", "default_row_height",
                                          "hidden_columns", "hidden_rows", "header_content")})
    assert parts(none_given) == parts(brisk.write_sheet_arrow_to_bytes(table))
    assert 'name="Sheet1"' in parts(none_given)["xl/workbook.xml"]


@pytest.mark.parametrize("zoom", [10, 55, 400])
def test_zoom_written_unchanged(table, zoom):
    xml = sheet_xml(brisk.write_sheet_arrow_to_bytes(table, zoom_scale=zoom))
    assert f'<sheetView workbookViewId="0" zoomScale="{zoom}"/>' in xml


def test_sequences_other_than_lists_are_accepted(table):
    as_lists = brisk.write_sheet_arrow_to_bytes(table, hidden_columns=[0, 1],
                                                merge_cells=[(2, 0, 2, 1)])
    as_others = brisk.write_sheet_arrow_to_bytes(table, hidden_columns=range(2),
                                                 merge_cells=((2, 0, 2, 1),))
    assert parts(as_others) == parts(as_lists)


@pytest.mark.parametrize("empty", [
    pa.RecordBatchReader.from_batches(pa.schema([("a", pa.int64())]), []),
    pa.table({"a": pa.array([], pa.int64())}).to_reader(),
])
def test_data_without_batches(tmp_path, empty):
    path = tmp_path / "out.xlsx"
    with pytest.raises(ValueError, match="^Validation error: Arrow data is empty$"):
        brisk.write_sheet_arrow(empty, str(path))
    assert not path.exists()


def test_bytes_variant_data_without_batches():
    empty = pa.RecordBatchReader.from_batches(pa.schema([("a", pa.int64())]), [])
    with pytest.raises(ValueError, match="^Validation error: Arrow data is empty$"):
        brisk.write_sheet_arrow_to_bytes(empty)


def test_validation_error_becomes_oserror_and_writes_nothing(table, tmp_path):
    path = tmp_path / "out.xlsx"
    with pytest.raises(OSError) as error:
        brisk.write_sheet_arrow(table, str(path), sheet_name="a/b")
    assert error.value.args == ("Validation error: Sheet name 'a/b' contains invalid chars",)
    assert not path.exists()
    with pytest.raises(OSError, match="^Validation error: Sheet name 'a/b' contains invalid chars$"):
        brisk.write_sheet_arrow_to_bytes(table, sheet_name="a/b")


def test_output_failure_is_an_io_error(table, tmp_path):
    with pytest.raises(OSError, match="^IO error: "):
        brisk.write_sheet_arrow(table, str(tmp_path / "missing" / "out.xlsx"))


@pytest.mark.parametrize("call, kind, text", [
    (lambda: brisk.write_sheets_arrow([None], "x.xlsx", 2),
     TypeError, "argument 'arrow_sheets': 'None' is not an instance of 'dict'"),
    (lambda: brisk.write_sheets_arrow([], b"x.xlsx", 2),
     TypeError, "argument 'filename': 'bytes' object is not an instance of 'str'"),
    (lambda: brisk.write_sheets_arrow([], "x.xlsx", -1), OverflowError, None),
    (lambda: brisk.write_sheets_arrow_to_bytes("sheets"),
     TypeError, "argument 'sheets_data': 'str' object cannot be converted to 'Sequence'"),
    (lambda: brisk.write_sheets_arrow_to_bytes([], num_threads=None), TypeError, None),
    (lambda: brisk.write_sheet([("a", [1])], "x.xlsx"),
     TypeError, "argument 'columns': 'list' object is not an instance of 'dict'"),
    (lambda: brisk.write_sheet({}, "x.xlsx", sheet_name=1),
     TypeError, "argument 'sheet_name': 'int' object is not an instance of 'str'"),
    (lambda: brisk.write_sheet({}, "x.xlsx", charts="bar"), TypeError, None),
    (lambda: brisk.write_sheets([{}], "x.xlsx", "1"), TypeError, None),
])
def test_multi_sheet_and_dict_functions_convert_their_arguments(tmp_path, monkeypatch, call,
                                                                kind, text):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(kind) as error:
        call()
    if text is not None:
        assert str(error.value) == text
    assert str(error.value).startswith("argument '") == (kind is TypeError)
    assert not (tmp_path / "x.xlsx").exists()


@pytest.fixture(scope="module")
def large_table():
    rows = 1_000_000
    return pa.table({"id": np.arange(rows), "value": np.arange(rows) / 3.0})


def test_other_threads_run_while_a_sheet_is_written(large_table):
    samples = []
    stop = threading.Event()

    def tick():
        count = 0
        while not stop.is_set():
            count += 1
            if count % 1000 == 0:
                samples.append(time.perf_counter())

    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        start = time.perf_counter()
        brisk.write_sheet_arrow_to_bytes(large_table)
        end = time.perf_counter()
    finally:
        stop.set()
        ticker.join()
    quarter = (end - start) / 4
    # With the lock held throughout, the ticker could not run inside the call at all.
    assert any(start + quarter < sample < end - quarter for sample in samples)


def test_two_threads_write_two_workbooks_at_once(tmp_path):
    tables = [
        pa.table({"n": np.arange(300_000), "text": pa.array([f"row {i}" for i in range(300_000)])}),
        pa.table({"x": np.linspace(0, 1, 200_000), "flag": np.arange(200_000) % 2 == 0}),
    ]
    expected = [parts(brisk.write_sheet_arrow_to_bytes(t, auto_width=True)) for t in tables]
    paths = [tmp_path / "first.xlsx", tmp_path / "second.xlsx"]
    results = [None, None]
    errors = []
    barrier = threading.Barrier(2)

    def write(i):
        try:
            barrier.wait()
            brisk.write_sheet_arrow(tables[i], str(paths[i]), auto_width=True)
            results[i] = brisk.write_sheet_arrow_to_bytes(tables[i], auto_width=True)
        except Exception as error:  # reported below, on the test's thread
            errors.append(error)

    threads = [threading.Thread(target=write, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    for i in range(2):
        assert parts(paths[i].read_bytes()) == expected[i]
        assert parts(results[i]) == expected[i]
