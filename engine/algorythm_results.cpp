// The run's results in the document file: the if-then rules, the formula rules, the deviation summary and
// the spelling findings, one after the other.
//
// Rules are not stored whole: each record starts with what the reader needs to rebuild the rule object
// (its type, its conditions or fields), and the rule's own document operation writes the whole record and,
// when reading, reads the rest of it. Every type code, field position, condition number and count read
// here is checked before it is used: a record the reader cannot place throws the archive exception
// instead of misreading everything that follows.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/archive.h"
#include "common/exceptions.h"
#include "common/intl.h"
#include "common/progress.h"
#include "engine/algorythm.h"
#include "engine/loaded_results_checks.h"
#include "engine/mono_law.h"
#include "engine/quality_law.h"
#include "input/input_result.h"
#include "laws/formula_container.h"
#include "laws/law.h"
#include "laws/law_container.h"
#include "laws/multi_law.h"
#include "laws/two_field_laws.h"
#include "model/conjunction.h"
#include "model/field.h"
#include "model/field_quantity.h"

namespace {

// The smallest if-then record (type 2) and the smallest formula record (type, accuracy, cases, two
// positions), in bytes.
constexpr uint64_t kMinIfThenRecord = 2;
constexpr uint64_t kMinFormulaRecord = 2 + 8 + 4 + 2 + 2;

// The auxiliary numeric field that stands for a three-field law's position beyond the field list. It is
// never read or changed, so one object serves every document.
CQrQuantityField* DummyField() {
    static CQrQuantityField dummy("Dummy", static_cast<int16_t>(kQrDummyColumn), QrOriginText, 0, 1, 1, 1);
    return &dummy;
}

[[noreturn]] void ThrowDamaged(CArchive& ar, int cause = CArchiveException::badIndex) {
    ar.ThrowArchiveException(cause);
}

uint16_t ReadWord(CArchive& ar) {
    uint16_t w = 0;
    ar >> w;
    return w;
}

// One condition (field position, condition number) of the field list; the archive exception when either
// is out of range.
CQrConditionPtr ReadSingleCondition(CArchive& ar, const CQr2InputResult& context) {
    const uint16_t position = ReadWord(ar);
    const uint16_t number = ReadWord(ar);
    CQrField* field = position < context.GetFieldCount() ? context.GetFieldAt(position) : nullptr;
    if (!field || number >= field->GetConditionCount()) ThrowDamaged(ar);
    std::vector<CQrConditionPtr> parts;
    parts.push_back(field->GetConditions().GetAt(number));
    CQrConditionPtr condition = QrConjunctionFromParts(parts);
    if (!condition) ThrowDamaged(ar);
    return condition;
}

// Reads one if-then record after its type word. Type 5 gives the rule; type 2 and a record without If
// parts give nothing.
std::unique_ptr<CQrQualityLaw> ReadIfThenRule(CArchive& ar, uint16_t type, const CQr2InputResult& context) {
    const uint16_t k = ReadWord(ar);
    if (k == 0) return nullptr;
    if (k > CQrMultiCondition::kMaxParts) ThrowDamaged(ar);
    std::vector<CQrConditionPtr> parts;
    for (uint16_t i = 0; i < k; ++i) {
        const uint16_t position = ReadWord(ar);
        const uint16_t number = ReadWord(ar);
        CQrField* field = position < context.GetFieldCount() ? context.GetFieldAt(position) : nullptr;
        if (!field || number >= field->GetConditionCount()) ThrowDamaged(ar);
        parts.push_back(field->GetConditions().GetAt(number));
    }
    CQrConditionPtr ifCondition = QrConjunctionFromParts(parts);
    if (!ifCondition) ThrowDamaged(ar);

    ReadWord(ar);  // the number of Then parts, always 1
    CQrConditionPtr thenCondition = ReadSingleCondition(ar, context);
    double probability = 0;
    ar >> probability;
    const uint32_t cases = ReadArchiveCount(ar);
    const uint16_t ifAndOnlyIf = ReadWord(ar);
    if (ifAndOnlyIf > 1) ThrowDamaged(ar);  // a flag
    if (type != CQrQualityLaw::kType) return nullptr;

    auto rule = std::make_unique<CQrQualityLaw>(ifCondition, thenCondition, probability, cases, ifAndOnlyIf);
    rule->SerializeRule(ar);
    return rule;
}

// The field of a document column for the formula-law reader of one record. The reader asks for the law's
// first and second position before anything else: those must name fields of the list. Only the further
// positions of a three-field law may stand beyond the list, for the Dummy field.
class CFormulaFieldLookup {
public:
    explicit CFormulaFieldLookup(const CQr2InputResult& context) : m_context(context) {}

    // The lookup for the next record.
    CQrLawFieldLookup NextRecord() {
        m_nCalls = 0;
        return [this](int column) -> CQrField* {
            const bool ownPosition = ++m_nCalls <= 2;
            if (column >= 0 && column < m_context.GetFieldCount()) return m_context.GetFieldAt(column);
            return !ownPosition && column == kQrDummyColumn ? DummyField() : nullptr;
        };
    }

private:
    const CQr2InputResult& m_context;
    int m_nCalls = 0;
};

// The coefficients a document gives are rounded to the program's number digits as the search rounds them
// (a coefficient the search rounded already stays as it was saved).
void RoundLoadedCoefficients(CQrQuantityLaw& law, int digits) {
    if (law.GetType() == QrLawHyperb) {
        auto& hyperbola = static_cast<CQrHyperbLaw&>(law);
        hyperbola.factor = QrRoundLoadedCoefficient(hyperbola.factor, digits);
    } else if (law.GetType() == QrLawParabola) {
        auto& parabola = static_cast<CQrParabolaLaw&>(law);
        parabola.square = QrRoundLoadedCoefficient(parabola.square, digits);
    }
}

// Whether a probability or level read is one: within 0..1 (a NaN is not).
bool IsShare(double value) {
    return value >= 0 && value <= 1;
}

// Every record named in the list lies within the table's records, and every level is a share.
bool DeviationsFit(const CQrNewDeviationList& list, uint32_t records) {
    for (const CDeviationValue& entry : list.GetEntries()) {
        if (!IsShare(entry.level)) return false;
        for (uint32_t record : entry.records)
            if (record > records) return false;
    }
    return true;
}

// How far a value read may stand beyond a bound it was compared with when it was counted.
double Slack(double bound) {
    return 1e-6 * std::max(1.0, std::fabs(bound));
}

// The values each numeric field's intervals counted, by the field's store position (the key of a rule's
// value ranges).
class CFieldSpans {
public:
    explicit CFieldSpans(const CQr2InputResult& context) {
        for (int i = 0; i < context.GetFieldCount(); ++i) {
            const auto* field = dynamic_cast<const CQrQuantityField*>(context.GetFieldAt(i));
            CSpan span;
            if (field && field->GetStorePosition() >= 0 && QrFieldValueSpan(*field, span.low, span.high))
                m_spans[field->GetStorePosition()] = span;
        }
    }

    // Whether low .. high lies within the values of the field at `position` (true for a field without
    // counted values: nothing to compare with).
    bool Holds(int position, double low, double high) const {
        const auto at = m_spans.find(position);
        if (at == m_spans.end()) return true;
        const CSpan& span = at->second;
        return low >= span.low - Slack(span.low) && high <= span.high + Slack(span.high);
    }

private:
    struct CSpan {
        double low = 0;
        double high = 0;
    };
    std::unordered_map<int, CSpan> m_spans;
};

// A rule's value ranges: each one either untouched (no record reached it: the whole number line) or
// finite, ordered and within the values its field counted, and within the interval its condition names
// (the range gathers the values of the rule's records, which all lie in that interval); the average finite
// or absent.
bool RangesFit(const CQrQualityLaw& rule, const CFieldSpans& spans) {
    const CIntervalTable& ranges = rule.GetValueRanges();
    // The bounds of each condition's interval, in the entries of the range table.
    CIntervalTable bounds(ranges.GetCount());
    const int ifEntries = rule.GetIfCondition() ? rule.GetIfCondition()->IsNumeric() : 0;
    if (rule.GetIfCondition() && ifEntries > 0) rule.GetIfCondition()->SetBoundsEntry(bounds, 0);
    if (rule.GetThenCondition() && rule.GetThenCondition()->IsNumeric() > 0)
        rule.GetThenCondition()->SetBoundsEntry(bounds, ifEntries);
    for (int i = 0; i < ranges.GetCount(); ++i) {
        const CIntervalTable::Entry& entry = ranges.GetEntry(i);
        if (entry.first == -DBL_MAX && entry.second == DBL_MAX) continue;
        if (!std::isfinite(entry.first) || !std::isfinite(entry.second) || !std::isfinite(entry.third))
            return false;
        if (entry.second > entry.first + Slack(entry.first)) return false;
        if (!spans.Holds(entry.key, entry.second, entry.first)) return false;
        // The average sums values of the range over at most as many records as it divides by, so it lies
        // between the range's ends or between 0 and the end nearer to 0.
        if (entry.third != DBL_MAX && (entry.third < std::min(entry.second, 0.0) - Slack(entry.second) ||
                                       entry.third > std::max(entry.first, 0.0) + Slack(entry.first)))
            return false;
        // An interval the condition knows: its bounds come with no average (a condition of another kind
        // leaves its entry as it was made, all zero).
        const CIntervalTable::Entry& interval = bounds.GetEntry(i);
        if (interval.third != DBL_MAX || !std::isfinite(interval.first) || !std::isfinite(interval.second) ||
            interval.second > interval.first)
            continue;
        if (entry.second < interval.second - Slack(interval.second) ||
            entry.first > interval.first + Slack(interval.first))
            return false;
    }
    return true;
}

// A formula over two fields fits records of the table: a prediction over the values its argument field
// counted lies within the most relative tolerance a run allows (a fifth) of a value its result field
// counted. The predictions are taken as the span between the smallest and the largest at points across the
// argument's values (the whole image of a line, of a hyperbola beside its pole; of a parabola but for a
// sliver at its vertex), so only a formula that no record can fit fails; one that is no function of one
// argument is not looked at.
bool FormulaReachesItsValues(const CQrQuantityLaw& law) {
    if (!law.resultField || !law.argumentField || law.caseCount == 0) return true;
    double xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
    if (!QrFieldValueSpan(*law.argumentField, xLow, xHigh) ||
        !QrFieldValueSpan(*law.resultField, yLow, yHigh))
        return true;
    constexpr double kMostTolerance = 0.2;
    const double reach = kMostTolerance * std::max(std::fabs(yLow), std::fabs(yHigh)) + 0.01;
    constexpr int kSteps = 256;
    double lowest = DBL_MAX, highest = -DBL_MAX;
    for (int i = 0; i <= kSteps; ++i) {
        const double y = law.EvaluateAt(xLow + (xHigh - xLow) * i / kSteps);
        if (y == DBL_MAX) return true;    // no function of one argument
        if (!std::isfinite(y)) continue;  // a pole (a hyperbola at 0)
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
    }
    return lowest > highest || (highest >= yLow - reach && lowest <= yHigh + reach);
}

// The most records a condition can hold in: a single condition's own count of records (its value's, its
// interval's), the smallest of its parts' for a conjunction, the table's records for any other.
uint32_t HitBound(const CQrCondition* condition, uint32_t records) {
    if (!condition) return records;
    if (condition->AsConjunction()) {
        uint32_t bound = records;
        for (int i = 0; i < condition->GetCount(); ++i)
            bound = std::min(bound, HitBound(condition->GetPart(i), records));
        return bound;
    }
    return condition->IsSingle() ? std::min(condition->GetHitCount(), records) : records;
}

// The rules of a container as read: probabilities within 0..1, case and exception counts within the
// table's records, as many records for the If part (the cases over the probability) as the table has at
// most, value ranges that the table's values can give, formulas that reach their field's values. An
// if-then rule's cases hold its If part, and its If part's records (the cases over the probability) are at
// most those the If part's values hold.
bool RulesFit(const CQrContainer* container, uint32_t records, const CFieldSpans& spans) {
    if (!container) return true;
    for (int i = 0; i < container->GetSize(); ++i) {
        const CQrLaw* law = container->GetLaw(i);
        if (!law) continue;
        if (!IsShare(law->accLevel) || law->caseCount > records) return false;
        if (law->caseCount > law->accLevel * records + 1) return false;
        if (const auto* formula = dynamic_cast<const CQrQuantityLaw*>(law)) {
            for (uint32_t serial : formula->exceptions.serials)
                if (serial > records) return false;
            if (!FormulaReachesItsValues(*formula)) return false;
        }
        if (const auto* rule = dynamic_cast<const CQrQualityLaw*>(law)) {
            if (!IsShare(rule->GetErrorProbability()) || !DeviationsFit(rule->GetDeviations(), records) ||
                rule->GetDeviations().GetRecordCount() > records || !RangesFit(*rule, spans))
                return false;
            // A rule that holds both ways has no exception.
            if (rule->GetIfAndOnlyIf() && rule->GetExceptionCount() > 0) return false;
            const uint32_t ifBound = HitBound(rule->GetIfCondition().get(), records);
            if (law->caseCount > ifBound || law->caseCount > law->accLevel * ifBound + 1)
                return false;
        }
    }
    return true;
}

// A spelling finding names a frequent value of a categorical field that has records, and records of its
// own, each once, fewer than a third of the frequent value's (a finding that reaches a third is no
// misspelling and was removed).
bool SpellingFits(const CSimilarQualValue& entry, const CQr2InputResult& context) {
    const auto* field = dynamic_cast<const CQrQualityField*>(context.GetFieldAt(entry.field));
    if (!field || entry.valueCode == 0 || entry.records.empty()) return false;
    const uint64_t frequent = field->GetValueRecordCount(entry.valueCode);
    if (frequent == 0 || 3 * uint64_t{entry.records.size()} >= frequent) return false;
    std::vector<uint32_t> records = entry.records;
    std::sort(records.begin(), records.end());
    return std::adjacent_find(records.begin(), records.end()) == records.end();
}

// The single-field rules an if-then container holds.
int SingleFieldRuleCount(const CQrContainer* container) {
    int count = 0;
    if (container)
        for (int i = 0; i < container->GetSize(); ++i)
            if (const CQrLaw* law = container->GetLaw(i); law && law->GetType() == CQrQualityMonoLaw::kType)
                ++count;
    return count;
}

}  // namespace

bool QrFieldValueSpan(const CQrQuantityField& field, double& low, double& high) {
    const CQuantityIntervals* intervals = field.GetIntervals();
    bool any = false;
    for (int i = 0; intervals && i < intervals->GetCount(); ++i) {
        const CQuantityIntervals::Interval& interval = intervals->GetInterval(i);
        if (interval.count <= 0) continue;
        low = any ? std::min(low, interval.smallest) : interval.smallest;
        high = any ? std::max(high, interval.largest) : interval.largest;
        any = true;
    }
    return any;
}

namespace {

// Mean and deviation (n - 1 divisor) of n values that include low and high and lie between them: the mean
// lies between them, no value lies further from the mean than the deviation times the root of n - 1 (its
// square is at most the sum of all squares), and the deviation is at most the spread's half times the root
// of n / (n - 1).
//
// Earlier versions summed the squares of the values (or of their differences from the first) as they
// were, and saved a deviation of 0 where that sum passed the largest double: such a 0 is taken as saved.
bool StatisticsOfSpanFit(const CQrStatistics& statistics, uint64_t n, double low, double high) {
    const double mean = statistics.m_dMean, deviation = statistics.m_dDeviation;
    const double slack = Slack(std::max(std::fabs(low), std::fabs(high)));
    if (mean < low - slack || mean > high + slack) return false;
    if (n < 2) return true;
    const double reach = std::max({high - low, std::fabs(low), std::fabs(high)});
    if (deviation == 0 && reach * reach * static_cast<double>(n) > DBL_MAX) return true;
    const double root = std::sqrt(static_cast<double>(n - 1));
    if (std::max(high - mean, mean - low) > deviation * root + slack) return false;
    return deviation <=
           (high - low) / 2 * std::sqrt(static_cast<double>(n) / static_cast<double>(n - 1)) + slack;
}

}  // namespace

bool QrStatisticsFit(const CQrQuantityField& field, uint32_t records) {
    const CQrStatistics& values = field.StatisticsOfValues();
    const CQrStatistics& all = field.StatisticsOfRecords();
    for (const CQrStatistics* statistics : {&values, &all})
        if (!std::isfinite(statistics->m_dMean) || !std::isfinite(statistics->m_dDeviation) ||
            statistics->m_dDeviation < 0)
            return false;
    double low = 0, high = 0;
    if (!QrFieldValueSpan(field, low, high)) return true;
    const uint32_t nonEmpty = field.GetNonEmptyCount();
    // The records' statistics are the values' own where every record has one. Where some are empty, what an
    // empty value counts as differs by kind (0 for a number, not so for a date), so only the values'
    // statistics are held to the span; the intervals count an empty value only where empty values count
    // as values, and then the values' statistics do not.
    const bool empties = nonEmpty < records;
    if (!empties && !StatisticsOfSpanFit(all, records, low, high)) return false;
    if (nonEmpty == 0 || (field.GetEmptyAsValue() && empties)) return true;
    return StatisticsOfSpanFit(values, nonEmpty, low, high);
}

bool QrSummaryFitsTable(const CQrDeviationsSummary& summary, const CQr2InputResult& context) {
    const uint32_t records = context.GetRecordCount();
    for (int i = 0; i < summary.GetSize(); ++i) {
        const CQrEntryFacts entry = summary.FactsOf(i);
        if (entry.field >= context.GetFieldCount() || entry.recordNumber == 0 ||
            entry.recordNumber > records || !IsShare(entry.level))
            return false;
    }
    return true;
}

bool QrSummaryNamesItsRules(const CQrDeviationsSummary& summary, const CQrAlgorythm& results) {
    for (int i = 0; i < summary.GetSize(); ++i) {
        if (summary.IsPlainUnreadEntry(i)) continue;  // no rules
        for (const CQrRuleRef& rule : summary[i].rules)
            if (!results.GetLaw(rule.number)) return false;
    }
    return true;
}

namespace {

// A probability that is k cases over a whole number n of records, n at least k.
bool IsShareOfWholeRecords(double probability, uint32_t cases) {
    if (cases == 0) return probability == 0;
    if (!(probability > 0) || probability > 1) return false;
    const double records = std::round(cases / probability);
    return records >= cases && std::fabs(cases / records - probability) <= 1e-9;
}

}  // namespace

bool QrRulesAreWholeShares(const CQrAlgorythm& results, const CQr2InputResult& context) {
    const CQrContainer* rules = results.GetIfThenContainer();
    if (!rules) return true;
    const uint32_t records = context.GetRecordCount();
    // The store positions of the numeric fields that have a value in every record.
    std::unordered_map<int, bool> full;
    for (int i = 0; i < context.GetFieldCount(); ++i)
        if (const auto* field = dynamic_cast<const CQrQuantityField*>(context.GetFieldAt(i));
            field && field->GetStorePosition() >= 0)
            full[field->GetStorePosition()] = field->GetNonEmptyCount() >= records;
    for (int i = 0; i < rules->GetSize(); ++i) {
        const auto* rule = dynamic_cast<const CQrQualityLaw*>(rules->GetLaw(i));
        if (!rule) continue;
        if (!IsShareOfWholeRecords(rule->accLevel, rule->caseCount)) return false;
        const CIntervalTable& ranges = rule->GetValueRanges();
        for (int r = 0; r < ranges.GetCount(); ++r) {
            const CIntervalTable::Entry& entry = ranges.GetEntry(r);
            if ((entry.first == -DBL_MAX && entry.second == DBL_MAX) || entry.third == DBL_MAX) continue;
            const auto at = full.find(entry.key);
            if (at == full.end() || !at->second) continue;
            if (entry.third < entry.second - Slack(entry.second) ||
                entry.third > entry.first + Slack(entry.first))
                return false;
        }
    }
    return true;
}

int CQrAlgorythm::SerializeResults(CArchive& ar) {
    CQrContainer* ifThen = m_pQualContainer.get();
    CQrContainer* formulas = m_pQuantContainer.get();

    if (ar.IsStoring()) {
        const int r = ifThen ? ifThen->GetRuleCount() : 0;
        WriteArchiveCount(ar, static_cast<uint32_t>(r));
        for (int i = 0; i < r; ++i) {
            auto* rule = dynamic_cast<CQrQualityLaw*>(ifThen->GetLaw(i));
            if (!rule) ThrowDamaged(ar, CArchiveException::genericException);
            rule->SerializeRule(ar);
        }
        const int q = formulas ? formulas->GetRuleCount() : 0;
        WriteArchiveCount(ar, static_cast<uint32_t>(q));
        for (int j = 0; j < q; ++j) {
            auto* law = dynamic_cast<CQrQuantityLaw*>(formulas->GetLaw(j));
            if (!law) ThrowDamaged(ar, CArchiveException::genericException);
            QrWriteFormulaLaw(ar, *law);
        }
        m_deviations.Serialize(ar);
        m_spelling.Serialize(ar);
    } else {
        const uint32_t r = ReadArchiveCount(ar);
        ar.CheckCount(r, kMinIfThenRecord);
        // The single-field rules are made anew from the fields when a document is read, and the file keeps
        // one record for each that the run made: other rules (settings changed in the file since) were not
        // made from the table the results describe.
        const int singleFieldRules = SingleFieldRuleCount(ifThen);
        int singleFieldRecords = 0;
        bool oldSingleFieldRecords = false;  // records of an older layout, which cannot be counted against
        for (uint32_t i = 0; i < r; ++i) {
            SetPercent(CQrPercentState::Load::kIfThenRules.At(i, r));
            const uint16_t type = ReadWord(ar);
            if (type == QrLawQualityMono) {  // an old single-field rule without data
                oldSingleFieldRecords = true;
                continue;
            }
            if (type == CQrQualityMonoLaw::kDocumentWord) {
                ++singleFieldRecords;
                // The single-field rule the container made at this position reads its own data.
                CQrLaw* law = ifThen && static_cast<int>(i) < ifThen->GetRuleCount()
                                  ? ifThen->GetLaw(static_cast<int>(i))
                                  : nullptr;
                auto* mono = dynamic_cast<CQrQualityMonoLaw*>(law);
                if (!mono) ThrowDamaged(ar);
                mono->SerializeRule(ar);
                continue;
            }
            if (type != CQrQualityLaw::kType) ThrowDamaged(ar, CArchiveException::badClass);
            std::unique_ptr<CQrQualityLaw> rule = ReadIfThenRule(ar, type, *m_pContext);
            if (rule && ifThen) ifThen->AddLaw(std::move(rule), 0);
        }
        if (!oldSingleFieldRecords && singleFieldRecords != singleFieldRules)
            ThrowDamaged(ar, CArchiveException::genericException);

        const uint32_t q = ReadArchiveCount(ar);
        ar.CheckCount(q, kMinFormulaRecord);
        const int digits = QrRegional().digits;
        CFormulaFieldLookup lookup(*m_pContext);
        for (uint32_t j = 0; j < q; ++j) {
            SetPercent(CQrPercentState::Load::kFormulaRules.At(j, q));
            std::unique_ptr<CQrQuantityLaw> law = QrReadFormulaLaw(ar, lookup.NextRecord());
            RoundLoadedCoefficients(*law, digits);
            if (formulas) formulas->AddLaw(std::move(law), 0);
        }
        if (auto* loaded = dynamic_cast<CQrQuantityLawContainer*>(formulas)) loaded->RestoreLeftConditions();

        m_deviations.Serialize(ar, m_nResultsTag);
        const int fieldCount = m_pContext->GetFieldCount();
        m_spelling.Serialize(ar);
        for (int i = 0; i < m_spelling.GetSize(); ++i)
            if (m_spelling.GetEntry(i).field >= fieldCount) ThrowDamaged(ar);

        // The numbers read are checked against the table they belong to: a damaged document must not show
        // a probability above 1, more cases than records, a value range beyond the field's values, a
        // deviation of a rule that is not there or a misspelling of a value no record holds.
        const uint32_t records = m_pContext->GetRecordCount();
        const CFieldSpans spans(*m_pContext);
        if (!RulesFit(ifThen, records, spans) || !RulesFit(formulas, records, spans) ||
            !QrSummaryNamesItsRules(m_deviations, *this))
            ThrowDamaged(ar, CArchiveException::genericException);
        for (int i = 0; i < m_spelling.GetSize(); ++i)
            if (!SpellingFits(m_spelling.GetEntry(i), *m_pContext))
                ThrowDamaged(ar, CArchiveException::genericException);
        if (!QrSummaryFitsTable(m_deviations, *m_pContext))
            ThrowDamaged(ar, CArchiveException::genericException);
        for (int i = 0; i < m_spelling.GetSize(); ++i)
            for (uint32_t record : m_spelling.GetEntry(i).records)
                if (record == 0 || record > records) ThrowDamaged(ar, CArchiveException::genericException);

        // The rules read make the hidden-rules table anew, every rule shown. A save leaves the table as it
        // is: it holds the rules the user deleted.
        m_pContext->HiddenRules().RemoveAll();
        if (ifThen) ifThen->AddFieldDependenciesTo(m_pContext->HiddenRules());
        if (formulas) formulas->AddFieldDependenciesTo(m_pContext->HiddenRules());
    }
    return 1;
}
