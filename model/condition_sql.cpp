/*
 * Builds the text of a record filter from a list of operands. The Add methods reduce a field to
 * its column number, store it with a code, prefix or range in a new operand and pass that to
 * Append; no text exists until GetText walks the list and each value operand looks its field up
 * again in the context. Operators are static objects shared between conditions, so operands are
 * let go through Release, which does nothing for them. Operands move between conditions by Detach
 * and Append, and the null slots this leaves behind are skipped by the loops.
 */
#include "model/condition_sql.h"

#include <charconv>
#include <cmath>

#include "common/exceptions.h"
#include "model/condition_context.h"
#include "model/condition_field_access.h"

namespace {

// The blanks belong to the texts because the operands are joined without separators.
CSQLOperator g_OperatorAnd(" And ");
CSQLOperator g_OperatorOr(" Or ");
CSQLOperator g_OperatorLeftP(" (");
CSQLOperator g_OperatorRightP(") ");

// Null for a column past the field list; the value operands then give an empty text.
const CQrField* FindField(const CQrConditionContext& settings, uint16_t column) {
    if (column >= settings.GetFieldCount()) return nullptr;
    return settings.GetFieldAt(column);
}

}  // namespace

CSQLOperand* QrSqlOperatorAnd() {
    return &g_OperatorAnd;
}
CSQLOperand* QrSqlOperatorOr() {
    return &g_OperatorOr;
}
CSQLOperand* QrSqlOperatorLeftP() {
    return &g_OperatorLeftP;
}
CSQLOperand* QrSqlOperatorRightP() {
    return &g_OperatorRightP;
}

namespace {

// The text between the two quote characters, a closing one inside it doubled.
std::string QuoteDoubled(const std::string& text, char open, char close) {
    std::string out(1, open);
    for (char c : text) {
        out += c;
        // With '[' and ']' the text a]b becomes [a]]b]; an opening character inside stays single.
        if (c == close) out += close;
    }
    return out + close;
}

}  // namespace

std::string QrSqlFieldName(const std::string& name) {
    return QuoteDoubled(name, '[', ']');
}

std::string QrSqlQuoted(const std::string& text) {
    return QuoteDoubled(text, '"', '"');
}

std::string QrSqlLikePrefix(const std::string& prefix) {
    std::string out;
    for (char c : prefix) {
        // Brackets around one character make LIKE take it literally: 5*a becomes 5[*]a. A lone ']'
        // passes unchanged.
        if (c == '*' || c == '?' || c == '#' || c == '[') {
            out += '[';
            out += c;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

std::string QrSqlNumber(double value) {
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters, so 400 suffice.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return "0.000000";
    return std::string(buffer, result.ptr);
}

// ---- operands

std::string CSQLQualityValue::GetText(const CQrConditionContext& settings) const {
    const CQrField* field = FindField(settings, m_nColumn);
    if (!field || (qrcond::Kind(*field) & 1) == 0) return {};
    return QrSqlFieldName(qrcond::FieldName(*field)) + " = " + GetValueText(*field);
}

std::string CSQLQualityValue::GetValueText(const CQrField& field) const {
    // Origin 2 writes the value bare, so code 0 needs a digit: without one the comparison would
    // have no right side.
    if (qrcond::Origin(field) == 2) return m_nValueCode == 0 ? "0" : qrcond::ValueText(field, m_nValueCode);
    return QrSqlQuoted(m_nValueCode == 0 ? std::string() : qrcond::ValueText(field, m_nValueCode));
}

std::string CSQLQualityPartValue::GetText(const CQrConditionContext& settings) const {
    const CQrField* field = FindField(settings, m_nColumn);
    if (!field || (qrcond::Kind(*field) & 1) == 0) return {};
    // No " = " here, unlike the base class: the LIKE keyword is part of what GetValueText returns.
    return QrSqlFieldName(qrcond::FieldName(*field)) + GetValueText(*field);
}

std::string CSQLQualityPartValue::GetValueText(const CQrField&) const {
    // The star is added after the escaping and so stays a wildcard: the prefix A* gives LIKE
    // "A[*]*".
    return " LIKE " + QrSqlQuoted(QrSqlLikePrefix(m_strPrefix) + "*");
}

std::string CSQLQuantityValue::GetText(const CQrConditionContext& settings) const {
    const CQrField* field = FindField(settings, m_nColumn);
    if (!field) return {};
    const int kind = qrcond::Kind(*field);
    // Kind 2 bounds are formatted by the field and quoted, kind 0 bounds are bare numbers; other
    // kinds have no range text.
    if (kind != 0 && kind != 2) return {};
    const std::string name = QrSqlFieldName(qrcond::FieldName(*field));
    auto bound = [&](double v) {
        return kind == 2 ? QrSqlQuoted(qrcond::FormatValue(*field, v)) : QrSqlNumber(v);
    };
    // Bounds at most 1e-7 apart count as equal. For kind 0, 5 and 7 give both comparisons, 5 and 5
    // give [x] = 5.000000.
    if (std::fabs(m_dUpper - m_dLower) > 1e-7)
        return " (" + name + " >= " + bound(m_dLower) + " And " + name + " <= " + bound(m_dUpper) + ") ";
    return name + " = " + bound(m_dLower);
}

// ---- the condition

int CQrSqlCondition::Append(CSQLOperand* operand) {
    // Ownership passes on entry: if the list cannot grow, the operand is released here, so callers
    // may pass a fresh object without guarding it.
    try {
        m_operands.push_back(operand);
    } catch (...) {
        if (operand) operand->Release();
        throw CMemoryException();
    }
    return GetSize() - 1;
}

int CQrSqlCondition::AddQualityValue(const CQrField& field, int valueCode) {
    return Append(new CSQLQualityValue(valueCode, static_cast<uint16_t>(qrcond::FieldNumber(&field))));
}

int CQrSqlCondition::AddQualityPartValue(const CQrField& field, int index, int level) {
    const int firstClass = qrcond::PartFirstClass(field, level, index);
    std::string prefix = qrcond::ValueLabel(field, firstClass, level);
    // Prefixes of short values are padded with blanks; the pattern must not demand them.
    while (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
    return Append(new CSQLQualityPartValue(firstClass, static_cast<uint16_t>(qrcond::FieldNumber(&field)),
                                           level, std::move(prefix)));
}

int CQrSqlCondition::AddQuantityValue(const CQrField& field, double lower, double upper) {
    return Append(new CSQLQuantityValue(static_cast<uint16_t>(qrcond::FieldNumber(&field)), lower, upper));
}

int CQrSqlCondition::AppendCondition(CQrSqlCondition& other) {
    if (!m_operands.empty()) AddOr();
    // Detaching before appending keeps one owner per operand. The other condition must not be this
    // one: the size is read on each turn and would grow with the appends.
    for (int i = 0; i < other.GetSize(); ++i)
        if (CSQLOperand* operand = other.Detach(i)) Append(operand);
    return 1;
}

CSQLOperand* CQrSqlCondition::Detach(int i) {
    // The slot stays, so the positions of the other operands remain valid. The caller must release
    // the result or append it elsewhere; the index is not checked.
    CSQLOperand* operand = m_operands[static_cast<size_t>(i)];
    m_operands[static_cast<size_t>(i)] = nullptr;
    return operand;
}

void CQrSqlCondition::RemoveAll() {
    for (CSQLOperand* operand : m_operands)
        if (operand) operand->Release();
    m_operands.clear();
}

std::string CQrSqlCondition::GetText(const CQrConditionContext& settings) const {
    std::string text;
    for (const CSQLOperand* operand : m_operands)
        if (operand) text += operand->GetText(settings);
    return text;
}
