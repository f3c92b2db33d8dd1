// File > Print in the deviation window of the bundled sample: dialog 3040's controls and sort rule, then
// each destination: text pages, RTF pages (read back), the tab and comma lists and the .xlsx workbook (one
// row per deviating record with the record's values from the data file); an empty range's message.
// Screenshots of the dialog go to build/screenshots/.
#include <dlfcn.h>
#include <glib-object.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/wx.h>
#include <xlsxwriter.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "app/ui/app.h"
#include "app/ui/document.h"
#include "common/environment.h"
#include "common/message_sink.h"
#include "common/richtext_rtf.h"
#include "common/services.h"
#include "common/ui/commands.h"
#include "common/ui/wx_message_sink.h"
#include "database/sheet/xlsx_reader.h"
#include "engine/algorythm.h"
#include "engine/quality_law.h"
#include "input/input_result.h"
#include "input/record_source.h"
#include "model/field.h"
#include "model/field_quantity.h"
#include "output/odbc_export.h"
#include "output/output_services.h"
#include "output/ui/cancelling_printing_dialog.h"
#include "output/ui/export_percent_dlg.h"
#include "output/ui/new_results_print_dlg.h"
#include "output/ui/printer_pages.h"
#include "reports/new_results_print.h"
#include "reports/ui/deviation_report_frame.h"
#include "reports/ui/record_browser_view.h"
#include "reports/ui/report_issuer_wx.h"
#include "reports/ui/rules_print_boxes.h"
#include "tests/output/print_fakes.h"
#include "tests/support/analysed_sample.h"
#include "tests/support/gtk_log.h"
#include "tests/support/gui_pump.h"
#include "tests/support/modal_hook.h"
#include "tests/support/shared_services.h"
#include "tests/support/openpyxl_check.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

using qrtest::ReadFile;

class NewResultsPrintWindow : public ::testing::Test {
protected:
    NewResultsPrintWindow() : m_sinkScope(sink) {}

    void SetUp() override {
        std::string error;
        doc = qrtest::OpenAnalysedSample(scratch.path(), error);
        ASSERT_NE(doc, nullptr) << error;
        frame = QrFindDeviationFrame(*doc);
        ASSERT_NE(frame, nullptr);
        qrtest::ModalDialogAnswers::Get().Clear();
    }
    void TearDown() override {
        qrtest::ModalDialogAnswers::Get().Clear();
        if (doc) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }

    CQrDeviationsSummary& Summary() { return doc->Core().GetResults()->GetDeviationsSummary(); }

    // File > Print in the deviation window with the dialog answered by `fill` (then OK): the dialog ends
    // with OK only when its OK takes the name, as on the screen. A `replacing` file that exists (typed in
    // the box, not picked in the chooser) is replaced only after the question, which is expected here and
    // answered Yes (and left out of Told()); the results database's entries replace no file and are not
    // given one.
    void Print(const std::function<void(CQrNewResultsPrintDlg&)>& fill,
               const std::filesystem::path& replacing = {}) {
        std::error_code ec;
        const bool asked = !replacing.empty() && std::filesystem::exists(replacing, ec);
        if (asked) sink.QueueAnswers({IDYES});
        const size_t questions = ReplaceQuestions(replacing);
        qrtest::ModalDialogAnswers::Get().Queue([&fill](wxDialog* dialog) {
            auto* print = dynamic_cast<CQrNewResultsPrintDlg*>(dialog);
            if (!print) return static_cast<int>(wxID_CANCEL);
            fill(*print);
            print->OnOK();
            return print->GetReturnCode() == wxID_OK ? static_cast<int>(wxID_OK)
                                                     : static_cast<int>(wxID_CANCEL);
        });
        wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(qrcmd::kFilePrint));
        frame->GetEventHandler()->ProcessEvent(event);
        qrtest::PumpEvents(20);
        if (asked) {
            EXPECT_EQ(questions + 1, ReplaceQuestions(replacing))
                << "no question before replacing " << replacing;
        }
    }
    // How many times the recording sink asked whether `file` may be replaced.
    size_t ReplaceQuestions(const std::filesystem::path& file) const {
        size_t count = 0;
        for (const auto& box : sink.Boxes())
            count += box.text.find("\"" + file.string() + "\" already exists") != std::string::npos;
        return count;
    }
    // The boxes shown, but the questions before replacing a file that were answered Yes.
    std::vector<RecordedMessage> Told() const {
        std::vector<RecordedMessage> told;
        for (const auto& box : sink.Boxes())
            if (box.answer != IDYES || box.text.find("Do you want to replace it?") == std::string::npos)
                told.push_back(box);
        return told;
    }
    // Chooses destination `code` (list index code - 1) with the file name.
    static void Choose(CQrNewResultsPrintDlg& dialog, int code, const std::string& path) {
        dialog.TargetChoice()->SetSelection(code - 1);
        dialog.FileNameEdit()->ChangeValue(wxString::FromUTF8(path));
    }
    static void Radio(CQrNewResultsPrintDlg& dialog, int id) {
        auto* radio = dynamic_cast<wxRadioButton*>(dialog.FindWindow(id));
        radio->SetValue(true);
        dialog.OnRangeClicked();
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    CQrDocument* doc = nullptr;
    CQrNewResultsSplitFrame* frame = nullptr;

private:
    ScopedMessageSink m_sinkScope;
};

TEST_F(NewResultsPrintWindow, DialogShowsTheDeviationControlsAndTheSortRule) {
    bool seen = false;
    qrtest::ModalDialogAnswers::Get().Queue([&seen](wxDialog* dialog) {
        auto* print = dynamic_cast<CQrNewResultsPrintDlg*>(dialog);
        if (!print) return static_cast<int>(wxID_CANCEL);
        seen = true;
        EXPECT_EQ("&Current screen", print->FindWindow(kQrPrnScreen)->GetLabel());
        EXPECT_EQ("&Deviation #", print->FindWindow(kQrPrnRules)->GetLabel());
        EXPECT_TRUE(print->FindWindow(kQrPrnBasicRules)->IsShown());
        EXPECT_TRUE(dynamic_cast<wxCheckBox*>(print->FindWindow(kQrPrnBasicRules))->GetValue());
        EXPECT_EQ("&Every Deviation starts at new page", print->FindWindow(kQrPrnNewPage)->GetLabel());
        for (int hidden : {kQrPrnCharts, kQrPrnIntroduction, kQrPrnFieldIndex})
            EXPECT_FALSE(print->FindWindow(hidden)->IsShown()) << hidden;
        wxChoice* target = print->TargetChoice();
        EXPECT_EQ(10u, target->GetCount());
        EXPECT_EQ("Printer ", target->GetString(0));
        EXPECT_EQ("Tab Delimited Text File", target->GetString(5));
        EXPECT_EQ("MS Excel 2007", target->GetString(8));
        EXPECT_EQ("Table of an ODBC Data Source", target->GetString(9));
        wxChoice* sort = print->SortChoice();
        EXPECT_TRUE(sort->IsShown());
        EXPECT_EQ(0, sort->GetSelection());
        EXPECT_TRUE(sort->IsEnabled());

        print->Show();
        qrtest::PumpEvents(60);
        QrApp()->TakeRequestedScreenshot("print_3040_pages", print);
        // A database destination disables the sort at "Level of Unlikelihood".
        target->SetSelection(3);
        print->UpdateForTarget(false);
        EXPECT_FALSE(sort->IsEnabled());
        EXPECT_EQ(2, sort->GetSelection());
        // A list destination with "&All": enabled again; a range disables it.
        target->SetSelection(6);
        print->FileNameEdit()->ChangeValue("x.csv");
        print->OnTargetChanged();
        EXPECT_TRUE(print->FileNameEdit()->IsShown());
        EXPECT_TRUE(sort->IsEnabled());
        sort->SetSelection(1);
        qrtest::PumpEvents(30);
        QrApp()->TakeRequestedScreenshot("print_3040_list", print);
        Radio(*print, kQrPrnRules);
        EXPECT_FALSE(sort->IsEnabled());
        EXPECT_EQ(2, sort->GetSelection());
        print->Hide();
        return static_cast<int>(wxID_CANCEL);
    });
    wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(qrcmd::kFilePrint));
    frame->GetEventHandler()->ProcessEvent(event);
    qrtest::PumpEvents(20);
    EXPECT_TRUE(seen);
}

TEST_F(NewResultsPrintWindow, TextAndRtfPagesAndAnEmptyRange) {
    const int shown = Summary().GetShownCount();
    ASSERT_GT(shown, 2);
    const std::string text = (scratch / "pages.txt").string();
    Print([&](CQrNewResultsPrintDlg& d) {
        Choose(d, 2, text);
        Radio(d, kQrPrnRules);
        dynamic_cast<wxTextCtrl*>(d.FindWindow(kQrPrnFrom))->ChangeValue("2");
        dynamic_cast<wxTextCtrl*>(d.FindWindow(kQrPrnTo))->ChangeValue("3");
    });
    const std::string pages = ReadFile(text);
    const std::string total = std::to_string(shown);
    EXPECT_EQ(std::string::npos, pages.find("\tDeviation #1  (out of  " + total + ")"));
    EXPECT_NE(std::string::npos,
              pages.find("\tDeviation #2  (out of  " + total + ")\r\n\tLevel of Unlikelihood: "));
    EXPECT_NE(std::string::npos, pages.find("\tDeviation #3  (out of  " + total + ")"));
    EXPECT_EQ(std::string::npos, pages.find("\tDeviation #4 "));
    const CQrRecordSummary& second = Summary().GetAtIndex(1);
    EXPECT_NE(std::string::npos, pages.find("Record No.   " + std::to_string(second.recordNumber) + "\r\n"));
    EXPECT_NE(std::string::npos, pages.find("\tField\tValue\r\n"));

    const std::string rtf = (scratch / "pages.rtf").string();
    Print([&](CQrNewResultsPrintDlg& d) { Choose(d, 3, rtf); }, rtf);
    const std::string document = ReadFile(rtf);
    EXPECT_NE(std::string::npos, document.find("\\tx450\\tx3510"));
    const ReportTextContent read = RtfSubsetReader::Parse(document);
    EXPECT_NE(std::string::npos, read.text.find("Deviation #" + total + "  (out of  " + total + ")"));

    sink.Clear();
    Print(
        [&](CQrNewResultsPrintDlg& d) {
            Choose(d, 2, text);
            Radio(d, kQrPrnRules);
            dynamic_cast<wxTextCtrl*>(d.FindWindow(kQrPrnFrom))->ChangeValue("5");
            dynamic_cast<wxTextCtrl*>(d.FindWindow(kQrPrnTo))->ChangeValue("3");
        },
        text);
    ASSERT_EQ(1u, Told().size());
    EXPECT_EQ("Quarnel did not find anything to print.", Told()[0].text);
}

// The results-database destination writes the deviating records the window shows through the table
// server; a file that is no database keeps its bytes and the server's refusal is shown.
TEST_F(NewResultsPrintWindow, TheSqliteEntryExportsTheShownDeviations) {
    // The records of the view of a results database.
    const auto exported = [](const std::filesystem::path& file) {
        std::set<std::string> records;
        sqlite3* db = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr)) << file;
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(SQLITE_OK,
                  sqlite3_prepare_v2(db, "SELECT DISTINCT RecordNum FROM [QR Deviations (one field in line)]",
                                     -1, &stmt, nullptr))
            << sqlite3_errmsg(db);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            records.insert(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return records;
    };
    const auto shownRecords = [this](int first, int last) {
        std::set<std::string> records;
        for (int j = first; j < last; ++j)
            if (Summary().GetAtIndex(j).GetFirstRuleNumber() >= 0)
                records.insert(std::to_string(Summary().GetAtIndex(j).recordNumber));
        return records;
    };
    const int shown = Summary().GetShownCount();
    ASSERT_GT(shown, 3);
    const std::filesystem::path file = scratch.path() / "deviations.sqlite";
    Print([&](CQrNewResultsPrintDlg& d) { Choose(d, 4, file.string()); });
    EXPECT_FALSE(shownRecords(0, shown).empty());
    EXPECT_EQ(shownRecords(0, shown), exported(file));

    // "&Deviation #" 2 to 3 writes only those two deviations.
    const std::filesystem::path part = scratch.path() / "part.db";
    Print([&](CQrNewResultsPrintDlg& d) {
        Choose(d, 5, part.string());
        Radio(d, kQrPrnRules);
        dynamic_cast<wxTextCtrl*>(d.FindWindow(kQrPrnFrom))->ChangeValue("2");
        dynamic_cast<wxTextCtrl*>(d.FindWindow(kQrPrnTo))->ChangeValue("3");
    });
    ASSERT_FALSE(shownRecords(1, 3).empty());
    EXPECT_EQ(shownRecords(1, 3), exported(part));

    // The existing database typed in the box again: its tables are written into it without a question
    // (no file is replaced).
    sink.Clear();
    Print([&](CQrNewResultsPrintDlg& d) {
        Choose(d, 4, file.string());
        Radio(d, kQrPrnRules);
        dynamic_cast<wxTextCtrl*>(d.FindWindow(kQrPrnFrom))->ChangeValue("2");
        dynamic_cast<wxTextCtrl*>(d.FindWindow(kQrPrnTo))->ChangeValue("3");
    });
    EXPECT_TRUE(sink.Boxes().empty()) << sink.Boxes().front().text;
    EXPECT_EQ(shownRecords(1, 3), exported(file));

    const std::filesystem::path text = scratch.path() / "notes.sqlite";
    { std::ofstream(text) << "not a database at all, but more than a header's worth of text ............"; }
    const std::string before = ReadFile(text);
    sink.Clear();
    Print([&](CQrNewResultsPrintDlg& d) { Choose(d, 4, text.string()); });
    EXPECT_EQ(0u, ReplaceQuestions(text)) << "the results database replaces no file: nothing is asked";
    EXPECT_EQ(before, ReadFile(text));
    ASSERT_FALSE(Told().empty());
    EXPECT_NE(std::string::npos, Told().back().text.find("not a database")) << Told().back().text;
}

// Every file destination of the print box onto a full disk: the box tells "Disk is full" naming the file,
// the earlier file keeps its bytes and nothing else is left beside it. The results database gets room for
// its working copy only, so that it fails while it writes; the document's own save is the last row.
TEST_F(NewResultsPrintWindow, AFullDiskKeepsEveryEarlierFileAndTheBoxSaysSo) {
    const struct {
        int code;  // 0: the document's save
        const char* name;
    } cases[] = {{2, "pages.txt"}, {3, "pages.rtf"}, {4, "results.sqlite"}, {6, "list.txt"},
                 {7, "list.csv"},  {9, "list.xlsx"}, {0, "saved.qnl"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qrtest::SmallDisk disk(4 * 1024 * 1024);
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        const std::filesystem::path file = disk / c.name;
        const auto write = [&] {
            if (c.code == 0) return doc->Core().SaveToFile(file.string());
            // (The results database replaces no file: nothing to ask.)
            Print([&](CQrNewResultsPrintDlg& d) { Choose(d, c.code, file.string()); },
                  c.code == 4 ? std::filesystem::path() : file);
            return true;
        };
        sink.Clear();
        ASSERT_TRUE(write());
        ASSERT_TRUE(Told().empty()) << Told()[0].text;
        const std::string before = ReadFile(file);
        ASSERT_FALSE(before.empty());
        if (c.code == 4)
            disk.FillUpLeaving(before.size() + 8192);
        else
            disk.FillUp();
        write();
        std::string told;
        for (const auto& box : Told())
            if (box.text.find("Disk is full") != std::string::npos) told = box.text;
        EXPECT_NE(std::string::npos, told.find(file.string()))
            << (Told().empty() ? std::string("no box") : Told().back().text);
        EXPECT_TRUE(before == ReadFile(file)) << "the earlier file of " << before.size() << " bytes changed";
        EXPECT_EQ(disk.Names(), (std::vector<std::string>{"filler", c.name}));
    }
}

// The print box names what is full: a temporary folder that fills up while the workbook's parts are
// written in it (at sizes stepped over what they need), and the disk of the results database when its
// working copy finds no room. The earlier files keep their bytes.
TEST_F(NewResultsPrintWindow, TheBoxNamesAFullTemporaryFolderAndAWorkingCopyWithoutRoom) {
    const std::filesystem::path book = scratch.path() / "list.xlsx";
    size_t refused = 0, written = 0;
    for (size_t room = 8 * 1024; written == 0 && room < 4 * 1024 * 1024; room += 8 * 1024) {
        SCOPED_TRACE("a temporary folder of " + std::to_string(room) + " bytes");
        const qrtest::SmallDisk disk(room);
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        { std::ofstream(book, std::ios::binary) << "the earlier workbook"; }
        const qrtest::TmpDirScope tmp(disk.path());
        sink.Clear();
        Print([&](CQrNewResultsPrintDlg& d) { Choose(d, 9, book.string()); }, book.string());
        if (Told().empty()) {
            ++written;
            continue;
        }
        ++refused;
        const std::string told = Told().back().text;
        EXPECT_NE(std::string::npos, told.find("Disk is full")) << told;
        EXPECT_NE(std::string::npos, told.find("File " + disk.path().string())) << told;
        EXPECT_EQ("the earlier workbook", ReadFile(book));
    }
    EXPECT_GT(refused, 0u);
    EXPECT_EQ(1u, written);

    const qrtest::SmallDisk disk(4 * 1024 * 1024);
    const std::filesystem::path database = disk / "results.sqlite";
    sink.Clear();
    Print([&](CQrNewResultsPrintDlg& d) { Choose(d, 4, database.string()); });
    ASSERT_TRUE(Told().empty()) << Told()[0].text;
    const std::string before = ReadFile(database);
    disk.FillUpLeaving(before.size() / 2);
    Print([&](CQrNewResultsPrintDlg& d) { Choose(d, 4, database.string()); });
    ASSERT_FALSE(Told().empty());
    const std::string told = Told().back().text;
    EXPECT_NE(std::string::npos, told.find("Disk is full")) << told;
    EXPECT_NE(std::string::npos, told.find("File " + database.string())) << told;
    EXPECT_TRUE(before == ReadFile(database));
    EXPECT_EQ(disk.Names(), (std::vector<std::string>{"filler", "results.sqlite"}));
}

// A results database that may not be written is refused naming it, whoever runs the program (a file
// system mounted read-only refuses even the superuser): an earlier database there keeps its bytes and no
// file is left beside it; a new one in such a folder is not made; an earlier database whose header says
// the engine may only read it (a later file format's write version) keeps its bytes as well.
TEST_F(NewResultsPrintWindow, TheBoxNamesAResultsDatabaseThatMayNotBeWritten) {
    const auto refused = [&](const std::filesystem::path& database) {
        sink.Clear();
        Print([&](CQrNewResultsPrintDlg& d) { Choose(d, 4, database.string()); });
        EXPECT_EQ(1u, Told().size());
        const std::string told = Told().empty() ? "no box" : Told().back().text;
        EXPECT_NE(std::string::npos, told.find("Access to file denied")) << told;
        EXPECT_NE(std::string::npos, told.find("File " + database.string())) << told;
    };
    {
        SCOPED_TRACE("a file system mounted read-only");
        qrtest::SmallDisk disk(4 * 1024 * 1024);
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        const std::filesystem::path database = disk / "results.sqlite";
        sink.Clear();
        Print([&](CQrNewResultsPrintDlg& d) { Choose(d, 4, database.string()); });
        ASSERT_TRUE(Told().empty()) << Told()[0].text;
        const std::string before = ReadFile(database);
        if (!disk.MakeReadOnly()) GTEST_SKIP() << disk.Why();
        refused(database);
        EXPECT_TRUE(before == ReadFile(database));
        refused(disk / "new.sqlite");
        EXPECT_EQ(disk.Names(), std::vector<std::string>{"results.sqlite"});
    }
    {
        SCOPED_TRACE("a database of a later file format");
        const std::filesystem::path database = scratch.path() / "later.sqlite";
        sink.Clear();
        Print([&](CQrNewResultsPrintDlg& d) { Choose(d, 4, database.string()); });
        ASSERT_TRUE(Told().empty()) << Told()[0].text;
        std::string before = ReadFile(database);
        ASSERT_GT(before.size(), 100u);
        before[18] = 3;  // the write version: the engine reads the file but never writes it
        { std::ofstream(database, std::ios::binary) << before; }
        const auto beside = [&] {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
                if (entry.path().filename().string().find("later") != std::string::npos)
                    names.push_back(entry.path().filename().string());
            return names;
        };
        refused(database);
        EXPECT_TRUE(before == ReadFile(database));
        EXPECT_EQ(beside(), std::vector<std::string>{"later.sqlite"});
    }
}

// The results database export's box is titled by its destination.
TEST_F(NewResultsPrintWindow, TheResultsDatabaseBoxIsTitledByItsDestination) {
    CQrWindowReportIssuer issuer(*doc);
    const std::unique_ptr<CQrPrintPercentModel> box = issuer.MakeExportProgressBox(3);
    auto* dialog = dynamic_cast<CQrDatabaseExportPercentDlg*>(box.get());
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->GetWindow(), nullptr);
    EXPECT_EQ("Export to SQLite database", dialog->GetWindow()->GetTitle().utf8_string());
}

TEST_F(NewResultsPrintWindow, PrinterPagesGoThroughPrintToFile) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "poppler-utils not installed";
    const std::string pdf = (scratch / "printed.pdf").string();
    std::optional<QrServiceValueScope<QrPrinterReplayFactory>> replay;
    replay.emplace(QrOutputServices::Of(qrtest::Services()).printerReplay,
                   [pdf] { return std::make_unique<QrPdfReplay>(pdf); });
    Print([&](CQrNewResultsPrintDlg& d) {
        Choose(d, 1, "");
        Radio(d, kQrPrnRules);
        dynamic_cast<wxTextCtrl*>(d.FindWindow(kQrPrnFrom))->ChangeValue("1");
        dynamic_cast<wxTextCtrl*>(d.FindWindow(kQrPrnTo))->ChangeValue("2");
        dynamic_cast<wxCheckBox*>(d.FindWindow(kQrPrnNewPage))->SetValue(true);
    });
    replay.reset();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::string text = (scratch / "printed.txt").string();
    ASSERT_EQ(0, std::system(("pdftotext -layout '" + pdf + "' '" + text + "'").c_str()));
    const std::string words = ReadFile(text);
    EXPECT_NE(std::string::npos, words.find("Deviation #1")) << words.substr(0, 400);
    EXPECT_NE(std::string::npos, words.find("Deviation #2"));
    EXPECT_NE(std::string::npos, words.find("Level of Unlikelihood:"));
    EXPECT_NE(std::string::npos, words.find('\f')) << "a new page for the second deviation";
}

TEST_F(NewResultsPrintWindow, ListsAndWorkbookHoldEveryDeviatingRecordWithItsValues) {
    CQr2InputResult& context = doc->Core().GetContext();
    CQrContextRecordSource records(context);
    const int shown = Summary().GetShownCount();
    ASSERT_GT(shown, 0);
    int withRule = 0;
    for (int p = 0; p < shown; ++p) withRule += Summary().GetAtIndex(p).GetFirstRuleNumber() >= 0 ? 1 : 0;

    const std::string csv = (scratch / "list.csv").string();
    Print([&](CQrNewResultsPrintDlg& d) {
        Choose(d, 7, csv);
        d.SortChoice()->SetSelection(1);  // record number
    });
    std::istringstream lines(ReadFile(csv));
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) rows.push_back(line);
    ASSERT_EQ(static_cast<size_t>(withRule + 1), rows.size());
    EXPECT_EQ(0u, rows[0].find("\"RecordNum\",\"FieldName\",\"ExpectedValue\","));
    EXPECT_EQ(rows[0].size() - 8, rows[0].find("\"Level\"\r"));
    long previous = 0;
    for (size_t r = 1; r < rows.size(); ++r) {
        const long record = std::stol(rows[r].substr(1));
        EXPECT_GE(record, previous) << "sorted by record number";
        previous = record;
    }

    const std::string tab = (scratch / "list.txt").string();
    Print([&](CQrNewResultsPrintDlg& d) { Choose(d, 6, tab); }, tab);
    EXPECT_EQ(0u, ReadFile(tab).find("\"RecordNum\"\t\"FieldName\"\t"));

    const std::string book = (scratch / "list.xlsx").string();
    Print([&](CQrNewResultsPrintDlg& d) {
        Choose(d, 9, book);
        d.SortChoice()->SetSelection(2);  // level of unlikelihood
    });
    ASSERT_TRUE(std::filesystem::exists(book)) << (Told().empty() ? "" : Told().back().text);
    const qrsheet::Workbook workbook = qrsheet::ReadXlsxFile(book);
    ASSERT_EQ(1u, workbook.m_sheets.size());
    const qrsheet::Sheet& sheet = workbook.m_sheets[0];
    EXPECT_EQ("QR_Deviations", sheet.m_name);
    ASSERT_EQ(static_cast<uint32_t>(withRule), sheet.GetRecordCount());
    // The first row is the highest deviation: its values are the data file's.
    const CQrRecordSummary& first = Summary().GetAtIndex(0);
    ASSERT_GE(first.GetFirstRuleNumber(), 0);
    std::vector<std::string> values;
    records.ReadRecord(first.recordNumber, values);
    const std::vector<qrsheet::Cell> row = sheet.GetRecord(0);
    EXPECT_EQ(static_cast<double>(first.recordNumber), row[0].m_number);
    ASSERT_EQ(values.size() + 4, row.size());
    for (size_t f = 0; f < values.size(); ++f) {
        if (row[f + 3].m_kind == qrsheet::CellKind::Text) {
            EXPECT_EQ(values[f], row[f + 3].m_text) << f;
        }
    }
}

// The cells of one comma-list line ("a","b c","" -> a, b c, empty).
std::vector<std::string> ListCells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
            cell += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            cells.push_back(cell);
            cell.clear();
        } else if (c != '\r' || quoted) {
            cell += c;
        }
    }
    cells.push_back(cell);
    return cells;
}

// The lists of a real run write each expected value as the deviation window shows it (the document's
// decimals), and the workbook, read by another program, holds the numbers of the fields of numbers as
// numbers, the dates of its date field as dates, and each expected value a formula gives as a number.
TEST_F(NewResultsPrintWindow, ListsWriteExpectedValuesAsTheWindowAndTheWorkbookTypedValues) {
    CQr2InputResult& context = doc->Core().GetContext();
    CQrRunNewResultsSource source(doc->Core().GetResults(), context);
    std::multiset<std::pair<std::string, std::string>> shownExpected;  // record number, expected value
    std::vector<int> formulaRows;  // workbook rows (level order) whose expected value a formula gives
    {
        const CQrRunScope run(context);
        int row = 2;
        for (int p = 0; p < Summary().GetShownCount(); ++p) {
            const CQrRecordSummary& entry = Summary().GetAtIndex(p);
            if (entry.GetFirstRuleNumber() < 0) continue;
            shownExpected.insert({std::to_string(entry.recordNumber), source.GetExpectedValueText(entry)});
            if (source.GetExpectedNumber(entry)) formulaRows.push_back(row);
            ++row;
        }
    }
    ASSERT_FALSE(shownExpected.empty());

    const std::string csv = (scratch / "expected.csv").string();
    Print([&](CQrNewResultsPrintDlg& d) { Choose(d, 7, csv); }, csv);
    std::istringstream lines(ReadFile(csv));
    std::string line;
    std::getline(lines, line);
    std::multiset<std::pair<std::string, std::string>> listed;
    while (std::getline(lines, line)) {
        const std::vector<std::string> cells = ListCells(line);
        ASSERT_GE(cells.size(), 3u) << line;
        listed.insert({cells[0], cells[2]});
    }
    EXPECT_EQ(shownExpected, listed);

    const std::string book = (scratch / "typed.xlsx").string();
    Print([&](CQrNewResultsPrintDlg& d) {
        Choose(d, 9, book);
        d.SortChoice()->SetSelection(2);  // level of unlikelihood
    });
    QR_SKIP_WITHOUT_OPENPYXL();
    const std::map<std::string, std::string> cells = qrtest::WorkbookCellsByOpenpyxl(book);
    ASSERT_FALSE(cells.empty());
    auto column = [](int index) {
        std::string name;
        for (int n = index + 1; n > 0; n = (n - 1) / 26)
            name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
        return name;
    };
    int numbers = 0, dates = 0;
    for (int f = 0; f < context.GetFieldCount(); ++f) {
        const CQrField* field = context.GetFieldAt(f);
        const bool date = field->IsDate();
        const bool number = !date && field->GetKind() == QrKindNumeric;
        if (!date && !number) continue;
        for (const auto& [reference, value] : cells) {
            if (reference.rfind(column(f + 3), 0) != 0 || reference == column(f + 3) + "1") continue;
            if (reference.find_first_not_of("0123456789", column(f + 3).size()) != std::string::npos)
                continue;
            if (date) {
                EXPECT_EQ(value.rfind("datetime ", 0), 0u) << reference << " " << value;
                EXPECT_NE(value.find(" [yyyy-mm-dd]"), std::string::npos) << reference << " " << value;
                ++dates;
            } else {
                EXPECT_TRUE(value.rfind("int ", 0) == 0 || value.rfind("float ", 0) == 0)
                    << reference << " " << value;
                ++numbers;
            }
        }
    }
    EXPECT_GT(numbers, 0);
    EXPECT_GT(dates, 0);
    for (int row : formulaRows) {
        const std::string reference = "C" + std::to_string(row);
        const std::string value = cells.count(reference) ? cells.at(reference) : "<empty>";
        EXPECT_TRUE(value.rfind("int ", 0) == 0 || value.rfind("float ", 0) == 0)
            << reference << " " << value;
    }
}

// The rows a Python script prints for a file, each cell as the hex of its UTF-8 bytes ("-" when empty), so
// that line breaks and tabs inside cells arrive as they were read.
std::vector<std::vector<std::string>> RowsByPython(const std::string& script,
                                                   const std::filesystem::path& file) {
    const qrtest::ShellResult run = qrtest::ShellRun(
        "/usr/bin/python3 - '" + file.string() + "' 2>&1 <<'QR_SCRIPT_END'\n" + script + "QR_SCRIPT_END\n");
    EXPECT_EQ(0, run.status) << run.output;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream words(line);
        std::string hex;
        while (words >> hex) {
            std::string cell;
            for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
                cell += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    return rows;
}

// The rows of a comma list as Python's csv module reads them.
std::vector<std::vector<std::string>> CsvRowsByPython(const std::filesystem::path& file) {
    return RowsByPython(
        "import sys, csv\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
        "    for row in csv.reader(f):\n"
        "        print(' '.join(c.encode('utf-8').hex() or '-' for c in row))\n",
        file);
}

// The rows of a workbook's first sheet as openpyxl reads them (numbers as Python writes them).
std::vector<std::vector<std::string>> WorkbookRowsByPython(const std::filesystem::path& file) {
    return RowsByPython(
        "import sys, openpyxl\n"
        "for row in openpyxl.load_workbook(sys.argv[1]).worksheets[0].iter_rows(values_only=True):\n"
        "    print(' '.join(('' if c is None else str(c)).encode('utf-8').hex() or '-' for c in row))\n",
        file);
}

// The bundled sample as a workbook, as users keep such tables: its numbers in number cells, its other
// values in text cells, some of those long, with line breaks, tabs, quotes and letters of every length.
std::map<int, std::string> WriteSampleWorkbook(const std::filesystem::path& book) {
    std::string longName = "line one\nline two\twith tab \"quoted\" \xC3\xA4\xE2\x82\xAC\xF0\x9D\x84\x9E ";
    // 360 letters, 949 bytes.
    for (int i = 0; i < 90; ++i)
        longName +=
            "\xC3\xA4\xE2\x82\xAC\xF0\x9D\x84\x9E"
            "a";
    // (A carriage return would be written as the workbook's escape "_x000D_"; the comma list's CR LF is
    // tested without a workbook.)
    const std::map<int, std::string> names = {{45, "two\nlines"}, {77, longName}};
    std::istringstream lines(
        ReadFile(qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv"));
    lxw_workbook* wb = workbook_new(book.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(wb, "staff");
    std::string line;
    for (lxw_row_t row = 0; std::getline(lines, line); ++row) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::istringstream parts(line);
        for (std::string cell; std::getline(parts, cell, ',');) cells.push_back(cell);
        for (lxw_col_t c = 0; c < cells.size(); ++c) {
            const bool number = row > 0 && (c == 0 || c == 6 || c == 7);  // Id, Grade, Salary
            if (number) {
                worksheet_write_number(sheet, row, c, std::stod(cells[c]), nullptr);
            } else {
                const auto named = c == 1 && row > 0 ? names.find(std::stoi(cells[0])) : names.end();
                worksheet_write_string(
                    sheet, row, c, named != names.end() ? named->second.c_str() : cells[c].c_str(), nullptr);
            }
        }
    }
    EXPECT_EQ(LXW_NO_ERROR, workbook_close(wb));
    return names;
}

// A workbook source with number cells and long values holding line breaks, tabs and four-byte letters:
// the comma list keeps every value as it is (Python's csv reads back the source's values), the tab list
// says how many values it wrote with blanks for their line breaks, the results database holds the long
// value whole in its value column, and the whole numbers are written whole ("302300") in the comma list
// and the driver's list, with the level at the window's decimals.
TEST_F(NewResultsPrintWindow, AWorkbookSourceKeepsItsValuesAndWholeNumbersInEveryOutput) {
    const std::filesystem::path book = scratch / "staff.xlsx";
    const std::map<int, std::string> names = WriteSampleWorkbook(book);
    std::string error;
    doc = qrtest::OpenAnalysedTable(book, error);
    ASSERT_NE(doc, nullptr) << error;
    frame = QrFindDeviationFrame(*doc);
    ASSERT_NE(frame, nullptr);
    std::set<std::string> deviating;
    for (int p = 0; p < Summary().GetShownCount(); ++p)
        if (Summary().GetAtIndex(p).GetFirstRuleNumber() >= 0)
            deviating.insert(std::to_string(Summary().GetAtIndex(p).recordNumber));
    ASSERT_TRUE(deviating.count("45") && deviating.count("77")) << "the sample's deviating records";

    // The record pane opens at record 77 and shows its number cells as whole numbers.
    CQrDeviationsView* browser = frame->GetBrowserView();
    ASSERT_NE(browser, nullptr);
    qrtest::PumpEvents(20);
    ASSERT_EQ("77", browser->RecordEdit()->GetValue().utf8_string());
    std::map<std::string, std::string> shown;
    for (long i = 0; i < browser->List()->GetItemCount(); ++i)
        shown[browser->List()->GetCellText(i, 0)] = browser->List()->GetCellText(i, 1);
    EXPECT_EQ("302300", shown["Salary"]);
    EXPECT_EQ("3", shown["Grade"]);

    const std::filesystem::path csv = scratch / "list.csv";
    Print([&](CQrNewResultsPrintDlg& d) { Choose(d, 7, csv.string()); }, csv.string());
    EXPECT_TRUE(Told().empty()) << Told().front().text;
    const std::vector<std::vector<std::string>> rows = CsvRowsByPython(csv);
    ASSERT_GT(rows.size(), 2u);
    const std::vector<std::string>& header = rows[0];
    const auto column = [&](const std::string& name) {
        return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    for (const char* name : {"Id", "Name", "Salary", "Level"}) ASSERT_LT(column(name), header.size()) << name;
    std::set<std::string> listed;
    std::set<std::string> withBreaks;  // records 45 and 77, whose names hold line breaks (in several rows)
    for (size_t r = 1; r < rows.size(); ++r) {
        ASSERT_EQ(header.size(), rows[r].size()) << "row " << r;
        const std::string& record = rows[r][0];
        listed.insert(record);
        if (const auto named = names.find(std::stoi(record)); named != names.end()) {
            EXPECT_EQ(named->second, rows[r][column("Name")]) << "record " << record;
            withBreaks.insert(record);
        }
        EXPECT_EQ(record, rows[r][column("Id")]) << "a whole number written whole";
        if (record == "77") {
            EXPECT_EQ("302300", rows[r][column("Salary")]);
        }
        const std::string& level = rows[r][column("Level")];
        EXPECT_EQ(3u, level.size() - level.find('.') - 1) << "the window's decimals: " << level;
    }
    EXPECT_EQ(deviating, listed);

    // The tab list writes the line breaks as blanks and says of how many values (each once, however many
    // rows hold it).
    const std::filesystem::path tab = scratch / "list.txt";
    Print([&](CQrNewResultsPrintDlg& d) { Choose(d, 6, tab.string()); }, tab.string());
    ASSERT_EQ(1u, Told().size());
    EXPECT_NE(std::string::npos,
              Told()[0].text.find(" " + std::to_string(withBreaks.size()) + " values held line breaks"))
        << Told()[0].text;
    EXPECT_NE(std::string::npos, ReadFile(tab).find("\"two lines\"\t"));
    sink.Clear();

    // The results database holds the long value whole.
    const std::filesystem::path results = scratch / "results.sqlite";
    Print([&](CQrNewResultsPrintDlg& d) { Choose(d, 4, results.string()); });
    EXPECT_TRUE(Told().empty()) << Told().front().text;
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(results.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(db,
                                 "SELECT DISTINCT DV_Value FROM [QR Devation Values] WHERE F_ID = 2 AND "
                                 "RecordNum IN (45, 77) ORDER BY RecordNum",
                                 -1, &stmt, nullptr));
    std::vector<std::string> stored;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        stored.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                            static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_EQ((std::vector<std::string>{names.at(45), names.at(77)}), stored);

    // The driver's list of the same workbook.
    QrDriverOptions options;
    options.deviationsCsv = (scratch / "driver.csv").string();
    const QrDriverResult driven = QrRunDriver(book.string(), nullptr, options);
    QrEnvironment::Process().profile.Set(&QrApp()->GetProfile());
    ASSERT_EQ(0, driven.exitCode) << driven.error;
    const std::string driverList = ReadFile(options.deviationsCsv);
    EXPECT_NE(std::string::npos, driverList.find(",302300,")) << driverList;
    EXPECT_EQ(std::string::npos, driverList.find(".000000")) << driverList;
}

TEST_F(NewResultsPrintWindow, ADatabaseNameWritesATableOfTheChosenDataSource) {
    const char* driver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
    if (!std::filesystem::exists(driver)) GTEST_SKIP() << "the SQLite3 ODBC driver is not installed";
    const std::filesystem::path file = scratch / "o.db";
    int chosen = 0;
    {
        QrServiceValueScope<QrOdbcSourceChooser> chooser(
            QrOutputServices::Of(qrtest::Services()).odbcExportSource, [&] {
                ++chosen;
                return std::string("DRIVER={SQLite3};Database=") + file.string();
            });
        Print([&](CQrNewResultsPrintDlg& d) {
            Choose(d, 8, (scratch / "list.mdb").string());
            d.SortChoice()->SetSelection(1);  // record number
        });
    }
    EXPECT_EQ(1, chosen);
    EXPECT_TRUE(Told().empty()) << Told().front().text;

    std::vector<uint32_t> expected;
    for (int p = 0; p < Summary().GetShownCount(); ++p)
        if (Summary().GetAtIndex(p).GetFirstRuleNumber() >= 0)
            expected.push_back(Summary().GetAtIndex(p).recordNumber);
    std::sort(expected.begin(), expected.end());

    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &db));
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "SELECT RecordNum FROM QR_Deviations ORDER BY rowid", -1,
                                            &stmt, nullptr));
    std::vector<uint32_t> stored;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        stored.push_back(static_cast<uint32_t>(sqlite3_column_int64(stmt, 0)));
    sqlite3_finalize(stmt);

    // The columns have the types of their values: the record number and the sample's fields of whole
    // numbers integers (the driver's 64-bit type), their values stored as integers; dates timestamps; the
    // level a number.
    const CQr2InputResult& context = doc->Core().GetContext();
    std::vector<std::string> wanted = {"RecordNum bigint", "FieldName TEXT", "ExpectedValue TEXT"};
    std::vector<std::string> wholeColumns;
    for (int f = 0; f < context.GetFieldCount(); ++f) {
        const CQrField* field = context.GetFieldAt(f);
        const auto* quantity = dynamic_cast<const CQrQuantityField*>(field);
        const std::string name = QrExportCleanName(field->GetName(), kQrExportNameChars);
        if (field->IsDate()) {
            wanted.push_back(name + " TIMESTAMP");
        } else if (field->GetKind() == QrKindNumeric) {
            ASSERT_TRUE(quantity && quantity->GetWholeness() == CQrQuantityField::Wholeness::Whole) << name;
            wanted.push_back(name + " bigint");
            wholeColumns.push_back(name);
        } else {
            wanted.push_back(name + " TEXT");
        }
    }
    wanted.push_back("Level DOUBLE PRECISION");
    ASSERT_FALSE(wholeColumns.empty());
    std::vector<std::string> columns;
    ASSERT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(db, "SELECT name || ' ' || type FROM pragma_table_info('QR_Deviations')", -1,
                                 &stmt, nullptr));
    while (sqlite3_step(stmt) == SQLITE_ROW)
        columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    EXPECT_EQ(wanted, columns);
    for (const std::string& name : wholeColumns) {
        const std::string sql =
            "SELECT DISTINCT typeof(\"" + name + "\") FROM QR_Deviations WHERE \"" + name + "\" IS NOT NULL";
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr));
        std::vector<std::string> kinds;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            kinds.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        EXPECT_EQ(std::vector<std::string>{"integer"}, kinds) << name;
    }
    sqlite3_close(db);
    EXPECT_EQ(expected, stored);
}

// The summary grown to `count` shown deviations by repeating its own (the records stay the sample's).
void GrowSummary(CQrDeviationsSummary& summary, int count) {
    const int original = summary.GetShownCount();
    ASSERT_GT(original, 0);
    std::vector<CQrRecordSummary> seeds;
    for (int p = 0; p < original; ++p) seeds.push_back(summary.GetAtIndex(p));
    for (int i = summary.GetSize(); i < count; ++i) summary.Add(seeds[static_cast<size_t>(i) % seeds.size()]);
    ASSERT_EQ(count, summary.BuildIndex());
}

// The toolkit's message box while it is open (null otherwise).
GObject* OpenGtkMessageBox() {
    using ListFn = GList* (*)();
    const auto list = reinterpret_cast<ListFn>(dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
    using VisibleFn = int (*)(gpointer);
    const auto visible = reinterpret_cast<VisibleFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    GObject* found = nullptr;
    GList* windows = list ? list() : nullptr;
    for (GList* w = windows; w; w = w->next)
        if (std::string(G_OBJECT_TYPE_NAME(w->data)) == "GtkMessageDialog" && visible && visible(w->data))
            found = G_OBJECT(w->data);
    g_list_free(windows);
    return found;
}

// The middle of the message box's button for a response (GTK_RESPONSE_YES -8, GTK_RESPONSE_NO -9) on the
// screen; false when it has none.
bool MessageBoxButtonCentre(GObject* box, int response, wxPoint& centre) {
    using ButtonFn = gpointer (*)(gpointer, int);
    using TranslateFn = int (*)(gpointer, gpointer, int, int, int*, int*);
    using SizeFn = int (*)(gpointer);
    using WindowFn = gpointer (*)(gpointer);
    using OriginFn = int (*)(gpointer, int*, int*);
    const auto button = reinterpret_cast<ButtonFn>(dlsym(RTLD_DEFAULT, "gtk_dialog_get_widget_for_response"));
    const auto translate =
        reinterpret_cast<TranslateFn>(dlsym(RTLD_DEFAULT, "gtk_widget_translate_coordinates"));
    const auto width = reinterpret_cast<SizeFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_width"));
    const auto height = reinterpret_cast<SizeFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_height"));
    const auto window = reinterpret_cast<WindowFn>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    const auto origin = reinterpret_cast<OriginFn>(dlsym(RTLD_DEFAULT, "gdk_window_get_origin"));
    if (!button || !translate || !width || !height || !window || !origin) return false;
    gpointer widget = button(box, response);
    if (!widget) return false;
    int x = 0, y = 0, ox = 0, oy = 0;
    if (!translate(widget, box, 0, 0, &x, &y)) return false;
    origin(window(box), &ox, &oy);
    centre = wxPoint(ox + x + width(widget) / 2, oy + y + height(widget) / 2);
    return true;
}

// Moves the pointer to a point of the screen and clicks there, as the user does.
void ClickAt(const wxPoint& point) {
    wxUIActionSimulator sim;
    sim.MouseMove(point);
    qrtest::PumpEvents(60);
    sim.MouseClick();
}

// The progress box on the screen (the export's "Writing File" box or the print box): its Cancel button
// while it is shown, else null.
wxButton* ShownProgressCancel() {
    for (wxWindow* top : wxTopLevelWindows) {
        auto* box = dynamic_cast<wxDialog*>(top);
        if (!box || !box->IsShown() || dynamic_cast<CQrPrintingCanceledDialog*>(box)) continue;
        bool gauge = false;
        for (wxWindow* child : box->GetChildren()) gauge = gauge || dynamic_cast<wxGauge*>(child);
        if (auto* cancel = dynamic_cast<wxButton*>(box->FindWindow(wxID_CANCEL)); gauge && cancel)
            return cancel;
    }
    return nullptr;
}

// The print box's "Cancelling Printing " question while it is on the screen, else null.
CQrPrintingCanceledDialog* ShownPrintCancelQuestion() {
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* question = dynamic_cast<CQrPrintingCanceledDialog*>(top); question && question->IsShown())
            return question;
    return nullptr;
}

wxPoint CentreOnScreen(wxWindow* window) {
    return window->ClientToScreen(wxPoint(window->GetSize().x / 2, window->GetSize().y / 2));
}

// The question before an existing file typed in the Print box is replaced, when the program's real message
// boxes are shown (a WxMessageSink in force): answered Yes through the modal hook, `asked` set when it is
// that question. Queued before the answers of the dialogs that come after it.
void QueueReplaceYes(const std::filesystem::path& file, bool& asked) {
    qrtest::ModalDialogAnswers::Get().Queue([file, &asked](wxDialog* dialog) {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        const std::string text = box ? box->GetMessage().utf8_string() : dialog->GetTitle().utf8_string();
        asked = box && text.find("\"" + file.string() + "\" already exists") != std::string::npos;
        EXPECT_TRUE(asked) << "not the question before replacing " << file << ": " << text;
        return static_cast<int>(asked ? wxID_YES : wxID_CANCEL);
    });
}

// The user of a long output: clicks Cancel in its progress box with the pointer once the box shows, then
// answers the question that opens (the program's message box "Do you really want to cancel the current
// process?" or "Cancelling Printing ") only `late` after it opened, cancelling or going on. `beforeAnswer`
// runs just before the answer, while the question is still open.
class LateUser {
public:
    LateUser(bool cancel, std::chrono::steady_clock::duration late, std::function<void()> beforeAnswer)
        : m_cancel(cancel), m_late(late), m_beforeAnswer(std::move(beforeAnswer)) {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    }
    void Start() { m_timer.Start(50); }
    void Stop() { m_timer.Stop(); }

    bool cancelClicked = false;
    bool answered = false;

private:
    void Tick() {
        if (!cancelClicked) {
            wxButton* cancel = ShownProgressCancel();
            if (!cancel) return;
            cancelClicked = true;
            ClickAt(CentreOnScreen(cancel));
            return;
        }
        GObject* message = OpenGtkMessageBox();
        CQrPrintingCanceledDialog* printing = ShownPrintCancelQuestion();
        if (answered || (!message && !printing)) return;
        const auto now = std::chrono::steady_clock::now();
        if (m_opened == std::chrono::steady_clock::time_point{}) m_opened = now;
        if (now - m_opened < m_late) return;
        answered = true;
        if (m_beforeAnswer) m_beforeAnswer();
        if (message) {
            wxPoint at;
            ASSERT_TRUE(MessageBoxButtonCentre(message, m_cancel ? -8 : -9, at));
            ClickAt(at);
        } else {
            if (m_cancel) {
                ClickAt(CentreOnScreen(printing->Choice(2)));
                qrtest::PumpEvents(30);
            }
            ClickAt(CentreOnScreen(printing->FindWindow(wxID_OK)));
        }
    }

    bool m_cancel;
    std::chrono::steady_clock::duration m_late;
    std::function<void()> m_beforeAnswer;
    std::chrono::steady_clock::time_point m_opened{};
    wxTimer m_timer;
};

// Cancel is clicked while the export or print of many deviations runs, and its question is answered late
// with the pointer, as the user does: on the program's real message box "Do you really want to cancel the
// current process?" (the lists and the workbook, written on a worker) or in "Cancelling Printing " (the
// text and RTF pages, written by the window's thread). The question stays open well past the time the
// whole output takes. Until the answer the user's earlier file keeps its bytes; cancelling then leaves it
// byte for byte and nothing beside it, going on completes the output over it.
TEST_F(NewResultsPrintWindow, ALateAnswerToTheCancelQuestionKeepsTheEarlierFileOrCompletesTheList) {
    const std::string earlier = "the user's earlier file\r\n";
    const std::string listQuestion = "Do you really want to cancel the current process?";
    const std::string printQuestion = "Cancelling Printing ";
    struct Case {
        int deviations;  // the summary grown to this many
        int code;
        const char* name;
        bool cancel;  // the answer: cancel, or go on
    } cases[] = {{15000, 3, "big.rtf", true},   {15000, 3, "big.rtf", false},  {60000, 2, "big.txt", true},
                 {60000, 2, "big.txt", false},  {100000, 6, "big.txt", true},  {100000, 6, "big.txt", false},
                 {100000, 9, "big.xlsx", true}, {100000, 9, "big.xlsx", false}};
    // The whole output of each kind, written once for both answers: the deviations it holds and its time.
    std::map<std::pair<int, std::string>, std::pair<int, std::chrono::steady_clock::duration>> wholes;
    for (const Case& c : cases) {
        const bool pages = c.code <= 3;
        SCOPED_TRACE(std::string(c.name) + (pages ? " pages" : " list") +
                     (c.cancel ? " cancelled" : " went on"));
        int deviations = std::max(c.deviations, Summary().GetSize());
        GrowSummary(Summary(), deviations);
        // The whole output written without a cancel, and the time it takes.
        const std::filesystem::path whole =
            scratch.path() / (std::string("whole-") + std::to_string(c.code) + c.name);
        // (Written anew each time: no question before replacing it, whichever sink is in force.)
        const auto writeWhole = [&] {
            std::filesystem::remove(whole);
            const auto started = std::chrono::steady_clock::now();
            Print([&](CQrNewResultsPrintDlg& d) { Choose(d, c.code, whole.string()); });
            return std::chrono::steady_clock::now() - started;
        };
        const auto known = wholes.find({c.code, c.name});
        std::chrono::steady_clock::duration writing{};
        if (known != wholes.end() && known->second.first == deviations) {
            writing = known->second.second;
        } else {
            writing = writeWhole();
            // The print box shows only 3 s after the pages begin: where this machine writes them sooner,
            // the list grows until the whole output takes 5 s, so that the box and its Cancel come on the
            // screen.
            while (pages && writing < std::chrono::seconds(5) && deviations < 1000000) {
                deviations = std::min(1000000, deviations * 2);
                GrowSummary(Summary(), deviations);
                writing = writeWhole();
            }
            wholes[{c.code, c.name}] = {deviations, writing};
        }
        ASSERT_TRUE(std::filesystem::exists(whole));

        const std::filesystem::path folder = scratch.path() / (std::string("late-") + std::to_string(c.code) +
                                                               (c.cancel ? "-cancel-" : "-on-") + c.name);
        std::filesystem::create_directory(folder);
        const std::filesystem::path file = folder / c.name;

        // The program's own message box, shown for real (the modal hook lets it through).
        WxMessageSink real;
        ScopedMessageSink realBoxes(real);
        bool earlierKeptWhileOpen = false;
        std::string question;
        bool cancelClicked = false;
        bool answered = false;
        bool replaceAsked = false;
        for (int attempt = 0;; ++attempt) {
            std::ofstream(file, std::ios::binary) << earlier;
            earlierKeptWhileOpen = false;
            question.clear();
            replaceAsked = false;
            // Late: longer than the whole output took from its start, and at least a second.
            LateUser user(c.cancel, writing + std::chrono::seconds(1),
                          [&] { earlierKeptWhileOpen = ReadFile(file.string()) == earlier; });
            Print([&](CQrNewResultsPrintDlg& d) {
                Choose(d, c.code, file.string());
                // The earlier file typed in the box: the user says Yes to replacing it first.
                QueueReplaceYes(file, replaceAsked);
                qrtest::ModalDialogAnswers::Get().Queue([&question](wxDialog* dialog) {
                    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
                        question = box->GetMessage().utf8_string();
                    else
                        question = dialog->GetTitle().utf8_string();
                    return static_cast<int>(wxID_NONE);
                });
                user.Start();
            });
            user.Stop();
            qrtest::ModalDialogAnswers::Get().DropAnswers();
            cancelClicked = user.cancelClicked;
            answered = user.answered;
            // The pages came sooner than their box shows (the machine ran faster than when they were timed):
            // the list grows and both outputs are written again.
            if (cancelClicked || !pages || attempt == 3 || deviations >= 1000000) break;
            deviations = std::min(1000000, deviations * 2);
            GrowSummary(Summary(), deviations);
            writing = writeWhole();
            wholes[{c.code, c.name}] = {deviations, writing};
        }
        EXPECT_TRUE(replaceAsked) << "no question before replacing the earlier file";
        ASSERT_TRUE(cancelClicked);
        ASSERT_TRUE(answered) << "the question did not open";
        EXPECT_EQ(pages ? printQuestion : listQuestion, question);
        EXPECT_TRUE(earlierKeptWhileOpen)
            << "the output replaced the earlier file while the question was open";
        EXPECT_EQ(nullptr, CQrExptPercentDialog::Current());
        EXPECT_EQ(nullptr, ShownProgressCancel());
        EXPECT_TRUE(frame->IsEnabled());
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(std::vector<std::string>{c.name}, names) << "no partial file is left";
        if (c.cancel) {
            EXPECT_EQ(earlier, ReadFile(file.string()));
        } else if (c.code == 9) {
            const qrsheet::Workbook written = qrsheet::ReadXlsxFile(file.string());
            const qrsheet::Workbook expected = qrsheet::ReadXlsxFile(whole.string());
            ASSERT_EQ(1u, written.m_sheets.size());
            EXPECT_EQ(expected.m_sheets[0].GetRecordCount(), written.m_sheets[0].GetRecordCount());
            EXPECT_EQ(
                expected.m_sheets[0].GetRecord(99999 % expected.m_sheets[0].GetRecordCount())[0].m_number,
                written.m_sheets[0].GetRecord(99999 % written.m_sheets[0].GetRecordCount())[0].m_number);
        } else {
            EXPECT_EQ(ReadFile(whole.string()), ReadFile(file.string()));
        }
    }
}

// A rule broken by tens of thousands of deviations, printed with its rules into an RTF file: the rule's
// list of deviating records is written once, with the first deviation, and every later deviation points
// there, so the file grows with the deviations alone. A longer print of the same rule shows its box, whose
// Cancel the window answers: the question opens, and cancelling keeps the earlier file byte for byte.
TEST_F(NewResultsPrintWindow, ARuleOfManyDeviationsIsListedOnceAndItsPrintAnswersCancel) {
    CQrAlgorythm* results = doc->Core().GetResults();
    const CQrRecordSummary* chosen = nullptr;
    CQrQualityLaw* law = nullptr;
    for (int p = 0; p < Summary().GetShownCount() && !law; ++p) {
        const CQrRecordSummary& entry = Summary().GetAtIndex(p);
        for (const auto& rule : entry.rules) {
            auto* ifThen =
                rule.IsShown() ? dynamic_cast<CQrQualityLaw*>(results->GetLaw(rule.number)) : nullptr;
            if (!ifThen || ifThen->GetDeviations().GetSize() == 0) continue;
            chosen = &entry;
            law = ifThen;
            break;
        }
    }
    ASSERT_NE(law, nullptr);
    const CQrRecordSummary deviation = *chosen;
    constexpr uint32_t kListed = 40000;
    CQrNewDeviationList& list = law->GetDeviations();
    for (uint32_t record = 100000; list.GetRecordCount() < kListed; ++record) list[0].AddRecord(record);
    const auto grow = [&](int count) {
        for (int i = Summary().GetSize(); i < count; ++i) Summary().Add(deviation);
        ASSERT_EQ(count, Summary().BuildIndex());
    };
    grow(static_cast<int>(kListed));
    const int shown = Summary().GetShownCount();

    const std::filesystem::path whole = scratch / "whole.rtf";
    Print([&](CQrNewResultsPrintDlg& d) { Choose(d, 3, whole.string()); });
    ASSERT_TRUE(Told().empty()) << Told().front().text;
    const std::string rtf = ReadFile(whole.string());
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = rtf.find(what); at != std::string::npos; at = rtf.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(1u, count("100000"));
    EXPECT_GT(count("Deviating records: listed with "), size_t(kListed) / 2);
    EXPECT_LT(rtf.size(), size_t(shown) * 4000) << "the list is written more than once";

    // Longer prints until the box shows (it waits 3 s): Cancel there, then "Cancel Printing".
    const std::string earlier = "the user's earlier file\r\n";
    const std::filesystem::path file = scratch / "late" / "big.rtf";
    std::filesystem::create_directory(file.parent_path());
    std::ofstream(file, std::ios::binary) << earlier;
    bool clicked = false, answered = false;
    for (int deviations = 2 * static_cast<int>(kListed); !clicked && deviations <= 1280000; deviations *= 2) {
        grow(deviations);
        LateUser user(true, std::chrono::milliseconds(100), {});
        // The earlier file typed in the box: the user says Yes to replacing it first (a box of the
        // recording sink).
        Print(
            [&](CQrNewResultsPrintDlg& d) {
                Choose(d, 3, file.string());
                // The question opens for real, for the user to answer.
                qrtest::ModalDialogAnswers::Get().Queue(
                    [](wxDialog*) { return static_cast<int>(wxID_NONE); });
                user.Start();
            },
            file);
        user.Stop();
        qrtest::ModalDialogAnswers::Get().DropAnswers();
        clicked = user.cancelClicked;
        answered = user.answered;
        if (!clicked) std::ofstream(file, std::ios::binary) << earlier;
    }
    ASSERT_TRUE(clicked) << "the print box never showed";
    EXPECT_TRUE(answered) << "the cancel question did not open";
    EXPECT_TRUE(ReadFile(file.string()) == earlier) << "the earlier file was replaced";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{"big.rtf"}, names) << "no partial file is left";
    EXPECT_TRUE(frame->IsEnabled());
}

// A list destination whose file name has another ending: OK is disabled and a line under the name says
// which endings the destination takes; a fitting name typed in enables OK and takes the line away.
TEST_F(NewResultsPrintWindow, AFileNameOfAnotherListTypeSaysWhyOkIsDisabled) {
    bool seen = false;
    qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
        auto* print = dynamic_cast<CQrNewResultsPrintDlg*>(dialog);
        if (!print) return static_cast<int>(wxID_CANCEL);
        seen = true;
        const std::string xlsx = (scratch / "list.xlsx").string();
        print->FileNameEdit()->ChangeValue(wxString::FromUTF8(xlsx));
        print->TargetChoice()->SetSelection(8);  // MS Excel 2007
        print->OnTargetChanged();
        wxWindow* ok = print->FindWindow(wxID_OK);
        EXPECT_TRUE(ok->IsEnabled());
        EXPECT_FALSE(print->FileNameNote()->IsShown());
        print->FileNameEdit()->SetValue(wxString::FromUTF8((scratch / "list.csv").string()));
        EXPECT_FALSE(ok->IsEnabled());
        EXPECT_TRUE(print->FileNameNote()->IsShown());
        const wxString note = print->FileNameNote()->GetLabel();
        EXPECT_NE(wxNOT_FOUND, note.Find(".xlsx")) << note;
        EXPECT_GE(print->GetClientSize().x, print->FileNameNote()->GetBestSize().x) << "the line shows whole";
        print->FileNameEdit()->SetValue(wxString::FromUTF8(xlsx));
        EXPECT_TRUE(ok->IsEnabled());
        EXPECT_FALSE(print->FileNameNote()->IsShown());
        return static_cast<int>(wxID_CANCEL);
    });
    wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(qrcmd::kFilePrint));
    frame->GetEventHandler()->ProcessEvent(event);
    qrtest::PumpEvents(20);
    EXPECT_TRUE(seen);
}

// A destination without a fitting file name opens the save dialog at once, asked through the print
// interface of the document the lists are of.
TEST_F(NewResultsPrintWindow, ADestinationWithoutAFittingNameAsksThroughTheDocumentsPrintInterface) {
    QrServiceSlot<CQrPrintUi>& slot = QrOutputServices::Of(doc->Core().GetServices()).printUi;
    CQrPrintUi* const previous = slot.Get();
    {
        qrtest::RecordingPrintUi ui(doc->Core().GetServices());
        bool seen = false;
        qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
            auto* print = dynamic_cast<CQrNewResultsPrintDlg*>(dialog);
            if (!print) return static_cast<int>(wxID_CANCEL);
            seen = true;
            print->FileNameEdit()->ChangeValue("");
            print->TargetChoice()->SetSelection(5);  // the tab list
            print->OnTargetChanged();
            return static_cast<int>(wxID_CANCEL);
        });
        wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(qrcmd::kFilePrint));
        frame->GetEventHandler()->ProcessEvent(event);
        qrtest::PumpEvents(20);
        EXPECT_TRUE(seen);
        ASSERT_EQ(ui.prompts.size(), 1u);
        EXPECT_EQ(ui.prompts[0].extension, "txt");
    }
    slot.Set(previous);
}

// The first column of each row a query gives, read whole (nothing when the file cannot be read).
std::vector<std::string> SqliteColumn(const std::filesystem::path& file, const std::string& sql) {
    std::vector<std::string> values;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return values;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW)
            values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return values;
}

// A long value of record 77's Name, printed to each destination through the print box: read back whole by
// another program from every column that holds it (Python's csv, openpyxl, SQLite), or, where a workbook
// cell cannot hold it (more than 32,767 UTF-16 units: four-byte letters count two), refused with a message
// naming the field and the record while the earlier file keeps its bytes.
TEST_F(NewResultsPrintWindow, ALongValueReachesEveryDestinationWholeOrIsRefusedByFieldAndRecord) {
    std::string multibyte;  // 1,000 letters of one to four bytes, quotes and commas among them
    for (int i = 0; i < 200; ++i) multibyte += "\xC3\xA4\xE2\x82\xAC\xF0\x9D\x84\x9E\"a,";
    std::string clefs;  // 16,383 four-byte letters: 32,766 UTF-16 units
    for (int i = 0; i < 16383; ++i) clefs += "\xF0\x9D\x84\x9E";
    const std::string database = (scratch / "source.db").string();
    QrServiceValueScope<QrOdbcSourceChooser> chooser(
        QrOutputServices::Of(qrtest::Services()).odbcExportSource,
        [&] { return "DRIVER={SQLite3};Database=" + database; });
    const bool odbc = std::filesystem::exists("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
    const struct Case {
        const char* what;
        std::string value;
        int code;
        const char* file;
        bool whole;
    } cases[] = {
        {"1,000 letters, results database", multibyte, 4, "long.sqlite", true},
        {"1,000 letters, comma list", multibyte, 7, "long.csv", true},
        {"1,000 letters, workbook", multibyte, 9, "long.xlsx", true},
        {"1,000 letters, data source", multibyte, 10, "", true},
        // (The text reader takes a CR inside a quoted value as a blank: the list's CR LF is tested on its
        // own.)
        {"line breaks and a tab, comma list", "lf\nthen two\n\nthen\ttab \"q\"", 7, "breaks.csv", true},
        {"32,767 units, workbook", clefs + "\xC3\xA4", 9, "full.xlsx", true},
        {"32,768 units, workbook", clefs + "\xF0\x9F\x98\x80", 9, "over.xlsx", false},
    };
    std::string opened;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.code == 10 && !odbc) continue;
        if (opened != c.value) {
            // The sample with record 77's Name replaced, analysed and opened.
            std::istringstream lines(
                ReadFile(qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv"));
            std::string table, line;
            while (std::getline(lines, line)) {
                if (line.rfind("77,", 0) == 0) {
                    std::string quoted;
                    for (char ch : c.value) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
                    line = "77,\"" + quoted + "\"" + line.substr(line.find(',', 3));
                }
                table += line + "\n";
            }
            const std::filesystem::path source = scratch / "long_source.csv";
            std::ofstream(source, std::ios::binary) << table;
            std::string error;
            doc = qrtest::OpenAnalysedTable(source, error);
            ASSERT_NE(doc, nullptr) << error;
            frame = QrFindDeviationFrame(*doc);
            ASSERT_NE(frame, nullptr);
            opened = c.value;
        }
        const std::filesystem::path file = scratch / (c.code == 10 ? "source.db" : c.file);
        const std::string earlier = "the user's earlier file\r\n";
        if (!c.whole) std::ofstream(file, std::ios::binary) << earlier;
        sink.Clear();
        const std::string name = c.code == 10 ? "" : file.string();
        Print([&](CQrNewResultsPrintDlg& d) { Choose(d, c.code, name); }, c.code == 4 ? "" : name);
        if (!c.whole) {
            ASSERT_EQ(1u, Told().size());
            const std::string message = Told()[0].text;
            EXPECT_NE(std::string::npos, message.find("field Name in record 77")) << message;
            EXPECT_NE(std::string::npos, message.find("32768")) << message;
            EXPECT_EQ(earlier, ReadFile(file)) << "the earlier file keeps its bytes";
            continue;
        }
        EXPECT_TRUE(Told().empty()) << Told().front().text;
        std::vector<std::string> read;  // the value of record 77's Name wherever the output holds it
        if (c.code == 4) {
            read = SqliteColumn(
                file, "SELECT DV_Value FROM [QR Devation Values] WHERE F_ID = 2 AND RecordNum = 77");
        } else if (c.code == 10) {
            read = SqliteColumn(file, "SELECT DISTINCT Name FROM QR_Deviations WHERE RecordNum = 77");
        } else {
            if (c.code != 7) {
                QR_SKIP_WITHOUT_OPENPYXL();
            }
            const std::vector<std::vector<std::string>> rows =
                c.code == 7 ? CsvRowsByPython(file) : WorkbookRowsByPython(file);
            ASSERT_FALSE(rows.empty());
            const auto name = std::find(rows[0].begin(), rows[0].end(), "Name") - rows[0].begin();
            for (const auto& row : rows)
                if (!row.empty() && row[0] == "77" && static_cast<size_t>(name) < row.size())
                    read.push_back(row[static_cast<size_t>(name)]);
        }
        ASSERT_FALSE(read.empty()) << "record 77 is listed";
        for (const std::string& value : read)
            EXPECT_TRUE(value == c.value)
                << value.size()
                << " bytes read back: " << (value.size() < 100 ? ::testing::PrintToString(value) : "");
    }
}

// "Table of an ODBC Data Source" as the user meets it: the data-source box opens for real, the user clicks
// its first source and OK, and the table is written; opening the box raises no toolkit complaint of a
// control given less room than it needs (GTK's "size >= 0" of a scroll bar).
TEST_F(NewResultsPrintWindow, TheDataSourceBoxOpensWithoutAToolkitComplaint) {
    const char* driver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
    if (!std::filesystem::exists(driver)) GTEST_SKIP() << "the SQLite3 ODBC driver is not installed";
    const std::filesystem::path file = scratch / "chosen.db";
    const std::filesystem::path ini = scratch / "odbc.ini";
    std::ofstream(ini) << "[chosen]\nDriver=" << driver << "\nDatabase=" << file.string() << "\n";
    const char* const saved = std::getenv("ODBCINI");
    const std::string savedIni = saved ? saved : "";
    setenv("ODBCINI", ini.c_str(), 1);
    const std::vector<std::string>& logged = qrtest::GtkLogRecorder::Get().AllMessages();
    const size_t before = logged.size();
    std::string title;
    wxTimer click;
    Print([&](CQrNewResultsPrintDlg& d) {
        Choose(d, QrTargetOdbcTable, "");
        qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* box) {
            title = box->GetTitle().utf8_string();
            click.Bind(wxEVT_TIMER, [box](wxTimerEvent&) {
                if (auto* ok = box->FindWindow(wxID_OK)) ClickAt(CentreOnScreen(ok));
            });
            click.StartOnce(600);
            return static_cast<int>(wxID_NONE);  // shown for real
        });
    });
    qrtest::ModalDialogAnswers::Get().DropAnswers();
    if (saved)
        setenv("ODBCINI", savedIni.c_str(), 1);
    else
        unsetenv("ODBCINI");
    EXPECT_EQ("Data Sources", title);
    EXPECT_TRUE(Told().empty()) << Told().front().text;
    int complaints = 0;
    for (size_t i = before; i < logged.size(); ++i)
        complaints += logged[i].find("size >= 0") != std::string::npos;
    EXPECT_EQ(0, complaints);
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "SELECT count(*) FROM QR_Deviations", -1, &stmt, nullptr));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(stmt));
    EXPECT_GT(sqlite3_column_int(stmt, 0), 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// The question a Cancel click opens during a print ("Cancelling Printing", three radio buttons) is laid out
// in the program's font before GTK first sizes it: opening it raises no toolkit complaint of a control
// given less room than it needs.
TEST_F(NewResultsPrintWindow, TheCancelQuestionOpensWithEveryChoiceGivenItsRoom) {
    const std::vector<std::string>& logged = qrtest::GtkLogRecorder::Get().AllMessages();
    const size_t before = logged.size();
    // The print's box, shown at once, asks over itself.
    struct ShownBox : CQrRulesPrnPercentDlg {
        ShownBox() : CQrRulesPrnPercentDlg(10, 2, true) {}
    } model;
    qrtest::PumpEvents(20);
    wxSize shown[3];
    QrConfirmPrintCancel(model.GetWindow(), model, [&](CQrPrintingCanceledDialog& dialog) {
        // The dialog opens for real; a moment later it is answered with OK (Continue Printing).
        qrtest::ModalDialogAnswers::Get().Queue([](wxDialog*) { return static_cast<int>(wxID_NONE); });
        wxTimer close;
        close.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (int i = 0; i < 3; ++i) shown[i] = dialog.Choice(i)->GetSize();
            dialog.EndModal(wxID_OK);
        });
        close.StartOnce(600);
        return dialog.ShowModal();
    });
    for (size_t i = before; i < logged.size(); ++i)
        EXPECT_EQ(std::string::npos, logged[i].find("size >= 0")) << logged[i];
    for (const wxSize& size : shown) EXPECT_GT(size.x, 0);
    EXPECT_TRUE(model.StepItem(1)) << "Continue Printing goes on";
}

// The rows of the tables of a SQLite file (all when `table` is empty), each cell with its storage type,
// table after table in name order.
std::string DumpTables(const std::filesystem::path& file, const std::string& table = {}) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open " + file.string();
    }
    const auto rows = [db](const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return std::vector<std::vector<std::string>>{{sqlite3_errmsg(db)}};
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = sqlite3_column_blob(stmt, i);
                row.push_back(std::to_string(sqlite3_column_type(stmt, i)) + ":" +
                              std::string(text ? static_cast<const char*>(text) : "",
                                          static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return out;
    };
    std::string dump;
    for (const auto& name : rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        if (!table.empty() && name[0] != "3:" + table) continue;
        dump += "== " + name[0] + "\n";
        for (const auto& row : rows("SELECT * FROM \"" + name[0].substr(2) + "\" ORDER BY rowid")) {
            for (const std::string& cell : row) dump += cell + "|";
            dump += "\n";
        }
    }
    sqlite3_close(db);
    return dump;
}

// A database export of 10^5 deviations cancelled late leaves the earlier database's tables row for row
// as they were, and nothing beside the file; going on completes the table. A table of a data source (a
// SQLite file through its ODBC driver) and the results database (through the table server) both ask "Do
// you really want to cancel the current process?", answered with the pointer well after the export would
// have ended; until the answer the database keeps its bytes, and a cancelled results database keeps them
// after it too.
TEST_F(NewResultsPrintWindow, ACancelledDatabaseExportLeavesTheEarlierTablesAsTheyWere) {
    const bool odbc = std::filesystem::exists("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
    // The results database writes a row per field of each deviation through the table server: a fifth of
    // the deviations keeps its export long enough to be cancelled, and the test short.
    struct Case {
        int code;
        bool cancel;
        int deviations;  // the summary grown to this many
    } cases[] = {{4, true, 20000}, {4, false, 20000}, {8, true, 100000}, {8, false, 100000}};
    std::filesystem::path database;
    QrServiceValueScope<QrOdbcSourceChooser> chooser(
        QrOutputServices::Of(qrtest::Services()).odbcExportSource,
        [&] { return std::string("DRIVER={SQLite3};Database=") + database.string(); });
    const auto exportTo = [&](int code, const std::filesystem::path& file, bool firstThree) {
        database = file;
        const std::string name = code == 8 ? (file.parent_path() / "list.mdb").string() : file.string();
        Print([&](CQrNewResultsPrintDlg& d) {
            Choose(d, code, name);
            if (!firstThree) return;
            Radio(d, kQrPrnRules);
            dynamic_cast<wxTextCtrl*>(d.FindWindow(kQrPrnFrom))->ChangeValue("1");
            dynamic_cast<wxTextCtrl*>(d.FindWindow(kQrPrnTo))->ChangeValue("3");
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code == 8 ? "data source" : "results database") +
                     (c.cancel ? " cancelled" : " went on"));
        if (c.code == 8 && !odbc) continue;
        const std::string table = c.code == 8 ? "QR_Deviations" : "QR Deviations";
        const std::filesystem::path folder =
            scratch.path() / ("db-" + std::to_string(c.code) + (c.cancel ? "-cancel" : "-on"));
        std::filesystem::create_directory(folder);
        const std::filesystem::path file = folder / "earlier.db";
        // The earlier database: the first three deviations' table and a table of the user's own.
        exportTo(c.code, file, true);
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &db));
            EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('kept')",
                                              nullptr, nullptr, nullptr));
            sqlite3_close(db);
        }
        const std::string before = DumpTables(file);
        const std::string beforeBytes = ReadFile(file);
        ASSERT_NE(std::string::npos, before.find("== 3:" + table + "\n1:")) << before;

        GrowSummary(Summary(), std::max(c.deviations, Summary().GetSize()));
        // The whole export into a database of its own, and the time it takes.
        const std::filesystem::path whole = folder / "whole" / "whole.db";
        std::filesystem::create_directory(whole.parent_path());
        const auto started = std::chrono::steady_clock::now();
        exportTo(c.code, whole, false);
        const auto writing = std::chrono::steady_clock::now() - started;
        sink.Clear();

        WxMessageSink real;
        ScopedMessageSink realBoxes(real);
        bool keptWhileOpen = false;
        std::string question;
        LateUser user(c.cancel, std::max<std::chrono::steady_clock::duration>(2 * writing, std::chrono::seconds(1)),
                      [&] { keptWhileOpen = ReadFile(file) == beforeBytes; });
        database = file;
        Print([&](CQrNewResultsPrintDlg& d) {
            Choose(d, c.code, c.code == 8 ? (folder / "list.mdb").string() : file.string());
            qrtest::ModalDialogAnswers::Get().Queue([&question](wxDialog* dialog) {
                if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) question = box->GetMessage().utf8_string();
                return static_cast<int>(wxID_NONE);
            });
            user.Start();
        });
        user.Stop();
        qrtest::ModalDialogAnswers::Get().DropAnswers();
        ASSERT_TRUE(user.cancelClicked);
        ASSERT_TRUE(user.answered) << "the question did not open";
        EXPECT_EQ("Do you really want to cancel the current process?", question);
        // A data source's transaction may put its pages into the file before it commits (its journal
        // restores them); the results database is written into a copy beside it.
        if (c.code == 4) {
            EXPECT_TRUE(keptWhileOpen) << "the export changed the database while the question was open";
        }
        EXPECT_EQ(nullptr, ShownProgressCancel());
        EXPECT_TRUE(frame->IsEnabled());
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path() != whole.parent_path()) names.push_back(entry.path().filename().string());
        EXPECT_EQ(std::vector<std::string>{"earlier.db"}, names) << "nothing is left beside the database";
        if (c.cancel) {
            EXPECT_EQ(before, DumpTables(file));
            if (c.code == 4) {
                EXPECT_TRUE(beforeBytes == ReadFile(file)) << "the database file's bytes changed";
            }
        } else {
            EXPECT_EQ(DumpTables(whole, table), DumpTables(file, table));
            EXPECT_GT(DumpTables(whole, table).size(), before.size());
            EXPECT_EQ("== 3:notes\n3:kept|\n", DumpTables(file, "notes"));
        }
    }
}

// The window answers while every kind of list is written: a timer of the window's thread fires while
// the worker writes the rows, and while the file is made (the partial file exists beside the user's name:
// the text written, the workbook assembled from its rows, which the worker does, not the window's thread).
TEST_F(NewResultsPrintWindow, TheWindowAnswersWhileEveryKindOfListIsWritten) {
    GrowSummary(Summary(), 100000);
    for (const char* name : {"answer.txt", "answer.csv", "answer.xlsx"}) {
        SCOPED_TRACE(name);
        const bool workbook = std::string(name).ends_with(".xlsx");
        const std::filesystem::path folder = scratch.path() / (std::string("answers-") + name);
        std::filesystem::create_directory(folder);
        int whileRows = 0, whileFileMade = 0;
        wxTimer tick;
        tick.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            CQrExptPercentDialog* box = CQrExptPercentDialog::Current();
            if (!box) return;
            bool partial = false;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                partial = partial || entry.path().extension() == ".part";
            if (partial) ++whileFileMade;
            // The workbook's file is made only after its rows; a text list grows with them.
            if (box->GetPercent() > 0 && box->GetPercent() < 99 && (workbook ? !partial : partial))
                ++whileRows;
        });
        Print([&](CQrNewResultsPrintDlg& d) {
            Choose(d, workbook ? 9 : std::string(name).ends_with(".csv") ? 7 : 6, (folder / name).string());
            tick.Start(10);
        });
        tick.Stop();
        EXPECT_TRUE(std::filesystem::exists(folder / name));
        EXPECT_GT(whileRows, 0);
        EXPECT_GT(whileFileMade, 0);
    }
}

// A list of 10^5 deviations runs on a worker under the "Writing File" box while the windows are
// disabled; Cancel there (confirmed with Yes) stops it, shows nothing more and leaves no file behind, for
// the text lists and the workbook alike.
TEST_F(NewResultsPrintWindow, CancelInTheExportBoxStopsALongListAndLeavesNoFile) {
    GrowSummary(Summary(), 100000);

    struct Case {
        int code;
        const char* name;
    } cases[] = {{6, "big.txt"}, {7, "big.csv"}, {9, "big.xlsx"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = scratch.path() / (std::string("out-") + c.name);
        std::filesystem::create_directory(folder);
        const std::filesystem::path file = folder / c.name;
        sink.Clear();
        sink.QueueAnswers({IDYES});
        bool seenBox = false, windowsDisabled = false;
        std::string step;
        wxTimer clicker;
        clicker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            CQrExptPercentDialog* box = CQrExptPercentDialog::Current();
            if (!box || seenBox || !box->GetWindow()->IsShown()) return;
            seenBox = true;
            step = box->GetStepText();
            windowsDisabled = !frame->IsEnabled();
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(box->CancelButton());
            box->CancelButton()->GetEventHandler()->ProcessEvent(click);
        });
        Print([&](CQrNewResultsPrintDlg& d) {
            Choose(d, c.code, file.string());
            clicker.Start(20);
        });
        clicker.Stop();
        ASSERT_TRUE(seenBox);
        EXPECT_EQ("Writing File", step);
        EXPECT_TRUE(windowsDisabled);
        EXPECT_EQ(nullptr, CQrExptPercentDialog::Current());
        EXPECT_TRUE(frame->IsEnabled());
        ASSERT_EQ(1u, Told().size());
        EXPECT_EQ("Do you really want to cancel the current process?", Told()[0].text);
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << std::filesystem::directory_iterator(folder)->path();
    }
}

// "Table of an ODBC Data Source" asks for no file: after OK the user picks the data source, and the
// chosen range of deviations becomes the table's rows.
TEST_F(NewResultsPrintWindow, TheDataSourceDestinationWritesTheChosenRange) {
    const char* driver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
    if (!std::filesystem::exists(driver)) GTEST_SKIP() << "the SQLite3 ODBC driver is not installed";
    ASSERT_GT(Summary().GetShownCount(), 3);
    const std::filesystem::path file = scratch / "range.db";
    int chosen = 0;
    std::optional<QrServiceValueScope<QrOdbcSourceChooser>> chooser;
    chooser.emplace(QrOutputServices::Of(qrtest::Services()).odbcExportSource, [&] {
        ++chosen;
        return std::string("DRIVER={SQLite3};Database=") + file.string();
    });
    bool fileFieldsShown = true, okEnabled = false;
    Print([&](CQrNewResultsPrintDlg& d) {
        d.TargetChoice()->SetSelection(9);
        d.OnTargetChanged();
        fileFieldsShown = d.FileNameEdit()->IsShown();
        okEnabled = d.FindWindow(wxID_OK)->IsEnabled();
        Radio(d, kQrPrnRules);
        dynamic_cast<wxTextCtrl*>(d.FindWindow(kQrPrnFrom))->ChangeValue("2");
        dynamic_cast<wxTextCtrl*>(d.FindWindow(kQrPrnTo))->ChangeValue("3");
    });
    chooser.reset();
    EXPECT_FALSE(fileFieldsShown);
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(1, chosen);
    EXPECT_TRUE(Told().empty()) << Told().front().text;

    std::vector<uint32_t> expected;
    for (int p = 1; p < 3; ++p)
        if (Summary().GetAtIndex(p).GetFirstRuleNumber() >= 0)
            expected.push_back(Summary().GetAtIndex(p).recordNumber);
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &db));
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "SELECT RecordNum FROM QR_Deviations ORDER BY rowid", -1,
                                            &stmt, nullptr));
    std::vector<uint32_t> stored;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        stored.push_back(static_cast<uint32_t>(sqlite3_column_int64(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_EQ(expected, stored);
}

}  // namespace
