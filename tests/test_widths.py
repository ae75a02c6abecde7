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
    # General shows the 15 digits in 11 characters ("1.23457E+14"), more than the 10 kept for it
    (pa.DictionaryArray.from_arrays(pa.array([0]), pa.array([123456789012345])), "15.2"),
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
    (pa.array(["é" * 10, None, "abc"]), "14.0"),                # ten characters in 20 bytes
    (pa.array([None, None], pa.string()), "3.2"),               # the name "c" alone
    (pa.array([None, "abcd"], pa.string_view()), "6.8"),
    (pa.DictionaryArray.from_arrays(pa.array([1, None, 2]), pa.array(["abcdefgh", "ab", None])),
     "4.4"),
    (pa.DictionaryArray.from_arrays(pa.array([0, 1]), pa.array([None, "abcdef"])), "9.2"),
])
def test_string_widths_count_characters(array, width):
    assert widths(pa.table({"c": array}), auto_width=True) == [width]


# Text, the characters it shows: 20 columns, so 20 * 1.2 + 2 = 26.0, whatever the bytes.
SHOWN_AS_TWENTY = {
    "ascii": "x" * 20,
    "latin_precomposed": "é" * 20,                      # 40 bytes
    "latin_combining": "e\u0301" * 20,                  # 60 bytes: the accents take no room
    "cjk": "漢字中文かなカナ한글",                      # 30 bytes, each character two columns
    "fullwidth": "ＡＢＣＤＥ" * 2,                      # 30 bytes
    "emoji": "😀" * 10,                                 # 40 bytes
    "zero_width_joiners": "a\u200b" * 20,               # 80 bytes
    "hangul_jamo": "\u1112\u1161\u11ab" * 10,           # 90 bytes: ten syllables
    "mixed_after_ascii": "abcdefghij" + "漢" * 5,       # the wide ones past the first 8 bytes
    "cyrillic": "д" * 20,
}


@pytest.mark.parametrize("array_type", [pa.string(), pa.large_string(), pa.string_view()])
@pytest.mark.parametrize("text", SHOWN_AS_TWENTY.values(), ids=SHOWN_AS_TWENTY.keys())
def test_texts_count_the_columns_they_show(text, array_type):
    data = pa.table({"c": pa.array(["short", text, None], array_type)})
    assert widths(data, auto_width=True) == ["26.0"]
    dictionary = pa.table({"c": pa.array(["short", text, text]).dictionary_encode()})
    assert widths(dictionary, auto_width=True) == ["26.0"]


@pytest.mark.parametrize("name, width", [
    ("größe", "8.0"),          # five characters, seven bytes
    ("数量", "6.8"),            # two wide characters
    ("cafe\u0301", "6.8"),     # four characters and a combining accent
])
def test_names_count_the_columns_they_show(name, width):
    assert widths(pa.table({name: pa.array([None], pa.string())}), auto_width=True) == [width]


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


def openpyxl_widths(data, **options):
    from conftest import load_openpyxl
    sheet = load_openpyxl(brisk.write_sheet_arrow_to_bytes(data, auto_width=True, **options)).active
    return [sheet.column_dimensions[letter].width for letter in "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
            [:len(data.column_names)]]


# Column, its format (None: the type's own), the width read back. A number, date or time widens
# its column past the type's fixed width when its text in the format is longer; the fixed
# width stays the least the column gets.
SHOWN_VALUES = {
    "currency": (pa.array([1234567.891, -5.0]), "currency", 17.6),             # $1,234,567.89
    "thousands": (pa.array([1234567890123]), "thousands", 22.4),              # 1,234,567,890,123
    "decimal4": (pa.array([123456789.5]), "decimal4", 18.8),                  # 123456789.5000
    "percentage": (pa.array([Decimal("12345.6")], pa.decimal128(6, 1)),
                   "percentage_decimal", 15.2),                               # 1234560.00%
    "scientific": (pa.array([-12345], pa.int16()), "scientific", 12.8),       # -1.23E+04
    "custom_literal": (pa.array([1234567]), '"Total: "#,##0', 21.2),          # Total: 1,234,567
    "wide_literal": (pa.array([1000], pa.int16()), '#,##0"円"', 11.6),         # 1,000円: 7 < 8
    "general_capped": (pa.array([1 / 3]), None, 16.4),                        # 11 < 12
    "float16_general": (pa.array(np.array([0.1], dtype=np.float16)), None, 15.2),  # 0.099975586
    "not_finite": (pa.array([float("nan"), float("inf"), None]), "currency", 16.4),
    "small_numbers": (pa.array([1, 2], pa.int8()), "currency", 11.6),         # $2.00: 5 < 8
    "date_default": (pa.array([19000], pa.date32()), None, 16.4),             # 10 < 12
    "date_long": (pa.array([19000], pa.date32()), "dddd, mmmm d, yyyy", 36.8),
    "date64_long": (pa.array([0], pa.date64()), "d mmmm, yyyy", 23.6),        # 30 September, 2026
    "timestamp_default": (pa.array([0], pa.timestamp("s")), None, 26.0),      # 19 < 20
    "timestamp_millis": (pa.array([0], pa.timestamp("ms")), "yyyy-mm-dd hh:mm:ss.000", 29.6),
    "time_am_pm": (pa.array([0], pa.time32("s")), "h:mm:ss AM/PM", 15.2),     # 12:00:00 AM
    "time_default": (pa.array([0], pa.time64("us")), None, 14.0),             # 8 < 10
    "date_as_number": (pa.array([19000], pa.date32()), "#,##0.00", 16.4),     # 44,562.00: 9 < 12
    "timestamp_as_number": (pa.array([0], pa.timestamp("s", tz="UTC")), "0.000000000000000",
                            27.2),                                             # 25569.000000000000000
    "dictionary": (pa.array([1234567.5, 1234567.5]).dictionary_encode(), "currency", 17.6),
}


@pytest.mark.parametrize("array, format_code, width", SHOWN_VALUES.values(),
                         ids=SHOWN_VALUES.keys())
def test_numbers_dates_and_times_by_their_text_in_the_format(array, format_code, width):
    formats = {"c": format_code} if format_code else None
    assert openpyxl_widths(pa.table({"c": array}), column_formats=formats) == \
        [pytest.approx(width)]


def test_numbers_before_data_start_row_do_not_count():
    data = pa.table({"c": pa.array([10**15, 1])})           # $1,000,000,000,000,000.00: 25
    assert openpyxl_widths(data, column_formats={"c": "currency"}) == [pytest.approx(32.0)]
    assert openpyxl_widths(data, column_formats={"c": "currency"}, data_start_row=1) == \
        [pytest.approx(16.4)]


def test_non_ascii_text_read_back_in_openpyxl():
    data = pa.table({"é": ["é" * 20], "漢字": ["漢字" * 5], "e\u0301": ["e\u0301" * 20],
                     "ascii": ["x" * 20]})
    assert openpyxl_widths(data) == [pytest.approx(26.0)] * 4
