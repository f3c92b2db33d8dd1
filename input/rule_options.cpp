/*
 * Holds the rule options in one table, kRows, and works every operation on them by walking it:
 * defaults, profile, check boxes, document and lookup by name. Each row points to the
 * CQrOptionInfo member it governs, so a new option needs a row rather than another branch in each
 * method. Loading from the profile and saving to it both clamp the values, while SetByName stores
 * them as given. The rest keeps the hidden rules as a two-level list, then field over if fields,
 * and reads the old deletion criteria from documents.
 */
#include "input/rule_options.h"

#include <algorithm>
#include <array>

#include "common/archive.h"
#include "common/exceptions.h"
#include "common/profile.h"

namespace {

// The profile section shared by the load, the save and ReadProfileConditionKind; a different text
// in one of them would make it miss the values the others use.
constexpr const char* kRules = "Rules";

// Maps a stored integer to a switch: negative values count as off, so -3 gives 0, while 7 gives 1.
int32_t Bool01(int32_t v) {
    return v < 0 ? 0 : (v >= 1 ? 1 : 0);
}

using O = CQrOptionInfo;
using K = QrRuleKinds;
using G = QrRuleOptionGroup;
using Id = QrRuleOption;

// The rows in the order of QrRuleOption (the order of the Properties sheet's boxes). The control ids are
// those of the Rule Type pages' check boxes; the case limit is kept by the document (in bits 4 and up of
// the flag word) and set by name, never by the profile.
constexpr std::array<QrRuleOptionRow, kQrRuleOptionCount> kRows = {{
    {.id = Id::Linear,
     .member = &O::m_bLinear,
     .kind = &K::linear,
     .defaultValue = 1,
     .heldTo01 = true,
     .profileKey = "LinearB",
     .profileDefault = 1,
     .documentWord = 0,
     .flagBit = -1,
     .driverSwitch = "--no-linear",
     .driverValue = 0,
     .controlId = 1014,
     .controlShowsOff = false,
     .pageLabel = "&Linear",
     .sheetLabel = "&Linear",
     .group = G::Formula},
    {.id = Id::Hyperbola,
     .member = &O::m_bParabola,
     .kind = &K::parabola,
     .defaultValue = 1,
     .heldTo01 = true,
     .profileKey = "ParabolaB",
     .profileDefault = 1,
     .documentWord = 1,
     .flagBit = -1,
     .driverSwitch = "--no-hyperbola",
     .driverValue = 0,
     .controlId = 1016,
     .controlShowsOff = false,
     .pageLabel = "&Hyperbola",
     .sheetLabel = "&Hyperbola",
     .group = G::Formula},
    {.id = Id::MultiParameters,
     .member = &O::m_bMultiParam,
     .kind = &K::multiParam,
     .defaultValue = 1,
     .heldTo01 = true,
     .profileKey = "MultiParamB",
     .profileDefault = 1,
     .documentWord = 2,
     .flagBit = -1,
     .driverSwitch = "--no-multiparameters",
     .driverValue = 0,
     .controlId = 1018,
     .controlShowsOff = false,
     .pageLabel = "&Multiparameters",
     .sheetLabel = "&Multiparameters",
     .group = G::Formula},
    {.id = Id::Percentage,
     .member = &O::m_bPercentage,
     .kind = &K::percentage,
     .defaultValue = 1,
     .heldTo01 = true,
     .profileKey = "PercB",
     .profileDefault = 1,
     .documentWord = 3,
     .flagBit = -1,
     .driverSwitch = "--no-percentage",
     .driverValue = 0,
     .controlId = 1019,
     .controlShowsOff = false,
     .pageLabel = "P&ercentage",
     .sheetLabel = "P&ercentage",
     .group = G::Formula},
    {.id = Id::Basic,
     .member = &O::m_bSimple,
     .kind = &K::simple,
     .defaultValue = 1,
     .heldTo01 = true,
     .profileKey = "SimpleB",
     .profileDefault = 1,
     .documentWord = 5,
     .flagBit = -1,
     .driverSwitch = "--no-basic",
     .driverValue = 0,
     .controlId = 1025,
     .controlShowsOff = false,
     .pageLabel = "&Basic",
     .sheetLabel = "&Basic",
     .group = G::IfThen},
    {.id = Id::DateParts,
     .member = &O::m_bDateComp,
     .kind = &K::dateParts,
     .defaultValue = 1,
     .heldTo01 = true,
     .profileKey = "DateCompB",
     .profileDefault = 1,
     .documentWord = 6,
     .flagBit = -1,
     .driverSwitch = "--no-dates",
     .driverValue = 0,
     .controlId = 1026,
     .controlShowsOff = false,
     .pageLabel = "&Day/month/year",
     .sheetLabel = "&Day/month/year",
     .group = G::IfThen},
    {.id = Id::Intervals,
     .member = &O::m_bInterval,
     .kind = &K::interval,
     .defaultValue = 1,
     .heldTo01 = true,
     .profileKey = "IntervalB",
     .profileDefault = 1,
     .documentWord = 4,
     .flagBit = -1,
     .driverSwitch = "--no-intervals",
     .driverValue = 0,
     .controlId = 1022,
     .controlShowsOff = false,
     .pageLabel = "&Intervals",
     .sheetLabel = "&Intervals",
     .group = G::IfThen},
    {.id = Id::StartsWith,
     .member = &O::m_bStartsWith,
     .kind = &K::startsWith,
     .defaultValue = 1,
     .heldTo01 = true,
     .profileKey = "StartWB",
     .profileDefault = 0,
     .documentWord = 7,
     .flagBit = -1,
     .driverSwitch = "--starts-with",
     .driverValue = 1,
     .controlId = 1027,
     .controlShowsOff = false,
     .pageLabel = "&Starts with...",
     .sheetLabel = "&Starts with...",
     .group = G::IfThen},
    {.id = Id::Spelling,
     .member = &O::m_bSpelling,
     .kind = &K::spelling,
     .defaultValue = 1,
     .heldTo01 = true,
     .profileKey = "QAQB",
     .profileDefault = 1,
     .documentWord = -1,
     .flagBit = 0,
     .driverSwitch = "--no-spelling",
     .driverValue = 0,
     .controlId = 1067,
     .controlShowsOff = false,
     .pageLabel = "Name/&Value Spelling",
     .sheetLabel = "Name/&Value Spelling",
     .group = G::None},
    {.id = Id::Outstanding,
     .member = &O::m_bOutstanding,
     .kind = &K::outstanding,
     .defaultValue = 1,
     .heldTo01 = false,
     .profileKey = "DevRB",
     .profileDefault = 1,
     .documentWord = -1,
     .flagBit = 1,
     .driverSwitch = "--no-outstanding",
     .driverValue = 0,
     .controlId = 1074,
     .controlShowsOff = false,
     .pageLabel = "&Outstanding",
     .sheetLabel = "&Outstanding",
     .group = G::None},
    {.id = Id::FilterFalseAlarms,
     .member = &O::m_bFilterFalseAlarms,
     .kind = &K::filterFalseAlarms,
     .defaultValue = 1,
     .heldTo01 = true,
     .profileKey = "BRulesInDevs",
     .profileDefault = 1,
     .documentWord = 9,
     .flagBit = -1,
     .driverSwitch = "--all-deviations",
     .driverValue = 0,
     .controlId = 1063,
     .controlShowsOff = true,
     .pageLabel = "&List all the Deviations (regardless of false alarms)",
     .sheetLabel = nullptr,
     .group = G::None},
    {.id = Id::SignificantOnly,
     .member = &O::m_bLargeDev,
     .kind = nullptr,
     .defaultValue = 0,
     .heldTo01 = false,
     .profileKey = "LargeDev",
     .profileDefault = 0,
     .documentWord = -1,
     .flagBit = 2,
     .driverSwitch = "--significant-only",
     .driverValue = 1,
     .controlId = 1205,
     .controlShowsOff = false,
     .pageLabel = "Display significant deviations only  ",
     .sheetLabel = nullptr,
     .group = G::None},
    {.id = Id::LimitDeviationCases,
     .member = &O::m_bCaseDev,
     .kind = nullptr,
     .defaultValue = 0,
     .heldTo01 = false,
     .profileKey = "CaseDev",
     .profileDefault = 0,
     .documentWord = -1,
     .flagBit = 3,
     .driverSwitch = nullptr,
     .driverValue = 0,
     .controlId = 1216,
     .controlShowsOff = false,
     .pageLabel = "Display devation cases with no more than ",
     .sheetLabel = nullptr,
     .group = G::None},
    {.id = Id::MinRulesInDeviations,
     .member = &O::m_nMinRulesInDevs,
     .kind = nullptr,
     .defaultValue = 3,
     .heldTo01 = false,
     .profileKey = "MinRulesInDevs",
     .profileDefault = 3,
     .documentWord = 10,
     .flagBit = -1,
     .driverSwitch = nullptr,
     .driverValue = 0,
     .controlId = 0,
     .controlShowsOff = false,
     .pageLabel = nullptr,
     .sheetLabel = nullptr,
     .group = G::None},
    {.id = Id::CaseLimit,
     .member = &O::m_nCaseLimit,
     .kind = nullptr,
     .defaultValue = 1,
     .heldTo01 = false,
     .profileKey = nullptr,
     .profileDefault = 1,
     .documentWord = -1,
     .flagBit = -1,
     .driverSwitch = nullptr,
     .driverValue = 0,
     .controlId = 0,
     .controlShowsOff = false,
     .pageLabel = nullptr,
     .sheetLabel = nullptr,
     .group = G::None},
}};

// The name GetByName and SetByName know a row by.
std::string_view KeyOf(const QrRuleOptionRow& row) {
    // A row with neither a profile key nor the CaseLimit id gets the empty name, which
    // QrFindRuleOption refuses to look up.
    return row.profileKey ? row.profileKey : row.id == Id::CaseLimit ? "CaseLimit" : "";
}

// The rows stand in the order of their ids.
constexpr bool InIdOrder() {
    for (size_t i = 0; i < kRows.size(); ++i)
        if (static_cast<size_t>(kRows[i].id) != i) return false;
    return true;
}
// QrRuleOptionRowOf uses the id as an index without searching, so a row out of place would
// silently hand out another option's member. The check makes that a build error.
static_assert(InIdOrder(), "the rule-option rows stand in the order of QrRuleOption");

// Must stay above the highest documentWord in the table (10 now), since Serialize indexes its
// array by it. The number is also the count of integers read back, so changing it shifts whatever
// follows in documents already saved.
constexpr size_t kDocumentWords = 11;
// No row may take word 8 as its documentWord: Serialize overwrites it with the gathered flag bits
// after the rows are stored.
constexpr int kFlagWord = 8;
// Bits 0 to 3 belong to the rows with a flagBit. A further flag at bit 4 would collide with the
// lowest bit of the case limit.
constexpr int kCaseLimitShift = 4;

}  // namespace

// The span views the constant table itself, so it stays valid for the whole run and the caller
// frees nothing.
std::span<const QrRuleOptionRow> QrRuleOptionRows() {
    return kRows;
}

// The id must be one of the table's ids; it is not checked against the table's size.
const QrRuleOptionRow& QrRuleOptionRowOf(QrRuleOption id) {
    return kRows[static_cast<size_t>(id)];
}

// Searches the rows in turn for an exact, case-sensitive match and returns null for an unknown
// name, which callers have to test.
const QrRuleOptionRow* QrFindRuleOption(std::string_view key) {
    if (key.empty()) return nullptr;
    for (const QrRuleOptionRow& row : kRows)
        if (KeyOf(row) == key) return &row;
    return nullptr;
}

// Takes defaultValue, not profileDefault, and the two can differ: StartsWith is 1 here but 0 when
// a profile without its key is loaded. The case limit is reset here too, though the profile never
// touches it.
void CQrOptionInfo::SetDefaults() {
    for (const QrRuleOptionRow& row : kRows) this->*row.member = row.defaultValue;
}

// Only rows with heldTo01 are forced to 0 or 1. The others keep their number, which is why Kinds
// and Switches test for non-zero instead of comparing with 1.
void CQrOptionInfo::Clamp() {
    for (const QrRuleOptionRow& row : kRows)
        if (row.heldTo01) this->*row.member = Bool01(this->*row.member);
    // Keeps the minimum within 2 to 10000: 1 becomes 2, 9999 stays and 12000 becomes 10000.
    if (m_nMinRulesInDevs < 2) m_nMinRulesInDevs = 2;
    if (m_nMinRulesInDevs > 9999) m_nMinRulesInDevs = 10000;
}

// Rows without a profile key, such as the case limit, keep the value they had before the call.
void CQrOptionInfo::LoadFromRegistry(const Profile& p) {
    for (const QrRuleOptionRow& row : kRows)
        if (row.profileKey) this->*row.member = p.GetProfileInt(kRules, row.profileKey, row.profileDefault);
    // A profile can hold any integer, so the values are clamped after all have been read; a
    // LinearB of 5 ends up as 1.
    Clamp();
}

void CQrOptionInfo::SaveToRegistry(Profile& p) {
    // Clamps the object itself, not a copy, so saving can change the members the caller sees
    // afterwards.
    Clamp();
    for (const QrRuleOptionRow& row : kRows)
        if (row.profileKey) p.WriteProfileInt(kRules, row.profileKey, this->*row.member);
}

// Copies the options that have a counterpart in QrRuleKinds; the deviation display options and the
// two numbers have none and are left out.
QrRuleKinds CQrOptionInfo::Kinds() const {
    QrRuleKinds k;
    for (const QrRuleOptionRow& row : kRows)
        if (row.kind) k.*row.kind = this->*row.member != 0;
    return k;
}

// For a box that shows the option's off state the value is turned round: FilterFalseAlarms at 1
// gives an unchecked box, at 0 a checked one. Rows with control id 0 have no box and are skipped.
QrRuleSwitches CQrOptionInfo::Switches() const {
    QrRuleSwitches s;
    for (const QrRuleOptionRow& row : kRows)
        if (row.controlId) s[row.id] = (this->*row.member != 0) != row.controlShowsOff;
    return s;
}

// The inverse of Switches: a checked "List all the Deviations" box gives true != true, hence 0 for
// the filter. Members come out as exactly 0 or 1, and the numbers without a box are untouched.
void CQrOptionInfo::SetSwitches(const QrRuleSwitches& s) {
    for (const QrRuleOptionRow& row : kRows)
        if (row.controlId) this->*row.member = s[row.id] != row.controlShowsOff ? 1 : 0;
}

// Asks the profile directly, so the answer does not depend on what this object's members hold. Any
// kind other than the three named ones is treated as date parts.
bool CQrOptionInfo::ReadProfileConditionKind(const Profile& p, QrConditionKind kind) {
    const Id id = kind == QrConditionKind::Simple       ? Id::Basic
                  : kind == QrConditionKind::StartsWith ? Id::StartsWith
                  : kind == QrConditionKind::Interval   ? Id::Intervals
                                                        : Id::DateParts;
    const QrRuleOptionRow& row = QrRuleOptionRowOf(id);
    return p.GetProfileInt(kRules, row.profileKey, row.profileDefault) != 0;
}

// An unknown name gives 0, the same as an option that is off; use QrFindRuleOption to tell the two
// apart.
int CQrOptionInfo::GetByName(const std::string& name) const {
    const QrRuleOptionRow* row = QrFindRuleOption(name);
    return row ? this->*row->member : 0;
}

// Stores the value without clamping and reports false, changing nothing, when the name is unknown.
// It is the way to set the case limit, which no profile key or check box reaches.
bool CQrOptionInfo::SetByName(const std::string& name, int32_t value) {
    const QrRuleOptionRow* row = QrFindRuleOption(name);
    if (!row) return false;
    this->*row->member = value;
    return true;
}

// The document form is eleven 32-bit integers in fixed order. Options with a documentWord have an
// integer of their own; those with a flagBit share the flag word. Both directions follow the same
// table, so changing a row's position there changes how existing documents are read.
void CQrOptionInfo::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        std::array<int32_t, kDocumentWords> words{};
        uint32_t flags = 0;
        for (const QrRuleOptionRow& row : kRows) {
            const int32_t v = this->*row.member;
            if (row.documentWord >= 0)
                words[static_cast<size_t>(row.documentWord)] = row.heldTo01 ? Bool01(v) : v;
            // Any non-zero value sets the bit, so a member holding 5 comes back as 1.
            if (row.flagBit >= 0 && v) flags |= 1u << row.flagBit;
        }
        // The limit is written only while the case option is on. A limit of 5 gives 0x50, and with
        // that option's own bit 3 the word is 0x58.
        if (m_bCaseDev) flags |= static_cast<uint32_t>(m_nCaseLimit) << kCaseLimitShift;
        words[kFlagWord] = static_cast<int32_t>(flags);
        for (const int32_t w : words) ar << w;
        return;
    }
    std::array<int32_t, kDocumentWords> words{};
    for (int32_t& w : words) ar >> w;
    const auto flags = static_cast<uint32_t>(words[kFlagWord]);
    for (const QrRuleOptionRow& row : kRows) {
        if (row.documentWord >= 0) this->*row.member = words[static_cast<size_t>(row.documentWord)];
        if (row.flagBit >= 0) this->*row.member = (flags >> row.flagBit) & 1 ? 1 : 0;
    }
    // Has to follow the loop, which has just set m_bCaseDev from bit 3. For 0x58 the shift gives 5
    // again; with the option off the limit keeps its earlier value.
    if (m_bCaseDev) m_nCaseLimit = static_cast<int32_t>(flags >> kCaseLimitShift);
}

// ---- hidden rules
// ------------------------------------------------------------------------------------------

int CQrHiddenRulesArray::AddRule(uint16_t thenField, uint16_t ifField) {
    // Looks for the then field first and for the if field within it, so each pair has one entry
    // and a repeated pair only raises its count. The result is the index of the then entry, not of
    // the if field.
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

// Makes a deep copy, so the two arrays share no window memory and either can be changed or
// destroyed alone.
void CQrHiddenRulesArray::CopyFrom(const CQrHiddenRulesArray& other) {
    // Without this test a copy onto itself would clear the very entries it is about to read.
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
            // An entry owns its window as a block of six integers, or has none; a null window
            // stays null in the copy.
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

// Both arguments are positions in the lists, not field numbers. An index out of range changes
// nothing and returns false.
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

// Clears the entries, the threshold and the last result, but leaves the field filter and the flags
// as they are, unlike CopyFrom, which replaces those as well.
void CQrHiddenRulesArray::RemoveAll() {
    m_entries.clear();
    m_nThreshold = 0;
    m_nLastResult = 0;
}

// Gives the entry's state through flag, which is left untouched when the pair is not found, so the
// caller must check the result before using it.
bool CQrHiddenRulesArray::FindShownFlag(uint16_t thenField, uint16_t ifField, int& flag) const {
    for (const auto& then : m_entries) {
        if (then.thenField != thenField) continue;
        for (const auto& e : then.ifFields) {
            if (e.ifField == ifField) {
                flag = e.state;
                return true;
            }
        }
        // AddRule keeps a single entry for each then field, so no later entry can hold the pair.
        return false;
    }
    return false;
}

// ---- old rule-deletion criteria
// ------------------------------------------------------------------------------

void CQrDeleteRuleArray::Serialize(CArchive& ar) {
    if (ar.IsStoring()) return;  // never written
    // Reading replaces the earlier contents instead of adding to them.
    m_quant.clear();
    m_qual.clear();
    const uint32_t n = ReadArchiveCount(ar);
    ar.CheckCount(n, 4);
    for (uint32_t i = 0; i < n; ++i) {
        QuantRule r;
        r.name = ar.ReadString();
        ar >> r.wholeField;
        const uint64_t ranges = ar.ReadCount();
        // Each range is two doubles, 16 bytes, and the count is checked against that before the
        // loop reads them.
        ar.CheckBytesAvailable(ranges, 16);
        for (uint64_t k = 0; k < ranges; ++k) {
            double from = 0, to = 0;
            ar >> from >> to;
            r.ranges.emplace_back(from, to);
        }
        // The ranges are read even for a rule over the whole field, because the archive must move
        // past them to reach the next rule; only then are they dropped.
        if (r.wholeField) r.ranges.clear();
        m_quant.push_back(std::move(r));
    }
    // The second list follows directly after the first, so the order of the two loops is part of
    // the format.
    const uint32_t m = ReadArchiveCount(ar);
    ar.CheckCount(m, 3);
    for (uint32_t i = 0; i < m; ++i) {
        QualRule r;
        r.name = ar.ReadString();
        const uint64_t codes = ar.ReadCount();
        // Each code takes 2 bytes, the size of the uint16_t read below.
        ar.CheckBytesAvailable(codes, 2);
        for (uint64_t k = 0; k < codes; ++k) {
            uint16_t c = 0;
            ar >> c;
            r.codes.push_back(c);
        }
        m_qual.push_back(std::move(r));
    }
}
