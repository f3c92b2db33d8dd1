// A recording output-table client and a fixed export source for the results database writers' tests and
// the benchmark. Test-thread only.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "output/dao_export.h"
#include "output/printprogress.h"

namespace daotest {

// Logs every request as one line: "start", "prepare <path> <code>", "query <name>", "open <table>",
// "row <table>: a|b|c". Failures can be planted by line prefix.
class RecordingClient : public IOutputTableClient {
public:
    // The log and the query texts outlive the client (the export deletes it at its end).
    RecordingClient(std::vector<std::string>& log, std::map<std::string, std::string>& queries)
        : m_log(log), m_queries(queries) {}

    // The request is logged before the planted failure is looked at, so a refused start still
    // leaves "start" in the log. The error text is written only on failure.
    bool Start(std::string& error) override {
        m_log.push_back("start");
        if (!startError.empty()) error = startError;
        return startError.empty();
    }
    bool PrepareOutputDatabase(const std::string& path, uint32_t code) override {
        return Log("prepare " + path + " " + std::to_string(code));
    }
    // Opening a table empties the 16 slots and resets the highest used slot, so the next table's
    // rows carry nothing over from this one.
    bool OpenOutputTable(int index) override {
        m_table = index;
        m_values.assign(16, std::string());
        m_used = -1;
        return Log("open " + std::to_string(index));
    }
    void SetIntValue(int slot, int value) override { Set(slot, std::to_string(value)); }
    void SetTextValue(int slot, const std::string& text) override { Set(slot, text); }
    // Six fixed decimals make the row text predictable: 0.9 is logged as 0.900000 and two thirds
    // as 0.666667.
    void SetNumberValue(int slot, double number) override {
        char text[64];
        std::snprintf(text, sizeof text, "%.6f", number);
        Set(slot, text);
    }
    // The row ends at the highest slot set since the table was opened, and a lower slot left unset
    // shows as an empty column. Slots are not cleared after a row, so a slot the writer does not
    // set again repeats its earlier text.
    bool AppendOutputRecord() override {
        std::string row = "row " + std::to_string(m_table) + ":";
        for (int i = 0; i <= m_used; ++i) row += (i ? "|" : " ") + m_values[size_t(i)];
        return Log(row);
    }
    // The log gets just the name, which keeps expected streams readable; the SQL goes to the map,
    // where a second query of the same name replaces the first.
    bool CreateQuery(const std::string& name, const std::string& sql) override {
        m_queries[name] = sql;
        return Log("query " + name);
    }
    std::string GetErrorText() const override { return errorText; }

    std::string startError;
    std::string errorText;
    std::string failPrefix;  // a request whose line starts with it fails

private:
    // The line is stored before the failure is decided, so a refused request is in the log too.
    // rfind with position 0 is a starts-with test: "prepare" matches whatever path and code
    // follow.
    bool Log(const std::string& line) {
        m_log.push_back(line);
        return failPrefix.empty() || line.rfind(failPrefix, 0) != 0;
    }
    // A slot outside 0..15 is dropped and would show up as a column lacking in the row. Taking the
    // maximum lets a writer fill the slots in any order.
    void Set(int slot, const std::string& text) {
        if (slot < 0 || size_t(slot) >= m_values.size()) return;
        m_values[size_t(slot)] = text;
        m_used = std::max(m_used, slot);
    }

    std::vector<std::string>& m_log;
    std::map<std::string, std::string>& m_queries;
    int m_table = -1;
    // -1 means that no slot has been set; a row appended then is just "row N:".
    int m_used = -1;
    std::vector<std::string> m_values;
};

// Records every percent it is given; answers false from the call numbered cancelAt (1-based) on.
class RecordingPercent : public CQrPercentModel {
public:
    // The percent is stored before the cancel check, so the call that triggers the cancel is in
    // the list as well.
    bool SetPercent(int percent) override {
        calls.push_back(percent);
        if (cancelAt > 0 && int(calls.size()) >= cancelAt) SetCancelled();
        return CQrPercentModel::SetPercent(percent);
    }
    std::vector<int> calls;
    // 0 or less never cancels.
    int cancelAt = 0;
};

// A value's code is its index in the list. Numeric fields in the fixtures have an empty list,
// which gives a value count of 0.
struct Field {
    std::string name;
    int kind = 1;
    std::vector<std::string> values;  // code 0 first
};

// An analysis given as plain lists.
class FixedSource : public CQrDaoExportSource {
public:
    int GetFieldCount() const override { return int(fields.size()); }
    std::string GetFieldName(int field) const override { return fields[size_t(field)].name; }
    int GetFieldKind(int field) const override { return fields[size_t(field)].kind; }
    int GetValueCount(int field) const override { return int(fields[size_t(field)].values.size()); }
    std::string GetValueText(int field, int code) const override {
        return fields[size_t(field)].values[size_t(code)];
    }
    // Built from the field name and the code instead of the value list, so numeric fields without
    // values work too: code 7 of "Age" gives "[Age 7]".
    std::string GetIntervalText(int field, int code) const override {
        return "[" + fields[size_t(field)].name + " " + std::to_string(code) + "]";
    }
    bool HasIfThen() const override { return hasIfThen; }
    int GetIfThenCount() const override { return int(rules.size()); }
    CQrDaoIfThenRule GetIfThenRule(int position) const override { return rules[size_t(position)]; }
    std::vector<int> GetIfThenIndexOrder() const override { return indexOrder; }
    bool HasFormula() const override { return hasFormula; }
    int GetFormulaCount() const override { return int(formulas.size()); }
    CQrDaoFormulaRule GetFormulaRule(int i) const override { return formulas[size_t(i)]; }
    std::vector<CQrDaoDeviation> GetDeviations(bool selected) const override {
        return selected ? selectedDeviations : deviations;
    }
    // The flag for the selected set is ignored: both sets read the same marks by entry position.
    // An entry past the end of the list has no marks.
    std::vector<uint8_t> GetDeviationMarks(bool, int entry) const override {
        return size_t(entry) < marks.size() ? marks[size_t(entry)] : std::vector<uint8_t>{};
    }
    bool HasReader() const override { return hasReader; }
    // An unknown record number answers false and leaves the texts as they were.
    bool ReadRecordTexts(int64_t record, std::vector<std::string>& texts) const override {
        const auto it = records.find(record);
        if (it == records.end()) return false;
        texts = it->second;
        return true;
    }
    std::vector<CQrDaoSpellingFinding> GetSpellingFindings() const override { return spelling; }
    std::vector<CQrDaoTrendField> GetTrendFields() const override { return trendFields; }
    int64_t GetRecordCount() const override { return recordCount; }

    std::vector<Field> fields;
    bool hasIfThen = false;
    bool hasFormula = false;
    std::vector<CQrDaoIfThenRule> rules;
    std::vector<int> indexOrder;
    std::vector<CQrDaoFormulaRule> formulas;
    std::vector<CQrDaoDeviation> deviations;
    std::vector<CQrDaoDeviation> selectedDeviations;
    // The outer index is the entry's position in the deviation list, the inner one the field.
    std::vector<std::vector<uint8_t>> marks;
    bool hasReader = true;
    std::map<int64_t, std::vector<std::string>> records;
    std::vector<CQrDaoSpellingFinding> spelling;
    std::vector<CQrDaoTrendField> trendFields;
    // Set by hand and not derived from the records map, so a test can give a count without any
    // record texts.
    int64_t recordCount = 0;
};

}  // namespace daotest
