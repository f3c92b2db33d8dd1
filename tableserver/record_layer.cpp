/*
 * Reads records by position from a table or a SELECT result and turns each into a list of texts. A
 * recordset picks the columns it can show once, when it is built; after that the moves only change
 * a signed position, and a row is read when its texts are asked for. The record count is not kept
 * but asked of the source when a move or test needs it, and the moves hold the position between -1
 * and that count.
 */
#include "tableserver/record_layer.h"

#include <algorithm>

namespace tabrix {

// Returns false for a type it does not list and then leaves type untouched, so the caller must
// test the result before using it.
bool FieldTypeForDaoType(int daoType, RecordFieldType& type) {
    switch (daoType) {
        case jet::kDaoBoolean:
            type = FieldYesNo;
            return true;
        case jet::kDaoByte:
            type = FieldByte;
            return true;
        case jet::kDaoInteger:
            type = FieldShort;
            return true;
        case jet::kDaoLong:
            type = FieldLong;
            return true;
        case jet::kDaoCurrency:
            type = FieldCurrency;
            return true;
        case jet::kDaoSingle:
            type = FieldFloat;
            return true;
        case jet::kDaoDouble:
        case jet::kDaoDecimal:
            type = FieldDouble;
            return true;
        case jet::kDaoDate:
            type = FieldDate;
            return true;
        case jet::kDaoText:
        case jet::kDaoMemo:
            type = FieldText;
            return true;
        case jet::kDaoLongBinary:
            type = FieldBinary;
            return true;
        default:
            return false;
    }
}

std::string COrvRecordField::GetText(const jet::JetValue& value) const {
    if (value.isNull) return {};
    switch (m_type) {
        case FieldYesNo:
            return value.integer != 0 ? "Yes" : "No";
        case FieldByte:
        case FieldShort:
        case FieldLong:
            return std::to_string(value.integer);
        case FieldCurrency:
            return jet::CurrencyText(value.integer);
        case FieldDate:
            return jet::OleDateText(value.number);
        case FieldDouble:
        case FieldFloat:
            return jet::FixedText(value.number);
        case FieldText:
            return value.text;
        case FieldBinary:
            return {};
    }
    return {};
}

namespace {

// The table and the SELECT result answer the same four calls, so one template adapts either to
// RowSource. The adapter owns the object it wraps.
template <typename T>
class SourceOf : public RowSource {
public:
    explicit SourceOf(std::unique_ptr<T> source) : m_source(std::move(source)) {}
    const std::vector<jet::JetColumn>& Columns() const override { return m_source->Columns(); }
    uint64_t RowCount() override { return m_source->RowCount(); }
    bool ReadRow(uint64_t position) override { return m_source->ReadRow(position); }
    const std::vector<jet::JetValue>& Values() const override { return m_source->Values(); }

private:
    std::unique_ptr<T> m_source;
};

}  // namespace

std::unique_ptr<RowSource> MakeTableSource(std::unique_ptr<jet::JetTable> table) {
    return std::make_unique<SourceOf<jet::JetTable>>(std::move(table));
}

std::unique_ptr<RowSource> MakeSelectSource(std::unique_ptr<jet::JetSqlResult> result) {
    return std::make_unique<SourceOf<jet::JetSqlResult>>(std::move(result));
}

COrvRecordset::COrvRecordset(std::unique_ptr<RowSource> source) : m_source(std::move(source)) {
    const std::vector<jet::JetColumn>& columns = m_source->Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        RecordFieldType type;
        // The field keeps the column's own index, because skipped columns leave gaps: if column 1
        // of 0, 1 and 2 has no field type, the two fields read values 0 and 2.
        if (FieldTypeForDaoType(columns[i].daoType, type)) m_fields.emplace_back(columns[i].name, type, i);
    }
    m_position = GetRecordCount() > 0 ? 0 : -1;
}

uint64_t COrvRecordset::GetRecordCount() {
    return m_source->RowCount();
}

bool COrvRecordset::IsBOF() {
    return m_position < 0 || GetRecordCount() == 0;
}

bool COrvRecordset::IsEOF() {
    return m_position >= int64_t(GetRecordCount()) || GetRecordCount() == 0;
}

void COrvRecordset::MoveFirst() {
    m_position = GetRecordCount() > 0 ? 0 : -1;
}

void COrvRecordset::MoveLast() {
    m_position = int64_t(GetRecordCount()) - 1;
}

void COrvRecordset::MoveNext() {
    // Stops at the count, one past the last record, so after repeated calls at the end a single
    // MovePrev is back on the last record.
    if (m_position < int64_t(GetRecordCount())) ++m_position;
}

void COrvRecordset::MovePrev() {
    if (m_position >= 0) --m_position;
}

void COrvRecordset::MoveTo(uint64_t target) {
    const uint64_t count = GetRecordCount();
    if (count == 0) {
        m_position = -1;
        return;
    }
    // Record numbers start at 1 and positions at 0. With 5 records, target 3 gives position 2,
    // target 9 gives 4, and target 0 is raised to 1 and gives 0. Clamping needs a low bound no
    // higher than the high one, hence the separate exit for a count of 0.
    m_position = int64_t(std::clamp<uint64_t>(target, 1, count) - 1);
}

std::vector<std::string> COrvRecordset::FieldTexts() {
    std::vector<std::string> texts;
    // The position becomes unsigned only after -1 has been ruled out. The list is empty when there
    // is no current record or the read fails.
    if (IsBOF() || IsEOF() || !m_source->ReadRow(uint64_t(m_position))) return texts;
    const std::vector<jet::JetValue>& values = m_source->Values();
    texts.reserve(m_fields.size());
    for (const COrvRecordField& field : m_fields) texts.push_back(field.GetText(values[field.Column()]));
    return texts;
}

}  // namespace tabrix
