// A run cancelled during the formula search and finished with --partial-results lists the rules of the
// search steps that were finished, pruned as a whole run prunes its rules: never the untested laws of the
// step under way, so never more formula rules than the whole run.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"
#include "tools/tablegen/tablegen.h"

namespace {

// Counts the polls of the calculation and cancels at poll `cancelAt` (never when it is 0).
class CancelAtPoll : public CQrNullPercentDialog {
public:
    explicit CancelAtPoll(int cancelAt) : m_cancelAt(cancelAt) {}
    bool SetPercent(int) override { return Poll(); }
    bool ContinueStep() override { return Poll(); }
    bool IsNotCancelled() override { return Poll(); }
    void SetStepText(const std::string& text, bool keepPercent) override {
        if (!keepPercent) m_calculating = text == "Calculating";
    }
    int Polls() const { return m_polls.load(); }

private:
    bool Poll() {
        if (m_calculating && !IsCancelled() && ++m_polls == m_cancelAt) MarkCancelled();
        return !IsCancelled();
    }
    const int m_cancelAt;
    std::atomic<bool> m_calculating{false};
    std::atomic<int> m_polls{0};
};

// The rule texts of a run report's formula section, one per rule, without their numbers.
std::multiset<std::string> FormulaRuleTexts(const std::string& report) {
    std::multiset<std::string> rules;
    const size_t section = report.find("FORMULA RULES:");
    if (section == std::string::npos) return rules;
    std::istringstream lines(report.substr(section));
    std::string line, rule;
    auto flush = [&] {
        if (!rule.empty()) rules.insert(rule);
        rule.clear();
    };
    while (std::getline(lines, line)) {
        const size_t paren = line.find(")\t");
        if (paren != std::string::npos && paren > 0 && line.find_first_not_of("0123456789") == paren) {
            flush();
            rule = line.substr(paren + 2);
        } else if (!rule.empty() && line.rfind("\tThe rule exists", 0) != 0 && !line.empty()) {
            rule += "|" + line;
        } else if (line.empty()) {
            flush();
        }
    }
    flush();
    return rules;
}

// A table whose formula search is all in its first steps (few numbers, many categories), and one whose
// first steps propose many laws that the next test pass is to verify (many related numbers).
std::vector<qrgen::TableDescription> Tables() {
    qrgen::TableDescription narrow;
    narrow.seed = 3;
    narrow.records = 600;
    narrow.Add("x1: number 1..100 decimals 2").Add("x2: number 1..100 decimals 2");
    narrow.Add("y = x1 * 2 + 3 decimals 2").Add("z = x1 * x2 decimals 2");
    for (int i = 1; i <= 10; ++i) narrow.Add("c" + std::to_string(i) + ": category a*3 b c d");
    for (int i = 1; i <= 5; ++i)
        narrow.Add("if c" + std::to_string(i) + " = a then c" + std::to_string(i + 5) + " = b");

    qrgen::TableDescription wide;
    wide.seed = 3;
    wide.records = 600;
    for (int i = 1; i <= 8; ++i) wide.Add("x" + std::to_string(i) + ": number 1..100 decimals 2");
    for (int i = 1; i <= 6; ++i)
        wide.Add("y" + std::to_string(i) + " = x" + std::to_string(i) + " * 2.5 + x" + std::to_string(i % 8 + 1) +
                 " noise 0.01 decimals 2");
    for (int i = 1; i <= 4; ++i)
        wide.Add("z" + std::to_string(i) + " = x" + std::to_string(i) + " * x" + std::to_string(i + 3) +
                 " noise 0.02 decimals 2");
    wide.Add("g: category p*3 q r").Add("h: category u v w").Add("if g = p then h = u");
    return {narrow, wide};
}

TEST(DriverPartialResults, ACancelDuringTheSearchListsOnlyRulesOfFinishedSteps) {
    qrtest::ScratchDir dir;
    int tableNumber = 0;
    for (const qrgen::TableDescription& description : Tables()) {
        const std::string table = (dir / ("t" + std::to_string(++tableNumber) + ".csv")).string();
        SCOPED_TRACE(table);
        qrgen::WriteTableFiles(description, table, "");
        QrDriverOptions options;
        options.workers = 1;  // the polls come in the same order in every run
        options.partialResults = true;
        CancelAtPoll counting(0);
        const QrDriverResult full = QrRunDriver(table, &counting, options);
        ASSERT_EQ(full.exitCode, 0) << full.error;
        ASSERT_GT(full.formulaRules, 0);
        const std::multiset<std::string> fullRules = FormulaRuleTexts(full.runReport);
        ASSERT_EQ(fullRules.size(), static_cast<size_t>(full.formulaRules));

        int partialRuns = 0;
        for (const int permille : {125, 250, 500, 750, 900, 950, 990, 999}) {
            const int cancelAt = static_cast<int>(static_cast<int64_t>(counting.Polls()) * permille / 1000);
            SCOPED_TRACE("cancelled at poll " + std::to_string(cancelAt) + " of " +
                         std::to_string(counting.Polls()));
            CancelAtPoll progress(cancelAt);
            const QrDriverResult r = QrRunDriver(table, &progress, options);
            EXPECT_TRUE(progress.IsCancelled());
            EXPECT_EQ(r.exitCode, 130) << r.error;
            if (!r.analysed) continue;
            ++partialRuns;
            EXPECT_TRUE(r.partial);
            EXPECT_LE(r.formulaRules, full.formulaRules);
            EXPECT_LE(r.ifThenRules + r.formulaRules, full.ifThenRules + full.formulaRules);
            // Each listed formula rule is one the whole run lists as well, verified over every record.
            for (const std::string& rule : FormulaRuleTexts(r.runReport))
                EXPECT_EQ(fullRules.count(rule), 1u) << rule;
        }
        // A cancel once the first steps are done has rules to give.
        EXPECT_GE(partialRuns, 2);
    }
}

}  // namespace
