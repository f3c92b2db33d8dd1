/*
 * Prints deviations and spelling findings, item by item, into a CQrPrintInfo target, and answers
 * through CQrRunNewResultsSource what the pages need from a run. The caller settles the range with
 * QrNewResultsRange and, for deviations, the order with QrSortDeviationIndex, then passes both to
 * a printer. The two printers begin the target, write the heading, and for an item write a title,
 * its record tables and, when asked, the rule text taken from the source. Styles and number
 * formats stay set on the target between calls, so the order of the writers matters: a title
 * leaves bold and italic on and the next part resets them. CQrNewResultsToRTF is one such target,
 * which colours the printed conditions.
 */
#include "reports/new_results_print.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/intl.h"
#include "common/message_sink.h"
#include "common/run_settings.h"
#include "common/stringtable.h"
#include "engine/algorythm.h"
#include "engine/deviations_summary.h"
#include "engine/spelling_findings.h"
#include "input/input_result.h"
#include "input/record_source.h"
#include "laws/similarity_law.h"
#include "model/field.h"
#include "model/field_quantity.h"
#include "output/printprogress.h"

namespace {

// "%s" replaced in order by the arguments.
std::string FormatS(std::string pattern, const std::vector<std::string>& args) {
    std::string out;
    size_t k = 0;
    // Only the pattern is scanned, so a "%s" inside an argument is copied as it stands. Once the
    // arguments run out, a further "%s" in the pattern stays as literal text.
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && k < args.size()) {
            out += args[k++];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

void WriteHeading(CQrPrintInfo& target, const std::string& heading) {
    // An empty heading writes nothing at all, not even the blank line that otherwise follows it.
    if (heading.empty()) return;
    target.AppendBreak(0);
    target.AppendText(target.BoldOn());
    target.AppendCString(heading);
    target.AppendText(target.BoldOff());
    target.AppendBreak(1).AppendBreak(1);
    target.FlushBlock();
}

// Takes a 0-based position and prints it 1-based: position 0 of 12 fills the pattern with "1" and
// "12". Bold and italic are still on at return, so the level line of a deviation page continues in
// them; the caller or the next writer must set the plain style.
void WriteTitle(CQrPrintInfo& target, int position, int count) {
    // Clears the number format, width and precision that an earlier item may have left on the
    // target, such as the level's precision.
    target.ResetNumberFormat();
    target.SetFieldWidth(-1);
    target.SetPrecision(-1);
    const std::string title =
        FormatS(QrLoadString(IDS_QR_DEVIATION_OUT_OF), {std::to_string(position + 1), std::to_string(count)});
    target.AppendBreak(0);
    target.AppendText(target.BoldOn());
    target.AppendText(target.ItalicOn());
    target.AppendCString(title);
    target.AppendBreak(1);
}

std::vector<std::string> FieldNames(const CQrNewResultsSource& source) {
    std::vector<std::string> names;
    for (int f = 0; f < source.GetFieldCount(); ++f) names.push_back(source.GetFieldName(f));
    return names;
}

// What a job's output does between two of its items: a blank line, and a new page when asked.
void SeparateItems(CQrPrintInfo& target, bool newPage) {
    target.AppendBreak(1);
    target.FlushBlock();
    if (newPage) target.NewPage();
}

// Ends a job's output after a part failed to print: the output is closed and the failure beeps.
int FailPrinting(CQrPrintInfo& target) {
    target.EndOutput();
    QrMessageBeep(MB_ICONASTERISK);
    return 0;
}

// Ends a job's output: 1 when it was completed, else 0 after a beep.
int FinishPrinting(CQrPrintInfo& target) {
    if (target.EndOutput()) return 1;
    QrMessageBeep(MB_ICONASTERISK);
    return 0;
}

}  // namespace

// A byte without a letter gives an empty string, never null. The marking methods rely on this:
// they fill the marks with 0xFF and then set only the fields that matter.
const char* QrDeviationMarkLetter(uint8_t mark) {
    switch (mark) {
        case 0:
            return "V";
        case 1:
            return "X";
        case 2:
            return "W";
        case 3:
            return "I";
        default:
            return "";
    }
}

// ---- the run's source ----

CQrRunNewResultsSource::CQrRunNewResultsSource(CQrAlgorythm* results, CQr2InputResult& context)
    : m_pResults(results), m_context(context), m_records(std::make_unique<CQrContextRecordSource>(context)) {}

// Defined here and not in the header because the header only forward-declares
// CQrContextRecordSource, and the unique_ptr needs the complete type to delete it.
CQrRunNewResultsSource::~CQrRunNewResultsSource() = default;

int CQrRunNewResultsSource::GetFieldCount() const {
    return m_context.GetFieldCount();
}

std::string CQrRunNewResultsSource::GetFieldName(int field) const {
    const CQrField* f = m_context.GetFieldAt(field);
    return f ? f->GetName() : std::string();
}

// Falls back to the plain name when a field has no display name, so such a field does not sort to
// the front as an empty string.
std::string CQrRunNewResultsSource::GetSortName(int field) const {
    const CQrField* f = m_context.GetFieldAt(field);
    if (!f) return {};
    return f->GetDisplayName().empty() ? f->GetName() : f->GetDisplayName();
}

std::string CQrRunNewResultsSource::GetColumnTypeText(int field) const {
    const CQrField* f = m_context.GetFieldAt(field);
    if (!f) return "Str";
    // The date test precedes the kind test, so a date field gets a date column whatever its kind.
    if (f->IsDate()) return "yy";
    if (f->GetKind() != QrKindNumeric) return "Str";
    // A field whose values the reading pass found all whole gets an integer column; one it cannot tell
    // (a document that did not keep it) a number column, which holds every value whole too.
    const auto* quantity = dynamic_cast<const CQrQuantityField*>(f);
    return quantity && quantity->GetWholeness() == CQrQuantityField::Wholeness::Whole ? "" : "0.0";
}

bool CQrRunNewResultsSource::HasReader() const {
    return m_context.GetReader() != nullptr;
}

void CQrRunNewResultsSource::ReadRecord(uint32_t n, std::vector<std::string>& texts) {
    m_records->ReadRecord(n, texts);
}

void CQrRunNewResultsSource::ReadRecordValues(uint32_t n, std::vector<std::string>& texts) {
    m_records->ReadRecordValues(n, texts);
}

const QrRunSettings* CQrRunNewResultsSource::GetRunSettings() const {
    return &m_context.GetRunSettings();
}

void CQrRunNewResultsSource::MarkDeviationFields(std::vector<uint8_t>& marks, const CQrRecordSummary& entry) {
    // The max keeps a negative field count from turning into a huge size. Without results every
    // mark stays 0xFF and the table prints no letters.
    marks.assign(static_cast<size_t>(std::max(GetFieldCount(), 0)), 0xFF);
    if (m_pResults) m_pResults->MarkDeviationFields(marks, entry);
}

int CQrRunNewResultsSource::PrintDeviationExplanation(CQrPrintInfo& target, const CQrRecordSummary& entry) {
    // Without results the answer is 0, which QrPrintDeviations treats as a failed print and not as
    // a deviation without rules.
    return m_pResults ? m_pResults->PrintDeviationExplanation(target, entry) : 0;
}

// Tries the coded value first: a category's text or an interval's text. Without a code, the text
// of the broken rule stands in, but only when there is exactly one rule, since several could
// expect different things. A code past the end of a categorical field's values gives an empty
// text.
std::string CQrRunNewResultsSource::GetExpectedValueText(const CQrRecordSummary& entry) {
    if (!m_pResults) return {};
    const int code = m_pResults->GetDeviationValueCode(entry);
    if (code == 0xFFFF || code < 0) {
        return entry.rules.size() == 1 ? m_pResults->GetDeviationRuleText(entry).GetText() : std::string();
    }
    const CQrField* f = m_context.GetFieldAt(entry.field);
    if (const auto* quality = dynamic_cast<const CQrQualityField*>(f))
        return code < quality->GetValueCount() ? quality->GetValueText(code) : std::string();
    if (const auto* quantity = dynamic_cast<const CQrQuantityField*>(f))
        return quantity->GetIntervalText(code);
    return {};
}

// Answers only in the case where GetExpectedValueText takes its text from a single rule: one rule
// and no value code. With a code the expected value is a category or an interval, which has no
// single number.
std::optional<double> CQrRunNewResultsSource::GetExpectedNumber(const CQrRecordSummary& entry) {
    if (!m_pResults || entry.rules.size() != 1) return std::nullopt;
    const int code = m_pResults->GetDeviationValueCode(entry);
    if (code != 0xFFFF && code >= 0) return std::nullopt;
    const CQrField* f = m_context.GetFieldAt(entry.field);
    if (!f || f->IsDate() || (f->GetKind() & 1)) return std::nullopt;
    // The formula's number, rounded to the decimals its text shows.
    const std::optional<double> value = m_pResults->GetDeviationRuleNumber(entry);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    // With 2 regional digits the scale is 100, so 3.14159 becomes 314.159, then 314, then 3.14.
    // The clamp keeps the power within 1 to 1e15.
    const double scale = std::pow(10.0, std::clamp(QrRegional().digits, 0, 15));
    const double rounded = std::round(*value * scale) / scale;
    // A very large value can overflow to infinity when multiplied by the scale; 1e300 with 15
    // digits does. The unrounded number is returned then.
    return std::isfinite(rounded) ? rounded : *value;
}

void CQrRunNewResultsSource::MarkSpellingFields(std::vector<uint8_t>& marks,
                                                const CSimilarQualValue& finding) {
    marks.assign(static_cast<size_t>(std::max(GetFieldCount(), 0)), 0xFF);
    CQrSimilarityLaw law(finding.field, finding.valueCode, finding.records);
    law.MarkFields(marks);
}

int CQrRunNewResultsSource::PrintSpellingFinding(CQrPrintInfo& target, const CSimilarQualValue& finding) {
    // The law is built afresh from the finding, as in MarkSpellingFields, so the two calls share
    // no state and can come in either order.
    CQrSimilarityLaw law(finding.field, finding.valueCode, finding.records);
    law.FindField(target);
    target.BeginDocument();
    const std::string kind = law.PrintRule(target);
    target.EndDocument();
    target.Flush();
    // The failure flag is read after the flush, so that a failure while writing out this finding
    // counts too. An empty kind means that no rule was printed.
    return kind.empty() || target.IsFailed() ? 0 : 1;
}

std::string CQrRunNewResultsSource::GetSpellingExpected(const CSimilarQualValue& finding, uint32_t& cases) {
    // Set before the checks, so that each early return leaves 0 cases beside the empty text.
    cases = 0;
    if (finding.valueCode == 0xFFFF) return {};
    const auto* quality = dynamic_cast<const CQrQualityField*>(m_context.GetFieldAt(finding.field));
    if (!quality || finding.valueCode >= quality->GetValueCount()) return {};
    cases = quality->GetValueRecordCount(finding.valueCode);
    return quality->GetValueText(finding.valueCode);
}

// ---- ranges and order ----

bool QrNewResultsRange(int range, int current, int from, int to, int count, int& start, int& end) {
    // From 3 to 50 with 10 items gives start 2 and end 10. From 5 to 5 gives the single position
    // 4, while from 5 to 4 gives start 4 and end 4, which is empty.
    switch (range) {
        case 0:
            start = current;
            end = current + 1;
            break;
        case 1:
            start = 0;
            end = count;
            break;
        default:
            start = from - 1;
            end = std::min(count, to);
            break;
    }
    // Applies to all three cases: a "from" of 0 would start at -1, and a current position past the
    // end would reach beyond count. Both outputs are written even when the answer is false.
    start = std::max(start, 0);
    end = std::min(end, count);
    return start < end;
}

std::vector<int> QrSortDeviationIndex(const CQrDeviationsSummary& summary, int shown, QrDeviationSort mode,
                                      const CQrNewResultsSource& source) {
    const std::vector<int>& index = summary.GetIndex();
    // A negative number shown gives an empty order, and one beyond the index gives the whole
    // index.
    shown = std::clamp(shown, 0, static_cast<int>(index.size()));
    std::vector<int> order(index.begin(), index.begin() + shown);
    // The index already holds the level order, so this mode needs neither the names nor a sort.
    if (mode == QrDeviationSort::Level) return order;

    // The comparators end in the position before sorting, so the order is total and std::sort gives the
    // one answer a stable sort would.
    std::vector<int> positions(order.size());
    for (size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<int>(i);
    // The names are fetched once, before sorting, because GetSortName returns a new string at each
    // call and the comparator runs many times.
    std::vector<std::string> names;
    if (mode == QrDeviationSort::FieldName)
        for (int f = 0; f < source.GetFieldCount(); ++f) names.push_back(source.GetSortName(f));
    const auto name = [&](uint16_t field) -> const std::string& {
        // The lambda returns a reference, so the fallback for a field number without a name must
        // outlive the call; a local string would leave the reference dangling.
        static const std::string empty;
        return field < names.size() ? names[field] : empty;
    };
    // Sorts positions into `order`, not the entries themselves, so that the comparator can end in
    // the position before sorting.
    std::sort(positions.begin(), positions.end(), [&](int a, int b) {
        const CQrRecordSummary& x = summary[order[static_cast<size_t>(a)]];
        const CQrRecordSummary& y = summary[order[static_cast<size_t>(b)]];
        if (mode == QrDeviationSort::FieldName) {
            // The comparison is by bytes, so upper-case ASCII letters come before lower-case ones:
            // "Zeta" before "age". Two fields with the same name are not kept apart here; their
            // entries mix by value code and record.
            const int c = std::strcmp(name(x.field).c_str(), name(y.field).c_str());
            if (c != 0) return c < 0;
            if (x.value != y.value) return x.value < y.value;
            if (x.recordNumber != y.recordNumber) return x.recordNumber < y.recordNumber;
        } else {
            if (x.recordNumber != y.recordNumber) return x.recordNumber < y.recordNumber;
            if (x.field != y.field) return x.field < y.field;
            if (x.value != y.value) return x.value < y.value;
        }
        return a < b;
    });
    std::vector<int> sorted;
    sorted.reserve(order.size());
    // Turns the sorted positions back into entry positions: with order 7, 2, 9 and sorted
    // positions 1, 2, 0 the result is 2, 9, 7.
    for (int p : positions) sorted.push_back(order[static_cast<size_t>(p)]);
    return sorted;
}

// ---- the pages ----

void QrPrintRecordTable(CQrPrintInfo& target, const std::vector<uint8_t>& marks, uint32_t record,
                        const std::vector<std::string>& names, const std::vector<std::string>& values) {
    // Ends the bold and italic that WriteTitle leaves on when the table follows a title directly,
    // as in the spelling print.
    target.AppendText(target.PlainStyle());
    target.BeginHeading();
    target.AppendText(target.BoldOn());
    target.AppendText(target.ItalicOn());
    target.AppendResourceString(IDS_QR_RECORD_NO);
    target.AppendULong(record);
    target.AppendText(target.ItalicOff());
    target.AppendBreak(1).AppendBreak(1);
    target.AppendText(target.UnderlineOn());
    // The rows have three columns: mark, field and value. This break skips the mark column, which
    // has no title, so that the two titles stand over their own columns.
    target.AppendBreak(0);
    target.AppendResourceString(IDS_QR_FIELD_HEADER);
    target.AppendBreak(0);
    target.AppendResourceString(IDS_QR_VALUE_HEADER);
    target.AppendText(target.PlainStyle());
    target.AppendBreak(1).AppendBreak(1);
    target.EndHeading();
    // The names decide the number of rows. A field without a mark gets no letter and one without a
    // value an empty cell, so shorter vectors are allowed.
    for (size_t i = 0; i < names.size(); ++i) {
        target.AppendText(QrDeviationMarkLetter(i < marks.size() ? marks[i] : 0xFF));
        target.AppendBreak(0);
        target.AppendSourceText(names[i]);
        target.AppendBreak(0);
        target.AppendSourceText(i < values.size() ? values[i] : std::string());
        target.AppendBreak(1);
        target.Flush();
    }
    // The table ends here: a page that begins after it shows no record heading.
    target.SetRunningTitle(std::string(), true);
    target.AppendBreak(1);
    target.FlushBlock();
}

void QrShowUnreadValue(uint16_t field, const std::string& text, std::vector<std::string>& values) {
    if (field < values.size()) values[field] = text;
}

void QrPrintUnreadValueExplanation(CQrPrintInfo& target, uint32_t record, const std::string& field,
                                   const std::string& text, const std::string& reason) {
    target.AppendText(target.BoldOn());
    target.AppendText(target.ItalicOn());
    target.AppendCString("A value that could not be read");
    target.AppendText(target.PlainStyle());
    target.AppendBreak(1);
    target.AppendText("Record ");
    target.AppendULong(record);
    target.AppendText(": ");
    target.AppendText(target.BoldOn());
    target.AppendSourceText(field);
    target.AppendText(target.BoldOff());
    target.AppendText(" = \"");
    target.AppendSourceText(text);
    target.AppendText("\" (");
    target.AppendCString(reason);
    target.AppendText(")");
    target.AppendBreak(1);
    target.AppendCString(
        "The value was read as empty; it is listed as a suspected error, surer than any "
        "deviation from a rule.");
    target.AppendBreak(1);
}

bool QrPrintDeviationPage(CQrPrintInfo& target, CQrNewResultsSource& source, int position, int count,
                          const CQrRecordSummary& entry, const CQrDeviationsSummary* summary) {
    std::string unreadText, reason;
    // Without a summary the entry counts as a graded one, since only the summary can give the
    // unread text and its reason.
    const bool unread = summary && summary->GetUnreadTexts(entry, unreadText, reason);
    // The title and level stay on one page with the record table's heading and its first field.
    constexpr int kTitleLines = 2, kTableHeadingLines = 4;
    // An entry with neither an unread value nor a rule gets the title and level alone.
    const bool table = unread || entry.GetFirstRuleNumber() >= 0;
    // Asks for 7 lines with a table (2 + 4 + 1) and 2 without. It must come before the title, as
    // the lines to be kept together start there.
    target.KeepLinesTogether(kTitleLines + (table ? kTableHeadingLines + 1 : 0));
    WriteTitle(target, position, count);
    target.AppendBreak(0);
    target.AppendResourceString(IDS_QR_LEVEL_OF_UNLIKELIHOOD);
    // The level shows at least 3 decimals even where the regional setting has fewer. The precision
    // goes back to -1 right after, so that it does not reach later numbers.
    target.SetPrecision(std::max(3, QrRegional().digits));
    target.AppendDouble(entry.shownLevel);
    target.SetPrecision(-1);
    target.AppendText(target.PlainStyle());
    target.AppendBreak(1);
    target.FlushBlock();
    // A page without a table is complete here and succeeds even when there is no reader.
    if (!table) return true;
    if (!source.HasReader()) return false;
    std::vector<std::string> values;
    source.ReadRecord(entry.recordNumber, values);
    std::vector<uint8_t> marks;
    source.MarkDeviationFields(marks, entry);
    // Must follow ReadRecord, which fills the values; done earlier, the text would be overwritten.
    if (unread) QrShowUnreadValue(entry.field, unreadText, values);
    const std::vector<std::string> names = FieldNames(source);
    QrPrintRecordTable(target, marks, entry.recordNumber, names, values);
    if (unread) {
        QrPrintUnreadValueExplanation(target, entry.recordNumber,
                                      entry.field < names.size() ? names[entry.field] : std::string(),
                                      unreadText, reason);
        target.FlushBlock();
    }
    return true;
}

int QrPrintDeviations(CQrPrintInfo& target, CQrNewResultsSource& source, const CQrDeviationsSummary& summary,
                      const std::vector<int>& order, const QrNewResultsPrintJob& job,
                      CQrPrintPercentModel* box) {
    try {
        target.ApplyTabStops();
        // A target that did not begin is not ended either: the function leaves before any
        // EndOutput.
        if (!target.BeginOutput()) return 0;
        WriteHeading(target, job.heading);
        target.FitColumnWidth(FieldNames(source), 1);
        // The titles count the whole order, not the printed range: printing positions 4 to 6 of 20
        // still says "out of 20".
        const int count = static_cast<int>(order.size());
        const int end = std::min(job.end, count);
        // A rule broken by many deviations lists its deviating records once, with the first of them.
        target.SetDeviationListsOnce(true);
        // Only the end is limited here. The start must not be negative, which QrNewResultsRange
        // ensures.
        for (int i = job.start; i < end; ++i) {
            target.SetItemCounter(0);
            target.SetListPlace(FormatS(QrLoadString(IDS_QR_DEVIATION_PLACE), {std::to_string(i + 1)}));
            // The step lets the windows answer (the box's Cancel included) and throws once printing is
            // cancelled.
            if (box) box->StepItem(i - job.start);
            const CQrRecordSummary& entry = summary[order[static_cast<size_t>(i)]];
            // The page answers false only when there is no reader. The output is closed and 0
            // returned without the beep of FailPrinting.
            if (!QrPrintDeviationPage(target, source, i, count, entry, &summary)) {
                target.EndOutput();
                return 0;
            }
            // A value that could not be read breaks no rule: its page explains it.
            if (job.printRules && !entry.IsUnread() && !source.PrintDeviationExplanation(target, entry))
                return FailPrinting(target);
            // Separates only between items, so the last one is not followed by an empty page.
            if (i + 1 < end) SeparateItems(target, job.newPage);
        }
        return FinishPrinting(target);
    } catch (const CQrPrintPercentDialogException&) {
        // A cancelled print answers 1 and does not beep, so the result alone does not tell it from
        // a completed one.
        return 1;
    }
}

int QrPrintSpellingDeviations(CQrPrintInfo& target, CQrNewResultsSource& source,
                              const CSimilarQualValuesSummary& summary, const QrNewResultsPrintJob& job) {
    try {
        target.ApplyTabStops();
        if (!target.BeginOutput()) return 0;
        WriteHeading(target, job.heading);
        const std::vector<std::string> names = FieldNames(source);
        target.FitColumnWidth(names, 1);
        const int count = summary.GetSize();
        const int end = std::min(job.end, count);
        for (int i = job.start; i < end; ++i) {
            target.SetItemCounter(0);
            CSimilarQualValue finding;
            summary.CopyEntry(i, finding);
            WriteTitle(target, i, count);
            target.FlushBlock();
            if (!source.HasReader()) {
                target.EndOutput();
                return 0;
            }
            // A copy, because the narrowing below must not touch the finding: its marks and its
            // text are still worked out from its full list of records.
            std::vector<uint32_t> records = finding.records;
            if (job.currentOnly && !records.empty()) {
                records.resize(1);
                // With records 14, 30 and 52, a browser at record 30 prints 30 alone; a
                // browserRecord of 0 keeps the first, 14. A finding without records stays empty
                // and prints only its title.
                if (job.browserRecord > 0) records[0] = job.browserRecord;
            }
            for (uint32_t record : records) {
                std::vector<std::string> values;
                source.ReadRecord(record, values);
                std::vector<uint8_t> marks;
                source.MarkSpellingFields(marks, finding);
                QrPrintRecordTable(target, marks, record, names, values);
                // Inside the record loop, so the finding's text is repeated under each of its
                // record tables.
                if (job.printRules && !source.PrintSpellingFinding(target, finding))
                    return FailPrinting(target);
            }
            if (i + 1 < end) SeparateItems(target, job.newPage);
        }
        return FinishPrinting(target);
    } catch (const CQrPrintPercentDialogException&) {
        return 1;
    }
}

// ---- CQrNewResultsToRTF ----

QR_IMPLEMENT_DYNAMIC(CQrNewResultsToRTF, CQrPrintToRulesRTFFile)

CQrNewResultsToRTF::CQrNewResultsToRTF(CQrPrintContext* context, CQrRichTextDocument* document,
                                       const std::string& path)
    : CQrPrintToRulesRTFFile(context, document, path) {}

int CQrNewResultsToRTF::BeginOutput() {
    if (!OpenOutputFile()) return 0;
    // Replaces the whole list of stops, whatever was set on the target before.
    GetTabStops() = {450, 3510};
    // Names the base class on purpose: this class overrides BeginDocument with an empty body, so
    // an unqualified call would write no document start. The empty overrides keep
    // PrintSpellingFinding, which calls BeginDocument and EndDocument for each finding, from
    // starting a new document in the middle of the file.
    CQrPrintToRichEditView::BeginDocument();
    return 1;
}

int CQrNewResultsToRTF::EndOutput() {
    // Ends the last paragraph and closes the brace group of the RTF document. Nothing may be
    // appended afterwards, as it would fall outside the document.
    AppendRaw("\\par }");
    FlushBlock();
    return 1;
}

// Gives the RTF codes that go before a condition. Without a document the mark is 3, so the
// condition is treated as naming no shown deviation.
std::string CQrNewResultsToRTF::RuleStartCode(uint32_t record, int field, int valueCode) {
    const int mark = m_pDocument ? m_pDocument->GetDeviationMark(record, field, valueCode) : 3;
    if (mark == 3) {
        // Makes RuleEndCode write its reset even when neither filter is in force; otherwise colour
        // 3 and the upright style would run on into the following text. Nothing in this class
        // clears the bit again.
        m_nMark1 |= 2;
        return "\\cf3\\i0 ";
    }
    // The colour follows bit 0 of the two flags: both set give 5, only the first 2, only the
    // second 4, and neither leaves the condition without codes.
    if (m_nMark1 & 1) return (m_nMark2 & 1) ? "\\cf5\\i " : "\\cf2\\i ";
    return (m_nMark2 & 1) ? "\\cf4\\i " : "";
}

std::string CQrNewResultsToRTF::RuleEndCode() {
    // Goes back to the default colour and turns italics on, which undoes the \i0 of a condition
    // with mark 3. With both flags zero, no start code can have been written and nothing needs
    // resetting.
    return m_nMark1 != 0 || m_nMark2 != 0 ? "\\cf0\\i " : "";
}
