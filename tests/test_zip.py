"""The ZIP container: header fields byte by byte, DEFLATE data, and file output."""
import errno
import io
import os
import struct
import zipfile
import zlib

import pyarrow as pa
import pytest

import brisk

LOCAL = struct.Struct("<IHHHHHIIIHH")
CENTRAL = struct.Struct("<IHHHHHHIIIHHHHHII")
END = struct.Struct("<IHHHHIIH")


@pytest.fixture(scope="module")
def table():
    n = 5000
    return pa.table({
        "id": pa.array(range(n), pa.int64()),
        "name": [f"name {i} ünïcode" for i in range(n)],
        "value": [i * 0.5 for i in range(n)],
    })


@pytest.fixture(scope="module")
def xlsx(table):
    return brisk.write_sheet_arrow_to_bytes(
        table, hyperlinks=[(2, 1, "https://example.com/?a=1&b=2", None)])


def read_archive(data: bytes):
    """Walks the archive from the end record; checks every fixed field on the way and returns
    the entries in central-directory order as dicts."""
    end = data[-END.size:]
    (sig, disk, cd_disk, on_disk, total, cd_size, cd_offset, comment) = END.unpack(end)
    assert (sig, disk, cd_disk, comment) == (0x06054B50, 0, 0, 0)
    assert on_disk == total
    assert cd_offset + cd_size == len(data) - END.size

    entries = []
    pos = cd_offset
    for _ in range(total):
        (sig, made_by, needed, flags, method, time, date, crc, csize, usize, name_len, extra_len,
         comment_len, disk_start, internal, external, offset) = CENTRAL.unpack_from(data, pos)
        assert (sig, made_by, needed, flags, method, time, date) == (
            0x02014B50, 0x0B3E, 20, 0x0800, 8, 0, 0)
        assert (extra_len, comment_len, disk_start, internal, external) == (0, 0, 0, 0, 0x00800000)
        name = data[pos + CENTRAL.size:pos + CENTRAL.size + name_len]
        pos += CENTRAL.size + name_len
        entries.append(dict(name=name.decode("utf-8"), crc=crc, csize=csize, usize=usize,
                            offset=offset, raw_name=name))
    assert pos == cd_offset + cd_size

    for entry in entries:
        (sig, needed, flags, method, time, date, crc, csize, usize, name_len,
         extra_len) = LOCAL.unpack_from(data, entry["offset"])
        assert (sig, needed, flags, method, time, date, extra_len) == (
            0x04034B50, 20, 0x0800, 8, 0, 0, 0)
        assert (crc, csize, usize) == (entry["crc"], entry["csize"], entry["usize"])
        start = entry["offset"] + LOCAL.size
        assert data[start:start + name_len] == entry["raw_name"]
        start += name_len
        entry["data"] = data[start:start + csize]
    return entries, cd_offset


def inflate(compressed: bytes) -> bytes:
    inflater = zlib.decompressobj(-15)
    out = inflater.decompress(compressed) + inflater.flush()
    assert inflater.eof and not inflater.unused_data
    return out


def contents(data: bytes) -> dict:
    entries, _ = read_archive(data)
    return {e["name"]: (e["crc"], e["csize"], e["usize"], e["data"]) for e in entries}


def test_headers_field_by_field(xlsx):
    entries, cd_offset = read_archive(xlsx)
    assert len(entries) == len({e["name"] for e in entries})
    assert "xl/worksheets/sheet1.xml" in {e["name"] for e in entries}
    # The entries lie back to back from the start in central-directory order, and the
    # central directory follows the last one.
    pos = 0
    for entry in entries:
        assert entry["offset"] == pos
        pos += LOCAL.size + len(entry["raw_name"]) + entry["csize"]
    assert pos == cd_offset


def test_every_entry_is_raw_deflate_with_its_crc(xlsx):
    entries, _ = read_archive(xlsx)
    for entry in entries:
        plain = inflate(entry["data"])
        assert len(plain) == entry["usize"]
        assert zlib.crc32(plain) == entry["crc"]
    sheet = next(e for e in entries if e["name"] == "xl/worksheets/sheet1.xml")
    assert sheet["csize"] < sheet["usize"] // 2  # really compressed, not stored


def test_zipfile_reads_it_cleanly(xlsx):
    with zipfile.ZipFile(io.BytesIO(xlsx)) as archive:
        assert archive.testzip() is None
        for info in archive.infolist():
            assert info.compress_type == zipfile.ZIP_DEFLATED
            assert info.date_time == (1980, 0, 0, 0, 0, 0)
            assert info.flag_bits == 0x0800


def test_same_input_gives_identical_entries(table, xlsx):
    again = brisk.write_sheet_arrow_to_bytes(
        table, hyperlinks=[(2, 1, "https://example.com/?a=1&b=2", None)])
    assert contents(again) == contents(xlsx)


def test_file_and_bytes_hold_the_same_entries(tmp_path, table, xlsx):
    path = tmp_path / "book.xlsx"
    path.write_bytes(b"x" * (len(xlsx) * 3))  # an existing longer file is truncated
    assert brisk.write_sheet_arrow(
        table, str(path), hyperlinks=[(2, 1, "https://example.com/?a=1&b=2", None)]) is None
    written = path.read_bytes()
    assert len(written) == len(xlsx)
    assert contents(written) == contents(xlsx)


def test_missing_directory_is_an_io_error_and_creates_nothing(tmp_path, table):
    missing = tmp_path / "no such dir"
    with pytest.raises(OSError) as caught:
        brisk.write_sheet_arrow(table, str(missing / "book.xlsx"))
    target = str(missing / "book.xlsx")
    assert str(caught.value) == f"IO error: {os.strerror(errno.ENOENT)}: {target!r}"
    assert not missing.exists()


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
def test_failed_write_is_an_io_error(table):
    with pytest.raises(OSError) as caught:
        brisk.write_sheet_arrow(table, "/dev/full")
    assert str(caught.value) == "IO error: " + os.strerror(errno.ENOSPC)
