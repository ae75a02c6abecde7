"""Nested Arrow columns (lists, structs, maps) as the JSON text of each value, for the command
line: a worksheet cell holds no list, so such a column is written as text.

The text is built a whole array at a time with pyarrow's compute functions; only leaves of
kinds pyarrow cannot turn into text (durations, intervals, bytes that are not UTF-8, ...) go
through Python values one by one. The JSON is compact ("[1,2]", '{"a":1}'); a NaN or an
infinity is null, as JSON has neither; dates and times are strings.
"""
import json

import pyarrow as pa
import pyarrow.compute as pc

# The escapes of characters below U+0020 that JSON has short forms for.
SHORT_ESCAPES = {"\b": "\\b", "\t": "\\t", "\n": "\\n", "\f": "\\f", "\r": "\\r"}


def is_nested(data_type):
    return (pa.types.is_nested(data_type)
            or pa.types.is_dictionary(data_type) and is_nested(data_type.value_type))


def json_text(array):
    """The JSON text of each value of `array`, a string array; a null value stays null."""
    return pc.if_else(array.is_valid(), json_of(array), pa.scalar(None, pa.string()))


def json_of(array):
    """The JSON text of each value, "null" for a null one."""
    data_type = array.type
    if pa.types.is_dictionary(data_type):
        return json_of(array.dictionary_decode())
    if pa.types.is_map(data_type):  # as the list of its entries: pyarrow flattens no map
        entry_type = pa.struct([data_type.key_field, data_type.item_field])
        text = object_of_entries(array.cast(pa.list_(entry_type)))
    elif is_list_like(data_type):
        text = joined_in(array, json_of(array.flatten()), "[", "]")
    elif pa.types.is_struct(data_type):
        text = object_of_fields(array)
    else:
        text = leaf_json_of(array)
    return pc.fill_null(text, "null")


def is_list_like(data_type):
    """Lists of every form: plain, large, fixed-size and the list views."""
    return pa.types.is_nested(data_type) and not (
        pa.types.is_struct(data_type) or pa.types.is_map(data_type)
        or pa.types.is_union(data_type))


def joined_in(lists, items_text, opening, closing):
    """Each list's items' texts joined by commas between `opening` and `closing`; `items_text`
    holds the texts of all items of all valid lists, one after another (as `flatten` gives)."""
    lengths = pc.fill_null(pc.list_value_length(lists), 0).cast(pa.int64())
    offsets = pa.concat_arrays([pa.array([0], pa.int64()), pc.cumulative_sum(lengths)])
    joined = pc.binary_join(pa.LargeListArray.from_arrays(offsets, items_text), ",")
    text = pc.binary_join_element_wise(opening, joined, closing, "")
    return pc.if_else(lists.is_valid(), text, pa.scalar(None, pa.string()))


def object_of_fields(structs):
    data_type = structs.type
    if data_type.num_fields == 0:
        text = pa.repeat(pa.scalar("{}"), len(structs))
    else:
        pieces = []
        for index in range(data_type.num_fields):
            name = json.dumps(data_type.field(index).name, ensure_ascii=False)
            pieces += [("{" if index == 0 else ",") + name + ":", json_of(structs.field(index))]
        text = pc.binary_join_element_wise(*pieces, "}", "")
    return pc.if_else(structs.is_valid(), text, pa.scalar(None, pa.string()))


def object_of_entries(entry_lists):
    """Each list of (key, value) entries as a JSON object; keys that are not text become the
    strings of their JSON."""
    entries = entry_lists.flatten()
    keys, values = entries.field(0), entries.field(1)
    key_text = json_of(keys) if is_text(keys.type) else quoted(json_of(keys))
    entry_text = pc.binary_join_element_wise(key_text, json_of(values), ":")
    return joined_in(entry_lists, entry_text, "{", "}")


def is_text(data_type):
    return (pa.types.is_string(data_type) or pa.types.is_large_string(data_type)
            or pa.types.is_string_view(data_type))


def leaf_json_of(array):
    data_type = array.type
    if pa.types.is_null(data_type):
        return pa.repeat(pa.scalar("null"), len(array))
    if pa.types.is_boolean(data_type) or pa.types.is_integer(data_type) \
            or pa.types.is_decimal(data_type):
        return array.cast(pa.string())
    if pa.types.is_floating(data_type):
        if pa.types.is_float16(data_type):
            array = array.cast(pa.float32())
        return pc.if_else(pc.is_finite(array), array.cast(pa.string()), "null")
    if is_text(data_type) or pa.types.is_temporal(data_type) and not \
            (pa.types.is_duration(data_type) or pa.types.is_interval(data_type)):
        return quoted(array.cast(pa.string()))
    if pa.types.is_binary(data_type) or pa.types.is_large_binary(data_type):
        try:
            return quoted(array.cast(pa.string()))
        except pa.ArrowInvalid:  # not UTF-8: escaped below, byte by byte
            pass
    return pa.array([json.dumps(value, ensure_ascii=False, default=python_value_text)
                     for value in array.to_pylist()], pa.string())


def python_value_text(value):
    """The text of a leaf value JSON has no form for."""
    if isinstance(value, bytes):
        return value.decode("utf-8", "backslashreplace")
    return str(value)


def quoted(text):
    """Each text as a JSON string."""
    escaped = pc.replace_substring(pc.replace_substring(text, "\\", "\\\\"), '"', '\\"')
    if pc.any(pc.match_substring_regex(escaped, r"[\x00-\x1f]")).as_py():
        for code in range(0x20):
            character = chr(code)
            escaped = pc.replace_substring(escaped, character,
                                           SHORT_ESCAPES.get(character, f"\\u{code:04x}"))
    return pc.binary_join_element_wise('"', escaped, '"', "")
