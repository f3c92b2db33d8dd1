// The database families' entries as the chooser sees them: each adapter is a COrvSQLSourcesInput over
// the entry of one family (ODBC, Access, provider), which it does not own. The families keep failures as
// their last error and answer empty lists; the adapters turn a failure with a message into a
// CDBException (a cancelled connection into CUserCanceledDatabase), so the chooser shows it and the node
// stays unopened.
//
// Threading: the interface thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "join/source_chooser.h"

class COrvODBCSourcesInput;
class COrvDaoSourcesInput;
class COleDbSourcesInput;

class CQrOdbcChooserEntry : public COrvSQLSourcesInput {
public:
    explicit CQrOdbcChooserEntry(COrvODBCSourcesInput& entry);

    std::string GetConnectString(const std::string& name) const override;
    int GetCurrentSource() const override;
    std::vector<std::string> GetTables(int source) override;
    std::vector<std::string> GetQueries(int source) override;
    COrvSQLInputFieldDescriptionArray GetTableFields(int source, int table) override;
    COrvSQLInputFieldDescriptionArray GetQueryFields(int source, int query) override;
    void RefreshSources() override;
    bool ManageDataSources() override;
    std::unique_ptr<CSqlRelatedTableList> CreateRelatedTableList(const std::string& source,
                                                                 const std::vector<std::string>& tables,
                                                                 const std::string& connect) override;
    void FormatQualifiedName(std::string& prefix, std::string& suffix) const override;

private:
    void Select(int source);
    COrvODBCSourcesInput& m_entry;
};

class CQrDaoChooserEntry : public COrvSQLSourcesInput {
public:
    explicit CQrDaoChooserEntry(COrvDaoSourcesInput& entry);

    std::vector<std::string> GetTables(int source) override;
    std::vector<std::string> GetQueries(int source) override;
    COrvSQLInputFieldDescriptionArray GetTableFields(int source, int table) override;
    COrvSQLInputFieldDescriptionArray GetQueryFields(int source, int query) override;
    void RefreshSources() override;
    bool ManageDataSources() override { return true; }
    std::unique_ptr<CSqlRelatedTableList> CreateRelatedTableList(const std::string& source,
                                                                 const std::vector<std::string>& tables,
                                                                 const std::string& connect) override;

private:
    COrvDaoSourcesInput& m_entry;
};

class CQrOleDbChooserEntry : public COrvSQLSourcesInput {
public:
    explicit CQrOleDbChooserEntry(COleDbSourcesInput& entry);

    int GetCurrentSource() const override;
    std::vector<std::string> GetTables(int source) override;
    std::vector<std::string> GetQueries(int source) override;
    COrvSQLInputFieldDescriptionArray GetTableFields(int source, int table) override;
    COrvSQLInputFieldDescriptionArray GetQueryFields(int source, int query) override;
    void RefreshSources() override;
    std::unique_ptr<CSqlRelatedTableList> CreateRelatedTableList(const std::string& source,
                                                                 const std::vector<std::string>& tables,
                                                                 const std::string& connect) override;
    void FormatQualifiedName(std::string& prefix, std::string& suffix) const override;

private:
    void ThrowOnError(bool failed) const;
    COleDbSourcesInput& m_entry;
};
