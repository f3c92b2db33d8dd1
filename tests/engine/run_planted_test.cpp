// Whole runs over generated tables with planted rules and planted errors: the deviation summary lists the
// planted errors on their fields, the spelling findings hold the planted misspellings, and the results do
// not depend on the number of workers.
#include <gtest/gtest.h>

#include <set>

#include "laws/law.h"
#include "laws/law_container.h"
#include "tests/engine/run_test_support.h"

namespace {

struct RunResult {
    std::vector<std::tuple<uint16_t, double, uint32_t>> rules;  // type, level, cases of every rule
    std::vector<std::tuple<uint32_t, uint16_t, double, uint16_t, std::vector<CQrRuleRef>>> deviations;
    std::vector<CSimilarQualValue> spelling;
    int state = -1;
};

RunResult RunOnce(const std::filesystem::path& csv, int workers) {
    CQr2InputResult context;
    context.GetRunSettings().workers = static_cast<unsigned>(workers);
    const CQrRunScope run(context);
    std::string error;
    RunResult out;
    if (!qrtest::ReadGeneratedTable(csv.string(), context, error)) {
        ADD_FAILURE() << error;
        return out;
    }
    // Without the false-alarm filter every broken rule counts, so each planted error must be graded.
    context.RuleOptions().m_bFilterFalseAlarms = 0;
    CQrAlgorythm driver(&context);
    driver.FindConstantLaws();
    EXPECT_EQ(driver.Run(), 1) << workers;
    out.state = driver.GetState();
    for (CQrContainer* c : {driver.GetIfThenContainer(), driver.GetFormulaContainer()})
        for (int i = 0; i < c->GetSize(); ++i)
            out.rules.emplace_back(c->GetLaw(i)->GetType(), c->GetLaw(i)->accLevel, c->GetLaw(i)->caseCount);
    CQrDeviationsSummary& s = driver.GetDeviationsSummary();
    for (int i = 0; i < s.GetSize(); ++i)
        out.deviations.emplace_back(s[i].recordNumber, s[i].field, s[i].level, s[i].value, s[i].rules);
    for (int i = 0; i < driver.GetSpellingFindings().GetSize(); ++i)
        out.spelling.push_back(driver.GetSpellingFindings().GetEntry(i));
    return out;
}

TEST(RunPlanted, FindsPlantedErrorsAndMisspellingsWithAnyWorkerCount) {
    qrtest::ScratchDir dir;
    const auto csv = dir / "planted.csv";
    qrgen::TableDescription spec;
    spec.seed = 11;
    spec.records = 5000;
    spec.errorRate = 0.002;
    spec.Add("x: number 1..100")
        .Add("y = x * 2 + 3")
        .Add("g: category p q r s")
        .Add("h: category u v w")
        .Add("if g = p then h = u")
        .Add("city: category Berlin*3 Hamburg*3 Munich*2")
        .Add("misspell city");
    const std::vector<qrgen::Deviation> planted = qrgen::WriteTableFiles(spec, csv.string(), "");
    ASSERT_FALSE(planted.empty());

    const RunResult one = RunOnce(csv, 1);
    ASSERT_EQ(one.state, 0);
    ASSERT_FALSE(one.rules.empty());

    // Field positions follow the columns: x 0, y 1, g 2, h 3, city 4.
    const std::map<std::string, uint16_t> fieldOf{{"x", 0}, {"y", 1}, {"g", 2}, {"h", 3}, {"city", 4}};
    std::set<std::pair<uint32_t, uint16_t>> graded;
    for (const auto& d : one.deviations) graded.insert({std::get<0>(d), std::get<1>(d)});
    std::set<uint32_t> misspelled;
    for (const CSimilarQualValue& f : one.spelling) misspelled.insert(f.records.begin(), f.records.end());
    for (const qrgen::Deviation& d : planted) {
        if (d.field == "city") {
            EXPECT_TRUE(misspelled.count(d.record)) << "misspelling of record " << d.record;
        } else {
            EXPECT_TRUE(graded.count({d.record, fieldOf.at(d.field)}))
                << d.field << " of record " << d.record;
        }
    }
    for (const auto& d : one.deviations) EXPECT_GT(std::get<2>(d), 0.6);

    for (const int workers : {2, 4, 8}) {
        const RunResult other = RunOnce(csv, workers);
        EXPECT_EQ(other.rules, one.rules) << workers;
        EXPECT_EQ(other.deviations, one.deviations) << workers;
        EXPECT_EQ(other.spelling.size(), one.spelling.size()) << workers;
    }
}

}  // namespace
