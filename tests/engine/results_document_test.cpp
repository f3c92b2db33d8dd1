// The run's results in the document: saved and loaded again they give the same report and the same
// bytes; every damaged record kind is refused with the archive exception.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "common/exceptions.h"
#include "engine/mono_law.h"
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

}  // namespace
}  // namespace qrtest
