// The file box of the reports' Print dialogs (deviation, filtered, spelling and Overview), typed into with
// real keys in the dialog on the screen and confirmed with Return: a name the chooser would refuse (the data
// file, the open document, another document, each by its own name and through a link named ".txt") keeps
// the dialog open with the reason and every one of those files keeps its bytes; an existing file not picked
// in the chooser is asked about before it is replaced. A destination whose proposed name would be the data
// file (the comma list of staff.csv read by staff.qnl) opens its chooser on a name of the report's own.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/input_commands.h"
#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/input_view.h"
#include "common/message_sink.h"
#include "common/ui/commands.h"
#include "input/output_target.h"
#include "output/output_services.h"
#include "output/printui.h"
#include "output/ui/rules_print_dlg.h"
#include "reports/ui/deviation_report_frame.h"
#include "reports/ui/filtered_report_frame.h"
#include "reports/ui/overview_frame.h"
#include "reports/ui/record_filtering_dlg.h"
#include "reports/ui/spelling_report_frame.h"
#include "tests/support/analysed_sample.h"
#include "tests/support/gui_pump.h"
#include "tests/support/modal_hook.h"
#include "tests/support/test_support.h"
#include "tests/support/window_manager.h"

namespace {

using qrtest::ReadFile;

// The save prompts of the file targets: what each was opened on; each is cancelled.
class ChooserStarts : public CQrPrintUi {
public:
    std::string PromptForSaveFileName(const std::string& startName, const std::string& startPath,
                                      const std::string&, const std::string&) override {
        starts.push_back(startPath.empty() ? startName : startPath);
        return {};
    }
    std::vector<std::string> starts;
};

// The save prompt of the file targets answering one file, as the user picks it there (the chooser itself
// asks about replacing it).
class ChooserPicks : public CQrPrintUi {
public:
    explicit ChooserPicks(std::string picked) : m_picked(std::move(picked)) {}
    std::string PromptForSaveFileName(const std::string&, const std::string&, const std::string&,
                                      const std::string&) override {
        return m_picked;
    }

private:
    std::string m_picked;
};

class ReportFileBox : public ::testing::Test {
protected:
    ReportFileBox() : m_sinkScope(sink) {}

    void SetUp() override {
        std::string error;
        doc = qrtest::OpenAnalysedSample(scratch.path(), error);
        ASSERT_NE(doc, nullptr) << error;
        qrtest::ModalDialogAnswers::Get().Clear();
        data = scratch / "staff.csv";
        document = scratch / "staff.qnl";
        other = scratch / "other.qnl";
        std::ofstream(other) << "another document\n";
        std::filesystem::create_symlink(data, scratch / "data-link.txt");
        std::filesystem::create_symlink(document, scratch / "document-link.txt");
        std::filesystem::create_symlink(other, scratch / "other-link.txt");
        for (const std::filesystem::path& file : {data, document, other}) kept.push_back(ReadFile(file));
    }
    void TearDown() override {
        qrtest::ModalDialogAnswers::Get().Clear();
        if (doc) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }

    // The report windows whose File > Print opens the dialog: the deviation and spelling windows as the
    // document opens with them, the filtered window of a filter issued, the Overview from the Main Window.
    std::vector<std::pair<std::string, wxWindow*>> ReportWindows() {
        std::vector<std::pair<std::string, wxWindow*>> windows;
        windows.emplace_back("deviation", QrFindDeviationFrame(*doc));
        windows.emplace_back("spelling", QrFindSpellingFrame(*doc));
        doc->RecordFiltering([](CQrSelectRecordsDlg& dialog) {
            dialog.EditCell(0, 0, "Department");
            dialog.EditCell(0, 1, "is equal to");
            dialog.EditCell(0, 2, "Sales");
            return true;
        });
        qrtest::PumpEvents(50);
        windows.emplace_back("filtered", QrFindSelectedSetFrame(*doc));
        if (auto* input = wxDynamicCast(doc->FindView(CLASSINFO(CQrInputView)), CQrInputView)) {
            wxCommandEvent overview(wxEVT_MENU, qrcmd::WxId(qrinput::kOverview));
            input->ProcessEvent(overview);
            qrtest::PumpEvents(50);
        }
        windows.emplace_back("Overview", QrFindOverviewFrame(*doc));
        return windows;
    }

    // File > Print in `window`, the dialog shown for real; `act` does what the user does in it, and the
    // dialog is cancelled afterwards when `act` left it open. False when no print dialog showed.
    static bool InPrintDialog(wxWindow* window, const std::function<void(CQrRulesPrintDlg&)>& act) {
        bool shown = false;
        qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
            auto* print = dynamic_cast<CQrRulesPrintDlg*>(dialog);
            if (!print) return static_cast<int>(wxID_CANCEL);
            shown = true;
            dialog->CallAfter([print, &act] {
                qrtest::PumpEvents(300);
                act(*print);
                print->CallAfter([print] {
                    if (print->IsModal()) print->EndModal(wxID_CANCEL);
                });
            });
            return static_cast<int>(wxID_NONE);
        });
        wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(qrcmd::kFilePrint));
        window->GetEventHandler()->ProcessEvent(event);
        qrtest::PumpEvents(100);
        qrtest::ModalDialogAnswers::Get().DropAnswers();
        return shown;
    }

    // Destination `code` chosen (the box holding a name that fits it, so the chooser does not open), then
    // `name` typed over the box's text and Return pressed, as the user does.
    static void TypeAndConfirm(CQrRulesPrintDlg& dialog, int code, const std::string& name) {
        const int index = dialog.Model().IndexOfTarget(code);
        ASSERT_GE(index, 0) << "destination " << code;
        dialog.FileNameEdit()->ChangeValue(
            wxString::FromUTF8("fits." + CQrReportPrintDialogModel::ExtensionOfCode(code)));
        dialog.TargetChoice()->SetSelection(index);
        dialog.OnTargetChanged();
        dialog.Raise();
        dialog.FileNameEdit()->SetFocus();
        qrtest::PumpEvents(200);
        wxUIActionSimulator sim;
        sim.Char('a', wxMOD_CONTROL);
        sim.Text(name.c_str());
        qrtest::PumpEvents(200);
        sim.Char(WXK_RETURN);
        qrtest::PumpEvents(300);
    }

    void ExpectUsersFilesKept(const std::string& trace) {
        const std::filesystem::path files[] = {data, document, other};
        for (size_t i = 0; i < kept.size(); ++i) {
            const std::string now = ReadFile(files[i]);
            EXPECT_TRUE(now == kept[i]) << trace << ": " << files[i] << " changed from " << kept[i].size()
                                        << " to " << now.size() << " bytes";
        }
    }

    qrtest::ScratchDir scratch;
    RecordingMessageSink sink;
    CQrDocument* doc = nullptr;
    std::filesystem::path data, document, other;
    std::vector<std::string> kept;

private:
    ScopedMessageSink m_sinkScope;
};

TEST_F(ReportFileBox, ANameTheChooserRefusesTypedInTheBoxKeepsTheDialogOpenWithTheReason) {
    qrtest::WindowManagerScope manager;
    if (!manager.Running()) GTEST_SKIP() << "openbox missing: the dialog takes no keys without it";
    const std::string folder = scratch.path().string() + "/";
    const struct {
        int code;
        std::string name;
        const char* reason;  // a part of the box's text, or of the note under the box
        bool listsOnly;      // a destination only the deviation lists have
    } cases[] = {
        {QrTargetCommaList, data.string(), "is a file of the data", true},
        {QrTargetText, folder + "data-link.txt", "is a file of the data", false},
        {QrTargetText, folder + "document-link.txt", "is the open document", false},
        {QrTargetText, folder + "other-link.txt", "is a Quarnel document", false},
        {QrTargetText, document.string(), "must end in", false},
        {QrTargetText, other.string(), "must end in", false},
    };
    for (const auto& [report, window] : ReportWindows()) {
        ASSERT_NE(window, nullptr) << report << " window";
        for (const auto& c : cases) {
            const std::string trace = report + ", " + c.name;
            if (c.listsOnly && report == "Overview") continue;
            sink.Clear();
            bool open = false;
            std::string told;
            ASSERT_TRUE(InPrintDialog(window, [&](CQrRulesPrintDlg& dialog) {
                TypeAndConfirm(dialog, c.code, c.name);
                open = dialog.IsModal();
                for (const RecordedMessage& box : sink.Boxes()) told += box.text + "\n";
                if (dialog.FileNameNote()->IsShown()) told += dialog.FileNameNote()->GetLabel().utf8_string();
            })) << trace;
            EXPECT_TRUE(open) << trace << ": the dialog closed";
            EXPECT_NE(told.find(c.reason), std::string::npos) << trace << ": told \"" << told << "\"";
            ExpectUsersFilesKept(trace);
        }
    }
}

// An existing file typed in the box (not picked in the chooser) is asked about: No (the default, as
// Escape) keeps the dialog open and the file's bytes; Yes writes the report there.
TEST_F(ReportFileBox, AnExistingFileTypedInTheBoxIsReplacedOnlyAfterTheQuestion) {
    qrtest::WindowManagerScope manager;
    if (!manager.Running()) GTEST_SKIP() << "openbox missing: the dialog takes no keys without it";
    const std::filesystem::path notes = scratch / "notes.txt";
    for (const auto& [report, window] : ReportWindows()) {
        ASSERT_NE(window, nullptr) << report << " window";
        for (const int answer : {IDNO, IDYES}) {
            const std::string trace = report + (answer == IDYES ? ", Yes" : ", No");
            std::ofstream(notes) << "keep\n";
            sink.Clear();
            sink.QueueAnswers({answer});
            bool open = false;
            ASSERT_TRUE(InPrintDialog(window, [&](CQrRulesPrintDlg& dialog) {
                TypeAndConfirm(dialog, QrTargetText, notes.string());
                open = dialog.IsModal();
            })) << trace;
            qrtest::PumpEvents(200);
            ASSERT_GE(sink.Boxes().size(), 1u) << trace << ": no question";
            EXPECT_NE(sink.Boxes()[0].text.find("\"" + notes.string() + "\" already exists"),
                      std::string::npos)
                << trace << ": " << sink.Boxes()[0].text;
            if (answer == IDNO) {
                EXPECT_TRUE(open) << trace;
                EXPECT_EQ(ReadFile(notes), "keep\n") << trace;
            } else {
                EXPECT_FALSE(open) << trace;
                EXPECT_NE(ReadFile(notes), "keep\n") << trace << ": the report was not written";
            }
            ExpectUsersFilesKept(trace);
        }
    }
}

// An existing file picked in the chooser (which asked about replacing it) is written without a second
// question; another existing name typed over it afterwards is asked about, and No keeps both files' bytes.
TEST_F(ReportFileBox, AnExistingFilePickedInTheChooserIsNotAskedAboutAgain) {
    const std::filesystem::path picked = scratch / "picked.txt";
    const std::filesystem::path typed = scratch / "typed.txt";
    QrServiceSlot<CQrPrintUi>& slot = QrOutputServices::Of(doc->Core().GetServices()).printUi;
    CQrPrintUi* const previous = slot.Get();
    ChooserPicks ui(picked.string());
    slot.Set(&ui);
    const auto questions = [&](const std::filesystem::path& file) {
        size_t count = 0;
        for (const RecordedMessage& box : sink.Boxes())
            count += box.text.find("\"" + file.string() + "\" already exists") != std::string::npos;
        return count;
    };
    for (const auto& [report, window] : ReportWindows()) {
        ASSERT_NE(window, nullptr) << report << " window";
        for (const bool typedAfter : {false, true}) {
            const std::string trace = report + (typedAfter ? ", typed over the picked name" : ", picked");
            std::ofstream(picked) << "keep\n";
            std::ofstream(typed) << "keep\n";
            sink.Clear();
            bool accepted = false;
            qrtest::ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
                auto* print = dynamic_cast<CQrRulesPrintDlg*>(dialog);
                if (!print) return static_cast<int>(wxID_CANCEL);
                print->TargetChoice()->SetSelection(print->Model().IndexOfTarget(QrTargetText));
                print->OnTargetChanged();
                print->OnBrowse();
                if (typedAfter) print->FileNameEdit()->ChangeValue(wxString::FromUTF8(typed.string()));
                print->OnOK();
                accepted = print->GetReturnCode() == wxID_OK;
                return static_cast<int>(accepted ? wxID_OK : wxID_CANCEL);
            });
            wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(qrcmd::kFilePrint));
            window->GetEventHandler()->ProcessEvent(event);
            qrtest::PumpEvents(50);
            qrtest::ModalDialogAnswers::Get().DropAnswers();
            EXPECT_EQ(0u, questions(picked)) << trace;
            if (!typedAfter) {
                EXPECT_TRUE(accepted) << trace;
                EXPECT_NE(ReadFile(picked), "keep\n") << trace << ": the report was not written";
            } else {
                // The recording sink answers the default, No: the dialog stays open on the name.
                EXPECT_EQ(1u, questions(typed)) << trace;
                EXPECT_FALSE(accepted) << trace;
                EXPECT_EQ(ReadFile(picked), "keep\n") << trace;
                EXPECT_EQ(ReadFile(typed), "keep\n") << trace;
            }
            ExpectUsersFilesKept(trace);
        }
    }
    slot.Set(previous);
}

// The comma list of staff.csv read by staff.qnl: the chooser opens on staff-report.csv beside the
// document, not on the data file, and a document's other destinations keep their plain proposal.
TEST_F(ReportFileBox, TheChooserNeverOpensOnTheDataFile) {
    QrServiceSlot<CQrPrintUi>& slot = QrOutputServices::Of(doc->Core().GetServices()).printUi;
    CQrPrintUi* const previous = slot.Get();
    ChooserStarts ui;
    slot.Set(&ui);
    for (const int code : {QrTargetCommaList, QrTargetTabList}) {
        qrtest::ModalDialogAnswers::Get().Queue([code](wxDialog* dialog) {
            auto* print = dynamic_cast<CQrRulesPrintDlg*>(dialog);
            if (!print) return static_cast<int>(wxID_CANCEL);
            print->FileNameEdit()->ChangeValue("");
            print->TargetChoice()->SetSelection(print->Model().IndexOfTarget(code));
            print->OnTargetChanged();
            return static_cast<int>(wxID_CANCEL);
        });
        wxCommandEvent event(wxEVT_MENU, qrcmd::WxId(qrcmd::kFilePrint));
        QrFindDeviationFrame(*doc)->GetEventHandler()->ProcessEvent(event);
        qrtest::PumpEvents(20);
    }
    slot.Set(previous);
    ASSERT_EQ(ui.starts.size(), 2u);
    EXPECT_EQ(ui.starts[0], (scratch / "staff-report.csv").string());
    EXPECT_EQ(ui.starts[1], (scratch / "staff.txt").string());
    ExpectUsersFilesKept("proposal");
}

}  // namespace
