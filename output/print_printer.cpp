/*
 * Lays a report out as a journal of pages holding positioned text runs, charts and figures, and
 * hands the journal to a replay at the end. BeginOutput opens the first page; text then passes
 * through PrintBlock, which decides on page breaks, PrintLine, which splits a line at style
 * characters and tabs, and DrawPending, which places each run. They share the pen position, the
 * current style and the table of tab columns. Once m_bFailed is set, blocks, charts and figures
 * are no longer added and EndOutput returns 0.
 */
#include "output/print_printer.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "common/dates.h"
#include "output/printui.h"
#include "common/utf8.h"
#include "input/input_result.h"
#include "input/record_walks.h"
#include "laws/law.h"
#include "output/printprogress.h"
#include "output/printtofile.h"

QR_IMPLEMENT_DYNAMIC(CQrPrintToPrinter, CQrPrintInfo)

namespace {

// The longest prefix FitTextToColumn starts shortening from, which bounds how often it measures
// while dropping one character at a time.
constexpr size_t kMaxFittedBytes = 260;

bool IsStyleChar(char c) {
    // Relies on the style codes being one unbroken range; a code outside it would be drawn and
    // measured as text.
    return c >= kQrPrnBoldOn && c <= kQrPrnPlain;
}

// The text without style control characters and carriage returns, as it is drawn.
std::string Visible(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!IsStyleChar(c) && c != '\r') out += c;
    return out;
}

// The lines of a text, split at line ends ("\r\n" or "\n"); a non-empty rest is the last line.
std::vector<std::string> SplitAtLineEnds(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A closing line end adds no empty line: "a\r\nb\n" gives "a" and "b", "a\n\n" gives "a" and
    // an empty line, and an empty text gives none. PrintBlock takes its height from this count.
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        size_t stop = end;
        // The comparison with start keeps an empty line from reading the character before it,
        // which at the start of the text would lie outside the string.
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

std::string FileNameWithoutExtension(const std::string& path) {
    std::string name =
        path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    // A name that begins with its only dot is kept whole, as cutting there would leave nothing.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace

const QrRuleChartPainter& QrGetRuleChartPainter(QrServices& services) {
    // Static, because the function returns a reference that must outlive the call; an empty
    // painter stands for "none installed".
    static const QrRuleChartPainter none;
    const QrRuleChartPainter* painter = QrOutputServices::Of(services).ruleChartPainter.Get();
    return painter ? *painter : none;
}

int QrCachedTextMetrics::TextWidth(const std::string& text, int style) {
    // Layout measures the same strings repeatedly, so widths are kept by style and text together:
    // the same text has another width in bold.
    auto key = std::make_pair(style, text);
    auto found = m_widths.find(key);
    if (found != m_widths.end()) return found->second;
    const int width = m_inner->TextWidth(text, style);
    if (m_widths.size() > 200000) m_widths.clear();  // bounds the cache of a very long report
    m_widths.emplace(std::move(key), width);
    return width;
}

std::string QrPrinterDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The parts are padded to fixed widths before FormatDateParts joins them: 5 March 2024 goes in
    // as "05", "03" and "2024". The C library counts months from 0 and years from 1900, hence the
    // additions.
    char day[16], month[16], year[16];
    std::snprintf(day, sizeof day, "%02d", local.tm_mday);
    std::snprintf(month, sizeof month, "%02d", local.tm_mon + 1);
    std::snprintf(year, sizeof year, "%04d", local.tm_year + 1900);
    std::string out;
    FormatDateParts(out, day, month, year);
    return out;
}

CQrPrintToPrinter::CQrPrintToPrinter(CQrPrintContext* context, std::unique_ptr<QrTextMetrics> metrics,
                                     const QrPaperLayout& paper, std::unique_ptr<QrPageReplay> replay,
                                     std::string deviceName)
    : CQrPrintInfo(context),
      m_metrics(std::make_unique<QrCachedTextMetrics>(std::move(metrics))),
      m_replay(std::move(replay)),
      m_device(std::move(deviceName)) {
    m_journal.paper = paper;
    m_journal.chartPainter = QrGetRuleChartPainter(QrPrintServices(context));
    if (context) {
        m_journal.fontFace = context->GetReportFontFace();
        m_journal.fontSizeTenths = context->GetReportFontSize();
        m_journal.jobName = FileNameWithoutExtension(QrFirstLineOfSourceName(context->GetSourceName()));
    }
    // At least 1, since with a height of 0 the pen would never move down and no page would ever
    // fill.
    m_lineHeight = std::max(1, m_metrics->LineHeight());
    m_journal.lineHeight = m_lineHeight;
    m_pageHeight = paper.PrintableHeight();
    // Rounded down to a multiple of 100, so 4760 becomes 4700. Text cutting, the date's position
    // and the tab columns all use this width, while charts use the paper's own.
    m_pageWidth = paper.PrintableWidth() / 100 * 100;
    m_date = QrPrinterDateText();
    // Must follow the page width, from which the default columns are computed.
    ClearTabStops();
}

CQrPrintToPrinter::~CQrPrintToPrinter() = default;

// ---- pages
// ----------------------------------------------------------------------------------------------------------

bool CQrPrintToPrinter::StartPage() {
    if (m_bFailed) return false;
    char text[64];
    std::snprintf(text, sizeof text, "Printing page %lu to ", static_cast<unsigned long>(m_page + 1));
    SetProgressText(text + m_device);
    try {
        // A new page starts with plain style and the pen at the top left, so a style still
        // switched on at the end of the previous page does not carry over.
        m_journal.pages.emplace_back();
        m_style = 0;
        m_x = 0;
        m_y = 0;
        ++m_page;
        m_nPageLines = 0;
        QrJournalPage& page = m_journal.pages.back();
        page.runs.push_back({0, 0, 0, "Page No." + std::to_string(m_page)});
        const std::string date = Visible(m_date);
        page.runs.push_back({m_pageWidth - Width(date, 0) - kLeftOffset, 0, 0, date});
        // The title starts in the third row, leaving one row free below the page number and date.
        m_y = 2 * m_lineHeight;
        for (const std::string& line : SplitAtLineEnds(m_title)) {
            std::string shown = Visible(line);
            // Title lines are added as single runs without going through PrintLine, so a tab would
            // not reach a column here and becomes a blank.
            std::replace(shown.begin(), shown.end(), '\t', ' ');
            if (!shown.empty()) page.runs.push_back({0, m_y, 0, std::move(shown)});
            m_y += m_lineHeight;
        }
    } catch (const std::bad_alloc&) {
        m_bFailed = true;
    }
    // Fresh means that only the header and title are on the page. The break tests skip such a
    // page, because moving a block on to another one would gain no room.
    m_bPageFresh = true;
    return !m_bFailed;
}

int CQrPrintToPrinter::BeginOutput() {
    // The result is not returned: a page that could not be started leaves m_bFailed set, and
    // EndOutput reports it.
    StartPage();
    m_bStarted = true;
    return 1;
}

int CQrPrintToPrinter::EndOutput() {
    // A second call repeats the outcome of the first without replaying the pages again.
    if (m_bEnded) return m_bFailed ? 0 : 1;
    m_bEnded = true;
    if (m_bFailed) return 0;
    if (!m_replay) return 1;
    // The pages are laid out: the progress box gives way to the printer's dialog.
    if (CQrPrintProgress* progress = m_pContext ? m_pContext->GetPrintProgress() : nullptr)
        progress->Conceal();
    switch (m_replay->Replay(m_journal)) {
        case QrReplayResult::Printed:
            return 1;
        case QrReplayResult::Cancelled:
            // Cancelling in the printer's dialog is no failure: the call still returns 1, and the
            // flag alone records it.
            m_bDialogCancelled = true;
            return 1;
        case QrReplayResult::Failed:
            break;
    }
    m_bFailed = true;
    return 0;
}

int CQrPrintToPrinter::NewPage() {
    if (!EndPage() || !StartPage()) m_bFailed = true;
    return m_bFailed ? 0 : 1;
}

void CQrPrintToPrinter::KeepLinesTogether(int lines) {
    if (m_bFailed || m_bPageFresh || m_journal.pages.empty()) return;
    // A negative count becomes 0 and a request taller than a page is limited to one page, so it
    // causes a single break and no failure. With a page height of 6000, line height 100 and the
    // pen at 5700, 3 lines stay and 5 lines move on.
    const int64_t height =
        std::min<int64_t>(static_cast<int64_t>(std::max(lines, 0)) * m_lineHeight, m_pageHeight);
    if (m_y + height > m_pageHeight && !(EndPage() && StartPage())) m_bFailed = true;
}

void CQrPrintToPrinter::SetRunningTitle(const std::string& text, bool titleFresh) {
    m_title = text;
    m_bTitleFresh = titleFresh;
}

void CQrPrintToPrinter::EndHeading() {
    if (m_bFailed) return;
    // Set before any page is started, since StartPage draws the title itself. A fresh title is
    // therefore printed on the current page, while a later one only needs a new page and would
    // appear twice if it were printed as well.
    m_title = Buffer();
    if (m_bTitleFresh) {
        PrintBlock(Buffer());
        m_bTitleFresh = false;
    } else if (!EndPage() || !StartPage()) {
        m_bFailed = true;
    }
    Buffer().clear();
}

int CQrPrintToPrinter::ReserveLines(int lines) {
    // Only enlarges the buffer, by an amount that does not depend on the count; keeping lines on
    // one page is left to KeepLinesTogether.
    ReserveChars(2 * static_cast<size_t>(LineSize()));
    return lines;
}

// ---- text
// -----------------------------------------------------------------------------------------------------------

void CQrPrintToPrinter::WriteText(const std::string& text) {
    PrintBlock(text);
}

void CQrPrintToPrinter::PrintBlock(const std::string& text) {
    if (m_bFailed) return;
    try {
        const std::vector<std::string> lines = SplitAtLineEnds(text);
        const int64_t height = static_cast<int64_t>(lines.size()) * m_lineHeight;
        // A block that does not fit in the rest of the page moves to the next one as a whole.
        if (!m_bPageFresh && m_y + height > m_pageHeight && !(EndPage() && StartPage())) {
            m_bFailed = true;
            return;
        }
        for (const std::string& line : lines) {
            if (m_bFailed) break;
            // Splits a block only when it began on a fresh page and is still too tall. With a page
            // height of 6000, line height 100 and no title, 100 lines start at 200, so 58 go on
            // the first page and 42 on the next. Requiring a line on the page first stops a long
            // title from producing pages without text.
            if (m_bPageFresh && m_y + m_lineHeight > m_pageHeight && m_nPageLines > 0 &&
                !(EndPage() && StartPage())) {
                m_bFailed = true;
                break;
            }
            PrintLine(line);
            ++m_nPageLines;
            m_x = 0;
            m_y += m_lineHeight;
        }
        // Cleared only after the loop, because the test inside it needs to know that the block
        // began on a fresh page.
        m_bPageFresh = false;
    } catch (const std::bad_alloc&) {
        m_bFailed = true;
    }
}

void CQrPrintToPrinter::DrawPending(std::string& pending) {
    if (pending.empty()) return;
    const int width = Width(pending, m_style);
    // A text that ends exactly at the edge fits, and one that starts at or beyond the edge is
    // recorded uncut.
    if (m_x < m_pageWidth && m_x + width > m_pageWidth) {
        // A text that runs past the right edge is cut where it fits, the cut marked as the windows mark
        // it; what follows on the line keeps its place.
        const std::string mark = "\u2026";
        std::vector<size_t> ends;  // the ends of the characters
        for (size_t at = 0; at < pending.size(); at = QrUtf8NextChar(pending, at)) ends.push_back(at);
        size_t low = 0;  // ends[low] fits with the mark
        size_t high = ends.size();
        // Halves the range between a cut taken to fit and one that does not. With characters and
        // mark 10 wide, the pen at 0 and a page width of 45, "abcdef" tries 3 characters (40,
        // fits), then 4 (50, too wide), and is stored as "abc" with the mark.
        while (high - low > 1) {
            const size_t middle = (low + high) / 2;
            if (m_x + Width(pending.substr(0, ends[middle]) + mark, m_style) <= m_pageWidth)
                low = middle;
            else
                high = middle;
        }
        m_journal.pages.back().runs.push_back({m_x, m_y, m_style, pending.substr(0, ends[low]) + mark});
    } else {
        m_journal.pages.back().runs.push_back({m_x, m_y, m_style, pending});
    }
    m_x += width;
    pending.clear();
}

void CQrPrintToPrinter::PrintLine(const std::string& line) {
    const auto now = std::chrono::steady_clock::now();
    // Limits BeginItem to one call per interval, however many lines are printed; an interval of
    // zero or less calls it for every line.
    if (m_stepInterval.count() <= 0 || now - m_lastStep >= m_stepInterval) {
        m_lastStep = now;
        BeginItem(nullptr);
    }
    if (m_journal.pages.empty()) m_journal.pages.emplace_back();
    m_x += kLeftOffset;
    std::string pending;
    int column = -1;
    bool afterTab = false;
    for (char c : line) {
        if (IsStyleChar(c)) {
            // What was collected so far belongs to the old style and must be placed before the
            // style changes.
            DrawPending(pending);
            switch (c) {
                case kQrPrnBoldOn:
                    m_style |= kQrPrnBold;
                    break;
                case kQrPrnBoldOff:
                    m_style &= ~kQrPrnBold;
                    break;
                case kQrPrnItalicOn:
                    m_style |= kQrPrnItalic;
                    break;
                case kQrPrnItalicOff:
                    m_style &= ~kQrPrnItalic;
                    break;
                case kQrPrnUnderlineOn:
                    m_style |= kQrPrnUnderline;
                    break;
                case kQrPrnUnderlineOff:
                    m_style &= ~kQrPrnUnderline;
                    break;
                default:
                    m_style = 0;
                    break;
            }
            continue;  // a style change does not end a run of tabs
        }
        if (c == '\t') {
            DrawPending(pending);
            // The first tab of a run goes to the first column at or right of the pen, and each
            // further tab to the column after that. With columns at 100, 200 and 300 and the pen
            // at 120, one tab leads to 200 and two to 300. Without the step of one, the second tab
            // would find the pen on 200 and stay there. Past the last column a tab moves nothing.
            int i = afterTab ? column + 1 : 0;
            while (i < kColumns && m_columns[i] < m_x) ++i;
            if (i < kColumns) {
                if (m_columns[i] > m_x) m_x = m_columns[i];
                column = i;
            } else {
                column = kColumns;
            }
            afterTab = true;
            continue;
        }
        if (c == '\r') continue;
        afterTab = false;
        pending += c;
    }
    DrawPending(pending);
}

// ---- columns
// --------------------------------------------------------------------------------------------------------

void CQrPrintToPrinter::ClearTabStops() {
    CQrPrintInfo::ClearTabStops();
    // Default columns lie a sixteenth of the width apart: with a width of 4800 they stand 300,
    // 600, 900 and so on past the left offset.
    for (int i = 0; i < kColumns; ++i) m_columns[i] = kLeftOffset + (i + 1) * (m_pageWidth / 16);
}

void CQrPrintToPrinter::ApplyTabStops() {
    const std::vector<uint32_t>& stops = GetTabStops();
    if (stops.empty()) {
        // Without stops of the report's own, the first column is narrow and the next two are wide:
        // with a width of 3200 they stand 100, 900 and 1700 past the left offset, and the
        // remaining ones follow in equal steps.
        m_columns[0] = m_pageWidth / 32 + kLeftOffset;
        m_columns[1] = m_columns[0] + m_pageWidth / 4;
        m_columns[2] = m_columns[1] + m_pageWidth / 4;
        for (int i = 3; i < kColumns; ++i)
            m_columns[i] = m_columns[i - 1] + (m_pageWidth - m_columns[1]) / 13;
        return;
    }
    for (int i = 0; i < kColumns; ++i) {
        // Columns beyond the given stops repeat the last stop, so further tabs stay there.
        const uint32_t stop = stops[std::min<size_t>(i, stops.size() - 1)];
        // Stops are scaled so that 9000 spans the page width: a stop of 4500 on a width of 3200
        // lies 1600 past the left offset. The product is formed in 64 bits so that it cannot
        // overflow.
        m_columns[i] = static_cast<int>(static_cast<int64_t>(stop) * m_pageWidth / 9000) + kLeftOffset;
    }
}

int CQrPrintToPrinter::FitColumnWidth(const std::vector<std::string>& texts, int column) {
    // The column's right edge is the next entry of the table, which the last column does not have.
    if (column < 0 || column > 14) return 0;
    const int widthX = Width("X", kQrPrnBold) + 44;
    if (m_columns[1] - kLeftOffset < widthX - 5) m_columns[1] = kLeftOffset + widthX;
    const int w = m_columns[column + 1] - m_columns[column];
    int allowance = w;
    // A column may grow by up to half of its right neighbour. With edges at 100, 300 and 500,
    // column 0 is 200 wide and may take 300: texts of 180 change nothing, 250 moves the edge to
    // 355 and returns 255, and 400 moves it to 400 but returns the 400 wanted, more than the
    // column got.
    if (column < 14) allowance += (m_columns[column + 2] - m_columns[column + 1]) / 2;
    int widest = 0;
    // Measured in bold, whatever style is current, so that the column also holds the texts when
    // they are printed bold.
    for (const std::string& text : texts) widest = std::max(widest, Width(Visible(text), kQrPrnBold));
    if (w >= widest) return w;
    if (allowance < widest) {
        // The texts are the caller's: it shortens them to the new column with FitTextToColumn.
        m_columns[column + 1] = m_columns[column] + allowance;
        return widest;
    }
    m_columns[column + 1] = m_columns[column] + widest + 5;
    return widest + 5;
}

// Returns the room when the text fits or is cut without dots, and 0 when dots were added or the
// column has no right edge. With room for 45, characters 10 wide and dots 30 wide in all, "abcdef"
// becomes "a..." and the result is 0.
int CQrPrintToPrinter::FitTextToColumn(std::string& text, int column) {
    if (column < 0 || column + 1 >= kColumns) return 0;
    const int room = m_columns[column + 1] - m_columns[column] - 5;
    if (text.empty() || Width(Visible(text), m_style) <= room) return room;
    std::string cut = text.substr(0, QrUtf8FitBytes(text, kMaxFittedBytes));
    const std::string dots = "...";
    if (Width(dots, m_style) <= room) {
        while (!cut.empty() && Width(Visible(cut) + dots, m_style) > room)
            cut.resize(QrUtf8PreviousChar(cut, cut.size()));
        text = cut + dots;
        return 0;
    }
    // Not even the dots fit: the longest prefix that fits alone.
    while (!cut.empty() && Width(Visible(cut), m_style) > room)
        cut.resize(QrUtf8PreviousChar(cut, cut.size()));
    text = cut;
    return room;
}

std::string CQrPrintToPrinter::WrapText(const std::string& text) {
    const int lineWidth = m_pageWidth / 3 * 2;
    // In a text with a bracket, blanks are no break points; lines then break only before slashes,
    // backslashes and opening brackets.
    const bool bracketed = text.find('[') != std::string::npos;
    auto breaksBefore = [bracketed](char c) {
        return c == '/' || c == '[' || c == '\\' || (c == ' ' && !bracketed);
    };
    auto withoutLeadingBlanks = [](const std::string& line) {
        const size_t first = line.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : line.substr(first);
    };
    std::string result;
    std::string line;
    int position = kLeftOffset;
    // A line begun by a break loses the blank it broke at; the text's own lines keep their blanks (the
    // blank between "File Name:" and the path that follows it).
    bool broken = false;
    const auto finished = [&](const std::string& text) { return broken ? withoutLeadingBlanks(text) : text; };
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\n' || text[i] == '\r') {
            // A line end of the text itself: the line goes out as it is and the position starts again.
            line += text[i];
            if (text[i] == '\n') {
                result += line;
                line.clear();
                position = kLeftOffset;
                broken = false;
            }
            ++i;
            continue;
        }
        // A word includes the break character it starts with, and starting one further on
        // guarantees progress. With a line width of 100, no left offset and characters 10 wide,
        // "/home/user/reports" fills the first line with "/home/user" and continues with
        // "/reports" after a line end and a tab.
        size_t end = i + 1;
        while (end < text.size() && !breaksBefore(text[end]) && text[end] != '\r' && text[end] != '\n') ++end;
        const std::string word = text.substr(i, end - i);
        const int width = Width(Visible(word), m_style);
        // A line holding nothing but blanks is not broken, so a word wider than the line stays
        // whole instead of leaving an empty line before it.
        if (position + width > lineWidth && !withoutLeadingBlanks(line).empty()) {
            result += finished(line);
            result += "\r\n\t";
            line.clear();
            position = kLeftOffset;
            broken = true;
        }
        line += word;
        position += width;
        i = end;
    }
    result += finished(line);
    return result;
}

// ---- charts
// ---------------------------------------------------------------------------------------------------------

void CQrPrintToPrinter::CollectChartValues(const CZhRulePillarsInfo& chart, const CQrLaw& law,
                                           QrRuleChartValues& values) {
    const auto* formula = dynamic_cast<const CQrQuantityLaw*>(&law);
    // The records are read through the analysis context the chart is drawn for.
    auto* context = const_cast<CQr2InputResult*>(dynamic_cast<const CQr2InputResult*>(chart.GetContext()));
    // Only a quantity law whose chart has an input result as context gets points; otherwise the
    // values stay empty and the chart is still added.
    if (!formula || !context) return;
    const CQrRuleValueFields fields = formula->GetValueFields();
    try {
        // (A document read from its file has no stores: the context reads the records from the source.)
        context->CollectRuleValues(fields, values.x, values.y);
    } catch (const CQrPrintPercentDialogException&) {
        // Rethrown so that the handler below does not swallow it; PrintRuleGraph does not catch it
        // either, so it reaches the caller.
        throw;
    } catch (...) {
        // Records that cannot be read leave the chart without its points.
        values = {};
        return;
    }
    // A constant rule has no x: its records stand in one column in the middle.
    if (fields.xField < 0) values.x.assign(values.y.size(), 0.5);
}

int CQrPrintToPrinter::PrintRuleGraph(CZhRulePillarsInfo& chart, const CQrLaw* law) {
    if (m_bFailed) return 0;
    const uint16_t type = law ? law->GetType() : 0;
    // Types 33 to 36 take 14 lines and are the ones whose record values are collected; other
    // types, and a missing law, take 10.
    const int lines = type >= 33 && type <= 36 ? 14 : 10;
    const int height = lines * m_lineHeight;
    // A chart cannot be split, so one taller than a whole page fails the output.
    if (height > m_pageHeight) {
        m_bFailed = true;
        return 0;
    }
    try {
        if (!m_bPageFresh && m_y + height > m_pageHeight && !(EndPage() && StartPage())) {
            m_bFailed = true;
            return 0;
        }
        const int printable = m_journal.paper.PrintableWidth();
        // The slot ends one line above the reserved height, which keeps a gap to the text below.
        // On the right a thirtieth of the printable width stays free, 100 of 3000.
        QrPageRect slot{m_columns[0] / 2, m_y, printable - printable / 30, m_y + height - m_lineHeight};
        QrRuleChartValues values;
        if (type >= 33 && type <= 36) CollectChartValues(chart, *law, values);
        m_journal.pages.back().charts.push_back({slot, chart, std::move(values)});
    } catch (const std::bad_alloc&) {
        m_bFailed = true;
        return 0;
    }
    m_y += height;
    m_x = 0;
    m_bPageFresh = false;
    return 1;
}

// ---- drawings of the writers
// -----------------------------------------------------------------------------------------

bool CQrPrintToPrinter::MakeRoomForLines(int lines) {
    if (m_bFailed) return false;
    const int64_t height = static_cast<int64_t>(lines) * m_lineHeight;
    // Unlike KeepLinesTogether, which limits the request to a page, this fails the output, since a
    // drawing that tall has no page to go on.
    if (height > m_pageHeight) {
        m_bFailed = true;
        return false;
    }
    if (!m_bPageFresh && m_y + height > m_pageHeight && !(EndPage() && StartPage())) {
        m_bFailed = true;
        return false;
    }
    if (m_journal.pages.empty() && !StartPage()) return false;
    return true;
}

void CQrPrintToPrinter::AddFigure(QrJournalFigure figure) {
    if (m_bFailed) return;
    try {
        if (m_journal.pages.empty()) m_journal.pages.emplace_back();
        // The figure goes on the current page without moving the pen, so the caller makes room
        // beforehand with MakeRoomForLines and steps past it with SkipLines.
        m_journal.pages.back().figures.push_back(std::move(figure));
    } catch (const std::bad_alloc&) {
        m_bFailed = true;
    }
}

void CQrPrintToPrinter::SkipLines(int lines) {
    // Moves down without testing for the page end; the next block, chart or request for room makes
    // that test. Marking the page as used allows a break there.
    m_y += lines * m_lineHeight;
    m_x = 0;
    m_bPageFresh = false;
}
