#include "python/arrow_input.hpp"

#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "arrow/import.hpp"
#include "model/result.hpp"
#include "python/py_ref.hpp"

namespace brisk::python {
namespace {

// Producers' texts need not be valid UTF-8; the message still has to be a str.
void raise_value_error(const std::string& text) {
    PyRef message =
        PyRef::steal(PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "replace"));
    if (message) PyErr_SetObject(PyExc_ValueError, message.get());
}

// The attribute `name` of `obj`, in `method` when present. False when looking it up raised
// anything but AttributeError.
bool find_method(PyObject* obj, const char* name, PyRef& method) {
    method = PyRef::steal(PyObject_GetAttrString(obj, name));
    if (method) return true;
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    PyErr_Clear();
    return true;
}

bool import_array_form(PyObject* result, arrow::BatchList& out) {
    if (!PyTuple_Check(result)) {
        PyErr_SetString(PyExc_TypeError, "Expected __arrow_c_array__ to return a tuple.");
        return false;
    }
    if (PyTuple_GET_SIZE(result) != 2 ||
        !PyCapsule_IsValid(PyTuple_GET_ITEM(result, 0), "arrow_schema") ||
        !PyCapsule_IsValid(PyTuple_GET_ITEM(result, 1), "arrow_array")) {
        PyErr_SetString(PyExc_TypeError,
                        "Expected __arrow_c_array__ to return a tuple of an 'arrow_schema' "
                        "capsule and an 'arrow_array' capsule.");
        return false;
    }
    auto* schema_in = static_cast<ArrowSchema*>(
        PyCapsule_GetPointer(PyTuple_GET_ITEM(result, 0), "arrow_schema"));
    auto* array_in =
        static_cast<ArrowArray*>(PyCapsule_GetPointer(PyTuple_GET_ITEM(result, 1), "arrow_array"));

    // The structures move out of the capsules, which are left released.
    ArrowSchema schema = *schema_in;
    schema_in->release = nullptr;
    ArrowArray array = *array_in;
    array_in->release = nullptr;

    Result<arrow::RecordBatch> batch = arrow::import_record_batch(&schema, &array);
    if (!batch) {
        raise_value_error("Invalid Arrow data: " + batch.error().message);
        return false;
    }
    out.push_back(std::move(batch.value()));
    return true;
}

// Moves the stream out of the capsule __arrow_c_stream__ returned, leaving it released.
bool take_stream(PyObject* result, ArrowArrayStream& stream) {
    if (!PyCapsule_IsValid(result, "arrow_array_stream")) {
        PyErr_SetString(PyExc_TypeError,
                        "Expected __arrow_c_stream__ to return an 'arrow_array_stream' capsule.");
        return false;
    }
    auto* stream_in =
        static_cast<ArrowArrayStream*>(PyCapsule_GetPointer(result, "arrow_array_stream"));
    stream = *stream_in;
    stream_in->release = nullptr;
    return true;
}

bool import_stream_form(PyObject* result, arrow::BatchList& out) {
    ArrowArrayStream stream;
    if (!take_stream(result, stream)) return false;
    Result<arrow::BatchList> batches = arrow::read_stream(&stream);
    if (!batches) {
        raise_value_error("Failed to read Arrow data: " + batches.error().message);
        return false;
    }
    for (arrow::RecordBatch& batch : batches.value()) out.push_back(std::move(batch));
    return true;
}

// Calls the method with no arguments and imports what it returns.
bool call_and_import(PyObject* method, bool (*import)(PyObject*, arrow::BatchList&),
                     arrow::BatchList& out) {
    PyRef result = PyRef::steal(PyObject_CallNoArgs(method));
    return result && import(result.get(), out);
}

// Sets a pending Python exception aside for the guard's lifetime. Producers' release callbacks
// may run Python code, which must not find (and swallow) an exception being raised.
class ExceptionAside {
public:
#if PY_VERSION_HEX >= 0x030C0000
    ExceptionAside() : pending_(PyErr_GetRaisedException()) {}
    ~ExceptionAside() { PyErr_SetRaisedException(pending_); }

private:
    PyObject* pending_;
#else
    ExceptionAside() { PyErr_Fetch(&type_, &value_, &traceback_); }
    ~ExceptionAside() { PyErr_Restore(type_, value_, traceback_); }

private:
    PyObject* type_;
    PyObject* value_;
    PyObject* traceback_;
#endif
};

// Whether this thread holds the GIL: a streamed sheet's batches are also released by the
// threads that write it, which have no thread state of their own (and PyGILState_Check()
// says yes whenever it cannot tell).
bool holds_gil() { return PyGILState_GetThisThreadState() != nullptr && PyGILState_Check(); }

void release_aside(std::shared_ptr<void>* owner) {
    if (!holds_gil()) {
        delete owner;
        return;
    }
    ExceptionAside aside;
    delete owner;
}

// The last reference to a batch (or a stream) often goes while the caller raises an error.
void guard_owner(std::shared_ptr<void>& owner) {
    auto* inner = new std::shared_ptr<void>(std::move(owner));
    owner = std::shared_ptr<void>(inner, release_aside);
}

void guard_release(arrow::RecordBatch& batch) { guard_owner(batch.owner); }

constexpr const char* kNotArrow =
    "Expected object with __arrow_c_array__ or __arrow_c_stream__ method";

bool read_batches(PyObject* obj, arrow::BatchList& out) {
    PyRef method;
    if (!find_method(obj, "__arrow_c_array__", method)) return false;
    if (method) return call_and_import(method.get(), import_array_form, out);
    if (!find_method(obj, "__arrow_c_stream__", method)) return false;
    if (method) return call_and_import(method.get(), import_stream_form, out);
    PyErr_SetString(PyExc_ValueError, kNotArrow);
    return false;
}

// The sheet data of a stream: its schema now, the batches as the sheet is written.
std::unique_ptr<xml::ArrowSheetColumns> open_stream_data(PyObject* result) {
    ArrowArrayStream stream;
    if (!take_stream(result, stream)) return nullptr;
    Result<arrow::BatchStream> opened = arrow::BatchStream::open(&stream, guard_owner);
    if (!opened) {
        raise_value_error("Failed to read Arrow data: " + opened.error().message);
        return nullptr;
    }
    return std::make_unique<xml::ArrowSheetColumns>(std::move(opened.value()));
}

// The array form, when the object offers it, is one batch read now.
std::unique_ptr<xml::ArrowSheetColumns> read_sheet_data(PyObject* obj, bool whole) {
    if (whole) {
        arrow::BatchList batches;
        if (!read_arrow_batches(obj, batches)) return nullptr;
        return std::make_unique<xml::ArrowSheetColumns>(std::move(batches));
    }
    PyRef method;
    if (!find_method(obj, "__arrow_c_array__", method)) return nullptr;
    if (method) {
        arrow::BatchList batches;
        if (!call_and_import(method.get(), import_array_form, batches)) return nullptr;
        guard_release(batches.front());
        return std::make_unique<xml::ArrowSheetColumns>(std::move(batches));
    }
    if (!find_method(obj, "__arrow_c_stream__", method)) return nullptr;
    if (method) {
        PyRef result = PyRef::steal(PyObject_CallNoArgs(method.get()));
        return result ? open_stream_data(result.get()) : nullptr;
    }
    PyErr_SetString(PyExc_ValueError, kNotArrow);
    return nullptr;
}

}  // namespace

std::unique_ptr<xml::ArrowSheetColumns> read_arrow_sheet_data(PyObject* obj, bool whole) {
    try {
        return read_sheet_data(obj, whole);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    }
    return nullptr;
}

bool read_arrow_batches(PyObject* obj, arrow::BatchList& out) {
    const size_t kept = out.size();
    bool ok = false;
    try {
        ok = read_batches(obj, out);
        if (ok) {
            for (size_t k = kept; k < out.size(); ++k) guard_release(out[k]);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        ok = false;
        PyErr_SetString(PyExc_RuntimeError, error.what());
    }
    if (!ok) {
        // Batches read before the failure go now, while the GIL is held.
        ExceptionAside aside;
        out.erase(out.begin() + std::ptrdiff_t(kept), out.end());
    }
    return ok;
}

}  // namespace brisk::python
