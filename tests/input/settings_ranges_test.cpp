/*
 * Checks how an analysis context and the display preferences take settings from a profile, bring
 * them into range, apply them and write them back. Some values are bounded while loading and
 * others wait for Validate, so the tests look at a value both before and after that call where it
 * matters. Regional settings exist once for the program and again in each context; the fixture
 * saves and restores the program's, and the tests check which of the two a call changes. The rest
 * covers the preferences piece in a document, the report font, the file type filters and a block
 * of fixed-width strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/archive.h"
#include "common/intl.h"
#include "common/profile.h"
#include "input/file_types.h"
#include "input/input_result.h"
#include "input/pref_selection.h"
#include "input/rule_options.h"

namespace {

// Keeps the program-wide regional settings of the tests apart.
class SettingsTest : public ::testing::Test {
protected:
    // The regional settings outlive a test, and one test here sets the program's currency decimals
    // to 4. Without the copy made here and put back in TearDown, that value would reach the tests
    // that run later.
    void SetUp() override {
        m_saved = {QrProgramRegional().shortDatePattern, QrProgramRegional().thousand,
                   QrProgramRegional().decimal, QrProgramRegional().digits,
                   QrProgramRegional().currencyDigits};
    }
    void TearDown() override {
        QrProgramRegional().shortDatePattern = m_saved.date;
        QrProgramRegional().thousand = m_saved.thousand;
        QrProgramRegional().decimal = m_saved.decimal;
        QrProgramRegional().digits = m_saved.digits;
        QrProgramRegional().currencyDigits = m_saved.currency;
    }
    // SetUp fills this by position, so the order of the members has to match the list there. The
    // three strings share a type, and a swap among them would compile without complaint.
    struct Saved {
        std::string date, thousand, decimal;
        int digits, currency;
    } m_saved;
    // GoogleTest builds a new fixture object for each test, so this profile starts empty every
    // time.
    CMemoryProfile m_profile;
};

TEST_F(SettingsTest, NewContextHasTheInitialValues) {
    CQr2InputResult c;
    EXPECT_EQ(c.GetSourceName(), "<No Data Source chosen>");
    EXPECT_EQ(c.Thresholds().minCases, 20u);
    EXPECT_DOUBLE_EQ(c.Thresholds().accuracy, 0.95);
    EXPECT_DOUBLE_EQ(c.Thresholds().probability, 0.95);
    EXPECT_DOUBLE_EQ(c.Thresholds().tolerance, 0.05);
    EXPECT_DOUBLE_EQ(c.Thresholds().minFormulaDeviation, 1.0);
    EXPECT_EQ(c.GetConnectString(), "ODBC;");
    EXPECT_EQ(c.DeviationReport().maxDeviations, 100);
    EXPECT_EQ(c.DeviationReport().printDeviations, 1);
    EXPECT_EQ(c.GetPrintRuleReport(), 1);
    EXPECT_EQ(c.ReportWords(), (std::array<int32_t, 8>{1, 0, 0, 1, 0, -1, 0, 100}));
    EXPECT_EQ(c.Thresholds().maxConditions, 2);
    EXPECT_EQ(c.LogFont().faceName, "Times New Roman");
    EXPECT_EQ(c.GetPointSize(), 120);
    EXPECT_TRUE(c.GetRuleKinds().linear);
    EXPECT_EQ(c.RuleOptions().m_bCaseDev, 0);
}

TEST_F(SettingsTest, ValidateBringsValuesIntoRange) {
    CQr2InputResult c;
    // Values outside the range go to its nearer end and not back to the default: accuracy 0.5
    // becomes 0.8, although a new context starts at 0.95.
    c.Thresholds().minCases = 2;
    c.Thresholds().accuracy = 0.5;
    c.Thresholds().probability = 0.01;
    c.DeviationReport().firstDeviation = -5;
    c.SetOutputTarget(12);
    c.DeviationReport().maxDeviations = 0;
    c.Validate();
    EXPECT_EQ(c.Thresholds().minCases, 3u);
    EXPECT_DOUBLE_EQ(c.Thresholds().accuracy, 0.8);
    EXPECT_DOUBLE_EQ(c.Thresholds().probability, 0.1);
    EXPECT_EQ(c.DeviationReport().firstDeviation, 0);
    EXPECT_EQ(c.GetOutputTarget(), 9);
    EXPECT_EQ(c.DeviationReport().maxDeviations, 1);
    // The largest 32-bit number must count as too many. Taken as a signed -1 it would end at the
    // lower bound of 3 instead of the upper one.
    c.Thresholds().minCases = 4294967295u;
    c.Thresholds().accuracy = 1.2;
    c.Validate();
    EXPECT_EQ(c.Thresholds().minCases, 100'000'000u);
    EXPECT_DOUBLE_EQ(c.Thresholds().accuracy, 1.0);
}

TEST_F(SettingsTest, StepValueOfTheRecordCount) {
    // Pairs of record count and expected step, placed on both sides of a change: 20 gives 3 and 21
    // gives 10, 200 gives 10 and 201 gives 20. The last three match the count divided by 200 and
    // rounded down, so 10001 still gives 50.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 3},     {20, 3},    {21, 10},    {200, 10},   {201, 20},     {2000, 20},     {2001, 30},
        {5000, 40}, {7777, 50}, {10000, 50}, {10001, 50}, {100000, 500}, {1000000, 5000}};
    for (auto [n, m] : cases) EXPECT_EQ(CQrInputResult::StepValue(n), m) << n;
    CQr2InputResult c;
    c.SetRecordCount(5000);
    c.ComputeDefaultMinimumCases();
    EXPECT_EQ(c.Thresholds().minCases, 40u);
}

TEST_F(SettingsTest, ProbabilityFollowsTheFileSizeWhenTheProfileHolds95) {
    struct Case {
        uint32_t records;
        int stored;
        bool caseDev;
        double expected;
    };
    // A stored 95 is replaced by a value that depends on the record count and the case limit flag,
    // while a stored 90 is used as 0.90 whatever they are. With 500 records, 95 stays 0.95 without
    // the flag and drops to 0.1 with it.
    const Case cases[] = {
        {5000, 95, false, 0.99},     {5000, 95, true, 0.974},     {7777, 95, false, 0.99},
        {7777, 95, true, 0.979},     {50000, 95, false, 0.999},   {50000, 95, true, 0.9959},
        {150000, 95, false, 0.9999}, {150000, 95, true, 0.99866}, {500, 95, true, 0.1},
        {500, 95, false, 0.95},      {50000, 90, false, 0.90},    {50000, 90, true, 0.90},
    };
    for (const auto& k : cases) {
        CMemoryProfile profile;
        profile.WriteProfileInt("Options", "QualProbability6", k.stored);
        CQr2InputResult c;
        // The record count and the flag below are set before the load, because the load uses them
        // to decide what a stored 95 becomes.
        c.SetRecordCount(k.records);
        c.RuleOptions().m_bCaseDev = k.caseDev ? 1 : 0;
        c.LoadAnalysisSettings(profile);
        // The tolerance leaves room for floating-point error only, so 0.979 must be met to its
        // last digit and not just roughly.
        EXPECT_NEAR(c.Thresholds().probability, k.expected, 1e-12)
            << k.records << " " << k.stored << " " << k.caseDev;
    }
}

TEST_F(SettingsTest, AnalysisSettingsReadWithTheirRangesAndWriteBack) {
    // The profile holds these as whole percents. 50 means 0.5 and is raised to 0.8; the tolerance
    // of 40 means 0.4 and is lowered to 0.2.
    m_profile.WriteProfileInt("Options", "QuanAccLevel", 50);
    m_profile.WriteProfileInt("Options", "QuanTolerance", 40);
    m_profile.WriteProfileInt("Options", "MaxNDisplay", 0);
    m_profile.WriteProfileInt("Options", "Sort", 7);
    m_profile.WriteProfileInt("form", "rules", -3);
    m_profile.WriteProfileInt("form", "min_cases", 1);
    m_profile.WriteProfileInt("Rules", "MinRulesInDevs", 1);
    // The yes/no options go by sign: 5 loads as 1 and the -1 below as 0, the same as in the
    // document piece.
    m_profile.WriteProfileInt("Rules", "LinearB", 5);
    m_profile.WriteProfileInt("Rules", "ParabolaB", -1);
    CQr2InputResult c;
    c.LoadAnalysisSettings(m_profile);
    EXPECT_DOUBLE_EQ(c.Thresholds().accuracy, 0.8);
    EXPECT_DOUBLE_EQ(c.Thresholds().tolerance, 0.2);
    EXPECT_EQ(c.ReportWords()[kWordMaxDisplay], 1);
    EXPECT_EQ(c.ReportWords()[kWordSort], 2);
    EXPECT_EQ(c.DeviationReport().rulesChoice, 0);
    EXPECT_EQ(c.Thresholds().minCases, 1u);  // bounded only by the next validation
    c.Validate();
    EXPECT_EQ(c.Thresholds().minCases, 3u);
    EXPECT_EQ(c.RuleOptions().m_nMinRulesInDevs, 2);
    EXPECT_EQ(c.RuleOptions().m_bLinear, 1);
    EXPECT_EQ(c.RuleOptions().m_bParabola, 0);

    c.Thresholds().accuracy = 0.87;
    c.Thresholds().tolerance = 0.05;
    c.SaveAnalysisSettings(m_profile);
    EXPECT_EQ(m_profile.GetProfileInt("Options", "QuanAccLevel", 0), 87);
    EXPECT_EQ(m_profile.GetProfileInt("Options", "QuanTolerance", 0), 5);
    // The save writes the values in use, so the out-of-range 1 put into the profile at the start
    // is replaced by 3, and the minimum of rules by 2.
    EXPECT_EQ(m_profile.GetProfileInt("form", "min_cases", 0), 3);
    EXPECT_EQ(m_profile.GetProfileInt("Rules", "MinRulesInDevs", 0), 2);

    CMemoryProfile big;
    big.WriteProfileInt("Rules", "MinRulesInDevs", 20000);
    CQrOptionInfo o;
    o.LoadFromRegistry(big);
    EXPECT_EQ(o.m_nMinRulesInDevs, 10000);
    big.WriteProfileInt("Rules", "MinRulesInDevs", 9999);
    // Loading again into the same object must overwrite the 10000 left by the first load; 9999 is
    // inside the range and passes unchanged.
    o.LoadFromRegistry(big);
    EXPECT_EQ(o.m_nMinRulesInDevs, 9999);
}

TEST_F(SettingsTest, ReportSettingsReadWithTheirRanges) {
    // Each number lies outside its range and is bounded by the load itself, with no Validate: 5000
    // becomes 1000, 7 becomes 1, -4 becomes 0 and the viewer 12 becomes 9.
    m_profile.WriteProfileInt("ReportDeviations", "MaxDevsPrint", 5000);
    m_profile.WriteProfileInt("ReportDeviations", "PrintDevs", 7);
    m_profile.WriteProfileInt("ReportDeviations", "FirstDev", -4);
    m_profile.WriteProfileInt("form", "viewer", 12);
    m_profile.WriteProfileString("Options", "ASCIIFILE", "/home/u/out.txt");
    m_profile.WriteProfileString("Options", "SubHeader", "Audit");
    CQr2InputResult c;
    c.LoadReportSettings(m_profile);
    EXPECT_EQ(c.DeviationReport().maxDeviations, 1000);
    EXPECT_EQ(c.DeviationReport().printDeviations, 1);
    EXPECT_EQ(c.DeviationReport().firstDeviation, 0);
    EXPECT_EQ(c.GetOutputTarget(), 9);
    EXPECT_EQ(c.GetOutputFile(), "/home/u/out.txt");
    EXPECT_EQ(c.GetSecondOutputFile(), "/home/u/out.txt");
    EXPECT_EQ(c.GetSubheading(), "Audit");
    EXPECT_FALSE(c.IsOutputFileFromDocument());  // the user's own profile

    c.SetOutputTarget(3);
    // Loading gave the one ASCIIFILE entry to both output files; saving writes the second file's
    // name back to it.
    c.SetSecondOutputFile("/home/u/second.rtf");
    c.SaveReportSettings(m_profile);
    EXPECT_EQ(m_profile.GetProfileString("Options", "ASCIIFILE"), "/home/u/second.rtf");
    EXPECT_EQ(m_profile.GetProfileInt("form", "viewer", 0), 3);
}

TEST_F(SettingsTest, DisplayPreferencesRangesAndRegionalSettings) {
    m_profile.WriteProfileString("Date preference", "dateForm", "d.m");
    // Section and entry names are lookup keys, so they must stay spelled exactly as the
    // preferences read them, here and in the checks after saving.
    m_profile.WriteProfileInt("Multitasking", "frequancy", 7);
    m_profile.WriteProfileInt("Curr preference", "Digits", 12);
    m_profile.WriteProfileInt("Num preference", "Digits", -1);
    m_profile.WriteProfileInt("Num preference", "system", 5);
    CQrPrefSlection p;
    p.LoadFromProfile(m_profile);
    EXPECT_EQ(p.m_strDateForm, "dd.mm.yy");
    EXPECT_EQ(p.m_nFrequency, 2);
    EXPECT_EQ(p.m_nCurrencyDigits, 9);
    EXPECT_EQ(p.m_nNumberDigits, 0);
    EXPECT_EQ(p.m_bNumberSystem, 1);

    // Following the system without "iDigits": the number decimals take the current currency decimals.
    QrProgramRegional().currencyDigits = 4;
    // The preferences' own decimals are 0 at this point, so the 4 shows that they are passed over
    // while the number row follows the system.
    EXPECT_EQ(p.GetNumberDigits(m_profile), 4);

    // Fixed by the user: the preferences' own characters and decimals.
    p.m_bCurrencySystem = p.m_bNumberSystem = p.m_bDateSystem = 0;
    // Only the first character is applied, which gives "," below, yet the text is kept whole and
    // saved as ",x" at the end of the test.
    p.m_strDecimal = ",x";
    p.m_strThousand = "";
    p.m_nNumberDigits = 3;
    p.m_nCurrencyDigits = 1;
    p.m_strDateForm = "dd.mm.yyyy";
    // The separator takes the place of the dots in the date form, so "dd.mm.yyyy" is applied as
    // "dd/mm/yyyy".
    p.m_strDateSeparator = "/";
    // They are applied to the regional settings they are given (an analysis context's).
    QrRegionalSettings regional;
    // Kept to show that applying the preferences changes the object passed in and leaves the
    // program's settings alone.
    const std::string programDecimal = QrProgramRegional().decimal;
    p.ApplyRegionalSettings(m_profile, regional);
    EXPECT_EQ(QrProgramRegional().decimal, programDecimal);
    EXPECT_EQ(regional.decimal, ",");
    EXPECT_EQ(regional.thousand, "");
    EXPECT_EQ(regional.digits, 3);
    EXPECT_EQ(regional.currencyDigits, 1);
    EXPECT_EQ(regional.shortDatePattern, "dd/mm/yyyy");
    // A decimal character of the user's the same as the thousands takes it from them.
    p.m_strThousand = ",";
    QrRegionalSettings point;
    p.ApplyRegionalSettings(m_profile, point);
    EXPECT_EQ(point.decimal, ",");
    EXPECT_EQ(point.thousand, ".");
    // A thousands character of the user's the same as the decimal character it replaces (a comma
    // locale's) takes it: the decimal becomes the locale's thousands character.
    QrRegionalSettings comma;
    // The preferences are the same as for the case before, with "," for both characters. Only the
    // settings they are applied to differ, and that alone turns the result round.
    comma.decimal = ",";
    comma.thousand = ".";
    p.ApplyRegionalSettings(m_profile, comma);
    EXPECT_EQ(comma.decimal, ".");
    EXPECT_EQ(comma.thousand, ",");
    // Cleared so that the two characters no longer clash in the checks that follow.
    p.m_strThousand = "";

    // Following the system: the "intl" values; the characters only when both number rows follow it.
    m_profile.WriteProfileString("intl", "sShortDate", "MM/DD/YYYY");
    m_profile.WriteProfileString("intl", "sDecimal", ";");
    m_profile.WriteProfileInt("intl", "iDigits", 5);
    p.m_bDateSystem = p.m_bNumberSystem = 1;
    p.ApplyRegionalSettings(m_profile, regional);
    EXPECT_EQ(regional.shortDatePattern, "mm/dd/yyyy");
    // The currency row is still fixed by the user, so the "intl" decimal character waits, although
    // the number of decimals already follows "iDigits".
    EXPECT_EQ(regional.decimal, ",");
    EXPECT_EQ(regional.digits, 5);
    p.m_bCurrencySystem = 1;
    p.ApplyRegionalSettings(m_profile, regional);
    EXPECT_EQ(regional.decimal, ";");

    p.SaveToProfile(m_profile);
    EXPECT_EQ(m_profile.GetProfileString("Num preference", "seperator"), ",x");
    EXPECT_EQ(m_profile.GetProfileInt("Multitasking", "frequancy", -1), 2);
}

// The document's number format is resolved from the system's settings each time it is set: characters of
// the user's own do not stay once the rows follow the system again, and an empty decimal character is ".".
TEST_F(SettingsTest, TheNumberFormatIsResolvedFromTheSystemEachTime) {
    CQr2InputResult context;
    // The context is given a pointer; the profile is a member of the fixture and so outlives this
    // local context.
    context.SetProfile(&m_profile);
    QrRegionalSettings system;
    system.currencyDigits = 2;
    QrNumberFormat own = context.GetNumberFormat();
    own.numberSystem = false;
    own.numberDigits = 4;
    own.decimal = ",";
    own.thousand = ".";
    own.dateSystem = false;
    own.dateForm = "mm/dd/yyyy";
    own.dateSeparator = "/";
    context.SetNumberFormat(own, system);
    EXPECT_EQ(context.GetNumberFormat(), own);
    // This reference is taken once and read after each later SetNumberFormat, so the context has
    // to update the same object and not replace it.
    const QrRegionalSettings& regional = context.GetRegional();
    EXPECT_EQ(regional.decimal, ",");
    EXPECT_EQ(regional.thousand, ".");
    EXPECT_EQ(regional.digits, 4);
    EXPECT_EQ(regional.shortDatePattern, "mm/dd/yyyy");

    // A copy, so that own keeps the user's settings for the cases further down.
    QrNumberFormat followed = own;
    followed.numberSystem = followed.dateSystem = true;
    context.SetNumberFormat(followed, system);
    EXPECT_EQ(regional.decimal, system.decimal);
    EXPECT_EQ(regional.thousand, system.thousand);
    // The copy still carries 4 decimals. The 2 is the system's currency decimals, used because the
    // profile has no "iDigits".
    EXPECT_EQ(regional.digits, 2);
    EXPECT_EQ(regional.shortDatePattern, system.shortDatePattern);

    own.decimal.clear();
    context.SetNumberFormat(own, system);
    EXPECT_EQ(regional.decimal, ".");

    // The Data Format page's thousands character typed as the system's decimal one (a comma locale's)
    // takes it; the decimal becomes the system's thousands character.
    QrRegionalSettings comma = system;
    comma.decimal = ",";
    comma.thousand = ".";
    own.decimal = ",";
    own.thousand = ",";
    context.SetNumberFormat(own, comma);
    EXPECT_EQ(regional.decimal, ".");
    EXPECT_EQ(regional.thousand, ",");
}

TEST_F(SettingsTest, DamagedPreferencesPieceFallsBackToTheProfile) {
    CQrPrefSlection stored;
    stored.m_nNumberDigits = 5;
    stored.m_strDecimal = ",";
    CMemoryArchiveStream out;
    {
        CArchive ar(out, CArchive::store);
        stored.Serialize(ar);
        ar.Close();
    }
    std::vector<uint8_t> bytes = out.GetData();
    // The piece is 25 bytes long. The size is checked first because the cut below relies on it:
    // taking off 3 leaves 22, too few for the whole piece.
    ASSERT_EQ(bytes.size(), 2u + 2 + 9 + 2 + 2 + 2 + 2 + 2 + 2);
    CQrPrefSlection whole;
    {
        CMemoryArchiveStream in(bytes);
        CArchive ar(in, CArchive::load);
        whole.Serialize(ar, m_profile);
    }
    EXPECT_EQ(whole.m_nNumberDigits, 5);
    EXPECT_EQ(whole.m_strDecimal, ",");
    // Written only after the whole piece has been read. 7 differs from the stored 5, so the last
    // check can tell which source the value came from.
    m_profile.WriteProfileInt("Num preference", "Digits", 7);
    bytes.resize(bytes.size() - 3);
    CQrPrefSlection damaged;
    {
        CMemoryArchiveStream in(bytes);
        CArchive ar(in, CArchive::load);
        damaged.Serialize(ar, m_profile);
    }
    EXPECT_EQ(damaged.m_nNumberDigits, 7);
    // Neither the stored 5 nor the stored "," is left, so a piece that breaks off is not mixed
    // with the profile's values.
    EXPECT_EQ(damaged.m_strDecimal, ".");
}

TEST_F(SettingsTest, ReportFontFromTheProfileAndItsFallback) {
    m_profile.WriteProfileString("LastFont", "Font", "");
    CQr2InputResult c;
    c.ResetReportFont(m_profile);
    // An entry that is present but empty counts as the face name; the name a new context starts
    // with does not step in.
    EXPECT_EQ(c.LogFont().faceName, "");
    c.CreateReportFont(m_profile);  // refused: the fallback face, which is empty too
    EXPECT_FALSE(c.HasReportFontObject());
    QrLogFont font;
    font.faceName = "A very long face name that goes beyond thirty-one characters";
    font.height = -13;
    c.SetReportFont(font, 100, m_profile);
    EXPECT_TRUE(c.HasReportFontObject());
    // A Windows LOGFONT has room for 32 characters including the closing zero, so the name is cut
    // to 31.
    EXPECT_EQ(c.LogFont().faceName.size(), 31u);
    EXPECT_EQ(m_profile.GetProfileInt("LastFont", "FontPtSize", 0), 100);
    // The height keeps its minus sign in the profile; in a LOGFONT the sign decides how the height
    // is measured.
    EXPECT_EQ(m_profile.GetProfileInt("LastFont", "FontSize", 0), -13);
}

TEST_F(SettingsTest, FileTypesAndTheConstantStringTable) {
    const CQrFileTypeList& types = QrFileTypes();
    // Case and a leading dot do not matter in the lookup, and "xl" alone already finds the Excel
    // entry. -1 means that no type fits.
    EXPECT_EQ(types.FindExtension("CSV"), 1);
    EXPECT_EQ(types.FindExtension(".XLSB"), 3);
    EXPECT_EQ(types.FindExtension("doc"), -1);
    EXPECT_EQ(types.FindExtension("xls"), 3);
    EXPECT_EQ(types.FindExtension("xl"), 3);
    EXPECT_EQ(types.GetSourceType("dbf"), 1);
    EXPECT_EQ(types.GetSourceType("doc"), -1);
    m_profile.WriteProfileString("files", "ext", "*.mdb");
    // The "*.mdb" from the profile is already among the Access patterns, and the result holds the
    // four types with no further entry for it.
    EXPECT_EQ(types.BuildFilter(0, m_profile),
              "MS Access Files(*.mdb;*.accdb)|*.mdb;*.accdb|"
              "dBASE,FoxPro,Clipper Files(*.dbf)|*.dbf|"
              "Text Files(*.txt;*.csv)|*.txt;*.csv|"
              "MS Excel Files(*.xls;*.xlsx;*.xlsm;*.xlsb)|*.xls;*.xlsx;*.xlsm;*.xlsb|");
    // This filter is complete, with All Files and the double bar that ends a filter list, whereas
    // the text from BuildFilter ends in a single bar.
    EXPECT_EQ(types.GetFilter(0, 2), "dBASE,FoxPro,Clipper Files(*.dbf)|*.dbf|All Files(*.*)|*.*||");

    CQrConstantStringArray table;
    // Each string gets a slot of 4 characters plus a closing zero, so the second starts at byte 5.
    // "ab" is filled up with zeros and "abcdef" is cut to "abcd".
    EXPECT_EQ(table.Build({"ab", "abcdef"}, 4), 2u);
    const char expected[10] = {'a', 'b', 0, 0, 0, 'a', 'b', 'c', 'd', 0};
    // The length is given on both sides because the block has zeros inside, and a comparison as
    // plain C strings would stop after "ab".
    EXPECT_EQ(std::string(table.GetBlock(), 10), std::string(expected, 10));
    EXPECT_STREQ(table.GetAt(1), "abcd");

    CQrDLLs libraries;
    EXPECT_TRUE(libraries.IsOdbcLoaded());
    EXPECT_FALSE(libraries.Failed());
}

}  // namespace
