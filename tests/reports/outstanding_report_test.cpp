// The outstanding-rules report on a real run: a range printed into one target with the "(out of  N)"
// titles, page breaks only with the norm rules, the two panes written for one group, and the pane's
// message when no group fits the choice.
#include "reports/outstanding_report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <numeric>

#include "reports/report_issuing.h"
#include "common/richtext_pane.h"
#include "input/deviated_rule_index.h"
#include "input/input_result.h"
#include "output/print_outstanding.h"
#include "output/printtofile.h"
#include "tests/document/doc_test_support.h"

namespace {

using qrtest::DocFixture;

// Cities c1 to c6 go with low values of five numeric fields and c7 with high ones: one outstanding group
// for each pair of City with a numeric field.
std::string FiveGroupTable() {
    // Column k holds v * k plus the offset (k * 7) % 5, which is 2, 4, 1, 3, 0 for k = 1 to 5. A
    // row of value 100 thus reads 102,204,301,403,500: the five columns rise together with v.
    std::string text = "City,Q1,Q2,Q3,Q4,Q5\n";
    auto row = [&](const std::string& city, int v) {
        text += city;
        for (int k = 1; k <= 5; ++k) text += "," + std::to_string(v * k + (k * 7) % 5);
        text += "\n";
    };
    for (int k = 1; k <= 6; ++k)
        for (int i = 0; i < 40; ++i) row("c" + std::to_string(k), 100);
    for (int i = 0; i < 40; ++i) row("c7", 500);
    // The background: 2000 rows over thirteen other cities. 37 and 600 share no factor, so (i *
    // 37) % 600 takes each value from 0 to 599 once in 600 rows, an even spread for the c cities
    // to stand out against.
    for (int i = 0; i < 2000; ++i) row("n" + std::to_string(i % 13), (i * 37) % 600);
    return text;
}

// Counts the page breaks.
class PagedString : public CQrPrintToString {
public:
    using CQrPrintToString::CQrPrintToString;
    int NewPage() override {
        ++pages;
        return 1;
    }
    int pages = 0;
};

// Hands out the addresses of its own two panes, so it must outlive the views that print into them.
class Panes : public CQrOutstandingPaneSource {
public:
    CQrRichTextPane* GetNormPane() override { return &norm; }
    CQrRichTextPane* GetOutstandingRulePane() override { return &rule; }
    CQrHeadlessRichTextPane norm, rule;
};

class Index : public CQrOutstandingIndexState {
public:
    void RefreshPane() override { ++refreshed; }
    int GetPosition() const override { return position; }
    const std::vector<int>& GetList() const override { return list; }
    std::vector<int> list;
    int position = 0;
    int refreshed = 0;
};

class OutstandingReportTest : public DocFixture {
protected:
    void SetUp() override {
        doc = NewDoc();
        ASSERT_TRUE(BindTable(*doc, FiveGroupTable()));
        // The option is set before Calculate, because the groups are read from the result of that
        // run. The first test also expects title # 4 to be missing, which says something only when
        // more than three groups exist.
        doc->GetContext().RuleOptions().m_bOutstanding = 1;
        ASSERT_EQ(doc->Calculate(), 1);
        groups = doc->GetContext().OutstandingRules().GetSize();
        ASSERT_GE(groups, 5);
        list.resize(static_cast<size_t>(groups));
        std::iota(list.begin(), list.end(), 0);
        issuer = std::make_unique<CQrReportIssuer>(*doc);
    }

    // Makes a new target on each call, so the text and the page count start afresh. The result is
    // checked with EXPECT_EQ because the ASSERT macros need a function that returns void.
    std::string Print(QrOutstandingPrintJob job, int* pages = nullptr) {
        PagedString target(&issuer->PrintContext());
        CQrOutstandingReport report(*issuer);
        EXPECT_EQ(report.PrintRange(target, nullptr, list, job), 1);
        if (pages) *pages = target.pages;
        return target.GetText();
    }

    // Declared before issuer, which is built on *doc: members are destroyed in reverse order, so
    // the issuer goes first.
    std::unique_ptr<CQrDoc> doc;
    std::unique_ptr<CQrReportIssuer> issuer;
    int groups = 0;
    std::vector<int> list;
};

TEST_F(OutstandingReportTest, ARangePrintsItsGroupsUnderTheirTitles) {
    const std::string n = std::to_string(groups);
    QrOutstandingPrintJob job;
    job.start = 0;
    // The end is exclusive: 0 to 3 prints positions 0, 1 and 2 under the titles # 1 to # 3.
    job.end = 3;
    job.normRules = false;
    job.newPage = true;
    job.heading = "Audit {2026}";
    int pages = -1;
    const std::string text = Print(job, &pages);
    // rfind with position 0 can match at the very start alone, so the heading must be the first
    // line. In plain text its braces stay as they are.
    EXPECT_EQ(text.rfind("\tAudit {2026}\r\n", 0), 0u) << text.substr(0, 80);
    for (int k = 1; k <= 3; ++k)
        EXPECT_NE(text.find("Outstanding Rule # " + std::to_string(k) + "  (out of  " + n + ")"),
                  std::string::npos)
            << k;
    EXPECT_EQ(text.find("Outstanding Rule # 4  "), std::string::npos);
    EXPECT_EQ(text.find("The rules representing the norm"), std::string::npos);
    EXPECT_EQ(pages, 0);

    job.normRules = true;
    const std::string withNorm = Print(job, &pages);
    EXPECT_EQ(pages, 2);  // none after the last group
    EXPECT_GT(withNorm.size(), text.size());
    EXPECT_NE(withNorm.find("The rule is unexpected since:"), std::string::npos);

    // The items counted: each group, and its rules with the norm.
    const CDeviatedRuleIndex& index = doc->GetContext().OutstandingRules();
    int32_t rules = 0;
    for (int p = 0; p < 3; ++p) rules += static_cast<int32_t>(index.GetAt(p)->ruleNumbers.size());
    EXPECT_EQ(CQrOutstandingReport::ItemTotal(index, list, job), 3 + rules);
    job.normRules = false;
    EXPECT_EQ(CQrOutstandingReport::ItemTotal(index, list, job), 3);
}

TEST_F(OutstandingReportTest, AnRtfFileIsOneDocumentWithTheHeadingEscaped) {
    const std::string path = (scratch / "outstanding.rtf").string();
    {
        // The target lives in this inner block alone, so it is destroyed before the file is opened
        // for reading.
        CZhDRReportToRTF target(&issuer->PrintContext(), nullptr, path);
        QrOutstandingPrintJob job;
        job.start = 0;
        job.end = 2;
        job.newPage = true;
        job.heading = "Audit {2026}";
        CQrOutstandingReport report(*issuer);
        EXPECT_EQ(report.PrintRange(target, nullptr, list, job), 1);
    }
    std::ifstream in(path, std::ios::binary);
    const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rtf.rfind("{\\rtf", 0), 0u) << rtf.substr(0, 40);
    // The search starts at 1, past the opening found above; a second header would mean that a
    // group had begun a document of its own.
    EXPECT_EQ(rtf.find("{\\rtf", 1), std::string::npos) << "one document";
    EXPECT_NE(rtf.find("Audit \\{2026\\}"), std::string::npos);
    EXPECT_EQ(rtf.find("\\tx"), std::string::npos) << "no tab stops of its own";
    EXPECT_NE(rtf.find("\\page"), std::string::npos);
    // The substring runs from the last character that is no blank or line end to the end of the
    // file. Being exactly "}", it shows that nothing follows the closing brace, not even a line
    // end.
    EXPECT_EQ(rtf.substr(rtf.find_last_not_of("\r\n ")), "}");
}

TEST_F(OutstandingReportTest, TheViewsShowTheGroupAndItsNorm) {
    Panes panes;
    Index index;
    index.list = {2, 0, 1};
    // Position 1 of the list {2, 0, 1} holds group 0. The title numbers the position, not the
    // group: 1 + 1 = 2, out of the list's 3 entries rather than the document's groups.
    index.position = 1;
    CQrDRPrintToView1 norm(&issuer->PrintContext(), nullptr, &panes);
    CQrDRPrintToView2 rule(&issuer->PrintContext(), nullptr, &panes);
    CQrOutstandingReport report(*issuer);
    EXPECT_EQ(report.PrintToViews(norm, rule, -1, 1, [&] { return &index; }), 1);
    EXPECT_EQ(index.refreshed, 1);
    const std::string heading = panes.rule.GetReportText().GetLine(0);
    EXPECT_EQ(heading, "\tOutstanding Rule # 2  (out of  3)");
    EXPECT_NE(panes.norm.GetReportText().GetText().find("The rule is unexpected since:"), std::string::npos);

    // The printed group matches the pane: the same text under the same title.
    PagedString printed(&issuer->PrintContext());
    QrOutstandingPrintJob job;
    // The range 1 to 2 over the same list covers position 1 alone, the entry the views have just
    // shown.
    job.start = 1;
    job.end = 2;
    job.normRules = false;
    EXPECT_EQ(report.PrintRange(printed, nullptr, index.list, job), 1);
    EXPECT_NE(printed.GetText().find("Outstanding Rule # 2  (out of  3)"), std::string::npos);

    // No group for the choice: the norm pane says so, the rule pane stays as it was.
    index.list.clear();
    index.position = -1;
    // New targets over the same panes: the heading still found in the rule pane at the end comes
    // from the first call.
    CQrDRPrintToView1 norm2(&issuer->PrintContext(), nullptr, &panes);
    CQrDRPrintToView2 rule2(&issuer->PrintContext(), nullptr, &panes);
    EXPECT_EQ(report.PrintToViews(norm2, rule2, -1, 0, [&] { return &index; }), 0);
    EXPECT_EQ(panes.norm.GetReportText().GetLine(0),
              " No rule has been found containing the selected Field and Rule Type.");
    EXPECT_EQ(panes.rule.GetReportText().GetLine(0), heading);
}

}  // namespace
