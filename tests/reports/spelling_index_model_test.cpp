// The spelling index pane's model: its lists, stepping through the findings, choosing a field or a value.
#include "reports/spelling_index_model.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Fields 0 "City", 1 "Name", 2 "Street"; value texts from a table.
class FakeFields : public CQrSpellingFieldSource {
public:
    int GetFieldCount() const override { return fieldCount; }
    std::string GetDisplayName(int field) const override {
        static const char* const names[] = {"City", "Name", "Street"};
        return names[field];
    }
    // A code without an entry in the table reads "v" and its number, for example "v7", so tests
    // name just the texts they depend on.
    std::string GetValueText(int field, int code) const override {
        const auto it = texts.find({field, code});
        return it != texts.end() ? it->second : "v" + std::to_string(code);
    }
    int fieldCount = 3;
    std::map<std::pair<int, int>, std::string> texts;
};

// Answers as the document does: the report written, then ShowCurrentEntry.
class FakeHost : public CQrSpellingIndexHost {
public:
    // Calls back into the model, so one move of the model runs through the report and ends in
    // ShowFindingRecord.
    void WriteSpellingReport() override {
        ++writes;
        if (model) model->ShowCurrentEntry();
    }
    void ShowFindingRecord(long record) override { shownRecord = record; }
    CQrSpellingIndexModel* model = nullptr;
    int writes = 0;
    // No finding has record -1, so a value left at -1 means that nothing was shown.
    long shownRecord = -1;
};

CSimilarQualValue Finding(int field, int code, std::vector<uint32_t> records) {
    CSimilarQualValue entry;
    entry.field = static_cast<uint16_t>(field);
    entry.valueCode = static_cast<uint16_t>(code);
    entry.records = std::move(records);
    return entry;
}

// The model is built from the other three members, so it must stay declared after them. The host
// needs the model in return and gets its pointer in the constructor body, once both exist.
struct Fixture {
    CSimilarQualValuesSummary summary;
    FakeFields fields;
    FakeHost host;
    CQrSpellingIndexModel model{summary, fields, host};
    Fixture() { host.model = &model; }
    // Findings have to be added to the summary before this call, as it fills the pane and goes to
    // the first one.
    void Start() {
        model.InitialUpdate();
        model.GoToFinding(0);
    }
};

}  // namespace

TEST(SpellingIndexModelTest, OneFindingShowsItsFieldValueAndRecordWithBothButtonsDisabled) {
    Fixture f;
    f.fields.texts[{1, 4}] = "Smith";
    f.summary.Add(Finding(1, 4, {17, 30}));
    f.Start();
    EXPECT_EQ(f.model.NumberText(), "1");
    EXPECT_EQ(f.model.CountText(), "1");
    EXPECT_FALSE(f.model.CanPrevious());
    EXPECT_FALSE(f.model.CanNext());
    EXPECT_EQ(f.model.FieldText(), "Name");
    EXPECT_EQ(f.model.ValueText(), "Smith");
    // The first of the finding's records is shown, 17 and not 30.
    EXPECT_EQ(f.host.shownRecord, 17);
    // Selections are positions in the lists, not field numbers: field 1 is the sole item, at
    // position 0.
    EXPECT_EQ(f.model.FieldSelection(), 0);
    EXPECT_EQ(f.model.ValueSelection(), 0);
    EXPECT_FALSE(f.model.Next());
    EXPECT_FALSE(f.model.Previous());
    // The one write comes from Start; the refused steps wrote nothing.
    EXPECT_EQ(f.host.writes, 1);
}

TEST(SpellingIndexModelTest, NextWalksEveryFindingAndPreviousComesBack) {
    Fixture f;
    f.summary.Add(Finding(2, 1, {5}));
    f.summary.Add(Finding(0, 3, {8}));
    f.summary.Add(Finding(2, 7, {9}));
    f.Start();
    // One item per field, sorted by display name; item data the field index.
    ASSERT_EQ(f.model.FieldItems().size(), 2u);
    EXPECT_EQ(f.model.FieldItems()[0], (QrListItem{"City", 0}));
    EXPECT_EQ(f.model.FieldItems()[1], (QrListItem{"Street", 2}));
    // Starts with the record Start has already shown, since the loop adds a record after each
    // successful step.
    std::vector<long> records{f.host.shownRecord};
    while (f.model.Next()) records.push_back(f.host.shownRecord);
    // Stepping follows the order of the summary, so field 2 is visited, left for field 0 and
    // visited again.
    EXPECT_EQ(records, (std::vector<long>{5, 8, 9}));
    EXPECT_EQ(f.model.NumberText(), "3");
    EXPECT_FALSE(f.model.CanNext());
    EXPECT_TRUE(f.model.CanPrevious());
    while (f.model.Previous()) records.push_back(f.host.shownRecord);
    EXPECT_EQ(records, (std::vector<long>{5, 8, 9, 8, 5}));
    EXPECT_EQ(f.model.GetCurrent(), 0);
}

TEST(SpellingIndexModelTest, ChangingFieldGoesToItsAlphabeticallyFirstValueAndChoosingValueKeepsList) {
    Fixture f;
    // "main Way" is in lower case to show that sorting ignores case: by bytes it would come after
    // "Oak Road".
    f.fields.texts = {{{0, 1}, "London"}, {{2, 1}, "Oak Road"}, {{2, 2}, "Elm Street"}, {{2, 3}, "main Way"}};
    f.summary.Add(Finding(0, 1, {2}));
    f.summary.Add(Finding(2, 1, {3}));
    f.summary.Add(Finding(2, 2, {4}));
    f.summary.Add(Finding(2, 3, {6}));
    f.Start();
    ASSERT_EQ(f.model.ValueItems().size(), 1u);
    EXPECT_FALSE(f.model.ChooseField(0));  // the current field: nothing
    // The argument is a position in the field list: item 1 is field 2, because field 1 has no
    // finding.
    ASSERT_TRUE(f.model.ChooseField(1));   // "Street"
    EXPECT_EQ(f.model.GetCurrent(), 2);    // "Elm Street" sorts first
    EXPECT_EQ(f.model.ValueText(), "Elm Street");
    EXPECT_EQ(f.host.shownRecord, 4);
    // The number of a value item is the index of its finding in the summary, so the sorted list
    // holds 2, 3, 1.
    const std::vector<QrListItem> street{{"Elm Street", 2}, {"main Way", 3}, {"Oak Road", 1}};
    EXPECT_EQ(f.model.ValueItems(), street);
    EXPECT_EQ(f.model.ValueSelection(), 0);

    EXPECT_FALSE(f.model.ChooseValue(0));  // the current finding: nothing written
    const int writes = f.host.writes;
    // Item 2 is "Oak Road", which is finding 1 and is therefore numbered "2" in the pane.
    ASSERT_TRUE(f.model.ChooseValue(2));
    EXPECT_EQ(f.host.writes, writes + 1);
    EXPECT_EQ(f.model.GetCurrent(), 1);
    EXPECT_EQ(f.model.ValueItems(), street);
    EXPECT_EQ(f.model.ValueSelection(), 2);
    EXPECT_EQ(f.model.NumberText(), "2");
}

TEST(SpellingIndexModelTest, FindingWithoutRecordsOrPastTheFieldsLeavesThePaneAsItWas) {
    Fixture f;
    f.summary.Add(Finding(0, 1, {11}));
    // Without records this finding cannot be shown, yet its field still has an item: the two items
    // expected at the end are City and Name.
    f.summary.Add(Finding(1, 2, {}));
    // Field 5 lies past the three fields of the source.
    f.summary.Add(Finding(5, 2, {12}));
    f.Start();
    for (int step = 0; step < 2; ++step) {
        f.model.Next();
        EXPECT_EQ(f.model.FieldText(), "City");
        EXPECT_EQ(f.model.NumberText(), "1");
        EXPECT_EQ(f.host.shownRecord, 11);
    }
    // The field list leaves out the finding whose field the list no longer holds.
    EXPECT_EQ(f.model.FieldItems().size(), 2u);
}
