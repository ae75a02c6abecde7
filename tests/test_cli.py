"""The `brisk` command run as a subprocess on small generated files."""
import datetime
import json
import os
import subprocess
import sys
from pathlib import Path

import openpyxl
import pyarrow as pa
import pyarrow.feather as feather
import pyarrow.parquet as pq
import pytest

import brisk
from conftest import libreoffice_csv

MODULE_FOLDER = str(Path(brisk.__file__).parent)


def run_cli(*args, cwd):
    env = {**os.environ, "PYTHONPATH": MODULE_FOLDER}
    return subprocess.run([sys.executable, "-m", "brisk_cli", *map(str, args)], cwd=cwd,
                          capture_output=True, text=True, env=env, timeout=300)


def rows_of(path, sheet):
    book = openpyxl.load_workbook(path)
    return [[cell.value for cell in row] for row in book[sheet].iter_rows()]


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


def test_more_rows_than_a_sheet_holds(tmp_path):
    pq.write_table(pa.table({"n": pa.array(range(1_048_576), pa.int32())}), tmp_path / "big.parquet")
    result = run_cli("big.parquet", "-o", "out.xlsx", cwd=tmp_path)
    assert result.returncode == 1
    assert "--split-rows" in result.stderr and len(result.stderr.splitlines()) == 1
    assert not (tmp_path / "out.xlsx").exists()


@pytest.mark.parametrize("args, status, message", [
    (["missing.csv", "-o", "out.xlsx"], 1, "missing.csv: cannot be read as csv"),
    (["notes.txt", "-o", "out.xlsx"], 1, "notes.txt: unknown input format .txt"),
    (["bad.parquet", "-o", "out.xlsx"], 1, "bad.parquet: cannot be read as parquet"),
    (["notes.txt"], 2, "the following arguments are required: -o/--output"),
    (["notes.txt", "-o", "out.xlsx", "--sheet", "A", "--sheet", "B"], 2, "2 --sheet names"),
    (["notes.txt", "-o", "out.xlsx", "--format", "xls"], 2, "--format xls"),
    (["notes.txt", "-o", "out.xlsx", "--split-rows", "0"], 2, "--split-rows"),
])
def test_bad_inputs_and_usage(tmp_path, args, status, message):
    (tmp_path / "notes.txt").write_text("x\n1\n")
    (tmp_path / "bad.parquet").write_text("not parquet")
    result = run_cli(*args, cwd=tmp_path)
    assert result.returncode == status
    assert message in result.stderr
    if status == 1:
        assert result.stderr.startswith("brisk: ") and len(result.stderr.splitlines()) == 1


def test_progress_on_a_terminal(tmp_path, monkeypatch):
    """Under a pseudo-terminal the rows read per input and the write are reported."""
    pty = pytest.importorskip("pty")
    write_csv(tmp_path / "a.csv", "x\n1\n2\n")
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("PYTHONPATH", MODULE_FOLDER)
    output = bytearray()

    def read(fd):
        data = os.read(fd, 1024)
        output.extend(data)
        return data

    status = pty.spawn([sys.executable, "-m", "brisk_cli", "a.csv", "-o", "out.xlsx"], read)
    assert os.waitstatus_to_exitcode(status) == 0
    text = output.decode()
    assert "read a.csv: 2 rows" in text and "wrote out.xlsx (1 sheet)" in text
