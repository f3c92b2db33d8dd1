#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/archive.h"
#include "common/exceptions.h"
#include "database/odbc/related_tables_odbc.h"
#include "database/oledb/related_tables_oledb.h"
#include "join/join_types.h"
#include "join/related_tables.h"
#include "tests/support/archive_objects.h"

namespace {

// Tables named T1..Tn, each with the given (name, type) fields.
void AddTables(CSqlRelatedTableList& list, int n,
               const std::vector<std::pair<std::string, int16_t>>& fields) {
    for (int t = 1; t <= n; ++t) {
        auto* table = list.AddTable(std::make_unique<CSqlRelatedTable>("T" + std::to_string(t)));
        for (const auto& [name, type] : fields) table->AddField(name, type);
    }
}

void JoinFirstFields(CSqlRelatedTableList& list, int from, int to) {
    CSqlRelatedTableList::Join(*list.GetTable(from)->GetField(0), *list.GetTable(to)->GetField(0));
}

using qrtest::LoadedObject;
using qrtest::StoredObject;

int ArchiveCause(const std::vector<uint8_t>& bytes) {
    try {
        LoadedObject(bytes);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return -1;
}

TEST(JoinTypes, PairsFollowTheTableWithTheFirstTypeAsRow) {
    const std::tuple<int, int, bool> cases[] = {
        {0, 4, true},    {4, 0, false},   {4, 2, false},  {2, 2, true},  {3, 2, false},   {3, 3, true},
        {9, 11, true},   {11, 10, true},  {8, 8, false},  {6, 7, false}, {-2, -2, false}, {-7, 5, true},
        {-6, 5, true},   {-5, 4, true},   {12, -1, true}, {1, 12, true}, {1, 9, false},   {0, 6, false},
        {0, -3, false},  {0, 0, true},    {-9, 12, true}, {-8, 1, true}, {12, -10, true}, {-9, 4, false},
        {13, 13, false}, {-11, 1, false}, {4, 99, false},
    };
    for (const auto& [first, second, allowed] : cases)
        EXPECT_EQ(CSqlRelatedTypes::CanJoinTypes(first, second), allowed) << first << ", " << second;
    const std::pair<int, int16_t> categories[] = {{0, -4},  {1, -7}, {5, 8}, {9, 1},
                                                  {10, -5}, {11, 0}, {-1, 0}};
    for (const auto& [category, type] : categories) EXPECT_EQ(QrOleDbCategoryToSqlType(category), type);
}

TEST(JoinModel, UnjoinedTablesAreFoundByJoinCountAndCoverage) {
    struct Case {
        int tables;
        std::vector<std::pair<int, int>> joins;
        bool unjoined;
    };
    const Case cases[] = {
        {1, {}, false},      {2, {{0, 1}}, false},         {2, {}, true},
        {3, {{0, 1}}, true}, {4, {{0, 1}, {2, 3}}, false}, {4, {{0, 1}, {1, 0}}, true},
    };
    for (const Case& c : cases) {
        CSqlRelatedTableList list;
        AddTables(list, c.tables, {{"ID", 4}});
        for (const auto& [from, to] : c.joins) JoinFirstFields(list, from, to);
        EXPECT_EQ(list.HasUnjoinedTable(), c.unjoined)
            << c.tables << " tables, " << c.joins.size() << " joins";
    }
}

TEST(JoinModel, DetectionChainsEqualNamesOnceAndOnlyOverJoinableTypes) {
    CSqlRelatedTableList list;
    AddTables(list, 3, {{"ID", 4}, {"Amount", 8}, {"Code", 12}});
    list.GetTable(2)->GetField(2)->m_nType = 9;  // T3.Code is a date: no join with a text
    EXPECT_TRUE(list.AutoDetectRelations());
    // T1.Code and T2.Code would be a second join between T1 and T2; T2.ID, a partner already, is still the
    // primary side of the join to T3.
    const std::string text = list.BuildJoinQuery(nullptr);
    EXPECT_EQ(
        text,
        "SELECT T1.Amount,T1.Code,T2.Amount,T2.Code,T3.ID,T3.Amount,T3.Code FROM T1,T2,T3 WHERE T1.ID = "
        "T2.ID AND T2.ID = T3.ID");
    EXPECT_EQ(list.GetTable(0)->GetField(0)->GetMarker(), 1);
    EXPECT_EQ(list.GetTable(1)->GetField(0)->GetMarker(), 1);
    EXPECT_EQ(list.GetTable(2)->GetField(0)->GetMarker(), 0);
    list.AutoDetectRelations();
    EXPECT_EQ(list.BuildJoinQuery(nullptr), text);

    // A second join between two joined tables is refused in either direction.
    const CSqlRelatedField& t1Code = *list.GetTable(0)->GetField(2);
    const CSqlRelatedField& t2Code = *list.GetTable(1)->GetField(2);
    EXPECT_FALSE(list.CanJoin(t2Code, t1Code, true));
    EXPECT_FALSE(list.CanJoin(t1Code, t2Code, false));
    list.ClearAllJoins();
    EXPECT_TRUE(list.CanJoin(t2Code, t1Code, true));
    EXPECT_FALSE(list.CanJoin(*list.GetTable(1)->GetField(0), t1Code, true));   // names differ
    EXPECT_FALSE(list.CanJoin(*list.GetTable(2)->GetField(2), t1Code, false));  // date with text
}

TEST(JoinModel, AnEmptySelectListGivesNoStatement) {
    CSqlRelatedTableList list;
    AddTables(list, 2, {{"ID", 4}});
    JoinFirstFields(list, 0, 1);
    JoinFirstFields(list, 1, 0);
    std::string count = "keep";
    EXPECT_EQ(list.BuildJoinQuery(&count), "");
    EXPECT_EQ(count, "keep");
}

TEST(JoinModel, ACloneKeepsClassTablesJoinsAndMarkerButNotQuotes) {
    COdbcRelatedTableList list;
    list.m_strSourceName = "S";
    list.m_strConnect = "DSN=S;";
    list.m_strExcludedMarker = ";;";
    list.m_strQuotePrefix = list.m_strQuoteSuffix = "\"";
    AddTables(list, 2, {{"ID", 4}, {"Name", 12}});
    list.GetTable(0)->GetField(0)->m_nKey = 1;
    JoinFirstFields(list, 0, 1);
    const std::unique_ptr<CSqlRelatedTableList> copy = list.Clone();
    ASSERT_NE(dynamic_cast<COdbcRelatedTableList*>(copy.get()), nullptr);
    EXPECT_EQ(copy->m_strSourceName, "S");
    EXPECT_EQ(copy->GetSourceString(), "DSN=S;");
    EXPECT_EQ(copy->m_strExcludedMarker, ";;");
    EXPECT_EQ(copy->m_strQuotePrefix, "");
    EXPECT_EQ(copy->m_strQuoteSuffix, "");
    EXPECT_EQ(copy->GetTable(0)->GetField(0)->m_nKey, 1);
    // The copy's joins point into the copy.
    ASSERT_EQ(copy->GetTable(0)->GetField(0)->m_partners.size(), 1u);
    EXPECT_EQ(copy->GetTable(0)->GetField(0)->m_partners[0], copy->GetTable(1)->GetField(0));
    list.m_strQuotePrefix = list.m_strQuoteSuffix = "";
    EXPECT_EQ(copy->BuildJoinQuery(nullptr), list.BuildJoinQuery(nullptr));
    EXPECT_EQ(StoredObject(*copy), StoredObject(list));
}

// An ODBC list: source "S", table "T" with a (4, key 1) and b (12), the given joins, connect "DSN=S;".
COdbcRelatedTableList& MakeOdbcList(COdbcRelatedTableList& list) {
    list.m_strSourceName = "S";
    list.m_strConnect = "DSN=S;";
    list.m_strExcludedMarker = ";;";
    auto* t = list.CSqlRelatedTableList::AddTable(std::make_unique<CSqlRelatedTable>("T"));
    t->AddField("a", 4)->m_nKey = 1;
    t->AddField("b", 12);
    return list;
}

TEST(JoinModel, TheOdbcPieceIsWrittenByteForByteAndReadsBack) {
    COdbcRelatedTableList list;
    const std::vector<uint8_t> bytes = StoredObject(MakeOdbcList(list));
    std::vector<uint8_t> expected;
    auto add = [&](std::initializer_list<uint8_t> b) { expected.insert(expected.end(), b); };
    auto text = [&](const std::string& s) { expected.insert(expected.end(), s.begin(), s.end()); };
    add({0xFF, 0xFF, 0x01, 0x00, 0x15, 0x00});
    text("COdbcRelatedTableList");
    add({0x01, 'S', 0x01, 0, 0, 0, 0xFF, 0xFF, 0x01, 0x00, 0x10, 0x00});
    text("CSqlRelatedTable");
    add({0x01, 'T', 0xFF, 0xFF, 0x01, 0x00, 0x14, 0x00});
    text("CSqlRelatedFieldList");
    add({0x02, 0, 0, 0, 0xFF, 0xFF, 0x01, 0x00, 0x10, 0x00});
    text("CSqlRelatedField");
    add({0x01, 'a', 0x01, 'T',  0x04, 0x00, 0x01, 0x00, 0x07, 0x80, 0x01, 'b',
         0x01, 'T', 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08});
    text("DSN=S;;;");
    EXPECT_EQ(bytes.size(), 140u);
    EXPECT_EQ(bytes, expected);

    // With the marker the source is not asked: the piece reads back as it was and writes the same bytes.
    const std::unique_ptr<CObject> back = LoadedObject(bytes);
    auto* odbc = dynamic_cast<COdbcRelatedTableList*>(back.get());
    ASSERT_NE(odbc, nullptr);
    EXPECT_EQ(odbc->GetSourceString(), "DSN=S;");
    EXPECT_EQ(odbc->m_strExcludedMarker, ";;");
    EXPECT_EQ(StoredObject(*odbc), bytes);
}

TEST(JoinModel, DamagedJoinPositionsAndFieldListsRaiseBadIndex) {
    // Two tables so that a join can be written, then its positions pushed out of range in the bytes.
    COdbcRelatedTableList list;
    MakeOdbcList(list);
    auto* u = list.CSqlRelatedTableList::AddTable(std::make_unique<CSqlRelatedTable>("U"));
    CSqlRelatedTableList::Join(*list.GetTable(0)->GetField(0), *u->AddField("a", 4));
    const std::vector<uint8_t> good = StoredObject(list);
    const std::string marker = "CRelationsIndex";
    const auto at = std::search(good.begin(), good.end(), marker.begin(), marker.end());
    ASSERT_NE(at, good.end());
    const size_t positions = static_cast<size_t>(at - good.begin()) + marker.size();
    ASSERT_NE(LoadedObject(good), nullptr);
    // Each of the four positions in turn: past the end, and negative.
    for (size_t k = 0; k < 4; ++k) {
        for (uint8_t value : {uint8_t{2}, uint8_t{0xFF}}) {
            std::vector<uint8_t> bad = good;
            for (size_t b = 0; b < 4; ++b) bad[positions + 4 * k + b] = b == 0 || value == 0xFF ? value : 0;
            EXPECT_EQ(ArchiveCause(bad), CArchiveException::badIndex)
                << "position " << k << " = " << int(value);
        }
    }

    // A table whose field list is not a field list: the failure is passed on.
    std::vector<uint8_t> noList = StoredObject(list);
    const std::string fieldList = "CSqlRelatedFieldList";
    const auto l = std::search(noList.begin(), noList.end(), fieldList.begin(), fieldList.end());
    ASSERT_NE(l, noList.end());
    // A null object (0x0000) where the first table's field list stands.
    const size_t tag = static_cast<size_t>(l - noList.begin()) - 6;
    noList.erase(noList.begin() + static_cast<std::ptrdiff_t>(tag),
                 noList.begin() + static_cast<std::ptrdiff_t>(tag + 6 + fieldList.size()));
    noList.insert(noList.begin() + static_cast<std::ptrdiff_t>(tag), {0x00, 0x00});
    EXPECT_THROW(LoadedObject(noList), CArchiveException);
}

TEST(JoinModel, ProviderTablesCompareMappedCategoriesAndKeepTheirNames) {
    COleDbRelatedTableList list("book");
    for (const char* name : {"A$", "B$"}) {
        auto table = std::make_unique<COleDbRelatedTable>(name);
        table->m_strOleDbName = name;
        table->m_strOleDbSchema = "entry";
        table->AddField("ID", 6);     // long -> integer
        table->AddField("Price", 5);  // double: joins nothing
        table->AddField("Code", 9);   // text
        list.CSqlRelatedTableList::AddTable(std::move(table));
    }
    list.GetTable(1)->GetField(0)->m_nType = 7;  // short -> smallint: joins an integer
    // Unmapped, short (7) and long (6) would compare as the floating-point types 7 and 6.
    list.AutoDetectRelations();
    EXPECT_EQ(list.GetTable(0)->GetField(0)->GetMarker(), 1);
    EXPECT_EQ(list.GetTable(0)->GetField(1)->GetMarker(), 0);
    // A text column never joins a long one.
    EXPECT_FALSE(list.CanJoin(*list.GetTable(1)->GetField(2), *list.GetTable(0)->GetField(0), false));

    const std::unique_ptr<CSqlRelatedTableList> copy = list.Clone();
    const auto* table = dynamic_cast<const COleDbRelatedTable*>(copy->GetTable(1));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetOleDbName(), "B$");
    EXPECT_EQ(table->GetOleDbListEntry(), "entry");
    // The piece names the provider table class and reads back as it was written (no connect string: the
    // model is re-read only from a source it can open).
    list.m_strExcludedMarker = ";;";
    const std::vector<uint8_t> bytes = StoredObject(list);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("COleDbRelatedTable"), std::string::npos);
    const std::unique_ptr<CObject> back = LoadedObject(bytes);
    ASSERT_NE(dynamic_cast<COleDbRelatedTableList*>(back.get()), nullptr);
    EXPECT_EQ(StoredObject(*back), bytes);
}

}  // namespace
