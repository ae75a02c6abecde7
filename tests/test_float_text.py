"""Float cells against an independent reference: Python's shortest round-trip repr laid out in
the fixed or scientific form the worksheet uses. The formatter is hand-tuned, so random values
from every range check it where a table of cases cannot."""
import io
import math
import random
import re
import struct
import zipfile
from decimal import Decimal

import pyarrow as pa
import pytest

import brisk


def reference_text(value: float) -> str:
    if value == 0:
        return "-0.0" if math.copysign(1, value) < 0 else "0.0"
    if value == int(value) and abs(value) < 2 ** 53:
        return str(int(value))
    shortest = repr(value)
    sign = "-" if shortest.startswith("-") else ""
    number = Decimal(shortest.lstrip("-"))
    digits = "".join(map(str, number.as_tuple().digits)).rstrip("0") or "0"
    exponent = number.adjusted()
    if -5 <= exponent <= 15:
        if exponent >= 0:
            whole = digits[:exponent + 1].ljust(exponent + 1, "0")
            fraction = digits[exponent + 1:] or "0"
        else:
            whole, fraction = "0", "0" * (-exponent - 1) + digits
        return f"{sign}{whole}.{fraction}"
    mantissa = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
    return f"{sign}{mantissa}e{'+' if exponent > 0 else '-'}{abs(exponent)}"


def random_floats(count: int, seed: int) -> list:
    rng = random.Random(seed)
    values = []
    while len(values) < count:
        kind = rng.random()
        if kind < 0.3:
            value = struct.unpack("d", struct.pack("Q", rng.getrandbits(64)))[0]
        elif kind < 0.6:
            value = round(rng.uniform(-1e6, 1e6), rng.randint(0, 8))
        elif kind < 0.8:
            value = rng.uniform(-1, 1) * 10.0 ** rng.randint(-20, 20)
        else:
            value = rng.randint(-10 ** 6, 10 ** 6) / 10 ** rng.randint(0, 7)
        if math.isfinite(value):
            values.append(value)
    return values + [0.1, 0.1 + 0.2, 1e15, 1e16, 2.0 ** 53, 2.0 ** 53 + 2, 1e-5, 1e-6,
                     999999.9999995, 5e-324, 1.7976931348623157e308, -0.0]


def full_precision_floats(count: int, seed: int) -> list:
    rng = random.Random(seed)
    return [rng.uniform(-1e4, 1e4) for _ in range(count)]


def sheet_xml(table: pa.Table) -> str:
    xlsx = brisk.write_sheet_arrow_to_bytes(table)
    return zipfile.ZipFile(io.BytesIO(xlsx)).read("xl/worksheets/sheet1.xml").decode()


# A column whose first values are at full precision is written by a formatter that skips the
# checks for short forms; every kind of value that follows must still come out the same.
@pytest.mark.parametrize("lead", [[], full_precision_floats(64, seed=3)],
                         ids=["mixed", "full-precision-first"])
def test_float_cells_match_the_shortest_round_trip(lead):
    values = lead + random_floats(60_000, seed=7)
    xml = sheet_xml(pa.table({"v": pa.array(values, pa.float64())}))
    written = re.findall(r'<c r="A\d+"><v>([^<]*)</v></c>', xml)
    assert len(written) == len(values)
    wrong = [(v, text) for v, text in zip(values, written) if text != reference_text(v)]
    assert wrong == []


def test_timestamp_cells_read_the_same_whatever_their_column_starts_with():
    rng = random.Random(11)
    # Whole days, whole minutes and random seconds; the serials of the first are whole numbers.
    seconds = [1_577_836_800 + rng.choice([86400 * rng.randint(0, 3000),
                                           60 * rng.randint(0, 4_000_000),
                                           rng.randint(0, 250_000_000)])
               for _ in range(5_000)]
    midnights = [1_577_836_800 + 86400 * day for day in range(64)]
    instants = [1_577_836_800 + rng.randint(0, 250_000_000) for _ in range(64)]

    def serial_texts(lead):
        column = pa.array(lead + seconds, pa.timestamp("s"))
        texts = re.findall(r'<c r="A\d+" s="\d+"><v>([^<]*)</v></c>', sheet_xml(pa.table({"t": column})))
        assert len(texts) == len(lead) + len(seconds)
        return texts[len(lead):]

    assert serial_texts(midnights) == serial_texts(instants)
