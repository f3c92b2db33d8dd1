/*
 * Builds inputs for the reader tests: UTF-16LE bytes from code points, and text definitions whose
 * columns lie side by side.
 */
#include "tests/input/input_test_util.h"

#include "input/text_chars.h"

namespace qrtest {

std::string Utf16Le(const std::u32string& text, bool bom) {
    std::string out;
    auto unit = [&out](uint32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    };
    if (bom) unit(0xFEFF);
    for (char32_t c : text) {
        if (c >= 0x10000) {
            // U+1F600 leaves v = 0xF600, which gives the units 0xD83D and 0xDE00.
            uint32_t v = c - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

void DefineSemicolonColumns(C_ASCII_File_Settings& def,
                            const std::vector<std::pair<uint8_t, std::string>>& columns, uint32_t width) {
    def.SetDelimited(true);
    def.m_bCompleteParse = 0;
    def.m_strDelimiters[1] = U';';
    def.m_strDelimiters[2] = qrtext::kDelimiterOff;
    uint32_t start = 0;
    for (const auto& [kind, name] : columns) {
        // The end is inclusive: width 5 gives 0 to 4, then 5 to 9.
        def.AddField(start, start + width - 1, kind, name);
        start += width;
    }
    // One width fewer than columns; the test for none keeps size() - 1 from wrapping.
    def.m_widths.assign(columns.empty() ? 0 : columns.size() - 1, width);
}

}  // namespace qrtest
