// File > Print of the sample's rule report to the print-to-file destination (a PDF, the print dialog not
// shown): the rule texts, the field index and the charts reach the pages, and the command leaves the report
// settings as they were; after a run, output target 1 prints the run report.
#include <dlfcn.h>
#include <glib-object.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/wx.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

#include "app/ui/app.h"
#include "app/ui/data_format_page.h"
#include "app/ui/document.h"
#include "app/ui/input_sheet.h"
#include "app/ui/input_view.h"
#include "common/environment.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "common/ui/commands.h"
#include "common/ui/ui_services.h"
#include "engine/algorythm.h"
#include "engine/deviations_summary.h"
#include "input/input_result.h"
#include "laws/law.h"
#include "model/field_quantity.h"
#include "model/quantity_intervals.h"
#include "output/output_services.h"
#include "output/ui/print_preview_dialog.h"
#include "output/ui/printer_pages.h"
#include "output/ui/rules_print_dlg.h"
#include "reports/report_issuing.h"
#include "reports/rule_chart.h"
#include "reports/ui/record_filtering_dlg.h"
#include "reports/ui/report_issuer_wx.h"
#include "reports/ui/rule_report_frame.h"
#include "tests/reports/ui/print_chart_standin.h"
#include "tests/support/analysed_sample.h"
#include "tests/support/gui_pump.h"
#include "tests/support/modal_hook.h"
#include "tests/support/service_answers.h"
#include "tests/support/shared_services.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

using qrtest::Shell;
using qrtest::Words;

// The PDF replay, keeping the journal it wrote.
class KeepingPdfReplay : public QrPageReplay {
public:
    KeepingPdfReplay(std::string path, QrPageJournal& kept) : m_pdf(std::move(path)), m_kept(kept) {}
    QrReplayResult Replay(const QrPageJournal& journal) override {
        m_kept = journal;
        return m_pdf.Replay(journal);
    }

private:
    QrPdfReplay m_pdf;
    QrPageJournal& m_kept;
};

int GreyAt(const std::string& pgm, int x, int y) {
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    if (magic != "P5" || x < 0 || y < 0 || x >= width || y >= height) return -1;
    in.seekg(static_cast<std::streamoff>(y) * width + x, std::ios::cur);
    return in.get();
}

// The pixels of a PPM within a rectangle that are within 6 of the colour in each part.
int ColourCount(const std::string& ppm, const QrPageRect& area, QrColour colour) {
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    if (magic != "P6") return -1;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    int count = 0;
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, height); ++y)
        for (int x = std::max(area.left, 0); x < std::min(area.right, width); ++x) {
            const unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            if (std::abs(p[0] - colour.red) <= 6 && std::abs(p[1] - colour.green) <= 6 &&
                std::abs(p[2] - colour.blue) <= 6)
                ++count;
        }
    return count;
}

class PrintWindow : public ::testing::Test {
protected:
    PrintWindow() : m_sinkScope(sink) {}

    void SetUp() override {
        if (Shell("command -v pdftotext pdftoppm").empty()) GTEST_SKIP() << "poppler-utils not installed";
        std::string error;
        doc = qrtest::OpenAnalysedSample(scratch.path(), error);
        ASSERT_NE(doc, nullptr) << error;
        frame = QrFindRuleReportFrame(*doc);
        ASSERT_NE(frame, nullptr);
        pdf = (scratch.path() / "printed.pdf").string();
        replay.emplace(QrOutputServices::Of(qrtest::Services()).printerReplay,
                       [this] { return std::make_unique<KeepingPdfReplay>(pdf, journal); });
        // The stand-in chart: a black box filling its slot.
        chart.emplace(QrOutputServices::Of(qrtest::Services()).ruleChartPainter, QrBlackBoxChart(&charts));
        qrtest::ModalDialogAnswers::Get().Clear();
    }
    void TearDown() override {
        replay.reset();
        chart.reset();
        qrtest::ModalDialogAnswers::Get().Clear();
        if (doc) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }

    // The print box, when it comes, answered with "Print &Charts" ticked and OK.
    static void AnswerPrintWithCharts() {
        qrtest::ModalDialogAnswers::Get().Queue([](wxDialog* dialog) {
            auto* print = dynamic_cast<CQrRulesPrintDlg*>(dialog);
            if (!print) return static_cast<int>(wxID_CANCEL);
            dynamic_cast<wxCheckBox*>(print->FindWindow(kQrPrnCharts))->SetValue(true);
            print->OnOK();
            return static_cast<int>(wxID_OK);
        });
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
    std::optional<QrServiceValueScope<QrPrinterReplayFactory>> replay;  // the printer's pages go there
    std::optional<QrServiceValueScope<QrRuleChartPainter>> chart;

private:
    ScopedMessageSink m_sinkScope;
};

TEST_F(PrintWindow, FilePrintWritesRulesIndexAndChartsAndRestoresTheSettings) {
    CQr2InputResult& context = doc->Core().GetContext();
    context.SetSubheading("Saved heading");
    ShowInInputWindow();
    context.ReportWords()[kWordFirstRule] = 3;
    context.ReportWords()[kWordRuleEnd] = 7;
    const int32_t kindBefore = context.GetOutputTarget();
    const std::string paneText = frame->GetRulesPane()->GetReportText().GetText();

    std::string caption;
    qrtest::ModalDialogAnswers::Get().Queue([&caption](wxDialog* dialog) {
        auto* print = dynamic_cast<CQrRulesPrintDlg*>(dialog);
        if (!print) return static_cast<int>(wxID_CANCEL);
        caption = print->GetTitle().utf8_string();
        EXPECT_TRUE(print->FindWindow(kQrPrnCharts)->IsShown());
        dynamic_cast<wxCheckBox*>(print->FindWindow(kQrPrnCharts))->SetValue(true);
        dynamic_cast<wxCheckBox*>(print->FindWindow(kQrPrnFieldIndex))->SetValue(true);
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
    EXPECT_GT(checked, 3);

    // The charts: each slot of the journal drawn black on its page.
    ASSERT_GT(charts, 0) << "the sample's report draws rule charts";
    size_t page = 0;
    while (page < journal.pages.size() && journal.pages[page].charts.empty()) ++page;
    ASSERT_LT(page, journal.pages.size());
    const QrPageRect slot = journal.pages[page].charts.front().slot;
    const std::string prefix = (scratch.path() / "chart").string();
    const std::string number = std::to_string(page + 1);
    Shell("pdftoppm -r 100 -gray -f " + number + " -l " + number + " -singlefile '" + pdf + "' '" + prefix +
          "'");
    const int x = journal.paper.marginLeft + (slot.left + slot.right) / 2;
    const int y = journal.paper.marginTop + (slot.top + slot.bottom) / 2;
    EXPECT_LT(GreyAt(prefix + ".pgm", x, y), 64);
    // Pictures of the first printed page and of the page with the chart, beside the other screenshots.
    std::filesystem::create_directories("screenshots");
    Shell("pdftoppm -r 60 -png -f 1 -l 1 -singlefile '" + pdf + "' screenshots/printed_report_page1");
    Shell("pdftoppm -r 60 -png -f " + number + " -l " + number + " -singlefile '" + pdf +
          "' screenshots/printed_report_chart_page");
    EXPECT_GT(GreyAt(prefix + ".pgm", journal.paper.marginLeft + slot.left - 8, y), 192);

    // The settings are as before the command, the charts off; the field-index choice stays.
    EXPECT_EQ(context.GetOutputTarget(), kindBefore);
    EXPECT_EQ(context.GetSubheading(), "Saved heading");
    EXPECT_EQ(context.ReportWords()[kWordFirstRule], 3);
    EXPECT_EQ(context.ReportWords()[kWordRuleEnd], 7);
    EXPECT_EQ(context.ReportWords()[kWordCharts], 0);
    EXPECT_EQ(context.ReportWords()[kWordFieldIndex], 1);
    EXPECT_FALSE(doc->Core().IsBusy());
    EXPECT_TRUE(sink.Messages().empty());
}

// "Print &Charts" with the program's own chart layout: every if-then rule and every charted formula rule
// gets a chart with its bars on the page, and a formula rule's chart plots its records.
TEST_F(PrintWindow, PrintedChartsDrawTheirBarsAndTheRecordsOfAFormulaRule) {
    QrServiceValueScope<QrRuleChartPainter> layout(
        QrOutputServices::Of(qrtest::Services()).ruleChartPainter, QrDrawPrintedRuleChart);
    AnswerPrintWithCharts();
    wxCommandEvent print(wxEVT_MENU, qrcmd::WxId(qrcmd::kFilePrint));
    ASSERT_TRUE(doc->ProcessEvent(print));
    qrtest::PumpEvents(50);
    ASSERT_TRUE(std::filesystem::exists(pdf));

    // The first chart of an if-then rule and of a formula rule, with their pages.
    const CQrAlgorythm* results = doc->Core().GetResults();
    size_t ifThenPage = 0, formulaPage = 0;
    const QrJournalChart *ifThen = nullptr, *formula = nullptr;
    for (size_t p = 0; p < journal.pages.size(); ++p)
        for (const QrJournalChart& chart : journal.pages[p].charts) {
            const uint16_t type = chart.chart.GetLaw() ? chart.chart.GetLaw()->GetType() : 0;
            if (type >= 33 && type <= 36) {
                if (!formula) formula = &chart, formulaPage = p;
            } else if (!ifThen) {
                ifThen = &chart, ifThenPage = p;
            }
        }
    ASSERT_NE(ifThen, nullptr) << "every if-then rule has its chart";
    ASSERT_GT(results->GetIfThenRuleCount(), 0);
    ASSERT_NE(formula, nullptr) << "the sample's formula rules have charts";
    EXPECT_FALSE(formula->values.y.empty());
    EXPECT_EQ(formula->values.x.size(), formula->values.y.size());

    // At 100 dots an inch a page unit is a pixel.
    const auto render = [&](size_t page, const std::string& name) {
        const std::string prefix = (scratch.path() / name).string();
        const std::string number = std::to_string(page + 1);
        Shell("pdftoppm -r 100 -f " + number + " -l " + number + " -singlefile '" + pdf + "' '" + prefix +
              "'");
        return prefix + ".ppm";
    };
    const auto area = [&](const QrJournalChart& chart) {
        return QrPageRect{
            journal.paper.marginLeft + chart.slot.left, journal.paper.marginTop + chart.slot.top,
            journal.paper.marginLeft + chart.slot.right, journal.paper.marginTop + chart.slot.bottom};
    };
    const std::string ifThenPicture = render(ifThenPage, "ifthen");
    EXPECT_GT(ColourCount(ifThenPicture, area(*ifThen), kQrChartIfBar) +
                  ColourCount(ifThenPicture, area(*ifThen), kQrChartThenBar),
              50);
    const std::string formulaPicture = render(formulaPage, "formula");
    EXPECT_GT(ColourCount(formulaPicture, area(*formula), kQrChartPoint), 10) << "the records' points";
    // The page of the printed formula chart, for looking at.
    std::filesystem::create_directories("screenshots");
    const std::string number = std::to_string(formulaPage + 1);
    Shell("pdftoppm -r 80 -png -f " + number + " -l " + number + " -singlefile '" + pdf +
          "' screenshots/printed_rule_chart_page");
}

// The files named preview* in GLib's temporary folder (where the toolkit's previewer writes its PDF).
size_t PreviewFiles() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(g_get_tmp_dir()))
        count += entry.path().filename().string().rfind("preview", 0) == 0 ? 1 : 0;
    return count;
}

// The print dialog of the toolkit while it is open (null otherwise).
GObject* OpenGtkPrintDialog() {
    using ListFn = GList* (*)();
    const auto list = reinterpret_cast<ListFn>(dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
    GObject* found = nullptr;
    GList* windows = list ? list() : nullptr;
    for (GList* w = windows; w; w = w->next)
        if (std::string(G_OBJECT_TYPE_NAME(w->data)) == "GtkPrintUnixDialog") found = G_OBJECT(w->data);
    g_list_free(windows);
    return found;
}

// Preview in the toolkit's print dialog shows the pages in the program's preview window, page by page,
// and leaves no file behind.
TEST_F(PrintWindow, ThePrintDialogsPreviewShowsThePagesAndLeavesNoFile) {
    replay.reset();
    const size_t filesBefore = PreviewFiles();
    bool dialogSeen = false;
    wxTimer preview;
    preview.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GObject* dialog = OpenGtkPrintDialog();
        if (!dialog || dialogSeen) return;
        dialogSeen = true;
        using ResponseFn = void (*)(gpointer, int);
        const auto respond = reinterpret_cast<ResponseFn>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
        ASSERT_NE(respond, nullptr);
        respond(dialog, -10);  // the dialog's Print Preview button
    });
    qrtest::ModalDialogAnswers::Get().Queue([](wxDialog* dialog) {
        auto* print = dynamic_cast<CQrRulesPrintDlg*>(dialog);
        if (!print) return static_cast<int>(wxID_CANCEL);
        print->OnOK();
        return static_cast<int>(wxID_OK);
    });
    // The toolkit's print dialog is shown for real; the timer presses its Preview.
    qrtest::ModalDialogAnswers::Get().Queue([&preview](wxDialog*) {
        preview.Start(100);
        return static_cast<int>(wxID_NONE);
    });
    size_t pagesSeen = 0, afterNext = 0;
    std::string title;
    qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
        title = dialog->GetTitle().utf8_string();
        if (dialog != QrOpenJournalPreview()) return static_cast<int>(wxID_CANCEL);
        pagesSeen = QrJournalPreviewPage() + 1;
        dialog->Show();
        qrtest::PumpEvents(40);
        QrApp()->TakeRequestedScreenshot("print_preview", dialog);
        auto* next = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_FORWARD));
        wxCommandEvent click(wxEVT_BUTTON, wxID_FORWARD);
        click.SetEventObject(next);
        next->ProcessWindowEvent(click);
        afterNext = QrJournalPreviewPage();
        dialog->Hide();
        return static_cast<int>(wxID_CLOSE);
    });
    wxCommandEvent print(wxEVT_MENU, qrcmd::WxId(qrcmd::kFilePrint));
    ASSERT_TRUE(doc->ProcessEvent(print));
    qrtest::PumpEvents(50);
    preview.Stop();
    if (!dialogSeen) GTEST_SKIP() << "the toolkit's print dialog did not open here";
    EXPECT_EQ("Print Preview", title);
    EXPECT_EQ(1u, pagesSeen);
    EXPECT_EQ(1u, afterNext) << "Next shows the second page";
    EXPECT_EQ(filesBefore, PreviewFiles());
    EXPECT_TRUE(sink.Boxes().empty()) << sink.Boxes().front().text;
}

TEST_F(PrintWindow, CancelPrintsNothingAndAFailedReplayTellsTheUser) {
    CQr2InputResult& context = doc->Core().GetContext();
    context.SetSubheading("Kept");
    ShowInInputWindow();
    qrtest::ModalDialogAnswers::Get().Queue([](wxDialog*) { return static_cast<int>(wxID_CANCEL); });
    ASSERT_EQ(QrPrintReports(*doc), 0);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_EQ(context.GetSubheading(), "Kept");

    // A PDF path that cannot be written: "The printing was not completed.".
    replay.reset();
    replay.emplace(QrOutputServices::Of(qrtest::Services()).printerReplay,
                   [] { return std::make_unique<QrPdfReplay>("/nonexistent-folder/x.pdf"); });
    qrtest::ModalDialogAnswers::Get().Queue([](wxDialog* dialog) {
        if (auto* print = dynamic_cast<CQrRulesPrintDlg*>(dialog)) print->OnOK();
        return static_cast<int>(wxID_OK);
    });
    QrPrintReports(*doc);
    bool told = false;
    for (const auto& message : sink.Messages())
        told = told || message.text == "The printing was not completed.";
    EXPECT_TRUE(told);
    EXPECT_EQ(context.GetSubheading(), "Kept");
    EXPECT_EQ(context.ReportWords()[kWordCharts], 0);
}

// File > Print of the rule report, through the main window as Ctrl+P sends it, to an RTF file: the box opens
// with room for its buttons, the file is written and the next box opens on "RTF File" with that file's name,
// though the command puts the document's output target back; its OK asks before it replaces that file. The
// document opened again opens its box on the target its settings hold, with the file they hold.
TEST_F(PrintWindow, ThePrintBoxOpensOnTheRtfFileAcceptedLast) {
    const std::string rtf = (scratch.path() / "rules.rtf").string();
    frame->Activate();
    qrtest::PumpEvents(50);
    const auto ctrlP = [] {
        wxCommandEvent print(wxEVT_MENU, qrcmd::WxId(qrcmd::kFilePrint));
        CQrApp::GetMainFrame()->GetEventHandler()->ProcessEvent(print);
        qrtest::PumpEvents(50);
    };
    struct Shown {
        std::string target, file;
        bool fileShown = false;
        bool chartsOn = true;  // the charts box enabled or ticked
    };
    const auto look = [](CQrRulesPrintDlg* print) {
        auto* charts = dynamic_cast<wxCheckBox*>(print->FindWindow(kQrPrnCharts));
        return Shown{print->TargetChoice()->GetStringSelection().utf8_string(),
                     print->FileNameEdit()->GetValue().utf8_string(), print->FileNameEdit()->IsShown(),
                     charts->IsEnabled() || charts->GetValue()};
    };
    qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
        auto* print = dynamic_cast<CQrRulesPrintDlg*>(dialog);
        if (!print) return static_cast<int>(wxID_CANCEL);
        // The box as it is about to be shown: its buttons have their height (GTK complains of a button
        // given less than its frame).
        for (int id : {wxID_OK, wxID_CANCEL}) {
            wxWindow* button = print->FindWindow(id);
            EXPECT_GE(button->GetSize().y, button->GetBestSize().y) << button->GetLabel();
        }
        print->FileNameEdit()->ChangeValue(rtf);
        print->TargetChoice()->SetStringSelection("RTF File");
        print->OnTargetChanged();
        print->OnOK();
        return static_cast<int>(wxID_OK);
    });
    ctrlP();
    ASSERT_TRUE(std::filesystem::exists(rtf));
    EXPECT_EQ(doc->Core().GetContext().GetOutputTarget(), 0) << "the command puts the output target back";

    for (int again = 0; again < 2; ++again) {
        Shown shown;
        qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
            auto* print = dynamic_cast<CQrRulesPrintDlg*>(dialog);
            if (!print) return static_cast<int>(wxID_CANCEL);
            shown = look(print);
            // The second time it is accepted as it opened.
            if (again == 0) return static_cast<int>(wxID_CANCEL);
            print->OnOK();
            return static_cast<int>(wxID_OK);
        });
        std::filesystem::remove(rtf);
        ctrlP();
        EXPECT_EQ(shown.target, "RTF File");
        EXPECT_EQ(shown.file, rtf);
        EXPECT_TRUE(shown.fileShown);
        EXPECT_FALSE(shown.chartsOn) << "an RTF file gets no charts";
        EXPECT_EQ(std::filesystem::exists(rtf), again == 1);
    }

    // The box opens on that file, which now exists: typed nowhere in this box and asked about by no chooser,
    // it is asked about before it is replaced; No (the recording sink's default) keeps the box open and the
    // file's bytes.
    {
        const std::string before = qrtest::ReadFile(rtf);
        bool accepted = true;
        sink.Clear();
        qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
            auto* print = dynamic_cast<CQrRulesPrintDlg*>(dialog);
            if (!print) return static_cast<int>(wxID_CANCEL);
            EXPECT_EQ(print->FileNameEdit()->GetValue().utf8_string(), rtf);
            print->OnOK();
            accepted = print->GetReturnCode() == wxID_OK;
            return static_cast<int>(wxID_CANCEL);
        });
        ctrlP();
        EXPECT_FALSE(accepted) << "the box closed over the existing file";
        ASSERT_EQ(1u, sink.Boxes().size());
        EXPECT_NE(std::string::npos, sink.Boxes()[0].text.find("\"" + rtf + "\" already exists"))
            << sink.Boxes()[0].text;
        EXPECT_EQ(before, qrtest::ReadFile(rtf));
    }

    // Opened again: the box opens on what the document's settings hold (the printer: no file target).
    const std::string path = doc->GetFilename().utf8_string();
    const auto reopen = [&] {
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents(50);
        doc = QrApp()->OpenDocumentFile(path);
        ASSERT_NE(doc, nullptr);
        qrtest::PumpEvents(50);
        frame = QrFindRuleReportFrame(*doc);
        ASSERT_NE(frame, nullptr);
        frame->Activate();
        qrtest::PumpEvents(50);
    };
    doc->Modify(false);
    reopen();
    if (HasFatalFailure()) return;
    const int stored = doc->Core().GetContext().GetOutputTarget();
    Shown shown;
    qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
        if (auto* print = dynamic_cast<CQrRulesPrintDlg*>(dialog)) shown = look(print);
        return static_cast<int>(wxID_CANCEL);
    });
    ctrlP();
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(shown.target, "Printer ");
    EXPECT_FALSE(shown.fileShown);

    // An RTF file chosen as the output target on the Data Format page and saved with the document: after a
    // restart the box opens on that file.
    const std::string kept = (scratch.path() / "kept.rtf").string();
    auto* input = wxDynamicCast(doc->FindView(wxCLASSINFO(CQrInputView)), CQrInputView);
    ASSERT_NE(input, nullptr);
    qrtest::Answer(QrUiServices::Process().reportFile,
                   [&](int, const std::string&, const std::string&) { return kept; });
    input->GetSheet()->ShowPage(CQrTabbedDialog::DataFormatPage);
    qrtest::PumpEvents();
    wxChoice* target = input->GetSheet()->GetDataFormatPage()->GetTargetChoice();
    target->SetStringSelection("RTF File");
    wxCommandEvent choose(wxEVT_CHOICE, target->GetId());
    choose.SetInt(target->GetSelection());
    choose.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(choose);
    ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(path)));
    reopen();
    if (HasFatalFailure()) return;
    shown = {};
    qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
        if (auto* print = dynamic_cast<CQrRulesPrintDlg*>(dialog)) shown = look(print);
        return static_cast<int>(wxID_CANCEL);
    });
    ctrlP();
    EXPECT_EQ(shown.target, "RTF File");
    EXPECT_EQ(shown.file, kept);
    EXPECT_TRUE(shown.fileShown);
}

// What the document's fields hold: every field's classes as the Overview lists them and every numeric
// field's intervals with their bounds and the values seen.
std::vector<std::string> FieldClasses(CQr2InputResult& context) {
    std::vector<std::string> lines;
    for (int f = 0; f < context.GetFieldCount(); ++f) {
        const CQrField* field = context.GetFieldAt(f);
        if (!field) continue;
        const uint32_t classes = field->GetClassCount(context);
        for (uint32_t i = 0; i < classes; ++i) {
            uint32_t count = 0;
            std::string text;
            field->GetClassLine(context, static_cast<int>(i), count, text, true);
            lines.push_back(field->GetName() + ": " + text + " " + std::to_string(count));
        }
        if (const auto* numbers = dynamic_cast<const CQrQuantityField*>(field);
            numbers && numbers->GetIntervals())
            for (int i = 0; i < numbers->GetIntervals()->GetCount(); ++i) {
                const CQuantityIntervals::Interval& interval = numbers->GetIntervals()->GetInterval(i);
                std::ostringstream line;
                line << field->GetName() << " #" << i << ": " << numbers->GetIntervalText(i) << " up to "
                     << interval.upper << ", " << interval.smallest << " .. " << interval.largest << " ("
                     << interval.count << ")";
                lines.push_back(line.str());
            }
    }
    return lines;
}

// The printed charts of a document opened from its file (the formula rules' charts read its records), then
// the deviations filtered by a number field and by a text field: the fields keep the classes and intervals
// of the results, each filtered deviation names an interval that holds its records, and the document saved
// next opens with the same classes, in the application and in the driver.
TEST_F(PrintWindow, PrintedChartsLeaveTheIntervalsOfTheResultsAndTheirSavedDocument) {
    CQr2InputResult& context = doc->Core().GetContext();
    const std::vector<std::string> before = FieldClasses(context);
    ASSERT_FALSE(before.empty());
    frame->Activate();
    qrtest::PumpEvents(50);
    AnswerPrintWithCharts();
    wxCommandEvent print(wxEVT_MENU, qrcmd::WxId(qrcmd::kFilePrint));
    CQrApp::GetMainFrame()->GetEventHandler()->ProcessEvent(print);
    qrtest::PumpEvents(50);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    bool formulaCharted = false;
    for (const QrJournalPage& page : journal.pages)
        for (const QrJournalChart& chart : page.charts)
            formulaCharted = formulaCharted || !chart.values.y.empty();
    EXPECT_TRUE(formulaCharted) << "a formula rule's chart reads the records' values";
    EXPECT_EQ(FieldClasses(context), before) << "the print";

    for (const auto& [field, operation, value] : {std::tuple{"Salary", "is more than", "30000"},
                                                  std::tuple{"Department", "is equal to", "Research"}}) {
        SCOPED_TRACE(field);
        doc->RecordFiltering([&](CQrSelectRecordsDlg& dialog) {
            dialog.EditCell(0, 0, field);
            dialog.EditCell(0, 1, operation);
            dialog.EditCell(0, 2, value);
            return true;
        });
        qrtest::PumpEvents(50);
        const CQrDeviationsSummary& filtered = doc->Core().GetResults()->GetFilteredSummary();
        EXPECT_GT(filtered.GetSize(), 0);
        for (int i = 0; i < filtered.GetSize(); ++i) {
            const auto* numbers =
                dynamic_cast<const CQrQuantityField*>(context.GetFieldAt(filtered[i].field));
            if (!numbers || !numbers->GetIntervals()) continue;
            ASSERT_LT(filtered[i].value, numbers->GetIntervals()->GetCount());
            const CQuantityIntervals::Interval& interval =
                numbers->GetIntervals()->GetInterval(filtered[i].value);
            EXPECT_LE(interval.smallest, interval.largest) << "record " << filtered[i].recordNumber << ": "
                                                           << numbers->GetIntervalText(filtered[i].value);
        }
        EXPECT_EQ(FieldClasses(context), before);
    }

    wxCommandEvent save(wxEVT_MENU, qrcmd::WxId(qrcmd::kFileSave));
    CQrApp::GetMainFrame()->GetEventHandler()->ProcessEvent(save);
    qrtest::PumpEvents(50);
    EXPECT_FALSE(doc->IsModified());
    const std::string path = doc->GetFilename().utf8_string();
    QrDriverOptions options;
    options.overviewOnly = true;
    const QrDriverResult opened = QrRunDriver(path, nullptr, options);
    QrEnvironment::Process().profile.Set(&QrApp()->GetProfile());
    EXPECT_EQ(opened.exitCode, 0) << opened.error;
    QrApp()->GetDocManager()->CloseDocuments(true);
    qrtest::PumpEvents(50);
    sink.Clear();
    doc = QrApp()->OpenDocumentFile(path);
    ASSERT_NE(doc, nullptr);
    qrtest::PumpEvents(50);
    ASSERT_TRUE(doc->Core().HasResults());
    EXPECT_EQ(FieldClasses(doc->Core().GetContext()), before) << "the saved document";
    EXPECT_TRUE(sink.Boxes().empty()) << sink.Boxes().front().text;
}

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
