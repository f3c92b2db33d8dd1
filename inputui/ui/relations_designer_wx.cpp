/*
 * Shows related tables as child windows on a scrolled canvas and draws the joins between their
 * fields as lines, which the user adds by dragging a row onto another table, selects with a click
 * and deletes. Joins are edited in m_index, filled from the model by BuildFrom and written back by
 * ApplyTo, so code that passes the model on applies first and rebuilds afterwards. Table windows
 * keep copies of the table's name and field rows, and report moves, resizing and scrolling through
 * TableWindowChanged so that the lines follow them. Window positions outlive a designer in the
 * shared QrRememberedTablePositions list, which ArrangeTables reads unless it is empty or a new
 * layout is forced.
 */
#include "inputui/ui/relations_designer_wx.h"

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>

#include "common/message_sink.h"
#include "common/ui/help_viewer.h"
#include "inputui/ui/database_relationships_sheet.h"

namespace {

constexpr unsigned kNoRelationshipSelected = 105;
const wxColour kBackground(192, 192, 192);

static const QrHelpContextRegistration kRelationsDesignerWxHelp({386});

}  // namespace

// ---- pictures of the field rows ---------------------------------------------------------------------

void QrDrawFieldImage(wxDC& dc, int image, const wxPoint& at) {
    // The extra row below the fields has no picture, so nothing is drawn and the dc keeps its font
    // and colours.
    if (image == kQrEmptyRowImage) return;
    // Images below 8 come in pairs: the even number gives the kind and the odd one adds the key
    // mark. Image 5 is kind 4 with a key; 8 and above take the grey "?" and no key.
    const int kind = image >= 8 ? 8 : image & ~1;
    const bool key = image < 8 && (image & 1) != 0;
    wxColour colour(128, 128, 128);
    wxString letter = "?";
    switch (kind) {
        case 0:
            colour = wxColour(40, 110, 200);
            letter = "a";
            break;
        case 2:
            colour = wxColour(30, 140, 60);
            letter = "#";
            break;
        case 4:
            colour = wxColour(150, 80, 160);
            letter = "b";
            break;
        case 6:
            colour = wxColour(200, 120, 20);
            letter = "d";
            break;
        default:
            break;
    }
    dc.SetPen(wxPen(colour));
    dc.SetBrush(wxBrush(colour));
    dc.DrawRoundedRectangle(at.x + 1, at.y + 2, 12, 12, 2);
    dc.SetTextForeground(*wxWHITE);
    wxFont font = dc.GetFont();
    font.SetPointSize(7);
    dc.SetFont(font);
    // The square starts at (1, 2) and is 12 wide and high, so its middle is (7, 8); half the
    // text's extent is taken off to centre the letter there.
    const wxSize extent = dc.GetTextExtent(letter);
    dc.DrawText(letter, at.x + 7 - extent.x / 2, at.y + 8 - extent.y / 2);
    if (key) {
        dc.SetPen(wxPen(wxColour(230, 190, 0), 2));
        dc.DrawLine(at.x + 10, at.y + 1, at.x + 15, at.y + 1);
        dc.DrawLine(at.x + 14, at.y + 1, at.x + 14, at.y + 5);
    }
}

// ---- table window ----------------------------------------------------------------------------------

CQrRelationsTableWnd::CQrRelationsTableWnd(CQrRelationsDesigner* designer, const CSqlRelatedTable& table)
    : wxWindow(designer, wxID_ANY, wxPoint(1, 1), wxSize(1, 1), wxBORDER_SIMPLE | wxCLIP_SIBLINGS),
      m_designer(designer),
      m_name(table.GetName()) {
    SetName(wxString::FromUTF8(m_name));
    // OnPaint fills the whole client area itself, so wx is told not to erase the background first,
    // which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // A title may be 40 pixels wider than the widest field name before it widens the window: a
    // title of 150 counts as 110, which a field name of 120 outweighs.
    int widest = GetTextExtent(wxString::FromUTF8(m_name)).x - 40;
    for (int f = 0; f < table.GetFieldCount(); ++f) {
        const CSqlRelatedField* field = table.GetField(f);
        // Rows are added in the model's field order, so a row number is also the field index that
        // CanDropOn, DropField and RemoveFieldRelations work with.
        m_rows.push_back({field->m_strName, QrFieldRowImage(field->m_nType, field->m_nKey != 0)});
        widest = std::max(widest, GetTextExtent(wxString::FromUTF8(field->m_strName)).x);
    }
    const QrSize size = QrTableWindowSize(widest, table.GetFieldCount(), 1);
    // The title strip comes on top of the rows' height.
    SetSize(size.width, size.height + kTitleHeight);
    Bind(wxEVT_PAINT, &CQrRelationsTableWnd::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CQrRelationsTableWnd::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CQrRelationsTableWnd::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CQrRelationsTableWnd::OnLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &CQrRelationsTableWnd::OnRightDown, this);
    Bind(wxEVT_MOUSEWHEEL, &CQrRelationsTableWnd::OnWheel, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CQrRelationsTableWnd::OnCaptureLost, this);
    // The row is the one OnRightDown stored in m_pressRow before it opened the menu. The range
    // test leaves out both -1 (no row hit) and the empty last row, which has no field.
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        if (event.GetId() == kQrCmdRemoveRelationship && m_pressRow >= 0 &&
            m_pressRow < static_cast<int>(m_rows.size()))
            m_designer->RemoveFieldRelations(this, m_pressRow);
        else if (event.GetId() == kQrCmdTableWhatsThis)
            GetHelpViewer().ShowTopic(this, 386);
    });
}

// Gives the row's top in client coordinates, or -1 for a row that does not exist. A row scrolled
// out above still gets a position: with m_firstRow at 3, row 2 lies one row height above the end
// of the title, so callers that need a visible point must limit it themselves.
int CQrRelationsTableWnd::RowTop(int row) const {
    if (row < 0 || row >= RowCount()) return -1;
    return kTitleHeight + (row - m_firstRow) * kRowHeight;
}

// The result can be the empty last row, which lies past the end of m_rows, so check it before
// indexing. The title test comes first because integer division rounds toward zero and would turn
// a point just above the rows into the first visible row.
int CQrRelationsTableWnd::RowAt(const wxPoint& point) const {
    if (point.y < kTitleHeight || point.x < 0 || point.x >= GetClientSize().x) return -1;
    const int row = m_firstRow + (point.y - kTitleHeight) / kRowHeight;
    return row < RowCount() ? row : -1;
}

// Returns the first row with exactly this text, or -1 when there is none; ConnectorOf uses it to
// tie a join to a row.
int CQrRelationsTableWnd::FindRow(const std::string& field) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].text == field) return static_cast<int>(i);
    return -1;
}

void CQrRelationsTableWnd::ScrollRows(int first) {
    const int visible = std::max(1, (GetClientSize().y - kTitleHeight) / kRowHeight);
    // The last page stays full: with 10 rows and 4 visible, a request for 8 becomes 6. When all
    // rows fit, the upper limit is zero or negative and the outer max gives 0.
    first = std::max(0, std::min(first, RowCount() - visible));
    if (first == m_firstRow) return;
    m_firstRow = first;
    Refresh();
    // The connectors end at rows, so scrolling moves their ends and the designer must repaint too.
    m_designer->TableWindowChanged();
}

void CQrRelationsTableWnd::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(GetFont());
    // The title strip.
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_ACTIVECAPTION)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, size.x, kTitleHeight);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_CAPTIONTEXT));
    dc.DrawText(wxString::FromUTF8(m_name), 3, (kTitleHeight - dc.GetCharHeight()) / 2);
    dc.SetClippingRegion(0, kTitleHeight, size.x, size.y - kTitleHeight);
    for (int row = m_firstRow; row < RowCount(); ++row) {
        const int top = RowTop(row);
        // Rows run downwards, so the first one that starts below the window ends the loop.
        if (top >= size.y) break;
        const bool field = row < static_cast<int>(m_rows.size());
        QrDrawFieldImage(dc, field ? m_rows[static_cast<size_t>(row)].image : kQrEmptyRowImage,
                         wxPoint(2, top));
        if (!field) continue;
        // QrDrawFieldImage leaves its small font and white text colour in the dc, so both are set
        // again for each field's name.
        dc.SetFont(GetFont());
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(wxString::FromUTF8(m_rows[static_cast<size_t>(row)].text), 20,
                    top + (kRowHeight - dc.GetCharHeight()) / 2);
    }
}

// Returns a set of edge bits, 0 when the point is inside the frame. A corner gives two bits, one
// for each direction. OnLeftDown asks this before it looks at the title, so the topmost
// kFrameWidth pixels of the title size the window instead of moving it.
int CQrRelationsTableWnd::FrameEdgesAt(const wxPoint& point) const {
    const wxSize size = GetClientSize();
    int edges = 0;
    if (point.x < kFrameWidth)
        edges |= kLeftEdge;
    else if (point.x >= size.x - kFrameWidth)
        edges |= kRightEdge;
    if (point.y < kFrameWidth)
        edges |= kTopEdge;
    else if (point.y >= size.y - kFrameWidth)
        edges |= kBottomEdge;
    return edges;
}

// The dragged edges follow the pointer; the window keeps room for its title and one row.
void CQrRelationsTableWnd::SizeByFrame() {
    // The movement is measured on the screen, since dragging the left or top edge shifts the
    // window's own coordinates. Each step starts again from the rectangle at the press, so
    // rounding and limits do not add up, and an edge stopped at the minimum meets the pointer
    // again when it comes back.
    const wxPoint moved = wxGetMousePosition() - m_pressScreen;
    const wxSize frame = GetSize() - GetClientSize();
    const int minWidth = 40 + frame.x;
    const int minHeight = kTitleHeight + kRowHeight + frame.y;
    wxRect r = m_pressRect;
    if (m_sizeEdges & kRightEdge) r.width = std::max(minWidth, m_pressRect.width + moved.x);
    if (m_sizeEdges & kBottomEdge) r.height = std::max(minHeight, m_pressRect.height + moved.y);
    // The right edge stays put, so x is worked out from the limited width. With x 100 and width
    // 200 at the press, a move of 30 gives width 170 and x 299 + 1 - 170 = 130. Adding the
    // movement to x directly would push the window along once the minimum width is reached. The
    // top edge works the same way.
    if (m_sizeEdges & kLeftEdge) {
        r.width = std::max(minWidth, m_pressRect.width - moved.x);
        r.x = m_pressRect.GetRight() + 1 - r.width;
    }
    if (m_sizeEdges & kTopEdge) {
        r.height = std::max(minHeight, m_pressRect.height - moved.y);
        r.y = m_pressRect.GetBottom() + 1 - r.height;
    }
    if (r == GetRect()) return;
    SetSize(r);
    // More rows may fit now: the first row is kept in range.
    const int visible = std::max(1, (GetClientSize().y - kTitleHeight) / kRowHeight);
    m_firstRow = std::max(0, std::min(m_firstRow, RowCount() - visible));
    Refresh();
    m_designer->TableWindowChanged();
}

// Decides what the press starts, in this order: sizing at the frame, moving by the title, or a
// possible drag of a row. Each of these captures the mouse, so motion and release still arrive
// here when the pointer leaves the window. A press that hits none of them captures nothing.
void CQrRelationsTableWnd::OnLeftDown(wxMouseEvent& event) {
    m_pressAt = event.GetPosition();
    if (const int edges = FrameEdgesAt(event.GetPosition())) {
        m_press = Press::Sizing;
        m_sizeEdges = edges;
        // Where the button went down, not where the pointer is once a busy program takes the press.
        m_pressScreen = ClientToScreen(event.GetPosition());
        m_pressRect = GetRect();
        CaptureMouse();
        return;
    }
    if (event.GetPosition().y < kTitleHeight) {
        m_press = Press::Title;
        CaptureMouse();
        return;
    }
    m_pressRow = RowAt(event.GetPosition());
    if (m_pressRow < 0) return;
    // The empty last row stands for the row above it.
    if (m_pressRow >= static_cast<int>(m_rows.size())) m_pressRow = static_cast<int>(m_rows.size()) - 1;
    // A table without fields gives -1 in the step above, and there is nothing to drag.
    if (m_pressRow < 0) return;
    m_press = Press::Row;
    CaptureMouse();
}

void CQrRelationsTableWnd::OnMotion(wxMouseEvent& event) {
    if (m_press == Press::Sizing) {
        SizeByFrame();
        return;
    }
    if (m_press == Press::None) {
        // Over the sizing frame the pointer shows the way the edge moves.
        const int edges = FrameEdgesAt(event.GetPosition());
        const bool horizontal = edges & (kLeftEdge | kRightEdge), vertical = edges & (kTopEdge | kBottomEdge);
        // The top left and bottom right corners share one diagonal cursor, the other two corners
        // the opposite one.
        const bool falling = edges == (kLeftEdge | kTopEdge) || edges == (kRightEdge | kBottomEdge);
        SetCursor(horizontal && vertical ? wxCursor(falling ? wxCURSOR_SIZENWSE : wxCURSOR_SIZENESW)
                  : horizontal           ? wxCursor(wxCURSOR_SIZEWE)
                  : vertical             ? wxCursor(wxCURSOR_SIZENS)
                                         : wxNullCursor);
        return;
    }
    if (m_press == Press::Title) {
        // The window moves along under the pointer, so m_pressAt stays as it was and the
        // difference is just the part not yet followed. Pressed at x 10 with the pointer now at
        // 14, the window moves by 4 and the pointer is at 10 again.
        const wxPoint delta = event.GetPosition() - m_pressAt;
        Move(GetPosition() + delta);
        m_designer->TableWindowChanged();
        return;
    }
    if (m_press == Press::Row) {
        const wxPoint delta = event.GetPosition() - m_pressAt;
        // Up to 3 pixels in either direction still count as a click; the fourth starts the drag.
        // Once dragging, going back to the start does not undo it.
        if (std::abs(delta.x) <= 3 && std::abs(delta.y) <= 3) return;
        m_press = Press::Dragging;
    }
    if (m_press != Press::Dragging) return;
    int row = -1;
    // With the mouse captured, positions come in this window's coordinates even over another
    // table, so they go through the screen to the designer's. The cursor uses CanDropOn, the same
    // test DropField makes at the release.
    const wxPoint at = m_designer->ScreenToClient(ClientToScreen(event.GetPosition()));
    const CQrRelationsTableWnd* target = m_designer->TableAt(at, row);
    const bool can = target && m_designer->CanDropOn(this, m_pressRow, target, row);
    SetCursor(wxCursor(can ? wxCURSOR_HAND : wxCURSOR_NO_ENTRY));
}

void CQrRelationsTableWnd::OnLeftUp(wxMouseEvent& event) {
    // The state is reset before anything else is done, and the copy decides how the gesture ends.
    // A Row press that never became a drag ends without any effect.
    const Press press = m_press;
    m_press = Press::None;
    // The release may be at a place no motion event reported, so the size is brought up to date
    // once more.
    if (press == Press::Sizing) SizeByFrame();
    // The capture may already be gone, and wx does not allow ReleaseMouse without it.
    if (HasCapture()) ReleaseMouse();
    SetCursor(wxNullCursor);
    if (press == Press::Dragging) {
        int row = -1;
        const wxPoint at = m_designer->ScreenToClient(ClientToScreen(event.GetPosition()));
        const CQrRelationsTableWnd* target = m_designer->TableAt(at, row);
        if (target) m_designer->DropField(this, m_pressRow, target, row);
    }
}

void CQrRelationsTableWnd::OnRightDown(wxMouseEvent& event) {
    // This must be set before PopupMenu, because the menu command reads it. A click on the title
    // stores -1, and then Remove Relationship does nothing.
    m_pressRow = RowAt(event.GetPosition());
    wxMenu menu;
    menu.Append(kQrCmdRemoveRelationship, "Remove Relationship");
    menu.Append(kQrCmdTableWhatsThis, "What's this?");
    PopupMenu(&menu, event.GetPosition());
}

void CQrRelationsTableWnd::OnWheel(wxMouseEvent& event) {
    // One notch is one row: a rotation equal to the delta gives 1, and turning the wheel up is
    // positive, so it lowers the first row. The max keeps a delta of 0 from dividing by zero.
    ScrollRows(m_firstRow - event.GetWheelRotation() / std::max(1, event.GetWheelDelta()));
}

// wx requires a window that captures the mouse to handle this event. The capture is already gone,
// so nothing is released, and an unfinished drag ends without a drop.
void CQrRelationsTableWnd::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_press = Press::None;
    SetCursor(wxNullCursor);
}

// ---- designer --------------------------------------------------------------------------------------

CQrRelationsDesigner::CQrRelationsDesigner(wxWindow* parent, CSqlRelatedTableList* model, bool fullScreen,
                                           int id)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize,
                       wxVSCROLL | wxHSCROLL | wxCLIP_CHILDREN | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE,
                       "Database Relationships"),
      m_model(model),
      m_fullScreen(fullScreen) {
    SetBackgroundColour(kBackground);
    SetScrollRate(10, 10);
    // Only the joins are loaded here; the table windows are made later by SyncTableWindows.
    // Remembered positions that do not match the model's tables are emptied, which makes
    // ArrangeTables compute a fresh layout instead of restoring them.
    if (m_model) {
        m_index.BuildFrom(*m_model);
        std::vector<std::string> names;
        for (int t = 0; t < m_model->GetTableCount(); ++t) names.push_back(m_model->GetTable(t)->GetName());
        if (!QrPositionsMatch(QrRememberedTablePositions(), names)) QrRememberedTablePositions().clear();
    }
    Bind(wxEVT_PAINT, &CQrRelationsDesigner::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CQrRelationsDesigner::OnLeftDown, this);
    Bind(wxEVT_RIGHT_DOWN, &CQrRelationsDesigner::OnRightDown, this);
    Bind(wxEVT_KEY_DOWN, &CQrRelationsDesigner::OnKeyDown, this);
    Bind(wxEVT_SIZE, &CQrRelationsDesigner::OnSize, this);
    Bind(wxEVT_MENU, &CQrRelationsDesigner::OnCommand, this);
}

// The table windows are children of this window, so wx destroys them; the pointers in m_tables do
// not own them.
CQrRelationsDesigner::~CQrRelationsDesigner() = default;

// An index outside the list clears the selection, stored as -1.
void CQrRelationsDesigner::Select(int join) {
    m_selected = join >= 0 && join < m_index.GetSize() ? join : -1;
    Refresh();
}

CQrRelationsTableWnd* CQrRelationsDesigner::FindTableWindow(const std::string& name) const {
    for (CQrRelationsTableWnd* window : m_tables)
        if (window->TableName() == name) return window;
    return nullptr;
}

// Windows keep no index of their own. It is looked up by name at each call, because choosing other
// tables can shift the indexes in the model.
int CQrRelationsDesigner::TableIndexOf(const CQrRelationsTableWnd* window) const {
    return window && m_model ? m_model->FindTableIndex(window->TableName()) : -1;
}

void CQrRelationsDesigner::AddTableWindow(const CSqlRelatedTable& table) {
    m_tables.push_back(new CQrRelationsTableWnd(this, table));
}

// Brings the table windows in line with the model's tables, matched by name. With ask the user
// picks the tables first, and a false result from the dialog returns before the joins or windows
// are touched. Without ask the joins are read anew from the model, so a caller must have applied
// its own to the model beforehand.
void CQrRelationsDesigner::SyncTableWindows(bool ask) {
    if (!m_model) return;
    if (ask) {
        std::vector<std::string> chosen;
        if (!QrRunTablesDialog(this, *m_model, chosen)) return;
        // Joins drawn so far reach the model first, so the choice keeps those among the chosen tables.
        m_index.ApplyTo(*m_model);
        m_model->SetSelectedTables(chosen);
        m_index.BuildFrom(*m_model);
        m_selected = -1;
        // The positions are saved before windows come and go, so that tables which stay can be put
        // back where they were.
        SavePositions();
    }
    wxBusyCursor wait;
    bool made = false;
    for (int t = 0; t < m_model->GetTableCount(); ++t) {
        if (FindTableWindow(m_model->GetTable(t)->GetName())) continue;
        AddTableWindow(*m_model->GetTable(t));
        made = true;
    }
    for (auto it = m_tables.begin(); it != m_tables.end();) {
        if (m_model->FindTable((*it)->TableName())) {
            ++it;
            continue;
        }
        (*it)->Destroy();
        // erase returns the next entry, so the iterator is advanced only for windows that are
        // kept.
        it = m_tables.erase(it);
    }
    if (ask) {
        // A new table has no remembered position, so adding one lays out all windows again. If
        // tables were only taken away, the others keep their places.
        ArrangeTables(made);
    } else {
        m_index.BuildFrom(*m_model);
        ArrangeTables(false);
    }
}

// Takes the joins from the given list but adds or removes no table windows; callers that may have
// different tables follow it with SyncTableWindows.
void CQrRelationsDesigner::ResetFromList(CSqlRelatedTableList* model) {
    m_model = model;
    if (!m_model) return;
    m_index.BuildFrom(*m_model);
    // The new list may be shorter, and a selection past its end would point at no join.
    if (m_selected >= m_index.GetSize()) m_selected = -1;
    ArrangeTables(false);
    if (m_index.GetSize() > 0) Refresh();
}

// Joins drawn since the last ApplyTo exist only in m_index, so they are written to the model
// before it is handed out. Without a model the result is null.
CSqlRelatedTableList* CQrRelationsDesigner::GetRelatedTableList() {
    if (m_model) m_index.ApplyTo(*m_model);
    return m_model;
}

// Replaces the shared list with the present places in unscrolled coordinates, so the scroll
// position does not matter: with the view scrolled down by 50, a window at y 20 is saved at 70.
// Right and bottom lie one past the last pixel.
void CQrRelationsDesigner::SavePositions() {
    std::vector<QrTablePosition>& positions = QrRememberedTablePositions();
    positions.clear();
    for (const CQrRelationsTableWnd* window : m_tables) {
        const wxPoint logical = CalcUnscrolledPosition(window->GetPosition());
        const wxSize size = window->GetSize();
        positions.push_back(
            {window->TableName(), logical.x, logical.y, logical.x + size.x, logical.y + size.y});
    }
}

void CQrRelationsDesigner::RestorePositions() {
    const std::vector<QrTablePosition>& positions = QrRememberedTablePositions();
    int left = 0;
    int top = 0;
    for (const QrTablePosition& p : positions) {
        // The minimum starts at 0, so windows shift only when one was left of or above the origin.
        // A saved left of -30 moves all of them 30 to the right, where scrolling can reach them,
        // and keeps their distances.
        left = std::min(left, p.left);
        top = std::min(top, p.top);
    }
    // At scroll position 0 the saved unscrolled coordinates equal client coordinates, which Move
    // expects.
    Scroll(0, 0);
    for (CQrRelationsTableWnd* window : m_tables) {
        for (const QrTablePosition& p : positions) {
            if (p.name != window->TableName()) continue;
            window->Move(p.left - left, p.top - top);
            window->Show();
            window->Refresh();
        }
    }
    UpdateExtent();
}

// Lays the windows out anew when forced or when nothing is remembered; otherwise puts them back.
// Either way the view ends at the top left. Sizes are left alone in both cases.
void CQrRelationsDesigner::ArrangeTables(bool force) {
    if (QrRememberedTablePositions().empty() || force) {
        std::vector<QrSize> sizes;
        for (const CQrRelationsTableWnd* window : m_tables)
            sizes.push_back({window->GetSize().x, window->GetSize().y});
        std::vector<int> order;
        std::vector<QrPoint> positions;
        QrArrangeTables(sizes, GetClientSize().x, order, positions);
        Scroll(0, 0);
        std::vector<CQrRelationsTableWnd*> sorted;
        for (size_t i = 0; i < order.size(); ++i) {
            // order holds indexes into m_tables and positions runs parallel to order: with order
            // 2, 0, 1 the third window gets the first position.
            CQrRelationsTableWnd* window = m_tables[static_cast<size_t>(order[i])];
            window->Move(positions[i].x, positions[i].y);
            window->Show();
            sorted.push_back(window);
        }
        // The list is replaced by the sorted one, so order must name each window exactly once; one
        // left out would no longer be found, though still on the canvas.
        m_tables = sorted;
        UpdateExtent();
    } else {
        RestorePositions();
    }
    Scroll(0, 0);
    Refresh();
}

void CQrRelationsDesigner::DetectRelations() {
    if (!m_model) return;
    // ResetFromList and SyncTableWindows both end in ArrangeTables, which restores the remembered
    // places, so the present ones are saved first. The drawn joins are applied so that detection
    // starts from them. If it returns false, index and selection stay as they were.
    SavePositions();
    m_index.ApplyTo(*m_model);
    if (m_model->AutoDetectRelations()) {
        ResetFromList(m_model);
        SyncTableWindows(false);
        m_selected = m_index.GetSize() > 0 ? 0 : -1;
    }
    Refresh();
}

void CQrRelationsDesigner::ClearRelations() {
    if (!m_model) return;
    m_model->ClearAllJoins();
    // Both copies are emptied: joins left in m_index would return to the model with the next
    // ApplyTo.
    m_index.Clear();
    m_index.ApplyTo(*m_model);
    m_selected = -1;
    Refresh();
}

void CQrRelationsDesigner::DeleteSelectedRelation() {
    // The menu greys out its item when nothing is selected, but the Delete key gets here at any
    // time.
    if (m_selected < 0 || m_selected >= m_index.GetSize()) {
        ShowMessageById(kNoRelationshipSelected, MB_OK, 0);
        return;
    }
    m_index.RemoveAt(m_selected);
    if (m_model) m_index.ApplyTo(*m_model);
    // The size passed is the one after the removal, so the new selection is chosen for the
    // shortened list.
    m_selected = QrSelectionAfterDelete(m_selected, m_index.GetSize());
    Refresh();
}

void CQrRelationsDesigner::SetFullScreen(bool on) {
    // Only switching on from a designer that is not full screen does anything.
    if (on == m_fullScreen || !on || !m_model) return;
    SavePositions();
    // The full screen designer works on the model and not on this m_index, so the joins are
    // written before it runs and read back after it, together with any change in tables.
    m_index.ApplyTo(*m_model);
    QrRunFullScreenDesigner(this, *m_model);
    ResetFromList(m_model);
    SyncTableWindows(false);
    RestorePositions();
    Refresh();
}

// Turns down a missing window and a drop on the same table. The target row may be -1, as over a
// title, or the empty last row; judging rows is left to QrCanDrop.
bool CQrRelationsDesigner::CanDropOn(const CQrRelationsTableWnd* source, int sourceRow,
                                     const CQrRelationsTableWnd* target, int targetRow) const {
    if (!m_model || !source || !target || source == target) return false;
    return QrCanDrop(*m_model, m_index, TableIndexOf(source), sourceRow, TableIndexOf(target), targetRow);
}

bool CQrRelationsDesigner::DropField(const CQrRelationsTableWnd* source, int sourceRow,
                                     const CQrRelationsTableWnd* target, int targetRow) {
    if (!CanDropOn(source, sourceRow, target, targetRow)) return false;
    // The join goes into m_index alone; the model receives it with the next ApplyTo.
    m_index.Add(CRelationsIndex(TableIndexOf(source), sourceRow, TableIndexOf(target), targetRow));
    Refresh();
    return true;
}

void CQrRelationsDesigner::RemoveFieldRelations(const CQrRelationsTableWnd* table, int row) {
    const int t = TableIndexOf(table);
    if (t < 0) return;
    // Goes from the end, since removing entry i shifts only the entries after it, which are
    // already checked. DeleteSelectedRelation acts on m_selected, so each match is selected first.
    for (int i = m_index.GetSize() - 1; i >= 0; --i) {
        const CRelationsIndex& e = m_index.GetAt(i);
        if ((e.m_nPrimaryTable == t && e.m_nPrimaryField == row) ||
            (e.m_nRelatedTable == t && e.m_nRelatedField == row)) {
            m_selected = i;
            DeleteSelectedRelation();
        }
    }
    m_selected = -1;
    Refresh();
}

void CQrRelationsDesigner::ClickAt(const wxPoint& clientPoint) {
    // The connectors where they are now drawn (a window may have moved since the last painting).
    for (int i = 0; i < m_index.GetSize(); ++i) {
        // Segments are in client coordinates, like the clicked point, and are computed afresh
        // before the hit test.
        QrConnector c;
        if (ConnectorOf(i, c)) m_index.Segment(i) = QrMiddleSegment(c);
    }
    m_selected = QrHitJoin(m_index, clientPoint.x, clientPoint.y);
    Refresh();
}

// Returns the window under the point and sets row, which stays -1 over the title or when no window
// is hit. The search runs from the back, so where windows overlap the later entry in m_tables
// wins.
CQrRelationsTableWnd* CQrRelationsDesigner::TableAt(const wxPoint& clientPoint, int& row) const {
    row = -1;
    for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it) {
        if (!(*it)->IsShown() || !(*it)->GetRect().Contains(clientPoint)) continue;
        const wxPoint inside = (*it)->ScreenToClient(ClientToScreen(clientPoint));
        row = (*it)->RowAt(inside);
        return *it;
    }
    return nullptr;
}

void CQrRelationsDesigner::TableWindowChanged() {
    UpdateExtent();
    Refresh();
}

// The scrollable area covers the present view as well as all windows, so it does not shrink under
// the user during a drag. With a view 800 wide at the origin and a window ending at 950, the width
// becomes 950.
void CQrRelationsDesigner::UpdateExtent() {
    const wxSize client = GetClientSize();
    wxRect extent(CalcUnscrolledPosition(wxPoint(0, 0)), client);
    for (const CQrRelationsTableWnd* window : m_tables) {
        wxRect r = window->GetRect();
        r.SetPosition(CalcUnscrolledPosition(r.GetPosition()));
        extent.Union(r);
    }
    SetVirtualSize(extent.GetRight() + 1, extent.GetBottom() + 1);
}

// Computes the path of a join's line in client coordinates. Returns false, leaving connector
// untouched, for an index out of range, a join the model does not accept, or a table without a
// window. The range is tested before GetAt is called.
bool CQrRelationsDesigner::ConnectorOf(int join, QrConnector& connector) const {
    if (!m_model || join < 0 || join >= m_index.GetSize() || !m_model->IsValidIndex(m_index.GetAt(join)))
        return false;
    const CRelationsIndex& e = m_index.GetAt(join);
    const CSqlRelatedTable* pt = m_model->GetTable(e.m_nPrimaryTable);
    const CSqlRelatedTable* rt = m_model->GetTable(e.m_nRelatedTable);
    const CQrRelationsTableWnd* pw = FindTableWindow(pt->GetName());
    const CQrRelationsTableWnd* rw = FindTableWindow(rt->GetName());
    if (!pw || !rw) return false;
    // The anchor is worked out in the table window's own coordinates and then shifted by its
    // position to the designer's. A field not found among the rows falls back to row 0.
    auto anchor = [](const CQrRelationsTableWnd* w, const std::string& field) {
        const int row = w->FindRow(field);
        QrRowAnchor a = QrRowAnchorOf(w->RowTop(row < 0 ? 0 : row), 0, w->GetClientSize().y, w->GetSize().x);
        // Rows scrolled out of the list stay on the rows' area, below the title.
        a.y = std::max(a.y, CQrRelationsTableWnd::kTitleHeight / 2);
        a.left += w->GetPosition().x;
        a.right += w->GetPosition().x;
        a.y += w->GetPosition().y;
        return a;
    };
    connector = QrConnectorPath(anchor(pw, pt->GetField(e.m_nPrimaryField)->m_strName),
                                anchor(rw, rt->GetField(e.m_nRelatedField)->m_strName));
    // The line goes around the other tables' windows: a window would hide it, and the wrong fields would
    // look joined.
    std::vector<QrRect> others;
    for (const CQrRelationsTableWnd* w : m_tables) {
        if (w == pw || w == rw || !w->IsShown()) continue;
        // GetRight and GetBottom name the last pixel inside, so 1 is added: a window at 10 with
        // width 100 spans 10 to 110.
        const wxRect r = w->GetRect();
        others.push_back({r.GetLeft(), r.GetTop(), r.GetRight() + 1, r.GetBottom() + 1});
    }
    connector = QrConnectorAround(connector, others);
    return true;
}

void CQrRelationsDesigner::OnPaint(wxPaintEvent&) {
    // Positions of child windows already include the scrolling, so the lines are drawn in client
    // coordinates with no offset on the dc.
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(kBackground));
    dc.Clear();
    for (int i = 0; i < m_index.GetSize(); ++i) {
        QrConnector c;
        QrJoinSegment& segment = m_index.Segment(i);
        if (!ConnectorOf(i, c)) {
            // Without a path the old segment no longer matches anything on the screen, so it is
            // marked as not drawn.
            segment.drawn = false;
            continue;
        }
        dc.SetPen(i == m_selected ? wxPen(*wxBLACK, 2) : wxPen(*wxBLACK, 1));
        dc.DrawLine(c.start.x, c.start.y, c.stub1.x, c.stub1.y);
        if (c.lane) {
            // A lane is the height at which the line crosses to get around other tables. From
            // stub1 (50, 100) to stub2 (200, 180) with lane 30 it goes up to (50, 30), across to
            // (200, 30) and down to (200, 180).
            const int lane = *c.lane;
            dc.DrawLine(c.stub1.x, c.stub1.y, c.stub1.x, lane);
            dc.DrawLine(c.stub1.x, lane, c.stub2.x, lane);
            dc.DrawLine(c.stub2.x, lane, c.stub2.x, c.stub2.y);
        } else {
            dc.DrawLine(c.stub1.x, c.stub1.y, c.stub2.x, c.stub2.y);
        }
        // The stored segment is what QrHitJoin later compares with a click.
        segment = QrMiddleSegment(c);
        dc.DrawLine(c.stub2.x, c.stub2.y, c.end.x, c.end.y);
    }
}

void CQrRelationsDesigner::OnLeftDown(wxMouseEvent& event) {
    // Key events go to the focused window, so the focus is taken here for the Delete key to work.
    SetFocus();
    ClickAt(event.GetPosition());
}

// The click does not change the selection: Cancel Selected Relationship acts on the join selected
// before, not on one under the pointer. Detection needs two tables, since a join links two
// different ones.
void CQrRelationsDesigner::OnRightDown(wxMouseEvent& event) {
    wxMenu menu;
    menu.Append(kQrCmdDetectRelationships, "Detect Relationships");
    menu.Append(kQrCmdCancelRelationship, "Cancel Selected Relationship");
    menu.Append(kQrCmdClearRelationships, "Clear All Relaitonships");
    menu.Append(kQrCmdRelationsTables, "Tables");
    menu.Append(kQrCmdAutoArrange, "Auto Arrange");
    menu.Append(kQrCmdFullScreen, "Full Screen");
    menu.Append(kQrCmdDesignerWhatsThis, "What's this?");
    const int tables = m_model ? m_model->GetTableCount() : 0;
    menu.Enable(kQrCmdDetectRelationships, tables >= 2);
    menu.Enable(kQrCmdCancelRelationship, m_selected >= 0);
    menu.Enable(kQrCmdClearRelationships, m_index.GetSize() > 0);
    menu.Enable(kQrCmdAutoArrange, tables > 0);
    menu.Enable(kQrCmdFullScreen, !m_fullScreen);
    PopupMenu(&menu, event.GetPosition());
}

void CQrRelationsDesigner::OnCommand(wxCommandEvent& event) {
    switch (event.GetId()) {
        case kQrCmdDetectRelationships:
            DetectRelations();
            break;
        case kQrCmdCancelRelationship:
            DeleteSelectedRelation();
            break;
        case kQrCmdClearRelationships:
            ClearRelations();
            break;
        case kQrCmdRelationsTables:
            SyncTableWindows(true);
            break;
        case kQrCmdAutoArrange:
            ArrangeTables(true);
            break;
        case kQrCmdFullScreen:
            SetFullScreen(true);
            break;
        case kQrCmdDesignerWhatsThis:
            GetHelpViewer().ShowTopic(this, 386);
            break;
        default:
            // Commands not handled here go on to other handlers.
            event.Skip();
    }
}

void CQrRelationsDesigner::OnKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_DELETE) {
        DeleteSelectedRelation();
        return;
    }
    event.Skip();
}

void CQrRelationsDesigner::OnSize(wxSizeEvent& event) {
    // The visible area is part of the extent, so a new size changes it. Skip lets the scrolled
    // window do its own work on the event.
    UpdateExtent();
    event.Skip();
}
