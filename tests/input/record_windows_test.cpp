// The record windows without windows: the record browser's decisions and lines, the View Data window of
// records and its batches, typed record numbers, the header of the list, the masked source text, the
// context's record source over a real table, and the record count given back before browsing.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <stdexcept>

#include "common/services.h"
#include "document/doc.h"
#include "common/message_sink.h"
#include "input/database_file.h"
#include "input/record_browser_model.h"
#include "input/record_source.h"
#include "input/view_data_model.h"
#include "join/sql_names.h"
#include "model/field_services.h"
#include "tests/support/csv_table.h"
#include "tests/support/shared_services.h"
#include "tests/support/test_support.h"

namespace {

// A source of `count` records whose cell (r, f) reads "r<r>f<f>"; it records the records read and may fail
// on one record.
class FakeSource : public IRecordSource {
public:
    // Takes the names and kinds as given, for tests where a field's kind decides its header or
    // alignment.
    FakeSource(uint32_t count, std::vector<std::pair<std::string, int>> fields)
        : m_count(count), m_fields(std::move(fields)) {}
    // Names the fields F0, F1 and so on and makes them all categorical, for tests that care only
    // about counts and cell texts.
    FakeSource(uint32_t count, int fields) : m_count(count) {
        for (int i = 0; i < fields; ++i) m_fields.emplace_back("F" + std::to_string(i), QrKindCategorical);
    }

    uint32_t GetRecordCount() const override { return m_count; }
    int GetFieldCount() const override { return static_cast<int>(m_fields.size()); }
    std::string GetFieldName(int f) const override { return m_fields[static_cast<size_t>(f)].first; }
    int GetFieldKind(int f) const override { return m_fields[static_cast<size_t>(f)].second; }
    // Record numbers start at 1 while field indexes start at 0. Both throws come before the record
    // is logged and before texts is touched, so a failed read leaves no entry in reads and the
    // caller's texts as they were.
    void ReadRecord(uint32_t n, std::vector<std::string>& texts) override {
        if (n == 0 || n > m_count) throw std::out_of_range("record " + std::to_string(n));
        if (n == failOn) throw std::runtime_error("fetch failed");
        reads.push_back(n);
        texts.assign(m_fields.size(), std::string());
        for (size_t f = 0; f < m_fields.size(); ++f) {
            // Looked up again at each read, so a test can change a cell between two reads and the
            // next read shows the new text.
            auto it = overrides.find({n, static_cast<int>(f)});
            texts[f] = it != overrides.end() ? it->second : "r" + std::to_string(n) + "f" + std::to_string(f);
        }
    }
    std::string GetSourceText() const override { return "ODBC;DSN=Staff;UID=ann;PWD=secret"; }

    // Numbers in the order they were read, repeats included. Tests clear it after Open to see only
    // what the following step reads.
    std::vector<uint32_t> reads;
    std::map<std::pair<uint32_t, int>, std::string> overrides;
    // The value 0 means no failure, because record 0 has already been refused as out of range
    // before this is compared.
    uint32_t failOn = 0;

private:
    uint32_t m_count;
    std::vector<std::pair<std::string, int>> m_fields;
};

// Both ends are included, so Range(1, 21) holds 21 numbers, the size of one batch.
std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
    std::vector<uint32_t> v;
    for (uint32_t r = first; r <= last; ++r) v.push_back(r);
    return v;
}

// ---- View Data ---------------------------------------------------------------------------------------

TEST(ViewDataModel, TenRecordsAreReadAtOnceAndLastStaysInTheWindow) {
    // Ten records fit in the first batch, so Open reads them all and no tick is needed.
    FakeSource source(10, 3);
    CQrViewDataModel model(source);
    model.Open();
    EXPECT_FALSE(model.IsScrollBarShown());
    EXPECT_EQ(source.reads, Range(1, 10));
    EXPECT_EQ(model.GetCurrent(), 1);
    EXPECT_EQ(model.GetLineToSelect(), 0);
    EXPECT_EQ(model.GetLine(9)[2], "r10f2");

    source.reads.clear();
    // Record 10 is already in the window, so the move only selects a line: 10 - 0 - 1 = 9.
    model.Move(CQrViewDataModel::kLast);
    EXPECT_TRUE(source.reads.empty());
    EXPECT_EQ(model.GetWindowStart(), 0);
    EXPECT_EQ(model.GetLineToSelect(), 9);
    EXPECT_EQ(model.GetCurrent(), 10);
    // The window is complete: a tick reads nothing and hides the stop button.
    EXPECT_TRUE(model.OnTimer().empty());
    EXPECT_FALSE(model.IsStopButtonShown());
    // The current record is the last one, so a further step leaves it there.
    model.Move(CQrViewDataModel::kNext);
    EXPECT_EQ(model.GetCurrent(), 10);
}

TEST(ViewDataModel, LastBeforeTheTimerOfSixtyRecordsRereadsTheFirstBatch) {
    FakeSource source(60, 2);
    CQrViewDataModel model(source);
    model.Open();
    EXPECT_TRUE(model.IsScrollBarShown() == false);
    EXPECT_EQ(source.reads, Range(1, 21));
    source.reads.clear();
    // Drops the selection left by Open, so that the -1 checked below shows that the move itself
    // has not chosen a line yet.
    model.ClearLineToSelect();
    // Record 60 belongs to the window starting at 0 but has not been read. The window is filled
    // again from record 1, and the selection has to wait until its line exists.
    model.Move(CQrViewDataModel::kLast);
    EXPECT_EQ(model.GetWindowStart(), 0);
    EXPECT_EQ(source.reads, Range(1, 21));
    EXPECT_EQ(model.GetLineToSelect(), -1);
    // This tick brings records 22 to 42. Record 60 is still unread, so there is no line to select
    // and the stop button stays available.
    model.OnTimer();
    EXPECT_TRUE(model.IsStopButtonShown());
    EXPECT_EQ(model.GetLineToSelect(), -1);
    // Records 43 to 60 complete the source, so the next record to read is 61 and the awaited line
    // is 60 - 0 - 1 = 59.
    model.OnTimer();
    EXPECT_EQ(model.GetNext(), 61);
    EXPECT_EQ(model.GetLineToSelect(), 59);
    EXPECT_EQ(model.GetLine(59)[1], "r60f1");
}

TEST(ViewDataModel, LastOfFiveThousandMovesTheWindowAndSelectsAtTheFourthTick) {
    FakeSource source(5000, 2);
    CQrViewDataModel model(source);
    model.Open();
    EXPECT_TRUE(model.IsScrollBarShown());
    // Pages of 100 records are counted from 0, so the last position is (5000 - 1) / 100 = 49.
    EXPECT_EQ(model.GetScrollMax(), 49);
    source.reads.clear();
    model.ClearLineToSelect();
    model.Move(CQrViewDataModel::kLast);
    EXPECT_EQ(model.GetWindowStart(), 4900);
    EXPECT_EQ(source.reads, Range(4901, 4921));
    EXPECT_EQ(model.GetScrollPosition(), 49);
    // The move read 4901 to 4921, which leaves 4922 as the next record. Each of these ticks adds a
    // full batch of 21, giving 4943, 4964 and 4985, still short of record 5000.
    for (int tick = 1; tick <= 3; ++tick) {
        model.OnTimer();
        EXPECT_EQ(model.GetLineToSelect(), -1) << tick;
        EXPECT_EQ(model.GetNext(), 4922 + 21 * tick) << tick;
    }
    model.OnTimer();
    EXPECT_EQ(model.GetLineToSelect(), 99);
    EXPECT_EQ(model.GetLine(99)[0], "r5000f0");
    EXPECT_EQ(source.reads.back(), 5000u);
    // Reading never walks from the start.
    EXPECT_EQ(source.reads.size(), 100u);
}

TEST(ViewDataModel, WideSourcesUseWindowsOfFiftyRecords) {
    FakeSource wide(5000, 600);
    CQrViewDataModel model(wide);
    model.Open();
    // The window holds one record more than its page: 51 for pages of 50, and 101 for pages of
    // 100.
    EXPECT_EQ(model.GetWindowSize(), 51);
    model.Move(CQrViewDataModel::kLast);
    EXPECT_EQ(model.GetWindowStart(), 4950);
    // The scroll position follows the smaller page as well: integer division of 4999 by 50 gives
    // 99.
    EXPECT_EQ(model.GetScrollPosition(), 4999 / 50);

    // A source of exactly 512 fields still gets the larger window, so the switch to the smaller
    // one lies above that count.
    FakeSource narrow(100, 512);
    CQrViewDataModel narrowModel(narrow);
    narrowModel.Open();
    EXPECT_EQ(narrowModel.GetWindowSize(), 101);
}

TEST(ViewDataModel, TheScrollBarKeepsTheRecordsPlaceInItsPage) {
    FakeSource source(5000, 1);
    CQrViewDataModel model(source);
    model.Open();
    // The expected record is position * 100 + (current - 1) % 100 + 1. From 250 to position 3 that
    // is 300 + 49 + 1 = 350. Record 300 is the last of its page, so it gives 400 and not 300.
    // Position 80 is cut to the last page, 49, so record 7 becomes 4900 + 6 + 1 = 4907.
    struct Case {
        int64_t current;
        int position;
        int64_t expected;
    } cases[] = {{250, 3, 350}, {300, 3, 400}, {1, 0, 1}, {4999, 49, 4999}, {100, 49, 5000}, {7, 80, 4907}};
    for (const Case& c : cases) {
        model.GoToRecord(c.current, true);
        model.OnScroll(c.position);
        EXPECT_EQ(model.GetCurrent(), c.expected) << c.current << " -> " << c.position;
        // The position is worked out from the record reached, so after the request for 80 the bar
        // stands at 49.
        EXPECT_EQ(model.GetScrollPosition(), (c.expected - 1) / 100);
    }
}

TEST(ViewDataModel, TypedNumbers) {
    FakeSource source(5000, 1);
    // A number beyond the last record is accepted without a beep but leaves no current record and
    // an empty edit. Zero and text that is not plain digits beep and put the current number back,
    // or go to record 1 when there was none.
    struct Case {
        const char* text;
        int64_t before;  // current before typing (-1: none)
        bool beep;
        int64_t current;
        const char* edit;
    } cases[] = {
        {"250", 1, false, 250, "250"}, {"5000", 1, false, 5000, "5000"},
        {"99999", 40, false, -1, ""},  {"1234567890123456789012345", 40, false, -1, ""},
        {"0", 40, true, 40, "40"},     {"-3", 40, true, 40, "40"},
        {"abc", 40, true, 40, "40"},   {"", 40, true, 40, "40"},
        {" 12", 40, true, 40, "40"},   {"0", -1, true, 1, "1"},
        {"abc", -1, true, 1, "1"},
    };
    for (const Case& c : cases) {
        // Each case gets its own model, so neither the window nor the current record of one case
        // carries over to the next.
        CQrViewDataModel model(source);
        model.Open();
        if (c.before < 0)
            model.GoToRecord(0, true);
        else
            model.GoToRecord(c.before, true);
        ASSERT_EQ(model.GetCurrent(), c.before);
        bool beep = false;
        model.OnRecordTyped(c.text, beep);
        EXPECT_EQ(beep, c.beep) << c.text;
        EXPECT_EQ(model.GetCurrent(), c.current) << c.text;
        EXPECT_EQ(model.RecordEditText(), c.edit) << c.text;
    }
}

TEST(ViewDataModel, StepsStopAtTheEnds) {
    FakeSource source(50, 1);
    CQrViewDataModel model(source);
    model.Open();
    // Ten back from record 4 would pass the start, so the step ends at 1. Later steps count from
    // the record actually reached: 1 + 10 = 11, then 12.
    model.GoToRecord(4, true);
    model.Move(CQrViewDataModel::kBack10);
    EXPECT_EQ(model.GetCurrent(), 1);
    model.Move(CQrViewDataModel::kPrevious);
    EXPECT_EQ(model.GetCurrent(), 1);
    model.Move(CQrViewDataModel::kForward10);
    EXPECT_EQ(model.GetCurrent(), 11);
    model.Move(CQrViewDataModel::kNext);
    EXPECT_EQ(model.GetCurrent(), 12);
    model.Move(CQrViewDataModel::kLast);
    model.Move(CQrViewDataModel::kNext);
    EXPECT_EQ(model.GetCurrent(), 50);
    model.Move(CQrViewDataModel::kForward10);
    EXPECT_EQ(model.GetCurrent(), 50);
}

TEST(ViewDataModel, AfterStoppingAMoveReadsOneBatchOnly) {
    FakeSource source(5000, 1);
    CQrViewDataModel model(source);
    model.Open();
    // Stopping must come before the jump, because it is what keeps later ticks from filling the
    // new window.
    model.StopReading();
    source.reads.clear();
    model.GoToRecord(3000, true);
    // Record 3000 lies far outside the open window, so a new window is placed around it, starting
    // at 3000 - 49 = 2951. Its first record is 2952, and the single batch ends at 2972, before
    // record 3000 is reached.
    EXPECT_EQ(model.GetWindowStart(), 2951);
    EXPECT_EQ(source.reads, Range(2952, 2972));
    EXPECT_TRUE(model.OnTimer().empty());
    EXPECT_EQ(source.reads.size(), 21u);
}

TEST(ViewDataModel, AReadErrorPassesOutAndKeepsWhatWasRead) {
    FakeSource source(500, 1);
    // Open reads records 1 to 21 without meeting this one. The tick then starts at 22 and fails on
    // its ninth record.
    source.failOn = 30;
    CQrViewDataModel model(source);
    model.Open();
    EXPECT_THROW(model.OnTimer(), std::runtime_error);
    // The next number moves on after each successful read, not after a whole batch, so records 22
    // to 29 count as read and 30 is still to come.
    EXPECT_EQ(model.GetNext(), 30);
}

TEST(ViewDataModel, HeaderAndColumns) {
    // The categorical title gets a leading space, while the numeric one loses the spaces of its
    // own name. That space is how the alignment reaches the splitter, which is handed only the
    // text.
    FakeSource source(1, {{"Name", QrKindCategorical},
                          {"  Age", QrKindNumeric},
                          {"Born", QrKindDateNumber},
                          {"Day", QrKindDateSplit}});
    const std::string header = CQrViewDataModel::BuildHeader(source);
    // The literals are split after each separator because a hex escape takes in every hex digit
    // that follows. Written in one piece, the A of Age would become part of the escape.
    EXPECT_EQ(header,
              " Name\x01"
              "Age\x01"
              "Born\x01"
              "Day\x01");

    // A fixed width of 7 for each character replaces font measuring, so the expected widths do not
    // depend on the machine.
    auto measure = [](const std::string& text) { return static_cast<int>(text.size()) * 7; };
    // Each title ends with a separator, so text after the last separator forms no column.
    const auto columns = QrSplitViewDataHeader(header + "ignored", kViewDataHeaderSeparator, measure);
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0].title, " Name");
    EXPECT_TRUE(columns[0].leftAligned);
    EXPECT_FALSE(columns[1].leftAligned);
    EXPECT_FALSE(columns[2].leftAligned);
    // The title's width plus 15, with the alignment space counted: 5 * 7 + 15 = 50.
    EXPECT_EQ(columns[0].width, 5 * 7 + 15);
    EXPECT_EQ(columns[1].width, 3 * 7 + 15);

    const auto special =
        QrSplitViewDataHeader(std::string(" \x01") + "AVeryLongFieldNameIndeed\x01", '\x01', measure);
    ASSERT_EQ(special.size(), 2u);
    // A title that is only the alignment space gets a fixed width instead of 7 + 15 = 22.
    EXPECT_EQ(special[0].width, 150);
    EXPECT_TRUE(special[0].leftAligned);
    // The 24 characters would need 24 * 7 + 15 = 183, so the width is cut to 100.
    EXPECT_EQ(special[1].width, 100);
}

// ---- record browser ------------------------------------------------------------------------------------

// A rule that names fields, or gives marks of its own.
struct FakeRule : IBrowserRule {
    std::vector<int> listed;
    std::vector<uint8_t> marks;  // empty: no marks of its own
    // Returns 0 when it names no field, which tells the model that there is nothing to mark from
    // this list.
    int ListFields(CQrRecordWrongFieldArray& list) const override {
        for (int f : listed) list.push_back({f, "v", 1});
        return listed.empty() ? 0 : 1;
    }
    // Leaves the output alone and returns 0 when it has no marks, so that ShowRecordOfRule falls
    // back to the fields named by ListFields.
    int MarkFields(std::vector<uint8_t>& out) const override {
        if (marks.empty()) return 0;
        out = marks;
        return 1;
    }
};

struct BrowserFixture : ::testing::Test {
    // Declared before the model, which keeps a pointer to it, so that the model is destroyed
    // first.
    FakeSource source{30, 5};
    CQrRecordBrowserModel model;
    void SetUp() override { model.Attach(&source); }

    // Gives the fields in the order of the lines, so a test sees both which lines are hidden and
    // how the rest are sorted.
    std::vector<int> LineFields() const {
        std::vector<int> v;
        for (const auto& l : model.GetLines()) v.push_back(l.field);
        return v;
    }
    std::vector<int> LineMarks() const {
        std::vector<int> v;
        for (const auto& l : model.GetLines()) v.push_back(l.mark);
        return v;
    }
};

TEST_F(BrowserFixture, BeforeAnyRecordEveryFieldHasAnEmptyLine) {
    EXPECT_EQ(model.GetShownRecord(), 0);
    EXPECT_EQ(model.RecordEditText(), "<No Record>");
    EXPECT_EQ(LineFields(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(model.GetLineValue(0), "");
    EXPECT_TRUE(source.reads.empty());
    EXPECT_STREQ(model.HideBitmapName(), "HIDEU");

    // With no source attached, showing a record asks for no change to the list.
    CQrRecordBrowserModel detached;
    detached.Attach(nullptr);
    EXPECT_EQ(detached.ShowRecord(3, nullptr).kind, CQrBrowserListUpdate::kNone);
}

TEST_F(BrowserFixture, TypedNumbers) {
    // The cases run on one model, so each starts from the record left by the one before: "-3"
    // beeps and stays on 12. Unlike in the View Data window, 0 and numbers past the end are moved
    // to record 1 or 30 without a beep.
    struct Case {
        const char* text;
        int64_t shown;
        bool beep;
    } cases[] = {
        {"7", 7, false},   {"0", 1, false},  {"31", 30, false}, {"1234567890123456789012345", 30, false},
        {"12", 12, false}, {"-3", 12, true}, {"abc", 12, true}, {"", 12, true},
    };
    for (const Case& c : cases) {
        bool beep = false;
        model.OnRecordEntered(c.text, beep);
        EXPECT_EQ(beep, c.beep) << c.text;
        EXPECT_EQ(model.GetShownRecord(), c.shown) << c.text;
        EXPECT_EQ(model.RecordEditText(), std::to_string(c.shown)) << c.text;
    }
    // Text that is no number before any record shows record 1.
    CQrRecordBrowserModel fresh;
    fresh.Attach(&source);
    bool beep = false;
    fresh.OnRecordEntered("x", beep);
    EXPECT_TRUE(beep);
    EXPECT_EQ(fresh.GetShownRecord(), 1);
}

TEST_F(BrowserFixture, StepsAreClamped) {
    using M = CQrRecordBrowserModel;
    // Each step starts where the previous one ended: 1 + 10 = 11, then 12, back to 11, on to 30,
    // and 30 - 10 = 20 after the step past the end has stayed at 30.
    struct Case {
        M::Step step;
        int64_t shown;
    } cases[] = {{M::kFirst, 1},     {M::kBack10, 1}, {M::kForward10, 11}, {M::kNext, 12},
                 {M::kPrevious, 11}, {M::kLast, 30},  {M::kNext, 30},      {M::kBack10, 20}};
    for (const Case& c : cases) {
        model.GoToRecord(c.step);
        EXPECT_EQ(model.GetShownRecord(), c.shown);
    }
    EXPECT_EQ(model.GetLineValue(3), "r20f3");
}

TEST_F(BrowserFixture, MarksHideAndTheHideSwitch) {
    // A mark of 255 means the field is unmarked. Both 0 and 1 count as marks, which is why field 2
    // stays when hiding removes fields 0 and 3.
    const std::vector<uint8_t> marks = {255, 1, 0, 255, 1};
    auto update = model.ShowRecordWithMarks(12, &marks);
    EXPECT_EQ(update.kind, CQrBrowserListUpdate::kRefresh);
    EXPECT_EQ(LineMarks(), (std::vector<int>{255, 1, 0, 255, 1}));
    EXPECT_EQ(model.GetLineValue(4), "r12f4");

    update = model.OnHideUnmarked();
    EXPECT_TRUE(model.IsHiding());
    EXPECT_STREQ(model.HideBitmapName(), "HIDED");
    EXPECT_EQ(update.kind, CQrBrowserListUpdate::kRebuild);
    EXPECT_EQ(LineFields(), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(update.scrollTo, 0);

    // Marks while hiding rebuild hidden; showing a record without a rule turns hiding off.
    update = model.ShowRecordWithMarks(13, &marks);
    EXPECT_EQ(update.kind, CQrBrowserListUpdate::kRebuild);
    EXPECT_EQ(LineFields(), (std::vector<int>{1, 2, 4}));
    update = model.ShowRecord(14, nullptr);
    EXPECT_FALSE(model.IsHiding());
    EXPECT_STREQ(model.HideBitmapName(), "HIDEU");
    EXPECT_EQ(LineFields(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(LineMarks(), (std::vector<int>{255, 255, 255, 255, 255}));

    // Without a rule every field is at 255, so hiding empties the list. The second switch brings
    // all five lines back.
    update = model.OnHideUnmarked();
    EXPECT_EQ(LineFields(), std::vector<int>{});
    model.OnHideUnmarked();
    EXPECT_EQ(LineFields().size(), 5u);
}

TEST_F(BrowserFixture, ARuleThatNamesFieldsMarksThemAndKeepsEveryLine) {
    FakeRule rule;
    // Named out of field order on purpose: the marks are stored by field number, so the lines keep
    // their own order.
    rule.listed = {3, 1};
    // Hiding is switched on first, to show that the rule keeps every line anyway. Fields it does
    // not name get 0 rather than 255, and so are not hidden.
    model.OnHideUnmarked();
    auto update = model.ShowRecord(12, &rule);
    EXPECT_EQ(update.kind, CQrBrowserListUpdate::kRebuild);
    EXPECT_TRUE(model.IsHiding());
    EXPECT_EQ(LineFields(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(LineMarks(), (std::vector<int>{0, 1, 0, 1, 0}));
    EXPECT_EQ(model.GetMarks(), (std::vector<uint8_t>{0, 1, 0, 1, 0}));
    // Field 1 is the first named field in line order, although the rule lists field 3 first.
    EXPECT_EQ(update.scrollTo, 1);
    EXPECT_EQ(model.GetLineValue(1), "r12f1");

    // The same record with its rule again refills; without a rule it changes nothing on screen.
    source.reads.clear();
    EXPECT_EQ(model.ShowRecord(12, &rule).kind, CQrBrowserListUpdate::kRebuild);
    EXPECT_TRUE(source.reads.empty());
    EXPECT_EQ(model.ShowRecord(12, nullptr).kind, CQrBrowserListUpdate::kNone);
    // The stored marks are dropped even though the list is told to change nothing.
    EXPECT_TRUE(model.GetMarks().empty());

    // A rule with marks of its own shows them; one without shows its named fields.
    FakeRule marking;
    marking.marks = {1, 255, 255, 0, 255};
    model.OnHideUnmarked();  // hiding off again
    model.ShowRecordOfRule(5, &marking);
    EXPECT_EQ(LineMarks(), (std::vector<int>{1, 255, 255, 0, 255}));
    model.ShowRecordOfRule(6, &rule);
    EXPECT_EQ(LineMarks(), (std::vector<int>{0, 1, 0, 1, 0}));
}

TEST_F(BrowserFixture, AnotherRecordInTheSameLayoutRewritesOnlyTheChangedValues) {
    // Fields 0 and 2 must read the same in records 8 and 9 for the update to leave them out. Field
    // 2 is set here for both records, and field 0 of record 9 later takes the text of record 8, so
    // only 1, 3 and 4 differ.
    source.overrides[{8, 2}] = "same";
    source.overrides[{9, 2}] = "same";
    const std::vector<uint8_t> marks = {255, 1, 0, 255, 1};
    model.ShowRecordWithMarks(8, &marks);
    source.overrides[{9, 0}] = "r8f0";
    // The same marks are passed again, so the lines stay as they are and a refresh is enough.
    const auto update = model.ShowRecordWithMarks(9, &marks);
    EXPECT_EQ(update.kind, CQrBrowserListUpdate::kRefresh);
    EXPECT_EQ(update.changedValues, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(model.GetLineValue(1), "r9f1");
}

TEST(BrowserColumns, TheValueColumnFollowsItsLongestText) {
    const auto shortValues = QrBrowserColumnSizing(20, 35, true, true);
    EXPECT_TRUE(shortValues.fitFieldColumn);
    EXPECT_TRUE(shortValues.valueToHeader);
    const auto noValues = QrBrowserColumnSizing(0, 35, false, false);
    EXPECT_FALSE(noValues.fitFieldColumn);
    EXPECT_TRUE(noValues.valueToHeader);
    // A longest text of 200 exceeds the 35 of the header, so the column is not set to the header's
    // width, as it was for 20 and 0.
    const auto longValues = QrBrowserColumnSizing(200, 35, true, true);
    EXPECT_FALSE(longValues.fitFieldColumn);
    EXPECT_FALSE(longValues.valueToHeader);
}

TEST(RecordNumbers, StrictDecimalParse) {
    uint64_t n = 0;
    EXPECT_TRUE(QrParseRecordNumber("0042", n));
    EXPECT_EQ(n, 42u);
    EXPECT_TRUE(QrParseRecordNumber("18446744073709551615", n));
    EXPECT_EQ(n, UINT64_MAX);
    // One more than the largest 64-bit value is held at that maximum and still accepted. This is
    // why the 25-digit entries above act as numbers that are too large and do not beep.
    EXPECT_TRUE(QrParseRecordNumber("18446744073709551616", n));
    EXPECT_EQ(n, UINT64_MAX);
    // Nothing but ASCII digits is accepted: no sign, space, exponent, hex prefix or decimal point,
    // and no digit from another script. Empty text is refused too.
    for (const char* bad : {"", "+1", "-1", "1 ", " 1", "1e3", "0x10", "1.0", "١"}) {
        EXPECT_FALSE(QrParseRecordNumber(bad, n)) << bad;
    }
}

// ---- the source text of the error box ------------------------------------------------------------------

TEST(MaskPasswords, PasswordValuesBecomeStars) {
    // The key matches in either case and with spaces around it, but only as a key: the PWD in
    // DSN=PWD is a value and stays. A braced value is replaced up to its closing brace, although
    // it contains a semicolon. An empty value also becomes three stars.
    const std::pair<const char*, const char*> cases[] = {
        {"ODBC;DSN=Staff;UID=ann;PWD=secret", "ODBC;DSN=Staff;UID=ann;PWD=***"},
        {"DSN=x;password={a;b};Server=s", "DSN=x;password=***;Server=s"},
        {" Pwd =secret", " Pwd =***"},
        {"PWD=;UID=u", "PWD=***;UID=u"},
        {"DSN=PWD;UID=pwd", "DSN=PWD;UID=pwd"},
        {"plain text", "plain text"},
    };
    for (auto [in, out] : cases) {
        const std::string masked = QrMaskPasswords(in);
        EXPECT_EQ(masked, out) << in;
        EXPECT_EQ(masked.find("secret"), std::string::npos);
    }
}

// ---- over a real table ---------------------------------------------------------------------------------

std::filesystem::path SamplePath() {
    return qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv";
}

TEST(ContextRecordSource, ReadsTheSampleAsTheFileHasIt) {
    CQr2InputResult context;
    std::string error;
    ASSERT_TRUE(qrtest::ReadCsvTable(SamplePath().string(), context, error)) << error;
    // Built only after the table has been read, since it takes its records and fields from this
    // context.
    CQrContextRecordSource source(context);
    ASSERT_TRUE(source.HasReader());
    EXPECT_EQ(source.GetRecordCount(), 240u);
    ASSERT_EQ(source.GetFieldCount(), 9);
    EXPECT_EQ(source.GetFieldName(8), "Hired");

    std::vector<std::string> texts;
    source.ReadRecord(1, texts);
    EXPECT_EQ(texts[1], "Dev");
    EXPECT_EQ(texts[2], "Cardiff");
    // The column of dates that this reading takes for numbers shows its texts, not the 0 counted for them.
    EXPECT_EQ(texts[8], "27.02.2002");
    source.ReadRecord(240, texts);
    EXPECT_EQ(texts.size(), 9u);
}

// A value the reading could not read (a day its month does not have, a date or a number with more text) is
// shown and exported as the file holds it, never as a date or a number; a date shows its display form.
TEST(ContextRecordSource, UnreadValuesAsTheFileHoldsThem) {
    qrtest::ScratchDir dir;
    const std::filesystem::path path = dir / "hired.csv";
    {
        std::ofstream out(path, std::ios::binary);
        out << "Id,Salary,Hired\n";
        // The day 10 + r % 18 runs from 10 to 27, so each of these rows holds a valid two-digit
        // March date. The irregular values are confined to records 61 to 66.
        for (int r = 1; r <= 60; ++r) out << r << "," << 30000 + r << "," << 10 + r % 18 << ".03.2020\n";
        out << "61,31000,2021-02-30\n"
               "62,31000,30.02.2021\n"
               "63,31000,2021-04-31\n"
               "64,31000,2021-03-05\n"
               "65,38060x,2021-01-05x\n"
               "66,31000,unknown\n";
    }
    // Salary read as numbers and Hired as dates, day first, whatever their texts make the detection guess.
    struct KindsUi : qrtest::FieldNameDetectingUi {
        bool EditDefinition(C_ASCII_File_Settings& settings, const std::string& path) override {
            // The base class must define the fields first, because the kinds set below replace
            // what it detected. If it declines, that answer is passed on and the settings are left
            // alone.
            if (!FieldNameDetectingUi::EditDefinition(settings, path)) return false;
            settings.GetField(1).m_nKind = kAsciiNumeric;
            settings.GetField(2).m_nKind = kAsciiDateDMY;
            return true;
        }
    } ui;
    CQr2InputResult context;
    {
        // The reader UI has to be in place for both the opening and the reading. The enclosing
        // block ends its scope before the records are looked at.
        qrtest::ScopedTextReaderUi scope(context.Services(), ui);
        ASSERT_TRUE(qrtest::OpenCsvTable(path.string(), context));
        ASSERT_TRUE(context.ReadSourceWithProgress());
    }
    CQrContextRecordSource source(context);
    ASSERT_EQ(source.GetFieldCount(), 3);
    ASSERT_EQ(source.GetFieldKind(1) & 1, 0);
    // The two Hired columns differ only for record 64, the one date that could be read: 05.03.2021
    // for display and 2021-03-05 as a value. It is accepted in year-first form even though the
    // field is set to day first.
    const struct {
        uint32_t record;
        const char* salary;
        const char* hired;
        const char* hiredValue;  // as a table's typed column takes it
    } cases[] = {
        {61, "31000", "2021-02-30", "2021-02-30"},    {62, "31000", "30.02.2021", "30.02.2021"},
        {63, "31000", "2021-04-31", "2021-04-31"},    {64, "31000", "05.03.2021", "2021-03-05"},
        {65, "38060x", "2021-01-05x", "2021-01-05x"}, {66, "31000", "unknown", "unknown"},
    };
    std::vector<std::string> texts;
    for (const auto& c : cases) {
        source.ReadRecord(c.record, texts);
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[1], c.salary) << c.record;
        EXPECT_EQ(texts[2], c.hired) << c.record;
        source.ReadRecordValues(c.record, texts);
        EXPECT_EQ(texts[2], c.hiredValue) << c.record;
    }
}

// ---- the record count given back before browsing -------------------------------------------------------

struct InputRecorder : CQrDocServices {
    std::vector<bool> calls;
    CQrDoc* doc = nullptr;
    bool busyMeanwhile = false;
    void EnableInput(bool enable) override {
        calls.push_back(enable);
        // Sampled at the moment input is switched off, because the document is no longer busy once
        // the restore has returned.
        if (doc && !enable) busyMeanwhile = doc->IsBusy();
    }
};

TEST(RestoreSourceRecordCount, GivesTheReaderItsCountBackUnlessBusyOrWithoutSource) {
    CQrDoc doc(qrtest::Services());
    InputRecorder services;
    services.doc = &doc;
    doc.SetServices(&services);
    // There is no source yet, so the call is refused before input is switched off.
    EXPECT_FALSE(doc.RestoreSourceRecordCount());
    EXPECT_TRUE(services.calls.empty());

    std::string error;
    ASSERT_TRUE(qrtest::ReadCsvTable(SamplePath().string(), doc.GetContext(), error)) << error;
    CQrDatabaseFile* reader = doc.GetContext().GetReader();
    // Sets a count that differs from the table's 240, so that a refused restore and a completed
    // one can be told apart.
    reader->RestoreRecordCount(3);
    ASSERT_TRUE(doc.TryBeginBusy());
    // While the document is already busy the restore is refused and the count stays at 3. EndBusy
    // must follow before the next attempt can succeed.
    EXPECT_FALSE(doc.RestoreSourceRecordCount());
    EXPECT_EQ(reader->GetStoredRecordCount(), 3u);
    doc.EndBusy();

    EXPECT_TRUE(doc.RestoreSourceRecordCount());
    EXPECT_EQ(reader->GetStoredRecordCount(), 240u);
    // A single off and on pair over the whole test shows that neither refused call touched the
    // input.
    EXPECT_EQ(services.calls, (std::vector<bool>{false, true}));
    EXPECT_TRUE(services.busyMeanwhile);
    EXPECT_FALSE(doc.IsBusy());
}

}  // namespace
