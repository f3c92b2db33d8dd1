// The "Send Report" dialog: which attachments Send Report hands to the mail program. The document file can
// be chosen only for a saved document (a note says so otherwise), the data file not for an ODBC data
// source; OK is enabled while at least one box is ticked.
//
// Interface thread only.
#pragma once

#include "app/send_report.h"
#include "common/ui/orv_dialog.h"

class wxButton;
class wxCheckBox;
class wxStaticText;

class CQrSendReportDialog : public COrvDialog {
public:
    static constexpr int kTemplateId = 190;
    enum : int {
        IDC_DOCUMENT_FILE = 1112,
        IDC_DATA_FILE = 1113,
        IDC_TEXT_REPORT = 1114,
        IDC_RTF_REPORT = 1115,
        IDC_SAVE_NOTE = 1116,
        IDC_HELP = 9,
    };

    CQrSendReportDialog(bool documentSaved, bool dataFileAllowed, wxWindow* parent);

    const QrSendReportChoices& Choices() const { return m_choices; }
    wxCheckBox* Box(int id) const;
    wxStaticText* Note() const { return m_note; }
    wxButton* OkButton() const { return m_ok; }

protected:
    bool DoDataExchange(bool save) override;
    void OnInitDialog() override;

private:
    void OnBoxClicked(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);

    bool m_bDocumentSaved;
    bool m_bDataFileAllowed;
    QrSendReportChoices m_choices;
    wxCheckBox* m_document = nullptr;
    wxCheckBox* m_data = nullptr;
    wxCheckBox* m_text = nullptr;
    wxCheckBox* m_rtf = nullptr;
    wxStaticText* m_note = nullptr;
    wxButton* m_ok = nullptr;
};
