// Reading Access files through the real server: opening sources, record texts in storage order, moves at
// the ends, SELECT statements on the bridge, and the failures that end the server.
#include <clocale>

#include "tests/tableserver/tabrix_support.h"

using namespace tabrixtest;
using tabrix::Word;

namespace {

// Collects the texts of the record the client read last, in field order, so a read must have
// succeeded before the call.
std::vector<std::string> Values(const COrvIPComClient& client) {
    std::vector<std::string> v;
    for (int16_t i = 0; i < client.GetFieldCount(); ++i) v.push_back(client.GetValue(i));
    return v;
}

}  // namespace

class TabrixAccess : public TabrixTest {};

TEST_F(TabrixAccess, OpenSourceAnswersFieldAndRecordCounts) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    QR_SHARED_FILE_OR_SKIP(sample, "fixtures/access/ASampleDatabase.accdb");
    struct Case {
        std::filesystem::path file;
        const char* source;
        int fields;
        int records;
    };
    const Case cases[] = {
        {sample, "Asset Items", 13, 65},
        {nwind, "Employees", 17, 9},  // the OLE column Photo counts
        {nwind, "Order Details", 5, 2155},
        {nwind, "Umsätze", 14, 830},  // a name beyond ASCII reaches the file
    };
    // Each case has a connection of its own, so a failure names one source and no state carries
    // over from the case before.
    for (const Case& c : cases) {
        auto client = StartClient();
        ASSERT_TRUE(client);
        ASSERT_TRUE(client->OpenSource(c.file.string(), c.source)) << c.source;
        EXPECT_EQ(client->GetFieldCount(), c.fields) << c.source;
        EXPECT_EQ(client->GetRecordCount(), c.records) << c.source;
        // 0 is the result after an orderly session; a failed open gives 4 instead, as the last
        // test here expects.
        EXPECT_EQ(client->EndConnection(), 0);
    }
}

TEST_F(TabrixAccess, RecordTextsInStorageOrder) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    QR_SHARED_FILE_OR_SKIP(dates, "fixtures/access/DateTestDatabase.mdb");
    // Number texts must not follow the process locale.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // German writes a decimal comma, so a number formatted by this process's locale would show up
    // as "21,35" instead of "21.35". Where the locale is not installed, setlocale returns null and
    // changes nothing. The earlier name was copied into a string because a later setlocale call
    // may overwrite the text it returned.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Case {
        std::filesystem::path file;
        const char* source;
        // Counted from 0: position 2 of Shippers is the record with the number 3.
        int position;
        std::vector<std::string> expected;
    };
    // The expected texts are exact, including their differing number forms, such as "42.4" beside
    // "0.150000" in one record. Dates are eight digits, day, month and four-digit year, and have
    // to survive for years as far apart as 632 and 9999.
    const std::vector<Case> cases = {
        {nwind, "Shippers", 2, {"3", "Federal Shipping", "(503) 555-9931"}},
        {nwind, "Shippers", 99, {"3", "Federal Shipping", "(503) 555-9931"}},  // past the end: the last
        {nwind, "Products", 0, {"1", "Chai", "1", "1", "10 boxes x 20 bags", "18", "39", "0", "10", "No"}},
        {nwind,
         "Products",
         4,
         {"5", "Chef Anton's Gumbo Mix", "2", "2", "36 boxes", "21.35", "0", "0", "0", "Yes"}},
        {nwind, "Order Details", 6, {"10250", "51", "42.4", "35", "0.150000"}},
        {dates, "DateTest", 2, {"3", "01011898", "01011899", "01011900", "Pre-1900 years", "Pre-1900 years"}},
        {dates, "DateTest", 3, {"4", "01010632", "01010633", "01010634", "Pre-1000 years", "Pre-1000 years"}},
        {dates, "DateTest", 1, {"2", "01019999", "01019999", "01019999", "Year 9999", "Year 1999"}},
    };
    auto client = StartClient();
    ASSERT_TRUE(client);
    for (const Case& c : cases) {
        // The same client opens one source after another, so this also checks that a new
        // OpenSource takes the place of the previous one on a live connection.
        ASSERT_TRUE(client->OpenSource(c.file.string(), c.source)) << c.source;
        ASSERT_TRUE(client->ReadRecordAt(c.position)) << c.source << " " << c.position;
        EXPECT_EQ(Values(*client), c.expected) << c.source << " " << c.position;
    }
    ASSERT_TRUE(client->OpenSource(nwind.string(), "Employees"));
    ASSERT_TRUE(client->ReadRecordAt(3));
    EXPECT_EQ(client->GetValue(1), "Peacock");
    // Day 19, month 09, year 1937.
    EXPECT_EQ(client->GetValue(5), "19091937");  // the century is kept
    EXPECT_EQ(client->GetValue(16), "2");
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST_F(TabrixAccess, MovesAtTheEndsWriteNoValues) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    auto client = StartClient();
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->OpenSource(nwind.string(), "Shippers"));
    ASSERT_TRUE(client->ReadFirstRecord());
    EXPECT_EQ(client->GetValue(1), "Speedy Express");
    EXPECT_FALSE(client->IsEndOfRecords());
    // Shippers has three records, so two moves from the first arrive at the last.
    ASSERT_TRUE(client->ReadNextRecord());
    ASSERT_TRUE(client->ReadNextRecord());
    EXPECT_EQ(client->GetValue(0), "3");
    // Moving past the last record answers success and leaves the bytes from offset 4 as they were.
    const std::string before = tabrix::ReadText(client->View(), 4);
    EXPECT_TRUE(client->ReadNextRecord());
    EXPECT_EQ(tabrix::ReadText(client->View(), 4), before);
    // The first word still reports success, so a caller learns of the end only from
    // IsEndOfRecords, not from the result of the move.
    EXPECT_EQ(Word(client->View(), 0), 1u);
    EXPECT_TRUE(client->IsEndOfRecords());
    ASSERT_TRUE(client->ReadLastRecord());  // answered without moving
    EXPECT_TRUE(client->IsEndOfRecords());
    // This shows that ReadLastRecord stayed put: from past the end, one step back is record 3,
    // whereas from the last record it would have been record 2.
    ASSERT_TRUE(client->ReadPreviousRecord());
    EXPECT_EQ(client->GetValue(0), "3");
    // Back before the first record: ReadFirstRecord then does not move.
    ASSERT_TRUE(client->ReadRecordAt(0));
    EXPECT_TRUE(client->ReadPreviousRecord());
    // Taken after the move before the first record, so that the comparison below shows whether
    // ReadFirstRecord wrote any values.
    const std::string stale = tabrix::ReadText(client->View(), 4);
    EXPECT_TRUE(client->ReadFirstRecord());
    EXPECT_EQ(tabrix::ReadText(client->View(), 4), stale);
    // The same proof at the other end: one step on from before the first record gives record 1.
    // Had ReadFirstRecord moved there, this would give 2.
    ASSERT_TRUE(client->ReadNextRecord());
    EXPECT_EQ(client->GetValue(0), "1");
    EXPECT_EQ(client->EndConnection(), 0);
}

TEST_F(TabrixAccess, SelectStatementsRunOnTheBridge) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    auto client = StartClient();
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->OpenSource(
        nwind.string(),
        "SELECT o.OrderID, c.CompanyName, o.OrderDate, o.Freight FROM [Orders] AS o INNER JOIN [Customers] "
        "AS c "
        "ON o.CustomerID = c.CustomerID WHERE c.CompanyName LIKE 'alfreds%' ORDER BY o.OrderID"));
    EXPECT_EQ(client->GetFieldCount(), 4);
    // The pattern 'alfreds%' is in small letters while the stored name is "Alfreds Futterkiste",
    // so the six records depend on the comparison ignoring case.
    EXPECT_EQ(client->GetRecordCount(), 6);  // text compares without case, as in Access
    ASSERT_TRUE(client->ReadFirstRecord());
    EXPECT_EQ(Values(*client),
              (std::vector<std::string>{"10643", "Alfreds Futterkiste", "25091995", "29.46"}));

    ASSERT_TRUE(client->OpenSource(nwind.string(),
                                   "SELECT COUNT(*) AS n FROM Orders INNER JOIN Customers ON "
                                   "Orders.CustomerID = Customers.CustomerID"));
    // A count is an ordinary result of one record with one field, and has to be read like any
    // other before GetValue.
    ASSERT_TRUE(client->ReadFirstRecord());
    EXPECT_EQ(client->GetValue(0), "830");

    // Over-long texts are cut to fit the block; a separator byte in a text becomes a blank.
    ASSERT_TRUE(client->OpenSource(nwind.string(),
                                   "SELECT 1 AS a, replace(hex(zeroblob(10000)),'00','é') AS t, "
                                   "'a' || char(1) || 'b' AS s, 2.5 AS r"));
    // The cut expected below depends on there being four fields, so a different count stops the
    // test here.
    ASSERT_EQ(client->GetFieldCount(), 4);
    ASSERT_TRUE(client->ReadFirstRecord());
    // The limit is (16379 - 5) / 4 = 4093 bytes, cut back to whole two-byte characters.
    std::string cut;
    // The text sent is 10000 characters of two bytes, 20000 bytes in all. Of the 4093 allowed,
    // 2046 characters take 4092; the byte left over would hold only half a character.
    for (int i = 0; i < 2046; ++i) cut += "é";
    EXPECT_EQ(client->GetValue(1), cut);
    // The fields around the long text arrive whole: one cut value does not take the room of the
    // others.
    EXPECT_EQ(client->GetValue(0), "1");
    EXPECT_EQ(client->GetValue(2), "a b");
    EXPECT_EQ(client->GetValue(3), "2.500000");

    // An empty result: no record, the end at once.
    ASSERT_TRUE(client->OpenSource(nwind.string(), "SELECT * FROM Shippers WHERE 1=0"));
    // An empty result is still a successful open. Only the count and the end mark tell it apart,
    // and ReadFirstRecord then answers false, unlike a move past the end of a source that has
    // records.
    EXPECT_EQ(client->GetRecordCount(), 0);
    EXPECT_TRUE(client->IsEndOfRecords());
    EXPECT_TRUE(client->ReadFirstRecord() == false);
    EXPECT_EQ(client->EndConnection(), 0);
}

TEST_F(TabrixAccess, APasswordIsWipedFromTheBlock) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    auto client = StartClient();
    ASSERT_TRUE(client);
    // The password travels behind the path in the same database text, so the open must also
    // succeed with this suffix attached.
    const std::string database = nwind.string() + ";pwd=secret";
    ASSERT_TRUE(client->OpenSource(database, "Shippers"));
    // The length is given explicitly so that the search covers the entire block; zero bytes would
    // otherwise end the string early.
    const std::string block(reinterpret_cast<const char*>(client->View().data()), tabrix::kBlockSize);
    EXPECT_EQ(block.find("secret"), std::string::npos);
    EXPECT_EQ(client->EndConnection(), 0);
}

TEST_F(TabrixAccess, FailedOpensEndTheServerWithCleanWords) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    const std::string folder = nwind.parent_path().string();
    struct Case {
        std::string database;
        std::string source;
    };
    // Each row fails for a different reason, from the file's kind to the statement's form, yet all
    // must look alike to the client: the same cleared words and the same end result.
    const Case cases[] = {
        {folder + "/notes.txt", "Shippers"},                   // no driver row: cannot open
        {folder + "/missing.mdb", "Shippers"},                 // no such file
        {nwind.string(), "NoSuchTable"},                       // database error
        {nwind.string(), "Order Subtotals"},                   // saved queries cannot be opened
        {nwind.string(), "SELECT DISTINCTROW * FROM Orders"},  // Access-only syntax
        {nwind.string(), "SELECT 1; DELETE FROM Orders"},      // one read-only statement only
        {folder + "/data.dbf", "t"},                           // no backend for the other drivers
    };
    for (const Case& c : cases) {
        // A failed open ends the server, so every case needs a new one.
        auto client = StartClient();
        ASSERT_TRUE(client);
        EXPECT_FALSE(client->OpenSource(c.database, c.source)) << c.source;
        // The first three words must read 0, so that no counts or success mark are left for a
        // caller who looks at the block after the failure.
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(Word(client->View(), k), 0u) << c.source;
        EXPECT_EQ(client->EndConnection(), 4) << c.source;
    }
}
