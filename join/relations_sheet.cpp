/*
 * Keeps the joins in two places at once: the partner lists inside the model and this page's own
 * index of table and field positions. The lists shown to the user are computed from the model on
 * each call, and the names picked from them are resolved back into positions, tested by CanAdd and
 * then written to both places. The index refers to tables and fields by number, so it is rebuilt
 * whenever the set of tables changes. The free functions at the end read the model alone and
 * answer the questions asked before tables are dropped or the sheet closes.
 */
#include "join/relations_sheet.h"

#include <algorithm>

#include "common/exceptions.h"
#include "join/join_types.h"

namespace {

// Tables of kind 13 number their field types differently, so these are translated first. Both type
// tests below, the range 6 to 8 and CanJoinTypes, work on the result and not on the raw m_nType.
int MappedType(const CSqlRelatedTable& table, int type) {
    return table.GetTypeKind() == 13 ? table.MapFieldType(type) : type;
}

bool Listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

void CQrRelationsTextView::Reset() {
    m_index.BuildFrom(m_model);
}

std::vector<std::string> CQrRelationsTextView::FillJoins() {
    // Entries already held keep their places and new ones, such as those AutoDetect made, go to
    // the end. Text i therefore belongs to index entry i, the position ChangeJoin and DeleteJoins
    // expect.
    for (const CRelationsIndex& e : m_model.BuildIndex())
        if (!m_index.Contains(e)) m_index.Add(e);
    std::vector<std::string> texts;
    for (int i = 0; i < m_index.GetSize(); ++i) texts.push_back(QrJoinText(m_model, m_index.GetAt(i)));
    return texts;
}

std::vector<std::string> CQrRelationsTextView::PrimaryTables() const {
    std::vector<std::string> names;
    for (int t = 0; t < m_model.GetTableCount(); ++t) names.push_back(m_model.GetTable(t)->GetName());
    return names;
}

std::vector<std::string> CQrRelationsTextView::PrimaryFields(const std::string& primaryTable) const {
    std::vector<std::string> names;
    const CSqlRelatedTable* table = m_model.FindTable(primaryTable);
    if (!table) return names;
    for (int f = 0; f < table->GetFieldCount(); ++f) {
        const CSqlRelatedField* field = table->GetField(f);
        const int type = MappedType(*table, field->m_nType);
        if (type >= 6 && type <= 8) continue;
        names.push_back(field->m_strName);
    }
    return names;
}

std::vector<std::string> CQrRelationsTextView::RelatedTables(const std::string& primaryTable,
                                                             const std::string& keep) const {
    std::vector<std::string> names;
    const CSqlRelatedTable* primary = m_model.FindTable(primaryTable);
    if (!primary) return names;
    // Read from the primary table's own fields alone: a join in which it is the related side does
    // not hide the other table here. CanAdd looks in both directions.
    std::vector<std::string> partnered;
    for (int f = 0; f < primary->GetFieldCount(); ++f)
        for (const CSqlRelatedField* p : primary->GetField(f)->m_partners)
            partnered.push_back(p->m_strTableName);
    for (int t = 0; t < m_model.GetTableCount(); ++t) {
        const std::string& name = m_model.GetTable(t)->GetName();
        if (name == primaryTable) continue;
        if (Listed(partnered, name) && name != keep) continue;
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> CQrRelationsTextView::RelatedFields(const std::string& primaryTable,
                                                             const std::string& primaryField,
                                                             const std::string& relatedTable) const {
    std::vector<std::string> names;
    const CSqlRelatedTable* primary = m_model.FindTable(primaryTable);
    const CSqlRelatedTable* related = m_model.FindTable(relatedTable);
    if (!primary || !related) return names;
    const CSqlRelatedField* field = primary->FindField(primaryField);
    if (!field) return names;
    const int first = MappedType(*primary, field->m_nType);
    for (int f = 0; f < related->GetFieldCount(); ++f) {
        const CSqlRelatedField* candidate = related->GetField(f);
        if (CSqlRelatedTypes::CanJoinTypes(first, MappedType(*related, candidate->m_nType)))
            names.push_back(candidate->m_strName);
    }
    return names;
}

bool CQrRelationsTextView::CanAdd(const std::string& pt, const std::string& pf, const std::string& rt,
                                  const std::string& rf) const {
    // An unknown name gives an entry of -1 values, which IsValidIndex turns down before the
    // positions are used. A table cannot be joined to itself, and a second field pair between two
    // tables already joined is refused too.
    const CRelationsIndex e = QrRelationsIndexFromNames(m_model, pt, pf, rt, rf);
    if (!m_model.IsValidIndex(e) || e.m_nPrimaryTable == e.m_nRelatedTable) return false;
    return !m_index.JoinsTables(e.m_nPrimaryTable, e.m_nRelatedTable);
}

CSqlRelatedField* CQrRelationsTextView::Field(const std::string& table, const std::string& field) const {
    const CSqlRelatedTable* t = m_model.FindTable(table);
    return t ? t->FindField(field) : nullptr;
}

// Partners are compared by address, not by name. One occurrence goes at most, and a partner that
// is not there leaves the list as it was.
void CQrRelationsTextView::RemoveFirstPartner(CSqlRelatedField& primary, const CSqlRelatedField* related) {
    auto it = std::find(primary.m_partners.begin(), primary.m_partners.end(), related);
    if (it != primary.m_partners.end()) primary.m_partners.erase(it);
}

bool CQrRelationsTextView::AddJoin(const std::string& pt, const std::string& pf, const std::string& rt,
                                   const std::string& rf) {
    if (!CanAdd(pt, pf, rt, rf)) return false;
    m_index.Add(QrRelationsIndexFromNames(m_model, pt, pf, rt, rf));
    // Field may return null, and the dereference relies on CanAdd having resolved the same four
    // names just before.
    CSqlRelatedTableList::Join(*Field(pt, pf), *Field(rt, rf));
    return true;
}

bool CQrRelationsTextView::ChangeJoin(int selected, const std::string& pt, const std::string& pf,
                                      const std::string& rt, const std::string& rf) {
    // CanAdd runs while the old entry is still in the index, so the new names must join two tables
    // that no entry joins yet, the selected one included.
    if (selected < 0 || selected >= m_index.GetSize() || !CanAdd(pt, pf, rt, rf)) return false;
    const CRelationsIndex old = m_index.GetAt(selected);
    // An entry outside the model has no partner to take back; then only the index entry is
    // replaced.
    if (m_model.IsValidIndex(old)) {
        CSqlRelatedField* oldPrimary = m_model.GetTable(old.m_nPrimaryTable)->GetField(old.m_nPrimaryField);
        RemoveFirstPartner(*oldPrimary, m_model.GetTable(old.m_nRelatedTable)->GetField(old.m_nRelatedField));
    }
    m_index.ReplaceAt(selected, QrRelationsIndexFromNames(m_model, pt, pf, rt, rf));
    CSqlRelatedTableList::Join(*Field(pt, pf), *Field(rt, rf));
    return true;
}

// Takes a copy, so sorting leaves the caller's vector alone. For {3, 1, 3} the list becomes {1,
// 3}, and entry 3 goes before entry 1. In rising order, removing 1 would move entry 3 to place 2,
// and a duplicate would delete the neighbour that had moved up.
void CQrRelationsTextView::DeleteJoins(std::vector<int> selected) {
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        if (*it < 0 || *it >= m_index.GetSize()) continue;
        const CRelationsIndex e = m_index.GetAt(*it);
        if (m_model.IsValidIndex(e))
            RemoveFirstPartner(*m_model.GetTable(e.m_nPrimaryTable)->GetField(e.m_nPrimaryField),
                               m_model.GetTable(e.m_nRelatedTable)->GetField(e.m_nRelatedField));
        m_index.RemoveAt(*it);
    }
}

bool CQrRelationsTextView::SetTables(const std::vector<std::string>& names) {
    const bool ok = m_model.SetSelectedTables(names);
    // Done whether or not the model reports success, as old positions may no longer name the same
    // tables.
    m_index.BuildFrom(m_model);
    return ok;
}

// A join is stored with its primary field, so one pass cannot find both cases. The first looks for
// partners held by the tables left out, the second for partners of chosen tables that point to one
// left out. Names the model does not know are passed over.
bool QrTablesChoiceDropsJoins(const CSqlRelatedTableList& model, const std::vector<std::string>& notChosen,
                              const std::vector<std::string>& chosen) {
    for (const std::string& name : notChosen) {
        const CSqlRelatedTable* table = model.FindTable(name);
        if (!table) continue;
        for (int f = 0; f < table->GetFieldCount(); ++f)
            if (!table->GetField(f)->m_partners.empty()) return true;
    }
    for (const std::string& name : chosen) {
        const CSqlRelatedTable* table = model.FindTable(name);
        if (!table) continue;
        for (int f = 0; f < table->GetFieldCount(); ++f)
            for (const CSqlRelatedField* p : table->GetField(f)->m_partners)
                if (Listed(notChosen, p->m_strTableName)) return true;
    }
    return false;
}

bool QrRelationsSheetMayClose(const CSqlRelatedTableList& model, const std::function<bool()>& confirm) {
    // The question is put only when some table is unjoined; `confirm` must then hold a callable,
    // since calling an empty std::function throws.
    return !model.HasUnjoinedTable() || confirm();
}

// Builds the query just to see whether it throws; the text and the count are thrown away.
// Exceptions other than CDBException pass through to the caller.
std::string QrRefusedNameMessage(const CSqlRelatedTableList& model) {
    try {
        std::string count;
        model.BuildJoinQuery(&count);
    } catch (const CDBException& e) {
        return e.m_strError;
    }
    return {};
}
