"""Markup characters in any text a caller passes leave every XML part well formed, and the
text reads back as given (a control character as its _xHHHH_ escape)."""
import io
import xml.etree.ElementTree as ET
import zipfile

import pyarrow as pa
import pytest

import brisk

# Markup characters and a control character; no character that sheet
# names forbid, so the same text serves as a sheet name too.
NASTY = 'a&b<c>d"e\x01f'
READ_BACK = NASTY.replace("\x01", "_x0001_")
# In a number format code each character escaped, so that its letters are shown as text.
ESCAPED_NASTY = "".join("\\" + c for c in NASTY)

DATA = pa.table({"n": [1, 2], "s": ["x", "y"]})
CHART = {"chart_type": "column", "data_range": (0, 0, 2, 1), "from_col": 3, "from_row": 1,
         "to_col": 9, "to_row": 15, "title": "t", "x_axis_title": "x", "y_axis_title": "y"}
TABLE = {"name": "Numbers", "start_row": 1, "start_col": 0}
RANGE = {"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 0}
VALIDATION = {**RANGE, "type": "list", "items": ["x", "y"]}


def chart(**changes):
    return {"charts": [{**CHART, **changes}]}


def conditional(rule_type, **keys):
    return {"conditional_formats": [{**RANGE, "rule_type": rule_type, **keys}]}


def styled_cell(**style):
    return {"cell_styles": [{"row": 2, "col": 0, **style}]}


def highlighted(**style):
    return conditional("cell_value", operator="equal", value="1", style=style)


# (case id, sheet options, data or None for DATA, whether write_sheets_arrow reads the option)
CASES = [
    ("sheet_name", {"sheet_name": NASTY}, None, True),
    ("sheet_name_in_chart_references", {"sheet_name": NASTY, **chart()}, None, True),
    ("tab_color", {"tab_color": NASTY}, None, True),
    ("column_name", {}, pa.table({NASTY: [1, 2]}), True),
    ("header_content", {"data_start_row": 2, "header_content": [(1, 0, NASTY)]}, None, False),
    ("formula", {"formulas": [(3, 1, NASTY, None)]}, None, True),
    ("formula_cached_value", {"formulas": [(3, 1, "A2*2", NASTY)]}, None, True),
    ("hyperlink_url", {"hyperlinks": [(3, 1, "https://example.com/?q=" + NASTY, None)]}, None,
     True),
    ("hyperlink_text", {"hyperlinks": [(3, 1, "https://example.com/", NASTY)]}, None, True),
    ("validation_item", {"data_validations": [{**VALIDATION, "items": [NASTY, "y"]}]}, None,
     True),
    ("validation_error_title", {"data_validations": [{**VALIDATION, "error_title": NASTY}]},
     None, True),
    ("validation_error_message", {"data_validations": [{**VALIDATION, "error_message": NASTY}]},
     None, True),
    ("table_name", {"tables": [{**TABLE, "name": NASTY}]}, None, True),
    ("table_display_name", {"tables": [{**TABLE, "display_name": NASTY}]}, None, True),
    ("table_style", {"tables": [{**TABLE, "style": NASTY}]}, None, True),
    ("chart_title", chart(title=NASTY), None, True),
    ("chart_series_name", chart(series_names=[NASTY]), None, True),
    ("chart_x_axis_title", chart(x_axis_title=NASTY), None, True),
    ("chart_y_axis_title", chart(y_axis_title=NASTY), None, True),
    ("chart_title_color", chart(title_color=NASTY), None, True),
    ("chart_axis_title_color", chart(axis_title_color=NASTY), None, True),
    ("data_bar_color", conditional("data_bar", color=NASTY), None, True),
    ("color_scale_min", conditional("color_scale", min_color=NASTY, max_color="FF00FF00"), None,
     True),
    ("color_scale_mid", conditional("color_scale", min_color="FF0000FF", mid_color=NASTY,
                                    max_color="FF00FF00"), None, True),
    ("color_scale_max", conditional("color_scale", min_color="FF0000FF", max_color=NASTY), None,
     True),
    ("conditional_value", conditional("cell_value", operator="equal", value=NASTY,
                                      style={"font": {"bold": True}}), None, True),
    ("conditional_font_color", highlighted(font={"color": NASTY}), None, True),
    ("conditional_fill_color", highlighted(fill={"pattern": "solid", "fg_color": NASTY}), None,
     True),
    ("conditional_border_color",
     highlighted(border={"left": {"style": "thin", "color": NASTY}}), None, True),
    ("cell_font_color", styled_cell(font={"color": NASTY}), None, True),
    ("cell_font_name", styled_cell(font={"name": NASTY}), None, True),
    ("cell_fill_colors", styled_cell(fill={"pattern": "solid", "fg_color": NASTY,
                                           "bg_color": NASTY}), None, True),
    ("cell_border_color", styled_cell(border={"top": {"style": "thin", "color": NASTY}}), None,
     True),
    ("cell_number_format", styled_cell(number_format="0.00 " + ESCAPED_NASTY), None, True),
    ("column_number_format", {"column_formats": {"n": "0.00 " + ESCAPED_NASTY}}, None, True),
]

# A list item stands in a quoted formula text, where its quote is doubled.
READ_BACK_BY_CASE = {"validation_item": READ_BACK.replace('"', '""'),
                     "cell_number_format": ESCAPED_NASTY.replace("\x01", "_x0001_"),
                     "column_number_format": ESCAPED_NASTY.replace("\x01", "_x0001_")}

# Colours and table names have rules of their own that markup characters break: such a
# text is refused before any part is written.
REFUSED = {"tab_color", "table_name", "table_display_name", "chart_title_color",
           "chart_axis_title_color", "data_bar_color", "color_scale_min", "color_scale_mid",
           "color_scale_max", "conditional_font_color", "conditional_fill_color",
           "conditional_border_color", "cell_font_color", "cell_fill_colors",
           "cell_border_color"}


def case_params(single_sheet, refused=False):
    return [pytest.param(options, DATA if data is None else data,
                         READ_BACK_BY_CASE.get(case_id, READ_BACK), id=case_id)
            for case_id, options, data, read_by_sheets in CASES
            if (single_sheet or read_by_sheets) and (case_id in REFUSED) == refused]


def xml_trees(xlsx: bytes) -> dict:
    """Every XML part of the archive, parsed; a malformed part fails the test here."""
    with zipfile.ZipFile(io.BytesIO(xlsx)) as archive:
        return {name: ET.fromstring(archive.read(name)) for name in archive.namelist()
                if name.endswith((".xml", ".rels"))}


def texts(tree):
    for element in tree.iter():
        yield from element.attrib.values()
        if element.text:
            yield element.text


def assert_parts_carry_text(xlsx: bytes, read_back: str):
    trees = xml_trees(xlsx)
    assert any(read_back in text for tree in trees.values() for text in texts(tree))


@pytest.mark.parametrize("options, data, read_back", case_params(single_sheet=True))
def test_single_sheet_parts_stay_well_formed(options, data, read_back):
    assert_parts_carry_text(brisk.write_sheet_arrow_to_bytes(data, **options), read_back)


@pytest.mark.parametrize("options, data, read_back", case_params(single_sheet=False))
def test_multi_sheet_parts_stay_well_formed(options, data, read_back, tmp_path):
    sheet = {"data": data, "name": "Data", **options}
    if "sheet_name" in sheet:
        sheet["name"] = sheet.pop("sheet_name")
    path = tmp_path / "book.xlsx"
    brisk.write_sheets_arrow([sheet, {"data": DATA, "name": "Other"}], str(path), 1)
    assert_parts_carry_text(path.read_bytes(), read_back)


@pytest.mark.parametrize("options, data, read_back", case_params(single_sheet=True, refused=True))
def test_texts_a_rule_forbids_write_nothing(options, data, read_back, tmp_path):
    path = tmp_path / "book.xlsx"
    with pytest.raises(OSError, match="^Validation error: .*is not (valid|a colour)"):
        brisk.write_sheet_arrow(data, str(path), **options)
    assert not path.exists()
