// Law containers: adding (capacity, refusal, rule numbers), removing dropped laws, the print-error
// message, the two sorters, the empty container and the categorical field statistics.
#include <gtest/gtest.h>

#include "common/message_sink.h"
#include "laws/law_container.h"
#include "model/condition_context.h"
#include "output/printtofile.h"
#include "tests/laws/law_test_support.h"
#include "tests/output/print_fakes.h"
#include "tests/support/fake_context.h"

namespace {

using qrtest::TestLinearLaw;

// Keeps the number handed to SetRuleNumber so a test can read it back. ruleNumber starts at -1
// because 0 is a real rule number: a law that was never numbered stays distinguishable from the
// first one.
class NumberedLaw : public TestLinearLaw {
public:
    NumberedLaw(CQrQuantityField* y, CQrQuantityField* x, double level = 0) : TestLinearLaw(y, x) {
        accLevel = level;
    }
    void SetRuleNumber(int number) override { ruleNumber = number; }
    int ruleNumber = -1;
};

// A container with the search operations answered trivially.
class PlainContainer : public CQrLawContainer {
public:
    // There is no context behind this container, so tests set up what they need directly through
    // its members, such as capacity, titlePending and fields.
    PlainContainer() : CQrLawContainer(nullptr) {}
    int AddRecord(const CQrRecordContext&) override { return 1; }
    int SearchStep(int) override { return 1; }
    int PrintFieldStatistics(CQrPrintInfo& target) override {
        // fields is dereferenced here, so a test must point it at a field context before it asks
        // for the statistics; it is null by default.
        return PrintValueFieldStatistics(target, *fields);
    }
    std::string GetSectionTitle() override { return TakeSectionTitle(IDS_QR_IF_THEN_RULES); }
    const CQrConditionContext* fields = nullptr;
};

class ContainerTest : public ::testing::Test {
protected:
    // Adds a law over y and x and returns a plain pointer to it. The container owns the law, so
    // the pointer may be used only while the law is still held. An expected answer of -1 skips the
    // check of what AddLaw returned.
    NumberedLaw* Add(double level = 0, int expected = -1) {
        auto law = std::make_unique<NumberedLaw>(y.get(), x.get(), level);
        // Taken before the move, since the unique_ptr is null once AddLaw has received it.
        NumberedLaw* raw = law.get();
        const int answer = container.AddLaw(std::move(law));
        if (expected >= 0) {
            EXPECT_EQ(answer, expected);
        }
        return raw;
    }
    std::vector<double> Levels() const {
        std::vector<double> levels;
        for (int i = 0; i < container.GetSize(); ++i) levels.push_back(container.GetLaw(i)->accLevel);
        return levels;
    }

    // The laws hold plain pointers to x and y. Members are destroyed in reverse order, so with the
    // fields declared first the container and its laws go before them.
    std::unique_ptr<CQrQuantityField> x = qrtest::MakeNumber("x", 0);
    std::unique_ptr<CQrQuantityField> y = qrtest::MakeNumber("y", 1);
    PlainContainer container;
};

// A null law answers 0 and takes no place, as the next law still gets position 1. Positions count
// from 1 and rule numbers from 0, so position 2 goes with rule number 1.
TEST_F(ContainerTest, AddingGivesPositionsAndRuleNumbers) {
    EXPECT_EQ(container.capacity, 5'000'000);
    EXPECT_EQ(container.stepNumber, 1);
    EXPECT_EQ(container.searchOff, 0);
    EXPECT_EQ(container.AddLaw(nullptr), 0);
    EXPECT_EQ(Add(0, 1)->ruleNumber, 0);
    EXPECT_EQ(Add(0, 2)->ruleNumber, 1);
    EXPECT_EQ(container.GetRuleCount(), 2);
}

TEST_F(ContainerTest, FullContainerRefusesUnlessForced) {
    container.capacity = 3;
    for (int i = 1; i <= 3; ++i) Add(0, i);
    // The counter is static and shared by the tests in this program, so only differences from a
    // value taken beforehand mean anything.
    const int destroyedBefore = TestLinearLaw::destroyed;
    // A refusal answers 1, not 0, so the answer alone does not tell it from a first law added. The
    // unchanged size and the one extra destruction show that the law was consumed and dropped.
    EXPECT_EQ(container.AddLaw(std::make_unique<NumberedLaw>(y.get(), x.get())), 1);
    EXPECT_EQ(TestLinearLaw::destroyed, destroyedBefore + 1);
    EXPECT_EQ(container.GetSize(), 3);
    // The second argument forces the law in past the capacity: it becomes the fourth law in a
    // container limited to 3.
    EXPECT_EQ(container.AddLaw(std::make_unique<NumberedLaw>(y.get(), x.get()), 1), 4);

    // An invalid law is refused even when forced.
    auto invalid = std::make_unique<NumberedLaw>(y.get(), x.get());
    invalid->valid = 0;
    EXPECT_EQ(container.AddLaw(std::move(invalid), 1), 1);
    // Two since the start: the law refused for capacity and this invalid one. The forced law is
    // still alive.
    EXPECT_EQ(TestLinearLaw::destroyed, destroyedBefore + 2);
    EXPECT_EQ(container.GetSize(), 4);
}

TEST_F(ContainerTest, RemovingDroppedLawsKeepsOrderAndRuleNumbers) {
    std::vector<NumberedLaw*> laws;
    for (int i = 0; i < 5; ++i) laws.push_back(Add(i));
    // The dropped laws include the first and two neighbours, so a removal that skips the element
    // moving into a freed place would leave one behind. From here on only laws[1] and laws[4] may
    // be dereferenced after the removal.
    for (int i : {0, 2, 3}) laws[static_cast<size_t>(i)]->valid = 0;
    const int destroyedBefore = TestLinearLaw::destroyed;
    // The answer is 1 although three laws go; it is not the number removed.
    EXPECT_EQ(container.RemoveInvalidLaws(), 1);
    EXPECT_EQ(TestLinearLaw::destroyed, destroyedBefore + 3);
    ASSERT_EQ(container.GetSize(), 2);
    EXPECT_EQ(container.GetLaw(0), laws[1]);
    EXPECT_EQ(container.GetLaw(1), laws[4]);
    // Numbers are not closed up after a removal: the survivors sit at positions 0 and 1 but keep 1
    // and 4.
    EXPECT_EQ(laws[1]->ruleNumber, 1);
    EXPECT_EQ(laws[4]->ruleNumber, 4);

    // EndSearch drops invalid laws as well, so a law invalidated after the last removal does not
    // survive the end of the search.
    laws[1]->valid = 0;
    EXPECT_EQ(container.EndSearch(), 1);
    EXPECT_EQ(container.GetSize(), 1);
}

TEST_F(ContainerTest, PrintErrorMessage) {
    RecordingMessageSink sink;
    ScopedMessageSink scope(sink);
    container.ShowPrintError(7, 35);
    const auto boxes = sink.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error print law[7] Type=35 \n");
    EXPECT_EQ(boxes[0].type, MB_OK);
}

TEST_F(ContainerTest, SortByAccuracyLevelWithDeadBand) {
    for (double level : {0.9, 0.95000005, 0.5, 0.95, 0.99}) Add(level);
    // The law of level 0.9, added first. After the sort only 0.5 precedes it, so it is expected at
    // index 1 with its rule number still 0.
    NumberedLaw* first = static_cast<NumberedLaw*>(container.GetLaw(0));
    container.SortByAccLevel();
    const auto levels = Levels();
    EXPECT_EQ(levels[0], 0.5);
    EXPECT_EQ(levels[1], 0.9);
    EXPECT_EQ(levels[4], 0.99);
    // 0.95 and 0.95000005 are equal to the sorter: both in the middle, in either order.
    EXPECT_NEAR(levels[2], 0.95, 1e-7);
    EXPECT_NEAR(levels[3], 0.95, 1e-7);
    // Rule numbers stay with their laws.
    EXPECT_EQ(first->ruleNumber, 0);
    EXPECT_EQ(container.GetLaw(1), first);

    // Compare takes positions in the container, which is sorted by now. Positions 2 and 3 differ
    // by 5e-8 and compare as equal; the other two calls show the ascending order.
    CQrAccLevelLawSort sorter(container);
    EXPECT_EQ(sorter.Compare(2, 3), 0);
    EXPECT_EQ(sorter.Compare(0, 1), -1);
    EXPECT_EQ(sorter.Compare(4, 0), 1);
}

// The columns are x 0, y 1 and z 2. The expected order is by result column, then argument column,
// then accuracy level: the two laws of y over x tie on columns, and 0.9 comes before 0.99 although
// it was added later.
TEST_F(ContainerTest, SortByTypeUsesCompareTo) {
    auto z = qrtest::MakeNumber("z", 2);
    container.AddLaw(std::make_unique<NumberedLaw>(z.get(), x.get(), 0.9));
    container.AddLaw(std::make_unique<NumberedLaw>(y.get(), z.get(), 0.9));
    container.AddLaw(std::make_unique<NumberedLaw>(y.get(), x.get(), 0.99));
    container.AddLaw(std::make_unique<NumberedLaw>(y.get(), x.get(), 0.9));
    container.SortByType();
    std::vector<std::pair<int, int>> columns;
    for (int i = 0; i < container.GetSize(); ++i) {
        auto* law = static_cast<CQrQuantityLaw*>(container.GetLaw(i));
        columns.emplace_back(QrLawFieldColumn(law->resultField), QrLawFieldColumn(law->argumentField));
    }
    EXPECT_EQ(columns, (std::vector<std::pair<int, int>>{{1, 0}, {1, 0}, {1, 2}, {2, 0}}));
    EXPECT_EQ(Levels()[0], 0.9);
    EXPECT_EQ(Levels()[1], 0.99);
}

// The steps answer 1 and the search counts as not open, so a caller that takes 1 as success passes
// straight through. The text left empty at the end shows that neither print call wrote anything.
TEST(EmptyContainer, AnswersEverythingAtOnce) {
    CQrEmptyContainer empty;
    qrtest::FakePrintContext context;
    CQrPrintToString target(&context);
    EXPECT_EQ(empty.AddRecord(CQrRecordContext{}), 1);
    EXPECT_EQ(empty.CheckRecord(CQrRecordContext{}), 1);
    EXPECT_EQ(empty.SearchStep(1), 1);
    EXPECT_EQ(empty.IsSearchOpen(), 0);
    EXPECT_EQ(empty.EndSearch(), 1);
    EXPECT_EQ(empty.PrintRules(target, -1), 1);
    EXPECT_EQ(empty.PrintFieldStatistics(target), 1);
    EXPECT_EQ(empty.GetRuleCount(), 0);
    // A negative value lies outside the range of percentages, so it cannot be read as a result of
    // 0 percent.
    EXPECT_EQ(empty.GetResultPercent(), -1.0);
    EXPECT_EQ(empty.GetSectionTitle(), "");
    EXPECT_EQ(empty.NeedsNumbers(), 1);
    EXPECT_TRUE(empty.IsNotCancelled());
    EXPECT_EQ(target.GetText(), "");
}

// A categorical field with given counts per code (code 0 the empty value) and labels "v<code>".
class CountedField : public CQrQualityField {
public:
    CountedField(const std::string& name, int column, std::vector<uint32_t> counts)
        : CQrQualityField(name, column, 0, 0, 1, 1) {
        SetDisplayName(name);
        m_arrCounts = std::move(counts);
        // Must follow the assignment of the counts, from which the leading value is found.
        FindMostFrequentValue();
    }
    std::string GetValueText(int code) const override { return "v" + std::to_string(code); }
    int GetValueLength(int) const override { return 2; }
    int InternValue(std::string_view) override { return 1; }
    bool AddValueWithCount(const std::string&, uint32_t) override { return true; }
    std::string GetValueLabel(int code, int) const override { return GetValueText(code); }
};

TEST_F(ContainerTest, SectionTitleAndCategoricalFieldStatistics) {
    EXPECT_EQ(container.GetSectionTitle(), "");
    // The flag works once: the title is given while it is set, and asking for it clears the flag,
    // so the next request gets an empty string.
    container.titlePending = 1;
    EXPECT_EQ(container.GetSectionTitle(), "IF-THEN RULES:");
    EXPECT_EQ(container.titlePending, 0);
    EXPECT_EQ(container.GetSectionTitle(), "");

    CountedField colour("colour", 0, {50, 120, 30});  // 50 empty, most frequent v1
    CountedField blank("blank", 2, {200});            // no record has a value: the empty value leads
    qrtest::FakeFieldContext statistics;
    statistics.maxConditions = 2;
    statistics.records = 200;
    // x is a quantity field placed between the two categorical ones; the expected text has no line
    // for it.
    statistics.fields = {&colour, x.get(), &blank};
    container.fields = &statistics;
    qrtest::FakePrintContext printContext;
    CQrPrintToString target(&printContext);
    // Starts away from 0 so that the reset made by the printing can be seen.
    target.SetItemCounter(9);
    EXPECT_EQ(container.PrintFieldStatistics(target), 1);
    EXPECT_EQ(target.GetItemCounter(), 0);
    // For colour, v1 has 120 of 200 records (60.00), 120 of the 150 with a value (80.00), and 50
    // of 200 are empty (25.00). For blank no record has a value, so the middle share has nothing
    // to divide by and dashes stand in its place.
    EXPECT_EQ(target.GetText(),
              "colour              v1                        60.00      80.00      25.00\r\n"
              "blank               v0                       100.00--------     100.00\r\n");
}

}  // namespace
