/*
 * Checks how rules turn into the text of an SQL condition and how that text is issued to a file or
 * to the clipboard. A fixture reads four records into in-memory fields, builds their conditions
 * and wraps chosen ones as the If parts of rules, whose SQL is compared literally, blanks
 * included. The order matters: values are read first, conditions built next, and rules made last
 * from conditions looked up by value code. The dialog test needs no fixture and takes its model
 * from no file chosen to a busy clipboard.
 */
#include "reports/rule_sql.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/exceptions.h"
#include "engine/quality_law.h"
#include "model/condition_date.h"
#include "model/conjunction.h"
#include "model/field_date.h"
#include "tests/model/condition_test_support.h"
#include "tests/support/test_support.h"

using namespace qrtest;

namespace {

// City (text), Age (numeric: 20 in every record but the last, 23 there), When (a date) and Then (text)
// over four records.
class RuleSql : public ::testing::Test {
protected:
    void SetUp() override {
        // The two text fields and the two numeric ones are numbered separately, so positions 0 and
        // 1 each occur twice.
        city.SetStorePosition(0);
        then.SetStorePosition(1);
        age.SetStorePosition(0);
        when.SetStorePosition(1);
        // The order matches the field numbers 0 to 3 given to the constructors below.
        context.fields = {&city, &age, &when, &then};
        context.minCases = 1;
        ReadField(city, context, stores, {"Paris", "Paris", "Rome", "a\"b"});
        ReadField(age, context, stores, {"20", "20", "20", "20"});
        ReadField(when, context, stores, {"24121999", "01122000", "01012000", "01012000"});
        ReadField(then, context, stores, {"t", "t", "u", "u"});
        for (CQrField* f : std::initializer_list<CQrField*>{&city, &age, &when, &then})
            f->BuildConditions(context);
    }
    // The Then part is fixed at "t" and appears in no expected text, so the cases differ by their
    // If parts alone.
    std::unique_ptr<CQrQualityLaw> RuleIf(CQrConditionPtr ifPart) {
        return std::make_unique<CQrQualityLaw>(ifPart, then.GetConditions().GetAt(CodeOf(then, "t")), 0.9, 2,
                                               0);
    }
    CQrConditionPtr CityIs(const std::string& text) { return city.GetConditions().GetAt(CodeOf(city, text)); }
    CQrConditionPtr AgeCondition() { return age.GetConditions().GetAt(stores.Interval(0, 0)); }

    FakeConditionContext context;
    MemoryStores stores{2, 2, 4};
    CQrQualityHashedField city{"City", 0, QrOriginText, 0, 1, 1};
    CQrQuantityField age{"Age", 1, QrOriginNumberOrDate, 0, 1, 1, 1};
    CQrDateField when{"When", 2, 0, 1, 1, 1};
    CQrQualityHashedField then{"Then", 3, QrOriginText, 0, 1, 1};
};

TEST_F(RuleSql, SelectedRulesJoinTheirIfConditionsWithOr) {
    auto paris = RuleIf(CityIs("Paris"));
    auto age20 = RuleIf(AgeCondition());
    auto quoted = RuleIf(CityIs("a\"b"));
    // A month condition has no SQL form here: a rule with nothing else gives an empty text.
    auto month = RuleIf(CQrConditionPtr(QrNewDateCondition(qrcond::DateMonth, &when, -1, 0)));
    CQrConditionPtr both(new CQrMulti2Condition(CityIs("Paris"), AgeCondition()));
    auto conjunction = RuleIf(both);
    // Of this conjunction just the city is written. The outer parentheses stay, but no And is left
    // dangling.
    CQrConditionPtr withMonth(new CQrMulti2Condition(
        CQrConditionPtr(QrNewDateCondition(qrcond::DateMonth, &when, -1, 0)), CityIs("Paris")));
    auto monthAndCity = RuleIf(withMonth);
    struct Case {
        std::vector<const CQrLaw*> rules;
        const char* text;
    } cases[] = {
        {{paris.get()}, " ([City] = \"Paris\") "},
        {{age20.get()}, " ([Age] = 20.000000) "},
        {{paris.get(), age20.get()}, " ([City] = \"Paris\")  Or  ([Age] = 20.000000) "},
        {{month.get()}, ""},
        {{month.get(), paris.get(), month.get()}, " ([City] = \"Paris\") "},
        {{quoted.get()}, " ([City] = \"a\"\"b\") "},
        {{conjunction.get()}, " ( ([City] = \"Paris\")  And  ([Age] = 20.000000) ) "},
        {{monthAndCity.get()}, " ( ([City] = \"Paris\") ) "},
    };
    // Each condition brings its own outer blanks, which is why two blanks stand on either side of
    // Or and And. A quote inside a value is doubled, so a"b is written as a""b.
    for (const Case& c : cases) EXPECT_EQ(QrSqlTextOfRules(c.rules, context), c.text);
    CQrSqlCondition statement;
    EXPECT_EQ(QrAddRuleToSql(statement, nullptr), 0);
    // The month rule is accepted with 1 although it adds nothing to the statement, whereas a null
    // rule gives 0.
    EXPECT_EQ(QrAddRuleToSql(statement, month.get()), 1);
    EXPECT_EQ(statement.GetSize(), 0);

    // Numbers do not follow the process locale.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // Skipped where the German locale is not installed, since setlocale then returns null. With
    // it, printf-style output would give 20,000000.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(QrSqlTextOfRules({age20.get()}, context), " ([Age] = 20.000000) ");
        // Restored for the tests that follow in this process, from a string copy because a later
        // setlocale call may overwrite the returned buffer.
        std::setlocale(LC_NUMERIC, saved.c_str());
    }
}

TEST(MakeSqlDialog, FileNameIssueToFileAndToClipboard) {
    EXPECT_EQ(QrSqlFileNameForTitle(""), "*.sql");
    EXPECT_EQ(QrSqlFileNameForTitle("/data/sales.qnl"), "/data/sales.sql");
    EXPECT_EQ(QrSqlFileNameForTitle("sales"),
              (std::filesystem::current_path() / "sales.sql").lexically_normal().string());

    // No file chosen: nothing is written, Cancel keeps its text.
    CQrMakeSqlModel untitled(" ([City] = \"Paris\") ", "");
    EXPECT_EQ(untitled.Issue(nullptr), CQrMakeSqlModel::IssueResult::NoFile);
    EXPECT_FALSE(untitled.CancelReadsClose());

    const ScratchDir scratch;
    const std::string text = " ([City] = \"Paris\")  Or  ([Age] = 20.000000) ";
    CQrMakeSqlModel model(text, (scratch.path() / "sales.qnl").string());
    EXPECT_EQ(model.FileName(), (scratch.path() / "sales.sql").string());
    EXPECT_EQ(model.Issue(nullptr), CQrMakeSqlModel::IssueResult::Written);
    // Binary mode compares the bytes as written, without line end translation.
    std::ifstream in(model.FileName(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    EXPECT_TRUE(model.CancelReadsClose());

    model.OutputChoice() = CQrMakeSqlModel::ToClipboard;
    EXPECT_FALSE(model.FileControlsEnabled());
    std::string clipboard;
    EXPECT_EQ(model.Issue([&](const std::string& t) { return clipboard = t, true; }),
              CQrMakeSqlModel::IssueResult::Copied);
    EXPECT_EQ(clipboard, text);
    EXPECT_EQ(model.Issue([](const std::string&) { return false; }),
              CQrMakeSqlModel::IssueResult::ClipboardBusy);

    // A file that cannot be created throws the file exception.
    model.OutputChoice() = CQrMakeSqlModel::ToFile;
    // The folder "missing" is never created, so opening the file fails.
    model.FileName() = (scratch.path() / "missing" / "x.sql").string();
    EXPECT_THROW(model.Issue(nullptr), CFileException);
}

}  // namespace
