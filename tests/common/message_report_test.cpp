/*
 * These tests drive the message functions and the exception runner with a recording sink installed
 * in place of the usual one, then read back what was shown. A test declares the sink first and the
 * scoped installer second, so the installer is destroyed while the sink still exists. Failures
 * start in a callable wrapped by a small runner class, travel out of its Execute into the
 * inherited Run, and come back as a result of 0 plus recorded messages.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "common/exception_report.h"
#include "common/message_sink.h"
#include "common/thread.h"

namespace {

TEST(MessageBox, HelpIdAppendsTheHintButTheBoxGetsNoHelpContext) {
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    // A help id other than zero adds the F1 hint on a line of its own; the same text with id 0
    // stays bare.
    ShowMessageById(64011, MB_YESNO, 5);
    ShowMessageById(64011, MB_YESNO, 0);
    ShowMessageText("Plain", MB_OK, 0);
    const auto boxes = sink.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Do you really want to cancel the current process?\n(Press F1 for Help)");
    EXPECT_EQ(boxes[0].helpContext, 0u);
    EXPECT_EQ(boxes[0].type, MB_YESNO);
    EXPECT_EQ(boxes[1].text, "Do you really want to cancel the current process?");
    EXPECT_EQ(boxes[2].text, "Plain");
}

TEST(MessageBox, AnswersTheScriptThenTheDefaultButton) {
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    // One answer is queued for two boxes: the first consumes it, and the second falls back to its
    // default button, which for Retry/Cancel is also Retry.
    sink.QueueAnswers({IDRETRY});
    EXPECT_EQ(QrMessageBox("a", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(QrMessageBox("b", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(QrMessageBox("c", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(QrMessageBox("d", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
    // An OK box has a single button, so asking for the second as default still yields IDOK.
    EXPECT_EQ(QrMessageBox("e", MB_OK | MB_DEFBUTTON2), IDOK);
}

class Runner : public COrvExceptionCauter {
public:
    explicit Runner(std::function<int()> work) : m_work(std::move(work)) {}
    int Execute() override { return m_work(); }

private:
    std::function<int()> m_work;
};

// Captures the exception by value and throws it with its static type E, so a handler chosen by
// type sees the same class the case named. The explicit int return type is needed: with no return
// statement the lambda would deduce void and not convert to std::function<int()>.
template <typename E>
std::function<int()> Throws(E e) {
    return [e]() -> int { throw e; };
}

TEST(ExceptionRunner, ReportsEachFailureKindWithItsText) {
    struct Case {
        const char* name;
        std::function<int()> work;
        std::string text;  // empty: no box
        unsigned type;
        bool beep;
    };
    const std::string memory = "Memory Error\r\nNot enough  memory";
    const Case cases[] = {
        {"named file", []() -> int { ThrowNamedFileException("data.csv", CFileException::fileNotFound, 2); },
         "I/O Error:\r\nFile or path does not exist\r\nFile data.csv", MB_OK | MB_ICONHAND, true},
        {"file exception with its name",
         Throws(CFileException(CFileException::accessDenied, 13, "hidden.txt")),
         "I/O Error:\r\nAccess to file denied\r\nFile hidden.txt", MB_OK | MB_ICONHAND, true},
        {"other file cause", Throws(CFileException(CFileException::hardIO, 5)),
         "I/O Error:\r\nUndefined File Error\r\nFile ", MB_OK | MB_ICONHAND, true},
        {"memory", Throws(CMemoryException()), memory, MB_OK | MB_ICONHAND, true},
        {"bad_alloc", Throws(std::bad_alloc()), memory, MB_OK | MB_ICONHAND, true},
        {"database", Throws(CDBException("no such table: t", 1, "HY000")), "ODBC Error\r\nno such table: t",
         MB_OK | MB_ICONHAND, true},
        {"thread", Throws(CQrThreadException("worker text")), "worker text", MB_OK | MB_ICONHAND, true},
        {"archive", Throws(CArchiveException(CArchiveException::endOfFile, "a.qrd")),
         "Unexpected end of file.\r\nFile a.qrd", MB_OK | MB_ICONEXCLAMATION, false},
        {"other framework", Throws(CNotSupportedException("not here")), "not here",
         MB_OK | MB_ICONEXCLAMATION, false},
        {"standard", Throws(std::runtime_error("odd")), "odd", MB_OK | MB_ICONEXCLAMATION, false},
        {"user cancel", Throws(CUserException()), "", 0, false},
    };
    // Each case gets a fresh sink, so the message counts below cover one failure only.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMessageSink sink;
        ScopedMessageSink scoped(sink);
        Runner runner(c.work);
        EXPECT_EQ(runner.Run(), 0);
        const auto messages = sink.Messages();
        if (c.text.empty()) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        // A beep is recorded as a message of its own ahead of the box, hence two entries; the box
        // is the last one either way.
        ASSERT_EQ(messages.size(), c.beep ? 2u : 1u);
        if (c.beep) {
            EXPECT_TRUE(messages[0].beep);
        }
        EXPECT_EQ(messages.back().text, c.text);
        EXPECT_EQ(messages.back().type, c.type);
        EXPECT_EQ(messages.back().helpContext, 0u);
    }
}

TEST(ExceptionRunner, ResultsAndPassThrough) {
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    // Work that returns 0 gives the same result as a reported failure; only the sink tells the two
    // apart.
    EXPECT_EQ(Runner([] { return 0; }).Run(), 0);
    EXPECT_EQ(Runner([] { return 7; }).Run(), 7);
    EXPECT_TRUE(sink.Messages().empty());
    // A thrown int is none of the reported kinds: it leaves Run unchanged and nothing is shown.
    EXPECT_THROW(Runner([]() -> int { throw 3; }).Run(), int);
    EXPECT_TRUE(sink.Messages().empty());

    // Called directly, with no exception in flight, OnFailure shows the memory text and returns 0,
    // not the 1 of the work.
    EXPECT_EQ(Runner([] { return 1; }).OnFailure(), 0);
    ASSERT_EQ(sink.Boxes().size(), 1u);
    EXPECT_EQ(sink.Boxes()[0].text, "Memory Error\r\nNot enough  memory");
}

}  // namespace
