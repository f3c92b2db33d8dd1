// Two-field laws that hold within the record test's tolerance but not exactly: values rounded to their own
// decimals (amounts in cents, a rate written to 4 decimals), a little noise, a few wrong records. Each is
// found once over all records with the least-squares coefficients over the records it fits (rounded as the
// report rounds) and exactly the planted records as its deviations, and the condition fits add no copies
// of it; independent random columns give no law at all.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "laws/formula_container.h"
#include "laws/formula_near_lines.h"
#include "laws/formula_sample.h"
#include "laws/two_field_laws.h"
#include "model/field_quantity.h"
#include "tests/laws/formula_search_test_support.h"

namespace {

using Searched = qrtest::SearchedTable;
using qrtest::SearchTable;

std::string Describe(const CQrQuantityLawContainer& c) {
    std::string text;
    for (int i = 0; i < c.GetSize(); ++i) {
        const CQrQuantityLaw* law = c.GetFormulaLaw(i);
        text += "[type " + std::to_string(law->GetType()) + " y " +
                std::to_string(law->resultField->GetFieldNumber()) + " x " +
                std::to_string(law->argumentField->GetFieldNumber()) + " if " +
                std::to_string(law->conditionField) + " acc " + std::to_string(law->accLevel);
        if (law->GetType() == QrLawLinear) {
            const auto* line = static_cast<const CQrLinearLaw*>(law);
            text += " " + std::to_string(line->slope) + " * x + " + std::to_string(line->intercept);
        } else if (law->GetType() == QrLawHyperb) {
            text += " " + std::to_string(static_cast<const CQrHyperbLaw*>(law)->factor) + " / x";
        }
        text += "] ";
    }
    return text;
}

std::vector<uint32_t> Serials(const std::vector<qrgen::Deviation>& deviations) {
    std::vector<uint32_t> serials;
    for (const qrgen::Deviation& d : deviations) serials.push_back(d.record);
    return serials;
}

struct NearCase {
    const char* name;
    uint64_t seed;
    uint32_t records;
    double errorRate;
    std::vector<std::string> lines;  // x, then y = f(x)
    uint16_t type;
    double first, second;  // slope and intercept, or the factor
};

TEST(FormulaNearSearch, ALawWithinTheToleranceIsFoundOverAllRecordsWithItsWrongRecordsAsDeviations) {
    const std::vector<NearCase> cases = {
        {"rate to 4 decimals, 200 records",
         5,
         200,
         0.01,
         {"x: number 5..500 decimals 4", "y = 1.17 * x decimals 4"},
         QrLawLinear,
         1.17,
         0},
        {"rate to 4 decimals, 50 records",
         6,
         50,
         0.02,
         {"x: number 5..500 decimals 4", "y = 1.17 * x decimals 4"},
         QrLawLinear,
         1.17,
         0},
        {"amounts in cents",
         7,
         2000,
         0,
         {"net: number 1..1000 decimals 2", "total = 1.17 * net decimals 2"},
         QrLawLinear,
         1.17,
         0},
        {"noisy line",
         8,
         1000,
         0.002,
         {"x: number 50..150 decimals 3", "y = 2 * x + 3 noise 0.00005"},
         QrLawLinear,
         2,
         3},
        {"falling line over negative values",
         9,
         600,
         0.005,
         {"x: number -200..-5 decimals 3", "y = -0.8317 * x - 300.25 decimals 4"},
         QrLawLinear,
         -0.8317,
         -300.25},
        {"noisy hyperbola",
         10,
         800,
         0.005,
         {"x: number 2..50 decimals 3", "y = 1000 / x noise 0.0005 decimals 3"},
         QrLawHyperb,
         1000,
         0},
    };
    for (const NearCase& c : cases) {
        SCOPED_TRACE(c.name);
        qrgen::TableDescription spec;
        spec.seed = c.seed;
        spec.records = c.records;
        spec.errorRate = c.errorRate;
        for (const std::string& line : c.lines) spec.Add(line);
        Searched s;
        SearchTable(spec, s);
        if (HasFatalFailure()) return;
        if (c.errorRate > 0) {
            EXPECT_FALSE(s.deviations.empty()) << "the seed plants no wrong record";
        }
        SCOPED_TRACE(Describe(*s.container));
        // One law, over all records: no conditional copies beside it.
        ASSERT_EQ(s.container->GetSize(), 1);
        const CQrQuantityLaw* law = s.container->GetFormulaLaw(0);
        EXPECT_EQ(law->GetType(), c.type);
        EXPECT_EQ(law->conditionField, -1);
        EXPECT_EQ(law->resultField->GetFieldNumber(), 1);
        EXPECT_EQ(law->argumentField->GetFieldNumber(), 0);
        if (c.type == QrLawLinear) {
            const auto* line = static_cast<const CQrLinearLaw*>(law);
            EXPECT_EQ(line->slope, c.first);
            EXPECT_EQ(line->intercept, c.second);
        } else {
            EXPECT_EQ(static_cast<const CQrHyperbLaw*>(law)->factor, c.first);
        }
        EXPECT_EQ(law->exceptions.serials, Serials(s.deviations));
        EXPECT_EQ(law->GetExceptionCount(), s.deviations.size());
        EXPECT_EQ(law->caseCount, c.records - s.deviations.size());
        EXPECT_NEAR(law->accLevel, 1.0 - static_cast<double>(s.deviations.size()) / c.records, 1e-12);
    }
}

TEST(FormulaNearSearch, IndependentRandomColumnsGiveNoFormulaLawOverAllRecords) {
    // Wide and narrow spreads (a column within a few per cent of its mean fits almost any flat line within
    // the tolerance), both signs, integers and decimals.
    for (const uint64_t seed : {31u, 32u, 33u}) {
        for (const uint32_t records : {60u, 500u, 3000u}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(records) + " records");
            qrgen::TableDescription spec;
            spec.seed = seed;
            spec.records = records;
            spec.Add("a: number 1..1000 decimals 2")
                .Add("b: number 50..60 decimals 3")
                .Add("c: number 1000..1040 decimals 1")
                .Add("d: number -500..-20 decimals 2")
                .Add("e: number 1..40")
                .Add("f: number 0.5..2 decimals 4")
                .Add("g: number 200..230 decimals 2");
            Searched s;
            SearchTable(spec, s);
            if (HasFatalFailure()) return;
            // No law over all records. (The condition fits may still fit curves inside narrow intervals of
            // a field; what those hold is not the matter here.)
            for (int i = 0; i < s.container->GetSize(); ++i)
                EXPECT_NE(s.container->GetFormulaLaw(i)->conditionField, -1) << Describe(*s.container);
        }
    }
}

// The near search on hand-made sample rows: what it accepts and what it passes over.
TEST(FormulaNearSearch, SampleRowsOfARoundedLineButNotOfAScatteredBand) {
    auto table = [](const std::vector<std::pair<double, double>>& rows) {
        auto t = std::make_unique<CQrBuildTable>(2, 1000);
        t->coverageTarget = 10;  // never reached: every row is kept
        for (const auto& [x, y] : rows) {
            const double numbers[2] = {x, y};
            const uint8_t codes[2] = {kQrSampleValue | kQrSampleNotOne, kQrSampleValue | kQrSampleNotOne};
            t->AddRow(numbers, 2, codes);
            t->openRow = -1;  // no later record replaces the row
        }
        return t;
    };
    CQrSearchField x, y;
    x.position = 0;
    y.position = 1;
    x.mark = y.mark = 1;
    const CQrNearFitLimits limits;
    // y = 2.5 x - 7 written to one decimal, one row wrong.
    std::vector<std::pair<double, double>> rounded;
    for (int i = 0; i < 15; ++i) {
        const double v = 10 + 13.37 * i;
        rounded.push_back({v, std::round((2.5 * v - 7) * 10) / 10});
    }
    rounded[6].second *= 3;
    CQrSampleLine line;
    ASSERT_TRUE(QrFindNearSampleLine(*table(rounded), x, y, 0, 1, 7, limits, line));
    EXPECT_TRUE(line.approximate);
    EXPECT_FALSE(line.hyperbola);
    EXPECT_NEAR(line.slope, 2.5, 1e-3);
    EXPECT_NEAR(line.intercept, -7, 0.1);
    // Rows that lie anywhere within the tolerance band of a line are no law.
    std::vector<std::pair<double, double>> band;
    for (int i = 0; i < 15; ++i) {
        const double v = 100 + 20 * i;
        band.push_back({v, (v + 50) * (i % 3 == 0 ? 1.045 : i % 3 == 1 ? 0.955 : 1.0)});
    }
    EXPECT_FALSE(QrFindNearSampleLine(*table(band), x, y, 0, 1, 7, limits, line));
    // A field with a constant law is left to it.
    y.mark = 2;
    EXPECT_FALSE(QrFindNearSampleLine(*table(rounded), x, y, 0, 1, 7, limits, line));
}

TEST(FormulaNearSearch, TheRefitSumsGiveTheLeastSquaresCoefficients) {
    CQrNearLawRefit line(false);
    double slope = 0, intercept = 0;
    EXPECT_FALSE(line.SolveLine(slope, intercept));
    line.Add(100000, 300003);
    EXPECT_FALSE(line.SolveLine(slope, intercept));  // one record fixes no line
    line.Add(100001, 300006);
    line.Add(100002, 300009);
    ASSERT_TRUE(line.SolveLine(slope, intercept));
    EXPECT_NEAR(slope, 3, 1e-9);
    EXPECT_NEAR(intercept, 3, 1e-4);
    CQrNearLawRefit flat(false);
    flat.Add(5, 1);
    flat.Add(5, 2);
    EXPECT_FALSE(flat.SolveLine(slope, intercept));  // all x equal

    CQrNearLawRefit curve(true);
    double factor = 0;
    curve.Add(2, 50);
    curve.Add(4, 25);
    curve.Add(0, 7);  // no x: not summed
    ASSERT_TRUE(curve.SolveHyperbola(factor));
    EXPECT_NEAR(factor, 100, 1e-9);
    EXPECT_EQ(curve.GetCount(), 2u);
}

// The rounding of a refitted coefficient is bounded by how far it moves a prediction: a line's slope moves
// most at its largest |x|, a hyperbola's factor at its smallest. Each case would round to the report's
// decimals if the other end of x were read.
TEST(FormulaNearSearch, TheRefitRoundingReadsTheFarEndOfX) {
    CQrNearLawRefit line(false);
    line.Add(1, 1.004);
    line.Add(1000, 1004);
    double slope = 0, intercept = 0;
    ASSERT_TRUE(line.RoundedLine(2, 0.05, slope, intercept));
    EXPECT_NEAR(slope, 1.004, 1e-12);
    EXPECT_NEAR(intercept, 0, 1e-9);

    CQrNearLawRefit curve(true);
    curve.Add(1000, 100.04 / 1000);
    curve.Add(0.01, 100.04 / 0.01);
    double factor = 0;
    ASSERT_TRUE(curve.RoundedHyperbola(1, 0.05, factor));
    EXPECT_NEAR(factor, 100.04, 1e-9);
}

}  // namespace
