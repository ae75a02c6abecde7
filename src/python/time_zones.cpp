#include "python/time_zones.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "python/py_ref.hpp"

namespace brisk::python {

namespace {

using ZonePointer = std::shared_ptr<const xml::TimeZone>;

PyRef import(const char* module) { return PyRef::steal(PyImport_ImportModule(module)); }

// `function(argument)` of a module or object, by name.
PyRef call(PyObject* owner, const char* function, PyObject* argument) {
    PyRef callable = PyRef::steal(PyObject_GetAttrString(owner, function));
    if (!callable) return {};
    return PyRef::steal(PyObject_CallOneArg(callable.get(), argument));
}

// The bytes of the zone's TZif file where zoneinfo looks for it: each folder of
// zoneinfo.TZPATH, then the tzdata package. Null without an exception when there is none.
PyRef tzif_bytes(PyObject* zoneinfo, PyObject* key) {
    PyRef folders = PyRef::steal(PyObject_GetAttrString(zoneinfo, "TZPATH"));
    PyRef paths = import("os.path");
    PyRef pathlib = import("pathlib");
    if (!folders || !paths || !pathlib) return {};
    PyRef folder_list = PyRef::steal(PySequence_List(folders.get()));
    if (!folder_list) return {};
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(folder_list.get()); ++i) {
        PyRef path = PyRef::steal(PyObject_CallMethod(paths.get(), "join", "OO",
                                                      PyList_GET_ITEM(folder_list.get(), i), key));
        PyRef is_file = path ? call(paths.get(), "isfile", path.get()) : PyRef();
        if (!is_file) return {};
        if (is_file.get() != Py_True) continue;
        PyRef file = call(pathlib.get(), "Path", path.get());
        return file ? PyRef::steal(PyObject_CallMethod(file.get(), "read_bytes", nullptr))
                    : PyRef();
    }
    PyRef resources = import("importlib.resources");
    if (!resources) return {};
    PyRef resource =
        PyRef::steal(PyObject_CallMethod(resources.get(), "files", "s", "tzdata.zoneinfo"));
    if (!resource) {
        if (PyErr_ExceptionMatches(PyExc_ModuleNotFoundError)) PyErr_Clear();
        return {};
    }
    PyRef parts = PyRef::steal(PyObject_CallMethod(key, "split", "s", "/"));
    if (!parts) return {};
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(parts.get()); ++i) {
        resource = call(resource.get(), "joinpath", PyList_GET_ITEM(parts.get(), i));
        if (!resource) return {};
    }
    PyRef bytes = PyRef::steal(PyObject_CallMethod(resource.get(), "read_bytes", nullptr));
    if (!bytes && PyErr_ExceptionMatches(PyExc_OSError)) PyErr_Clear();
    return bytes;
}

void raise_unknown_zone(std::string_view column, std::string_view zone) {
    PyErr_Format(PyExc_ValueError, "column '%.200s' has the time zone '%.200s', which is not known",
                 std::string(column).c_str(), std::string(zone).c_str());
}

// The zone named `name`; null with ValueError when zoneinfo does not know it. ZoneInfo
// itself checks the name first, so that no name can lead the file lookup out of the tz folders.
ZonePointer load_zone(std::string_view column, const std::string& name) {
    if (std::optional<xml::TimeZone> fixed = xml::TimeZone::from_offset_text(name))
        return std::make_shared<const xml::TimeZone>(*fixed);
    PyRef zoneinfo = import("zoneinfo");
    if (!zoneinfo) return nullptr;
    PyRef key = PyRef::steal(PyUnicode_DecodeUTF8(name.data(), Py_ssize_t(name.size()), nullptr));
    PyRef known = key ? call(zoneinfo.get(), "ZoneInfo", key.get()) : PyRef();
    if (!known) {
        // Only what says "no such zone" becomes the message; an interrupt or a lack of
        // memory stays as it is.
        if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError))
            return nullptr;
        PyErr_Clear();
        raise_unknown_zone(column, name);
        return nullptr;
    }
    PyRef bytes = tzif_bytes(zoneinfo.get(), key.get());
    if (!bytes) {
        if (!PyErr_Occurred()) raise_unknown_zone(column, name);
        return nullptr;
    }
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) != 0) return nullptr;
    std::optional<xml::TimeZone> zone =
        xml::TimeZone::from_tzif(std::string_view(data, size_t(size)));
    if (!zone) {
        raise_unknown_zone(column, name);
        return nullptr;
    }
    return std::make_shared<const xml::TimeZone>(std::move(*zone));
}

// Each timestamp column of `data` that names a zone gets that zone's offsets.
bool apply_zones(xml::ArrowSheetColumns& data) {
    std::map<std::string, ZonePointer> loaded;
    std::vector<ZonePointer> zones(data.column_count());
    bool any = false;
    for (size_t c = 0; c < zones.size(); ++c) {
        const std::string name(data.column_time_zone(c));
        if (name.empty()) continue;
        auto found = loaded.find(name);
        if (found == loaded.end()) {
            ZonePointer zone = load_zone(data.column_name(c), name);
            if (!zone) return false;
            found = loaded.emplace(name, std::move(zone)).first;
        }
        zones[c] = found->second;
        any = true;
    }
    if (any) data.use_time_zones(std::move(zones));
    return true;
}

}  // namespace

bool apply_timestamp_zone(const SheetOptions& options, xml::ArrowSheetColumns& data) {
    if (options.timestamp_zone != TimestampZone::Column) return true;
    // The blocks show their timestamps as the main data does.
    for (const DataBlock& block : options.blocks)
        if (!apply_zones(*block.data)) return false;
    return apply_zones(data);
}

}  // namespace brisk::python
