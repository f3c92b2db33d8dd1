/*
 * Checks a law that reports a frequent value of a categorical field together with the records
 * holding similar values, both as printed text and through the general law interface. A fake
 * context supplies the field list and a string target turns styles into tags; a helper builds both
 * anew for each printed text. A law made from a field number must first have its field looked up,
 * through a print target or an analysis context, before it can list the value's text; one made by
 * the factory has its field at once.
 */
#include "laws/similarity_law.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "output/printtofile.h"
#include "tests/model/field_test_util.h"
#include "tests/support/fake_print_context.h"

namespace {

// A field list of three fields: 0 numeric, 1 unused, 2 the categorical field "Name" shown as
// "Customer name", whose value 1 is Smith held by 120 records.
struct FindingContext : qrtest::FakePrintContext {
    // The base is constructed before number and name, so at that point it can only keep their
    // addresses, not read the fields.
    FindingContext() : FakePrintContext({&number, nullptr, &name}) {
        // The order of adding sets the value codes: Smith becomes 1 and the name with the tab 2,
        // so the placeholder has to go in first.
        name.AddValueWithCount(CQrQualityHashedField::PlaceholderText(), 0);
        name.AddValueWithCount("Smith", 120);
        name.AddValueWithCount("J\xC3\xBCrgen\tX", 30);
        name.SetDisplayName("Customer name");
    }

    CQrQuantityField number{"Amount", 0, 1, 0, 1, 1, 1};
    CQrQualityHashedField name{"Name", 2, 0, 0, 1, 1};
};

// A string target whose style codes are visible, and that marks the text it is asked to wrap.
class CodedTarget : public CQrPrintToString {
public:
    using CQrPrintToString::CQrPrintToString;
    std::string ItalicOn() override { return "<i>"; }
    std::string ItalicOff() override { return "</i>"; }
    std::string BoldOn() override { return "<b>"; }
    std::string BoldOff() override { return "</b>"; }
    std::string UnderlineOn() override { return "<u>"; }
    std::string UnderlineOff() override { return "</u>"; }
    std::string PlainStyle() override { return "<p>"; }
    std::string WrapText(const std::string& text) override { return "[" + text + "]"; }
};

std::string Print(CQrSimilarityLaw& law, std::string* kind = nullptr) {
    // The context and its fields end with this call, so a field the law found here must not be
    // used afterwards; callers read only the text, the kind, or a null field.
    FindingContext context;
    CodedTarget target(&context);
    const std::string answer = law.PrintRule(target);
    if (kind) *kind = answer;
    return target.GetText();
}

}  // namespace

TEST(SimilarityLaw, PrintsTheFindingWithItsHeading) {
    CQrSimilarityLaw law(2, 1, {12});
    std::string kind;
    EXPECT_EQ(Print(law, &kind),
              "<b><i>\tRules explaining how\r\n\tthe case deviates from the norm<p>\r\n\r\n"
              "\t<i>The value  </i><b><u>Smith</u></b><i> appears  </i>120<i> times   </i>\r\n"
              "\t<i>in the </i> <b>Customer name</b><i> field </i>.\r\n\r\n"
              "\t<i>There are  </i>1<i> case(s) containing similar value(s):</i>\r\n"
              "\t<i><b>[12.]</i></b>\r\n\r\n");
    EXPECT_EQ(kind, "SimilarityLaw");
}

TEST(SimilarityLaw, PrintsSeveralRecordsWithoutTheHeading) {
    CQrSimilarityLaw law(2, 2, {12, 40, 7});
    // Switching the heading off also drops the two line ends after the record list. The records
    // print in the order given, and 3 is their number, while 30 is the count stored with value 2.
    law.heading = 0;
    EXPECT_EQ(Print(law),
              "\t<i>The value  </i><b><u>J\xC3\xBCrgen X</u></b><i> appears  </i>30<i> times   </i>\r\n"
              "\t<i>in the </i> <b>Customer name</b><i> field </i>.\r\n\r\n"
              "\t<i>There are  </i>3<i> case(s) containing similar value(s):</i>\r\n"
              "\t<i><b>[12, 40, 7.]</i></b>");
}

TEST(SimilarityLaw, WritesNothingWithoutItsCategoricalField) {
    for (int number : {0, 1, 5}) {  // numeric, missing, past the list
        CQrSimilarityLaw law(number, 1, {3});
        std::string kind;
        EXPECT_EQ(Print(law, &kind), "") << number;
        EXPECT_EQ(kind, "SimilarityLaw");
        EXPECT_EQ(law.GetField(), nullptr);
    }
}

TEST(SimilarityLaw, AnswersAsALawAboutItsFieldAndRecords) {
    FindingContext context;
    CQrSimilarityLaw law(2, 1, {12, 40});
    EXPECT_EQ(law.GetType(), QrLawBase);
    EXPECT_EQ(law.GetExceptionCount(), 2u);
    EXPECT_EQ(law.GetTotalExceptionCount(), 2u);
    EXPECT_EQ(law.GetExceptionRecord(1), 40);
    // Record indexes start at 0, so with two records index 2 is past the end and gives -1.
    EXPECT_EQ(law.GetExceptionRecord(2), -1);
    EXPECT_EQ(law.GetThenValueCode(), 1);
    EXPECT_EQ(law.TestRecord(CQrRecordContext{}), 0);
    EXPECT_EQ(law.EndPass(1), 0);
    EXPECT_EQ(law.CompareTo(law), 0);

    std::vector<uint8_t> marks(4, 0);
    EXPECT_EQ(law.MarkFields(marks), 1);
    EXPECT_EQ(marks, (std::vector<uint8_t>{0, 0, 1, 0}));

    // The field list entry carries the frequent value's text once the field is known.
    CQrRecordWrongFieldArray list;
    EXPECT_EQ(law.ListFields(list), 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].fieldNumber, 2);
    EXPECT_EQ(list[0].hasText, 0);
    CodedTarget target(&context);
    EXPECT_EQ(law.FindField(target), &context.name);
    list.clear();
    law.ListFields(list);
    EXPECT_EQ(list[0].valueText, "Smith");
    EXPECT_EQ(list[0].hasText, 1);

    // The same field found in an analysis context's field list.
    struct ListContext : fieldtest::FakeContext {
        CQrField* field = nullptr;
        CQrField* GetFieldAt(int number) const override { return number == 2 ? field : nullptr; }
    } analysis;
    // A second field object with the same number 2: this lookup has to replace the context.name
    // found before.
    CQrQualityHashedField other("Other", 2, 0, 0, 1, 1);
    analysis.field = &other;
    EXPECT_EQ(law.FindFieldInList(analysis), &other);
    EXPECT_EQ(law.GetField(), &other);
}

TEST(SimilarityLaw, IsCreatedByItsTypeCodeOnACategoricalField) {
    FindingContext context;
    std::unique_ptr<CQrGeneralLaw> made = QrCreateLaw({QrLawBase, &context.name, &context.name});
    auto* law = dynamic_cast<CQrSimilarityLaw*>(made.get());
    ASSERT_NE(law, nullptr);
    EXPECT_EQ(law->fieldNumber, 2);
    EXPECT_EQ(law->GetField(), &context.name);
    // A numeric field yields no law, so a caller of the factory has to check for null.
    EXPECT_EQ(QrCreateLaw({QrLawBase, &context.number, &context.number}), nullptr);
}
