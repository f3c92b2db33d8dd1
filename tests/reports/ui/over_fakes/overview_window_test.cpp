// The Overview window made over fakes of its document and host, on generated tables: the step buttons walk
// the fields and are disabled at the ends, thirty bars widen the graph and a bar click selects its list line,
// a numeric field shows its statistics and its mean line.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/wx.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/message_sink.h"
#include "common/ui/screenshots.h"
#include "input/input_result.h"
#include "reports/overview_model.h"
#include "reports/ui/overview_frame.h"
#include "tests/reports/ui/report_fakes.h"
#include "tests/reports/ui/report_test_tables.h"
#include "tests/support/gui_pump.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kWidthMargin = 19;  // the graph pane's margin k: its right-edge mark's width plus 5

class OverviewWindow : public ::testing::Test {
protected:
    OverviewWindow() : m_sinkScope(sink) {}

    // Opens the document the driver saved for a table, with its results (and so its table's classes).
    void Open(const std::filesystem::path& table, int minCases = -1) {
        QrDriverOptions options;
        options.thresholds[QrThreshold::MinCases] = minCases;
        std::string error;
        doc = qrtest::OpenAnalysedOverFakes(host, table, options, error);
        ASSERT_NE(doc, nullptr) << error;
    }
    // 600 records: Pair (x, y), Same (one value), Code (30 values of 20 records), Size (a number).
    std::filesystem::path Generated(bool onlyPair = false) {
        return qrtest::WriteOverviewTable(scratch.path(), onlyPair);
    }

    // The Overview as the input window's "&Overview" issues it.
    void RunOverviewCommand() {
        ASSERT_EQ(QrIssueOverview(*doc), QrOverviewStep::Shown);
        qrtest::PumpEvents(50);
        frame = QrFindOverviewFrame(*doc);
        ASSERT_NE(frame, nullptr);
    }
    // Shows the field with this name through the field combo.
    void ShowField(const std::string& name) {
        wxOwnerDrawnComboBox* combo = frame->GetIndexPane()->FieldCombo();
        const int at = combo->FindString(wxString::FromUTF8(name));
        ASSERT_NE(at, wxNOT_FOUND) << name;
        combo->SetSelection(at);
        wxCommandEvent event(wxEVT_COMBOBOX, combo->GetId());
        event.SetEventObject(combo);
        combo->ProcessWindowEvent(event);
        qrtest::PumpEvents(20);
        ASSERT_EQ(Source().GetFieldName(frame->GetCurrentField()), name);
    }
    void Click(wxBitmapButton* button) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
        qrtest::PumpEvents(10);
    }
    void Mouse(wxEventType type, int x) {
        CQrTrendRptGraphWnd* graph = frame->GetGraphPane()->Graph();
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, graph->GetClientSize().y / 4));
        event.SetEventObject(graph);
        graph->ProcessWindowEvent(event);
        qrtest::PumpEvents(10);
    }
    // The x of the middle of bar i.
    int BarMiddle(int i) {
        CQrTrendRptGraphWnd* graph = frame->GetGraphPane()->Graph();
        const double slot = static_cast<double>(graph->GetClientSize().x) / graph->Data().GetBarCount();
        return static_cast<int>((i + 0.5) * slot);
    }
    // Pixels of the graph's upper plotted area that are clearly green (the mean line there; bars stay low).
    int GreenPixelsNearTheTop() {
        CQrTrendRptGraphWnd* graph = frame->GetGraphPane()->Graph();
        const wxSize size = graph->GetClientSize();
        wxBitmap bitmap(size);
        {
            wxMemoryDC dc(bitmap);
            graph->Draw(dc);
        }
        const wxImage image = bitmap.ConvertToImage();
        int green = 0;
        for (int y = 2; y < static_cast<int>(size.y * 0.45 * 0.3); ++y)
            for (int x = 1; x < size.x; ++x)
                if (image.GetGreen(x, y) > image.GetRed(x, y) + 40 &&
                    image.GetGreen(x, y) > image.GetBlue(x, y) + 40)
                    ++green;
        return green;
    }
    void Screenshot(const std::string& name) {
        frame->Update();
        qrtest::PumpEvents(50);
        QrSavePicture(QrWindowPicture(frame), "screenshots/" + name + ".png");
    }
    const CQrOverviewSource& Source() { return frame->Source(); }
    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    qrtest::FakeReportHost host;
    qrtest::FakeReportDocument* doc = nullptr;
    CQrTrendRptSplitFrame* frame = nullptr;

private:
    ScopedMessageSink m_sinkScope;
};

TEST_F(OverviewWindow, StepButtonsWalkTheFieldsAndAreDisabledAtTheEnds) {
    Open(Generated(), 3);
    RunOverviewCommand();
    CQrTrendRptIndexPane* index = frame->GetIndexPane();
    using namespace qroverview;
    const int n = index->Model().GetCount();
    ASSERT_EQ(n, 3);  // Pair, Code, Size; Same has one class
    auto enabled = [&](int id) { return index->Button(id)->IsEnabled(); };
    EXPECT_FALSE(enabled(kFirst));
    EXPECT_FALSE(enabled(kBack));
    EXPECT_TRUE(enabled(kOn));
    EXPECT_TRUE(enabled(kLast));
    Click(index->Button(kOn));
    EXPECT_EQ(index->Model().GetPosition(), 1);
    EXPECT_EQ(index->FieldCombo()->GetSelection(), 1);
    EXPECT_EQ(frame->GetCurrentField(), index->Model().Sorter().GetItem(1));
    EXPECT_TRUE(enabled(kFirst) && enabled(kBack) && enabled(kOn) && enabled(kLast));
    Click(index->Button(kLast));
    EXPECT_EQ(index->Model().GetPosition(), 2);
    EXPECT_FALSE(enabled(kOn));
    EXPECT_FALSE(enabled(kLast));
    EXPECT_EQ(frame->GetListPane()->GetItemCount(),
              static_cast<long>(Source().GetClassCount(frame->GetCurrentField())));
    Click(index->Button(kFirst));
    EXPECT_EQ(index->Model().GetPosition(), 0);

    // "Field Name" keeps the shown field and moves the combo's selection to its new place.
    Click(index->Button(kLast));
    const int shown = frame->GetCurrentField();
    index->SortChoice()->SetSelection(0);
    wxCommandEvent sort(wxEVT_CHOICE, index->SortChoice()->GetId());
    sort.SetEventObject(index->SortChoice());
    index->SortChoice()->ProcessWindowEvent(sort);
    EXPECT_EQ(frame->GetCurrentField(), shown);
    EXPECT_EQ(index->FieldCombo()->GetString(index->FieldCombo()->GetSelection()).utf8_string(),
              Source().GetFieldName(shown));
    EXPECT_EQ(index->FieldCombo()->GetString(0), "Code");
}

TEST_F(OverviewWindow, WithOneFieldAllFourButtonsAreDisabled) {
    Open(Generated(true));
    RunOverviewCommand();
    CQrTrendRptIndexPane* index = frame->GetIndexPane();
    ASSERT_EQ(index->Model().GetCount(), 1);
    for (const int id : {qroverview::kFirst, qroverview::kBack, qroverview::kOn, qroverview::kLast})
        EXPECT_FALSE(index->Button(id)->IsEnabled()) << id;
}

TEST_F(OverviewWindow, ThirtyBarsWidenTheGraphAndABarClickSelectsItsListLine) {
    Open(Generated(), 3);
    RunOverviewCommand();
    host.ReportMainFrame()->SetSize(1100, 800);
    frame->SetSize(1000, 700);
    qrtest::PumpEvents(50);
    ShowField("Code");
    CQrTrendRptGraphView* pane = frame->GetGraphPane();
    CQrTrendRptGraphWnd* graph = pane->Graph();
    ASSERT_EQ(graph->Data().GetBarCount(), 30);
    EXPECT_EQ(graph->GetCreatedWidth(), 600);
    // 30 bars of 50 pixels need 1500: the extra width is at least 900, less the margin.
    const int extra = std::max(0, pane->GetClientSize().x - 700);
    EXPECT_EQ(graph->GetSize().x, 600 + std::max(extra, 900) - kWidthMargin);
    if (extra < 900) {
        EXPECT_EQ(graph->GetSize().x, 1500 - kWidthMargin);
    }
    EXPECT_GT(pane->GetVirtualSize().x, pane->GetClientSize().x);  // the pane scrolls
    EXPECT_EQ(pane->StatisticsText()->GetLabel(), "");
    EXPECT_EQ(GreenPixelsNearTheTop(), 0) << "a categorical field has no mean line";
    Screenshot("overview_categorical");

    // Hovering bar 2 names it; clicking bar 7 selects line 7, which shows the class of bar 7.
    Mouse(wxEVT_MOTION, BarMiddle(2));
    EXPECT_TRUE(pane->TipText()->IsShown());
    EXPECT_EQ(pane->TipText()->GetLabel(), "Field value #3");
    EXPECT_TRUE(pane->ClickTipText()->IsShown());
    EXPECT_EQ(pane->ClickTipText()->GetLabel(), "Click left button to select ");
    EXPECT_FALSE(pane->StatisticsText()->IsShown());
    Mouse(wxEVT_LEFT_DOWN, BarMiddle(7));
    EXPECT_EQ(frame->GetListPane()->GetCurrentLine(), 7);
    EXPECT_FALSE(pane->TipText()->IsShown());
    uint32_t count = 0;
    std::string text;
    Source().GetClassLine(frame->GetCurrentField(), pane->Sorter().GetItem(7), count, text);
    EXPECT_EQ(frame->GetListPane()->GetCellText(7, 0), text);
    // Past the last bar the mouse names the last one.
    Mouse(wxEVT_LEFT_DOWN, graph->GetClientSize().x + 50);
    EXPECT_EQ(frame->GetListPane()->GetCurrentLine(), 29);

    // "Number of Cases" sorts bars and lines together.
    pane->SortChoice()->SetSelection(1);
    wxCommandEvent sort(wxEVT_CHOICE, pane->SortChoice()->GetId());
    sort.SetEventObject(pane->SortChoice());
    pane->SortChoice()->ProcessWindowEvent(sort);
    EXPECT_EQ(pane->GetSortChoice(), 1);
    for (long i = 1; i < frame->GetListPane()->GetItemCount(); ++i)
        EXPECT_GE(std::stoul(frame->GetListPane()->GetCellText(i - 1, 2)),
                  std::stoul(frame->GetListPane()->GetCellText(i, 2)));
}

TEST_F(OverviewWindow, ANumericFieldShowsItsStatisticsAndTheMeanLine) {
    Open(Generated(), 3);
    RunOverviewCommand();
    ShowField("Size");
    CQrTrendRptGraphView* pane = frame->GetGraphPane();
    const std::string statistics = pane->StatisticsText()->GetLabel().utf8_string();
    EXPECT_EQ(statistics.rfind(" Average is ", 0), 0u) << statistics;
    EXPECT_NE(statistics.find(" , Standard Deviation is "), std::string::npos) << statistics;
    EXPECT_FALSE(pane->ReferenceMarker()->IsShown());
    EXPECT_GE(Source().GetMeanClass(frame->GetCurrentField()), 0);
    EXPECT_GT(GreenPixelsNearTheTop(), 0) << "the dash-dot mean line";
    Screenshot("overview_numeric");
}

}  // namespace

// Made narrower than the index pane and the list's columns need side by side, the window puts the index
// pane above the list, its step buttons beside the field box; made just wide enough again, the pane goes
// back beside the list, the buttons below the field box again.
TEST_F(OverviewWindow, TheIndexPaneGoesAboveTheListWhenNarrowAndBackWhenWideEnough) {
    Open(Generated(), 3);
    RunOverviewCommand();
    const auto resize = [&](int width) {
        host.ReportMainFrame()->SetSize(width, 800);
        frame->SetSize(width, 600);
        qrtest::PumpEvents(100);
    };
    resize(1000);
    ASSERT_FALSE(frame->IsIndexAboveList());
    // The list's width for the widest lines of every field decides (the panes keep their places from field to
    // field).
    const int sideBySide = frame->GetIndexPane()->LeastWidth(true) + frame->ListWidthForLayout();
    resize(sideBySide - 20);
    EXPECT_TRUE(frame->IsIndexAboveList());
    EXPECT_TRUE(frame->GetIndexPane()->AreButtonsBesideField());
    resize(sideBySide + 40);
    EXPECT_FALSE(frame->IsIndexAboveList()) << "the list has room beside the pane again";
    EXPECT_FALSE(frame->GetIndexPane()->AreButtonsBesideField());
}
