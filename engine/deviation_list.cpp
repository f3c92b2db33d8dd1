// The deviation list of a rule: entries, level entries, sort, document piece and deviations text.

#include "engine/deviation_list.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/archive.h"
#include "common/exceptions.h"
#include "model/printinfo.h"
#include "model/rule_writer.h"

namespace {

// Reserves by a chosen step only when the vector is full, so the push_back that follows never
// reallocates by the library's own growth rule. With 8 items in a capacity of 8 and a step of 4,
// room for at least 12 is reserved.
template <class Vector>
void GrowFor(Vector& items, size_t step) {
    if (items.size() == items.capacity()) items.reserve(items.size() + step);
}

}  // namespace

void CDeviationValue::AddRecord(uint32_t record) {
    try {
        // The step scales with the size, which keeps long runs of appends cheap: a full list of 40
        // records gets room for 50, while one below 20 gets 4 more.
        GrowFor(records, std::max<size_t>(records.size() / 4, 4));
        records.push_back(record);
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
}

int CQrNewDeviationList::AddDeviationValue(int32_t value, double level) {
    try {
        // Clear accepts a grow step of 0, which would reserve nothing here, so the step is raised
        // to at least 1.
        GrowFor(m_entries, static_cast<size_t>(std::max(m_nGrowBy, 1)));
        m_entries.push_back(CDeviationValue{value, level, {}});
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
    return GetSize() - 1;
}

// Two calls with level 0.3 on an empty list make entries 0 and 1, because entry 0 is not searched;
// a third call joins entry 1.
int CQrNewDeviationList::AddLevelEntry(uint32_t record, double level) {
    int chosen = -1;
    if (!m_entries.empty() && m_entries.back().value == -1) {
        // The first entry is never joined: the search stops at the second.
        for (int i = GetSize() - 1; i >= 1; --i) {
            const CDeviationValue& entry = m_entries[static_cast<size_t>(i)];
            if (entry.value == -1 && std::fabs(entry.level - level) <= 1e-7) {
                chosen = i;
                break;
            }
        }
    }
    if (chosen < 0) chosen = AddDeviationValue(-1, level);
    // The entry is reached by index because the append above may have moved the entries in memory.
    m_entries[static_cast<size_t>(chosen)].AddRecord(record);
    return chosen;
}

int CQrNewDeviationList::FindValue(int32_t value) const {
    for (int i = 0; i < GetSize(); ++i)
        if (m_entries[static_cast<size_t>(i)].value == value) return i;
    return -1;
}

void CQrNewDeviationList::Clear(int growBy) {
    // Swapping with an empty vector also gives the memory back, which clear() would not do.
    std::vector<CDeviationValue>().swap(m_entries);
    if (growBy >= 0) m_nGrowBy = growBy;
}

void CQrNewDeviationList::SortByValue() {
    // Entries with code -1 move ahead of those with codes from 0 up, and indexes answered before
    // the sort no longer hold.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const CDeviationValue& a, const CDeviationValue& b) { return a.value < b.value; });
}

uint32_t CQrNewDeviationList::GetRecordCount() const {
    uint32_t sum = 0;
    for (const CDeviationValue& entry : m_entries) sum += static_cast<uint32_t>(entry.records.size());
    return sum;
}

int64_t CQrNewDeviationList::GetRecord(uint32_t i) const {
    for (const CDeviationValue& entry : m_entries) {
        if (i < entry.records.size()) return entry.records[i];
        // Makes i relative to the next entry: with record counts 3 and 2, i = 4 becomes 1, the
        // second record of the second entry.
        i -= static_cast<uint32_t>(entry.records.size());
    }
    return -1;
}

void CQrNewDeviationList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The counts are 16-bit words: a longer list is cut in the file so that every count agrees with
        // the data that follows it; the list in memory stays whole.
        const auto entries = static_cast<uint16_t>(std::min<size_t>(m_entries.size(), kMaxStored));
        ar << entries;
        for (uint16_t i = 0; i < entries; ++i) {
            const CDeviationValue& entry = m_entries[i];
            const auto records = static_cast<uint16_t>(std::min<size_t>(entry.records.size(), kMaxStored));
            ar << static_cast<uint16_t>(entry.value) << entry.level << records;
            // The count is at most 65535, so the 16-bit counter reaches it and stops without
            // wrapping.
            for (uint16_t r = 0; r < records; ++r) WriteArchiveCount(ar, entry.records[r]);
        }
        return;
    }
    uint16_t entries = 0;
    ar >> entries;
    // Filled aside and swapped in at the end, so an exception while reading leaves the current
    // list unchanged.
    std::vector<CDeviationValue> loaded;
    try {
        loaded.resize(entries);
        for (CDeviationValue& entry : loaded) {
            uint16_t code = 0, records = 0;
            ar >> code >> entry.level >> records;
            entry.value = code;
            entry.records.resize(records);
            for (uint32_t& record : entry.records) record = ReadArchiveCount(ar);
        }
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
    m_entries.swap(loaded);
}

// The output goes to the target; the returned string is empty on every path.
std::string QrPrintDeviations(CQrPrintInfo& target, const CQrNewDeviationList& list, int thenField) {
    target.AppendBreak(1);
    if (!target.IsPrintingDeviations() || list.GetRecordCount() == 0) return {};
    if (PrintListedEarlier(&list, target)) return {};
    target.AppendBreak(0);
    PrintLabel(IDS_QR_RULE_DEVIATIONS, target);
    target.AppendText(target.BoldOn());
    target.AppendText(target.ItalicOn());
    target.AppendBreak(1).AppendBreak(0);
    target.BeginRawRtf();
    std::string text;
    bool first = true;
    int32_t previous = 0;
    int changes = 0;
    for (const CDeviationValue& entry : list.GetEntries()) {
        for (uint32_t record : entry.records) {
            if (!first) {
                // Compared per record, so entries without records do not count as a change, nor do
                // neighbouring entries with the same code.
                if (entry.value != previous) {
                    ++changes;
                    // Codes 5, 7, 9 give a plain, a highlighted and a plain group: the first
                    // change switches highlighting on after the comma, the second switches it off
                    // before the comma, so these separators stay plain.
                    if (changes % 2 == 1)
                        text += ", " + target.HighlightCode("1");
                    else
                        text += target.HighlightOffCode() + ", ";
                } else {
                    text += ", ";
                }
            }
            text += target.RuleStartCode(record, thenField, entry.value);
            text += std::to_string(record);
            text += target.RuleEndCode();
            previous = entry.value;
            first = false;
        }
    }
    target.AppendText(target.WrapText(text));
    target.EndRawRtf();
    target.AppendText(target.ItalicOff());
    target.AppendText(target.BoldOff());
    // An odd number of changes leaves the last group highlighted, so highlighting is ended here
    // whatever the count.
    target.AppendText(target.HighlightOffCode());
    target.AppendBreak(1);
    return {};
}
