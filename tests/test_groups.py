"""brisk.write_groups: one workbook per distinct value of a column, read back by openpyxl."""
import datetime
import os

import openpyxl
import pandas as pd
import polars as pl
import pyarrow as pa
import pytest

import brisk

# Rows in input order; the groups first appear as north, south, null, east.
REGIONS = ["north", "south", "north", None, "east", "south", "north", None, "east", "north"]
ROWS = [{"region": region, "n": n, "amount": n * 1.5} for n, region in enumerate(REGIONS)]
GROUP_ORDER = ["north", "south", None, "east"]
FILE_NAMES = {"north": "north.xlsx", "south": "south.xlsx", None: "null.xlsx",
              "east": "east.xlsx"}
TABLE = pa.Table.from_pylist(ROWS)


def sheet_rows(path):
    """The cell values of the workbook's one sheet, header first."""
    book = openpyxl.load_workbook(path)
    assert len(book.sheetnames) == 1
    return [[cell.value for cell in row] for row in book.active.iter_rows()]


def expected_rows(region):
    return [["region", "n", "amount"]] + [[row["region"], row["n"], row["amount"]]
                                          for row in ROWS if row["region"] == region]


def generated_reader():
    """A stream of three batches made one at a time: it can be read only once."""
    def batches():
        for start in range(0, len(ROWS), 4):
            yield pa.RecordBatch.from_pylist(ROWS[start:start + 4], schema=TABLE.schema)
    return pa.RecordBatchReader.from_batches(TABLE.schema, batches())


INPUTS = {
    "pyarrow table": lambda: TABLE,
    "pyarrow table of chunks": lambda: pa.Table.from_batches(TABLE.to_batches(max_chunksize=3)),
    "pyarrow record batch": lambda: TABLE.to_batches()[0],
    "record batch reader": generated_reader,
    "polars": lambda: pl.DataFrame(ROWS),
    "pandas": lambda: pd.DataFrame(ROWS),
}


@pytest.mark.parametrize("num_threads", [1, 2])
@pytest.mark.parametrize("make_input", INPUTS.values(), ids=INPUTS.keys())
def test_one_workbook_per_group(tmp_path, make_input, num_threads):
    written = brisk.write_groups(make_input(), "region", str(tmp_path / "{region}.xlsx"),
                                 num_threads=num_threads)
    assert written == [(region, str(tmp_path / FILE_NAMES[region]), REGIONS.count(region))
                       for region in GROUP_ORDER]
    assert sorted(os.listdir(tmp_path)) == sorted(FILE_NAMES.values())
    for region in GROUP_ORDER:
        assert sheet_rows(tmp_path / FILE_NAMES[region]) == expected_rows(region)


def test_polars_views_nested_columns_and_categoricals(tmp_path):
    """polars gives text as views, also inside lists and structs, and a categorical as a
    dictionary of views."""
    frame = pl.DataFrame({
        "region": pl.Series(["b", "a", None, "b"], dtype=pl.Categorical),
        "n": [0, 1, 2, 3],
        "text": ["zero", None, "two", "three"],
        "tags": [["x"], [], None, ["y", "z"]],
        "point": [{"name": "p"}, None, {"name": None}, {"name": "q"}],
        "raw": [b"\x00", b"a", None, b"c"],
    })
    written = brisk.write_groups(frame, "region", str(tmp_path / "{region}.xlsx"), 2)
    assert [(value, rows) for value, _, rows in written] == [("b", 2), ("a", 1), (None, 1)]
    assert [row[:3] for row in sheet_rows(tmp_path / "b.xlsx")] == [
        ["region", "n", "text"], ["b", 0, "zero"], ["b", 3, "three"]]
    assert [row[:3] for row in sheet_rows(tmp_path / "null.xlsx")] == [
        ["region", "n", "text"], [None, 2, "two"]]


@pytest.mark.parametrize("num_threads", [1, 2])
def test_the_options_apply_to_every_workbook(tmp_path, num_threads):
    brisk.write_groups(TABLE, "region", tmp_path / "sales {region}.xlsx", num_threads,
                       sheet_name="Sales", freeze_rows=1, auto_filter=True,
                       column_formats={"amount": "0.000"}, strict=True)
    for file_name in FILE_NAMES.values():
        book = openpyxl.load_workbook(tmp_path / f"sales {file_name}")
        sheet = book["Sales"]
        assert sheet.freeze_panes == "A2"
        assert sheet.auto_filter.ref == f"A1:C{sheet.max_row}"
        assert sheet["C2"].number_format == "0.000"


@pytest.mark.parametrize("column, names", [
    (pa.array([3, 1, 3, 2]), ["3", "1", "2"]),
    (pa.array([True, False, True, True]), ["True", "False"]),
    (pa.array([datetime.date(2024, 3, 1), datetime.date(2024, 2, 29)] * 2),
     ["2024-03-01", "2024-02-29"]),
    (pa.array(["b", "a", None, "b"]).dictionary_encode(), ["b", "a", "null"]),
    (pa.array([1.5, None, 1.5, -2.0]), ["1.5", "null", "-2.0"]),
    (pa.array(["x", "y", "x", "y"], pa.large_string()), ["x", "y"]),
    (pa.array(["x", "y", "x", "y"], pa.string_view()), ["x", "y"]),
])
def test_values_of_each_type_name_their_files(tmp_path, column, names):
    """A value is its text (str) in the name; a dictionary column groups by its values."""
    table = pa.table({"key": column, "row": range(len(column))})
    written = brisk.write_groups(table, "key", str(tmp_path / "{key}.xlsx"))
    assert [os.path.basename(path) for _, path, _ in written] == [f"{n}.xlsx" for n in names]
    values = column.dictionary_decode() if pa.types.is_dictionary(column.type) else column
    assert [value for value, _, _ in written] == list(dict.fromkeys(values.to_pylist()))
    for value, path, rows in written:
        cells = sheet_rows(path)[1:]
        assert [row for _, row in cells] == [i for i, v in enumerate(values.to_pylist())
                                             if v == value]
        assert rows == len(cells)


@pytest.mark.parametrize("value, file_name", [
    ("a/b", "a_b"),
    ("a\\b", "a_b"),
    ("..", "__"),
    ("../up", "___up"),
    ("v1...2", "v1__.2"),
    (".", "_"),
    ("", "_"),
    (None, "null"),
    ("nul\x00here", "nul_here"),
    ("line\nbreak\t", "line_break_"),
    ("/", "_"),
    ("é ü €", "é ü €"),
])
def test_unsafe_values_stay_in_their_folder(tmp_path, value, file_name):
    """Neither a value nor its folder part can leave the template's folder."""
    folder = tmp_path / "out"
    folder.mkdir()
    table = pa.table({"key": pa.array([value, "plain"], pa.string()), "n": [1, 2]})
    written = brisk.write_groups(table, "key", str(folder / "{key}.xlsx"))
    assert written == [(value, str(folder / f"{file_name}.xlsx"), 1),
                       ("plain", str(folder / "plain.xlsx"), 1)]
    assert sorted(os.listdir(folder)) == sorted([f"{file_name}.xlsx", "plain.xlsx"])
    assert os.listdir(tmp_path) == ["out"]
    # The cell's text is the workbook's business (an empty text writes no cell): n tells the row.
    assert [n for _, n in sheet_rows(folder / f"{file_name}.xlsx")] == ["n", 1]


@pytest.mark.parametrize("first, second", [
    ("a/b", "a_b"),
    ("a/b", "a\\b"),
    ("", "_"),
    (None, "null"),
    ("..", "__"),
])
def test_two_values_of_one_name_are_refused(tmp_path, first, second):
    table = pa.table({"key": pa.array([first, "plain", second], pa.string()), "n": [1, 2, 3]})
    with pytest.raises(ValueError) as error:
        brisk.write_groups(table, "key", str(tmp_path / "{key}.xlsx"))
    assert f"{first!r} and {second!r}" in str(error.value)
    assert os.listdir(tmp_path) == []


REFUSALS = [
    (dict(path_template="book.xlsx"), ValueError,
     "path_template 'book.xlsx' does not hold '{region}'"),
    (dict(path_template="{Region}.xlsx"), ValueError, "does not hold '{region}'"),
    (dict(by="regio", path_template="{regio}.xlsx"), ValueError,
     "by='regio': the data has no such column; its columns are 'region', 'n', 'amount'"),
    (dict(path_template="missing/{region}.xlsx"), FileNotFoundError, "missing"),
    (dict(path_template="{region}/book.xlsx"), FileNotFoundError, "north"),
    (dict(path_template="plain.txt/{region}.xlsx"), NotADirectoryError, "plain.txt"),
    (dict(colour="red"), TypeError, "write_groups() got an unexpected keyword argument 'colour'"),
    (dict(auto_filter=1), TypeError,
     "argument 'auto_filter': 'int' object is not an instance of 'bool'"),
    (dict(freeze_rows=-1), OverflowError, ""),
    (dict(sheet_name="a/b"), brisk.ValidationError, "Sheet name 'a/b' contains invalid chars"),
    (dict(column_formats={"amont": "0.00"}, strict=True), ValueError,
     "column_formats names the column 'amont'"),
    (dict(column_formats={"amount": "0.00"}, strict="yes"), TypeError, "argument 'strict'"),
    (dict(tables=[{"name": "bad name", "start_row": 1, "start_col": 0}]),
     brisk.ValidationError, "bad name"),
    (dict(num_threads=0), ValueError, "num_threads must be at least 1, not 0"),
    (dict(num_threads="2"), TypeError, "argument 'num_threads'"),
    (dict(num_threads=True), TypeError, "argument 'num_threads'"),
    (dict(by=5), TypeError, "argument 'by': 'int' object is not an instance of 'str'"),
    (dict(path_template=b"{region}.xlsx"), TypeError, "argument 'path_template'"),
    (dict(data=[1, 2]), ValueError, "Expected object with __arrow_c_array__ or __arrow_c_stream__"),
    (dict(data=pa.table({"region": [[1], [2]]})), ValueError,
     "a column of type list<item: int64> cannot be grouped by"),
    (dict(data=pa.table({"region": ["x" * 300]})), ValueError, "longer than the 255 bytes"),
]


@pytest.mark.parametrize("arguments, kind, message", REFUSALS,
                         ids=[str(list(arguments.items())[0])[:40] for arguments, _, _ in REFUSALS])
def test_refusals_write_nothing(tmp_path, monkeypatch, arguments, kind, message):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "plain.txt").write_text("a file, not a folder")
    call = {"data": TABLE, "by": "region", "path_template": "{region}.xlsx", **arguments}
    with pytest.raises(kind) as error:
        brisk.write_groups(**call)
    assert message in str(error.value)
    assert os.listdir(tmp_path) == ["plain.txt"]


# The groups' sizes put them in this order of writing: "large" first, "bad" second (a date
# before 1900 fails it in the worksheet), "small" last.
FAILING = pa.table({
    "key": ["large", "bad", "small", "large", "bad", "large"],
    "day": [datetime.date(2024, 1, 1), datetime.date(1899, 12, 31), datetime.date(2024, 1, 2),
            datetime.date(2024, 1, 3), datetime.date(2024, 1, 4), datetime.date(2024, 1, 5)],
})


@pytest.mark.parametrize("num_threads", [1, 2])
def test_a_failing_group_leaves_no_file_of_its_own(tmp_path, num_threads):
    with pytest.raises(brisk.ValidationError, match="holds the date 1899-12-31") as error:
        brisk.write_groups(FAILING, "key", str(tmp_path / "{key}.xlsx"), num_threads)
    assert f"writing the group 'bad' to '{tmp_path / 'bad.xlsx'}'" in error.value.__notes__
    written = set(os.listdir(tmp_path))
    assert "bad.xlsx" not in written and "large.xlsx" in written
    if num_threads == 1:
        assert written == {"large.xlsx"}  # the group after the failure is never begun
    assert sheet_rows(tmp_path / "large.xlsx")[1:] == [
        ["large", datetime.datetime(2024, 1, d)] for d in (1, 3, 5)]


def test_data_without_rows_writes_nothing(tmp_path):
    empty = TABLE.slice(0, 0)
    assert brisk.write_groups(empty, "region", str(tmp_path / "{region}.xlsx")) == []
    assert os.listdir(tmp_path) == []
    with pytest.raises(TypeError, match="'colour'"):
        brisk.write_groups(empty, "region", str(tmp_path / "{region}.xlsx"), colour="red")


def test_many_groups_on_two_threads(tmp_path):
    """Forty groups of different sizes, their rows interleaved in the input."""
    keys = [f"k{(i * 7) % 40:02d}" for i in range(4000)]
    table = pa.table({"key": keys, "i": range(len(keys))})
    written = brisk.write_groups(table, "key", str(tmp_path / "{key}.xlsx"), num_threads=2)
    assert [value for value, _, _ in written] == list(dict.fromkeys(keys))
    assert sum(rows for _, _, rows in written) == len(keys)
    for value, path, rows in written:
        book = openpyxl.load_workbook(path, read_only=True)
        cells = [[cell.value for cell in row] for row in book.active.iter_rows()]
        assert cells[0] == ["key", "i"] and len(cells) == rows + 1
        assert [i for _, i in cells[1:]] == [i for i, key in enumerate(keys) if key == value]
