// The rule report window without a window: the sizes of its three panes, what the Rule / Record / Index
// command (40004) does and how its menu item reads, the rules pages, and the policy of the print progress
// box that stays hidden for its first seconds.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Command and string ids of the rule report window.
namespace qrreport {
inline constexpr int kTemplateId = 130;
inline constexpr uint32_t IDS_RULE_REPORT = 1201;     // "Rule Report"
inline constexpr uint32_t IDS_ITEM_RECORD = 40005;    // "Record\t Ctrl+R"
inline constexpr uint32_t IDS_ITEM_RULE = 40006;      // "Rule\t Ctrl+R"
inline constexpr uint32_t IDS_ITEM_INDEX = 40007;     // "Index\t Ctrl+R"
inline constexpr uint32_t IDS_ITEM_DEFAULT = 40008;   // "Rule / Record /Index\tCtrl+R"
inline constexpr uint32_t IDS_FIND_IN_RULES = 64018;  // "Find in Rules"
inline constexpr uint32_t IDS_FIND_IN_INDEX = 64019;  // "Find in Index"
inline constexpr int kMakeSqlStatement = 32819;
inline constexpr int kSelectAllRules = 32823;
inline constexpr int kDeselectAllRules = 32821;
inline constexpr int kInvertRuleSelection = 32822;
inline constexpr int kRuleChart = 32813;
inline constexpr int kRulesHelp = 32840;
}  // namespace qrreport

// The pane sizes for a client area of cx x cy: the rules pane takes three quarters of the width, the record
// browser three quarters of the height (at least 20 pixels), the index pane the rest.
struct QrRuleReportPaneSizes {
    int rulesWidth = 0;
    int browserHeight = 0;
};
QrRuleReportPaneSizes QrRuleReportPaneSizesFor(int cx, int cy);
// The record browser's share of the height above the index pane.
inline constexpr double kQrRuleReportBrowserShare = 0.75;

// What the update of 40004 found.
struct QrViewItemState {
    bool enabled = false;
    uint32_t textId = qrreport::IDS_ITEM_DEFAULT;
    // The field-name case leaves the show-item bar as it is; otherwise it is shown (enabled) or hidden.
    bool fieldNameCase = false;
    bool atRulesCaret = false;  // the bar goes to the rules pane's caret (else the index pane's)
};
// rulesFocus / indexFocus: which pane has the keyboard focus; recordNumber: the record number at the rules
// pane's caret (after the selection was widened over the digits), fieldName: the field name there;
// ruleNumber: the rule number at the index pane's caret.
QrViewItemState QrViewItemUpdate(bool rulesFocus, long recordNumber, const std::string& fieldName,
                                 bool indexFocus, const std::string& ruleNumber);
// The menu label of a stored item text: the blanks after the tab are dropped, so that the toolkit reads the
// accelerator ("Record\t Ctrl+R" becomes "Record\tCtrl+R"); a text without a tab is returned as it is.
std::string QrViewItemLabel(const std::string& text);

// One page of rules: the first rule's index, the index after the last one and the rules per page (1..9999);
// total is the number of indexed rules (0 without results).
struct QrRulesPage {
    int32_t start = 0;
    int32_t end = -1;
    int32_t perPage = 100;
};
bool QrCanPageDown(const QrRulesPage& page, int32_t total, bool busy);
bool QrCanPageUp(const QrRulesPage& page, int32_t total, bool busy);
// The next and previous page (only when the matching Can... allows it): start <= end <= total afterwards.
QrRulesPage QrPageDown(QrRulesPage page, int32_t total);
QrRulesPage QrPageUp(QrRulesPage page, int32_t total);

// The print box that stays hidden for its first 3000 ms: the main window is disabled from its start to its
// end, the box shows at the first tick at or after the delay.
class CQrDelayedShowPolicy {
public:
    using Clock = std::function<int64_t()>;  // milliseconds
    static constexpr int64_t kDelayMs = 3000;

    explicit CQrDelayedShowPolicy(Clock clock, int64_t delayMs = kDelayMs);
    // A timer tick: true once the box is to be visible (from the first tick at or after the delay on).
    bool OnTick();
    bool IsVisible() const { return m_visible; }
    // The main window stays disabled for the whole life of the box.
    bool IsMainWindowDisabled() const { return true; }
    static int64_t SteadyMilliseconds();

private:
    Clock m_clock;
    int64_t m_start;
    int64_t m_delay;
    bool m_visible = false;
};
