// File > Print of the sample's rule report to the print-to-file destination (a PDF, the print dialog not
// shown): the rule texts, the field index and the charts reach the pages, and the command leaves the report
// settings as they were; after a run, output target 1 prints the run report.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/wx.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "analysed_sample.h"
#include "app/report_issuing.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/input_view.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/ui/commands.h"
#include "input/input_result.h"
#include "modal_hook.h"
#include "output/ui/printer_pages.h"
#include "output/ui/rules_print_dlg.h"
#include "print_chart_standin.h"
#include "reports/ui/report_issuer_wx.h"
#include "reports/ui/rule_report_frame.h"
#include "tests/support/gui_pump.h"
#include "tests/support/test_support.h"

namespace {

using qrtest::Shell;
using qrtest::Words;

// The PDF replay, keeping the journal it wrote.
class KeepingPdfReplay : public QrPageReplay {
public:
    // The journal is held by reference because whoever calls the factory owns this object; the
    // fixture's journal outlives it and can still be read once printing has ended.
    KeepingPdfReplay(std::string path, QrPageJournal& kept) : m_pdf(std::move(path)), m_kept(kept) {}
    QrReplayResult Replay(const QrPageJournal& journal) override {
        // The copy is taken before the PDF is written, so the journal is there to inspect even
        // when writing fails. Each further print overwrites it.
        m_kept = journal;
        return m_pdf.Replay(journal);
    }

private:
    QrPdfReplay m_pdf;
    QrPageJournal& m_kept;
};

// Grey value of one pixel in a binary PGM file, 0 for black up to 255 for white. The result is -1
// when the file is no P5 image or the point lies outside it.
int GreyAt(const std::string& pgm, int x, int y) {
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    // Reading the numbers stops in front of the single whitespace that ends the header. It has to
    // be consumed, or each pixel would be read one byte early.
    in.get();
    if (magic != "P5" || x < 0 || y < 0 || x >= width || y >= height) return -1;
    // Rows follow each other from the top, one byte a pixel: at width 850, the point x 100, y 2
    // lies 2 * 850 + 100 = 1800 bytes on.
    in.seekg(static_cast<std::streamoff>(y) * width + x, std::ios::cur);
    return in.get();
}

class PrintWindow : public ::testing::Test {
protected:
    PrintWindow() : m_sinkScope(sink) {}

    void SetUp() override {
        // A skip here leaves doc null and the test body does not run, but TearDown still does.
        if (Shell("command -v pdftotext pdftoppm").empty()) GTEST_SKIP() << "poppler-utils not installed";
        std::string error;
        doc = qrtest::OpenAnalysedSample(scratch.path(), error);
        ASSERT_NE(doc, nullptr) << error;
        frame = QrFindRuleReportFrame(*doc);
        ASSERT_NE(frame, nullptr);
        pdf = (scratch.path() / "printed.pdf").string();
        // The lambda reads the path and the journal from the fixture when a print asks for a
        // replay, so it must not stay installed after the fixture is gone.
        QrSetPrinterReplayFactory([this] { return std::make_unique<KeepingPdfReplay>(pdf, journal); });
        // The stand-in chart: a black box filling its slot.
        QrInstallBlackBoxChart(&charts);
        qrtest::ModalDialogAnswers::Get().Clear();
    }
    void TearDown() override {
        // Both hooks outlive a single test and point into this fixture, so they are taken out
        // first.
        QrSetPrinterReplayFactory(nullptr);
        QrSetRuleChartPainter(nullptr);
        qrtest::ModalDialogAnswers::Get().Clear();
        // The tests change settings; with the mark removed, closing finds no unsaved changes to
        // ask about.
        if (doc) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }

    // The heading set in the context shows in the input window, as if typed there: a print command first
    // stores the input window's settings.
    void ShowInInputWindow() {
        if (auto* input = wxDynamicCast(doc->FindView(wxCLASSINFO(CQrInputView)), CQrInputView))
            input->ShowSettings(doc->Core().GetContext());
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    CQrDocument* doc = nullptr;
    CQrResultsSplitFrame* frame = nullptr;
    std::string pdf;
    QrPageJournal journal;
    int charts = 0;

private:
    // Declared after the sink, so it is built later and destroyed earlier: the sink exists for as
    // long as it is installed.
    ScopedMessageSink m_sinkScope;
};

TEST_F(PrintWindow, FilePrintWritesRulesIndexAndChartsAndRestoresTheSettings) {
    CQr2InputResult& context = doc->Core().GetContext();
    context.SetSubheading("Saved heading");
    ShowInInputWindow();
    // The values 3 and 7 are markers, written straight into the context after the input window was
    // filled, and looked for again once the command has ended.
    context.ReportWords()[kWordFirstRule] = 3;
    context.ReportWords()[kWordRuleEnd] = 7;
    const int32_t kindBefore = context.GetOutputTarget();
    const std::string paneText = frame->GetRulesPane()->GetReportText().GetText();

    std::string caption;
    // Queued before the command is sent, because the dialog opens and is answered while the event
    // is being processed. A dialog of another type is cancelled, which leaves the caption empty
    // and fails the check below.
    qrtest::ModalDialogAnswers::Get().Queue([&caption](wxDialog* dialog) {
        auto* print = dynamic_cast<CQrRulesPrintDlg*>(dialog);
        if (!print) return static_cast<int>(wxID_CANCEL);
        caption = print->GetTitle().utf8_string();
        EXPECT_TRUE(print->FindWindow(kQrPrnCharts)->IsShown());
        dynamic_cast<wxCheckBox*>(print->FindWindow(kQrPrnCharts))->SetValue(true);
        dynamic_cast<wxCheckBox*>(print->FindWindow(kQrPrnFieldIndex))->SetValue(true);
        // Returning wxID_OK only supplies the result of the modal call, so the dialog's own OK
        // handling is called here, after the boxes are ticked.
        print->OnOK();
        return static_cast<int>(wxID_OK);
    });
    wxCommandEvent print(wxEVT_MENU, qrcmd::WxId(qrcmd::kFilePrint));
    ASSERT_TRUE(doc->ProcessEvent(print));
    qrtest::PumpEvents(50);

    EXPECT_EQ(caption.rfind("Print ", 0), 0u) << caption;
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_LT(std::filesystem::file_size(pdf), 20u * 1024 * 1024);
    const std::string text = Words(Shell("pdftotext -layout '" + pdf + "' -"));
    EXPECT_NE(text.find("FIELD INDEX"), std::string::npos);
    // The words of the rules pane's first lines are printed.
    std::istringstream lines(paneText);
    std::string line;
    int checked = 0;
    // At most one word a line is looked up: the first with six or more bytes and no control
    // character from 1 to 7. From "IF Department is Sales" that is "Department". Lines without
    // such a word do not count.
    while (std::getline(lines, line) && checked < 8) {
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            if (word.size() < 6 || word.find_first_of("\x01\x02\x03\x04\x05\x06\x07") != std::string::npos)
                continue;
            EXPECT_NE(text.find(word), std::string::npos) << word;
            ++checked;
            break;
        }
    }
    // Guards against a pane text that is nearly empty, with which the loop would pass without
    // comparing anything.
    EXPECT_GT(checked, 3);

    // The charts: each slot of the journal drawn black on its page.
    ASSERT_GT(charts, 0) << "the sample's report draws rule charts";
    size_t page = 0;
    while (page < journal.pages.size() && journal.pages[page].charts.empty()) ++page;
    ASSERT_LT(page, journal.pages.size());
    const QrPageRect slot = journal.pages[page].charts.front().slot;
    const std::string prefix = (scratch.path() / "chart").string();
    // Journal pages count from 0 and pdftoppm's from 1, so index 2 is page "3".
    const std::string number = std::to_string(page + 1);
    // Slots and margins are used below as pixel positions without scaling, which holds only while
    // the picture has 100 pixels an inch. With -singlefile the output name carries no page number.
    Shell("pdftoppm -r 100 -gray -f " + number + " -l " + number + " -singlefile '" + pdf + "' '" + prefix +
          "'");
    // Slots are relative to the margins: with a margin of 50 and a slot from 100 to 300, the
    // centre is at 50 + 200 = 250.
    const int x = journal.paper.marginLeft + (slot.left + slot.right) / 2;
    const int y = journal.paper.marginTop + (slot.top + slot.bottom) / 2;
    EXPECT_LT(GreyAt(prefix + ".pgm", x, y), 64);
    // Pictures of the first printed page and of the page with the chart, beside the other screenshots.
    std::filesystem::create_directories("screenshots");
    Shell("pdftoppm -r 60 -png -f 1 -l 1 -singlefile '" + pdf + "' screenshots/printed_report_page1");
    Shell("pdftoppm -r 60 -png -f " + number + " -l " + number + " -singlefile '" + pdf +
          "' screenshots/printed_report_chart_page");
    // Eight pixels left of the slot the paper must still be light, so the dark centre comes from
    // the chart and not from a dark page.
    EXPECT_GT(GreyAt(prefix + ".pgm", journal.paper.marginLeft + slot.left - 8, y), 192);

    // The settings are as before the command, the charts off; the field-index choice stays.
    EXPECT_EQ(context.GetOutputTarget(), kindBefore);
    EXPECT_EQ(context.GetSubheading(), "Saved heading");
    EXPECT_EQ(context.ReportWords()[kWordFirstRule], 3);
    EXPECT_EQ(context.ReportWords()[kWordRuleEnd], 7);
    // The dialog ticked both boxes, yet only the field index is expected to persist.
    EXPECT_EQ(context.ReportWords()[kWordCharts], 0);
    EXPECT_EQ(context.ReportWords()[kWordFieldIndex], 1);
    EXPECT_FALSE(doc->Core().IsBusy());
    EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(PrintWindow, CancelPrintsNothingAndAFailedReplayTellsTheUser) {
    CQr2InputResult& context = doc->Core().GetContext();
    context.SetSubheading("Kept");
    ShowInInputWindow();
    qrtest::ModalDialogAnswers::Get().Queue([](wxDialog*) { return static_cast<int>(wxID_CANCEL); });
    // Called directly instead of through the menu event, so that the returned 0 can be checked.
    ASSERT_EQ(QrPrintReports(*doc), 0);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(context.GetSubheading(), "Kept");

    // A PDF path that cannot be written: "The printing was not completed.".
    QrSetPrinterReplayFactory([] { return std::make_unique<QrPdfReplay>("/nonexistent-folder/x.pdf"); });
    qrtest::ModalDialogAnswers::Get().Queue([](wxDialog* dialog) {
        if (auto* print = dynamic_cast<CQrRulesPrintDlg*>(dialog)) print->OnOK();
        return static_cast<int>(wxID_OK);
    });
    QrPrintReports(*doc);
    bool told = false;
    // The whole list is searched, so other messages before or after do not matter.
    for (const auto& message : sink.Messages())
        told = told || message.text == "The printing was not completed.";
    EXPECT_TRUE(told);
    EXPECT_EQ(context.GetSubheading(), "Kept");
    EXPECT_EQ(context.ReportWords()[kWordCharts], 0);
}

// No dialog answer is queued here; the print is started by issuing the reports of the already
// analysed sample.
TEST_F(PrintWindow, OutputTargetOnePrintsAfterARun) {
    CQr2InputResult& context = doc->Core().GetContext();
    context.SetOutputTarget(1);
    context.SetPrintRuleReport(1);
    QrIssueReports(*doc, true);
    qrtest::PumpEvents(50);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_GE(journal.pages.size(), 1u);
    EXPECT_NE(Shell("pdftotext -layout -f 1 -l 1 '" + pdf + "' -").find("Page No.1"), std::string::npos);
}

}  // namespace
