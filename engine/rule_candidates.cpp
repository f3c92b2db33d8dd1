// The candidate index of the if-then rules.
#include "engine/rule_candidates.h"

#include <algorithm>

#include "common/orvarr.h"
#include "laws/law.h"
#include "model/condition_context.h"
#include "model/field.h"

bool CQrRuleCandidates::HoldsOnEveryRecord(const CQrCondition& ifPart) {
    return ifPart.GetCount() <= 1 && !ifPart.GetField();
}

void CQrRuleCandidates::File(std::vector<std::vector<Filed>>& filed, int position,
                             const CQrCondition* ifPart) {
    if (!ifPart) return;
    if (HoldsOnEveryRecord(*ifPart)) {
        m_everyRecord.push_back(static_cast<uint32_t>(position));
        return;
    }
    if (ifPart->GetCount() > 1) ifPart = ifPart->GetPart(0);
    if (!ifPart || !ifPart->GetField()) return;
    const int field = QrLawFieldColumn(ifPart->GetField());
    if (field < 0 || static_cast<size_t>(field) >= filed.size()) return;
    filed[static_cast<size_t>(field)].push_back(
        {static_cast<uint16_t>(ifPart->GetValueCode()), static_cast<uint32_t>(position)});
}

void CQrRuleCandidates::Build(std::vector<std::vector<Filed>>& filed) {
    for (size_t f = 0; f < filed.size(); ++f) {
        std::vector<Filed>& rules = filed[f];
        if (rules.empty()) continue;
        // Positions were filed in ascending order: a stable sort by code keeps them so within a code.
        std::stable_sort(rules.begin(), rules.end(),
                         [](const Filed& a, const Filed& b) { return a.key < b.key; });
        Field& field = m_fields[f];
        field.positions.reserve(rules.size());
        for (size_t i = 0; i < rules.size(); ++i) {
            if (i == 0 || rules[i].key != rules[i - 1].key) {
                field.keys.push_back(rules[i].key);
                field.begin.push_back(static_cast<uint32_t>(i));
            }
            field.positions.push_back(rules[i].position);
        }
        field.begin.push_back(static_cast<uint32_t>(rules.size()));
        std::vector<Filed>().swap(rules);
    }
}

bool CQrRuleCandidates::IsEmpty() const {
    if (!m_everyRecord.empty()) return false;
    return std::all_of(m_fields.begin(), m_fields.end(), [](const Field& f) { return f.positions.empty(); });
}

void CQrRuleCandidates::GetRulesOfRecord(std::vector<uint32_t>& list, const CQrRecordContext& record,
                                         const CQrConditionContext& fields) const {
    list.insert(list.end(), m_everyRecord.begin(), m_everyRecord.end());
    COrvFixedArray<int, 6> conditions;
    for (size_t f = 0; f < m_fields.size(); ++f) {
        const Field& index = m_fields[f];
        if (index.keys.empty()) continue;
        const CQrField* field = fields.GetFieldAt(static_cast<int>(f));
        if (!field || field->GetStorePosition() < 0) continue;
        conditions.RemoveAll();
        if (!field->CollectRecordConditions(conditions, record)) continue;
        for (int k = 0; k < conditions.GetSize(); ++k) {
            const CQrSingleCondition* c = field->GetConditions().GetCondition(conditions[k]);
            if (!c) continue;
            const auto key = static_cast<uint16_t>(c->GetValueCode());
            const auto at = std::lower_bound(index.keys.begin(), index.keys.end(), key);
            if (at == index.keys.end() || *at != key) continue;
            const auto i = static_cast<size_t>(at - index.keys.begin());
            list.insert(list.end(), index.positions.begin() + index.begin[i],
                        index.positions.begin() + index.begin[i + 1]);
        }
    }
}
