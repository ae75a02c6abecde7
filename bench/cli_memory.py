"""The command line on a large CSV: peak resident memory and wall time of one conversion.

    PYTHONPATH=build/dev python3 bench/cli_memory.py [--megabytes 2000] [--split-rows 1000000]
                                                      [--threads 1] [--folder /tmp]

Writes a CSV of about the size asked (mixed columns: integers, floats, short text, dates and
times; 2,000 MB is some 20 million rows) into a temporary folder, runs
`brisk BIG.csv -o BIG.xlsx --split-rows N` in a child process and reports its wall time and its
peak resident set (the kernel's high-water mark of the child). A first run on a CSV of a few
rows gives the floor: the interpreter with pyarrow and brisk loaded. The CSV and the workbook
are deleted at the end; they need the disk space of both (about 2.6 times --megabytes).
"""

from __future__ import annotations

import argparse
import json
import resource
import subprocess
import sys
import tempfile
import time
from pathlib import Path

MB = 1_000_000
MIB = 1 << 20
CHUNK_ROWS = 500_000
REGIONS = ["north", "south", "east", "west", "central"]


def chunk(first_id: int, rows: int, random):
    """`rows` rows of mixed columns, ids from `first_id`."""
    import numpy as np
    import pyarrow as pa
    import pyarrow.compute as pc

    products = pa.array([f"product-{number:03}" for number in range(1000)])
    seconds = random.integers(1_577_836_800, 1_735_689_600, rows)  # 2020 to 2024
    return pa.table({
        "id": pa.array(np.arange(first_id, first_id + rows)),
        "store": pa.array(random.integers(1, 999, rows, dtype=np.int32)),
        "quantity": pa.array(random.integers(1, 9999, rows, dtype=np.int32)),
        "price": pa.array(np.round(random.random(rows) * 10_000, 2)),
        "discount": pa.array(np.round(random.random(rows), 4)),
        "region": pa.array(REGIONS).take(random.integers(0, len(REGIONS), rows)),
        "product": products.take(random.integers(0, len(products), rows)),
        "customer": pc.binary_join_element_wise(
            "customer-", pa.array(random.integers(10_000, 99_999, rows)).cast(pa.string()), ""),
        "day": pa.array((seconds // 86_400).astype(np.int32)).cast(pa.date32()),
        "ordered": pa.array(seconds, pa.timestamp("s")),
    })


def write_csv(path: Path, megabytes: float) -> int:
    """A CSV of at least `megabytes` MB; its row count."""
    import numpy as np
    import pyarrow.csv as csv

    random = np.random.default_rng(20_240_301)
    rows = 0
    with csv.CSVWriter(str(path), chunk(0, 0, random).schema) as writer:
        while path.stat().st_size < megabytes * MB:
            writer.write_table(chunk(rows, CHUNK_ROWS, random))
            rows += CHUNK_ROWS
    return rows


def children_peak_mib() -> float:
    """The largest resident set of the children waited for so far (Linux reports KiB)."""
    return resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024 / MIB


def convert(source: Path, output: Path, options: list[str]) -> float:
    """Runs the command in a child process; its wall time in seconds."""
    started = time.perf_counter()
    done = subprocess.run([sys.executable, "-m", "brisk_cli", str(source), "-o", str(output),
                           *options], capture_output=True, text=True)
    seconds = time.perf_counter() - started
    if done.returncode != 0:
        raise SystemExit(f"brisk failed ({done.returncode}): {done.stderr.strip()}")
    return seconds


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--megabytes", type=float, default=2000, help="CSV size (MB, 10^6 bytes)")
    parser.add_argument("--split-rows", type=int, default=1_000_000)
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--folder", default="/tmp", help="where the CSV and workbook are made")
    args = parser.parse_args()
    options = ["--split-rows", str(args.split_rows), "--threads", str(args.threads)]

    with tempfile.TemporaryDirectory(prefix="brisk-cli-memory-", dir=args.folder) as folder:
        work = Path(folder)
        small = work / "small.csv"
        small.write_text("id,price,region,day\n1,2.5,north,2024-03-01\n")
        convert(small, work / "small.xlsx", options)
        floor_mib = children_peak_mib()

        big = work / "big.csv"
        started = time.perf_counter()
        rows = write_csv(big, args.megabytes)
        made_seconds = time.perf_counter() - started
        input_bytes = big.stat().st_size
        output = work / "big.xlsx"
        seconds = convert(big, output, options)
        peak_mib = children_peak_mib()
        result = {
            "input_bytes": input_bytes, "rows": rows, "sheets": -(-rows // args.split_rows),
            "split_rows": args.split_rows, "threads": args.threads,
            "output_bytes": output.stat().st_size, "seconds": round(seconds, 2),
            "peak_rss_mib": round(peak_mib, 1), "floor_rss_mib": round(floor_mib, 1),
        }
    print(f"CSV of {input_bytes / MB:,.0f} MB, {rows:,} rows (made in {made_seconds:.1f} s); "
          f"{' '.join(options)}")
    print(f"brisk: {seconds:.2f} s, peak RSS {peak_mib:,.1f} MiB "
          f"(floor {floor_mib:,.1f} MiB on a one-row CSV), "
          f"{result['output_bytes'] / MB:,.1f} MB written")
    print(json.dumps(result))


if __name__ == "__main__":
    main()
