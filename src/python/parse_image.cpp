#include "python/parse_image.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "python/binding.hpp"
#include "python/dict_lookup.hpp"
#include "python/py_ref.hpp"

namespace brisk::python {

namespace {

// How reading one key ended. Keys are read in a fixed order and the first fault decides.
enum class Step { ok, reject, abort };

// Any ordinary exception (a wrong type, an unreadable file name, a key comparison that
// raised) only rejects the picture; running out of memory or an interrupt ends the call.
Step failure() {
    bool ends_call =
        PyErr_ExceptionMatches(PyExc_MemoryError) || !PyErr_ExceptionMatches(PyExc_Exception);
    return ends_call ? Step::abort : Step::reject;
}

enum class Lookup { found, missing, failed };

Lookup look_up(PyObject* dict, const char* key, PyRef& value) {
    if (!lookup_key(dict, key, value)) return Lookup::failed;
    return value ? Lookup::found : Lookup::missing;
}

// A key without which the picture cannot be placed or named: its absence ends the call.
Step find_required(PyObject* dict, const char* key, PyRef& value) {
    switch (look_up(dict, key, value)) {
        case Lookup::missing: raise_missing_key(key); return Step::abort;
        case Lookup::failed: return failure();
        case Lookup::found: break;
    }
    return Step::ok;
}

Step read_anchor(PyObject* dict, ImageOptions& image) {
    const std::pair<const char*, uint64_t*> keys[] = {{"from_col", &image.from_col},
                                                      {"from_row", &image.from_row},
                                                      {"to_col", &image.to_col},
                                                      {"to_row", &image.to_row}};
    for (const auto& [key, field] : keys) {
        PyRef value;
        if (Step step = find_required(dict, key, value); step != Step::ok) return step;
        if (!convert_count(value.get(), *field)) return failure();
    }
    return Step::ok;
}

// The extension becomes part of an archive entry name, where "/", "\" or ".." would move
// the entry, and a name may not end with a dot; so only ASCII letters and digits pass.
bool plain_extension(std::string_view extension) {
    if (extension.empty()) return false;
    for (char c : extension) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) return false;
    }
    return true;
}

// The text after the last dot of the path's file name, lower-cased; "png" when the name has
// no such dot after its first character, ends with a dot, or the extension is not text.
Step extension_from_path(PyObject* path, std::string& out) {
    out = "png";
    Py_ssize_t length = PyUnicode_GET_LENGTH(path);
    Py_ssize_t slash = PyUnicode_FindChar(path, '/', 0, length, -1);
    Py_ssize_t backslash = PyUnicode_FindChar(path, '\\', 0, length, -1);
    if (slash == -2 || backslash == -2) return failure();
    Py_ssize_t name_start = std::max(slash, backslash) + 1;
    Py_ssize_t dot = PyUnicode_FindChar(path, '.', name_start, length, -1);
    if (dot == -2) return failure();
    if (dot <= name_start || dot == length - 1) return Step::ok;

    PyRef extension = PyRef::steal(PyUnicode_Substring(path, dot + 1, length));
    if (!extension) return failure();
    // A lone surrogate (from an undecodable file name) is not text.
    if (!PyUnicode_AsUTF8AndSize(extension.get(), nullptr)) {
        if (!PyErr_ExceptionMatches(PyExc_UnicodeError)) return failure();
        PyErr_Clear();
        return Step::ok;
    }
    // str.lower, so that letters outside ASCII are lowered as the interpreter does.
    PyRef lowered = PyRef::steal(PyObject_CallMethod(extension.get(), "lower", nullptr));
    if (!lowered) return failure();
    return convert_text(lowered.get(), out) ? Step::ok : failure();
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads the whole file into `out`; errno tells why when it fails.
bool read_whole_file(const char* path, ByteBuffer& out) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) return false;
    struct stat status {};
    if (fstat(fileno(file.get()), &status) == 0 && S_ISREG(status.st_mode))
        out.reserve(size_t(status.st_size) + 1);  // one more byte lets fread see the end
    constexpr size_t kChunk = 1 << 16;
    for (;;) {
        size_t room = out.capacity() - out.size();
        if (room == 0) room = kChunk;
        size_t read = std::fread(out.prepare(room), 1, room, file.get());
        out.commit(read);
        if (read < room) break;
    }
    return !std::ferror(file.get());
}

// Takes the extension from the path and the bytes from the file it names.
Step read_path(PyObject* path, ImageOptions& image) {
    if (!PyUnicode_Check(path)) return Step::reject;
    if (Step step = extension_from_path(path, image.extension); step != Step::ok) return step;
    if (!plain_extension(image.extension)) return Step::reject;

    // The file system's encoding, so that names Python decoded with surrogates round-trip.
    PyRef encoded = PyRef::steal(PyUnicode_EncodeFSDefault(path));
    if (!encoded) return failure();
    const char* name = PyBytes_AS_STRING(encoded.get());
    if (std::strlen(name) != size_t(PyBytes_GET_SIZE(encoded.get()))) return Step::reject;
    if (!read_whole_file(name, image.data)) return Step::reject;
    return Step::ok;
}

// bytes, bytearray, or a sequence (not a str) of integers from 0 to 255.
bool convert_picture_bytes(PyObject* value, ByteBuffer& out) {
    if (PyBytes_Check(value)) {
        out.append(PyBytes_AS_STRING(value), size_t(PyBytes_GET_SIZE(value)));
        return true;
    }
    if (PyByteArray_Check(value)) {
        out.append(PyByteArray_AS_STRING(value), size_t(PyByteArray_GET_SIZE(value)));
        return true;
    }
    PyRef items = convert_sequence(value);
    if (!items) return false;
    Py_ssize_t count = PyList_GET_SIZE(items.get());
    out.reserve(size_t(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
        uint64_t number = 0;
        if (!convert_count(PyList_GET_ITEM(items.get(), i), number)) return false;
        if (number > 255) {
            PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
            return false;
        }
        out.push_back(char(uint8_t(number)));
    }
    return true;
}

// The bytes as given, and the extension as given (not lower-cased).
Step read_data(PyObject* dict, PyObject* data, ImageOptions& image) {
    if (!convert_picture_bytes(data, image.data)) return failure();
    PyRef extension;
    if (Step step = find_required(dict, "extension", extension); step != Step::ok) return step;
    if (!convert_text(extension.get(), image.extension)) return failure();
    return plain_extension(image.extension) ? Step::ok : Step::reject;
}

Step read_image(PyObject* dict, ImageOptions& image) {
    if (Step step = read_anchor(dict, image); step != Step::ok) return step;
    PyRef value;
    switch (look_up(dict, "path", value)) {
        case Lookup::failed: return failure();
        case Lookup::found: return read_path(value.get(), image);
        case Lookup::missing: break;
    }
    switch (look_up(dict, "data", value)) {
        case Lookup::failed: return failure();
        case Lookup::found: return read_data(dict, value.get(), image);
        case Lookup::missing: return Step::reject;  // neither a path nor the bytes
    }
    return Step::reject;
}

}  // namespace

bool parse_image(PyObject* dict, std::optional<ImageOptions>& out) {
    out.reset();
    ImageOptions image;
    switch (read_image(dict, image)) {
        case Step::ok: out = std::move(image); return true;
        case Step::reject: PyErr_Clear(); return true;
        case Step::abort: return false;
    }
    return true;
}

}  // namespace brisk::python
