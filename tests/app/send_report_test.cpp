// Send Report: the attachments handed to a stub mail program (it records its arguments and copies the files
// it was given), their order, titles and folder, and the ways the command ends without mailing.
#include "app/send_report.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "reports/report_issuing.h"
#include "common/richtext_rtf.h"
#include "input/input_result.h"
#include "output/printprogress.h"
#include "tests/document/doc_test_support.h"

namespace {

namespace fs = std::filesystem;
using qrtest::DocFixture;

// Reads the file byte for byte in binary mode. A file that cannot be opened gives an empty string
// and no failure, so a comparison of two texts proves something only while one of them is known to
// exist.
std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Installs a shell script as the mail program and keeps what it was given under the scratch
// folder. Send runs one command and copies its attachments and folder into the fixture, so a test
// can check the command's own account against argv.txt and the copies in received.
class SendReport : public DocFixture {
protected:
    void SetUp() override {
        received = scratch / "received";
        fs::create_directories(received);
        // The script finds argv.txt, exit.code and received through the folder it lies in itself,
        // so it has to stand directly in scratch. Without an exit.code file it exits with 0.
        stub = scratch / "mailer";
        // Records one argument per line, copies each attached file, then exits with the code in exit.code.
        std::ofstream(stub) << "#!/bin/sh\n"
                               "dir=\"$(dirname \"$0\")\"\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$dir/argv.txt\"; done\n"
                               "while [ $# -gt 0 ]; do\n"
                               "  if [ \"$1\" = --attach ]; then cp \"$2\" \"$dir/received/\"; shift; fi\n"
                               "  shift\n"
                               "done\n"
                               "exit $(cat \"$dir/exit.code\" 2>/dev/null || echo 0)\n";
        ::chmod(stub.c_str(), 0755);
        profile.WriteProfileString(kQrMailSection, kQrMailCommandKey, stub.string());
    }

    // The stub appends to argv.txt, so the result covers the sends made since the file was last
    // removed. No file gives an empty list.
    std::vector<std::string> Argv() const {
        std::vector<std::string> lines;
        std::ifstream in(scratch / "argv.txt");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Sends with the document's issuer; the RTF report is the run report written as the RTF target does.
    bool Send(CQrDoc& doc, const QrSendReportChoices& choices, CQrSendPercentModel& box,
              const std::string& title = {}, bool rtfFails = false) {
        // The lambda handed to the command captures the issuer by reference, so the issuer is
        // declared first and destroyed last. With rtfFails the lambda reports failure without
        // writing a file.
        CQrReportIssuer issuer(doc);
        CQrSendReport command(doc, issuer, title, [&](const std::string& path, CQrSendPercentModel& sendBox) {
            return !rtfFails && issuer.WriteRunReportRTF(path, &sendBox) == 1;
        });
        const bool sent = command.Send(choices, box);
        // Copied out on success and failure alike, before the command goes out of scope, so tests
        // can also check that a failed send leaves both empty.
        attachments = command.Attachments();
        folder = command.Folder();
        return sent;
    }

    fs::path received;
    fs::path stub;
    std::vector<QrMailAttachment> attachments;
    std::string folder;
};

TEST_F(SendReport, AnUnsavedDocumentMailsItsTwoReportsFromAFreshFolderThatOutlivesTheCall) {
    auto doc = CalculatedDoc();
    CQrSendPercentModel box(doc->GetRuleCount(), doc->GetContext().GetFieldCount());
    QrSendReportChoices choices;  // text and RTF; the document file cannot be chosen unsaved
    ASSERT_TRUE(Send(*doc, choices, box));
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(box.GetPercent(), 100);
    EXPECT_FALSE(box.IsCancelEnabled());

    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0].title, "Report.txt");
    EXPECT_EQ(attachments[1].title, "Report.rtf");
    EXPECT_EQ(fs::path(attachments[0].path).parent_path(), fs::path(folder));
    EXPECT_EQ(fs::path(attachments[0].path).filename(), "Report.txt");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask keeps the nine permission bits and drops the file type; 0700 gives access to the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a private folder";
    EXPECT_EQ(Argv(), (std::vector<std::string>{"--attach", attachments[0].path, "--attach", attachments[1].path}));

    // The text attachment is the text file the text-file target writes; the RTF reads back as the report.
    CQrReportIssuer issuer(*doc);
    const fs::path printed = scratch / "printed.txt";
    ASSERT_EQ(issuer.PrintResultsToTextFile(printed.string()), 1);
    EXPECT_EQ(FileText(received / "Report.txt"), FileText(printed));
    EXPECT_TRUE(fs::exists(attachments[0].path)) << "the mail program reads them after it returns";
    const ReportTextContent rtf = RtfSubsetReader::Parse(FileText(received / "Report.rtf"));
    EXPECT_NE(rtf.text.find("Rule's probability"), std::string::npos);

    // A second send makes a new folder.
    const std::string first = folder;
    // The stub overwrites its copies in received on a further send, so the comparisons with them
    // come before this one.
    CQrSendPercentModel again(1, 1);
    ASSERT_TRUE(Send(*doc, choices, again));
    EXPECT_NE(folder, first);
}

// The search resumes one character after the last hit, so overlapping hits count too: "aa" in
// "aaa" gives 2.
size_t Count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// The rule report window shows a page of the rules (the context's first and last rule); both mailed reports
// still hold every rule, and the window's page is put back afterwards.
TEST_F(SendReport, BothReportsHoldEveryRuleWhateverPageTheWindowShows) {
    auto doc = CalculatedDoc();
    // More than two rules are needed so that a page ending at 1 leaves some out; with fewer, the
    // check could not tell a page from the whole.
    ASSERT_GT(doc->GetRuleCount(), 2);
    CQr2InputResult& context = doc->GetContext();
    const fs::path whole = scratch / "whole.txt";
    CQrReportIssuer issuer(*doc);
    context.ReportWords()[kWordFirstRule] = 0;
    // An end of -1 stands for no limit. This print is the yardstick for both mailed reports, and
    // the page printed after it must hold fewer rules.
    context.ReportWords()[kWordRuleEnd] = -1;
    ASSERT_EQ(issuer.PrintResultsToTextFile(whole.string()), 1);
    const fs::path page = scratch / "page.txt";
    // This setting stays in force for the send below, which has to report the whole and then give
    // back 0 and 1.
    context.ReportWords()[kWordRuleEnd] = 1;
    ASSERT_EQ(issuer.PrintResultsToTextFile(page.string()), 1);
    const std::string marker = "Rule's probability";
    const size_t all = Count(FileText(whole), marker);
    ASSERT_GT(all, Count(FileText(page), marker)) << "the page holds fewer rules";

    CQrSendPercentModel box(doc->GetRuleCount(), context.GetFieldCount());
    ASSERT_TRUE(Send(*doc, QrSendReportChoices{}, box));
    EXPECT_EQ(FileText(received / "Report.txt"), FileText(whole));
    // The RTF cannot be compared byte for byte with the text file, so the marker is counted in the
    // text read back from it.
    EXPECT_EQ(all, Count(RtfSubsetReader::Parse(FileText(received / "Report.rtf")).text, marker));
    EXPECT_EQ(0, context.ReportWords()[kWordFirstRule]);
    EXPECT_EQ(1, context.ReportWords()[kWordRuleEnd]);
}

TEST_F(SendReport, ASavedDocumentAttachesItselfAndItsDataFileAndNamesTheReportsAfterItsPath) {
    auto doc = NewDoc();
    // The data file and the text report share the name "audit.txt": both keep it.
    ASSERT_TRUE(BindTable(*doc, qrtest::ResultsTableText(), "audit.txt"));
    ASSERT_EQ(doc->Calculate(), 1);
    const fs::path saved = scratch / "audit.qnl";
    ASSERT_TRUE(doc->SaveToFile(saved.string()));
    CQrSendPercentModel box(doc->GetRuleCount(), 1);
    const QrSendReportChoices all{true, true, true, true};
    ASSERT_TRUE(Send(*doc, all, box, "audit.qnl"));

    ASSERT_EQ(attachments.size(), 4u);
    EXPECT_EQ(attachments[0].title, "audit.qnl");
    EXPECT_EQ(attachments[1].title, "audit.txt");
    EXPECT_EQ(attachments[2].title, (scratch / "audit.txt").string());
    EXPECT_EQ(attachments[3].title, (scratch / "audit.rtf").string());
    for (const QrMailAttachment& a : attachments) {
        // The file on disk bears the last part of its title, so the two called audit.txt cannot
        // share a folder, as the check after the loop requires.
        EXPECT_EQ(fs::path(a.path).filename(), fs::path(a.title).filename());
        EXPECT_TRUE(fs::exists(a.path)) << a.path;
    }
    EXPECT_NE(attachments[1].path, attachments[2].path);
    EXPECT_EQ(qrtest::ReadFileBytes(attachments[0].path), qrtest::ReadFileBytes(saved));
    EXPECT_EQ(qrtest::ReadFileBytes(attachments[1].path), qrtest::ReadFileBytes(scratch / "audit.txt"));
    // Read before the second send, which would add its own arguments to the same file.
    const std::vector<std::string> argv = Argv();
    ASSERT_EQ(argv.size(), 8u);
    // The arguments come in pairs, so the paths stand at the odd places: attachment 0 at 1,
    // attachment 3 at 7.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(argv[2 * i + 1], attachments[i].path);

    // An ODBC data source has no data file to attach.
    doc->GetContext().SetSourceType(QrSourceOdbc);
    CQrSendPercentModel odbcBox(1, 1);
    // Two choices are set but one attachment results, the text report: the data file choice has no
    // effect for this source type.
    ASSERT_TRUE(Send(*doc, {false, true, true, false}, odbcBox));
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].title, (scratch / "audit.txt").string());
}

// Each way out without mail leaves no attachment folder.
TEST_F(SendReport, FailuresShowTheirMessageAndMailNothing) {
    struct Case {
        const char* name;
        std::string command;  // empty: the stub
        const char* exitCode;
        bool rtfFails;
        std::string message;  // empty: nothing shown
        bool mailerRuns;
    };
    const std::vector<Case> cases = {
        {"mailer exits 4", "", "4", false, "Send Mail failed to send message.", true},
        {"no mail program", "/nonexistent/mailer", "0", false, "Cannot Load File /nonexistent/mailer", false},
        {"RTF report fails", "", "0", true, "", false},
    };
    auto doc = CalculatedDoc();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.Clear();
        // argv.txt is both the stub's log and the sign that it ran, so one left from the previous
        // case would give a false answer.
        fs::remove(scratch / "argv.txt");
        std::ofstream(scratch / "exit.code") << c.exitCode;
        profile.WriteProfileString(kQrMailSection, kQrMailCommandKey, c.command.empty() ? stub.string() : c.command);
        CQrSendPercentModel box(1, 1);
        EXPECT_FALSE(Send(*doc, {}, box, {}, c.rtfFails));
        EXPECT_TRUE(folder.empty());
        EXPECT_TRUE(attachments.empty());
        EXPECT_EQ(fs::exists(scratch / "argv.txt"), c.mailerRuns);
        const std::vector<std::string> boxes = BoxTexts();
        if (c.message.empty()) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], c.message);
        }
    }
    EXPECT_EQ(QrSendReportTitle("", "rtf"), "Report.rtf");
    // Just the last extension is replaced; the dot in the folder name a.b stays.
    EXPECT_EQ(QrSendReportTitle("/home/u/a.b/audit.qnl", "txt"), "/home/u/a.b/audit.txt");
}

TEST_F(SendReport, CancelWhileTheTextReportIsWrittenMailsNothingAndLeavesNoFolder) {
    class CancelOnFirstItem : public CQrSendPercentModel {
    public:
        using CQrSendPercentModel::CQrSendPercentModel;
        // The cancel answer is set before the base class handles the step, so the very first item
        // already meets a cancelled box.
        bool StepItem(int32_t item) override {
            ApplyCancelAnswer(true);
            return CQrSendPercentModel::StepItem(item);
        }
    };
    auto doc = CalculatedDoc();
    CancelOnFirstItem box(doc->GetRuleCount(), 1);
    EXPECT_FALSE(Send(*doc, {}, box));
    EXPECT_TRUE(folder.empty());
    EXPECT_FALSE(fs::exists(scratch / "argv.txt"));
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(fs::is_empty(received));
}

}  // namespace
