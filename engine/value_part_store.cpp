/*
 * Keeps, per store, which records break which rules and which value texts those records hold, and
 * turns this into record summaries. Record entries come first, because a text refers to them by
 * index; texts are counted after they are known, and the summaries are built last. The summary
 * class also walks several stores together in record order.
 */
#include "engine/value_part_store.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "engine/deviations_summary.h"

namespace {
// Both a single rule's level and the combined level of a record must exceed this.
constexpr double kLevelGate = 0.6;
}

// Only the last entry is compared, so the rules of one record must arrive in succession. The
// returned index stays valid while entries are only appended.
uint32_t CQrFieldHipDevRecStore::AddRecordRule(uint32_t recordIndex, uint32_t rule) {
    if (records.empty() || records.back().recordIndex != recordIndex) records.push_back({recordIndex, {}});
    records.back().rules.push_back(rule);
    return static_cast<uint32_t>(records.size() - 1);
}

void CQrFieldHipDevRecStore::AddRecord(const std::string& text, uint32_t position) {
    for (CQrFieldHipDevValue& value : values)
        if (value.text == text) {
            value.positions.push_back(position);
            return;
        }
    // The limit is on record entries and stops new texts only; a known text still gains positions
    // above.
    if (records.size() < kMaxRecordEntries) values.push_back({text, {position}, 0});
}

// A text that AddRecord has not stored is ignored.
void CQrFieldHipDevRecStore::CountText(const std::string& text) {
    for (CQrFieldHipDevValue& value : values)
        if (value.text == text) {
            ++value.count;
            return;
        }
}

void CQrFieldHipDevRecStore::BuildSummaries(CQrDeviationsSummary& summary,
                                            CQrValuePartRuleSource& rules) const {
    if (records.empty() || records.front().rules.empty()) return;
    // The first rule's field is used for every summary of this store.
    const int field = rules.GetThenFieldPosition(records.front().rules.front());
    std::vector<CQrRuleRef> ruleList;
    // Per rule: the value's record entries that break it (an entry counted once however often it lists the
    // rule), and the last entry counted; per entry: how often the value lists it.
    std::unordered_map<uint32_t, std::pair<int, size_t>> breaking;
    std::unordered_map<uint32_t, int> listed;
    for (const CQrFieldHipDevValue& value : values) {
        if (value.count < 2) continue;
        breaking.clear();
        listed.clear();
        for (size_t k = 0; k < value.positions.size(); ++k) {
            const uint32_t j = value.positions[k];
            ++listed[j];
            for (const uint32_t n : records[j].rules) {
                auto& [entries, last] = breaking[n];
                // The test for entries > 0 is needed because a new pair starts as {0, 0}, and its
                // last would otherwise match k = 0.
                if (entries > 0 && last == k) continue;
                ++entries;
                last = k;
            }
        }
        for (const uint32_t j : value.positions) {
            const CQrFieldHipDevRecLaws& entry = records[j];
            double p = -1.0;
            ruleList.clear();
            // Taking off listed[j] and adding 1 counts this entry once. With positions 4, 4, 7 all
            // breaking the rule, entry 4 gets 1 + 3 - 2 = 2.
            for (const uint32_t n : entry.rules) {
                // b: this record and the value's other record entries that break the rule too.
                const int b = 1 + breaking[n].first - listed[j];
                const double u = rules.GetDeviationLevel(n, value.count, b, entry.recordIndex + 1);
                if (u > kLevelGate) {
                    // The product of the complements combines the rules: levels 0.7 and 0.8 give p
                    // = 0.3 * 0.2 = 0.06, hence a record level of 0.94. A p of -1 means that no
                    // rule has passed yet.
                    p = p == -1.0 ? 1 - u : p * (1 - u);
                    ruleList.push_back({n, false});
                }
            }
            if (p >= 0 && 1 - p > kLevelGate) {
                CQrRecordSummary s;
                s.recordNumber = entry.recordIndex + 1;
                s.level = s.shownLevel = 1 - p;
                s.field = static_cast<uint16_t>(field);
                s.value = 0;
                s.rules = ruleList;
                summary.Add(std::move(s));
            }
        }
    }
}

bool CQrFieldHipDevRecSummary::HasRecords() const {
    return std::any_of(stores.begin(), stores.end(),
                       [](const CQrFieldHipDevRecStore& s) { return s.HasRecords(); });
}

// Merges the stores by record index. For indexes {2, 5} and {5, 9}, asking after -1 gives 2 from
// store 0; asking after 2 gives 5, with stores {0, 1} and positions {1, 0}. The cursors only move
// forward, so each call should pass the record returned before, and entries must ascend within a
// store. At the end it returns -1 with both lists empty.
int64_t CQrFieldHipDevRecSummary::FindNextRecord(int64_t record, std::vector<int>& storeList,
                                                 std::vector<uint32_t>& positionList) {
    storeList.clear();
    positionList.clear();
    if (m_cursor.size() != stores.size()) m_cursor.resize(stores.size(), 0);
    int64_t next = -1;
    for (size_t s = 0; s < stores.size(); ++s) {
        const std::vector<CQrFieldHipDevRecLaws>& recs = stores[s].records;
        size_t& c = m_cursor[s];
        while (c < recs.size() && static_cast<int64_t>(recs[c].recordIndex) <= record) ++c;
        if (c < recs.size() && (next < 0 || recs[c].recordIndex < next)) next = recs[c].recordIndex;
    }
    if (next < 0) return -1;
    for (size_t s = 0; s < stores.size(); ++s) {
        const size_t c = m_cursor[s];
        if (c < stores[s].records.size() && stores[s].records[c].recordIndex == next) {
            storeList.push_back(static_cast<int>(s));
            positionList.push_back(static_cast<uint32_t>(c));
        }
    }
    return next;
}

void CQrFieldHipDevRecSummary::AddRuleDeviations(CQrDeviationsSummary& summary,
                                                 CQrValuePartRuleSource& rules) const {
    for (const CQrFieldHipDevRecStore& store : stores) store.BuildSummaries(summary, rules);
}
