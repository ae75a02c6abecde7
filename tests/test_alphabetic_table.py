"""The committed Alphabetic table is what its generator makes from the Unicode data."""
import re
import subprocess
import sys
from pathlib import Path

import pytest

REPOSITORY = Path(__file__).resolve().parent.parent
GENERATOR = REPOSITORY / "scripts" / "generate_alphabetic_table.py"
TABLE = REPOSITORY / "src" / "xml" / "unicode_alphabetic.cpp"
UNICODE_DATA = Path("/usr/share/unicode")


def installed_unicode_version():
    properties = UNICODE_DATA / "DerivedCoreProperties.txt"
    if not properties.exists():
        return None
    with properties.open(encoding="utf-8") as lines:
        found = re.search(r"DerivedCoreProperties-([0-9.]+)\.txt", lines.readline())
    return found.group(1) if found else None


def test_regenerating_gives_the_committed_table(tmp_path):
    version = installed_unicode_version()
    if version is None:
        pytest.skip("needs the unicode-data package")
    if f"Unicode {version};" not in TABLE.read_text(encoding="utf-8"):
        pytest.skip(f"the installed Unicode {version} is not the one the table was made from")
    regenerated = tmp_path / "unicode_alphabetic.cpp"
    subprocess.run([sys.executable, str(GENERATOR), "--ucd", str(UNICODE_DATA),
                    "--output", str(regenerated)], check=True)
    assert regenerated.read_bytes() == TABLE.read_bytes()
