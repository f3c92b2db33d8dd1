/*
 * Tests one field of a record against a value, a group of values or a numeric interval, and
 * supplies the counts, texts, table entries and SQL operands that go with the test. The conditions
 * keep just a field and small codes; a record's code is read at the field's store position, and
 * counts and labels come from the field. For categorical fields code 0 is the empty value, which
 * is missing unless the field counts empty as a value. Parts cover runs of consecutive classes, so
 * a value code is mapped to its class before it is tested. Value against part is decided by the
 * part; the value side turns the sign.
 */
#include "model/condition_value.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "model/condition_context.h"
#include "model/condition_field_access.h"
#include "model/condition_sql.h"
#include "model/rule_writer.h"

namespace {

constexpr uint32_t kIsLabelId = 61349;          // " is "
constexpr uint32_t kStartsWithLabelId = 61348;  // " starts with "

uint32_t KnownCountOfCategorical(const CQrField& field, uint32_t recordTotal) {
    // Entry 0 counts the records with an empty value. Of 1000 records with 40 empty, 960 are
    // known, or all 1000 when empty is a value. A dictionary without entries has no entry 0 to
    // read, so the total stands.
    if (qrcond::EmptyIsValue(field) || qrcond::ValueCount(field) == 0) return recordTotal;
    return recordTotal - qrcond::ValueRecordCount(field, 0);
}

}  // namespace

// ---- value condition

std::string CQrQualityCondition::WriteText(CQrPrintInfo& target) const {
    PrintFieldName(*m_pField, target);
    PrintLabel(kIsLabelId, target);
    PrintValueText(qrcond::ValueLabel(*m_pField, m_nValueCode, 0), target);
    // The text has gone into the target; the returned string carries nothing.
    return {};
}

int CQrQualityCondition::GetValueText(std::string& text) const {
    text = qrcond::ValueLabel(*m_pField, m_nValueCode, 0);
    return GetFieldNumber();
}

int CQrQualityCondition::Evaluate(const CQrRecordContext& record) const {
    const uint16_t code = record.ValueCode(qrcond::StorePosition(*m_pField));
    // Missing is decided before the match, so an empty record does not satisfy even a condition on
    // code 0 unless the field counts empty as a value.
    if (code == 0 && !qrcond::EmptyIsValue(*m_pField)) return QrConditionMissing;
    return code == m_nValueCode ? QrConditionHolds : QrConditionFails;
}

int CQrQualityCondition::ListFields(CQrRecordWrongFieldArray& list) const {
    list.push_back({GetFieldNumber(), qrcond::ValueText(*m_pField, m_nValueCode), 1});
    return 1;
}

uint32_t CQrQualityCondition::GetKnownCount(uint32_t recordTotal) const {
    return KnownCountOfCategorical(*m_pField, recordTotal);
}

int CQrQualityCondition::GetValueCount() const {
    // Entry 0 is the empty value: it is taken off and added back when empty counts. Five entries
    // give 4 or 5.
    return qrcond::ValueCount(*m_pField) - 1 + (qrcond::EmptyIsValue(*m_pField) ? 1 : 0);
}

uint32_t CQrQualityCondition::GetHitCount() const {
    return qrcond::ValueRecordCount(*m_pField, m_nValueCode);
}

int64_t CQrQualityCondition::GetMinValueCount() const {
    // -1 stands for "none found yet" and remains the answer when no value occurs in a record.
    int64_t smallest = -1;
    const int n = qrcond::ValueCount(*m_pField);
    for (int code = qrcond::EmptyIsValue(*m_pField) ? 0 : 1; code < n; ++code) {
        const uint32_t count = qrcond::ValueRecordCount(*m_pField, code);
        // Unused values are passed over, since a count of 0 would otherwise be the minimum: counts
        // 0, 7, 3 give 3. The comparison runs in signed 64 bits, so the unsigned count cannot
        // distort it.
        if (count != 0 && (smallest < 0 || count < smallest)) smallest = count;
    }
    return smallest;
}

int CQrQualityCondition::GetRecordValue(const CQrRecordContext& record) const {
    return record.ValueCode(qrcond::StorePosition(*m_pField));
}

int CQrQualityCondition::CompareWithPart(const CQrSingleCondition& part) const {
    // The part answers 1 when it contains this value; turned round, -1 says that this condition is
    // the narrower side.
    return -part.CompareWithValue(*this);
}

int CQrQualityCondition::CompareWithDatePart(const CQrSingleCondition& datePart) const {
    return -datePart.CompareWithValue(*this);
}

void CQrQualityCondition::AddToSqlCondition(CQrSqlCondition& sql, const void*, int) const {
    sql.AddQualityValue(*m_pField, m_nValueCode);
}

// ---- value-part condition

int CQrQualityPartCondition::FirstClass() const {
    // From the finest level on, a part is one class and its index is the class number, so the
    // grouping is not asked.
    return m_nLevel >= qrcond::PartLevels(*m_pField)
               ? m_nPartIndex
               : qrcond::PartFirstClass(*m_pField, m_nLevel, m_nPartIndex);
}

int CQrQualityPartCondition::EndClass() const {
    // A part ends where the next one begins. If part 2 starts at class 5 and part 3 at class 9,
    // part 2 holds classes 5 to 8. For the last part this asks for the start of an index one past
    // the end.
    return m_nLevel >= qrcond::PartLevels(*m_pField)
               ? m_nPartIndex + 1
               : qrcond::PartFirstClass(*m_pField, m_nLevel, m_nPartIndex + 1);
}

bool CQrQualityPartCondition::HoldsClass(int cls) const {
    // A negative number is no class and lies in no part, whatever the level.
    if (cls < 0) return false;
    if (m_nLevel >= qrcond::PartLevels(*m_pField)) return cls == m_nPartIndex;
    return FirstClass() <= cls && cls < EndClass();
}

std::string CQrQualityPartCondition::WriteText(CQrPrintInfo& target) const {
    std::string label;
    // The label comes from GetValueText, so the printed prefix and the one handed out as plain
    // text are the same.
    GetValueText(label);
    PrintFieldName(*m_pField, target);
    PrintLabel(kStartsWithLabelId, target);
    PrintValueText(label, target);
    return {};
}

int CQrQualityPartCondition::GetValueText(std::string& text) const {
    // The label of the first class, cut by the level, stands for the whole part.
    text = qrcond::ValueLabel(*m_pField, FirstClass(), m_nLevel);
    return GetFieldNumber();
}

int CQrQualityPartCondition::Evaluate(const CQrRecordContext& record) const {
    const uint16_t code = record.ValueCode(qrcond::StorePosition(*m_pField));
    // An empty value begins with no prefix: the test fails where empty is a value, and is missing
    // otherwise. Code 0 therefore does not reach the class lookup.
    if (code == 0) return qrcond::EmptyIsValue(*m_pField) ? QrConditionFails : QrConditionMissing;
    // Codes from 16000 on carry the class itself, so 16003 is class 3; smaller codes are
    // dictionary codes whose class is looked up.
    const int cls = code >= 16000 ? code - 16000 : qrcond::PartClassOfCode(*m_pField, code);
    return HoldsClass(cls) ? QrConditionHolds : QrConditionFails;
}

int CQrQualityPartCondition::ListFields(CQrRecordWrongFieldArray& list) const {
    std::string label;
    GetValueText(label);
    list.push_back({GetFieldNumber(), label, 1});
    return 1;
}

uint32_t CQrQualityPartCondition::GetKnownCount(uint32_t recordTotal) const {
    return KnownCountOfCategorical(*m_pField, recordTotal);
}

int CQrQualityPartCondition::GetValueCount() const {
    return qrcond::PartCountAtLevel(*m_pField, m_nLevel);
}

uint32_t CQrQualityPartCondition::GetHitCount() const {
    uint32_t sum = 0;
    // The count of a part is the sum over its classes: 2, 0, 1 and 4 records give 7.
    for (int cls = FirstClass(); cls < EndClass(); ++cls) sum += qrcond::PartClassRecordCount(*m_pField, cls);
    return sum;
}

int64_t CQrQualityPartCondition::GetMinValueCount() const {
    const int parts = qrcond::PartCountAtLevel(*m_pField, m_nLevel);
    const bool finest = m_nLevel >= qrcond::PartLevels(*m_pField);
    int64_t smallest = -1;
    for (int p = 0; p < parts; ++p) {
        uint32_t total = 0;
        if (finest) {
            total = qrcond::PartClassRecordCount(*m_pField, p);
            // A class without records does not set the minimum.
            if (total == 0) continue;
        } else {
            const int end = qrcond::PartFirstClass(*m_pField, m_nLevel, p + 1);
            for (int cls = qrcond::PartFirstClass(*m_pField, m_nLevel, p); cls < end; ++cls)
                total += qrcond::PartClassRecordCount(*m_pField, cls);
        }
        if (smallest < 0 || total < smallest) smallest = total;
    }
    return smallest;
}

int CQrQualityPartCondition::GetRecordValue(const CQrRecordContext& record) const {
    const uint16_t code = record.ValueCode(qrcond::StorePosition(*m_pField));
    // No part holds for an empty value, as in Evaluate, so the search is spared.
    if (code == 0) return -1;
    const CQrSingleConditionArray& conditions = qrcond::Conditions(*m_pField);
    // The answer is a position in the field's condition array, not a part index. Parts of one
    // level do not overlap, so the first one that holds is the one sought.
    for (int i = 0; i < conditions.GetSize(); ++i) {
        // The array can mix kinds of conditions; the cast gives null for the others, which are
        // skipped.
        const auto* part = dynamic_cast<const CQrQualityPartCondition*>(conditions.GetCondition(i));
        if (part && part->m_nLevel == m_nLevel && part->Evaluate(record) == QrConditionHolds) return i;
    }
    return -1;
}

int CQrQualityPartCondition::CompareWithValue(const CQrSingleCondition& value) const {
    if (value.GetField() != m_pField || value.GetValueCodeInt() == 0) return 0;
    // The class is looked up for codes inside the dictionary only; a code beyond it counts as not
    // comparable, like the empty value or another field.
    if (value.GetValueCodeInt() >= qrcond::ValueCount(*m_pField)) return 0;
    return HoldsClass(qrcond::PartClassOfCode(*m_pField, value.GetValueCodeInt())) ? 1 : 0;
}

int CQrQualityPartCondition::CompareWithPart(const CQrSingleCondition& other) const {
    const auto* q = dynamic_cast<const CQrQualityPartCondition*>(&other);
    if (!q || q->m_pField != m_pField) return 0;
    const int finest = qrcond::PartLevels(*m_pField);
    // A finer part lies wholly inside one coarser part, so testing its first class is enough. If
    // this part holds classes 5 to 6 and a coarser one 4 to 9, the answer is -1, and 1 with the
    // roles exchanged. Two parts of the same level give 0. Levels from the finest on are all
    // single classes, hence the second test.
    if (q->m_nLevel < m_nLevel && q->m_nLevel < finest && q->HoldsClass(FirstClass())) return -1;
    if (m_nLevel < q->m_nLevel && m_nLevel < finest && HoldsClass(q->FirstClass())) return 1;
    return 0;
}

void CQrQualityPartCondition::AddToSqlCondition(CQrSqlCondition& sql, const void*, int) const {
    sql.AddQualityPartValue(*m_pField, m_nPartIndex, m_nLevel);
}

// ---- interval condition

std::string QrPlainRangeText(const CQrField& field, const CIntervalTable& table, int entry,
                             bool withAverage) {
    double first = 0, second = 0, third = 0;
    qrcond::GetRangeTableEntry(table, entry, first, second, third);
    if (std::fabs(first - second) <= 1e-7) return qrcond::FormatValue(field, first);
    // The second number is passed before the first so that the text reads from low to high.
    std::string text = qrcond::BoundsText(field, second, first);
    // DBL_MAX as the third number marks an entry without a mean, as SetBoundsEntry writes it.
    if (withAverage && third != DBL_MAX) text += " (average = " + qrcond::FormatValue(field, third) + ")";
    return text;
}

std::string CQrQuantityCondition::GetText(CQrPrintInfo& target, const CIntervalTable* table,
                                          int firstEntry) const {
    PrintFieldName(*m_pField, target);
    PrintLabel(kIsLabelId, target);
    // Without a table just the field name and the label are written.
    if (!table) return {};
    double first = 0, second = 0, third = 0;
    qrcond::GetRangeTableEntry(*table, firstEntry, first, second, third);
    // Bold and underline are switched off after each piece, so the words between the numbers stay
    // plain.
    auto emphasised = [&](const std::string& text) {
        qrcond::AppendText(target, qrcond::BoldOn(target));
        qrcond::AppendText(target, qrcond::UnderlineOn(target));
        qrcond::AppendText(target, text);
        qrcond::AppendText(target, qrcond::BoldOff(target));
        qrcond::AppendText(target, qrcond::UnderlineOff(target));
    };
    // Same tolerance as in QrPlainRangeText, so both show a single number for the same entries.
    if (std::fabs(first - second) <= 1e-7) {
        emphasised(qrcond::FormatValue(*m_pField, first));
        return {};
    }
    emphasised(qrcond::BoundsText(*m_pField, second, first));
    if (third != DBL_MAX) {
        qrcond::AppendText(target, " (average = ");
        emphasised(qrcond::FormatValue(*m_pField, third));
        qrcond::AppendText(target, " )");
    }
    return {};
}

int CQrQuantityCondition::GetRangeText(std::string& text, const CIntervalTable& table, int entry,
                                       bool withAverage) const {
    text = QrPlainRangeText(*m_pField, table, entry, withAverage);
    return GetFieldNumber();
}

int CQrQuantityCondition::Evaluate(const CQrRecordContext& record) const {
    // The record carries its interval number ready, so no bounds are compared here; EvaluateNear
    // works on the number itself.
    const uint16_t code = record.IntervalCode(qrcond::StorePosition(*m_pField));
    if (code == kQrMissingCode) return QrConditionMissing;
    return code == m_nValueCode ? QrConditionHolds : QrConditionFails;
}

int CQrQuantityCondition::EvaluateNear(const CQrRecordContext& record) const {
    // 0 means near, 1 means not near. With the interval 10 to 20 and a tolerance of 0.5, 9.6 gives
    // 0 and 20.6 gives 1. A categorical field has no number to measure and gives 1.
    if (qrcond::Kind(*m_pField) & 1) return 1;
    const double x = record.Number(qrcond::StorePosition(*m_pField));
    // A record without a context is measured with a tolerance of 1.0.
    const double t = record.context ? record.context->Thresholds().minFormulaDeviation : 1.0;
    const double smallest = qrcond::IntervalSmallest(*m_pField, m_nValueCode);
    const double largest = qrcond::IntervalLargest(*m_pField, m_nValueCode);
    return x < smallest - t || x > largest + t ? 1 : 0;
}

uint32_t CQrQuantityCondition::GetCountBelow() const {
    return qrcond::IntervalCountBelow(*m_pField, m_nValueCode);
}

void CQrQuantityCondition::SetRangeEntry(CIntervalTable& table, int entry) const {
    // The largest value goes in before the smallest here, while the table function in
    // SetBoundsEntry takes the smallest first; do not copy the arguments from one to the other.
    qrcond::SetRangeTableEntry(
        table, entry, qrcond::StorePosition(*m_pField), qrcond::EmptyIsValue(*m_pField) ? 1 : 0,
        qrcond::IntervalLargest(*m_pField, m_nValueCode), qrcond::IntervalSmallest(*m_pField, m_nValueCode));
}

void CQrQuantityCondition::SetBoundsEntry(CIntervalTable& table, int entry) const {
    qrcond::SetRangeTableBounds(table, entry, qrcond::StorePosition(*m_pField),
                                qrcond::IntervalSmallest(*m_pField, m_nValueCode),
                                qrcond::IntervalLargest(*m_pField, m_nValueCode), DBL_MAX);
}

int CQrQuantityCondition::ListFields(CQrRecordWrongFieldArray& list) const {
    list.push_back({GetFieldNumber(), "+-", 1});
    return 1;
}

uint32_t CQrQuantityCondition::GetKnownCount(uint32_t) const {
    // Records without a number lie in no interval, so the sum over the intervals is the known
    // count and the record total is not needed.
    uint32_t sum = 0;
    const int n = qrcond::IntervalCount(*m_pField);
    for (int i = 0; i < n; ++i) sum += qrcond::IntervalRecordCount(*m_pField, i);
    return sum;
}

int CQrQuantityCondition::GetValueCount() const {
    return qrcond::IntervalNonEmptyCount(*m_pField);
}

uint32_t CQrQuantityCondition::GetHitCount() const {
    return qrcond::IntervalRecordCount(*m_pField, m_nValueCode);
}

int64_t CQrQuantityCondition::GetMinValueCount() const {
    int64_t smallest = -1;
    const int n = qrcond::IntervalCount(*m_pField);
    for (int i = 0; i < n; ++i) {
        const uint32_t count = qrcond::IntervalRecordCount(*m_pField, i);
        // Intervals without records are passed over; if all are empty, the answer stays -1.
        if (count > 0 && (smallest < 0 || count < smallest)) smallest = count;
    }
    return smallest;
}

int CQrQuantityCondition::GetRecordValue(const CQrRecordContext& record) const {
    const uint16_t code = record.IntervalCode(qrcond::StorePosition(*m_pField));
    // The missing code must not be taken for an interval number, so it becomes -1.
    return code == kQrMissingCode ? -1 : code;
}

int CQrQuantityCondition::UsesOnlyFields(const std::vector<uint16_t>& fieldNumbers) const {
    const auto number = static_cast<uint16_t>(GetFieldNumber());
    return std::find(fieldNumbers.begin(), fieldNumbers.end(), number) != fieldNumbers.end() ? 1 : 0;
}

void CQrQuantityCondition::AddToSqlCondition(CQrSqlCondition& sql, const void*, int) const {
    // The smallest and largest value become a closed range; if they are equal, the operand later
    // writes a single comparison.
    sql.AddQuantityValue(*m_pField, qrcond::IntervalSmallest(*m_pField, m_nValueCode),
                         qrcond::IntervalLargest(*m_pField, m_nValueCode));
}
