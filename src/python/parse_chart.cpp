/*
 * Reads a chart dict into ChartOptions: the chart type and the source cells, given either as one
 * data_range tuple or as four separate corner keys. It also reads the anchor cells and the
 * optional titles, fonts, colours, axis bounds and series names. read_chart goes through the keys
 * in a fixed order, mixing required, strict and lenient reads. parse_chart leaves the outcome to
 * the reader's finish, not to read_chart's result.
 */
#include "python/parse_chart.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/binding.hpp"
#include "python/option_reader.hpp"
#include "python/py_ref.hpp"

namespace brisk::python {

namespace {

// A sequence (not a str) whose items are all str.
bool convert_names(PyObject* value, std::vector<std::string>& out) {
    // convert_sequence hands back a list, so the items are indexed with the list macros.
    PyRef items = convert_sequence(value);
    if (!items) return false;
    Py_ssize_t count = PyList_GET_SIZE(items.get());
    // Sized up front, so a non-str item stops the loop with `out` holding the names read before it
    // and empty strings after.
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
    // Any name outside the six, including another case such as 'Line', is a ValueError.
    PyErr_SetString(PyExc_ValueError, "Invalid chart type");
    return false;
}

// A tuple of exactly four non-negative integers: start row, start column, end row, end column.
bool convert_data_range(PyObject* value, ChartOptions& chart) {
    if (!check_tuple(value, 4)) return false;
    // Tuple order maps to these fields: (1, 0, 10, 3) gives rows 1 to 10 and columns 0 to 3.
    uint64_t* fields[] = {&chart.start_row, &chart.start_col, &chart.end_row, &chart.end_col};
    for (Py_ssize_t i = 0; i < 4; ++i)
        if (!convert_count(PyTuple_GET_ITEM(value, i), *fields[i])) return false;
    return true;
}

bool read_source_block(OptionReader& reader, ChartOptions& chart) {
    PyRef range = reader.find("data_range");
    // data_range wins: when it is present the four separate keys are not read, and a bad tuple
    // marks the reader failed through fail().
    if (range) return convert_data_range(range.get(), chart) || reader.fail();
    // reading() is checked first, so a failed lookup of data_range ends the read before the four
    // keys are tried.
    return reader.reading() && reader.required("start_row", convert_count, chart.start_row) &&
           reader.required("start_col", convert_count, chart.start_col) &&
           reader.required("end_row", convert_count, chart.end_row) &&
           reader.required("end_col", convert_count, chart.end_col);
}

// The keys are read in a fixed order and the first one that stops the reading decides.
bool read_chart(OptionReader& reader, ChartOptions& chart) {
    // These helpers set each key's mode: text, sizes and reals are lenient, and flags are strict.
    auto text = [&](const char* key, std::optional<std::string>& out) {
        return reader.lenient(key, convert_text, out);
    };
    auto size = [&](const char* key, std::optional<uint32_t>& out) {
        return reader.lenient(key, convert_integer<uint32_t>, out);
    };
    auto real = [&](const char* key, std::optional<double>& out) {
        return reader.lenient(key, convert_real, out);
    };
    auto flag = [&](const char* key, bool& out) { return reader.strict(key, convert_flag, out); };
    // The chain stops at the first false; show_data_labels, unlike the keys passed to flag(), is
    // read leniently.
    return reader.required("chart_type", convert_chart_type, chart.chart_type) &&
           read_source_block(reader, chart) &&
           reader.required("from_col", convert_count, chart.from_col) &&
           reader.required("from_row", convert_count, chart.from_row) &&
           reader.required("to_col", convert_count, chart.to_col) &&
           reader.required("to_row", convert_count, chart.to_row) && text("title", chart.title) &&
           reader.lenient("category_col", convert_count, chart.category_col) &&
           flag("show_legend", chart.show_legend) && text("x_axis_title", chart.x_axis_title) &&
           text("y_axis_title", chart.y_axis_title) && flag("stacked", chart.stacked) &&
           reader.lenient("show_data_labels", convert_flag, chart.show_data_labels) &&
           flag("percent_stacked", chart.percent_stacked) &&
           size("chart_style", chart.chart_style) && real("axis_min", chart.axis_min) &&
           real("axis_max", chart.axis_max) && flag("title_bold", chart.title_bold) &&
           size("title_font_size", chart.title_font_size) &&
           reader.lenient("title_color", convert_color, chart.title_color) &&
           flag("axis_title_bold", chart.axis_title_bold) &&
           size("axis_title_font_size", chart.axis_title_font_size) &&
           reader.lenient("axis_title_color", convert_color, chart.axis_title_color) &&
           flag("legend_bold", chart.legend_bold) &&
           size("legend_font_size", chart.legend_font_size) &&
           reader.lenient("series_names", convert_names, chart.series_names);
}

}  // namespace

bool parse_chart(PyObject* dict, std::optional<ChartOptions>& out) {
    OptionReader reader(dict, "chart", OptionReader::SearchError::Rejects);
    ChartOptions chart;
    // The result is dropped: the reader keeps whether reading stopped, and finish uses that to
    // decide whether `out` receives the chart.
    read_chart(reader, chart);
    return reader.finish(chart, out);
}

}  // namespace brisk::python
