/*
 * Turns the `filename` argument into either encoded path bytes or a borrowed file object. It feeds
 * a finished workbook to such an object's `write` in as many calls as it needs, and turns a
 * WriteError into a raised OSError. The raised class comes from system_error_type, which builds
 * one class per built-in OSError subclass: it has the same name, module brisk, and
 * system_error_text as its __str__. raise_system_error first builds a plain OSError only to learn
 * which built-in subclass the errno selects.
 */
#include "python/output_target.hpp"

#include <cstring>

#include "python/binding.hpp"

namespace brisk::python {

namespace {

// The bytes of a path: a str encoded with the file system encoding and its error handler,
// or the bytes an os.PathLike gave.
bool encode_path(PyObject* fs_path, std::string& out) {
    // PyOS_FSPath gives either a str or bytes, so anything not a str is already the bytes to use
    // and is only borrowed.
    PyRef encoded = PyUnicode_Check(fs_path) ? PyRef::steal(PyUnicode_EncodeFSDefault(fs_path))
                                             : PyRef::borrow(fs_path);
    if (!encoded) return false;
    const char* data = PyBytes_AS_STRING(encoded.get());
    Py_ssize_t size = PyBytes_GET_SIZE(encoded.get());
    // strlen stops at the first NUL, so a length shorter than the byte count means a NUL inside:
    // for b'a\0b' strlen is 1 against a size of 3.
    if (std::strlen(data) != size_t(size)) {
        PyErr_SetString(PyExc_ValueError, "embedded null character in filename");
        return false;
    }
    out.assign(data, size_t(size));
    return true;
}

// Bytes have no __fspath__, so a bytes value is not a path here and, lacking `write`, ends in the
// TypeError.
bool is_path_like(PyObject* value) {
    return PyUnicode_Check(value) ||
           PyObject_HasAttrString(reinterpret_cast<PyObject*>(Py_TYPE(value)), "__fspath__");
}

// The text of a write error about a file: "IO error: " and what OSError's own text says
// after its "[Errno N] ".
PyObject* system_error_text(PyObject*, PyObject* error) {
    PyRef reason = PyRef::steal(PyObject_GetAttrString(error, "strerror"));
    PyRef filename = PyRef::steal(PyObject_GetAttrString(error, "filename"));
    if (!reason || !filename) return nullptr;
    // %S inserts str(reason) and %R the repr of the file name, so the name shows quoted, as in "IO
    // error: <reason>: 'out.xlsx'".
    if (filename.get() == Py_None) return PyUnicode_FromFormat("IO error: %S", reason.get());
    return PyUnicode_FromFormat("IO error: %S: %R", reason.get(), filename.get());
}

// METH_O with no self: once system_error_type wraps it as an instance method, the exception
// instance arrives as the one argument, `error`.
PyMethodDef kSystemErrorText = {"__str__", system_error_text, METH_O, nullptr};

// brisk's subclass of the built-in OSError subclass `base`, made once per base.
PyObject* system_error_type(PyObject* base) {
    // Keyed by the built-in base class, so each base gets one derived class, reused by every later
    // error of that base.
    static PyObject* types = PyDict_New();  // lives as long as the process, as the bases do
    if (!types) return nullptr;
    if (PyObject* known = PyDict_GetItemWithError(types, base)) return known;
    // A null from the lookup without a pending error only means the base is not cached yet.
    if (PyErr_Occurred()) return nullptr;
    PyRef function = PyRef::steal(PyCFunction_New(&kSystemErrorText, nullptr));
    if (!function) return nullptr;
    PyRef method = PyRef::steal(PyInstanceMethod_New(function.get()));
    PyRef name = PyRef::steal(PyObject_GetAttrString(base, "__name__"));
    if (!method || !name) return nullptr;
    // Calls type(name, (base,), {'__str__': method, '__module__': 'brisk'}), so the new class
    // keeps the base's name.
    PyRef type = PyRef::steal(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type),
                                                    "O(O){sOss}", name.get(), base, "__str__",
                                                    method.get(), "__module__", "brisk"));
    if (!type || PyDict_SetItem(types, base, type.get()) < 0) return nullptr;
    return type.get();  // the dict keeps it
}

}  // namespace

bool convert_output_target(PyObject* value, OutputTarget& out) {
    if (is_path_like(value)) {
        PyRef fs_path = PyRef::steal(PyOS_FSPath(value));
        if (!fs_path) return false;
        std::string path;
        if (!encode_path(fs_path.get(), path)) return false;
        out.path = std::move(path);
        return true;
    }
    if (PyObject_HasAttrString(value, "write")) {
        out.file = PyRef::borrow(value);
        return true;
    }
    raise_not_instance(value, "str");
    return false;
}

bool write_to_file_object(PyObject* file, PyObject* bytes) {
    const Py_ssize_t total = PyBytes_GET_SIZE(bytes);
    PyRef view = PyRef::steal(PyMemoryView_FromObject(bytes));
    if (!view) return false;
    // As io.BufferedWriter does with its raw stream: what `write` did not take is offered
    // again, until all is written.
    for (Py_ssize_t done = 0; done < total;) {
        // The first call passes the bytes object itself. Later calls get a memoryview slice of
        // what is left: when 60 of 100 bytes are taken, view[60:100] follows.
        PyRef rest = done == 0 ? PyRef::borrow(bytes)
                               : PyRef::steal(PySequence_GetSlice(view.get(), done, total));
        if (!rest) return false;
        PyRef written = PyRef::steal(PyObject_CallMethod(file, "write", "O", rest.get()));
        if (!written) return false;
        if (written.get() == Py_None) {
            PyErr_Format(PyExc_BlockingIOError,
                         "%R.write() returned None: the file object would block, after %zd of "
                         "%zd bytes",
                         file, done, total);
            return false;
        }
        if (!PyLong_Check(written.get())) {
            PyErr_Format(PyExc_TypeError,
                         "%R.write() returned %.100s, not the int count of "
                         "bytes written",
                         file, Py_TYPE(written.get())->tp_name);
            return false;
        }
        const Py_ssize_t count = PyLong_AsSsize_t(written.get());
        // An int too large for Py_ssize_t is cleared and left as -1, so it fails the range check
        // below and raises the OSError instead.
        if (count == -1 && PyErr_Occurred()) PyErr_Clear();
        if (count <= 0 || count > total - done) {
            PyErr_Format(PyExc_OSError,
                         "%R.write() returned %R for %zd bytes: it should be between 1 and %zd",
                         file, written.get(), total - done, total - done);
            return false;
        }
        done += count;
    }
    return true;
}

void raise_system_error(const WriteError& error) {
    const std::string& text = error.message;
    PyRef reason = PyRef::steal(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
    // A failure here returns with the decoding call's exception pending instead of the OSError.
    if (!reason) return;
    // OSError itself picks the subclass that belongs to the errno.
    PyRef builtin =
        PyRef::steal(PyObject_CallFunction(PyExc_OSError, "iO", error.error_number, reason.get()));
    if (!builtin) return;
    // Only the class of the plain OSError is used; it becomes the base of the brisk class that is
    // raised.
    PyObject* type = system_error_type(reinterpret_cast<PyObject*>(Py_TYPE(builtin.get())));
    if (!type) return;
    PyRef raised;
    if (!error.path) {
        raised = PyRef::steal(PyObject_CallFunction(type, "iO", error.error_number, reason.get()));
    } else {
        PyRef filename = PyRef::steal(PyUnicode_DecodeFSDefaultAndSize(
            error.path->data(), static_cast<Py_ssize_t>(error.path->size())));
        if (!filename) return;
        raised = PyRef::steal(
            PyObject_CallFunction(type, "iOO", error.error_number, reason.get(), filename.get()));
    }
    if (raised) PyErr_SetObject(type, raised.get());
}

}  // namespace brisk::python
