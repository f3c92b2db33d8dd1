// What a document shows of its results, the same for its windows and for the driver that reads it without
// windows: the rules the display options keep (the deleted rules left out, their order as the options sort
// them), the whole list of them whatever page of it the rule report was on, and the deviating record
// fields the deviation report lists.
//
// The rule index of each container ("the deviation lists" the report pages through) is dropped when a
// setting that chooses or orders its rules changes and rebuilt with the context's settings.
//
// One thread at a time (the interface thread in the program).
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

class CQrDoc;
class CQrPrintInfo;
struct CQrEntryFacts;
struct CQrRecordSummary;

// Passes the rule display options of the context (sort order, deviation mode, the hidden-rules list and
// "only outstanding rules") to the if-then container; with "only outstanding rules" set its index then
// lists just the if-then rules that break their field pair's pattern, the value-dependency table filled
// by the outstanding-rule search first when the run did not search. The formula container reads the
// options from the context itself. Nothing without results (a document read from its file has the options
// in its context only, so this comes before anything lists its rules).
void QrApplyRuleDisplayOptions(CQrDoc& doc);
// Drops the rule indexes of both containers.
void QrClearDeviationLists(CQrDoc& doc);
// Builds them with the context's sort order, deviation mode and field filter.
void QrBuildRuleIndex(CQrDoc& doc);
// The rules of both indexes (built when needed); 0 without results.
int QrIndexedRuleCount(CQrDoc& doc);

// The rules the document shows, by kind; both 0 without results.
struct QrShownRuleCounts {
    int ifThen = 0;
    int formula = 0;
};
QrShownRuleCounts QrCountShownRules(CQrDoc& doc);

// The deviation report's filters ("significant deviations only", the case limit), as the options ask for
// them, applied to the run's deviation summary. False when the report shows nothing: the options ask for a
// filter the summary cannot apply, or no entry is shown.
bool QrApplyDeviationFilters(CQrDoc& doc);
// The deviating record fields the deviation report lists, in its order (shown level above 0.5, after the
// filters), as the numbers of their entries in the run's deviation summary; empty without results. The
// entries of values that could not be read are not made for it (CQrDeviationsSummary::FactsOf).
std::vector<int> QrShownDeviations(CQrDoc& doc);
// The same entries handed to `take` one at a time with what the summary's FactsOf answers for them, in the
// same order, without a list of them (a table's unread values may be hundreds of thousands of entries):
// `reserve`, when given, is told first how many there are at most. With `takeUnreadRun`, the leading
// entries of values that could not be read, when they are all at one level, each at a place (field, then
// record) after the one before and each numbered as its unread value's place plus one offset (as a
// document's and a run's are, following the graded entries), are handed to it at once instead:
// takeUnreadRun(count, level) says that the summary's index positions 0 .. count-1 are listed, at that
// level; `reserve` and `take` then see only the entries after them.
void QrForEachShownDeviation(CQrDoc& doc, const std::function<void(size_t)>& reserve,
                             const std::function<void(int, const CQrEntryFacts&)>& take,
                             const std::function<void(size_t, double)>& takeUnreadRun = {});

// The run report with every rule the document shows: the report's rule range is set to the whole list for
// the print and put back afterwards. Answers what the run's report printing answers (0 without results).
int QrPrintWholeReport(CQrDoc& doc, CQrPrintInfo& target);
