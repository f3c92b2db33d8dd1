// A report pane over fakes of its document and its window: the clicks of the deviation index pane reach the
// document as requests for the explanation of the deviation it moved to, and its window as the record to
// show.
#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <memory>

#include "common/message_sink.h"
#include "document/shown_results.h"
#include "engine/algorythm.h"
#include "engine/deviations_summary.h"
#include "reports/ui/deviation_index_pane.h"
#include "tests/reports/ui/report_fakes.h"
#include "tests/support/gui_pump.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

// Runs the pane against real analysis results but fake surroundings. SetUp has the driver analyse
// a scratch copy of the sample, loads the saved document into the fake, and puts the pane in a
// real window at the first deviation. Tests then click with the simulated mouse and read what
// m_doc and m_paneFrame recorded.
class DeviationPaneOverFakes : public ::testing::Test {
protected:
    DeviationPaneOverFakes() : m_sinkScope(m_sink) {}

    void SetUp() override {
        const std::filesystem::path table = m_scratch.path() / "staff.csv";
        std::filesystem::copy_file(qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv",
                                   table);
        QrDriverOptions options;
        options.saveDocument = (m_scratch.path() / "staff.qnl").string();
        const QrDriverResult result = QrRunDriver(table.string(), nullptr, options);
        ASSERT_EQ(result.exitCode, 0) << result.error;
        m_doc = std::make_unique<qrtest::FakeReportDocument>();
        ASSERT_TRUE(m_doc->Core().LoadFromFile(options.saveDocument));
        ASSERT_NE(m_doc->Core().GetResults(), nullptr);
        m_window = new wxFrame(nullptr, wxID_ANY, "deviations", wxDefaultPosition, wxSize(900, 400));
        m_pane = new CQrNewIndexPane(m_window, &m_paneFrame, *m_doc);
        // The pane at the first deviation, as the document's issuing leaves it.
        CQrDeviationsSummary& summary = m_doc->Core().GetResults()->GetDeviationsSummary();
        ASSERT_TRUE(QrApplyDeviationFilters(m_doc->Core()));
        // Position -1 lies before the first entry, so the search that starts there can return the
        // entry at position 0.
        summary.navigationPosition = -1;
        const CQrRecordSummary* first = summary.FindNext(CQrDeviationsSummary::NavEntry, -1);
        ASSERT_NE(first, nullptr);
        m_pane->SelectDeviation(first);
        m_window->Show();
        // The clicks aim at screen coordinates, so the window has to be shown and laid out before
        // a test starts.
        qrtest::PumpEvents(100);
    }
    void TearDown() override {
        // The window is null when an assertion in SetUp failed before creating it. Destroy defers
        // deletion of a frame, so events are pumped afterwards, while the document and pane frame
        // that the pane was given still exist.
        if (m_window) m_window->Destroy();
        qrtest::PumpEvents();
    }

    void Click(wxWindow* button) {
        wxUIActionSimulator sim;
        // Aims at the button's centre: a 24 by 20 button at (100, 40) is clicked at (112, 50).
        sim.MouseMove(button->GetScreenPosition() + button->GetSize() / 2);
        qrtest::PumpEvents(50);
        sim.MouseClick();
        qrtest::PumpEvents(200);
    }

    qrtest::ScratchDir m_scratch;
    RecordingMessageSink m_sink;
    std::unique_ptr<qrtest::FakeReportDocument> m_doc;
    qrtest::RecordingPaneFrame m_paneFrame;
    wxFrame* m_window = nullptr;
    // Owned by m_window as its child, so it is not deleted here.
    CQrNewIndexPane* m_pane = nullptr;

private:
    // Declared after m_sink, so it is constructed later and destroyed earlier than the sink it
    // refers to.
    ScopedMessageSink m_sinkScope;
};

TEST_F(DeviationPaneOverFakes, NextAndPreviousAskTheDocumentForTheDeviationTheyMoveTo) {
    // By level, Next walks every deviation.
    wxWindow* level = m_pane->FindWindow(qrdevindex::kLevelRadio);
    ASSERT_NE(level, nullptr);
    Click(level);
    ASSERT_EQ(m_pane->Model()->GetMode(), CQrDeviationIndexModel::LevelMode);
    ASSERT_TRUE(m_pane->NextButton()->IsEnabled()) << "the sample has more than one deviation";
    const CQrRecordSummary* first = m_pane->Model()->CurrentEntry();
    Click(m_pane->NextButton());
    const CQrRecordSummary* second = m_pane->Model()->CurrentEntry();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first) << "Next moved on";
    Click(m_pane->PreviousButton());

    const std::vector<qrtest::ReportRequest>& requests = m_doc->Recorded().Requests();
    // Exactly two: neither the selection in SetUp nor the click on the level button may add a
    // request.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].name, "ShowDeviationReport");
    EXPECT_EQ(requests[0].entry, second);
    EXPECT_EQ(requests[1].name, "ShowDeviationReport");
    EXPECT_EQ(requests[1].entry, m_pane->Model()->CurrentEntry());
    EXPECT_EQ(m_pane->Model()->CurrentEntry(), first) << "Previous came back";
    // The window was asked to show each deviation's record.
    ASSERT_FALSE(m_paneFrame.shown.empty());
    // Only the last record shown is compared, which is the one Previous returned to.
    EXPECT_EQ(m_paneFrame.shown.back(), static_cast<long>(first->recordNumber));
}

}  // namespace
