/*
 * Runs the print and export dialog of a rules report: it builds the controls, keeps them in step
 * with the chosen target and hands the accepted choices to the model and the input result. Values
 * pass through the model, which TransferDataToWindow shows in the controls and
 * TransferDataFromWindow reads back from them. A new target goes through OnTargetChanged, which
 * shows or hides the file fields and may open the file chooser. OnOK reads the controls first, has
 * FileNameAccepted check the name, and only then stores target and file. The chooser and OK share
 * m_picked, the name already agreed to, so that replacing a file is not asked about twice.
 */
#include "output/ui/rules_print_dlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/message_sink.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/zoom_wx.h"
#include "input/input_result.h"
#include "input/output_target.h"
#include "output/printtofile.h"
#include "output/printui.h"

namespace {

// The text is a copy, so trimming both its ends leaves the edit box alone. ToLong takes the text
// only if all of it is a number: " 12 " gives 12, while "12a" and an empty box give the fallback.
int ToInt(wxString text, int fallback) {
    long value = 0;
    return text.Trim().Trim(false).ToLong(&value) ? static_cast<int>(value) : fallback;
}

}  // namespace

// The context may be null: there are then no services to keep, the file rules get an empty source
// name and no earlier target is restored. The handlers are bound at the end, after the controls
// have been filled and the restored target applied.
CQrRulesPrintDlg::CQrRulesPrintDlg(wxWindow* parent, CQr2InputResult* context,
                                   const std::string& documentPath, int ruleCount, const std::string& heading,
                                   const std::string& reportName, int dialogId)
    : wxDialog(parent, wxID_ANY,
               reportName.empty() ? wxString("Print") : "Print " + wxString::FromUTF8(reportName)),
      m_context(context),
      m_services(context ? &context->Services() : nullptr),
      m_fileRules(documentPath, {context ? QrFirstLineOfSourceName(context->GetSourceName()) : std::string()}),
      m_model(documentPath, ruleCount, heading),
      m_dialogId(dialogId) {
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* rangeBox = new wxStaticBoxSizer(wxVERTICAL, this, " Print/Export range ");
    wxWindow* box = rangeBox->GetStaticBox();
    // wxRB_GROUP opens the group and the two radio buttons made next join it, so their order of
    // creation matters.
    m_screen = new wxRadioButton(box, kQrPrnScreen, "&Screen", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_all = new wxRadioButton(box, kQrPrnAll, "&All");
    m_rules = new wxRadioButton(box, kQrPrnRules, "&Rules");
    m_from = new wxTextCtrl(box, kQrPrnFrom, wxEmptyString, wxDefaultPosition, wxSize(70, -1));
    m_to = new wxTextCtrl(box, kQrPrnTo, wxEmptyString, wxDefaultPosition, wxSize(70, -1));
    rangeBox->Add(m_screen, 0, wxALL, 3);
    rangeBox->Add(m_all, 0, wxALL, 3);
    auto* rulesRow = new wxBoxSizer(wxHORIZONTAL);
    rulesRow->Add(m_rules, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    rulesRow->Add(new wxStaticText(box, wxID_ANY, "from:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    rulesRow->Add(m_from, 0, wxRIGHT, 8);
    rulesRow->Add(new wxStaticText(box, wxID_ANY, "to:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    rulesRow->Add(m_to, 0);
    rangeBox->Add(rulesRow, 0, wxALL, 3);
    top->Add(rangeBox, 0, wxEXPAND | wxALL, 8);

    auto* headingRow = new wxBoxSizer(wxHORIZONTAL);
    headingRow->Add(new wxStaticText(this, wxID_ANY, "&Heading:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_heading = new wxTextCtrl(this, kQrPrnHeading, wxEmptyString, wxDefaultPosition, wxSize(280, -1));
    headingRow->Add(m_heading, 1);
    top->Add(headingRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    m_basicRules = new wxCheckBox(this, kQrPrnBasicRules, "Print &Basic Rules and Trends");
    m_charts = new wxCheckBox(this, kQrPrnCharts, "Print &Charts");
    m_newPage = new wxCheckBox(this, kQrPrnNewPage, "&Every Unexpected Rule starts at new page");
    m_introduction = new wxCheckBox(this, kQrPrnIntroduction, "Print &Introduction And List of Fields");
    m_fieldIndex = new wxCheckBox(this, kQrPrnFieldIndex, "Print &Field Index");
    for (wxCheckBox* check : {m_basicRules, m_charts, m_newPage, m_introduction, m_fieldIndex})
        top->Add(check, 0, wxLEFT | wxRIGHT | wxTOP, 8);

    auto* targetRow = new wxBoxSizer(wxHORIZONTAL);
    targetRow->Add(new wxStaticText(this, wxID_ANY, "Print to:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_target = new wxChoice(this, kQrPrnTarget);
    targetRow->Add(m_target, 0, wxRIGHT, 6);
    m_fileName = new wxTextCtrl(this, kQrPrnFileName, wxEmptyString, wxDefaultPosition, wxSize(200, -1));
    m_browse = new wxButton(this, kQrPrnBrowse, " . . . ", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    targetRow->Add(m_fileName, 1, wxRIGHT, 4);
    targetRow->Add(m_browse, 0);
    top->Add(targetRow, 0, wxEXPAND | wxALL, 8);
    m_fileNote = new wxStaticText(this, wxID_ANY, wxEmptyString);
    top->Add(m_fileNote, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);

    // Hidden in the dialog: the Screen range, basic rules, charts (until offered), new page, the file fields
    // (shown by a file target).
    for (wxWindow* hidden :
         std::initializer_list<wxWindow*>{m_screen, m_basicRules, m_charts, m_newPage, m_fileName, m_browse,
                                         m_fileNote})
        hidden->Hide();

    SetSizer(top);
    // A sizer gives hidden windows no room, so the hiding has to come before the dialog's smallest
    // size is taken from it.
    top->SetSizeHints(this);
    // GTK measures the edit boxes whole only once the dialog is made: they are fitted again then.
    FitTextsWhenFontsSettle(this);

    // The database targets have to be in the model before the choice is filled: an index of the
    // choice is used as an index of the model's targets, so both lists must hold the same entries
    // in the same order.
    m_model.AddDatabaseTargets();
    for (const std::string& text : m_model.Targets()) m_target->Append(wxString::FromUTF8(text));
    m_target->SetSelection(0);
    // The target last accepted for the document comes back with its file (a file target without a file
    // is not taken: the printer stays): the one a print box accepted in this run, else the one the
    // document's settings hold.
    int lastTarget = -1;
    if (m_context) {
        const bool printed = m_context->GetPrintTarget() > 0;
        const int code = printed ? m_context->GetPrintTarget() : m_context->GetOutputTarget();
        // The settings keep the file in one of two slots, chosen by the target code with the same
        // test that OnOK uses when it stores the name.
        const std::string& file = printed ? m_context->GetPrintFile()
                                  : CQrReportPrintDialogModel::StoresInTextSlot(code)
                                      ? m_context->GetOutputFile()
                                      : m_context->GetSecondOutputFile();
        // The first entry is selected already, so only an index above 0 needs restoring; -1 stands
        // for nothing to restore.
        lastTarget = m_model.IndexOfTarget(code);
        if (lastTarget > 0 && CQrReportPrintDialogModel::WritesFile(code) && file.empty()) lastTarget = -1;
        if (lastTarget > 0) {
            m_target->SetSelection(lastTarget);
            if (CQrReportPrintDialogModel::WritesFile(code)) m_model.Values().fileName = file;
        }
    }
    // This must come before OnTargetChanged, which passes the text of the file box to the model: a
    // restored name would otherwise still be missing from the box.
    TransferDataToWindow();
    if (lastTarget > 0) OnTargetChanged();

    for (int id : {kQrPrnScreen, kQrPrnAll, kQrPrnRules})
        Bind(
            wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnRangeClicked(); }, id);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnBasicRulesClicked(); }, kQrPrnBasicRules);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnTargetChanged(); }, kQrPrnTarget);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, kQrPrnBrowse);
    // A name typed in is checked as the user types.
    m_fileName->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        // While the box is hidden the target asks for no file name, so a note or a disabled OK
        // button would make no sense.
        if (m_fileName->IsShown()) ShowFileNameFit(GetOutputTarget(Selection() < 0 ? 0 : Selection()));
    });
    // The event is not skipped, so wxDialog's own handling of OK does not run: reading the
    // controls and ending the dialog are left to OnOK.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
}

// The tick goes to the model and the box alike, so that a later transfer in either direction keeps
// it. With the file fields shown, OfferCharts(true) still ends with the box visible but unticked
// and disabled, and with charts false in the model.
void CQrRulesPrintDlg::OfferCharts(bool ticked) {
    m_model.Values().chartsOffered = true;
    m_model.Values().charts = ticked;
    m_charts->SetValue(ticked);
    m_charts->Show();
    // A file destination the dialog opened on prints no charts, as when it is chosen.
    if (m_fileName->IsShown()) {
        m_charts->SetValue(false);
        m_charts->Disable();
        m_model.Values().charts = false;
    }
    // The dialog grows by the box's line: laid out in its former height, its buttons would get what is left.
    GetSizer()->SetSizeHints(this);
    Layout();
}

// Clear loses the selection, so its index is read beforehand. With four entries left, index 2 is
// selected again, while 5, or -1 for no selection, falls back to the first entry.
void CQrRulesPrintDlg::RemoveAccessTargets() {
    m_model.RemoveDatabaseTargets();
    const int selection = m_target->GetSelection();
    m_target->Clear();
    for (const std::string& text : m_model.Targets()) m_target->Append(wxString::FromUTF8(text));
    m_target->SetSelection(selection >= 0 && selection < static_cast<int>(m_target->GetCount()) ? selection
                                                                                                : 0);
}

int CQrRulesPrintDlg::Selection() const {
    return m_target->GetSelection();
}

int CQrRulesPrintDlg::GetOutputTarget(int index) const {
    return m_model.GetOutputTarget(index, Selection());
}

// ChangeValue, unlike SetValue, sends no text event, so filling the file box does not set off its
// check. The ranges are 0 for screen, 1 for all and 2 for rules.
bool CQrRulesPrintDlg::TransferDataToWindow() {
    const QrPrintDialogValues& v = m_model.Values();
    m_screen->SetValue(v.range == 0);
    m_all->SetValue(v.range == 1);
    m_rules->SetValue(v.range == 2);
    m_basicRules->SetValue(v.basicRules);
    m_charts->SetValue(v.charts);
    m_heading->ChangeValue(wxString::FromUTF8(v.heading));
    m_from->ChangeValue(wxString::Format("%d", v.from));
    m_to->ChangeValue(wxString::Format("%d", v.to));
    m_newPage->SetValue(v.newPagePerRule);
    m_introduction->SetValue(v.introduction);
    m_fileName->ChangeValue(wxString::FromUTF8(v.fileName));
    m_fieldIndex->SetValue(v.fieldIndex);
    // This is the class's own Enable without arguments, which hides the one of wxWindow: it sets
    // the state of three controls, not of the dialog.
    Enable();
    return true;
}

bool CQrRulesPrintDlg::TransferDataFromWindow() {
    QrPrintDialogValues& v = m_model.Values();
    // All is what remains when neither other button is on, so the result is 0, 1 or 2 in every
    // case.
    v.range = m_screen->GetValue() ? 0 : m_rules->GetValue() ? 2 : 1;
    v.basicRules = m_basicRules->GetValue();
    v.charts = m_charts->GetValue();
    v.heading = m_heading->GetValue().utf8_string();
    // A text that is no number keeps the model's value: with 3 in the model, "x" leaves 3.
    v.from = ToInt(m_from->GetValue(), v.from);
    v.to = ToInt(m_to->GetValue(), v.to);
    v.newPagePerRule = m_newPage->GetValue();
    v.introduction = m_introduction->GetValue();
    v.fileName = m_fileName->GetValue().utf8_string();
    v.fieldIndex = m_fieldIndex->GetValue();
    Enable();
    return true;
}

// The answers come from the model and not from the radio buttons, so the model has to be up to
// date before the call.
void CQrRulesPrintDlg::Enable() {
    m_from->Enable(m_model.FromToEnabled());
    m_to->Enable(m_model.FromToEnabled());
    m_newPage->Enable(m_model.NewPageEnabled(Selection()));
}

// No more is needed, since the transfer ends in Enable, which sets the from and to boxes for the
// range just read.
void CQrRulesPrintDlg::OnRangeClicked() {
    TransferDataFromWindow();
}

// Charts can be ticked only along with the basic rules. The tick is cleared after the transfer, so
// the model takes over the cleared value at the next transfer, at the latest in OnOK.
void CQrRulesPrintDlg::OnBasicRulesClicked() {
    TransferDataFromWindow();
    const bool basic = m_model.Values().basicRules;
    m_charts->Enable(basic);
    if (!basic) m_charts->SetValue(false);
}

// No text event is sent, so the caller has to run ShowFileNameFit itself. With the insertion point
// at the end, a long path shows its file name.
void CQrRulesPrintDlg::SetFileNameText(const std::string& name) {
    m_fileName->ChangeValue(wxString::FromUTF8(name));
    m_fileName->SetInsertionPointEnd();
}

void CQrRulesPrintDlg::OnBrowse() {
    const int code = GetOutputTarget(Selection() < 0 ? 0 : Selection());
    // The name in the box is offered to the chooser again only if the file rules do not refuse it;
    // a refused one is replaced by an empty name.
    const std::string current = m_fileName->GetValue().utf8_string();
    QrServices& services = m_services ? *m_services : QrPrintServices(nullptr);
    // The list formats have their own question for the file name; the other targets are asked
    // about by their code.
    const bool list = code == QrTargetTabList || code == QrTargetCommaList || code == QrTargetExcel97 ||
                      code == QrTargetExcel2007;
    const std::string extension =
        code == QrTargetPrinter ? std::string("rtf") : CQrReportPrintDialogModel::ExtensionOfCode(code);
    // The data, the document and any document are refused with their reason, and the dialog asked again.
    const std::string answer = QrAskReportFile(
        m_fileRules, extension,
        [&](const std::string& name, const std::string& path) {
            return list ? AskExportFileName(services, name, path, extension)
                        : AskReportFileOfTarget(services, code, name, path);
        },
        m_fileRules.Proposal(extension), m_fileRules.Refusal(current).empty() ? current : std::string());
    // The chooser has asked about replacing the file it returns: OK takes it as it stands.
    m_picked = answer;
    SetFileNameText(answer);
    ShowFileNameFit(code);
}

// An empty problem means that the name fits the target; only then can OK be pressed.
void CQrRulesPrintDlg::ShowFileNameFit(int code) {
    const std::string problem =
        CQrReportPrintDialogModel::FileNameProblem(code, m_fileName->GetValue().utf8_string());
    if (wxWindow* ok = FindWindow(wxID_OK)) ok->Enable(problem.empty());
    const wxString text = wxString::FromUTF8(problem);
    // This runs at each change of the text, so an unchanged note returns before the layout. Both
    // visibility and text are compared, because OnTargetChanged hides the note without clearing
    // its text.
    if (m_fileNote->IsShown() == !problem.empty() && m_fileNote->GetLabel() == text) return;
    m_fileNote->SetLabel(text);
    m_fileNote->Show(!problem.empty());
    // The dialog grows to the line, and shrinks back without it.
    GetSizer()->SetSizeHints(this);
    Layout();
}

void CQrRulesPrintDlg::OnTargetChanged() {
    const int selection = Selection() < 0 ? 0 : Selection();
    const int code = GetOutputTarget(selection);
    const QrPrintTargetState state = m_model.TargetState(selection, m_fileName->GetValue().utf8_string());
    wxWindow* ok = FindWindow(wxID_OK);
    if (state.fileFieldsShown) {
        // The chooser comes before the check below, so that the check sees the name it returned.
        if (state.browseAtOnce) OnBrowse();
        ShowFileNameFit(code);
        if (m_charts->IsShown()) {
            m_charts->SetValue(false);
            m_charts->Disable();
        }
        m_fileName->Show();
        m_browse->Show();
    } else {
        // The box can be ticked again, but a tick that a file target cleared does not come back.
        if (m_charts->IsShown()) m_charts->Enable();
        m_fileName->Hide();
        m_browse->Hide();
        m_fileNote->Hide();
        // A name that did not fit may have disabled OK, and it must not block a target that uses
        // no file.
        if (ok) ok->Enable();
    }
    for (wxWindow* content :
         std::initializer_list<wxWindow*>{m_newPage, m_basicRules, m_introduction, m_fieldIndex, m_screen})
        content->Enable(state.contentEnabled);
    // The loop has just enabled this box with the others, so the model's narrower answer has to be
    // applied after it.
    if (state.contentEnabled) m_newPage->Enable(m_model.NewPageEnabled(selection));
    UpdateForTarget(state.notDatabase);
    // The dialog grows to the file fields it shows, and shrinks back without them.
    GetSizer()->SetSizeHints(this);
    Layout();
}

bool CQrRulesPrintDlg::FileNameAccepted(int code, const std::string& name) {
    if (!CQrReportPrintDialogModel::WritesFile(code) || name.empty()) return true;
    // A name typed in the box meets the chooser's rules: never the document, any document or the data.
    if (const std::string refusal = m_fileRules.Refusal(name); !refusal.empty()) {
        ShowMessageText(refusal, MB_OK | MB_ICONEXCLAMATION, 0);
        return false;
    }
    // An existing file the chooser did not ask about is replaced only when the user says so. The results
    // database and a data source's table replace no file: their targets never ask.
    std::error_code ec;
    // With an error code these calls do not throw: a path that cannot be examined counts as not
    // existing. A directory is no file to replace.
    const bool existing = std::filesystem::exists(name, ec) && !std::filesystem::is_directory(name, ec);
    // The question stands last, so it is put only when the other tests hold. An existing file
    // returned by the chooser passes silently, but once the user edits the name to that of another
    // existing file, the question comes.
    if (name != m_picked && CQrReportPrintDialogModel::ReplacesFile(code, name) && existing &&
        !QrConfirmReplace(name))
        return false;
    // A further OK on the same name asks nothing. After a refusal this line is not reached, so the
    // question comes again.
    m_picked = name;
    return true;
}

void CQrRulesPrintDlg::OnOK() {
    TransferDataFromWindow();
    // Without a selection the printer is taken, which needs no file name.
    const int code = Selection() < 0 ? QrTargetPrinter : GetOutputTarget(Selection());
    if (!FileNameAccepted(code, m_model.Values().fileName)) {
        // The dialog stays open on the name, for the user to change it.
        m_fileName->SetFocus();
        m_fileName->SelectAll();
        return;
    }
    // From here on the name is accepted; a refused one leaves the target code and the context as
    // they were.
    m_model.Values().targetCode = code;
    if (m_context) {
        m_context->SetOutputTarget(code);
        const std::string& name = m_model.Values().fileName;
        // A target that writes no file is stored with an empty name here, so that no leftover text
        // of the hidden box goes with it. The constructor prefers this pair to the slots below
        // when the dialog is opened again on the same context.
        m_context->SetPrintTarget(code, CQrReportPrintDialogModel::WritesFile(code) ? name : std::string());
        if (CQrReportPrintDialogModel::StoresInTextSlot(code))
            m_context->SetOutputFile(name);
        else
            m_context->SetSecondOutputFile(name);
    }
    // EndModal is valid only for a dialog run with ShowModal. Otherwise the return code alone is
    // set and the dialog is not closed here.
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}
