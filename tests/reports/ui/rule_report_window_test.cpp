// The rule report window in the running application: Send Report through the application's document, the
// README's first command under the virtual display, and the print boxes. What the window does on its own is
// tested over fakes (over_fakes/rule_report_window_test.cpp).
#include <gtest/gtest.h>
#include <wx/wx.h>
#include <wx/checkbox.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/reports/ui/report_test_tables.h"
#include "tests/support/analysed_sample.h"
#include "reports/report_issuing.h"
#include "app/send_report.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/send_report_dlg.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/richtext_rtf.h"
#include "common/stringtable.h"
#include "common/ui/commands.h"
#include "engine/algorythm.h"
#include "input/input_result.h"
#include "output/printtofile.h"
#include "reports/ui/record_browser_pane.h"
#include "reports/ui/report_issuer_wx.h"
#include "reports/ui/rule_report_frame.h"
#include "reports/ui/rules_print_boxes.h"
#include "tests/support/gui_pump.h"
#include "tests/support/test_support.h"

namespace {

using qrtest::WithoutCr;

// Every test here works on its own freshly opened sample in its own scratch folder, with message
// boxes recorded in `sink` for the test to inspect. SetUp leaves both `doc` and `frame` set or
// fails the test, so the bodies use them without checking.
class RuleReportWindow : public ::testing::Test {
protected:
    RuleReportWindow() : m_sinkScope(sink) {}

    void SetUp() override {
        std::string error;
        doc = qrtest::OpenAnalysedSample(scratch.path(), error);
        // A fatal failure in SetUp keeps the test body from running, but gtest still calls
        // TearDown, which is why TearDown tests `doc` for null.
        ASSERT_NE(doc, nullptr) << error;
        frame = QrFindRuleReportFrame(*doc);
        ASSERT_NE(frame, nullptr) << "a document with results shows its rule report";
    }
    void TearDown() override {
        // A modified document would ask whether to save when it closes, and nobody is there to
        // answer. Clearing the flag first lets the close go through.
        if (doc) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        // Events left over from the closing are handled here, while the scratch folder and the
        // sink still exist.
        qrtest::PumpEvents();
    }

    ReportText& RulesText() { return frame->GetRulesPane()->GetReportText(); }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    CQrDocument* doc = nullptr;
    CQrResultsSplitFrame* frame = nullptr;

private:
    // Declared after `sink`, so it is built on a live sink and destroyed before it. Moving it
    // above `sink` would break that order.
    ScopedMessageSink m_sinkScope;
};

// The README's first command, under this display: the program opens the sample with its rule report and
// tells its state through the screenshot folder.
TEST(RunSample, ReadmeCommandOpensTheRuleReportOnTheSample) {
    const std::filesystem::path build = std::filesystem::path(QR_HELP_BOOK).parent_path();
    // With a help book at /src/build/help.zip and tests at /src/tests, `build` is /src/build and
    // this is /src/build/screenshots/run-sample.
    const std::filesystem::path shots =
        std::filesystem::path(QR_TESTS_DIR).parent_path() / build.filename() / "screenshots" / "run-sample";
    // Pictures and state left by an earlier run would satisfy the checks below even if this run
    // wrote nothing.
    std::filesystem::remove_all(shots);
    std::filesystem::create_directories(shots);
    qrtest::ScratchDir scratch;
    std::ostringstream command;
    // The script path is relative, hence the `cd` to the parent of the tests folder. `timeout`
    // turns a hang into a non-zero status after 600 seconds, and both output streams go to
    // log.txt, which is read at the end of the test.
    command << "cd '" << std::filesystem::path(QR_TESTS_DIR).parent_path().string() << "' && QR_BUILD_DIR='"
            << build.string() << "' QR_SAMPLE_DIR='" << scratch.path().string() << "' QR_SCREENSHOT_DIR='"
            << shots.string() << "' QR_EXIT_AFTER_SCREENSHOT=1 timeout 600 bash scripts/run-sample.sh >'"
            << (scratch.path() / "log.txt").string() << "' 2>&1";
    ASSERT_EQ(std::system(command.str().c_str()), 0) << command.str();
    std::ifstream in(shots / "rule_report_state.txt");
    // Indexing with an absent key gives 0, so a state file that is missing or lacks a line fails
    // the expectations below instead of throwing.
    std::map<std::string, long> state;
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        // A line "rules=42" stores 42 under "rules". Lines without '=' are skipped, while a value
        // that does not start with a number makes `stol` throw and so fails the test.
        if (eq != std::string::npos) state[line.substr(0, eq)] = std::stol(line.substr(eq + 1));
    }
    EXPECT_EQ(state["window"], 1);
    EXPECT_GT(state["rules"], 0);
    EXPECT_GT(state["deviation_lists"], 0);
    EXPECT_GT(state["index_lines"], 0);
    EXPECT_GT(state["browser_record"], 0);
    EXPECT_TRUE(std::filesystem::exists(shots / "rule_report_window.png"));
    EXPECT_EQ(state["deviation_window"], 1) << "the sample's deviations open their window too";
    EXPECT_GT(state["deviation_record"], 0);
    EXPECT_TRUE(std::filesystem::exists(shots / "deviation_report_window.png"));
    // Each window's picture shows that window: the rule report's is not the deviation report in front of it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const wxImage rules(wxString::FromUTF8((shots / "rule_report_window.png").string()), wxBITMAP_TYPE_PNG);
    const wxImage deviations(wxString::FromUTF8((shots / "deviation_report_window.png").string()),
                             wxBITMAP_TYPE_PNG);
    // The pixel comparison below needs the data of two loaded images, so a picture that cannot be
    // read ends the test here.
    ASSERT_TRUE(rules.IsOk() && deviations.IsOk());
    // wxImage keeps three bytes per pixel, so a 10 by 10 picture compares 300 bytes. The sizes are
    // compared first because `std::equal` takes its length from the first picture alone and would
    // otherwise run past the end of a smaller second one.
    const bool same = rules.GetSize() == deviations.GetSize() &&
                      std::equal(rules.GetData(), rules.GetData() + 3 * rules.GetWidth() * rules.GetHeight(),
                                 deviations.GetData());
    EXPECT_FALSE(same) << "rule_report_window.png shows the deviation report";
    // Opening the sample's windows at start-up gives no pane less room than its scroll bars need.
    std::ifstream log(scratch.path() / "log.txt");
    for (std::string line; std::getline(log, line);)
        EXPECT_EQ(line.find("size >= 0"), std::string::npos) << line;
}

// File > Send Report on the saved sample: the dialog's boxes in their states, OK following the boxes, and
// the mail program given the document, the data file and both reports, the RTF holding the report's text.
TEST_F(RuleReportWindow, SendReportOffersTheFourBoxesAndMailsTheReportAsRtf) {
    const std::filesystem::path stub = scratch.path() / "mailer";
    std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$(dirname \"$0\")/argv.txt\"; "
                           "done\nmkdir -p \"$(dirname \"$0\")/got\"\nwhile [ $# -gt 0 ]; do [ \"$1\" = --attach ] && "
                           "cp \"$2\" \"$(dirname \"$0\")/got/\"; shift; done\n";
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    Profile& profile = QrApp()->GetProfile();
    // This is the application's own profile, shared with the other tests in the process, so the
    // entry has to be removed again after sending.
    profile.WriteProfileString(kQrMailSection, kQrMailCommandKey, stub.string());
    EXPECT_TRUE(doc->CanSendReport());

    bool asked = false;
    // The callback plays the user at the dialog, and returning true counts as OK. `asked` records
    // that it ran, since otherwise every check inside it could be skipped unnoticed.
    doc->SendReport([&](CQrSendReportDialog& dialog) {
        asked = true;
        EXPECT_EQ(dialog.GetTitle(), "Send Report");
        EXPECT_TRUE(dialog.Box(CQrSendReportDialog::IDC_DOCUMENT_FILE)->IsEnabled());
        EXPECT_FALSE(dialog.Note()->IsShown()) << "the document is saved";
        for (int id : {CQrSendReportDialog::IDC_DOCUMENT_FILE, CQrSendReportDialog::IDC_DATA_FILE,
                       CQrSendReportDialog::IDC_TEXT_REPORT, CQrSendReportDialog::IDC_RTF_REPORT})
            EXPECT_TRUE(dialog.Box(id)->GetValue()) << id;
        dialog.Show();
        qrtest::PumpEvents(60);
        dialog.Raise();
        qrtest::PumpEvents(20);
        QrApp()->TakeRequestedScreenshot("send_report_dialog", &dialog);
        for (int id : {CQrSendReportDialog::IDC_DOCUMENT_FILE, CQrSendReportDialog::IDC_DATA_FILE,
                       CQrSendReportDialog::IDC_TEXT_REPORT, CQrSendReportDialog::IDC_RTF_REPORT}) {
            // `SetValue` sends no event in wxWidgets, so the click is made by hand.
            // `ProcessWindowEvent` runs the handlers before it returns, which lets the OK button
            // be checked without pumping events.
            dialog.Box(id)->SetValue(false);
            wxCommandEvent click(wxEVT_CHECKBOX, id);
            click.SetEventObject(dialog.Box(id));
            dialog.Box(id)->ProcessWindowEvent(click);
        }
        EXPECT_FALSE(dialog.OkButton()->IsEnabled()) << "no box ticked";
        // All four boxes are ticked again so that all four attachments are sent.
        for (int id : {CQrSendReportDialog::IDC_DOCUMENT_FILE, CQrSendReportDialog::IDC_DATA_FILE,
                       CQrSendReportDialog::IDC_TEXT_REPORT, CQrSendReportDialog::IDC_RTF_REPORT}) {
            dialog.Box(id)->SetValue(true);
            wxCommandEvent click(wxEVT_CHECKBOX, id);
            click.SetEventObject(dialog.Box(id));
            dialog.Box(id)->ProcessWindowEvent(click);
        }
        EXPECT_TRUE(dialog.OkButton()->IsEnabled());
        dialog.Hide();
        return true;
    });
    // Removed before the first fatal assertion after sending, so a failure cannot leave later
    // tests with a mail command in a deleted folder.
    profile.DeleteEntry(kQrMailSection, kQrMailCommandKey);
    ASSERT_TRUE(asked);
    // Sending must be over when `SendReport` returns, as argv.txt and got/ are read straight away.
    EXPECT_FALSE(doc->IsSending());
    EXPECT_TRUE(sink.Boxes().empty()) << (sink.Boxes().empty() ? "" : sink.Boxes()[0].text);

    std::ifstream argv(scratch.path() / "argv.txt");
    std::vector<std::string> args;
    for (std::string line; std::getline(argv, line);) args.push_back(line);
    // Four attachments, each an --attach and a path, make eight arguments, which leaves no room
    // for anything else on the command line.
    ASSERT_EQ(args.size(), 8u);
    const std::filesystem::path got = scratch.path() / "got";
    EXPECT_TRUE(std::filesystem::exists(got / "staff.qnl"));
    EXPECT_TRUE(std::filesystem::exists(got / "staff.csv"));
    EXPECT_TRUE(std::filesystem::exists(got / "staff.txt"));
    std::ifstream rtfFile(got / "staff.rtf", std::ios::binary);
    const std::string rtf{std::istreambuf_iterator<char>(rtfFile), std::istreambuf_iterator<char>()};
    const ReportTextContent read = RtfSubsetReader::Parse(rtf);
    // A text without a line break gives `npos`, and `substr` then takes the whole text. The line
    // must not be empty, because an empty string is found in any text.
    const std::string firstLine = RulesText().GetText().substr(0, RulesText().GetText().find('\n'));
    ASSERT_FALSE(firstLine.empty());
    EXPECT_NE(read.text.find(WithoutCr(firstLine)), std::string::npos);
}

}  // namespace

namespace {

// The clock is a plain variable and the ticks are called by hand, so the three second limit is
// tested to the millisecond without waiting.
TEST(RulesPrintBoxes, TheDelayedBoxShowsAfterThreeSecondsAndThePrintersBoxCancelsWithoutAsking) {
    wxWindow* main = CQrApp::GetMainFrame();
    ASSERT_NE(main, nullptr);
    int64_t now = 0;
    {
        // The box reads `now` by reference, so assigning to it moves the box's clock. `now` is
        // declared outside the block because it must outlive the box.
        CQrRulesPrnPercentDlg box(42, 9, [&] { return now; });
        EXPECT_EQ(box.GetStepText(), "Printing up to 42 rules discovered");
        EXPECT_FALSE(main->IsEnabled()) << "the main window is disabled for the box's whole life";
        // Started at 0, the box is still hidden at 2999 and appears at 3000, so the limit itself
        // counts as reached.
        now = 2999;
        box.OnTimerTick();
        EXPECT_FALSE(box.IsShown());
        now = 3000;
        box.OnTimerTick();
        EXPECT_TRUE(box.IsShown());
    }
    // The block above ended the box's life, and its destruction must give the main window back.
    EXPECT_TRUE(main->IsEnabled());
    {
        // Unlike the delayed box, this one is visible from construction, with no tick needed.
        CQrRulesPrinterPercentDlg printer(5, 1);
        EXPECT_TRUE(printer.IsShown());
        printer.ConfirmCancel();
        EXPECT_TRUE(printer.IsCancelled());
        EXPECT_FALSE(printer.IsShown());
    }
    qrtest::PumpEvents();
}

}  // namespace
