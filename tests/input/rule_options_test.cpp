#include "input/rule_options.h"

#include <gtest/gtest.h>

#include <string>

#include "common/profile.h"

namespace {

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
        ASSERT_TRUE(options.SetByName(n.name, 7));
        EXPECT_EQ(options.*n.member, 7);
        EXPECT_EQ(options.GetByName(n.name), 7);
        // No other member moved.
        for (const NamedMember& other : kNames) {
            if (other.member == n.member) continue;
            EXPECT_EQ(options.*other.member, untouched.*other.member) << other.name;
        }
    }
}

TEST(RuleOptionNames, UnknownNamesSetNothingAndReadZero) {
    CQrOptionInfo options;
    EXPECT_FALSE(options.SetByName("NoSuchOption", 5));
    EXPECT_FALSE(options.SetByName("", 5));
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
    for (const NamedMember& n : kNames)
        EXPECT_EQ(profile.GetProfileInt("Rules", n.name, -1) != -1, n.inProfile) << n.name;

    CQrOptionInfo loaded;
    loaded.LoadFromRegistry(profile);
    EXPECT_EQ(loaded.m_nMinRulesInDevs, 40);
    EXPECT_EQ(loaded.m_bLinear, 0);
    EXPECT_EQ(loaded.m_nCaseLimit, 1);  // not in the profile: the default stays
}

}  // namespace
