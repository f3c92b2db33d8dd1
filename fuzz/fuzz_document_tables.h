// The tables the document seeds name: a text table and a dBase table of 120 records in which one field
// follows another except in a few records, so that a document made from them holds rules, deviations and
// deviating records. The document fuzz target writes them once, before its first input, into a fixed
// folder with a fixed modification time, and the seed maker writes them the same way before it saves the
// seeds: a seed's document then opens its table again as when it was saved, and the fuzzing reaches the
// blocks after the definition (the rules, deviations, statistics and records) instead of stopping at a
// missing or changed table.
//
// Not thread-safe: called once per process, before any input is read.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/input/dbf_fixture.h"

namespace qrfuzz {

// The folder the documents of the seeds name their tables in.
inline const char* const kDocumentTablesDir = "/tmp/qr-fuzz-document-tables";
// The modification time the tables are given (a text definition keeps it to tell a changed file).
constexpr std::time_t kDocumentTablesTime = 1'600'000'000;

inline std::string DocumentTablePath(const char* name) {
    return (std::filesystem::path(kDocumentTablesDir) / name).string();
}

// The records: city, district (follows the city but in records 17, 58 and 99), amount, kind.
inline std::vector<std::vector<std::string>> DocumentTableRecords() {
    static const char* const kCities[] = {"Bonn", "Kiel", "Ulm"};
    static const char* const kDistricts[] = {"North", "East", "South"};
    std::vector<std::vector<std::string>> records;
    uint32_t seed = 11;
    for (int i = 0; i < 120; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int city = static_cast<int>((seed >> 16) % 3);
        const int district = (i % 41 == 17) ? (city + 1) % 3 : city;
        records.push_back({kCities[city], kDistricts[district], std::to_string((seed >> 8) % 90 + 10),
                           (seed >> 4) % 2 ? "A" : "B"});
    }
    return records;
}

// Writes staff.csv, staff.dbf and formula.csv into the folder with the fixed time, and makes the folder
// folder.dbf; false when it cannot.
inline bool WriteDocumentTables() {
    std::error_code ec;
    std::filesystem::create_directories(kDocumentTablesDir, ec);
    const std::vector<std::vector<std::string>> records = DocumentTableRecords();
    std::string csv = "City,District,Amount,Kind\n";
    const auto padded = [](std::string value, size_t width, bool right) {
        value.resize(std::min(value.size(), width));
        const std::string blanks(width - value.size(), ' ');
        return right ? blanks + value : value + blanks;
    };
    std::vector<std::string> rows;
    for (const auto& r : records) {
        csv += r[0] + "," + r[1] + "," + r[2] + "," + r[3] + "\n";
        rows.push_back(" " + padded(r[0], 6, false) + padded(r[1], 6, false) + padded(r[2], 4, true) +
                       padded(r[3], 6, false));
    }
    const std::string dbf =
        qrtest::MakeDbf({{"CITY", 'C', 6}, {"DISTRICT", 'C', 6}, {"AMOUNT", 'N', 4}, {"KIND", 'C', 6}}, rows);
    // A folder where a table is named (the document of the corpus that names it must be refused, not
    // retried for ever).
    std::filesystem::create_directories(DocumentTablePath("folder.dbf"), ec);
    // Price follows Amount (3 Amount + 2) but in records 17, 58 and 99: a table of formula rules.
    std::string formula = "City,Amount,Price\n";
    for (size_t i = 0; i < records.size(); ++i) {
        const int amount = std::stoi(records[i][2]);
        formula += records[i][0] + "," + records[i][2] + "," +
                   std::to_string(3 * amount + (i % 41 == 17 ? 7 : 2)) + "\n";
    }
    for (const auto& [name, bytes] :
         {std::pair{"staff.csv", csv}, std::pair{"staff.dbf", dbf}, std::pair{"formula.csv", formula}}) {
        const std::string path = DocumentTablePath(name);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out) return false;
        }
        const timespec times[2] = {{kDocumentTablesTime, 0}, {kDocumentTablesTime, 0}};
        if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return false;
    }
    return true;
}

}  // namespace qrfuzz
