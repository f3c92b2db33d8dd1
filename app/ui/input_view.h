// The input window: CQrInputView, the first view of every document. Its frame (the input frame) holds a
// scrolled panel with the sheet of Main, Rule Type and Data Format pages (app/ui/input_sheet.h). The view
// routes the open-data, data-settings, run and defaults commands to the document and the edit commands to
// the current page, keeps the pages and the document's analysis context in step, and disables all input
// while a calculation runs. Which commands are enabled is decided by app/input_commands.h.
//
// Interface thread only.
#pragma once

#include <wx/scrolwin.h>

#include "app/data_binding.h"
#include "app/input_commands.h"
#include "document/ui/child_frame.h"

class CQr2InputResult;
class CQrDocument;
class CQrTabbedDialog;
class wxFrame;
class wxMenu;
class wxMenuBar;

// Adds the input window's menu ("&Input", with the "Open &Data..." submenu and the runs) before the View
// menu, and the page switches to the View menu; the frame keeps them disabled while no input window
// answers for them.
void QrAddInputMenus(wxFrame& frame, wxMenuBar& bar, wxMenu& viewMenu);

class CQrInputView : public CQrView, public CQrInputPages {
public:
    CQrInputView();
    ~CQrInputView() override;

    bool OnCreate(wxDocument* doc, long flags) override;
    void OnUpdate(wxView* sender, wxObject* hint) override;
    void ApplyZoom(int previousType) override;
    // The pages laid out again for the panel's present width, their controls measured again in their
    // present font; the panel scrolls over what still needs more.
    void FitPagesToWidth();
    // The application's document (the input window belongs to it alone).
    CQrDocument* GetQrDocument() const;

    // The sheet writes every page into the context.
    void StoreSettings(CQr2InputResult& context) override;
    // The pages load from the context; the document's modified flag stays as it was.
    void ShowSettings(CQr2InputResult& context);
    // ShowSettings with the document's own context (nothing without a document).
    void RefreshPages() override;
    // The Rule Type and Data Format pages reload from the context.
    void UpdateOptionPages();
    // Busy is the opposite of `enable`; the sheet's pages and the main frame's input bar follow.
    void EnableInput(bool enable);
    bool IsBusy() const { return m_bBusy; }
    // A page's change of a parameter: once the user has worked in the window, the document's question
    // (dialog 178 when results exist; 0 when declined); before that only the modified flag. 1 goes on.
    int ConfirmChange(bool modified);
    // The user has worked in the window (a control of the sheet had the keyboard focus).
    bool HasUserWorked() const { return m_bUserWorked; }

    // Source operations; 1 when a source was chosen or changed and the pages were refreshed.
    int ChooseDataFile();
    int OpenDataOfPattern(const std::string& pattern);
    int ChooseSqlSource();
    int ChooseOleDbSource();
    int EditTextDataSettings();
    // The relations sheet forced on the source's join model; 1 when the pages loaded again.
    int EditRelationships();

    // Issue Reports (F10): the left-out count to 0 and the document's calculation; true when the run
    // issued its reports.
    bool IssueReports();

    // 0 Main, 1 Rule Type, 2 Data Format, -1 without a sheet.
    int GetActivePageIndex() const;
    CQrTabbedDialog* GetSheet() const { return m_sheet; }
    CQr2InputResult* GetSettings() const;
    // The snapshot the enabling rules look at.
    QrInputCommandState CommandState() const;
    // Whether one of the window's commands is enabled now (false for an id it does not decide).
    bool IsCommandEnabled(int id) const;
    // Runs one of the window's commands as its menu item does (nothing while it is disabled); false for an
    // id the window leaves to the document (print, the report font).
    bool RunCommand(int id);

protected:
    // The edit commands are the current page's: they reach the page before the document sees them.
    bool TryBefore(wxEvent& event) override;

private:
    // The document loaded or new: reports reissued, or the saved source bound, or no source.
    void InitialUpdate();
    void OnCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnEditCommand(wxCommandEvent& event);

    wxScrolledWindow* m_panel = nullptr;
    CQrTabbedDialog* m_sheet = nullptr;
    bool m_bBusy = false;
    bool m_bUserWorked = false;
    int m_nFittedWidth = -1;  // the panel's width the pages were last fitted to
    bool m_bLoading = false;  // the pages load: focus moves are not the user's
    bool m_bLoadedUpdateDone = false;  // the document read from its file has had its initial update

    wxDECLARE_DYNAMIC_CLASS(CQrInputView);
};
