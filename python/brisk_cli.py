"""brisk's command line: CSV, TSV, Parquet, Arrow IPC/Feather and JSON-lines files into one
.xlsx workbook, one sheet per input.

    brisk sales.csv costs.parquet -o book.xlsx --freeze-header --autofilter

Each input is read in record batches by pyarrow's streaming readers and handed to brisk as a
RecordBatchReader; nothing is converted to Python objects.
"""
import argparse
import os
import sys
import time
from pathlib import Path

# A sheet holds 1,048,576 rows, the first of them the header.
MAX_DATA_ROWS = 1_048_575
DEFAULT_TABLE_STYLE = "TableStyleMedium2"
PARQUET_BATCH_ROWS = 65_536

# Input formats by file extension; --format NAME overrides them.
FORMAT_BY_EXTENSION = {
    ".csv": "csv", ".tsv": "tsv", ".tab": "tsv", ".parquet": "parquet", ".pq": "parquet",
    ".arrow": "arrow", ".feather": "arrow", ".ipc": "arrow", ".arrows": "arrow",
    ".jsonl": "json", ".ndjson": "json", ".json": "json",
}
INPUT_FORMATS = ("csv", "tsv", "parquet", "arrow", "feather", "json", "jsonl")


class InputError(Exception):
    """A bad input: the command ends with status 1 and this one-line message."""


class Progress:
    """One line on stderr that is rewritten in place, shown only on a terminal."""

    def __init__(self, stream):
        self.stream = stream
        self.shown = stream.isatty()

    def update(self, text):
        if self.shown:
            self.stream.write("\r\033[K" + text)
            self.stream.flush()

    def clear(self):
        self.update("")

    def finish(self, text):
        if self.shown:
            self.stream.write("\r\033[K" + text + "\n")
            self.stream.flush()


def batches_of(path, input_format):
    """The record batches of one input file, read one after another."""
    import pyarrow as pa

    if input_format in ("csv", "tsv"):
        import pyarrow.csv as csv
        delimiter = "\t" if input_format == "tsv" else ","
        yield from csv.open_csv(path, parse_options=csv.ParseOptions(delimiter=delimiter))
    elif input_format == "parquet":
        import pyarrow.parquet as pq
        yield from pq.ParquetFile(path).iter_batches(batch_size=PARQUET_BATCH_ROWS)
    elif input_format in ("arrow", "feather"):
        import pyarrow.ipc as ipc
        try:
            reader = ipc.open_file(path)
        except pa.ArrowInvalid:
            # Not the random-access file format: the streaming format, as `.arrows` holds.
            yield from ipc.open_stream(path)
            return
        for index in range(reader.num_record_batches):
            yield reader.get_batch(index)
    else:
        import pyarrow.json as json
        if hasattr(json, "open_json"):
            yield from json.open_json(path)
        else:  # pyarrow before 19 reads JSON lines only whole
            yield from json.read_json(path).to_batches()


def input_format_of(path, chosen):
    if chosen:
        return chosen
    found = FORMAT_BY_EXTENSION.get(Path(path).suffix.lower())
    if found is None:
        raise InputError(f"{path}: unknown input format {Path(path).suffix or '(no extension)'}; "
                         f"name it with --format {{{','.join(INPUT_FORMATS)}}}")
    return found


def read_input(path, input_format, split_rows, progress):
    """All batches of one input, split into runs of at most `split_rows` rows each (one per
    sheet): slices of the batches read, not copies."""
    import pyarrow as pa

    limit = split_rows or MAX_DATA_ROWS
    runs, run, run_rows, rows, schema = [], [], 0, 0, None
    try:
        for batch in batches_of(path, input_format):
            schema = batch.schema
            rows += batch.num_rows
            progress.update(f"reading {path}: {rows:,} rows")
            offset = 0
            while offset < batch.num_rows:
                taken = min(batch.num_rows - offset, limit - run_rows)
                run.append(batch.slice(offset, taken))
                run_rows += taken
                offset += taken
                if run_rows == limit:
                    runs.append(run)
                    run, run_rows = [], 0
            if not split_rows and rows > MAX_DATA_ROWS:
                raise InputError(f"{path}: more than {MAX_DATA_ROWS:,} rows, more than a sheet "
                                 "holds; spread it over several sheets with --split-rows N")
    except (OSError, pa.ArrowException, UnicodeDecodeError) as error:
        raise InputError(f"{path}: cannot be read as {input_format}: "
                         f"{str(error).splitlines()[0] if str(error) else type(error).__name__}")
    progress.finish(f"read {path}: {rows:,} rows")
    if run or not runs:
        if schema is None:
            raise InputError(f"{path}: holds no columns")
        # A sheet needs one batch, even an empty one, to have its header written.
        runs.append(run or [pa.RecordBatch.from_pylist([], schema=schema)])
    return [pa.RecordBatchReader.from_batches(schema, run) for run in runs]


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="brisk",
        description="Write CSV, TSV, Parquet, Arrow IPC/Feather and JSON-lines files to one "
                    ".xlsx workbook, each input a sheet named after its file.")
    parser.add_argument("inputs", nargs="+", metavar="INPUT", help="input files")
    parser.add_argument("-o", "--output", required=True, metavar="OUT.xlsx",
                        help="the workbook to write")
    parser.add_argument("--sheet", action="append", default=[], metavar="NAME",
                        help="sheet name of the next input, in input order (repeatable); "
                             "default: the file's stem")
    parser.add_argument("--format", action="append", default=[], dest="formats",
                        metavar="FORMAT|COLUMN=FORMAT",
                        help=f"the inputs' format ({', '.join(INPUT_FORMATS)}) when their "
                             "extensions do not tell it, or COLUMN=FORMAT: a number format "
                             "('currency', 'date', '0.000', ...) for that column (repeatable)")
    parser.add_argument("--freeze-header", action="store_true",
                        help="keep the header row in view")
    parser.add_argument("--autofilter", action="store_true", help="filter buttons on the header")
    parser.add_argument("--autowidth", action="store_true",
                        help="column widths from the header and the first values")
    parser.add_argument("--table", nargs="?", const=DEFAULT_TABLE_STYLE, metavar="STYLE",
                        help=f"make each sheet an Excel table (style {DEFAULT_TABLE_STYLE} "
                             "unless named; put --table after the inputs or use --table=STYLE)")
    parser.add_argument("--split-rows", type=int, metavar="N",
                        help=f"at most N rows a sheet: a longer input continues on sheets "
                             f"'NAME (2)', 'NAME (3)', ... (N at most {MAX_DATA_ROWS:,})")
    parser.add_argument("--threads", type=int, default=1, metavar="N",
                        help="generate the worksheets on N threads")
    args = parser.parse_args(argv)

    if len(args.sheet) > len(args.inputs):
        parser.error(f"{len(args.sheet)} --sheet names for {len(args.inputs)} inputs")
    if args.split_rows is not None and not 1 <= args.split_rows <= MAX_DATA_ROWS:
        parser.error(f"--split-rows must be between 1 and {MAX_DATA_ROWS:,}")
    if args.threads < 1:
        parser.error("--threads must be at least 1")
    args.input_format, args.column_formats = None, {}
    for value in args.formats:
        column, equals, number_format = value.rpartition("=")
        if equals:
            if not column or not number_format:
                parser.error(f"--format {value}: expected COLUMN=FORMAT")
            args.column_formats[column] = number_format
        elif value.lower() in INPUT_FORMATS:
            args.input_format = value.lower()
        else:
            parser.error(f"--format {value}: not an input format ({', '.join(INPUT_FORMATS)}) "
                         "nor COLUMN=FORMAT")
    return args


def sheet_options(args, position):
    options = {}
    if args.freeze_header:
        options["freeze_rows"] = 1
    if args.autofilter:
        options["auto_filter"] = True
    if args.autowidth:
        options["auto_width"] = True
    if args.column_formats:
        options["column_formats"] = dict(args.column_formats)
    if args.table:
        options["tables"] = [{"name": f"Table{position}", "start_row": 1, "start_col": 0,
                              "style": args.table}]
    return options


def convert(args, progress):
    import brisk

    sheets = []
    for position, path in enumerate(args.inputs):
        name = args.sheet[position] if position < len(args.sheet) else Path(path).stem
        readers = read_input(path, input_format_of(path, args.input_format), args.split_rows,
                             progress)
        for part, reader in enumerate(readers, start=1):
            sheets.append({"data": reader, "name": name if part == 1 else f"{name} ({part})",
                           **sheet_options(args, len(sheets) + 1)})
    count = f"{len(sheets)} sheet{'s' if len(sheets) != 1 else ''}"
    progress.update(f"writing {args.output} ({count})")
    started = time.perf_counter()
    try:
        brisk.write_sheets_arrow(sheets, os.fspath(args.output), args.threads)
    except (OSError, ValueError, TypeError) as error:
        raise InputError(f"{args.output}: {error}")
    progress.finish(f"wrote {args.output} ({count}) "
                    f"in {time.perf_counter() - started:.2f} s")


def main(argv=None):
    args = parse_arguments(argv)
    try:
        import pyarrow  # noqa: F401
    except ImportError:
        print("brisk: the command line needs pyarrow: pip install 'brisk-xlsx[cli]'", file=sys.stderr)
        return 1
    progress = Progress(sys.stderr)
    try:
        convert(args, progress)
    except InputError as error:
        progress.clear()
        print(f"brisk: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
