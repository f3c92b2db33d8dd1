// The run report written by the run driver.
#include "engine/run_report.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "common/padded_words.h"
#include "common/utf8.h"
#include "common/visible_text.h"
#include "engine/algorythm.h"
#include "engine/quality_container.h"
#include "input/input_result.h"
#include "laws/law.h"
#include "laws/law_container.h"
#include "model/field.h"
#include "model/field_quantity.h"
#include "model/printinfo.h"
#include "model/rule_writer.h"

namespace {

constexpr size_t kPaddedLength = 15;
constexpr size_t kLongestWhole = 17;
constexpr size_t kCutLength = 18;  // a cut name: its kept characters and "..."

// The report settings kept in the context's report-window words.

constexpr uint32_t kTabStops[] = {720, 3600, 5040, 6300, 7200};

std::string Utf8Left(const std::string& text, size_t count) {
    return text.substr(0, QrUtf8PrefixBytes(text, count));
}

std::string Utf8Right(const std::string& text, size_t count) {
    return text.substr(QrUtf8SuffixStart(text, count));
}

void Bold(CQrPrintInfo& target, const std::string& text) {
    target.AppendText(target.BoldOn());
    target.AppendCString(text);
    target.AppendText(target.BoldOff());
}

uint32_t FieldTypeString(const CQrField& field) {
    switch (field.GetKind()) {
        case QrKindDateSplit:
            return IDS_QR_KIND_DATE_TYPE;
        case QrKindDateNumber:
            return IDS_QR_KIND_DATE;
        case QrKindCategorical:
            return IDS_QR_KIND_QUALITY;
        default:
            break;
    }
    const auto* numeric = dynamic_cast<const CQrQuantityField*>(&field);
    switch (numeric ? numeric->GetSubtype() : 0) {
        case 1:
            return IDS_QR_KIND_NUMBER;
        case 2:
            return IDS_QR_KIND_QUANTITY;
        case 3:
            return IDS_QR_KIND_MONEY;
        default:
            return 0;
    }
}

std::string FieldName(const CQrField& field) {
    return field.GetDisplayName().empty() ? field.GetName() : field.GetDisplayName();
}

// A long list's words: the line end with "Record ", a field's name with its surroundings, a reason.
using CPaddedWords = CQrPaddedWords<48>;

}  // namespace

const char* QrProgramVersionText() {
    return "3.0";
}

std::string QrSettingsNumber(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}

std::vector<std::string> QrFieldListNames(const std::vector<std::string>& names) {
    std::vector<std::string> rows;
    rows.reserve(names.size());
    const auto seen = [&rows](const std::string& name) {
        return std::find(rows.begin(), rows.end(), name) != rows.end();
    };
    for (const std::string& name : names) {
        const size_t length = QrUtf8Length(name);
        std::string row = name;
        if (length < kPaddedLength) {
            for (size_t n = length; n < kPaddedLength; n += 2) row += "  ";
        } else if (length > kLongestWhole) {
            row = Utf8Left(name, kPaddedLength) + "...";
            for (size_t b = kPaddedLength - 1; seen(row) && b >= 2; --b)
                row = Utf8Left(name, b) + "..." + Utf8Right(name, kCutLength - 3 - b);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- CQrAlgorythm: the run report
// ---------------------------------------------------------------------------

int CQrAlgorythm::GetReportRuleCount() const {
    return m_pContext->ReportWords()[kWordRuleEnd] - m_pContext->ReportWords()[kWordFirstRule];
}

CColumnString CQrAlgorythm::PrintReportHeader(CQrPrintInfo& target) {
    target.AppendText(target.BoldOn());
    target.AppendResourceString(IDS_QR_REPORT_TITLE);
    target.AppendText(target.BoldOff());
    target.AppendBreak(1).AppendBreak(1);
    if (!m_pContext->GetSubheading().empty()) {
        Bold(target, m_pContext->GetSubheading());
        target.AppendBreak(1).AppendBreak(1);
    }
    target.AppendResourceString(IDS_QR_GENERAL_DETAILS);
    target.AppendBreak(1).AppendBreak(1);
    target.AppendResourceString(IDS_QR_FILE_NAME);
    Bold(target, target.WrapText(" " + LeftOfSlashOrBreak(m_pContext->GetSourceName())));
    target.AppendBreak(1);
    target.AppendResourceString(IDS_QR_TOTAL_RECORDS);
    target.AppendText(target.BoldOn());
    target.AppendText(" ");
    target.AppendULong(m_pContext->GetRecordCount());
    target.AppendText(target.BoldOff());
    target.AppendBreak(1);
    return CColumnString();
}

CColumnString CQrAlgorythm::PrintSettings(CQrPrintInfo& target) {
    const int choice = m_pContext->DeviationReport().rulesChoice;
    target.AppendResourceString(choice == 0   ? IDS_QR_ALL_RULES
                                : choice == 1 ? IDS_QR_RULES_WITH_DEVIATIONS
                                              : IDS_QR_RULES_WITHOUT_DEVIATIONS);
    target.AppendBreak(1);
    // The thresholds with a settings line, in their lines' order: a whole number as it is, others as
    // settings numbers.
    for (int line = 1; line <= static_cast<int>(kQrThresholdCount); ++line) {
        for (const QrThresholdRow& row : kQrThresholdRows) {
            if (row.reportLine != line) continue;
            target.AppendResourceString(row.reportText);
            const double value = row.get(GetSettings().thresholds);
            if (row.shown == QrThresholdShown::Whole) {
                target.AppendText(target.BoldOn());
                target.AppendText(" ");
                target.AppendInt(static_cast<int>(value));
                target.AppendText(target.BoldOff());
            } else {
                Bold(target, " " + QrSettingsNumber(value));
            }
            target.AppendBreak(1);
        }
    }
    target.AppendResourceString(IDS_QR_PROGRAM_VERSION);
    target.AppendText(QrProgramVersionText());
    return CColumnString();
}

CColumnString CQrAlgorythm::PrintFieldList(CQrPrintInfo& target) {
    target.AppendBreak(1).AppendBreak(1);
    target.AppendResourceString(IDS_QR_LIST_OF_FIELDS);
    target.AppendBreak(1).AppendBreak(1);

    target.AppendText(target.HighlightCode("1"));
    target.AppendText(target.UnderlineOn());
    target.AppendText("No.");
    for (uint32_t id : {IDS_QR_COLUMN_FIELD_NAME, IDS_QR_COLUMN_FIELD_TYPE, IDS_QR_COLUMN_IF_EMPTY,
                        IDS_QR_COLUMN_IF, IDS_QR_COLUMN_THEN}) {
        target.AppendBreak(0);
        target.AppendResourceString(id);
    }
    target.AppendBreak(0);
    target.AppendText(target.HighlightOffCode());
    target.AppendText(target.UnderlineOff());

    const int count = m_pContext->GetFieldCount();
    const int rows = std::min(count, kQrReportMaxFields);
    const bool cut = count > rows;
    std::vector<const CQrField*> fields;
    std::vector<std::string> names;
    for (int m = 0; m < rows; ++m) {
        const CQrField* field = m_pContext->GetFieldAt(cut && m == rows - 1 ? count - 1 : m);
        fields.push_back(field);
        names.push_back(field ? FieldName(*field) : std::string());
    }
    names = QrFieldListNames(names);

    for (int m = 0; m < rows; ++m) {
        const bool last = m == rows - 1;
        if (last && cut) {
            target.AppendBreak(1);
            target.AppendText("...");
            target.AppendBreak(1);
        }
        if (last) target.AppendText(target.UnderlineOn());
        target.AppendBreak(1);
        target.AppendText(target.LeftToRightCode());
        target.SetAlignment(1);
        target.AppendInt(last && cut ? count : m + 1);
        target.AppendText(".");
        target.AppendBreak(0);
        target.AppendText(target.RightToLeftCode());
        Bold(target, names[static_cast<size_t>(m)]);
        target.AppendBreak(0);
        const CQrField* field = fields[static_cast<size_t>(m)];
        if (field)
            if (const uint32_t type = FieldTypeString(*field)) target.AppendResourceString(type);
        target.AppendBreak(0);
        if (field && field->GetEmptyAsValue()) target.AppendResourceString(IDS_QR_ANALYZE);
        target.AppendBreak(0);
        if (field && !(field->GetIfUse() & CQrField::IfUseRules)) target.AppendResourceString(IDS_QR_IGNORE);
        target.AppendBreak(0);
        if (field && field->GetThenUse() == 0) target.AppendResourceString(IDS_QR_IGNORE);
        target.AppendBreak(0);
    }
    target.AppendText(target.UnderlineOff());
    return CColumnString();
}

void CQrAlgorythm::PrintUnreadCodes(CQrPrintInfo& target) {
    if (m_unreadCodes.empty()) return;
    target.AppendBreak(1);
    for (const CQrUnreadCode& code : m_unreadCodes) {
        const CQrField* field = m_pContext->GetFieldAt(code.field);
        target.AppendBreak(1);
        if (code.recordNumber != 0) {
            target.AppendText("Record ");
            target.AppendULong(code.recordNumber);
            target.AppendText(" is taken for a row of totals (");
            target.AppendText(target.BoldOn());
            target.AppendSourceText(field ? FieldName(*field) : std::string());
            target.AppendText(target.BoldOff());
            target.AppendText(" = \"");
            target.AppendSourceText(code.text);
            target.AppendText("\"): its values that could not be read are not listed.");
            continue;
        }
        target.AppendText(target.BoldOn());
        target.AppendSourceText(field ? FieldName(*field) : std::string());
        target.AppendText(target.BoldOff());
        target.AppendText(" = \"");
        target.AppendSourceText(code.text);
        target.AppendText("\" is written ");
        target.AppendULong(code.count);
        target.AppendText(" times: taken for a code of the field, not for an error, and not listed.");
    }
}

void CQrAlgorythm::PrintUnreadValues(CQrPrintInfo& target) {
    const CQrDeviationsSummary& summary = m_deviations;
    const CQrUnreadList& values = summary.GetUnreadValues();
    PrintUnreadCodes(target);
    if (values.empty()) return;
    target.AppendBreak(1).AppendBreak(1);
    Bold(target, std::to_string(values.size()) +
                     (values.size() == 1 ? " value could not be read and is listed as a suspected error:"
                                         : " values could not be read and are listed as suspected errors:"));
    target.AppendBreak(1);
    // The lines are numbered by 32-bit positions: a longer list is more than the report can hold.
    const size_t count = values.size();
    if (count > UINT32_MAX) throw std::bad_alloc();
    // The field names and the reasons are the same for many lines: made once each. (The style codes are
    // asked for at every line: a rich-text target writes them as it is asked.)
    std::vector<std::string> reasons(kQrEmptiedReasonCount);
    for (uint8_t r = 0; r < kQrEmptiedReasonCount; ++r)
        reasons[r] = "\" (" + QrEmptiedReasonText(static_cast<QrEmptiedReason>(r)) + ")";
    // One walk over the values counts the lines of each field and measures the room the lines take (the
    // words, record numbers, names and texts as they stand, an eighth more for escapes and style codes).
    // The room is reserved at once, beside the room the buffer already has for what follows: a long list
    // would otherwise copy the growing report again and again. (A rich-text target, whose codes take more,
    // may still grow it once.)
    // The same walk sees whether each field's records come in order in the list (a table's values, read
    // record by record, do): the lines of a few such fields are then put out by walking the list once per
    // field, without an index of every value.
    std::vector<size_t> fieldCounts;    // by field position
    std::vector<uint32_t> lastRecords;  // the record of each field's last value so far
    size_t fieldsListed = 0;
    bool inOrder = true;
    const size_t perLine = std::string_view("\r\nRecord : = \"").size();
    size_t room = 0;
    values.ForEach([&](size_t, const CQrUnreadValue& value) {
        if (value.field >= fieldCounts.size()) {
            fieldCounts.resize(size_t{value.field} + 1, 0);
            lastRecords.resize(fieldCounts.size(), 0);
        }
        if (fieldCounts[value.field]++ == 0) ++fieldsListed;
        inOrder = inOrder && value.recordNumber >= lastRecords[value.field];
        lastRecords[value.field] = value.recordNumber;
        const uint32_t n = value.recordNumber;
        const size_t digits = 1 + (n >= 10) + (n >= 100) + (n >= 1000) + (n >= 10000) + (n >= 100000) +
                              (n >= 1000000) + (n >= 10000000) + (n >= 100000000) + (n >= 1000000000);
        room += perLine + digits + value.text.size() + reasons[static_cast<size_t>(value.reason)].size();
    });
    for (size_t f = 0; f < fieldCounts.size(); ++f) {
        if (fieldCounts[f] == 0) continue;
        const CQrField* field = m_pContext->GetFieldAt(static_cast<int>(f));
        room += fieldCounts[f] * (field ? FieldName(*field).size() : 0);
    }
    target.ReserveChars(target.GetBuffer().capacity() + room + room / 8);
    // Each line as AppendSourceText writes the name and the text, the name's visible form made once per
    // field. The words go with their lengths known, and a text with nothing to escape goes as it is.
    // A target that takes whole lines (a plain text) is given the lines of values with nothing to escape put
    // together here, each after its line end, many at a time, the words around the record number made once
    // per field; a line longer than the room here, or with a text to escape, goes word by word like the
    // others (after the lines put together before it).
    const bool wholeLines = target.TakesWholeLines() && target.GetFieldWidth() <= 0;
    constexpr std::string_view kRecordWords = "Record ";
    CPaddedWords lineStart;  // the line end and "Record "
    std::vector<CPaddedWords> paddedReasons(wholeLines ? reasons.size() : 0);
    if (wholeLines) {
        lineStart.Assign(std::string(target.WholeLineEnd()) + std::string(kRecordWords));
        for (size_t r = 0; r < reasons.size(); ++r) paddedReasons[r].Assign(reasons[r]);
    }
    CPaddedWords paddedNamed;
    char lines[8192];
    size_t linesUsed = 0;
    const auto putLines = [&] {
        if (linesUsed == 0) return;
        target.AppendWholeLines(std::string_view(lines, linesUsed));
        linesUsed = 0;
    };
    uint32_t namedField = 0xFFFFFFFF;
    std::string shownName;
    std::string namedWords;  // ": " name " = \""
    std::string text;
    const auto putLine = [&](const CQrUnreadValue& value) {
        if (value.field != namedField) {
            const CQrField* field = m_pContext->GetFieldAt(value.field);
            shownName = QrVisibleText(field ? FieldName(*field) : std::string());
            namedWords = ": " + shownName + " = \"";
            if (wholeLines) paddedNamed.Assign(namedWords);
            namedField = value.field;
        }
        const std::string& reason = reasons[static_cast<size_t>(value.reason)];
        if (wholeLines) {
            const CPaddedWords& paddedReason = paddedReasons[static_cast<size_t>(value.reason)];
            const size_t most = lineStart.size() + 10 + paddedNamed.size() + value.text.size() +
                                paddedReason.size() + CPaddedWords::kRoom;
            if (most <= sizeof lines && QrIsVisibleAsIs(value.text)) {
                if (most > sizeof lines - linesUsed) putLines();
                char* at = lineStart.PutAt(lines + linesUsed);
                at = std::to_chars(at, at + 10, value.recordNumber).ptr;
                at = paddedNamed.PutAt(at);
                if (!value.text.empty()) {
                    std::memcpy(at, value.text.data(), value.text.size());
                    at += value.text.size();
                }
                at = paddedReason.PutAt(at);
                linesUsed = static_cast<size_t>(at - lines);
                return;
            }
            putLines();
        }
        target.AppendBreak(1);
        target.AppendWords("Record ");
        target.AppendULong(value.recordNumber);
        target.AppendWords(": ");
        target.AppendText(target.BoldOn());
        target.AppendText(target.IsolateOn());
        target.AppendCString(shownName);
        target.AppendText(target.IsolateOff());
        target.AppendText(target.BoldOff());
        target.AppendWords(" = \"");
        text.assign(value.text);
        target.AppendSourceText(text);
        target.AppendWords(reason);
    };
    // In the order of the deviation report: by field, then by record (then as listed).
    constexpr size_t kWalksAtMost = 16;
    if (inOrder && fieldsListed <= kWalksAtMost) {
        for (size_t f = 0; f < fieldCounts.size(); ++f) {
            if (fieldCounts[f] == 0) continue;
            values.ForEachOfField(static_cast<uint16_t>(f),
                                  [&](size_t, const CQrUnreadValue& value) { putLine(value); });
        }
    } else {
        const auto sorted = std::make_unique_for_overwrite<uint32_t[]>(count);
        QrOrderByFieldAndRecord(
            count, sorted.get(), [&values](size_t i) { return uint32_t{values.FieldAt(i)}; },
            [&values](uint32_t i) { return values.RecordNumberAt(i); });
        for (size_t k = 0; k < count; ++k) putLine(values[sorted[k]]);
    }
    putLines();
    target.AppendBreak(1);
}

int CQrAlgorythm::PrintReport(CQrPrintInfo& target, CQrPrintInfo* indexTarget) {
    int result = 1;
    try {
        const CQr2InputResult& context = *m_pContext;
        target.SetWideLines(context.DeviationReport().printDeviations != 0);
        const int first = context.ReportWords()[kWordFirstRule];
        const int count = std::min(GetReportRuleCount(), kQrReportMaxRules);
        const int end = first > 0 ? count + first : count;

        int64_t lines = std::max(count, 0);
        if (target.IsWideLines() && count > 0) {
            // The range runs over the if-then rules by position and continues into the formula rules.
            const int ifThenCount = GetIfThenRuleCount();
            uint64_t exceptions = 0;
            for (int i = std::max(first, 0); i < end && i < GetRuleCount(); ++i) {
                const CQrLaw* law = i < ifThenCount ? m_pQualContainer->GetLaw(i)
                                                    : m_pQuantContainer->GetLaw(i - ifThenCount);
                if (law) exceptions += law->GetExceptionCount();
            }
            lines += static_cast<int64_t>(exceptions / 40);
        }
        if (context.ReportWords()[kWordIntroduction])
            lines += std::min(context.GetFieldCount(), kQrReportMaxFields) / 5 + 1;
        target.ReserveLines(static_cast<int>(std::min<int64_t>(lines, CQrPrintInfo::kMaxLines)));

        target.GetTabStops().assign(std::begin(kTabStops), std::end(kTabStops));
        target.ApplyTabStops();
        target.BeginDocument();
        PrintReportHeader(target);
        if (context.ReportWords()[kWordIntroduction]) {
            PrintSettings(target);
            PrintFieldList(target);
        }
        if (target.IsFailed()) {
            m_nState = StateBuildFailed;
            result = 0;
        } else {
            // The values that could not be read head the report's first page, before its rules.
            if (first <= 0) PrintUnreadValues(target);
            // The if-then rules of the page: from the report's first rule (which a rules page moves after the
            // run), as many as the page holds.
            // With charts asked for, each if-then rule is followed by its chart.
            if (auto* ifThen = dynamic_cast<CQrQualityLawContainer*>(m_pQualContainer.get())) {
                ifThen->GetSettings().firstRule = first;
                ifThen->GetSettings().ruleGraphs = context.ReportWords()[kWordCharts];
            }
            for (CQrContainer* container : {m_pQualContainer.get(), m_pQuantContainer.get()}) {
                const int limit = container == m_pQualContainer.get() ? count : end;
                if (container && !container->PrintRules(target, limit)) {
                    m_nState = StateContainerFailed;
                    target.ClearTabStops();
                    return 0;
                }
            }
        }
        target.EndDocument();
        target.Flush();
        if (context.ReportWords()[kWordFieldIndex] && indexTarget) target.GetIndex().Print(*indexTarget);
    } catch (const std::bad_alloc&) {
        m_nState = StateReportMemory;
        result = 0;
    }
    target.ClearTabStops();
    return result;
}

int CQrAlgorythm::PrintDeviationExplanation(CQrPrintInfo& target, const CQrRecordSummary& entry) {
    try {
        target.SetWideLines(m_pContext->DeviationReport().printDeviations != 0);
        const size_t count = std::min<size_t>(entry.rules.size(), kQrReportMaxRules);
        target.ReserveChars(count * 500 + 100);
        target.BeginDocument();
        PrintDeviationExplanationHeading(target);
        for (size_t i = 0; i < count; ++i) {
            if (!entry.rules[i].IsShown()) continue;
            CQrLaw* law = GetLaw(entry.rules[i].number);
            if (!law) continue;
            target.BeginItem(law);
            const std::string text = law->PrintRule(target);
            if (const auto* formula = dynamic_cast<const CQrQuantityLaw*>(law)) {
                target.AppendBreak(0);
                target.AppendText(target.ItalicOn());
                target.AppendResourceString(IDS_QR_EXPECTED_BY_FORMULA);
                target.AppendULong(entry.recordNumber);
                target.AppendText(":  ");
                target.AppendText(target.ItalicOff());
                Bold(target, formula->resultField ? FieldName(*formula->resultField) : std::string());
                target.AppendText(target.LeftToRightCode());
                target.AppendText(" = ");
                target.AppendText(target.BoldOn());
                target.AppendText(target.UnderlineOn());
                target.AppendCString(GetLawTextForRecord(entry, *law).GetText());
                target.AppendText(target.UnderlineOff());
                target.AppendText(target.BoldOff());
                target.AppendBreak(1);
            }
            target.EndItem();
            if (text.empty() || target.IsFailed()) return 0;
        }
        target.EndDocument();
        target.Flush();
        return 1;
    } catch (const std::bad_alloc&) {
        m_nState = StateReportMemory;
        return 0;
    }
}

int CQrAlgorythm::PrintOneRule(CQrPrintInfo& target, CQrLaw& law) {
    try {
        target.SetWideLines(m_pContext->DeviationReport().printDeviations != 0);
        target.ReserveChars(300);
        target.BeginDocument();
        target.BeginItem(&law);
        const std::string text = law.PrintRule(target);
        target.EndItem();
        if (text.empty() || target.IsFailed()) return 0;
        target.EndDocument();
        target.Flush();
        return 1;
    } catch (const std::bad_alloc&) {
        m_nState = StateReportMemory;
        return 0;
    }
}
