// Which files a report may be written to: the proposal of its save dialog and the files refused (the open
// document, any document, the analysed data, by link too), and the dialog asked again after a refusal.
#include "common/report_file_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/message_sink.h"
#include "tests/support/test_support.h"

namespace {

TEST(ReportFileRules, TheProposalIsTheDocumentsNameWithTheReportsExtension) {
    const struct {
        const char* document;
        const char* extension;
        const char* proposal;
    } cases[] = {
        {"/d/t7.qnl", "txt", "/d/t7.txt"},     {"/d/t7.qnl", "rtf", "/d/t7.rtf"},
        {"/d/t7.QNL", "sqlite", "/d/t7.sqlite"}, {"/d/t7.qnl", "db", "/d/t7.db"},
        {"/d.x/plain", "txt", "/d.x/plain.txt"}, {"/d/.hidden", "txt", "/d/.hidden.txt"},
        {"", "rtf", "report.rtf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QrReportFileRules(c.document, {"/d/staff.csv"}).Proposal(c.extension), c.proposal)
            << c.document << " " << c.extension;
}

TEST(ReportFileRules, TheUsersFilesAreRefusedWithTheirReason) {
    qrtest::ScratchDir scratch;
    const std::filesystem::path data = scratch / "staff.csv";
    const std::filesystem::path document = scratch / "t7.qnl";
    std::ofstream(data) << "a,b\n";
    std::ofstream(document) << "x";
    std::filesystem::create_symlink(data, scratch / "link.csv");
    const std::filesystem::path workbook = scratch / "joined.sqlite";
    const QrReportFileRules rules(document.string(), {data.string(), workbook.string(), ""});
    const std::string folder = scratch.path().string();
    const struct {
        std::string path;
        const char* reason;  // a part of the box text; "" when allowed
    } cases[] = {
        {document.string(), "is the open document"},
        {folder + "/sub/../t7.qnl", "is the open document"},
        {folder + "/other.qnl", "is a Quarnel document"},
        {folder + "/OTHER.Qnl", "is a Quarnel document"},
        {data.string(), "is a file of the data"},
        {folder + "/./staff.csv", "is a file of the data"},
        {(scratch / "link.csv").string(), "is a file of the data"},
        {workbook.string(), "is a file of the data"},  // not there yet: the path alone counts
        {folder + "/t7.txt", ""},
        {folder + "/staff.csv.txt", ""},
        {folder + "/qnl", ""},
    };
    for (const auto& c : cases) {
        const std::string refusal = rules.Refusal(c.path);
        if (*c.reason == 0) {
            EXPECT_EQ(refusal, "") << c.path;
        } else {
            EXPECT_NE(refusal.find(c.reason), std::string::npos) << c.path << ": " << refusal;
            EXPECT_NE(refusal.find(c.path), std::string::npos) << "names the file: " << refusal;
        }
    }
    // A document without a file refuses documents and the data all the same.
    EXPECT_NE(QrReportFileRules("", {data.string()}).Refusal(data.string()), "");
    EXPECT_NE(QrReportFileRules().Refusal("/x/a.qnl"), "");
    EXPECT_EQ(QrReportFileRules().Refusal("/x/a.txt"), "");
}

TEST(ReportFileRules, ARefusedPickIsToldAndAskedAgainOnTheProposalInItsFolder) {
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    const QrReportFileRules rules("/home/u/t7.qnl", {"/data/staff.csv"});
    struct Asked {
        std::string name, path;
    };
    std::vector<Asked> asked;
    std::vector<std::string> answers{"/data/staff.csv", "/home/u/t7.qnl", "/data/t7.txt"};
    auto ask = [&](const std::string& name, const std::string& path) {
        asked.push_back({name, path});
        const std::string answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    EXPECT_EQ(QrAskReportFile(rules, "txt", ask, "/home/u/t7.txt", ""), "/data/t7.txt");
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].name, "/home/u/t7.txt");
    EXPECT_EQ(asked[1].path, "/data/t7.txt");
    EXPECT_EQ(asked[2].path, "/home/u/t7.txt");
    ASSERT_EQ(sink.Boxes().size(), 2u);
    EXPECT_NE(sink.Boxes()[0].text.find("\"/data/staff.csv\" is a file of the data"), std::string::npos)
        << sink.Boxes()[0].text;
    EXPECT_NE(sink.Boxes()[1].text.find("is the open document"), std::string::npos) << sink.Boxes()[1].text;

    // Cancel ends it, on the first dialog or after a refusal.
    answers = {"/data/staff.csv", ""};
    EXPECT_EQ(QrAskReportFile(rules, "txt", ask, "", "/home/u/rules.txt"), "");
    EXPECT_EQ(sink.Boxes().size(), 3u);
}

}  // namespace
