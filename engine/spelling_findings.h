// The spelling findings of a run: rare values of a categorical field that resemble one of its frequent
// values, with the records that hold them. The run collects them from every field's similar-value groups
// after the deviation pass; the spelling report shows them and the document file keeps them.
//
// Threading: one thread at a time.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/similar_values.h"

class CArchive;

struct CSimilarQualValue {
    uint16_t field = 0;      // position in the field list
    uint16_t valueCode = 0;  // the frequent value the rare values resemble
    std::vector<uint32_t> records;
};

// A rare text is a misspelling of a frequent value v when v's records outnumber its own this many times,
// however many records the table has: a text held by 37 records beside a value held by 198,000 is as rare
// as one held by 1 beside 5,000. (Smaller tables also take texts of at most 3 records held by fewer than a
// third of v's records.)
constexpr uint64_t kQrMisspellingShare = 100;

class CSimilarQualValuesSummary {
public:
    // Takes a field's similar-value groups: a rare text resembling value v becomes a finding (or joins the
    // finding of v) when it is rare beside v (at most 3 records, or kQrMisspellingShare times fewer than v
    // has) while the finding's records stay below a third of v's record count; a later group that brings
    // the finding to a third or more removes the finding. A finding lists every record of its texts.
    void AddFieldGroups(uint16_t fieldPosition, const std::vector<CQlFieldSimilValue>& groups,
                        const std::vector<uint32_t>& valueCounts);

    int GetSize() const { return static_cast<int>(m_entries.size()); }
    const CSimilarQualValue& GetEntry(int i) const { return m_entries[static_cast<size_t>(i)]; }
    void CopyEntry(int i, CSimilarQualValue& out) const { out = GetEntry(i); }
    void RemoveAll() { m_entries.clear(); }
    // Appends a finding as it stands (a document that is read back, tests).
    void Add(CSimilarQualValue entry) { m_entries.push_back(std::move(entry)); }

    // Counts through the archive count functions; reading replaces every finding.
    void Serialize(CArchive& ar);

private:
    std::vector<CSimilarQualValue> m_entries;
};
