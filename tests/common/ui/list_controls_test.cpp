/*
 * Exercises the two list controls in a real frame: one holds a chain of line objects, the other is
 * a record view that can serve rows without storing them. Small subclasses replace the system's
 * drag loop, compute cell texts and count frame drawings, so the tests can observe what the
 * controls call. The fixture builds both lists for its tests and feeds mouse events to the window
 * that holds the rows. Geometry and colours are checked by numbers, and the painted rows by
 * reading pixels from a window shot. Events have to be pumped after changes before positions or
 * pixels are read.
 */
#include <wx/sizer.h>

#include "common/bitmap_scale.h"
#include "common/ui/list_ctrl.h"
#include "common/ui/list_view.h"
#include "common/ui/zoomed_images.h"
#include "tests/common/ui/gui_fixture.h"

namespace {

class DragRecordingList : public COrvListCtrl {
public:
    using COrvListCtrl::COrvListCtrl;
    // Records which row the drag began on and supplies its text as the dragged data. The composite
    // object takes ownership of the text object added to it.
    void OnBeginDragLine(long item, wxDataObjectComposite& data) override {
        begun.push_back(item);
        data.Add(new wxTextDataObject(wxString::FromUTF8(GetLine(item)->m_strText)));
    }
    std::vector<long> begun;
    int dragLoops = 0;

protected:
    void RunDragSource(wxDataObject&) override { ++dragLoops; }  // the system's drag loop is not run here
};

// A record list serving a million rows without storing them.
class RecordView : public CZhListViewEx {
public:
    using CZhListViewEx::CZhListViewEx;
    // The first 100 rows keep the texts stored through AppendItem, so a test can fill them by
    // hand. From row 100 on the text is computed from the row index, which is what lets a huge
    // item count cost no memory for texts.
    std::string GetCellText(long item, long column) const override {
        if (item < 100) return CZhListViewEx::GetCellText(item, column);
        return column == 0 ? std::to_string(item + 1) : "value " + std::to_string(item % 97);
    }
};

// Builds the linked lines that AddLines takes. The first line becomes the head and the later ones
// are handed over to it, so the returned pointer owns the whole chain. An empty list of texts
// gives a null pointer.
std::unique_ptr<COrvListCtrlLine> Chain(std::initializer_list<const char*> texts) {
    std::unique_ptr<COrvListCtrlLine> head;
    for (const char* t : texts) {
        auto line = std::make_unique<COrvListCtrlLine>(t);
        if (head)
            head->AppendLine(std::move(line));
        else
            head = std::move(line);
    }
    return head;
}

class ListControls : public qrtest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        frame = new wxFrame(nullptr, wxID_ANY, "Lists", wxDefaultPosition, wxSize(640, 420));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        list = new DragRecordingList(frame, 1001);
        view = new RecordView(frame, 1002);
        sizer->Add(list, 1, wxEXPAND | wxALL, 4);
        sizer->Add(view, 1, wxEXPAND | wxALL, 4);
        frame->SetSizer(sizer);
        frame->Show();
        // Showing and laying out the frame happens through events, so the lists have no dependable
        // size before this.
        Pump(50);
    }
    void TearDown() override {
        // A top-level window is not deleted at once but when events are next processed, hence the
        // pump before the base class tears down.
        frame->Destroy();
        Pump();
        GuiTest::TearDown();
    }
    // A mouse event at a point of the list's client area, as the rows' window receives it.
    void Mouse(wxEventType type, const wxPoint& at) {
        wxWindow* rows = list->RowsWindow();
        wxMouseEvent e(type);
        // The point comes in the list's coordinates while the event needs those of the rows'
        // window, so that window's offset is taken off.
        e.SetPosition(at - rows->GetPosition());
        e.SetEventObject(rows);
        rows->ProcessWindowEvent(e);
    }

    // The frame owns both lists and deletes them with itself; these are plain pointers for the
    // tests.
    wxFrame* frame = nullptr;
    DragRecordingList* list = nullptr;
    RecordView* view = nullptr;
};

}  // namespace

TEST_F(ListControls, LinesSelectionShadesAndShortenedCells) {
    list->AppendColumn("Field", wxLIST_FORMAT_LEFT, 90);
    list->AppendColumn("Value", wxLIST_FORMAT_RIGHT, 60);
    list->AddLines(Chain({"Age", "Income of the household in the last year", "City"}));
    ASSERT_EQ(list->GetItemCount(), 3);
    // Filling an empty list selects its first row.
    EXPECT_EQ(list->GetItemState(0, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
    EXPECT_EQ(list->GetLine(2)->m_strText, "City");

    // A second chain: the selection stays where it is.
    list->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    list->AddLines(Chain({"Zip"}));
    EXPECT_EQ(list->GetItemCount(), 4);
    EXPECT_EQ(list->GetItemState(0, wxLIST_STATE_SELECTED), 0);
    EXPECT_EQ(list->GetLine(3)->m_strText, "Zip");

    const wxString shown = list->GetItemText(1, 0);
    EXPECT_TRUE(shown.EndsWith("...")) << shown;
    // The column is 90 wide, and the shortened text must leave at least 4 pixels of it free.
    EXPECT_LE(list->MeasureText(shown.utf8_string()) + 4, 90);
    EXPECT_EQ(list->GetItemText(0, 0), "Age");
    list->SetCellText(2, "12345678901234567890", 1);
    EXPECT_TRUE(list->GetItemText(2, 1).EndsWith("..."));
    // Shortening affects what is shown, not what is stored: GetItemText gives the cut text,
    // GetCellText the full one.
    EXPECT_EQ(list->GetCellText(2, 1), "12345678901234567890");

    const uint32_t window = ColorRefOf(list->GetRowBackground(0));
    EXPECT_EQ(ColorRefOf(list->GetRowBackground(1)), OddRowColor(window));
    list->SetRowBackground(wxColour(5, 5, 5));  // a dark theme: clamped, never wrapped
    EXPECT_EQ(list->GetRowBackground(1), wxColour(0, 0, 0));
    list->SetRowBackground(wxColour(255, 255, 255));
    // Row 3 is odd, so each channel is 10 lower than the background: 255 - 10 = 245. With 5 the
    // same step would go below zero and stops at 0.
    EXPECT_EQ(list->GetRowBackground(3), wxColour(245, 245, 245));

    int left = 0, right = 0;
    // The widths 90 and 60 put column 0 at [0, 90) and column 1 at [90, 150). So 100 falls in
    // column 1, whose left edge is 90, and 150 is already past the last column.
    EXPECT_EQ(list->GetColumnAtX(100, &left, &right), 1);
    EXPECT_EQ(left, 90);
    EXPECT_EQ(list->GetColumnAtX(150), -1);
    EXPECT_TRUE(SaveWindowShot(frame, ScreenshotPath("list_controls")));

    list->DeleteAllLines();
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->GetLine(0), nullptr);
}

TEST_F(ListControls, DragStartsOnlyBeyondThreePixels) {
    list->AppendColumn("Field", wxLIST_FORMAT_LEFT, 200);
    list->AddLines(Chain({"Age", "City"}));
    Pump(50);
    EXPECT_TRUE(list->EnableOleDragDrop());
    EXPECT_FALSE(list->EnableOleDragDrop());  // the second time creates nothing
    EXPECT_NE(list->GetDropTarget(), nullptr);

    wxRect item;
    ASSERT_TRUE(list->GetItemRect(1, item));
    const wxPoint press(item.x + 20, item.y + item.height / 2);
    Mouse(wxEVT_LEFT_DOWN, press);
    // Three pixels on both axes are a distance of about 4.2, yet no drag begins: the axes are
    // measured separately, and more than 3 on one of them is needed.
    Mouse(wxEVT_MOTION, press + wxPoint(3, -3));
    EXPECT_TRUE(list->begun.empty());
    Mouse(wxEVT_MOTION, press + wxPoint(4, 0));
    // The drag belongs to the row under the press, index 1.
    EXPECT_EQ(list->begun, std::vector<long>{1});
    EXPECT_EQ(list->dragLoops, 1);
    Mouse(wxEVT_MOTION, press + wxPoint(9, 0));  // one drag per press
    EXPECT_EQ(list->dragLoops, 1);
}

TEST_F(ListControls, ViewColumnsItemsMillionRowsAndZoomedRows) {
    ASSERT_TRUE(view->InsertFittedColumn("No.", 0));
    ASSERT_TRUE(view->InsertFittedColumn("A rather long column title", 1, CZhListViewEx::kFormatRightToLeft));
    // A fitted column is as wide as its title plus 15, but at most 100. The second title is long
    // enough to reach that limit.
    EXPECT_EQ(view->GetColumnWidth(0), std::min(view->MeasureText("No.") + 15, 100));
    EXPECT_EQ(view->GetColumnWidth(1), 100);
    EXPECT_TRUE(view->IsColumnRightToLeft(1));
    EXPECT_FALSE(view->IsColumnRightToLeft(0));
    wxListItem column;
    // The mask tells GetColumn which fields to fill in; without it the alignment read below would
    // not be set.
    column.SetMask(wxLIST_MASK_FORMAT);
    view->GetColumn(1, column);
    // The right-to-left format is both remembered by the view and passed on to the control as
    // right alignment.
    EXPECT_EQ(column.GetAlign(), wxLIST_FORMAT_RIGHT);

    EXPECT_TRUE(view->AppendItem(0, 0, "1"));  // at the item count: inserted
    EXPECT_EQ(view->GetItemCount(), 1);
    EXPECT_TRUE(view->AppendItem(0, 2, "x"));  // a sub-item only sets the text
    EXPECT_EQ(view->GetItemCount(), 1);

    view->SetTextBkColor(wxColour(255, 255, 224));  // light yellow: odd rows 10 darker
    EXPECT_EQ(view->GetRowBackground(0), wxColour(255, 255, 224));
    EXPECT_EQ(view->GetRowBackground(1), wxColour(245, 245, 214));

    // Sets a count without adding rows. The texts are asked for by row index when needed, here
    // through RecordView.
    view->SetItemCount(1000000);
    view->EnsureVisible(999999);
    EXPECT_EQ(view->GetCellText(999999, 0), "1000000");
    // 97 * 10309 = 999973, which leaves 26 for row 999999.
    EXPECT_EQ(view->GetItemText(999999, 1), "value 26");

    const int before = view->RowHeight();
    profile.WriteProfileInt("Zoom", "Type", -2);  // Large on 1024 x 768: a font 1.6 times the desktop's
    view->RelayoutForZoom();
    Pump(50);
    EXPECT_GT(view->RowHeight(), before);
    EXPECT_TRUE(SaveWindowShot(frame, ScreenshotPath("list_view_million_rows")));
}

#include <wx/uiaction.h>

// The tip of a two-column list reads as a sentence, the first cell and the second joined by " is
// ". The lookups take the position from the real mouse pointer, so it is moved there with the
// simulator instead of sending an event to the list.
TEST_F(ListControls, TipJoinsTheTwoCellsOfATwoColumnList) {
    list->AppendColumn("Field", wxLIST_FORMAT_LEFT, 120);
    list->AppendColumn("Value", wxLIST_FORMAT_LEFT, 60);
    list->AddLines(Chain({"Age", "City"}));
    list->SetCellText(0, "between 20 and 30", 1);
    Pump(50);
    wxRect item;
    ASSERT_TRUE(list->GetItemRect(0, item));
    wxUIActionSimulator sim;
    sim.MouseMove(list->ClientToScreen(wxPoint(item.x + 10, item.y + item.height / 2)));
    Pump(100);
    wxPoint tip;
    int column = -1;
    EXPECT_EQ(list->GetCellUnderCursor(tip, column), "Age is between 20 and 30");
    EXPECT_EQ(column, 0);
    EXPECT_EQ(list->GetLineAtCursor(), list->GetLine(0));
    EXPECT_EQ(list->GetCellTextAtPoint(wxGetMousePosition()), "Age");

    sim.MouseMove(list->ClientToScreen(wxPoint(item.x + 10, item.y + item.height + item.height / 2)));
    Pump(100);
    EXPECT_EQ(list->GetCellUnderCursor(tip, column), "");  // "City" fits and has no second cell
}

namespace {

// A view that frames row 2 as its current row in red, counting how often it was asked to.
class FramedView : public CZhListViewEx {
public:
    using CZhListViewEx::CZhListViewEx;
    long GetCurrentRow() const override { return 2; }
    // Counts the calls and draws the outline of row 2. The item rectangle is in the list's
    // coordinates and the device context belongs to the rows' window, so the rectangle is shifted
    // first. The transparent brush keeps the row's text from being painted over.
    int DrawCurrentRowFrame(wxDC& dc, long) override {
        ++frames;
        wxRect row;
        if (GetItemRect(2, row)) {
            row.Offset(-RowsWindow()->GetPosition());
            dc.SetPen(*wxRED_PEN);
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(row);
        }
        return 1;
    }
    int frames = 0;
};

wxColour At(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// The leftmost and rightmost columns in [from, to) of a pixel row holding dark (text) pixels.
std::pair<int, int> DarkExtent(const wxImage& image, int y0, int y1, int from, int to) {
    // A pixel counts as dark when its three channels add up to less than 300. The light yellow
    // background adds up to 255 + 255 + 224 = 734 and stays out. The scan covers the band [y0,
    // y1), and both results remain -1 when nothing dark is found.
    int first = -1, last = -1;
    for (int x = from; x < to; ++x)
        for (int y = y0; y < y1; ++y)
            if (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 300) {
                if (first < 0) first = x;
                last = x;
            }
    return {first, last};
}

}  // namespace

TEST_F(ListControls, ViewPaintsRowsToTheClientWidthWithLeftAlignedShortenedCellsAndTheCurrentFrame) {
    wxFrame* own = new wxFrame(nullptr, wxID_ANY, "View", wxDefaultPosition, wxSize(520, 300));
    auto* framed = new FramedView(own, wxID_ANY);
    own->SetSizer(new wxBoxSizer(wxVERTICAL));
    own->GetSizer()->Add(framed, 1, wxEXPAND);
    own->Show();
    framed->AppendColumn("Field", wxLIST_FORMAT_LEFT, 150);
    framed->AppendColumn("Value", wxLIST_FORMAT_RIGHT, 150);  // the columns end at 300
    const wxColour yellow(255, 255, 224);
    framed->SetTextBkColor(yellow);
    // The index equals the item count on each pass, so each call inserts a new row.
    for (long i = 0; i < 5; ++i) framed->AppendItem(i, 0, "row " + std::to_string(i));
    framed->AppendItem(0, 1, "12");                                        // fits: right aligned
    framed->AppendItem(1, 1, "a value far too long for its column here");  // shortened: left aligned
    Pump(100);
    // The colour checks near the right edge need empty space beyond the columns, which end at 300.
    ASSERT_GT(framed->RowsWindow()->GetClientSize().x, 400);

    // Showing the window has already painted and counted frames, so the count restarts for the
    // repaint of the shot.
    framed->frames = 0;
    framed->RowsWindow()->Refresh();
    const wxImage shot = WindowShot(framed->RowsWindow());
    EXPECT_TRUE(SaveShot(shot, ScreenshotPath("list_view_painted_rows")));
    wxRect r0, r1;
    ASSERT_TRUE(framed->GetItemRect(0, r0));
    ASSERT_TRUE(framed->GetItemRect(1, r1));
    const wxPoint offset = framed->RowsWindow()->GetPosition();
    r0.Offset(-offset);
    r1.Offset(-offset);
    const int right = shot.GetWidth() - 5;  // well right of the last column
    EXPECT_EQ(At(shot, right, r0.y + r0.height / 2), yellow);
    EXPECT_EQ(At(shot, right, r1.y + r1.height / 2), wxColour(245, 245, 214));

    // Column 1 spans [150, 300): the fitting text hugs its right end, the shortened one starts at its left.
    const auto fits = DarkExtent(shot, r0.y + 1, r0.GetBottom(), 150, 300);
    const auto cut = DarkExtent(shot, r1.y + 1, r1.GetBottom(), 150, 300);
    ASSERT_GE(fits.first, 0);
    // With no dark pixel at all the result would be -1, and the check that the cut text starts
    // near the left edge would pass by mistake.
    ASSERT_GE(cut.first, 0);
    EXPECT_GT(fits.first, 240);
    EXPECT_LE(fits.second, 300 - 6);
    EXPECT_LT(cut.first, 150 + 6 + 4);

    // The current row (2) is framed; painting it or the row below it frames it again.
    EXPECT_EQ(framed->frames, 2);
    wxRect r2;
    ASSERT_TRUE(framed->GetItemRect(2, r2));
    r2.Offset(-offset);
    EXPECT_EQ(At(shot, 100, r2.y), *wxRED);
    // The fixture knows nothing of this frame, so the test destroys it; the pump in TearDown then
    // completes the deletion.
    own->Destroy();
}
