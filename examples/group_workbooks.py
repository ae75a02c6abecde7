"""What the Dask and Spark examples share: an orders table made in Arrow a slice of rows at a
time (the same rows on every engine), and the writing of one group's Arrow batches as one
workbook, which a task calls on its executor.

A task that fails after it has started writing leaves nothing: brisk writes to a temporary
file beside the target and renames it only once the workbook is complete. `fail_marker` shows
it: the first attempt to write that group claims the marker file and fails after its first
batch, in the middle of the write; the engine's retry finds the marker and writes the group.
"""
from __future__ import annotations

import argparse
import datetime
import os
import tempfile
import re
from pathlib import Path
from typing import Callable, Iterable, Iterator, List, Optional, Tuple

import numpy as np
import pyarrow as pa
import pyarrow.compute as pc

import brisk

GROUP_COLUMN = "region"
# One row of the result per workbook: the group, the file, its data rows and its size.
RESULT_SCHEMA = pa.schema([("group", pa.string()), ("path", pa.string()),
                           ("rows", pa.int64()), ("bytes", pa.int64())])
Result = Tuple[str, str, int, int]
_EPOCH_DAY = datetime.date(2024, 1, 1)


def group_name(number: int) -> str:
    return f"region-{number:02d}"


def orders_batch(start: int, stop: int, groups: int) -> pa.Table:
    """Rows start..stop of the orders table, their group spread evenly over every slice."""
    ids = np.arange(start, stop, dtype=np.int64)
    names = pa.array([group_name(number) for number in range(groups)], pa.string())
    quantity = ids * 7 % 50 + 1
    price = (ids * 37 % 100_000) / 100
    epoch_us = int((datetime.datetime.combine(_EPOCH_DAY, datetime.time())
                    - datetime.datetime(1970, 1, 1)).total_seconds()) * 1_000_000
    customer = pc.binary_join_element_wise(
        "customer ", pc.cast(pa.array(ids % 997), pa.string()), "")
    return pa.table({
        "order_id": pa.array(ids),
        GROUP_COLUMN: names.take(pa.array(ids * 7919 % groups)),
        "placed": pa.array(epoch_us + ids * 60_000_000).cast(pa.timestamp("us")),
        "due": pa.array(((_EPOCH_DAY - datetime.date(1970, 1, 1)).days + ids % 365)
                        .astype(np.int32)).cast(pa.date32()),
        "customer": customer,
        "quantity": pa.array(quantity),
        "price": pa.array(price),
        "amount": pa.array(quantity * price),
        "discount": pa.array((ids % 20) / 100),
        "paid": pa.array(ids % 3 == 0),
    })


def slice_bounds(rows: int, slices: int) -> List[Tuple[int, int]]:
    return [(rows * number // slices, rows * (number + 1) // slices) for number in range(slices)]


def safe_name(group: str) -> str:
    """The group with anything but letters, digits, '_', '-' and '.' replaced: a name that
    serves as a file name and, cut to 31 characters, as a sheet name."""
    return re.sub(r"[^\w.-]", "_", group).lstrip(".") or "_"


def workbook_path(out_dir: str, group: str) -> str:
    return os.path.join(out_dir, f"{safe_name(group)}.xlsx")


def _claim(marker: str) -> bool:
    """True for the one caller that creates the marker file, on whichever machine or process."""
    try:
        os.close(os.open(marker, os.O_CREAT | os.O_EXCL | os.O_WRONLY))
    except FileExistsError:
        return False
    return True


def _counted(batches: Iterable[pa.RecordBatch], counter: List[int],
             fail_after_first: bool) -> Iterator[pa.RecordBatch]:
    for batch in batches:
        counter[0] += batch.num_rows
        yield batch
        if fail_after_first:
            raise RuntimeError("first attempt failed on purpose in the middle of its write")


def write_group(group: str, schema: pa.Schema, batches: Iterable[pa.RecordBatch], out_dir: str,
                fail_marker: Optional[str] = None) -> Result:
    """Writes one group's batches as one workbook; the batches are read as a stream."""
    path = workbook_path(out_dir, group)
    fail = fail_marker is not None and _claim(fail_marker)
    counter = [0]
    stream = pa.RecordBatchReader.from_batches(schema, _counted(batches, counter, fail))
    brisk.write_sheet_arrow(stream, path, sheet_name=safe_name(group)[:31], freeze_rows=1,
                            auto_filter=True, styled_headers=True)
    return group, path, counter[0], os.path.getsize(path)


def split_by_group(table: pa.Table, by: str) -> Iterator[Tuple[str, pa.Table]]:
    """The table's groups as (value, rows), each rows a slice of the table reordered by group
    (by the group's number in a dictionary encoding, which sorts far quicker than text)."""
    encoded = pc.dictionary_encode(table[by]).combine_chunks()
    codes = encoded.indices.to_numpy(zero_copy_only=False)
    ordered = table.take(pa.array(np.argsort(codes, kind="stable")))
    start = 0
    for value, count in zip(encoded.dictionary.to_pylist(),
                            np.bincount(codes, minlength=len(encoded.dictionary)).tolist()):
        yield value, ordered.slice(start, count)
        start += count


def stray_files(out_dir: str) -> List[str]:
    """Anything in out_dir that is not a workbook: what a failed write must never leave."""
    return sorted(str(path) for path in Path(out_dir).iterdir() if path.suffix != ".xlsx")


def command_line(description: str, run: Callable[[int, int, str], List[Result]],
                 engine: str) -> None:
    """Both examples as scripts: the data's size, the folder, one line per workbook written."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--rows", type=int, default=100_000)
    parser.add_argument("--groups", type=int, default=8)
    parser.add_argument("--out", default=None, help="output folder (default: a new temporary one)")
    args = parser.parse_args()
    out_dir = args.out or tempfile.mkdtemp(prefix=f"brisk-{engine}-")
    os.makedirs(out_dir, exist_ok=True)
    for group, path, rows, size in run(args.rows, args.groups, out_dir):
        print(f"{group}\t{path}\t{rows} rows\t{size} bytes")
