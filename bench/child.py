"""One measurement in a fresh process: load the dataset, prepare the peer's input (untimed),
time the write, and leave a JSON record for bench/run.py.

    python bench/child.py PEER RESULT_JSON OUTPUT_XLSX DATA.arrow [DATA.arrow ...]

The peer's input is prepared before the clock starts: Arrow tables for brisk, a polars or
pandas frame for those, Python column lists for the libraries that take Python values. The
timed part is the call (or the loop of calls) that a user of that library would write.

The "_calls" peers write a small workbook into memory many times over and report the median
call: what a web service answering with a small spreadsheet pays per request.
"""

from __future__ import annotations

import importlib
import io
import json
import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from datasets import read_tables  # noqa: E402

DATETIME_FORMAT = "yyyy-mm-dd hh:mm:ss"
# A per-call peer repeats its call for at least this long, and at least MIN_CALLS times.
CALLS_SECONDS = 1.5
MIN_CALLS = 20
WARM_UP_CALLS = 3


def resident_kib(field: str) -> int:
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def python_columns(table):
    return table.column_names, [table.column(name).to_pylist() for name in table.column_names]


# Each peer is (prepare, write): prepare(tables) -> state, untimed; write(state, out) timed.
# write returns bytes when the output stays in memory, else None.

def prepare_arrow(tables):
    return tables


def brisk_bytes(tables, out):
    import brisk
    return brisk.write_sheet_arrow_to_bytes(tables[0])


def brisk_file(tables, out):
    import brisk
    brisk.write_sheet_arrow(tables[0], out)


def brisk_multi(threads):
    def write(tables, out):
        import brisk
        sheets = [{"data": t, "name": f"Sheet{i + 1}"} for i, t in enumerate(tables)]
        brisk.write_sheets_arrow(sheets, out, threads)
    return write


def prepare_dict(tables):
    names, columns = python_columns(tables[0])
    return dict(zip(names, columns))


def brisk_dict(columns, out):
    import brisk
    brisk.write_sheet(columns, out)


def prepare_lists(tables):
    return python_columns(tables[0])


def write_xlsxwriter_rows(state, target, options):
    """The header and the rows of `state` into an XlsxWriter workbook at `target`."""
    import xlsxwriter
    names, columns = state
    workbook = xlsxwriter.Workbook(target, {**options, "default_date_format": DATETIME_FORMAT})
    sheet = workbook.add_worksheet()
    sheet.write_row(0, 0, names)
    for row, values in enumerate(zip(*columns), 1):
        sheet.write_row(row, 0, values)
    workbook.close()


def xlsxwriter_lists(state, out):
    write_xlsxwriter_rows(state, out, {"constant_memory": True})


def xlsxwriter_lists_to_bytes(state, out):
    """The same cells as xlsxwriter_lists, into memory as a web handler would write them."""
    target = io.BytesIO()
    write_xlsxwriter_rows(state, target, {"in_memory": True})
    return target.getvalue()


def xlsxwriter_dict(columns, out):
    xlsxwriter_lists((list(columns), list(columns.values())), out)


def openpyxl_lists(state, out):
    from openpyxl import Workbook
    names, columns = state
    workbook = Workbook(write_only=True)
    sheet = workbook.create_sheet()
    sheet.append(names)
    for values in zip(*columns):
        sheet.append(values)
    workbook.save(out)


def pyexcelerate_lists(state, out):
    from pyexcelerate import Workbook
    names, columns = state
    workbook = Workbook()
    workbook.new_sheet("Sheet1", data=[names] + [list(values) for values in zip(*columns)])
    workbook.save(out)


def prepare_polars(tables):
    import polars as pl
    return pl.from_arrow(tables[0])


def polars_write(frame, out):
    frame.write_excel(out)


def prepare_pandas(tables):
    return tables[0].to_pandas()


def pandas_write(frame, out):
    frame.to_excel(out, index=False, engine="xlsxwriter")


# Libraries imported before the clock starts, so import time is never measured.
MODULES = {
    "xlsxwriter": ["xlsxwriter"], "xlsxwriter_dict": ["xlsxwriter"],
    "xlsxwriter_calls": ["xlsxwriter"], "openpyxl": ["openpyxl"], "pyexcelerate": ["pyexcelerate"], "polars": ["polars", "xlsxwriter"],
    "pandas": ["pandas", "xlsxwriter"],
}

PEERS = {
    "brisk_bytes": (prepare_arrow, brisk_bytes),
    "brisk_file": (prepare_arrow, brisk_file),
    "brisk_multi_t1": (prepare_arrow, brisk_multi(1)),
    "brisk_multi_t2": (prepare_arrow, brisk_multi(2)),
    "brisk_dict": (prepare_dict, brisk_dict),
    "brisk_calls": (prepare_arrow, brisk_bytes),
    "xlsxwriter_calls": (prepare_lists, xlsxwriter_lists_to_bytes),
    "xlsxwriter": (prepare_lists, xlsxwriter_lists),
    "xlsxwriter_dict": (prepare_dict, xlsxwriter_dict),
    "openpyxl": (prepare_lists, openpyxl_lists),
    "pyexcelerate": (prepare_lists, pyexcelerate_lists),
    "polars": (prepare_polars, polars_write),
    "pandas": (prepare_pandas, pandas_write),
}


def median_call(write, state, out):
    """The last output, the median seconds of one call and the number of calls timed."""
    for _ in range(WARM_UP_CALLS):
        write(state, out)
    times = []
    deadline = time.perf_counter() + CALLS_SECONDS
    while len(times) < MIN_CALLS or time.perf_counter() < deadline:
        start = time.perf_counter()
        produced = write(state, out)
        times.append(time.perf_counter() - start)
    return produced, statistics.median(times), len(times)


def main() -> int:
    peer, result_path, out, *data = sys.argv[1:]
    prepare, write = PEERS[peer]
    record = {"peer": peer}
    try:
        for module in MODULES.get(peer, ["brisk"]):
            importlib.import_module(module)
        tables = read_tables(data)
        record["input_bytes"] = sum(t.nbytes for t in tables)
        state = prepare(tables)
        record["rss_before_kib"] = resident_kib("VmRSS")
        if peer.endswith("_calls"):
            produced, record["seconds"], record["calls"] = median_call(write, state, out)
        else:
            # A profile repeats the write so that loading the data weighs little in it.
            repeat = int(os.environ.get("BENCH_REPEAT", "1"))
            start = time.perf_counter()
            for _ in range(repeat):
                produced = write(state, out)
            record["seconds"] = (time.perf_counter() - start) / repeat
        if produced is not None:
            record["output_bytes"] = len(produced)
            with open(out, "wb") as f:
                f.write(produced)
        else:
            record["output_bytes"] = os.path.getsize(out)
        record["status"] = "ok"
    except Exception as exc:  # a peer that fails is reported, not fatal
        record["status"] = "n/a"
        record["error"] = f"{type(exc).__name__}: {exc}"
    record["vmhwm_kib"] = resident_kib("VmHWM")
    with open(result_path, "w") as f:
        json.dump(record, f)
    return 0


if __name__ == "__main__":
    sys.exit(main())
