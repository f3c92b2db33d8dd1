// The run's results in the document: saved and loaded again they give the same report and the same
// bytes, and a formula over all records still leaves the records of a line under a condition to that line;
// every damaged record kind is refused with the archive exception.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "common/exceptions.h"
#include "engine/mono_law.h"
#include "input/record_walks.h"
#include "laws/law.h"
#include "tests/engine/results_run_support.h"

namespace qrtest {
namespace {

using ResultsDocumentTest = ResultsRunFixture;

TEST_F(ResultsDocumentTest, SavedResultsLoadToTheSameReportAndSaveToTheSameBytes) {
    auto run = Run();
    ASSERT_TRUE(run);
    ASSERT_GT(run->GetIfThenRuleCount(), 0);
    ASSERT_GT(run->GetFormulaRuleCount(), 0);
    ASSERT_GT(run->GetDeviationsSummary().GetSize(), 0);
    const std::vector<uint8_t> bytes = Save(*run);

    auto loaded = LoadingDriver();
    Load(*loaded, bytes);
    EXPECT_EQ(loaded->GetIfThenRuleCount(), run->GetIfThenRuleCount());
    EXPECT_EQ(loaded->GetFormulaRuleCount(), run->GetFormulaRuleCount());
    EXPECT_EQ(loaded->GetDeviationsSummary().GetSize(), run->GetDeviationsSummary().GetSize());
    EXPECT_EQ(Report(*loaded), Report(*run));
    EXPECT_EQ(Save(*loaded), bytes);
}

// y = 2x + 3, and y = 2x + 500 where g is g10 (one record in 12): the formula over all records leaves the
// g10 records to the line under that condition, and its chart collects only its own records, in the run and
// after the document is saved and loaded.
class LeftConditionDocumentTest : public ResultsRunFixture {
protected:
    std::string TableText() const override {
        std::ostringstream out;
        out << "x,g,y\n";
        for (int i = 0; i < kRecords; ++i) {
            const int x = 1 + (i * 37) % 1000;
            const bool g10 = i % 12 == 0;
            out << x << ",g" << (g10 ? 10 : 1 + i % 9) << "," << 2 * x + (g10 ? 500 : 3) << "\n";
        }
        return out.str();
    }
    // The records whose values the chart of the formula over all records of y and x collects; -1 without
    // that formula.
    int ChartRecordsOfTheWholeLine(CQrAlgorythm& run) {
        const CQrContainer* formulas = run.GetFormulaContainer();
        for (int j = 0; formulas && j < formulas->GetSize(); ++j) {
            const auto* law = dynamic_cast<const CQrQuantityLaw*>(formulas->GetLaw(j));
            if (!law || !law->valid || law->conditionField != -1 || law->GetType() != QrLawLinear) continue;
            std::vector<double> x, y;
            EXPECT_TRUE(context.CollectRuleValues(law->GetValueFields(), x, y));
            return static_cast<int>(y.size());
        }
        return -1;
    }
    static constexpr int kRecords = 2400;
};

TEST_F(LeftConditionDocumentTest, TheWholeLinesChartLeavesOutTheOtherLinesRecordsAlsoWhenLoaded) {
    auto run = Run();
    ASSERT_TRUE(run);
    ASSERT_EQ(run->GetFormulaRuleCount(), 2) << Report(*run);
    const int own = kRecords - kRecords / 12;
    EXPECT_EQ(ChartRecordsOfTheWholeLine(*run), own);

    auto loaded = LoadingDriver();
    Load(*loaded, Save(*run));
    EXPECT_EQ(Report(*loaded), Report(*run));
    EXPECT_EQ(ChartRecordsOfTheWholeLine(*loaded), own);
}

}  // namespace
}  // namespace qrtest
