/*
 * Checks the geometry and the rules behind the relations designer, the text view of the joins and
 * the sheet that holds the table choice, all without opening a window. The tests build small
 * models by name and then compare plain numbers or join texts. The designer collects its drops in
 * an index of its own, which reaches the model only through ApplyTo, while the text view changes
 * the model at once. Several expectations depend on that difference, so it matters which of the
 * two a test goes through.
 */
#include "join/relations_designer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "join/related_tables.h"
#include "join/relations_sheet.h"

namespace {

using Fields = std::vector<std::pair<std::string, int16_t>>;

// The model takes ownership of the new table; the returned pointer is a borrowed one. The types
// are SQL type numbers, which decide what may be joined: 4 is an integer, 8 a floating-point
// number, 11 a timestamp and 12 a text.
CSqlRelatedTable* AddTable(CSqlRelatedTableList& model, const std::string& name, const Fields& fields) {
    auto* table = model.AddTable(std::make_unique<CSqlRelatedTable>(name));
    for (const auto& [field, type] : fields) table->AddField(field, type);
    return table;
}

// Joins straight in the model, past the designer's index and the text view, so a test can play the
// part of a join made elsewhere. All four names must exist, because the lookups are dereferenced
// without a check.
void Join(CSqlRelatedTableList& model, const std::string& pt, const std::string& pf, const std::string& rt,
          const std::string& rf) {
    CSqlRelatedTableList::Join(*model.FindTable(pt)->FindField(pf), *model.FindTable(rt)->FindField(rf));
}

// The texts come out in the order in which BuildIndex walks the model, so comparing them checks
// the order of the joins as well as their presence.
std::vector<std::string> ModelJoins(const CSqlRelatedTableList& model) {
    std::vector<std::string> texts;
    for (const CRelationsIndex& e : model.BuildIndex()) texts.push_back(QrJoinText(model, e));
    return texts;
}

// The width is the widest text plus 43, at most 135: 91 gives 134, 92 gives 135 and 120 still 135.
// The height is 17 plus 16 for each field, and it stops growing at 20 fields: 19 give 321, 20 give
// 337 and 25 still 337.
TEST(RelationsDesigner, TableWindowSizeFollowsWidestTextAndFieldCount) {
    const std::tuple<int, int, int, int> cases[] = {
        // widest text, fields, width, height
        {60, 5, 103, 97},   {120, 5, 135, 97},  {92, 5, 135, 97},   {91, 5, 134, 97},
        {60, 19, 103, 321}, {60, 20, 103, 337}, {60, 25, 103, 337}, {10, 0, 53, 17},
    };
    for (const auto& [widest, fields, w, h] : cases) {
        const QrSize size = QrTableWindowSize(widest, fields);
        EXPECT_EQ(size.width, w) << widest << " " << fields;
        EXPECT_EQ(size.height, h) << widest << " " << fields;
    }
}

// Each family of types has an even image number and a key adds one: 4 gives 2, and 8 with a key
// gives 3. Image 8 is the fallback for other types and has no key variant, so -1 with a key stays
// at 8.
TEST(RelationsDesigner, RowImagesByTypeAndKey) {
    const std::tuple<int, bool, int> cases[] = {
        {1, false, 0}, {12, true, 1},  {4, false, 2}, {8, true, 3},  {-6, false, 2}, {9, false, 6},
        {11, true, 7}, {-7, false, 4}, {-2, true, 5}, {-1, true, 8}, {0, false, 8},  {-9, false, 8},
    };
    for (const auto& [type, key, image] : cases) EXPECT_EQ(QrFieldRowImage(type, key), image) << type << key;
}

TEST(RelationsDesigner, ArrangePlacesWindowsInRowsAfterAStableSortByHeight) {
    // Given out of height order: the sort puts 100x50, 120x80, 135x100, 90x120 first to last.
    const std::vector<QrSize> sizes = {{135, 100}, {90, 120}, {100, 50}, {120, 80}};
    std::vector<int> order;
    std::vector<QrPoint> positions;
    QrArrangeTables(sizes, 400, order, positions);
    // The order holds indexes into the sizes, and the positions follow that order, not the order
    // of the sizes. Gaps are 15 pixels: the second window starts at 15 + 100 + 15 = 130. The third
    // would start at 265 and end at 400, the full client width, so it wraps to y = 15 + 80 + 15 =
    // 110, below the tallest window of the first row.
    EXPECT_EQ(order, (std::vector<int>{2, 3, 0, 1}));
    EXPECT_EQ(positions, (std::vector<QrPoint>{{15, 15}, {130, 15}, {15, 110}, {165, 110}}));

    // Equal heights keep their order; a window wider than the client starts a row of its own.
    QrArrangeTables({{50, 30}, {500, 30}, {40, 30}}, 400, order, positions);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    // Each row starts 30 + 15 = 45 pixels below the last. The vectors still held four entries from
    // the first call, so this also shows that the results are replaced and not appended.
    EXPECT_EQ(positions, (std::vector<QrPoint>{{15, 15}, {15, 60}, {15, 105}}));
}

TEST(RelationsDesigner, ConnectorStubsPointTowardsTheOtherTable) {
    const QrRowAnchor left{10, 120, 40};
    const QrRowAnchor right{300, 420, 90};
    // An anchor is the left edge, the right edge and the y of a row. The line leaves by the edge
    // that faces the other table, here 120 towards 300, and each stub runs 8 pixels out from its
    // window: 120 + 8 = 128 and 300 - 8 = 292.
    const QrConnector forward = QrConnectorPath(left, right);
    EXPECT_EQ(forward.start, (QrPoint{120, 40}));
    EXPECT_EQ(forward.stub1, (QrPoint{128, 40}));
    EXPECT_EQ(forward.stub2, (QrPoint{292, 90}));
    EXPECT_EQ(forward.end, (QrPoint{300, 90}));
    const QrConnector backward = QrConnectorPath(right, left);
    EXPECT_EQ(backward.start, (QrPoint{300, 90}));
    EXPECT_EQ(backward.stub1, (QrPoint{292, 90}));
    EXPECT_EQ(backward.stub2, (QrPoint{128, 40}));
    EXPECT_EQ(backward.end, (QrPoint{120, 40}));

    EXPECT_FALSE(forward.lane);

    // A table between the two: the line goes over every window between the stubs, 8 pixels clear of the
    // highest; with no room above, under the lowest. A window beside the path changes nothing.
    const QrRect middle{180, 20, 250, 120};
    const QrRect high{200, 30, 240, 60};
    EXPECT_TRUE(QrSegmentCrossesRect(forward.stub1, forward.stub2, middle));
    // The higher of the two tops is 20, so the lane lies at 20 - 8 = 12. In the next case the top
    // is 5, which would put the lane at -3, outside the client area; the lane goes under the
    // bottom instead, at 120 + 8 = 128.
    EXPECT_EQ(QrConnectorAround(forward, {middle, high}).lane, 12);
    EXPECT_EQ(QrConnectorAround(forward, {{180, 5, 250, 120}}).lane, 128);
    EXPECT_FALSE(QrConnectorAround(forward, {{180, 200, 250, 260}}).lane);
    EXPECT_FALSE(QrConnectorAround(forward, {{500, 20, 560, 120}}).lane);
    const QrConnector around = QrConnectorAround(forward, {middle});
    // With a lane the middle segment is level at the lane's height between the x of the two stubs.
    // Without one it is the direct line from stub to stub, sloped when the rows differ in height.
    EXPECT_EQ(QrMiddleSegment(around), (QrJoinSegment{128, 12, 292, 12, true}));
    EXPECT_EQ(QrMiddleSegment(forward), (QrJoinSegment{128, 40, 292, 90, true}));
    // Crossing tests: through, touching a corner, parallel outside, wholly inside.
    EXPECT_TRUE(QrSegmentCrossesRect({0, 0}, {10, 10}, {10, 10, 20, 20}));
    EXPECT_FALSE(QrSegmentCrossesRect({0, 5}, {30, 5}, {10, 10, 20, 20}));
    EXPECT_TRUE(QrSegmentCrossesRect({12, 12}, {14, 14}, {10, 10, 20, 20}));
    // The segment overlaps the rectangle in y but ends at x = 9, one pixel left of its edge at 10.
    EXPECT_FALSE(QrSegmentCrossesRect({0, 20}, {9, 11}, {10, 10, 20, 20}));

    // The row's y is kept inside the window's client area.
    EXPECT_EQ(QrRowAnchorOf(-30, 2, 100, 135).y, 0);
    // The anchor lies 8 pixels below the y passed in, so 16 gives 24. Here 200 + 8 is past the end
    // and is held at 100 - 8 = 92, while the low limit in the case above is 0 and not 8.
    EXPECT_EQ(QrRowAnchorOf(200, 2, 100, 135).y, 92);
    const QrRowAnchor a = QrRowAnchorOf(16, 2, 100, 135);
    EXPECT_EQ(a.y, 24);
    EXPECT_EQ(a.left, -3);
    EXPECT_EQ(a.right, 130);
}

// The ten pixels are inclusive and are measured straight up, down or sideways, not at right angles
// to the line. On the sloped segment the point (50, 61) is 11 below the line and misses, although
// its shortest distance is under 8. Beyond the ends nothing hits: x = 99 misses a segment that
// starts at 100.
TEST(RelationsDesigner, ClickSelectsAConnectorWithinTenPixels) {
    const QrJoinSegment horizontal{100, 200, 300, 200, true};
    const QrJoinSegment vertical{50, 10, 50, 90, true};
    const QrJoinSegment sloped{0, 0, 100, 100, true};
    const std::tuple<QrJoinSegment, int, int, bool> cases[] = {
        {horizontal, 150, 190, true}, {horizontal, 150, 189, false}, {horizontal, 150, 210, true},
        {horizontal, 99, 200, false}, {horizontal, 300, 200, true},  {vertical, 60, 50, true},
        {vertical, 61, 50, false},    {vertical, 50, 91, false},     {sloped, 50, 60, true},
        {sloped, 50, 61, false},
    };
    for (const auto& [segment, x, y, hit] : cases)
        EXPECT_EQ(QrSegmentHit(segment, x, y), hit) << x << "," << y;

    CSqlRelatedTableList model;
    AddTable(model, "A", {{"x", 4}});
    AddTable(model, "B", {{"x", 4}});
    CRelationsIndexList index;
    index.Add(CRelationsIndex(0, 0, 1, 0));
    EXPECT_EQ(QrHitJoin(index, 150, 200), -1);  // not drawn yet
    // A hit is tested against the segment stored for each join in the index, so a join can be
    // clicked only after its segment has been set.
    index.Segment(0) = horizontal;
    EXPECT_EQ(QrHitJoin(index, 150, 190), 0);
    EXPECT_EQ(QrHitJoin(index, 150, 189), -1);
}

TEST(RelationsDesigner, DeleteSelectsTheNextJoinThenThePreviousThenNone) {
    // j0, j1, j2 with j1 selected.
    int size = 3;
    int selected = 1;
    std::vector<int> seen;
    while (selected >= 0) {
        // The count must drop first, since the function takes the number of joins left after the
        // delete. With the old count it could return a position past the new end.
        --size;
        selected = QrSelectionAfterDelete(selected, size);
        seen.push_back(selected);
    }
    // After the first delete j0, j2 remain: position 1 is j2; then only j0; then none.
    EXPECT_EQ(seen, (std::vector<int>{1, 0, -1}));
}

TEST(RelationsDesigner, CanDropRefusesWhatCannotBecomeAJoin) {
    CSqlRelatedTableList model;
    AddTable(model, "T1", {{"ID", 4}, {"Name", 12}, {"Code", 4}});
    AddTable(model, "T2", {{"ID", 4}, {"Ref", 4}, {"Label", 12}});
    AddTable(model, "T3", {{"ID", 4}});
    Join(model, "T1", "ID", "T3", "ID");
    CRelationsIndexList index;
    // The index now holds T1.ID with T3.ID, and the model holds the same join. The cases below are
    // refused by one or the other: a pair already in the index in either direction, or two tables
    // that the model has joined by any fields.
    index.BuildFrom(model);

    const std::tuple<int, int, int, int, bool, const char*> cases[] = {
        {0, 0, 1, 0, true, "numeric onto numeric"},
        {0, 0, 0, 2, false, "same table"},
        {0, 0, 1, 3, false, "the empty last row"},
        {0, 0, 1, -1, false, "no row"},
        {0, 1, 1, 0, false, "char onto numeric"},
        {0, 0, 2, 0, false, "the pair the designer holds"},
        {2, 0, 0, 0, false, "the pair in the other direction"},
        {2, 0, 0, 2, false, "the model joins T3 and T1 by other fields"},
        {1, 0, 2, 0, true, "T2 and T3 are not joined yet"},
        {0, 2, 2, 0, false, "the model joins T1 and T3 by other fields"},
        {0, 1, 1, 2, true, "char onto char"},
    };
    for (const auto& [st, sr, tt, tr, expected, what] : cases)
        EXPECT_EQ(QrCanDrop(model, index, st, sr, tt, tr), expected) << what;
}

TEST(RelationsDesigner, TwoJoinsDraggedBetweenTheSameTablesReachTheModelWhenWritten) {
    CSqlRelatedTableList model;
    AddTable(model, "T1", {{"a", 4}, {"b", 4}});
    AddTable(model, "T2", {{"c", 4}, {"d", 4}});
    CRelationsIndexList index;
    index.BuildFrom(model);
    // Drops go into the designer's index only: the model's partner lists stay empty until written.
    ASSERT_TRUE(QrCanDrop(model, index, 0, 0, 1, 0));
    // Adding by names touches the index alone. That is why a second pair between T1 and T2 can
    // still be dropped below: the model, which allows one join between two tables, knows nothing
    // of the first yet.
    ASSERT_TRUE(index.AddByNames(model, "T1", "a", "T2", "c"));
    ASSERT_TRUE(QrCanDrop(model, index, 0, 1, 1, 1));
    ASSERT_TRUE(index.AddByNames(model, "T1", "b", "T2", "d"));
    EXPECT_FALSE(QrCanDrop(model, index, 1, 0, 0, 0));  // the first pair again, reversed
    EXPECT_TRUE(ModelJoins(model).empty());
    index.ApplyTo(model);
    EXPECT_EQ(ModelJoins(model), (std::vector<std::string>{"T1.a --> T2.c", "T1.b --> T2.d"}));
    // Once written, the model joins the two tables and refuses a third pair.
    index.BuildFrom(model);
    EXPECT_FALSE(QrCanDrop(model, index, 1, 1, 0, 0));
    // An unknown table name makes the call return false; no entry with an invalid position is
    // made.
    EXPECT_FALSE(index.AddByNames(model, "T1", "a", "T9", "c"));
}

TEST(RelationsDesigner, RememberedPositionsFitOnlyTheSameTableNames) {
    const std::vector<QrTablePosition> positions = {{"A", 0, 0, 10, 10}, {"B", 20, 0, 30, 10}};
    // The order of the names is free, but the sets must be equal: a missing, an additional or a
    // different name makes the remembered positions useless.
    EXPECT_TRUE(QrPositionsMatch(positions, {"B", "A"}));
    EXPECT_FALSE(QrPositionsMatch(positions, {"A", "C"}));
    EXPECT_FALSE(QrPositionsMatch(positions, {"A", "B", "C"}));
    EXPECT_FALSE(QrPositionsMatch(positions, {"A"}));
}

// The view is built over the model, so the model must be declared before it. At that moment the
// model is still empty, which is why SetUp adds the tables first and calls Reset on the view
// afterwards.
class RelationsTextView : public ::testing::Test {
protected:
    void SetUp() override {
        AddTable(model, "T1", {{"ID", 4}, {"Name", 12}, {"Rate", 8}, {"Code", 4}});
        AddTable(model, "T2", {{"ID", 4}, {"Label", 12}, {"When", 11}});
        AddTable(model, "T3", {{"ID", 4}, {"T1Code", 4}});
        view.Reset();
    }
    CSqlRelatedTableList model;
    CQrRelationsTextView view{model};
};

TEST_F(RelationsTextView, ListsOfferJoinableFieldsOnly) {
    EXPECT_EQ(view.PrimaryTables(), (std::vector<std::string>{"T1", "T2", "T3"}));
    // A floating-point field is never a primary field.
    EXPECT_EQ(view.PrimaryFields("T1"), (std::vector<std::string>{"ID", "Name", "Code"}));
    // The primary table itself is left out, since a table cannot be joined to itself.
    EXPECT_EQ(view.RelatedTables("T1"), (std::vector<std::string>{"T2", "T3"}));
    EXPECT_EQ(view.RelatedFields("T1", "ID", "T2"), (std::vector<std::string>{"ID"}));
    EXPECT_EQ(view.RelatedFields("T1", "Name", "T2"), (std::vector<std::string>{"Label"}));
    ASSERT_TRUE(view.AddJoin("T1", "Code", "T3", "T1Code"));
    // A table the primary table already has a partner in is not offered, but for the join being changed.
    EXPECT_EQ(view.RelatedTables("T1"), (std::vector<std::string>{"T2"}));
    EXPECT_EQ(view.RelatedTables("T1", "T3"), (std::vector<std::string>{"T2", "T3"}));
}

TEST_F(RelationsTextView, OneJoinBetweenTwoTablesAndTheModelChangesAtOnce) {
    ASSERT_TRUE(view.AddJoin("T1", "ID", "T2", "ID"));
    EXPECT_EQ(ModelJoins(model), (std::vector<std::string>{"T1.ID --> T2.ID"}));
    // Any other pair of the same two tables, in either direction, stays refused.
    EXPECT_FALSE(view.CanAdd("T1", "Name", "T2", "Label"));
    EXPECT_FALSE(view.CanAdd("T2", "ID", "T1", "Code"));
    EXPECT_FALSE(view.AddJoin("T1", "Code", "T2", "ID"));
    EXPECT_FALSE(view.CanAdd("T1", "ID", "T1", "Code"));
    EXPECT_FALSE(view.CanAdd("T1", "ID", "T9", "ID"));
    // Change cannot move the join to another pair of the same tables (the selected join counts).
    EXPECT_FALSE(view.ChangeJoin(0, "T1", "Code", "T2", "ID"));
    // T3 has no join with T1 yet, so the change is accepted. It replaces the old join: T1.ID with
    // T2.ID is gone from the model afterwards.
    EXPECT_TRUE(view.ChangeJoin(0, "T1", "Code", "T3", "T1Code"));
    EXPECT_EQ(ModelJoins(model), (std::vector<std::string>{"T1.Code --> T3.T1Code"}));
    EXPECT_EQ(view.FillJoins(), (std::vector<std::string>{"T1.Code --> T3.T1Code"}));
}

TEST_F(RelationsTextView, FillJoinsAppendsModelJoinsAndDeleteRemovesTheSelected) {
    ASSERT_TRUE(view.AddJoin("T1", "ID", "T2", "ID"));
    // Joins made elsewhere (the designer, detection) are appended once, in the model's order.
    Join(model, "T3", "ID", "T2", "ID");
    Join(model, "T1", "Code", "T3", "T1Code");
    // The join the view already lists stays first. The others follow the order of the tables in
    // the model and not the order in which they were made, so the one from T1 comes before the one
    // from T3.
    const std::vector<std::string> expected = {"T1.ID --> T2.ID", "T1.Code --> T3.T1Code", "T3.ID --> T2.ID"};
    EXPECT_EQ(view.FillJoins(), expected);
    // The second call must find both joins already listed and append nothing.
    EXPECT_EQ(view.FillJoins(), expected);
    // Both positions refer to the list as it stands before the call, so the join at position 1 is
    // the one that remains.
    view.DeleteJoins({2, 0});
    EXPECT_EQ(view.FillJoins(), (std::vector<std::string>{"T1.Code --> T3.T1Code"}));
    EXPECT_EQ(ModelJoins(model), (std::vector<std::string>{"T1.Code --> T3.T1Code"}));
}

TEST_F(RelationsTextView, AutodetectAndTablesChoiceRebuildTheJoins) {
    view.AutoDetect();
    // Detection pairs equal names and chains them from table to table, which leaves T1.Code and
    // T3.T1Code unjoined because their names differ.
    EXPECT_EQ(view.FillJoins(), (std::vector<std::string>{"T1.ID --> T2.ID", "T2.ID --> T3.ID"}));
    // The model alone adds no tables: dropping one keeps the others and the joins among them.
    EXPECT_TRUE(view.SetTables({"T1", "T2"}));
    EXPECT_EQ(view.FillJoins(), (std::vector<std::string>{"T1.ID --> T2.ID"}));
    EXPECT_EQ(view.PrimaryTables(), (std::vector<std::string>{"T1", "T2"}));
}

TEST(RelationsSheet, OkAsksOnlyWhileAChosenTableIsUnjoined) {
    CSqlRelatedTableList model;
    AddTable(model, "T1", {{"ID", 4}});
    AddTable(model, "T2", {{"ID", 4}});
    AddTable(model, "T3", {{"ID", 4}});
    Join(model, "T1", "ID", "T2", "ID");
    int asked = 0;
    // The callback counts the question and then gives the user's answer, and that answer decides
    // whether the sheet may close while T3 is unjoined.
    EXPECT_FALSE(QrRelationsSheetMayClose(model, [&] { return ++asked, false; }));
    EXPECT_TRUE(QrRelationsSheetMayClose(model, [&] { return ++asked, true; }));
    EXPECT_EQ(asked, 2);
    Join(model, "T2", "ID", "T3", "ID");
    // The callback would refuse, so the true result and the unchanged count both show that it was
    // not asked once every table has a join.
    EXPECT_TRUE(QrRelationsSheetMayClose(model, [&] { return ++asked, false; }));
    EXPECT_EQ(asked, 2);
}

TEST(RelationsSheet, TablesChoiceAsksBeforeJoinsAreLost) {
    CSqlRelatedTableList model;
    AddTable(model, "A", {{"x", 4}});
    AddTable(model, "B", {{"y", 4}});
    AddTable(model, "C", {{"z", 4}});
    Join(model, "A", "x", "B", "y");
    using Names = std::vector<std::string>;
    const std::tuple<Names, Names, bool, const char*> cases[] = {
        {{"B"}, {"A", "C"}, true, "the related table leaves while its primary table stays"},
        {{"A"}, {"B", "C"}, true, "the primary table leaves"},
        {{"C"}, {"A", "B"}, false, "an unjoined table leaves"},
        {{}, {"A", "B", "C"}, false, "nothing leaves"},
    };
    // The first list holds the tables left out and the second those chosen. The question is needed
    // only when a table that leaves takes part in a join, on either side of it.
    for (const auto& [out, in, asks, what] : cases)
        EXPECT_EQ(QrTablesChoiceDropsJoins(model, out, in), asks) << what;

    // Names are compared exactly: "Orders" left out is not the joined "Order".
    CSqlRelatedTableList orders;
    AddTable(orders, "Order", {{"b", 4}});
    AddTable(orders, "X", {{"a", 4}});
    Join(orders, "X", "a", "Order", "b");
    EXPECT_FALSE(QrTablesChoiceDropsJoins(orders, {"Orders"}, {"Order", "X"}));
    EXPECT_TRUE(QrTablesChoiceDropsJoins(orders, {"Order"}, {"X"}));
}

TEST(RelationsSheet, NamesTheQuotingCannotHoldAreToldBeforeAQueryIsRun) {
    CSqlRelatedTableList model;
    AddTable(model, "Sales-2020", {{"ID", 4}});
    AddTable(model, "T2", {{"ID", 4}});
    // Without a quote character only plain names pass.
    const std::string refused = QrRefusedNameMessage(model);
    // The hyphen is what makes this name unusable without quotes. The message must contain the
    // name so that the user can tell which table is meant.
    EXPECT_NE(refused.find("Sales-2020"), std::string::npos) << refused;
    model.m_strQuotePrefix = model.m_strQuoteSuffix = "\"";
    EXPECT_EQ(QrRefusedNameMessage(model), "");
}

}  // namespace
