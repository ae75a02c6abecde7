"""Column widths (fixed, in pixels, automatic) and the cols section."""
import re
from decimal import Decimal

import numpy as np
import pyarrow as pa
import pytest

import brisk
from conftest import sheet_xml


def cols(data, **options):
    """The cols section, or None when the sheet has none."""
    found = re.search(r"<cols>.*?</cols>", sheet_xml(brisk.write_sheet_arrow_to_bytes(data, **options)))
    return found.group(0) if found else None


def widths(data, **options):
    return re.findall(r'width="([^"]*)"', cols(data, **options))


def col(position, width, hidden=False):
    return (f'<col min="{position}" max="{position}" width="{width}" customWidth="1"'
            + (' hidden="1"' if hidden else "") + "/>")


AB = pa.table({"id": pa.array([1, 2], pa.int64()), "name": ["x" * 30, "y"]})


def test_no_cols_section_without_width_options():
    assert cols(AB) is None
    assert cols(AB, auto_width=False, hidden_columns=[]) is None


@pytest.mark.parametrize("options, expected", [
    ({"auto_width": True}, col(1, "16.4") + col(2, "38.0")),
    ({"column_widths": {}}, col(1, "8.43") + col(2, "8.43")),
    ({"hidden_columns": [0]}, col(1, "8.43", hidden=True) + col(2, "8.43")),
    ({"column_widths": {"name": "150px"}}, col(1, "8.43") + col(2, "21.428571428571427")),
    ({"column_widths": {"name": 15.5}, "auto_width": True}, col(1, "16.4") + col(2, "15.5")),
    ({"column_widths": {"id": 20, "name": "auto", "nobody": 3}},
     col(1, "20.0") + col(2, "38.0")),
    ({"column_widths": {"id": 255}, "hidden_columns": [1, 7]},  # column 7 is past the data
     col(1, "255.0") + col(2, "8.43", hidden=True) + col(8, "8.43", hidden=True)),
    ({"column_widths": {"id": "70px"}, "auto_width": True, "hidden_columns": [0, 1]},
     col(1, "10.0", hidden=True) + col(2, "38.0", hidden=True)),
])
def test_cols_section(options, expected):
    assert cols(AB, **options) == f"<cols>{expected}</cols>"


def test_cols_section_sits_between_format_and_data():
    document = sheet_xml(brisk.write_sheet_arrow_to_bytes(AB, auto_width=True))
    assert '<sheetFormatPr defaultRowHeight="15.0"/><cols>' in document
    assert "</cols><sheetData>" in document


@pytest.mark.parametrize("array, width", [
    (pa.array([True]), "9.2"),
    (pa.array([1], pa.int8()), "11.6"),
    (pa.array([1], pa.uint16()), "11.6"),
    (pa.array([1], pa.int32()), "16.4"),
    (pa.array([1], pa.uint64()), "16.4"),
    (pa.array(np.array([1], dtype=np.float16), pa.float16()), "14.0"),
    (pa.array([1.0], pa.float32()), "16.4"),
    (pa.array([1.0]), "16.4"),
    (pa.array([0], pa.timestamp("s")), "26.0"),
    (pa.array([0], pa.date32()), "16.4"),
    (pa.array([0], pa.date64()), "16.4"),
    (pa.array([0], pa.time32("s")), "14.0"),
    (pa.array([Decimal("1.5")], pa.decimal128(5, 1)), "14.0"),
    (pa.array([b"x" * 50]), "14.0"),
    (pa.DictionaryArray.from_arrays(pa.array([0]), pa.array([123456789012345])), "14.0"),
], ids=lambda value: str(value.type) if isinstance(value, pa.Array) else None)
def test_fixed_widths_by_type(array, width):
    assert widths(pa.table({"c": array}), auto_width=True) == [width]


def test_a_long_name_outweighs_the_fixed_width():
    name = "a_rather_long_column_name"  # 25 bytes: 25 * 1.2 + 2
    assert widths(pa.table({name: [True]}), auto_width=True) == ["32.0"]


@pytest.mark.parametrize("array", [
    pa.array(["x" * 90, "short"]),
    pa.array(["x" * 90, "short"], pa.large_string()),
    pa.array(["x" * 90, "short"], pa.string_view()),
    pa.array(["x" * 90, "short", "x" * 90]).dictionary_encode(),
], ids=["string", "large_string", "string_view", "dictionary"])
def test_long_strings_hit_the_maximum(array):
    assert widths(pa.table({"c": array}), auto_width=True) == ["100.0"]


@pytest.mark.parametrize("array, width", [
    (pa.array(["é" * 10, None, "abc"]), "26.0"),                 # 20 bytes, not 10 characters
    (pa.array([None, None], pa.string()), "3.2"),               # the name "c" alone
    (pa.array([None, "abcd"], pa.string_view()), "6.8"),
    (pa.DictionaryArray.from_arrays(pa.array([1, None, 2]), pa.array(["abcdefgh", "ab", None])),
     "4.4"),
    (pa.DictionaryArray.from_arrays(pa.array([0, 1]), pa.array([None, "abcdef"])), "9.2"),
])
def test_string_widths_count_utf8_bytes(array, width):
    assert widths(pa.table({"c": array}), auto_width=True) == [width]


def test_only_the_first_hundred_slots_of_the_first_batch_count():
    values = ["x" * 10] * 100 + ["y" * 60]
    schema = pa.schema([("name", pa.string())])
    batches = [pa.record_batch({"name": values}, schema=schema),
               pa.record_batch({"name": ["z" * 80]}, schema=schema)]
    reader = pa.RecordBatchReader.from_batches(schema, batches)
    assert widths(reader, auto_width=True) == ["14.0"]


@pytest.mark.parametrize("start, width", [
    (0, "14.0"),     # slots 0..99: ten bytes
    (1, "74.0"),     # slots 1..100 reach the 60-byte value
    (5, "74.0"),
    (101, "6.8"),    # nothing left to sample but the name
    (500, "6.8"),
])
def test_data_start_row_skips_leading_slots(start, width):
    data = pa.table({"name": ["x" * 10] * 100 + ["y" * 60]})
    assert widths(data, auto_width=True, data_start_row=start) == [width]


def test_widths_read_back_in_openpyxl():
    from conftest import load_openpyxl
    xlsx = brisk.write_sheet_arrow_to_bytes(AB, auto_width=True, hidden_columns=[0],
                                            column_widths={"name": "140px"})
    sheet = load_openpyxl(xlsx).active
    assert sheet.column_dimensions["A"].width == pytest.approx(16.4)
    assert sheet.column_dimensions["A"].hidden
    assert sheet.column_dimensions["B"].width == pytest.approx(20.0)
