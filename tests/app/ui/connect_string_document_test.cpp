// Documents from others whose ODBC connect string hides attributes behind a "{" in a password, opened in
// the running application: no library is loaded, no ".dsn" written, no database file made, and the box
// says what refused the string, with no "Source ODBC :" heading above it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/ui/app.h"
#include "common/message_sink.h"
#include "tests/database/odbc_fixture.h"
#include "tests/support/built_files.h"
#include "tests/support/gui_pump.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/sent_documents.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

namespace fs = std::filesystem;

class ConnectStringDocuments : public ::testing::Test {
protected:
    ConnectStringDocuments() : m_sinkScope(sink) {}
    void SetUp() override {
        qrodbc::ConfigDir();
        ASSERT_TRUE(qrtest::MakePeopleDatabase(db));
        setenv("QR_MARKER_FILE", marker.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("QR_MARKER_FILE");
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }

    qrtest::ScratchDir scratch;
    const fs::path db = scratch / "t.db", marker = scratch / "marker";
    const std::string library = qrtest::BuiltFile("qr_test_marker_library");
    RecordingMessageSink sink;

private:
    ScopedMessageSink m_sinkScope;
};

TEST_F(ConnectStringDocuments, AStringHidingAttributesIsRefusedWhenItsDocumentOpens) {
    const std::string saved = "DRIVER={SQLite3};Database=" + db.string();
    QrDriverOptions options;
    options.tables = {"people"};
    options.odbc = saved;
    options.saveDocument = (scratch / "saved.qnl").string();
    const QrDriverResult save = QrRunDriver(std::string(), nullptr, options);
    ASSERT_EQ(save.exitCode, 0) << save.error;
    std::ifstream in(scratch / "saved.qnl", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    const std::string pg = "DRIVER={PostgreSQL Unicode};Servername=localhost;UID=u;";
    const std::string sqlite = "DRIVER=SQLite3;Database=" + db.string();
    const struct {
        std::string connect;
        std::string said;
    } cases[] = {
        {pg + "PWD=a{;" + sqlite + ";LoadExt=" + library + ";x=}", "gives DRIVER more than once"},
        {pg + "Password=a{;" + sqlite + ";SAVEFILE=" + (scratch / "s").string() + ";x=}",
         "gives DRIVER more than once"},
        {pg + "PWD= {a;DRIVER=SQLite3;Database=" + (scratch / "new.db").string() + ";x=}",
         "gives DRIVER more than once"},
        {pg + "PWD=a{;DRIVER=" + library + ";x=}", "gives DRIVER more than once"},
        {saved + ";LoadExt=" + library, "sets LoadExt"},
    };
    int n = 0;
    for (const auto& [connect, said] : cases) {
        SCOPED_TRACE(connect);
        std::string sent = bytes;
        ASSERT_GT(qrtest::ReplaceStoredText(sent, saved, connect), 0);
        const fs::path document = scratch / ("sent" + std::to_string(++n) + ".qnl");
        std::ofstream(document, std::ios::binary) << sent;
        sink.Clear();
        QrApp()->OpenDocumentFile(document.string());
        qrtest::PumpEvents(50);
        std::string boxes;
        for (const RecordedMessage& m : sink.Boxes()) boxes += m.text + "\n";
        EXPECT_NE(boxes.find(said), std::string::npos) << boxes;
        EXPECT_EQ(boxes.find("Source ODBC"), std::string::npos) << boxes;
        QrApp()->GetDocManager()->CloseDocuments(true);
        qrtest::PumpEvents();
    }
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(scratch / "s.dsn"));
    EXPECT_FALSE(fs::exists(scratch / "new.db"));
}

// A document naming a server that takes the connection and never answers, through a driver that does not
// keep to the login time (FreeTDS without a protocol version): the window answers its events while the
// connect waits, and once the login time and its grace are up the box names the server.
TEST_F(ConnectStringDocuments, TheWindowAnswersWhileASilentServerIsWaitedFor) {
    QR_FREETDS_OR_SKIP();
    const std::string saved = "DRIVER={SQLite3};Database=" + db.string();
    QrDriverOptions options;
    options.tables = {"people"};
    options.odbc = saved;
    options.saveDocument = (scratch / "saved.qnl").string();
    ASSERT_EQ(QrRunDriver(std::string(), nullptr, options).exitCode, 0);
    std::ifstream in(scratch / "saved.qnl", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    qrtest::LoopbackListener listener(0);
    ASSERT_NE(listener.Port(), 0);
    const std::string server = "127.0.0.1:" + std::to_string(listener.Port());
    ASSERT_GT(qrtest::ReplaceStoredText(bytes, saved,
                                        "DRIVER={FreeTDS};Server=127.0.0.1;Port=" +
                                            std::to_string(listener.Port()) + ";UID=sa;PWD=x"),
              0);
    const fs::path document = scratch / "silent.qnl";
    std::ofstream(document, std::ios::binary) << bytes;

    // Events the window receives while the document opens: each runs at once when the window answers.
    bool opening = false;
    int answered = 0;
    wxTimer ticks;
    ticks.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { answered += opening ? 1 : 0; });
    ticks.Start(200);
    sink.Clear();
    const auto started = std::chrono::steady_clock::now();
    opening = true;
    QrApp()->OpenDocumentFile(document.string());
    opening = false;
    const auto waited = std::chrono::steady_clock::now() - started;
    ticks.Stop();
    listener.Stop();  // the driver's connect, left to its worker, ends
    qrtest::PumpEvents(50);
    // The login time is 15 s and the grace 5 s; the window answered throughout.
    EXPECT_LT(waited, std::chrono::seconds(90));
    EXPECT_GT(answered, 10);
    std::string boxes;
    for (const RecordedMessage& m : sink.Boxes()) boxes += m.text + "\n";
    EXPECT_NE(boxes.find("The server \"" + server + "\" did not answer within 15 seconds."),
              std::string::npos)
        << boxes;
}

}  // namespace
