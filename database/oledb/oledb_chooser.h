// The provider entry of the data-source chooser (its logic; the windows are the chooser's): it holds one
// provider connection, shared with the join models it creates, and offers that connection's entries as its
// sources (the connection itself, or "All Schemas :: label" and one entry per schema), their tables and
// views and the columns of a table, with byte and currency columns offered as text.
//
// Failures are kept as the last error text (for the chooser to show) and answer false or an empty list;
// the connection and the source names stay as they were when a new connection fails.
//
// Threading: the interface thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/odbc/odbc_chooser.h"
#include "database/oledb/oledb_database.h"

class COleDbRelatedTableList;

class COleDbSourcesInput {
public:
    explicit COleDbSourcesInput(std::vector<std::string> sources = {});
    // The services (not owned) of the document the source is chosen for: their Data Link prompt and Access
    // password check.
    void SetServices(const QrServices* services);

    // The title of the chooser window and its tree root.
    static std::string GetTitle();

    // Opens a connection from a stored initialization string (no prompt); false, with the last error,
    // when it cannot be opened.
    bool OpenDataSourceString(const std::string& initString);
    // Asks the services' Data Link prompt for a source, starting from the current connection's string
    // (else the last one), and opens it. False when the user cancelled (nothing changes, no error text)
    // or the chosen source cannot be opened (the previous connection stays; GetLastError says why).
    bool ChooseDataLink();
    bool SelectSource(int source);

    int GetSourceCount() const { return static_cast<int>(m_sources.size()); }
    const std::vector<std::string>& GetSourceNames() const { return m_sources; }
    const std::vector<std::string>& GetSourceSchemas() const { return m_sourceSchemas; }
    int GetCurrentSource() const { return m_nCurrentSource; }
    std::vector<std::string> GetTables(int source);
    // The views of the source whose tables were asked for last.
    std::vector<std::string> GetQueries(int source) const;
    std::vector<QrOdbcFieldDescription> GetTableFields(int source, int table);
    std::vector<QrOdbcFieldDescription> GetQueryFields(int source, int view);
    void RefreshSources();
    // The separator alone: the display names already carry their schema.
    static std::string FormatQualifiedName() { return kQrOleDbSeparator; }
    // A join model for the source with the chosen tables, sharing the entry's connection; throws on a
    // provider failure.
    std::unique_ptr<COleDbRelatedTableList> CreateRelatedTableList(const std::string& source,
                                                                   const std::vector<std::string>& tables);

    const std::shared_ptr<COleDbDatabase>& GetDatabase() const { return m_pDatabase; }
    const std::string& GetLastError() const { return m_strLastError; }

private:
    std::vector<QrOdbcFieldDescription> Describe(int source, const std::vector<std::string>& names,
                                                 const std::vector<std::string>& schemas, int index);

    std::vector<std::string> m_sources;
    std::vector<std::string> m_sourceSchemas;
    int m_nCurrentSource = -1;
    OleDbNameLists m_lists;
    std::shared_ptr<COleDbDatabase> m_pDatabase;
    const QrServices* m_pServices = nullptr;
    std::string m_strLastError;
};
