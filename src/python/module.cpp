// The extension module `brisk`: its seven functions, how each binds and converts its
// arguments, and how the work's outcome comes back to Python.
#include <Python.h>

#include <array>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "arrow/record_batch.hpp"
#include "model/byte_buffer.hpp"
#include "model/result.hpp"
#include "model/sheet_options.hpp"
#include "package/deflate.hpp"
#include "package/workbook_pipeline.hpp"
#include "python/arrow_input.hpp"
#include "python/arrow_sheets.hpp"
#include "python/binding.hpp"
#include "python/list_columns.hpp"
#include "python/option_reader.hpp"
#include "python/options.hpp"
#include "python/output_target.hpp"
#include "python/parse_chart.hpp"
#include "python/py_ref.hpp"
#include "python/strict_checks.hpp"
#include "python/time_zones.hpp"
#include "xml/arrow_sheet_columns.hpp"
#include "xml/list_sheet_columns.hpp"

namespace brisk::python {
namespace {

// ---- Documentation ------------------------------------------------------------------------
// The first line is the text signature the interpreter shows for the function.

// The single-sheet functions' signature lines and help texts list the options of the one
// option table; they are made once, at the first import.
std::string sheet_options_signature(std::string_view function, std::string_view leading) {
    std::string text(function);
    text += "(";
    text += leading;
    for (const SheetOptionDoc& option : kSheetOptionDocs) {
        text += ", ";
        text += option.name;
        text += "=";
        text += option.default_text;
    }
    text += ", strict=False)\n--\n\n";
    return text;
}

const std::string& write_sheet_arrow_doc() {
    static const std::string doc = [] {
        std::string text = sheet_options_signature("write_sheet_arrow", "arrow_data, filename");
        text +=
            "Write Arrow data to an Excel file with advanced formatting options.\n"
            "\n"
            "Args:\n"
            "    arrow_data: a pyarrow Table, RecordBatch or RecordBatchReader, a polars or pandas "
            "DataFrame, or any object with __arrow_c_array__ or __arrow_c_stream__\n"
            "    filename (str, os.PathLike or binary file object): Output file path or file";
        for (const SheetOptionDoc& option : kSheetOptionDocs) {
            text += "\n    ";
            text += option.name;
            text += " ";
            text += option.help;
        }
        text +=
            "\n    strict (bool): Raise ValueError for anything that would otherwise be ignored";
        return text;
    }();
    return doc;
}

const std::string& write_sheet_arrow_to_bytes_doc() {
    static const std::string doc =
        sheet_options_signature("write_sheet_arrow_to_bytes", "arrow_data") +
        "Write Arrow data to Excel bytes (in-memory, no file I/O).\n"
        "Returns bytes that can be directly base64 encoded or sent over HTTP.";
    return doc;
}

constexpr const char kWriteSheetsArrowDoc[] =
    "write_sheets_arrow(arrow_sheets, filename, num_threads, strict=False)\n--\n\n"
    "Write multiple Arrow tables to Excel with parallel processing.\n"
    "\n"
    "Args:\n"
    "    arrow_sheets (list[dict]): List of dicts with keys: data, name, and optional "
    "formatting params\n"
    "    filename (str): Output file path\n"
    "    num_threads (int): Number of parallel threads for XML generation\n"
    "    strict (bool): Raise ValueError for anything that would otherwise be ignored";

constexpr const char kWriteSheetsArrowToBytesDoc[] =
    "write_sheets_arrow_to_bytes(sheets_data, num_threads=1, strict=False)\n--\n\n"
    "Write multiple sheets to Excel bytes (in-memory, no file I/O).";

constexpr const char kWriteSheetDoc[] =
    "write_sheet(columns, filename, sheet_name=None, charts=None, strict=False)\n--\n\n"
    "Write dict-based data to Excel.\n"
    "\n"
    "Args:\n"
    "    columns (dict): Dictionary of column_name -> list of values\n"
    "    filename (str): Output file path\n"
    "    sheet_name (str, optional): Sheet name\n"
    "    charts (list[dict], optional): Chart definitions\n"
    "    strict (bool): Raise ValueError for anything that would otherwise be ignored";

constexpr const char kWriteSheetsDoc[] =
    "write_sheets(sheets_data, filename, num_threads, strict=False)\n--\n\n";

constexpr const char kWriteGroupsDoc[] =
    "write_groups(data, by, path_template, num_threads=1, **sheet_options)\n--\n\n"
    "Write one workbook per distinct value of a column, each with one sheet of that value's "
    "rows.\n"
    "\n"
    "Args:\n"
    "    data: a pyarrow Table, RecordBatch or RecordBatchReader, a polars or pandas DataFrame, "
    "or any object with __arrow_c_array__ or __arrow_c_stream__; read once\n"
    "    by (str): the column whose values group the rows\n"
    "    path_template (str or os.PathLike): the workbooks' path, holding the column's name in "
    "braces ('out/{region}.xlsx' for by='region'), which each group's value replaces\n"
    "    num_threads (int): how many workbooks are written at once\n"
    "    **sheet_options: the options of write_sheet_arrow, strict too, the same for every "
    "workbook\n"
    "\n"
    "Returns a list of (value, path, rows), one per group, in the order the values first "
    "appear.\n"
    "\n"
    "In a path a value is its text (str) with each path separator (/ or \\) and control "
    "character (NUL too) replaced by _, each .. by __, and an empty text or a lone . by _; a "
    "null is null. Two values that come to one name are a ValueError naming both.\n"
    "\n"
    "Refused before any file is written: what write_sheet_arrow refuses in the options, a "
    "template without the column's name in braces, a by that names no column, two values of "
    "one name, a folder that does not exist (folders are not made). A group whose write fails "
    "leaves no file: the workbooks of groups finished before it stay, groups not yet begun are "
    "not written, and its exception is raised.";

// ---- Signatures ---------------------------------------------------------------------------

// The parameters of a single-sheet function: `leading`, then the sheet options.
template <size_t N>
std::vector<const char*> with_sheet_options(std::array<const char*, N> leading) {
    std::vector<const char*> names(leading.begin(), leading.end());
    for (const SheetOptionDoc& option : kSheetOptionDocs) names.push_back(option.name);
    names.push_back("strict");
    return names;
}

constexpr std::array<const char*, 4> kWriteSheetsArrowNames = {"arrow_sheets", "filename",
                                                               "num_threads", "strict"};
constexpr std::array<const char*, 3> kWriteSheetsArrowToBytesNames = {"sheets_data", "num_threads",
                                                                      "strict"};
constexpr std::array<const char*, 5> kWriteSheetNames = {"columns", "filename", "sheet_name",
                                                         "charts", "strict"};
constexpr std::array<const char*, 4> kWriteSheetsNames = {"sheets_data", "filename", "num_threads",
                                                          "strict"};

template <class Names>
constexpr Signature signature(const char* function, const Names& names, size_t required) {
    return Signature{function, names.data(), names.size(), required};
}

// arrow_data, filename, the sheet options and strict.
constexpr size_t kMaxParameters = 2 + kSheetOptionCount + 1;

// The flag every function takes last; not given, it is False.
bool convert_strict(PyObject* given, bool& strict) {
    return !given || convert_argument("strict", [&] { return convert_flag(given, strict); });
}

// ---- Running the work ---------------------------------------------------------------------

// Every C++ exception ends here as a Python exception; none reaches the interpreter.
template <class Call>
PyObject* guarded(Call call) noexcept {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "brisk: unexpected internal error");
    }
    return nullptr;
}

// Runs `work` with the GIL released. An exception it throws is carried back and rethrown
// once the GIL is held again, so that `guarded` can turn it into a Python exception.
template <class Work>
auto without_gil(Work work) -> decltype(work()) {
    std::optional<decltype(work())> outcome;
    std::exception_ptr failure;
    PyThreadState* state = PyEval_SaveThread();
    try {
        outcome.emplace(work());
    } catch (...) {
        failure = std::current_exception();
    }
    PyEval_RestoreThread(state);
    if (failure) std::rethrow_exception(failure);
    return std::move(*outcome);
}

// brisk.ValidationError, made once at the first import: a refusal of what the caller asked
// for. It is both a ValueError (a bad argument) and an OSError (what every refusal was before
// it existed), so that either `except` catches it.
PyObject* validation_error_type = nullptr;

bool make_validation_error_type() {
    if (validation_error_type) return true;
    PyRef bases = PyRef::steal(PyTuple_Pack(2, PyExc_ValueError, PyExc_OSError));
    PyRef attributes = PyRef::steal(
        Py_BuildValue("{sOsOsO}", "option", Py_None, "cell", Py_None, "limit", Py_None));
    if (!bases || !attributes) return false;
    validation_error_type = PyErr_NewExceptionWithDoc(
        "brisk.ValidationError",
        "The input cannot be written as asked: an option, a cell or a limit of the file format "
        "refuses it. `option`, `cell` (\"C5\") and `limit` name what applies, else None.",
        bases.get(), attributes.get());
    return validation_error_type != nullptr;
}

// Sets `name` on `exception` to the text, or leaves the class's None.
bool set_text_attribute(PyObject* exception, const char* name,
                        const std::optional<std::string>& text) {
    if (!text) return true;
    PyRef value = PyRef::steal(
        PyUnicode_DecodeUTF8(text->data(), static_cast<Py_ssize_t>(text->size()), "replace"));
    return value && PyObject_SetAttrString(exception, name, value.get()) == 0;
}

PyObject* raise_validation_error(const WriteError& error, PyObject* message) {
    PyRef exception = PyRef::steal(PyObject_CallOneArg(validation_error_type, message));
    if (!exception || !set_text_attribute(exception.get(), "option", error.option) ||
        !set_text_attribute(exception.get(), "cell", error.cell) ||
        !set_text_attribute(exception.get(), "limit", error.limit)) {
        return nullptr;
    }
    PyErr_SetObject(validation_error_type, exception.get());
    return nullptr;
}

// Running out of memory is a MemoryError, broken Arrow data a ValueError, a refusal a
// ValidationError, a failed system call the OSError of its errno (raise_system_error), every
// other failure an OSError.
PyObject* raise_write_error(const WriteError& error) {
    if (error.error_number != 0) {
        raise_system_error(error);
        return nullptr;
    }
    std::string text = error.display();
    PyRef message = PyRef::steal(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
    if (!message) return nullptr;
    if (error.kind == WriteError::Kind::Validation)
        return raise_validation_error(error, message.get());
    PyObject* type = error.kind == WriteError::Kind::OutOfMemory ? PyExc_MemoryError
                     : error.kind == WriteError::Kind::InvalidArrowData ||
                             error.kind == WriteError::Kind::UnreadableStream
                         ? PyExc_ValueError
                         : PyExc_OSError;
    PyErr_SetObject(type, message.get());
    return nullptr;
}

// The archive's one copy, into a new bytes object, each piece freed once copied; nothing else
// sees the object yet, so the copy runs without the GIL.
PyObject* archive_to_bytes(package::ArchiveBytes& archive) {
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(archive.size()));
    if (!bytes) return nullptr;
    without_gil([&] {
        archive.move_to(PyBytes_AS_STRING(bytes));
        return true;
    });
    return bytes;
}

// Signal handlers run only on the main thread of the main interpreter; elsewhere checking for
// them would only cost the GIL. The probe runs Python code, where a pending signal's handler
// runs too: its exception (Ctrl-C while the arguments were read) is the call's, never dropped.
// Fails with the exception set.
std::optional<bool> handles_signals() {
    if (PyErr_CheckSignals() < 0) return std::nullopt;
    if (PyInterpreterState_Get() != PyInterpreterState_Main()) return false;
    PyRef threading = PyRef::steal(PyImport_ImportModule("threading"));
    PyRef main = threading
                     ? PyRef::steal(PyObject_CallMethod(threading.get(), "main_thread", nullptr))
                     : PyRef();
    PyRef ident = main ? PyRef::steal(PyObject_GetAttrString(main.get(), "ident")) : PyRef();
    if (!ident) {
        // Only a threading module that cannot be had is the probe's own failure; anything
        // else is a handler's exception.
        if (!PyErr_ExceptionMatches(PyExc_ImportError)) return std::nullopt;
        PyErr_Clear();
        return false;
    }
    return PyLong_AsUnsignedLong(ident.get()) == PyThread_get_thread_ident();
}

// Every module function ends here once it has read its arguments into sheets: the workbook
// goes to the target's path, into its file object, or comes back as bytes without either.
// A signal handler that raises (Ctrl-C) stops the write: the core runs the check on this
// thread, which takes the GIL for it, and the handler's exception stays pending until the
// write has stopped. The sheets (and with them the Arrow batches) are released by the caller,
// with the GIL held.
PyObject* write_sheets_to(std::vector<package::Sheet>& sheets, uint64_t num_threads,
                          const OutputTarget& target) {
    if (sheets.empty()) {
        PyErr_SetString(PyExc_ValueError, "a workbook needs at least one sheet");
        return nullptr;
    }
    std::optional<bool> on_signal_thread = handles_signals();
    if (!on_signal_thread) return nullptr;
    package::KeepGoing keep_going;
    if (*on_signal_thread) {
        PyThreadState* caller = PyThreadState_Get();
        keep_going = [caller] {
            PyEval_RestoreThread(caller);
            bool calm = PyErr_CheckSignals() == 0;
            PyEval_SaveThread();
            return calm;
        };
    }
    Result<package::ArchiveBytes> result = without_gil([&] {
        return package::write_workbook(sheets, num_threads, target.path, std::move(keep_going));
    });
    // A handler's exception wins over whatever failure the stop caused.
    if (PyErr_Occurred()) return nullptr;
    if (!result.ok()) return raise_write_error(result.error());
    if (target.path) Py_RETURN_NONE;
    PyRef bytes = PyRef::steal(archive_to_bytes(result.value()));
    if (!bytes || !target.file) return bytes.release();
    if (!write_to_file_object(target.file.get(), bytes.get())) return nullptr;
    Py_RETURN_NONE;
}

// write_sheets_arrow (with a target) and write_sheets_arrow_to_bytes, after conversion.
PyObject* write_arrow_sheets(const std::vector<PyRef>& dicts, SheetNameRule name_rule,
                             uint64_t num_threads, const OutputTarget& target) {
    std::vector<package::Sheet> sheets;
    if (!read_arrow_sheets(dicts, name_rule, sheets)) return nullptr;
    return write_sheets_to(sheets, num_threads, target);
}

// A sheet of write_sheet or write_sheets: typed list columns and no options but charts.
package::Sheet list_sheet(ListSheet&& read, std::vector<ChartOptions> charts) {
    package::Sheet sheet;
    sheet.name = std::move(read.name);
    sheet.data = std::make_unique<xml::ListSheetColumns>(std::move(read.columns));
    sheet.options.list_layout = true;
    sheet.options.charts = std::move(charts);
    return sheet;
}

// write_sheets_arrow and write_sheets: the sheet dicts, the path and the thread count;
// `read_sheets` turns the dicts into sheets.
template <class ReadSheets>
PyObject* write_sheet_list(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames, ReadSheets read_sheets) {
    std::array<PyObject*, 4> slots{};
    if (!bind_arguments(signature, args, nargs, kwnames, slots.data())) return nullptr;
    std::vector<PyRef> dicts;
    OutputTarget target;
    uint64_t num_threads = 0;
    bool strict = false;
    if (!convert_argument(signature.names[0],
                          [&] { return convert_dict_sequence(slots[0], dicts); }) ||
        !convert_argument("filename", [&] { return convert_output_target(slots[1], target); }) ||
        !convert_argument("num_threads", [&] { return convert_count(slots[2], num_threads); }) ||
        !convert_strict(slots[3], strict)) {
        return nullptr;
    }
    StrictCall strict_call(strict);
    std::vector<package::Sheet> sheets;
    if (!read_sheets(dicts, sheets)) return nullptr;
    return write_sheets_to(sheets, num_threads, target);
}

// write_sheet_arrow (with a path) and write_sheet_arrow_to_bytes.
PyObject* write_one_sheet(const Signature& signature, bool to_file, PyObject* const* args,
                          Py_ssize_t nargs, PyObject* kwnames) {
    std::array<PyObject*, kMaxParameters> slots{};
    if (!bind_arguments(signature, args, nargs, kwnames, slots.data())) return nullptr;
    PyObject* const* next = slots.data();
    PyObject* arrow_data = *next++;
    OutputTarget target;
    if (to_file) {
        PyObject* filename = *next++;
        if (!convert_argument("filename",
                              [&] { return convert_output_target(filename, target); })) {
            return nullptr;
        }
    }
    KeywordArguments arguments;
    bool strict = false;
    if (!convert_keyword_arguments(next, arguments) ||
        !convert_strict(next[kSheetOptionCount], strict)) {
        return nullptr;
    }
    StrictCall strict_call(strict);

    std::unique_ptr<xml::ArrowSheetColumns> data = read_arrow_sheet_data(arrow_data);
    if (!data) return nullptr;
    if (xml::holds_no_blocks(*data)) return raise_write_error(WriteError::validation(kEmptyData));
    std::vector<package::Sheet> sheets(1);
    package::Sheet& sheet = sheets.front();
    sheet.name = arguments.sheet_name.value_or("Sheet1");
    if (!read_keyword_options(std::move(arguments), sheet.options) ||
        !check_strict_sheet(sheet.options, *data) || !apply_timestamp_zone(sheet.options, *data)) {
        return nullptr;
    }
    sheet.data = std::move(data);
    return write_sheets_to(sheets, 1, target);
}

// ---- The seven functions ------------------------------------------------------------------

PyObject* write_sheet_arrow(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static const std::vector<const char*> names =
        with_sheet_options(std::array<const char*, 2>{"arrow_data", "filename"});
    static const Signature kSignature = signature("write_sheet_arrow", names, 2);
    return guarded([&] { return write_one_sheet(kSignature, true, args, nargs, kwnames); });
}

PyObject* write_sheet_arrow_to_bytes(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
    static const std::vector<const char*> names =
        with_sheet_options(std::array<const char*, 1>{"arrow_data"});
    static const Signature kSignature = signature("write_sheet_arrow_to_bytes", names, 1);
    return guarded([&] { return write_one_sheet(kSignature, false, args, nargs, kwnames); });
}

PyObject* write_sheets_arrow(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    static constexpr Signature kSignature =
        signature("write_sheets_arrow", kWriteSheetsArrowNames, 3);
    return guarded([&] {
        return write_sheet_list(
            kSignature, args, nargs, kwnames, [](const auto& dicts, auto& sheets) {
                return read_arrow_sheets(dicts, SheetNameRule::Required, sheets);
            });
    });
}

PyObject* write_sheets_arrow_to_bytes(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
    static constexpr Signature kSignature =
        signature("write_sheets_arrow_to_bytes", kWriteSheetsArrowToBytesNames, 1);
    return guarded([&]() -> PyObject* {
        std::array<PyObject*, kWriteSheetsArrowToBytesNames.size()> slots{};
        if (!bind_arguments(kSignature, args, nargs, kwnames, slots.data())) return nullptr;
        std::vector<PyRef> sheets;
        uint64_t num_threads = 1;
        bool strict = false;
        if (!convert_argument("sheets_data",
                              [&] { return convert_dict_sequence(slots[0], sheets); }) ||
            (slots[1] && !convert_argument("num_threads",
                                           [&] { return convert_count(slots[1], num_threads); })) ||
            !convert_strict(slots[2], strict)) {
            return nullptr;
        }
        StrictCall strict_call(strict);
        return write_arrow_sheets(sheets, SheetNameRule::ByPosition, num_threads, OutputTarget());
    });
}

PyObject* write_sheet(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr Signature kSignature = signature("write_sheet", kWriteSheetNames, 2);
    return guarded([&]() -> PyObject* {
        std::array<PyObject*, kWriteSheetNames.size()> slots{};
        if (!bind_arguments(kSignature, args, nargs, kwnames, slots.data())) return nullptr;
        OutputTarget target;
        std::string sheet_name;
        std::vector<PyRef> charts;
        bool strict = false;
        PyObject* given_name = slots[2];
        PyObject* given_charts = slots[3];
        if (!convert_argument("columns", [&] { return check_dict(slots[0]); }) ||
            !convert_argument("filename",
                              [&] { return convert_output_target(slots[1], target); }) ||
            (given_name && given_name != Py_None &&
             !convert_argument("sheet_name",
                               [&] { return convert_text(given_name, sheet_name); })) ||
            (given_charts && given_charts != Py_None &&
             !convert_argument("charts",
                               [&] { return convert_dict_sequence(given_charts, charts); })) ||
            !convert_strict(slots[4], strict)) {
            return nullptr;
        }
        StrictCall strict_call(strict);
        ListSheet sheet;
        std::optional<std::string> name;
        if (given_name && given_name != Py_None) name = std::move(sheet_name);
        if (!read_list_columns(slots[0], std::move(name), sheet)) return nullptr;
        // A chart dict that does not describe a chart is dropped without a word.
        std::vector<ChartOptions> parsed_charts;
        for (const auto& chart : charts) {
            std::optional<ChartOptions> parsed;
            if (!parse_chart(chart.get(), parsed)) return nullptr;
            if (parsed) parsed_charts.push_back(std::move(*parsed));
        }
        std::vector<package::Sheet> sheets;
        sheets.push_back(list_sheet(std::move(sheet), std::move(parsed_charts)));
        return write_sheets_to(sheets, 1, target);
    });
}

PyObject* write_sheets(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr Signature kSignature = signature("write_sheets", kWriteSheetsNames, 3);
    return guarded([&] {
        return write_sheet_list(kSignature, args, nargs, kwnames,
                                [](const auto& dicts, auto& sheets) {
                                    std::vector<ListSheet> read;
                                    if (!read_list_sheets(dicts, read)) return false;
                                    sheets.reserve(read.size());
                                    for (ListSheet& one : read)
                                        sheets.push_back(list_sheet(std::move(one), {}));
                                    return true;
                                });
    });
}

// write_groups is Python (brisk_groups.py beside this module): pyarrow groups the rows, and each
// group is a call of write_sheet_arrow. Imported at the first call, so that importing brisk
// never needs pyarrow.
PyObject* write_groups(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyObject* {
        PyRef groups = PyRef::steal(PyImport_ImportModule("brisk_groups"));
        PyRef function =
            groups ? PyRef::steal(PyObject_GetAttrString(groups.get(), "write_groups")) : PyRef();
        if (!function) return nullptr;
        return PyObject_Vectorcall(function.get(), args, static_cast<size_t>(nargs), kwnames);
    });
}

// ---- The module ---------------------------------------------------------------------------

template <class Function>
PyCFunction fast_call(Function function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(function));
}

constexpr int kFastCall = METH_FASTCALL | METH_KEYWORDS;

// In the order of __all__.
PyMethodDef kFunctions[] = {
    {"write_sheet", fast_call(write_sheet), kFastCall, kWriteSheetDoc},
    {"write_sheets", fast_call(write_sheets), kFastCall, kWriteSheetsDoc},
    {"write_sheet_arrow", fast_call(write_sheet_arrow), kFastCall, write_sheet_arrow_doc().c_str()},
    {"write_sheets_arrow", fast_call(write_sheets_arrow), kFastCall, kWriteSheetsArrowDoc},
    {"write_sheet_arrow_to_bytes", fast_call(write_sheet_arrow_to_bytes), kFastCall,
     write_sheet_arrow_to_bytes_doc().c_str()},
    {"write_sheets_arrow_to_bytes", fast_call(write_sheets_arrow_to_bytes), kFastCall,
     kWriteSheetsArrowToBytesDoc},
    {"write_groups", fast_call(write_groups), kFastCall, kWriteGroupsDoc},
};

// Appends `name` to the module's __all__, creating the list when the module has none yet.
int export_name(PyObject* module, PyObject* name) {
    PyRef all = PyRef::steal(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
        PyErr_Clear();
        all = PyRef::steal(PyList_New(0));
        if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return -1;
    }
    PyRef appended = PyRef::steal(PyObject_CallMethod(all.get(), "append", "O", name));
    return appended ? 0 : -1;
}

// How this build was made, for a caller who wants to know: {"deflate": "isal" | "zlib"}.
PyObject* build_description() {
    std::string library(package::deflate_library());
    return Py_BuildValue("{s:s}", "deflate", library.c_str());
}

// The option table as the tests and tools see it: (name, default, help, in sheet dicts) per
// option, in parameter order.
PyObject* sheet_option_table() {
    PyRef table = PyRef::steal(PyTuple_New(Py_ssize_t(kSheetOptionCount)));
    if (!table) return nullptr;
    for (size_t i = 0; i < kSheetOptionCount; ++i) {
        const SheetOptionDoc& option = kSheetOptionDocs[i];
        PyObject* row = Py_BuildValue("(sssO)", option.name, option.default_text, option.help,
                                      option.in_sheet_dicts ? Py_True : Py_False);
        if (!row) return nullptr;
        PyTuple_SET_ITEM(table.get(), Py_ssize_t(i), row);
    }
    return table.release();
}

int exec_module(PyObject* module) {
    if (!make_validation_error_type()) return -1;
    Py_INCREF(validation_error_type);
    if (PyModule_AddObject(module, "ValidationError", validation_error_type) < 0) {
        Py_DECREF(validation_error_type);
        return -1;
    }
    // None of these is in __all__: `from brisk import *` brings only the functions.
    if (PyModule_AddStringConstant(module, "__version__", BRISK_VERSION) < 0) return -1;
    PyRef build = PyRef::steal(build_description());
    if (!build || PyObject_SetAttrString(module, "__build__", build.get()) < 0) return -1;
    PyRef options = PyRef::steal(sheet_option_table());
    if (!options || PyObject_SetAttrString(module, "_sheet_options", options.get()) < 0) return -1;
    PyRef module_name = PyRef::steal(PyModule_GetNameObject(module));
    if (!module_name) return -1;
    for (PyMethodDef& definition : kFunctions) {
        PyRef function =
            PyRef::steal(PyCMethod_New(&definition, module, module_name.get(), nullptr));
        if (!function) return -1;
        PyRef name = PyRef::steal(PyObject_GetAttrString(function.get(), "__name__"));
        if (!name) return -1;
        if (export_name(module, name.get()) < 0) return -1;
        if (PyObject_SetAttr(module, name.get(), function.get()) < 0) return -1;
    }
    return 0;
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "brisk",  // m_name
    "",       // m_doc
    0,        // m_size: no per-module state
    nullptr,  // m_methods: the functions are added by exec_module
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace brisk::python

PyMODINIT_FUNC PyInit_brisk(void) { return PyModuleDef_Init(&brisk::python::kModule); }
