// Which files a report may be written to: the proposal of its save dialog and the files refused (the open
// document, any document, the analysed data, by link too), and the dialog asked again after a refusal.
#include "common/report_file_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// Where the document's name with the report's extension is a file of the data (staff.txt read by
// staff.qnl), the proposal is the report's own name beside it, numbered while that is refused too: never a
// name the rules refuse, so that a refusal never proposes the refused file again.
TEST(ReportFileRules, TheProposalIsNeverARefusedName) {
    const struct {
        const char* document;
        std::vector<std::string> sources;
        const char* extension;
        const char* proposal;
    } cases[] = {
        {"/d/staff.qnl", {"/d/staff.txt"}, "txt", "/d/staff-report.txt"},
        {"/d/staff.qnl", {"/d/staff.csv"}, "csv", "/d/staff-report.csv"},
        {"/d/staff.qnl", {"/d/staff.csv"}, "txt", "/d/staff.txt"},
        {"/d/staff.qnl", {"/d/staff.db", "/d/staff-report.db"}, "db", "/d/staff-report2.db"},
        {"", {"report.txt"}, "txt", "report-report.txt"},
    };
    for (const auto& c : cases) {
        const QrReportFileRules rules(c.document, c.sources);
        const std::string proposal = rules.Proposal(c.extension);
        EXPECT_EQ(proposal, c.proposal) << c.document << " " << c.extension;
        EXPECT_EQ(rules.Refusal(proposal), "") << proposal;
    }
}

// A refused pick of another folder is asked again there on the proposal's name, unless that name is a file
// of the data there too: then on the proposal itself.
TEST(ReportFileRules, TheDialogIsNeverAskedAgainOnARefusedName) {
    RecordingMessageSink sink;
    ScopedMessageSink scoped(sink);
    const QrReportFileRules rules("/home/u/staff.qnl", {"/data/staff.txt"});
    std::vector<std::string> asked;
    std::vector<std::string> answers{"/data/staff.txt", "/home/u/staff.txt"};
    auto ask = [&](const std::string&, const std::string& path) {
        asked.push_back(path);
        const std::string answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    EXPECT_EQ(QrAskReportFile(rules, "txt", ask, "/home/u/staff.txt", ""), "/home/u/staff.txt");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "/home/u/staff.txt");
    EXPECT_EQ(sink.Boxes().size(), 1u);
}

TEST(ReportFileRules, TheUsersFilesAreRefusedWithTheirReason) {
    qrtest::ScratchDir scratch;
    const std::filesystem::path data = scratch / "staff.csv";
    const std::filesystem::path document = scratch / "t7.qnl";
    std::ofstream(data) << "a,b\n";
    std::ofstream(document) << "x";
    std::filesystem::create_symlink(data, scratch / "link.csv");
    std::ofstream(scratch / "other.qnl") << "x";
    std::filesystem::create_symlink(scratch / "other.qnl", scratch / "other-link.txt");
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
        {(scratch / "other-link.txt").string(), "is a Quarnel document"},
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
