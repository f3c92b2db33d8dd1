/*
 * Turns control ids into help and menu choices, and the help book's popup text into a map, storing
 * a block when the next header or the end arrives.
 */
#include "common/dialog_help.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <sstream>

bool DialogHelpShowsControlPopup(int controlId) { return controlId > 2 && controlId != kControlIdStatic; }

bool WhatsThisShowsControlPopup(int controlId) {
    const int id = controlId & 0xFFFF;
    return id != kControlIdNone && id != kControlIdOk && id != kControlIdCancel && id != kControlIdStatic;
}

// The cast makes ids from 0x8000 up negative: 0xFFFF becomes -1 and 0x8000 becomes -32768, so both
// give false.
bool PageHelpShowsControlPopup(int controlId) { return static_cast<int16_t>(controlId & 0xFFFF) > 2; }

int PageRightClickSubmenu(bool overChild, bool childIsPage, int childId, bool childVisible) {
    if (overChild && !childIsPage && static_cast<int16_t>(childId & 0xFFFF) > 0 && childVisible)
        return kSubmenuControl;
    return kSubmenuBackground;
}

std::string HelpBookPath(const std::string& programPath) {
    std::filesystem::path path(programPath);
    path.replace_extension(".htb");
    return path.string();
}

namespace {
std::string Trimmed(const std::string& text) {
    // Only line breaks are cut in front, so the first text line keeps its indent; at the end
    // spaces and tabs go too.
    const size_t first = text.find_first_not_of("\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of("\r\n \t");
    return text.substr(first, last - first + 1);
}
}  // namespace

std::map<int, std::string> ParsePopupTopics(const std::string& text) {
    std::map<int, std::string> topics;
    std::istringstream in(text);
    std::string line;
    bool inTopic = false;
    int id = 0;
    std::string body;
    auto finish = [&] {
        // A repeated id replaces the earlier text; lines before the first header are dropped.
        if (inTopic) topics[id] = Trimmed(body);
        body.clear();
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(".topic", 0) == 0) {
            finish();
            const size_t start = line.find_first_not_of(" \t", 6);
            int value = 0;
            const char* begin = start == std::string::npos ? line.data() + line.size() : line.data() + start;
            const auto [ptr, ec] = std::from_chars(begin, line.data() + line.size(), value);
            // Reading stops at the first non-digit, so ".topic 12 x" gives 12; without a number
            // the block is skipped up to the next header.
            inTopic = ec == std::errc() && ptr != begin;
            id = value;
            continue;
        }
        if (inTopic) body += line + "\n";
    }
    finish();
    return topics;
}
