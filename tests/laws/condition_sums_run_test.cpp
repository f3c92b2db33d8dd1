// The condition fits inside a whole formula search: a table read through the analysis context and searched
// by the formula container's record passes and steps.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "laws/formula_container.h"
#include "laws/two_field_laws.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "tests/laws/formula_run_support.h"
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

}  // namespace
