// Documents from others whose ODBC connect string hides attributes behind a "{" in a password, opened in
// the running application: no library is loaded, no ".dsn" written, no database file made, and the box
// says what refused the string, with no "Source ODBC :" heading above it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/ui/app.h"
#include "common/message_sink.h"
#include "tests/support/built_files.h"
#include "tests/support/gui_pump.h"
#include "tests/support/sent_documents.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

namespace fs = std::filesystem;

class ConnectStringDocuments : public ::testing::Test {
protected:
    ConnectStringDocuments() : m_sinkScope(sink) {}
    void SetUp() override {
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

}  // namespace
