/*
 * Opens an Access file through libmdb and turns its catalog and records into plain C++ values. The
 * constructor checks the file, loads libmdb's catalog and then builds the table list, in that
 * order, because the list is itself read from a table of the database. Opening a table by name
 * looks it up in that loaded catalog and hands the definition to a table object. Reading a record
 * either moves a forward scan on, noting a bookmark for the row, or goes back through a bookmark;
 * both end in decoding from libmdb's page buffer, which the handle's users share.
 */
#include "database/jet/jet_database.h"

#include <fcntl.h>
#include <mdbtools.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace jet {

namespace {

// Texts and memos are decoded whole up to this many bytes (libmdb allocates this much per value).
constexpr size_t kBindSize = 120000;

// The mask includes the sign bit, so the signed flags are cast to unsigned before they are tested
// against it.
constexpr unsigned kHiddenTableFlags = 0x80000003u;  // system (MSys) and hidden tables
constexpr unsigned kQueryKindFlags = 0xF0u;          // crosstab, action and union queries

// Object types of MSysObjects rows.
constexpr int kObjectTable = 1;
constexpr int kObjectOdbcLinkedTable = 4;
constexpr int kObjectLinkedTable = 6;

// Types without a case pass through unchanged, including ones the DaoType enum does not name.
int DaoTypeOf(int mdbType) {
    switch (mdbType) {
        case MDB_NUMERIC:
            return kDaoDecimal;
        case MDB_COMPLEX:
            return kDaoComplex;
        default:
            return mdbType;
    }
}

template <typename T>
T LoadLittleEndian(const unsigned char* p) {
    // Values lie at arbitrary offsets in a page, so they are copied out instead of being read
    // through a possibly misaligned pointer.
    T value;
    std::memcpy(&value, p, sizeof value);  // the platforms we build for are little-endian, as the file
    return value;
}

// Needs the catalog to be loaded already. One excluded bit is enough to drop an entry.
std::vector<JetCatalogEntry> CatalogOf(MdbHandle* mdb, int objectType, unsigned excludedFlags) {
    std::vector<JetCatalogEntry> entries;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        const auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != objectType) continue;
        const unsigned flags = unsigned(entry->flags);
        if ((flags & excludedFlags) != 0) continue;
        // The linked mark keeps its default of false here; entries from this list cannot be told
        // apart as linked.
        entries.push_back(JetCatalogEntry{entry->object_name, entry->flags});
    }
    return entries;
}

bool ContainsName(const std::vector<JetCatalogEntry>& entries, const std::string& name) {
    for (const JetCatalogEntry& e : entries)
        if (strcasecmp(e.name.c_str(), name.c_str()) == 0) return true;
    return false;
}

// Days from 1970-01-01 to a civil date and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so that a leap day falls at the end of its year; January and
    // February belong to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1 and year 399 of that era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Adding -3 to an unsigned month wraps around and comes out right: month 12 becomes 9, counted
    // from March as 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1899-12-30: era 4, year of era 299, day of year 304, day of era 109511; 584388 + 109511
    // - 719468 gives -25569.
    return era * 146097 + int64_t(doe) - 719468;
}

CivilDate CivilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The corrections take out the leap days gathered so far in the era, so that dividing by 365
    // does not run ahead into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. Day of year 304 gives 9, which is December, and the next line
    // gives day 30.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the calendar year that follows their March-based one.
    return {int(d), int(m), int(y + (m <= 2))};
}

}  // namespace

std::vector<JetCatalogEntry> ListedTables(const std::vector<JetCatalogRow>& rows) {
    std::vector<JetCatalogEntry> tables;
    for (const JetCatalogRow& row : rows) {
        const bool linked = row.type == kObjectLinkedTable || row.type == kObjectOdbcLinkedTable;
        if (row.type != kObjectTable && !linked) continue;
        // The hidden bits drop linked tables as well as ordinary ones.
        if ((unsigned(row.flags) & kHiddenTableFlags) != 0) continue;
        tables.push_back(JetCatalogEntry{row.name, row.flags, linked});
    }
    return tables;
}

// ---- JetDatabase ---------------------------------------------------------------------------------------

JetDatabase::JetDatabase(const std::string& path) : m_path(path) {
    // The library answers any file it cannot open as of an unknown format: the system's reason first.
    // Without waiting: a pipe would wait for a writer. Only a regular file is handed to the library.
    const int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (probe < 0) throw JetFileError("Cannot open the file '" + path + "': " + std::strerror(errno) + ".");
    struct stat file {};
    // A failed fstat does not refuse the file; it only switches off the checks that need its type
    // or size.
    const bool sized = ::fstat(probe, &file) == 0;
    ::close(probe);
    // Opening a directory for reading succeeds, so it has to be refused here, with the system's
    // own wording.
    if (sized && !S_ISREG(file.st_mode))
        throw JetFileError("Cannot open the file '" + path + "': " +
                           std::strerror(S_ISDIR(file.st_mode) ? EISDIR : ENOTSUP) + ".");
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    m_mdb = mdb;
    if (!mdb) throw JetError("Cannot open database '" + path + "'");
    // A database is made of whole pages; a file that ends inside one was cut short.
    if (sized && mdb->fmt && mdb->fmt->pg_size > 0 && file.st_size % mdb->fmt->pg_size != 0) {
        // The destructor does not run when a constructor throws, so the handle is closed by hand
        // before each throw from here on. With pages of 4096 bytes, a file of 10000 bytes leaves
        // 1808 over and ends up here.
        mdb_close(mdb);
        m_mdb = nullptr;
        throw JetError("The database '" + path +
                       "' is damaged: it ends inside a page (the file was cut short)");
    }
    // Loads objects of all kinds, since tables and queries are both picked from this one catalog
    // later.
    if (!mdb_read_catalog(mdb, MDB_ANY)) {
        mdb_close(mdb);
        m_mdb = nullptr;
        throw JetError("Cannot read the catalog of '" + path + "'");
    }
    // An object whose definition lies past the file's last page: the file lost its end at a page boundary.
    if (sized && mdb->fmt && mdb->fmt->pg_size > 0 && mdb->catalog) {
        const auto pages = static_cast<unsigned long>(file.st_size / mdb->fmt->pg_size);
        for (guint i = 0; i < mdb->catalog->len; ++i) {
            const auto* entry = static_cast<const MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
            // Pages count from 0: a file of 40960 bytes with 4096-byte pages holds pages 0 to 9,
            // so a definition on page 10 is past the end.
            if (entry->table_pg < pages) continue;
            mdb_close(mdb);
            m_mdb = nullptr;
            throw JetError("The database '" + path +
                           "' is damaged: its catalog names pages past its end (the file was cut short)");
        }
    }
    mdb_set_bind_size(mdb, kBindSize);
    mdb_set_boolean_fmt_numbers(mdb);
    // Comes last because it opens and reads a table through the handle set up above.
    m_tables = ReadTables();
}

std::vector<JetCatalogEntry> JetDatabase::ReadTables() {
    try {
        // MSysObjects is a system table, so the lookup must be allowed to see hidden entries.
        const std::unique_ptr<JetTable> objects = OpenCatalogEntry("MSysObjects", true);
        const std::vector<JetColumn>& columns = objects->Columns();
        auto find = [&](const char* name) {
            for (size_t i = 0; i < columns.size(); ++i)
                if (strcasecmp(columns[i].name.c_str(), name) == 0) return int(i);
            return -1;
        };
        const int name = find("Name"), type = find("Type"), flags = find("Flags");
        // If one of the three columns is missing, control falls through to libmdb's own catalog,
        // as it does after a JetError.
        if (name >= 0 && type >= 0 && flags >= 0) {
            std::vector<JetCatalogRow> rows;
            for (uint64_t row = 0; objects->ReadRow(row); ++row) {
                const std::vector<JetValue>& v = objects->Values();
                // Decoding resets each value, so a NULL Type arrives as 0 and the row is not taken
                // for a table.
                rows.push_back(
                    {v[size_t(name)].text, int(v[size_t(type)].integer), int(v[size_t(flags)].integer)});
            }
            return ListedTables(rows);
        }
    } catch (const JetError&) {
    }
    return CatalogOf(static_cast<MdbHandle*>(m_mdb), MDB_TABLE, kHiddenTableFlags);
}

JetDatabase::~JetDatabase() {
    if (m_mdb) mdb_close(static_cast<MdbHandle*>(m_mdb));
}

std::vector<JetCatalogEntry> JetDatabase::Queries() const {
    return CatalogOf(static_cast<MdbHandle*>(m_mdb), MDB_QUERY, kQueryKindFlags);
}

bool JetDatabase::HasTable(const std::string& name) const {
    // Linked tables count as present here although opening them throws.
    return ContainsName(Tables(), name);
}
bool JetDatabase::HasQuery(const std::string& name) const {
    return ContainsName(Queries(), name);
}

std::unique_ptr<JetTable> JetDatabase::OpenTable(const std::string& name, bool systemTable) {
    // This path skips the check for linked tables.
    if (systemTable) return OpenCatalogEntry(name, true);
    for (const JetCatalogEntry& e : m_tables)
        if (e.linked && strcasecmp(e.name.c_str(), name.c_str()) == 0)
            throw JetError("The table '" + e.name +
                           "' is linked from another database, which cannot be followed here.  Open the "
                           "database that holds the table.");
    return OpenCatalogEntry(name, false);
}

std::unique_ptr<JetTable> JetDatabase::OpenCatalogEntry(const std::string& name, bool hiddenToo) {
    auto* mdb = static_cast<MdbHandle*>(m_mdb);
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE) continue;
        if (!hiddenToo && (unsigned(entry->flags) & kHiddenTableFlags) != 0) continue;
        if (strcasecmp(entry->object_name, name.c_str()) != 0) continue;
        MdbTableDef* table = mdb_read_table(entry);
        // A definition or column list that cannot be read ends in the same error as an unknown
        // name.
        if (!table) break;
        if (!mdb_read_columns(table)) {
            mdb_free_tabledef(table);
            break;
        }
        // The table object takes over the definition and frees it. Its constructor is private,
        // open to this class as a friend, which std::make_unique could not call.
        return std::unique_ptr<JetTable>(new JetTable(*this, table));
    }
    throw JetError("The Microsoft Jet database engine cannot find the input table or query '" + name +
                   "'.  Make sure it exists and that its name is spelled correctly.");
}

// ---- JetTable ------------------------------------------------------------------------------------------

JetTable::JetTable(JetDatabase& database, MdbTableDef* table)
    : m_database(database), m_table(table), m_name(table->name) {
    for (unsigned i = 0; i < table->num_cols; ++i) {
        const auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        m_columns.push_back({col->name, DaoTypeOf(col->col_type), col->col_size});
        m_columnIndex.push_back(int(i));
    }
    // Sized once to match the columns; decoding overwrites these values in place for each record.
    m_values.resize(m_columns.size());
}

JetTable::~JetTable() {
    mdb_free_tabledef(m_table);
}

uint64_t JetTable::StoredRowCount() const {
    return m_table->num_rows;
}

uint64_t JetTable::RowCount() {
    // No position reaches this limit, so the scan runs until libmdb has no more rows. Later calls
    // find the scan ended and return the count at once.
    ScanTo(UINT64_MAX);
    return m_bookmarks.size();
}

// Collects one bookmark per row until the position is covered. With 5 rows, asking for position 7
// stores 5 bookmarks, marks the scan as ended and answers false.
bool JetTable::ScanTo(uint64_t position) {
    auto* mdb = static_cast<MdbHandle*>(m_database.m_mdb);
    while (m_bookmarks.size() <= position && !m_scanEnded) {
        // The scan goes on from the table's current page, so that page must be back in the buffer
        // before the next fetch if a bookmark read has replaced it.
        if (m_scanStarted && m_loadedPage != m_table->cur_phys_pg) {
            mdb->cur_pg = 0;  // a random read moved the page buffer: load the scan's page again
            mdb_read_pg(mdb, m_table->cur_phys_pg);
            m_loadedPage = m_table->cur_phys_pg;
        }
        m_scanStarted = true;
        if (!mdb_fetch_row(m_table)) {
            m_scanEnded = true;
            break;
        }
        // Fetching moves cur_row on past the row it returned, hence the minus one.
        m_bookmarks.push_back({m_table->cur_phys_pg, m_table->cur_row - 1});
        m_loadedPage = m_table->cur_phys_pg;
    }
    return position < m_bookmarks.size();
}

bool JetTable::ReadRow(uint64_t position) {
    // Must be worked out before the scan, which appends to the bookmarks. Reading positions 0, 1,
    // 2 in turn takes this short way each time, without loading a page twice.
    const bool nextUnread = position == m_bookmarks.size();
    if (!ScanTo(position)) return false;
    if (nextUnread) {  // the scan has just read this very record: its values lie in the page buffer
        Decode();
        return true;
    }
    auto* mdb = static_cast<MdbHandle*>(m_database.m_mdb);
    const Bookmark mark = m_bookmarks[position];
    if (mark.page != m_loadedPage) {
        mdb->cur_pg = 0;  // libmdb's own page marker is not kept across memo reads: load for certain
        if (mdb_read_pg(mdb, mark.page) <= 0) {
            // The buffer's content is unknown after a failed load, so the page is forgotten and
            // the next read loads again. The values still hold the previously decoded record.
            m_loadedPage = 0;
            return false;
        }
        m_loadedPage = mark.page;
    }
    if (!mdb_read_row(m_table, mark.row)) return false;
    Decode();
    return true;
}

void JetTable::Decode() {
    auto* mdb = static_cast<MdbHandle*>(m_database.m_mdb);
    const unsigned char* page = mdb->pg_buf;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(m_table->columns, m_columnIndex[i]));
        JetValue& v = m_values[i];
        // The value objects are reused from record to record, so all members are cleared before
        // one is set.
        v.text.clear();
        v.integer = 0;
        v.number = 0;
        const int start = col->cur_value_start;
        const int length = col->cur_value_len;
        if (col->col_type == MDB_BOOL) {
            // The value of a yes/no column is its bit in the null mask; libmdb hands it on as the length.
            v.isNull = false;
            // A set bit means yes and arrives as length 0, which becomes -1, Access's value for
            // true.
            v.integer = length ? 0 : -1;
            continue;
        }
        // An empty text therefore also reads as NULL.
        v.isNull = length == 0;
        if (v.isNull) continue;
        const unsigned char* p = page + start;
        switch (col->col_type) {
            case MDB_BYTE:
                v.integer = p[0];
                break;
            case MDB_INT:
                v.integer = LoadLittleEndian<int16_t>(p);
                break;
            case MDB_LONGINT:
                v.integer = LoadLittleEndian<int32_t>(p);
                break;
            case MDB_MONEY:
                // Kept as a whole number of ten-thousandths, so no precision is lost: 42.4 is
                // 424000.
                v.integer = LoadLittleEndian<int64_t>(p);
                break;
            case MDB_FLOAT:
                v.number = LoadLittleEndian<float>(p);
                break;
            case MDB_DOUBLE:
            case MDB_DATETIME:
                v.number = LoadLittleEndian<double>(p);
                break;
            case MDB_NUMERIC: {
                char* text = mdb_numeric_to_string(mdb, start, col->col_scale, col->col_prec);
                if (text) {
                    v.number = std::strtod(text, nullptr);  // libmdb writes it with "." in any locale
                    g_free(text);
                }
                break;
            }
            case MDB_TEXT:
            case MDB_MEMO: {
                char* text = mdb_col_to_string(mdb, mdb->pg_buf, start, col->col_type, length);
                if (text) {
                    v.text = text;
                    g_free(text);
                }
                break;
            }
            default:
                // Such a value is still marked as not NULL, with its members left at zero and
                // empty.
                break;  // binary, OLE, GUID and complex values are not decoded
        }
    }
}

// ---- Value texts ---------------------------------------------------------------------------------------

CivilDate OleDayToCivil(double oleDay) {
    // The fraction is the time of day even for negative dates, so -1.25 belongs to day -1,
    // 1899-12-29; rounding down would give the day before.
    const double day = std::trunc(oleDay);
    // Converting NaN, infinity or a huge number to an integer is undefined, so these count as day
    // 0 and give 1899-12-30.
    const int64_t days = std::isfinite(day) && std::fabs(day) < 1e9 ? int64_t(day) : 0;
    return CivilFromDays(days + DaysFromCivil(1899, 12, 30));
}

std::string OleDateText(double oleDay) {
    const CivilDate d = OleDayToCivil(oleDay);
    char buf[32];
    // Day 36526 gives 01012000. A year of more than four digits makes the text longer.
    std::snprintf(buf, sizeof buf, "%02d%02d%04d", d.day, d.month, d.year);
    return buf;
}

std::string CurrencyText(int64_t tenThousandths) {
    const bool negative = tenThousandths < 0;
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude does
    // not fit the signed type.
    const uint64_t magnitude = negative ? 0 - uint64_t(tenThousandths) : uint64_t(tenThousandths);
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / 10000);
    unsigned fraction = unsigned(magnitude % 10000);
    if (fraction != 0) {
        char digits[5];
        // The leading zeros matter: 10500 has the fraction 500, padded to 0500 and trimmed to 05,
        // giving 1.05. As the fraction is not zero, the trimming stops at a digit.
        std::snprintf(digits, sizeof digits, "%04u", fraction);
        std::string f = digits;
        while (f.back() == '0') f.pop_back();
        text += "." + f;
    }
    return text;
}

std::string FixedText(double value) {
    // Room for the largest double, which has 309 digits before the point, plus sign, point and six
    // decimals.
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (ec != std::errc()) return {};
    return std::string(buf, end);
}

}  // namespace jet
