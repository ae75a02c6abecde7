"""One workbook per group on one process and on the engines: 8 M orders in 64 groups written by
brisk in a single process (two threads), by a Dask cluster of two workers and by Spark local[2].

    python bench/engines.py                      # 8,000,000 rows, 64 groups, all three
    python bench/engines.py --rows 800000 --only single,dask

Each engine runs in a process of its own. The data is made and held in memory first (a pyarrow
table; a persisted Dask dataframe; a cached Spark dataframe), untimed; the clock then runs from
the grouping to the last workbook, the shuffle included. Meanwhile the resident memory of every
process that does the work is polled: the single process itself; each Dask worker; Spark's
JVM and each of its Python workers. Reported: workbooks per second, the peak resident memory
per worker during the write and what it held before, and the output's size. The figures go to
the terminal and to bench/results/engines-ROWS-GROUPS.json.
"""
from __future__ import annotations

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import psutil

BENCH = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH.parent / "examples"))
sys.path.insert(0, str(BENCH))

import group_workbooks as gw  # noqa: E402
from run import cpu_busy  # noqa: E402

MIB = 1 << 20
ENGINES = ("single", "dask", "spark")
POLL_SECONDS = 0.05


class ResidentPeaks:
    """Polls the resident memory of the processes `find()` names, each under its own label."""

    def __init__(self, find):
        self.find = find
        self.peaks: dict[str, int] = {}
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.poll, daemon=True)

    def poll(self):
        while not self.stop.is_set():
            for label, process in self.find():
                try:
                    rss = process.memory_info().rss
                except psutil.Error:
                    continue
                self.peaks[label] = max(self.peaks.get(label, 0), rss)
            time.sleep(POLL_SECONDS)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()

    def snapshot(self) -> dict[str, int]:
        """The resident memory of each process now."""
        now = {}
        for label, process in self.find():
            try:
                now[label] = process.memory_info().rss
            except psutil.Error:
                pass
        return now


def run_single(rows: int, groups: int, out_dir: str) -> dict:
    import brisk
    table = gw.orders_batch(0, rows, groups)
    me = psutil.Process()
    find = lambda: [("process", me)]  # noqa: E731
    held = ResidentPeaks(find).snapshot()
    how = "brisk.write_groups, num_threads=2"
    with ResidentPeaks(find) as peaks:
        start = time.perf_counter()
        if hasattr(brisk, "write_groups"):
            brisk.write_groups(table, gw.GROUP_COLUMN, os.path.join(out_dir, "{region}.xlsx"),
                               num_threads=2)
        else:
            how = "2 threads calling write_sheet_arrow per group (no brisk.write_groups yet)"
            with ThreadPoolExecutor(2) as pool:
                list(pool.map(lambda part: gw.write_group(part[0], part[1].schema,
                                                          part[1].to_batches(), out_dir),
                              gw.split_by_group(table, gw.GROUP_COLUMN)))
        seconds = time.perf_counter() - start
    return {"how": how, "seconds": seconds, "held": held, "peaks": peaks.peaks}


def run_dask(rows: int, groups: int, out_dir: str) -> dict:
    import logging

    import dask_groups
    from distributed import wait
    with dask_groups.LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None,
                                  silence_logs=logging.ERROR, memory_limit=0) as cluster, \
            dask_groups.Client(cluster) as client:
        workers = client.run(os.getpid)
        processes = [(f"worker {n}", psutil.Process(pid))
                     for n, pid in enumerate(sorted(workers.values()))]
        frame = dask_groups.orders_frame(rows, groups, partitions=groups).persist()
        wait(frame)
        find = lambda: processes  # noqa: E731
        held = ResidentPeaks(find).snapshot()
        with ResidentPeaks(find) as peaks:
            start = time.perf_counter()
            dask_groups.write_groups(client, frame, gw.GROUP_COLUMN, out_dir)
            seconds = time.perf_counter() - start
    return {"how": "LocalCluster(n_workers=2, threads_per_worker=1)", "seconds": seconds,
            "held": held, "peaks": peaks.peaks}


def spark_processes():
    """Spark's JVM (a child of this process), the Python daemons it starts and the Python
    workers they fork."""
    found = []
    for child in psutil.Process().children(recursive=True):
        try:
            name, parent = child.name(), child.parent()
        except psutil.Error:
            continue
        if name == "java":
            found.append(("jvm", child))
        elif parent is not None and parent.name() == "java":
            found.append((f"python daemon {child.pid}", child))
        else:
            found.append((f"python worker {child.pid}", child))
    return found


def run_spark(rows: int, groups: int, out_dir: str) -> dict:
    import spark_groups
    # A fresh Python worker for every task, so that a worker's peak is its task's alone and
    # not what the worker that made the data kept.
    spark = spark_groups.session(memory="4g", reuse_workers=False)
    try:
        frame = spark_groups.orders_frame(spark, rows, groups, partitions=8).cache()
        frame.count()
        held = ResidentPeaks(spark_processes).snapshot()
        with ResidentPeaks(spark_processes) as peaks:
            start = time.perf_counter()
            spark_groups.write_groups(frame, gw.GROUP_COLUMN, out_dir)
            seconds = time.perf_counter() - start
    finally:
        spark.stop()
    return {"how": "local[2,2], spark.sql.shuffle.partitions=8, a Python worker per task",
            "seconds": seconds,
            "held": held, "peaks": peaks.peaks}


RUNNERS = {"single": run_single, "dask": run_dask, "spark": run_spark}


def child(engine: str, rows: int, groups: int, result_path: str) -> None:
    out_dir = tempfile.mkdtemp(prefix=f"brisk-{engine}-")
    try:
        measured = RUNNERS[engine](rows, groups, out_dir)
        books = list(Path(out_dir).glob("*.xlsx"))
        measured.update(engine=engine, rows=rows, groups=groups, workbooks=len(books),
                        output_bytes=sum(book.stat().st_size for book in books),
                        stray=gw.stray_files(out_dir))
    finally:
        shutil.rmtree(out_dir, ignore_errors=True)
    Path(result_path).write_text(json.dumps(measured))


def worker_rows(measured: dict) -> list[tuple[str, float, float]]:
    """(label, MiB held before the write, MiB at its peak during it) for each process; Spark's
    Python workers, one per task, as one row: the count and the largest peak."""
    rows = []
    task_workers = []
    for label, peak in sorted(measured["peaks"].items()):
        if peak == 0:  # a process that ended before it was read
            continue
        if label.startswith("python worker"):
            task_workers.append(peak)
            continue
        rows.append((label, measured["held"].get(label, 0) / MIB, peak / MIB))
    if task_workers:
        rows.append((f"{len(task_workers)} python workers", 0, max(task_workers) / MIB))
    return rows


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=8_000_000)
    parser.add_argument("--groups", type=int, default=64)
    parser.add_argument("--only", default=",".join(ENGINES))
    parser.add_argument("--child", help=argparse.SUPPRESS)
    parser.add_argument("--result", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(args.child, args.rows, args.groups, args.result)
        return 0
    results = []
    with tempfile.TemporaryDirectory() as work:
        for engine in args.only.split(","):
            result_path = os.path.join(work, f"{engine}.json")
            busy = cpu_busy()
            subprocess.run([sys.executable, __file__, "--child", engine, "--rows", str(args.rows),
                            "--groups", str(args.groups), "--result", result_path],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            measured = json.loads(Path(result_path).read_text())
            measured["busy_before"] = busy
            results.append(measured)
            print(f"{engine}: {measured['how']}")
            print(f"  {measured['workbooks']} workbooks of {args.rows // args.groups:,} rows "
                  f"in {measured['seconds']:.2f} s: "
                  f"{measured['workbooks'] / measured['seconds']:.1f} workbooks/s, "
                  f"{measured['output_bytes'] / MIB:.0f} MiB written, "
                  f"stray files: {len(measured['stray'])}")
            for label, held, peak in worker_rows(measured):
                print(f"  {label:>14}: held {held:7.0f} MiB before, peak {peak:7.0f} MiB")
    out = BENCH / "results" / f"engines-{args.rows}-{args.groups}.json"
    out.parent.mkdir(exist_ok=True)
    out.write_text(json.dumps(results, indent=1))
    print(f"figures in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
