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
#include "python/option_reader.hpp"
#include "python/py_ref.hpp"

namespace brisk::python {

namespace {

bool read_anchor(OptionReader& reader, ImageOptions& image) {
    return reader.required("from_col", convert_count, image.from_col) &&
           reader.required("from_row", convert_count, image.from_row) &&
           reader.required("to_col", convert_count, image.to_col) &&
           reader.required("to_row", convert_count, image.to_row);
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
// False with an exception set when the interpreter fails.
bool extension_from_path(PyObject* path, std::string& out) {
    out = "png";
    Py_ssize_t length = PyUnicode_GET_LENGTH(path);
    Py_ssize_t slash = PyUnicode_FindChar(path, '/', 0, length, -1);
    Py_ssize_t backslash = PyUnicode_FindChar(path, '\\', 0, length, -1);
    if (slash == -2 || backslash == -2) return false;
    Py_ssize_t name_start = std::max(slash, backslash) + 1;
    Py_ssize_t dot = PyUnicode_FindChar(path, '.', name_start, length, -1);
    if (dot == -2) return false;
    if (dot <= name_start || dot == length - 1) return true;

    PyRef extension = PyRef::steal(PyUnicode_Substring(path, dot + 1, length));
    if (!extension) return false;
    // A lone surrogate (from an undecodable file name) is not text.
    if (!PyUnicode_AsUTF8AndSize(extension.get(), nullptr)) {
        if (!PyErr_ExceptionMatches(PyExc_UnicodeError)) return false;
        PyErr_Clear();
        return true;
    }
    // str.lower, so that letters outside ASCII are lowered as the interpreter does.
    PyRef lowered = PyRef::steal(PyObject_CallMethod(extension.get(), "lower", nullptr));
    return lowered && convert_text(lowered.get(), out);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads the whole file into `out`; errno tells why when it fails.
bool read_whole_file(const char* path, ByteBuffer& out) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) return false;
    struct stat status{};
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
bool read_path(OptionReader& reader, PyObject* path, ImageOptions& image) {
    if (!PyUnicode_Check(path)) return reader.reject();
    if (!extension_from_path(path, image.extension)) return reader.fail();
    if (!plain_extension(image.extension)) return reader.reject();

    // The file system's encoding, so that names Python decoded with surrogates round-trip.
    PyRef encoded = PyRef::steal(PyUnicode_EncodeFSDefault(path));
    if (!encoded) return reader.fail();
    const char* name = PyBytes_AS_STRING(encoded.get());
    if (std::strlen(name) != size_t(PyBytes_GET_SIZE(encoded.get()))) return reader.reject();
    return read_whole_file(name, image.data) || reader.reject();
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
            raise_out_of_range();
            return false;
        }
        out.push_back(char(uint8_t(number)));
    }
    return true;
}

// The bytes as given, and the extension lower-cased like one taken from a path: the media
// part's name and its content type then agree with those of every other picture of the type.
bool read_data(OptionReader& reader, PyObject* data, ImageOptions& image) {
    if (!convert_picture_bytes(data, image.data)) return reader.fail();
    if (!reader.required("extension", convert_text, image.extension)) return false;
    if (!plain_extension(image.extension)) return reader.reject();
    // A plain extension holds ASCII letters and digits only.
    for (char& c : image.extension)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return true;
}

// The picture comes from `path` when it is given, else from `data`; with neither the dict is
// rejected.
bool read_image(OptionReader& reader, ImageOptions& image) {
    if (!read_anchor(reader, image)) return false;
    if (PyRef path = reader.find("path")) return read_path(reader, path.get(), image);
    if (!reader.reading()) return false;
    if (PyRef data = reader.find("data")) return read_data(reader, data.get(), image);
    return reader.reading() && reader.reject();
}

}  // namespace

bool parse_image(PyObject* dict, std::optional<ImageOptions>& out) {
    OptionReader reader(dict, "picture", OptionReader::SearchError::Rejects);
    ImageOptions image;
    read_image(reader, image);
    return reader.finish(image, out);
}

}  // namespace brisk::python
