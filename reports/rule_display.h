// The rule display options of a document with results: which rules the rule report shows and how (the
// View Rules page), and which rules are deleted, that is hidden, by field (the Delete Rules page). Both
// pages of the "Display Rule Options" sheet keep their logic here; the sheet itself is window code
// (reports/ui/rule_options_sheet.h).
//
// The rule index of each container is dropped and rebuilt through document/shown_results.h. Hiding rules
// also re-grades the deviation summary, so hidden rules and their deviations leave the deviation report,
// and reissues the reports.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/shown_results.h"
#include "input/rule_options.h"

class CQrDoc;
class CQr2InputResult;

constexpr uint32_t IDS_QR_DISPLAY_RULE_OPTIONS = 64016;  // "Display Rule Options"

// ---- the document's side ---------------------------------------------------------------------------------

// The report settings after the rules changed: introduction 1, field index 1, first rule 0, end of the
// range -1 (the first page), charts 0.
void QrResetReportRange(CQr2InputResult& context);
// The document takes the list as its hidden-rules list: a deep copy into the context, the document
// modified, the rule report windows closed, the deviation summary graded again with the rules that stay
// and, when that succeeds, the reports reissued (QrRunDocPrint). 0 without results.
int QrSetHiddenRules(CQrDoc& doc, const CQrHiddenRulesArray& list);
// Reissues the report windows with the current settings (no output target): refused with the stop beep
// without results or when the input window cannot store its settings. The output target kind, title and
// rule range are kept.
int QrRunDocPrint(CQrDoc& doc);

// ---- the Delete Rules page ------------------------------------------------------------------------------

// The item of an If field: "Name (n)"; for a Hebrew interface a left-to-right mark follows the name.
std::string QrHiddenIfItemText(const std::string& name, int32_t count, bool hebrew);

class CQrDeletedRulesModel {
public:
    // A copy of the document's list (entries, states and flag word).
    CQrDeletedRulesModel(const CQrHiddenRulesArray& list, CQrDoc& doc);

    // The page opens: an empty list is rebuilt from the results' rules and copied again. False when it is
    // still empty (the page shows nothing and its buttons do nothing).
    bool Initialize();

    struct Item {
        std::string text;
        int entry = 0;  // the If entry's position under its Then entry
        bool selected = false;
    };
    // The Then fields' display names in list order.
    std::vector<std::string> ThenFieldNames() const;
    int GetShownThen() const { return m_nShown; }
    // Shows the If fields of a Then entry (when it differs from the one shown).
    void ShowThen(int thenEntry);
    // The items of the shown Then entry, sorted by text as the list shows them.
    std::vector<Item> IfItems() const;

    // The item of an entry selected (its rules deleted) or cleared (kept).
    void SetIfSelected(int entry, bool selected);
    // "<< &Clear": the entry keeps its rules.
    void Clear(int entry);
    // "<< Clear A&ll" / "<< &Select All": all If entries of the shown Then entry kept / deleted.
    void ClearAll();
    void SelectAll();
    // "&Reset" / "&Delete All": every If entry of every Then entry kept / deleted.
    void Reset();
    void DeleteAll();

    bool IsChanged() const { return m_bChanged; }
    void SetChanged(bool changed) { m_bChanged = changed; }
    const CQrHiddenRulesArray& List() const { return m_list; }
    // OK of the page: when changed, the lists are dropped, the report range reset and the document takes
    // the list (QrSetHiddenRules). True when it did.
    bool ApplyToDocument();
    // The document takes the list; the page is unchanged afterwards.
    void Commit();
    void SetHebrew(bool hebrew) { m_bHebrew = hebrew; }

private:
    std::string FieldName(int fieldNumber) const;

    CQrHiddenRulesArray m_list;
    CQrDoc& m_doc;
    int m_nShown = -1;
    bool m_bChanged = false;
    bool m_bHebrew = false;
};

// ---- the View Rules page ----------------------------------------------------------------------------------

struct CQrViewRulesValues {
    int32_t rulesPerPage = 100;
    int32_t sortOrder = 0;  // 0 significance level, 1 probability, 2 number of cases
    int64_t goTo = 1;
    bool reportDeviations = true;
    bool introduction = true;
    bool fieldFilter = false;
    int32_t filterField = -1;  // the field chosen in the filter list; -1 when none is
    bool withoutDeviations = true;
    bool outstandingOnly = false;
};

// The page of rules from a go-to number: start = go-to - 1 kept within 0 and the total, end = start + rules
// per page, at most the total.
std::pair<int32_t, int32_t> QrRulesPageOf(int64_t goTo, int32_t rulesPerPage, int32_t total);

class CQrViewRulesModel {
public:
    static constexpr int32_t kMinRulesPerPage = 1;
    static constexpr int32_t kMaxRulesPerPage = 9999;

    // The values taken from the context; go to rule 1; the total of the indexed rules.
    explicit CQrViewRulesModel(CQrDoc& doc);

    CQrViewRulesValues& Values() { return m_values; }
    int32_t Total() const { return m_nTotal; }
    // The fields offered to the field filter (one of their rule-use marks set): name and field number.
    std::vector<std::pair<std::string, int>> FilterFields() const;
    // The entry of FilterFields the filter list selects: the context's filter field when valid, else 0.
    int FilterSelection(const std::vector<std::pair<std::string, int>>& entries) const;
    static bool IsValidRulesPerPage(int64_t n) { return n >= kMinRulesPerPage && n <= kMaxRulesPerPage; }
    // Whether the sort order differs from the context's.
    bool SortChanged() const;

    // OK: the values into the context in order, the rule indexes dropped only when a setting that chooses
    // or orders the rules changed, then rebuilt; the new total and the page from the go-to number. False
    // (nothing stored) for rules per page outside 1 to 9,999.
    bool Apply();
    // How many times the last Apply dropped the rule indexes.
    int DropCount() const { return m_nDrops; }

private:
    void Drop();

    CQrDoc& m_doc;
    CQrViewRulesValues m_values;
    int32_t m_nTotal = 0;
    int m_nDrops = 0;
};
