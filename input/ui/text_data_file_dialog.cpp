/*
 * Lets the user describe how a text file is cut into records and columns, while a preview shows
 * the effect. The dialog and the preview share one CTextDialogState: handlers pass an edit to it,
 * then refresh the controls and the preview from it. The form has two phases. Format controls are
 * open until OnParse succeeds, which locks them and opens the column controls and OK; a reset or
 * another encoding opens the format controls again. On saving, DoDataExchange settles the
 * remaining problems column by column before the state accepts the definition.
 */
#include "input/ui/text_data_file_dialog.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/message_sink.h"
#include "common/service_slot.h"
#include "common/stringtable.h"
#include "common/ui/context_menu.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/help_viewer.h"
#include "common/ui/ui_services.h"
#include "common/ui/zoom_wx.h"
#include "input/text_chars.h"
#include "input/ui/advanced_delimiters_dialog.h"
#include "input/ui/text_preview.h"
#include "input/ui/value_replacement_dialog.h"

namespace {

const QrHelpContextRegistration kTextDataFileHelp({3018});

enum : int {
    kIdDelimited = 1000,
    kIdFixed = 1003,
    kIdTab = 1009,
    kIdSemicolon = 1012,
    kIdComma = 1017,
    kIdSpace = 1010,
    kIdOther = 1015,
    kIdOtherLabel = 1201,
    kIdQualifier = 1200,
    kIdQualifierLabel = 1202,
    kIdAdvanced = 1211,
    kIdEncoding = 1224,
    kIdDefine = 1002,
    kIdFirstNames = 1093,
    kIdPartial = 1091,
    kIdComplete = 1092,
    kIdName = 1005,
    kIdQuality = 1020,
    kIdQuantity = 1021,
    kIdNoImport = 1023,
    kIdDate = 1024,
    kIdLog = 1203,
};

// The program's ids of "&Parse" and "&Reset" lie above the range of wx window ids: they get wx ids of
// their own from the reserved range.
const int kIdParse = QrMenuItemId(32835);
const int kIdReset = QrMenuItemId(32836);

std::string Utf8(const wxString& s) {
    return s.utf8_string();
}
wxString Wx(const std::string& s) {
    return wxString::FromUTF8(s);
}

// Splits at line feeds and keeps empty pieces: an empty text gives one empty line, and a text
// ending in a line feed gives an empty last line, which is why start may equal the size.
wxArrayString Lines(const std::string& text) {
    wxArrayString out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        out.Add(Wx(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

}  // namespace

// An installed service takes precedence over the file chooser below. Whichever is returned, an
// empty string means that no file was chosen, and OnLogFile relies on that.
QrPathPicker CAsciiReader::LogPathPicker() {
    if (const QrPathPicker* picker = QrServiceFunction(QrUiServices::Process().textLogFile)) return *picker;
    return [](wxWindow* parent, const std::string& start) {
        wxFileDialog dialog(parent, wxEmptyString, wxEmptyString, Wx(start),
                            "Log Files(*.log)|*.log|All Files(*.*)|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        for (;;) {
            if (dialog.ShowModal() != wxID_OK) return std::string();
            const std::string chosen = Utf8(dialog.GetPath());
            std::string path = chosen;
            // The dot is searched for only from the last slash on, so a dot in a folder name does
            // not count: "/logs.d/run" becomes "/logs.d/run.log", while "/logs.d/run.txt" stays as
            // typed.
            if (path.find('.', path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/')) ==
                std::string::npos)
                path += ".log";
            // The chooser asked about the name as typed: the completed name's file is asked about here.
            std::error_code ec;
            // The error_code form of exists does not throw; a lookup that fails counts as no such
            // file.
            if (path == chosen || !std::filesystem::exists(path, ec) || QrConfirmReplace(path)) return path;
            // After a refusal the chooser opens again with the completed name. If that is
            // confirmed unchanged, path equals chosen and the chooser's own overwrite prompt has
            // already asked.
            dialog.SetPath(Wx(path));
        }
    };
}

// OnDefine and OnAdvanced run their dialogs through this, so an installed runner can stand in for
// ShowModal. Both treat a result other than wxID_OK as cancelled.
QrDialogRunner CAsciiReader::ChildDialogRunner() {
    if (const QrDialogRunner* runner = QrServiceFunction(QrUiServices::Process().textChildDialog))
        return *runner;
    return [](wxDialog& d) { return d.ShowModal(); };
}

CAsciiReader::CAsciiReader(wxWindow* parent, CTextDialogState& state)
    : COrvDialog(parent, 3018, "Text Data File ", wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER), m_state(state) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* upper = new wxBoxSizer(wxHORIZONTAL);
    // This row and the file and column boxes are remembered because OnInitDialog may move the two
    // boxes to a second row.
    m_boxRow = upper;

    // Record format and delimiters.
    auto* format = new wxStaticBoxSizer(wxVERTICAL, this, "Record format");
    // wxRB_GROUP starts a radio group that runs until the next button with that flag, so creation
    // order decides which buttons exclude each other.
    m_delimited =
        new wxRadioButton(this, kIdDelimited, "Deli&mited", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_fixed = new wxRadioButton(this, kIdFixed, "&Fixed");
    format->Add(m_delimited, 0, wxALL, 2);
    format->Add(m_fixed, 0, wxALL, 2);
    upper->Add(format, 0, wxALL | wxEXPAND, 4);

    auto* delims = new wxStaticBoxSizer(wxVERTICAL, this, "Delimiters");
    auto* grid = new wxFlexGridSizer(3, 2, 2);
    m_tab = new wxCheckBox(this, kIdTab, "&Tab");
    m_semicolon = new wxCheckBox(this, kIdSemicolon, "S&emicolon");
    m_comma = new wxCheckBox(this, kIdComma, "&Comma");
    m_space = new wxCheckBox(this, kIdSpace, "&Space");
    m_otherLabel = new wxStaticText(this, kIdOtherLabel, "&Other:");
    m_other = new wxTextCtrl(this, kIdOther, wxEmptyString, wxDefaultPosition, wxSize(30, -1));
    grid->Add(m_tab);
    grid->Add(m_semicolon);
    grid->Add(m_comma);
    grid->Add(m_space);
    grid->Add(m_otherLabel, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_other);
    delims->Add(grid, 0, wxALL, 2);
    auto* qualifierRow = new wxBoxSizer(wxHORIZONTAL);
    m_qualifierLabel = new wxStaticText(this, kIdQualifierLabel, "Text &Qualifier:");
    m_qualifier = new wxChoice(this, kIdQualifier);
    // The order of these entries is a contract: InitControls and OnQualifier use index 0 for none,
    // 1 for the double quote and 2 for the single quote.
    m_qualifier->Append("{none}");
    m_qualifier->Append("\"");
    m_qualifier->Append("'");
    qualifierRow->Add(m_qualifierLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    qualifierRow->Add(m_qualifier);
    delims->Add(qualifierRow, 0, wxALL, 2);
    m_advanced = new wxButton(this, kIdAdvanced, "Advanced...");
    // Left out of the first fit; InitControls shows it and lays the dialog out again.
    m_advanced->Hide();
    delims->Add(m_advanced, 0, wxALL, 2);
    upper->Add(delims, 0, wxALL | wxEXPAND, 4);

    auto* fileBox = new wxStaticBoxSizer(wxVERTICAL, this, "File");
    fileBox->Add(new wxStaticText(this, wxID_ANY, "File Type (Encoding):"), 0, wxALL, 2);
    m_encoding = new wxChoice(this, kIdEncoding);
    fileBox->Add(m_encoding, 0, wxALL | wxEXPAND, 2);
    m_define = new wxButton(this, kIdDefine, "&Define");
    fileBox->Add(m_define, 0, wxALL, 2);
    m_firstNames = new wxCheckBox(this, kIdFirstNames, "First record for fields names");
    fileBox->Add(m_firstNames, 0, wxALL, 2);
    auto* parseRow = new wxBoxSizer(wxHORIZONTAL);
    m_partial = new wxRadioButton(this, kIdPartial, "Pa&rtial", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_complete = new wxRadioButton(this, kIdComplete, "Com&plete");
    parseRow->Add(m_partial, 0, wxRIGHT, 6);
    parseRow->Add(m_complete);
    fileBox->Add(parseRow, 0, wxALL, 2);
    auto* parseButtons = new wxBoxSizer(wxHORIZONTAL);
    m_parse = new wxButton(this, kIdParse, "&Parse");
    m_reset = new wxButton(this, kIdReset, "&Reset");
    parseButtons->Add(m_parse, 0, wxRIGHT, 4);
    parseButtons->Add(m_reset);
    fileBox->Add(parseButtons, 0, wxALL, 2);
    upper->Add(fileBox, 0, wxALL | wxEXPAND, 4);
    m_fileBox = fileBox;

    auto* columnBox = new wxStaticBoxSizer(wxVERTICAL, this, "Column");
    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    nameRow->Add(new wxStaticText(this, wxID_ANY, "N&ame:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_name = new wxTextCtrl(this, kIdName, wxEmptyString, wxDefaultPosition, wxSize(160, -1));
    nameRow->Add(m_name, 1);
    columnBox->Add(nameRow, 0, wxALL | wxEXPAND, 2);
    // One group with a hidden fourth button: a date kind or no column shows none of the three set.
    m_quality = new wxRadioButton(this, kIdQuality, "Qua&lity", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_quantity = new wxRadioButton(this, kIdQuantity, "Qua&ntity");
    m_noImport = new wxRadioButton(this, kIdNoImport, "Do Not &Import Column");
    m_kindNone = new wxRadioButton(this, wxID_ANY, "none");
    m_kindNone->Hide();
    columnBox->Add(m_quality, 0, wxALL, 2);
    columnBox->Add(m_quantity, 0, wxALL, 2);
    auto* dateRow = new wxBoxSizer(wxHORIZONTAL);
    dateRow->Add(new wxStaticText(this, wxID_ANY, "&Date"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_date = new wxChoice(this, kIdDate);
    dateRow->Add(m_date);
    columnBox->Add(dateRow, 0, wxALL, 2);
    columnBox->Add(m_noImport, 0, wxALL, 2);
    m_log = new wxCheckBox(this, kIdLog, "&Log file");
    columnBox->Add(m_log, 0, wxALL, 2);
    upper->Add(columnBox, 1, wxALL | wxEXPAND, 4);
    m_columnBox = columnBox;
    top->Add(upper, 0, wxEXPAND);

    m_preview = new CTextWindow(this, m_state);
    m_preview->SetMinSize(wxSize(760, 300));
    top->Add(m_preview, 1, wxALL | wxEXPAND, 4);
    // What the detection of a proposed definition decided that the user would not expect.
    if (!m_state.Notes().empty()) {
        std::string notes;
        for (const std::string& note : m_state.Notes()) notes += (notes.empty() ? "" : "\n") + note;
        m_notes = new wxStaticText(this, wxID_ANY, Wx(notes));
        m_notes->Wrap(760);
        top->Add(m_notes, 0, wxALL | wxEXPAND, 8);
    }

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_ok = new wxButton(this, wxID_OK, "O&K");
    buttons->Add(m_ok, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "&Cancel"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_HELP, "&Help"), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT);
    SetSizerAndFit(top);

    // The index is not needed, because FillColumnControls asks the preview for its selected
    // column.
    m_preview->onSelect = [this](size_t) { FillColumnControls(); };

    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnDelimited(); }, kIdDelimited);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnFixed(); }, kIdFixed);
    // The id is captured by value because the loop variable is gone when the event arrives;
    // OnDelimiterBox uses it to find the box and its slot.
    for (int id : {kIdTab, kIdSemicolon, kIdComma, kIdSpace})
        Bind(
            wxEVT_CHECKBOX, [this, id](wxCommandEvent&) { OnDelimiterBox(id); }, id);
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { OnOtherText(); }, kIdOther);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnQualifier(); }, kIdQualifier);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdvanced(); }, kIdAdvanced);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnEncoding(); }, kIdEncoding);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefine(); }, kIdDefine);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnFirstRecordNames(); }, kIdFirstNames);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnCompleteParse(false); }, kIdPartial);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnCompleteParse(true); }, kIdComplete);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnParse(); }, kIdParse);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnReset(); }, kIdReset);
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { OnNameText(); }, kIdName);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnKindButton(kAsciiCategorical); }, kIdQuality);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnKindButton(kAsciiNumeric); }, kIdQuantity);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnKindButton(kAsciiNotImported); }, kIdNoImport);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnDateChoice(); }, kIdDate);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnLogFile(); }, kIdLog);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(); }, wxID_HELP);
    // Must come last: it sets controls from every group and asks the preview for its selection, so
    // all of them have to exist.
    InitControls();
}

void CAsciiReader::OnInitDialog() {
    COrvDialog::OnInitDialog();
    // The preview scrolls: the zoom may widen its least size, but never past two thirds of the screen's
    // work area across and a third down, so that the dialog keeps to the screen.
    const wxRect area = GetZoomWorkArea(this);
    // On a work area of 1024 x 768 the least size of 760 x 300 becomes 682 x 256; a larger screen
    // may leave it unchanged.
    const wxSize previewMin = m_preview->GetMinSize();
    m_preview->SetMinSize(
        wxSize(std::min(previewMin.x, area.width * 2 / 3), std::min(previewMin.y, area.height / 3)));
    // The earlier minimum is dropped first, as it would otherwise keep the dialog from being
    // fitted to a smaller size.
    SetMinSize(wxDefaultSize);
    GetSizer()->SetSizeHints(this);
    // Once the zoomed font has taken and the texts are measured in it: too wide for the screen, the file
    // and column boxes go onto a second row.
    CallAfter([this, area] {
        InvalidateBestSize();
        // The box pointers are cleared once the boxes have moved, so a null m_fileBox means the
        // second row already exists.
        if (GetBestSize().x <= area.width || !m_fileBox) return;
        auto* second = new wxBoxSizer(wxHORIZONTAL);
        for (auto [box, proportion] : {std::pair{m_fileBox, 0}, std::pair{m_columnBox, 1}}) {
            // Detach takes the box out of its row without destroying it, so that the new row can
            // own it.
            m_boxRow->Detach(box);
            second->Add(box, proportion, wxALL | wxEXPAND, 4);
        }
        m_fileBox = m_columnBox = nullptr;
        // Index 1 puts the new row right under the first one and above the preview.
        GetSizer()->Insert(1, second, 0, wxEXPAND);
        SetMinSize(wxDefaultSize);
        GetSizer()->SetSizeHints(this);
        CentreOnParent();
    });
    if (m_notes) {
        // The notes are wrapped again in the zoomed font and given the room their lines take in it, so
        // that no line is cut off.
        std::string notes;
        for (const std::string& note : m_state.Notes()) notes += (notes.empty() ? "" : "\n") + note;
        // Wrap writes line breaks into the label, so the unbroken text is set again; otherwise the
        // breaks made for the old font would remain.
        m_notes->SetLabel(Wx(notes));
        m_notes->Wrap(760);
        wxClientDC dc(m_notes);
        dc.SetFont(m_notes->GetFont());
        m_notes->SetMinSize(dc.GetMultiLineTextExtent(m_notes->GetLabel()));
        GetSizer()->SetSizeHints(this);
    }
    CentreOnParent();
    m_preview->Refresh_();
}

// Brings the controls in line with the settings the dialog was opened with. It also corrects the
// settings in places: a fixed format loses its qualifier and its "other" delimiter, and a sample
// that covers the whole file turns complete parsing on.
void CAsciiReader::InitControls() {
    C_ASCII_File_Settings& s = m_state.Settings();
    m_date->Clear();
    // The blank entry has to be first: ShowKind and OnDateChoice take index 0 as no date, 1 as
    // D-M-Y and 2 as M-D-Y.
    m_date->Append("");
    m_date->Append("D-M-Y");
    m_date->Append("M-D-Y");
    const bool delimited = s.IsDelimited();
    (delimited ? m_delimited : m_fixed)->SetValue(true);
    m_other->Enable(delimited);
    m_logPath = s.m_strLogFile;
    m_log->SetValue(!m_logPath.empty());
    if (delimited) {
        m_qualifier->SetSelection(s.m_cQualifier == U'"' ? 1 : s.m_cQualifier == U'\'' ? 2 : 0);
        const std::u32string& d = s.m_strDelimiters;
        // ChangeValue sends no text event, so showing the stored delimiter does not run
        // OnOtherText and set it again.
        if (d.size() == 5 && d[kSlotOther] != qrtext::kDelimiterOff)
            m_other->ChangeValue(Wx(U32ToUtf8(std::u32string(1, d[kSlotOther]))));
        for (int slot : {kSlotComma, kSlotSemicolon, kSlotSpace, kSlotTab})
            if (m_state.IsSlotOn(slot)) m_state.SetDelimiterSlot(slot, true);
    } else {
        // Resizing fills only the added places with the off mark; existing comma, semicolon, space
        // and tab slots keep their values and are shown by the boxes below.
        m_state.Settings().m_strDelimiters.resize(5, qrtext::kDelimiterOff);
        m_state.Settings().m_strDelimiters[kSlotOther] = qrtext::kDelimiterOff;
        m_qualifier->SetSelection(0);
        s.m_cQualifier = 0;
    }
    m_comma->SetValue(m_state.IsSlotOn(kSlotComma));
    m_semicolon->SetValue(m_state.IsSlotOn(kSlotSemicolon));
    m_space->SetValue(m_state.IsSlotOn(kSlotSpace));
    m_tab->SetValue(m_state.IsSlotOn(kSlotTab));
    m_name->SetMaxLength(50);
    m_other->SetMaxLength(1);
    m_encoding->Clear();
    m_encoding->Append(Lines(QrLoadString(1224)));
    // The list index doubles as the encoding number that OnEncoding passes back, so the lines of
    // the string must follow the numbers 0 to 3. A number of 4 or more is shown as kEncodingAnsi.
    m_encoding->SetSelection(static_cast<int>(s.m_nEncoding < 4 ? s.m_nEncoding : kEncodingAnsi));
    m_firstNames->SetValue(s.GetHeaderRecord() >= 0);
    // Partial and complete parsing do not differ when the sample already holds the whole file, so
    // complete is shown; otherwise the stored choice stands.
    if (m_state.IsOpen()) s.m_bCompleteParse = m_state.SampleIsWholeFile() ? 1 : s.m_bCompleteParse;
    (s.m_bCompleteParse != 0 ? m_complete : m_partial)->SetValue(true);
    FillColumnControls();
    // A definition that already has columns opens in the locked phase, just as after a successful
    // OnParse.
    if (m_state.HasColumns()) SetFormatControls(false);
    m_advanced->Show();
    Layout();
}

// Shows the selected column, or empties the column controls when there are none. Define and OK are
// opposites here: Define is open only before columns exist and OK only after. Handlers that enable
// Define themselves must therefore call this afterwards to get the final state.
void CAsciiReader::FillColumnControls() {
    const bool has = m_state.HasColumns();
    EnableColumnControls(has);
    m_define->Enable(!has);
    m_ok->Enable(has);
    if (!has) {
        m_echoGuard = true;
        m_name->ChangeValue(wxEmptyString);
        m_echoGuard = false;
        // No kind has the value -1, so the hidden button is set and the date goes blank.
        ShowKind(-1);
        return;
    }
    const size_t i = m_preview->SelectedColumn();
    const C_ASCII_Field& f = m_state.Settings().GetField(i);
    // While the guard is up OnNameText ignores text events, so a name filled in by the program is
    // never taken for an edit by the user.
    m_echoGuard = true;
    m_name->ChangeValue(Wx(f.m_strName));
    m_echoGuard = false;
    ShowKind(f.m_nKind);
}

// Shows a kind in two places at once: a date kind sets the hidden button and its entry in the date
// list, while the other kinds set their own button and blank the date.
void CAsciiReader::ShowKind(int kind) {
    // Setting one button of the group clears the others.
    if (kind == kAsciiCategorical)
        m_quality->SetValue(true);
    else if (kind == kAsciiNumeric)
        m_quantity->SetValue(true);
    else if (kind == kAsciiNotImported)
        m_noImport->SetValue(true);
    else
        m_kindNone->SetValue(true);
    m_date->SetSelection(kind == kAsciiDateDMY ? 1 : kind == kAsciiDateMDY ? 2 : 0);
}

void CAsciiReader::EnableColumnControls(bool on) {
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_quality, m_quantity, m_noImport, m_date, m_name})
        w->Enable(on);
}

// The two directions are not mirror images. Disabling locks all format controls, while enabling
// opens only Parse and the two format buttons, because which of the others apply depends on the
// format; OnReset and OnEncoding open those themselves.
void CAsciiReader::SetFormatControls(bool enable) {
    m_parse->Enable(enable);
    m_delimited->Enable(enable);
    m_fixed->Enable(enable);
    if (!enable) {
        for (wxWindow* w : std::initializer_list<wxWindow*>{m_firstNames, m_define, m_tab, m_semicolon,
                                                            m_comma, m_space, m_other, m_qualifierLabel,
                                                            m_qualifier, m_otherLabel, m_advanced})
            w->Disable();
    }
}

void CAsciiReader::RefreshPreview() {
    m_preview->Refresh_();
}

bool CAsciiReader::ConfirmNoUndo() {
    // The spare copy of the definition is a plain value copy: it cannot fail here, so the question of a
    // lost undo never needs to be asked.
    return true;
}

void CAsciiReader::OnDelimited() {
    if (!ConfirmNoUndo()) return;
    // The state switches first; clearing the controls below sends no events, so it changes only
    // what is shown and not the delimiters held in the state.
    m_state.SwitchToDelimited();
    m_delimited->SetValue(true);
    for (wxWindow* w :
         std::initializer_list<wxWindow*>{m_tab, m_semicolon, m_comma, m_space, m_other, m_otherLabel,
                                          m_qualifier, m_qualifierLabel, m_advanced})
        w->Enable();
    for (wxCheckBox* c : {m_tab, m_semicolon, m_comma, m_space}) c->SetValue(false);
    m_other->ChangeValue(wxEmptyString);
    m_qualifier->SetSelection(0);
    FillColumnControls();
    RefreshPreview();
}

// Puts the controls into the look of a fixed format, with Space as the one ticked box. It changes
// the display only, so OnReset and OnEncoding update the state before calling it.
void CAsciiReader::ShowFixedState() {
    m_fixed->SetValue(true);
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_other, m_otherLabel, m_qualifier, m_qualifierLabel})
        w->Disable();
    m_qualifier->SetSelection(0);
    m_other->ChangeValue(wxEmptyString);
    m_comma->SetValue(false);
    m_semicolon->SetValue(false);
    m_tab->SetValue(false);
    m_space->SetValue(true);
    m_date->SetSelection(0);
    m_firstNames->SetValue(false);
    m_firstNames->Enable();
    const bool complete = m_state.Settings().m_bCompleteParse != 0;
    (complete ? m_complete : m_partial)->SetValue(true);
}

// Choosing the fixed format resets the whole definition, unlike OnDelimited, which only switches
// the state over.
void CAsciiReader::OnFixed() {
    OnReset();
}

void CAsciiReader::OnReset() {
    if (!ConfirmNoUndo()) return;
    m_resetting = true;
    m_state.ResetDefinition(true);
    ShowFixedState();
    SetFormatControls(true);
    // A successful parse disabled these, and neither ShowFixedState nor SetFormatControls(true)
    // enables them again.
    for (wxWindow* w :
         std::initializer_list<wxWindow*>{m_define, m_tab, m_semicolon, m_comma, m_space, m_advanced})
        w->Enable();
    m_resetting = false;
    m_firstChange = false;
    // Called after the loop above because it has the last word on Define and OK, depending on
    // whether the state still has columns.
    FillColumnControls();
    RefreshPreview();
}

void CAsciiReader::OnDelimiterBox(int controlId) {
    const int slot = controlId == kIdTab         ? kSlotTab
                     : controlId == kIdSemicolon ? kSlotSemicolon
                     : controlId == kIdComma     ? kSlotComma
                                                 : kSlotSpace;
    wxCheckBox* box = controlId == kIdTab         ? m_tab
                      : controlId == kIdSemicolon ? m_semicolon
                      : controlId == kIdComma     ? m_comma
                                                  : m_space;
    // The slot is set from the box's present value instead of being toggled, so box and state
    // cannot drift apart.
    m_state.SetDelimiterSlot(slot, box->GetValue());
    RefreshPreview();
}

void CAsciiReader::OnOtherText() {
    // Runs for edits by the user, since the program fills this field with ChangeValue. An emptied
    // field passes on an empty string.
    m_state.SetOtherDelimiter(Utf8(m_other->GetValue()));
    RefreshPreview();
}

void CAsciiReader::OnQualifier() {
    const int i = m_qualifier->GetSelection();
    // Having no selection (-1) falls through to 0, the same as the "{none}" entry.
    m_state.SetQualifier(i == 1 ? U'"' : i == 2 ? U'\'' : 0);
    RefreshPreview();
}

void CAsciiReader::OnEncoding() {
    const int i = m_encoding->GetSelection();
    // wxChoice reports -1 when nothing is selected, which must not be cast to an unsigned encoding
    // number.
    if (i < 0) return;
    wxBusyCursor busy;
    m_state.SetEncoding(static_cast<uint32_t>(i));
    // A new encoding brings the form back to the fixed format with open format controls, by the
    // same steps as OnReset.
    ShowFixedState();
    SetFormatControls(true);
    for (wxWindow* w :
         std::initializer_list<wxWindow*>{m_define, m_tab, m_semicolon, m_comma, m_space, m_advanced})
        w->Enable();
    FillColumnControls();
    RefreshPreview();
}

// Tries the format on the file and moves the form to its column phase. On failure the format
// controls stay as they are, so the user can change them and try again; on success they are locked
// until a reset or another encoding.
void CAsciiReader::OnParse() {
    if (!ConfirmNoUndo()) return;
    m_parse->Disable();
    bool ok = false;
    {
        // The inner block ends the busy cursor before a message box can appear.
        wxBusyCursor busy;
        ok = m_state.Parse(m_firstNames->GetValue());
    }
    if (!ok) {
        EnableColumnControls(false);
        m_parse->Enable();
        // A record wider than a table may be is named with the reason; other failures ask for other
        // settings.
        if (!m_state.LimitText().empty())
            ShowMessageText(m_state.LimitText(), MB_OK | MB_ICONEXCLAMATION, 0);
        else
            ShowMessageById(64032, MB_OK | MB_ICONEXCLAMATION, 0);
        RefreshPreview();
        return;
    }
    m_parse->Enable();
    // Follows the Enable above on purpose: locking the format controls disables Parse again.
    SetFormatControls(false);
    // The selection moves first, because FillColumnControls shows whichever column the preview has
    // selected.
    m_preview->SelectColumn(0);
    FillColumnControls();
    // Works only after FillColumnControls has enabled OK, as a disabled button cannot take the
    // focus.
    m_ok->SetFocus();
    RefreshPreview();
}

void CAsciiReader::OnFirstRecordNames() {
    m_state.SetFieldNameRecord(m_firstNames->GetValue());
    // The record that supplies the names has changed, so the name field is read from the state
    // again.
    FillColumnControls();
    RefreshPreview();
}

void CAsciiReader::OnCompleteParse(bool complete) {
    m_state.SetCompleteParse(complete);
    RefreshPreview();
}

void CAsciiReader::OnDefine() {
    const C_ASCII_File_Settings& s = m_state.Settings();
    CAsciiSpecialValDialog dialog(this, s.m_strSpecial, qrtext::TrimSpaces(s.m_strReplacement));
    // Nothing has been written to the state yet, so leaving the dialog without OK keeps the old
    // special values and replacement.
    if (ChildDialogRunner()(dialog) != wxID_OK) return;
    wxBusyCursor busy;
    m_state.SetSpecialValues(dialog.m_special, dialog.m_replacement);
    RefreshPreview();
}

void CAsciiReader::OnAdvanced() {
    CAsciiAdvDelimSettings dialog(this, m_state.Settings().ConsecutiveAsOne());
    if (ChildDialogRunner()(dialog) != wxID_OK) return;
    // The preview is redrawn only when ApplyAdvanced answers true.
    if (m_state.ApplyAdvanced(dialog.Consecutive()->GetValue(), Utf8(dialog.Prefix()->GetValue())))
        RefreshPreview();
}

void CAsciiReader::OnKindButton(int kind) {
    // What is shown is the kind the preview returns, not the one asked for, so the buttons follow
    // the column even when the two differ.
    ShowKind(m_preview->SetSelectedKind(kind));
}

void CAsciiReader::OnDateChoice() {
    const int i = m_date->GetSelection();
    // The blank entry leaves the column's kind alone; a date kind is given up by pressing one of
    // the kind buttons.
    if (i <= 0) return;
    ShowKind(m_preview->SetSelectedKind(i == 1 ? kAsciiDateDMY : kAsciiDateMDY));
}

void CAsciiReader::OnNameText() {
    if (m_echoGuard) return;
    // At most the first 49 characters reach the column.
    m_preview->SetSelectedName(Utf8(m_name->GetValue().Left(49)));
}

void CAsciiReader::OnLogFile() {
    // Clearing the box keeps m_logPath, so ticking it again starts the picker from the last path;
    // DoDataExchange passes an empty path while the box is off.
    if (!m_log->GetValue()) return;
    const std::string path = LogPathPicker()(this, m_logPath);
    if (path.empty()) {
        // A cancelled pick falls back to the earlier path: the box stays ticked if there is one
        // and is cleared if not.
        m_log->SetValue(!m_logPath.empty());
        return;
    }
    m_logPath = path;
    // Tells the state on acceptance that the path was picked in this dialog and did not just come
    // from the settings.
    m_logPicked = true;
}

// Does nothing when loading, because InitControls has already filled the controls. When saving, it
// goes through the problems the state reports and calls Accept only when none is left. A false
// return skips Accept, but proposals agreed to earlier in the loop are not taken back.
bool CAsciiReader::DoDataExchange(bool save) {
    if (!save) return true;
    m_state.Settings().ResetWarningCounts();
    size_t from = 0;
    for (;;) {
        const CTextDialogProblem p = m_state.NextProblem(from);
        if (p.kind == CTextDialogProblem::kNone) break;
        // The column is selected before the message appears, so the user can see which one it is
        // about.
        m_preview->SelectColumn(p.column);
        // A column without a kind has no proposal to agree to, so the user has to choose one
        // first.
        if (p.kind == CTextDialogProblem::kNoKind) {
            ShowMessageText(p.text, MB_OK | MB_ICONEXCLAMATION, 0);
            return false;
        }
        if (ShowMessageText(p.text, MB_YESNO | MB_ICONQUESTION, 0) != IDYES) {
            // A refused proposal leads to the name field, where the user can enter something else.
            m_name->SetFocus();
            return false;
        }
        m_state.AcceptProposal(p);
        FillColumnControls();
        // The search resumes at the same column, not the next, so that a second problem there is
        // found too; the loop therefore needs AcceptProposal to remove the problem it was given.
        from = p.column;
    }
    m_state.Accept(m_log->GetValue() ? m_logPath : std::string(), m_logPicked);
    return true;
}
