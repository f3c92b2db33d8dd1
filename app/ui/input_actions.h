// The input window's calls into the windows of other parts of the program: opening and binding data files,
// the source reset, Check / Uncheck All Rows, the text data settings, the View Data browser, the report
// windows after a run and the folder of the installed samples. The input window reaches them only through
// these functions, so this one file decides which window answers.
//
// Interface thread only.
#pragma once

#include <string>

class CQrDocument;
class wxWindow;

namespace qrinputactions {

// The data-file prompt and the opening of the chosen file; true when a source was opened.
bool OpenDataFile(wxWindow* parent, CQrDocument& doc);
// The same with the pattern ("*.txt", "*.dbf", "*.mdb") whose file type the prompt offers first.
bool OpenDataOfPattern(wxWindow* parent, CQrDocument& doc, const std::string& pattern);
// Binds the source saved in a loaded document; true when it is bound.
bool BindSavedSource(wxWindow* parent, CQrDocument& doc);
// The document's source becomes none ("<No Data Source chosen>").
void ResetInputSource(CQrDocument& doc);
// "Check / Uncheck All Rows" on the document's fields (the input window's pages stored before, loaded after).
void CheckAllRows(wxWindow* parent, CQrDocument& doc);
// The text definition of an open text source (the pages stored before, loaded after); true when the source
// is open afterwards.
bool EditTextDataSettings(CQrDocument& doc);
// The record browser "View Data" on the document.
void ShowViewData(wxWindow* parent, CQrDocument& doc);
// After a run that issued its reports: the report windows; with results loaded: the reports reissued once
// the document's windows are up.
void ShowReportsAfterRun(CQrDocument& doc);
void ReissueReports(CQrDocument& doc);
// The folder the file prompt starts in when no data folder was used yet.
std::string SampleDataFolder();
// Whether the database ways of opening data (Access, Excel, ODBC, OLE DB, SQL sources) are part of the
// program; their commands stay disabled until they are.
bool DatabaseSourcesAvailable();
// The document's ways into database sources (ODBC, OLE DB, Excel workbook); true when one was chosen.
bool ChooseSqlSource(wxWindow* parent, CQrDocument& doc);
// The relations sheet (forced) and the source bound again; true when the pages must load again.
bool EditRelationships(wxWindow* parent, CQrDocument& doc);
bool ChooseOleDbSource(wxWindow* parent, CQrDocument& doc);
bool ChooseExcelWorkbook(wxWindow* parent, CQrDocument& doc);

}  // namespace qrinputactions
