/*
 * Checks how CODBCError turns file, memory and database failures into message boxes. The fixture
 * puts a recording sink in place of real boxes, so a test reads the texts, types and beeps from it
 * and can queue the answers a user would give. The number given to the reporter is a mask: its
 * bits choose the kinds that are shown, and the top one of its 16 bits adds a beep. A report
 * returns true only when Retry was offered and chosen.
 */
#include "common/file_error.h"

#include <gtest/gtest.h>

#include "common/message_sink.h"
#include "tests/support/file_error_cases.h"

namespace {

class FileErrorTest : public ::testing::Test {
protected:
    RecordingMessageSink sink;
    // Declared after the sink it refers to: members are destroyed in reverse order, so the sink
    // outlives its use.
    ScopedMessageSink scoped{sink};
};

TEST_F(FileErrorTest, EveryCauseHasItsKindAndTheKindsBoxText) {
    // All kinds but not the beep bit 0x8000, hence the beep count of 0 below.
    CODBCError reporter(0x7FFF);
    for (const qrtest::FileErrorCase& c : qrtest::FileErrorCases()) {
        EXPECT_EQ(CODBCError::KindFromFileCause(c.cause), c.kind) << c.cause;
        // The sink gathers boxes over the whole loop; without clearing it the second cause would
        // already find two.
        sink.Clear();
        EXPECT_FALSE(reporter.ReportFileException(CFileException(c.cause), "/tmp/x.txt", false));
        ASSERT_EQ(sink.Boxes().size(), 1u) << c.cause;
        EXPECT_EQ(sink.Boxes()[0].text, std::string("I/O Error:\r\n") + c.line + "\r\nFile /tmp/x.txt")
            << c.cause;
        EXPECT_EQ(sink.Boxes()[0].type, MB_OK | MB_ICONHAND);
        EXPECT_EQ(sink.BeepCount(), 0u);
    }
}

TEST_F(FileErrorTest, KindsNoCauseGivesHaveTheirTexts) {
    // The two spaces in the memory text are part of it and are compared exactly.
    const std::pair<uint32_t, const char*> table[] = {{0x08, "Not enough  memory"},
                                                      {0x03, "Undefined File Error"}};
    for (const auto& [kind, line] : table)
        EXPECT_EQ(CODBCError::FileErrorText(kind, "/tmp/x.txt"),
                  std::string("I/O Error:\r\n") + line + "\r\nFile /tmp/x.txt")
            << kind;
}

TEST_F(FileErrorTest, OnlyKindsInTheMaskAreShown) {
    // A kind is shown when it shares a bit with the mask: 0x81 & 0x01 is 1, so the hard I/O error
    // appears, while 0x02 and 0 share none.
    CODBCError onlyMissing(0x0001);
    CFileException hardIO(CFileException::hardIO);
    EXPECT_FALSE(onlyMissing.ReportFileException(hardIO, "", false));
    ASSERT_EQ(sink.Boxes().size(), 1u) << "kind 0x81 shares the bit of a missing file";
    EXPECT_EQ(sink.Boxes()[0].text, "I/O Error:\r\nUndefined File Error\r\nFile ");

    sink.Clear();
    // A report that is masked out shows nothing and returns false even when Retry is offered, so a
    // caller that loops on true stops.
    EXPECT_FALSE(onlyMissing.ReportFileError(0x02, "a", true));
    EXPECT_FALSE(onlyMissing.ReportFileError(0, "a", true));
    EXPECT_FALSE(onlyMissing.ReportMemoryError(true));
    EXPECT_FALSE(onlyMissing.ReportDatabaseError(nullptr, true));
    EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(FileErrorTest, MemoryAndDatabaseTexts) {
    CODBCError reporter(0x7FFF);
    reporter.ReportMemoryError(false);
    // Without an exception only the heading is shown, with no text after it.
    reporter.ReportDatabaseError(nullptr, false);
    CDBException e("[unixODBC] no such table", 1, "42S02");
    reporter.ReportDatabaseError(&e, false);
    const auto boxes = sink.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Memory Error\r\nNot enough  memory");
    EXPECT_EQ(boxes[1].text, "ODBC Error\r\n");
    EXPECT_EQ(boxes[2].text, "ODBC Error\r\n[unixODBC] no such table");
    EXPECT_EQ(sink.BeepCount(), 0u);
}

TEST_F(FileErrorTest, RetryOnlyWhenOfferedAndChosenAndABeepBeforeEachBoxWithTheBeepBit) {
    CODBCError reporter(0xFFFF);
    // One answer is used for each box, in this order. The third is Retry as well, but that box
    // offers only OK, so the report still returns false.
    sink.QueueAnswers({IDRETRY, IDCANCEL, IDRETRY});
    EXPECT_TRUE(reporter.ReportFileError(0x10, "f", true));
    EXPECT_FALSE(reporter.ReportMemoryError(true));
    EXPECT_FALSE(reporter.ReportDatabaseError(nullptr, false)) << "no Retry without the retry flag";
    const auto messages = sink.Messages();
    ASSERT_EQ(messages.size(), 6u);
    // Three reports give six messages, a beep at each even index and its box right after it.
    for (size_t i = 0; i < 6; i += 2) {
        EXPECT_TRUE(messages[i].beep);
        EXPECT_EQ(messages[i].type, MB_ICONHAND);
        EXPECT_FALSE(messages[i + 1].beep);
    }
    EXPECT_EQ(messages[1].type, MB_RETRYCANCEL | MB_ICONHAND);
    EXPECT_EQ(messages[5].type, MB_OK | MB_ICONHAND);
}

}  // namespace
