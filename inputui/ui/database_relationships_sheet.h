// The "Database Relationships" sheet over a join model: the Graphical View page (dialog 334, the relations
// designer with its buttons) and the Text View page (dialog 1520, four lists and the joins list), and the
// full-screen designer (386); the "Tables" dialog that chooses the tables is inputui/ui/tables_dialog.h. The
// logic is join/relations_sheet.h and join/relations_designer.h.
//
// The callers run the sheet modally and read the model afterwards; the sheet's OK asks before it closes
// while chosen tables are not joined and remembers its tab in the profile ("Relations", "Page").
//
// Interface thread only.
#pragma once

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/propdlg.h>

#include <string>
#include <vector>

#include "common/ui/orv_dialog.h"
#include "join/relations_sheet.h"

class CQrRelationsDesigner;

class CQrRelationsGraphicalPage : public COrvPropertyPage {
public:
    static constexpr int kTemplateId = 334;
    static constexpr int kAutodetect = 1207;
    static constexpr int kTables = 1213;
    static constexpr int kFullScreen = 1228;
    static constexpr int kArrange = 1309;
    static constexpr int kDeleteAll = 1311;
    static constexpr int kDelete = 1313;
    static constexpr int kFrame = 1312;

    CQrRelationsGraphicalPage(wxWindow* parent, CSqlRelatedTableList& model);
    CQrRelationsDesigner* Designer() const { return m_designer; }
    // The page becoming active: the designer shows the model again.
    void SetActive();
    // The page left (or the sheet's OK): the designer's joins go into the model.
    void KillActive();
    void OnButton(int id);

private:
    CSqlRelatedTableList& m_model;
    CQrRelationsDesigner* m_designer;
};

class CQrRelationsTextPage : public COrvPropertyPage {
public:
    static constexpr int kTemplateId = 1520;
    static constexpr int kJoins = 1202;
    static constexpr int kPrimaryField = 1204;
    static constexpr int kDelete = 1206;
    static constexpr int kAutodetect = 1207;
    static constexpr int kAddJoin = 1208;
    static constexpr int kRelatedTable = 1209;
    static constexpr int kPrimaryTable = 1210;
    static constexpr int kRelatedField = 1211;
    static constexpr int kChange = 1212;
    static constexpr int kTables = 1213;

    CQrRelationsTextPage(wxWindow* parent, CSqlRelatedTableList& model);
    void SetActive();
    CQrRelationsTextView& View() { return m_view; }

    wxListBox* PrimaryTable() const { return m_primaryTable; }
    wxListBox* PrimaryField() const { return m_primaryField; }
    wxListBox* RelatedTable() const { return m_relatedTable; }
    wxListBox* RelatedField() const { return m_relatedField; }
    wxListBox* Joins() const { return m_joins; }
    wxButton* AddButton() const { return m_add; }
    wxButton* ChangeButton() const { return m_change; }

    // The controls' events, as the user starts them (the tests call them too).
    void OnPrimaryTable();
    void OnPrimaryField();
    void OnRelatedTable();
    void OnRelatedField();
    void OnJoinsSelection();
    void OnButton(int id);

private:
    void FillJoins();
    void FillPrimaryTables();
    static std::string Chosen(const wxListBox* list);
    static void Fill(wxListBox* list, const std::vector<std::string>& names);
    static void Choose(wxListBox* list, const std::string& name);

    CSqlRelatedTableList& m_model;
    CQrRelationsTextView m_view;
    wxListBox* m_primaryTable;
    wxListBox* m_primaryField;
    wxListBox* m_relatedTable;
    wxListBox* m_relatedField;
    wxListBox* m_joins;
    wxButton* m_add;
    wxButton* m_change;
};

class CQrRelationsSheet : public wxPropertySheetDialog {
public:
    static constexpr int kGraphicalPage = 0;
    static constexpr int kTextPage = 1;

    // The first page is the one the profile remembers ("Relations", "Page"), else `defaultPage`.
    CQrRelationsSheet(wxWindow* parent, CSqlRelatedTableList& model, int defaultPage = kGraphicalPage);

    CQrRelationsGraphicalPage* GraphicalPage() const { return m_graphical; }
    CQrRelationsTextPage* TextPage() const { return m_text; }
    int CurrentPage() const;
    void ShowPage(int page);
    // OK: the page's joins into the model, the question about unjoined tables (No keeps the sheet on its
    // tab), the tab remembered; true when the sheet ended.
    bool OnOk();

private:
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);

    CSqlRelatedTableList& m_model;
    CQrRelationsGraphicalPage* m_graphical;
    CQrRelationsTextPage* m_text;
};

// The designer over the whole screen, with its "Options" menu.
class CQrFullScreenRelations : public COrvDialog {
public:
    static constexpr int kTemplateId = 386;
    enum : int {
        kReturn = 32825,
        kTables = 32829,
        kAutoDetect = 32827,
        kAutoArrange = 32828,
        kClearAll = 32838,
        kCancelSelected = 32839,
    };

    CQrFullScreenRelations(wxWindow* parent, CSqlRelatedTableList& model);
    CQrRelationsDesigner* Designer() const { return m_designer; }
    void OnMenu(int id);

protected:
    void OnInitDialog() override;

private:
    CSqlRelatedTableList& m_model;
    CQrRelationsDesigner* m_designer = nullptr;
};

// Runs the "Tables" dialog on the model: true after OK with the chosen names.
bool QrRunTablesDialog(wxWindow* parent, CSqlRelatedTableList& model, std::vector<std::string>& chosen);
// Runs the full-screen designer on the model; its joins and window places come back into the model and
// the remembered places.
void QrRunFullScreenDesigner(wxWindow* parent, CSqlRelatedTableList& model);
// Runs the sheet on the model: true after OK.
bool QrRunRelationsSheet(wxWindow* parent, CSqlRelatedTableList& model);
