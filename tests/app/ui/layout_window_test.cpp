// Every report window the sample opens, the Outstanding Rules window of a generated table (the sample has no
// outstanding rules), the input pages and the dialogs of the program on the analysed sample, at the smallest
// and the largest zoom (chosen through the main window's Window > Zoom commands), for the screen the test
// runs on and for a 1024 x 768 one (the zoom's font follows the screen; the main window is given that size):
// no static text, check box, radio button or button is shown narrower or lower than its whole text needs, no
// field name or value of a record browser is shortened, no dialog is larger than the screen or reaches past
// it, and a dialog opens centred on the main window. A picture of each goes to $QR_SCREENSHOT_DIR
// (build/screenshots/layout when it is not set).
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/aui/auibar.h>
#include <wx/aui/framemanager.h>
#include <wx/bookctrl.h>
#include <wx/display.h>
#include <wx/odcombo.h>
#include <wx/splitter.h>
#include <wx/statbox.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "app/input_commands.h"
#include "app/ui/about_dlg.h"
#include "app/ui/app.h"
#include "app/ui/check_all_rows_dialog.h"
#include "app/ui/choose_file_type_dialog.h"
#include "app/ui/document.h"
#include "app/ui/input_sheet.h"
#include "app/ui/input_view.h"
#include "app/ui/main_frame.h"
#include "app/ui/send_report_dlg.h"
#include "app/ui/windows_bar.h"
#include "app/windows_bar.h"
#include "common/environment.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "common/shell.h"
#include "common/ui/commands.h"
#include "common/ui/richedit_view.h"
#include "common/ui/screenshots.h"
#include "common/ui/toolkit_entry.h"
#include "common/ui/ui_services.h"
#include "common/ui/zoom_wx.h"
#include "database/login_state.h"
#include "document/ui/dialog_bases.h"
#include "input/text_dialog_state.h"
#include "input/ui/advanced_delimiters_dialog.h"
#include "input/ui/text_data_file_dialog.h"
#include "input/ui/value_replacement_dialog.h"
#include "inputui/ui/data_link_dlg.h"
#include "inputui/ui/login_dlg.h"
#include "output/print_printer.h"
#include "output/ui/new_results_print_dlg.h"
#include "output/ui/print_preview_dialog.h"
#include "output/ui/rules_print_dlg.h"
#include "reports/ui/deviation_index_pane.h"
#include "reports/ui/deviation_report_frame.h"
#include "reports/ui/filtered_report_frame.h"
#include "reports/ui/outstanding_frame.h"
#include "reports/ui/overview_frame.h"
#include "reports/ui/overview_print.h"
#include "reports/ui/record_browser_pane.h"
#include "reports/ui/record_browser_view.h"
#include "reports/ui/record_filtering_dlg.h"
#include "reports/ui/rule_options_sheet.h"
#include "reports/ui/rule_report_frame.h"
#include "reports/ui/spelling_report_frame.h"
#include "reports/ui/sql_statement_dialog.h"
#include "tests/support/analysed_sample.h"
#include "tests/support/gtk_log.h"
#include "tests/support/gui_pump.h"
#include "tests/support/window_manager.h"
#include "tests/support/layout_check.h"
#include "tests/support/modal_hook.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

const wxRect kSmallScreen(0, 0, 1024, 768);

std::string Show(const wxRect& rect) {
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + " x " +
           std::to_string(rect.height);
}

using qrtest::WindowManagerScope;

// A table with outstanding rules (the sample has none): cities c1 to c6 go with low values of Q1 to Q5 and
// c7 with high ones, thirteen further cities spread over the whole range.
void WriteOutstandingTable(const std::filesystem::path& path) {
    std::ofstream out(path);
    out << "City,Q1,Q2,Q3,Q4,Q5\n";
    auto row = [&](const std::string& city, int v) {
        out << city;
        for (int k = 1; k <= 5; ++k) out << "," << v * k + (k * 7) % 5;
        out << "\n";
    };
    for (int k = 1; k <= 6; ++k)
        for (int i = 0; i < 40; ++i) row("c" + std::to_string(k), 100);
    for (int i = 0; i < 40; ++i) row("c7", 500);
    for (int i = 0; i < 2000; ++i) row("n" + std::to_string(i % 13), (i * 37) % 600);
}

class LayoutWindows : public ::testing::Test {
protected:
    LayoutWindows() : m_sinkScope(sink) {}
    void SetUp() override {
        if (!wxGetEnv("QR_SCREENSHOT_DIR", nullptr)) {
            wxSetEnv(
                "QR_SCREENSHOT_DIR",
                wxString::FromUTF8((std::filesystem::current_path() / "screenshots" / "layout").string()));
            m_setShots = true;
        }
        std::string error;
        doc = qrtest::OpenAnalysedSample(scratch.path(), error);
        ASSERT_NE(doc, nullptr) << error;
        main = CQrApp::GetMainFrame();
        ASSERT_NE(main, nullptr);
    }
    void TearDown() override {
        QrUiServices::Process().zoomScreen.Set(nullptr);
        Zoom(ID_ZOOM_MEDIUM);
        if (doc) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        if (main) main->Maximize(true);
        qrtest::PumpEvents();
        if (m_setShots) wxUnsetEnv("QR_SCREENSHOT_DIR");
    }

    // Window > Zoom > the size, as the menu sends it.
    void Zoom(int command) {
        wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(command));
        event.SetEventObject(main);
        main->GetEventHandler()->ProcessEvent(event);
        qrtest::PumpEvents(200);
    }

    // Checks one window as it is shown now and takes its picture.
    void Look(wxWindow* window, const std::string& name) {
        SCOPED_TRACE(name);
        for (const std::string& cut : qrtest::CutTexts(window)) ADD_FAILURE() << name << ": " << cut;
        QrApp()->TakeRequestedScreenshot(name, window);
    }

    // A dialog shown over the main window: its texts whole, itself within the screen, centred on the main
    // window as far as the screen lets it.
    void LookAtDialog(wxTopLevelWindow* dialog, const std::string& name, const wxRect& screen) {
        dialog->Show();
        qrtest::PumpEvents(200);
        dialog->Refresh();
        qrtest::PumpEvents(200);
        Look(dialog, name);
        const wxSize size = dialog->GetSize();
        EXPECT_TRUE(size.x <= screen.width && size.y <= screen.height)
            << name << " is " << size.x << "x" << size.y << ", more than the " << screen.width << "x"
            << screen.height << " screen";
        const std::string past = qrtest::PastTheArea(dialog, wxDisplay(0u).GetClientArea());
        EXPECT_TRUE(past.empty()) << name << ": " << past;
        const wxRect owner = main->GetScreenRect();
        const wxRect rect = dialog->GetScreenRect();
        if (rect.width < owner.width && rect.height < owner.height) {
            EXPECT_NEAR(rect.x + rect.width / 2, owner.x + owner.width / 2, 40) << name << " is not centred";
            EXPECT_NEAR(rect.y + rect.height / 2, owner.y + owner.height / 2, 40)
                << name << " is not centred";
        }
        dialog->Destroy();
        qrtest::PumpEvents(20);
    }

    // Every tool of every bar shown at the top of the main window lies within the window at its whole
    // size (the window widens within the work area, or a bar moves to a row of its own).
    void ExpectEveryToolInView(const std::string& name) {
        SCOPED_TRACE(name);
        auto* frame = dynamic_cast<CMainFrame*>(main);
        ASSERT_NE(frame, nullptr);
        const wxRect window = main->GetClientRect();
        wxAuiPaneInfoArray& panes = frame->GetAuiManager().GetAllPanes();
        for (size_t i = 0; i < panes.GetCount(); ++i) {
            const wxAuiPaneInfo& pane = panes.Item(i);
            if (!pane.IsShown() || !pane.IsDocked() || pane.dock_direction != wxAUI_DOCK_TOP || !pane.window)
                continue;
            SCOPED_TRACE(pane.caption.utf8_string());
            EXPECT_TRUE(window.Contains(pane.rect)) << "the bar at " << pane.rect.x << "," << pane.rect.y << " "
                                                    << pane.rect.width << "x" << pane.rect.height
                                                    << " reaches past the window's " << window.width;
            pane.window->InvalidateBestSize();
            EXPECT_GE(pane.window->GetSize().x, pane.window->GetBestSize().x);
            auto* bar = wxDynamicCast(pane.window, wxAuiToolBar);
            if (!bar) continue;
            // (Separators and spacers show nothing to reach.)
            for (int tool = 0; tool < static_cast<int>(bar->GetToolCount()); ++tool) {
                const int kind = bar->FindToolByIndex(tool)->GetKind();
                if (kind != wxITEM_NORMAL && kind != wxITEM_CHECK && kind != wxITEM_RADIO) continue;
                EXPECT_TRUE(bar->GetToolFitsByIndex(tool))
                    << "tool " << tool << " of " << bar->GetToolCount() << " in " << bar->GetSize().x << " px";
            }
        }
    }

    // The deviation report's level strip lies within the visible part of its index pane.
    void ExpectLevelStripInView(wxWindow* report, const std::string& name) {
        auto* frame = dynamic_cast<CQrNewResultsSplitFrame*>(report);
        ASSERT_NE(frame, nullptr) << name;
        CQrNewIndexPane* pane = frame->GetNewIndexPane();
        ASSERT_NE(pane, nullptr) << name;
        const wxRect visible(pane->ClientToScreen(wxPoint(0, 0)), pane->GetClientSize());
        const wxRect strip = pane->Strip()->GetScreenRect();
        EXPECT_TRUE(visible.Contains(strip))
            << name << ": the level strip " << strip.width << "x" << strip.height << " at " << strip.x - visible.x
            << "," << strip.y - visible.y << " lies outside the index pane's visible " << visible.width << "x"
            << visible.height;
    }

    // Every field name and value a record browser in the window shows is whole: the list shortens a cell
    // too narrow for its text with "...", and the pane beside the browser covers columns past its width.
    // (The columns are checked on the real screen only: the 1024 x 768 one is the real one's font in a
    // window too small for it, where the browser cannot have half the window's width.)
    void ExpectBrowserCellsWhole(wxWindow* window, const std::string& name, bool columnsInView) {
        if (auto* list = dynamic_cast<CQrFieldValuesListCtrl*>(window); list && list->IsShownOnScreen()) {
            if (columnsInView) {
                int columns = 0;
                for (int column = 0; column < list->GetColumnCount(); ++column)
                    columns += list->GetColumnWidth(column);
                const wxRect shown = list->GetScreenRect().Intersect(list->GetParent()->GetScreenRect());
                EXPECT_LE(list->GetScreenPosition().x + columns, shown.GetRight() + 1)
                    << name << ": the record browser's columns are " << columns << " px wide, "
                    << shown.GetRight() + 1 - list->GetScreenPosition().x << " px of them in view";
            }
            for (long item = 0; item < list->GetItemCount(); ++item)
                for (long column = 0; column < list->GetColumnCount(); ++column) {
                    const std::string whole = list->GetCellText(item, column);
                    const std::string shown = list->ShownCellText(item, column);
                    if (shown != whole)
                        ADD_FAILURE() << name << ": the record browser shows \"" << shown << "\" for \""
                                      << whole << "\" in a column "
                                      << list->GetColumnWidth(static_cast<int>(column)) << " px wide";
                }
        }
        for (wxWindow* child : window->GetChildren()) ExpectBrowserCellsWhole(child, name, columnsInView);
    }

    // Every control shown in the Outstanding Rules window's index pane lies within the part of the pane on
    // the screen.
    void ExpectOutstandingIndexInView(wxWindow* window, const std::string& name) {
        auto* report = dynamic_cast<CQrDRRulesSplitFrame*>(window);
        ASSERT_NE(report, nullptr) << name;
        CQrDRRulesIndexPane* pane = report->GetOutstandingIndexPane();
        ASSERT_NE(pane, nullptr) << name;
        const wxRect shown(pane->ClientToScreen(wxPoint(0, 0)), pane->GetClientSize());
        const auto check = [&](wxWindow* parent, const auto& self) -> void {
            for (wxWindow* control : parent->GetChildren()) {
                if (!control->IsShown()) continue;
                // (GTK answers a frame's place on the screen lower than it is drawn: the frame is placed
                // by its position in the pane.)
                const wxRect rect =
                    wxDynamicCast(control, wxStaticBox) && parent == pane
                        ? wxRect(pane->ClientToScreen(control->GetPosition()), control->GetSize())
                        : control->GetScreenRect();
                EXPECT_TRUE(shown.Contains(rect))
                    << name << ": " << control->GetClassInfo()->GetClassName() << " \"" << control->GetLabel()
                    << "\" at " << rect.x - shown.x << "," << rect.y - shown.y << " " << rect.width << "x"
                    << rect.height << " in the index pane's " << shown.width << "x" << shown.height;
                self(control, self);
            }
        };
        check(pane, check);
    }

    // A document of the table with outstanding rules, analysed and opened (null, with a failure, where
    // that fails).
    CQrDocument* OpenOutstandingDocument() {
        const std::filesystem::path cities = scratch.path() / "cities.csv";
        WriteOutstandingTable(cities);
        QrDriverOptions options;
        options.saveDocument = (scratch.path() / "cities.qnl").string();
        options.thresholds[QrThreshold::MinCases] = 20;
        const QrDriverResult result = QrRunDriver(cities.string(), nullptr, options);
        QrEnvironment::Process().profile.Set(&QrApp()->GetProfile());
        EXPECT_EQ(result.exitCode, 0) << result.error;
        if (result.exitCode != 0) return nullptr;
        CQrDocument* opened = QrApp()->OpenDocumentFile(options.saveDocument);
        EXPECT_NE(opened, nullptr);
        qrtest::PumpEvents(50);
        return opened;
    }

    // Every column title and value of the grid shows whole in its column, and the row header and the columns
    // lie within the grid's width.
    static void ExpectGridWhole(wxGrid* grid, const std::string& name) {
        SCOPED_TRACE(name);
        wxClientDC labels(grid->GetGridColLabelWindow());
        labels.SetFont(grid->GetLabelFont());
        wxClientDC cells(grid->GetGridWindow());
        cells.SetFont(grid->GetDefaultCellFont());
        int columns = grid->GetRowLabelSize();
        for (int column = 0; column < grid->GetNumberCols(); ++column) {
            const int width = grid->GetColSize(column);
            columns += width;
            EXPECT_LT(labels.GetTextExtent(grid->GetColLabelValue(column)).x, width)
                << "the title \"" << grid->GetColLabelValue(column) << "\" in a column " << width
                << " px wide";
            for (int row = 0; row < grid->GetNumberRows(); ++row)
                EXPECT_LT(cells.GetTextExtent(grid->GetCellValue(row, column)).x, width)
                    << "\"" << grid->GetCellValue(row, column) << "\" in a column " << width << " px wide";
        }
        EXPECT_LE(columns, grid->GetClientSize().x) << "px of columns in the grid's width";
    }

    // The sample's deviations filtered to one department, which opens the filtered deviation report.
    void FilterToOneDepartment(const std::string& department = "Sales") {
        doc->RecordFiltering([&department](CQrSelectRecordsDlg& dialog) {
            dialog.EditCell(0, 0, "Department");
            dialog.EditCell(0, 1, "is equal to");
            dialog.EditCell(0, 2, department);
            return true;
        });
        qrtest::PumpEvents(50);
    }

    // The main window as a first start on a 1024 x 768 screen places it (nine tenths of the screen, centred),
    // in that screen's zoom fonts.
    void PlaceAsAFirstStartOnA1024Screen() {
        static ZoomScreen smallScreen{kSmallScreen.width, kSmallScreen.height, 96};
        QrUiServices::Process().zoomScreen.Set(&smallScreen);
        main->Maximize(false);
        main->SetSize(wxRect(51, 38, 921, 691));
    }

    CQrInputView* Input() const {
        return wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView);
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    CQrDocument* doc = nullptr;
    wxMDIParentFrame* main = nullptr;

private:
    ScopedMessageSink m_sinkScope;
    bool m_setShots = false;
};

TEST_F(LayoutWindows, EveryWindowShowsItsWholeTextsWithinTheScreenAtEachZoom) {
    const std::filesystem::path text = scratch.path() / "layout.csv";
    std::ofstream(text) << "Name;Price;City\nSmith;12.5;Paris\nLee;7;Rome\n";

    using Make = std::function<wxTopLevelWindow*(wxWindow * parent)>;
    CTextDialogState textState;
    textState.OpenFile(text.string());
    CQrLoginState serverLogin(1);
    CQrDaoLoginState accessLogin((scratch.path() / "data.mdb").string());
    const std::string path = (scratch.path() / "staff.qnl").string();
    const std::vector<std::pair<std::string, Make>> dialogs = {
        {"text_data_file", [&](wxWindow* p) { return new CAsciiReader(p, textState); }},
        {"text_advanced", [](wxWindow* p) { return new CAsciiAdvDelimSettings(p, true); }},
        {"text_replacement", [](wxWindow* p) { return new CAsciiSpecialValDialog(p, "n/a", "0"); }},
        {"server_login", [&](wxWindow* p) { return new CMSSqlLoginDlg(p, serverLogin); }},
        {"access_login", [&](wxWindow* p) { return new CDaoLoginDlg(p, accessLogin); }},
        {"data_link", [](wxWindow* p) { return new CQrDataLinkDlg(p, ""); }},
        {"about", [](wxWindow* p) { return new CAboutDlg(p); }},
        {"update_ask", [](wxWindow* p) { return new CQrUpdateAskDlg(p); }},
        {"file_type", [](wxWindow* p) { return new CQrFileTypeDialog("staff.csv", 0, p); }},
        {"mark_all", [&](wxWindow* p) { return new CQrMarkAllDlg(doc->Core().GetContext(), p); }},
        {"record_filter", [&](wxWindow* p) { return new CQrSelectRecordsDlg(p, doc->Core(), false); }},
        {"make_sql", [](wxWindow* p) { return new CQrMakeSQLDialog("SELECT * FROM staff", "SQL", p); }},
        {"send_report", [](wxWindow* p) { return new CQrSendReportDialog(true, true, p); }},
        {"print_rules",
         [&](wxWindow* p) {
             return new CQrRulesPrintDlg(p, &doc->Core().GetContext(), path, 21, "Rules", "Rule Report");
         }},
        {"print_deviations",
         [&](wxWindow* p) {
             return new CQrNewResultsPrintDlg(p, path, 11, "Deviations", "Deviation Report", 2);
         }},
        {"print_overview", [&](wxWindow* p) { return new CQrTrendRptPrintDlg(p, path, 9, "Overview"); }},
    };

    // The Outstanding Rules window, on a document of its own.
    CQrDocument* outstandingDoc = OpenOutstandingDocument();
    ASSERT_NE(outstandingDoc, nullptr);

    // The screen the test has, and a 1024 x 768 one: the zoom's font follows the screen's size, and the
    // main window is limited to the smaller screen.
    const wxRect real = wxDisplay(0u).GetClientArea();
    for (const wxRect& screen : {real, kSmallScreen}) {
        const bool small = screen == kSmallScreen;
        static ZoomScreen smallScreen;
        if (small) {
            smallScreen = ZoomScreen{screen.width, screen.height, 96};
            QrUiServices::Process().zoomScreen.Set(&smallScreen);
        }
        for (const auto& [command, zoom] : {std::pair{ID_ZOOM_SMALL, "small"}, std::pair{ID_ZOOM_MEDIUM, "medium"},
                                            std::pair{ID_ZOOM_LARGE, "large"}}) {
            // The main window covers the screen (no window manager may be there to maximize it), and
            // stays within it when the zoom rebuilds its bars.
            main->Maximize(false);
            main->SetSize(screen);
            qrtest::PumpEvents(300);
            Zoom(command);
            const std::string suffix = (small ? "_1024_" : "_") + std::string(zoom);
            const std::string past = qrtest::PastTheArea(main, GetZoomWorkArea(main));
            EXPECT_TRUE(past.empty()) << "main_window" << suffix << " after the zoom: " << past;
            main->SetSize(screen);
            qrtest::PumpEvents(300);
            Look(main, "main_window" + suffix);
            ExpectEveryToolInView("main_window" + suffix);

            // The report windows, each in front in turn.
            const std::vector<std::pair<std::string, wxWindow*>> reports = {
                {"rule_report", QrFindRuleReportFrame(*doc)},
                {"deviation_report", QrFindDeviationFrame(*doc)},
                {"spelling_report", QrFindSpellingFrame(*doc)},
                {"overview", QrFindOverviewFrame(*doc)},
                {"outstanding_rules", QrFindOutstandingFrame(*outstandingDoc)},
            };
            for (const auto& [name, window] : reports) {
                auto* child = dynamic_cast<wxMDIChildFrame*>(window);
                ASSERT_NE(child, nullptr) << name;
                child->Activate();
                qrtest::PumpEvents(200);
                Look(child, name + suffix);
                ExpectBrowserCellsWhole(child, name + suffix, !small);
                if (name == "deviation_report") ExpectLevelStripInView(child, name + suffix);
                // (On the small screen at the middle and the largest size, each switched to from the one
                // before.)
                if (name == "outstanding_rules" && small && command != ID_ZOOM_SMALL)
                    ExpectOutstandingIndexInView(child, name + suffix);
            }

            // The input window's pages.
            CQrInputView* input = Input();
            ASSERT_NE(input, nullptr);
            if (auto* frame = dynamic_cast<wxMDIChildFrame*>(input->GetFrame())) frame->Activate();
            for (const auto& [page, name] :
                 {std::pair{CQrTabbedDialog::MainPage, "input_main_page"},
                  std::pair{CQrTabbedDialog::RuleTypePage, "rule_type_page"},
                  std::pair{CQrTabbedDialog::DataFormatPage, "data_format_page"}}) {
                input->GetSheet()->ShowPage(page);
                qrtest::PumpEvents(200);
                Look(input->GetFrame(), name + suffix);
            }

            for (const auto& [name, make] : dialogs) LookAtDialog(make(main), name + suffix, screen);
        }
    }
    QrUiServices::Process().zoomScreen.Set(nullptr);
}

// Zoom sizes switched by hand through the Window > Zoom commands, the main window at the work area's lower
// right corner: after each switch the window lies within the work area, whatever its bars now need.
TEST_F(LayoutWindows, SwitchingZoomsKeepsTheMainWindowWithinTheWorkArea) {
    main->Maximize(false);
    const wxRect area = GetZoomWorkArea(main);
    main->SetSize(area.GetRight() + 1 - 1000, area.GetBottom() + 1 - 700, 1000, 700);
    qrtest::PumpEvents(300);
    ASSERT_TRUE(qrtest::PastTheArea(main, area).empty()) << qrtest::PastTheArea(main, area);
    for (const auto& [command, zoom] : {std::pair{ID_ZOOM_LARGE, "large"}, std::pair{ID_ZOOM_SMALL, "small"},
                                        std::pair{ID_ZOOM_MEDIUM, "medium"}, std::pair{ID_ZOOM_LARGE, "large"}}) {
        Zoom(command);
        qrtest::PumpEvents(300);
        const std::string past = qrtest::PastTheArea(main, GetZoomWorkArea(main));
        EXPECT_TRUE(past.empty()) << "after the " << zoom << " size: " << past;
    }
}

// A choice zoomed to the largest size and back is as high as it was before: it follows its font both ways.
TEST_F(LayoutWindows, ChoicesTakeBackTheirHeightWhenZoomedBackToASmallerSize) {
    CQrInputView* input = Input();
    ASSERT_NE(input, nullptr);
    std::vector<wxChoice*> choices;
    const auto collect = [&choices](wxWindow* window, const auto& self) -> void {
        if (auto* choice = wxDynamicCast(window, wxChoice)) choices.push_back(choice);
        for (wxWindow* child : window->GetChildren())
            if (!child->IsTopLevel()) self(child, self);
    };
    collect(input->GetFrame(), collect);
    ASSERT_FALSE(choices.empty());
    Zoom(ID_ZOOM_SMALL);
    qrtest::PumpEvents(300);
    std::vector<int> heights;
    for (wxChoice* choice : choices) heights.push_back(choice->GetSize().y);
    Zoom(ID_ZOOM_LARGE);
    qrtest::PumpEvents(300);
    Zoom(ID_ZOOM_SMALL);
    qrtest::PumpEvents(300);
    for (size_t i = 0; i < choices.size(); ++i)
        EXPECT_LE(choices[i]->GetSize().y, heights[i])
            << "choice \"" << choices[i]->GetStringSelection() << "\" was " << heights[i] << " high";
}

// The deviation report's edit and list boxes follow the zoom both ways: opened at the smallest size, they
// grow at the largest and, back at the smallest, are as high as they were when the report opened there.
TEST_F(LayoutWindows, TheDeviationReportsBoxesFollowTheZoomBothWays) {
    Zoom(ID_ZOOM_SMALL);
    auto* view = dynamic_cast<CQrNewRulesView*>(QrApp()->OpenDeviationReportFrame(doc));
    ASSERT_NE(view, nullptr);
    CQrNewResultsSplitFrame* report = view->GetNewSplitFrame();
    ASSERT_NE(report, nullptr);
    qrtest::PumpEvents(300);
    CQrNewIndexPane* pane = report->GetNewIndexPane();
    ASSERT_NE(pane, nullptr);
    std::vector<wxWindow*> boxes;
    const auto collect = [&boxes](wxWindow* window, const auto& self) -> void {
        if (wxDynamicCast(window, wxTextCtrl) || wxDynamicCast(window, wxOwnerDrawnComboBox))
            boxes.push_back(window);
        for (wxWindow* child : window->GetChildren()) self(child, self);
    };
    collect(pane, collect);
    ASSERT_GE(boxes.size(), 5u);
    const auto heights = [&boxes] {
        std::vector<int> out;
        for (wxWindow* box : boxes) out.push_back(box->GetSize().y);
        return out;
    };
    const std::vector<int> opened = heights();
    Zoom(ID_ZOOM_LARGE);
    qrtest::PumpEvents(300);
    const std::vector<int> large = heights();
    Zoom(ID_ZOOM_SMALL);
    qrtest::PumpEvents(300);
    const std::vector<int> back = heights();
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(wxString(boxes[i]->GetClassInfo()->GetClassName()).utf8_string());
        EXPECT_GT(large[i], opened[i]) << "box " << i << " kept its height at the largest size";
        EXPECT_EQ(back[i], opened[i]) << "box " << i << " after the largest size";
    }
}

// The record browser of the rule report and of the deviation report, each window in front in turn, takes the
// font of each zoom switched to.
TEST_F(LayoutWindows, TheRecordBrowsersFollowTheZoomBothWays) {
    const auto browserList = [](wxWindow* window, const auto& self) -> CQrFieldValuesListCtrl* {
        if (auto* list = dynamic_cast<CQrFieldValuesListCtrl*>(window)) return list;
        for (wxWindow* child : window->GetChildren())
            if (CQrFieldValuesListCtrl* list = self(child, self)) return list;
        return nullptr;
    };
    for (const auto& [name, window] :
         {std::pair<std::string, wxWindow*>{"rule_report", QrFindRuleReportFrame(*doc)},
          {"deviation_report", QrFindDeviationFrame(*doc)}}) {
        SCOPED_TRACE(name);
        auto* child = dynamic_cast<wxMDIChildFrame*>(window);
        ASSERT_NE(child, nullptr);
        child->Activate();
        CQrFieldValuesListCtrl* list = browserList(child, browserList);
        ASSERT_NE(list, nullptr);
        Zoom(ID_ZOOM_SMALL);
        const double small = list->GetFont().GetFractionalPointSize();
        Zoom(ID_ZOOM_LARGE);
        EXPECT_GT(list->GetFont().GetFractionalPointSize(), small);
        Zoom(ID_ZOOM_SMALL);
        EXPECT_EQ(list->GetFont().GetFractionalPointSize(), small);
    }
}

// The Windows bar at the main window's side widens for its texts at the largest zoom and takes back its
// width when zoomed back.
TEST_F(LayoutWindows, TheWindowsBarTakesBackItsWidthWhenZoomedBack) {
    auto* frame = dynamic_cast<CMainFrame*>(main);
    ASSERT_NE(frame, nullptr);
    wxAuiPaneInfo& pane = frame->GetAuiManager().GetPane(CMainFrame::kWindowsPane);
    ASSERT_TRUE(pane.IsOk() && pane.IsShown());
    // As wide as the screen: the bar widens for its texts within a quarter of the window.
    main->Maximize(false);
    main->SetSize(wxDisplay(main).GetClientArea());
    pane.Left();
    frame->GetAuiManager().Update();
    Zoom(ID_ZOOM_MEDIUM);
    qrtest::PumpEvents(300);
    const int medium = pane.window->GetSize().x;
    Zoom(ID_ZOOM_LARGE);
    ASSERT_GT(pane.window->GetSize().x, medium) << "the texts need more room at the largest zoom";
    Zoom(ID_ZOOM_MEDIUM);
    EXPECT_EQ(pane.window->GetSize().x, medium);
}

// The Overview's list, the main window's field grid, the rule report and the deviation and spelling reports'
// record browsers, each in front in turn, on the screen the test has and on a 1024 x 768 one, at the middle
// size, after the largest and back: every column title and every value shows whole in its column, and the
// columns lie within the width their pane shows (the Overview's list may instead show a scroll bar that
// reaches them only for a field of which one value alone needs more than the list's width); the rule report
// gives its browser the width of its columns and keeps half the window for the rules.
TEST_F(LayoutWindows, ColumnTextsStayWithinTheirPanesAfterEachZoomSwitch) {
    // Whether the list's titles and values show whole in their columns and the columns lie within the
    // list's width; only where one column alone needs more than the list's width may the list instead show
    // a horizontal scroll bar beside its rows (not one drawn over them only while the pointer moves there)
    // whose range reaches the last column.
    const auto expectListWhole = [](CQrTrendRptListView* list, const std::string& name) {
        SCOPED_TRACE(name);
        int columns = 0;
        int widest = 0;
        for (const int need : list->ColumnsNeed()) widest = std::max(widest, need);
        for (int column = 0; column < list->GetColumnCount(); ++column) {
            wxListItem info;
            info.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(column, info);
            const int width = list->GetColumnWidth(column);
            columns += width;
            // (The header draws a margin of 5 on each side of its title.)
            EXPECT_LE(list->MeasureText(info.GetText().utf8_string()) + 10, width)
                << "the title \"" << info.GetText() << "\" in a column " << width << " px wide";
            for (long item = 0; item < list->GetItemCount(); ++item)
                EXPECT_EQ(list->ShownCellText(item, column), list->GetCellText(item, column))
                    << "in a column " << width << " px wide";
        }
        if (columns <= list->GetClientSize().x || widest <= list->GetClientSize().x) {
            EXPECT_LE(columns, list->GetClientSize().x) << "px of columns in the list's width";
            return;
        }
        using GetOverlay = int (*)(void* scrolled);
        using GetBar = void* (*)(void* scrolled);
        using IsShown = int (*)(void* widget);
        const auto overlay =
            reinterpret_cast<GetOverlay>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_overlay_scrolling"));
        const auto hbar = reinterpret_cast<GetBar>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_hscrollbar"));
        const auto mapped = reinterpret_cast<IsShown>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
        ASSERT_TRUE(overlay && hbar && mapped);
        EXPECT_FALSE(overlay(list->GetHandle())) << "the scroll bars are drawn over the rows";
        EXPECT_TRUE(hbar(list->GetHandle()) && mapped(hbar(list->GetHandle())))
            << columns << " px of columns in " << list->GetClientSize().x << " px and no scroll bar";
        int unit = 0, unitY = 0;
        list->GetScrollPixelsPerUnit(&unit, &unitY);
        EXPECT_GE(list->GetScrollRange(wxHORIZONTAL) * std::max(unit, 1), columns)
            << "the scroll bar does not reach the last column";
    };
    // Every control shown in an index pane lies within the width the pane shows.
    const auto expectControlsWithinWidth = [](wxWindow* pane, const std::string& name) {
        ASSERT_NE(pane, nullptr) << name;
        const wxRect shown(pane->ClientToScreen(wxPoint(0, 0)), pane->GetClientSize());
        const auto check = [&](wxWindow* window, const auto& self) -> void {
            for (wxWindow* control : window->GetChildren()) {
                if (!control->IsShown()) continue;
                const wxRect rect = control->GetScreenRect();
                EXPECT_LE(rect.GetRight(), shown.GetRight())
                    << name << ": " << control->GetClassInfo()->GetClassName() << " \"" << control->GetLabel()
                    << "\" reaches " << rect.GetRight() + 1 - shown.x << " px of the pane's " << shown.width;
                self(control, self);
            }
        };
        check(pane, check);
    };
    const wxRect real = wxDisplay(0u).GetClientArea();
    static ZoomScreen smallScreen{kSmallScreen.width, kSmallScreen.height, 96};
    for (const wxRect& screen : {kSmallScreen, real}) {
        const bool small = screen == kSmallScreen;
        QrUiServices::Process().zoomScreen.Set(small ? &smallScreen : nullptr);
        main->Maximize(false);
        main->SetSize(screen);
        qrtest::PumpEvents(300);
        for (const auto& [command, zoom] :
             {std::pair{ID_ZOOM_MEDIUM, "medium"}, std::pair{ID_ZOOM_LARGE, "large"},
              std::pair{ID_ZOOM_MEDIUM, "large_medium"}}) {
            Zoom(command);
            qrtest::PumpEvents(300);
            const std::string suffix = (small ? "_1024_" : "_") + std::string(zoom);

            auto* overview = QrFindOverviewFrame(*doc);
            ASSERT_NE(overview, nullptr);
            overview->Activate();
            qrtest::PumpEvents(300);
            Look(overview, "overview_columns" + suffix);
            expectListWhole(overview->GetListPane(), "overview_columns" + suffix);
            // Every field, chosen in the field box: the intervals of a number field need more width than the
            // small window leaves the list beside the index pane.
            wxOwnerDrawnComboBox* fields = overview->GetIndexPane()->FieldCombo();
            const int shown = fields->GetSelection();
            const auto choose = [&](int field) {
                fields->SetSelection(field);
                wxCommandEvent event(wxEVT_COMBOBOX, fields->GetId());
                event.SetEventObject(fields);
                event.SetInt(field);
                fields->GetEventHandler()->ProcessEvent(event);
                qrtest::PumpEvents(100);
            };
            for (int field = 0; field < static_cast<int>(fields->GetCount()); ++field) {
                choose(field);
                const std::string name =
                    "overview_columns" + suffix + "_" + fields->GetString(field).utf8_string();
                expectListWhole(overview->GetListPane(), name);
            }
            choose(shown);

            CQrInputView* input = Input();
            ASSERT_NE(input, nullptr);
            auto* inputFrame = dynamic_cast<wxMDIChildFrame*>(input->GetFrame());
            ASSERT_NE(inputFrame, nullptr);
            inputFrame->Activate();
            input->GetSheet()->ShowPage(CQrTabbedDialog::MainPage);
            qrtest::PumpEvents(300);
            Look(inputFrame, "field_grid_columns" + suffix);
            ExpectGridWhole(input->GetSheet()->GetMainPage()->GetGrid(), "field_grid_columns" + suffix);

            auto* rules = dynamic_cast<CQrResultsSplitFrame*>(QrFindRuleReportFrame(*doc));
            ASSERT_NE(rules, nullptr);
            rules->Activate();
            qrtest::PumpEvents(300);
            Look(rules, "rule_report_columns" + suffix);
            ExpectBrowserCellsWhole(rules, "rule_report_columns" + suffix, true);
            EXPECT_GE(rules->GetOuterSplitter()->GetSashPosition(), rules->GetClientSize().x / 2 - 1)
                << "rule_report_columns" << suffix << ": the rules keep half the window";

            for (const auto& [name, window] :
                 {std::pair<std::string, wxWindow*>{"deviation_report_columns", QrFindDeviationFrame(*doc)},
                  {"spelling_report_columns", QrFindSpellingFrame(*doc)}}) {
                auto* child = dynamic_cast<wxMDIChildFrame*>(window);
                ASSERT_NE(child, nullptr) << name;
                child->Activate();
                qrtest::PumpEvents(300);
                Look(child, name + suffix);
                ExpectBrowserCellsWhole(child, name + suffix, true);
            }
            auto* spelling = QrFindSpellingFrame(*doc);
            ASSERT_NE(spelling, nullptr);
            expectControlsWithinWidth(spelling->GetSimilarityPane(), "spelling_index_pane" + suffix);
        }
    }
}

// A main window of 921 x 712 on a 1024 x 768 screen, as a window manager places a new one, with the rule
// report in front, its bars last laid out in a window as wide as a 1920 x 1080 screen allows: its bars fit it
// at the middle size, the largest zoom widens it for them, the rules (not the record browser) taking the rule
// report's new width, and back at the middle size it is as wide as it was, its bars in the rows and places
// they had.
TEST_F(LayoutWindows, TheMainWindowTakesBackTheWidthItsBarsTookWhenZoomedBack) {
    auto* frame = dynamic_cast<CMainFrame*>(main);
    ASSERT_NE(frame, nullptr);
    static ZoomScreen smallScreen{kSmallScreen.width, kSmallScreen.height, 96};
    QrUiServices::Process().zoomScreen.Set(&smallScreen);
    main->Maximize(false);
    Zoom(ID_ZOOM_MEDIUM);
    main->SetSize(52, 38, 921, 712);
    auto* rules = dynamic_cast<CQrResultsSplitFrame*>(QrFindRuleReportFrame(*doc));
    ASSERT_NE(rules, nullptr);
    rules->Activate();
    // The bars are fitted again by a timer while the window settles: the width is read once it holds.
    const auto settledWidth = [&] {
        int width = -1;
        for (int i = 0; i < 20 && main->GetSize().x != width; ++i) {
            width = main->GetSize().x;
            qrtest::PumpEvents(300);
        }
        return main->GetSize().x;
    };
    // The bars at the middle size fit the window as it is, whatever layout the window had before.
    const int medium = settledWidth();
    EXPECT_EQ(medium, 921);
    // Where each bar at the top lies: its row and its left edge.
    const auto barPlaces = [&] {
        std::map<std::string, std::pair<int, int>> places;
        wxAuiPaneInfoArray& panes = frame->GetAuiManager().GetAllPanes();
        for (size_t i = 0; i < panes.GetCount(); ++i) {
            const wxAuiPaneInfo& pane = panes.Item(i);
            if (pane.IsShown() && pane.IsDocked() && pane.dock_direction == wxAUI_DOCK_TOP)
                places[pane.name.utf8_string()] = {pane.dock_row, pane.rect.x};
        }
        return places;
    };
    const auto before = barPlaces();
    Zoom(ID_ZOOM_LARGE);
    qrtest::PumpEvents(300);
    // (Bars an earlier zoom moved to rows of their own may fit without widening.)
    wxSplitterWindow* outer = rules->GetOuterSplitter();
    const int browser = outer->GetClientSize().x - outer->GetSashPosition() - outer->GetSashSize();
    EXPECT_LE(browser, rules->GetBrowserPane()->NeededWidth() + 2)
        << "the browser is " << browser << " px wide, the rules " << outer->GetSashPosition();
    Zoom(ID_ZOOM_MEDIUM);
    // As wide as before, with the bars in the rows and places they had.
    EXPECT_EQ(settledWidth(), medium);
    for (const auto& [name, place] : barPlaces()) {
        EXPECT_EQ(place, before.at(name)) << "the bar " << name << " lies in row " << place.first << " at "
                                          << place.second << ", before the largest zoom in row "
                                          << before.at(name).first << " at " << before.at(name).second;
    }
    ExpectEveryToolInView("main_window_921_large_medium");
}

// At the largest zoom, the main window made narrower than its bars in a row (as a user drags its edge) and
// as wide again: the bars wrap into rows of their own, each whole with every tool in view, and join their
// rows again once there is room.
TEST_F(LayoutWindows, BarsWrapAndJoinAgainAsTheUserNarrowsAndWidensTheWindow) {
    auto* frame = dynamic_cast<CMainFrame*>(main);
    ASSERT_NE(frame, nullptr);
    main->Maximize(false);
    Zoom(ID_ZOOM_LARGE);
    const wxRect area = wxDisplay(main).GetClientArea();
    const wxRect wide(area.GetPosition(), wxSize(area.width * 9 / 10, area.height * 9 / 10));
    main->SetSize(wide);
    qrtest::PumpEvents(800);
    const auto topRows = [&] {
        std::set<int> rows;
        wxAuiPaneInfoArray& panes = frame->GetAuiManager().GetAllPanes();
        for (size_t i = 0; i < panes.GetCount(); ++i) {
            const wxAuiPaneInfo& pane = panes.Item(i);
            if (pane.IsShown() && pane.IsDocked() && pane.dock_direction == wxAUI_DOCK_TOP)
                rows.insert(pane.dock_row);
        }
        return rows.size();
    };
    ExpectEveryToolInView("large_wide");
    const size_t rows = topRows();
    // Two thirds of that width: each bar still fits a row of its own.
    main->SetSize(wxRect(wide.GetPosition(), wxSize(wide.width * 2 / 3, wide.height * 2 / 3)));
    qrtest::PumpEvents(800);
    EXPECT_EQ(main->GetSize().x, wide.width * 2 / 3) << "the user's width";
    ExpectEveryToolInView("large_narrowed");
    EXPECT_GT(topRows(), rows);
    main->SetSize(wide);
    qrtest::PumpEvents(800);
    ExpectEveryToolInView("large_widened");
    EXPECT_EQ(topRows(), rows);
}

// The main window made smaller than the size the rule report was laid out in (as a user drags its edge) and
// larger again: the rule report keeps its index pane in view, its share of the height below the record
// browser, and GTK logs nothing (a pane squeezed to a pixel draws its scroll bar at a negative size).
TEST_F(LayoutWindows, ResizingTheMainWindowKeepsTheRuleReportsIndexPaneWithoutToolkitComplaint) {
    auto* rules = dynamic_cast<CQrResultsSplitFrame*>(QrFindRuleReportFrame(*doc));
    ASSERT_NE(rules, nullptr);
    rules->Activate();
    qrtest::PumpEvents(300);
    const std::vector<std::string>& logged = qrtest::GtkLogRecorder::Get().AllMessages();
    const size_t before = logged.size();
    main->Maximize(false);
    for (const wxSize size : {wxSize(1000, 700), wxSize(1300, 900)}) {
        main->SetSize(wxRect(wxPoint(20, 20), size));
        qrtest::PumpEvents(300);
        const std::string name = "rule_report_main_" + std::to_string(size.x) + "x" + std::to_string(size.y);
        const int index = rules->GetIndexPane()->GetSize().y;
        const int height = rules->GetInnerSplitter()->GetClientSize().y;
        EXPECT_GE(index, height / 5) << name << ": the index pane is " << index << " px high of " << height;
        QrApp()->TakeRequestedScreenshot(name, rules);
    }
    for (size_t i = before; i < logged.size(); ++i) ADD_FAILURE() << logged[i];
}

// Every splitter within a window, those within its panes included.
void CollectSplitters(wxWindow* window, std::vector<wxSplitterWindow*>& found) {
    if (auto* splitter = wxDynamicCast(window, wxSplitterWindow)) found.push_back(splitter);
    for (wxWindow* child : window->GetChildren()) CollectSplitters(child, found);
}

// The rule report, the spelling report, the filtered deviation report (three splitters, one within another
// within another) and the Outstanding Rules window in front of a 1024 x 768 main window and of one the user
// made 800 x 560, at the middle and the largest size: each sash dragged with the mouse to either end of its
// splitter stops where every pane keeps the room of its scroll bars (GTK logs nothing; a pane squeezed below
// it draws its scroll bar at a negative size), and the mouse still takes it there (a pane left larger than
// the sash allows covers it).
TEST_F(LayoutWindows, SashesDraggedToTheirEndsLeaveEveryReportPaneItsScrollBars) {
    CQrDocument* outstandingDoc = OpenOutstandingDocument();
    ASSERT_NE(outstandingDoc, nullptr);
    FilterToOneDepartment();
    const std::vector<std::pair<std::string, wxWindow*>> reports = {
        {"rule_report", QrFindRuleReportFrame(*doc)},
        {"spelling_report", QrFindSpellingFrame(*doc)},
        {"deviation_report", QrFindDeviationFrame(*doc)},
        {"filtered_report", QrFindSelectedSetFrame(*doc)},
        {"outstanding_rules", QrFindOutstandingFrame(*outstandingDoc)},
    };
    static ZoomScreen smallScreen{kSmallScreen.width, kSmallScreen.height, 96};
    QrUiServices::Process().zoomScreen.Set(&smallScreen);
    main->Maximize(false);
    const std::vector<std::string>& logged = qrtest::GtkLogRecorder::Get().AllMessages();
    size_t seen = logged.size();
    wxUIActionSimulator sim;
    // The sash pressed at its middle, the mouse moved in two steps to the point given, and released; each
    // step waits for the splitter to take it.
    const auto drag = [&](wxSplitterWindow* splitter, const wxPoint& to) {
        const bool sideBySide = splitter->GetSplitMode() == wxSPLIT_VERTICAL;
        const int sash = splitter->GetSashPosition() + splitter->GetSashSize() / 2;
        const wxSize client = splitter->GetClientSize();
        const wxPoint from =
            splitter->ClientToScreen(sideBySide ? wxPoint(sash, client.y / 2) : wxPoint(client.x / 2, sash));
        sim.MouseMove(from);
        qrtest::PumpUntil([&] { return wxGetMouseState().GetPosition() == from; });
        qrtest::PumpEvents(50);
        sim.MouseDown();
        const bool pressed = qrtest::PumpUntil([&] { return splitter->HasCapture(); });
        sim.MouseMove((from + to) / 2);
        qrtest::PumpEvents(50);
        sim.MouseMove(to);
        qrtest::PumpEvents(50);
        sim.MouseUp();
        qrtest::PumpUntil([&] { return !splitter->HasCapture(); });
        qrtest::PumpEvents(100);
        return pressed;
    };
    for (const wxSize size : {kSmallScreen.GetSize(), wxSize(800, 560)}) {
        main->SetSize(wxRect(wxPoint(0, 0), size));
        qrtest::PumpEvents(300);
        for (const auto& [command, zoom] :
             {std::pair{ID_ZOOM_MEDIUM, "medium"}, std::pair{ID_ZOOM_LARGE, "large"}}) {
            Zoom(command);
            qrtest::PumpEvents(300);
            for (const auto& [report, window] : reports) {
                auto* child = dynamic_cast<CQrResultsSplitFrame*>(window);
                ASSERT_NE(child, nullptr) << report;
                child->Activate();
                qrtest::PumpEvents(300);
                const std::string name =
                    report + "_" + std::to_string(size.x) + "x" + std::to_string(size.y) + "_" + zoom;
                std::vector<wxSplitterWindow*> splitters;
                CollectSplitters(child, splitters);
                EXPECT_GE(splitters.size(), 2u) << name;
                for (size_t i = 0; i < splitters.size(); ++i) {
                    wxSplitterWindow* splitter = splitters[i];
                    if (!splitter->IsSplit() || !splitter->IsShownOnScreen()) continue;
                    const bool sideBySide = splitter->GetSplitMode() == wxSPLIT_VERTICAL;
                    // Past the far end, then past the near end.
                    for (const bool farEnd : {true, false}) {
                        const wxSize client = splitter->GetClientSize();
                        const int at = farEnd ? (sideBySide ? client.x : client.y) + 40 : -40;
                        const wxPoint to = splitter->ClientToScreen(sideBySide ? wxPoint(at, client.y / 2)
                                                                               : wxPoint(client.x / 2, at));
                        const int before = splitter->GetSashPosition();
                        EXPECT_TRUE(drag(splitter, to))
                            << name << ", splitter " << i << " of " << client.x << "x" << client.y
                            << ": the sash at " << before << " was not taken by the mouse (to " << at << ")";
                        QrApp()->TakeRequestedScreenshot(name + "_sash" + std::to_string(i), child);
                        for (; seen < logged.size(); ++seen)
                            ADD_FAILURE() << name << ", splitter " << i << " dragged from " << before << " to "
                                          << at << " (stopped at " << splitter->GetSashPosition()
                                          << "): " << logged[seen];
                    }
                }
                child->ApplyPaneSizes();
                qrtest::PumpEvents(100);
            }
        }
    }
    for (; seen < logged.size(); ++seen) ADD_FAILURE() << logged[seen];
}

// A main window of 1000 x 700 that an earlier session left, at the largest zoom with the sample's deviation
// report in front: the bars show every button whole (the window grows within the work area, or the bar
// wraps) and the report's texts stay within the window.
TEST_F(LayoutWindows, AStoredSmallMainWindowShowsItsBarsAndReportWholeAtTheLargestZoom) {
    auto* frame = dynamic_cast<CMainFrame*>(main);
    ASSERT_NE(frame, nullptr);
    main->Maximize(false);
    QrSavePlacement(QrProfile(), "CMainFrame", {{100, 100, 1100, 800}, false});
    frame->RestorePlacement();
    qrtest::PumpEvents(300);
    ASSERT_EQ(main->GetSize(), wxSize(1000, 700));
    auto* deviations = dynamic_cast<wxMDIChildFrame*>(QrFindDeviationFrame(*doc));
    ASSERT_NE(deviations, nullptr);
    deviations->Activate();
    Zoom(ID_ZOOM_LARGE);
    qrtest::PumpEvents(300);
    const std::string past = qrtest::PastTheArea(main, GetZoomWorkArea(main));
    EXPECT_TRUE(past.empty()) << past;
    Look(main, "main_window_stored_1000_large");
    Look(deviations, "deviation_report_stored_1000_large");
    ExpectEveryToolInView("stored_1000_large");
    ExpectLevelStripInView(deviations, "deviation_report_stored_1000_large");
    // The filter boxes' texts break into lines within the index pane's width rather than run past it.
    auto* report = dynamic_cast<CQrNewResultsSplitFrame*>(deviations);
    ASSERT_NE(report, nullptr);
    CQrNewIndexPane* pane = report->GetNewIndexPane();
    ASSERT_NE(pane, nullptr);
    int texts = 0;
    const int paneRight = pane->ClientToScreen(wxPoint(pane->GetClientSize().x, 0)).x;
    for (wxStaticText* text : {pane->SignificanceText(), pane->CaseLimitText()}) {
        if (!text->IsShown()) continue;
        ++texts;
        EXPECT_LE(text->GetScreenRect().GetRight(), paneRight)
            << "\"" << text->GetLabelText() << "\" runs past the index pane's " << pane->GetClientSize().x;
    }
    EXPECT_GT(texts, 0);
}

// The sample's deviation report in front of a 1024 x 768 main window: at the middle and the largest size,
// after a switch each way, and after the window was first as large as a 1920 x 1080 screen (at both sizes),
// the record browser shows every field the record deviates in (the marked lines) as whole rows within its
// pane, scrolled to them where the lines above them do not fit; the report beside it at least two lines; the
// index pane keeps its level strip in view; and no pane of the window lies over another.
TEST_F(LayoutWindows, TheDeviationReportKeepsTheMarkedFieldsInViewAt1024x768) {
    // No pane of the report or of the windows behind it is squeezed below what its scroll bars need at any
    // size or zoom below (GTK logs nothing).
    const std::vector<std::string>& logged = qrtest::GtkLogRecorder::Get().AllMessages();
    const size_t before = logged.size();
    static ZoomScreen smallScreen{kSmallScreen.width, kSmallScreen.height, 96};
    QrUiServices::Process().zoomScreen.Set(&smallScreen);
    main->Maximize(false);
    main->SetSize(kSmallScreen);
    // The Windows bar at the side, as a first start shows it: the report is too narrow for the level strip
    // beside the index group.
    auto* frame = dynamic_cast<CMainFrame*>(main);
    ASSERT_NE(frame, nullptr);
    wxAuiPaneInfo& bar = frame->GetAuiManager().GetPane(CMainFrame::kWindowsPane);
    ASSERT_TRUE(bar.IsOk());
    bar.Left().Show();
    frame->GetAuiManager().Update();
    Zoom(ID_ZOOM_MEDIUM);
    auto* report = dynamic_cast<CQrNewResultsSplitFrame*>(QrFindDeviationFrame(*doc));
    ASSERT_NE(report, nullptr);
    report->Activate();
    qrtest::PumpEvents(300);
    // Where the window is too low for both, the record's marked fields come before the level strip, which
    // the index pane then scrolls to.
    const auto expectMarkedInView = [&](const std::string& name, bool stripInView = true) {
        SCOPED_TRACE(name);
        Look(report, name);
        if (stripInView) {
            ExpectLevelStripInView(report, name);
        } else {
            CQrNewIndexPane* index = report->GetNewIndexPane();
            const wxWindow* strip = index->Strip();
            EXPECT_GE(index->GetVirtualSize().y,
                      index->CalcUnscrolledPosition(strip->GetPosition()).y + strip->GetSize().y)
                << "the index pane scrolls to its level strip";
        }
        CQrDeviationsView* browser = report->GetBrowserView();
        ASSERT_NE(browser, nullptr);
        CQrFieldValuesListCtrl* list = browser->List();
        const std::pair<int, int> marked = browser->Model().MarkedLineSpan();
        ASSERT_GE(marked.first, 0) << "the record deviates in some field";
        EXPECT_GT(marked.second, marked.first) << "the sample's record deviates in two fields";
        // What of the list is on the screen: its client area within the browser's pane.
        const wxRect pane = browser->GetParent()->GetScreenRect();
        const wxRect client = wxRect(list->ClientToScreen(wxPoint(0, 0)), list->GetClientSize()).Intersect(pane);
        for (int line = marked.first; line <= marked.second; ++line) {
            wxRect row;
            ASSERT_TRUE(list->GetItemRect(line, row));
            const wxRect onScreen(list->ClientToScreen(row.GetTopLeft()), wxSize(1, row.height));
            EXPECT_TRUE(client.Contains(onScreen))
                << "marked line " << line << " (" << list->GetItemText(line) << ") at " << onScreen.y - client.y
                << "+" << row.height << " in a list showing " << client.height << " px";
        }
        COrvRichEditCtrl* text = report->GetRulesPane()->GetRichEditCtrl();
        EXPECT_GE(text->LinesOnScreen(), 2) << "lines of the report beside the browser";
        // The panes of each splitter side by side, and each control of the browser within the browser.
        for (wxSplitterWindow* splitter : {report->GetOuterSplitter(), report->GetInnerSplitter()}) {
            ASSERT_TRUE(splitter->IsSplit());
            const wxRect first = splitter->GetWindow1()->GetScreenRect();
            const wxRect second = splitter->GetWindow2()->GetScreenRect();
            EXPECT_FALSE(first.Intersects(second))
                << splitter->GetWindow1()->GetClassInfo()->GetClassName() << " " << first.y << "+"
                << first.height << " lies over " << splitter->GetWindow2()->GetClassInfo()->GetClassName()
                << " " << second.y << "+" << second.height;
        }
        const wxRect shown = browser->GetScreenRect();
        for (wxWindow* control : browser->GetChildren()) {
            if (!control->IsShown()) continue;
            EXPECT_TRUE(shown.Contains(control->GetScreenRect()))
                << control->GetClassInfo()->GetClassName() << " at " << control->GetScreenRect().y << "+"
                << control->GetScreenRect().height << " runs past the browser at " << shown.y << "+"
                << shown.height;
        }
    };
    expectMarkedInView("deviation_report_marked_1024_medium");
    Zoom(ID_ZOOM_LARGE);
    qrtest::PumpEvents(300);
    expectMarkedInView("deviation_report_marked_1024_medium_large");
    Zoom(ID_ZOOM_MEDIUM);
    qrtest::PumpEvents(300);
    expectMarkedInView("deviation_report_marked_1024_large_medium");
    // A window an earlier session left as large as a larger screen, fitted to this one, at each size.
    for (const auto& [command, zoom] :
         {std::pair{ID_ZOOM_MEDIUM, "medium"}, std::pair{ID_ZOOM_LARGE, "large"}}) {
        Zoom(command);
        main->SetSize(wxRect(0, 0, 1920, 1080));
        qrtest::PumpEvents(300);
        main->SetSize(kSmallScreen);
        qrtest::PumpEvents(300);
        expectMarkedInView(std::string("deviation_report_marked_1920_to_1024_") + zoom);
    }
    // A main window the user made smaller than the screen, then switched to Large: the index pane gives up
    // its height to the record.
    Zoom(ID_ZOOM_MEDIUM);
    main->SetSize(wxRect(0, 0, 800, 560));
    qrtest::PumpEvents(300);
    Zoom(ID_ZOOM_LARGE);
    qrtest::PumpEvents(300);
    expectMarkedInView("deviation_report_marked_800x560_large", false);
    for (size_t i = before; i < logged.size(); ++i) ADD_FAILURE() << logged[i];
}

// A main window the user made 800 x 560 at the largest zoom, on a 1024 x 768 screen and on the screen the test
// runs on, with each of the sample's windows in front in turn (brought there through the View menu): switched
// to the middle size (where the window widens for its bars), to the largest and back through the Window > Zoom
// menu, GTK laying the window out after each command as its next frame does, GTK logs nothing, and
// every button of the Action Bar is at least as wide as its label. GTK lays the bars out before the window
// has widened for their larger sizes (a button of the Action Bar squeezed below what its label and frame need
// shows up there), and lays out the windows behind the one in front with scroll bars as thick as beside a
// list's lines (a list pane one pixel lower than such a bar's least length shows up there).
TEST_F(LayoutWindows, ZoomSwitchesInAWindowTheUserMadeSmallLeaveEveryControlItsRoom) {
    auto* frame = dynamic_cast<CMainFrame*>(main);
    ASSERT_NE(frame, nullptr);
    FilterToOneDepartment();
    ASSERT_NE(QrFindSelectedSetFrame(*doc), nullptr);
    const std::pair<const char*, int> windows[] = {
        {"filtered_report", qrcmd::kViewFilteredReport}, {"deviation_report", qrcmd::kViewDeviationReport},
        {"rule_report", qrcmd::kViewRuleReport},         {"spelling_report", qrcmd::kViewSpellingReport},
        {"overview", qrcmd::kViewOverview},              {"main_window", qrcmd::kViewMainWindow},
    };
    // A menu command as the menu sends it; then GTK lays the window out, as its next frame does in the program
    // before the calls the command deferred run (running the pending events alone would run them first); then
    // the events for a while.
    using CheckResize = void (*)(void* container);
    static const auto checkResize = QrToolkitEntry<CheckResize>("gtk_container_check_resize");
    ASSERT_NE(checkResize, nullptr);
    const auto command = [&](int id) {
        wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(id));
        event.SetEventObject(main);
        main->GetEventHandler()->ProcessEvent(event);
        checkResize(main->GetHandle());
        qrtest::PumpEvents(500);
    };
    static ZoomScreen smallScreen{kSmallScreen.width, kSmallScreen.height, 96};
    const std::vector<std::string>& logged = qrtest::GtkLogRecorder::Get().AllMessages();
    size_t seen = logged.size();
    main->Maximize(false);
    // The complaints logged since the last look, each a failure at the step named.
    const auto expectNoComplaint = [&](const std::string& step) {
        for (; seen < logged.size(); ++seen)
            ADD_FAILURE() << step << ": " << logged[seen];
    };
    for (const auto& [screenName, screen] : {std::pair<const char*, ZoomScreen*>{"1024", &smallScreen},
                                             std::pair<const char*, ZoomScreen*>{"real", nullptr}}) {
        QrUiServices::Process().zoomScreen.Set(screen);
        for (const auto& [window, view] : windows) {
            const std::string name = std::string(window) + "_800x560_" + screenName;
            command(ID_ZOOM_LARGE);
            command(view);
            main->SetSize(wxRect(wxPoint(0, 0), wxSize(800, 560)));
            qrtest::PumpEvents(500);
            expectNoComplaint(name + ", made 800 x 560");
            for (const auto& [zoom, zoomName] :
                 {std::pair{ID_ZOOM_MEDIUM, "medium"}, std::pair{ID_ZOOM_LARGE, "large"},
                  std::pair{ID_ZOOM_MEDIUM, "medium again"}}) {
                command(zoom);
                QrApp()->TakeRequestedScreenshot(name + "_" + zoomName, main);
                expectNoComplaint(name + ", switched to " + zoomName);
                for (wxWindow* button : frame->GetInputBar()->GetChildren())
                    EXPECT_GE(button->GetSize().x, button->GetTextExtent(button->GetLabel()).x)
                        << name << ", " << zoomName << ": the Action Bar's \"" << button->GetLabel() << "\"";
            }
        }
    }
    qrtest::PumpEvents(300);
    expectNoComplaint("afterwards");
}

// The first page control within a window (none: null).
wxBookCtrlBase* FindBook(wxWindow* window) {
    if (auto* found = dynamic_cast<wxBookCtrlBase*>(window)) return found;
    for (wxWindow* child : window->GetChildren())
        if (wxBookCtrlBase* found = FindBook(child)) return found;
    return nullptr;
}

// The Text Data File dialog, the rule options sheet with its Delete Rules page and the print boxes opened for
// real at each zoom of both screen sizes, their pages turned: none of them makes GTK complain (a check box
// or radio button laid out at its old font's size before GTK has measured it in the zoom's, a notebook
// drawn before it has a size).
TEST_F(LayoutWindows, TheDialogsOpenWithoutToolkitComplaint) {
    const std::filesystem::path text = scratch.path() / "layout.csv";
    std::ofstream(text) << "Name;Price;City\nSmith;12.5;Paris\nLee;7;Rome\n";
    CTextDialogState textState;
    textState.OpenFile(text.string());
    const std::string path = (scratch.path() / "staff.qnl").string();
    using Make = std::function<wxDialog*(wxWindow * parent)>;
    const std::vector<std::pair<std::string, Make>> dialogs = {
        {"text_data_file", [&](wxWindow* p) { return new CAsciiReader(p, textState); }},
        {"delete_rules", [&](wxWindow* p) { return new CQrDeletedRulesSheet(*doc, p, false); }},
        {"print_rules",
         [&](wxWindow* p) {
             return new CQrRulesPrintDlg(p, &doc->Core().GetContext(), path, 21, "Rules", "Rule Report");
         }},
        {"print_deviations",
         [&](wxWindow* p) {
             return new CQrNewResultsPrintDlg(p, path, 11, "Deviations", "Deviation Report", 2);
         }},
        {"print_overview", [&](wxWindow* p) { return new CQrTrendRptPrintDlg(p, path, 9, "Overview"); }},
    };
    const std::vector<std::string>& logged = qrtest::GtkLogRecorder::Get().AllMessages();
    static ZoomScreen smallScreen{kSmallScreen.width, kSmallScreen.height, 96};
    for (const bool small : {false, true}) {
        QrUiServices::Process().zoomScreen.Set(small ? &smallScreen : nullptr);
        for (const auto& [command, zoom] :
             {std::pair{ID_ZOOM_SMALL, "small"}, std::pair{ID_ZOOM_MEDIUM, "medium"},
              std::pair{ID_ZOOM_LARGE, "large"}}) {
            Zoom(command);
            for (const auto& [name, make] : dialogs) {
                const size_t before = logged.size();
                std::unique_ptr<wxDialog> dialog(make(main));
                wxTimer close;
                int ticks = 0;
                close.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                    // Each page of a sheet in turn, then the first again; then the dialog is closed.
                    wxBookCtrlBase* book = FindBook(dialog.get());
                    const int pages = book ? static_cast<int>(book->GetPageCount()) : 0;
                    ++ticks;
                    if (ticks <= pages) {
                        book->SetSelection(static_cast<size_t>(ticks % pages));
                        return;
                    }
                    if (ticks < pages + 3) return;
                    close.Stop();
                    dialog->EndModal(wxID_CANCEL);
                });
                qrtest::ModalDialogAnswers::Get().Queue([&close](wxDialog*) {
                    close.Start(100);
                    return static_cast<int>(wxID_NONE);
                });
                dialog->ShowModal();
                close.Stop();
                qrtest::ModalDialogAnswers::Get().DropAnswers();
                dialog.reset();
                qrtest::PumpEvents(50);
                for (size_t i = before; i < logged.size(); ++i)
                    ADD_FAILURE() << name << (small ? "_1024_" : "_") << zoom << ": " << logged[i];
            }
        }
    }
}

// A main window of 1000 x 700 on a 1024 x 768 screen, switched through each zoom with the input window open:
// each of its pages fits the window's width (nothing of it lies past the right edge to be scrolled to) and
// shows its texts whole.
TEST_F(LayoutWindows, TheInputPagesFitAStoredSmallMainWindowAfterEachZoomSwitch) {
    static ZoomScreen smallScreen{kSmallScreen.width, kSmallScreen.height, 96};
    QrUiServices::Process().zoomScreen.Set(&smallScreen);
    main->Maximize(false);
    QrSavePlacement(QrProfile(), "CMainFrame", {{10, 10, 1010, 710}, false});
    auto* frame = dynamic_cast<CMainFrame*>(main);
    ASSERT_NE(frame, nullptr);
    frame->RestorePlacement();
    qrtest::PumpEvents(300);
    CQrInputView* input = Input();
    ASSERT_NE(input, nullptr);
    auto* child = dynamic_cast<wxMDIChildFrame*>(input->GetFrame());
    ASSERT_NE(child, nullptr);
    child->Activate();
    qrtest::PumpEvents(200);
    auto* panel = wxDynamicCast(input->GetSheet()->GetParent(), wxScrolledWindow);
    ASSERT_NE(panel, nullptr);
    for (const auto& [command, zoom] : {std::pair{ID_ZOOM_LARGE, "large"}, std::pair{ID_ZOOM_MEDIUM, "medium"},
                                        std::pair{ID_ZOOM_SMALL, "small"}, std::pair{ID_ZOOM_MEDIUM, "medium"}}) {
        Zoom(command);
        qrtest::PumpEvents(300);
        for (const auto& [page, name] :
             {std::pair{CQrTabbedDialog::MainPage, "input_main_page"},
              std::pair{CQrTabbedDialog::RuleTypePage, "rule_type_page"},
              std::pair{CQrTabbedDialog::DataFormatPage, "data_format_page"}}) {
            input->GetSheet()->ShowPage(page);
            qrtest::PumpEvents(200);
            const std::string shot = std::string(name) + "_stored_1000_1024_" + zoom;
            Look(input->GetFrame(), shot);
            EXPECT_LE(panel->GetVirtualSize().x, panel->GetClientSize().x)
                << shot << ": the page is " << panel->GetVirtualSize().x << " px wide in a view of "
                << panel->GetClientSize().x;
        }
    }
}

// On a 1024 x 768 screen, a main window at its first start's size with the Main Window in front, switched to
// the largest zoom (which widens the window for its bars as far as the screen lets it): the field grid shows
// every title and value whole and its columns within the grid.
TEST_F(LayoutWindows, TheFieldGridFitsAFirstStartsWindowAtTheLargestZoom) {
    static ZoomScreen smallScreen{kSmallScreen.width, kSmallScreen.height, 96};
    QrUiServices::Process().zoomScreen.Set(&smallScreen);
    main->Maximize(false);
    main->SetSize(wxRect(51, 38, 921, 691));
    qrtest::PumpEvents(300);
    CQrInputView* input = Input();
    auto* child = input ? dynamic_cast<wxMDIChildFrame*>(input->GetFrame()) : nullptr;
    ASSERT_NE(child, nullptr);
    child->Activate();
    input->GetSheet()->ShowPage(CQrTabbedDialog::MainPage);
    Zoom(ID_ZOOM_LARGE);
    qrtest::PumpEvents(500);
    Look(child, "field_grid_first_start_1024_large");
    wxGrid* grid = input->GetSheet()->GetMainPage()->GetGrid();
    wxClientDC numbers(grid->GetGridRowLabelWindow());
    numbers.SetFont(grid->GetLabelFont());
    EXPECT_LT(numbers.GetTextExtent(std::to_string(grid->GetNumberRows())).x, grid->GetRowLabelSize())
        << "the row numbers in a header " << grid->GetRowLabelSize() << " px wide";
    ExpectGridWhole(grid, "field_grid_first_start_1024_large, the main window " +
                              std::to_string(main->GetSize().x) + " px wide");
}

// On a 1024 x 768 screen, a main window at its first start's size with the Deviation Report in front,
// switched to the largest zoom and back: the Windows Bar wants the width it had before, and the Main Window,
// brought to the front, shows its Main page within its pane as at a start (every control within the width
// the pane shows, the field grid's columns within the grid).
TEST_F(LayoutWindows, TheMainWindowsPageFitsItsPaneAfterTheLargestZoomAndBack) {
    // Under a window manager, which answers the main window's resizes only later, as the program meets it.
    const WindowManagerScope wm;
    if (!wm.Running()) GTEST_SKIP() << "openbox missing";
    static ZoomScreen smallScreen{kSmallScreen.width, kSmallScreen.height, 96};
    QrUiServices::Process().zoomScreen.Set(&smallScreen);
    auto* frame = dynamic_cast<CMainFrame*>(main);
    ASSERT_NE(frame, nullptr);
    main->Maximize(false);
    main->SetSize(wxRect(52, 40, 920, 690));
    qrtest::PumpEvents(300);
    wxAuiPaneInfo& bar = frame->GetAuiManager().GetPane(CMainFrame::kWindowsPane);
    ASSERT_TRUE(bar.IsOk() && bar.IsShown());
    auto* deviations = dynamic_cast<wxMDIChildFrame*>(QrFindDeviationFrame(*doc));
    ASSERT_NE(deviations, nullptr);
    deviations->Activate();
    // The windows in the fonts of this screen's middle size, as at a start on it.
    Zoom(ID_ZOOM_MEDIUM);
    qrtest::PumpEvents(500);
    const int barWidth = frame->GetWindowsBar()->GetVerticalWidth();
    CQrInputView* input = Input();
    ASSERT_NE(input, nullptr);
    auto* child = dynamic_cast<wxMDIChildFrame*>(input->GetFrame());
    ASSERT_NE(child, nullptr);
    auto* panel = wxDynamicCast(input->GetSheet()->GetParent(), wxScrolledWindow);
    ASSERT_NE(panel, nullptr);
    // What the page needs beyond the pane at the start's layout (nothing, unless the pane is narrower
    // than the page can be).
    child->Activate();
    input->GetSheet()->ShowPage(CQrTabbedDialog::MainPage);
    qrtest::PumpEvents(500);
    const int startOver = std::max(0, panel->GetVirtualSize().x - panel->GetClientSize().x);
    deviations->Activate();
    qrtest::PumpEvents(300);
    Zoom(ID_ZOOM_LARGE);
    qrtest::PumpEvents(500);
    Zoom(ID_ZOOM_MEDIUM);
    qrtest::PumpEvents(500);
    EXPECT_EQ(frame->GetWindowsBar()->GetVerticalWidth(), barWidth) << "the Windows Bar's width";

    child->Activate();
    input->GetSheet()->ShowPage(CQrTabbedDialog::MainPage);
    qrtest::PumpEvents(500);
    Look(child, "input_main_page_1024_large_medium");
    // As at the start, the page needs no more scrolling sideways.
    EXPECT_LE(panel->GetVirtualSize().x, panel->GetClientSize().x + startOver)
        << "px of page in the pane's width (at the start " << startOver << " px more)";
    const int right = panel->ClientToScreen(wxPoint(0, 0)).x + panel->GetClientSize().x + startOver;
    wxWindow* page = input->GetSheet()->GetPage(CQrTabbedDialog::MainPage);
    for (wxWindow* control : page->GetChildren()) {
        if (!control->IsShown()) continue;
        EXPECT_LE(control->GetScreenRect().GetRight() + 1, right)
            << control->GetClassInfo()->GetClassName() << " \"" << control->GetLabel() << "\" lies past the pane's "
            << panel->GetClientSize().x << " px";
    }
    wxGrid* grid = input->GetSheet()->GetMainPage()->GetGrid();
    int columns = grid->GetRowLabelSize();
    for (int column = 0; column < grid->GetNumberCols(); ++column) columns += grid->GetColSize(column);
    EXPECT_LE(columns, grid->GetClientSize().x) << "px of columns in the grid's width";
}

// The header window of a list (null where it shows none).
wxWindow* ListHeader(wxGenericListCtrl* list) {
    for (wxWindow* child : list->GetChildren())
        if (static_cast<void*>(child) == static_cast<void*>(list->m_headerWin)) return child;
    return nullptr;
}

// What of a window's client area is on the screen: the part that lies within each window around it.
wxRect VisibleClientRect(wxWindow* window) {
    wxRect shown(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
    for (wxWindow* around = window->GetParent(); around && !around->IsTopLevel(); around = around->GetParent())
        shown.Intersect(wxRect(around->ClientToScreen(wxPoint(0, 0)), around->GetClientSize()));
    return shown;
}

// Where the notebook of windows shows its pages on the screen: below its row of tabs (the lowest tab's
// bottom) and within the notebook. (GTK answers where it drew a tab; looked up at run time.)
wxRect NotebookPageArea(wxWindow* notebook) {
    struct Allocation {
        int x, y, width, height;
    };
    using GetAllocation = void (*)(void*, Allocation*);
    using Translate = int (*)(void*, void*, int, int, int*, int*);
    using TabLabel = void* (*)(void*, void*);
    const auto allocation = reinterpret_cast<GetAllocation>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocation"));
    const auto translate =
        reinterpret_cast<Translate>(dlsym(RTLD_DEFAULT, "gtk_widget_translate_coordinates"));
    const auto tabLabel = reinterpret_cast<TabLabel>(dlsym(RTLD_DEFAULT, "gtk_notebook_get_tab_label"));
    wxRect area(notebook->GetScreenPosition(), notebook->GetSize());
    if (!allocation || !translate || !tabLabel) return area;
    int tabsBottom = 0;
    for (wxWindow* page : notebook->GetChildren()) {
        void* label = page->IsShown() ? tabLabel(notebook->GetHandle(), page->GetHandle()) : nullptr;
        Allocation tab{};
        int x = 0, y = 0;
        if (!label || !translate(label, notebook->GetHandle(), 0, 0, &x, &y)) continue;
        allocation(label, &tab);
        tabsBottom = std::max(tabsBottom, y + tab.height);
    }
    area.y += tabsBottom;
    area.height -= tabsBottom;
    return area;
}

// A main window placed as on a 1024 x 768 screen, on the test's larger screen under a window manager: at the
// largest zoom, after the user has made the window that size again, at the middle zoom, narrower, and back,
// each of the Main Window, the rule report, the deviation report and the Overview shows its page below the
// row of tabs and within the notebook, and the titles of every list whole in their header; the Overview, at
// every field of the sample, its index pane's every control whole (none squeezed below the height it needs)
// within the part of the pane on the screen, and the pane no higher than they need.
TEST_F(LayoutWindows, EveryWindowsPageShowsWholeBelowTheTabsInAWindowPlacedAsOnASmallScreen) {
    const wxRect screen = wxDisplay(0u).GetClientArea();
    if (screen.width < 1600 || screen.height < 1000)
        GTEST_SKIP() << "a screen of at least 1600 x 1000 needed";
    const WindowManagerScope wm;
    if (!wm.Running()) GTEST_SKIP() << "openbox missing";
    const wxRect placed(98, 94, 1280, 530);
    main->Maximize(false);
    main->SetSize(placed);
    qrtest::PumpEvents(500);
    auto* overview = dynamic_cast<CQrTrendRptSplitFrame*>(QrFindOverviewFrame(*doc));
    ASSERT_NE(overview, nullptr);
    CQrInputView* input = Input();
    ASSERT_NE(input, nullptr);
    const std::vector<std::pair<std::string, wxWindow*>> windows = {
        {"main_window", input->GetFrame()},
        {"rule_report", QrFindRuleReportFrame(*doc)},
        {"deviation_report", QrFindDeviationFrame(*doc)},
        {"overview", overview},
    };

    // Every list's titles fit its header's height.
    const auto expectHeadersWhole = [](wxWindow* window, const std::string& name, const auto& self) -> void {
        if (auto* list = dynamic_cast<wxGenericListCtrl*>(window); list && ListHeader(list)) {
            wxWindow* header = ListHeader(list);
            for (int column = 0; column < list->GetColumnCount(); ++column) {
                wxListItem item;
                item.SetMask(wxLIST_MASK_TEXT);
                list->GetColumn(column, item);
                const int height = header->GetTextExtent(item.GetText()).y;
                EXPECT_GE(header->GetSize().y, height + 4)
                    << name << ": the title \"" << item.GetText() << "\" is " << height
                    << " px high in a header " << header->GetSize().y << " px high";
            }
        }
        for (wxWindow* child : window->GetChildren())
            if (!child->IsTopLevel()) self(child, name, self);
    };
    // The Overview's list header and index pane within the page, none of the pane's controls squeezed and the
    // pane no higher than they need (no empty band below them).
    const auto expectOverviewWhole = [&](const std::string& state) {
        SCOPED_TRACE("overview_" + state);
        const wxRect page(overview->ClientToScreen(wxPoint(0, 0)), overview->GetClientSize());
        wxWindow* header = ListHeader(overview->GetListPane());
        ASSERT_NE(header, nullptr);
        // The header shown at its whole height within the page. (It is as wide as the columns; the list shows
        // what lies within it.)
        const wxRect title =
            header->GetScreenRect().Intersect(VisibleClientRect(overview->GetListPane())).Intersect(page);
        EXPECT_EQ(title.height, header->GetSize().y)
            << "px of the list's header in view, at " << title.x - page.x << "," << title.y - page.y
            << " in the page's " << page.width << "x" << page.height;
        CQrTrendRptIndexPane* pane = overview->GetIndexPane();
        // Where the page has no more height to give (the list and the graph down to what their scroll bars
        // need), the pane may be lower than its controls: it then scrolls to them. Else they are in view.
        const auto atLeast = [](wxWindow* window) { return window->GetSize().y <= window->GetMinSize().y; };
        const bool noRoom = atLeast(overview->GetListPane()) && atLeast(overview->GetGraphPane());
        const wxPoint origin = pane->ClientToScreen(pane->CalcScrolledPosition(wxPoint(0, 0)));
        const wxRect shown =
            noRoom ? wxRect(origin, pane->GetVirtualSize()) : VisibleClientRect(pane).Intersect(page);
        const auto check = [&](wxWindow* parent, const auto& self) -> void {
            for (wxWindow* control : parent->GetChildren()) {
                if (!control->IsShown()) continue;
                const bool box = wxDynamicCast(control, wxStaticBox) != nullptr;
                // (GTK answers a frame's place on the screen lower than it is drawn.)
                const wxRect rect =
                    box && parent == pane
                        ? wxRect(pane->ClientToScreen(control->GetPosition()), control->GetSize())
                        : control->GetScreenRect();
                const std::string what =
                    std::string(wxString(control->GetClassInfo()->GetClassName()).utf8_string()) + " \"" +
                    control->GetLabel().utf8_string() + "\"";
                EXPECT_TRUE(shown.Contains(rect))
                    << what << " at " << rect.x - shown.x << "," << rect.y - shown.y << " " << rect.width
                    << "x" << rect.height << " in the index pane's " << shown.width << "x" << shown.height
                    << " on the screen";
                if (!box) {
                    control->InvalidateBestSize();
                    EXPECT_GE(rect.height, control->GetBestSize().y)
                        << what << " is " << rect.height << " px high, squeezed below its "
                        << control->GetBestSize().y;
                }
                self(control, self);
            }
        };
        check(pane, check);
        EXPECT_LE(pane->GetClientSize().y, pane->ControlsSize().y + 2)
            << "the index pane is " << pane->GetClientSize().y << " px high for controls needing "
            << pane->ControlsSize().y;
    };
    const auto expectAllInView = [&](const std::string& state) {
        for (const auto& [name, window] : windows) {
            SCOPED_TRACE(name + "_" + state);
            auto* child = dynamic_cast<wxMDIChildFrame*>(window);
            ASSERT_NE(child, nullptr);
            child->Activate();
            qrtest::PumpEvents(500);
            Look(child, name + "_placed_small_" + state);
            const wxRect pages = NotebookPageArea(main->GetClientWindow());
            const wxRect page = child->GetScreenRect();
            EXPECT_TRUE(pages.Contains(page))
                << "the page at " << page.x << "," << page.y << " " << page.width << "x" << page.height
                << " is not within the notebook's page area at " << pages.x << "," << pages.y << " "
                << pages.width << "x" << pages.height;
            expectHeadersWhole(child, name, expectHeadersWhole);
        }
        expectOverviewWhole(state);
        // And so for every field of the sample, stepped to by the pane's button.
        wxBitmapButton* on = overview->GetIndexPane()->Button(qroverview::kOn);
        ASSERT_NE(on, nullptr);
        for (int field = 1; on->IsEnabled(); ++field) {
            wxCommandEvent click(wxEVT_BUTTON, on->GetId());
            click.SetEventObject(on);
            on->GetEventHandler()->ProcessEvent(click);
            qrtest::PumpEvents(300);
            expectOverviewWhole(state + ", field " + std::to_string(field));
        }
        wxBitmapButton* first = overview->GetIndexPane()->Button(qroverview::kFirst);
        wxCommandEvent back(wxEVT_BUTTON, first->GetId());
        back.SetEventObject(first);
        first->GetEventHandler()->ProcessEvent(back);
        qrtest::PumpEvents(300);
    };

    // The largest zoom widens the window for its bars; the user makes it the placed size again.
    Zoom(ID_ZOOM_LARGE);
    qrtest::PumpEvents(800);
    expectAllInView("large");
    main->SetSize(placed);
    qrtest::PumpEvents(800);
    expectAllInView("large_resized");
    Zoom(ID_ZOOM_MEDIUM);
    qrtest::PumpEvents(800);
    expectAllInView("large_medium");
    // Narrower still, the index pane goes above the list.
    main->SetSize(wxRect(placed.GetPosition(), wxSize(1000, placed.height)));
    qrtest::PumpEvents(800);
    expectAllInView("large_medium_narrower");
    Zoom(ID_ZOOM_LARGE);
    qrtest::PumpEvents(800);
    main->SetSize(placed);
    qrtest::PumpEvents(800);
    expectAllInView("large_medium_large");
}

// Under a window manager on a 1024 x 768 screen: the Report Bar's "R", a click on the first record number of
// a rule's deviation list: the "View" bar comes with its tool whole and over no window's contents; the
// Report Bar's "D" and then "O" bring windows whose View command is disabled: the bar is gone.
TEST_F(LayoutWindows, TheViewBarOfARecordNumberShowsItsToolWholeAndCoversNoWindow) {
    WindowManagerScope manager;
    if (!manager.Running()) GTEST_SKIP() << "openbox missing";
    static ZoomScreen smallScreen{kSmallScreen.width, kSmallScreen.height, 96};
    QrUiServices::Process().zoomScreen.Set(&smallScreen);
    main->Maximize(false);
    main->SetSize(kSmallScreen);
    qrtest::PumpEvents(500);
    auto* frame = dynamic_cast<CMainFrame*>(main);
    ASSERT_NE(frame, nullptr);
    wxUIActionSimulator sim;
    const auto click = [&](wxWindow* window, const wxPoint& at) {
        sim.MouseMove(window->ClientToScreen(at));
        qrtest::PumpEvents(50);
        sim.MouseClick();
        qrtest::PumpEvents(500);
    };
    // A button of the Report Bar clicked: the window it names comes in front.
    const auto reportBarButton = [&](QrWindowKind kind, wxWindow* window) {
        wxAuiToolBar* bar = frame->GetReportBar();
        const wxRect tool = bar->GetToolRect(qrcmd::WxId(QrWindowKindCommand(kind)));
        ASSERT_FALSE(tool.IsEmpty());
        click(bar, tool.GetPosition() + tool.GetSize() / 2);
        wxMDIChildFrame* front = main->GetActiveChild();
        ASSERT_EQ(front, window) << (front ? front->GetTitle().utf8_string() : "no window") << " in front";
    };
    auto* rules = dynamic_cast<CQrResultsSplitFrame*>(QrFindRuleReportFrame(*doc));
    ASSERT_NE(rules, nullptr);
    reportBarButton(QrWindowKind::RuleReport, rules);
    const std::string report = rules->GetRulesPane()->GetReportText().GetText();
    const size_t list = report.find("serial numbers):");
    ASSERT_NE(std::string::npos, list);
    const size_t number = report.find_first_of("123456789", list);
    COrvRichEditCtrl* text = rules->GetRulesPane()->GetRichEditCtrl();
    text->ShowPosition(static_cast<long>(number));
    qrtest::PumpEvents(50);
    const wxPoint point = text->PointFromPosition(static_cast<int>(number));
    ASSERT_TRUE(wxRect(text->GetClientSize()).Contains(point));
    click(text, point + wxPoint(2, text->TextHeight(0) / 2));

    wxAuiPaneInfo& pane = frame->GetAuiManager().GetPane(CMainFrame::kShowItemPane);
    wxAuiToolBar* bar = frame->GetShowItemBar();
    const wxRect contents = frame->GetClientWindow()->GetScreenRect();
    ASSERT_TRUE(pane.IsShown()) << "the record number's View bar";
    QrApp()->TakeRequestedScreenshot("view_bar_record_number_1024");
    // The tool within what shows of the bar: the bar within the window that holds it.
    const wxRect tool = bar->GetToolRect(qrcmd::WxId(qrcmd::kViewItem));
    const wxRect toolOnScreen(bar->ClientToScreen(tool.GetPosition()), tool.GetSize());
    const wxWindow* holder = bar->GetParent();
    const wxRect shown =
        bar->GetScreenRect().Intersect(wxRect(holder->ClientToScreen(wxPoint(0, 0)), holder->GetClientSize()));
    EXPECT_TRUE(shown.Contains(toolOnScreen)) << "the tool " << Show(toolOnScreen) << " in " << Show(shown);
    EXPECT_FALSE(bar->GetScreenRect().Intersects(contents))
        << "the bar " << Show(bar->GetScreenRect()) << " over the windows at " << Show(contents);
    const std::tuple<QrWindowKind, wxWindow*, const char*> fronts[] = {
        {QrWindowKind::DeviationReport, QrFindDeviationFrame(*doc), "view_bar_deviation_report_1024"},
        {QrWindowKind::Overview, QrFindOverviewFrame(*doc), "view_bar_overview_1024"}};
    for (const auto& [kind, window, name] : fronts) {
        SCOPED_TRACE(name);
        ASSERT_NE(window, nullptr);
        reportBarButton(kind, window);
        QrApp()->TakeRequestedScreenshot(name);
        EXPECT_FALSE(pane.IsShown() && bar->IsShownOnScreen())
            << "the bar " << Show(bar->GetScreenRect()) << " stays with its tool disabled";
    }
}

// The Overview on a 1024 x 768 screen under a window manager, its "▸▸" clicked through every field at the
// middle zoom, at the largest and at the middle again: the button stays where the user clicked it, one place
// at each zoom, and the middle zoom has the same layout both times.
TEST_F(LayoutWindows, TheOverviewsStepButtonStaysInOnePlaceThroughEveryField) {
    WindowManagerScope manager;
    if (!manager.Running()) GTEST_SKIP() << "openbox missing";
    static ZoomScreen smallScreen{kSmallScreen.width, kSmallScreen.height, 96};
    QrUiServices::Process().zoomScreen.Set(&smallScreen);
    main->Maximize(false);
    main->SetSize(kSmallScreen);
    qrtest::PumpEvents(500);
    auto* overview = dynamic_cast<CQrTrendRptSplitFrame*>(QrFindOverviewFrame(*doc));
    ASSERT_NE(overview, nullptr);
    overview->Activate();
    qrtest::PumpEvents(500);
    wxUIActionSimulator sim;
    wxBitmapButton* on = overview->GetIndexPane()->Button(qroverview::kOn);
    ASSERT_NE(on, nullptr);
    // The places the button had from the first field to the last, each with the field it showed.
    const auto stepThrough = [&](const std::string& zoom) {
        std::map<std::pair<int, int>, std::vector<int>> places;
        overview->GetIndexPane()->SetPosition(0);
        qrtest::PumpEvents(300);
        for (int field = 0; field < 40; ++field) {
            const wxRect at = on->GetScreenRect();
            places[{at.x, at.y}].push_back(field);
            if (!on->IsEnabled()) break;
            sim.MouseMove(at.GetPosition() + at.GetSize() / 2);
            qrtest::PumpEvents(50);
            sim.MouseClick();
            qrtest::PumpEvents(300);
            if (field == 0) QrApp()->TakeRequestedScreenshot("overview_step_" + zoom, overview);
        }
        std::string shown;
        for (const auto& [place, fields] : places) {
            shown += " (" + std::to_string(place.first) + "," + std::to_string(place.second) + ") for fields";
            for (const int field : fields) shown += " " + std::to_string(field);
            shown += ";";
        }
        EXPECT_EQ(places.size(), 1u) << zoom << ":" << shown;
        // The layout: the index pane above the list or beside it, the step buttons beside the field or below.
        return std::pair{overview->IsIndexAboveList(), overview->GetIndexPane()->AreButtonsBesideField()};
    };
    const std::pair<bool, bool> medium = stepThrough("medium");
    Zoom(ID_ZOOM_LARGE);
    qrtest::PumpEvents(800);
    stepThrough("large");
    Zoom(ID_ZOOM_MEDIUM);
    qrtest::PumpEvents(800);
    EXPECT_EQ(stepThrough("medium_again"), medium);
}

// The sample's deviations filtered to the Research department on a 1024 x 768 screen under a window manager:
// the wheel turned five notches down and five up over the filtered report's index pane, and over the plain
// deviation report's, makes GTK log nothing.
TEST_F(LayoutWindows, TheWheelOverTheFilteredReportsIndexPaneRaisesNoToolkitComplaint) {
    WindowManagerScope manager;
    if (!manager.Running()) GTEST_SKIP() << "openbox missing";
    if (qrtest::Shell("command -v xdotool").empty()) GTEST_SKIP() << "xdotool missing";
    PlaceAsAFirstStartOnA1024Screen();
    Zoom(ID_ZOOM_MEDIUM);
    qrtest::PumpEvents(500);
    const std::vector<std::string>& logged = qrtest::GtkLogRecorder::Get().AllMessages();
    size_t seen = logged.size();
    FilterToOneDepartment("Research");
    qrtest::PumpEvents(500);
    for (; seen < logged.size(); ++seen) ADD_FAILURE() << "the filter: " << logged[seen];
    wxUIActionSimulator sim;
    const std::pair<const char*, CQrNewResultsSplitFrame*> reports[] = {
        {"filtered_report", QrFindSelectedSetFrame(*doc)}, {"deviation_report", QrFindDeviationFrame(*doc)}};
    for (const auto& [name, report] : reports) {
        SCOPED_TRACE(name);
        ASSERT_NE(report, nullptr);
        const bool filtered = report == reports[0].second;
        report->Activate();
        qrtest::PumpEvents(500);
        CQrNewIndexPane* pane = report->GetNewIndexPane();
        ASSERT_NE(pane, nullptr);
        const wxRect shown(pane->ClientToScreen(wxPoint(0, 0)), pane->GetClientSize());
        ASSERT_FALSE(shown.IsEmpty()) << "the index pane has no room";
        // (The filtered report's pane, lower than its contents, scrolls; the plain report's shows them all.)
        const bool scrolls = pane->GetVirtualSize().y > shown.height;
        if (filtered) {
            EXPECT_TRUE(scrolls) << "the filtered report's index pane shows all its contents";
        }
        // Over the pane itself, right of the index group (over a list the wheel would change its choice).
        const wxPoint over = shown.GetPosition() + wxPoint(shown.width - 40, 40);
        ASSERT_EQ(wxFindWindowAtPoint(over), pane);
        sim.MouseMove(over);
        qrtest::PumpUntil([&] { return wxGetMouseState().GetPosition() == over; });
        qrtest::PumpEvents(100);
        for (const char* button : {"5", "4"}) {
            for (int notch = 0; notch < 5; ++notch) {
                qrtest::Shell(std::string("xdotool click ") + button);
                qrtest::PumpEvents(200);
            }
            if (scrolls) {
                EXPECT_EQ(pane->GetViewStart().y > 0, button[0] == '5') << "the wheel scrolls the pane";
            }
            QrApp()->TakeRequestedScreenshot(std::string(name) + "_wheel_" + button + "_1024", report);
            for (; seen < logged.size(); ++seen)
                ADD_FAILURE() << (button[0] == '5' ? "down" : "up") << ": " << logged[seen];
        }
    }
}

// The sample's Overview on a 1024 x 768 screen under a window manager: the wheel turned five notches down and
// five up over its graph pane, with a bar's tip shown and without, makes GTK log nothing (the pane's windows
// that come and go move with the pane unseen).
TEST_F(LayoutWindows, TheWheelOverTheOverviewsGraphPaneRaisesNoToolkitComplaint) {
    WindowManagerScope manager;
    if (!manager.Running()) GTEST_SKIP() << "openbox missing";
    if (qrtest::Shell("command -v xdotool").empty()) GTEST_SKIP() << "xdotool missing";
    PlaceAsAFirstStartOnA1024Screen();
    Zoom(ID_ZOOM_MEDIUM);
    qrtest::PumpEvents(500);
    auto* overview = dynamic_cast<CQrTrendRptSplitFrame*>(QrFindOverviewFrame(*doc));
    ASSERT_NE(overview, nullptr);
    overview->Activate();
    qrtest::PumpEvents(500);
    const std::vector<std::string>& logged = qrtest::GtkLogRecorder::Get().AllMessages();
    size_t seen = logged.size();
    CQrTrendRptGraphView* pane = overview->GetGraphPane();
    const wxRect shown(pane->ClientToScreen(wxPoint(0, 0)), pane->GetClientSize());
    ASSERT_FALSE(shown.IsEmpty());
    // Over the pane itself, where none of its windows lies (over the sort choice the wheel would change it).
    wxPoint over;
    for (int y = shown.height - 12; y > 0 && over == wxPoint(); y -= 8)
        for (int x = shown.width - 12; x > shown.width / 2 && over == wxPoint(); x -= 8)
            if (wxFindWindowAtPoint(shown.GetPosition() + wxPoint(x, y)) == pane)
                over = shown.GetPosition() + wxPoint(x, y);
    ASSERT_NE(over, wxPoint()) << "no place of the pane's own";
    wxUIActionSimulator sim;
    for (const bool tip : {false, true}) {
        SCOPED_TRACE(tip ? "a tip shown" : "no tip");
        if (tip) pane->ShowValueTip(0);
        sim.MouseMove(over);
        qrtest::PumpUntil([&] { return wxGetMouseState().GetPosition() == over; });
        qrtest::PumpEvents(100);
        for (const char* button : {"5", "4"}) {
            for (int notch = 0; notch < 5; ++notch) {
                qrtest::Shell(std::string("xdotool click ") + button);
                qrtest::PumpEvents(200);
            }
            for (; seen < logged.size(); ++seen)
                ADD_FAILURE() << (button[0] == '5' ? "down" : "up") << ": " << logged[seen];
        }
    }
    QrApp()->TakeRequestedScreenshot("overview_wheel_1024", overview);
}

// A table with a length written with its unit among numbers, analysed, then run again by F10 in the
// application (whose reading notes it): on a 1024 x 768 screen and on the test's own one, at the middle zoom,
// the largest and the middle again, the Overview shows "Reading Notes..." and the field's line of values read
// as empty within what the user sees of the window without scrolling, the button and the line whole.
TEST_F(LayoutWindows, TheOverviewShowsItsReadingNotesRowWholeWithoutScrolling) {
    WindowManagerScope manager;
    if (!manager.Running()) GTEST_SKIP() << "openbox missing";
    const std::filesystem::path table = scratch.path() / "lengths.csv";
    {
        std::ofstream out(table, std::ios::binary);
        out << "id,len,grp\n";
        for (int r = 1; r <= 150; ++r)
            out << r << "," << (r == 70 ? std::string("5.9 cm") : std::to_string(10 + r % 7) + ".5") << ","
                << (r % 3 == 0 ? "a" : r % 3 == 1 ? "b" : "c") << "\n";
    }
    std::string error;
    doc = qrtest::OpenAnalysedTable(table, error);
    ASSERT_NE(doc, nullptr) << error;
    CQrInputView* input = Input();
    ASSERT_NE(input, nullptr);
    wxCommandEvent f10(wxEVT_MENU, qrcmd::WxId(qrinput::kIssueReports));
    input->ProcessEvent(f10);
    qrtest::PumpEvents(500);
    auto* overview = dynamic_cast<CQrTrendRptSplitFrame*>(QrFindOverviewFrame(*doc));
    ASSERT_NE(overview, nullptr);
    CQrTrendRptIndexPane* index = overview->GetIndexPane();
    for (int i = 0; i < overview->Source().GetFieldCount(); ++i)
        if (overview->Source().GetFieldName(i) == "len") index->SetPosition(index->Model().PositionOf(i));
    CQrTrendRptGraphView* pane = overview->GetGraphPane();
    const auto expectRowInView = [&](const std::string& state) {
        SCOPED_TRACE(state);
        overview->Activate();
        qrtest::PumpEvents(500);
        QrApp()->TakeRequestedScreenshot("overview_reading_notes_" + state, overview);
        // The part of the window on the screen: within its page of the notebook of windows and within the
        // client area of every window around the row.
        const wxRect page = NotebookPageArea(main->GetClientWindow()).Intersect(overview->GetScreenRect());
        for (wxWindow* control : {static_cast<wxWindow*>(pane->ReadingNotesButton()),
                                  static_cast<wxWindow*>(pane->EmptiedText())}) {
            const std::string what = control->GetLabel().utf8_string();
            ASSERT_TRUE(control->IsShownOnScreen()) << what;
            const wxRect seen = VisibleClientRect(control->GetParent()).Intersect(page);
            const wxRect rect = control->GetScreenRect();
            EXPECT_TRUE(seen.Contains(rect))
                << "\"" << what << "\" at " << rect.x - page.x << "," << rect.y - page.y << " " << rect.width
                << "x" << rect.height << ", of the window's " << page.width << "x" << page.height << " "
                << seen.x - page.x << "," << seen.y - page.y << " " << seen.width << "x" << seen.height
                << " is seen";
            // Each line of its text within its size (a label may be broken into lines).
            wxSize lines(0, 0);
            for (const wxString& line : wxSplit(control->GetLabel(), '\n', '\0')) {
                const wxSize extent = control->GetTextExtent(line.empty() ? wxString(" ") : line);
                lines.x = std::max(lines.x, extent.x);
                lines.y += extent.y;
            }
            control->InvalidateBestSize();
            const wxSize best = control->GetBestSize();
            EXPECT_TRUE(rect.width >= std::max(lines.x, best.x) && rect.height >= std::max(lines.y, best.y))
                << "\"" << what << "\" is " << rect.width << "x" << rect.height << " for a text of "
                << lines.x << "x" << lines.y << " (best " << best.x << "x" << best.y << ")";
        }
        wxString line = pane->EmptiedText()->GetLabel();
        line.Replace("\n", " ");
        EXPECT_EQ(line.utf8_string(), "1 value of this field was read as empty, in record 70: \"5.9 cm\".");
    };
    const auto throughZooms = [&](const std::string& screen) {
        Zoom(ID_ZOOM_MEDIUM);
        expectRowInView(screen + "_medium");
        Zoom(ID_ZOOM_LARGE);
        qrtest::PumpEvents(800);
        expectRowInView(screen + "_large");
        Zoom(ID_ZOOM_MEDIUM);
        qrtest::PumpEvents(800);
        expectRowInView(screen + "_medium_again");
    };
    PlaceAsAFirstStartOnA1024Screen();
    qrtest::PumpEvents(500);
    throughZooms("1024");
    QrUiServices::Process().zoomScreen.Set(nullptr);
    main->Maximize(true);
    qrtest::PumpEvents(800);
    const wxRect screen = wxDisplay(0u).GetClientArea();
    throughZooms(std::to_string(screen.width) + "x" + std::to_string(screen.height));
}

// On a 1024 x 768 screen under a window manager, at the largest zoom: the main window the user makes 800 x
// 560 (resized through the window manager, as a drag of its edge is) keeps that size through the middle zoom,
// the largest and the middle again, every bar at the top whole and in view (the bars wrap into rows instead).
TEST_F(LayoutWindows, AWidthTheUserGaveTheMainWindowStaysThroughZoomSwitches) {
    WindowManagerScope manager;
    if (!manager.Running()) GTEST_SKIP() << "openbox missing";
    if (qrtest::Shell("command -v xdotool").empty()) GTEST_SKIP() << "xdotool missing";
    using WindowOf = void* (*)(void* widget);
    using XidOf = unsigned long (*)(void* window);
    static const auto windowOf = QrToolkitEntry<WindowOf>("gtk_widget_get_window");
    static const auto xidOf = QrToolkitEntry<XidOf>("gdk_x11_window_get_xid");
    ASSERT_TRUE(windowOf && xidOf);
    PlaceAsAFirstStartOnA1024Screen();
    qrtest::PumpEvents(500);
    Zoom(ID_ZOOM_LARGE);
    qrtest::PumpEvents(1000);
    const std::string id = std::to_string(xidOf(windowOf(main->GetHandle())));
    qrtest::Shell("timeout 10 xdotool windowsize " + id + " 800 560");
    // (The window's size counts its frame.)
    ASSERT_TRUE(qrtest::PumpUntil([&] { return main->GetSize().x < 820; }))
        << "the window manager gave " << main->GetSize().x << " x " << main->GetSize().y;
    qrtest::PumpEvents(1000);
    const wxRect user = main->GetRect();
    for (const auto& [command, zoom] :
         {std::pair{ID_ZOOM_MEDIUM, "medium"}, std::pair{ID_ZOOM_LARGE, "large"},
          std::pair{ID_ZOOM_MEDIUM, "medium_again"}}) {
        Zoom(command);
        qrtest::PumpEvents(1000);
        const std::string name = std::string("user_width_800_") + zoom;
        EXPECT_EQ(main->GetRect(), user)
            << name << ": " << Show(main->GetRect()) << ", the user's " << Show(user);
        ExpectEveryToolInView(name);
        // (From the window's own drawing: a copy of the screen can be one taken earlier.)
        QrSaveRequestedScreenshot(main, name);
    }
}

// A first start's main window on a 1024 x 768 screen under a window manager (nine tenths of the screen, the
// Windows Bar at the left), at the middle zoom: the Main Window's page and its Data Format page fit their
// pane (no control past its right edge, nothing to scroll sideways); the Windows Bar keeps a modest width
// when the long "Filtered Deviation Report" comes (a text longer than that width shows cut, whole in its
// tip), and goes back to its chosen width once the documents close.
TEST_F(LayoutWindows, AFirstStartsPagesFitTheirPaneAndTheWindowsBarStaysNarrow) {
    WindowManagerScope manager;
    if (!manager.Running()) GTEST_SKIP() << "openbox missing";
    auto* frame = dynamic_cast<CMainFrame*>(main);
    ASSERT_NE(frame, nullptr);
    PlaceAsAFirstStartOnA1024Screen();
    wxAuiPaneInfo& pane = frame->GetAuiManager().GetPane(CMainFrame::kWindowsPane);
    ASSERT_TRUE(pane.IsOk());
    pane.Left().Show();
    frame->GetAuiManager().Update();
    Zoom(ID_ZOOM_MEDIUM);
    qrtest::PumpEvents(500);
    // The bar at its middle width, as a first start has it (an earlier test may have chosen another).
    CQrWindowsBar* bar = frame->GetWindowsBar();
    bar->SetSizeIndex(1);
    qrtest::PumpEvents(300);
    const int chosen = bar->Widths().medium;
    const int modest = std::max(CQrWindowsBar::kDesignWidth, main->GetClientSize().x / 4);
    EXPECT_LE(bar->GetSize().x, modest) << "the Windows Bar with the sample's windows";
    CQrInputView* input = Input();
    ASSERT_NE(input, nullptr);
    auto* child = dynamic_cast<wxMDIChildFrame*>(input->GetFrame());
    ASSERT_NE(child, nullptr);
    auto* panel = wxDynamicCast(input->GetSheet()->GetParent(), wxScrolledWindow);
    ASSERT_NE(panel, nullptr);
    child->Activate();
    for (const auto& [page, name] :
         {std::pair{CQrTabbedDialog::MainPage, "input_main_page_first_start_1024"},
          std::pair{CQrTabbedDialog::DataFormatPage, "input_data_format_first_start_1024"}}) {
        SCOPED_TRACE(name);
        input->GetSheet()->ShowPage(page);
        qrtest::PumpEvents(500);
        Look(child, name);
        EXPECT_LE(panel->GetVirtualSize().x, panel->GetClientSize().x)
            << "px of page in a pane " << panel->GetClientSize().x << " px wide";
        const int right = panel->GetScreenPosition().x + panel->GetClientSize().x;
        const auto expectWithin = [&](wxWindow* parent, const auto& self) -> void {
            for (wxWindow* control : parent->GetChildren()) {
                if (!control->IsShown() || control->IsTopLevel()) continue;
                EXPECT_LE(control->GetScreenRect().GetRight() + 1, right)
                    << control->GetClassInfo()->GetClassName() << " \"" << control->GetLabel()
                    << "\" lies past the pane's " << panel->GetClientSize().x << " px";
                if (wxDynamicCast(control, wxStaticBox) || wxDynamicCast(control, wxPanel))
                    self(control, self);
            }
        };
        expectWithin(input->GetSheet()->GetPage(page), expectWithin);
    }
    const int before = bar->GetSize().x;
    FilterToOneDepartment("Research");
    ASSERT_NE(QrFindSelectedSetFrame(*doc), nullptr);
    qrtest::PumpEvents(500);
    QrApp()->TakeRequestedScreenshot("windows_bar_filtered_first_start_1024");
    EXPECT_EQ(bar->GetSize().x, before)
        << "the Windows Bar with a Filtered Deviation Report, before " << before;
    doc->Modify(false);
    QrApp()->GetDocManager()->CloseDocuments(true);
    doc = nullptr;
    qrtest::PumpEvents(500);
    EXPECT_EQ(bar->GetVerticalWidth(), chosen) << "the Windows Bar once the documents closed";
}

// The sample analysed and saved as a document by the driver in the folder (empty when that failed).
std::filesystem::path SavedSample(const qrtest::ScratchDir& scratch) {
    const std::filesystem::path document = scratch / "staff.qnl";
    const int status =
        qrtest::ShellRun(std::string("'") + QR_DRIVER_PATH + "' --save '" + document.string() + "' '" +
                         QR_TESTS_DIR + "/../resources/samples/staff.csv' >/dev/null 2>&1")
            .status;
    return status == 0 ? document : std::filesystem::path();
}

// The lines of a program's output in which the toolkit or the drawing library complains.
std::vector<std::string> ToolkitComplaints(const std::string& text) {
    std::istringstream lines(text);
    std::vector<std::string> found;
    for (std::string line; std::getline(lines, line);)
        for (const char* mark : {"Gtk-CRITICAL", "Gtk-WARNING", "GLib-", "Gdk-", "pixman"})
            if (line.find(mark) != std::string::npos) found.push_back(line);
    return found;
}

// A window's frame from what `xwininfo -stats` and `xprop _NET_FRAME_EXTENTS` tell of it (xwininfo's own
// frame query waits for a window manager's answer that may never come): the window with its frame's extents
// around it (an empty rectangle, and a failure, when the window manager gave it no frame).
wxRect FrameOf(const std::string& xwininfo) {
    const auto number = [&](const std::string& label) {
        const size_t at = xwininfo.find(label);
        return at == std::string::npos ? -1 : std::atoi(xwininfo.c_str() + at + label.size());
    };
    int left = 0, right = 0, top = 0, bottom = 0;
    const size_t extents = xwininfo.find("_NET_FRAME_EXTENTS(CARDINAL) = ");
    if (extents == std::string::npos ||
        std::sscanf(xwininfo.c_str() + extents, "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &left,
                    &right, &top, &bottom) != 4) {
        ADD_FAILURE() << "the window manager gave no frame: " << xwininfo;
        return {};
    }
    return wxRect(number("Absolute upper-left X:") - left, number("Absolute upper-left Y:") - top,
                  number("Width:") + left + right, number("Height:") + top + bottom);
}

// The window-manager tests' searches for shown windows. This xdotool ends its search on an X error, having
// printed nothing, when a window it looks at closes meanwhile (a menu or a tip of the program's, the window
// manager's own); such a search is asked again rather than taken for "none shown".
// search_shown ARGS: the shown windows xdotool's search finds with ARGS, one id a line.
// first_shown NAME SECONDS: the first shown window whose name matches NAME, looked for up to SECONDS; empty if
// none came.
const char* const kWindowSearch = R"sh(search_shown() {
    for try in 1 2 3 4 5 6 7 8 9 10; do
        found=$(timeout 10 xdotool search --onlyvisible "$@" 2>&1)
        case $found in
        *"X Error"*) sleep 0.2 ;;
        *) printf '%s\n' "$found" | grep -E '^[0-9]+$'; return 0 ;;
        esac
    done
}
first_shown() {
    deadline=$(($(date +%s) + $2))
    while :; do
        found=$(search_shown --name "$1" | head -n 1)
        if [ -n "$found" ] || [ "$(date +%s)" -ge "$deadline" ]; then break; fi
        sleep 0.5
    done
    echo "$found"
}
)sh";

// The start of the window-manager tests' scripts ($1 program, $2 document, $3 folder of the program's output,
// $4 home): the window manager, then the program; $wm, $program and $main (its main window) name them.
const std::string kStartUnderWindowManager = std::string(kWindowSearch) +
                                             R"(export HOME=$4 XDG_CONFIG_HOME=$4/.config XDG_CACHE_HOME=$4/.cache
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
"$1" "$2" >"$3/program.txt" 2>&1 &
program=$!
main=$(first_shown '^Quarnel' 60)
)";

// The window-manager tests' menu command by keys, for a script that knows $main: the menu is opened with
// its mnemonic (the first key), and again while none shows, for a program still busy takes no keys (on a
// loaded machine for some seconds; the menu is one more shown window of the program's class); then the
// other keys.
const char* const kMenuByKeys = R"(shown() { search_shown --class Quarnel | wc -l; }
menu() {
    before=$(shown)
    for try in 1 2 3 4 5 6 7 8 9 10; do
        timeout 10 xdotool windowactivate --sync "$main"
        xdotool key "$1"
        for wait in 1 2 3; do
            sleep 1
            [ $(shown) -gt "$before" ] && break 2
        done
    done
    shift
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.5
    done
}
)";

// A script run under a virtual screen of its own with its arguments (each quoted), with what it and
// xvfb-run wrote. xvfb-run takes the first display number no lock file holds: a run that starts while
// another run takes a number may take the same one, and its server then fails to start; that run is made
// again, a few times.
qrtest::ShellResult RunOnScreenOfItsOwn(const std::string& screen, const std::filesystem::path& script,
                                        const std::vector<std::string>& arguments) {
    std::string command = "xvfb-run -a -s '-screen 0 " + screen + "x24' sh '" + script.string() + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    qrtest::ShellResult run;
    for (int attempt = 0; attempt < 4; ++attempt) {
        run = qrtest::ShellRun(command + " 2>&1");
        if (run.output.find("Xvfb failed to start") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::seconds(1 + attempt));
    }
    return run;
}

// The number after the label in a tool's answer (-1 when the label is missing).
int NumberAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

// What the process writes on its standard error between Start and Stop (it is also passed on).
class StandardErrorCapture {
public:
    explicit StandardErrorCapture(const std::filesystem::path& file) : m_file(file) {}
    void Start() {
        std::fflush(stderr);
        m_saved = dup(2);
        const int fd = open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    std::string Stop() {
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        std::ifstream in(m_file);
        std::stringstream text;
        text << in.rdbuf();
        std::fputs(text.str().c_str(), stderr);
        return text.str();
    }

private:
    std::filesystem::path m_file;
    int m_saved = -1;
};

// Two starts of the main window, the second with the settings the first wrote as it closed, a document
// opened with its report windows while a window manager has just moved the window, a zoom switch each way
// and the windows closed print no invalid rectangle of the drawing library, no request for a screen
// position of a window not yet shown and no critical message or warning of the toolkit on standard error (a
// control given less room than GTK needs for it in the new font, or a notebook drawn before it has a size,
// shows up there).
TEST(StandardError, TwoStartsAZoomSwitchEachWayAndClosingPrintNoToolkitComplaint) {
    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    ScopedMessageSink sinkScope(sink);
    StandardErrorCapture capture(scratch.path() / "stderr.txt");
    capture.Start();
    // A main window made and shown as the program starts it, its place and bars written as it closes; then
    // one made with those settings.
    for (int start = 0; start < 2; ++start) {
        auto* started = new CMainFrame(QrApp()->GetDocManager(), "Quarnel");
        started->RestorePlacement();
        started->Show();
        qrtest::PumpEvents(300);
        started->SaveState();
        started->Destroy();
        qrtest::PumpEvents(50);
    }
    auto* frame = dynamic_cast<CMainFrame*>(CQrApp::GetMainFrame());
    ASSERT_NE(frame, nullptr);
    frame->SaveState();
    frame->RestorePlacement();
    // The window manager places the window where it likes as it maps it; the document opens meanwhile.
    frame->Move(frame->GetPosition() + wxPoint(12, 12));
    std::string error;
    CQrDocument* doc = qrtest::OpenAnalysedSample(scratch.path(), error);
    wxWindow* main = CQrApp::GetMainFrame();
    if (doc && main) {
        qrtest::PumpEvents(300);
        for (int command : {ID_ZOOM_LARGE, ID_ZOOM_SMALL, ID_ZOOM_MEDIUM}) {
            wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(command));
            event.SetEventObject(main);
            main->GetEventHandler()->ProcessEvent(event);
            qrtest::PumpEvents(400);
        }
        doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents(200);
    }
    const std::string text = capture.Stop();
    ASSERT_NE(doc, nullptr) << error;
    std::istringstream lines(text);
    std::vector<std::string> complaints;
    for (std::string line; std::getline(lines, line);) {
        for (const char* mark : {"*** BUG ***", "ClientToScreen", "Gtk-CRITICAL", "Gtk-WARNING", "GLib-", "Gdk-",
                                 "pixman"})
            if (line.find(mark) != std::string::npos) complaints.push_back(line);
    }
    EXPECT_TRUE(complaints.empty()) << complaints.size() << " complaints, the first: " << complaints.front();
}

// The program started on the sample under a window manager on a 1920 x 1080 screen, its main window as large
// as that screen allows, then started again with the settings it wrote on a 1024 x 768 screen: neither start
// prints a critical message or warning of the toolkit (a window laid out and painted at the stored size
// before it has been given the smaller screen's shows up there), and on each screen the main window's frame,
// as the window manager shows it and as the start stored it, lies within the screen (the frame the window
// manager adds once the window is shown would otherwise take a window placed up to the screen's edges past
// them). The pictures of the deviation report go to build/screenshots/.
TEST(StandardError, AWindowStoredOnALargeScreenOpensOnASmallOneWithoutToolkitComplaint) {
    if (qrtest::Shell("command -v xvfb-run openbox xdotool xwininfo xprop").empty())
        GTEST_SKIP() << "xvfb-run, openbox, xdotool or x11-utils missing";
    qrtest::ScratchDir scratch;
    const std::filesystem::path document = SavedSample(scratch);
    ASSERT_FALSE(document.empty());
    const std::filesystem::path script = scratch / "start.sh";
    std::ofstream(script) << R"(#!/bin/sh
# $1 program, $2 document, $3 folder of its output and pictures, $4 home
export HOME=$4 XDG_CONFIG_HOME=$4/.config XDG_CACHE_HOME=$4/.cache
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
QR_SCREENSHOT_DIR=$3 QR_EXIT_AFTER_SCREENSHOT=1 timeout 300 "$1" "$2" >"$3/program.txt" 2>&1 &
program=$!
# The main window's geometry and frame as the window manager has them, read each second while the program
# runs (the last read stands); each read is bounded in time, so a window closing meanwhile cannot hold it.
while kill -0 $program 2>/dev/null; do
    sleep 1
    main=$(timeout 5 xdotool search --onlyvisible --name '^Quarnel' 2>/dev/null | head -n 1)
    [ -n "$main" ] && timeout 5 xwininfo -stats -id "$main" >"$3/frame.new" 2>/dev/null &&
        timeout 5 xprop -id "$main" _NET_FRAME_EXTENTS >>"$3/frame.new" 2>/dev/null &&
        mv "$3/frame.new" "$3/frame.txt"
done
wait $program
kill $wm
)";
    const std::filesystem::path home = scratch / "home";
    std::filesystem::create_directories(home);
    // Each start under a screen of its own; answers what the program printed.
    const auto start = [&](const std::string& screen, const std::string& name) {
        const std::filesystem::path out = scratch / name;
        std::filesystem::create_directories(out);
        const qrtest::ShellResult run = RunOnScreenOfItsOwn(
            screen, script, {QR_PROGRAM_PATH, document.string(), out.string(), home.string()});
        EXPECT_EQ(run.status, 0) << run.output;
        const std::filesystem::path shots =
            std::filesystem::path(QR_PROGRAM_PATH).parent_path() / "screenshots";
        std::filesystem::create_directories(shots);
        std::error_code ignored;
        std::filesystem::copy_file(out / "deviation_report_window.png", shots / (name + ".png"),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
        return qrtest::ReadFile(out / "program.txt");
    };
    // The main window's place as the last start stored it (its right and bottom edges lie past the window).
    const auto stored = [&] {
        const std::string settings = qrtest::ReadFile(home / ".config/Orvane/Quarnel.conf");
        const size_t group = settings.find("[windowCMainFrame]");
        const size_t end = group == std::string::npos ? group : settings.find("\n[", group);
        std::map<std::string, int> edges;
        for (const char* key : {"lft", "top", "rgt", "btm"}) {
            const size_t at = settings.find(std::string("\n") + key + "=", group);
            if (group != std::string::npos && at < end) edges[key] = std::atoi(settings.c_str() + at + 5);
        }
        EXPECT_EQ(edges.size(), 4u) << "settings: " << settings;
        return wxRect(wxPoint(edges["lft"], edges["top"]), wxPoint(edges["rgt"] - 1, edges["btm"] - 1));
    };
    // The main window's frame as the window manager showed it last in the start of that name.
    const auto frame = [&](const std::string& name) {
        return FrameOf(qrtest::ReadFile(scratch / name / "frame.txt"));
    };
    const std::string large = start("1920x1080", "stored_start_1920");
    const wxRect largeStored = stored();
    ASSERT_GT(largeStored.width, 1024)
        << "the first start left a window no wider than 1024; program: " << large;
    const std::string small = start("1024x768", "stored_start_1920_on_1024");
    const wxRect smallStored = stored();
    for (const auto& [name, text] : {std::pair{"1920 x 1080", &large}, std::pair{"1024 x 768", &small}}) {
        const std::vector<std::string> found = ToolkitComplaints(*text);
        EXPECT_TRUE(found.empty()) << "the start on " << name << ": " << found.size()
                                   << " complaints, the first: " << found.front();
    }
    for (const auto& [name, screen, placed, shown] :
         {std::tuple{"1920 x 1080", wxRect(0, 0, 1920, 1080), largeStored, frame("stored_start_1920")},
          std::tuple{"1024 x 768", wxRect(0, 0, 1024, 768), smallStored,
                     frame("stored_start_1920_on_1024")}}) {
        EXPECT_TRUE(screen.Contains(placed)) << "the start on " << name << " stored " << Show(placed);
        EXPECT_TRUE(screen.Contains(shown))
            << "the start on " << name << " showed a frame of " << Show(shown);
    }
}

// The program started on the sample under a window manager on a 1024 x 768 screen, four at once on one
// processor and then again with the settings each left as it closed: no start prints a critical message or
// warning of the toolkit. Four starts sharing one processor are each as slow as one on a busy machine, while
// the window manager answers at its own pace, so that the window manager resizes the main window at varying
// moments of a start (while its report windows are being opened and written among them), as it does on a
// busy machine; a window's tab painted before it has a size shows up there.
TEST(StandardError, StartsOnA1024ScreenSharingOneProcessorPrintNoToolkitComplaint) {
    if (qrtest::Shell("command -v xvfb-run openbox taskset").empty())
        GTEST_SKIP() << "xvfb-run, openbox or taskset missing";
    qrtest::ScratchDir scratch;
    const std::filesystem::path document = SavedSample(scratch);
    ASSERT_FALSE(document.empty());
    const std::filesystem::path script = scratch / "starts.sh";
    std::ofstream(script) << R"(#!/bin/sh
# $1 program, $2 document, $3 folder of the starts' homes, output and pictures, $4 starts at once, $5 rounds
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
# The first processor this test may use.
cpu=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*\([0-9]*\).*/\1/p' /proc/self/status)
for round in $(seq 1 "$5"); do
    programs=
    for start in $(seq 1 "$4"); do
        home=$3/home$start out=$3/round$round.$start
        mkdir -p "$home" "$out"
        HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache QR_SCREENSHOT_DIR=$out \
            QR_EXIT_AFTER_SCREENSHOT=1 timeout 120 taskset -c "$cpu" "$1" "$2" >"$out/program.txt" 2>&1 &
        programs="$programs $!"
    done
    for program in $programs; do wait "$program"; done
done
kill $wm
)";
    constexpr int kAtOnce = 4, kRounds = 2;
    const qrtest::ShellResult run =
        qrtest::ShellRun("xvfb-run -a -s '-screen 0 1024x768x24' sh '" + script.string() + "' '" +
                         QR_PROGRAM_PATH + "' '" + document.string() + "' '" + scratch.path().string() + "' " +
                         std::to_string(kAtOnce) + " " + std::to_string(kRounds) + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    int complaining = 0;
    std::string first;
    for (int round = 1; round <= kRounds; ++round)
        for (int start = 1; start <= kAtOnce; ++start) {
            const std::filesystem::path out =
                scratch / ("round" + std::to_string(round) + "." + std::to_string(start));
            const std::string text = qrtest::ReadFile(out / "program.txt");
            // Each start came as far as its reports, pictured them and ended.
            EXPECT_NE(qrtest::ReadFile(out / "rule_report_state.txt").find("window=1"), std::string::npos)
                << "round " << round << ", start " << start << " showed no rule report: " << text;
            const std::vector<std::string> found = ToolkitComplaints(text);
            if (!found.empty() && first.empty()) first = found.front();
            complaining += found.empty() ? 0 : 1;
        }
    EXPECT_EQ(complaining, 0) << complaining << " of " << kAtOnce * kRounds
                              << " starts printed complaints, the first: " << first;
}

// The program started twice with the same settings under a window manager on a 1024 x 768 screen, the first
// time switched to the largest zoom and back through the Window > Zoom menu with keys and ended through
// File > Exit: the main window's frame stays within the screen at every step, comes back from the largest
// zoom at the size it had before it, and the second start shows it at the size the first one left (the frame
// the window manager adds once the window is shown is not added to the stored size anew).
TEST(WindowManager, TheMainWindowKeepsItsSizeWithinA1024ScreenThroughTheLargestZoomAndAnotherStart) {
    if (qrtest::Shell("command -v xvfb-run openbox xdotool xwininfo xprop").empty())
        GTEST_SKIP() << "xvfb-run, openbox, xdotool or x11-utils missing";
    qrtest::ScratchDir scratch;
    const std::filesystem::path document = SavedSample(scratch);
    ASSERT_FALSE(document.empty());
    const std::filesystem::path script = scratch / "zoom.sh";
    // Every wait and read is bounded in time, so that a window that never comes cannot hold the test.
    std::ofstream(script) << "#!/bin/sh\n" << kWindowSearch << R"(
# $1 program, $2 document, $3 folder of its output and the frames, $4 home, $5 "zoom" to switch zooms
export HOME=$4 XDG_CONFIG_HOME=$4/.config XDG_CACHE_HOME=$4/.cache
out=$3
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
"$1" "$2" >"$out/program.txt" 2>&1 &
program=$!
main=$(first_shown '^Quarnel' 60)
# The window's place, size and frame extents; read again, a few times, while the window manager has not yet
# answered or the server has not answered in time.
frame() {
    sleep 4
    [ -n "$main" ] || main=$(first_shown '^Quarnel' 60)
    if [ -z "$main" ]; then
        { echo "no main window; the windows shown:"; timeout 10 xdotool search --onlyvisible --name . getwindowname %@
          echo "the program:"; cat "$out/program.txt"; } >"$out/$1.txt" 2>&1
        return
    fi
    for try in 1 2 3 4 5; do
        { timeout 10 xwininfo -stats -id "$main"; timeout 10 xprop -id "$main" _NET_FRAME_EXTENTS; } \
            >"$out/$1.txt" 2>&1
        grep -q '_NET_FRAME_EXTENTS(CARDINAL) = ' "$out/$1.txt" && break
        sleep 1
    done
}
)" << kMenuByKeys << R"(frame started
if [ "$5" = zoom ]; then
    menu alt+w z l
    frame large
    menu alt+w z m
    frame medium
fi
menu alt+f x
for second in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do
    kill -0 $program 2>/dev/null || break
    sleep 1
done
kill $program $wm 2>/dev/null
)";
    const std::filesystem::path home = scratch / "home";
    std::filesystem::create_directories(home);
    std::map<std::string, std::string> outputs;  // what each run wrote
    const auto start = [&](const std::string& name, const char* zoom) {
        const std::filesystem::path out = scratch / name;
        std::filesystem::create_directories(out);
        const qrtest::ShellResult run = RunOnScreenOfItsOwn(
            "1024x768", script, {QR_PROGRAM_PATH, document.string(), out.string(), home.string(), zoom});
        outputs[name] = run.output;
        return out;
    };
    const std::filesystem::path first = start("first", "zoom");
    ASSERT_NE(qrtest::ReadFile(home / ".config/Orvane/Quarnel.conf").find("[windowCMainFrame]"),
              std::string::npos)
        << "File > Exit stored no placement; the program: " << qrtest::ReadFile(first / "program.txt")
        << "; the run: " << outputs["first"];
    const std::filesystem::path second = start("second", "");
    const wxRect screen(0, 0, 1024, 768);
    std::map<std::string, wxRect> frames;
    for (const auto& [name, file] : {std::pair{"the first start", first / "started.txt"},
                                     std::pair{"the largest zoom", first / "large.txt"},
                                     std::pair{"the middle zoom again", first / "medium.txt"},
                                     std::pair{"the second start", second / "started.txt"}}) {
        frames[name] = FrameOf(qrtest::ReadFile(file));
        EXPECT_TRUE(screen.Contains(frames[name])) << name << ": a frame of " << Show(frames[name]);
    }
    EXPECT_EQ(frames["the middle zoom again"].GetSize(), frames["the first start"].GetSize())
        << "at the middle zoom again " << Show(frames["the middle zoom again"]) << ", before the largest "
        << Show(frames["the first start"]);
    EXPECT_EQ(frames["the second start"].GetSize(), frames["the first start"].GetSize())
        << "the second start " << Show(frames["the second start"]) << ", the first "
        << Show(frames["the first start"]);
}

// The real program under a window manager on a 1024 x 768 screen, switched with keys to the largest zoom:
// a main window the user then makes 800 x 560 keeps the user's width and place through the middle zoom, the
// largest again and the middle again (its bars wrap into rows of their own rather than widen it).
TEST(WindowManager, AMainWindowTheUserMadeSmallerKeepsItsWidthThroughEveryZoomSwitch) {
    if (qrtest::Shell("command -v xvfb-run openbox xdotool xwininfo xprop").empty())
        GTEST_SKIP() << "xvfb-run, openbox, xdotool or x11-utils missing";
    qrtest::ScratchDir scratch;
    const std::filesystem::path document = SavedSample(scratch);
    ASSERT_FALSE(document.empty());
    const std::filesystem::path script = scratch / "user_size.sh";
    std::ofstream(script) << "#!/bin/sh\n# $1 program, $2 document, $3 folder of its output and the window's "
                             "geometries, $4 home\n"
                          << kStartUnderWindowManager << kMenuByKeys << R"(sleep 3
menu alt+w z l
sleep 2
timeout 10 xdotool windowsize --sync "$main" 800 560
sleep 3
timeout 10 xwininfo -id "$main" >"$3/user.txt"
menu alt+w z m
sleep 2
timeout 10 xwininfo -id "$main" >"$3/medium.txt"
menu alt+w z l
sleep 2
timeout 10 xwininfo -id "$main" >"$3/large.txt"
menu alt+w z m
sleep 2
timeout 10 xwininfo -id "$main" >"$3/back.txt"
kill $program $wm 2>/dev/null
)";
    const auto number = NumberAfter;
    const std::filesystem::path home = scratch / "home";
    std::filesystem::create_directories(home);
    const qrtest::ShellResult run = RunOnScreenOfItsOwn(
        "1024x768", script, {QR_PROGRAM_PATH, document.string(), scratch.path().string(), home.string()});
    const std::string user = qrtest::ReadFile(scratch / "user.txt");
    ASSERT_FALSE(user.empty() || qrtest::ReadFile(scratch / "back.txt").empty())
        << "the window was not seen; the program: " << qrtest::ReadFile(scratch / "program.txt")
        << "; the run: " << run.output;
    ASSERT_EQ(number(user, "Width: "), 800) << user;
    for (const char* zoom : {"medium", "large", "back"}) {
        const std::string geometry = qrtest::ReadFile(scratch / (std::string(zoom) + ".txt"));
        EXPECT_EQ(number(geometry, "Width: "), 800) << zoom << ": " << geometry;
        EXPECT_EQ(number(geometry, "Height: "), number(user, "Height: ")) << zoom;
        EXPECT_EQ(number(geometry, "Absolute upper-left X: "), number(user, "Absolute upper-left X: "))
            << zoom;
    }
}

// File > Send Report opened with keys in the real program under a window manager, which answers the
// program's request for its frame extents: the box is as wide and high as its contents on both screen sizes,
// at every start (the window manager's size hints of a fixed-size box are its size).
TEST(WindowManager, SendReportOpensAtTheSizeOfItsContentsAtEveryStart) {
    if (qrtest::Shell("command -v xvfb-run openbox xdotool xwininfo xprop").empty())
        GTEST_SKIP() << "xvfb-run, openbox, xdotool or x11-utils missing";
    qrtest::ScratchDir scratch;
    const std::filesystem::path document = SavedSample(scratch);
    ASSERT_FALSE(document.empty());
    const std::filesystem::path script = scratch / "send.sh";
    // Save Deviations comes before Send Report with the same mnemonic: D twice, then Return.
    std::ofstream(script) << "#!/bin/sh\n# $1 program, $2 document, $3 folder of its output and the box's "
                             "geometry, $4 home\n"
                          << kStartUnderWindowManager << R"(sleep 2
# The File menu opened with its mnemonic, and again while none shows: a program still busy with the
# document takes no keys (on a loaded machine for some seconds). The menu is one more shown window of the
# program's class.
shown() { search_shown --class Quarnel | wc -l; }
before=$(shown)
for try in 1 2 3 4 5 6 7 8 9 10; do
    timeout 10 xdotool windowactivate --sync "$main"
    xdotool key alt+f
    for wait in 1 2 3; do
        sleep 1
        [ $(shown) -gt "$before" ] && break 2
    done
done
xdotool key d
xdotool key d
xdotool key Return
box=$(first_shown '^Send Report$' 30)
sleep 2
# (Without a window to name, xwininfo would wait for a click.)
[ -n "$box" ] && xwininfo -id "$box" >"$3/geometry.txt" && xprop -id "$box" WM_NORMAL_HINTS >>"$3/geometry.txt"
kill $program $wm
)";
    const auto number = NumberAfter;
    for (const std::string screen : {"1024x768", "1920x1080"}) {
        for (int start = 1; start <= 3; ++start) {
            SCOPED_TRACE(screen + ", start " + std::to_string(start));
            const std::filesystem::path out = scratch / (screen + "_" + std::to_string(start));
            const std::filesystem::path home = out / "home";
            std::filesystem::create_directories(home);
            const qrtest::ShellResult run = RunOnScreenOfItsOwn(
                screen, script, {QR_PROGRAM_PATH, document.string(), out.string(), home.string()});
            const std::string geometry = qrtest::ReadFile(out / "geometry.txt");
            ASSERT_FALSE(geometry.empty())
                << "the box was not seen; the program: " << qrtest::ReadFile(out / "program.txt")
                << "; the run: " << run.output;
            const int width = number(geometry, "Width: ");
            const int height = number(geometry, "Height: ");
            // Four check boxes beside three buttons: far more than a sliver either way.
            EXPECT_GE(width, 250) << geometry;
            EXPECT_GE(height, 120) << geometry;
            EXPECT_EQ(number(geometry, "minimum size: "), width) << geometry;
        }
    }
}

// File > Send Report through the document's command, its box shown for real: at each zoom of both screen
// sizes the box opens on the screen at the size its contents need (as the toolkit allocates it, not only as
// the program asks), with every control inside it and its texts whole.
TEST_F(LayoutWindows, SendReportOpensAtTheSizeItsContentsNeed) {
    using SizeFn = int (*)(void*);
    const auto width = reinterpret_cast<SizeFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_width"));
    const auto height = reinterpret_cast<SizeFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_height"));
    ASSERT_TRUE(width && height);
    static ZoomScreen smallScreen{kSmallScreen.width, kSmallScreen.height, 96};
    for (const bool small : {false, true}) {
        QrUiServices::Process().zoomScreen.Set(small ? &smallScreen : nullptr);
        for (const auto& [command, zoom] :
             {std::pair{ID_ZOOM_SMALL, "small"}, std::pair{ID_ZOOM_MEDIUM, "medium"},
              std::pair{ID_ZOOM_LARGE, "large"}}) {
            Zoom(command);
            const std::string name = std::string("send_report_opened") + (small ? "_1024_" : "_") + zoom;
            SCOPED_TRACE(name);
            bool seen = false;
            wxSize allocated, best;
            std::vector<std::string> outside;
            int ticks = 0;
            wxTimer look;
            look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                CQrSendReportDialog* box = nullptr;
                for (wxWindow* top : wxTopLevelWindows)
                    if (auto* shown = dynamic_cast<CQrSendReportDialog*>(top); shown && shown->IsShown())
                        box = shown;
                if (!box || ++ticks < 8) return;
                look.Stop();
                seen = true;
                allocated = wxSize(width(box->GetHandle()), height(box->GetHandle()));
                best = box->GetBestSize();
                const wxRect client(wxPoint(0, 0), box->GetClientSize());
                for (wxWindow* child : box->GetChildren())
                    if (child->IsShown() && !client.Contains(child->GetRect()))
                        outside.push_back(child->GetLabel().utf8_string());
                Look(box, name);
                box->EndModal(wxID_CANCEL);
            });
            qrtest::ModalDialogAnswers::Get().Queue([&look](wxDialog* dialog) {
                if (dynamic_cast<CQrSendReportDialog*>(dialog)) look.Start(50);
                return static_cast<int>(wxID_NONE);
            });
            doc->SendReport();
            look.Stop();
            qrtest::ModalDialogAnswers::Get().DropAnswers();
            ASSERT_TRUE(seen) << "the box did not open";
            EXPECT_GE(allocated.x, best.x) << "the box is " << allocated.x << " x " << allocated.y << " px";
            EXPECT_GE(allocated.y, best.y) << "the box is " << allocated.x << " x " << allocated.y << " px";
            EXPECT_GT(best.x, 100);
            EXPECT_TRUE(outside.empty()) << "\"" << outside.front() << "\" lies outside the box";
        }
    }
}

// Print Preview of a page far higher than any screen, under a window manager: the window opens whole within
// the screen's work area, its page drawn smaller.
TEST(PrintPreview, APageHigherThanTheScreenOpensWithinIt) {
    WindowManagerScope manager;
    QrPageJournal journal;
    journal.paper.paperWidth = 850;
    journal.paper.paperHeight = 4000;
    journal.pages.resize(2);
    wxRect shown;
    int drawnWidth = 0;
    qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
        dialog->Show();
        qrtest::PumpEvents(500);
        shown = dialog->GetScreenRect();
        QrApp()->TakeRequestedScreenshot("print_preview_high_page", dialog);
        dialog->Hide();
        return static_cast<int>(wxID_CLOSE);
    });
    QrShowJournalPreview(QrApp()->GetFrame(), journal, [&](size_t, int width) {
        drawnWidth = width;
        return wxBitmap(std::max(1, width), std::max(1, width * 4000 / 850));
    });
    qrtest::ModalDialogAnswers::Get().Clear();
    const int display = wxDisplay::GetFromWindow(QrApp()->GetFrame());
    const wxRect area = wxDisplay(static_cast<unsigned>(std::max(0, display))).GetClientArea();
    ASSERT_FALSE(shown.IsEmpty());
    EXPECT_TRUE(area.Contains(shown)) << "the preview at " << Show(shown) << " on a work area " << Show(area);
    EXPECT_LE(drawnWidth * 4000 / 850, shown.height) << "the page drawn " << drawnWidth << " px wide";
}

}  // namespace
