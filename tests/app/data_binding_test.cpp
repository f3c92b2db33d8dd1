// Binding data files to a document without windows: the prompt's start and what it remembers, the reader
// chosen by the extension and the "Choose File Type" question, files that cannot be read, the search for a
// saved file that has moved, the text definition shown again with its retry, and Check All.
#include "app/data_binding.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/stringtable.h"
#include "input/ascii_settings.h"
#include "input/field_list.h"
#include "input/text_chars.h"
#include "tests/document/doc_test_support.h"

namespace qrtest {
namespace {

// Three columns and six records: City is text, Age and Size are numbers. The tests rely on these
// counts and on this order of kinds.
const std::string kTable =
    "City,Age,Size\n"
    "Oslo,31,3\nBergen,45,4\nOslo,22,3\nMolde,37,5\nOslo,29,3\nBergen,51,4\n";

// Prompts answered from a script: the files the dialog "chooses" (empty: cancel) and the answer of
// "Choose File Type" (-1: cancel). Every question is recorded.
class ScriptedPrompts : public CQrBindingPrompts {
public:
    std::deque<std::string> files;
    int32_t fileType = -1;
    std::vector<QrDataFilePromptSetup> setups;
    std::vector<std::pair<std::string, int32_t>> typeQuestions;

    // The request is recorded before the script is looked at, so cancelled prompts count in setups
    // too. Each call uses up one entry; an empty entry cancels just as an empty script does, but
    // leaves the later entries for the next prompts.
    bool PromptForFile(const QrDataFilePromptSetup& setup, std::string& path) override {
        setups.push_back(setup);
        if (files.empty()) return false;
        path = files.front();
        files.pop_front();
        return !path.empty();
    }
    bool ChooseFileType(const std::string& path, int32_t proposed, int32_t& chosen) override {
        typeQuestions.emplace_back(path, proposed);
        if (fileType < 0) return false;
        chosen = fileType;
        return true;
    }
};

// Text reader windows that detect the comma-separated columns, or refuse the definition dialog.
class DetectingOrRefusingUi : public FieldNameDetectingUi {
public:
    bool refuse = false;
    int dialogs = 0;
    // The call is counted before the refusal, so dialogs tells how often the definition was shown,
    // not how often it was accepted. An accepted one replaces the settings that came in with a
    // comma-separated UTF-8 definition and leaves the rest to the base class.
    bool EditDefinition(C_ASCII_File_Settings& settings, const std::string& path) override {
        ++dialogs;
        if (refuse) return false;
        settings = *QrNewDelimitedDefinition(U',', 0, kEncodingUtf8);
        return FieldNameDetectingUi::EditDefinition(settings, path);
    }
};

class DataBindingTest : public DocFixture {
protected:
    DataBindingTest() : m_uiScope(services, ui) {}

    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = (scratch / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The tests make a new binder for each step, so the script and the remembered folder live in
    // the fixture and carry over from one step to the next.
    CQrSourceBinder Binder(CQrDoc& doc) { return CQrSourceBinder(doc, prompts, folder); }
    std::string NoSource() const { return QrLoadString(IDS_QR_NO_DATA_SOURCE); }
    static std::string MovedQuestion(const std::string& path) {
        return "Cannot find the \"" + path + "\" file. Do you want to try to find this file yourself?";
    }
    void ExpectNoSource(CQrDoc& doc, const std::string& what) {
        EXPECT_EQ(doc.GetContext().GetSourceName(), NoSource()) << what;
        EXPECT_EQ(doc.GetContext().GetSourceType(), QrSourceNone) << what;
        EXPECT_EQ(doc.GetContext().GetFieldCount(), 0) << what;
    }

    ScriptedPrompts prompts;
    CQrDataFolder folder;
    DetectingOrRefusingUi ui;

private:
    // Declared after ui, so it is built later and destroyed earlier: the scope does not outlast
    // the window object it was given.
    ScopedTextReaderUi m_uiScope;
};

TEST(DataBindingRules, PromptStartAndRememberedFolder) {
    CQrDataFolder folder;
    QrDataFilePromptSetup setup = QrMakeDataFilePromptSetup(folder, nullptr);
    EXPECT_EQ(setup.fileName, "*.dbf");  // the first type of the table
    EXPECT_TRUE(setup.folder.empty());
    // The searched text is 20 characters long, so finding it at size - 20 means that the filter
    // ends with it.
    EXPECT_EQ(setup.filter.rfind("All Files(*.*)|*.*||"), setup.filter.size() - 20);

    QrRememberDataFile(folder, "/data/sales/2024.TXT");
    EXPECT_EQ(folder.dir, "/data/sales");
    EXPECT_EQ(folder.pattern, "*.TXT");
    setup = QrMakeDataFilePromptSetup(folder, nullptr);
    EXPECT_EQ(setup.fileName, "*.TXT");
    EXPECT_EQ(setup.folder, "/data/sales");
    // The remembered pattern keeps the case of the extension, yet *.TXT still picks the text type.
    // Calling rfind with position 0 tests only the start of the string.
    EXPECT_EQ(setup.filter.rfind("Text Files(*", 0), 0u) << setup.filter;  // the last type comes first

    // Searching a file that moved starts at its name and offers its type first.
    const std::string missing = "/gone/away/orders.dbf";
    setup = QrMakeDataFilePromptSetup(folder, &missing);
    EXPECT_EQ(setup.fileName, "orders.dbf");
    // Building the setup for a missing file also changes the remembered pattern, while the
    // remembered folder stays and serves as the start.
    EXPECT_EQ(folder.pattern, "*.dbf");
    EXPECT_EQ(setup.filter.rfind("dBASE", 0), 0u) << setup.filter;
    EXPECT_EQ(setup.folder, "/data/sales") << "nothing of the missing file's folder is left";
    ScratchDir moved;
    const std::string inScratch = (moved / "gone" / "orders.dbf").string();
    // The folder "gone" was not created, so the start falls back to its parent, which exists.
    EXPECT_EQ(QrMakeDataFilePromptSetup(folder, &inScratch).folder, moved.path().string());
    const std::string relative = "orders.dbf";
    EXPECT_EQ(QrMakeDataFilePromptSetup(folder, &relative).folder, "/data/sales") << "no folder named";

    QrRememberDataFile(folder, "/data/noext");
    EXPECT_EQ(folder.pattern, "*.");
    EXPECT_EQ(QrMakeDataFilePromptSetup(folder, nullptr).filter.rfind("dBASE", 0), 0u);
}

TEST(DataBindingRules, SourceTypeOfFileAndFileExists) {
    // -1 stands for a type that cannot be told. Only what follows the last dot of the file name
    // counts, in upper or lower case: a.tar.txt is text, the dot in the folder of /d.v/file is
    // passed over, and .txt is a name without an extension.
    const struct {
        const char* path;
        int32_t type;
    } cases[] = {{"a.txt", 4},      {"/d/a.CSV", 4}, {"a.dbf", 1},     {"a.DBF", 1},  {"a.mdb", 6},
                 {"a.accdb", 6},    {"a.xlsx", 12},  {"data.xyz", -1}, {"noext", -1}, {"a.", -1},
                 {"/d.v/file", -1}, {".txt", -1},    {"a.tar.txt", 4}};
    for (const auto& c : cases) EXPECT_EQ(QrSourceTypeOfFile(c.path), c.type) << c.path;

    ScratchDir scratch;
    EXPECT_TRUE(QrFileExists(scratch.path().string()));  // a folder counts
    EXPECT_FALSE(QrFileExists((scratch / "missing.txt").string()));
    EXPECT_FALSE(QrFileExists(""));
    std::ofstream(scratch / "there.txt") << "x";
    EXPECT_TRUE(QrFileExists((scratch / "there.txt").string()));
}

TEST(DataBindingRules, FileTypeChoices) {
    // The index is the place in the question's list, not the type code: codes 1, 4 and 6 stand at
    // 0, 1 and 2, in the order of the texts checked below.
    EXPECT_EQ(QrFileTypeChoiceIndex(1), 0);
    EXPECT_EQ(QrFileTypeChoiceIndex(4), 1);
    EXPECT_EQ(QrFileTypeChoiceIndex(6), 2);
    EXPECT_EQ(QrFileTypeChoiceIndex(7), -1);  // not offered: nothing selected
    EXPECT_EQ(QrLoadString(kQrFileTypeChoices[0].textId), "dBASE,FoxPro,Clipper File");
    EXPECT_EQ(QrLoadString(kQrFileTypeChoices[1].textId), "Text File");
    EXPECT_EQ(QrLoadString(kQrFileTypeChoices[2].textId), "ACCESS File");
}

TEST_F(DataBindingTest, OpenDataFileBindsATextFileAndRemembersItsFolder) {
    auto doc = NewDoc();
    const std::string path = WriteFile("people.csv", kTable);
    prompts.files = {path};
    // A result of 1 means that the choice was carried out on the document, not that data was read:
    // the tests with unreadable files get 1 as well. In these tests 0 goes with a document left as
    // it was.
    EXPECT_EQ(Binder(*doc).OpenDataFile(), 1);
    const CQr2InputResult& context = doc->GetContext();
    EXPECT_EQ(context.GetSourceName(), path);
    EXPECT_EQ(context.GetSourceType(), QrSourceText);
    EXPECT_EQ(context.GetFieldCount(), 3);
    EXPECT_EQ(context.GetRecordCount(), 6u);
    EXPECT_EQ(context.Thresholds().minCases, CQrInputResult::StepValue(6));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(doc->IsBusy());
    EXPECT_EQ(folder.dir, scratch.path().string());
    EXPECT_EQ(folder.pattern, "*.csv");
    EXPECT_EQ(ui.dialogs, 1);
    EXPECT_TRUE(BoxTexts().empty());

    // Another file starts with a new definition; the same file again keeps its own.
    const std::string other = WriteFile("other.txt", "A,B\n1,x\n2,y\n3,z\n");
    // Each open takes one entry, so the same path is queued twice. The dialog count goes from 1 to
    // 2 for the new file and stays at 2 when that file is opened again.
    prompts.files = {other, other};
    EXPECT_EQ(Binder(*doc).OpenDataFile(), 1);
    EXPECT_EQ(doc->GetContext().GetFieldCount(), 2);
    EXPECT_EQ(ui.dialogs, 2);
    EXPECT_EQ(Binder(*doc).OpenDataFile(), 1);
    EXPECT_EQ(ui.dialogs, 2);
    EXPECT_EQ(doc->GetContext().GetFieldCount(), 2);
}

TEST_F(DataBindingTest, OpenDataFileCancelledOrBusyChangesNothing) {
    auto doc = NewDoc();
    const std::string before = doc->GetContext().GetSourceName();
    EXPECT_EQ(Binder(*doc).OpenDataFile(), 0);  // the dialog cancelled
    EXPECT_EQ(prompts.setups.size(), 1u);
    EXPECT_FALSE(doc->IsModified());
    ASSERT_TRUE(doc->TryBeginBusy());
    // A file is queued so that a prompt would succeed; the 0 then comes from the busy document and
    // not from an empty script.
    prompts.files = {WriteFile("people.csv", kTable)};
    EXPECT_EQ(Binder(*doc).OpenDataFile(), 0);
    EXPECT_EQ(prompts.setups.size(), 1u);  // not even asked
    doc->EndBusy();
    EXPECT_EQ(doc->GetContext().GetSourceName(), before);
}

TEST_F(DataBindingTest, FilesThatCannotBeReadLeaveNoSource) {
    std::filesystem::create_directory(scratch / "folder.txt");
    // The two dBase files fail at different checks: broken.dbf has 20 bytes, fewer than the 32 of
    // a header, while short.dbf has 12 + 20 = 32, gets past that check and fails at its field
    // descriptors. The byte strings with zeros inside need an explicit length, as they would
    // otherwise end at the first zero. The UTF-16 text is split into pieces because a zero escape
    // followed directly by the digit 1 would be read as one octal character.
    const struct {
        const char* what;
        std::string path;
        const char* message;  // a part of the box the user sees
    } cases[] = {
        {"a folder", (scratch / "folder.txt").string(), "I/O Error"},
        {"a damaged dBase file", WriteFile("broken.dbf", std::string(20, '\x03')),
         "shorter than the 32 bytes of a dBase header"},
        {"a dBase header past the end",
         WriteFile("short.dbf",
                   std::string("\x03\x7c\x01\x01\x05\0\0\0\xc1\0\x10\0", 12) + std::string(20, '\0')),
         "its field descriptors reach past the end of the file"},
        {"an empty text file", WriteFile("empty.txt", ""), "the file is empty"},
        {"a text file of blank lines", WriteFile("blank.csv", "\n  \n\n"), "the file is empty"},
        {"a binary file",
         WriteFile(
             "image.txt",
             std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89",
                         33)),
         "binary data"},
        {"UTF-16 big-endian",
         WriteFile("be.csv", std::string("\xFE\xFF\0a\0,\0b\0\n\0" "1\0,\0" "2\0\n", 18)),
         "it is written in UTF-16 big-endian"},
    };
    for (const auto& c : cases) {
        auto doc = NewDoc();
        // A source bound before: a failed choice does not keep it.
        prompts.files = {WriteFile("good.csv", kTable), c.path};
        ASSERT_EQ(Binder(*doc).OpenDataFile(), 1) << c.what;
        ASSERT_EQ(doc->GetContext().GetFieldCount(), 3) << c.what;
        // Drops any boxes of the first open, so that those checked below come from the failed one.
        sink.Clear();
        EXPECT_EQ(Binder(*doc).OpenDataFile(), 1) << c.what;
        ExpectNoSource(*doc, c.what);
        EXPECT_FALSE(doc->IsBusy()) << c.what;
        const std::vector<std::string> boxes = BoxTexts();
        ASSERT_FALSE(boxes.empty()) << c.what;  // never a silent failure
        EXPECT_NE(boxes.back().find(c.message), std::string::npos) << c.what << ": " << boxes.back();
    }
}

TEST_F(DataBindingTest, UnknownExtensionAsksTheFileType) {
    const std::string xyz = WriteFile("data.xyz", kTable);
    const std::string bare = WriteFile("data", kTable);
    for (const std::string& path : {xyz, bare}) {
        auto doc = NewDoc();
        // Both passes share the prompts, so the questions of the first must not be counted in the
        // second.
        prompts.typeQuestions.clear();
        prompts.fileType = QrSourceText;
        prompts.files = {path};
        EXPECT_EQ(Binder(*doc).OpenDataFile(), 1) << path;
        ASSERT_EQ(prompts.typeQuestions.size(), 1u) << path;
        EXPECT_EQ(prompts.typeQuestions[0], std::make_pair(path, int32_t{QrSourceText}));
        EXPECT_EQ(doc->GetContext().GetFieldCount(), 3) << path;
        EXPECT_EQ(doc->GetContext().GetSourceType(), QrSourceText) << path;

        // The document has a source by now. Cancelling this question takes it away and still
        // returns 1, whereas cancelling the file prompt leaves the document alone and returns 0.
        prompts.fileType = -1;  // cancelled
        prompts.files = {path};
        EXPECT_EQ(Binder(*doc).OpenDataFile(), 1) << path;
        ExpectNoSource(*doc, path);
    }
}

TEST_F(DataBindingTest, DatabaseFilesGetAMessage) {
    auto doc = NewDoc();
    const std::string message = QrLoadString(IDS_QR_DATABASE_FILE_NOT_AVAILABLE);
    const std::string mdb = WriteFile("shop.mdb", "not really");
    prompts.files = {mdb};
    // The extension alone gives the type here, and the file is turned down without changing the
    // document.
    EXPECT_EQ(Binder(*doc).OpenDataFile(), 0);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], message + mdb);
    EXPECT_FALSE(doc->IsModified());

    // "ACCESS File" chosen for a file of unknown type.
    sink.Clear();
    prompts.fileType = QrSourceAccess;
    const std::string odd = WriteFile("shop.data", "not really");
    prompts.files = {odd};
    // Here the type comes from the answer to the question, and the refusal ends in the state
    // without a source; the result is therefore 1 and not 0 as above.
    EXPECT_EQ(Binder(*doc).OpenDataFile(), 1);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], message + odd);
    ExpectNoSource(*doc, "Access chosen");
}

TEST_F(DataBindingTest, SavedSourceThatMovedIsSearchedFor) {
    auto doc = NewDoc();
    const std::string original = WriteFile("people.csv", kTable);
    prompts.files = {original};
    // Opening the file first gives the document a source name and a text definition; the rename
    // below then leaves that name pointing at a missing file.
    ASSERT_EQ(Binder(*doc).OpenDataFile(), 1);
    std::filesystem::create_directory(scratch / "moved");
    const std::string moved = (scratch / "moved" / "people.csv").string();
    std::filesystem::rename(original, moved);
    doc->SetPathName((scratch / "people.qnl").string());

    // Yes, a file that is missing too, Yes again, the moved file.
    const std::string wrong = (scratch / "nowhere.csv").string();
    sink.QueueAnswers({IDYES, IDYES});
    prompts.files = {wrong, moved};
    // Forgets the prompt of the first open, so that the two counted below are the searches.
    prompts.setups.clear();
    EXPECT_EQ(Binder(*doc).BindSavedSource(), 1);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{MovedQuestion(original), MovedQuestion(wrong)}));
    EXPECT_EQ(sink.Boxes()[0].type, MB_YESNO | MB_ICONQUESTION);
    ASSERT_EQ(prompts.setups.size(), 2u);
    EXPECT_EQ(prompts.setups[0].fileName, "people.csv");
    EXPECT_EQ(doc->GetContext().GetSourceName(), moved);
    EXPECT_EQ(doc->GetContext().GetFieldCount(), 3);
    EXPECT_EQ(ui.dialogs, 1);        // the saved definition serves the moved file
    EXPECT_TRUE(doc->IsModified());  // found again: the document changed

    // Found where it was saved: nothing asked, the document unchanged.
    sink.Clear();
    // The modified flag is still set from the search just before, so the check below shows that
    // binding a source found in its place also clears the flag.
    EXPECT_EQ(Binder(*doc).BindSavedSource(), 1);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_FALSE(doc->IsModified());

    // Refused: no source, and nothing to save (the document's file still names its source).
    std::filesystem::remove(moved);
    sink.Clear();
    sink.QueueAnswers({IDNO});
    EXPECT_EQ(Binder(*doc).BindSavedSource(), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{MovedQuestion(moved)});
    ExpectNoSource(*doc, "refused");
    EXPECT_FALSE(doc->IsModified());

    // The state without a source asks nothing.
    sink.Clear();
    doc->SetPathName("");
    // The source name is now the placeholder text for no source. It must not be looked up as a
    // file, or the question about a missing file would appear.
    EXPECT_EQ(Binder(*doc).BindSavedSource(), 0);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(DataBindingTest, SearchCancelledInTheDialogEndsTheBinding) {
    auto doc = NewDoc();
    // The source is set by hand to a file that was not created. The script has no entry, so the
    // Yes leads to a prompt that cancels, and this ends the search: asking again would make a
    // second box.
    doc->GetContext().SetSourceName((scratch / "lost.txt").string());
    doc->GetContext().SetSourceType(QrSourceText);
    sink.QueueAnswers({IDYES});
    EXPECT_EQ(Binder(*doc).BindSavedSource(), 0);  // the dialog cancelled
    EXPECT_EQ(BoxTexts().size(), 1u);
    ExpectNoSource(*doc, "cancelled");
}

// Pages that record what the binding asks of them.
struct RecordingPages : CQrInputPages {
    int stored = 0;
    int refreshed = 0;
    void StoreSettings(CQr2InputResult&) override { ++stored; }
    void RefreshPages() override { ++refreshed; }
};

TEST_F(DataBindingTest, TextDataSettingsShowsTheDefinitionAndKeepsTextType) {
    auto doc = NewDoc();
    prompts.files = {WriteFile("people.csv", kTable)};
    ASSERT_EQ(Binder(*doc).OpenDataFile(), 1);
    // Opening the file set the flag; it is cleared so that the check after the edit sees the
    // edit's own change.
    doc->SetModifiedFlag(false);
    RecordingPages pages;
    EXPECT_EQ(Binder(*doc).EditTextDataSettings(&pages), 1);
    // The first dialog came from opening the file. The edit shows the definition again although
    // the document already has one, unlike opening the same file twice.
    EXPECT_EQ(ui.dialogs, 2);
    EXPECT_EQ(doc->GetContext().GetSourceType(), QrSourceText);
    EXPECT_EQ(doc->GetContext().GetFieldCount(), 3);
    EXPECT_EQ(pages.stored, 1);
    EXPECT_EQ(pages.refreshed, 1);
    EXPECT_TRUE(doc->IsModified());

    // Cancelled in the dialog: the text is opened again with the definition it had, without a dialog.
    const C_ASCII_File_Settings before = *doc->GetContext().GetTextSettings();
    ui.refuse = true;
    doc->SetModifiedFlag(false);
    EXPECT_EQ(Binder(*doc).EditTextDataSettings(&pages), 1);
    EXPECT_EQ(ui.dialogs, 3);
    EXPECT_EQ(doc->GetContext().GetSourceType(), QrSourceText);
    EXPECT_EQ(doc->GetContext().GetFieldCount(), 3);
    ASSERT_NE(doc->GetContext().GetTextSettings(), nullptr);
    EXPECT_EQ(doc->GetContext().GetTextSettings()->m_nImported, before.m_nImported);
    EXPECT_TRUE(BoxTexts().empty());

    // Cancelled, and the file is gone: no source.
    std::filesystem::remove(doc->GetContext().GetSourceName());
    // The dialog still refuses here, so the edit tries to go back to the old definition and finds
    // no file to read.
    EXPECT_EQ(Binder(*doc).EditTextDataSettings(&pages), 0);
    ExpectNoSource(*doc, "file gone");
    EXPECT_TRUE(doc->IsModified());
    // One refresh for each of the three edits, the failed one included, so the pages also learn
    // that the source is gone.
    EXPECT_EQ(pages.refreshed, 3);

    // Not a text source: nothing happens.
    EXPECT_EQ(Binder(*doc).EditTextDataSettings(&pages), 0);
    EXPECT_EQ(pages.stored, 3);
}

TEST_F(DataBindingTest, CheckAllSetsColumnsAndReplacesKinds) {
    auto doc = NewDoc();
    prompts.files = {WriteFile("people.csv", kTable)};
    ASSERT_EQ(Binder(*doc).OpenDataFile(), 1);
    CQr2InputResult& context = doc->GetContext();
    CQrFieldListHolder& holder = context.GetHolder();
    // Looked up by number on each use, because a change of kind can put another field object in
    // that place and a kept pointer would miss it.
    auto field = [&](int i) { return context.GetFieldAt(i); };
    // The lowest bit of the kind tells the two apart: clear for a numeric field, set for a
    // categorical one.
    auto numeric = [&](int i) { return (field(i)->GetKind() & 1) == 0; };
    ASSERT_FALSE(numeric(0));
    ASSERT_TRUE(numeric(1));

    CQrMarkAllChoice choice;
    choice.ignoreIf = true;  // a box but no radio: no change
    choice.Apply(holder);
    EXPECT_NE(field(0)->GetIfUse(), 0);
    // The ignore marks are the inverse of the use flags: checking Ignore If writes 0 into the If
    // use. The Then use keeps its value because ignoreThen was not ticked.
    choice.check = 0;  // "&Check" + Ignore If: out of every If part
    choice.Apply(holder);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(field(i)->GetIfUse(), 0) << i;
    EXPECT_NE(field(0)->GetThenUse(), 0);

    CQrMarkAllChoice uncheck;
    // In check, 0 sets the mark and 1 clears it. Only ticked columns are written, so the If use
    // stays at the 0 of the step before.
    uncheck.check = 1;
    uncheck.analyzeIfEmpty = true;  // "&Uncheck " + Analyze if Empty
    uncheck.Apply(holder);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(field(i)->GetEmptyAsValue(), 0) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(field(i)->GetIfUse(), 0) << i;
    // Clears both ignore marks at once, so both uses come back as 1; the final -1 asks for no
    // replacement of kinds.
    CQrMarkAllChoice both{1, true, true, false, -1};
    both.Apply(holder);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(field(i)->GetIfUse() == 1 && field(i)->GetThenUse() == 1) << i;

    CQrMarkAllChoice replace;
    // 0 makes the numeric fields categorical and 1 takes that back. The undo must tell the fields
    // it changed from the others: City was categorical from the start and may not become numeric.
    replace.replace = 0;
    replace.Apply(holder);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(numeric(i)) << i;
    replace.replace = 1;  // "U&ndo Replace": the replaced fields come back, the text field stays
    replace.Apply(holder);
    EXPECT_FALSE(numeric(0));
    EXPECT_TRUE(numeric(1));
    EXPECT_TRUE(numeric(2));
}

}  // namespace
}  // namespace qrtest
