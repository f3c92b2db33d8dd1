// The base of the program's grid windows on wxGrid: a virtual table (cells kept only where a value was
// set, so a grid of a million rows opens at once), the layout named by the window's label (common/
// grid_layout.h), and the display zoom (zoom font in the cells and headers, widened columns, rows fitted
// to the font). Dialogs from XRC place it as an object of class "CMyGridWnd" whose label names the layout.
//
// Interface thread only.
#pragma once

#include <wx/grid.h>
#include <wx/xrc/xmlres.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "common/grid_layout.h"

// The grid's cells: headers and sizes from a layout, values only where set.
class CGridLayoutTable : public wxGridTableBase {
public:
    CGridLayoutTable(const GridLayout* layout, int rows);

    int GetNumberRows() override { return m_rows; }
    int GetNumberCols() override { return static_cast<int>(m_headers.size()); }
    wxString GetValue(int row, int col) override;
    void SetValue(int row, int col, const wxString& value) override;
    bool IsEmptyCell(int row, int col) override;
    wxString GetColLabelValue(int col) override;
    bool AppendRows(size_t count) override;
    bool DeleteRows(size_t pos, size_t count) override;
    void Clear() override { m_cells.clear(); }

private:
    static long long Key(int row, int col) { return static_cast<long long>(row) << 16 | col; }
    int m_rows;
    std::vector<wxString> m_headers;
    std::unordered_map<long long, wxString> m_cells;
};

class CMyGridWnd : public wxGrid {
public:
    static constexpr const char* kClassName = "CMyGridWnd";

    // A grid whose label names its layout; the layout is loaded at once (an empty or unknown label gives
    // the default layout: no columns).
    CMyGridWnd(wxWindow* parent, wxWindowID id, const wxString& layoutName,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    // Makes dialogs from XRC able to hold grids (the handler is added once); answers the class name.
    static const char* RegisterWindowClass();

    // Loads the layout when none is loaded yet, then applies the zoom and marks the grid set up.
    virtual void InitializeGrid();

    // The zoom font in the column headers and data cells; the layout's widths for the zoom in force
    // (ZoomedLayoutWidths).
    void ApplyZoomToGrid();
    // The layout's row header and data column widths for the zoom in force: the row header and all data
    // columns but the last widened by the zoom's horizontal factor, the last one at its layout width. They
    // are worked out from the layout each time, so a zoom switch there and back gives the widths again.
    // Without a layout, the present widths.
    std::vector<int> ZoomedLayoutWidths();

    // The zoom font in every data cell, and the rows fitted to it (nothing to fit without rows).
    void ApplyZoomFontAndFitRows();

    // Redraws the whole grid when a redraw is pending; then the grid counts as drawn and set up.
    void RedrawAll();

    bool HasLayout() const { return m_hasLayout; }
    bool IsInitialised() const { return m_bInitialised; }

protected:
    void LoadLayout(const wxString& name);

    bool m_bRedrawPending = true;
    bool m_bInitialised = false;
    bool m_hasLayout = false;
    std::vector<int> m_designWidths;  // row header, then data columns
};

// Creates CMyGridWnd objects for XRC dialogs: <object class="CMyGridWnd"><label>SPREAD1</label>...
class CMyGridWndXmlHandler : public wxXmlResourceHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;
};
