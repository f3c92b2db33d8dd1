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

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/object.h"
#include "model/condition.h"
#include "model/rule_kinds.h"

class CArchive;
class Profile;

class CQrOptionInfo {
public:
    CQrOptionInfo() { SetDefaults(); }
    virtual ~CQrOptionInfo() = default;

    // The document piece: linear, parabola, multi-parameter, percentage, interval, basic, date-part,
    // starts-with, a flag word (bit 0 spelling, bit 1 outstanding, bit 2 significant deviations only, bit 3
    // limit deviation cases, bits 4 and up the case limit when bit 3 is set), filter false alarms, minimum
    // rules in deviations.
    virtual void Serialize(CArchive& ar);

    // The built-in defaults: every rule kind on, the two deviation-size flags off.
    void SetDefaults();
    void LoadFromRegistry(const Profile& profile);
    void SaveToRegistry(Profile& profile);
    void Clamp();

    static int ReadSimpleB(const Profile& profile);
    static int ReadStartWB(const Profile& profile);
    static int ReadDateCompB(const Profile& profile);
    static int ReadIntervalB(const Profile& profile);

    // The rule kinds as one typed value (an option other than 0 is on).
    QrRuleKinds Kinds() const;
    // The profile's setting of a condition kind in "Rules", with the kind's default.
    static bool ReadProfileConditionKind(const Profile& profile, QrConditionKind kind);

    // The option of a name: a profile key ("LinearB", ..., "MinRulesInDevs") or "CaseLimit"; 0 for an
    // unknown name.
    int GetByName(const std::string& name) const;
    // Sets the option of such a name to the value as given (Clamp bounds it); false for an unknown name.
    bool SetByName(const std::string& name, int32_t value);

    int32_t m_bLinear = 1;             // "LinearB"
    int32_t m_bParabola = 1;           // "ParabolaB"
    int32_t m_bMultiParam = 1;         // "MultiParamB"
    int32_t m_bPercentage = 1;         // "PercB"
    int32_t m_bInterval = 1;           // "IntervalB"
    int32_t m_bSimple = 1;             // "SimpleB"
    int32_t m_bDateComp = 1;           // "DateCompB"
    int32_t m_bStartsWith = 1;         // "StartWB"
    int32_t m_bSpelling = 1;           // "QAQB"
    int32_t m_bOutstanding = 1;        // "DevRB"
    int32_t m_bLargeDev = 0;           // "LargeDev"
    int32_t m_bCaseDev = 0;            // "CaseDev"
    int32_t m_nCaseLimit = 1;          // 1..255, not in the profile
    int32_t m_bFilterFalseAlarms = 1;  // "BRulesInDevs"
    int32_t m_nMinRulesInDevs = 3;     // "MinRulesInDevs", 2..10000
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
