#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string_view>
#include <vector>

#include "common/intl.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "tests/model/field_test_util.h"

using namespace fieldtest;

namespace {

// Restores the program's regional settings after a test changed them.
struct IntlGuard {
    std::string pattern = QrProgramRegional().shortDatePattern;
    std::string thousand = QrProgramRegional().thousand;
    std::string decimal = QrProgramRegional().decimal;
    int digits = QrProgramRegional().digits;
    ~IntlGuard() {
        QrProgramRegional().shortDatePattern = pattern;
        QrProgramRegional().thousand = thousand;
        QrProgramRegional().decimal = decimal;
        QrProgramRegional().digits = digits;
    }
};

}  // namespace

TEST(NumericField, ParsesNumbersOnlyWhenTheTextEndsAfterThem) {
    CQrQuantityField field("N", 0, QrOriginNumberOrDate, 0, 1, 1, 1);
    const struct {
        const char* text;
        double value;
    } cases[] = {{"12", 12},   {"12 abc", 0},     {"12abc", 0}, {"abc", 0},  {"", 0},
                 {"3.5", 3.5}, {" -2.5e1 ", -25}, {"+7", 7},    {".5", 0.5}, {"inf", 0},
                 {"nan", 0},   {"0x1A", 0},       {"1,5", 0}};
    for (const auto& c : cases) {
        double x = -1;
        EXPECT_TRUE(field.ParseValue(c.text, x));
        EXPECT_DOUBLE_EQ(x, c.value) << c.text;
    }
}

TEST(NumericField, DecimalNumbersReadToTheBitAsTheFullReadingGivesThem) {
    // Short numbers are read by a quicker way; every number must come out as the correctly rounded double
    // std::from_chars gives, sign and zero included, whether it takes the quick way (up to 15 digits) or not.
    CQrQuantityField field("N", 0, QrOriginNumberOrDate, 0, 1, 1, 1);
    std::mt19937_64 random(17);
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "-0.0",
                                      "00012.3400",
                                      "5.",
                                      "-5.",
                                      ".5",
                                      "-.25",
                                      "9007199254740993",
                                      "999999999999999",
                                      "0.000000000000001",
                                      "123456789012345.6",
                                      " 42 ",
                                      "1 x"};
    for (int k = 0; k < 20000; ++k) {
        std::string digits;
        const int n = 1 + static_cast<int>(random() % 18);
        for (int i = 0; i < n; ++i) digits.push_back(static_cast<char>('0' + random() % 10));
        const size_t point = random() % (digits.size() + 2);
        if (point <= digits.size()) digits.insert(point, ".");
        texts.push_back((random() % 3 == 0 ? "-" : "") + digits + (random() % 5 == 0 ? " " : ""));
    }
    for (const std::string& text : texts) {
        double expected = 0;
        const size_t from = text.find_first_not_of(' ');
        const bool negative = text[from] == '-';
        const char* begin = text.data() + from + (negative ? 1 : 0);
        const auto read = std::from_chars(begin, text.data() + text.size(), expected);
        if (read.ec != std::errc() ||
            std::string_view(read.ptr, text.data() + text.size()).find_first_not_of(' ') != std::string::npos)
            expected = 0;
        else if (negative)
            expected = -expected;
        double x = -1;
        EXPECT_TRUE(field.ParseValue(text, x));
        EXPECT_EQ(std::memcmp(&x, &expected, sizeof x), 0) << text << ": " << x << " against " << expected;
    }
}

TEST(NumericField, ParsingIgnoresTheProcessLocale) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    CQrQuantityField field("N", 0, QrOriginNumberOrDate, 0, 1, 1, 1);
    double x = 0;
    field.ParseValue("3.5", x);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_DOUBLE_EQ(x, 3.5);
}

// A small column worked out by hand: "12", "12 ", "12abc", "abc", "", "3.5" over 6 records. A text that
// is no number ("12abc", "abc") is an empty value, never a 0 that would move the mean.
TEST(NumericField, StatisticsAndIntervalsOfASmallColumn) {
    FakeContext context;
    CQrQuantityField field("N", 0, QrOriginNumberOrDate, 0, 1, 1, 1);
    const auto codes = ReadColumn(field, context, {"12", "12 ", "12abc", "abc", "", "3.5"});

    // Values: 12, 12, 3.5 (three non-empty; the blanks after a number are no part of it).
    EXPECT_EQ(field.GetNonEmptyCount(), 3u);
    EXPECT_DOUBLE_EQ(field.StatisticsOfValues().m_dMean, 27.5 / 3);
    EXPECT_DOUBLE_EQ(field.StatisticsOfValues().m_dDeviation, std::sqrt((300.25 - 27.5 * 27.5 / 3) / 2));
    // Records: the same sums over all six records (the empty ones count 0).
    EXPECT_DOUBLE_EQ(field.StatisticsOfRecords().m_dMean, 27.5 / 6);
    EXPECT_DOUBLE_EQ(field.StatisticsOfRecords().m_dDeviation, std::sqrt((300.25 - 27.5 * 27.5 / 6) / 5));
    EXPECT_DOUBLE_EQ(field.GetTolerance(), 1e-6);

    // Intervals over mean 9.1667 +- 1.5 x 4.9075: 50 of width 0.29445 from 1.80545.
    const CQuantityIntervals* intervals = field.GetIntervals();
    ASSERT_TRUE(intervals);
    ASSERT_EQ(intervals->GetCount(), 50);
    const double mean = 27.5 / 3;
    const double h = 1.5 * std::sqrt((300.25 - 27.5 * 27.5 / 3) / 2);
    EXPECT_DOUBLE_EQ(intervals->GetInterval(0).upper, mean - h);
    EXPECT_DOUBLE_EQ(intervals->GetInterval(1).upper, mean - h + 0.04 * h);
    EXPECT_EQ(intervals->GetInterval(49).upper, DBL_MAX);
    EXPECT_EQ(codes, (std::vector<uint16_t>{35, 35, 0xFFFF, 0xFFFF, 0xFFFF, 6}));
    EXPECT_EQ(intervals->GetInterval(35).count, 2);
    EXPECT_EQ(intervals->GetNonEmptyCount(), 2);
    EXPECT_DOUBLE_EQ(intervals->GetInterval(6).smallest, 3.5);
    EXPECT_EQ(field.GetIntervalText(35), "12.000");
    EXPECT_EQ(field.GetIntervalText(50), "<Empty>");
    double low = 1, high = 1;
    field.GetIntervalRange(51, low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, -1.0);

    // Overview classes: two intervals with records and the empty class of three records.
    EXPECT_EQ(field.GetClassCount(context), 3u);
    uint32_t count = 0;
    std::string text;
    field.GetClassLine(context, 1, count, text, true);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(text, "12.000");
    field.GetClassLine(context, 2, count, text, true);
    EXPECT_EQ(text, "<Empty>");
    EXPECT_EQ(count, 3u);
    // The mean lies below the interval of 12: the second class with records (rank 1).
    EXPECT_EQ(field.GetMeanClass(), 1);
    EXPECT_EQ(field.CompareClasses(0, 1), 1);
    EXPECT_EQ(field.CompareClasses(1, 1), 0);
}

// An interval whose bounds print alike at the program's decimals is printed with as many more decimals
// as tell them apart; one whose bounds differ keeps the decimals.
TEST(NumericField, IntervalBoundsThatPrintAlikeGetMoreDecimals) {
    FakeContext context;
    CQrQuantityField field("N", 0, QrOriginNumberOrDate, 0, 1, 1, 1);
    const auto codes = ReadColumn(field, context, {"0.02121", "0.02124", "5", "10", "20"});
    ASSERT_EQ(codes[0], codes[1]);
    const int digits = QrRegional().digits;
    std::string low = "0.02121", high = "0.02124";
    if (digits > 5) {
        low += std::string(static_cast<size_t>(digits - 5), '0');
        high += std::string(static_cast<size_t>(digits - 5), '0');
    }
    EXPECT_EQ(field.GetIntervalText(codes[0]), low + " ... " + high);
    uint32_t count = 0;
    std::string text;
    field.GetClassLine(context, 0, count, text, true);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(text, low + " ... " + high);
}

TEST(NumericField, EmptyTextStoredAsMissingOrAsZero) {
    FakeContext context;
    CQrQuantityField clear("N", 0, QrOriginNumberOrDate, 0, 1, 1, 1);
    ReadColumn(clear, context, {"1", "2", "3"});
    FakeRecord record;
    ASSERT_TRUE(clear.StoreRecordText(record, ""));
    EXPECT_EQ(record.ReadCode(CQrRecordCells::IntervalCodesStore, 0), 0xFFFF);
    EXPECT_EQ(record.ReadNumber(0), 0.0);

    CQrQuantityField flagged("N", 0, QrOriginNumberOrDate, 1, 1, 1, 1);
    ReadColumn(flagged, context, {"1", "2", "3"});
    FakeRecord second;
    ASSERT_TRUE(flagged.StoreRecordText(second, ""));
    EXPECT_EQ(second.ReadCode(CQrRecordCells::IntervalCodesStore, 0),
              flagged.GetIntervals()->GetIntervalIndex(0));
    EXPECT_EQ(second.ReadNumber(0), 0.0);

    // A failed code write writes no number.
    FakeRecord failing;
    failing.failWrites = true;
    EXPECT_FALSE(clear.StoreRecordText(failing, "2"));
    EXPECT_TRUE(failing.cells.empty());
}

// A date field's text that is no valid date counts as an empty value, like a blank: not in the values'
// statistics, stored as missing. Read as day 0 it moved the mean by decades and put every valid date into
// one interval.
TEST(DateNumberField, AnInvalidDateIsReadAsEmpty) {
    IntlGuard guard;
    QrProgramRegional().shortDatePattern = "dd.mm.yyyy";
    FakeContext context;
    CQrDateQuantityField withInvalid("D", 0, 0, 1, 1);
    const auto codes = ReadColumn(withInvalid, context, {"01012020", "31022020", "03012020", "05012020"});
    CQrDateQuantityField withBlank("D", 0, 0, 1, 1);
    ReadColumn(withBlank, context, {"01012020", "", "03012020", "05012020"});
    EXPECT_EQ(withInvalid.GetNonEmptyCount(), 3u);
    EXPECT_DOUBLE_EQ(withInvalid.StatisticsOfValues().m_dMean, withBlank.StatisticsOfValues().m_dMean);
    EXPECT_DOUBLE_EQ(withInvalid.StatisticsOfValues().m_dDeviation,
                     withBlank.StatisticsOfValues().m_dDeviation);
    EXPECT_EQ(codes[1], 0xFFFF);
    FakeRecord record;
    ASSERT_TRUE(withInvalid.StoreRecordText(record, "31022020"));
    EXPECT_EQ(record.ReadCode(CQrRecordCells::IntervalCodesStore, 0), 0xFFFF);
}

// A value text read ahead of the passes (ReadValueText) gives the day number the field's full date
// parse gives, and counts as empty where that gives day 0: eight-digit texts as the text reader leaves
// dates, around the ends of days, months, leap years and two-digit years, and texts in other forms.
TEST(DateNumberField, ReadingAheadGivesTheFullParsesDayNumber) {
    CQrDateQuantityField field("D", 0, 0, 1, 1);
    const char* const texts[] = {
        "01012020",   "31122020", "29022020", "29021900", "29022000", "29022019",  "31042020", "00012020",
        "32012020",   "01002020", "01132020", "01010000", "01010001", "01010037",  "01010038", "01010099",
        "01010100",   "31129998", "01019999", "1a012020", "0101202",  "010120201", " 1012020", "1.1.2020",
        "01.01.2020", "  ",       "",         "20200101", "29020004", "29020100",  "99999999", "00000000"};
    for (const char* text : texts) {
        double ahead = -1, full = -1;
        const bool read = field.ReadValueText(text, ahead);
        ASSERT_TRUE(field.ParseValue(text, full));
        EXPECT_EQ(read, full != 0) << text;
        EXPECT_EQ(ahead, full) << text;
    }
}

TEST(NumericField, ZeroColumnKeepsItsSumsAndOneInterval) {
    FakeContext context;
    CQrQuantityField field("N", 0, QrOriginNumberOrDate, 0, 1, 1, 3);
    const auto codes = ReadColumn(field, context, {"0", "0", "0"});
    EXPECT_EQ(field.StatisticsOfValues().m_dMean, 0.0);
    EXPECT_DOUBLE_EQ(field.GetTolerance(), 1e-7);
    ASSERT_EQ(field.GetIntervals()->GetCount(), 1);
    EXPECT_EQ(codes, (std::vector<uint16_t>{0, 0, 0}));
    EXPECT_EQ(field.GetClassCount(context), 0u);

    CQrQuantityField money("M", 0, QrOriginNumberOrDate, 0, 1, 1, 3);
    ReadColumn(money, context, {"1.25", "2"});
    EXPECT_DOUBLE_EQ(money.GetTolerance(), 1e-4);
}

TEST(NumericField, SetFromSumsUsesTheSampleDeviation) {
    CQrStatistics statistics;
    statistics.SetFromSums(6, 14, 3);  // 1, 2, 3
    EXPECT_DOUBLE_EQ(statistics.m_dMean, 2);
    EXPECT_DOUBLE_EQ(statistics.m_dDeviation, 1);
    statistics.SetFromSums(5, 25, 1);
    EXPECT_EQ(statistics.m_dMean, 5);
    EXPECT_EQ(statistics.m_dDeviation, 0);
    statistics.SetFromSums(5, 25, 0);
    EXPECT_EQ(statistics.m_dMean, 0);
}

// Values whose squares pass the largest double: mean and deviation as the values give them (to a part in
// a billion), finite, and an interval table of 50 intervals with finite bounds, ascending.
TEST(NumericField, StatisticsOfValuesNearTheLargestDoubleAreFinite) {
    const struct {
        std::vector<double> values;
        double mean, deviation;
    } cases[] = {
        {{1, 2, 1e156}, 1e156 / 3, 1e156 / std::sqrt(3.0)},
        {{1e155, 3, 1e155, 3}, 5e154 + 1.5, 1e155 / std::sqrt(3.0)},
        {{1e300, -1e300}, 0, 1e300 * std::sqrt(2.0)},
        {{1e300, 1e300, 3e300}, 5e300 / 3, 2e300 / std::sqrt(3.0)},
        {{-DBL_MAX, DBL_MAX, 0}, 0, DBL_MAX},
        {{2, 4, 4, 4, 5, 5, 7, 9}, 5, std::sqrt(32.0 / 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values.front());
        CQrStatistics statistics;
        for (const double x : c.values) statistics.Add(x);
        statistics.Finish(static_cast<uint32_t>(c.values.size()));
        EXPECT_NEAR(statistics.m_dMean, c.mean, 1e-9 * std::max(std::fabs(c.mean), c.deviation));
        EXPECT_NEAR(statistics.m_dDeviation, c.deviation, 1e-9 * c.deviation);
        const CQuantityIntervals intervals(statistics.m_dMean, 1.5 * statistics.m_dDeviation);
        ASSERT_EQ(intervals.GetCount(), 50);
        for (int i = 0; i < intervals.GetCount(); ++i) {
            const CQuantityIntervals::Interval& interval = intervals.GetInterval(i);
            EXPECT_TRUE(std::isfinite(interval.upper) && std::isfinite(interval.largest)) << i;
            if (i > 0) {
                EXPECT_LE(intervals.GetInterval(i - 1).upper, interval.upper) << i;
            }
        }
    }
}

TEST(NumericField, ComparisonTakesTheIntervalsOfTheComparedField) {
    FakeContext first;
    CQrQuantityField reference("N", 0, QrOriginNumberOrDate, 0, 1, 1, 1);
    ReadColumn(reference, first, {"10", "20", "30"});
    FakeContext second;
    second.compareField = &reference;
    CQrQuantityField field("N", 0, QrOriginNumberOrDate, 0, 1, 1, 1);
    ReadColumn(field, second, {"1", "2", "3"});
    EXPECT_DOUBLE_EQ(field.GetIntervals()->GetInterval(0).upper,
                     reference.GetIntervals()->GetInterval(0).upper);
    CQrQuantityField other("Other", 0, QrOriginNumberOrDate, 0, 1, 1, 1);
    ReadColumn(other, second, {"1", "2", "3"});
    EXPECT_DOUBLE_EQ(other.GetIntervals()->GetInterval(0).upper, 2 - 1.5);
}

TEST(QuantityIntervals, TableOverCenterAndHalfWidth) {
    CQuantityIntervals table(100, 30);
    ASSERT_EQ(table.GetCount(), 50);
    EXPECT_DOUBLE_EQ(table.GetInterval(0).upper, 70);
    EXPECT_EQ(table.GetInterval(0).largest, -DBL_MAX);
    EXPECT_DOUBLE_EQ(table.GetInterval(1).upper, 71.2);
    EXPECT_EQ(table.GetIndexOfValue(70.00000005), 0);
    EXPECT_EQ(table.GetIndexOfValue(70.1), 1);
    EXPECT_EQ(table.GetIndexOfValue(1e300), 49);
    EXPECT_EQ(table.GetIntervalIndex(70.00000005), 1);  // no tolerance there

    // Near zero the tolerance is relative: 1e-7 x 0.0005.
    CQuantityIntervals small(0.0015, 0.001);
    ASSERT_EQ(small.GetInterval(0).upper, 0.0015 - 0.001);
    EXPECT_EQ(small.GetIndexOfValue(0.0005 + 1e-12), 0);
    EXPECT_EQ(small.GetIndexOfValue(0.0005 + 1e-10), 1);

    CQuantityIntervals flat(5, 0);
    ASSERT_EQ(flat.GetCount(), 1);
    EXPECT_EQ(flat.GetIndexOfValue(-1e9), 0);
    EXPECT_EQ(flat.GetIndexOfValue(1e9), 0);
    CQuantityIntervals empty;
    EXPECT_EQ(empty.GetIndexOfValue(3), 0);
}

TEST(QuantityIntervals, FoundIntervalIsTheFirstWhoseUpperBoundTheValueDoesNotPass) {
    // Merged tables of many sizes (7 to 50 intervals) with ascending bounds, some repeated, and the evenly
    // spread tables of a first reading over narrow, wide and far ranges, against every bound, values within
    // and just beyond the tolerance of a bound, the infinities and NaN.
    std::mt19937 random(5);
    const auto check = [](const CQuantityIntervals& table, std::vector<double> values) {
        for (int i = 0; i < table.GetCount(); ++i) {
            const double b = table.GetInterval(i).upper;
            for (double d : {-1e-6, -1e-8, 0.0, 5e-8, 2e-7, 1e-3}) values.push_back(b + d);
            values.push_back(std::nextafter(b, -INFINITY));
            values.push_back(std::nextafter(b, INFINITY));
        }
        for (double x : values) {
            const double tolerance = std::fabs(x) > 0.001 ? 1e-7 : 1e-7 * x;
            int expected = table.GetCount() - 1;
            for (int i = 0; i + 1 < table.GetCount(); ++i)
                if (x - table.GetInterval(i).upper <= tolerance) {
                    expected = i;
                    break;
                }
            EXPECT_EQ(table.FindIndexOfValue(x), expected) << table.GetCount() << " bounds, x = " << x;
        }
    };
    for (double center : {0.0, -3.5, 1e-4, 123456.789, -1e12, 1e300})
        for (double half : {3e-6, 2.6e-6, 0.01, 1.0, 777.7, 1e9, 1e305}) {
            std::vector<double> values = {-INFINITY,         INFINITY,         NAN, 0.0, -0.0,
                                          center - 2 * half, center + 2 * half};
            std::uniform_real_distribution<double> near(center - 1.2 * half, center + 1.2 * half);
            for (int k = 0; k < 200; ++k) values.push_back(near(random));
            check(CQuantityIntervals(center, half), values);
        }
    std::set<int> sizes;
    for (int trial = 0; trial < 120; ++trial) {
        CQuantityIntervals whole(0, 100);
        for (int i = 0; i < whole.GetCount(); ++i)
            for (unsigned k = random() % (trial % 7 + 1); k > 0; --k) whole.GetIndexOfValue(-99 + 4 * i);
        std::unique_ptr<CQuantityIntervals> merged = whole.MergeSparse(1 + random() % 6);
        CQuantityIntervals& table = merged ? *merged : whole;
        sizes.insert(table.GetCount());
        check(table, {-INFINITY, INFINITY, NAN, 0.0, -1e300, 1e300});
        double upper = -50;
        for (int i = 0; i < table.GetCount(); ++i) {
            upper += random() % 4 == 0 ? 0.0 : 0.5 + random() % 100 / 10.0;
            table.SetUpperBound(i, upper);
        }
        check(table, {-INFINITY, INFINITY, NAN, 0.0, -1e300, 1e300});
    }
    EXPECT_GT(sizes.size(), 10u);
}

TEST(QuantityIntervals, CountsPositionsAndReset) {
    CQuantityIntervals table(100, 30);
    for (double x : {50.0, 50.0, 90.0, 200.0}) table.GetIndexOfValue(x);
    EXPECT_EQ(table.GetCountBelow(1), 2u);
    EXPECT_EQ(table.GetCountBelow(0), 0u);
    EXPECT_EQ(table.GetNonEmptyCount(), 3);
    EXPECT_EQ(table.GetNonEmptyPosition(2), 49);
    EXPECT_EQ(table.GetNonEmptyPosition(3), 50);
    EXPECT_EQ(table.GetClassSortValue(1), 90.0);
    EXPECT_EQ(table.GetClassSortValue(3), -DBL_MAX);
    table.Reset();
    EXPECT_EQ(table.GetNonEmptyCount(), 0);
    EXPECT_EQ(table.GetInterval(1).largest, 70.0);
    EXPECT_EQ(table.GetInterval(1).smallest, table.GetInterval(1).upper);
}

namespace {

// A table of five intervals with the given counts (upper bounds 1 .. 4 and the largest double).
TEST(QuantityIntervals, CopiesCountedInRunsAddUpToOneCountInOrder) {
    // Values that land in one interval with ties, signed zeros and the bounds; counted one by one, and
    // counted by runs into reset copies added in run order, the tables must be the same to the bit.
    const std::vector<double> values = {0.0,        -0.0, 3,    3,   -0.0, 0.0, 50,  100,  -20,  129.9,
                                        70.0000001, 0.0,  -0.0, 100, 3,    71,  1e9, -1e9, 99.5, 99.5};
    for (size_t runs : {1u, 2u, 3u, 7u, 20u}) {
        CQuantityIntervals one(0, 100), split(0, 100);
        for (double x : values) one.GetIndexOfValue(x);
        std::vector<std::vector<CQuantityIntervals::Interval>> copies(runs);
        for (size_t r = 0; r < runs; ++r) {
            split.GetResetCopy(copies[r]);
            for (size_t k = values.size() * r / runs; k < values.size() * (r + 1) / runs; ++k) {
                const int i = split.FindIndexOfValue(values[k]);
                CQuantityIntervals::CountValue(copies[r][static_cast<size_t>(i)], values[k]);
            }
        }
        for (const auto& copy : copies) split.AddCounted(copy);
        ASSERT_EQ(split.GetCount(), one.GetCount());
        for (int i = 0; i < one.GetCount(); ++i) {
            const CQuantityIntervals::Interval& a = one.GetInterval(i);
            const CQuantityIntervals::Interval& b = split.GetInterval(i);
            const auto bits = [](double x) {
                uint64_t u = 0;
                std::memcpy(&u, &x, sizeof u);
                return u;
            };
            EXPECT_EQ(a.count, b.count) << runs << " runs, interval " << i;
            EXPECT_EQ(bits(a.largest), bits(b.largest)) << runs << " runs, interval " << i;
            EXPECT_EQ(bits(a.smallest), bits(b.smallest)) << runs << " runs, interval " << i;
            EXPECT_EQ(bits(a.upper), bits(b.upper)) << runs << " runs, interval " << i;
        }
    }
}

CQuantityIntervals FiveIntervals(const std::vector<int>& counts) {
    const Bytes bytes = Store([&](CArchive& ar) {
        ar << static_cast<uint16_t>(counts.size());
        for (size_t i = 0; i < counts.size(); ++i) {
            ar << (i + 1 == counts.size() ? DBL_MAX : static_cast<double>(i + 1)) << static_cast<double>(i)
               << static_cast<double>(i + 1);
            WriteArchiveCount(ar, static_cast<uint32_t>(counts[i]));
        }
    });
    CQuantityIntervals table;
    Load(bytes, [&](CArchive& ar) { table.Load(ar); });
    return table;
}

}  // namespace

TEST(QuantityIntervals, MergeSparseNeighbours) {
    // 5, 3, 2, 40, 7 with threshold 10: the run 3 + 2 joins the 40 interval.
    std::unique_ptr<CQuantityIntervals> merged = FiveIntervals({5, 3, 2, 40, 7}).MergeSparse(10);
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->GetCount(), 3);
    EXPECT_EQ(merged->GetInterval(0).upper, 1.0);
    EXPECT_EQ(merged->GetInterval(1).upper, 4.0);
    EXPECT_EQ(merged->GetInterval(1).largest, 1.0);
    EXPECT_EQ(merged->GetInterval(1).smallest, 4.0);
    EXPECT_EQ(merged->GetInterval(1).count, 0);
    EXPECT_EQ(merged->GetInterval(2).upper, DBL_MAX);
    // A run that reaches the threshold by itself becomes one interval (6 + 6); the sparse 1 after it then
    // joins it as its left neighbour.
    merged = FiveIntervals({5, 6, 6, 1, 7}).MergeSparse(10);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->GetCount(), 3);
    EXPECT_EQ(merged->GetInterval(1).upper, 4.0);
    // Nothing sparse between the first and the last interval: none.
    EXPECT_FALSE(FiveIntervals({1, 20, 0, 30, 2}).MergeSparse(10));
    // A sparse run with a nearer left neighbour of smaller count merges to the left.
    merged = FiveIntervals({0, 12, 3, 30, 0}).MergeSparse(10);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->GetCount(), 4);
    EXPECT_EQ(merged->GetInterval(1).upper, 3.0);
}

// A value is found in the merged intervals through the intervals it was merged from as the merged
// table finds it: at every bound of the source and the doubles beside it, and far outside.
TEST(QuantityIntervals, MergedIntervalOfASourceIntervalIsTheOneTheMergedTableFinds) {
    std::mt19937 random(7);
    int mapped = 0;
    for (int trial = 0; trial < 150; ++trial) {
        const double center = trial % 3 == 0 ? 0.0 : trial % 3 == 1 ? -250.5 : 1e9;
        const double half = trial % 5 == 0 ? 1e-3 : 100.0 * (1 + trial % 4);
        CQuantityIntervals source(center, half);
        for (int i = 0; i < source.GetCount(); ++i)
            for (unsigned k = random() % (trial % 7 + 1); k > 0; --k)
                source.GetIndexOfValue(source.GetInterval(i).upper - half / 100);
        std::unique_ptr<CQuantityIntervals> merged = source.MergeSparse(1 + random() % 6);
        if (!merged) continue;
        const std::vector<int> at = merged->IntervalsOf(source);
        ASSERT_EQ(at.size(), static_cast<size_t>(source.GetCount()));
        ++mapped;
        std::vector<double> values = {-INFINITY, INFINITY, NAN, 0.0, -0.0, -1e300, 1e300};
        for (int i = 0; i < source.GetCount(); ++i) {
            const double bound = source.GetInterval(i).upper;
            for (double x : {bound, std::nextafter(bound, -INFINITY), std::nextafter(bound, INFINITY),
                             bound + 1e-7, bound - 1e-7, bound + 2e-7 * std::fabs(bound)})
                values.push_back(x);
        }
        for (double x : values)
            EXPECT_EQ(at[static_cast<size_t>(source.FindIndexOfValue(x))], merged->FindIndexOfValue(x))
                << "trial " << trial << ", x = " << x;
    }
    EXPECT_GT(mapped, 50);
    // Bounds that are not those of a merge, or that fall, give no mapping.
    CQuantityIntervals source(0, 100);
    std::unique_ptr<CQuantityIntervals> merged = FiveIntervals({5, 3, 2, 40, 7}).MergeSparse(10);
    ASSERT_TRUE(merged);
    EXPECT_TRUE(merged->IntervalsOf(source).empty());
    EXPECT_EQ(merged->IntervalsOf(FiveIntervals({5, 3, 2, 40, 7})), (std::vector<int>{0, 1, 1, 1, 2}));
    CQuantityIntervals falling = FiveIntervals({5, 3, 2, 40, 7});
    falling.SetUpperBound(2, 0.5);
    EXPECT_TRUE(merged->IntervalsOf(falling).empty());
}

TEST(QuantityIntervals, FieldMergesOnlyWhenInTheStores) {
    FakeContext context;
    CQrQuantityField field("N", 0, QrOriginNumberOrDate, 0, 1, 1, 1);
    std::vector<std::string> texts(20, "5");
    for (const char* text : {"4.8", "5.2", "0", "10"}) texts.push_back(text);
    ReadColumn(field, context, texts);
    field.SetStorePosition(-1);
    EXPECT_FALSE(field.MergeSparseIntervals(3));
    EXPECT_FALSE(field.ResetIntervals());
    field.SetStorePosition(0);
    EXPECT_TRUE(field.MergeSparseIntervals(3));
    EXPECT_LT(field.GetIntervals()->GetCount(), 50);
    EXPECT_TRUE(field.ResetIntervals());
}

namespace {

// A table with the given upper bounds, as a document would hold it.
CQuantityIntervals TableOfBounds(const std::vector<double>& uppers) {
    const Bytes bytes = Store([&](CArchive& ar) {
        ar << static_cast<uint16_t>(uppers.size());
        for (const double upper : uppers) {
            ar << upper << upper << upper;
            WriteArchiveCount(ar, 0);
        }
    });
    CQuantityIntervals table;
    Load(bytes, [&](CArchive& ar) { table.Load(ar); });
    return table;
}

// The lookups as a walk from the first interval.
int WalkIndexOfValue(const CQuantityIntervals& table, double x) {
    const double tolerance = std::fabs(x) > 0.001 ? 1e-7 : 1e-7 * x;
    int i = 0;
    while (i + 1 < table.GetCount() && !(x - table.GetInterval(i).upper <= tolerance)) ++i;
    return i;
}
int WalkIntervalIndex(const CQuantityIntervals& table, double x) {
    for (int i = 0; i < table.GetCount(); ++i)
        if (!(table.GetInterval(i).upper < x)) return i;
    return table.GetCount() == 0 ? 0 : table.GetCount() - 1;
}

}  // namespace

// Both lookups find the interval a walk through the table finds: at, just inside and just outside every
// bound and the tolerance, far away, at infinities and NaN; for made, merged and loaded tables, tables
// with equal bounds, and tables whose bounds fall somewhere (a document's, or the empty-date interval).
TEST(QuantityIntervals, LookupsFindTheIntervalAWalkFinds) {
    std::vector<CQuantityIntervals> tables;
    tables.emplace_back(100, 30);
    tables.emplace_back(0.0015, 0.001);
    tables.emplace_back(-40, 12.5);
    tables.emplace_back(7, 0);  // one interval
    tables.push_back(*FiveIntervals({5, 3, 2, 40, 7}).MergeSparse(10));
    tables.push_back(TableOfBounds({1, 1, 2, 2, 2, 3, DBL_MAX}));
    tables.push_back(TableOfBounds({5, 1, 3, DBL_MAX}));
    tables.push_back(TableOfBounds({1, std::nan(""), 3, DBL_MAX}));
    tables.emplace_back(2000, 300);
    tables.back().SetUpperBound(0, 0);  // the empty-date interval of a date field below its dates
    tables.emplace_back(-2000, 300);
    tables.back().SetUpperBound(0, 0);  // ... and above them: the bounds fall
    tables.emplace_back();              // no interval

    for (size_t t = 0; t < tables.size(); ++t) {
        const CQuantityIntervals& table = tables[t];
        std::vector<double> xs = {0.0,      -0.0,      1e-12,        -1e-12, DBL_MAX, -DBL_MAX,
                                  HUGE_VAL, -HUGE_VAL, std::nan(""), 1e300,  -1e300};
        for (int i = 0; i < table.GetCount(); ++i) {
            const double u = table.GetInterval(i).upper;
            for (const double d : {0.0, 1e-9, 5e-8, 1e-7, 1.5e-7, 1e-6, 1e-3, 0.5})
                for (const double x : {u + d, u - d, u + d * std::fabs(u), u - d * std::fabs(u)})
                    xs.push_back(x);
        }
        for (const double x : xs) {
            SCOPED_TRACE(testing::Message() << "table " << t << ", x " << x);
            EXPECT_EQ(table.GetIntervalIndex(x), WalkIntervalIndex(table, x));
            CQuantityIntervals counting = table;
            EXPECT_EQ(counting.GetIndexOfValue(x), WalkIndexOfValue(table, x));
        }
    }
}

TEST(IntervalTable, EntryAndBoundsKeepTheirOwnOrder) {
    CIntervalTable table(2);
    EXPECT_TRUE(table.SetEntry(0, 3, 1, 10, 2));
    EXPECT_EQ(table.GetEntry(0).first, 2);
    EXPECT_EQ(table.GetEntry(0).second, 10);
    EXPECT_EQ(table.GetEntry(0).key, 3);
    EXPECT_TRUE(table.SetEntry(1, 4, 0, 0.00000001, -0.00000001));
    EXPECT_EQ(table.GetEntry(1).first, -DBL_MAX);
    EXPECT_EQ(table.GetEntry(1).second, DBL_MAX);
    EXPECT_TRUE(table.SetBounds(0, 9, 2, 10, 5));
    EXPECT_EQ(table.GetEntry(0).first, 10);
    EXPECT_EQ(table.GetEntry(0).second, 2);
    EXPECT_EQ(table.GetEntry(0).third, 5);
    EXPECT_EQ(table.GetEntry(0).key, 3);
    EXPECT_FALSE(table.SetEntry(2, 0, 0, 1, 1));
    EXPECT_FALSE(table.SetBounds(2, 0, 1, 1, 1));
    EXPECT_EQ(CIntervalTable(0).GetCount(), 0);
}

TEST(DateNumberField, DayNumbersAndTexts) {
    IntlGuard guard;
    QrProgramRegional().shortDatePattern = "dd.mm.yyyy";
    CQrDateQuantityField field("D", 0, 0, 1, 1);
    double x = -1;
    field.ParseValue("311299", x);
    EXPECT_EQ(x, 730133);
    field.ParseValue("31121999", x);
    EXPECT_EQ(x, 730133);
    for (const char* text : {"000000", "310299", "31041999", "abc", ""}) {
        field.ParseValue(text, x);
        EXPECT_EQ(x, 0) << text;
    }
    field.ParseValue("29022000", x);
    EXPECT_NE(x, 0);
    EXPECT_EQ(field.FormatValue(730133), "31.12.1999");
    EXPECT_EQ(field.FormatValue(0), "<Empty>");
    // Dates after 2038 are read.
    field.ParseValue("01012150", x);
    EXPECT_EQ(field.FormatValue(x), "01.01.2150");
    EXPECT_EQ(field.GetKind(), QrKindDateNumber);
    EXPECT_EQ(field.GetOrigin(), QrOriginNumberOrDate);
}

TEST(DateNumberField, EveryDayNumberTurnsBackIntoItsDate) {
    const struct {
        int year, month, day;
    } dates[] = {{1, 1, 1},    {1900, 2, 28},  {1999, 12, 31}, {2000, 2, 29},
                 {2100, 3, 1}, {2400, 12, 31}, {9998, 7, 4}};
    for (const auto& d : dates) {
        int year = 0, month = 0, day = 0;
        QrDateOfDayNumber(QrDayNumber(d.year, d.month, d.day), year, month, day);
        EXPECT_EQ(year, d.year);
        EXPECT_EQ(month, d.month);
        EXPECT_EQ(day, d.day);
    }
    EXPECT_EQ(QrDayNumber(1, 1, 1), 0);
    EXPECT_EQ(QrDayNumber(1, 1, 2), 1);
    for (int64_t n = 700000; n < 740000; ++n) {
        int year = 0, month = 0, day = 0;
        QrDateOfDayNumber(n, year, month, day);
        ASSERT_EQ(QrDayNumber(year, month, day), n);
    }
}

TEST(DateNumberField, EmptyDateIntervalWithTheEmptyFlag) {
    FakeContext context;
    CQrDateQuantityField field("D", 0, 1, 1, 1);
    ReadColumn(field, context, {"01011999", "", "02011999"});
    const auto& first = field.GetIntervals()->GetInterval(0);
    EXPECT_EQ(first.upper, 0);
    EXPECT_EQ(first.smallest, 0);
}

TEST(FieldKinds, ChangingTheKindOfNumbersAndCategories) {
    CQrQuantityField number("Price", 4, QrOriginNumberOrDate, 1, 5, 1, 2);
    std::vector<std::string> list;
    int current = -1;
    ASSERT_TRUE(number.GetKindChoices(list, current));
    EXPECT_EQ(list, (std::vector<std::string>{"Number", "Quantity", "Money", "Quality"}));
    EXPECT_EQ(current, 1);
    EXPECT_FALSE(number.CreateFieldOfKind(2));
    EXPECT_EQ(number.GetSubtype(), 3);

    std::unique_ptr<CQrField> quality = number.CreateFieldOfKind(3);
    ASSERT_TRUE(quality);
    EXPECT_EQ(quality->GetKind(), QrKindCategorical);
    EXPECT_EQ(quality->GetOrigin(), QrOriginNumberAsCategory);
    EXPECT_EQ(quality->GetName(), "Price");
    EXPECT_EQ(quality->GetFieldNumber(), 4);
    EXPECT_EQ(quality->GetEmptyAsValue(), 1);
    EXPECT_EQ(quality->GetIfUse(), 5);
    ASSERT_TRUE(quality->GetKindChoices(list, current));
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(current, 3);
    EXPECT_FALSE(quality->CreateFieldOfKind(3));
    std::unique_ptr<CQrField> back = quality->CreateFieldOfKind(0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetKind(), QrKindNumeric);
    EXPECT_EQ(static_cast<CQrQuantityField&>(*back).GetSubtype(), 1);
    EXPECT_EQ(back->GetOrigin(), QrOriginNumberOrDate);

    CQrQualityHashedField text("T", 0, QrOriginText, 0, 1, 1);
    ASSERT_TRUE(text.GetKindChoices(list, current));
    EXPECT_EQ(list, (std::vector<std::string>{"Quality"}));
    EXPECT_FALSE(text.CreateFieldOfKind(0));
    CQrQualityHashedField odd("T", 0, QrOriginNumberOrDate, 0, 1, 1);
    EXPECT_FALSE(odd.GetKindChoices(list, current));
}

TEST(FieldBase, UseWordsAndTheDisplayName) {
    FakeContext context;
    CQrQuantityField field("N", 0, QrOriginNumberOrDate, 0, 1, 0, 1);
    EXPECT_TRUE(field.IsUsed());
    field.SetIfUse(5);
    EXPECT_FALSE(field.IsUsed());
    field.SetIfUse(0);
    EXPECT_FALSE(field.IsUsed());
    field.SetThenUse(1);
    EXPECT_TRUE(field.IsUsed());
    field.SetDisplayName("  Price \t");
    field.PrepareAnalysis(context);
    EXPECT_EQ(field.GetDisplayName(), "  Price \t");  // numeric fields only build their conditions
    CQrQualityHashedField text("T", 0, QrOriginText, 0, 1, 1);
    text.SetDisplayName("  Town ");
    text.PrepareAnalysis(context);
    EXPECT_EQ(text.GetDisplayName(), "Town");
}
