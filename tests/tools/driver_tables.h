// What the driver tests share: a hand-made table with the kinds of work a generated table lacks, and the
// first difference of two outputs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/tablegen/tablegen.h"

namespace qrtest {

// Empty when both texts are equal, else the first line where they differ, from each.
inline std::string FirstDifference(const std::string& a, const std::string& b) {
    if (a == b) return "";
    size_t line = 1, start = 0;
    for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
        if (a[i] == '\n') {
            ++line;
            start = i + 1;
        }
    auto lineOf = [&](const std::string& text) {
        return start < text.size() ? text.substr(start, text.find('\n', start) - start) : "(end)";
    };
    return "line " + std::to_string(line) + ": \"" + lineOf(a) + "\" against \"" + lineOf(b) + "\"";
}

// A table written here: numbers with empty cells, a number y that follows x only where g is p, dates
// whose month follows h, codes with parts ("K-p-17") whose prefix follows g, a category with a value that
// occurs a few times only, and a misspelled city.
inline void WriteHandTable(const std::filesystem::path& path, uint32_t records) {
    std::ofstream out(path);
    out << "x,y,g,h,when,code,k,city\n";
    qrgen::SplitMix64 random(91);
    const char* groups[] = {"p", "p", "p", "q", "r", "s"};
    const char* cities[] = {"Berlin", "Berlin", "Hamburg", "Hamburg", "Munich"};
    for (uint32_t i = 0; i < records; ++i) {
        const std::string g = groups[random.Below(6)];
        const uint64_t xValue = 1 + random.Below(500);
        const bool emptyX = random.Below(20) == 0;
        const std::string x = emptyX ? "" : std::to_string(xValue);
        std::string y = std::to_string(g == "p" && !emptyX ? 3 * xValue + 7 : random.Below(2000));
        if (random.Below(700) == 0) y = std::to_string(5000 + random.Below(100));
        std::string h = g == "p" ? "u" : (random.Below(2) ? "v" : "w");
        if (random.Below(600) == 0) h = "w";
        const int month =
            h == "u" ? 1 + static_cast<int>(random.Below(3)) : 4 + static_cast<int>(random.Below(9));
        char when[48];
        std::snprintf(when, sizeof when, "%04d-%02d-%02d", 2020 + static_cast<int>(random.Below(3)), month,
                      1 + static_cast<int>(random.Below(28)));
        const std::string code = (g == "q" ? "Q-" : "K-") + g + "-" + std::to_string(random.Below(40));
        std::string k = random.Below(3) ? "alpha" : "beta";
        if (i % 4999 == 17) k = "zeta";
        std::string city = cities[random.Below(5)];
        if (random.Below(900) == 0)
            city = city == "Berlin" ? "Berlim" : city == "Hamburg" ? "Hamburk" : "Munick";
        out << x << "," << y << "," << g << "," << h << "," << when << "," << code << "," << k << "," << city
            << "\n";
    }
}

}  // namespace qrtest
