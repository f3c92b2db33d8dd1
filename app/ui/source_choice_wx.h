// The document's ways into database sources with windows: the logins, the "Select Workbook" dialog and the
// "Open Data" chooser as the prompts of CQrSourceChoice (app/source_choice.h), and the calls of the input
// window (Access and workbook files chosen as data files, ODBC, provider and workbook sources). Every
// dialog runs through CWxConnectionUi::DialogRunner, so tests answer them.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/source_choice.h"

class CQrBindingPrompts;
class CQrDoc;
class CQrDocument;
struct CQrDataFolder;
class wxWindow;

class CWxSourceChoicePrompts : public CQrSourceChoicePrompts {
public:
    explicit CWxSourceChoicePrompts(wxWindow* parent) : m_parent(parent) {}

    bool AccessLogin(const std::string& path, int& sourceType, std::string& password) override;
    bool OdbcLogin(COrvODBCSourcesInput& entry, int& sourceType) override;
    bool ChooseWorkbook(const std::string& filter, const std::string& pattern, const std::string& folder,
                        std::string& path) override;
    std::unique_ptr<CQrChooserModel> RunChooser(COrvSQLSourcesInput& entry, int helpContext) override;
    bool EditRelations(CSqlRelatedTableList& model) override;

private:
    wxWindow* m_parent;
};

// An Access file (type 6) or a workbook (type 12) chosen as a data file, inside the open-data prompt's
// busy scope: 1 when the chooser was confirmed and applied.
int QrOpenDatabaseFile(wxWindow* parent, CQrDoc& doc, CQrBindingPrompts& binding, CQrDataFolder& folder,
                       const std::string& path, int32_t sourceType);
// The input window's ways; 1 when the chooser was confirmed and applied (the pages must load again).
int QrChooseSqlSource(wxWindow* parent, CQrDocument& doc);
int QrChooseOleDbSource(wxWindow* parent, CQrDocument& doc);
int QrChooseExcelWorkbook(wxWindow* parent, CQrDocument& doc);
// "Database Relationships..." (and "Data Settings..." of a multi-table source): the relations sheet forced
// on a copy of the join model, kept on OK and bound again; 1 when the pages must load again.
int QrDefineRelations(wxWindow* parent, CQrDocument& doc);
