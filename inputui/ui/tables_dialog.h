// The "Tables" dialog (306) of the relations sheet: the source's table names, chosen ones on the right.
//
// Interface thread only.
#pragma once

#include <wx/button.h>
#include <wx/listbox.h>

#include <string>
#include <vector>

#include "common/ui/orv_dialog.h"
#include "join/relations_sheet.h"

class CQrAddTablesDialog : public COrvDialog {
public:
    static constexpr int kTemplateId = 306;
    static constexpr int kSelected = 1223;
    static constexpr int kNotSelected = 1224;
    static constexpr int kAdd = 1226;
    static constexpr int kDelete = 1227;

    CQrAddTablesDialog(wxWindow* parent, CSqlRelatedTableList& model);
    const std::vector<std::string>& Chosen() const { return m_chosen; }
    wxListBox* NotSelectedList() const { return m_notSelected; }
    wxListBox* SelectedList() const { return m_selected; }
    // Moves the selected names of one list to the other.
    void MoveSelected(bool toChosen);
    // OK: asks before joins are lost; true when the dialog ended.
    bool OnOk();

protected:
    void OnInitDialog() override;

private:
    static std::vector<std::string> Items(const wxListBox* list);
    void EnableButtons();

    CSqlRelatedTableList& m_model;
    std::vector<std::string> m_offered;
    std::vector<std::string> m_chosen;
    wxListBox* m_notSelected;
    wxListBox* m_selected;
    wxButton* m_add;
    wxButton* m_delete;
};
