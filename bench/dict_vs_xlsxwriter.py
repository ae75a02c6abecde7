"""brisk.write_sheet against XlsxWriter (constant_memory) on the same Python lists.

    PYTHONPATH=build/dev python bench/dict_vs_xlsxwriter.py [--rows 100000] [--runs 3]

Ten columns (four floats, two integers, two short strings, one datetime, one bool) of
deterministic values. Each writer runs --runs times; the median wall time of each and their
ratio are printed. XlsxWriter takes rows, so turning the columns into rows is part of its time.
"""

from __future__ import annotations

import argparse
import datetime as dt
import random
import statistics
import tempfile
import time
from pathlib import Path

import xlsxwriter

import brisk

WORDS = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "R&D", "x<y", "Zürich", "東京"]


def make_columns(rows: int) -> dict:
    rng = random.Random(6)
    start = dt.datetime(2020, 1, 1)
    return {
        "f1": [rng.uniform(-1e6, 1e6) for _ in range(rows)],
        "f2": [rng.random() for _ in range(rows)],
        "f3": [rng.gauss(100, 15) for _ in range(rows)],
        "f4": [round(rng.uniform(0, 1000), 2) for _ in range(rows)],
        "i1": [rng.randrange(-10**9, 10**9) for _ in range(rows)],
        "i2": list(range(rows)),
        "s1": [rng.choice(WORDS) for _ in range(rows)],
        "s2": [f"item-{rng.randrange(100000)}" for _ in range(rows)],
        "when": [start + dt.timedelta(seconds=rng.randrange(10**8)) for _ in range(rows)],
        "flag": [rng.random() < 0.5 for _ in range(rows)],
    }


def write_brisk(columns: dict, path: str) -> None:
    brisk.write_sheet(columns, path)


def write_xlsxwriter(columns: dict, path: str) -> None:
    workbook = xlsxwriter.Workbook(path, {"constant_memory": True,
                                          "default_date_format": "yyyy-mm-dd hh:mm:ss"})
    sheet = workbook.add_worksheet()
    sheet.write_row(0, 0, list(columns))
    for row, values in enumerate(zip(*columns.values()), 1):
        sheet.write_row(row, 0, values)
    workbook.close()


def median_seconds(write, columns: dict, path: str, runs: int) -> float:
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        write(columns, path)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=100_000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    columns = make_columns(args.rows)
    with tempfile.TemporaryDirectory() as tmp:
        brisk_path = str(Path(tmp) / "brisk.xlsx")
        xlsxwriter_path = str(Path(tmp) / "xlsxwriter.xlsx")
        brisk_time = median_seconds(write_brisk, columns, brisk_path, args.runs)
        xlsxwriter_time = median_seconds(write_xlsxwriter, columns, xlsxwriter_path, args.runs)
        brisk_size = Path(brisk_path).stat().st_size
        xlsxwriter_size = Path(xlsxwriter_path).stat().st_size

    cells = args.rows * len(columns)
    print(f"{args.rows:,} rows x {len(columns)} columns of Python lists, median of {args.runs} runs")
    print(f"  brisk.write_sheet            {brisk_time:8.3f} s  {cells / brisk_time / 1e6:6.2f} M cells/s"
          f"  {brisk_size / 2**20:6.2f} MiB")
    print(f"  XlsxWriter (constant_memory) {xlsxwriter_time:8.3f} s  "
          f"{cells / xlsxwriter_time / 1e6:6.2f} M cells/s  {xlsxwriter_size / 2**20:6.2f} MiB")
    print(f"  XlsxWriter / brisk: {xlsxwriter_time / brisk_time:.1f}x")


if __name__ == "__main__":
    main()
