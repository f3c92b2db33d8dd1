#include "database/oledb/oledb_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "database/odbc/odbc_connect.h"
#include "database/oledb/data_link.h"
#include "database/oledb/oledb_jet_source.h"
#include "database/oledb/oledb_odbc_source.h"
#include "database/sheet/xls_reader.h"
#include "database/sheet/xlsx_reader.h"
#include "input/text_guess.h"
#include "join/sql_names.h"

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && Upper(text.substr(text.size() - tail.size())) == Upper(tail);
}

constexpr long kNoTable = static_cast<long>(0x80040E37);

// A failure of the spreadsheet backend: its text ("Source Spreadsheet : ...") says itself what failed, so
// its box carries no database heading.
COleDbException SpreadsheetError(const std::string& message, long code = 0) {
    COleDbException error(QrOleDbErrorMessage({{"Spreadsheet", message}}), code);
    error.m_bOwnHeading = true;
    return error;
}

// SQLite keeps memory statistics under one process-wide lock taken on every allocation, which makes the
// reader threads of a SQLite source (a workbook copy, the SQLite ODBC driver, the Access bridge) queue
// for it. The program reads no statistics: they are turned off before SQLite is first used.
const int g_sqliteWithoutMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// Rows of a prepared SQLite statement; Restart() resets it. With `ownsConnection` the rows close the
// connection when they end (also when the statement is refused).
class SqliteRows : public QrOleDbRowSource {
public:
    SqliteRows(sqlite3* db, const std::string& sql, bool ownsConnection = false)
        : m_owned(ownsConnection ? db : nullptr) {
        const int prepared =
            sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_stmt, nullptr);
        if (prepared != SQLITE_OK || m_stmt == nullptr) {
            // A statement of blanks or comments prepares to nothing, and SQLite's text for that is its
            // text of success.
            const std::string message =
                prepared == SQLITE_OK ? "the statement holds nothing to run" : sqlite3_errmsg(db);
            Release();
            throw SpreadsheetError(message);
        }
        if (!sqlite3_stmt_readonly(m_stmt)) {
            Release();
            throw SpreadsheetError("the workbook is read-only");
        }
    }
    ~SqliteRows() override { Release(); }
    void Restart() override {
        sqlite3_reset(m_stmt);
        m_onRow = false;
    }
    bool Fetch() override {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return m_onRow = true;
        m_onRow = false;
        if (rc == SQLITE_DONE) return false;
        throw SpreadsheetError(sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
    }
    size_t GetColumnCount() const override { return static_cast<size_t>(sqlite3_column_count(m_stmt)); }
    bool IsNull(size_t column) const override {
        return !m_onRow || sqlite3_column_type(m_stmt, static_cast<int>(column)) == SQLITE_NULL;
    }
    std::string GetText(size_t column) const override {
        if (IsNull(column)) return {};
        const unsigned char* text = sqlite3_column_text(m_stmt, static_cast<int>(column));
        return text != nullptr ? reinterpret_cast<const char*>(text) : std::string();
    }
    double GetNumber(size_t column) const override {
        return m_onRow ? sqlite3_column_double(m_stmt, static_cast<int>(column)) : 0;
    }

private:
    void Release() {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        if (m_owned != nullptr) sqlite3_close(m_owned);
        m_owned = nullptr;
    }

    sqlite3* m_owned = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_onRow = false;
};

// A text cell that marks a missing value ("NA", "N/A", "#N/A", ...): an empty cell of whatever kind its
// column has.
bool IsMissingMarkerCell(const qrsheet::Cell& cell) {
    return cell.m_kind == qrsheet::CellKind::Text && QrIsMissingMarker(cell.m_text);
}

// The provider type of a typed cell; 130 for a text.
int CellType(qrsheet::CellKind kind) {
    switch (kind) {
        case qrsheet::CellKind::Number:
            return 5;
        case qrsheet::CellKind::Date:
            return 7;
        case qrsheet::CellKind::Boolean:
            return 11;
        default:
            return 130;
    }
}

// A cell as a note shows it: a text as it is, a date as yyyy-mm-dd, a truth value as TRUE or FALSE.
std::string ShownCell(const qrsheet::Cell& cell) {
    if (cell.m_kind == qrsheet::CellKind::Boolean) return cell.m_number != 0 ? "TRUE" : "FALSE";
    if (cell.m_kind != qrsheet::CellKind::Date) return cell.GetText();
    const std::string day = cell.GetText();  // DDMMYYYY
    return day.size() == 8 ? day.substr(4) + "-" + day.substr(2, 2) + "-" + day.substr(0, 2) : day;
}

std::string QuoteSqlite(const std::string& name) {
    return QrQuoteIdentifier(name, "\"", "\"");
}

// Whether a statement names the table, quoted in any of the forms the program and SQLite take, or bare.
bool NamesTable(const std::string& select, const std::string& table) {
    for (const auto& [open, close] : {std::pair{"\"", "\""}, std::pair{"[", "]"}, std::pair{"`", "`"}})
        if (select.find(QrQuoteIdentifier(table, open, close)) != std::string::npos) return true;
    const auto word = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    };
    for (size_t at = select.find(table); at != std::string::npos; at = select.find(table, at + 1))
        if ((at == 0 || !word(select[at - 1])) &&
            (at + table.size() == select.size() || !word(select[at + table.size()])))
            return true;
    return false;
}

class SpreadsheetSource : public QrOleDbBackendSource {
public:
    // An .xls workbook is read whole; of an .xlsx package the list of sheets is read now and each sheet's
    // cells when a statement or the columns first ask for that sheet.
    SpreadsheetSource(const std::string& path, uint32_t skipRows) : m_path(path), m_skipRows(skipRows) {
        if (EndsWithNoCase(path, ".xls")) {
            m_workbook = qrsheet::ReadXlsFile(path);
            for (qrsheet::Sheet& sheet : m_workbook.m_sheets) sheet.m_firstRow = skipRows;
            m_read.assign(m_workbook.m_sheets.size(), true);
            return;
        }
        m_package = qrsheet::XlsxWorkbook::OpenFile(path);
        for (const std::string& name : m_package->GetSheetNames()) {
            m_workbook.m_sheets.emplace_back();
            m_workbook.m_sheets.back().m_name = name;
        }
        m_read.assign(m_workbook.m_sheets.size(), false);
    }
    ~SpreadsheetSource() override {
        if (m_db != nullptr) sqlite3_close(m_db);
    }
    std::string GetDbmsName() const override { return "EXCEL"; }
    std::string GetServerName() const override { return "EXCEL"; }
    std::string GetDataSourceName() const override { return m_path; }
    std::optional<std::string> GetLiteralQuote() const override { return std::nullopt; }

    std::vector<QrOleDbTableRow> ListTables(const std::vector<std::string>& types,
                                            const std::string* schema) const override {
        std::vector<QrOleDbTableRow> rows;
        if (schema != nullptr && !schema->empty()) return rows;
        if (std::find(types.begin(), types.end(), "SYSTEM TABLE") == types.end()) return rows;
        for (const qrsheet::Sheet& sheet : m_workbook.m_sheets)
            rows.push_back({"", "", sheet.GetTableName(), "SYSTEM TABLE"});
        return rows;
    }

    std::vector<std::pair<std::string, int>> GetColumns(const std::string& table) const override {
        std::vector<std::pair<std::string, int>> columns;
        const qrsheet::Sheet* sheet = m_workbook.FindTable(table);
        if (sheet == nullptr) return columns;
        ReadSheet(static_cast<size_t>(sheet - m_workbook.m_sheets.data()));
        const std::vector<std::string> names = sheet->GetFieldNames();
        const std::vector<QrSheetColumn> kinds = QrSheetColumns(*sheet, names.size());
        for (size_t c = 0; c < names.size(); ++c) columns.emplace_back(names[c], kinds[c].type);
        return columns;
    }

    std::unique_ptr<QrOleDbRowSource> Query(const std::string& select) override {
        RefuseBlank(select);
        return std::make_unique<SqliteRows>(Database(select), select);
    }

    std::unique_ptr<QrOleDbRowSource> QueryOnOwnConnection(const std::string& select) override {
        RefuseBlank(select);
        // A private copy of the database for the thread: connections that share one database serialise
        // on its lock, copies are read side by side.
        const std::vector<unsigned char>& image = Image(select);
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(db);
            throw CMemoryException();
        }
        auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
        if (copy == nullptr) {
            sqlite3_close(db);
            throw CMemoryException();
        }
        std::memcpy(copy, image.data(), image.size());
        if (sqlite3_deserialize(db, "main", copy, static_cast<sqlite3_int64>(image.size()),
                                static_cast<sqlite3_int64>(image.size()),
                                SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(db);
            sqlite3_close(db);
            throw SpreadsheetError(message);
        }
        return std::make_unique<SqliteRows>(db, select, true);
    }

    const qrsheet::Sheet* GetReadSheet(const std::string& table) const override {
        const qrsheet::Sheet* sheet = !table.empty()                ? m_workbook.FindTable(table)
                                      : m_workbook.m_sheets.empty() ? nullptr
                                                                    : m_workbook.m_sheets.data();
        if (sheet == nullptr) return nullptr;
        const std::lock_guard<std::mutex> lock(m_readMutex);
        return m_read[static_cast<size_t>(sheet - m_workbook.m_sheets.data())] ? sheet : nullptr;
    }

    void Execute(const std::string& statement) override {
        std::string word;
        for (char c : statement) {
            if (std::isspace(static_cast<unsigned char>(c))) {
                if (word.empty()) continue;
                break;
            }
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (word == "DROP") {
            // The only table a statement may name in a read-only workbook is a missing one.
            throw SpreadsheetError("no such table", kNoTable);
        }
        throw SpreadsheetError("the workbook is read-only");
    }

private:
    // A blank statement is what a reading of none of the workbook's sheets builds (the sheets a document
    // names are not in the workbook): refused naming the workbook, never run to an answer of no rows.
    void RefuseBlank(const std::string& select) const {
        if (select.find_first_not_of(" \t\r\n") == std::string::npos)
            throw SpreadsheetError("the workbook " + m_path + " has none of the sheets the reading names");
    }

    // The cells of sheet i, read from the package on the first call; a workbook that cannot be read is
    // refused with the reader's message.
    void ReadSheet(size_t i) const {
        std::lock_guard<std::mutex> lock(m_readMutex);
        if (m_read[i]) return;
        try {
            qrsheet::Sheet sheet = m_package->ReadSheet(i);
            sheet.m_firstRow = m_skipRows;
            m_workbook.m_sheets[i] = std::move(sheet);
        } catch (const qrsheet::SheetError& e) {
            throw SpreadsheetError(e.what());
        }
        m_read[i] = true;
    }

    // The bytes of the database with the sheets the statement names, taken once for each set of sheets,
    // from which reader threads make their copies.
    const std::vector<unsigned char>& Image(const std::string& select) {
        Database(select);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_image.empty()) {
            sqlite3_int64 size = 0;
            unsigned char* bytes = sqlite3_serialize(m_db, "main", &size, 0);
            if (bytes == nullptr) throw CMemoryException();
            m_image.assign(bytes, bytes + size);
            sqlite3_free(bytes);
        }
        return m_image;
    }

    // The sheets as tables of a private in-memory database: a column of numbers or dates (day numbers) is
    // REAL, a column of booleans TEXT "True" / "False", any other TEXT; empty cells are NULL. Only the
    // sheets the statement names are made, each on the first statement that names it, so that a sheet the
    // user does not read never stands in the way of one that is read. A sheet that cannot be made is
    // refused with a message that names it.
    sqlite3* Database(const std::string& select) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_db == nullptr) {
            if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
                SQLITE_OK) {
                sqlite3_close(m_db);
                m_db = nullptr;
                throw CMemoryException();
            }
            m_made.assign(m_workbook.m_sheets.size(), false);
        }
        for (size_t i = 0; i < m_workbook.m_sheets.size(); ++i) {
            const qrsheet::Sheet& sheet = m_workbook.m_sheets[i];
            // (A statement stored by an earlier version may name the sheet by its former name.)
            const std::string table =
                sheet.TableNameIn([&](const std::string& name) { return NamesTable(select, name); });
            if (m_made[i] || !NamesTable(select, table)) continue;
            MakeTable(sheet, table);
            m_made[i] = true;
            m_image.clear();
        }
        return m_db;
    }

    // Makes the table `table` of one sheet in one transaction; a table that could not be made whole is not
    // kept.
    void MakeTable(const qrsheet::Sheet& sheet, const std::string& table) {
        auto fail = [&](const std::string& message) {
            throw SpreadsheetError("sheet \"" + sheet.m_name + "\": " + message);
        };
        auto exec = [&](const std::string& sql) {
            char* error = nullptr;
            if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
                const std::string message = error != nullptr ? error : "SQLite error";
                sqlite3_free(error);
                fail(message);
            }
        };
        const std::vector<std::pair<std::string, int>> columns = GetColumns(sheet.GetTableName());
        if (columns.empty()) return;
        // Statements of the program only read the database: it is writable while a table is made.
        exec("PRAGMA query_only=0");
        struct ReadOnlyAgain {
            sqlite3* db;
            ~ReadOnlyAgain() { sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr); }
        } readOnlyAgain{m_db};
        exec("BEGIN");
        sqlite3_stmt* stmt = nullptr;
        try {
            std::string create = "CREATE TABLE " + QuoteSqlite(table) + "(";
            std::string insert = "INSERT INTO " + QuoteSqlite(table) + " VALUES(";
            for (size_t c = 0; c < columns.size(); ++c) {
                create += (c ? "," : "") + QuoteSqlite(columns[c].first) +
                          (columns[c].second == 130 || columns[c].second == 11 ? " TEXT" : " REAL");
                insert += c ? ",?" : "?";
            }
            exec(create + ")");
            if (sqlite3_prepare_v2(m_db, (insert + ")").c_str(), -1, &stmt, nullptr) != SQLITE_OK)
                fail(sqlite3_errmsg(m_db));
            const uint32_t count = sheet.GetRecordCount();
            for (uint32_t r = 0; r < count; ++r) {
                const std::vector<qrsheet::Cell> cells = sheet.GetRecord(r);
                for (size_t c = 0; c < cells.size(); ++c) {
                    const int index = static_cast<int>(c + 1);
                    const qrsheet::Cell& cell = cells[c];
                    // A missing-value marker, a text or a cell of another kind (a date among numbers) in a
                    // column of one typed kind is an empty value.
                    if (cell.m_kind == qrsheet::CellKind::Empty ||
                        (columns[c].second != 130 && CellType(cell.m_kind) != columns[c].second))
                        sqlite3_bind_null(stmt, index);
                    else if (columns[c].second == 11)
                        // A yes/no column reaches the program as text, as the provider converts it.
                        sqlite3_bind_text(stmt, index, cell.m_number != 0 ? "True" : "False", -1,
                                          SQLITE_STATIC);
                    else if (columns[c].second == 130) {
                        const std::string text = cell.GetText();
                        sqlite3_bind_text(stmt, index, text.c_str(), static_cast<int>(text.size()),
                                          SQLITE_TRANSIENT);
                    } else
                        sqlite3_bind_double(stmt, index, cell.m_number);
                }
                const int rc = sqlite3_step(stmt);
                sqlite3_reset(stmt);
                if (rc != SQLITE_DONE) fail(sqlite3_errmsg(m_db));
            }
            sqlite3_finalize(stmt);
            stmt = nullptr;
            exec("COMMIT");
        } catch (...) {
            sqlite3_finalize(stmt);
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::string m_path;
    uint32_t m_skipRows = 0;
    std::unique_ptr<qrsheet::XlsxWorkbook> m_package;  // of an .xlsx file: its sheets are read when asked
    mutable qrsheet::Workbook m_workbook;              // every sheet named, the cells of those m_read marks
    mutable std::vector<bool> m_read;
    mutable std::mutex m_readMutex;
    std::mutex m_mutex;
    std::vector<unsigned char> m_image;
    std::vector<bool> m_made;  // per sheet: its table is in the database
    sqlite3* m_db = nullptr;
};

}  // namespace

std::vector<QrSheetColumn> QrSheetColumns(const qrsheet::Sheet& sheet, size_t width,
                                          std::vector<QrSheetEmptied>* emptied) {
    // Per column: the cells of each typed kind (5, 7, 11) and of text, in one pass over the records.
    struct Counts {
        size_t numbers = 0, dates = 0, booleans = 0, texts = 0;
    };
    std::vector<Counts> counts(width);
    const uint32_t count = sheet.GetRecordCount();
    for (const qrsheet::SheetRow& row : sheet.m_rows) {
        if (row.m_row <= sheet.m_firstRow || row.m_row > sheet.m_firstRow + count) continue;
        for (const qrsheet::SheetCell& cell : row.m_cells) {
            if (cell.m_column >= width || IsMissingMarkerCell(cell.m_cell)) continue;
            Counts& c = counts[cell.m_column];
            switch (CellType(cell.m_cell.m_kind)) {
                case 5:
                    ++c.numbers;
                    break;
                case 7:
                    ++c.dates;
                    break;
                case 11:
                    ++c.booleans;
                    break;
                default:
                    ++c.texts;
            }
        }
    }
    std::vector<QrSheetColumn> columns(width);
    for (size_t i = 0; i < width; ++i) {
        const Counts& c = counts[i];
        // The kind most of the column's cells have; the others (texts, a date among amounts) stray from it.
        const size_t most = std::max({c.numbers, c.dates, c.booleans});
        if (most == 0) continue;
        const int type = most == c.numbers ? 5 : most == c.dates ? 7 : 11;
        const size_t others = c.numbers + c.dates + c.booleans + c.texts - most;
        columns[i].values = most + others;
        if (most >= 9 * others)
            columns[i].type = type;
        else if (most > others)
            columns[i].mostly = type;
        else
            continue;
        columns[i].strays = others;
    }
    // The stray cells of the columns of one kind and of those of mostly one kind, in the order of the rows.
    for (const qrsheet::SheetRow& row : sheet.m_rows) {
        if (row.m_row <= sheet.m_firstRow || row.m_row > sheet.m_firstRow + count) continue;
        for (const qrsheet::SheetCell& cell : row.m_cells) {
            if (cell.m_column >= width || IsMissingMarkerCell(cell.m_cell)) continue;
            QrSheetColumn& column = columns[cell.m_column];
            const int kind = column.type != 130 ? column.type : column.mostly;
            if (kind == 0 || CellType(cell.m_cell.m_kind) == kind) continue;
            if (column.namedStrays.size() < QrSheetColumn::kNamedStrays)
                column.namedStrays.emplace_back(row.m_row + 1, ShownCell(cell.m_cell));
            if (emptied && column.type != 130)
                emptied->push_back({row.m_row - sheet.m_firstRow, cell.m_column, ShownCell(cell.m_cell),
                                    column.type == 7 ? QrEmptiedReason::NoDate : QrEmptiedReason::NoNumber});
        }
    }
    return columns;
}

std::unique_ptr<QrOleDbBackendSource> QrOpenSpreadsheetSource(const std::string& path, uint32_t skipRows) {
    return std::make_unique<SpreadsheetSource>(path, skipRows);
}

COleDbDatabase::COleDbDatabase() = default;
COleDbDatabase::~COleDbDatabase() = default;

bool COleDbDatabase::Open(const std::string& initString, int /*promptMode*/) {
    if (initString.empty()) return false;
    Close();
    m_dataSourceName.clear();
    const COleDbInitString init = COleDbInitString::Parse(initString);
    std::unique_ptr<QrOleDbBackendSource> backend;
    switch (QrGetOleDbBackend(init)) {
        case QrOleDbBackend::Spreadsheet: {
            const std::string path = QrGetProviderFilePath(init);
            if (path.empty()) throw SpreadsheetError("no workbook is named");
            try {
                backend = QrOpenSpreadsheetSource(path, QrWorkbookSkipRows(init));
            } catch (const CFileException& e) {
                // The system's reason (no permission, no such file) when there is one; a name that is no
                // regular file is said so.
                const auto error = static_cast<int>(e.m_lOsError);
                const std::string reason = error == EISDIR ? std::string(": the name is a folder, not a file")
                                           : error == ENOTSUP
                                               ? std::string(": the name is not a regular file")
                                           : error > 0 ? std::string(": ") + std::strerror(error)
                                                       : std::string();
                throw SpreadsheetError("The workbook " + path + " cannot be opened" + reason + ".");
            } catch (const qrsheet::SheetError& e) {
                throw SpreadsheetError(e.what());
            }
            break;
        }
        case QrOleDbBackend::Odbc:
            backend = QrOpenOdbcSource(init, m_pServices);
            break;
        case QrOleDbBackend::Jet:
            backend = QrOpenJetSource(init, m_pServices);
            break;
        default:
            throw COleDbException(QrOleDbErrorMessage(
                {{init.Get("Provider"), "This provider is not available on this system."}}));
    }
    m_backend = std::move(backend);
    m_initString = init.GetText();
    m_dataSourceName = m_backend->GetDataSourceName();
    m_dbmsName = Upper(m_backend->GetDbmsName());
    m_providerName = QrGetProviderFileName(init);
    QrSetLastOleDbInitString(m_initString);
    return true;
}

void COleDbDatabase::Close() {
    m_backend.reset();
}

std::string COleDbDatabase::GetStorableConnectString() const {
    return m_initString.empty() ? std::string() : COleDbInitString::Parse(m_initString).GetStorableText();
}

void COleDbDatabase::GetQuoteCharacters(std::string& prefix, std::string& suffix) const {
    if (!IsOpen()) return;
    QrOleDbQuoteCharacters(m_backend->GetLiteralQuote(), m_dbmsName, m_providerName, prefix, suffix);
}

void COleDbDatabase::ListTablesAndViews(OleDbNameLists& lists, const std::string* schema) const {
    lists = OleDbNameLists{};
    if (!IsOpen()) return;
    std::vector<std::string> types{"TABLE"};
    if (Upper(m_providerName) == "MSDASQL.DLL" && Upper(m_backend->GetServerName()) == "EXCEL")
        types.push_back("SYSTEM TABLE");
    const bool hideMsys = Upper(m_providerName) == "MSJTOR35.DLL";
    bool first = true;
    for (const QrOleDbTableRow& row : m_backend->ListTables(types, schema)) {
        if (hideMsys && row.name.compare(0, 4, "MSys") == 0) continue;
        if (first) lists.catalog = row.catalog, first = false;
        lists.tableSchemas.push_back(row.schema);
        lists.tableNames.push_back(row.schema.empty() ? row.name : row.name + kQrOleDbSeparator + row.schema);
    }
    for (const QrOleDbTableRow& row : m_backend->ListTables({"VIEW"}, schema)) {
        if (first) lists.catalog = row.catalog, first = false;
        lists.viewSchemas.push_back(row.schema);
        lists.viewNames.push_back(row.schema.empty() ? row.name : row.name + kQrOleDbSeparator + row.schema);
    }
}

bool COleDbDatabase::GetSourceEntries(std::vector<std::string>& display, std::vector<std::string>& schemas) {
    OleDbNameLists lists;
    if (IsOpen()) ListTablesAndViews(lists, nullptr);
    if (m_dataSourceName.empty()) m_dataSourceName = m_dbmsName;
    const QrOleDbSourceEntries entries =
        QrOleDbBuildSourceEntries(lists.catalog, m_dataSourceName, lists.tableSchemas, lists.viewSchemas);
    display = entries.displayNames;
    schemas = entries.entrySchemas;
    m_schemaList = entries.schemaList;
    return true;
}

void COleDbDatabase::FindTable(std::string& displayName, std::string& schema) {
    if (m_schemaList.empty()) {
        std::vector<std::string> d, s;
        GetSourceEntries(d, s);
    }
    QrOleDbFindTable(displayName, schema, m_schemaList);
}

std::vector<QrOleDbColumn> COleDbDatabase::GetColumns(const std::string& displayName,
                                                      const std::string& schema) const {
    std::vector<QrOleDbColumn> out;
    if (!IsOpen()) return out;
    std::string name = displayName;
    const std::string tail = kQrOleDbSeparator + schema;
    if (!schema.empty() && name.size() >= tail.size() &&
        name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
        name.erase(name.size() - tail.size());
    for (const auto& [column, type] : m_backend->GetColumns(name))
        out.push_back({column, QrOleDbColumnCategory(type)});
    return out;
}

void COleDbDatabase::ExecuteStatement(const std::string& statement) {
    if (!IsOpen()) throw COleDbException("Unspecified error");
    try {
        m_backend->Execute(statement);
    } catch (const COleDbException& e) {
        if (statement.compare(0, 4, "DROP") == 0 && e.m_hr == kNoTable) return;
        throw;
    }
}

std::unique_ptr<QrOleDbRowSource> COleDbDatabase::Query(const std::string& select) {
    if (!IsOpen()) throw COleDbException("Unspecified error");
    return m_backend->Query(select);
}

std::unique_ptr<QrOleDbRowSource> COleDbDatabase::QueryOnOwnConnection(const std::string& select) {
    if (!IsOpen()) throw COleDbException("Unspecified error");
    return m_backend->QueryOnOwnConnection(select);
}
