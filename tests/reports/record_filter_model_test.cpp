// The deviation record filter without a window: the heading of the filtered report, the grid's rows,
// read-back and red cells, and the pane sizes of the filtered and spelling windows.
#include "reports/record_filter_model.h"

#include <gtest/gtest.h>

#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "output/printtofile.h"
#include "reports/spelling_index_model.h"
#include "tests/support/fake_print_context.h"

namespace {

// Fields 0 "Age" (numeric) and 1 "City" (categorical).
struct FilterContext : qrtest::FakePrintContext {
    // The base is built before age and city, so it receives the addresses of members that are not
    // constructed yet. That holds only while the base constructor stores the pointers and does not
    // read through them.
    FilterContext() : FakePrintContext({&age, &city}) {}
    CQrQuantityField age{"Age", 0, 1, 0, 1, 1, 1};
    CQrQualityHashedField city{"City", 1, 0, 0, 1, 1};
};

// A string target whose style codes are visible.
class CodedTarget : public CQrPrintToString {
public:
    using CQrPrintToString::CQrPrintToString;
    // Each override returns a visible marker, so an expected string shows where a style starts and
    // ends: the value 30 comes out as "<b><u>30<p>", bold and underlined, then back to plain.
    std::string ItalicOn() override { return "<i>"; }
    std::string BoldOn() override { return "<b>"; }
    std::string UnderlineOn() override { return "<u>"; }
    std::string PlainStyle() override { return "<p>"; }
};

// The three vectors run in parallel: entry i of each makes up condition i, so they need the same
// length.
CQrDeviationFilterLines Lines(std::vector<uint16_t> fields, std::vector<uint16_t> operators,
                              std::vector<std::string> texts) {
    CQrDeviationFilterLines lines;
    lines.fields = std::move(fields);
    lines.operators = std::move(operators);
    lines.texts = std::move(texts);
    return lines;
}

// Prints into a fresh target on each call, so no text carries over between headings. The context
// is declared before the target because the target keeps working through its address.
std::string Heading(const CQrDeviationFilterLines& lines, bool coded = false) {
    FilterContext context;
    if (coded) {
        CodedTarget target(&context);
        EXPECT_EQ(QrPrintFilterConditions(target, lines), 1);
        return target.GetText();
    }
    CQrPrintToString target(&context);
    EXPECT_EQ(QrPrintFilterConditions(target, lines), 1);
    return target.GetText();
}

// Fields "Age" numeric, "City" text, "Born" a date.
std::vector<QrFilterField> GridFields() {
    // A field's position here is the number a condition stores: Age is 0, City 1 and Born 2. The
    // first flag marks a text field, the second a date.
    return {{"Age", false, false}, {"City", true, false}, {"Born", false, true}};
}

QrRegionalSettings Regional(std::string thousand, std::string decimal,
                            std::string datePattern = "dd.mm.yyyy") {
    QrRegionalSettings regional;
    regional.thousand = std::move(thousand);
    regional.decimal = std::move(decimal);
    regional.shortDatePattern = std::move(datePattern);
    return regional;
}

// Fills a row as the user does, cell by cell.
void Type(CQrRecordFilterModel& model, int row, const std::string& field, const std::string& op,
          const std::string& value) {
    // The value goes in last, so the row becomes complete on the third call, which is what opens
    // the next row.
    model.SetCell(row, qrfilter::kFieldColumn, field);
    model.SetCell(row, qrfilter::kOperatorColumn, op);
    model.SetCell(row, qrfilter::kValueColumn, value);
}

}  // namespace

TEST(RecordFilterHeadingTest, TwoConditionsGiveTheHeadingWithTheFirstConnectorOnly) {
    // An operator word holds the operator's number in its low bits and the connector in bit 15.
    // 0x800C is 12, "is more than", with " and "; 0x0003 is 3, "contains", with " or ", which is
    // not printed because no condition follows.
    const CQrDeviationFilterLines lines = Lines({0, 1}, {0x800C, 0x0003}, {"30", "York"});
    EXPECT_EQ(Heading(lines), "\tDeviation Records where: Age is more than 30 and  City contains York");
    EXPECT_EQ(Heading(lines, true),
              "\t<b><i>Deviation Records<p><b><i> where:<p> <b>Age<p> <i>is more than<p> <b><u>30<p> and  "
              "<b>City<p> <i>contains<p> <b><u>York<p>");
    // With bit 15 clear in 0x0002 the first connector is " or ". The connector brings its own
    // trailing blank and another precedes the field, hence the two blanks before Age.
    EXPECT_EQ(Heading(Lines({1, 0}, {0x0002, 0x800A}, {"Rome", "5"})),
              "\tDeviation Records where: City is equal to Rome or  Age is less than 5");
    EXPECT_EQ(Heading(Lines({}, {}, {})), "\tDeviation Records where:");
}

TEST(RecordFilterHeadingTest, LinesNamingNoFieldOrOperatorAreLeftOut) {
    // Field 7 is past the list, operator 14 and 0 name nothing; the rest keep their order.
    const CQrDeviationFilterLines lines =
        Lines({7, 0, 1, 1, 1}, {0x8002, 0x800C, 0x800E, 0x8000, 0x0003}, {"x", "30", "y", "z", "York"});
    // The " and " comes from the Age line's own word 0x800C. The two dropped lines between Age and
    // City leave neither a connector nor a gap.
    EXPECT_EQ(Heading(lines), "\tDeviation Records where: Age is more than 30 and  City contains York");

    CQrRecordFilterModel model(GridFields(), Regional(",", "."), false);
    model.Fill(lines);
    EXPECT_EQ(model.Lines().fields, (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(model.Row(0).field, "Age");
    EXPECT_EQ(model.Row(1).op, "contains");
    EXPECT_EQ(model.ReadConditions().texts, (std::vector<std::string>{"30", "York"}));
}

TEST(RecordFilterGridTest, TwoConditionsFillTwelveRowsWithTheFirstThreeEditable) {
    CQrRecordFilterModel model(GridFields(), Regional(",", "."), false);
    model.Fill(Lines({0, 1}, {0x800C, 0x0003}, {"30", "York"}));
    ASSERT_EQ(model.RowCount(), 12);
    // Two filled rows plus the one open for the next condition are editable. The 12 rows are the
    // two conditions plus ten, which agrees with the ten left after RemoveAll.
    for (int row = 0; row < model.RowCount(); ++row) EXPECT_EQ(model.Row(row).editable, row < 3) << row;
    EXPECT_EQ(model.Row(0).connector, " and ");
    // This " or " is read from the clear bit 15 of 0x0003, although the heading does not print it.
    // The open row below has no stored word and starts with " and ".
    EXPECT_EQ(model.Row(1).connector, " or ");
    EXPECT_EQ(model.Row(2).connector, " and ");
    EXPECT_EQ(model.Row(2).field, "");
    EXPECT_FALSE(model.Row(0).textField);
    EXPECT_TRUE(model.Row(1).textField);
    EXPECT_TRUE(model.IsOkEnabled());
    // The empty entry comes first, so a choice's position is one more than its field number: Age
    // is choice 1 but field 0.
    EXPECT_EQ(model.FieldChoices(), (std::vector<std::string>{"", "Age", "City", "Born"}));
    // "is similar" is in neither operator list.
    EXPECT_EQ(model.OperatorChoices(true).size(), 12u);
    EXPECT_EQ(model.OperatorChoices(true).front(), "is equal to");
    EXPECT_EQ(model.OperatorChoices(false),
              (std::vector<std::string>{"is equal to", "is not", "is less than", "is less than or equal to",
                                        "is more than", "is more than or equal to"}));
    EXPECT_EQ(model.ConnectorChoices(), (std::vector<std::string>{" and ", " or "}));

    model.RemoveAll();
    EXPECT_EQ(model.RowCount(), 10);
    EXPECT_TRUE(model.Row(0).editable);
    EXPECT_FALSE(model.Row(1).editable);
    EXPECT_FALSE(model.IsOkEnabled());
}

TEST(RecordFilterGridTest, ReadBackTakesOnlyCompleteRowsNamingAFieldAndCompletingARowOpensTheNext) {
    CQrRecordFilterModel model(GridFields(), Regional(",", "."), false);
    // Filling with no conditions still lays out the grid and opens row 0, so it comes before the
    // cells are typed.
    model.Fill({});
    EXPECT_FALSE(model.IsOkEnabled());
    Type(model, 0, "City", "is equal to", "Rome");
    EXPECT_TRUE(model.Row(1).editable);
    EXPECT_EQ(model.Row(1).connector, " and ");
    EXPECT_TRUE(model.IsOkEnabled());
    // Changing the connector of a finished row must reach the stored word: "is equal to" is 2, and
    // with " or " it stays 0x0002 instead of becoming 0x8002.
    model.SetCell(0, qrfilter::kConnectorColumn, " or ");
    Type(model, 1, "Age", "is more than", "");  // no value: not taken
    EXPECT_FALSE(model.Row(2).editable);
    model.SetCell(1, qrfilter::kValueColumn, "30");
    Type(model, 2, "Nowhere", "contains", "x");  // no such field
    const CQrDeviationFilterLines& lines = model.ReadConditions();
    // The order is that of the rows, not of the field numbers: City (1) was typed before Age (0).
    // The third row has all its cells but is dropped for its unknown field.
    EXPECT_EQ(lines.fields, (std::vector<uint16_t>{1, 0}));
    // " or " after the first: no bit 15; the last row's " and " is stored.
    EXPECT_EQ(lines.operators, (std::vector<uint16_t>{0x0002, 0x800C}));
    EXPECT_EQ(lines.texts, (std::vector<std::string>{"Rome", "30"}));

    // Only the complete third row counts when the first two lose their values.
    CQrRecordFilterModel three(GridFields(), Regional(",", "."), false);
    three.Fill({});
    Type(three, 0, "City", "contains", "a");
    Type(three, 1, "Age", "is equal to", "4");
    Type(three, 2, "Born", "is not", "01.02.2000");
    three.SetCell(0, qrfilter::kValueColumn, "");
    // This row keeps its operator and value but no longer names a listed field. Reading must pass
    // over both spoiled rows rather than stop at the first, leaving Born, field 2.
    three.SetCell(1, qrfilter::kFieldColumn, "Weight");
    EXPECT_EQ(three.ReadConditions().fields, (std::vector<uint16_t>{2}));
}

TEST(RecordFilterGridTest, FillingTheLastRowsAddsTenRows) {
    CQrRecordFilterModel model(GridFields(), Regional(",", "."), false);
    model.Fill({});
    // Rows 0 to 8 are completed, which opens row 9, the last of the initial ten. The grid then has
    // 10 + 10 = 20 rows, with row 10 still closed.
    for (int row = 0; row < 9; ++row) Type(model, row, "Age", "is equal to", std::to_string(row));
    EXPECT_EQ(model.RowCount(), 20);
    EXPECT_TRUE(model.Row(9).editable);
    EXPECT_FALSE(model.Row(10).editable);
    EXPECT_EQ(model.ReadConditions().fields.size(), 9u);
}

TEST(RecordFilterGridTest, ValuesThatDoNotFitTheFieldAreRedButStored) {
    struct Case {
        const char* field;
        const char* value;
        const char* thousand;
        const char* decimal;
        bool red;
    };
    // The separators decide how a number is read: "1.234,5" fits with "." for thousands and ","
    // for decimals. A unit after a blank is accepted, as in "12 kg", while "12a" is not, and
    // 31.13.1999 fails on month 13.
    const Case cases[] = {
        {"Age", "1.234,5", ".", ",", false},
        {"Age", "12a", ",", ".", true},
        {"Age", "1,234.5", ",", ".", false},
        {"Age", "12 kg", ",", ".", false},
        {"Age", "-3e2", ",", ".", false},
        {"Age", "abc", ",", ".", true},
        {"Age", "", ",", ".", false},
        {"City", "12a", ",", ".", false},
        {"Born", "31.12.1999", ",", ".", false},
        {"Born", "31.12.1999 10:30", ",", ".", false},
        {"Born", "31.13.1999", ",", ".", true},
        {"Born", "soon", ",", ".", true},
    };
    for (const Case& c : cases) {
        CQrRecordFilterModel model(GridFields(), Regional(c.thousand, c.decimal), false);
        model.Fill({});
        model.SetCell(0, qrfilter::kFieldColumn, c.field);
        // An operator is needed for the row to count as complete; without it ReadConditions would
        // return no text to compare.
        model.SetCell(0, qrfilter::kOperatorColumn, "is not");
        model.SetCell(0, qrfilter::kValueColumn, c.value);
        EXPECT_EQ(model.Row(0).valueRed, c.red) << c.field << " " << c.value;
        // An empty value is not red, but it leaves the row incomplete, so there is no stored text
        // to check.
        if (*c.value) {
            EXPECT_EQ(model.ReadConditions().texts, (std::vector<std::string>{c.value}));
        }
    }
}

TEST(RecordFilterGridTest, AnOperatorOutsideTheFieldsListIsRedUntilEditingStarts) {
    CQrRecordFilterModel model(GridFields(), Regional(",", "."), false);
    model.Fill({});
    // "contains" is not offered for a numeric field, yet the cell accepts it and only marks it
    // red.
    Type(model, 0, "Age", "contains", "4");
    EXPECT_TRUE(model.Row(0).operatorRed);
    EXPECT_FALSE(model.Row(0).textField);
    model.StartOperatorEdit(0);
    EXPECT_FALSE(model.Row(0).operatorRed);
    // Switching to a text field must not bring the red mark back, and the row's text flag follows
    // the new field.
    model.SetCell(0, qrfilter::kFieldColumn, "City");
    EXPECT_FALSE(model.Row(0).operatorRed);
    EXPECT_TRUE(model.Row(0).textField);
}

TEST(RecordFilterGridTest, BeforeAnyRunOkIsAllowedWithoutConditions) {
    // The last argument is what permits OK with no conditions; with false, the same empty grid
    // keeps it disabled.
    CQrRecordFilterModel model(GridFields(), Regional(",", "."), true);
    model.Fill({});
    EXPECT_TRUE(model.IsOkEnabled());
    EXPECT_TRUE(model.ReadConditions().fields.empty());
    // Checked again because reading back an empty grid must not withdraw the permission.
    EXPECT_TRUE(model.IsOkEnabled());
}

TEST(ReportFramePaneSizesTest, SpellingAndFilteredWindowsOfA400By300Client) {
    // The index panes open at the height they need (here 60), never at none.
    const QrDeviationFramePaneSizes spelling = QrSpellingFramePaneSizesFor(400, 300, 60);
    EXPECT_EQ(spelling.browserWidth, 100);
    EXPECT_EQ(spelling.browserHeight, 285);
    // The two columns share the whole width: 176 + 224 = 400. The top row below is what the index
    // pane leaves of the height: 300 - 60 = 240.
    EXPECT_EQ(spelling.leftColumn, 176);
    EXPECT_EQ(spelling.rightColumn, 224);
    EXPECT_EQ(spelling.topRow, 240);
    const QrFilteredFramePaneSizes filtered = QrFilteredFramePaneSizesFor(400, 300, 60);
    EXPECT_EQ(filtered.columns.leftColumn, 176);
    EXPECT_EQ(filtered.columns.browserHeight, 285);
    // The three rows fill the height: 30 + 210 + 60 = 300. The index gets its full 60 because that
    // is under half of the 270 below the conditions.
    EXPECT_EQ(filtered.conditionsRow, 30);
    EXPECT_EQ(filtered.reportRow, 210);
    EXPECT_EQ(filtered.indexRow, 60);
    // A pane that needs more than half of what is below the conditions gets half, and scrolls.
    const QrFilteredFramePaneSizes low = QrFilteredFramePaneSizesFor(400, 300, 200);
    // Below the conditions 300 - 30 = 270 remain, and half of that is 135. The requested 200
    // exceeds it, so report and index get 135 each.
    EXPECT_EQ(low.reportRow, 135);
    EXPECT_EQ(low.indexRow, 135);
}
