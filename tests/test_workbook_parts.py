"""The workbook-level parts and the sheet-name rule."""
import pyarrow as pa
import pytest

import brisk
from conftest import load_openpyxl, parts

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    '<Override PartName="/xl/styles.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
    '<Override PartName="/docProps/core.xml" '
    'ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
    '<Override PartName="/docProps/app.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>'
    '<Override PartName="/xl/worksheets/sheet1.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    '</Types>'
)

PACKAGE_RELS = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
    'Target="xl/workbook.xml"/>'
    '<Relationship Id="rId2" '
    'Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" '
    'Target="docProps/core.xml"/>'
    '<Relationship Id="rId3" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" '
    'Target="docProps/app.xml"/>'
    '</Relationships>'
)

CORE = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<cp:coreProperties '
    'xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
    'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
    'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
    '<dc:creator>brisk</dc:creator><cp:lastModifiedBy>brisk</cp:lastModifiedBy>'
    '<dcterms:created xsi:type="dcterms:W3CDTF">2020-01-01T00:00:00Z</dcterms:created>'
    '<dcterms:modified xsi:type="dcterms:W3CDTF">2020-01-01T00:00:00Z</dcterms:modified>'
    '</cp:coreProperties>'
)


def app(escaped_name):
    return (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<Properties '
        'xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" '
        'xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">'
        '<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity>'
        '<ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size="2" baseType="variant">'
        '<vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant>'
        '<vt:variant><vt:i4>1</vt:i4></vt:variant></vt:vector></HeadingPairs>'
        '<TitlesOfParts><vt:vector size="1" baseType="lpstr">'
        f'<vt:lpstr>{escaped_name}</vt:lpstr></vt:vector></TitlesOfParts>'
        '<LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>'
        '<AppVersion>16.0300</AppVersion></Properties>'
    )


def workbook(escaped_name):
    return (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
        '<fileVersion appName="xl" lastEdited="7" lowestEdited="7" rupBuild="22621"/>'
        '<workbookPr defaultThemeVersion="166925"/><bookViews><workbookView xWindow="0" '
        'yWindow="0" windowWidth="28800" windowHeight="12600"/></bookViews>'
        f'<sheets><sheet name="{escaped_name}" sheetId="1" r:id="rId1"/></sheets>'
        '<calcPr calcId="191029"/></workbook>'
    )


WORKBOOK_RELS = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId100" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" '
    'Target="styles.xml"/>'
    '<Relationship Id="rId1" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
    'Target="worksheets/sheet1.xml"/>'
    '</Relationships>'
)


@pytest.fixture
def table():
    return pa.table({"x": [1, 2]})


@pytest.mark.parametrize("sheet_name, escaped", [
    (None, "Sheet1"),
    ("R&D", "R&amp;D"),
    ('<"Q1">', "&lt;&quot;Q1&quot;&gt;"),
    ("Zürich 東京", "Zürich 東京"),
])
def test_seven_workbook_parts(table, sheet_name, escaped):
    xlsx = brisk.write_sheet_arrow_to_bytes(table, sheet_name=sheet_name)
    book = parts(xlsx)
    assert set(book) == {
        "[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "docProps/app.xml",
        "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
        "xl/worksheets/sheet1.xml"}
    assert book["[Content_Types].xml"] == CONTENT_TYPES
    assert book["_rels/.rels"] == PACKAGE_RELS
    assert book["docProps/core.xml"] == CORE
    assert book["docProps/app.xml"] == app(escaped)
    assert book["xl/workbook.xml"] == workbook(escaped)
    assert book["xl/_rels/workbook.xml.rels"] == WORKBOOK_RELS
    assert load_openpyxl(xlsx).sheetnames == ["Sheet1" if sheet_name is None else sheet_name]


TOO_LONG = "exceeds 31 chars"
INVALID = "contains invalid chars"


@pytest.mark.parametrize("name, problem", [
    ("a" * 31, None),
    ("é" * 31, None),           # characters are counted, not bytes
    ("😀" * 15 + "a", None),     # in UTF-16 code units: two for a character past U+FFFF
    ("😀" * 16, TOO_LONG),
    ("a" * 32, TOO_LONG),
    ("é" * 32, TOO_LONG),
    ("?" * 32, TOO_LONG),       # the length is tested first
    *[(f"Q{c}1", INVALID) for c in "[]':*?/\\"],
    ("a-b (c) & d", None),
])
def test_sheet_name_rule(table, tmp_path, name, problem):
    if problem is None:
        assert load_openpyxl(brisk.write_sheet_arrow_to_bytes(table, sheet_name=name)
                             ).sheetnames == [name]
        return
    message = f"Validation error: Sheet name '{name}' {problem}"
    with pytest.raises(OSError) as raised:
        brisk.write_sheet_arrow_to_bytes(table, sheet_name=name)
    assert str(raised.value) == message
    # Validation comes before any output: no file, not even in a missing directory.
    path = tmp_path / "missing" / "out.xlsx"
    with pytest.raises(OSError) as raised:
        brisk.write_sheet_arrow(table, str(path), sheet_name=name)
    assert str(raised.value) == message
    assert not path.parent.exists()


def test_empty_sheet_name_is_rejected(table, tmp_path):
    path = tmp_path / "out.xlsx"
    with pytest.raises(OSError) as raised:
        brisk.write_sheet_arrow(table, str(path), sheet_name="")
    assert str(raised.value) == "Validation error: Sheet name must not be empty"
    assert not path.exists()
