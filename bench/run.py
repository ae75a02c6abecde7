"""Benchmark brisk against the libraries people use to write .xlsx, on the same data in the same
run, and against the compression floor.

    make bench                          # installs, builds, runs everything
    python bench/run.py --quick         # a short run on datasets a tenth of the size
    python bench/run.py --only mixed_1m,dict
    python bench/run.py --only small             # the small workbooks, timed per call

Every measurement runs in its own process, so the peak resident memory reported (the kernel's
high-water mark VmHWM of that process, which exec resets) belongs to that write alone. The figures go to
the terminal, to bench/results/results.json and to bench/results/results.png.
"""

from __future__ import annotations

import argparse
import datetime as dt
import json
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time
import zipfile
from importlib import metadata
from pathlib import Path

BENCH = Path(__file__).resolve().parent
ROOT = BENCH.parent
sys.path.insert(0, str(BENCH))

MIB = 1 << 20
CHILD_TIMEOUT = 600  # seconds; a hung writer is killed and reported n/a

LABELS = {
    "brisk_bytes": "brisk to bytes",
    "brisk_file": "brisk to file",
    "brisk_multi_t1": "brisk 8 sheets, 1 thread",
    "brisk_multi_t2": "brisk 8 sheets, 2 threads",
    "brisk_dict": "brisk write_sheet (lists)",
    "brisk_calls": "brisk to bytes, per call",
    "xlsxwriter_calls": "XlsxWriter to BytesIO, per call",
    "libxlsxwriter": "libxlsxwriter (C, constant_memory)",
    "xlsxwriter": "XlsxWriter (constant_memory)",
    "xlsxwriter_dict": "XlsxWriter (constant_memory, lists)",
    "openpyxl": "openpyxl (write_only)",
    "pyexcelerate": "pyexcelerate",
    "polars": "polars write_excel",
    "pandas": "pandas to_excel (xlsxwriter)",
}
SLOW_PEERS = {"xlsxwriter", "xlsxwriter_dict", "openpyxl", "pyexcelerate", "polars", "pandas"}

# Which peers write which dataset. The slow Python peers only get the 100,000-row sets and are
# compared per cell; libxlsxwriter is fast enough for the large single-sheet sets.
PLAN = {
    "mixed_100k": ["brisk_bytes", "brisk_file", "libxlsxwriter", "xlsxwriter", "openpyxl",
                   "pyexcelerate", "polars", "pandas"],
    "mixed_1m": ["brisk_bytes", "brisk_file", "libxlsxwriter"],
    "wide": ["brisk_bytes", "brisk_file", "libxlsxwriter"],
    "text": ["brisk_bytes", "brisk_file", "libxlsxwriter"],
    "multi": ["brisk_multi_t1", "brisk_multi_t2"],
    "dictionary": ["brisk_bytes"],
    "dictionary_plain": ["brisk_bytes"],
    "dict": ["brisk_dict", "xlsxwriter_dict"],
    "small_10x3": ["brisk_calls", "xlsxwriter_calls"],
    "small_1000x10": ["brisk_calls", "xlsxwriter_calls"],
}
# The brisk output whose worksheet XML gives each dataset's floor.
FLOOR_SOURCE = {"multi": ["brisk_multi_t1", "brisk_multi_t2"]}


def parse_args() -> argparse.Namespace:
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    p.add_argument("--quick", action="store_true",
                   help="datasets a tenth of the size, one run each (a smoke run)")
    p.add_argument("--only", default="",
                   help="comma-separated names; a measurement runs when its dataset or peer "
                        "starts with one of them (e.g. mixed_1m, brisk, libxlsxwriter)")
    p.add_argument("--runs", type=int, default=3, help="runs per measurement (median reported)")
    p.add_argument("--slow-runs", type=int, default=2, help="runs for the slow Python peers")
    p.add_argument("--skip-install", action="store_true", help="do not run bench/install.sh")
    p.add_argument("--profile", action="store_true",
                   help="also profile brisk on mixed_1m with perf (bench/results/profile.txt)")
    p.add_argument("--publish", action="store_true",
                   help="copy the JSON and the chart to bench/latest.json and bench/latest.png")
    p.add_argument("--quiet", type=float, default=0.15,
                   help="before each run, wait until other processes keep less than this share "
                        "of the cores busy (0 to 1; 1 never waits)")
    p.add_argument("--max-wait", type=float, default=120,
                   help="longest wait for quiet cores before a run, seconds")
    p.add_argument("--commit", default="",
                   help="revision to record for the module measured (default: this checkout's)")
    p.add_argument("--results", type=Path, default=BENCH / "results")
    args = p.parse_args()
    if args.quick:
        args.runs, args.slow_runs = 1, 1
    return args


# ---- machine and tools ------------------------------------------------------------------------

def brisk_revision(args) -> tuple[str, str | None]:
    """The commit measured (marked +dirty when src/ has changes not committed) and the path of
    the module that the children import."""
    if args.commit:
        commit = args.commit
    else:
        git = ["git", "-C", str(ROOT)]
        commit = subprocess.run([*git, "rev-parse", "--short", "HEAD"], capture_output=True,
                                text=True).stdout.strip()
        if subprocess.run([*git, "status", "--porcelain", "--", "src"], capture_output=True,
                          text=True).stdout.strip():
            commit += "+dirty"
    found = subprocess.run([sys.executable, "-c", "import brisk; print(brisk.__file__)"],
                           capture_output=True, text=True)
    return commit, found.stdout.strip() or None


def machine_info() -> dict:
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), platform.processor())
    mem_kib = next(int(line.split()[1]) for line in open("/proc/meminfo")
                   if line.startswith("MemTotal"))
    os_name = next((line.split("=", 1)[1].strip().strip('"') for line in open("/etc/os-release")
                    if line.startswith("PRETTY_NAME")), platform.system())
    versions = {}
    for name in ("pyarrow", "numpy", "xlsxwriter", "openpyxl", "pyexcelerate", "polars",
                 "pandas", "matplotlib"):
        try:
            versions[name] = metadata.version(name)
        except metadata.PackageNotFoundError:
            versions[name] = None
    for pkg in ("libxlsxwriter-dev", "libisal-dev"):
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", pkg], capture_output=True,
                             text=True)
        versions[pkg] = out.stdout or None
    return {
        "cpu": cpu, "cores": os.cpu_count(), "memory_gib": round(mem_kib / (1 << 20), 1),
        "os": os_name, "kernel": platform.release(), "python": platform.python_version(),
        "versions": versions,
        "date": dt.datetime.now().strftime("%Y-%m-%d %H:%M"),
        "loadavg_start": os.getloadavg(),
    }


def build_tools(bin_dir: Path) -> dict[str, Path | None]:
    """Compile the floor program and the libxlsxwriter driver; a failure makes them n/a."""
    bin_dir.mkdir(parents=True, exist_ok=True)
    tools = {}
    for name, source, libs in [("floor", "floor.c", ["-lisal", "-lpthread"]),
                               ("libxlsxwriter", "libxlsxwriter_driver.c", ["-lxlsxwriter"])]:
        exe = bin_dir / name
        cmd = ["gcc", "-O2", "-Wall", "-Wextra", "-o", str(exe), str(BENCH / source), *libs]
        done = subprocess.run(cmd, capture_output=True, text=True)
        if done.returncode != 0:
            print(f"  cannot build {source}: {done.stderr.strip()}", file=sys.stderr)
            tools[name] = None
        else:
            tools[name] = exe
    return tools


# ---- one process per measurement -------------------------------------------------------------

TICK = os.sysconf("SC_CLK_TCK")


def cpu_times() -> tuple[float, float]:
    """Seconds of all cores since boot: total and busy (everything but idle and iowait)."""
    with open("/proc/stat") as stat:
        values = [int(v) for v in stat.readline().split()[1:]]
    total = sum(values[:8])  # guest time is already counted in user time
    return total / TICK, (total - values[3] - values[4]) / TICK


def cpu_busy(interval: float = 0.5) -> float:
    """Share of all cores busy over the interval (other processes: this one is asleep)."""
    total0, busy0 = cpu_times()
    time.sleep(interval)
    total1, busy1 = cpu_times()
    return (busy1 - busy0) / max(1e-9, total1 - total0)


def wait_for_quiet(args) -> float:
    """The cores are shared: wait (up to --max-wait seconds) until other work leaves them
    nearly idle, so a measurement does not count someone else's compile. Returns the busy
    share seen last, which is kept with the run."""
    deadline = time.monotonic() + args.max_wait
    busy = cpu_busy()
    while busy > args.quiet and time.monotonic() < deadline:
        time.sleep(1)
        busy = cpu_busy()
    return busy


def run_process(cmd: list[str], log: Path) -> tuple[int, int, float]:
    """Run cmd to completion; return its exit code, the kernel's maximum RSS in KiB and the
    share of the cores that other processes kept busy meanwhile. The maximum RSS also covers
    the forked copy of this process before exec, so the peak reported is the VmHWM that the
    child reads itself; the maximum is kept for reference."""
    total0, busy0 = cpu_times()
    with open(log, "wb") as out:
        proc = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT)
    timed_out = threading.Event()

    def kill():
        timed_out.set()
        os.kill(proc.pid, signal.SIGKILL)
    timer = threading.Timer(CHILD_TIMEOUT, kill)
    timer.start()
    try:
        _, status, usage = os.wait4(proc.pid, 0)
    finally:
        timer.cancel()
    if timed_out.is_set():
        with open(log, "ab") as out:
            out.write(f"timed out after {CHILD_TIMEOUT} s".encode())
    proc.returncode = os.waitstatus_to_exitcode(status)
    total1, busy1 = cpu_times()
    others = busy1 - busy0 - usage.ru_utime - usage.ru_stime
    return proc.returncode, usage.ru_maxrss, max(0.0, others / max(1e-9, total1 - total0))


def measure_once(peer: str, data: list[Path], out: Path, work: Path, tools: dict) -> dict:
    result_json = work / "child.json"
    log = work / "child.log"
    result_json.unlink(missing_ok=True)
    out.unlink(missing_ok=True)
    if peer == "libxlsxwriter":
        from datasets import column_file
        if tools.get("libxlsxwriter") is None:
            return {"status": "n/a", "error": "driver not built"}
        code, maxrss, others = run_process([str(tools["libxlsxwriter"]), str(column_file(data[0])),
                                    str(out)], log)
        text = log.read_text(errors="replace").strip()
        if code != 0:
            return {"status": "n/a", "error": text[-300:] or f"exit {code}"}
        record = json.loads(text.splitlines()[-1])
        record.update(status="ok", output_bytes=out.stat().st_size)
    else:
        code, maxrss, others = run_process([sys.executable, str(BENCH / "child.py"), peer,
                                    str(result_json), str(out), *map(str, data)], log)
        if not result_json.exists():
            tail = log.read_text(errors="replace").strip()[-300:]
            return {"status": "n/a", "error": tail or f"exit {code}"}
        record = json.loads(result_json.read_text())
    record["maxrss_kib"] = maxrss
    record["others_busy_during"] = round(others, 3)
    return record


def measure(dataset, peer: str, runs: int, data: list[Path], args, tools: dict) -> dict:
    out_dir = args.results / "out"
    out_dir.mkdir(parents=True, exist_ok=True)
    out = out_dir / f"{dataset.name}__{peer}.xlsx"
    cols = None
    entry = {"dataset": dataset.name, "peer": peer, "label": LABELS[peer], "rows": dataset.rows,
             "sheets": dataset.sheets, "runs": []}
    for _ in range(runs):
        busy = wait_for_quiet(args)
        record = measure_once(peer, data, out, args.results, tools)
        record["cpu_busy_before"] = round(busy, 3)
        if record.get("status") != "ok":
            entry.update(status="n/a", error=record.get("error", "failed"))
            break
        entry["runs"].append(record)
    else:
        entry["status"] = "ok"
    if entry["status"] == "ok":
        import pyarrow.ipc as ipc
        with ipc.open_file(str(data[0])) as reader:
            cols = len(reader.schema)
        secs = [r["seconds"] for r in entry["runs"]]
        entry.update(
            cols=cols, cells=dataset.rows * cols * dataset.sheets,
            seconds=statistics.median(secs), seconds_all=secs,
            peak_rss_bytes=int(statistics.median(r["vmhwm_kib"] for r in entry["runs"]) * 1024),
            rss_before_bytes=int(statistics.median(r.get("rss_before_kib", 0)
                                                   for r in entry["runs"]) * 1024),
            output_bytes=entry["runs"][-1]["output_bytes"],
            input_bytes=entry["runs"][-1].get("input_bytes"),
            output_path=str(out),
        )
        entry["cells_per_s"] = entry["cells"] / entry["seconds"]
        entry["others_busy_max"] = max(r["others_busy_during"] for r in entry["runs"])
    return entry


# ---- the floor -------------------------------------------------------------------------------

def floor_for(dataset_name: str, xlsx: Path, args, tools: dict) -> dict | None:
    if tools.get("floor") is None:
        return None
    xml_dir = args.results / "xml"
    xml_dir.mkdir(parents=True, exist_ok=True)
    files = []
    with zipfile.ZipFile(xlsx) as archive:
        for name in archive.namelist():
            if name.startswith("xl/worksheets/sheet") and name.endswith(".xml"):
                path = xml_dir / f"{dataset_name}_{Path(name).name}"
                with archive.open(name) as src, open(path, "wb") as dst:
                    shutil.copyfileobj(src, dst, 4 * MIB)
                files.append(str(path))
    repeats = 3 if args.quick else 7
    figures = {}
    for threads in sorted({os.cpu_count() or 1, 1}, reverse=True):
        wait_for_quiet(args)
        done = subprocess.run([str(tools["floor"]), str(threads), str(repeats), *files],
                              capture_output=True, text=True)
        if done.returncode != 0:
            return None
        figures[threads] = json.loads(done.stdout)
    for path in files:
        os.unlink(path)
    all_cores = figures[max(figures)]
    one = figures[1]
    return {
        "source": str(xlsx.name), "threads": all_cores["threads"],
        "xml_bytes": all_cores["bytes_in"], "deflate_bytes": all_cores["bytes_out"],
        "seconds": all_cores["seconds_median"], "seconds_one_core": one["seconds_median"],
        "mb_per_s_per_core": all_cores["bytes_in"] / one["seconds_median"] / 1e6,
    }


# ---- summary, table, chart -------------------------------------------------------------------

def find(results, dataset, peer):
    for r in results:
        if r["dataset"] == dataset and r["peer"] == peer and r["status"] == "ok":
            return r
    return None


def summarize(results: list[dict], floors: dict) -> dict:
    s = {}
    m1 = find(results, "mixed_1m", "brisk_bytes")
    m100 = find(results, "mixed_100k", "brisk_bytes")
    if m1:
        s["mixed_1m_brisk_bytes_cells_per_s"] = m1["cells_per_s"]
        if "mixed_1m" in floors:
            s["mixed_1m_floor_seconds"] = floors["mixed_1m"]["seconds"]
            s["mixed_1m_ratio_to_floor"] = m1["seconds"] / floors["mixed_1m"]["seconds"]
        budget = m1["input_bytes"] + 2 * m1["output_bytes"] + 100 * MIB
        s["mixed_1m_peak_rss_bytes"] = m1["peak_rss_bytes"]
        s["mixed_1m_memory_budget_bytes"] = budget
        s["mixed_1m_peak_within_budget"] = m1["peak_rss_bytes"] <= budget
    for peer in ("xlsxwriter", "libxlsxwriter", "openpyxl", "pyexcelerate", "polars", "pandas"):
        same = find(results, "mixed_100k", peer)
        if same and m100:
            s[f"vs_{peer}_mixed_100k"] = m100["cells_per_s"] / same["cells_per_s"]
        if same and m1:
            s[f"vs_{peer}_per_cell_brisk_1m"] = m1["cells_per_s"] / same["cells_per_s"]
    lib1m = find(results, "mixed_1m", "libxlsxwriter")
    if lib1m and m1:
        s["vs_libxlsxwriter_mixed_1m"] = m1["cells_per_s"] / lib1m["cells_per_s"]
    for name in ("small_10x3", "small_1000x10"):
        bc, xc = find(results, name, "brisk_calls"), find(results, name, "xlsxwriter_calls")
        if bc:
            s[f"{name}_brisk_seconds_per_call"] = bc["seconds"]
        if bc and xc:
            s[f"{name}_vs_xlsxwriter"] = xc["seconds"] / bc["seconds"]
    bd, xd = find(results, "dict", "brisk_dict"), find(results, "dict", "xlsxwriter_dict")
    if bd and xd:
        s["dict_vs_xlsxwriter"] = xd["seconds"] / bd["seconds"]
    t1, t2 = find(results, "multi", "brisk_multi_t1"), find(results, "multi", "brisk_multi_t2")
    if t1 and t2:
        s["multi_seconds_t1"], s["multi_seconds_t2"] = t1["seconds"], t2["seconds"]
        s["multi_speedup_t2"] = t1["seconds"] / t2["seconds"]
    return s


def print_table(results: list[dict], floors: dict) -> None:
    head = (f"{'dataset':<13} {'writer':<36} {'rows x cols':>14} {'runs':>4} {'median s':>9} "
            f"{'Mcells/s':>9} {'peak MiB':>9} {'before':>7} {'out MiB':>8} {'x floor':>8} {'others':>6}")
    print(head)
    print("-" * len(head))
    # "before": resident memory once the input is loaded and prepared, just before the write;
    # "others": the most that other processes kept the cores busy during one of the runs.
    for r in results:
        if r["status"] != "ok":
            print(f"{r['dataset']:<13} {r['label']:<36} {'':>14} {'':>4} {'n/a':>9}   "
                  f"{r.get('error', '')[:60]}")
            continue
        shape = f"{r['sheets']}x" if r["sheets"] > 1 else ""
        shape += f"{r['rows']:,}x{r['cols']}"
        floor = floors.get(r["dataset"])
        vs_floor = f"{r['seconds'] / floor['seconds']:.2f}" if floor and \
            r["peer"].startswith("brisk") else ""
        seconds = f"{r['seconds']:.3f}" if r["seconds"] >= 0.1 else f"{r['seconds']:.6f}"
        print(f"{r['dataset']:<13} {r['label']:<36} {shape:>14} {len(r['runs']):>4} "
              f"{seconds:>9} {r['cells_per_s'] / 1e6:>9.2f} "
              f"{r['peak_rss_bytes'] / MIB:>9.1f} {r['rss_before_bytes'] / MIB:>7.1f} "
              f"{r['output_bytes'] / MIB:>8.2f} {vs_floor:>8} {r['others_busy_max']:>6.0%}")
    for name, f in floors.items():
        print(f"floor {name}: {f['xml_bytes'] / MIB:.1f} MiB of worksheet XML, ISA-L level 1 on "
              f"{f['threads']} threads {f['seconds']:.3f} s "
              f"({f['mb_per_s_per_core']:.0f} MB/s on one core)")


def print_summary(s: dict) -> None:
    def show(key, fmt, label):
        if key in s:
            print(f"  {label}: {fmt.format(s[key])}")
    print("summary")
    show("mixed_1m_brisk_bytes_cells_per_s", "{:,.0f} cells/s",
         "brisk mixed 1M to bytes (target >= 20,000,000)")
    show("mixed_1m_ratio_to_floor", "{:.2f} x the floor", "brisk mixed 1M vs floor (target <= 1.5)")
    show("vs_xlsxwriter_mixed_100k", "{:.1f} x", "vs XlsxWriter per cell, mixed 100k (target >= 50)")
    show("vs_xlsxwriter_per_cell_brisk_1m", "{:.1f} x", "vs XlsxWriter per cell, brisk on 1M")
    show("vs_libxlsxwriter_mixed_1m", "{:.1f} x", "vs libxlsxwriter, mixed 1M (target >= 10)")
    if "mixed_1m_peak_rss_bytes" in s:
        print(f"  peak memory mixed 1M: {s['mixed_1m_peak_rss_bytes'] / MIB:.0f} MiB, budget "
              f"(input + 2 x output + 100 MiB) {s['mixed_1m_memory_budget_bytes'] / MIB:.0f} MiB")
    show("dict_vs_xlsxwriter", "{:.1f} x", "dict vs XlsxWriter on the same lists (target >= 10)")
    for name, target in (("small_10x3", 15), ("small_1000x10", 40)):
        if f"{name}_brisk_seconds_per_call" in s:
            ratio = s.get(f"{name}_vs_xlsxwriter")
            versus = f", {ratio:.1f} x XlsxWriter (target >= {target})" if ratio else ""
            print(f"  {name}: brisk {s[f'{name}_brisk_seconds_per_call'] * 1e6:.0f} us per call"
                  f"{versus}")
    if "multi_speedup_t2" in s:
        print(f"  multi 8 x 200k: 1 thread {s['multi_seconds_t1']:.2f} s, 2 threads "
              f"{s['multi_seconds_t2']:.2f} s ({s['multi_speedup_t2']:.2f} x)")


def draw_chart(report: dict, path: Path) -> None:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import NullFormatter

    results, floors, machine = report["results"], report["floors"], report["machine"]
    names = [d for d in PLAN if any(r["dataset"] == d for r in results)]
    if not names:
        return
    heights = [max(1, sum(1 for r in results if r["dataset"] == d)) * 0.42 + 0.9 for d in names]
    fig, axes = plt.subplots(len(names), 2, figsize=(13, sum(heights)), squeeze=False,
                             gridspec_kw={"height_ratios": heights, "width_ratios": [3, 2]})
    for (speed_ax, mem_ax), name in zip(axes, names):
        rows = [r for r in results if r["dataset"] == name][::-1]
        labels = [r["label"] for r in rows]
        colors = ["#d9480f" if r["peer"].startswith("brisk") else "#4c6ef5" for r in rows]
        speed = [r["cells_per_s"] / 1e6 if r["status"] == "ok" else 0 for r in rows]
        memory = [r["peak_rss_bytes"] / MIB if r["status"] == "ok" else 0 for r in rows]
        first = rows[0]
        shape = f"{first['sheets']} x " if first["sheets"] > 1 else ""
        title = f"{name}: {shape}{first['rows']:,} rows"
        if first["peer"].endswith("_calls"):
            title += ", median of many calls"
        speed_ax.barh(labels, speed, color=colors)
        if any(speed):
            speed_ax.set_xscale("log")
            speed_ax.xaxis.set_minor_formatter(NullFormatter())
        else:
            speed_ax.set_xticks([])
        speed_ax.set_title(f"{title}, million cells per second (log)", fontsize=9, loc="left")
        at_left = speed_ax.get_yaxis_transform()
        for y, v in enumerate(speed):
            if v:
                speed_ax.text(v, y, f" {v:.2f}", va="center", fontsize=8)
            else:
                speed_ax.text(0.01, y, "n/a", va="center", fontsize=8, transform=at_left)
        floor = floors.get(name)
        ok = [r for r in rows if r["status"] == "ok"]
        positive = [v for v in speed if v]
        if floor and ok:
            rate = ok[0]["cells"] / floor["seconds"] / 1e6
            positive.append(rate)
            speed_ax.axvline(rate, color="black", linestyle="--", linewidth=1)
            speed_ax.text(rate, len(rows) - 0.55, " ISA-L floor", fontsize=8, va="top")
        if positive:
            speed_ax.set_xlim(min(positive) / 2, max(positive) * 4)
        mem_ax.barh(labels, memory, color=colors)
        mem_ax.set_yticks([])
        budget_line = find(results, name, "brisk_bytes")
        limit = max(memory) if any(memory) else 0
        if budget_line:
            budget = (budget_line["input_bytes"] + 2 * budget_line["output_bytes"]) / MIB + 100
            limit = max(limit, budget)
            mem_ax.axvline(budget, color="black", linestyle="--", linewidth=1)
            mem_ax.set_title("peak RSS, MiB (dashed: input + 2 x output + 100 MiB)",
                             fontsize=9, loc="left")
        else:
            mem_ax.set_title("peak RSS, MiB", fontsize=9, loc="left")
        for y, v in enumerate(memory):
            if v:
                mem_ax.text(v, y, f" {v:.0f}", va="center", fontsize=8)
            else:
                mem_ax.text(0.01, y, "n/a", va="center", fontsize=8,
                            transform=mem_ax.get_yaxis_transform())
        if limit:
            mem_ax.set_xlim(0, limit * 1.2)
        else:
            mem_ax.set_xticks([])
        speed_ax.tick_params(labelsize=8)
        mem_ax.tick_params(labelsize=8)
    fig.suptitle(f"brisk {machine['brisk_commit']} on {machine['cpu']}, {machine['cores']} cores, "
                 f"{machine['memory_gib']} GiB, {machine['os']}; {machine['date']}", fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


# ---- profile ---------------------------------------------------------------------------------

def profile(data: list[Path], args) -> None:
    """Sample brisk writing mixed_1m to bytes (five writes in one process) with perf, and keep
    two flat reports: the whole process by library, and brisk's own functions alone."""
    if shutil.which("perf") is None:
        print("perf is not installed; skipping the profile", file=sys.stderr)
        return
    perf_data = args.results / "perf.data"
    out = args.results / "out" / "profile.xlsx"
    cmd = ["perf", "record", "-q", "-e", "cpu-clock", "-F", "2000", "-o", str(perf_data), "--",
           sys.executable, str(BENCH / "child.py"), "brisk_bytes", str(args.results / "child.json"),
           str(out), *map(str, data)]
    if subprocess.run(cmd, capture_output=True, env={**os.environ, "BENCH_REPEAT": "5"}
                      ).returncode != 0:
        print("perf record failed; skipping the profile", file=sys.stderr)
        return

    def report(*options: str) -> list[str]:
        text = subprocess.run(["perf", "report", "-i", str(perf_data), "--stdio",
                               "--no-children", "--percent-limit", "0.3", *options],
                              capture_output=True, text=True).stdout
        lines = [" ".join(line.split()) for line in text.splitlines()
                 if line.strip() and not line.startswith("#")]
        return [line.removesuffix(" - -") for line in lines]

    by_library = report("--sort", "dso")
    whole = report("--sort", "dso,symbol")
    brisk_dso = next((line.split()[1] for line in whole if "brisk" in line.split()[1]), None)
    own = report("--sort", "symbol", "--dsos", brisk_dso, "--percentage", "relative") \
        if brisk_dso else []
    text = ["# whole process by library", *by_library, "", "# whole process, self time", *whole, "", "# brisk's own functions, share of brisk",
            *own]
    (args.results / "profile.txt").write_text("\n".join(text) + "\n")
    print("profile of brisk to bytes on mixed_1m, by library:")
    print("\n".join("   " + line for line in by_library[:8]))
    print("self time (whole process):")
    print("\n".join("   " + line for line in whole[:15]))
    print("brisk's own functions (share of the time spent in brisk):")
    print("\n".join("   " + line for line in own[:15]))


# ---- main ------------------------------------------------------------------------------------

def main() -> int:
    args = parse_args()
    if not args.skip_install:
        subprocess.run(["bash", str(BENCH / "install.sh")], check=True)
    from datasets import DATASETS, ipc_paths

    args.results.mkdir(parents=True, exist_ok=True)
    machine = machine_info()
    machine["brisk_commit"], machine["brisk_module"] = brisk_revision(args)
    tools = build_tools(args.results / "bin")
    tokens = [t for t in args.only.split(",") if t]

    def selected(dataset_name: str, peer: str) -> bool:
        return not tokens or any(dataset_name.startswith(t) or peer.startswith(t) for t in tokens)

    results, floors = [], {}
    for dataset in DATASETS:
        if dataset.name not in PLAN:
            continue
        peers = [p for p in PLAN[dataset.name] if selected(dataset.name, p)]
        if not peers:
            continue
        if args.quick:
            dataset = dataset.scaled(10)
        print(f"== {dataset.name}: {dataset.sheets} x {dataset.rows:,} rows "
              f"({dataset.description})", flush=True)
        data = ipc_paths(dataset, args.results / "data")
        for peer in peers:
            runs = args.slow_runs if peer in SLOW_PEERS else args.runs
            entry = measure(dataset, peer, runs, data, args, tools)
            results.append(entry)
            if entry["status"] == "ok":
                print(f"   {entry['label']:<36} {entry['seconds']:10.6f} s  "
                      f"{entry['cells_per_s'] / 1e6:8.2f} Mcells/s  "
                      f"{entry['peak_rss_bytes'] / MIB:7.0f} MiB", flush=True)
            else:
                print(f"   {entry['label']:<36}      n/a  {entry['error'][:80]}", flush=True)
        sources = FLOOR_SOURCE.get(dataset.name, ["brisk_bytes"])
        source = next((find(results, dataset.name, p) for p in sources
                       if find(results, dataset.name, p)), None)
        # A small workbook's time is the call's own cost, not compression: it has no floor.
        if source and not dataset.per_call:
            floor = floor_for(dataset.name, Path(source["output_path"]), args, tools)
            if floor:
                floors[dataset.name] = floor
        if args.profile and dataset.name == "mixed_1m":
            profile(data, args)

    machine["loadavg_end"] = os.getloadavg()
    report = {"machine": machine,
              "config": {"quick": args.quick, "runs": args.runs, "slow_runs": args.slow_runs,
                         "only": tokens},
              "results": results, "floors": floors, "summary": summarize(results, floors)}
    print()
    print(f"machine: {machine['cpu']}, {machine['cores']} cores, {machine['memory_gib']} GiB, "
          f"{machine['os']}, Python {machine['python']}; load average at start "
          f"{machine['loadavg_start'][0]:.2f}, at end {machine['loadavg_end'][0]:.2f}")
    print_table(results, floors)
    print_summary(report["summary"])
    json_path = args.results / "results.json"
    json_path.write_text(json.dumps(report, indent=1))
    png_path = args.results / "results.png"
    try:
        draw_chart(report, png_path)
    except ImportError:
        print("matplotlib is not installed; no chart", file=sys.stderr)
    print(f"wrote {json_path} and {png_path}")
    if args.publish:
        shutil.copy(json_path, BENCH / "latest.json")
        if png_path.exists():
            shutil.copy(png_path, BENCH / "latest.png")
        print(f"copied to {BENCH / 'latest.json'} and {BENCH / 'latest.png'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
