/*
 * Works out, from plain values and without a window, the pane sizes, the state and label of one
 * menu item, the paging and a delayed show. The functions keep no state: a page comes in by value
 * and the moved page is returned. Only the delay policy remembers anything, its start time and
 * whether it has shown.
 */
#include "reports/rule_report_model.h"

#include <algorithm>
#include <chrono>

QrRuleReportPaneSizes QrRuleReportPaneSizesFor(int cx, int cy) {
    QrRuleReportPaneSizes sizes;
    sizes.rulesWidth = cx * 3 / 4;
    sizes.browserHeight = std::max(static_cast<int>(cy * kQrRuleReportBrowserShare), 20);
    return sizes;
}

// The index block runs second and overwrites enabled, so with both focus flags set the index pane
// decides.
QrViewItemState QrViewItemUpdate(bool rulesFocus, long recordNumber, const std::string& fieldName,
                                 bool indexFocus, const std::string& ruleNumber) {
    QrViewItemState state;
    if (rulesFocus) {
        if (recordNumber > 0) {
            state.enabled = true;
            state.textId = qrreport::IDS_ITEM_RECORD;
            state.atRulesCaret = true;
        } else if (!fieldName.empty()) {
            state.enabled = true;
            state.fieldNameCase = true;
            state.textId = qrreport::IDS_ITEM_INDEX;
        }
    }
    if (indexFocus) {
        state.enabled = !ruleNumber.empty();
        if (state.enabled) state.textId = qrreport::IDS_ITEM_RULE;
    }
    if (!state.enabled) {
        state.textId = qrreport::IDS_ITEM_DEFAULT;
        state.fieldNameCase = false;
    }
    return state;
}

std::string QrViewItemLabel(const std::string& text) {
    const std::string::size_type tab = text.find('\t');
    if (tab == std::string::npos) return text;
    const std::string::size_type accel = text.find_first_not_of(' ', tab + 1);
    return text.substr(0, tab + 1) + (accel == std::string::npos ? std::string() : text.substr(accel));
}

bool QrCanPageDown(const QrRulesPage& page, int32_t total, bool busy) {
    return total > 0 && !busy && page.end < total;
}

bool QrCanPageUp(const QrRulesPage& page, int32_t total, bool busy) {
    return total > 0 && !busy && page.start > 0;
}

// The sums use 64 bits so that start + per cannot overflow, and max(total, start) keeps clamp's
// limits in order. Of 250 rules, page 100 to 200 with 100 per page moves to 200 to 250.
QrRulesPage QrPageDown(QrRulesPage page, int32_t total) {
    const int64_t per = std::max<int32_t>(page.perPage, 1);
    int64_t end = page.end;
    if (end < 0) end += per;
    const int64_t start = std::clamp<int64_t>(end, 0, std::max<int32_t>(total, 0));
    page.start = static_cast<int32_t>(start);
    page.end = static_cast<int32_t>(std::clamp<int64_t>(start + per, start, std::max<int64_t>(total, start)));
    return page;
}

// A start less than one page from the top lands on 0 and the page is refilled from there: with
// enough rules, 50 to 150 becomes 0 to 100.
QrRulesPage QrPageUp(QrRulesPage page, int32_t total) {
    const int64_t per = std::max<int32_t>(page.perPage, 1);
    const int64_t start =
        std::clamp<int64_t>(static_cast<int64_t>(page.start) - per, 0, std::max<int32_t>(total, 0));
    page.start = static_cast<int32_t>(start);
    page.end = static_cast<int32_t>(std::clamp<int64_t>(start + per, start, std::max<int64_t>(total, start)));
    return page;
}

// m_start is read through m_clock, so m_clock must stay declared before it.
CQrDelayedShowPolicy::CQrDelayedShowPolicy(Clock clock, int64_t delayMs)
    : m_clock(clock ? std::move(clock) : Clock(&SteadyMilliseconds)), m_start(m_clock()), m_delay(delayMs) {}

bool CQrDelayedShowPolicy::OnTick() {
    if (!m_visible && m_clock() - m_start >= m_delay) m_visible = true;
    return m_visible;
}

int64_t CQrDelayedShowPolicy::SteadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
