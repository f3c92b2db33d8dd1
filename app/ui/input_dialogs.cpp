/*
 * Builds two dialogs and moves their control values in and out of plain members. The constructors
 * lay the controls out with sizers, OnInitDialog prepares them and queues FitLabels to run later,
 * and DoDataExchange copies values between controls and members. The file type dialog ends with a
 * source type, read through a getter. The check/uncheck dialog gathers its radio buttons and boxes
 * into one choice object, and ApplyChoice then writes that choice to the field list of the context
 * it was given, so the exchange has to run before ApplyChoice.
 */
#include "app/ui/input_dialogs.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <iterator>

#include "common/message_sink.h"
#include "common/stringtable.h"
#include "common/ui/context_menu.h"
#include "common/ui/help_viewer.h"
#include "input/input_result.h"

namespace {

const QrHelpContextRegistration kInputDialogsHelp({CQrFileTypeDialog::kTemplateId, CQrMarkAllDlg::kTemplateId});

wxString Text(uint32_t id) {
    return wxString::FromUTF8(QrLoadString(id));
}

// A radio group that starts with no button chosen: its first, hidden button holds the choice "none".
wxRadioButton* AddNoneButton(wxWindow* parent) {
    // wxRB_GROUP opens a new radio group, and the radio buttons created after it with the same
    // parent join that group. This call therefore has to come directly before the visible buttons
    // it belongs to.
    auto* none =
        new wxRadioButton(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    // While the hidden button is on, the visible buttons of its group report false, which
    // DoDataExchange reads as -1. The first click on a visible button turns it off.
    none->SetValue(true);
    none->Hide();
    return none;
}

// The labels take the size their text needs with the zoom font (their first size was the design font's),
// and the dialog fits them. Called once the toolkit has taken the new font (after the initialisation).
void FitLabels(wxWindow* dialog) {
    // Controls can sit inside a static box, so the walk recurses: the check boxes of the rows
    // dialog are children of their box and not of the dialog.
    for (wxWindow* child : dialog->GetChildren()) {
        if (wxDynamicCast(child, wxStaticBox)) {
            // A group's frame is as wide as its title.
            child->SetMinSize(
                wxSize(child->GetTextExtent(child->GetLabel()).x + child->GetCharWidth() * 4, -1));
        } else if (wxDynamicCast(child, wxStaticText) || wxDynamicCast(child, wxCheckBox) ||
                   wxDynamicCast(child, wxRadioButton) || wxDynamicCast(child, wxButton)) {
            // The old minimum is cleared and the cached best size dropped, so the next layout
            // measures the text again in the current font. With either one left in place the label
            // could keep its former size.
            child->SetMinSize(wxDefaultSize);
            child->InvalidateBestSize();
        }
        // GetChildren also returns owned top-level windows; those have a layout of their own and
        // are left alone.
        if (!child->IsTopLevel()) FitLabels(child);
    }
    // Nested calls receive non-top-level children, so this block runs once, in the outermost call,
    // after the labels below have their new sizes.
    if (dialog->IsTopLevel() && dialog->GetSizer()) {
        // The previous minimum would stop the dialog from shrinking; SetSizeHints then derives a
        // new one from the sizer and fits the window to it.
        dialog->SetMinSize(wxDefaultSize);
        dialog->GetSizer()->SetSizeHints(dialog);
        dialog->Layout();
        dialog->Centre();
    }
}

}  // namespace

// ---- Choose File Type --------------------------------------------------------------------------------

CQrFileTypeDialog::CQrFileTypeDialog(const std::string& fileName, int32_t proposedType, wxWindow* parent)
    : COrvDialog(parent, kTemplateId, "Choose File Type"),
      m_strFileName(fileName),
      m_nSourceType(proposedType) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_STATIC, "This file is of unknown type:"), 0,
             wxLEFT | wxRIGHT | wxTOP, 10);
    m_name = new wxTextCtrl(this, IDC_FILE_NAME, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    m_name->SetMinSize(wxSize(320, -1));
    top->Add(m_name, 0, wxEXPAND | wxALL, 10);
    top->Add(new wxStaticText(this, wxID_STATIC, "&Choose File Type:"), 0, wxLEFT | wxRIGHT, 10);
    m_list = new wxChoice(this, IDC_FILE_TYPE);
    top->Add(m_list, 0, wxEXPAND | wxALL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_ok = new wxButton(this, wxID_OK, "OK");
    m_ok->SetDefault();
    buttons->Add(m_ok, 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, QrMenuItemId(IDC_HELP), "&Help"), 0);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);

    m_list->Bind(wxEVT_CHOICE, &CQrFileTypeDialog::OnSelection, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(); }, QrMenuItemId(IDC_HELP));
}

// Fills the list in the order of kQrFileTypeChoices. DoDataExchange uses the list position as an
// index into the same table, so the list must stay unsorted and without extra entries.
void CQrFileTypeDialog::OnInitDialog() {
    m_list->Clear();
    for (const QrFileTypeChoice& entry : kQrFileTypeChoices) m_list->Append(Text(entry.textId));
    m_list->SetSelection(QrFileTypeChoiceIndex(m_nSourceType));
    m_ok->Enable(m_list->GetSelection() != wxNOT_FOUND);
    COrvDialog::OnInitDialog();
    // Queued calls belong to the dialog, so a dialog destroyed before the event loop gets to them
    // drops them too.
    CallAfter([this] { FitLabels(this); });
    QrMessageBeep(MB_ICONQUESTION);
}

// Loading fills the file name, since OnInitDialog has already set the list. Saving replaces
// m_nSourceType on success alone, so after a refused exchange GetSourceType still returns the
// earlier value.
bool CQrFileTypeDialog::DoDataExchange(bool save) {
    if (!save) {
        m_name->ChangeValue(wxString::FromUTF8(m_strFileName));
        return true;
    }
    // OK without a chosen entry keeps the dialog open.
    const int selection = m_list->GetSelection();
    if (selection == wxNOT_FOUND || selection >= static_cast<int>(std::size(kQrFileTypeChoices)))
        return false;
    m_nSourceType = kQrFileTypeChoices[selection].sourceType;
    return true;
}

void CQrFileTypeDialog::OnSelection(wxCommandEvent& /*event*/) {
    m_ok->Enable(m_list->GetSelection() != wxNOT_FOUND);
}

// ---- Check / Uncheck All Rows ------------------------------------------------------------------------

CQrMarkAllDlg::CQrMarkAllDlg(CQr2InputResult& context, wxWindow* parent)
    : COrvDialog(parent, kTemplateId, "Check / Uncheck All Rows"), m_context(context) {
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* checkRow = new wxBoxSizer(wxHORIZONTAL);
    // Starts the first radio group; the hidden button opened at the second box starts another, so
    // choosing Check does not clear Replace.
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

// Each pair becomes one number: 0 for its first button, 1 for its second, -1 for neither. Choosing
// Uncheck and Replace, for example, gives check = 1 and replace = 0, so 0 must not be read as
// "nothing chosen".
bool CQrMarkAllDlg::DoDataExchange(bool save) {
    if (!save) return true;  // the dialog starts with nothing chosen
    m_choice.check = m_check->GetValue() ? 0 : (m_uncheck->GetValue() ? 1 : -1);
    m_choice.ignoreIf = m_ignoreIf->GetValue();
    m_choice.ignoreThen = m_ignoreThen->GetValue();
    m_choice.analyzeIfEmpty = m_analyzeEmpty->GetValue();
    m_choice.replace = m_replace->GetValue() ? 0 : (m_undoReplace->GetValue() ? 1 : -1);
    return true;
}

// Refreshes the whole of m_choice, including the boxes and the Replace pair, as soon as Check or
// Uncheck is picked. Skip lets other handlers see the event.
void CQrMarkAllDlg::OnCheckChoice(wxCommandEvent& event) {
    DoDataExchange(true);
    event.Skip();
}

// Uses the values of the last saving exchange and does not read the controls again. The context is
// held by reference and must outlive the dialog.
void CQrMarkAllDlg::ApplyChoice() {
    m_choice.Apply(m_context.GetHolder());
}
