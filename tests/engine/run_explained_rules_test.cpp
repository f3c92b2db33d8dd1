// Whole runs over generated tables whose formula laws are given by hand: which if-then rules the formula
// laws explain (and so remove), and that a one-condition rule that holds is listed without the longer
// rules that merely add a condition to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>

#include "engine/quality_container.h"
#include "engine/run_services.h"
#include "laws/two_field_laws.h"
#include "model/field_quantity.h"
#include "tests/engine/run_test_support.h"
#include "tests/support/shared_services.h"

namespace {

// The table: x takes the integers 1 to 4, c is c1 or c2, y = 10 x on all records but the planted errors.
struct ExplainedTable {
    explicit ExplainedTable(uint64_t seed) {
        qrgen::TableDescription spec;
        spec.seed = seed;
        spec.records = 400;
        spec.errorRate = 0.03;
        spec.Add("x: number 1..4").Add("c: category c1 c2").Add("y = x * 10");
        path = dir / "explained.csv";
        qrgen::WriteTableFiles(spec, path.string(), "");
        std::string error;
        ok = qrtest::ReadCsvTable(path.string(), context, error, 20);
        EXPECT_TRUE(ok) << error;
    }
    qrtest::ScratchDir dir;
    std::filesystem::path path;
    CQr2InputResult context{qrtest::Services()};
    bool ok = false;
};

// A text of a condition: its parts as "name=low..high" (numeric) or "name=value".
std::string Describe(const CQrCondition& condition) {
    std::ostringstream text;
    const int count = condition.GetCount();
    for (int i = 0; i < count; ++i) {
        const CQrCondition* part = count == 1 ? &condition : condition.GetPart(i);
        const CQrField* field = part ? part->GetField() : nullptr;
        if (!field) continue;
        if (i > 0) text << " & ";
        text << field->GetName() << "=";
        if (const auto* numeric = dynamic_cast<const CQrQuantityField*>(field)) {
            double low = 0, high = 0;
            numeric->GetIntervalRange(part->GetValueCode(), low, high);
            text << low << ".." << high;
        } else if (const auto* categorical = dynamic_cast<const CQrQualityField*>(field)) {
            text << categorical->GetValueText(part->GetValueCode());
        }
    }
    return text.str();
}

std::string Describe(const CQrQualityLaw& rule) {
    std::ostringstream text;
    text << Describe(*rule.GetIfCondition()) << " -> " << Describe(*rule.GetThenCondition()) << " p "
         << rule.accLevel << " n " << rule.caseCount;
    return text.str();
}

// The if-then rules of a finished run (single-field rules left out).
std::vector<const CQrQualityLaw*> IfThenRules(CQrAlgorythm& driver) {
    std::vector<const CQrQualityLaw*> rules;
    CQrContainer& container = *driver.GetIfThenContainer();
    for (int i = 0; i < container.GetSize(); ++i)
        if (const auto* rule = dynamic_cast<const CQrQualityLaw*>(container.GetLaw(i));
            rule && rule->valid && rule->GetType() == CQrQualityLaw::kType)
            rules.push_back(rule);
    return rules;
}

// The run with the default if-then container and the given formula laws.
struct HandRun {
    HandRun(ExplainedTable& table, const std::function<void(CQr2InputResult&, CQrLawContainer&)>& addLaws) {
        CQrRunContainerFactories factories = QrGetRunContainerFactories(table.context.Services());
        factories.makeFormula = [&](CQr2InputResult& c, CQrRunContext&,
                                    int) -> std::unique_ptr<CQrContainer> {
            auto laws = std::make_unique<CQrEmptyContainer>(&c);
            addLaws(c, *laws);
            return laws;
        };
        qrtest::RunFactoriesScope scope(factories, 1);
        driver = std::make_unique<CQrAlgorythm>(&table.context);
        ok = driver->Run() == 1;
    }
    std::unique_ptr<CQrAlgorythm> driver;
    bool ok = false;
};

// The if-then rules of a run as texts.
std::set<std::string> RuleTexts(CQrAlgorythm& driver) {
    std::set<std::string> texts;
    for (const CQrQualityLaw* rule : IfThenRules(driver)) texts.insert(Describe(*rule));
    return texts;
}

// Whether a condition has a part on the field.
bool HasPartOn(const CQrCondition& condition, const std::string& field) {
    const int count = condition.GetCount();
    for (int i = 0; i < count; ++i) {
        const CQrCondition* part = count == 1 ? &condition : condition.GetPart(i);
        if (part && part->GetField() && part->GetField()->GetName() == field) return true;
    }
    return false;
}

// The linear law y = 10 x of the table's fields, under the condition (field, code) when field is given.
void AddLine(CQr2InputResult& c, CQrLawContainer& laws, const std::string& conditionField = "",
             int conditionValue = 0) {
    auto* x = dynamic_cast<CQrQuantityField*>(c.GetFieldAt(qrtest::FieldIndex(c, "x")));
    auto* y = dynamic_cast<CQrQuantityField*>(c.GetFieldAt(qrtest::FieldIndex(c, "y")));
    ASSERT_TRUE(x && y);
    auto law = std::make_unique<CQrLinearLaw>(x, y, 10, 0);
    if (!conditionField.empty()) law->SetCondition(qrtest::FieldIndex(c, conditionField), conditionValue);
    law->accLevel = 1.0;
    laws.AddLaw(std::move(law), 1);
}

class ExplainedRules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(table.ok);
        HandRun plain(table, [](CQr2InputResult&, CQrLawContainer&) {});
        ASSERT_TRUE(plain.ok);
        for (const CQrQualityLaw* rule : IfThenRules(*plain.driver)) {
            const std::string text = Describe(*rule);
            reference.insert(text);
            if (rule->GetIfCondition()->GetCount() == 1) oneCondition.insert(text);
            if (HasPartOn(*rule->GetIfCondition(), "c")) {
                const CQrCondition& ifPart = *rule->GetIfCondition();
                for (int i = 0; i < ifPart.GetCount(); ++i)
                    if (ifPart.GetPart(i)->GetField()->GetName() == "c" &&
                        ifPart.GetPart(i)->GetValueCode() == qrtest::ValueCode(table.context, "c", "c1"))
                        underC1.insert(text);
            }
        }
    }

    ExplainedTable table{1};
    std::set<std::string> reference;     // the rules of the run without formula laws
    std::set<std::string> oneCondition;  // those with one If condition
    std::set<std::string> underC1;       // those whose If part holds only where c is c1
};

// Seed 1 makes eight one-condition rules between x and y (x is k -> y near 10 k and back), and four that
// add c to one of them and are more probable than it by more than the redundancy slack.
TEST_F(ExplainedRules, TheTableMakesOneAndTwoConditionRules) {
    EXPECT_EQ(reference.size(), 12u);
    EXPECT_EQ(oneCondition.size(), 8u);
    EXPECT_EQ(underC1.size(), 2u);
}

// A law that holds only where c is c1 says nothing of the other records: the rules about all records stay,
// only the rules whose If part holds only where c is c1 go. A one-condition rule that holds is listed
// whenever a longer rule that adds a condition to it is.
TEST_F(ExplainedRules, LawUnderAConditionExplainsOnlyTheRulesOnItsRecords) {
    const int c1 = qrtest::ValueCode(table.context, "c", "c1");
    HandRun run(table, [&](CQr2InputResult& c, CQrLawContainer& laws) { AddLine(c, laws, "c", c1); });
    ASSERT_TRUE(run.ok);
    std::set<std::string> expected;
    std::set_difference(reference.begin(), reference.end(), underC1.begin(), underC1.end(),
                        std::inserter(expected, expected.end()));
    EXPECT_EQ(RuleTexts(*run.driver), expected);
    const std::vector<const CQrQualityLaw*> rules = IfThenRules(*run.driver);
    for (const CQrQualityLaw* longer : rules) {
        const CQrCondition& ifPart = *longer->GetIfCondition();
        if (ifPart.GetCount() < 2) continue;
        for (int i = 0; i < ifPart.GetCount(); ++i) {
            // The rule without part i.
            const CQrCondition* kept = ifPart.GetPart(1 - i);
            const auto shorter = std::find_if(rules.begin(), rules.end(), [&](const CQrQualityLaw* r) {
                return r->GetIfCondition()->CompareTo(*kept) == 0 &&
                       r->GetThenCondition()->CompareTo(*longer->GetThenCondition()) == 0;
            });
            if (shorter == rules.end()) continue;
            // A longer rule is listed beside its shorter version only when it is clearly more probable.
            EXPECT_GT(longer->accLevel, (*shorter)->accLevel + 0.009999) << Describe(*longer);
        }
    }
}

// A law over all records explains every rule between its fields, and the longer rules that add a condition
// to one of them go as well instead of being listed without it.
TEST_F(ExplainedRules, LawOverAllRecordsTakesTheNarrowerRulesAlong) {
    HandRun run(table, [&](CQr2InputResult& c, CQrLawContainer& laws) { AddLine(c, laws); });
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(RuleTexts(*run.driver), std::set<std::string>{});
}

// A law under a condition on its own result field holds because the condition bounds the result; it
// explains nothing.
TEST_F(ExplainedRules, LawUnderAConditionOnItsResultExplainsNothing) {
    HandRun run(table, [&](CQr2InputResult& c, CQrLawContainer& laws) {
        AddLine(c, laws, "y", qrtest::IntervalOf(c, "y", 20));
    });
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(RuleTexts(*run.driver), reference);
}

}  // namespace
