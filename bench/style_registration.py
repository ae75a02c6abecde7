"""How long a sheet with many distinct cell styles takes: registration looks each style up by
hash, so its cost grows with the count of styles, not with its square.

    PYTHONPATH=build/dev python3 bench/style_registration.py [--styles 63989] [--runs 3]

Each style differs from the others by its font size, so each is a cell format of its own;
63,989 of them and the 11 built-in ones make the 64,000 a workbook holds. Reported: the
median wall time of the runs of write_sheet_arrow_to_bytes over a table of two integer
columns that holds every styled cell.
"""

from __future__ import annotations

import argparse
import statistics
import time

import pyarrow as pa

import brisk


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--styles", type=int, default=63_989)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    rows = (args.styles + 1) // 2
    table = pa.table({"a": list(range(rows)), "b": list(range(rows))})
    styles = [{"row": 2 + i // 2, "col": i % 2, "font": {"size": 8 + i / 1000}}
              for i in range(args.styles)]
    times = []
    for _ in range(args.runs):
        start = time.perf_counter()
        brisk.write_sheet_arrow_to_bytes(table, cell_styles=styles)
        times.append(time.perf_counter() - start)
    print(f"{args.styles} distinct cell styles: median {statistics.median(times):.3f} s "
          f"over {args.runs} runs")


if __name__ == "__main__":
    main()
