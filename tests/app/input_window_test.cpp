// The input window's rules without windows: the command enabling table (busy and idle), the field grid's
// rows loaded from and stored into the fields, and the "Open Data of Type" choice with its profile
// write-back.
#include <gtest/gtest.h>

#include "app/input_commands.h"
#include "common/profile.h"
#include "input/data_type_choice.h"
#include "input/field_grid_rows.h"
#include "input/field_list.h"
#include "input/source_type.h"
#include "model/field.h"
#include "tests/support/test_support.h"

using namespace qrinput;

namespace {

QrInputCommandState TextSourceWithFields() {
    QrInputCommandState s;
    s.sourceType = QrSourceText;
    s.hasReader = true;
    s.hasFieldList = true;
    s.fieldCount = 3;
    s.printAllowed = true;
    s.compareAllowed = true;
    s.databaseSourcesAvailable = true;
    s.currentPage = 0;
    s.pageCanCut = s.pageCanCopy = s.pageCanPaste = s.pageCanSelectAll = s.mainCanFind = true;
    return s;
}

bool Enabled(int id, const QrInputCommandState& s) {
    const std::optional<bool> answer = QrInputCommandEnabled(id, s);
    EXPECT_TRUE(answer.has_value()) << id;
    return answer.value_or(false);
}

}  // namespace

TEST(InputCommands, BusyDisablesAllButThePageSwitchesAndTwoSourcesAreNeverOffered) {
    QrInputCommandState s = TextSourceWithFields();
    const int busyOff[] = {kDataFile, kOpenText,     kOpenDbase,   kOpenAccess,   kOpenExcel,
                           kOpenOdbc, kOpenOleDb,    kSqlSource,   kDataSettings, kTextDataSettings,
                           kCheckAll, kIssueReports, kOverview,    kDefaults,     kSaveAsDefaults,
                           kPrint,    kReportsFont,  kCompareRules};
    for (int id : busyOff) EXPECT_TRUE(Enabled(id, s)) << id;
    s.busy = true;
    for (int id : busyOff) EXPECT_FALSE(Enabled(id, s)) << id;
    s.hasRelatedTables = true;
    EXPECT_FALSE(Enabled(kRelationships, s));
    for (int id : {kPageMain, kPageRuleType, kPageDataFormat}) EXPECT_TRUE(Enabled(id, s)) << id;
    for (bool busy : {false, true}) {
        s.busy = busy;
        EXPECT_FALSE(Enabled(kOpenMsSql, s));
        EXPECT_FALSE(Enabled(kOpenOracle, s));
    }
    EXPECT_FALSE(QrInputCommandEnabled(12345, s).has_value());
}

TEST(InputCommands, SourceSettingsFollowTheSourceAndTheFieldList) {
    QrInputCommandState s = TextSourceWithFields();
    // A text source: Data Settings and Text Data Settings; no relations.
    EXPECT_TRUE(Enabled(kDataSettings, s));
    EXPECT_TRUE(Enabled(kTextDataSettings, s));
    EXPECT_FALSE(Enabled(kRelationships, s));
    // A single-table database source has no settings of its own.
    s.sourceType = QrSourceOdbc;
    EXPECT_FALSE(Enabled(kDataSettings, s));
    EXPECT_FALSE(Enabled(kTextDataSettings, s));
    // With a related-table list: Data Settings and Relationships.
    s.hasRelatedTables = true;
    EXPECT_TRUE(Enabled(kDataSettings, s));
    EXPECT_TRUE(Enabled(kRelationships, s));
    s.hasReader = false;
    EXPECT_FALSE(Enabled(kDataSettings, s));
    EXPECT_FALSE(Enabled(kRelationships, s));
    // Without fields nothing runs and Check All has nothing to check.
    s.fieldCount = 0;
    EXPECT_FALSE(Enabled(kIssueReports, s));
    EXPECT_FALSE(Enabled(kOverview, s));
    EXPECT_FALSE(Enabled(kCheckAll, s));
    // The database ways of opening data wait for the program to have them; text and dBase do not.
    s = TextSourceWithFields();
    s.databaseSourcesAvailable = false;
    for (int id : {kOpenAccess, kOpenExcel, kOpenOdbc, kOpenOleDb, kSqlSource})
        EXPECT_FALSE(Enabled(id, s)) << id;
    for (int id : {kDataFile, kOpenText, kOpenDbase}) EXPECT_TRUE(Enabled(id, s)) << id;
}

TEST(InputCommands, EditCommandsAskTheCurrentPageAndFindOnlyTheMainPage) {
    QrInputCommandState s = TextSourceWithFields();
    s.pageCanCopy = false;
    EXPECT_FALSE(Enabled(kCopy, s));
    s.pageCanSelectAll = false;
    EXPECT_FALSE(Enabled(kSelectAll, s));
    EXPECT_FALSE(Enabled(kCopyAll, s));  // Copy All follows Select All
    EXPECT_TRUE(Enabled(kFind, s));
    s.currentPage = 1;
    EXPECT_FALSE(Enabled(kFind, s));
    EXPECT_TRUE(Enabled(kCut, s));
    s.currentPage = -1;
    for (int id : {kCut, kCopy, kPaste, kSelectAll, kCopyAll, kFind, kDefaults})
        EXPECT_FALSE(Enabled(id, s)) << id;
}

TEST(InputCommands, TextsAndPatterns) {
    EXPECT_EQ(QrInputCommandText(kIssueReports), "&Issue Reports\tF10");
    EXPECT_EQ(QrInputCommandText(kOpenMsSql), "MS &SQL..");
    EXPECT_EQ(QrInputCommandText(kOpenOracle), "O&racle...");
    EXPECT_EQ(QrInputCommandText(kPageDataFormat), "Data &Format");
    EXPECT_EQ(QrInputCommandText(999), "");
    EXPECT_EQ(QrInputCommandPattern(kOpenText), "*.txt");
    EXPECT_EQ(QrInputCommandPattern(kOpenDbase), "*.dbf");
    EXPECT_EQ(QrInputCommandPattern(kOpenAccess), "*.mdb");
    EXPECT_EQ(QrInputCommandPattern(kOpenOdbc), "");
}

namespace {

// A list with a text column ("City"), a number column ("Price") and another number column ("Qty").
struct GridFields {
    GridFields() {
        list.AddColumn(list.CreateCharColumn("City", 1));
        list.AddColumn(list.CreateDoubleColumn("Price", 8));
        list.AddColumn(list.CreateDoubleColumn("Qty", 8));
        for (int i = 0; i < list.GetSize(); ++i)
            list.GetAnalysisField(i)->SetDisplayName(list.GetAt(i)->GetName());
    }
    CQrField* Field(int i) { return list.GetAnalysisField(i); }
    CQrOdbcFieldList list;
};

}  // namespace

TEST(FieldGridRows, LoadShowsTheInverseUseFlagsAndStoreWritesThemBack) {
    GridFields f;
    f.Field(1)->SetIfUse(1);
    f.Field(1)->SetThenUse(0);
    f.Field(1)->SetEmptyAsValue(1);
    f.Field(2)->SetIfUse(5);  // bit 0 with another bit

    const std::vector<QrFieldGridRow> rows = QrLoadFieldGridRows(&f.list);
    ASSERT_EQ(rows.size(), 3u);
    // A text column can only be categorical: static text, one choice.
    EXPECT_FALSE(rows[0].kindChangeable);
    EXPECT_EQ(rows[0].kindChoices.size(), 1u);
    const QrFieldGridRow& price = rows[1];
    EXPECT_TRUE(price.kindChangeable);
    EXPECT_EQ(price.name, "Price");
    EXPECT_EQ(price.kind, price.kindChoices[0]);
    EXPECT_EQ(price.Cell(QrGridAnalyzeEmpty), "1");
    EXPECT_EQ(price.Cell(QrGridIgnoreIf), "0");
    EXPECT_EQ(price.Cell(QrGridIgnoreThen), "1");
    EXPECT_EQ(rows[2].ignoreIf, "0");

    // Storing "1" in Ignore If clears the If use; the whole word is written as 1 or 0.
    QrFieldGridRow changed = price;
    changed.ignoreIf = "1";
    changed.ignoreThen = "0";
    changed.analyzeEmpty = "0";
    changed.name = "Unit price";
    ASSERT_TRUE(QrStoreFieldGridRow(f.list, 1, changed));
    EXPECT_EQ(f.Field(1)->GetIfUse(), 0);
    EXPECT_EQ(f.Field(1)->GetThenUse(), 1);
    EXPECT_EQ(f.Field(1)->GetEmptyAsValue(), 0);
    EXPECT_EQ(f.Field(1)->GetDisplayName(), "Unit price");
    ASSERT_TRUE(QrStoreFieldGridRow(f.list, 2, rows[2]));
    EXPECT_EQ(f.Field(2)->GetIfUse(), 1);  // 5 loads as "0" and stores back as 1
    // A check text other than exactly "1" / "0" counts as not set / set.
    QrFieldGridRow odd = rows[2];
    odd.analyzeEmpty = "true";
    odd.ignoreIf = " 0";
    ASSERT_TRUE(QrStoreFieldGridRow(f.list, 2, odd));
    EXPECT_EQ(f.Field(2)->GetEmptyAsValue(), 0);
    EXPECT_EQ(f.Field(2)->GetIfUse(), 0);
    EXPECT_FALSE(QrStoreFieldGridRow(f.list, 3, odd));
}

TEST(FieldGridRows, AChangeOfKindReplacesTheFieldAndAnUnmatchedTextTakesChoiceZero) {
    GridFields f;
    QrFieldGridRow row = QrLoadFieldGridRows(&f.list)[1];
    const CQrField* before = f.Field(1);
    EXPECT_EQ(before->GetKind(), QrKindNumeric);
    row.kind = row.kindChoices.back();  // categorical
    row.ignoreThen = "1";
    ASSERT_TRUE(QrStoreFieldGridRow(f.list, 1, row));
    const CQrField* after = f.Field(1);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->GetKind(), QrKindCategorical);
    EXPECT_EQ(after->GetDisplayName(), "Price");
    EXPECT_EQ(after->GetThenUse(), 0);  // written into the new field

    // Back through a text that matches no choice: choice 0, a numeric field again.
    row.kind = "no such kind";
    ASSERT_TRUE(QrStoreFieldGridRow(f.list, 1, row));
    EXPECT_EQ(f.Field(1)->GetKind(), QrKindNumeric);
    EXPECT_EQ(QrKindChoiceIndex({"a", "b", "b"}, "b"), 1);
    EXPECT_EQ(QrKindChoiceIndex({"a", "b"}, ""), 0);

    // A text column never changes its kind.
    QrFieldGridRow city = QrLoadFieldGridRows(&f.list)[0];
    const CQrField* cityBefore = f.Field(0);
    city.kind = "anything";
    ASSERT_TRUE(QrStoreFieldGridRow(f.list, 0, city));
    EXPECT_EQ(f.Field(0), cityBefore);

    EXPECT_FALSE(QrFieldGridAcceptsText(QrGridKind, ""));
    EXPECT_TRUE(QrFieldGridAcceptsText(QrGridName, ""));
    EXPECT_TRUE(QrFieldGridAcceptsText(QrGridKind, row.kindChoices[0]));
    EXPECT_TRUE(QrLoadFieldGridRows(nullptr).empty());
}

TEST(DataTypeChoice, ItemsAndTheProfileDefault) {
    const int data[] = {0, 1, 2, 5, 3, 4};
    const uint32_t texts[] = {64063, 64064, 64065, 64075, 64068, 64074};
    for (int i = 0; i < CQrDataTypeChoice::kCount; ++i) {
        EXPECT_EQ(CQrDataTypeChoice::ItemData(i), data[i]);
        EXPECT_EQ(CQrDataTypeChoice::ItemTextId(i), texts[i]);
    }
    {
        CMemoryProfile profile;  // absent: MS Access
        CQrDataTypeChoice choice(profile);
        EXPECT_EQ(choice.SelectProfileDefault(), 2);
        EXPECT_FALSE(profile.HasEntry("Data of type", "Default"));
    }
    // A stored default of 7 selects dBase and, with nothing selected before, is left as it is.
    CMemoryProfile profile;
    profile.WriteProfileInt("Data of type", "Default", 7);
    CQrDataTypeChoice choice(profile);
    EXPECT_EQ(choice.SelectProfileDefault(), 1);
    EXPECT_EQ(choice.CurrentData(), QrDataKindDbase);
    EXPECT_EQ(profile.GetProfileInt("Data of type", "Default", -1), 7);
    // A later selection that changes the kind writes it; one that keeps it writes nothing.
    EXPECT_EQ(choice.SelectForInputKind(QrSourceOleDb), 5);
    EXPECT_EQ(profile.GetProfileInt("Data of type", "Default", -1), 4);
    profile.WriteProfileInt("Data of type", "Default", 9);
    choice.SelectForInputKind(QrSourceOleDb);
    EXPECT_EQ(profile.GetProfileInt("Data of type", "Default", -1), 9);
    // Source types map to their kinds, each written as the default; any other type takes the profile
    // default, which is now the last kind selected (OLE DB).
    const std::pair<int32_t, int> kinds[] = {
        {QrSourceDbase, 1},           {QrSourceText, 0},  {QrSourceOdbc, 3},
        {QrSourceAccess, 2},          {QrSourceOleDb, 4}, {QrSourceNone, 4},
        {QrSourceTextAlwaysDialog, 4}};
    for (auto [type, kind] : kinds) {
        choice.SelectForInputKind(type);
        EXPECT_EQ(choice.CurrentData(), kind) << type;
    }
    // A stored value past the list (9) selects dBase.
    profile.WriteProfileInt("Data of type", "Default", 9);
    choice.SelectForInputKind(QrSourceNone);
    EXPECT_EQ(choice.CurrentData(), QrDataKindDbase);
}

TEST(DataTypeChoice, OpeningTheChosenKind) {
    CMemoryProfile profile;
    CQrDataTypeChoice choice(profile);
    choice.SelectProfileDefault();
    const std::pair<int, const char*> files[] = {{0, "*.txt"}, {1, "*.dbf"}, {2, "*.mdb"}};
    for (auto [position, pattern] : files) {
        choice.SelectPosition(position);
        const QrDataKindOpen open = choice.ChosenOpen();
        EXPECT_EQ(open.action, QrDataKindAction::OpenFile);
        EXPECT_EQ(open.pattern, pattern);
    }
    choice.SelectPosition(3);
    EXPECT_EQ(choice.ChosenOpen().action, QrDataKindAction::ChooseExcel);
    choice.SelectPosition(4);
    EXPECT_EQ(choice.ChosenOpen().action, QrDataKindAction::ChooseOdbc);  // never a file prompt
    choice.SelectPosition(5);
    EXPECT_EQ(choice.ChosenOpen().action, QrDataKindAction::ChooseOleDb);
    EXPECT_EQ(profile.GetProfileInt("Data of type", "Default", -1), 4);
    EXPECT_EQ(choice.SelectPosition(6), -1);
    EXPECT_EQ(choice.CurrentIndex(), 5);
}
