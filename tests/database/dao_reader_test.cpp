// The Access reader through the real table server: every table of the sample databases reads into the
// analysis context with its record count, record texts, the same values as the table exported to a text
// file, and clear failures for a missing table, a saved query, an empty source and a killed server.
#include "database/access/dao_reader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/message_sink.h"
#include "common/progress.h"
#include "common/services.h"
#include "database/access/dao_related_tables.h"
#include "database/database_services.h"
#include "input/ascii_settings.h"
#include "input/file_readers.h"
#include "input/input_result.h"
#include "input/reader_factory.h"
#include "input/text_chars.h"
#include "input/text_reader_ui.h"
#include "model/field.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "tests/database/masked_target.h"
#include "tests/database/odbc_fixture.h"
#include "tests/support/built_files.h"
#include "tests/support/test_support.h"

namespace {

std::string Path(const std::filesystem::path& p) {
    return p.string();
}

using qrodbc::Reading;

// What the reading left in the context (qrodbc::ReadAll), kept to the named fields.
Reading ReadAll(CQr2InputResult& context, const std::vector<std::string>& only) {
    // Each entry of all.fields is a name, a colon and the kind, and each row holds one text per
    // field in the same order.
    const Reading all = qrodbc::ReadAll(context);
    Reading out;
    std::vector<size_t> chosen;
    for (size_t i = 0; i < all.fields.size(); ++i) {
        // Cutting at the last colon keeps a name that holds a colon itself: "A:B:2" gives "A:B".
        const std::string name = all.fields[i].substr(0, all.fields[i].rfind(':'));
        if (std::find(only.begin(), only.end(), name) == only.end()) continue;
        // The index is kept so that the row loop below picks the same columns. The result follows
        // the field order of the context, not that of the names asked for. A name that matches
        // nothing is passed over without an error, so callers check the number of fields or rows.
        chosen.push_back(i);
        out.fields.push_back(all.fields[i]);
    }
    for (const auto& row : all.rows) {
        std::vector<std::string> values;
        for (size_t i : chosen) values.push_back(row[i]);
        out.rows.push_back(values);
    }
    return out;
}

// A join model whose SELECT finds no record.
class NoRecordsList : public CDaoRelatedTableList {
public:
    using CDaoRelatedTableList::CDaoRelatedTableList;
    // What the base writes through count is passed on unchanged; the returned text alone gets the
    // condition. 1=0 holds for no row, so the statement keeps its columns but finds nothing. The
    // appended text needs a base statement that may still be followed by a WHERE, as with the
    // single table used here.
    std::string BuildJoinQuery(std::string* count) const override {
        return CDaoRelatedTableList::BuildJoinQuery(count) + " WHERE 1=0";
    }
};

// Gives each test its own message sink, services and server path, from which the test then builds
// its contexts. A context takes m_services on construction, so SetUp has to register the readers
// first.
class DaoReaderTest : public ::testing::Test {
protected:
    // The contexts work with the test's own services: its readers and the server program built with it.
    void SetUp() override {
        m_scoped = std::make_unique<ScopedMessageSink>(m_sink);
        QrRegisterDaoReader(m_services);
        QrRegisterFileReaders(m_services);
        // The services get the address of m_server, not a copy of it. As a fixture member the
        // string lives through the whole test body and so outlasts the contexts created there.
        QrDatabaseServices::Of(m_services).accessServer.Set(&m_server);
    }

    // Sets the join model and the case threshold before the open, since OpenDataSource itself is
    // told no more than the path and the source kind. The threshold goes down to 1 because the
    // tables are small: Shippers has three records.
    bool OpenSource(CQr2InputResult& context, const std::string& path, const std::string& table) {
        context.SetRelatedTables(
            std::make_unique<CDaoRelatedTableList>(path, std::vector<std::string>{table}));
        context.Thresholds().minCases = 1;
        return context.OpenDataSource(path, QrSourceAccess);
    }
    // Gives null when the context has no reader or one of another type, so the tests check the
    // pointer before they use it. They never delete it.
    COrvDaoFile* Reader(CQr2InputResult& context) { return dynamic_cast<COrvDaoFile*>(context.GetReader()); }

    // Declared before m_scoped: members are destroyed in reverse order, so the scoped object goes
    // first and never refers to a sink that is gone.
    RecordingMessageSink m_sink;
    std::unique_ptr<ScopedMessageSink> m_scoped;
    QrServices m_services;
    const std::string m_server = qrtest::BuiltFile("tabrix");
};

TEST_F(DaoReaderTest, EveryTableOfTheSampleDatabasesReadsWithItsRecordCount) {
    struct Case {
        const char* file;
        const char* table;
        uint32_t records;
    };
    // The counts are the full numbers of records in the sample files. The bytes C3 A4 in one name
    // are the UTF-8 form of the letter ä.
    const Case cases[] = {
        {"nwind.mdb", "Order Details", 2155},
        {"nwind.mdb", "Orders", 830},
        {"nwind.mdb", "Products", 77},
        {"nwind.mdb", "Shippers", 3},
        {"nwind.mdb", "Categories", 8},
        {"nwind.mdb", "Customers", 91},
        {"nwind.mdb", "Employees", 9},
        {"nwind.mdb", "Suppliers", 29},
        {"nwind.mdb", "Ums\xC3\xA4tze", 830},
        {"DateTestDatabase.mdb", "DateTest", 6},
        {"ASampleDatabase.accdb", "Asset Items", 65},
    };
    for (const Case& c : cases) {
        QR_SHARED_FILE_OR_SKIP(file, std::string("fixtures/access/") + c.file);
        SCOPED_TRACE(c.table);
        // A new context for each table, so that no count or field of the table before can satisfy
        // the checks.
        CQr2InputResult context(m_services);
        ASSERT_TRUE(OpenSource(context, Path(file), c.table));
        // Checked here after the open and again after the reading: the count must be known before
        // any pass and must not be changed by one.
        EXPECT_EQ(context.GetRecordCount(), c.records);
        // rfind with start position 0 can match at the very beginning only, so a result of 0 means
        // "starts with". The expected name is the path, a slash, a line break and then the SELECT
        // statement.
        EXPECT_EQ(context.GetSourceName().rfind(Path(file) + "/\r\nSELECT [", 0), 0u)
            << context.GetSourceName();
        EXPECT_NE(context.GetSourceName().find("\r\nFROM ["), std::string::npos);
        if (context.GetFieldCount() < 2) continue;  // nothing to analyse
        ASSERT_TRUE(context.ReadSourceWithProgress());
        EXPECT_EQ(context.GetRecordCount(), c.records);
    }
    // The sink is shared by all the contexts of the loop, so one box raised for any of the tables
    // fails here.
    EXPECT_TRUE(m_sink.Boxes().empty());
}

TEST_F(DaoReaderTest, FieldKindsAndTheFirstOrderInStorageOrder) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    CQr2InputResult context(m_services);
    ASSERT_TRUE(OpenSource(context, Path(nwind), "Orders"));
    ASSERT_TRUE(context.ReadSourceWithProgress());
    const Reading r = ReadAll(context, {"OrderID", "CustomerID", "OrderDate"});
    // Stops the test if one of the three names was not found, as the indexes below would then
    // point past the end or at another field.
    ASSERT_EQ(r.fields.size(), 3u);
    // The kind in the expected text comes from the field itself, so this line checks the name and
    // the position. What the kind must be is checked through its lowest bit: 0 for a number, 1 for
    // a categorical field.
    EXPECT_EQ(r.fields[0], "OrderID:" + std::to_string(context.GetFieldAt(0)->GetKind()));
    EXPECT_EQ(context.GetFieldAt(0)->GetKind() & 1, 0) << "a long integer is a number";
    EXPECT_EQ(context.GetFieldAt(1)->GetKind() & 1, 1) << "a text is categorical";
    EXPECT_EQ(r.fields[2], "OrderDate:" + std::to_string(QrKindDateNumber));
    ASSERT_FALSE(r.rows.empty());
    // The first order in storage order: 10330 of 16 November 1994 (day number of the date fields).
    EXPECT_EQ(r.rows[0][0], std::to_string(10330.0));
    // Numbers are compared as std::to_string writes a double, with six decimals, as in
    // "10330.000000". Without the cast to double an integer day number would be written without
    // decimals and never match.
    EXPECT_EQ(r.rows[0][2], std::to_string(static_cast<double>(QrDayNumber(1994, 11, 16))));
}

TEST_F(DaoReaderTest, RecordTextsAndPositions) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    CQr2InputResult context(m_services);
    ASSERT_TRUE(OpenSource(context, Path(nwind), "Shippers"));
    ASSERT_EQ(context.GetRecordCount(), 3u);
    CQrRecordingPercentDialog progress;
    context.SetProgressDialog(&progress);
    ASSERT_TRUE(context.ReadSourceWithProgress());
    // Before records 1..3: 0, 0, 33 in the first pass; 33, 66, 66 in the second.
    const std::vector<int> percents = progress.Percents();
    const std::vector<int> expectedPercents = {0, 0, 33, 33, 66, 66};
    // The six values must stand next to each other in this order, but other percentages may come
    // before or after them, which is why a search is used rather than an equality.
    EXPECT_NE(std::search(percents.begin(), percents.end(), expectedPercents.begin(), expectedPercents.end()),
              percents.end())
        << ::testing::PrintToString(percents);
    COrvDaoFile* reader = Reader(context);
    ASSERT_NE(reader, nullptr);
    CQrReadingTarget& target = context.GetReadingTarget();
    const std::vector<std::vector<std::string>> expected = {{"1", "Speedy Express", "(503) 555-9831"},
                                                            {"2", "United Package", "(503) 555-3199"},
                                                            {"3", "Federal Shipping", "(503) 555-9931"}};
    for (uint32_t n = 1; n <= 3; ++n) {
        // GetRecordTexts is handed a vector that already has one entry per field, while
        // GetRecordFieldTexts further down fills an empty one.
        std::vector<std::string> texts(3);
        reader->GetRecordTexts(texts, target, n);
        EXPECT_EQ(texts, expected[n - 1]);
    }
    std::vector<std::string> texts;
    reader->GetRecordFieldTexts(texts, target, 2, false);
    EXPECT_EQ(texts, expected[1]);
    std::vector<std::string> selected;
    const CQrField* company = context.GetFieldAt(1);
    // Fields are chosen by their store position, not by their index in the context, so the
    // position is asked from the field. Record 3 differs from the record read just before, so a
    // text left over from that call would be noticed.
    reader->GetSelectedFieldTexts(selected, target, {company->GetStorePosition()}, 3);
    EXPECT_EQ(selected, std::vector<std::string>{"Federal Shipping"});
    // Record numbers run from 1 to the record count. Both neighbours of the range, 0 and 4, are
    // refused with false and not with an exception.
    EXPECT_TRUE(reader->GoToRecord(3));
    EXPECT_FALSE(reader->GoToRecord(0));
    EXPECT_FALSE(reader->GoToRecord(4));

    // A server that is gone: no record is handed out as read, the earlier texts stay.
    const pid_t server = reader->Link()->GetServerPid();
    // Must hold before the signal is sent: kill with 0 reaches the whole process group of the
    // test, and with -1 every process it may signal.
    ASSERT_GT(server, 0);
    ::kill(server, SIGKILL);
    // A marker that no table holds. It is passed through all three text methods, so a method that
    // clears or resizes the vector before it finds the server gone fails the comparison.
    std::vector<std::string> kept = {"kept"};
    EXPECT_FALSE(reader->GoToRecord(1));
    reader->GetRecordFieldTexts(kept, target, 1, false);
    reader->GetRecordTexts(kept, target, 1);
    reader->GetSelectedFieldTexts(kept, target, {company->GetStorePosition()}, 1);
    EXPECT_EQ(kept, std::vector<std::string>{"kept"});
    EXPECT_TRUE(reader->Link()->HasServerEnded());
}

TEST_F(DaoReaderTest, TheSameTableExportedToTextReadsToTheSameValues) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    qrtest::ScratchDir dir;
    const std::string csv = Path(dir / "products.csv");
    // The options leave out the header row, set ';' as the delimiter and write texts without
    // quotes, so a line can be cut at ';' alone. This relies on product texts that hold neither a
    // ';' nor a line break. The single quotes keep a path with blanks in one piece for the shell.
    const std::string command =
        "mdb-export -H -d ';' -Q '" + Path(nwind) + "' Products > '" + csv + "' 2>/dev/null";
    // A shell that cannot find the program gives a status other than 0, and so does an export that
    // fails; the test is skipped in both cases.
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "mdb-export is not installed";

    CQr2InputResult access(m_services);
    ASSERT_TRUE(OpenSource(access, Path(nwind), "Products"));
    ASSERT_TRUE(access.ReadSourceWithProgress());

    auto def = std::make_unique<C_ASCII_File_Settings>();
    def->SetDelimited(true);
    def->m_bCompleteParse = 0;
    def->m_nEncoding = kEncodingUtf8;  // mdb-export writes UTF-8
    def->m_strDelimiters[1] = U';';
    def->m_strDelimiters[2] = qrtext::kDelimiterOff;
    // One entry per exported column, in the order of the table. The kinds must agree with those
    // the Access reader gives, because the field texts compared below contain the kind.
    // Discontinued has to be listed although it is not compared, as it is a column of the file.
    const std::pair<uint8_t, const char*> columns[] = {
        {kAsciiNumeric, "ProductID"},           {kAsciiCategorical, "ProductName"},
        {kAsciiNumeric, "SupplierID"},          {kAsciiNumeric, "CategoryID"},
        {kAsciiCategorical, "QuantityPerUnit"}, {kAsciiNumeric, "UnitPrice"},
        {kAsciiNumeric, "UnitsInStock"},        {kAsciiNumeric, "UnitsOnOrder"},
        {kAsciiNumeric, "ReorderLevel"},        {kAsciiCategorical, "Discontinued"}};
    // Each field gets a range of ten positions: 0 to 9, 10 to 19, and so on up to 90 to 99 for the
    // tenth.
    uint32_t start = 0;
    for (const auto& [kind, name] : columns) {
        def->AddField(start, start + 9, kind, name);
        start += 10;
    }
    // Nine widths for ten columns, with the same step of 10 as the ranges above.
    def->m_widths.assign(9, 10);
    CQr2InputResult text(m_services);
    text.SetTextSettings(std::move(def));
    CHeadlessTextReaderUi ui;
    text.SetTextReaderUi(&ui);
    text.Thresholds().minCases = 1;
    ASSERT_TRUE(text.OpenDataSource(csv, QrSourceText));
    ASSERT_TRUE(text.ReadSourceWithProgress());

    // Yes/no values are texts of their own in each form ("Yes" / "1"): compared apart from them.
    const std::vector<std::string> compared = {"ProductID",    "ProductName",     "SupplierID",
                                               "CategoryID",   "QuantityPerUnit", "UnitPrice",
                                               "UnitsInStock", "UnitsOnOrder",    "ReorderLevel"};
    const Reading a = ReadAll(access, compared), b = ReadAll(text, compared);
    // Checked before the comparison, since two empty readings would also be equal.
    ASSERT_EQ(a.rows.size(), 77u);
    EXPECT_EQ(a.fields, b.fields);
    EXPECT_EQ(a.rows, b.rows);
}

TEST_F(DaoReaderTest, AMaskedRecordIsCountedAndReadAsEmpty) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    CQr2InputResult context(m_services);
    ASSERT_TRUE(OpenSource(context, Path(nwind), "Shippers"));
    // The masked index counts from 0, so 1 stands for the second record, United Package.
    MaskedTarget masked(context.GetReadingTarget(), {1});
    // The reader is called directly because the masked target has to take the place of the
    // context's own one. The values still arrive in the context, where they are checked below.
    ASSERT_TRUE(context.GetReader()->ReadSelectedFields(masked));
    EXPECT_EQ(context.GetRecordCount(), 3u);
    const Reading r = ReadAll(context, {"ShipperID", "CompanyName"});
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0], (std::vector<std::string>{std::to_string(1.0), "Speedy Express"}));
    // A masked record keeps its row, so the third record does not move up. Its number reads as 0.
    // The text is merely required to differ from the stored name.
    EXPECT_EQ(r.rows[1][0], std::to_string(0.0));
    EXPECT_NE(r.rows[1][1], "United Package");
    EXPECT_EQ(r.rows[2], (std::vector<std::string>{std::to_string(3.0), "Federal Shipping"}));
}

TEST_F(DaoReaderTest, AnEmptySourceReadsAsNoRecords) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    CQr2InputResult context(m_services);
    context.SetRelatedTables(
        std::make_unique<NoRecordsList>(Path(nwind), std::vector<std::string>{"Shippers"}, std::string()));
    context.Thresholds().minCases = 1;
    ASSERT_TRUE(context.OpenDataSource(Path(nwind), QrSourceAccess));
    EXPECT_EQ(context.GetRecordCount(), 0u);
    // Finding no records counts as a successful reading, so the result is true and the count stays
    // 0.
    EXPECT_TRUE(context.ReadSourceWithProgress());
    EXPECT_EQ(context.GetRecordCount(), 0u);
}

TEST_F(DaoReaderTest, AMissingTableOrASavedQueryRaisesTheLibrarysReason) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    {
        CQr2InputResult context(m_services);
        auto list = std::make_unique<CDaoRelatedTableList>(Path(nwind), std::vector<std::string>{"Shippers"});
        // The list was built for a table that exists and is renamed afterwards, so the wrong name
        // is first met when the source is opened.
        list->GetTable(0)->m_strName = "Gone";  // a table the database no longer has
        context.SetRelatedTables(std::move(list));
        try {
            context.OpenDataSource(Path(nwind), QrSourceAccess);
            // Reached only if the open throws nothing. An exception of another type passes the
            // handler and is reported by the test framework as a failure.
            ADD_FAILURE() << "a missing table opened";
        } catch (const CDaoException& e) {
            EXPECT_NE(e.m_strError.find("Gone"), std::string::npos) << e.m_strError;
        }
    }
    {
        CQr2InputResult context(m_services);
        context.SetRelatedTables(
            std::make_unique<CDaoRelatedTableList>(Path(nwind), std::vector<std::string>{"Order Subtotals"}));
        // The list finds no fields for a saved query. Even so the open must raise a CDaoException
        // that names the query, not the CNotSupportedException that a table stripped of its fields
        // gets in the next block.
        ASSERT_EQ(context.GetRelatedTables()->GetTable(0)->GetFieldCount(), 0);
        try {
            context.OpenDataSource(Path(nwind), QrSourceAccess);
            ADD_FAILURE() << "a saved query opened";
        } catch (const CDaoException& e) {
            EXPECT_NE(e.m_strError.find("Order Subtotals"), std::string::npos) << e.m_strError;
        }
    }
    {
        // No fields at all: nothing to read.
        CQr2InputResult context(m_services);
        // Removing field 0 until the count is 0 leaves the table itself in the list, so this case
        // differs from a list without tables.
        auto list = std::make_unique<CDaoRelatedTableList>(Path(nwind), std::vector<std::string>{"Shippers"});
        while (list->GetTable(0)->GetFieldCount() > 0) list->RemoveField(list->GetTable(0)->GetField(0));
        context.SetRelatedTables(std::move(list));
        try {
            context.OpenDataSource(Path(nwind), QrSourceAccess);
            ADD_FAILURE() << "a source without fields opened";
        } catch (const CNotSupportedException& e) {
            // Compares the whole text, not the pointers.
            EXPECT_STREQ(e.what(), COrvDaoFile::kNoFieldsText);
        }
    }
}

TEST_F(DaoReaderTest, AKilledServerEndsThePassWithAMessage) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    CQr2InputResult context(m_services);
    // With 2155 records the pass still has many to fetch when it reaches the percentage at which
    // the server is killed.
    ASSERT_TRUE(OpenSource(context, Path(nwind), "Order Details"));
    COrvDaoFile* reader = Reader(context);
    ASSERT_NE(reader, nullptr);
    // Taken before the pass because it is needed again once the server has ended. The last check
    // sends signal 0, which merely asks whether the process exists; it would still find one that
    // had ended but had not been waited for.
    const pid_t server = reader->Link()->GetServerPid();

    // Kills the server once the first pass is under way.
    class KillingDialog : public CQrNullPercentDialog {
    public:
        explicit KillingDialog(pid_t pid) : m_pid(pid) {}
        bool SetPercent(int percent) override {
            // The signal goes out at the first report of 10 percent or more. Setting m_pid to -1
            // then keeps later reports from signalling a process number that may have been given
            // to another process.
            if (percent >= 10 && m_pid > 0) {
                ::kill(m_pid, SIGKILL);
                m_pid = -1;
            }
            return true;
        }

    private:
        pid_t m_pid;
    } dialog(server);
    context.SetProgressDialog(&dialog);
    // The loss of the server during a pass comes back as false with a message box, not as an
    // exception.
    EXPECT_FALSE(context.ReadSourceWithProgress());
    EXPECT_TRUE(reader->Link()->HasServerEnded());
    const auto boxes = m_sink.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().text.find("table server ended"), std::string::npos) << boxes.back().text;
    // The server was reaped: no such process is left.
    EXPECT_NE(::kill(server, 0), 0);
}

}  // namespace
