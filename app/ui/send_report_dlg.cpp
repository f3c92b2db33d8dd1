/*
 * Builds the dialog and keeps one set of choices, m_choices, in step with its four boxes. The
 * constructor presets that set from its two flags; DoDataExchange(false) puts it into the boxes,
 * and DoDataExchange(true) reads it back at each click and once more on OK. OK is enabled by what
 * m_choices holds after such an exchange. Since clicks write into m_choices directly, Cancel does
 * not undo them: a caller has to look at the modal result before it uses Choices().
 */
#include "app/ui/send_report_dlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>

#include "document/ui/dialog_bases.h"
#include "common/ui/context_menu.h"
#include "common/ui/help_viewer.h"

namespace {
const QrHelpContextRegistration kSendReportDlgHelp({CQrSendReportDialog::kTemplateId});
}

CQrSendReportDialog::CQrSendReportDialog(bool documentSaved, bool dataFileAllowed, wxWindow* parent)
    : COrvDialog(parent, kTemplateId, "Send Report"),
      m_bDocumentSaved(documentSaved),
      m_bDataFileAllowed(dataFileAllowed) {
    // A file that may not be sent starts unticked. Its box is disabled later, so the user cannot
    // tick it, and reading the boxes back keeps it false.
    m_choices.documentFile = documentSaved;
    m_choices.dataFile = dataFileAllowed;

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* boxes = new wxBoxSizer(wxVERTICAL);
    boxes->Add(new wxStaticText(this, wxID_STATIC, "Include in the Report:"), 0, wxBOTTOM, 8);
    m_document = new wxCheckBox(this, IDC_DOCUMENT_FILE, "&Quarnel File.");
    m_data = new wxCheckBox(this, IDC_DATA_FILE, "&Data File.");
    m_text = new wxCheckBox(this, IDC_TEXT_REPORT, "&Plain Text Report.");
    m_rtf = new wxCheckBox(this, IDC_RTF_REPORT, "&Rich Text Format Report.");
    auto* documentRow = new wxBoxSizer(wxHORIZONTAL);
    documentRow->Add(m_document, 0, wxALIGN_TOP | wxRIGHT, 12);
    m_note = new wxStaticText(this, IDC_SAVE_NOTE, "You must first save the file \nto be able to include it.");
    documentRow->Add(m_note, 0, wxALIGN_TOP);
    boxes->Add(documentRow, 0, wxLEFT | wxBOTTOM, 4);
    for (wxCheckBox* box : {m_data, m_text, m_rtf}) boxes->Add(box, 0, wxLEFT | wxBOTTOM, 4);
    row->Add(boxes, 1, wxALL, 10);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    m_ok = new wxButton(this, wxID_OK, "OK");
    m_ok->SetDefault();
    buttons->Add(m_ok, 0, wxBOTTOM | wxEXPAND, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxBOTTOM | wxEXPAND, 6);
    buttons->Add(new wxButton(this, QrMenuItemId(IDC_HELP), "&Help"), 0, wxEXPAND);
    row->Add(buttons, 0, wxALL, 10);
    top->Add(row, 1, wxEXPAND);
    SetSizerAndFit(top);

    for (wxCheckBox* box : {m_document, m_data, m_text, m_rtf})
        box->Bind(wxEVT_CHECKBOX, &CQrSendReportDialog::OnBoxClicked, this);
    // OnOk does not skip the event, so the toolkit's own OK handling does not run as well; OnOk
    // alone ends the dialog.
    m_ok->Bind(wxEVT_BUTTON, &CQrSendReportDialog::OnOk, this);
    // Enter while OK is disabled (no box ticked) beeps and the dialog stays.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !m_ok->IsEnabled()) {
            wxBell();
            return;
        }
        // Other keys must go on to the controls; without this, Tab and the mnemonics would stop
        // working.
        event.Skip();
    });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(); }, QrMenuItemId(IDC_HELP));
}

wxCheckBox* CQrSendReportDialog::Box(int id) const {
    switch (id) {
        case IDC_DOCUMENT_FILE:
            return m_document;
        case IDC_DATA_FILE:
            return m_data;
        case IDC_TEXT_REPORT:
            return m_text;
        case IDC_RTF_REPORT:
            return m_rtf;
        default:
            return nullptr;
    }
}

void CQrSendReportDialog::OnInitDialog() {
    COrvDialog::OnInitDialog();
    // The labels are measured again in the zoom font, and the dialog fits them; once more after the
    // toolkit has taken the font, which it measures only later.
    const auto fit = [this] {
        QrFitControlsToZoomFont(this);
        // Never narrower or lower than its contents need, and with no upper bound.
        InvalidateBestSize();
        const wxSize best = GetBestSize();
        SetSizeHints(best, wxDefaultSize);
        const wxSize size = GetSize();
        // The dialog only grows: at 300 x 200 with a best size of 320 x 180 it becomes 320 x 200.
        if (size.x < best.x || size.y < best.y)
            SetSize(wxSize(std::max(size.x, best.x), std::max(size.y, best.y)));
    };
    fit();
    CallAfter(fit);
}

bool CQrSendReportDialog::DoDataExchange(bool save) {
    if (save) {
        m_choices.documentFile = m_document->GetValue();
        m_choices.dataFile = m_data->GetValue();
        m_choices.textReport = m_text->GetValue();
        m_choices.rtfReport = m_rtf->GetValue();
        return true;
    }
    m_document->Enable(m_bDocumentSaved);
    m_note->Show(!m_bDocumentSaved);
    m_data->Enable(m_bDataFileAllowed);
    // SetValue sends no check box event, so filling the boxes does not run OnBoxClicked in
    // between.
    m_document->SetValue(m_choices.documentFile);
    m_data->SetValue(m_choices.dataFile);
    m_text->SetValue(m_choices.textReport);
    m_rtf->SetValue(m_choices.rtfReport);
    m_ok->Enable(m_choices.Any());
    Layout();
    return true;
}

void CQrSendReportDialog::OnBoxClicked(wxCommandEvent&) {
    DoDataExchange(true);
    m_ok->Enable(m_choices.Any());
}

void CQrSendReportDialog::OnOk(wxCommandEvent&) {
    DoDataExchange(true);
    // Tested here again, so that an OK command that comes while nothing is ticked cannot end the
    // dialog.
    if (!m_choices.Any()) {
        wxBell();
        return;
    }
    EndModal(wxID_OK);
}
