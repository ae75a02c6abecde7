"""Per-cell styles: how a style dict is read, what it adds to the styles part, and the `s`
index each cell ends up with."""
import datetime
import re

import pyarrow as pa
import pytest

import brisk
from conftest import libreoffice_csv, load_openpyxl, parts, sheet_data, sheet_xml

BUILTIN_FONTS = (
    '  <font><sz val="11"/><name val="Calibri"/></font>\n'
    '  <font><b/><sz val="11"/><name val="Calibri"/></font>\n'
    '  <font><u/><sz val="11"/><color rgb="FF0000FF"/><name val="Calibri"/></font>\n'
)
BUILTIN_FILLS = (
    '  <fill><patternFill patternType="none"/></fill>\n'
    '  <fill><patternFill patternType="gray125"/></fill>\n'
    '  <fill><patternFill patternType="solid"><fgColor rgb="FFD9D9D9"/></patternFill></fill>\n'
)
BUILTIN_BORDER = '  <border><left/><right/><top/><bottom/><diagonal/></border>\n'


@pytest.fixture
def numbers():
    return pa.table({"a": [1, 2], "b": [1.5, 2.5]})


def styles(xlsx: bytes) -> str:
    return parts(xlsx)["xl/styles.xml"]


def section(xml: str, name: str) -> str:
    """The lines inside <name count="N"> ... </name>, with the count."""
    match = re.search(rf'<{name} count="(\d+)">\n(.*?)</{name}>\n', xml, re.S)
    assert match, name
    return match.group(1), match.group(2)


def styled(table, *cell_styles, **options):
    return brisk.write_sheet_arrow_to_bytes(table, cell_styles=list(cell_styles), **options)


def cell_xf(xlsx: bytes, index: int) -> str:
    return section(styles(xlsx), "cellXfs")[1].splitlines()[index]


def cell_index(xlsx: bytes, ref: str):
    """The s attribute of cell `ref`, or None when the cell carries none."""
    match = re.search(rf'<c r="{ref}"( s="(\d+)")?[ />]', sheet_xml(xlsx))
    assert match, ref
    return int(match.group(2)) if match.group(2) else None


def test_every_formatting_key_in_the_styles_part(numbers):
    xlsx = styled(numbers, {
        "row": 2, "col": 0,
        "font": {"bold": True, "italic": True, "underline": True, "size": 10.5,
                 "color": "FFFF0000", "name": "Arial"},
        "fill": {"pattern": "solid", "fg_color": "FFFFFF00", "bg_color": "FF000000"},
        "border": {"left": {"style": "medium", "color": "FF00FF00"}, "right": {},
                   "top": {"style": "dashed"}, "bottom": {"style": "double"}},
        "alignment": {"horizontal": "center", "vertical": "top", "wrap_text": True,
                      "text_rotation": 90},
        "number_format": '0.0 "kg" <\'&>',
    })
    xml = styles(xlsx)
    assert '  <numFmt numFmtId="178" formatCode="0.0 &quot;kg&quot; &lt;&apos;&amp;&gt;"/>\n' \
           '</numFmts>\n' in xml
    assert section(xml, "fonts") == ("4", BUILTIN_FONTS +
        '  <font><b/><i/><u/><sz val="10.5"/><color rgb="FFFF0000"/><name val="Arial"/></font>\n')
    assert section(xml, "fills") == ("4", BUILTIN_FILLS +
        '  <fill><patternFill patternType="solid"><fgColor rgb="FFFFFF00"/>'
        '<bgColor rgb="FF000000"/></patternFill></fill>\n')
    assert section(xml, "borders") == ("2", BUILTIN_BORDER +
        '  <border><left style="medium"><color rgb="FF00FF00"/></left>'
        '<right style="thin"></right><top style="dashed"></top>'
        '<bottom style="double"></bottom><diagonal/></border>\n')
    count, xfs = section(xml, "cellXfs")
    assert count == "12"
    assert xfs.splitlines()[11] == (
        '  <xf numFmtId="178" fontId="3" fillId="3" borderId="1" applyFont="1" applyFill="1"'
        ' applyNumberFormat="1" applyAlignment="1"><alignment horizontal="center"'
        ' vertical="top" wrapText="1" textRotation="90"/></xf>')
    assert '<dxfs count="0">\n</dxfs>\n' in xml
    assert sheet_data(sheet_xml(xlsx)).startswith(
        '<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c>'
        '<c r="B1" t="inlineStr"><is><t>b</t></is></c></row>'
        '<row r="2"><c r="A2" s="11"><v>1</v></c><c r="B2"><v>1.5</v></c></row>')


def test_styles_read_back_in_openpyxl(numbers):
    xlsx = styled(numbers, {
        "row": 2, "col": 1,
        "font": {"bold": True, "italic": True, "size": 14, "color": "FFFF0000", "name": "Arial"},
        "fill": {"pattern": "solid", "fg_color": "FFFFFF00"},
        "border": {"bottom": {"style": "double", "color": "FF0000FF"}, "left": {}},
        "alignment": {"horizontal": "right", "vertical": "center", "wrap_text": True,
                      "text_rotation": 45},
        "number_format": "0.000",
    })
    cell = load_openpyxl(xlsx).active["B2"]
    assert cell.value == 1.5
    assert (cell.font.b, cell.font.i, cell.font.sz, cell.font.name) == (True, True, 14, "Arial")
    assert cell.font.color.rgb == "FFFF0000"
    assert (cell.fill.fill_type, cell.fill.fgColor.rgb) == ("solid", "FFFFFF00")
    assert (cell.border.bottom.style, cell.border.bottom.color.rgb) == ("double", "FF0000FF")
    assert cell.border.left.style == "thin"
    assert cell.border.top.style is None
    assert (cell.alignment.horizontal, cell.alignment.vertical) == ("right", "center")
    assert cell.alignment.wrap_text and cell.alignment.text_rotation == 45
    assert cell.number_format == "0.000"


@pytest.mark.parametrize("style, expected_xf", [
    # A font dict holds only what is given: no default size or name is added.
    ({"font": {"bold": True}},
     '<xf numFmtId="0" fontId="3" fillId="0" borderId="0" applyFont="1"/>'),
    # Without a pattern a fill is none, whatever its colours.
    ({"fill": {"fg_color": "FFFFFF00"}},
     '<xf numFmtId="0" fontId="0" fillId="3" borderId="0" applyFill="1"/>'),
    ({"border": {"left": {"style": "hair"}}},
     '<xf numFmtId="0" fontId="0" fillId="0" borderId="1"/>'),
    ({"alignment": {"wrap_text": True}},
     '<xf numFmtId="0" fontId="0" fillId="0" borderId="0" applyAlignment="1">'
     '<alignment wrapText="1"/></xf>'),
    # An unknown alignment name still gives an (empty) alignment element.
    ({"alignment": {"horizontal": "middle"}},
     '<xf numFmtId="0" fontId="0" fillId="0" borderId="0" applyAlignment="1">'
     '<alignment/></xf>'),
    ({"number_format": "percentage_integer"},
     '<xf numFmtId="174" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>'),
])
def test_single_part_styles(numbers, style, expected_xf):
    xlsx = styled(numbers, {"row": 2, "col": 0, **style})
    assert cell_xf(xlsx, 11) == "  " + expected_xf
    assert cell_index(xlsx, "A2") == 11


def test_fill_and_border_lists_for_partial_dicts(numbers):
    xlsx = styled(numbers,
                  {"row": 2, "col": 0, "fill": {"fg_color": "FFFFFF00"},
                   "border": {"left": {"style": "hair"}}},
                  {"row": 2, "col": 1, "fill": {"pattern": "Solid", "fg_color": "FFFFFF00"}})
    xml = styles(xlsx)
    # "Solid" is not "solid": both requests are the same none fill with a colour.
    assert section(xml, "fills") == ("4", BUILTIN_FILLS +
                                     '  <fill><patternFill patternType="none"/></fill>\n')
    assert section(xml, "borders") == ("2", BUILTIN_BORDER +
        '  <border><left style="thin"></left><right/><top/><bottom/><diagonal/></border>\n')
    assert cell_index(xlsx, "A2") == 11 and cell_index(xlsx, "B2") == 12


def test_equal_requests_reuse_entries(numbers):
    xlsx = styled(
        numbers,
        {"row": 2, "col": 0, "font": {"color": "FFFF0000"}},
        {"row": 2, "col": 1, "font": {"color": "FFFF0000"}},
        {"row": 3, "col": 0, "font": {"color": "FF00FF00"}},
        # Equal to built-in cell formats: 4 (currency) and 3 (bold on grey).
        {"row": 3, "col": 1, "number_format": "CURRENCY"},
        {"row": 1, "col": 1, "font": {"bold": True, "size": 11, "name": "Calibri"},
         "fill": {"pattern": "solid", "fg_color": "FFD9D9D9"}},
        # An empty style is the default format.
        {"row": 1, "col": 0},
    )
    xml = styles(xlsx)
    assert section(xml, "fonts")[0] == "5"
    assert section(xml, "cellXfs")[0] == "13"
    data = sheet_data(sheet_xml(xlsx))
    assert '<c r="A2" s="11"><v>1</v></c><c r="B2" s="11"><v>1.5</v></c>' in data
    assert '<c r="A3" s="12"><v>2</v></c><c r="B3" s="4"><v>2.5</v></c>' in data


def test_later_entry_for_a_cell_wins_and_both_are_registered(numbers):
    xlsx = styled(numbers,
                  {"row": 2, "col": 0, "font": {"italic": True}},
                  {"row": 2, "col": 0, "font": {"underline": True}})
    assert section(styles(xlsx), "cellXfs")[0] == "13"
    assert cell_index(xlsx, "A2") == 12


@pytest.fixture
def dated():
    return pa.table({
        "n": pa.array([1.0, 2.0]),
        "day": pa.array([datetime.date(2024, 1, 15), None], pa.date32()),
        "at": pa.array([datetime.datetime(2024, 1, 15, 12), None], pa.timestamp("ms")),
    })


def test_cell_style_over_column_format_and_default_date_formats(dated):
    xlsx = styled(
        dated,
        {"row": 2, "col": 0, "font": {"italic": True}},
        {"row": 3, "col": 1, "number_format": "yyyy-mm-dd"},
        {"row": 2, "col": 2, "fill": {"pattern": "solid", "fg_color": "FFFFFF00"}},
        column_formats={"n": "0.000", "at": "time"},
    )
    # Column formats first: n -> 11 (id 178), at -> 12 (id 170); then the cell styles.
    assert sheet_data(sheet_xml(xlsx)) == (
        '<row r="1"><c r="A1" t="inlineStr"><is><t>n</t></is></c>'
        '<c r="B1" t="inlineStr"><is><t>day</t></is></c>'
        '<c r="C1" t="inlineStr"><is><t>at</t></is></c></row>'
        # The styled cells take exactly their own format, with no number format merged in.
        '<row r="2"><c r="A2" s="13"><v>1</v></c><c r="B2" s="10"><v>45306.0</v></c>'
        '<c r="C2" s="15"><v>45306.5</v></c></row>'
        # A null date keeps no default index, but takes a given one.
        '<row r="3"><c r="A3" s="11"><v>2</v></c><c r="B3" s="14"/><c r="C3" s="12"/></row>')


def test_dates_and_timestamps_keep_their_defaults_without_formats(dated):
    data = sheet_data(sheet_xml(brisk.write_sheet_arrow_to_bytes(dated)))
    assert '<c r="B2" s="10"><v>45306.0</v></c><c r="C2" s="1"><v>45306.5</v></c>' in data
    assert '<c r="B3"/><c r="C3"/>' in data


def test_registration_order_and_index_continuity():
    table = pa.table({"a": [1.0, 4.0], "b": [2.0, 5.0], "c": [3.0, 6.0]})
    xlsx = brisk.write_sheet_arrow_to_bytes(
        table,
        # Registered in schema order, whatever the dict order.
        column_formats={"c": "currency", "b": "#,##0.000", "a": "0.000"},
        cell_styles=[{"row": 2, "col": 2, "number_format": "0.000"},
                     {"row": 3, "col": 0, "number_format": "0.0%"},
                     {"row": 3, "col": 1, "font": {"bold": True}}],
        conditional_formats=[
            {"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 0, "rule_type": "cell_value",
             "operator": "equal", "value": "1", "style": {"number_format": "0.00000"}},
            {"start_row": 2, "start_col": 1, "end_row": 3, "end_col": 1, "rule_type": "top10",
             "rank": 1, "style": {"font": {"bold": True}}},
        ],
    )
    xml = styles(xlsx)
    assert section(xml, "numFmts")[1].endswith(
        '  <numFmt numFmtId="178" formatCode="0.000"/>\n'
        '  <numFmt numFmtId="179" formatCode="#,##0.000"/>\n'
        '  <numFmt numFmtId="180" formatCode="0.0%"/>\n'
        '  <numFmt numFmtId="181" formatCode="0.00000"/>\n')
    # The bold request carries no size or name, so it is a new font; the top rule reuses it.
    assert section(xml, "fonts")[1].endswith('  <font><b/></font>\n')
    count, xfs = section(xml, "cellXfs")
    assert count == "16"
    assert xfs.splitlines()[11:] == [
        '  <xf numFmtId="178" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>',
        '  <xf numFmtId="179" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>',
        '  <xf numFmtId="180" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>',
        '  <xf numFmtId="0" fontId="3" fillId="0" borderId="0" applyFont="1"/>',
        '  <xf numFmtId="181" fontId="0" fillId="0" borderId="0" applyNumberFormat="1"/>',
    ]
    assert section(xml, "dxfs") == ("2", '  <dxf><numFmt numFmtId="0" formatCode=""/></dxf>\n'
                                         '  <dxf><font><b/></font></dxf>\n')
    data = sheet_data(sheet_xml(xlsx))
    assert ('<row r="2"><c r="A2" s="11"><v>1</v></c><c r="B2" s="12"><v>2</v></c>'
            '<c r="C2" s="11"><v>3</v></c></row>'
            '<row r="3"><c r="A3" s="13"><v>4</v></c><c r="B3" s="14"><v>5</v></c>'
            '<c r="C3" s="4"><v>6</v></c></row>') in data


def test_style_of_a_header_cell_is_registered(numbers):
    xlsx = styled(numbers, {"row": 1, "col": 0, "font": {"bold": True}})
    assert cell_xf(xlsx, 11) == \
        '  <xf numFmtId="0" fontId="3" fillId="0" borderId="0" applyFont="1"/>'


@pytest.mark.parametrize("entry, error, message", [
    ({"col": 0}, KeyError, "Missing 'row' key"),
    ({"row": 2}, KeyError, "Missing 'col' key"),
    ({"row": "2", "col": 0}, TypeError, None),
    ({"row": 2, "col": -1}, OverflowError, None),
    ({"row": 2, "col": None}, TypeError, None),
    ({"row": 2, "col": 0, "font": "bold"}, TypeError, "'str' object is not an instance of 'dict'"),
    ({"row": 2, "col": 0, "fill": None}, TypeError, "'None' is not an instance of 'dict'"),
    ({"row": 2, "col": 0, "border": ["left"]}, TypeError,
     "'list' object is not an instance of 'dict'"),
    ({"row": 2, "col": 0, "alignment": 1}, TypeError, "'int' object is not an instance of 'dict'"),
    ({"row": 2, "col": 0, "font": {"bold": 1}}, TypeError,
     "'int' object is not an instance of 'bool'"),
    ({"row": 2, "col": 0, "font": {"italic": None}}, TypeError,
     "'None' is not an instance of 'bool'"),
    ({"row": 2, "col": 0, "font": {"underline": "yes"}}, TypeError,
     "'str' object is not an instance of 'bool'"),
    ({"row": 2, "col": 0, "alignment": {"wrap_text": 1}}, TypeError,
     "'int' object is not an instance of 'bool'"),
    ({"row": 2, "col": 0, "fill": {"pattern": 1}}, TypeError,
     "'int' object is not an instance of 'str'"),
    ({"row": 2, "col": 0, "number_format": 3}, TypeError,
     "'int' object is not an instance of 'str'"),
])
def test_wrong_types_that_raise(numbers, tmp_path, entry, error, message):
    path = tmp_path / "out.xlsx"
    with pytest.raises(error) as raised:
        brisk.write_sheet_arrow(numbers, str(path), cell_styles=[entry])
    if message is not None:
        assert raised.value.args[0] == message
    assert not path.exists()


def test_later_wrong_type_raises_after_good_entries(numbers):
    with pytest.raises(TypeError):
        styled(numbers, {"row": 2, "col": 0, "font": {"bold": True}},
               {"row": 2, "col": 1, "font": {"bold": True}, "fill": "red"})


@pytest.mark.parametrize("style, expected_xf_tail", [
    ({"font": {"size": "large", "color": 5, "name": None, "bold": True}},
     'fontId="3" fillId="0" borderId="0" applyFont="1"/>'),
    ({"fill": {"pattern": "solid", "fg_color": 1, "bg_color": None}},
     'fontId="0" fillId="3" borderId="0" applyFill="1"/>'),
    ({"alignment": {"horizontal": 1, "vertical": "Center", "text_rotation": 45.5}},
     'applyAlignment="1"><alignment/></xf>'),
    ({"alignment": {"text_rotation": 2**31}}, 'applyAlignment="1"><alignment/></xf>'),
    ({"alignment": {"text_rotation": -90}},
     'applyAlignment="1"><alignment textRotation="-90"/></xf>'),
])
def test_wrong_types_that_are_ignored(numbers, style, expected_xf_tail):
    xlsx = styled(numbers, {"row": 2, "col": 0, **style})
    assert cell_xf(xlsx, 11).endswith(expected_xf_tail)
    xml = styles(xlsx)
    if "font" in style:
        assert section(xml, "fonts")[1].splitlines()[3] == '  <font><b/></font>'
    if "fill" in style:
        assert section(xml, "fills")[1].splitlines()[3] == \
            '  <fill><patternFill patternType="solid"></patternFill></fill>'


def test_border_sides_of_the_wrong_type(numbers):
    xlsx = styled(numbers, {"row": 2, "col": 0, "border": {
        "left": "thin",                              # not a dict: no side
        "right": {"style": 2},                       # style not a str: no side
        "top": {"color": "FFFF0000"},                # no style: thin
        "bottom": {"style": "dotted", "color": 7},   # colour not a str: no colour
    }})
    assert section(styles(xlsx), "borders")[1].splitlines()[1] == (
        '  <border><left/><right/><top style="thin"><color rgb="FFFF0000"/></top>'
        '<bottom style="dotted"></bottom><diagonal/></border>')


@pytest.mark.parametrize("code, suggestion", [
    ("currencyy", " (did you mean 'currency'?)"),
    ("Currency Rounded", " (did you mean 'currency_rounded'?)"),
    ("abc", ""),
])
def test_invalid_custom_code_fails_and_writes_nothing(numbers, tmp_path, code, suggestion):
    path = tmp_path / "out.xlsx"
    with pytest.raises(OSError) as raised:
        brisk.write_sheet_arrow(numbers, str(path),
                                cell_styles=[{"row": 2, "col": 0, "number_format": code}])
    assert raised.value.args[0] == (
        f"Validation error: cell_styles entry (2, 0): number_format '{code}' is not a number "
        f"format{suggestion}")
    assert not path.exists()


def test_empty_number_format_is_no_format(numbers):
    xlsx = styled(numbers, {"row": 2, "col": 0, "number_format": "", "font": {"italic": True}})
    assert cell_xf(xlsx, 11) == \
        '  <xf numFmtId="0" fontId="3" fillId="0" borderId="0" applyFont="1"/>'


def test_multi_sheet_styles_share_one_registry(tmp_path):
    table = pa.table({"a": [1.0]})
    path = tmp_path / "two.xlsx"
    style = {"row": 2, "col": 0, "number_format": "0.000"}
    sheets = [
        {"data": table, "name": "One", "cell_styles": [style]},
        {"data": table, "name": "Two", "cell_styles": ["skipped", style,
                                                      {**style, "number_format": "0.0000%"}]},
    ]
    brisk.write_sheets_arrow(sheets, str(path), 1)
    xlsx = path.read_bytes()
    xml = styles(xlsx)
    assert section(xml, "numFmts")[1].endswith(
        '  <numFmt numFmtId="178" formatCode="0.000"/>\n'
        '  <numFmt numFmtId="179" formatCode="0.0000%"/>\n')
    assert cell_index(xlsx, "A2") == 11
    assert re.search(r'<c r="A2" s="12">', sheet_xml(xlsx, 2))


def test_libreoffice_shows_formatted_values():
    # The CSV export shows dates, times and percentages by their formats, though at full
    # precision; plain decimal and currency codes come out as raw values with this export
    # filter, so they are not checked here.
    table = pa.table({
        "day": pa.array([datetime.date(2024, 1, 15), datetime.date(2024, 2, 29)], pa.date32()),
        "share": [0.256, 0.5],
        "serial": [45306.0, 2.0],
        "at": pa.array([datetime.datetime(2024, 1, 15, 12, 30), None], pa.timestamp("us")),
    })
    xlsx = brisk.write_sheet_arrow_to_bytes(
        table, sheet_name="Data",
        column_formats={"day": "yyyy-mm-dd", "share": "0.0%"},
        cell_styles=[{"row": 2, "col": 2, "number_format": "yyyy-mm-dd", "font": {"bold": True}},
                     {"row": 3, "col": 1, "number_format": "percentage"},
                     {"row": 3, "col": 2, "number_format": "0.00%"}])
    assert libreoffice_csv(xlsx)["Data"] == [
        ["day", "share", "serial", "at"],
        ["2024-01-15", "25.6%", "2024-01-15", "2024-01-15 12:30:00"],
        ["2024-02-29", "50%", "200%", ""],
    ]
