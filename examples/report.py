import pyarrow as pa
import brisk

sales = pa.table({
    "month": ["2024-01", "2024-01", "2024-02", "2024-02", "2024-03", "2024-03"],
    "region": ["North", "South"] * 3,
    "units": [1200, 950, 1320, 1010, 1500, 990],
    "revenue": [14400.0, 11115.5, 15840.0, 11817.0, 18000.0, 11583.0],
})
summary = pa.table({"region": ["North", "South"], "revenue": [48240.0, 34515.5],
                    "share": [0.583, 0.417]})

header = 8                                 # the detail's header row; the summary goes above
totals = header + sales.num_rows + 1       # the row below the detail
brisk.write_sheet_arrow(
    sales, "report.xlsx", sheet_name="Sales", data_start_row=header,
    header_style={"font": {"bold": True, "color": "FFFFFF"},
                  "fill": {"pattern": "solid", "fg_color": "305496"}},
    auto_width=True, column_widths={"region": 14}, freeze_rows=header,
    header_content=[(1, 0, "Sales report, first quarter 2024")],
    cell_styles=[{"row": 1, "col": 0, "font": {"bold": True, "size": 14}},
                 {"row": totals, "col": 0, "font": {"bold": True}},
                 {"row": totals, "col": 2, "font": {"bold": True}, "number_format": "thousands"},
                 {"row": totals, "col": 3, "font": {"bold": True}, "number_format": "currency"}],
    dtype_formats={"integer": "thousands", "float": "currency"},
    blocks=[{"data": summary, "row": 3, "col": 0,
             "column_formats": {"revenue": "currency", "share": "percentage"}}],
    tables=[{"name": "Detail", "start_row": header, "start_col": 0, "style": "TableStyleMedium9"}],
    formulas=[(totals, 0, '"Total"', "Total"),
              (totals, 2, f"SUM(C{header + 1}:C{totals - 1})", "6970"),
              (totals, 3, f"SUM(D{header + 1}:D{totals - 1})", "82755.5")],
    charts=[{"chart_type": "column", "data_range": (3, 0, 4, 1), "category_col": 0,  # 0-based
             "title": "Revenue by region", "series_names": ["Revenue"], "show_legend": False,
             "from_col": 0, "from_row": totals + 1, "to_col": 5, "to_row": totals + 17}],
)
