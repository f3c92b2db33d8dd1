// dBase fixture files made by the tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qrtest {

struct FieldSpec {
    std::string name;
    char type;
    uint8_t length;
};

// Low byte first: 60000 (0xEA60) becomes 60 EA. Both at and at + 1 must already lie within s.
inline void Put16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

// A dBase file: header, descriptors, terminator (and a backlink for version 0x30), records, EOF mark.
inline std::string MakeDbf(const std::vector<FieldSpec>& fields, const std::vector<std::string>& records,
                           uint8_t version = 0x03, bool terminator = true) {
    const uint16_t backlink = version == 0x30 ? 264 : 0;
    // Starts at 1 for the deletion flag in front of the fields; kFields gives 1 + 8 + 10 + 8 + 1 =
    // 28.
    uint16_t recordLength = 1;
    for (const auto& f : fields) recordLength = static_cast<uint16_t>(recordLength + f.length);
    const uint16_t headerLength = static_cast<uint16_t>(32 + 32 * fields.size() + 1 + backlink);
    std::string s(32, '\0');
    s[0] = static_cast<char>(version);
    Put16(s, 4, static_cast<uint16_t>(records.size() & 0xFFFF));  // the record count (bytes 4-7)
    Put16(s, 6, static_cast<uint16_t>(records.size() >> 16));
    Put16(s, 8, headerLength);
    Put16(s, 10, recordLength);
    for (const auto& f : fields) {
        std::string d(32, '\0');
        // Replacing equal lengths keeps the descriptor at 32 bytes; short names stay padded with
        // zeros, long ones are cut at 11.
        d.replace(0, std::min<size_t>(f.name.size(), 11), f.name.substr(0, 11));
        d[11] = f.type;
        d[16] = static_cast<char>(f.length);
        s += d;
    }
    // Without a terminator a blank takes its place, so headerLength still holds.
    s.push_back(terminator ? '\x0D' : ' ');
    s += std::string(backlink, '\0');
    for (const auto& r : records) {
        std::string rec = r;
        // Pads a short record and cuts a long one, so that the next record starts where
        // recordLength puts it.
        rec.resize(recordLength, ' ');
        s += rec;
    }
    s.push_back('\x1A');
    return s;
}

inline const std::vector<FieldSpec> kFields = {
    {"CITY", 'C', 8}, {"NOTE", 'M', 10}, {"DATE", 'D', 8}, {"OK", 'L', 1}};

// Lays out one record for kFields with the memo left blank. The date is not padded, so it must
// have 8 characters or ok moves out of place.
inline std::string Record(bool deleted, const std::string& city, const std::string& date, char ok) {
    std::string r(1, deleted ? '*' : ' ');
    std::string c = city;
    c.resize(8, ' ');
    r += c + std::string(10, ' ') + date + ok;
    return r;
}

}  // namespace qrtest
