// The Access catalog in process: tables and saved select queries of the three sample databases, column
// kinds, the password of a protected database (header page and login), the Access join model's SELECT
// text, its columns, and its document piece (which never holds a password).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/message_sink.h"
#include "common/services.h"
#include "database/access/dao_database.h"
#include "database/access/dao_reader.h"
#include "database/access/dao_related_tables.h"
#include "database/database_services.h"
#include "model/field.h"
#include "tests/support/test_support.h"

namespace {

std::string Path(const std::filesystem::path& p) {
    return p.string();
}

// Writes the join model as a document piece and reads it back into `loaded`.
void StoreAndLoad(CDaoRelatedTableList& list, CDaoRelatedTableList& loaded) {
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        list.Serialize(ar);
    }
    CMemoryArchiveStream in(stream.GetData());
    CArchive ar(in, CArchive::load);
    loaded.Serialize(ar);
}

TEST(DaoCatalog, TablesAndSelectQueriesOfTheSampleDatabases) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    QR_SHARED_FILE_OR_SKIP(dates, "fixtures/access/DateTestDatabase.mdb");
    QR_SHARED_FILE_OR_SKIP(sample, "fixtures/access/ASampleDatabase.accdb");
    COrvDaoSourcesInput entry({Path(nwind), Path(dates), Path(sample)});
    EXPECT_EQ(entry.GetDialogTitle(), "MS Access Data Sources");
    EXPECT_EQ(entry.GetTables(0),
              (std::vector<std::string>{"Order Details", "Orders", "Products", "Shippers", "Categories",
                                        "Customers", "Employees", "Suppliers", "Ums\xC3\xA4tze"}));
    const std::vector<std::string> queries = entry.GetQueries(0);
    EXPECT_EQ(queries.size(), 20u);
    for (const char* left : {"Quarterly Orders by Product", "Customers and Suppliers by City"})
        EXPECT_EQ(std::count(queries.begin(), queries.end(), left), 0) << left;
    EXPECT_EQ(std::count(queries.begin(), queries.end(), "Order Subtotals"), 1);

    EXPECT_EQ(entry.GetTables(1), std::vector<std::string>{"DateTest"});
    EXPECT_EQ(entry.GetTables(2), std::vector<std::string>{"Asset Items"});
    const std::vector<std::string> sampleQueries = entry.GetQueries(2);
    EXPECT_EQ(sampleQueries.size(), 6u);
    EXPECT_EQ(std::count_if(sampleQueries.begin(), sampleQueries.end(),
                            [](const std::string& q) { return q.rfind("~sq_", 0) == 0; }),
              3);
    EXPECT_EQ(entry.GetCurrentSource(), 2);
    entry.RefreshSources();
    EXPECT_EQ(entry.GetCurrentSource(), 0);
}

TEST(DaoCatalog, FieldKindsFollowTheAccessTypes) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    COrvDaoSourcesInput entry({Path(nwind)});
    const std::vector<std::string> tables = entry.GetTables(0);
    auto kinds = [&](const std::string& table) {
        const auto at = std::find(tables.begin(), tables.end(), table) - tables.begin();
        std::map<std::string, int> out;
        for (const QrDaoFieldDescription& d : entry.GetTableFields(0, static_cast<int>(at)))
            out[d.name] = d.kind;
        return out;
    };
    auto products = kinds("Products");
    EXPECT_EQ(products["ProductID"], 1);
    EXPECT_EQ(products["ProductName"], 2);
    EXPECT_EQ(products["UnitPrice"], 1);
    EXPECT_EQ(products["Discontinued"], 0);
    auto categories = kinds("Categories");
    EXPECT_EQ(categories["Description"], 4);
    EXPECT_EQ(categories["Picture"], 4);
    EXPECT_EQ(kinds("Orders")["OrderDate"], 3);
    // A saved query's fields cannot be known.
    EXPECT_TRUE(entry.GetQueryFields(0, 0).empty());
}

// ---- passwords -------------------------------------------------------------------------------------------

// Writes a header page whose password area holds `password` as the format keeps it.
void WriteHeader(const std::filesystem::path& file, bool jet4, const std::u16string& password,
                 double created) {
    std::array<uint8_t, 0x800> page{};
    std::memcpy(page.data() + 4, "Standard Jet DB", 15);
    page[0x14] = jet4 ? 1 : 0;
    std::memcpy(page.data() + 0x72, &created, sizeof created);
    const int32_t day = static_cast<int32_t>(created);
    uint8_t dayBytes[4];
    std::memcpy(dayBytes, &day, 4);
    for (size_t i = 0; i < password.size(); ++i) {
        if (jet4) {
            page[0x42 + 2 * i] = static_cast<uint8_t>(password[i]);
            page[0x42 + 2 * i + 1] = static_cast<uint8_t>(password[i] >> 8);
        } else {
            page[0x42 + i] = static_cast<uint8_t>(password[i]);
        }
    }
    if (jet4)
        for (size_t i = 0; i < 40; ++i) page[0x42 + i] ^= dayBytes[i % 4];
    // The RC4 stream of the header (key C7 DA 39 6B) over bytes 0x18..0x97.
    std::array<uint8_t, 256> s{};
    for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
    const uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<uint8_t>(j + s[i] + key[i % 4]);
        std::swap(s[i], s[j]);
    }
    uint8_t a = 0, b = 0;
    for (size_t k = 0x18; k < 0x98; ++k) {
        a = static_cast<uint8_t>(a + 1);
        b = static_cast<uint8_t>(b + s[a]);
        std::swap(s[a], s[b]);
        page[k] ^= s[static_cast<uint8_t>(s[a] + s[b])];
    }
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(page.data()), page.size());
}

TEST(DaoPassword, TheHeaderPageGivesThePassword) {
    qrtest::ScratchDir dir;
    struct Case {
        bool jet4;
        std::u16string stored;
        std::string expected;
    };
    const Case cases[] = {
        {false, u"", ""},
        {false, u"abc", "abc"},
        {false, u"twenty-characters-ok", "twenty-characters-ok"},
        {true, u"", ""},
        {true, u"s\u00E9cret",
         "s\xC3\xA9"
         "cret"},
        {true, u"01234567890123456789", "01234567890123456789"},
    };
    for (const Case& c : cases) {
        WriteHeader(dir / "h.mdb", c.jet4, c.stored, 44532.65);
        std::string password = "stale";
        ASSERT_TRUE(QrReadJetHeaderPassword(Path(dir / "h.mdb"), password));
        EXPECT_EQ(password, c.expected);
    }
    {
        std::ofstream(dir / "plain.mdb")
            << "not an Access file at all, just some text that is long enough.....";
    }
    std::string password;
    EXPECT_FALSE(QrReadJetHeaderPassword(Path(dir / "plain.mdb"), password));
    EXPECT_FALSE(QrReadJetHeaderPassword(Path(dir / "missing.mdb"), password));
}

TEST(DaoPassword, TheSampleDatabasesHaveNone) {
    for (const char* name : {"nwind.mdb", "DateTestDatabase.mdb", "ASampleDatabase.accdb"}) {
        QR_SHARED_FILE_OR_SKIP(file, std::string("fixtures/access/") + name);
        std::string password = "stale";
        ASSERT_TRUE(QrReadJetHeaderPassword(Path(file), password)) << name;
        EXPECT_EQ(password, "") << name;
    }
}

class AcceptOnly : public CQrDaoPasswordCheck {
public:
    explicit AcceptOnly(std::string password) : m_password(std::move(password)) {}
    bool IsPasswordAccepted(const std::string&, const std::string& password) override {
        return password == m_password;
    }

private:
    std::string m_password;
};

class ScriptedLogin : public CQrDaoLogin {
public:
    bool AskPassword(const std::string&, std::string& password) override {
        ++asked;
        if (!answer) return false;
        password = *answer;
        return true;
    }
    std::optional<std::string> answer;
    int asked = 0;
};

class DaoProtected : public ::testing::Test {
protected:
    void SetUp() override {
        QrDatabaseServices::Of(m_services).daoPasswordCheck.Set(&m_check);
        QrDatabaseServices::Of(m_services).daoLogin.Set(&m_login);
        QrSetLastDaoConnect("");
    }
    void TearDown() override { QrSetLastDaoConnect(""); }
    // The services of the document the sources are chosen for.
    QrServices m_services;
    AcceptOnly m_check{"se;cr}et"};
    ScriptedLogin m_login;
};

TEST_F(DaoProtected, TheLoginIsAskedOnceAndThePasswordStaysInMemory) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    m_login.answer = "se;cr}et";
    COrvDaoSourcesInput entry({Path(nwind)});
    entry.SetServices(&m_services);
    EXPECT_EQ(entry.GetTables(0).size(), 9u);
    EXPECT_EQ(m_login.asked, 1);
    EXPECT_EQ(entry.GetConnect(), ";pwd=se;cr}et");
    EXPECT_EQ(QrGetLastDaoConnect(), ";pwd=se;cr}et");

    // The join model takes the entry's connect text and does not ask again.
    auto list = entry.CreateRelatedTableList(Path(nwind), {"Shippers"});
    EXPECT_EQ(m_login.asked, 1);
    EXPECT_EQ(list->GetSourceString(), ";pwd=se;cr}et");

    // Its document piece holds no password; loading it keeps the path.
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        list->Serialize(ar);
    }
    const std::string bytes(stream.GetData().begin(), stream.GetData().end());
    EXPECT_EQ(bytes.find("se;cr"), std::string::npos);
    EXPECT_NE(bytes.find(Path(nwind)), std::string::npos);
}

TEST_F(DaoProtected, ACancelledOrWrongPasswordFailsTheOpen) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    COrvDaoDatabase database(nullptr, nullptr, &m_services);
    EXPECT_THROW(database.Open(Path(nwind), false, true, ""), CUserException);
    m_login.answer = "wrong";
    try {
        database.Open(Path(nwind), false, true, "");
        ADD_FAILURE() << "a wrong password opened the database";
    } catch (const CDaoException& e) {
        EXPECT_EQ(e.m_scode, kDaoErrorInvalidPassword);
    }
    // A stored password that is refused is not asked again.
    const int asked = m_login.asked;
    EXPECT_THROW(database.Open(Path(nwind), false, true, ";pwd=old"), CDaoException);
    EXPECT_EQ(m_login.asked, asked);
    EXPECT_FALSE(database.IsOpen());
    database.Open(Path(nwind), false, true, ";pwd=se;cr}et");
    EXPECT_TRUE(database.IsOpen());
    EXPECT_EQ(database.GetConnect(), ";pwd=se;cr}et");
}

// ---- the join model --------------------------------------------------------------------------------------

TEST(DaoJoinModel, SelectTextWithBracketsJoinsAndQualifiedSharedNames) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    CDaoRelatedTableList list(Path(nwind), {"Shippers"});
    ASSERT_EQ(list.GetTableCount(), 1);
    EXPECT_EQ(list.BuildJoinQuery(nullptr), "SELECT [ShipperID],[CompanyName],[Phone] FROM [Shippers]");

    // Memo and OLE columns are not offered.
    CDaoRelatedTableList categories(Path(nwind), {"Categories"});
    EXPECT_EQ(categories.BuildJoinQuery(nullptr), "SELECT [CategoryID],[CategoryName] FROM [Categories]");

    CDaoRelatedTableList two(Path(nwind), {"Categories", "Products"});
    CSqlRelatedField* primary = two.GetTable(0)->FindField("CategoryID");
    CSqlRelatedField* related = two.GetTable(1)->FindField("CategoryID");
    ASSERT_TRUE(primary && related);
    CSqlRelatedTableList::Join(*primary, *related);
    std::string count = "untouched";
    const std::string sql = two.BuildJoinQuery(&count);
    EXPECT_EQ(count, "untouched");
    EXPECT_EQ(sql.rfind("SELECT [Categories].[CategoryID],[CategoryName],[ProductID],", 0), 0u) << sql;
    EXPECT_NE(sql.find(",[Products].[CategoryID],"), std::string::npos) << sql;
    EXPECT_NE(
        sql.find(" FROM [Categories],[Products] WHERE [Categories].[CategoryID] = [Products].[CategoryID]"),
        std::string::npos)
        << sql;

    // The Access field list names shared columns after their table and leaves joined ones unselected.
    CQrDaoFieldList fields;
    fields.SetTableSeparator(".");
    ASSERT_TRUE(fields.BuildFromSource(two));
    ASSERT_GE(fields.GetSize(), 3);
    EXPECT_EQ(fields.GetAt(0)->GetAnalysisField()->GetName(), "Categories.CategoryID");
    EXPECT_EQ(fields.GetAt(0)->GetAnalysisField()->GetIfUse(), 0);
    EXPECT_EQ(fields.GetAt(1)->GetAnalysisField()->GetName(), "CategoryName");
    EXPECT_NE(fields.GetAt(1)->GetAnalysisField()->GetIfUse(), 0);
}

TEST(DaoJoinModel, ALoadedPieceTakesAnOldPasswordIntoMemoryAndTheMarker) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    CDaoRelatedTableList list(Path(nwind), {"Shippers"});
    // An older document kept the password after the path and the marker. Today's writer never writes a
    // password, so the old piece is made from one with a stand-in of the same length, patched in the bytes.
    list.m_strSourceName = Path(nwind) + ";;;qwd=old";
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        list.Serialize(ar);
    }
    auto bytes = stream.GetData();
    const std::string standIn = ";qwd=old";
    const auto at = std::search(bytes.begin(), bytes.end(), standIn.begin(), standIn.end());
    ASSERT_NE(at, bytes.end());
    at[1] = 'p';
    CMemoryArchiveStream in(bytes);
    CArchive ar(in, CArchive::load);
    CDaoRelatedTableList loaded;
    loaded.Serialize(ar);
    EXPECT_EQ(loaded.m_strSourceName, Path(nwind));
    EXPECT_EQ(loaded.GetSourceString(), ";pwd=old");
    EXPECT_EQ(loaded.m_strExcludedMarker, ";;");
    ASSERT_EQ(loaded.GetTableCount(), 1);
    EXPECT_EQ(loaded.GetTable(0)->GetFieldCount(), 3);
}

TEST(DaoJoinModel, UnreadableFilesAndUnknownTablesRaiseTheLibrarysReason) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    qrtest::ScratchDir dir;
    {
        std::ifstream src(nwind, std::ios::binary);
        std::string head(4096, '\0');
        src.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(dir / "cut.mdb", std::ios::binary) << head;  // the header page, nothing after it
        std::ofstream(dir / "text.mdb") << "hello";
    }
    for (const char* name : {"cut.mdb", "text.mdb", "missing.mdb"}) {
        try {
            CDaoRelatedTableList list(Path(dir / name), {"Shippers"});
            ADD_FAILURE() << name << " opened";
        } catch (const CDaoException& e) {
            EXPECT_FALSE(e.m_strError.empty()) << name;
        }
    }
    try {
        CDaoRelatedTableList list(Path(nwind), {"No Such Table"});
        ADD_FAILURE() << "an unknown table was added";
    } catch (const CDaoException& e) {
        EXPECT_NE(e.m_strError.find("No Such Table"), std::string::npos) << e.m_strError;
    }
}

}  // namespace

TEST(DaoJoinModel, ReloadingMatchesTheModelToTheDatabasesTablesAndFields) {
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    CDaoRelatedTableList list(Path(nwind), {"Shippers", "Categories"});
    CSqlRelatedTable* shippers = list.GetTable(0);
    ASSERT_EQ(shippers->GetFieldCount(), 3);
    const int16_t textType = shippers->FindField("CompanyName")->m_nType;
    // The model drifts from the database: a field removed by the user, one whose type changed, one and a
    // whole table that the database no longer has, with a join to that table.
    list.RemoveField(shippers->FindField("ShipperID"));
    shippers->FindField("CompanyName")->m_nType = static_cast<int16_t>(textType == 4 ? 5 : 4);
    shippers->AddField("Fax", textType);
    auto vanished = std::make_unique<CSqlRelatedTable>("Vanished");
    vanished->AddField("Phone", textType);
    CSqlRelatedTable* gone = list.CSqlRelatedTableList::AddTable(std::move(vanished));
    CSqlRelatedTableList::Join(*shippers->FindField("Phone"), *gone->GetField(0));

    list.ReloadTableFields();

    ASSERT_EQ(list.GetTableCount(), 2);
    shippers = list.GetTable(0);
    std::vector<std::string> names;
    for (int f = 0; f < shippers->GetFieldCount(); ++f) names.push_back(shippers->GetField(f)->m_strName);
    // The one still matching stays first; the others come back in the table's order with their types.
    EXPECT_EQ(names, (std::vector<std::string>{"Phone", "ShipperID", "CompanyName"}));
    EXPECT_EQ(shippers->FindField("CompanyName")->m_nType, textType);
    EXPECT_TRUE(shippers->FindField("Phone")->m_partners.empty());
    EXPECT_EQ(list.GetTable(1)->GetName(), "Categories");
    EXPECT_EQ(list.GetTable(1)->GetFieldCount(), 2);
    EXPECT_EQ(
        list.BuildJoinQuery(nullptr),
        "SELECT [Phone],[ShipperID],[CompanyName],[CategoryID],[CategoryName] FROM [Shippers],[Categories]");

    // A loaded model without the marker is matched the same way.
    list.RemoveField(list.GetTable(1)->FindField("CategoryName"));
    CDaoRelatedTableList loaded;
    StoreAndLoad(list, loaded);
    ASSERT_EQ(loaded.GetTableCount(), 2);
    EXPECT_EQ(loaded.GetTable(1)->GetFieldCount(), 2);
}
