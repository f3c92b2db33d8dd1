#include "tests/input/input_test_util.h"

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
            uint32_t v = c - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

}  // namespace qrtest
