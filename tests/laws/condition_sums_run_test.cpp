// The condition fits inside a whole formula search: a table read through the analysis context and searched
// by the formula container's record passes and steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "laws/formula_container.h"
#include "laws/two_field_laws.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "tests/laws/formula_run_support.h"
#include "tests/support/mixed_table.h"
#include "tests/support/test_support.h"

namespace {

// g, x, y over 400 records: y = 2x + 3 where g is "A", y = -x where g is "B" (40 % of the records each,
// below the accuracy level's share), unrelated where g is "C".
std::string TwoConditionalLinesCsv() {
    std::string csv = "g,x,y\n";
    for (int i = 0; i < 400; ++i) {
        const int x = 10 + (i * 7919) % 499;  // two digits at least: "-5" ending a line reads as text
        const int kind = i % 5;
        const char* g = kind < 2 ? "A" : kind < 4 ? "B" : "C";
        const int y = kind < 2 ? 2 * x + 3 : kind < 4 ? -x : (i * 104729) % 1000;
        csv += std::string(g) + "," + std::to_string(x) + "," + std::to_string(y) + "\n";
    }
    return csv;
}

TEST(ConditionFitsRun, EachConditionGetsExactlyItsOwnLine) {
    qrtest::ScratchDir dir;
    const std::string path = (dir / "lines.csv").string();
    std::ofstream(path) << TwoConditionalLinesCsv();
    CQr2InputResult context;
    std::string error;
    ASSERT_TRUE(qrtest::ReadGeneratedTable(path, context, error)) << error;
    qrtest::FormulaRun run(context);
    CQrQuantityLawContainer container(&context, run.NumericCount());
    ASSERT_TRUE(run.Search(container));

    const int g = qrtest::FieldIndex(context, "g");
    const CQrField* x = context.GetFieldAt(qrtest::FieldIndex(context, "x"));
    const CQrField* y = context.GetFieldAt(qrtest::FieldIndex(context, "y"));
    const auto* gField = dynamic_cast<const CQrQualityField*>(context.GetFieldAt(g));
    ASSERT_NE(gField, nullptr);
    std::map<std::string, const CQrLinearLaw*> byValue;
    for (int i = 0; i < container.GetSize(); ++i) {
        const CQrQuantityLaw* law = container.GetFormulaLaw(i);
        // No line holds over all records. Intervals of y that only "A" (or only "B") records reach give
        // the same lines under y's own conditions; the category's two conditions are looked at here.
        EXPECT_FALSE(law->conditionField == -1 && (law->resultField == y || law->argumentField == y));
        if (law->conditionField != g) continue;
        ASSERT_TRUE(law->resultField == y || law->argumentField == y) << "type " << law->GetType();
        ASSERT_EQ(law->GetType(), QrLawLinear);
        const std::string value = gField->GetValueText(law->conditionValue);
        EXPECT_TRUE(byValue.emplace(value, static_cast<const CQrLinearLaw*>(law)).second) << value;
    }
    ASSERT_EQ(byValue.size(), 2u);
    const CQrLinearLaw* a = byValue["A"];
    const CQrLinearLaw* b = byValue["B"];
    ASSERT_TRUE(a && b);
    for (const CQrLinearLaw* law : {a, b}) {
        EXPECT_EQ(law->resultField, y);
        EXPECT_EQ(law->argumentField, x);
        EXPECT_EQ(law->accLevel, 1.0);
        EXPECT_EQ(law->caseCount, 160u);
        EXPECT_EQ(law->GetExceptionCount(), 0u);
    }
    EXPECT_EQ(a->slope, 2);
    EXPECT_EQ(a->intercept, 3);
    EXPECT_EQ(b->slope, -1);
    EXPECT_EQ(b->intercept, 0);
}

// Whole searches over generated tables whose formula rules are known. A law goes when one value of its
// result field fits as many of its records, and a fitted law whose condition is an interval of its own
// result field is never kept; real lines, over all records or under a condition, stay.
class SaysNothingSearch : public ::testing::Test {
protected:
    // Reads the CSV text and runs the whole search on it.
    void Search(const std::string& csv) {
        const std::string path = (m_dir / "table.csv").string();
        std::ofstream(path) << csv;
        std::string error;
        ASSERT_TRUE(qrtest::ReadGeneratedTable(path, context, error)) << error;
        qrtest::FormulaRun run(context);
        container = std::make_unique<CQrQuantityLawContainer>(&context, run.NumericCount());
        ASSERT_TRUE(run.Search(*container));
    }
    // The generated table of the definitions as CSV text.
    static std::string Generate(uint64_t seed, uint32_t records, const std::vector<std::string>& definitions,
                                double errorRate = 0, std::vector<qrgen::Deviation>* deviations = nullptr) {
        qrgen::TableDescription spec;
        spec.seed = seed;
        spec.records = records;
        spec.errorRate = errorRate;
        for (const std::string& definition : definitions) spec.Add(definition);
        std::ostringstream csv;
        std::vector<qrgen::Deviation> planted = qrgen::GenerateTable(spec, csv);
        if (deviations) *deviations = std::move(planted);
        return csv.str();
    }
    const CQrField* Field(const std::string& name) const {
        return context.GetFieldAt(qrtest::FieldIndex(context, name));
    }
    // The laws of the container, described for the failure messages.
    std::vector<std::string> Laws(const std::function<bool(const CQrQuantityLaw&)>& which) const {
        std::vector<std::string> found;
        for (int i = 0; i < container->GetSize(); ++i) {
            const CQrQuantityLaw& law = *container->GetFormulaLaw(i);
            if (!which(law)) continue;
            const CQrField* condition =
                law.conditionField >= 0 ? context.GetFieldAt(law.conditionField) : nullptr;
            found.push_back("type " + std::to_string(law.GetType()) + " " + law.resultField->GetName() +
                            " <- " + law.argumentField->GetName() + " if " +
                            (condition ? condition->GetName() : "-") + " " +
                            std::to_string(law.conditionValue));
        }
        return found;
    }
    std::vector<std::string> LawsConditionedOnTheirResult() const {
        return Laws([&](const CQrQuantityLaw& law) {
            return law.conditionField >= 0 && context.GetFieldAt(law.conditionField) == law.resultField;
        });
    }

    qrtest::ScratchDir m_dir;
    CQr2InputResult context;
    std::unique_ptr<CQrQuantityLawContainer> container;
};

// An order number counting up from 20,000 over 2,000 records lies within 5 % of 21,000 everywhere, so any
// curve of a small field near that value "held" under a state or a price interval: no formula law may use
// the number.
TEST_F(SaysNothingSearch, SequentialKeyGetsNoFormula) {
    std::istringstream generated(Generate(21, 2000,
                                          {"state: category Arizona Texas Ohio Utah Maine Iowa Idaho Kansas",
                                           "qty: number 1..20", "price: number 5..500 decimals 2"}));
    std::string csv, line;
    for (int i = 0; std::getline(generated, line); ++i)
        csv += (i == 0 ? std::string("order_id") : std::to_string(19999 + i)) + "," + line + "\n";
    Search(csv);
    const CQrField* key = Field("order_id");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(
        Laws([&](const CQrQuantityLaw& law) { return law.resultField == key || law.argumentField == key; }),
        std::vector<std::string>{});
    EXPECT_EQ(LawsConditionedOnTheirResult(), std::vector<std::string>{});
}

// Two unrelated fields: under a narrow interval of y, any line in x stays within 5 % of y.
TEST_F(SaysNothingSearch, IntervalOfTheResultFieldGivesNoLaw) {
    Search(Generate(8, 1000, {"x: number 1..10 decimals 1", "y: number 50..150 decimals 2"}));
    EXPECT_EQ(LawsConditionedOnTheirResult(), std::vector<std::string>{});
    EXPECT_EQ(container->GetSize(), 0);
}

// Random fields, one of them within 5 % of 1,025 throughout: no formula holds.
TEST_F(SaysNothingSearch, RandomFieldsGetNoFormula) {
    Search(Generate(3, 2000,
                    {"a: number 1..100", "b: number 10..20 decimals 1", "c: number 500..600",
                     "g: category p q r s", "d: number 1000..1050 decimals 2"}));
    EXPECT_EQ(Laws([](const CQrQuantityLaw&) { return true; }), std::vector<std::string>{});
}

// A line under a condition and a line over all records, each with planted errors, are kept with the planted
// errors as their deviations.
TEST_F(SaysNothingSearch, RealLinesStay) {
    std::vector<qrgen::Deviation> planted;
    Search(Generate(
        5, 1000,
        {"x: number 1..100", "g: category p q", "y = 2 * x + 3 if g = p", "z: number 1..50", "w = z * 3 + 7"},
        0.005, &planted));
    const CQrField* g = Field("g");
    ASSERT_EQ(container->GetSize(), 2)
        << ::testing::PrintToString(Laws([](const CQrQuantityLaw&) { return true; }));
    for (int i = 0; i < container->GetSize(); ++i) {
        const auto* law = dynamic_cast<const CQrLinearLaw*>(container->GetFormulaLaw(i));
        ASSERT_NE(law, nullptr);
        const bool conditional = law->resultField == Field("y");
        EXPECT_EQ(law->conditionField, conditional ? qrtest::FieldIndex(context, "g") : -1);
        EXPECT_EQ(law->argumentField, Field(conditional ? "x" : "z"));
        EXPECT_EQ(law->resultField, Field(conditional ? "y" : "w"));
        std::vector<uint32_t> expected;
        for (const qrgen::Deviation& d : planted)
            if (d.field == (conditional ? "y" : "w")) expected.push_back(d.record);
        EXPECT_EQ(law->exceptions.serials, expected);
        EXPECT_EQ(law->slope, conditional ? 2 : 3);
        // The line under the condition is fitted again over the records it fits: planted errors do not
        // move its intercept.
        EXPECT_EQ(law->intercept, conditional ? 3 : 7);
        EXPECT_GE(law->accLevel, 0.95);
        if (conditional) {
            const auto* gField = dynamic_cast<const CQrQualityField*>(g);
            ASSERT_NE(gField, nullptr);
            EXPECT_EQ(gField->GetValueText(law->conditionValue), "p");
        }
    }
}

// A field that is an argument of one formula over all records (f2 = x1 + x4) may follow another formula
// among the records of a condition (f4 = 3 * x4 - 7 where c1 is a): the laws found first leave only the
// pairs they relate out of the conditional search, not their fields. Categories, other formulas and a
// misspelled field around it, 10,000 and 20,000 records, 1 % planted errors in each relation.
class ConditionalLineSizes : public SaysNothingSearch,
                             public ::testing::WithParamInterface<std::pair<uint64_t, uint32_t>> {};

TEST_P(ConditionalLineSizes, ConditionalLineOnAnArgumentOfAnotherFormula) {
    const auto [seed, records] = GetParam();
    std::vector<qrgen::Deviation> planted;
    Search(Generate(seed, records, qrtest::MixedTableDefinitions(), 0.01, &planted));
    const int c1 = qrtest::FieldIndex(context, "c1");
    const auto* c1Field = dynamic_cast<const CQrQualityField*>(context.GetFieldAt(c1));
    ASSERT_NE(c1Field, nullptr);
    const std::vector<std::string> all = Laws([](const CQrQuantityLaw&) { return true; });
    const CQrLinearLaw* found = nullptr;
    for (int i = 0; i < container->GetSize(); ++i) {
        const CQrQuantityLaw& law = *container->GetFormulaLaw(i);
        if (law.resultField != Field("f4") && law.argumentField != Field("f4")) continue;
        ASSERT_EQ(found, nullptr) << ::testing::PrintToString(all);
        found = dynamic_cast<const CQrLinearLaw*>(&law);
        ASSERT_NE(found, nullptr) << ::testing::PrintToString(all);
    }
    ASSERT_NE(found, nullptr) << ::testing::PrintToString(all);
    EXPECT_EQ(found->conditionField, c1);
    EXPECT_EQ(c1Field->GetValueText(found->conditionValue), "a");
    EXPECT_EQ(found->resultField, Field("f4"));
    EXPECT_EQ(found->argumentField, Field("x4"));
    EXPECT_EQ(found->slope, 3);
    // Fitted over the condition's records without the deviating ones: the planted constant.
    EXPECT_NEAR(found->intercept, -7, 0.05);
    EXPECT_GE(found->accLevel, 0.95);
    std::set<uint32_t> plantedOnF4;
    for (const qrgen::Deviation& d : planted)
        if (d.field == "f4") plantedOnF4.insert(d.record);
    size_t caught = 0;
    for (const uint32_t serial : found->exceptions.serials) {
        // A record that keeps the planted formula is never listed.
        EXPECT_TRUE(plantedOnF4.count(serial)) << "record " << serial;
        caught += plantedOnF4.count(serial);
    }
    EXPECT_GE(caught * 10, plantedOnF4.size() * 9) << caught << " of " << plantedOnF4.size();
    // The pairs the formulas over all records relate get no law under a condition: f2 and x1, f2 and x4,
    // x1 and x4 (a line between them under an interval of f2), f1 and x1.
    EXPECT_EQ(Laws([&](const CQrQuantityLaw& law) {
                  if (law.conditionField < 0) return false;
                  const std::set<std::string> pair{law.resultField->GetName(), law.argumentField->GetName()};
                  for (const char* tied : {"f1", "f2", "x1", "x4"})
                      if (pair.count(tied) && pair != std::set<std::string>{"f4", "x4"}) return true;
                  return false;
              }),
              std::vector<std::string>{});
}

// Seeds and record counts.
INSTANTIATE_TEST_SUITE_P(
    SeedsAndSizes, ConditionalLineSizes,
    ::testing::Values(std::pair<uint64_t, uint32_t>{7, 10000}, std::pair<uint64_t, uint32_t>{11, 10000},
                      std::pair<uint64_t, uint32_t>{23, 10000}, std::pair<uint64_t, uint32_t>{7, 20000},
                      std::pair<uint64_t, uint32_t>{11, 20000}, std::pair<uint64_t, uint32_t>{23, 20000}));

// 300 records: y = 2x + 5 where g is "p", unrelated where g is "q"; six records of "p" carry y 400 too
// high. Least squares over all records of "p" puts the line's constant about 20 too high; fitted again over
// the records it fits, the line is the planted one and lists exactly the six.
TEST_F(SaysNothingSearch, ConditionalLineOffByAConstantIsFittedAgain) {
    std::string csv = "g,x,y\n";
    std::vector<uint32_t> wrong;
    for (int i = 0; i < 300; ++i) {
        const int x = 100 + (i * 7919) % 900;
        const bool p = i % 3 != 2;
        int y = p ? 2 * x + 5 : 10 + (i * 104729) % 2000;
        if (p && i % 37 == 1) {
            y += 400;
            wrong.push_back(static_cast<uint32_t>(i + 1));
        }
        csv += std::string(p ? "p" : "q") + "," + std::to_string(x) + "," + std::to_string(y) + "\n";
    }
    Search(csv);
    const CQrLinearLaw* line = nullptr;
    for (int i = 0; i < container->GetSize(); ++i)
        if (const auto* law = dynamic_cast<const CQrLinearLaw*>(container->GetFormulaLaw(i));
            law && law->conditionField == qrtest::FieldIndex(context, "g") && law->resultField == Field("y"))
            line = law;
    ASSERT_NE(line, nullptr) << ::testing::PrintToString(Laws([](const CQrQuantityLaw&) { return true; }));
    EXPECT_EQ(line->slope, 2);
    EXPECT_EQ(line->intercept, 5);
    EXPECT_EQ(line->exceptions.serials, wrong);
}

// The formulas under conditions a whole search finds in a table, as "y <- x if g = value: slope, intercept".
std::set<std::string> ConditionalFormulas(const std::string& csv, const std::filesystem::path& dir) {
    const std::string path = (dir / "ordered.csv").string();
    std::ofstream(path) << csv;
    CQr2InputResult context;
    std::string error;
    std::set<std::string> found;
    if (!qrtest::ReadGeneratedTable(path, context, error)) return {"unread: " + error};
    qrtest::FormulaRun run(context);
    CQrQuantityLawContainer container(&context, run.NumericCount());
    if (!run.Search(container)) return {"search failed"};
    for (int i = 0; i < container.GetSize(); ++i) {
        const auto* law = dynamic_cast<const CQrLinearLaw*>(container.GetFormulaLaw(i));
        if (law == nullptr || law->conditionField < 0) continue;
        const CQrField* condition = context.GetFieldAt(law->conditionField);
        const auto* category = dynamic_cast<const CQrQualityField*>(condition);
        found.insert(law->resultField->GetName() + " <- " + law->argumentField->GetName() + " if " +
                     condition->GetName() + " = " +
                     (category ? category->GetValueText(law->conditionValue)
                               : "interval " + std::to_string(law->conditionValue)) +
                     ": " + std::to_string(law->slope) + ", " + std::to_string(law->intercept));
    }
    return found;
}

// 200 records of 90 fields of digits 0..9, four numbers and two categories with a line under a value of
// each: the laws the conditional search may offer run out among the digits' intervals, yet the formulas
// under the categories are found, the same ones whether the digits come first or last.
TEST(ConditionFitsRun, TheSameFormulasWhateverTheColumnOrder) {
    qrgen::TableDescription spec;
    spec.seed = 7;
    spec.records = 200;
    for (int i = 1; i <= 90; ++i) spec.Add("d" + std::to_string(i) + ": number 0..9");
    for (int i = 1; i <= 4; ++i) spec.Add("z" + std::to_string(i) + ": number 1..1000");
    spec.Add("c1: category a b").Add("c2: category p q r");
    spec.Add("y1 = 2 * z1 + 3 if c1 = a").Add("y2 = 3 * z2 - 7 if c2 = p");
    spec.Add("y3 = 4 * z3 + 10 if c1 = b").Add("y4 = 5 * z4 if c2 = q");
    std::ostringstream generated;
    qrgen::GenerateTable(spec, generated);
    // The same table with the digits moved behind the other columns.
    std::istringstream lines(generated.str());
    std::string line, moved;
    while (std::getline(lines, line)) {
        size_t cut = 0;
        for (int k = 0; k < 90; ++k) cut = line.find(',', cut) + 1;
        moved += line.substr(cut) + "," + line.substr(0, cut - 1) + "\n";
    }
    qrtest::ScratchDir dir;
    const std::set<std::string> digitsFirst = ConditionalFormulas(generated.str(), dir.path());
    const std::set<std::string> digitsLast = ConditionalFormulas(moved, dir.path());
    EXPECT_EQ(digitsFirst, digitsLast);
    for (const char* planted :
         {"y1 <- z1 if c1 = a: 2.000000, 3.000000", "y2 <- z2 if c2 = p: 3.000000, -7.000000",
          "y3 <- z3 if c1 = b: 4.000000, 10.000000", "y4 <- z4 if c2 = q: 5.000000, 0.000000"})
        EXPECT_TRUE(digitsFirst.count(planted)) << planted << "\n" << ::testing::PrintToString(digitsFirst);
}

}  // namespace
