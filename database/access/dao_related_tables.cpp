/*
 * An Access file's catalog is turned into a join model here, and the model is turned back into one
 * SELECT text. The database object is shared between a list and its copies and may be closed at
 * any time, so the paths that read the catalog go through EnsureOpen, which reopens it from the
 * stored path and connect text. ReadTableFields supplies the fields both for adding a table and
 * for reloading. AutoDetectRelations records joins as partners of fields, and BuildJoinQuery later
 * writes those partners as the WHERE conditions. Loading a document restores the path and connect
 * text first and checks the fields last.
 */
#include "database/access/dao_related_tables.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <map>

#include "common/archive.h"
#include "common/message_sink.h"
#include "common/stringtable.h"
#include "database/access/dao_database.h"
#include "database/jet/jet_database.h"
#include "input/input_result.h"
#include "input/moved_file.h"

QR_IMPLEMENT_SERIAL(CDaoRelatedTableList, CSqlRelatedTableList, 1)

namespace {

constexpr uint32_t IDS_NAME_REFUSED = 65301;  // The name "%1" cannot be used in a query of this data source.

// Compares byte by byte. The casts matter because std::tolower is undefined for a negative char,
// which a letter outside ASCII can be.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Square brackets have no escape in the SQL this text runs on: a name holding one is refused.
std::string Bracketed(const std::string& name) {
    // A name such as "a]b" would close the bracket early and change the statement, so the
    // exception leaves BuildJoinQuery before any text is returned.
    if (name.find_first_of("[]") != std::string::npos) {
        std::string text = QrLoadString(IDS_NAME_REFUSED);
        if (const size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, name);
        throw CDBException(text);
    }
    return "[" + name + "]";
}

}  // namespace

// The database object exists from the start but is not open. A list made this way gets its path by
// loading or copying, and EnsureOpen does the opening.
CDaoRelatedTableList::CDaoRelatedTableList() : m_pDatabase(std::make_shared<COrvDaoDatabase>()) {}

CDaoRelatedTableList::CDaoRelatedTableList(const std::string& path, const std::vector<std::string>& tables,
                                           const std::string& connect, const QrServices* services)
    : CSqlRelatedTableList(path), m_pDatabase(std::make_shared<COrvDaoDatabase>(nullptr, nullptr, services)) {
    CSqlRelatedTableList::SetServices(services);
    // The open comes before the tables are chosen, because choosing them reads their columns. The
    // connect text is taken back from the database in between, so that a later EnsureOpen can
    // reopen with it.
    m_pDatabase->Open(path, false, true, connect);
    m_strConnect = m_pDatabase->GetConnect();
    SetSelectedTables(tables);
}

CDaoRelatedTableList::~CDaoRelatedTableList() {
    // Copies that still share the database reopen it when they need it.
    if (m_pDatabase) m_pDatabase->Close();
}

// The database is shared, so the services set here also apply to the copies that use it.
void CDaoRelatedTableList::SetServices(const QrServices* services) {
    CSqlRelatedTableList::SetServices(services);
    if (m_pDatabase) m_pDatabase->SetServices(services);
}

std::unique_ptr<CSqlRelatedTableList> CDaoRelatedTableList::NewEmpty() const {
    auto copy = std::make_unique<CDaoRelatedTableList>();
    // Replaces the unopened database the default constructor made, so the copy works on the one
    // this list already uses.
    copy->m_pDatabase = m_pDatabase;
    return copy;
}

// The cast relies on the model's Clone building its result through NewEmpty, which makes this type
// here.
std::unique_ptr<CDaoRelatedTableList> CDaoRelatedTableList::Clone() const {
    return std::unique_ptr<CDaoRelatedTableList>(
        static_cast<CDaoRelatedTableList*>(CSqlRelatedTableList::Clone().release()));
}

void CDaoRelatedTableList::EnsureOpen() {
    if (m_pDatabase->IsOpen()) return;
    m_pDatabase->Open(m_strSourceName, false, true, m_strConnect);
    m_strConnect = m_pDatabase->GetConnect();
}

void CDaoRelatedTableList::ListTables(std::vector<std::string>& names) {
    EnsureOpen();
    // Names are appended; what the caller's vector already holds stays.
    for (std::string& name : m_pDatabase->GetTableNames()) names.push_back(std::move(name));
}

std::unique_ptr<CSqlRelatedFieldList> CDaoRelatedTableList::ReadTableFields(const std::string& name) {
    EnsureOpen();
    auto list = std::make_unique<CSqlRelatedFieldList>();
    // The table test comes first, so a name that is both is read as a table. A name that is
    // neither falls through to GetTableColumns, which raises the failure.
    if (!m_pDatabase->IsTable(name) && m_pDatabase->IsQuery(name)) return list;
    for (const jet::JetColumn& column : m_pDatabase->GetTableColumns(name)) {
        const int16_t type = QrDaoTypeToSqlType(column.daoType);
        // A column skipped here is missing from the model, so it is neither selected by
        // BuildJoinQuery nor joined by AutoDetectRelations.
        if (!QrIsReadableSqlType(type)) continue;
        list->Add(std::make_unique<CSqlRelatedField>(column.name, name, type));
    }
    return list;
}

bool CDaoRelatedTableList::AddTable(const std::string& name) {
    auto table = std::make_unique<CSqlRelatedTable>(name);
    // The fields are read before the table joins the model, so a failure here leaves the model
    // without a half-built table. Failures arrive as exceptions; the answer is true otherwise.
    table->m_pFields = ReadTableFields(name);
    CSqlRelatedTableList::AddTable(std::move(table));
    return true;
}

bool CDaoRelatedTableList::SetSelectedTables(const std::vector<std::string>& names) {
    // Runs from the end because removing a table moves the later ones down. With A, B, C in the
    // model and C, D asked for, B and A go, C stays and D is appended.
    for (int t = GetTableCount() - 1; t >= 0; --t) {
        const CSqlRelatedTable* table = GetTable(t);
        if (std::find(names.begin(), names.end(), table->GetName()) == names.end()) RemoveTable(table);
    }
    // Kept tables hold their old places, so the model's order can differ from that of the names. A
    // name given twice is added once. If AddTable throws, the removals and earlier additions
    // remain.
    for (const std::string& name : names)
        if (FindTableIndex(name) < 0 && !AddTable(name)) return false;
    return true;
}

bool CDaoRelatedTableList::ReloadTableFields() {
    try {
        EnsureOpen();
        // Read everything first: a failure halfway leaves the model as it was. A saved query keeps its
        // place as it is (its fields cannot be known); a name that is neither table nor query is gone.
        std::vector<std::unique_ptr<CSqlRelatedFieldList>> read;
        // Entry t of the results belongs to table t, so one entry is pushed per table, even for a
        // saved query. Null means keep as it is; an empty list stands for a table that is gone.
        for (int t = 0; t < GetTableCount(); ++t) {
            const std::string& name = GetTable(t)->GetName();
            if (m_pDatabase->IsTable(name))
                read.push_back(ReadTableFields(name));
            else if (m_pDatabase->IsQuery(name))
                read.push_back(nullptr);
            else
                read.push_back(std::make_unique<CSqlRelatedFieldList>());
        }
        ApplyReadFields(read);
        return true;
    } catch (const CDBException&) {
        // The file cannot be read (missing, damaged, password refused): the stored model stays.
        return false;
    } catch (const CUserException&) {
        return false;  // the login was cancelled: the same
    }
}

bool CDaoRelatedTableList::AutoDetectRelations() {
    EnsureOpen();
    struct Pair {
        std::string relationship, table, field, foreignTable, foreignField;
        int64_t column = 0;
    };
    std::vector<Pair> pairs;
    try {
        std::unique_ptr<jet::JetTable> rel = m_pDatabase->Jet()->OpenTable("MSysRelationships", true);
        const auto& columns = rel->Columns();
        auto at = [&](const char* name) {
            for (size_t i = 0; i < columns.size(); ++i)
                if (EqualNoCase(columns[i].name, name)) return static_cast<int>(i);
            return -1;
        };
        const int name = at("szRelationship"), column = at("icolumn"), object = at("szObject"),
                  field = at("szColumn"), referenced = at("szReferencedObject"),
                  referencedField = at("szReferencedColumn");
        // The smallest index is -1 when a column is missing. The relationships then cannot be
        // read, which counts as having none, not as a failure.
        if (std::min({name, column, object, field, referenced, referencedField}) < 0) return true;
        for (uint64_t r = 0; rel->ReadRow(r); ++r) {
            const auto& v = rel->Values();
            auto text = [&](int i) { return v[static_cast<size_t>(i)].text; };
            // The row describes the foreign side in szObject and szColumn, so the referenced table
            // and field go first, as the side that will hold the partner.
            pairs.push_back({text(name), text(referenced), text(referencedField), text(object), text(field),
                             v[static_cast<size_t>(column)].integer});
        }
    } catch (const jet::JetError&) {
        return true;  // a database without relationships
    }
    // The pairs of one relationship in column order; relationships stay in the database's order.
    std::map<std::string, size_t> firstSeen;
    // emplace keeps the first rank of a repeated name: R2, R1, R2 gives R2 rank 0 and R1 rank 1.
    // Sorting by rank then column turns (R2,1), (R1,0), (R2,0) into (R2,0), (R2,1), (R1,0).
    for (const Pair& p : pairs) firstSeen.emplace(p.relationship, firstSeen.size());
    std::stable_sort(pairs.begin(), pairs.end(), [&](const Pair& a, const Pair& b) {
        const size_t x = firstSeen[a.relationship], y = firstSeen[b.relationship];
        return x != y ? x < y : a.column < b.column;
    });
    for (const Pair& p : pairs) {
        CSqlRelatedTable* table = FindTable(p.table);
        CSqlRelatedTable* foreign = FindTable(p.foreignTable);
        // A relationship may name a table that was not chosen, or a field whose type is not
        // offered; such pairs are passed over.
        if (!table || !foreign) continue;
        CSqlRelatedField* from = table->FindField(p.field);
        CSqlRelatedField* to = foreign->FindField(p.foreignField);
        if (from && to) Join(*from, *to);
    }
    return true;
}

std::string CDaoRelatedTableList::BuildJoinQuery(std::string* /*countSql*/) const {
    if (GetTableCount() == 0) return {};
    std::string select, from, where;
    for (int t = 0; t < GetTableCount(); ++t) {
        const CSqlRelatedTable* table = GetTable(t);
        if (!from.empty()) from += ",";
        from += Bracketed(table->GetName());
        for (int f = 0; f < table->GetFieldCount(); ++f) {
            const CSqlRelatedField* field = table->GetField(f);
            bool shared = false;
            for (int o = 0; o < GetTableCount() && !shared; ++o) {
                if (o == t) continue;
                const CSqlRelatedTable* other = GetTable(o);
                // Names are compared without case, so "id" in one table and "ID" in another count
                // as shared and both get qualified.
                for (int g = 0; g < other->GetFieldCount() && !shared; ++g)
                    shared = EqualNoCase(other->GetField(g)->m_strName, field->m_strName);
            }
            // Built for unshared fields too, because the WHERE conditions use the qualified form
            // in all cases. With T(id, name), U(ID, qty) and U.ID as partner of T.id, the result
            // is SELECT [T].[id],[name],[U].[ID],[qty] FROM [T],[U] WHERE [T].[id] = [U].[ID].
            const std::string qualified = Bracketed(table->GetName()) + "." + Bracketed(field->m_strName);
            if (!select.empty()) select += ",";
            select += shared ? qualified : Bracketed(field->m_strName);
            for (const CSqlRelatedField* partner : field->m_partners) {
                if (!where.empty()) where += " AND ";
                where += qualified + " = " + Bracketed(partner->m_strTableName) + "." +
                         Bracketed(partner->m_strName);
            }
        }
    }
    // Reached when no table has fields, as with a saved query alone.
    if (select.empty()) return {};
    std::string sql = "SELECT " + select + " FROM " + from;
    if (!where.empty()) sql += " WHERE " + where;
    return sql;
}

void CDaoRelatedTableList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The marker travels after the path; the connect string (with its password) is never written.
        const std::string name = m_strSourceName;
        // The base class writes m_strSourceName itself, so the marker is put there for the call
        // only. The path is restored on both ways out; otherwise the next open would look for a
        // file with the marker in its name.
        m_strSourceName = name + m_strExcludedMarker;
        try {
            CSqlRelatedTableList::Serialize(ar);
        } catch (...) {
            m_strSourceName = name;
            throw;
        }
        m_strSourceName = name;
        return;
    }
    CSqlRelatedTableList::Serialize(ar);
    m_strConnect.clear();
    m_strExcludedMarker.clear();
    // "d.mdb;pwd=..." becomes the path "d.mdb" and the connect text ";pwd=...". This has to happen
    // before the path is used to look for the file.
    if (const size_t at = m_strSourceName.find(";pwd="); at != std::string::npos) {
        m_strConnect = m_strSourceName.substr(at);
        m_strSourceName.resize(at);
    }
    if (TakeMarker(m_strSourceName)) m_strExcludedMarker = ";;";
    // A database file that has moved: the user may find it (the document's prompt for a moved data file).
    std::string path = m_strSourceName;
    bool moved = false;
    // Without a prompt (no windows) nobody could look for it: opening it says that it is missing.
    if (ar.m_pMovedFilePrompt && QrLocateMovedSourceFile(path, moved, ar.m_pMovedFilePrompt) && moved) {
        m_strSourceName = path;
        // An open database would still be the one at the old path; once closed, the next
        // EnsureOpen uses the new one.
        if (m_pDatabase) m_pDatabase->Close();
    }
    // The answer is ignored on purpose of loading: when the file cannot be read, the document
    // still loads with its stored fields.
    if (m_strExcludedMarker.empty()) ReloadTableFields();
}
