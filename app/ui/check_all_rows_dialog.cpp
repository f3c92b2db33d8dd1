/*
 * Collects one bulk choice for the fields of the input and hands it to the context's holder. The
 * controls are only read into m_choice, by DoDataExchange; within this code the context changes in
 * ApplyChoice alone, which the caller runs after the dialog has closed with OK. Each of the two
 * radio groups begins with a hidden button, so that "nothing chosen" is a real state of the group,
 * and it is stored as -1.
 */
#include "app/ui/check_all_rows_dialog.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <iterator>

#include "app/ui/dialog_layout.h"
#include "common/message_sink.h"
#include "common/stringtable.h"
#include "common/ui/context_menu.h"
#include "common/ui/help_viewer.h"
#include "input/input_result.h"

namespace {

const QrHelpContextRegistration kCheckAllRowsHelp({CQrMarkAllDlg::kTemplateId});

// A radio group that starts with no button chosen: its first, hidden button holds the choice "none".
wxRadioButton* AddNoneButton(wxWindow* parent) {
    // wxRB_GROUP opens a new group that the radio buttons created next join, so this must run
    // directly before the group's visible buttons are made.
    auto* none =
        new wxRadioButton(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    none->SetValue(true);
    none->Hide();
    return none;
}

}  // namespace

// ---- Check / Uncheck All Rows ------------------------------------------------------------------------

CQrMarkAllDlg::CQrMarkAllDlg(CQr2InputResult& context, wxWindow* parent)
    : COrvDialog(parent, kTemplateId, "Check / Uncheck All Rows"), m_context(context) {
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* checkRow = new wxBoxSizer(wxHORIZONTAL);
    AddNoneButton(this);
    m_check = new wxRadioButton(this, IDC_CHECK, "&Check");
    m_uncheck = new wxRadioButton(this, IDC_UNCHECK, "&Uncheck ");
    checkRow->Add(m_check, 0, wxRIGHT, 16);
    checkRow->Add(m_uncheck, 0);
    top->Add(checkRow, 0, wxALL, 10);

    auto* columns = new wxStaticBoxSizer(wxVERTICAL, this, "All rows in column(s):");
    m_ignoreIf = new wxCheckBox(columns->GetStaticBox(), IDC_IGNORE_IF, " Ignore \"&if\"");
    m_ignoreThen = new wxCheckBox(columns->GetStaticBox(), IDC_IGNORE_THEN, " Ignore \"&then\"");
    m_analyzeEmpty = new wxCheckBox(columns->GetStaticBox(), IDC_ANALYZE_EMPTY, " Analyze if &Empty");
    columns->Add(m_ignoreIf, 0, wxALL, 4);
    columns->Add(m_ignoreThen, 0, wxALL, 4);
    columns->Add(m_analyzeEmpty, 0, wxALL, 4);
    top->Add(columns, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* kinds =
        new wxStaticBoxSizer(wxVERTICAL, this, "\"Number\" to \"Quality\" in All rows in Field Type column ");
    // A group of its own: picking Replace or Undo Replace leaves the Check / Uncheck choice as it
    // was.
    AddNoneButton(kinds->GetStaticBox());
    m_replace = new wxRadioButton(kinds->GetStaticBox(), IDC_REPLACE, "&Replace ");
    m_undoReplace = new wxRadioButton(kinds->GetStaticBox(), IDC_UNDO_REPLACE, "U&ndo Replace");
    kinds->Add(m_replace, 0, wxALL, 4);
    kinds->Add(m_undoReplace, 0, wxALL, 4);
    top->Add(kinds, 0, wxEXPAND | wxALL, 10);

    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);

    m_check->Bind(wxEVT_RADIOBUTTON, &CQrMarkAllDlg::OnCheckChoice, this);
    m_uncheck->Bind(wxEVT_RADIOBUTTON, &CQrMarkAllDlg::OnCheckChoice, this);
}

void CQrMarkAllDlg::OnInitDialog() {
    COrvDialog::OnInitDialog();
    // Deferred until the current event has been handled, so the labels are fitted after the
    // initialisation is through.
    CallAfter([this] { FitLabels(this); });
}

wxRadioButton* CQrMarkAllDlg::Radio(int id) const {
    switch (id) {
        case IDC_CHECK:
            return m_check;
        case IDC_UNCHECK:
            return m_uncheck;
        case IDC_REPLACE:
            return m_replace;
        case IDC_UNDO_REPLACE:
            return m_undoReplace;
        default:
            return nullptr;
    }
}

wxCheckBox* CQrMarkAllDlg::Box(int id) const {
    switch (id) {
        case IDC_IGNORE_IF:
            return m_ignoreIf;
        case IDC_IGNORE_THEN:
            return m_ignoreThen;
        case IDC_ANALYZE_EMPTY:
            return m_analyzeEmpty;
        default:
            return nullptr;
    }
}

bool CQrMarkAllDlg::DoDataExchange(bool save) {
    if (!save) return true;  // the dialog starts with nothing chosen
    // Check gives 0, Uncheck gives 1; while the hidden button still holds the group both read
    // false and the result is -1.
    m_choice.check = m_check->GetValue() ? 0 : (m_uncheck->GetValue() ? 1 : -1);
    m_choice.ignoreIf = m_ignoreIf->GetValue();
    m_choice.ignoreThen = m_ignoreThen->GetValue();
    m_choice.analyzeIfEmpty = m_analyzeEmpty->GetValue();
    m_choice.replace = m_replace->GetValue() ? 0 : (m_undoReplace->GetValue() ? 1 : -1);
    return true;
}

void CQrMarkAllDlg::OnCheckChoice(wxCommandEvent& event) {
    // Keeps m_choice, and so Choice(), current before OK. The exchange reads all the controls, so
    // the boxes' state at this moment is stored too.
    DoDataExchange(true);
    event.Skip();
}

void CQrMarkAllDlg::ApplyChoice() {
    // Uses what the last exchange stored. A click on Check followed by Cancel also leaves a filled
    // m_choice, so the caller has to test for OK first.
    m_choice.Apply(m_context.GetHolder());
}
