// The files a report is refused by every name that reaches them: a hard link, a link to a file not there
// yet, a folder reached through a link, and a link to a document under another extension.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/report_file_rules.h"
#include "tests/support/test_support.h"

namespace reportfilelinks {
namespace {

namespace fs = std::filesystem;

TEST(ReportFileRules, EveryNameOfARefusedFileIsRefused) {
    qrtest::ScratchDir scratch;
    const std::string d = scratch.path().string();
    std::ofstream(scratch / "data.csv") << "a,b\n";
    std::ofstream(scratch / "other.csv") << "a,b\n";
    std::ofstream(scratch / "doc.qnl") << "x";
    fs::create_hard_link(scratch / "data.csv", scratch / "hard.csv");
    fs::create_directory(scratch / "real");
    fs::create_directory_symlink("real", scratch / "via");
    fs::create_symlink("later.csv", scratch / "dangling.csv");
    fs::create_symlink("doc.qnl", scratch / "doc.txt");
    fs::create_symlink(scratch / "real" / "new.db", scratch / "real" / "newlink.txt");
    // The data: a file, a database not made yet in a folder reached both ways, a link not resolved yet.
    const QrReportFileRules rules("", {d + "/data.csv", d + "/real/new.db", d + "/later.csv"});
    const struct {
        std::string path;
        const char* reason;  // a part of the refusal; "" when allowed
    } cases[] = {
        {d + "/hard.csv", "is a file of the data"},
        {d + "/via/new.db", "is a file of the data"},
        {d + "/via/../via/new.db", "is a file of the data"},
        {d + "/real/newlink.txt", "is a file of the data"},
        {d + "/dangling.csv", "is a file of the data"},
        {d + "/doc.txt", "is a Quarnel document"},
        {d + "/other.csv", ""},
        {d + "/via/other.db", ""},
        {d + "/real/new.db.txt", ""},
    };
    for (const auto& c : cases) {
        const std::string refusal = rules.Refusal(c.path);
        if (*c.reason == 0)
            EXPECT_EQ(refusal, "") << c.path;
        else
            EXPECT_NE(refusal.find(c.reason), std::string::npos) << c.path << ": " << refusal;
    }
    // The open document by a hard link.
    fs::create_hard_link(scratch / "doc.qnl", scratch / "doc-hard.txt");
    EXPECT_NE(QrReportFileRules(d + "/doc.qnl", {}).Refusal(d + "/doc-hard.txt").find("is the open document"),
              std::string::npos);
}

}  // namespace
}  // namespace reportfilelinks
