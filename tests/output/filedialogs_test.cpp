/*
 * Checks where a question for a file name goes and what filter and extension it carries.
 * RecordingPrintUi registers itself as the print interface of a set of services while it lives,
 * answers from a queue and keeps each prompt, so the tests can read back what was asked. The
 * export test also pins the order of the filter entries, and the last test covers source names cut
 * to their first line.
 */
#include <gtest/gtest.h>

#include "output/printtofile.h"
#include "tests/output/print_fakes.h"
#include "tests/support/shared_services.h"

using qrtest::RecordingPrintUi;

// A file target without a path asks the save dialog of its context's document, and the process's only
// when the context has no services of its own.
TEST(FileDialogs, ATargetAsksTheSaveDialogOfItsDocument) {
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "the document's services" : "none of its own");
        RecordingPrintUi process;
        QrServices documentServices;
        RecordingPrintUi document(documentServices);
        qrtest::FakePrintContext context({"A"});
        if (own) context.services = &documentServices;
        (own ? document : process).answers = {"/tmp/chosen.txt"};
        // The target gets no path, so the constructor itself must ask; the answer is there when
        // GetPath is called.
        CQrPrintToFile target(&context);
        EXPECT_EQ(target.GetPath(), "/tmp/chosen.txt");
        // Both fakes stay registered in both rounds, so the zero count shows that the other dialog
        // was left alone.
        EXPECT_EQ(document.prompts.size(), own ? 1u : 0u);
        EXPECT_EQ(process.prompts.size(), own ? 0u : 1u);
    }
}

TEST(FileDialogs, FiltersAndExtensions) {
    // No answers are queued: each call is treated as cancelled, and what counts is the recorded
    // prompt.
    RecordingPrintUi ui;
    AskTextFileName(qrtest::Services(), "report", "/tmp/old.txt");
    AskRtfFileName(qrtest::Services(), "report", "");
    AskAccessFileName(qrtest::Services(), "results", "");
    AskAccess2007FileName(qrtest::Services(), "results", "");
    ASSERT_EQ(ui.prompts.size(), 4u);
    EXPECT_EQ(ui.prompts[0].startPath, "/tmp/old.txt");
    EXPECT_EQ(ui.prompts[0].filter, "Text Files(*.txt)|*.txt|All Files(*.*)|*.*||");
    EXPECT_EQ(ui.prompts[1].filter, "Rich Text Files(*.rtf)|*.rtf|All Files(*.*)|*.*||");
    EXPECT_EQ(ui.prompts[1].extension, "rtf");
    EXPECT_EQ(ui.prompts[2].filter, "SQLite database (*.sqlite;*.db)|*.sqlite;*.db|All Files(*.*)|*.*||");
    EXPECT_EQ(ui.prompts[2].extension, "sqlite");
    EXPECT_EQ(ui.prompts[3].extension, "db");
}

TEST(FileDialogs, ExportFilterAndItsFirstEntry) {
    EXPECT_EQ(BuildExportFilter(""),
              "Text Files (Tab delimited)(*.txt)|*.txt|Text Files (Comma delimited)(*.csv)|*.csv|"
              "MS Excel 2007 Files (*.xlsx)|*.xlsx|All Files(*.*)|*.*||");
    // A caller's own list takes the place of the two text entries; the xlsx and all-files entries
    // still follow.
    EXPECT_EQ(BuildExportFilter("Lists(*.lst)|*.lst|"),
              "Lists(*.lst)|*.lst|MS Excel 2007 Files (*.xlsx)|*.xlsx|All Files(*.*)|*.*||");

    RecordingPrintUi ui;
    ui.answers = {"/tmp/x.csv"};
    EXPECT_EQ(AskExportFileName(qrtest::Services(), "list", "", "csv"), "/tmp/x.csv");
    ASSERT_EQ(ui.prompts.size(), 1u);
    EXPECT_EQ(ui.prompts[0].filter,
              "Text Files (Comma delimited)(*.csv)|*.csv|Text Files (Tab delimited)(*.txt)|*.txt|"
              "MS Excel 2007 Files (*.xlsx)|*.xlsx|All Files(*.*)|*.*||");
    EXPECT_EQ(ui.prompts[0].extension, "csv");
    // An extension without an entry leaves the order alone.
    EXPECT_EQ(MoveFilterEntryToFront("A(*.a)|*.a|B(*.b)|*.b||", "zip"), "A(*.a)|*.a|B(*.b)|*.b||");
}

TEST(FileDialogs, FirstLineOfSourceName) {
    EXPECT_EQ(QrFirstLineOfSourceName("/home/u/data/staff.csv"), "/home/u/data/staff.csv");
    // The cut at the line break leaves "DSN=x/", whose trailing slash goes too; the slash inside
    // "a/b" below stays.
    EXPECT_EQ(QrFirstLineOfSourceName("DSN=x/\r\nSELECT"), "DSN=x");
    EXPECT_EQ(QrFirstLineOfSourceName("a/b\nc"), "a/b");
    EXPECT_EQ(QrFirstLineOfSourceName(""), "");
}
