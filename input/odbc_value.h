// The record cursor over the three temporary stores of the analysis context, and the map of the store
// positions of one kind of field.
//
// The loaded values lie in three stores (numbers, 8 bytes per numeric field; value codes, 2 bytes per
// categorical field; interval codes, 2 bytes per numeric field), each record at the same index in all
// three. CQrOdbcValue addresses one record across them: the second reading pass writes a record's values
// through it (it is the CQrRecordCells the fields write to), and the record passes read the rows of
// consecutive records in place. It owns nothing and keeps no copy of any value; the stores must outlive it.
//
// A record walk: make a cursor on record 0; when IsOutsideSection(0), SeekRecord(0, 0); every record below
// GetWindowEndRecord(0) can be read in place through GetItemOffset, advancing the row offsets by each
// store's record width per record; on reaching the window end SeekRecord switches the stores to the next
// sections and answers the new window end. The sections of the three stores do not line up, so the window
// end is the smallest over the stores.
//
// Threading: a cursor and its stores belong to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "common/object.h"
#include "model/field_services.h"

class CQrConditionContext;
class CQrTmpFile;

class CQrOdbcValue : public CObject, public CQrRecordCells {
public:
    static constexpr int kStores = 3;
    static constexpr uint64_t kNoWindowEnd = ~uint64_t{0};

    // stores: the context's three store pointers in the order numbers, codes, interval codes (entries may
    // be null: such a store is passed over). Computes the row offsets of the record.
    CQrOdbcValue(CQrTmpFile* const* stores, int32_t recordIndex);

    // Moves the cursor to another record (recomputes the row offsets; no section changes).
    void SetRecord(int32_t recordIndex);
    int32_t GetRecord() const { return m_nRecord; }
    // Advances the row offsets by one record.
    void NextRecord();

    // True when, for any store from firstStore on, the cursor's row lies outside the store's current
    // section; false for a first store index of 3 or more.
    bool IsOutsideSection(int firstStore) const;
    // The index of the first record whose row is not in the current sections of the stores from
    // firstStore on (the smallest over those that have a record width); kNoWindowEnd when the index is
    // above 2 or no store has a record width.
    uint64_t GetWindowEndRecord(int firstStore) const;
    // Makes current, in each store from firstStore on, the section that holds the row of `record` (mapping
    // it again when needed); answers GetWindowEndRecord(0). The cursor's own record is not changed.
    uint64_t SeekRecord(int32_t record, int firstStore);
    // The address of the cursor's row in a store's current section (valid only while the row lies in it).
    uint8_t* GetItemOffset(int store) const;
    // The row offset of the cursor's record in a store.
    uint64_t GetRowOffset(int store) const { return m_nRowOffset[store]; }

    // Writes one item (the store's item width) of the cursor's record at item index. Switches the store's
    // section when the row lies elsewhere and grows the section's buffer when needed. False for a missing
    // store or an item index beyond the record.
    bool WriteCell(int store, const void* bytes, uint16_t item) override;
    bool ReadCell(int store, void* bytes, uint16_t item) const override;

private:
    // Makes the row's section of the store current; the address of item `item` of the row.
    uint8_t* LocateItem(int store, uint16_t item) const;

    uint64_t m_nRowOffset[kStores] = {0, 0, 0};
    CQrTmpFile* const* m_pStores;
    int32_t m_nRecord = 0;
};

// The store positions of the fields of one kind, in field-list order: entry i is field i's store position
// when the field is numbered and its kind matches (categorical flag: kinds 1 and 3, else 0 and 2), else -1.
class CQrFieldIndexMap {
public:
    CQrFieldIndexMap(const CQrConditionContext& context, bool categorical);

    int GetSize() const { return m_nSize; }
    // Null when the array could not be made.
    const int32_t* GetData() const { return m_pEntries.get(); }
    int32_t operator[](int i) const { return m_pEntries[static_cast<size_t>(i)]; }

private:
    std::unique_ptr<int32_t[]> m_pEntries;
    int m_nSize = 0;
};
