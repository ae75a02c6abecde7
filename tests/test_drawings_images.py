"""Drawings, pictures and their place in the package: anchors, media parts, relationship parts
and content types, for one sheet and for several."""
import shutil
import struct
import subprocess
import zlib

import pyarrow as pa
import pytest

import brisk
from conftest import OUTPUT_DIR, libreoffice_pdf, load_openpyxl, parts

NS_XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main"
NS_C = "http://schemas.openxmlformats.org/drawingml/2006/chart"
NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_PKG_RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
REL_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"

# ---- Picture files -----------------------------------------------------------------------


def png_bytes(rgb=(255, 0, 0), size=1):
    """A valid PNG of one colour, size x size pixels."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body)))
    row = b"\x00" + bytes(rgb) * size
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * size)) + chunk(b"IEND", b""))


def jpeg_bytes():
    """A valid baseline JPEG of one grey pixel: every coefficient zero, one-code tables."""
    def segment(marker, body):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body
    one_code = bytes([1] + [0] * 15)
    return (b"\xff\xd8" + segment(0xDB, b"\x00" + bytes([1] * 64))
            + segment(0xC0, b"\x08" + struct.pack(">HH", 1, 1) + b"\x01\x01\x11\x00")
            + segment(0xC4, b"\x00" + one_code + b"\x00")
            + segment(0xC4, b"\x10" + one_code + b"\x00")
            + segment(0xDA, b"\x01\x01\x00\x00\x3f\x00") + b"\x3f" + b"\xff\xd9")


PNG = png_bytes()
JPEG = jpeg_bytes()


@pytest.fixture
def files(tmp_path):
    """Writes picture files under tmp_path; returns a function name -> path text."""
    def make(name, data=PNG):
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        return str(path)
    return make


@pytest.fixture
def table():
    return pa.table({"month": ["Jan", "Feb", "Mar"], "north": [1, 2, 3], "south": [4, 5, 6]})


def anchor(from_col=0, from_row=0, to_col=2, to_row=4):
    return {"from_col": from_col, "from_row": from_row, "to_col": to_col, "to_row": to_row}


def picture(path=None, **keys):
    spec = anchor()
    if path is not None:
        spec["path"] = path
    spec.update(keys)
    return spec


def chart(kind="column", **keys):
    spec = {"chart_type": kind, "data_range": (1, 0, 3, 2), **anchor(4, 1, 10, 15)}
    spec.update(keys)
    return spec


def write(table, **options):
    return parts(brisk.write_sheet_arrow_to_bytes(table, **options))


def media(book):
    return {name: data for name, data in book.items() if name.startswith("xl/media/")}


# ---- Expected texts ----------------------------------------------------------------------

DRAWING_HEAD = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                f'<xdr:wsDr xmlns:xdr="{NS_XDR}" xmlns:a="{NS_A}">\n')


def marker(col, row):
    return (f"<xdr:col>{col}</xdr:col>\n<xdr:colOff>0</xdr:colOff>\n"
            f"<xdr:row>{row}</xdr:row>\n<xdr:rowOff>0</xdr:rowOff>\n")


def anchor_head(a):
    return ("<xdr:twoCellAnchor>\n<xdr:from>\n" + marker(a["from_col"], a["from_row"])
            + "</xdr:from>\n<xdr:to>\n" + marker(a["to_col"], a["to_row"]) + "</xdr:to>\n")


def chart_anchor(a, object_id, number):
    return (anchor_head(a) + '<xdr:graphicFrame macro="">\n<xdr:nvGraphicFramePr>\n'
            f'<xdr:cNvPr id="{object_id}" name="Chart {number}"/>\n'
            "<xdr:cNvGraphicFramePr/>\n</xdr:nvGraphicFramePr>\n"
            '<xdr:xfrm>\n<a:off x="0" y="0"/>\n<a:ext cx="0" cy="0"/>\n</xdr:xfrm>\n'
            f'<a:graphic>\n<a:graphicData uri="{NS_C}">\n'
            f'<c:chart xmlns:c="{NS_C}" xmlns:r="{NS_R}" r:id="rIdChart{number}"/>\n'
            "</a:graphicData>\n</a:graphic>\n</xdr:graphicFrame>\n<xdr:clientData/>\n"
            "</xdr:twoCellAnchor>\n")


def picture_anchor(a, object_id, number):
    return (anchor_head(a) + "<xdr:pic>\n<xdr:nvPicPr>\n"
            f'<xdr:cNvPr id="{object_id}" name="Image {number}"/>\n'
            '<xdr:cNvPicPr>\n<a:picLocks noChangeAspect="1"/>\n</xdr:cNvPicPr>\n'
            "</xdr:nvPicPr>\n<xdr:blipFill>\n"
            f'<a:blip xmlns:r="{NS_R}" r:embed="rIdImage{number}"/>\n'
            "<a:stretch>\n<a:fillRect/>\n</a:stretch>\n</xdr:blipFill>\n"
            '<xdr:spPr>\n<a:xfrm>\n<a:off x="0" y="0"/>\n<a:ext cx="0" cy="0"/>\n</a:xfrm>\n'
            '<a:prstGeom prst="rect">\n<a:avLst/>\n</a:prstGeom>\n</xdr:spPr>\n'
            "</xdr:pic>\n<xdr:clientData/>\n</xdr:twoCellAnchor>\n")


def drawing(*anchors):
    return DRAWING_HEAD + "".join(anchors) + "</xdr:wsDr>"


def relationships(*elements):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<Relationships xmlns="{NS_PKG_RELS}">\n'
            + "".join(element + "\n" for element in elements) + "</Relationships>")


def rel(rel_id, kind, target):
    return f'<Relationship Id="{rel_id}" Type="{REL_TYPE}{kind}" Target="{target}"/>'


def hyperlink_rel(k, target):
    return (f'<Relationship Id="rId{k}" Type="{REL_TYPE}hyperlink" Target="{target}" '
            'TargetMode="External"/>')


def overrides(book, kind):
    """The part names of the content-type overrides that carry `kind` in their type."""
    types = book["[Content_Types].xml"]
    names = []
    for element in types.split("<Override ")[1:]:
        name = element.split('PartName="')[1].split('"')[0]
        if f".{kind}+xml" in element:
            names.append(name)
    return names


def defaults(book):
    """Picture extension -> content type, from the Default elements (rels and xml left out)."""
    types = book["[Content_Types].xml"]
    found = {}
    for element in types.split("<Default ")[1:]:
        extension = element.split('Extension="')[1].split('"')[0]
        if extension not in ("rels", "xml"):
            assert extension not in found, "an extension is listed once"
            found[extension] = element.split('ContentType="')[1].split('"')[0]
    return found


# ---- The drawing part --------------------------------------------------------------------


def test_charts_only_drawing(table):
    first, second = anchor(4, 1, 10, 15), anchor(0, 20, 6, 35)
    book = write(table, charts=[chart(**first), chart("pie", **second)])
    assert book["xl/drawings/drawing1.xml"] == drawing(chart_anchor(first, 1, 1),
                                                       chart_anchor(second, 2, 2))
    assert media(book) == {}


def test_pictures_only_drawing(table, files):
    first, second = anchor(0, 5, 2, 9), anchor(3, 5, 5, 9)
    book = write(table, images=[picture(files("a.png"), **first),
                                picture(files("b.png"), **second)])
    assert book["xl/drawings/drawing1.xml"] == drawing(picture_anchor(first, 1, 1),
                                                       picture_anchor(second, 2, 2))
    assert overrides(book, "drawing") == ["/xl/drawings/drawing1.xml"]
    assert overrides(book, "drawingml.chart") == []
    assert '<drawing r:id="rIdDraw1"/>' in book["xl/worksheets/sheet1.xml"]


def test_charts_then_pictures_share_one_id_counter(table, files):
    # The to-cell above and left of the from-cell is written as given.
    backwards = anchor(9, 30, 2, 4)
    book = write(table, charts=[chart(), chart("line", **anchor(0, 20, 6, 35))],
                 images=[picture(files("a.png"), **backwards)])
    assert book["xl/drawings/drawing1.xml"] == drawing(
        chart_anchor(anchor(4, 1, 10, 15), 1, 1), chart_anchor(anchor(0, 20, 6, 35), 2, 2),
        picture_anchor(backwards, 3, 1))


def test_chart_only_drawing_numbers_objects_from_1001(tmp_path):
    path = tmp_path / "dict.xlsx"
    charts = [chart(data_range=(1, 0, 3, 1)), chart("pie", data_range=(1, 0, 3, 1),
                                                     **anchor(0, 20, 6, 35))]
    brisk.write_sheet({"month": ["Jan", "Feb", "Mar"], "north": [1, 2, 3]}, str(path),
                      charts=charts)
    book = parts(path.read_bytes())
    assert book["xl/drawings/drawing1.xml"] == drawing(
        chart_anchor(anchor(4, 1, 10, 15), 1001, 1), chart_anchor(anchor(0, 20, 6, 35), 1002, 2))


# ---- One sheet in the package ------------------------------------------------------------


def test_sheet_with_links_table_chart_and_picture(table, files):
    book = write(table, hyperlinks=[(2, 0, "https://a.example/", None),
                                    (3, 0, "https://b.example/", "b")],
                 tables=[{"name": "Sales", "start_row": 1, "start_col": 0}],
                 charts=[chart()], images=[picture(files("logo.png"))])
    assert book["xl/worksheets/_rels/sheet1.xml.rels"] == relationships(
        hyperlink_rel(1, "https://a.example/"), hyperlink_rel(2, "https://b.example/"),
        rel("rIdTable1", "table", "../tables/table1.xml"),
        rel("rIdDraw1", "drawing", "../drawings/drawing1.xml"))
    assert book["xl/drawings/_rels/drawing1.xml.rels"] == relationships(
        rel("rIdChart1", "chart", "../charts/chart1.xml"),
        rel("rIdImage1", "image", "../media/image1.png"))
    assert media(book) == {"xl/media/image1.png": PNG}
    assert overrides(book, "drawingml.chart") == ["/xl/charts/chart1.xml"]
    assert overrides(book, "drawing") == ["/xl/drawings/drawing1.xml"]
    assert defaults(book) == {"png": "image/png"}


def test_sheet_without_charts_or_pictures_has_no_drawing(table):
    book = write(table, hyperlinks=[(2, 0, "https://a.example/", None)])
    assert not [name for name in book if "drawing" in name or name.startswith("xl/media/")]
    assert "drawing" not in book["xl/worksheets/_rels/sheet1.xml.rels"]
    assert overrides(book, "drawing") == []


def test_picture_extensions_and_content_types(table, files):
    book = write(table, images=[
        picture(files("photo.jpeg", JPEG)), picture(files("Shot.JPG", JPEG)),
        picture(files("logo.png")), picture(data=PNG, extension="PNG"),
        picture(files("again.png", png_bytes((0, 0, 255))))])
    assert media(book) == {"xl/media/image1.jpeg": JPEG, "xl/media/image2.jpg": JPEG,
                           "xl/media/image3.png": PNG, "xl/media/image4.png": PNG,
                           "xl/media/image5.png": png_bytes((0, 0, 255))}
    assert defaults(book) == {"jpeg": "image/jpeg", "jpg": "image/jpeg", "png": "image/png"}
    targets = book["xl/drawings/_rels/drawing1.xml.rels"]
    for h, name in enumerate(["image1.jpeg", "image2.jpg", "image3.png", "image4.png",
                              "image5.png"], start=1):
        assert rel(f"rIdImage{h}", "image", f"../media/{name}") in targets


def test_file_and_bytes_give_the_same_workbook(table, files, tmp_path):
    path = str(tmp_path / "out.xlsx")
    options = dict(charts=[chart()], images=[picture(files("logo.png"))])
    brisk.write_sheet_arrow(table, path, **options)
    with open(path, "rb") as handle:
        assert parts(handle.read()) == write(table, **options)


# ---- Reading the picture dicts -----------------------------------------------------------


@pytest.mark.parametrize("name, extension", [
    ("Logo.PNG", "png"),
    ("noextension", "png"),
    (".profile", "png"),
    ("archive.tar.GZ", "gz"),
    ("ends.with.dot.", "png"),
    ("dir.d/logo", "png"),
    ("v1.2\\logo", "png"),        # a backslash separates components as well
    ("x.\N{KELVIN SIGN}", "k"),   # lowered like str.lower
    ("x.Gif2", "gif2"),
])
def test_extension_from_path(table, files, name, extension):
    book = write(table, images=[picture(files(name))])
    assert media(book) == {f"xl/media/image1.{extension}": PNG}


# The given extension is lower-cased like one taken from a path.
@pytest.mark.parametrize("data, extension, stored", [
    (PNG, "JPG", PNG),
    (bytearray(PNG), "png", PNG),
    ([137, 80, 78, 71], "png", b"\x89PNG"),
    ((0, 255), "bin", b"\x00\xff"),
    ((0, 255), "Bin2", b"\x00\xff"),
    (b"", "png", b""),
])
def test_picture_from_bytes(table, data, extension, stored):
    book = write(table, images=[picture(data=data, extension=extension)])
    assert media(book) == {f"xl/media/image1.{extension.lower()}": stored}


def test_path_wins_over_data(table, files):
    book = write(table, images=[picture(files("a.png"), data=JPEG, extension="jpg")])
    assert media(book) == {"xl/media/image1.png": PNG}


class Index:
    def __index__(self):
        return 3


def test_anchor_accepts_index_objects(table, files):
    book = write(table, images=[picture(files("a.png"), from_col=Index())])
    assert "<xdr:col>3</xdr:col>" in book["xl/drawings/drawing1.xml"]


class RaisingKey(str):
    """Equal in hash to "path", but comparing it raises: looking "path" up fails."""
    def __hash__(self):
        return hash("path")

    def __eq__(self, other):
        raise RuntimeError("no comparison")


# Path values: "FILE:name" is an existing picture file of that name, "DIR" a directory,
# "MISSING" a file that does not exist.
REJECTED = [
    # anchors that are not non-negative integers
    {"from_col": -1},
    {"to_row": "3"},
    {"from_row": 1.0},
    {"to_col": 2 ** 64},
    # the path
    {"path": b"/tmp/logo.png"},
    {"path": "MISSING"},
    {"path": "MISSING", "data": PNG, "extension": "png"},
    {"path": "DIR"},
    {"path": "FILE:f\0.png"},
    # an extension that is not ASCII letters and digits
    {"path": "FILE:pic.ÄBC"},
    {"path": "FILE:pic.tar-gz"},
    {"data": PNG, "extension": ".png"},
    {"data": PNG, "extension": "../../x"},
    {"data": PNG, "extension": "a/b"},
    {"data": PNG, "extension": "png "},
    {"data": PNG, "extension": ""},
    {"data": PNG, "extension": 5},
    # the bytes
    {"data": "text", "extension": "png"},
    {"data": [1, 256], "extension": "png"},
    {"data": [1, -1], "extension": "png"},
    {"data": [1, "2"], "extension": "png"},
    {"data": 12, "extension": "png"},
    # neither path nor data
    {},
]


@pytest.mark.parametrize("keys", REJECTED, ids=repr)
def test_rejected_picture_is_dropped_alone(table, files, tmp_path, keys):
    bad = anchor()
    for key, value in keys.items():
        if key == "path" and value == "DIR":
            value = str(tmp_path)
        elif key == "path" and value == "MISSING":
            value = str(tmp_path / "missing.png")
        elif key == "path" and isinstance(value, str) and value.startswith("FILE:"):
            name = value[len("FILE:"):]
            value = files(name.split("\0")[0]) + ("\0.png" if "\0" in name else "")
        bad[key] = value
    book = write(table, images=[picture(files("first.png")), bad,
                                picture(files("last.png", png_bytes((0, 0, 255))))])
    assert media(book) == {"xl/media/image1.png": PNG,
                           "xl/media/image2.png": png_bytes((0, 0, 255))}
    assert book["xl/drawings/drawing1.xml"].count("<xdr:pic>") == 2
    assert defaults(book) == {"png": "image/png"}


def test_lookup_that_raises_rejects_the_picture(table, files):
    bad = picture(data=PNG, extension="png")
    bad[RaisingKey("path")] = "x"
    book = write(table, images=[bad, picture(files("b.png"))])
    assert list(media(book)) == ["xl/media/image1.png"]


def test_only_rejected_pictures_leave_no_drawing(table):
    book = write(table, images=[picture(data=PNG, extension="p.g")])
    assert not [name for name in book if "drawing" in name]
    assert "xl/worksheets/_rels/sheet1.xml.rels" not in book


@pytest.mark.parametrize("missing", ["from_col", "from_row", "to_col", "to_row"])
def test_missing_anchor_key_fails_the_call(table, files, tmp_path, missing):
    bad = picture(files("a.png"))
    del bad[missing]
    out = tmp_path / "never.xlsx"
    with pytest.raises(KeyError, match=f"Missing '{missing}' key"):
        brisk.write_sheet_arrow(table, str(out), images=[picture(files("b.png")), bad])
    assert not out.exists()


def test_data_without_extension_fails_the_call(table, tmp_path):
    out = tmp_path / "never.xlsx"
    with pytest.raises(KeyError, match="Missing 'extension' key"):
        brisk.write_sheet_arrow(table, str(out), images=[picture(data=PNG)])
    assert not out.exists()


def test_openpyxl_finds_charts_and_picture(table, files):
    xlsx = brisk.write_sheet_arrow_to_bytes(
        table, charts=[chart(), chart("pie", data_range=(1, 0, 3, 1))],
        images=[picture(files("logo.png", png_bytes(size=4)))])
    sheet = load_openpyxl(xlsx).active
    assert len(sheet._charts) == 2
    assert len(sheet._images) == 1
    image = sheet._images[0]
    assert (image.anchor._from.col, image.anchor._from.row) == (0, 0)
    assert (image.anchor.to.col, image.anchor.to.row) == (2, 4)


# ---- Several sheets ----------------------------------------------------------------------


def write_sheets(tmp_path, sheets):
    path = tmp_path / "book.xlsx"
    brisk.write_sheets_arrow(sheets, str(path), 1)
    return parts(path.read_bytes())


def test_two_sheets_with_one_picture_each(table, files, tmp_path):
    book = write_sheets(tmp_path, [
        {"name": "One", "data": table, "images": [picture(files("a.png"))]},
        {"name": "Two", "data": table, "images": [picture(files("b.png", PNG + b"2"))]},
    ])
    assert media(book) == {"xl/media/image1.png": PNG, "xl/media/image2.png": PNG + b"2"}
    for number in (1, 2):
        assert book[f"xl/worksheets/_rels/sheet{number}.xml.rels"] == relationships(
            rel("rIdDraw1", "drawing", f"../drawings/drawing{number}.xml"))
        assert book[f"xl/drawings/_rels/drawing{number}.xml.rels"] == relationships(
            rel("rIdImage1", "image", f"../media/image{number}.png"))
        assert book[f"xl/drawings/drawing{number}.xml"] == drawing(
            picture_anchor(anchor(), 1, 1))
    assert overrides(book, "drawing") == ["/xl/drawings/drawing1.xml",
                                          "/xl/drawings/drawing2.xml"]
    assert defaults(book) == {"png": "image/png"}


def test_three_sheets_number_their_parts_over_the_workbook(table, tmp_path):
    def tables(*names):
        return [{"name": name, "start_row": 1, "start_col": 0, "end_row": 2, "end_col": 1}
                for name in names]
    book = write_sheets(tmp_path, [
        {"name": "First", "data": table, "tables": tables("One", "Two"), "charts": [chart()]},
        {"name": "Empty", "data": table},
        {"name": "Third", "data": table, "tables": tables("Three"),
         "charts": [chart("line"), chart("pie", data_range=(1, 0, 3, 1))]},
    ])
    assert book["xl/worksheets/_rels/sheet1.xml.rels"] == relationships(
        rel("rIdTable1", "table", "../tables/table1.xml"),
        rel("rIdTable2", "table", "../tables/table2.xml"),
        rel("rIdDraw1", "drawing", "../drawings/drawing1.xml"))
    assert "xl/worksheets/_rels/sheet2.xml.rels" not in book
    assert book["xl/worksheets/_rels/sheet3.xml.rels"] == relationships(
        rel("rIdTable1", "table", "../tables/table3.xml"),
        rel("rIdDraw1", "drawing", "../drawings/drawing2.xml"))
    assert book["xl/drawings/_rels/drawing1.xml.rels"] == relationships(
        rel("rIdChart1", "chart", "../charts/chart1.xml"))
    assert book["xl/drawings/_rels/drawing2.xml.rels"] == relationships(
        rel("rIdChart1", "chart", "../charts/chart2.xml"),
        rel("rIdChart2", "chart", "../charts/chart3.xml"))
    # Each chart refers to its own sheet's data.
    assert "<c:f>First!$B$2:$B$4</c:f>" in book["xl/charts/chart1.xml"]
    assert "<c:f>Third!$B$2:$B$4</c:f>" in book["xl/charts/chart2.xml"]
    assert "'Third'!$B$2:$B$4" in book["xl/charts/chart3.xml"]
    assert overrides(book, "drawing") == ["/xl/drawings/drawing1.xml",
                                          "/xl/drawings/drawing2.xml"]
    assert overrides(book, "drawingml.chart") == [f"/xl/charts/chart{c}.xml" for c in (1, 2, 3)]
    assert overrides(book, "table") == [f"/xl/tables/table{t}.xml" for t in (1, 2, 3)]
    assert not [name for name in book if name.startswith("xl/drawings/drawing3")]


# ---- LibreOffice draws what the workbook holds -------------------------------------------

KINDS = ["column", "bar", "line", "pie", "scatter", "area"]
PICTURE_AT = anchor(5, 0, 8, 7)
RED = (220, 30, 30)


def chart_anchor_at(position):
    """Two charts across, three down, below the data; eight columns fit one page width."""
    col, row = 4 * (position % 2), 8 + 11 * (position // 2)
    return anchor(col, row, col + 4, row + 10)


class Page:
    """One rendered page, read from the binary PPM that pdftoppm writes."""

    def __init__(self, ppm: bytes):
        fields = ppm.split(maxsplit=4)
        assert fields[0] == b"P6" and fields[3] == b"255"
        self.width, self.height, self.pixels = int(fields[1]), int(fields[2]), fields[4]

    def rgb(self, x, y):
        offset = 3 * (y * self.width + x)
        return tuple(self.pixels[offset:offset + 3])

    def points(self, box):
        left, top, right, bottom = (round(v) for v in box)
        for y in range(max(top, 0), min(bottom, self.height)):
            for x in range(max(left, 0), min(right, self.width)):
                yield x, y, self.rgb(x, y)

    def count(self, box, test):
        return sum(1 for _, _, rgb in self.points(box) if test(rgb))

    def bounds(self, test):
        hits = [(x, y) for x, y, rgb in self.points((0, 0, self.width, self.height)) if test(rgb)]
        if not hits:
            return None
        xs, ys = [x for x, _ in hits], [y for _, y in hits]
        return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def is_red(rgb):
    return rgb[0] > 180 and rgb[1] < 90 and rgb[2] < 90


def is_ink(rgb):
    return min(rgb) < 200


def is_colour(rgb):
    return max(rgb) - min(rgb) > 60 and not is_red(rgb)


@pytest.fixture(scope="module")
def rendering(tmp_path_factory):
    """The workbook with every chart kind and a picture, as LibreOffice prints its first page.
    The page is kept as tests/output/drawings/page.png for a person to look at."""
    if shutil.which("pdftoppm") is None:
        pytest.skip("pdftoppm not installed")
    tmp = tmp_path_factory.mktemp("render")
    logo = tmp / "logo.png"
    logo.write_bytes(png_bytes(RED, 8))
    data = pa.table({"month": ["Jan", "Feb", "Mar", "Apr", "May", "Jun"],
                     "north": [3, 5, 4, 6, 7, 5], "south": [2, 3, 5, 4, 3, 6],
                     "west": [4, 2, 3, 5, 6, 7]})
    charts = [{"chart_type": kind, "data_range": (1, 0, 6, 3), "category_col": 0,
               "title": kind, **chart_anchor_at(position)}
              for position, kind in enumerate(KINDS)]
    xlsx = brisk.write_sheet_arrow_to_bytes(data, charts=charts,
                                            images=[{"path": str(logo), **PICTURE_AT}])
    out = OUTPUT_DIR / "drawings"
    pdf = libreoffice_pdf(xlsx, out)
    first_page = ["pdftoppm", "-r", "80", "-f", "1", "-l", "1", "-singlefile", str(pdf)]
    subprocess.run(first_page + ["-png", str(out / "page")], check=True, timeout=60)
    subprocess.run(first_page + [str(tmp / "page")], check=True, timeout=60)
    return xlsx, Page((tmp / "page.ppm").read_bytes())


def cell_box(page, spec, inset=0.0):
    """The page rectangle of an anchor, measured from where the picture was drawn."""
    left, top, right, bottom = page.bounds(is_red)
    column = (right - left) / (PICTURE_AT["to_col"] - PICTURE_AT["from_col"])
    row = (bottom - top) / (PICTURE_AT["to_row"] - PICTURE_AT["from_row"])
    x0, y0 = left - PICTURE_AT["from_col"] * column, top - PICTURE_AT["from_row"] * row
    box = [x0 + spec["from_col"] * column, y0 + spec["from_row"] * row,
           x0 + spec["to_col"] * column, y0 + spec["to_row"] * row]
    dx, dy = (box[2] - box[0]) * inset, (box[3] - box[1]) * inset
    return box[0] + dx, box[1] + dy, box[2] - dx, box[3] - dy


def test_libreoffice_draws_the_picture_over_its_cells(rendering):
    _, page = rendering
    box = page.bounds(is_red)
    left, top, right, bottom = box
    # A solid rectangle, stretched from the square picture to three columns by seven rows.
    assert page.count(box, is_red) > 0.95 * (right - left) * (bottom - top)
    assert right - left > 1.3 * (bottom - top) > 50


@pytest.mark.parametrize("position, kind", list(enumerate(KINDS)))
def test_libreoffice_draws_every_chart_kind(rendering, position, kind):
    _, page = rendering
    inner = cell_box(page, chart_anchor_at(position), inset=0.05)
    assert page.count(inner, is_ink) > 200, f"nothing drawn where the {kind} chart stands"
    # The control: the rows below the last chart are blank.
    below = cell_box(page, anchor(0, 42, 8, 44))
    assert page.count(below, is_ink) == 0


@pytest.mark.parametrize("position, kind", list(enumerate(KINDS)))
def test_libreoffice_draws_the_series_in_colour(rendering, position, kind):
    _, page = rendering
    assert page.count(cell_box(page, chart_anchor_at(position), inset=0.05), is_colour) > 100


def test_openpyxl_reads_every_chart_and_the_picture(rendering):
    xlsx, _ = rendering
    sheet = load_openpyxl(xlsx).active
    assert [type(c).__name__ for c in sheet._charts] == [
        "BarChart", "BarChart", "LineChart", "PieChart", "ScatterChart", "AreaChart"]
    assert len(sheet._images) == 1
