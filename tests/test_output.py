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
from conftest import entries_in_order, parts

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


def run_child(code, directory, **run):
    """Runs `code` in a fresh interpreter that sees brisk; returns its stdout. `run` may give
    the child's stdout (text then comes back as None)."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    streams = {"stderr": subprocess.PIPE}
    if "stdout" not in run:
        streams["stdout"] = subprocess.PIPE
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(code), str(directory)],
                          env=env, text="stdout" not in run, timeout=120, **streams, **run)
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


def test_ctrl_c_while_the_lists_are_read_is_never_lost(tmp_path):
    # A timer signal (with the handler Ctrl-C has) lands while the interpreter lock is held
    # for reading the lists, the first time also while datetime is imported.
    out = run_child("""
        import os, signal, sys
        import brisk
        signal.signal(signal.SIGALRM, signal.default_int_handler)
        columns = {f"c{i}": list(range(1_000_000)) for i in range(4)}
        target = sys.argv[1] + "/book.xlsx"
        outcomes = []
        for delay in (0.001, 0.005, 0.02, 0.05):
            try:
                signal.setitimer(signal.ITIMER_REAL, delay)
                brisk.write_sheet(columns, target)
                outcomes.append("returned")
            except KeyboardInterrupt:
                outcomes.append("left a file" if os.path.exists(target) else "stopped")
            except BaseException as error:
                outcomes.append(type(error).__name__)
        print(" ".join(outcomes))
    """, tmp_path)
    assert out.split() == ["stopped"] * 4


def test_an_interrupted_call_never_leaves_the_new_file(tmp_path):
    # Signals spread over the end of the call: a KeyboardInterrupt means the old file is
    # still there, unless the signal came after the rename (the next statement's, as anywhere).
    out = run_child("""
        import os, signal, sys, time
        import numpy as np, pyarrow as pa, brisk
        signal.signal(signal.SIGALRM, signal.default_int_handler)
        table = pa.table({f"c{i}": np.arange(400_000) / (i + 3) for i in range(6)})
        target = sys.argv[1] + "/book.xlsx"
        start = time.monotonic()
        brisk.write_sheet_arrow(table, target)
        duration = time.monotonic() - start
        for k in range(24):
            with open(target, "wb") as old:
                old.write(b"old")
            sent = time.time_ns() + int(duration * (0.5 + k / 40) * 1e9)
            try:
                signal.setitimer(signal.ITIMER_REAL, duration * (0.5 + k / 40))
                brisk.write_sheet_arrow(table, target)
                signal.setitimer(signal.ITIMER_REAL, 0)
            except KeyboardInterrupt:
                with open(target, "rb") as now:
                    replaced = now.read(3) != b"old"
                # The rename stamps the file's change time, to a clock tick (10 ms at most).
                late = sent > os.stat(target).st_ctime_ns - 10_000_000
                print("replaced" if replaced and not late else "kept")
    """, tmp_path)
    assert "replaced" not in out.split()


@pytest.mark.parametrize("reader", [True, False], ids=["reader that does not read", "no reader"])
def test_a_write_blocked_on_a_fifo_stops_at_ctrl_c(tmp_path, reader):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    held = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK) if reader else None
    try:
        out = run_child("""
            import os, signal, sys, threading, time
            import numpy as np, pyarrow as pa, brisk
            table = pa.table({f"c{i}": np.arange(200_000) / (i + 3) for i in range(6)})
            threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()
            start = time.monotonic()
            try:
                brisk.write_sheet_arrow(table, sys.argv[1] + "/pipe")
            except BaseException as error:
                print(type(error).__name__, time.monotonic() - start)
        """, tmp_path)
    finally:
        if held is not None:
            os.close(held)
    name, elapsed = out.split()
    assert name == "KeyboardInterrupt"
    assert float(elapsed) < 5


# ---- file objects that take part of what they are given ---------------------------------------


class ShortWriter:
    """Takes at most half of what it is given (at least one byte), as a raw stream may."""

    def __init__(self):
        self.received = bytearray()
        self.calls = 0

    def write(self, data):
        self.calls += 1
        taken = max(1, len(data) // 2)
        self.received += bytes(data[:taken])
        return taken


def test_a_file_object_that_takes_half_gets_the_rest_in_further_writes():
    writer = ShortWriter()
    assert brisk.write_sheet_arrow(TABLE, writer) is None
    assert bytes(writer.received) == brisk.write_sheet_arrow_to_bytes(TABLE)
    assert writer.calls > 5


def test_an_unbuffered_socket_gets_the_whole_workbook():
    import socket
    import threading
    expected = brisk.write_sheet_arrow_to_bytes(LARGE)
    sender, receiver = socket.socketpair()
    # With a timeout the socket sends what its buffer takes and says how much.
    sender.settimeout(30)
    received = bytearray()

    def read_all():
        while chunk := receiver.recv(1 << 16):
            received.extend(chunk)

    reading = threading.Thread(target=read_all)
    reading.start()
    with sender, receiver:
        with sender.makefile("wb", buffering=0) as stream:
            brisk.write_sheet_arrow(LARGE, stream)
        sender.shutdown(socket.SHUT_WR)
        reading.join()
    assert bytes(received) == expected


class Returning:
    def __init__(self, value):
        self.value = value

    def write(self, data):
        return self.value(len(data)) if callable(self.value) else self.value

    def __repr__(self):
        return "<the sink>"


@pytest.mark.parametrize("value, kind, message", [
    (None, BlockingIOError, r"^<the sink>\.write\(\) returned None: the file object would block, "
                            r"after 0 of \d+ bytes$"),
    ("12", TypeError, r"^<the sink>\.write\(\) returned str, not the int count of bytes written$"),
    (2.0, TypeError, r"^<the sink>\.write\(\) returned float, not the int count of bytes written$"),
    (0, OSError, r"^<the sink>\.write\(\) returned 0 for (\d+) bytes: it should be between 1 and \1$"),
    (lambda n: n + 1, OSError, r"^<the sink>\.write\(\) returned \d+ for (\d+) bytes: it should be "
                               r"between 1 and \1$"),
    (-1, OSError, r"^<the sink>\.write\(\) returned -1 for (\d+) bytes"),
], ids=["None", "str", "float", "zero", "too many", "negative"])
def test_a_write_that_returns_no_count_of_what_it_took_is_an_error(value, kind, message):
    with pytest.raises(kind, match=message):
        brisk.write_sheet_arrow(TABLE, Returning(value))


# ---- what the path is: descriptors of the process and other files written in place ------------


DESCRIPTOR_PATHS = ["/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"]


@pytest.mark.parametrize("path", DESCRIPTOR_PATHS)
def test_a_descriptor_path_writes_to_a_pipe(tmp_path, path):
    out = run_child(f"""
        import sys
        import pyarrow as pa, brisk
        brisk.write_sheet_arrow(pa.table({{"n": [1, 2, 3]}}), {path!r})
    """, tmp_path, stdout=subprocess.PIPE)
    assert entries_in_order(out) == entries_in_order(
        brisk.write_sheet_arrow_to_bytes(pa.table({"n": [1, 2, 3]})))


@pytest.mark.parametrize("path", DESCRIPTOR_PATHS + ["link"])
def test_a_descriptor_path_writes_after_what_the_log_holds(tmp_path, path):
    log = tmp_path / "log.txt"
    (tmp_path / "link").symlink_to("/dev/stdout")
    with open(log, "wb") as stdout:
        stdout.write(b"started\n")
        stdout.flush()
        run_child(f"""
            import os, sys
            import pyarrow as pa, brisk
            print("first line", flush=True)
            brisk.write_sheet_arrow(pa.table({{"n": [1, 2, 3]}}), os.path.join(sys.argv[1], {path!r}))
        """, tmp_path, stdout=stdout)
        inode = os.fstat(stdout.fileno()).st_ino
    expected = brisk.write_sheet_arrow_to_bytes(pa.table({"n": [1, 2, 3]}))
    prefix = b"started\nfirst line\n"
    written = log.read_bytes()
    assert written.startswith(prefix)
    assert entries_in_order(written[len(prefix):]) == entries_in_order(expected)
    assert log.stat().st_ino == inode
    assert entries_of(tmp_path) == ["link", "log.txt"]


def test_a_descriptor_that_is_not_open_names_the_path():
    with pytest.raises(OSError) as caught:
        brisk.write_sheet_arrow(TABLE, "/dev/fd/999")
    assert (caught.value.errno, caught.value.filename) == (errno.EBADF, "/dev/fd/999")


def test_a_fifo_with_a_reader_gets_the_workbook(tmp_path):
    import threading
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    received = []
    reading = threading.Thread(target=lambda: received.append(fifo.read_bytes()))
    reading.start()
    brisk.write_sheet_arrow(LARGE, fifo)
    reading.join()
    assert received == [brisk.write_sheet_arrow_to_bytes(LARGE)]
    assert entries_of(tmp_path) == ["pipe"]


# ---- permissions as open() has them -----------------------------------------------------------


@pytest.fixture
def shared_dir():
    """A directory that an unprivileged user can reach, removed at the end."""
    import shutil
    import tempfile
    path = Path(tempfile.mkdtemp(prefix="brisk-shared-"))
    path.chmod(0o755)
    yield path
    for inner in path.rglob("*"):
        if inner.is_dir() and not inner.is_symlink():
            inner.chmod(0o755)
    shutil.rmtree(path)


NOBODY = 65534


def as_caller(code):
    """`code` run by an unprivileged user: as root the child drops to nobody once it has
    loaded brisk, for every check to apply."""
    return textwrap.dedent("""
        import os, sys
        import pyarrow as pa, brisk
        if os.geteuid() == 0:
            os.setgroups([])
            os.setegid(65534)
            os.seteuid(65534)
        table = pa.table({"n": [1, 2, 3]})
        target = sys.argv[1] + "/book.xlsx"
    """) + textwrap.dedent(code)


def owned_by_nobody(path):
    if os.geteuid() == 0:
        os.chown(path, NOBODY, NOBODY)


def test_a_file_the_caller_may_not_write_is_refused_as_open_refuses_it(shared_dir):
    target = shared_dir / "book.xlsx"
    target.write_bytes(b"read only")
    target.chmod(0o444)
    owned_by_nobody(shared_dir)
    out = run_child(as_caller("""
        try:
            open(target, "wb")
        except OSError as error:
            print(type(error).__name__, error.errno)
        try:
            brisk.write_sheet_arrow(table, target)
        except OSError as error:
            print(type(error).__name__, error.errno, error.filename == target)
    """), shared_dir)
    assert out.split("\n")[:2] == ["PermissionError 13", "PermissionError 13 True"]
    assert target.read_bytes() == b"read only"
    assert entries_of(shared_dir) == ["book.xlsx"]


@pytest.mark.parametrize("directory_mode", [0o555, 0o1777], ids=["read-only", "sticky"])
def test_a_writable_file_in_a_directory_that_forbids_replacing_is_written_in_place(
        shared_dir, directory_mode):
    # The directory (root's, or the caller's when not root) lets the caller write the file
    # but neither create a file beside it (read-only) nor rename over another's file (sticky).
    target = shared_dir / "book.xlsx"
    target.write_bytes(b"old")
    target.chmod(0o666)
    if os.geteuid() != 0 and directory_mode == 0o1777:
        pytest.skip("needs a file of another user")
    shared_dir.chmod(directory_mode)
    inode = target.stat().st_ino
    run_child(as_caller("""
        brisk.write_sheet_arrow(table, target)
    """), shared_dir)
    assert entries_in_order(target.read_bytes()) == entries_in_order(
        brisk.write_sheet_arrow_to_bytes(pa.table({"n": [1, 2, 3]})))
    assert target.stat().st_ino == inode
    assert entries_of(shared_dir) == ["book.xlsx"]


@pytest.mark.skipif(os.geteuid() != 0, reason="only root may give a file away")
def test_root_keeps_the_owner_and_group_of_the_file_it_replaces(tmp_path):
    target = tmp_path / "book.xlsx"
    target.write_bytes(b"old")
    os.chown(target, NOBODY, NOBODY)
    target.chmod(0o640)
    inode = target.stat().st_ino
    brisk.write_sheet_arrow(TABLE, target)
    status = target.stat()
    assert (status.st_uid, status.st_gid, status.st_mode & 0o7777) == (NOBODY, NOBODY, 0o640)
    assert status.st_ino != inode  # replaced, not written over
    assert target.read_bytes() == brisk.write_sheet_arrow_to_bytes(TABLE)


# ---- the README promises what the tests above show, word for word ------------------------------

# Each promise, as the README words it, with the tests of this file that show it.
PROMISES = {
    "A file object receives the whole workbook once it is complete, in one `write`, or in as many "
    "as it needs when `write` takes less than it is given, as `io.BufferedWriter` does.":
        ["test_every_target_gets_the_bytes_of_the_bytes_function",
         "test_a_file_object_that_takes_half_gets_the_rest_in_further_writes",
         "test_an_unbuffered_socket_gets_the_whole_workbook"],
    "A `write` that returns `None` (it would block) raises `BlockingIOError`, one that returns no "
    "`int` raises `TypeError`, and one that returns a count of nothing or of more than it was "
    "given raises `OSError`; each message names the file object.":
        ["test_a_write_that_returns_no_count_of_what_it_took_is_an_error"],
    "readers never see a half-written file, and after a failure or an interrupt the old file is "
    "still there.":
        ["test_a_failure_leaves_the_old_file_and_no_temporary_file",
         "test_an_interrupted_call_never_leaves_the_new_file"],
    "The replacement keeps the permissions of the file it replaces, and, when root writes it, its "
    "owner and group.":
        ["test_the_replacement_keeps_the_permissions",
         "test_root_keeps_the_owner_and_group_of_the_file_it_replaces"],
    "a file that is not a regular file, such as a device (`/dev/null`) or a FIFO;":
        ["test_a_device_is_written_in_place", "test_a_fifo_with_a_reader_gets_the_workbook"],
    "a descriptor of the process named by a path (`/dev/stdout`, `/dev/stderr`, `/dev/fd/N`, "
    "`/proc/self/fd/N`, or a link to one), which is written through that descriptor from where it "
    "stands, so that a log file that standard output goes to keeps what it holds;":
        ["test_a_descriptor_path_writes_to_a_pipe",
         "test_a_descriptor_path_writes_after_what_the_log_holds"],
    "an existing file the caller may write in a directory that lets the caller neither create a "
    "file beside it nor rename one over it (a read-only directory, or a sticky one such as `/tmp` "
    "where the file and the directory belong to others): the file is emptied and written only "
    "once the workbook is complete, so a failure while writing it leaves it incomplete.":
        ["test_a_writable_file_in_a_directory_that_forbids_replacing_is_written_in_place"],
    "Permissions are those of `open(path, \"wb\")`: a file the caller may not write raises "
    "`PermissionError` and stays as it was, even where its directory would let it be replaced.":
        ["test_a_file_the_caller_may_not_write_is_refused_as_open_refuses_it",
         "test_a_directory_without_write_permission"],
    "Ctrl-C stops a long write within a few hundredths of a second and leaves no file, or the old "
    "file as it was; so does any signal handler that raises.":
        ["test_a_raising_signal_handler_stops_the_write_at_once",
         "test_an_interrupted_call_never_leaves_the_new_file"],
    "Its exception is the call's, never lost: a signal that comes while the arguments are read, "
    "while the compression finishes or while a write waits for a pipe or FIFO that nobody reads "
    "stops the call too.":
        ["test_ctrl_c_while_the_lists_are_read_is_never_lost",
         "test_an_interrupted_call_never_leaves_the_new_file",
         "test_a_write_blocked_on_a_fifo_stops_at_ctrl_c"],
    "A signal that comes after the new file has replaced the old one is the next statement's, as "
    "anywhere in Python.":
        ["test_an_interrupted_call_never_leaves_the_new_file"],
}


@pytest.mark.parametrize("promise", PROMISES, ids=[p[:50] for p in PROMISES])
def test_the_readme_promises_what_these_tests_show(promise):
    readme = " ".join((Path(__file__).parent.parent / "README.md").read_text().split())
    assert promise in readme
    assert all(callable(globals().get(test)) for test in PROMISES[promise])
