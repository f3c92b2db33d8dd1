// The preview of a text data file inside the "Text Data File" dialog: the records laid out in a
// fixed-pitch font with a ruler, a band of column labels, record numbers in a margin and the column edges.
// A click in the data area splits a column, a drag moves an edge, a click on a record number marks the
// record skipped (red) or not, a right click on an edge opens the separator menu. The records and the
// definition come from the dialog's CTextDialogState.
#pragma once

#include <wx/window.h>

#include <functional>
#include <string>
#include <vector>

class CTextDialogState;

class CTextWindow : public wxWindow {
public:
    CTextWindow(wxWindow* parent, CTextDialogState& state);

    // Called when the selected column changes (its index) and when the columns were cleared.
    std::function<void(size_t)> onSelect;

    // Scroll ranges from the record count and the laid-out width; repaints.
    void Refresh_();
    void SelectColumn(size_t index);
    size_t SelectedColumn() const { return m_selected; }
    int SetSelectedKind(int kind);
    void SetSelectedName(const std::string& name);

    // Geometry in pixels, for the mouse handling and the tests.
    int CharWidth() const { return m_cw; }
    int CharHeight() const { return m_ch; }
    int HeaderHeight() const { return 3 * m_ch; }
    int MarginWidth() const { return 5 * m_cw; }
    int TextOrigin() const { return MarginWidth() + 2 - static_cast<int>(m_firstColumn) * m_cw; }
    int XOfPosition(uint32_t position) const { return TextOrigin() + static_cast<int>(position) * m_cw; }
    int YOfLine(int line) const { return HeaderHeight() + line * m_ch; }
    uint64_t TopRecord() const { return m_top; }
    uint32_t FirstVisibleColumn() const { return m_firstColumn; }
    bool Dragging() const { return m_dragging; }

    // The separator menu's commands on the edge at `edge` (ids of the menu items).
    void RunEdgeCommand(int commandId, uint32_t edge);

    void ScrollToRecord(uint64_t top);
    void ScrollToColumn(uint32_t first);

    enum : int {
        kDeleteSeparator = 32773,
        kMoveLeft1 = 32774,
        kMoveLeft10 = 33777,
        kMoveRight1 = 33775,
        kMoveRight10 = 33781,
        kCancelMenu = 32776
    };

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnScroll(wxScrollWinEvent& event);

    int PositionAt(int x) const;
    int VisibleLines() const;
    uint64_t RecordCount() const;
    uint32_t LaidOutWidth() const;
    void UpdateScrollBars();

    CTextDialogState& m_state;
    wxFont m_font;
    int m_cw = 8;
    int m_ch = 15;
    uint64_t m_top = 0;
    uint32_t m_firstColumn = 0;
    size_t m_selected = 0;
    bool m_dragging = false;
    uint32_t m_dragPosition = 0;
};
