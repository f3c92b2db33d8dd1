// The rule-kind options of an analysis (which kinds of conditions and formula laws the search builds,
// whether outstanding rules and spelling deviations are searched, how the deviation report filters its
// records), the hidden-rules table the analysis context holds, and the rule-deletion criteria of old
// documents, which are read and dropped.
//
// CQrOptionInfo lives in the analysis context through CQr2Info, is loaded from and saved to the profile
// section "Rules" and is written into the document file as 11 32-bit words.
//
// Threading: the interface thread edits them; the search's workers only read them during a run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/object.h"
#include "model/condition.h"
#include "model/rule_kinds.h"

class CArchive;
class Profile;

class CQrOptionInfo;

// The rule-kind options, one row each in QrRuleOptionRows() and in this order.
enum class QrRuleOption : int {
    Linear,
    Hyperbola,
    MultiParameters,
    Percentage,
    Basic,
    DateParts,
    Intervals,
    StartsWith,
    Spelling,
    Outstanding,
    FilterFalseAlarms,
    SignificantOnly,
    LimitDeviationCases,
    MinRulesInDeviations,
    CaseLimit,
    Count
};
inline constexpr size_t kQrRuleOptionCount = static_cast<size_t>(QrRuleOption::Count);

// Where an option's box stands on the Rule Type pages: under "Formula" or "If-then", or on its own.
enum class QrRuleOptionGroup { None, Formula, IfThen };

// Everything the program knows of one rule-kind option, in one place: the analysis options, the typed rule
// kinds, the profile, the document piece, the driver and both Rule Type pages read it from here, so that a
// new option is one row (and its member) plus the code that uses it.
struct QrRuleOptionRow {
    QrRuleOption id;
    int32_t CQrOptionInfo::*member;  // the value in the analysis options
    bool QrRuleKinds::*kind;         // the typed switch the search reads (null: none)
    int32_t defaultValue;            // the built-in default (SetDefaults)
    bool heldTo01;                   // Clamp and the document hold it to 0 or 1 (the flag bits are 0 or 1)
    const char* profileKey;          // key in the profile's "Rules" section (null: not in the profile)
    int32_t profileDefault;          // the value of a missing key
    int documentWord;                // its word of the document piece, 0 .. 10 (-1: none of its own)
    int flagBit;                     // its bit of the piece's flag word, word 8 (-1: none)
    const char* driverSwitch;        // the driver's option that sets it (null: none, or one with a value)
    int32_t driverValue;             // the value that option sets
    int controlId;                   // the check box of the Rule Type pages (0: none)
    bool controlShowsOff;            // the box is ticked while the option is off
    const char* pageLabel;           // the box's text on the input window's Rule Type page
    const char* sheetLabel;          // the box's text on the Properties sheet (null: not on the sheet)
    QrRuleOptionGroup group;
};

// Every row, in the order of QrRuleOption.
std::span<const QrRuleOptionRow> QrRuleOptionRows();
const QrRuleOptionRow& QrRuleOptionRowOf(QrRuleOption id);
// The row of a profile key ("LinearB", ..., "MinRulesInDevs") or "CaseLimit"; null for an unknown name.
const QrRuleOptionRow* QrFindRuleOption(std::string_view key);

// One on/off state per rule-kind option (the Rule Type pages' check boxes), by QrRuleOption.
struct QrRuleSwitches {
    std::array<bool, kQrRuleOptionCount> on{};
    bool& operator[](QrRuleOption id) { return on[static_cast<size_t>(id)]; }
    bool operator[](QrRuleOption id) const { return on[static_cast<size_t>(id)]; }
    bool operator==(const QrRuleSwitches&) const = default;
};

class CQrOptionInfo {
public:
    CQrOptionInfo() { SetDefaults(); }
    virtual ~CQrOptionInfo() = default;

    // The document piece: 11 32-bit words, each option at its row's word (documentWord); word 8 is a flag
    // word of the rows' bits (flagBit), with the case limit in bits 4 and up while bit 3 is set.
    virtual void Serialize(CArchive& ar);

    // The built-in defaults of every row.
    void SetDefaults();
    void LoadFromRegistry(const Profile& profile);
    void SaveToRegistry(Profile& profile);
    void Clamp();

    // The option of a row.
    int32_t& operator[](QrRuleOption id) { return this->*QrRuleOptionRowOf(id).member; }
    int32_t operator[](QrRuleOption id) const { return this->*QrRuleOptionRowOf(id).member; }

    // The rule kinds as one typed value (an option other than 0 is on).
    QrRuleKinds Kinds() const;
    // The switches as the Rule Type pages show them (a box that shows an option off is ticked while it is).
    QrRuleSwitches Switches() const;
    // Takes the switches of the rows that have a box.
    void SetSwitches(const QrRuleSwitches& switches);
    // The profile's setting of a condition kind in "Rules", with the kind's default.
    static bool ReadProfileConditionKind(const Profile& profile, QrConditionKind kind);

    // The option of a name: a profile key ("LinearB", ..., "MinRulesInDevs") or "CaseLimit"; 0 for an
    // unknown name.
    int GetByName(const std::string& name) const;
    // Sets the option of such a name to the value as given (Clamp bounds it); false for an unknown name.
    bool SetByName(const std::string& name, int32_t value);

    // The options by name; their keys, defaults and bounds are in their rows (QrRuleOptionRows()).
    int32_t m_bLinear = 0;
    int32_t m_bParabola = 0;
    int32_t m_bMultiParam = 0;
    int32_t m_bPercentage = 0;
    int32_t m_bInterval = 0;
    int32_t m_bSimple = 0;
    int32_t m_bDateComp = 0;
    int32_t m_bStartsWith = 0;
    int32_t m_bSpelling = 0;
    int32_t m_bOutstanding = 0;
    int32_t m_bLargeDev = 0;
    int32_t m_bCaseDev = 0;
    int32_t m_nCaseLimit = 0;  // 1..255, not in the profile
    int32_t m_bFilterFalseAlarms = 0;
    int32_t m_nMinRulesInDevs = 0;  // 2..10000
};

// The small serializable holder of the context's rule-kind options.
class CQr2Info {
public:
    virtual ~CQr2Info() = default;
    virtual void Serialize(CArchive& ar) { m_options.Serialize(ar); }
    void SetDefaults() { m_options.SetDefaults(); }
    void LoadFromRegistry(const Profile& profile) { m_options.LoadFromRegistry(profile); }
    void SaveToRegistry(Profile& profile) { m_options.SaveToRegistry(profile); }

    CQrOptionInfo m_options;
};

// One If field of a hidden-rules Then entry.
struct CQrHiddenIfField {
    uint16_t state = 1;
    uint16_t ifField = 0;
    int32_t count = 1;
    std::unique_ptr<int32_t[]> window;  // six values for value dependencies, else none
};

struct CQrHiddenThenField {
    uint16_t thenField = 0;
    std::vector<CQrHiddenIfField> ifFields;
};

// The hidden-rules table: for each Then field the If fields of the found rules with their shown state,
// a field filter, a flag word and the last result the conditions write.
class CQrHiddenRulesArray : public CQrHiddenRulesLookup {
public:
    CQrHiddenRulesArray() = default;

    // Raises the count of the If entry under the Then entry, or appends it (state 1, count 1); answers the
    // Then entry's index.
    int AddRule(uint16_t thenField, uint16_t ifField);
    void SetAllStates(uint16_t state);
    // Frees every entry and zeroes the counters and the threshold.
    void RemoveAll();
    int GetSize() const { return static_cast<int>(m_entries.size()); }
    const CQrHiddenThenField& GetAt(int i) const { return m_entries[static_cast<size_t>(i)]; }
    // A deep copy of another list: entries with their states, counts and value windows, the field filter,
    // the flag word and the threshold. Copying a list onto itself changes nothing.
    void CopyFrom(const CQrHiddenRulesArray& other);
    // The state of one If entry (1 its rules are shown, 0 deleted); false when there is no such entry.
    bool SetState(int thenEntry, int ifEntry, uint16_t state);
    // The states of every If entry of one Then entry.
    void SetThenStates(int thenEntry, uint16_t state);

    bool FindShownFlag(uint16_t thenField, uint16_t ifField, int& flag) const override;
    bool IsFieldFilterOn() const override { return m_bFieldFilter != 0; }
    int GetFilterField() const override { return m_nFilterField; }
    void SetLastResult(int result) override { m_nLastResult = result; }
    int GetLastResult() const override { return m_nLastResult; }

    int32_t m_bFieldFilter = 0;
    int32_t m_nFilterField = -1;
    int32_t m_nFlags = 0;
    int32_t m_nThreshold = 0;
    int32_t m_nLastResult = 0;

private:
    std::vector<CQrHiddenThenField> m_entries;
};

// The rule-deletion criteria piece of documents with the format word 2: read into a temporary object and
// dropped. Numeric criteria (name, whole-field flag, ranges), then categorical ones (name, value codes).
class CQrDeleteRuleArray {
public:
    void Serialize(CArchive& ar);

    struct QuantRule {
        std::string name;
        uint8_t wholeField = 0;
        std::vector<std::pair<double, double>> ranges;
    };
    struct QualRule {
        std::string name;
        std::vector<uint16_t> codes;
    };
    std::vector<QuantRule> m_quant;
    std::vector<QualRule> m_qual;
};
