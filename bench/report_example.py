"""The README's formatted report (examples/report.py) written many times in one process: what
a service that hands out such reports pays per report.

    PYTHONPATH=build/dev python3 bench/report_example.py [--calls 1000]

The example runs as it stands, building its small tables and writing report.xlsx, in a
scratch folder; three calls warm up first. Reported: the total wall time of the calls and
the median time of one call.
"""

from __future__ import annotations

import argparse
import os
import runpy
import statistics
import tempfile
import time
from pathlib import Path

EXAMPLE = Path(__file__).resolve().parent.parent / "examples" / "report.py"


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--calls", type=int, default=1000)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        os.chdir(folder)
        for _ in range(3):
            runpy.run_path(str(EXAMPLE))
        times = []
        started = time.perf_counter()
        for _ in range(args.calls):
            begin = time.perf_counter()
            runpy.run_path(str(EXAMPLE))
            times.append(time.perf_counter() - begin)
        total = time.perf_counter() - started
        size = Path("report.xlsx").stat().st_size
    print(f"{args.calls} reports in {total:.2f} s: median {statistics.median(times) * 1e3:.2f} ms "
          f"a report ({size:,} bytes each)")


if __name__ == "__main__":
    main()
