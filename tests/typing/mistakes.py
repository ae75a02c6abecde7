"""Calls that mypy must reject: every line marked `# rejected` holds one mistake, and no other
line may draw an error. Never run; tests/test_typing.py checks it."""
import io
from pathlib import Path
from typing import Any, List, Tuple

import pyarrow as pa

import brisk

table = pa.table({"a": [1, 2]})
brisk.write_sheet_arrow([1, 2], "out.xlsx")  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", unknown_option=True)  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", freeze_rows="1")  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", auto_filter=1.5)  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", column_formats={"a": 5})  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", merge_cells=[(1, 0, 2)])  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", hyperlinks=[(1, 0, "https://example.com")])  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", charts=[{"chart_type": "donut", "data_range": (1, 0, 2, 0), "from_col": 3, "from_row": 1, "to_col": 8, "to_row": 9}])  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", charts=[{"chart_type": "pie", "from_col": 3, "from_row": 1, "to_col": 8, "to_row": 9}])  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", tables=[{"name": "T", "start_row": 1}])  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", tables=[{"name": "T", "start_row": 1, "start_col": 0, "show_row_stripes": "yes"}])  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", data_validations=[{"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 0, "type": "list"}])  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", data_validations=[{"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 0, "type": "date", "min": 1, "max": 2}])  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", cell_styles=[{"row": 2, "col": 0, "font": {"bold": "yes"}}])  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", cell_styles=[{"row": 2, "col": 0, "border": {"left": {"style": "wavy"}}}])  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", cell_styles=[{"col": 0, "fill": {"pattern": "solid"}}])  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", conditional_formats=[{"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 0, "rule_type": "cell_value", "operator": "bigger", "value": "1"}])  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", conditional_formats=[{"start_row": 2, "start_col": 0, "end_row": 3, "end_col": 0, "rule_type": "data_bar"}])  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", images=[{"from_col": 0, "from_row": 0, "to_col": 2, "to_row": 4}])  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", header_style={"font": {"bold": 1}})  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", dtype_formats={"floats": "0.00"})  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", float_precision="2")  # rejected
brisk.write_sheets_arrow([{"data": table}], "out.xlsx", 1)  # rejected
brisk.write_sheets_arrow([{"data": table, "name": "A", "hidden_columns": [0]}], "out.xlsx", 1)  # rejected
brisk.write_sheets_arrow_to_bytes([{"data": table, "freeze_rows": "1"}])  # rejected
brisk.write_sheets_arrow_to_bytes([{"name": "A"}])  # rejected
brisk.write_sheet({"a": (1, 2)}, "out.xlsx")  # rejected
brisk.write_sheets([{"name": "A"}], "out.xlsx", 1)  # rejected
length: int = brisk.write_sheet_arrow_to_bytes(table)  # rejected
version: int = brisk.__version__  # rejected
brisk.write_sheet_arrow(table, 42)  # rejected
brisk.write_sheets([{"columns": {"a": [1]}, "name": "A"}], 3.5, 1)  # rejected
# Paths and file objects are targets.
brisk.write_sheet_arrow(table, Path("out.xlsx"))
brisk.write_sheet_arrow(table, io.BytesIO())
brisk.write_sheet({"a": [1]}, Path("out.xlsx"))
brisk.write_sheet_arrow(table, "out.xlsx", blocks=[{"data": table, "row": 1}])  # rejected
brisk.write_sheet_arrow_to_bytes(table, blocks=[{"data": table, "row": 1, "col": "D"}])  # rejected
brisk.write_sheet_arrow(table, "out.xlsx", blocks=[{"data": table, "row": 1, "col": 3,
                                                    "write_header_row": False}])
# Header style, formats by type and precision, as keywords and in sheet dicts.
brisk.write_sheet_arrow(table, "out.xlsx", header_style={"font": {"bold": True}},
                        dtype_formats={"float": "0.0", "date": "dd/mm/yyyy"}, float_precision=2)
brisk.write_sheets_arrow_to_bytes([{"data": table, "header_style": {"fill": {"pattern": "solid"}},
                                    "dtype_formats": {"integer": "thousands"},
                                    "float_precision": 3}])
# One workbook per group: the options of write_sheet_arrow, each checked as there.
written: List[Tuple[Any, str, int]] = brisk.write_groups(table, "a", Path("{a}.xlsx"), 2,
                                                         auto_width=True, hidden_columns=[1])
brisk.write_groups(table, "a", "{a}.xlsx", freeze_rows="1")  # rejected
brisk.write_groups(table, "a", "{a}.xlsx", filename="out.xlsx")  # rejected
brisk.write_groups(table, 0, "{a}.xlsx")  # rejected
brisk.write_groups(table, "a", "{a}.xlsx", num_threads=None)  # rejected
rows: int = brisk.write_groups(table, "a", "{a}.xlsx")[0][1]  # rejected
