// The self-drawn list view of the record lists: a report list on CShadedListCtrl (common/ui/list_ctrl.h)
// that keeps its own text and row colours, leaves room for state images in column 0, inserts columns fitted
// to their titles, re-measures its rows after a zoom font change, and lets a subclass frame one current row.
// Virtual: a subclass may override GetCellText to serve millions of rows without storing them.
//
// Interface thread only.
#pragma once

#include <wx/listctrl.h>

#include <set>

#include "common/ui/list_ctrl.h"

class CZhListViewEx : public CShadedListCtrl {
public:
    // Column format 3: right aligned with right-to-left reading.
    static constexpr int kFormatRightToLeft = 3;

    CZhListViewEx(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0);

    // The zoom font for the view and its children, then the rows measured again.
    void RelayoutForZoom();

    // Repaints the focused and selected rows (after a focus change).
    void RedrawSelectedItems();

    bool IsColumnRightToLeft(int column) const { return m_rtlColumns.count(column) != 0; }

    // Inserts a column as wide as its title plus 15, at most 100; format 3 = right aligned, right to left.
    bool InsertFittedColumn(const std::string& title, int column, int format = wxLIST_FORMAT_LEFT);
    // How much wider the list's font (the zoom font) writes than the standard font: column limits made
    // for the standard font grow with it.
    double FontScale() const;

    // Sets a cell's text; with sub-item 0 at or past the item count the item is inserted.
    bool AppendItem(long item, int subItem, const std::string& text);

    // Text and row colours (the odd rows the row colour less 10 per channel).
    void SetTextBkColor(const wxColour& colour) { SetRowBackground(colour); }
    bool SetBackgroundColour(const wxColour& colour) override;
    bool SetForegroundColour(const wxColour& colour) override;
    wxColour GetViewBackground() const { return m_background; }
    wxColour GetViewTextColour() const { return m_text; }

    // Width of the state images, kept free left of column 0's text.
    void SetStateImageWidth(int width) { m_stateImageWidth = width; }

    // Hooks of the current row: the base frames nothing and has no current row.
    virtual int DrawCurrentRowFrame(wxDC& dc, long row);
    virtual long GetCurrentRow() const { return -1; }

    // Height of a row: the font's character height plus 4.
    int RowHeight() const;

protected:
    int FitMargin(long column) const override { return column == 0 ? 4 + m_stateImageWidth : 12; }
    // Frames the current row again when it or the row below it was repainted, so a neighbour's painting
    // does not wipe out the frame.
    void AfterRowPainted(wxDC& dc, long row) override;

private:
    void OnFocusChange(wxFocusEvent& event);

    std::set<int> m_rtlColumns;
    int m_stateImageWidth = 0;
    wxColour m_text;
    wxColour m_background;
};
