// The spelling report window and the filtered deviation report on the bundled sample: the spelling window
// opens after the run at its first finding and Next / Previous walk every finding; a filter issued from the
// "Deviation Record Filtering" dialog opens the filtered window over exactly the deviations whose records
// meet it (checked against the data file), with its heading; the filter comes back with the saved document.
// Screenshots go to build/screenshots/.
#include <gtest/gtest.h>
#include <wx/wx.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/ui/app.h"
#include "app/ui/document.h"
#include "common/message_sink.h"
#include "engine/algorythm.h"
#include "input/input_result.h"
#include "reports/ui/deviation_index_pane.h"
#include "reports/ui/filtered_report_frame.h"
#include "reports/ui/record_browser_view.h"
#include "reports/ui/record_filtering_dlg.h"
#include "reports/ui/spelling_report_frame.h"
#include "tests/reports/ui/pane_menu_probe.h"
#include "tests/support/analysed_sample.h"
#include "tests/support/gui_pump.h"
#include "tests/support/test_support.h"

namespace {

// Column `name` of staff.csv by record number (the data rows counted from 1).
std::map<long, std::string> SampleColumn(const std::filesystem::path& table, const std::string& name) {
    // The header line gives the position of the wanted column, and each later line is then cut up
    // to that position. Cells are split at every comma, so the table must not hold quoted cells
    // with commas inside.
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    std::vector<std::string> header;
    std::stringstream heads(line);
    for (std::string cell; std::getline(heads, cell, ',');) header.push_back(cell);
    const size_t column = static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    std::map<long, std::string> values;
    for (long record = 1; std::getline(in, line); ++record) {
        std::stringstream cells(line);
        std::string cell;
        // The loop condition does all the work, leaving the last cell read in `cell`. For column 2
        // of "7,Ann,Sales,Rome" it reads "7", "Ann" and "Sales", then stops.
        for (size_t c = 0; c <= column && std::getline(cells, cell, ','); ++c) {
        }
        // In a file with CR LF line ends, `getline` leaves the '\r' on the last cell of the row,
        // where it would spoil comparisons.
        if (!cell.empty() && cell.back() == '\r') cell.pop_back();
        values[record] = cell;
    }
    return values;
}

// Opens the analysed sample for each test but looks up no window, since the filtered window exists
// only after a filter has been issued. Each test finds the frame it needs through `doc`.
class SpellingFilterWindows : public ::testing::Test {
protected:
    SpellingFilterWindows() : m_sinkScope(sink) {}

    void SetUp() override {
        std::string error;
        doc = qrtest::OpenAnalysedSample(scratch.path(), error);
        ASSERT_NE(doc, nullptr) << error;
    }
    void TearDown() override {
        // `doc` is null here if SetUp failed or if a test could not reopen its saved file. Issuing
        // a filter marks the document modified, so the flag is cleared to close without a question
        // about saving.
        if (doc) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }
    // Valid only while the document is open and has results. A reference taken from it must not be
    // used after the document is closed.
    CQrAlgorythm& Results() { return *doc->Core().GetResults(); }
    // The filter typed into the dialog's first row and issued.
    void IssueFilter(const std::string& field, const std::string& op, const std::string& value) {
        // Columns 0, 1 and 2 of the grid take the field, the operator and the value. Returning
        // true stands for pressing the button that issues the report.
        doc->RecordFiltering([&](CQrSelectRecordsDlg& dialog) {
            EXPECT_EQ(dialog.OkButton()->GetLabel(), "Issue Report");
            dialog.EditCell(0, 0, field);
            dialog.EditCell(0, 1, op);
            dialog.EditCell(0, 2, value);
            return true;
        });
        // Gives the filtered window time to open and settle before the caller looks for it.
        qrtest::PumpEvents(50);
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    CQrDocument* doc = nullptr;

private:
    // Comes after `sink` so that it is destroyed first and never outlives the sink it was given.
    ScopedMessageSink m_sinkScope;
};

TEST_F(SpellingFilterWindows, SpellingWindowOpensAtTheFindingAndNextAndPreviousWalkEveryFinding) {
    const CSimilarQualValuesSummary& findings = Results().GetSpellingFindings();
    // Fatal, because `check(0)` below reads the first entry.
    ASSERT_GT(findings.GetSize(), 0) << "the sample has a planted misspelling";
    CQrSimilarityResultsSplitFrame* frame = QrFindSpellingFrame(*doc);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetOwnTitle(), "Spelling Report");
    EXPECT_EQ(frame->ReportKind(), QrDeviationFrameKind::Spelling);
    CQrSimilarityIndexPane* pane = frame->GetSimilarityPane();
    ASSERT_NE(pane, nullptr);
    CQrDeviationsView* browser = frame->GetBrowserView();
    ASSERT_NE(browser, nullptr);

    // Compares the index pane, the record browser and the report text with one finding. Indexes
    // count from 0 but the label counts from 1, so index 0 shows "1". A fatal assertion in here
    // leaves only the lambda, and the test goes on with the next finding.
    const auto check = [&](int index) {
        const CSimilarQualValue& finding = findings.GetEntry(index);
        EXPECT_EQ(pane->Model().GetCurrent(), index);
        EXPECT_EQ(pane->NumberLabel()->GetLabel(), std::to_string(index + 1));
        EXPECT_EQ(browser->Model().GetShownRecord(), static_cast<int64_t>(finding.records.front()));
        const std::vector<uint8_t>& marks = browser->Model().GetMarks();
        // Guards the index on the next line, which needs a mark for the finding's field.
        ASSERT_GT(marks.size(), finding.field);
        EXPECT_NE(marks[finding.field], 255) << "the finding's field is marked";
        const std::string text = frame->GetRulesPane()->GetReportText().GetText();
        EXPECT_NE(text.find(std::to_string(finding.records.front())), std::string::npos) << text;
    };
    // Checked before any command is sent: the window must already stand at the first finding.
    check(0);
    EXPECT_EQ(pane->CountLabel()->GetLabel(), std::to_string(findings.GetSize()));
    EXPECT_FALSE(pane->PreviousButton()->IsEnabled());
    EXPECT_EQ(pane->FieldList()->GetStringSelection().utf8_string(), pane->Model().FieldText());
    CQrApp::GetMainFrame()->SetSize(1400, 900);
    frame->Activate();
    // The new size has to reach the splitter first, because the sash position is worked out from
    // its client height.
    qrtest::PumpEvents(50);
    // Leaves the lower pane its minimum height plus a few pixels for the picture. With a client
    // height of 700 and a minimum of 200 the sash goes to 492, and the 208 below it hold the sash
    // and the pane.
    frame->GetInnerSplitter()->SetSashPosition(frame->GetInnerSplitter()->GetClientSize().y -
                                               pane->GetSizer()->CalcMin().y - 8);
    qrtest::PumpEvents(50);
    QrApp()->TakeRequestedScreenshot("spelling_report", frame);

    // With three findings this visits 1 and 2, and the way back visits 1 and 0. With a single
    // finding neither loop runs, and Next must be disabled from the start.
    for (int i = 1; i < findings.GetSize(); ++i) {
        ASSERT_TRUE(pane->NextButton()->IsEnabled());
        pane->Command(qrspellindex::kNext);
        check(i);
    }
    EXPECT_FALSE(pane->NextButton()->IsEnabled());
    for (int i = findings.GetSize() - 2; i >= 0; --i) {
        pane->Command(qrspellindex::kPrevious);
        check(i);
    }
}

TEST_F(SpellingFilterWindows, FilterFromTheDialogOpensTheFilteredWindowOverExactlyTheMatchingDeviations) {
    EXPECT_EQ(QrFindSelectedSetFrame(*doc), nullptr);
    IssueFilter("Department", "is equal to", "Sales");
    EXPECT_TRUE(doc->IsModified());
    const CQrDeviationFilterLines& lines = doc->Core().GetContext().DeviationFilter();
    // Fatal, so that `operators[0]` is read only when the filter has its one line.
    ASSERT_EQ(lines.fields.size(), 1u);
    // The dialog takes the operator as words but the filter keeps it as a number, and this is the
    // one expected for "is equal to".
    EXPECT_EQ(lines.operators[0], 0x8002);

    const std::map<long, std::string> department = SampleColumn(scratch.path() / "staff.csv", "Department");
    // Multisets, because a record can have more than one deviation. If record 12 has two, it must
    // appear twice in the filtered summary, and a plain set would not notice one going missing.
    std::multiset<long> expected, filtered;
    CQrDeviationsSummary& all = Results().GetDeviationsSummary();
    for (int i = 0; i < all.GetSize(); ++i) {
        const long record = static_cast<long>(all[i].recordNumber);
        // The `count` test comes first because `at` throws for a record number the table does not
        // have.
        if (department.count(record) && department.at(record) == "Sales") expected.insert(record);
    }
    CQrDeviationsSummary& summary = Results().GetFilteredSummary();
    for (int i = 0; i < summary.GetSize(); ++i) filtered.insert(static_cast<long>(summary[i].recordNumber));
    // Two empty sets are equal, so without this a sample with no matching deviations would pass
    // without testing the filter.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(filtered, expected);

    CQrSelectedSetSplitFrame* frame = QrFindSelectedSetFrame(*doc);
    ASSERT_NE(frame, nullptr) << "the filtered window opens";
    EXPECT_EQ(frame->GetOwnTitle(), "Filtered Deviation Report");
    EXPECT_EQ(frame->ReportKind(), QrDeviationFrameKind::Filtered);
    // Line ends after the heading are dropped, so the comparison below covers the text and its
    // leading tab only.
    std::string heading = frame->GetConditionsPane()->GetReportText().GetText();
    while (!heading.empty() && (heading.back() == '\n' || heading.back() == '\r')) heading.pop_back();
    EXPECT_EQ(heading, "\tDeviation Records where: Department is equal to Sales");
    CQrNewIndexPane* pane = frame->GetNewIndexPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->Model()->CurrentEntry(), nullptr);
    const long record = static_cast<long>(pane->Model()->CurrentEntry()->recordNumber);
    EXPECT_EQ(department.at(record), "Sales");
    EXPECT_EQ(frame->GetBrowserView()->Model().GetShownRecord(), record);
    EXPECT_FALSE(frame->GetRulesPane()->GetReportText().GetText().empty());
    // Its deviations only: a record outside the filter is refused without a box.
    const size_t boxes = sink.Boxes().size();
    // Stays -1 when every deviation belongs to Sales, and the refusal check is then skipped.
    // Otherwise the search stops at the first record outside the filter.
    long outside = -1;
    for (int i = 0; i < all.GetSize() && outside < 0; ++i)
        if (department.at(static_cast<long>(all[i].recordNumber)) != "Sales")
            outside = static_cast<long>(all[i].recordNumber);
    if (outside > 0) {
        EXPECT_FALSE(pane->SelectRecordNumber(outside));
        EXPECT_EQ(sink.Boxes().size(), boxes);
    }
    // The index pane starts with no height; the user's drag shows it.
    CQrApp::GetMainFrame()->SetSize(1400, 900);
    qrtest::PumpEvents(50);
    wxSplitterWindow* lower = frame->GetLowerSplitter();
    // The sash width is taken off as well, so the pane gets its minimum height plus 4. With a
    // client height of 600, a minimum of 150 and a sash of 5, the position is 441, which leaves
    // 154 for the pane.
    lower->SetSashPosition(lower->GetClientSize().y - pane->GetSizer()->CalcMin().y - lower->GetSashSize() -
                           4);
    qrtest::PumpEvents(50);
    QrApp()->TakeRequestedScreenshot("filtered_report", frame);
}

TEST_F(SpellingFilterWindows, TheDialogShowsARedValueAndTheSavedFilterComesBack) {
    bool shot = false;
    doc->RecordFiltering([&](CQrSelectRecordsDlg& dialog) {
        dialog.EditCell(0, 0, "Salary");
        dialog.EditCell(0, 1, "is more than");
        // "12a" is no number, so as a value for Salary it must turn red as soon as the cell is
        // edited.
        dialog.EditCell(0, 2, "12a");
        EXPECT_EQ(dialog.Grid()->GetCellTextColour(0, 2), wxColour(255, 0, 0));
        // With only row 0 filled in, row 1 can be edited and row 2 cannot, so conditions are
        // entered from the top without gaps.
        EXPECT_TRUE(dialog.Grid()->IsReadOnly(2, 0));
        EXPECT_FALSE(dialog.Grid()->IsReadOnly(1, 0));
        dialog.Show();
        qrtest::PumpEvents(30);
        shot = QrApp()->TakeRequestedScreenshot("record_filter_dialog", &dialog);
        dialog.Hide();
        // Returning false stands for Cancel, and the row typed above must not reach the document's
        // filter.
        return false;
    });
    (void)shot;
    EXPECT_TRUE(doc->Core().GetContext().DeviationFilter().fields.empty()) << "Cancel keeps the filter";

    IssueFilter("City", "contains", "a");
    const std::string path = (scratch.path() / "filtered.qnl").string();
    // Saves straight to a path in the scratch folder, which avoids a file dialog.
    ASSERT_TRUE(doc->OnSaveDocument(wxString::FromUTF8(path)));
    doc->Modify(false);
    // The document is closed so that the filter can come back only from the file. `doc` points to
    // a closed document until the reopening below assigns it again.
    QrApp()->GetDocManager()->CloseDocuments(true);
    qrtest::PumpEvents();
    doc = QrApp()->OpenDocumentFile(path);
    ASSERT_NE(doc, nullptr);
    qrtest::PumpEvents(50);
    // Built directly and never shown: the constructor alone must fill the grid from the reopened
    // document's filter. As a local it is destroyed before TearDown closes the document whose core
    // it was given.
    CQrSelectRecordsDlg dialog(CQrApp::GetMainFrame(), doc->Core(), false);
    EXPECT_EQ(dialog.Grid()->GetCellValue(0, 0), "City");
    EXPECT_EQ(dialog.Grid()->GetCellValue(0, 1), "contains");
    EXPECT_EQ(dialog.Grid()->GetCellValue(0, 2), "a");
    EXPECT_EQ(dialog.Grid()->GetCellValue(0, 3), " and ");
    EXPECT_EQ(dialog.Grid()->GetNumberRows(), 11);
    // The restored filter can be issued again without touching a cell.
    EXPECT_TRUE(dialog.OkButton()->IsEnabled());
}

// The spelling index pane shows the report panes' context menu; its Help opens the pane's own topic.
TEST_F(SpellingFilterWindows, TheSpellingIndexPanesMenuShowsItsItemsAndHelpOpensItsTopic) {
    CQrSimilarityResultsSplitFrame* frame = QrFindSpellingFrame(*doc);
    // The window is there only because the sample's run has a spelling finding, so this test
    // depends on the planted misspelling too.
    ASSERT_NE(frame, nullptr);
    qrtest::PaneMenuProbe probe;
    probe.Open(frame->GetSimilarityPane(), 57670);
    EXPECT_EQ(probe.shown, 1);
    EXPECT_EQ(probe.items, qrtest::PaneMenuProbe::ReportPaneItems());
    // Comparing the whole list also proves that Help opened one topic and no second one.
    EXPECT_EQ(probe.topics, std::vector<int>{3024});
}

}  // namespace
