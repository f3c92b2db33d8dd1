// A run reads its settings only from the value it took when it started: the analysis context's settings
// changed while the run goes on (from its progress calls, the way an interface thread may change them
// meanwhile) change nothing of what the run finds, saves or reports.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/progress.h"
#include "input/rule_options.h"
#include "laws/formula_container.h"
#include "tests/engine/results_run_support.h"

namespace {

using qrtest::ResultsRunFixture;

// Calls the action at its first progress call, then behaves as the plain dialog.
class ChangingProgress : public CQrNullPercentDialog {
public:
    explicit ChangingProgress(std::function<void()> action) : m_action(std::move(action)) {}
    bool SetPercent(int percent) override {
        if (m_action) std::exchange(m_action, nullptr)();
        return CQrNullPercentDialog::SetPercent(percent);
    }

private:
    std::function<void()> m_action;
};

// What a finished run shows of itself: the saved results, the report, the rule counts.
struct RunOutcome {
    std::vector<uint8_t> results;
    std::string report;
    int ifThenRules = 0;
    int formulaRules = 0;
    int rulesChoice = 0;  // the one the report was printed with
    bool operator==(const RunOutcome&) const = default;
};

class RunSettingsTest : public ResultsRunFixture {
protected:
    void SetUp() override {
        ResultsRunFixture::SetUp();
        context.Thresholds().tolerance = 0.05;
        context.Thresholds().minFormulaDeviation = 1.0;
        context.Thresholds().maxConditions = 2;
    }

    // The report lists the rules as the rules choice asks when it is printed (the user may change that
    // choice on a finished run's report): `rulesChoice` is the one it is printed with.
    RunOutcome Outcome(CQrAlgorythm& run, int rulesChoice = -1) {
        if (rulesChoice >= 0) context.DeviationReport().rulesChoice = rulesChoice;
        return {Save(run), Report(run), run.GetIfThenRuleCount(), run.GetFormulaRuleCount(),
                context.DeviationReport().rulesChoice};
    }

    // Settings far from the fixture's in every threshold and rule kind the run reads.
    void ChangeEverySetting() {
        QrThresholds t = context.Thresholds();
        t.minCases = 3;
        t.probability = 0.6;
        t.accuracy = 0.8;
        t.tolerance = 0.2;
        t.minFormulaDeviation = 1000;
        context.SetThresholds(t);
        context.DeviationReport().rulesChoice = 2;
        context.Thresholds().maxConditions = 1;
        CQrOptionInfo& o = context.RuleOptions();
        o.m_bSimple = o.m_bInterval = o.m_bLinear = o.m_bParabola = o.m_bSpelling = 0;
        o.m_bStartsWith = 1;
        o.m_bFilterFalseAlarms = 0;
    }
};

TEST_F(RunSettingsTest, SettingsChangedDuringTheRunDoNotReachIt) {
    const RunOutcome first = Outcome(*Run());
    ASSERT_GT(first.ifThenRules, 0);
    ASSERT_GT(first.formulaRules, 0);

    // The settings change right after the run has taken them (its first progress call comes after its
    // fields have built their conditions, before its containers are made).
    ChangingProgress progress([this] { ChangeEverySetting(); });
    context.SetProgressDialog(&progress);
    auto changed = Run();
    context.SetProgressDialog(nullptr);
    EXPECT_EQ(context.Thresholds().minCases, 3u);  // the change did happen
    EXPECT_EQ(changed->GetSettings().thresholds.minCases, 20u);
    EXPECT_TRUE(Outcome(*changed, first.rulesChoice) == first);

    // The next run takes the changed settings, and they do change what it finds.
    const RunOutcome next = Outcome(*Run());
    EXPECT_FALSE(next == first);
}

TEST_F(RunSettingsTest, ARunHandedItsSettingsIgnoresTheContexts) {
    const QrAnalysisSettings handed = context.GetAnalysisSettings();
    const RunOutcome first = Outcome(*Run());
    ChangeEverySetting();
    CQrAlgorythm run(&context, handed);
    ASSERT_EQ(run.GetState(), CQrAlgorythm::StateReady);
    run.FindConstantLaws();
    ASSERT_EQ(run.Run(), 1);
    EXPECT_TRUE(Outcome(run, first.rulesChoice) == first);
}

// The formula rules' coefficients are rounded to the digits the run took when it started, not to those the
// context's number settings give while it runs.
TEST_F(RunSettingsTest, TheFormulaRulesRoundToTheDigitsTheRunTook) {
    QrAnalysisSettings handed = context.GetAnalysisSettings();
    ASSERT_NE(handed.coefficientDigits, 7);
    handed.coefficientDigits = 7;
    CQrAlgorythm run(&context, handed);
    ASSERT_EQ(run.GetState(), CQrAlgorythm::StateReady);
    run.FindConstantLaws();
    ASSERT_EQ(run.Run(), 1);
    const auto* formula = dynamic_cast<const CQrQuantityLawContainer*>(run.GetFormulaContainer());
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(formula->GetCoefficientDigits(), 7);
}

}  // namespace
