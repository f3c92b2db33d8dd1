// The document's ways into database sources: an Access file (its login, then the Access entry or the
// provider layer), an ODBC data source (its login, then directly or through the provider layer), a
// provider source of the Data Link dialog and a workbook of the built-in spreadsheet driver. Each ends in
// the chooser step: the "Open Data" chooser over the source's entry, the join model of its choice put in
// the analysis context and the source bound again.
//
// The windows (logins, workbook dialog, the chooser) are reached only through CQrSourceChoicePrompts;
// app/ui/source_choice_wx.h gives their window implementations. Connection strings are built by the
// provider layer's rules (values quoted, a password never stored); no dialog changes the process's
// working folder: each gets the last data folder to start in.
//
// Interface thread only; every way runs with the document's busy flag set.
#pragma once

#include <memory>
#include <string>

class COrvODBCSourcesInput;
class COrvSQLSourcesInput;
class CQrBindingPrompts;
class CQrChooserModel;
class CQrDoc;
class CSqlRelatedTableList;
struct CQrDataFolder;

// The help contexts of the chooser by source type: 336 provider, 337 Access, 338 type 10, 339 type 11; 0
// (the chooser's own) for the others.
int QrChooserHelpContext(int sourceType);
// Whether an Access path takes the ACE provider: longer than 6 characters and ending in ".accdb" in any case.
bool QrIsAceDatabasePath(const std::string& path);
// The provider string of an ODBC connect string (a leading "ODBC;" removed); empty when nothing is left.
std::string QrOdbcProviderString(const std::string& odbcConnect);
// The workbook dialog's pattern and filter from the spreadsheet driver's name: "*." and the text after the
// first "." without the name's last character, "," replaced by ";"; the filter title is the name with
// "Driver " replaced by "Files ". False when the name holds no "." followed by more text.
bool QrWorkbookPattern(const std::string& driver, std::string& pattern, std::string& filter);

// What the ways ask through windows.
class CQrSourceChoicePrompts {
public:
    virtual ~CQrSourceChoicePrompts() = default;
    // "MS Access Login" for the path: true after OK with the source type it binds (6 the Access entry,
    // 12 the provider layer) and the password typed.
    virtual bool AccessLogin(const std::string& path, int& sourceType, std::string& password) = 0;
    // "ODBC Login" over the entry (it connects the chosen source): true with the source type (5 or 12).
    virtual bool OdbcLogin(COrvODBCSourcesInput& entry, int& sourceType) = 0;
    // "Select Workbook": an existing file; the dialog starts in the folder. False when cancelled.
    virtual bool ChooseWorkbook(const std::string& filter, const std::string& pattern,
                                const std::string& folder, std::string& path) = 0;
    // The "Open Data" chooser over the entry with the help context; the confirmed choice (the chooser's
    // state), null after Cancel.
    virtual std::unique_ptr<CQrChooserModel> RunChooser(COrvSQLSourcesInput& entry, int helpContext) = 0;
    // The "Database Relationships" sheet on a copy of the join model: true after OK (the copy edited).
    // Without windows the model stays as it is.
    virtual bool EditRelations(CSqlRelatedTableList& /*model*/) { return true; }
};

class CQrSourceChoice {
public:
    CQrSourceChoice(CQrDoc& doc, CQrSourceChoicePrompts& prompts, CQrBindingPrompts& binding,
                    CQrDataFolder& folder)
        : m_doc(doc), m_prompts(prompts), m_binding(binding), m_folder(folder) {}

    // Each returns 1 when the chooser was confirmed and its choice applied (the context then holds the new
    // source, or, when it could not be read, the state without a source); 0 when nothing changed.
    int OpenAccessFile(const std::string& path);
    int ChooseSqlSource(COrvODBCSourcesInput& entry);
    int ChooseOleDbSource();
    int ChooseExcelWorkbook();
    // The workbook at the path through the spreadsheet driver. OpenAccessFile and BindExcelWorkbook run
    // inside the caller's busy scope (the open-data prompt's); the others take the busy flag themselves.
    int BindExcelWorkbook(const std::string& path);

    // The chooser step: the chooser over the entry, then its tables applied with the source type. An
    // exception while applying is told (the old model and type are back) and answers 0.
    int ChooseFromSourceList(COrvSQLSourcesInput& entry, int sourceType);
    // The context's join model replaced by the choice's, and the source bound again; on a failure or an
    // exception the old model and source type come back.
    int ApplyRelations(CQrChooserModel& chooser, int previousType);
    // The relations sheet on a copy of the context's join model (forced, or for more than one table; 0
    // after Cancel, nothing changed), then the model bound again (results deleted); a source that cannot
    // be read leaves the state without a source. 1 then either way.
    int DefineRelations(bool force);

private:
    // Opens a provider string in a provider entry and runs the chooser step on it; a source that cannot
    // be opened shows its message and changes nothing.
    int ChooseProviderSource(const std::string& initString);
    // Tells what reading the bound sheets of the workbook at the path noted (cells read as empty, notes
    // below a table left out), in one box; nothing when there is nothing to tell.
    void ShowSheetNotes(const std::string& path);

    CQrDoc& m_doc;
    CQrSourceChoicePrompts& m_prompts;
    CQrBindingPrompts& m_binding;
    CQrDataFolder& m_folder;
};
