// The models of the "Outstanding Rules" window: the order in which its index pane lists the outstanding-rule
// groups (CQrDRRulesSorter, with the table of the groups' If fields, CQrDRFields), the index pane's state
// (position, sort mode, measure, kind filter, chosen field, the value text and the enabling of the four
// step buttons), the number in the rule pane's heading, and the range a print of the report covers.
//
// A group's measures are taken over its rules: the mean probability (measure 2), the total number of cases
// (3) and the mean error probability (4). The rules are read through CQrOutstandingRuleSource, which the
// run's if-then container implements (CQrContainerRuleSource) and tests fake.
//
// Plain values; interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/sort.h"

class CDeviatedRuleIndex;
class CQrQualityLawContainer;
class ReportText;

namespace qroutstanding {
// String-table ids of the window and its printing.
inline constexpr uint32_t IDS_OUTSTANDING_RULES = 1505;    // "Outstanding Rules"
inline constexpr uint32_t IDS_NOTHING_TO_PRINT = 112;      // "Quarnel did not find anything to print."
inline constexpr uint32_t IDS_NO_RULE_FOR_CHOICE = 63064;  // " No rule has been found containing the ..."
inline constexpr uint32_t IDS_OUT_OF_TITLE = 64076;        // "%s  (out of  %s)"
inline constexpr uint32_t IDS_VIEW_ITEM = 40008;           // "Rule / Record /Index\tCtrl+R"
inline constexpr int kTemplateId = 211;
inline constexpr int kIndexFormHelp = 3042;
inline constexpr int kPrintDialogId = 3041;
// The measures of a group.
inline constexpr int kMeanProbability = 2;
inline constexpr int kTotalCases = 3;
inline constexpr int kMeanErrorProbability = 4;
// The rule type codes the kind filter tells apart.
inline constexpr int kIfThenType = 5;
inline constexpr int kIfThenNotType = 6;
}  // namespace qroutstanding

// What the models read of one if-then rule (by its position in the if-then container).
class CQrOutstandingRuleSource {
public:
    virtual ~CQrOutstandingRuleSource() = default;
    // The rule's type code; 0 for a position that names no rule.
    virtual int GetRuleType(int32_t rule) const = 0;
    virtual double GetProbability(int32_t rule) const = 0;
    virtual uint32_t GetCaseCount(int32_t rule) const = 0;
    virtual double GetErrorProbability(int32_t rule) const = 0;
    // The field numbers of the single conditions of the rule's If part (none without an If part).
    virtual void GetIfFields(int32_t rule, std::vector<int>& fields) const = 0;
};

// The rules of the run's if-then container.
class CQrContainerRuleSource : public CQrOutstandingRuleSource {
public:
    explicit CQrContainerRuleSource(const CQrQualityLawContainer& container) : m_container(container) {}
    int GetRuleType(int32_t rule) const override;
    double GetProbability(int32_t rule) const override;
    uint32_t GetCaseCount(int32_t rule) const override;
    double GetErrorProbability(int32_t rule) const override;
    void GetIfFields(int32_t rule, std::vector<int>& fields) const override;

private:
    const CQrQualityLawContainer& m_container;
};

// The measure of a group: 2 mean probability, 3 total number of cases, 4 mean error probability (a group
// without rules measures 0).
double QrOutstandingMeasure(const CDeviatedRuleIndex& groups, const CQrOutstandingRuleSource& rules,
                            int group, int measure);

// The pairs (group, field) of every single condition of the If side of each group's first rule, sorted by
// field, and the field map: one entry per field with the first and last position of its pairs.
class CQrDRFields : public COrvSort {
public:
    struct Pair {
        int group = 0;
        int field = 0;
    };
    struct MapEntry {
        int field = 0;
        int first = 0;
        int last = 0;
    };

    void Build(const CDeviatedRuleIndex& groups, const CQrOutstandingRuleSource& rules);
    bool IsEmpty() const { return m_pairs.empty(); }
    const std::vector<Pair>& Pairs() const { return m_pairs; }
    const std::vector<MapEntry>& Map() const { return m_map; }

    int Compare(int i, int j) override;
    void Swap(int i, int j) override;

private:
    std::vector<Pair> m_pairs;
    std::vector<MapEntry> m_map;
};

// What the order is built from: kind filter (0 all, 1 if-then only, 2 if-then-not only), field filter (an
// index into the field map, -1 for none) and measure.
struct QrOutstandingKeys {
    int kind = 0;
    int field = -1;
    int measure = qroutstanding::kMeanProbability;
};

class CQrDRRulesSorter : public COrvSort {
public:
    // Rebuilds the ordered list; the field table and the kind flags are made on the first build only.
    void Build(const CDeviatedRuleIndex& groups, const CQrOutstandingRuleSource& rules,
               const QrOutstandingKeys& keys);
    // The measure of the group at a list position; 0 for a position outside the list.
    double GetValue(const CDeviatedRuleIndex& groups, const CQrOutstandingRuleSource& rules, int measure,
                    int position) const;
    // The position of the group in the list: 0 when absent, -1 when the list is empty.
    int FindPosition(int group) const;

    const std::vector<int>& List() const { return m_list; }
    int GetListSize() const { return static_cast<int>(m_list.size()); }
    bool HasIfThenGroup() const { return m_bIfThen; }
    bool HasIfThenNotGroup() const { return m_bIfThenNot; }
    const CQrDRFields& Fields() const { return m_fields; }

    int Compare(int i, int j) override;
    void Swap(int i, int j) override;

private:
    std::vector<int> m_list;
    std::vector<double> m_values;  // the measure of each listed group, while sorting
    QrOutstandingKeys m_keys;
    bool m_bIfThen = false;
    bool m_bIfThenNot = false;
    bool m_bKindsKnown = false;
    CQrDRFields m_fields;
};

// One item of the kind list: its text and the kind code it stands for.
struct QrOutstandingKindItem {
    std::string text;
    int kind = 0;
};
// "All", "\"if-then\" only", "\"if-then-not\" only", without the items of kinds no group starts with.
std::vector<QrOutstandingKindItem> QrOutstandingKindItems(bool ifThen, bool ifThenNot);
// The measure texts "Rule's Probability", "Number of Cases", "Error Probability" (measure = index + 2).
const std::vector<std::string>& QrOutstandingMeasureItems();

// The value text of a measure: the number of cases as a plain integer, the others grouped with the
// regional separators and max(digits, 3) decimals.
std::string QrOutstandingValueText(double value, int measure, const std::string& thousand,
                                   const std::string& decimal, int digits);

// The span of the number in a heading such as "\tOutstanding Rule # 3  (out of  12)": from two after the
// first "#" of the first 30 characters to two before the first "(" after it (up to character 30). False
// when a mark is missing or the two stand too close for a span.
bool QrRuleNumberSpan(const std::string& text, size_t& start, size_t& end);
// Puts the decimal n in that span of the pane's text (the styles kept, the selection at the start); false
// and nothing changed when there is no span.
bool QrSetRuleNumber(ReportText& text, int number);

// The index pane of the window without its controls.
class CQrOutstandingIndexModel {
public:
    CQrOutstandingIndexModel(const CDeviatedRuleIndex& groups, const CQrOutstandingRuleSource& rules);

    // The first build: the order, the kind items and the field items (names from the field numbers).
    void Initialize(const std::vector<std::string>& fieldNames);

    // ---- state ----
    int GetPosition() const { return m_position; }
    int GetSortMode() const { return m_sortMode; }
    int GetMeasure() const { return m_measure; }
    int GetKind() const { return m_kind; }
    int GetFieldItem() const { return m_fieldItem; }
    int GetGroupCount() const;
    const CQrDRRulesSorter& Sorter() const { return m_sorter; }
    const std::vector<QrOutstandingKindItem>& KindItems() const { return m_kindItems; }
    const std::vector<std::string>& FieldItems() const { return m_fieldItems; }
    // The group index at the current position, -1 when the list is empty.
    int GetCurrentGroup() const;
    std::string GetPositionText() const { return std::to_string(m_position + 1); }
    std::string GetTotalText() const { return std::to_string(GetGroupCount()); }
    // The value of the current group for the chosen measure (regional settings of the calling thread).
    std::string GetValueText() const;

    bool CanGoBack() const { return m_position > 0; }
    bool CanGoForward() const { return m_position < m_sorter.GetListSize() - 1; }

    // ---- steps; each answers whether the document now writes the current group into the panes (a current
    // group of -1 shows that no group fits the choice) ----
    enum class Step { First, Previous, Next, Last };
    bool GoTo(Step step);
    // Sort mode 0 by measure, 1 by field: the first group of the new order, written when it differs.
    bool SetSortMode(int mode);
    // The field item (of FieldItems); only remembered while sorting by measure.
    bool SetFieldItem(int item);
    // The measure (2 to 4): the same group stays shown, at its new position; never writes.
    void SetMeasure(int measure);
    // The kind item (of KindItems).
    bool SetKindItem(int item);
    int GetKindItem() const;

private:
    void BuildOrder();
    bool RebuildAndShowFirst();

    const CDeviatedRuleIndex& m_groups;
    const CQrOutstandingRuleSource& m_rules;
    CQrDRRulesSorter m_sorter;
    std::vector<QrOutstandingKindItem> m_kindItems;
    std::vector<std::string> m_fieldItems;
    int m_position = 0;
    int m_sortMode = 0;
    int m_measure = qroutstanding::kMeanProbability;
    int m_kind = 0;
    int m_fieldItem = -1;
};

// The positions a print of the report covers, [start, end): the current screen (0) is the current position
// alone, all (1) every entry, a range of rules (2) from max(0, from - 1) to min(entries, to). False for an
// empty range.
bool QrOutstandingPrintRange(int range, int current, int from, int to, int entries, int& start, int& end);
