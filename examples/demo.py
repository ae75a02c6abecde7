"""Writes a workbook from a generated Arrow table and reports where, how big and how fast."""
import argparse
import datetime
import os
import struct
import sys
import tempfile
import time
import zlib

import pyarrow as pa
import pyarrow.compute  # noqa: F401  (pa.compute)

import brisk

DEFAULT_ROWS = 100_000


def build_table(rows: int) -> pa.Table:
    ids = pa.array(range(rows), pa.int64())
    base = datetime.datetime(2024, 1, 1)
    return pa.table({
        "id": ids,
        "flag": pa.array([i % 3 == 0 for i in range(rows)], pa.bool_()),
        "small": pa.array([i % 100 - 50 for i in range(rows)], pa.int8()),
        "count": pa.array([i * 7 % 65_000 for i in range(rows)], pa.uint32()),
        "price": pa.array([round(i * 0.37 % 1000, 2) for i in range(rows)], pa.float64()),
        "ratio": pa.array([(i % 1000) / 1000 for i in range(rows)], pa.float32()),
        "name": pa.array([f"customer {i % 997} & co" for i in range(rows)], pa.string()),
        "region": pa.array([["north", "south", "east", "west"][i % 4] for i in range(rows)],
                           pa.large_string()),
        "category": pa.array([["a", "b", "c"][i % 3] for i in range(rows)]).dictionary_encode(),
        "placed": pa.array([base + datetime.timedelta(minutes=i) for i in range(rows)],
                           pa.timestamp("us")),
        "due": pa.array([datetime.date(2024, 1, 1) + datetime.timedelta(days=i % 365)
                         for i in range(rows)], pa.date32()),
        "at": pa.array([datetime.time(i % 24, i % 60) for i in range(rows)], pa.time64("us")),
        "notes": pa.array([None if i % 5 else f"note {i}" for i in range(rows)], pa.string()),
    })


def write_logo(path: str) -> None:
    """A 16x16 PNG in two colours, written by hand so the demo needs no imaging library."""
    def chunk(kind: bytes, body: bytes) -> bytes:
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body)))
    rows = b"".join(b"\x00" + (b"\x1f\x4e\x79" * 8 + b"\xf2\xa1\x00" * 8) for _ in range(16))
    with open(path, "wb") as handle:
        handle.write(b"\x89PNG\r\n\x1a\n"
                     + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def demo_charts() -> "list[brisk.Chart]":
    """One chart of each kind over the first twelve orders, stacked right of the data."""
    ranges: "dict[brisk.ChartType, tuple[int, int, int, int]]" = {"column": (1, 3, 12, 5), "bar": (1, 3, 12, 4), "line": (1, 4, 12, 5),
              "pie": (1, 4, 12, 4), "scatter": (1, 4, 12, 5), "area": (1, 3, 12, 4)}
    return [{"chart_type": kind, "data_range": data_range, "category_col": 0,
             "title": f"{kind} chart", "from_col": 14, "from_row": 1 + 16 * position,
             "to_col": 22, "to_row": 16 + 16 * position}
            for position, (kind, data_range) in enumerate(ranges.items())]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("path", nargs="?",
                        default=os.path.join(tempfile.gettempdir(), "brisk-demo.xlsx"))
    parser.add_argument("--rows", type=int, default=DEFAULT_ROWS)
    args = parser.parse_args()
    rows, path = args.rows, args.path
    table = build_table(rows)
    logo = os.path.join(tempfile.gettempdir(), "brisk-demo-logo.png")
    write_logo(logo)
    started = time.perf_counter()
    brisk.write_sheet_arrow(table, path, sheet_name="Orders", styled_headers=True, freeze_rows=1,
                            auto_filter=True, auto_width=True,
                            data_validations=[{"start_row": 2, "start_col": 7,
                                               "end_row": rows + 1, "end_col": 7, "type": "list",
                                               "items": ["north", "south", "east", "west"]}],
                            tables=[{"name": "OrderTable", "start_row": 1, "start_col": 0}],
                            cell_styles=[{"row": 2, "col": 6,
                                          "font": {"bold": True, "color": "FFC00000"},
                                          "fill": {"pattern": "solid", "fg_color": "FFFFF2CC"},
                                          "border": {"bottom": {"style": "double"}},
                                          "alignment": {"horizontal": "center"}}],
                            conditional_formats=[{"start_row": 2, "start_col": 4,
                                                  "end_row": rows + 1, "end_col": 4,
                                                  "rule_type": "cell_value",
                                                  "operator": "greater_than", "value": "900",
                                                  "style": {"fill": {"pattern": "solid",
                                                                     "fg_color": "FFFFC7CE"}}}],
                            charts=demo_charts(),
                            images=[{"path": logo, "from_col": 23, "from_row": 1, "to_col": 25,
                                     "to_row": 5}])
    elapsed = time.perf_counter() - started
    cells = table.num_rows * table.num_columns
    print(f"wrote {path}")
    print(f"size: {os.path.getsize(path):,} bytes")
    print(f"time: {elapsed:.3f} s for {table.num_rows:,} rows x {table.num_columns} columns "
          f"({cells / elapsed:,.0f} cells/s)")

    # The same rows split over one sheet per region, generated on two threads.
    book = os.path.splitext(path)[0] + "-regions.xlsx"
    regions = ["north", "south", "east", "west"]
    started = time.perf_counter()
    brisk.write_sheets_arrow(
        [{"data": table.filter(pa.compute.equal(table["region"], region)), "name": region.title(),
          "freeze_rows": 1, "auto_width": True, "column_formats": {"price": "currency"}}
         for region in regions],
        book, num_threads=2)
    elapsed = time.perf_counter() - started
    print(f"wrote {book} ({len(regions)} sheets, {os.path.getsize(book):,} bytes) in {elapsed:.3f} s")


if __name__ == "__main__":
    main()
