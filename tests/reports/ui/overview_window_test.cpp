// The Overview window in the running application: the input window's "&Overview" on the bundled sample
// before any run with the field order and View > Overview, the Overview as a step of issuing reports, the
// skip without a participating field, and the panes' menus. What the window does on its own is tested over
// fakes (over_fakes/overview_window_test.cpp).
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/wx.h>

#include <filesystem>
#include <fstream>

#include "app/input_commands.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/input_view.h"
#include "common/environment.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/run_settings.h"
#include "common/services.h"
#include "common/stringtable.h"
#include "common/ui/commands.h"
#include "common/ui/screenshots.h"
#include "common/ui/zoom_wx.h"
#include "input/input_result.h"
#include "reports/report_issuing.h"
#include "reports/ui/overview_frame.h"
#include "reports/ui/report_issuer_wx.h"
#include "tests/reports/ui/pane_menu_probe.h"
#include "tests/reports/ui/report_test_tables.h"
#include "tests/support/csv_table.h"
#include "tests/support/gui_pump.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

class OverviewWindow : public ::testing::Test {
protected:
    OverviewWindow() : m_sinkScope(sink) {}

    void SetUp() override {
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }
    void TearDown() override {
        if (doc) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }

    // Opens the document the driver saved for a table; without results it is as before any run (the
    // results go, and with them the report windows).
    void Open(const std::filesystem::path& table, bool withResults, int minCases = -1) {
        QrDriverOptions options;
        options.saveDocument = (scratch.path() / "doc.qnl").string();
        options.thresholds[QrThreshold::MinCases] = minCases;
        const QrDriverResult result = QrRunDriver(table.string(), nullptr, options);
        QrEnvironment::Process().profile.Set(&QrApp()->GetProfile());
        ASSERT_EQ(result.exitCode, 0) << result.error;
        doc = QrApp()->OpenDocumentFile(options.saveDocument);
        ASSERT_NE(doc, nullptr);
        qrtest::PumpEvents(50);
        if (!withResults) {
            doc->Core().DeleteResults();
            qrtest::PumpEvents(20);
        }
    }
    std::filesystem::path Sample() {
        const std::filesystem::path table = scratch.path() / "staff.csv";
        std::filesystem::copy_file(qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv",
                                   table, std::filesystem::copy_options::overwrite_existing);
        return table;
    }
    // 600 records: Pair (x, y), Same (one value), Code (30 values of 20 records), Size (a number).
    std::filesystem::path Generated(bool onlyPair = false) {
        return qrtest::WriteOverviewTable(scratch.path(), onlyPair);
    }

    // The input window's "&Overview".
    void RunOverviewCommand() {
        auto* input = wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView);
        ASSERT_NE(input, nullptr);
        wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(qrinput::kOverview));
        input->ProcessEvent(event);
        qrtest::PumpEvents(50);
        frame = QrFindOverviewFrame(*doc);
        ASSERT_NE(frame, nullptr);
    }
    const CQrOverviewSource& Source() { return frame->Source(); }
    int Participating() {
        int n = 0;
        for (int f = 0; f < Source().GetFieldCount(); ++f) n += Source().IsParticipating(f) ? 1 : 0;
        return n;
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    CQrDocument* doc = nullptr;
    CQrTrendRptSplitFrame* frame = nullptr;

private:
    ScopedMessageSink m_sinkScope;
};

TEST_F(OverviewWindow, OverviewOnTheSampleListsEveryParticipatingFieldByLevelOfUniformity) {
    Open(Sample(), false);
    ASSERT_FALSE(doc->Core().HasResults());
    RunOverviewCommand();
    EXPECT_EQ(frame->GetOwnTitle(), "Overview");
    CQrTrendRptIndexPane* index = frame->GetIndexPane();
    // A window opened with no zoom switch after it takes the zoom in force: its controls in the list's font.
    const wxFont* zoom = GetZoomFont(frame);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(frame->GetListPane()->GetFont(), *zoom);
    EXPECT_EQ(index->SortChoice()->GetFont(), *zoom);
    EXPECT_EQ(frame->GetGraphPane()->LevelText()->GetFont(), *zoom);
    EXPECT_EQ(index->SortChoice()->GetStringSelection(), "Level of Uniformity");
    const int n = Participating();
    ASSERT_GT(n, 2);
    ASSERT_EQ(static_cast<int>(index->FieldCombo()->GetCount()), n);
    const CQr2InputResult& context = doc->Core().GetContext();
    int previous = INT32_MAX;
    for (int i = 0; i < n; ++i) {
        const int field = index->Model().Sorter().GetItem(i);
        EXPECT_EQ(index->FieldCombo()->GetString(i).utf8_string(), Source().GetFieldName(field));
        const int level = context.GetUniformityLevel(field);
        EXPECT_LE(level, previous) << Source().GetFieldName(field);
        previous = level;
    }
    EXPECT_EQ(index->FieldCombo()->GetSelection(), 0);
    EXPECT_EQ(frame->GetGraphPane()->LevelText()->GetLabel(),
              wxString::Format("%d", context.GetUniformityLevel(frame->GetCurrentField())));

    // The list: every class of the field, the header of three titles; the columns show their titles and
    // lines whole and together take the list's width (less a scroll bar beside more lines than it shows).
    CQrTrendRptListView* list = frame->GetListPane();
    EXPECT_EQ(list->GetItemCount(), static_cast<long>(Source().GetClassCount(frame->GetCurrentField())));
    ASSERT_EQ(list->GetColumnCount(), 3);
    const char* titles[] = {"Value        ", "Frequency(%)", "No. of Cases"};
    int columns = 0;
    for (int c = 0; c < 3; ++c) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(c, column);
        EXPECT_EQ(column.GetText(), titles[c]);
        const int width = list->GetColumnWidth(c);
        columns += width;
        EXPECT_GE(width, list->MeasureText(titles[c]) + 10) << titles[c];
        for (long i = 0; i < list->GetItemCount(); ++i)
            EXPECT_EQ(list->ShownCellText(i, c), list->GetCellText(i, c))
                << "in a column " << width << " px wide";
    }
    EXPECT_LE(columns, list->GetClientSize().x);
    EXPECT_GE(columns, list->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list));
    uint32_t total = 0;
    for (long i = 0; i < list->GetItemCount(); ++i) total += std::stoul(list->GetCellText(i, 2));
    EXPECT_EQ(total, context.GetRecordCount());

    // View > Overview brings the window forward again.
    wxMDIParentFrame* main = CQrApp::GetMainFrame();
    doc->FindView(CLASSINFO(CQrInputView))->GetFrame()->Raise();
    if (auto* input = dynamic_cast<wxMDIChildFrame*>(doc->FindView(CLASSINFO(CQrInputView))->GetFrame()))
        input->Activate();
    qrtest::PumpEvents(20);
    wxCommandEvent view(wxEVT_MENU, qrcmd::WxId(qrcmd::kViewOverview));
    doc->ProcessEvent(view);
    qrtest::PumpEvents(20);
    EXPECT_EQ(main->GetActiveChild(), frame);
}

// The list is drawn outside the document's run: a number field's classes are still written with the
// document's regional settings, as they were when their column was measured, and show whole.
TEST_F(OverviewWindow, ANumberFieldsClassesAreDrawnWithTheDocumentsRegionalSettings) {
    Open(Sample(), true);
    QrRegionalSettings& regional = doc->Core().GetContext().GetRunSettings().regional;
    ASSERT_NE(QrProgramRegional().thousand, "'");
    regional.thousand = "'";
    regional.digits = 1;
    ASSERT_TRUE(QrShowOverviewReport(*doc));
    frame = QrFindOverviewFrame(*doc);
    ASSERT_NE(frame, nullptr);
    wxOwnerDrawnComboBox* fields = frame->GetIndexPane()->FieldCombo();
    const int salary = fields->FindString("Salary");
    ASSERT_NE(salary, wxNOT_FOUND);
    fields->SetSelection(salary);
    wxCommandEvent choose(wxEVT_COMBOBOX, fields->GetId());
    choose.SetEventObject(fields);
    choose.SetInt(salary);
    fields->GetEventHandler()->ProcessEvent(choose);
    qrtest::PumpEvents(50);
    CQrTrendRptListView* list = frame->GetListPane();
    ASSERT_GT(list->GetItemCount(), 1);
    ASSERT_EQ(QrBoundRunSettings(), nullptr);
    for (long i = 0; i < list->GetItemCount(); ++i) {
        const std::string text = list->GetCellText(i, 0);
        EXPECT_NE(text.find("'"), std::string::npos) << text;
        EXPECT_EQ(text.find(".00"), std::string::npos) << text;
        EXPECT_EQ(list->ShownCellText(i, 0), text) << "in a column " << list->GetColumnWidth(0) << " px wide";
    }
}

TEST_F(OverviewWindow, IssuingReportsOpensTheOverviewAgainAndSkipsItWithoutAParticipatingField) {
    Open(Sample(), true);
    ASSERT_TRUE(doc->Core().HasResults());
    doc->Core().GetContext().SetPrintRuleReport(1);
    doc->Core().GetContext().SetOutputTarget(0);
    if (CQrTrendRptSplitFrame* old = QrFindOverviewFrame(*doc)) old->Close(true);
    qrtest::PumpEvents(20);
    ASSERT_EQ(QrFindOverviewFrame(*doc), nullptr);
    EXPECT_NE(QrIssueReports(*doc, true), 0);
    qrtest::PumpEvents(20);
    frame = QrFindOverviewFrame(*doc);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(static_cast<int>(frame->GetIndexPane()->FieldCombo()->GetCount()), Participating());
    EXPECT_TRUE(sink.Boxes().empty());

    // A table whose fields all have one value: nothing participates, the step is skipped without a word.
    QrApp()->GetDocManager()->CloseDocuments(true);
    qrtest::PumpEvents();
    const std::filesystem::path table = scratch.path() / "flat.csv";
    {
        std::ofstream out(table);
        out << "A,B\n";
        for (int r = 0; r < 30; ++r) out << "a,b\n";
    }
    doc = QrApp()->NewDocument();
    ASSERT_NE(doc, nullptr);
    std::string error;
    ASSERT_TRUE(qrtest::ReadCsvTable(table.string(), doc->Core().GetContext(), error, 3)) << error;
    EXPECT_EQ(doc->Core().GetContext().GetRecordCount(), 30u);
    EXPECT_EQ(QrIssueOverview(*doc), QrOverviewStep::Skipped);
    EXPECT_EQ(QrFindOverviewFrame(*doc), nullptr);
    EXPECT_TRUE(sink.Boxes().empty());
}

// Both panes show the report panes' context menu, and each pane's Help opens its own topic.
TEST_F(OverviewWindow, EachPanesMenuShowsItsItemsAndHelpOpensItsTopic) {
    Open(Generated(), false, 3);
    RunOverviewCommand();
    const std::vector<std::pair<wxWindow*, int>> panes = {{frame->GetIndexPane(), qroverview::kIndexHelp},
                                                          {frame->GetGraphPane(), qroverview::kGraphHelp}};
    for (const auto& [pane, topic] : panes) {
        qrtest::PaneMenuProbe probe;
        probe.Open(pane, 57670);
        EXPECT_EQ(probe.shown, 1) << topic;
        EXPECT_EQ(probe.items, qrtest::PaneMenuProbe::ReportPaneItems()) << topic;
        EXPECT_EQ(probe.topics, std::vector<int>{topic});
    }
}

}  // namespace
