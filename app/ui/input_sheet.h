// The input window's sheet and its Main page: CQrTabbedDialog, a notebook with the pages Main, Rule Type and
// Data Format that loads them from the analysis context and stores them into it; CQrViewPropertyPage, the
// base of its pages (defaults, edit commands, context menu 163); CQrTabMainDialog, the Main page with the
// source name, "View Data...", "Open Data of Type :" with its choice and the field grid; CQrFieldGridWnd,
// the field grid over the grid base, whose cells are the rows of input/field_grid_rows.h; and
// CDataTypeCombo, the choice of the kind of data to open (input/data_type_choice.h).
//
// Interface thread only.
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/shell.h"
#include "common/ui/grid_wnd.h"
#include "common/ui/orv_dialog.h"
#include "input/data_type_choice.h"
#include "input/field_grid_rows.h"

class CQr2InputResult;
class CQrDocument;
class CQrInputView;
class CQrFieldGridTable;
class wxFindReplaceDialog;
class wxFindDialogEvent;

// ---- the data-type choice ----------------------------------------------------------------------------

class CDataTypeCombo : public wxChoice {
public:
    static constexpr int kId = 1898;
    CDataTypeCombo(wxWindow* parent, Profile& profile);

    // The six kinds in list order, then the profile's default selected.
    void FillTypes();
    // Selects the kind of a source type (the profile default for other types).
    void SelectForInputKind(int32_t sourceType);
    // The user's selection taken over (it writes the profile by the choice's rule).
    void TakeUserSelection();
    // Opens the selected kind through the document: the data-file pattern first for file kinds. True when a
    // source was chosen.
    bool OpenChosenType(wxWindow* parent, CQrDocument& doc);

    CQrDataTypeChoice& Choice() { return m_choice; }

private:
    void ShowChoice();
    CQrDataTypeChoice m_choice;
};

// ---- the field grid ----------------------------------------------------------------------------------

class CQrFieldGridWnd : public CMyGridWnd {
public:
    static constexpr int kId = 1001;
    explicit CQrFieldGridWnd(wxWindow* parent);

    // One row per field of the context's list (loading stops at a field without kind choices); the
    // current cell moves to row 1, column 1 when it is outside the rows; the zoom font is applied.
    void LoadFields(CQr2InputResult* context, CQrDocument* doc);
    // Stores every row into its field.
    void StoreFields(CQr2InputResult& context);
    // Stores row i (from 0) into field i.
    void StoreRow(int i, CQr2InputResult& context);
    // The grid's confirmation of a user change: 1 when it counts (results, if any, deleted after dialog
    // 178), 0 when declined.
    int ConfirmChange();

    // The text of a cell (row and column from 1, as the rows count them).
    std::string CellText(int row, int column) const;
    // The text remembered when the current cell last moved.
    const std::string& RememberedText() const { return m_strRemembered; }
    int GetRowCount() { return GetNumberRows(); }

    // The user's edits as the grid's own events deliver them (the window tests drive them too): a text
    // typed or chosen into a cell, and a click on a check cell.
    void UserSetsCell(int row, int column, const std::string& text);
    void UserClicksCheck(int row, int column);
    // Sizes the columns for the zoom in force and the grid's present width: each starts at its layout
    // width for the zoom (CMyGridWnd::ZoomedLayoutWidths) and is widened to show its label and its cells'
    // texts whole in the present fonts; where the columns are then wider than the grid shows, those wider
    // than their texts give up the difference, each in proportion to its spare width, down to what their
    // texts need (a grid too narrow even for that scrolls sideways). A column the user has dragged keeps
    // the widths the user gave until the next zoom.
    void FitColumnsToView();
    // After a zoom: the columns are the layout's again, whatever the user dragged.
    void RefitColumnsForZoom();
    // Find: the current cell to column 1 of its row, then the find dialog (find only).
    void FindFieldName();
    bool CanFind() { return GetNumberRows() > 0; }
    wxFindReplaceDialog* GetFindDialog() const { return m_findDialog; }
    bool IsActive() const;

private:
    void OnSelectCell(wxGridEvent& event);
    void OnCellChanging(wxGridEvent& event);
    void OnCellChanged(wxGridEvent& event);
    void OnLeftClick(wxGridEvent& event);
    void OnFind(wxFindDialogEvent& event);
    void RememberCurrent();
    // Whether a change of cell (row, column from 1) counts; when declined the remembered text is restored.
    bool ConfirmOrRestore(int row, int column);

    CQrFieldGridTable* m_table = nullptr;
    CQrDocument* m_doc = nullptr;
    CQr2InputResult* m_context = nullptr;
    std::string m_strRemembered;
    bool m_bUserSizedColumns = false;
    int m_nFittedWidth = -1;
    wxFindReplaceDialog* m_findDialog = nullptr;
    std::unique_ptr<class wxFindReplaceData> m_findData;
};

// ---- the page base -----------------------------------------------------------------------------------

class CQrViewPropertyPage : public COrvPropertyPage {
public:
    CQrViewPropertyPage(wxWindow* parent, CQrInputView* view, int templateId, const wxString& title);

    CQrInputView* GetInputView() const { return m_view; }

    // The page's controls from the context and back (the Main page; the other pages fill them in).
    virtual void LoadFromContext(CQr2InputResult& /*context*/) {}
    virtual void StoreToContext(CQr2InputResult& /*context*/) {}
    virtual void LoadDefaults() {}
    virtual void SaveAsDefaults() {}
    // Whether the page has defaults of its own.
    virtual bool HasDefaults() const { return false; }
    // Leaving the page: false keeps the user on it.
    virtual bool OnKillActive() { return true; }

    // Edit commands on the window with the keyboard focus, and their tests.
    virtual void Cut();
    virtual void Copy();
    virtual void Paste();
    virtual void SelectAll();
    virtual void CopyAll();
    virtual bool CanCut();
    virtual bool CanCopy();
    virtual bool CanPaste();
    virtual bool CanSelectAll();

    // The controls are laid out at no less than their least sizes: a page smaller than they need (for a
    // moment, while a zoom's font takes and the sheet has not grown yet) cuts them at its edge rather than
    // squeezing them below the room GTK needs for them.
    bool Layout() override;

protected:
    // The text control with the focus inside this page, or null.
    wxTextCtrl* FocusEdit() const;

    CQrInputView* m_view;
};

// ---- the Main page -----------------------------------------------------------------------------------

class CQrTabMainDialog : public CQrViewPropertyPage {
public:
    static constexpr int IDD = 233;
    static constexpr int kSourceEditId = 1013;
    static constexpr int kViewDataId = 1900;
    static constexpr int kOpenDataId = 1899;

    CQrTabMainDialog(wxWindow* parent, CQrInputView* view);

    void LoadFromContext(CQr2InputResult& context) override;
    void StoreToContext(CQr2InputResult& context) override;

    CQrFieldGridWnd* GetGrid() const { return m_grid; }
    wxTextCtrl* GetSourceEdit() const { return m_source; }
    wxButton* GetViewDataButton() const { return m_viewData; }
    wxButton* GetOpenDataButton() const { return m_openData; }
    CDataTypeCombo* GetTypeCombo() const { return m_combo; }

    // "Open Data of Type :" and a selection in the choice: the chosen kind opens and the pages refresh.
    void OpenChosenType();

    void Cut() override;
    void Copy() override;
    void Paste() override;
    void SelectAll() override;
    void CopyAll() override;
    bool CanCut() override;
    bool CanCopy() override;
    bool CanPaste() override;
    bool CanSelectAll() override;
    bool CanFind();
    void FindFieldName();

protected:
    void OnInitDialog() override;

private:
    bool SourceHasFocus() const;

    wxTextCtrl* m_source;
    wxButton* m_viewData;
    wxButton* m_openData;
    CDataTypeCombo* m_combo;
    CQrFieldGridWnd* m_grid;
};

// ---- the sheet ---------------------------------------------------------------------------------------

class CQrTabbedDialog : public wxNotebook {
public:
    enum Page { MainPage = 0, RuleTypePage = 1, DataFormatPage = 2 };

    CQrTabbedDialog(wxWindow* parent, CQrInputView* view);

    void LoadPages(CQr2InputResult& context);
    void StorePages(CQr2InputResult& context);
    // The Rule Type and Data Format pages reload from the context.
    void ReloadOptionPages(CQr2InputResult& context);
    // Counts a disable or an enable; the pages change state when the count leaves or returns to 0.
    void DisablePages(bool disable);
    int GetDisableCount() const { return m_counter.Count(); }
    // The zoom font on the sheet and its pages; the grid takes it and fits its rows.
    void ApplyZoom();

    CQrTabMainDialog* GetMainPage() const { return m_main; }
    class CQrTabOptionsDialog* GetRuleTypePage() const;
    class CQrTabReportDialog* GetDataFormatPage() const;
    CQrViewPropertyPage* GetPageAt(int index) const;
    CQrViewPropertyPage* GetCurrentPage() const;
    void ShowPage(int index);

private:
    CQrInputView* m_view;
    CQrTabMainDialog* m_main;
    CQrViewPropertyPage* m_ruleType;
    CQrViewPropertyPage* m_dataFormat;
    CQrDisableCounter m_counter;
};
