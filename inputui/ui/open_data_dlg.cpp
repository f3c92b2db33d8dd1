/*
 * Draws the "Open Data" dialog and carries the user's actions between its controls and the chooser
 * model. Choosing a node in the tree asks the model for that node's children, refills the list
 * from the model's lines and sets the buttons; ticks, the find text and Open go back to the model
 * by row number. Tree items and list lines refer to nodes the model holds, so items and lines must
 * be dropped before the nodes go. Two flags keep the dialog from answering its own changes:
 * m_bApplying while the list is being written, m_bClosed while the tree is being emptied. Work
 * that may ask the source runs through Guarded.
 */
#include "inputui/ui/open_data_dlg.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/wx.h>

#include <new>

#include "common/exceptions.h"
#include "common/file_error.h"
#include "common/stringtable.h"
#include "common/ui/clipboard.h"
#include "common/ui/context_menu.h"
#include "common/ui/help_viewer.h"
#include "database/odbc/odbc_database.h"
#include "database/source_failure.h"

namespace {

// The model and the string table use UTF-8; texts read back from controls go the other way through
// utf8_string(). FromUTF8 gives an empty string for malformed input, so such a caption shows as
// blank.
wxString Utf8(const std::string& text) {
    return wxString::FromUTF8(text);
}

// The pictures are drawn: a barrel for data sources, a sheet with rows for tables, a sheet with a bar for
// queries, folders, and a coloured tile with the kind's letter for fields.
wxBitmap DrawChooserImage(int index) {
    // The bitmap has no alpha channel, so the ground is painted in the window colour to blend into
    // the tree and the list.
    wxBitmap bitmap(16, 16, 24);
    wxMemoryDC dc(bitmap);
    const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    dc.SetBackground(wxBrush(background));
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    // Outlines the body and both end ellipses, then paints over the inside with a pen of the fill
    // colour to hide the inner arcs, and last restores the rim of the lid. With (3, 1, 10, 14) the
    // body covers rows 3 to 12, the bottom ellipse starts at row 10, and the overpainting covers
    // rows 4 to 11, which leaves only the lower arc visible.
    const auto barrel = [&](const wxColour& fill, int x, int y, int w, int h) {
        dc.SetBrush(wxBrush(fill));
        dc.DrawRectangle(x, y + 2, w, h - 4);
        dc.DrawEllipse(x, y, w, 5);
        dc.DrawEllipse(x, y + h - 5, w, 5);
        dc.SetPen(wxPen(fill));
        dc.DrawRectangle(x + 1, y + 3, w - 2, h - 6);
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawEllipse(x, y, w, 5);
    };
    const auto sheet = [&](const wxColour& header, bool rows) {
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(1, 2, 14, 12);
        dc.SetBrush(wxBrush(header));
        dc.DrawRectangle(1, 2, 14, 4);
        if (rows) {
            dc.DrawLine(1, 9, 15, 9);
            dc.DrawLine(6, 6, 6, 14);
        } else {
            dc.DrawLine(4, 9, 12, 9);
            dc.DrawLine(4, 11, 10, 11);
        }
    };
    const auto folder = [&](bool open) {
        dc.SetBrush(wxBrush(wxColour(230, 190, 60)));
        dc.DrawRectangle(1, 3, 6, 3);
        dc.DrawRectangle(1, 5, 14, 9);
        if (open) {
            dc.SetBrush(wxBrush(wxColour(250, 220, 110)));
            dc.DrawRectangle(3, 8, 12, 6);
        }
    };
    // Sources, queries, tables and folders have a pair of indices each, and the second picture of
    // a pair is the selected or open one. The order here must agree with the indices that nodes
    // and lines carry.
    switch (index) {
        case QrImageRoot:
        case QrImageRootOpen:
            barrel(wxColour(150, 150, 150), 1, 3, 9, 12);
            barrel(index == QrImageRoot ? wxColour(120, 160, 220) : wxColour(250, 210, 90), 6, 1, 9, 12);
            break;
        case QrImageDataSource:
        case QrImageDataSourceSelected:
            barrel(index == QrImageDataSource ? wxColour(120, 160, 220) : wxColour(250, 210, 90), 3, 1, 10,
                   14);
            break;
        case QrImageQuery:
        case QrImageQuerySelected:
            sheet(index == QrImageQuery ? wxColour(110, 180, 110) : wxColour(250, 210, 90), false);
            break;
        case QrImageTable:
        case QrImageTableSelected:
            sheet(index == QrImageTable ? wxColour(90, 130, 210) : wxColour(250, 210, 90), true);
            break;
        case QrImageFolder:
        case QrImageFolderOpen:
            folder(index == QrImageFolderOpen);
            break;
        default: {
            static const wxColour colours[] = {wxColour(200, 120, 200), wxColour(90, 130, 210),
                                               wxColour(220, 140, 60), wxColour(70, 160, 160),
                                               wxColour(150, 150, 150)};
            static const char letters[] = {'B', 'N', 'Q', 'D', 'M'};
            // The offset from the first field picture selects both the colour and the letter:
            // QrImageFieldFirst + 2 gives the orange tile with 'Q'. The clamp keeps an index
            // outside the five within the two arrays.
            const int kind = std::clamp(index - QrImageFieldFirst, 0, 4);
            dc.SetBrush(wxBrush(colours[kind]));
            dc.DrawRoundedRectangle(1, 1, 14, 14, 2);
            dc.SetTextForeground(*wxWHITE);
            wxFont font(wxFontInfo(7).Bold());
            dc.SetFont(font);
            const wxString letter(letters[kind]);
            const wxSize extent = dc.GetTextExtent(letter);
            dc.DrawText(letter, (16 - extent.x) / 2, (16 - extent.y) / 2);
            break;
        }
    }
    // A bitmap must be released from the memory DC before it is used elsewhere, here copied into
    // an image list.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// Ties a tree item to its node. The control owns this object and deletes it with the item, but the
// node pointer is only borrowed and must stay valid as long as the item exists.
class NodeData : public wxTreeItemData {
public:
    explicit NodeData(COrvTreeCtrlNode* node) : node(node) {}
    COrvTreeCtrlNode* node;
};

// Shows what opening a source threw; another exception of the program's family as a database error with
// its text.
void ReportFailure() {
    // Call this only from inside a catch block: the bare throw below rethrows the exception being
    // handled, and without one the program would terminate. An exception that
    // QrReportSourceFailure declines and that is no CException leaves this function and reaches
    // the caller.
    if (QrReportSourceFailure({})) return;
    try {
        throw;
    } catch (const CException& e) {
        const CDBException error(e.what());
        CODBCError(CODBCError::kAllWithBeep).ReportDatabaseError(&error, false);
    }
}

// The topics the chooser opens: one per source kind.
const QrHelpContextRegistration kChooserHelp({336, 337, 338, 339});

}  // namespace

void QrFillChooserImages(wxImageList& images) {
    // Pictures are added in ascending index order because nodes and lines use their image number
    // directly as the position in the image list.
    for (int i = 0; i < QrImageCount; ++i) images.Add(DrawChooserImage(i));
}

// ---- tree
// --------------------------------------------------------------------------------------------------

COrvODBCTreeCtrl::COrvODBCTreeCtrl(wxWindow* parent, int id, CQrSourceTree& tree)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxSize(200, 260),
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN),
      m_tree(tree) {
    Bind(wxEVT_TREE_ITEM_EXPANDING, &COrvODBCTreeCtrl::OnItemExpanding, this);
}

// The pictures are made on the first call only; later calls just rebuild the tree. SetImageList
// does not take ownership, so m_images has to keep the list alive for the control.
int COrvODBCTreeCtrl::LoadIcons(int flags) {
    if (!m_images) {
        m_images = std::make_unique<wxImageList>(16, 16, true, QrImageCount);
        QrFillChooserImages(*m_images);
        SetImageList(m_images.get());
    }
    return Rebuild(flags);
}

// Called back by the source tree while it creates items; a null parent makes the root. The cast is
// needed because the interface passes a const node while NodeOf hands out a mutable one.
void* COrvODBCTreeCtrl::InsertItem(void* parentItem, const COrvTreeCtrlNode& node) {
    auto* data = new NodeData(const_cast<COrvTreeCtrlNode*>(&node));
    wxTreeItemId item;
    if (!parentItem)
        item = AddRoot(Utf8(node.m_strCaption), node.m_nImage, node.m_nSelectedImage, data);
    else
        item = AppendItem(wxTreeItemId(parentItem), Utf8(node.m_strCaption), node.m_nImage,
                          node.m_nSelectedImage, data);
    if (!item.IsOk()) throw CMemoryException();
    // The id leaves as a plain pointer, from which DeleteItem, ExpandItem and the next InsertItem
    // build a wxTreeItemId again.
    return item.GetID();
}

// Returns null for an invalid item or one without a node, so event handlers can pass on whatever
// item the event names.
COrvTreeCtrlNode* COrvODBCTreeCtrl::NodeOf(const wxTreeItemId& item) const {
    if (!item.IsOk()) return nullptr;
    auto* data = dynamic_cast<NodeData*>(GetItemData(item));
    return data ? data->node : nullptr;
}

// Loads a branch just before it opens. Expanding an item from code raises this event too, so it is
// ignored during a rebuild, when the source tree is already at work on its nodes.
void COrvODBCTreeCtrl::OnItemExpanding(wxTreeEvent& event) {
    if (m_tree.IsRebuilding()) return;
    try {
        EnsureChildren(NodeOf(event.GetItem()));
    } catch (...) {
        ReportFailure();
    }
}

void COrvODBCTreeCtrl::SelectNode(COrvTreeCtrlNode* node) {
    if (!node || !node->m_treeItem) return;
    // The children are loaded before the selection moves: if the source refuses, the exception
    // leaves here and the old selection stays.
    COrvTreeCtrlNode* first = EnsureChildren(node);
    SelectItem(wxTreeItemId(node->m_treeItem));
    // Scrolling to the first child also opens the node, since an item can only be visible under an
    // expanded parent. A node without children is scrolled to itself.
    EnsureVisible(wxTreeItemId(first && first->m_treeItem ? first->m_treeItem : node->m_treeItem));
}

void COrvODBCTreeCtrl::CollapseRoot() {
    if (GetRootItem().IsOk()) Collapse(GetRootItem());
}

// ---- list
// --------------------------------------------------------------------------------------------------

COrvODBCListCtrl::COrvODBCListCtrl(wxWindow* parent, int id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxSize(360, 260), wxLC_REPORT | wxBORDER_SUNKEN) {
    // The mouse events go to the window that draws the lines, which may be a child of the control,
    // so the tip is handled there. Both handlers call Skip() to leave the control its own mouse
    // handling.
    LinesWindow()->Bind(wxEVT_MOTION, &COrvODBCListCtrl::OnLinesMotion, this);
    LinesWindow()->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        event.Skip();
        // Forgetting the text makes the tip appear again when the mouse returns to the same cell;
        // otherwise OnLinesMotion would see no change.
        m_strTip.clear();
        LinesWindow()->UnsetToolTip();
    });
}

wxWindow* COrvODBCListCtrl::LinesWindow() {
    // The generic control's lines window by its class; else the tallest child (the header is short).
    for (wxWindow* child : GetChildren())
        if (wxString(child->GetClassInfo()->GetClassName()) == "wxListMainWindow") return child;
    // The control itself is the answer when it has no children. The first child replaces it
    // whatever its height, because a child compared with the whole control would hardly ever be
    // taller.
    wxWindow* lines = this;
    for (wxWindow* child : GetChildren())
        if (lines == this || child->GetSize().y > lines->GetSize().y) lines = child;
    return lines;
}

std::string COrvODBCListCtrl::CellTextAt(const wxPoint& point) {
    int flags = 0;
    const long item = HitTest(point, flags);
    // Points beside or below the lines have no cell and give an empty text.
    if (item < 0 || !(flags & wxLIST_HITTEST_ONITEM)) return {};
    int column = 0;
    if (InReportView()) {
        // HitTest gives only the row, so the column is found by x alone. With columns 150 and 100
        // pixels wide, x = 170 lies outside 0 to 149 and inside 150 to 249, which gives column 1.
        // To the right of the last column the result is empty. The other views have just the first
        // text, column 0.
        column = -1;
        for (int c = 0; c < GetColumnCount() && column < 0; ++c) {
            wxRect cell;
            if (GetSubItemRect(item, c, cell) && point.x >= cell.x && point.x < cell.x + cell.width)
                column = c;
        }
        if (column < 0) return {};
    }
    return GetItemText(item, column).utf8_string();
}

void COrvODBCListCtrl::OnLinesMotion(wxMouseEvent& event) {
    event.Skip();
    const std::string text = CellTextAt(event.GetPosition());
    // The tip is touched only when the text changes, so moving within a cell does not restart it.
    // Neighbouring cells with equal text count as unchanged.
    if (text == m_strTip) return;
    m_strTip = text;
    if (text.empty())
        LinesWindow()->UnsetToolTip();
    else
        LinesWindow()->SetToolTip(Utf8(text));
}

// Builds the list anew from the model. Line i of the model becomes row i, and the rest of the
// dialog relies on that when it passes row numbers to the model. The ticks and the selection set
// here raise the same events as the user's, so callers must shield the handlers as FillList does.
void COrvODBCListCtrl::Fill(const CQrChooserModel& model) {
    // The control does not own the image lists, so the members keep them and they are made once.
    // The large list holds 16 x 16 pictures as well.
    if (!m_bIconsLoaded) {
        m_small = std::make_unique<wxImageList>(16, 16, true, QrImageCount);
        QrFillChooserImages(*m_small);
        m_large = std::make_unique<wxImageList>(16, 16, true, QrImageCount);
        QrFillChooserImages(*m_large);
        SetImageList(m_small.get(), wxIMAGE_LIST_SMALL);
        SetImageList(m_large.get(), wxIMAGE_LIST_NORMAL);
        m_bIconsLoaded = true;
    }
    Freeze();
    DeleteAllItems();
    DeleteAllColumns();
    const bool fields = model.ListMode() == QrNodeField;
    // Check boxes are switched before any line is inserted, so that CheckItem works below. They
    // exist only for fields in the Details view.
    EnableCheckBoxes(fields && InReportView());
    SetSingleStyle(wxLC_SINGLE_SEL, !model.MultipleSelection());
    // Columns belong to the Details view; the other views show the first text only.
    const auto& columns = model.Columns();
    // The widths are those of the standard font (7 pixels a character); a zoomed font widens them alike.
    const double scale = std::max(1.0, GetCharWidth() / 7.0);
    // A character width below 7 leaves the widths as they are, and adding 0.5 rounds to the
    // nearest pixel: at 9 pixels a character a width of 100 becomes 128.57 and then 129.
    if (InReportView())
        for (size_t c = 0; c < columns.size(); ++c)
            AppendColumn(Utf8(columns[c].title), wxLIST_FORMAT_LEFT,
                         static_cast<int>(columns[c].width * scale + 0.5));
    const auto& lines = model.Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        const long at = wxListCtrl::InsertItem(static_cast<long>(i), Utf8(lines[i].text0), lines[i].image);
        // Outside the Details view no columns were appended, so the second text is left out there,
        // as it is for a model with a single column.
        if (GetColumnCount() > 1) SetItem(at, 1, Utf8(lines[i].text1));
        if (fields && HasCheckBoxes()) CheckItem(at, lines[i].checked);
    }
    const int select = model.SelectLine();
    // A negative line means there is nothing to select. Focus is set along with the selection so
    // that FocusedLine() names the same row.
    if (select >= 0) {
        SetItemState(select, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        EnsureVisible(select);
    }
    Thaw();
}

// The line must be a valid index into the model's lines; it is not checked here. The tick is
// written only when it differs, which avoids needless check events.
void COrvODBCListCtrl::ShowLine(const CQrChooserModel& model, int line) {
    const QrChooserLine& l = model.Lines()[static_cast<size_t>(line)];
    if (GetColumnCount() > 1) SetItem(line, 1, Utf8(l.text1));
    if (HasCheckBoxes() && IsItemChecked(line) != l.checked) CheckItem(line, l.checked);
}

// The rows come out in ascending order and serve directly as indices into the model's lines.
std::vector<int> COrvODBCListCtrl::SelectedLines() const {
    std::vector<int> out;
    for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        out.push_back(static_cast<int>(i));
    return out;
}

// Gives -1 when no row has the focus.
int COrvODBCListCtrl::FocusedLine() const {
    return static_cast<int>(GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED));
}

void COrvODBCListCtrl::SelectAll() {
    // Each row selected here raises its own selection event, so OnListSelection runs during the
    // loop. The focus stays where it was.
    for (long i = 0; i < GetItemCount(); ++i) SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// Changes the style only. Columns and check boxes depend on the view, so the list has to be filled
// again afterwards, as OnCommandId does. An unknown command gives the Details view.
void COrvODBCListCtrl::SetView(int command) {
    long style = wxLC_REPORT;
    switch (command) {
        case kQrCmdListSmallIcons:
            style = wxLC_SMALL_ICON;
            break;
        case kQrCmdListLargeIcons:
            style = wxLC_ICON;
            break;
        case kQrCmdListList:
            style = wxLC_LIST;
            break;
        default:
            break;
    }
    SetSingleStyle(style);
}

// The reverse of SetView, used to tick the current entry of the view menu; large icons are what
// remains when no other style bit is set.
int COrvODBCListCtrl::CurrentView() const {
    const long style = GetWindowStyleFlag();
    if (style & wxLC_REPORT) return kQrCmdListDetails;
    if (style & wxLC_SMALL_ICON) return kQrCmdListSmallIcons;
    if (style & wxLC_LIST) return kQrCmdListList;
    return kQrCmdListLargeIcons;
}

// ---- size grip
// ------------------------------------------------------------------------------------------------

CQrSizeGrip::CQrSizeGrip(wxWindow* parent, int id)
    : wxWindow(parent, id, wxDefaultPosition, parent->FromDIP(wxSize(14, 14)), wxBORDER_NONE) {
    SetCursor(wxCursor(wxCURSOR_SIZENWSE));
    Bind(wxEVT_PAINT, &CQrSizeGrip::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CQrSizeGrip::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CQrSizeGrip::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CQrSizeGrip::OnLeftUp, this);
    // wx requires a window that captures the mouse to handle the loss of the capture. Nothing
    // needs undoing: HasCapture() is false from then on, so OnMotion ignores further moves and the
    // dialog keeps its last size.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
}

CQrSizeGrip::~CQrSizeGrip() {
    if (HasCapture()) ReleaseMouse();
}

void CQrSizeGrip::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    // At 14 pixels the step is 3, so the dark lines start 3, 6 and 9 pixels from the corner, the
    // first running from (11, 13) to (13, 11), each with its light line one pixel nearer the
    // corner. The minimum of 3 keeps the pairs apart on a small grip.
    const int step = std::max(3, size.x / 4);
    // Three diagonal pairs of a light and a dark line, as a sizing corner is drawn.
    for (int i = 1; i <= 3; ++i) {
        const int d = i * step;
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
        dc.DrawLine(size.x - d, size.y - 1, size.x - 1, size.y - d);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
        dc.DrawLine(size.x - d + 1, size.y - 1, size.x - 1, size.y - d + 1);
    }
}

// The drag is measured on the screen: the grip itself moves with the corner it resizes. The press is where
// the button went down (the grip has not moved yet), not where the pointer is once a busy program takes it.
void CQrSizeGrip::OnLeftDown(wxMouseEvent& event) {
    m_dragStart = ClientToScreen(event.GetPosition());
    m_startSize = wxGetTopLevelParent(this)->GetSize();
    // With the capture the grip goes on receiving moves after the pointer has left its few pixels.
    if (!HasCapture()) CaptureMouse();
}

void CQrSizeGrip::OnMotion(wxMouseEvent& event) {
    if (!HasCapture() || !event.LeftIsDown()) return;
    // The size is worked out from the whole way since the press, not from step to step, so nothing
    // adds up if moves are missed. Pressed at (500, 400) with the dialog at 700 x 420, a pointer
    // at (530, 390) gives 730 x 410.
    const wxPoint moved = wxGetMousePosition() - m_dragStart;
    wxGetTopLevelParent(this)->SetSize(m_startSize + wxSize(moved.x, moved.y));
}

void CQrSizeGrip::OnLeftUp(wxMouseEvent& event) {
    if (!HasCapture()) return;
    OnMotion(event);
    ReleaseMouse();
}

// ---- dialog
// ------------------------------------------------------------------------------------------------

CQrOpenOdbcDialog32::CQrOpenOdbcDialog32(COrvSQLSourcesInput& entry, wxWindow* parent, int helpContext)
    : COrvDialog(parent, kTemplateId, "Open Data", wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_entry(entry),
      m_model(std::make_unique<CQrChooserModel>(entry)),
      m_nHelpContext(helpContext) {
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* lookInRow = new wxBoxSizer(wxHORIZONTAL);
    lookInRow->Add(new wxStaticText(this, wxID_ANY, "&Look in:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    m_lookIn = new wxTextCtrl(this, kLookIn, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    lookInRow->Add(m_lookIn, 1, wxALIGN_CENTER_VERTICAL);
    m_viewButton = new wxButton(this, kViewButton, "&v", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    lookInRow->Add(m_viewButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);

    auto* views = new wxBoxSizer(wxHORIZONTAL);
    // The tree control keeps a reference to the model's source tree, so the model is created
    // earlier, in the initializer list.
    m_tree = new COrvODBCTreeCtrl(this, kTree, m_model->Tree());
    m_list = new COrvODBCListCtrl(this, kList);
    views->Add(m_tree, 2, wxEXPAND | wxRIGHT, 5);
    views->Add(m_list, 3, wxEXPAND);

    auto* findRow = new wxBoxSizer(wxHORIZONTAL);
    m_findLabel = new wxStaticText(this, kFindLabel, Utf8(QrLoadString(IDS_QR_FIND_TABLE_QUERY)));
    m_find = new wxTextCtrl(this, kFind);
    findRow->Add(m_findLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    findRow->Add(m_find, 1, wxALIGN_CENTER_VERTICAL);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(lookInRow, 0, wxEXPAND | wxBOTTOM, 5);
    left->Add(views, 1, wxEXPAND | wxBOTTOM, 5);
    left->Add(findRow, 0, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    m_open = new wxButton(this, wxID_OK, "Open");
    m_newQuery = new wxButton(this, kNewQuery, "New Query...");
    buttons->Add(m_open, 0, wxEXPAND | wxBOTTOM, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxEXPAND | wxBOTTOM, 5);
    buttons->Add(new wxButton(this, kDataSources, "Data Sources..."), 0, wxEXPAND | wxBOTTOM, 5);
    buttons->Add(m_newQuery, 0, wxEXPAND | wxBOTTOM, 5);
    buttons->Add(new wxButton(this, kHelp, "&Help"), 0, wxEXPAND);

    top->Add(left, 1, wxEXPAND | wxALL, 8);
    top->Add(buttons, 0, wxTOP | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(top);
    // The fitted size becomes the smallest one; OnInitDialog sets the size hints again once the
    // fonts are final.
    SetMinSize(GetSize());
    m_open->SetDefault();
    // Outside the sizers: it follows the lower-right corner.
    m_grip = new CQrSizeGrip(this, kSizeGrip);
    // Bound only after the grip exists, because OnSize moves it, while SetSizerAndFit above may
    // already cause size events.
    Bind(wxEVT_SIZE, &CQrOpenOdbcDialog32::OnSize, this);

    // The handler does not skip the event, so the standard closing on wxID_OK does not happen and
    // OnOpen alone decides whether the dialog ends.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOpen(); }, wxID_OK);
    // A new query over the selected tables: the choice ends the chooser as Open does, and several tables
    // then go through the relations sheet.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOpen(); }, kNewQuery);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCommandId(kDataSources); }, kDataSources);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(); }, kHelp);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // PopupMenu returns only when the menu has closed and does not take it over, so the
            // local pointer lives long enough and then frees it.
            std::unique_ptr<wxMenu> menu = MakeViewMenu();
            PopupMenu(menu.get(), m_viewButton->GetPosition() + wxPoint(0, m_viewButton->GetSize().y));
        },
        kViewButton);
    // Bound without an id, this takes the commands of both popup menus and turns the menu item id
    // back into the command id.
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnCommandId(QrCommandIdOfMenuItem(e.GetId())); });
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, &CQrOpenOdbcDialog32::OnTreeSelChanged, this);
    m_tree->Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, &CQrOpenOdbcDialog32::OnTreeRightClick, this);
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CQrOpenOdbcDialog32::OnListActivated, this);
    m_list->Bind(wxEVT_LIST_ITEM_CHECKED, [this](wxListEvent& e) { OnListChecked(e, true); });
    m_list->Bind(wxEVT_LIST_ITEM_UNCHECKED, [this](wxListEvent& e) { OnListChecked(e, false); });
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &CQrOpenOdbcDialog32::OnListSelection, this);
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, &CQrOpenOdbcDialog32::OnListSelection, this);
    m_list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &CQrOpenOdbcDialog32::OnListRightClick, this);
    m_find->Bind(wxEVT_TEXT, &CQrOpenOdbcDialog32::OnFindText, this);
}

CQrOpenOdbcDialog32::~CQrOpenOdbcDialog32() {
    // The tree's items go before the nodes they show.
    m_bClosed = true;
    // Member objects are destroyed before the base class destroys the child windows, so without
    // this the model's nodes would go while the items still point to them. Emptying the tree may
    // raise selection events, which OnTreeSelChanged drops once m_bClosed is set.
    m_tree->wxTreeCtrl::DeleteAllItems();
}

// The items are deleted first and the nodes then told to forget them, so that the model leaves
// without references to this dialog's controls. Afterwards m_model is null: the handlers test for
// that, but Model() and GetSelectedTables() use it directly and must not be called any more.
std::unique_ptr<CQrChooserModel> CQrOpenOdbcDialog32::ReleaseModel() {
    m_bClosed = true;
    m_tree->wxTreeCtrl::DeleteAllItems();
    m_model->Tree().ForgetItems();
    m_list->DeleteAllItems();
    return std::move(m_model);
}

// A failure abandons the rest of the action. Steps that depend on success therefore belong in the
// same lambda, and steps that should run regardless come after the call.
template <class F>
void CQrOpenOdbcDialog32::Guarded(F&& action) {
    try {
        action();
    } catch (...) {
        ReportFailure();
    }
}

void CQrOpenOdbcDialog32::OnInitDialog() {
    COrvDialog::OnInitDialog();
    // The display zoom may have enlarged the fonts: the labels and the dialog take their new sizes.
    for (wxWindow* child : GetChildren()) child->InvalidateBestSize();
    GetSizer()->SetSizeHints(this);
    Layout();
    // Taken after the final layout: PlaceSizeGrip compares later widths of the list with this one.
    m_nListStartWidth = m_list->GetSize().x;
    PlaceSizeGrip();
    wxBusyCursor wait;
    if (!m_entry.m_strDialogTitle.empty()) SetTitle(Utf8(m_entry.m_strDialogTitle));
    m_model->SetInitialLookIn(m_lookIn->GetValue().utf8_string());
    EnableOpen(false, false);
    Guarded([&] {
        m_tree->LoadIcons(QrTreeRebuildClosed);
        COrvTreeCtrlNode* root = m_model->Tree().Root();
        COrvTreeCtrlNode* preselect = nullptr;
        // A sole source is opened at once, and a valid current source of the entry takes
        // precedence. With three sources and current 1 the second is chosen; with -1 none is, and
        // the root is shown.
        if (root && root->Children().size() == 1) preselect = root->FirstChild();
        const int current = m_entry.GetCurrentSource();
        if (root && current >= 0 && current < static_cast<int>(root->Children().size()))
            preselect = root->Children()[static_cast<size_t>(current)].get();
        if (preselect) {
            // A source that refuses here skips the remaining steps, so the dialog still opens,
            // with the tree loaded and no source shown in the list.
            m_tree->SelectNode(preselect);
            ShowNode(preselect);
            if (preselect->m_treeItem && preselect->HasChildren())
                m_tree->Expand(wxTreeItemId(preselect->m_treeItem));
        } else if (root) {
            ShowNode(root);
        }
    });
    CentreOnParent();
}

// The event is not skipped, so the sizer's layout has to be run here. It comes first because the
// grip's visibility depends on the list's new width.
void CQrOpenOdbcDialog32::OnSize(wxSizeEvent&) {
    Layout();
    PlaceSizeGrip();
}

void CQrOpenOdbcDialog32::PlaceSizeGrip() {
    const wxSize client = GetClientSize();
    const wxSize grip = m_grip->GetSize();
    // In a client area of 700 x 420 a 14 pixel grip lands at (686, 406). It belongs to no sizer
    // and may overlap other controls, hence the Raise() below.
    m_grip->Move(client.x - grip.x, client.y - grip.y);
    m_grip->Show(m_list->GetSize().x >= m_nListStartWidth);
    m_grip->Raise();
}

void CQrOpenOdbcDialog32::ShowHelpTopic() {
    if (m_nHelpContext > 0)
        GetHelpViewer().ShowTopic(this, m_nHelpContext);
    else
        COrvDialog::ShowHelpTopic();
}

void CQrOpenOdbcDialog32::EnableOpen(bool open, bool newQuery) {
    m_open->Enable(open);
    m_newQuery->Enable(newQuery);
}

// Refills of the list go through here rather than straight to Fill(): selecting the model's line
// raises an event just as a tick does, and OnListChecked and OnListSelection both test the flag.
void CQrOpenOdbcDialog32::FillList() {
    // Ticks set while the lines are made are no user's.
    m_bApplying = true;
    m_list->Fill(*m_model);
    m_bApplying = false;
}

// Brings the label, the find edit, the look-in text and the list in line with the model's mode. A
// negative mode means there is nothing to search, so the find controls are disabled. The layout
// runs last because the label's text may change its width.
void CQrOpenOdbcDialog32::ShowListState() {
    const int mode = m_model->ListMode();
    m_findLabel->SetLabel(Utf8(QrLoadString(m_model->FindLabelId())));
    m_findLabel->InvalidateBestSize();
    m_findLabel->Enable(mode >= 0);
    m_find->Enable(mode >= 0);
    m_lookIn->ChangeValue(Utf8(m_model->LookInText()));
    FillList();
    Layout();
}

void CQrOpenOdbcDialog32::ShowNode(COrvTreeCtrlNode* node) {
    if (!node || !m_model) return;
    Guarded([&] {
        m_model->ShowNode(*m_tree, node);
        // ChangeValue raises no text event, so clearing the edit does not start another refill
        // through OnFindText.
        m_find->ChangeValue(wxString());
        ShowListState();
        // Fields can be opened without selecting a line. In the other modes the buttons wait for
        // OnListSelection.
        if (m_model->ListMode() == QrNodeField) EnableOpen(true, false);
    });
}

bool CQrOpenOdbcDialog32::OnOpen() {
    // The model judges the selected rows; if it declines them, the dialog beeps and stays open for
    // another choice.
    if (!m_model || !m_model->Open(m_list->SelectedLines())) {
        wxBell();
        return false;
    }
    EndModal(wxID_OK);
    return true;
}

void CQrOpenOdbcDialog32::OpenDataSourceLine(int line) {
    // An activation event may carry no valid row, so the index is checked before it is used on the
    // model's lines.
    if (line < 0 || line >= static_cast<int>(m_model->Lines().size())) return;
    COrvTreeCtrlNode* node = m_model->Lines()[static_cast<size_t>(line)].node;
    Guarded([&] {
        // Selecting comes first because it loads the children: if the login fails, the list keeps
        // showing the sources.
        m_tree->SelectNode(node);
        ShowNode(node);
        if (node->m_treeItem && node->HasChildren()) m_tree->Expand(wxTreeItemId(node->m_treeItem));
    });
}

void CQrOpenOdbcDialog32::Refresh() {
    Guarded([&] {
        m_entry.RefreshSources();
        // The model's lines point to nodes, so they are cleared before RebuildNodes replaces the
        // nodes.
        m_model->ClearList();
        m_list->DeleteAllItems();
        m_model->Tree().RebuildNodes();
        // A tree that was fully expanded before the refresh is fully expanded again.
        m_tree->Rebuild(m_model->m_bExpandAll ? QrTreeRebuildAll : QrTreeRebuildClosed);
        m_model->ShowNode(*m_tree, m_model->Tree().Root());
        ShowListState();
        // Must follow ShowListState, which has just written the model's look-in text into the
        // edit.
        m_lookIn->ChangeValue(wxString());
        EnableOpen(false, false);
    });
}

// Serves the "Data Sources..." button and both popup menus; ids it does not know are ignored.
void CQrOpenOdbcDialog32::OnCommandId(int command) {
    if (!m_model) return;
    switch (command) {
        case kDataSources:
            if (m_entry.ManageDataSources()) Refresh();
            break;
        case kQrCmdExpandAll:
            Guarded([&] {
                wxBusyCursor wait;
                m_tree->Rebuild(QrTreeRebuildAll);
                // Set only after the rebuild has succeeded, so a failed expansion is not repeated
                // by the next Refresh.
                m_model->m_bExpandAll = true;
            });
            break;
        case kQrCmdCollapse:
            m_tree->CollapseRoot();
            ShowNode(m_model->Tree().Root());
            m_model->m_bExpandAll = false;
            break;
        case kQrCmdRefresh:
            Refresh();
            break;
        case kQrCmdListList:
        case kQrCmdListDetails:
        case kQrCmdListSmallIcons:
        case kQrCmdListLargeIcons:
            m_list->SetView(command);
            // The new view needs its own columns and check boxes, which only a refill provides.
            FillList();
            break;
        case kQrCmdSelectAll:
            if (m_model->MultipleSelection()) m_list->SelectAll();
            break;
        case kQrCmdTablesQueries:
        case kQrCmdFields:
            if (COrvTreeCtrlNode* target =
                    m_model->LevelTarget(m_list->FocusedLine(), m_list->SelectedLines())) {
                // Guarded on its own: even if the children cannot be loaded, ShowNode still runs
                // for the target.
                Guarded([&] { m_tree->SelectNode(target); });
                ShowNode(target);
            }
            break;
        case kQrCmdCopyCell:
            // The row dates from the last right click. It is -1 if there was none, and the list
            // may have become shorter since, so it is checked against the current count. An empty
            // cell leaves the clipboard as it is.
            if (m_nLastRightClickLine >= 0 && m_nLastRightClickLine < m_list->GetItemCount()) {
                const wxString text = m_list->GetItemText(m_nLastRightClickLine, m_nLastRightClickColumn);
                if (!text.empty()) CClipboardScope().PutText(text.utf8_string());
            }
            break;
        default:
            break;
    }
}

std::unique_ptr<wxMenu> CQrOpenOdbcDialog32::MakeTreeMenu() {
    auto menu = std::make_unique<wxMenu>();
    // Command ids are translated for the menu by QrMenuItemId; the dialog's menu handler applies
    // QrCommandIdOfMenuItem, so new entries need the same translation.
    menu->Append(QrMenuItemId(kQrCmdExpandAll), "Expand &All");
    menu->Append(QrMenuItemId(kQrCmdCollapse), "&Collapse");
    menu->AppendSeparator();
    menu->Append(QrMenuItemId(kQrCmdRefresh), "&Refresh");
    return menu;
}

std::unique_ptr<wxMenu> CQrOpenOdbcDialog32::MakeViewMenu() const {
    auto menu = std::make_unique<wxMenu>();
    const int view = m_list->CurrentView();
    const std::pair<int, const char*> views[] = {{kQrCmdListSmallIcons, "S&mall Icons"},
                                                 {kQrCmdListLargeIcons, "Lar&ge Icons"},
                                                 {kQrCmdListList, "&List"},
                                                 {kQrCmdListDetails, "&Details"}};
    for (const auto& [id, label] : views) menu->AppendCheckItem(QrMenuItemId(id), label)->Check(id == view);
    menu->AppendSeparator();
    menu->Append(QrMenuItemId(kQrCmdSelectAll), "Select &All")
        ->Enable(m_model && m_model->MultipleSelection());
    const int mode = m_model ? m_model->ListMode() : -1;
    const bool empty = m_list->GetItemCount() == 0;
    // An empty list offers only the views and "Select All"; in field mode the menu stays complete
    // so that the way back to the tables remains.
    if (empty && mode != QrNodeField) return menu;
    menu->AppendSeparator();
    // One of the two level commands appears, never both: tables and queries lead to their fields,
    // and the other modes lead to the tables and queries.
    if (mode != QrNodeTable && mode != QrNodeQuery)
        menu->Append(QrMenuItemId(kQrCmdTablesQueries), "&Tables/Queries");
    if (mode == QrNodeTable || mode == QrNodeQuery) menu->Append(QrMenuItemId(kQrCmdFields), "&Fields");
    menu->AppendSeparator();
    menu->Append(QrMenuItemId(kQrCmdCopyCell), "&Copy");
    return menu;
}

void CQrOpenOdbcDialog32::OnTreeSelChanged(wxTreeEvent& event) {
    // Deleting and rebuilding items can raise selection events for nodes that are going away, so
    // these are ignored.
    if (m_bClosed || !m_model || m_model->Tree().IsRebuilding()) return;
    // The buttons are disabled before the node is shown, since ShowNode may enable Open again for
    // fields.
    EnableOpen(false, false);
    ShowNode(m_tree->NodeOf(event.GetItem()));
}

void CQrOpenOdbcDialog32::OnTreeRightClick(wxTreeEvent& /*event*/) {
    // The commands of this menu concern the whole tree, so the clicked item does not matter.
    std::unique_ptr<wxMenu> menu = MakeTreeMenu();
    PopupMenu(menu.get());
}

void CQrOpenOdbcDialog32::OnListActivated(wxListEvent& event) {
    if (!m_model) return;
    // A double click or Enter on a source opens it in the tree; on a table or query it acts as
    // Open. In field mode it does nothing.
    const int mode = m_model->ListMode();
    if (mode == QrNodeDataSource)
        OpenDataSourceLine(static_cast<int>(event.GetIndex()));
    else if (mode == QrNodeTable || mode == QrNodeQuery)
        OnOpen();
}

void CQrOpenOdbcDialog32::OnListChecked(wxListEvent& event, bool checked) {
    if (m_bApplying || !m_model) return;
    // ShowLine may set ticks, which raises this event again; the flag stops that recursion.
    m_bApplying = true;
    EnableOpen(true, false);
    const int line = static_cast<int>(event.GetIndex());
    // The model receives the selected rows along with the ticked one and returns the rows to
    // redraw, which may be several for one click.
    for (int changed : m_model->SetIncluded(line, checked, m_list->SelectedLines()))
        m_list->ShowLine(*m_model, changed);
    m_bApplying = false;
}

void CQrOpenOdbcDialog32::OnListSelection(wxListEvent& /*event*/) {
    if (m_bApplying || !m_model) return;
    const int mode = m_model->ListMode();
    if (mode == QrNodeTable || mode == QrNodeQuery) {
        // The count is read from the list instead of the event, so the result is right for
        // selecting, deselecting and the series of events from SelectAll().
        const bool any = m_list->GetSelectedItemCount() > 0;
        EnableOpen(any, any);
    } else if (mode == QrNodeField) {
        EnableOpen(true, false);
    }
}

void CQrOpenOdbcDialog32::OnListRightClick(wxListEvent& event) {
    m_nLastRightClickLine = static_cast<int>(event.GetIndex());
    // The event reports a negative column when it knows none; the first column is used then. Both
    // values must be stored before the popup, because "Copy" reads them while the menu is being
    // handled.
    m_nLastRightClickColumn = std::max(0, event.GetColumn());
    std::unique_ptr<wxMenu> menu = MakeViewMenu();
    PopupMenu(menu.get());
}

void CQrOpenOdbcDialog32::OnFindText(wxCommandEvent& /*event*/) {
    // The list is refilled once the edit has taken the text.
    CallAfter([this] {
        // The call runs later from the event loop, when the dialog may already have ended and
        // given its model away.
        if (!m_model || m_bClosed) return;
        m_model->SetFilter(m_find->GetValue().utf8_string());
        FillList();
    });
}
