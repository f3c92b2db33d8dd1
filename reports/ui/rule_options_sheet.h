// The "Display Rule Options" sheet of a document with results (Edit > Display Rule Options, 32811, and the
// reduce request of the printing-cancelled box): the View Rules page (which rules the rule report shows
// and how) and the Delete Rules page (which rules are hidden by field). Each page is a self-contained
// panel over its model in app/rule_display.h, so another sheet (the Properties sheet) can hold the Delete
// Rules page too.
//
// Interface thread only.
#pragma once

#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/propdlg.h>

#include <memory>

#include "reports/rule_display.h"

class CQrDocumentBase;
class CQrComboBox;
class wxCheckBox;
class wxChoice;
class wxSpinButton;
class wxSpinCtrl;
class wxTextCtrl;
class wxStaticText;
class wxButton;

// Control ids of the pages.
namespace qrruleopt {
inline constexpr int kRulesPerPage = 1175;
inline constexpr int kSortOrder = 2060;
inline constexpr int kGoTo = 1609;
inline constexpr int kReportDeviations = 4042;
inline constexpr int kIntroduction = 1607;
inline constexpr int kFilterField = 2061;
inline constexpr int kFieldFilter = 1053;
inline constexpr int kTotal = 61516;
inline constexpr int kWithoutDeviations = 1052;
inline constexpr int kOutstandingOnly = 1065;
inline constexpr int kThenList = 1046;
inline constexpr int kIfList = 1047;
inline constexpr int kClear = 1051;
inline constexpr int kClearAll = 32834;
inline constexpr int kSelectAll = 32841;
inline constexpr int kReset = 32842;
inline constexpr int kDeleteAll = 32844;
}  // namespace qrruleopt

// The View Rules page (dialog 3039).
class CQrViewRulesPage : public wxPanel {
public:
    CQrViewRulesPage(wxWindow* parent, CQrDocumentBase& doc);

    CQrViewRulesModel& Model() { return m_model; }
    // Reads the controls into the model; false (with the range box) for rules per page outside 1..9999.
    bool ReadControls();
    // The values of the model into the controls.
    void WriteControls();
    // OK of the page: the controls read, the model applied, the values written back. False when refused.
    bool Apply();
    bool IsModified() const { return m_bModified; }
    void SetModified(bool modified) { m_bModified = modified; }

    wxTextCtrl* RulesPerPageCtrl() const { return m_perPage; }
    wxChoice* SortCtrl() const { return m_sort; }
    wxCheckBox* IntroductionCtrl() const { return m_intro; }

private:
    void OnFieldFilterClicked();
    void Modified();

    CQrDocumentBase& m_doc;
    CQrViewRulesModel m_model;
    wxTextCtrl* m_perPage = nullptr;  // the edit takes any text; its spin steps within 1 to 9,999
    wxSpinButton* m_perPageSpin = nullptr;
    wxChoice* m_sort = nullptr;
    wxSpinCtrl* m_goTo = nullptr;
    wxCheckBox* m_deviations = nullptr;
    wxCheckBox* m_intro = nullptr;
    wxCheckBox* m_fieldFilter = nullptr;
    wxChoice* m_filterField = nullptr;
    wxStaticText* m_total = nullptr;
    wxCheckBox* m_without = nullptr;
    wxCheckBox* m_outstanding = nullptr;
    std::vector<std::pair<std::string, int>> m_filterEntries;
    bool m_bModified = false;
};

// The Delete Rules page (dialog 164).
class CQrDeletedRulesPage : public wxPanel {
public:
    // Edits a copy of the list; `changed` is called at every change (the sheet enables its Apply button).
    CQrDeletedRulesPage(wxWindow* parent, CQrDocumentBase& doc, const CQrHiddenRulesArray& list);

    CQrDeletedRulesModel& Model() { return m_model; }
    void SetChangedHandler(std::function<void()> changed) { m_changed = std::move(changed); }
    // OK of the page when its sheet applies it: the document takes the list when it changed.
    bool ApplyToDocument();

    wxListBox* ThenList() const { return m_thenList; }
    wxListBox* IfList() const { return m_ifList; }
    // Runs a button's command (as a click does).
    void RunCommand(int id);
    // The list shows the If fields of the selected Then field again.
    void FillIfList();

private:
    void Changed();
    void OnIfSelection(wxCommandEvent& event);

    CQrDocumentBase& m_doc;
    CQrDeletedRulesModel m_model;
    wxListBox* m_thenList = nullptr;
    wxListBox* m_ifList = nullptr;
    std::vector<int> m_itemEntries;  // the If entry of each item
    std::function<void()> m_changed;
};

// The sheet (caption 64016) with Apply.
class CQrDeletedRulesSheet : public wxPropertySheetDialog {
public:
    // `forIssuing`: shown by the reduce request of a report being issued, whose run holds the document's
    // busy flag; Apply is then not refused for it.
    explicit CQrDeletedRulesSheet(CQrDocumentBase& doc, wxWindow* parent = nullptr, bool forIssuing = false);

    CQrViewRulesPage* ViewPage() const { return m_view; }
    CQrDeletedRulesPage* DeletePage() const { return m_delete; }
    // Apply: refused with the error tone while the document is busy; false when a page refused.
    bool Apply();
    bool IsApplyEnabled() const;

private:
    void EnableApply(bool enable);

    CQrDocumentBase& m_doc;
    CQrViewRulesPage* m_view = nullptr;
    CQrDeletedRulesPage* m_delete = nullptr;
    bool m_bForIssuing = false;
};

// Edit > Display Rule Options and the reduce request: the sheet over the document's hidden-rules list, with
// results and no sheet open already; true when it closed with OK.
bool QrShowRuleDeletionSheet(CQrDocumentBase& doc, bool forIssuing = false);
// Whether the command is offered: results, not busy, no sheet open.
bool QrCanShowRuleDeletionSheet(const CQrDocumentBase& doc);
