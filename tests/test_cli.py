"""The `brisk` command run as a subprocess on small generated files."""
import datetime
import decimal
import io
import json
import math
import os
import subprocess
import sys
import threading
from pathlib import Path

import openpyxl
import pyarrow as pa
import pyarrow.compute as pc
import pyarrow.feather as feather
import pyarrow.parquet as pq
import pytest

import brisk
import brisk_cli
import brisk_cli_json
from conftest import libreoffice_csv

MODULE_FOLDER = str(Path(brisk.__file__).parent)


def run_cli(*args, cwd, text=True, python_path=(), timeout=300):
    env = {**os.environ, "PYTHONPATH": os.pathsep.join([*map(str, python_path), MODULE_FOLDER])}
    return subprocess.run([sys.executable, "-m", "brisk_cli", *map(str, args)], cwd=cwd,
                          capture_output=True, text=text, env=env, timeout=timeout)


def rows_of(workbook, sheet=None):
    """The cell values of a sheet (the first unless named) of a workbook file or bytes."""
    book = openpyxl.load_workbook(io.BytesIO(workbook) if isinstance(workbook, bytes) else workbook)
    rows = (book[sheet] if sheet else book.active).iter_rows()
    return [[cell.value for cell in row] for row in rows]


def assert_refused(result, status, message):
    """A refusal: its exit status, and for status 1 exactly one line on stderr, "brisk: ..."."""
    assert result.returncode == status, result.stderr
    assert message in result.stderr
    if status == 1:
        assert result.stderr.startswith("brisk: ") and len(result.stderr.splitlines()) == 1


def write_csv(path, text):
    path.write_text(text, encoding="utf-8")
    return path


PEOPLE = pa.table({"name": ["Ada", "Bo"], "age": [36, 41], "score": [1.5, None]})
PEOPLE_ROWS = [["name", "age", "score"], ["Ada", 36, 1.5], ["Bo", 41, None]]


def write_parquet(path):
    pq.write_table(PEOPLE, path)


def write_feather(path):
    feather.write_feather(PEOPLE, path)


def write_arrow_stream(path):
    with pa.ipc.new_stream(path, PEOPLE.schema) as writer:
        writer.write_table(PEOPLE)


def write_json_lines(path):
    path.write_text("".join(json.dumps(row) + "\n" for row in PEOPLE.to_pylist()))


def write_tsv(path):
    path.write_text("name\tage\tscore\nAda\t36\t1.5\nBo\t41\t\n")


@pytest.mark.parametrize("file_name, write", [
    ("people.parquet", write_parquet),
    ("people.feather", write_feather),
    ("people.arrows", write_arrow_stream),
    ("people.jsonl", write_json_lines),
    ("people.tsv", write_tsv),
])
def test_each_input_format(tmp_path, file_name, write):
    write(tmp_path / file_name)
    result = run_cli(file_name, "-o", "out.xlsx", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "" and result.stderr == ""  # silent off a terminal
    assert rows_of(tmp_path / "out.xlsx", "people") == PEOPLE_ROWS


def test_two_inputs_become_two_sheets_read_back_by_openpyxl_and_libreoffice(tmp_path):
    write_csv(tmp_path / "sales.csv", "region,amount,day\nnorth,12.5,2024-03-01\nsouth,7,2024-03-02\n")
    write_parquet(tmp_path / "people.parquet")
    result = run_cli("sales.csv", "people.parquet", "-o", "book.xlsx", "--freeze-header",
                     "--autofilter", "--autowidth", "--format", "amount=0.00", "--threads", "2",
                     "--table", cwd=tmp_path)
    assert result.returncode == 0, result.stderr

    book = openpyxl.load_workbook(tmp_path / "book.xlsx")
    assert book.sheetnames == ["sales", "people"]
    sales = book["sales"]
    assert [[c.value for c in row] for row in sales.iter_rows()] == [
        ["region", "amount", "day"], ["north", 12.5, datetime.datetime(2024, 3, 1)],
        ["south", 7, datetime.datetime(2024, 3, 2)]]
    assert sales.freeze_panes == "A2" and sales["B2"].number_format == "0.00"
    assert list(sales.tables) == ["Table1"] and list(book["people"].tables) == ["Table2"]
    assert rows_of(tmp_path / "book.xlsx", "people") == PEOPLE_ROWS

    shown = libreoffice_csv((tmp_path / "book.xlsx").read_bytes(), ["sales", "people"])
    assert shown["sales"][:2] == [["region", "amount", "day"], ["north", "12.5", "03/01/2024"]]
    assert shown["people"][1][:2] == ["Ada", "36"]


def test_sheet_names_and_input_format_given(tmp_path):
    write_csv(tmp_path / "a.txt", "x\n1\n")
    write_csv(tmp_path / "b.txt", "y\n2\n")
    result = run_cli("a.txt", "b.txt", "-o", "out.xlsx", "--format", "csv", "--sheet", "First",
                     cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert openpyxl.load_workbook(tmp_path / "out.xlsx").sheetnames == ["First", "b"]


def test_split_rows_spreads_an_input_over_sheets(tmp_path):
    write_csv(tmp_path / "n.csv", "n\n" + "".join(f"{i}\n" for i in range(5)))
    result = run_cli("n.csv", "-o", "out.xlsx", "--split-rows", "2", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    book = openpyxl.load_workbook(tmp_path / "out.xlsx")
    assert book.sheetnames == ["n", "n (2)", "n (3)"]
    assert [[c.value for c in row] for row in book["n (3)"].iter_rows()] == [["n"], [4]]


def numbered_table(rows):
    return pa.table({"n": pa.array(range(rows), pa.int32()),
                     "label": pa.array([f"r{n}" for n in range(rows)])})


def write_numbered(path, rows, chunk_rows=None):
    """`rows` rows numbered from 0 in the format of the file's extension; the Arrow formats in
    batches of `chunk_rows` rows."""
    table = numbered_table(rows)
    if path.suffix == ".csv":
        path.write_text("n,label\n" + "".join(f"{n},r{n}\n" for n in range(rows)))
    elif path.suffix == ".jsonl":
        path.write_text("".join(f'{{"n": {n}, "label": "r{n}"}}\n' for n in range(rows)))
    elif path.suffix == ".parquet":
        pq.write_table(table, path)
    elif path.suffix == ".feather":
        feather.write_feather(table, path, chunksize=chunk_rows)
    else:
        with pa.ipc.new_stream(path, table.schema) as writer:
            writer.write_table(table, max_chunksize=chunk_rows)


@pytest.mark.parametrize("file_name", ["big.parquet", "big.csv"])
def test_more_rows_than_a_sheet_holds(tmp_path, file_name):
    """Parquet tells its rows before the write; a CSV runs past the sheet while brisk pulls it."""
    pq.write_table(pa.table({"n": pa.array(range(1_048_576), pa.int32())}), tmp_path / "big.parquet")
    (tmp_path / "big.csv").write_text("n\n" + "".join(f"{n}\n" for n in range(1_048_576)))
    result = run_cli(file_name, "-o", "out.xlsx", cwd=tmp_path)
    assert_refused(result, 1, f"brisk: {file_name}: more than 1,048,575 rows, more than a sheet "
                              "holds; spread it over several sheets with --split-rows N")
    assert sorted(os.listdir(tmp_path)) == ["big.csv", "big.parquet"]


# (file, rows, rows a batch of the Arrow formats, --split-rows, rows of each sheet): sheet ends
# inside a batch (CSV is read in blocks of 1 MiB, some 70,000 of these rows) and at a batch's
# end (Parquet in batches of 65,536 rows), inputs that fill their last sheet exactly, and an
# input of no rows, which still makes one sheet with its header.
SPLIT_CASES = [
    ("n.csv", 160_000, None, 70_000, [70_000, 70_000, 20_000]),
    ("n.parquet", 140_000, None, 65_536, [65_536, 65_536, 8_928]),
    ("n.feather", 5_000, 1_000, 1_500, [1_500, 1_500, 1_500, 500]),
    ("n.arrows", 5_000, 1_000, 2_500, [2_500, 2_500]),
    ("n.jsonl", 5, None, 2, [2, 2, 1]),
    ("n.csv", 4, None, 2, [2, 2]),
    ("n.arrows", 0, None, 2, [0]),
]


@pytest.mark.parametrize("threads", [1, 2])
@pytest.mark.parametrize("file_name, rows, chunk_rows, split_rows, sheet_rows", SPLIT_CASES)
def test_split_rows_deals_each_sheet_its_rows(tmp_path, file_name, rows, chunk_rows, split_rows,
                                              sheet_rows, threads):
    """Every row once, in order, on the sheet it falls to; on two threads, where the sheets of
    one input may be pulled at once, within a time that only a deadlock exceeds."""
    write_numbered(tmp_path / file_name, rows, chunk_rows)
    result = run_cli(file_name, "-o", "out.xlsx", "--split-rows", split_rows, "--threads",
                     threads, cwd=tmp_path, timeout=120)
    assert result.returncode == 0, result.stderr
    book = openpyxl.load_workbook(tmp_path / "out.xlsx", read_only=True)
    assert book.sheetnames == ["n"] + [f"n ({part})" for part in range(2, len(sheet_rows) + 1)]
    first = 0
    for sheet, count in zip(book.worksheets, sheet_rows):
        values = [[cell.value for cell in row] for row in sheet.iter_rows()]
        assert values[0] == ["n", "label"]
        assert values[1:] == [[n, f"r{n}"] for n in range(first, first + count)]
        first += count


@pytest.mark.parametrize("args, status, message", [
    (["missing.csv", "-o", "out.xlsx"], 1, "missing.csv: cannot be read as csv"),
    (["notes.txt", "-o", "out.xlsx"], 1, "notes.txt: unknown input format .txt"),
    (["bad.parquet", "-o", "out.xlsx"], 1, "bad.parquet: cannot be read as parquet"),
    (["notes.txt"], 2, "the following arguments are required: -o/--output"),
    (["notes.txt", "-o", "out.xlsx", "--sheet", "A", "--sheet", "B"], 2, "2 --sheet names"),
    (["notes.txt", "-o", "out.xlsx", "--format", "xls"], 2, "--format xls"),
    (["notes.txt", "-o", "out.xlsx", "--split-rows", "0"], 2, "--split-rows"),
    (["notes.txt", "-o", "out.xlsx", "--threads", "0"], 2, "--threads must be at least 1"),
    (["notes.txt", "-o", "out.xlsx", "--format", "=0.00"], 2,
     "--format =0.00: expected COLUMN=FORMAT"),
    (["notes.txt", "-o", "out.xlsx", "--encoding", "klingon"], 2,
     "--encoding klingon: not an encoding Python knows"),
    (["people.csv", "-o", "out.xlsx", "--format", "agee=0.00"], 1,
     "--format agee=0.00: no input has a column 'agee'; the columns are 'name', 'age'"),
    (["people.csv", "towns.tsv", "-o", "out.xlsx", "--text", "zip"], 1,
     "--text zip: no input has a column 'zip'; the columns are 'name', 'age', 'city'"),
    (["braces.jsonl", "-o", "out.xlsx"], 1, "braces.jsonl: holds no columns"),
    (["empty.jsonl", "-o", "out.xlsx"], 1, "empty.jsonl: cannot be read as json"),
    (["people.csv", "-o", "no/such/folder/out.xlsx"], 1,
     "no/such/folder/out.xlsx: IO error: No such file or directory"),
])
def test_bad_inputs_and_usage(tmp_path, args, status, message):
    (tmp_path / "notes.txt").write_text("x\n1\n")
    (tmp_path / "bad.parquet").write_text("not parquet")
    (tmp_path / "people.csv").write_text("name,age\nAda,36\n")
    (tmp_path / "towns.tsv").write_text("city\nOslo\n")
    (tmp_path / "empty.jsonl").write_text("")
    (tmp_path / "braces.jsonl").write_text("{}\n{}\n")
    result = run_cli(*args, cwd=tmp_path)
    assert_refused(result, status, message)
    assert not (tmp_path / "out.xlsx").exists()


def test_without_pyarrow_the_hint_names_the_distribution(tmp_path):
    (tmp_path / "shadow").mkdir()
    (tmp_path / "shadow" / "pyarrow.py").write_text("raise ImportError('no pyarrow here')\n")
    result = run_cli("a.csv", "-o", "out.xlsx", cwd=tmp_path, python_path=[tmp_path / "shadow"])
    assert_refused(result, 1, "the command line needs pyarrow: pip install 'brisk-xlsx[cli]'")


@pytest.mark.parametrize("args, shown", [
    ([], ["read a.csv: 2 rows", "wrote out.xlsx (1 sheet)"]),
    (["--split-rows", "1", "--threads", "2"],
     ["counting the rows of a.csv: 2", "read a.csv: 2 rows", "wrote out.xlsx (2 sheets)"]),
])
def test_progress_on_a_terminal(tmp_path, monkeypatch, args, shown):
    """Under a pseudo-terminal the rows counted and read per input and the write are
    reported, from whichever thread pulls the input."""
    write_csv(tmp_path / "a.csv", "x\n1\n2\n")
    status, text = run_on_a_terminal(["a.csv", "-o", "out.xlsx", *args], tmp_path, monkeypatch)
    assert status == 0
    assert all(line in text for line in shown), text


# Latin-1 text: "café" is one byte 0xE9 there, not UTF-8.
LATIN_1_CSV = "name,zip\ncafé,00501\nBo,02134\n".encode("latin-1")


# More than one read block (1 MiB) of UTF-8 before a Latin-1 line 60,002: the column is typed
# text from the first block, so the bad bytes fail a later one.
LATE_LATIN_1_CSV = (b"n,text\n"
                    + b"".join(b"%d,plain text %d\n" % (row, row) for row in range(60_000))
                    + b"60000,caf\xe9\n")


NOT_TEXT_CASES = [
    ("latin.csv", LATIN_1_CSV, [], 2, "utf-8 (invalid continuation byte)"),
    ("latin.tsv", LATIN_1_CSV.replace(b",", b"\t"), [], 2, "utf-8 (invalid continuation byte)"),
    ("late.csv", LATE_LATIN_1_CSV, [], 60_002, "utf-8 (invalid continuation byte)"),
    ("cut.csv", b"a\nok\n\xc3", [], 3, "utf-8 (unexpected end of data)"),
    ("latin.jsonl", b'{"a": "ok"}\n{"a": "caf\xe9"}\n', [], 2, "utf-8 (invalid continuation byte)"),
    ("undefined.csv", b"a\nb\n\x81\n", ["--encoding", "cp1252"], 3,
     "cp1252 (character maps to <undefined>)"),
    ("undefined.jsonl", b'{"a": "\x81"}\n', ["--encoding", "cp1252"], 1,
     "cp1252 (character maps to <undefined>)"),
    ("no_bom.csv", "a\nb\n".encode("utf-16-le"), ["--encoding", "utf-16"], 1,
     "utf-16 (UTF-16 stream does not start with BOM)"),
]


@pytest.mark.parametrize("file_name, content, args, line, reason", NOT_TEXT_CASES,
                         ids=[case[0] for case in NOT_TEXT_CASES])
def test_text_not_valid_in_its_encoding_names_file_and_line(tmp_path, file_name, content, args,
                                                            line, reason):
    (tmp_path / file_name).write_bytes(content)
    result = run_cli(file_name, "-o", "out.xlsx", *args, cwd=tmp_path)
    assert_refused(result, 1, f"brisk: {file_name}: line {line} is not valid {reason}; "
                              "name the file's encoding with --encoding NAME")
    assert not (tmp_path / "out.xlsx").exists()


def numbered_csv_ending_in(last_line):
    """150,000 rows "n,n" (more than two blocks of 1 MiB, as pyarrow reads them) and then
    `last_line`: what is wrong there is found only while the last block is read."""
    return ("n,v\n" + "".join(f"{n},{n}\n" for n in range(150_000)) + last_line).encode()


CONVERSION_ERROR = "word.csv: cannot be read as csv: In CSV column #1: CSV conversion error to " \
                   "int64: invalid value 'x'"
COLUMNS_ERROR = "wide.csv: cannot be read as csv: CSV parse error: Expected 2 columns, got 3: " \
                "150000,1,2"
LATE_LATIN_1_ERROR = "late.csv: line 60002 is not valid utf-8 (invalid continuation byte); " \
                     "name the file's encoding with --encoding NAME"

# Failures found while brisk pulls a batch (the rows before them may already be written), and
# one found by the count --split-rows makes first (a count converts only the first column).
PULL_ERROR_CASES = [
    ("word.csv", numbered_csv_ending_in("150000,x\n"), [], CONVERSION_ERROR),
    ("word.csv", numbered_csv_ending_in("150000,x\n"), ["--split-rows", "40000"],
     CONVERSION_ERROR),
    ("word.csv", numbered_csv_ending_in("150000,x\n"), ["--split-rows", "40000", "--threads", "2"],
     CONVERSION_ERROR),
    ("wide.csv", numbered_csv_ending_in("150000,1,2\n"), [], COLUMNS_ERROR),
    ("wide.csv", numbered_csv_ending_in("150000,1,2\n"), ["--split-rows", "40000"], COLUMNS_ERROR),
    ("late.csv", LATE_LATIN_1_CSV, ["--split-rows", "20000", "--threads", "2"],
     LATE_LATIN_1_ERROR),
]


@pytest.mark.parametrize("file_name, content, args, message", PULL_ERROR_CASES, ids=[
    "conversion", "conversion-split", "conversion-split-2-threads", "columns", "columns-counted",
    "encoding-split-2-threads"])
def test_errors_while_brisk_pulls_the_input(tmp_path, file_name, content, args, message):
    """The command's own one-line message and status 1, however brisk reports the failed
    stream, and no workbook or temporary file left."""
    (tmp_path / file_name).write_bytes(content)
    result = run_cli(file_name, "-o", "out.xlsx", *args, cwd=tmp_path, timeout=120)
    assert_refused(result, 1, f"brisk: {message}\n")
    assert os.listdir(tmp_path) == [file_name]


def sheet_readers(path, *options):
    """The lazy readers of the sheets the command makes of one input, and where the errors
    raised while they are read are kept."""
    args = brisk_cli.parse_arguments([str(path), "-o", "out.xlsx", *options])
    errors = brisk_cli.PullErrors()
    sheets = brisk_cli.input_sheets(brisk_cli.Input(str(path), args), "n", args.split_rows,
                                    errors, brisk_cli.Progress(io.StringIO()))
    return [pa.RecordBatchReader.from_batches(stream.schema, stream.batches)
            for _, stream in sheets], errors


def pulled_on_threads(readers, parts):
    """Each sheet of `parts` read whole on a thread of its own, started in that order, each
    given a head start: the column "n" of each, or the exception its read raised."""
    pulled = {}

    def pull(part):
        try:
            pulled[part] = readers[part].read_all().column("n").to_pylist()
        except Exception as error:  # noqa: BLE001 - the test looks at it
            pulled[part] = error

    threads = [threading.Thread(target=pull, args=(part,), daemon=True) for part in parts]
    for thread in threads:
        thread.start()
        thread.join(0.2)
    for thread in threads:
        thread.join(60)
    assert not any(thread.is_alive() for thread in threads), "deadlocked"
    return pulled


def test_a_later_sheet_pulled_first_waits_for_its_rows(tmp_path):
    """Sheets of one input pulled at once on threads, the last first: each still gets its
    own rows, none waits forever."""
    write_numbered(tmp_path / "n.arrows", 5_000, chunk_rows=1_000)
    readers, errors = sheet_readers(tmp_path / "n.arrows", "--split-rows", "1500")
    pulled = pulled_on_threads(readers, [3, 2, 1, 0])
    assert [pulled[part] for part in range(4)] == [
        list(range(first, min(first + 1_500, 5_000))) for first in range(0, 5_000, 1_500)]
    assert errors.first is None


def test_a_sheet_that_stops_short_ends_the_later_ones(tmp_path):
    """When brisk lets go of a sheet before its end (its call failing), the later sheets of
    the input fail instead of waiting for rows that never come, and that is not the error
    reported."""
    write_numbered(tmp_path / "n.arrows", 5_000, chunk_rows=1_000)
    readers, errors = sheet_readers(tmp_path / "n.arrows", "--split-rows", "1500")
    assert readers[0].read_next_batch().num_rows == 1_000
    del readers[0]  # as brisk releases the stream
    pulled = pulled_on_threads(readers, [1, 0])
    assert all(isinstance(pulled[part], brisk_cli.EarlierSheetStopped) for part in (0, 1))
    assert errors.first is None


@pytest.mark.parametrize("file_name, line_format, city, encoding", [
    ("latin.csv", "{},{}\n", "Zürich", "latin-1"),
    ("windows.tsv", "{}\t{}\n", "€ville", "cp1252"),
    ("wide.csv", "{},{}\n", "東京", "utf-16"),
    ("bom.csv", "{},{}\n", "Zürich", "utf-8-sig"),
    ("latin.jsonl", '{{"name": "{}", "city": "{}"}}\n', "Zürich", "latin-1"),
    ("windows.jsonl", '{{"name": "{}", "city": "{}"}}\n', "€ville", "cp1252"),
])
def test_encoding_names_how_text_inputs_are_read(tmp_path, file_name, line_format, city, encoding):
    header = "" if file_name.endswith(".jsonl") else line_format.format("name", "city")
    text = header + line_format.format("café", city)
    (tmp_path / file_name).write_bytes(text.encode(encoding))
    result = run_cli(file_name, "-o", "out.xlsx", "--encoding", encoding, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert rows_of(tmp_path / "out.xlsx") == [["name", "city"], ["café", city]]


def write_zip_csv(path):
    separator = "\t" if path.suffix == ".tsv" else ","
    path.write_text(f"zip{separator}n\n00501{separator}1\n02134{separator}2\n")


def write_zip_json_lines(path):
    path.write_text('{"zip": 501, "n": 1}\n{"zip": 2134, "n": 2}\n')


def write_zip_parquet(path):
    pq.write_table(pa.table({"zip": pa.array([501, 2134], pa.int32()), "n": [1, 2]}), path)


@pytest.mark.parametrize("file_name, write, as_text, as_read", [
    ("zips.csv", write_zip_csv, ["00501", "02134"], [501, 2134]),
    ("zips.tsv", write_zip_csv, ["00501", "02134"], [501, 2134]),
    ("zips.jsonl", write_zip_json_lines, ["501", "2134"], [501, 2134]),
    ("zips.parquet", write_zip_parquet, ["501", "2134"], [501, 2134]),
])
def test_text_keeps_a_column_as_text(tmp_path, file_name, write, as_text, as_read):
    write(tmp_path / file_name)
    for args, zips in [(["--text", "zip"], as_text), ([], as_read)]:
        result = run_cli(file_name, "-o", "out.xlsx", *args, cwd=tmp_path)
        assert result.returncode == 0, result.stderr
        assert rows_of(tmp_path / "out.xlsx") == [["zip", "n"], [zips[0], 1], [zips[1], 2]]


def test_dictionary_columns_are_written_decoded(tmp_path):
    """A pandas categorical comes back from Feather as a dictionary column."""
    regions = pa.array(["north", "south", None, "north"]).dictionary_encode()
    feather.write_feather(pa.table({"region": regions, "code": pa.array([7, 8, 7, 9])
                                    .dictionary_encode()}), tmp_path / "regions.feather")
    result = run_cli("regions.feather", "-o", "out.xlsx", "--text", "code", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert rows_of(tmp_path / "out.xlsx") == [["region", "code"], ["north", "7"], ["south", "8"],
                                               [None, "7"], ["north", "9"]]


JSON_TEXT_CASES = [
    (pa.array([[1, 2], None, [], [None, 3]]), ["[1,2]", None, "[]", "[null,3]"]),
    (pa.array([[1.5, math.nan], [-math.inf, 1e20, 0.1]]), ["[1.5,null]", "[null,1e+20,0.1]"]),
    (pa.array([['say "hi"\\', "tab\tline\nbell\x07", None]]),
     ['["say \\"hi\\"\\\\","tab\\tline\\nbell\\u0007",null]']),
    (pa.array([{"x": 1, "y": "a"}, None, {"x": None, "y": "é"}]),
     ['{"x":1,"y":"a"}', None, '{"x":null,"y":"é"}']),
    (pa.array([[{"k": [True, False]}], [{"k": None}]]), ['[{"k":[true,false]}]', '[{"k":null}]']),
    (pa.array([[("b", 1), ("a", None)], None, []], pa.map_(pa.string(), pa.int64())),
     ['{"b":1,"a":null}', None, "{}"]),
    (pa.array([[(1, "one")]], pa.map_(pa.int32(), pa.string())), ['{"1":"one"}']),
    (pa.array([[1, 2], None, [3, 4]], pa.list_(pa.int8(), 2)), ["[1,2]", None, "[3,4]"]),
    (pa.array([["a"], ["b", "c"]], pa.large_list(pa.large_string())), ['["a"]', '["b","c"]']),
    (pa.array([[datetime.datetime(2024, 3, 1)], [datetime.datetime(2024, 3, 1, 12, 30)]],
              pa.list_(pa.timestamp("s"))), ['["2024-03-01 00:00:00"]', '["2024-03-01 12:30:00"]']),
    (pa.array([[datetime.date(2024, 3, 1), None]]), ['["2024-03-01",null]']),
    (pa.array([[decimal.Decimal("1.50")]]), ["[1.50]"]),
    (pa.array([[b"ab", b"\xff"]]), ['["ab","\\\\xff"]']),
    (pa.array([[datetime.timedelta(days=1)]]), ['["1 day, 0:00:00"]']),
    (pa.array([["x", "y", "x"], None]).cast(pa.list_(pa.dictionary(pa.int8(), pa.string()))),
     ['["x","y","x"]', None]),
    (pa.array([{}, None], pa.struct([])), ["{}", None]),
    (pa.array([[None]], pa.list_(pa.null())), ["[null]"]),
]


@pytest.mark.parametrize("array, texts", JSON_TEXT_CASES, ids=lambda case: str(case.type)
                         if isinstance(case, pa.Array) else "")
def test_nested_values_as_compact_json_text(array, texts):
    """The texts of whole arrays and of slices (as batches are cut for --split-rows); each is
    strict JSON (no NaN)."""
    assert brisk_cli_json.json_text(array).to_pylist() == texts
    assert brisk_cli_json.json_text(array.slice(1)).to_pylist() == texts[1:]
    for text in filter(None, texts):
        json.loads(text, parse_constant=lambda constant: pytest.fail(f"{constant} in {text}"))


def test_nested_columns_are_written_as_json_text(tmp_path):
    """JSON lines with lists and objects, and a Parquet file of more rows than one batch read
    (65,536) spread over sheets: every nested cell holds its JSON, a null stays empty."""
    (tmp_path / "events.jsonl").write_text(
        '{"id": 1, "tags": ["a", "b"], "where": {"x": 1.5, "y": [2, 3]}}\n'
        '{"id": 2, "tags": null, "where": {"x": null, "y": []}}\n')
    rows = 70_000
    pq.write_table(pa.table({"n": pa.array(range(rows)),
                             "pair": pa.array([[i, -i] for i in range(rows)])}),
                   tmp_path / "pairs.parquet")
    result = run_cli("events.jsonl", "pairs.parquet", "-o", "out.xlsx", "--split-rows", "40000",
                     cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert rows_of(tmp_path / "out.xlsx", "events") == [
        ["id", "tags", "where"], [1, '["a","b"]', '{"x":1.5,"y":[2,3]}'],
        [2, None, '{"x":null,"y":[]}']]
    book = openpyxl.load_workbook(tmp_path / "out.xlsx", read_only=True)
    assert book.sheetnames == ["events", "pairs", "pairs (2)"]
    second = [[cell.value for cell in row] for row in book["pairs (2)"].iter_rows()]
    assert len(second) == 1 + rows - 40_000
    assert second[1] == [40_000, "[40000,-40000]"] and second[-1] == [69_999, "[69999,-69999]"]
    assert all(pair == f"[{n},{-n}]" for n, pair in second[1:])


def test_output_dash_writes_the_workbook_to_standard_output(tmp_path):
    write_parquet(tmp_path / "people.parquet")
    result = run_cli("people.parquet", "-o", "-", cwd=tmp_path, text=False)
    assert result.returncode == 0, result.stderr
    assert result.stderr == b"" and result.stdout.startswith(b"PK")
    assert rows_of(result.stdout, "people") == PEOPLE_ROWS
    assert os.listdir(tmp_path) == ["people.parquet"]


def run_on_a_terminal(args, cwd, monkeypatch):
    """The command under a pseudo-terminal (stdin, stdout and stderr): its status and output."""
    pty = pytest.importorskip("pty")
    monkeypatch.chdir(cwd)
    monkeypatch.setenv("PYTHONPATH", MODULE_FOLDER)
    output = bytearray()

    def read(fd):
        data = os.read(fd, 1024)
        output.extend(data)
        return data

    status = pty.spawn([sys.executable, "-m", "brisk_cli", *args], read)
    return os.waitstatus_to_exitcode(status), output.decode()


def test_output_dash_on_a_terminal_is_refused(tmp_path, monkeypatch):
    write_csv(tmp_path / "a.csv", "x\n1\n")
    status, text = run_on_a_terminal(["a.csv", "-o", "-"], tmp_path, monkeypatch)
    assert status == 1
    assert text.rstrip().endswith("brisk: -o -: standard output is a terminal, not a place for "
                                  "a workbook; redirect it to a file or a pipe")


ROW_TYPE = pa.struct([("a", pa.list_(pa.string())), ("b", pa.list_(pa.int64())),
                      ("c", pa.struct([("x", pa.int64()), ("y", pa.large_list(pa.string()))]))])


def nested_rows():
    """Rows of ROW_TYPE as Python values: any text (control characters, quotes, backslashes,
    letters beyond ASCII), 64-bit integers and nulls at every level."""
    from hypothesis import strategies as st

    text = st.text(st.characters(blacklist_categories=("Cs",)), max_size=8)
    integer = st.integers(-2**63, 2**63 - 1)
    maybe = lambda values: st.none() | values  # noqa: E731
    row = st.fixed_dictionaries({
        "a": maybe(st.lists(maybe(text), max_size=4)),
        "b": maybe(st.lists(maybe(integer), max_size=4)),
        "c": maybe(st.fixed_dictionaries({"x": maybe(integer),
                                          "y": maybe(st.lists(text, max_size=3))}))})
    return st.lists(maybe(row), min_size=1, max_size=12)


def test_nested_text_is_what_python_json_writes():
    """Against Python's json module (compact, non-ASCII kept), over random rows and every
    slice start, as batches are cut."""
    hypothesis = pytest.importorskip("hypothesis")

    @hypothesis.settings(max_examples=200, derandomize=True, deadline=None, database=None)
    @hypothesis.given(nested_rows())
    def check(rows):
        array = pa.array(rows, ROW_TYPE)
        expected = [None if row is None else json.dumps(row, ensure_ascii=False,
                                                        separators=(",", ":"))
                    for row in array.to_pylist()]  # fields in the struct's order
        for start in range(len(rows)):
            assert brisk_cli_json.json_text(array.slice(start)).to_pylist() == expected[start:]

    check()


def test_csv_timestamps_keep_their_fraction_of_a_second(tmp_path):
    source = write_csv(tmp_path / "times.csv", "when\n2024-01-02 03:04:05.678\n")
    result = run_cli(source, "-o", tmp_path / "times.xlsx", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    [[header], [when]] = rows_of(tmp_path / "times.xlsx")
    assert header == "when"
    assert abs(when - datetime.datetime(2024, 1, 2, 3, 4, 5, 678000)) < datetime.timedelta(
        microseconds=2)


@pytest.mark.parametrize("threads", ["1", "2"])
def test_a_sheet_failing_midway_ends_the_split_write(tmp_path, threads):
    """The first sheet of a split input fails on a cell while the second waits for its rows on
    another thread: the command ends (the timeout catches a wait that never ends)."""
    days = pa.array([20_000 + n for n in range(3_000)], pa.date32())
    days = pa.concat_arrays([days[:500], pa.array([-30_000], pa.date32()), days[501:]])
    with pa.OSFile(str(tmp_path / "d.arrows"), "wb") as sink:
        with pa.ipc.new_stream(sink, pa.schema([("day", pa.date32())])) as writer:
            writer.write_table(pa.table({"day": days}), max_chunksize=700)
    result = run_cli("d.arrows", "-o", "out.xlsx", "--split-rows", "1000", "--threads", threads,
                     cwd=tmp_path, timeout=120)
    assert_refused(result, 1, "brisk: out.xlsx: Validation error: Cell A502 holds the date "
                              "1887-11-12; a sheet holds dates from 1900-01-01 to 9999-12-31")
    assert not (tmp_path / "out.xlsx").exists()


SALES_CSV = "region,n\nnorth,1\nsouth,2\nnorth,3\n"


def write_sales_csv(path):
    path.write_text(SALES_CSV)


def write_sales_parquet(path):
    pq.write_table(pa.table({"region": ["north", "south", "north"], "n": [1, 2, 3]}), path)


@pytest.mark.parametrize("file_name, write", [("sales.csv", write_sales_csv),
                                              ("sales.parquet", write_sales_parquet)])
def test_group_by_writes_a_workbook_per_group(tmp_path, file_name, write):
    write(tmp_path / file_name)
    (tmp_path / "out").mkdir()
    result = run_cli(file_name, "--group-by", "region", "-o", "out/{region}.xlsx", "--threads", "2",
                     "--freeze-header", "--table", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "" and result.stderr == ""
    assert sorted(os.listdir(tmp_path / "out")) == ["north.xlsx", "south.xlsx"]
    assert rows_of(tmp_path / "out" / "north.xlsx", "sales") == [["region", "n"], ["north", 1],
                                                                  ["north", 3]]
    assert rows_of(tmp_path / "out" / "south.xlsx", "sales") == [["region", "n"], ["south", 2]]
    sheet = openpyxl.load_workbook(tmp_path / "out" / "south.xlsx")["sales"]
    assert sheet.freeze_panes == "A2" and list(sheet.tables) == ["Table1"]


@pytest.mark.parametrize("args, status, message", [
    (["sales.csv", "people.csv", "--group-by", "region", "-o", "out/{region}.xlsx"], 2,
     "--group-by region: takes one input, not 2"),
    (["sales.csv", "--group-by", "region", "-o", "-"], 2,
     "--group-by region: writes a workbook per group, which -o - cannot hold"),
    (["sales.csv", "--group-by", "region", "-o", "out/{region}.xlsx", "--split-rows", "5"], 2,
     "--group-by region: a group is one sheet, which --split-rows cannot spread"),
    (["sales.csv", "--group-by", "region", "-o", "out/book.xlsx"], 2,
     "--group-by region: -o out/book.xlsx does not hold {region}, where each group's value goes"),
    (["sales.csv", "--group-by", "regio", "-o", "out/{regio}.xlsx"], 1,
     "--group-by regio: no input has a column 'regio'; the columns are 'region', 'n'"),
    (["sales.csv", "--group-by", "region", "-o", "missing/{region}.xlsx"], 1,
     "brisk: missing/{region}.xlsx: [Errno 2] No such file or directory: the folder of "
     "'missing/north.xlsx': 'missing'"),
    (["clash.csv", "--group-by", "region", "-o", "out/{region}.xlsx"], 1,
     "brisk: out/{region}.xlsx: the group values 'a/b' and 'a_b' both come to the name 'a_b'"),
    (["latin.csv", "--group-by", "region", "-o", "out/{region}.xlsx"], 1,
     "brisk: latin.csv: line 2 is not valid utf-8 (invalid continuation byte)"),
    (["old.csv", "--group-by", "region", "-o", "out/{region}.xlsx"], 1,
     "holds the date 1899-12-31; a sheet holds dates from 1900-01-01 to 9999-12-31; "
     "writing the group 'old' to 'out/old.xlsx'"),
])
def test_group_by_refusals(tmp_path, args, status, message):
    write_sales_csv(tmp_path / "sales.csv")
    (tmp_path / "people.csv").write_text("name,age\nAda,36\n")
    (tmp_path / "clash.csv").write_text("region,n\na/b,1\na_b,2\n")
    (tmp_path / "latin.csv").write_bytes("region,n\ncafé,1\n".encode("latin-1"))
    (tmp_path / "old.csv").write_text("region,day\nold,1899-12-31\n")
    (tmp_path / "out").mkdir()
    result = run_cli(*args, cwd=tmp_path)
    assert_refused(result, status, message)
    assert os.listdir(tmp_path / "out") == []


def test_group_by_on_a_terminal_names_each_workbook(tmp_path, monkeypatch):
    write_sales_csv(tmp_path / "sales.csv")
    (tmp_path / "out").mkdir()
    status, text = run_on_a_terminal(["sales.csv", "--group-by", "region", "-o",
                                      "out/{region}.xlsx"], tmp_path, monkeypatch)
    assert status == 0
    assert "wrote out/north.xlsx (2 rows)\r\n" in text and "wrote out/south.xlsx (1 row)" in text
