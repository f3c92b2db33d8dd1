// The if-then rule: construction, deviation pass, statistics, generality, text and document piece.

#include "engine/quality_law.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "common/archive.h"
#include "common/exceptions.h"
#include "engine/significance.h"
#include "input/rule_options.h"
#include "model/condition_context.h"
#include "model/condition_sql.h"
#include "model/field.h"
#include "model/printinfo.h"
#include "model/rule_writer.h"

// Holds the working half of one if-then rule: two conditions joined by a probability and a case
// count, and the value ranges and deviations gathered for them. The constructor lays out one range
// table for both parts. CheckRecordDeviation then fills that table and the deviation list record
// by record, and FinishStatistics turns the sums into means and computes the error probability.
// Grading of deviations, the printed text and the archive piece read these results. The generality
// comparison stands apart and reads only the conditions, the rule type and the if-and-only-if
// flag.
QR_IMPLEMENT_DYNAMIC(CQrQualityLaw, CQrLaw)

namespace {

constexpr uint32_t IDS_QR_IF_AND_ONLY_IF = 61262;  // "\t if and only if "
constexpr uint16_t kQualityLawWord = CQrQualityLaw::kType;

// A difference of counts as a double, never below 0 (a negative difference means no records).
double Clamped(int64_t difference) {
    return difference > 0 ? static_cast<double>(difference) : 0.0;
}

// The numeric single conditions of a condition: the parts of a conjunction, or the condition itself.
int NumericParts(const CQrCondition& condition) {
    return condition.IsNumeric();
}

// The pointer test spares the full comparison when two rules share one condition object.
bool Equal(const CQrCondition& a, const CQrCondition& b) {
    return &a == &b || a.CompareTo(b) == 0;
}

}  // namespace

// Yule's Q of a two-by-two table with a and d on one diagonal: 8, 2, 1, 9 give (72 - 2) / (72 +
// 2), about 0.95. With counts of 0 or more it lies between -1 and 1; when both products are 0 the
// answer is 0, no association, instead of a division by zero.
double QrYuleQ(double a, double b, double c, double d) {
    const double ad = a * d, bc = b * c;
    const double denominator = ad + bc;
    return denominator == 0 ? 0.0 : (ad - bc) / denominator;
}

CQrQualityLaw::CQrQualityLaw(CQrConditionPtr ifCondition, CQrConditionPtr thenCondition, double probability,
                             uint32_t cases, int ifAndOnlyIf)
    : m_ifCondition(std::move(ifCondition)),
      m_thenCondition(std::move(thenCondition)),
      m_ranges((m_ifCondition ? NumericParts(*m_ifCondition) : 0) +
               (m_thenCondition ? NumericParts(*m_thenCondition) : 0)),
      m_bIfAndOnlyIf(ifAndOnlyIf) {
    accLevel = probability;
    caseCount = cases;
    const int ifEntries = m_ifCondition ? NumericParts(*m_ifCondition) : 0;
    if (m_ifCondition && ifEntries > 0) m_ifCondition->SetRangeEntry(m_ranges, 0);
    if (m_thenCondition && NumericParts(*m_thenCondition) > 0)
        m_thenCondition->SetRangeEntry(m_ranges, ifEntries);
}

CQrQualityLaw::~CQrQualityLaw() = default;

// Both conditions receive the number, so the rules sharing either condition can be found from that
// condition's list.
void CQrQualityLaw::SetRuleNumber(int number) {
    if (m_thenCondition) m_thenCondition->AddHitRecord(static_cast<uint32_t>(number));
    if (m_ifCondition) m_ifCondition->AddHitRecord(static_cast<uint32_t>(number));
}

int CQrQualityLaw::CompareTo(const CQrGeneralLaw& other) const {
    // Comparing the types first also makes the cast below valid. Probability and case count play
    // no part: two rules with equal conditions compare as 0.
    if (GetType() != other.GetType()) return GetType() - other.GetType();
    const auto& rule = static_cast<const CQrQualityLaw&>(other);
    const int order = m_ifCondition->CompareTo(*rule.m_ifCondition);
    if (order != 0) return order;
    return m_thenCondition->CompareTo(*rule.m_thenCondition);
}

void CQrQualityLaw::AddFieldsTo(CQrPrintInfo& target) {
    if (m_ifCondition) m_ifCondition->AddToFieldIndex(target);
    if (m_thenCondition) m_thenCondition->AddToFieldIndex(target);
}

void CQrQualityLaw::AddFieldDependencyTo(CQrHiddenRulesArray& table) {
    const int thenField = GetThenFieldNumber();
    // Without a single Then field there is no field to depend on the others, so nothing is added.
    if (thenField < 0 || !m_ifCondition) return;
    std::vector<uint16_t> ifFields;
    m_ifCondition->AppendFieldIndex(ifFields);
    for (uint16_t field : ifFields) table.AddRule(static_cast<uint16_t>(thenField), field);
}

int CQrQualityLaw::MatchesFieldFilter(CQrHiddenRulesLookup& table) {
    return m_ifCondition->IsShown(table, GetThenFieldNumber());
}

int CQrQualityLaw::ListFields(CQrRecordWrongFieldArray& list) const {
    return m_thenCondition->ListFields(list);
}

int CQrQualityLaw::MarkFields(std::vector<uint8_t>& marks) const {
    auto mark = [&](int field, auto change) {
        if (field >= 0 && static_cast<size_t>(field) < marks.size())
            change(marks[static_cast<size_t>(field)]);
    };
    std::vector<uint16_t> thenFields, ifFields;
    m_thenCondition->AppendFieldIndex(thenFields);
    m_ifCondition->AppendFieldIndex(ifFields);
    // The Then fields are marked before the If fields, and the order matters: a field standing in
    // both parts gets 1 here and is then set to 0 below.
    for (uint16_t field : thenFields) mark(field, [](uint8_t& m) { m = 1; });
    for (uint16_t field : ifFields)
        mark(field, [](uint8_t& m) {
            // A 4 becomes 3, and a 3 stays, so an If field listed twice keeps its 3; other marks
            // drop to 0.
            if (m != 3) m = m == 4 ? 3 : 0;
        });
    return 1;
}

uint16_t CQrQualityLaw::GetThenValueCode() const {
    return m_thenCondition ? m_thenCondition->GetValueCode() : 0xFFFF;
}

int64_t CQrQualityLaw::GetExceptionRecord(int i) const {
    // A negative index is answered before the cast, which would turn it into a huge unsigned one.
    return i < 0 ? -1 : m_deviations.GetRecord(static_cast<uint32_t>(i));
}

int CQrQualityLaw::GetThenFieldNumber() const {
    const CQrField* field = m_thenCondition ? m_thenCondition->GetField() : nullptr;
    return field ? field->GetFieldNumber() : -1;
}

// ---- generality

int CQrQualityLaw::CompareGeneralityAs(const CQrCondition& ifPart, const CQrCondition& thenPart,
                                       const CQrQualityLaw& other) const {
    const CQrCondition& otherIf = *other.m_ifCondition;
    const CQrCondition& otherThen = *other.m_thenCondition;
    // With the same Then part the If parts decide alone. Two equal rules answer 1, not 0, so that
    // a duplicate counts as covered.
    if (Equal(thenPart, otherThen)) return Equal(ifPart, otherIf) ? 1 : ifPart.Compare(otherIf);
    const int c = thenPart.Compare(otherThen);
    // The sign turns round because the parts work in opposite directions: a wider If part makes a
    // rule more general, while a wider Then part makes it say less.
    if (c != 0 && Equal(ifPart, otherIf)) return -c;
    // When both parts differ they must point the same way: a Then result of -1 with an If result
    // of 1 gives 1, but -1 with -1 gives 0, as neither rule covers the other.
    if (c == -1) return ifPart.Compare(otherIf) == 1 ? 1 : 0;
    if (c == 1) return ifPart.Compare(otherIf) == -1 ? -1 : 0;
    // Unrelated Then parts answer 2, a value outside the -1 to 1 of a decision, which tells
    // CompareGenerality that this reading settled nothing.
    return 2;
}

int CQrQualityLaw::CompareGenerality(const CQrQualityLaw& other) const {
    if ((other.GetType() == 2 && GetType() != 2) || (!m_bIfAndOnlyIf && other.m_bIfAndOnlyIf))
        return -other.CompareGenerality(*this);
    const int forward = CompareGeneralityAs(*m_ifCondition, *m_thenCondition, other);
    if (forward != 2) return forward;
    // Only this rule is read backwards. If it is not if-and-only-if, the other one is not either,
    // since that pairing was handed over with the roles exchanged above.
    if (!m_bIfAndOnlyIf) return 0;
    // An if-and-only-if rule also reads backwards.
    const int backward = CompareGeneralityAs(*m_thenCondition, *m_ifCondition, other);
    return backward == 2 ? 0 : backward;
}

std::unique_ptr<CQrSqlCondition> CQrQualityLaw::CreateIfSqlCondition() const {
    return std::unique_ptr<CQrSqlCondition>(m_ifCondition->CreateSqlCondition(&m_ranges, 0));
}

bool CQrQualityLaw::IsConverseOf(const CQrQualityLaw& other) const {
    if (GetType() == 2 || other.GetType() == 2) return false;
    return Equal(*m_thenCondition, *other.m_ifCondition) && Equal(*m_ifCondition, *other.m_thenCondition);
}

void CQrQualityLaw::WriteAlternativeValues(CQrPrintInfo&) const {}

// ---- deviation pass and statistics

void CQrQualityLaw::UpdateValueRanges(const CQrRecordContext& record, bool ifEntriesOnly) {
    int entries = m_ranges.GetCount();
    // The Then part's entries are the last ones, so shortening the loop leaves them out.
    if (ifEntriesOnly) entries -= NumericParts(*m_thenCondition);
    for (int i = 0; i < entries; ++i) {
        const CIntervalTable::Entry& entry = m_ranges.GetEntry(i);
        if (record.IntervalCode(entry.key) == kQrMissingCode) continue;
        const double x = record.Number(entry.key);
        // During the pass an entry holds the largest value, the smallest value and the sum, in
        // that order, while SetBounds takes the smallest first. An entry of 7, 3 and 10 that meets
        // the value 9 becomes 9, 3 and 19.
        const double largest = x > entry.first ? x : entry.first;
        const double smallest = x < entry.second ? x : entry.second;
        m_ranges.SetBounds(i, entry.key, smallest, largest, entry.third + x);
    }
}

int CQrQualityLaw::CheckRecordDeviation(const CQrRecordContext& record) {
    // A record whose If part fails or is missing says nothing about the rule, so neither list nor
    // ranges change.
    if (m_ifCondition->Evaluate(record) != QrConditionHolds) return 1;
    const int t = m_thenCondition->Evaluate(record);
    if (t == QrConditionFails) {
        const int v = m_thenCondition->GetRecordValue(record);
        const uint32_t number = record.recordIndex + 1;
        // Without a field context, or with the false alarm filter off, deviations may open new
        // entries; otherwise a record is listed only under a value that already has one.
        const bool listAll = !record.context || !record.context->GetRuleKinds().filterFalseAlarms;
        if (v >= 0) {
            if (m_thenCondition->EvaluateNear(record) != 0) {
                const int entry = m_deviations.FindValue(v);
                if (entry >= 0) {
                    m_deviations[entry].AddRecord(number);
                } else if (v >= 16000 && listAll) {
                    // A value part gets its entry here; the values below 16000 got theirs from the table.
                    m_deviations[m_deviations.AddDeviationValue(v, kNewEntryLevel)].AddRecord(number);
                }
            }
        } else if (listAll) {
            // Failing records without a value code share the single entry -1.
            int entry = m_deviations.FindValue(-1);
            if (entry < 0) entry = m_deviations.AddDeviationValue(-1, kNewEntryLevel);
            m_deviations[entry].AddRecord(number);
        }
    }
    // A record with a missing Then value is left out of the ranges altogether. One that fails the
    // Then part counts for the If entries only, since its value lies outside what the Then part
    // describes.
    if (t != QrConditionMissing) UpdateValueRanges(record, t == QrConditionFails);
    return 1;
}

// Must run once, after the last record of the pass: it divides the sums in place, and a second
// call would divide the means again.
void CQrQualityLaw::FinishRangesAndList() {
    if (GetExceptionCount() > 0) {
        m_deviations.SortByValue();
        // A rule with exceptions no longer holds in both directions.
        m_bIfAndOnlyIf = 0;
    }
    // Recovers the number of If records from the stored figures: 45 cases at probability 0.9 give
    // 50. Adding 0.5 before truncating absorbs a quotient that falls just below the whole number.
    const double ifRecords = accLevel > 0 ? std::trunc(caseCount / accLevel + 0.5) : 0.0;
    const int thenEntries = NumericParts(*m_thenCondition);
    for (int i = 0; i < m_ranges.GetCount(); ++i) {
        const CIntervalTable::Entry& entry = m_ranges.GetEntry(i);
        if (entry.third == DBL_MAX) continue;
        // If entries were summed over the If records including deviations, Then entries only over
        // the cases that fulfil the rule, hence two divisors.
        const double divisor = i < m_ranges.GetCount() - thenEntries ? ifRecords : caseCount;
        m_ranges.SetBounds(i, entry.key, entry.second, entry.first, entry.third / divisor);
    }
}

void CQrQualityLaw::FinishStatistics(const CQrConditionContext& context) {
    if (!valid) return;
    FinishRangesAndList();
    ComputeErrorProbability(context);
}

// Scales the strength of a deviation against that of the rule. With an error probability of 0.1,
// qv -0.5 and q1 0.8 the level is -0.4 * -0.625 + 0.5 = 0.75; the cap is 0.9, so no deviation is
// graded surer than the rule itself. q1 must not be 0, which GetDeviationLevel checks first.
double CQrQualityLaw::ValueLevel(double qv, double q1) const {
    const double level = (m_dErrorProbability - 0.5) * qv / q1 + 0.5;
    return std::min(level, 1 - m_dErrorProbability);
}

void CQrQualityLaw::ComputeErrorProbability(const CQrConditionContext& context) {
    const auto draws = static_cast<uint32_t>(accLevel > 0 ? caseCount / accLevel : 0.0);
    // A Then condition with fewer than two values cannot be tested against chance. With 0.5,
    // ValueLevel also answers 0.5 whatever the deviation.
    if (m_thenCondition->GetValueCount() < 2) {
        m_dErrorProbability = 0.5;
        return;
    }
    const uint32_t known = m_thenCondition->GetKnownCount(context.GetRecordCount());
    const uint32_t marked = m_thenCondition->GetHitCount();
    // Treats the If records as a sample drawn from the records with a known Then value, of which
    // `marked` fulfil the Then part. The limit of 1 catches rounding in the sum.
    m_dErrorProbability = std::min(HypergeometricTail(caseCount, draws, marked, known), 1.0);
}

void CQrQualityLaw::ResetValueRanges() {
    const int ifEntries = NumericParts(*m_ifCondition);
    if (ifEntries > 0) m_ifCondition->SetBoundsEntry(m_ranges, 0);
    if (NumericParts(*m_thenCondition) > 0) m_thenCondition->SetBoundsEntry(m_ranges, ifEntries);
}

bool CQrQualityLaw::IsWithinFields(const std::vector<uint16_t>& fieldNumbers) const {
    return m_ifCondition->UsesOnlyFields(fieldNumbers) && m_thenCondition->UsesOnlyFields(fieldNumbers);
}

double CQrQualityLaw::GetDeviationLevel(uint32_t a, uint32_t b, uint32_t recordCount, uint32_t recordNumber) {
    const int64_t n = caseCount;
    const int64_t i = static_cast<int64_t>(accLevel > 0 ? caseCount / accLevel : 0.0);
    const int64_t g = m_thenCondition->GetKnownCount(recordCount);
    const int64_t h = m_thenCondition->GetHitCount();
    // Every difference is taken signed and counts as 0 when negative (it stands for a number of records).
    const double r1 = Clamped(n + g - h - i) * static_cast<double>(n);
    const double t1 = Clamped(h - n) * Clamped(i - n);
    const double q1 = r1 + t1 == 0 ? 0.0 : (r1 - t1) / (r1 + t1);
    // A rule without association grades nothing.
    if (q1 == 0) return 0;
    const int64_t sa = a, sb = b;
    // The same table for the deviating value, with a as its count among the known records and b
    // among the If records. Continuing the example, a 20 and b 1 give 131 against 49 * 19 = 931,
    // so q2 is about -0.75; at an error probability of 0.01 the level is about 0.92.
    const double r2 = Clamped(g - i - sa + sb) * static_cast<double>(sb);
    const double t2 = Clamped(i - sb) * Clamped(sa - sb);
    if (r2 + t2 == 0) return 0;
    const double q2 = (r2 - t2) / (r2 + t2);
    // A value that is not rarer under the If part than elsewhere is no suspicious deviation.
    if (q2 >= 0) return 0;
    const double level = ValueLevel(q2, q1);
    // The list takes only levels above the threshold, but the caller gets the level either way.
    if (level > kListedLevel) m_deviations.AddLevelEntry(recordNumber, level);
    return level;
}

// ---- texts

std::string CQrQualityLaw::ConditionText(CQrPrintInfo& target, const CQrCondition& condition,
                                         int firstEntry) const {
    if (condition.IsNumeric() > 0) return condition.GetText(target, &m_ranges, firstEntry);
    return condition.WriteText(target);
}

std::string CQrQualityLaw::PrintDeviations(CQrPrintInfo& target) const {
    return QrPrintDeviations(target, m_deviations, GetThenFieldNumber());
}

std::string CQrQualityLaw::PrintSignificance(CQrPrintInfo& target) const {
    return QrPrintSignificance(target, m_dErrorProbability);
}

std::string CQrQualityLaw::PrintRule(CQrPrintInfo& target) {
    CQrLaw::PrintRule(target);
    target.AppendText(target.PlainStyle());
    target.AppendBreak(0);
    // The Then part's ranges start behind those of the If part, as the constructor laid them out.
    const int thenEntry = NumericParts(*m_ifCondition);
    if (!m_bIfAndOnlyIf) {
        PrintLabel(IDS_QR_RULE_IF, target);
        target.AppendText(ConditionText(target, *m_ifCondition, 0));
        target.AppendBreak(1);
        PrintLabel(IDS_QR_RULE_THEN, target);
        target.AppendBreak(1).AppendBreak(0);
        target.AppendText(ConditionText(target, *m_thenCondition, thenEntry));
        target.AppendBreak(1);
        PrintProbability(target);
    } else {
        // An if-and-only-if rule is printed without a probability line.
        target.AppendText(ConditionText(target, *m_ifCondition, 0));
        target.AppendBreak(1);
        PrintLabel(IDS_QR_IF_AND_ONLY_IF, target);
        target.AppendBreak(1).AppendBreak(0);
        target.AppendText(ConditionText(target, *m_thenCondition, thenEntry));
        target.AppendBreak(1);
    }
    PrintCaseCount(target);
    PrintSignificance(target);
    PrintDeviations(target);
    // The text itself goes to the target; the returned string only reports success, and an empty
    // one makes the container's PrintRules report failure.
    if (target.IsFailed()) return {};
    return "QualityLaw";
}

// ---- document piece

void CQrQualityLaw::SerializeStatistics(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_dErrorProbability << static_cast<uint16_t>(m_ranges.GetCount());
        for (int i = 0; i < m_ranges.GetCount(); ++i) {
            const CIntervalTable::Entry& entry = m_ranges.GetEntry(i);
            ar << entry.first << entry.second << entry.third << static_cast<uint16_t>(entry.key)
               << static_cast<uint16_t>(entry.value);
        }
    } else {
        uint16_t count = 0;
        ar >> m_dErrorProbability >> count;
        // The rule's conditions made one entry for each of their numeric fields, keyed by the field's store
        // position: the entries read must be those, or a record would be read at a position the stores do
        // not have.
        if (count != m_ranges.GetCount()) ar.ThrowArchiveException(CArchiveException::badIndex);
        CIntervalTable ranges(count);
        for (int i = 0; i < count; ++i) {
            double largest = 0, smallest = 0, mean = 0;
            uint16_t key = 0, attribute = 0;
            ar >> largest >> smallest >> mean >> key >> attribute;
            // The key was stored as 16 unsigned bits, so it is made signed again before the
            // comparison: a key of -1 is read as 65535.
            if (static_cast<int16_t>(key) != m_ranges.GetEntry(i).key)
                ar.ThrowArchiveException(CArchiveException::badIndex);
            ranges.SetEntry(i, key, attribute, 0, 0);
            ranges.SetBounds(i, key, smallest, largest, mean);
        }
        // The table is replaced only after every entry has passed the check, so an exception
        // leaves the old ranges in place.
        m_ranges = std::move(ranges);
    }
    m_deviations.Serialize(ar);
}

// Storing and loading are not symmetrical. The type word, conditions, probability, case count and
// flag are written here, but on loading they must already have been read and the rule built from
// them, because the statistics are checked against the ranges its conditions made. The order of
// writing is the archive format.
void CQrQualityLaw::SerializeRule(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kQualityLawWord;
        m_ifCondition->Save(ar);
        m_thenCondition->Save(ar);
        ar << accLevel;
        WriteArchiveCount(ar, caseCount);
        ar << static_cast<uint16_t>(m_bIfAndOnlyIf);
    }
    SerializeStatistics(ar);
}
