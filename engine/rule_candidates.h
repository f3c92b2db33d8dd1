// The candidate index of a run's if-then rules: which rules a record has to be tried on.
//
// An if-then rule can only say something about a record on which its If part holds. The index files every
// rule under the field of its If part (the first part of a conjunction) and the value code of that
// condition; a record's candidates are the rules filed under the conditions its values meet
// (CQrField::CollectRecordConditions), so every rule whose If part holds on the record is among them and
// a pass that tries only the candidates misses none. A rule whose If part holds on every record (a
// single-field rule: no field, no parts) is a candidate of every record.
//
// The candidates of a record come in a fixed order: the every-record rules by position, then field by
// field, condition by condition as the field collects them, each condition's rules by position. The
// grading multiplies the levels of the broken rules in that order, so the order is part of its result.
//
// Threading: built on one thread; afterwards read-only, and GetRulesOfRecord may run on many threads at
// once (each with its own list).
#pragma once

#include <cstdint>
#include <vector>

#include "model/condition.h"
#include "model/condition_record.h"

class CQrConditionContext;

class CQrRuleCandidates {
public:
    // ifPartOf(n): the If part of the rule at position n, for n in [0, ruleCount); null leaves the
    // position out of the index (another rule kind, or a rule another worker takes). fieldCount: the
    // fields of the field list.
    template <class IfPartOf>
    CQrRuleCandidates(int ruleCount, int fieldCount, IfPartOf ifPartOf) : m_fields(Size(fieldCount)) {
        std::vector<std::vector<Filed>> filed(Size(fieldCount));
        for (int n = 0; n < ruleCount; ++n) File(filed, n, ifPartOf(n));
        Build(filed);
    }

    // Appends the positions of the rules whose If part can hold on the record, in the order above.
    void GetRulesOfRecord(std::vector<uint32_t>& list, const CQrRecordContext& record,
                          const CQrConditionContext& fields) const;

    // The rules of every record (single-field rules).
    const std::vector<uint32_t>& GetEveryRecordRules() const { return m_everyRecord; }
    // Whether the index holds no rule at all.
    bool IsEmpty() const;

    // Whether an If part holds on every record: the condition without a field and without parts.
    static bool HoldsOnEveryRecord(const CQrCondition& ifPart);

private:
    struct Filed {
        uint16_t key;
        uint32_t position;
    };
    // One field's rules: the value codes in ascending order, and for code k the positions
    // positions[begin[k] .. begin[k + 1]).
    struct Field {
        std::vector<uint16_t> keys;
        std::vector<uint32_t> begin;
        std::vector<uint32_t> positions;
    };

    static size_t Size(int count) { return count > 0 ? static_cast<size_t>(count) : 0; }
    void File(std::vector<std::vector<Filed>>& filed, int position, const CQrCondition* ifPart);
    void Build(std::vector<std::vector<Filed>>& filed);

    std::vector<Field> m_fields;
    std::vector<uint32_t> m_everyRecord;
};
