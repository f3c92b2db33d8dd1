// Record exchange arrays and the value-number index entries.
#include <gtest/gtest.h>

#include "input/field_list.h"
#include "input/record_exchange.h"

namespace {

TEST(RecordExchangeArray, FillsNothingFromAnEmptyListAndSumsValueLengths) {
    CQrFieldListHolder holder;
    CQrODBCRecordExchangeArray a;
    a.Add("x", "old", 2);
    // Filling replaces what was there: the entry added above goes although the holder has no field
    // to put in its place.
    a.FillFromFields(holder);
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(a.GetTotalValueLength(), 0u);

    a.Add("Name", "", 0);
    a.Add("Age", "", 2);
    EXPECT_EQ(a.GetTotalValueLength(), 0u);
    a[0].value = "Paris";
    a[1].value = "31";
    // Only the value texts count, 5 + 2 here; the third argument of Add adds nothing to the sum.
    EXPECT_EQ(a.GetTotalValueLength(), 7u);
    EXPECT_EQ(a.displayFormat, 1);
}

TEST(ValueNumberIndex, AppendsTheNumbersOfTheFirstEntryWithTheKey) {
    CQrFieldValuesActualNumberArr arr;
    auto first = std::make_unique<CQrFieldValuesActualNumber>(5);
    first->numbers = {1, 2};
    auto second = std::make_unique<CQrFieldValuesActualNumber>(5);
    second->numbers = {9};
    arr.Add(std::move(first));
    arr.Add(std::move(second));
    // No entry has this key yet, so one is added, which makes the three counted at the end.
    arr.FindOrAdd(0xFFFF).numbers.push_back(4);

    std::vector<uint32_t> out{7};
    // The numbers go behind the 7 already in the vector, and the 9 of the second entry with key 5
    // is left out.
    arr.AppendValuesOfField(out, 5);
    EXPECT_EQ(out, (std::vector<uint32_t>{7, 1, 2}));
    arr.AppendValuesOfField(out, 6);
    EXPECT_EQ(out.size(), 3u);
    arr.AppendValuesOfField(out, 0xFFFF);
    EXPECT_EQ(out.back(), 4u);
    EXPECT_EQ(arr.GetSize(), 3);
}

}  // namespace
