// File > Print of the sample's rule report to "SQLite database (.sqlite)": the table server writes every
// table and view of the results database, and its one-condition view lists the rules of the report.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include <filesystem>

#include "tests/support/analysed_sample.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "common/message_sink.h"
#include "common/ui/commands.h"
#include "engine/algorythm.h"
#include "laws/law_container.h"
#include "tests/support/modal_hook.h"
#include "output/ui/rules_print_dlg.h"
#include "tests/support/gui_pump.h"
#include "tests/support/test_support.h"

namespace {

using qrtest::SqliteColumn;

// SetUp opens the sample with its analysis done, so a test can print at once and compare the
// exported file with the rules held in the document. The message sink is installed before that and
// lasts until after TearDown has closed the document. It is declared before its scope object, so
// the scope ends first and never refers to a destroyed sink.
class DatabaseExportWindow : public ::testing::Test {
protected:
    DatabaseExportWindow() : m_sinkScope(sink) {}
    void SetUp() override {
        std::string error;
        doc = qrtest::OpenAnalysedSample(scratch.path(), error);
        ASSERT_NE(doc, nullptr) << error;
        qrtest::ModalDialogAnswers::Get().Clear();
    }
    void TearDown() override {
        qrtest::ModalDialogAnswers::Get().Clear();
        if (doc) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    CQrDocument* doc = nullptr;

private:
    ScopedMessageSink m_sinkScope;
};

TEST_F(DatabaseExportWindow, FilePrintToTheSqliteEntryWritesTablesAndViews) {
    const std::filesystem::path file = scratch.path() / "sample.sqlite";
    qrtest::ModalDialogAnswers::Get().Queue([&file](wxDialog* dialog) {
        auto* print = dynamic_cast<CQrRulesPrintDlg*>(dialog);
        // Any other dialog is cancelled; then no file is written and the existence check below
        // fails.
        if (!print) return static_cast<int>(wxID_CANCEL);
        wxChoice* target = print->TargetChoice();
        const int entry = target->FindString("SQLite database (.sqlite)");
        EXPECT_NE(entry, wxNOT_FOUND);
        target->SetSelection(entry);
        // Selecting an entry from code sends no event, so the dialog is told of the new target by
        // hand, before the file name is filled in.
        print->OnTargetChanged();
        dynamic_cast<wxTextCtrl*>(print->FindWindow(kQrPrnFileName))
            ->SetValue(wxString::FromUTF8(file.string()));
        // The hook replaces the modal loop, so the OK handler has to be run here; the returned
        // code alone would not carry the entries over.
        print->OnOK();
        return static_cast<int>(wxID_OK);
    });
    wxCommandEvent command(wxEVT_MENU, qrcmd::WxId(qrcmd::kFilePrint));
    ASSERT_TRUE(doc->ProcessEvent(command));
    qrtest::PumpEvents(50);

    EXPECT_TRUE(sink.Boxes().empty());
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(SqliteColumn(file, "SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name"),
              (std::vector<std::string>{"QR If-Then Rules (one condition in line)",
                                        "QR If-Then Rules (spreadsheet form)", "QRQ Field Values",
                                        "QRQ Formula Rules", "QRQ1"}));
    // Every if-then rule of the run has its lines, with its probability.
    const CQrContainer* rules = doc->Core().GetResults()->GetIfThenContainer();
    ASSERT_TRUE(rules);
    const std::vector<std::string> numbers = SqliteColumn(
        file, "SELECT DISTINCT RuleNum FROM [QR If-Then Rules (one condition in line)] ORDER BY RuleNum");
    EXPECT_EQ(numbers.size(), size_t(rules->GetSize()));
    // The first five rules are enough for the values. RuleNum counts from 1 and GetLaw from 0, so
    // i = 0 compares rule number 1 with law 0. A rule has several lines in this view, and DISTINCT
    // must reduce their probabilities to one.
    for (int i = 0; i < rules->GetSize() && i < 5; ++i) {
        const std::vector<std::string> probability = SqliteColumn(
            file,
            "SELECT DISTINCT Probability FROM [QR If-Then Rules (one condition in line)] WHERE RuleNum = " +
                std::to_string(i + 1));
        ASSERT_EQ(probability.size(), 1u);
        EXPECT_NEAR(std::stod(probability[0]), rules->GetLaw(i)->accLevel, 1e-6);
    }
    EXPECT_FALSE(doc->Core().IsBusy());
}

}  // namespace
