// File > Print in the Overview window: the dialog as it shows (with a screenshot), "All" to an RTF file with
// a heading that looks like RTF, and the printed form with each field's bar graph under its block (a PDF
// read back with pdftotext and pdftoppm).
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "app/input_commands.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/input_view.h"
#include "common/environment.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/richtext_rtf.h"
#include "common/services.h"
#include "common/ui/commands.h"
#include "common/ui/screenshots.h"
#include "input/input_result.h"
#include "output/output_services.h"
#include "tests/support/modal_hook.h"
#include "output/ui/printer_pages.h"
#include "reports/ui/overview_frame.h"
#include "reports/ui/overview_print.h"
#include "tests/support/gui_pump.h"
#include "tests/support/shared_services.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

using qrtest::ReadFile;
using qrtest::Shell;

// How often "k)" stands in the text, not as the end of a longer number.
size_t CountLabel(const std::string& text, int k) {
    const std::string label = std::to_string(k) + ")";
    size_t n = 0;
    // A digit just before the match means a longer number: in "1) 11)" with k = 1 the match at 0
    // counts and the one at 4 does not. The test for position 0 comes first because nothing stands
    // before it.
    for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1))
        if (at == 0 || !std::isdigit(static_cast<unsigned char>(text[at - 1]))) ++n;
    return n;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search restarts one character on, so overlapping occurrences count too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The PDF replay, keeping the journal it wrote.
class KeepingPdfReplay : public QrPageReplay {
public:
    // The kept journal is held by reference and must outlive this object.
    KeepingPdfReplay(std::string path, QrPageJournal& kept) : m_pdf(std::move(path)), m_kept(kept) {}
    QrReplayResult Replay(const QrPageJournal& journal) override {
        // Copied before the replay, so the journal is there to inspect even when writing the PDF
        // fails.
        m_kept = journal;
        return m_pdf.Replay(journal);
    }

private:
    QrPdfReplay m_pdf;
    QrPageJournal& m_kept;
};

// Each test gets its own document, made by the driver from a small generated table, opened in the
// running application and shown in the Overview through the input window's command. Tests then
// print through Print, which answers the modal dialog from a queue.
class OverviewPrintWindow : public ::testing::Test {
protected:
    OverviewPrintWindow() : m_sinkScope(sink) {}

    void SetUp() override {
        // Documents and queued dialog answers left from an earlier test would otherwise mix with
        // this one's.
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
        qrtest::ModalDialogAnswers::Get().Clear();
        // 60 records: Colour 3 classes, Shape 2, Grade 4, Same one value (no part in the Overview).
        const std::filesystem::path table = scratch.path() / "things.csv";
        {
            // The inner block closes the stream, so the rows are on disk before the driver reads
            // the table.
            std::ofstream out(table);
            out << "Colour,Shape,Grade,Same\n";
            const char* colours[] = {"red", "blue", "green"};
            // The remainders spread the classes evenly: 20 records for each colour, 30 for each
            // shape, 15 for each grade. Record 5 becomes "green,round,g1,k".
            for (int r = 0; r < 60; ++r)
                out << colours[r % 3] << "," << (r % 2 ? "round" : "square") << ",g" << r % 4 << ",k\n";
        }
        QrDriverOptions options;
        options.saveDocument = (scratch.path() / "doc.qnl").string();
        options.thresholds[QrThreshold::MinCases] = 3;
        const QrDriverResult result = QrRunDriver(table.string(), nullptr, options);
        // Stands before the exit code check, so the application's profile is in force even when
        // that assertion ends SetUp.
        QrEnvironment::Process().profile.Set(&QrApp()->GetProfile());
        ASSERT_EQ(result.exitCode, 0) << result.error;
        doc = QrApp()->OpenDocumentFile(options.saveDocument);
        ASSERT_NE(doc, nullptr);
        qrtest::PumpEvents(50);
        auto* input = wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView);
        ASSERT_NE(input, nullptr);
        wxCommandEvent overview(wxEVT_MENU, qrcmd::WxId(qrinput::kOverview));
        // The events are pumped after the command so that the new window is complete before it is
        // looked up.
        input->ProcessEvent(overview);
        qrtest::PumpEvents(50);
        frame = QrFindOverviewFrame(*doc);
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override {
        // The factory refers to local variables of the test body, which are gone by now, so it is
        // removed before anything else happens.
        replay.reset();
        qrtest::ModalDialogAnswers::Get().Clear();
        // TearDown also runs after a failed SetUp, when doc may still be null. Clearing the
        // modified flag lets the document close without a question about saving.
        if (doc) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }

    // File > Print in the frame with the dialog answered by `answer`.
    void Print(std::function<void(CQrTrendRptPrintDlg&)> answer) {
        // Queued before the command is sent, because the modal dialog appears and is answered
        // inside the command's handling.
        qrtest::ModalDialogAnswers::Get().Queue([answer](wxDialog* dialog) {
            auto* print = dynamic_cast<CQrTrendRptPrintDlg*>(dialog);
            // Another kind of dialog is cancelled and `answer` is not called, so a test that must
            // know its checks ran needs a flag of its own.
            if (!print) return static_cast<int>(wxID_CANCEL);
            answer(*print);
            // No button is pressed, so OnOK is called directly before wxID_OK is returned as the
            // dialog's result.
            print->OnOK();
            return static_cast<int>(wxID_OK);
        });
        wxUpdateUIEvent update(qrcmd::WxId(qrcmd::kFilePrint));
        frame->ProcessWindowEvent(update);
        // The menu item must be enabled; a failure is recorded, but the print command is still
        // sent.
        EXPECT_TRUE(update.GetEnabled());
        wxCommandEvent print(wxEVT_MENU, qrcmd::WxId(qrcmd::kFilePrint));
        frame->ProcessWindowEvent(print);
        qrtest::PumpEvents(50);
    }
    // Chooses the target of this text and types the file name.
    static void Choose(CQrTrendRptPrintDlg& dialog, const std::string& target, const std::string& file) {
        wxChoice* choice = dialog.TargetChoice();
        // The text has to match a whole entry; an unknown one gives wxNOT_FOUND and leaves nothing
        // selected.
        choice->SetSelection(choice->FindString(wxString::FromUTF8(target)));
        dialog.FileNameEdit()->ChangeValue(wxString::FromUTF8(file));
        // SetSelection and ChangeValue send no events, so the handler is called by hand once both
        // values are in place.
        dialog.OnTargetChanged();
    }
    std::vector<std::string> FieldNames() {
        std::vector<std::string> names;
        // Names come in the index pane's current sort order, so the first is the field at the top
        // of its list.
        for (int field : frame->GetIndexPane()->Model().Sorter().Items())
            names.push_back(frame->Source().GetFieldName(field));
        return names;
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    CQrDocument* doc = nullptr;
    CQrTrendRptSplitFrame* frame = nullptr;
    // Empty unless a test installs a factory, so the other tests leave the printer alone.
    std::optional<QrServiceValueScope<QrPrinterReplayFactory>> replay;  // the printer's pages go there

private:
    ScopedMessageSink m_sinkScope;
};

TEST_F(OverviewPrintWindow, DialogOffersScreenAllHeadingChartsAndFiveTargets) {
    // The checks sit in a callback; without this flag the test could pass over them when the
    // dialog never appears.
    bool seen = false;
    const std::filesystem::path path = scratch.path() / "screen.txt";
    Print([&seen, &path](CQrTrendRptPrintDlg& dialog) {
        seen = true;
        auto* screen = dynamic_cast<wxRadioButton*>(dialog.FindWindow(kQrPrnScreen));
        auto* all = dynamic_cast<wxRadioButton*>(dialog.FindWindow(kQrPrnAll));
        auto* charts = dynamic_cast<wxCheckBox*>(dialog.FindWindow(kQrPrnCharts));
        // An assertion here leaves only the callback, and Print goes on to confirm the dialog.
        ASSERT_TRUE(screen && all && charts);
        EXPECT_EQ(screen->GetLabel(), "&Current screen");
        EXPECT_TRUE(screen->IsShown());
        EXPECT_TRUE(all->GetValue());
        EXPECT_EQ(dynamic_cast<wxStaticBox*>(screen->GetParent())->GetLabel(), " Print/Export range  ");
        EXPECT_TRUE(charts->IsShown());
        EXPECT_TRUE(charts->GetValue());
        // These controls exist in the dialog but must stay hidden for the Overview, so each is
        // found by its id and tested for visibility.
        for (int hidden : {kQrPrnRules, kQrPrnFrom, kQrPrnTo, kQrPrnBasicRules, kQrPrnNewPage,
                           kQrPrnIntroduction, kQrPrnFieldIndex})
            EXPECT_FALSE(dialog.FindWindow(hidden)->IsShown()) << hidden;
        std::vector<std::string> targets;
        for (const wxString& text : dialog.TargetChoice()->GetStrings())
            targets.push_back(text.utf8_string());
        // The order and the trailing space of "Printer " are part of the expectation; Choose looks
        // entries up by these texts.
        EXPECT_EQ(targets, (std::vector<std::string>{"Printer ", "ASCII Text File", "RTF File",
                                                     "SQLite database (.sqlite)", "SQLite database (.db)"}));
        EXPECT_EQ(dialog.TargetChoice()->GetSelection(), 0);

        // A picture of the dialog for review.
        dialog.Show();
        // Time for the dialog to be painted, since the picture is taken from what is on show.
        qrtest::PumpEvents(100);
        QrSavePicture(QrWindowPicture(&dialog), "screenshots/overview_print_dialog.png");
        dialog.Hide();
        // Cancel-free answer: the current screen to a text file.
        screen->SetValue(true);
        Choose(dialog, "ASCII Text File", path.string());
    });
    ASSERT_TRUE(seen);
    const std::string text = ReadFile(path);
    // Only the field at the index pane's position (the first).
    const std::vector<std::string> names = FieldNames();
    // "Same" has one value and takes no part, which leaves three fields. The count must hold
    // before names[1] is read.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_NE(text.find("Field Name: " + names[0]), std::string::npos) << text;
    EXPECT_EQ(text.find("Field Name: " + names[1]), std::string::npos) << text;
    // The dialog writes nothing into the context's output settings.
    EXPECT_TRUE(sink.Boxes().empty());
}

TEST_F(OverviewPrintWindow, AllToAnRtfFileIsOneDocumentWithTheHeadingAsText) {
    const std::string path = (scratch.path() / "overview.rtf").string();
    // Written unescaped, the first brace would close the RTF group early and the rest would be
    // read as a new group with a page break.
    const std::string heading = "}{\\page";
    // Kept for comparison: the path typed in the dialog must not end up in the document's own
    // output setting.
    const std::string outputBefore = doc->Core().GetContext().GetSecondOutputFile();
    Print([&](CQrTrendRptPrintDlg& dialog) {
        dynamic_cast<wxTextCtrl*>(dialog.FindWindow(kQrPrnHeading))->ChangeValue(heading);
        Choose(dialog, "RTF File", path);
    });
    const std::string rtf = ReadFile(path);
    ASSERT_FALSE(rtf.empty());
    // One header and one closing sequence show that the fields were not written as several
    // documents strung together.
    EXPECT_EQ(Count(rtf, "{\\rtf1"), 1u);
    EXPECT_EQ(Count(rtf, "\\par }"), 1u);
    // Reading the file back proves the escaping: the heading must return as the same characters,
    // not act as commands.
    const ReportTextContent content = RtfSubsetReader::Parse(rtf);
    EXPECT_NE(content.text.find(heading), std::string::npos) << content.text;
    for (const std::string& name : FieldNames())
        EXPECT_NE(content.text.find("Field Name: " + name), std::string::npos) << name;
    EXPECT_EQ(doc->Core().GetContext().GetSecondOutputFile(), outputBefore);
    EXPECT_TRUE(sink.Boxes().empty());
}

// The results-database entry writes the Overview's two tables and its query through the table server.
TEST_F(OverviewPrintWindow, TheSqliteEntryWritesTheTrendTablesAndTheirView) {
    const std::filesystem::path file = scratch.path() / "overview.sqlite";
    Print([&](CQrTrendRptPrintDlg& dialog) { Choose(dialog, "SQLite database (.sqlite)", file.string()); });
    // The last message box explains a missing file; back() is read only when there is one.
    ASSERT_TRUE(std::filesystem::exists(file)) << (sink.Boxes().empty() ? "" : sink.Boxes().back().text);
    auto rows = [&](const std::string& sql) { return qrtest::SqliteColumn(file, sql); };
    const std::vector<std::string> fields = rows("SELECT count(*) FROM [QR Trend Fields]");
    ASSERT_EQ(fields.size(), 1u);
    // One row for each participating field, so "3" here; the query results are compared as text.
    EXPECT_EQ(fields[0], std::to_string(FieldNames().size()));
    const std::vector<std::string> classes = rows("SELECT count(*) FROM [QR Trends]");
    ASSERT_EQ(classes.size(), 1u);
    // The query must return as many rows as the class table, neither dropping nor repeating any.
    EXPECT_EQ(rows("SELECT count(*) FROM [QRQ Overview]"), classes);
    // Without this, an empty table and an empty query would agree.
    EXPECT_NE(classes[0], "0");
}

TEST_F(OverviewPrintWindow, PrintedGraphsStandUnderTheirBlocksWithBarsNumberedAcrossFields) {
    if (Shell("command -v pdftotext pdftoppm").empty()) GTEST_SKIP() << "poppler-utils not installed";
    const std::string pdf = (scratch.path() / "overview.pdf").string();
    QrPageJournal journal;
    // Installed before printing. The lambda holds pdf and journal by reference, so both are
    // declared ahead of it and last through the print.
    replay.emplace(QrOutputServices::Of(qrtest::Services()).printerReplay,
                   [&] { return std::make_unique<KeepingPdfReplay>(pdf, journal); });
    // The dialog is left as it opens: the printer as target, all fields, graphs on.
    Print([](CQrTrendRptPrintDlg&) {});
    ASSERT_TRUE(std::filesystem::exists(pdf));

    // 3 + 2 + 4 classes: the labels 1) to 9) each stand once in a class line and once under a bar.
    const std::string text = Shell("pdftotext -layout '" + pdf + "' -");
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(CountLabel(text, k), 2u) << k << ")\n" << text;
    // 3 + 2 + 4 makes 9, so a label 10) would mean that the numbering ran on too far.
    EXPECT_EQ(CountLabel(text, 10), 0u);

    int figures = 0;
    for (size_t page = 0; page < journal.pages.size(); ++page) {
        const QrJournalPage& content = journal.pages[page];
        if (content.figures.empty()) continue;
        const std::string prefix = (scratch.path() / ("page" + std::to_string(page + 1))).string();
        const std::string number = std::to_string(page + 1);
        // pdftoppm counts pages from 1, hence page + 1. With -singlefile the output is exactly the
        // prefix plus ".pgm", without a page number added.
        Shell("pdftoppm -r 100 -gray -f " + number + " -l " + number + " -singlefile '" + pdf + "' '" +
              prefix + "'");
        std::ifstream in(prefix + ".pgm", std::ios::binary);
        std::string magic;
        int width = 0, height = 0, max = 0;
        in >> magic >> width >> height >> max;
        // Skips the single whitespace character between the header and the pixels; left in, it
        // would shift every pixel by one.
        in.get();
        // Widened before the multiplication so that the product is computed as size_t. The image
        // has one byte for each pixel.
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * height);
        in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
        // A missing or unreadable file leaves magic empty and the sizes 0, so it fails here before
        // any pixel is used.
        ASSERT_EQ(magic, "P5");
        for (const QrJournalFigure& figure : content.figures) {
            ++figures;
            // Below the block: the figure starts under every text line above it.
            int lastText = -1;
            for (const QrJournalRun& run : content.runs)
                if (run.y < figure.slot.top) lastText = std::max(lastText, run.y);
            EXPECT_GT(figure.slot.top, lastText);
            // Hatched bars and axes darken the slot (1 pixel = a hundredth of an inch at 100 dpi).
            int dark = 0;
            // Slots are measured from the margins while the image starts at the paper's corner: a
            // margin of 100 and a slot top of 50 begin at row 150. The height and width limits
            // keep the index inside the buffer.
            for (int y = journal.paper.marginTop + figure.slot.top;
                 y < journal.paper.marginTop + figure.slot.bottom && y < height; ++y)
                for (int x = journal.paper.marginLeft + figure.slot.left;
                     x < journal.paper.marginLeft + figure.slot.right && x < width; ++x)
                    dark += pixels[static_cast<size_t>(y) * width + x] < 230 ? 1 : 0;
            // Grey runs from 0 for black to 255 for white; values under 230 count as dark, and
            // more than 200 such pixels are required, so an empty slot fails.
            EXPECT_GT(dark, 200) << "page " << number;
        }
        if (page == 0) {
            // The folder must exist before pdftoppm writes into it.
            std::filesystem::create_directories("screenshots");
            Shell("pdftoppm -r 60 -png -f 1 -l 1 -singlefile '" + pdf +
                  "' screenshots/overview_printed_page1");
        }
    }
    // One graph for each of the three participating fields, counted over all pages.
    EXPECT_EQ(figures, 3);
    EXPECT_TRUE(sink.Boxes().empty());
}

}  // namespace
