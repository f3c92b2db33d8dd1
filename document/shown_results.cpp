#include "document/shown_results.h"

#include <set>
#include <utility>

#include "document/doc.h"
#include "engine/algorythm.h"
#include "engine/deviations_summary.h"
#include "engine/outstanding_rules.h"
#include "engine/quality_container.h"
#include "input/input_result.h"

void QrApplyRuleDisplayOptions(CQrDoc& doc) {
    CQrAlgorythm* results = doc.GetResults();
    if (!results) return;
    auto* ifThen = dynamic_cast<CQrQualityLawContainer*>(results->GetIfThenContainer());
    if (!ifThen) return;
    // The if-then container copies its index settings when it is made; they follow the context here.
    CQr2InputResult& context = doc.GetContext();
    CQrIfThenSettings& settings = ifThen->GetSettings();
    settings.sortOption = context.ReportWords()[kWordSort];
    settings.ruleMode = context.DeviationReport().rulesChoice;
    settings.hiddenRules = &context.HiddenRules();
    const bool outstandingOnly = context.HiddenValues().m_nFlags != 0;
    CQrValueDependencyTable& table = doc.GetValueDependencies();
    // A run without the outstanding-rule search left the table empty: the search fills it now, so that
    // the index can tell the outstanding rules.
    if (outstandingOnly && table.GetPairCount() == 0) QrFindOutstandingRules(*ifThen, context, table);
    CQrValueDependencyTable* wanted = outstandingOnly ? &table : nullptr;
    if (settings.outstandingOnly != outstandingOnly || settings.valueDependencies != wanted)
        ifThen->FreeRuleIndex();
    settings.outstandingOnly = outstandingOnly;
    settings.valueDependencies = wanted;
}

void QrClearDeviationLists(CQrDoc& doc) {
    CQrAlgorythm* results = doc.GetResults();
    if (!results) return;
    for (CQrContainer* container : {results->GetIfThenContainer(), results->GetFormulaContainer()})
        if (container) container->FreeRuleIndex();
}

void QrBuildRuleIndex(CQrDoc& doc) {
    CQrAlgorythm* results = doc.GetResults();
    if (!results) return;
    QrApplyRuleDisplayOptions(doc);
    results->BuildRuleIndex();
}

int QrIndexedRuleCount(CQrDoc& doc) {
    CQrAlgorythm* results = doc.GetResults();
    if (!results) return 0;
    QrBuildRuleIndex(doc);
    return results->GetTotalIndexedRuleCount();
}

QrShownRuleCounts QrCountShownRules(CQrDoc& doc) {
    QrShownRuleCounts counts;
    CQrAlgorythm* results = doc.GetResults();
    if (!results) return counts;
    QrBuildRuleIndex(doc);
    if (CQrContainer* ifThen = results->GetIfThenContainer()) counts.ifThen = ifThen->GetIndexedRuleCount();
    if (CQrContainer* formula = results->GetFormulaContainer()) counts.formula = formula->GetIndexedRuleCount();
    return counts;
}

bool QrApplyDeviationFilters(CQrDoc& doc) {
    CQrAlgorythm* results = doc.GetResults();
    if (!results) return false;
    CQrDeviationsSummary& summary = results->GetDeviationsSummary();
    const CQrOptionInfo& options = doc.GetContext().RuleOptions();
    const bool filterData = summary.HasFilterSource();
    const bool countData = summary.HasCaseEntries();
    // A filter the run gives nothing to filter by keeps only the values that could not be read, which every
    // filter keeps.
    if ((options.m_bLargeDev && !filterData) || (options.m_bCaseDev && !(filterData && countData)))
        return !summary.GetUnreadValues().empty() && summary.KeepUnreadOnly() > 0;
    if (summary.GetShownCount() == 0) return false;
    if (filterData) {
        if (options.m_bLargeDev)
            summary.ApplyValueFilter(options.m_bCaseDev != 0);
        else if (options.m_bCaseDev && countData)
            summary.ApplyRuleFilter();
    }
    return summary.GetShownCount() > 0;
}

std::vector<const CQrRecordSummary*> QrShownDeviations(CQrDoc& doc) {
    std::vector<const CQrRecordSummary*> shown;
    if (!QrApplyDeviationFilters(doc)) return shown;
    const CQrDeviationsSummary& summary = doc.GetResults()->GetDeviationsSummary();
    // A record field that deviates at several levels (its value breaking rules of different sets) is one
    // entry, at its highest level: the first met, as the summary is sorted by level. The places are sorted
    // stably by field and record (the first of each stays first) to find the repeats; the index lists each
    // level by field and record already, so a list of one level (a run's unread values) is ordered without
    // a sort.
    struct Place {
        uint16_t field;
        uint32_t record;
        uint32_t position;
    };
    std::vector<Place> byPlace;
    byPlace.reserve(static_cast<size_t>(summary.GetShownCount()));
    for (int p = 0; p < summary.GetShownCount(); ++p) {
        const CQrRecordSummary& entry = summary.GetAtIndex(p);
        if (entry.shownLevel <= 0.5) break;
        byPlace.push_back({entry.field, entry.recordNumber, static_cast<uint32_t>(p)});
    }
    const size_t count = byPlace.size();
    QrStableSortByFieldAndRecord(byPlace.begin(), byPlace.end(), [](const Place& place) {
        return std::pair{place.field, place.record};
    });
    std::vector<bool> repeated(count);
    for (size_t i = 1; i < count; ++i)
        if (byPlace[i].field == byPlace[i - 1].field && byPlace[i].record == byPlace[i - 1].record)
            repeated[byPlace[i].position] = true;
    std::vector<Place>().swap(byPlace);
    shown.reserve(count);
    for (size_t p = 0; p < count; ++p)
        if (!repeated[p]) shown.push_back(&summary.GetAtIndex(static_cast<int>(p)));
    return shown;
}

int QrPrintWholeReport(CQrDoc& doc, CQrPrintInfo& target) {
    CQrAlgorythm* results = doc.GetResults();
    if (!results) return 0;
    QrBuildRuleIndex(doc);
    auto& words = doc.GetContext().ReportWords();
    struct Range {
        int32_t& first;
        int32_t& end;
        int32_t savedFirst = first;
        int32_t savedEnd = end;
        ~Range() {
            first = savedFirst;
            end = savedEnd;
        }
    } range{words[kWordFirstRule], words[kWordRuleEnd]};
    range.first = 0;
    range.end = -1;
    return results->PrintReport(target, nullptr);
}
