/*
 * Reads version texts into lists of numbers, ranks two such lists, and finds a free numbered path
 * for a file's waiting copy. CompareVersions rests on ParseVersion, so both sides are read by the
 * same rules. MakeRebootCopyName shares nothing with them and creates no file.
 */
#include "installer/versions.h"

#include <sys/stat.h>

#include <limits>

std::vector<uint32_t> ParseVersion(const std::string& text) {
    std::vector<uint32_t> numbers;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of(".,", at);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        size_t i = at;
        while (i < end && text[i] == ' ') ++i;
        uint64_t value = 0;
        // The sum is taken in 64 bits and capped after each digit, so a long run of digits stays
        // at 4294967295 instead of wrapping round to a small number.
        for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i)
            value = std::min<uint64_t>(value * 10 + uint64_t(text[i] - '0'),
                                       std::numeric_limits<uint32_t>::max());
        numbers.push_back(uint32_t(value));
        if (last) return numbers;
        at = end + 1;
    }
    // The text ended with a separator: its empty last piece is dropped.
    return numbers;
}

int CompareVersions(const std::string& a, const std::string& b) {
    const std::vector<uint32_t> first = ParseVersion(a), second = ParseVersion(b);
    const size_t common = std::min(first.size(), second.size());
    for (size_t i = 0; i < common; ++i)
        if (first[i] != second[i]) return first[i] < second[i] ? -1 : 1;
    // Length counts only now: "1.0" ranks above "1", while "1.2." equals "1,2".
    if (first.size() == second.size()) return 0;
    return first.size() < second.size() ? -1 : 1;
}

std::string MakeRebootCopyName(const std::string& folder, const std::string& name, uint32_t* number,
                               const std::function<bool(const std::string&)>& exists) {
    std::string base = folder;
    if (base.empty() || base.back() != '/') base += '/';
    // A name without a dot is taken whole; "data.tar.gz" in "/tmp" first tries "/tmp/data.1".
    base += name.substr(0, name.find('.'));
    base += '.';
    for (uint32_t n = 1;; ++n) {
        const std::string path = base + std::to_string(n);
        struct stat info {};
        // lstat does not follow links, so a dangling symbolic link also counts as taken.
        const bool taken = exists ? exists(path) : ::lstat(path.c_str(), &info) == 0;
        if (!taken) {
            if (number) *number = n;
            return path;
        }
    }
}
