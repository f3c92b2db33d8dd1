// The number and date settings of the Data Format page, typed and clicked as a user does, are the
// document's: its rule, deviation and record windows, its printed pages (a PDF through the print-to-file
// destination), the text file a run writes and the deviation and Overview windows' File > Print all show
// its decimals and characters, as the driver writes its reports with its options, and a document opened
// later keeps its own settings.
#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "app/input_commands.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/input_sheet.h"
#include "app/ui/input_view.h"
#include "app/ui/data_format_page.h"
#include "common/message_sink.h"
#include "common/services.h"
#include "common/ui/commands.h"
#include "common/intl.h"
#include "common/ui/ui_services.h"
#include "input/input_result.h"
#include "model/field.h"
#include "output/output_services.h"
#include "output/ui/new_results_print_dlg.h"
#include "output/ui/printer_pages.h"
#include "reports/ui/overview_frame.h"
#include "reports/ui/overview_print.h"
#include "output/ui/rules_print_dlg.h"
#include "reports/ui/deviation_index_pane.h"
#include "reports/ui/deviation_report_frame.h"
#include "reports/ui/record_browser_view.h"
#include "reports/ui/rule_report_frame.h"
#include "tests/support/analysed_sample.h"
#include "tests/support/gui_pump.h"
#include "tests/support/modal_hook.h"
#include "tests/support/shared_services.h"
#include "tests/support/test_support.h"
#include "tests/support/service_answers.h"

namespace {

using qrtest::ModalDialogAnswers;
using qrtest::ReadFile;

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

bool Holds(const std::string& text, const char* pattern) {
    return std::regex_search(text, std::regex(pattern));
}

// A pattern of a number written with the program's characters: "," of `number` is its thousands character,
// "." its decimal character.
std::string ProgramNumber(const std::string& number) {
    std::string pattern;
    for (char c : number) {
        const std::string part = c == ',' ? QrProgramRegional().thousand
                                 : c == '.' ? QrProgramRegional().decimal
                                            : std::string(1, c);
        for (char p : part) {
            if (std::string("\\^$.|?*+()[]{}").find(p) != std::string::npos) pattern += '\\';
            pattern += p;
        }
    }
    return pattern;
}

// A date or date form with every digit and every d, m and y as "d": "10.03.2016" and "dd.mm.yyyy" alike.
std::string Shape(std::string text) {
    for (char& c : text)
        if (std::isdigit(static_cast<unsigned char>(c)) || c == 'd' || c == 'm' || c == 'y') c = 'd';
    return text;
}

class NumberFormatWindow : public ::testing::Test {
protected:
    NumberFormatWindow() : m_sinkScope(sink) {}
    void TearDown() override {
        qrtest::Answer(QrUiServices::Process().reportFile, nullptr);
        ModalDialogAnswers::Get().Clear();
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }

    static CQrInputView* Input(CQrDocument* doc) {
        return doc ? wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView) : nullptr;
    }
    // The input window in front with its Data Format page.
    static CQrTabReportDialog& ShowDataFormat(CQrInputView* view) {
        if (auto* frame = dynamic_cast<wxMDIChildFrame*>(view->GetFrame())) frame->Activate();
        view->GetFrame()->Raise();
        view->GetSheet()->ShowPage(CQrTabbedDialog::DataFormatPage);
        qrtest::PumpEvents(500);
        return *view->GetSheet()->GetDataFormatPage();
    }
    void Click(wxWindow* window) {
        const wxSize size = window->GetSize();
        // From elsewhere, so that the toolkit sees the pointer enter the control.
        sim.MouseMove(window->ClientToScreen(wxPoint(size.x + 40, size.y + 40)));
        qrtest::PumpEvents(50);
        sim.MouseMove(window->ClientToScreen(wxPoint(std::min(8, size.x / 2), size.y / 2)));
        qrtest::PumpEvents(50);
        sim.MouseClick();
        qrtest::PumpEvents(150);
    }
    // Switches a check box with the space bar, as a user who tabbed to it does.
    void Toggle(wxCheckBox* box) {
        box->SetFocus();
        qrtest::PumpEvents(50);
        sim.Char(WXK_SPACE);
        qrtest::PumpEvents(150);
    }
    // Replaces what the edit shows by typed text.
    void Type(wxTextCtrl* edit, const char* text) {
        Click(edit);
        edit->SetFocus();
        edit->SelectAll();
        qrtest::PumpEvents(50);
        sim.Text(text);
        qrtest::PumpEvents(150);
    }
    // The user's own numbers: "System Defined" off for the number row, then digits and characters typed.
    // False when the display gives the page no keyboard focus.
    bool TypeOwnNumbers(CQrTabReportDialog& page, const char* digits, const char* decimal, const char* thousand) {
        using D = CQrTabReportDialog;
        wxCheckBox* system = page.GetCheck(D::kNumberSystem);
        if (system->GetValue()) Toggle(system);
        EXPECT_FALSE(system->GetValue());
        Type(page.GetEdit(D::kThousand), thousand);
        Type(page.GetEdit(D::kDecimal), decimal);
        Type(page.GetEdit(D::kNumberDigits), digits);
        return page.GetEdit(D::kNumberDigits)->GetValue() == digits &&
               page.GetEdit(D::kDecimal)->GetValue() == decimal;
    }
    static void Command(wxEvtHandler* handler, int id) {
        wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(id));
        handler->ProcessEvent(event);
        qrtest::PumpEvents(100);
    }
    static std::string RulePane(CQrDocument* doc) {
        CQrResultsSplitFrame* frame = QrFindRuleReportFrame(*doc);
        return frame ? frame->GetRulesPane()->GetReportText().GetText() : std::string();
    }
    static std::string DeviationPane(CQrDocument* doc) {
        CQrNewResultsSplitFrame* frame = QrFindDeviationFrame(*doc);
        return frame ? frame->GetRulesPane()->GetReportText().GetText() : std::string();
    }
    // The rule report printed through File > Print into a PDF; its text.
    std::string PrintedRuleReport(CQrDocument* doc) {
        const std::string pdf = (scratch.path() / "printed.pdf").string();
        std::filesystem::remove(pdf);
        QrServiceValueScope<QrPrinterReplayFactory> pdfReplay(
            QrOutputServices::Of(qrtest::Services()).printerReplay,
            [pdf] { return std::make_unique<QrPdfReplay>(pdf); });
        ModalDialogAnswers::Get().Queue([](wxDialog* dialog) {
            auto* print = dynamic_cast<CQrRulesPrintDlg*>(dialog);
            if (!print) return static_cast<int>(wxID_CANCEL);
            // The box opens on the target last accepted for the document (the text file the reports
            // were issued to): the printer is chosen as a user would.
            print->TargetChoice()->SetSelection(0);
            print->OnTargetChanged();
            print->OnOK();
            return static_cast<int>(wxID_OK);
        });
        if (CQrResultsSplitFrame* frame = QrFindRuleReportFrame(*doc)) {
            frame->Activate();
            qrtest::PumpEvents(50);
            Command(frame, qrcmd::kFilePrint);
        }
        EXPECT_TRUE(std::filesystem::exists(pdf));
        return Shell("pdftotext -layout '" + pdf + "' - 2>/dev/null");
    }
    std::string RecordBrowserValue(CQrDocument* doc, const std::string& field) {
        CQrNewResultsSplitFrame* frame = QrFindDeviationFrame(*doc);
        CQrDeviationsView* browser = frame ? frame->GetBrowserView() : nullptr;
        if (!browser || !browser->List()) return {};
        for (long row = 0; row < browser->List()->GetItemCount(); ++row)
            if (browser->List()->GetCellText(row, 0) == field) return browser->List()->GetCellText(row, 1);
        return {};
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    wxUIActionSimulator sim;

private:
    ScopedMessageSink m_sinkScope;
};

// Defaults: two decimals, as the page shows and the driver prints ("almost 1" for an accuracy of 0.996).
// Then 4 decimals and "," typed on the page: the run's rule and deviation windows, the text file it writes
// and the printed pages all show them.
TEST_F(NumberFormatWindow, TheDecimalsAndCharactersOfThePageHoldInEveryWindowAndOutput) {
    if (Shell("command -v pdftotext").empty()) GTEST_SKIP() << "poppler-utils not installed";
    std::string error;
    CQrDocument* doc = qrtest::OpenAnalysedSample(scratch.path(), error);
    ASSERT_NE(doc, nullptr) << error;
    const std::string before = RulePane(doc);
    const std::string formulaBefore =
        "A = " + ProgramNumber("3,998.94") + R"( \* B \+ )" + ProgramNumber("18,143.45");
    EXPECT_TRUE(Holds(before, formulaBefore.c_str())) << before;
    EXPECT_TRUE(Holds(before, "Accuracy level : almost 1")) << before;
    const std::string expectedBefore = "Salary = " + ProgramNumber("30,140.27") + "\\b";
    EXPECT_TRUE(Holds(DeviationPane(doc), expectedBefore.c_str())) << DeviationPane(doc);
    EXPECT_TRUE(Holds(PrintedRuleReport(doc), formulaBefore.c_str()));

    CQrInputView* view = Input(doc);
    ASSERT_NE(view, nullptr);
    CQrTabReportDialog& page = ShowDataFormat(view);
    if (!TypeOwnNumbers(page, "4", ",", ".")) GTEST_SKIP() << "the display gives no keyboard focus";
    EXPECT_EQ(page.GetEdit(CQrTabReportDialog::kNumberExample)->GetValue(), "1.234,5678");
    QrApp()->TakeRequestedScreenshot("data_format_page_own_numbers", &page);
    // The page says when the open reports take the change (the examples above took it at once).
    bool noteShown = false;
    for (wxWindow* child : page.GetChildren())
        if (auto* note = wxDynamicCast(child, wxStaticText))
            noteShown |= note->IsShownOnScreen() && note->GetLabel() == CQrTabReportDialog::kFormatsTakeEffectNote;
    EXPECT_TRUE(noteShown);
    // The run writes the rule report into a text file too.
    const std::filesystem::path text = scratch.path() / "rules.txt";
    qrtest::Answer(QrUiServices::Process().reportFile,
                   [&](int, const std::string&, const std::string&) { return text.string(); });
    wxChoice* target = page.GetTargetChoice();
    target->SetSelection(2);
    wxCommandEvent choose(wxEVT_CHOICE, target->GetId());
    choose.SetInt(2);
    choose.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(choose);
    Command(view, qrinput::kIssueReports);
    ASSERT_TRUE(doc->Core().HasResults());

    const char* formula = R"(A = 3\.998,9\d{3} \* B \+ 18\.143,\d{4})";
    const char* accuracy = R"(Accuracy level : 0,99\d\d)";
    const std::string pane = RulePane(doc);
    EXPECT_TRUE(Holds(pane, formula)) << pane;
    EXPECT_TRUE(Holds(pane, accuracy)) << pane;
    EXPECT_TRUE(Holds(DeviationPane(doc), R"(Salary = 30\.1\d\d,\d{4}\b)")) << DeviationPane(doc);
    if (CQrNewResultsSplitFrame* deviations = QrFindDeviationFrame(*doc)) {
        QrApp()->TakeRequestedScreenshot("deviation_report_own_numbers", deviations);
        ASSERT_NE(deviations->GetNewIndexPane(), nullptr);
        const std::string level = deviations->GetNewIndexPane()->LevelEdit()->GetValue().utf8_string();
        EXPECT_TRUE(Holds(level, R"(^0,9\d{3}$)")) << level;
    }
    ASSERT_TRUE(std::filesystem::exists(text));
    const std::string written = ReadFile(text);
    EXPECT_TRUE(Holds(written, formula)) << written.substr(0, 2000);
    EXPECT_TRUE(Holds(written, accuracy));
    const std::string printed = PrintedRuleReport(doc);
    EXPECT_TRUE(Holds(printed, formula)) << printed.substr(0, 3000);
    EXPECT_TRUE(Holds(printed, accuracy));

    // The deviation window's File > Print into a text file.
    const std::string pages = (scratch.path() / "deviations.txt").string();
    ModalDialogAnswers::Get().Queue([&pages](wxDialog* dialog) {
        auto* print = dynamic_cast<CQrNewResultsPrintDlg*>(dialog);
        if (!print) return static_cast<int>(wxID_CANCEL);
        print->TargetChoice()->SetSelection(1);
        print->FileNameEdit()->ChangeValue(wxString::FromUTF8(pages));
        print->OnOK();
        return static_cast<int>(wxID_OK);
    });
    ASSERT_NE(QrFindDeviationFrame(*doc), nullptr);
    Command(QrFindDeviationFrame(*doc)->GetEventHandler(), qrcmd::kFilePrint);
    const std::string deviations = ReadFile(pages);
    EXPECT_TRUE(Holds(deviations, R"(Level of Unlikelihood: 0,9\d{3})")) << deviations.substr(0, 2000);

    // The Overview window's File > Print into a text file.
    Command(view, qrinput::kOverview);
    CQrTrendRptSplitFrame* overview = QrFindOverviewFrame(*doc);
    ASSERT_NE(overview, nullptr);
    const std::string fields = (scratch.path() / "overview.txt").string();
    ModalDialogAnswers::Get().Queue([&fields](wxDialog* dialog) {
        auto* print = dynamic_cast<CQrTrendRptPrintDlg*>(dialog);
        if (!print) return static_cast<int>(wxID_CANCEL);
        wxChoice* choice = print->TargetChoice();
        choice->SetSelection(choice->FindString("ASCII Text File"));
        print->FileNameEdit()->ChangeValue(wxString::FromUTF8(fields));
        print->OnTargetChanged();
        print->OnOK();
        return static_cast<int>(wxID_OK);
    });
    Command(overview, qrcmd::kFilePrint);
    const std::string described = ReadFile(fields);
    EXPECT_TRUE(Holds(described, R"(22\.000,0000 \.\.\. 22\.300,0000)")) << described.substr(0, 3000);
}

// Thousands "." and decimal "," set in one document stay with it: a document opened afterwards shows its
// own (the program's) characters, and the first keeps its own after the second ran.
TEST_F(NumberFormatWindow, TheCharactersSetInOneDocumentStayWithIt) {
    std::string error;
    CQrDocument* first = qrtest::OpenAnalysedSample(scratch.path(), error);
    ASSERT_NE(first, nullptr) << error;
    CQrTabReportDialog& page = ShowDataFormat(Input(first));
    if (!TypeOwnNumbers(page, "2", ",", ".")) GTEST_SKIP() << "the display gives no keyboard focus";
    Command(Input(first), qrinput::kIssueReports);
    EXPECT_TRUE(Holds(RulePane(first), R"(A = 3\.998,94 \* B)")) << RulePane(first);

    const std::filesystem::path other = scratch.path() / "other.qnl";
    std::filesystem::copy_file(scratch.path() / "staff.qnl", other);
    CQrDocument* second = QrApp()->OpenDocumentFile(other.string());
    qrtest::PumpEvents(100);
    ASSERT_NE(second, nullptr);
    const std::string formula = "A = " + ProgramNumber("3,998.94") + R"( \* B)";
    const std::string expected = "Salary = " + ProgramNumber("30,140.27") + "\\b";
    EXPECT_TRUE(Holds(RulePane(second), formula.c_str())) << RulePane(second);
    EXPECT_TRUE(Holds(DeviationPane(second), expected.c_str())) << DeviationPane(second);
    Command(Input(second), qrinput::kIssueReports);
    EXPECT_TRUE(Holds(RulePane(second), formula.c_str())) << RulePane(second);

    Command(Input(first), qrinput::kIssueReports);
    EXPECT_TRUE(Holds(RulePane(first), R"(A = 3\.998,94 \* B)")) << RulePane(first);
    EXPECT_TRUE(Holds(DeviationPane(first), R"(Salary = 30\.140,27\b)")) << DeviationPane(first);
}

// The user's date format chosen on the page is what the record browser shows, with four-digit years where
// the format has them; back to "System Defined", the program's form.
TEST_F(NumberFormatWindow, TheRecordBrowserShowsDatesInTheDocumentsFormat) {
    std::string error;
    CQrDocument* doc = qrtest::OpenAnalysedSample(scratch.path(), error);
    ASSERT_NE(doc, nullptr) << error;
    const CQr2InputResult& context = doc->Core().GetContext();
    for (int i = 0; i < context.GetFieldCount(); ++i)
        if (context.GetFieldAt(i)->GetName() == "Hired" && !context.GetFieldAt(i)->IsDate())
            GTEST_SKIP() << "the locale's date form does not read the sample's dates";
    const std::string shown = RecordBrowserValue(doc, "Hired");
    ASSERT_FALSE(shown.empty());
    CQrTabReportDialog& page = ShowDataFormat(Input(doc));
    using D = CQrTabReportDialog;
    wxCheckBox* system = page.GetCheck(D::kDateSystem);
    ASSERT_TRUE(system->GetValue());
    // Following the system, the page's list shows the form the windows show.
    auto listed = [&page] {
        wxString form = page.GetDateChoice()->GetStringSelection();
        form.Replace(".", page.GetEdit(D::kDateSeparator)->GetValue());
        return form.utf8_string();
    };
    EXPECT_EQ(Shape(listed()), Shape(shown)) << listed() << " / " << shown;
    Toggle(system);
    ASSERT_FALSE(system->GetValue());
    wxChoice* form = page.GetDateChoice();
    form->SetSelection(15);  // "mm.dd.yyyy"
    wxCommandEvent choose(wxEVT_CHOICE, form->GetId());
    choose.SetEventObject(form);
    form->GetEventHandler()->ProcessEvent(choose);
    Type(page.GetEdit(D::kDateSeparator), "-");
    EXPECT_EQ(page.GetEdit(D::kDateExample)->GetValue(), "09-29-1995");
    Command(Input(doc), qrinput::kIssueReports);
    const std::string own = RecordBrowserValue(doc, "Hired");
    EXPECT_TRUE(Holds(own, R"(^\d\d-\d\d-\d{4}$)")) << own;

    ShowDataFormat(Input(doc));
    Toggle(system);
    EXPECT_TRUE(system->GetValue());
    EXPECT_EQ(Shape(listed()), Shape(shown)) << listed();
    // The user's own form is kept for a later choice.
    EXPECT_EQ(doc->Core().GetContext().GetNumberFormat().dateForm, "mm-dd-yyyy");
    Command(Input(doc), qrinput::kIssueReports);
    EXPECT_EQ(RecordBrowserValue(doc, "Hired"), shown);
}

}  // namespace
