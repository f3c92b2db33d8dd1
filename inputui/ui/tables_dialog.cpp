/*
 * Offers the model's table names in two list boxes and hands back the names left in the right-hand
 * one. The constructor takes the names from the model and builds the controls, OnInitDialog deals
 * the names out to the two lists, and MoveSelected carries them across. The list boxes themselves
 * hold the current choice until OnOk reads them into m_chosen. The model is only read here, so
 * applying the choice is left to whoever calls Chosen() after the dialog ended with OK.
 */
#include "inputui/ui/tables_dialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "common/message_sink.h"
#include "common/ui/help_viewer.h"

namespace {

constexpr unsigned kJoinsWillBeDeleted = 64023;

const QrHelpContextRegistration kTablesDialogHelp({306});

wxString Text(const std::string& s) {
    return wxString::FromUTF8(s);
}

}  // namespace

CQrAddTablesDialog::CQrAddTablesDialog(wxWindow* parent, CSqlRelatedTableList& model)
    : COrvDialog(parent, kTemplateId, "Tables"), m_model(model) {
    m_model.ListTables(m_offered);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_ANY, "Non Selected Tables:"), 0, wxBOTTOM, 2);
    m_notSelected = new wxListBox(this, kNotSelected, wxDefaultPosition, wxSize(170, 200), 0, nullptr,
                                  wxLB_MULTIPLE | wxLB_SORT);
    left->Add(m_notSelected, 1, wxEXPAND);
    row->Add(left, 1, wxEXPAND | wxALL, 5);
    auto* middle = new wxBoxSizer(wxVERTICAL);
    m_add = new wxButton(this, kAdd, "&Add >>");
    m_delete = new wxButton(this, kDelete, "<< &Delete ");
    middle->Add(m_add, 0, wxEXPAND | wxBOTTOM, 5);
    middle->Add(m_delete, 0, wxEXPAND);
    row->Add(middle, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(new wxStaticText(this, wxID_ANY, "Selected Tables:"), 0, wxBOTTOM, 2);
    m_selected = new wxListBox(this, kSelected, wxDefaultPosition, wxSize(170, 200), 0, nullptr,
                               wxLB_MULTIPLE | wxLB_SORT);
    right->Add(m_selected, 1, wxEXPAND);
    row->Add(right, 1, wxEXPAND | wxALL, 5);
    top->Add(row, 1, wxEXPAND);
    top->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 5);
    SetSizerAndFit(top);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { MoveSelected(true); }, kAdd);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { MoveSelected(false); }, kDelete);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    auto selecting = [this](wxListBox* list, wxListBox* other, wxButton* own, wxButton* theirs) {
        own->Enable(true);
        theirs->Enable(false);
        other->DeselectAll();
        (void)list;
    };
    // The handlers capture by value, so each keeps its own copy of the selecting lambda and of the
    // button pointers after the constructor has returned.
    m_notSelected->Bind(
        wxEVT_LISTBOX, [=, this](wxCommandEvent&) { selecting(m_notSelected, m_selected, m_add, m_delete); });
    m_selected->Bind(wxEVT_LISTBOX,
                     [=, this](wxCommandEvent&) { selecting(m_selected, m_notSelected, m_delete, m_add); });
}

void CQrAddTablesDialog::OnInitDialog() {
    COrvDialog::OnInitDialog();
    m_add->Disable();
    m_delete->Disable();
    // The lists are emptied before filling, so a second initialisation does not double the names.
    // A name the model already holds as a table starts on the right.
    m_notSelected->Clear();
    m_selected->Clear();
    for (const std::string& name : m_offered) {
        if (m_model.FindTable(name))
            m_selected->Append(Text(name));
        else
            m_notSelected->Append(Text(name));
    }
    CentreOnParent();
}

std::vector<std::string> CQrAddTablesDialog::Items(const wxListBox* list) {
    std::vector<std::string> names;
    for (unsigned i = 0; i < list->GetCount(); ++i) names.push_back(list->GetString(i).utf8_string());
    return names;
}

void CQrAddTablesDialog::MoveSelected(bool toChosen) {
    wxListBox* from = toChosen ? m_notSelected : m_selected;
    wxListBox* to = toChosen ? m_selected : m_notSelected;
    wxArrayInt selections;
    from->GetSelections(selections);
    std::sort(selections.begin(), selections.end());
    // Runs from the highest index down, because deleting a row shifts the rows below it. With rows
    // 1 and 3 selected, 3 goes first and 1 still names the same row.
    for (auto it = selections.rbegin(); it != selections.rend(); ++it) {
        to->Append(from->GetString(static_cast<unsigned>(*it)));
        from->Delete(static_cast<unsigned>(*it));
    }
    if (toChosen) {
        m_add->Disable();
        FindWindow(wxID_OK)->Enable();
    } else {
        m_delete->Disable();
        if (m_selected->IsEmpty()) FindWindow(wxID_OK)->Disable();
    }
}

// A false return leaves the dialog open with m_chosen unchanged. The question is put only when the
// new split would drop joins.
bool CQrAddTablesDialog::OnOk() {
    if (QrTablesChoiceDropsJoins(m_model, Items(m_notSelected), Items(m_selected)) &&
        ShowMessageById(kJoinsWillBeDeleted, MB_YESNO | MB_ICONQUESTION, 0) != IDYES)
        return false;
    m_chosen = Items(m_selected);
    EndModal(wxID_OK);
    return true;
}
