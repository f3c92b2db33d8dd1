// The field grid of the input window without a window: one row of texts per field of the context's field
// list (name, kind, and the three check columns as "1" / "0"), read from the fields and written back into
// them. The two Ignore columns hold the inverse of the use flags. A change of kind replaces the field
// object through the field list, so a stored row always writes into the field the list holds afterwards.
//
// The window (app/ui/input_sheet.h) keeps its cells as these texts; tests use the rows directly.
// Interface thread only (the fields belong to the document).
#pragma once

#include <string>
#include <vector>

class COdbcFieldList;
class CQrField;

// The grid's columns (column 0 is the row header).
enum QrFieldGridColumn : int {
    QrGridName = 1,
    QrGridKind = 2,
    QrGridAnalyzeEmpty = 3,
    QrGridIgnoreIf = 4,
    QrGridIgnoreThen = 5,
    QrGridColumnCount = 6,
};

struct QrFieldGridRow {
    std::string name;
    std::vector<std::string> kindChoices;  // the kinds the field allows
    std::string kind;                      // the text of the current kind
    bool kindChangeable = false;           // a drop-down list of the choices, else static text
    std::string analyzeEmpty;              // "1" / "0"
    std::string ignoreIf;                  // "0" when the field may stand in the If part
    std::string ignoreThen;                // "0" when the field may stand in the Then part

    // The text of a column 1..5.
    const std::string& Cell(int column) const;
    bool operator==(const QrFieldGridRow&) const = default;
};

// A field's row; false when the field gives no kind choices (loading stops at such a field).
bool QrLoadFieldGridRow(const CQrField& field, QrFieldGridRow& row);

// Every row of the list, stopping at the first field without kind choices; empty without a list.
std::vector<QrFieldGridRow> QrLoadFieldGridRows(const COdbcFieldList* list);

// The kind choice of a row's kind text in the field's choices: the first exact match, 0 when none matches.
int QrKindChoiceIndex(const std::vector<std::string>& choices, const std::string& text);

// Applies the row's kind to field i (replacing it when the field allows a change of kind) and answers
// the field the list holds afterwards; null when there is no such field.
CQrField* QrApplyKindChoice(COdbcFieldList& list, int i, const std::string& kindText);

// Stores a row into field i: the kind first, then into the resulting field the display name, the
// analyse-if-empty flag (column 3 is "1"), the If-use word (column 4 is "0": 1, else 0) and the Then-use
// flag (column 5 is "0"). Texts are compared exactly. False when there is no field i.
bool QrStoreFieldGridRow(COdbcFieldList& list, int i, const QrFieldGridRow& row);

// Whether a text may be written into a cell: an empty Field Type text never is.
bool QrFieldGridAcceptsText(int column, const std::string& text);
