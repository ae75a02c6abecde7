"""Where a workbook goes: paths of every kind, file objects, the replacement of the target only
once the new file is complete, and a write stopped by a signal handler."""
import errno
import io
import os
import subprocess
import sys
import textwrap
from pathlib import Path

import numpy as np
import pyarrow as pa
import pytest

import brisk
from conftest import parts

TABLE = pa.table({"n": list(range(50)), "s": [f"row {i}" for i in range(50)]})
# Enough rows for a worksheet of many chunks, several MiB of archive.
LARGE = pa.table({f"c{i}": np.arange(200_000, dtype=np.float64) / (i + 3) for i in range(6)})
BAD_DATE = pa.table({"n": [1, 2], "day": pa.array([1, 2**31 - 1], pa.date32())})


# Each writer takes the target and the data; `bytes_of` gives the same workbook as bytes.
WRITERS = {
    "write_sheet_arrow": (lambda target, data: brisk.write_sheet_arrow(data, target),
                          lambda data: brisk.write_sheet_arrow_to_bytes(data)),
    "write_sheets_arrow": (
        lambda target, data: brisk.write_sheets_arrow(
            [{"name": "one", "data": data}, {"name": "two", "data": data}], target, 2),
        lambda data: brisk.write_sheets_arrow_to_bytes(
            [{"name": "one", "data": data}, {"name": "two", "data": data}], 2)),
    "write_sheet": (lambda target, data: brisk.write_sheet(data.to_pydict(), target), None),
    "write_sheets": (lambda target, data: brisk.write_sheets(
        [{"name": "one", "columns": data.to_pydict()}], target, 2), None),
}
writers = pytest.mark.parametrize("write", [w for w, _ in WRITERS.values()], ids=list(WRITERS))


def entries_of(directory):
    return sorted(p.name for p in Path(directory).iterdir())


# ---- the same bytes, whatever the target ------------------------------------------------------


@pytest.mark.parametrize("name", ["write_sheet_arrow", "write_sheets_arrow"])
@pytest.mark.parametrize("data", [TABLE, LARGE], ids=["small", "many chunks"])
def test_every_target_gets_the_bytes_of_the_bytes_function(tmp_path, name, data):
    write, bytes_of = WRITERS[name]
    expected = bytes_of(data)
    path = tmp_path / "book.xlsx"
    write(str(path), data)
    assert path.read_bytes() == expected
    buffer = io.BytesIO()
    assert write(buffer, data) is None
    assert buffer.getvalue() == expected
    with open(tmp_path / "opened.xlsx", "wb") as opened:
        write(opened, data)
    assert (tmp_path / "opened.xlsx").read_bytes() == expected
    assert entries_of(tmp_path) == ["book.xlsx", "opened.xlsx"]


@writers
@pytest.mark.parametrize("as_path", [Path, str, lambda p: os.fsencode(p).decode()],
                         ids=["pathlib", "str", "fsdecoded"])
def test_a_path_like_is_a_path(tmp_path, write, as_path):
    path = tmp_path / "book.xlsx"
    write(as_path(path), TABLE)
    assert parts(path.read_bytes())["xl/worksheets/sheet1.xml"].count("<row ") == 51


class FsPathBytes:
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return os.fsencode(self.path)


def test_a_path_like_may_give_bytes(tmp_path):
    brisk.write_sheet_arrow(TABLE, FsPathBytes(tmp_path / "book.xlsx"))
    assert (tmp_path / "book.xlsx").read_bytes() == brisk.write_sheet_arrow_to_bytes(TABLE)


@writers
@pytest.mark.parametrize("target", ["a\0b.xlsx", Path("dir\0") / "b.xlsx"], ids=["str", "pathlib"])
def test_an_embedded_nul_is_a_value_error(write, target):
    with pytest.raises(ValueError, match="^embedded null character in filename$"):
        write(target, TABLE)


@writers
@pytest.mark.parametrize("target", [b"book.xlsx", 5, None, ["book.xlsx"]])
def test_anything_else_without_write_is_a_type_error(write, target):
    with pytest.raises(TypeError) as caught:
        write(target, TABLE)
    kind = "'None' is" if target is None else f"'{type(target).__name__}' object is"
    assert str(caught.value) == f"argument 'filename': {kind} not an instance of 'str'"


@pytest.mark.parametrize("write", [
    lambda target: brisk.write_sheet_arrow(BAD_DATE, target),
    lambda target: brisk.write_sheets_arrow([{"name": "a", "data": BAD_DATE}], target, 1),
    lambda target: brisk.write_sheet({"a": [1, 2], "b": [1]}, target),
    lambda target: brisk.write_sheets([{"columns": {"a": [1, 2], "b": [1]}}], target, 1),
], ids=list(WRITERS))
def test_a_file_object_gets_nothing_when_the_write_fails(write):
    buffer = io.BytesIO()
    with pytest.raises(OSError, match="^Validation error: "):
        write(buffer)
    assert buffer.getvalue() == b""


class BrokenFile:
    def write(self, data):
        raise RuntimeError("the file went away")


def test_a_file_object_failure_is_raised_as_it_is():
    with pytest.raises(RuntimeError, match="^the file went away$"):
        brisk.write_sheet_arrow(TABLE, BrokenFile())


# ---- failures about the path ------------------------------------------------------------------


def place_regular_file(tmp_path):
    (tmp_path / "plain").write_bytes(b"x")
    return tmp_path / "plain" / "book.xlsx"


@writers
@pytest.mark.parametrize("place, kind, code", [
    (lambda tmp: tmp / "no such dir" / "book.xlsx", FileNotFoundError, errno.ENOENT),
    (lambda tmp: tmp, IsADirectoryError, errno.EISDIR),
    (place_regular_file, NotADirectoryError, errno.ENOTDIR),
    (lambda tmp: "", FileNotFoundError, errno.ENOENT),
], ids=["missing directory", "directory", "file as directory", "empty"])
def test_a_path_that_cannot_be_written_names_itself(tmp_path, write, place, kind, code):
    target = str(place(tmp_path))
    before = entries_of(tmp_path)
    with pytest.raises(kind) as caught:
        write(target, TABLE)
    error = caught.value
    assert (error.errno, error.filename, error.strerror) == (code, target, os.strerror(code))
    assert str(error) == f"IO error: {os.strerror(code)}: {target!r}"
    assert entries_of(tmp_path) == before


@pytest.mark.skipif(os.geteuid() == 0, reason="root may write anywhere")
def test_a_directory_without_write_permission(tmp_path):
    locked = tmp_path / "locked"
    locked.mkdir(mode=0o500)
    with pytest.raises(PermissionError) as caught:
        brisk.write_sheet_arrow(TABLE, locked / "book.xlsx")
    assert caught.value.filename == str(locked / "book.xlsx")


# ---- the target is replaced only by a complete file -------------------------------------------


def test_a_failure_leaves_the_old_file_and_no_temporary_file(tmp_path):
    path = tmp_path / "book.xlsx"
    path.write_bytes(b"the old workbook")
    # A date out of range in the last row fails after many chunks have been written.
    rows = 200_000
    days = pa.array(list(np.arange(rows - 1) % 1000) + [2**31 - 1], pa.date32())
    data = LARGE.append_column("day", days)
    with pytest.raises(OSError, match="^Validation error: Cell G200001 holds the date 5881580-07-11; "):
        brisk.write_sheet_arrow(data, str(path))
    assert path.read_bytes() == b"the old workbook"
    assert entries_of(tmp_path) == ["book.xlsx"]


def test_the_replacement_keeps_the_permissions(tmp_path):
    path = tmp_path / "book.xlsx"
    path.write_bytes(b"old")
    path.chmod(0o640)
    brisk.write_sheet_arrow(TABLE, path)
    assert path.stat().st_mode & 0o7777 == 0o640
    assert path.read_bytes() == brisk.write_sheet_arrow_to_bytes(TABLE)


@pytest.mark.parametrize("relative", [True, False])
def test_a_link_stays_and_its_target_is_replaced(tmp_path, relative):
    (tmp_path / "real").mkdir()
    (tmp_path / "links").mkdir()
    target = tmp_path / "real" / "book.xlsx"
    target.write_bytes(b"old")
    middle = tmp_path / "links" / "middle.xlsx"
    middle.symlink_to(Path("../real/book.xlsx") if relative else target)
    link = tmp_path / "links" / "book.xlsx"
    link.symlink_to("middle.xlsx")
    brisk.write_sheet_arrow(TABLE, link)
    assert link.is_symlink() and middle.is_symlink()
    assert target.read_bytes() == brisk.write_sheet_arrow_to_bytes(TABLE)
    assert entries_of(tmp_path / "real") == ["book.xlsx"]
    assert entries_of(tmp_path / "links") == ["book.xlsx", "middle.xlsx"]


def test_a_dangling_link_creates_its_target(tmp_path):
    link = tmp_path / "book.xlsx"
    link.symlink_to("made.xlsx")
    brisk.write_sheet_arrow(TABLE, link)
    assert link.is_symlink()
    assert (tmp_path / "made.xlsx").read_bytes() == brisk.write_sheet_arrow_to_bytes(TABLE)


@pytest.mark.skipif(not os.path.exists("/dev/null"), reason="needs /dev/null")
def test_a_device_is_written_in_place():
    brisk.write_sheet_arrow(LARGE, "/dev/null")
    assert os.path.exists("/dev/null") and not os.path.isfile("/dev/null")


def run_child(code, directory):
    """Runs `code` in a fresh interpreter that sees brisk; returns its stdout."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code), str(directory)],
                          env=env, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout


@pytest.mark.parametrize("existing", [True, False])
def test_a_file_size_limit_in_the_middle_leaves_the_old_file(tmp_path, existing):
    path = tmp_path / "book.xlsx"
    if existing:
        path.write_bytes(b"the old workbook")
    out = run_child("""
        import resource, signal, sys
        import numpy as np, pyarrow as pa, brisk
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))
        table = pa.table({f"c{i}": np.arange(300_000) / (i + 3) for i in range(6)})
        try:
            brisk.write_sheet_arrow(table, sys.argv[1] + "/book.xlsx")
        except OSError as error:
            print(type(error).__name__, error.errno, error.filename, str(error))
    """, tmp_path)
    assert out.split(" ", 3)[:3] == ["OSError", str(errno.EFBIG), "None"]
    assert out.split(" ", 3)[3].strip() == f"IO error: {os.strerror(errno.EFBIG)}"
    assert entries_of(tmp_path) == (["book.xlsx"] if existing else [])
    if existing:
        assert path.read_bytes() == b"the old workbook"


# ---- a signal handler that raises stops the write ---------------------------------------------


@pytest.mark.parametrize("call", [
    "brisk.write_sheet_arrow(table, target)",
    "brisk.write_sheets_arrow([{'name': 'a', 'data': table}, {'name': 'b', 'data': table}], "
    "target, 2)",
    "brisk.write_sheet_arrow_to_bytes(table)",
    "brisk.write_sheet_arrow(table, io.BytesIO())",
], ids=["file", "pool", "bytes", "file object"])
@pytest.mark.parametrize("signal_setup, expected", [
    ("signal.signal(signal.SIGALRM, stop); signal.setitimer(signal.ITIMER_REAL, 0.2)", "Stop"),
    ("threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT)).start()", "KeyboardInterrupt"),
], ids=["alarm handler", "ctrl-c"])
def test_a_raising_signal_handler_stops_the_write_at_once(tmp_path, call, signal_setup,
                                                          expected):
    # 200 columns of one million rows would take many seconds to write.
    out = run_child(f"""
        import io, os, signal, sys, threading, time
        import numpy as np, pyarrow as pa, brisk
        column = pa.array(np.arange(1_000_000) / 7)
        table = pa.table({{f"c{{i}}": column for i in range(200)}})
        target = sys.argv[1] + "/book.xlsx"
        class Stop(Exception):
            pass
        def stop(*_):
            raise Stop()
        {signal_setup}
        start = time.monotonic()
        try:
            {call}
        except BaseException as error:
            others = [t for t in threading.enumerate()
                      if t is not threading.main_thread() and not isinstance(t, threading.Timer)]
            print(type(error).__name__, time.monotonic() - start, len(others))
    """, tmp_path)
    name, elapsed, threads = out.split()
    assert name == expected
    assert float(elapsed) < 2
    assert int(threads) == 0
    assert entries_of(tmp_path) == []
