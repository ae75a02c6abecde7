"""Random calls of the six functions over every option (workbook_properties.py) keep the
rules: no crash, only the documented exceptions, no file after one, and every workbook written
is one spreadsheet applications accept. The calls run in a process of their own, so that a
crash fails this test instead of ending the run."""
import os
import subprocess
import sys
from pathlib import Path

import pytest

pytest.importorskip("hypothesis")

EXAMPLES = 2500  # about half a minute here; the seed is fixed, so every run makes the same calls


def test_random_calls_keep_the_rules():
    tests = Path(__file__).parent
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(tests), *sys.path]))
    run = subprocess.run([sys.executable, "-W", "ignore", str(tests / "workbook_properties.py"),
                          str(EXAMPLES)], capture_output=True, text=True, env=env, timeout=600)
    assert run.returncode == 0, run.stdout[-4000:] + run.stderr[-4000:]
    assert "all calls kept the rules" in run.stdout
