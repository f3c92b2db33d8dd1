// The Print dialog's logic: file names per target, the default name, targets, enabling.
#include "output/print_dialog_model.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintDialogModel, ValidateFileNameByTarget) {
    struct Case {
        int code;
        std::string name;
        std::string expected;
    } cases[] = {
        {2, "REPORT.TXT", "REPORT.TXT"},
        {3, "a.txt", ""},
        {3, "/tmp/x.y/report.RTF", "/tmp/x.y/report.RTF"},
        {3, "/tmp/x.rtf/report", ""},  // a dot in the folder is no extension
        {5, "db.SQLITE", "db.SQLITE"},
        {4, "out.db", "out.db"},
        {4, "x.mdb", ""},
        {5, "x.accdb", ""},
        {6, "list.txt", "list.txt"},
        {7, "list.csv", "list.csv"},
        {7, "list.txt", ""},
        {8, "x.xlsx", "x.xlsx"},
        {8, "x.xls", ""},
        {9, "x.xlsb", ""},
        {8, "x.mdb", "x.mdb"},  // a spreadsheet list into a table of a data source
        {9, "x.ACCDB", "x.ACCDB"},
        {6, "x.mdb", ""},
        {1, "anything", "anything"},
        {2, "", ""},
        {1, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQrReportPrintDialogModel::ValidateFileName(c.code, c.name), c.expected)
            << c.code << " " << c.name;
}

TEST(PrintDialogModel, FileNameProblemSaysWhyOkIsDisabled) {
    const struct {
        int code;
        std::string name;
        std::string problem;  // "" when the name fits
    } cases[] = {
        {9, "list.xlsx", ""},
        {9, "list.csv",
         "The file name must end in .xlsx (or .mdb or .accdb for a table of a data source) for this "
         "destination."},
        {7, "list.xlsx", "The file name must end in .csv for this destination."},
        {6, "list", "The file name must end in .txt for this destination."},
        {4, "results.mdb", "The file name must end in .sqlite or .db for this destination."},
        {3, "", "Enter the name of the file to write."},
        {1, "anything", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CQrReportPrintDialogModel::FileNameProblem(c.code, c.name), c.problem)
            << c.code << " " << c.name;
}

// The destinations whose OK writes over an existing file as a whole, and so asks first when the name was
// not picked in the chooser: not the printer, the results database (its tables go into the database) or a
// table of a data source.
TEST(PrintDialogModel, ReplacesFileByTarget) {
    const struct {
        int code;
        std::string name;
        bool replaces;
    } cases[] = {
        {2, "report.txt", true},      {3, "report.rtf", true},  {6, "list.txt", true},
        {7, "list.csv", true},        {8, "list.xlsx", true},   {9, "list.XLSX", true},
        {4, "results.sqlite", false}, {5, "results.db", false}, {4, "results.db", false},
        {8, "list.mdb", false},       {9, "list.ACCDB", false}, {1, "printer.rtf", false},
        {0, "window.txt", false},     {10, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CQrReportPrintDialogModel::ReplacesFile(c.code, c.name), c.replaces)
            << c.code << " " << c.name;
}

TEST(PrintDialogModel, DefaultsTargetsAndDefaultNames) {
    CQrReportPrintDialogModel model({}, 42, "Heading");
    const QrPrintDialogValues& v = model.Values();
    EXPECT_EQ(v.range, 1);
    EXPECT_EQ(v.from, 1);
    EXPECT_EQ(v.to, 42);
    EXPECT_EQ(v.heading, "Heading");
    EXPECT_TRUE(v.introduction);
    EXPECT_FALSE(v.fieldIndex);
    EXPECT_FALSE(v.newPagePerRule);
    EXPECT_EQ(v.targetCode, 0);
    EXPECT_FALSE(model.FromToEnabled());

    model.AddDatabaseTargets();
    EXPECT_EQ(model.Targets(),
              (std::vector<std::string>{"Printer ", "ASCII Text File", "RTF File",
                                        "SQLite database (.sqlite)", "SQLite database (.db)"}));
    EXPECT_EQ(model.GetOutputTarget(-1, -1), 1);
    EXPECT_EQ(model.GetOutputTarget(-1, 2), 3);
    EXPECT_EQ(model.GetOutputTarget(4, 0), 5);
    model.RemoveDatabaseTargets();
    EXPECT_EQ(model.Targets().size(), 3u);

    EXPECT_EQ(model.GetDefaultFileName("txt"), "report.txt");
    // The document's name with the output's extension, never the document's own path.
    EXPECT_EQ(CQrReportPrintDialogModel("/home/u/a.qnl", 1, {}).GetDefaultFileName("rtf"), "/home/u/a.rtf");
    EXPECT_EQ(CQrReportPrintDialogModel("/home/u.v/a", 1, {}).GetDefaultFileName("txt"), "/home/u.v/a.txt");
    EXPECT_EQ(CQrReportPrintDialogModel("/home/u/.a", 1, {}).GetDefaultFileName("csv"), "/home/u/.a.csv");

    // The text slot takes codes 2, 4 and 5; every other code goes to the RTF and other slot.
    for (int code = 1; code <= 9; ++code)
        EXPECT_EQ(CQrReportPrintDialogModel::StoresInTextSlot(code), code == 2 || code == 4 || code == 5)
            << code;
}

TEST(PrintDialogModel, TargetStateAndEnabling) {
    CQrReportPrintDialogModel model({}, 42, {});
    model.AddDatabaseTargets();
    struct Case {
        int selection;
        std::string name;
        bool fileFields, browse, content, notDatabase;
    } cases[] = {
        {0, "", false, false, true, true},             // printer
        {-1, "", false, false, true, true},            // nothing selected counts as the printer
        {1, "r.txt", true, false, true, true},         // a fitting text name
        {2, "", true, true, true, true},               // RTF without a name: browse at once
        {3, "out.sqlite", true, false, false, false},  // database: content boxes off
        {4, "r.txt", true, true, false, false},
    };
    for (const Case& c : cases) {
        const QrPrintTargetState state = model.TargetState(c.selection, c.name);
        EXPECT_EQ(state.fileFieldsShown, c.fileFields) << c.selection;
        EXPECT_EQ(state.browseAtOnce, c.browse) << c.selection;
        EXPECT_EQ(state.contentEnabled, c.content) << c.selection;
        EXPECT_EQ(state.notDatabase, c.notDatabase) << c.selection;
    }

    // The new-page box: not for the screen range; for the printer, RTF or nothing chosen.
    EXPECT_TRUE(model.NewPageEnabled(0));
    EXPECT_FALSE(model.NewPageEnabled(1));
    EXPECT_TRUE(model.NewPageEnabled(2));
    EXPECT_TRUE(model.NewPageEnabled(-1));
    model.Values().range = 0;
    EXPECT_FALSE(model.NewPageEnabled(0));
    model.Values().range = 2;
    EXPECT_TRUE(model.FromToEnabled());
}

}  // namespace
