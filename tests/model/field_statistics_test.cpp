// Mean and standard deviation of numeric fields for values with a large common offset.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/field_quantity.h"
#include "tests/model/field_test_util.h"

using namespace fieldtest;

namespace {

std::string Text(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", x);
    return text;
}

// offset + 0 .. 9 (and an empty record): the mean moves with the offset, the deviation and the number of
// intervals do not. The sample deviation of 0 .. 9 is sqrt(82.5 / 9).
TEST(NumericStatistics, LargeCommonOffsetKeepsTheSpread) {
    const double deviation = std::sqrt(82.5 / 9);
    int intervals = -1;
    for (double offset : {0.0, 1e6, 1.7e9, 1e12}) {
        SCOPED_TRACE(offset);
        FakeContext context;
        CQrQuantityField field("T", 0, QrOriginNumberOrDate, 0, 1, 1, 1);
        std::vector<std::string> texts;
        for (int k = 0; k < 10; ++k) texts.push_back(Text(offset + k));
        texts.push_back("");
        ReadColumn(field, context, texts);
        const CQrStatistics& values = field.StatisticsOfValues();
        EXPECT_NEAR(values.m_dMean, offset + 4.5, 1e-6 * std::max(1.0, offset * 1e-9));
        EXPECT_NEAR(values.m_dDeviation, deviation, 1e-9);
        // The records' statistics count the empty record as 0.
        const double mean = (offset * 10 + 45) / 11;
        EXPECT_NEAR(field.StatisticsOfRecords().m_dMean, mean, 1e-6 * std::max(1.0, mean * 1e-9));
        ASSERT_NE(field.GetIntervals(), nullptr);
        if (intervals < 0) intervals = field.GetIntervals()->GetCount();
        EXPECT_EQ(field.GetIntervals()->GetCount(), intervals);
        EXPECT_GT(intervals, 1);
    }
}

// The shifted sums give the plain formula's results on ordinary data, also when the first value is not the
// smallest, and a constant column keeps its mean with deviation 0.
TEST(NumericStatistics, OrdinaryDataAndConstantColumns) {
    struct Case {
        std::vector<double> values;
        double mean, deviation;
    };
    const Case cases[] = {
        {{1, 2, 3}, 2, 1}, {{3, 1, 2}, 2, 1}, {{-5, 5}, 0, std::sqrt(50.0)}, {{7, 7, 7}, 7, 0}, {{42}, 42, 0},
    };
    for (const Case& k : cases) {
        CQrStatistics s;
        for (double x : k.values) s.Add(x);
        s.Finish(static_cast<uint32_t>(k.values.size()));
        EXPECT_DOUBLE_EQ(s.m_dMean, k.mean);
        EXPECT_NEAR(s.m_dDeviation, k.deviation, 1e-12);
    }
}

// The reading pass notes whether every value is whole (exactly, at most 2^53 either side of 0): empties
// and texts that are no number count as empty, not as fractions; a field with no value at all cannot tell.
TEST(NumericStatistics, TheReadingPassNotesWhetherEveryValueIsWhole) {
    using Wholeness = CQrQuantityField::Wholeness;
    const struct {
        std::vector<std::string> texts;
        Wholeness wholeness;
    } cases[] = {
        {{"1", "-40", "", "3.0", "NA", "9007199254740992"}, Wholeness::Whole},
        {{"1", "2", "2.5"}, Wholeness::Fractional},
        {{"0.000001", "4"}, Wholeness::Fractional},
        {{"1", "18014398509481984"}, Wholeness::Fractional},
        {{"", "NA"}, Wholeness::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts.back());
        FakeContext context;
        CQrQuantityField field("T", 0, QrOriginNumberOrDate, 0, 1, 1, 1);
        EXPECT_EQ(field.GetWholeness(), Wholeness::Unknown);
        ReadColumn(field, context, c.texts);
        EXPECT_EQ(field.GetWholeness(), c.wholeness);
        // A second pass judges its own values.
        ReadColumn(field, context, {"5", "6"});
        EXPECT_EQ(field.GetWholeness(), Wholeness::Whole);
    }
}

}  // namespace
