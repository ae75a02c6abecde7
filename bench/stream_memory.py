"""Peak memory of writing an Arrow stream whose batches a generator makes one at a time, over
the resident size before the call: brisk reads the stream batch by batch while the sheet is
written and releases each batch once its rows are out, so the peak should not grow with the
number of batches.

    PYTHONPATH=build/dev python3 bench/stream_memory.py [--batches 2 8 15] [--batch-mib 20]

Each case runs in a fresh process: to a file, and to bytes (where the output itself is
counted separately). Prints one line per case and the peak over the baseline in MiB.
"""

from __future__ import annotations

import argparse
import json
import subprocess
import sys
import tempfile
from pathlib import Path

MIB = 1 << 20
TEXT_COLUMNS = 4
FLOAT_COLUMNS = 8


def rows_for(batch_mib: float) -> int:
    # A row: eight float64 (64 bytes) and four texts of about 60 bytes with their offsets.
    return int(batch_mib * MIB / (FLOAT_COLUMNS * 8 + TEXT_COLUMNS * 64))


def child(batches: int, batch_mib: float, target: str) -> None:
    import resource

    import pyarrow as pa

    import brisk

    rows = rows_for(batch_mib)
    names = [f"f{c}" for c in range(FLOAT_COLUMNS)] + [f"t{c}" for c in range(TEXT_COLUMNS)]

    def make():
        for k in range(batches):
            base = k * rows
            floats = [pa.array([(base + i) * 0.5 + c for i in range(rows)], pa.float64())
                      for c in range(FLOAT_COLUMNS)]
            texts = [pa.array([f"row {base + i} column {c} " + "x" * 40 for i in range(rows)])
                     for c in range(TEXT_COLUMNS)]
            yield pa.record_batch(floats + texts, names=names)

    schema = next(make()).schema
    made = [0]
    one_batch = [0]

    def counted():
        for batch in make():
            made[0] += 1
            one_batch[0] = batch.nbytes
            yield batch

    reader = pa.RecordBatchReader.from_batches(schema, counted())
    baseline = current_rss()
    output_bytes = 0
    if target == "file":
        with tempfile.TemporaryDirectory() as tmp:
            path = Path(tmp) / "stream.xlsx"
            brisk.write_sheet_arrow(reader, str(path))
            output_bytes = path.stat().st_size
    else:
        output_bytes = len(brisk.write_sheet_arrow_to_bytes(reader))
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    print(json.dumps({"batches": made[0], "batch_bytes": one_batch[0], "rows": made[0] * rows,
                      "baseline": baseline, "peak": peak, "output": output_bytes}))


def current_rss() -> int:
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--batches", type=int, nargs="+", default=[2, 8, 15])
    parser.add_argument("--batch-mib", type=float, default=20.0)
    parser.add_argument("--child", nargs=3, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(int(args.child[0]), float(args.child[1]), args.child[2])
        return
    print(f"{'target':6} {'batches':>7} {'rows':>9} {'batch MiB':>9} {'over baseline MiB':>17} "
          f"{'minus output':>12} {'limit 64+2 batches':>18}")
    for target in ("file", "bytes"):
        for batches in args.batches:
            result = subprocess.run(
                [sys.executable, __file__, "--child", str(batches), str(args.batch_mib), target],
                check=True, capture_output=True, text=True)
            figures = json.loads(result.stdout)
            over = (figures["peak"] - figures["baseline"]) / MIB
            output = figures["output"] / MIB if target == "bytes" else 0.0
            limit = 64 + 2 * figures["batch_bytes"] / MIB
            print(f"{target:6} {figures['batches']:>7} {figures['rows']:>9,} "
                  f"{figures['batch_bytes'] / MIB:>9.1f} {over:>17.1f} {over - output:>12.1f} "
                  f"{limit:>18.1f}")


if __name__ == "__main__":
    main()
