// The data-file binding with its windows in the running application: "Choose File Type" and "Check /
// Uncheck All Rows" as they open, a file of unknown type, the question for a saved data file that has moved
// with its exact text, files that cannot be read, and screenshots of both dialogs.
#include "app/ui/data_binding.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/wx.h>

#include <filesystem>
#include <fstream>

#include "app/ui/app.h"
#include "app/ui/document.h"
#include "app/ui/check_all_rows_dialog.h"
#include "app/ui/choose_file_type_dialog.h"
#include "app/ui/main_frame.h"
#include "common/stringtable.h"
#include "input/ascii_settings.h"
#include "input/text_chars.h"
#include "tests/support/modal_hook.h"
#include "tests/support/csv_table.h"
#include "tests/support/gui_pump.h"
#include "tests/support/service_answers.h"
#include "tests/support/test_support.h"

namespace {

using qrtest::ModalDialogAnswers;

// The header names three columns and five rows follow, so a test that reads this table as text
// expects three fields. Its separator is the comma that DetectingUi puts into the definition;
// change one and the other has to follow.
const std::string kTable = "City,Age,Size\nOslo,31,3\nBergen,45,4\nOslo,22,3\nMolde,37,5\nOslo,29,3\n";

// The text definition found without the Text Data File dialog (that dialog has tests of its own).
class DetectingUi : public qrtest::FieldNameDetectingUi {
public:
    bool refuse = false;  // the dialog cancelled
    // With refuse set it returns before touching the settings, so the caller gets back the
    // definition it passed in, as after a cancelled dialog. Otherwise it overwrites that
    // definition and lets the base class carry on from the new one.
    bool EditDefinition(C_ASCII_File_Settings& settings, const std::string& path) override {
        if (refuse) return false;
        settings = *QrNewDelimitedDefinition(U',', 0, kEncodingUtf8);
        return qrtest::FieldNameDetectingUi::EditDefinition(settings, path);
    }
};

// Each test gets a new, empty document whose text reader asks the fixture's DetectingUi instead of
// the real dialog. File choices come from the slot filled by AnswerFiles, and the other dialogs
// take the answers queued in ModalDialogAnswers. Both must be in place before the call under test,
// because that call runs its dialogs to the end before it returns.
class DataBindingWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // The application is shared by the tests of the process, so a document left open by an
        // earlier one is closed before this one starts.
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
        ModalDialogAnswers::Get().Clear();
        doc = QrApp()->NewDocument();
        ASSERT_NE(doc, nullptr);
        // The context works with the fixture's own object: a test can set ui.refuse later and the
        // next call sees it. The document therefore has to be closed while the fixture still
        // exists, which TearDown does.
        doc->Core().GetContext().SetTextReaderUi(&ui);
        parent = QrApp()->GetFrame();
    }
    void TearDown() override {
        // Some answers capture locals of the test body by reference, and those are gone by now, so
        // the slot is emptied before anything else runs.
        qrtest::Answer(QrDataFileDialogSlot(), nullptr);
        ModalDialogAnswers::Get().Clear();
        // Closing a modified document would ask whether to save it. The pointer is null when SetUp
        // failed, and TearDown runs even then.
        if (doc) doc->Modify(false);
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }

    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = (scratch / name).string();
        // Binary mode keeps the line ends as given. The temporary stream closes at the end of the
        // statement, so the file is complete when its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The file dialog answers these paths in turn (then it is cancelled).
    void AnswerFiles(std::vector<std::string> files) {
        // The answer is called after this function has returned and may be called several times,
        // so it holds the queue by shared pointer and each call takes the next path from the same
        // queue.
        auto queue = std::make_shared<std::deque<std::string>>(files.begin(), files.end());
        qrtest::Answer(QrDataFileDialogSlot(), [queue](const QrDataFilePromptSetup&, std::string& path) {
            if (queue->empty()) return false;
            path = queue->front();
            queue->pop_front();
            return true;
        });
    }
    std::string Source() const { return doc->Core().GetContext().GetSourceName(); }
    std::vector<std::string> ShownTitles() {
        std::vector<std::string> titles;
        for (const auto& shown : ModalDialogAnswers::Get().Dialogs()) titles.push_back(shown.title);
        return titles;
    }

    qrtest::ScratchDir scratch;
    DetectingUi ui;
    // The document manager owns the document; the pointer is not to be used once the documents are
    // closed.
    CQrDocument* doc = nullptr;
    wxWindow* parent = nullptr;
};

TEST_F(DataBindingWindows, ChooseFileTypeSelectsOnlyOfferedTypes) {
    {
        // Source type 7 is none of the three types offered, so the list opens without a selection
        // and OK stays disabled. The second dialog below is given type 4, which is offered and
        // comes up preselected at position 1.
        CQrFileTypeDialog dialog("/data/orders.xyz", 7, parent);
        dialog.InitDialog();
        EXPECT_EQ(dialog.TypeList()->GetCount(), 3u);
        EXPECT_EQ(dialog.TypeList()->GetString(0), "dBASE,FoxPro,Clipper File");
        EXPECT_EQ(dialog.TypeList()->GetString(1), "Text File");
        EXPECT_EQ(dialog.TypeList()->GetString(2), "ACCESS File");
        EXPECT_EQ(dialog.TypeList()->GetSelection(), wxNOT_FOUND);
        EXPECT_FALSE(dialog.OkButton()->IsEnabled());
        EXPECT_FALSE(dialog.TransferDataFromWindow());  // OK without an entry does nothing
        // Choosing an entry enables OK.
        dialog.TypeList()->SetSelection(0);
        // Setting a wxChoice from code sends no event, so the test sends the one a user's choice
        // would cause; enabling OK depends on it.
        wxCommandEvent choice(wxEVT_CHOICE, CQrFileTypeDialog::IDC_FILE_TYPE);
        choice.SetEventObject(dialog.TypeList());
        dialog.TypeList()->ProcessWindowEvent(choice);
        EXPECT_TRUE(dialog.OkButton()->IsEnabled());
        EXPECT_TRUE(dialog.TransferDataFromWindow());
        // The dialog returns a source type, not the list position: position 0 gives type 1, as
        // type 4 stands at position 1.
        EXPECT_EQ(dialog.GetSourceType(), 1);
    }
    CQrFileTypeDialog dialog("/data/orders.xyz", 4, parent);
    dialog.InitDialog();
    EXPECT_EQ(dialog.GetTitle(), "Choose File Type");
    EXPECT_EQ(dialog.TypeList()->GetSelection(), 1);
    EXPECT_TRUE(dialog.OkButton()->IsEnabled());
    auto* name = wxDynamicCast(dialog.FindWindow(CQrFileTypeDialog::IDC_FILE_NAME), wxTextCtrl);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetValue(), "/data/orders.xyz");
    // Shown without a modal loop, so that the test goes on and the pumped events can paint the
    // dialog before the screenshot.
    dialog.Show();
    qrtest::PumpEvents(100);
    QrApp()->TakeRequestedScreenshot("choose-file-type", &dialog);
}

TEST_F(DataBindingWindows, UnknownExtensionAsksAndCancelLeavesNoSource) {
    const std::string path = WriteFile("data.xyz", kTable);
    // One path for each of the two QrOpenDataFile calls below; the first has its type question
    // answered with OK, the second with Cancel.
    AnswerFiles({path, path});
    std::string shownName;
    ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
        auto* types = dynamic_cast<CQrFileTypeDialog*>(dialog);
        if (!types) return static_cast<int>(wxID_ABORT);
        // The hook answers in place of the modal loop, so the dialog has not been initialised yet;
        // without this call its controls would not hold the values read below.
        types->InitDialog();
        shownName = wxDynamicCast(types->FindWindow(CQrFileTypeDialog::IDC_FILE_NAME), wxTextCtrl)
                        ->GetValue()
                        .utf8_string();
        EXPECT_EQ(types->TypeList()->GetSelection(), 1);  // "Text File" proposed
        // The hook only hands back a button code. The transfer that a click on OK would cause has
        // to be run here, or the dialog would not take over the chosen type.
        return types->TransferDataFromWindow() ? static_cast<int>(wxID_OK) : static_cast<int>(wxID_CANCEL);
    });
    EXPECT_EQ(QrOpenDataFile(parent, *doc), 1);
    EXPECT_EQ(shownName, path);
    EXPECT_EQ(Source(), path);
    EXPECT_EQ(doc->Core().GetContext().GetFieldCount(), 3);
    EXPECT_TRUE(doc->IsModified());

    ModalDialogAnswers::Get().Queue([](wxDialog*) { return static_cast<int>(wxID_CANCEL); });
    // The result is 1 although the type question was cancelled. The source bound by the first call
    // is gone by then, so the document has changed all the same.
    EXPECT_EQ(QrOpenDataFile(parent, *doc), 1);
    EXPECT_EQ(ShownTitles(), (std::vector<std::string>{"Choose File Type", "Choose File Type"}));
    EXPECT_EQ(Source(), "<No Data Source chosen>");
    EXPECT_EQ(doc->Core().GetContext().GetFieldCount(), 0);
}

TEST_F(DataBindingWindows, MovedSavedFileAsksWithTheExactText) {
    const std::string original = WriteFile("people.csv", kTable);
    AnswerFiles({original});
    ASSERT_EQ(QrOpenDataFile(parent, *doc), 1);
    ASSERT_EQ(doc->Core().GetContext().GetFieldCount(), 3);
    std::filesystem::create_directory(scratch / "moved");
    const std::string moved = (scratch / "moved" / "people.csv").string();
    // The file moves only after it was bound, so the context still holds the original path and the
    // saved source can no longer be found there.
    std::filesystem::rename(original, moved);
    doc->Core().SetPathName((scratch / "people.qnl").string());

    AnswerFiles({moved});
    std::string question;
    ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
        // For a dialog that is no message box the question stays empty, and the comparison of the
        // text below fails.
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) question = box->GetMessage().utf8_string();
        return static_cast<int>(wxID_YES);
    });
    EXPECT_EQ(QrBindSavedSource(parent, *doc), 1);
    EXPECT_EQ(question,
              "Cannot find the \"" + original + "\" file. Do you want to try to find this file yourself?");
    EXPECT_EQ(Source(), moved);
    EXPECT_EQ(doc->Core().GetContext().GetFieldCount(), 3);
    EXPECT_TRUE(doc->IsModified());  // the window document follows the core

    // No: the state without a source; the document itself has not changed.
    std::filesystem::remove(moved);
    // The source now recorded is the moved file, which has just been removed, so the same question
    // comes up again.
    ModalDialogAnswers::Get().Queue([](wxDialog*) { return static_cast<int>(wxID_NO); });
    EXPECT_EQ(QrBindSavedSource(parent, *doc), 0);
    EXPECT_EQ(Source(), "<No Data Source chosen>");
    // The flag was set after the first call and the test does not clear it in between, so this
    // also checks that the call answered with No leaves the document unmodified.
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(DataBindingWindows, FilesThatCannotBeReadShowTheirMessage) {
    // A directory with a text file's extension: the type is settled by the name, and the failure
    // comes only when it is read.
    std::filesystem::create_directory(scratch / "folder.txt");
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {(scratch / "folder.txt").string(), "I/O Error"},
        {WriteFile("broken.dbf", std::string(20, '\x03')), "shorter than the 32 bytes of a dBase header"}};
    for (const auto& c : cases) {
        // Drops the answers the previous round did not use; they refer to that round's messages
        // vector, which no longer exists.
        ModalDialogAnswers::Get().Clear();
        std::vector<std::string> messages;
        // Three answers allow for more than one box per file. Only the last message is compared,
        // and at least one is required.
        for (int i = 0; i < 3; ++i)
            ModalDialogAnswers::Get().Queue([&](wxDialog* dialog) {
                if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
                    messages.push_back(box->GetMessage().utf8_string());
                return static_cast<int>(wxID_OK);
            });
        AnswerFiles({c.path});
        EXPECT_EQ(QrOpenDataFile(parent, *doc), 1) << c.path;
        EXPECT_EQ(Source(), "<No Data Source chosen>") << c.path;
        ASSERT_FALSE(messages.empty()) << c.path;
        EXPECT_NE(messages.back().find(c.message), std::string::npos) << messages.back();
        EXPECT_FALSE(doc->Core().IsBusy());
    }
}

TEST_F(DataBindingWindows, CheckAllRowsStartsEmptyAndAppliesOnOk) {
    AnswerFiles({WriteFile("people.csv", kTable)});
    ASSERT_EQ(QrOpenDataFile(parent, *doc), 1);
    CQr2InputResult& context = doc->Core().GetContext();
    ASSERT_EQ(context.GetFieldCount(), 3);
    // Opening the file may have set the flag; it is cleared so that the check after the dialog
    // speaks for the dialog alone.
    doc->Modify(false);

    // Stands in for the input window's pages and counts the calls: OK has to cause one store and
    // one refresh, and a cancelled dialog no further refresh.
    struct Pages : CQrInputPages {
        int stored = 0, refreshed = 0;
        void StoreSettings(CQr2InputResult&) override { ++stored; }
        void RefreshPages() override { ++refreshed; }
    } pages;
    ModalDialogAnswers::Get().Queue([](wxDialog* dialog) {
        auto* marks = dynamic_cast<CQrMarkAllDlg*>(dialog);
        if (!marks) return static_cast<int>(wxID_ABORT);
        marks->InitDialog();
        EXPECT_EQ(marks->GetTitle(), "Check / Uncheck All Rows");
        for (int id : {1159, 1160, 1161, 1162}) EXPECT_FALSE(marks->Radio(id)->GetValue()) << id;
        for (int id : {1156, 1157, 1158}) EXPECT_FALSE(marks->Box(id)->GetValue()) << id;
        marks->Radio(CQrMarkAllDlg::IDC_CHECK)->SetValue(true);
        marks->Box(CQrMarkAllDlg::IDC_IGNORE_IF)->SetValue(true);
        marks->Radio(CQrMarkAllDlg::IDC_REPLACE)->SetValue(true);
        marks->Show();
        qrtest::PumpEvents(100);
        QrApp()->TakeRequestedScreenshot("check-all-rows", marks);
        marks->Hide();
        return marks->TransferDataFromWindow() ? static_cast<int>(wxID_OK) : static_cast<int>(wxID_CANCEL);
    });
    EXPECT_EQ(QrCheckAllRows(parent, *doc, &pages), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(context.GetFieldAt(i)->GetIfUse(), 0) << i;
        EXPECT_NE(context.GetFieldAt(i)->GetKind() & 1, 0) << i;  // every field categorical
    }
    EXPECT_EQ(pages.stored, 1);
    EXPECT_EQ(pages.refreshed, 1);
    EXPECT_TRUE(doc->IsModified());

    // Cancel changes nothing.
    doc->Modify(false);
    ModalDialogAnswers::Get().Queue([](wxDialog*) { return static_cast<int>(wxID_CANCEL); });
    EXPECT_EQ(QrCheckAllRows(parent, *doc, &pages), 0);
    EXPECT_EQ(pages.refreshed, 1);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(DataBindingWindows, OpenDataOfPatternOffersItsTypeFirst) {
    QrDataFilePromptSetup shown;
    qrtest::Answer(QrDataFileDialogSlot(), [&](const QrDataFilePromptSetup& setup, std::string&) {
        // The setup is copied because the test reads it after the call. Returning false cancels
        // the file dialog, hence the result 0 below.
        shown = setup;
        return false;
    });
    EXPECT_EQ(QrOpenDataOfPattern(parent, *doc, "*.dbf"), 0);
    EXPECT_EQ(shown.fileName, "*.dbf");
    EXPECT_EQ(shown.filter.rfind("dBASE", 0), 0u) << shown.filter;
    // The pattern is remembered although the dialog was cancelled.
    EXPECT_EQ(QrApp()->m_strLastExt, "*.dbf");
    EXPECT_EQ(QrOpenDataOfPattern(parent, *doc, "*.txt"), 0);
    EXPECT_EQ(shown.fileName, "*.txt");
    EXPECT_EQ(shown.filter.rfind("Text Files", 0), 0u) << shown.filter;
    EXPECT_EQ(Source(), doc->Core().GetContext().GetSourceName());
}

TEST_F(DataBindingWindows, TextDataSettingsCancelledKeepsTheDefinition) {
    AnswerFiles({WriteFile("people.csv", kTable)});
    ASSERT_EQ(QrOpenDataFile(parent, *doc), 1);
    // The input window shows the opened source, as after its own open command.
    if (CQrInputPages* pages = doc->FindInputPages()) pages->RefreshPages();
    CQr2InputResult& context = doc->Core().GetContext();
    ASSERT_NE(context.GetTextSettings(), nullptr);
    // A copy, not a reference: the call below works on the context's settings, and the old values
    // are needed for the comparison.
    const C_ASCII_File_Settings before = *context.GetTextSettings();
    doc->Modify(false);
    // Set only now, because the first opening needed a definition from the same object.
    ui.refuse = true;
    // A cancelled definition still returns 1 and marks the document modified, while source type,
    // field count and definition stay as they were.
    EXPECT_EQ(doc->EditTextDataSettings(), 1);
    EXPECT_EQ(context.GetSourceType(), QrSourceText);
    EXPECT_EQ(context.GetFieldCount(), 3);
    ASSERT_NE(context.GetTextSettings(), nullptr);
    EXPECT_EQ(context.GetTextSettings()->m_nImported, before.m_nImported);
    EXPECT_EQ(context.GetTextSettings()->m_strDelimiters, before.m_strDelimiters);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(ModalDialogAnswers::Get().Dialogs().empty());  // no error box
}

}  // namespace
