// The Data Link dialog's state: a provider string read back into the same provider, source and password,
// the strings it writes opened by the provider layer, and the chooser's use of the prompt (a cancel keeps
// the previous connection without a message).
#include "database/oledb/data_link.h"

#include <gtest/gtest.h>

#include <string>

#include "common/services.h"
#include "database/database_services.h"
#include "database/oledb/oledb_chooser.h"
#include "database/oledb/oledb_init_string.h"
#include "tests/support/test_support.h"

namespace {

TEST(DataLink, EveryProviderRoundTripsThroughItsString) {
    const QrDataLinkChoice choices[] = {
        {QrDataLinkProvider::OdbcSource, "people", "", "", "ann", "se;cr\"'}et"},
        {QrDataLinkProvider::OdbcSource, "lite", "", "", "", ""},
        {QrDataLinkProvider::OdbcConnect, "", "DRIVER={SQLite3};Database=file:/t/a%3Bb.db?mode=ro;", "", "",
         "p'w"},
        {QrDataLinkProvider::AccessFile, "", "", "/data/Sales;1.mdb", "", "pa\"ss;"},
        {QrDataLinkProvider::AccessFile, "", "", "/data/Asset 'Items'.accdb", "", ""},
        {QrDataLinkProvider::Workbook, "", "", "/data/Book {1}.xlsx", "", ""},
    };
    for (const QrDataLinkChoice& choice : choices) {
        const std::string text = choice.Build();
        EXPECT_EQ(QrDataLinkChoice::Parse(text), choice) << text;
        // The storable form never holds the password.
        if (!choice.password.empty()) {
            EXPECT_EQ(COleDbInitString::Parse(text).GetStorableText().find(choice.password),
                      std::string::npos)
                << text;
        }
    }
}

TEST(DataLink, ReadsThePasswordOutOfAConnectString) {
    const std::string stored =
        "Provider=MSDASQL.1;Extended Properties=\"DRIVER={PostgreSQL Unicode};Servername=/tmp/s;"
        "PWD={se;cr}}et};Database=q;\"";
    const QrDataLinkChoice choice = QrDataLinkChoice::Parse(stored);
    EXPECT_EQ(choice.provider, QrDataLinkProvider::OdbcConnect);
    EXPECT_EQ(choice.password, "se;cr}et");
    EXPECT_EQ(choice.connect.find("PWD"), std::string::npos) << choice.connect;
    EXPECT_NE(choice.connect.find("Database=q"), std::string::npos) << choice.connect;
    // Built again, the password travels as the provider's password entry.
    const COleDbInitString init = COleDbInitString::Parse(choice.Build());
    EXPECT_EQ(init.Get("Password"), "se;cr}et");

    // Windows-form strings of the other providers read too; anything else starts empty.
    EXPECT_EQ(QrDataLinkChoice::Parse("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\a.mdb;"
                                      "Jet OLEDB:Database Password=x")
                  .password,
              "x");
    EXPECT_EQ(QrDataLinkChoice::Parse("Provider=SQLOLEDB;Data Source=x"), QrDataLinkChoice{});
    EXPECT_EQ(QrDataLinkChoice::Parse("Provider=\"unclosed"), QrDataLinkChoice{});
}

TEST(DataLink, IncompleteOrUnusableChoicesAreRefusedWithAMessage) {
    QrDataLinkChoice choice;
    EXPECT_FALSE(choice.Check().empty());
    EXPECT_THROW(choice.Build(), COleDbException);
    choice.dataSource = "a;Database=other";
    EXPECT_NE(choice.Check().find("must not contain"), std::string::npos) << choice.Check();
    choice.dataSource = "people";
    choice.userName = "ann}";
    EXPECT_NE(choice.Check().find("User ID"), std::string::npos) << choice.Check();
    choice.userName = "ann";
    EXPECT_EQ(choice.Check(), "");
    QrDataLinkChoice file;
    file.provider = QrDataLinkProvider::Workbook;
    EXPECT_FALSE(file.Check().empty());
}

class ScriptedPrompt : public CQrDataLinkPrompt {
public:
    bool PromptDataSource(std::string& initString) override {
        offered = initString;
        if (answer.empty()) return false;
        initString = answer;
        return true;
    }
    std::string offered, answer;
};

TEST(DataLink, ChooserTakesTheDialogsSourceAndKeepsThePreviousOneOnCancelOrFailure) {
    ScriptedPrompt prompt;
    QrServices services;
    QrDatabaseServices::Of(services).dataLink.Set(&prompt);
    const std::string first =
        QrWorkbookInitString((qrtest::TestsDir() / "database" / "xls_sample.xls").string());
    const std::string second =
        QrWorkbookInitString((qrtest::TestsDir() / "database" / "xls_cities.xls").string());

    COleDbSourcesInput entry;
    entry.SetServices(&services);
    prompt.answer = first;
    ASSERT_TRUE(entry.ChooseDataLink()) << entry.GetLastError();
    EXPECT_EQ(QrGetLastOleDbInitString(), entry.GetDatabase()->GetConnectString());
    const auto sources = entry.GetSourceNames();
    const auto tables = entry.GetTables(0);
    ASSERT_FALSE(tables.empty());

    // Cancel: the dialog started from the current connection; nothing changes, no message.
    prompt.answer.clear();
    EXPECT_FALSE(entry.ChooseDataLink());
    EXPECT_EQ(prompt.offered, entry.GetDatabase()->GetConnectString());
    EXPECT_EQ(entry.GetLastError(), "");
    EXPECT_EQ(entry.GetSourceNames(), sources);
    EXPECT_EQ(entry.GetCurrentSource(), 0);
    EXPECT_EQ(entry.GetTables(0), tables);

    // A source that cannot be opened: its message, and the previous connection still there.
    prompt.answer = QrWorkbookInitString("/nonexistent/none.xlsx");
    EXPECT_FALSE(entry.ChooseDataLink());
    EXPECT_NE(entry.GetLastError().find("none.xlsx"), std::string::npos) << entry.GetLastError();
    EXPECT_EQ(entry.GetTables(0), tables);

    prompt.answer = second;
    ASSERT_TRUE(entry.ChooseDataLink()) << entry.GetLastError();
    EXPECT_NE(entry.GetTables(0), tables);
}

}  // namespace
