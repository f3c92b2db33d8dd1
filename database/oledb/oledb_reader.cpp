/*
 * Reads the records of an OLE DB source into the fields and temporary stores of an analysis.
 * GetSourceDescription must come first: it connects and fills the field list, after which Open
 * counts the records and the text methods position a single recordset. ReadSelectedFields instead
 * splits the used columns into groups and gives each group a thread with its own rowset, which
 * collects dictionaries, then stores codes and numbers, then rewrites reordered codes. The group
 * stores are finally adopted or merged side by side. This works because the statements share one
 * ORDER BY, so a record number means the same row in each group.
 */
#include "database/oledb/oledb_reader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "common/run_settings.h"
#include "common/service_slot.h"
#include "common/stringtable.h"
#include "common/thread.h"
#include "database/database_services.h"
#include "database/db_column.h"
#include "database/odbc/odbc_connect.h"
#include "database/odbc/odbc_database.h"
#include "database/oledb/oledb_database.h"
#include "database/oledb/oledb_recordset.h"
#include "database/oledb/related_tables_oledb.h"
#include "input/field_list.h"
#include "input/input_result.h"
#include "input/odbc_value.h"
#include "input/reader_factory.h"
#include "input/tmpfile.h"
#include "join/sql_names.h"

QR_IMPLEMENT_DYNAMIC(COleDbFile, CQrDatabaseFile)

namespace {

// Progress shares of a reader thread: first and second pass 48 % each, the code rewrite the rest.
constexpr int kPassShare = 48;
// Records of a thread between two progress reports.
constexpr uint32_t kProgressEvery = 64;

// The sizes are compared first because std::equal reads b over the whole length of a. The cast to
// unsigned char is needed because std::tolower is undefined for most negative values, which a
// plain char can hold for bytes above 127.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Sees the table's fields as they stand at the moment of the call: AddTableColumns removes fields
// while it runs, so a field dropped from an earlier table no longer clashes with one of a later
// table.
bool HasFieldNoCase(const CSqlRelatedTable& table, const std::string& name) {
    for (int f = 0; f < table.GetFieldCount(); ++f)
        if (EqualNoCase(table.GetField(f)->m_strName, name)) return true;
    return false;
}

// Every occurrence of `word` preceded by a line break.
std::string BreakBefore(const std::string& text, const std::string& word) {
    // The word must not be empty, or the search would hit the same place for ever. With the word
    // FROM, "SELECT a FROM t" becomes "SELECT a \r\nFROM t"; the blank before the word stays at
    // the end of the first line.
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = text.find(word, pos)) != std::string::npos; pos = hit + word.size())
        out.append(text, pos, hit - pos).append("\r\n").append(word);
    return out.append(text, pos, std::string::npos);
}

}  // namespace

// ---- COleDbMainDatabase
// ------------------------------------------------------------------------------------

COleDbMainDatabase::COleDbMainDatabase() = default;
COleDbMainDatabase::~COleDbMainDatabase() = default;

// A failed connection can reach the caller only as an exception, since the method has no path that
// returns false. It keeps plain pointers to the list and the tables, so both must outlive the
// reads that follow.
bool COleDbMainDatabase::Connect(COdbcFieldList& list, COleDbRelatedTableList& tables) {
    database.reset();
    tables.Connect();
    database = tables.GetDatabase();
    fieldList = &list;
    relatedTables = &tables;
    // Columns of an earlier connection must go before new ones are added, because AddTableColumns
    // takes the list's current size as the position of the next column.
    list.DeleteAllColumns();
    for (int t = 0; t < tables.GetTableCount(); ++t) AddTableColumns(t);
    return true;
}

// Adds one column per readable field of table t, in field order. It also changes the join model: a
// field whose category has no column is taken out of it, so later statements do not ask for that
// field.
void COleDbMainDatabase::AddTableColumns(int t) {
    CSqlRelatedTable* table = relatedTables->GetTable(t);
    const std::string qualifier = table->GetName() + ".";
    // The loop header has no increment because RemoveField moves the next field to index i.
    // Stepping on after a removal would skip that field.
    for (int i = 0; i < table->GetFieldCount();) {
        CSqlRelatedField* field = table->GetField(i);
        // The primary side of a join is compared in WHERE, not read.
        if (!field->m_partners.empty()) {
            ++i;
            continue;
        }
        // A name found in another table gets its table's name in front: with ID in tables A and B,
        // B's column becomes "B.ID", while a Price in A alone stays "Price". Join fields that are
        // not read themselves still count as a clash here.
        bool clash = false;
        for (int o = 0; o < relatedTables->GetTableCount() && !clash; ++o)
            clash = o != t && HasFieldNoCase(*relatedTables->GetTable(o), field->m_strName);
        const std::string name = clash ? qualifier + field->m_strName : field->m_strName;
        std::unique_ptr<COdbcField> column =
            QrCreateCategoryColumn(name, field->m_nType, static_cast<int16_t>(fieldList->GetSize()));
        if (!column) {
            // No column for this category: the field leaves the model and the next one moves into place.
            relatedTables->RemoveField(field);
            continue;
        }
        fieldList->AddColumn(std::move(column));
        ++i;
    }
}

// ---- the shared records of a read
// --------------------------------------------------------------------------

struct COleDbFile::ReaderThread {
    // Also the thread's index in Pool::threads. The merge joins the group stores in this order, so
    // groups have to be numbered in the order of the field list.
    int group = 0;
    int first = 0;  // the group's first and last column in the field list
    int last = 0;
    // Not owned. The pool is a local variable of the reading method, which waits for the threads
    // before it leaves.
    Pool* pool = nullptr;
    COrvThreadHandle handle;
    // Atomic because whichever thread reports the progress reads the counters of the others too.
    std::atomic<uint32_t> done{0};  // records done in the current pass
    std::atomic<int> share{kPassShare};
    // Percent finished in earlier passes. With a context it goes 0, 48, 96; the last pass then
    // gets a share of 100 - 96 = 4.
    std::atomic<int> offset{0};
    // numbers, categorical codes, interval codes
    std::array<std::unique_ptr<CQrTmpFile>, 3> stores;
    // The group's used columns and their fields, in the same order.
    std::vector<COdbcField*> columns;
    std::vector<CQrField*> fields;

    // The steps of ReaderThreadMain; each answers false when the read is to end.
    bool TakeColumns(CQrFieldContext* context);
    // Needs TakeColumns to have run, as the statement is built from the collected columns.
    void OpenRowset(COleDbMainRecordset& rowset);
    bool CollectValues(COleDbMainRecordset& rowset);
    bool PlaceFields(CQrFieldContext& context);
    bool StoreValues(COleDbMainRecordset& rowset);
    bool RemapCodes(CQrFieldContext& context);
    bool Selected(uint32_t record) const;  // the record belongs to the record selection
    void EndPass();
};

// State shared by the threads of one read. RunReaderThreads fills the plain members before it
// starts a thread, and the threads only read them afterwards; what changes during the run is
// atomic, held under the lock or kept in the error holders.
struct COleDbFile::Pool {
    Pool(COleDbFile& r, CQrReadingTarget& t, bool context, size_t threadCount)
        : reader(r), target(t), withContext(context), threads(threadCount) {}

    COleDbFile& reader;
    CQrReadingTarget& target;
    const bool withContext;
    COdbcFieldList* list = nullptr;
    // Sized once in the constructor and not grown later, so other threads can index it while new
    // entries are being filled.
    std::vector<std::unique_ptr<ReaderThread>> threads;  // the first `count` are made
    std::atomic<int> count{0};
    // Cleared by a cancel or by an exception in a thread; the passes test it for each record, so
    // the other threads stop soon after.
    std::atomic<bool> go{true};
    CQrFirstThreadError error;
    // Serialises the progress calls and the reads of the join model (which records the quote characters).
    std::mutex lock;
    std::string quotePrefix, quoteSuffix;
    std::string order;           // the reading's ORDER BY, shared by every group's statement
    bool sqliteNumbers = false;  // QrOleDbSqliteNumbers of the connection
    uint32_t records = 0;        // the context's record count
    uint32_t minCases = 0;
    int32_t countedRecords = 0;  // the main recordset's count, each rowset's start
    std::vector<uint8_t> mask;   // one byte per record of the record selection; empty without one
    // The merge phase.
    std::atomic<bool> mergeGo{true};
    CQrFirstThreadError mergeError;
    std::array<std::atomic<uint32_t>, 3> mergeDone{};

    // The averaged progress of the reader threads, passed on before every 64th record of a thread (the
    // threads would otherwise queue for the lock on every record); a cancel clears the continue flag.
    void ReportReaderProgress(uint32_t record) {
        if (record % kProgressEvery != 0) return;
        std::lock_guard<std::mutex> hold(lock);
        const int n = count.load(std::memory_order_acquire);
        // Guards the division below. The count grows while threads are being started, so the
        // average covers the threads begun so far.
        if (n == 0) return;
        const uint32_t total = reader.GetStoredRecordCount();
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            const ReaderThread& t = *threads[static_cast<size_t>(i)];
            if (total != 0)
                sum += static_cast<double>(t.share.load()) * t.done.load(std::memory_order_relaxed) / total +
                       t.offset.load();
        }
        // Example with two threads: one halfway through its first pass gives 48 * 0.5 = 24, the
        // other halfway through its second gives 24 + 48 = 72, and (24 + 72) / 2 reports 48.
        if (!reader.StepProgress(static_cast<int>(std::trunc(sum / n)))) go = false;
    }

    // Works like the reader progress, but averages the three stores: one finished, one half done
    // and one not begun give (100 + 50 + 0) / 3 = 50. A cancel clears the merge's own flag.
    void ReportMergeProgress(uint32_t record) {
        if (record % kProgressEvery != 0) return;
        std::lock_guard<std::mutex> hold(lock);
        const uint32_t total = reader.GetStoredRecordCount();
        double sum = 0;
        for (const std::atomic<uint32_t>& done : mergeDone)
            if (total != 0) sum += 100.0 * done.load(std::memory_order_relaxed) / total;
        if (!reader.StepProgress(static_cast<int>(std::trunc(sum / 3)))) mergeGo = false;
    }
};

// ---- COleDbFile ------------------------------------------------------------------------------------------

COleDbFile::COleDbFile(uint32_t reportMask, const QrServices* services)
    : CQrDatabaseFile(std::string(), reportMask),
      m_pMainDatabase(std::make_unique<COleDbMainDatabase>()),
      m_pServices(services) {}

// The recordset was built on the main database's connection, so it has to go first.
COleDbFile::~COleDbFile() {
    m_pRecordset.reset();
    m_pMainDatabase.reset();
}

// Gives at least one thread per processor, and more for very wide sources: 600 columns on 8
// processors give max(8, 3) = 8, while 2560 columns give max(8, 11) = 11. A processor count of 0
// is taken as 1.
int COleDbFile::GetThreadCount(size_t columns, unsigned processors) {
    return std::max(static_cast<int>(std::max(processors, 1u)), static_cast<int>(columns / 256 + 1));
}

bool COleDbFile::GetSourceDescription(std::string& sourceName, COdbcFieldList& fieldList, int /*unused*/,
                                      COleDbRelatedTableList& tables) {
    // The recordset holds pointers to the columns of the field list, which Connect deletes, so it
    // must be dropped before.
    m_pRecordset.reset();
    // The reading order belongs to the tables of one connection and has to be found again for the
    // new one.
    m_bOrderFound = false;
    if (!m_pMainDatabase) throw CMemoryException();
    if (!m_pMainDatabase->Connect(fieldList, tables)) return false;
    // This recordset has no columns and is not opened; it serves only to build the statement text
    // shown in the source name.
    COleDbMainRecordset select({}, *m_pMainDatabase->database);
    std::string countBuffer;
    const std::string text = select.BuildSelect(tables, countBuffer, true, false);
    sourceName = tables.m_strSourceName + "/\r\n" + BreakBefore(BreakBefore(text, "FROM"), "WHERE");
    m_strSourceName = sourceName;
    return true;
}

// Counts the records on the server side and opens the rowset only when m_bOpenRowset asks for it;
// otherwise EnsureRowsetOpen does so at the first positioning. A database error is reported here
// and answered with false.
bool COleDbFile::Open(CQrReadingTarget& target) {
    m_pRecordset.reset();
    COdbcFieldList* list = target.GetColumnList();
    COleDbMainDatabase& main = *m_pMainDatabase;
    if (list == nullptr || !main.database || main.relatedTables == nullptr) return false;
    std::vector<COdbcField*> columns;
    for (int i = 0; i < list->GetSize(); ++i) columns.push_back(list->GetAt(i));
    m_pRecordset = std::make_unique<COleDbMainRecordset>(std::move(columns), *main.database);
    try {
        std::string count;
        const std::string select =
            m_pRecordset->BuildSelect(*main.relatedTables, count, true, true, ReadingOrder().value_or(""));
        const int32_t counted = COleDbRecordset::CountRecords(*main.database->Query(count));
        if (m_bOpenRowset) m_pRecordset->Open(select, false);
        // The request holds for one call, so it is cleared here and in the handler below.
        m_bOpenRowset = false;
        m_pRecordset->SetRecordCount(counted);
        // A negative count becomes 0 before the conversion, which would otherwise turn -1 into
        // 4294967295.
        m_nRecordCount = static_cast<uint32_t>(std::max(counted, 0));
    } catch (const CDBException& e) {
        m_bOpenRowset = false;
        m_reporter.ReportDatabaseError(&e, false);
        return false;
    }
    return true;
}

// The result is cached under a flag of its own, because an empty optional is a valid answer too:
// it means the tables offer no order, and RunReaderThreads then reads with a single thread.
const std::optional<std::string>& COleDbFile::ReadingOrder() {
    if (!m_bOrderFound && m_pMainDatabase->database && m_pMainDatabase->relatedTables) {
        m_readingOrder = QrOleDbReadingOrder(*m_pMainDatabase->relatedTables, *m_pMainDatabase->database);
        m_bOrderFound = true;
    }
    return m_readingOrder;
}

// Answers -1 as long as no recordset exists, which keeps that state apart from a source with 0
// records.
int64_t COleDbFile::GetRecordCount() {
    return m_pRecordset ? m_pRecordset->GetRecordCount() : -1;
}

// Does nothing when the rowset is already open. The statement is built with the same order as in
// Open, so record n is the same row whichever of the two opened it.
void COleDbFile::EnsureRowsetOpen() {
    if (!m_pRecordset || m_pRecordset->IsOpen() || m_pMainDatabase->relatedTables == nullptr) return;
    std::string count;
    m_pRecordset->Open(m_pRecordset->BuildSelect(*m_pMainDatabase->relatedTables, count, true, true,
                                                 ReadingOrder().value_or("")),
                       false);
}

// Record numbers start at 1 here, unlike the record indexes of the reader threads, which start at
// 0. Database errors are turned into false without a report.
bool COleDbFile::PositionOn(uint32_t n) {
    if (n < 1 || n > m_nRecordCount || !m_pRecordset) return false;
    try {
        EnsureRowsetOpen();
        m_pRecordset->MoveTo(static_cast<int32_t>(n));
    } catch (const CDBException&) {
        return false;
    }
    // The count came from a separate statement, so the rowset may hold fewer rows than n; the move
    // then ends outside the rows.
    return !m_pRecordset->IsEOF() && !m_pRecordset->IsBOF();
}

// The range is tested in 64 bits before the number is narrowed: 4294967297 would otherwise turn
// into record 1.
bool COleDbFile::GoToRecord(int64_t n) {
    if (n < 1 || n > static_cast<int64_t>(m_nRecordCount)) return false;
    return PositionOn(static_cast<uint32_t>(n));
}

// True means that the move was made, not that a record is current: stepping on from the last
// record also gives true and leaves the rowset at its end. Callers bound the record number
// themselves, as GetRecordTexts does.
bool COleDbFile::MoveNext(bool first) {
    if (!m_pRecordset) return false;
    try {
        if (first) {
            EnsureRowsetOpen();
            m_pRecordset->MoveFirst();
            return true;
        }
        if (!m_pRecordset->IsOpen() || m_pRecordset->IsEOF()) return false;
        m_pRecordset->MoveNext();
        return true;
    } catch (const CDBException&) {
        return false;
    }
}

// The index is the column's position in the recordset and must belong to the column passed; a null
// answers empty text without asking the column.
void COleDbFile::GetColumnText(std::string& text, COdbcField& column, int i) const {
    text = !m_pRecordset || m_pRecordset->IsNull(static_cast<size_t>(i)) ? std::string()
                                                                         : column.GetValueText(false);
}

// Reads the current record and needs an existing recordset, which both callers make sure of by a
// successful move. The result has one entry per column, with empty text for nulls.
void COleDbFile::FillTexts(std::vector<std::string>& entries, bool format) const {
    const std::vector<COdbcField*>& columns = m_pRecordset->Columns();
    entries.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        entries[i] = m_pRecordset->IsNull(i) ? std::string() : columns[i]->GetValueText(format);
}

// Meant for reading in sequence: n = 1 starts over and any other n just moves one record on, so
// callers must ask for 1, 2, 3 and so on. When it returns early, the entries keep their old
// content.
void COleDbFile::GetRecordTexts(std::vector<std::string>& entries, CQrReadingTarget&, uint32_t n) {
    if (n < 1 || n > m_nRecordCount) return;
    if (!MoveNext(n == 1)) return;
    FillTexts(entries, false);
}

// Unlike GetRecordTexts this positions on n itself, so records may be asked for in any order.
void COleDbFile::GetRecordFieldTexts(std::vector<std::string>& entries, CQrReadingTarget&, uint32_t n,
                                     bool format) {
    if (!PositionOn(n)) return;
    FillTexts(entries, format);
}

// Walks the columns once, so the positions must ascend in column order. With positions 0 and 2 and
// categorical columns stored at 0, 1 and 2, the texts of the first and third are appended to what
// the output already holds.
void COleDbFile::GetSelectedFieldTexts(std::vector<std::string>& out, CQrReadingTarget&,
                                       const std::vector<int>& positions, uint32_t n) {
    if (positions.empty() || !PositionOn(n)) return;
    const std::vector<COdbcField*>& columns = m_pRecordset->Columns();
    size_t next = 0;
    for (size_t c = 0; c < columns.size() && next < positions.size(); ++c) {
        const CQrField* f = columns[c]->GetAnalysisField();
        // The lowest bit of the kind marks a categorical field. The test is needed because numeric
        // fields have store positions of their own that also start at 0.
        if (!f || (f->GetKind() & 1) == 0 || f->GetStorePosition() != positions[next]) continue;
        out.push_back(m_pRecordset->IsNull(c) ? std::string() : columns[c]->GetValueText(false));
        ++next;
    }
}

// Only a missing connection gives false; an exception from the statement passes to the caller.
bool COleDbFile::ExecuteStatement(const std::string& statement) {
    if (!m_pMainDatabase->database) return false;
    m_pMainDatabase->database->ExecuteStatement(statement);
    return true;
}

// The comparison is exact, so it relies on the database name being held in capitals.
bool COleDbFile::IsJetSource() const {
    if (!m_pMainDatabase->database) return false;
    const std::string& dbms = m_pMainDatabase->database->GetDbmsName();
    return dbms == "MS JET" || dbms == "ACCESS";
}

bool COleDbFile::IsSqlServerSource() const {
    return m_pMainDatabase->database && m_pMainDatabase->database->GetDbmsName() == "MICROSOFT SQL SERVER";
}

// Reads the source a second time on the calling thread and writes each used field's value straight
// into the target's records. On return m_nRecordCount holds the rows really read, which after a
// false is the number finished before the stop.
bool COleDbFile::StoreRecordCodes(CQrReadingTarget& target) {
    // Kept for the progress, since Open replaces the member with a new count.
    const uint64_t n = m_nRecordCount;
    m_bOpenRowset = true;
    if (!Open(target)) return false;
    COdbcFieldList* list = target.GetColumnList();
    m_nRecordCount = 0;
    try {
        m_pRecordset->MoveFirst();
        while (!m_pRecordset->IsEOF()) {
            const uint64_t i = m_nRecordCount;
            // Runs from 50 to 100, as the first half belongs to the preceding pass: with n = 200
            // and i = 100 it is 300 / 2 * 100 / 200 = 75.
            const int percent = n == 0 ? 0 : static_cast<int>((n + i) / 2 * 100 / n);
            if (!StepProgress(percent)) return false;
            CQrRecordCells& cells = target.MoveToRecord(static_cast<uint32_t>(i));
            for (int c = 0; c < list->GetSize(); ++c) {
                COdbcField* column = list->GetAt(c);
                CQrField* field = column->GetAnalysisField();
                if (!field || !field->IsUsed()) continue;
                const bool ok = m_pRecordset->IsNull(static_cast<size_t>(c))
                                    ? field->StoreRecordText(cells, std::string())
                                    : field->StoreRecordValue(cells, *column);
                if (!ok) return false;
            }
            ++m_nRecordCount;
            m_pRecordset->MoveNext();
        }
    } catch (const CDBException& e) {
        // A lost connection or an unreadable record ends the pass: nothing half-read is kept.
        m_reporter.ReportDatabaseError(&e, false);
        return false;
    }
    return true;
}

// ---- the reader threads
// -------------------------------------------------------------------------------------

// The group's used columns, each read by this thread alone, with their fields; false when a field cannot
// make its value hashing.
bool COleDbFile::ReaderThread::TakeColumns(CQrFieldContext* context) {
    for (int c = first; c <= last; ++c) {
        COdbcField* column = pool->list->GetAt(c);
        CQrField* field = column->GetAnalysisField();
        if (!field || !field->IsUsed()) continue;
        if (context) {
            // The hash tables are set up here on the thread that fills them, before the first
            // value is added. Without a context this step is left out.
            if (!field->CreateValueHashing()) return false;
            field->ResizeHashTables(pool->records, pool->minCases);
        }
        // Columns and fields grow together: the passes use one index for the column, its field and
        // its null state in the rowset.
        columns.push_back(column);
        fields.push_back(field);
    }
    return true;
}

// Opens the group's rowset over its columns at the main recordset's first record.
void COleDbFile::ReaderThread::OpenRowset(COleDbMainRecordset& rowset) {
    std::string select;
    {
        // BuildSelect works on the join model that the threads share, so the whole statement is
        // put together under the lock; opening the rowset can then run in parallel.
        std::lock_guard<std::mutex> hold(pool->lock);
        const CSqlRelatedTableList& tables = *pool->reader.m_pMainDatabase->relatedTables;
        std::string columnText;
        for (const COdbcField* column : columns) {
            const std::string quoted =
                QrOleDbQuoteColumn(tables, column->GetName(), pool->quotePrefix, pool->quoteSuffix);
            // The columns of floating-point numbers of a SQLite source as the main SELECT takes them.
            std::string item;
            if (pool->sqliteNumbers && QrOleDbFloatingCategory(column->GetSqlType()))
                item = QrSqliteNumberItem(
                    quoted, QrQuoteIdentifier(column->GetName(), pool->quotePrefix, pool->quoteSuffix));
            columnText += (item.empty() ? quoted : item) + ",";
        }
        // Replaces the comma after the last column, which would break the statement.
        if (!columnText.empty()) columnText.back() = ' ';
        // The string goes in as the column list and comes back as the full statement.
        select = columnText;
        rowset.BuildSelect(*pool->reader.m_pMainDatabase->relatedTables, select, false, true, pool->order);
    }
    rowset.Open(select, true);
    rowset.SetRecordCount(pool->countedRecords);
    rowset.MoveFirst();
}

// An empty mask selects each record; with a mask, a record beyond its end counts as not selected.
bool COleDbFile::ReaderThread::Selected(uint32_t record) const {
    return pool->mask.empty() || (record < pool->mask.size() && pool->mask[record] != 0);
}

// The pass's share of the progress is done: the next pass starts from it.
void COleDbFile::ReaderThread::EndPass() {
    offset += share.load();
    done = 0;
}

// First pass: every value goes to its field's dictionary.
bool COleDbFile::ReaderThread::CollectValues(COleDbMainRecordset& rowset) {
    uint32_t record = 0;
    while (pool->go && !rowset.IsEOF()) {
        pool->ReportReaderProgress(record);
        const bool selected = Selected(record);
        for (size_t i = 0; i < columns.size(); ++i) {
            // Records outside the selection are entered as missing instead of skipped, so record
            // numbers stay the same in each group and in both passes.
            if (!selected || rowset.IsNull(i))
                fields[i]->AddMissingValue();
            else if (!fields[i]->AddValue(*columns[i]))
                return false;
        }
        done.store(++record, std::memory_order_relaxed);
        rowset.MoveNext();
    }
    return pool->go;
}

// Completion, the fields' positions among the group's fields of their kind, and the group's stores.
bool COleDbFile::ReaderThread::PlaceFields(CQrFieldContext& context) {
    // Numbers the two kinds separately: a numeric, a categorical and another numeric field get
    // positions 0, 0 and 1. EndValues comes first because a field can lose its use there; it then
    // gets -1, and StoreValues passes over it.
    uint16_t categorical = 0, numeric = 0;
    for (CQrField* field : fields) {
        if (!field->EndValues(context)) return false;
        if (!field->IsUsed())
            field->SetStorePosition(-1);
        else if (field->GetKind() & 1)
            field->SetStorePosition(categorical++);
        else
            field->SetStorePosition(numeric++);
    }
    // Numbers take 8 bytes, codes 2. Numeric fields use the same position in the first and the
    // third store, which holds their interval codes.
    stores[0] = std::make_unique<CQrQuantTmpFile>(numeric, 8, pool->records);
    stores[1] = std::make_unique<CQrQualTmpFile>(categorical, 2, pool->records);
    stores[2] = std::make_unique<CQrQualTmpFile>(numeric, 2, pool->records);
    return true;
}

// Second pass: every value's code or number goes to the group's stores.
bool COleDbFile::ReaderThread::StoreValues(COleDbMainRecordset& rowset) {
    const std::array<CQrTmpFile*, 3> groupStores{stores[0].get(), stores[1].get(), stores[2].get()};
    CQrOdbcValue cursor(groupStores.data(), 0);
    uint32_t record = 0;
    while (pool->go && !rowset.IsEOF()) {
        pool->ReportReaderProgress(record);
        const bool selected = Selected(record);
        // Moves the cursor to the same record number as the rowset's row, so that the merge can
        // join the groups record by record.
        cursor.SetRecord(static_cast<int32_t>(record));
        for (size_t i = 0; i < columns.size(); ++i) {
            if (fields[i]->GetStorePosition() < 0) continue;
            const bool ok = !selected || rowset.IsNull(i) ? fields[i]->StoreRecordText(cursor, std::string())
                                                          : fields[i]->StoreRecordValue(cursor, *columns[i]);
            if (!ok) return false;
        }
        done.store(++record, std::memory_order_relaxed);
        rowset.MoveNext();
    }
    return pool->go;
}

// Third pass: the codes of fields whose dictionaries were reordered at completion are rewritten.
bool COleDbFile::ReaderThread::RemapCodes(CQrFieldContext& context) {
    std::vector<CQrField*> collected;
    for (CQrField* field : fields) {
        if (!pool->go) return false;
        // Passing 0 makes each call report, so a cancel is noticed between fields even though no
        // records are counted here.
        pool->ReportReaderProgress(0);
        // Fields whose codes kept their order are left out, and without a collected field the pass
        // over the store is skipped.
        if (field->GetStorePosition() >= 0 && (field->GetKind() & 1) && field->RebuildValueHashing(context))
            collected.push_back(field);
    }
    CQrTmpFile& codes = *stores[1];
    const uint32_t width = codes.GetRecordWidth();
    if (!collected.empty() && pool->records > 0 && width > 0) {
        codes.Rewind();
        for (uint32_t r = 0; r < pool->records; ++r) {
            if (!pool->go) return false;
            pool->ReportReaderProgress(r);
            // The cast keeps the offset in 64 bits: 600 million records of 8 bytes reach 4.8
            // billion, beyond 32 bits. With a width of 6, record 10 starts at byte 60 and the code
            // at position 2 lies in bytes 64 and 65.
            uint8_t* row = codes.Locate(static_cast<uint64_t>(r) * width, width);
            for (CQrField* field : collected) {
                uint8_t* item = row + static_cast<size_t>(field->GetStorePosition()) * 2;
                uint16_t code = 0;
                std::memcpy(&code, item, 2);
                field->RemapValueCode(code);
                std::memcpy(item, &code, 2);
            }
            done.store(r + 1, std::memory_order_relaxed);
        }
    }
    return pool->go;
}

// Runs the passes in their fixed order and answers 1 for success, 0 for failure or cancel;
// RunReaderThreads reads this as the exit code.
uint32_t COleDbFile::ReaderThreadMain(ReaderThread& t) {
    Pool& pool = *t.pool;
    try {
        if (const QrServices* services = pool.reader.m_pServices)
            if (const auto* started = QrServiceFunction(QrDatabaseServices::Of(*services).oledbReaderStart))
                (*started)(t.group);
        CQrFieldContext* context = pool.withContext ? &pool.target.FieldContext() : nullptr;
        if (!t.TakeColumns(context)) return 0;
        COleDbMainRecordset rowset(t.columns, *pool.reader.m_pMainDatabase->database);
        t.OpenRowset(rowset);
        if (!t.CollectValues(rowset)) return 0;
        // Without a context the values only fill the dictionaries.
        if (!context) {
            t.EndPass();
            return 1;
        }
        if (!t.PlaceFields(*context)) return 0;
        // The second pass goes over the same rowset again, so the records come in the order in
        // which the dictionaries were filled.
        rowset.MoveFirst();
        t.EndPass();
        if (!t.StoreValues(rowset)) return 0;
        t.EndPass();
        t.share = 100 - t.offset.load();
        if (!t.RemapCodes(*context)) return 0;
        t.EndPass();
        return 1;
    } catch (...) {
        // The exception is kept for RunReaderThreads, which throws it on the calling thread once
        // the readers have ended.
        pool.error.CaptureCurrent();
        pool.go = false;
        return 0;
    }
}

// Starts one reader thread per group of used columns and waits for them. True needs at least one
// thread and success in each; an exception caught in a thread is thrown again here.
bool COleDbFile::RunReaderThreads(Pool& pool, size_t groupSize) {
    COleDbMainDatabase& main = *m_pMainDatabase;
    pool.list = main.fieldList;
    pool.records = m_nRecordCount;
    pool.countedRecords =
        m_pRecordset ? m_pRecordset->GetRecordCount() : static_cast<int32_t>(m_nRecordCount);
    main.database->GetQuoteCharacters(pool.quotePrefix, pool.quoteSuffix);
    pool.sqliteNumbers = QrOleDbSqliteNumbers(*main.database);
    // The groups' statements number the records alike only in one order: without one (a table without a
    // key) all the columns are read through one statement.
    const std::optional<std::string>& order = ReadingOrder();
    pool.order = order.value_or(std::string());
    // No group can reach this size, so the columns all fall to the single thread started after the
    // loop.
    if (!order) groupSize = std::numeric_limits<size_t>::max();
    if (pool.withContext) {
        pool.minCases = pool.target.FieldContext().Thresholds().minCases;
        if (pool.target.HasRecordSelection()) {
            // The selection is copied before the first thread starts, so the threads read a fixed
            // mask and do not call the target for it.
            pool.mask.resize(pool.records);
            for (uint32_t r = 0; r < pool.records; ++r)
                pool.mask[r] = pool.target.IsRecordSelected(r) ? 1 : 0;
        }
    }

    // Starts the reader thread of columns first..last; false when it could not be started.
    auto start = [&](int first, int last) {
        const int index = pool.count.load();
        if (static_cast<size_t>(index) >= pool.threads.size()) return false;
        try {
            auto thread = std::make_unique<ReaderThread>();
            thread->group = index;
            thread->first = first;
            thread->last = last;
            thread->pool = &pool;
            ReaderThread* raw = thread.get();
            pool.threads[static_cast<size_t>(index)] = std::move(thread);
            // The entry is stored before the count is raised with release order: a thread that
            // reads the count with acquire order in the progress report then finds the entries
            // below it complete.
            pool.count.store(index + 1, std::memory_order_release);
            raw->handle.Begin([raw] { return ReaderThreadMain(*raw); });
            return true;
        } catch (...) {
            pool.error.CaptureCurrent();
            pool.go = false;
            return false;
        }
    };

    // The groups: runs of the list holding groupSize used columns each (the last one what remains).
    const int n = pool.list->GetSize();
    size_t counted = 0;
    int groupStart = 0;
    bool started = true;
    for (int c = 0; c < n && started; ++c) {
        const CQrField* field = pool.list->GetAt(c)->GetAnalysisField();
        if (!field || !field->IsUsed()) continue;
        // A group starts at its first used column; unused ones inside the run are left out later
        // by TakeColumns.
        if (counted == 0) groupStart = c;
        if (++counted == groupSize) {
            started = start(groupStart, c);
            counted = 0;
        }
    }
    // The remaining columns form a smaller last group; its range may end in unused columns.
    if (started && counted > 0) start(groupStart, n - 1);

    bool result = true;
    const int count = pool.count.load();
    // Waits for the threads even after a failure, since they work on the pool and must not outlive
    // it.
    for (int i = 0; i < count; ++i) {
        ReaderThread& t = *pool.threads[static_cast<size_t>(i)];
        t.handle.Wait(INFINITE);
        result = result && t.handle.IsStarted() && t.handle.GetExitCode() == 1;
    }
    pool.error.ThrowIfAny();
    return result && count > 0;
}

// Builds store s of the target by placing the groups' parts of each record side by side. With
// parts of 16 and 8 bytes, record 5 starts at byte 120, taking the first part at 120 and the
// second at 136. Each merge thread has a store number of its own, so no two touch the same files.
uint32_t COleDbFile::MergeThreadMain(Pool& pool, int s, std::atomic<uint32_t>& done) {
    try {
        CQrTmpFile& target = *pool.target.GetTempStore(s);
        const uint32_t width = target.GetRecordWidth();
        const int count = pool.count.load();
        for (int i = 0; i < count; ++i)
            pool.threads[static_cast<size_t>(i)]->stores[static_cast<size_t>(s)]->Rewind();
        for (uint32_t r = 0; r < pool.records; ++r) {
            if (!pool.mergeGo) return 0;
            pool.ReportMergeProgress(r);
            if (width == 0) continue;
            uint8_t* row = target.Locate(static_cast<uint64_t>(r) * width, width);
            uint32_t at = 0;
            for (int i = 0; i < count; ++i) {
                CQrTmpFile& part = *pool.threads[static_cast<size_t>(i)]->stores[static_cast<size_t>(s)];
                const uint32_t partWidth = part.GetRecordWidth();
                if (partWidth == 0) continue;
                std::memcpy(row + at, part.Locate(static_cast<uint64_t>(r) * partWidth, partWidth),
                            partWidth);
                at += partWidth;
            }
            done.store(r + 1, std::memory_order_relaxed);
        }
        return 1;
    } catch (...) {
        pool.mergeError.CaptureCurrent();
        pool.mergeGo = false;
        return 0;
    }
}

// Needs a connected source and the target's record count. Reads the used fields through the reader
// threads and leaves their values in the target's three stores, by adoption or by merging.
bool COleDbFile::ReadSelectedFields(CQrReadingTarget& target) {
    m_nRecordCount = target.GetRecordCount();
    COleDbMainDatabase& main = *m_pMainDatabase;
    if (!main.database || !main.fieldList || !main.relatedTables) return false;
    COdbcFieldList& list = *main.fieldList;
    const size_t threads =
        static_cast<size_t>(GetThreadCount(static_cast<size_t>(list.GetSize()), QrWorkerCount()));
    Pool pool(*this, target, true, threads);
    if (!target.NumberSelectedFields()) return false;
    size_t used = 0;
    for (int c = 0; c < list.GetSize(); ++c)
        if (const CQrField* f = list.GetAt(c)->GetAnalysisField(); f && f->IsUsed()) ++used;
    // The added 1 keeps the number of groups within the thread slots: 20 used columns and 8 slots
    // give 20 / 8 + 1 = 3 per group, so six groups of 3 and one of 2.
    if (!RunReaderThreads(pool, used / pool.threads.size() + 1)) return false;
    target.SetRecordCount(m_nRecordCount);

    const int count = pool.count.load();
    // PlaceFields left the fields with positions inside their groups, and completion may have
    // dropped some, so they are numbered again for the whole record.
    if (!target.NumberSelectedFields()) return false;
    bool adopted = false;
    // A single group already has whole records, so its stores can be taken over without copying;
    // when the target declines, the merge below does the work.
    if (count == 1) adopted = target.AdoptTempStores(pool.threads[0]->stores);
    if (!adopted) {
        if (m_pProgress) m_pProgress->SetStepText(QrLoadString(IDS_QR_COPYING_FILES), false);
        for (int i = 0; i < count; ++i) pool.threads[static_cast<size_t>(i)]->done = 0;
        if (!target.CreateTempStores()) return false;
        // The groups' record parts must fill the context's records exactly.
        for (int s = 0; s < 3; ++s) {
            uint32_t width = 0;
            for (int i = 0; i < count; ++i)
                width +=
                    pool.threads[static_cast<size_t>(i)]->stores[static_cast<size_t>(s)]->GetRecordWidth();
            CQrTmpFile* store = target.GetTempStore(s);
            if (store == nullptr || store->GetRecordWidth() != width) return false;
        }
        std::array<COrvThreadHandle, 3> merges;
        int started = 0;
        for (int s = 0; s < 3; ++s) {
            try {
                merges[static_cast<size_t>(s)].Begin(
                    [&pool, s] { return MergeThreadMain(pool, s, pool.mergeDone[static_cast<size_t>(s)]); });
                ++started;
            } catch (...) {
                pool.mergeError.CaptureCurrent();
                // Lets the merge threads already running stop early; they are still waited for
                // below, as they use the local pool.
                pool.mergeGo = false;
                break;
            }
        }
        bool merged = started == 3;
        for (int s = 0; s < started; ++s) {
            merges[static_cast<size_t>(s)].Wait(INFINITE);
            merged = merged && merges[static_cast<size_t>(s)].GetExitCode() == 1;
        }
        pool.mergeError.ThrowIfAny();
        if (!merged) return false;
    }
    return target.ReleaseFieldWorkData();
}

// Fills the fields' dictionaries without a context: one pass, no stores, no record selection. The
// group size is based on the full column count, so the used columns, being no more than that,
// still fit the thread slots.
bool COleDbFile::CollectFieldValues(CQrReadingTarget& target) {
    COleDbMainDatabase& main = *m_pMainDatabase;
    if (!main.database || !main.fieldList || !main.relatedTables) return false;
    const size_t n = static_cast<size_t>(main.fieldList->GetSize());
    Pool pool(*this, target, false, static_cast<size_t>(GetThreadCount(n, QrWorkerCount())));
    return RunReaderThreads(pool, n / pool.threads.size() + 1);
}

// ---- the reader registry -------------------------------------------------------------------------------

std::unique_ptr<CQrDatabaseFile> QrCreateOleDbReader(const CQrReaderRequest& request) {
    // The cast gives null for a table list of another backend, and the request is then declined
    // without a message.
    auto* tables = dynamic_cast<COleDbRelatedTableList*>(request.relatedTables);
    if (tables == nullptr || request.fieldList == nullptr) return nullptr;
    auto reader = std::make_unique<COleDbFile>(request.reportMask, request.services);
    try {
        std::string name;
        // This opens the connection, so a reader that is returned has its field list filled and
        // can be asked for its connect string.
        if (!reader->GetSourceDescription(name, *request.fieldList, 0, *tables)) return nullptr;
        reader->SetReportedIdentity(name, reader->MainDatabase().database->GetConnectString());
    } catch (const CDBException& e) {
        // Connection errors are reported through a reporter made from the request's own mask; a
        // cancel by the user ends below without a message.
        CODBCError reporter(request.reportMask);
        reporter.ReportDatabaseError(&e, false);
        return nullptr;
    } catch (const CUserCanceledDatabase&) {
        return nullptr;
    }
    return reader;
}

// Ties the creator to the OleDb reader kind of these services; the connection is made later, when
// the creator is called.
void QrRegisterOleDbReader(QrServices& services) {
    QrRegisterReaderCreator(services, QrReaderKind::OleDb, &QrCreateOleDbReader);
}
