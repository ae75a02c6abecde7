"""The Dask and Spark examples write one whole workbook per group from the executors' Arrow data,
and a task that fails in the middle of its write and is retried leaves no partial file."""
import datetime
import logging
import os
import sys
from pathlib import Path

import pytest

pa = pytest.importorskip("pyarrow")
pytest.importorskip("dask.dataframe")
pytest.importorskip("distributed")
pytest.importorskip("pyspark")
openpyxl = pytest.importorskip("openpyxl")

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "examples"))
import dask_groups  # noqa: E402
import group_workbooks as gw  # noqa: E402
import spark_groups  # noqa: E402

ROWS = 20_000
GROUPS = 8
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")
pytestmark = pytest.mark.filterwarnings(
    "ignore:PySpark does not yet fully support pandas:FutureWarning")


@pytest.fixture(scope="module")
def dask_client():
    with dask_groups.LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None,
                                  silence_logs=logging.ERROR) as cluster, \
            dask_groups.Client(cluster) as client:
        yield client


@pytest.fixture(scope="module")
def spark():
    if UNDER_ASAN:
        pytest.skip("the JVM does not run under the sanitizer's preload")
    session = spark_groups.session(memory="1g")
    yield session
    session.stop()


def run_dask(request, out_dir, **failure):
    client = request.getfixturevalue("dask_client")
    return dask_groups.run(ROWS, GROUPS, str(out_dir), client=client, **failure)


def run_spark(request, out_dir, **failure):
    session = request.getfixturevalue("spark")
    return spark_groups.run(ROWS, GROUPS, str(out_dir), spark=session, **failure)


ENGINES = [pytest.param(run_dask, id="dask"), pytest.param(run_spark, id="spark")]


@pytest.fixture(scope="module")
def expected():
    """Every order by group, made here in one piece: {group: {order_id: row}}."""
    by_group = {}
    for row in gw.orders_batch(0, ROWS, GROUPS).to_pylist():
        by_group.setdefault(row[gw.GROUP_COLUMN], {})[row["order_id"]] = row
    return by_group


def check_workbooks(results, out_dir, expected):
    """The results name one whole workbook per group, and the folder holds nothing else."""
    assert [group for group, *_ in results] == sorted(expected)
    assert sorted(os.listdir(out_dir)) == [f"{group}.xlsx" for group in sorted(expected)]
    for group, path, rows, size in results:
        assert path == str(out_dir / f"{group}.xlsx")
        assert size == os.path.getsize(path)
        orders = expected[group]
        assert rows == len(orders)
        book = openpyxl.load_workbook(path, read_only=True)
        sheet = book[group]
        header, *data = [list(row) for row in sheet.iter_rows(values_only=True)]
        book.close()
        assert header == gw.orders_batch(0, 0, GROUPS).column_names
        assert len(data) == rows
        read = {row[0]: dict(zip(header, row)) for row in data}
        assert sorted(read) == sorted(orders)
        for order_id in sorted(orders)[::997]:
            want, got = orders[order_id], read[order_id]
            assert got["placed"] == want["placed"]
            assert got["due"] == datetime.datetime.combine(want["due"], datetime.time())
            assert got["paid"] is want["paid"]
            for name in ("region", "customer", "quantity", "price", "amount", "discount"):
                assert got[name] == want[name], (group, order_id, name)


@pytest.mark.parametrize("run", ENGINES)
def test_one_whole_workbook_per_group(run, request, tmp_path, expected):
    out_dir = tmp_path / "out"
    out_dir.mkdir()
    check_workbooks(run(request, out_dir), out_dir, expected)


@pytest.mark.parametrize("run", ENGINES)
def test_a_task_failing_mid_write_is_retried_and_leaves_no_partial_file(run, request, tmp_path,
                                                                        expected):
    out_dir = tmp_path / "out"
    out_dir.mkdir()
    marker = tmp_path / "failed-once"
    results = run(request, out_dir, fail_group=gw.group_name(3), fail_marker=str(marker))
    assert marker.exists(), "the first attempt of the task did not fail"
    check_workbooks(results, out_dir, expected)
