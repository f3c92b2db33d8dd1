// The program's report lists on a virtual wxListCtrl (report mode; memory independent of the row count):
//
// - CShadedListCtrl: rows on alternating shades (the odd ones the row colour less 10 per channel, clamped),
//   cell texts shortened with "..." to their columns, cells kept per row.
// - COrvListCtrl: the list control that owns a chain of COrvListCtrlLine rows (common/list_logic.h), with
//   small, normal and state images (state and overlay images composited into the small image), tips for
//   shortened cells, and drag and drop whose events come back to its virtual hooks.
//
// Interface thread only.
#pragma once

#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/list_logic.h"
#include "common/ui/images.h"

class CShadedListCtrl : public wxListCtrl {
public:
    CShadedListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = 0);

    // The text of one cell (column 0 included); rows grow as needed.
    void SetCellText(long item, const std::string& text, int subItem);
    // The full (unshortened) text of a cell.
    virtual std::string GetCellText(long item, long column) const;

    // The colour even rows are drawn on; odd rows take it less 10 per channel (clamped at 0).
    void SetRowBackground(const wxColour& colour);
    wxColour GetRowBackground(long item) const;

    // The column whose extent holds x (client x plus the horizontal scroll position); -1 beyond the last.
    int GetColumnAtX(int x, int* left = nullptr, int* right = nullptr) const;
    std::vector<int> ColumnWidths() const;

    // Measures a text in the control's font as a cell shows it (CellShownText: at most its first
    // kCellShownBytes bytes).
    int MeasureText(std::string_view text) const;
    // The pixels a cell of the column takes beside its text when it shows the text whole: the small image
    // and its gap in column 0 (where the list has small images) and the margin of the ellipsis fitting.
    int CellRoom(long column) const;
    // A cell's text as the list paints it: shortened with "..." where its column is too narrow for it.
    std::string ShownCellText(long item, long column) const;

    bool DeleteAllColumns() override;
    // The header follows the font as the rows do (FitHeaderToFont).
    bool SetFont(const wxFont& font) override;

    // The scroll bars take room of their own beside the rows and stay drawn while the rows reach past the
    // list: GTK's overlay bars show only while the pointer moves over the list, so a column cut at its edge
    // would show no way to reach it. False where the toolkit offers no such setting.
    bool KeepScrollBarsInView();

    // The list and its inner windows (the rows' window receives the mouse events over the rows, whose
    // positions HitTest and GetItemRect use).
    std::vector<wxWindow*> ItemWindows();
    // The window that draws the rows; HitTest takes its client coordinates.
    wxWindow* RowsWindow();

protected:
    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;
    // Margin of the ellipsis fitting: 4 in column 0, 12 in the others.
    virtual int FitMargin(long column) const { return column == 0 ? 4 : 12; }
    // Called after each row is painted (its focus rectangle included); the base draws nothing more.
    virtual void AfterRowPainted(wxDC& dc, long row);
    // Rows are painted up to the client width instead of ending with the last column.
    void SetFillToClientWidth(bool fill) { m_fillToClientWidth = fill; }

    std::vector<std::vector<std::string>> m_cells;

private:
    // The rows are painted here, not by the generic control: its attributes shade only the columns and
    // it cannot align one cell apart from its column.
    void PaintRows(wxPaintEvent& event);
    void PaintRow(wxDC& dc, long item, const wxRect& bounds, int clientWidth);
    // The room column 0 gives its small image and the gap after it (0 without small images).
    int ImageRoom(long column) const;
    // The generic control keeps its header as high as the theme's header button is in the desktop's font,
    // whatever its own font: a larger font (a zoom) would have its titles cut at the top and the bottom. The
    // header grows by what its font's lines are higher than the desktop's, and shrinks back with it.
    void FitHeaderToFont();
    // The child window at the address (the header's or the rows' window), null where none is.
    wxWindow* ChildAt(const void* address);

    wxColour m_rowColour;
    bool m_fillToClientWidth = false;
    mutable wxItemAttr m_evenAttr;
    mutable wxItemAttr m_oddAttr;
};

class COrvListCtrl;

// The drop target of a list control: drag-over and drop events go to the control's hooks.
class COrvOleDropTarget : public wxDropTarget {
public:
    explicit COrvOleDropTarget(COrvListCtrl* list);
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

private:
    COrvListCtrl* m_pList;
};

class COrvListCtrl : public CShadedListCtrl {
public:
    COrvListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = 0);
    ~COrvListCtrl() override;

    // Appends the chain and inserts each of its lines; selects item 0 when the control then has items but
    // none is selected. A null chain does nothing.
    virtual void AddLines(std::unique_ptr<COrvListCtrlLine> first);
    // The small (16 x 16) and normal (32 x 32) image lists from the icons, zoomed.
    virtual void SetImageLists(const COrvHIconArray& icons);
    virtual void SetStateImageList(const COrvHIconArray& icons);
    virtual void DeleteAllLines();
    virtual COrvListCtrlLine* GetLineAtCursor();
    // Drag and drop hooks: the base does nothing and accepts no drop.
    virtual void OnBeginDragLine(long item, wxDataObjectComposite& data);
    virtual wxDragResult OnDragOverPoint(wxCoord x, wxCoord y, wxDragResult suggested);
    virtual void OnDropAtPoint(wxCoord x, wxCoord y, wxDragResult effect);
    // Inserts one line at the end (its position in the chain).
    virtual void InsertLine(COrvListCtrlLine* line);

    void AllowMultipleSelection(bool allow);
    COrvListCtrlLine* GetLine(long item) const;
    long GetLineCount() const { return static_cast<long>(m_lines.size()); }
    long HitTestCursor();
    void SelectAllItems();
    void SelectAndShowItem(long item);
    long FindFocusedItemFromTop();
    std::string GetCellTextAtPoint(const wxPoint& screen);
    // The text a tip shows for the cell under the cursor (empty when it fits), its position and column.
    std::string GetCellUnderCursor(wxPoint& tipPosition, int& column);
    // Sets the control's tip to the cell under the cursor.
    void FillCellToolTip();

    // Drag and drop: false when already enabled.
    bool EnableOleDragDrop();
    bool IsDragDropEnabled() const { return m_bDragDropEnabled; }

    std::string GetCellText(long item, long column) const override;

protected:
    int OnGetItemImage(long item) const override;
    // Starts the drag of the data (the system's drag loop; tests replace it).
    virtual void RunDragSource(wxDataObject& data);

    void RememberPressPoint(wxMouseEvent& event);
    void StartDragOnMove(wxMouseEvent& event);

private:
    int CompositeImage(const COrvListCtrlLine& line) const;

    std::unique_ptr<COrvListCtrlLine> m_pFirstLine;
    std::vector<COrvListCtrlLine*> m_lines;  // the chain in order: item i is m_lines[i]
    mutable wxImageList m_smallImages;
    wxImageList m_normalImages;
    wxImageList m_stateImages;
    int m_baseSmallCount = 0;
    mutable std::map<std::tuple<int, int, int>, int> m_composites;
    bool m_bDragDropEnabled = false;
    CListDragTracker m_drag;
    std::unique_ptr<wxDataObjectComposite> m_pDataSource;
};
