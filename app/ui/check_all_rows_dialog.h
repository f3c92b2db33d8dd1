// The "Check / Uncheck All Rows" dialog (197), which sets a column of the field grid for every field at once
// or switches the numeric fields to categorical and back. Its logic is in app/data_binding.h
// (CQrMarkAllChoice).
//
// Interface thread only.
#pragma once

#include <wx/checkbox.h>
#include <wx/radiobut.h>

#include "app/data_binding.h"
#include "common/ui/orv_dialog.h"

class CQr2InputResult;

class CQrMarkAllDlg : public COrvDialog {
public:
    static constexpr int kTemplateId = 197;
    enum : int {
        IDC_IGNORE_IF = 1156,
        IDC_IGNORE_THEN = 1157,
        IDC_ANALYZE_EMPTY = 1158,
        IDC_CHECK = 1159,
        IDC_UNCHECK = 1160,
        IDC_REPLACE = 1161,
        IDC_UNDO_REPLACE = 1162,
    };

    // After OK the caller applies the choices to the context's field list (ApplyChoice) and refreshes the
    // input window.
    CQrMarkAllDlg(CQr2InputResult& context, wxWindow* parent);
    void ApplyChoice();

    const CQrMarkAllChoice& Choice() const { return m_choice; }
    wxRadioButton* Radio(int id) const;
    wxCheckBox* Box(int id) const;

protected:
    void OnInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    void OnCheckChoice(wxCommandEvent& event);

    CQr2InputResult& m_context;
    CQrMarkAllChoice m_choice;
    wxRadioButton* m_check = nullptr;
    wxRadioButton* m_uncheck = nullptr;
    wxRadioButton* m_replace = nullptr;
    wxRadioButton* m_undoReplace = nullptr;
    wxCheckBox* m_ignoreIf = nullptr;
    wxCheckBox* m_ignoreThen = nullptr;
    wxCheckBox* m_analyzeEmpty = nullptr;
};
