// The deviation record filter: operators on texts and numbers, " and " binding more tightly than " or ",
// dates compared in one form on both sides, and the filtered search over a run's deviating records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/intl.h"
#include "engine/filtered_deviations.h"
#include "model/field_date.h"
#include "model/field_hashed.h"
#include "tests/engine/results_run_support.h"
#include "tests/model/condition_test_support.h"

namespace qrtest {
namespace {

// Field positions of the filter fixture.
constexpr uint16_t kAge = 0, kCity = 1, kSplitDate = 2, kNumberDate = 3;

// Holds one field for each comparison route of the filter: a number, a text and two date classes.
// Constructing it also changes the program-wide short date pattern for as long as the object
// lives, so a test that evaluates date lines must keep it alive until the last evaluation.
class FilterFields {
public:
    FilterFields() {
        // The push order must match kAge, kCity, kSplitDate and kNumberDate, and also the column
        // order of FilterCase::record, because a filter line finds its field and its record text
        // by position.
        m_fields.push_back(std::make_unique<CQrQuantityField>("Age", 0, QrOriginText, 0, 1, 1, 1));
        m_fields.push_back(std::make_unique<CQrQualityHashedField>("City", 1, QrOriginText, 0, 1, 1));
        m_fields.push_back(std::make_unique<CQrDateField>("Born", 2, 0, 1, 1, 1));
        m_fields.push_back(std::make_unique<CQrDateQuantityField>("Joined", 3, 0, 1, 1));
        // The context gets plain pointers; m_fields stays the owner.
        for (auto& f : m_fields) context.fields.push_back(f.get());
        // The old pattern has to be saved before the next line overwrites it. The cases write
        // dates day first: read month first, "31/12/1999" would have month 31 and be no date.
        m_pattern = QrProgramRegional().shortDatePattern;
        QrProgramRegional().shortDatePattern = "dd/mm/yyyy";
    }
    // Restoring in the destructor also covers a test that returns early from a failed ASSERT, so
    // later tests don't inherit the changed pattern.
    ~FilterFields() { QrProgramRegional().shortDatePattern = m_pattern; }

    FakeConditionContext context;

private:
    std::vector<std::unique_ptr<CQrField>> m_fields;
    std::string m_pattern;
};

// One condition of a filter. `andNext` ties it to the line after it; left false, the two are
// joined by "or".
struct Line {
    uint16_t field;
    uint16_t op;
    const char* text;
    bool andNext = false;
};

// A filter and a single record to try it on. `record` needs a text at each field position, with ""
// for a date the case does not use.
struct FilterCase {
    const char* name;
    std::vector<Line> lines;
    std::vector<std::string> record;  // Age, City, Born, Joined
    bool passes;
};

TEST(FilteredRecords, OperatorsGroupsAndDates) {
    FilterFields fields;
    const std::vector<std::string> paris20 = {"20", "Paris", "01011990", "01011990"};
    const std::vector<std::string> rome31 = {"31", "Rome", "01011990", "01011990"};
    // Several cases fail if the wrong comparison is chosen. As texts "20" sorts after "100", and
    // "20" differs from "20.0", so Age has to compare as a number. "020100" must become 2 January
    // 2000, since 1900 would not be after 31/12/1999. "someday" and "n/a" both count as 0, which
    // puts a real date above the first and 01/01/1900 above the second.
    const FilterCase cases[] = {
        {"more than 30 or Paris",
         {{kAge, QrFilterMore, "30"}, {kCity, QrFilterEqual, "Paris"}},
         paris20,
         true},
        {"more than 30 and Paris",
         {{kAge, QrFilterMore, "30", true}, {kCity, QrFilterEqual, "Paris"}},
         rome31,
         false},
        {"and binds before or",
         {{kAge, QrFilterMore, "30", true},
          {kCity, QrFilterEqual, "Paris"},
          {kCity, QrFilterStartsWith, "Ro"}},
         rome31,
         true},
        {"empty filter", {}, paris20, true},
        {"is similar never excludes", {{kCity, QrFilterSimilar, "Oslo"}}, paris20, true},
        {"unknown operator fails", {{kCity, 14, "Paris"}}, paris20, false},
        {"text equality is exact", {{kCity, QrFilterEqual, "paris"}}, paris20, false},
        {"contains", {{kCity, QrFilterContains, "ar"}}, paris20, true},
        {"does not contain", {{kCity, QrFilterNotContains, "ar"}}, paris20, false},
        {"ends with", {{kCity, QrFilterEndsWith, "is"}}, paris20, true},
        {"does not end with a longer value", {{kCity, QrFilterNotEndsWith, "Big Paris"}}, paris20, true},
        {"does not start with", {{kCity, QrFilterNotStartsWith, "Pa"}}, paris20, false},
        {"text before", {{kCity, QrFilterLess, "Rome"}}, paris20, true},
        {"text not after", {{kCity, QrFilterLessOrEqual, "Paris"}}, paris20, true},
        {"text after", {{kCity, QrFilterMore, "Paris"}}, paris20, false},
        {"numbers, not texts: 20 is less than 100", {{kAge, QrFilterLess, "100"}}, paris20, true},
        {"number equal", {{kAge, QrFilterEqual, "20.0"}}, paris20, true},
        {"number is not", {{kAge, QrFilterNot, "20"}}, paris20, false},
        {"number at most", {{kAge, QrFilterLessOrEqual, "20"}}, paris20, true},
        {"number at least", {{kAge, QrFilterMoreOrEqual, "21"}}, paris20, false},
        {"text operator on a number field", {{kAge, QrFilterStartsWith, "2"}}, paris20, true},
        {"split date after the turn of the century",
         {{kSplitDate, QrFilterMore, "31/12/1999"}},
         {"20", "Paris", "02012000", ""},
         true},
        {"split date before it",
         {{kSplitDate, QrFilterMore, "31/12/1999"}},
         {"20", "Paris", "30121999", ""},
         false},
        {"split date of six digits",
         {{kSplitDate, QrFilterMore, "31/12/1999"}},
         {"20", "Paris", "020100", ""},
         true},
        {"date number after",
         {{kNumberDate, QrFilterMore, "31/12/1999"}},
         {"20", "Paris", "", "02012000"},
         true},
        {"date number on the day",
         {{kNumberDate, QrFilterEqual, "29/02/2000"}},
         {"20", "Paris", "", "29022000"},
         true},
        {"date number before",
         {{kNumberDate, QrFilterLess, "01/03/2000"}},
         {"20", "Paris", "", "29022000"},
         true},
        {"unreadable filter date compares against 0",
         {{kNumberDate, QrFilterMore, "someday"}},
         {"20", "Paris", "", "29022000"},
         true},
        {"the day number a reader gives for a date held as a number",
         {{kNumberDate, QrFilterEqual, "29/02/2000"}},
         {"20", "Paris", "", std::to_string(QrDayNumber(2000, 2, 29))},
         true},
        {"a record date in the short-date pattern",
         {{kSplitDate, QrFilterLess, "01/03/2000"}},
         {"20", "Paris", "29/02/2000", ""},
         true},
        {"record text that is no date counts as 0",
         {{kNumberDate, QrFilterLess, "01/01/1900"}},
         {"20", "Paris", "", "n/a"},
         true},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        CQrParallelValueArrays filter;
        filter.RemoveAll(16);
        // The "and" flag travels inside the operator word of the earlier line of a pair. In "more
        // than 30 and Paris" the bit is set on the Age line and the City line has none.
        for (const Line& line : c.lines)
            filter.AddLine(line.field, static_cast<uint16_t>(line.op | (line.andNext ? kQrFilterAndBit : 0)),
                           line.text);
        // Has to follow the last AddLine and precede the evaluation, so that all the filter's
        // values are prepared with the fields they belong to.
        filter.PrepareValues(fields.context);
        // The result is a level, not a yes or no: a record passes strictly above
        // kQrFilterPassLevel, and one exactly at it is rejected.
        EXPECT_EQ(filter.EvaluateRecord(c.record, fields.context) > kQrFilterPassLevel, c.passes);
    }
}

// The pattern is an argument here, so no FilterFields is needed. A two-digit 99 gives 1999. A day
// the month lacks (31 February) is refused instead of rolling into March, and so is a text without
// the year its pattern asks for.
TEST(FilteredRecords, DatesInTheShortDatePattern) {
    int y = 0, m = 0, d = 0;
    ASSERT_TRUE(QrParseDateWithPattern("12/31/99", "m/d/yy", y, m, d));
    // Packs the date into one number so that a single check covers all three parts: 1999 * 10000 +
    // 12 * 100 + 31 = 19991231.
    EXPECT_EQ(y * 10000 + m * 100 + d, 19991231);
    ASSERT_TRUE(QrParseDateWithPattern("2001-02-03", "yyyy-mm-dd", y, m, d));
    EXPECT_EQ(y * 10000 + m * 100 + d, 20010203);
    EXPECT_FALSE(QrParseDateWithPattern("31/02/2001", "dd/mm/yyyy", y, m, d));
    EXPECT_FALSE(QrParseDateWithPattern("31/02", "dd/mm/yyyy", y, m, d));
}

using FilteredSearchTest = ResultsRunFixture;

TEST_F(FilteredSearchTest, KeepsTheDeviatingRecordsThatPassTheFilter) {
    auto run = Run();
    ASSERT_TRUE(run);
    const CQrDeviationsSummary& all = run->GetDeviationsSummary();
    // With fewer than two deviating records the filter could not both keep one and drop one.
    ASSERT_GT(all.GetSize(), 1);

    // Record n has City cities[(n - 1) % 4]: Rome for n = 2, 6, 10, ...
    context.DeviationFilter().fields = {4};
    // Fields, operators and texts are parallel arrays: index i of each makes up line i, so they
    // must stay equally long.
    context.DeviationFilter().operators = {QrFilterEqual};
    context.DeviationFilter().texts = {"Rome"};
    ASSERT_EQ(run->FindDeviationsInSelectedSet(), 1);
    const CQrDeviationsSummary& kept = run->GetFilteredSummary();
    // The expected count comes from record numbers alone, independently of the filter: n = 6 gives
    // (6 - 1) % 4 = 1, a Rome record.
    int expected = 0;
    for (int i = 0; i < all.GetSize(); ++i)
        if ((all[i].recordNumber - 1) % 4 == 1) ++expected;
    // These two bounds keep the test meaningful: a filter that drops everything or keeps
    // everything cannot match `expected`.
    ASSERT_GT(expected, 0);
    ASSERT_LT(expected, all.GetSize());
    EXPECT_EQ(kept.GetSize(), expected);
    // The size check alone would accept the right number of wrong records.
    for (int i = 0; i < kept.GetSize(); ++i) EXPECT_EQ((kept[i].recordNumber - 1) % 4, 1u);

    // An empty filter keeps every record; a new search replaces the last one's records.
    context.DeviationFilter().RemoveAll();
    ASSERT_EQ(run->FindDeviationsInSelectedSet(), 1);
    // `all` is read again after two searches, so this also relies on filtering leaving the run's
    // full summary as it was.
    EXPECT_EQ(run->GetFilteredSummary().GetSize(), all.GetSize());
}

}  // namespace
}  // namespace qrtest
