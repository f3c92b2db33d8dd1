// "Create SQL Statement" (dialog 167): the SQL condition of the rules selected in the rules pane, shown for
// editing and written to an ".sql" file or put on the clipboard. Its logic is CQrMakeSqlModel
// (reports/rule_sql.h). The dialog stays open after "&Issue"; Cancel becomes "Close" after the first.
//
// Interface thread only.
#pragma once

#include "common/ui/orv_dialog.h"
#include "reports/rule_sql.h"

class wxButton;
class wxRadioButton;
class wxTextCtrl;

namespace qrsql {
inline constexpr int kDialog = 167;
inline constexpr int kStatement = 1081;
inline constexpr int kToFile = 1083;
inline constexpr int kFileName = 1084;
inline constexpr int kToClipboard = 1085;
inline constexpr int kBrowse = 4071;
}  // namespace qrsql

class CQrMakeSQLDialog : public COrvDialog {
public:
    // The statement text, the document's title (the file name proposed from it) and the parent.
    CQrMakeSQLDialog(const std::string& statement, const std::string& title, wxWindow* parent);

    CQrMakeSqlModel& Model() { return m_model; }
    // "&Issue" as a click runs it.
    void Issue();
    // ". . .": the save dialog for the file name.
    void ChooseFile();
    wxTextCtrl* StatementCtrl() const { return m_statement; }
    wxTextCtrl* FileNameCtrl() const { return m_file; }
    wxButton* CancelButton() const { return m_cancel; }
    void SelectOutput(int choice);

private:
    void ReadControls();
    void UpdateControls();

    CQrMakeSqlModel m_model;
    wxTextCtrl* m_statement = nullptr;
    wxRadioButton* m_toFile = nullptr;
    wxRadioButton* m_toClipboard = nullptr;
    wxTextCtrl* m_file = nullptr;
    wxButton* m_browse = nullptr;
    wxButton* m_cancel = nullptr;
};

// Puts the text on the clipboard as plain text, kept after the program ends where a clipboard manager
// runs; false when the clipboard cannot be opened.
bool QrPutTextOnClipboard(const std::string& text);
