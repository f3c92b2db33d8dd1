/*
 * Holds the tables of a data source with their fields and the joins between fields, and stores and
 * reads them through an archive. The list owns its tables, each table owns its field list, and a
 * join is a plain pointer in one field's m_partners to a field owned elsewhere. Because pointers
 * cannot be stored or copied, BuildIndex turns joins into positions and ApplyIndex turns positions
 * back into joins, for the archive as well as for Clone. Whatever frees a field must therefore
 * first remove the pointers to it, and positions hold only while the order of tables and fields is
 * unchanged.
 */
#include "join/related_tables.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "common/archive.h"
#include "common/exceptions.h"
#include "join/join_types.h"
#include "join/sql_names.h"

QR_IMPLEMENT_SERIAL(CSqlRelatedField, CObject, 1)
QR_IMPLEMENT_SERIAL(CSqlRelatedFieldList, CObject, 1)
QR_IMPLEMENT_SERIAL(CSqlRelatedTable, CObject, 1)
QR_IMPLEMENT_SERIAL(CRelationsIndex, CObject, 1)
QR_IMPLEMENT_SERIAL(CSqlRelatedTableList, CObject, 1)

namespace {

int32_t ReadPlainCount(CArchive& ar, uint64_t minBytes) {
    int32_t n = 0;
    ar >> n;
    // Tested before the cast, which would turn -1 into a huge unsigned count. The check against
    // the bytes left then refuses a count the archive cannot hold before any loop starts.
    if (n < 0) ar.ThrowArchiveException(CArchiveException::badIndex);
    ar.CheckBytesAvailable(static_cast<uint64_t>(n), minBytes);
    return n;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    // The sizes must agree first, since std::equal reads as many characters from b as a has. The
    // casts are needed because tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Writing and reading must keep the same order of members. The partners are left out here; the
// table list stores them as positions after all its tables.
void CSqlRelatedField::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strName << m_strTableName << m_nType << m_nKey;
    } else {
        ar >> m_strName >> m_strTableName >> m_nType >> m_nKey;
    }
}

void CSqlRelatedFieldList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(m_fields.size());
        for (const auto& f : m_fields) ar << static_cast<const CObject*>(f.get());
        return;
    }
    m_fields.clear();
    const int32_t n = ReadPlainCount(ar, 2);
    for (int32_t i = 0; i < n; ++i) {
        // Owned here: an object the file names a second time (owned already) is refused by the archive.
        auto* f = static_cast<CSqlRelatedField*>(ar.ReadOwnedObject(QR_RUNTIME_CLASS(CSqlRelatedField)));
        if (!f) ar.ThrowArchiveException(CArchiveException::badIndex);
        m_fields.emplace_back(f);
    }
}

// Both constructors make an empty field list, so the other methods use m_pFields without a null
// check.
CSqlRelatedTable::CSqlRelatedTable() : m_pFields(std::make_unique<CSqlRelatedFieldList>()) {}
CSqlRelatedTable::CSqlRelatedTable(std::string name)
    : m_strName(std::move(name)), m_pFields(std::make_unique<CSqlRelatedFieldList>()) {}
CSqlRelatedTable::~CSqlRelatedTable() = default;

void CSqlRelatedTable::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strName;
        ar << static_cast<const CObject*>(m_pFields.get());
        return;
    }
    ar >> m_strName;
    // Owned here: another table's list named again is refused, never owned twice. A failure inside the
    // list is passed on: the piece cannot be read on from a misaligned position.
    auto* list =
        static_cast<CSqlRelatedFieldList*>(ar.ReadOwnedObject(QR_RUNTIME_CLASS(CSqlRelatedFieldList)));
    if (!list) ar.ThrowArchiveException(CArchiveException::badIndex);
    // Replaces, and frees, the empty list the constructor made. The null check above keeps
    // m_pFields from becoming null.
    m_pFields.reset(list);
}

// The copy is created through the runtime class, so a derived table yields an object of its own
// class. Fields are copied in the same order but without their partners, which still point into
// the original; CSqlRelatedTableList::Clone sets the joins afterwards by position.
std::unique_ptr<CSqlRelatedTable> CSqlRelatedTable::Clone() const {
    std::unique_ptr<CSqlRelatedTable> copy(static_cast<CSqlRelatedTable*>(GetRuntimeClass()->CreateObject()));
    copy->m_strName = m_strName;
    for (int f = 0; f < GetFieldCount(); ++f) {
        const CSqlRelatedField* field = GetField(f);
        auto made =
            std::make_unique<CSqlRelatedField>(field->m_strName, field->m_strTableName, field->m_nType);
        made->m_nKey = field->m_nKey;
        copy->m_pFields->Add(std::move(made));
    }
    return copy;
}

// Appends without looking for a field of the same name. The returned pointer belongs to the
// table's field list and ends with the field, for instance in RemoveField.
CSqlRelatedField* CSqlRelatedTable::AddField(const std::string& name, int16_t type) {
    m_pFields->Add(std::make_unique<CSqlRelatedField>(name, m_strName, type));
    return m_pFields->m_fields.back().get();
}

// Exact match, letter case included; the first of several equal names wins and -1 means none.
// BuildIndex relies on this to turn a partner into a position.
int CSqlRelatedTable::FindFieldIndex(const std::string& name) const {
    for (int i = 0; i < GetFieldCount(); ++i)
        if (GetField(i)->m_strName == name) return i;
    return -1;
}

CSqlRelatedField* CSqlRelatedTable::FindField(const std::string& name) const {
    const int i = FindFieldIndex(name);
    return i < 0 ? nullptr : GetField(i);
}

// Unlike FindField this ignores letter case: with a field "ID", HasField("id") is true while
// FindField("id") gives null.
bool CSqlRelatedTable::HasField(const std::string& name) const {
    for (int i = 0; i < GetFieldCount(); ++i)
        if (EqualNoCase(GetField(i)->m_strName, name)) return true;
    return false;
}

void CRelationsIndex::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << m_nPrimaryTable << m_nPrimaryField << m_nRelatedTable << m_nRelatedField;
    else
        ar >> m_nPrimaryTable >> m_nPrimaryField >> m_nRelatedTable >> m_nRelatedField;
}

CSqlRelatedTableList::~CSqlRelatedTableList() = default;

// The list takes ownership. The tables are held by pointer, so the one returned stays at its
// address when more are added.
CSqlRelatedTable* CSqlRelatedTableList::AddTable(std::unique_ptr<CSqlRelatedTable> table) {
    m_tables.push_back(std::move(table));
    return m_tables.back().get();
}

int CSqlRelatedTableList::FindTableIndex(const std::string& name) const {
    for (int i = 0; i < GetTableCount(); ++i)
        if (GetTable(i)->m_strName == name) return i;
    return -1;
}

CSqlRelatedTable* CSqlRelatedTableList::FindTable(const std::string& name) const {
    const int i = FindTableIndex(name);
    return i < 0 ? nullptr : GetTable(i);
}

// Works in two passes: first the pointers to the field are taken out of every partner list, then
// the field is freed. In the other order the partner lists would hold pointers to freed memory.
// True means a join went with the field, whichever side recorded it; after the erase the caller's
// pointer is no longer valid.
bool CSqlRelatedTableList::RemoveField(CSqlRelatedField* field) {
    bool removedJoin = false;
    for (auto& table : m_tables) {
        for (int i = 0; i < table->GetFieldCount(); ++i) {
            auto& partners = table->GetField(i)->m_partners;
            const auto before = partners.size();
            partners.erase(std::remove(partners.begin(), partners.end(), field), partners.end());
            if (partners.size() != before) removedJoin = true;
        }
    }
    for (auto& table : m_tables) {
        auto& fields = table->m_pFields->m_fields;
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            if (it->get() == field) {
                if (!field->m_partners.empty()) removedJoin = true;
                fields.erase(it);
                return removedJoin;
            }
        }
    }
    return false;
}

// Partners are looked up by table and field name, not by address. A partner that field 2 of table
// 0 holds, being field 0 of table 1, becomes the entry 0, 2, 1, 0. A partner whose table or field
// is not found is left out, so the result can be shorter than the number of joins.
std::vector<CRelationsIndex> CSqlRelatedTableList::BuildIndex() const {
    std::vector<CRelationsIndex> index;
    for (int t = 0; t < GetTableCount(); ++t) {
        const CSqlRelatedTable* table = GetTable(t);
        for (int f = 0; f < table->GetFieldCount(); ++f) {
            for (const CSqlRelatedField* partner : table->GetField(f)->m_partners) {
                const int rt = FindTableIndex(partner->m_strTableName);
                if (rt < 0) continue;
                const int rf = GetTable(rt)->FindFieldIndex(partner->m_strName);
                if (rf < 0) continue;
                index.emplace_back(t, f, rt, rf);
            }
        }
    }
    return index;
}

// Both ends must name an existing table and a field within it. The table is tested before the
// field because GetTable needs a valid position.
bool CSqlRelatedTableList::IsValidIndex(const CRelationsIndex& e) const {
    auto field = [this](int32_t t, int32_t f) {
        return t >= 0 && t < GetTableCount() && f >= 0 && f < GetTable(t)->GetFieldCount();
    };
    return field(e.m_nPrimaryTable, e.m_nPrimaryField) && field(e.m_nRelatedTable, e.m_nRelatedField);
}

// Replaces all joins rather than adding to them. Entries that do not fit the present tables are
// passed over here, whereas Serialize refuses such an entry before it gets this far.
void CSqlRelatedTableList::ApplyIndex(const std::vector<CRelationsIndex>& index) {
    ClearAllJoins();
    for (const auto& e : index) {
        if (!IsValidIndex(e)) continue;
        Join(*GetTable(e.m_nPrimaryTable)->GetField(e.m_nPrimaryField),
             *GetTable(e.m_nRelatedTable)->GetField(e.m_nRelatedField));
    }
}

void CSqlRelatedTableList::ClearAllJoins() {
    for (auto& table : m_tables)
        for (int f = 0; f < table->GetFieldCount(); ++f) table->GetField(f)->m_partners.clear();
}

bool CSqlRelatedTableList::CanJoin(const CSqlRelatedField& candidate, const CSqlRelatedField& primary,
                                   bool namesEqual) const {
    if (namesEqual && candidate.m_strName != primary.m_strName) return false;
    // The candidate is the row and the primary field the column, and the type table is not
    // symmetric: a candidate of type 0 may join a primary of type 4, but a candidate of type 4 may
    // not join a primary of type 0.
    int row = candidate.m_nType;
    int column = primary.m_nType;
    // The first table decides for the whole list whether both codes are mapped before the lookup.
    if (!m_tables.empty() && m_tables.front()->GetTypeKind() == 13) {
        row = m_tables.front()->MapFieldType(row);
        column = m_tables.front()->MapFieldType(column);
    }
    if (!CSqlRelatedTypes::CanJoinTypes(row, column)) return false;
    // At most one join between two tables, in either direction.
    auto joinsTo = [this](const std::string& from, const std::string& to) {
        const CSqlRelatedTable* table = FindTable(from);
        if (!table) return false;
        for (int f = 0; f < table->GetFieldCount(); ++f)
            for (const CSqlRelatedField* p : table->GetField(f)->m_partners)
                if (p->m_strTableName == to) return true;
        return false;
    };
    return !joinsTo(primary.m_strTableName, candidate.m_strTableName) &&
           !joinsTo(candidate.m_strTableName, primary.m_strTableName);
}

// Each field without partners is paired with the first field of another table that has the same
// name, no partners of its own and a type CanJoin accepts. Existing joins are kept, since fields
// that have partners are passed over. CanJoin sees the joins made earlier in this run, so two
// tables sharing several field names get one join, not one for each name.
bool CSqlRelatedTableList::AutoDetectRelations() {
    for (int i = 0; i < GetTableCount(); ++i) {
        CSqlRelatedTable* table = GetTable(i);
        for (int j = 0; j < table->GetFieldCount(); ++j) {
            CSqlRelatedField* field = table->GetField(j);
            if (!field->m_partners.empty()) continue;
            bool joined = false;
            for (int k = 0; k < GetTableCount() && !joined; ++k) {
                if (k == i) continue;
                const CSqlRelatedTable* other = GetTable(k);
                for (int l = 0; l < other->GetFieldCount() && !joined; ++l) {
                    CSqlRelatedField* candidate = other->GetField(l);
                    if (!candidate->m_partners.empty() || candidate->m_strName != field->m_strName) continue;
                    if (!CanJoin(*candidate, *field, true)) continue;
                    Join(*field, *candidate);
                    joined = true;
                }
            }
        }
    }
    return true;
}

bool CSqlRelatedTableList::HasUnjoinedTable() const {
    const int n = GetTableCount();
    // A single table, or none, needs no join.
    if (n < 2) return false;
    const std::vector<CRelationsIndex> index = BuildIndex();
    // A join touches at most two tables, so n tables need at least n / 2 joins, rounded up: five
    // tables with two joins leave at least one out, and the marking below can be skipped.
    if (static_cast<int>(index.size()) < (n + 1) / 2) return true;
    std::vector<bool> seen(static_cast<size_t>(n), false);
    for (const auto& e : index) {
        seen[static_cast<size_t>(e.m_nPrimaryTable)] = true;
        seen[static_cast<size_t>(e.m_nRelatedTable)] = true;
    }
    // Asks only that every table takes part in some join, not that all hang together: four tables
    // joined as 0-1 and 2-3 give false.
    return std::find(seen.begin(), seen.end(), false) != seen.end();
}

bool CSqlRelatedTableList::SetSelectedTables(const std::vector<std::string>& names) {
    std::vector<std::string> remaining = names;
    auto chosen = [&](const std::string& n) {
        return std::find(names.begin(), names.end(), n) != names.end();
    };
    // Joins to tables that are not chosen go first, while all tables still exist and the partners'
    // table names can be read.
    for (int t = 0; t < GetTableCount(); ++t) {
        CSqlRelatedTable* table = GetTable(t);
        for (int f = 0; f < table->GetFieldCount(); ++f)
            std::erase_if(table->GetField(f)->m_partners,
                          [&](const CSqlRelatedField* p) { return !chosen(p->m_strTableName); });
    }
    // Runs backwards so that removing a table does not shift those still to be visited. Each kept
    // table uses up one entry of the remaining names. With tables A, B, C and the names C, D, A,
    // the tables C and A stay, B is removed and D is left to be added.
    for (int t = GetTableCount() - 1; t >= 0; --t) {
        CSqlRelatedTable* table = GetTable(t);
        auto it = std::find(remaining.rbegin(), remaining.rend(), table->GetName());
        if (it != remaining.rend()) {
            // A reverse iterator's base is the element after it, so one step further gives the
            // matched name itself.
            remaining.erase(std::next(it).base());
        } else {
            RemoveTable(table);
        }
    }
    // A name that cannot be added ends the work with false; the removals and additions made before
    // it stay.
    for (const std::string& name : remaining)
        if (!AddTable(name)) return false;
    return true;
}

// Cuts one trailing ";;" and tells whether it was there: "DSN=a;;" becomes "DSN=a" with true,
// while "DSN=a;" is left alone with false.
bool CSqlRelatedTableList::TakeMarker(std::string& text) {
    if (text.size() < 2 || text.compare(text.size() - 2, 2, ";;") != 0) return false;
    text.resize(text.size() - 2);
    return true;
}

namespace {

// One pointer for each thread, so reading on one thread does not see services lent on another.
thread_local const QrServices* t_readServices = nullptr;

}  // namespace

// Remembers the pointer it replaces, so scopes can be nested; they must end in reverse order, and
// on the thread that opened them, for the right one to come back.
CQrRelatedTablesReadScope::CQrRelatedTablesReadScope(const QrServices* services)
    : m_previous(std::exchange(t_readServices, services)) {}

CQrRelatedTablesReadScope::~CQrRelatedTablesReadScope() {
    t_readServices = m_previous;
}

const QrServices* CQrRelatedTablesReadScope::Current() {
    return t_readServices;
}

void CSqlRelatedTableList::SerializeSource(CArchive& ar, const std::string& storable) {
    if (ar.IsStoring()) {
        ar.WriteString(storable + m_strExcludedMarker);
        return;
    }
    // Lent services are set before the file is located and the fields are reloaded; without a
    // scope the list keeps those it has.
    if (const QrServices* lent = CQrRelatedTablesReadScope::Current()) SetServices(lent);
    m_strConnect = ar.ReadString();
    // The marker travels at the end of the connect text, so it must be cut off before the text is
    // used as one. It is kept apart and added again on writing.
    m_strExcludedMarker = TakeMarker(m_strConnect) ? ";;" : "";
    LocateMovedSourceFile(ar.m_pMovedFilePrompt);
    // With the marker present the fields stay as the archive gave them; a reload could bring back
    // fields that were excluded.
    if (m_strExcludedMarker.empty()) ReloadTableFields();
}

// Brings the tables in line with freshly read fields; read[t] belongs to table t, so it needs an
// entry for each table. A null entry leaves its table untouched, an empty list removes the table.
// Going backwards keeps the remaining positions paired when a table is removed.
void CSqlRelatedTableList::ApplyReadFields(const std::vector<std::unique_ptr<CSqlRelatedFieldList>>& read) {
    for (int t = GetTableCount() - 1; t >= 0; --t) {
        CSqlRelatedTable* table = GetTable(t);
        if (!read[static_cast<size_t>(t)]) continue;
        CSqlRelatedFieldList& now = *read[static_cast<size_t>(t)];
        if (now.GetSize() == 0) {
            RemoveTable(table);
            continue;
        }
        std::vector<bool> matched(static_cast<size_t>(now.GetSize()), false);
        for (int f = table->GetFieldCount() - 1; f >= 0; --f) {
            CSqlRelatedField* field = table->GetField(f);
            bool kept = false;
            for (int r = 0; r < now.GetSize() && !kept; ++r) {
                // Name and type must both agree. A field "code" that changed from type 4 to 12 is
                // removed together with its joins and added anew at the end, while a matching
                // field keeps its object and so its joins.
                if (now.GetAt(r)->m_strName == field->m_strName && now.GetAt(r)->m_nType == field->m_nType) {
                    matched[static_cast<size_t>(r)] = true;
                    kept = true;
                }
            }
            if (!kept) RemoveField(field);
        }
        for (int r = 0; r < now.GetSize(); ++r)
            if (!matched[static_cast<size_t>(r)])
                table->AddField(now.GetAt(r)->m_strName, now.GetAt(r)->m_nType);
    }
}

std::unique_ptr<CSqlRelatedTableList> CSqlRelatedTableList::NewEmpty() const {
    return std::unique_ptr<CSqlRelatedTableList>(
        static_cast<CSqlRelatedTableList*>(GetRuntimeClass()->CreateObject()));
}

std::unique_ptr<CSqlRelatedTableList> CSqlRelatedTableList::Clone() const {
    std::unique_ptr<CSqlRelatedTableList> copy = NewEmpty();
    copy->m_strSourceName = m_strSourceName;
    copy->m_strConnect = m_strConnect;
    // Kept so that fields the user excluded stay excluded through a relations edit.
    copy->m_strExcludedMarker = m_strExcludedMarker;
    copy->SetServices(m_pServices);
    for (const auto& table : m_tables) copy->AddTable(table->Clone());
    // Comes after all tables are added: the positions are taken from this list and fit the copy
    // because tables and fields were cloned in the same order.
    copy->ApplyIndex(BuildIndex());
    return copy;
}

void CSqlRelatedTableList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << QrStripPasswords(m_strSourceName);  // a password is asked for again, never written
        ar << static_cast<int32_t>(m_tables.size());
        for (const auto& t : m_tables) ar << static_cast<const CObject*>(t.get());
        // The archive remembers written objects by address: the entries stay alive with the list.
        m_storedIndex.clear();
        for (const auto& e : BuildIndex()) m_storedIndex.push_back(std::make_unique<CRelationsIndex>(e));
        // The joins follow the tables, so that on reading each position can be checked against
        // tables already present.
        ar << static_cast<int32_t>(m_storedIndex.size());
        for (const auto& e : m_storedIndex) ar << static_cast<const CObject*>(e.get());
        return;
    }
    m_tables.clear();
    ar >> m_strSourceName;
    const int32_t tables = ReadPlainCount(ar, 2);
    for (int32_t i = 0; i < tables; ++i) {
        auto* t = static_cast<CSqlRelatedTable*>(ar.ReadOwnedObject(QR_RUNTIME_CLASS(CSqlRelatedTable)));
        if (!t) ar.ThrowArchiveException(CArchiveException::badIndex);
        m_tables.emplace_back(t);
    }
    const int32_t joins = ReadPlainCount(ar, 2);
    std::vector<CRelationsIndex> index;
    for (int32_t i = 0; i < joins; ++i) {
        CRelationsIndex* e = nullptr;
        // Read without the ownership check used for tables, since an entry may come back a second
        // time. It is put into m_loadedIndex before its positions are checked, so it is still
        // freed when that check throws.
        ar >> e;
        if (!e) ar.ThrowArchiveException(CArchiveException::badIndex);
        // Kept until the list goes: the archive may hand the same object out again.
        if (std::none_of(m_loadedIndex.begin(), m_loadedIndex.end(),
                         [e](const auto& p) { return p.get() == e; }))
            m_loadedIndex.emplace_back(e);
        // Positions must name tables and fields of this piece.
        if (!IsValidIndex(*e)) ar.ThrowArchiveException(CArchiveException::badIndex);
        index.push_back(*e);
    }
    // Joins are made only after every entry has passed; a refused entry leaves the tables read but
    // unjoined.
    ApplyIndex(index);
}
