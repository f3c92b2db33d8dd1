// The provider connection over workbooks: a workbook string opens the spreadsheet backend, which answers
// the names and quotes of the spreadsheet driver, lists the sheets as system tables, gives their columns
// with categories and runs the SELECT of a join model; .xls and .xlsx with the same cells read alike.
#include "database/oledb/oledb_database.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <fstream>

#include "join/related_tables.h"
#include "tests/support/biff_workbook.h"
#include "tests/support/test_support.h"

namespace {

// The cells of xls_sample.xls, written as .xlsx.
std::string WriteSameWorkbook(const qrtest::ScratchDir& dir) {
    const std::string path = (dir / "same.xlsx").string();
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "People");
    lxw_format* date = workbook_add_format(wb);
    // A worksheet stores a date as a plain number, and only this format marks it as a date;
    // without it the born column would not read as category 4.
    format_set_num_format(date, "dd/mm/yyyy");
    const char* names[] = {"name", "age", "born", "member", "amount"};
    for (int c = 0; c < 5; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), names[c], nullptr);
    // Rows count from 0 and row 0 holds the headings. Row 2 is left unwritten on purpose: it must
    // come back as a record of NULLs between the two filled ones, which makes the count 3.
    worksheet_write_string(ws, 1, 0, "Anna", nullptr);
    worksheet_write_number(ws, 1, 1, 34, nullptr);
    lxw_datetime born{2000, 1, 1, 0, 0, 0};
    worksheet_write_datetime(ws, 1, 2, &born, date);
    worksheet_write_number(ws, 1, 3, 1, nullptr);  // the .xls holds its booleans as numbers
    worksheet_write_number(ws, 1, 4, 12.5, nullptr);
    worksheet_write_string(ws, 3, 0, "Anna", nullptr);
    worksheet_write_number(ws, 3, 1, -0.25, nullptr);
    // Column 2 is skipped in this row, so its born value reads as NULL while the column remains a
    // date column.
    worksheet_write_number(ws, 3, 3, 0, nullptr);
    worksheet_write_string(ws, 3, 4, "n/a", nullptr);
    worksheet_write_string(workbook_add_worksheet(wb, "Other"), 0, 0, "x", nullptr);
    // Closing is what writes the file and frees the workbook with its sheets and formats, so it
    // has to come before the path is handed out for reading.
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    return path;
}

// Every row of the sheet's SELECT as texts ("<null>" for NULL).
std::vector<std::vector<std::string>> ReadPeople(COleDbDatabase& db) {
    OleDbNameLists lists;
    db.ListTablesAndViews(lists, nullptr);
    EXPECT_EQ(lists.tableNames, (std::vector<std::string>{"People$", "Other$"}));
    EXPECT_TRUE(lists.viewNames.empty());
    CSqlRelatedTableList model("src");
    // The model owns the table; the raw pointer is only for adding fields and is valid while the
    // model lives.
    CSqlRelatedTable* table = model.AddTable(std::make_unique<CSqlRelatedTable>("People$"));
    std::vector<int> categories;
    // Fields are added in the order the connection reports them, and that order becomes the column
    // order of the SELECT and of each row read below.
    for (const QrOleDbColumn& c : db.GetColumns("People$", "")) {
        table->AddField(c.name, 12);
        categories.push_back(c.category);
    }
    // Text columns give 9, numbers 5 and the date 4; amount gives 9 because one of its two values
    // is "n/a".
    EXPECT_EQ(categories, (std::vector<int>{9, 5, 4, 5, 9}));
    std::string prefix, suffix, buffer;
    db.GetQuoteCharacters(prefix, suffix);
    EXPECT_EQ(prefix + suffix, "``");
    // The call yields two statements: the returned one reads the rows, and the one left in buffer
    // is run below only to count them.
    const std::string select = QrOleDbBuildSelect(model, prefix, suffix, buffer, true);
    EXPECT_EQ(select, "SELECT `name`,`age`,`born`,`member`,`amount` FROM `People$`");
    std::unique_ptr<QrOleDbRowSource> counter = db.Query(buffer);
    EXPECT_EQ(COleDbRecordset::CountRecords(*counter), 3);
    COleDbRecordset rs(db.Query(select));
    // The count is handed over before the walk starts and matches the 3 records found by the
    // counting query.
    rs.SetRecordCount(3);
    std::vector<std::vector<std::string>> rows;
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        std::vector<std::string> row;
        // NULL is tested before the text is taken, so an empty cell stays distinct from an empty
        // string in the comparison.
        for (size_t c = 0; c < rs.Rows().GetColumnCount(); ++c)
            row.push_back(rs.IsNull(c) ? "<null>" : rs.Rows().GetText(c));
        rows.push_back(row);
    }
    return rows;
}

TEST(OleDbDatabase, WorkbooksOpenThroughTheSpreadsheetDriverAndReadAlike) {
    qrtest::ScratchDir dir;
    // Numbers come back as the text of a double, so 34 reads "34.0". The date reads as its day
    // serial: 1 January 2000 is 36526. The middle row is the blank one of the sheet.
    const std::vector<std::vector<std::string>> expected = {
        {"Anna", "34.0", "36526.0", "1.0", "12.5"},
        {"<null>", "<null>", "<null>", "<null>", "<null>"},
        {"Anna", "-0.25", "<null>", "0.0", "n/a"},
    };
    for (const std::string& path :
         {(qrtest::TestsDir() / "database" / "xls_sample.xls").string(), WriteSameWorkbook(dir)}) {
        SCOPED_TRACE(path);
        COleDbDatabase db;
        ASSERT_TRUE(db.Open(QrWorkbookInitString(path), 4));
        EXPECT_EQ(db.GetTypeName(), "OLEDB");
        EXPECT_EQ(db.GetDbmsName(), "EXCEL");
        EXPECT_EQ(db.GetProviderName(), "MSDASQL.DLL");
        EXPECT_EQ(db.GetStorableConnectString(), QrWorkbookInitString(path));
        EXPECT_EQ(ReadPeople(db), expected);

        std::vector<std::string> display, schemas;
        EXPECT_TRUE(db.GetSourceEntries(display, schemas));
        EXPECT_EQ(display, std::vector<std::string>{path});
        // A workbook has a single schema with an empty name, the same one ReadPeople passes to
        // GetColumns.
        EXPECT_EQ(db.GetSchemaList(), std::vector<std::string>{""});

        // Dropping a missing table is tolerated, whereas deleting from one throws.
        EXPECT_NO_THROW(db.ExecuteStatement("DROP TABLE nosuch"));
        EXPECT_THROW(db.ExecuteStatement("DELETE FROM nosuch"), COleDbException);
        // Query takes only statements that read: this DELETE is refused even though its table
        // exists.
        EXPECT_THROW(db.Query("DELETE FROM `People$`"), COleDbException);
        EXPECT_THROW(db.Query("SELECT nosuch FROM `People$`"), COleDbException);
    }
}

// A lone worksheet file (BIFF4 and BIFF3, no list of sheets) is the table "Sheet1$"; a statement that a
// document saved by an earlier version stores names it "Worksheet$", and reads the same rows through
// either name. A blank statement (what a reading of none of the workbook's sheets builds) is refused
// naming the workbook, never with SQLite's text of success.
TEST(OleDbDatabase, ALoneWorksheetAnswersToItsFormerName) {
    using namespace qrtest;
    qrtest::ScratchDir dir;
    for (const unsigned bof : {0x0409u, 0x0209u}) {
        SCOPED_TRACE(bof);
        const auto cell = [](unsigned row, unsigned column) { return BiffCell(row, column, 0); };
        // The stream opens with the version's start record and code page 1252. Each label record
        // is the cell position, a 16-bit text length and the text, so the length must match: 4 for
        // "name", 1 for "n".
        std::string stream = BiffRecord(bof, Le16Bytes(0) + Le16Bytes(0x0010) + Le16Bytes(0)) +
                             BiffRecord(0x0042, Le16Bytes(1252)) +
                             BiffRecord(0x0204, cell(0, 0) + Le16Bytes(4) + "name") +
                             BiffRecord(0x0204, cell(0, 1) + Le16Bytes(1) + "n");
        // Row r holds "r" plus its number and r * 1.5, so row 2 holds "r2" and 3.0. The fixed
        // length 2 is right only while r has one digit.
        for (unsigned r = 1; r <= 3; ++r)
            stream += BiffRecord(0x0204, cell(r, 0) + Le16Bytes(2) + "r" + std::to_string(r)) +
                      BiffRecord(0x0203, cell(r, 1) + FormulaNumber(r * 1.5));
        stream += BiffRecord(0x000A, "");
        const std::string path = (dir / "lone.xls").string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before Open reads it. Truncation lets the second version replace the first
        // under the same name.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << stream;
        for (const char* table : {"Sheet1$", "Worksheet$"}) {
            SCOPED_TRACE(table);
            // A fresh connection for each name shows that the former name works by itself, without
            // "Sheet1$" having been used first.
            COleDbDatabase db;
            ASSERT_TRUE(db.Open(QrWorkbookInitString(path), 4));
            EXPECT_EQ(db.GetColumns(table, "").size(), 2u);
            COleDbRecordset rs(db.Query("SELECT `name`,`n` FROM `" + std::string(table) + "`"));
            rs.SetRecordCount(3);
            std::vector<std::string> read;
            for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) read.push_back(rs.Rows().GetText(0));
            EXPECT_EQ(read, (std::vector<std::string>{"r1", "r2", "r3"}));
            // The exception is caught by hand because its message is checked too, which
            // EXPECT_THROW cannot do. ADD_FAILURE is reached only if the query did not throw.
            try {
                db.Query(" ");
                ADD_FAILURE() << "a blank statement was run";
            } catch (const COleDbException& e) {
                EXPECT_NE(e.m_strError.find("the workbook " + path + " has none of the sheets"),
                          std::string::npos)
                    << e.m_strError;
            }
        }
    }
}

// An empty string makes Open return false, while a string it cannot serve makes it throw; the
// cases are a missing workbook, another provider and a quote that is never closed.
TEST(OleDbDatabase, RefusesWhatItCannotOpen) {
    COleDbDatabase db;
    EXPECT_FALSE(db.Open("", 4));
    for (const std::string& init :
         {QrWorkbookInitString("/nonexistent/book.xlsx"), std::string("Provider=SQLOLEDB;Data Source=srv"),
          std::string("Provider=MSDASQL.1;Extended Properties=\"")}) {
        SCOPED_TRACE(init);
        try {
            db.Open(init, 4);
            ADD_FAILURE() << "opened";
        } catch (const COleDbException& e) {
            // Either form of message passes: rfind from position 0 accepts "Source " only as a
            // prefix, while "quote" may stand anywhere, for the string with the unclosed quote.
            EXPECT_EQ(std::string(e.what()).rfind("Source ", 0) == 0 ||
                          std::string(e.what()).find("quote") != std::string::npos,
                      true)
                << e.what();
        }
        // The same object goes through all the cases, so each failure must leave it closed for the
        // next attempt.
        EXPECT_FALSE(db.IsOpen());
    }
}

}  // namespace
