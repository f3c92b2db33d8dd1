// The formula container over generated tables read through the analysis context: planted formulas are
// found in their canonical variant and field order with the case count, accuracy level and deviating
// records that the record test gives; noise above the tolerance hides a relation; a table without
// relations gives no law.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/message_sink.h"
#include "laws/formula_container.h"
#include "laws/multi_law.h"
#include "laws/two_field_laws.h"
#include "model/field_hashed.h"
#include "tests/laws/formula_run_support.h"
#include "tests/laws/formula_search_test_support.h"
#include "tests/support/test_support.h"

namespace {

using qrtest::FieldIndex;
using Searched = qrtest::SearchedTable;
using qrtest::SearchTable;

std::vector<uint32_t> Serials(const std::vector<qrgen::Deviation>& deviations, const std::string& field) {
    std::vector<uint32_t> serials;
    for (const qrgen::Deviation& d : deviations)
        if (d.field == field) serials.push_back(d.record);
    return serials;
}

// Field-list indexes of a law: y, x1, x2, x3, x4 (-1 for an absent or Dummy position).
std::vector<int> LawFields(const CQrQuantityLaw& law) {
    std::vector<uint16_t> columns;
    law.GetFieldIndexes(columns);
    return std::vector<int>(columns.begin(), columns.end());
}

const CQrQuantityLaw* FindLaw(const CQrQuantityLawContainer& c, uint16_t type, std::vector<int> fields) {
    for (int i = 0; i < c.GetSize(); ++i) {
        const CQrQuantityLaw* law = c.GetFormulaLaw(i);
        if (law->GetType() == type && LawFields(*law) == fields) return law;
    }
    return nullptr;
}

std::string Describe(const CQrQuantityLawContainer& c) {
    std::string text;
    for (int i = 0; i < c.GetSize(); ++i) {
        const CQrQuantityLaw* law = c.GetFormulaLaw(i);
        text += std::to_string(law->GetType()) + "(";
        for (int f : LawFields(*law)) text += std::to_string(f) + " ";
        text += "cases " + std::to_string(law->caseCount) + ") ";
    }
    return text;
}

// The law's numbers as the record test gives them for `deviating` reported records out of N.
void ExpectCounts(const CQrQuantityLaw& law, uint32_t records, const std::vector<uint32_t>& deviating) {
    EXPECT_EQ(law.caseCount, records - deviating.size());
    EXPECT_NEAR(law.accLevel, 1.0 - static_cast<double>(deviating.size()) / records, 1e-12);
    EXPECT_EQ(law.GetExceptionCount(), deviating.size());
    EXPECT_EQ(law.exceptions.serials, deviating);
}

TEST(FormulaContainerSearch, PlantedFormulasAreFoundInTheirCanonicalForm) {
    qrgen::TableDescription spec;
    spec.seed = 11;
    spec.records = 1000;
    spec.errorRate = 0.004;
    spec.Add("x: number 1..1000 decimals 2").Add("y: number 2..50").Add("w: number 1..100");
    spec.Add("g: category p q").Add("sum = x + y").Add("prod = x * w").Add("quot = x / y");
    spec.Add("lin = 2 * x + 3");
    Searched s;
    SearchTable(spec, s);
    const CQr2InputResult& ctx = *s.context;
    const int x = FieldIndex(ctx, "x"), y = FieldIndex(ctx, "y"), w = FieldIndex(ctx, "w");
    const int sum = FieldIndex(ctx, "sum"), prod = FieldIndex(ctx, "prod"), quot = FieldIndex(ctx, "quot");
    const int lin = FieldIndex(ctx, "lin");
    ASSERT_GE(lin, 0);
    const CQrQuantityLawContainer& c = *s.container;
    SCOPED_TRACE(Describe(c));

    // sum = x + y: AAA on the positions in descending order (y, then x).
    const CQrQuantityLaw* added = FindLaw(c, QrLawMultiAAA, {sum, y, x});
    // prod = x * w: AMA with two one-field terms, the larger position first.
    const CQrQuantityLaw* product = FindLaw(c, QrLawMultiAMA, {prod, w, x});
    // quot = x / y is found as x = quot * y.
    const CQrQuantityLaw* quotient = FindLaw(c, QrLawMultiAMA, {x, quot, y});
    // lin = 2x + 3: an exact line through the sample rows, result the later field.
    const CQrQuantityLaw* line = FindLaw(c, QrLawLinear, {lin, x});
    ASSERT_NE(added, nullptr);
    ASSERT_NE(product, nullptr);
    ASSERT_NE(quotient, nullptr);
    ASSERT_NE(line, nullptr);
    ExpectCounts(*added, spec.records, Serials(s.deviations, "sum"));
    ExpectCounts(*product, spec.records, Serials(s.deviations, "prod"));
    ExpectCounts(*quotient, spec.records, Serials(s.deviations, "quot"));
    ExpectCounts(*line, spec.records, Serials(s.deviations, "lin"));
    const auto* linear = static_cast<const CQrLinearLaw*>(line);
    EXPECT_EQ(linear->slope, 2);
    EXPECT_EQ(linear->intercept, 3);
    EXPECT_EQ(linear->conditionField, -1);
    // Identities that follow from the planted ones hold on the same records and are kept too (sum = quot *
    // y + y, prod = w * (sum - y)); every law is exact but for planted deviations.
    for (int i = 0; i < c.GetSize(); ++i) EXPECT_GT(c.GetFormulaLaw(i)->accLevel, 0.98);
}

TEST(FormulaContainerSearch, ThreeFieldVariantsOfTheSampleSearch) {
    // Fields a, b, c, y as in a price table: y = a * b + c (MAA) and t = 2a + b (2MAA).
    qrgen::TableDescription spec;
    spec.seed = 5;
    spec.records = 400;
    spec.errorRate = 0.01;
    spec.Add("a: number 2..40").Add("b: number 3..90").Add("c: number 10..500");
    spec.Add("y = a * b + c").Add("t = 2 * a + b").Add("rate: number 5..25").Add("v = a * (1 + rate / 100)");
    Searched s;
    SearchTable(spec, s);
    const CQr2InputResult& ctx = *s.context;
    const int a = FieldIndex(ctx, "a"), b = FieldIndex(ctx, "b"), c = FieldIndex(ctx, "c");
    const int y = FieldIndex(ctx, "y"), t = FieldIndex(ctx, "t");
    SCOPED_TRACE(Describe(*s.container));
    const CQrQuantityLaw* maa = FindLaw(*s.container, QrLawMultiMAA, {y, a, b, c});
    const CQrQuantityLaw* twice = FindLaw(*s.container, QrLawMulti2MAA, {t, a, b});
    ASSERT_NE(maa, nullptr);
    ASSERT_NE(twice, nullptr);
    ExpectCounts(*maa, spec.records, Serials(s.deviations, "y"));
    ExpectCounts(*twice, spec.records, Serials(s.deviations, "t"));
    // v = a * (1 + rate / 100): a product whose first term is the one-plus-percent transform of rate.
    const int rate = FieldIndex(ctx, "rate"), v = FieldIndex(ctx, "v");
    const auto* surcharge =
        static_cast<const CQrMultiLaw*>(FindLaw(*s.container, QrLawMultiAMA, {v, rate, a}));
    ASSERT_NE(surcharge, nullptr);
    EXPECT_EQ(surcharge->GetFirstTermFlags(), TermSingle | TermOnePlus);
    EXPECT_EQ(surcharge->GetSecondTermFlags(), TermSingle);
    ExpectCounts(*surcharge, spec.records, Serials(s.deviations, "v"));
}

// A container whose law limit is 30: a step that adds 3 laws leaves the other sample rows to later steps.
class SmallLimitContainer : public CQrQuantityLawContainer {
public:
    using CQrQuantityLawContainer::CQrQuantityLawContainer;
    int GetLawLimit() const override { return 30; }
    int stepsWithSearch = 0;
    int SearchStep(int step) override {
        const bool searching = stepNumber == 1 || (qnTables.phase == 1 && searchContinues);
        stepsWithSearch += searching;
        return CQrQuantityLawContainer::SearchStep(step);
    }
};

TEST(FormulaContainerSearch, AStepThatAddsATenthOfTheLimitLeavesTheOtherRowsToLaterSteps) {
    qrgen::TableDescription spec;
    spec.seed = 31;
    spec.records = 300;
    spec.Add("a: number 2..40").Add("b: number 3..90").Add("c: number 10..500").Add("d: number 5..60");
    spec.Add("s = a + b").Add("p = c * d").Add("m = a * b + c").Add("r = d + c").Add("u = b * c");
    auto laws = [](const CQrQuantityLawContainer& c) {
        std::vector<std::pair<uint16_t, std::vector<int>>> list;
        for (int i = 0; i < c.GetSize(); ++i)
            list.push_back({c.GetFormulaLaw(i)->GetType(), LawFields(*c.GetFormulaLaw(i))});
        std::sort(list.begin(), list.end());
        return list;
    };
    Searched whole;
    SearchTable(spec, whole);
    ASSERT_GE(whole.container->GetSize(), 5);

    CQr2InputResult context;
    std::string error;
    ASSERT_TRUE(qrtest::ReadDescribedTable(spec, context, error)) << error;
    qrtest::FormulaRun run(context);
    SmallLimitContainer limited(&context, run.NumericCount());
    ASSERT_TRUE(run.Search(limited));
    EXPECT_GT(limited.stepsWithSearch, 1);
    EXPECT_EQ(limited.searchContinues, 0);
    EXPECT_EQ(laws(limited), laws(*whole.container))
        << Describe(limited) << " / " << Describe(*whole.container);
}

// A container that tests at most one candidate formula for each value of a sample row.
class SmallCandidateLimitContainer : public CQrQuantityLawContainer {
public:
    using CQrQuantityLawContainer::CQrQuantityLawContainer;
    uint64_t GetRowCandidateLimit() const override { return static_cast<uint64_t>(numericCount); }
};

TEST(FormulaContainerSearch, AValueMadeByTooManyCombinationsEndsTheThreeFieldSearchWithAMessage) {
    qrgen::TableDescription spec;
    spec.seed = 31;
    spec.records = 300;
    spec.Add("a: number 2..40").Add("b: number 3..90").Add("c: number 10..500").Add("d: number 5..60");
    spec.Add("s = a + b").Add("p = c * d").Add("m = a * b + c").Add("u = b * c");
    CQr2InputResult context;
    std::string error;
    ASSERT_TRUE(qrtest::ReadDescribedTable(spec, context, error)) << error;
    RecordingMessageSink sink;
    ScopedMessageSink scope(sink);
    qrtest::FormulaRun run(context);
    SmallCandidateLimitContainer limited(&context, run.NumericCount());
    ASSERT_TRUE(run.Search(limited));
    EXPECT_EQ(limited.searchContinues, 0);
    const std::vector<RecordedMessage> boxes = sink.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("stopped at sample record 1"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("more than 1 combinations of other fields"), std::string::npos) << boxes[0].text;
    for (int i = 0; i < limited.GetSize(); ++i)
        EXPECT_EQ(dynamic_cast<const CQrMultiLaw*>(limited.GetFormulaLaw(i)), nullptr)
            << "the first row's three-field laws are not taken: " << Describe(limited);

    // With the limit of a run the same table gives its three-field law and no message.
    RecordingMessageSink quiet;
    ScopedMessageSink quietScope(quiet);
    Searched whole;
    SearchTable(spec, whole);
    EXPECT_TRUE(quiet.Boxes().empty());
    EXPECT_NE(FindLaw(*whole.container, QrLawMultiMAA,
                      {FieldIndex(*whole.context, "m"), FieldIndex(*whole.context, "a"),
                       FieldIndex(*whole.context, "b"), FieldIndex(*whole.context, "c")}),
              nullptr)
        << Describe(*whole.container);
}

TEST(FormulaContainerSearch, APriceTableOfSixtyRecords) {
    // a = 2 + (i mod 7), b = 3 + (5i mod 11), c = 10 + (7i mod 13), y = a * b + c: one MAA law over all 60
    // records (the sample table keeps every sixth record: a window of 4 records, then one that closes it).
    std::string csv = "a,b,c,y\n";
    for (int i = 0; i < 60; ++i) {
        const int a = 2 + i % 7, b = 3 + 5 * i % 11, c = 10 + 7 * i % 13;
        csv += std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
               std::to_string(a * b + c) + "\n";
    }
    qrtest::ScratchDir dir;
    const std::string path = (dir / "price.csv").string();
    std::ofstream(path, std::ios::binary) << csv;
    CQr2InputResult context;
    std::string error;
    ASSERT_TRUE(qrtest::ReadGeneratedTable(path, context, error)) << error;
    qrtest::FormulaRun run(context);
    CQrQuantityLawContainer c(&context, run.NumericCount());
    ASSERT_TRUE(run.Search(c));
    SCOPED_TRACE(Describe(c));
    const CQrQuantityLaw* law = FindLaw(c, QrLawMultiMAA, {3, 0, 1, 2});
    ASSERT_NE(law, nullptr);
    EXPECT_EQ(law->accLevel, 1);
    EXPECT_EQ(law->caseCount, 60u);
    EXPECT_EQ(law->GetExceptionCount(), 0u);
}

TEST(FormulaContainerSearch, NoiseHidesAThreeFieldRelationButNotALineAndRandomTablesGiveNoLaw) {
    for (const bool noisy : {true, false}) {
        SCOPED_TRACE(noisy ? "noise" : "no relation");
        qrgen::TableDescription spec;
        spec.seed = 23;
        spec.records = 500;
        spec.Add("x: number 1..1000").Add("y: number 1..1000").Add("w: number 1..1000");
        if (noisy)
            spec.Add("z = x + y noise 0.01").Add("v = 3 * x + 2 noise 0.001");
        else
            spec.Add("z: number 1..2000").Add("v: number 5..3002");
        Searched s;
        SearchTable(spec, s);
        SCOPED_TRACE(Describe(*s.container));
        if (!noisy) {
            EXPECT_EQ(s.container->GetSize(), 0);
            continue;
        }
        // The three-field search needs the relation within the field's own tolerance: 1 % of noise hides
        // z = x + y. The line v = 3x + 2 holds within the record test's tolerance on every record: it is
        // found over all records, with its true coefficients.
        const CQr2InputResult& ctx = *s.context;
        const CQrQuantityLaw* line =
            FindLaw(*s.container, QrLawLinear, {FieldIndex(ctx, "v"), FieldIndex(ctx, "x")});
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->conditionField, -1);
        EXPECT_EQ(static_cast<const CQrLinearLaw*>(line)->slope, 3);
        EXPECT_EQ(static_cast<const CQrLinearLaw*>(line)->intercept, 2);
        EXPECT_EQ(line->accLevel, 1);
        EXPECT_EQ(line->caseCount, 500u);
        for (int i = 0; i < s.container->GetSize(); ++i) {
            const CQrQuantityLaw* law = s.container->GetFormulaLaw(i);
            EXPECT_TRUE(law == line || law->conditionField != -1);
            EXPECT_LT(law->GetType(), kQrFirstMultiLawType);
        }
    }
}

TEST(FormulaContainerSearch, AConditionalLineIsFoundByTheConditionFits) {
    qrgen::TableDescription spec;
    spec.seed = 9;
    spec.records = 600;
    spec.Add("g: category p*3 q*7").Add("x: number 1..500").Add("y = 3 * x + 1 if g = p");
    Searched s;
    SearchTable(spec, s);
    const CQr2InputResult& ctx = *s.context;
    const int g = FieldIndex(ctx, "g"), x = FieldIndex(ctx, "x"), y = FieldIndex(ctx, "y");
    const auto* field = dynamic_cast<const CQrQualityField*>(ctx.GetFieldAt(g));
    ASSERT_NE(field, nullptr);
    SCOPED_TRACE(Describe(*s.container));
    const CQrQuantityLaw* line = FindLaw(*s.container, QrLawLinear, {y, x});
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->conditionField, g);
    EXPECT_EQ(field->GetValueText(line->conditionValue), "p");
    const auto* linear = static_cast<const CQrLinearLaw*>(line);
    EXPECT_EQ(linear->slope, 3);
    EXPECT_EQ(linear->intercept, 1);
    EXPECT_EQ(line->accLevel, 1);
    EXPECT_EQ(line->caseCount, field->GetValueRecordCount(line->conditionValue));
}

}  // namespace

// The three-field search judges its candidates from the sample rows' numbers before it makes a law: that
// judgement must refuse exactly the laws that making the law and testing it on the sample rows refuses, or
// the search would lose laws (or keep others). Every law type with single, two-field and transformed terms,
// over fields with planted relations, many zeros and empty values.
TEST(FormulaContainerSearch, TheSampleJudgementRefusesExactlyTheLawsTheSampleTestRefuses) {
    qrgen::TableDescription spec;
    spec.seed = 5;
    spec.records = 400;
    spec.errorRate = 0.01;
    spec.Add("a: number 0..9").Add("b: number 1..5").Add("e: number 0..3 empty 0.3");
    spec.Add("p: number 1..40 decimals 2").Add("c = a + b").Add("d = a * b").Add("q = p * b + a");
    spec.Add("r = p / b");
    CQr2InputResult ctx;
    std::string error;
    ASSERT_TRUE(qrtest::ReadDescribedTable(spec, ctx, error)) << error;
    qrtest::FormulaRun run(ctx);
    CQrQuantityLawContainer container(&ctx, run.NumericCount());
    ASSERT_EQ(container.searchOff, 0);
    container.FindConstantLaws();
    ASSERT_TRUE(run.Pass(0, [&](const CQrRecordContext& r) { return container.AddRecord(r); }));
    ASSERT_NE(container.buildTable, nullptr);
    ASSERT_GT(container.buildTable->GetRowCount(), 8);
    container.PrepareSampleJudgement();

    std::vector<int> fields;
    for (const char* name : {"a", "b", "e", "p", "c", "d", "q", "r"}) fields.push_back(FieldIndex(ctx, name));
    const int words[] = {TermSingle, 0, TermOnePlus | TermSingle, TermOneMinus, TermOnePlus | TermNoPercent};
    std::mt19937 random(7);
    const auto pick = [&](bool orAbsent) {
        const size_t n = fields.size() + (orAbsent ? 1 : 0);
        const size_t i = random() % n;
        return i < fields.size() ? fields[i] : -1;
    };
    int kept = 0, refused = 0;
    // The planted relations, then random candidates of every type.
    std::vector<std::pair<uint16_t, CQrCombination>> candidates;
    const auto add = [&](uint16_t type, int y, int x1, int x2, int x3, int x4, int f1, int f2) {
        CQrCombination c;
        c.y = y;
        c.x1 = x1;
        c.x2 = x2;
        c.x3 = x3;
        c.x4 = x4;
        c.code1 = f1;
        c.code2 = f2;
        candidates.push_back({type, c});
    };
    const int a = fields[0], b = fields[1], p = fields[3], c = fields[4], d = fields[5], q = fields[6];
    const int r = fields[7];
    add(QrLawMultiAAA, c, a, -1, b, -1, TermSingle, TermSingle);
    add(QrLawMultiMMM, d, a, -1, b, -1, TermSingle, TermSingle);
    add(QrLawMultiMAA, q, p, b, a, -1, 0, TermSingle);
    add(QrLawMultiMDM, r, p, -1, b, -1, TermSingle, TermSingle);
    for (int i = 0; i < 6000; ++i) {
        const auto type = static_cast<uint16_t>(kQrFirstMultiLawType + i % (kQrLastMultiLawType - kQrFirstMultiLawType + 1));
        add(type, pick(false), pick(false), pick(true), pick(false), pick(true), words[random() % 5],
            words[random() % 5]);
    }
    for (const auto& [type, found] : candidates) {
        if (container.IsFieldUsed(found.y) == 2) continue;
        const auto fieldAt = [&](int f) {
            return f < 0 ? container.GetDummyField() : container.GetNumericField(f);
        };
        std::unique_ptr<CQrMultiLaw> law =
            CreateMultiLaw(type, container.GetNumericField(found.y), fieldAt(found.x1), fieldAt(found.x2),
                           fieldAt(found.x3), fieldAt(found.x4), found.code1, found.code2);
        ASSERT_NE(law, nullptr);
        const bool verified = container.VerifyOnSampleRows(*law);
        EXPECT_EQ(container.RefutedOnSampleRows(found, type, found.code1, found.code2), !verified)
            << "type " << type << " y " << found.y << " x " << found.x1 << " " << found.x2 << " " << found.x3
            << " " << found.x4 << " words " << found.code1 << " " << found.code2;
        ++(verified ? kept : refused);
    }
    // Both answers occur often enough for the comparison to mean something.
    EXPECT_GE(kept, 20);
    EXPECT_GE(refused, 1000);
}
