"""Every value reaches the reader as it was given: decimals of every width, fractions of a
second, carriage returns, and timestamps shown in their own zone, read back by openpyxl and
python-calamine."""
import datetime as dt
import io
import re
from decimal import Decimal

import pandas as pd
import pyarrow as pa
import pytest
from python_calamine import CalamineWorkbook

import brisk
from conftest import load_openpyxl, sheet_xml


def openpyxl_rows(xlsx: bytes) -> list:
    return [[cell.value for cell in row] for row in load_openpyxl(xlsx).active.iter_rows()]


def calamine_rows(xlsx: bytes) -> list:
    return CalamineWorkbook.from_filelike(io.BytesIO(xlsx)).get_sheet_by_index(0).to_python()


READERS = {"openpyxl": openpyxl_rows, "calamine": calamine_rows}


@pytest.fixture(params=READERS)
def read(request):
    return READERS[request.param]


# ---- decimals ---------------------------------------------------------------------------

@pytest.mark.parametrize("arrow_type", [pa.decimal32(5, 2), pa.decimal64(12, 2),
                                        pa.decimal128(20, 2), pa.decimal256(40, 2)])
def test_decimals_of_every_width_are_numbers(read, arrow_type):
    values = [Decimal("1.50"), None, Decimal("-2.25"), Decimal("999.99")]
    xlsx = brisk.write_sheet_arrow_to_bytes(pa.table({"d": pa.array(values, arrow_type)}))
    column = [row[0] for row in read(xlsx)[1:]]
    assert column == [1.5, None if read is openpyxl_rows else "", -2.25, 999.99]


# ---- fractions of a second --------------------------------------------------------------

MOMENT = dt.datetime(2024, 5, 6, 3, 4, 5, 678000)


@pytest.mark.parametrize("unit", ["ms", "us", "ns"])
@pytest.mark.parametrize("zone", [None, "UTC", "Asia/Tokyo"])
def test_timestamps_keep_their_fraction_of_a_second(read, unit, zone):
    instant = pd.Timestamp(MOMENT, tz="UTC" if zone else None)
    array = pa.array([instant], pa.timestamp(unit, tz=zone))
    value = read(brisk.write_sheet_arrow_to_bytes(pa.table({"t": array})))[1][0]
    # The serial's double holds about a microsecond near today's dates.
    assert abs(value - MOMENT) < dt.timedelta(microseconds=2)


def test_list_date_times_keep_their_microseconds(read, tmp_path):
    path = tmp_path / "lists.xlsx"
    brisk.write_sheet({"t": [MOMENT, dt.datetime(2000, 1, 1, 0, 0, 0, 1)]}, str(path))
    got = [row[0] for row in read(path.read_bytes())[1:]]
    assert abs(got[0] - MOMENT) < dt.timedelta(microseconds=2)
    assert abs(got[1] - dt.datetime(2000, 1, 1, 0, 0, 0, 1)) < dt.timedelta(microseconds=2)


def test_whole_seconds_keep_their_serials():
    xml = sheet_xml(brisk.write_sheet_arrow_to_bytes(
        pa.table({"t": pa.array([43200_000], pa.timestamp("ms"))})))
    assert '<c r="A2" s="1"><v>25569.5</v></c>' in xml


# ---- carriage returns -------------------------------------------------------------------

def test_a_carriage_return_survives_in_every_text_of_a_cell(read):
    text = "cr\rhere\r\nand crlf"
    xlsx = brisk.write_sheet_arrow_to_bytes(
        pa.table({text: [text]}), data_start_row=2, header_content=[(1, 0, text)],
        hyperlinks=[(3, 1, "https://example.com/", text)])
    rows = read(xlsx)
    assert [rows[0][0], rows[1][0], rows[2][0], rows[2][1]] == [text] * 4
    assert "\r" not in sheet_xml(xlsx)


def test_a_carriage_return_survives_in_list_text(read, tmp_path):
    path = tmp_path / "lists.xlsx"
    brisk.write_sheet({"a\rb": ["c\rd"]}, str(path))
    assert read(path.read_bytes())[:2] == [["a\rb"], ["c\rd"]]


# ---- timestamps in their column's zone --------------------------------------------------

ZONED = [dt.datetime(2024, 1, 15, 12, 0, 0, 250000), dt.datetime(2024, 7, 15, 12, 0),
         dt.datetime(2024, 3, 31, 0, 59, 59), dt.datetime(2024, 3, 31, 1, 0, 0),
         dt.datetime(2024, 10, 27, 0, 30), dt.datetime(2024, 10, 27, 1, 30),
         dt.datetime(2150, 7, 1, 12, 0), dt.datetime(1950, 7, 1, 12, 0)]


@pytest.mark.parametrize("zone", ["Europe/Oslo", "America/New_York", "Australia/Sydney",
                                  "Asia/Kolkata", "UTC", "+05:30", "-08:00"])
def test_column_zone_writes_the_wall_clock_time_pandas_prints(read, zone):
    utc = pd.Series(ZONED).dt.tz_localize("UTC")
    table = pa.table({"t": pa.array(utc.dt.tz_convert(zone), pa.timestamp("us", tz=zone))})
    # As pandas prints it: the time of day in the column's zone, daylight saving included.
    wall_clock = list(utc.dt.tz_convert(zone).dt.tz_localize(None).dt.to_pydatetime())
    column = [row[0] for row in read(brisk.write_sheet_arrow_to_bytes(
        table, timestamp_zone="column"))[1:]]
    assert all(abs(got - want) < dt.timedelta(microseconds=2)
               for got, want in zip(column, wall_clock, strict=True)), (column, wall_clock)
    utc_column = [row[0] for row in read(brisk.write_sheet_arrow_to_bytes(table))[1:]]
    assert all(abs(got - want) < dt.timedelta(microseconds=2)
               for got, want in zip(utc_column, ZONED, strict=True))


def test_column_zone_in_sheet_dicts_and_per_column():
    table = pa.table({
        "oslo": pa.array([0], pa.timestamp("s", tz="Europe/Oslo")),
        "plain": pa.array([0], pa.timestamp("s")),
        "kolkata": pa.array([0], pa.timestamp("s", tz="Asia/Kolkata")),
    })
    for xlsx in (brisk.write_sheets_arrow_to_bytes([{"data": table, "timestamp_zone": "column"}]),
                 brisk.write_sheet_arrow_to_bytes(table, timestamp_zone="column")):
        assert openpyxl_rows(xlsx)[1] == [dt.datetime(1970, 1, 1, 1), dt.datetime(1970, 1, 1),
                                          dt.datetime(1970, 1, 1, 5, 30)]


def test_column_zone_still_refuses_dates_a_sheet_cannot_hold():
    table = pa.table({"t": pa.array([dt.datetime(1900, 1, 1, 0, 30)],
                                    pa.timestamp("s", tz="America/New_York"))})
    with pytest.raises(OSError, match="^Validation error: Cell A2 holds the date 1899-12-31; "):
        brisk.write_sheet_arrow_to_bytes(table, timestamp_zone="column")


@pytest.mark.parametrize("write", [
    lambda table, zone: brisk.write_sheet_arrow_to_bytes(table, timestamp_zone=zone),
    lambda table, zone: brisk.write_sheets_arrow_to_bytes([{"data": table, "timestamp_zone": zone}]),
])
@pytest.mark.parametrize("zone, option, error, message", [
    ("Mars/Olympus", "column", ValueError,
     "column 'when' has the time zone 'Mars/Olympus', which is not known"),
    ("../../etc/passwd", "column", ValueError,
     "column 'when' has the time zone '../../etc/passwd', which is not known"),
    ("Europe/Oslo", "local", ValueError, "timestamp_zone must be 'utc' or 'column', not 'local'"),
    ("Europe/Oslo", 1, TypeError, None),
])
def test_timestamp_zone_refusals(write, zone, option, error, message):
    table = pa.table({"when": pa.array([0], pa.timestamp("s", tz=zone))})
    with pytest.raises(error, match=None if message is None else f"^{message}$"):
        write(table, option)
    if option == "column":  # the zone is only read when it is used
        write(table, "utc")


# ---- rows and columns beyond the data ---------------------------------------------------

def test_rows_and_columns_beyond_the_data_keep_their_options():
    xlsx = brisk.write_sheet_arrow_to_bytes(
        pa.table({"a": [1, 2], "b": [3, 4]}), data_start_row=3,
        formulas=[(7, 0, "SUM(A4:A5)", None)],
        row_heights={1: 21.5, 6: 30, 7: 18, 40: 45}, hidden_rows=[2, 9, 1000],
        hidden_columns=[1, 4, 26])
    sheet = load_openpyxl(xlsx).active
    heights = {row: sheet.row_dimensions[row].height for row in (1, 6, 7, 40)}
    assert heights == {1: 21.5, 6: 30, 7: 18, 40: 45}
    assert [row for row in (2, 5, 9, 10, 1000) if sheet.row_dimensions[row].hidden] == [2, 9, 1000]
    assert [letter for letter in ("A", "B", "E", "AA", "AB")
            if sheet.column_dimensions[letter].hidden] == ["B", "E", "AA"]
    assert sheet["A7"].value == "=SUM(A4:A5)"
    # Rows in ascending order, each once.
    numbers = [int(n) for n in re.findall(r'<row r="(\d+)"', sheet_xml(xlsx))]
    assert numbers == sorted(set(numbers)) == [1, 2, 3, 4, 5, 6, 7, 9, 40, 1000]


# ---- refusals a program can catch -------------------------------------------------------

@pytest.mark.parametrize("write, cell, limit", [
    (lambda: brisk.write_sheet_arrow_to_bytes(
        pa.table({"n": [1, 2], "d": pa.array([0, -30000], pa.date32())})),
     "B3", "dates from 1900-01-01 to 9999-12-31"),
    (lambda: brisk.write_sheet_arrow_to_bytes(pa.table({"t": ["x" * 40000]})),
     "A2", "32767 characters"),
    (lambda: brisk.write_sheet({"when": [dt.datetime(1899, 1, 1)]}, io.BytesIO()),
     "A2", "dates from 1900-01-01 to 9999-12-31"),
])
def test_cell_refusals_are_validation_errors_naming_the_cell(write, cell, limit):
    with pytest.raises(brisk.ValidationError) as refused:
        write()
    error = refused.value
    assert isinstance(error, ValueError) and isinstance(error, OSError)
    assert str(error).startswith(f"Validation error: Cell {cell} holds ")
    assert (error.cell, error.limit, error.option) == (cell, limit, None)


def test_validation_error_is_made_once_with_empty_attributes():
    assert brisk.ValidationError.__module__ == "brisk"
    assert issubclass(brisk.ValidationError, ValueError)
    assert issubclass(brisk.ValidationError, OSError)
    with pytest.raises(brisk.ValidationError) as refused:
        brisk.write_sheet_arrow_to_bytes(pa.table({"a": [1]}), sheet_name="a/b")
    assert (refused.value.option, refused.value.cell, refused.value.limit) == (None, None, None)


@pytest.mark.parametrize("options, option, limit", [
    ({"zoom_scale": 5}, "zoom_scale", "10 to 400"),
    ({"merge_cells": [(3, 1, 2, 0)]}, "merge_cells", None),
    ({"tab_color": "red"}, "tab_color", None),
    ({"tables": [{"name": "A1", "start_row": 1, "start_col": 0}]}, "tables", None),
    ({"column_widths": {"a": 300}}, "column_widths", "0 to 255"),
    ({"data_start_row": 1048577}, "data_start_row", "0 to 1048576"),
])
def test_option_refusals_name_their_option_and_limit(options, option, limit):
    with pytest.raises(brisk.ValidationError) as refused:
        brisk.write_sheet_arrow_to_bytes(pa.table({"a": [1]}), **options)
    assert (refused.value.option, refused.value.limit, refused.value.cell) == (option, limit, None)


def test_a_long_header_text_names_its_cell():
    with pytest.raises(brisk.ValidationError) as refused:
        brisk.write_sheet_arrow_to_bytes(pa.table({"a": [1]}), data_start_row=2,
                                         header_content=[(1, 2, "x" * 40000)])
    assert (refused.value.cell, refused.value.limit) == ("C1", "32767 characters")


# ---- dictionaries ------------------------------------------------------------------------

@pytest.mark.parametrize("index_type", [pa.int8(), pa.uint8(), pa.int16(), pa.uint32(),
                                        pa.int64(), pa.uint64()])
def test_dictionary_batches_each_with_their_own_values(read, index_type):
    """The writer of a dictionary's values is chosen per batch: each batch has its own."""
    first = pa.DictionaryArray.from_arrays(pa.array([1, None, 0], index_type),
                                           pa.array([0.5, 1.25]))
    second = pa.DictionaryArray.from_arrays(pa.array([0, 2], index_type),
                                            pa.array([9.0, 8.5, 7.75, 6.0]).slice(1, 3))
    schema = pa.schema([("d", first.type)])
    table = pa.Table.from_batches([pa.record_batch([first], schema=schema),
                                   pa.record_batch([second], schema=schema)])
    column = [row[0] for row in read(brisk.write_sheet_arrow_to_bytes(table))[1:]]
    assert column[0] == 1.25 and column[1] in (None, "") and column[2:] == [0.5, 8.5, 6.0]
