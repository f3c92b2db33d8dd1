// The three-field formula laws: the 28 variants' values and texts, term transforms, missing operands,
// sameness and ordering, the fields a law names, the document piece and the "where:" glossary.
#include "laws/multi_law.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "common/exceptions.h"
#include "laws/two_field_laws.h"
#include "tests/laws/two_field_test_support.h"

namespace {

using qrtest::FormulaTable;
constexpr double kMissing = FormulaTable::kMissing;

// y, a, b, c, d at store positions 0 to 4.
class MultiLawTest : public ::testing::Test {
protected:
    FormulaTable t{{"y", "a", "b", "c", "d"}};

    // A law on y = f(a, b, c, d); a one-field term gets the Dummy field in its second place.
    std::unique_ptr<CQrMultiLaw> Make(uint16_t type, int32_t first, int32_t second) {
        return CreateMultiLaw(type, t[0], t[1], (first & TermSingle) ? t.Dummy() : t[2], t[3],
                              (second & TermSingle) ? t.Dummy() : t[4], first, second);
    }

    // The formula line: the text between the heading's tab and the next line end.
    std::string Line(CQrMultiLaw& law) {
        const std::string text = qrtest::RuleText(law, t);
        const size_t start = text.find('\t') + 1;
        return text.substr(start, text.find("\r\n", start) - start);
    }

    qrtest::NumberFormatGuard digits{2};
};

TEST_F(MultiLawTest, EveryVariantEvaluatesAndWritesItsFormula) {
    const struct {
        uint16_t type;
        int32_t first, second;
        double value;  // with a = 6, b = 3, c = 2, d = 4
        const char* line;
    } cases[] = {
        {QrLawMultiAAA, 0, 0, 15, "A = B + C + D + E"},
        {QrLawMultiMAA, 0, 0, 24, "A = B * C + D + E"},
        {QrLawMultiAAM, 0, 0, 17, "A = B + C + D * E"},
        {QrLawMultiMAM, 0, 0, 26, "A = B * C + D * E"},
        {QrLawMultiSAS, 0, 0, 3, "A = B + C - (D + E)"},
        {QrLawMultiMSS, 0, 0, 12, "A = B * C - D - E"},
        {QrLawMultiASM, 0, 0, 1, "A = B + C - D * E"},
        {QrLawMultiMSM, 0, 0, 10, "A = B * C - D * E"},
        {QrLawMultiAMA, 0, 0, 54, "A = (B + C) * (D + E)"},
        {QrLawMultiMMA, 0, 0, 108, "A = B * C * (D + E)"},
        {QrLawMultiAMM, 0, 0, 72, "A = (B + C) * D * E"},
        {QrLawMultiMMM, 0, 0, 144, "A = B * C * D * E"},
        {QrLawMultiADA, 0, 0, 1.5, "A = (B + C) / (D + E)"},
        {QrLawMultiMDA, 0, 0, 3, "A = B * C / (D + E)"},
        {QrLawMultiADM, 0, 0, 1.125, "A = (B + C) / (D * E)"},
        {QrLawMultiMDM, 0, 0, 2.25, "A = B * C / (D * E)"},
        {QrLawMultiAD2, 1, 1, 4, "A = (B + C) / 2"},
        {QrLawMultiASD2, 0, 1, 2.5, "A = (B - C + D) / 2"},
        {QrLawMultiMD2, 1, 1, 6, "A = B * C / 2"},
        {QrLawMultiMSD2, 0, 1, 8, "A = (B * C - D) / 2"},
        {QrLawMultiMS, 1, 0, -12, "A = B * (C - D)"},
        {QrLawMultiMDA1, 0, 1, 6, "A = B * C / (D + 1)"},
        {QrLawMultiSqrtM, 1, 1, std::sqrt(12.0), "A\u00B2 = B * C"},
        {QrLawMultiSqrtMD, 0, 1, 3, "A\u00B2 = B * C / D"},
        {QrLawMulti2MAA, 0, 1, 17, "A = 2 * B + C + D"},
        {QrLawMultiMM, 1, 1, 72, "A = B\u00B2 * C"},
        {QrLawMultiSqrMM, 0, 1, 216, "A = B\u00B2 * C * D"},
        {QrLawMultiSD2, 1, 1, 2, "A = (B - C) / 2"},
        // One-field terms of the first group: no parentheses around one field.
        {QrLawMultiAAA, 1, 1, 8, "A = B + C"},
        {QrLawMultiSAS, 0, 1, 7, "A = B + C - D"},
        {QrLawMultiAMA, 0, 1, 18, "A = (B + C) * D"},
        {QrLawMultiAMA, 1, 0, 36, "A = B * (C + D)"},
        {QrLawMultiAMA, 1, 1, 12, "A = B * C"},
        {QrLawMultiAMM, 1, 0, 48, "A = B * C * D"},
        {QrLawMultiADA, 1, 1, 3, "A = B / C"},
        {QrLawMultiADA, 0, 1, 4.5, "A = (B + C) / D"},
        {QrLawMultiADM, 1, 0, 0.75, "A = B / (C * D)"},
        {QrLawMultiMDA, 0, 1, 9, "A = B * C / D"},
    };
    for (const auto& c : cases) {
        auto law = Make(c.type, c.first, c.second);
        ASSERT_TRUE(law) << c.type;
        EXPECT_EQ(law->GetType(), c.type);
        double value = 0;
        ASSERT_EQ(law->PredictValue(t.Record({1, 6, 3, 2, 4}), value), 1) << c.line;
        EXPECT_DOUBLE_EQ(value, c.value) << c.line;
        EXPECT_EQ(Line(*law), c.line);
    }
}

TEST_F(MultiLawTest, RuleTextWithGlossary) {
    auto law = Make(QrLawMultiMAA, 0, 1);
    law->accLevel = 1;
    law->caseCount = 60;
    EXPECT_EQ(qrtest::RuleText(*law, t),
              "\r\n1)\tA = B * C + D\r\n\twhere:\tA = y\r\n\t\tB = a\r\n\t\tC = b\r\n\t\tD = c\r\n\t"
              "Accuracy level : 1.00\r\n\r\n\tThe rule exists in 60 records.\r\n");
    EXPECT_EQ(law->PrintRule(*std::make_unique<CQrPrintToString>(&t)), "MultiLaw");
}

// With 25 codes handed out, the next are two characters ("A1", "B1"); a field coded "A" still gets its line.
TEST(MultiLawGlossaryTest, WholeCodesDecideTheGlossaryLines) {
    std::vector<std::string> names;
    for (int i = 1; i <= 25; ++i) names.push_back("f" + std::to_string(i));
    names.push_back("y");
    names.push_back("x2");
    FormulaTable t(names);
    qrtest::NumberFormatGuard digits(2);
    CQrPrintToString target(&t);
    for (size_t i = 0; i < 25; ++i) target.GetGlossaryCode(*t[i]);

    CQrMultiLawMAA law(t[25], t[0], t[26], t[1], t.Dummy(), 0, TermSingle);
    law.accLevel = 1;
    law.PrintRule(target);
    const std::string& text = target.GetText();
    EXPECT_NE(text.find("\tA1 = A * B1 + B\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("where:\tA1 = y\r\n\t\tA = f1\r\n\t\tB1 = x2\r\n\t\tB = f2\r\n\tAccuracy"),
              std::string::npos)
        << text;
}

TEST_F(MultiLawTest, TransformedTerms) {
    const struct {
        int32_t flags;
        double value;  // a = 6 transformed, plus c = 2
        const char* line;
    } cases[] = {
        {TermSingle | TermOnePlus, 1.06 + 2, "A = (1 + B / 100) + C"},
        {TermSingle | TermOnePlus | TermNoPercent, 7 + 2, "A = (1 + B) + C"},
        {TermSingle | TermOneMinus, 0.94 + 2, "A = (1 - B / 100) + C"},
        {TermSingle | TermOneMinus | TermNoPercent, -5 + 2, "A = (1 - B) + C"},
    };
    for (const auto& c : cases) {
        auto law = Make(QrLawMultiAAA, c.flags, TermSingle);
        double value = 0;
        ASSERT_EQ(law->PredictValue(t.Record({1, 6, 3, 2, 4}), value), 1);
        EXPECT_DOUBLE_EQ(value, c.value) << c.line;
        EXPECT_EQ(Line(*law), c.line);
    }
    // The second term's first field is transformed the same way.
    auto second = Make(QrLawMultiMMA, 0, TermSingle | TermOnePlus);
    double value = 0;
    ASSERT_EQ(second->PredictValue(t.Record({1, 6, 3, 50, 4}), value), 1);
    EXPECT_DOUBLE_EQ(value, 18 * 1.5);
    EXPECT_EQ(Line(*second), "A = B * C * (1 + D / 100)");

    // MS shows no transform of its first term: writing the text drops it, and predictions after it too.
    auto ms = Make(QrLawMultiMS, TermSingle | TermOnePlus, 0);
    ASSERT_EQ(ms->PredictValue(t.Record({1, 6, 3, 2, 4}), value), 1);
    EXPECT_DOUBLE_EQ(value, 1.06 * -2);
    EXPECT_EQ(Line(*ms), "A = B * (C - D)");
    EXPECT_EQ(ms->GetFirstTermFlags(), TermSingle);
    ASSERT_EQ(ms->PredictValue(t.Record({1, 6, 3, 2, 4}), value), 1);
    EXPECT_DOUBLE_EQ(value, -12);
}

// Every variant applies to a record exactly when its record test counts it: a missing value that the
// variant's formula reads (in a two-field term) keeps the law from applying, any other missing value not.
TEST_F(MultiLawTest, AppliesExactlyWhereTheRecordTestCounts) {
    for (uint16_t type = kQrFirstMultiLawType; type <= kQrLastMultiLawType; ++type)
        for (const int32_t first : {0, static_cast<int32_t>(TermSingle)})
            for (const int32_t second : {0, static_cast<int32_t>(TermSingle)})
                for (int missing = -1; missing < 5; ++missing) {
                    std::vector<double> values{9, 6, 3, 2, 4};
                    if (missing >= 0) values[static_cast<size_t>(missing)] = kMissing;
                    auto law = Make(type, first, second);
                    const auto record = t.Record(values);
                    const bool applies = QrFormulaLawApplies(*law, record);
                    EXPECT_EQ(applies, QrTestFormulaRecord(*law, record) != QrFormulaVerdict::NotCounted)
                        << type << " " << first << " " << second << " " << missing;
                    // A missing y, x1 or x3 keeps every variant from applying; nothing missing never does.
                    if (missing < 0) {
                        EXPECT_TRUE(applies) << type;
                    } else if (missing == 0 || missing == 1 || missing == 3) {
                        EXPECT_FALSE(applies) << type;
                    }
                }
    auto maa = Make(QrLawMultiMAA, 0, TermSingle);
    EXPECT_TRUE(QrFormulaLawApplies(*maa, t.Record({1, 6, 3, 2, kMissing})));  // x4 is not read
    EXPECT_FALSE(QrFormulaLawApplies(*maa, t.Record({1, 6, kMissing, 2, 4})));
}

TEST_F(MultiLawTest, MissingOperandsAndZeroDenominators) {
    double value = 0;
    auto maa = Make(QrLawMultiMAA, 0, TermSingle);
    // x1 = 0 with the missing interval code is missing; with any other code it is 0.
    EXPECT_EQ(maa->PredictValue(t.Record({1, kMissing, 3, 2, 4}), value), 0);
    ASSERT_EQ(maa->PredictValue(t.Record({1, 0, 3, 2, 4}), value), 1);
    EXPECT_DOUBLE_EQ(value, 2);
    t[1]->SetEmptyAsValue(1);
    EXPECT_EQ(maa->PredictValue(t.Record({1, kMissing, 3, 2, 4}), value), 1);
    t[1]->SetEmptyAsValue(0);
    // A missing x2 makes the record not evaluable; y and x3 are read before.
    EXPECT_EQ(maa->PredictValue(t.Record({1, 6, kMissing, 2, 4}), value), 0);
    EXPECT_EQ(maa->IsEvaluable(), 0);
    EXPECT_EQ(maa->PredictValue(t.Record({kMissing, 6, 3, 2, 4}), value), 0);
    EXPECT_EQ(maa->PredictValue(t.Record({1, 6, 3, kMissing, 4}), value), 0);
    // A variant that does not name x4 ignores its value.
    auto mda1 = Make(QrLawMultiMDA1, 0, 0);
    EXPECT_EQ(mda1->PredictValue(t.Record({1, 6, 3, 2, kMissing}), value), 1);
    auto aaa = Make(QrLawMultiAAA, 0, 0);
    EXPECT_EQ(aaa->PredictValue(t.Record({1, 6, 3, 2, kMissing}), value), 0);

    // Zero denominators give 0 and leave the record evaluable.
    auto adm = Make(QrLawMultiADM, 0, 0);
    ASSERT_EQ(adm->PredictValue(t.Record({1, 6, 3, 5e-8, 1e9}), value), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(adm->IsEvaluable(), 1);
    auto mda = Make(QrLawMultiMDA, 0, 0);
    ASSERT_EQ(mda->PredictValue(t.Record({1, 6, 3, 2, -2}), value), 1);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(Make(QrLawMultiMDA1, 0, 1)->PredictValue(t.Record({1, 6, 3, -1, 0}), value), 1);
    EXPECT_EQ(value, 0);
    // Square roots take the absolute value.
    auto sqrtM = Make(QrLawMultiSqrtM, 1, 1);
    ASSERT_EQ(sqrtM->PredictValue(t.Record({1, -4, 0, 9, 0}), value), 1);
    EXPECT_DOUBLE_EQ(value, 6);
}

TEST_F(MultiLawTest, RecordTestOverAllRecords) {
    // y = a * b + c on 60 records, with one reported deviation.
    auto law = Make(QrLawMultiMAA, 0, TermSingle);
    t.allowance = 3;
    for (uint32_t i = 0; i < 60; ++i) {
        const double a = 2 + i % 7, b = 3 + (5 * i) % 11, c = 10 + (7 * i) % 13;
        law->TestRecord(t.Record({a * b + c + (i == 9 ? 40 : 0), a, b, c, 0}, i));
    }
    law->EndPass(2);
    EXPECT_EQ(law->valid, 1);
    EXPECT_EQ(law->caseCount, 59u);
    EXPECT_DOUBLE_EQ(law->accLevel, 1 - 1.0 / 60);
}

TEST_F(MultiLawTest, FieldsOfTheLaw) {
    auto law = Make(QrLawMultiMAA, 0, TermSingle);  // y, a, b, c; d is not used
    CQrRecordWrongFieldArray list;
    EXPECT_EQ(law->ListFields(list), 1);
    ASSERT_EQ(list.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(list[i].fieldNumber, static_cast<int>(i));

    std::vector<uint16_t> indexes;
    law->GetFieldIndexes(indexes);
    EXPECT_EQ(indexes, (std::vector<uint16_t>{0, 1, 2, 3}));

    std::vector<uint8_t> marks(5, 7);
    EXPECT_EQ(law->MarkFields(marks), 1);
    EXPECT_EQ(marks, (std::vector<uint8_t>{1, 1, 1, 1, 7}));

    auto single = Make(QrLawMultiAD2, TermSingle, TermSingle);
    list.clear();
    single->ListFields(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].fieldNumber, 3);

    CQrPrintToString target(&t);
    target.SetItemCounter(4);
    law->AddFieldsTo(target);
    EXPECT_EQ(target.GetIndex().GetEntries().size(), 4u);
}

TEST_F(MultiLawTest, SameLawAndOrdering) {
    // Fields by column: y 0, a 1, b 2, c 3, d 4.
    auto law = [this](uint16_t type, int y, int x1, int x2, int x3, int x4, int32_t f1, int32_t f2,
                      int kind = 1) {
        auto field = [this](int i) { return i < 0 ? t.Dummy() : t[static_cast<size_t>(i)]; };
        auto made = CreateMultiLaw(type, field(y), field(x1), field(x2), field(x3), field(x4), f1, f2);
        made->formKind = kind;
        return made;
    };
    const struct {
        std::unique_ptr<CQrMultiLaw> l, o;
        int same;
        const char* what;
    } cases[] = {
        {law(QrLawMultiMAA, 0, 1, 2, 3, -1, 0, 1), law(QrLawMultiMAA, 0, 1, 2, 3, -1, 0, 1), 1, "identical"},
        {law(QrLawMultiMAA, 0, 1, 2, 3, -1, 0, 1), law(QrLawMultiMAA, 0, 1, 2, 4, -1, 0, 1), 0, "other x3"},
        {law(QrLawMultiADA, 0, 1, 2, 3, -1, 0, 1), law(QrLawMultiADM, 0, 1, 2, 3, -1, 0, 1), 1, "ADA as ADM"},
        {law(QrLawMultiMDM, 0, 1, 2, 3, -1, 0, 1), law(QrLawMultiMDA, 0, 1, 2, 3, -1, 0, 1), 1, "MDM as MDA"},
        {law(QrLawMultiADA, 0, 1, 2, 3, 4, 0, 0), law(QrLawMultiADM, 0, 1, 2, 3, 4, 0, 0), 0,
         "two-field divisor"},
        {law(QrLawMultiADA, 0, 1, 2, 3, -1, 0, 1), law(QrLawMultiMDA, 0, 1, 2, 3, -1, 0, 1), 0,
         "ADA and MDA"},
        {law(QrLawMultiADA, 0, 1, 2, 3, -1, 0, 1), law(QrLawMultiADA, 3, 1, 2, 0, -1, 0, 1), 1,
         "y and divisor"},
        {law(QrLawMultiMDA, 0, 1, 2, 3, -1, 0, 1), law(QrLawMultiMDA, 1, 0, 3, 2, -1, 0, 1), 1,
         "x1 = y * x3 / x2"},
        {law(QrLawMultiMDA, 0, 1, 2, 3, -1, 0, 1), law(QrLawMultiMDA, 2, 3, 0, 1, -1, 0, 1), 1,
         "x2 = x3 * y / x1"},
        {law(QrLawMultiSAS, 0, 1, 2, 3, 4, 0, 0), law(QrLawMultiSAS, 3, 1, 2, 0, 4, 0, 0), 1,
         "y and x3 swap"},
        {law(QrLawMultiSAS, 0, 1, 2, 3, 4, 0, 0), law(QrLawMultiSAS, 0, 1, 2, 4, 3, 0, 0), 1,
         "x3 and x4 swap"},
        {law(QrLawMultiMSS, 0, 1, 2, 3, -1, 0, 1), law(QrLawMultiMSS, 3, 1, 2, 0, -1, 0, 1), 1,
         "one subtrahend"},
        {law(QrLawMultiMSS, 0, 1, 2, 3, -1, 0, 1), law(QrLawMultiMSM, 3, 1, 2, 0, -1, 0, 1), 0, "other type"},
        {law(QrLawMultiMSS, 0, 1, 2, 3, 4, 0, 0, 2), law(QrLawMultiMSS, 0, 4, 2, 3, 1, 0, 0, 2), 1,
         "form kind 2"},
        {law(QrLawMultiMSS, 0, 1, 2, 3, 4, 0, 0, 1), law(QrLawMultiMSS, 0, 4, 2, 3, 1, 0, 0, 1), 0,
         "form kind 1"},
        {law(QrLawMultiMSS, 0, 1, 2, 3, 4, 0, 0, 3), law(QrLawMultiMSS, 0, 1, 4, 3, 2, 0, 0, 3), 1,
         "form kind 3"},
        {law(QrLawMultiMAA, 0, 1, 2, 3, -1, 0, 1), law(QrLawMultiMAA, 0, 1, 2, 3, -1, 0, 3), 0,
         "other flags"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.l->IsSameLaw(*c.o), c.same) << c.what;
        EXPECT_EQ(c.l->IsSameFormula(*c.o), c.same) << c.what;
    }

    auto a = law(QrLawMultiMAA, 0, 1, 2, 3, -1, 0, 1);
    auto b = law(QrLawMultiMAA, 0, 1, 2, 3, -1, 0, 1);
    b->accLevel = 5e-8;
    EXPECT_EQ(a->CompareFormula(*b), 0);
    b->accLevel = 0.5;
    EXPECT_LT(a->CompareFormula(*b), 0);
    EXPECT_GT(law(QrLawMultiMAA, 0, 1, 3, 3, -1, 0, 1)->CompareFormula(*a), 0);     // x2 decides
    EXPECT_LT(a->CompareFormula(*law(QrLawMultiAAM, 0, 1, 2, 3, -1, 0, 1)), 0);     // type first
    EXPECT_GT(law(QrLawMultiMAA, 0, 1, 2, 3, -1, 0, 1, 2)->CompareFormula(*a), 0);  // then form kind

    // Against a two-field law: the formula-law ordering, never the same law.
    CQrLinearLaw linear(t[1], t[0], 1, 0);
    EXPECT_GT(a->CompareFormula(linear), 0);
    EXPECT_EQ(a->IsSameLaw(linear), 0);
}

// The formula search compares a found law only with the laws of its field-set key: every two laws that
// state the same relation must share the key, unless the law says it matches other sets. Tried on every
// arrangement of five fields over y and x1 .. x4, for the variant kinds whose sameness moves fields around,
// every term-flag pair and form kinds 1 and 2 (laws of other types, or of one quotient type against the
// other, are never the same).
TEST_F(MultiLawTest, LawsOfOneRelationShareTheirFieldSetKey) {
    const uint16_t types[] = {QrLawMultiMAA, QrLawMultiSAS, QrLawMultiMSS, QrLawMultiADA,
                              QrLawMultiADM, QrLawMultiMDA, QrLawMultiMDM};
    const int32_t flags[][2] = {{0, 0}, {0, TermSingle}, {TermSingle, 0}, {TermSingle, TermSingle}};
    struct Made {
        std::unique_ptr<CQrMultiLaw> law;
        size_t flagPair;
        uint16_t family;  // the type, one for each pair of quotient types
    };
    const auto family = [](uint16_t type) -> uint16_t {
        if (type == QrLawMultiADM) return QrLawMultiADA;
        if (type == QrLawMultiMDM) return QrLawMultiMDA;
        return type;
    };
    std::vector<Made> laws;
    std::array<int, 5> order{0, 1, 2, 3, 4};
    do {
        for (const uint16_t type : types)
            for (size_t f = 0; f < std::size(flags); ++f)
                for (int kind = 1; kind <= 2; ++kind) {
                    const auto field = [&](int place) { return t[static_cast<size_t>(order[place])]; };
                    auto law = CreateMultiLaw(
                        type, field(0), field(1), (flags[f][0] & TermSingle) ? t.Dummy() : field(2), field(3),
                        (flags[f][1] & TermSingle) ? t.Dummy() : field(4), flags[f][0], flags[f][1]);
                    law->formKind = kind;
                    laws.push_back({std::move(law), f, family(type)});
                }
    } while (std::next_permutation(order.begin(), order.end()));

    int same = 0;
    for (const Made& l : laws)
        for (const Made& o : laws) {
            if (l.flagPair != o.flagPair || l.family != o.family || !l.law->IsSameLaw(*o.law)) continue;
            ++same;
            if (l.law->MatchesOtherFieldSets()) continue;
            ASSERT_EQ(l.law->GetFieldSetKey(), o.law->GetFieldSetKey())
                << "type " << l.law->GetType() << " and " << o.law->GetType() << ", flags " << l.flagPair;
        }
    // The arrangements do reach laws of one relation in other places, not only each law itself.
    EXPECT_GT(same, static_cast<int>(laws.size()));
    // Fields the law names in other places make another key; a one-field term's second field none.
    auto a = Make(QrLawMultiMAA, 0, TermSingle);
    auto b = Make(QrLawMultiMAA, 0, 0);
    EXPECT_NE(a->GetFieldSetKey(), b->GetFieldSetKey());
    EXPECT_FALSE(a->MatchesOtherFieldSets());
}

TEST_F(MultiLawTest, FactoryMakesTheVariantsOnly) {
    for (uint16_t type = 86; type <= 113; ++type) {
        auto law = Make(type, 0, 0);
        ASSERT_TRUE(law) << type;
        EXPECT_EQ(law->GetType(), type);
        EXPECT_EQ(law->conditionField, -1);
        EXPECT_EQ(law->formKind, 1);
        EXPECT_EQ(law->IsEvaluable(), 1);
    }
    for (uint16_t type : {0, 33, 37, 47, 85, 114, 0xFFFF}) EXPECT_FALSE(Make(type, 0, 0)) << type;
}

TEST_F(MultiLawTest, DocumentPieceRoundTrips) {
    auto law = Make(QrLawMultiMDA, TermSingle | TermOnePlus, TermSingle);
    law->accLevel = 0.96;
    law->caseCount = 50;
    law->exceptions.serials = {7, 9};
    law->exceptions.exceptionCount = 2;
    const std::vector<uint8_t> bytes = qrtest::WritePiece(*law);
    // Type 99, then after the 18-byte head x2 (the Dummy field), x3, x4, the flags and three 32-bit words.
    ASSERT_EQ(bytes.size(), 18u + 10 + 12 + 4 + 4 + 8);
    EXPECT_EQ(bytes[0], 99);
    const std::vector<uint8_t> formula(bytes.begin() + 18, bytes.begin() + 40);
    EXPECT_EQ(formula, (std::vector<uint8_t>{0xFE, 0xFF, 3, 0,    0xFE, 0xFF, 3,    0,    1,    0,    1,
                                             0,    0,    0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    auto read = qrtest::ReadPiece(bytes, t.Lookup());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->GetType(), QrLawMultiMDA);
    auto& multi = static_cast<CQrMultiLaw&>(*read);
    EXPECT_EQ(multi.resultField, t[0]);
    EXPECT_EQ(multi.argumentField, t[1]);
    EXPECT_EQ(multi.GetSecondField(), t.Dummy());
    EXPECT_EQ(multi.GetThirdField(), t[3]);
    EXPECT_EQ(multi.GetFirstTermFlags(), TermSingle | TermOnePlus);
    EXPECT_EQ(multi.exceptions.serials, (std::vector<uint32_t>{7, 9}));
    EXPECT_EQ(qrtest::WritePiece(multi), bytes);

    // Version 18 holds no 32-bit words; a column beyond the field list is the Dummy field.
    std::vector<uint8_t> old(bytes.begin(), bytes.begin() + 28);
    old[20] = 40;  // x3 at column 40
    old.insert(old.end(), bytes.begin() + 40, bytes.end());
    read = qrtest::ReadPiece(old, t.Lookup(), 18);
    ASSERT_TRUE(read);
    EXPECT_EQ(static_cast<CQrMultiLaw&>(*read).GetThirdField(), t.Dummy());
    EXPECT_EQ(read->conditionField, -1);
    EXPECT_EQ(read->formKind, 1);
}

TEST_F(MultiLawTest, DamagedPieceIsRefused) {
    auto law = Make(QrLawMultiMAA, 0, 0);
    std::vector<uint8_t> bytes = qrtest::WritePiece(*law);
    // Without a Dummy field to stand for a column beyond the list, the piece cannot be read.
    const CQrLawFieldLookup noDummy = [this](int column) -> CQrField* { return t.GetFieldAt(column); };
    bytes[20] = 40;
    EXPECT_THROW(qrtest::ReadPiece(bytes, noDummy), CArchiveException);
    // A piece cut inside the formula part.
    bytes.resize(30);
    EXPECT_THROW(qrtest::ReadPiece(bytes, t.Lookup()), CArchiveException);
}

}  // namespace
