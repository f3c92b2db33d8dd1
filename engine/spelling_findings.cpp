/*
 * Turns a field's groups of rare look-alike texts into findings, one per field position and value
 * code. Adding works directly on the kept list, where a group can open a finding, extend it or
 * delete it, so the result depends on the order of the groups. Serialize moves the same list to or
 * from an archive.
 */
#include "engine/spelling_findings.h"

#include <algorithm>

#include "common/archive.h"

void CSimilarQualValuesSummary::AddFieldGroups(uint16_t fieldPosition,
                                               const std::vector<CQlFieldSimilValue>& groups,
                                               const std::vector<uint32_t>& valueCounts) {
    for (const CQlFieldSimilValue& g : groups) {
        // A code beyond the counts gets 0, and no group can open a finding against 0 records.
        const uint64_t valueCount = g.valueCode < valueCounts.size() ? valueCounts[g.valueCode] : 0;
        if (g.count > 3 && kQrMisspellingShare * g.count >= valueCount) continue;
        auto appendRecords = [&g](CSimilarQualValue& finding) {
            // Negative entries are left out, since the cast would turn them into huge record
            // indexes.
            for (const int32_t r : g.records)
                if (r >= 0) finding.records.push_back(static_cast<uint32_t>(r));
            for (const int32_t r : g.laterRecords)
                if (r >= 0) finding.records.push_back(static_cast<uint32_t>(r));
        };
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const CSimilarQualValue& f) {
            return f.field == fieldPosition && f.valueCode == g.valueCode;
        });
        if (it != m_entries.end()) {
            // Beside 20 records, groups of 3 and 3 give 18 and stay; a third group of 3 gives 27,
            // and the finding is erased.
            if (3 * (uint64_t{g.count} + it->records.size()) < valueCount)
                appendRecords(*it);
            else
                m_entries.erase(it);
        } else if (3 * uint64_t{g.count} < valueCount) {
            CSimilarQualValue finding{fieldPosition, g.valueCode, {}};
            appendRecords(finding);
            m_entries.push_back(std::move(finding));
        }
    }
}

void CSimilarQualValuesSummary::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        WriteArchiveCount(ar, static_cast<uint32_t>(m_entries.size()));
        for (const CSimilarQualValue& f : m_entries) {
            ar << f.field << f.valueCode;
            WriteArchiveCount(ar, static_cast<uint32_t>(f.records.size()));
            for (const uint32_t r : f.records) WriteArchiveCount(ar, r);
        }
        return;
    }
    const uint32_t count = ReadArchiveCount(ar);
    m_entries.clear();
    // Findings arrive one by one, so a damaged count ends at the archive's end instead of allocating.
    m_entries.reserve(std::min<uint32_t>(count, 1u << 12));
    for (uint32_t i = 0; i < count; ++i) {
        CSimilarQualValue f;
        // Must read in the order the storing branch writes.
        ar >> f.field >> f.valueCode;
        const uint32_t records = ReadArchiveCount(ar);
        f.records.reserve(std::min<uint32_t>(records, 1u << 12));
        for (uint32_t k = 0; k < records; ++k) f.records.push_back(ReadArchiveCount(ar));
        m_entries.push_back(std::move(f));
    }
}
