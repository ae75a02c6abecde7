"""Arrow input: every kind of producer, the two capsule forms, and producers that lie."""
import ctypes
import struct
from collections import Counter

import pandas as pd
import polars as pl
import pyarrow as pa
import pytest

import brisk
from conftest import sheet_data, sheet_xml


def cells(data, **options):
    return sheet_data(sheet_xml(brisk.write_sheet_arrow_to_bytes(data, **options)))


# --- real producers -------------------------------------------------------------------------

COLUMNS = {
    "id": [1, 2, 3, 4, 5, 6],
    "name": ["a", "bb", "a text longer than twelve bytes", "", "é", "x & y"],
    "score": [0.5, 1.0, -2.25, 1e20, 3.0, 0.1],
    "kind": ["red", "blue", "red", "red", "green", "blue"],
}


def reference_table():
    return pa.table(COLUMNS)


PRODUCERS = {
    "table": reference_table,
    "record batch": lambda: reference_table().combine_chunks().to_batches()[0],
    "reader of three batches": lambda: pa.RecordBatchReader.from_batches(
        reference_table().schema, reference_table().to_batches(max_chunksize=2)),
    # polars exports its strings as string views and categoricals dictionary-encoded
    "polars": lambda: pl.DataFrame(COLUMNS).with_columns(pl.col("kind").cast(pl.Categorical)),
    # pandas categoricals arrive dictionary-encoded as well
    "pandas": lambda: pd.DataFrame(COLUMNS).astype({"kind": "category"}),
}


@pytest.mark.parametrize("make", PRODUCERS.values(), ids=PRODUCERS.keys())
def test_every_producer_gives_the_same_sheet(make):
    expected = sheet_xml(brisk.write_sheet_arrow_to_bytes(reference_table()))
    assert sheet_xml(brisk.write_sheet_arrow_to_bytes(make())) == expected
    assert cells(make()).startswith(
        '<row r="1"><c r="A1" t="inlineStr"><is><t>id</t></is></c>'
        '<c r="B1" t="inlineStr"><is><t>name</t></is></c>'
        '<c r="C1" t="inlineStr"><is><t>score</t></is></c>'
        '<c r="D1" t="inlineStr"><is><t>kind</t></is></c></row>'
        '<row r="2"><c r="A2"><v>1</v></c><c r="B2" t="inlineStr"><is><t>a</t></is></c>'
        '<c r="C2"><v>0.5</v></c><c r="D2" t="inlineStr"><is><t>red</t></is></c></row>')


@pytest.mark.parametrize("make", [
    lambda: pl.DataFrame({"n": pl.Series([None, None])}),  # exports a validity buffer
    lambda: pd.DataFrame({"n": [None, None]}),
], ids=["polars", "pandas"])
def test_null_columns(make):
    expected = sheet_xml(brisk.write_sheet_arrow_to_bytes(pa.table({"n": pa.nulls(2)})))
    assert sheet_xml(brisk.write_sheet_arrow_to_bytes(make())) == expected


def test_stream_batches_are_written_in_order():
    batches = [pa.record_batch({"n": [first, first + 1]}) for first in (1, 3, 5)]
    reader = pa.RecordBatchReader.from_batches(batches[0].schema, batches)
    assert cells(reader, write_header_row=False) == "".join(
        f'<row r="{n}"><c r="A{n}"><v>{n}</v></c></row>' for n in range(1, 7))


@pytest.mark.parametrize("start, length", [(1, 3), (4, 2), (5, 1)])
def test_slices_show_their_own_rows(start, length):
    table = pa.table({
        "n": pa.array([1, None, 3, 4, 5, 6]),
        "s": pa.array(["a", "b", None, "d", "a much longer text here", "f"]),
        "v": pa.array(["a", "b", "c", "dddddddddddddddd", "e", None], pa.string_view()),
        "d": pa.array(["p", "q", "p", None, "q", "r"]).dictionary_encode(),
        "b": pa.array([True, False, None, True, True, False]),
    })
    batch = table.combine_chunks().to_batches()[0].slice(start, length)
    copy = pa.RecordBatch.from_pylist(batch.to_pylist(), schema=batch.schema)
    assert cells(batch) == cells(copy)
    assert cells(table.slice(start, length)) == cells(copy)


class ArrayAndStream:
    """Offers both forms with different data: only the array form may be read."""

    def __arrow_c_array__(self, requested_schema=None):
        return pa.record_batch({"n": [1]}).__arrow_c_array__()

    def __arrow_c_stream__(self, requested_schema=None):
        return pa.table({"n": [2]}).__arrow_c_stream__()


def test_array_form_comes_first():
    assert cells(ArrayAndStream(), write_header_row=False) == '<row r="1"><c r="A1"><v>1</v></c></row>'


# --- objects that are no Arrow data, and producers that fail ---------------------------------

NEITHER = "Expected object with __arrow_c_array__ or __arrow_c_stream__ method"


@pytest.mark.parametrize("data", [[1, 2], {"n": [1]}, 42, None, "text"])
def test_objects_without_the_interface(data):
    with pytest.raises(ValueError, match=f"^{NEITHER}$"):
        brisk.write_sheet_arrow_to_bytes(data)


MISSING = object()


class Returns:
    def __init__(self, array=MISSING, stream=MISSING):
        if array is not MISSING:
            self.__arrow_c_array__ = lambda: array
        if stream is not MISSING:
            self.__arrow_c_stream__ = lambda: stream


def capsules():
    return pa.record_batch({"n": [1]}).__arrow_c_array__()


@pytest.mark.parametrize("make, error, message", [
    (lambda: Returns(array=list(capsules())), TypeError,
     "Expected __arrow_c_array__ to return a tuple."),
    (lambda: Returns(array=None), TypeError, "Expected __arrow_c_array__ to return a tuple."),
    (lambda: Returns(array=capsules()[:1]), TypeError, "'arrow_schema' capsule"),
    (lambda: Returns(array=capsules()[::-1]), TypeError, "'arrow_schema' capsule"),
    (lambda: Returns(array=(1, 2)), TypeError, "'arrow_schema' capsule"),
    (lambda: Returns(stream=capsules()[1]), TypeError, "'arrow_array_stream' capsule"),
    (lambda: Returns(stream=pa.table({"n": [1]})), TypeError, "'arrow_array_stream' capsule"),
], ids=["list", "array is None", "one capsule", "swapped", "no capsules", "array capsule as stream",
        "no capsule"])
def test_methods_returning_the_wrong_objects(make, error, message):
    with pytest.raises(error) as raised:
        brisk.write_sheet_arrow_to_bytes(make())
    assert message in str(raised.value)


class RaisingLookup:
    @property
    def __arrow_c_array__(self):
        raise RuntimeError("lookup failed")


class RaisingCall:
    def __arrow_c_stream__(self, requested_schema=None):
        raise KeyError("producer failed")


@pytest.mark.parametrize("data, error", [(RaisingLookup(), RuntimeError), (RaisingCall(), KeyError)])
def test_exceptions_of_the_producer_pass_through(data, error):
    with pytest.raises(error):
        brisk.write_sheet_arrow_to_bytes(data)


def failing_reader():
    schema = pa.schema([("n", pa.int64())])

    def batches():
        yield pa.record_batch({"n": [1, 2]})
        raise OSError("disk went away")

    return pa.RecordBatchReader.from_batches(schema, batches())


class Stream:
    def __init__(self, reader):
        self.reader = reader

    def __arrow_c_stream__(self, requested_schema=None):
        return self.reader.__arrow_c_stream__()


def test_stream_failing_at_the_second_batch(tmp_path):
    target = tmp_path / "out.xlsx"
    with pytest.raises(ValueError, match="^Failed to read Arrow data: .*disk went away"):
        brisk.write_sheet_arrow(Stream(failing_reader()), str(target))
    assert not target.exists()


def empty_reader():
    return pa.RecordBatchReader.from_batches(pa.schema([("n", pa.int64())]), [])


def test_empty_stream(tmp_path):
    """One refusal, of one type, in every function."""
    target = tmp_path / "out.xlsx"
    for write in (lambda: brisk.write_sheet_arrow_to_bytes(empty_reader()),
                  lambda: brisk.write_sheet_arrow(empty_reader(), str(target)),
                  lambda: brisk.write_sheets_arrow_to_bytes([{"data": empty_reader()}]),
                  lambda: brisk.write_sheets_arrow([{"data": empty_reader(), "name": "a"}],
                                                   str(target), 1)):
        with pytest.raises(brisk.ValidationError,
                           match="^Validation error: Arrow data is empty$"):
            write()
    assert not target.exists()


# --- hand-made C structures: producers that lie ---------------------------------------------

class ArrowSchema(ctypes.Structure):
    pass


ArrowSchema._fields_ = [
    ("format", ctypes.c_char_p), ("name", ctypes.c_char_p), ("metadata", ctypes.c_char_p),
    ("flags", ctypes.c_int64), ("n_children", ctypes.c_int64),
    ("children", ctypes.POINTER(ctypes.POINTER(ArrowSchema))),
    ("dictionary", ctypes.POINTER(ArrowSchema)),
    ("release", ctypes.c_void_p), ("private_data", ctypes.c_void_p)]


class ArrowArray(ctypes.Structure):
    pass


ArrowArray._fields_ = [
    ("length", ctypes.c_int64), ("null_count", ctypes.c_int64), ("offset", ctypes.c_int64),
    ("n_buffers", ctypes.c_int64), ("n_children", ctypes.c_int64),
    ("buffers", ctypes.POINTER(ctypes.c_void_p)),
    ("children", ctypes.POINTER(ctypes.POINTER(ArrowArray))),
    ("dictionary", ctypes.POINTER(ArrowArray)),
    ("release", ctypes.c_void_p), ("private_data", ctypes.c_void_p)]

GET_SCHEMA = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
GET_NEXT = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
GET_LAST_ERROR = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p)
RELEASE = ctypes.CFUNCTYPE(None, ctypes.c_void_p)


class ArrowArrayStream(ctypes.Structure):
    _fields_ = [("get_schema", GET_SCHEMA), ("get_next", GET_NEXT),
                ("get_last_error", GET_LAST_ERROR), ("release", ctypes.c_void_p),
                ("private_data", ctypes.c_void_p)]


# Capsule names must outlive the capsules.
SCHEMA_NAME, ARRAY_NAME, STREAM_NAME = b"arrow_schema", b"arrow_array", b"arrow_array_stream"

new_capsule = ctypes.pythonapi.PyCapsule_New
new_capsule.restype = ctypes.py_object
new_capsule.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]


class HandMade:
    """C structures built by hand, kept alive here, counting the release calls they get."""

    def __init__(self):
        self.keep = []
        self.released = Counter()  # by private_data: consumers release moved copies
        self.count = 0

        def releaser(kind):
            @RELEASE
            def release(address):
                struct_ = kind.from_address(address)
                self.released[struct_.private_data] += 1
                struct_.release = None
            self.keep.append(release)
            return ctypes.cast(release, ctypes.c_void_p).value

        self.release_schema = releaser(ArrowSchema)
        self.release_array = releaser(ArrowArray)
        self.release_stream = releaser(ArrowArrayStream)

    def schema(self, fmt, name="", children=(), dictionary=None):
        s = ArrowSchema(format=fmt.encode(), name=name.encode(), n_children=len(children),
                        release=self.release_schema, private_data=self.tag())
        if children:
            s.children = (ctypes.POINTER(ArrowSchema) * len(children))(
                *[ctypes.pointer(c) for c in children])
        if dictionary is not None:
            s.dictionary = ctypes.pointer(dictionary)
        self.keep.append(s)
        return s

    def tag(self):
        self.count += 1
        return self.count

    def buffer(self, data):
        if data is None:
            return None
        memory = ctypes.create_string_buffer(data, max(len(data), 1))
        self.keep.append(memory)
        return ctypes.addressof(memory)

    def array(self, length, buffers, children=(), dictionary=None, offset=0, null_count=0):
        a = ArrowArray(length=length, null_count=null_count, offset=offset,
                       n_buffers=len(buffers), n_children=len(children),
                       release=self.release_array, private_data=self.tag())
        a.buffers = (ctypes.c_void_p * max(len(buffers), 1))(*[self.buffer(b) for b in buffers])
        if children:
            a.children = (ctypes.POINTER(ArrowArray) * len(children))(
                *[ctypes.pointer(c) for c in children])
        if dictionary is not None:
            a.dictionary = ctypes.pointer(dictionary)
        self.keep.append(a)
        return a

    def batch(self, column_schema, column_array, length=None):
        """A record batch of one column named "c"."""
        column_schema.name = b"c"
        length = column_array.length if length is None else length
        return (self.schema("+s", children=[column_schema]),
                self.array(length, [None], children=[column_array]))

    def int64_batch(self, values=(10, 20, 30)):
        return self.batch(self.schema("l"),
                          self.array(len(values), [None, struct.pack(f"<{len(values)}q", *values)]))

    def dictionary_batch(self, indices, validity=None, null_count=0):
        values = self.array(2, [None, ints("i", [0, 1, 2]), b"pq"])
        return self.batch(self.schema("c", dictionary=self.schema("u")),
                          self.array(len(indices), [validity, ints("b", indices)],
                                     dictionary=values, null_count=null_count))

    def capsules(self, schema, array):
        return (new_capsule(ctypes.addressof(schema), SCHEMA_NAME, None),
                new_capsule(ctypes.addressof(array), ARRAY_NAME, None))

    def releases_of(self, *structs):
        return [self.released[s.private_data] for s in structs]


def ints(code, values):
    return struct.pack(f"<{len(values)}{code}", *values)


@pytest.fixture
def made():
    return HandMade()


class ArrayProducer:
    def __init__(self, capsules):
        self.capsules = capsules

    def __arrow_c_array__(self, requested_schema=None):
        return self.capsules


def column(batch):
    return batch[1].children[0].contents


def changed(batch, part, **fields):
    """The batch after setting fields of one of its structures."""
    target = {"schema": batch[0], "array": batch[1], "column schema": batch[0].children[0].contents,
              "column": column(batch)}[part]
    for name, value in fields.items():
        setattr(target, name, value)
    return batch


# (id, build a (schema, array) pair from a HandMade, substring of the ValueError message).
# The structure checks have their cases in the C++ importer test; these are the ones that
# show what happens to the capsules and to who owns what: a refused batch, and structures the
# producer has already released, which are never released again.
LIES = [
    ("negative length", lambda m: changed(m.int64_batch(), "array", length=-1), "negative length"),
    ("released column schema",
     lambda m: changed(m.int64_batch(), "column schema", release=None), "released"),
    ("released schema", lambda m: changed(m.int64_batch(), "schema", release=None), "released"),
    ("released array", lambda m: changed(m.int64_batch(), "array", release=None), "released"),
]


@pytest.mark.parametrize("build, message", [lie[1:] for lie in LIES], ids=[lie[0] for lie in LIES])
def test_lying_array_producers_raise(made, build, message):
    schema, array = build(made)
    schema_released = schema.release is not None
    array_released = array.release is not None
    with pytest.raises(ValueError, match="^Invalid Arrow data: ") as raised:
        brisk.write_sheet_arrow_to_bytes(ArrayProducer(made.capsules(schema, array)))
    assert message in str(raised.value)
    # what was handed over is released exactly once; the capsules are left released
    assert made.releases_of(schema, array) == [int(schema_released), int(array_released)]
    assert schema.release is None and array.release is None


@pytest.mark.parametrize("names", [(ARRAY_NAME, ARRAY_NAME), (SCHEMA_NAME, SCHEMA_NAME),
                                   (b"arrow_schema ", ARRAY_NAME), (SCHEMA_NAME, STREAM_NAME)])
def test_wrong_capsule_names(made, names):
    schema, array = made.int64_batch()
    wrong = (new_capsule(ctypes.addressof(schema), names[0], None),
             new_capsule(ctypes.addressof(array), names[1], None))
    made.keep.append(names)
    with pytest.raises(TypeError, match="'arrow_schema' capsule and an 'arrow_array' capsule"):
        brisk.write_sheet_arrow_to_bytes(ArrayProducer(wrong))
    assert made.releases_of(schema, array) == [0, 0]


def test_hand_made_batch_is_read_in_place_and_released_after_the_call(made):
    schema, array = made.int64_batch([10, 20, 30, 40])
    array.offset, array.length = 1, 2  # the struct's window: rows 20 and 30
    assert cells(ArrayProducer(made.capsules(schema, array)), write_header_row=False) == (
        '<row r="1"><c r="A1"><v>20</v></c></row><row r="2"><c r="A2"><v>30</v></c></row>')
    assert made.releases_of(schema, array) == [1, 1]


def test_release_after_a_later_error_keeps_that_error(made):
    # the release callback runs Python code while the OSError is being raised
    schema, array = made.int64_batch()
    with pytest.raises(OSError, match="^Validation error: Sheet name 'a/b' contains invalid chars$"):
        brisk.write_sheet_arrow_to_bytes(ArrayProducer(made.capsules(schema, array)),
                                         sheet_name="a/b")
    assert made.releases_of(schema, array) == [1, 1]


def test_null_dictionary_slots_are_not_checked(made):
    # a null slot's index is never read, so producers may leave anything there
    schema, array = made.dictionary_batch([1, 99, 0], validity=b"\x05", null_count=1)
    assert cells(ArrayProducer(made.capsules(schema, array)), write_header_row=False) == (
        '<row r="1"><c r="A1" t="inlineStr"><is><t>q</t></is></c></row>'
        '<row r="2"><c r="A2"/></row>'
        '<row r="3"><c r="A3" t="inlineStr"><is><t>p</t></is></c></row>')


def test_missing_validity_buffer_means_no_nulls(made):
    schema, array = made.int64_batch([7])
    column((schema, array)).null_count = 1
    assert cells(ArrayProducer(made.capsules(schema, array)), write_header_row=False) == (
        '<row r="1"><c r="A1"><v>7</v></c></row>')


class HandMadeStream:
    """A C stream of hand-made batches; a batch may lie."""

    def __init__(self, made, schema, arrays, error=None):
        self.made = made
        self.error = None if error is None else ctypes.create_string_buffer(error)
        remaining = list(arrays)

        @GET_SCHEMA
        def get_schema(stream, out):
            ctypes.memmove(out, ctypes.addressof(schema), ctypes.sizeof(ArrowSchema))
            schema.release = None
            return 0

        @GET_NEXT
        def get_next(stream, out):
            if not remaining and self.error is not None:
                return 5  # EIO
            if remaining:
                array = remaining.pop(0)
                ctypes.memmove(out, ctypes.addressof(array), ctypes.sizeof(ArrowArray))
                array.release = None
            else:
                ctypes.memset(out, 0, ctypes.sizeof(ArrowArray))
            return 0

        @GET_LAST_ERROR
        def get_last_error(stream):
            return ctypes.addressof(self.error) if self.error is not None else None

        self.stream = ArrowArrayStream(get_schema, get_next, get_last_error, made.release_stream,
                                       made.tag())
        made.keep.extend([get_schema, get_next, get_last_error, self.stream])

    def __arrow_c_stream__(self, requested_schema=None):
        return new_capsule(ctypes.addressof(self.stream), STREAM_NAME, None)


def test_stream_with_a_lying_batch_is_released(made):
    schema, good = made.int64_batch()
    _, bad = made.int64_batch()
    bad.length = -3
    producer = HandMadeStream(made, schema, [good, bad])
    with pytest.raises(ValueError, match="^Failed to read Arrow data: .*negative length"):
        brisk.write_sheet_arrow_to_bytes(producer)
    assert made.releases_of(producer.stream) == [1]
    assert made.released.total() == 4  # stream, schema, both batches (in moved copies)


def test_stream_error_without_text(made):
    schema, good = made.int64_batch()
    producer = HandMadeStream(made, schema, [good], error=b"")
    with pytest.raises(ValueError, match="^Failed to read Arrow data: .*error code 5"):
        brisk.write_sheet_arrow_to_bytes(producer)
    assert made.released.total() == 3
