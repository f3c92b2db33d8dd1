/*
 * Paints the rows of a virtual report list itself and keeps the list's cells, images, tips and
 * drag and drop. PaintRows walks the rows in view and hands each one with a usable rectangle to
 * PaintRow, which asks the virtual GetCellText and OnGetItemImage for its content, so a derived
 * list changes what is shown by overriding these. COrvListCtrl overrides both to read from a chain
 * of line objects: it owns the chain through its first line and indexes it by row in m_lines.
 * Mouse handlers on the list and its inner windows turn a press and a following move into a drag.
 */
#include "common/ui/list_ctrl.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>

#include "common/bitmap_scale.h"
#include "common/ui/toolkit_entry.h"
#include "common/ui/zoomed_images.h"

// Report and virtual mode are added to whatever style the caller passes, as the rows here come
// from callbacks and not from items stored in the control. The paint handler is bound to the rows
// window, where a bound handler runs before the window's own; as PaintRows does not skip the
// event, the control's own row painting does not run after it.
CShadedListCtrl::CShadedListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                 long style)
    : wxListCtrl(parent, id, pos, size, style | wxLC_REPORT | wxLC_VIRTUAL),
      m_rowColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)) {
    SetRowBackground(m_rowColour);
    RowsWindow()->Bind(wxEVT_PAINT, &CShadedListCtrl::PaintRows, this);
    FitHeaderToFont();
}

// A refused font returns false and leaves the header as it was.
bool CShadedListCtrl::SetFont(const wxFont& font) {
    if (!wxListCtrl::SetFont(font)) return false;
    FitHeaderToFont();
    return true;
}

// The height is the theme's button height plus the difference between the two fonts' line heights.
// With a theme height of 24, an own line of 30 and a desktop line of 20, the header becomes 34
// high; a font smaller than the desktop's adds 0 and not a negative amount, so the header does not
// drop below the theme's height.
void CShadedListCtrl::FitHeaderToFont() {
    wxWindow* header = ChildAt(m_headerWin);
    if (!header) return;
    const wxFont desktop = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    int width = 0, own = 0, standard = 0;
    header->GetTextExtent("Hg", &width, &own);
    header->GetTextExtent("Hg", &width, &standard, nullptr, nullptr, &desktop);
    const int height = wxRendererNative::Get().GetHeaderButtonHeight(header) + std::max(0, own - standard);
    // Stops here when the height already fits, so that no needless layout is set off.
    if (header->GetMinSize().y == height && header->GetSize().y == height) return;
    // (Its least width stays as the control set it: left open, the header's width would be that of its
    // columns, past a list narrower than they are.)
    header->SetMinSize(wxSize(header->GetMinSize().x, height));
    // The list lays its header and rows out again when it is sized.
    SendSizeEvent();
}

void CShadedListCtrl::AfterRowPainted(wxDC&, long) {}

// The three entries are looked up once and kept in statics. The handle is checked to be a scrolled
// window before the setting is applied, since the setter may only be given a widget of that type;
// if an entry or the handle is missing, the list is left alone and false is returned.
bool CShadedListCtrl::KeepScrollBarsInView() {
    // (Looked up at run time, so this file needs no toolkit headers.)
    using TypeOf = unsigned long (*)();
    using IsA = int (*)(void* instance, unsigned long type);
    using SetOverlay = void (*)(void* scrolled, int overlay);
    static const auto scrolledType = QrToolkitEntry<TypeOf>("gtk_scrolled_window_get_type");
    static const auto isA = QrToolkitEntry<IsA>("g_type_check_instance_is_a");
    static const auto setOverlay = QrToolkitEntry<SetOverlay>("gtk_scrolled_window_set_overlay_scrolling");
    void* widget = GetHandle();
    if (!scrolledType || !isA || !setOverlay || !widget || !isA(widget, scrolledType())) return false;
    setOverlay(widget, 0);
    return true;
}

void CShadedListCtrl::PaintRows(wxPaintEvent&) {
    wxWindow* rows = RowsWindow();
    // The paint DC is created before the early return below because a paint handler has to create
    // one even when it draws nothing.
    wxPaintDC dc(rows);
    const wxSize client = rows->GetClientSize();
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (GetItemCount() == 0 || GetColumnCount() == 0) return;
    dc.SetFont(GetFont());
    // Item rectangles are in the list's client coordinates; the rows window sits below the header.
    const wxPoint offset = rows == this ? wxPoint() : rows->GetPosition();
    // The range goes a little past one page to take in rows that are partly visible: with top 10,
    // 20 rows per page and 100 items, rows 10 to 31 are tried. The item count limits it, and the
    // loop ends at the first row below the client area.
    const long top = std::max(0L, GetTopItem());
    const long last = std::min<long>(GetItemCount() - 1, top + GetCountPerPage() + 1);
    for (long item = top; item <= last; ++item) {
        wxRect bounds;
        if (!GetItemRect(item, bounds)) continue;
        // With a header 24 high, a row at 44 in the list is drawn at 20 in the rows window.
        bounds.Offset(-offset.x, -offset.y);
        if (bounds.GetTop() >= client.y) break;
        if (bounds.GetBottom() < 0) continue;
        PaintRow(dc, item, bounds, client.x);
    }
}

// Draws in layers: the row's background, then the image and text of the visible columns, then the
// focus rectangle, and last the AfterRowPainted hook, which can therefore draw over everything
// else. The bounds are in the rows window's coordinates and may start left of 0 when the list is
// scrolled sideways.
void CShadedListCtrl::PaintRow(wxDC& dc, long item, const wxRect& bounds, int clientWidth) {
    const wxWindow* rows = RowsWindow();
    // Either the list or its rows window can hold the keyboard focus, so both are asked.
    const bool focused = rows->HasFocus() || HasFocus();
    const bool selected = GetItemState(item, wxLIST_STATE_SELECTED) != 0;
    // A selection shows while the list has the focus; a drop target row shows always.
    const bool highlighted = (selected && focused) || GetItemState(item, wxLIST_STATE_DROPHILITED) != 0;
    wxRect row = bounds;
    if (row.GetRight() < 0) row.SetRight(0);
    // GetRight is the last pixel inside the rectangle, hence the plus and minus 1: with a client
    // width of 300, the row is stretched to end at pixel 299.
    if (m_fillToClientWidth && row.GetRight() + 1 < clientWidth) row.SetRight(clientWidth - 1);
    const wxColour fill =
        highlighted ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT) : GetRowBackground(item);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(fill));
    dc.DrawRectangle(row);
    dc.SetTextForeground(highlighted ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                     : GetForegroundColour());

    int x = bounds.GetLeft();
    const TextMeasurer measure = [this](std::string_view t) { return MeasureText(t); };
    for (int column = 0; column < GetColumnCount(); ++column) {
        const int width = GetColumnWidth(column);
        int left = x, right = x + width;
        // Moved on before the checks below, so that a column skipped on the left still shifts the
        // ones after it. With bounds starting at -120 and widths of 100 and 50, column 0 spans
        // -120 to -20 and is skipped, and column 1 spans -20 to 30 and is drawn.
        x = right;
        if (left >= clientWidth) break;
        if (right <= 0) continue;
        if (column == 0) {
            if (wxImageList* images = GetImageList(wxIMAGE_LIST_SMALL);
                images && images->GetImageCount() > 0) {
                // In COrvListCtrl this call may append a composite to the very list being drawn
                // from, so the image count has to be read after it, as the check below does.
                const int image = OnGetItemImage(item);
                const wxSize size = images->GetSize();
                if (image >= 0 && image < images->GetImageCount())
                    images->Draw(image, dc, left + 2, bounds.GetTop() + (bounds.GetHeight() - size.y) / 2,
                                 wxIMAGELIST_DRAW_TRANSPARENT);
            }
        }
        // From here on the cell means the part beside the image; the text's width, its rectangle
        // and the clipping all start from this edge.
        left += ImageRoom(column);
        wxListItem info;
        info.SetMask(wxLIST_MASK_FORMAT);
        GetColumn(column, info);
        // The alignment codes are 0 for left, 1 for right and 2 for centre. Column 0 is left
        // whatever its header says. FitCell may answer with another alignment for a single cell,
        // so the drawing below uses the one in its result.
        const int align = column == 0                               ? 0
                          : info.GetAlign() == wxLIST_FORMAT_RIGHT  ? 1
                          : info.GetAlign() == wxLIST_FORMAT_CENTRE ? 2
                                                                    : 0;
        const FittedCell cell =
            FitCell(measure, CellShownText(GetCellText(item, column)), right - left, FitMargin(column), align);
        if (cell.text.empty()) continue;
        // The insets on both sides add up to the base FitMargin: 2 and 2 make 4 in column 0, 6 and
        // 6 make 12 in the others. A change to one calls for a change to the other, or the fitted
        // text no longer matches its rectangle.
        const int inset = column == 0 ? 2 : 6;
        const wxRect textRect(left + inset, bounds.GetTop(), right - left - 2 * inset, bounds.GetHeight());
        const int alignFlags = cell.align == 1   ? wxALIGN_RIGHT
                               : cell.align == 2 ? wxALIGN_CENTER_HORIZONTAL
                                                 : wxALIGN_LEFT;
        // Nothing is drawn outside the cell (a text of several lines would reach into the rows beside it).
        const wxDCClipper clip(dc, wxRect(left, bounds.GetTop(), right - left, bounds.GetHeight()));
        dc.DrawLabel(wxString::FromUTF8(cell.text), textRect, alignFlags | wxALIGN_CENTER_VERTICAL);
    }
    // The outline follows the row as it was filled, including the part stretched to the client
    // width.
    if (focused && GetItemState(item, wxLIST_STATE_FOCUSED)) {
        dc.SetPen(wxPen(GetForegroundColour(), 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(row);
    }
    AfterRowPainted(dc, item);
}

// The 4 pixels are the 2 that PaintRow leaves before the image and 2 after it, so images 16 wide
// take 20.
int CShadedListCtrl::ImageRoom(long column) const {
    const wxImageList* images = column == 0 ? GetImageList(wxIMAGE_LIST_SMALL) : nullptr;
    return images && images->GetImageCount() > 0 ? images->GetSize().x + 4 : 0;
}

// With the base margins and small images 16 wide this gives 20 + 4 = 24 for column 0 and 12 for
// the others.
int CShadedListCtrl::CellRoom(long column) const {
    return ImageRoom(column) + FitMargin(column);
}

// Uses the same width and margin as PaintRow: a column 0 of 100 pixels with images 16 wide leaves
// 80 for the text, margin included. A change to either method has to be made in both.
std::string CShadedListCtrl::ShownCellText(long item, long column) const {
    const TextMeasurer measure = [this](std::string_view t) { return MeasureText(t); };
    return FitTextWithEllipsis(measure, CellShownText(GetCellText(item, column)),
                               GetColumnWidth(static_cast<int>(column)) - ImageRoom(column),
                               FitMargin(column));
}

// A negative index is ignored. Storage does not depend on the item count: a text for row 3 of an
// empty store makes four rows, the first three without cells. Texts may thus be set before the row
// exists in the control, and only an existing row is redrawn.
void CShadedListCtrl::SetCellText(long item, const std::string& text, int subItem) {
    if (item < 0 || subItem < 0) return;
    if (static_cast<size_t>(item) >= m_cells.size()) m_cells.resize(item + 1);
    auto& row = m_cells[item];
    if (static_cast<size_t>(subItem) >= row.size()) row.resize(subItem + 1);
    row[subItem] = text;
    if (item < GetItemCount()) RefreshItem(item);
}

// Rows may have fewer cells than there are columns, so a cell that was not set, like an index out
// of range, reads as an empty text.
std::string CShadedListCtrl::GetCellText(long item, long column) const {
    if (item < 0 || static_cast<size_t>(item) >= m_cells.size()) return {};
    const auto& row = m_cells[item];
    return column >= 0 && static_cast<size_t>(column) < row.size() ? row[column] : std::string();
}

// Both attributes are set together, since GetRowBackground and OnGetItemAttr take their shade from
// them and not from m_rowColour. A white row colour of 255 per channel gives odd rows 245.
void CShadedListCtrl::SetRowBackground(const wxColour& colour) {
    m_rowColour = colour;
    m_evenAttr.SetBackgroundColour(colour);
    m_oddAttr.SetBackgroundColour(ColourOf(OddRowColor(ColorRefOf(colour))));
    Refresh(false);
}

wxColour CShadedListCtrl::GetRowBackground(long item) const {
    return (item % 2 ? m_oddAttr : m_evenAttr).GetBackgroundColour();
}

std::vector<int> CShadedListCtrl::ColumnWidths() const {
    std::vector<int> widths;
    for (int c = 0; c < GetColumnCount(); ++c) widths.push_back(GetColumnWidth(c));
    return widths;
}

int CShadedListCtrl::GetColumnAtX(int x, int* left, int* right) const {
    // The leading colons call the free function; without them the name would resolve to this
    // member, which takes other arguments.
    return ::GetColumnAtX(ColumnWidths(), x, left, right);
}

std::vector<wxWindow*> CShadedListCtrl::ItemWindows() {
    std::vector<wxWindow*> windows{this};
    for (wxWindow* child : GetChildren()) windows.push_back(child);
    return windows;
}

// Falls back to the list itself where the inner window is not among the children, so callers need
// no null check; PaintRows then uses no offset.
wxWindow* CShadedListCtrl::RowsWindow() {
    wxWindow* rows = ChildAt(m_mainWin);
    return rows ? rows : this;
}

wxWindow* CShadedListCtrl::ChildAt(const void* address) {
    // (The generic control's inner windows are declared to its users only by name: they are found among
    // its children by address.)
    for (wxWindow* child : GetChildren())
        if (static_cast<const void*>(child) == address) return child;
    return nullptr;
}

int CShadedListCtrl::MeasureText(std::string_view text) const {
    int w = 0, h = 0;
    const std::string shown = CellShownText(text);
    GetTextExtent(wxString::FromUTF8(shown.data(), shown.size()), &w, &h);
    return w;
}

bool CShadedListCtrl::DeleteAllColumns() {
    // From the last to the first.
    for (int c = GetColumnCount() - 1; c >= 0; --c) DeleteColumn(c);
    return true;
}

wxString CShadedListCtrl::OnGetItemText(long item, long column) const {
    const std::string text = CellShownText(GetCellText(item, column));
    // A column outside the list has no width to fit the text to, so the text goes back
    // unshortened.
    if (column < 0 || column >= GetColumnCount()) return wxString::FromUTF8(text);
    const TextMeasurer measure = [this](std::string_view t) { return MeasureText(t); };
    return wxString::FromUTF8(FitTextWithEllipsis(measure, text, GetColumnWidth(column), FitMargin(column)));
}

// Hands out pointers to the two shared attributes, which are members so that they outlive the
// call.
wxItemAttr* CShadedListCtrl::OnGetItemAttr(long item) const {
    return item % 2 ? &m_oddAttr : &m_evenAttr;
}

// The base class takes ownership of the data object. The list is only pointed to: it owns this
// target once EnableOleDragDrop has set it.
COrvOleDropTarget::COrvOleDropTarget(COrvListCtrl* list)
    : wxDropTarget(new wxTextDataObject), m_pList(list) {}

wxDragResult COrvOleDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult def) {
    return m_pList->OnDragOverPoint(x, y, def);
}

wxDragResult COrvOleDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult def) {
    // Fetches the dropped data into the target's data object, which has to happen before the hook
    // runs if the hook is to read it.
    GetData();
    m_pList->OnDropAtPoint(x, y, def);
    return def;
}

// The handlers are bound here even though drag and drop starts disabled; they pass events on
// without acting until EnableOleDragDrop is called.
COrvListCtrl::COrvListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                           long style)
    : CShadedListCtrl(parent, id, pos, size, style) {
    m_smallImages.Create(16, 16, true, 1);
    m_normalImages.Create(32, 32, true, 1);
    m_stateImages.Create(16, 16, true, 1);
    // The rows are drawn by an inner window of the list, which receives their mouse events.
    for (wxWindow* w : ItemWindows()) {
        w->Bind(wxEVT_LEFT_DOWN, &COrvListCtrl::RememberPressPoint, this);
        w->Bind(wxEVT_MOTION, &COrvListCtrl::StartDragOnMove, this);
    }
}

COrvListCtrl::~COrvListCtrl() = default;

// Takes no ownership: the line has to be in the chain already, or live as long as the list uses
// it. The text is stored before the item count grows, so the row has its content by the time the
// control knows of it.
void COrvListCtrl::InsertLine(COrvListCtrlLine* line) {
    m_lines.push_back(line);
    SetCellText(static_cast<long>(m_lines.size()) - 1, line->m_strText, 0);
    SetItemCount(static_cast<long>(m_lines.size()));
}

void COrvListCtrl::AddLines(std::unique_ptr<COrvListCtrlLine> first) {
    if (!first) return;
    // Moving the unique_ptr hands over ownership but leaves the object where it is, so this
    // pointer stays valid for the loop below. The chain and m_lines both grow at the end, which
    // keeps item i equal to m_lines[i].
    COrvListCtrlLine* line = first.get();
    if (m_pFirstLine)
        m_pFirstLine->AppendLine(std::move(first));
    else
        m_pFirstLine = std::move(first);
    for (; line; line = line->Next()) InsertLine(line);
    if (GetItemCount() > 0 && GetSelectedItemCount() == 0)
        SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// The cells have to go with the lines: InsertLine writes only column 0, so lines added later would
// otherwise show the old texts in their other columns. Pointers obtained from GetLine are invalid
// after this.
void COrvListCtrl::DeleteAllLines() {
    m_pFirstLine.reset();
    m_lines.clear();
    m_cells.clear();
    SetItemCount(0);
    Refresh();
}

COrvListCtrlLine* COrvListCtrl::GetLine(long item) const {
    return item >= 0 && item < GetLineCount() ? m_lines[item] : nullptr;
}

// Column 0 is read from the line itself, so a changed m_strText shows at the next repaint without
// a call to SetCellText. The other columns come from the stored cells.
std::string COrvListCtrl::GetCellText(long item, long column) const {
    if (column == 0)
        if (const COrvListCtrlLine* line = GetLine(item)) return line->m_strText;
    return CShadedListCtrl::GetCellText(item, column);
}

long COrvListCtrl::HitTestCursor() {
    int flags = 0;
    // HitTest expects the rows window's coordinates, so the screen position is converted for that
    // window and not for the list.
    const long item = HitTest(RowsWindow()->ScreenToClient(wxGetMousePosition()), flags);
    return (flags & wxLIST_HITTEST_ONITEM) ? item : -1;
}

COrvListCtrlLine* COrvListCtrl::GetLineAtCursor() {
    return GetLine(HitTestCursor());
}

// A missing icon still adds a blank image, as leaving it out would shift the index of the icons
// after it.
void COrvListCtrl::SetImageLists(const COrvHIconArray& icons) {
    const int count = static_cast<int>(icons.GetSize());
    // Creating a list again keeps its old images: they go first.
    m_smallImages.RemoveAll();
    m_normalImages.RemoveAll();
    m_smallImages.Create(16, 16, true, count);
    m_normalImages.Create(32, 32, true, count);
    for (const wxBitmapBundle& icon : icons.Icons()) {
        m_smallImages.Add(icon.IsOk() ? icon.GetBitmap(wxSize(16, 16)) : wxBitmap(16, 16));
        m_normalImages.Add(icon.IsOk() ? icon.GetBitmap(wxSize(32, 32)) : wxBitmap(32, 32));
    }
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    BuildZoomedIconImageList(m_normalImages, wxSize(32, 32), count, window);
    BuildZoomedIconImageList(m_smallImages, wxSize(16, 16), count, window);
    // Counted before any composite is appended, so indexes below this number are plain icons and
    // those from it on are composites. The cached indexes belong to the emptied list and are
    // dropped with it.
    m_baseSmallCount = m_smallImages.GetImageCount();
    m_composites.clear();
    // SetImageList leaves ownership here: the control keeps pointers to these members.
    SetImageList(&m_normalImages, wxIMAGE_LIST_NORMAL);
    SetImageList(&m_smallImages, wxIMAGE_LIST_SMALL);
}

// This list is not handed to the control; it only supplies the pictures that CompositeImage draws
// over small images. The cached composites show the previous state images, so the cache is
// cleared.
void COrvListCtrl::SetStateImageList(const COrvHIconArray& icons) {
    const int count = static_cast<int>(icons.GetSize());
    m_stateImages.RemoveAll();
    m_stateImages.Create(16, 16, true, count);
    for (const wxBitmapBundle& icon : icons.Icons())
        m_stateImages.Add(icon.IsOk() ? icon.GetBitmap(wxSize(16, 16)) : wxBitmap(16, 16));
    BuildZoomedIconImageList(m_stateImages, wxSize(16, 16), count,
                             wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    m_composites.clear();
}

// Builds the combined image on first use and afterwards returns its cached index. With 5 base
// images, image 3 with state image 2 draws entry 1 of the state list over image 3, and the first
// composite made gets index 5. State 0 gives entry -1, so the plain image is returned, as it is
// for an index out of range. The method is const because painting calls it, hence the mutable list
// and cache.
int COrvListCtrl::CompositeImage(const COrvListCtrlLine& line) const {
    const bool state = line.m_nExtraKind == COrvListCtrlLine::kStateImage;
    const wxImageList& extras = state ? m_stateImages : m_smallImages;
    // State images count from 1 (0 = none); overlays are images of the small list.
    const int extra = state ? line.m_nExtraImage - 1 : line.m_nExtraImage;
    if (line.m_nImage < 0 || line.m_nImage >= m_baseSmallCount || extra < 0 ||
        extra >= extras.GetImageCount())
        return line.m_nImage;
    const auto key = std::make_tuple(line.m_nImage, line.m_nExtraImage, line.m_nExtraKind);
    if (const auto it = m_composites.find(key); it != m_composites.end()) return it->second;
    wxBitmap composite(m_smallImages.GetBitmap(line.m_nImage));
    {
        // The inner block ends the memory DC, which releases the bitmap before it is added to the
        // image list.
        wxMemoryDC dc(composite);
        dc.DrawBitmap(extras.GetBitmap(extra), 0, 0, true);
    }
    const int index = m_smallImages.Add(composite);
    m_composites[key] = index;
    return index;
}

// A row without a line gives -1, which PaintRow takes as no image.
int COrvListCtrl::OnGetItemImage(long item) const {
    const COrvListCtrlLine* line = GetLine(item);
    if (!line) return -1;
    if (line->m_nExtraKind == COrvListCtrlLine::kOverlayImage ||
        line->m_nExtraKind == COrvListCtrlLine::kStateImage)
        return CompositeImage(*line);
    return line->m_nImage;
}

void COrvListCtrl::AllowMultipleSelection(bool allow) {
    const bool single = HasFlag(wxLC_SINGLE_SEL);
    // Returns when the mode is already the wanted one, so the style is only touched on a real
    // change.
    if (allow == !single) return;
    SetSingleStyle(wxLC_SINGLE_SEL, !allow);
}

void COrvListCtrl::SelectAllItems() {
    for (long i = 0; i < GetItemCount(); ++i) SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void COrvListCtrl::SelectAndShowItem(long item) {
    SetItemState(item, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED,
                 wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
    EnsureVisible(item);
}

long COrvListCtrl::FindFocusedItemFromTop() {
    const long top = GetTopItem();
    long found = GetNextItem(top > 0 ? top - 1 : -1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (found < 0) found = GetNextItem(0, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    return found;
}

std::string COrvListCtrl::GetCellTextAtPoint(const wxPoint& screen) {
    const wxPoint client = ScreenToClient(screen);
    int flags = 0;
    const long item = HitTest(RowsWindow()->ScreenToClient(screen), flags);
    const int column = GetColumnAtX(client.x + GetScrollPos(wxHORIZONTAL));
    return item >= 0 && column >= 0 ? GetCellText(item, column) : std::string();
}

// Fills in the column even when it returns an empty text for want of a row or column; the tip
// position is then left unchanged.
std::string COrvListCtrl::GetCellUnderCursor(wxPoint& tipPosition, int& column) {
    const wxRect window = GetScreenRect();
    const int windowRight = window.GetRight() + 1 - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    const wxPoint client = ScreenToClient(wxGetMousePosition());
    int flags = 0;
    const long item = HitTest(RowsWindow()->ScreenToClient(wxGetMousePosition()), flags);
    const int scroll = GetScrollPos(wxHORIZONTAL);
    int left = 0, right = 0;
    column = GetColumnAtX(client.x + scroll, &left, &right);
    if (item < 0 || column < 0) return {};
    wxRect bounds;
    GetItemRect(item, bounds);
    // One row above the row, 4 pixels more; kept inside the window.
    tipPosition = ClientToScreen(wxPoint(left - scroll, 2 * bounds.GetTop() - bounds.GetBottom() - 4));
    const int width = right - left;
    // With a right limit of 484, a cell 100 wide at 450 moves to 384. The left edge is checked
    // second and so wins where the column is wider than the window.
    if (tipPosition.x + width > windowRight) tipPosition.x = windowRight - width;
    if (tipPosition.x < window.GetLeft()) tipPosition.x = window.GetLeft();
    CellTipQuery q;
    q.column = column;
    q.headerColumns = GetColumnCount();
    q.cellText = GetCellText(item, column);
    q.secondCellText = GetColumnCount() == 2 ? GetCellText(item, 1) : std::string();
    q.columnWidth = width;
    q.column1Width = GetColumnCount() > 1 ? GetColumnWidth(1) : 0;
    q.windowLeft = window.GetLeft();
    q.windowRight = windowRight;
    q.tipLeft = tipPosition.x;
    return CellTipText([this](std::string_view t) { return MeasureText(t); }, q);
}

// The tip is also removed when the text would run past the screen's right edge: at 1800 with a
// width of 200 on a screen 1920 wide, none is shown.
void COrvListCtrl::FillCellToolTip() {
    wxPoint position;
    int column = -1;
    const std::string text = GetCellUnderCursor(position, column);
    if (text.empty() || position.x + MeasureText(text) > wxSystemSettings::GetMetric(wxSYS_SCREEN_X))
        UnsetToolTip();
    else
        SetToolTip(wxString::FromUTF8(CellShownText(text)));
}

bool COrvListCtrl::EnableOleDragDrop() {
    if (m_bDragDropEnabled) return false;
    m_pDataSource = std::make_unique<wxDataObjectComposite>();
    SetDropTarget(new COrvOleDropTarget(this));  // owned by the window
    m_bDragDropEnabled = true;
    return true;
}

void COrvListCtrl::OnBeginDragLine(long, wxDataObjectComposite&) {}
wxDragResult COrvListCtrl::OnDragOverPoint(wxCoord, wxCoord, wxDragResult) {
    return wxDragNone;
}
void COrvListCtrl::OnDropAtPoint(wxCoord, wxCoord, wxDragResult) {}

// DoDragDrop returns only when the drag has ended, and the source refers to the data throughout,
// so the data has to outlive this call; StartDragOnMove keeps it in m_pDataSource.
void COrvListCtrl::RunDragSource(wxDataObject& data) {
    wxDropSource source(data, this);
    source.DoDragDrop(wxDrag_AllowMove);
}

void COrvListCtrl::RememberPressPoint(wxMouseEvent& event) {
    // Skipping lets the control still handle the press, such as selecting the row.
    event.Skip();
    if (!m_bDragDropEnabled) return;
    int flags = 0;
    if (HitTest(event.GetPosition(), flags) >= 0 && (flags & wxLIST_HITTEST_ONITEM))
        m_drag.Press(event.GetX(), event.GetY());
}

void COrvListCtrl::StartDragOnMove(wxMouseEvent& event) {
    event.Skip();
    if (!m_bDragDropEnabled || !m_drag.Move(event.GetX(), event.GetY())) return;
    int flags = 0;
    // The dragged row is the one under the press point, since the pointer may have reached another
    // row by the time the drag starts.
    const long item = HitTest(wxPoint(m_drag.PressX(), m_drag.PressY()), flags);
    // A new object for each drag keeps the formats of an earlier one out. The hook fills it before
    // the drag runs; the base hook adds nothing.
    m_pDataSource = std::make_unique<wxDataObjectComposite>();
    OnBeginDragLine(item, *m_pDataSource);
    RunDragSource(*m_pDataSource);
}
