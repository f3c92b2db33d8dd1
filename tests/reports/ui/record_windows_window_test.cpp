// Window tests of the record windows: View Data over the bundled sample and a generated table of a million
// records, its opening rules on the document, a read error, Enter and Esc; the record browser in a test
// frame with a rule's marks and the hide button. Screenshots go to build/screenshots/.
#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "common/environment.h"
#include "document/doc.h"
#include "common/message_sink.h"
#include "common/services.h"
#include "database/odbc/odbc_database.h"
#include "input/database_file.h"
#include "reports/ui/record_browser_view.h"
#include "reports/ui/view_data_dlg.h"
#include "tests/common/ui/gui_fixture.h"
#include "tests/support/csv_table.h"
#include "tests/support/layout_check.h"
#include "tests/support/shared_services.h"
#include "tests/support/test_support.h"

namespace {

using qrtest::GuiTest;

std::filesystem::path SamplePath() {
    return qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv";
}

// The cells of every line of a comma-separated file (no quoting in the files used here).
std::vector<std::vector<std::string>> ReadCells(const std::filesystem::path& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::stringstream s(line);
        std::string cell;
        while (std::getline(s, cell, ',')) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

std::vector<std::string> ListRow(CZhViewDataWnd* list, long line) {
    std::vector<std::string> cells;
    for (int c = 0; c < list->GetColumnCount(); ++c) cells.push_back(list->GetCellText(line, c));
    return cells;
}

// Sees the modal View Data dialog before it would run, lets the test work on it, then ends it.
class ViewDataHook : public wxModalDialogHook {
public:
    explicit ViewDataHook(std::function<void(CZhViewDataDlg&)> work) : m_work(std::move(work)) { Register(); }
    ~ViewDataHook() override { Unregister(); }
    int shown = 0;

protected:
    int Enter(wxDialog* dialog) override {
        auto* viewData = dynamic_cast<CZhViewDataDlg*>(dialog);
        if (!viewData) return wxID_CANCEL;
        ++shown;
        m_work(*viewData);
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(CZhViewDataDlg&)> m_work;
};

// Runs the reading timer's ticks until the current record's line is selected (at most `ticks`).
void TickUntilSelected(CZhViewDataDlg& dialog, int ticks = 10) {
    for (int i = 0; i < ticks && dialog.List()->GetCurrentLine() + dialog.Model().GetWindowStart() + 1 !=
                                     dialog.Model().GetCurrent();
         ++i)
        dialog.Tick();
}

class RecordWindowsTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        QrEnvironment::Process().messages.Set(&sink);
    }
    void TearDown() override {
        QrEnvironment::Process().messages.Set(nullptr);
        GuiTest::TearDown();
    }
    RecordingMessageSink sink;

    // The browser over the table of `csv` (a comma-separated file's text), in a frame of its own, with
    // `record` typed into its record box and Enter pressed, as a user does.
    struct Browser {
        qrtest::ScratchDir dir;
        std::unique_ptr<CQrDoc> doc;
        std::unique_ptr<CQrContextRecordSource> source;
        wxFrame* frame = nullptr;
        CQrDeviationsView* view = nullptr;
    };
    void OpenBrowser(const std::string& csv, const char* record, Browser& b) {
        const auto path = b.dir / "table.csv";
        std::ofstream(path) << csv;
        b.doc = std::make_unique<CQrDoc>(qrtest::Services());
        std::string error;
        ASSERT_TRUE(qrtest::ReadCsvTable(path.string(), b.doc->GetContext(), error)) << error;
        b.source = std::make_unique<CQrContextRecordSource>(b.doc->GetContext());
        b.frame = new wxFrame(nullptr, wxID_ANY, "Record browser", wxDefaultPosition, wxSize(360, 320));
        b.view = new CQrDeviationsView(b.frame, b.source.get());
        b.frame->Show();
        b.frame->Raise();
        Pump(100);
        wxTextCtrl* edit = b.view->RecordEdit();
        edit->SetFocus();
        edit->SelectAll();
        Pump(50);
        wxUIActionSimulator sim;
        sim.Text(record);
        sim.Char(WXK_RETURN);
        Pump(150);
    }
};

TEST_F(RecordWindowsTest, ViewDataShowsTheSampleAndItsLastRecord) {
    const auto rows = ReadCells(SamplePath());
    CQrDoc doc(qrtest::Services());
    std::string error;
    ASSERT_TRUE(qrtest::ReadCsvTable(SamplePath().string(), doc.GetContext(), error)) << error;
    doc.GetContext().GetReader()->RestoreRecordCount(7);

    ViewDataHook hook([&](CZhViewDataDlg& dialog) {
        // Opening gave the reader the context's record count back.
        EXPECT_EQ(doc.GetContext().GetReader()->GetStoredRecordCount(), 240u);
        EXPECT_FALSE(doc.IsBusy());
        dialog.Show();
        Pump(50);
        // Every caption, the total and the column titles show whole.
        for (const std::string& cut : qrtest::CutTexts(&dialog)) ADD_FAILURE() << cut;
        CZhViewDataWnd* list = dialog.List();
        ASSERT_EQ(list->GetColumnCount(), 9);
        // The first batch at once; the timer may have read more meanwhile.
        EXPECT_GE(list->GetItemCount(), 21);
        for (long line = 0; line < 21; ++line) EXPECT_EQ(ListRow(list, line), rows[line + 1]) << line;
        EXPECT_EQ(dialog.RecordEdit()->GetValue(), "1");
        EXPECT_EQ(dialog.Total()->GetLabel(), "240 records");
        EXPECT_TRUE(dialog.ScrollBar()->IsShown());
        EXPECT_EQ(dialog.ScrollBar()->GetRange(), 3);
        // Categorical columns left, the others right.
        wxListItem column;
        column.SetMask(wxLIST_MASK_FORMAT | wxLIST_MASK_TEXT);
        list->GetColumn(1, column);
        EXPECT_EQ(column.GetText(), " Name");
        EXPECT_EQ(column.GetAlign(), wxLIST_FORMAT_LEFT);
        list->GetColumn(7, column);
        EXPECT_EQ(column.GetAlign(), wxLIST_FORMAT_RIGHT);
        // The tooltips of the controls.
        EXPECT_EQ(dialog.FindWindow(qrviewdata::kGo)->GetToolTipText(),
                  "Moves to a specified record (Alt+G)");
        EXPECT_EQ(dialog.FindWindow(qrviewdata::kStop)->GetToolTipText(), "Ends record reading (Alt+S)");

        wxCommandEvent last(wxEVT_BUTTON, qrviewdata::kLast);
        dialog.ProcessWindowEvent(last);
        TickUntilSelected(dialog);
        EXPECT_EQ(dialog.Model().GetCurrent(), 240);
        EXPECT_EQ(dialog.RecordEdit()->GetValue(), "240");
        const long line = dialog.List()->GetCurrentLine();
        EXPECT_EQ(line, 240 - dialog.Model().GetWindowStart() - 1);
        EXPECT_EQ(ListRow(list, line), rows[240]);
        EXPECT_EQ(dialog.ScrollBar()->GetThumbPosition(), 2);
        Pump(50);
        EXPECT_GE(line, list->GetTopItem());
        EXPECT_LT(line, list->GetTopItem() + list->GetCountPerPage());
        EXPECT_TRUE(list->GetItemState(line, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED);
        EXPECT_TRUE(SaveWindowShot(&dialog, ScreenshotPath("view_data_sample_last")));

        // Enter in the record edit goes to the typed record and leaves the dialog open; Esc closes it.
        dialog.RecordEdit()->ChangeValue("17");
        wxCommandEvent enter(wxEVT_TEXT_ENTER, qrviewdata::kRecordEdit);
        enter.SetEventObject(dialog.RecordEdit());
        dialog.RecordEdit()->ProcessWindowEvent(enter);
        TickUntilSelected(dialog);
        EXPECT_TRUE(dialog.IsShown());
        EXPECT_EQ(dialog.Model().GetCurrent(), 17);
        EXPECT_EQ(ListRow(list, 17 - dialog.Model().GetWindowStart() - 1), rows[17]);
        wxKeyEvent enterKey(wxEVT_CHAR_HOOK);
        enterKey.m_keyCode = WXK_RETURN;
        enterKey.SetEventObject(&dialog);
        dialog.ProcessWindowEvent(enterKey);
        EXPECT_TRUE(dialog.IsShown());
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        escape.SetEventObject(&dialog);
        dialog.ProcessWindowEvent(escape);
        EXPECT_FALSE(dialog.IsShown());
    });
    QrShowViewData(nullptr, doc);
    EXPECT_EQ(hook.shown, 1);
    EXPECT_TRUE(sink.Boxes().empty());
}

TEST_F(RecordWindowsTest, ViewDataDoesNotOpenOnABusyDocumentOrWithoutASource) {
    ViewDataHook hook([](CZhViewDataDlg&) {});
    CQrDoc empty(qrtest::Services());
    QrShowViewData(nullptr, empty);
    EXPECT_EQ(hook.shown, 0);

    CQrDoc doc(qrtest::Services());
    std::string error;
    ASSERT_TRUE(qrtest::ReadCsvTable(SamplePath().string(), doc.GetContext(), error)) << error;
    ASSERT_TRUE(doc.TryBeginBusy());
    QrShowViewData(nullptr, doc);
    EXPECT_EQ(hook.shown, 0);
    doc.EndBusy();
    QrShowViewData(nullptr, doc);
    EXPECT_EQ(hook.shown, 1);
}

TEST_F(RecordWindowsTest, GoToTheMiddleOfAMillionRecordsShowsThatRecord) {
    qrtest::ScratchDir dir;
    const auto path = dir / "million.csv";
    {
        std::ofstream out(path);
        out << "Id,Code,Amount\n";
        for (int64_t i = 1; i <= 1'000'000; ++i)
            out << i << ",C" << (i * 7919 % 1000) << ',' << (i % 977) << '\n';
    }
    CQrDoc doc(qrtest::Services());
    std::string error;
    ASSERT_TRUE(qrtest::ReadCsvTable(path.string(), doc.GetContext(), error)) << error;
    ViewDataHook hook([&](CZhViewDataDlg& dialog) {
        dialog.Show();
        dialog.RecordEdit()->ChangeValue("500000");
        wxCommandEvent go(wxEVT_BUTTON, qrviewdata::kGo);
        dialog.ProcessWindowEvent(go);
        TickUntilSelected(dialog);
        EXPECT_EQ(dialog.Model().GetCurrent(), 500000);
        EXPECT_EQ(ListRow(dialog.List(), dialog.List()->GetCurrentLine()),
                  (std::vector<std::string>{"500000", "C" + std::to_string(500000LL * 7919 % 1000),
                                            std::to_string(500000 % 977)}));
        EXPECT_EQ(dialog.ScrollBar()->GetThumbPosition(), 4999);
    });
    QrShowViewData(nullptr, doc);
    EXPECT_EQ(hook.shown, 1);
}

// A source whose reading fails with a row fetch error at one record.
class FailingSource : public IRecordSource {
public:
    uint32_t GetRecordCount() const override { return 500; }
    int GetFieldCount() const override { return 2; }
    std::string GetFieldName(int f) const override { return f ? "Amount" : "Name"; }
    int GetFieldKind(int f) const override { return f ? QrKindNumeric : QrKindCategorical; }
    void ReadRecord(uint32_t n, std::vector<std::string>& texts) override {
        if (n >= 40) throw COdbcException(kQrSqlErrorRowFetch, "fetch failed on DSN=Staff;PWD=secret");
        texts = {"n" + std::to_string(n), std::to_string(n * 10)};
    }
    std::string GetSourceText() const override { return "ODBC;DSN=Staff;UID=ann;PWD=secret"; }
};

TEST_F(RecordWindowsTest, AReadErrorStopsTheTimerClosesTheDialogAndShowsOneBox) {
    FailingSource source;
    CZhViewDataDlg dialog(nullptr, source);
    ASSERT_TRUE(dialog.Initialize());
    dialog.Show();
    EXPECT_TRUE(dialog.Timer().IsRunning());
    dialog.Tick();  // records 22 to 39 read, then 40 fails
    EXPECT_TRUE(dialog.HasFailed());
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_FALSE(dialog.Timer().IsRunning());
    dialog.Tick();
    const auto boxes = sink.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ODBC;DSN=Staff;UID=ann;PWD=***");
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONHAND);
    EXPECT_EQ(QrViewDataErrorText(std::make_exception_ptr(std::runtime_error("DSN=x;PWD=secret")), source),
              "DSN=x;PWD=***");
}

TEST_F(RecordWindowsTest, TypedZeroBeepsInViewData) {
    FailingSource source;
    CZhViewDataDlg dialog(nullptr, source);
    ASSERT_TRUE(dialog.Initialize());
    dialog.RecordEdit()->ChangeValue("0");
    dialog.GoToTyped();
    EXPECT_EQ(sink.BeepCount(), 1u);
    EXPECT_EQ(dialog.RecordEdit()->GetValue(), "1");
    dialog.RecordEdit()->ChangeValue("100000000000000000000000");
    dialog.GoToTyped();
    EXPECT_EQ(sink.BeepCount(), 1u);
    EXPECT_EQ(dialog.RecordEdit()->GetValue(), "");
    dialog.StopReading();
    EXPECT_FALSE(dialog.Timer().IsRunning());
}

TEST_F(RecordWindowsTest, ViewDataKeysOpenItsHelpMenuAndHelp) {
    FailingSource source;
    CZhViewDataDlg dialog(nullptr, source);
    ASSERT_TRUE(dialog.Initialize());
    dialog.Show();
    // The context-menu key: the menu opens 5 pixels inside the client area's top-left corner.
    wxContextMenuEvent key(wxEVT_CONTEXT_MENU, dialog.GetId(), wxDefaultPosition);
    key.SetEventObject(&dialog);
    dialog.ProcessWindowEvent(key);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].firstItemId, 57670);
    EXPECT_EQ(menus[0].point, dialog.ClientToScreen(wxPoint(5, 5)));
    wxCommandEvent helpCommand(wxEVT_MENU, QrMenuItemId(57670));
    dialog.ProcessWindowEvent(helpCommand);
    ASSERT_EQ(help.requests.size(), 1u);
    EXPECT_EQ(help.requests[0].id, qrviewdata::kHelpContext);
    dialog.StopReading();
}

// A rule that marks the department and manager fields.
struct DepartmentRule : IBrowserRule {
    int ListFields(CQrRecordWrongFieldArray& list) const override {
        list.push_back({4, "Sales", 1});
        list.push_back({5, "Harper", 1});
        return 1;
    }
    int MarkFields(std::vector<uint8_t>& marks) const override {
        marks[4] = 0;
        marks[5] = 1;
        return 1;
    }
};

TEST_F(RecordWindowsTest, TheBrowserShowsARecordMarkedByARuleAndHidesTheUnmarkedFields) {
    const auto rows = ReadCells(SamplePath());
    CQrDoc doc(qrtest::Services());
    std::string error;
    ASSERT_TRUE(qrtest::ReadCsvTable(SamplePath().string(), doc.GetContext(), error)) << error;
    CQrContextRecordSource source(doc.GetContext());

    auto* frame = new wxFrame(nullptr, wxID_ANY, "Record browser", wxDefaultPosition, wxSize(360, 320));
    auto* view = new CQrDeviationsView(frame, &source);
    frame->Show();
    Pump(50);
    EXPECT_EQ(view->RecordEdit()->GetValue(), "<No Record>");
    EXPECT_EQ(view->List()->GetItemCount(), 9);

    DepartmentRule rule;
    view->ShowRecordOfRule(12, &rule);
    CQrFieldValuesListCtrl* list = view->List();
    ASSERT_EQ(list->GetItemCount(), 9);
    for (long i = 0; i < 9; ++i) {
        EXPECT_EQ(list->GetCellText(i, 0), rows[0][static_cast<size_t>(i)]);
        EXPECT_EQ(list->GetCellText(i, 1), rows[12][static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(list->GetLine(4)->m_nExtraImage, 1);
    EXPECT_EQ(list->GetLine(5)->m_nExtraImage, 2);
    EXPECT_EQ(list->GetLine(0)->m_nExtraKind, COrvListCtrlLine::kNoExtra);
    EXPECT_EQ(view->RecordEdit()->GetValue(), "12");
    Pump(50);
    EXPECT_TRUE(SaveWindowShot(frame, ScreenshotPath("record_browser_marked")));

    wxCommandEvent hide(wxEVT_BUTTON, qrbrowser::kHideButton);
    hide.SetEventObject(view->HideButton());
    view->HideButton()->ProcessWindowEvent(hide);
    EXPECT_EQ(view->HideBitmapName(), "HIDED");
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetCellText(0, 0), "Department");
    EXPECT_EQ(list->GetCellText(1, 1), rows[12][5]);
    Pump(50);
    EXPECT_TRUE(SaveWindowShot(frame, ScreenshotPath("record_browser_hidden")));

    // The navigation commands step it; a record without a rule shows every field again.
    wxCommandEvent next(wxEVT_MENU, QrMenuItemId(59650));
    view->ProcessWindowEvent(next);
    EXPECT_EQ(view->Model().GetShownRecord(), 13);
    EXPECT_EQ(view->HideBitmapName(), "HIDEU");
    EXPECT_EQ(list->GetItemCount(), 9);
    EXPECT_EQ(list->GetCellText(1, 1), rows[13][1]);

    // Typed numbers: "0" shows record 1, other text beeps and keeps the record.
    view->RecordEdit()->ChangeValue("0");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, qrbrowser::kRecordEdit);
    enter.SetEventObject(view->RecordEdit());
    view->RecordEdit()->ProcessWindowEvent(enter);
    EXPECT_EQ(view->Model().GetShownRecord(), 1);
    view->RecordEdit()->ChangeValue("abc");
    view->RecordEdit()->ProcessWindowEvent(enter);
    EXPECT_EQ(sink.BeepCount(), 1u);
    EXPECT_EQ(view->RecordEdit()->GetValue(), "1");
    frame->Destroy();
    Pump();
}

// The record number typed and Enter pressed as a user does: every number shows as the file holds it,
// whatever the decimals of the reports.
TEST_F(RecordWindowsTest, TheBrowserShowsNumbersAsRead) {
    qrtest::ScratchDir dir;
    const auto path = dir / "measures.csv";
    const std::vector<std::vector<std::string>> rows = {{"Id", "Rate", "Amount", "Code"},
                                                        {"1", "0.5", "12", "A"},
                                                        {"2", "0.01501", "1234.56789", "B"},
                                                        {"3", "0.25", "-3.1400", "A"},
                                                        {"4", "1.125", "8", "B"}};
    {
        std::ofstream out(path);
        for (const auto& row : rows) out << row[0] << ',' << row[1] << ',' << row[2] << ',' << row[3] << '\n';
    }
    CQrDoc doc(qrtest::Services());
    std::string error;
    ASSERT_TRUE(qrtest::ReadCsvTable(path.string(), doc.GetContext(), error)) << error;
    CQrContextRecordSource source(doc.GetContext());
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Record browser", wxDefaultPosition, wxSize(360, 320));
    auto* view = new CQrDeviationsView(frame, &source);
    frame->Show();
    frame->Raise();
    Pump(100);

    wxTextCtrl* edit = view->RecordEdit();
    wxUIActionSimulator sim;
    for (const long record : {2L, 3L}) {
        edit->SetFocus();
        edit->SelectAll();
        Pump(50);
        sim.Text(std::to_string(record).c_str());
        sim.Char(WXK_RETURN);
        Pump(150);
        ASSERT_EQ(view->Model().GetShownRecord(), record);
        CQrFieldValuesListCtrl* list = view->List();
        ASSERT_EQ(list->GetItemCount(), 4);
        for (long i = 0; i < 4; ++i)
            EXPECT_EQ(list->GetCellText(i, 1), rows[static_cast<size_t>(record)][static_cast<size_t>(i)])
                << record << ' ' << rows[0][static_cast<size_t>(i)];
    }
    EXPECT_TRUE(SaveWindowShot(frame, ScreenshotPath("record_browser_as_read")));
    frame->Destroy();
    Pump();
}

// Field names shorter than the column's header leave the header whole: the field column is at least as wide
// as "Field" with the room a header button takes around its text.
TEST_F(RecordWindowsTest, TheFieldHeaderShowsWholeOverOneLetterNames) {
    Browser browser;
    OpenBrowser("A,B\n1,x\n2,y\n", "2", browser);
    wxFrame* frame = browser.frame;
    CQrDeviationsView* view = browser.view;
    ASSERT_EQ(view->Model().GetShownRecord(), 2);
    CQrFieldValuesListCtrl* list = view->List();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetCellText(1, 0), "B");
    // A GTK header button keeps about 12 pixels around its text.
    EXPECT_GE(list->GetColumnWidth(0), list->GetTextExtent("Field").x + 12);
    EXPECT_TRUE(SaveWindowShot(frame, ScreenshotPath("record_browser_one_letter_names")));
    frame->Destroy();
    Pump();
}

// A value of 100,000 characters is measured and drawn cut to what a cell can show: its column stays within
// what a window can draw (the whole width of such a text would reach past it and into the rows beside the
// cell), and the browser keeps the value whole.
TEST_F(RecordWindowsTest, TheBrowserDrawsAVeryLongValueCutToItsCell) {
    const std::string value(100000, 'w');
    Browser browser;
    OpenBrowser("A,B,C\n1,x,y\n2," + value + ",z\n3,u,v\n", "2", browser);
    wxFrame* frame = browser.frame;
    CQrDeviationsView* view = browser.view;
    ASSERT_EQ(view->Model().GetShownRecord(), 2);
    CQrFieldValuesListCtrl* list = view->List();
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetCellText(1, 1), value);
    EXPECT_LT(list->GetColumnWidth(1), 16 * 1024);
    EXPECT_TRUE(SaveWindowShot(frame, ScreenshotPath("record_browser_long_value")));
    frame->Destroy();
    Pump();
}

// F1 pressed in the browser opens the browser's topic, not the Help command of the frame's menu, which
// still answers F1 pressed elsewhere in the frame.
TEST_F(RecordWindowsTest, F1InTheBrowserOpensItsOwnTopic) {
    CQrDoc doc(qrtest::Services());
    std::string error;
    ASSERT_TRUE(qrtest::ReadCsvTable(SamplePath().string(), doc.GetContext(), error)) << error;
    CQrContextRecordSource source(doc.GetContext());
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Record browser", wxDefaultPosition, wxSize(360, 320));
    auto* menu = new wxMenu;
    menu->Append(wxID_HELP, "Help\tF1");
    auto* bar = new wxMenuBar;
    bar->Append(menu, "&Help");
    frame->SetMenuBar(bar);
    int frameHelp = 0;
    frame->Bind(wxEVT_MENU, [&frameHelp](wxCommandEvent&) { ++frameHelp; }, wxID_HELP);
    auto* panel = new wxPanel(frame);
    auto* view = new CQrDeviationsView(panel, &source);
    auto* other = new wxButton(panel, wxID_ANY, "Other");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view, 1, wxEXPAND);
    sizer->Add(other);
    panel->SetSizer(sizer);
    frame->Show();
    frame->Raise();
    Pump(100);

    wxUIActionSimulator sim;
    for (wxWindow* focus : std::initializer_list<wxWindow*>{view->List(), view->RecordEdit()}) {
        help.requests.clear();
        focus->SetFocus();
        Pump(50);
        sim.Char(WXK_F1);
        Pump(100);
        ASSERT_EQ(help.requests.size(), 1u) << focus->GetName();
        EXPECT_EQ(help.requests[0].id, qrbrowser::kHelpTopic);
        EXPECT_FALSE(help.requests[0].popup);
    }
    EXPECT_EQ(frameHelp, 0);
    help.requests.clear();
    other->SetFocus();
    Pump(50);
    sim.Char(WXK_F1);
    Pump(100);
    EXPECT_TRUE(help.requests.empty());
    EXPECT_EQ(frameHelp, 1);
    frame->Destroy();
    Pump();
}

}  // namespace
