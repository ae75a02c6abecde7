"""One workbook per group of a Dask dataframe, written by the workers from their Arrow data.

    python examples/dask_groups.py [--rows N] [--groups G] [--out DIR]

The dataframe is backed by pyarrow (every column an ArrowDtype); a shuffle puts each group
whole into one partition, and each partition's task takes its columns as one Arrow table
(no copy, no Python objects) and calls brisk once per group in it. The result is one row per
workbook: (group, path, rows, bytes).
"""
from __future__ import annotations

import logging
import os
import sys
from typing import List, Optional, Tuple

import dask.dataframe as dd
import pandas as pd
import pyarrow as pa
from distributed import Client, LocalCluster

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import group_workbooks as gw  # noqa: E402

RESULT_META = pd.DataFrame({name: pd.Series(dtype=pd.ArrowDtype(field.type))
                            for name, field in zip(gw.RESULT_SCHEMA.names, gw.RESULT_SCHEMA)})


def _orders_partition(bounds: Tuple[int, int], groups: int) -> pd.DataFrame:
    start, stop = bounds
    return gw.orders_batch(start, stop, groups).to_pandas(types_mapper=pd.ArrowDtype)


def orders_frame(rows: int, groups: int, partitions: int) -> dd.DataFrame:
    """The orders table as a dask dataframe whose partitions are made on the workers."""
    frame: dd.DataFrame = dd.from_map(_orders_partition, gw.slice_bounds(rows, partitions),
                                      groups=groups, meta=_orders_partition((0, 0), groups),
                                      enforce_metadata=False)
    return frame


def _write_partition(frame: pd.DataFrame, by: str, out_dir: str,
                     fail_group: Optional[str], fail_marker: Optional[str]) -> pd.DataFrame:
    table = pa.Table.from_pandas(frame, preserve_index=False)
    results = []
    for group, rows in gw.split_by_group(table, by):
        marker = fail_marker if group == fail_group else None
        results.append(gw.write_group(group, rows.schema, rows.to_batches(), out_dir, marker))
    return pa.Table.from_pylist([dict(zip(gw.RESULT_SCHEMA.names, row)) for row in results],
                                gw.RESULT_SCHEMA).to_pandas(types_mapper=pd.ArrowDtype)


def write_groups(client: Client, frame: dd.DataFrame, by: str, out_dir: str,
                 fail_group: Optional[str] = None, fail_marker: Optional[str] = None,
                 retries: int = 1) -> List[gw.Result]:
    """Writes out_dir/GROUP.xlsx for every value of `by`; a failed task is tried again."""
    groups = frame.shuffle(on=by, npartitions=frame.npartitions)
    written = groups.map_partitions(_write_partition, by, out_dir, fail_group, fail_marker,
                                    meta=RESULT_META)
    result = client.compute(written, retries=retries).result()
    return sorted(tuple(row) for row in result.itertuples(index=False))


def run(rows: int, groups: int, out_dir: str, partitions: int = 8,
        fail_group: Optional[str] = None, fail_marker: Optional[str] = None,
        client: Optional[Client] = None) -> List[gw.Result]:
    """Makes the data on a two-worker local cluster (or the given client's) and writes it."""
    if client is None:
        with LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None,
                          silence_logs=logging.ERROR) as cluster, \
                Client(cluster) as own_client:
            return run(rows, groups, out_dir, partitions, fail_group, fail_marker, own_client)
    frame = orders_frame(rows, groups, partitions).persist()
    return write_groups(client, frame, gw.GROUP_COLUMN, out_dir, fail_group, fail_marker)


def main() -> None:
    gw.command_line(__doc__.splitlines()[0], run, "dask")


if __name__ == "__main__":
    main()
