#include "input/rule_options.h"

#include <algorithm>

#include "common/archive.h"
#include "common/exceptions.h"
#include "common/profile.h"

namespace {

constexpr const char* kRules = "Rules";

int32_t Bool01(int32_t v) {
    return v < 0 ? 0 : (v >= 1 ? 1 : 0);
}

// Every named option: key, member, the value of a missing profile key, and whether the profile keeps it
// (in the order the profile writes them). The case limit is set by name only (the document keeps it).
struct NamedOption {
    const char* key;
    int32_t CQrOptionInfo::*member;
    int profileDefault;
    bool inProfile;
};

constexpr NamedOption kNamedOptions[] = {
    {"PercB", &CQrOptionInfo::m_bPercentage, 1, true},
    {"DateCompB", &CQrOptionInfo::m_bDateComp, 1, true},
    {"StartWB", &CQrOptionInfo::m_bStartsWith, 0, true},
    {"SimpleB", &CQrOptionInfo::m_bSimple, 1, true},
    {"QAQB", &CQrOptionInfo::m_bSpelling, 1, true},
    {"DevRB", &CQrOptionInfo::m_bOutstanding, 1, true},
    {"LargeDev", &CQrOptionInfo::m_bLargeDev, 0, true},
    {"CaseDev", &CQrOptionInfo::m_bCaseDev, 0, true},
    {"ParabolaB", &CQrOptionInfo::m_bParabola, 1, true},
    {"MultiParamB", &CQrOptionInfo::m_bMultiParam, 1, true},
    {"IntervalB", &CQrOptionInfo::m_bInterval, 1, true},
    {"LinearB", &CQrOptionInfo::m_bLinear, 1, true},
    {"BRulesInDevs", &CQrOptionInfo::m_bFilterFalseAlarms, 1, true},
    {"MinRulesInDevs", &CQrOptionInfo::m_nMinRulesInDevs, 3, true},
    {"CaseLimit", &CQrOptionInfo::m_nCaseLimit, 1, false},
};

const NamedOption* FindNamedOption(const std::string& key) {
    for (const auto& o : kNamedOptions)
        if (key == o.key) return &o;
    return nullptr;
}

int ReadProfileOption(const Profile& p, const std::string& key) {
    const NamedOption* o = FindNamedOption(key);
    return p.GetProfileInt(kRules, o->key, o->profileDefault);
}

}  // namespace

void CQrOptionInfo::SetDefaults() {
    m_bLinear = m_bParabola = m_bMultiParam = m_bPercentage = 1;
    m_bInterval = m_bSimple = m_bDateComp = m_bStartsWith = 1;
    m_bSpelling = m_bOutstanding = 1;
    m_bLargeDev = 0;
    m_bCaseDev = 0;
    m_nCaseLimit = 1;
    m_bFilterFalseAlarms = 1;
    m_nMinRulesInDevs = 3;
}

void CQrOptionInfo::Clamp() {
    for (int32_t* v : {&m_bLinear, &m_bParabola, &m_bMultiParam, &m_bPercentage, &m_bInterval, &m_bSimple,
                       &m_bDateComp, &m_bStartsWith, &m_bSpelling, &m_bFilterFalseAlarms})
        *v = Bool01(*v);
    if (m_nMinRulesInDevs < 2) m_nMinRulesInDevs = 2;
    if (m_nMinRulesInDevs > 9999) m_nMinRulesInDevs = 10000;
}

void CQrOptionInfo::LoadFromRegistry(const Profile& p) {
    for (const auto& o : kNamedOptions)
        if (o.inProfile) this->*o.member = p.GetProfileInt(kRules, o.key, o.profileDefault);
    Clamp();
}

void CQrOptionInfo::SaveToRegistry(Profile& p) {
    Clamp();
    for (const auto& o : kNamedOptions)
        if (o.inProfile) p.WriteProfileInt(kRules, o.key, this->*o.member);
}

int CQrOptionInfo::ReadSimpleB(const Profile& p) {
    return ReadProfileOption(p, "SimpleB");
}
int CQrOptionInfo::ReadStartWB(const Profile& p) {
    return ReadProfileOption(p, "StartWB");
}
int CQrOptionInfo::ReadDateCompB(const Profile& p) {
    return ReadProfileOption(p, "DateCompB");
}
int CQrOptionInfo::ReadIntervalB(const Profile& p) {
    return ReadProfileOption(p, "IntervalB");
}

QrRuleKinds CQrOptionInfo::Kinds() const {
    QrRuleKinds k;
    k.linear = m_bLinear != 0;
    k.parabola = m_bParabola != 0;
    k.multiParam = m_bMultiParam != 0;
    k.percentage = m_bPercentage != 0;
    k.interval = m_bInterval != 0;
    k.simple = m_bSimple != 0;
    k.dateParts = m_bDateComp != 0;
    k.startsWith = m_bStartsWith != 0;
    k.spelling = m_bSpelling != 0;
    k.outstanding = m_bOutstanding != 0;
    k.filterFalseAlarms = m_bFilterFalseAlarms != 0;
    return k;
}

bool CQrOptionInfo::ReadProfileConditionKind(const Profile& p, QrConditionKind kind) {
    switch (kind) {
        case QrConditionKind::Simple: return p.GetProfileInt(kRules, "SimpleB", 1) != 0;
        case QrConditionKind::StartsWith: return p.GetProfileInt(kRules, "StartWB", 0) != 0;
        case QrConditionKind::Interval: return p.GetProfileInt(kRules, "IntervalB", 1) != 0;
        case QrConditionKind::DateParts: return p.GetProfileInt(kRules, "DateCompB", 1) != 0;
    }
    return false;
}

int CQrOptionInfo::GetByName(const std::string& name) const {
    const NamedOption* o = FindNamedOption(name);
    return o ? this->*o->member : 0;
}

bool CQrOptionInfo::SetByName(const std::string& name, int32_t value) {
    const NamedOption* o = FindNamedOption(name);
    if (!o) return false;
    this->*o->member = value;
    return true;
}

void CQrOptionInfo::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        uint32_t flags = (m_bSpelling ? 1u : 0u) | (m_bOutstanding ? 2u : 0u) | (m_bLargeDev ? 4u : 0u) |
                         (m_bCaseDev ? 8u : 0u);
        if (m_bCaseDev) flags |= static_cast<uint32_t>(m_nCaseLimit) << 4;
        ar << Bool01(m_bLinear) << Bool01(m_bParabola) << Bool01(m_bMultiParam) << Bool01(m_bPercentage)
           << Bool01(m_bInterval) << Bool01(m_bSimple) << Bool01(m_bDateComp) << Bool01(m_bStartsWith)
           << static_cast<int32_t>(flags) << Bool01(m_bFilterFalseAlarms) << m_nMinRulesInDevs;
        return;
    }
    int32_t flags = 0;
    ar >> m_bLinear >> m_bParabola >> m_bMultiParam >> m_bPercentage >> m_bInterval >> m_bSimple >>
        m_bDateComp >> m_bStartsWith >> flags >> m_bFilterFalseAlarms >> m_nMinRulesInDevs;
    const auto f = static_cast<uint32_t>(flags);
    m_bSpelling = (f & 1) ? 1 : 0;
    m_bOutstanding = (f & 2) ? 1 : 0;
    m_bLargeDev = (f & 4) ? 1 : 0;
    m_bCaseDev = (f & 8) ? 1 : 0;
    if (f & 8) m_nCaseLimit = static_cast<int32_t>(f >> 4);
}

// ---- hidden rules
// ------------------------------------------------------------------------------------------

int CQrHiddenRulesArray::AddRule(uint16_t thenField, uint16_t ifField) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        auto& then = m_entries[i];
        if (then.thenField != thenField) continue;
        for (auto& e : then.ifFields) {
            if (e.ifField == ifField) {
                ++e.count;
                return static_cast<int>(i);
            }
        }
        CQrHiddenIfField e;
        e.ifField = ifField;
        then.ifFields.push_back(std::move(e));
        return static_cast<int>(i);
    }
    CQrHiddenThenField then;
    then.thenField = thenField;
    CQrHiddenIfField e;
    e.ifField = ifField;
    then.ifFields.push_back(std::move(e));
    m_entries.push_back(std::move(then));
    return static_cast<int>(m_entries.size() - 1);
}

void CQrHiddenRulesArray::SetAllStates(uint16_t state) {
    for (auto& then : m_entries)
        for (auto& e : then.ifFields) e.state = state;
}

void CQrHiddenRulesArray::CopyFrom(const CQrHiddenRulesArray& other) {
    if (&other == this) return;
    m_entries.clear();
    m_entries.reserve(other.m_entries.size());
    for (const CQrHiddenThenField& then : other.m_entries) {
        CQrHiddenThenField copy;
        copy.thenField = then.thenField;
        copy.ifFields.reserve(then.ifFields.size());
        for (const CQrHiddenIfField& e : then.ifFields) {
            CQrHiddenIfField entry;
            entry.state = e.state;
            entry.ifField = e.ifField;
            entry.count = e.count;
            if (e.window) {
                entry.window = std::make_unique<int32_t[]>(6);
                std::copy(e.window.get(), e.window.get() + 6, entry.window.get());
            }
            copy.ifFields.push_back(std::move(entry));
        }
        m_entries.push_back(std::move(copy));
    }
    m_bFieldFilter = other.m_bFieldFilter;
    m_nFilterField = other.m_nFilterField;
    m_nFlags = other.m_nFlags;
    m_nThreshold = other.m_nThreshold;
    m_nLastResult = other.m_nLastResult;
}

bool CQrHiddenRulesArray::SetState(int thenEntry, int ifEntry, uint16_t state) {
    if (thenEntry < 0 || thenEntry >= GetSize()) return false;
    auto& ifFields = m_entries[static_cast<size_t>(thenEntry)].ifFields;
    if (ifEntry < 0 || static_cast<size_t>(ifEntry) >= ifFields.size()) return false;
    ifFields[static_cast<size_t>(ifEntry)].state = state;
    return true;
}

void CQrHiddenRulesArray::SetThenStates(int thenEntry, uint16_t state) {
    if (thenEntry < 0 || thenEntry >= GetSize()) return;
    for (auto& e : m_entries[static_cast<size_t>(thenEntry)].ifFields) e.state = state;
}

void CQrHiddenRulesArray::RemoveAll() {
    m_entries.clear();
    m_nThreshold = 0;
    m_nLastResult = 0;
}

bool CQrHiddenRulesArray::FindShownFlag(uint16_t thenField, uint16_t ifField, int& flag) const {
    for (const auto& then : m_entries) {
        if (then.thenField != thenField) continue;
        for (const auto& e : then.ifFields) {
            if (e.ifField == ifField) {
                flag = e.state;
                return true;
            }
        }
        return false;
    }
    return false;
}

// ---- old rule-deletion criteria
// ------------------------------------------------------------------------------

void CQrDeleteRuleArray::Serialize(CArchive& ar) {
    if (ar.IsStoring()) return;  // never written
    m_quant.clear();
    m_qual.clear();
    const uint32_t n = ReadArchiveCount(ar);
    ar.CheckCount(n, 4);
    for (uint32_t i = 0; i < n; ++i) {
        QuantRule r;
        r.name = ar.ReadString();
        ar >> r.wholeField;
        const uint64_t ranges = ar.ReadCount();
        ar.CheckBytesAvailable(ranges, 16);
        for (uint64_t k = 0; k < ranges; ++k) {
            double from = 0, to = 0;
            ar >> from >> to;
            r.ranges.emplace_back(from, to);
        }
        if (r.wholeField) r.ranges.clear();
        m_quant.push_back(std::move(r));
    }
    const uint32_t m = ReadArchiveCount(ar);
    ar.CheckCount(m, 3);
    for (uint32_t i = 0; i < m; ++i) {
        QualRule r;
        r.name = ar.ReadString();
        const uint64_t codes = ar.ReadCount();
        ar.CheckBytesAvailable(codes, 2);
        for (uint64_t k = 0; k < codes; ++k) {
            uint16_t c = 0;
            ar >> c;
            r.codes.push_back(c);
        }
        m_qual.push_back(std::move(r));
    }
}
