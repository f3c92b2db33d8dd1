#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/message_sink.h"
#include "common/progress.h"
#include "input/input_result.h"
#include "laws/condition_sums.h"
#include "laws/law_container.h"
#include "laws/two_field_laws.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "tests/model/field_test_util.h"
#include "tests/support/fake_context.h"

namespace {

// The field list of a small table, with the formula rule kinds on.
struct TableContext : qrtest::FakeFieldContext {
    TableContext() {
        maxConditions = 2;
        probability = 0.95;
        minCases = 3;
        kinds.linear = kinds.parabola = true;
    }
};

// A table read through the real fields: categorical columns (text) and numeric columns (numbers, "" for
// an empty value), with every record's numbers, value codes and interval codes by store position.
class Table {
public:
    void AddCategorical(const std::string& name, const std::vector<std::string>& values) {
        auto field = std::make_unique<CQrQualityHashedField>(name, Count(), QrOriginText, 0, 1, 1);
        Read(std::move(field), values, true);
    }
    void AddNumeric(const std::string& name, const std::vector<double>& values, int emptyAsValue = 0) {
        std::vector<std::string> texts;
        for (const double v : values) texts.push_back(std::isnan(v) ? std::string() : Text(v));
        auto field =
            std::make_unique<CQrQuantityField>(name, Count(), QrOriginNumberOrDate, emptyAsValue, 1, 1, 1);
        Read(std::move(field), texts, false);
    }

    // Numbers the fields (categorical and numeric each from 0) and builds their conditions.
    void Finish() {
        int codes = 0, numbers = 0;
        for (auto& f : m_fields) f->SetStorePosition((f->GetKind() & 1) ? codes++ : numbers++);
        for (auto& f : m_fields) f->PrepareAnalysis(context);
        context.records = static_cast<uint32_t>(m_columnCodes.front().size());
        numericCount = numbers;
        rowNumbers.assign(context.records, {});
        rowCodes.assign(context.records, {});
        rowIntervals.assign(context.records, {});
        for (size_t f = 0; f < m_fields.size(); ++f) {
            for (uint32_t r = 0; r < context.records; ++r) {
                if (m_fields[f]->GetKind() & 1) {
                    rowCodes[r].push_back(m_columnCodes[f][r]);
                } else {
                    rowIntervals[r].push_back(m_columnCodes[f][r]);
                    rowNumbers[r].push_back(m_columnNumbers[f][r]);
                }
            }
        }
    }

    CQrRecordContext Record(uint32_t r) const {
        CQrRecordContext record;
        record.numbers = rowNumbers[r].data();
        record.valueCodes = rowCodes[r].data();
        record.intervalCodes = rowIntervals[r].data();
        record.recordIndex = r;
        record.recordCount = context.records;
        record.exceptionAllowance = context.records;
        record.context = &context;
        return record;
    }
    CQrField& Field(int i) { return *m_fields[static_cast<size_t>(i)]; }
    int Code(int field, const std::string& text) {
        int code = 0;
        dynamic_cast<CQrQualityField&>(Field(field)).LookupValueCode(text, code);
        return code;
    }

    TableContext context;
    int numericCount = 0;
    std::vector<std::vector<double>> rowNumbers;
    std::vector<std::vector<uint16_t>> rowCodes;
    std::vector<std::vector<uint16_t>> rowIntervals;

private:
    int Count() const { return static_cast<int>(m_fields.size()); }
    static std::string Text(double v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.10g", v);
        return buffer;
    }
    void Read(std::unique_ptr<CQrField> field, const std::vector<std::string>& texts, bool categorical) {
        fieldtest::FakeContext reading;
        reading.minCases = 3;
        m_columnCodes.push_back(fieldtest::ReadColumn(*field, reading, texts));
        std::vector<double> numbers;
        for (const std::string& t : texts) numbers.push_back(categorical || t.empty() ? 0.0 : std::stod(t));
        m_columnNumbers.push_back(numbers);
        field->SetDisplayName(field->GetName());
        context.fields.push_back(field.get());
        m_fields.push_back(std::move(field));
    }

    std::vector<std::unique_ptr<CQrField>> m_fields;
    std::vector<std::vector<uint16_t>> m_columnCodes;
    std::vector<std::vector<double>> m_columnNumbers;
};

// The formula container's law list.
class FormulaLaws : public CQrLawContainer {
public:
    explicit FormulaLaws(CQrInputResult* context = nullptr) : CQrLawContainer(context) {}
    int AddRecord(const CQrRecordContext&) override { return 1; }
    int SearchStep(int) override { return 1; }
    int PrintFieldStatistics(CQrPrintInfo&) override { return 1; }
};

// The formula container as the fits see it: every numeric field searched, the fitted formulas collected.
class RecordingHost : public CQrConditionFitHost {
public:
    explicit RecordingHost(Table& table) : m_table(table) {
        for (int f = 0; f < table.context.GetFieldCount(); ++f) {
            const CQrField& field = *table.context.GetFieldAt(f);
            positions.push_back((field.GetKind() & 1) ? -1 : field.GetStorePosition());
            marks.push_back((field.GetKind() & 1) ? 0 : 1);
        }
    }

    const CQrConditionContext& GetContext() const override { return m_table.context; }
    bool IsNotCancelled() override { return --callsBeforeCancel != 0; }
    int GetNumericCount() const override { return numericCount >= 0 ? numericCount : m_table.numericCount; }
    int GetNumericPosition(int field) const override { return positions[static_cast<size_t>(field)]; }
    int IsFieldUsed(int field) const override { return marks[static_cast<size_t>(field)]; }
    int GetCoefficientDigits() const override { return 2; }
    double GetAccuracyLevel() const override { return accuracy; }
    double GetTolerance() const override { return 0.05; }
    bool IsGoodSampleFit(uint32_t n, uint32_t m, double s) const override {
        if (n < 5) return true;
        return s / n - std::log(static_cast<double>(m)) * (1 - accuracy) / std::log(static_cast<double>(n)) <=
               1e-7;
    }
    int AddFittedLaw(std::unique_ptr<CQrQuantityLaw> law, int conditionField, int conditionValue) override {
        offered.emplace_back(conditionField, conditionValue);
        law->SetCondition(conditionField, conditionValue);
        for (int i = 0; i < laws.GetSize(); ++i)
            if (law->IsSameLaw(*static_cast<CQrQuantityLaw*>(laws.GetLaw(i)))) return 1;
        return laws.AddLaw(std::move(law)) > 0 ? 1 : 0;
    }
    CQrLawContainer& GetLawContainer() override { return laws; }
    uint64_t GetConditionLawLimit() const override { return lawLimit; }
    uint64_t GetConditionLawBudget() const override { return lawBudget; }

    // One batch after another: build, one record pass, fit; until no condition is left.
    void RunAllBatches() {
        for (int guard = 0; guard < 1000; ++guard) {
            ASSERT_EQ(tables.BuildConditionTables(*this), 1);
            if (tables.GetSetCount() == 0) return;
            for (uint32_t r = 0; r < m_table.context.records; ++r)
                ASSERT_EQ(tables.AddRecord(m_table.Record(r), *this), 1);
            ASSERT_EQ(tables.FitConditionTables(*this), 1);
            for (uint32_t r = 0; r < m_table.context.records; ++r)
                ASSERT_EQ(tables.TestNewLaws(m_table.Record(r), laws), 1);
            ASSERT_EQ(tables.EndPassNewLaws(laws, 2), 1);
            tables.firstNewLaw = laws.GetSize();
        }
        FAIL() << "the batches never end";
    }
    // The laws kept under a condition on the field.
    std::vector<const CQrQuantityLaw*> KeptUnder(int field) const {
        std::vector<const CQrQuantityLaw*> out;
        for (int i = 0; i < laws.GetSize(); ++i) {
            const auto* law = static_cast<const CQrQuantityLaw*>(laws.GetLaw(i));
            if (law->conditionField == field) out.push_back(law);
        }
        return out;
    }

    std::vector<int> positions;
    std::vector<int> marks;
    double accuracy = 0.95;
    int numericCount = -1;
    long callsBeforeCancel = -1;
    uint64_t lawLimit = kQrConditionLawLimit;
    uint64_t lawBudget = kQrConditionLawBudget;
    std::vector<std::pair<int, int>> offered;  // the condition of every fitted law offered, in order
    CQrFieldsQnTables tables;
    FormulaLaws laws;

private:
    Table& m_table;
};

// A categorical field g followed by numeric fields.
Table ConditionalTable(const std::vector<std::string>& g,
                       const std::vector<std::pair<std::string, std::vector<double>>>& numeric) {
    Table table;
    table.AddCategorical("g", g);
    for (const auto& [name, values] : numeric) table.AddNumeric(name, values);
    table.Finish();
    return table;
}

// g (categorical) then x then y: y = 2x + 3 where g is "A", y = -x where g is "B", unrelated where "C"
// (35 %, 35 % and 30 % of 300 records).
Table TwoConditionalLines() {
    std::vector<std::string> g;
    std::vector<double> x, y;
    for (int i = 0; i < 300; ++i) {
        const double xi = 1 + (i * 37 % 97) * 0.5;
        const int kind = i % 20;
        x.push_back(xi);
        if (kind < 7) {
            g.push_back("A");
            y.push_back(2 * xi + 3);
        } else if (kind < 14) {
            g.push_back("B");
            y.push_back(-xi);
        } else {
            g.push_back("C");
            y.push_back(1 + (i * 53 % 89));
        }
    }
    Table table = ConditionalTable(g, {{"x", x}, {"y", y}});
    return table;
}

TEST(ConditionFits, EachConditionalLineIsFoundUnderItsOwnCondition) {
    Table table = TwoConditionalLines();
    RecordingHost host(table);
    host.RunAllBatches();
    std::map<int, const CQrLinearLaw*> byValue;
    for (const CQrQuantityLaw* law : host.KeptUnder(0)) {
        // Laws under "C" (unrelated values) fit too few records to stay.
        if (law->accLevel < 0.95) continue;
        ASSERT_EQ(law->GetType(), QrLawLinear);
        EXPECT_TRUE(byValue.emplace(law->conditionValue, static_cast<const CQrLinearLaw*>(law)).second);
    }
    ASSERT_EQ(byValue.size(), 2u);
    const CQrLinearLaw* a = byValue[table.Code(0, "A")];
    const CQrLinearLaw* b = byValue[table.Code(0, "B")];
    ASSERT_TRUE(a && b);
    for (const CQrLinearLaw* law : {a, b}) {
        EXPECT_EQ(law->resultField, &table.Field(2));  // y
        EXPECT_EQ(law->argumentField, &table.Field(1));
        EXPECT_EQ(law->accLevel, 1.0);
        EXPECT_EQ(law->caseCount, 105u);  // 7 records of every 20
    }
    EXPECT_DOUBLE_EQ(a->slope, 2);
    EXPECT_DOUBLE_EQ(a->intercept, 3);
    EXPECT_DOUBLE_EQ(b->slope, -1);
    EXPECT_DOUBLE_EQ(b->intercept, 0);
}

TEST(ConditionFits, AConditionFittingTooManyLawsEndsTheConditionalSearchWithAMessage) {
    // Without a limit: the conditions of the laws the fits offer, in the order the container takes them.
    Table table = TwoConditionalLines();
    RecordingHost whole(table);
    whole.RunAllBatches();
    std::map<std::pair<int, int>, uint64_t> perCondition;
    for (const auto& c : whole.offered) ++perCondition[c];
    ASSERT_GE(perCondition.size(), 2u);
    const auto most = std::max_element(perCondition.begin(), perCondition.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    ASSERT_GE(most->second, 2u);
    // A limit one below the most laws of a condition: the first condition over it ends the search; the
    // laws of the conditions before it are taken, no later one's.
    RecordingMessageSink sink;
    ScopedMessageSink scope(sink);
    RecordingHost limited(table);
    limited.lawLimit = most->second - 1;
    limited.RunAllBatches();
    std::vector<std::pair<int, int>> before;
    for (const auto& c : whole.offered) {
        if (perCondition[c] > limited.lawLimit) break;
        before.push_back(c);
    }
    ASSERT_LT(before.size(), whole.offered.size());
    EXPECT_EQ(limited.offered, before);
    EXPECT_EQ(limited.tables.fieldCursor, table.context.GetFieldCount());
    const std::vector<RecordedMessage> boxes = sink.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string field = table.Field(whole.offered[before.size()].first).GetName();
    EXPECT_NE(boxes[0].text.find("stopped at a condition on " + field + ": its records fit more than " +
                                 std::to_string(limited.lawLimit) + " formulas of two fields"),
              std::string::npos)
        << boxes[0].text;
}

TEST(ConditionFits, ConditionsFittingTooManyLawsTogetherEndTheConditionalSearchWithAMessage) {
    Table table = TwoConditionalLines();
    RecordingHost whole(table);
    whole.RunAllBatches();
    // The conditions in the order the container takes their laws, with the laws each offered.
    std::vector<std::pair<std::pair<int, int>, uint64_t>> runs;
    for (const auto& c : whole.offered) {
        if (runs.empty() || runs.back().first != c) runs.push_back({c, 0});
        ++runs.back().second;
    }
    ASSERT_GE(runs.size(), 3u);
    // Budgets from exactly the laws of the first condition to one short of the first two: the second
    // condition is the one that crosses, whatever share of its laws is left under the budget.
    for (const uint64_t budget : {runs[0].second, runs[0].second + runs[1].second - 1}) {
        SCOPED_TRACE(budget);
        RecordingMessageSink sink;
        ScopedMessageSink scope(sink);
        RecordingHost limited(table);
        limited.lawBudget = budget;
        limited.RunAllBatches();
        const std::vector<std::pair<int, int>> first(runs[0].second, runs[0].first);
        EXPECT_EQ(limited.offered, first);
        EXPECT_EQ(limited.tables.fieldCursor, table.context.GetFieldCount());
        const std::vector<RecordedMessage> boxes = sink.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        const std::string field = table.Field(runs[1].first.first).GetName();
        EXPECT_NE(boxes[0].text.find("stopped at a condition on " + field +
                                     ": together with the conditions searched before it, its records fit "
                                     "more than " +
                                     std::to_string(budget) + " formulas of two fields"),
                  std::string::npos)
            << boxes[0].text;
    }
    // A budget that holds every condition's laws changes nothing.
    RecordingHost roomy(table);
    roomy.lawBudget = whole.offered.size();
    roomy.RunAllBatches();
    EXPECT_EQ(roomy.offered, whole.offered);
}

TEST(ConditionFits, WorkersSharingAConditionsRowsFitTheLawsOfOneWorkerInItsOrder) {
    // Three conditions of g over four numeric fields (lines, a curve and unrelated values): with many
    // workers a batch's few conditions are fitted in parts of their rows; the laws offered, and those
    // kept with their counts, are those of one worker, in the same order.
    std::vector<std::string> g;
    std::vector<double> x, y, z, w;
    for (int i = 0; i < 240; ++i) {
        const double xi = 1 + (i * 37 % 97) * 0.5;
        g.push_back(i % 3 == 0 ? "A" : i % 3 == 1 ? "B" : "C");
        x.push_back(xi);
        y.push_back(i % 3 == 0 ? 2 * xi + 3 : -xi + 200);
        z.push_back(i % 3 == 2 ? xi * xi : 1 + (i * 53 % 89));
        w.push_back(1 + (i * 71 % 83));
    }
    Table table = ConditionalTable(g, {{"x", x}, {"y", y}, {"z", z}, {"w", w}});
    struct WorkersHost : RecordingHost {
        using RecordingHost::RecordingHost;
        int GetWorkerCount() const override { return workers; }
        int workers = 1;
    };
    WorkersHost one(table);
    one.RunAllBatches();
    ASSERT_GT(one.laws.GetSize(), 3);
    for (const int workers : {2, 3, 16, 64}) {
        SCOPED_TRACE(workers);
        WorkersHost many(table);
        many.workers = workers;
        many.RunAllBatches();
        EXPECT_EQ(many.offered, one.offered);
        ASSERT_EQ(many.laws.GetSize(), one.laws.GetSize());
        for (int i = 0; i < one.laws.GetSize(); ++i) {
            const auto& a = *static_cast<const CQrQuantityLaw*>(one.laws.GetLaw(i));
            const auto& b = *static_cast<const CQrQuantityLaw*>(many.laws.GetLaw(i));
            EXPECT_EQ(a.GetType(), b.GetType()) << i;
            EXPECT_EQ(a.resultField, b.resultField) << i;
            EXPECT_EQ(a.argumentField, b.argumentField) << i;
            EXPECT_EQ(a.conditionField, b.conditionField) << i;
            EXPECT_EQ(a.conditionValue, b.conditionValue) << i;
            EXPECT_EQ(a.caseCount, b.caseCount) << i;
            EXPECT_EQ(a.accLevel, b.accLevel) << i;
            EXPECT_TRUE(a.valid == 0 || a.IsSameFormula(b)) << i;
        }
    }
}

TEST(ConditionFits, NoisyLineGivesTheLeastSquaresCoefficientsRounded) {
    std::vector<std::string> g;
    std::vector<double> x, y;
    double sx = 0, sy = 0, sxy = 0, sxx = 0, n = 0;
    for (int i = 0; i < 120; ++i) {
        const double xi = 2 + (i * 31 % 59);
        const bool p = i % 2 == 0;
        const double yi = p ? 3.3 * xi + 7 + ((i * 17 % 11) - 5) * 0.9 : 40 + (i * 29 % 71);
        g.push_back(p ? "p" : "q");
        x.push_back(xi);
        y.push_back(yi);
        if (p) {
            sx += xi, sy += yi, sxy += xi * yi, sxx += xi * xi, n += 1;
        }
    }
    Table table = ConditionalTable(g, {{"x", x}, {"y", y}});
    RecordingHost host(table);
    host.RunAllBatches();
    const std::vector<const CQrQuantityLaw*> underG = host.KeptUnder(0);
    ASSERT_EQ(underG.size(), 1u);
    ASSERT_EQ(underG[0]->GetType(), QrLawLinear);
    const auto& line = static_cast<const CQrLinearLaw&>(*underG[0]);
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / n;
    const auto round2 = [](double v) { return std::floor(v * 100 + 0.5) / 100; };
    EXPECT_EQ(line.conditionValue, table.Code(0, "p"));
    EXPECT_NEAR(line.slope, round2(slope), 1e-12);
    EXPECT_NEAR(line.intercept, round2(intercept), 1e-12);
    EXPECT_NE(line.intercept, intercept);  // the intercept was rounded
}

TEST(ConditionFits, ConditionalCurvesAreFitted) {
    // Under "p": y = 0.5 x^2 - 2 x + 10 and z = 24 / x; under "q" both unrelated.
    std::vector<std::string> g;
    std::vector<double> x, y, z;
    for (int i = 0; i < 120; ++i) {
        const double xi = 1 + (i * 7 % 23);
        const bool p = i % 3 == 0;
        g.push_back(p ? "p" : "q");
        x.push_back(xi);
        y.push_back(p ? 0.5 * xi * xi - 2 * xi + 10 : 5 + (i * 13 % 37));
        z.push_back(p ? 24 / xi : 3 + (i * 11 % 29));
    }
    Table table = ConditionalTable(g, {{"x", x}, {"y", y}, {"z", z}});
    RecordingHost host(table);
    host.RunAllBatches();
    bool parabola = false, hyperbola = false;
    for (const CQrQuantityLaw* law : host.KeptUnder(0)) {
        if (law->accLevel < 0.95) continue;
        EXPECT_EQ(law->conditionValue, table.Code(0, "p"));
        const bool xToY = law->argumentField == &table.Field(1) && law->resultField == &table.Field(2);
        const bool xToZ = law->argumentField == &table.Field(1) && law->resultField == &table.Field(3);
        if (law->GetType() == QrLawParabola && xToY) {
            parabola = true;
            const auto& p = static_cast<const CQrParabolaLaw&>(*law);
            EXPECT_DOUBLE_EQ(p.square, 0.5);
            EXPECT_NEAR(p.slope, -2, 1e-6);  // slope and intercept are not rounded
            EXPECT_NEAR(p.intercept, 10, 1e-6);
            EXPECT_EQ(p.formKind, 0);
        }
        if (law->GetType() == QrLawHyperb && xToZ) {
            hyperbola = true;
            EXPECT_DOUBLE_EQ(static_cast<const CQrHyperbLaw&>(*law).factor, 24);
        }
    }
    EXPECT_TRUE(parabola);
    EXPECT_TRUE(hyperbola);
}

TEST(ConditionFits, ParabolaThroughAZeroResultCountedAsAValue) {
    // Under "p": y = x^2 - 4, the first record at x = 2 with y = 0; y reads empty values as 0, so that
    // record counts in the sums and stands in the sample, where it cannot give a relative deviation and is
    // passed over.
    std::vector<std::string> g;
    std::vector<double> x, y;
    for (int i = 0; i < 60; ++i) {
        const bool p = i < 40;
        const double xi = p ? 2 + i : 1 + (i * 7 % 13);
        g.push_back(p ? "p" : "q");
        x.push_back(xi);
        y.push_back(p ? xi * xi - 4 : 5 + (i * 11 % 17));
    }
    Table table;
    table.AddCategorical("g", g);
    table.AddNumeric("x", x);
    table.AddNumeric("y", y, 1);
    table.Finish();
    RecordingHost host(table);
    host.RunAllBatches();
    const CQrParabolaLaw* parabola = nullptr;
    for (const CQrQuantityLaw* law : host.KeptUnder(0))
        if (law->GetType() == QrLawParabola && law->resultField == &table.Field(2))
            parabola = static_cast<const CQrParabolaLaw*>(law);
    ASSERT_NE(parabola, nullptr);
    EXPECT_EQ(parabola->conditionValue, table.Code(0, "p"));
    EXPECT_DOUBLE_EQ(parabola->square, 1);
    EXPECT_NEAR(parabola->intercept, -4, 1e-6);
}

TEST(ConditionFits, NewLawsAreReplacedByTheirSimplerFormsUnderTheirConditions) {
    Table table = ConditionalTable({"p", "q", "p"}, {{"x", {1, 2, 3}}, {"y", {4, 5, 6}}});
    RecordingHost host(table);
    auto* x = dynamic_cast<CQrQuantityField*>(&table.Field(1));
    auto* y = dynamic_cast<CQrQuantityField*>(&table.Field(2));
    auto old = std::make_unique<CQrLinearLaw>(x, y, 2, 1);  // before the batch: left alone
    ASSERT_GT(host.laws.AddLaw(std::move(old)), 0);
    host.tables.firstNewLaw = 1;
    // A parabola without its square and slope becomes a line, and the line the constant 5.
    auto flat = std::make_unique<CQrParabolaLaw>(x, y, 0, 4.97, 0);
    flat->SetCondition(0, 1);
    ASSERT_GT(host.laws.AddLaw(std::move(flat)), 0);
    auto line = std::make_unique<CQrLinearLaw>(x, y, 3, 0);  // nothing simpler
    line->SetCondition(0, 2);
    ASSERT_GT(host.laws.AddLaw(std::move(line)), 0);
    ASSERT_EQ(host.tables.SimplifyNewLaws(host.laws), 1);
    ASSERT_EQ(host.laws.GetSize(), 3);
    const auto* constant = static_cast<const CQrQuantityLaw*>(host.laws.GetLaw(2));
    ASSERT_EQ(constant->GetType(), QrLawConstant);
    EXPECT_EQ(static_cast<const CQrConstantLaw*>(constant)->constantValue, 5);
    EXPECT_EQ(constant->conditionField, 0);
    EXPECT_EQ(constant->conditionValue, 1);
    EXPECT_EQ(static_cast<const CQrLinearLaw*>(host.laws.GetLaw(1))->slope, 3);
}

// A parabola whose square rounded to 0 becomes a line; when the fit made that line under the same condition
// already, the parabola goes without a second copy. Under another condition the line is new.
TEST(ConditionFits, ASimplerFormEqualToALawOfItsConditionIsNotKeptTwice) {
    Table table = ConditionalTable({"p", "q", "p"}, {{"x", {1, 2, 3}}, {"y", {4, 5, 6}}});
    RecordingHost host(table);
    auto* x = dynamic_cast<CQrQuantityField*>(&table.Field(1));
    auto* y = dynamic_cast<CQrQuantityField*>(&table.Field(2));
    auto fitted = std::make_unique<CQrLinearLaw>(x, y, 1, 3);
    fitted->SetCondition(0, 1);
    ASSERT_GT(host.laws.AddLaw(std::move(fitted)), 0);
    for (const int value : {1, 2}) {
        auto flat = std::make_unique<CQrParabolaLaw>(x, y, 1.02, 2.9, 0);
        flat->SetCondition(0, value);
        ASSERT_GT(host.laws.AddLaw(std::move(flat)), 0);
    }
    ASSERT_EQ(host.tables.SimplifyNewLaws(host.laws), 1);
    ASSERT_EQ(host.laws.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto* line = static_cast<const CQrQuantityLaw*>(host.laws.GetLaw(i));
        EXPECT_EQ(line->GetType(), QrLawLinear);
        EXPECT_EQ(line->conditionValue, i + 1);
    }
    EXPECT_EQ(static_cast<const CQrLinearLaw*>(host.laws.GetLaw(0))->slope, 1);
    EXPECT_EQ(static_cast<const CQrLinearLaw*>(host.laws.GetLaw(1))->slope, 1.02);
}

// A progress box that counts the cancel questions and answers "cancelled" from the given one on.
class CancelAtQuestion : public CQrNullPercentDialog {
public:
    explicit CancelAtQuestion(int cancelAt) : m_cancelAt(cancelAt) {}
    bool IsNotCancelled() override { return ++asked < m_cancelAt; }
    int asked = 0;

private:
    int m_cancelAt;
};

// A wide table's conditions give a batch of many thousand new laws: a cancel that comes while their simpler
// forms are made is seen within the loop, which stops there with the batch part simplified.
TEST(ConditionFits, ACancelStopsTheSimplificationOfALargeBatchWithinTheLoop) {
    Table table = ConditionalTable({"p", "q", "p"}, {{"x", {1, 2, 3}}, {"y", {4, 5, 6}}});
    auto* x = dynamic_cast<CQrQuantityField*>(&table.Field(1));
    auto* y = dynamic_cast<CQrQuantityField*>(&table.Field(2));
    CQrInputResult context;
    // Of 20,000 laws, a question every few thousand: the first ones come while the laws are gathered, the
    // eleventh while they are being replaced.
    CancelAtQuestion progress(11);
    context.SetProgressDialog(&progress);
    FormulaLaws laws(&context);
    constexpr int kLaws = 20000;
    for (int value = 1; value <= kLaws; ++value) {
        auto flat = std::make_unique<CQrParabolaLaw>(x, y, 0, 4.97, 0);
        flat->SetCondition(0, value);
        ASSERT_GT(laws.AddLaw(std::move(flat)), 0);
    }
    CQrFieldsQnTables tables;
    tables.firstNewLaw = 0;
    EXPECT_EQ(tables.SimplifyNewLaws(laws), 0);
    EXPECT_EQ(progress.asked, 11);
    int replaced = 0, waiting = 0;
    for (int i = 0; i < kLaws; ++i) (laws.GetLaw(i)->valid != 0 ? waiting : replaced) += 1;
    EXPECT_GT(replaced, 0);
    EXPECT_GT(waiting, kLaws / 2);
    context.SetProgressDialog(nullptr);
}

TEST(ConditionFits, SolveLinearSystem3) {
    double block[12] = {2, 1, 1, 1, 3, 2, 1, 0, 0, 4, 5, 6};  // determinant -1
    SolveLinearSystem3(block);
    EXPECT_NEAR(block[0], 6, 1e-12);
    EXPECT_NEAR(block[1], 15, 1e-12);
    EXPECT_NEAR(block[2], -23, 1e-12);
    double singular[12] = {5e-8, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};  // determinant 5e-8
    SolveLinearSystem3(singular);
    EXPECT_EQ(singular[0], 0);
    EXPECT_EQ(singular[1], 0);
    EXPECT_EQ(singular[2], 0);
}

TEST(ConditionFits, ScreeningClearsFieldsThatHardlyVary) {
    // Under "p" the sample keeps every other record (0, 2, 4, 6): there a varies by 0.4 % of its mean
    // (100, 100.5, 99.5, 100), b runs 1, 2, 3, 2; zero is 0 throughout.
    Table table;
    table.AddCategorical("g", {"p", "p", "p", "p", "p", "p", "p", "p", "q", "q", "q"});
    table.AddNumeric("a", {100, 50, 100.5, 50, 99.5, 50, 100, 50, 7, 8, 9});
    table.AddNumeric("b", {1, 9, 2, 9, 3, 9, 2, 9, 5, 6, 7});
    table.AddNumeric("zero", {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3});
    table.Finish();
    RecordingHost host(table);
    ASSERT_EQ(host.tables.BuildConditionTables(host), 1);
    for (uint32_t r = 0; r < 11; ++r) ASSERT_EQ(host.tables.AddRecord(table.Record(r), host), 1);
    CQrFieldQnTables& set = host.tables.GetSet(0);
    ASSERT_EQ(set.GetField(), 0);
    CQrCondQnTable& p = set.GetTable(table.Code(0, "p") - set.GetFirstValue());
    EXPECT_EQ(p.GetSample().GetRowCount(), 4);
    p.ScreenFields(host);
    EXPECT_EQ(p.GetCandidateMarks(), (std::vector<uint8_t>{0, 0, 1, 0}));
}

TEST(ConditionFits, CellsSumTheRecordsOfTheirCondition) {
    // Under "p": x = 1, 2, 4 (and one record with x empty), y = 2, 0, 8. The empty x and the zero y
    // leave their records out of the pairs they would spoil.
    Table table;
    const double empty = std::nan("");
    table.AddCategorical("g", {"p", "p", "p", "p", "q", "q", "q"});
    table.AddNumeric("x", {1, 2, 4, empty, 5, 6, 7});
    table.AddNumeric("y", {2, 0, 8, 3, 5, 6, 7});
    table.Finish();
    RecordingHost host(table);
    ASSERT_EQ(host.tables.BuildConditionTables(host), 1);
    for (uint32_t r = 0; r < 7; ++r) ASSERT_EQ(host.tables.AddRecord(table.Record(r), host), 1);
    CQrFieldQnTables& set = host.tables.GetSet(0);
    const CQrCondQnTable& p = set.GetTable(table.Code(0, "p") - set.GetFirstValue());
    // x counts in 3 records, y in 3 of the 4 (its 0 does not count).
    EXPECT_EQ(p.GetCount(0, 0), 3u);
    EXPECT_DOUBLE_EQ(p.GetCell(0, 0).sumX, 7);
    EXPECT_DOUBLE_EQ(p.GetCell(0, 0).sumXX, 21);
    // x -> y: records 0 and 2 (y of record 1 is 0).
    EXPECT_EQ(p.GetCount(0, 1), 2u);
    const CQrCondQnTable::Cell& xy = p.GetCell(0, 1);
    EXPECT_DOUBLE_EQ(xy.sumX, 5);
    EXPECT_DOUBLE_EQ(xy.sumY, 10);
    EXPECT_DOUBLE_EQ(xy.sumXY, 34);
    EXPECT_DOUBLE_EQ(xy.sumXXX, 65);
    EXPECT_DOUBLE_EQ(xy.sumYXX, 130);
    EXPECT_DOUBLE_EQ(xy.sumXdivY, 1.0);
    EXPECT_DOUBLE_EQ(xy.sumInvYY, 0.25 + 1.0 / 64);
    // y -> x: record 3's empty x counts as 0 there, so it is left out; record 1's y of 0 is not an x.
    EXPECT_EQ(p.GetCount(1, 0), 2u);
    EXPECT_EQ(p.GetCount(1, 1), 3u);
}

TEST(ConditionFits, RowPartsOnSeveralThreadsAddWhatWholeRecordsAdd) {
    // Five numeric fields with zeros and empty values (which leave records out of some pairs), under a
    // categorical field of three values: the sums and samples of a batch filled part by part, the parts
    // shared out among three threads, equal those filled record by record to the last bit.
    Table table;
    const double empty = std::nan("");
    std::vector<std::string> g;
    std::vector<std::vector<double>> columns(5);
    for (int i = 0; i < 200; ++i) {
        g.push_back(std::string(1, static_cast<char>('p' + i % 3)));
        for (int c = 0; c < 5; ++c) {
            const int v = (i * (7 + 2 * c) + c * c) % 23;
            columns[static_cast<size_t>(c)].push_back(v == 5 ? empty : v % 6 == 0 ? 0.0 : v * 0.37 + c);
        }
    }
    table.AddCategorical("g", g);
    for (int c = 0; c < 5; ++c) table.AddNumeric("n" + std::to_string(c), columns[static_cast<size_t>(c)]);
    table.Finish();
    RecordingHost whole(table), parted(table);
    ASSERT_EQ(whole.tables.BuildConditionTables(whole), 1);
    ASSERT_EQ(parted.tables.BuildConditionTables(parted), 1);
    const int parts = parted.tables.GetPartCount();
    ASSERT_GT(parts, parted.tables.GetSetCount());  // the fields' rows are split
    for (uint32_t r = 0; r < table.context.records; ++r)
        ASSERT_EQ(whole.tables.AddRecord(table.Record(r), whole), 1);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (uint32_t r = 0; r < table.context.records; ++r)
                if (!parted.tables.AddRecordParts(table.Record(r), parted, parts * t / 3,
                                                  parts * (t + 1) / 3))
                    ++failures;
        });
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(failures.load(), 0);
    const int n = table.numericCount;
    int compared = 0;
    for (int s = 0; s < whole.tables.GetSetCount(); ++s)
        for (int k = 0; k < whole.tables.GetSet(s).GetTableCount(); ++k) {
            const CQrCondQnTable& a = whole.tables.GetSet(s).GetTable(k);
            const CQrCondQnTable& b = parted.tables.GetSet(s).GetTable(k);
            for (int x = 0; x < n; ++x)
                for (int y = 0; y < n; ++y) {
                    EXPECT_EQ(a.GetCount(x, y), b.GetCount(x, y));
                    EXPECT_EQ(std::memcmp(&a.GetCell(x, y), &b.GetCell(x, y), sizeof(CQrCondQnTable::Cell)),
                              0)
                        << "set " << s << " table " << k << " cell " << x << ", " << y;
                }
            ASSERT_EQ(a.GetSample().GetRowCount(), b.GetSample().GetRowCount());
            for (int r = 0; r < a.GetSample().GetRowCount(); ++r)
                EXPECT_EQ(std::memcmp(a.GetSample().Row(r), b.GetSample().Row(r), sizeof(double) * n), 0);
            compared += a.GetCount(0, 0) > 0;
        }
    EXPECT_GT(compared, 3);
}

// A categorical field with 30 values (three records each) and a host that claims n numeric fields.
struct BatchCase {
    int numericFields;
    std::vector<int> conditionsPerBatch;  // the first batches
};

class ConditionBatches : public ::testing::TestWithParam<BatchCase> {};

TEST_P(ConditionBatches, BatchesStayWithinTheirBudgetButMoveOn) {
    std::vector<std::string> values;
    for (int i = 0; i < 90; ++i) values.push_back("v" + std::to_string(i % 30));
    Table table;
    table.AddCategorical("g", values);
    table.Finish();
    RecordingHost host(table);
    host.numericCount = GetParam().numericFields;
    const int conditions = table.Field(0).GetConditionCount();
    ASSERT_GE(conditions, 30);
    int seen = 0;
    for (const int expected : GetParam().conditionsPerBatch) {
        ASSERT_EQ(host.tables.BuildConditionTables(host), 1);
        EXPECT_EQ(host.tables.GetConditionCount(), expected);
        seen += host.tables.GetConditionCount();
        // The next batch starts with the first condition left out of this one.
        if (seen < conditions) {
            EXPECT_EQ(host.tables.valueCursor, seen);
        }
    }
    // Progress: the batch's fields against the field list while conditions are left; then the coverage.
    EXPECT_EQ(host.tables.GetResultPercent(table.context), seen < conditions ? 100.0 : -1.0);
    EXPECT_EQ(host.tables.GetCoveragePercent(table.context), seen < conditions ? 0.0 : 100.0);
    if (seen == conditions) {
        EXPECT_EQ(host.tables.fieldCursor, 1);
        ASSERT_EQ(host.tables.BuildConditionTables(host), 1);
        EXPECT_EQ(host.tables.GetSetCount(), 0);  // no condition left
    }
    host.tables.Clear();
}

INSTANTIATE_TEST_SUITE_P(Budget, ConditionBatches,
                         ::testing::Values(BatchCase{300, {11, 11}},  // 990,000 cells; the 12th starts anew
                                           BatchCase{1000,
                                                     {1, 1, 1}},  // one condition alone passes the budget
                                           BatchCase{10, {31}}));

TEST(ConditionFits, CancelStopsEveryStep) {
    Table table = TwoConditionalLines();
    for (const long calls : {1L, 3L, 50L}) {
        RecordingHost host(table);
        host.callsBeforeCancel = calls;
        int result = host.tables.BuildConditionTables(host);
        for (uint32_t r = 0; result == 1 && r < table.context.records; ++r)
            result = host.tables.AddRecord(table.Record(r), host);
        if (result == 1) result = host.tables.FitConditionTables(host);
        EXPECT_EQ(result, 0) << calls;
    }
}

}  // namespace
