// Small carriers of one record's texts and of one field's rule numbers.
//
// CQrODBCRecordExchangeArray holds, for one record, the name, the value text and the alignment kind of
// every field: a reader fills the value texts, and the record browser, the deviation views and the run
// driver's single-record work read them. CQrFieldValuesActualNumberArr is one field's list of the value-
// number index of the deviation pass: for each value code of the field, the numbers of the rules that use
// it.
//
// Threading: plain values, one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CQrFieldListHolder;

// One field of a record: its name, its value text and its kind (0 for fields whose values are codes:
// categorical and split-date fields; 2 for the others; callers may pass other kinds).
struct CQrODBCRecordExchange {
    std::string name;
    std::string value;
    int32_t kind = 0;
};

class CQrODBCRecordExchangeArray {
public:
    // Empties the array; the number of the holder's columns becomes the grow-by; then one element per
    // column while the column has an analysis field: its display name, an empty value, kind 0 for odd field
    // kinds, else 2.
    void FillFromFields(const CQrFieldListHolder& holder);
    // Appends one element; the array grows by its grow-by, or by an eighth of its size (4 to 1024) when none
    // is set.
    void Add(std::string name, std::string value, int32_t kind);
    // The sum of the lengths of all value texts.
    size_t GetTotalValueLength() const;

    int GetSize() const { return static_cast<int>(m_items.size()); }
    CQrODBCRecordExchange& operator[](int i) { return m_items[static_cast<size_t>(i)]; }
    const CQrODBCRecordExchange& operator[](int i) const { return m_items[static_cast<size_t>(i)]; }
    void RemoveAll() { m_items.clear(); }
    void SetGrowBy(size_t growBy) { m_growBy = growBy; }
    size_t GetGrowBy() const { return m_growBy; }

    // Passed as the formatting flag when a reader fills the values of a record, so that numbers and dates
    // appear in the regional display form.
    int32_t displayFormat = 1;

private:
    std::vector<CQrODBCRecordExchange> m_items;
    size_t m_growBy = 0;
};

// One value code of a field with the numbers of the rules that use it.
struct CQrFieldValuesActualNumber {
    explicit CQrFieldValuesActualNumber(uint16_t valueCode) : key(valueCode) {}
    uint16_t key;
    std::vector<uint32_t> numbers;
};

// The entries of one field, in the order they were made (grow-by 16). Owns its entries.
class CQrFieldValuesActualNumberArr {
public:
    // Appends the numbers of the first entry whose key is `key` to `out`, in order; nothing when none.
    void AppendValuesOfField(std::vector<uint32_t>& out, uint16_t key) const;
    // The first entry with the key, made at the end when there is none.
    CQrFieldValuesActualNumber& FindOrAdd(uint16_t key);

    int GetSize() const { return static_cast<int>(m_entries.size()); }
    CQrFieldValuesActualNumber& operator[](int i) { return *m_entries[static_cast<size_t>(i)]; }
    void Add(std::unique_ptr<CQrFieldValuesActualNumber> entry) { m_entries.push_back(std::move(entry)); }

private:
    const CQrFieldValuesActualNumber* Find(uint16_t key) const;

    std::vector<std::unique_ptr<CQrFieldValuesActualNumber>> m_entries;
};
