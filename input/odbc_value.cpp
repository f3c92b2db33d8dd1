/*
 * Keeps, for one record index, the byte offset of that record's row in each of the three stores,
 * and turns offsets into addresses within the section a store currently has mapped. Walking code
 * reads rows in place and moves the sections itself, while ReadCell and WriteCell go through
 * LocateItem, which lets the store change its section when needed. The index map is built apart
 * from the cursor, in one pass over the context's fields.
 */
#include "input/odbc_value.h"

#include <cstring>
#include <new>

#include "common/exceptions.h"
#include "common/memmapbuffer.h"
#include "input/tmpfile.h"
#include "model/condition_context.h"
#include "model/field.h"

namespace {

// The end is exclusive and the whole length must fit: with a section of 0 to 1000, 8 bytes at 992
// are inside, 8 bytes at 996 are not.
bool RowInsideSection(const CQrTmpFile& store, uint64_t row, uint64_t length) {
    return row >= store.GetSectionStart() && row + length <= store.GetSectionEnd();
}

}  // namespace

CQrOdbcValue::CQrOdbcValue(CQrTmpFile* const* stores, int32_t recordIndex) : m_pStores(stores) {
    SetRecord(recordIndex);
}

void CQrOdbcValue::SetRecord(int32_t recordIndex) {
    m_nRecord = recordIndex;
    for (int i = 0; i < kStores; ++i) {
        const CQrTmpFile* store = m_pStores ? m_pStores[i] : nullptr;
        // The product is formed in 64 bits, because record 300,000,000 at 80 bytes already lies at
        // 24,000,000,000. A missing store gets offset 0.
        m_nRowOffset[i] =
            store ? static_cast<uint64_t>(static_cast<uint32_t>(recordIndex)) * store->GetRecordWidth() : 0;
    }
}

void CQrOdbcValue::NextRecord() {
    ++m_nRecord;
    for (int i = 0; i < kStores; ++i) {
        const CQrTmpFile* store = m_pStores ? m_pStores[i] : nullptr;
        if (store) m_nRowOffset[i] += store->GetRecordWidth();
    }
}

bool CQrOdbcValue::IsOutsideSection(int firstStore) const {
    if (firstStore < 0 || firstStore >= kStores || !m_pStores) return false;
    for (int i = firstStore; i < kStores; ++i) {
        const CQrTmpFile* store = m_pStores[i];
        if (!store) continue;
        // Worked out from the record index, not taken from m_nRowOffset. Only the row's first byte
        // is tested below.
        const uint64_t row =
            static_cast<uint64_t>(static_cast<uint32_t>(m_nRecord)) * store->GetRecordWidth();
        if (row >= store->GetSectionEnd() || row < store->GetSectionStart()) return true;
    }
    return false;
}

uint64_t CQrOdbcValue::GetWindowEndRecord(int firstStore) const {
    if (firstStore < 0 || firstStore >= kStores || !m_pStores) return kNoWindowEnd;
    uint64_t end = kNoWindowEnd;
    for (int i = firstStore; i < kStores; ++i) {
        const CQrTmpFile* store = m_pStores[i];
        if (!store || store->GetRecordWidth() == 0) continue;
        // The division rounds down, so a row cut by the section end is excluded: end 1000 and
        // width 24 give 41, as record 41 would run from 984 to 1008. The zero-width test above
        // also prevents a division by zero.
        const uint64_t e = store->GetSectionEnd() / store->GetRecordWidth();
        if (e < end) end = e;
    }
    return end;
}

uint64_t CQrOdbcValue::SeekRecord(int32_t record, int firstStore) {
    if (m_pStores && firstStore >= 0) {
        for (int i = firstStore; i < kStores; ++i) {
            CQrTmpFile* store = m_pStores[i];
            if (!store) continue;
            const uint64_t row =
                static_cast<uint64_t>(static_cast<uint32_t>(record)) * store->GetRecordWidth();
            // MapPosition changes the section when the row lies elsewhere and maps a closed one again.
            store->MapPosition(row, store->GetRecordWidth());
        }
    }
    // Taken over all stores, even when only the later ones were moved, so the limit also holds for
    // those left alone.
    return GetWindowEndRecord(0);
}

uint8_t* CQrOdbcValue::GetItemOffset(int store) const {
    const CQrTmpFile* s = m_pStores[store];
    return s->GetCurrentBuffer()->Data() + (m_nRowOffset[store] - s->GetSectionStart());
}

uint8_t* CQrOdbcValue::LocateItem(int storeIndex, uint16_t item) const {
    CQrTmpFile* store = m_pStores ? m_pStores[storeIndex] : nullptr;
    if (!store || item >= store->GetItemsPerRecord()) return nullptr;
    const uint32_t width = store->GetItemWidth();
    const uint64_t at = m_nRowOffset[storeIndex] + static_cast<uint64_t>(item) * width;
    CMemMapBuffer* buffer = store->GetCurrentBuffer();
    // Fast path: the item lies inside the current, mapped section and inside its buffer (a single-section
    // store's buffer may be shorter than its section window).
    if (RowInsideSection(*store, at, width) && buffer->Data()) {
        const uint64_t offset = at - store->GetSectionStart();
        if (offset + width <= buffer->Size()) return buffer->Data() + offset;
    }
    return store->Locate(at, width);
}

bool CQrOdbcValue::WriteCell(int store, const void* bytes, uint16_t item) {
    if (store < 0 || store >= kStores) return false;
    // Tested before LocateItem, so a refused write neither switches a section nor grows a buffer.
    if (m_pStores && m_pStores[store] && m_pStores[store]->IsReadOnly()) return false;
    uint8_t* target = LocateItem(store, item);
    if (!target) return false;
    // The store decides the length, so the caller's buffer must hold at least one item width.
    std::memcpy(target, bytes, m_pStores[store]->GetItemWidth());
    return true;
}

bool CQrOdbcValue::ReadCell(int store, void* bytes, uint16_t item) const {
    if (store < 0 || store >= kStores) return false;
    const uint8_t* source = LocateItem(store, item);
    if (!source) return false;
    std::memcpy(bytes, source, m_pStores[store]->GetItemWidth());
    return true;
}

CQrFieldIndexMap::CQrFieldIndexMap(const CQrConditionContext& context, bool categorical) {
    const int n = context.GetFieldCount();
    if (n <= 0) return;
    m_pEntries.reset(new (std::nothrow) int32_t[static_cast<size_t>(n)]);
    if (!m_pEntries) return;
    // Set only after the allocation succeeded; otherwise the size stays 0 and the data null.
    m_nSize = n;
    for (int i = 0; i < n; ++i) {
        const CQrField* field = context.GetFieldAt(i);
        // Fields that do not qualify still take a slot, which keeps the indexes equal to those of
        // the field list.
        int32_t entry = -1;
        if (field) {
            const int position = field->GetStorePosition();
            const bool isCategorical = (field->GetKind() & 1) != 0;
            if (position >= 0 && isCategorical == categorical) entry = position;
        }
        m_pEntries[static_cast<size_t>(i)] = entry;
    }
}
