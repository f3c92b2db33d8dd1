#include "reports/ui/overview_frame.h"
#include "reports/report_issuing.h"

#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/utils.h>

#include <algorithm>

#include "common/message_sink.h"
#include "common/stringtable.h"
#include "common/ui/commands.h"
#include "common/ui/context_menu.h"
#include "common/ui/help_viewer.h"
#include "common/ui/zoom_wx.h"
#include "document/ui/document_base.h"
#include "document/ui/report_host.h"
#include "input/input_result.h"
#include "reports/reading_notes_source.h"
#include "reports/ui/first_frame_size.h"
#include "reports/ui/overview_print.h"
#include "reports/ui/reading_notes_dlg.h"
#include "reports/ui/report_pane_menu.h"

namespace {

constexpr uint32_t IDS_QR_OVERVIEW = 1504;              // "Overview"
constexpr uint32_t IDS_QR_LEVEL_OF_UNIFORMITY = 61641;  // "Level of Uniformity"
constexpr uint32_t IDS_QR_CLICK_TIP = 61645;            // "Click left button to select "
constexpr uint32_t IDS_QR_LIST_HEADER = 61646;          // "Value        ,Frequency(%),No. of Cases,"
constexpr uint32_t IDS_QR_FIELD_GROUP = 61647;          // " Field to be analyzed "
constexpr uint32_t IDS_QR_FREQUENCY_GROUP = 61648;      // " Frequency"

wxString Text(uint32_t id) {
    return wxString::FromUTF8(QrLoadString(id));
}

// The graph pane's design, in pixels: the group box with the graph inside it, the axis labels, the texts
// below the graph, and the hidden mark of the form's right edge.
struct DesignRect {
    int x, y, width, height;
    constexpr int Right() const { return x + width; }
    constexpr int Bottom() const { return y + height; }
};
constexpr DesignRect kGroupRect{6, 2, 672, 334};
constexpr DesignRect kGraphRect{56, 22, 600, 300};
constexpr DesignRect kStatisticsRect{10, 344, 560, 18};
constexpr DesignRect kTipRect{10, 344, 160, 18};
constexpr DesignRect kClickTipRect{180, 344, 260, 18};
constexpr DesignRect kSortLabelRect{10, 372, 64, 18};
constexpr DesignRect kSortRect{80, 368, 160, 26};
constexpr DesignRect kLevelLabelRect{470, 372, 136, 18};
constexpr DesignRect kLevelRect{610, 372, 60, 18};
constexpr DesignRect kMarkerRect{20, 100, 30, 16};
constexpr DesignRect kRightEdgeRect{686, 0, 14, 250};
// The margin k of the graph's width: the right-edge mark's width plus 5.
constexpr int kWidthMargin = kRightEdgeRect.width + 5;
constexpr int kDesignScrollWidth = kGroupRect.Right() + 10;
constexpr int kDesignScrollHeight = kLevelLabelRect.Bottom() + 10;
// The margin around the reading notes' button and line, in the row below the pane.
constexpr int kNotesRowGap = 4;
// The least width the reading notes' line is broken into lines for.
constexpr int kNotesLeastWidth = 120;

// The images of the four step buttons: "<<", ">>", "|<" and ">|" in the states U (up), D (down),
// F (focused) and X (disabled).
wxBitmap StepButtonImage(const std::string& caption, char state) {
    const wxSize size(26, 20);
    wxBitmap bitmap(size);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    const wxColour ink = state == 'X' ? wxColour(160, 160, 160) : wxColour(0, 0, 0);
    dc.SetPen(wxPen(ink));
    dc.SetBrush(wxBrush(ink));
    const int shift = state == 'D' ? 1 : 0;
    const int cy = size.y / 2 + shift;
    const bool left = caption.find('<') != std::string::npos;
    auto triangle = [&](int x) {
        const wxPoint points[] = {left ? wxPoint(x, cy) : wxPoint(x + 6, cy),
                                  left ? wxPoint(x + 6, cy - 5) : wxPoint(x, cy - 5),
                                  left ? wxPoint(x + 6, cy + 5) : wxPoint(x, cy + 5)};
        dc.DrawPolygon(3, points);
    };
    const int x0 = 6 + shift;
    if (caption == "<<" || caption == ">>") {
        triangle(x0);
        triangle(x0 + 7);
    } else {
        // A bar at the end the button goes to.
        const int bar = left ? x0 : x0 + 13;
        dc.DrawRectangle(bar, cy - 5, 2, 11);
        triangle(left ? x0 + 4 : x0 + 4);
    }
    if (state == 'F') {
        dc.SetPen(wxPen(ink, 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(2, 2, size.x - 4, size.y - 4);
    }
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

const QrHelpContextRegistration kOverviewFrameHelp({qroverview::kIndexHelp, qroverview::kGraphHelp});

// The list pane's column sizing: the room a header gives beside its title (the header button draws a
// margin of 5 on each side), and the most lines measured for a column's width.
constexpr int kHeaderRoom = 12;
constexpr long kMeasuredLines = 2000;
// The room the index pane is given beside its controls where the list needs none of it.
constexpr int kIndexPaneRoom = 16;
// The margin around the index pane's group box (what of it lies below the box may go out of view).
constexpr int kIndexPaneMargin = 8;

wxPoint Scrolled(const wxScrolled<wxPanel>* pane, int x, int y) {
    return pane->CalcScrolledPosition(wxPoint(x, y));
}

// A window of the graph pane that comes and goes stands on a panel of its own that always shows (its slot:
// the window's place while the window shows, no room while it is hidden). GTK moves each window placed on the
// scrolled pane itself with every scroll of the pane, and complains for each one hidden.
wxWindow* NewSlot(wxWindow* pane, const wxPoint& at) {
    return new wxPanel(pane, wxID_ANY, at, wxSize(0, 0), wxTAB_TRAVERSAL | wxBORDER_NONE);
}

// Shows or hides a window standing on its slot; the slot takes the window's size or none.
void ShowInSlot(wxWindow* window, bool show) {
    window->Show(show);
    window->GetParent()->SetSize(show ? window->GetSize() : wxSize(0, 0));
}

// Places a window standing on its slot at a rectangle of the pane (scrolled coordinates).
void PlaceInSlot(wxWindow* window, const wxRect& rect) {
    window->SetSize(wxRect(wxPoint(0, 0), rect.GetSize()));
    window->GetParent()->SetSize(
        wxRect(rect.GetPosition(), window->IsShown() ? rect.GetSize() : wxSize(0, 0)));
}

}  // namespace

// ---- list pane -------------------------------------------------------------------------------------------

CQrTrendRptListView::CQrTrendRptListView(wxWindow* parent, wxWindowID id) : CZhViewDataWnd(parent, id) {
    SetDecimals(3);
    // Where the window is too narrow for the columns, the bar that reaches the cut ones is always drawn.
    KeepScrollBarsInView();
    // A new width of the pane (its sash moved, the window resized) shares out the columns again.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        FitColumnsToPane();
    });
}

void CQrTrendRptListView::FillForField(const CQrOverviewSource& source, int field,
                                       const CQrTrendRptSorter& sorter, const QrRegionalSettings& regional) {
    SetHeaderFromString(IDS_QR_LIST_HEADER);
    m_pSource = &source;
    m_settings.regional = regional;
    m_nField = field;
    m_items = sorter.Items();
    SetItemCount(static_cast<long>(m_items.size()));
    FitColumnsToPane();
}

std::vector<int> CQrTrendRptListView::ColumnsNeed() const {
    // The lines measured: a field has at most a few hundred classes, far fewer than this.
    const long measured = std::min<long>(GetItemCount(), kMeasuredLines);
    std::vector<int> widths(static_cast<size_t>(GetColumnCount()));
    for (int column = 0; column < GetColumnCount(); ++column) {
        wxListItem info;
        info.SetMask(wxLIST_MASK_TEXT);
        GetColumn(column, info);
        int width = MeasureText(info.GetText().utf8_string()) + kHeaderRoom;
        for (long item = 0; item < measured; ++item)
            width = std::max(width, MeasureText(GetCellText(item, column)) + CellRoom(column));
        widths[static_cast<size_t>(column)] = width;
    }
    return widths;
}

int CQrTrendRptListView::VerticalBarWidth() {
    wxRect first;
    if (GetItemCount() == 0 || !GetItemRect(0, first) ||
        GetItemCount() * static_cast<long>(first.height) <= RowsWindow()->GetClientSize().y)
        return 0;
    // A bar drawn beside the rows has narrowed the client area already.
    const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    return GetSize().x - GetClientSize().x >= bar ? 0 : bar;
}

int CQrTrendRptListView::NeededWidth() {
    int width = GetSize().x - GetClientSize().x + VerticalBarWidth();
    for (const int column : ColumnsNeed()) width += column;
    return width;
}

void CQrTrendRptListView::FitColumnsToPane() {
    if (GetColumnCount() == 0) return;
    std::vector<int> widths = ColumnsNeed();
    int total = 0;
    for (const int width : widths) total += width;
    // The rows' width in the pane, less the vertical scroll bar when the lines are more than it shows.
    const int room = GetClientSize().x - VerticalBarWidth();
    if (total < room) {
        widths[0] += room - total;
    } else if (total > room) {
        // The list scrolls sideways in whole steps and its range leaves out what remains of a last step:
        // the value column is widened to a whole number of steps, so the last column scrolls into view.
        int step = 0, stepY = 0;
        GetScrollPixelsPerUnit(&step, &stepY);
        if (step > 1 && total % step != 0) widths[0] += step - total % step;
    }
    for (int column = 0; column < GetColumnCount(); ++column)
        if (GetColumnWidth(column) != widths[static_cast<size_t>(column)])
            SetColumnWidth(column, widths[static_cast<size_t>(column)]);
    Refresh();
}

std::string CQrTrendRptListView::GetCellText(long item, long column) const {
    if (!m_pSource || item < 0 || static_cast<size_t>(item) >= m_items.size()) return {};
    return ClassCellText(m_nField, m_items[static_cast<size_t>(item)], column);
}

std::vector<int> CQrTrendRptListView::ColumnsNeedOf(const std::vector<int>& fields) const {
    std::vector<int> widths = ColumnsNeed();
    if (!m_pSource) return widths;
    for (const int field : fields) {
        const long measured = std::min<long>(m_pSource->GetClassCount(field), kMeasuredLines);
        for (long cls = 0; cls < measured; ++cls)
            for (size_t column = 0; column < widths.size(); ++column)
                widths[column] = std::max(
                    widths[column], MeasureText(ClassCellText(field, static_cast<int>(cls),
                                                              static_cast<long>(column))) +
                                        CellRoom(static_cast<long>(column)));
    }
    return widths;
}

std::string CQrTrendRptListView::ClassCellText(int field, int cls, long column) const {
    uint32_t count = 0;
    std::string text;
    {
        // The class's values are written with the document's settings too, whatever the caller is bound to.
        const CQrRunSettingsScope scope(m_settings);
        m_pSource->GetClassLine(field, cls, count, text);
    }
    switch (column) {
        case 0:
            return text;
        case 1:
            return QrOverviewPercentText(count, m_pSource->GetRecordCount(), m_settings.regional);
        case 2:
            return std::to_string(count);
        default:
            return {};
    }
}

// ---- graph pane ------------------------------------------------------------------------------------------

CQrTrendRptGraphView::CQrTrendRptGraphView(wxWindow* parent, CQrTrendRptSplitFrame* frame)
    : wxScrolled<wxPanel>(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                          wxTAB_TRAVERSAL | wxHSCROLL | wxVSCROLL),
      m_frame(frame) {
    using namespace qroverview;
    auto rect = [](const DesignRect& r) { return wxRect(r.x, r.y, r.width, r.height); };
    m_group = new wxStaticBox(this, kFrequencyGroup, Text(IDS_QR_FREQUENCY_GROUP),
                              rect(kGroupRect).GetPosition(), rect(kGroupRect).GetSize());
    m_hundred = new wxStaticText(this, wxID_ANY, "100%", wxPoint(12, kGraphRect.y));
    m_zero = new wxStaticText(
        this, wxID_ANY, "0",
        wxPoint(kGraphRect.x - 16, kGraphRect.y + static_cast<int>(kGraphRect.height * 0.45) - 8));
    m_marker = new wxStaticText(NewSlot(this, rect(kMarkerRect).GetPosition()), kReferenceMarker, "0.00");
    ShowInSlot(m_marker, false);
    m_statistics =
        new wxStaticText(NewSlot(this, rect(kStatisticsRect).GetPosition()), kStatistics, wxString(),
                         wxPoint(0, 0), rect(kStatisticsRect).GetSize(), wxST_NO_AUTORESIZE);
    ShowInSlot(m_statistics, true);
    m_tip = new wxStaticText(NewSlot(this, rect(kTipRect).GetPosition()), kTip, wxString(), wxPoint(0, 0),
                             rect(kTipRect).GetSize(), wxST_NO_AUTORESIZE);
    m_clickTip =
        new wxStaticText(NewSlot(this, rect(kClickTipRect).GetPosition()), kClickTip, Text(IDS_QR_CLICK_TIP),
                         wxPoint(0, 0), rect(kClickTipRect).GetSize(), wxST_NO_AUTORESIZE);
    ShowInSlot(m_tip, false);
    ShowInSlot(m_clickTip, false);
    m_sortLabel = new wxStaticText(this, wxID_ANY, " &Sort by ", rect(kSortLabelRect).GetPosition());
    m_sort = new wxChoice(this, kValueSort, rect(kSortRect).GetPosition(), wxSize(kSortRect.width, -1));
    for (const char* item : {"Value", "Number of Cases", "None "}) m_sort->Append(item);
    m_sort->SetSelection(m_nSortChoice);
    m_levelLabel = new wxStaticText(this, kLevelLabel, Text(IDS_QR_LEVEL_OF_UNIFORMITY) + ":",
                                    rect(kLevelLabelRect).GetPosition());
    m_level = new wxStaticText(this, kLevel, wxString(), rect(kLevelRect).GetPosition(),
                               rect(kLevelRect).GetSize(), wxST_NO_AUTORESIZE);
    m_rightEdge = new wxWindow(NewSlot(this, rect(kRightEdgeRect).GetPosition()), kRightEdge, wxPoint(0, 0),
                               rect(kRightEdgeRect).GetSize());
    ShowInSlot(m_rightEdge, false);
    // The reading notes' row stands below the pane in the window around it and does not scroll with the
    // pane: it shows whole at any height the pane is given.
    m_notesRow =
        new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    m_readingNotes = new wxButton(m_notesRow, kReadingNotes, "Reading &Notes...");
    m_emptied = new wxStaticText(m_notesRow, kEmptied, wxString());
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_readingNotes, 0, wxALIGN_CENTER_VERTICAL | wxALL, kNotesRowGap);
    row->Add(m_emptied, 1, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, kNotesRowGap);
    m_notesRow->SetSizer(row);
    m_notesRow->Hide();
    m_readingNotes->Hide();
    m_emptied->Hide();
    m_notesRow->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (m_notesRow->GetClientSize().x != m_notesWrappedFor) LayoutNotesRow();
    });
    // Right after a new font the button still measures in the old one: once it has its new width, the line
    // beside it is broken again for the width left (and measured by GTK in the font it now shows).
    m_readingNotes->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (m_notesButtonWidth < 0 || m_readingNotes->GetSize().x == m_notesButtonWidth) return;
        CallAfter([this] {
            if (m_notesRow->IsShown() && m_readingNotes->GetSize().x != m_notesButtonWidth) LayoutNotesRow();
        });
    });
    // The slots and the notes' row are the pane's background for the mouse and its menu.
    for (wxWindow* window : {static_cast<wxWindow*>(m_marker), static_cast<wxWindow*>(m_statistics),
                             static_cast<wxWindow*>(m_tip), static_cast<wxWindow*>(m_clickTip), m_rightEdge,
                             static_cast<wxWindow*>(m_readingNotes)}) {
        window->GetParent()->Bind(wxEVT_MOTION, &CQrTrendRptGraphView::OnMouseMove, this);
        QrBindReportPaneMenu(window->GetParent(), [] { return qroverview::kGraphHelp; });
    }
    m_readingNotes->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowReadingNotes(); });
    m_graph = new CQrTrendRptGraphWnd(this, rect(kGraphRect));
    SetScrollRate(10, 10);
    SetVirtualSize(kDesignScrollWidth, kDesignScrollHeight);
    m_sort->Bind(wxEVT_CHOICE, &CQrTrendRptGraphView::OnSortChange, this);
    Bind(wxEVT_SIZE, &CQrTrendRptGraphView::OnSize, this);
    Bind(wxEVT_MOTION, &CQrTrendRptGraphView::OnMouseMove, this);
    QrBindReportPaneMenu(this, [] { return kGraphHelp; });
}

void CQrTrendRptGraphView::SetSortChoice(int choice) {
    if (choice < 0 || choice > 2) return;
    m_nSortChoice = choice;
    m_sort->SetSelection(choice);
}

void CQrTrendRptGraphView::RefreshField() {
    const CQrOverviewSource& source = m_frame->Source();
    const int field = m_frame->GetCurrentField();
    m_level->SetLabel(wxString::Format("%d", m_frame->GetCurrentLevel()));
    m_statistics->SetLabel(wxString::FromUTF8(QrOverviewStatisticsText(source, field)));
    const double reference = source.GetReferenceLevel();
    if (reference >= 0.1 && reference <= 0.9) {
        m_marker->SetLabel(wxString());
        m_marker->Show();
        PlaceInSlot(
            m_marker,
            wxRect(Scrolled(this, kGraphRect.x - 40,
                            kGraphRect.y + static_cast<int>(kGraphRect.height * 0.45 * (1 - reference))),
                   m_marker->GetBestSize()));
    } else {
        ShowInSlot(m_marker, false);
    }
    RefreshReadingNotes(field);
    m_sorter.SortValues(source, field, {m_nSortChoice + qroverview::kKeyValue});
    // A new run may have changed the field's classes: the graph reads them again.
    m_graph->Data().Reset();
    HideTips();
    LayoutGraph();
    m_graph->Show();
    m_graph->Refresh();
}

void CQrTrendRptGraphView::LayoutGraph() {
    if (!m_graph) return;
    const int extra = std::max(0, GetClientSize().x - kRightEdgeRect.Right());
    int x = 0;
    const bool changes = m_graph->FitWidth(extra, kWidthMargin, x);
    m_bLayoutAllowed = false;
    SetVirtualSize(kDesignScrollWidth + x, kDesignScrollHeight);
    m_bLayoutAllowed = true;
    if (changes) MoveControls(x);
    FitControlsToTexts();
}

void CQrTrendRptGraphView::FitControlsToTexts() {
    using namespace qroverview;
    constexpr int kGap = 4;
    const auto bestOf = [](wxWindow* window) {
        window->InvalidateBestSize();
        return window->GetBestSize();
    };
    // The graph below the group's caption and right of the "100%" scale label, within the group.
    const wxRect group = m_group->GetRect();
    const int captionHeight = m_group->GetTextExtent(m_group->GetLabel()).y;
    const wxSize hundred = bestOf(m_hundred);
    const wxRect design(Scrolled(this, kGraphRect.x, kGraphRect.y),
                        wxSize(std::max(1, kGraphRect.width + m_nExtra), kGraphRect.height));
    const int left = std::max(design.x, group.x + kGap + hundred.x + kGap);
    const int top = std::max(design.y, group.y + captionHeight + kGap);
    const wxRect graph(left, top, std::max(1, design.GetRight() + 1 - left),
                       std::max(1, design.GetBottom() + 1 - top));
    if (graph != m_graph->GetRect()) m_graph->SetRect(graph);
    m_hundred->SetSize(wxRect(wxPoint(group.x + kGap, top), hundred));
    const wxSize zero = bestOf(m_zero);
    m_zero->SetSize(wxRect(wxPoint(left - kGap - zero.x, m_zero->GetPosition().y), zero));
    // The sort choice right of its caption, both on one line.
    const wxSize sortLabel = bestOf(m_sortLabel);
    const wxPoint sortAt = Scrolled(this, kSortLabelRect.x, kSortLabelRect.y);
    const wxSize choice = m_sort->GetSize();
    const int rowHeight = std::max(sortLabel.y, choice.y);
    m_sortLabel->SetSize(wxRect(wxPoint(sortAt.x, sortAt.y + (rowHeight - sortLabel.y) / 2), sortLabel));
    const wxPoint designChoice = Scrolled(this, kSortRect.x, kSortRect.y);
    m_sort->Move(std::max(designChoice.x, sortAt.x + sortLabel.x + kGap),
                 sortAt.y + (rowHeight - choice.y) / 2);
    // The uniformity caption ends before the count it names (it grows to the left).
    const wxSize levelLabel = bestOf(m_levelLabel);
    const wxPoint levelAt = Scrolled(this, kLevelRect.x + m_nExtra, kLevelRect.y);
    const wxPoint labelAt = Scrolled(this, kLevelLabelRect.x + m_nExtra, kLevelLabelRect.y);
    const int labelX = std::min(labelAt.x, levelAt.x - kGap - levelLabel.x);
    m_levelLabel->SetSize(wxRect(wxPoint(labelX, labelAt.y), levelLabel));
    const int levelHeight = std::max(m_level->GetSize().y, m_level->GetTextExtent("0").y);
    m_level->SetSize(wxRect(levelAt, wxSize(m_level->GetSize().x, levelHeight)));
}

void CQrTrendRptGraphView::LayoutNotesRow() {
    wxWindow* column = GetParent();
    const wxSize least = GetMinSize();
    if (!m_notesRow->IsShown()) {
        column->SetMinSize(least);
        column->Layout();
        return;
    }
    // The field's line beside the button, broken into lines where the row is narrower than it.
    m_notesWrappedFor = m_notesRow->GetClientSize().x;
    m_readingNotes->InvalidateBestSize();
    m_notesButtonWidth = m_readingNotes->GetEffectiveMinSize().x;  // (the width the row gives it)
    const int width = std::max(kNotesLeastWidth, m_notesWrappedFor - m_notesButtonWidth - 3 * kNotesRowGap);
    m_emptied->SetLabel(m_emptiedLine);
    if (m_emptied->GetTextExtent(m_emptiedLine).x > width) m_emptied->Wrap(width);
    // Measured line by line (LinesExtent), with the room GTK keeps beside a label's text.
    const wxSize lines = LinesExtent(*m_emptied, m_emptied->GetLabel()) + wxSize(2, 0);
    m_emptied->SetMinSize(wxDefaultSize);
    m_emptied->InvalidateBestSize();
    const wxSize best = m_emptied->GetBestSize();
    m_emptied->SetMinSize(wxSize(std::min(std::max(best.x, lines.x), width), std::max(best.y, lines.y)));
    // The pane keeps the room its scroll bars need above the row.
    const int row = m_notesRow->GetSizer()->CalcMin().y;
    column->SetMinSize(wxSize(least.x, least.y + row));
    // (The row lays out its line again where its own size stays.)
    m_notesRow->Layout();
    column->Layout();
}

void CQrTrendRptGraphView::RefreshReadingNotes(int field) {
    CQrDocumentBase* doc = m_frame->GetQrDocument();
    const QrReadingNotes* notes = nullptr;
    // The notes the document's last reading collected (the source is not read again here).
    if (doc) notes = &QrDocumentReadingNotes(doc->Core());
    const bool shown = notes && !notes->Empty();
    const bool changed = shown != m_notesRow->IsShown();
    m_notesRow->Show(shown);
    m_readingNotes->Show(shown);
    m_emptied->Show(shown && !notes->emptied.empty());
    if (!shown) {
        if (changed) LayoutNotesRow();
        return;
    }
    // The field's values read as empty: their count and the first of them.
    const std::string name = m_frame->Source().GetFieldName(field);
    const size_t count = notes->CountOf(name);
    std::string text = "No value of this field was read as empty.";
    if (count > 0) {
        const QrEmptiedValue first =
            *std::find_if(notes->emptied.begin(), notes->emptied.end(),
                          [&](const QrEmptiedValue& value) { return value.field == name; });
        text = count == 1
                   ? std::string("1 value of this field was read as empty, in record ")
                   : std::to_string(count) + " values of this field were read as empty, the first in record ";
        text += std::to_string(first.record) + ": \"" + std::string(first.value) + "\".";
    }
    m_emptiedLine = wxString::FromUTF8(text);
    m_notesWrappedFor = -1;
    LayoutNotesRow();
}

void CQrTrendRptGraphView::ShowReadingNotes() {
    CQrDocumentBase* doc = m_frame->GetQrDocument();
    if (!doc) return;
    CQrReadingNotesDlg dialog(this, QrDocumentReadingNotes(doc->Core()),
                              m_frame->Source().GetFieldName(m_frame->GetCurrentField()), qroverview::kGraphHelp);
    dialog.ShowModal();
}

void CQrTrendRptGraphView::MoveControls(int x) {
    m_nExtra = x;
    PlaceInSlot(m_rightEdge,
                wxRect(Scrolled(this, kRightEdgeRect.x + x, kRightEdgeRect.y), m_rightEdge->GetSize()));
    m_group->SetSize(
        wxRect(Scrolled(this, kGroupRect.x, kGroupRect.y), wxSize(kGroupRect.width + x, kGroupRect.height)));
    m_levelLabel->Move(Scrolled(this, kLevelLabelRect.x + x, kLevelLabelRect.y));
    m_level->Move(Scrolled(this, kLevelRect.x + x, kLevelRect.y));
    m_graph->SetRect(wxRect(Scrolled(this, kGraphRect.x, kGraphRect.y),
                            wxSize(std::max(1, kGraphRect.width + x), kGraphRect.height)));
    wxScrolled<wxPanel>::Refresh();
    m_level->Refresh();
}

void CQrTrendRptGraphView::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (m_graph && m_bLayoutAllowed) LayoutGraph();
}

void CQrTrendRptGraphView::ShowValueTip(int bar) {
    ShowInSlot(m_clickTip, true);
    ShowInSlot(m_statistics, false);
    m_tip->SetLabel(wxString::FromUTF8(QrOverviewBarTip(bar)));
    ShowInSlot(m_tip, true);
}

void CQrTrendRptGraphView::HideTips() {
    ShowInSlot(m_tip, false);
    ShowInSlot(m_clickTip, false);
    m_tip->SetLabel(wxString());
    ShowInSlot(m_statistics, true);
}

void CQrTrendRptGraphView::OnGraphClick(int bar) {
    ShowInSlot(m_tip, false);
    ShowInSlot(m_clickTip, false);
    m_tip->SetLabel(wxString());
    m_frame->SelectListLine(bar);
}

void CQrTrendRptGraphView::OnMouseMove(wxMouseEvent& event) {
    event.Skip();
    if (m_tip->IsShown() || m_clickTip->IsShown()) HideTips();
}

void CQrTrendRptGraphView::OnSortChange(wxCommandEvent&) {
    const int choice = m_sort->GetSelection();
    if (choice == wxNOT_FOUND || choice == m_nSortChoice) return;
    m_nSortChoice = choice;
    if (CQrDocumentBase* doc = m_frame->GetQrDocument())
        QrShowOverviewReport(*doc, m_frame->GetCurrentField());
}

// ---- index pane ------------------------------------------------------------------------------------------

CQrTrendRptIndexPane::CQrTrendRptIndexPane(wxWindow* parent, CQrTrendRptSplitFrame* frame)
    : wxScrolled<wxPanel>(parent, wxID_ANY), m_frame(frame) {
    using namespace qroverview;
    auto* group =
        new wxStaticBoxSizer(new wxStaticBox(this, kFieldGroup, Text(IDS_QR_FIELD_GROUP)), wxVERTICAL);
    wxWindow* box = group->GetStaticBox();
    auto* fieldRow = new wxBoxSizer(wxHORIZONTAL);
    fieldRow->Add(new wxStaticText(box, wxID_ANY, "&Field :"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_fields = new wxOwnerDrawnComboBox(box, kFieldCombo, wxString(), wxDefaultPosition, wxSize(200, -1), 0,
                                        nullptr, wxCB_READONLY);
    fieldRow->Add(m_fields, 1, wxALIGN_CENTER_VERTICAL);
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    const struct {
        int id;
        const char* caption;
        bool focusImage;
    } buttons[] = {{kFirst, "|<", false}, {kBack, "<<", true}, {kOn, ">>", true}, {kLast, ">|", false}};
    for (size_t i = 0; i < 4; ++i) {
        auto* button = new wxBitmapButton(box, buttons[i].id, StepButtonImage(buttons[i].caption, 'U'));
        button->SetBitmapPressed(StepButtonImage(buttons[i].caption, 'D'));
        if (buttons[i].focusImage) button->SetBitmapFocus(StepButtonImage(buttons[i].caption, 'F'));
        button->SetBitmapDisabled(StepButtonImage(buttons[i].caption, 'X'));
        button->SetName(buttons[i].caption);
        button->SetToolTip(buttons[i].caption);
        button->Bind(wxEVT_BUTTON, &CQrTrendRptIndexPane::OnStep, this);
        buttonRow->Add(button, 0, wxRIGHT, 4);
        m_buttons[i] = button;
    }
    auto* sortRow = new wxBoxSizer(wxHORIZONTAL);
    m_sortRow = sortRow;
    sortRow->Add(new wxStaticText(box, wxID_ANY, "&Sort by :"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_sort = new wxChoice(box, kFieldSort);
    for (const char* item : {"Field Name", "Field Number", "Level of Uniformity"}) m_sort->Append(item);
    sortRow->Add(m_sort, 1, wxALIGN_CENTER_VERTICAL);
    m_group = group;
    m_topRow = new wxBoxSizer(wxHORIZONTAL);
    m_topRow->Add(fieldRow, 1, wxALIGN_CENTER_VERTICAL);
    m_buttonRow = buttonRow;
    group->Add(m_topRow, 0, wxEXPAND | wxALL, 6);
    group->Add(buttonRow, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 6);
    group->Add(sortRow, 0, wxEXPAND | wxALL, 6);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(group, 0, wxALL, kIndexPaneMargin);
    SetSizer(sizer);
    SetSize(ControlsSize());
    SetScrollRate(0, 8);
    m_fields->Bind(wxEVT_COMBOBOX, &CQrTrendRptIndexPane::OnSelectField, this);
    m_sort->Bind(wxEVT_CHOICE, &CQrTrendRptIndexPane::OnSortChange, this);

    QrBindReportPaneMenu(this, [] { return kIndexHelp; });
    m_sort->SetSelection(m_model.GetSortChoice());
    m_model.Resort(m_frame->Source());
    m_model.SetPosition(0);
    FillFieldCombo();
}

bool CQrTrendRptIndexPane::IsSortRowStacked() const {
    return m_sortRow->GetOrientation() == wxVERTICAL;
}

void CQrTrendRptIndexPane::SetSortRowLayout(bool stacked) {
    m_sortRow->SetOrientation(stacked ? wxVERTICAL : wxHORIZONTAL);
    // The caption's gap goes below it when stacked, else to its right.
    m_sortRow->GetItem(static_cast<size_t>(0))
        ->SetFlag(stacked ? wxBOTTOM : wxALIGN_CENTER_VERTICAL | wxRIGHT);
}

int CQrTrendRptIndexPane::LeastHeight(bool stacked) {
    const bool was = IsSortRowStacked();
    SetSortRowLayout(stacked);
    const int height = GetSizer()->CalcMin().y;
    SetSortRowLayout(was);
    return height;
}

bool CQrTrendRptIndexPane::StackSortRow(bool stacked) {
    if (stacked == IsSortRowStacked()) return false;
    SetSortRowLayout(stacked);
    // (The least height follows: a caption back beside its choice leaves no empty band under the box.)
    KeepLeastSize();
    InvalidateBestSize();
    Layout();
    return true;
}

void CQrTrendRptIndexPane::MoveButtonRow(bool beside) {
    if (beside) {
        m_group->Detach(m_buttonRow);
        m_topRow->Add(m_buttonRow, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 12);
    } else {
        m_topRow->Detach(m_buttonRow);
        m_group->Insert(1, m_buttonRow, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 6);
    }
}

bool CQrTrendRptIndexPane::PutButtonsBesideField(bool beside) {
    if (beside == AreButtonsBesideField()) return false;
    MoveButtonRow(beside);
    KeepLeastSize();
    InvalidateBestSize();
    Layout();
    return true;
}

bool CQrTrendRptIndexPane::AreButtonsBesideField() const {
    return m_topRow->GetItem(m_buttonRow) != nullptr;
}

int CQrTrendRptIndexPane::LeastWidth(bool stacked) {
    const bool was = IsSortRowStacked();
    m_sortRow->SetOrientation(stacked ? wxVERTICAL : wxHORIZONTAL);
    // The group box's sizer also asks the box for its best size, which is the extent of the controls as
    // they are placed now (wider than they need where they were stretched, or laid out side by side): the
    // rows and the box's caption are measured instead.
    wxStaticBox* box = m_group->GetStaticBox();
    int top = 0, side = 0;
    box->GetBordersForSizer(&top, &side);
    const int rows = m_group->wxBoxSizer::CalcMin().x + 2 * side;
    const int caption = box->GetTextExtent(wxControl::RemoveMnemonics(box->GetLabel())).x + 4 * side;
    const int around = GetSizer()->GetMinSize().x - m_group->CalcMin().x;
    m_sortRow->SetOrientation(was ? wxVERTICAL : wxHORIZONTAL);
    return around + std::max(rows, caption);
}

void CQrTrendRptIndexPane::KeepLeastSize() {
    // (Measured from the rows: the sizer's own least size counts the group box as wide as its controls lie
    // now.)
    SetMinSize(wxSize(std::min(LeastWidth(false), LeastWidth(true)), GetSizer()->GetMinSize().y));
}

wxSize CQrTrendRptIndexPane::ControlsSize() {
    return GetSizer()->GetMinSize();
}

bool CQrTrendRptIndexPane::Layout() {
    if (!GetSizer()) return wxScrolled<wxPanel>::Layout();
    const wxSize client = GetClientSize();
    GetSizer()->SetDimension(CalcScrolledPosition(wxPoint(0, 0)),
                             wxSize(client.x, std::max(client.y, ControlsSize().y)));
    return true;
}

wxSize CQrTrendRptIndexPane::DoGetBestSize() const {
    if (!GetSizer()) return wxScrolled<wxPanel>::DoGetBestSize();
    const wxSize controls = GetSizer()->GetMinSize();
    return wxSize(GetMinSize().x > 0 ? GetMinSize().x : controls.x, controls.y);
}

int CQrTrendRptIndexPane::LeastWidthBesideList(bool mayStack) {
    // Measured in that layout (the sizers only: nothing is moved on the screen).
    const bool beside = AreButtonsBesideField();
    if (beside) MoveButtonRow(false);
    const int width = mayStack ? std::min(LeastWidth(false), LeastWidth(true)) : LeastWidth(false);
    if (beside) MoveButtonRow(true);
    return width;
}

int CQrTrendRptIndexPane::LeastHeightBesideList(bool stacked) {
    const bool beside = AreButtonsBesideField();
    if (beside) MoveButtonRow(false);
    const int height = LeastHeight(stacked);
    if (beside) MoveButtonRow(true);
    return height;
}

wxBitmapButton* CQrTrendRptIndexPane::Button(int id) const {
    for (wxBitmapButton* button : m_buttons)
        if (button && button->GetId() == id) return button;
    return nullptr;
}

void CQrTrendRptIndexPane::ResortFields() {
    m_model.Resort(m_frame->Source());
}

void CQrTrendRptIndexPane::FillFieldCombo() {
    const CQrOverviewSource& source = m_frame->Source();
    wxArrayString names;
    for (const int field : m_model.Sorter().Items())
        names.Add(wxString::FromUTF8(source.GetFieldName(field)));
    m_fields->Clear();
    if (!names.empty()) m_fields->Append(names);
    if (m_model.GetPosition() < m_model.GetCount()) m_fields->SetSelection(m_model.GetPosition());
    m_sort->SetSelection(m_model.GetSortChoice());
    EnableButtons();
}

void CQrTrendRptIndexPane::EnableButtons() {
    using namespace qroverview;
    Button(kBack)->Enable(m_model.CanStepBack());
    Button(kFirst)->Enable(m_model.CanStepBack());
    Button(kOn)->Enable(m_model.CanStepOn());
    Button(kLast)->Enable(m_model.CanStepOn());
}

bool CQrTrendRptIndexPane::ShowCurrentField() {
    const int field = m_model.GetCurrentField();
    if (field < 0 || field >= m_frame->Source().GetFieldCount()) return false;
    if (m_model.GetPosition() < m_model.GetCount() && m_fields->GetSelection() != m_model.GetPosition())
        m_fields->SetSelection(m_model.GetPosition());
    m_frame->RefreshGraph();
    return true;
}

void CQrTrendRptIndexPane::SetPosition(int i) {
    if (m_model.SetPosition(i)) {
        if (CQrDocumentBase* doc = m_frame->GetQrDocument())
            QrShowOverviewReport(*doc, m_model.GetCurrentField());
    }
    EnableButtons();
}

void CQrTrendRptIndexPane::OnStep(wxCommandEvent& event) {
    using namespace qroverview;
    switch (event.GetId()) {
        case kBack:
            SetPosition(m_model.GetPosition() - 1);
            break;
        case kOn:
            SetPosition(m_model.GetPosition() + 1);
            break;
        case kFirst:
            SetPosition(0);
            break;
        case kLast:
            SetPosition(m_model.GetCount() - 1);
            break;
        default:
            break;
    }
}

void CQrTrendRptIndexPane::OnSelectField(wxCommandEvent&) {
    const int selection = m_fields->GetSelection();
    if (selection == wxNOT_FOUND) return;
    const int field = m_model.Sorter().GetItem(selection);
    if (field == m_model.GetCurrentField()) return;
    SetPosition(m_model.PositionOf(field));
}

void CQrTrendRptIndexPane::OnSortChange(wxCommandEvent&) {
    const int choice = m_sort->GetSelection();
    if (choice == wxNOT_FOUND || choice == m_model.GetSortChoice()) return;
    m_model.SetSortChoice(m_frame->Source(), choice);
    FillFieldCombo();
}

// ---- frame -----------------------------------------------------------------------------------------------

CQrTrendRptSplitFrame::CQrTrendRptSplitFrame(CQrDocumentBase* doc, wxView* view, wxMDIParentFrame* parent)
    : CQrChildFrame(doc, view, parent, QrLoadString(IDS_QR_OVERVIEW)),
      m_doc(doc),
      m_source(std::make_unique<CQrContextOverviewSource>(doc->Core().GetContext())) {
    // The rule report's item command and the record navigation have nothing to do here.
    for (const int command : {qrcmd::kViewItem, qrcmd::kNavFirst, qrcmd::kNavLast, qrcmd::kNavNext,
                              qrcmd::kNavPrevious, qrcmd::kNavBack10, qrcmd::kNavForward10}) {
        Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(false); }, qrcmd::WxId(command));
        Bind(
            wxEVT_MENU, [](wxCommandEvent&) {}, qrcmd::WxId(command));
    }
    // Print writes the Overview (never the rule report) while both panes exist and nothing else prints.
    Bind(
        wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(QrCanPrintOverview(*this)); },
        qrcmd::WxId(qrcmd::kFilePrint));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { QrPrintOverview(*this); }, qrcmd::WxId(qrcmd::kFilePrint));
    // The panes are sized once the window has its first size; a later size shares out the upper row again.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (!m_outer) return;
        if (!m_bSized) {
            m_bSized = true;
            CallAfter([this] { ApplyPaneSizes(); });
        } else {
            CallAfter([this] { FitListPane(); });
        }
    });
}

bool CQrTrendRptSplitFrame::OnCreateClient(const wxSize& client) {
    m_outer = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, client, wxSP_3D | wxSP_LIVE_UPDATE);
    m_inner = new wxSplitterWindow(m_outer, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxSP_3D | wxSP_LIVE_UPDATE | wxBORDER_SUNKEN);
    m_list = new CQrTrendRptListView(m_inner, wxID_ANY);
    // The graph pane with the reading notes' row below it, which does not scroll with the pane.
    auto* column = new wxPanel(m_outer, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    m_graph = new CQrTrendRptGraphView(column, this);
    m_index = new CQrTrendRptIndexPane(m_inner, this);
    if (!m_list || !m_graph || !m_index) return false;
    auto* rows = new wxBoxSizer(wxVERTICAL);
    rows->Add(m_graph, 1, wxEXPAND);
    rows->Add(m_graph->NotesRow(), 0, wxEXPAND);
    column->SetSizer(rows);
    // No pane is made lower or narrower than its scroll bars need, whoever moves a sash (a smaller window,
    // a zoom's new sizes).
    const int leastScrolled = QrLeastScrolledLength(this);
    for (wxSplitterWindow* splitter : {m_outer, m_inner}) {
        splitter->SetMinimumPaneSize(leastScrolled);
        // A drag never removes a pane.
        splitter->Bind(wxEVT_SPLITTER_DOUBLECLICKED, [](wxSplitterEvent& event) { event.Veto(); });
    }
    for (wxWindow* pane : {static_cast<wxWindow*>(m_list), static_cast<wxWindow*>(m_graph)})
        pane->SetMinSize(wxSize(leastScrolled, leastScrolled) + pane->GetWindowBorderSize());
    column->SetMinSize(m_graph->GetMinSize());
    const wxSize index = m_index->ControlsSize();
    m_inner->SplitVertically(m_index, m_list, index.x + kIndexPaneRoom);
    m_outer->SplitHorizontally(m_inner, column, index.y);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_outer, 1, wxEXPAND);
    SetSizer(sizer);
    return true;
}

void CQrTrendRptSplitFrame::ApplyPaneSizes() {
    if (!m_outer || !m_inner || !m_index) return;
    m_outer->SetSashPosition(UpperRowHeight());
    FitListPane();
}

int CQrTrendRptSplitFrame::UpperRowHeight() {
    // Beside the list: the index pane's controls within the row's border (a pane lower than its controls
    // scrolls, and then scrolls again to a step button the user clicks, moving it from under the pointer).
    if (!IsIndexAboveList()) return IndexPaneHeight() + (m_inner->GetSize().y - m_inner->GetClientSize().y);
    // Above the list: the list's title line and up to three of its lines below the index pane (the graph
    // keeps the rest).
    const int index = IndexPaneHeight();
    constexpr long kLinesShown = 3;
    wxRect line;
    const int lineHeight = m_list->GetItemCount() > 0 && m_list->GetItemRect(0, line)
                               ? line.height
                               : m_list->GetCharHeight() + 8;
    const int title = std::max(0, m_list->GetClientSize().y - m_list->RowsWindow()->GetClientSize().y);
    const long lines = std::clamp<long>(m_list->GetItemCount(), 1, kLinesShown);
    const int list = (m_list->GetSize().y - m_list->GetClientSize().y) + title +
                     static_cast<int>(lines) * lineHeight +
                     wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
    return index + m_inner->GetSashSize() + list;
}

int CQrTrendRptSplitFrame::IndexPaneHeight() {
    // (Measured from its controls: the pane's best size may still be that of its former layout.)
    return m_index->ControlsSize().y;
}

bool CQrTrendRptSplitFrame::StackedSortRowFits() {
    // The upper row's room: the graph below keeps the height its scroll bars need; the margin below the
    // group box may go. (Where the pane lacks the room either way, the caption may go above its choice.)
    const int border = m_inner->GetSize().y - m_inner->GetClientSize().y;
    // (The graph's least height: the graph pane's with the reading notes' row below it.)
    const int graph = m_graph->GetParent()->GetMinSize().y;
    const int room = m_outer->GetClientSize().y - m_outer->GetSashSize() -
                     std::max(m_outer->GetMinimumPaneSize(), graph) + kIndexPaneMargin;
    return m_index->LeastHeightBesideList(true) + border <= room ||
           m_index->LeastHeightBesideList(false) + border > room;
}

bool CQrTrendRptSplitFrame::IsIndexAboveList() const {
    return m_inner && m_inner->GetSplitMode() == wxSPLIT_HORIZONTAL;
}

int CQrTrendRptSplitFrame::ListWidthForLayout() {
    const std::pair key{m_list->GetCharHeight(), m_index->GetCharHeight()};
    if (const auto known = m_listWidths.find(key); known != m_listWidths.end()) return known->second;
    std::vector<int> fields;
    const CQrOverviewIndexModel& order = m_index->Model();
    for (int i = 0; i < order.GetCount(); ++i) fields.push_back(order.Sorter().GetItem(i));
    // The columns with the list's border and a vertical bar (whether one shows depends on the list's height,
    // which the layout sets).
    int width =
        m_list->GetSize().x - m_list->GetClientSize().x + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    for (const int column : m_list->ColumnsNeedOf(fields)) width += column;
    // (A list not yet filled has no lines to measure.)
    if (m_list->GetItemCount() > 0) m_listWidths.emplace(key, width);
    return width;
}

void CQrTrendRptSplitFrame::FitListPane() {
    if (!m_outer || !m_inner || !m_index || !m_list) return;
    const int row = m_inner->GetClientSize().x;
    const int columns = ListWidthForLayout();
    const bool mayStack = StackedSortRowFits();
    const int leastBeside = m_index->LeastWidthBesideList(mayStack);
    // The index pane goes above the list where the list beside it would not show all its columns, and
    // back beside it where there is room again.
    const bool above = leastBeside + m_inner->GetSashSize() + columns > row;
    if (above != IsIndexAboveList()) {
        m_inner->Unsplit();
        // Above the list the pane is low: the step buttons beside the field box.
        m_index->PutButtonsBesideField(above);
        m_index->StackSortRow(false);
        if (above)
            m_inner->SplitHorizontally(m_index, m_list, IndexPaneHeight());
        else
            m_inner->SplitVertically(m_index, m_list, m_index->LeastWidth(false) + kIndexPaneRoom);
        m_index->Show();
        m_list->Show();
        m_outer->SetSashPosition(UpperRowHeight());
    }
    if (above) {
        // The whole width for the controls: the caption beside its choice where they fit.
        if (m_index->LeastWidth(false) > row && m_index->PutButtonsBesideField(false))
            m_outer->SetSashPosition(UpperRowHeight());
        m_index->StackSortRow(m_index->LeastWidth(false) > row);
        const int index = IndexPaneHeight();
        if (index != m_inner->GetSashPosition()) m_inner->SetSashPosition(index);
        const int upper = UpperRowHeight();
        if (m_outer->GetSashPosition() < upper) m_outer->SetSashPosition(upper);
        m_list->FitColumnsToPane();
        return;
    }
    const int room = row - m_inner->GetSashSize();
    const int list = room - columns;
    const int beside = m_index->LeastWidth(false);
    // The caption goes above its choice only where the list needs the width that gives and the upper row
    // has the height that takes.
    if (m_index->StackSortRow(beside > list && m_index->LeastWidth(true) < beside && mayStack))
        m_outer->SetSashPosition(UpperRowHeight());
    // (The pane's best size is that of its controls as they lie now, wider where they were stretched.)
    m_index->KeepLeastSize();
    const int least = m_index->LeastWidth(m_index->IsSortRowStacked());
    const int sash = std::max(least, std::min(least + kIndexPaneRoom, list));
    if (sash != m_inner->GetSashPosition()) m_inner->SetSashPosition(sash);
}

void CQrTrendRptSplitFrame::ApplyZoom() {
    if (!m_index || !m_list || !m_graph) return;
    Freeze();
    ApplyZoomFontToChildren(m_index, true);
    m_index->FitInside();
    // (The graph pane and the reading notes' row below it.)
    ApplyZoomFontToChildren(m_graph->GetParent(), true);
    m_graph->Graph()->ApplyZoom();
    m_list->RelayoutForZoom();
    m_list->FitColumnsToPane();
    m_graph->LayoutNotesRow();
    ApplyPaneSizes();
    m_graph->LayoutGraph();
    Thaw();
    // The index pane's texts are measured again once the new font has taken (the main window queues that
    // after this): their least sizes follow the font both ways, and the panes follow the index pane.
    CallAfter([this] {
        CallAfter([this] {
            FitTextsNow(m_index);
            m_index->FitInside();
            ApplyPaneSizes();
            m_graph->LayoutGraph();
        });
    });
}

int CQrTrendRptSplitFrame::GetCurrentLevel() {
    return m_index ? m_index->Model().Sorter().GetFieldLevel(GetCurrentField()) : 0;
}

void CQrTrendRptSplitFrame::RefreshGraph() {
    if (m_graph) m_graph->RefreshField();
}

bool CQrTrendRptSplitFrame::FillList() {
    if (!m_list || !m_graph) return false;
    m_list->FillForField(*m_source, GetCurrentField(), m_graph->Sorter(),
                         m_doc->Core().GetContext().GetRunSettings().regional);
    // Another field's lines may need other widths.
    FitListPane();
    return true;
}

void CQrTrendRptSplitFrame::SelectListLine(int line) {
    if (m_list) m_list->SelectLine(line);
}

// ---- view and document operations ------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CQrTrendRptIndexView, CQrView);

bool CQrTrendRptIndexView::OnCreate(wxDocument* doc, long) {
    auto* qrDoc = wxDynamicCast(doc, CQrDocumentBase);
    wxMDIParentFrame* parent = QrReportMainFrame();
    if (!qrDoc || !parent) return false;
    auto* frame = new CQrTrendRptSplitFrame(qrDoc, this, parent);
    SetFrame(frame);
    if (!frame->OnCreateClient(QrGiveNewChildItsRoom(frame, parent))) return false;
    // The zoom in force now, whatever opened the window (a zoom switch later reaches it through ApplyZoom).
    frame->ApplyZoom();
    frame->Show(true);
    Activate(true);
    return true;
}

void CQrTrendRptIndexView::ApplyZoom(int) {
    if (CQrTrendRptSplitFrame* frame = GetSplitFrame()) frame->ApplyZoom();
}

CQrTrendRptSplitFrame* CQrTrendRptIndexView::GetSplitFrame() const {
    return dynamic_cast<CQrTrendRptSplitFrame*>(GetFrame());
}

void CQrTrendRptIndexView::ActivateView() {
    if (CQrTrendRptSplitFrame* frame = GetSplitFrame()) {
        frame->Show(true);
        frame->Activate();
    }
    Activate(true);
}

CQrTrendRptSplitFrame* QrFindOverviewFrame(const CQrDocumentBase& doc) {
    for (wxView* view : doc.GetViewsVector())
        if (auto* index = dynamic_cast<CQrTrendRptIndexView*>(view)) return index->GetSplitFrame();
    return nullptr;
}

bool QrShowOverviewReport(CQrDocumentBase& doc, int /*field*/) {
    CQrTrendRptSplitFrame* frame = QrFindOverviewFrame(doc);
    if (!frame && QrReportHost()) {
        QrReportHost()->OpenReportWindow(QrReportTemplate::Overview, &doc);
        frame = QrFindOverviewFrame(doc);
    }
    if (!frame || !frame->GetIndexPane()) return false;
    frame->GetIndexPane()->ShowCurrentField();
    if (!frame->FillList()) {
        wxBell();
        return false;
    }
    return true;
}

QrOverviewStep QrIssueOverview(CQrDocumentBase& doc) {
    const CQrContextOverviewSource source(doc.Core().GetContext());
    bool participating = false;
    for (int field = 0; field < source.GetFieldCount() && !participating; ++field)
        participating = source.GetClassCount(field) > 0;
    if (!participating) return QrOverviewStep::Skipped;
    // A window left from an earlier run takes the fields of this one, keeping the shown field.
    if (CQrTrendRptSplitFrame* frame = QrFindOverviewFrame(doc)) {
        frame->GetIndexPane()->ResortFields();
        frame->GetIndexPane()->FillFieldCombo();
    }
    if (!QrShowOverviewReport(doc, -1)) {
        ShowMessageById(IDS_QR_PRINTING_NOT_COMPLETED, MB_OK | MB_ICONEXCLAMATION, 0);
        return QrOverviewStep::Failed;
    }
    return QrOverviewStep::Shown;
}

CQrTrendRptSplitFrame* QrActiveOverviewFrame(CQrDocumentBase& doc) {
    wxDocManager* manager = doc.GetDocumentManager();
    auto* view = manager ? dynamic_cast<CQrTrendRptIndexView*>(manager->GetCurrentView()) : nullptr;
    return view && view->GetDocument() == &doc ? view->GetSplitFrame() : nullptr;
}

bool QrCanPrintOverview(const CQrTrendRptSplitFrame& frame) {
    const CQrDocumentBase* doc = frame.GetQrDocument();
    return doc && frame.GetIndexPane() && frame.GetGraphPane() &&
           doc->Core().GetContext().GetProgressDialog() == nullptr;
}

int QrPrintOverview(CQrTrendRptSplitFrame& frame) {
    if (!QrCanPrintOverview(frame)) return 0;
    CQrDocumentBase& doc = *frame.GetQrDocument();
    CQr2InputResult& context = doc.Core().GetContext();
    const CQrOverviewIndexModel& index = frame.GetIndexPane()->Model();
    const std::vector<int> fields = index.Sorter().Items();
    CQrTrendRptPrintDlg dialog(QrReportMainFrame(), doc.GetFilename().utf8_string(),
                               static_cast<int>(fields.size()), context.GetSubheading());
    dialog.SetServices(doc.Core().GetServices());
    dialog.SetReportFileRules(QrContextReportFileRules(context, doc.Core().GetPathName()));
    if (dialog.ShowModal() != wxID_OK) return 0;
    const QrPrintDialogValues values = dialog.Values();
    dialog.Hide();
    CQrWindowOverviewOutput output(doc, frame.Source());
    return output.Print(values, index.GetPosition(), fields, frame.GetValueSortChoice());
}
