"""An Arrow stream is read batch by batch while its sheet is written: each batch is released
once its rows are out, the dimension is filled in once the rows are counted, and whatever needs
the row count (tables, filters, blocks, cells below the data) comes out as it does for the
same data given whole."""
import subprocess
import sys
import textwrap
import zipfile

import pyarrow as pa
import pytest

import brisk
from conftest import libreoffice_csv, load_openpyxl, parts

SCHEMA = pa.schema([("id", pa.int64()), ("name", pa.string()), ("day", pa.date32())])


def batch(first, rows):
    return pa.record_batch([
        pa.array(range(first, first + rows), pa.int64()),
        pa.array([f"n{i}" for i in range(first, first + rows)]),
        pa.array([i % 9000 for i in range(first, first + rows)], pa.date32()),
    ], schema=SCHEMA)


def batches(count, rows):
    return [batch(k * rows, rows) for k in range(count)]


def generated(count, rows):
    """A reader whose batches a Python generator makes as they are asked for."""
    return pa.RecordBatchReader.from_batches(SCHEMA, (batch(k * rows, rows) for k in range(count)))


def whole(count, rows):
    """The same rows as one batch: the array form, read at once."""
    return pa.Table.from_batches(batches(count, rows)).combine_chunks().to_batches()[0]


SUMMARY = pa.table({"total": [1.5, 2.5], "label": ["a", "b"]})

# Options whose output depends on the number of data rows: each must come out of a stream as it
# does for the data given whole.
ROW_COUNT_CASES = {
    "plain": {},
    "filter and widths": {"auto_filter": True, "auto_width": True, "freeze_rows": 1},
    "table over the data": {"tables": [{"name": "Whole", "start_row": 1, "start_col": 0}]},
    "table header inserted": {"tables": [{"name": "Lower", "start_row": 6, "start_col": 0}]},
    "table beyond the data": {"tables": [{"name": "Below", "start_row": 40, "start_col": 0,
                                          "end_row": 42, "end_col": 1}]},
    "formulas right of and below the data": {
        "formulas": [(3, 4, "A3*2", None), (30, 0, "SUM(A2:A21)", None)]},
    "hyperlink below the data": {"hyperlinks": [(25, 1, "https://example.com", None)]},
    "block right of the data": {"blocks": [{"data": SUMMARY, "row": 1, "col": 5}]},
    "block below the data": {"blocks": [{"data": SUMMARY, "row": 26, "col": 0}]},
    "rows above and below": {"data_start_row": 3, "header_content": [(1, 0, "Report")],
                             "row_heights": {1: 30.0, 28: 20.0}, "hidden_rows": [27]},
    "no header row": {"write_header_row": False},
}


@pytest.mark.parametrize("options", ROW_COUNT_CASES.values(), ids=ROW_COUNT_CASES.keys())
def test_a_stream_writes_what_the_same_rows_given_whole_write(tmp_path, options):
    expected = parts(brisk.write_sheet_arrow_to_bytes(whole(4, 5), **options))
    assert parts(brisk.write_sheet_arrow_to_bytes(generated(4, 5), **options)) == expected
    # Into a file the dimension's room is filled in after the rows went to disk.
    path = tmp_path / "streamed.xlsx"
    brisk.write_sheet_arrow(generated(4, 5), str(path), **options)
    with zipfile.ZipFile(path) as archive:
        assert archive.testzip() is None  # every CRC holds
    assert parts(path.read_bytes()) == expected


def test_streamed_sheets_read_back_on_one_and_two_threads(tmp_path):
    """Generator-backed readers need the interpreter on the threads that write their sheets;
    a deadlock would hang the child, which the timeout catches."""
    script = textwrap.dedent("""
        import sys, pyarrow as pa, brisk
        schema = pa.schema([("n", pa.int64())])
        def reader(sheet):
            def make():
                for k in range(20):
                    yield pa.record_batch([pa.array(range(k * 1000, (k + 1) * 1000))],
                                          schema=schema)
            return pa.RecordBatchReader.from_batches(schema, make())
        for threads in (1, 2):
            sheets = [{"name": f"S{s}", "data": reader(s)} for s in range(3)]
            brisk.write_sheets_arrow(sheets, sys.argv[1] + f"/{threads}.xlsx", threads)
    """)
    subprocess.run([sys.executable, "-c", script, str(tmp_path)], check=True, timeout=120)
    for threads in (1, 2):
        book = load_openpyxl((tmp_path / f"{threads}.xlsx").read_bytes())
        for sheet in book.worksheets:
            assert sheet.max_row == 20_001
            assert [row[0] for row in sheet.iter_rows(min_row=2, values_only=True)] == \
                list(range(20_000))


def test_each_batch_is_released_once_its_rows_are_written():
    """While the generator makes batch k, the batches before k-1 are gone."""
    rows = 50_000
    one_batch = batch(0, rows).nbytes
    seen = []

    def make():
        for k in range(12):
            seen.append(pa.total_allocated_bytes())
            yield batch(k * rows, rows)

    baseline = pa.total_allocated_bytes()
    brisk.write_sheet_arrow_to_bytes(pa.RecordBatchReader.from_batches(SCHEMA, make()))
    assert max(seen) - baseline <= 3 * one_batch


def test_a_stream_past_the_grid_fails_midway_and_leaves_no_file(tmp_path):
    made = []

    def endless():
        while True:
            made.append(1)
            yield pa.record_batch([pa.array([0] * 100_000, pa.int8())], names=["x"])

    path = tmp_path / "long.xlsx"
    reader = pa.RecordBatchReader.from_batches(pa.schema([("x", pa.int8())]), endless())
    with pytest.raises(brisk.ValidationError, match="needs .* rows; a worksheet holds at most "
                                                    "1048576") as raised:
        brisk.write_sheet_arrow(reader, str(path))
    assert raised.value.limit == "1048576 rows"
    assert len(made) <= 12
    assert list(tmp_path.iterdir()) == []


def test_a_producer_failing_midway_fails_the_call(tmp_path):
    def failing():
        yield batch(0, 3)
        yield batch(3, 3)
        raise RuntimeError("the source went away")

    path = tmp_path / "broken.xlsx"
    reader = pa.RecordBatchReader.from_batches(SCHEMA, failing())
    with pytest.raises(ValueError, match="^Failed to read Arrow data: .*the source went away"):
        brisk.write_sheet_arrow(reader, str(path))
    assert list(tmp_path.iterdir()) == []


def test_libreoffice_opens_a_streamed_file(tmp_path):
    path = tmp_path / "streamed.xlsx"
    brisk.write_sheet_arrow(generated(3, 4), str(path), auto_filter=True)
    rows = libreoffice_csv(path.read_bytes())["Sheet1"]
    assert rows[0] == ["id", "name", "day"]
    assert [row[0] for row in rows[1:]] == [str(i) for i in range(12)]


@pytest.mark.parametrize("threads", [1, 2])
def test_one_reader_as_the_data_of_two_sheets_is_read_one_sheet_after_the_other(tmp_path,
                                                                                threads):
    """Two exports of one reader share it: its sheets are read whole, one after the other,
    never pulled by two threads at once (the first takes every row, the second none)."""
    reader = generated(10, 100)
    sheets = [{"name": "A", "data": reader}, {"name": "B", "data": reader}]
    with pytest.raises(brisk.ValidationError, match="Arrow data is empty"):
        brisk.write_sheets_arrow(sheets, str(tmp_path / "twice.xlsx"), threads)
    # A table makes a stream of its own at each export: both sheets hold every row.
    table = pa.Table.from_batches(batches(10, 100))
    path = tmp_path / "table.xlsx"
    brisk.write_sheets_arrow([{"name": "A", "data": table}, {"name": "B", "data": table}],
                             str(path), threads)
    assert [sheet.max_row for sheet in load_openpyxl(path.read_bytes()).worksheets] == [1001, 1001]
