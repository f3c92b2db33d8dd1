// The value-part stores of the deviation pass: per categorical field, the records that break a rule with a
// value part (a value coded by its beginning because the field's dictionary was full), and afterwards the
// real texts those records hold, with how often each text occurs.
//
// The deviation pass registers (record, rule) pairs in record order (AddRecordRule); the run then reads
// the records' texts back from the source (AddRecord), counts each text over all records (CountText), and
// grades the records of texts seen more than once with the rules' group level (BuildSummaries), adding
// entries to the deviation summary.
//
// Threading: one thread (the run's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CQrDeviationsSummary;

// One record of a store: its index and the rules it breaks with a value part in the store's field.
struct CQrFieldHipDevRecLaws {
    uint32_t recordIndex = 0;  // 0-based
    std::vector<uint32_t> rules;
};

// One text: the record entries that hold it and its occurrences over all records.
struct CQrFieldHipDevValue {
    std::string text;
    std::vector<uint32_t> positions;
    int count = 0;
};

// What grading a value-part store reads of the if-then rules.
class CQrValuePartRuleSource {
public:
    virtual ~CQrValuePartRuleSource() = default;
    // The field-list position of the rule's Then field.
    virtual int GetThenFieldPosition(uint32_t rule) const = 0;
    // The rule's level for a text seen `occurrences` times of which `groupSize` records break it.
    virtual double GetDeviationLevel(uint32_t rule, int occurrences, int groupSize,
                                     uint32_t recordNumber) = 0;
};

class CQrFieldHipDevRecStore {
public:
    static constexpr size_t kMaxRecordEntries = 50'000;

    // Adds rule n to record r's entry (the last one when it is r's, else a new one). Answers the entry's
    // position.
    uint32_t AddRecordRule(uint32_t recordIndex, uint32_t rule);
    // Adds entry `position` to the value entry of the text; a new text gets an entry while the store holds
    // fewer than kMaxRecordEntries record entries, and is dropped afterwards.
    void AddRecord(const std::string& text, uint32_t position);
    // Raises the occurrence count of the first value entry with this text.
    void CountText(const std::string& text);
    // Adds a deviation entry for every record entry of a text seen twice or more whose rules give a
    // combined level above 0.6.
    void BuildSummaries(CQrDeviationsSummary& summary, CQrValuePartRuleSource& rules) const;

    bool HasRecords() const { return !records.empty(); }

    std::vector<CQrFieldHipDevRecLaws> records;
    std::vector<CQrFieldHipDevValue> values;
};

// One store per categorical field, in store-position order.
class CQrFieldHipDevRecSummary {
public:
    // Keeps the first n stores (new ones empty).
    void Resize(size_t n) { stores.resize(n); }
    size_t GetSize() const { return stores.size(); }
    bool HasRecords() const;

    // Starts a walk over the records of all stores in record order.
    void BeginRecordWalk() { m_cursor.assign(stores.size(), 0); }
    // The smallest record index above `record` held by any store (-1 when none); `storeList` and
    // `positionList` get every (store, entry position) that holds it, in store order. Call BeginRecordWalk
    // first and ask for increasing records.
    int64_t FindNextRecord(int64_t record, std::vector<int>& storeList, std::vector<uint32_t>& positionList);
    // BuildSummaries of every store.
    void AddRuleDeviations(CQrDeviationsSummary& summary, CQrValuePartRuleSource& rules) const;

    std::vector<CQrFieldHipDevRecStore> stores;

private:
    std::vector<size_t> m_cursor;
};
