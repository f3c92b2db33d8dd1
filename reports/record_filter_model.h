// The deviation record filter without a window: the grid of the "Deviation Record Filtering" dialog (199)
// as rows of field, operator, value and connector, what is editable, which cells are red, how the rows
// are read back into the filter lines; the heading of the filtered deviation report written from the
// lines (QrPrintFilterConditions); the pane sizes of the filtered report window.
//
// The filter lines themselves are CQrDeviationFilterLines (input/input_result.h): per condition the field
// position, the operator word (operator number 1-13 in bits 0-14 in the order of the operator list,
// bit 15 set when " and " joins the next condition) and the value text.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/intl.h"
#include "input/input_result.h"
#include "reports/deviation_frame_model.h"

class CQrPrintInfo;

namespace qrfilter {
inline constexpr int kDialogId = 199;
inline constexpr int kTemplateId = 207;
inline constexpr int kReportPaneHelp = 216;
inline constexpr int kIndexPaneHelp = 207;
inline constexpr uint32_t IDS_FILTERED_REPORT = 1204;  // "Filtered Deviation Report"
inline constexpr uint32_t IDS_OK = 60000;              // "OK"
inline constexpr uint32_t IDS_DEVIATION_RECORDS = 61283;
inline constexpr uint32_t IDS_WHERE = 61284;
inline constexpr uint32_t IDS_AND = 61245;  // " and "
inline constexpr uint32_t IDS_OR = 61248;   // " or "
inline constexpr uint32_t IDS_OPERATORS = 64089;
inline constexpr uint32_t IDS_CONNECTORS = 64090;
inline constexpr uint32_t IDS_TEXT_OPERATORS = 64091;
inline constexpr uint32_t IDS_NUMBER_OPERATORS = 64092;
inline constexpr int kOperatorCount = 13;
inline constexpr uint16_t kAndBit = 0x8000;
// Grid columns (column 1 is not used).
inline constexpr int kFieldColumn = 2;
inline constexpr int kOperatorColumn = 3;
inline constexpr int kValueColumn = 4;
inline constexpr int kConnectorColumn = 5;
// Rows added beyond the conditions, and again when the last rows fill.
inline constexpr int kSpareRows = 10;
}  // namespace qrfilter

// A field as the filter grid sees it.
struct QrFilterField {
    std::string name;
    bool text = false;  // categorical and not a date: the text operators
    bool date = false;  // values are dates
};

// One grid row.
struct QrFilterRow {
    std::string field, op, value, connector;
    bool editable = false;
    bool textField = false;  // the operator cell offers the text operators
    bool operatorRed = false;
    bool valueRed = false;
};

class CQrRecordFilterModel {
public:
    // `noResults`: the dialog was opened before any run (OK is then always allowed).
    CQrRecordFilterModel(std::vector<QrFilterField> fields, QrRegionalSettings regional, bool noResults);

    // The rows from the lines: as many as the conditions + 10, the conditions' rows and the next one
    // editable. A line whose field is not in the field list or whose operator number is outside 1-13 is
    // left out (the other conditions keep their order), so the next read-back drops it.
    void Fill(const CQrDeviationFilterLines& lines);
    // "&Remove All": no conditions, every row empty, the first one editable.
    void RemoveAll();

    // A cell edited by the user (columns 2-5): the rows are read back; a completed last or last-but-one
    // row adds 10 rows; a completed row makes the next one editable with " and "; the row's operator list
    // follows its field, and an operator not in it or a value that does not fit the field is red.
    void SetCell(int row, int column, const std::string& text);
    // Editing starts in an operator cell: its text is black again.
    void StartOperatorEdit(int row);

    // The complete rows whose field names a field, in order; afterwards whether OK is enabled follows.
    const CQrDeviationFilterLines& ReadConditions();
    const CQrDeviationFilterLines& Lines() const { return m_lines; }
    // Button 1 ("Issue Report", or "OK" before any run): at least one condition, or no results yet.
    bool IsOkEnabled() const { return m_okEnabled; }
    bool HasNoResults() const { return m_noResults; }

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const QrFilterRow& Row(int row) const { return m_rows[static_cast<size_t>(row)]; }
    // The field column's choices: an empty first entry, then every field name.
    std::vector<std::string> FieldChoices() const;
    const std::vector<std::string>& OperatorChoices(bool textField) const {
        return textField ? m_textOperators : m_numberOperators;
    }
    const std::vector<std::string>& ConnectorChoices() const { return m_connectors; }
    // The operator text of a number 1-13 (empty outside).
    std::string OperatorText(int number) const;

    // Whether a value fits the field: a date must read as a date (optionally with a time); a number, after
    // the regional thousands separator is removed and the decimal character made a point, must read as a
    // number up to a blank or the end; text and empty values always fit.
    bool IsValueValid(const QrFilterField& field, const std::string& value) const;
    int FindField(const std::string& name) const;

private:
    void FillRows();
    void CheckRow(QrFilterRow& row) const;

    std::vector<QrFilterField> m_fields;
    QrRegionalSettings m_regional;
    bool m_noResults;
    bool m_okEnabled = false;
    CQrDeviationFilterLines m_lines;
    std::vector<QrFilterRow> m_rows;
    std::vector<std::string> m_operators, m_textOperators, m_numberOperators, m_connectors;
};

// The heading of the filtered deviation report: a tab, "Deviation Records where:" in bold italic, then per
// condition a blank, its field's name in bold, a blank, its operator in italic, a blank, its value in bold
// underlined, and between two conditions the first one's connector (" and " for bit 15, else " or ").
// Names and values go through the target's escaping append. Lines naming no field of the target's list or
// no operator are left out. 1 when written; 0 when the target failed or memory ran out.
int QrPrintFilterConditions(CQrPrintInfo& target, const CQrDeviationFilterLines& lines);

// The filtered report window for a client area of cx x cy whose index pane needs indexHeight pixels (its
// sash included): the browser's first size and the columns as in the deviation report; the rows of the
// conditions pane (0.1·cy), then below it the browser and report (what the index pane leaves of the rest,
// QrRowAboveIndexPane) and the index pane (the remainder).
struct QrFilteredFramePaneSizes {
    QrDeviationFramePaneSizes columns;
    int conditionsRow = 0;
    int reportRow = 0;
    int indexRow = 0;
};
QrFilteredFramePaneSizes QrFilteredFramePaneSizesFor(int cx, int cy, int indexHeight);
