// The Rule Type and Data Format pages and the Properties sheet without windows: percent texts and their
// stored values, the conditions rule, held ranges and their messages, the rule-kind switches, the number
// and date formats with their examples, the output file names, the temporary-file estimate and the start
// page.
#include "document/settings_pages.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/intl.h"
#include "common/numtext.h"
#include "input/input_result.h"
#include "input/pref_selection.h"
#include "input/rule_options.h"

namespace {

// memcpy copies the value's bytes in memory order, so the text starts with the byte at the lowest
// address. On a little-endian machine the last bits of the fraction come first and the sign and
// exponent last.
std::string Bytes(double value) {
    unsigned char b[8];
    std::memcpy(b, &value, 8);
    std::string out;
    for (unsigned char c : b) {
        if (!out.empty()) out += ' ';
        out += QrFormatC("%02X", c);
    }
    return out;
}

}  // namespace

TEST(RuleTypePage, ConditionsEditFollowsProbabilityAndKinds) {
    struct Case {
        const char* probability;
        bool outstanding, ifThen, shown;
    } cases[] = {
        {"59.9", false, true, false}, {"59,9", false, true, false}, {"60", false, true, true},
        {"95", true, false, false},   {"95", true, true, true},     {"95", false, false, true},
        {"", false, true, false},     {"100", false, true, true},
    };
    // The separator inside the text may be a point or a comma. The edit is hidden at 59.9 and
    // shown from 60 on. At 95 it is hidden when outstanding is set without ifThen: {true, false}
    // hides it, {true, true} and {false, false} show it. An empty text counts as too low.
    for (const Case& c : cases)
        EXPECT_EQ(QrShowConditionsEdit(c.probability, c.outstanding, c.ifThen), c.shown)
            << c.probability << ' ' << c.outstanding << c.ifThen;
}

TEST(RuleTypePage, PercentShownAndStored) {
    EXPECT_EQ(QrPercentText(1.5, "."), "100");
    EXPECT_EQ(QrPercentText(0.599, "."), "59.9");
    EXPECT_EQ(QrPercentText(0.599, ","), "59,9");

    CQr2InputResult context;
    context.Thresholds().probability = 1.5;  // above 100 percent: shown and stored as 100
    QrRuleTypeState s = QrLoadRuleType(context, ".");
    EXPECT_EQ(s.thresholds[QrThreshold::Probability], "100");
    // A store that succeeds returns an empty result, so EXPECT_FALSE here means that no error was
    // reported.
    EXPECT_FALSE(QrStoreRuleType(s, context, "."));
    // The store writes back what the page showed, so the 1.5 in the context is replaced by 1.0
    // although nobody typed anything.
    EXPECT_EQ(context.Thresholds().probability, 1.0);

    // "95" is stored as 95 × 0.01, not 0.95.
    s.thresholds[QrThreshold::Probability] = "95";
    EXPECT_FALSE(QrStoreRuleType(s, context, "."));
    // The comparison is by bytes because the two candidates differ in the last bit alone: 0.95
    // would begin with 66, the product 95 × 0.01 begins with 67. EXPECT_DOUBLE_EQ would accept
    // either.
    EXPECT_EQ(Bytes(context.Thresholds().probability), "67 66 66 66 66 66 EE 3F");

    // With the "," separator a typed "99,5" is read with it.
    s.thresholds[QrThreshold::Probability] = "99,5";
    // The separator is an argument of each call and not part of the state, so a state loaded with
    // "." can be stored with ",".
    EXPECT_FALSE(QrStoreRuleType(s, context, ","));
    EXPECT_DOUBLE_EQ(context.Thresholds().probability, 0.995);
}

TEST(RuleTypePage, UntouchedPageStoresEveryValueBack) {
    CQr2InputResult context;
    context.Thresholds().probability = 0.9999;
    context.Thresholds().accuracy = 0.83;
    context.Thresholds().tolerance = 0.07;
    context.Thresholds().minFormulaDeviation = 2.25;
    context.Thresholds().minCases = 1234;
    context.ReportWords()[kWordSort] = 2;
    context.ReportWords()[kWordMaxDisplay] = 40;
    context.Thresholds().maxConditions = 3;
    context.DeviationReport().rulesChoice = 2;
    context.RuleOptions().m_bParabola = 0;
    context.RuleOptions().m_bCaseDev = 1;
    context.RuleOptions().m_nCaseLimit = 7;
    // This has to be a copy. A reference to the context's options would make the comparisons after
    // the store compare the options with themselves.
    const CQrOptionInfo before = context.RuleOptions();

    QrRuleTypeState s = QrLoadRuleType(context, ",");
    EXPECT_EQ(s.thresholds[QrThreshold::Probability], "99,99");
    EXPECT_FALSE(QrStoreRuleType(s, context, ","));
    // Exact equality is intended. Converting the shown text back can miss the last bit, as 95 ×
    // 0.01 does in the test above, so a page nobody edited has to give back the very value it was
    // loaded from.
    EXPECT_EQ(context.Thresholds().probability, 0.9999);
    EXPECT_EQ(context.Thresholds().accuracy, 0.83);
    EXPECT_EQ(context.Thresholds().tolerance, 0.07);
    EXPECT_EQ(context.Thresholds().minFormulaDeviation, 2.25);
    EXPECT_EQ(context.Thresholds().minCases, 1234u);
    EXPECT_EQ(context.ReportWords()[kWordSort], 2);
    EXPECT_EQ(context.ReportWords()[kWordMaxDisplay], 40);
    EXPECT_EQ(context.Thresholds().maxConditions, 3);
    // The withoutDeviations box has two states, yet the choice 2 has to survive. A store that
    // derived the choice from the box alone would turn it into 0 or 1.
    EXPECT_EQ(context.DeviationReport().rulesChoice, 2);
    const CQrOptionInfo& after = context.RuleOptions();
    EXPECT_EQ(after.m_bParabola, before.m_bParabola);
    EXPECT_EQ(after.m_bCaseDev, 1);
    EXPECT_EQ(after.m_nCaseLimit, 7);
    EXPECT_EQ(after.m_bFilterFalseAlarms, before.m_bFilterFalseAlarms);
}

// Both boxes run against their stored values: a ticked withoutDeviations stands for rulesChoice 0,
// and a ticked FilterFalseAlarms stands for m_bFilterFalseAlarms 0. The test stores both
// positions, so a mapping that works in one direction alone fails.
TEST(RuleTypePage, InvertedCheckBoxes) {
    CQr2InputResult context;
    context.DeviationReport().rulesChoice = 1;
    QrRuleTypeState s = QrLoadRuleType(context, ".");
    EXPECT_FALSE(s.withoutDeviations);
    EXPECT_FALSE(s.switches[QrRuleOption::FilterFalseAlarms]);
    s.withoutDeviations = true;
    s.switches[QrRuleOption::FilterFalseAlarms] = true;
    QrStoreRuleType(s, context, ".");
    EXPECT_EQ(context.DeviationReport().rulesChoice, 0);
    EXPECT_EQ(context.RuleOptions().m_bFilterFalseAlarms, 0);
    s.withoutDeviations = false;
    s.switches[QrRuleOption::FilterFalseAlarms] = false;
    QrStoreRuleType(s, context, ".");
    EXPECT_EQ(context.DeviationReport().rulesChoice, 1);
    EXPECT_EQ(context.RuleOptions().m_bFilterFalseAlarms, 1);
}

// The page's texts a case types into.
template <QrThreshold id>
std::string& Threshold(QrRuleTypeState& s) {
    return s.thresholds[id];
}
std::string& RulesPerPage(QrRuleTypeState& s) {
    return s.rulesPerPage;
}
std::string& CaseCount(QrRuleTypeState& s) {
    return s.caseCount;
}

// The store returns an error in both situations, and the message tells them apart. A number
// outside its range is replaced in the state by the nearest limit and reported with an empty
// message. A text that is no number is reported with a message to show.
TEST(RuleTypePage, OutOfRangeTextsAreHeldAndBadTextsRefused) {
    struct Case {
        // A function and not a reference, because every case gets a new state and the text has to
        // be looked up in that one. The template takes the threshold as a compile-time argument,
        // so each instance has this plain signature and fits the table.
        std::string& (*text)(QrRuleTypeState&);
        const char* typed;
        int control;
        const char* held;  // the text after the store; null: not stored
        const char* message;
    } cases[] = {
        {Threshold<QrThreshold::MaxConditions>, "8", 2004, "6", ""},
        {Threshold<QrThreshold::MaxConditions>, "0", 2004, "1", ""},
        {RulesPerPage, "10000", 1175, "9999", ""},
        {Threshold<QrThreshold::MinCases>, "2", 110, "3", ""},
        {CaseCount, "300", 1179, "255", ""},
        {Threshold<QrThreshold::Probability>, "5", 2003, "10", ""},
        {Threshold<QrThreshold::Tolerance>, "25", 2006, "20", ""},
        {Threshold<QrThreshold::Probability>, "12a", 2003, nullptr, "Please enter a number."},
        {Threshold<QrThreshold::MaxConditions>, "x", 2004, nullptr, "Please enter an integer."},
        {CaseCount, "x", 1179, nullptr, "Please enter an integer between 0 and 255."},
    };
    for (const Case& c : cases) {
        // A new context for every case keeps a value held in one row from deciding the result of
        // the next.
        CQr2InputResult context;
        QrRuleTypeState s = QrLoadRuleType(context, ".");
        // The case count belongs to this limit, so the switch is on before the CaseCount rows are
        // stored. With it off they might not test the count at all.
        s.switches[QrRuleOption::LimitDeviationCases] = true;
        // Taken before the store, to show later that a refused text left the stored value alone.
        const double probability = context.Thresholds().probability;
        c.text(s) = c.typed;
        const auto error = QrStoreRuleType(s, context, ".");
        // ASSERT and not EXPECT, since the next lines read through error and must not run when it
        // is empty.
        ASSERT_TRUE(error) << c.typed;
        EXPECT_EQ(error->controlId, c.control) << c.typed;
        EXPECT_EQ(error->message, c.message) << c.typed;
        // The rows with a refused text have a null here, which must not be compared with a
        // std::string.
        if (c.held) {
            EXPECT_EQ(c.text(s), c.held) << c.typed;
        }
        // Nothing outside its range reached the context.
        EXPECT_GE(context.Thresholds().maxConditions, 1);
        EXPECT_LE(context.Thresholds().maxConditions, 6);
        EXPECT_LE(context.RuleOptions().m_nCaseLimit, 255);
        EXPECT_GE(context.Thresholds().minCases, 3u);
        // Of the rows with a null held text, the one that types "12a" into the probability is the
        // one that gets here.
        if (!c.held && c.control == 2003) {
            EXPECT_EQ(context.Thresholds().probability, probability);
        }
    }
    EXPECT_EQ(QrIntegerRangeMessage(0, 9), "Please enter an integer between 0 and 9.");
}

TEST(RuleTypePage, KindSwitchesReloadFromTheProfile) {
    CQrOptionInfo profile;  // the profile's options: hyperbola and starts-with off
    profile.m_bParabola = 0;
    profile.m_bStartsWith = 0;
    QrRuleTypeState s;
    // All five start on, so that the switch-off below has something to clear in each of them.
    s.switches[QrRuleOption::Linear] = s.switches[QrRuleOption::Hyperbola] =
        s.switches[QrRuleOption::MultiParameters] = s.switches[QrRuleOption::Percentage] = s.formula = true;
    QrSwitchFormulaKinds(s, false, profile);
    EXPECT_FALSE(s.switches[QrRuleOption::Linear] || s.switches[QrRuleOption::Hyperbola] ||
                 s.switches[QrRuleOption::MultiParameters] || s.switches[QrRuleOption::Percentage] ||
                 s.formula);
    // Switching the group on takes the kinds from the profile and not from what was ticked before:
    // Hyperbola was on at the start of the test but comes back off, because the profile has
    // m_bParabola 0.
    QrSwitchFormulaKinds(s, true, profile);
    EXPECT_TRUE(s.switches[QrRuleOption::Linear] && s.switches[QrRuleOption::MultiParameters] &&
                s.switches[QrRuleOption::Percentage] && s.formula);
    EXPECT_FALSE(s.switches[QrRuleOption::Hyperbola]);
    QrSwitchIfThenKinds(s, true, profile);
    EXPECT_TRUE(s.switches[QrRuleOption::Basic] && s.switches[QrRuleOption::DateParts] &&
                s.switches[QrRuleOption::Intervals] && s.ifThen);
    EXPECT_FALSE(s.switches[QrRuleOption::StartsWith]);

    // The sheet's page: groups follow their members; its states reach the context straight.
    CQr2InputResult context;
    QrRuleKindStates k = QrRuleKindsFromContext(context);
    EXPECT_TRUE(k.formula && k.ifThen);
    // SetGroup changes the members of the group, and UpdateGroups then works out the group flags
    // from the members. The update therefore comes after the change.
    k.SetGroup(QrRuleOptionGroup::Formula, false);
    k.UpdateGroups();
    EXPECT_FALSE(k.formula);
    QrApplyRuleKinds(k, context);
    EXPECT_EQ(context.RuleOptions().m_bLinear, 0);
    EXPECT_EQ(context.RuleOptions().m_bPercentage, 0);
    // Clearing the formula group must leave the other group's options as they were.
    EXPECT_EQ(context.RuleOptions().m_bSimple, 1);
}

TEST(DataFormatPage, NumberExamplesAndDigitClamps) {
    // The digits of the example stay 12345678 and the digit count places the decimal character: 2
    // gives 123456 and 78, 3 gives 12345 and 678. Grouping is applied to the whole part
    // afterwards, and an empty thousands text leaves it out.
    EXPECT_EQ(QrNumberExample(2, ".", ","), "123.456,78");
    EXPECT_EQ(QrNumberExample(3, ",", "."), "12,345.678");
    EXPECT_EQ(QrNumberExample(3, "", "."), "12345.678");

    QrRegionalSettings regional;
    // An empty thousands text is a valid choice and stays empty, while empty decimal and digit
    // texts end up as "." and 2.
    QrApplyNumberRow(regional, false, "", "", "");
    EXPECT_EQ(regional.thousand, "");
    EXPECT_EQ(regional.decimal, ".");
    EXPECT_EQ(regional.digits, 2);
    // The flag sends the digit count to currencyDigits, while the thousands and decimal characters
    // go to the same members as before. Of each typed text the first character counts: "'x" gives
    // "'" and ",;" gives ",".
    QrApplyNumberRow(regional, true, "'x", ",;", "4");
    EXPECT_EQ(regional.thousand, "'");
    EXPECT_EQ(regional.decimal, ",");
    EXPECT_EQ(regional.currencyDigits, 4);
    // One character typed for both takes the row the user changed: a decimal character typed as the
    // thousands takes it, and the thousands becomes the decimal character it replaces (or none); a
    // thousands character typed as the decimal character it leaves takes it, and the decimal becomes the
    // thousands character it replaces (or the other of '.' and ',').
    const struct {
        const char* before;
        const char* thousandBefore;
        const char* thousand;
        const char* decimal;
        const char* decimalAfter;
        const char* thousandAfter;
    } taken[] = {{".", "", ",", ",", ",", "."}, {",", ".", ",", ",", ".", ","},
                 {",", "", ",", ",", ".", ","}, {".", ",", ".", ".", ",", "."},
                 {".", "", ".", ",", ",", "."}, {".", "", "", ",", ",", ""},
                 {",", ".", "'", ",", ",", "'"}};
    // In the second row the decimal was already ",", so the thousands is what changed: it takes
    // ",", and the decimal gets the old thousands ".". The third row has no old thousands to hand
    // over, so the decimal falls to ".". The last three rows type two different texts, which are
    // kept as typed.
    for (const auto& t : taken) {
        QrRegionalSettings r;
        r.decimal = t.before;
        r.thousand = t.thousandBefore;
        QrApplyNumberRow(r, false, t.thousand, t.decimal, "2");
        EXPECT_EQ(r.decimal, t.decimalAfter) << t.before << t.thousand << t.decimal;
        EXPECT_EQ(r.thousand, t.thousandAfter) << t.before << t.thousand << t.decimal;
    }

    struct Case {
        const char* typed;
        int shown;
    } cases[] = {{"9", 8}, {"-3", 8}, {"x", 0}, {"0", 0}, {"", 0}, {"5", 5}, {"8", 8}, {"1", 1}, {"123", 8}};
    // The limits are 0 and 8. A text that is no number gives 0, but a negative number goes to the
    // upper limit: "-3" gives 8.
    for (const Case& c : cases) EXPECT_EQ(QrClampDigits(c.typed), c.shown) << c.typed;
}

TEST(DataFormatPage, DateFormatStoredLoadedAndSampled) {
    const auto& entries = QrDateFormatEntries();
    // The entry numbers checked below are positions in this list, where 24 is the last one, so a
    // changed length ends the test here.
    ASSERT_EQ(entries.size(), 25u);
    EXPECT_EQ(entries.front(), "dd.mm.yy");
    EXPECT_EQ(entries.back(), "date");

    CQrPrefSlection prefs;
    // The entries are written with points, and storing puts the separator in their place. Loading
    // goes the other way and finds both the entry and the separator from "dd/mm/yyyy".
    QrStoreDateFormat("dd.mm.yyyy", "/", prefs);
    EXPECT_EQ(prefs.m_strDateForm, "dd/mm/yyyy");
    EXPECT_EQ(prefs.m_strDateSeparator, "/");
    const QrDateFormatChoice loaded = QrLoadDateFormat(prefs.m_strDateForm);
    EXPECT_EQ(loaded.entry, 1);
    EXPECT_EQ(loaded.separator, "/");

    // Just the first character of a longer separator is used.
    QrStoreDateFormat("yyyy.mm.dd", "-/", prefs);
    EXPECT_EQ(prefs.m_strDateForm, "yyyy-mm-dd");
    QrStoreDateFormat("d.m.yy", "", prefs);
    EXPECT_EQ(prefs.m_strDateForm, "d.m.yy");
    EXPECT_EQ(prefs.m_strDateSeparator, ".");
    EXPECT_EQ(QrLoadDateFormat("date").entry, 24);
    // An unknown format gives -1, because 0 is the position of the first entry.
    EXPECT_EQ(QrLoadDateFormat("qq").entry, -1);

    EXPECT_EQ(QrDateExamplePattern("dd.mm.yyyy", "/"), "dd/mm/yyyy");
    EXPECT_EQ(QrDateExamplePattern("dd.mm.yyyy", ""), "dd.mm.yyyy");
    // These settings are shared by the whole program, so the pattern is saved here and put back at
    // the end. The checks in between are EXPECTs: a failing ASSERT would leave the function and
    // pass the changed pattern on to later tests.
    QrRegionalSettings& program = QrProgramRegional();
    const std::string saved = program.shortDatePattern;
    program.shortDatePattern = "dd/mm/yyyy";
    // The sample is read as day, month and year digits. The pattern decides their order and the
    // leading zeros: mm prints 09, m prints 9.
    EXPECT_EQ(FormatDateSample("29091995"), "29/09/1995");
    program.shortDatePattern = "yyyy.m.d";
    EXPECT_EQ(FormatDateSample("29091995"), "1995.9.29");
    program.shortDatePattern = saved;
}

TEST(DataFormatPage, OutputFileNames) {
    struct Case {
        int target;
        const char* name;
        const char* kept;
    } cases[] = {
        {2, "REPORT.TXT", "REPORT.TXT"}, {3, "a.txt", ""},      {4, "out.db", "out.db"},
        {5, "x.SQLITE", "x.SQLITE"},     {4, "x.mdb", ""},      {3, "/d/r.RTF", "/d/r.RTF"},
        {2, "/a.txt/report", ""},        {0, "report.txt", ""}, {2, "", ""},
    };
    // The extension is compared without regard to case and has to fit the target. Targets 4 and 5
    // each accept the other's database extension. In "/a.txt/report" the point belongs to a
    // directory, so the name has no extension and is dropped.
    for (const Case& c : cases) EXPECT_EQ(QrOutputFileNameFor(c.target, c.name), c.kept) << c.name;

    EXPECT_EQ(QrCancelledOutputName("/d/report.rtf", 5), "/d/report.db");
    EXPECT_EQ(QrCancelledOutputName("/d/report.rtf", 4), "/d/report.sqlite");
    // The point in v1.2 is part of a directory name. Cutting at the last point of the whole path
    // would give "/data/v1.db", so a name without an extension of its own gives an empty result.
    EXPECT_EQ(QrCancelledOutputName("/data/v1.2/report", 5), "");
    EXPECT_EQ(QrCancelledOutputName("/home/ann.lee/report", 2), "");
    EXPECT_EQ(QrCancelledOutputName("", 3), "");
    EXPECT_EQ(QrDefaultOutputName("", 2), "report.txt");
    EXPECT_EQ(QrDefaultOutputName("", 5), "report.db");
    // Never the document itself: its name with the target's extension.
    EXPECT_EQ(QrDefaultOutputName("/d/a.qnl", 3), "/d/a.rtf");
    EXPECT_EQ(QrDefaultOutputName("/d/a.qnl", 2), "/d/a.txt");
    EXPECT_EQ(QrDefaultOutputName("/d/a.qnl", 4), "/d/a.sqlite");
    EXPECT_EQ(QrDefaultOutputName("/d/a.qnl", 5), "/d/a.db");

    // The context keeps the text, RTF and database names apart; an unchanged name keeps its origin.
    CQr2InputResult context;
    QrSetContextOutputFile(context, 2, "/t/a.txt");
    QrSetContextOutputFile(context, 3, "/t/a.rtf");
    EXPECT_EQ(context.GetOutputFile(), "/t/a.txt");
    EXPECT_EQ(context.GetSecondOutputFile(), "/t/a.rtf");
    // Target 5 reads the same name that was set for the text target, while the RTF name stays in
    // the second one.
    EXPECT_EQ(QrContextOutputFile(context, 5), "/t/a.txt");
    context.SetOutputFileFromDocument(true);
    // Setting the name it already has must not clear the mark that the name came from the
    // document.
    QrSetContextOutputFile(context, 2, "/t/a.txt");
    EXPECT_TRUE(context.IsOutputFileFromDocument());
    const auto entries = QrOutputTargetEntries();
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[1].text, "Quarnel Prints ");
    EXPECT_EQ(entries[4].text, "SQLite database (.sqlite)");
    EXPECT_EQ(entries[5].text, "SQLite database (.db)");
    // The position in the list equals the target code, so a selected position can serve as the
    // code directly.
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].code, static_cast<int>(i));
}

TEST(PropertiesSheet, TemporaryFileEstimate) {
    // Each numeric field takes 8 bytes a record, as the large case below confirms: 400,000,000 ×
    // 10 × 8. Here that is 24 bytes, and the two other fields add 4, which makes 28 × 1,000,000.
    // The product has to be formed in 64 bits.
    EXPECT_EQ(QrTemporaryFileSize(1'000'000, 3, 2, 8'388'608), 28'000'000u);
    // 28,000,000 / 1,048,576 is about 26.7, and the fraction is cut off, not rounded.
    EXPECT_EQ(QrSizeText(QrTemporaryFileSize(1'000'000, 3, 2, 8'388'608)), "26MB");
    EXPECT_EQ(QrSizeText(QrTemporaryFileSize(1'000'000, 3, 2, 16'777'216)), "22MB");
    // With a last argument this large nothing is left for the file, and a size of 0 is shown as an
    // empty text.
    EXPECT_EQ(QrSizeText(QrTemporaryFileSize(1'000'000, 3, 2, 1ull << 30)), "");
    // Beyond 32 bits: 400 million records of 10 numeric fields.
    EXPECT_EQ(QrTemporaryFileSize(400'000'000, 10, 0, 0), 32'000'000'000u);
    struct Case {
        uint64_t bytes;
        const char* text;
    } cases[] = {{0, ""}, {1023, "1023"}, {1024, "1KB"}, {1'048'575, "1023KB"}, {1'048'576, "1MB"}};
    // The unit changes exactly at 1024 and 1,048,576. One byte below the second limit still reads
    // 1023KB, because the division cuts off.
    for (const Case& c : cases) EXPECT_EQ(QrSizeText(c.bytes), c.text) << c.bytes;
}

TEST(PropertiesSheet, StartPage) {
    struct Case {
        int asked;
        bool ruleView;
        int inputPage, start;
    } cases[] = {
        {1, true, 1, 1}, {1, true, 0, 0}, {0, true, 2, 0},  {0, true, 1, 1},
        {3, true, 0, 3}, {2, true, 1, 2}, {3, false, 1, 0}, {1, false, 1, 0},
    };
    // Without a rule view the sheet starts on page 0 whatever was asked. With one, pages 2 and 3
    // are taken as asked, while for 0 and 1 the input page decides: 1 gives page 1, other values
    // give page 0.
    for (const Case& c : cases)
        EXPECT_EQ(QrPropertiesStartPage(c.asked, c.ruleView, c.inputPage), c.start)
            << c.asked << ' ' << c.ruleView << ' ' << c.inputPage;
}
