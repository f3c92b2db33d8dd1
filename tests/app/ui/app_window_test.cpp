// The running application: start-up documents, documents saved by the driver opened from the command line,
// Save As and Open, closing a busy document, dropped files, a damaged document, the bars and their
// toggles, the zoom commands, placement and bar layout across a restart of the main window, the start-up
// banner and library check, the font dialogs, the Windows and Report bars, the About box, the help book,
// screenshots.
#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/fontdlg.h>
#include <wx/generic/statbmpg.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
// The generic link control builds on the declarations of the native one.
#include <wx/hyperlink.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include <wx/generic/hyperlink.h>
#include <wx/wx.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "common/environment.h"
#include "common/shell.h"
#include "app/ui/about_dlg.h"
#include "app/ui/app.h"
#include "common/ui/ui_services.h"
#include "document/ui/child_frame.h"
#include "document/ui/dialog_bases.h"
#include "app/ui/document.h"
#include "app/ui/input_view.h"
#include "app/ui/main_frame.h"
#include "app/ui/windows_bar.h"
#include "common/banner.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "common/sysservices.h"
#include "common/ui/banner_wnd.h"
#include "common/ui/commands.h"
#include "common/ui/help_viewer.h"
#include "common/ui/zoom_wx.h"
#include "tests/support/analysed_sample.h"
#include "tests/support/gtk_log.h"
#include "input/file_types.h"
#include "tests/support/modal_hook.h"
#include "reports/ui/rule_report_frame.h"
#include "tests/support/gui_pump.h"
#include "tests/support/service_answers.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

std::vector<char> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AppTest : public ::testing::Test {
protected:
    AppTest() : m_sinkScope(sink) {}
    ~AppTest() override { qrtest::Answer(QrUiServices::Process().documentFile, nullptr); }

    // Every test but the one about start-up begins without documents.
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (name != "StartsWithQuarne1AndFileNewGivesQuarne2") CloseAllDocuments();
    }

    CQrApp& App() { return *QrApp(); }
    CMainFrame& Frame() { return *App().GetFrame(); }
    wxDocManager& Manager() { return *App().GetDocManager(); }

    static void Pump(int milliseconds = 0) { qrtest::PumpEvents(milliseconds); }

    // Runs a command as the menu would: through the main frame (and from there the active document).
    void Command(int id) {
        wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(id));
        event.SetEventObject(&Frame());
        Frame().ProcessWindowEvent(event);
        Pump();
    }
    // The enabled and checked state a command's update gives (asked of the given handler).
    struct UiState {
        bool enabled = false;
        bool checked = false;
        wxString text;
    };
    static UiState Update(wxEvtHandler& handler, int id) {
        wxUpdateUIEvent event(qrcmd::WxId(id));
        event.SetEventObject(wxTheApp->GetTopWindow());
        handler.ProcessEvent(event);
        return {event.GetSetEnabled() ? event.GetEnabled() : true, event.GetChecked(), event.GetText()};
    }

    std::vector<CQrDocument*> Documents() {
        std::vector<CQrDocument*> docs;
        for (wxDocument* doc : Manager().GetDocumentsVector()) docs.push_back(wxDynamicCast(doc, CQrDocument));
        return docs;
    }
    CQrDocument* FindDocument(const std::string& title) {
        for (CQrDocument* doc : Documents()) {
            if (doc->GetUserReadableName().utf8_string() == title) return doc;
        }
        return nullptr;
    }
    static CQrInputView* InputOf(CQrDocument* doc) {
        return doc ? wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView) : nullptr;
    }
    // Closes every document without questions.
    void CloseAllDocuments() {
        Manager().CloseDocuments(true);
        Pump();
    }

    // A document saved with results by the driver from the bundled sample (copied into the scratch folder).
    std::filesystem::path DriverDocument(const std::string& name = "staff.qnl") {
        const std::filesystem::path table = scratch.path() / "staff.csv";
        std::filesystem::copy_file(qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv", table,
                                   std::filesystem::copy_options::overwrite_existing);
        QrDriverOptions options;
        options.saveDocument = (scratch.path() / name).string();
        const QrDriverResult result = QrRunDriver(table.string(), nullptr, options);
        // The driver puts the process-wide profile back to its own; the application's returns.
        QrEnvironment::Process().profile.Set(&App().GetProfile());
        EXPECT_EQ(result.exitCode, 0) << result.error;
        return options.saveDocument;
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const RecordedMessage& m : sink.Boxes()) texts.push_back(m.text);
        return texts;
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;

private:
    ScopedMessageSink m_sinkScope;
};

// Runs first: the application as it started.
TEST_F(AppTest, StartsWithQuarne1AndFileNewGivesQuarne2) {
    ASSERT_EQ(Documents().size(), 1u);
    CQrDocument* first = Documents().front();
    EXPECT_EQ(first->GetUserReadableName(), "Quarne1");
    CQrInputView* view = InputOf(first);
    ASSERT_NE(view, nullptr);
    // The only window of its document shows the document's title alone.
    EXPECT_EQ(view->GetFrame()->GetLabel(), "Quarne1");
    EXPECT_TRUE(Frame().IsEnabled());
    EXPECT_TRUE(Frame().IsClockRunning());
    // The input bar is usable as soon as start-up ends: a data file can be opened; the runs wait for fields.
    Pump(50);
    EXPECT_TRUE(Frame().GetInputBar()->IsEnabled());
    EXPECT_TRUE(Frame().GetInputBar()->FindWindow(qrcmd::WxId(qrcmd::kInputDataFile))->IsEnabled());
    EXPECT_FALSE(Frame().GetInputBar()->FindWindow(qrcmd::WxId(qrcmd::kInputIssueReports))->IsEnabled());

    Command(qrcmd::kFileNew);
    ASSERT_EQ(Documents().size(), 2u);
    EXPECT_NE(FindDocument("Quarne2"), nullptr);
    CloseAllDocuments();
}

TEST_F(AppTest, CommandLineTable) {
    const std::filesystem::path saved = DriverDocument();
    const std::filesystem::path upper = scratch.path() / "copy.QNL";
    std::filesystem::copy_file(saved, upper);

    App().RunCommandLine({"/r"});
    App().RunCommandLine({"/R"});
    App().RunCommandLine({(scratch.path() / "staff.csv").string()});
    EXPECT_TRUE(Documents().empty());
    EXPECT_TRUE(sink.Boxes().empty());

    App().RunCommandLine({upper.string()});
    ASSERT_EQ(Documents().size(), 1u);
    EXPECT_EQ(Documents().front()->GetFilename().utf8_string(), upper.string());
    CloseAllDocuments();
}

// A file manager passes every selected file as an argument of its own: each document opens in a window of
// its own, and a name that cannot be opened gets a message naming it alone.
TEST_F(AppTest, SeveralDocumentsOnTheCommandLineOpenEachAndAMissingOneSaysSo) {
    const std::filesystem::path first = DriverDocument("first.qnl");
    const std::filesystem::path second = scratch.path() / "second with blank.qnl";
    std::filesystem::copy_file(first, second);
    const std::filesystem::path missing = scratch.path() / "missing.qnl";
    sink.Clear();
    App().RunCommandLine({first.string(), missing.string(), second.string()});
    Pump();
    std::vector<std::string> opened;
    for (CQrDocument* doc : Documents()) {
        opened.push_back(doc->GetFilename().utf8_string());
        // Each shows its results in a rule report window of its own.
        EXPECT_TRUE(doc->Core().HasResults()) << opened.back();
        CQrResultsSplitFrame* report = QrFindRuleReportFrame(*doc);
        ASSERT_NE(report, nullptr) << opened.back();
        EXPECT_NE(report->GetTitle().utf8_string().find(doc->GetUserReadableName().utf8_string()),
                  std::string::npos)
            << report->GetTitle() << " for " << opened.back();
    }
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{first.string(), second.string()}));
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(missing.string()), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[0].find(first.string()), std::string::npos) << boxes[0];
    CloseAllDocuments();
}

TEST_F(AppTest, DriverDocumentShowsItsSummarySavesIdenticallyAndRoundTrips) {
    const std::filesystem::path saved = DriverDocument();
    App().RunCommandLine({saved.string()});
    ASSERT_EQ(Documents().size(), 1u);
    CQrDocument* doc = Documents().front();
    EXPECT_TRUE(doc->Core().HasResults());
    EXPECT_EQ(doc->GetUserReadableName(), "staff.qnl");

    const std::string summary = CQrSummaryView::SummaryTextOf(doc);
    EXPECT_NE(summary.find("Quarnel:\t"), std::string::npos) << summary;
    EXPECT_NE(summary.find("staff.csv"), std::string::npos) << summary;
    EXPECT_NE(summary.find("No. of Records:\t240"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Fields in the Data File:\nField\tType:\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\nCity:\t"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\nSalary:\t"), std::string::npos) << summary;
    // Shown in two columns: every field's kind starts in one column (tabs without stops left them ragged).
    const std::string shown = QrSummaryColumns(CQrSummaryView::SummaryLinesOf(doc));
    EXPECT_EQ(shown.find('\t'), std::string::npos);
    {
        std::istringstream lines(shown);
        std::string line;
        size_t column = std::string::npos;
        bool inFields = false;
        while (std::getline(lines, line)) {
            if (line.rfind("Field ", 0) == 0) inFields = true;
            if (!inFields) continue;
            const size_t kind = line.find_first_not_of(' ', line.find(':') + 1);
            if (column == std::string::npos) column = line.find("Type:");
            EXPECT_EQ(line.rfind("Field ", 0) == 0 ? line.find("Type:") : kind, column) << line;
        }
        EXPECT_NE(column, std::string::npos);
    }

    // Save As writes the same bytes the driver wrote; the prompt proposes the document's own path.
    const std::filesystem::path copy = scratch.path() / "again.qnl";
    std::vector<std::pair<std::string, uint32_t>> prompts;
    qrtest::Answer(QrUiServices::Process().documentFile, [&](std::string& name, uint32_t titleId, bool open) {
        prompts.emplace_back(name, titleId);
        EXPECT_FALSE(open);
        name = copy.string();
        return true;
    });
    Command(qrcmd::kFileSaveAs);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].first, saved.string());
    EXPECT_EQ(prompts[0].second, 61441u);
    EXPECT_EQ(FileBytes(copy), FileBytes(saved));
    EXPECT_EQ(doc->GetFilename().utf8_string(), copy.string());
    EXPECT_EQ(doc->GetUserReadableName(), "again.qnl");

    // File Open of the copy: "Open" as the prompt's title; the same summary.
    qrtest::Answer(QrUiServices::Process().documentFile, [&](std::string& name, uint32_t titleId, bool open) {
        EXPECT_TRUE(open);
        EXPECT_EQ(titleId, 61440u);
        name = saved.string();
        return true;
    });
    Command(qrcmd::kFileOpen);
    ASSERT_EQ(Documents().size(), 2u);
    CQrDocument* reopened = FindDocument("staff.qnl");
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(CQrSummaryView::SummaryTextOf(reopened), summary);
    EXPECT_TRUE(BoxTexts().empty());
    CloseAllDocuments();
}

// Save As and Save Deviations to the document's data file, by its name and through a link named as a
// document: the name is refused with the reason, the dialog opens again in that folder on the name it
// started with, and the data file keeps its bytes; the name then given is saved.
TEST_F(AppTest, SaveAsAndSaveDeviationsNeverGoOverTheDataFile) {
    std::string error;
    CQrDocument* doc = qrtest::OpenAnalysedSample(scratch.path(), error);
    ASSERT_NE(doc, nullptr) << error;
    const std::filesystem::path data = scratch.path() / "staff.csv";
    const std::vector<char> dataBytes = FileBytes(data);
    std::filesystem::create_symlink(data, scratch.path() / "data-link.qnl");
    const struct {
        int command;
        const char* refused;
        const char* saved;
    } cases[] = {{qrcmd::kFileSaveAs, "staff.csv", "as.qnl"},
                 {qrcmd::kFileSaveDeviations, "staff.csv", "deviations.qnl"},
                 {qrcmd::kFileSaveAs, "data-link.qnl", "as-link.qnl"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.refused) + " then " + c.saved);
        sink.Clear();
        std::vector<std::string> prompts;
        qrtest::Answer(QrUiServices::Process().documentFile, [&](std::string& name, uint32_t, bool open) {
            EXPECT_FALSE(open);
            prompts.push_back(name);
            name = (scratch.path() / (prompts.size() == 1 ? c.refused : c.saved)).string();
            return true;
        });
        const std::string started = std::filesystem::path(doc->GetFilename().utf8_string()).filename().string();
        wxCommandEvent command(wxEVT_MENU, qrcmd::WxId(c.command));
        doc->ProcessEvent(command);
        Pump();
        qrtest::Answer(QrUiServices::Process().documentFile, nullptr);
        ASSERT_EQ(prompts.size(), 2u) << "the refused name was not asked again";
        EXPECT_EQ(prompts[1], (scratch.path() / started).string());
        ASSERT_EQ(BoxTexts().size(), 1u);
        EXPECT_NE(BoxTexts()[0].find("is a file of the data this analysis reads"), std::string::npos)
            << BoxTexts()[0];
        EXPECT_EQ(FileBytes(data), dataBytes);
        EXPECT_TRUE(std::filesystem::exists(scratch.path() / c.saved));
    }
    doc->Modify(false);
    CloseAllDocuments();
}

TEST_F(AppTest, SaveAsOfAnUntitledDocumentProposesItsCutTitle) {
    CQrDocument* doc = App().NewDocument();
    ASSERT_NE(doc, nullptr);
    doc->SetTitle("Sales 2020#3");
    std::string proposed;
    qrtest::Answer(QrUiServices::Process().documentFile, [&](std::string& name, uint32_t, bool) {
        proposed = name;
        return false;  // cancelled: nothing is written
    });
    EXPECT_FALSE(doc->SaveAs());
    EXPECT_EQ(proposed, "Sales.qnl");
    CloseAllDocuments();
}

TEST_F(AppTest, BusyDocumentRefusesToCloseAndDisablesSave) {
    CQrDocument* doc = App().NewDocument();
    ASSERT_NE(doc, nullptr);
    doc->Modify(true);
    ASSERT_TRUE(doc->Core().TryBeginBusy());
    EXPECT_FALSE(Update(*doc, qrcmd::kFileSave).enabled);
    EXPECT_FALSE(Update(*doc, qrcmd::kFileSaveAs).enabled);
    EXPECT_FALSE(Update(Frame(), qrcmd::kWindowClose).enabled);

    wxWindow* frame = InputOf(doc)->GetFrame();
    frame->Close();
    Pump();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Cannot close this window when perfoming a calculation.\nCancel the current process first.");
    EXPECT_EQ(Documents().size(), 1u);
    // A save asked for anyway is refused.
    EXPECT_FALSE(doc->Save());

    // Closing the main window is refused the same way; its clock keeps running.
    sink.Clear();
    EXPECT_FALSE(Frame().Close());
    Pump();
    EXPECT_EQ(BoxTexts().size(), 1u);
    EXPECT_TRUE(Frame().IsShown());
    EXPECT_TRUE(Frame().IsClockRunning());
    EXPECT_EQ(Documents().size(), 1u);

    doc->Core().EndBusy();
    EXPECT_TRUE(Update(*doc, qrcmd::kFileSave).enabled);
    EXPECT_TRUE(Update(*doc, qrcmd::kFileSaveAs).enabled);
    // Close (33824) works from the Windows bar: with that bar hidden nothing happens.
    sink.Clear();
    Command(qrcmd::kToggleWindowsBar);
    ASSERT_FALSE(Frame().IsPaneShown(CMainFrame::kWindowsPane));
    Command(qrcmd::kWindowClose);
    EXPECT_EQ(Documents().size(), 1u);
    EXPECT_TRUE(sink.Boxes().empty());
    Command(qrcmd::kToggleWindowsBar);
    // The last window of a modified document asks before it closes.
    sink.QueueAnswers({IDNO});
    frame->Close();
    Pump();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("Save changes to"), std::string::npos);
    EXPECT_TRUE(Documents().empty());
}

TEST_F(AppTest, DroppedDocumentAndDataFileOpenOneEachAndDamagedDocumentsLeaveNothing) {
    const std::filesystem::path saved = DriverDocument();
    const std::filesystem::path text = scratch.path() / "data.txt";
    std::ofstream(text) << "a,b\n1,2\n";
    Frame().OpenDroppedFiles({saved.string(), text.string()});
    ASSERT_EQ(Documents().size(), 2u);
    EXPECT_NE(FindDocument("staff.qnl"), nullptr);
    int untitled = 0;
    for (CQrDocument* doc : Documents()) {
        if (doc->GetFilename().empty()) {
            ++untitled;
            EXPECT_EQ(doc->Core().GetContext().GetFieldCount(), 0);  // the data file is not bound
        }
    }
    EXPECT_EQ(untitled, 1);
    CloseAllDocuments();

    // A document cut short inside its definition, or a foreign file, on the command line: a message, no
    // half-made document, the other documents untouched, the program runs on.
    const std::filesystem::path damaged = scratch.path() / "damaged.qnl";
    std::vector<char> bytes = FileBytes(saved);
    bytes.resize(40);
    std::ofstream(damaged, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::filesystem::path foreign = scratch.path() / "foreign.qnl";
    std::ofstream(foreign) << "this is not a document";
    App().RunCommandLine({saved.string()});
    ASSERT_EQ(Documents().size(), 1u);
    for (const auto& path : {damaged, foreign}) {
        sink.Clear();
        App().RunCommandLine({path.string()});
        Pump();
        EXPECT_FALSE(BoxTexts().empty()) << path;
        EXPECT_EQ(Documents().size(), 1u) << path;
    }
    EXPECT_TRUE(Documents().front()->Core().HasResults());
    EXPECT_TRUE(Frame().IsShown());
    CloseAllDocuments();
}

TEST_F(AppTest, BarsToggleAndTheirChecksFollow) {
    EXPECT_EQ(Frame().GetMainToolBar()->GetToolCount(), 25u);
    ASSERT_EQ(Frame().GetNavigationBar()->GetToolCount(), 6u);
    const int navigation[] = {59648, 32793, 59651, 59650, 32794, 59649};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(qrcmd::CommandOf(Frame().GetNavigationBar()->FindToolByIndex(static_cast<int>(i))->GetId()),
                  navigation[i]);
    EXPECT_EQ(Frame().GetNavigationBar()->GetId(), 501);
    EXPECT_EQ(Frame().GetShowItemBar()->GetId(), 202);
    EXPECT_FALSE(Frame().IsPaneShown(CMainFrame::kShowItemPane));

    const std::pair<int, const char*> toggles[] = {{qrcmd::kToggleToolBar, CMainFrame::kToolBarPane},
                                                   {qrcmd::kToggleActionBar, CMainFrame::kInputPane},
                                                   {qrcmd::kToggleNavigationBar, CMainFrame::kNavigationPane}};
    for (const auto& [id, pane] : toggles) {
        ASSERT_TRUE(Frame().IsPaneShown(pane)) << pane;
        EXPECT_TRUE(Update(Frame(), id).checked) << pane;
        Command(id);
        EXPECT_FALSE(Frame().IsPaneShown(pane)) << pane;
        EXPECT_FALSE(Update(Frame(), id).checked) << pane;
        Command(id);
        EXPECT_TRUE(Frame().IsPaneShown(pane)) << pane;
        EXPECT_TRUE(Update(Frame(), id).checked) << pane;
    }
    // Buttons of commands that no window handles yet are disabled; New and Open are always enabled.
    EXPECT_TRUE(Update(Frame(), qrcmd::kFileNew).enabled);
    EXPECT_TRUE(Update(Frame(), qrcmd::kFileOpen).enabled);
    EXPECT_FALSE(Update(Frame(), qrcmd::kRecordFiltering).enabled);
    EXPECT_FALSE(Update(Frame(), qrcmd::kNavNext).enabled);
    // Restore, Minimize and Maximize of child windows are not offered on the tabbed client.
    for (int id : {qrcmd::kWindowRestore, qrcmd::kWindowMinimize, qrcmd::kWindowMaximize})
        EXPECT_FALSE(Update(Frame(), id).enabled) << id;

    // Without a document the input bar's commands have nothing to act on; with one, the bar follows its
    // enabling.
    EXPECT_FALSE(Update(Frame(), qrcmd::kInputDataFile).enabled);
    ASSERT_NE(App().NewDocument(), nullptr);
    Pump();
    Frame().EnableInputBar(false);
    EXPECT_FALSE(Frame().GetInputBar()->FindWindow(qrcmd::WxId(qrcmd::kInputDataFile))->IsEnabled());
    Frame().EnableInputBar(true);
    EXPECT_TRUE(Frame().GetInputBar()->FindWindow(qrcmd::WxId(qrcmd::kInputDataFile))->IsEnabled());
    CloseAllDocuments();

    // The show-item bar comes when asked, docked at the bottom; with no window to enable its tool it goes by
    // itself.
    Frame().ShowItemBar(true, wxPoint(200, 200), 7);
    EXPECT_TRUE(Frame().IsPaneShown(CMainFrame::kShowItemPane));
    EXPECT_FALSE(Frame().GetAuiManager().GetPane(CMainFrame::kShowItemPane).IsFloating());
    App().TakeRequestedScreenshot("main_window_all_bars");
    Pump(100);
    EXPECT_FALSE(Frame().IsPaneShown(CMainFrame::kShowItemPane));
    Frame().ShowItemBar(false, wxPoint(), 7);
    EXPECT_FALSE(Frame().IsPaneShown(CMainFrame::kShowItemPane));
}

TEST_F(AppTest, ZoomCommandsKeepOneSizeChecked) {
    for (int id : {ID_ZOOM_LARGE, ID_ZOOM_SMALL, ID_ZOOM_MEDIUM}) {
        Command(id);
        int checked = 0;
        for (int size : {ID_ZOOM_SMALL, ID_ZOOM_MEDIUM, ID_ZOOM_LARGE}) checked += Update(Frame(), size).checked;
        EXPECT_EQ(checked, 1) << id;
        EXPECT_TRUE(Update(Frame(), id).checked) << id;
        EXPECT_EQ(GetZoomType(), QrZoomTypeOfCommand(id));
    }
    // The input bar's buttons take their medium width again after a zoom back to medium.
    wxWindow* dataFile = Frame().GetInputBar()->FindWindow(qrcmd::WxId(qrcmd::kInputDataFile));
    const int mediumWidth = dataFile->GetMinSize().x;
    Command(ID_ZOOM_LARGE);
    EXPECT_GT(dataFile->GetMinSize().x, mediumWidth);
    EXPECT_GE(Frame().GetInputBarHeight(), 32);
    // The status bar's panes are as wide as their texts in the zoomed font: the clock is not cut off.
    {
        wxStatusBar* bar = Frame().GetStatusBar();
        Frame().UpdateClock();
        wxClientDC dc(bar);
        dc.SetFont(bar->GetFont());
        EXPECT_GT(bar->GetStatusWidth(3), dc.GetTextExtent(bar->GetStatusText(3)).x + 8);
        EXPECT_GT(bar->GetStatusWidth(1), dc.GetTextExtent("CAP").x);
    }
    // A zoomed dialog: the dialog that warns before the reports are deleted.
    CQrUpdateAskDlg dialog(&Frame());
    dialog.Show();
    Pump(100);
    App().TakeRequestedScreenshot("zoomed_dialog", &dialog);
    dialog.Hide();
    Command(ID_ZOOM_MEDIUM);
    EXPECT_EQ(dataFile->GetMinSize().x, mediumWidth);
}

TEST_F(AppTest, PlacementAndBarLayoutSurviveARestartOfTheMainWindow) {
    Frame().SetSize(40, 50, 700, 500);
    Pump(50);
    Command(qrcmd::kToggleNavigationBar);
    Frame().SaveState();
    Command(qrcmd::kToggleNavigationBar);

    // A second main window made as at start-up reads what the first one left.
    auto* second = new CMainFrame(&Manager(), "Quarnel");
    second->RestorePlacement();
    second->Show();
    Pump(50);
    EXPECT_EQ(second->GetSize(), wxSize(700, 500));
    EXPECT_FALSE(second->IsPaneShown(CMainFrame::kNavigationPane));
    EXPECT_TRUE(second->IsPaneShown(CMainFrame::kToolBarPane));
    second->GetAuiManager().UnInit();
    second->Destroy();
    Pump();
    Frame().Show();
}

// A size the program gives the main window itself in the first moments after the start placed it holds:
// only the window manager's own changes then are taken back to the placement (on a screen where the
// first start's window is smaller than the size given, the window was put back at the placed size).
TEST_F(AppTest, ASizeGivenRightAfterTheStartPlacedTheWindowHolds) {
    Frame().Maximize(false);
    QrSavePlacement(QrProfile(), "CMainFrame", {{100, 100, 900, 700}, false});
    Frame().RestorePlacement();
    Pump(100);
    ASSERT_EQ(Frame().GetSize(), wxSize(800, 600));
    Frame().SetSize(20, 20, 1000, 720);
    Pump(300);
    EXPECT_EQ(Frame().GetSize(), wxSize(1000, 720));
    Frame().SaveState();
}

TEST_F(AppTest, FloatingBarLeftOutsideTheScreenComesBackAtCreation) {
    // A layout saved on a larger screen: the navigation bar floating far off this one.
    wxAuiPaneInfo& pane = Frame().GetAuiManager().GetPane(CMainFrame::kNavigationPane);
    pane.Float().FloatingPosition(5000, 4000);
    Frame().GetAuiManager().Update();
    Frame().SaveState();
    pane.Dock();
    Frame().GetAuiManager().Update();

    auto* second = new CMainFrame(&Manager(), "Quarnel");
    second->Show();
    Pump(50);
    wxAuiPaneInfo& moved = second->GetAuiManager().GetPane(CMainFrame::kNavigationPane);
    ASSERT_TRUE(moved.IsFloating());
    const wxSize screen = wxGetDisplaySize();
    EXPECT_LT(moved.floating_pos.x, screen.x - 15);
    EXPECT_LT(moved.floating_pos.y, screen.y - 15);
    EXPECT_GT(moved.floating_pos.x + moved.window->GetSize().x, 15);
    second->GetAuiManager().UnInit();
    second->Destroy();
    Pump();
    Frame().SaveState();  // the docked layout again for the tests after this one
}

}  // namespace

namespace {

// A report window of a document as the report windows will make theirs: a child frame with an own title
// and a report pane.
class TestReportView : public CQrView {
public:
    bool OnCreate(wxDocument* doc, long) override {
        auto* frame = new CQrChildFrame(doc, this, CQrApp::GetMainFrame(), "Rule Report");
        pane = new CQrRichEditView(frame, wxDynamicCast(doc, CQrDocument));
        SetFrame(frame);
        frame->Show();
        UpdateDocumentFrameTitles(doc);
        return true;
    }
    CQrRichEditView* pane = nullptr;
};

TEST_F(AppTest, ChildFrameTitlesNumberTheWindowsOfADocument) {
    CQrDocument* doc = App().NewDocument();
    ASSERT_NE(doc, nullptr);
    const std::string title = doc->GetUserReadableName().utf8_string();
    wxWindow* input = InputOf(doc)->GetFrame();
    EXPECT_EQ(input->GetLabel().utf8_string(), title);

    auto* report = new TestReportView;
    report->SetDocument(doc);
    ASSERT_TRUE(report->OnCreate(doc, 0));
    Pump();
    EXPECT_EQ(input->GetLabel().utf8_string(), title + ":1 - Main Window");
    EXPECT_EQ(report->GetFrame()->GetLabel().utf8_string(), title + ":2 - Rule Report");

    // Settings > Font... result: every report pane of the document takes it, and the document is modified.
    doc->Modify(false);
    doc->ApplyReportFont("DejaVu Sans", 140);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(report->pane->GetReportText().GetFontFace(), "DejaVu Sans");
    EXPECT_EQ(report->pane->GetReportText().GetFontHeight(), 280);
    EXPECT_EQ(doc->Core().GetContext().GetPointSize(), 140);
    // A new pane starts in the document's font (twips = tenths x 2).
    auto* second = new CQrRichEditView(report->GetFrame(), doc);
    EXPECT_EQ(second->GetReportText().GetFontFace(), "DejaVu Sans");
    EXPECT_EQ(second->GetReportText().GetFontHeight(), 280);

    // The report window closes alone; the input window's title loses its number.
    report->GetFrame()->Close();
    Pump(50);
    EXPECT_EQ(Documents().size(), 1u);
    EXPECT_EQ(input->GetLabel().utf8_string(), title);
    doc->Modify(false);
}

TEST_F(AppTest, InputSheetDisableCountAndWidth) {
    // At the small size the zoom leaves the sheet's size alone, so its own width shows.
    const int zoomType = GetZoomType();
    SetZoomType(kZoomSmall);
    CQrInputSheet sheet(&Frame(), "Input");
    auto* first = new wxPanel(sheet.GetBookCtrl());
    first->SetMinSize(wxSize(300, 200));
    auto* second = new wxPanel(sheet.GetBookCtrl());
    sheet.GetBookCtrl()->AddPage(first, "Main");
    sheet.GetBookCtrl()->AddPage(second, "Rule Type");
    sheet.GetBookCtrl()->SetSelection(1);
    sheet.LayoutDialog();
    const int ownWidth = sheet.GetSize().x;
    sheet.InitSheet();
    EXPECT_EQ(sheet.GetBookCtrl()->GetSelection(), 0);
    EXPECT_EQ(sheet.GetSize().x, ownWidth + 100);

    sheet.DisablePages(true);
    sheet.DisablePages(true);
    sheet.DisablePages(false);
    EXPECT_FALSE(first->IsEnabled());
    EXPECT_FALSE(second->IsEnabled());
    sheet.DisablePages(false);
    EXPECT_TRUE(first->IsEnabled());
    sheet.DisablePages(false);
    EXPECT_TRUE(first->IsEnabled());
    EXPECT_EQ(sheet.GetDisableCount(), 0);
    sheet.DisablePages(true);
    EXPECT_FALSE(first->IsEnabled());
    SetZoomType(zoomType);
}

TEST_F(AppTest, ComboListWidensToItsWidestItem) {
    auto* combo = new CQrComboBox(&Frame(), wxID_ANY, wxSize(120, -1));
    combo->Append("short");
    combo->SetDroppedWidth(120);
    EXPECT_EQ(combo->GetDroppedWidth(), 120);
    combo->Append("a rather long item that does not fit into the box at all");
    combo->SetDroppedWidth(120);
    EXPECT_GT(combo->GetDroppedWidth(), 120);
    EXPECT_EQ(combo->GetDroppedWidth(), QrComboDropWidth(120, combo->GetDroppedWidth() - combo->GetWidestItemWidth() - 4,
                                                         combo->GetWidestItemWidth()));
    combo->Destroy();
}

TEST_F(AppTest, StandardFontIsBoldAndTakesEitherSignOfItsHeight) {
    const CQrStandartFont positive(12);
    const CQrStandartFont negative(-12);
    ASSERT_TRUE(positive.IsOk());
    EXPECT_EQ(positive.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(positive.GetPixelSize(), negative.GetPixelSize());
    EXPECT_EQ(positive.GetFaceName(), negative.GetFaceName());
}

TEST_F(AppTest, ClockPaneAndRecentFiles) {
    Frame().UpdateClock();
    const std::string clock = Frame().GetStatusBar()->GetStatusText(3).utf8_string();
    int h = -1, m = -1, s = -1;
    ASSERT_EQ(std::sscanf(clock.c_str(), "%d:%d:%d", &h, &m, &s), 3) << clock;
    EXPECT_LE(h, 12);
    EXPECT_EQ(clock.size() - clock.find(':'), 6u) << clock;  // minutes and seconds with two digits

    const std::filesystem::path saved = DriverDocument("recent.qnl");
    App().RunCommandLine({saved.string()});
    EXPECT_EQ(App().GetProfile().GetProfileString("Recent File List", "File1"), saved.string());
}

}  // namespace

namespace {

TEST_F(AppTest, DeletingResultsClosesTheRuleReportWindowsOnly) {
    CQrDocument* doc = App().NewDocument();
    ASSERT_NE(doc, nullptr);
    for (int i = 0; i < 2; ++i) {
        auto* report = new CQrRulesView;
        report->SetDocument(doc);
        ASSERT_TRUE(report->OnCreate(doc, 0));
    }
    Pump();
    // Each rule report window holds its rules view and its index view.
    ASSERT_EQ(doc->GetViewsVector().size(), 5u);
    doc->Core().DeleteResults();
    Pump(50);
    ASSERT_EQ(doc->GetViewsVector().size(), 1u);
    EXPECT_NE(InputOf(doc), nullptr);
    EXPECT_EQ(Documents().size(), 1u);

    // The boxes a run borrows: reading and calculating, each named after its work.
    for (const auto& [kind, caption] : {std::pair{QrProgressKind::Reading, "Reading Files"},
                                        std::pair{QrProgressKind::Calculating, "Calculating"}}) {
        const auto box = doc->MakeProgressBox(kind);
        const auto* windowed = dynamic_cast<const CQrNullPercentDialogWithWindow*>(box.get());
        ASSERT_NE(windowed, nullptr);
        EXPECT_EQ(windowed->GetCaption(), caption);
    }
}

}  // namespace

namespace {

TEST_F(AppTest, ReportDeviationsToggleAndEditCommandsWithoutAPane) {
    CQrDocument* doc = App().NewDocument();
    ASSERT_NE(doc, nullptr);
    const bool before = Update(*doc, qrcmd::kSettingsReportDeviations).checked;
    EXPECT_EQ(before, doc->Core().GetContext().DeviationReport().printDeviations != 0);
    wxCommandEvent toggle(wxEVT_MENU, qrcmd::WxId(qrcmd::kSettingsReportDeviations));
    doc->ProcessEvent(toggle);
    EXPECT_EQ(Update(*doc, qrcmd::kSettingsReportDeviations).checked, !before);
    EXPECT_EQ(App().GetProfile().GetProfileInt("ReportDeviations", "PrintDevs", -1), before ? 0 : 1);
    doc->ProcessEvent(toggle);
    EXPECT_EQ(Update(*doc, qrcmd::kSettingsReportDeviations).checked, before);

    // Without a focused report pane: Find carries "Find the specified text" and is disabled, as are the
    // other edit commands; the view commands of windows that do not exist are disabled.
    const UiState find = Update(*doc, qrcmd::kEditFind);
    EXPECT_FALSE(find.enabled);
    EXPECT_EQ(find.text, "Find the specified text");
    for (int id : {qrcmd::kEditCopyAll, qrcmd::kEditSelectAll, qrcmd::kEditCopy, qrcmd::kViewRuleReport,
                   qrcmd::kViewDeviationReport, qrcmd::kFileSaveDeviations})
        EXPECT_FALSE(Update(*doc, id).enabled) << id;
    // View > Main Window finds the document's main window.
    EXPECT_TRUE(Update(*doc, qrcmd::kViewMainWindow).enabled);
}

}  // namespace

namespace {

class RecordingHelp : public HelpViewer {
public:
    void ShowTopic(wxWindow*, int contextId) override { topics.push_back(contextId); }
    void ShowControlPopup(wxWindow*, int) override {}
    std::vector<int> topics;
};

TEST_F(AppTest, HelpOpensTheActiveWindowsTopic) {
    RecordingHelp help;
    QrUiServices::Process().help.Set(&help);
    Command(qrcmd::kHelp);  // no window: the main window's topic
    CQrDocument* doc = App().NewDocument();
    ASSERT_NE(doc, nullptr);
    Pump(20);
    Command(qrcmd::kHelp);  // the input window's
    Command(qrcmd::kHelpIndex);
    QrUiServices::Process().help.Set(nullptr);
    EXPECT_EQ(help.topics, (std::vector<int>{128, 129, 0}));
}

}  // namespace

// ---- start-up pieces, the font dialogs, the input bar ------------------------------------------------

namespace {

TEST_F(AppTest, StartUpShowedTheAboutBoxBeforeTheFirstDocument) {
    // The runner's start-up had an empty command line: the About box came first (answered by the hook).
    bool about = false;
    for (const auto& shown : qrtest::ModalDialogAnswers::Get().Dialogs())
        about = about || shown.title == "About Quarnel";
    EXPECT_TRUE(about);
    // The same on a later empty command line: About, then a new document, once the main loop runs.
    qrtest::ModalDialogAnswers::Get().Clear();
    App().RunCommandLine({});
    Pump();
    ASSERT_EQ(qrtest::ModalDialogAnswers::Get().Dialogs().size(), 1u);
    EXPECT_EQ(qrtest::ModalDialogAnswers::Get().Dialogs()[0].title, "About Quarnel");
    EXPECT_EQ(Documents().size(), 1u);
    // "/r" shows nothing.
    qrtest::ModalDialogAnswers::Get().Clear();
    App().RunCommandLine({"/r"});
    EXPECT_TRUE(qrtest::ModalDialogAnswers::Get().Dialogs().empty());
    EXPECT_EQ(Documents().size(), 1u);
    CloseAllDocuments();
}

TEST_F(AppTest, RequiredLibraryThatDoesNotLoadStopsTheStartUp) {
    QrLibraryEntry table[] = {{"qr_no_such_library", "so", 1}};
    EXPECT_FALSE(App().LoadLibraries(std::make_unique<CQrDLL_Loader>(table, 1, scratch.path().string())));
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Cannot Load File qr_no_such_library.so");
    EXPECT_FALSE(App().IsOdbcLoaded());
    // The program's own list loads (nothing in it is required).
    sink.Clear();
    EXPECT_TRUE(App().LoadLibraries(std::make_unique<CQrDLLs>()));
    EXPECT_TRUE(App().IsOdbcLoaded());
    EXPECT_TRUE(sink.Boxes().empty());
}

TEST_F(AppTest, StartUpBannerIsShownAndReleased) {
    std::unique_ptr<CBanner> banner = CQrApp::CreateStartupBanner();
    ASSERT_NE(banner->Window(), nullptr);
    wxFrame* window = banner->Window();
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(window->GetTitle().utf8_string(), BannerWindowTitle("$Quarnel"));
    EXPECT_GE(window->GetSize().x, 400);
    EXPECT_GE(window->GetSize().y, 300);
    CQrApp::ReleaseBanner(banner);
    EXPECT_EQ(banner, nullptr);
    Pump();
    for (wxWindow* top : wxTopLevelWindows) EXPECT_NE(top, window);
}

// Answers the next font dialog with a font of DejaVu Sans at the given size, noting the dialog's size range.
void AnswerFontDialog(int points, int& minSize, int& maxSize) {
    qrtest::ModalDialogAnswers::Get().Queue([points, &minSize, &maxSize](wxDialog* dialog) {
        auto* fonts = dynamic_cast<wxFontDialog*>(dialog);
        if (!fonts) return static_cast<int>(wxID_CANCEL);
        minSize = fonts->GetFontData().m_minSize;
        maxSize = fonts->GetFontData().m_maxSize;
        fonts->GetFontData().SetChosenFont(wxFont(wxFontInfo(points).FaceName("DejaVu Sans")));
        return static_cast<int>(wxID_OK);
    });
}

TEST_F(AppTest, ReportFontDialogClampsItsSizeAndEveryPaneTakesTheFont) {
    CQrDocument* doc = App().NewDocument();
    ASSERT_NE(doc, nullptr);
    auto* report = new TestReportView;
    report->SetDocument(doc);
    ASSERT_TRUE(report->OnCreate(doc, 0));
    Pump();
    struct Case {
        int chosenPoints;
        int storedTenths;
    };
    for (const Case c : {Case{2000, 10000}, Case{1, 30}, Case{12, 120}}) {
        doc->Modify(false);
        int minSize = 0, maxSize = 0;
        AnswerFontDialog(c.chosenPoints, minSize, maxSize);
        wxCommandEvent font(wxEVT_MENU, qrcmd::WxId(qrcmd::kSettingsFont));
        doc->ProcessEvent(font);
        EXPECT_EQ(minSize, 3);
        EXPECT_EQ(maxSize, 1000);
        EXPECT_EQ(doc->Core().GetContext().GetPointSize(), c.storedTenths) << c.chosenPoints;
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(report->pane->GetReportText().GetFontFace(), "DejaVu Sans");
        EXPECT_EQ(report->pane->GetReportText().GetFontHeight(), c.storedTenths * 2) << c.chosenPoints;
    }
    // Cancelled: nothing changes.
    doc->Modify(false);
    qrtest::ModalDialogAnswers::Get().Queue([](wxDialog*) { return static_cast<int>(wxID_CANCEL); });
    doc->ChooseReportFont();
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->Core().GetContext().GetPointSize(), 120);
    doc->Modify(false);
    CloseAllDocuments();
}

TEST_F(AppTest, DisplayFontDialogRangeStoredFontAndItsRestore) {
    Command(ID_ZOOM_MEDIUM);
    ASSERT_NE(GetDefaultDialogFontDesc(), nullptr);
    const ZoomScreen screen = GetZoomScreen();
    const QrFontRange expected = QrDisplayFontRange(true, GetZoomType(), screen.height, screen.dpi,
                                                    GetDefaultDialogFontDesc()->height);
    int minSize = 0, maxSize = 0;
    AnswerFontDialog(11, minSize, maxSize);
    EXPECT_FALSE(Update(Frame(), ID_ZOOM_DISPLAY_FONT).checked);
    Command(ID_ZOOM_DISPLAY_FONT);
    EXPECT_EQ(minSize, expected.minPoints);
    EXPECT_EQ(maxSize, expected.maxPoints);
    EXPECT_EQ(minSize, 7);
    // The chosen font is stored as the user's display font: its command is checked.
    ASSERT_TRUE(CreateUserZoomFont().has_value());
    EXPECT_EQ(CreateUserZoomFont()->GetFaceName(), "DejaVu Sans");
    EXPECT_TRUE(Update(Frame(), ID_ZOOM_DISPLAY_FONT).checked);
    // "Restore font and windows size settings" only forgets the display font; the size stays.
    Command(ID_ZOOM_RESTORE);
    EXPECT_FALSE(CreateUserZoomFont().has_value());
    EXPECT_FALSE(Update(Frame(), ID_ZOOM_DISPLAY_FONT).checked);
    EXPECT_TRUE(Update(Frame(), ID_ZOOM_MEDIUM).checked);
    // Cancelled: nothing stored.
    qrtest::ModalDialogAnswers::Get().Queue([](wxDialog*) { return static_cast<int>(wxID_CANCEL); });
    Command(ID_ZOOM_DISPLAY_FONT);
    EXPECT_FALSE(CreateUserZoomFont().has_value());
}

}  // namespace

// ---- the Windows bar and the Report bar ---------------------------------------------------------------

namespace {

class WindowsBarTest : public AppTest {
protected:
    CQrWindowsBar& Bar() { return *Frame().GetWindowsBar(); }
    wxTreeCtrl& Tree() { return *Bar().GetTree(); }

    // The tree as text: one line per item, children indented, with the item's image.
    std::vector<std::string> TreeLines() {
        std::vector<std::string> lines;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId doc = Tree().GetFirstChild(Tree().GetRootItem(), cookie); doc.IsOk();
             doc = Tree().GetNextSibling(doc)) {
            lines.push_back(Tree().GetItemText(doc).utf8_string() + " [" +
                            std::to_string(Tree().GetItemImage(doc)) + "]");
            wxTreeItemIdValue inner;
            for (wxTreeItemId w = Tree().GetFirstChild(doc, inner); w.IsOk(); w = Tree().GetNextSibling(w))
                lines.push_back("  " + Tree().GetItemText(w).utf8_string() + " [" +
                                std::to_string(Tree().GetItemImage(w)) + "]");
        }
        return lines;
    }
    // The rule report window, as the Windows bar calls it; its index view.
    wxView* OpenRuleReport(CQrDocument* doc) {
        App().OpenRuleReportFrame(doc);
        Pump();
        CQrResultsSplitFrame* frame = QrFindRuleReportFrame(*doc);
        EXPECT_NE(frame, nullptr);
        return frame ? frame->GetIndexView() : nullptr;
    }
    // Makes sure the bar shows and every document's windows are listed.
    void ShowBar() {
        wxAuiPaneInfo& pane = Frame().GetAuiManager().GetPane(CMainFrame::kWindowsPane);
        pane.Show();
        Frame().GetAuiManager().Update();
        Pump();
    }
    void ExpandAll() {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId doc = Tree().GetFirstChild(Tree().GetRootItem(), cookie); doc.IsOk();
             doc = Tree().GetNextSibling(doc))
            Tree().Expand(doc);
        Pump();
    }
};

TEST_F(WindowsBarTest, ListsTwoDocumentsAndFollowsWindowsAndRenames) {
    ShowBar();
    CQrDocument* first = App().NewDocument();
    CQrDocument* second = App().NewDocument();
    ASSERT_TRUE(first && second);
    const std::string a = first->GetUserReadableName().utf8_string();
    const std::string b = second->GetUserReadableName().utf8_string();
    wxView* report = OpenRuleReport(first);
    ExpandAll();
    EXPECT_EQ(TreeLines(), (std::vector<std::string>{a + " [7]", "  Main Window [0]", "  Rule Report [2]",
                                                     b + " [7]", "  Main Window [0]"}));

    // The report window closes: the tree is filled again without it.
    const int refills = Bar().Model().RefillCount();
    report->GetFrame()->Close();
    Pump(50);
    ExpandAll();
    EXPECT_GT(Bar().Model().RefillCount(), refills);
    EXPECT_EQ(TreeLines(),
              (std::vector<std::string>{a + " [7]", "  Main Window [0]", b + " [7]", "  Main Window [0]"}));

    // Save As under another name: the item's text changes without a refill.
    const std::filesystem::path renamed = scratch.path() / "renamed.qnl";
    qrtest::Answer(QrUiServices::Process().documentFile, [&](std::string& name, uint32_t, bool) {
        name = renamed.string();
        return true;
    });
    const int before = Bar().Model().RefillCount();
    ASSERT_TRUE(second->SaveAs());
    Pump();
    EXPECT_EQ(Bar().Model().RefillCount(), before);
    EXPECT_EQ(Tree().GetItemText(Tree().GetLastChild(Tree().GetRootItem())), "renamed.qnl");
    // The picture: the main window where the screen has it whole, both documents' windows listed.
    Frame().SetSize(0, 0, 1000, 700);
    OpenRuleReport(second);
    ExpandAll();
    Pump(200);
    App().TakeRequestedScreenshot("main_window_windows_and_report_bars");
    CloseAllDocuments();
    EXPECT_TRUE(TreeLines().empty());
}

// Each zoom draws the items' pictures in its own size: the pictures of a former zoom are gone from the list
// the tree draws from (a larger one would lie over the item's text).
TEST_F(WindowsBarTest, TheItemsPicturesTakeEachZoomsSize) {
    ShowBar();
    ASSERT_NE(App().NewDocument(), nullptr);
    ExpandAll();
    for (int zoom : {ID_ZOOM_LARGE, ID_ZOOM_MEDIUM, ID_ZOOM_SMALL, ID_ZOOM_LARGE, ID_ZOOM_MEDIUM}) {
        Command(zoom);
        Pump(50);
        wxImageList* pictures = Tree().GetImageList();
        ASSERT_NE(pictures, nullptr);
        const wxSize size = pictures->GetSize();
        EXPECT_EQ(pictures->GetImageCount(), kQrWindowKindCount + 1) << zoom;
        for (int image = 0; image < pictures->GetImageCount(); ++image)
            EXPECT_EQ(pictures->GetBitmap(image).GetSize(), size) << "picture " << image << " after " << zoom;
    }
}

TEST_F(WindowsBarTest, SelectingMainWindowActivatesThatDocumentsInputFrame) {
    ShowBar();
    CQrDocument* first = App().NewDocument();
    CQrDocument* second = App().NewDocument();
    ASSERT_TRUE(first && second);
    Pump(50);
    ASSERT_EQ(Frame().GetActiveChild(), InputOf(second)->GetFrame());
    // The first document's item: a document item takes its first window, the main window.
    Bar().SelectItem(0, -1);
    Pump(50);
    EXPECT_EQ(Frame().GetActiveChild(), InputOf(first)->GetFrame());
    Bar().SelectItem(1, 0);
    Pump(50);
    EXPECT_EQ(Frame().GetActiveChild(), InputOf(second)->GetFrame());
    // The bar follows the active window: the second document's main window is selected.
    EXPECT_EQ(Bar().Model().GetSelection().document, 1);
    CloseAllDocuments();
}

TEST_F(WindowsBarTest, CloseAsksToSaveForADocumentItemAndForTheLastWindow) {
    ShowBar();
    CQrDocument* doc = App().NewDocument();
    ASSERT_NE(doc, nullptr);
    doc->Modify(true);
    Pump(20);
    // The document item selected: Close closes the document after its save question.
    Bar().SelectItem(0, -1);
    Bar().Follow();
    auto selectDocumentItem = [&] {
        CQrWindowsTreeModel::Selection selection{0, -1};
        const_cast<CQrWindowsTreeModel&>(Bar().Model()).Select(selection);
    };
    selectDocumentItem();
    sink.QueueAnswers({IDCANCEL});
    Command(qrcmd::kWindowClose);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("Save changes to"), std::string::npos);
    EXPECT_EQ(Documents().size(), 1u);  // cancelled
    sink.Clear();
    selectDocumentItem();
    sink.QueueAnswers({IDNO});
    Command(qrcmd::kWindowClose);
    Pump(20);
    EXPECT_EQ(BoxTexts().size(), 1u);
    EXPECT_TRUE(Documents().empty());

    // A window item selected: the active window closes through its own close, and as the last window of a
    // modified document it asks too.
    doc = App().NewDocument();
    ASSERT_NE(doc, nullptr);
    doc->Modify(true);
    Pump(20);
    Bar().Follow();
    const_cast<CQrWindowsTreeModel&>(Bar().Model()).Select({0, 0});
    sink.Clear();
    sink.QueueAnswers({IDNO});
    Command(qrcmd::kWindowClose);
    Pump(20);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("Save changes to"), std::string::npos);
    EXPECT_TRUE(Documents().empty());

    // With the bar hidden Close does nothing; a busy document is not closed either.
    doc = App().NewDocument();
    ASSERT_NE(doc, nullptr);
    Command(qrcmd::kToggleWindowsBar);
    EXPECT_FALSE(Frame().IsPaneShown(CMainFrame::kWindowsPane));
    Command(qrcmd::kWindowClose);
    EXPECT_EQ(Documents().size(), 1u);
    Command(qrcmd::kToggleWindowsBar);
    ASSERT_TRUE(doc->Core().TryBeginBusy());
    Command(qrcmd::kWindowClose);
    EXPECT_EQ(Documents().size(), 1u);
    doc->Core().EndBusy();
    CloseAllDocuments();
}

TEST_F(WindowsBarTest, ContextMenuSizesHidesAndIsOpenedByShiftF10) {
    ShowBar();
    std::vector<std::string> labels;
    int next = wxID_NONE;
    qrtest::Answer(QrUiServices::Process().windowsBarMenu, [&](wxMenu& menu) {
        labels.clear();
        for (wxMenuItem* item : menu.GetMenuItems())
            if (!item->IsSeparator()) labels.push_back(item->GetItemLabelText().utf8_string());
        return next;
    });
    // Shift+F10 on the tree opens the menu.
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_F10;
    key.SetShiftDown(true);
    key.SetEventObject(&Tree());
    Tree().GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(labels, (std::vector<std::string>{"Help", "Restore", "Minimize", "Maximize", "Close", "Refresh",
                                                "Hide", "Small Size", "Medium Size", "Large Size"}));

    // Docked at a side: Large gives the design width, Small its half.
    wxAuiPaneInfo& pane = Frame().GetAuiManager().GetPane(CMainFrame::kWindowsPane);
    pane.Left();
    Frame().GetAuiManager().Update();
    next = qrcmd::WxId(qrcmd::kWindowsBarLarge);
    Bar().ShowContextMenu(wxPoint(5, 5));
    Pump(20);
    EXPECT_EQ(Bar().GetVerticalWidth(), CQrWindowsBar::kDesignWidth);
    EXPECT_EQ(Bar().GetSize().x, CQrWindowsBar::kDesignWidth);
    EXPECT_EQ(Tree().GetSize().x, CQrWindowsBar::kDesignWidth - 10);
    next = qrcmd::WxId(qrcmd::kWindowsBarSmall);
    Bar().ShowContextMenu(wxPoint(5, 5));
    Pump(20);
    EXPECT_EQ(Bar().GetSize().x, CQrWindowsBar::kDesignWidth / 2);
    // Docked at the top: Large is the design width plus 20.
    pane.Top().Layer(0).Row(5);
    Frame().GetAuiManager().Update();
    Bar().SetSizeIndex(2);
    EXPECT_EQ(Bar().GetHorizontalWidth(), CQrWindowsBar::kDesignWidth + 20);
    // Moved back to the left side by hand, the bar takes its vertical size again on idle.
    pane.Left().Layer(1).Row(0);
    Frame().GetAuiManager().Update();
    Pump(20);
    EXPECT_EQ(Bar().GetSize().x, CQrWindowsBar::kDesignWidth / 2);
    // And moved to the top, its horizontal size.
    pane.Top().Layer(0).Row(5);
    Frame().GetAuiManager().Update();
    Pump(20);
    EXPECT_EQ(Bar().GetSize().y, CQrWindowsBar::kDesignWidth + 20);
    EXPECT_FALSE(Bar().KeepDockedSize());
    pane.Left().Layer(1).Row(0);
    Frame().GetAuiManager().Update();
    Bar().SetSizeIndex(1);
    // Hide.
    next = qrcmd::WxId(qrcmd::kHideWindowsBar);
    Bar().ShowContextMenu(wxPoint(5, 5));
    EXPECT_FALSE(Frame().IsPaneShown(CMainFrame::kWindowsPane));
    EXPECT_FALSE(Update(Frame(), qrcmd::kToggleWindowsBar).checked);
    qrtest::Answer(QrUiServices::Process().windowsBarMenu, nullptr);
    ShowBar();
    // The sizes are kept in the profile.
    Frame().SaveState();
}

TEST_F(WindowsBarTest, ItemsShowTheirWholeTextsAndACutItemsTipGoesWithThePointer) {
    ShowBar();
    wxAuiPaneInfo& pane = Frame().GetAuiManager().GetPane(CMainFrame::kWindowsPane);
    pane.Left().Layer(1).Row(0);
    Frame().GetAuiManager().Update();
    Frame().SetSize(0, 0, 1200, 800);
    Command(ID_ZOOM_LARGE);
    CQrDocument* doc = App().NewDocument();
    ASSERT_NE(doc, nullptr);
    App().OpenRuleReportFrame(doc);
    // A name longer than the bar may grow for, then one it can show whole.
    const std::string cutName =
        "the_staff_records_of_all_departments_checked_in_the_second_quarter_and_kept_for_the_yearly_audit.qnl";
    const std::string wholeName = "staff_2026.qnl";
    std::filesystem::path target;
    qrtest::Answer(QrUiServices::Process().documentFile, [&](std::string& name, uint32_t, bool) {
        name = target.string();
        return true;
    });
    const auto saveAs = [&](const std::string& name) {
        target = scratch.path() / name;
        ASSERT_TRUE(doc->SaveAs());
        Bar().Refill();
        ExpandAll();
        Pump(100);
    };
    const auto textRight = [&](const wxTreeItemId& item) {
        wxRect rect;
        EXPECT_TRUE(Tree().GetBoundingRect(item, rect, true));
        return rect.GetRight();
    };

    // Every size the user chooses at a side shows the whole texts of the documents and windows.
    saveAs(wholeName);
    for (int size : {0, 1, 2}) {
        SCOPED_TRACE(size);
        Bar().SetSizeIndex(size);
        Pump(100);
        wxTreeItemIdValue cookie;
        const wxTreeItemId item = Tree().GetFirstChild(Tree().GetRootItem(), cookie);
        ASSERT_TRUE(item.IsOk());
        EXPECT_LT(textRight(item), Tree().GetClientSize().x);
        for (wxTreeItemId w = Tree().GetFirstChild(item, cookie); w.IsOk(); w = Tree().GetNextSibling(w))
            EXPECT_LT(textRight(w), Tree().GetClientSize().x) << Tree().GetItemText(w);
    }
    EXPECT_LE(Bar().GetSize().x, Frame().GetClientSize().x / 3 + 1);

    // The pointer rests on a cut item, whose tip is its whole text; off the item and out of the bar the
    // tip goes.
    saveAs(cutName);
    wxTreeItemIdValue cookie;
    const wxTreeItemId item = Tree().GetFirstChild(Tree().GetRootItem(), cookie);
    wxRect rect;
    ASSERT_TRUE(Tree().GetBoundingRect(item, rect, true));
    wxUIActionSimulator sim;
    const wxPoint empty = Tree().ClientToScreen(wxPoint(Tree().GetClientSize().x / 2,
                                                        Tree().GetClientSize().y - 10));
    const wxPoint onItem = Tree().ClientToScreen(wxPoint(rect.x + 20, rect.y + rect.height / 2));
    const wxPoint outside =
        Frame().ClientToScreen(wxPoint(Frame().GetClientSize().x * 2 / 3, Frame().GetClientSize().y / 2));
    for (const wxPoint& away : {empty, outside}) {
        sim.MouseMove(empty + wxPoint(0, -20));
        Pump(50);
        sim.MouseMove(onItem);
        Pump(50);
        sim.MouseMove(onItem + wxPoint(2, 1));
        Pump(300);
        ASSERT_NE(Tree().GetToolTip(), nullptr);
        EXPECT_EQ(Tree().GetToolTip()->GetTip().utf8_string(), cutName);
        sim.MouseMove(away);
        Pump(200);
        EXPECT_EQ(Tree().GetToolTip(), nullptr);
    }
    qrtest::Answer(QrUiServices::Process().documentFile, nullptr);
    Command(ID_ZOOM_MEDIUM);
    doc->Modify(false);
    CloseAllDocuments();
}

TEST_F(WindowsBarTest, ReportBarButtonsFollowTheDocumentsViewCommandsAndTheTogglesShowTheBars) {
    wxAuiToolBar* bar = Frame().GetReportBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetId(), 154);
    ASSERT_EQ(bar->GetToolCount(), 7u);
    const int ids[] = {104, 302, 106, 109, 107, 32858, 111};
    const char* tips[] = {"Display Main Window",          "Display the Overview",
                          "Display the list of rules",    "Display the spelling suspected errors",
                          "Display the suspected errors", "Display the Filtered Deviation Report",
                          "Display the outstanding rules"};
    for (size_t i = 0; i < 7; ++i) {
        wxAuiToolBarItem* tool = bar->FindToolByIndex(static_cast<int>(i));
        EXPECT_EQ(qrcmd::CommandOf(tool->GetId()), ids[i]);
        EXPECT_EQ(tool->GetShortHelp(), tips[i]);
    }
    // Without a document every button is disabled; with one, the windows it has.
    for (int id : ids) EXPECT_FALSE(Update(Frame(), id).enabled) << id;
    CQrDocument* doc = App().NewDocument();
    ASSERT_NE(doc, nullptr);
    Pump(20);
    EXPECT_TRUE(Update(Frame(), 104).enabled);
    EXPECT_FALSE(Update(Frame(), 106).enabled);
    OpenRuleReport(doc);
    EXPECT_TRUE(Update(Frame(), 106).enabled);
    EXPECT_FALSE(Update(Frame(), 302).enabled);

    for (const auto& [id, name] : {std::pair{qrcmd::kToggleReportBar, CMainFrame::kReportPane},
                                   std::pair{qrcmd::kToggleWindowsBar, CMainFrame::kWindowsPane}}) {
        ShowBar();
        Frame().GetAuiManager().GetPane(CMainFrame::kReportPane).Show();
        Frame().GetAuiManager().Update();
        ASSERT_TRUE(Frame().IsPaneShown(name)) << name;
        EXPECT_TRUE(Update(Frame(), id).checked);
        Command(id);
        EXPECT_FALSE(Frame().IsPaneShown(name)) << name;
        EXPECT_FALSE(Update(Frame(), id).checked);
        Command(id);
        EXPECT_TRUE(Frame().IsPaneShown(name)) << name;
    }
    doc->Modify(false);
    CloseAllDocuments();
}

// ---- the About box -----------------------------------------------------------------------------------

class RecordingSpawner : public ProcessSpawner {
public:
    int Run(const std::vector<std::string>& argv, bool) override {
        runs.push_back(argv);
        return 0;
    }
    std::vector<std::vector<std::string>> runs;
};

TEST_F(AppTest, AboutBoxVersionTickerAndLink) {
    CAboutDlg about(&Frame());
    EXPECT_EQ(about.GetTitle(), "About Quarnel");
    EXPECT_TRUE(about.GetVersionLine().StartsWith("Quarnel Version ")) << about.GetVersionLine();
    EXPECT_EQ(about.GetId(), 300);
    EXPECT_NE(about.FindWindow(1506), nullptr);
    EXPECT_NE(about.FindWindow(3004), nullptr);
    EXPECT_NE(about.FindWindow(6003), nullptr);
    about.Show();
    Pump(50);
    // In the zoom font the texts are measured again: none is cut off.
    for (int id : {6002, 6003, 3004}) {
        wxWindow* text = about.FindWindow(id);
        EXPECT_GE(text->GetSize().x, text->GetTextExtent(text->GetLabel()).x) << id;
        EXPECT_GE(text->GetSize().y, text->GetTextExtent(text->GetLabel()).y) << id;
    }
    CRunningString* ticker = about.GetTicker();
    EXPECT_FALSE(ticker->IsShown());
    EXPECT_NE(ticker->GetText().find("Quarnel is written by : "), std::string::npos);
    EXPECT_NE(ticker->GetText().find("Build "), std::string::npos);

    // Shift+double-click on the icon starts the ticker; a plain one does nothing; a second Shift one stops
    // it.
    auto doubleClick = [&](bool shift) {
        wxMouseEvent click(wxEVT_LEFT_DCLICK);
        click.SetShiftDown(shift);
        click.SetEventObject(about.GetIcon());
        about.GetIcon()->GetEventHandler()->ProcessEvent(click);
    };
    doubleClick(false);
    EXPECT_FALSE(ticker->IsRunning());
    doubleClick(true);
    EXPECT_TRUE(ticker->IsRunning());
    EXPECT_TRUE(ticker->IsShown());
    Pump(300);
    EXPECT_GT(ticker->Motion().Offset(), 1);
    about.Raise();
    App().TakeRequestedScreenshot("about_box_ticker", &about);
    doubleClick(true);
    EXPECT_FALSE(ticker->IsRunning());
    EXPECT_FALSE(ticker->IsShown());
    // Ctrl+I (43005) toggles it the same way.
    wxCommandEvent ctrlI(wxEVT_MENU, qrcmd::WxId(qrcmd::kAboutTicker));
    about.GetEventHandler()->ProcessEvent(ctrlI);
    EXPECT_TRUE(ticker->IsRunning());
    about.GetEventHandler()->ProcessEvent(ctrlI);
    EXPECT_FALSE(ticker->IsRunning());

    // The link: the desktop's opener with the address as an argument of its own; the visited colour stays.
    RecordingSpawner spawner;
    QrEnvironment::Process().processes.Set(&spawner);
    about.OpenLink();
    about.OpenLink();
    QrEnvironment::Process().processes.Set(nullptr);
    ASSERT_EQ(spawner.runs.size(), 2u);
    EXPECT_EQ(spawner.runs[0], (std::vector<std::string>{"xdg-open", kQrWebPage}));
    EXPECT_TRUE(about.GetLink()->GetVisited());
    EXPECT_EQ(about.GetLink()->GetVisitedColour(), wxColour(85, 26, 139));
    about.Hide();
}

TEST_F(AppTest, AboutCommandShowsTheBoxModally) {
    qrtest::ModalDialogAnswers::Get().Clear();
    Command(qrcmd::kAbout);
    ASSERT_EQ(qrtest::ModalDialogAnswers::Get().Dialogs().size(), 1u);
    EXPECT_EQ(qrtest::ModalDialogAnswers::Get().Dialogs()[0].title, "About Quarnel");
}

// ---- the help book -----------------------------------------------------------------------------------

TEST_F(AppTest, HelpBookHasATopicForEveryContextIdTheWindowsPass) {
    // The windows still to come pass these as well (the source choosers, the Properties sheet, the report
    // panes); their topics are in the book already.
    std::set<int> ids = QrRegisteredHelpContexts();
    for (int id : {336,  337,  338,  339,  205,  191,  192, 194, 201, 202, 207, 216, 3023,
                   3024, 3027, 3028, 3030, 3042, 3044, 130, 206, 215, 211, 213, 217, 198})
        ids.insert(id);
    // The windows of the program itself register theirs.
    for (int id : {128, 129, 300, 178, 123, 3010, 3006}) EXPECT_TRUE(QrRegisteredHelpContexts().count(id)) << id;

    ASSERT_TRUE(std::filesystem::exists(QR_HELP_BOOK)) << QR_HELP_BOOK;
    CHtmlHelpViewer viewer(QR_HELP_BOOK);
    for (int id : ids) {
        viewer.ShowTopic(&Frame(), id);
        ASSERT_NE(viewer.Controller(), nullptr);
        wxHtmlHelpWindow* window = viewer.Controller()->GetHelpWindow();
        ASSERT_NE(window, nullptr);
        const wxString page = window->GetHtmlWindow()->GetOpenedPage();
        EXPECT_TRUE(page.EndsWith("t" + std::to_string(id) + ".htm")) << id << " opened " << page;
        EXPECT_FALSE(window->GetHtmlWindow()->GetOpenedPageTitle().empty()) << id;
    }
    if (wxHtmlHelpFrame* frame = viewer.Controller()->GetFrame()) frame->Close(true);
    Pump();
}

}  // namespace

// ---- windows that GTK must not squeeze ---------------------------------------------------------------

namespace {

TEST_F(AppTest, StartUpAndDocumentTabsRaiseNoGtkWarnings) {
    // Start-up (the runner's) and two documents, the first left as a tab in the background: the summary's
    // text box was first laid out at its default size, below its scroll bars' minimum.
    for (const std::string& message : qrtest::GtkLogRecorder::Get().StartupMessages())
        ADD_FAILURE() << "GTK at start-up: " << message;
    qrtest::GtkLogRecorder::Get().Messages().clear();
    const std::filesystem::path saved = DriverDocument();
    App().RunCommandLine({saved.string()});
    App().NewDocument();
    Pump(100);
    Command(qrcmd::kFileNew);
    Pump(100);
    std::vector<std::string>& messages = qrtest::GtkLogRecorder::Get().Messages();
    for (const std::string& message : messages) ADD_FAILURE() << "GTK: " << message;
    messages.clear();
    for (CQrDocument* doc : Documents()) {
        const wxSize size = InputOf(doc)->GetFrame()->GetSize();
        EXPECT_GE(size.x, 120);
        EXPECT_GE(size.y, 80);
    }
    CloseAllDocuments();
}

}  // namespace
