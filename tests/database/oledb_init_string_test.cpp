// Provider strings: reading and writing the stored initialization strings, the password kept out of the
// storable text, the backend and provider facts of a string, the quote rule, the column categories, the
// error text and the source entries of a connection.
#include "database/oledb/oledb_init_string.h"

#include <gtest/gtest.h>

namespace {

// Held as a std::string so that + can join it to the string literals on either side of it in the
// expected texts below.
const std::string kExcelDriver = kQrSpreadsheetDriver;

TEST(OleDbInitString, StoredStringsRoundTripAndPasswordsStayInMemory) {
    // Each text is spelled as the writer itself would spell it, with quotes only around values
    // that hold semicolons, quotes or outer spaces, so GetText can be compared for equality.
    const std::vector<std::string> stored = {
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/nwind.mdb;Mode=Read",
        "Provider=MSDASQL.1;Extended Properties=\"DRIVER={" + kExcelDriver + "};DSN=;DBQ=/data/book.xlsx\"",
        "Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\"DSN=people;UID=q\"",
        "Provider=X;Data Source=\"say \"\"hi\"\"; now\";Location=\" padded \"",
    };
    for (const std::string& text : stored) {
        SCOPED_TRACE(text);
        const COleDbInitString init = COleDbInitString::Parse(text);
        EXPECT_EQ(init.GetText(), text);
        // The second parse has to find as many entries as the first; a value written without its
        // quotes would break apart at its own semicolon.
        EXPECT_EQ(COleDbInitString::Parse(init.GetText()).GetEntries().size(), init.GetEntries().size());
    }
    const COleDbInitString quoted = COleDbInitString::Parse(stored[3]);
    // Inside double quotes a doubled quote stands for one and a semicolon does not end the value.
    // Keywords are found whatever their case.
    EXPECT_EQ(quoted.Get("data source"), "say \"hi\"; now");
    EXPECT_EQ(quoted.Get("LOCATION"), " padded ");
    // Single quotes are read too, with the single quote doubled inside.
    EXPECT_EQ(COleDbInitString::Parse("A='it''s;x' ; B = 2 ;").Get("A"), "it's;x");
    // Unquoted spaces around a keyword and its value are dropped, so " B = 2 " gives "2", while "
    // padded " above keeps its spaces because it is quoted.
    EXPECT_EQ(COleDbInitString::Parse("A='it''s;x' ; B = 2 ;").Get("b"), "2");

    // Passwords sit at two levels here: an entry of the string itself, and a PWD inside the nested
    // ODBC text. The braced PWD value holds a semicolon and a doubled closing brace, so neither of
    // them ends it.
    const COleDbInitString secret = COleDbInitString::Parse(
        "Provider=MSDASQL.1;Password=\"s;e\"\"c\";Extended Properties=\"DRIVER={PostgreSQL Unicode};"
        "Server=h;PWD={se;cr}}et};UID=u\";User ID=u");
    EXPECT_EQ(secret.Get("Password"), "s;e\"c");
    // GetText still carries the password; GetStorableText is the one that leaves it out.
    EXPECT_NE(secret.GetText().find("Password="), std::string::npos);
    const std::string storable = secret.GetStorableText();
    EXPECT_EQ(
        storable,
        "Provider=MSDASQL.1;Extended Properties=\"DRIVER={PostgreSQL Unicode};Server=h;UID=u\";User ID=u");
    // "cr" would remain if the PWD value were cut at its inner semicolon instead of at its closing
    // brace.
    EXPECT_EQ(storable.find("cr"), std::string::npos);
    EXPECT_EQ(storable.find("s;e"), std::string::npos);
    // Jet's separate keyword for a database password is removed as well, and the entries on both
    // sides of it stay in order.
    EXPECT_EQ(COleDbInitString::Parse(
                  "Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=x;Data Source=a")
                  .GetStorableText(),
              "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a");
}

TEST(OleDbInitString, RefusesMalformedStrings) {
    // The three faults are a quote that is never closed, text after a closing quote, and a keyword
    // with no equals sign.
    for (const char* text : {"Provider=X;Data Source=\"open", "Provider=X;Data Source=\"a\"b", "Provider"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(COleDbInitString::Parse(text), COleDbException);
    }
    // Empty text and bare separators are no error; they give a string without entries.
    EXPECT_TRUE(COleDbInitString::Parse("").GetEntries().empty());
    EXPECT_TRUE(COleDbInitString::Parse(" ; ;").GetEntries().empty());
}

TEST(OleDbInitString, BackendAndProviderFileFollowTheProvider) {
    struct Case {
        std::string text;
        QrOleDbBackend backend;
        const char* file;
        const char* path;
    };
    // The path comes from DBQ for a workbook and from Data Source otherwise, also for an unknown
    // provider ("srv"); a DSN alone gives none. The workbook and .MDB paths hold semicolons,
    // braces or quotes, so they must survive both writing and parsing. QrAccessInitString picks
    // the provider by the extension in any case: .MDB gives Jet 4.0, .ACCDB gives ACE.
    const std::vector<Case> cases = {
        {QrWorkbookInitString("/d/a;b {c}.xls"), QrOleDbBackend::Spreadsheet, "MSDASQL.DLL",
         "/d/a;b {c}.xls"},
        {"Provider=MSDASQL;Extended Properties=\"DSN=people\"", QrOleDbBackend::Odbc, "MSDASQL.DLL", ""},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/d/n.mdb", QrOleDbBackend::Jet, "MSJETOLEDB40.DLL",
         "/d/n.mdb"},
        {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/d/s.accdb", QrOleDbBackend::Jet, "ACEOLEDB.DLL",
         "/d/s.accdb"},
        {"Provider=Microsoft.Jet.OLEDB.3.51;Data Source=/d/o.mdb", QrOleDbBackend::Jet, "MSJTOR35.DLL",
         "/d/o.mdb"},
        {"Provider=SQLOLEDB;Data Source=srv", QrOleDbBackend::Unknown, "", "srv"},
        {QrAccessInitString("/d/My \"x\";1.MDB", "p\"w;d"), QrOleDbBackend::Jet, "MSJETOLEDB40.DLL",
         "/d/My \"x\";1.MDB"},
        {QrAccessInitString("/d/s.ACCDB", ""), QrOleDbBackend::Jet, "ACEOLEDB.DLL", "/d/s.ACCDB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const COleDbInitString init = COleDbInitString::Parse(c.text);
        EXPECT_EQ(QrGetOleDbBackend(init), c.backend);
        EXPECT_EQ(QrGetProviderFileName(init), c.file);
        EXPECT_EQ(QrGetProviderFilePath(init), c.path);
    }
    // An Access string keeps its password for connecting only.
    const COleDbInitString access = COleDbInitString::Parse(QrAccessInitString("/d/n.mdb", "se;cret"));
    EXPECT_EQ(access.Get("Password"), "se;cret");
    EXPECT_EQ(access.Get("User ID"), "Admin");
    // Searching for "cret", the part after the semicolon, also catches a password removed only in
    // part.
    EXPECT_EQ(access.GetStorableText().find("cret"), std::string::npos);
    EXPECT_EQ(QrWorkbookInitString("/d/book.xlsx"), "Provider=MSDASQL.1;Extended Properties=\"DRIVER={" +
                                                        kExcelDriver + "};DSN=;DBQ=/d/book.xlsx\"");
}

TEST(OleDbInitString, QuoteCharactersByDbmsAndProvider) {
    struct Case {
        // nullopt means no quote literal is given, and the rule then falls back on the DBMS and
        // the provider file.
        std::optional<std::string> literal;
        const char* dbms;
        const char* provider;
        const char* prefix;
        const char* suffix;
    };
    // The first two rows differ only in the literal: a given one is used on both sides, and
    // without it MS JET gets backticks. EXCEL gets backticks through MSDASQL.DLL but nothing
    // through OTHER.DLL, while SQL Server gets brackets with either provider.
    const std::vector<Case> cases = {
        {std::string("\""), "MS JET", "MSJETOLEDB40.DLL", "\"", "\""},
        {std::nullopt, "MS JET", "MSJETOLEDB40.DLL", "`", "`"},
        {std::nullopt, "EXCEL", "MSDASQL.DLL", "`", "`"},
        {std::nullopt, "EXCEL", "OTHER.DLL", "", ""},
        {std::nullopt, "MICROSOFT SQL SERVER", "SQLOLEDB.DLL", "[", "]"},
        {std::nullopt, "MICROSOFT SQL SERVER", "MSDASQL.DLL", "[", "]"},
        {std::nullopt, "POSTGRESQL", "MSDASQL.DLL", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dbms);
        std::string prefix, suffix;
        QrOleDbQuoteCharacters(c.literal, c.dbms, c.provider, prefix, suffix);
        EXPECT_EQ(prefix, c.prefix);
        EXPECT_EQ(suffix, c.suffix);
    }
}

TEST(OleDbInitString, ColumnCategoriesAndSourceKinds) {
    // provider type -> category -> source kind
    const std::vector<std::array<int, 3>> table = {
        {2, 7, 1}, {16, 7, 1},  {3, 6, 1},   {136, 6, 1}, {4, 8, 1},  {131, 5, 1}, {20, 10, 1}, {6, 3, 2},
        {7, 4, 3}, {135, 4, 3}, {130, 9, 2}, {72, 9, 2},  {11, 1, 0}, {17, 2, 2},  {128, 0, 2}, {21, 10, 1},
    };
    for (const auto& [type, category, kind] : table) {
        SCOPED_TRACE(type);
        EXPECT_EQ(QrOleDbColumnCategory(type), category);
        // Asked with the expected category, not the returned one, so a mistake in the type mapping
        // does not also show up as a failure here.
        EXPECT_EQ(QrOleDbSourceKind(category), kind);
    }
    // Category 11 comes from none of the types above and gives kind 0, as category 1 does.
    EXPECT_EQ(QrOleDbSourceKind(11), 0);
}

TEST(OleDbInitString, ErrorTextFindTableAndSourceEntries) {
    // Nothing separates the records: the second "Source" follows "d1" directly, and the only line
    // break is the one before each description.
    EXPECT_EQ(QrOleDbErrorMessage({{"A", "d1"}, {"B", "d2"}}), "Source A : \nd1Source B : \nd2");
    EXPECT_EQ(QrOleDbErrorMessage({}), "Unspecified error");

    // Both strings are read and changed by the call: a match cuts " :: sales" off the name and
    // puts "sales" in the schema.
    std::string name = "Orders :: sales", schema;
    EXPECT_TRUE(QrOleDbFindTable(name, schema, {"dbo", "sales"}));
    EXPECT_EQ(name, "Orders");
    EXPECT_EQ(schema, "sales");
    name = " :: sales";  // not longer than the ending: no match
    // Cleared because the match above left "sales" here, which would make the check for an
    // untouched schema fail.
    schema.clear();
    EXPECT_FALSE(QrOleDbFindTable(name, schema, {"", "sales"}));
    EXPECT_EQ(name, " :: sales");
    EXPECT_EQ(schema, "");

    // With two schemas an "All Schemas" entry comes first. The two lists run in parallel, and the
    // empty schema at index 0 belongs to that entry.
    const QrOleDbSourceEntries several =
        QrOleDbBuildSourceEntries("q", "POSTGRESQL", {"dbo", "sales"}, {"sales"});
    EXPECT_EQ(several.displayNames,
              (std::vector<std::string>{"All Schemas :: q :: POSTGRESQL", "dbo :: q :: POSTGRESQL",
                                        "sales :: q :: POSTGRESQL"}));
    EXPECT_EQ(several.entrySchemas, (std::vector<std::string>{"", "dbo", "sales"}));
    // An empty first part is dropped together with its " :: ", leaving just "book". Without
    // schemas the list still holds one empty string.
    const QrOleDbSourceEntries none = QrOleDbBuildSourceEntries("", "book", {}, {});
    EXPECT_EQ(none.displayNames, std::vector<std::string>{"book"});
    EXPECT_EQ(none.schemaList, std::vector<std::string>{""});
}

}  // namespace
