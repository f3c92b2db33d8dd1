/*
 * Shows a named layout as a grid whose cell text lives in a sparse map. Loading a layout gives the
 * grid a new table and records the unzoomed widths; the zoom methods later compute column widths
 * from that record, not from what is on screen. The table tells its grid about added and deleted
 * rows, as wxGrid keeps its own row count. The XRC handler creates the same grid from a dialog
 * resource, with the label as layout name.
 */
#include "common/ui/grid_wnd.h"

#include "common/ui/zoom_wx.h"

// The headers alone set the number of columns, so a null layout gives a table without any.
CGridLayoutTable::CGridLayoutTable(const GridLayout* layout, int rows) : m_rows(rows) {
    if (layout)
        for (const std::string& h : layout->headers) m_headers.push_back(wxString::FromUTF8(h));
}

wxString CGridLayoutTable::GetValue(int row, int col) {
    const auto it = m_cells.find(Key(row, col));
    return it == m_cells.end() ? wxString() : it->second;
}

// Storing an empty text removes the entry, so IsEmptyCell can go by presence in the map alone.
void CGridLayoutTable::SetValue(int row, int col, const wxString& value) {
    if (value.empty())
        m_cells.erase(Key(row, col));
    else
        m_cells[Key(row, col)] = value;
}

bool CGridLayoutTable::IsEmptyCell(int row, int col) {
    return m_cells.find(Key(row, col)) == m_cells.end();
}

wxString CGridLayoutTable::GetColLabelValue(int col) {
    return col >= 0 && col < static_cast<int>(m_headers.size()) ? m_headers[col] : wxString();
}

bool CGridLayoutTable::AppendRows(size_t count) {
    m_rows += static_cast<int>(count);
    if (GetView()) {
        wxGridTableMessage msg(this, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, static_cast<int>(count));
        GetView()->ProcessTableMessage(msg);
    }
    return true;
}

// Deletes at most the rows that exist: with 10 rows, pos 8 and count 5 remove 2. A pos at or past
// the end changes nothing and answers false.
bool CGridLayoutTable::DeleteRows(size_t pos, size_t count) {
    const int from = static_cast<int>(pos);
    const int n = std::min(static_cast<int>(count), m_rows - from);
    if (n <= 0) return false;
    // The map is rebuilt because the row is part of each key: cells above the gap keep theirs,
    // cells below move up by n, and those in between are dropped.
    std::unordered_map<long long, wxString> kept;
    for (auto& [key, value] : m_cells) {
        // Undoes Key: row 3, column 2 is stored as 3 * 65536 + 2 = 196610. The column has the low
        // 16 bits, so it must stay below 65536.
        const int row = static_cast<int>(key >> 16), col = static_cast<int>(key & 0xFFFF);
        if (row < from)
            kept[key] = std::move(value);
        else if (row >= from + n)
            kept[Key(row - n, col)] = std::move(value);
    }
    m_cells = std::move(kept);
    m_rows -= n;
    if (GetView()) {
        wxGridTableMessage msg(this, wxGRIDTABLE_NOTIFY_ROWS_DELETED, from, n);
        GetView()->ProcessTableMessage(msg);
    }
    return true;
}

CMyGridWnd::CMyGridWnd(wxWindow* parent, wxWindowID id, const wxString& layoutName, const wxPoint& pos,
                       const wxSize& size)
    : wxGrid(parent, id, pos, size, wxWANTS_CHARS | wxBORDER_SUNKEN) {
    SetLabel(layoutName);
    LoadLayout(layoutName);
}

const char* CMyGridWnd::RegisterWindowClass() {
    static bool registered = false;
    if (!registered) {
        // The resource system takes ownership of the handler.
        wxXmlResource::Get()->AddHandler(new CMyGridWndXmlHandler);
        registered = true;
    }
    return kClassName;
}

void CMyGridWnd::LoadLayout(const wxString& name) {
    const GridLayout* layout = name.empty() ? nullptr : FindGridLayout(name.utf8_string());
    // The true hands the table to the grid, which deletes it when it is replaced or the grid goes.
    SetTable(new CGridLayoutTable(layout, layout ? layout->rows : 0), true, wxGridSelectCells);
    m_designWidths.clear();
    if (layout) {
        SetRowLabelSize(layout->rowHeaderWidth);
        m_designWidths.push_back(layout->rowHeaderWidth);
        for (size_t c = 0; c < layout->widths.size(); ++c) {
            SetColSize(static_cast<int>(c), layout->widths[c]);
            m_designWidths.push_back(layout->widths[c]);
        }
    }
    // Set for an unknown name too, so InitializeGrid does not look it up again.
    m_hasLayout = true;
}

void CMyGridWnd::InitializeGrid() {
    if (!m_hasLayout) LoadLayout(GetLabel());
    ApplyZoomToGrid();
    m_bInitialised = true;
}

void CMyGridWnd::ApplyZoomToGrid() {
    const int columns = GetNumberCols();
    if (const wxFont* zoom = GetZoomFont(this)) {
        SetDefaultCellFont(*zoom);
        SetLabelFont(*zoom);
    }
    const std::vector<int> zoomed = ZoomedLayoutWidths();
    BeginBatch();
    // Entry 0 is the row header, so data column c is entry c + 1.
    SetRowLabelSize(zoomed[0]);
    for (int c = 0; c < columns; ++c) SetColSize(c, zoomed[static_cast<size_t>(c) + 1]);
    EndBatch();
}

std::vector<int> CMyGridWnd::ZoomedLayoutWidths() {
    const int columns = GetNumberCols();
    // The recorded widths are used only when there is one for the row header and one for each
    // column; otherwise the present sizes are returned unscaled.
    if (m_designWidths.size() == static_cast<size_t>(columns) + 1)
        return ZoomGridColumnWidths(m_designWidths, GetZoomFactorH());
    std::vector<int> widths{GetRowLabelSize()};
    for (int c = 0; c < columns; ++c) widths.push_back(GetColSize(c));
    return widths;
}

void CMyGridWnd::ApplyZoomFontAndFitRows() {
    if (const wxFont* zoom = GetZoomFont(this)) SetDefaultCellFont(*zoom);
    if (GetNumberRows() == 0) return;
    // Every cell has the same font, so one fitted height serves all rows, however many.
    wxClientDC dc(GetGridWindow());
    dc.SetFont(GetDefaultCellFont());
    // Six pixels beyond the character height: a 16 pixel font gives rows of 22.
    const int height = dc.GetCharHeight() + 6;
    SetDefaultRowSize(height, true);
}

void CMyGridWnd::RedrawAll() {
    if (m_bRedrawPending) ForceRefresh();
    m_bRedrawPending = true;
    m_bInitialised = true;
}

bool CMyGridWndXmlHandler::CanHandle(wxXmlNode* node) {
    return IsOfClass(node, CMyGridWnd::kClassName);
}

wxObject* CMyGridWndXmlHandler::DoCreateResource() {
    auto* grid = new CMyGridWnd(m_parentAsWindow, GetID(), GetText("label"), GetPosition(), GetSize());
    grid->SetName(GetName());
    SetupWindow(grid);
    return grid;
}
