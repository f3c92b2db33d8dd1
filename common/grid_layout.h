// Stored grid layouts, looked up by name, and the zoom arithmetic of the grid windows. A layout gives the
// grid's column headers, the widths of the row-header column and of every data column, and its initial
// number of data rows; the grid windows (common/ui/grid_wnd.h) read it by the name their label carries.
//
// The registry is filled with the program's layouts at first use; more may be registered at start-up.
// Interface thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct GridLayout {
    std::string name;
    std::vector<std::string> headers;  // data columns 1..C
    int rowHeaderWidth = 40;
    std::vector<int> widths;  // data columns 1..C, in pixels at the design size
    int rows = 0;             // data rows 1..R
};

// The layout with this name, or null when none is registered ("SPREAD1": the field grid's header row and
// five columns; "SPREAD_SELECT_RECORDS": the record filter's grid with its unused column 1).
const GridLayout* FindGridLayout(std::string_view name);

// Adds or replaces a layout.
void RegisterGridLayout(GridLayout layout);

// The widths after a zoom with the horizontal ratio r: given the row-header width followed by the C data
// widths, the first C of these (row header and all data columns but the last) become width * r,
// truncated; the last data column keeps its width.
std::vector<int> ZoomGridColumnWidths(const std::vector<int>& widthsWithRowHeader, double ratio);

// The edit with a companion button: the square button of the edit's height at its right end, and the
// edit narrowed to end where the button begins.
struct CompanionRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const CompanionRect&) const = default;
};
struct CompanionLayout {
    CompanionRect button;
    CompanionRect edit;
};
CompanionLayout LayoutCompanionButton(const CompanionRect& edit);
