// The extension module `brisk`: its six functions, how each binds and converts its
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
#include "python/options.hpp"
#include "python/output_target.hpp"
#include "python/parse_chart.hpp"
#include "python/py_ref.hpp"
#include "xml/arrow_sheet_columns.hpp"
#include "xml/list_sheet_columns.hpp"

namespace brisk::python {
namespace {

// ---- Documentation ------------------------------------------------------------------------
// The first line is the text signature the interpreter shows for the function.

constexpr const char kWriteSheetArrowDoc[] =
    "write_sheet_arrow(arrow_data, filename, sheet_name=None, auto_filter=False, "
    "freeze_rows=0, freeze_cols=0, auto_width=False, styled_headers=False, "
    "write_header_row=True, column_widths=None, column_formats=None, merge_cells=None, "
    "data_validations=None, hyperlinks=None, row_heights=None, cell_styles=None, "
    "formulas=None, conditional_formats=None, tables=None, charts=None, images=None, "
    "gridlines_visible=True, zoom_scale=None, tab_color=None, default_row_height=None, "
    "hidden_columns=None, hidden_rows=None, right_to_left=False, data_start_row=0, "
    "header_content=None)\n--\n\n"
    "Write Arrow data to an Excel file with advanced formatting options.\n"
    "\n"
    "Args:\n"
    "    arrow_data: PyArrow Table or RecordBatch\n"
    "    filename (str): Output file path\n"
    "    sheet_name (str, optional): Sheet name. Defaults to \"Sheet1\"\n"
    "    auto_filter (bool): Enable autofilter on headers\n"
    "    freeze_rows (int): Number of rows to freeze\n"
    "    freeze_cols (int): Number of columns to freeze\n"
    "    auto_width (bool): Auto-calculate column widths\n"
    "    styled_headers (bool): Apply bold+gray style to headers\n"
    "    write_header_row (bool): Write header row with column names\n"
    "    column_widths (dict[str, str|float], optional): Column widths - accepts:\n"
    "        - float/int: Excel character units (e.g., 15.5)\n"
    "        - \"150px\": Pixel width (converted to characters)\n"
    "        - \"auto\": Auto-calculate from data\n"
    "    column_formats (dict[str, str], optional): Number formats: \"integer\", \"decimal2\", "
    "\"currency\", \"date\", \"percentage\", etc.\n"
    "    merge_cells (list[tuple], optional): List of (start_row, start_col, end_row, end_col)\n"
    "    data_validations (list[dict], optional): Data validation rules\n"
    "    hyperlinks (list[tuple], optional): List of (row, col, url, display_text)\n"
    "    row_heights (dict[int, float], optional): Custom row heights\n"
    "    cell_styles (list[dict], optional): Custom cell styles with font, fill, border, "
    "alignment\n"
    "    formulas (list[tuple], optional): List of (row, col, formula, cached_value)\n"
    "    conditional_formats (list[dict], optional): Conditional formatting rules\n"
    "    tables (list[dict], optional): Excel table definitions\n"
    "    charts (list[dict], optional): Chart definitions\n"
    "    images (list[dict], optional): Image definitions\n"
    "    gridlines_visible (bool): Show gridlines (default: True)\n"
    "    zoom_scale (int, optional): Zoom level 10-400%\n"
    "    tab_color (str, optional): Sheet tab color in RGB format (e.g., \"FFFF0000\")\n"
    "    default_row_height (float, optional): Default row height for all rows\n"
    "    hidden_columns (list[int], optional): Column indices to hide\n"
    "    hidden_rows (list[int], optional): Row indices to hide\n"
    "    right_to_left (bool): Enable right-to-left layout (default: False)\n"
    "    data_start_row (int): Skip this many rows when calculating auto_width (for dummy rows)";

constexpr const char kWriteSheetArrowToBytesDoc[] =
    "write_sheet_arrow_to_bytes(arrow_data, sheet_name=None, auto_filter=False, "
    "freeze_rows=0, freeze_cols=0, auto_width=False, styled_headers=False, "
    "write_header_row=True, column_widths=None, column_formats=None, merge_cells=None, "
    "data_validations=None, hyperlinks=None, row_heights=None, cell_styles=None, "
    "formulas=None, conditional_formats=None, tables=None, charts=None, images=None, "
    "gridlines_visible=True, zoom_scale=None, tab_color=None, default_row_height=None, "
    "hidden_columns=None, hidden_rows=None, right_to_left=False, data_start_row=0, "
    "header_content=None)\n--\n\n"
    "Write Arrow data to Excel bytes (in-memory, no file I/O).\n"
    "Returns bytes that can be directly base64 encoded or sent over HTTP.";

constexpr const char kWriteSheetsArrowDoc[] =
    "write_sheets_arrow(arrow_sheets, filename, num_threads)\n--\n\n"
    "Write multiple Arrow tables to Excel with parallel processing.\n"
    "\n"
    "Args:\n"
    "    arrow_sheets (list[dict]): List of dicts with keys: data, name, and optional "
    "formatting params\n"
    "    filename (str): Output file path\n"
    "    num_threads (int): Number of parallel threads for XML generation";

constexpr const char kWriteSheetsArrowToBytesDoc[] =
    "write_sheets_arrow_to_bytes(sheets_data, num_threads=1)\n--\n\n"
    "Write multiple sheets to Excel bytes (in-memory, no file I/O).";

constexpr const char kWriteSheetDoc[] =
    "write_sheet(columns, filename, sheet_name=None, charts=None)\n--\n\n"
    "Write dict-based data to Excel (legacy API).\n"
    "\n"
    "Args:\n"
    "    columns (dict): Dictionary of column_name -> list of values\n"
    "    filename (str): Output file path\n"
    "    sheet_name (str, optional): Sheet name";

constexpr const char kWriteSheetsDoc[] = "write_sheets(sheets_data, filename, num_threads)\n--\n\n";

// ---- Signatures ---------------------------------------------------------------------------

template <size_t N>
constexpr auto with_sheet_options(std::array<const char*, N> leading) {
    std::array<const char*, N + kSheetOptionNames.size()> names{};
    for (size_t i = 0; i < N; ++i) names[i] = leading[i];
    for (size_t i = 0; i < kSheetOptionNames.size(); ++i) names[N + i] = kSheetOptionNames[i];
    return names;
}

constexpr auto kWriteSheetArrowNames =
    with_sheet_options(std::array<const char*, 2>{"arrow_data", "filename"});
constexpr auto kWriteSheetArrowToBytesNames =
    with_sheet_options(std::array<const char*, 1>{"arrow_data"});
constexpr std::array<const char*, 3> kWriteSheetsArrowNames = {"arrow_sheets", "filename",
                                                               "num_threads"};
constexpr std::array<const char*, 2> kWriteSheetsArrowToBytesNames = {"sheets_data",
                                                                      "num_threads"};
constexpr std::array<const char*, 4> kWriteSheetNames = {"columns", "filename", "sheet_name",
                                                         "charts"};
constexpr std::array<const char*, 3> kWriteSheetsNames = {"sheets_data", "filename",
                                                          "num_threads"};

template <size_t N>
constexpr Signature signature(const char* function, const std::array<const char*, N>& names,
                              size_t required) {
    return Signature{function, names.data(), N, required};
}

constexpr size_t kMaxParameters = kWriteSheetArrowNames.size();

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

// Running out of memory is a MemoryError, broken Arrow data a ValueError, a failed system
// call the OSError of its errno (raise_system_error), every other failure an OSError.
PyObject* raise_write_error(const WriteError& error) {
    if (error.error_number != 0) {
        raise_system_error(error);
        return nullptr;
    }
    std::string text = error.display();
    PyRef message = PyRef::steal(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
    PyObject* type = error.kind == WriteError::Kind::OutOfMemory       ? PyExc_MemoryError
                     : error.kind == WriteError::Kind::InvalidArrowData ? PyExc_ValueError
                                                                        : PyExc_OSError;
    if (message) PyErr_SetObject(type, message.get());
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
    PyRef main = threading ? PyRef::steal(PyObject_CallMethod(threading.get(), "main_thread", nullptr))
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
    std::array<PyObject*, 3> slots{};
    if (!bind_arguments(signature, args, nargs, kwnames, slots.data())) return nullptr;
    std::vector<PyRef> dicts;
    OutputTarget target;
    uint64_t num_threads = 0;
    if (!convert_argument(signature.names[0],
                          [&] { return convert_dict_sequence(slots[0], dicts); }) ||
        !convert_argument("filename", [&] { return convert_output_target(slots[1], target); }) ||
        !convert_argument("num_threads", [&] { return convert_count(slots[2], num_threads); })) {
        return nullptr;
    }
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
        if (!convert_argument("filename", [&] { return convert_output_target(filename, target); })) {
            return nullptr;
        }
    }
    KeywordArguments arguments;
    if (!convert_keyword_arguments(next, arguments)) return nullptr;

    arrow::BatchList batches;
    if (!read_arrow_batches(arrow_data, batches)) return nullptr;
    if (batches.empty()) {
        PyErr_SetString(PyExc_ValueError, to_file ? "Arrow data is empty" : "Empty data");
        return nullptr;
    }
    std::vector<package::Sheet> sheets(1);
    package::Sheet& sheet = sheets.front();
    sheet.name = arguments.sheet_name.value_or("Sheet1");
    sheet.data = std::make_unique<xml::ArrowSheetColumns>(std::move(batches));
    if (!read_keyword_options(std::move(arguments), sheet.options)) return nullptr;
    return write_sheets_to(sheets, 1, target);
}

// ---- The six functions --------------------------------------------------------------------

PyObject* write_sheet_arrow(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
    static constexpr Signature kSignature =
        signature("write_sheet_arrow", kWriteSheetArrowNames, 2);
    return guarded([&] { return write_one_sheet(kSignature, true, args, nargs, kwnames); });
}

PyObject* write_sheet_arrow_to_bytes(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
    static constexpr Signature kSignature =
        signature("write_sheet_arrow_to_bytes", kWriteSheetArrowToBytesNames, 1);
    return guarded([&] { return write_one_sheet(kSignature, false, args, nargs, kwnames); });
}

PyObject* write_sheets_arrow(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    static constexpr Signature kSignature =
        signature("write_sheets_arrow", kWriteSheetsArrowNames, 3);
    return guarded([&] {
        return write_sheet_list(kSignature, args, nargs, kwnames, [](const auto& dicts, auto& sheets) {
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
        if (!convert_argument("sheets_data",
                              [&] { return convert_dict_sequence(slots[0], sheets); }) ||
            (slots[1] && !convert_argument("num_threads", [&] {
                return convert_count(slots[1], num_threads);
            }))) {
            return nullptr;
        }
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
                               [&] { return convert_dict_sequence(given_charts, charts); }))) {
            return nullptr;
        }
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
        return write_sheet_list(kSignature, args, nargs, kwnames, [](const auto& dicts, auto& sheets) {
            std::vector<ListSheet> read;
            if (!read_list_sheets(dicts, read)) return false;
            sheets.reserve(read.size());
            for (ListSheet& one : read) sheets.push_back(list_sheet(std::move(one), {}));
            return true;
        });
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
    {"write_sheet_arrow", fast_call(write_sheet_arrow), kFastCall, kWriteSheetArrowDoc},
    {"write_sheets_arrow", fast_call(write_sheets_arrow), kFastCall, kWriteSheetsArrowDoc},
    {"write_sheet_arrow_to_bytes", fast_call(write_sheet_arrow_to_bytes), kFastCall,
     kWriteSheetArrowToBytesDoc},
    {"write_sheets_arrow_to_bytes", fast_call(write_sheets_arrow_to_bytes), kFastCall,
     kWriteSheetsArrowToBytesDoc},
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

int exec_module(PyObject* module) {
    // Neither is in __all__: `from brisk import *` brings only the functions.
    if (PyModule_AddStringConstant(module, "__version__", BRISK_VERSION) < 0) return -1;
    PyRef build = PyRef::steal(build_description());
    if (!build || PyObject_SetAttrString(module, "__build__", build.get()) < 0) return -1;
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
