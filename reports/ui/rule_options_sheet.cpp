/*
 * Builds the two-page sheet that sets how the rule report is displayed and which rules are deleted
 * by their "then" and "if" fields. Each page works through a model of its own and passes its
 * changes up to the sheet, which enables the Apply button. That button's state is also the sheet's
 * record of pending changes: OK applies only while it is enabled. Apply hands over a changed
 * deletion list first, then the view settings, and then either commits the deletions or asks for
 * the report again. A flag on the document keeps a second sheet from opening meanwhile.
 */
#include "reports/ui/rule_options_sheet.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>

#include "document/settings_pages.h"
#include "document/doc.h"
#include "document/ui/document_base.h"
#include "common/message_sink.h"
#include "common/numeric_edit_logic.h"
#include "common/stringtable.h"
#include "common/ui/numeric_edit.h"
#include "common/ui/zoom_wx.h"
#include "input/input_result.h"
#include "reports/rule_sql.h"
#include "reports/ui/rule_report_frame.h"

namespace {

// Converts the UTF-8 text of the models and the string table for the controls. wxString::FromUTF8
// gives an empty string for invalid UTF-8.
wxString U(const std::string& text) {
    return wxString::FromUTF8(text);
}

bool HebrewInterface() {
    // This asks for the user's system language, not for a locale the program has set.
    const wxLanguage language = static_cast<wxLanguage>(wxLocale::GetSystemLanguage());
    return language == wxLANGUAGE_HEBREW || language == wxLANGUAGE_HEBREW_ISRAEL;
}

}  // namespace

// ---- View Rules page
// ---------------------------------------------------------------------------------------------

CQrViewRulesPage::CQrViewRulesPage(wxWindow* parent, CQrDocumentBase& doc)
    : wxPanel(parent, 3039), m_doc(doc), m_model(doc.Core()) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->Add(new wxStaticText(this, wxID_ANY, "Total number of rules to be &displayed:"), 0,
              wxALIGN_CENTER_VERTICAL);
    m_total = new wxStaticText(this, wxID_ANY, "0");
    grid->Add(m_total, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, wxID_ANY, "Maximum number of rules on a &page:"), 0,
              wxALIGN_CENTER_VERTICAL);
    auto* perPageRow = new wxBoxSizer(wxHORIZONTAL);
    m_perPage = new wxTextCtrl(this, qrruleopt::kRulesPerPage, "100", wxDefaultPosition, wxSize(80, -1));
    m_perPageSpin =
        new wxSpinButton(this, 1176, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
    perPageRow->Add(m_perPage, 0, wxALIGN_CENTER_VERTICAL);
    perPageRow->Add(m_perPageSpin, 0, wxALIGN_CENTER_VERTICAL);
    FitSpinToToolkit(*m_perPageSpin);
    grid->Add(perPageRow);
    grid->Add(new wxStaticText(this, wxID_ANY, "&Sort rules by:"), 0, wxALIGN_CENTER_VERTICAL);
    m_sort = new wxChoice(this, qrruleopt::kSortOrder);
    for (const char* text : {"Significance level", "Probability", "Number of cases"}) m_sort->Append(text);
    grid->Add(m_sort);
    grid->Add(new wxStaticText(this, wxID_ANY, "&Go to rule number:"), 0, wxALIGN_CENTER_VERTICAL);
    // The range of 1 to 1 is only a start value, like the texts "0" and "100" above; WriteControls
    // puts the model's figures in before the handlers are bound.
    m_goTo = new wxSpinCtrl(this, qrruleopt::kGoTo, wxEmptyString, wxDefaultPosition, wxSize(110, -1),
                            wxSP_ARROW_KEYS, 1, 1, 1);
    grid->Add(m_goTo);
    FitSpinToToolkit(*m_goTo);
    top->Add(grid, 0, wxALL, 10);
    m_deviations = new wxCheckBox(this, qrruleopt::kReportDeviations,
                                  "&Report deviations (serial numbers of records deviating from a rule)");
    m_intro = new wxCheckBox(this, qrruleopt::kIntroduction, "Display &Introduction And List of Fields");
    m_without = new wxCheckBox(this, qrruleopt::kWithoutDeviations, "Print Rules &without Deviations");
    for (wxCheckBox* box : {m_deviations, m_intro, m_without})
        top->Add(box, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    auto* filterRow = new wxBoxSizer(wxHORIZONTAL);
    m_fieldFilter =
        new wxCheckBox(this, qrruleopt::kFieldFilter, "Display only Rules &containing the Field:");
    m_filterField = new wxChoice(this, qrruleopt::kFilterField, wxDefaultPosition, wxSize(180, -1));
    filterRow->Add(m_fieldFilter, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    filterRow->Add(m_filterField, 1);
    top->Add(filterRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    m_outstanding = new wxCheckBox(this, qrruleopt::kOutstandingOnly, "Display only &Outstanding Rules:");
    top->Add(m_outstanding, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    // The controls are filled before the handlers below are bound, so filling them runs none of
    // those handlers.
    WriteControls();
    OnFieldFilterClicked();
    // OnFieldFilterClicked sets the flag without testing whether the page is on screen, so the
    // call above has left it true.
    m_bModified = false;
    // Every handler passes its event on: the sheet enables Apply at each change of the page.
    m_fieldFilter->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        OnFieldFilterClicked();
        event.Skip();
    });
    m_sort->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        // The model has to hold the new selection before it can tell whether the sort order
        // changed.
        ReadControls();
        if (m_model.SortChanged()) Modified();
        event.Skip();
    });
    m_filterField->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        Modified();
        event.Skip();
    });
    m_goTo->Bind(wxEVT_SPINCTRL, [this](wxCommandEvent& event) {
        Modified();
        event.Skip();
    });
    m_perPage->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        Modified();
        event.Skip();
    });
    // The spin steps the number the edit shows, within 1 to 9,999, and writes it as typing does, so the
    // edit's change follows.
    QrAttachSpinStepper(m_perPageSpin, [this](int delta) {
        CNumberEditLogic range;
        range.SetRange(CQrViewRulesModel::kMinRulesPerPage, CQrViewRulesModel::kMaxRulesPerPage);
        const EditReaction step = range.Step(delta, m_perPage->GetValue().utf8_string());
        if (step.show) m_perPage->SetValue(U(*step.show));
    });
    for (wxCheckBox* box : {m_deviations, m_intro, m_outstanding, m_without})
        box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
            Modified();
            event.Skip();
        });
}

void CQrViewRulesPage::Modified() {
    // Only the user's changes count; the values written into the controls while the page opens do not.
    if (IsShownOnScreen()) m_bModified = true;
}

// Rebuilds the field choice from the state of the filter box. With the box off, the choice is left
// empty and greyed, so the next ReadControls stores -1 as the filter field.
void CQrViewRulesPage::OnFieldFilterClicked() {
    ReadControls();
    const bool on = m_fieldFilter->GetValue();
    m_filterField->Enable(on);
    // The choice and m_filterEntries are emptied and refilled together, because ReadControls uses
    // the selected row as an index into the entries. Both must keep the same order and length.
    m_filterField->Clear();
    m_filterEntries.clear();
    if (on) {
        m_filterEntries = m_model.FilterFields();
        for (const auto& [name, field] : m_filterEntries) m_filterField->Append(U(name));
        const int selection = m_model.FilterSelection(m_filterEntries);
        // A negative answer means that no entry matches, and the choice then stays without a
        // selection.
        if (selection >= 0) m_filterField->SetSelection(selection);
    }
    m_bModified = true;
}

// Copies the page into the model's values. The number of rules per page is checked before anything
// is written, so a refused number leaves all the values as they were.
bool CQrViewRulesPage::ReadControls() {
    CQrViewRulesValues& v = m_model.Values();
    // A number outside the range, or no number, is refused with the range box.
    long perPage = 0;
    wxString typed = m_perPage->GetValue();
    // The blanks at both ends are trimmed, so " 50 " reads as 50. ToLong must use up the whole
    // text, so "12a" and an empty edit are refused, just as 0 and 10000 are for their range.
    if (!typed.Trim().Trim(false).ToLong(&perPage) || !CQrViewRulesModel::IsValidRulesPerPage(perPage)) {
        QrMessageBox(
            QrIntegerRangeMessage(CQrViewRulesModel::kMinRulesPerPage, CQrViewRulesModel::kMaxRulesPerPage),
            MB_OK | MB_ICONEXCLAMATION);
        m_perPage->SetFocus();
        return false;
    }
    v.rulesPerPage = static_cast<int32_t>(perPage);
    // GetSelection returns -1 when nothing is selected, which becomes 0, the first sort order.
    v.sortOrder = std::max(m_sort->GetSelection(), 0);
    v.goTo = m_goTo->GetValue();
    v.reportDeviations = m_deviations->GetValue();
    v.introduction = m_intro->GetValue();
    v.fieldFilter = m_fieldFilter->GetValue();
    const int selection = m_filterField->GetSelection();
    // The row is translated into the field number stored beside its name; -1 stands for no field.
    v.filterField = selection >= 0 && static_cast<size_t>(selection) < m_filterEntries.size()
                        ? m_filterEntries[static_cast<size_t>(selection)].second
                        : -1;
    v.withoutDeviations = m_without->GetValue();
    v.outstandingOnly = m_outstanding->GetValue();
    return true;
}

// Shows the model's values in the controls, holding them to what the controls can take.
void CQrViewRulesPage::WriteControls() {
    const CQrViewRulesValues& v = m_model.Values();
    // ChangeValue sends no text event, unlike SetValue, so showing the stored number is not taken
    // for typing.
    m_perPage->ChangeValue(wxString::Format("%d", v.rulesPerPage));
    m_sort->SetSelection(std::clamp(v.sortOrder, 0, 2));
    // The upper bound is at least 1, so a report without rules still gives a valid range of 1 to
    // 1. With 120 rules, a stored number of 250 is shown as 120.
    m_goTo->SetRange(1, std::max(m_model.Total(), 1));
    m_goTo->SetValue(static_cast<int>(std::clamp<int64_t>(v.goTo, 1, std::max(m_model.Total(), 1))));
    m_deviations->SetValue(v.reportDeviations);
    m_intro->SetValue(v.introduction);
    m_fieldFilter->SetValue(v.fieldFilter);
    m_without->SetValue(v.withoutDeviations);
    m_outstanding->SetValue(v.outstandingOnly);
    m_total->SetLabel(wxString::Format("%d", m_model.Total()));
}

// Hands the page's values to the model and shows them again as the model then holds them. If the
// number is refused or the model declines, the page stays marked as modified.
bool CQrViewRulesPage::Apply() {
    if (!ReadControls()) return false;
    if (!m_model.Apply()) return false;
    WriteControls();
    m_bModified = false;
    return true;
}

// ---- Delete Rules page
// -------------------------------------------------------------------------------------------

CQrDeletedRulesPage::CQrDeletedRulesPage(wxWindow* parent, CQrDocumentBase& doc, const CQrHiddenRulesArray& list)
    : wxPanel(parent, 164), m_doc(doc), m_model(list, doc.Core()) {
    m_model.SetHebrew(HebrewInterface());
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY,
                              "For each selected \"then\" field, select the relevant \"if\" fields.\n"
                              "All rules containing these fields and their deviations will be deleted."),
             0, wxALL, 10);
    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    auto* thenColumn = new wxBoxSizer(wxVERTICAL);
    thenColumn->Add(new wxStaticText(this, wxID_ANY, "\"&Then\" Fields:"));
    m_thenList = new wxListBox(this, qrruleopt::kThenList, wxDefaultPosition, wxSize(170, 200), 0, nullptr,
                               wxLB_SINGLE | wxLB_HSCROLL);
    thenColumn->Add(m_thenList, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    const std::pair<int, const char*> commands[] = {{qrruleopt::kClear, "<< &Clear"},
                                                    {qrruleopt::kClearAll, "<< Clear A&ll"},
                                                    {qrruleopt::kSelectAll, "<< &Select All"},
                                                    {qrruleopt::kReset, "&Reset"},
                                                    {qrruleopt::kDeleteAll, "&Delete All"}};
    buttons->AddSpacer(18);
    for (const auto& [id, label] : commands) {
        // The command ids lie above the window id range: the buttons take free ids and run by command.
        auto* button = new wxButton(this, wxID_ANY, label);
        // The init-capture copies the id into the handler, since C++17 does not let a lambda
        // capture a structured binding by name. The copy also outlives the local command table.
        button->Bind(wxEVT_BUTTON, [this, id = id](wxCommandEvent&) { RunCommand(id); });
        buttons->Add(button, 0, wxEXPAND | wxBOTTOM, 6);
    }
    auto* ifColumn = new wxBoxSizer(wxVERTICAL);
    ifColumn->Add(new wxStaticText(this, wxID_ANY, "\"&If\" Fields (# of Rules) :"));
    m_ifList = new wxListBox(this, qrruleopt::kIfList, wxDefaultPosition, wxSize(200, 200), 0, nullptr,
                             wxLB_EXTENDED | wxLB_HSCROLL);
    ifColumn->Add(m_ifList, 1, wxEXPAND);
    lists->Add(thenColumn, 1, wxEXPAND | wxRIGHT, 8);
    lists->Add(buttons, 0, wxRIGHT, 8);
    lists->Add(ifColumn, 1, wxEXPAND);
    top->Add(lists, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    // If the model cannot initialize, both lists stay empty.
    if (m_model.Initialize()) {
        const std::vector<std::string> names = m_model.ThenFieldNames();
        for (size_t i = 0; i < names.size(); ++i) m_thenList->Append(U(names[i]));
        // Setting the selection from code sends no list event, so the "if" list is filled by the
        // explicit call that follows.
        m_thenList->SetSelection(0);
        FillIfList();
    }
    m_thenList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        const int selection = m_thenList->GetSelection();
        // Choosing the "then" field already shown is ignored, which spares a rebuild of the "if"
        // list. The first test drops an event that leaves nothing selected.
        if (selection >= 0 && selection != m_model.GetShownThen()) {
            m_model.ShowThen(selection);
            FillIfList();
        }
    });
    m_ifList->Bind(wxEVT_LISTBOX, &CQrDeletedRulesPage::OnIfSelection, this);
}

// Rebuilds the "if" list for the "then" field shown. Row i of the list belongs to
// m_itemEntries[i], the model's entry number, so the two are always refilled together.
void CQrDeletedRulesPage::FillIfList() {
    m_ifList->Clear();
    m_itemEntries.clear();
    for (const CQrDeletedRulesModel::Item& item : m_model.IfItems()) {
        const int at = m_ifList->Append(U(item.text));
        m_itemEntries.push_back(item.entry);
        // In a multiple-selection list this adds the row to the selection and leaves the rows
        // selected before it alone.
        if (item.selected) m_ifList->SetSelection(at);
    }
}

void CQrDeletedRulesPage::OnIfSelection(wxCommandEvent&) {
    // Every item's state follows its selection (a drag or Shift-click changes several at once).
    const auto items = m_model.IfItems();
    // The rows are compared with the states the model held before this event, and only those that
    // differ are passed on. The double bound keeps the index valid in both arrays.
    for (size_t i = 0; i < m_itemEntries.size() && i < items.size(); ++i) {
        const bool selected = m_ifList->IsSelected(static_cast<int>(i));
        if (items[i].selected != selected) m_model.SetIfSelected(m_itemEntries[i], selected);
    }
    Changed();
}

// Runs one of the five buttons between the lists. An empty deletion list ignores them all, and a
// command that does nothing returns early without reporting a change.
void CQrDeletedRulesPage::RunCommand(int id) {
    if (m_model.List().GetSize() == 0) return;
    switch (id) {
        case qrruleopt::kClear: {
            int caret = -1;
            wxArrayInt selections;
            // Clear works on one row at a time, the first selected one reported. With rows 2 and 5
            // reported in that order, the first click clears row 2 and the next clears row 5.
            if (m_ifList->GetSelections(selections) > 0) caret = selections[0];
            if (caret < 0 || static_cast<size_t>(caret) >= m_itemEntries.size()) return;
            m_model.Clear(m_itemEntries[static_cast<size_t>(caret)]);
            // Only this row changes, so it is deselected in place instead of refilling the list.
            // Deselecting from code sends no event, which is why the model was told separately.
            m_ifList->Deselect(caret);
            break;
        }
        case qrruleopt::kClearAll:
            m_model.ClearAll();
            FillIfList();
            break;
        case qrruleopt::kSelectAll:
            m_model.SelectAll();
            FillIfList();
            break;
        case qrruleopt::kReset:
            m_model.Reset();
            FillIfList();
            break;
        case qrruleopt::kDeleteAll:
            m_model.DeleteAll();
            FillIfList();
            break;
        default:
            return;
    }
    Changed();
}

// The sheet sets the handler after constructing the page, so it may still be empty here.
void CQrDeletedRulesPage::Changed() {
    if (m_changed) m_changed();
}

// Applies the deletions through the page's own model and brings the rules view forward only on
// success. The sheet's Apply does not come through here; it copies the list itself.
bool CQrDeletedRulesPage::ApplyToDocument() {
    if (!m_model.ApplyToDocument()) return false;
    m_doc.ActivateView(wxCLASSINFO(CQrRulesView), true);
    return true;
}

// ---- the sheet
// ---------------------------------------------------------------------------------------------------

CQrDeletedRulesSheet::CQrDeletedRulesSheet(CQrDocumentBase& doc, wxWindow* parent, bool forIssuing)
    : m_doc(doc), m_bForIssuing(forIssuing) {
    // The book control that parents both pages comes from the sheet's creation, so this must come
    // before the pages are made.
    Create(parent ? parent : wxTheApp->GetTopWindow(), wxID_ANY,
           U(QrLoadString(IDS_QR_DISPLAY_RULE_OPTIONS)));
    CreateButtons(wxOK | wxCANCEL | wxAPPLY | wxHELP);
    m_view = new CQrViewRulesPage(GetBookCtrl(), doc);
    m_delete = new CQrDeletedRulesPage(GetBookCtrl(), doc, doc.Core().GetContext().HiddenRules());
    GetBookCtrl()->AddPage(m_view, "View Rules", true);
    GetBookCtrl()->AddPage(m_delete, "Delete Rules");
    m_delete->SetChangedHandler([this] { EnableApply(true); });
    m_view->Bind(
        wxEVT_SPINCTRL, [this](wxCommandEvent& e) { EnableApply(true), e.Skip(); }, qrruleopt::kGoTo);
    m_view->Bind(
        wxEVT_TEXT, [this](wxCommandEvent& e) { EnableApply(true), e.Skip(); }, qrruleopt::kRulesPerPage);
    m_view->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { EnableApply(true), e.Skip(); });
    m_view->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { EnableApply(true), e.Skip(); });
    // The sheet opens with nothing to apply, so OK pressed straight away closes it without
    // reissuing the report.
    EnableApply(false);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Apply(); }, wxID_APPLY);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // A refused Apply, for example because of a number out of range, keeps the sheet open
            // for correction. After a successful Apply the button is disabled, so OK does not
            // apply the same settings twice.
            if (IsApplyEnabled() && !Apply()) return;
            EndModal(wxID_OK);
        },
        wxID_OK);
    LayoutDialog();
    Centre();
}

// The button is looked up by its id and may be absent; IsApplyEnabled then reports that nothing is
// pending.
void CQrDeletedRulesSheet::EnableApply(bool enable) {
    if (wxWindow* apply = FindWindow(wxID_APPLY)) apply->Enable(enable);
}

bool CQrDeletedRulesSheet::IsApplyEnabled() const {
    const wxWindow* apply = FindWindow(wxID_APPLY);
    return apply && apply->IsEnabled();
}

bool CQrDeletedRulesSheet::Apply() {
    CQrDoc& core = m_doc.Core();
    // A busy document refuses the change with a beep, except for a sheet opened for issuing, which
    // may be shown while the document is busy.
    if (core.IsBusy() && !m_bForIssuing) {
        QrMessageBeep(MB_ICONHAND);
        return false;
    }
    // The answer is kept, because it decides both the copying here and the branch after the view
    // page has been applied.
    const bool deleted = m_delete->Model().IsChanged();
    if (deleted) {
        core.GetContext().HiddenRules().CopyFrom(m_delete->Model().List());
        QrClearDeviationLists(core);
    }
    if (!m_view->Apply()) return false;
    // One of the two branches runs. Changing only the sort order asks for the rule report
    // directly, while a changed deletion list is committed through its model instead.
    if (deleted) {
        m_delete->Model().Commit();
    } else {
        m_doc.ReportRequests().ShowRuleReport();
    }
    core.SetModifiedFlag(true);
    m_doc.ActivateView(wxCLASSINFO(CQrRulesView), true);
    EnableApply(false);
    // Closing the sheet does not take back what has been applied, so the Cancel button gets
    // another label from here on.
    if (wxWindow* cancel = FindWindow(wxID_CANCEL)) cancel->SetLabel(U(QrLoadString(IDS_QR_SQL_CLOSE)));
    return true;
}

// Stricter than QrShowRuleDeletionSheet, which does not test for a busy document and so can also
// be opened during issuing.
bool QrCanShowRuleDeletionSheet(const CQrDocumentBase& doc) {
    const CQrDoc& core = doc.Core();
    return core.HasResults() && !core.IsBusy() && !core.IsSheetOpen();
}

bool QrShowRuleDeletionSheet(CQrDocumentBase& doc, bool forIssuing) {
    CQrDoc& core = doc.Core();
    if (!core.HasResults() || core.IsSheetOpen()) return false;
    core.SetSheetOpen(true);
    // The destructor clears the flag on every way out, exceptions included. The guard is declared
    // before the sheet and so destroyed after it, which keeps the flag set until the sheet is
    // gone.
    struct Reopen {
        CQrDoc& core;
        ~Reopen() { core.SetSheetOpen(false); }
    } reopen{core};
    CQrDeletedRulesSheet sheet(doc, nullptr, forIssuing);
    // The result tells only how the sheet was closed: Cancel after an Apply returns false although
    // the applied changes stand.
    return sheet.ShowModal() == wxID_OK;
}
