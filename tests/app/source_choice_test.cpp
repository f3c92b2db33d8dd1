// The document's ways into database sources without windows: the connection-string and workbook-dialog
// rules, an ODBC data source over SQLite chosen with one field unticked, an Access file and a workbook
// through the provider layer, and the failures: a damaged database, a file that is not a workbook (the
// previous source stays), a table dropped after the chooser was confirmed (the source is reset) and a
// join model that cannot be made (the old model and type come back).
#include "app/source_choice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/data_binding.h"
#include "common/exceptions.h"
#include "common/stringtable.h"
#include "database/odbc/odbc_chooser.h"
#include "database/odbc/odbc_reader.h"
#include "database/oledb/oledb_init_string.h"
#include "database/oledb/oledb_reader.h"
#include "input/source_type.h"
#include "join/related_tables.h"
#include "join/source_chooser.h"
#include "tests/database/odbc_fixture.h"
#include "tests/document/doc_test_support.h"

namespace qrtest {
namespace {

// The extension is compared without regard to case and must have a name before it: ".accdb" is six
// characters long and still false, and "accdb" is too short. "/d/x.accdb.mdb" is false because its
// last six characters are "db.mdb".
TEST(SourceChoiceRules, AceOrJetByTheLastSixCharacters) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/d/x.ACCDB", true}, {"/d/x.accdb", true}, {"a.AcCdB", true},        {"a.mdb", false},
        {".accdb", false},    {"accdb", false},     {"/d/x.accdb.mdb", false}};
    for (const auto& [path, ace] : cases) EXPECT_EQ(QrIsAceDatabasePath(path), ace) << path;
}

// The file pattern is gathered from the extensions in the driver's name: four of them give "*.xls;
// *.xlsx; *.xlsm; *.xlsb". The filter pairs a label with that pattern, parted by "|" and closed by
// "||". A name with no extension, or with a dot and nothing after it, is refused.
TEST(SourceChoiceRules, WorkbookPatternFilterAndProviderStrings) {
    std::string pattern, filter;
    ASSERT_TRUE(QrWorkbookPattern("Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)", pattern, filter));
    EXPECT_EQ(pattern, "*.xls; *.xlsx; *.xlsm; *.xlsb");
    EXPECT_EQ(filter,
              "Microsoft Excel Files (*.xls, *.xlsx, *.xlsm, *.xlsb)|*.xls; *.xlsx; *.xlsm; *.xlsb||");
    ASSERT_TRUE(QrWorkbookPattern(kQrSpreadsheetDriver, pattern, filter));
    EXPECT_EQ(pattern, "*.xls; *.xlsx");
    EXPECT_FALSE(QrWorkbookPattern("No Extension Driver", pattern, filter));
    EXPECT_FALSE(QrWorkbookPattern("Trailing.", pattern, filter));

    EXPECT_EQ(QrOdbcProviderString("ODBC;"), "");
    // The password holds a quote and a semicolon, characters that could end a value early in a
    // provider string. Parsing the string again has to give the connection text back unchanged.
    const COleDbInitString init =
        COleDbInitString::Parse(QrOdbcProviderString("ODBC;DSN=Sales;PWD={a\"b;c}"));
    EXPECT_EQ(init.Get("Provider"), "MSDASQL.1");
    EXPECT_EQ(init.Get("Extended Properties"), "DSN=Sales;PWD={a\"b;c}");

    // Types 12, 6, 10 and 11 have help contexts of their own, 336 to 339; 5, the type the scripted
    // ODBC login answers with, has none and gives 0.
    EXPECT_EQ(QrChooserHelpContext(12), 336);
    EXPECT_EQ(QrChooserHelpContext(6), 337);
    EXPECT_EQ(QrChooserHelpContext(10), 338);
    EXPECT_EQ(QrChooserHelpContext(11), 339);
    EXPECT_EQ(QrChooserHelpContext(5), 0);
}

// A tree view that keeps nothing.
class NoItems : public CQrTreeItems {
public:
    void DeleteAllItems() override {}
    // Handles are the numbers 1, 2, 3 and so on cast to pointers: distinct and not null, which
    // lets callers tell items apart, but nothing may be read through them.
    void* InsertItem(void*, const COrvTreeCtrlNode&) override { return reinterpret_cast<void*>(++m_n); }
    void DeleteItem(void*) override {}
    void ExpandItem(void*) override {}

private:
    intptr_t m_n = 0;
};

// Prompts answered by the test: the logins with fixed choices, the chooser by a script that works on its
// model as the user would in the window.
class ScriptedChoicePrompts : public CQrSourceChoicePrompts {
public:
    int accessType = 12;
    std::string odbcSource;  // the data source the ODBC login connects
    int odbcType = 5;
    std::string workbook;
    // Picks in the model; false cancels the chooser.
    std::function<bool(CQrChooserModel&, CQrTreeItems&)> choose;
    int choosers = 0;
    std::vector<int> helpContexts;
    // The relations sheet: edits the copy it is given; false cancels.
    std::function<bool(CSqlRelatedTableList&)> editRelations;
    // Kept as addresses to count the sheets and compare identities; the copies may be gone when a
    // test looks, so they must not be read through.
    std::vector<const CSqlRelatedTableList*> sheets;  // the copies the sheet was shown on

    bool AccessLogin(const std::string&, int& sourceType, std::string& password) override {
        sourceType = accessType;
        password.clear();
        return true;
    }
    // Turns the source's name into its place in the entry's list, which is what ConnectAgain
    // takes. A name not in the list, or a failed connection, counts as a cancelled login.
    bool OdbcLogin(COrvODBCSourcesInput& entry, int& sourceType) override {
        const auto& names = entry.GetSourceNames();
        const auto at = std::find(names.begin(), names.end(), odbcSource);
        if (at == names.end() || !entry.ConnectAgain(static_cast<int>(at - names.begin()))) return false;
        sourceType = odbcType;
        return true;
    }
    bool ChooseWorkbook(const std::string&, const std::string&, const std::string&,
                        std::string& path) override {
        path = workbook;
        return !path.empty();
    }
    std::unique_ptr<CQrChooserModel> RunChooser(COrvSQLSourcesInput& entry, int helpContext) override {
        // Counted before the script runs, so a cancelled chooser counts as well; an unchanged
        // count means that no chooser was shown.
        ++choosers;
        helpContexts.push_back(helpContext);
        auto model = std::make_unique<CQrChooserModel>(entry);
        NoItems items;
        model->Tree().Rebuild(items, QrTreeRebuildClosed);
        // An unset script and one that returns false both cancel, which the caller sees as a null
        // model.
        if (!choose || !choose(*model, items)) return nullptr;
        return model;
    }
    bool EditRelations(CSqlRelatedTableList& model) override {
        sheets.push_back(&model);
        return editRelations ? editRelations(model) : true;
    }
};

// Opens the table of that name (under the connected source) and leaves the listed fields ticked but the ones
// named; Open.
std::function<bool(CQrChooserModel&, CQrTreeItems&)> ChooseTable(const std::string& table,
                                                                 std::vector<std::string> untick = {}) {
    // Table and list are captured by value, since the returned function runs after this call has
    // ended.
    return [table, untick](CQrChooserModel& m, CQrTreeItems& items) {
        // The source the login connected, as the chooser preselects it; else the first.
        const auto& sources = m.Tree().Root()->Children();
        const int current = m.Entry().GetCurrentSource();
        if (sources.empty()) return false;
        COrvTreeCtrlNode* source = sources[current >= 0 ? static_cast<size_t>(current) : 0].get();
        m.ShowNode(items, source);
        COrvTreeCtrlNode* node = m.Tree().FindNode(table);
        if (!node) return false;
        // Showing a source lists its tables in Lines(), showing a table lists its fields, so the
        // fields can be unticked only after this call.
        m.ShowNode(items, node);
        for (size_t i = 0; i < m.Lines().size(); ++i)
            if (std::find(untick.begin(), untick.end(), m.Lines()[i].text0) != untick.end())
                m.SetIncluded(static_cast<int>(i), false, {});
        // Opened with no lines picked, the choice is the table shown; the join test passes two
        // line numbers instead.
        return m.Open({});
    };
}

class NoBindingPrompts : public CQrBindingPrompts {
public:
    bool PromptForFile(const QrDataFilePromptSetup&, std::string&) override { return false; }
    bool ChooseFileType(const std::string&, int32_t, int32_t&) override { return false; }
};

class SourceChoiceTest : public DocFixture {
protected:
    void SetUp() override {
        // The result is dropped: the call is made for its effect, ahead of the readers and of any
        // connection.
        qrodbc::ConfigDir();
        QrRegisterOdbcReader(services);
        QrRegisterOleDbReader(services);
        doc = NewDoc();
    }
    // Makes a new command object for each call. What lasts between calls is in the fixture: the
    // document, the prompts and the remembered folder.
    CQrSourceChoice Choice() { return CQrSourceChoice(*doc, prompts, binding, folder); }
    std::vector<std::string> FieldNames() const {
        std::vector<std::string> names;
        for (int i = 0; i < doc->GetContext().GetFieldCount(); ++i)
            names.push_back(doc->GetContext().GetFieldAt(i)->GetName());
        return names;
    }
    // The SQLite data source "lite" with an Orders table of 5 rows.
    void MakeLite() {
        qrodbc::MakeSqlite(qrodbc::LiteFile(),
                           {"CREATE TABLE Orders(Id integer, Price real, Qty integer, City text)",
                            "INSERT INTO Orders VALUES (1, 2.5, 3, 'Oslo'), (2, 3.5, 4, 'Bergen'),"
                            " (3, 4.5, 5, 'Oslo'), (4, 5.5, 6, 'Molde'), (5, 6.5, 7, 'Oslo')",
                            "CREATE TABLE Other(a integer)", "INSERT INTO Other VALUES (1)"});
    }
    // Binds Orders of "lite" with Price unticked.
    void BindLite() {
        MakeLite();
        prompts.odbcSource = "lite";
        prompts.choose = ChooseTable("Orders", {"Price"});
        CWxlessUi ui;
        COrvODBCSourcesInput entry(&ui);
        // A failed ASSERT leaves this helper but not the test that called it; the first message
        // box is printed to tell the cause.
        ASSERT_EQ(Choice().ChooseSqlSource(entry), 1) << (BoxTexts().empty() ? "" : BoxTexts().front());
    }
    // Declines the file and login questions, so the tests have to use data sources that connect
    // without an answer to either.
    class CWxlessUi : public COdbcChooserUi {
    public:
        bool ChooseFile(const std::string&, const std::string&, const std::string&, std::string&) override {
            return false;
        }
        bool AskLogin(const std::string&, Login&) override { return false; }
    };

    std::unique_ptr<CQrDoc> doc;
    ScriptedChoicePrompts prompts;
    NoBindingPrompts binding;
    CQrDataFolder folder;
};

TEST_F(SourceChoiceTest, AnOdbcTableWithAFieldUntickedIsBoundWithoutIt) {
    BindLite();
    const CQr2InputResult& context = doc->GetContext();
    EXPECT_EQ(context.GetSourceType(), QrSourceOdbc);
    EXPECT_EQ(FieldNames(), (std::vector<std::string>{"Id", "Qty", "City"}));
    EXPECT_EQ(context.GetRecordCount(), 5u);
    ASSERT_NE(context.GetRelatedTables(), nullptr);
    EXPECT_EQ(context.GetRelatedTables()->m_strExcludedMarker, ";;");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(prompts.helpContexts, std::vector<int>{0});
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SourceChoiceTest, ACancelledChooserChangesNothing) {
    BindLite();
    // An unset script makes RunChooser return null, the same as Cancel. The document has to stay
    // bound to the table chosen before.
    prompts.choose = nullptr;
    CWxlessUi ui;
    COrvODBCSourcesInput entry(&ui);
    EXPECT_EQ(Choice().ChooseSqlSource(entry), 0);
    EXPECT_EQ(doc->GetContext().GetSourceType(), QrSourceOdbc);
    EXPECT_EQ(FieldNames(), (std::vector<std::string>{"Id", "Qty", "City"}));
}

TEST_F(SourceChoiceTest, UnreadableSourcesAreToldAndThePreviousSourceStays) {
    BindLite();
    // Compared at the end: the sources are found unreadable before a chooser is shown, so the
    // count must not move.
    const size_t choosersBefore = static_cast<size_t>(prompts.choosers);
    // A damaged Access file, by either way of opening it, and a file that is not a workbook.
    const std::filesystem::path damaged = scratch / "damaged.mdb";
    std::ofstream(damaged, std::ios::binary) << std::string(4096, '\x5a');
    const std::filesystem::path notBook = scratch / "notes.xlsx";
    std::ofstream(notBook, std::ios::binary) << "just some text, not a workbook";
    // Each function sets its prompt answers when it is called, not when the list is built, so the
    // two Access ways do not overwrite each other's type.
    const std::vector<std::function<int()>> ways = {
        [&] {
            prompts.accessType = 12;
            return Choice().OpenAccessFile(damaged.string());
        },
        [&] {
            prompts.accessType = 6;
            return Choice().OpenAccessFile(damaged.string());
        },
        [&] {
            prompts.workbook = notBook.string();
            return Choice().ChooseExcelWorkbook();
        },
    };
    for (size_t i = 0; i < ways.size(); ++i) {
        sink.Clear();
        EXPECT_EQ(ways[i](), 0) << i;
        EXPECT_EQ(sink.Boxes().size(), 1u) << i;
        // The bound Orders table is the witness: type, field names and record count must be as
        // they were before the attempt.
        EXPECT_EQ(doc->GetContext().GetSourceType(), QrSourceOdbc) << i;
        EXPECT_EQ(FieldNames(), (std::vector<std::string>{"Id", "Qty", "City"})) << i;
        EXPECT_EQ(doc->GetContext().GetRecordCount(), 5u) << i;
    }
    EXPECT_EQ(static_cast<size_t>(prompts.choosers), choosersBefore);
}

// A workbook name that is a folder or a pipe, and an Access file that is not there (by either way of
// opening it), are file errors: the box is the file error's, naming the file and its cause.
TEST_F(SourceChoiceTest, AWorkbookThatIsNoFileAndAMissingAccessFileShowAFileError) {
    BindLite();
    // This local name hides the fixture's folder member inside the test; Choice() is a member
    // function and still uses the member.
    const std::filesystem::path folder = scratch / "folder.xlsx";
    std::filesystem::create_directory(folder);
    const std::filesystem::path pipe = scratch / "pipe.xlsx";
    // Opening a pipe for reading normally waits until someone opens it for writing, and here
    // nobody does. The kind of file must therefore be found before such an open, or the test would
    // hang.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::filesystem::path missing = scratch / "missing.mdb";
    // The functions refer to the local paths and to prompts by reference, so they have to run
    // inside this test. The two Access cases differ in type alone and expect the same cause.
    const struct {
        const char* what;
        std::function<int()> way;
        std::string file;
        const char* cause;
    } cases[] = {
        {"a folder as a workbook",
         [&] {
             prompts.workbook = folder.string();
             return Choice().ChooseExcelWorkbook();
         },
         folder.string(), "The name is a folder, not a file"},
        {"a pipe as a workbook",
         [&] {
             prompts.workbook = pipe.string();
             return Choice().ChooseExcelWorkbook();
         },
         pipe.string(), "The name is not a regular file"},
        {"a missing Access file through the provider layer",
         [&] {
             prompts.accessType = 12;
             return Choice().OpenAccessFile(missing.string());
         },
         missing.string(), "File or path does not exist"},
        {"a missing Access file through the table server",
         [&] {
             prompts.accessType = 6;
             return Choice().OpenAccessFile(missing.string());
         },
         missing.string(), "File or path does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sink.Clear();
        EXPECT_EQ(c.way(), 0);
        ASSERT_EQ(BoxTexts().size(), 1u);
        const std::string box = BoxTexts().front();
        // rfind with position 0 can match only at the start, so this asks whether the box begins
        // with the prefix.
        EXPECT_EQ(box.rfind("I/O Error:", 0), 0u) << box;
        EXPECT_NE(box.find(c.cause), std::string::npos) << box;
        EXPECT_NE(box.find("File " + c.file), std::string::npos) << box;
        EXPECT_EQ(doc->GetContext().GetSourceType(), QrSourceOdbc);
    }
}

TEST_F(SourceChoiceTest, ATableDroppedAfterTheChoiceLeavesNoSource) {
    MakeLite();
    prompts.odbcSource = "lite";
    const auto pick = ChooseTable("Other");
    prompts.choose = [&](CQrChooserModel& m, CQrTreeItems& items) {
        const bool chosen = pick(m, items);
        // The database is made anew with Remaining as its table, after Open has been given Other
        // and before the choice is applied to the document.
        qrodbc::MakeSqlite(qrodbc::LiteFile(), {"CREATE TABLE Remaining(b integer)"});
        return chosen;
    };
    CWxlessUi ui;
    COrvODBCSourcesInput entry(&ui);
    // The result is 1 although nothing is bound: the choice itself was confirmed, and the loss
    // shows in the message and the reset source. When the join model cannot be made, the result is
    // 0.
    EXPECT_EQ(Choice().ChooseSqlSource(entry), 1);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts().front(), "The table or query \"Other\" is no longer in the data source.");
    EXPECT_EQ(doc->GetContext().GetSourceName(), QrLoadString(IDS_QR_NO_DATA_SOURCE));
    EXPECT_EQ(doc->GetContext().GetSourceType(), QrSourceNone);
    EXPECT_EQ(doc->GetContext().GetRelatedTables(), nullptr);
}

// An entry whose join model cannot be made.
class ThrowingEntry : public COrvSQLSourcesInput {
public:
    // One source, one table and one field are enough for the chooser to be confirmed; the first
    // thing that goes wrong is the making of the join model.
    ThrowingEntry() : COrvSQLSourcesInput(std::vector<std::string>{"s"}) {}
    std::vector<std::string> GetTables(int) override { return {"t"}; }
    std::vector<std::string> GetQueries(int) override { return {}; }
    COrvSQLInputFieldDescriptionArray GetTableFields(int, int) override { return {{"a", 1}}; }
    COrvSQLInputFieldDescriptionArray GetQueryFields(int, int) override { return {}; }
    std::unique_ptr<CSqlRelatedTableList> CreateRelatedTableList(const std::string&,
                                                                 const std::vector<std::string>&,
                                                                 const std::string&) override {
        throw CDBException("the table is gone");
    }
};

TEST_F(SourceChoiceTest, AnExceptionWhileApplyingBringsTheOldModelAndTypeBack) {
    BindLite();
    // The address is compared, so the very same model object must be back in the document, not an
    // equal one built again.
    const CSqlRelatedTableList* before = doc->GetContext().GetRelatedTables();
    ThrowingEntry entry;
    prompts.choose = ChooseTable("t");
    EXPECT_EQ(Choice().ChooseFromSourceList(entry, QrSourceOleDb), 0);
    EXPECT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts().front().find("the table is gone"), std::string::npos) << BoxTexts().front();
    EXPECT_EQ(doc->GetContext().GetRelatedTables(), before);
    EXPECT_EQ(doc->GetContext().GetSourceType(), QrSourceOdbc);
}

TEST_F(SourceChoiceTest, AWorkbookWrittenByTheTestIsChosenThroughTheProviderLayer) {
    const std::string path = (scratch / "book.xlsx").string();
    {
        // The workbook reaches the disk in workbook_close, which also frees it, so the block ends
        // with that call and its result is checked before the file is used.
        lxw_workbook* book = workbook_new(path.c_str());
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Staff");
        worksheet_write_string(sheet, 0, 0, "Name", nullptr);
        worksheet_write_string(sheet, 0, 1, "Age", nullptr);
        const char* names[] = {"Ann", "Bo", "Cy", "Di"};
        // Row 0 holds the headings, so person r goes to row r + 1: Ann, 30, to row 1 and Di, 33,
        // to row 4.
        for (int r = 0; r < 4; ++r) {
            worksheet_write_string(sheet, static_cast<lxw_row_t>(r + 1), 0, names[r], nullptr);
            worksheet_write_number(sheet, static_cast<lxw_row_t>(r + 1), 1, 30 + r, nullptr);
        }
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    }
    prompts.workbook = path;
    // The provider layer lists a sheet under its name with "$" added.
    prompts.choose = ChooseTable("Staff$");
    ASSERT_EQ(Choice().ChooseExcelWorkbook(), 1) << (BoxTexts().empty() ? "" : BoxTexts().front());
    EXPECT_EQ(doc->GetContext().GetSourceType(), QrSourceOleDb);
    EXPECT_EQ(FieldNames(), (std::vector<std::string>{"Name", "Age"}));
    // Four records come from five rows: the first row gives the field names.
    EXPECT_EQ(doc->GetContext().GetRecordCount(), 4u);
    EXPECT_EQ(prompts.helpContexts, std::vector<int>{336});
    EXPECT_EQ(folder.dir, scratch.path().string());
}

// A workbook's cells read as empty are told when its sheet is bound, as a text file's are when it is first
// opened: the column's name, how many, and the first rows with their texts. A clean sheet tells nothing.
TEST_F(SourceChoiceTest, AWorkbooksCellsReadAsEmptyAreToldWhenItIsBound) {
    const std::string path = (scratch / "lengths.xlsx").string();
    {
        lxw_workbook* book = workbook_new(path.c_str());
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Plants");
        lxw_worksheet* clean = workbook_add_worksheet(book, "Clean");
        // Both sheets get the same headings and kinds and differ in two lengths alone, so a
        // message for one of them can come from nothing else.
        for (lxw_worksheet* each : {sheet, clean}) {
            worksheet_write_string(each, 0, 0, "Length", nullptr);
            worksheet_write_string(each, 0, 1, "Kind", nullptr);
        }
        // Row numbers count from 0 here and from 1 in the message, so the texts at r = 7 and r =
        // 30 are reported as rows 8 and 31. The other 38 lengths are numbers from 4 to 8, and the
        // column is still read as numbers.
        for (lxw_row_t r = 1; r <= 40; ++r) {
            worksheet_write_string(sheet, r, 1, r % 2 ? "a" : "b", nullptr);
            worksheet_write_string(clean, r, 1, r % 2 ? "a" : "b", nullptr);
            if (r == 7 || r == 30)
                worksheet_write_string(sheet, r, 0, r == 7 ? "5.9 cm" : "6,1 cm", nullptr);
            else
                worksheet_write_number(sheet, r, 0, 4 + r % 5, nullptr);
            worksheet_write_number(clean, r, 0, 4 + r % 5, nullptr);
        }
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    }
    prompts.workbook = path;
    prompts.choose = ChooseTable("Plants$");
    ASSERT_EQ(Choice().ChooseExcelWorkbook(), 1);
    EXPECT_EQ(doc->GetContext().GetRecordCount(), 40u);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts().front().find("Length read as numbers: 2 values are no numbers and are read as empty: "
                                      "rows 8 (\"5.9 cm\"), 31 (\"6,1 cm\")."),
              std::string::npos)
        << BoxTexts().front();
    prompts.choose = ChooseTable("Clean$");
    ASSERT_EQ(Choice().ChooseExcelWorkbook(), 1);
    // The sink is not cleared in between, so a count still at 1 means that the second sheet added
    // no box.
    EXPECT_EQ(BoxTexts().size(), 1u) << BoxTexts().back();
}

TEST_F(SourceChoiceTest, AnAccessFixtureThroughTheProviderLayer) {
    // Defines nwind as the path of the shared file, or skips the test where the file is not there.
    QR_SHARED_FILE_OR_SKIP(nwind, "fixtures/access/nwind.mdb");
    prompts.accessType = 12;
    prompts.choose = ChooseTable("Shippers");
    ASSERT_EQ(Choice().OpenAccessFile(nwind.string()), 1) << (BoxTexts().empty() ? "" : BoxTexts().front());
    EXPECT_EQ(doc->GetContext().GetSourceType(), QrSourceOleDb);
    EXPECT_EQ(FieldNames(), (std::vector<std::string>{"ShipperID", "CompanyName", "Phone"}));
    EXPECT_EQ(doc->GetContext().GetRecordCount(), 3u);
}

TEST_F(SourceChoiceTest, SeveralTablesGoThroughTheRelationsSheetOnACopyAndAreBoundJoined) {
    // The orders name customers 1, 1, 2, 3 and 3, and CustID is unique in Customers, so the join
    // gives one record for each order: 5.
    qrodbc::MakeSqlite(qrodbc::LiteFile(),
                       {"CREATE TABLE Orders(OrderID integer primary key, CustID integer)",
                        "INSERT INTO Orders VALUES (1, 1), (2, 1), (3, 2), (4, 3), (5, 3)",
                        "CREATE TABLE Customers(CustID integer primary key, Name text)",
                        "INSERT INTO Customers VALUES (1, 'Ann'), (2, 'Bo'), (3, 'Cy')"});
    prompts.odbcSource = "lite";
    prompts.choose = [](CQrChooserModel& m, CQrTreeItems& items) {
        const auto& sources = m.Tree().Root()->Children();
        if (sources.empty()) return false;
        const int current = m.Entry().GetCurrentSource();
        m.ShowNode(items, sources[current >= 0 ? static_cast<size_t>(current) : 0].get());
        std::vector<int> lines;
        for (size_t i = 0; i < m.Lines().size(); ++i)
            if (m.Lines()[i].text0 == "Orders" || m.Lines()[i].text0 == "Customers")
                lines.push_back(static_cast<int>(i));
        // Both tables must be among the lines; with fewer found, the script cancels rather than
        // open a single table.
        return lines.size() == 2 && m.Open(lines);
    };
    // Cancel in the sheet: nothing is bound.
    prompts.editRelations = [](CSqlRelatedTableList&) { return false; };
    CWxlessUi ui;
    {
        COrvODBCSourcesInput entry(&ui);
        EXPECT_EQ(Choice().ChooseSqlSource(entry), 0);
    }
    ASSERT_EQ(prompts.sheets.size(), 1u);
    EXPECT_EQ(doc->GetContext().GetRelatedTables(), nullptr);

    // OK with the join drawn: the grid lists the joined fields, the records are those of the join.
    prompts.editRelations = [](CSqlRelatedTableList& model) {
        CSqlRelatedTableList::Join(*model.FindTable("Orders")->FindField("CustID"),
                                   *model.FindTable("Customers")->FindField("CustID"));
        return true;
    };
    {
        COrvODBCSourcesInput entry(&ui);
        ASSERT_EQ(Choice().ChooseSqlSource(entry), 1) << (BoxTexts().empty() ? "" : BoxTexts().front());
    }
    ASSERT_EQ(prompts.sheets.size(), 2u);
    const CSqlRelatedTableList* kept = doc->GetContext().GetRelatedTables();
    ASSERT_NE(kept, nullptr);
    // The document's model is a different object from the one the sheet was given, so what a
    // script does to its copy does not reach the document directly.
    EXPECT_NE(kept, prompts.sheets.back());
    EXPECT_EQ(kept->GetTableCount(), 2);
    // The joined key comes from the related table, named with its table as the reader names it.
    EXPECT_EQ(FieldNames(), (std::vector<std::string>{"OrderID", "CustomersCustID", "Name"}));
    EXPECT_EQ(doc->GetContext().GetRecordCount(), 5u);

    // "Database Relationships..." on the bound source: Cancel keeps the joined model as it is.
    prompts.editRelations = [](CSqlRelatedTableList& model) {
        // The joins are cleared in the copy and the sheet is then cancelled, so the one join must
        // still be found in the document's model.
        model.ClearAllJoins();
        return false;
    };
    EXPECT_EQ(Choice().DefineRelations(true), 0);
    EXPECT_EQ(doc->GetContext().GetRelatedTables()->BuildIndex().size(), 1u);
    EXPECT_EQ(doc->GetContext().GetRecordCount(), 5u);
}

}  // namespace
}  // namespace qrtest
