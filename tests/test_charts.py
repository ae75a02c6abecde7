"""Chart parts: the chart option dicts, the chart document and the six plot kinds."""
import re

import numpy as np
import pyarrow as pa
import pytest

import brisk
from conftest import load_openpyxl, parts

# ---- The expected document, assembled from its fixed pieces ------------------------------

NS_C = "http://schemas.openxmlformats.org/drawingml/2006/chart"
NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main"
NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_C16R2 = "http://schemas.microsoft.com/office/drawing/2015/06/chart"
NS_C15 = "http://schemas.microsoft.com/office/drawing/2012/chart"
NS_C16 = "http://schemas.microsoft.com/office/drawing/2014/chart"

NO_SHAPE = '<c:spPr><a:noFill/><a:ln><a:noFill/></a:ln><a:effectLst/></c:spPr>\n'
BODY = ('<a:bodyPr rot="0" spcFirstLastPara="1" vertOverflow="ellipsis" vert="horz" '
        'wrap="square" anchor="ctr" anchorCtr="1"/>\n')
BODY_TICKS = BODY.replace('rot="0"', 'rot="-60000000"')
BODY_VERTICAL = BODY.replace('rot="0"', 'rot="-5400000"')


# The scheme colours as the Office theme's RGB values: the workbook has no theme part.
OFFICE_RGB = {"tx1": "000000", "bg1": "FFFFFF", "accent1": "4472C4", "accent2": "ED7D31",
              "accent3": "A5A5A5", "accent4": "FFC000", "accent5": "5B9BD5", "accent6": "70AD47"}


def fill(scheme, transforms=""):
    rgb = OFFICE_RGB[scheme]
    if not transforms:
        return f'<a:solidFill><a:srgbClr val="{rgb}"/></a:solidFill>'
    return f'<a:solidFill><a:srgbClr val="{rgb}">{transforms}</a:srgbClr></a:solidFill>'


def tx1(mod, off):
    return fill("tx1", f'<a:lumMod val="{mod}"/><a:lumOff val="{off}"/>') + '\n'


TEXT_FILL, LABEL_FILL, THIN_FILL = tx1(65000, 35000), tx1(75000, 25000), tx1(15000, 85000)
FONTS = '<a:latin typeface="+mn-lt"/><a:ea typeface="+mn-ea"/><a:cs typeface="+mn-cs"/>\n'
RUN_9PT = ('<a:defRPr sz="900" b="0" i="0" u="none" strike="noStrike" kern="1200" '
           'baseline="0">\n')
LINE_START = '<a:ln w="9525" cap="flat" cmpd="sng" algn="ctr">\n'
LINE_END = '<a:round/></a:ln>\n'
PARA_END = '</a:pPr><a:endParaRPr lang="en-US"/></a:p>\n'
TICK_LABELS = ('<c:txPr>\n' + BODY_TICKS + '<a:lstStyle/>\n<a:p><a:pPr>\n' + RUN_9PT
               + TEXT_FILL + FONTS + '</a:defRPr>\n' + PARA_END + '</c:txPr>\n')
GRIDLINES = ('<c:majorGridlines>\n<c:spPr>\n' + LINE_START + THIN_FILL + LINE_END
             + '<a:effectLst/>\n</c:spPr>\n</c:majorGridlines>\n')
LABEL_BODY = ('<a:bodyPr rot="0" spcFirstLastPara="1" vertOverflow="ellipsis" vert="horz" '
              'wrap="square" lIns="38100" tIns="19050" rIns="38100" bIns="19050" '
              'anchor="ctr" anchorCtr="1"><a:spAutoFit/></a:bodyPr>\n')

HEAD = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        f'<c:chartSpace xmlns:c="{NS_C}" xmlns:a="{NS_A}" xmlns:r="{NS_R}" '
        f'xmlns:c16r2="{NS_C16R2}"><c:date1904 val="0"/>\n<c:lang val="en-US"/>\n'
        '<c:roundedCorners val="0"/>\n')
LEGEND = ('<c:legend>\n<c:legendPos val="r"/>\n<c:overlay val="0"/>\n' + NO_SHAPE
          + '<c:txPr>\n' + BODY + '<a:lstStyle/>\n<a:p><a:pPr>\n' + RUN_9PT + TEXT_FILL
          + FONTS + '</a:defRPr>\n' + PARA_END + '</c:txPr>\n</c:legend>\n')
SPACE_END = ('<c:spPr>\n' + fill("bg1") + '\n' + LINE_START
             + THIN_FILL + LINE_END + '<a:effectLst/>\n</c:spPr>\n'
             '<c:txPr><a:bodyPr/><a:lstStyle/>\n'
             '<a:p><a:pPr><a:defRPr/></a:pPr><a:endParaRPr lang="en-US"/></a:p>\n'
             '</c:txPr>\n<c:printSettings>\n<c:headerFooter/>\n'
             '<c:pageMargins b="0.75" l="0.7" r="0.7" t="0.75" header="0.3" footer="0.3"/>\n'
             '<c:pageSetup/>\n</c:printSettings>\n</c:chartSpace>')
AXIS_IDS = '<c:axId val="100000001"/>\n<c:axId val="100000002"/>\n'


def document(plot, blanks="gap"):
    return (HEAD + '<c:chart>\n<c:autoTitleDeleted val="0"/>\n<c:plotArea>\n<c:layout/>\n'
            + plot + '</c:plotArea>\n' + LEGEND + '<c:plotVisOnly val="1"/>\n'
            f'<c:dispBlanksAs val="{blanks}"/>\n<c:showDLblsOverMax val="0"/>\n</c:chart>\n'
            + SPACE_END)


def series_fill(k):
    modifier = ['<a:tint val="65000"/>', '', '<a:shade val="65000"/>'][k % 3]
    return fill(f"accent{k % 6 + 1}", modifier) + '\n'


def pie_slices(n):
    """The pie's slices 0 to n - 1, each with its own fill and a white border."""
    return "".join(f'<c:dPt>\n<c:idx val="{k}"/>\n<c:bubble3D val="0"/>\n<c:spPr>\n'
                   + series_fill(k) + '<a:ln w="19050">\n' + fill("bg1") + '\n</a:ln>\n'
                   '</c:spPr>\n</c:dPt>\n' for k in range(n))


def series_id(k):
    return (f'<c:extLst><c:ext uri="{{C3380CC4-5D6E-409C-BE32-E72D297353CC}}" '
            f'xmlns:c16="{NS_C16}"><c16:uniqueId val="{{{k:08d}-6E8F-43DD-B1F6-30AC1D0140EF}}"/>'
            '</c:ext></c:extLst>\n')


def data_labels(show=False):
    return ('<c:dLbls>\n' + NO_SHAPE + '<c:txPr>\n' + LABEL_BODY + '<a:lstStyle/>\n<a:p>\n'
            '<a:pPr>\n' + RUN_9PT + LABEL_FILL + FONTS + '</a:defRPr>\n</a:pPr>\n'
            '<a:endParaRPr lang="en-US"/>\n</a:p>\n</c:txPr>\n<c:dLblPos val="ctr"/>\n'
            f'<c:showLegendKey val="0"/>\n<c:showVal val="{int(show)}"/>\n'
            '<c:showCatName val="0"/>\n<c:showSerName val="0"/>\n<c:showPercent val="0"/>\n'
            '<c:showBubbleSize val="0"/>\n<c:showLeaderLines val="0"/>\n'
            '<c:extLst><c:ext uri="{CE6537A1-D6FC-4f65-9D91-7224C49458BB}" '
            f'xmlns:c15="{NS_C15}"><c15:showLeaderLines val="1"/><c15:leaderLines><c:spPr>'
            '<a:ln w="9525" cap="flat" cmpd="sng" algn="ctr">'
            + fill("tx1", '<a:lumMod val="35000"/><a:lumOff val="65000"/>')
            + '<a:round/></a:ln><a:effectLst/></c:spPr></c15:leaderLines></c:ext></c:extLst>\n'
            '</c:dLbls>\n')


def series_name(reference, name=None, cached=True):
    """A given name as it stands; otherwise the header cell's reference, for category series
    with the placeholder text as the cell's cached text."""
    if name is not None:
        return f'<c:tx>\n<c:v>{name}</c:v>\n</c:tx>\n'
    cache = ('<c:strCache>\n<c:ptCount val="1"/>\n<c:pt idx="0">\n<c:v>Series</c:v>\n</c:pt>\n'
             '</c:strCache>\n') if cached else ''
    return f'<c:tx>\n<c:strRef>\n<c:f>{reference}</c:f>\n' + cache + '</c:strRef>\n</c:tx>\n'



def category_series(kind, k, column, category, sheet="Sheet1", rows="2", name=None):
    """One series of a column, bar, line or area chart over rows 2 to 6."""
    rng = lambda col: f"{sheet}!${col}${rows}:${col}$6"
    text = (f'<c:ser>\n<c:idx val="{k}"/>\n<c:order val="{k}"/>\n'
            + series_name(f"{sheet}!${column}$1", name))
    if kind == "line":
        text += ('<c:spPr>\n<a:ln w="28575" cap="rnd">\n' + series_fill(k) + LINE_END
                 + '<a:effectLst/>\n</c:spPr>\n<c:marker><c:symbol val="none"/></c:marker>\n')
    else:
        text += ('<c:spPr>\n' + series_fill(k) + '<a:ln><a:noFill/></a:ln>\n<a:effectLst/>\n'
                 '</c:spPr>\n')
        if kind != "area":
            text += '<c:invertIfNegative val="0"/>\n'
    text += (f'<c:cat>\n<c:strRef>\n<c:f>{rng(category)}</c:f>\n</c:strRef>\n</c:cat>\n'
             f'<c:val>\n<c:numRef>\n<c:f>{rng(column)}</c:f>\n</c:numRef>\n</c:val>\n')
    if kind == "line":
        text += '<c:smooth val="0"/>\n'
    return text + series_id(k) + '</c:ser>\n'


def category_axes(position, tick, value_position, between):
    return ('<c:catAx>\n<c:axId val="100000001"/>\n'
            '<c:scaling><c:orientation val="minMax"/></c:scaling>\n<c:delete val="0"/>\n'
            f'<c:axPos val="{position}"/>\n<c:numFmt formatCode="General" sourceLinked="1"/>\n'
            f'<c:majorTickMark val="{tick}"/>\n<c:minorTickMark val="none"/>\n'
            '<c:tickLblPos val="nextTo"/>\n<c:spPr><a:noFill/>\n' + LINE_START + THIN_FILL
            + LINE_END + '<a:effectLst/></c:spPr>\n' + TICK_LABELS
            + '<c:crossAx val="100000002"/>\n<c:crosses val="autoZero"/>\n<c:auto val="1"/>\n'
            '<c:lblAlgn val="ctr"/>\n<c:lblOffset val="100"/>\n<c:noMultiLvlLbl val="0"/>\n'
            '</c:catAx>\n'
            '<c:valAx>\n<c:axId val="100000002"/>\n<c:scaling>\n<c:orientation val="minMax"/>\n'
            f'</c:scaling>\n<c:delete val="0"/>\n<c:axPos val="{value_position}"/>\n'
            + GRIDLINES + '<c:numFmt formatCode="General" sourceLinked="1"/>\n'
            '<c:majorTickMark val="none"/>\n<c:minorTickMark val="none"/>\n'
            '<c:tickLblPos val="nextTo"/>\n' + NO_SHAPE + TICK_LABELS
            + '<c:crossAx val="100000001"/>\n<c:crosses val="autoZero"/>\n'
            f'<c:crossBetween val="{between}"/>\n</c:valAx>\n' + NO_SHAPE)


def expected_default(kind):
    """The whole chart part for columns A to C, rows 2 to 6, with every default."""
    series = "".join(category_series(kind, k, col, "A") for k, col in enumerate("ABC"))
    if kind in ("column", "bar"):
        direction = "col" if kind == "column" else "bar"
        axes = ("b", "none", "l", "between") if kind == "column" else ("l", "none", "b", "between")
        return document(f'<c:barChart>\n<c:barDir val="{direction}"/>\n'
                        '<c:grouping val="clustered"/>\n<c:varyColors val="0"/>\n' + series
                        + data_labels() + '<c:gapWidth val="150"/>\n' + AXIS_IDS
                        + '</c:barChart>\n' + category_axes(*axes))
    if kind == "line":
        return document('<c:lineChart>\n<c:grouping val="standard"/>\n<c:varyColors val="0"/>\n'
                        + series + data_labels() + '<c:smooth val="0"/>\n' + AXIS_IDS
                        + '</c:lineChart>\n' + category_axes("b", "none", "l", "between"))
    if kind == "area":
        return document('<c:areaChart>\n<c:grouping val="standard"/>\n<c:varyColors val="0"/>\n'
                        + series + data_labels() + AXIS_IDS + '</c:areaChart>\n'
                        + category_axes("b", "out", "l", "midCat"), blanks="zero")
    if kind == "pie":
        return document('<c:pieChart>\n<c:varyColors val="1"/>\n<c:ser>\n<c:idx val="0"/>\n'
                        '<c:order val="0"/>\n' + pie_slices(5)
                        + "<c:cat>\n<c:strRef>\n<c:f>'Sheet1'!$A$2:$A$6</c:f>\n</c:strRef>\n"
                        "</c:cat>\n<c:val>\n<c:numRef>\n<c:f>'Sheet1'!$B$2:$B$6</c:f>\n"
                        '</c:numRef>\n</c:val>\n' + series_id(0) + '</c:ser>\n'
                        '<c:dLbls><c:showLegendKey val="0"/><c:showVal val="0"/>'
                        '<c:showCatName val="0"/><c:showSerName val="0"/>'
                        '<c:showPercent val="1"/><c:showBubbleSize val="0"/></c:dLbls>\n'
                        '</c:pieChart>\n')
    assert kind == "scatter"
    scatter_series = "".join(
        f'<c:ser>\n<c:idx val="{k}"/>\n<c:order val="{k}"/>\n'
        + series_name(f"'Sheet1'!${col}$1", cached=False) + '<c:spPr>\n'
        '<a:ln w="28575" cap="rnd">\n' + series_fill(k) + LINE_END
        + '<a:effectLst/>\n</c:spPr>\n'
        "<c:xVal>\n<c:numRef>\n<c:f>'Sheet1'!$A$2:$A$6</c:f>\n</c:numRef>\n</c:xVal>\n"
        f"<c:yVal>\n<c:numRef>\n<c:f>'Sheet1'!${col}$2:${col}$6</c:f>\n</c:numRef>\n"
        '</c:yVal>\n<c:smooth val="0"/>\n' + series_id(k) + '</c:ser>\n'
        for k, col in enumerate("BC"))

    def axis(axis_id, position, crossed, gridlines=""):
        return (f'<c:valAx>\n<c:axId val="{axis_id}"/>\n<c:scaling>\n'
                '<c:orientation val="minMax"/>\n</c:scaling>\n<c:delete val="0"/>\n'
                f'<c:axPos val="{position}"/>\n{gridlines}'
                '<c:numFmt formatCode="General" sourceLinked="1"/>\n'
                '<c:majorTickMark val="none"/>\n<c:minorTickMark val="none"/>\n'
                f'<c:tickLblPos val="nextTo"/>\n<c:crossAx val="{crossed}"/>\n'
                '<c:crosses val="autoZero"/>\n</c:valAx>\n')

    return document('<c:scatterChart>\n<c:scatterStyle val="lineMarker"/>\n' + scatter_series
                    + data_labels() + AXIS_IDS + '</c:scatterChart>\n'
                    + axis("100000001", "b", "100000002")
                    + axis("100000002", "l", "100000001", "<c:majorGridlines/>\n"))


# ---- Writing charts ------------------------------------------------------------------------

KINDS = ["column", "bar", "line", "pie", "scatter", "area"]


@pytest.fixture(scope="module")
def table():
    return pa.table({
        "month": ["Jan", "Feb", "Mar", "Apr", "May"],
        "north": [10, 20, 30, 40, 50],
        "south": [5, 15, 25, 35, 45],
        "west": [1.5, 2.5, 3.5, 4.5, 5.5],
    })


def chart(kind="column", **keys):
    """A chart dict over rows 2 to 6 (zero-based 1 to 5) and columns A to C."""
    return {"chart_type": kind, "data_range": (1, 0, 5, 2),
            "from_col": 5, "from_row": 1, "to_col": 12, "to_row": 20, **keys}


def chart_parts(table, charts, sheet_name=None):
    xlsx = brisk.write_sheet_arrow_to_bytes(table, sheet_name=sheet_name, charts=charts)
    entries = parts(xlsx)
    return [entries[f"xl/charts/chart{n}.xml"]
            for n in range(1, len(entries) + 1) if f"xl/charts/chart{n}.xml" in entries]


def chart_text(table, sheet_name=None, **keys):
    [text] = chart_parts(table, [chart(**keys)], sheet_name)
    return text


def plot_area(text):
    return text[text.index("<c:plotArea>"):text.index("</c:plotArea>")]


def test_head_is_421_bytes():
    assert len(HEAD.encode()) == 421


@pytest.mark.parametrize("kind", KINDS)
def test_every_kind_with_defaults(table, kind):
    assert chart_text(table, chart_type=kind) == expected_default(kind)


def test_category_col_inside_block_takes_no_series(table):
    text = chart_text(table, category_col=0)
    expected = ('<c:varyColors val="0"/>\n' + category_series("column", 0, "B", "A")
                + category_series("column", 1, "C", "A") + data_labels())
    assert expected in text
    assert text.count("<c:ser>") == 2


def test_category_col_outside_block(table):
    text = chart_text(table, category_col=7)
    assert text.count("<c:ser>") == 3
    assert text.count("<c:f>Sheet1!$H$2:$H$6</c:f>") == 3
    assert "<c:f>Sheet1!$A$2:$A$6</c:f>\n</c:numRef>" in text


@pytest.mark.parametrize("kind", ["column", "line", "area"])
def test_empty_series_range_keeps_labels_and_axes(table, kind):
    text = chart_text(table, chart_type=kind, data_range=(1, 3, 5, 2))
    assert "<c:ser>" not in text
    assert text.count("<c:dLbls>") == 1
    assert "<c:catAx>" in text and "<c:valAx>" in text


def test_scatter_over_one_column_has_axes_but_no_series(table):
    text = chart_text(table, chart_type="scatter", data_range=(1, 0, 5, 0))
    assert "<c:ser>" not in text
    assert text.count("<c:valAx>") == 2


def test_seven_series_wrap_colours():
    wide = pa.table({f"c{i}": [i] for i in range(7)})
    text = chart_text(wide, data_range=(1, 0, 5, 6))
    fills = re.findall('<a:solidFill><a:srgbClr val="(?!000000|FFFFFF).*\n', text)
    assert fills == [series_fill(k) for k in range(7)]
    assert fills[6] == fills[0]
    assert series_id(6) in text


def test_series_ids_from_position_ten_are_zero_padded(table):
    text = chart_text(table, data_range=(1, 0, 5, 11))
    assert "{00000009-6E8F-43DD-B1F6-30AC1D0140EF}" in text
    assert "{00000010-6E8F-43DD-B1F6-30AC1D0140EF}" in text
    assert "{00000011-6E8F-43DD-B1F6-30AC1D0140EF}" in text


def test_series_names_by_position_then_default(table):
    text = chart_text(table, series_names=["North & co"])
    assert [line for line in text.split("\n") if line.startswith("<c:v>")] == [
        "<c:v>North &amp; co</c:v>", "<c:v>Series</c:v>", "<c:v>Series</c:v>"]


# A given name is written as it stands; an unnamed series refers to its column's cell on the
# header row, which data_start_row moves down (without a header row it stays row 1).
@pytest.mark.parametrize("kind, quote", [("column", ""), ("bar", ""), ("line", ""), ("area", ""),
                                         ("scatter", "'")])
@pytest.mark.parametrize("options, header_row", [
    ({}, 1), ({"data_start_row": 1}, 1), ({"data_start_row": 4}, 4),
    ({"data_start_row": 4, "write_header_row": False}, 1),
])
def test_series_names_literal_or_from_the_header_row(table, kind, quote, options, header_row):
    xlsx = brisk.write_sheet_arrow_to_bytes(
        table, charts=[chart(kind, series_names=["North & co"])], **options)
    text = parts(xlsx)["xl/charts/chart1.xml"]
    # Scatter series start at the block's second column: the first holds the X values.
    first, second = ("B", "C") if kind == "scatter" else ("A", "B")
    sheet = f"{quote}Sheet1{quote}"
    assert ('<c:order val="0"/>\n' + series_name(None, "North &amp; co")) in text
    assert ('<c:order val="1"/>\n' + series_name(f"{sheet}!${second}${header_row}",
                                                   cached=kind != "scatter")) in text
    assert f"{sheet}!${first}${header_row}</c:f>" not in text


# Sheet names in references: pie and scatter always quote, the other kinds only when a
# formula could not read the name bare.
@pytest.mark.parametrize("sheet, bare", [
    ("Data", "Data"),
    ("Q1.Sales_x", "Q1.Sales_x"),
    ("R&D", "'R&amp;D'"),
    ("Sales 2024", "'Sales 2024'"),
    ("2024", "'2024'"),
    ("A1", "'A1'"),
    ("xfd1048576", "'xfd1048576'"),
    ("R1C1", "'R1C1'"),
    ("rc", "'rc'"),
    ("ABCD1", "ABCD1"),
    ("A1048577", "A1048577"),
    ("Zürich", "'Zürich'"),
])
def test_sheet_name_in_references(table, sheet, bare):
    quoted = bare if bare.startswith("'") else f"'{bare}'"
    for kind in ["column", "bar", "line", "area"]:
        text = chart_text(table, sheet_name=sheet, chart_type=kind)
        assert f"<c:f>{bare}!$B$1</c:f>" in text
        assert f"<c:f>{bare}!$B$2:$B$6</c:f>" in text
    for kind in ["pie", "scatter"]:
        assert f"<c:f>{quoted}!$B$2:$B$6</c:f>" in chart_text(table, sheet_name=sheet,
                                                              chart_type=kind)


def test_title_block(table):
    text = chart_text(table, title="Sales & <costs>", title_bold=True, title_font_size=1800,
                      title_color="FF0000")
    run_defaults = ('<a:defRPr sz="1800" b="0" i="0" u="none" strike="noStrike" kern="1200" '
                    'spc="0" baseline="0">\n<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>\n'
                    + FONTS + '</a:defRPr>\n</a:pPr>\n')
    assert ('<c:chart>\n<c:title>\n<c:tx><c:rich>\n' + BODY + '<a:lstStyle/>\n<a:p><a:pPr>\n'
            + run_defaults + '<a:r>\n<a:rPr lang="en-US" b="1"/>\n'
            '<a:t>Sales &amp; &lt;costs&gt;</a:t>\n</a:r>\n</a:p>\n</c:rich></c:tx>\n'
            '<c:overlay val="0"/>\n' + NO_SHAPE + '<c:txPr>\n' + BODY
            + '<a:lstStyle/>\n<a:p><a:pPr>\n' + run_defaults
            + '<a:endParaRPr lang="en-US"/>\n</a:p>\n</c:txPr>\n</c:title>\n'
            '<c:autoTitleDeleted val="0"/>\n') in text


def test_plain_title_uses_defaults(table):
    text = chart_text(table, title="T", title_font_size=0)
    assert '<a:rPr lang="en-US"/>' in text
    assert text.count('<a:defRPr sz="0" b="0"') == 2
    assert text.count("<c:title>") == 1
    assert text.count(TEXT_FILL) == chart_text(table).count(TEXT_FILL) + 2


# The built-in styles 1 to 48 are 101 to 148 for applications that know the extension;
# a number in neither range names no style and is left out.
@pytest.mark.parametrize("style, choice, fallback", [
    (1, 101, 1), (2, 102, 2), (48, 148, 48), (101, 101, 1), (102, 102, 2), (148, 148, 48),
    (0, None, None), (49, None, None), (99, None, None), (100, None, None), (149, None, None),
    (250, None, None), (2**32 - 1, None, None),
])
def test_chart_style(table, style, choice, fallback):
    text = chart_text(table, chart_style=style)
    if choice is None:
        assert text == expected_default("column")
        return
    assert text.startswith(
        HEAD + '<mc:AlternateContent '
        'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">'
        '<mc:Choice Requires="c14" '
        'xmlns:c14="http://schemas.microsoft.com/office/drawing/2007/8/2/chart">'
        f'<c14:style val="{choice}"/></mc:Choice><mc:Fallback><c:style val="{fallback}"/>'
        '</mc:Fallback></mc:AlternateContent>\n<c:chart>\n')


def test_legend_options(table):
    assert "<c:legend>" not in chart_text(table, show_legend=False)
    assert chart_text(table, show_legend=False) == expected_default("column").replace(LEGEND, "")
    text = chart_text(table, legend_bold=True, legend_font_size=1100)
    assert LEGEND.replace('sz="900" b="0"', 'sz="1100" b="1"') in text


def axis_title(text, vertical=False, size=1000, bold=False, fill=TEXT_FILL):
    """The title's text in its own rich text, then the same defaults as text properties."""
    body = BODY_VERTICAL if vertical else BODY
    defaults = (f'<a:defRPr sz="{size}" b="{int(bold)}" i="0" u="none" strike="noStrike" '
                'kern="1200" baseline="0">\n' + fill + FONTS + '</a:defRPr>\n</a:pPr>\n')
    return ('<c:title>\n<c:tx><c:rich>\n' + body + '<a:lstStyle/>\n<a:p><a:pPr>\n' + defaults
            + f'<a:r>\n<a:rPr lang="en-US"/>\n<a:t>{text}</a:t>\n</a:r>\n</a:p>\n'
            '</c:rich></c:tx>\n<c:overlay val="0"/>\n' + NO_SHAPE + '<c:txPr>\n' + body
            + '<a:lstStyle/>\n<a:p><a:pPr>\n' + defaults
            + '<a:endParaRPr lang="en-US"/>\n</a:p>\n</c:txPr>\n</c:title>\n')


# An upright value axis gets an upright title; the bar chart's value axis lies flat, and the
# scatter chart's titles stay horizontal.
@pytest.mark.parametrize("kind, vertical", [("column", True), ("bar", False), ("line", True),
                                            ("area", True), ("scatter", False)])
def test_axis_titles(table, kind, vertical):
    text = chart_text(table, chart_type=kind, x_axis_title="Month", y_axis_title="EUR & USD")
    x_at = text.index(axis_title("Month"))
    y_at = text.index(axis_title("EUR &amp; USD", vertical))
    assert x_at < y_at
    if kind == "scatter":
        assert text.index("<c:majorGridlines/>\n") < y_at
    else:
        assert '<c:axPos val="' in text[text.index("<c:catAx>"):x_at]
        assert text.index(GRIDLINES) < y_at


def test_axis_title_options(table):
    text = chart_text(table, x_axis_title="X", axis_title_bold=True, axis_title_font_size=1200,
                      axis_title_color="00FF00")
    assert axis_title("X", size=1200, bold=True,
                      fill='<a:solidFill><a:srgbClr val="00FF00"/></a:solidFill>\n') in text


@pytest.mark.parametrize("kind", ["column", "bar", "line", "area"])
@pytest.mark.parametrize("flag, grouping", [("stacked", "stacked"),
                                            ("percent_stacked", "percentStacked")])
def test_stacked_groupings(table, kind, flag, grouping):
    text = chart_text(table, chart_type=kind, show_data_labels=True, **{flag: True})
    assert f'<c:grouping val="{grouping}"/>\n' in text
    number_format = "0%" if flag == "percent_stacked" else "General"
    value_axis = text[text.index("<c:valAx>"):]
    assert f'<c:numFmt formatCode="{number_format}" sourceLinked="1"/>' in value_axis
    labels = text.count(data_labels(True))
    if kind == "area":
        # Area charts keep one chart-level labels block, never per-series ones.
        assert labels == 1 and text.index(data_labels(True)) > text.rindex("</c:ser>")
    else:
        assert labels == 3 and text.index(data_labels(True)) < text.index("<c:cat>")
        assert data_labels(True) + "<c:cat>" in text
    if kind in ("column", "bar"):
        assert '</c:ser>\n<c:gapWidth val="150"/>\n<c:overlap val="100"/>\n' + AXIS_IDS in text
    else:
        assert "<c:overlap" not in text


def test_percent_stacking_wins_over_stacking(table):
    text = chart_text(table, stacked=True, percent_stacked=True)
    assert '<c:grouping val="percentStacked"/>' in text


@pytest.mark.parametrize("kind", ["column", "bar", "line", "area", "scatter"])
def test_data_labels_show_values(table, kind):
    assert data_labels(True) in chart_text(table, chart_type=kind, show_data_labels=True)
    assert chart_text(table, chart_type=kind, show_data_labels=False) == expected_default(kind)


# Labels stand on each series as well as on the chart, since some readers (Gnumeric) draw
# only a series' own; area charts label none of their series.
@pytest.mark.parametrize("kind, series_labels", [
    ("column", 3), ("bar", 3), ("line", 3), ("scatter", 2), ("pie", 1), ("area", 0)])
def test_data_labels_stand_on_every_series(table, kind, series_labels):
    text = chart_text(table, chart_type=kind, show_data_labels=True)
    series = re.findall(r"<c:ser>.*?</c:ser>", text, re.S)
    assert sum("<c:dLbls>" in one for one in series) == series_labels
    assert all('<c:showVal val="1"/>' in one for one in series if "<c:dLbls>" in one)
    assert text.count("<c:dLbls>") == series_labels + 1


def test_pie_labels_and_columns(table):
    text = chart_text(table, chart_type="pie", show_data_labels=True, data_range=(1, 0, 5, 3),
                      category_col=0)
    assert ('</c:ser>\n<c:dLbls>\n' + NO_SHAPE + '<c:txPr>\n' + LABEL_BODY
            + '<a:lstStyle/>\n<a:p><a:pPr>\n' + RUN_9PT + LABEL_FILL + FONTS + '</a:defRPr>\n'
            + PARA_END + '</c:txPr>\n<c:showLegendKey val="0"/><c:showVal val="1"/>'
            '<c:showCatName val="0"/><c:showSerName val="0"/><c:showPercent val="1"/>'
            '<c:showBubbleSize val="0"/>\n<c:showLeaderLines val="1"/>\n</c:dLbls>\n'
            '</c:pieChart>\n</c:plotArea>\n') in text
    assert text.count("<c:ser>") == 1
    # With the categories outside the block, the block's first column holds the values.
    text = chart_text(table, chart_type="pie", data_range=(1, 1, 5, 3), category_col=0)
    assert "<c:f>'Sheet1'!$A$2:$A$6</c:f>" in text and "<c:f>'Sheet1'!$B$2:$B$6</c:f>" in text


def test_pie_values_after_categories_past_the_grid_do_not_wrap_to_column_a(table):
    text = chart_text(table, chart_type="pie", data_range=(1, 2**64 - 1, 5, 2**64 - 1))
    assert "$A$" not in text.split("<c:val>")[1]


# One slice per row of the value range, read either way round, on the grid only; the
# seventh slice wraps to the first accent.
@pytest.mark.parametrize("data_range, count", [
    ((0, 0, 6, 1), 7),
    ((5, 0, 1, 1), 5),
    ((1048575, 0, 1048580, 1), 1),
    ((1048576, 0, 1048576, 1), 0),
])
def test_pie_slice_per_row(table, data_range, count):
    text = chart_text(table, chart_type="pie", data_range=data_range)
    assert text.count("<c:dPt>") == count
    assert '<c:order val="0"/>\n' + pie_slices(count) + "<c:cat>" in text


@pytest.mark.parametrize("keys, scaling", [
    ({"axis_min": 0, "axis_max": 100}, '<c:max val="100"/>\n<c:min val="0"/>\n'),
    ({"axis_min": -2.5}, '<c:min val="-2.5"/>\n'),
    ({"axis_max": 0.25}, '<c:max val="0.25"/>\n'),
    ({"axis_min": 1e20, "axis_max": 1e-7},
     '<c:max val="0.0000001"/>\n<c:min val="100000000000000000000"/>\n'),
    ({"axis_max": np.float64(10.0)}, '<c:max val="10"/>\n'),
])
@pytest.mark.parametrize("kind", ["bar", "scatter"])
def test_axis_bounds(table, keys, scaling, kind):
    text = chart_text(table, chart_type=kind, **keys)
    scaled = '<c:scaling>\n<c:orientation val="minMax"/>\n' + scaling + '</c:scaling>'
    assert text.count(scaled) == (2 if kind == "scatter" else 1)


def test_several_charts_keep_their_order(table):
    texts = chart_parts(table, [chart("pie"), chart("line"), chart("scatter")])
    assert ["<c:pieChart>" in texts[0], "<c:lineChart>" in texts[1],
            "<c:scatterChart>" in texts[2]] == [True, True, True]


def test_openpyxl_finds_every_chart(table):
    import openpyxl.chart
    xlsx = brisk.write_sheet_arrow_to_bytes(
        table, charts=[chart(kind, from_row=20 * i, to_row=20 * i + 18) for i, kind in
                       enumerate(KINDS)])
    sheet = load_openpyxl(xlsx).active
    kinds = [type(c).__name__ for c in sheet._charts]
    assert kinds == ["BarChart", "BarChart", "LineChart", "PieChart", "ScatterChart",
                     "AreaChart"]


# ---- Bad chart dicts -----------------------------------------------------------------------

class RaisingKey(str):
    """A key equal in hash to "title" whose comparison raises."""

    def __hash__(self):
        return hash("title")

    def __eq__(self, other):
        raise RuntimeError("no comparison")


REJECTED = [
    {"chart_type": "Pie"},
    {"chart_type": "doughnut"},
    {"chart_type": 5},
    {"chart_type": None},
    {"data_range": [1, 0, 5, 2]},
    {"data_range": (1, 0, 5)},
    {"data_range": (1, 0, 5, 2, 0)},
    {"data_range": (1, -1, 5, 2)},
    {"data_range": (1, 0, 5.0, 2)},
    {"data_range": (1, 0, None, 2)},
    {"data_range": None},
    {"from_col": -1},
    {"from_row": 1.5},
    {"to_col": "3"},
    {"to_row": None},
    {"show_legend": 1},
    {"stacked": None},
    {"percent_stacked": "yes"},
    {"title_bold": 0},
    {"axis_title_bold": 1},
    {"legend_bold": None},
    {RaisingKey("title"): "x"},
]


@pytest.mark.parametrize("bad", REJECTED, ids=repr)
def test_rejected_chart_is_dropped_alone(table, bad):
    texts = chart_parts(table, [chart("pie", title="first"), {**chart(), **bad},
                                chart("area", title="last")])
    assert len(texts) == 2
    assert "<c:pieChart>" in texts[0] and "<a:t>first</a:t>" in texts[0]
    assert "<c:areaChart>" in texts[1] and "<a:t>last</a:t>" in texts[1]


def range_keys(start_row=1, start_col=0, end_row=5, end_col=2):
    return {"start_row": start_row, "start_col": start_col, "end_row": end_row,
            "end_col": end_col}


def without(keys, name):
    return {key: value for key, value in keys.items() if key != name}


def test_range_keys_instead_of_data_range(table):
    plain = without(chart(), "data_range")
    assert chart_parts(table, [{**plain, **range_keys()}]) == [expected_default("column")]
    assert chart_parts(table, [{**plain, **range_keys(start_col=-1)}]) == []
    # data_range alone decides when both are given.
    assert chart_parts(table, [chart(**range_keys(start_col="x"))]) == [
        expected_default("column")]


# Lenient keys: a value of the wrong type or range counts as absent.
@pytest.mark.parametrize("keys", [
    {"title": 5}, {"title": None}, {"x_axis_title": b"x"}, {"y_axis_title": 1.0},
    {"category_col": -1}, {"category_col": "0"}, {"category_col": None},
    {"chart_style": -1}, {"chart_style": 2**32}, {"chart_style": 1.0},
    {"title_font_size": "big"}, {"axis_title_font_size": -5}, {"legend_font_size": 2**32},
    {"title_color": 0xFF0000}, {"axis_title_color": None},
    {"axis_min": "0"}, {"axis_max": None}, {"axis_max": [1]},
    {"show_data_labels": 1}, {"show_data_labels": None},
    {"series_names": "North"}, {"series_names": ["North", 1]}, {"series_names": None},
    {"colour": "red"},
], ids=repr)
def test_lenient_key_counts_as_absent(table, keys):
    assert chart_text(table, **keys) == expected_default("column")


def test_accepted_conversions(table):
    text = chart_text(table, data_range=(np.int64(1), 0, np.uint8(5), True),
                      stacked=np.bool_(True), show_data_labels=np.bool_(True),
                      series_names=("a", "b"), title_font_size=np.int32(1200))
    assert "<c:f>Sheet1!$B$2:$B$6</c:f>" in text and "<c:ser>" in text
    assert text.count("<c:ser>") == 2
    assert '<c:grouping val="stacked"/>' in text
    assert data_labels(True) in text
    assert "<c:v>a</c:v>" in text and "<c:v>b</c:v>" in text


@pytest.mark.parametrize("key, with_range", [
    ("chart_type", True), ("to_row", True), ("from_col", True),
    ("start_row", False), ("end_col", False),
])
def test_missing_required_key_fails_the_call(table, tmp_path, key, with_range):
    chart_dict = chart() if with_range else {**without(chart(), "data_range"), **range_keys()}
    chart_dict = without(chart_dict, key)
    path = tmp_path / "out.xlsx"
    with pytest.raises(KeyError) as error:
        brisk.write_sheet_arrow(table, str(path), charts=[chart("pie"), chart_dict, chart()])
    assert error.value.args == (f"Missing '{key}' key",)
    assert not path.exists()


def test_earlier_fault_wins_over_missing_key(table):
    # A rejected chart type is met before the missing anchor: the chart is dropped.
    bad_type = without(chart(chart_type="Column"), "to_row")
    assert chart_parts(table, [bad_type, chart()]) == [expected_default("column")]
    bad_range = without(chart(data_range=[1, 0, 5, 2]), "to_row")
    assert chart_parts(table, [bad_range]) == []
