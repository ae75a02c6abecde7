"""Would a DEFLATE encoder guided by the worksheet's markup make brisk faster? This builds the
probe in bench/markup_probe/ and runs it on the worksheet XML brisk writes for the mixed,
wide and text datasets: ISA-L level 1 as brisk calls it, against the markup encoder that
finds the tags itself and the same encoder told where each value lies. One thread, 1 MiB
pieces, median of the repeats; every stream is inflated back with zlib and compared.

    PYTHONPATH=build/dev python3 bench/markup_probe.py [--repeats 3] [--quick]

Needs g++, ISA-L and zlib headers (bench/install.sh). Prints a table and writes
bench/results/markup_probe.json.
"""

from __future__ import annotations

import argparse
import io
import json
import subprocess
import sys
import zipfile
from pathlib import Path

import brisk

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
RESULTS = HERE / "results"
sys.path.insert(0, str(HERE))
import datasets  # noqa: E402

MIB = 1 << 20
DATASETS = ["mixed_1m", "wide", "text"]


def build_probe() -> Path:
    probe = RESULTS / "bin" / "markup_probe"
    probe.parent.mkdir(parents=True, exist_ok=True)
    sources = sorted(str(p) for p in (HERE / "markup_probe").glob("*.cpp"))
    subprocess.run(["g++", "-std=c++20", "-O2", "-Wall", "-Wextra", "-Werror",
                    f"-I{ROOT / 'src'}", f"-I{HERE / 'markup_probe'}", *sources,
                    str(ROOT / "src" / "package" / "deflate_isal.cpp"),
                    "-lisal", "-lz", "-o", str(probe)], check=True)
    return probe


def worksheet_xml(name: str, divisor: int) -> Path:
    dataset = next(d for d in datasets.DATASETS if d.name == name).scaled(divisor)
    [table] = datasets.build(dataset)
    archive = zipfile.ZipFile(io.BytesIO(brisk.write_sheet_arrow_to_bytes(table)))
    path = RESULTS / "xml" / f"{name}-{dataset.rows}.xml"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(archive.read("xl/worksheets/sheet1.xml"))
    return path


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--quick", action="store_true", help="datasets a tenth of the size")
    args = parser.parse_args()
    probe = build_probe()
    files = {name: worksheet_xml(name, 10 if args.quick else 1) for name in DATASETS}
    done = subprocess.run([str(probe), str(args.repeats), *map(str, files.values())],
                          check=True, capture_output=True, text=True)
    figures = [json.loads(line) for line in done.stdout.splitlines()]
    print(f"{'dataset':<10} {'XML MiB':>8} {'encoder':<20} {'s':>7} {'ns/byte':>8} "
          f"{'x ISA-L time':>12} {'x ISA-L size':>12} {'inflates':>8}")
    for name, result in zip(files, figures):
        base = result["isal"]
        for encoder in ["isal", "markup", "markup_told_values"]:
            r = result[encoder]
            print(f"{name:<10} {result['xml_bytes'] / MIB:>8.1f} {encoder:<20} "
                  f"{r['seconds']:>7.3f} {r['seconds'] * 1e9 / result['xml_bytes']:>8.2f} "
                  f"{r['seconds'] / base['seconds']:>12.2f} {r['bytes'] / base['bytes']:>12.3f} "
                  f"{str(r['inflates_back']):>8}")
    (RESULTS / "markup_probe.json").write_text(json.dumps(dict(zip(files, figures)), indent=1))


if __name__ == "__main__":
    main()
