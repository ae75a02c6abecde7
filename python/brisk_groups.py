"""brisk.write_groups: one workbook per distinct value of a column.

The input is read once into a pyarrow Table and the column's dictionary codes are sorted once
(stably); each group's slice of that order is `take`n from the table only when its workbook is
written, so that no more than the groups being written are copied, and goes to
brisk.write_sheet_arrow. No value of the data becomes a Python object, only the distinct values
of the column do. brisk writes with the interpreter lock released, and pyarrow takes without it,
so the groups' workbooks are written in parallel on a pool of threads.
"""
import errno
import operator
import os
import re

# What a group's value may not bring into a path: separators and control characters.
UNSAFE_CHARACTERS = re.compile(r"[/\\\x00-\x1f\x7f]")
NULL_NAME = "null"


def write_groups(data, by, path_template, num_threads=1, **sheet_options):
    """brisk.write_groups, whose help text (module.cpp) says what it takes, refuses and
    returns, and how a value stands in a path."""
    import brisk

    by = checked_text("by", by)
    template = checked_template(path_template)
    threads = checked_thread_count(num_threads)
    check_option_names(brisk, sheet_options)
    placeholder = "{" + by + "}"
    if placeholder not in template:
        raise ValueError(f"path_template {template!r} does not hold {placeholder!r}, where each "
                         "group's value goes")
    table = read_table(data)
    if by not in table.column_names:
        raise ValueError(f"by={by!r}: the data has no such column; its columns are "
                         f"{', '.join(map(repr, table.column_names))}")
    # A sheet of no rows written to bytes: what brisk refuses in the options, it refuses here,
    # before any file is written.
    brisk.write_sheet_arrow_to_bytes(empty_batch(table.schema), **sheet_options)

    groups = grouped(table, by)
    paths = group_paths(groups, template, placeholder)
    check_folders(paths)
    write_workbooks(brisk, groups, paths, threads, sheet_options)
    return [(group.value, path, group.row_count) for group, path in zip(groups, paths)]


class Group:
    """One distinct value and the indices of its rows in the table, in input order."""

    def __init__(self, value, table, indices):
        self.value = value
        self.table = table
        self.indices = indices
        self.row_count = len(indices)

    def rows(self):
        return self.table.take(self.indices)


def checked_text(name, value):
    if not isinstance(value, str):
        raise TypeError(f"argument '{name}': '{type(value).__name__}' object is not an instance "
                        "of 'str'")
    return value


def checked_template(path_template):
    if isinstance(path_template, os.PathLike):
        path_template = os.fspath(path_template)
    return checked_text("path_template", path_template)


def checked_thread_count(num_threads):
    if isinstance(num_threads, bool):
        raise TypeError("argument 'num_threads': 'bool' object is not an instance of 'int'")
    try:
        threads = operator.index(num_threads)
    except TypeError as error:
        raise TypeError(f"argument 'num_threads': {error}") from error
    if threads < 1:
        raise ValueError(f"num_threads must be at least 1, not {threads}")
    return threads


def check_option_names(brisk, sheet_options):
    known = {name for name, _, _, _ in brisk._sheet_options} | {"strict"}
    for name in sheet_options:
        if name not in known:
            raise TypeError(f"write_groups() got an unexpected keyword argument '{name}'")


def read_table(data):
    """The data as one pyarrow Table, read once; a Table is taken as it is."""
    try:
        import pyarrow as pa
    except ImportError as error:
        raise ImportError("brisk.write_groups needs pyarrow: pip install pyarrow") from error
    if not (hasattr(data, "__arrow_c_stream__") or hasattr(data, "__arrow_c_array__")):
        raise ValueError("Expected object with __arrow_c_array__ or __arrow_c_stream__ method")
    try:
        return pa.table(data)
    except pa.ArrowException as error:
        raise ValueError(f"Failed to read Arrow data: {error}") from error


def empty_batch(schema):
    import pyarrow as pa

    # An empty table has one empty chunk a column (from_pylist has no converter for some types).
    columns = [column.chunk(0) for column in schema.empty_table().columns]
    return pa.RecordBatch.from_arrays(columns, schema=schema)


def grouped(table, by):
    """The groups of the table by the column's values, in the order the values first appear."""
    import pyarrow as pa
    import pyarrow.compute as pc

    # View types are cast first: `take` has no kernel for them, and `dictionary_encode` drops
    # the null of a string_view column from its dictionary.
    table = takeable(table)
    column = table.column(by)
    if pa.types.is_dictionary(column.type):
        column = column.cast(column.type.value_type)
    try:
        # Codes count the distinct values in the order they first appear; null is one of them.
        codes = pc.dictionary_encode(column.combine_chunks(), null_encoding="encode")
    except pa.ArrowNotImplementedError as error:
        raise ValueError(f"by={by!r}: a column of type {column.type} cannot be grouped by") \
            from error
    counts = [0] * len(codes.dictionary)
    for entry in pc.value_counts(codes.indices).to_pylist():
        counts[entry["values"]] = entry["counts"]
    # The sort is stable: each group keeps its rows' order.
    in_groups = pc.sort_indices(codes.indices)
    # A take from many chunks costs several times one from a single chunk.
    if any(column.num_chunks > 1 for column in table.columns):
        table = table.combine_chunks()
    groups, offset = [], 0
    for value, count in zip(codes.dictionary.to_pylist(), counts):
        groups.append(Group(value, table, in_groups.slice(offset, count)))
        offset += count
    return groups


def takeable(table):
    """The table with view columns (string_view and binary_view, as polars gives text, also in
    lists, structs and dictionaries) cast to their large forms: the same values in types that
    pyarrow's kernels all take."""
    for index, field in enumerate(table.schema):
        wanted = without_views(field.type)
        if wanted != field.type:
            table = table.set_column(index, field.with_type(wanted),
                                     table.column(index).cast(wanted))
    return table


def without_views(data_type):
    import pyarrow as pa

    types = pa.types
    if types.is_string_view(data_type):
        return pa.large_string()
    if types.is_binary_view(data_type):
        return pa.large_binary()
    if types.is_list(data_type) or types.is_large_list(data_type) or \
            types.is_fixed_size_list(data_type):
        value_field = data_type.value_field
        value_field = value_field.with_type(without_views(value_field.type))
        if types.is_fixed_size_list(data_type):
            return pa.list_(value_field, data_type.list_size)
        return (pa.list_ if types.is_list(data_type) else pa.large_list)(value_field)
    if types.is_map(data_type):
        return pa.map_(data_type.key_field.with_type(without_views(data_type.key_type)),
                       data_type.item_field.with_type(without_views(data_type.item_type)),
                       data_type.keys_sorted)
    if types.is_dictionary(data_type):
        return pa.dictionary(data_type.index_type, without_views(data_type.value_type),
                             data_type.ordered)
    if types.is_struct(data_type):
        return pa.struct([field.with_type(without_views(field.type)) for field in data_type])
    return data_type


def file_name_part(value):
    """The text a group's value stands as in a path (the rule of write_groups' help)."""
    if value is None:
        return NULL_NAME
    text = value.decode("utf-8", "backslashreplace") if isinstance(value, bytes) else str(value)
    text = UNSAFE_CHARACTERS.sub("_", text).replace("..", "__")
    return "_" if text in ("", ".") else text


def group_paths(groups, template, placeholder):
    """Each group's path; a name that two values come to is refused."""
    paths, owners = [], {}
    for group in groups:
        name = file_name_part(group.value)
        if name in owners:
            raise ValueError(f"the group values {owners[name]!r} and {group.value!r} both come "
                             f"to the name {name!r} in the path; the workbook of one would "
                             "replace the other's")
        owners[name] = group.value
        paths.append(template.replace(placeholder, name))
    return paths


def check_folders(paths):
    """Every path's folder exists, and its file name is not longer than that folder allows."""
    checked = {}
    for path in paths:
        folder, file_name = os.path.split(path)
        folder = folder or os.curdir
        if folder not in checked:
            if not os.path.isdir(folder):
                code = errno.ENOTDIR if os.path.exists(folder) else errno.ENOENT
                raise OSError(code, f"{os.strerror(code)}: the folder of {path!r}", folder)
            checked[folder] = os.pathconf(folder, "PC_NAME_MAX")
        if len(os.fsencode(file_name)) > checked[folder]:
            raise ValueError(f"the file name of {path!r} is longer than the {checked[folder]} "
                             "bytes its folder allows")


def write_workbooks(brisk, groups, paths, threads, sheet_options):
    """Writes each group's workbook, on `threads` threads; the first failure stops the rest."""
    def write(index):
        try:
            brisk.write_sheet_arrow(groups[index].rows(), paths[index], **sheet_options)
        except Exception as error:
            note_group(error, groups[index], paths[index])
            raise

    # The largest groups first, so that no long write starts last.
    order = sorted(range(len(groups)), key=lambda index: -groups[index].row_count)
    if threads == 1 or len(groups) < 2:
        for index in order:
            write(index)
        return
    from concurrent.futures import FIRST_EXCEPTION, ThreadPoolExecutor, wait

    with ThreadPoolExecutor(max_workers=min(threads, len(groups)),
                            thread_name_prefix="brisk-groups") as pool:
        futures = [pool.submit(write, index) for index in order]
        try:
            wait(futures, return_when=FIRST_EXCEPTION)
        finally:
            # On a failure or an interrupt nothing new begins; the writes under way end.
            for future in futures:
                future.cancel()
    for future in futures:
        if not future.cancelled() and future.exception() is not None:
            raise future.exception()


def note_group(error, group, path):
    if hasattr(error, "add_note"):  # Python 3.11 and later
        error.add_note(f"writing the group {group.value!r} to {path!r}")
