// The two small dialogs of the input definition: "Choose File Type" (112), asked for a data file whose
// extension tells no type, and "Check / Uncheck All Rows" (197), which sets a column of the field grid for
// every field at once or switches the numeric fields to categorical and back. Their logic is in
// app/data_binding.h (the entries of the type list, CQrMarkAllChoice).
//
// Interface thread only.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <string>

#include "app/data_binding.h"
#include "common/ui/orv_dialog.h"

class CQr2InputResult;

class CQrFileTypeDialog : public COrvDialog {
public:
    static constexpr int kTemplateId = 112;
    enum : int { IDC_FILE_NAME = 102, IDC_FILE_TYPE = 136, IDC_HELP = 57670 };

    // The proposed type is selected when the list offers it; otherwise nothing is selected and OK stays
    // disabled until the user picks an entry.
    CQrFileTypeDialog(const std::string& fileName, int32_t proposedType, wxWindow* parent);

    // The source type chosen with OK.
    int32_t GetSourceType() const { return m_nSourceType; }

    wxChoice* TypeList() const { return m_list; }
    wxButton* OkButton() const { return m_ok; }

protected:
    void OnInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    void OnSelection(wxCommandEvent& event);

    std::string m_strFileName;
    int32_t m_nSourceType;
    wxTextCtrl* m_name = nullptr;
    wxChoice* m_list = nullptr;
    wxButton* m_ok = nullptr;
};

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
