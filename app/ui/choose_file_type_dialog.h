// The "Choose File Type" dialog (112), asked for a data file whose extension tells no type. The entries of
// its type list are in app/data_binding.h.
//
// Interface thread only.
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <string>

#include "common/ui/orv_dialog.h"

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
