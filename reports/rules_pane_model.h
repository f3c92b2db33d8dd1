// The rules pane of a rule report without a window: where each rule of the shown page lies (the rule output
// array), the rules selected for an SQL statement and their colours, the record number and field name at
// the caret, the walk from one listed record number to the next, the highlight of a record's deviation group,
// the marking of a record in every rule that lists it, the jump to a rule and the tooltip of a line that is
// wider than the pane. Every operation works on the pane's ReportText, so the window (reports/ui/) only
// passes the widget's selection in and shows the model.
//
// Text conventions the model relies on (the rule writers produce them): a rule's text begins with its number
// at the start of its first line; field names are italic; the record numbers of a deviation list are bold
// and italic, separated by ",", "(" or ")" with at most a few blanks before the next number.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/richtext_model.h"

class CQrLaw;

// Where one rule of the page lies. While the report is written first and last are the writer's paragraph
// counts; once it is complete they are the rule's first line (its number line) and last line.
struct CQrRuleOutputInfo {
    enum : uint32_t { SelectedForSql = 2 };
    uint32_t flags = 0;
    int32_t first = -1;
    int32_t last = -1;
    const CQrLaw* rule = nullptr;
};

class CQrRuleOutputInfoArray {
public:
    void Add(const CQrRuleOutputInfo& info) { m_entries.push_back(info); }
    void RemoveAll() { m_entries.clear(); }
    int GetSize() const { return static_cast<int>(m_entries.size()); }
    CQrRuleOutputInfo& operator[](int i) { return m_entries[static_cast<size_t>(i)]; }
    const CQrRuleOutputInfo& operator[](int i) const { return m_entries[static_cast<size_t>(i)]; }
    // The entry whose line range holds the line (entries are in output order, so ascending by line); -1 when
    // no entry holds it.
    int FindLine(int line) const;

private:
    std::vector<CQrRuleOutputInfo> m_entries;
};

// The record lists of a rule's deviating values, in order (one group per value). The default reads an
// if-then rule's deviation list, and any other rule's deviating records as one group.
using QrRuleDeviationGroups = std::function<std::vector<std::vector<uint32_t>>(const CQrLaw*)>;
std::vector<std::vector<uint32_t>> QrDefaultDeviationGroups(const CQrLaw* rule);
// The deviating values of a rule with their record lists, in order. The default reads an if-then rule's
// deviation list; other rules have none.
struct QrRuleDeviatingValue {
    int32_t value = -1;
    std::vector<uint32_t> records;
};
using QrRuleDeviatingValues = std::function<std::vector<QrRuleDeviatingValue>(const CQrLaw*)>;
std::vector<QrRuleDeviatingValue> QrDefaultDeviatingValues(const CQrLaw* rule);

// Colours of the pane.
constexpr QrRgbColour kQrVisitedRecordColour = QrRgb(50, 25, 180);
// The plain colour of record numbers for the two filter switches of a deviation report.
QrRgbColour QrRecordNumberColour(int firstFlag, int secondFlag);

// String ids of the labels the pane looks for.
constexpr uint32_t IDS_QR_RULE_PROBABILITY_LABEL = 61240;  // "Rule's probability: "
constexpr uint32_t IDS_QR_ACCURACY_LEVEL_LABEL = 61250;    // "Accuracy level : "
constexpr uint32_t IDS_QR_DEVIATIONS_LABEL = 61244;        // "Deviations (records' serial numbers): "

class RulesPaneModel {
public:
    explicit RulesPaneModel(ReportText& text);

    ReportText& Text() { return m_text; }
    const CQrRuleOutputInfoArray& Entries() const { return m_entries; }
    CQrRuleOutputInfoArray& Entries() { return m_entries; }
    void SetDeviationGroups(QrRuleDeviationGroups groups) { m_groups = std::move(groups); }
    void SetDeviatingValues(QrRuleDeviatingValues values) { m_values = std::move(values); }

    // ---- writing a report ----
    // The writer's paragraph counts: when the rule began, and at its end minus one.
    void AddRuleOutputInfo(const CQrLaw* rule, int firstParagraph, int lastParagraph);
    // Once the whole text is in: paragraphs become lines; entries already selected are counted and coloured.
    void ConvertOffsetsToLines();
    // A new report goes into the pane: no entries, nothing selected, nothing highlighted.
    void Reset();

    // ---- at the caret ----
    // The entry of the caret's line; -1 when none.
    int GetRuleOutputInfoAtCaret() const;
    const CQrRuleOutputInfo* GetEntryAtCaret() const;
    // The selection read as a decimal number when it is bold and italic text; else -1.
    long GetRecordNumberAtCaret() const;
    // The italic selection, trimmed, when it names one of the fields; else "".
    std::string GetFieldNameAtCaret(const std::vector<std::string>& fieldNames) const;

    // ---- rules selected for SQL ----
    // mode 1 select, -1 deselect, 0 toggle. Colours the rule's condition lines (up to its statistics line).
    void SetRuleSelected(int entry, int mode);
    // The rule at the caret toggled, under the redraw lock with the selection kept; false without a rule.
    bool ToggleRuleAtCaret();
    // Every entry in order, under the redraw lock.
    void SelectAllRules(int mode);
    int GetSelectedCount() const { return m_nSelected; }
    bool IsEntrySelected(int entry) const;
    // The lines SetRuleSelected colours: first and last (inclusive).
    void ConditionLines(int entry, int& first, int& last) const;

    // ---- record numbers ----
    // Selects the next record number of a deviation list after the selection; false (selection kept) when
    // there is none.
    bool SelectNextRecordNumber();
    // Colours the selected number as visited and highlights the group of the rule at the caret that lists
    // the record (clears the previous highlight when none does).
    void HighlightDeviationGroup(uint32_t record);
    // The value code of the deviating value under which the rule at the caret lists the record; -1 when
    // there is no rule at the caret, it has no deviating value, or none lists the record.
    int32_t GetDeviatingValueOfRecord(uint32_t record) const;
    // For the rule at the caret: highlights the numbers from first to last record of its list.
    void HighlightDeviationRange(uint32_t firstRecord, uint32_t lastRecord);
    bool HighlightDeviationRangeOfRule(int entry, uint32_t firstRecord, uint32_t lastRecord);
    // Colours the listings of the record in every rule that lists it; italics removed when asked.
    void MarkRecordNumber(uint32_t record, QrRgbColour colour, bool removeItalics);
    void GetHighlightedRange(long& first, long& end) const {
        first = m_nHighlightFirst;
        end = m_nHighlightEnd;
    }
    // The two filter switches that choose the plain colour of record numbers.
    void SetColourFlags(int first, int second) {
        m_nColourFlag1 = first;
        m_nColourFlag2 = second;
    }
    QrRgbColour PlainColour() const { return QrRecordNumberColour(m_nColourFlag1, m_nColourFlag2); }
    // The colour of selected rules and highlighted numbers (the control's highlight colour).
    QrRgbColour HighlightColour() const { return m_text.DefaultFormat().colour; }

    // ---- moving ----
    // Selects rule N's number (N counted over the whole report; firstRuleIndex is the page's first rule).
    bool GoToRule(long ruleNumber, long firstRuleIndex);

    // ---- tooltip ----
    // The tooltip of a line that does not fit the pane: the whole line with tabs as blanks, broken at
    // blanks into lines of at most `columns` characters, at most `maxLines` of them (then an ellipsis
    // ends it), so that a line of thousands of record numbers gives a tip the screen can hold. Empty for
    // the last line, which has none (the window decides whether a line fits and how wide a tip may be).
    std::string TooltipText(int line, size_t columns, size_t maxLines) const;

private:
    // The number under the caret widened (its remembered range kept).
    bool SelectNumberAt(size_t pos);
    bool IsBoldItalicDigit(size_t pos) const;

    ReportText& m_text;
    CQrRuleOutputInfoArray m_entries;
    QrRuleDeviationGroups m_groups;
    QrRuleDeviatingValues m_values;
    int m_nSelected = 0;
    long m_nHighlightEnd = 0;
    long m_nHighlightFirst = 0;
    int m_nColourFlag1 = 0;
    int m_nColourFlag2 = 0;
};
