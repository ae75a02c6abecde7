"""A formatted report against the same sheet without formats: the mixed table's 100,000 rows
written to bytes with a header style, formats by column type and a float precision, and
without them; and, for scale, the same formats given column by column in column_formats.

    PYTHONPATH=build/dev python3 bench/formats_check.py [--rows 100000] [--runs 15]

The calls run in one process, one after the other in each round and each in every place of the
round in turn, after two rounds that are not timed, so that the machine's drift falls on all
alike. The median wall time of each, its ratio
to the plain sheet and the output sizes are printed. A formatted number cell carries its cell
format (` s="12"`), so the formatted worksheet is longer by that much.
"""

from __future__ import annotations

import argparse
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import brisk  # noqa: E402
from datasets import mixed_table  # noqa: E402

FORMATTED = {
    "header_style": {"font": {"bold": True, "color": "FFFFFFFF"},
                     "fill": {"pattern": "solid", "fg_color": "FF1F4E78"},
                     "border": {"bottom": {"style": "medium"}},
                     "alignment": {"horizontal": "center"}},
    "dtype_formats": {"integer": "#,##0", "datetime": "yyyy-mm-dd hh:mm"},
    "float_precision": 2,
}
# The same formats by column name.
BY_NAME = {
    "header_style": FORMATTED["header_style"],
    "column_formats": {**dict.fromkeys(["price", "ratio", "measure", "score"], "0.00"),
                       "id": "#,##0", "count": "#,##0", "created": "yyyy-mm-dd hh:mm"},
}


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=100_000)
    parser.add_argument("--runs", type=int, default=15)
    arguments = parser.parse_args()

    table = mixed_table(arguments.rows, seed=1)
    calls = {"plain": {}, "formatted": FORMATTED, "by name": BY_NAME}
    wall: dict[str, list[float]] = {name: [] for name in calls}
    cpu: dict[str, list[float]] = {name: [] for name in calls}
    sizes = {}
    names = list(calls)
    for round_number in range(arguments.runs + 2):
        # Each call takes each place in the round in turn: what runs first pays for it.
        shift = round_number % len(names)
        for name in names[shift:] + names[:shift]:
            options = calls[name]
            start, start_cpu = time.perf_counter(), time.process_time()
            data = brisk.write_sheet_arrow_to_bytes(table, **options)
            seconds, cpu_seconds = time.perf_counter() - start, time.process_time() - start_cpu
            sizes[name] = len(data)
            if round_number >= 2:
                wall[name].append(seconds)
                cpu[name].append(cpu_seconds)
    print(f"{arguments.rows:,} rows x {table.num_columns} columns, median of "
          f"{arguments.runs} runs each; CPU time of all the process's threads")
    plain_wall, plain_cpu = statistics.median(wall["plain"]), statistics.median(cpu["plain"])
    for name in calls:
        median_wall, median_cpu = statistics.median(wall[name]), statistics.median(cpu[name])
        print(f"  {name:<10} {median_wall * 1000:7.1f} ms wall ({median_wall / plain_wall:.3f} x "
              f"plain)  {median_cpu * 1000:7.1f} ms CPU ({median_cpu / plain_cpu:.3f} x plain)  "
              f"{sizes[name] / 2**20:6.2f} MiB")


if __name__ == "__main__":
    main()
