/*
 * Builds the per-field elements of a record and looks up rule numbers by value code. Lookup is a
 * linear search, so the first entry with a key wins.
 */
#include "input/record_exchange.h"

#include <algorithm>

#include "input/field_list.h"
#include "model/field.h"

void CQrODBCRecordExchangeArray::FillFromFields(const CQrFieldListHolder& holder) {
    m_items.clear();
    const COdbcFieldList* list = holder.GetList();
    if (!list) return;
    // Set before the loop so that an array without enough room reserves space for all columns at
    // once.
    m_growBy = static_cast<size_t>(list->GetSize());
    for (int i = 0; i < list->GetSize(); ++i) {
        const CQrField* field = list->GetAnalysisField(i);
        // Stops instead of skipping, so element i still belongs to column i.
        if (!field) break;
        Add(field->GetDisplayName(), std::string(), (field->GetKind() & 1) ? 0 : 2);
    }
}

void CQrODBCRecordExchangeArray::Add(std::string name, std::string value, int32_t kind) {
    if (m_items.size() == m_items.capacity()) {
        // Without a grow-by, 100 elements reserve 12 more, while 10 would give 1 and are raised to
        // 4.
        const size_t step = m_growBy ? m_growBy : std::clamp<size_t>(m_items.size() / 8, 4, 1024);
        m_items.reserve(m_items.size() + step);
    }
    m_items.push_back({std::move(name), std::move(value), kind});
}

size_t CQrODBCRecordExchangeArray::GetTotalValueLength() const {
    size_t total = 0;
    for (const CQrODBCRecordExchange& item : m_items) total += item.value.size();
    return total;
}

const CQrFieldValuesActualNumber* CQrFieldValuesActualNumberArr::Find(uint16_t key) const {
    for (const auto& entry : m_entries)
        if (entry->key == key) return entry.get();
    return nullptr;
}

void CQrFieldValuesActualNumberArr::AppendValuesOfField(std::vector<uint32_t>& out, uint16_t key) const {
    if (const CQrFieldValuesActualNumber* entry = Find(key))
        out.insert(out.end(), entry->numbers.begin(), entry->numbers.end());
}

// Entries are allocated singly, so the returned reference stays valid when later additions move
// the pointer vector.
CQrFieldValuesActualNumber& CQrFieldValuesActualNumberArr::FindOrAdd(uint16_t key) {
    if (const CQrFieldValuesActualNumber* entry = Find(key))
        return const_cast<CQrFieldValuesActualNumber&>(*entry);
    m_entries.push_back(std::make_unique<CQrFieldValuesActualNumber>(key));
    return *m_entries.back();
}
