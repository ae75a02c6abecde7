"""Random calls of the six module functions over every option, run by test_properties.py in a
process of its own so that a crash shows as a failure. Every call either raises one of the
documented exception types and leaves no file, or writes a workbook whose XML parts parse,
which openpyxl loads and which keeps the rules spreadsheet applications hold it to."""
import datetime
import io
import os
import re
import sys
import tempfile
import warnings
import xml.etree.ElementTree as ET
import zipfile

import openpyxl
import pyarrow as pa
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import brisk

DOCUMENTED = (TypeError, OverflowError, ValueError, KeyError, OSError, MemoryError)
MAX_ROW, MAX_COL = 1048576, 16383
MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
DRAWING_MAIN = "{http://schemas.openxmlformats.org/drawingml/2006/main}"

# ---- Inputs -----------------------------------------------------------------------------



def mostly(common, rare, rare_in=12):
    """Draws from `common` but one time in `rare_in` from the list `rare`."""
    # Hypothesis favours 0, the simplest integer, so the rare draw is the largest.
    return st.integers(0, rare_in - 1).flatmap(
        lambda i: st.sampled_from(rare) if i == rare_in - 1 else common)


# Mostly small values, sometimes the edges of the grid and beyond.
rows = mostly(st.integers(1, 12), [0, MAX_ROW, MAX_ROW + 1])
cols = mostly(st.integers(0, 5), [MAX_COL, MAX_COL + 1])
texts = (st.sampled_from(["", " a ", "a&b<c>", "_x0041_", "\x01", "\uffff", "é", "\U0001F600",
                          "x" * 32767, "\U0001F600" * 16384, "a,b", "T1", "Sales", "sales",
                          "R1C1", "\\t", "History"])
         | st.text(max_size=6))
names = st.sampled_from(["Sales", "sales", "T_1", "A1", "r", "my table", "\\x", "1st", ""]) | \
    st.text(max_size=4)
colors = st.sampled_from(["FF0000", "#FF0000", "FF00FF00", "#ff00ff00", "red", "", "#", "FF00",
                          "GG0000", "1234567"])
numbers = st.sampled_from([0.0, -1.0, 409.0, 409.5, 255.0, 256.0, float("nan"), float("inf"),
                           15.0]) | st.floats(-10, 500)
flags = st.booleans()


def maybe(strategy):
    return st.none() | strategy


def ranges(first_row="start_row", first_col="start_col", last_row="end_row",
           last_col="end_col"):
    return st.fixed_dictionaries({first_row: rows, first_col: cols, last_row: rows,
                                  last_col: cols})


styles = st.fixed_dictionaries({}, optional={
    "font": st.fixed_dictionaries({}, optional={"bold": flags, "color": colors, "size": numbers,
                                                "name": texts}),
    "fill": st.fixed_dictionaries({"pattern": st.sampled_from(["solid", "gray125", "none"])},
                                  optional={"fg_color": colors, "bg_color": colors}),
    "border": st.fixed_dictionaries({}, optional={
        side: st.fixed_dictionaries({"style": st.sampled_from(["thin", "thick"])},
                                    optional={"color": colors})
        for side in ("left", "right", "top", "bottom")}),
    "number_format": st.sampled_from(["0.00", "currency", "date", "abc", "#,##0"]),
    "alignment": st.fixed_dictionaries({}, optional={"horizontal": st.just("center"),
                                                     "wrap_text": flags}),
})

conditional_formats = st.one_of(
    ranges().map(lambda r: {**r, "rule_type": "cell_value", "operator": "greater_than",
                            "value": "1"}).flatmap(
        lambda r: st.fixed_dictionaries({}, optional={"style": styles}).map(
            lambda s: {**r, **s})),
    st.tuples(ranges(), colors, colors, maybe(colors)).map(
        lambda t: {**t[0], "rule_type": "color_scale", "min_color": t[1], "max_color": t[2],
                   **({"mid_color": t[3]} if t[3] is not None else {})}),
    st.tuples(ranges(), colors).map(lambda t: {**t[0], "rule_type": "data_bar", "color": t[1]}),
    st.tuples(ranges(), st.integers(1, 10)).map(
        lambda t: {**t[0], "rule_type": "top10", "rank": t[1]}),
)

data_validations = st.one_of(
    st.tuples(ranges(), st.lists(texts, max_size=3)).map(
        lambda t: {**t[0], "type": "list", "items": t[1]}),
    st.tuples(ranges(), st.integers(-5, 5), st.integers(-5, 5)).map(
        lambda t: {**t[0], "type": "whole_number", "min": t[1], "max": t[2]}),
    st.tuples(ranges(), texts).map(
        lambda t: {**t[0], "type": "text_length", "min": 0, "max": 5, "error_title": t[1]}),
)

tables = st.fixed_dictionaries(
    {"name": names, "start_row": rows, "start_col": st.integers(0, 3)},
    optional={"end_row": rows, "end_col": st.integers(0, 3), "display_name": names,
              "style": st.just("TableStyleLight9"), "show_row_stripes": flags})

charts = st.fixed_dictionaries(
    {"chart_type": st.sampled_from(["column", "bar", "line", "pie", "scatter", "area"]),
     "data_range": st.tuples(st.integers(0, 3), st.integers(0, 2), st.integers(0, 4),
                             st.integers(0, 3)),
     "from_col": st.integers(0, 5), "from_row": st.integers(0, 5), "to_col": st.integers(5, 9),
     "to_row": st.integers(5, 9)},
    optional={"title": texts, "title_color": colors, "axis_title_color": colors,
              "x_axis_title": texts, "series_names": st.lists(texts, max_size=2)})

PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c6300010000050001a5f645400000000049454e44ae426082")


def images(folder):
    picture = os.path.join(folder, "dot.png")
    with open(picture, "wb") as file:
        file.write(PNG)
    return st.fixed_dictionaries({"path": st.sampled_from([picture, picture + ".missing"]),
                                  "from_col": st.integers(0, 5), "from_row": st.integers(0, 5),
                                  "to_col": st.integers(5, 9), "to_row": st.integers(5, 9)})


def sheet_options(folder):
    cell = st.tuples(rows, cols)
    each = {
        "auto_filter": flags, "freeze_rows": rows, "freeze_cols": cols, "auto_width": flags,
        "styled_headers": flags, "write_header_row": flags,
        "column_widths": st.dictionaries(st.sampled_from(["a", "b", "c", "x"]),
                                         numbers | st.sampled_from(["auto", "150px", "2000px"]),
                                         max_size=2),
        "column_formats": st.dictionaries(st.sampled_from(["a", "b"]),
                                          st.sampled_from(["integer", "0.00", "date"]),
                                          max_size=2),
        "merge_cells": st.lists(st.tuples(rows, cols, rows, cols), max_size=3),
        "data_validations": st.lists(data_validations, max_size=2),
        "hyperlinks": st.lists(cell.flatmap(lambda c: st.tuples(
            st.just(c[0]), st.just(c[1]), st.just("https://example.com/?q=" + "&<"),
            maybe(texts))), max_size=2),
        "row_heights": st.dictionaries(rows, numbers, max_size=2),
        "cell_styles": st.lists(st.tuples(cell, styles).map(
            lambda t: {"row": t[0][0], "col": t[0][1], **t[1]}), max_size=2),
        "formulas": st.lists(cell.flatmap(lambda c: st.tuples(
            st.just(c[0]), st.just(c[1]), st.sampled_from(["=A2*2", "SUM(A:A)"]),
            maybe(st.sampled_from(["1", "TRUE", "#N/A", "x"])))), max_size=2),
        "conditional_formats": st.lists(conditional_formats, max_size=2),
        "tables": st.lists(tables, max_size=2),
        "charts": st.lists(charts, max_size=1),
        "images": st.lists(images(folder), max_size=1),
        "gridlines_visible": flags, "zoom_scale": st.sampled_from([0, 9, 10, 100, 400, 401]),
        "tab_color": colors, "default_row_height": numbers,
        "hidden_columns": st.lists(cols, max_size=2), "hidden_rows": st.lists(rows, max_size=2),
        "right_to_left": flags,
        "data_start_row": mostly(st.sampled_from([0, 1, 2, 3, 4]), [MAX_ROW, MAX_ROW + 1, 2**64 - 1]),
        "header_content": st.lists(st.tuples(mostly(st.integers(1, 3), [0, MAX_ROW + 1]),
                                             st.integers(0, 4), texts), max_size=3),
    }
    # A few options at a time, so that one refused option does not hide what the others do.
    # Header content shows only above the header row, so it comes with a later one.
    return st.lists(st.sampled_from(sorted(each)), max_size=6, unique=True).flatmap(
        lambda keys: st.fixed_dictionaries({key: each[key] for key in keys})).map(
        lambda options: {"data_start_row": 4, **options} if "header_content" in options
        else options)


BAD_UTF8 = pa.array([b"\xff\xfe"], pa.binary()).view(pa.string())


@st.composite
def arrow_data(draw):
    row_count = draw(mostly(st.integers(1, 4), [0], rare_in=6))
    kinds = draw(st.lists(st.sampled_from(["int", "float", "text", "bool", "time", "dict",
                                           "bad"]), min_size=draw(mostly(st.just(1), [0], rare_in=6)),
                          max_size=3))
    column_names = draw(st.lists(st.sampled_from(["a", "b", "c", "A", "", "x" * 32768]),
                                 min_size=len(kinds), max_size=len(kinds)))
    arrays = []
    for kind in kinds:
        if kind == "int":
            arrays.append(pa.array(draw(st.lists(maybe(st.integers(-2**63, 2**63 - 1)),
                                                 min_size=row_count, max_size=row_count)),
                                   pa.int64()))
        elif kind == "float":
            arrays.append(pa.array(draw(st.lists(maybe(st.floats()), min_size=row_count,
                                                 max_size=row_count)), pa.float64()))
        elif kind in ("text", "dict"):
            values = pa.array(draw(st.lists(maybe(texts), min_size=row_count,
                                            max_size=row_count)), pa.string())
            arrays.append(values.dictionary_encode() if kind == "dict" else values)
        elif kind == "bool":
            arrays.append(pa.array(draw(st.lists(maybe(flags), min_size=row_count,
                                                 max_size=row_count)), pa.bool_()))
        elif kind == "time":
            arrays.append(pa.array(draw(st.lists(maybe(st.integers(-2**40, 2**40)),
                                                 min_size=row_count, max_size=row_count)),
                                   pa.timestamp("s")))
        else:
            arrays.append(pa.concat_arrays([pa.array(["ok"] * row_count, pa.string()),
                                            BAD_UTF8]) if row_count else BAD_UTF8)
    # A text column of bad bytes holds one row more: such a table cannot be built, so the
    # columns are cut to the shortest.
    shortest = min((len(a) for a in arrays), default=0)
    return pa.table([a.slice(0, shortest) for a in arrays], names=column_names) if arrays \
        else pa.table({})


list_values = st.one_of(st.integers(-10**6, 10**6), st.floats(), texts, flags, st.none(),
                        st.datetimes(datetime.datetime(1900, 3, 1), datetime.datetime(9999, 1, 1)))


def list_columns():
    return st.dictionaries(st.sampled_from(["a", "b", "", "x"]),
                           st.lists(list_values, min_size=0, max_size=3), max_size=3)


sheet_names = mostly(st.sampled_from([None, "Sheet1", "Data", "data", "Third"]),
                     ["History", "a" * 32, "a/b", ""])


def calls(folder):
    path = os.path.join(folder, "book.xlsx")
    options = sheet_options(folder)

    def sheet_dicts(sheets):
        return [{"data": data, "name": name or f"S{i}", **extra}
                for i, (data, name, extra) in enumerate(sheets)]

    return st.one_of(
        st.tuples(arrow_data(), sheet_names, options).map(
            lambda t: ("write_sheet_arrow", (t[0], path),
                       {**t[2], **({"sheet_name": t[1]} if t[1] is not None else {})}, path)),
        st.tuples(arrow_data(), sheet_names, options).map(
            lambda t: ("write_sheet_arrow_to_bytes", (t[0],),
                       {**t[2], **({"sheet_name": t[1]} if t[1] is not None else {})}, None)),
        # An empty list of sheets too, which no workbook can hold.
        st.tuples(st.lists(st.tuples(arrow_data(), sheet_names, options), max_size=3),
                  st.integers(0, 3)).map(
            lambda t: ("write_sheets_arrow",
                       (sheet_dicts(t[0]), path, t[1]), {}, path)),
        st.tuples(st.lists(st.tuples(arrow_data(), sheet_names, options), max_size=3),
                  st.integers(1, 3)).map(
            lambda t: ("write_sheets_arrow_to_bytes",
                       (sheet_dicts(t[0]),), {"num_threads": t[1]}, None)),
        st.tuples(list_columns(), sheet_names, st.lists(charts, max_size=1)).map(
            lambda t: ("write_sheet", (t[0], path), {"sheet_name": t[1], "charts": t[2]}, path)),
        st.tuples(st.lists(st.tuples(list_columns(), sheet_names), max_size=3),
                  st.integers(0, 3)).map(
            lambda t: ("write_sheets", ([{"columns": c, **({"name": n} if n else {})}
                                         for c, n in t[0]], path, t[1]), {}, path)),
    )

# ---- The rules a written workbook keeps -------------------------------------------------


def cell_position(ref):
    letters, digits = re.fullmatch(r"([A-Z]{1,3})([0-9]+)", ref).groups()
    column = 0
    for letter in letters:
        column = column * 26 + ord(letter) - 64
    return int(digits), column - 1


def in_grid(ref):
    row, column = cell_position(ref)
    assert 1 <= row <= MAX_ROW and 0 <= column <= MAX_COL, ref
    return row, column


def area(ref):
    first, _, last = ref.partition(":")
    (r1, c1), (r2, c2) = in_grid(first), in_grid(last or first)
    assert r1 <= r2 and c1 <= c2, ref
    return r1, c1, r2, c2


def utf16_length(text):
    return len(text.encode("utf-16-le", "surrogatepass")) // 2


def is_color(text):
    return re.fullmatch(r"[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8}", text) is not None


def is_table_name(name):
    if not name or utf16_length(name) > 255:
        return False
    if not (name[0].isalpha() or name[0] in "_\\"):
        return False
    if not all(c.isalpha() or c.isdigit() or c in "._" for c in name[1:]):
        return False
    cell = re.fullmatch(r"[A-Za-z]{1,3}[0-9]+", name)
    r1c1 = re.fullmatch(r"[Rr][0-9]*([Cc][0-9]*)?|[Cc][0-9]*", name)
    return not cell and not r1c1


def check_worksheet(root):
    last_row = 0
    for row in root.iter(MAIN + "row"):
        number = int(row.get("r"))
        assert 1 <= number <= MAX_ROW and number > last_row, number
        last_row = number
        if row.get("ht") is not None:
            assert 0 <= float(row.get("ht")) <= 409
        last_col = -1
        for cell in row.iter(MAIN + "c"):
            cell_row, column = in_grid(cell.get("r"))
            assert cell_row == number and column > last_col, cell.get("r")
            last_col = column
            for text in cell.iter(MAIN + "t"):
                assert utf16_length(text.text or "") <= 32767
    merges = [area(m.get("ref")) for m in root.iter(MAIN + "mergeCell")]
    for i, (a1, b1, a2, b2) in enumerate(merges):
        for c1, d1, c2, d2 in merges[i + 1:]:
            assert a2 < c1 or c2 < a1 or b2 < d1 or d2 < b1, "merges overlap"
    for element in root.iter():
        for attribute in ("ref", "sqref", "topLeftCell"):
            if element.get(attribute) and element.tag != MAIN + "dimension":
                for ref in element.get(attribute).split():
                    area(ref)
    for view in root.iter(MAIN + "sheetView"):
        if view.get("zoomScale"):
            assert 10 <= int(view.get("zoomScale")) <= 400
    for format_properties in root.iter(MAIN + "sheetFormatPr"):
        assert 0 <= float(format_properties.get("defaultRowHeight")) <= 409
    for column in root.iter(MAIN + "col"):
        assert 0 <= float(column.get("width")) <= 255


def check_workbook(xlsx):
    table_names = set()
    with zipfile.ZipFile(io.BytesIO(xlsx)) as archive:
        # The file format forbids a workbook without a sheet.
        workbook = ET.fromstring(archive.read("xl/workbook.xml"))
        assert len(list(workbook.iter(MAIN + "sheet"))) >= 1, "a workbook without a sheet"
        assert any(n.startswith("xl/worksheets/sheet") for n in archive.namelist())
        for name in archive.namelist():
            if not name.endswith((".xml", ".rels")):
                continue
            root = ET.fromstring(archive.read(name))
            for element in root.iter():
                if element.tag in (MAIN + "color", MAIN + "fgColor", MAIN + "bgColor",
                                   MAIN + "tabColor") and element.get("rgb") is not None:
                    assert is_color(element.get("rgb")), element.get("rgb")
                if element.tag == DRAWING_MAIN + "srgbClr":
                    assert re.fullmatch(r"[0-9A-Fa-f]{6}", element.get("val")), element.get("val")
            if name.startswith("xl/worksheets/sheet"):
                check_worksheet(root)
            if name.startswith("xl/tables/"):
                for key in ("name", "displayName"):
                    assert is_table_name(root.get(key)), root.get(key)
                for key in {root.get("name").casefold(), root.get("displayName").casefold()}:
                    assert key not in table_names, key
                    table_names.add(key)
                area(root.get("ref"))
                headers = [c.get("name") for c in root.iter(MAIN + "tableColumn")]
                assert all(headers) and len({h.casefold() for h in headers}) == len(headers)
    openpyxl.load_workbook(io.BytesIO(xlsx))


def run(call):
    function, args, kwargs, path = call
    if path and os.path.exists(path):
        os.remove(path)
    try:
        result = getattr(brisk, function)(*args, **kwargs)
    except DOCUMENTED:
        assert not (path and os.path.exists(path)), "a file after an exception"
        return
    check_workbook(result if path is None else open(path, "rb").read())


def main(examples):
    # openpyxl warns of date serials it cannot show; they are still well-formed numbers.
    warnings.simplefilter("ignore")
    with tempfile.TemporaryDirectory() as folder:
        @settings(max_examples=examples, derandomize=True, deadline=None, database=None,
                  suppress_health_check=list(HealthCheck))
        @given(calls(folder))
        def every_call_keeps_the_rules(call):
            run(call)

        every_call_keeps_the_rules()
    print("all calls kept the rules")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 300)
