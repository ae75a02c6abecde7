"""Large worksheets travel to the compressor in chunks cut at row boundaries, compressed on
several threads and joined into one DEFLATE stream per entry. These tests write sheets of
several MiB (so several chunks) and check that every entry reads back exactly, with its CRC
and sizes, and that a failure late in a sheet still leaves nothing behind."""
import datetime
import io
import random
import string
import struct
import zipfile
import zlib
from xml.sax.saxutils import escape

import pyarrow as pa
import pytest

import brisk
from conftest import WORKSHEET_HEAD, parts

ROWS = 30_000  # about 7 MiB of worksheet XML
EPOCH_SERIAL = 25569
LOCAL_HEADER = struct.Struct("<IHHHHHIIIHH")


def number_text(x):
    """A float cell's value: whole numbers without a fraction, zero as "0.0"."""
    return str(int(x)) if x != 0 and float(x).is_integer() else repr(float(x))


def big_table(rows=ROWS, offset=0):
    ids = range(offset, offset + rows)
    return pa.table({
        "id": pa.array(ids, pa.int64()),
        "value": pa.array([i + 0.25 for i in ids], pa.float64()),
        "name": pa.array([f"name {i} & <{i % 7}>" for i in ids], pa.string()),
        "flag": pa.array([i % 3 == 0 for i in ids], pa.bool_()),
        "day": pa.array([i % 40000 for i in ids], pa.date32()),
        "stamp": pa.array([i * 7919 for i in ids], pa.timestamp("s")),
    })


def expected_rows(table, first_row=2):
    """The data rows of `table` as the worksheet writer must write them."""
    columns = table.to_pydict()
    epoch = datetime.date(1970, 1, 1)
    out = []
    for k, i in enumerate(columns["id"]):
        r = first_row + k
        day = (columns["day"][k] - epoch).days
        stamp = columns["stamp"][k] - datetime.datetime(1970, 1, 1)
        serial = float(stamp.days + EPOCH_SERIAL) + stamp.seconds / 86400.0
        out.append(
            f'<row r="{r}"><c r="A{r}"><v>{i}</v></c>'
            f'<c r="B{r}"><v>{columns["value"][k]!r}</v></c>'
            f'<c r="C{r}" t="inlineStr"><is><t>{escape(columns["name"][k])}</t></is></c>'
            f'<c r="D{r}" t="b"><v>{int(columns["flag"][k])}</v></c>'
            f'<c r="E{r}" s="10"><v>{float(day + EPOCH_SERIAL)!r}</v></c>'
            f'<c r="F{r}" s="1"><v>{serial!r}</v></c></row>')
    return "".join(out)


def expected_sheet(table):
    header = "".join(f'<c r="{chr(65 + c)}1" t="inlineStr"><is><t>{name}</t></is></c>'
                     for c, name in enumerate(table.column_names))
    last = chr(65 + table.num_columns - 1)
    return (f'{WORKSHEET_HEAD}<dimension ref="A1:{last}{table.num_rows + 1}"/>'
            '<sheetViews><sheetView workbookViewId="0"/></sheetViews>'
            '<sheetFormatPr defaultRowHeight="15.0"/>'
            f'<sheetData><row r="1">{header}</row>{expected_rows(table)}</sheetData></worksheet>')


def check_entries(xlsx: bytes) -> dict:
    """Every entry's raw data is one complete DEFLATE stream whose inflated bytes have the
    header's CRC and sizes; returns the inflated entries by name."""
    contents = {}
    with zipfile.ZipFile(io.BytesIO(xlsx)) as archive:
        assert archive.testzip() is None
        for info in archive.infolist():
            fields = LOCAL_HEADER.unpack_from(xlsx, info.header_offset)
            name_length, extra_length = fields[9], fields[10]
            start = info.header_offset + LOCAL_HEADER.size + name_length + extra_length
            inflater = zlib.decompressobj(-15)
            plain = inflater.decompress(xlsx[start:start + info.compress_size]) + inflater.flush()
            assert inflater.eof and not inflater.unused_data, info.filename
            assert len(plain) == info.file_size and zlib.crc32(plain) == info.CRC, info.filename
            assert plain == archive.read(info.filename)
            contents[info.filename] = plain
    return contents


@pytest.fixture(scope="module")
def table():
    return big_table()


@pytest.fixture(scope="module")
def xlsx(table):
    return brisk.write_sheet_arrow_to_bytes(table)


def test_a_sheet_of_many_chunks_reads_back_exactly(table, xlsx):
    sheet = check_entries(xlsx)["xl/worksheets/sheet1.xml"]
    assert len(sheet) > 5 * 2**20
    assert sheet.decode() == expected_sheet(table)


def test_record_batches_join_without_a_seam(table, xlsx):
    # Chunks are cut wherever a row ends, batch boundaries included.
    batches = table.to_batches(max_chunksize=4099)
    assert len(batches) > 5
    split = brisk.write_sheet_arrow_to_bytes(pa.Table.from_batches(batches))
    assert check_entries(split) == check_entries(xlsx)


def test_file_and_bytes_hold_the_same_large_entries(tmp_path, xlsx, table):
    path = tmp_path / "big.xlsx"
    brisk.write_sheet_arrow(table, str(path))
    assert check_entries(path.read_bytes()) == check_entries(xlsx)


def test_an_archive_beyond_16_mib_comes_back_byte_for_byte(tmp_path):
    # Printable noise hardly compresses, so the archive is large enough to be copied into
    # the bytes object in two halves; the file holds the very same bytes.
    alphabet = (string.ascii_letters + string.digits + "!#$%()*+,-./:;=?@[]^_`{|}~ ").encode()
    text = random.Random(7).randbytes(200 * 110_000).translate(bytes(alphabet[b % len(alphabet)]
                                                                     for b in range(256))).decode()
    noise = pa.table({"noise": [text[i:i + 200] for i in range(0, len(text), 200)]})
    data = brisk.write_sheet_arrow_to_bytes(noise)
    assert len(data) > 17 * 2**20
    path = tmp_path / "noise.xlsx"
    brisk.write_sheet_arrow(noise, str(path))
    assert path.read_bytes() == data
    check_entries(data)


def test_parallel_sheets_stream_into_one_archive(table, xlsx):
    second = big_table(ROWS // 2, offset=ROWS)
    sheets = [{"name": "one", "data": table}, {"name": "two", "data": second},
              {"name": "three", "data": table.slice(0, 10)}]
    books = [check_entries(brisk.write_sheets_arrow_to_bytes(sheets, num_threads=n))
             for n in (1, 3)]
    assert books[0] == books[1]
    assert books[0]["xl/worksheets/sheet1.xml"] == check_entries(xlsx)["xl/worksheets/sheet1.xml"]
    assert books[0]["xl/worksheets/sheet2.xml"].decode() == expected_sheet(second)


def test_large_dictionary_sheets_read_back_exactly(tmp_path):
    n = 60_000
    columns = {"n": list(range(n)), "text": [f"t{i} 'q' \"x\"" for i in range(n)],
               "x": [i / 4 for i in range(n)]}
    expected = "".join(
        f'<row r="{i + 2}"><c r="A{i + 2}"><v>{number_text(i)}</v></c>'
        f'<c r="B{i + 2}" t="inlineStr"><is><t>t{i} &apos;q&apos; &quot;x&quot;</t></is></c>'
        f'<c r="C{i + 2}"><v>{number_text(i / 4)}</v></c></row>'
        for i in range(n))
    one = tmp_path / "one.xlsx"
    brisk.write_sheet(columns, str(one))
    sheet = check_entries(one.read_bytes())["xl/worksheets/sheet1.xml"].decode()
    assert len(sheet) > 5 * 2**20
    assert sheet.endswith(expected + "</sheetData></worksheet>")

    many = [tmp_path / "many1.xlsx", tmp_path / "many2.xlsx"]
    sheets = [{"name": "a", "columns": columns}, {"name": "b", "columns": {"n": columns["n"]}}]
    for path, threads in zip(many, (1, 2)):
        brisk.write_sheets(sheets, str(path), num_threads=threads)
    first, second = (check_entries(path.read_bytes()) for path in many)
    assert first == second
    assert first["xl/worksheets/sheet1.xml"].decode() == sheet


def late_failure(table):
    """`table` with one more batch whose last date lies beyond the supported years."""
    tail = big_table(1000, offset=ROWS)
    bad = pa.array(list(range(999)) + [2**31 - 1], pa.date32())
    tail = tail.set_column(4, "day", bad)
    return pa.Table.from_batches(table.to_batches() + tail.to_batches())


def test_a_failure_in_the_last_row_leaves_no_file(tmp_path, table):
    data = late_failure(table)
    path = tmp_path / "late.xlsx"
    with pytest.raises(OSError, match="^Validation error: Cell E[0-9]+ holds the date 5881580-07-11; "):
        brisk.write_sheet_arrow(data, str(path))
    with pytest.raises(OSError, match="^Validation error: Cell E[0-9]+ holds the date 5881580-07-11; "):
        brisk.write_sheets_arrow([{"name": "ok", "data": table}, {"name": "bad", "data": data}],
                                 str(path), 2)
    with pytest.raises(OSError, match="^Validation error: Cell E[0-9]+ holds the date 5881580-07-11; "):
        brisk.write_sheet_arrow_to_bytes(data)
    assert list(tmp_path.iterdir()) == []
    # The call after a failure starts afresh.
    assert parts(brisk.write_sheet_arrow_to_bytes(table))["xl/worksheets/sheet1.xml"] == \
        expected_sheet(table)
