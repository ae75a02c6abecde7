"""One workbook per group of a Spark dataframe, written by the executors from their Arrow batches.

    python examples/spark_groups.py [--rows N] [--groups G] [--out DIR]

`groupBy(...).applyInArrow` hands each group to a Python worker as an iterator of Arrow record
batches, which brisk reads as one stream: no pandas, no Python objects. The result is one row
per workbook: (group, path, rows, bytes). Spark runs in local mode on two cores; `local[2,2]`
lets a failed task be tried once more (plain `local[2]` never retries).
"""
from __future__ import annotations

import os
import sys
from itertools import chain
from typing import Iterator, List, Optional, Tuple

import pyarrow as pa
from pyspark.sql import DataFrame, SparkSession
from pyspark.sql.pandas.types import from_arrow_schema

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import group_workbooks as gw  # noqa: E402

RESULT_DDL = "`group` string, path string, rows long, bytes long"


def session(memory: str = "2g", reuse_workers: bool = True) -> SparkSession:
    """A local session whose Python workers run this interpreter and can import these modules."""
    os.environ.setdefault("PYSPARK_PYTHON", sys.executable)
    spark = (SparkSession.builder.master("local[2,2]").appName("brisk groups")
             .config("spark.driver.memory", memory)
             .config("spark.python.worker.reuse", str(reuse_workers).lower())
             .config("spark.ui.enabled", "false")
             .config("spark.ui.showConsoleProgress", "false")
             .config("spark.sql.shuffle.partitions", "8")
             .config("spark.sql.session.timeZone", "UTC")
             .getOrCreate())
    spark.sparkContext.setLogLevel("ERROR")
    here = os.path.dirname(os.path.abspath(__file__))
    for module in ("group_workbooks.py", "spark_groups.py"):
        spark.sparkContext.addPyFile(os.path.join(here, module))
    return spark


def orders_frame(spark: SparkSession, rows: int, groups: int, partitions: int) -> DataFrame:
    """The orders table, each slice made in Arrow on an executor."""
    schema = gw.orders_batch(0, 0, groups).schema
    bounds = spark.createDataFrame(gw.slice_bounds(rows, partitions), "start long, stop long")

    def make(slices: Iterator[pa.RecordBatch]) -> Iterator[pa.RecordBatch]:
        for batch in slices:
            for start, stop in zip(batch["start"].to_pylist(), batch["stop"].to_pylist()):
                yield from gw.orders_batch(start, stop, groups).to_batches()

    return bounds.repartition(partitions).mapInArrow(make, from_arrow_schema(schema))


def write_groups(frame: DataFrame, by: str, out_dir: str, fail_group: Optional[str] = None,
                 fail_marker: Optional[str] = None) -> List[gw.Result]:
    """Writes out_dir/GROUP.xlsx for every value of `by`, one task per group."""
    def write(key: Tuple[pa.Scalar, ...],
              batches: Iterator[pa.RecordBatch]) -> Iterator[pa.RecordBatch]:
        group = key[0].as_py()
        first = next(batches)
        marker = fail_marker if group == fail_group else None
        result = gw.write_group(group, first.schema, chain([first], batches), out_dir, marker)
        yield pa.RecordBatch.from_pylist([dict(zip(gw.RESULT_SCHEMA.names, result))],
                                         gw.RESULT_SCHEMA)

    rows = frame.groupBy(by).applyInArrow(write, RESULT_DDL).collect()
    return sorted(tuple(row) for row in rows)


def run(rows: int, groups: int, out_dir: str, partitions: int = 8,
        fail_group: Optional[str] = None, fail_marker: Optional[str] = None,
        spark: Optional[SparkSession] = None) -> List[gw.Result]:
    """Makes the data and writes it, in the given session or in a local one of its own."""
    own = spark is None
    spark = spark or session()
    try:
        frame = orders_frame(spark, rows, groups, partitions).cache()
        frame.count()
        try:
            return write_groups(frame, gw.GROUP_COLUMN, out_dir, fail_group, fail_marker)
        finally:
            frame.unpersist()
    finally:
        if own:
            spark.stop()


def main() -> None:
    gw.command_line(__doc__.splitlines()[0], run, "spark")


if __name__ == "__main__":
    main()
