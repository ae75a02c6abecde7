"""Every python block of the README runs as written, so a snippet that fails fails CI."""
import openpyxl
import pytest

from readme_blocks import readme_blocks

BLOCKS = readme_blocks()


def test_the_readme_has_code_blocks():
    assert len(BLOCKS) >= 5


@pytest.mark.parametrize("line, code", BLOCKS, ids=[f"README.md:{line}" for line, _ in BLOCKS])
def test_readme_block_runs(line, code, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    exec(compile(code, f"README.md:{line}", "exec"), {"__name__": "__readme__"})
    # A block that writes a workbook leaves one that reads back.
    for book in tmp_path.glob("*.xlsx"):
        assert openpyxl.load_workbook(book).sheetnames
