"""Deterministic benchmark datasets, cached as Arrow IPC files, and the column files that the
libxlsxwriter driver reads.

Every table comes from numpy's default generator with a fixed seed, so two runs (and two
machines) write the same cells. Texts are drawn from pools built with the same generator.
"""

from __future__ import annotations

import struct
from dataclasses import dataclass
from pathlib import Path

import numpy as np
import pyarrow as pa
import pyarrow.compute as pc
import pyarrow.ipc as ipc

# Bump when a generator changes so that cached files are rebuilt.
VERSION = 1


@dataclass(frozen=True)
class Dataset:
    name: str
    kind: str  # mixed, wide, text, small, dictionary, dictionary_plain
    rows: int
    sheets: int = 1
    seed: int = 1
    description: str = ""
    # Small workbooks are written many times in one process and timed per call.
    per_call: bool = False

    def scaled(self, divisor: int) -> "Dataset":
        if self.per_call:
            return self
        return Dataset(self.name, self.kind, max(1000, self.rows // divisor), self.sheets,
                       self.seed, self.description)


DATASETS = [
    Dataset("mixed_100k", "mixed", 100_000, seed=1,
            description="10 columns: 4 float64, 2 int64, 2 short strings, 1 timestamp, 1 bool"),
    Dataset("mixed_1m", "mixed", 1_000_000, seed=2, description="the mixed table, ten times the rows"),
    Dataset("wide", "wide", 20_000, seed=3, description="500 float64 columns"),
    Dataset("text", "text", 1_000_000, seed=4,
            description="4 string columns of about 40 bytes, some needing XML escapes"),
    Dataset("multi", "mixed", 200_000, sheets=8, seed=5, description="8 sheets of mixed rows"),
    Dataset("dict", "mixed", 100_000, seed=6,
            description="the mixed table handed over as Python lists"),
    Dataset("dictionary", "dictionary", 1_000_000, seed=9,
            description="4 dictionary<float64> columns of 1,000 distinct values"),
    Dataset("dictionary_plain", "dictionary_plain", 1_000_000, seed=9,
            description="the same values as plain float64 columns, to compare with"),
    Dataset("small_10x3", "small", 10, seed=7, per_call=True,
            description="an integer, a float and a short string column; many calls, per call"),
    Dataset("small_1000x10", "mixed", 1000, seed=8, per_call=True,
            description="the mixed table's columns; many calls, per call"),
]

CITIES = ["Amsterdam", "Berlin", "Cairo", "Delhi", "Espoo", "Fez", "Geneva", "Hanoi", "Izmir",
          "Jakarta", "Kyoto", "Lima", "Madrid", "Nairobi", "Oslo", "Porto", "Quito", "Rome",
          "Seoul", "Tunis", "Utrecht", "Vienna", "Warsaw", "Xi'an", "York", "Zagreb"]

WORDS = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india",
         "juliet", "kilo", "lima", "mike", "november", "oscar", "papa", "quebec", "romeo",
         "sierra", "tango", "uniform", "victor", "whiskey", "xray", "yankee", "zulu", "order",
         "invoice", "shipment", "customer", "region", "total", "pending", "approved"]
# Words that need escaping in XML text, or that are more than one byte per character.
SPECIAL_WORDS = ["R&D", "<b>bold</b>", "a > b", '"quoted"', "it's", "Tom & Jerry", "x<y",
                 "café", "Zürich", "東京", "naïve", "line\nbreak", "tab\there"]


def _text_pool(rng: np.random.Generator, size: int, target_bytes: int) -> list[str]:
    pool = []
    for _ in range(size):
        parts = []
        length = 0
        while length < target_bytes - 6:
            if rng.random() < 0.06:
                word = SPECIAL_WORDS[rng.integers(len(SPECIAL_WORDS))]
            else:
                word = WORDS[rng.integers(len(WORDS))]
            parts.append(word)
            length += len(word.encode()) + 1
        pool.append(" ".join(parts))
    return pool


def _pick(rng: np.random.Generator, pool: list[str], rows: int) -> pa.Array:
    indices = rng.integers(0, len(pool), rows)
    return pa.array(pool, pa.string()).take(pa.array(indices))


def mixed_table(rows: int, seed: int) -> pa.Table:
    rng = np.random.default_rng(seed)
    codes = [f"{chr(65 + rng.integers(26))}{chr(65 + rng.integers(26))}-{rng.integers(100000):05d}"
             for _ in range(5000)]
    start = np.datetime64("2020-01-01T00:00:00", "s").astype(np.int64)
    seconds = start + rng.integers(0, 5 * 365 * 86400, rows)
    return pa.table({
        "price": np.round(rng.uniform(0, 1000, rows), 2),
        "ratio": rng.random(rows),
        "measure": rng.standard_normal(rows) * 100,
        "score": np.round(rng.uniform(-50, 50, rows), 4),
        "id": np.arange(1, rows + 1, dtype=np.int64),
        "count": rng.integers(0, 100_000, rows, dtype=np.int64),
        "city": _pick(rng, CITIES, rows),
        "code": _pick(rng, codes, rows),
        "created": pa.array(seconds * 1_000_000, pa.timestamp("us")),
        "active": pa.array(rng.random(rows) < 0.5),
    })


def wide_table(rows: int, seed: int) -> pa.Table:
    rng = np.random.default_rng(seed)
    values = np.round(rng.standard_normal((500, rows)) * 1000, 4)
    return pa.table({f"c{i}": values[i] for i in range(500)})


def small_table(rows: int, seed: int) -> pa.Table:
    rng = np.random.default_rng(seed)
    return pa.table({
        "id": np.arange(1, rows + 1, dtype=np.int64),
        "amount": np.round(rng.uniform(0, 1000, rows), 2),
        "city": _pick(rng, CITIES, rows),
    })


def text_table(rows: int, seed: int) -> pa.Table:
    rng = np.random.default_rng(seed)
    names = ["title", "comment", "address", "note"]
    return pa.table({name: _pick(rng, _text_pool(rng, 20_000, 44), rows) for name in names})


def dictionary_table(rows: int, seed: int, encoded: bool) -> pa.Table:
    rng = np.random.default_rng(seed)
    columns = {}
    for name in ["price", "rate", "weight", "score"]:
        values = pa.array(np.round(rng.uniform(0, 1000, 1000), 2))
        encoded_column = pa.DictionaryArray.from_arrays(
            pa.array(rng.integers(0, 1000, rows), pa.int32()), values)
        columns[name] = encoded_column if encoded else encoded_column.dictionary_decode()
    return pa.table(columns)


def build(dataset: Dataset) -> list[pa.Table]:
    tables = []
    for sheet in range(dataset.sheets):
        seed = dataset.seed * 1000 + sheet
        if dataset.kind == "mixed":
            tables.append(mixed_table(dataset.rows, seed))
        elif dataset.kind == "wide":
            tables.append(wide_table(dataset.rows, seed))
        elif dataset.kind == "small":
            tables.append(small_table(dataset.rows, seed))
        elif dataset.kind.startswith("dictionary"):
            # The same seed for both, so that the plain table holds the same values.
            tables.append(dictionary_table(dataset.rows, dataset.seed,
                                           dataset.kind == "dictionary"))
        else:
            tables.append(text_table(dataset.rows, seed))
    return tables


def ipc_paths(dataset: Dataset, data_dir: Path) -> list[Path]:
    """Write the dataset's tables once (cached by name, rows and version) and return the files."""
    data_dir.mkdir(parents=True, exist_ok=True)
    stem = f"{dataset.name}_{dataset.rows}_v{VERSION}"
    paths = [data_dir / f"{stem}_{i}.arrow" for i in range(dataset.sheets)]
    if all(p.exists() for p in paths):
        return paths
    for table, path in zip(build(dataset), paths):
        tmp = path.with_suffix(".tmp")
        with pa.OSFile(str(tmp), "wb") as sink, ipc.new_file(sink, table.schema) as writer:
            writer.write_table(table)
        tmp.rename(path)
    return paths


def read_tables(paths: list[str]) -> list[pa.Table]:
    """Read tables into memory (not memory-mapped), so the input counts in resident memory."""
    tables = []
    for path in paths:
        with pa.OSFile(path, "rb") as source:
            tables.append(ipc.open_file(source).read_all().combine_chunks())
    return tables


def column_file(ipc_path: Path) -> Path:
    """Write the column file of one table for the libxlsxwriter driver (cached beside it)."""
    out = ipc_path.with_suffix(".bin")
    if out.exists():
        return out
    table = read_tables([str(ipc_path)])[0]
    tmp = out.with_suffix(".bintmp")
    with open(tmp, "wb") as f:
        f.write(b"BRKCOLS1" + struct.pack("<QQ", table.num_rows, table.num_columns))
        kinds = []
        for field in table.schema:
            t = field.type
            kind = ("f" if pa.types.is_floating(t) else "i" if pa.types.is_integer(t)
                    else "t" if pa.types.is_timestamp(t) else "b" if pa.types.is_boolean(t)
                    else "s")
            kinds.append(kind)
            name = field.name.encode()
            f.write(kind.encode() + struct.pack("<I", len(name)) + name)
        for kind, column in zip(kinds, table.columns):
            array = column.combine_chunks()
            if kind == "f":
                f.write(array.to_numpy().astype("<f8").tobytes())
            elif kind == "i":
                f.write(array.to_numpy().astype("<i8").tobytes())
            elif kind == "t":
                f.write(array.cast(pa.timestamp("us")).cast(pa.int64()).to_numpy()
                        .astype("<i8").tobytes())
            elif kind == "b":
                f.write(array.to_numpy(zero_copy_only=False).astype(np.uint8).tobytes())
            else:
                terminated = pc.binary_join_element_wise(array, "", "\x00").cast(pa.large_string())
                offsets = np.frombuffer(terminated.buffers()[1], dtype="<i8",
                                        count=len(terminated) + 1)
                data = terminated.buffers()[2].to_pybytes()[: offsets[-1]]
                f.write(struct.pack("<Q", len(data)) + offsets.tobytes() + data)
    tmp.rename(out)
    return out
