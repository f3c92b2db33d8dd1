/*
 * Keeps grid layouts in a map keyed by name and computes column widths and button rectangles. The
 * lookup and the registration share one map, which is filled with the built-in layouts on first
 * access.
 */
#include "common/grid_layout.h"

#include <map>

namespace {

// The transparent comparator lets FindGridLayout search with a string_view without building a
// string.
std::map<std::string, GridLayout, std::less<>>& Layouts() {
    static std::map<std::string, GridLayout, std::less<>> layouts = [] {
        std::map<std::string, GridLayout, std::less<>> m;
        m["SPREAD1"] =
            GridLayout{"SPREAD1",
                       {"Field Name", "Field Type", "Analyze if Empty", "Ignore \"If\"", "Ignore \"Then\""},
                       30,
                       {160, 110, 110, 80, 90},
                       0};
        m["SPREAD_SELECT_RECORDS"] = GridLayout{"SPREAD_SELECT_RECORDS",
                                                {"", "Field Name", "Operator", "Field Value ", "And / Or"},
                                                30,
                                                {0, 150, 150, 150, 70},
                                                10};
        return m;
    }();
    return layouts;
}

}  // namespace

// The pointer goes into the map: adding other layouts leaves it valid, and registering the same
// name again changes the layout it points to.
const GridLayout* FindGridLayout(std::string_view name) {
    const auto it = Layouts().find(name);
    return it == Layouts().end() ? nullptr : &it->second;
}

void RegisterGridLayout(GridLayout layout) {
    std::string name = layout.name;
    Layouts()[name] = std::move(layout);
}

// With ratio 1.5, {30, 160, 110} becomes {45, 240, 110}. Testing k + 1 keeps an empty list from
// wrapping the unsigned size.
std::vector<int> ZoomGridColumnWidths(const std::vector<int>& widths, double ratio) {
    std::vector<int> zoomed = widths;
    for (size_t k = 0; k + 1 < widths.size(); ++k) zoomed[k] = static_cast<int>(widths[k] * ratio);
    return zoomed;
}

// An edit {10, 5, 110, 25} is 20 high, so the button is {90, 5, 110, 25} and the edit ends at 90.
CompanionLayout LayoutCompanionButton(const CompanionRect& edit) {
    const int s = edit.bottom - edit.top;
    CompanionLayout l;
    l.button = {edit.right - s, edit.top, edit.right, edit.bottom};
    l.edit = {edit.left, edit.top, edit.right - s, edit.bottom};
    return l;
}
