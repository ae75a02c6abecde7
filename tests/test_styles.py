"""Number formats by name and by code, the cell formats they resolve to, and the styles part."""
import re

import pyarrow as pa
import pytest

import brisk
from conftest import NS_MAIN, load_openpyxl, parts, sheet_xml

FIXED_NUM_FMTS = (
    '  <numFmt numFmtId="164" formatCode="yyyy-mm-dd hh:mm:ss"/>\n'
    '  <numFmt numFmtId="165" formatCode="0"/>\n'
    '  <numFmt numFmtId="166" formatCode="0.00"/>\n'
    '  <numFmt numFmtId="167" formatCode="0.0000"/>\n'
    '  <numFmt numFmtId="168" formatCode="$#,##0.00"/>\n'
    '  <numFmt numFmtId="169" formatCode="$#,##0"/>\n'
    '  <numFmt numFmtId="170" formatCode="hh:mm:ss"/>\n'
    '  <numFmt numFmtId="171" formatCode="_(* #,##0.00_);_(* (#,##0.00);_(* &quot;-&quot;??_);_(@_)"/>\n'
    '  <numFmt numFmtId="172" formatCode="_(* #,##0_);_(* (#,##0);_(* &quot;-&quot;_);_(@_)"/>\n'
    '  <numFmt numFmtId="173" formatCode="#,##0"/>\n'
    '  <numFmt numFmtId="174" formatCode="0%"/>\n'
    '  <numFmt numFmtId="175" formatCode="0.00E+00"/>\n'
    '  <numFmt numFmtId="176" formatCode="# ?/?"/>\n'
    '  <numFmt numFmtId="177" formatCode="# ??/??"/>\n'
)

BUILTIN_XFS = (
    '  <xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>\n'
    '  <xf numFmtId="164" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>\n'
    '  <xf numFmtId="0" fontId="1" fillId="0" borderId="0" applyFont="1"/>\n'
    '  <xf numFmtId="0" fontId="1" fillId="2" borderId="0" applyFont="1" applyFill="1"/>\n'
    '  <xf numFmtId="168" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>\n'
    '  <xf numFmtId="9" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>\n'
    '  <xf numFmtId="10" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>\n'
    '  <xf numFmtId="165" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>\n'
    '  <xf numFmtId="166" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>\n'
    '  <xf numFmtId="0" fontId="2" fillId="0" borderId="0" applyFont="1"/>\n'
    '  <xf numFmtId="14" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>\n'
)


def styles_text(custom_lines="", extra_xfs=""):
    """The styles part of a registry holding the built-ins plus the given lines."""
    custom_count = custom_lines.count("\n")
    xf_count = 11 + extra_xfs.count("\n")
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<styleSheet xmlns="{NS_MAIN}">\n'
        f'<numFmts count="{14 + custom_count}">\n' + FIXED_NUM_FMTS + custom_lines + '</numFmts>\n'
        '<fonts count="3">\n'
        '  <font><sz val="11"/><name val="Calibri"/></font>\n'
        '  <font><b/><sz val="11"/><name val="Calibri"/></font>\n'
        '  <font><u/><sz val="11"/><color rgb="FF0000FF"/><name val="Calibri"/></font>\n'
        '</fonts>\n'
        '<fills count="3">\n'
        '  <fill><patternFill patternType="none"/></fill>\n'
        '  <fill><patternFill patternType="gray125"/></fill>\n'
        '  <fill><patternFill patternType="solid"><fgColor rgb="FFD9D9D9"/></patternFill></fill>\n'
        '</fills>\n'
        '<borders count="1">\n'
        '  <border><left/><right/><top/><bottom/><diagonal/></border>\n'
        '</borders>\n'
        '<cellStyleXfs count="1">\n'
        '  <xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>\n'
        '</cellStyleXfs>\n'
        f'<cellXfs count="{xf_count}">\n' + BUILTIN_XFS + extra_xfs + '</cellXfs>\n'
        '<cellStyles count="1">\n'
        '  <cellStyle name="Normal" xfId="0" builtinId="0"/>\n'
        '</cellStyles>\n'
        '<dxfs count="0">\n'
        '</dxfs>\n'
        '</styleSheet>'
    )


def custom_xf(num_fmt_id):
    return f'  <xf numFmtId="{num_fmt_id}" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>\n'


def custom_line(num_fmt_id, escaped_code):
    return f'  <numFmt numFmtId="{num_fmt_id}" formatCode="{escaped_code}"/>\n'


@pytest.fixture
def numbers():
    return pa.table({"a": [1.5, 2.0], "b": [3, 4], "c": [0.25, 0.5], "d": [7, 8]})


def cell_indexes(xlsx):
    """Cell reference -> its s attribute (None when absent), for the data rows."""
    cells = re.findall(r'<c r="([A-Z]+)([0-9]+)"(?: s="([0-9]+)")?', sheet_xml(xlsx))
    return {col + row: (int(s) if s else None) for col, row, s in cells if row != "1"}


def test_fresh_registry_styles_part(numbers):
    xlsx = brisk.write_sheet_arrow_to_bytes(numbers)
    assert parts(xlsx)["xl/styles.xml"] == styles_text()


@pytest.mark.parametrize("text, index", [
    ("currency", 4), ("CURRENCY", 4), ("Currency", 4), ("$#,##0.00", 4),
    ("percentage", 5), ("0%", 5),
    ("percentage_decimal", 6), ("0.00%", 6),
    ("integer", 7), ("0", 7),
    ("decimal2", 8), ("0.00", 8),
    ("datetime", 1), ("YYYY-MM-DD HH:MM:SS", 1),
    ("date", 10),
    ("general", 0), ("GENERAL", 0),  # the default cell format, written as s="0"
    ("", None),  # no format at all
])
def test_named_formats_reuse_builtin_cell_formats(numbers, text, index):
    xlsx = brisk.write_sheet_arrow_to_bytes(numbers, column_formats={"a": text})
    cells = cell_indexes(xlsx)
    assert cells["A2"] == cells["A3"] == index
    assert cells["B2"] is None
    assert parts(xlsx)["xl/styles.xml"] == styles_text()


@pytest.mark.parametrize("text, num_fmt_id", [
    ("decimal4", 167), ("0.0000", 167),
    ("currency_rounded", 169), ("$#,##0", 169),
    ("time", 170), ("HH:MM:SS", 170),
    ("thousands", 173), ("#,##0", 173),
    ("percentage_integer", 174),
    ("scientific", 175), ("0.00E+00", 175), ("0.00e+00", 175),
    ("fraction", 176), ("# ?/?", 176),
    ("fraction_two_digits", 177), ("# ??/??", 177),
])
def test_named_formats_with_listed_ids_get_a_new_cell_format(numbers, text, num_fmt_id):
    xlsx = brisk.write_sheet_arrow_to_bytes(numbers, column_formats={"a": text})
    assert cell_indexes(xlsx)["A2"] == 11
    assert parts(xlsx)["xl/styles.xml"] == styles_text(extra_xfs=custom_xf(num_fmt_id))


def test_named_and_custom_formats_together(numbers):
    xlsx = brisk.write_sheet_arrow_to_bytes(
        numbers, column_formats={"a": "currency", "b": "integer", "c": "decimal2", "d": "0.000",
                                 "no such column": "0.0"})
    cells = cell_indexes(xlsx)
    assert [cells[f"{col}2"] for col in "ABCD"] == [4, 7, 8, 11]
    assert parts(xlsx)["xl/styles.xml"] == styles_text(
        custom_line(178, "0.000"), custom_xf(178))


def test_custom_codes_numbered_from_178_in_schema_order(numbers):
    # "0.000" twice shares one number format; case makes two custom codes distinct.
    xlsx = brisk.write_sheet_arrow_to_bytes(
        numbers, column_formats={"a": "0.000", "b": "#,##0.000", "c": "0.000", "d": "0.000E+0"})
    cells = cell_indexes(xlsx)
    assert [cells[f"{col}2"] for col in "ABCD"] == [11, 12, 11, 13]
    assert parts(xlsx)["xl/styles.xml"] == styles_text(
        custom_line(178, "0.000") + custom_line(179, "#,##0.000") + custom_line(180, "0.000E+0"),
        custom_xf(178) + custom_xf(179) + custom_xf(180))

    xlsx = brisk.write_sheet_arrow_to_bytes(numbers, column_formats={"a": "0.0e+0", "b": "0.0E+0"})
    assert parts(xlsx)["xl/styles.xml"] == styles_text(
        custom_line(178, "0.0e+0") + custom_line(179, "0.0E+0"), custom_xf(178) + custom_xf(179))


@pytest.mark.parametrize("code, escaped", [
    ('0.0" kg"', "0.0&quot; kg&quot;"),
    ("[<1000]0;[>=1000]#,##0", "[&lt;1000]0;[&gt;=1000]#,##0"),
    ("0 '\\x' &", "0 &apos;\\x&apos; &amp;"),
    ("€ 0,00", "€ 0,00"),
    ('0 "Ⅻ"', "0 &quot;Ⅻ&quot;"),
    ("\\Ⓐ0", "\\Ⓐ0"),
    ('#,##0 "กั"', "#,##0 &quot;กั&quot;"),
    ('"कि"%', "&quot;कि&quot;%"),
    ("×0", "×0"),  # the sign between two letter ranges
])
def test_custom_code_written_escaped(numbers, code, escaped):
    xlsx = brisk.write_sheet_arrow_to_bytes(numbers, column_formats={"b": code})
    assert cell_indexes(xlsx)["B2"] == 11
    assert parts(xlsx)["xl/styles.xml"] == styles_text(custom_line(178, escaped), custom_xf(178))


def test_formats_read_back_in_openpyxl(numbers):
    xlsx = brisk.write_sheet_arrow_to_bytes(
        numbers, column_formats={"a": "currency", "b": "0.000", "c": "percentage", "d": "# ??/??"})
    sheet = load_openpyxl(xlsx).active
    assert [sheet.cell(2, col).number_format for col in range(1, 5)] == [
        "$#,##0.00", "0.000", "0%", "# ??/??"]
    assert sheet["A2"].value == 1.5 and sheet["B3"].value == 4


@pytest.mark.parametrize("code, suggestion", [
    ("currencyy", "currency"), ("Currency Rounded", "currency_rounded"), ("abc", None),
    ("décimal", "decimal2"), ("日本語", None), ("Ｎｕｍｂｅｒ", None), ("a\tb", None),
    ("\u3000", None),
    # Alphabetic takes in circled letters, letter numbers and the vowel signs of letters.
    ("Ⓐ", None), ("Ⅻ", None), ("ⅰⅱ", None), ("कि", None), ("กั", None), ("ภาษาไทย", None),
    ("ქართული", None), ("Հայերեն", None), ("አማርኛ", None), ("ᏣᎳᎩ", None),
    ("русский текст", None), ("العربية", None), ("\U000323AF", None),
    ("Ⓐ0", None), ("#,##0 กั", None), ("कि%", None), ("Ö×Ø", None), ("abc0", None),
])
def test_code_with_letters_of_no_format_is_rejected(numbers, tmp_path, code, suggestion):
    message = f"Validation error: column_formats entry 'b': '{code}' is not a number format"
    if suggestion:
        message += f" (did you mean '{suggestion}'?)"
    with pytest.raises(OSError) as raised:
        brisk.write_sheet_arrow_to_bytes(numbers, column_formats={"b": code})
    assert str(raised.value) == message

    path = tmp_path / "out.xlsx"
    with pytest.raises(OSError) as raised:
        brisk.write_sheet_arrow(numbers, str(path), column_formats={"b": code})
    assert str(raised.value) == message
    assert not path.exists()


def test_format_of_an_unknown_column_is_not_registered(numbers):
    # Only formats of columns that exist are registered; a mistyped code fails all the same.
    xlsx = brisk.write_sheet_arrow_to_bytes(numbers, column_formats={"zz": "0.000"})
    assert parts(xlsx)["xl/styles.xml"] == styles_text()
    with pytest.raises(OSError, match=r"^Validation error: column_formats entry 'zz': 'curr"):
        brisk.write_sheet_arrow_to_bytes(numbers, column_formats={"zz": "currencyy"})


# ---- Times of day ---------------------------------------------------------------------------

TIMES = [
    pa.array([43200, None], pa.time32("s")),
    pa.array([43_200_000, None], pa.time32("ms")),
    pa.array([43_200_000_000, None], pa.time64("us")),
    pa.array([43_200_000_000_000, None], pa.time64("ns")),
    pa.array([43200, None], pa.time32("s")).dictionary_encode(),
]


@pytest.mark.parametrize("times", TIMES, ids=lambda array: str(array.type))
def test_times_of_day_get_the_builtin_time_format(times):
    # Built-in 21 (h:mm:ss) needs no numFmt line; its cell format follows the built-ins.
    xlsx = brisk.write_sheet_arrow_to_bytes(pa.table({"n": [1, 2], "t": times}))
    assert parts(xlsx)["xl/styles.xml"] == styles_text(extra_xfs=custom_xf(21))
    assert cell_indexes(xlsx) == {"A2": None, "B2": 11, "A3": None, "B3": 11}


def test_one_time_format_for_every_time_column_of_the_workbook(tmp_path):
    table = pa.table({"t": TIMES[0], "u": TIMES[2]})
    path = tmp_path / "book.xlsx"
    brisk.write_sheets_arrow([{"data": table, "name": "One"}, {"data": table, "name": "Two"}],
                             str(path), 2)
    book = parts(path.read_bytes())
    assert book["xl/styles.xml"] == styles_text(extra_xfs=custom_xf(21))
    for number in (1, 2):
        assert re.findall(r'<c r="[AB]2" s="(\d+)"', book[f"xl/worksheets/sheet{number}.xml"]) == [
            "11", "11"]


def test_column_format_and_cell_style_override_the_time_format():
    table = pa.table({"t": TIMES[0], "u": TIMES[0]})
    xlsx = brisk.write_sheet_arrow_to_bytes(
        table, column_formats={"t": "time"},
        cell_styles=[{"row": 3, "col": 1, "number_format": "0.00"}])
    # "time" is the listed hh:mm:ss (170); the styled cell keeps its own format (built-in 8).
    assert parts(xlsx)["xl/styles.xml"] == styles_text(extra_xfs=custom_xf(170) + custom_xf(21))
    assert cell_indexes(xlsx) == {"A2": 11, "B2": 12, "A3": 11, "B3": 8}
