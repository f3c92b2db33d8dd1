/*
 * Checks how a column object turns the raw value in its m_value into a number and a text, and
 * which analysis field belongs to it. The tests set m_value by hand and then ask for the result,
 * so no database is opened. QrCreateCategoryColumn makes a column together with its field, and the
 * kind of that field decides how a date is written: as a day number or as the digits of day, month
 * and year.
 */
#include "database/db_column.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/intl.h"
#include "model/field.h"

namespace {

TEST(DbColumn, TextReadAsANumber) {
    // Blanks in front are passed over, and the number must end at a blank or at the end of the
    // text: "12 abc" gives 12 but "12abc" gives 0.
    struct Case {
        const char* text;
        double number;
    } cases[] = {{" 12", 12}, {"12 abc", 12}, {"12abc", 0}, {"abc", 0}, {"", 0}, {"-3.5", -3.5}};
    CDaoGenericField<std::string> column("t", 9);
    for (const auto& c : cases) {
        column.m_value = c.text;
        EXPECT_DOUBLE_EQ(column.GetValueAsDouble(), c.number) << c.text;
    }
}

TEST(DbColumn, ValueTextsPerType) {
    CDaoGenericField<std::vector<uint8_t>> bytes("b", 0);
    // The zero byte shows as a dot. Longer values are cut to 50 characters, as the 60 bytes below
    // show.
    bytes.m_value = {0x41, 0x00, 0x42};
    EXPECT_EQ(bytes.GetValueText(false), "A.B");
    bytes.m_value.assign(60, 'x');
    EXPECT_EQ(bytes.GetValueText(false).size(), 50u);
    EXPECT_EQ(bytes.GetValueAsDouble(), 0);

    CDaoGenericField<QrCurrency> money("m", 3);
    // The amount counts ten-thousandths: 125000 / 10000 is 12.5. Zeros at the end are dropped, so
    // -30000 gives "-3".
    money.m_value.amount = 125000;
    EXPECT_DOUBLE_EQ(money.GetValueAsDouble(), 12.5);
    EXPECT_EQ(money.GetValueText(false), "12.5");
    money.m_value.amount = -30000;
    EXPECT_EQ(money.GetValueText(false), "-3");
    CDaoGenericConvertField converting("c", 3);
    converting.m_value.amount = 125000;
    // m_double is a value of its own next to m_value and is brought up to date here.
    converting.UpdateDouble();
    EXPECT_DOUBLE_EQ(converting.m_double, 12.5);
    EXPECT_EQ(converting.GetValueAddress(), &converting.m_double);

    CDaoGenericField<double> whole("d", 2);
    whole.m_value = 3.75;
    // With true the fraction is cut off, not rounded: 3.75 gives "3".
    EXPECT_EQ(whole.GetValueText(true), "3");
    EXPECT_EQ(whole.GetValueText(false), "3.75");  // the shortest text that reads back as the number

    CDaoGenericField<QrDaoYesNo> yesNo("y", 1);
    const std::pair<int, const char*> answers[] = {{1, "Yes"}, {0, "No"}, {-1, ""}};
    for (const auto& [value, text] : answers) {
        yesNo.m_value.value = value;
        EXPECT_EQ(yesNo.GetValueText(false), text) << value;
    }
    CDaoGenericField<int16_t> shortValue("s", 7);
    shortValue.m_value = -12;
    EXPECT_EQ(shortValue.GetValueText(false), "-12");
}

TEST(DbColumn, DatesByTheKindOfTheirField) {
    // 1 January 2000 is OLE day 36526.
    auto numeric = QrCreateCategoryColumn("d", QrCategoryDate, 0);
    ASSERT_NE(numeric, nullptr);
    auto& date = dynamic_cast<CDaoGenericField<QrOleDate>&>(*numeric);
    date.m_value.days = 36526;
    // The day number is the OLE day plus 693608: 36526 + 693608 = 730134.
    EXPECT_DOUBLE_EQ(date.GetValueAsDouble(), 730134);
    EXPECT_EQ(date.GetValueText(false), "730134");
    EXPECT_EQ(date.GetAnalysisField()->GetOrigin(), 1);

    // This column is made just for its categorical field, which is released and handed over to
    // asCode.
    auto categorical = QrCreateCategoryColumn("d", QrCategoryText, 0);
    CDaoGenericField<QrOleDate> asCode("d", 4);
    asCode.SetAnalysisField(std::unique_ptr<CQrField>(categorical->ReleaseAnalysisField()));
    asCode.m_value.days = 36526;
    EXPECT_EQ(asCode.GetValueText(false), "01012000");

    // The days stay at 36526, so the results below come from the status alone.
    date.m_value.status = 1;  // not a valid date
    EXPECT_EQ(date.GetValueText(false), "000000");
    EXPECT_EQ(date.GetValueText(true), "\\??");
    EXPECT_EQ(date.GetValueAsDouble(), 0);
}

TEST(DbColumn, CategoriesMakeTheirColumns) {
    struct Case {
        int category;
        int kind;  // of the analysis field
    } cases[] = {{QrCategoryBinary, QrKindNumeric},  {QrCategoryYesNo, QrKindCategorical},
                 {QrCategoryByte, QrKindNumeric},    {QrCategoryCurrency, QrKindNumeric},
                 {QrCategoryDouble, QrKindNumeric},  {QrCategoryLong, QrKindNumeric},
                 {QrCategoryShort, QrKindNumeric},   {QrCategoryFloat, QrKindNumeric},
                 {QrCategoryText, QrKindCategorical}};
    for (const auto& c : cases) {
        auto column = QrCreateCategoryColumn("c", c.category, 3);
        ASSERT_NE(column, nullptr) << c.category;
        EXPECT_EQ(column->GetSqlType(), c.category);
        ASSERT_NE(column->GetAnalysisField(), nullptr);
        EXPECT_EQ(column->GetAnalysisField()->GetKind(), c.kind) << c.category;
        EXPECT_NE(column->GetAnalysisField()->GetIfUse(), 0);
        EXPECT_NE(column->GetAnalysisField()->GetThenUse(), 0);
    }
    // A category without a column gives null, which callers have to check.
    EXPECT_EQ(QrCreateCategoryColumn("c", 12, 0), nullptr);
}

}  // namespace
