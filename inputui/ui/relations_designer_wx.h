// The relations designer: a scrolled window holding one small window per table of a join model (the field
// rows with their type and key pictures), the joins drawn as connectors between the joined rows. A field
// dragged onto a field of another table joins them; a click on a connector selects it, Delete removes it.
// The designer keeps its own join index (join/relations_designer.h) and writes it into the model's
// partner lists when asked (GetRelatedTableList: the page left, before full screen); detection and the
// "Tables" dialog change the model and rebuild the index from it. Table positions are remembered for the
// program run (QrRememberedTablePositions).
//
// The Graphical View page and the full-screen dialog (inputui/ui/database_relationships_sheet.h) host it.
//
// Interface thread only.
#pragma once

#include <wx/scrolwin.h>

#include <string>
#include <vector>

#include "join/relations_designer.h"

class CQrRelationsDesigner;

// Command ids of the designer's menus.
enum : int {
    kQrCmdDetectRelationships = 32780,
    kQrCmdCancelRelationship = 32833,
    kQrCmdClearRelationships = 32831,
    kQrCmdRelationsTables = 32786,
    kQrCmdAutoArrange = 32782,
    kQrCmdFullScreen = 32791,
    kQrCmdDesignerWhatsThis = 32784,
    kQrCmdRemoveRelationship = 32773,
    kQrCmdTableWhatsThis = 32775,
};

// One table's window inside the designer: a title strip (dragged to move the window) and the field rows,
// then an empty row; rows beyond the window's height scroll with the wheel. Its edges are a sizing frame:
// dragged, they resize the window.
class CQrRelationsTableWnd : public wxWindow {
public:
    static constexpr int kRowHeight = 16;
    static constexpr int kTitleHeight = 16;

    CQrRelationsTableWnd(CQrRelationsDesigner* designer, const CSqlRelatedTable& table);

    const std::string& TableName() const { return m_name; }
    int RowCount() const { return static_cast<int>(m_rows.size()) + 1; }  // with the empty row
    // The row's top in this window's coordinates (scrolled rows included); -1 for an unknown row.
    int RowTop(int row) const;
    // The row at a point of this window, or -1 (the title, below the rows).
    int RowAt(const wxPoint& point) const;
    int FindRow(const std::string& field) const;
    int FirstRow() const { return m_firstRow; }
    void ScrollRows(int first);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    // The edges of the sizing frame at a point (kLeftEdge | kTopEdge | kRightEdge | kBottomEdge), or 0.
    int FrameEdgesAt(const wxPoint& point) const;
    void SizeByFrame();

    enum { kLeftEdge = 1, kTopEdge = 2, kRightEdge = 4, kBottomEdge = 8 };
    static constexpr int kFrameWidth = 4;

    CQrRelationsDesigner* m_designer;
    std::string m_name;
    struct Row {
        std::string text;
        int image;
    };
    std::vector<Row> m_rows;
    int m_firstRow = 0;
    // Mouse state: moving the window by its title, or a field pressed (a drag once it moved 3 pixels).
    enum class Press { None, Title, Row, Dragging, Sizing } m_press = Press::None;
    wxPoint m_pressAt;
    int m_pressRow = -1;
    // Sizing: the edges dragged, the pointer's screen position and the window's rectangle at the press.
    int m_sizeEdges = 0;
    wxPoint m_pressScreen;
    wxRect m_pressRect;
};

class CQrRelationsDesigner : public wxScrolledWindow {
public:
    // The model is not owned; it outlives the designer.
    CQrRelationsDesigner(wxWindow* parent, CSqlRelatedTableList* model, bool fullScreen = false,
                         int id = wxID_ANY);
    ~CQrRelationsDesigner() override;

    CSqlRelatedTableList* Model() const { return m_model; }
    const CRelationsIndexList& Index() const { return m_index; }
    int Selected() const { return m_selected; }
    void Select(int join);
    bool IsFullScreen() const { return m_fullScreen; }
    const std::vector<CQrRelationsTableWnd*>& TableWindows() const { return m_tables; }
    CQrRelationsTableWnd* FindTableWindow(const std::string& name) const;

    // Windows made for new tables and dropped for tables gone; with `ask`, the "Tables" dialog first.
    void SyncTableWindows(bool ask);
    // The index rebuilt from the model, the windows arranged (remembered places first).
    void ResetFromList(CSqlRelatedTableList* model);
    // The index written into the model's partner lists; the model.
    CSqlRelatedTableList* GetRelatedTableList();
    // The windows' places remembered for the program run.
    void SavePositions();
    void RestorePositions();
    void ArrangeTables(bool force);
    void DetectRelations();
    void ClearRelations();
    void DeleteSelectedRelation();
    void SetFullScreen(bool on);

    // A drag of a field from one table window's row onto another's: true when it made a join.
    bool CanDropOn(const CQrRelationsTableWnd* source, int sourceRow, const CQrRelationsTableWnd* target,
                   int targetRow) const;
    bool DropField(const CQrRelationsTableWnd* source, int sourceRow, const CQrRelationsTableWnd* target,
                   int targetRow);
    // Every join whose primary or related side is that table's field is deleted.
    void RemoveFieldRelations(const CQrRelationsTableWnd* table, int row);
    // A left click on the background at a client point: the connector hit becomes selected.
    void ClickAt(const wxPoint& clientPoint);
    // The table window (and its row) under a point in this window's client coordinates.
    CQrRelationsTableWnd* TableAt(const wxPoint& clientPoint, int& row) const;
    // A table window moved or its rows scrolled: the scroll range follows and the connectors are drawn
    // again.
    void TableWindowChanged();
    // The join's connector from the windows' current places (false when a window is missing).
    bool ConnectorOf(int join, QrConnector& connector) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnCommand(wxCommandEvent& event);
    void UpdateExtent();
    int TableIndexOf(const CQrRelationsTableWnd* window) const;
    void AddTableWindow(const CSqlRelatedTable& table);

    CSqlRelatedTableList* m_model;
    CRelationsIndexList m_index;
    std::vector<CQrRelationsTableWnd*> m_tables;
    int m_selected = -1;
    bool m_fullScreen;
};

// The designer's window-less answers for a table window: the field rows' images (the 12 pictures of the
// row kinds, drawn here).
void QrDrawFieldImage(wxDC& dc, int image, const wxPoint& at);
