#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/exceptions.h"
#include "inputui/related_tables.h"
#include "inputui/related_tables_odbc.h"

namespace {

// Orders (OrderID, CustID joined to Customers.CustID) and Customers (CustID, Name).
void AddOrdersAndCustomers(CSqlRelatedTableList& list) {
    auto* orders = list.AddTable(std::make_unique<CSqlRelatedTable>("Orders"));
    orders->AddField("OrderID", 4);
    auto* custId = orders->AddField("CustID", 4);
    auto* customers = list.AddTable(std::make_unique<CSqlRelatedTable>("Customers"));
    auto* theirs = customers->AddField("CustID", 4);
    customers->AddField("Name", 12);
    CSqlRelatedTableList::Join(*custId, *theirs);
}

TEST(OdbcJoinQuery, SelectAndCountTexts) {
    CSqlRelatedTableList list;
    std::string untouched = "keep";
    EXPECT_EQ(list.BuildJoinQuery(&untouched), "");
    EXPECT_EQ(untouched, "keep");

    AddOrdersAndCustomers(list);
    std::string count;
    EXPECT_EQ(
        list.BuildJoinQuery(&count),
        "SELECT Orders.OrderID,Customers.CustID,Customers.Name FROM Orders,Customers WHERE Orders.CustID = "
        "Customers.CustID");
    EXPECT_EQ(count, "SELECT COUNT(*) FROM Orders,Customers WHERE Orders.CustID = Customers.CustID");
    std::string columns = "X";
    list.BuildJoinQuery(&columns);
    EXPECT_EQ(columns, "SELECT X FROM Orders,Customers WHERE Orders.CustID = Customers.CustID");
}

TEST(OdbcJoinQuery, OwnersPointsAndQuotesInsideNames) {
    CSqlRelatedTableList list;
    list.m_strQuotePrefix = list.m_strQuoteSuffix = "\"";
    auto* sales = list.AddTable(std::make_unique<CSqlRelatedTable>("Sales :: [dbo]"));
    auto* id = sales->AddField("ID", 4);
    sales->AddField("Region", 12);
    auto* data = list.AddTable(std::make_unique<CSqlRelatedTable>("data.txt"));
    auto* dataId = data->AddField("ID", 4);
    data->AddField("No\"te", 12);
    CSqlRelatedTableList::Join(*id, *dataId);
    EXPECT_EQ(list.BuildJoinQuery(nullptr),
              "SELECT \"dbo\".\"Sales\".\"Region\",\"data#txt\".\"ID\",\"data#txt\".\"No\"\"te\" FROM "
              "\"dbo\".\"Sales\",\"data.txt\" WHERE \"dbo\".\"Sales\".\"ID\" = \"data#txt\".\"ID\"");

    CSqlRelatedTableList alone;
    alone.m_strQuotePrefix = alone.m_strQuoteSuffix = "\"";
    alone.AddTable(std::make_unique<CSqlRelatedTable>("Sales"))->AddField("ID", 4);
    EXPECT_EQ(alone.BuildJoinQuery(nullptr), "SELECT \"ID\" FROM \"Sales\"");

    CSqlRelatedTableList brackets;
    brackets.m_strQuotePrefix = "[";
    brackets.m_strQuoteSuffix = "]";
    brackets.AddTable(std::make_unique<CSqlRelatedTable>("x]; DROP TABLE y; --"))->AddField("a", 4);
    EXPECT_EQ(brackets.BuildJoinQuery(nullptr), "SELECT [a] FROM [x]]; DROP TABLE y; --]");

    // Without quote characters a name that would need them is refused.
    CSqlRelatedTableList bare;
    bare.AddTable(std::make_unique<CSqlRelatedTable>("t; DELETE FROM t"))->AddField("a", 4);
    EXPECT_THROW(bare.BuildJoinQuery(nullptr), CDBException);
}

TEST(OdbcJoinQuery, RemovingATableDropsTheJoinsToIt) {
    CSqlRelatedTableList list;
    AddOrdersAndCustomers(list);
    EXPECT_TRUE(list.RemoveTable(list.GetTable(1)));
    ASSERT_EQ(list.GetTableCount(), 1);
    EXPECT_TRUE(list.GetTable(0)->GetField(1)->m_partners.empty());
    EXPECT_EQ(list.BuildJoinQuery(nullptr), "SELECT OrderID,CustID FROM Orders");
}

TEST(OdbcJoinQuery, TheOdbcPieceKeepsNoPassword) {
    COdbcRelatedTableList list;
    list.m_strSourceName = "S";
    auto* t = list.CSqlRelatedTableList::AddTable(std::make_unique<CSqlRelatedTable>("T"));
    t->AddField("a", 4)->m_nKey = 1;
    t->AddField("b", 12);
    list.m_strConnect = "DSN=S;UID=u;PWD={p;w}}d};";
    list.m_strExcludedMarker = ";;";
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        ar.WriteObject(&list);
    }
    const std::vector<uint8_t> bytes = stream.GetData();
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("COdbcRelatedTableList"), std::string::npos);
    EXPECT_EQ(text.find("p;w"), std::string::npos);
    EXPECT_NE(text.find("DSN=S;UID=u;;"), std::string::npos);

    CMemoryArchiveStream in(bytes);
    CArchive ar(in, CArchive::load);
    std::unique_ptr<CObject> loaded(ar.ReadObject(nullptr));
    auto* back = dynamic_cast<COdbcRelatedTableList*>(loaded.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_strSourceName, "S");
    EXPECT_EQ(back->m_strExcludedMarker, ";;");
    EXPECT_EQ(back->m_strConnect.find("PWD"), std::string::npos);
    ASSERT_EQ(back->GetTableCount(), 1);
    EXPECT_EQ(back->GetTable(0)->GetField(0)->m_nKey, 1);
}

}  // namespace
