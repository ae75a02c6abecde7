"""The compression threads outlive a call: writes from several Python threads at once, writes in
a forked child, and the workbook-level parts kept compressed from one write to the next all give
the workbook that a lone first write gives."""
import os
import signal
import threading
import time

import numpy as np
import pyarrow as pa
import pytest

import brisk
from conftest import parts

SMALL = pa.table({"id": [1, 2, 3], "amount": [1.5, 2.25, -3.0], "city": ["Oslo", "Rome", "Fez"]})
# A worksheet of several chunks, so that its pieces go to the compression threads.
LARGE = pa.table({f"c{i}": np.arange(120_000, dtype=np.float64) / (i + 7) for i in range(4)})
# Generous: the child writes two small workbooks; only a hang comes near it.
CHILD_DEADLINE_S = 120


def write_file_then_read(tmp_path, table, name):
    target = tmp_path / name
    brisk.write_sheet_arrow(table, target)
    return target.read_bytes()


WRITES = {
    "small to bytes": lambda tmp_path, i: brisk.write_sheet_arrow_to_bytes(SMALL),
    "large to bytes": lambda tmp_path, i: brisk.write_sheet_arrow_to_bytes(LARGE),
    "small to a file": lambda tmp_path, i: write_file_then_read(tmp_path, SMALL, f"s{i}.xlsx"),
    "large to a file": lambda tmp_path, i: write_file_then_read(tmp_path, LARGE, f"l{i}.xlsx"),
    "two sheets on two threads": lambda tmp_path, i: brisk.write_sheets_arrow_to_bytes(
        [{"name": "a", "data": LARGE}, {"name": "b", "data": SMALL}], 2),
}


@pytest.fixture(scope="module")
def expected(tmp_path_factory):
    tmp_path = tmp_path_factory.mktemp("expected")
    return {name: write(tmp_path, 0) for name, write in WRITES.items()}


def test_writes_from_several_threads_at_once_give_the_lone_workbooks(tmp_path, expected):
    names = list(WRITES) * 3
    results = [None] * len(names)
    failures = []
    start = threading.Barrier(len(names))

    def run(i, name):
        try:
            start.wait()
            results[i] = WRITES[name](tmp_path, i + 1)
        except BaseException as error:  # reported below, on the test's thread
            failures.append(error)

    threads = [threading.Thread(target=run, args=(i, name)) for i, name in enumerate(names)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    for name, result in zip(names, results):
        assert result == expected[name], name


@pytest.mark.parametrize("name", ["small to bytes", "large to bytes", "large to a file"])
def test_a_forked_child_writes_with_threads_of_its_own(tmp_path, expected, name):
    WRITES[name](tmp_path, 1)  # the parent's threads are running
    pid = os.fork()
    if pid == 0:
        try:
            same = all(WRITES[name](tmp_path, 2 + k) == expected[name] for k in range(2))
            os._exit(0 if same else 1)
        finally:
            os._exit(2)
    deadline = time.monotonic() + CHILD_DEADLINE_S
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            pytest.fail("the forked child's write never finished")
        time.sleep(0.01)
    assert os.waitstatus_to_exitcode(status) == 0
    assert WRITES[name](tmp_path, 3) == expected[name]  # and the parent's threads still serve


@pytest.mark.parametrize("sheet_name", ["Sheet1", "Other", "Données"])
def test_kept_parts_are_those_of_the_workbook_written(sheet_name):
    first = brisk.write_sheet_arrow_to_bytes(SMALL, sheet_name=sheet_name)
    styled = brisk.write_sheet_arrow_to_bytes(SMALL, sheet_name=sheet_name,
                                            column_formats={"amount": "0.000"})
    again = brisk.write_sheet_arrow_to_bytes(SMALL, sheet_name=sheet_name)
    assert again == first
    assert parts(styled)["xl/styles.xml"] != parts(first)["xl/styles.xml"]
    assert f'name="{sheet_name}"' in parts(again)["xl/workbook.xml"]
    assert f"<vt:lpstr>{sheet_name}</vt:lpstr>" in parts(again)["docProps/app.xml"]
