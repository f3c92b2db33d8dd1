// The "Text Data Reader Warnings" dialog (3021).
#pragma once

#include <wx/listctrl.h>

#include <vector>

#include "common/ui/orv_dialog.h"
#include "input/text_reader_ui.h"

// Shows the warning counts and leaves the user's choice in m_nAnswer: 1 for changing the settings,
// 0 for continuing, which is also its value before any button is pressed.
class C_ASCII_Reader_Warnings : public COrvDialog {
public:
    C_ASCII_Reader_Warnings(wxWindow* parent, const std::vector<CReaderWarningRow>& rows);
    int m_nAnswer = 0;
    wxListCtrl* List() const { return m_list; }

private:
    wxListCtrl* m_list = nullptr;
};
