// The reader of an Access source (source type 6): one table, or a SELECT over the tables of the analysis
// context's join model, of an .mdb or .accdb file. The catalog and the password live in this process
// (COrvDaoDatabase); the records are read by the table server (COrvIPComClient), one server per open
// source, and arrive as texts (yes/no "Yes" / "No", numbers "%.6f", currency with "." and the fewest
// decimals, dates DDMMYYYY) that the analysis fields read.
//
// When the server cannot open the source, the source is opened once in this process so that the database
// library's own reason reaches the caller as a CDaoException (a missing table, a damaged file, a saved
// query). An empty table reads as 0 records. A server that ends during a pass ends the pass with false and
// a message; nothing is left running (the link's end reaps the server).
//
// During a pass the record count is the running record number: the total at the start, set to 0, and
// increased after each record. The first pass reports (n / 2) x 100 / total percent, the second
// ((total + n) / 2) x 100 / total.
//
// CQrDaoFieldList is the field list of Access sources: the ODBC kind's list with the typed Access columns
// (db_column.h) as its columns; joined-table columns are named after their table when two tables share a
// field name and are made unselected when their field is joined to another table's.
//
// One thread at a time: the context opens the source, then the reading worker runs the passes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/access/dao_database.h"
#include "database/tabrix/tabrix_client.h"
#include "input/database_file.h"
#include "input/field_list.h"

class QrServices;

class CSqlRelatedTableList;
struct CQrReaderRequest;

class CQrDaoFieldList : public CQrOdbcFieldList {
    QR_DECLARE_SERIAL(CQrDaoFieldList)
public:
    CQrDaoFieldList() = default;
    bool AddTableColumns(CSqlRelatedTableList& tables, int tableIndex) override;
    // The Access SELECT has every field, joined or not: every field gets a column.
    bool PassesOverJoinedFields() const override { return false; }

    std::unique_ptr<COdbcField> CreateCharColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateBinaryColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateDoubleColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateDecimalColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateDateColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateLongColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateNumericColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateIntColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateBoolColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateByteColumn(const std::string& name, int32_t sqlType) override;
    std::unique_ptr<COdbcField> CreateFloatColumn(const std::string& name, int32_t sqlType) override;

private:
    // The adapter's own analysis field, or the saved definition's of that name and type (a loaded
    // document) in its place; none when the column cannot be made.
    template <class Adapter>
    std::unique_ptr<COdbcField> MakeColumn(const std::string& name, int32_t sqlType, bool number);
};

class COrvDaoFile : public CQrDatabaseFile {
    QR_DECLARE_DYNAMIC(COrvDaoFile)
public:
    static constexpr const char* kNoFieldsText = "No fields defined - cannot open Table/Query.";

    // Opens the join model's database in this process (the password is asked when needed); the source
    // name becomes the path + "/\r\n" + the source text (line breaks before "FROM" and "WHERE"), and the
    // connect string the database's; both are the identity the reader reports. Throws the database's
    // failure (CDaoException, or CUserException when the password was not given).
    // The services (not owned; the reader creator passes the context's) name the server program
    // (accessServer; empty: "Tabrix" beside the running program) and answer the database's login.
    COrvDaoFile(CSqlRelatedTableList& tables, uint32_t reportMask, const QrServices* services = nullptr);
    ~COrvDaoFile() override;

    bool Prepare() override { return true; }
    void Close() override {}
    // Builds the columns from the join model when the list has none, starts the table server and opens the
    // source there. False when the server cannot be started (its message shown). When the server cannot
    // open the source, the in-process open raises the reason; false when it does not. Throws
    // CNotSupportedException ("No fields defined - cannot open Table/Query.") for an empty source.
    bool Open(CQrReadingTarget& target) override;
    int64_t GetRecordCount() override;
    bool CollectFieldValues(CQrReadingTarget& target) override;
    bool StoreRecordCodes(CQrReadingTarget& target) override;
    // False without a request outside 1..count; otherwise the server's answer.
    bool GoToRecord(int64_t n) override;
    // The first or next record; true in every case (the passes ask for the end).
    bool MoveNext(bool first) override;
    // Record n reached by stepping (callers ask in order, from 1); untouched when the read fails.
    void GetRecordTexts(std::vector<std::string>& entries, CQrReadingTarget& target, uint32_t n) override;
    void GetRecordFieldTexts(std::vector<std::string>& entries, CQrReadingTarget& target, uint32_t n,
                             bool format) override;
    void GetSelectedFieldTexts(std::vector<std::string>& out, CQrReadingTarget& target,
                               const std::vector<int>& positions, uint32_t n) override;
    std::string GetSourceText() override { return m_strSourceName; }

    // The table or SELECT statement sent to the server.
    const std::string& GetSourceStatement() const { return m_strSource; }
    COrvIPComClient* Link() { return m_pLink.get(); }
    COrvDaoDatabase& Database() { return *m_pDatabase; }

private:
    std::string BuildSourceStatement() const;
    bool Pass(CQrReadingTarget& target, bool store);
    // True at the end of the records; `failed` when the server could not answer.
    bool AtEnd(bool& failed);
    void ReportServerEnd();
    std::string ValueText(CQrReadingTarget& target, size_t i, bool format) const;

    std::unique_ptr<COrvDaoDatabase> m_pDatabase;
    std::unique_ptr<COrvIPComClient> m_pLink;
    CSqlRelatedTableList& m_tables;
    COdbcFieldList* m_pList = nullptr;
    std::string m_strSource;
    std::string m_strServerProgram;
};

// The reader creator of the Access kind and the Access field list's factory; registering installs both.
std::unique_ptr<CQrDatabaseFile> QrCreateDaoReader(const CQrReaderRequest& request);
void QrRegisterDaoReader(QrServices& services);
