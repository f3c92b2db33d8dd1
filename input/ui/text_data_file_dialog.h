// The "Text Data File" dialog (template 3018) over a CTextDialogState with its preview.
#pragma once

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "common/ui/orv_dialog.h"
#include "common/ui/ui_services.h"
#include "input/text_dialog_state.h"
#include "input/text_reader_ui.h"

class QrServices;

class CTextWindow;

class CAsciiReader : public COrvDialog {
public:
    // The state is edited in place; its file should be open.
    CAsciiReader(wxWindow* parent, CTextDialogState& state);

    CTextWindow* Preview() const { return m_preview; }
    // The detection's notes under the preview; null when there are none.
    wxStaticText* Notes() const { return m_notes; }
    CTextDialogState& State() { return m_state; }

    // Control actions, also used by the tests.
    void OnDelimited();
    void OnFixed();
    void OnDelimiterBox(int controlId);
    void OnOtherText();
    void OnQualifier();
    void OnEncoding();
    void OnParse();
    void OnReset();
    void OnFirstRecordNames();
    void OnCompleteParse(bool complete);
    void OnDefine();
    void OnAdvanced();
    void OnKindButton(int kind);
    void OnDateChoice();
    void OnNameText();
    void OnLogFile();

    // Picks the log file: the services' picker (QrServices::textLogFile), else a save dialog.
    static QrPathPicker LogPathPicker();
    // Runs a child dialog: the services' runner (QrServices::textChildDialog), else ShowModal.
    static QrDialogRunner ChildDialogRunner();

protected:
    bool DoDataExchange(bool save) override;
    void OnInitDialog() override;

private:
    void InitControls();
    void FillColumnControls();
    void ShowKind(int kind);
    void EnableColumnControls(bool on);
    void SetFormatControls(bool enable);
    void RefreshPreview();
    void ShowFixedState();
    bool ConfirmNoUndo();

    CTextDialogState& m_state;
    CTextWindow* m_preview = nullptr;
    wxStaticText* m_notes = nullptr;
    // The row of the four boxes (record format, delimiters, file, column); the last two move onto a row of
    // their own when the screen is too narrow for all four.
    wxSizer* m_boxRow = nullptr;
    wxSizer* m_fileBox = nullptr;
    wxSizer* m_columnBox = nullptr;
    bool m_echoGuard = false;
    bool m_firstChange = true;
    bool m_resetting = false;
    bool m_logPicked = false;
    std::string m_logPath;

    wxRadioButton* m_delimited;
    wxRadioButton* m_fixed;
    wxCheckBox* m_tab;
    wxCheckBox* m_semicolon;
    wxCheckBox* m_comma;
    wxCheckBox* m_space;
    wxTextCtrl* m_other;
    wxStaticText* m_otherLabel;
    wxStaticText* m_qualifierLabel;
    wxChoice* m_qualifier;
    wxButton* m_advanced;
    wxChoice* m_encoding;
    wxButton* m_define;
    wxCheckBox* m_firstNames;
    wxRadioButton* m_partial;
    wxRadioButton* m_complete;
    wxButton* m_parse;
    wxButton* m_reset;
    wxTextCtrl* m_name;
    wxRadioButton* m_quality;
    wxRadioButton* m_quantity;
    wxRadioButton* m_noImport;
    wxRadioButton* m_kindNone;
    wxChoice* m_date;
    wxCheckBox* m_log;
    wxButton* m_ok;
};
