"""brisk's command line: CSV, TSV, Parquet, Arrow IPC/Feather and JSON-lines files into one
.xlsx workbook, one sheet per input, or one input into a workbook per group of rows.

    brisk sales.csv costs.parquet -o book.xlsx --freeze-header --autofilter
    brisk sales.csv --group-by region -o 'by-region/{region}.xlsx'

Each input is read in record batches by pyarrow's streaming readers and handed to brisk as one
lazy RecordBatchReader per sheet, read as brisk writes: no input is held whole, and nothing is
converted to Python objects.
"""
import argparse
import codecs
import contextlib
import os
import sys
import threading
import time
from pathlib import Path

# A sheet holds 1,048,576 rows, the first of them the header.
MAX_DATA_ROWS = 1_048_575
DEFAULT_TABLE_STYLE = "TableStyleMedium2"
PARQUET_BATCH_ROWS = 65_536
# What is read at a time when a text input is searched for its first line that is not text.
DECODE_CHUNK_BYTES = 1 << 20

# Input formats by file extension; --format NAME overrides them.
FORMAT_BY_EXTENSION = {
    ".csv": "csv", ".tsv": "tsv", ".tab": "tsv", ".parquet": "parquet", ".pq": "parquet",
    ".arrow": "arrow", ".feather": "arrow", ".ipc": "arrow", ".arrows": "arrow",
    ".jsonl": "json", ".ndjson": "json", ".json": "json",
}
INPUT_FORMATS = ("csv", "tsv", "parquet", "arrow", "feather", "json", "jsonl")
# The formats that are text in an encoding (--encoding); the others hold typed columns.
TEXT_FORMATS = ("csv", "tsv", "json", "jsonl")
STANDARD_OUTPUT = "-"


class InputError(Exception):
    """A bad input: the command ends with status 1 and this one-line message."""


class Progress:
    """One line on stderr that is rewritten in place, shown only on a terminal."""

    def __init__(self, stream):
        self.stream = stream
        self.shown = stream.isatty()
        # Inputs are read as brisk pulls their batches, on its threads.
        self.lock = threading.Lock()

    def update(self, text):
        self.show("\r\033[K" + text)

    def clear(self):
        self.update("")

    def finish(self, text):
        self.show("\r\033[K" + text + "\n")

    def show(self, text):
        if self.shown:
            with self.lock:
                self.stream.write(text)
                self.stream.flush()


def opened_input(path, input_format, text_columns, counted_column=None):
    """The columns of one input file, an iterator over its record batches, read one after
    another, and its row count when the format tells it without a read (else None). Text
    inputs are UTF-8 here; `text_columns` are read as text where the format allows (CSV, TSV)
    and cast to text later otherwise. A CSV or TSV read only to count its rows converts
    `counted_column` alone, as bytes, which no value can fail."""
    import pyarrow as pa

    if input_format in ("csv", "tsv"):
        import pyarrow.csv as csv
        if counted_column is None:
            convert_options = csv.ConvertOptions(
                column_types={column: pa.string() for column in text_columns})
        else:
            convert_options = csv.ConvertOptions(include_columns=[counted_column],
                                                 column_types={counted_column: pa.binary()})
        reader = csv.open_csv(
            path, parse_options=csv.ParseOptions(delimiter="\t" if input_format == "tsv" else ","),
            convert_options=convert_options)
        return reader.schema, reader, None
    if input_format == "parquet":
        import pyarrow.parquet as pq
        parquet = pq.ParquetFile(path)
        return (parquet.schema_arrow, parquet.iter_batches(batch_size=PARQUET_BATCH_ROWS),
                parquet.metadata.num_rows)
    if input_format in ("arrow", "feather"):
        import pyarrow.ipc as ipc
        try:
            reader = ipc.open_file(path)
        except pa.ArrowInvalid:
            # Not the random-access file format: the streaming format, as `.arrows` holds.
            reader = ipc.open_stream(path)
            return reader.schema, reader, None
        return (reader.schema, (reader.get_batch(index)
                                for index in range(reader.num_record_batches)),
                reader.count_rows())
    import pyarrow.json as json
    if hasattr(json, "open_json"):
        reader = json.open_json(path)
        return reader.schema, reader, None
    table = json.read_json(path)  # before pyarrow 19: whole
    return table.schema, iter(table.to_batches()), table.num_rows


def utf8_copy(path, encoding):
    """A temporary UTF-8 copy of a text input in another encoding, made on this thread: pyarrow
    decodes other encodings with Python's codecs on its reader threads, and a reader thread
    still reading ahead when the interpreter shuts down ends the process."""
    import tempfile

    decoder = codecs.getincrementaldecoder(encoding)()
    copy = tempfile.NamedTemporaryFile(prefix="brisk-", suffix=Path(path).suffix)
    try:
        with open(path, "rb") as file:
            for chunk in iter(lambda: file.read(DECODE_CHUNK_BYTES), b""):
                copy.write(decoder.decode(chunk).encode("utf-8", "surrogatepass"))
        copy.write(decoder.decode(b"", final=True).encode("utf-8", "surrogatepass"))
        copy.flush()
    except BaseException:
        copy.close()
        raise
    return copy


def is_utf8(encoding):
    return codecs.lookup(encoding).name == "utf-8"


def first_undecodable_line(path, encoding):
    """The number of the first line of a file holding bytes that are not text in `encoding`,
    and why, or None when the whole file is text."""
    decoder = codecs.getincrementaldecoder(encoding)()
    line = 1
    with open(path, "rb") as file:
        for chunk in iter(lambda: file.read(DECODE_CHUNK_BYTES), b""):
            state = decoder.getstate()
            try:
                line += decoder.decode(chunk).count("\n")
                continue
            except UnicodeError:
                decoder.setstate(state)
            # Again byte by byte, to reach the line of the first bad byte.
            for byte in chunk:
                try:
                    line += decoder.decode(bytes((byte,))).count("\n")
                except UnicodeError as error:
                    return line, decoding_failure(error)
        try:
            decoder.decode(b"", final=True)
        except UnicodeError as error:
            return line, decoding_failure(error)
    return None


def decoding_failure(error):
    # A UnicodeDecodeError says why in `reason`; a codec may raise a plain UnicodeError.
    return getattr(error, "reason", None) or str(error)


def not_text_error(path, encoding, otherwise):
    """The error for an input that is not text in its encoding, naming the first bad line;
    `otherwise` is the message when no line is found bad."""
    try:
        found = first_undecodable_line(path, encoding)
    except OSError:  # not a file that can be read at all: `otherwise` says why
        found = None
    if found is None:
        return InputError(f"{path}: {otherwise}")
    line, reason = found
    return InputError(f"{path}: line {line} is not valid {encoding} ({reason}); "
                      "name the file's encoding with --encoding NAME")


def checked_text(path, encoding, batch):
    """A batch of a text input, refused when a column holds what is not text: pyarrow types a
    CSV column with invalid UTF-8 as binary and lets it through JSON strings unchecked."""
    import pyarrow as pa

    for field in batch.schema:
        if pa.types.is_binary(field.type) or pa.types.is_large_binary(field.type):
            raise not_text_error(path, encoding, f"column {field.name!r} is not text")
    try:
        batch.validate(full=True)
    except pa.ArrowInvalid as error:
        raise not_text_error(path, encoding, str(error))
    return batch


def writable_batch(batch, text_columns):
    """The batch with each column in a form brisk writes: nested values as their JSON text,
    dictionaries decoded, and `text_columns` as text."""
    import pyarrow as pa
    from brisk_cli_json import is_nested, is_text, json_text

    fields, columns = [], []
    for field, column in zip(batch.schema, batch.columns):
        written = column
        if is_nested(written.type):
            written = json_text(written)
        if pa.types.is_dictionary(written.type):
            written = written.dictionary_decode()
        if field.name in text_columns and not is_text(written.type):
            written = written.cast(pa.string())
        fields.append(field if written is column else pa.field(field.name, written.type))
        columns.append(written)
    if all(written is column for written, column in zip(columns, batch.columns)):
        return batch
    return pa.RecordBatch.from_arrays(columns, schema=pa.schema(fields, batch.schema.metadata))


def empty_batch(schema):
    # Not RecordBatch.from_pylist, which loads pandas (some 40 MiB).
    import pyarrow as pa

    return pa.RecordBatch.from_arrays([pa.nulls(0, field.type) for field in schema],
                                      schema=schema)


def input_format_of(path, chosen):
    if chosen:
        return chosen
    found = FORMAT_BY_EXTENSION.get(Path(path).suffix.lower())
    if found is None:
        raise InputError(f"{path}: unknown input format {Path(path).suffix or '(no extension)'}; "
                         f"name it with --format {{{','.join(INPUT_FORMATS)}}}")
    return found


class Input:
    """One input file, opened: its path, format, columns, the batches still to read and its
    row count where the format tells it."""

    def __init__(self, path, args):
        import pyarrow as pa

        self.path = path
        self.format = input_format_of(path, args.input_format)
        self.encoding = args.encoding if self.format in TEXT_FORMATS else None
        self.text_columns = args.text_columns
        self.utf8_copy = None
        self.read_path = path
        try:
            if self.encoding is not None and not is_utf8(self.encoding):
                self.utf8_copy = utf8_copy(path, self.encoding)
                self.read_path = self.utf8_copy.name
            self.schema, self.batches, self.known_rows = opened_input(
                self.read_path, self.format, args.text_columns)
        except (OSError, pa.ArrowException, UnicodeError) as error:
            self.close()
            raise self.read_error(error)
        # The columns as brisk is told them before the first batch is read.
        self.written_schema = writable_batch(empty_batch(self.schema), self.text_columns).schema

    def close(self):
        if self.utf8_copy is not None:
            self.utf8_copy.close()
            self.utf8_copy = None

    def read_error(self, error):
        text = str(error).splitlines()[0] if str(error) else type(error).__name__
        otherwise = f"cannot be read as {self.format}: {text}"
        if self.encoding is not None:
            return not_text_error(self.path, self.encoding, otherwise)
        return InputError(f"{self.path}: {otherwise}")

    def row_count(self, progress):
        """The number of rows: as the format tells it, else counted in a pass of its own that
        keeps no batch."""
        import pyarrow as pa

        if self.known_rows is not None:
            return self.known_rows
        rows = 0
        try:
            _, batches, _ = opened_input(self.read_path, self.format, (),
                                         counted_column=self.schema.names[0])
            for batch in batches:
                rows += batch.num_rows
                progress.update(f"counting the rows of {self.path}: {rows:,}")
        except (OSError, pa.ArrowException, UnicodeError) as error:
            raise self.read_error(error)
        # The memory pyarrow's parser threads freed goes back to the system before the write.
        pa.default_memory_pool().release_unused()
        return rows

    def written_batches(self, progress):
        """The batches in the form brisk writes, read as they are asked for."""
        import pyarrow as pa

        rows = 0
        try:
            for batch in self.batches:
                if self.encoding is not None:
                    batch = checked_text(self.path, self.encoding, batch)
                rows += batch.num_rows
                progress.update(f"reading {self.path}: {rows:,} rows")
                yield writable_batch(batch, self.text_columns)
        except (OSError, pa.ArrowException, UnicodeError) as error:
            raise self.read_error(error)
        progress.finish(f"read {self.path}: {rows:,} rows")


def check_named_columns(args, inputs):
    """Refuses a --format COLUMN=... or --text COLUMN naming a column of no input."""
    columns = list(dict.fromkeys(name for one in inputs for name in one.schema.names))
    named = [(f"--format {column}={number_format}", column)
             for column, number_format in args.column_formats.items()]
    named += [(f"--text {column}", column) for column in args.text_columns]
    if args.group_by is not None:
        named.append((f"--group-by {args.group_by}", args.group_by))
    for option, column in named:
        if column not in columns:
            raise InputError(f"{option}: no input has a column {column!r}; the columns are "
                             f"{', '.join(map(repr, columns))}")


def too_many_rows(path):
    return InputError(f"{path}: more than {MAX_DATA_ROWS:,} rows, more than a sheet holds; "
                      "spread it over several sheets with --split-rows N")


class PullErrors:
    """The first error raised while brisk pulled a batch of an input. brisk sees it only as a
    failed stream; the command raises it itself once brisk's call has failed."""

    def __init__(self):
        self.first = None
        self.lock = threading.Lock()

    def remember(self, error):
        with self.lock:
            if self.first is None:
                self.first = error

    def raise_first(self, cause):
        if self.first is not None:
            raise self.first from cause


class EarlierSheetStopped(Exception):
    """A sheet whose turn never comes: the sheet before it stopped short of its rows, which
    fails the call for a reason of its own."""


class InputRows:
    """One input's rows, dealt to its sheets in order: each sheet takes its rows as slices of
    the batches read, never copies, and a sheet pulled on another thread while an earlier one
    still takes its rows waits its turn. The generation pool starts sheets in order, so the
    earlier sheet is always being pulled."""

    def __init__(self, source, split_rows, progress):
        self.source = source
        self.split_rows = split_rows
        self.batches = source.written_batches(progress)
        self.rest = None  # what the last sheet left of the last batch read
        self.turn = 1  # the sheet whose rows come next
        self.stopped = False
        self.turn_changed = threading.Condition()

    def sheet_batches(self, part, limit, is_last, errors):
        """The batches of sheet `part` (from 1): the next `limit` rows; the last sheet also
        fails when rows are left after its own. A sheet that gets no row gets an empty batch,
        which carries its header."""
        passed = False
        try:
            self.wait_for_turn(part)
            rows = 0
            while rows < limit:
                batch = self.next_rows(limit - rows)
                if batch is None:
                    break
                rows += batch.num_rows
                if rows == limit and not is_last:
                    self.pass_turn(part)  # the next sheet may read while these rows are written
                    passed = True
                yield batch
            if is_last and self.next_rows(1) is not None:
                raise self.rows_past_the_last_sheet()
            if not passed:
                self.pass_turn(part)
                passed = True
            if not rows:
                yield empty_batch(self.source.written_schema)
        except (GeneratorExit, EarlierSheetStopped):
            raise
        except BaseException as error:
            errors.remember(error)
            raise
        finally:
            if not passed:  # brisk stopped pulling this sheet, or reading it failed
                self.stop()

    def wait_for_turn(self, part):
        with self.turn_changed:
            self.turn_changed.wait_for(lambda: self.turn == part or self.stopped)
            if self.stopped:
                raise EarlierSheetStopped(f"{self.source.path}: sheet {part} of it is not "
                                          "written, as an earlier one stopped")

    def pass_turn(self, part):
        with self.turn_changed:
            self.turn = part + 1
            self.turn_changed.notify_all()

    def stop(self):
        with self.turn_changed:
            self.stopped = True
            self.turn_changed.notify_all()

    def next_rows(self, most):
        """The next at most `most` rows, or None at the end of the input."""
        while self.rest is None:
            batch = next(self.batches, None)
            if batch is None:
                return None
            if not batch.schema.equals(self.source.written_schema):
                # brisk reads a batch's buffers as the stream's columns say.
                raise InputError(f"{self.source.path}: its columns change part-way, from "
                                 f"{self.source.written_schema} to {batch.schema}")
            if batch.num_rows:
                self.rest = batch
        taken = self.rest
        if taken.num_rows > most:
            taken, self.rest = taken.slice(0, most), taken.slice(most)
        else:
            self.rest = None
        return taken

    def rows_past_the_last_sheet(self):
        if not self.split_rows:
            return too_many_rows(self.source.path)
        return InputError(f"{self.source.path}: more rows than counted before the write; it "
                          "changed while being read")


class SheetStream:
    """A sheet's rows for brisk: the reader is made when brisk asks for the stream and handed
    over whole, keeping no reference here, so that brisk letting the stream go (the sheet written
    or failed) closes its generator at once, and with it the sheet's turn."""

    def __init__(self, schema, batches):
        self.schema = schema
        self.batches = batches

    def __arrow_c_stream__(self, requested_schema=None):
        import pyarrow as pa

        batches, self.batches = self.batches, None
        return pa.RecordBatchReader.from_batches(self.schema, batches).__arrow_c_stream__(
            requested_schema)


def input_sheets(source, name, split_rows, errors, progress):
    """The sheets one input fills, as (name, reader) pairs: one sheet, or with `split_rows`
    as many as its rows need; each reader reads its share of the rows as brisk pulls it."""
    if not source.schema.names:
        raise InputError(f"{source.path}: holds no columns")
    if split_rows:
        count = max(1, -(-source.row_count(progress) // split_rows))
    elif (source.known_rows or 0) > MAX_DATA_ROWS:
        raise too_many_rows(source.path)
    else:
        count = 1
    rows = InputRows(source, split_rows, progress)
    return [(name if part == 1 else f"{name} ({part})",
             SheetStream(source.written_schema,
                         rows.sheet_batches(part, split_rows or MAX_DATA_ROWS, part == count,
                                            errors)))
            for part in range(1, count + 1)]


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="brisk",
        description="Write CSV, TSV, Parquet, Arrow IPC/Feather and JSON-lines files to one "
                    ".xlsx workbook, each input a sheet named after its file.")
    parser.add_argument("inputs", nargs="+", metavar="INPUT", help="input files")
    parser.add_argument("-o", "--output", required=True, metavar="OUT.xlsx",
                        help="the workbook to write; - writes it to standard output")
    parser.add_argument("--sheet", action="append", default=[], metavar="NAME",
                        help="sheet name of the next input, in input order (repeatable); "
                             "default: the file's stem")
    parser.add_argument("--format", action="append", default=[], dest="formats",
                        metavar="FORMAT|COLUMN=FORMAT",
                        help=f"the inputs' format ({', '.join(INPUT_FORMATS)}) when their "
                             "extensions do not tell it, or COLUMN=FORMAT: a number format "
                             "('currency', 'date', '0.000', ...) for that column (repeatable)")
    parser.add_argument("--encoding", default="utf-8", metavar="NAME",
                        help="the encoding of the CSV, TSV and JSON-lines inputs (utf-8 unless "
                             "named: latin-1, cp1252, utf-16, ...)")
    parser.add_argument("--text", action="append", default=[], dest="text_columns",
                        metavar="COLUMN",
                        help="keep this column as text, as read: ZIP codes such as 00501, ids "
                             "(repeatable)")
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
    parser.add_argument("--group-by", metavar="COLUMN",
                        help="one workbook per distinct value of COLUMN, written N at a time "
                             "(--threads): -o names them with {COLUMN} in its path, "
                             "'out/{COLUMN}.xlsx'; one input only")
    args = parser.parse_args(argv)

    if len(args.sheet) > len(args.inputs):
        parser.error(f"{len(args.sheet)} --sheet names for {len(args.inputs)} inputs")
    if args.split_rows is not None and not 1 <= args.split_rows <= MAX_DATA_ROWS:
        parser.error(f"--split-rows must be between 1 and {MAX_DATA_ROWS:,}")
    if args.threads < 1:
        parser.error("--threads must be at least 1")
    if args.group_by is not None:
        check_group_arguments(parser, args)
    try:
        codecs.lookup(args.encoding)
    except LookupError:
        parser.error(f"--encoding {args.encoding}: not an encoding Python knows")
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


def check_group_arguments(parser, args):
    """Refuses what --group-by cannot do: its workbooks come from one input, each named by its
    group's value, and a group is one sheet."""
    option = f"--group-by {args.group_by}"
    if len(args.inputs) > 1:
        parser.error(f"{option}: takes one input, not {len(args.inputs)}")
    if args.output == STANDARD_OUTPUT:
        parser.error(f"{option}: writes a workbook per group, which -o - cannot hold")
    if args.split_rows is not None:
        parser.error(f"{option}: a group is one sheet, which --split-rows cannot spread")
    if "{" + args.group_by + "}" not in args.output:
        parser.error(f"{option}: -o {args.output} does not hold {{{args.group_by}}}, where each "
                     "group's value goes")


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
    to_standard_output = args.output == STANDARD_OUTPUT
    if to_standard_output and sys.stdout.isatty():
        raise InputError("-o -: standard output is a terminal, not a place for a workbook; "
                         "redirect it to a file or a pipe")
    with contextlib.ExitStack() as open_inputs:
        inputs = []
        for path in args.inputs:
            inputs.append(Input(path, args))
            open_inputs.callback(inputs[-1].close)
        if args.group_by is not None:
            write_group_workbooks(args, inputs[0], progress)
        else:
            write_workbook(args, inputs, to_standard_output, progress)


def write_workbook(args, inputs, to_standard_output, progress):
    import brisk

    check_named_columns(args, inputs)
    errors = PullErrors()
    sheets = []
    for position, source in enumerate(inputs):
        name = args.sheet[position] if position < len(args.sheet) else Path(source.path).stem
        for sheet_name, reader in input_sheets(source, name, args.split_rows, errors, progress):
            sheets.append({"data": reader, "name": sheet_name,
                           **sheet_options(args, len(sheets) + 1)})
    count = f"{len(sheets)} sheet{'s' if len(sheets) != 1 else ''}"
    output_name = "standard output" if to_standard_output else args.output
    progress.update(f"writing {output_name} ({count})")
    started = time.perf_counter()
    try:
        if to_standard_output:
            brisk.write_sheets_arrow(sheets, sys.stdout.buffer, args.threads)
            sys.stdout.buffer.flush()
        else:
            brisk.write_sheets_arrow(sheets, os.fspath(args.output), args.threads)
    except Exception as error:
        errors.raise_first(error)
        if isinstance(error, (OSError, ValueError, TypeError)):
            raise InputError(f"{output_name}: {error}")
        raise
    progress.finish(f"wrote {output_name} ({count}) "
                    f"in {time.perf_counter() - started:.2f} s")


def write_group_workbooks(args, source, progress):
    """--group-by: the input read whole, then one workbook per group by brisk.write_groups."""
    import brisk
    import pyarrow as pa

    check_named_columns(args, [source])
    table = pa.Table.from_batches(list(source.written_batches(progress)),
                                  schema=source.written_schema)
    progress.update(f"writing a workbook per {args.group_by} of {source.path} "
                    f"({table.num_rows:,} rows)")
    name = args.sheet[0] if args.sheet else Path(source.path).stem
    try:
        written = brisk.write_groups(table, args.group_by, args.output,
                                     args.threads, sheet_name=name, **sheet_options(args, 1))
    except (OSError, ValueError, TypeError) as error:
        # A failed group's note names it.
        raise InputError("; ".join([f"{args.output}: {error}", *getattr(error, "__notes__", ())]))
    for _, path, group_rows in written:
        progress.finish(f"wrote {path} ({group_rows:,} row{'s' if group_rows != 1 else ''})")


def main(argv=None):
    args = parse_arguments(argv)
    try:
        import pyarrow  # noqa: F401
    except ImportError:
        print("brisk: the command line needs pyarrow: pip install 'brisk-xlsx[cli]'",
              file=sys.stderr)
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
