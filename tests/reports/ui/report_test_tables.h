// What the report-window tests of the application and those over fakes share: a report text compared
// without its line ends, and the generated table the Overview tests open.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace qrtest {

// The text without carriage returns and without line ends at its end.
inline std::string WithoutCr(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// "generated.csv" in `folder`: 600 records of Pair (x or y) and Same (always k), and unless `onlyPair`
// Code (30 values) and Size (numbers). Returns its path.
inline std::filesystem::path WriteOverviewTable(const std::filesystem::path& folder, bool onlyPair = false) {
    const std::filesystem::path table = folder / "generated.csv";
    std::ofstream out(table);
    out << (onlyPair ? "Pair,Same\n" : "Pair,Same,Code,Size\n");
    for (int r = 0; r < 600; ++r) {
        out << (r % 2 ? "x" : "y") << ",k";
        if (!onlyPair) out << ",v" << (r % 30 < 10 ? "0" : "") << r % 30 << "," << (r % 50) * 1.5 + (r % 7);
        out << "\n";
    }
    return table;
}

}  // namespace qrtest
