/*
 * Drives the state object of a text import dialog through its methods and checks the file settings
 * it builds up. The parsing tests write a small scratch file, open it, set delimiters and
 * qualifier where needed, call Parse and then read the resulting columns back through Settings().
 * Other tests skip the file and put fields straight into those settings, which the state reads
 * again on its next call. Questions to the user go to a recording sink, so a test can queue the
 * answers beforehand and count the boxes afterwards.
 */
#include "input/text_dialog_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/message_sink.h"
#include "input/text_chars.h"

namespace {

class TextDialogStateTest : public ::testing::Test {
protected:
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's files. Binary mode leaves line ends as given, and the temporary stream closes at the
    // end of its statement, so the content is on disk before the path is returned.
    std::string Write(const std::string& name, const std::string& content) {
        const auto path = std::filesystem::temp_directory_path() /
                          ("qr_textdlg_" + std::to_string(::getpid()) + "_" + name);
        std::ofstream(path, std::ios::binary) << content;
        m_files.push_back(path);
        return path.string();
    }
    // Runs after the test body has ended, when its local CTextDialogState is already destroyed.
    void TearDown() override {
        for (const auto& p : m_files) std::filesystem::remove(p);
    }
    RecordingMessageSink sink;
    // Must stay declared after sink, because members are initialized in declaration order and this
    // one is built from it.
    ScopedMessageSink scoped{sink};
    std::vector<std::filesystem::path> m_files;
};

TEST_F(TextDialogStateTest, NewDefinitionIsFixedWithSpaceOnly) {
    CTextDialogState state;
    EXPECT_FALSE(state.Settings().IsDelimited());
    for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(state.IsSlotOn(slot), slot == kSlotSpace) << slot;
    EXPECT_FALSE(state.HasColumns());
}

TEST_F(TextDialogStateTest, OtherDelimiterRefusesCharactersWithTheirOwnBox) {
    CTextDialogState state;
    // One state takes all the texts in turn, so order matters: the refused ones come first, while
    // the slot is still off. The last text, "#x", replaces "|" and only its first character is
    // kept.
    const struct {
        const char* text;
        bool on;
    } cases[] = {{";", false}, {",", false}, {" ", false}, {"", false}, {"|", true}, {"#x", true}};
    for (const auto& c : cases) {
        state.SetOtherDelimiter(c.text);
        EXPECT_EQ(state.IsSlotOn(kSlotOther), c.on) << c.text;
    }
    EXPECT_EQ(state.Settings().m_strDelimiters[kSlotOther], U'#');
}

TEST_F(TextDialogStateTest, ParsesCommaFileWithQuotesAndNames) {
    CTextDialogState state;
    // The comma in "Smith, J" lies inside quotes. If it split the value, that record would have
    // four fields instead of three.
    state.OpenFile(Write("comma.csv", "Name,Price,City\n\"Smith, J\",12.5,Paris\nLee,7,\"New York\"\n"));
    state.SwitchToDelimited();
    state.SetDelimiterSlot(kSlotComma, true);
    state.SetQualifier(U'"');
    ASSERT_TRUE(state.Parse(true));
    const auto& s = state.Settings();
    ASSERT_EQ(s.GetFieldCount(), 3u);
    EXPECT_EQ(s.GetField(0).m_strName, "Name");
    EXPECT_EQ(s.GetField(1).m_strName, "Price");
    // Price is numeric although its first line holds text, because Parse(true) takes record 0 as
    // the field names and leaves it out of the kind guess.
    EXPECT_EQ(s.GetField(1).m_nKind, kAsciiNumeric);
    EXPECT_EQ(s.GetField(2).m_nKind, kAsciiCategorical);
    EXPECT_EQ(s.GetHeaderRecord(), 0);
}

TEST_F(TextDialogStateTest, ParsesFixedWidthFile) {
    CTextDialogState state;
    state.OpenFile(Write("fixed.txt", "AB   12  x\nCD   34  y\nEF   56  z\n"));
    ASSERT_TRUE(state.Parse(false));
    const auto& s = state.Settings();
    ASSERT_EQ(s.GetFieldCount(), 3u);
    EXPECT_EQ(s.GetField(0).m_strName, "Field1");
    EXPECT_EQ(s.GetField(1).m_nKind, kAsciiNumeric);
}

TEST_F(TextDialogStateTest, EncodingChangeClearsColumnsButKeepsSkippedRecords) {
    CTextDialogState state;
    state.OpenFile(Write("enc.txt", "a 1\nb 2\nc 3\n"));
    // Records count from zero, so this skips the line "b 2".
    state.Settings().AddSkippedRecord(1);
    ASSERT_TRUE(state.Parse(false));
    state.SetEncoding(kEncodingUtf8);
    EXPECT_FALSE(state.HasColumns());
    EXPECT_EQ(state.Settings().SkippedRecords(), std::vector<uint32_t>{1});
    state.ResetDefinition(true);
    EXPECT_TRUE(state.Settings().SkippedRecords().empty());
}

TEST_F(TextDialogStateTest, OkChecksAskInColumnOrderAndNumberDuplicatesUntilUnique) {
    CTextDialogState state;
    auto& s = state.Settings();
    s.AddField(0, 4, kAsciiNumeric, "Price");
    s.AddField(5, 9, kAsciiNumeric, "Price");
    s.AddField(10, 14, kAsciiNumeric, "Price");
    s.AddField(15, 19, kAsciiCategorical, "");
    s.AddField(20, 24, kAsciiUndecided, "Kind");
    s.AddField(25, 29, kAsciiNotImported, "");

    // Each NextProblem call reports the first column still at fault, so a proposal has to be
    // accepted before the next one shows up. Columns count from zero but messages from one: column
    // 2 is field number 3, which gets Price_3 because Price_2 was taken by the step before.
    CTextDialogProblem p = state.NextProblem();
    EXPECT_EQ(p.kind, CTextDialogProblem::kDuplicateName);
    EXPECT_EQ(p.text, "Field number 2 must have a unique name.\nSet an arbitrary name? - Price_2");
    state.AcceptProposal(p);
    p = state.NextProblem();
    EXPECT_EQ(p.column, 2u);
    EXPECT_EQ(p.proposedName, "Price_3");
    state.AcceptProposal(p);
    p = state.NextProblem();
    EXPECT_EQ(p.text, "Field number 4 must have a name.\nSet an arbitrary name? - Field_4");
    state.AcceptProposal(p);
    p = state.NextProblem();
    EXPECT_EQ(p.kind, CTextDialogProblem::kNoKind);
    EXPECT_EQ(p.text, "Type of field number 5 must be specified.");
    // A missing kind is settled here by setting it directly, not through AcceptProposal. The last
    // field has no name either, yet it raises no problem since it is not imported.
    s.GetField(4).m_nKind = kAsciiCategorical;
    EXPECT_EQ(state.NextProblem().kind, CTextDialogProblem::kNone);
}

TEST_F(TextDialogStateTest, QualityToQuantityAsksAndNoKeepsQuality) {
    CTextDialogState state;
    state.Settings().AddField(0, 4, kAsciiCategorical, "A");
    // Answers are used in order: No leaves the column categorical, then Yes lets the same request
    // through. The later change from numeric to a date asks nothing, so the count stays at two
    // boxes.
    sink.QueueAnswers({IDNO, IDYES});
    EXPECT_EQ(state.SetColumnKind(0, kAsciiNumeric), kAsciiCategorical);
    EXPECT_EQ(state.SetColumnKind(0, kAsciiNumeric), kAsciiNumeric);
    ASSERT_EQ(sink.Boxes().size(), 2u);
    EXPECT_NE(sink.Boxes()[0].text.find("Quality to Quantity"), std::string::npos);
    EXPECT_EQ(state.SetColumnKind(0, kAsciiDateDMY), kAsciiDateDMY);
    EXPECT_EQ(sink.Boxes().size(), 2u);
}

TEST_F(TextDialogStateTest, SpecialValuesArePaddedOrCleared) {
    CTextDialogState state;
    state.SetSpecialValues(" N/A ", "");
    EXPECT_EQ(state.Settings().m_strSpecial, "N/A");
    // An empty replacement becomes as many blanks as the trimmed special value has characters,
    // three for "N/A". Without a special value the replacement is dropped too, even when one is
    // given.
    EXPECT_EQ(state.Settings().m_strReplacement, "   ");
    state.SetSpecialValues("", "x");
    EXPECT_TRUE(state.Settings().m_strSpecial.empty());
    EXPECT_TRUE(state.Settings().m_strReplacement.empty());
}

TEST_F(TextDialogStateTest, LogPathPickedHereClearsTheDocumentFlag) {
    C_ASCII_File_Settings loaded;
    loaded.m_strLogFile = "/tmp/doc.log";
    loaded.m_bLogPathFromDocument = true;
    {
        CTextDialogState state(&loaded);
        // Both halves pass the path that was loaded, so the flag's different outcome comes from
        // the second argument and not from a changed path.
        state.Accept("/tmp/doc.log", false);
        EXPECT_TRUE(state.Settings().m_bLogPathFromDocument);
    }
    CTextDialogState state(&loaded);
    state.Accept("/tmp/doc.log", true);
    EXPECT_FALSE(state.Settings().m_bLogPathFromDocument);
    EXPECT_EQ(state.Settings().m_strLogFile, "/tmp/doc.log");
}

}  // namespace
