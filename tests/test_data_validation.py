"""Data validations: how a rule dict is read, the dataValidations section it becomes, and what
spreadsheet readers make of it."""
import re

import numpy as np
import pyarrow as pa
import pytest

import brisk
from conftest import libreoffice_csv, load_openpyxl, sheet_xml

RANGE = {"start_row": 2, "start_col": 0, "end_row": 100, "end_col": 0}


@pytest.fixture
def data():
    return pa.table({"answer": ["Yes", "No", "Yes"], "score": [1, 5, 9]})


def validations_section(xlsx: bytes) -> str:
    """The dataValidations section of the sheet, or "" when it has none."""
    match = re.search(r"<dataValidations .*</dataValidations>", sheet_xml(xlsx))
    return match.group(0) if match else ""


def validated(table, *rules, **options):
    return brisk.write_sheet_arrow_to_bytes(table, data_validations=list(rules), **options)


def section_of(*rules: str) -> str:
    return f'<dataValidations count="{len(rules)}">{"".join(rules)}</dataValidations>'


@pytest.mark.parametrize("rule, expected", [
    ({"type": "list", "items": ["Yes", "No"]},
     '<dataValidation sqref="A2:A100" type="list" showDropDown="0" showErrorMessage="1">'
     '<formula1>"Yes,No"</formula1></dataValidation>'),
    ({"type": "list", "items": ["Yes", "No"], "show_dropdown": False},
     '<dataValidation sqref="A2:A100" type="list" showDropDown="1" showErrorMessage="1">'
     '<formula1>"Yes,No"</formula1></dataValidation>'),
    ({"type": "list", "items": ("R&D", "<none>", 'say "hi"')},
     '<dataValidation sqref="A2:A100" type="list" showDropDown="0" showErrorMessage="1">'
     '<formula1>"R&amp;D,&lt;none&gt;,say &quot;&quot;hi&quot;&quot;"</formula1></dataValidation>'),
    ({"type": "list", "items": []},
     '<dataValidation sqref="A2:A100" type="list" showDropDown="0" showErrorMessage="1">'
     '<formula1>""</formula1></dataValidation>'),
    ({"type": "whole_number", "min": -5, "max": 10},
     '<dataValidation sqref="A2:A100" type="whole" operator="between" showErrorMessage="1">'
     "<formula1>-5</formula1><formula2>10</formula2></dataValidation>"),
    ({"type": "whole_number", "min": np.int64(-2**63), "max": 2**63 - 1},
     '<dataValidation sqref="A2:A100" type="whole" operator="between" showErrorMessage="1">'
     "<formula1>-9223372036854775808</formula1><formula2>9223372036854775807</formula2>"
     "</dataValidation>"),
    ({"type": "decimal", "min": 0, "max": 1.5},
     '<dataValidation sqref="A2:A100" type="decimal" operator="between" showErrorMessage="1">'
     "<formula1>0.0</formula1><formula2>1.5</formula2></dataValidation>"),
    ({"type": "decimal", "min": float("-inf"), "max": float("nan")},
     '<dataValidation sqref="A2:A100" type="decimal" operator="between" showErrorMessage="1">'
     "<formula1>-inf</formula1><formula2>NaN</formula2></dataValidation>"),
    ({"type": "text_length", "min": 0, "max": 2**64 - 1},
     '<dataValidation sqref="A2:A100" type="textLength" operator="between" showErrorMessage="1">'
     "<formula1>0</formula1><formula2>18446744073709551615</formula2></dataValidation>"),
    ({"type": "text_length", "min": 1, "max": 20, "error_title": "Bad",
      "error_message": "Pick one", "show_dropdown": False},
     '<dataValidation sqref="A2:A100" type="textLength" operator="between" showErrorMessage="1"'
     ' errorTitle="Bad" error="Pick one">'
     "<formula1>1</formula1><formula2>20</formula2></dataValidation>"),
    ({"type": "list", "items": ["a"], "error_message": "1 < 2 & \"x\""},
     '<dataValidation sqref="A2:A100" type="list" showDropDown="0" showErrorMessage="1"'
     ' error="1 &lt; 2 &amp; &quot;x&quot;"><formula1>"a"</formula1></dataValidation>'),
])
def test_every_kind_of_rule(data, rule, expected):
    assert validations_section(validated(data, {**RANGE, **rule})) == section_of(expected)


def test_range_is_written_as_given(data):
    # Rows are sheet rows as passed, columns zero-based positions turned into letters.
    xlsx = validated(data, {"start_row": 1, "start_col": 27, "end_row": 1048576, "end_col": 16383,
                            "type": "list", "items": ["x"]})
    assert '<dataValidation sqref="AB1:XFD1048576" type="list"' in sheet_xml(xlsx)


def test_no_section_without_rules(data):
    assert "dataValidation" not in sheet_xml(validated(data))
    assert "dataValidation" not in sheet_xml(brisk.write_sheet_arrow_to_bytes(data))


def test_section_between_conditional_formats_and_hyperlinks(data):
    xlsx = validated(data, {**RANGE, "type": "list", "items": ["Yes"]},
                     merge_cells=[(5, 0, 5, 1)],
                     conditional_formats=[{"start_row": 2, "start_col": 1, "end_row": 4,
                                           "end_col": 1, "rule_type": "color_scale",
                                           "min_color": "FFF8696B", "max_color": "FF63BE7B"}],
                     hyperlinks=[(2, 1, "https://example.com", None)])
    xml = sheet_xml(xlsx)
    order = [xml.index(tag) for tag in
             ("</sheetData>", "<mergeCells", "<conditionalFormatting", "<dataValidations",
              "<hyperlinks>")]
    assert order == sorted(order)


KEPT = {**RANGE, "type": "list", "items": ["kept"]}


@pytest.mark.parametrize("rejected", [
    {**RANGE, "type": "date"},
    {**RANGE, "type": "List", "items": ["x"]},
    {**RANGE, "start_row": 2.0, "type": "list", "items": ["x"]},
    {**RANGE, "start_col": -1, "type": "list", "items": ["x"]},
    {**RANGE, "end_row": "100", "type": "list", "items": ["x"]},
    {**RANGE, "type": 1, "items": ["x"]},
    {**RANGE, "type": "list", "items": "Yes,No"},
    {**RANGE, "type": "list", "items": ["Yes", 1]},
    {**RANGE, "type": "list", "items": {"Yes": 1}},
    {**RANGE, "type": "whole_number", "min": "1", "max": 5},
    {**RANGE, "type": "whole_number", "min": 1.5, "max": 5},
    {**RANGE, "type": "whole_number", "min": 0, "max": 2**63},
    {**RANGE, "type": "decimal", "min": "0", "max": 1},
    {**RANGE, "type": "text_length", "min": -1, "max": 5},
    {**RANGE, "type": "list", "items": ["x"], "show_dropdown": 1},
    {**RANGE, "type": "list", "items": ["x"], "error_title": 5},
    {**RANGE, "type": "list", "items": ["x"], "error_message": None},
])
def test_rejected_rule_is_dropped_silently(data, rejected):
    xlsx = validated(data, KEPT, rejected, KEPT)
    section = validations_section(xlsx)
    assert section.startswith('<dataValidations count="2">')
    assert section.count('<formula1>"kept"</formula1>') == 2


def test_numpy_values_are_accepted(data):
    xlsx = validated(data, {"start_row": np.uint8(2), "start_col": np.int64(1), "end_row": 9,
                            "end_col": 1, "type": "whole_number", "min": np.int32(1),
                            "max": np.int64(7), "show_dropdown": np.bool_(False)})
    assert validations_section(xlsx) == section_of(
        '<dataValidation sqref="B2:B9" type="whole" operator="between" showErrorMessage="1">'
        "<formula1>1</formula1><formula2>7</formula2></dataValidation>")


@pytest.mark.parametrize("rule, key", [
    ({"start_col": 0, "end_row": 9, "end_col": 0, "type": "list", "items": []}, "start_row"),
    ({"start_row": 2, "end_row": 9, "end_col": 0, "type": "list", "items": []}, "start_col"),
    ({"start_row": 2, "start_col": 0, "end_col": 0, "type": "list", "items": []}, "end_row"),
    ({"start_row": 2, "start_col": 0, "end_row": 9, "type": "list", "items": []}, "end_col"),
    ({**RANGE, "items": []}, "type"),
    ({**RANGE, "type": "list"}, "items"),
    ({**RANGE, "type": "whole_number", "max": 5}, "min"),
    ({**RANGE, "type": "decimal", "min": 0.5}, "max"),
    ({**RANGE, "type": "text_length"}, "min"),
])
def test_missing_required_key_fails_the_call(data, rule, key, tmp_path):
    target = tmp_path / "out.xlsx"
    with pytest.raises(KeyError) as raised:
        brisk.write_sheet_arrow(data, str(target), data_validations=[KEPT, rule])
    assert raised.value.args == (f"Missing '{key}' key",)
    assert not target.exists()


def test_first_unreadable_key_decides(data):
    # Keys are read in order: a wrong start_row rejects the rule before the missing type is
    # noticed, and an unknown type rejects it before its missing items are.
    xlsx = validated(data, {**RANGE, "start_row": "2"}, {**RANGE, "type": "date"}, KEPT)
    assert validations_section(xlsx).startswith('<dataValidations count="1">')


def test_openpyxl_reads_the_rules(data):
    xlsx = validated(
        data,
        {"start_row": 2, "start_col": 0, "end_row": 4, "end_col": 0, "type": "list",
         "items": ["Yes", "No"], "error_title": "Bad", "error_message": "Pick one"},
        {"start_row": 2, "start_col": 1, "end_row": 4, "end_col": 1, "type": "whole_number",
         "min": 0, "max": 10},
        {"start_row": 5, "start_col": 0, "end_row": 6, "end_col": 1, "type": "decimal",
         "min": 0.5, "max": 2.25},
        {"start_row": 7, "start_col": 0, "end_row": 7, "end_col": 0, "type": "text_length",
         "min": 1, "max": 3})
    rules = load_openpyxl(xlsx).active.data_validations.dataValidation
    got = [(str(rule.sqref), rule.type, rule.operator, rule.formula1, rule.formula2,
            rule.errorTitle, rule.error) for rule in rules]
    assert got == [
        ("A2:A4", "list", None, '"Yes,No"', None, "Bad", "Pick one"),
        ("B2:B4", "whole", "between", "0", "10", None, None),
        ("A5:B6", "decimal", "between", "0.5", "2.25", None, None),
        ("A7", "textLength", "between", "1", "3", None, None),
    ]
    assert rules[0].showDropDown is False


def test_libreoffice_keeps_the_values_under_a_validation(data):
    xlsx = validated(data, {"start_row": 2, "start_col": 0, "end_row": 4, "end_col": 0,
                            "type": "list", "items": ["Yes", "No"]},
                     {"start_row": 2, "start_col": 1, "end_row": 4, "end_col": 1,
                      "type": "whole_number", "min": 0, "max": 10},
                     tables=[{"name": "Answers", "start_row": 1, "start_col": 0}])
    assert libreoffice_csv(xlsx) == {
        "Sheet1": [["answer", "score"], ["Yes", "1"], ["No", "5"], ["Yes", "9"]]}
