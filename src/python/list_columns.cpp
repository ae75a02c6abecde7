#include "python/list_columns.hpp"

#include <datetime.h>

#include <string_view>

#include "python/binding.hpp"
#include "python/option_reader.hpp"

namespace brisk::python {

namespace {

// Types one Python value after another into a column. The checks come in a fixed order and
// the first that matches decides; the cheap exact-type tests in front only skip attempts
// that could not succeed, so they never change the outcome.
class ValueReader {
public:
    explicit ValueReader(PyTypeObject* datetime_type) : datetime_type_(datetime_type) {}

    bool add(PyObject* item, ListColumn& column) const {
        if (item == Py_None) {
            column.values.push_back(CellValue::empty());
            return true;
        }
        if (PyUnicode_Check(item)) return add_text(item, column);
        double number = 0;
        // An exact float has no __index__, so the integer attempt before it would fail.
        Attempt attempt = Attempt::Taken;
        if (PyFloat_CheckExact(item)) {
            number = PyFloat_AS_DOUBLE(item);
        } else {
            attempt = as_integer(item, number);
            if (attempt == Attempt::Skipped) attempt = as_float(item, number);
        }
        if (attempt == Attempt::Failed) return false;
        if (attempt == Attempt::Skipped) return add_other(item, column);
        column.values.push_back(CellValue::of_number(number));
        return true;
    }

private:
    // A conversion attempt that raised is skipped like one that did not apply, unless it ran
    // out of memory or was interrupted: then the call ends.
    enum class Attempt { Taken, Skipped, Failed };

    static Attempt skip_after_error() {
        return clear_value_error() ? Attempt::Skipped : Attempt::Failed;
    }

    // The integer protocol: bool, int and anything with __index__ that fits 64 bits.
    static Attempt as_integer(PyObject* item, double& out) {
        if (!PyIndex_Check(item)) return Attempt::Skipped;
        // An int (bool included) is its own index: __index__ is never asked for one.
        PyRef index = PyLong_Check(item) ? PyRef::borrow(item) : PyRef::steal(PyNumber_Index(item));
        if (!index) return skip_after_error();
        int overflow = 0;
        long long value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
        if (overflow != 0) return Attempt::Skipped;
        if (value == -1 && PyErr_Occurred()) return skip_after_error();
        out = double(value);
        return Attempt::Taken;
    }

    // The float protocol, which also takes integers too large for 64 bits. A type with
    // neither __float__ nor __index__ would only raise, so it is not asked.
    static Attempt as_float(PyObject* item, double& out) {
        const PyNumberMethods* methods = Py_TYPE(item)->tp_as_number;
        if (!PyFloat_Check(item) && !(methods && (methods->nb_float || methods->nb_index))) {
            return Attempt::Skipped;
        }
        double value = PyFloat_AsDouble(item);
        if (value == -1.0 && PyErr_Occurred()) return skip_after_error();
        out = value;
        return Attempt::Taken;
    }

    static bool is_valid(const DateTimeFields& value) {
        static constexpr uint8_t kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (value.month < 1 || value.month > 12 || value.day < 1) return false;
        const bool leap = value.year % 4 == 0 && (value.year % 100 != 0 || value.year % 400 == 0);
        const unsigned days = kDaysInMonth[value.month - 1] + (value.month == 2 && leap);
        return value.day <= days && value.hour <= 23 && value.minute <= 59 && value.second <= 59 &&
               value.microsecond <= 999999;
    }

    static bool add_text(PyObject* text, ListColumn& column) {
        Py_ssize_t size = 0;
        const char* bytes = PyUnicode_AsUTF8AndSize(text, &size);
        if (!bytes) return false;
        column.add_text(std::string_view(bytes, size_t(size)));
        return true;
    }

    // Booleans that escaped the number attempts, datetimes, and the text of anything else.
    bool add_other(PyObject* item, ListColumn& column) const {
        if (is_flag(item)) {
            int truth = PyObject_IsTrue(item);
            if (truth >= 0) {
                column.values.push_back(CellValue::of_boolean(truth == 1));
                return true;
            }
            if (skip_after_error() == Attempt::Failed) return false;
        }
        if (PyObject_TypeCheck(item, datetime_type_)) {
            // The wall-clock time as given; a time zone is not applied.
            DateTimeFields fields{uint16_t(PyDateTime_GET_YEAR(item)),
                                  uint8_t(PyDateTime_GET_MONTH(item)),
                                  uint8_t(PyDateTime_GET_DAY(item)),
                                  uint8_t(PyDateTime_DATE_GET_HOUR(item)),
                                  uint8_t(PyDateTime_DATE_GET_MINUTE(item)),
                                  uint8_t(PyDateTime_DATE_GET_SECOND(item)),
                                  uint32_t(PyDateTime_DATE_GET_MICROSECOND(item))};
            // A datetime rebuilt from pickled bytes skips the constructor's checks.
            if (!is_valid(fields)) {
                PyErr_SetString(PyExc_ValueError, "Invalid datetime");
                return false;
            }
            column.values.push_back(CellValue::of_date_time(fields));
            return true;
        }
        PyRef text = PyRef::steal(PyObject_Str(item));
        return text && add_text(text.get(), column);
    }

    PyTypeObject* datetime_type_;
};

// The datetime type, looked up at every call through the datetime module's C interface
// (which PyDateTime_IMPORT keeps in this file's PyDateTimeAPI). The module is imported first
// on its own: PyDateTime_IMPORT would turn the exception of a signal handler that ran during
// the import (Ctrl-C) into an ImportError.
PyTypeObject* datetime_type() {
    PyRef module = PyRef::steal(PyImport_ImportModule("datetime"));
    if (!module) return nullptr;
    PyDateTime_IMPORT;
    return PyDateTimeAPI ? PyDateTimeAPI->DateTimeType : nullptr;
}

bool read_columns(PyObject* columns, const ValueReader& reader, ListSheet& out) {
    if (!check_dict(columns)) return false;
    // A private list of the pairs: typing a value may run Python code that changes the dict.
    PyRef items = dict_items(columns);
    if (!items) return false;
    const Py_ssize_t count = PyList_GET_SIZE(items.get());
    out.columns.reserve(size_t(count));
    for (Py_ssize_t k = 0; k < count; ++k) {
        PyObject* pair = PyList_GET_ITEM(items.get(), k);
        ListColumn column;
        if (!convert_text(PyTuple_GET_ITEM(pair, 0), column.name)) return false;
        PyObject* list = PyTuple_GET_ITEM(pair, 1);
        if (!PyList_Check(list)) {
            PyErr_SetString(PyExc_TypeError, "Column must be a list");
            return false;
        }
        // The size is read again at every step and each item held while it is typed, since
        // str() of a value may run code that shortens the list.
        column.values.reserve(size_t(PyList_GET_SIZE(list)));
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
            PyRef item = PyRef::borrow(PyList_GET_ITEM(list, i));
            if (!reader.add(item.get(), column)) return false;
        }
        out.columns.push_back(std::move(column));
    }
    return true;
}

}  // namespace

bool read_list_columns(PyObject* columns, std::optional<std::string> sheet_name, ListSheet& out) {
    PyTypeObject* type = datetime_type();
    if (!type) return false;
    out.name = sheet_name ? std::move(*sheet_name) : std::string("Sheet1");
    return read_columns(columns, ValueReader(type), out);
}

bool read_list_sheets(const std::vector<PyRef>& sheet_dicts, std::vector<ListSheet>& out) {
    PyTypeObject* type = datetime_type();
    if (!type) return false;
    const ValueReader reader(type);
    out.reserve(sheet_dicts.size());
    for (size_t p = 0; p < sheet_dicts.size(); ++p) {
        PyObject* sheet_dict = sheet_dicts[p].get();
        ListSheet sheet;
        OptionReader options(sheet_dict, "sheet dict");
        PyRef name = options.find("name");
        if (name && PyUnicode_Check(name.get())) {
            if (!convert_text(name.get(), sheet.name)) return false;
        } else if (options.reading()) {
            sheet.name = "Sheet" + std::to_string(p + 1);
        } else {
            return false;
        }
        PyRef columns = options.find_required("columns");
        if (!columns || !options.end_of_keys() || !read_columns(columns.get(), reader, sheet))
            return false;
        out.push_back(std::move(sheet));
    }
    return true;
}

}  // namespace brisk::python
