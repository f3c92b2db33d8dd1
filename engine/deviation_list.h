// The deviation list of an if-then or single-field rule: the values of its Then field in which records
// break the rule, each with a level of unlikelihood (0..1) and the 1-based numbers of those records.
//
// The count tables make the value entries when a rule is created, the deviation pass appends the record
// numbers, the per-field deviation stores add level entries (code -1) through the rule, the reports print
// the numbers and the document keeps the list.
//
// Threading: a list belongs to its rule; it is filled and read on one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CArchive;
class CQrPrintInfo;

// One deviating value: the Then field's value code (or interval code; 16000 and above value parts; -1 a
// missing number or a level entry), its level and the record numbers.
struct CDeviationValue {
    int32_t value = -1;
    double level = 0;
    std::vector<uint32_t> records;

    // Appends a record number; the list grows by a quarter of its size, at least 4.
    void AddRecord(uint32_t record);
};

class CQrNewDeviationList {
public:
    // Document pieces hold 16-bit counts: at most this many entries, and records per entry, are written.
    static constexpr uint32_t kMaxStored = 0xFFFF;

    int GetSize() const { return static_cast<int>(m_entries.size()); }
    bool IsEmpty() const { return m_entries.empty(); }
    CDeviationValue& operator[](int i) { return m_entries[static_cast<size_t>(i)]; }
    const CDeviationValue& operator[](int i) const { return m_entries[static_cast<size_t>(i)]; }
    const std::vector<CDeviationValue>& GetEntries() const { return m_entries; }

    // Appends an entry with an empty record list; answers its index.
    int AddDeviationValue(int32_t value, double level);
    // Puts the record into the level entry (code -1) of this level: the entries from the last down to the
    // second are searched for one within 1e-7 of the level while the last entry is a level entry; else a new
    // level entry is appended. Answers the entry's index.
    int AddLevelEntry(uint32_t record, double level);
    // The index of the first entry with the code; -1 when none.
    int FindValue(int32_t value) const;
    // Destroys every entry; a grow step of 0 or more replaces the current one.
    void Clear(int growBy = -1);
    // Ascending by value code; entries of one code keep their order.
    void SortByValue();

    // The sum of the record counts of all entries.
    uint32_t GetRecordCount() const;
    // The i-th record number over the entries in list order; -1 past the end.
    int64_t GetRecord(uint32_t i) const;

    // Entry count (16 bits), then per entry: code (16 bits), level (double), record count (16 bits) and the
    // records (archive counts). Reading replaces the list.
    void Serialize(CArchive& ar);

private:
    std::vector<CDeviationValue> m_entries;
    int m_nGrowBy = 4;
};

// The deviations text of a rule: a line end; then, when the target lists deviations and the list holds
// records, the label, the record numbers in list order (each wrapped in the target's rule codes for the
// Then field's number and the entry's code, every second value group highlighted) and a line end.
std::string QrPrintDeviations(CQrPrintInfo& target, const CQrNewDeviationList& list, int thenField);
