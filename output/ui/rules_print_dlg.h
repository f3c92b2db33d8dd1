// CQrRulesPrintDlg: the reports' Print dialog (3038 for the rule report): what to print (all or a range of
// rules), the heading, the content boxes and the output target with its file name. OK stores the target
// code and the file name in the analysis context; the caller reads the other values afterwards. The logic
// is CQrReportPrintDialogModel (output/print_dialog_model.h).
//
// Interface thread only.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <utility>

#include "common/report_file_rules.h"

#include "output/print_dialog_model.h"

class CQr2InputResult;
class QrServices;
class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;
class wxButton;

// Control ids of the dialog.
enum : int {
    kQrPrnTarget = 108,
    kQrPrnTo = 1600,
    kQrPrnScreen = 1601,
    kQrPrnAll = 1602,
    kQrPrnBasicRules = 1603,
    kQrPrnCharts = 1604,
    kQrPrnRules = 1605,
    kQrPrnNewPage = 1606,
    kQrPrnIntroduction = 1607,
    kQrPrnHeading = 1608,
    kQrPrnFrom = 1609,
    kQrPrnFieldIndex = 1610,
    kQrPrnBrowse = 1103,
    kQrPrnFileName = 1104,
};

class CQrRulesPrintDlg : public wxDialog {
public:
    // context: where OK stores the target and the file name (may be null); documentPath: the document's
    // path name; reportName: appended to the caption after a blank when not empty.
    CQrRulesPrintDlg(wxWindow* parent, CQr2InputResult* context, const std::string& documentPath,
                     int ruleCount, const std::string& heading, const std::string& reportName,
                     int dialogId = 3038);

    CQrReportPrintDialogModel& Model() { return m_model; }
    const QrPrintDialogValues& Values() const { return m_model.Values(); }
    // The services Browse asks for a file name: those of the context's document unless others are given
    // (a dialog without a context: those of its document).
    void SetServices(QrServices& services) { m_services = &services; }
    // The files Browse refuses, told with their reason (by default the document and any document, and the
    // context's source path): the caller gives those of its document's analysis.
    void SetReportFileRules(QrReportFileRules rules) { m_fileRules = std::move(rules); }
    // Shows the Charts box ("Print &Charts"), ticked as given (cleared by default).
    void OfferCharts(bool ticked = false);
    void RemoveAccessTargets();
    int GetOutputTarget(int index = -1) const;

    // The steps the controls run (public for the window tests).
    void OnTargetChanged();
    void OnBrowse();
    void OnRangeClicked();
    void OnBasicRulesClicked();
    bool TransferDataFromWindow() override;
    bool TransferDataToWindow() override;
    // Ends the dialog with OK unless the file name is refused (the files the rules refuse, told with their
    // reason) or names an existing file the user does not want replaced: the dialog then stays open.
    void OnOK();

    // The deviation report's dialog reacts to a database target; nothing here.
    virtual void UpdateForTarget(bool /*notDatabase*/) {}
    int GetDialogId() const { return m_dialogId; }

    wxChoice* TargetChoice() const { return m_target; }
    wxTextCtrl* FileNameEdit() const { return m_fileName; }
    // Under the file name: why OK is disabled (hidden while the name fits the destination).
    wxStaticText* FileNameNote() const { return m_fileNote; }

private:
    void Enable();
    void SetFileNameText(const std::string& name);
    // Enables OK when the file name fits the destination `code`, else disables it and says why.
    void ShowFileNameFit(int code);
    int Selection() const;
    // Whether OK may write to `name` for destination `code`; tells a refusal, asks before replacing a file
    // the chooser did not ask about (CQrReportPrintDialogModel::ReplacesFile: not the results database).
    bool FileNameAccepted(int code, const std::string& name);

    CQr2InputResult* m_context;
    QrServices* m_services;
    QrReportFileRules m_fileRules;
    // The name this dialog's chooser returned (its replace question answered) or its OK accepted; "" for
    // none. A name the dialog opens with (the rule report's: the file accepted last, or the document's
    // output file) is asked about like a typed one.
    std::string m_picked;
    CQrReportPrintDialogModel m_model;
    int m_dialogId;
    wxRadioButton* m_screen = nullptr;
    wxRadioButton* m_all = nullptr;
    wxRadioButton* m_rules = nullptr;
    wxTextCtrl* m_from = nullptr;
    wxTextCtrl* m_to = nullptr;
    wxTextCtrl* m_heading = nullptr;
    wxCheckBox* m_basicRules = nullptr;
    wxCheckBox* m_charts = nullptr;
    wxCheckBox* m_newPage = nullptr;
    wxCheckBox* m_introduction = nullptr;
    wxCheckBox* m_fieldIndex = nullptr;
    wxChoice* m_target = nullptr;
    wxTextCtrl* m_fileName = nullptr;
    wxStaticText* m_fileNote = nullptr;
    wxButton* m_browse = nullptr;
};
