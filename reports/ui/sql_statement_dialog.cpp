/*
 * Lets the user edit an SQL statement and issue it to a file or to the clipboard. The controls
 * hold what is being edited, and the model holds the text, file name and output choice that are
 * acted on; ReadControls must therefore run before the model is used. Issuing leaves the dialog
 * open, so the statement can be changed and issued again.
 */
#include "reports/ui/sql_statement_dialog.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <system_error>

#include "common/exceptions.h"
#include "common/file_error.h"
#include "common/message_sink.h"
#include "common/stringtable.h"
#include "common/ui/file_dialogs.h"

namespace {

// The filter as the file dialog takes it: without the closing "||" of the stored form.
wxString FileFilter() {
    // The file dialog reads pairs of description and pattern parted by single bars, so bars at the
    // end would add an empty entry: "A|*.sql||" becomes "A|*.sql".
    std::string filter = QrLoadString(IDS_QR_SQL_FILTER);
    while (!filter.empty() && filter.back() == '|') filter.pop_back();
    return wxString::FromUTF8(filter);
}

}  // namespace

bool QrPutTextOnClipboard(const std::string& text) {
    // Opens the clipboard and closes it again on each return; it tests false when the clipboard
    // could not be opened.
    wxClipboardLocker locker;
    if (!locker) return false;
    wxTheClipboard->Clear();
    // The clipboard takes ownership of the data object, so it is not deleted here.
    if (!wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)))) return false;
    // Leaves the text available after the program ends; its result does not change the answer.
    wxTheClipboard->Flush();
    return true;
}

CQrMakeSQLDialog::CQrMakeSQLDialog(const std::string& statement, const std::string& title, wxWindow* parent)
    : COrvDialog(parent, qrsql::kDialog, "Create SQL Statement", wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_model(statement, title) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_statement = new wxTextCtrl(this, qrsql::kStatement, wxString::FromUTF8(statement), wxDefaultPosition,
                                 wxSize(460, 160), wxTE_MULTILINE);
    top->Add(m_statement, 1, wxEXPAND | wxALL, 10);
    auto* output = new wxFlexGridSizer(3, wxSize(6, 6));
    output->AddGrowableCol(1);
    // wxRB_GROUP starts the group, and the clipboard button joins it as the next radio button
    // without that style.
    m_toFile = new wxRadioButton(this, qrsql::kToFile, "&Write to File", wxDefaultPosition, wxDefaultSize,
                                 wxRB_GROUP);
    m_file = new wxTextCtrl(this, qrsql::kFileName, wxEmptyString, wxDefaultPosition, wxSize(300, -1),
                            wxTE_READONLY);
    m_browse = new wxButton(this, qrsql::kBrowse, ". . .", wxDefaultPosition, wxSize(40, -1));
    m_toClipboard = new wxRadioButton(this, qrsql::kToClipboard, "&Copy to Clipboard");
    // The toolkit may measure a label before the dialog is realized: the radio buttons keep room for theirs.
    for (wxRadioButton* radio : {m_toFile, m_toClipboard})
        radio->SetMinSize(wxSize(GetTextExtent(radio->GetLabelText()).x + 40, -1));
    output->Add(m_toFile, 0, wxALIGN_CENTER_VERTICAL);
    output->Add(m_file, 1, wxEXPAND);
    output->Add(m_browse);
    output->Add(m_toClipboard, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(output, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* issue = new wxButton(this, wxID_OK, "&Issue");
    m_cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    auto* help = new wxButton(this, wxID_HELP, "&Help");
    buttons->Add(issue, 0, wxRIGHT, 6);
    buttons->Add(m_cancel, 0, wxRIGHT, 6);
    buttons->Add(help);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);
    issue->SetDefault();

    m_file->SetValue(wxString::FromUTF8(m_model.FileName()));
    m_toFile->SetValue(true);
    UpdateControls();
    m_statement->SetInsertionPointEnd();
    // An empty selection at the end, so that the first key typed does not replace the whole
    // statement.
    m_statement->SetSelection(m_statement->GetLastPosition(), m_statement->GetLastPosition());
    m_toFile->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { SelectOutput(CQrMakeSqlModel::ToFile); });
    m_toClipboard->Bind(wxEVT_RADIOBUTTON,
                        [this](wxCommandEvent&) { SelectOutput(CQrMakeSqlModel::ToClipboard); });
    m_browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseFile(); });
    // The handler does not skip the event, so the default closing for wxID_OK does not take place.
    issue->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Issue(); });
    Centre();
}

void CQrMakeSQLDialog::SelectOutput(int choice) {
    // The model is set first, because UpdateControls enables the file controls by its choice.
    // SetValue clears the other button and sends no event, so this method is not entered again.
    m_model.OutputChoice() = choice;
    (choice == CQrMakeSqlModel::ToFile ? m_toFile : m_toClipboard)->SetValue(true);
    UpdateControls();
}

void CQrMakeSQLDialog::UpdateControls() {
    m_file->Enable(m_model.FileControlsEnabled());
    m_browse->Enable(m_model.FileControlsEnabled());
}

void CQrMakeSQLDialog::ReadControls() {
    // The accessors return references, so these assignments change the model in place. Text passes
    // to it as UTF-8.
    m_model.Text() = m_statement->GetValue().utf8_string();
    m_model.FileName() = m_file->GetValue().utf8_string();
    m_model.OutputChoice() =
        m_toClipboard->GetValue() ? CQrMakeSqlModel::ToClipboard : CQrMakeSqlModel::ToFile;
}

void CQrMakeSQLDialog::ChooseFile() {
    ReadControls();
    const std::string current = m_model.FileName();
    // A name that begins with '*', such as "*.sql", is a pattern and not a file; the chooser then
    // starts with an empty name.
    wxFileDialog dialog(this, "Save As", wxEmptyString,
                        current.rfind('*', 0) == 0 ? wxString() : wxString::FromUTF8(current), FileFilter(),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    wxString path;
    for (;;) {
        if (dialog.ShowModal() != wxID_OK) return;
        path = dialog.GetPath();
        // Under the first filter "query" becomes "query.sql", while "query.SQL" stays, as the test
        // ignores case. Other filters leave the name as typed.
        if (!path.Lower().EndsWith(".sql") && dialog.GetFilterIndex() == 0) path += ".sql";
        // The chooser asked about the name as typed: the completed name's file is asked about here.
        std::error_code ec;
        // The loop ends when the name was not completed, when no such file exists, or when the
        // user agrees to replace it. With ec the test does not throw, and an error counts as no
        // file.
        if (path == dialog.GetPath() || !std::filesystem::exists(path.utf8_string(), ec) ||
            QrConfirmReplace(path.utf8_string()))
            break;
        // After a refusal the chooser opens again with the completed name, ready to be changed.
        dialog.SetPath(path);
    }
    m_file->SetValue(path);
    ReadControls();
}

void CQrMakeSQLDialog::Issue() {
    ReadControls();
    CQrMakeSqlModel::IssueResult result;
    try {
        result = m_model.Issue(QrPutTextOnClipboard);
    } catch (const CFileException& e) {
        // A file error is reported here and the dialog stays open with its input, so another file
        // can be chosen.
        CODBCError(CODBCError::kAllWithBeep).ReportFileException(e, e.m_strFileName, false);
        return;
    }
    if (result == CQrMakeSqlModel::IssueResult::NoFile) {
        QrMessageBeep(MB_ICONHAND);
        return;
    }
    if (m_model.CancelReadsClose()) m_cancel->SetLabel(wxString::FromUTF8(QrLoadString(IDS_QR_SQL_CLOSE)));
}
