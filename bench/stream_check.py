"""brisk alone on the "mixed" table, to bytes, against the ISA-L floor: a quick check of the
streaming compression without the whole peer harness.

    PYTHONPATH=build/dev python3 bench/stream_check.py [--rows 1000000] [--runs 3]

Each run is a fresh process that loads the table into memory, calls
write_sheet_arrow_to_bytes once and reports the wall time and its peak resident memory. The
floor is the time ISA-L level 1 needs to compress the worksheet XML of that output on all
cores (bench/floor.c, cut in 1 MiB chunks).
"""

from __future__ import annotations

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from datasets import Dataset, ipc_paths, read_tables  # noqa: E402

MIB = 1 << 20


def child(ipc_path: str, output: str | None) -> None:
    import brisk

    table = read_tables([ipc_path])[0]
    start = time.perf_counter()
    data = brisk.write_sheet_arrow_to_bytes(table)
    seconds = time.perf_counter() - start
    if output:
        Path(output).write_bytes(data)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    print(json.dumps({"seconds": seconds, "output_bytes": len(data), "peak_bytes": peak,
                      "input_bytes": table.nbytes, "cells": table.num_rows * table.num_columns}))


def floor_program(work: Path) -> Path | None:
    built = HERE / "results" / "bin" / "floor"
    if built.exists():
        return built
    target = work / "floor"
    done = subprocess.run(["cc", "-O2", "-o", str(target), str(HERE / "floor.c"), "-lisal",
                           "-lpthread"], capture_output=True, text=True)
    return target if done.returncode == 0 else None


def measure_floor(xlsx: Path, work: Path) -> dict | None:
    program = floor_program(work)
    if program is None:
        return None
    xml = work / "sheet1.xml"
    with zipfile.ZipFile(xlsx) as archive:
        xml.write_bytes(archive.read("xl/worksheets/sheet1.xml"))
    done = subprocess.run([str(program), str(os.cpu_count() or 1), "5", str(xml)],
                          capture_output=True, text=True, check=True)
    return json.loads(done.stdout)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--data-dir", default=str(Path(tempfile.gettempdir()) / "brisk-stream-check"))
    parser.add_argument("--child", nargs=2, metavar=("IPC", "OUTPUT"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(args.child[0], args.child[1] or None)
        return

    ipc = ipc_paths(Dataset("mixed_1m", "mixed", args.rows, seed=2), Path(args.data_dir))[0]
    with tempfile.TemporaryDirectory() as scratch:
        work = Path(scratch)
        xlsx = work / "mixed.xlsx"
        runs = []
        # numpy's BLAS threads would otherwise spin beside the measured call.
        env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1")
        for i in range(args.runs):
            done = subprocess.run([sys.executable, __file__, "--child", str(ipc),
                                   str(xlsx) if i == 0 else ""],
                                  capture_output=True, text=True, check=True, env=env)
            runs.append(json.loads(done.stdout))
        floor = measure_floor(xlsx, work)

    seconds = statistics.median(r["seconds"] for r in runs)
    first = runs[0]
    peak = max(r["peak_bytes"] for r in runs)
    limit = first["input_bytes"] + 2 * first["output_bytes"] + 100 * MIB
    print(f"mixed {args.rows:,} rows to bytes, median of {args.runs}: {seconds:.3f} s, "
          f"{first['cells'] / seconds / 1e6:.1f} M cells/s "
          f"(runs: {', '.join(format(r['seconds'], '.3f') for r in runs)})")
    print(f"peak RSS {peak / MIB:.0f} MiB; limit input {first['input_bytes'] / MIB:.0f} + "
          f"2 x output {first['output_bytes'] / MIB:.1f} + 100 = {limit / MIB:.0f} MiB")
    if floor:
        print(f"floor: {floor['bytes_in'] / MIB:.1f} MiB of worksheet XML, ISA-L level 1 on "
              f"{floor['threads']} threads: {floor['seconds_median']:.3f} s; "
              f"brisk is {seconds / floor['seconds_median']:.2f} x the floor")
    else:
        print("floor: n/a (bench/floor.c did not compile)")


if __name__ == "__main__":
    main()
