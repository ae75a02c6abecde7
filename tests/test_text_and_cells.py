"""Cell values by Arrow type, number texts, dates and times, and the escaping of text."""
import datetime as dt
import io
import re
from decimal import Decimal

import numpy as np
import pyarrow as pa
import pytest

import brisk
from conftest import libreoffice_csv, load_openpyxl, sheet_data, sheet_xml

ROW = re.compile(r'<row r="(\d+)"[^>]*>(.*?)</row>', re.S)


def rows(xlsx):
    return {int(number): body for number, body in ROW.findall(sheet_data(sheet_xml(xlsx)))}


def data_cells(array, **options):
    """The text of rows 2, 3, ... of a sheet holding `array` as its one column "c"."""
    by_row = rows(brisk.write_sheet_arrow_to_bytes(pa.table({"c": array}), **options))
    return [by_row[n] for n in sorted(by_row) if n >= 2]


def values(array, **options):
    """The <v> text of each data cell, or None for a cell without a value."""
    found = []
    for cell in data_cells(array, **options):
        match = re.search(r"<v>(.*?)</v>", cell)
        found.append(match.group(1) if match else None)
    return found


def serial(day: dt.date) -> str:
    # The applications count a 29 February 1900, so the days of 1900 before March are one
    # less than a count from 1899-12-30.
    days = (day - dt.date(1899, 12, 30)).days
    if dt.date(1900, 1, 1) <= day < dt.date(1900, 3, 1):
        days -= 1
    return f"{days}.0"


# --- shapes ------------------------------------------------------------------------------

def test_boolean_cells_and_null():
    assert data_cells(pa.array([True, False, None])) == [
        '<c r="A2" t="b"><v>1</v></c>', '<c r="A3" t="b"><v>0</v></c>', '<c r="A4"/>']


@pytest.mark.parametrize("array, expected", [
    (pa.array([-128, 127], pa.int8()), ["-128", "127"]),
    (pa.array([-32768, 32767], pa.int16()), ["-32768", "32767"]),
    (pa.array([-2**31, 2**31 - 1], pa.int32()), ["-2147483648", "2147483647"]),
    (pa.array([-5, -2**63, 2**63 - 1], pa.int64()),
     ["-5", "-9223372036854775808", "9223372036854775807"]),
    (pa.array([0, 255], pa.uint8()), ["0", "255"]),
    (pa.array([65535], pa.uint16()), ["65535"]),
    (pa.array([4294967295], pa.uint32()), ["4294967295"]),
    (pa.array([18446744073709551615, 10], pa.uint64()), ["18446744073709551615", "10"]),
], ids=lambda value: str(value.type) if isinstance(value, pa.Array) else None)
def test_integer_values(array, expected):
    assert values(array) == expected
    assert data_cells(array)[0].startswith('<c r="A2"><v>')


@pytest.mark.parametrize("number, text", [
    (1.0, "1"), (0.0, "0.0"), (-0.0, "-0.0"), (0.25, "0.25"), (-42.0, "-42"),
    (1e16, "1e+16"), (1e15, "1000000000000000"), (2.0**53, "9007199254740992.0"),
    (2.0**53 - 1, "9007199254740991"), (1e20, "1e+20"), (2.5, "2.5"), (0.1, "0.1"),
    (1e-5, "0.00001"), (1e-6, "1e-6"), (1.5e-7, "1.5e-7"), (0.00001234, "0.00001234"),
    (123456789.5, "123456789.5"), (1.7976931348623157e308, "1.7976931348623157e+308"),
    (5e-324, "5e-324"), (-2.5e20, "-2.5e+20"), (1234567890123456.8, "1234567890123456.8"),
    (-1.2345678901234568e-05, "-0.000012345678901234568"),
])
def test_float64_text(number, text):
    assert data_cells(pa.array([number], pa.float64())) == [f'<c r="A2"><v>{text}</v></c>']


@pytest.mark.parametrize("number", [float("nan"), float("inf"), float("-inf")])
def test_non_finite_floats_are_empty(number):
    assert data_cells(pa.array([number], pa.float64())) == ['<c r="A2"/>']
    assert data_cells(pa.array([number], pa.float64()), column_formats={"c": "0.00"})[0] \
        .startswith('<c r="A2" s="')


@pytest.mark.parametrize("array, expected", [
    (pa.array([0.1, 3.0, None], pa.float32()), ["0.10000000149011612", "3", None]),
    (pa.array(np.array([1.5, 2.0, -0.0], dtype=np.float16), pa.float16()),
     ["1.5", "2", "-0.0"]),
    (pa.array([Decimal("1.25"), Decimal("3.00"), Decimal("-0.10"), None], pa.decimal128(10, 2)),
     ["1.25", "3", "-0.1", None]),
    (pa.array([Decimal("12345678901234567890.5")], pa.decimal256(40, 1)),
     ["1.2345678901234567e+19"]),
    (pa.array([Decimal("7")], pa.decimal128(5, 0)), ["7"]),
])
def test_float_rule_types(array, expected):
    assert values(array) == expected


# --- dates and times ---------------------------------------------------------------------

@pytest.mark.parametrize("day", [
    dt.date(1970, 1, 1), dt.date(1900, 3, 1), dt.date(1900, 2, 28), dt.date(1900, 1, 1),
    dt.date(2023, 3, 15), dt.date(9999, 12, 31),
])
def test_date32_serials(day):
    assert data_cells(pa.array([day], pa.date32())) == [f'<c r="A2" s="10"><v>{serial(day)}</v></c>']


@pytest.mark.parametrize("unit, stored, text", [
    ("s", 0, "25569.0"),
    ("s", 43200, "25569.5"),
    ("ms", 1500, "25569.00001736111"),  # the half second is kept
    ("us", 86_400_000_000, "25570.0"),
    ("ns", -1_000_000, "25568.999999988428"),
    ("us", (dt.datetime(2024, 1, 2, 3, 4, 5, 678000) - dt.datetime(1970, 1, 1)) // dt.timedelta(microseconds=1),
     "45293.12784349537"),
    ("s", -86400 * 25567, "1.0"),
])
def test_timestamp_serials(unit, stored, text):
    for zone in (None, "Europe/Paris"):
        array = pa.array([stored], pa.timestamp(unit, tz=zone))
        assert data_cells(array) == [f'<c r="A2" s="1"><v>{text}</v></c>']


@pytest.mark.parametrize("array, expected", [
    (pa.array([0, 86_400_000 + 43_200_000, -1], pa.date64()),
     ["25569.0", "25570.5", "25568.999999988428"]),
    (pa.array([43200, 0, None], pa.time32("s")), ["0.5", "0.0", None]),
    (pa.array([3_600_000], pa.time32("ms")), ["0.041666666666666664"]),
    (pa.array([43_200_000_000], pa.time64("us")), ["0.5"]),
    (pa.array([86_399_000_000_000], pa.time64("ns")), ["0.999988425925926"]),
])
def test_date64_and_time_values(array, expected):
    assert values(array) == expected


def test_default_date_formats_only_on_values():
    cells = data_cells(pa.array([0, None], pa.date32()))
    assert cells == ['<c r="A2" s="10"><v>25569.0</v></c>', '<c r="A3"/>']
    cells = data_cells(pa.array([0, None], pa.timestamp("s")))
    assert cells == ['<c r="A2" s="1"><v>25569.0</v></c>', '<c r="A3"/>']


def test_column_format_replaces_date_default():
    cells = data_cells(pa.array([0, None], pa.timestamp("s")), column_formats={"c": "0.00"})
    index = re.match(r'<c r="A2" s="(\d+)">', cells[0]).group(1)
    assert index not in ("1", "10")
    assert cells == [f'<c r="A2" s="{index}"><v>25569.0</v></c>', f'<c r="A3" s="{index}"/>']


SHEET_DATES = "a sheet holds dates from 1900-01-01 to 9999-12-31"


@pytest.mark.parametrize("array, date", [
    (pa.array([-25568], pa.date32()), "1899-12-31"),
    (pa.array([-62091], pa.date32()), "1800-01-01"),
    (pa.array([2932897], pa.date32()), "10000-01-01"),
    (pa.array([2147483647], pa.date32()), "5881580-07-11"),
    (pa.array([-1], pa.timestamp("ns")), None),  # 1969: in range, for contrast
    (pa.array([-2208988801], pa.timestamp("s")), "1899-12-31"),
    (pa.array([-2208988800001], pa.timestamp("ms", tz="UTC")), "1899-12-31"),
    (pa.array([253402300800_000000], pa.timestamp("us")), "10000-01-01"),
    (pa.array([2**63 - 1], pa.timestamp("s")), "292277026596-12-04"),
    (pa.array([-(2**63)], pa.timestamp("s")), "-292277022657-01-27"),
    (pa.array([-2208988800001], pa.date64()), "1899-12-31"),
])
def test_dates_outside_the_sheet_range_name_the_cell(array, date):
    table = pa.table({"ok": pa.array([1] * len(array), pa.int64()), "c": array})
    if date is None:
        brisk.write_sheet_arrow_to_bytes(table)
        return
    with pytest.raises(OSError, match=f"^Validation error: Cell B2 holds the date {re.escape(date)}; "
                                      f"{SHEET_DATES}$"):
        brisk.write_sheet_arrow_to_bytes(table)


@pytest.mark.parametrize("value, date", [
    (dt.datetime(1899, 12, 31, 23, 59, 59), "1899-12-31"),
    (dt.datetime(1, 1, 1), "0001-01-01"),
])
def test_list_date_times_outside_the_sheet_range_name_the_cell(value, date):
    with pytest.raises(OSError, match=f"^Validation error: Cell A3 holds the date {date}; "
                                      f"{SHEET_DATES}$"):
        brisk.write_sheet({"when": [dt.datetime(2000, 1, 1), value]}, io.BytesIO())


def test_the_first_and_last_sheet_dates_are_written():
    first, last = -25567, 2932896  # 1900-01-01 and 9999-12-31
    assert values(pa.array([first, last], pa.date32())) == ["1.0", "2958465.0"]
    assert values(pa.array([last * 86400 + 86399], pa.timestamp("s"))) == ["2958465.999988426"]
    assert values(pa.array([first * 86400], pa.timestamp("s"))) == ["1.0"]


# --- strings, views and dictionaries -------------------------------------------------------

@pytest.mark.parametrize("text_type", [pa.string(), pa.large_string(), pa.string_view()])
def test_string_cells(text_type):
    array = pa.array(["a", "", None, "a longer text than twelve bytes"], text_type)
    assert data_cells(array) == [
        '<c r="A2" t="inlineStr"><is><t>a</t></is></c>', "", '<c r="A4"/>',
        '<c r="A5" t="inlineStr"><is><t>a longer text than twelve bytes</t></is></c>']


def test_empty_string_with_an_index_is_an_empty_text_cell():
    cells = data_cells(pa.array(["", None]), column_formats={"c": "0.00"})
    index = re.match(r'<c r="A2" s="(\d+)"', cells[0]).group(1)
    assert cells == [f'<c r="A2" s="{index}" t="inlineStr"><is><t></t></is></c>',
                     f'<c r="A3" s="{index}"/>']


@pytest.mark.parametrize("array, expected", [
    (pa.array(["x", "y", "x", None, ""]).dictionary_encode(),
     ['<c r="A2" t="inlineStr"><is><t>x</t></is></c>',
      '<c r="A3" t="inlineStr"><is><t>y</t></is></c>',
      '<c r="A4" t="inlineStr"><is><t>x</t></is></c>', '<c r="A5"/>', ""]),
    (pa.DictionaryArray.from_arrays(pa.array([1, 0, None], pa.int8()), pa.array([10, -3])),
     ['<c r="A2"><v>-3</v></c>', '<c r="A3"><v>10</v></c>', '<c r="A4"/>']),
    (pa.DictionaryArray.from_arrays(pa.array([0, 1], pa.uint16()), pa.array([None, 2.5])),
     ['<c r="A2"/>', '<c r="A3"><v>2.5</v></c>']),
    (pa.DictionaryArray.from_arrays(pa.array([1], pa.int64()),
                                    pa.array([0, 86400], pa.timestamp("s"))),
     ['<c r="A2" s="1"><v>25570.0</v></c>']),
    (pa.DictionaryArray.from_arrays(pa.array([0, 0]), pa.array(["a&b"], pa.large_string())),
     ['<c r="A2" t="inlineStr"><is><t>a&amp;b</t></is></c>',
      '<c r="A3" t="inlineStr"><is><t>a&amp;b</t></is></c>']),
])
def test_dictionary_values_written_as_their_type(array, expected):
    assert data_cells(array) == expected


@pytest.mark.parametrize("array", [
    pa.array([b"ab", None], pa.binary()),
    pa.array([[1, 2], None], pa.list_(pa.int64())),
    pa.array([5, None], pa.duration("s")),
    pa.array([None, None], pa.null()),
    pa.array([{"x": 1}, None], pa.struct([("x", pa.int64())])),
], ids=lambda array: str(array.type))
def test_unsupported_types_are_empty_cells(array):
    assert data_cells(array) == ['<c r="A2"/>', '<c r="A3"/>']
    cells = data_cells(array, column_formats={"c": "0.00"})
    assert all(re.fullmatch(r'<c r="A\d" s="\d+"/>', cell) for cell in cells)


def test_polars_and_pandas_columns_get_values():
    pl = pytest.importorskip("polars")
    pd = pytest.importorskip("pandas")
    expected = ['<c r="A2" t="inlineStr"><is><t>p</t></is></c>',
                '<c r="A3" t="inlineStr"><is><t>q</t></is></c>']
    frame = pl.DataFrame({"c": ["p", "q"]})
    assert [body for n, body in sorted(rows(brisk.write_sheet_arrow_to_bytes(frame)).items())
            if n >= 2] == expected
    frame = pd.DataFrame({"c": pd.Categorical(["p", "q"])})
    table = pa.Table.from_pandas(frame, preserve_index=False)
    assert [body for n, body in sorted(rows(brisk.write_sheet_arrow_to_bytes(table)).items())
            if n >= 2] == expected


# --- escaping ----------------------------------------------------------------------------

@pytest.mark.parametrize("text, escaped", [
    ("a<b & c>'d\"", "a&lt;b &amp; c&gt;&apos;d&quot;"),
    ("plain text, longer than one block of sixteen bytes", "plain text, longer than one block of sixteen bytes"),
    ("tab\there\nline\rreturn", "tab\there\nline&#13;return"),
    ("Zürich 東京 ☃", "Zürich 東京 ☃"),
    ("nul\x00soh\x01us\x1fvt\x0bff\x0c", "nul_x0000_soh_x0001_us_x001F_vt_x000B_ff_x000C_"),
    ("\ufffe|\uffff|\ufffd|\uf000", "_xFFFE_|_xFFFF_|\ufffd|\uf000"),
    ("0123456789abcde&", "0123456789abcde&amp;"),
    ("0123456789abcdef&", "0123456789abcdef&amp;"),
    ("x" * 40 + "<" + "y" * 40 + "\x02", "x" * 40 + "&lt;" + "y" * 40 + "_x0002_"),
    ("=1+1 is not a formula", "=1+1 is not a formula"),
    ("_x0041_ and _x005f_", "_x005F_x0041_ and _x005F_x005f_"),
    ("snake_case_x00 _x12345 _xABCG_ _", "snake_case_x00 _x12345 _xABCG_ _"),
])
def test_escaping_of_text_cells_and_names(text, escaped):
    assert data_cells(pa.array([text])) == [f'<c r="A2" t="inlineStr"><is><t>{escaped}</t></is></c>']
    if "\x00" not in text:  # Arrow field names end at a NUL byte
        header = rows(brisk.write_sheet_arrow_to_bytes(pa.table({text: [1]})))[1]
        assert header == f'<c r="A1" t="inlineStr"><is><t>{escaped}</t></is></c>'


def test_forbidden_characters_keep_the_part_well_formed():
    xlsx = brisk.write_sheet_arrow_to_bytes(pa.table({"c": ["a\x01b", "x\uffffy", "t\tn\n"]}))
    sheet = load_openpyxl(xlsx).active
    # openpyxl leaves the escapes of inline strings as they are; the point is that it parses.
    assert sheet.cell(2, 1).value in ("a\x01b", "a_x0001_b")
    assert sheet.cell(3, 1).value in ("x\uffffy", "x_xFFFF_y")
    assert sheet.cell(4, 1).value == "t\tn\n"


def test_literal_code_escapes_read_back_as_written():
    texts = ["_x0041_", "_x005F_", "a_x0001_b", "plain_text"]
    xlsx = brisk.write_sheet_arrow_to_bytes(pa.table({"t": texts}))
    assert [row[0] for row in libreoffice_csv(xlsx)["Sheet1"][1:]] == texts
