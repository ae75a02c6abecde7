#include "python/parse_chart.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/binding.hpp"
#include "python/dict_lookup.hpp"
#include "python/py_ref.hpp"

namespace brisk::python {

namespace {

// How reading one key ended. Keys are read in a fixed order and the first fault decides.
enum class Step { ok, reject, abort };

// Any ordinary exception (a wrong type, a failed conversion, a key comparison that raised)
// only rejects the chart or voids a lenient key; running out of memory or an interrupt
// must still end the call.
bool ends_call() {
    return PyErr_ExceptionMatches(PyExc_MemoryError) || !PyErr_ExceptionMatches(PyExc_Exception);
}

Step failure() { return ends_call() ? Step::abort : Step::reject; }

enum class Lookup { found, missing, failed };

Lookup look_up(PyObject* dict, const char* key, PyRef& value) {
    if (!lookup_key(dict, key, value)) return Lookup::failed;
    return value ? Lookup::found : Lookup::missing;
}

// A required key: when absent the whole call fails; when unreadable the chart is rejected.
template <class Convert>
Step read_required(PyObject* dict, const char* key, Convert&& convert) {
    PyRef value;
    switch (look_up(dict, key, value)) {
        case Lookup::missing: raise_missing_key(key); return Step::abort;
        case Lookup::failed: return failure();
        case Lookup::found: break;
    }
    return convert(value.get()) ? Step::ok : failure();
}

Step read_required_count(PyObject* dict, const char* key, uint64_t& out) {
    return read_required(dict, key, [&](PyObject* value) { return convert_count(value, out); });
}

// A lenient key: a value that does not convert counts as absent.
template <class T, class Convert>
Step read_lenient(PyObject* dict, const char* key, std::optional<T>& out, Convert&& convert) {
    PyRef value;
    switch (look_up(dict, key, value)) {
        case Lookup::missing: return Step::ok;
        case Lookup::failed: return failure();
        case Lookup::found: break;
    }
    T converted{};
    if (convert(value.get(), converted)) {
        out = std::move(converted);
        return Step::ok;
    }
    if (ends_call()) return Step::abort;
    PyErr_Clear();
    return Step::ok;
}

// A strict flag: anything but a bool rejects the chart.
Step read_strict_flag(PyObject* dict, const char* key, bool& out) {
    PyRef value;
    switch (look_up(dict, key, value)) {
        case Lookup::missing: return Step::ok;
        case Lookup::failed: return failure();
        case Lookup::found: break;
    }
    return convert_flag(value.get(), out) ? Step::ok : failure();
}

bool convert_u32(PyObject* value, uint32_t& out) {
    uint64_t number = 0;
    if (!convert_count(value, number)) return false;
    if (number > std::numeric_limits<uint32_t>::max()) {
        PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
        return false;
    }
    out = uint32_t(number);
    return true;
}

// A sequence (not a str) whose items are all str.
bool convert_names(PyObject* value, std::vector<std::string>& out) {
    PyRef items = convert_sequence(value);
    if (!items) return false;
    Py_ssize_t count = PyList_GET_SIZE(items.get());
    out.resize(size_t(count));
    for (Py_ssize_t i = 0; i < count; ++i)
        if (!convert_text(PyList_GET_ITEM(items.get(), i), out[size_t(i)])) return false;
    return true;
}

bool convert_chart_type(PyObject* value, ChartType& out) {
    std::string text;
    if (!convert_text(value, text)) return false;
    static constexpr std::pair<std::string_view, ChartType> kTypes[] = {
        {"column", ChartType::Column}, {"bar", ChartType::Bar},         {"line", ChartType::Line},
        {"pie", ChartType::Pie},       {"scatter", ChartType::Scatter}, {"area", ChartType::Area},
    };
    for (const auto& [name, type] : kTypes) {
        if (text == name) {
            out = type;
            return true;
        }
    }
    PyErr_SetString(PyExc_ValueError, "Invalid chart type");
    return false;
}

// A tuple of exactly four non-negative integers: start row, start column, end row, end column.
bool convert_data_range(PyObject* value, ChartOptions& chart) {
    if (!check_tuple(value, 4)) return false;
    uint64_t* fields[] = {&chart.start_row, &chart.start_col, &chart.end_row, &chart.end_col};
    for (Py_ssize_t i = 0; i < 4; ++i)
        if (!convert_count(PyTuple_GET_ITEM(value, i), *fields[i])) return false;
    return true;
}

Step read_source_block(PyObject* dict, ChartOptions& chart) {
    PyRef range;
    switch (look_up(dict, "data_range", range)) {
        case Lookup::failed: return failure();
        case Lookup::found: return convert_data_range(range.get(), chart) ? Step::ok : failure();
        case Lookup::missing: break;
    }
    const std::pair<const char*, uint64_t*> keys[] = {{"start_row", &chart.start_row},
                                                      {"start_col", &chart.start_col},
                                                      {"end_row", &chart.end_row},
                                                      {"end_col", &chart.end_col}};
    for (const auto& [key, field] : keys) {
        Step step = read_required_count(dict, key, *field);
        if (step != Step::ok) return step;
    }
    return Step::ok;
}

Step read_chart(PyObject* dict, ChartOptions& chart) {
    Step step = read_required(dict, "chart_type", [&](PyObject* value) {
        return convert_chart_type(value, chart.chart_type);
    });
    if (step != Step::ok) return step;
    if ((step = read_source_block(dict, chart)) != Step::ok) return step;
    const std::pair<const char*, uint64_t*> anchors[] = {{"from_col", &chart.from_col},
                                                         {"from_row", &chart.from_row},
                                                         {"to_col", &chart.to_col},
                                                         {"to_row", &chart.to_row}};
    for (const auto& [key, field] : anchors)
        if ((step = read_required_count(dict, key, *field)) != Step::ok) return step;

    auto text = [&](const char* key, std::optional<std::string>& out) {
        return read_lenient(dict, key, out, convert_text);
    };
    auto size = [&](const char* key, std::optional<uint32_t>& out) {
        return read_lenient(dict, key, out, convert_u32);
    };
    auto real = [&](const char* key, std::optional<double>& out) {
        return read_lenient(dict, key, out, convert_real);
    };
    auto flag = [&](const char* key, bool& out) { return read_strict_flag(dict, key, out); };

    // Each read runs only while the chart still stands: a rejected chart leaves an
    // exception pending, and no further Python code may run on top of it.
    Step result = Step::ok;
    auto next = [&](auto read) {
        if (result == Step::ok) result = read();
    };
    std::optional<std::vector<std::string>> names;
    next([&] { return text("title", chart.title); });
    next([&] { return read_lenient(dict, "category_col", chart.category_col, convert_count); });
    next([&] { return flag("show_legend", chart.show_legend); });
    next([&] { return text("x_axis_title", chart.x_axis_title); });
    next([&] { return text("y_axis_title", chart.y_axis_title); });
    next([&] { return flag("stacked", chart.stacked); });
    next([&] {
        return read_lenient(dict, "show_data_labels", chart.show_data_labels, convert_flag);
    });
    next([&] { return flag("percent_stacked", chart.percent_stacked); });
    next([&] { return size("chart_style", chart.chart_style); });
    next([&] { return real("axis_min", chart.axis_min); });
    next([&] { return real("axis_max", chart.axis_max); });
    next([&] { return flag("title_bold", chart.title_bold); });
    next([&] { return size("title_font_size", chart.title_font_size); });
    next([&] { return text("title_color", chart.title_color); });
    next([&] { return flag("axis_title_bold", chart.axis_title_bold); });
    next([&] { return size("axis_title_font_size", chart.axis_title_font_size); });
    next([&] { return text("axis_title_color", chart.axis_title_color); });
    next([&] { return flag("legend_bold", chart.legend_bold); });
    next([&] { return size("legend_font_size", chart.legend_font_size); });
    next([&] { return read_lenient(dict, "series_names", names, convert_names); });
    if (result != Step::ok) return result;
    if (names) chart.series_names = std::move(*names);
    return Step::ok;
}

}  // namespace

bool parse_chart(PyObject* dict, std::optional<ChartOptions>& out) {
    out.reset();
    ChartOptions chart;
    switch (read_chart(dict, chart)) {
        case Step::ok: out = std::move(chart); return true;
        case Step::reject: PyErr_Clear(); return true;
        case Step::abort: return false;
    }
    return true;
}

}  // namespace brisk::python
