#include "document/shown_results.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <unordered_set>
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

namespace {

// The place of an entry, ordered by field, then record (as the unread entries of one level are sorted).
uint64_t FieldRecordKey(const CQrEntryFacts& facts) {
    return uint64_t{facts.field} << 32 | facts.recordNumber;
}

// How many of the first `shownCount` index positions hold entries of values that could not be read, all at
// one shown level above 0.5 (`level`), each at a place after the one before (by field, then record) and
// each the entry of its unread value's place plus one offset: the leading run of unread entries as a
// document and a run sort them, no two at one place, their entries following the graded ones. 0 when the
// leading unread entries are not such a run.
size_t PlainUnreadRun(const CQrDeviationsSummary& summary, size_t shownCount, double& level) {
    const std::vector<int>& index = summary.GetIndex();
    const size_t unreadValues = summary.GetUnreadValues().size();
    size_t run = 0;
    uint64_t last = 0;
    int64_t offset = 0;
    for (; run < shownCount; ++run) {
        const CQrEntryFacts facts = summary.FactsOf(index[run]);
        if (!facts.IsUnread() || facts.unread >= unreadValues || !(facts.shownLevel > 0.5)) break;
        const uint64_t key = FieldRecordKey(facts);
        const int64_t entryOffset = int64_t{index[run]} - int64_t{facts.unread};
        if (run == 0) {
            level = facts.shownLevel;
            offset = entryOffset;
        } else if (facts.shownLevel != level || key <= last || entryOffset != offset) {
            return 0;
        }
        last = key;
    }
    return run;
}

}  // namespace

void QrForEachShownDeviation(CQrDoc& doc, const std::function<void(size_t)>& reserve,
                             const std::function<void(int, const CQrEntryFacts&)>& take,
                             const std::function<void(size_t, double)>& takeUnreadRun) {
    if (!QrApplyDeviationFilters(doc)) return;
    const CQrDeviationsSummary& summary = doc.GetResults()->GetDeviationsSummary();
    const std::vector<int>& index = summary.GetIndex();
    // The shown entries above level 0.5 come first in the index.
    const size_t allShown = static_cast<size_t>(std::max(summary.GetShownCount(), 0));
    // The leading run of unread entries, when handed at once, is left out of the walk below; an entry
    // after it at one of its places is left out too (found by halving the run, which is in place order).
    double runLevel = 1.0;
    const size_t run = takeUnreadRun ? PlainUnreadRun(summary, allShown, runLevel) : 0;
    if (run > 0) takeUnreadRun(run, runLevel);
    const auto inRun = [&](const CQrEntryFacts& facts) {
        if (run == 0) return false;
        const uint64_t key = FieldRecordKey(facts);
        size_t low = 0, high = run;
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (FieldRecordKey(summary.FactsOf(index[middle])) < key)
                low = middle + 1;
            else
                high = middle;
        }
        return low < run && FieldRecordKey(summary.FactsOf(index[low])) == key;
    };
    const auto entryAt = [&](size_t p) { return index[run + p]; };
    const size_t shownCount = allShown - run;
    // A record field that deviates at several levels (its value breaking rules of different sets) is one
    // entry, at its highest level: the first met, as the summary is sorted by level. The record fields of
    // the table are marked a bit each when those bits take no more room than the entries' places would
    // sorted (8 bytes each), as with a table's unread values, which are most of its record fields at times:
    // the entries are then handed out in one pass. An entry beyond the table's records or fields (none in a
    // run's summary) is marked apart.
    const CQr2InputResult& context = doc.GetContext();
    const uint64_t fields = static_cast<uint64_t>(std::max(context.GetFieldCount(), 0));
    const uint64_t records = context.GetRecordCount();
    const uint64_t bits = (records + 1) * fields;
    if (fields > 0 && bits / 64 <= shownCount) {
        if (reserve) reserve(shownCount);
        std::vector<uint64_t> met(static_cast<size_t>(bits / 64 + 1));
        std::unordered_set<uint64_t> farMet;
        for (size_t p = 0; p < shownCount; ++p) {
            const int i = entryAt(p);
            const CQrEntryFacts facts = summary.FactsOf(i);
            if (!(facts.shownLevel > 0.5)) break;
            if (facts.recordNumber <= records && facts.field < fields) {
                // By field, then record: the bits of a field's entries, met by record, are near each other.
                const uint64_t bit = facts.field * (records + 1) + facts.recordNumber;
                uint64_t& word = met[static_cast<size_t>(bit / 64)];
                const uint64_t mask = uint64_t{1} << (bit % 64);
                if (word & mask) continue;
                word |= mask;
            } else if (!farMet.insert(uint64_t{facts.recordNumber} << 16 | facts.field).second) {
                continue;
            }
            if (inRun(facts)) continue;
            take(i, facts);
        }
        return;
    }
    size_t count = 0;
    while (count < shownCount && summary.FactsOf(entryAt(count)).shownLevel > 0.5) ++count;
    if (reserve) reserve(count);
    // Else the places (record, field) are sorted to find those met more than once, then only the first of
    // each is kept.
    const auto placeOf = [](const CQrEntryFacts& entry) {
        return uint64_t{entry.recordNumber} << 16 | entry.field;
    };
    std::vector<uint64_t> places(count);
    for (size_t p = 0; p < count; ++p) places[p] = placeOf(summary.FactsOf(entryAt(p)));
    std::sort(places.begin(), places.end());
    std::vector<uint64_t> repeated;
    for (size_t i = 1; i < places.size(); ++i)
        if (places[i] == places[i - 1] && (repeated.empty() || repeated.back() != places[i]))
            repeated.push_back(places[i]);
    std::vector<uint64_t>().swap(places);
    std::vector<bool> met(repeated.size());
    for (size_t p = 0; p < count; ++p) {
        const int i = entryAt(p);
        const CQrEntryFacts facts = summary.FactsOf(i);
        if (!repeated.empty()) {
            const uint64_t place = placeOf(facts);
            const auto at = std::lower_bound(repeated.begin(), repeated.end(), place);
            if (at != repeated.end() && *at == place) {
                if (met[static_cast<size_t>(at - repeated.begin())]) continue;
                met[static_cast<size_t>(at - repeated.begin())] = true;
            }
        }
        if (inRun(facts)) continue;
        take(i, facts);
    }
}

std::vector<int> QrShownDeviations(CQrDoc& doc) {
    std::vector<int> shown;
    QrForEachShownDeviation(
        doc, [&](size_t most) { shown.reserve(most); },
        [&](int i, const CQrEntryFacts&) { shown.push_back(i); });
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
