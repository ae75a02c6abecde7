# Types of the brisk extension module. Installed twice from this one file: as brisk.pyi beside
# the module (editors) and as the stub-only package brisk-stubs (mypy, PEP 561).
from typing import Any, Dict, List, Mapping, Optional, Protocol, Sequence, Tuple, TypedDict, Union

from os import PathLike

from typing_extensions import Literal, TypeAlias, Unpack

__version__: str
__build__: Dict[str, str]
__all__ = [
    "write_sheet",
    "write_sheets",
    "write_sheet_arrow",
    "write_sheets_arrow",
    "write_sheet_arrow_to_bytes",
    "write_sheets_arrow_to_bytes",
    "write_groups",
]

# ---- Arrow data -----------------------------------------------------------------------------

class _ArrowStream(Protocol):
    def __arrow_c_stream__(self, requested_schema: Any = ...) -> object: ...

class _ArrowArray(Protocol):
    def __arrow_c_array__(self, requested_schema: Any = ...) -> Tuple[object, object]: ...

# A pyarrow Table, RecordBatch or RecordBatchReader, a polars or pandas DataFrame: anything
# with the Arrow PyCapsule interface.
ArrowData: TypeAlias = Union[_ArrowStream, _ArrowArray]

# ---- Targets --------------------------------------------------------------------------------

class _BinaryWriter(Protocol):
    def write(self, data: bytes, /) -> object: ...

# Where a workbook goes: a path (str or os.PathLike, as open() takes them) or a writable
# binary file object, which receives the whole workbook in one write.
Target: TypeAlias = Union[str, "PathLike[str]", "PathLike[bytes]", _BinaryWriter]

# ---- Option values --------------------------------------------------------------------------

NumberFormatName: TypeAlias = Literal[
    "integer", "decimal2", "decimal4", "percentage", "percentage_decimal",
    "percentage_integer", "currency", "currency_rounded", "date", "datetime", "time",
    "scientific", "fraction", "fraction_two_digits", "thousands", "general",
]
# A named format, or any Excel format code such as "0.000".
NumberFormat: TypeAlias = Union[NumberFormatName, str]
# Number formats by the type of a column's values (dictionary columns by their values' type).
DtypeFormats = TypedDict(
    "DtypeFormats",
    {"integer": NumberFormat, "float": NumberFormat, "decimal": NumberFormat,
     "date": NumberFormat, "datetime": NumberFormat, "time": NumberFormat,
     "boolean": NumberFormat, "text": NumberFormat},
    total=False,
)
# Characters (15.5), pixels ("150px") or "auto".
ColumnWidth: TypeAlias = Union[float, str]
# Timestamps with a time zone shown as UTC clock times, or as their column's wall-clock time.
TimestampZone: TypeAlias = Literal["utc", "column"]

ChartType: TypeAlias = Literal["column", "bar", "line", "pie", "scatter", "area"]
# (first_row, first_col, last_row, last_col)
CellRange: TypeAlias = Tuple[int, int, int, int]
# (row, col, url, display_text)
Hyperlink: TypeAlias = Tuple[int, int, str, Optional[str]]
# (row, col, formula, cached_value)
Formula: TypeAlias = Tuple[int, int, str, Optional[str]]
# (row, col, text)
HeaderContent: TypeAlias = Tuple[int, int, str]

class Font(TypedDict, total=False):
    bold: bool
    italic: bool
    underline: bool
    size: float
    color: str  # ARGB, "FFC00000"
    name: str

class Fill(TypedDict, total=False):
    pattern: Literal["solid", "gray125", "none"]
    fg_color: str
    bg_color: str

class BorderSide(TypedDict, total=False):
    style: Literal["thin", "medium", "thick", "double", "dotted", "dashed"]
    color: str

class Border(TypedDict, total=False):
    left: BorderSide
    right: BorderSide
    top: BorderSide
    bottom: BorderSide

class Alignment(TypedDict, total=False):
    horizontal: Literal["left", "center", "right", "justify"]
    vertical: Literal["top", "center", "bottom"]
    wrap_text: bool
    text_rotation: int

# The look of a cell: the style of a cell style or of a conditional format.
class CellFormat(TypedDict, total=False):
    font: Font
    fill: Fill
    border: Border
    alignment: Alignment
    number_format: NumberFormat

class _Cell(TypedDict):
    row: int
    col: int

class CellStyle(_Cell, CellFormat):
    pass

class _Block(TypedDict):
    start_row: int
    start_col: int
    end_row: int
    end_col: int

class _ValidationMessages(TypedDict, total=False):
    show_dropdown: bool
    error_title: str
    error_message: str

class ListValidation(_Block, _ValidationMessages):
    type: Literal["list"]
    items: Sequence[str]

class WholeNumberValidation(_Block, _ValidationMessages):
    type: Literal["whole_number", "text_length"]
    min: int
    max: int

class DecimalValidation(_Block, _ValidationMessages):
    type: Literal["decimal"]
    min: float
    max: float

DataValidation: TypeAlias = Union[ListValidation, WholeNumberValidation, DecimalValidation]

class _RuleOptions(TypedDict, total=False):
    priority: int
    style: CellFormat

class CellValueRule(_Block, _RuleOptions):
    rule_type: Literal["cell_value"]
    operator: Literal["greater_than", "less_than", "equal", "not_equal", "between",
                      "greater_than_or_equal", "less_than_or_equal"]
    value: str  # a formula, "900" or "$B$1"

class _Top10Options(_Block, _RuleOptions, total=False):
    bottom: bool

class Top10Rule(_Top10Options):
    rule_type: Literal["top10"]
    rank: int

class _DataBarOptions(_Block, _RuleOptions, total=False):
    show_value: bool

class DataBarRule(_DataBarOptions):
    rule_type: Literal["data_bar"]
    color: str

class _ColorScaleOptions(_Block, _RuleOptions, total=False):
    mid_color: str

class ColorScaleRule(_ColorScaleOptions):
    rule_type: Literal["color_scale"]
    min_color: str
    max_color: str

ConditionalFormat: TypeAlias = Union[CellValueRule, Top10Rule, DataBarRule, ColorScaleRule]

class _TableOptions(TypedDict, total=False):
    end_row: int  # 0 or absent: to the end of the data
    end_col: int
    display_name: str
    style: str  # "TableStyleMedium2"
    show_first_column: bool
    show_last_column: bool
    show_row_stripes: bool
    show_column_stripes: bool

class Table(_TableOptions):
    name: str
    start_row: int
    start_col: int

class _Anchor(TypedDict):
    from_col: int
    from_row: int
    to_col: int
    to_row: int

class _ChartOptions(TypedDict, total=False):
    title: str
    category_col: int
    series_names: Sequence[str]
    show_legend: bool
    x_axis_title: str
    y_axis_title: str
    stacked: bool
    percent_stacked: bool
    show_data_labels: bool
    chart_style: int
    axis_min: float
    axis_max: float
    title_bold: bool
    title_font_size: int  # hundredths of a point
    title_color: str  # "RRGGBB"
    axis_title_bold: bool
    axis_title_font_size: int
    axis_title_color: str
    legend_bold: bool
    legend_font_size: int

class _ChartBase(_Anchor, _ChartOptions):
    chart_type: ChartType

# The data as one (start_row, start_col, end_row, end_col) tuple ...
class ChartOverRange(_ChartBase):
    data_range: CellRange

# ... or as four keys.
class ChartOverBlock(_ChartBase, _Block):
    pass

Chart: TypeAlias = Union[ChartOverRange, ChartOverBlock]

class ImageFromPath(_Anchor):
    path: str

class ImageFromData(_Anchor):
    data: Union[bytes, bytearray, Sequence[int]]
    extension: str

Image: TypeAlias = Union[ImageFromPath, ImageFromData]

class _DataBlockPlace(TypedDict):
    data: ArrowData
    row: int  # the sheet row of its top-left cell, from 1
    col: int  # its column, from 0

# More Arrow data on the sheet, beside or below the main data.
class DataBlock(_DataBlockPlace, total=False):
    write_header_row: bool
    column_formats: Dict[str, NumberFormat]
    header_style: CellFormat  # its header cells' style instead of the sheet's

# ---- Sheet dicts ----------------------------------------------------------------------------

# The options of a sheet dict of write_sheets_arrow and write_sheets_arrow_to_bytes.
class SheetOptions(TypedDict, total=False):
    auto_filter: bool
    freeze_rows: int
    freeze_cols: int
    auto_width: bool
    styled_headers: bool
    write_header_row: bool
    column_widths: Dict[str, ColumnWidth]
    column_formats: Dict[str, NumberFormat]
    merge_cells: List[CellRange]
    data_validations: List[DataValidation]
    hyperlinks: List[Hyperlink]
    row_heights: Dict[int, float]
    cell_styles: List[CellStyle]
    formulas: List[Formula]
    conditional_formats: List[ConditionalFormat]
    tables: List[Table]
    charts: List[Chart]
    images: List[Image]
    gridlines_visible: bool
    zoom_scale: int
    tab_color: str
    default_row_height: float
    hidden_columns: Union[set[int], frozenset[int]]
    hidden_rows: Union[set[int], frozenset[int]]
    right_to_left: bool
    data_start_row: int
    timestamp_zone: TimestampZone
    header_style: CellFormat
    dtype_formats: DtypeFormats
    float_precision: int
    blocks: List[DataBlock]

class _SheetData(TypedDict):
    data: ArrowData

# A sheet of write_sheets_arrow: its name is required.
class ArrowSheet(_SheetData, SheetOptions):
    name: str

# A sheet of write_sheets_arrow_to_bytes: without a name it is "Sheet" and its position.
class ArrowSheetToBytes(_SheetData, SheetOptions, total=False):
    name: str

class _ListSheetColumns(TypedDict):
    columns: Dict[str, List[Any]]

# A sheet of write_sheets: without a name it is "Sheet" and its position.
class ListSheet(_ListSheetColumns, total=False):
    name: str

# The keyword options of write_sheet_arrow, as write_groups takes them for every workbook.
class SheetKeywords(TypedDict, total=False):
    sheet_name: Optional[str]
    auto_filter: bool
    freeze_rows: int
    freeze_cols: int
    auto_width: bool
    styled_headers: bool
    write_header_row: bool
    column_widths: Optional[Mapping[str, ColumnWidth]]
    column_formats: Optional[Mapping[str, NumberFormat]]
    merge_cells: Optional[Sequence[CellRange]]
    data_validations: Optional[Sequence[DataValidation]]
    hyperlinks: Optional[Sequence[Hyperlink]]
    row_heights: Optional[Mapping[int, float]]
    cell_styles: Optional[Sequence[CellStyle]]
    formulas: Optional[Sequence[Formula]]
    conditional_formats: Optional[Sequence[ConditionalFormat]]
    tables: Optional[Sequence[Table]]
    charts: Optional[Sequence[Chart]]
    images: Optional[Sequence[Image]]
    gridlines_visible: bool
    zoom_scale: Optional[int]
    tab_color: Optional[str]
    default_row_height: Optional[float]
    hidden_columns: Optional[Sequence[int]]
    hidden_rows: Optional[Sequence[int]]
    right_to_left: bool
    data_start_row: int
    header_content: Optional[Sequence[HeaderContent]]
    timestamp_zone: TimestampZone
    header_style: Optional[CellFormat]
    dtype_formats: Optional[DtypeFormats]
    float_precision: Optional[int]
    blocks: Optional[Sequence[DataBlock]]
    strict: bool

# ---- The functions --------------------------------------------------------------------------

def write_sheet_arrow(
    arrow_data: ArrowData,
    filename: Target,
    sheet_name: Optional[str] = None,
    auto_filter: bool = False,
    freeze_rows: int = 0,
    freeze_cols: int = 0,
    auto_width: bool = False,
    styled_headers: bool = False,
    write_header_row: bool = True,
    column_widths: Optional[Mapping[str, ColumnWidth]] = None,
    column_formats: Optional[Mapping[str, NumberFormat]] = None,
    merge_cells: Optional[Sequence[CellRange]] = None,
    data_validations: Optional[Sequence[DataValidation]] = None,
    hyperlinks: Optional[Sequence[Hyperlink]] = None,
    row_heights: Optional[Mapping[int, float]] = None,
    cell_styles: Optional[Sequence[CellStyle]] = None,
    formulas: Optional[Sequence[Formula]] = None,
    conditional_formats: Optional[Sequence[ConditionalFormat]] = None,
    tables: Optional[Sequence[Table]] = None,
    charts: Optional[Sequence[Chart]] = None,
    images: Optional[Sequence[Image]] = None,
    gridlines_visible: bool = True,
    zoom_scale: Optional[int] = None,
    tab_color: Optional[str] = None,
    default_row_height: Optional[float] = None,
    hidden_columns: Optional[Sequence[int]] = None,
    hidden_rows: Optional[Sequence[int]] = None,
    right_to_left: bool = False,
    data_start_row: int = 0,
    header_content: Optional[Sequence[HeaderContent]] = None,
    timestamp_zone: TimestampZone = "utc",
    header_style: Optional[CellFormat] = None,
    dtype_formats: Optional[DtypeFormats] = None,
    float_precision: Optional[int] = None,
    blocks: Optional[Sequence[DataBlock]] = None,
    strict: bool = False,
) -> None: ...

def write_sheet_arrow_to_bytes(
    arrow_data: ArrowData,
    sheet_name: Optional[str] = None,
    auto_filter: bool = False,
    freeze_rows: int = 0,
    freeze_cols: int = 0,
    auto_width: bool = False,
    styled_headers: bool = False,
    write_header_row: bool = True,
    column_widths: Optional[Mapping[str, ColumnWidth]] = None,
    column_formats: Optional[Mapping[str, NumberFormat]] = None,
    merge_cells: Optional[Sequence[CellRange]] = None,
    data_validations: Optional[Sequence[DataValidation]] = None,
    hyperlinks: Optional[Sequence[Hyperlink]] = None,
    row_heights: Optional[Mapping[int, float]] = None,
    cell_styles: Optional[Sequence[CellStyle]] = None,
    formulas: Optional[Sequence[Formula]] = None,
    conditional_formats: Optional[Sequence[ConditionalFormat]] = None,
    tables: Optional[Sequence[Table]] = None,
    charts: Optional[Sequence[Chart]] = None,
    images: Optional[Sequence[Image]] = None,
    gridlines_visible: bool = True,
    zoom_scale: Optional[int] = None,
    tab_color: Optional[str] = None,
    default_row_height: Optional[float] = None,
    hidden_columns: Optional[Sequence[int]] = None,
    hidden_rows: Optional[Sequence[int]] = None,
    right_to_left: bool = False,
    data_start_row: int = 0,
    header_content: Optional[Sequence[HeaderContent]] = None,
    timestamp_zone: TimestampZone = "utc",
    header_style: Optional[CellFormat] = None,
    dtype_formats: Optional[DtypeFormats] = None,
    float_precision: Optional[int] = None,
    blocks: Optional[Sequence[DataBlock]] = None,
    strict: bool = False,
) -> bytes: ...

def write_sheets_arrow(
    arrow_sheets: Sequence[ArrowSheet], filename: Target, num_threads: int, strict: bool = False
) -> None: ...
def write_sheets_arrow_to_bytes(
    sheets_data: Sequence[ArrowSheetToBytes], num_threads: int = 1, strict: bool = False
) -> bytes: ...
def write_sheet(
    columns: Mapping[str, List[Any]],
    filename: Target,
    sheet_name: Optional[str] = None,
    charts: Optional[Sequence[Chart]] = None,
    strict: bool = False,
) -> None: ...
def write_sheets(
    sheets_data: Sequence[ListSheet], filename: Target, num_threads: int, strict: bool = False
) -> None: ...

# One workbook per distinct value of `by`: [(value, path, rows)] in the order values first appear.
def write_groups(
    data: ArrowData,
    by: str,
    path_template: Union[str, "PathLike[str]"],
    num_threads: int = 1,
    **sheet_options: Unpack[SheetKeywords],
) -> List[Tuple[Any, str, int]]: ...

# Raised for every refusal ("Validation error: ..."): a ValueError and an OSError at once.
class ValidationError(ValueError, OSError):
    option: Optional[str]
    cell: Optional[str]
    limit: Optional[str]
