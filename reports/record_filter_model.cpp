/*
 * Turns the lines of a deviation record filter into editable grid rows and back, and writes such
 * lines as a report heading. Fill keeps the lines that fit the field list and FillRows builds
 * m_rows from them; SetCell changes one cell, has ReadConditions rebuild m_lines from the rows,
 * then adds, opens and checks rows. m_lines and m_rows are thus two forms of one filter, and
 * ReadConditions must run between a changed cell and FillRows, which knows m_lines alone. The
 * heading and the pane sizes are free functions that need no model object.
 */
#include "reports/record_filter_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "common/stringtable.h"
#include "database/login_state.h"
#include "engine/filtered_deviations.h"
#include "model/printcontext.h"
#include "model/printinfo.h"

namespace {

bool Complete(const QrFilterRow& row) {
    return !row.field.empty() && !row.op.empty() && !row.value.empty();
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
    for (const std::string& entry : list)
        if (entry == text) return true;
    return false;
}

// A time after a date: h:mm, h:mm:ss, each part in range.
bool IsTime(const std::string& text) {
    int h = 0, m = 0, s = 0;
    char rest = 0;
    // The count of parts read decides: "14:30" gives 2 and leaves s at 0, "14:30:15" gives 3, and
    // a character after the seconds gives 4 and is refused.
    const int n = std::sscanf(text.c_str(), "%d:%d:%d%c", &h, &m, &s, &rest);
    if (n < 2 || n > 3) return false;
    return h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60;
}

}  // namespace

CQrRecordFilterModel::CQrRecordFilterModel(std::vector<QrFilterField> fields, QrRegionalSettings regional,
                                           bool noResults)
    : m_fields(std::move(fields)), m_regional(std::move(regional)), m_noResults(noResults) {
    // The order of this list defines the operator numbers: the first entry is number 1. Of the
    // connectors the first is the one stored as kAndBit, the second stands for a clear bit.
    m_operators = QrSplitLines(QrLoadString(qrfilter::IDS_OPERATORS));
    m_textOperators = QrSplitLines(QrLoadString(qrfilter::IDS_TEXT_OPERATORS));
    m_numberOperators = QrSplitLines(QrLoadString(qrfilter::IDS_NUMBER_OPERATORS));
    m_connectors = QrSplitLines(QrLoadString(qrfilter::IDS_CONNECTORS));
}

std::string CQrRecordFilterModel::OperatorText(int number) const {
    return number >= 1 && number <= static_cast<int>(m_operators.size())
               ? m_operators[static_cast<size_t>(number - 1)]
               : std::string();
}

// The first match wins, so of two fields with the same name the later one is read back as the
// earlier. -1 when no field has the name.
int CQrRecordFilterModel::FindField(const std::string& name) const {
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == name) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> CQrRecordFilterModel::FieldChoices() const {
    std::vector<std::string> choices{std::string()};
    for (const QrFilterField& field : m_fields) choices.push_back(field.name);
    return choices;
}

void CQrRecordFilterModel::Fill(const CQrDeviationFilterLines& lines) {
    m_lines.RemoveAll();
    // The three lists run in parallel; should their lengths differ, only positions present in all
    // three are taken.
    const size_t count = std::min({lines.fields.size(), lines.operators.size(), lines.texts.size()});
    for (size_t i = 0; i < count; ++i) {
        // Bit 15 is the connector, so it is masked off before the number is tested: 0x8003 is
        // operator 3 joined by " and ".
        const int number = lines.operators[i] & 0x7FFF;
        // A stored line from another field list or with an unknown operator cannot be shown.
        if (lines.fields[i] >= m_fields.size() || number < 1 || number > qrfilter::kOperatorCount) continue;
        m_lines.fields.push_back(lines.fields[i]);
        m_lines.operators.push_back(lines.operators[i]);
        m_lines.texts.push_back(lines.texts[i]);
    }
    // Three conditions give 13 rows, of which FillRows makes rows 0 to 3 editable.
    m_rows.assign(m_lines.fields.size() + qrfilter::kSpareRows, QrFilterRow{});
    FillRows();
    m_okEnabled = !m_lines.fields.empty() || m_noResults;
}

void CQrRecordFilterModel::RemoveAll() {
    Fill(CQrDeviationFilterLines{});
}

// Rebuilds every row from m_lines, so half-filled rows and red marks are lost, and conditions that
// had gaps between them move together at the top.
void CQrRecordFilterModel::FillRows() {
    const size_t conditions = m_lines.fields.size();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        QrFilterRow row;
        row.connector = m_connectors.empty() ? std::string(" and ") : m_connectors.front();
        if (i < conditions) {
            const QrFilterField& field = m_fields[m_lines.fields[i]];
            row.field = field.name;
            row.textField = field.text;
            if ((m_lines.operators[i] & qrfilter::kAndBit) == 0 && m_connectors.size() > 1)
                row.connector = m_connectors[1];
            row.op = OperatorText(m_lines.operators[i] & 0x7FFF);
            row.value = m_lines.texts[i];
        }
        // The row just after the last condition is open for the next one; rows beyond it are
        // blanked, their connector too.
        row.editable = i <= conditions;
        if (!row.editable) row = QrFilterRow{};
        m_rows[i] = std::move(row);
    }
}

const CQrDeviationFilterLines& CQrRecordFilterModel::ReadConditions() {
    m_lines.RemoveAll();
    for (const QrFilterRow& row : m_rows) {
        if (!Complete(row)) continue;
        const int field = FindField(row.field);
        if (field < 0) continue;
        int number = 0;
        for (size_t k = 0; k < m_operators.size(); ++k)
            if (m_operators[k] == row.op) {
                number = static_cast<int>(k) + 1;
                break;
            }
        // An operator text outside the list leaves the number at 0; Fill and
        // QrPrintFilterConditions pass over a line with that number.
        uint16_t word = static_cast<uint16_t>(number);
        if (!m_connectors.empty() && row.connector == m_connectors.front()) word |= qrfilter::kAndBit;
        m_lines.fields.push_back(static_cast<uint16_t>(field));
        m_lines.operators.push_back(word);
        m_lines.texts.push_back(row.value);
    }
    m_okEnabled = !m_lines.fields.empty() || m_noResults;
    return m_lines;
}

void CQrRecordFilterModel::SetCell(int row, int column, const std::string& text) {
    if (row < 0 || row >= RowCount() || !m_rows[static_cast<size_t>(row)].editable) return;
    QrFilterRow& cell = m_rows[static_cast<size_t>(row)];
    switch (column) {
        case qrfilter::kFieldColumn:
            cell.field = text;
            break;
        case qrfilter::kOperatorColumn:
            cell.op = text;
            break;
        case qrfilter::kValueColumn:
            cell.value = text;
            break;
        case qrfilter::kConnectorColumn:
            cell.connector = text;
            break;
        default:
            return;
    }
    ReadConditions();
    // Taken before the rows can grow, because FillRows may put another condition, or none, at this
    // position.
    const bool complete = Complete(m_rows[static_cast<size_t>(row)]);
    // With 10 rows, completing row 8 or 9 makes 20, so there is a row below to open.
    if (row >= RowCount() - 2 && complete) {
        m_rows.resize(m_rows.size() + qrfilter::kSpareRows);
        FillRows();
    }
    if (row + 1 < RowCount()) {
        // Rows are fetched anew from here on: the resize may have moved them, which leaves `cell`
        // dangling.
        QrFilterRow& next = m_rows[static_cast<size_t>(row) + 1];
        if (!next.editable && complete) {
            // Only a row not yet editable is reset; one the user has already begun to fill keeps
            // its contents.
            next = QrFilterRow{};
            next.editable = true;
            next.connector = m_connectors.empty() ? std::string(" and ") : m_connectors.front();
        }
        QrFilterRow& edited = m_rows[static_cast<size_t>(row)];
        if (!edited.field.empty()) CheckRow(edited);
    } else {
        FillRows();
    }
}

// Marks the row without refusing anything: a red cell keeps its text, and ReadConditions does not
// look at the marks. A name that is no field leaves the marks as they were.
void CQrRecordFilterModel::CheckRow(QrFilterRow& row) const {
    const int index = FindField(row.field);
    if (index < 0) return;
    const QrFilterField& field = m_fields[static_cast<size_t>(index)];
    row.textField = field.text;
    row.operatorRed = !Contains(OperatorChoices(field.text), row.op);
    row.valueRed = !IsValueValid(field, row.value);
}

void CQrRecordFilterModel::StartOperatorEdit(int row) {
    if (row >= 0 && row < RowCount()) m_rows[static_cast<size_t>(row)].operatorRed = false;
}

bool CQrRecordFilterModel::IsValueValid(const QrFilterField& field, const std::string& value) const {
    if (field.text || value.empty()) return true;
    if (field.date) {
        // A date, optionally followed by a time.
        const size_t blank = value.find(' ');
        // Without a blank the whole value is the date. Blanks after the date with nothing behind
        // them are accepted as no time.
        const std::string date = value.substr(0, blank);
        int year = 0, month = 0, day = 0;
        if (!QrParseDateWithPattern(date, m_regional.shortDatePattern, year, month, day)) return false;
        if (blank == std::string::npos) return true;
        const size_t time = value.find_first_not_of(' ', blank);
        return time == std::string::npos || IsTime(value.substr(time));
    }
    // With "." for thousands and "," for decimals, "1.234,5" becomes "1234.5". The thousands
    // separator is tried first and dropped wherever it stands.
    std::string number;
    for (size_t i = 0; i < value.size();) {
        const std::string& thousand = m_regional.thousand;
        const std::string& decimal = m_regional.decimal;
        if (!thousand.empty() && value.compare(i, thousand.size(), thousand) == 0) {
            i += thousand.size();
        } else if (!decimal.empty() && value.compare(i, decimal.size(), decimal) == 0) {
            number += '.';
            i += decimal.size();
        } else {
            number += value[i++];
        }
    }
    const char* begin = number.c_str();
    char* end = nullptr;
    std::strtod(begin, &end);
    // end == begin means that no number was read at all. Otherwise "12 kg" passes, as the number
    // ends at a blank, and "12kg" does not.
    return end != begin && (*end == '\0' || *end == ' ');
}

int QrPrintFilterConditions(CQrPrintInfo& target, const CQrDeviationFilterLines& lines) {
    try {
        const CQrPrintContext* context = target.GetContext();
        const int fieldCount = context ? context->GetFieldCount() : 0;
        const std::vector<std::string> operators = QrSplitLines(QrLoadString(qrfilter::IDS_OPERATORS));
        std::vector<size_t> shown;
        const size_t count = std::min({lines.fields.size(), lines.operators.size(), lines.texts.size()});
        for (size_t i = 0; i < count; ++i) {
            const int number = lines.operators[i] & 0x7FFF;
            // Without a context fieldCount is 0, so no line passes and the context is not used
            // further down.
            if (lines.fields[i] < fieldCount && context->GetFieldAt(lines.fields[i]) && number >= 1 &&
                number <= static_cast<int>(operators.size()))
                shown.push_back(i);
        }
        target.ReserveChars(300);
        target.BeginDocument();
        target.AppendBreak(0);
        target.AppendText(target.BoldOn()).AppendText(target.ItalicOn());
        target.AppendResourceString(qrfilter::IDS_DEVIATION_RECORDS);
        target.AppendText(target.PlainStyle());
        target.AppendText(target.BoldOn()).AppendText(target.ItalicOn());
        target.AppendResourceString(qrfilter::IDS_WHERE);
        target.AppendText(target.PlainStyle());
        for (size_t k = 0; k < shown.size(); ++k) {
            const size_t i = shown[k];
            const uint32_t connector =
                (lines.operators[i] & qrfilter::kAndBit) ? qrfilter::IDS_AND : qrfilter::IDS_OR;
            target.AppendBreak(2);
            target.AppendText(target.BoldOn());
            target.AppendCString(context->GetFieldAt(lines.fields[i])->GetName());
            target.AppendText(target.PlainStyle());
            target.AppendBreak(2);
            target.AppendText(target.ItalicOn());
            target.AppendCString(operators[static_cast<size_t>((lines.operators[i] & 0x7FFF) - 1)]);
            target.AppendText(target.PlainStyle());
            target.AppendBreak(2);
            target.AppendText(target.BoldOn()).AppendText(target.UnderlineOn());
            target.AppendCString(lines.texts[i]);
            target.AppendText(target.PlainStyle());
            if (k + 1 < shown.size()) target.AppendResourceString(connector);
        }
        if (target.IsFailed()) return 0;
        target.EndDocument();
        target.Flush();
        return target.IsFailed() ? 0 : 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

QrFilteredFramePaneSizes QrFilteredFramePaneSizesFor(int cx, int cy, int indexHeight) {
    QrFilteredFramePaneSizes sizes;
    sizes.columns = QrDeviationFramePaneSizesFor(cx, cy, indexHeight);
    // The fraction is cut off: a height of 605 gives the conditions 60 pixels and leaves 545 for
    // the report and the index, whose row is kept from going below 0.
    sizes.conditionsRow = static_cast<int>(0.1 * cy);
    const int below = cy - sizes.conditionsRow;
    sizes.reportRow = QrRowAboveIndexPane(below, indexHeight);
    sizes.indexRow = std::max(below - sizes.reportRow, 0);
    return sizes;
}
