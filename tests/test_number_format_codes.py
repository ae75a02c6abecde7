"""Custom number format codes are checked: a code with letters no format code has is refused
with the format name it was most likely meant to be, on every path that takes a code."""
import os
import subprocess
import sys
from pathlib import Path

import pyarrow as pa
import pytest

import brisk
from conftest import load_openpyxl

# The built-in formats of the file format (ids 0-49, with the accounting and currency formats
# as the en-US locale has them, and some of the East Asian ones).
BUILTIN_CODES = [
    "General", "0", "0.00", "#,##0", "#,##0.00",
    '"$"#,##0_);("$"#,##0)', '"$"#,##0_);[Red]("$"#,##0)', '"$"#,##0.00_);("$"#,##0.00)',
    '"$"#,##0.00_);[Red]("$"#,##0.00)',
    "0%", "0.00%", "0.00E+00", "# ?/?", "# ??/??", "mm-dd-yy", "d-mmm-yy", "d-mmm", "mmm-yy",
    "h:mm AM/PM", "h:mm:ss AM/PM", "h:mm", "h:mm:ss", "m/d/yy h:mm",
    "#,##0 ;(#,##0)", "#,##0 ;[Red](#,##0)", "#,##0.00;(#,##0.00)", "#,##0.00;[Red](#,##0.00)",
    '_(* #,##0_);_(* \\(#,##0\\);_(* "-"_);_(@_)',
    '_("$"* #,##0_);_("$"* \\(#,##0\\);_("$"* "-"_);_(@_)',
    '_(* #,##0.00_);_(* \\(#,##0.00\\);_(* "-"??_);_(@_)',
    '_("$"* #,##0.00_);_("$"* \\(#,##0.00\\);_("$"* "-"??_);_(@_)',
    "mm:ss", "[h]:mm:ss", "mmss.0", "##0.0E+0", "@",
    "[$-404]e/m/d", '[$-411]ggge"年"m"月"d"日"', "[$-411]ge.m.d", 'yyyy"年"m"月"d"日"',
    'h"時"mm"分"ss"秒"', 'yyyy"년" mm"월" dd"일"',
]

# Codes of the kinds XlsxWriter's documentation shows, and others users write.
USER_CODES = [
    "0.000", "mm/dd/yy", "mmm d yyyy", "d mmmm yyyy", "dd/mm/yyyy hh:mm AM/PM",
    '0 "dollar and" .00 "cents"', "[$$-409]#,##0.00", "[$€-407] #,##0.00", "#,##0.00 [$€-407]",
    "[Red]General;[Blue]General", "[>=100][Green]0;[<100][Red]0", "[<>0]0;[=0]\\-",
    "[>-1.5E+3]0;0", "[Color10]0", "[COLOR56]0", "[Black]0;[Cyan]0;[Magenta]0;[Yellow]@",
    "[White]0", "[mm]:ss", "[ss].00", "[HH]:MM", "hh:mm:ss.000", "yyyy-mm-dd",
    'yyyy-mm-dd"T"hh:mm:ss', "yyyy-mm-dd\\Thh:mm:ss", "YYYY-MM-DD HH:MM", "dddd", "yyyy",
    "h:mm a/p", "[$-409]mmmm d, yyyy;@", "[$-x-sysdate]dddd, mmmm dd, yyyy",
    "[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", "[ENG][$-409]mmmm\\ d\\,\\ yyyy;@",
    "[DBNum1][$-804]General", "B1yyyy/mm/dd",
    "_-* #,##0.00_-;-* #,##0.00_-;_-* \"-\"??_-;_-@_-", "#,##0;(#,##0);\"zero\"", ";;;",
    '"Total: "0.00', "0.0\\ \\k\\g", "0*x", "0_x", "€ 0,00", "$#,##0.00;[Red]-$#,##0.00",
    '0 "кг"', "\\Ⓐ0", "0.00e+00 ", "e", "0 \"[not a bracket\"",
]


@pytest.mark.parametrize("code", BUILTIN_CODES + USER_CODES)
def test_code_accepted_and_read_back(code):
    xlsx = brisk.write_sheet_arrow_to_bytes(pa.table({"n": [1.5]}), column_formats={"n": code})
    assert load_openpyxl(xlsx).active["A2"].number_format == code


# (code, the name suggested or None)
REFUSED_CODES = [
    ("decimal3", "decimal2"), ("Decimal3", "decimal2"), ("curency", "currency"),
    ("intger", "integer"), ("percent", "percentage"), ("datetme", "datetime"),
    ("thousand", "thousands"), ("scientifc", "scientific"), ("fracton", "fraction"),
    ("currency rounded", "currency_rounded"), ("dat", "date"), ("tme", "time"),
    ("abc", None), ("0.0 kg", None), ("x", None), ("Gen", None), ("generalx", "general"),
    ("yyyy-mm-ddThh:mm:ss", None), ("mmm dd yyyy z", None), ("h:mm AM/PN", None),
    ("0 кг", None), ("Ⓐ0", None), (" ", None), ("\t\u3000", None),
    # Brackets that hold no colour, condition, elapsed time, tag or numeral style.
    ("[Redd]0", None), ("[Color0]0", None), ("[Color57]0", None), ("[Colour5]0", None),
    ("[DBNum5]0", None), ("[>inf]0", None), ("[>=]0", None), ("[=>1]0", None),
    ("[h:mm]", None), ("[hm]:ss", None), ("[]0", None), ("[Red0", None), ("[EN]0", None),
    # Quotes and escapes left open.
    ('0 "kg', None), ("0\\", None), ("0_", None), ("0*", None),
]


def refusal(subject, code, suggestion):
    message = f"Validation error: {subject} '{code}' is not a number format"
    return message + (f" (did you mean '{suggestion}'?)" if suggestion else "")


@pytest.mark.parametrize("code, suggestion", REFUSED_CODES)
def test_code_refused_with_the_likely_name(code, suggestion):
    with pytest.raises(brisk.ValidationError) as raised:
        brisk.write_sheet_arrow_to_bytes(pa.table({"a": [1.5]}), column_formats={"a": code})
    assert str(raised.value) == refusal("column_formats entry 'a':", code, suggestion)
    assert (raised.value.option, raised.value.cell, raised.value.limit) == (
        "column_formats", None, None)


TABLE = pa.table({"a": [1.5, 2.0]})
DECIMAL3 = refusal("column_formats entry 'a':", "decimal3", "decimal2")
RULE = {"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 0, "rule_type": "cell_value",
        "operator": "greater_than", "value": "1"}


@pytest.mark.parametrize("write, option, message", [
    pytest.param(lambda path: brisk.write_sheet_arrow(
        TABLE, path, column_formats={"a": "decimal3"}), "column_formats", DECIMAL3, id="keyword"),
    pytest.param(lambda path: brisk.write_sheets_arrow(
        [{"data": TABLE, "name": "One"},
         {"data": TABLE, "name": "Two", "column_formats": {"a": "decimal3"}}], path, 1),
        "column_formats", DECIMAL3, id="sheet dict"),
    pytest.param(lambda path: brisk.write_sheet_arrow(
        TABLE, path, cell_styles=[{"row": 2, "col": 0, "number_format": "decimal3"}]),
        "cell_styles", refusal("cell_styles entry (2, 0): number_format", "decimal3", "decimal2"),
        id="cell style"),
    pytest.param(lambda path: brisk.write_sheet_arrow(
        TABLE, path, conditional_formats=[{**RULE, "style": {"number_format": "decimal3"}}]),
        "conditional_formats",
        refusal("conditional_formats entry (2, 0, 3, 0): number_format", "decimal3", "decimal2"),
        id="rule style"),
])
def test_every_path_refuses_before_writing(tmp_path, write, option, message):
    path = tmp_path / "out.xlsx"
    with pytest.raises(brisk.ValidationError) as raised:
        write(str(path))
    assert str(raised.value) == message
    assert raised.value.option == option
    assert not path.exists()


def test_command_line_format_refused(tmp_path):
    (tmp_path / "data.csv").write_text("a,b\n1.5,x\n", encoding="utf-8")
    env = {**os.environ, "PYTHONPATH": str(Path(brisk.__file__).parent)}
    done = subprocess.run(
        [sys.executable, "-m", "brisk_cli", "data.csv", "-o", "out.xlsx", "--format", "a=decimal3"],
        cwd=tmp_path, capture_output=True, text=True, env=env, timeout=300)
    assert done.returncode == 1
    assert DECIMAL3 in done.stderr
    assert len(done.stderr.splitlines()) == 1
    assert not (tmp_path / "out.xlsx").exists()
