// The SELECT text of a joined-table model.
//
// For each table in order: its name is split into table and owner ("table :: [owner]"); the FROM list
// gets Q(owner) "." Q(table) (or Q(table)); a column is referred to by Q(owner) "." ref Q(field) with an
// owner, by ref Q(field) when several tables are chosen, else by Q(field) alone, where ref is Q(table)
// with its first "." replaced by "#", followed by ".". A field with join partners is not selected: it
// gives one "column = partner column" item per partner in WHERE, joined by " AND ". The reading SELECT of
// a SQLite source takes its columns of floating-point numbers through QrSqliteNumberItem instead.
#include <string>
#include <vector>

#include "join/related_tables.h"
#include "join/sql_names.h"

namespace {

struct QuotedTable {
    std::string from;       // the FROM item
    std::string reference;  // the column prefix with owner (may be empty for a lone table)
};

QuotedTable QuoteTable(const std::string& name, const std::string& prefix, const std::string& suffix,
                       bool qualify) {
    std::string table, owner;
    QrSplitOwnerName(name, table, owner);
    const std::string quoted = QrQuoteIdentifier(table, prefix, suffix);
    std::string ref = quoted;
    const size_t point = ref.find('.');
    if (point != std::string::npos) ref[point] = '#';
    ref += ".";
    QuotedTable q;
    if (!owner.empty()) {
        const std::string o = QrQuoteIdentifier(owner, prefix, suffix) + ".";
        q.from = o + quoted;
        q.reference = o + ref;
    } else {
        q.from = quoted;
        q.reference = qualify ? ref : std::string();
    }
    return q;
}

}  // namespace

std::string CSqlRelatedTableList::BuildJoinQuery(std::string* countSql) const {
    return JoinQuery(countSql, false);
}

std::vector<std::string> CSqlRelatedTableList::SelectedColumns() const {
    std::vector<std::string> columns;
    for (const auto& table : m_tables) {
        const QuotedTable q =
            QuoteTable(table->GetName(), m_strQuotePrefix, m_strQuoteSuffix, m_tables.size() > 1);
        for (int i = 0; i < table->GetFieldCount(); ++i)
            if (table->GetField(i)->m_partners.empty())
                columns.push_back(q.reference + QrQuoteIdentifier(table->GetField(i)->m_strName,
                                                                  m_strQuotePrefix, m_strQuoteSuffix));
    }
    return columns;
}

std::string CSqlRelatedTableList::BuildReadingQuery(std::string* countSql) const {
    std::string text = m_bSqliteNumbers ? JoinQuery(countSql, true) : BuildJoinQuery(countSql);
    return text.empty() ? text : text + ReadingOrder();
}

std::string CSqlRelatedTableList::ReadingOrder() const {
    std::string order;
    for (const auto& table : m_tables) {
        const auto keys = m_readingKeys.find(table->GetName());
        if (keys == m_readingKeys.end() || keys->second.empty()) return {};
        // Always through the table: a key column is never read as an item of the select list that bears
        // its name. A lone table without owner is named as FROM names it.
        std::string name, owner;
        QrSplitOwnerName(table->GetName(), name, owner);
        const std::string reference =
            m_tables.size() == 1 && owner.empty()
                ? QrQuoteIdentifier(name, m_strQuotePrefix, m_strQuoteSuffix) + "."
                : QuoteTable(table->GetName(), m_strQuotePrefix, m_strQuoteSuffix, true).reference;
        for (const std::string& key : keys->second)
            order += (order.empty() ? " ORDER BY " : ",") + reference +
                     QrQuoteIdentifier(key, m_strQuotePrefix, m_strQuoteSuffix);
    }
    return order;
}

std::string CSqlRelatedTableList::JoinQuery(std::string* countSql, bool sqliteNumbers) const {
    // ODBC's SQL types FLOAT, REAL and DOUBLE.
    const auto floating = [](int16_t type) { return type == 6 || type == 7 || type == 8; };
    if (m_tables.empty()) return {};
    const std::string& pre = m_strQuotePrefix;
    const std::string& suf = m_strQuoteSuffix;
    const bool several = m_tables.size() > 1;
    std::string select, from, where;
    for (const auto& table : m_tables) {
        if (!from.empty()) from += ",";
        const QuotedTable q = QuoteTable(table->GetName(), pre, suf, several);
        from += q.from;
        for (int i = 0; i < table->GetFieldCount(); ++i) {
            const CSqlRelatedField* field = table->GetField(i);
            const std::string column = q.reference + QrQuoteIdentifier(field->m_strName, pre, suf);
            if (field->m_partners.empty()) {
                if (!select.empty()) select += ",";
                std::string item;
                if (sqliteNumbers && floating(field->m_nType))
                    item = QrSqliteNumberItem(column, QrQuoteIdentifier(field->m_strName, pre, suf));
                select += item.empty() ? column : item;
                continue;
            }
            for (const CSqlRelatedField* partner : field->m_partners) {
                // A partner whose table left the model joins nothing.
                if (FindTableIndex(partner->m_strTableName) < 0) continue;
                if (!where.empty()) where += " AND ";
                where += column + " = " + QuoteTable(partner->m_strTableName, pre, suf, true).reference +
                         QrQuoteIdentifier(partner->m_strName, pre, suf);
            }
        }
    }
    // Nothing to select: no statement at all rather than "SELECT  FROM".
    if (select.empty()) return {};
    std::string text = "SELECT " + select + " FROM " + from;
    if (!where.empty()) text += " WHERE " + where;
    if (countSql) {
        if (!countSql->empty())
            *countSql = "SELECT " + *countSql + " FROM " + from;
        else
            *countSql += "SELECT COUNT(*) FROM " + from;
        if (!where.empty()) *countSql += " WHERE " + where;
    }
    return text;
}

bool CSqlRelatedTableList::RemoveTable(const CSqlRelatedTable* table) {
    const int index = FindTableIndex(table->GetName());
    if (index < 0) return false;
    const std::string name = m_tables[static_cast<size_t>(index)]->GetName();
    bool removedJoin = false;
    for (int t = 0; t < GetTableCount(); ++t) {
        CSqlRelatedTable* other = GetTable(t);
        for (int f = 0; f < other->GetFieldCount(); ++f) {
            auto& partners = other->GetField(f)->m_partners;
            const size_t before = partners.size();
            std::erase_if(partners, [&](const CSqlRelatedField* p) { return p->m_strTableName == name; });
            if (partners.size() != before) removedJoin = true;
        }
    }
    m_tables.erase(m_tables.begin() + index);
    return removedJoin;
}
