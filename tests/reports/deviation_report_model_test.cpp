// The deviation report's models: the index pane's lists and its three ways through the deviations, the value
// texts, the display filters, the pane sizes and the Ctrl+R jump.
#include <gtest/gtest.h>

#include <map>

#include "common/richtext_model.h"
#include "reports/deviation_frame_model.h"
#include "reports/deviation_index_model.h"
#include "reports/rules_pane_model.h"

namespace {

// Fields 0 ("F1", categorical), 1 ("F2", categorical), 2 ("Amount", numeric).
class FakeFields : public CQrDeviationFieldSource {
public:
    int GetFieldCount() const override { return fieldCount; }
    std::string GetDisplayName(int field) const override {
        static const char* const names[] = {"F1", "F2", "Amount"};
        return names[field];
    }
    bool IsCategoricalKind(int field) const override { return field != 2; }
    std::string GetIntervalText(int, int code) const override {
        return std::to_string(code * 10) + " ... " + std::to_string(code * 10 + 9);
    }
    std::string GetValueText(int, int code) const override {
        const auto it = texts.find(code);
        return it != texts.end() ? it->second : "v" + std::to_string(code);
    }
    std::string GetValuePartText(int, int part) const override {
        return part == 0 ? "" : "AB" + std::to_string(part);
    }
    int GetPartLength(int) const override { return partLength; }
    std::string GetExpectedValueText(const CQrRecordSummary& entry) override {
        return entry.rules.size() == 1 ? expected : std::string();
    }
    void MarkDeviationFields(std::vector<uint8_t>& marks, const CQrRecordSummary& entry) const override {
        marks.assign(3, 255);
        marks[entry.field] = 1;
    }
    uint32_t GetRecordCount() const override { return records; }
    int GetCaseLimit() const override { return 2; }

    int fieldCount = 3;
    int partLength = 2;
    uint32_t records = 500;
    std::string expected;
    std::map<int, std::string> texts;
};

// Answers a changed deviation as the document does: the report is written, then SelectDeviation.
class FakeHost : public CQrDeviationIndexHost {
public:
    void OnDeviationChanged(const CQrRecordSummary& entry) override {
        ++changes;
        if (model) model->SelectDeviation(&entry);
    }
    void ShowDeviationRecord(long record) override { shownRecord = record; }
    void RefuseRecord() override { ++refusals; }

    CQrDeviationIndexModel* model = nullptr;
    int changes = 0;
    int refusals = 0;
    long shownRecord = -1;
};

CQrRecordSummary Entry(uint32_t record, uint16_t field, uint16_t value, double level, uint32_t rule = 1) {
    CQrRecordSummary e;
    e.recordNumber = record;
    e.field = field;
    e.value = value;
    e.level = e.shownLevel = level;
    e.rules.push_back({rule, false});
    return e;
}

// A summary with its entries, an index model over it and the host that writes "reports".
struct Pane {
    explicit Pane(std::vector<CQrRecordSummary> entries, int digits = 3) {
        for (auto& e : entries) summary.Add(std::move(e));
        summary.BuildIndex();
        model = std::make_unique<CQrDeviationIndexModel>(summary, fields, host, ",", ".", digits);
        host.model = model.get();
    }
    void Open() {
        model->InitialUpdate(false, false);
        model->SelectDeviation(model->CurrentEntry());
    }
    long CurrentRecord() const { return model->CurrentEntry() ? model->CurrentEntry()->recordNumber : -1; }

    CQrDeviationsSummary summary;
    FakeFields fields;
    FakeHost host;
    std::unique_ptr<CQrDeviationIndexModel> model;
};

// e0 (F1, v1, r10), e1 (F2, v7, r11), e2 (F1, v2, r12), e3 (F1, v1, r13), highest level first.
std::vector<CQrRecordSummary> FourEntries() {
    return {Entry(10, 0, 1, 0.9), Entry(11, 1, 7, 0.8), Entry(12, 0, 2, 0.7), Entry(13, 0, 1, 0.6)};
}

TEST(DeviationIndexModel, ValueListMergesEqualTextsAndCountsThem) {
    Pane pane({Entry(1, 0, 9, 0.9), Entry(2, 0, 4, 0.8), Entry(3, 0, 9, 0.7)});
    pane.fields.texts = {{9, "b"}, {4, "a"}};
    pane.Open();
    ASSERT_EQ(pane.model->GetMode(), CQrDeviationIndexModel::FieldMode) << "the pane opens in Field mode";
    const std::vector<QrListItem> expected{{"a", 4}, {"b", 9 + 0x10000}};
    EXPECT_EQ(pane.model->ValueItems(), expected);
    EXPECT_EQ(pane.model->GetValueCountText(), "2") << "the first collected code (9) is selected";
    EXPECT_EQ(pane.model->GetValueSelection(), 1);
    EXPECT_TRUE(pane.model->IsValueListEnabled());
    pane.model->SelectValueCode(4);
    EXPECT_EQ(pane.model->GetValueCountText(), "1");
}

// Values the numeric field could not read lead its deviations: the Value box shows the text the source
// holds, Field mode lists each text once (with its count) before the graded values, ">>" steps through
// them as one group and choosing a text goes to its first deviation.
TEST(DeviationIndexModel, UnreadValuesShowTheirTextsAndStepAsOneGroup) {
    Pane pane({Entry(1, 2, 3, 0.9), Entry(2, 2, 3, 0.8)});
    for (const auto& [record, text] : {std::pair{5u, "3x640"}, {7u, "1xx9"}, {9u, "3x640"}})
        pane.summary.AddUnread({record, 2, QrEmptiedReason::NoNumber, text});
    pane.summary.BuildIndex();
    pane.Open();
    ASSERT_EQ(pane.CurrentRecord(), 5);
    constexpr uint32_t unread = CQrRecordSummary::kUnreadValue;
    const std::vector<QrListItem> items{
        {"3x640", unread + 0x10000, true}, {"1xx9", unread, true}, {"30 ... 39", 3 + 0x10000}};
    EXPECT_EQ(pane.model->ValueItems(), items);
    EXPECT_EQ(pane.model->GetValueSelection(), 0);
    EXPECT_EQ(pane.model->GetValueCountText(), "2");

    pane.model->OnNext();
    EXPECT_EQ(pane.CurrentRecord(), 7);
    EXPECT_EQ(pane.model->GetValueSelection(), 1);
    pane.model->OnNext();
    EXPECT_EQ(pane.CurrentRecord(), 9);
    EXPECT_EQ(pane.model->GetValueSelection(), 0);
    EXPECT_FALSE(pane.model->CanStepNext()) << "the graded values are another group";

    pane.model->OnValueChosen(2);
    EXPECT_EQ(pane.CurrentRecord(), 1);
    EXPECT_EQ(pane.model->GetValueSelection(), 2);
    pane.model->OnValueChosen(1);
    EXPECT_EQ(pane.CurrentRecord(), 7);
    pane.model->OnValueChosen(0);
    EXPECT_EQ(pane.CurrentRecord(), 5);

    pane.model->GoToPosition(1);
    EXPECT_EQ(pane.model->ValueItems(), (std::vector<QrListItem>{{"1xx9", unread, true}}));
}

TEST(DeviationIndexModel, AValueOfFortyThousandDeviationsShowsTheCap) {
    std::vector<CQrRecordSummary> entries;
    for (uint32_t r = 1; r <= 40000; ++r) entries.push_back(Entry(r, 0, 3, 0.9 - r * 1e-6));
    Pane pane(std::move(entries));
    pane.Open();
    ASSERT_EQ(pane.model->ValueItems().size(), 1u);
    EXPECT_EQ(pane.model->GetValueCountText(), ">32767");
    EXPECT_EQ(pane.model->RecordNumbers().size(), 40000u);
    EXPECT_EQ(pane.model->RecordItemText(0), "     1") << "padded to at least 6";
}

TEST(DeviationIndexModel, FieldRecordAndLevelStepsOverTheFourEntries) {
    Pane pane(FourEntries());
    pane.Open();
    EXPECT_EQ(pane.CurrentRecord(), 10);
    EXPECT_FALSE(pane.model->CanStepPrevious());
    ASSERT_TRUE(pane.model->CanStepNext()) << "e3 has the same field and value";
    pane.model->OnNext();
    EXPECT_EQ(pane.CurrentRecord(), 13) << "e2 has another value of F1 and is skipped";
    EXPECT_FALSE(pane.model->CanStepNext());
    pane.model->OnPrevious();
    EXPECT_EQ(pane.CurrentRecord(), 10);

    // Record mode on record 12: e2 alone, both steps disabled.
    const auto& records = pane.model->RecordNumbers();
    const auto at = std::find(records.begin(), records.end(), 12u) - records.begin();
    pane.model->OnRecordChosen(static_cast<int>(at));
    EXPECT_EQ(pane.model->GetMode(), CQrDeviationIndexModel::RecordMode);
    EXPECT_EQ(pane.CurrentRecord(), 12);
    EXPECT_EQ(pane.model->GetRecordText(), "    12");
    EXPECT_FALSE(pane.model->CanStepPrevious());
    EXPECT_FALSE(pane.model->CanStepNext());
    EXPECT_FALSE(pane.model->IsValueListEnabled());

    // Level mode steps by position.
    pane.model->OnLevelMode();
    EXPECT_EQ(pane.CurrentRecord(), 10);
    pane.model->OnNext();
    EXPECT_EQ(pane.CurrentRecord(), 11);
    EXPECT_EQ(pane.model->GetFieldText(), "F2");
}

TEST(DeviationIndexModel, StripClickAtTheCurrentPositionOnlyRefreshesAndHoverShowsTheNumber) {
    Pane pane(FourEntries());
    pane.Open();
    const int changes = pane.host.changes;
    pane.model->ShowHoverPosition(2);
    EXPECT_TRUE(pane.model->IsHoverShown());
    EXPECT_EQ(pane.model->GetHoverText(), "3");
    pane.model->OnStripClicked(0);
    EXPECT_EQ(pane.model->GetMode(), CQrDeviationIndexModel::LevelMode);
    EXPECT_EQ(pane.host.changes, changes) << "no report is written for the current position";
    EXPECT_FALSE(pane.model->IsHoverShown());
    pane.model->OnStripClicked(3);
    EXPECT_EQ(pane.CurrentRecord(), 13);
    EXPECT_EQ(pane.host.shownRecord, 13) << "the frame shows the deviation's record";
    pane.model->OnStripClicked(4);  // the shown count itself names no deviation
    EXPECT_EQ(pane.CurrentRecord(), 13);
}

TEST(DeviationIndexModel, FieldChoiceWalksThatFieldsValues) {
    Pane pane(FourEntries());
    pane.Open();
    const auto& fields = pane.model->FieldItems();
    ASSERT_EQ(fields.size(), 2u);
    pane.model->OnFieldChosen(1);  // F2
    EXPECT_EQ(pane.CurrentRecord(), 11);
    pane.model->OnFieldChosen(0);  // F1 again, then its second value
    ASSERT_EQ(pane.model->ValueItems().size(), 2u);
    const int changes = pane.host.changes;
    pane.model->OnValueChosen(pane.model->GetValueSelection());
    EXPECT_EQ(pane.host.changes, changes) << "the current value chosen again does nothing";
    pane.model->OnValueChosen(1 - pane.model->GetValueSelection());
    EXPECT_EQ(pane.CurrentRecord(), 12);
}

TEST(DeviationIndexModel, ValueTextsOfIntervalsValuesAndParts) {
    Pane pane(FourEntries());
    pane.fields.texts = {{5, "north"}};
    struct Case {
        int field, code, partLength;
        const char* text;
    } cases[] = {{2, 3, 2, "30 ... 39"}, {0, 5, 2, "north"},   {0, 16005, 2, "AB5..."},
                 {0, 16005, 0, "AB5"},   {0, 16000, 2, "..."}, {0, 16000, 0, ""},
                 {7, 1, 2, ""}};
    for (const Case& c : cases) {
        pane.fields.partLength = c.partLength;
        EXPECT_EQ(pane.model->GetValueText(c.field, c.code), c.text) << c.field << " " << c.code;
    }
}

TEST(DeviationIndexModel, LevelTextHasAtLeastThreeDecimalsAndExpectedValuesAreNamed) {
    Pane pane({Entry(10, 2, 4, 0.87654), Entry(11, 2, 5, 0.6)}, 2);
    pane.fields.expected = "12.5";
    pane.model->OnLevelMode();
    pane.model->InitialUpdate(false, false);
    pane.model->SelectDeviation(pane.model->CurrentEntry());
    EXPECT_EQ(pane.model->GetLevelText(), "0.877");
    pane.model->OnLevelMode();
    ASSERT_EQ(pane.model->ValueItems().size(), 1u);
    EXPECT_EQ(pane.model->ValueItems()[0].text, "Expected: 12.5");
    EXPECT_FALSE(pane.model->IsValueListEnabled());
    pane.fields.expected.clear();
    pane.model->ShowDeviationValue(Entry(10, 2, 4, 0.9), true);
    EXPECT_EQ(pane.model->ValueItems()[0].text, "Expected: 12.5") << "kept when nothing is expected";
    pane.model->ShowDeviationValue(Entry(10, 2, 4, 0.9), false);
    EXPECT_EQ(pane.model->ValueItems()[0].text, "40 ... 49");
}

TEST(DeviationIndexModel, AFieldPastTheFieldListIsRefusedAndNothingIndexesPastIt) {
    Pane pane({Entry(10, 5, 1, 0.9), Entry(11, 0, 1, 0.8)});
    pane.model->InitialUpdate(false, false);
    EXPECT_EQ(pane.model->FieldItems().size(), 1u) << "only the field that still exists is listed";
    EXPECT_FALSE(pane.model->SelectDeviation(pane.model->CurrentEntry()));
    pane.model->OnLevelMode();
    pane.model->OnNext();
    EXPECT_EQ(pane.CurrentRecord(), 11);
    EXPECT_EQ(pane.model->GetFieldText(), "F1");
}

// Rule 1 expects field 2's value at 0: the record whose value is 20 (interval 2) deviates far from it; rule
// 2 expects the record's own interval. Rule 1 has 1 exception, rule 2 has 5 (the case limit is 2).
class FarRuleSource : public CQrDeviationRuleSource {
public:
    int GetFieldCount() const override { return 3; }
    bool GetValueBounds(int field, uint16_t value, double& low, double& high,
                        double& tolerance) const override {
        if (field != 2) return false;
        low = high = value * 10.0;
        tolerance = 0.5;
        return true;
    }
    bool GetExpectedBounds(const CQrRecordSummary& entry, uint32_t rule, double& low, double& high) override {
        low = high = rule == 1 ? 0.0 : entry.value * 10.0;
        return true;
    }
    uint32_t GetRuleExceptionCount(uint32_t rule) const override { return rule == 1 ? 1 : 5; }
    uint8_t GetDeviationCaseLimit() const override { return 2; }
};

TEST(DeviationIndexModel, SignificanceFilterKeepsTheFieldAndItsMode) {
    Pane pane({Entry(10, 2, 1, 0.9, 2), Entry(11, 2, 2, 0.8, 1), Entry(12, 0, 3, 0.7, 2)});
    FarRuleSource source;
    pane.summary.Prepare(&source);
    pane.Open();
    EXPECT_TRUE(pane.model->HasSignificanceBox());
    EXPECT_TRUE(pane.model->IsSignificanceBoxEnabled()) << "field 2 has a far deviation";
    EXPECT_EQ(pane.model->CaseLimitBoxText(), "Display deviation cases having no more than 2 deviations ");
    pane.model->OnFilterClicked(true, false);
    EXPECT_EQ(pane.summary.GetShownCount(), 1);
    EXPECT_EQ(pane.model->GetCountText(), "1");
    EXPECT_EQ(pane.CurrentRecord(), 11) << "the first shown deviation of the remembered field";
    EXPECT_EQ(pane.model->GetMode(), CQrDeviationIndexModel::FieldMode);
    EXPECT_EQ(pane.model->RecordNumbers(), std::vector<uint32_t>{11});
    pane.model->OnFilterClicked(false, false);
    EXPECT_EQ(pane.summary.GetShownCount(), 3);
    EXPECT_EQ(pane.CurrentRecord(), 11) << "the position is kept";
}

TEST(DeviationFrameModel, PaneSizesOfA400By300Client) {
    const QrDeviationFramePaneSizes s = QrDeviationFramePaneSizesFor(400, 300, 60);
    EXPECT_EQ(s.browserWidth, 100);
    EXPECT_EQ(s.browserHeight, 285);
    EXPECT_EQ(s.leftColumn, 176);
    EXPECT_EQ(s.rightColumn, 224);
    EXPECT_EQ(s.topRow, 240);
    // The index pane gets what it needs, at most half the height; nothing for a pane that needs nothing.
    struct Case {
        int height, needed, row;
    };
    for (const Case& c : {Case{300, 200, 150}, Case{300, 150, 150}, Case{301, 100, 201}, Case{300, 0, 300},
                          Case{300, -5, 300}, Case{0, 50, 0}, Case{-10, 50, 0}})
        EXPECT_EQ(QrRowAboveIndexPane(c.height, c.needed), c.row) << c.height << " " << c.needed;
    EXPECT_EQ(QrRefusedRecordColour(QrRgb(128, 128, 128), QrRgb(255, 255, 255), 0), QrRgb(128, 128, 128));
    EXPECT_EQ(QrRefusedRecordColour(QrRgb(255, 255, 255), QrRgb(255, 255, 255), QrRgb(1, 1, 1)),
              QrRgb(128, 128, 128));
}

// The row above the index pane as a window's height changes: the index pane is never taller than its
// contents, and gives up height to the record's least row down to its own least (it scrolls then).
TEST(DeviationFrameModel, TheRowAboveTheIndexPaneKeepsTheRecord) {
    struct Case {
        int height, row, needed, leastRow, leastIndex, expected;
    };
    for (const Case& c : {
             Case{500, 300, 150, 200, 80, 350},  // the pane no taller than its contents
             Case{500, 180, 330, 200, 80, 200},  // a lower window: the record's row taken back
             Case{500, 250, 330, 200, 80, 250},  // room enough: the row stays
             Case{300, 100, 330, 260, 80, 220},  // too low for both: the index pane keeps its least
             Case{300, 250, 330, 260, 400, 250}, // nothing to give: the row is not lowered
             Case{0, 100, 50, 200, 80, 0},
         })
        EXPECT_EQ(QrRowKeepingTheRecord(c.height, c.row, c.needed, c.leastRow, c.leastIndex), c.expected)
            << c.height << " " << c.row << " " << c.needed << " " << c.leastRow << " " << c.leastIndex;
}

class FakeFrame : public CQrDeviationFrameHost {
public:
    long GetShownRecord() const override { return shown; }
    void ShowRecord(long record, const std::vector<uint8_t>* marks) override {
        shown = record;
        if (marks) lastMarks = *marks;
    }
    QrRgbColour GreyColour() const override { return QrRgb(128, 128, 128); }
    long shown = -1;
    std::vector<uint8_t> lastMarks;
};

// A report of rule 1 listing the records 10, 13 and 512 (bold italic); the index lists 10 to 13.
TEST(DeviationFrameModel, CtrlROnARecordNotListedIsRefusedOnceAndGreyed) {
    Pane pane(FourEntries());
    pane.Open();
    ReportText text;
    text.AppendStyledText("1) If A is x\n\tDeviations (records' serial numbers): \n", {});
    const size_t numbers = text.GetLength() + 1;
    text.AppendStyledText("\t10, 13, 512", {true, true});
    RulesPaneModel rules(text);
    CQrRuleOutputInfo info;
    info.first = 0;
    info.last = 2;
    static const char rule = 0;
    info.rule = reinterpret_cast<const CQrLaw*>(&rule);
    rules.Entries().Add(info);
    rules.SetDeviationGroups([](const CQrLaw*) { return std::vector<std::vector<uint32_t>>{{10, 13, 512}}; });
    rules.SetDeviatingValues([](const CQrLaw*) { return std::vector<QrRuleDeviatingValue>{}; });
    FakeFrame frame;

    text.SetSel(static_cast<long>(numbers + 8), static_cast<long>(numbers + 11));
    EXPECT_EQ(QrDeviationViewRecord(rules, pane.model.get(), frame), -1);
    EXPECT_EQ(pane.host.refusals, 1) << "message 2000 once";
    EXPECT_EQ(text.GetAttrAt(numbers + 8).fore, QrRgb(128, 128, 128));
    EXPECT_TRUE(text.GetAttrAt(numbers + 8).italic) << "italics kept";

    // On the record the browser shows, the jump moves to the next number of the list first.
    frame.shown = 10;
    text.SetSel(static_cast<long>(numbers), static_cast<long>(numbers + 2));
    EXPECT_EQ(QrDeviationViewRecord(rules, pane.model.get(), frame), 13);
    EXPECT_EQ(frame.shown, 13);
    EXPECT_EQ(frame.lastMarks.size(), 3u) << "the current deviation's marks";
    EXPECT_EQ(pane.host.refusals, 1);

    // Without a number at the caret nothing happens.
    text.SetSel(0, 0);
    EXPECT_EQ(QrDeviationViewRecord(rules, pane.model.get(), frame), -1);
    EXPECT_EQ(pane.host.refusals, 1);
}

// Ctrl+R's last step: the index pane's value list moves to the value under which the rule at the caret lists
// the record (here value 2 for record 13, whose summary entry holds value 1); a record the rule lists under
// no value leaves the list where it was.
TEST(DeviationFrameModel, CtrlRMovesTheValueListToTheRecordsDeviatingValue) {
    Pane pane(FourEntries());
    pane.Open();
    ReportText text;
    text.AppendStyledText("1) If A is x\n\tDeviations (records' serial numbers): \n", {});
    const size_t numbers = text.GetLength() + 1;
    text.AppendStyledText("\t10, 13", {true, true});
    RulesPaneModel rules(text);
    CQrRuleOutputInfo info;
    info.first = 0;
    info.last = 2;
    static const char rule = 0;
    info.rule = reinterpret_cast<const CQrLaw*>(&rule);
    rules.Entries().Add(info);
    rules.SetDeviationGroups([](const CQrLaw*) { return std::vector<std::vector<uint32_t>>{{10}, {13}}; });
    rules.SetDeviatingValues([](const CQrLaw*) {
        return std::vector<QrRuleDeviatingValue>{{1, {10}}, {2, {13}}};
    });
    FakeFrame frame;
    const auto selectedText = [&] {
        const int selection = pane.model->GetValueSelection();
        return selection >= 0 ? pane.model->ValueItems()[static_cast<size_t>(selection)].text : std::string();
    };

    text.SetSel(static_cast<long>(numbers + 4), static_cast<long>(numbers + 6));
    EXPECT_EQ(13, rules.GetRecordNumberAtCaret());
    EXPECT_EQ(2, rules.GetDeviatingValueOfRecord(13));
    ASSERT_EQ(QrDeviationViewRecord(rules, pane.model.get(), frame), 13);
    EXPECT_EQ("v2", selectedText());

    text.SetSel(static_cast<long>(numbers), static_cast<long>(numbers + 2));
    ASSERT_EQ(QrDeviationViewRecord(rules, pane.model.get(), frame), 10);
    EXPECT_EQ("v1", selectedText());

    rules.SetDeviatingValues([](const CQrLaw*) { return std::vector<QrRuleDeviatingValue>{}; });
    EXPECT_EQ(-1, rules.GetDeviatingValueOfRecord(10));
}

}  // namespace
