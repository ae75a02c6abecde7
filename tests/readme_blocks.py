"""The ```python blocks of README.md, for the tests that run and type-check them."""
import re
from pathlib import Path

README = Path(__file__).resolve().parent.parent / "README.md"
BLOCK = re.compile(r"^```python\n(.*?)^```$", re.S | re.M)


def readme_blocks():
    """(first line number, code) of every python block, in order."""
    text = README.read_text(encoding="utf-8")
    return [(text.count("\n", 0, found.start()) + 2, found.group(1))
            for found in BLOCK.finditer(text)]
