"""Names of the sheet-level parts and the text of the sheet relationship part."""
import pyarrow as pa
import pytest

import brisk
from conftest import load_openpyxl, parts

HEAD = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">\n')
HYPERLINK_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink"
RELS = "xl/worksheets/_rels/sheet1.xml.rels"


def hyperlink(rid, target):
    return (f'<Relationship Id="rId{rid}" Type="{HYPERLINK_TYPE}" Target="{target}" '
            'TargetMode="External"/>\n')


@pytest.fixture
def table():
    return pa.table({"a": [1, 2, 3], "b": ["x", "y", "z"]})


def test_head_is_141_bytes():
    assert len(HEAD.encode()) == 141


def test_hyperlink_relationships_in_list_order_escaped(table):
    links = [
        (2, 0, "https://example.com/?a=1&b=2", "first"),
        (3, 1, 'https://example.com/<q>"x"', None),
        (4, 0, "https://example.com/?a=1&b=2", None),  # the same target again: its own Id
    ]
    xlsx = brisk.write_sheet_arrow_to_bytes(table, hyperlinks=links)
    assert parts(xlsx)[RELS] == (
        HEAD
        + hyperlink(1, "https://example.com/?a=1&amp;b=2")
        + hyperlink(2, "https://example.com/&lt;q&gt;&quot;x&quot;")
        + hyperlink(3, "https://example.com/?a=1&amp;b=2")
        + "</Relationships>")
    sheet = load_openpyxl(xlsx).active
    assert sheet["A2"].hyperlink.target == "https://example.com/?a=1&b=2"
    assert sheet["B3"].hyperlink.target == 'https://example.com/<q>"x"'


def test_sheet_without_related_parts_has_no_relationship_part(table):
    names = set(parts(brisk.write_sheet_arrow_to_bytes(table)))
    assert "xl/worksheets/sheet1.xml" in names
    assert not any(name.startswith(("xl/worksheets/_rels/", "xl/drawings/")) for name in names)


def test_hyperlinks_alone_bring_no_drawing(table):
    names = set(parts(brisk.write_sheet_arrow_to_bytes(
        table, hyperlinks=[(2, 0, "https://example.com/", None)])))
    assert RELS in names
    assert not any(name.startswith(("xl/drawings/", "xl/charts/", "xl/tables/", "xl/media/"))
                   for name in names)
