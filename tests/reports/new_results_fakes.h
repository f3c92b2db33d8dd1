// A run's deviations and spelling findings as the deviation prints and lists read them: named fields with
// their column types, records by number, fixed marks, expected values and rule texts.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/run_settings.h"
#include "engine/deviations_summary.h"
#include "engine/spelling_findings.h"
#include "model/printinfo.h"
#include "reports/new_results_print.h"

namespace qrtest {

// Plays the part of a finished run: a test fills the public fields, and the code under test reads
// them back through the CQrNewResultsSource calls. Field numbers index names, types, expected and
// expectedNumbers alike, while records is keyed by record number. The functions after the class
// build summary entries and spelling groups to go with it and read written files back.
class FakeNewResults : public CQrNewResultsSource {
public:
    int GetFieldCount() const override { return static_cast<int>(names.size()); }
    std::string GetFieldName(int field) const override { return names.at(static_cast<size_t>(field)); }
    // types may be shorter than names: a field past its end counts as "Str".
    std::string GetColumnTypeText(int field) const override {
        return static_cast<size_t>(field) < types.size() ? types[static_cast<size_t>(field)] : "Str";
    }
    bool HasReader() const override { return reader; }
    // A number that is not in records gives one empty text per field, so with two names the caller
    // still gets two cells. formatRecord runs after that, on such records too.
    void ReadRecord(uint32_t n, std::vector<std::string>& texts) override {
        texts = records.count(n) ? records.at(n) : std::vector<std::string>(names.size());
        if (formatRecord) formatRecord(texts);
    }
    void MarkDeviationFields(std::vector<uint8_t>& out, const CQrRecordSummary&) override { out = marks; }
    int PrintDeviationExplanation(CQrPrintInfo& target, const CQrRecordSummary& entry) override {
        target.AppendText("rule of " + std::to_string(entry.recordNumber));
        target.AppendBreak(1);
        target.Flush();
        return explanationOk;
    }
    // Looked up by field, not by record: two deviations in field 0 get the same text, and a field
    // past the end gets an empty one.
    std::string GetExpectedValueText(const CQrRecordSummary& entry) override {
        return entry.field < expected.size() ? expected[entry.field] : std::string();
    }
    std::optional<double> GetExpectedNumber(const CQrRecordSummary& entry) override {
        return entry.field < expectedNumbers.size() ? expectedNumbers[entry.field] : std::nullopt;
    }
    const QrRunSettings* GetRunSettings() const override { return settings; }
    void MarkSpellingFields(std::vector<uint8_t>& out, const CSimilarQualValue& finding) override {
        // With three names and a finding in field 1 the marks become 0xFF, 1, 0xFF; at() throws if
        // the finding's field has no name.
        out.assign(names.size(), 0xFF);
        out.at(finding.field) = 1;
    }
    int PrintSpellingFinding(CQrPrintInfo& target, const CSimilarQualValue& finding) override {
        target.AppendText("finding " + std::to_string(finding.valueCode));
        target.AppendBreak(1);
        target.Flush();
        return 1;
    }
    std::string GetSpellingExpected(const CSimilarQualValue& finding, uint32_t& cases) override {
        // The count is set whatever the finding, also for value code 0xFFFF, which gets no text.
        cases = spellingCases;
        return finding.valueCode == 0xFFFF ? std::string() : spellingExpected;
    }

    std::vector<std::string> names;
    std::vector<std::string> types;
    std::map<uint32_t, std::vector<std::string>> records;
    // Run on the texts of every record read, as a reader formats them (dates in a field's display form).
    std::function<void(std::vector<std::string>&)> formatRecord;
    std::vector<uint8_t> marks;
    std::vector<std::string> expected;
    std::vector<std::optional<double>> expectedNumbers;
    // The document's settings the lists write with; null: the thread's.
    const QrRunSettings* settings = nullptr;
    std::string spellingExpected;
    uint32_t spellingCases = 0;
    bool reader = true;
    int explanationOk = 1;
};

inline CQrRecordSummary Deviation(uint32_t record, double level, uint16_t field, uint16_t value,
                                  bool rule = true) {
    CQrRecordSummary entry;
    entry.recordNumber = record;
    entry.level = entry.shownLevel = level;
    entry.field = field;
    entry.value = value;
    // Without a rule the entry still goes into a summary, but the deviation list writes no row for
    // it.
    if (rule) entry.rules.push_back({1, false});
    return entry;
}

// Two findings of field 1: value 1 held wrongly by records 2 and 5, value 2 by record 8.
inline std::vector<CQlFieldSimilValue> SpellingGroups() {
    std::vector<CQlFieldSimilValue> groups(2);
    groups[0].valueCode = 1;
    groups[0].count = 2;
    // Places past count hold -1.
    groups[0].records = {2, 5, -1};
    groups[1].valueCode = 2;
    groups[1].count = 1;
    groups[1].records = {8, -1, -1};
    return groups;
}

// Binary mode keeps line ends as written, so tests can compare them exactly; a file that cannot be
// opened reads as an empty string.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace qrtest
