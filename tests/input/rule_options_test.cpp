/*
 * Checks the rule options of a CQrOptionInfo through each way in and out that the tests use: by
 * name, through the profile, as a document piece, and as driver switches and page boxes. The first
 * three tests loop over one table that pairs an option's name with a member pointer, so a value
 * set by text can be checked in the field itself. The later tests spell out the stored words,
 * defaults, switches and control numbers instead of asking the option table for them, so a changed
 * row shows up as a failure. Profiles and streams live in memory and belong to a single test.
 */
#include "input/rule_options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/archive.h"
#include "common/profile.h"

namespace {

// The member pointer gives a second path to the option that does not go through the name lookup,
// so a name tied to the wrong field cannot pass by reading back its own mistake.
struct NamedMember {
    const char* name;
    int32_t CQrOptionInfo::*member;
    bool inProfile;
};

// Every name the option table knows, with the member it sets and whether the profile keeps it.
constexpr NamedMember kNames[] = {
    {"LinearB", &CQrOptionInfo::m_bLinear, true},
    {"ParabolaB", &CQrOptionInfo::m_bParabola, true},
    {"MultiParamB", &CQrOptionInfo::m_bMultiParam, true},
    {"PercB", &CQrOptionInfo::m_bPercentage, true},
    {"IntervalB", &CQrOptionInfo::m_bInterval, true},
    {"SimpleB", &CQrOptionInfo::m_bSimple, true},
    {"DateCompB", &CQrOptionInfo::m_bDateComp, true},
    {"StartWB", &CQrOptionInfo::m_bStartsWith, true},
    {"QAQB", &CQrOptionInfo::m_bSpelling, true},
    {"DevRB", &CQrOptionInfo::m_bOutstanding, true},
    {"LargeDev", &CQrOptionInfo::m_bLargeDev, true},
    {"CaseDev", &CQrOptionInfo::m_bCaseDev, true},
    {"CaseLimit", &CQrOptionInfo::m_nCaseLimit, false},
    {"BRulesInDevs", &CQrOptionInfo::m_bFilterFalseAlarms, true},
    {"MinRulesInDevs", &CQrOptionInfo::m_nMinRulesInDevs, true},
};

TEST(RuleOptionNames, EachNameSetsAndReadsItsOwnMember) {
    for (const NamedMember& n : kNames) {
        SCOPED_TRACE(n.name);
        CQrOptionInfo options;
        CQrOptionInfo untouched;
        // SetByName stores the 7 as it is, even in the yes/no options; holding to 0 or 1 is left
        // to the document piece and the profile load.
        ASSERT_TRUE(options.SetByName(n.name, 7));
        EXPECT_EQ(options.*n.member, 7);
        EXPECT_EQ(options.GetByName(n.name), 7);
        // No other member moved.
        for (const NamedMember& other : kNames) {
            // Rows are told apart by the field they point to, since the option just set is the one
            // field allowed to differ from a fresh object.
            if (other.member == n.member) continue;
            EXPECT_EQ(options.*other.member, untouched.*other.member) << other.name;
        }
    }
}

TEST(RuleOptionNames, UnknownNamesSetNothingAndReadZero) {
    CQrOptionInfo options;
    EXPECT_FALSE(options.SetByName("NoSuchOption", 5));
    EXPECT_FALSE(options.SetByName("", 5));
    // Zero is also what an option that is off reads, so only the result of SetByName tells an
    // unknown name from a known one.
    EXPECT_EQ(options.GetByName("NoSuchOption"), 0);
    CQrOptionInfo defaults;
    for (const NamedMember& n : kNames) EXPECT_EQ(options.*n.member, defaults.*n.member) << n.name;
}

TEST(RuleOptionNames, TheProfileKeepsEveryOptionButTheCaseLimit) {
    CMemoryProfile profile;
    CQrOptionInfo options;
    for (const NamedMember& n : kNames) options.SetByName(n.name, 0);
    options.m_nCaseLimit = 9;
    options.m_nMinRulesInDevs = 40;
    options.SaveToRegistry(profile);
    // The -1 given as default stands for a missing entry. The options hold 0, 40 or 9 when saved,
    // so a result other than -1 means the entry was written.
    for (const NamedMember& n : kNames)
        EXPECT_EQ(profile.GetProfileInt("Rules", n.name, -1) != -1, n.inProfile) << n.name;

    CQrOptionInfo loaded;
    loaded.LoadFromRegistry(profile);
    // 40 lies inside the range the load allows, so it must come back unchanged.
    EXPECT_EQ(loaded.m_nMinRulesInDevs, 40);
    EXPECT_EQ(loaded.m_bLinear, 0);
    EXPECT_EQ(loaded.m_nCaseLimit, 1);  // not in the profile: the default stays
}

// The document piece stays as stored documents hold it: linear, hyperbola, multi-parameter, percentage,
// interval, basic, date-part, starts-with, the flag word (spelling, outstanding, significant only, case
// limit on, the case limit from bit 4), filter false alarms, minimum rules in deviations.
TEST(RuleOptionRows, TheDocumentPieceKeepsItsLayout) {
    CQrOptionInfo options;
    options.m_bLinear = 1;
    options.m_bParabola = 0;
    options.m_bMultiParam = 5;   // held to 1 in the document
    options.m_bPercentage = -2;  // held to 0
    options.m_bInterval = 0;
    options.m_bSimple = 1;
    options.m_bDateComp = 0;
    options.m_bStartsWith = 1;
    options.m_bSpelling = 0;
    options.m_bOutstanding = 1;
    options.m_bLargeDev = 1;
    options.m_bCaseDev = 1;
    options.m_nCaseLimit = 12;
    options.m_bFilterFalseAlarms = 0;
    options.m_nMinRulesInDevs = 77;
    CMemoryArchiveStream stream;
    {
        // The archive is closed and gone before GetData is read below, so the stream then holds
        // the whole piece.
        CArchive ar(stream, CArchive::store);
        options.Serialize(ar);
        ar.Close();
    }
    // The ninth word is 206: 2 for outstanding, 4 for significant only, 8 for the case limit being
    // on, and 12 << 4 = 192 for the limit. Spelling is off, so bit 0 stays clear.
    const std::array<int32_t, 11> expected{1, 0, 1, 0, 0, 1, 0, 1, 2 | 4 | 8 | (12 << 4), 0, 77};
    std::array<int32_t, 11> words{};
    {
        CMemoryArchiveStream in(stream.GetData());
        CArchive ar(in, CArchive::load);
        // Reading bare words without Serialize catches an error that storing and loading would
        // make alike and so hide from each other.
        for (int32_t& w : words) ar >> w;
    }
    EXPECT_EQ(words, expected);

    // Read back, each word lands on its option.
    CQrOptionInfo loaded;
    CMemoryArchiveStream in(stream.GetData());
    CArchive ar(in, CArchive::load);
    loaded.Serialize(ar);
    EXPECT_EQ(loaded.Kinds().linear, true);
    // The 5 set above was stored as 1, so the original number cannot come back.
    EXPECT_EQ(loaded.m_bMultiParam, 1);
    EXPECT_EQ(loaded.m_bSpelling, 0);
    EXPECT_EQ(loaded.m_bOutstanding, 1);
    EXPECT_EQ(loaded.m_bLargeDev, 1);
    EXPECT_EQ(loaded.m_bCaseDev, 1);
    EXPECT_EQ(loaded.m_nCaseLimit, 12);
    EXPECT_EQ(loaded.m_bFilterFalseAlarms, 0);
    EXPECT_EQ(loaded.m_nMinRulesInDevs, 77);
}

// The built-in defaults, the driver's switches and the boxes of the Rule Type pages as users know them.
TEST(RuleOptionRows, DefaultsSwitchesAndBoxesStay) {
    const CQrOptionInfo defaults;
    EXPECT_EQ(defaults.m_bStartsWith, 1);
    EXPECT_EQ(defaults.m_bLargeDev, 0);
    EXPECT_EQ(defaults.m_bCaseDev, 0);
    EXPECT_EQ(defaults.m_nCaseLimit, 1);
    EXPECT_EQ(defaults.m_nMinRulesInDevs, 3);
    EXPECT_EQ(defaults.m_bFilterFalseAlarms, 1);
    struct Switch {
        const char* text;
        int32_t CQrOptionInfo::*member;
        // What the switch writes into the member: 0 for the switches that turn something off, 1
        // for those that turn something on.
        int32_t value;
        int control;
    };
    const Switch switches[] = {
        {"--no-linear", &CQrOptionInfo::m_bLinear, 0, 1014},
        {"--no-hyperbola", &CQrOptionInfo::m_bParabola, 0, 1016},
        {"--no-multiparameters", &CQrOptionInfo::m_bMultiParam, 0, 1018},
        {"--no-percentage", &CQrOptionInfo::m_bPercentage, 0, 1019},
        {"--no-basic", &CQrOptionInfo::m_bSimple, 0, 1025},
        {"--no-intervals", &CQrOptionInfo::m_bInterval, 0, 1022},
        {"--no-dates", &CQrOptionInfo::m_bDateComp, 0, 1026},
        {"--starts-with", &CQrOptionInfo::m_bStartsWith, 1, 1027},
        {"--no-spelling", &CQrOptionInfo::m_bSpelling, 0, 1067},
        {"--no-outstanding", &CQrOptionInfo::m_bOutstanding, 0, 1074},
        {"--significant-only", &CQrOptionInfo::m_bLargeDev, 1, 1205},
        {"--all-deviations", &CQrOptionInfo::m_bFilterFalseAlarms, 0, 1063},
    };
    int withSwitch = 0;
    for (const QrRuleOptionRow& row : QrRuleOptionRows()) {
        // Comparing addresses demands that the lookup returns the table's own row, and that no two
        // rows share an id, because the second of them would get the first one's address or the
        // reverse.
        EXPECT_EQ(&QrRuleOptionRowOf(row.id), &row);
        if (!row.driverSwitch) continue;
        ++withSwitch;
        const Switch* known = nullptr;
        for (const Switch& s : switches)
            if (std::string(s.text) == row.driverSwitch) known = &s;
        // This has to stop the test, because known is dereferenced on the next lines.
        ASSERT_NE(known, nullptr) << row.driverSwitch;
        EXPECT_EQ(row.member, known->member) << row.driverSwitch;
        EXPECT_EQ(row.driverValue, known->value) << row.driverSwitch;
        EXPECT_EQ(row.controlId, known->control) << row.driverSwitch;
    }
    // The loop goes from the rows to the list, so a listed switch that has no row would show up
    // only in this count.
    EXPECT_EQ(withSwitch, static_cast<int>(std::size(switches)));

    // A box that shows an option off is ticked while the option is off, and stores it so.
    CQrOptionInfo options;
    options.m_bFilterFalseAlarms = 0;
    QrRuleSwitches shown = options.Switches();
    EXPECT_TRUE(shown[QrRuleOption::FilterFalseAlarms]);
    shown[QrRuleOption::FilterFalseAlarms] = false;
    // This box is not inverted: unticked stores 0 here, while the unticked box above stores 1,
    // both in one SetSwitches call.
    shown[QrRuleOption::Hyperbola] = false;
    options.SetSwitches(shown);
    EXPECT_EQ(options.m_bFilterFalseAlarms, 1);
    EXPECT_EQ(options.m_bParabola, 0);
    EXPECT_FALSE(options.Kinds().parabola);
}

}  // namespace
