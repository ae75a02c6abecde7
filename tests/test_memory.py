"""A large workbook written to bytes lies in memory once: each compressed piece is freed as it is
copied into the bytes object, and a file gets its pieces as they are compressed. Each write runs
in a fresh process, whose high-water mark of resident memory belongs to that write alone."""
import json
import os
import subprocess
import sys
import textwrap

import pytest

MIB = 1 << 20
# Room for the chunks in flight, the compression threads' buffers and the interpreter's own.
ALLOWANCE = 64 * MIB

MEASURE = textwrap.dedent("""
    import json, sys
    import numpy as np
    import pyarrow as pa
    import brisk

    def resident(field):
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) * 1024

    # Full-precision doubles compress poorly: about 77 MiB of archive, more than the allowance.
    rng = np.random.default_rng(5)
    table = pa.table({f"c{i}": rng.random(600_000) for i in range(10)})
    target = sys.argv[1]
    before = resident("VmRSS")
    if target == "bytes":
        size = len(brisk.write_sheet_arrow_to_bytes(table))
    else:
        brisk.write_sheet_arrow(table, target)
        size = 0
    print(json.dumps({"growth": resident("VmHWM") - before, "bytes": size}))
""")


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="AddressSanitizer holds freed memory in quarantine")
@pytest.mark.parametrize("target", ["bytes", "file"])
def test_the_peak_holds_the_output_once(tmp_path, target):
    where = "bytes" if target == "bytes" else str(tmp_path / "big.xlsx")
    done = subprocess.run([sys.executable, "-c", MEASURE, where], capture_output=True,
                          text=True, check=True)
    measured = json.loads(done.stdout)
    if target == "file":
        assert (tmp_path / "big.xlsx").stat().st_size > ALLOWANCE
    else:
        assert measured["bytes"] > ALLOWANCE
    assert measured["growth"] <= measured["bytes"] + ALLOWANCE
