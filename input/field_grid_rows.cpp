// The field grid's rows.
#include "input/field_grid_rows.h"

#include "input/field_list.h"
#include "model/field.h"

namespace {
// Cell hands out a reference, so the text for a column outside 1..5 has to live longer than the
// call; a local empty string would not.
const std::string kEmpty;
const char* CheckText(bool set) {
    return set ? "1" : "0";
}
}  // namespace

const std::string& QrFieldGridRow::Cell(int column) const {
    switch (column) {
        case QrGridName:
            return name;
        case QrGridKind:
            return kind;
        case QrGridAnalyzeEmpty:
            return analyzeEmpty;
        case QrGridIgnoreIf:
            return ignoreIf;
        case QrGridIgnoreThen:
            return ignoreThen;
        default:
            return kEmpty;
    }
}

// The row is cleared first, so after a false result it holds the display name but no kind and no
// check texts. A current index outside the choices falls back to the first kind.
bool QrLoadFieldGridRow(const CQrField& field, QrFieldGridRow& row) {
    row = {};
    row.name = field.GetDisplayName();
    int current = 0;
    if (!field.GetKindChoices(row.kindChoices, current) || row.kindChoices.empty()) return false;
    if (current < 0 || current >= static_cast<int>(row.kindChoices.size())) current = 0;
    row.kind = row.kindChoices[static_cast<size_t>(current)];
    row.kindChangeable = row.kindChoices.size() > 1;
    row.analyzeEmpty = CheckText(field.GetEmptyAsValue() != 0);
    row.ignoreIf = CheckText((field.GetIfUse() & CQrField::IfUseRules) == 0);
    row.ignoreThen = CheckText(field.GetThenUse() == 0);
    return true;
}

std::vector<QrFieldGridRow> QrLoadFieldGridRows(const COdbcFieldList* list) {
    std::vector<QrFieldGridRow> rows;
    if (!list) return rows;
    rows.reserve(static_cast<size_t>(list->GetSize()));
    for (int i = 0; i < list->GetSize(); ++i) {
        const CQrField* field = list->GetAnalysisField(i);
        QrFieldGridRow row;
        // Ending the loop instead of skipping the field keeps row i and field i together, so a
        // row's position can serve as the field index when it is stored.
        if (!field || !QrLoadFieldGridRow(*field, row)) break;
        rows.push_back(std::move(row));
    }
    return rows;
}

int QrKindChoiceIndex(const std::vector<std::string>& choices, const std::string& text) {
    for (size_t i = 0; i < choices.size(); ++i) {
        if (choices[i] == text) return static_cast<int>(i);
    }
    return 0;
}

// ChangeColumnKind may replace the field object, so the pointer fetched before it must not be used
// afterwards; the field is asked for again. A text that matches no choice selects choice 0.
CQrField* QrApplyKindChoice(COdbcFieldList& list, int i, const std::string& kindText) {
    if (i < 0 || i >= list.GetSize()) return nullptr;
    CQrField* field = list.GetAnalysisField(i);
    if (!field) return nullptr;
    std::vector<std::string> choices;
    int current = 0;
    if (!field->GetKindChoices(choices, current) || choices.size() < 2) return field;
    list.ChangeColumnKind(i, QrKindChoiceIndex(choices, kindText));
    return list.GetAnalysisField(i);
}

bool QrStoreFieldGridRow(COdbcFieldList& list, int i, const QrFieldGridRow& row) {
    CQrField* field = QrApplyKindChoice(list, i, row.kind);
    if (!field) return false;
    field->SetDisplayName(row.name);
    field->SetEmptyAsValue(row.analyzeEmpty == "1" ? 1 : 0);
    // Only the exact text "0" turns a use on: "1", an empty text or "00" all store 0.
    field->SetIfUse(row.ignoreIf == "0" ? 1 : 0);
    field->SetThenUse(row.ignoreThen == "0" ? 1 : 0);
    return true;
}

bool QrFieldGridAcceptsText(int column, const std::string& text) {
    return column != QrGridKind || !text.empty();
}
