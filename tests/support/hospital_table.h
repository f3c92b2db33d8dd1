// A table shaped like a public register of hospital quality measures: 50 providers, each with 20 measures
// (1,000 records). Each provider has one provider number, ZIP code and phone number, three code columns
// read as numbers; about 90 of their values have an "x" typed for a digit ("3x640", "1xx19",
// "334793870x"), and a few are "NA". The score of a measure is a number with a few "NA" too. The condition
// follows the measure code, so the rules also grade a few records (a condition typed for another).
//
// The table is the same on every call (a fixed generator), so tests name its values.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qrtest {

struct HospitalTable {
    // A value typed with "x" for digits: its record (1-based, the first record after the field names is 1),
    // field and text.
    struct Typo {
        uint32_t record = 0;
        std::string field;
        std::string text;
    };
    std::string csv;                        // field names, then the records, each line ended by "\n"
    std::vector<Typo> typos;                // in record order, each (record, field) once
    std::vector<Typo> markers;              // the "NA" values, in record order
    std::vector<uint32_t> otherConditions;  // records whose condition is that of another measure
    static constexpr uint32_t kProviders = 50;
    static constexpr uint32_t kMeasures = 20;
    static constexpr uint32_t kRecords = kProviders * kMeasures;
};

// The table with `delimiter` between values (',' or ';').
inline HospitalTable MakeHospitalTable(char delimiter = ',') {
    HospitalTable table;
    std::mt19937 random(140);
    const char* const cities[] = {"Dothan",  "Boaz",       "Florence",  "Opp",       "Luverne",
                                  "Cullman", "Andalusia",  "Jasper",    "Hamilton",  "Selma",
                                  "Gadsden", "Anniston",   "Ozark",     "Decatur",   "Eufaula",
                                  "Athens",  "Fayette",    "Vernon",    "Clanton",   "Monroeville",
                                  "Troy",    "Enterprise", "Alexander", "Sylacauga", "Geneva"};
    const char* const conditions[] = {"Heart Attack", "Heart Failure", "Pneumonia", "Surgical Infection"};
    std::vector<std::string> provider(HospitalTable::kProviders), zip(HospitalTable::kProviders),
        phone(HospitalTable::kProviders), city(HospitalTable::kProviders);
    for (uint32_t p = 0; p < HospitalTable::kProviders; ++p) {
        provider[p] = std::to_string(10001 + p * 7);
        zip[p] = std::to_string(35004 + p * 37);
        phone[p] = std::to_string(2567930000ull + p * 1117);
        city[p] = cities[p % std::size(cities)];
    }
    // A digit of the value replaced by "x" (at times two, or the last one).
    const auto typo = [&](const std::string& value) {
        std::string text = value;
        const uint32_t shape = random() % 4;
        const size_t at = 1 + random() % (text.size() - 2);
        if (shape == 0)
            text[at] = text[at + 1] = 'x';
        else if (shape == 1)
            text.back() = 'x';
        else
            text[at] = 'x';
        return text;
    };
    const char d = delimiter;
    table.csv = std::string("ProviderNumber") + d + "HospitalName" + d + "City" + d + "State" + d +
                "ZIPCode" + d + "PhoneNumber" + d + "Condition" + d + "MeasureCode" + d + "Score" + d +
                "Sample\n";
    uint32_t record = 0;
    for (uint32_t p = 0; p < HospitalTable::kProviders; ++p)
        for (uint32_t m = 0; m < HospitalTable::kMeasures; ++m) {
            ++record;
            std::string values[3] = {provider[p], zip[p], phone[p]};
            const char* const names[3] = {"ProviderNumber", "ZIPCode", "PhoneNumber"};
            // About 90 typos over the three code columns, and a "NA" now and then.
            for (int c = 0; c < 3; ++c) {
                const uint32_t draw = random() % 1000;
                if (draw < 30) {
                    values[c] = typo(values[c]);
                    table.typos.push_back({record, names[c], values[c]});
                } else if (draw < 33) {
                    values[c] = "NA";
                    table.markers.push_back({record, names[c], "NA"});
                }
            }
            std::string condition = conditions[m % 4];
            if (random() % 150 == 0) {
                condition = conditions[(m + 1) % 4];
                table.otherConditions.push_back(record);
            }
            std::string score = std::to_string(40 + (p * 13 + m * 7) % 60);
            if (random() % 100 == 0) {
                score = "NA";
                table.markers.push_back({record, "Score", "NA"});
            }
            table.csv += values[0] + d + "Hospital " + std::to_string(p + 1) + d + city[p] + d + "AL" + d +
                         values[1] + d + values[2] + d + condition + d + "M" + std::to_string(m + 1) + d +
                         score + d + std::to_string(100 + (p * 31 + m * 17) % 400) + "\n";
        }
    return table;
}

}  // namespace qrtest
