// The "Open Data" chooser (dialog 335) and its two views: the source tree COrvODBCTreeCtrl (data sources,
// tables, queries and fields, each level asked from the entry when it is first opened) and the list
// COrvODBCListCtrl of the children of the node selected in the tree (fields with check boxes). The logic
// is join/source_chooser.h (CQrChooserModel); these windows show it and pass the user's actions on.
//
// A failure of the entry while a node opens (a database that refuses, a cancelled login) is shown as a
// database message and the node stays unopened; the dialog stays.
//
// Interface thread only.
#pragma once

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ui/orv_dialog.h"
#include "join/related_tables.h"
#include "join/source_chooser.h"

class wxImageList;

// Command ids of the chooser's menus (menu 153).
enum : int {
    kQrCmdListLargeIcons = 32785,
    kQrCmdListSmallIcons = 32779,
    kQrCmdListList = 32701,
    kQrCmdListDetails = 32702,
    kQrCmdSelectAll = 32763,
    kQrCmdExpandAll = 32772,
    kQrCmdCollapse = 32781,
    kQrCmdRefresh = 32775,
    kQrCmdTablesQueries = 32844,
    kQrCmdFields = 32845,
    kQrCmdCopyCell = 32956,
};

// The fifteen chooser pictures (16 x 16) in the order of the image indices.
void QrFillChooserImages(wxImageList& images);

class COrvODBCTreeCtrl : public wxTreeCtrl, public CQrTreeItems {
public:
    COrvODBCTreeCtrl(wxWindow* parent, int id, CQrSourceTree& tree);

    // The pictures, then the tree rebuilt with the flags.
    int LoadIcons(int flags);
    int Rebuild(int flags) { return m_tree.Rebuild(*this, flags); }
    COrvTreeCtrlNode* EnsureChildren(COrvTreeCtrlNode* node) { return m_tree.EnsureChildren(*this, node); }
    // Selects the node's item and scrolls its first child (or itself) into view.
    void SelectNode(COrvTreeCtrlNode* node);
    void CollapseRoot();
    COrvTreeCtrlNode* NodeOf(const wxTreeItemId& item) const;
    CQrSourceTree& Tree() { return m_tree; }

    // CQrTreeItems
    void DeleteAllItems() override { wxTreeCtrl::DeleteAllItems(); }
    void* InsertItem(void* parentItem, const COrvTreeCtrlNode& node) override;
    void DeleteItem(void* item) override { Delete(wxTreeItemId(item)); }
    void ExpandItem(void* item) override { Expand(wxTreeItemId(item)); }

private:
    void OnItemExpanding(wxTreeEvent& event);

    CQrSourceTree& m_tree;
    std::unique_ptr<wxImageList> m_images;
};

class COrvODBCListCtrl : public wxListCtrl {
public:
    COrvODBCListCtrl(wxWindow* parent, int id);

    // Shows the model's columns and lines (check boxes for fields) and selects its line to select.
    void Fill(const CQrChooserModel& model);
    // Shows a line's tick and second column again.
    void ShowLine(const CQrChooserModel& model, int line);
    std::vector<int> SelectedLines() const;
    int FocusedLine() const;
    void SelectAll();
    // The list style of a view command (Details, List, Small Icons, Big Icons) and back.
    void SetView(int command);
    int CurrentView() const;
    // The window that draws the lines (it takes the mouse over them; HitTest takes its coordinates).
    wxWindow* LinesWindow();
    // The text of the cell at a point of the lines' window (empty off the lines).
    std::string CellTextAt(const wxPoint& point);

private:
    // The tool tip of the lines' window follows the cell under the mouse: its full text.
    void OnLinesMotion(wxMouseEvent& event);

    std::string m_strTip;
    bool m_bIconsLoaded = false;
    std::unique_ptr<wxImageList> m_small;
    std::unique_ptr<wxImageList> m_large;
};

// The size grip of the chooser's lower-right corner: a drag on it resizes the dialog.
class CQrSizeGrip : public wxWindow {
public:
    CQrSizeGrip(wxWindow* parent, int id);
    // A dialog closed during a drag (a key, a program's own end) takes the grip's mouse capture with it.
    ~CQrSizeGrip() override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);

    wxPoint m_dragStart;  // screen position of the press
    wxSize m_startSize;   // the dialog's size at the press
};

class CQrOpenOdbcDialog32 : public COrvDialog {
public:
    static constexpr int kTemplateId = 335;
    static constexpr int kLookIn = 1205;
    static constexpr int kViewButton = 1230;
    static constexpr int kTree = 1201;
    static constexpr int kList = 1203;
    static constexpr int kDataSources = 4;
    static constexpr int kNewQuery = 5;
    static constexpr int kHelp = wxID_HELP;  // the program's 57670, above wx's window ids
    static constexpr int kFindLabel = 1952;
    static constexpr int kFind = 1951;
    static constexpr int kSizeGrip = 1950;

    // helpContext: the topic of "&Help" and F1 (0: the dialog's own).
    CQrOpenOdbcDialog32(COrvSQLSourcesInput& entry, wxWindow* parent, int helpContext = 0);
    ~CQrOpenOdbcDialog32() override;

    CQrChooserModel& Model() { return *m_model; }
    // The chooser's state after Open, for the caller to keep (the dialog lists nothing afterwards).
    std::unique_ptr<CQrChooserModel> ReleaseModel();
    // The join model of the choice with the unticked fields removed; null when none was made.
    std::unique_ptr<CSqlRelatedTableList> GetSelectedTables() { return m_model->GetSelectedTables(); }

    COrvODBCTreeCtrl* GetTree() const { return m_tree; }
    COrvODBCListCtrl* GetList() const { return m_list; }

    // Actions, as the controls start them (the tests call them too).
    void ShowNode(COrvTreeCtrlNode* node);
    // Open: ends the dialog with the choice, or beeps and stays; true when it ended.
    bool OnOpen();
    void OnCommandId(int command);
    // The view popup (built as the list state asks; the caller owns it).
    std::unique_ptr<wxMenu> MakeViewMenu() const;
    static std::unique_ptr<wxMenu> MakeTreeMenu();
    void ShowHelpTopic() override;

protected:
    void OnInitDialog() override;

private:
    void Refresh();
    void OpenDataSourceLine(int line);
    void ShowListState();
    void FillList();
    void EnableOpen(bool open, bool newQuery);
    // Runs an action that may ask the entry; a failure is shown and the dialog stays.
    template <class F>
    void Guarded(F&& action);

    void OnTreeSelChanged(wxTreeEvent& event);
    void OnTreeRightClick(wxTreeEvent& event);
    void OnListActivated(wxListEvent& event);
    void OnListChecked(wxListEvent& event, bool checked);
    void OnListSelection(wxListEvent& event);
    void OnListRightClick(wxListEvent& event);
    void OnFindText(wxCommandEvent& event);
    // The controls take the new size; the grip follows the corner, hidden while the list is narrower than
    // at the start.
    void OnSize(wxSizeEvent& event);
    void PlaceSizeGrip();

    COrvSQLSourcesInput& m_entry;
    std::unique_ptr<CQrChooserModel> m_model;
    int m_nHelpContext;
    bool m_bApplying = false;
    bool m_bClosed = false;
    int m_nLastRightClickLine = -1;
    int m_nLastRightClickColumn = 0;
    wxTextCtrl* m_lookIn;
    wxButton* m_viewButton;
    COrvODBCTreeCtrl* m_tree;
    COrvODBCListCtrl* m_list;
    wxStaticText* m_findLabel;
    wxTextCtrl* m_find;
    wxButton* m_open;
    wxButton* m_newQuery;
    CQrSizeGrip* m_grip;
    int m_nListStartWidth = 0;
};
