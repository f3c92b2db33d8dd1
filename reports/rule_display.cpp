/*
 * Carries the choices of the Delete Rules and View Rules pages into the document.
 * CQrDeletedRulesModel edits its own copy of the hidden-rules list, which QrSetHiddenRules stores
 * in the context before it rebuilds the deviation summary and issues the reports through
 * QrRunDocPrint. CQrViewRulesModel holds the page's settings until Apply writes them to the
 * context and rebuilds the rule index. Both write the first and last rule to the context's report
 * words, and both clear the deviation lists when a change affects them.
 */
#include "reports/rule_display.h"

#include <algorithm>

#include "common/message_sink.h"
#include "document/doc.h"
#include "engine/algorythm.h"
#include "engine/quality_container.h"
#include "input/input_result.h"
#include "model/field.h"
#include "reports/report_issuing.h"

void QrResetReportRange(CQr2InputResult& context) {
    auto& words = context.ReportWords();
    words[kWordIntroduction] = 1;
    words[kWordFieldIndex] = 1;
    words[kWordFirstRule] = 0;
    words[kWordRuleEnd] = -1;
    words[kWordCharts] = 0;
}

int QrSetHiddenRules(CQrDoc& doc, const CQrHiddenRulesArray& list) {
    CQrAlgorythm* results = doc.GetResults();
    // Without results nothing is stored or marked as modified.
    if (!results) return 0;
    doc.GetContext().HiddenRules().CopyFrom(list);
    doc.SetModifiedFlag(true);
    doc.Services().CloseReportFrames(doc);
    QrClearDeviationLists(doc);
    // A failed rebuild also returns 0, but by then the new list is stored and the document marked
    // as modified.
    if (!results->RebuildDeviationSummary()) return 0;
    return QrRunDocPrint(doc);
}

int QrRunDocPrint(CQrDoc& doc) {
    if (!doc.HasResults() || !doc.Services().UpdateInputResult(doc)) {
        QrMessageBeep(MB_ICONHAND);
        return 0;
    }
    CQr2InputResult& context = doc.GetContext();
    // Declared before the output target is changed, so its destructor runs only after IssueReports
    // has returned.
    CQrRestorePrintSettings restore(context);
    doc.Services().CloseReportFrames(doc);
    context.SetOutputTarget(QrTargetViewer);
    return doc.Services().IssueReports(doc, 1);
}

// ---- Delete Rules page

std::string QrHiddenIfItemText(const std::string& name, int32_t count, bool hebrew) {
    // U+200E LEFT-TO-RIGHT MARK keeps the count after the name in a right-to-left list.
    return name + (hebrew ? "\u200E" : "") + " (" + std::to_string(count) + ")";
}

CQrDeletedRulesModel::CQrDeletedRulesModel(const CQrHiddenRulesArray& list, CQrDoc& doc) : m_doc(doc) {
    m_list.CopyFrom(list);
}

bool CQrDeletedRulesModel::Initialize() {
    // An empty list from the constructor is replaced by the document's own, copied after the
    // dependencies are collected. If that is empty too, the result is false and no entry is shown.
    if (m_list.GetSize() == 0) {
        if (CQrAlgorythm* results = m_doc.GetResults()) results->CollectFieldDependencies();
        m_list.CopyFrom(m_doc.GetContext().HiddenRules());
    }
    if (m_list.GetSize() == 0) return false;
    // ShowThen ignores the entry already shown, so the reset to -1 makes entry 0 count as new.
    m_nShown = -1;
    ShowThen(0);
    return true;
}

std::string CQrDeletedRulesModel::FieldName(int fieldNumber) const {
    const CQrField* field = m_doc.GetContext().GetFieldAt(fieldNumber);
    // A missing field appears as its number, so the names stay in step with the list entries that
    // ShowThen takes.
    if (!field) return std::to_string(fieldNumber);
    return field->GetDisplayName().empty() ? field->GetName() : field->GetDisplayName();
}

std::vector<std::string> CQrDeletedRulesModel::ThenFieldNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < m_list.GetSize(); ++i) names.push_back(FieldName(m_list.GetAt(i).thenField));
    return names;
}

void CQrDeletedRulesModel::ShowThen(int thenEntry) {
    if (thenEntry < 0 || thenEntry >= m_list.GetSize() || thenEntry == m_nShown) return;
    m_nShown = thenEntry;
}

std::vector<CQrDeletedRulesModel::Item> CQrDeletedRulesModel::IfItems() const {
    std::vector<Item> items;
    if (m_nShown < 0 || m_nShown >= m_list.GetSize()) return items;
    const CQrHiddenThenField& then = m_list.GetAt(m_nShown);
    for (size_t i = 0; i < then.ifFields.size(); ++i) {
        const CQrHiddenIfField& e = then.ifFields[i];
        // The item keeps its index from before the sort, because SetIfSelected and Clear take the
        // position in ifFields and not the one on screen. State 0 means selected for deletion, 1
        // means kept.
        items.push_back({QrHiddenIfItemText(FieldName(e.ifField), e.count, m_bHebrew), static_cast<int>(i),
                         e.state == 0});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.text < b.text; });
    return items;
}

void CQrDeletedRulesModel::SetIfSelected(int entry, bool selected) {
    if (m_list.SetState(m_nShown, entry, selected ? 0 : 1)) m_bChanged = true;
}

void CQrDeletedRulesModel::Clear(int entry) {
    if (m_list.SetState(m_nShown, entry, 1)) m_bChanged = true;
}

void CQrDeletedRulesModel::ClearAll() {
    if (m_list.GetSize() == 0) return;
    // Changes only the Then field shown, whereas Reset and DeleteAll change the whole list. The
    // changed flag is set even if the states were already 1.
    m_list.SetThenStates(m_nShown, 1);
    m_bChanged = true;
}

void CQrDeletedRulesModel::SelectAll() {
    if (m_list.GetSize() == 0) return;
    m_list.SetThenStates(m_nShown, 0);
    m_bChanged = true;
}

void CQrDeletedRulesModel::Reset() {
    if (m_list.GetSize() == 0) return;
    m_list.SetAllStates(1);
    m_bChanged = true;
}

void CQrDeletedRulesModel::DeleteAll() {
    if (m_list.GetSize() == 0) return;
    m_list.SetAllStates(0);
    m_bChanged = true;
}

bool CQrDeletedRulesModel::ApplyToDocument() {
    if (!m_bChanged) return false;
    m_bChanged = false;
    QrClearDeviationLists(m_doc);
    // The range is reset first because QrSetHiddenRules ends by issuing the reports. The true
    // returned below says that changes were handed over, not that the reports succeeded.
    QrResetReportRange(m_doc.GetContext());
    QrSetHiddenRules(m_doc, m_list);
    return true;
}

void CQrDeletedRulesModel::Commit() {
    // Unlike ApplyToDocument, this runs even without changes and leaves the report range as it is.
    QrSetHiddenRules(m_doc, m_list);
    m_bChanged = false;
}

// ---- View Rules page

CQrViewRulesModel::CQrViewRulesModel(CQrDoc& doc) : m_doc(doc) {
    const CQr2InputResult& context = doc.GetContext();
    m_values.rulesPerPage = context.ReportWords()[kWordMaxDisplay];
    m_values.sortOrder = context.ReportWords()[kWordSort];
    m_values.goTo = 1;
    m_values.reportDeviations = context.DeviationReport().printDeviations != 0;
    m_values.introduction = context.ReportWords()[kWordIntroduction] != 0;
    m_values.fieldFilter = context.HiddenRules().m_bFieldFilter != 0;
    m_values.filterField = context.HiddenRules().m_nFilterField;
    m_values.withoutDeviations = context.DeviationReport().rulesChoice != 1;
    m_values.outstandingOnly = context.HiddenValues().m_nFlags != 0;
    m_nTotal = QrIndexedRuleCount(doc);
}

std::vector<std::pair<std::string, int>> CQrViewRulesModel::FilterFields() const {
    std::vector<std::pair<std::string, int>> entries;
    const CQr2InputResult& context = m_doc.GetContext();
    for (int i = 0; i < context.GetFieldCount(); ++i) {
        const CQrField* field = context.GetFieldAt(i);
        // Fields used in neither the If nor the Then part are left out, so each entry carries its
        // field number along with the name.
        if (field && (field->GetIfUse() != 0 || field->GetThenUse() != 0))
            entries.emplace_back(field->GetName(), i);
    }
    return entries;
}

int CQrViewRulesModel::FilterSelection(const std::vector<std::pair<std::string, int>>& entries) const {
    const int wanted = m_doc.GetContext().HiddenRules().m_nFilterField;
    const CQrField* field = wanted >= 0 ? m_doc.GetContext().GetFieldAt(wanted) : nullptr;
    if (field)
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].first == field->GetName()) return static_cast<int>(i);
    // With no match the first entry is chosen, or -1 when there is none.
    return entries.empty() ? -1 : 0;
}

bool CQrViewRulesModel::SortChanged() const {
    return m_values.sortOrder != m_doc.GetContext().ReportWords()[kWordSort];
}

void CQrViewRulesModel::Drop() {
    QrClearDeviationLists(m_doc);
    ++m_nDrops;
}

bool CQrViewRulesModel::Apply() {
    // Checked before anything is written, so a refused page size leaves the context untouched.
    if (!IsValidRulesPerPage(m_values.rulesPerPage)) return false;
    m_nDrops = 0;
    CQr2InputResult& context = m_doc.GetContext();
    CQrHiddenRulesArray& hidden = context.HiddenRules();
    const int32_t filter = m_values.fieldFilter ? 1 : 0;
    if (filter != (hidden.m_bFieldFilter != 0 ? 1 : 0)) Drop();
    hidden.m_bFieldFilter = filter;
    const int32_t outstanding = m_values.outstandingOnly ? 1 : 0;
    if (outstanding != (context.HiddenValues().m_nFlags != 0 ? 1 : 0)) {
        Drop();
        context.HiddenValues().m_nFlags = outstanding;
    }
    // The field is stored only while the filter is on, so switching the filter off keeps the last
    // field chosen.
    if (m_values.fieldFilter && m_values.filterField >= 0) {
        if (m_values.filterField != hidden.m_nFilterField) Drop();
        hidden.m_nFilterField = m_values.filterField;
    }
    if (m_values.sortOrder != context.ReportWords()[kWordSort]) {
        context.ReportWords()[kWordSort] = m_values.sortOrder;
        Drop();
    }
    const bool shownWithout = context.DeviationReport().rulesChoice != 1;
    if (m_values.withoutDeviations != shownWithout) {
        context.DeviationReport().rulesChoice = m_values.withoutDeviations ? 0 : 1;
        Drop();
    }
    // The index is built after the filters and the sort order are stored, and the new total is
    // needed below to limit the page.
    QrBuildRuleIndex(m_doc);
    m_nTotal = QrIndexedRuleCount(m_doc);
    context.DeviationReport().printDeviations = m_values.reportDeviations ? 1 : 0;
    context.ReportWords()[kWordIntroduction] = m_values.introduction ? 1 : 0;
    context.ReportWords()[kWordMaxDisplay] = m_values.rulesPerPage;
    const auto [start, end] = QrRulesPageOf(m_values.goTo, m_values.rulesPerPage, m_nTotal);
    context.ReportWords()[kWordFirstRule] = start;
    context.ReportWords()[kWordRuleEnd] = end;
    m_doc.Services().RefreshInputView(m_doc);
    return true;
}

std::pair<int32_t, int32_t> QrRulesPageOf(int64_t goTo, int32_t rulesPerPage, int32_t total) {
    const int64_t last = std::max<int64_t>(total, 0);
    // goTo counts from 1 and the end is exclusive: goTo 11 with 10 per page and 15 rules gives 10
    // to 15, and goTo 40 gives the empty page 15 to 15. The 64-bit sums cannot overflow before
    // they are limited to the total.
    const int64_t start = std::clamp<int64_t>(goTo - 1, 0, last);
    const int64_t end = std::min<int64_t>(start + std::max(rulesPerPage, 0), last);
    return {static_cast<int32_t>(start), static_cast<int32_t>(end)};
}
