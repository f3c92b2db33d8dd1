// CQrPrintToPrinter: the printer target of the print interface. It lays the report out once, line by line,
// on pages of its own making: a header with the page number, the date and the running title; style control
// characters (1 to 7) in the text switch among eight fonts (index 1 bold + 2 italic + 4 underline); tabs
// jump to one of 16 columns; blocks are kept together on a page; rule charts take slots between the lines.
//
// The layout is kept in a page journal (runs of text with their style bits, chart slots; positions in
// hundredths of an inch, y growing down the page from the printable area's top left corner), measured
// through a QrTextMetrics interface (Pango on the printer and the PDF surface; fixed fake metrics in tests).
// The toolkit's printing asks for pages only after it knows their count while the writers push text, hence
// the journal: EndOutput hands the finished journal to a QrPageReplay (output/ui/: the print dialog and the
// printer, or a PDF file), which draws it.
//
// Ownership: the target owns its metrics and replay. The analysis context is not owned. Interface thread
// only; every printed line steps the lent progress box, which notices a cancel.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "laws/rule_pillars.h"
#include "model/printinfo.h"
#include "output/output_services.h"

class QrServices;

// Style control characters the printer's style codes are made of.
enum : char {
    kQrPrnBoldOn = 1,
    kQrPrnBoldOff = 2,
    kQrPrnItalicOn = 3,
    kQrPrnItalicOff = 4,
    kQrPrnUnderlineOn = 5,
    kQrPrnUnderlineOff = 6,
    kQrPrnPlain = 7,
};

// Style bits, also the index of the eight fonts.
enum : uint8_t { kQrPrnBold = 1, kQrPrnItalic = 2, kQrPrnUnderline = 4 };

// Text measured in the report font with the given style bits, in hundredths of an inch.
class QrTextMetrics {
public:
    virtual ~QrTextMetrics() = default;
    virtual int TextWidth(const std::string& text, int style) = 0;
    // Text height plus external leading of the report font.
    virtual int LineHeight() = 0;
};

// Remembers the widths of texts per style: reports repeat the same column texts on every line.
class QrCachedTextMetrics : public QrTextMetrics {
public:
    explicit QrCachedTextMetrics(std::unique_ptr<QrTextMetrics> inner) : m_inner(std::move(inner)) {}
    int TextWidth(const std::string& text, int style) override;
    int LineHeight() override { return m_inner->LineHeight(); }

private:
    std::unique_ptr<QrTextMetrics> m_inner;
    std::map<std::pair<int, std::string>, int, std::less<>> m_widths;
};

// The paper of the current page setup, in hundredths of an inch: the sheet and its printable area.
struct QrPaperLayout {
    int paperWidth = 850;
    int paperHeight = 1100;
    int marginLeft = 50;
    int marginTop = 50;
    int marginRight = 50;
    int marginBottom = 50;
    int PrintableWidth() const { return paperWidth - marginLeft - marginRight; }
    int PrintableHeight() const { return paperHeight - marginTop - marginBottom; }
};

// One piece of the journal: a text run drawn at (x, y) with its style bits, or a chart slot.
struct QrJournalRun {
    int x = 0;
    int y = 0;
    uint8_t style = 0;
    std::string text;
};

// A rectangle of the page by its edges (right and bottom exclusive), in hundredths of an inch.
struct QrPageRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const QrPageRect&, const QrPageRect&) = default;
};

struct QrJournalChart {
    QrPageRect slot;
    CZhRulePillarsInfo chart;
    // The records' values of a formula rule (types 33 to 36), collected when the chart was laid out.
    QrRuleChartValues values;
};

class QrCanvas;  // common/canvas.h

// A drawing of a writer's own in a slot of the page (the Overview's bar graphs). It draws in device
// pixels: pixelsPerUnit of them to a hundredth of an inch, the origin at the printable area's top left.
struct QrJournalFigure {
    QrPageRect slot;
    double pixelsPerUnit = 1.0;
    std::function<void(QrCanvas&)> draw;
};

struct QrJournalPage {
    std::vector<QrJournalRun> runs;
    std::vector<QrJournalChart> charts;
    std::vector<QrJournalFigure> figures;
};

struct QrPageJournal {
    QrPaperLayout paper;
    std::string fontFace;
    int fontSizeTenths = 100;
    int lineHeight = 0;
    std::string jobName;
    std::vector<QrJournalPage> pages;
    // What draws the rule charts of the pages: the painter of the document's services (empty: none).
    QrRuleChartPainter chartPainter;
};

// What a replay answers: drawn, cancelled by the user in the print dialog (silent), or failed.
enum class QrReplayResult { Printed, Cancelled, Failed };

class QrPageReplay {
public:
    virtual ~QrPageReplay() = default;
    virtual QrReplayResult Replay(const QrPageJournal& journal) = 0;
};

struct QrRect;

// Draws a rule's chart into its slot (device units of the canvas): the painter of `services`
// (QrServices::ruleChartPainter, the rule chart's layout the application puts there); an empty one leaves
// a slot empty.
const QrRuleChartPainter& QrGetRuleChartPainter(QrServices& services);

class CQrPrintToPrinter : public CQrPrintInfo, public CQrRuleChartTarget {
    QR_DECLARE_DYNAMIC(CQrPrintToPrinter)
public:
    static constexpr int kLeftOffset = 39;
    static constexpr int kColumns = 16;

    // deviceName names the printer in the progress text. The date text is today's in the user's format.
    CQrPrintToPrinter(CQrPrintContext* context, std::unique_ptr<QrTextMetrics> metrics,
                      const QrPaperLayout& paper, std::unique_ptr<QrPageReplay> replay,
                      std::string deviceName = {});
    ~CQrPrintToPrinter() override;

    int BeginOutput() override;
    // Ends the last page and replays the journal: 0 when the replay failed. A print dialog cancelled by the
    // user is no failure: it answers 1 and IsDialogCancelled() tells.
    int EndOutput() override;
    void WriteText(const std::string& text) override;
    void BeginHeading() override { Flush(); }
    void EndHeading() override;
    void FlushBlock() override { Flush(); }
    int NewPage() override;
    void SetRunningTitle(const std::string& text, bool titleFresh) override;
    int ReserveLines(int lines) override;
    int GrowLines(int lines) override { return lines; }

    std::string BoldOn() override { return {kQrPrnBoldOn}; }
    std::string BoldOff() override { return {kQrPrnBoldOff}; }
    std::string ItalicOn() override { return {kQrPrnItalicOn}; }
    std::string ItalicOff() override { return {kQrPrnItalicOff}; }
    std::string UnderlineOn() override { return {kQrPrnUnderlineOn}; }
    std::string UnderlineOff() override { return {kQrPrnUnderlineOff}; }
    std::string PlainStyle() override { return {kQrPrnPlain}; }

    void ClearTabStops() override;
    void ApplyTabStops() override;
    int FitColumnWidth(const std::vector<std::string>& texts, int column) override;
    // Shortens text in place to the room of the column (next column - column - 5): at most 260 bytes, then
    // "..." appended to the longest prefix that fits with it; when even "..." does not fit, the longest
    // prefix that fits alone. Answers 0 when the dotted text fits, else the room.
    int FitTextToColumn(std::string& text, int column);
    std::string WrapText(const std::string& text) override;
    int PrintRuleGraph(CZhRulePillarsInfo& chart, const CQrLaw* law) override;
    void KeepLinesTogether(int lines) override;
    // The x and y values of a formula rule's records for its printed chart.
    static void CollectChartValues(const CZhRulePillarsInfo& chart, const CQrLaw& law,
                                   QrRuleChartValues& values);

    // ---- state for the replay and tests ----
    const QrPageJournal& Journal() const { return m_journal; }
    int GetPageWidth() const { return m_pageWidth; }
    int GetPageHeight() const { return m_pageHeight; }
    int GetLineHeight() const { return m_lineHeight; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    int GetPageNumber() const { return m_page; }
    const std::array<int, kColumns>& Columns() const { return m_columns; }
    const std::string& GetRunningTitle() const { return m_title; }
    const std::string& GetDateText() const { return m_date; }
    void SetDateText(std::string date) { m_date = std::move(date); }
    bool IsDialogCancelled() const { return m_bDialogCancelled; }
    // How often the printed lines step the progress box (which pumps the interface's events): at most once
    // per interval, 40 ms unless set; 0 steps it at every line. A cancel can only arrive while events are
    // pumped, so a line between two steps cannot miss one.
    void SetStepInterval(std::chrono::milliseconds interval) { m_stepInterval = interval; }

protected:
    // Room for a drawing `lines` lines high at the current line: a new page when the rest of this one is
    // too short. False (the target failed) when a page cannot hold it or a new page cannot be started.
    bool MakeRoomForLines(int lines);
    // Adds a drawing to the current page.
    void AddFigure(QrJournalFigure figure);
    // Moves below a drawing `lines` lines high: the next text starts at the left of the line after it.
    void SkipLines(int lines);

private:
    bool StartPage();
    bool EndPage() { return !m_bFailed; }
    void PrintBlock(const std::string& text);
    // Prints one line at the current position.
    void PrintLine(const std::string& line);
    void DrawPending(std::string& pending);
    int Width(const std::string& text, int style) { return m_metrics->TextWidth(text, style); }

    std::unique_ptr<QrTextMetrics> m_metrics;
    std::unique_ptr<QrPageReplay> m_replay;
    std::string m_device;
    QrPageJournal m_journal;
    std::string m_title;
    std::string m_date;
    int m_x = 0;
    int m_y = 0;
    int m_lineHeight = 0;
    int m_pageHeight = 0;
    int m_pageWidth = 0;
    int m_page = 0;
    int m_nPageLines = 0;  // body lines printed on the current page
    bool m_bPageFresh = true;
    bool m_bTitleFresh = true;
    uint8_t m_style = 0;
    std::array<int, kColumns> m_columns{};
    bool m_bStarted = false;
    bool m_bEnded = false;
    bool m_bDialogCancelled = false;
    std::chrono::milliseconds m_stepInterval{40};
    std::chrono::steady_clock::time_point m_lastStep{};
};

// Today's date as the printer's header shows it: day, month and year in the user's short-date format.
std::string QrPrinterDateText();
