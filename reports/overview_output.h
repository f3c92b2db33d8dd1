// The Overview's printed and written forms: the Print command of the Overview window after its dialog
// (the range of fields, the report settings), and the output of a range of fields to the printer (each
// field's bar graph under its block), a text file, an RTF file or the results database.
//
// CQrTrendRptToPrinter and CQrTrendRptToRTF are the Overview's own targets; CQrOverviewOutput writes the
// report through them. It is headless: the printer target and the progress box come from virtual steps
// that the window side (reports/ui/overview_print.h) provides; here no printer exists (the output ends
// quietly) and the progress box stays hidden.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/output_target.h"
#include "reports/report_issuing.h"
#include "output/print_printer.h"
#include "output/print_rtffile.h"
#include "reports/overview_graph.h"
#include "reports/overview_model.h"

class CQr2InputResult;
class CQrPrintPercentModel;
struct QrPrintDialogValues;

// The printer target of the Overview: the printer's text, and under a field's block its bar graph,
// drawn in device pixels of a printer of the set resolution (600 pixels per inch unless set). The bars
// are numbered from 1 on, continuing from field to field like the class lines.
class CQrTrendRptToPrinter : public CQrPrintToPrinter {
public:
    static constexpr int kGraphLines = 5;

    using CQrPrintToPrinter::CQrPrintToPrinter;

    // Draws the field's graph (the data prepared for it, its classes in the sorter's order) at the current
    // line: five line heights, on a new page when the rest of this one is too short. False when the
    // target has failed or no page can take the graph.
    int PrintFieldGraph(const CQrTrendGraphData& data, const CQrTrendRptSorter& classes);

    void SetDeviceResolution(int pixelsPerInch) {
        m_nPixelsPerInch = pixelsPerInch > 0 ? pixelsPerInch : 600;
    }
    int GetDeviceResolution() const { return m_nPixelsPerInch; }
    // The number the next bar gets.
    int GetBarNumber() const { return m_nBar; }
    // The graphs printed so far, in order.
    const std::vector<QrPaperGraph>& Graphs() const { return m_graphs; }

private:
    int m_nPixelsPerInch = 600;
    int m_nBar = 1;
    std::vector<QrPaperGraph> m_graphs;
};

// The RTF file of the Overview: one document for the whole report, however many field blocks it holds.
// The header is written when the output begins and the document closed ("\par }") when it ends; the
// blocks' own document start and end do nothing.
class CQrTrendRptToRTF : public CQrPrintToRulesRTFFile {
public:
    using CQrPrintToRulesRTFFile::CQrPrintToRulesRTFFile;

    int BeginOutput() override;
    int EndOutput() override;
    void BeginDocument() override {}
    void EndDocument() override {}
};

// The fields [first, last) of the order that a range of the dialog names: 0 the current screen (the
// field at the position), 1 all of them, 2 from..to (1-based, clamped to the order).
struct QrOverviewRange {
    int first = 0;
    int last = 0;
    bool IsEmpty() const { return first >= last; }
};
QrOverviewRange QrOverviewRangeOf(int range, int position, int count, int from = 1, int to = 0);

// The report settings as a document without results has them: first item 0, last item -1, introduction
// on, charts off, field index on. The Overview keeps its charts choice in the introduction setting.
void QrResetReportSettings(CQr2InputResult& context);

// ---- the results database's Overview tables ----

// The saved query "QRQ Overview", byte for byte.
extern const char kQrOverviewQueryName[];
extern const char kQrOverviewQueryText[];

// A row of "QR Trend Fields": TF_ID, TF_Name, Prediction Power.
struct QrTrendFieldRow {
    int32_t id = 0;
    std::string name;
    int32_t level = 0;
    friend bool operator==(const QrTrendFieldRow&, const QrTrendFieldRow&) = default;
};
// A row of "QR Trends": T_ID, TF_ID, T_Value, Probability, Cases.
struct QrTrendRow {
    int64_t id = 0;
    int32_t fieldId = 0;
    std::string value;
    double probability = 0;
    int32_t cases = 0;
    friend bool operator==(const QrTrendRow&, const QrTrendRow&) = default;
};

// The text cut to the first `characters` code points of a Text column (never inside a character).
std::string QrCutToColumn(const std::string& text, size_t characters = 50);
// One row per participating field in list order: TF_ID = list position + 1, its name (cut to the column),
// its level of uniformity.
std::vector<QrTrendFieldRow> QrOverviewFieldRows(const CQrOverviewSource& source);
// One row per class of each participating field at list position j, classes unsorted: T_ID = j + c x F
// (F the number of fields of the list), TF_ID = j + 1, the class text (one blank when empty; cut to the
// column), count / N, the count (2147483647 when above it).
std::vector<QrTrendRow> QrOverviewTrendRows(const CQrOverviewSource& source);

class CQrOverviewOutput {
public:
    CQrOverviewOutput(CQr2InputResult& context, const CQrOverviewSource& source);
    virtual ~CQrOverviewOutput();
    CQrOverviewOutput(const CQrOverviewOutput&) = delete;
    CQrOverviewOutput& operator=(const CQrOverviewOutput&) = delete;

    // After the dialog's OK: the report settings reset, the range of `fields` (the index pane's order) at
    // `position`, then the output with the dialog's target, file name, heading and charts choice. An empty
    // range shows "Quarnel did not find anything to print." and writes nothing. Non-zero when written.
    int Print(const QrPrintDialogValues& values, int position, const std::vector<int>& fields,
              int classSortChoice);

    // Positions first to last - 1 of `fields` through the target of the code; the classes of each field
    // in the order of the key classSortChoice + 3. Non-zero when written whole.
    int Write(int targetCode, int first, int last, const std::vector<int>& fields, int classSortChoice,
              const std::string& fileName, const std::string& heading);

    CQrDocPrintContext& PrintContext() { return m_print; }

protected:
    // The printer target (null: no printer, the output ends quietly).
    virtual std::unique_ptr<CQrTrendRptToPrinter> MakePrinterTarget() { return nullptr; }
    // The print box lent to the writers for `items` class lines.
    virtual std::unique_ptr<CQrPrintPercentModel> MakeProgressBox(int32_t items, int32_t fields);
    // The results database (codes 4 and 5): the Overview's tables and query written into the file.
    virtual int ExportToDatabase(const std::string& fileName);

private:
    int WriteThrough(CQrPrintInfo& target, CQrTrendRptToPrinter* printer, int first, int last,
                     const std::vector<int>& fields, int classSortChoice, const std::string& heading);

    CQr2InputResult& m_context;
    const CQrOverviewSource& m_source;
    CQrDocPrintContext m_print;
};
