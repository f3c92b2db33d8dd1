/*
 * Covers the field list that stands between a data source's columns and the analysis fields: the
 * texts and numbers of column values, null handling in the recordset exchange, column names over
 * joined tables, and changes of a column's kind. A fake exchange plays the driver, and memory
 * archives carry lists through storing and loading. In the later tests saved definitions are
 * loaded or set first, and columns or per-field data that come afterwards are matched against
 * them. The decimal sign is shared by the whole program, so the test that changes it puts it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/intl.h"
#include "input/field_list.h"
#include "input/input_result.h"
#include "input/tmpfile.h"
#include "join/related_tables.h"
#include "model/field.h"
#include "model/field_quantity.h"
#include "model/saved_field.h"

namespace {

// A recordset's side of the exchange: column states and a timestamp the "driver" returns.
class FakeExchange : public CFieldExchange {
public:
    // Creates the column state on first use, so a test can set a length before the exchange or
    // look at the flags after it.
    Column& GetColumn(const std::string& name) override { return columns[name]; }
    void Default(const std::string&, void*, int32_t cType, int32_t byteLength, int32_t precision) override {
        bindings.push_back({cType, byteLength, precision});
    }
    void ExchangeText(const std::string&, std::string& value, int32_t, int32_t) override { value = text; }
    void ExchangeBinary(const std::string&, std::vector<uint8_t>&, int32_t) override {}
    void ExchangeTimestamp(const std::string&, Timestamp& value) override { value = timestamp; }

    std::map<std::string, Column> columns;
    std::vector<std::array<int32_t, 3>> bindings;
    std::string text;
    Timestamp timestamp;
};

TEST(FieldListTest, ColumnTextsAndNumbers) {
    // Each part between dots gets its own brackets.
    EXPECT_EQ(COdbcField::QuoteName("Orders.Date"), "[Orders].[Date]");
    EXPECT_EQ(COdbcField::QuoteName("Price"), "[Price]");
    // A leading number counts when the text ends there or a blank follows; 12.5kg has a letter
    // directly behind it and gives 0. The word nan, which the C library's strtod would accept,
    // gives 0 too.
    const std::pair<const char*, double> numbers[] = {{"12.5", 12.5}, {"12.5kg", 0.0}, {"12.5 kg", 12.5},
                                                      {"abc", 0.0},   {" -3", -3.0},   {"nan", 0.0}};
    for (auto [text, value] : numbers) {
        COdbcCharField column("C", 1);
        column.m_value = text;
        EXPECT_DOUBLE_EQ(column.GetValueAsDouble(), value) << text;
    }
    COdbcBoolField yesNo("B", -7);
    EXPECT_EQ(yesNo.GetValueText(false), "No");
    yesNo.m_value = 1;
    EXPECT_EQ(yesNo.GetValueText(true), "Yes");
    // A cleared column shows an empty text, which keeps it apart from the stored 0 shown as No.
    yesNo.ClearValue();
    EXPECT_EQ(yesNo.GetValueText(false), "");
    COdbcDoubleField number("D", 8);
    number.m_value = 2.25;
    EXPECT_EQ(number.GetValueText(false), "2.25");  // the shortest text that reads back as the number
    EXPECT_EQ(QrColumnDayNumber(1, 1, 1), 0);
    // Day 0 is 1 January of year 1. The expected numbers count a leap day for every fourth year,
    // century years included: 1969 * 365 + 1969 / 4 + 1 = 718685 + 492 + 1 = 719178.
    EXPECT_EQ(QrColumnDayNumber(1970, 1, 2), 719178);
    EXPECT_EQ(QrColumnDayNumber(1999, 3, 15), 729842);
}

TEST(FieldListTest, NumberTextDecimals) {
    const std::string savedDecimal = QrProgramRegional().decimal;
    struct Case {
        const char* text;
        int16_t wanted;
        const char* result;
        int16_t wantedAfter;
    };
    // Both the text and the wanted decimals can change. Zeros fill a fraction up to the wanted
    // count (3.5 to 3.50) and surplus zeros go; digits that still remain raise the count, so
    // 3.12500 gives 3.125 and 3. A tail of nines is rounded away with its carry: 9.99 becomes 10
    // and is shown as 10.0. A whole number, an empty text and a count of -1 leave the text as it
    // is.
    const Case cases[] = {{"3.5", 2, "3.50", 2},
                          {"3.12500", 2, "3.125", 3},
                          {"3", 2, "3", 2},
                          {"", 2, "", 2},
                          {"3.5", -1, "3.5", -1},
                          {"3.100", 1, "3.1", 1},
                          {"3.12999999", 2, "3.13", 2},
                          {"9.99", 1, "10.0", 1},
                          {"-0.99", 1, "-1.0", 1},
                          {"2.99", 0, "3", 0}};
    QrProgramRegional().decimal = ".";
    for (const auto& k : cases) {
        std::string text = k.text;
        int16_t wanted = k.wanted;
        FormatNumberTextDecimals(text, wanted);
        EXPECT_EQ(text, k.result) << k.text;
        EXPECT_EQ(wanted, k.wantedAfter) << k.text;
    }
    QrProgramRegional().decimal = ",";
    std::string text = "3.5";
    int16_t wanted = 1;
    FormatNumberTextDecimals(text, wanted);
    EXPECT_EQ(text, "3,5");
    // The checks above are EXPECTs, which go on after a failure, so this line is reached even
    // then.
    QrProgramRegional().decimal = savedDecimal;
}

TEST(FieldListTest, NullValuesReadAsPlainValues) {
    FakeExchange fx;
    int32_t value = 77;
    fx.columns["[I]"].length = kQrNullData;
    fx.m_nOperation = CFieldExchange::Fixup;
    // The length kQrNullData marks the column as null. Fixup turns that into 0 in the variable,
    // while isNull keeps the fact that there was no value.
    RFX_IntNullAsZero(fx, "[I]", value);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(fx.columns["[I]"].isNull);
    // The variable still holds the 0 made from the null, so an update must not turn the null into
    // a real 0.
    fx.m_nOperation = CFieldExchange::MarkForUpdate;
    RFX_IntNullAsZero(fx, "[I]", value);  // writing back a 0 marks nothing
    EXPECT_TRUE(fx.columns["[I]"].isNull);
    fx.m_nOperation = CFieldExchange::MarkForAddNew;
    RFX_IntNullAsZero(fx, "[I]", value);
    EXPECT_FALSE(fx.columns["[I]"].isDirty);

    int32_t flag = 1;
    fx.columns["[B]"].length = kQrNullData;
    fx.m_nOperation = CFieldExchange::Fixup;
    // 2 lies outside the 0 and 1 of a real flag, so a null stays visible in a plain integer.
    RFX_BoolNullAsTwo(fx, "[B]", flag);
    EXPECT_EQ(flag, 2);
    // The whole value is 257, which would be neither 0 nor 1.
    flag = 0x101;
    fx.columns["[B]"].length = 4;
    RFX_BoolNullAsTwo(fx, "[B]", flag);
    EXPECT_EQ(flag, 1);  // only the low byte of a value

    fx.m_nOperation = CFieldExchange::BindFieldToColumn;
    double d = 0;
    RFX_DoubleNullAsZero(fx, "[D]", d);
    ASSERT_EQ(fx.bindings.size(), 1u);
    EXPECT_EQ(fx.bindings[0], (std::array<int32_t, 3>{QrCTypeDouble, 8, 22}));

    // Dates: every calendar date is a date (also before 1970 and after 2038); an impossible one is empty.
    COdbcDateField date("When", 9);
    fx.m_nOperation = CFieldExchange::Fixup;
    // The field exchanges under its quoted name, so its state belongs under [When] and not under
    // When.
    fx.columns["[When]"].length = 16;
    fx.timestamp = {1969, 12, 31, 0, 0, 0, 0};
    date.ExchangeValue(fx);
    // -1 marks an empty date, so a date before 1970 must not come out as that value.
    EXPECT_NE(date.m_value, -1);
    fx.timestamp = {2041, 1, 1, 0, 0, 0, 0};
    date.ExchangeValue(fx);
    // More than a signed 32-bit number can hold, so m_value has to be wider.
    EXPECT_GT(date.m_value, 2147483647);
    fx.timestamp = {1999, 2, 30, 0, 0, 0, 0};
    date.ExchangeValue(fx);
    EXPECT_EQ(date.m_value, -1);
    EXPECT_EQ(date.GetValueText(true), "\\??");
    EXPECT_EQ(date.GetValueText(false), "000000");
}

TEST(FieldListTest, ColumnsOfJoinedTablesAreNamedOnlyWhenNamesClash) {
    CSqlRelatedTableList tables("db");
    auto* orders = tables.AddTable(std::make_unique<CSqlRelatedTable>("Orders"));
    // The part from :: on is left out of column names, as Customers.id below shows.
    auto* customers = tables.AddTable(std::make_unique<CSqlRelatedTable>("Customers :: [dbo]"));
    orders->AddField("ID", 4);
    // Type -2 gets no column, and neither does 99 below; both fields are taken out of their
    // tables.
    orders->AddField("Blob", -2);
    orders->AddField("Amount", 8);
    CSqlRelatedField* hidden = orders->AddField("Hidden", 12);
    customers->AddField("id", 4);
    // Hidden gets no column of its own but, unlike Blob, stays in its table, so orders ends with
    // ID, Amount and Hidden.
    CSqlRelatedTableList::Join(*hidden, *customers->AddField("Name", 12));
    customers->AddField("Odd", 99);
    CQrOdbcFieldList list;
    list.SetTableSeparator(".");
    ASSERT_TRUE(list.BuildFromSource(tables));
    std::vector<std::string> names;
    for (int i = 0; i < list.GetSize(); ++i) names.push_back(list.GetAt(i)->GetName());
    // ID and id clash because case is ignored, so both carry their table name; Amount and Name are
    // unique and stay bare.
    EXPECT_EQ(names, (std::vector<std::string>{"Orders.ID", "Amount", "Customers.id", "Name"}));
    // Fields without a column left the model; the marked field stays in it but has no column.
    EXPECT_EQ(orders->GetFieldCount(), 3);
    EXPECT_EQ(orders->FindField("Blob"), nullptr);
    EXPECT_EQ(customers->FindField("Odd"), nullptr);
    EXPECT_EQ(list.GetAt(0)->GetSqlType(), 4);
    EXPECT_EQ(list.GetAnalysisField(1)->GetKind(), QrKindNumeric);
    EXPECT_EQ(list.GetAnalysisField(3)->GetKind(), QrKindCategorical);
    EXPECT_EQ(list.GetAnalysisField(3)->GetFieldNumber(), 3);
}

TEST(FieldListTest, SavedDefinitionsApplyWhenNameAndTypeMatch) {
    CQrOdbcFieldList source;
    source.AddColumn(source.CreateDoubleColumn("Price", 8));
    ASSERT_TRUE(source.ChangeColumnKind(0, 3));  // the user made it categorical
    ASSERT_EQ(source.GetAnalysisField(0)->GetKind(), QrKindCategorical);
    source.GetAnalysisField(0)->SetDisplayName("Price band");
    EXPECT_FALSE(source.ChangeColumnKind(5, 0));

    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        source.Serialize(ar);
        ar.Close();
    }
    // Each call loads the same stored bytes into a new holder, so the runs cannot affect each
    // other. The column is added after Serialize, because the saved definitions must already be
    // there for it to take one over.
    auto reload = [&](int32_t sqlType) {
        CMemoryArchiveStream in(stream.GetData());
        CArchive ar(in, CArchive::load);
        CQrFieldListHolder holder;
        holder.Serialize(ar, false);
        holder.Reset(false);  // no columns yet but saved definitions: the list stays
        EXPECT_NE(holder.GetList()->GetSavedFields(), nullptr);
        holder.GetList()->AddColumn(holder.GetList()->CreateDoubleColumn("Price", sqlType));
        const CQrField* f = holder.GetList()->GetAnalysisField(0);
        // Returns copies, since the holder and its field are gone once the lambda ends.
        return std::make_pair(f->GetKind(), f->GetDisplayName());
    };
    EXPECT_EQ(reload(8), std::make_pair(static_cast<int>(QrKindCategorical), std::string("Price band")));
    EXPECT_EQ(reload(6).first, QrKindNumeric);  // the SQL type changed: the default field of the type
}

TEST(FieldListTest, ReplaceAndUndoReplaceOfColumnKinds) {
    CQrFieldListHolder holder;
    holder.Reset(false);
    COdbcFieldList* list = holder.GetList();
    list->AddColumn(list->CreateCharColumn("Text", 1));
    list->AddColumn(list->CreateDoubleColumn("Number", 8));
    list->AddColumn(list->CreateLongColumn("Count", 4));
    list->AddColumn(list->CreateDateColumn("When", 9));
    ASSERT_EQ(list->GetAnalysisField(3)->GetKind(), QrKindDateNumber);
    holder.UpdateColumnKinds(false);  // Replace
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list->GetAnalysisField(i)->GetKind(), QrKindCategorical) << i;
    EXPECT_EQ(list->GetAnalysisField(3)->GetKind() & 1, 1);              // a date held as a number too
    holder.UpdateColumnKinds(true);                                      // Undo Replace
    EXPECT_EQ(list->GetAnalysisField(0)->GetKind(), QrKindCategorical);  // a text column stays
    EXPECT_EQ(list->GetAnalysisField(1)->GetKind(), QrKindNumeric);
    EXPECT_EQ(list->GetAnalysisField(2)->GetKind(), QrKindNumeric);
    EXPECT_EQ(list->GetAnalysisField(3)->GetKind(), QrKindDateNumber);

    // The result equals the number of columns in the list, which is 4.
    EXPECT_EQ(holder.SetAllFlags(0, true, true, true), 4);
    EXPECT_EQ(list->GetAnalysisField(1)->GetIfUse(), 0);
    EXPECT_EQ(list->GetAnalysisField(1)->GetEmptyAsValue(), 1);
}

TEST(FieldListTest, FieldDataMustMatchTheColumnsAndRemapLeavesAnUnchangedStoreAlone) {
    CQr2InputResult c;
    c.GetHolder().Reset(false);
    COdbcFieldList* list = c.GetFieldList();
    list->AddColumn(list->CreateCharColumn("A", 1));
    list->AddColumn(list->CreateCharColumn("B", 1));
    // No saved definitions: the per-field data cannot be matched.
    CMemoryArchiveStream empty;
    CArchive loading(empty, CArchive::load);
    EXPECT_FALSE(c.GetHolder().SerializeFieldData(loading, c));
    // Saved definitions of another count, or of other names.
    for (const std::vector<const char*>& names :
         {std::vector<const char*>{"A", "B", "C"}, std::vector<const char*>{"A"},
          std::vector<const char*>{"A", "X"}}) {
        // Three ways to miss: one name too many, one too few, and the right count with a wrong
        // second name.
        auto saved = std::make_unique<CQrSavedFieldsList>();
        for (const char* n : names) {
            auto s = std::make_unique<CQrSavedField>();
            s->m_strName = n;
            saved->Add(std::move(s));
        }
        // The list takes ownership, so each round has to build new definitions.
        list->SetSavedFields(std::move(saved));
        EXPECT_FALSE(c.GetHolder().SerializeFieldData(loading, c)) << names.size();
    }
    // The same names and count: the data stored for these columns reads back.
    CMemoryArchiveStream data;
    {
        CArchive ar(data, CArchive::store);
        // Storing does not depend on matching names: the list still carries the saved A and X of
        // the last round, and this succeeds.
        ASSERT_TRUE(c.GetHolder().SerializeFieldData(ar, c));
        ar.Close();
    }
    auto same = std::make_unique<CQrSavedFieldsList>();
    for (const char* n : {"A", "B"}) {
        auto s = std::make_unique<CQrSavedField>();
        s->m_strName = n;
        same->Add(std::move(s));
    }
    list->SetSavedFields(std::move(same));
    {
        CMemoryArchiveStream in(data.GetData());
        CArchive ar(in, CArchive::load);
        EXPECT_TRUE(c.GetHolder().SerializeFieldData(ar, c));
    }

    // A codes store that no field needs to remap stays byte for byte.
    c.SetRecordCount(100);
    ASSERT_TRUE(c.NumberFieldsForAnalysis());
    ASSERT_TRUE(c.CreateTempStores());
    CQrTmpFile& codes = *c.GetStore(CQrInputResult::CodesStore);
    // 100 records with 2 codes each, for A and B, make 200 values of 2 bytes.
    for (uint16_t r = 0; r < 200; ++r) codes.Write(&r, 2);
    ASSERT_TRUE(list->RemapStoredCodes(c, codes));
    // Reading goes on from the current position, which the writing has moved, so it is set back to
    // the start.
    codes.m_nPosition = 0;
    for (uint16_t r = 0; r < 200; ++r) {
        uint16_t v = 0;
        codes.Read(&v, 2);
        ASSERT_EQ(v, r);
    }
}

TEST(FieldListTest, ASavedListNamingOneReadBeforeIsDropped) {
    // A list whose source could not be opened writes its saved definitions unchanged, so storing two such
    // lists sharing them into one archive makes the second a reference to the first list's definitions.
    CQrOdbcFieldList written;
    auto saved = std::make_unique<CQrSavedFieldsList>();
    auto s = std::make_unique<CQrSavedField>();
    s->m_strName = "A";
    saved->Add(std::move(s));
    written.SetSavedFields(std::move(saved));
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        written.Serialize(ar);
        written.Serialize(ar);
        ar << std::string("after");
        ar.Close();
    }
    CMemoryArchiveStream in(stream.GetData());
    // Both lists load from this one archive, because a reference is resolved against what the same
    // archive has read before.
    CArchive ar(in, CArchive::load);
    CQrOdbcFieldList first;
    first.Serialize(ar);
    ASSERT_NE(first.GetSavedFields(), nullptr);
    EXPECT_EQ(first.GetSavedFields()->GetAt(0)->m_strName, "A");
    // The second list refuses the reference (the archive's badIndex) instead of owning the first list's
    // definitions too; the damaged piece is dropped and the archive reads on behind it.
    CQrOdbcFieldList second;
    second.Serialize(ar);
    EXPECT_EQ(second.GetSavedFields(), nullptr);
    EXPECT_EQ(ar.ReadString(), "after");
}

}  // namespace
