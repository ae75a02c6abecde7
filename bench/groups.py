"""One workbook per group: brisk.write_groups on one and on two threads, against the loop a
caller writes by hand (filter the table by each value, write each part).

    PYTHONPATH=build/dev python3 bench/groups.py [--rows 1000000] [--groups 64] [--runs 3]

Each run is a fresh process that makes the table (rows of the groups interleaved at random:
a key, an integer, a float, a text and a timestamp), writes the workbooks into a temporary
folder and reports the wall time of the writing call, the time write_groups spends grouping
(sort and take, measured apart), and the process's peak resident memory.
"""

from __future__ import annotations

import argparse
import json
import resource
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

MIB = 1 << 20
HAND_WRITTEN = "filter and write, by hand"
WAYS = ("write_groups, 1 thread", "write_groups, 2 threads", HAND_WRITTEN)


def make_table(rows: int, groups: int):
    import numpy as np
    import pyarrow as pa

    random = np.random.default_rng(7)
    keys = random.integers(0, groups, rows)
    return pa.table({
        "region": pa.array([f"region-{k:03d}" for k in range(groups)]).take(pa.array(keys)),
        "id": np.arange(rows),
        "amount": random.random(rows) * 1000,
        "label": pa.array([f"item {i}" for i in range(997)]).take(
            pa.array(np.arange(rows) % 997)),
        "at": pa.array(1_700_000_000 + np.arange(rows), pa.timestamp("s")),
    })


def child(way: str, rows: int, groups: int) -> None:
    import pyarrow.compute as pc

    import brisk
    import brisk_groups

    table = make_table(rows, groups)
    with tempfile.TemporaryDirectory() as folder:
        template = str(Path(folder) / "{region}.xlsx")
        start = time.perf_counter()
        if way == HAND_WRITTEN:
            for value in pc.unique(table.column("region")).to_pylist():
                part = table.filter(pc.equal(table.column("region"), value))
                brisk.write_sheet_arrow(part, template.replace("{region}", value))
            written = groups
        else:
            threads = 2 if "2" in way else 1
            written = len(brisk.write_groups(table, "region", template, num_threads=threads))
        seconds = time.perf_counter() - start
        output_bytes = sum(path.stat().st_size for path in Path(folder).iterdir())
    # Measured after the peak was taken: grouping again would raise the hand-written loop's.
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    started = time.perf_counter()
    brisk_groups.grouped(table, "region")
    group_seconds = time.perf_counter() - started
    print(json.dumps({"seconds": seconds, "workbooks": written, "output_bytes": output_bytes,
                      "group_seconds": group_seconds, "peak_bytes": peak,
                      "input_bytes": table.nbytes}))


def run_child(way: str, rows: int, groups: int) -> dict:
    done = subprocess.run([sys.executable, __file__, "--child", way, "--rows", str(rows),
                           "--groups", str(groups)], capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--groups", type=int, default=64)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--child", choices=WAYS)
    args = parser.parse_args()
    if args.child:
        child(args.child, args.rows, args.groups)
        return
    print(f"{args.rows:,} rows in {args.groups} groups, median of {args.runs} runs")
    print(f"{'way':28} {'seconds':>8} {'books/s':>8} {'grouping s':>10} {'peak MiB':>9} "
          f"{'input MiB':>9} {'output MiB':>10}")
    for way in WAYS:
        results = [run_child(way, args.rows, args.groups) for _ in range(args.runs)]
        seconds = statistics.median(r["seconds"] for r in results)
        grouping = statistics.median(r["group_seconds"] for r in results)
        peak = statistics.median(r["peak_bytes"] for r in results) / MIB
        first = results[0]
        grouping_text = "-" if way == HAND_WRITTEN else f"{grouping:.2f}"
        print(f"{way:28} {seconds:8.2f} {first['workbooks'] / seconds:8.1f} {grouping_text:>10} "
              f"{peak:9.0f} {first['input_bytes'] / MIB:9.0f} {first['output_bytes'] / MIB:10.1f}")


if __name__ == "__main__":
    main()
