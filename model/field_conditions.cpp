// The fields' side of the conditions: building each field's candidate conditions, listing the conditions
// a record satisfies for the counting pass, and deciding the single-field rules.

#include <algorithm>

#include "common/exceptions.h"
#include "common/orvarr.h"
#include "model/condition_date.h"
#include "model/condition_field_access.h"
#include "model/condition_value.h"
#include "model/field.h"
#include "model/field_date.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "model/single_field_rules.h"
#include "model/value_parts.h"

namespace {

constexpr double kValueLawRounding = kQrValueLawRounding;
constexpr double kIntervalLawRounding = kQrIntervalLawRounding;
constexpr double kPartLawRounding = kQrPartLawRounding;

bool ValueConditionsWanted(const CQrConditionContext& context) {
    return context.IsConditionKindEffective(QrConditionKind::Simple) || context.GetRuleKinds().linear;
}

uint32_t Threshold(uint32_t known, const CQrConditionContext& context, double rounding) {
    return QrSingleFieldThreshold(known, context.Thresholds().probability, context.Thresholds().minCases,
                                  rounding);
}

// Records with a known value of a categorical or date field.
uint32_t KnownRecords(const CQrQualityField& field, const CQrConditionContext& context) {
    const uint32_t records = context.GetRecordCount();
    if (field.GetEmptyAsValue()) return records;
    const uint32_t empty = field.GetValueRecordCount(0);
    return records > empty ? records - empty : 0;
}

void AppendCondition(CQrField& field, CQrSingleCondition* condition) {
    CQrSingleConditionPtr pointer(condition);
    field.GetConditions().Add(std::move(pointer));
}

// Clears the receiver's flag of the field when the rule leaves fewer than (1 - p) x m other records.
void ClearFlagWhenFew(CQrSingleFieldRules& rules, const CQrField& field, const CQrConditionContext& context,
                      uint32_t known, uint32_t count) {
    const double p = context.Thresholds().probability;
    if ((1.0 - p) * context.Thresholds().minCases > static_cast<double>(known) - static_cast<double>(count))
        rules.ClearFieldFlag(field.GetFieldNumber());
}

double Probability(uint32_t count, uint32_t known) {
    return known ? static_cast<double>(count) / known : 0.0;
}

// A one-value rule "the field is <Then condition>".
void AddLaw(CQrSingleFieldRules& rules, const CQrConditionPtr& ifCondition, CQrConditionPtr thenCondition,
            uint32_t count, uint32_t known) {
    rules.AddRule(ifCondition, std::move(thenCondition), Probability(count, known), count, {});
}

// The deviation level of a class held by k records beside a single-field rule of this probability, with
// `others` other classes holding `otherSum` records together: the same for rare values and rare intervals.
double RareClassLevel(double probability, uint64_t others, uint64_t otherSum, uint64_t k) {
    return 1.0 - ((1.0 - probability) * static_cast<double>(others) / static_cast<double>(otherSum)) *
                     static_cast<double>(k);
}

// The deviation entries of a one-value rule: every other value held by one or two records deviates, graded
// as the numeric field grades its rare intervals. Without these entries the rule could flag nothing, and
// as it makes the if-then rules with the same Then part redundant, a value seen once among a thousand of
// another would never be listed. The values outside the dictionary (a categorical field's value parts)
// count as one class, since the deviation pass files all of them under the code 16000.
std::vector<CQrDeviatingValue> RareValueDeviations(const CQrQualityField& field, int ruleCode, int first,
                                                   int n, uint32_t known, double probability) {
    std::vector<CQrDeviatingValue> deviating;
    uint32_t others = 0;
    uint64_t otherSum = 0;
    uint64_t inDictionary = 0;
    for (int code = first; code < n; ++code) {
        const uint32_t count = field.GetValueRecordCount(code);
        inDictionary += count;
        if (code != ruleCode && count > 0) {
            ++others;
            otherSum += count;
        }
    }
    const bool partsAsOne = (field.GetKind() & 1) != 0;
    const uint64_t outside = partsAsOne && known > inDictionary ? known - inDictionary : 0;
    if (outside > 0) {
        ++others;
        otherSum += outside;
    }
    if (otherSum == 0) return deviating;
    const auto level = [&](uint64_t k) { return RareClassLevel(probability, others, otherSum, k); };
    for (int code = first; code < n; ++code) {
        const uint32_t k = field.GetValueRecordCount(code);
        if (code != ruleCode && (k == 1 || k == 2)) deviating.push_back({code, level(k)});
    }
    if (outside == 1 || outside == 2) deviating.push_back({16000, level(outside)});
    return deviating;
}

// The value laws of a categorical or date field (only when "SimpleB" is effective).
void BuildValueLaws(const CQrQualityField& field, CQrSingleFieldRules& rules,
                    const CQrConditionPtr& ifCondition, const CQrFieldContext& context) {
    if (!context.IsConditionKindEffective(QrConditionKind::Simple)) return;
    const uint32_t known = KnownRecords(field, context);
    const uint32_t threshold = Threshold(known, context, kValueLawRounding);
    if (known < threshold) return;
    const CQrSingleConditionArray& conditions = field.GetConditions();
    const int first = field.GetEmptyAsValue() ? 0 : 1;
    const int n = std::min(field.GetValueCount(), conditions.GetSize());
    for (int code = first; code < n; ++code) {
        const uint32_t count = field.GetValueRecordCount(code);
        if (count >= threshold) {
            rules.AddRule(ifCondition, conditions.GetAt(code), Probability(count, known), count,
                          RareValueDeviations(field, code, first, n, known, Probability(count, known)));
            ClearFlagWhenFew(rules, field, context, known, count);
            return;
        }
    }
    // No single value reaches the threshold: the values that hold more than a tenth of the records may
    // together form a rule "the field is one of these values".
    std::vector<uint16_t> listed;
    uint64_t sum = 0;
    for (int code = first; code < n; ++code) {
        const uint32_t count = field.GetValueRecordCount(code);
        if (10ull * count > known) {
            listed.push_back(static_cast<uint16_t>(code));
            sum += count;
        }
    }
    if (listed.empty() || sum < known * 99ull / 100 || sum < threshold) return;
    const auto count = static_cast<uint32_t>(sum);
    // The other values, as one entry of the value parts' code.
    std::vector<CQrDeviatingValue> others;
    if (sum < known) others.push_back({16000, 0.5});
    rules.AddValueListRule(ifCondition, conditions, listed, Probability(count, known), count, others);
}

// The end of a date part's range of conditions: the next part's start that is not negative, else the end.
int DateGroupEnd(const CQrDateField& field, int part) {
    for (int next = part + 1; next <= CQrDateField::PartYear; ++next)
        if (field.GetGroupStart(next) >= 0) return field.GetGroupStart(next);
    return field.GetConditionCount();
}

int FindHoldingInGroup(const CQrDateField& field, int part, const CQrRecordContext& record) {
    const int start = field.GetGroupStart(part);
    if (start < 0) return -1;
    const CQrSingleConditionArray& conditions = field.GetConditions();
    const int end = std::min(DateGroupEnd(field, part), conditions.GetSize());
    for (int i = start; i < end; ++i) {
        const CQrSingleCondition* condition = conditions.GetCondition(i);
        if (condition && condition->Evaluate(record) == QrConditionHolds) return i;
    }
    return -1;
}

// The group of a row at a coarser level of the value parts (groups are runs of rows in order); -1 none.
int GroupOfRow(const CQrQualParts& parts, int level, int row) {
    int lo = 0, hi = parts.GetLevelSize(level) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (row < parts.GetGroupStart(level, mid))
            hi = mid - 1;
        else if (row >= parts.GetGroupStart(level, mid + 1))
            lo = mid + 1;
        else
            return mid;
    }
    return -1;
}

// The position of the part condition (level, index) among the part conditions, which are ordered by level
// from the finest down and by index within a level; -1 when that part has no condition.
int FindPartCondition(const CQrSingleConditionArray& conditions, int first, int finest, int level,
                      int index) {
    int lo = first, hi = conditions.GetSize() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const auto* part = static_cast<const CQrQualityPartCondition*>(conditions.GetCondition(mid));
        const int order = (finest - part->GetLevel()) != (finest - level)
                              ? (finest - part->GetLevel()) - (finest - level)
                              : part->GetPartIndex() - index;
        if (order == 0) return mid;
        if (order < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// Whether the field's first condition is a value condition (date fields build them optionally).
bool HasValueConditions(const CQrField& field) {
    const CQrSingleCondition* first = field.GetConditions().GetCondition(0);
    return first && !dynamic_cast<const CQrDateCondition*>(first);
}

}  // namespace

uint32_t QrSingleFieldThreshold(uint32_t known, double probability, uint32_t minCases, double rounding) {
    const uint32_t needed = probability < 1.0 - 1e-7
                                ? static_cast<uint32_t>(static_cast<int64_t>(known * probability + rounding))
                                : known;
    return std::max(needed, minCases);
}

// ---- every field: nothing to build, nothing to collect

void CQrField::BuildConditions(CQrFieldContext&) {}

int CQrField::CollectRecordConditions(COrvFixedArray<int, 6>&, const CQrRecordContext&) const {
    return 0;
}

void CQrField::BuildSingleFieldLaws(CQrSingleFieldRules&, CQrConditionPtr ifCondition,
                                    const CQrFieldContext&) {
    ifCondition.Release();
}

// ---- categorical field

void CQrQualityHashedField::BuildConditions(CQrFieldContext& context) {
    CQrSingleConditionArray& conditions = GetConditions();
    conditions.RemoveAll();
    const bool values = ValueConditionsWanted(context);
    if (values)
        for (int code = 0; code < GetValueCount(); ++code)
            AppendCondition(*this, new CQrQualityCondition(this, code));
    SetValueConditionCount(conditions.GetSize());

    const CQrQualParts* parts = GetParts();
    if (!context.IsConditionKindEffective(QrConditionKind::StartsWith) || !HasValueParts() || !parts) return;
    const int finest = parts->GetPrefixLength();
    const bool simple = context.IsConditionKindEffective(QrConditionKind::Simple);
    // A one-class part whose first dictionary value holds all of its records selects the same records as
    // that value's condition (or a finer part's): it is left out.
    auto sameAsValue = [&](int index, int level) {
        const int value = parts->GetSingleValueOfPart(index, level);
        return value >= 0 && GetValueRecordCount(value) == parts->GetLevelPartCount(level, index);
    };
    for (int row = 0; row < parts->GetRowCount(); ++row) {
        if (simple && sameAsValue(row, finest)) continue;
        AppendCondition(*this, new CQrQualityPartCondition(this, conditions.GetSize(), finest, row));
    }
    for (int level = finest - 1; level >= 1; --level) {
        const int groups = parts->GetLevelSize(level);
        for (int group = 0; group < groups; ++group) {
            if (!parts->SplitsFurther(group, level)) continue;
            if (sameAsValue(group, level)) continue;
            AppendCondition(*this, new CQrQualityPartCondition(this, conditions.GetSize(), level, group));
        }
    }
}

int CQrQualityHashedField::CollectRecordConditions(COrvFixedArray<int, 6>& list,
                                                   const CQrRecordContext& record) const {
    const uint16_t code = record.ValueCode(GetStorePosition());
    const int valueConditions = GetValueConditionCount();
    int cls = -1;
    if (code < 16000) {
        if (code < valueConditions) list.Add(code);
        if (code != 0 && m_pParts) {
            const int row = m_pParts->GetPartOfValue(code);
            if (row != 255) cls = row;
        }
    } else {
        cls = code - 16000;
    }
    if (cls < 0 || !m_pParts || cls >= m_pParts->GetRowCount()) return 1;
    // Without part conditions (starts-with off) there is no part to look up.
    if (GetConditions().GetSize() <= valueConditions) return 1;
    // The part conditions lie in the order (finest level first, then by part index), and at each level at
    // most one part holds the class: look that part up level by level.
    const CQrSingleConditionArray& conditions = GetConditions();
    const int finest = m_pParts->GetPrefixLength();
    for (int level = finest; level >= 1; --level) {
        const int index = level == finest ? cls : GroupOfRow(*m_pParts, level, cls);
        if (index < 0) continue;
        const int position = FindPartCondition(conditions, valueConditions, finest, level, index);
        if (position >= 0) list.Add(position);
    }
    return 1;
}

void CQrQualityHashedField::BuildSingleFieldLaws(CQrSingleFieldRules& rules, CQrConditionPtr ifCondition,
                                                 const CQrFieldContext& context) {
    BuildValueLaws(*this, rules, ifCondition, context);
    if (HasValueParts() && m_pParts) {
        const uint32_t known = KnownRecords(*this, context);
        const uint32_t threshold = Threshold(known, context, kPartLawRounding);
        int level = 0, index = 0;
        const uint32_t count = m_pParts->FindFirstPartWithCount(threshold, level, index);
        if (count > 0 && count >= threshold) {
            const CQrSingleConditionArray& conditions = GetConditions();
            for (int i = conditions.GetSize() - 1; i >= GetValueConditionCount(); --i) {
                const auto* part = dynamic_cast<const CQrQualityPartCondition*>(conditions.GetCondition(i));
                if (part && part->GetLevel() == level && part->GetPartIndex() == index) {
                    AddLaw(rules, ifCondition, conditions.GetAt(i), count, known);
                    break;
                }
            }
        }
    }
    ifCondition.Release();
}

// ---- numeric field

void CQrQuantityField::BuildConditions(CQrFieldContext& context) {
    CQrSingleConditionArray& conditions = GetConditions();
    conditions.RemoveAll();
    if (!context.IsConditionKindEffective(QrConditionKind::Interval) && !context.GetRuleKinds().linear)
        return;
    if (!m_pIntervals || m_pIntervals->GetCount() < 1) return;
    for (int i = 0; i < m_pIntervals->GetCount(); ++i)
        AppendCondition(*this, new CQrQuantityCondition(this, i));
}

int CQrQuantityField::CollectRecordConditions(COrvFixedArray<int, 6>& list,
                                              const CQrRecordContext& record) const {
    const CQrSingleConditionArray& conditions = GetConditions();
    if (conditions.IsEmpty()) return 1;
    const uint16_t code = record.IntervalCode(GetStorePosition());
    if (code != kQrMissingCode && code < conditions.GetSize()) list.Add(code);
    return 1;
}

void CQrQuantityField::BuildSingleFieldLaws(CQrSingleFieldRules& rules, CQrConditionPtr ifCondition,
                                            const CQrFieldContext& context) {
    const CQrSingleConditionArray& conditions = GetConditions();
    if (context.IsConditionKindEffective(QrConditionKind::Interval) && m_pIntervals) {
        const int n = std::min(m_pIntervals->GetCount(), conditions.GetSize());
        uint64_t total = 0;
        for (int i = 0; i < m_pIntervals->GetCount(); ++i)
            total += static_cast<uint32_t>(m_pIntervals->GetInterval(i).count);
        const auto known = static_cast<uint32_t>(total);
        const uint32_t threshold = Threshold(known, context, kIntervalLawRounding);
        for (int i = 0; i < n; ++i) {
            const auto count = static_cast<uint32_t>(m_pIntervals->GetInterval(i).count);
            if (count < threshold) continue;
            const double probability = Probability(count, known);
            int others = 0;
            uint64_t otherSum = 0;
            for (int j = 0; j < m_pIntervals->GetCount(); ++j) {
                const int32_t c = m_pIntervals->GetInterval(j).count;
                if (j != i && c > 0) {
                    ++others;
                    otherSum += static_cast<uint32_t>(c);
                }
            }
            // The intervals holding one or two records deviate.
            std::vector<CQrDeviatingValue> deviating;
            for (int j = 0; j < m_pIntervals->GetCount(); ++j) {
                const int32_t k = m_pIntervals->GetInterval(j).count;
                if (j == i || (k != 1 && k != 2) || otherSum == 0) continue;
                deviating.push_back({j, RareClassLevel(probability, static_cast<uint64_t>(others), otherSum,
                                                       static_cast<uint64_t>(k))});
            }
            rules.AddRule(ifCondition, conditions.GetAt(i), probability, count, deviating);
            ClearFlagWhenFew(rules, *this, context, known, count);
            break;
        }
    }
    ifCondition.Release();
}

bool CQrQuantityField::IsOutsideDominantInterval(double a, double b, uint32_t n) const {
    if (!m_pIntervals || m_pIntervals->GetCount() == 0) return false;
    const int i = m_pIntervals->GetIntervalIndex(a);
    const int j = m_pIntervals->GetIntervalIndex(b);
    if (i == j || j < 0 || j >= m_pIntervals->GetCount()) return false;
    const auto count = static_cast<uint32_t>(m_pIntervals->GetInterval(j).count);
    return count <= n && n - count < 30;
}

// ---- date field

void CQrDateField::BuildConditions(CQrFieldContext& context) {
    CQrSingleConditionArray& conditions = GetConditions();
    conditions.RemoveAll();
    if (ValueConditionsWanted(context))
        for (int code = 0; code < GetValueCount(); ++code)
            AppendCondition(*this, new CQrQualityCondition(this, code));
    const bool parts = IsSplit() && context.IsConditionKindEffective(QrConditionKind::DateParts);
    for (int part = PartDay; part <= PartYear; ++part) {
        SetGroupStart(part, conditions.GetSize());
        if (!parts || GetPartsInUse(part) == 0) continue;
        const std::vector<uint32_t>& counts = GetPartCounts(part);
        for (size_t cls = 0; cls < counts.size(); ++cls) {
            if (counts[cls] < context.Thresholds().minCases) continue;
            AppendCondition(*this, QrNewDateCondition(static_cast<qrcond::DatePart>(part), this,
                                                      conditions.GetSize(), static_cast<int>(cls)));
        }
    }
}

int CQrDateField::CollectRecordConditions(COrvFixedArray<int, 6>& list,
                                          const CQrRecordContext& record) const {
    const CQrSingleConditionArray& conditions = GetConditions();
    if (conditions.IsEmpty()) return 1;
    const uint16_t code = record.ValueCode(GetStorePosition());
    if (code >= 16000 || (code == 0 && !GetEmptyAsValue())) return 1;
    if (HasValueConditions(*this) && code < GetGroupStart(PartDay)) list.Add(code);
    if (code == 0 || code >= GetValueCount()) return 1;
    const ValueParts& parts = GetValueParts(code);
    const int classes[4] = {parts.Day(), parts.Month(), parts.Weekday(), parts.year};
    for (int part = PartDay; part <= PartYear; ++part) {
        const int end = std::min(DateGroupEnd(*this, part), conditions.GetSize());
        for (int i = std::max(GetGroupStart(part), 0); i < end; ++i) {
            const auto* condition = dynamic_cast<const CQrDateCondition*>(conditions.GetCondition(i));
            if (condition && condition->GetPartValue() == classes[part]) {
                list.Add(i);
                break;
            }
        }
    }
    return 1;
}

void CQrDateField::BuildSingleFieldLaws(CQrSingleFieldRules& rules, CQrConditionPtr ifCondition,
                                        const CQrFieldContext& context) {
    BuildValueLaws(*this, rules, ifCondition, context);
    if (IsSplit()) {
        const uint32_t known = KnownRecords(*this, context);
        const uint32_t threshold = Threshold(known, context, kPartLawRounding);
        const double p = context.Thresholds().probability;
        for (int part = PartDay; part <= PartYear; ++part) {
            const int dominant = GetDominantClass(part);
            const std::vector<uint32_t>& counts = GetPartCounts(part);
            if (dominant < 0 || static_cast<size_t>(dominant) >= counts.size()) continue;
            const uint32_t count = counts[static_cast<size_t>(dominant)];
            if (count < threshold || known == 0 || static_cast<double>(count) / known < p - 1e-7) continue;
            CQrConditionPtr then(QrNewDateCondition(static_cast<qrcond::DatePart>(part), this, -1, dominant));
            AddLaw(rules, ifCondition, std::move(then), count, known);
            ClearFlagWhenFew(rules, *this, context, known, count);
        }
    }
    ifCondition.Release();
}

int CQrDateField::FindHoldingDayCondition(const CQrRecordContext& record) const {
    return FindHoldingInGroup(*this, PartDay, record);
}
int CQrDateField::FindHoldingMonthCondition(const CQrRecordContext& record) const {
    return FindHoldingInGroup(*this, PartMonth, record);
}
int CQrDateField::FindHoldingWeekdayCondition(const CQrRecordContext& record) const {
    return FindHoldingInGroup(*this, PartWeekday, record);
}
int CQrDateField::FindHoldingYearCondition(const CQrRecordContext& record) const {
    return FindHoldingInGroup(*this, PartYear, record);
}
