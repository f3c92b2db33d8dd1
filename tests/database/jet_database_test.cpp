// The Jet library over libmdb: catalog, column types, random access and the value texts.
#include "database/jet/jet_database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "database/jet/jet_bridge.h"
#include "tests/support/test_support.h"

using namespace jet;

namespace {

// Keeps the order of the entries, so comparing the result with a list also checks the order of the
// catalog.
std::vector<std::string> Names(const std::vector<JetCatalogEntry>& entries) {
    std::vector<std::string> names;
    for (const JetCatalogEntry& e : entries) names.push_back(e.name);
    return names;
}

// Every value of the current record as one comparable text.
std::string RowText(const JetTable& table) {
    // A null gets a mark of its own, so it differs from a zero and from an empty text. Integer 3,
    // number 3.0 and text "abc" give "3/3.000000/abc|".
    std::string text;
    for (const JetValue& v : table.Values())
        text += (v.isNull ? "<null>" : std::to_string(v.integer) + "/" + FixedText(v.number) + "/" + v.text) +
                "|";
    return text;
}

}  // namespace

TEST(JetDatabase, CatalogListsUserTablesAndSelectQueries) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    QR_SHARED_FILE_OR_SKIP(sample, "fixtures/access/ASampleDatabase.accdb");
    QR_SHARED_FILE_OR_SKIP(dates, "fixtures/access/DateTestDatabase.mdb");
    JetDatabase db(nwind.string());
    EXPECT_EQ(Names(db.Tables()),
              (std::vector<std::string>{"Order Details", "Orders", "Products", "Shippers", "Categories",
                                        "Customers", "Employees", "Suppliers", "Umsätze"}));
    const std::vector<std::string> queries = Names(db.Queries());
    EXPECT_EQ(queries.size(), 20u);
    // Both names must be missing from the list, so the count of 20 does not include them.
    for (const char* left : {"Quarterly Orders by Product", "Customers and Suppliers by City"})
        EXPECT_EQ(std::find(queries.begin(), queries.end(), left), queries.end()) << left;
    EXPECT_TRUE(db.HasTable("order details"));  // names compare without case
    EXPECT_TRUE(db.HasQuery("Order Subtotals"));
    // A system table is refused even when it is asked for by its exact name.
    EXPECT_THROW(db.OpenTable("MSysObjects"), JetError);

    JetDatabase accdb(sample.string());
    EXPECT_EQ(Names(accdb.Tables()), std::vector<std::string>{"Asset Items"});
    EXPECT_EQ(accdb.Queries().size(), 6u);
    // The temporary database lives until the end of this statement, which is long enough because
    // Names copies the texts.
    EXPECT_EQ(Names(JetDatabase(dates.string()).Tables()), std::vector<std::string>{"DateTest"});
    // The constructor itself throws, so there is never an object without an open file.
    EXPECT_THROW(JetDatabase("/nonexistent/file.mdb"), JetError);
}

TEST(JetDatabase, ObjectCatalogRowsGiveTablesAndLinkedTables) {
    struct Case {
        JetCatalogRow row;
        bool listed;
        bool linked;
    };
    // After the name come the type and the flags. Types 1, 4 and 6 are listed, the last two as
    // linked, unless the flags hide them: 1, 2, 0x80000002 and 0x800A0000 do, 0x100000 does not.
    // The type has to be compared whole, since -32764 is 0x8004 in 16 bits and would pass for a 4
    // if masked. The int casts turn constants above INT_MAX into negative numbers.
    const Case cases[] = {
        {{"Orders", 1, 0}, true, false},
        {{"Remote", 6, 0}, true, true},                        // linked from another database
        {{"Server", 4, 0x100000}, true, true},                 // linked through ODBC
        {{"MSysObjects", 1, int(0x80000002u)}, false, false},  // system
        {{"MSysAccessStorage", 1, 2}, false, false},
        {{"Hidden", 1, 1}, false, false},
        {{"f_1234_Data", 1, int(0x800A0000u)}, false, false},
        {{"HiddenLink", 6, 1}, false, false},
        {{"Report", -32764, 0}, false, false},  // a report: its low bits are 4
        {{"Form", -32768, 0}, false, false},
        {{"Query", 5, 0}, false, false},
        {{"Tables", 3, 0}, false, false},  // a container
    };
    std::vector<JetCatalogRow> rows;
    // Filled in the same order as the rows, so the comparison also requires that the order is
    // kept.
    std::vector<std::pair<std::string, bool>> expected;
    for (const Case& c : cases) {
        rows.push_back(c.row);
        if (c.listed) expected.emplace_back(c.row.name, c.linked);
    }
    std::vector<std::pair<std::string, bool>> listed;
    for (const JetCatalogEntry& e : ListedTables(rows)) listed.emplace_back(e.name, e.linked);
    EXPECT_EQ(listed, expected);
}

TEST(JetDatabase, TheSampleDatabasesHoldNoLinkedTable) {
    for (const char* file : {"fixtures/access/nwind.mdb", "fixtures/access/ASampleDatabase.accdb",
                             "fixtures/access/DateTestDatabase.mdb"}) {
        QR_SHARED_FILE_OR_SKIP(path, file);
        JetDatabase db(path.string());
        // Without this check an empty catalog would skip the loop below and pass.
        ASSERT_FALSE(db.Tables().empty()) << file;
        for (const JetCatalogEntry& e : db.Tables()) {
            EXPECT_FALSE(e.linked) << file << ": " << e.name;
            EXPECT_NO_THROW(db.OpenTable(e.name)) << file << ": " << e.name;
        }
    }
}

TEST(JetDatabase, ColumnsCarryTheirDaoTypes) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    JetDatabase db(nwind.string());
    const auto products = db.OpenTable("Products");
    std::vector<int> types;
    for (const JetColumn& c : products->Columns()) types.push_back(c.daoType);
    // The types follow the column order of the table, from the product number to the yes/no column
    // at the end. Currency and yes/no have types of their own and are not reported as plain
    // numbers.
    EXPECT_EQ(types, (std::vector<int>{kDaoLong, kDaoText, kDaoLong, kDaoLong, kDaoText, kDaoCurrency,
                                       kDaoInteger, kDaoInteger, kDaoInteger, kDaoBoolean}));
    const auto categories = db.OpenTable("Categories");
    EXPECT_EQ(categories->Columns()[2].daoType, kDaoMemo);
    EXPECT_EQ(categories->Columns()[3].daoType, kDaoLongBinary);
    EXPECT_EQ(categories->RowCount(), 8u);
    EXPECT_EQ(categories->StoredRowCount(), 8u);
}

TEST(JetDatabase, RandomAccessReadsWhatReadingOnReads) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    JetDatabase db(nwind.string());
    // Employees and Categories hold memos, which libmdb reads through its page buffer.
    for (const char* name : {"Employees", "Categories", "Order Details"}) {
        std::vector<std::string> forward;
        {
            const auto table = db.OpenTable(name);
            // Reads on from row 0 until ReadRow returns false, which gives the reference for the
            // other order of access. Rows count from 0 here.
            for (uint64_t row = 0; table->ReadRow(row); ++row) forward.push_back(RowText(*table));
        }
        // A new table object, so that the jump to the middle starts without anything the forward
        // pass has collected.
        const auto table = db.OpenTable(name);
        ASSERT_TRUE(table->ReadRow(forward.size() / 2));  // jumps ahead first, collecting bookmarks
        EXPECT_EQ(RowText(*table), forward[forward.size() / 2]) << name;
        // The test comes before the decrement, so the unsigned counter runs from size - 1 down to
        // 0 without wrapping around. Going backwards makes each step a jump to an earlier row.
        for (uint64_t row = forward.size(); row-- > 0;) {
            ASSERT_TRUE(table->ReadRow(row)) << name;
            EXPECT_EQ(RowText(*table), forward[row]) << name << " row " << row;
        }
        // The index just past the last row gives false, not an exception.
        EXPECT_FALSE(table->ReadRow(forward.size()));
    }
}

TEST(JetSqlBridge, ResultsKeepTheAccessTypesOfTheirColumns) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    JetDatabase db(nwind.string());
    // Table columns keep their own type, while computed ones get a new one: a currency times 2
    // becomes a double, and an integer plus 1 a long. The text in the condition is 'CHAI' although
    // the stored name is "Chai", so texts compare without case.
    JetSqlResult result(db,
                        "SELECT ProductName, UnitPrice, Discontinued, UnitPrice * 2 AS twice, "
                        "UnitsInStock + 1 AS more FROM Products WHERE productname = 'CHAI'");
    ASSERT_EQ(result.RowCount(), 1u);
    std::vector<int> types;
    for (const JetColumn& c : result.Columns()) types.push_back(c.daoType);
    EXPECT_EQ(types, (std::vector<int>{kDaoText, kDaoCurrency, kDaoBoolean, kDaoDouble, kDaoLong}));
    ASSERT_TRUE(result.ReadRow(0));
    EXPECT_EQ(result.Values()[0].text, "Chai");
    // Currency values are held in ten-thousandths: 180000 is 18. The doubled price in the next
    // column is a plain number, 36.
    EXPECT_EQ(result.Values()[1].integer, 180000);
    EXPECT_EQ(result.Values()[3].number, 36.0);
    EXPECT_EQ(result.Values()[4].integer, 40);
    // The whole table is copied before the condition is applied, so 77 rows are imported for a
    // result of one.
    EXPECT_EQ(result.ImportedRows(), 77u);  // only the table the statement reads
    EXPECT_FALSE(result.ReadRow(1));
    EXPECT_THROW(JetSqlResult(db, "SELECT * FROM NoSuchTable"), JetError);
    // A text with a second statement behind the first is refused.
    EXPECT_THROW(JetSqlResult(db, "SELECT 1; SELECT 2"), JetError);
    EXPECT_TRUE(IsSelectStatement("  select 1"));
    // The word must stand alone: "Selections" begins with the same letters but is no statement.
    // Blanks in front and the case of the letters do not matter.
    EXPECT_FALSE(IsSelectStatement("Selections"));
}

// Results over shared copies: each table is copied once, however many results of however many threads read
// it, and each result reads the same rows as one over a private copy. The copies' file goes with the last
// holder.
TEST(JetSqlBridge, SharedCopiesAreMadeOnceAndReadSideBySide) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    JetDatabase db(nwind.string());
    // A mutex cannot be copied, so the cache works with this very object. It is declared before
    // the copies and the results and therefore outlives them.
    std::mutex libraryLock;
    const std::string select =
        "SELECT o.OrderID, c.CompanyName FROM Orders o, Customers c "
        "WHERE o.CustomerID = c.CustomerID ORDER BY o.OrderID";
    // The reference: a result over a private copy, read without any sharing.
    JetSqlResult alone(db, select);
    auto copies = std::make_shared<JetImportCache>(db, libraryLock);
    // Held as a separate string, because the path is still needed after the cache is gone.
    const std::string file = copies->Path();
    ASSERT_TRUE(std::filesystem::exists(file));

    // All four places exist before the threads start, and each thread writes to its own, so no
    // lock is needed here. The vector must not grow while they run, as they hold references to its
    // elements.
    std::vector<std::unique_ptr<JetSqlResult>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back(
            [&result, &copies, &select] { result = std::make_unique<JetSqlResult>(copies, select); });
    // The results may be read only after the joins, which make what the threads wrote visible
    // here.
    for (std::thread& t : threads) t.join();
    // Adds up the rows that each result copied itself. With one copy per table the sum is 830 + 91
    // = 921; if all four results had copied both tables it would be 3684.
    uint64_t imported = 0;
    for (const auto& result : results) {
        imported += result->ImportedRows();
        ASSERT_EQ(result->RowCount(), alone.RowCount());
    }
    EXPECT_EQ(imported, alone.ImportedRows());  // 830 orders and 91 customers, once
    // Samples every 97th row. The ORDER BY in the statement makes the same row number mean the
    // same order in all the results.
    for (uint64_t row = 0; row < alone.RowCount(); row += 97) {
        ASSERT_TRUE(alone.ReadRow(row));
        for (const auto& result : results) {
            ASSERT_TRUE(result->ReadRow(row));
            EXPECT_EQ(result->Values()[0].integer, alone.Values()[0].integer);
            EXPECT_EQ(result->Values()[1].text, alone.Values()[1].text);
        }
    }
    copies.reset();
    EXPECT_TRUE(std::filesystem::exists(file));  // the results still hold the copies
    results.clear();
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A file cut short is refused as damaged, whether it ends inside a page or at a page boundary before pages
// its catalog names; a file that cannot be read gives the system's reason.
TEST(JetDatabase, AFileCutShortOrUnreadableIsRefusedWithItsReason) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    qrtest::ScratchDir dir;
    std::ifstream in(nwind, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first size can never be a multiple of 1024 when the file consists of whole 2048-byte
    // pages, so it ends inside a page. The second is 204800 bytes, exactly 100 pages, and needs a
    // sample file longer than that. Writing size_t{} gives both list entries the same type, which
    // the loop requires.
    for (const size_t size : {bytes.size() / 2 + 1000, size_t{100 * 2048}}) {
        const std::string cut = (dir / "cut.mdb").string();
        // The stream is a temporary that is destroyed at the end of the statement, so the file is
        // written out and closed before the database opens it. Truncating removes what the size
        // before left behind.
        std::ofstream(cut, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(size));
        try {
            JetDatabase db(cut);
            ADD_FAILURE() << "opened at " << size;
        } catch (const JetError& e) {
            EXPECT_NE(std::string(e.what()).find("cut short"), std::string::npos) << e.what();
        }
    }
    if (geteuid() == 0) GTEST_SKIP() << "root reads any file: the unreadable case needs another user";
    const std::string locked = (dir / "locked.mdb").string();
    std::ofstream(locked, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Takes away the owner's right to read as well. The file can still be deleted afterwards,
    // since that depends on the rights of its directory.
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // The braces matter: with parentheses the statement would declare a variable called locked
    // instead of opening the file.
    EXPECT_THROW(JetDatabase{locked}, JetFileError);
}

TEST(JetValueTexts, DatesCurrencyAndNumbers) {
    // Day 0 is 30 December 1899, and the digits are day, month and year.
    EXPECT_EQ(OleDateText(0), "30121899");
    EXPECT_EQ(OleDateText(38051.75), "05032004");  // 5 March 2004, the time ignored
    // The whole part, -728, is counted back from day 0 and leads to 1 January 1898. Rounding down
    // to -729 would give the day before.
    EXPECT_EQ(OleDateText(-728.5), "01011898");    // before 1899-12-30 the time is a positive fraction
    EXPECT_EQ(OleDateText(2958101), "01019999");
    EXPECT_EQ(CurrencyText(424000), "42.4");
    EXPECT_EQ(CurrencyText(-30000), "-3");
    // The whole part of -5000 / 10000 is 0 and carries no sign, so the minus has to come from the
    // amount itself.
    EXPECT_EQ(CurrencyText(-5000), "-0.5");
    EXPECT_EQ(CurrencyText(1), "0.0001");
    EXPECT_EQ(FixedText(-2.5), "-2.500000");
    EXPECT_EQ(FixedText(1234567.125), "1234567.125000");
    // As a double, 0.15f is slightly more than 0.15; rounding to six decimals hides the
    // difference.
    EXPECT_EQ(FixedText(double(0.15f)), "0.150000");
}
