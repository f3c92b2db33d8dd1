/*
 * Writes the export's tables and saved queries into one SQLite file. The schema list drives both
 * the CREATE TABLE and the INSERT statements, so its order fixes what a table index and a field
 * position mean. Prepare opens the file and builds a report's tables, OpenTable starts a
 * transaction with one prepared insert, and Append fills it row by row. Prepare, OpenTable and a
 * query's last piece first call Commit, which ends the table opened before. Exec throws
 * OutputError, which Prepare and CreateQuery turn into status 8 and a text.
 */
#include "tableserver/output_tables.h"

#include <sqlite3.h>
#include <strings.h>

#include <cctype>
#include <cmath>
#include <stdexcept>

#include "common/intl.h"
#include "database/tabrix/tabrix_protocol.h"

namespace tabrix {

namespace {

using T = OutputFieldType;

struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Brackets let a name hold blanks and hyphens, but offer no way to escape a closing bracket. That
// suits the fixed schema names; names sent by the client go through QuoteIdentifier.
std::string Bracket(const std::string& name) {
    return "[" + name + "]";
}

// An embedded double quote is doubled, so a"b becomes "a""b" and cannot end the identifier early.
std::string QuoteIdentifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + "\"";
}

// SQLite derives only an affinity from these types: integer, real or text. It does not enforce the
// length in VARCHAR.
std::string ColumnType(const OutputField& f) {
    switch (f.type) {
        case T::Integer:
            return "SMALLINT";
        case T::Long:
            return "INTEGER";
        case T::Double:
            return "DOUBLE";
        case T::Text:
            return "VARCHAR(" + std::to_string(f.size) + ")";
    }
    return "TEXT";
}

constexpr const char* kConversionError = "Data type conversion error.";

// The database's text for a failed call; a full disk and a read-only database always as the one text the
// client recognises for each.
std::string FailureText(sqlite3* db, int rc) {
    // The low byte of an extended result code is its primary code, so the variants match too: 1032
    // & 0xFF is 8, SQLITE_READONLY.
    if ((rc & 0xFF) == SQLITE_FULL) return std::string(kDiskFullText);
    if ((rc & 0xFF) == SQLITE_READONLY) return std::string(kReadOnlyText);
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

}  // namespace

// A table's position is the index that OpenTable takes, and the field order is the order of
// Append's texts, so moving an entry changes what a client's numbers refer to. The group number
// selects what Prepare drops and creates; the size matters for Text columns alone.
const std::vector<OutputTable>& OutputSchema() {
    static const std::vector<OutputTable> schema = {
        {0, "QR Field Types", {{"FT_ID", T::Integer, 2}, {"FT_Name", T::Text, 10}}},
        {0, "QR Field Values", {{"FV_ID", T::Long, 4}, {"FV_Value", T::Text, 50}, {"F_ID", T::Long, 4}}},
        {0, "QR Fields", {{"F_ID", T::Long, 4}, {"F_Name", T::Text, 50}, {"FT_ID", T::Integer, 2}}},
        {0,
         "QR IfThen Conditions",
         {{"IC_ID", T::Long, 4},
          {"RuleNum", T::Long, 4},
          {"FV_ID_Then", T::Long, 4},
          {"FV_ID_If", T::Long, 4}}},
        {0,
         "QR IfThen Rules",
         {{"RuleNum", T::Long, 4},
          {"RT_ID", T::Integer, 2},
          {"Probability", T::Double, 8},
          {"Cases", T::Long, 4},
          {"ErrorPbty", T::Double, 8}}},
        {0, "QR Rule Types", {{"RT_ID", T::Integer, 2}, {"RuleType", T::Text, 50}}},
        {0,
         "QR Formula Rules",
         {{"RuleNum", T::Long, 4},
          {"Formula", T::Text, 50},
          {"A", T::Long, 2},
          {"B", T::Long, 2},
          {"C", T::Long, 2},
          {"D", T::Long, 2},
          {"E", T::Long, 2},
          {"Probability", T::Double, 8},
          {"Cases", T::Long, 2}}},
        {1,
         "QR Trend Fields",
         {{"TF_ID", T::Long, 4}, {"TF_Name", T::Text, 50}, {"Prediction Power", T::Long, 4}}},
        {1,
         "QR Trends",
         {{"T_ID", T::Long, 4},
          {"TF_ID", T::Long, 4},
          {"T_Value", T::Text, 50},
          {"Probability", T::Double, 8},
          {"Cases", T::Long, 2}}},
        {2,
         "QR Unexpected Rules",
         {{"UE_ID", T::Long, 4},
          {"RuleNum", T::Long, 4},
          {"Level of Unlikelihood", T::Double, 8},
          {"ExpectedPbty", T::Double, 8},
          {"ActualPbty", T::Double, 8}}},
        {2, "QR Unexpected Basic Rules", {{"UE_ID", T::Long, 4}, {"RuleNum", T::Long, 4}}},
        {2, "QR Unexpected Basic Trends", {{"UE_ID", T::Long, 4}, {"T_ID", T::Long, 4}}},
        {3,
         "QR If-and-only-if Rules",
         {{"CR_ID", T::Long, 4},
          {"Is_Pbty", T::Double, 8},
          {"IsNot_Pbty", T::Double, 8},
          {"ExplainedCases", T::Long, 4},
          {"TotalCases", T::Long, 4},
          {"SuccessRate", T::Double, 8}}},
        {3, "QR If-and-only-if Conditions", {{"CR_ID", T::Long, 4}, {"RuleNum", T::Long, 4}}},
        {4,
         "QR Deviations",
         {{"D_ID", T::Long, 4},
          {"F_ID", T::Long, 4},
          {"FV_ID", T::Long, 4},
          {"FV_ID_Expected", T::Long, 4},
          {"RecordNum", T::Long, 4},
          {"RuleNum", T::Long, 4},
          {"Level", T::Double, 8}}},
        {4,
         "QR Devation Values",
         {{"D_ID", T::Long, 4},
          {"F_ID", T::Long, 4},
          {"DV_Value", T::Text, 50},
          {"RecordNum", T::Long, 4},
          {"DV_Status", T::Text, 2}}},
        {5,
         "QR Spelling",
         {{"D_ID", T::Long, 4},
          {"F_ID", T::Long, 4},
          {"FV_ID", T::Long, 4},
          {"FV_ID_Expected", T::Long, 4},
          {"RecordNum", T::Long, 4},
          {"RuleNum", T::Long, 4},
          {"Cases", T::Double, 8}}},
        {5,
         "QR Spelling Values",
         {{"D_ID", T::Long, 4},
          {"F_ID", T::Long, 4},
          {"DV_Value", T::Text, 50},
          {"RecordNum", T::Long, 4},
          {"DV_Status", T::Text, 2}}},
    };
    return schema;
}

// Works in one pass with a state for brackets and one for single quotes; text inside either is
// copied, apart from the "]![" join. SELECT DISTINCTROW [A]![B] FROM [A]; becomes SELECT [A].[B]
// FROM [A].
std::string TranslateAccessQuery(const std::string& accessSql) {
    std::string out;
    out.reserve(accessSql.size());
    size_t i = 0;
    bool inBrackets = false;
    bool inSingle = false;
    while (i < accessSql.size()) {
        const char c = accessSql[i];
        if (inSingle) {
            out += c;
            // A doubled quote closes the literal and reopens it at the next character, so it comes
            // out unchanged.
            if (c == '\'') inSingle = false;
            ++i;
        } else if (inBrackets) {
            if (accessSql.compare(i, 3, "]![") == 0) {  // [Table]![Field]
                // The replacement ends with an opening bracket, so inBrackets stays true for the
                // field name.
                out += "].[";
                i += 3;
                continue;
            }
            out += c;
            if (c == ']') inBrackets = false;
            ++i;
        } else if (c == '[') {
            inBrackets = true;
            out += c;
            ++i;
        } else if (c == '\'') {
            inSingle = true;
            out += c;
            ++i;
        } else if (c == '"') {
            // A double-quoted literal: "" inside stands for one double quote; a single quote is doubled.
            out += '\'';
            ++i;
            // "it's ""x""" comes out as 'it''s "x"'. A literal without a closing quote runs to the
            // end of the text and is closed there.
            while (i < accessSql.size()) {
                if (accessSql[i] == '"') {
                    if (i + 1 < accessSql.size() && accessSql[i + 1] == '"') {
                        out += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (accessSql[i] == '\'') out += '\'';
                out += accessSql[i++];
            }
            out += '\'';
        } else if (strncasecmp(accessSql.c_str() + i, "DISTINCTROW ", 12) == 0) {
            i += 12;
        } else if (accessSql.compare(i, 3, ",))") == 0) {
            // IIf(a,b,)) becomes IIf(a,b,NULL)), since SQLite does not accept an empty argument.
            out += ",NULL))";
            i += 3;
        } else {
            out += c;
            ++i;
        }
    }
    // Semicolons and white space are cut in any mixture. The cast matters because isspace is
    // undefined for negative char values.
    while (!out.empty() && (out.back() == ';' || std::isspace(static_cast<unsigned char>(out.back()))))
        out.pop_back();
    return out;
}

OutputDatabase::OutputDatabase(std::string thousand, std::string decimal)
    : m_thousand(std::move(thousand)), m_decimal(std::move(decimal)) {}

OutputDatabase::~OutputDatabase() {
    Abandon();
}

// Rows not yet committed are rolled back, so a caller that wants them kept calls Close first. It
// also works with nothing open and when repeated, because SQLite ignores null in finalize and
// close.
void OutputDatabase::Abandon() {
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    m_table = -1;
    if (m_db && m_inTransaction) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_inTransaction = false;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void OutputDatabase::Exec(const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The message is copied before it is freed, because the exception outlives it.
        const std::string text =
            (rc & 0xFF) == SQLITE_FULL || !message ? FailureText(m_db, rc) : std::string(message);
        sqlite3_free(message);
        throw OutputError(text);
    }
}

bool OutputDatabase::Commit(std::string& error) {
    // Finalizing the insert closes the table: Append refuses until OpenTable succeeds again. It
    // also has to precede sqlite3_close, which fails while a statement remains.
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    m_table = -1;
    if (!m_inTransaction || !m_db) {
        m_inTransaction = false;
        return true;
    }
    m_inTransaction = false;
    const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    // The text is read first, because the ROLLBACK below would replace the connection's last
    // error.
    error = FailureText(m_db, rc);
    // A commit that failed may leave its transaction open: nothing of it is kept.
    if (!sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

bool OutputDatabase::Close(std::string& error) {
    if (!m_db) return true;
    bool done = Commit(error);
    const int rc = sqlite3_close(m_db);
    if (rc != SQLITE_OK) {
        // When commit and close both fail, the commit's text is kept.
        if (done) error = FailureText(m_db, rc);
        done = false;
        sqlite3_close_v2(m_db);  // the handle is released once nothing uses it any more
    }
    m_db = nullptr;
    return done;
}

void OutputDatabase::DropGroup(int group) {
    for (const OutputTable& t : OutputSchema())
        if (t.group == group) Exec("DROP TABLE IF EXISTS " + Bracket(t.name));
}

// There is no IF NOT EXISTS, so a group has to be dropped before it is created. The first table of
// group 0 gives CREATE TABLE [QR Field Types] ([FT_ID] SMALLINT, [FT_Name] VARCHAR(10)).
void OutputDatabase::CreateGroup(int group) {
    for (const OutputTable& t : OutputSchema()) {
        if (t.group != group) continue;
        std::string ddl = "CREATE TABLE " + Bracket(t.name) + " (";
        for (size_t i = 0; i < t.fields.size(); ++i)
            ddl += (i ? ", " : "") + Bracket(t.fields[i].name) + " " + ColumnType(t.fields[i]);
        Exec(ddl + ")");
    }
}

int OutputDatabase::Prepare(uint32_t code, const std::string& path, std::string& error) {
    try {
        if (!Commit(error)) return 8;
        if (!m_db) {
            sqlite3* db = nullptr;
            const int rc =
                sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
            if (rc != SQLITE_OK) {
                // SQLite usually hands out a handle even when opening fails: its text is copied
                // first, then the handle is closed.
                error = db ? sqlite3_errmsg(db) : "Cannot open database";
                sqlite3_close(db);
                return 8;
            }
            m_db = db;
            sqlite3_busy_timeout(m_db, 5000);
            // Reading the schema tells a file that is no database (its bytes stay untouched).
            try {
                // Opening alone does not read the file, so a wrong format would otherwise show up
                // only in a later statement.
                Exec("SELECT count(*) FROM sqlite_master");
            } catch (...) {
                sqlite3_close(m_db);
                m_db = nullptr;
                throw;
            }
        }
        // Drops and creates share one transaction, so a failure halfway leaves the earlier tables
        // as they were.
        Exec("BEGIN");
        m_inTransaction = true;
        DropGroup(2);
        DropGroup(3);
        // Group 4 survives code 21 and group 5 survives code 20, so the two can stand side by
        // side: preparing 20 and then 21 leaves both. The other codes drop both groups, and groups
        // 2 and 3 go with every code.
        if (code != 21) DropGroup(4);
        if (code != 20) DropGroup(5);
        switch (code) {
            case 13:
                DropGroup(0);
                CreateGroup(0);
                break;
            case 17:
                DropGroup(1);
                CreateGroup(1);
                break;
            case 18:
                DropGroup(0);
                DropGroup(1);
                CreateGroup(0);
                CreateGroup(1);
                CreateGroup(2);
                break;
            case 19:
                CreateGroup(3);
                DropGroup(0);
                DropGroup(1);
                CreateGroup(0);
                CreateGroup(1);
                CreateGroup(2);
                break;
            case 20:
                CreateGroup(4);
                break;
            case 21:
                CreateGroup(5);
                break;
            default:
                break;
        }
        return Commit(error) ? 0 : 8;
    } catch (const OutputError& e) {
        // There may be no handle here: a failed schema read has already closed it.
        if (m_inTransaction && m_db) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_inTransaction = false;
        error = e.what();
        return 8;
    }
}

int OutputDatabase::OpenTable(uint32_t index, int& fieldCount, std::string& error) {
    fieldCount = 0;
    // The previous table's rows are committed even if the new index then proves unknown.
    if (!Commit(error)) return 8;
    if (!m_db) return 3;
    if (index >= OutputSchema().size()) return 2;
    const OutputTable& t = OutputSchema()[index];
    std::string columns;
    std::string marks;
    for (size_t i = 0; i < t.fields.size(); ++i) {
        columns += (i ? "," : "") + Bracket(t.fields[i].name);
        marks += i ? ",?" : "?";
    }
    const std::string sql = "INSERT INTO " + Bracket(t.name) + " (" + columns + ") VALUES (" + marks + ")";
    // Preparing fails when the table does not exist, for instance because its group was not
    // created. BEGIN comes afterwards, so this failure leaves no transaction open.
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &m_insert, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(m_db);
        sqlite3_finalize(m_insert);
        m_insert = nullptr;
        return 8;
    }
    if (const int rc = sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        error = FailureText(m_db, rc);
        sqlite3_finalize(m_insert);
        m_insert = nullptr;
        return 8;
    }
    m_inTransaction = true;
    m_table = int(index);
    fieldCount = int(t.fields.size());
    return 0;
}

bool OutputDatabase::Append(const std::vector<std::string>& texts, std::string& error) {
    if (!m_insert || m_table < 0) {
        error = "No output table is open";
        return false;
    }
    const OutputTable& t = OutputSchema()[size_t(m_table)];
    if (texts.size() > t.fields.size()) {
        error = "Item not found in this collection.";
        return false;
    }
    // A statement that has run must be reset before it is bound again. Reset keeps the old values,
    // so without clearing them a record with fewer texts would repeat the previous record's fields
    // instead of storing NULL.
    sqlite3_reset(m_insert);
    sqlite3_clear_bindings(m_insert);
    for (size_t k = 0; k < texts.size(); ++k) {
        const std::string& text = texts[k];
        const int p = int(k + 1);
        const OutputField& f = t.fields[k];
        if (f.type == T::Text) {
            // Parameters count from 1. An empty text is stored as an empty string here, while a
            // blank number below becomes NULL.
            sqlite3_bind_text(m_insert, p, text.data(), int(text.size()), SQLITE_TRANSIENT);
            continue;
        }
        if (text.find_first_not_of(" \t") == std::string::npos) continue;  // empty: NULL
        double value = 0;
        if (!ParseLocaleDouble(text, m_thousand, m_decimal, value)) {
            error = kConversionError;
            return false;
        }
        if (f.type == T::Double) {
            sqlite3_bind_double(m_insert, p, value);
            continue;
        }
        // The upper limit is exclusive: an Integer field takes -32768 to 32767 and refuses 32768
        // and 1.5. Testing before the cast matters, because converting a double outside the
        // target's range is undefined.
        const double limit = f.type == T::Integer ? 32768.0 : 2147483648.0;
        if (value != std::trunc(value) || value < -limit || value >= limit) {
            error = kConversionError;
            return false;
        }
        sqlite3_bind_int64(m_insert, p, int64_t(value));
    }
    if (const int rc = sqlite3_step(m_insert); rc != SQLITE_DONE) {
        error = FailureText(m_db, rc);
        sqlite3_reset(m_insert);
        return false;
    }
    return true;
}

int OutputDatabase::CreateQuery(uint32_t pieceNumber, const std::string& name, uint32_t stillToCome,
                                const std::string& piece, std::string& error) {
    if (pieceNumber == 0) {
        m_query.clear();
        m_queryTooLong = false;
    }
    // m_query never exceeds the limit, so the subtraction cannot wrap. With 999990 bytes held, a
    // piece of 10 still fits and one of 11 does not.
    if (m_queryTooLong || piece.size() > kMaxQueryBytes - m_query.size()) {
        m_query.clear();
        m_query.shrink_to_fit();
        m_queryTooLong = true;
        error = "the query " + name + " is longer than " + std::to_string(kMaxQueryBytes) + " bytes";
        return 8;
    }
    m_query += piece;
    // Without an open database, the last piece also answers 0 and nothing is stored.
    if (stillToCome != 0 || !m_db) return 0;
    if (!Commit(error)) return 8;
    try {
        Exec("BEGIN");
        m_inTransaction = true;
        // Keeps the Access text as it was sent, while the view holds the translation. Prepare does
        // not drop this table, since it is not in OutputSchema.
        Exec("CREATE TABLE IF NOT EXISTS [QR Saved Queries] (name TEXT PRIMARY KEY, sql TEXT)");
        // CREATE VIEW fails on an existing name, so the old view goes first. If the name belongs
        // to a table, SQLite refuses the drop and the call answers 8.
        Exec("DROP VIEW IF EXISTS " + QuoteIdentifier(name));
        Exec("CREATE VIEW " + QuoteIdentifier(name) + " AS " + TranslateAccessQuery(m_query));
        sqlite3_stmt* save = nullptr;
        if (sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO [QR Saved Queries] (name, sql) VALUES (?, ?)",
                               -1, &save, nullptr) != SQLITE_OK)
            throw OutputError(sqlite3_errmsg(m_db));
        sqlite3_bind_text(save, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(save, 2, m_query.data(), int(m_query.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(save);
        sqlite3_finalize(save);
        if (rc != SQLITE_DONE) throw OutputError(FailureText(m_db, rc));
        return Commit(error) ? 0 : 8;
    } catch (const OutputError& e) {
        // Undoes the view and the saved text together, so the previous query of that name remains.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_inTransaction = false;
        error = e.what();
        return 8;
    }
}

}  // namespace tabrix
