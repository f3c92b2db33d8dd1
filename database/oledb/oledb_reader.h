// The reader of a provider source (source type 12): one table, view or joined set of tables of a
// provider-layer connection (a workbook, an ODBC source, an Access file), as the analysis context's join
// model (COleDbRelatedTableList) describes it.
//
// The reader builds the program's columns from the join model (COleDbMainDatabase), counts the records
// with "SELECT COUNT(*)", serves record positioning and the record texts of the record browser and the
// reports through its main recordset, and reads the fields that take part on several threads at once:
// the used columns are cut, in field-list order, into at most T groups of nearly equal numbers of used
// fields (T: the processor count, or the column count / 256 + 1 when larger), each group is read by a
// reader thread through its own SELECT on its own connection into its own three stores, and three merge
// threads then join the groups' record parts into the context's stores. With one group its stores become
// the context's stores directly.
//
// Progress: a reader thread counts 0 to 48 % in its first pass, 48 to 96 % in its second and 96 to 100 %
// in its third (the rewrite of reordered value codes); the reported value is the average over the pool's
// threads. A cancel or a failure in any thread stops every thread at its next record; the first failure's
// text is thrown on the calling thread as CQrThreadException once every thread has ended, and nothing of
// the read is kept.
//
// Threading: the context's thread opens the source and calls every operation; during a read the reader
// threads use only their own columns, fields, rowsets and stores. The join model is read by them under
// the pool's lock; progress reaches the lent dialog one call at a time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/database_file.h"

class QrServices;

class COdbcField;
class COdbcFieldList;
class COleDbDatabase;
class COleDbMainRecordset;
class COleDbRelatedTableList;
struct CQrReaderRequest;

// The reader's share of the model's connection, with the field list (not owned) and the model (not owned).
class COleDbMainDatabase {
public:
    COleDbMainDatabase();
    virtual ~COleDbMainDatabase();
    COleDbMainDatabase(const COleDbMainDatabase&) = delete;
    COleDbMainDatabase& operator=(const COleDbMainDatabase&) = delete;

    // Lets go of the old connection and takes a share of the model's (opened when it is closed; throws
    // COleDbException when it cannot be), keeps the list and the model, and rebuilds the list's columns:
    // per table in order, per field that is not the primary side of a join, a column named by the field
    // (prefixed by "table." when another table has a field of that name, ignoring case) of the field's
    // column category. A field whose category makes no column leaves the model. Throws
    // CUserCanceledDatabase when the list cannot take a column.
    bool Connect(COdbcFieldList& fieldList, COleDbRelatedTableList& relatedTables);

    std::shared_ptr<COleDbDatabase> database;
    COdbcFieldList* fieldList = nullptr;
    COleDbRelatedTableList* relatedTables = nullptr;

private:
    void AddTableColumns(int table);
};

class COleDbFile : public CQrDatabaseFile {
    QR_DECLARE_DYNAMIC(COleDbFile)
public:
    // The analysis context passes the mask 0x7FFF; the services (not owned, may be null) are the context's,
    // whose hook every reader thread tells when it starts.
    explicit COleDbFile(uint32_t reportMask, const QrServices* services = nullptr);
    ~COleDbFile() override;

    // Connects to the model and its list, then writes the model's source name + "/\r\n" + the main SELECT
    // (a line break before each "FROM" and "WHERE") into sourceName. False when the connection failed.
    bool GetSourceDescription(std::string& sourceName, COdbcFieldList& fieldList, int unused,
                              COleDbRelatedTableList& tables);

    bool Prepare() override { return true; }
    void Close() override {}
    // Makes a new main recordset, counts the records; opens the rowset only when the codes are stored next.
    bool Open(CQrReadingTarget& target) override;
    int64_t GetRecordCount() override;
    // Stores the codes of every used field, record by record, through the main recordset (one thread).
    bool StoreRecordCodes(CQrReadingTarget& target) override;
    // The first pass alone on the reader threads (the fields were prepared by the caller).
    bool CollectFieldValues(CQrReadingTarget& target) override;
    bool GoToRecord(int64_t n) override;
    bool MoveNext(bool first) override;
    void GetRecordTexts(std::vector<std::string>& entries, CQrReadingTarget& target, uint32_t n) override;
    void GetRecordFieldTexts(std::vector<std::string>& entries, CQrReadingTarget& target, uint32_t n,
                             bool format) override;
    void GetSelectedFieldTexts(std::vector<std::string>& out, CQrReadingTarget& target,
                               const std::vector<int>& positions, uint32_t n) override;
    std::string GetSourceText() override { return {}; }
    // Reads every used field into the target's stores on the reader and merge threads (class comment).
    bool ReadSelectedFields(CQrReadingTarget& target) override;

    // Runs a statement that returns no rows on the source's connection.
    virtual bool ExecuteStatement(const std::string& statement);
    virtual bool IsJetSource() const;
    virtual bool IsSqlServerSource() const;
    // The text of column i of the current row: empty when NULL, else its value text without display form.
    virtual void GetColumnText(std::string& text, COdbcField& column, int i) const;

    // The number of reader threads for a list of `columns` columns with `processors` processors (the
    // reader passes the run's worker count, QrWorkerCount).
    static int GetThreadCount(size_t columns, unsigned processors);
    // Every reader thread tells the services' reader start (QrServices::oledbReaderStart) its group before
    // its first pass. Fill that slot only while no read runs.

    COleDbMainDatabase& MainDatabase() { return *m_pMainDatabase; }
    COleDbMainRecordset* Recordset() { return m_pRecordset.get(); }

private:
    struct Pool;
    struct ReaderThread;
    // Cuts the groups and runs the reader threads (with the context: all three passes; without: the
    // first). False on a cancel or a failure; a failure's exception is thrown after every thread ended.
    bool RunReaderThreads(Pool& pool, size_t groupSize);
    static uint32_t ReaderThreadMain(ReaderThread& thread);
    static uint32_t MergeThreadMain(Pool& pool, int store, std::atomic<uint32_t>& done);
    // Opens the main rowset when it is not open.
    void EnsureRowsetOpen();
    // Positions the main rowset on record n (1-based); false when it is not there.
    bool PositionOn(uint32_t n);
    void FillTexts(std::vector<std::string>& entries, bool format) const;
    // The order of every statement that numbers the records (QrOleDbReadingOrder), found once per model.
    const std::optional<std::string>& ReadingOrder();

    std::unique_ptr<COleDbMainDatabase> m_pMainDatabase;
    const QrServices* m_pServices;
    std::unique_ptr<COleDbMainRecordset> m_pRecordset;
    bool m_bOpenRowset = false;
    bool m_bOrderFound = false;
    std::optional<std::string> m_readingOrder;
};

// The reader creator of the provider kind (what the analysis context calls through the reader registry):
// the request's model must be a COleDbRelatedTableList and its field list the context's.
std::unique_ptr<CQrDatabaseFile> QrCreateOleDbReader(const CQrReaderRequest& request);
// Registers it for QrReaderKind::OleDb.
void QrRegisterOleDbReader(QrServices& services);
