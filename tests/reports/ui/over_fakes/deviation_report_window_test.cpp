// The deviation window made over fakes of its document and host, on the bundled sample: it opens at the
// highest level with its record and marked fields; Next in field mode, a click on the level strip and the
// significance box walk and filter the deviations; the index pane shows its whole contents or scrolls.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/wx.h>

#include <algorithm>
#include <string>

#include "common/message_sink.h"
#include "common/ui/screenshots.h"
#include "engine/algorythm.h"
#include "engine/deviations_summary.h"
#include "reports/ui/deviation_index_pane.h"
#include "reports/ui/deviation_report_frame.h"
#include "reports/ui/record_browser_view.h"
#include "tests/reports/ui/report_fakes.h"
#include "tests/support/gui_pump.h"
#include "tests/support/test_support.h"

namespace {

class DeviationReportWindow : public ::testing::Test {
protected:
    DeviationReportWindow() : m_sinkScope(sink) {}

    // The sample run through the driver, saved and opened: the document issues its reports.
    void Open() {
        std::string error;
        doc = qrtest::OpenSampleOverFakes(host, scratch.path(), error);
        ASSERT_NE(doc, nullptr) << error;
        frame = QrFindDeviationFrame(*doc);
        ASSERT_NE(frame, nullptr) << "a document with deviations shows its deviation window";
        pane = frame->GetNewIndexPane();
        ASSERT_NE(pane, nullptr);
    }
    void SetUp() override { Open(); }

    CQrDeviationsSummary& Summary() { return doc->Core().GetResults()->GetDeviationsSummary(); }
    const CQrRecordSummary* Current() { return pane->Model()->CurrentEntry(); }
    long BrowserRecord() { return static_cast<long>(frame->GetBrowserView()->Model().GetShownRecord()); }
    // The strip drawn into a bitmap of its size.
    wxImage StripImage() {
        const wxSize size = pane->Strip()->GetClientSize();
        wxBitmap bitmap(size);
        {
            wxMemoryDC dc(bitmap);
            pane->Strip()->Draw(dc);
        }
        return bitmap.ConvertToImage();
    }
    // For the pictures: the window made large and the sash moved down to show the whole index pane (the
    // user's drag; the window opens with the pane at a tenth of the height).
    void Screenshot(const std::string& name) {
        host.ReportMainFrame()->SetSize(1400, 900);
        qrtest::PumpEvents(50);
        wxSplitterWindow* outer = frame->GetOuterSplitter();
        outer->SetSashPosition(outer->GetClientSize().y - pane->GetSizer()->CalcMin().y -
                               outer->GetSashSize() - 4);
        qrtest::PumpEvents(50);
        QrSaveRequestedScreenshot(frame, name);
    }
    void ClickStrip(int x) {
        wxMouseEvent click(wxEVT_LEFT_DOWN);
        click.m_x = x;
        click.m_y = pane->Strip()->GetClientSize().y / 2;
        click.SetEventObject(pane->Strip());
        pane->Strip()->GetEventHandler()->ProcessEvent(click);
        qrtest::PumpEvents(20);
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    qrtest::FakeReportHost host;
    qrtest::FakeReportDocument* doc = nullptr;
    CQrNewResultsSplitFrame* frame = nullptr;
    CQrNewIndexPane* pane = nullptr;

private:
    ScopedMessageSink m_sinkScope;
};

TEST_F(DeviationReportWindow, OpensAtTheHighestLevelWithItsRecordAndMarkedFields) {
    EXPECT_EQ(frame->GetOwnTitle(), "Deviation Report");
    EXPECT_EQ(host.ReportMainFrame()->GetActiveChild(), frame) << "the deviation window is in front";
    ASSERT_GT(Summary().GetShownCount(), 0);
    EXPECT_EQ(Summary().navigationPosition, 0);
    const CQrRecordSummary& first = Summary().GetAtIndex(0);
    ASSERT_EQ(Current(), &first);
    for (int p = 1; p < Summary().GetShownCount(); ++p)
        EXPECT_GE(first.shownLevel, Summary().GetAtIndex(p).shownLevel);
    EXPECT_EQ(BrowserRecord(), static_cast<long>(first.recordNumber));
    const std::vector<uint8_t>& marks = frame->GetBrowserView()->Model().GetMarks();
    ASSERT_GT(marks.size(), first.field);
    EXPECT_NE(marks[first.field], 255) << "the deviating field is marked";
    EXPECT_FALSE(frame->GetRulesPane()->GetReportText().GetText().empty()) << "the explanation is written";
    EXPECT_EQ(pane->Model()->GetMode(), CQrDeviationIndexModel::FieldMode);
    EXPECT_FALSE(pane->LevelEdit()->GetValue().empty());
    EXPECT_EQ(pane->RecordList()->GetCount(), pane->Model()->RecordNumbers().size());
    EXPECT_FALSE(frame->GetBrowserView()->RecordEdit()->IsShown())
        << "Contents of Record: instead of the edit";
    Screenshot("deviation_report_first");
}

TEST_F(DeviationReportWindow, NextInFieldModeWalksOnlyTheChosenFieldAndValue) {
    const CQrRecordSummary* start = Current();
    ASSERT_NE(start, nullptr);
    const uint16_t field = start->field, value = start->value;
    int steps = 0;
    while (pane->NextButton()->IsEnabled() && steps < 1000) {
        pane->Command(qrdevindex::kNext);
        ++steps;
        ASSERT_NE(Current(), nullptr);
        EXPECT_EQ(Current()->field, field);
        EXPECT_EQ(Current()->value, value);
        EXPECT_EQ(BrowserRecord(), static_cast<long>(Current()->recordNumber));
    }
    int expected = 0;
    for (int p = 1; p < Summary().GetShownCount(); ++p)
        expected += Summary().GetAtIndex(p).field == field && Summary().GetAtIndex(p).value == value;
    EXPECT_EQ(steps, expected);
}

TEST_F(DeviationReportWindow, AStripClickShowsThatDeviationAndItsRecord) {
    const int n = Summary().GetShownCount();
    ASSERT_GE(n, 2);
    const int p = std::min(n - 1, 2);
    const int width = pane->Strip()->GetClientSize().x;
    ASSERT_GT(width, 0);
    int x = static_cast<int>((p + 0.5) * width / n);
    while (pane->Strip()->PositionAt(x).value_or(-1) < p && x < width) ++x;
    ClickStrip(x);
    EXPECT_EQ(pane->Model()->GetMode(), CQrDeviationIndexModel::LevelMode);
    EXPECT_EQ(Summary().navigationPosition, p) << "deviation #" << p + 1;
    EXPECT_EQ(BrowserRecord(), static_cast<long>(Summary().GetAtIndex(p).recordNumber));
    EXPECT_TRUE(pane->FieldList()->HasFocus() || !pane->FieldList()->IsShownOnScreen());

    // A move over the strip names the deviation under the mouse.
    wxMouseEvent move(wxEVT_MOTION);
    move.m_x = x;
    move.SetEventObject(pane->Strip());
    pane->Strip()->GetEventHandler()->ProcessEvent(move);
    EXPECT_TRUE(pane->HoverText()->IsShown());
    EXPECT_EQ(pane->HoverNumber()->GetLabel(), wxString::Format("%d", p + 1));
    Screenshot("deviation_report_other");
}

TEST_F(DeviationReportWindow, TheSignificanceBoxRefiltersAndTheMarkerTurnsDarkRed) {
    if (!pane->Model()->HasSignificanceBox()) GTEST_SKIP() << "the sample's run has nothing to filter";
    const int all = Summary().GetShownCount();
    const wxImage before = StripImage();
    // The marker of the last position lies on the right edge: the probe takes the last pixel column.
    const int x = std::min(pane->Strip()->MarkerX(Summary().navigationPosition), before.GetWidth() - 1);
    EXPECT_EQ(wxColour(before.GetRed(x, before.GetHeight() / 2), before.GetGreen(x, before.GetHeight() / 2),
                       before.GetBlue(x, before.GetHeight() / 2)),
              wxColour(0, 0, 255));
    pane->SetFilterBox(qrdevindex::kSignificanceBox, true);
    qrtest::PumpEvents(20);
    EXPECT_TRUE(pane->SignificanceBox()->GetValue());
    EXPECT_LE(Summary().GetShownCount(), all);
    EXPECT_EQ(pane->Model()->GetCountText(), std::to_string(Summary().GetShownCount()));
    const wxImage after = StripImage();
    const int mx = std::min(pane->Strip()->MarkerX(Summary().navigationPosition), after.GetWidth() - 1);
    const int y = after.GetHeight() / 2;
    EXPECT_EQ(wxColour(after.GetRed(mx, y), after.GetGreen(mx, y), after.GetBlue(mx, y)),
              wxColour(200, 0, 0));
}

TEST_F(DeviationReportWindow, TheIndexPaneShowsItsWholeContentsOrScrolls) {
    // The child fills the main window's client area: the main window is sized until the child's client
    // area is the asked size. A tall window shows the whole index pane; a low one gives the pane half the
    // height (all but a sixth where the pane is too narrow for its strip at the right, which then stands
    // under the index group; the record's marked fields and two lines of its explanation take more where
    // they need it), and the pane scrolls.
    wxMDIParentFrame* main = host.ReportMainFrame();
    main->Maximize(false);
    frame->Maximize(true);
    CQrNewIndexPane* pane = frame->GetNewIndexPane();
    ASSERT_NE(pane, nullptr);
    const int needed = pane->GetSizer()->GetMinSize().y;
    for (const wxSize asked : {wxSize(900, needed * 3), wxSize(400, 300)}) {
        for (int i = 0; i < 4 && frame->GetClientSize() != asked; ++i) {
            main->SetSize(main->GetSize() + asked - frame->GetClientSize());
            qrtest::PumpEvents(50);
        }
        const wxSize client = frame->GetClientSize();
        RecordProperty("client", wxString::Format("%dx%d", client.x, client.y).utf8_string());
        frame->ApplyPaneSizes();
        qrtest::PumpEvents(50);
        const QrDeviationFramePaneSizes sizes = QrDeviationFramePaneSizesFor(
            client.x, client.y, CQrNewResultsSplitFrame::IndexPaneHeight(pane, frame->GetOuterSplitter()));
        EXPECT_EQ(frame->GetInnerSplitter()->GetSashPosition(), sizes.leftColumn);
        const int index = CQrNewResultsSplitFrame::IndexPaneHeight(pane, frame->GetOuterSplitter());
        const int record = frame->LeastRowAboveIndexPane(frame->GetOuterSplitter());
        EXPECT_EQ(
            frame->GetOuterSplitter()->GetSashPosition(),
            std::max(pane->StripUnderIndexGroup() ? std::max(client.y - index, client.y / 6) : sizes.topRow,
                     record));
        const int contents = pane->GetSizer()->GetMinSize().y;
        if (client.y >= needed * 2 + 20) {
            EXPECT_GE(pane->GetClientSize().y, needed) << "the whole pane at " << client.y;
        } else {
            EXPECT_EQ(sizes.topRow, client.y / 2);
            EXPECT_LT(pane->GetClientSize().y, contents);
            EXPECT_GE(pane->GetVirtualSize().y, contents);
            EXPECT_TRUE(pane->HasScrollbar(wxVERTICAL)) << "a pane lower than its contents scrolls";
        }
    }
    if (frame->GetClientSize() == wxSize(400, 300)) {
        EXPECT_EQ(frame->GetInnerSplitter()->GetSashPosition(), 176);
    }
    main->Maximize(true);
    qrtest::PumpEvents(20);
}

}  // namespace
