/*
 * Steps through the findings of a spelling summary and keeps the field and value lists in line
 * with the current one. Moves go through GoToFinding, which copies the finding and asks the host
 * for its report; the answering call to ShowCurrentEntry then brings lists, texts and number up to
 * date. m_refill links the two halves: a choice from a list sets it to 0 so that the answer leaves
 * the value list as it is. InitialUpdate comes first, since it copies finding 0 and builds the
 * field list.
 */
#include "reports/spelling_index_model.h"

#include <algorithm>
#include <cctype>

namespace {

bool LessNoCase(const QrListItem& a, const QrListItem& b) {
    return std::lexicographical_compare(
        a.text.begin(), a.text.end(), b.text.begin(), b.text.end(), [](char x, char y) {
            // tolower is undefined for negative values other than EOF, hence the cast of each
            // char.
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
}

int FindData(const std::vector<QrListItem>& items, int data) {
    for (size_t i = 0; i < items.size(); ++i)
        if (static_cast<int>(items[i].data) == data) return static_cast<int>(i);
    return -1;
}

}  // namespace

CQrSpellingIndexModel::CQrSpellingIndexModel(const CSimilarQualValuesSummary& summary,
                                             const CQrSpellingFieldSource& fields, CQrSpellingIndexHost& host)
    : m_summary(summary), m_fields(fields), m_host(host) {}

void CQrSpellingIndexModel::InitialUpdate() {
    m_current = 0;
    m_refill = 1;
    m_countText = std::to_string(GetCount());
    m_numberText = std::to_string(GetCount() > 0 ? 1 : 0);
    if (GetCount() > 0) m_summary.CopyEntry(0, m_finding);
    m_fieldItems.clear();
    for (int i = 0; i < GetCount(); ++i) {
        const int field = m_summary.GetEntry(i).field;
        if (field >= m_fields.GetFieldCount()) continue;  // a source that lost columns since the run
        std::string name = m_fields.GetDisplayName(field);
        // Compared by name, so an item keeps the field index of the first finding that brought the
        // name: findings in fields 4, 2, 4 with two different names give two items.
        const bool held = std::any_of(m_fieldItems.begin(), m_fieldItems.end(),
                                      [&](const QrListItem& item) { return item.text == name; });
        if (!held) m_fieldItems.push_back({std::move(name), static_cast<uint32_t>(field)});
    }
    std::stable_sort(m_fieldItems.begin(), m_fieldItems.end(), LessNoCase);
}

void CQrSpellingIndexModel::FillValueList() {
    // The 0 lasts for one call: this one skips the refill and the next one fills again.
    if (m_refill == 0) {
        m_refill = 1;
        return;
    }
    m_valueItems.clear();
    for (int i = 0; i < GetCount(); ++i) {
        const CSimilarQualValue& entry = m_summary.GetEntry(i);
        if (entry.field == m_currentField)
            m_valueItems.push_back(
                {m_fields.GetValueText(entry.field, entry.valueCode), static_cast<uint32_t>(i)});
    }
    // Each item carries its finding's index in the summary, so row 0 may well stand for finding 5
    // after sorting. Equal texts stay in summary order.
    std::stable_sort(m_valueItems.begin(), m_valueItems.end(), LessNoCase);
}

bool CQrSpellingIndexModel::GoToFinding(int index) {
    if (index < 0 || index >= GetCount()) return false;
    m_current = index;
    // Copied before the host is called, because ShowCurrentEntry reads m_finding and m_current.
    m_summary.CopyEntry(index, m_finding);
    m_host.WriteSpellingReport();
    return true;
}

bool CQrSpellingIndexModel::Previous() {
    return CanPrevious() && GoToFinding(m_current - 1);
}

bool CQrSpellingIndexModel::Next() {
    // Without findings CanNext compares 1 with 0 and holds; the range check in GoToFinding then
    // returns false.
    return CanNext() && GoToFinding(m_current + 1);
}

bool CQrSpellingIndexModel::ChooseValue(int item) {
    if (item < 0 || item >= static_cast<int>(m_valueItems.size())) return false;
    const int finding = static_cast<int>(m_valueItems[static_cast<size_t>(item)].data);
    if (finding == m_current) return false;
    m_refill = 0;
    return GoToFinding(finding);
}

bool CQrSpellingIndexModel::ChooseField(int item) {
    if (item < 0 || item >= static_cast<int>(m_fieldItems.size())) return false;
    const int field = static_cast<int>(m_fieldItems[static_cast<size_t>(item)].data);
    if (field == m_currentField) return false;
    // Set before the fill, which picks findings by m_currentField.
    m_currentField = field;
    FillValueList();
    m_refill = 0;
    if (m_valueItems.empty()) return false;
    return GoToFinding(static_cast<int>(m_valueItems.front().data));
}

bool CQrSpellingIndexModel::ShowCurrentEntry() {
    // Tested before anything is changed; front() below needs at least one record.
    if (m_finding.records.empty() || m_finding.field >= m_fields.GetFieldCount()) return false;
    m_currentField = m_finding.field;
    FillValueList();
    m_fieldText = m_fields.GetDisplayName(m_currentField);
    m_currentValue = m_finding.valueCode;
    m_valueText = m_fields.GetValueText(m_currentField, m_currentValue);
    m_numberText = std::to_string(m_current + 1);
    m_host.ShowFindingRecord(static_cast<long>(m_finding.records.front()));
    return true;
}

int CQrSpellingIndexModel::FieldSelection() const {
    return FindData(m_fieldItems, m_currentField);
}

int CQrSpellingIndexModel::ValueSelection() const {
    return FindData(m_valueItems, m_current);
}

QrDeviationFramePaneSizes QrSpellingFramePaneSizesFor(int cx, int cy, int indexHeight) {
    return QrDeviationFramePaneSizesFor(cx, cy, indexHeight);
}
