"""The type stubs under mypy --strict: the examples and the README's blocks pass, and every
deliberate mistake in tests/typing/mistakes.py is rejected on its own line."""
import re
import subprocess
import sys
from pathlib import Path

import pytest

import brisk
from conftest import without_preload
from readme_blocks import readme_blocks

REPOSITORY = Path(__file__).resolve().parent.parent
MISTAKES = REPOSITORY / "tests" / "typing" / "mistakes.py"
ERROR_LINE = re.compile(r"^(?P<path>[^:\n]+):(?P<line>\d+): error: ", re.M)

pytest.importorskip("mypy")


def mypy(paths, tmp_path):
    """mypy --strict's errors as {(file name, line)}, with the stubs beside the module."""
    env = without_preload()
    env["MYPYPATH"] = str(Path(brisk.__file__).parent)
    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--config-file",
         str(REPOSITORY / "pyproject.toml"), "--cache-dir", str(tmp_path / "mypy-cache"),
         "--no-error-summary", *map(str, paths)],
        capture_output=True, text=True, env=env, cwd=REPOSITORY)
    assert result.returncode in (0, 1), result.stderr
    errors = {(Path(found["path"]).name, int(found["line"]))
              for found in ERROR_LINE.finditer(result.stdout)}
    return errors, result.stdout


def test_stubs_lie_beside_the_module():
    assert (Path(brisk.__file__).parent / "brisk.pyi").is_file()


def test_examples_readme_and_mistakes_under_mypy_strict(tmp_path):
    readme_files = []
    for line, code in readme_blocks():
        path = tmp_path / f"readme_line_{line}.py"
        path.write_text(code, encoding="utf-8")
        readme_files.append(path)
    examples = sorted((REPOSITORY / "examples").glob("*.py"))
    errors, report = mypy([*examples, *readme_files, MISTAKES], tmp_path)

    expected = {(MISTAKES.name, number)
                for number, text in enumerate(MISTAKES.read_text().splitlines(), start=1)
                if text.endswith("# rejected")}
    assert len(expected) >= 20
    assert errors == expected, report


def stub_tree():
    import ast
    return ast.parse((Path(brisk.__file__).parent / "brisk.pyi").read_text())


def test_stubs_have_the_option_table():
    """The stubs' single-sheet parameters and sheet-dict keys are the module's option table."""
    import ast
    tree = stub_tree()
    functions = {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}
    table = [(name, default) for name, default, _, _ in brisk._sheet_options]
    for function, leading in [("write_sheet_arrow", ["arrow_data", "filename"]),
                              ("write_sheet_arrow_to_bytes", ["arrow_data"])]:
        arguments = functions[function].args
        names = [argument.arg for argument in arguments.args]
        assert names == leading + [name for name, _ in table] + ["strict"]
        defaults = [ast.unparse(default) for default in arguments.defaults]
        # The stubs spell a text default in double quotes where the signature uses single ones.
        assert [default.replace('"', "'") for default in defaults] == \
            [d for _, d in table] + ["False"]
    [sheet_options] = [node for node in tree.body
                       if isinstance(node, ast.ClassDef) and node.name == "SheetOptions"]
    keys = [statement.target.id for statement in sheet_options.body
            if isinstance(statement, ast.AnnAssign)]
    assert keys == [name for name, _, _, in_dicts in brisk._sheet_options if in_dicts]


def test_write_groups_takes_what_write_sheet_arrow_takes():
    """Its **sheet_options are write_sheet_arrow's keyword parameters, by name and type."""
    import ast
    tree = stub_tree()
    functions = {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}
    [keywords] = [node for node in tree.body
                  if isinstance(node, ast.ClassDef) and node.name == "SheetKeywords"]
    parameters = functions["write_sheet_arrow"].args.args[2:]
    assert [(statement.target.id, ast.unparse(statement.annotation))
            for statement in keywords.body if isinstance(statement, ast.AnnAssign)] == \
        [(parameter.arg, ast.unparse(parameter.annotation)) for parameter in parameters]
    groups = functions["write_groups"].args
    assert [argument.arg for argument in groups.args] == ["data", "by", "path_template",
                                                          "num_threads"]
    assert groups.kwarg.arg == "sheet_options"
    assert ast.unparse(groups.kwarg.annotation) == "Unpack[SheetKeywords]"
