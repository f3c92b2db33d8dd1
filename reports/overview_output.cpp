/*
 * Turns a print request into one output run. Print resets the report settings, works out a
 * half-open range of positions and calls Write, which picks the target by its code and hands it to
 * WriteThrough. That method drives the target in a fixed order: begin, heading, record-count line,
 * one block per field (on paper with its graph), last flush, end. The charts choice travels in the
 * introduction word of the context, not as a parameter, so a direct call to Write uses whatever
 * that word holds. The row builders at the end stand apart from this path and only read the
 * source.
 */
#include "reports/overview_output.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "common/message_sink.h"
#include "common/utf8.h"
#include "input/input_result.h"
#include "output/printui.h"
#include "output/print_dialog_model.h"
#include "output/printprogress.h"
#include "output/printtofile.h"

namespace {

constexpr uint32_t IDS_QR_NOTHING_TO_PRINT = 112;  // "Quarnel did not find anything to print."

// The document of an RTF file target: no panes, no deviation marks.
class NoPanes : public CQrRichTextDocument {
public:
    CQrRichTextPane* GetReportPane(QrReportPaneKind) override { return nullptr; }
};

}  // namespace

// ---- printer -------------------------------------------------------------------------------------------

int CQrTrendRptToPrinter::PrintFieldGraph(const CQrTrendGraphData& data, const CQrTrendRptSorter& classes) {
    // Room is made before GetY is read below, since a page change would move the line the graph
    // starts on.
    if (IsFailed() || !MakeRoomForLines(kGraphLines)) return 0;
    try {
        // The page model counts in hundredths of an inch; the graph is drawn in device pixels.
        const double f = m_nPixelsPerInch * 0.01;
        const int y = GetY();
        const int line = GetLineHeight();
        const int width = static_cast<int>(Journal().paper.PrintableWidth() * f);
        QrRect rect;
        // Half the first column is the left margin: a column at 100 hundredths of an inch and 600
        // pixels per inch gives 100 * 600 / 100 / 2 = 300 pixels.
        rect.left = Columns()[0] * m_nPixelsPerInch / 100 / 2;
        rect.top = static_cast<int>(y * f);
        rect.right = width - width / 30;
        // The figure covers four line heights of the five reserved; the fifth stays blank below
        // it.
        rect.bottom = static_cast<int>((y + 4 * line) * f);
        // The report font at the device's resolution (points to pixels).
        const int fontHeight =
            std::max(1, static_cast<int>(std::lround(Journal().fontSizeTenths / 720.0 * m_nPixelsPerInch)));
        // Example for the font height passed here: 100 tenths of a point at 600 pixels per inch is
        // 100 / 720 * 600 = 83.3, so 83 pixels; the lower limit of 1 keeps a tiny font from
        // rounding to 0.
        QrPaperGraph graph =
            QrMakePaperGraph(rect, data, classes.Items(), m_nBar, Journal().fontFace, fontHeight);
        // Moves on by the bars actually made, so the next field's graph continues the numbering.
        m_nBar += static_cast<int>(graph.bars.size());
        QrJournalFigure figure;
        // The slot goes back to hundredths of an inch, the unit of the page model, while the graph
        // keeps device pixels; pixelsPerUnit links the two.
        figure.slot = {static_cast<int>(rect.left / f), y, static_cast<int>(rect.right / f), y + 4 * line};
        figure.pixelsPerUnit = f;
        // The lambda holds its own copy of the graph, so it must be built before the graph is
        // moved into m_graphs on the next line; drawing later does not depend on that vector.
        figure.draw = [graph](QrCanvas& canvas) { QrDrawPaperGraph(canvas, graph); };
        m_graphs.push_back(std::move(graph));
        AddFigure(std::move(figure));
    } catch (const std::bad_alloc&) {
        SetFailed(true);
    }
    SkipLines(kGraphLines);
    return IsFailed() ? 0 : 1;
}

// ---- RTF file ------------------------------------------------------------------------------------------

int CQrTrendRptToRTF::BeginOutput() {
    // The qualified call is needed because this class overrides BeginDocument to do nothing, which
    // keeps the field blocks from starting documents of their own.
    CQrPrintToRichEditView::BeginDocument();
    return 1;
}

int CQrTrendRptToRTF::EndOutput() {
    // Always closed here: the file target's own end leaves the document open while the field-index
    // setting is on, which the Overview's reset of the report settings leaves on.
    CQrPrintToRichEditView::EndDocument();
    FlushBlock();
    return IsFailed() ? 0 : 1;
}

// ---- range and settings --------------------------------------------------------------------------------

QrOverviewRange QrOverviewRangeOf(int range, int position, int count, int from, int to) {
    // Positions are 0-based and the end is exclusive. With 10 fields, position 3 gives {3, 4},
    // while position 10 gives the empty {10, 10}; from 2 to 5 gives {1, 5}, that is positions 1 to
    // 4. A from above to also ends up empty.
    switch (range) {
        case 0:
            return {position, position + 1 <= count ? position + 1 : position};
        case 2:
            return {std::max(from - 1, 0), std::min(to, count)};
        default:
            return {0, count};
    }
}

void QrResetReportSettings(CQr2InputResult& context) {
    auto& words = context.ReportWords();
    words[kWordFirstRule] = 0;
    words[kWordRuleEnd] = -1;
    words[kWordIntroduction] = 1;
    words[kWordCharts] = 0;
    words[kWordFieldIndex] = 1;
}

// ---- output --------------------------------------------------------------------------------------------

CQrOverviewOutput::CQrOverviewOutput(CQr2InputResult& context, const CQrOverviewSource& source)
    : m_context(context), m_source(source), m_print(context) {}

CQrOverviewOutput::~CQrOverviewOutput() = default;

std::unique_ptr<CQrPrintPercentModel> CQrOverviewOutput::MakeProgressBox(int32_t items, int32_t fields) {
    return std::make_unique<CQrPrintPercentModel>(items, fields, false);
}

int CQrOverviewOutput::ExportToDatabase(const std::string&) {
    ShowMessageText("The results database export of the Overview is not available in this version.",
                    MB_OK | MB_ICONEXCLAMATION, 0);
    return 0;
}

int CQrOverviewOutput::Print(const QrPrintDialogValues& values, int position, const std::vector<int>& fields,
                             int classSortChoice) {
    QrResetReportSettings(m_context);
    const QrOverviewRange range =
        QrOverviewRangeOf(values.range, position, static_cast<int>(fields.size()), values.from, values.to);
    if (range.IsEmpty()) {
        ShowMessageById(IDS_QR_NOTHING_TO_PRINT, MB_OK | MB_ICONEXCLAMATION, 0);
        return 0;
    }
    QrResetReportSettings(m_context);
    // Must follow the reset, which sets this word to 1 and would otherwise turn the graphs on
    // whatever the dialog said.
    m_context.ReportWords()[kWordIntroduction] = values.charts ? 1 : 0;
    return Write(values.targetCode, range.first, range.last, fields, classSortChoice, values.fileName,
                 values.heading);
}

int CQrOverviewOutput::Write(int targetCode, int first, int last, const std::vector<int>& fields,
                             int classSortChoice, const std::string& fileName, const std::string& heading) {
    // WriteThrough indexes the field vector without a check of its own, so this clamping is what
    // keeps its positions valid.
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(fields.size()));
    // Declared before the target, which is given its address in the RTF case, so that it is
    // destroyed after the target.
    NoPanes panes;
    std::unique_ptr<CQrPrintInfo> target;
    // A second, non-owning view of the same object as target; it stays null for other targets and
    // so also tells WriteThrough whether graphs can be drawn.
    CQrTrendRptToPrinter* printer = nullptr;
    switch (targetCode) {
        case QrTargetPrinter: {
            std::unique_ptr<CQrTrendRptToPrinter> made = MakePrinterTarget();
            printer = made.get();
            target = std::move(made);
            break;
        }
        case QrTargetText:
            target = std::make_unique<CQrPrintToFile>(&m_print, fileName);
            break;
        case QrTargetRtf: {
            std::string path = fileName;
            if (path.empty())
                path = AskContextReportFile(&m_print, QrTargetRtf, {});
            // Still no path after asking: the run ends before any target is created.
            if (path.empty()) return 0;
            target = std::make_unique<CQrTrendRptToRTF>(&m_print, &panes, path);
            break;
        }
        case QrTargetSqlite:
        case QrTargetDb:
            // The second entry writes the same SQLite file: the table server creates it.
            return ExportToDatabase(fileName);
        default:
            throw std::bad_alloc();
    }
    // Also catches the null target that MakePrinterTarget returns by default.
    if (!target || target->IsFailed()) return 0;
    try {
        return WriteThrough(*target, printer, first, last, fields, classSortChoice, heading);
    } catch (const CQrPrintToRTF_EXEPT_Canceled&) {
        return 0;
    }
}

int CQrOverviewOutput::WriteThrough(CQrPrintInfo& target, CQrTrendRptToPrinter* printer, int first, int last,
                                    const std::vector<int>& fields, int classSortChoice,
                                    const std::string& heading) {
    // Summed in 64 bits and cut to INT32_MAX for the box, so that very large class counts cannot
    // overflow its 32-bit item number.
    int64_t total = 0;
    for (int i = first; i < last; ++i) total += m_source.GetClassCount(fields[static_cast<size_t>(i)]);
    std::unique_ptr<CQrPrintPercentModel> box =
        MakeProgressBox(static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)), m_source.GetFieldCount());
    // Declared after the box and therefore destroyed before it, on early returns and exceptions
    // too.
    CQrLentPrintBox lent(m_print, box.get());
    try {
        if (!target.BeginOutput()) return 0;
        if (!heading.empty()) {
            target.AppendBreak(0);
            target.AppendText(target.BoldOn());
            target.AppendCString(heading);
            target.AppendText(target.BoldOff());
            target.AppendBreak(1);
            target.FlushBlock();
        }
        const CQrTrendRptSorter noClasses;
        // Mode 2 writes just the record-count line, so field 0 and the empty sorter are mere
        // placeholders.
        if (!QrWriteFieldOverview(m_source, 0, noClasses, target, 2)) return 0;
        // The Overview keeps its charts choice in the introduction setting; graphs go to paper only.
        const bool graphs = printer && m_context.ReportWords()[kWordIntroduction] != 0;
        CQrTrendGraphData graph;
        for (int i = first; i < last; ++i) {
            const int field = fields[static_cast<size_t>(i)];
            CQrTrendRptSorter classes;
            // Choice 0 becomes key 3 (class value), choice 1 key 4 (number of cases); from 2 on
            // the key is 5 or more, which sorts like no key.
            classes.SortValues(m_source, field, {classSortChoice + 3});
            // Leaves the loop instead of the method, so the last flush and EndOutput still run and
            // an RTF document gets closed.
            if (!QrWriteFieldOverview(m_source, field, classes, target, 1)) break;
            target.FlushBlock();
            if (graphs) {
                target.AppendBreak(1).AppendBreak(1);
                // The block text and breaks are flushed first because PrintFieldGraph places the
                // graph at the target's current line.
                target.FlushBlock();
                graph.SetField(m_source, field);
                if (!printer->PrintFieldGraph(graph, classes)) break;
                // Only between fields: no extra break follows the last graph.
                if (i != last - 1) {
                    target.AppendBreak(1);
                    target.FlushBlock();
                }
            } else {
                target.AppendBreak(1);
            }
        }
        // Without graphs, the break after the last field is still pending here and has to go out
        // before the output ends.
        target.FlushBlock();
        if (!target.EndOutput()) {
            QrMessageBeep(MB_ICONASTERISK);
            return 0;
        }
        if (printer && printer->IsDialogCancelled()) return 0;
        // The conditional applies to the whole "or": a failed target or a cancelled box gives 0,
        // anything else 1.
        return target.IsFailed() || (box && box->IsCancelled()) ? 0 : 1;
    } catch (const CQrPrintPercentDialogException&) {
        return 0;
    }
}

// ---- the results database's Overview tables ------------------------------------------------------------

const char kQrOverviewQueryName[] = "QRQ Overview";
// The join matches the TF_ID values that the two row builders below both set to list position + 1.
const char kQrOverviewQueryText[] =
    "SELECT [QR Trends].T_ID AS ID, [QR Trend Fields].TF_Name AS [Field Name], [QR Trends].T_Value AS "
    "[Value], [QR Trends].[Probability] As [Frequency], [QR Trends].[Cases], [QR Trend Fields].[Prediction "
    "Power] As [Level of Uniformity]     FROM [QR Trends] INNER JOIN [QR Trend Fields] ON [QR Trends].TF_ID "
    "= "
    "[QR Trend Fields].TF_ID;";

std::string QrCutToColumn(const std::string& text, size_t characters) {
    // The limit counts characters but substr takes bytes: 60 two-byte characters cut to 50 keep
    // 100 bytes.
    return text.substr(0, QrUtf8PrefixBytes(text, characters));
}

std::vector<QrTrendFieldRow> QrOverviewFieldRows(const CQrOverviewSource& source) {
    std::vector<QrTrendFieldRow> rows;
    for (int j = 0; j < source.GetFieldCount(); ++j) {
        if (!source.IsParticipating(j)) continue;
        // Skipped fields leave gaps in the numbers: if only positions 0 and 2 take part, the ids
        // are 1 and 3.
        rows.push_back({j + 1, QrCutToColumn(source.GetFieldName(j)), source.GetUniformityLevel(j)});
    }
    return rows;
}

std::vector<QrTrendRow> QrOverviewTrendRows(const CQrOverviewSource& source) {
    std::vector<QrTrendRow> rows;
    const int fields = source.GetFieldCount();
    const uint32_t records = source.GetRecordCount();
    for (int j = 0; j < fields; ++j) {
        if (!source.IsParticipating(j)) continue;
        const int classes = static_cast<int>(source.GetClassCount(j));
        for (int c = 0; c < classes; ++c) {
            uint32_t count = 0;
            std::string text;
            source.GetClassLine(j, c, count, text);
            QrTrendRow row;
            // Unique because j is below fields: with 3 fields, class 1 of position 2 gets 2 + 1 *
            // 3 = 5. The cast makes the product 64 bits wide.
            row.id = j + static_cast<int64_t>(c) * fields;
            row.fieldId = j + 1;
            row.value = text.empty() ? std::string(" ") : QrCutToColumn(text);
            // Uses the full count, not the limited one stored in cases; with no records it is 0.
            row.probability = QrOverviewFraction(count, records);
            row.cases = static_cast<int32_t>(std::min<uint32_t>(count, INT32_MAX));
            rows.push_back(std::move(row));
        }
    }
    return rows;
}
