"""The committed Unicode tables are what their generator makes from the Unicode data."""
import re
import subprocess
import sys
from pathlib import Path

import pytest

REPOSITORY = Path(__file__).resolve().parent.parent
GENERATOR = REPOSITORY / "scripts" / "generate_unicode_tables.py"
TABLES = REPOSITORY / "src" / "xml"
UNICODE_DATA = Path("/usr/share/unicode")


def installed_unicode_version():
    properties = UNICODE_DATA / "DerivedCoreProperties.txt"
    if not properties.exists():
        return None
    with properties.open(encoding="utf-8") as lines:
        found = re.search(r"DerivedCoreProperties-([0-9.]+)\.txt", lines.readline())
    return found.group(1) if found else None


@pytest.fixture(scope="module")
def regenerated(tmp_path_factory):
    version = installed_unicode_version()
    if version is None:
        pytest.skip("needs the unicode-data package")
    output = tmp_path_factory.mktemp("unicode_tables")
    subprocess.run([sys.executable, str(GENERATOR), "--ucd", str(UNICODE_DATA),
                    "--output", str(output)], check=True)
    return version, output


@pytest.mark.parametrize("table", ["unicode_alphabetic.cpp", "unicode_width.cpp"])
def test_regenerating_gives_the_committed_table(regenerated, table):
    version, output = regenerated
    committed = (TABLES / table).read_bytes()
    if f"Unicode {version};".encode() not in committed:
        pytest.skip(f"the installed Unicode {version} is not the one the table was made from")
    assert (output / table).read_bytes() == committed
