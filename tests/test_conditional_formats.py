"""Conditional formatting: how rule dicts are read, the worksheet elements they become, and
the differential formats their styles add to the styles part."""
import re

import pyarrow as pa
import pytest

import brisk
from conftest import load_openpyxl, parts, sheet_xml

RANGE = {"start_row": 2, "start_col": 1, "end_row": 10, "end_col": 1}


@pytest.fixture
def table():
    return pa.table({"a": [1, 2, 3], "b": [10.0, 200.0, 30.0], "c": ["x", "y", "z"]})


def formatted(table, *rules, **options):
    return brisk.write_sheet_arrow_to_bytes(table, conditional_formats=list(rules), **options)


def rule_elements(xlsx: bytes) -> list:
    return re.findall(r"<conditionalFormatting .*?</conditionalFormatting>", sheet_xml(xlsx))


def dxfs(xlsx: bytes) -> str:
    match = re.search(r'<dxfs count="(\d+)">\n(.*?)</dxfs>\n', parts(xlsx)["xl/styles.xml"], re.S)
    return match.group(1), match.group(2)


@pytest.mark.parametrize("rule, element", [
    ({"rule_type": "cell_value", "operator": "greater_than", "value": "100"},
     '<conditionalFormatting sqref="B2:B10"><cfRule type="cellIs" dxfId="0" operator="greaterThan"'
     ' priority="1"><formula>100</formula></cfRule></conditionalFormatting>'),
    # One formula element even for "between".
    ({"rule_type": "cell_value", "operator": "between", "value": "A1", "priority": 7},
     '<conditionalFormatting sqref="B2:B10"><cfRule type="cellIs" dxfId="0" operator="between"'
     ' priority="7"><formula>A1</formula></cfRule></conditionalFormatting>'),
    ({"rule_type": "cell_value", "operator": "equal", "value": '"A&B"'},
     '<conditionalFormatting sqref="B2:B10"><cfRule type="cellIs" dxfId="0" operator="equal"'
     ' priority="1"><formula>&quot;A&amp;B&quot;</formula></cfRule></conditionalFormatting>'),
    ({"rule_type": "color_scale", "min_color": "FFF8696B", "max_color": "FF63BE7B"},
     '<conditionalFormatting sqref="B2:B10"><cfRule type="colorScale" priority="1"><colorScale>'
     '<cfvo type="min"/><cfvo type="max"/><color rgb="FFF8696B"/><color rgb="FF63BE7B"/>'
     '</colorScale></cfRule></conditionalFormatting>'),
    ({"rule_type": "color_scale", "min_color": "FFF8696B", "mid_color": "FFFFEB84",
      "max_color": "FF63BE7B", "priority": 2},
     '<conditionalFormatting sqref="B2:B10"><cfRule type="colorScale" priority="2"><colorScale>'
     '<cfvo type="min"/><cfvo type="percentile" val="50"/><cfvo type="max"/>'
     '<color rgb="FFF8696B"/><color rgb="FFFFEB84"/><color rgb="FF63BE7B"/>'
     '</colorScale></cfRule></conditionalFormatting>'),
    ({"rule_type": "data_bar", "color": "FF638EC6"},
     '<conditionalFormatting sqref="B2:B10"><cfRule type="dataBar" priority="1"><dataBar>'
     '<cfvo type="min"/><cfvo type="max"/><color rgb="FF638EC6"/></dataBar></cfRule>'
     '</conditionalFormatting>'),
    ({"rule_type": "data_bar", "color": "FF638EC6", "show_value": True},
     '<conditionalFormatting sqref="B2:B10"><cfRule type="dataBar" priority="1"><dataBar>'
     '<cfvo type="min"/><cfvo type="max"/><color rgb="FF638EC6"/></dataBar></cfRule>'
     '</conditionalFormatting>'),
    ({"rule_type": "data_bar", "color": "FF638EC6", "show_value": False},
     '<conditionalFormatting sqref="B2:B10"><cfRule type="dataBar" priority="1">'
     '<dataBar showValue="0"><cfvo type="min"/><cfvo type="max"/><color rgb="FF638EC6"/>'
     '</dataBar></cfRule></conditionalFormatting>'),
    ({"rule_type": "top10", "rank": 5, "bottom": True},
     '<conditionalFormatting sqref="B2:B10"><cfRule type="top10" dxfId="0" priority="1"'
     ' rank="5" bottom="1"/></conditionalFormatting>'),
    ({"rule_type": "top10", "rank": 3, "bottom": False, "priority": 4294967295},
     '<conditionalFormatting sqref="B2:B10"><cfRule type="top10" dxfId="0" priority="4294967295"'
     ' rank="3"/></conditionalFormatting>'),
])
def test_each_kind_exact_xml(table, rule, element):
    xlsx = formatted(table, {**RANGE, **rule})
    assert rule_elements(xlsx) == [element]
    # Only cell-value and top/bottom rules get a differential format, by default a red font.
    styled = rule["rule_type"] in ("cell_value", "top10")
    assert dxfs(xlsx) == (("1", '  <dxf><font><color rgb="FFFF0000"/></font></dxf>\n')
                          if styled else ("0", ""))


@pytest.mark.parametrize("operator, written", [
    ("equal", "equal"),
    ("between", "between"),
    ("less_than", "lessThan"),
    ("not_equal", "notEqual"),
    ("less_than_or_equal", "lessThanOrEqual"),
    ("greater_than_or_equal", "greaterThanOrEqual"),
    ("greater_than", "greaterThan"),
    ("Equal", "greaterThan"),
    ("anything", "greaterThan"),
])
def test_operators(table, operator, written):
    xlsx = formatted(table, {**RANGE, "rule_type": "cell_value", "operator": operator,
                             "value": "1"})
    assert f' operator="{written}" ' in rule_elements(xlsx)[0]


def test_rules_in_list_order_with_dxf_ids_of_kept_positions(table):
    rules = [
        {**RANGE, "rule_type": "cell_value", "operator": "less_than", "value": "0"},
        {**RANGE, "rule_type": "icon_set"},                          # dropped
        {**RANGE, "rule_type": "color_scale", "min_color": "FF000000", "max_color": "FFFFFFFF"},
        {**RANGE, "rule_type": "top10", "rank": "5"},                # dropped
        {**RANGE, "rule_type": "top10", "rank": 2},
        {"start_row": 1, "start_col": 0, "end_row": 4, "end_col": 2,
         "rule_type": "cell_value", "operator": "equal", "value": "1"},
    ]
    xlsx = formatted(table, *rules)
    assert [re.search(r'cfRule type="(\w+)"( dxfId="(\d+)")?', e).group(1, 3)
            for e in rule_elements(xlsx)] == [
        ("cellIs", "0"), ("colorScale", None), ("top10", "1"), ("cellIs", "2")]
    assert rule_elements(xlsx)[3].startswith('<conditionalFormatting sqref="A1:C4">')
    # Equal styles still give one dxf per rule.
    assert dxfs(xlsx)[0] == "3"


def test_two_rules_over_one_range_are_two_elements(table):
    rule = {**RANGE, "rule_type": "data_bar", "color": "FF638EC6"}
    assert len(rule_elements(formatted(table, rule, rule))) == 2


def test_rule_styles_become_dxfs_and_cell_formats(table):
    xlsx = formatted(
        table,
        {**RANGE, "rule_type": "cell_value", "operator": "greater_than", "value": "100",
         "style": {"fill": {"pattern": "solid", "fg_color": "FFFFC7CE"},
                   "font": {"bold": True, "italic": True, "underline": True,
                            "color": "FF9C0006", "size": 14, "name": "Arial"}}},
        {**RANGE, "rule_type": "top10", "rank": 1,
         "style": {"number_format": "currency", "alignment": {"horizontal": "center",
                                                              "vertical": "bottom",
                                                              "wrap_text": True},
                   "border": {"top": {"style": "thick", "color": "FF000000"}}}},
        {**RANGE, "rule_type": "top10", "rank": 1,
         "style": {"fill": {"pattern": "none", "fg_color": "FF00FF00", "bg_color": "FF0000FF"},
                   "number_format": "0.0000"}},
    )
    assert dxfs(xlsx) == ("3",
        '  <dxf><font><b/><i/><u/><color rgb="FF9C0006"/></font>'
        '<fill><patternFill patternType="solid"><fgColor rgb="FFFFC7CE"/>'
        '<bgColor rgb="FFFFFFFF"/></patternFill></fill></dxf>\n'
        '  <dxf><numFmt numFmtId="168" formatCode=""/><alignment horizontal="center"'
        ' vertical="bottom"/><border><left/><right/><top style="thick"><color rgb="FF000000"/>'
        '</top><bottom/></border></dxf>\n'
        '  <dxf><numFmt numFmtId="167" formatCode=""/><fill><patternFill patternType="solid">'
        '<fgColor rgb="FF00FF00"/><bgColor rgb="FF0000FF"/></patternFill></fill></dxf>\n')
    # Each style was also registered as a cell format, though no cell uses one.
    xfs = parts(xlsx)["xl/styles.xml"]
    assert '<cellXfs count="14">' in xfs
    assert ('  <xf numFmtId="168" fontId="0" fillId="0" borderId="1" applyNumberFormat="1"'
            ' applyAlignment="1"><alignment horizontal="center" vertical="bottom" wrapText="1"/>'
            '</xf>\n') in xfs


def test_invalid_code_in_a_rule_style_fails(table, tmp_path):
    path = tmp_path / "out.xlsx"
    with pytest.raises(OSError) as raised:
        brisk.write_sheet_arrow(table, str(path), conditional_formats=[
            {**RANGE, "rule_type": "top10", "rank": 1, "style": {"number_format": "abc"}}])
    assert str(raised.value) == (
        "Validation error: conditional_formats entry (2, 1, 10, 1): number_format 'abc' is not "
        "a number format")
    assert not path.exists()


def test_invalid_code_in_an_unstyled_kind_is_still_checked(table):
    # The style of a colour scale is read (and must be valid) but never registered.
    xlsx = formatted(table, {**RANGE, "rule_type": "color_scale", "min_color": "FF000000",
                             "max_color": "FFFFFFFF", "style": {"number_format": "abc"}})
    assert len(rule_elements(xlsx)) == 1
    assert '<cellXfs count="11">' in parts(xlsx)["xl/styles.xml"]


@pytest.mark.parametrize("change", [
    {"start_row": "2"},
    {"start_col": -1},
    {"end_row": None},
    {"end_col": 1.0},
    {"rule_type": 3},
    {"rule_type": "Cell_Value"},
    {"priority": -1},
    {"priority": 2**32},
    {"priority": "1"},
    {"operator": None},
    {"value": 100},
    {"style": "red"},
    {"style": None},
    {"style": {"font": "bold"}},
    {"style": {"font": {"bold": 1}}},
    {"style": {"number_format": 5}},
])
def test_wrong_values_drop_the_rule(table, change):
    good = {**RANGE, "rule_type": "cell_value", "operator": "equal", "value": "1"}
    xlsx = formatted(table, {**good, **change}, {**good, "value": "2"})
    elements = rule_elements(xlsx)
    assert len(elements) == 1 and "<formula>2</formula>" in elements[0]
    assert ' dxfId="0" ' in elements[0]


@pytest.mark.parametrize("rule", [
    {"rule_type": "top10", "rank": 1, "bottom": "yes"},
    {"rule_type": "top10", "rank": -5},
    {"rule_type": "data_bar", "color": 0xFF638EC6},
    {"rule_type": "data_bar", "color": "FF638EC6", "show_value": 0},
    {"rule_type": "color_scale", "min_color": "FF000000", "max_color": None},
    {"rule_type": "color_scale", "min_color": "FF000000", "max_color": "FFFFFFFF",
     "mid_color": 1},
])
def test_wrong_values_of_each_kind_drop_the_rule(table, rule):
    assert rule_elements(formatted(table, {**RANGE, **rule})) == []


@pytest.mark.parametrize("rule, key", [
    ({"start_col": 1, "end_row": 10, "end_col": 1, "rule_type": "data_bar", "color": "F"},
     "start_row"),
    ({**RANGE, "color": "F"}, "rule_type"),
    ({**RANGE, "rule_type": "top10"}, "rank"),
    ({**RANGE, "rule_type": "cell_value", "value": "1"}, "operator"),
    ({**RANGE, "rule_type": "cell_value", "operator": "equal"}, "value"),
    ({**RANGE, "rule_type": "color_scale", "max_color": "F"}, "min_color"),
    ({**RANGE, "rule_type": "color_scale", "min_color": "F"}, "max_color"),
    ({**RANGE, "rule_type": "data_bar"}, "color"),
])
def test_missing_required_key_fails_the_call(table, tmp_path, rule, key):
    path = tmp_path / "out.xlsx"
    with pytest.raises(KeyError) as raised:
        brisk.write_sheet_arrow(table, str(path), conditional_formats=[rule])
    assert raised.value.args[0] == f"Missing '{key}' key"
    assert not path.exists()


def test_unknown_rule_type_is_dropped_before_its_keys_are_required(table):
    assert rule_elements(formatted(table, {**RANGE, "rule_type": "icon_set"})) == []


def test_position_among_the_trailing_sections(table):
    xml = sheet_xml(brisk.write_sheet_arrow_to_bytes(
        table, merge_cells=[(5, 0, 5, 1)], hyperlinks=[(2, 2, "https://example.com", None)],
        conditional_formats=[{**RANGE, "rule_type": "data_bar", "color": "FF638EC6"}]))
    assert xml.index("</mergeCells><conditionalFormatting ") > 0
    assert xml.index("</conditionalFormatting><hyperlinks>") > 0


def test_openpyxl_reads_the_rules(table):
    xlsx = formatted(
        table,
        {**RANGE, "rule_type": "cell_value", "operator": "greater_than", "value": "100",
         "style": {"fill": {"pattern": "solid", "fg_color": "FFFFC7CE"},
                   "font": {"color": "FF9C0006"}}},
        {"start_row": 2, "start_col": 0, "end_row": 4, "end_col": 0, "rule_type": "color_scale",
         "min_color": "FFF8696B", "mid_color": "FFFFEB84", "max_color": "FF63BE7B"},
        {"start_row": 2, "start_col": 0, "end_row": 4, "end_col": 0, "rule_type": "data_bar",
         "color": "FF638EC6", "show_value": False, "priority": 3},
        {"start_row": 2, "start_col": 2, "end_row": 4, "end_col": 2, "rule_type": "top10",
         "rank": 2, "bottom": True},
    )
    sheet = load_openpyxl(xlsx).active
    rules = {str(cf.sqref): cf.rules for cf in sheet.conditional_formatting}
    assert set(rules) == {"B2:B10", "A2:A4", "C2:C4"}
    (cell_is,) = rules["B2:B10"]
    assert (cell_is.type, cell_is.operator, cell_is.formula, cell_is.priority) == \
        ("cellIs", "greaterThan", ["100"], 1)
    assert cell_is.dxf.fill.fgColor.rgb == "FFFFC7CE"
    assert cell_is.dxf.font.color.rgb == "FF9C0006"
    scale, bar = sorted(rules["A2:A4"], key=lambda rule: rule.priority)
    assert [color.rgb for color in scale.colorScale.color] == \
        ["FFF8696B", "FFFFEB84", "FF63BE7B"]
    assert [cfvo.type for cfvo in scale.colorScale.cfvo] == ["min", "percentile", "max"]
    assert bar.type == "dataBar" and bar.dataBar.showValue is False
    assert bar.dataBar.color.rgb == "FF638EC6"
    (top,) = rules["C2:C4"]
    assert (top.type, top.rank, top.bottom, top.dxfId) == ("top10", 2, True, 1)
