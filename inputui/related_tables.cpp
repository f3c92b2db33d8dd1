/*
 * Holds the chosen tables, their fields and the joins between fields, and moves them in and out of
 * an archive. In memory a join is a plain pointer in a field's m_partners; in the archive it is
 * four positions, so Serialize uses BuildIndex to store and ApplyIndex to load. The list owns its
 * tables, a table owns its field list and that owns the fields, so the partner pointers must be
 * cleared before the field they point to is destroyed.
 */
#include "inputui/related_tables.h"

#include <algorithm>
#include <cctype>

#include "common/archive.h"
#include "common/exceptions.h"
#include "input/input_result.h"

QR_IMPLEMENT_SERIAL(CSqlRelatedField, CObject, 1)
QR_IMPLEMENT_SERIAL(CSqlRelatedFieldList, CObject, 1)
QR_IMPLEMENT_SERIAL(CSqlRelatedTable, CObject, 1)
QR_IMPLEMENT_SERIAL(CRelationsIndex, CObject, 1)
QR_IMPLEMENT_SERIAL(CSqlRelatedTableList, CObject, 1)

namespace {

// Reads the number of entries that follow and refuses a negative one. The count and the fewest
// bytes an entry can take go to CheckBytesAvailable before a caller starts to loop on the count.
int32_t ReadPlainCount(CArchive& ar, uint64_t minBytes) {
    int32_t n = 0;
    ar >> n;
    if (n < 0) ar.ThrowArchiveException(CArchiveException::badIndex);
    ar.CheckBytesAvailable(static_cast<uint64_t>(n), minBytes);
    return n;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal takes no end for b and would read past a
    // shorter one. The casts are needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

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
        // A null entry is refused, as the loops over the fields use each pointer without a test.
        if (!f) ar.ThrowArchiveException(CArchiveException::badIndex);
        m_fields.emplace_back(f);
    }
}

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
    // Owned here: another table's list named again is refused, never owned twice.
    auto* list = static_cast<CSqlRelatedFieldList*>(ar.ReadOwnedObject(QR_RUNTIME_CLASS(CSqlRelatedFieldList)));
    // A null list in the archive becomes an empty one, so AddField still has a list to add to.
    m_pFields.reset(list ? list : new CSqlRelatedFieldList);
}

// The list owns the new field; the returned pointer stays valid as more fields are added, because
// the vector moves the unique_ptrs and not the fields. The table's name is passed along because
// BuildIndex finds a partner's table through the field's m_strTableName.
CSqlRelatedField* CSqlRelatedTable::AddField(const std::string& name, int16_t type) {
    m_pFields->Add(std::make_unique<CSqlRelatedField>(name, m_strName, type));
    return m_pFields->m_fields.back().get();
}

// Compares the exact spelling and answers the first match, or -1.
int CSqlRelatedTable::FindFieldIndex(const std::string& name) const {
    for (int i = 0; i < GetFieldCount(); ++i)
        if (GetField(i)->m_strName == name) return i;
    return -1;
}

CSqlRelatedField* CSqlRelatedTable::FindField(const std::string& name) const {
    const int i = FindFieldIndex(name);
    return i < 0 ? nullptr : GetField(i);
}

// Ignores case, unlike FindFieldIndex: for a field named Id, HasField("ID") is true while
// FindField("ID") gives null.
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

// Takes ownership; the returned pointer stays valid while the table is in the list, even when the
// vector grows.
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

// First takes the field out of every partner list, since those plain pointers would dangle once
// the field is destroyed, and only then removes it from its table. Answers whether a join was
// lost, whichever of the two fields recorded it; a field that no table holds answers false.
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
                // Must come before the erase, which destroys the field. The return right after it
                // also matters, as the erase invalidates the iterator.
                if (!field->m_partners.empty()) removedJoin = true;
                fields.erase(it);
                return removedJoin;
            }
        }
    }
    return false;
}

// Writes each partner pointer as table, field, related table and related field positions. If field
// 2 of table 0 points to field 0 of table 1, the entry is 0, 2, 1, 0; if that field points back,
// 1, 0, 0, 2 follows. Partners are looked up by name, so the first table or field of that name
// counts.
std::vector<CRelationsIndex> CSqlRelatedTableList::BuildIndex() const {
    std::vector<CRelationsIndex> index;
    for (int t = 0; t < GetTableCount(); ++t) {
        const CSqlRelatedTable* table = GetTable(t);
        for (int f = 0; f < table->GetFieldCount(); ++f) {
            for (const CSqlRelatedField* partner : table->GetField(f)->m_partners) {
                const int rt = FindTableIndex(partner->m_strTableName);
                // A partner whose table or field is no longer found by name is left out of the
                // index.
                if (rt < 0) continue;
                const int rf = GetTable(rt)->FindFieldIndex(partner->m_strName);
                if (rf < 0) continue;
                index.emplace_back(t, f, rt, rf);
            }
        }
    }
    return index;
}

// Replaces the joins instead of adding to them: all partner lists are emptied first. The positions
// can come from an archive, so an entry outside the tables or fields is skipped and the others
// still apply.
void CSqlRelatedTableList::ApplyIndex(const std::vector<CRelationsIndex>& index) {
    for (auto& table : m_tables)
        for (int f = 0; f < table->GetFieldCount(); ++f) table->GetField(f)->m_partners.clear();
    for (const auto& e : index) {
        if (e.m_nPrimaryTable < 0 || e.m_nPrimaryTable >= GetTableCount() || e.m_nRelatedTable < 0 ||
            e.m_nRelatedTable >= GetTableCount())
            continue;
        // The table positions had to be checked before this, because the limits for the field
        // positions come from these two tables.
        CSqlRelatedTable* pt = GetTable(e.m_nPrimaryTable);
        CSqlRelatedTable* rt = GetTable(e.m_nRelatedTable);
        if (e.m_nPrimaryField < 0 || e.m_nPrimaryField >= pt->GetFieldCount() || e.m_nRelatedField < 0 ||
            e.m_nRelatedField >= rt->GetFieldCount())
            continue;
        Join(*pt->GetField(e.m_nPrimaryField), *rt->GetField(e.m_nRelatedField));
    }
}

// The archive holds the source name, the tables and then the joins. The joins come last because
// ApplyIndex needs the loaded tables to turn positions back into fields.
void CSqlRelatedTableList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << QrStripPasswords(m_strSourceName);  // a password is asked for again, never written
        ar << static_cast<int32_t>(m_tables.size());
        for (const auto& t : m_tables) ar << static_cast<const CObject*>(t.get());
        // The archive remembers written objects by address: the entries stay alive with the list.
        m_storedIndex.clear();
        for (const auto& e : BuildIndex()) m_storedIndex.push_back(std::make_unique<CRelationsIndex>(e));
        // Counts the entries really built, which can be fewer than the partner pointers.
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
        // Read with >> and not with ReadOwnedObject, so an entry named twice is accepted: each
        // mention adds a copy to index, while the object itself gets a single owner in
        // m_loadedIndex.
        ar >> e;
        if (!e) ar.ThrowArchiveException(CArchiveException::badIndex);
        index.push_back(*e);
        // Kept until the list goes: the archive may hand the same object out again.
        if (std::none_of(m_loadedIndex.begin(), m_loadedIndex.end(),
                         [e](const auto& p) { return p.get() == e; }))
            m_loadedIndex.emplace_back(e);
    }
    ApplyIndex(index);
}
