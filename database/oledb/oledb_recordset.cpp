/*
 * Moves through the rows of a provider source with a forward-only cursor, builds the SQL that
 * delivers those rows, and copies each row landed on into the program's column objects. A row
 * source is attached first, and a move then restarts or advances it through FetchAfter, which
 * calls RowFetched for the row it stops on. The main recordset's RowFetched matches columns by
 * position alone, so the SELECT list built here and the column list handed to the constructor must
 * keep the same order. The same table naming and reading order serve the reading and the search
 * for number values that the reading empties, so that record numbers agree between them.
 */
#include "database/oledb/oledb_recordset.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "database/db_column.h"
#include "database/odbc/odbc_connect.h"
#include "database/oledb/oledb_database.h"
#include "database/oledb/oledb_init_string.h"
#include "database/oledb/related_tables_oledb.h"
#include "input/field_list.h"
#include "join/sql_names.h"

// The record count is taken once here, so Fetch stops at that number even if the sheet grows
// later.
QrSheetRowSource::QrSheetRowSource(const qrsheet::Sheet& sheet)
    : m_sheet(sheet), m_width(sheet.GetFieldNames().size()), m_count(sheet.GetRecordCount()) {}

// At the end the row is cleared as well as false returned, so that a column asked for afterwards
// reads as NULL, empty text or 0 and not as the last record's value.
bool QrSheetRowSource::Fetch() {
    if (m_next >= m_count) {
        m_row.clear();
        return false;
    }
    m_row = m_sheet.GetRecord(m_next++);
    return true;
}

bool QrSheetRowSource::IsNull(size_t column) const {
    // A record may be shorter than the sheet's list of fields; a column past its end counts as
    // NULL, just like an empty cell.
    return column >= m_row.size() || m_row[column].m_kind == qrsheet::CellKind::Empty;
}

std::string QrSheetRowSource::GetText(size_t column) const {
    return column < m_row.size() ? m_row[column].GetText() : std::string();
}

double QrSheetRowSource::GetNumber(size_t column) const {
    if (column >= m_row.size()) return 0;
    const qrsheet::Cell& cell = m_row[column];
    // Text is not parsed: a cell holding the text "12" gives 0 here, and its characters come only
    // from GetText.
    return cell.m_kind == qrsheet::CellKind::Text || cell.m_kind == qrsheet::CellKind::Empty ? 0
                                                                                             : cell.m_number;
}

COleDbRecordset::COleDbRecordset(std::unique_ptr<QrOleDbRowSource> rows) : m_rows(std::move(rows)) {}

COleDbRecordset::~COleDbRecordset() = default;

// Puts the position before the first row, so a move is needed before values can be read. m_nCount
// is left as it was and goes on limiting MoveTo.
void COleDbRecordset::Attach(std::unique_ptr<QrOleDbRowSource> rows) {
    m_rows = std::move(rows);
    m_nPosition = 0;
    m_bOnRow = false;
}

// Passes over `skip` rows and stops on the one after them, so a skip of 0 reads the next row. Only
// the row stopped on reaches RowFetched; the passed ones are never converted. When the rows run
// out, m_bOnRow is false and the column objects keep the values of the last row bound.
bool COleDbRecordset::FetchAfter(int64_t skip) {
    if (!m_rows) throw COleDbException("The recordset is not open.");
    for (int64_t i = 0; i < skip; ++i)
        if (!m_rows->Fetch()) return m_bOnRow = false;
    m_bOnRow = m_rows->Fetch();
    if (m_bOnRow) RowFetched();
    return m_bOnRow;
}

// Called with the position p held before a move that found no row. m_nCount may run ahead of the
// rows until then: with a single row, MoveFirst leaves position 1 and a count of at least 2, and
// the MoveNext that fails brings the count down to 1 and the position to 2, one past the row.
void COleDbRecordset::EndOfRows(int32_t p) {
    if (m_nCount > p) m_nCount = p;
    m_nPosition = p + 1;
}

void COleDbRecordset::MoveFirst() {
    m_rows->Restart();
    if (FetchAfter(0)) {
        // The count is kept above position 1 while it is not known whether a second row follows; a
        // later failed MoveNext lowers it again.
        if (1 >= m_nCount) m_nCount = 2;
        m_nPosition = 1;
    } else {
        // Without a first row the state is the one EndOfRows(1) would leave: position 2 and a
        // count of at most 1.
        if (m_nCount > 1) m_nCount = 1;
        m_nPosition = 2;
    }
}

void COleDbRecordset::MoveNext() {
    const int32_t p = m_nPosition;
    if (FetchAfter(0)) {
        // Raises the count only when the new row lies beyond it, so a larger count known
        // beforehand survives.
        if (p >= m_nCount) m_nCount = p + 1;
        m_nPosition = p + 1;
    } else {
        EndOfRows(p);
    }
}

void COleDbRecordset::MovePrev() {
    const int32_t p = m_nPosition;
    // From the first row the cursor steps to position 0, before the rows, without touching the row
    // source. No row is current then, though the column objects still hold the old values.
    if (p <= 1) {
        m_nPosition = p - 1;
        m_bOnRow = false;
        return;
    }
    // A forward cursor reaches the row before by restarting and skipping to it.
    m_rows->Restart();
    // From position 3 one row is skipped and row 2 is read. Each step back thus costs a new pass
    // from the start, which makes walking backwards over a long source slow.
    if (FetchAfter(p - 2)) {
        if (p >= m_nCount) m_nCount = p + 1;
        m_nPosition = p - 1;
    } else {
        EndOfRows(p);
    }
}

void COleDbRecordset::MoveLast() {
    const int32_t p = m_nPosition;
    m_rows->Restart();
    // A forward cursor does not tell how many rows it has, so one full pass counts them and a
    // second one lands on the last: with 5 rows, 4 are skipped and the fifth is bound.
    int64_t rows = 0;
    while (m_rows->Fetch()) ++rows;
    m_rows->Restart();
    if (rows > 0 && FetchAfter(rows - 1)) {
        if (p >= m_nCount) m_nCount = p + 1;
        m_nPosition = m_nCount;
    } else {
        EndOfRows(p);
    }
}

void COleDbRecordset::MoveTo(int32_t n) {
    int32_t p = m_nPosition;
    // A target outside 1 to m_nCount is ignored without an error, and position and values stay as
    // they are. The count must therefore be large enough before a jump is asked for.
    if (n < 1 || n > m_nCount || n == p) return;
    // Going forward needs no restart: from row 4 to row 7 the skip is 2, so rows 5 and 6 are
    // passed over and row 7 is bound.
    int64_t skip = n - p - 1;
    // Targets behind the current row, the first row, and a cursor not yet started all go through
    // row 1 after a restart.
    if (n < p || n == 1 || p == 0) {
        m_rows->Restart();
        m_nPosition = 1;
        if (!FetchAfter(0)) {
            if (m_nCount > 1) m_nCount = 1;
            m_nPosition = 2;
            return;
        }
        if (n == 1) return;
        // Row 1 has just been read, so n - 2 rows lie between it and the target: for n = 5 the
        // skip is 3, over rows 2, 3 and 4.
        skip = n - 2;
        p = 1;
    }
    if (FetchAfter(skip)) {
        if (p >= m_nCount) m_nCount = p + 1;
        m_nPosition = n;
    } else {
        EndOfRows(p);
    }
}

// Reads the single value of a SELECT COUNT(*) result. The restart lets the source be one that was
// already read from; a result without a row or a column, or with NULL, counts as 0 records.
int32_t COleDbRecordset::CountRecords(QrOleDbRowSource& rows) {
    rows.Restart();
    if (!rows.Fetch() || rows.GetColumnCount() == 0 || rows.IsNull(0)) return 0;
    return static_cast<int32_t>(rows.GetNumber(0));
}

// The name stands before the first separator and the schema after it, the reverse of their order
// in SQL. A further separator stays part of the schema, and a display name without one has an
// empty schema.
void QrOleDbSplitDisplayName(const std::string& display, std::string& name, std::string& schema) {
    const size_t at = display.find(kQrOleDbSeparator);
    if (at == std::string::npos) {
        name = display;
        schema.clear();
    } else {
        name = display.substr(0, at);
        schema = display.substr(at + std::string(kQrOleDbSeparator).size());
    }
}

namespace {

// A name in the quote characters with the closing one doubled inside; without quote characters a name that
// could change the statement is refused. The SQLite ODBC driver looks for the end of a statement knowing
// only single and double quotes, so a ";" inside grave accents ends it there: a name holding one is put in
// double quotes, which the sources that take grave accents (all of them SQLite underneath) read alike.
std::string QuoteName(const std::string& name, const std::string& prefix, const std::string& suffix) {
    if (prefix == "`" && suffix == "`" && name.find(';') != std::string::npos)
        return QrQuoteIdentifier(name, "\"", "\"");
    return QrQuoteIdentifier(name, prefix, suffix);
}

// Q(x): QuoteName in the model's quote characters.
struct Quoter {
    std::string p, s;
    std::string operator()(const std::string& x) const { return QuoteName(x, p, s); }
};

// The provider's name and schema of a table: those a provider table keeps, else its display name split.
void TableNameAndSchema(const CSqlRelatedTable& table, std::string& name, std::string& schema) {
    const auto* provider = dynamic_cast<const COleDbRelatedTable*>(&table);
    if (provider != nullptr && !provider->GetOleDbName().empty()) {
        name = provider->GetOleDbName();
        schema = provider->GetOleDbListEntry();
    } else {
        QrOleDbSplitDisplayName(table.GetName(), name, schema);
    }
}

// How a statement names a table: its owner ("schema."), its quoted name and the reference a column takes.
void TableReference(const Quoter& q, const CSqlRelatedTable& table, std::string& owner,
                    std::string& quotedName, std::string& reference) {
    std::string name, schema;
    TableNameAndSchema(table, name, schema);
    owner = schema.empty() ? std::string() : q(schema) + ".";
    quotedName = q(name);
    std::string dotted = name;
    // FROM takes the name as it is, but a column's reference has the first dot turned into '#':
    // with grave accents and no schema, data.csv is `data.csv` in FROM and `data#csv`. before a
    // column. Later dots stay, so a.b.c becomes a#b.c.
    const size_t dot = dotted.find('.');
    if (dot != std::string::npos) dotted[dot] = '#';
    reference = owner + q(dotted) + ".";
}

// An empty part counts as contained. QrOleDbBuildSelect relies on this: with no quote characters
// its test fails and the column text goes into the statement unchanged.
bool Contains(const std::string& text, const std::string& part) {
    return part.empty() || text.find(part) != std::string::npos;
}

}  // namespace

// Turns a column name of the form "table.field" into the reference the SELECT uses. The table part
// must match exactly, the field part ignoring case, and the result takes the model's spelling of
// the field. A name that fits no table and field is quoted as one identifier, dots included.
std::string QrOleDbQuoteColumn(const CSqlRelatedTableList& tables, const std::string& name,
                               const std::string& prefix, const std::string& suffix) {
    auto equalNoCase = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // std::tolower is undefined for negative values, which a plain char outside
                   // ASCII can have, hence the cast.
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (int t = 0; t < tables.GetTableCount(); ++t) {
        const CSqlRelatedTable& table = *tables.GetTable(t);
        const std::string& tableName = table.GetName();
        // At least one character must follow the dot. A table whose field does not match does not
        // end the search: "a.b.c" is tried as field "b.c" of table "a" and, failing that, as field
        // "c" of a table "a.b".
        if (name.size() <= tableName.size() + 1 || name.compare(0, tableName.size(), tableName) != 0 ||
            name[tableName.size()] != '.')
            continue;
        const std::string field = name.substr(tableName.size() + 1);
        for (int f = 0; f < table.GetFieldCount(); ++f)
            if (equalNoCase(table.GetField(f)->m_strName, field)) {
                // The column as the SELECT's list names it: through the table's own name and schema, not
                // the name the table is shown by ("orders :: sales").
                const Quoter q{prefix, suffix};
                std::string owner, quotedName, reference;
                TableReference(q, table, owner, quotedName, reference);
                return reference + q(table.GetField(f)->m_strName);
            }
    }
    return QuoteName(name, prefix, suffix);
}

bool QrOleDbSqliteNumbers(const COleDbDatabase& database) {
    return database.GetDbmsName() == "SQLITE";
}

QrEmptiedValues QrSqliteEmptiedValues(COleDbRelatedTableList& tables, const std::vector<std::string>& names) {
    QrEmptiedValues emptied;
    // An empty column list must not go further, because QrOleDbBuildSelect would turn it into a
    // SELECT COUNT(*).
    if (names.empty()) return emptied;
    tables.Connect();
    const std::shared_ptr<COleDbDatabase>& database = tables.GetDatabase();
    if (!database || !QrOleDbSqliteNumbers(*database)) return emptied;
    std::string prefix, suffix;
    database->GetQuoteCharacters(prefix, suffix);
    std::string select;
    for (const std::string& name : names) {
        const std::string column = QrOleDbQuoteColumn(tables, name, prefix, suffix);
        // Each name must add exactly two items to the list, since the loop below reads name i from
        // columns 2i and 2i + 1: the third name is found in columns 4 and 5.
        select += std::string(select.empty() ? "" : ",") + QrSqliteKindItems(column);
    }
    // Numbered as the reading numbers the records.
    QrOleDbBuildSelect(tables, prefix, suffix, select, false, false,
                       QrOleDbReadingOrder(tables, *database).value_or(std::string()));
    const std::unique_ptr<QrOleDbRowSource> rows = database->Query(select);
    std::string shown;
    for (uint64_t record = 1; rows && rows->Fetch(); ++record)
        for (size_t i = 0; i < names.size(); ++i)
            if (QrSqliteNumberItemEmpties(rows->GetText(2 * i), rows->GetText(2 * i + 1), shown))
                emptied.Add({record, names[i], shown, QrEmptiedReason::DatabaseText});
    return emptied;
}

// Lists the number values that the reading turns into empty ones, with their record numbers. Only
// a provider model on the ODBC backend is examined; another model, a missing list or another
// backend gives an empty result without connecting. SQLite has its own way of telling these
// values, so it goes to QrSqliteEmptiedValues.
QrEmptiedValues QrOleDbEmptiedValues(CSqlRelatedTableList* tables, const COdbcFieldList* list) {
    auto* provider = dynamic_cast<COleDbRelatedTableList*>(tables);
    if (!provider || !list ||
        QrGetOleDbBackend(COleDbInitString::Parse(provider->GetSourceString())) != QrOleDbBackend::Odbc)
        return {};
    std::vector<std::string> names;
    for (int i = 0; i < list->GetSize(); ++i)
        if (QrOleDbFloatingCategory(list->GetAt(i)->GetSqlType())) names.push_back(list->GetAt(i)->GetName());
    // Without number columns the source is not even connected to, and the empty list does not
    // become a count statement in QrOleDbBuildSelect.
    if (names.empty()) return {};
    provider->Connect();
    const std::shared_ptr<COleDbDatabase>& database = provider->GetDatabase();
    if (!database) return {};
    if (QrOleDbSqliteNumbers(*database)) return QrSqliteEmptiedValues(*provider, names);
    // The columns as the reading's SELECT names them; the row source empties what the reading's does.
    std::string prefix, suffix;
    database->GetQuoteCharacters(prefix, suffix);
    std::string select;
    for (const std::string& name : names)
        select += (select.empty() ? "" : ",") + QrOleDbQuoteColumn(*provider, name, prefix, suffix);
    // Numbered as the reading numbers the records.
    QrOleDbBuildSelect(*provider, prefix, suffix, select, false, false,
                       QrOleDbReadingOrder(*provider, *database).value_or(std::string()));
    QrEmptiedValues emptied;
    const std::unique_ptr<QrOleDbRowSource> rows = database->Query(select);
    std::string text;
    // Records are numbered from 1 in the order of the rows, which is why this SELECT must carry
    // the same ORDER BY as the reading.
    for (uint64_t record = 1; rows && rows->Fetch(); ++record)
        for (size_t i = 0; i < names.size(); ++i)
            // The driver's text of a number of a number column (a NaN is a value, no marker).
            if (rows->GetEmptiedText(i, text))
                emptied.Add({record, names[i], text, QrEmptiedReason::DatabaseText,
                             QrEmptiedValue::kUnknownPosition, false});
    return emptied;
}

std::vector<std::string> QrOleDbFloatingFieldNames(const COdbcFieldList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetSize(); ++i)
        if (QrOleDbFloatingCategory(list.GetAt(i)->GetSqlType())) names.push_back(list.GetAt(i)->GetName());
    return names;
}

// Big integers count here along with the floating types, so they too get the SQLite number items
// in the SELECT and are checked for emptied values.
bool QrOleDbFloatingCategory(int category) {
    return category == QrCategoryDouble || category == QrCategoryFloat || category == QrCategoryBigInt;
}

// Joins the row keys of the tables, in model order, into one clause with a leading space, ready to
// be appended: keys id of t1 and a, b of t2 give " ORDER BY `t1`.`id`,`t2`.`a`,`t2`.`b`". An empty
// text and nullopt are different answers, although the callers in this file treat both as no ORDER
// BY.
std::optional<std::string> QrOleDbReadingOrder(const CSqlRelatedTableList& tables,
                                               const COleDbDatabase& database) {
    std::string prefix, suffix;
    database.GetQuoteCharacters(prefix, suffix);
    const Quoter q{prefix, suffix};
    std::string order;
    for (int t = 0; t < tables.GetTableCount(); ++t) {
        const CSqlRelatedTable& table = *tables.GetTable(t);
        std::string owner, quotedName, reference;
        TableReference(q, table, owner, quotedName, reference);
        std::string name, schema;
        TableNameAndSchema(table, name, schema);
        const std::optional<std::vector<std::string>> key = database.GetRowKey(name, schema);
        // The first table without a usable key decides the result, and the terms gathered so far
        // are dropped: ordering by some of the joined tables would leave the order of rows with
        // equal keys open.
        if (!key) return std::string();
        if (key->empty()) return std::nullopt;
        // Always through the table, so that a key is never taken for a select-list item of its name; a
        // lone table without owner as FROM names it.
        const std::string through =
            owner.empty() && tables.GetTableCount() == 1 ? quotedName + "." : reference;
        for (const std::string& column : *key)
            order += (order.empty() ? " ORDER BY " : ",") + through + q(column);
    }
    return order;
}

// Returns the SELECT of the model's fields and also rewrites columnBuffer: a column list in it
// becomes a SELECT of that list, an empty buffer becomes the count. For orders(id) joined to
// items(order_id, qty) the result is "SELECT `items`.`order_id`,`items`.`qty` FROM
// `orders`,`items` WHERE `orders`.`id` = `items`.`order_id`".
std::string QrOleDbBuildSelect(CSqlRelatedTableList& tables, const std::string& prefix,
                               const std::string& suffix, std::string& columnBuffer, bool quote,
                               bool sqliteNumbers, const std::string& order) {
    tables.m_strQuotePrefix = prefix;
    tables.m_strQuoteSuffix = suffix;
    // Without tables the buffer stays as it was, but the quote characters have already been stored
    // in the model.
    if (tables.GetTableCount() == 0) return {};
    const Quoter q{prefix, suffix};
    std::string selectList, fromList, whereList;
    for (int t = 0; t < tables.GetTableCount(); ++t) {
        const CSqlRelatedTable& table = *tables.GetTable(t);
        if (!fromList.empty()) fromList += ",";
        std::string owner, quotedName, reference;
        TableReference(q, table, owner, quotedName, reference);
        fromList += owner + quotedName;
        for (int f = 0; f < table.GetFieldCount(); ++f) {
            const CSqlRelatedField& field = *table.GetField(f);
            // A lone table without an owner needs no prefix; otherwise the reference keeps equal
            // field names of different tables apart.
            const std::string current =
                (!owner.empty() || tables.GetTableCount() > 1 ? reference : std::string()) +
                q(field.m_strName);
            // A field with join partners goes into the WHERE list only, as its partner delivers
            // the same value. COleDbMainDatabase::Connect likewise makes no column for it, so list
            // positions and columns stay in step; changing one side alone would bind values to the
            // wrong columns.
            if (!field.m_partners.empty()) {
                for (const CSqlRelatedField* partner : field.m_partners) {
                    const CSqlRelatedTable* other = tables.FindTable(partner->m_strTableName);
                    if (other == nullptr) continue;  // no dangling " AND " for a partner outside the model
                    std::string o, n, partnerReference;
                    TableReference(q, *other, o, n, partnerReference);
                    if (!whereList.empty()) whereList += " AND ";
                    whereList += current + " = " + partnerReference + q(partner->m_strName);
                }
            } else {
                if (!selectList.empty()) selectList += ",";
                std::string item;
                if (sqliteNumbers && QrOleDbFloatingCategory(field.m_nType))
                    item = QrSqliteNumberItem(current, q(field.m_strName));
                selectList += item.empty() ? current : item;
            }
        }
    }
    const std::string where = whereList.empty() ? std::string() : " WHERE " + whereList;
    if (!columnBuffer.empty()) {
        std::string x = columnBuffer;
        // Text already holding a quote character is taken as quoted and left alone, so that it is
        // not quoted twice.
        if (quote && !Contains(x, prefix) && !Contains(x, suffix))
            x = QrOleDbQuoteColumn(tables, x, prefix, suffix);
        columnBuffer = "SELECT " + x + " FROM " + fromList + where + order;
    } else {
        // The count shares FROM and WHERE with the reading so that both cover the same records.
        // The order is left out because it cannot change a count, and some databases refuse it
        // beside an aggregate.
        columnBuffer = "SELECT COUNT(*) FROM " + fromList + where;
    }
    return "SELECT " + selectList + " FROM " + fromList + where + order;
}

// ---- COleDbMainRecordset ----------------------------------------------------------------------------------

namespace {

enum class BindKind {
    None,
    Text,
    Bytes,
    Byte,
    Short,
    Long,
    YesNo,
    Float,
    Double,
    Currency,
    ConvertCurrency,
    Date
};

// Longer binary values are cut to their first 50 bytes when a row is bound.
constexpr size_t kMaxBinaryBytes = 50;

// A whole number of the type's range from a double (NaN gives 0).
template <class T>
T WholeNumber(double value) {
    // The range is checked before the conversion because std::llround has no defined result for
    // values too large for it. For uint8_t 300 gives 255 and -5 gives 0; inside the range halves
    // round away from zero, so 2.5 gives 3 and -2.5 gives -3.
    if (std::isnan(value)) return T{};
    if (value <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(std::llround(value));
}

}  // namespace

// Says where a column's value goes. `value` points into the column object itself and its real type
// is known only through `kind`, so the columns must outlive the recordset and the two members must
// be set together.
struct COleDbMainRecordset::Binding {
    BindKind kind = BindKind::None;
    COdbcField* column = nullptr;
    void* value = nullptr;
};

// Starts without a row source; Open has to attach one before the first move.
COleDbMainRecordset::COleDbMainRecordset(std::vector<COdbcField*> columns, COleDbDatabase& database)
    : COleDbRecordset(nullptr), m_columns(std::move(columns)), m_database(database) {
    // The kind of every column is found once, so the rows bind without type tests.
    m_bindings.reserve(m_columns.size());
    for (COdbcField* column : m_columns) {
        Binding b;
        b.column = column;
        // A convert field has its own kind because RowFetched must call UpdateDouble after writing
        // its amount, which the plain currency kind does not do.
        if (auto* c = dynamic_cast<CDaoGenericConvertField*>(column)) {
            b.kind = BindKind::ConvertCurrency, b.value = &c->m_value;
        } else if (auto* t = dynamic_cast<CDaoGenericField<std::string>*>(column)) {
            b.kind = BindKind::Text, b.value = &t->m_value;
        } else if (auto* v = dynamic_cast<CDaoGenericField<std::vector<uint8_t>>*>(column)) {
            b.kind = BindKind::Bytes, b.value = &v->m_value;
        } else if (auto* u = dynamic_cast<CDaoGenericField<uint8_t>*>(column)) {
            b.kind = BindKind::Byte, b.value = &u->m_value;
        } else if (auto* s = dynamic_cast<CDaoGenericField<int16_t>*>(column)) {
            b.kind = BindKind::Short, b.value = &s->m_value;
        } else if (auto* l = dynamic_cast<CDaoGenericField<int32_t>*>(column)) {
            b.kind = BindKind::Long, b.value = &l->m_value;
        } else if (auto* y = dynamic_cast<CDaoGenericField<QrDaoYesNo>*>(column)) {
            b.kind = BindKind::YesNo, b.value = &y->m_value;
        } else if (auto* f = dynamic_cast<CDaoGenericField<float>*>(column)) {
            b.kind = BindKind::Float, b.value = &f->m_value;
        } else if (auto* d = dynamic_cast<CDaoGenericField<double>*>(column)) {
            b.kind = BindKind::Double, b.value = &d->m_value;
        } else if (auto* m = dynamic_cast<CDaoGenericField<QrCurrency>*>(column)) {
            b.kind = BindKind::Currency, b.value = &m->m_value;
        } else if (auto* a = dynamic_cast<CDaoGenericField<QrOleDate>*>(column)) {
            b.kind = BindKind::Date, b.value = &a->m_value;
        }
        // A column of an unhandled type is still added, with kind None: the index of a binding is
        // the position in the SELECT, and leaving one out would shift the columns after it.
        m_bindings.push_back(b);
    }
}

COleDbMainRecordset::~COleDbMainRecordset() = default;

// The SQLite number items are used only when the statement is meant for reading and the database
// is SQLite; other statements name the plain columns.
std::string COleDbMainRecordset::BuildSelect(CSqlRelatedTableList& tables, std::string& columnBuffer,
                                             bool quote, bool reading, const std::string& order) const {
    std::string prefix, suffix;
    m_database.GetQuoteCharacters(prefix, suffix);
    return QrOleDbBuildSelect(tables, prefix, suffix, columnBuffer, quote,
                              reading && QrOleDbSqliteNumbers(m_database), order);
}

// Only attaches the result. No row is current until one of the moves has fetched it.
void COleDbMainRecordset::Open(const std::string& select, bool ownConnection) {
    Attach(ownConnection ? m_database.QueryOnOwnConnection(select) : m_database.Query(select));
}

void COleDbMainRecordset::RowFetched() {
    const QrOleDbRowSource& rows = Rows();
    // A result narrower than the column list leaves the remaining columns with their earlier
    // values, and surplus result columns are ignored.
    const size_t width = std::min(m_bindings.size(), rows.GetColumnCount());
    for (size_t i = 0; i < width; ++i) {
        const Binding& b = m_bindings[i];
        if (b.kind == BindKind::None) continue;
        if (rows.IsNull(i)) {
            // The columns are reused from row to row, so without clearing, a NULL would show the
            // value of the record before.
            b.column->ClearValue();
            continue;
        }
        switch (b.kind) {
            case BindKind::Text:
                *static_cast<std::string*>(b.value) = rows.GetText(i);
                break;
            case BindKind::Bytes: {
                const std::string bytes = rows.GetText(i);
                const size_t n = std::min(bytes.size(), kMaxBinaryBytes);
                static_cast<std::vector<uint8_t>*>(b.value)->assign(bytes.begin(), bytes.begin() + n);
                break;
            }
            case BindKind::Byte:
                *static_cast<uint8_t*>(b.value) = WholeNumber<uint8_t>(rows.GetNumber(i));
                break;
            case BindKind::Short:
                *static_cast<int16_t*>(b.value) = WholeNumber<int16_t>(rows.GetNumber(i));
                break;
            case BindKind::Long:
                *static_cast<int32_t*>(b.value) = WholeNumber<int32_t>(rows.GetNumber(i));
                break;
            case BindKind::YesNo:
                // Any number other than 0 means yes, so the -1 that Access uses for true is stored
                // as 1.
                static_cast<QrDaoYesNo*>(b.value)->value = rows.GetNumber(i) != 0 ? 1 : 0;
                break;
            case BindKind::Float:
                *static_cast<float*>(b.value) = static_cast<float>(rows.GetNumber(i));
                break;
            case BindKind::Double:
                *static_cast<double*>(b.value) = rows.GetNumber(i);
                break;
            case BindKind::Currency:
            case BindKind::ConvertCurrency: {
                auto* money = static_cast<QrCurrency*>(b.value);
                // Currency is held as a whole number of ten-thousandths: 12.34567 becomes 123456.7
                // and is stored as 123457, which stands for 12.3457.
                money->amount = WholeNumber<int64_t>(rows.GetNumber(i) * 10000.0);
                money->status = 0;
                // Runs after the amount and status are set, since the field's double is refreshed
                // from them.
                if (b.kind == BindKind::ConvertCurrency)
                    static_cast<CDaoGenericConvertField*>(b.column)->UpdateDouble();
                break;
            }
            case BindKind::Date: {
                auto* date = static_cast<QrOleDate*>(b.value);
                date->days = rows.GetNumber(i);
                // The status is written along with the days, so that a state left by an earlier
                // row does not stick to this value.
                date->status = 0;
                break;
            }
            case BindKind::None:
                break;
        }
    }
}
