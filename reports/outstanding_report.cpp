/*
 * Prints groups of rules, either one group into two views or a range of list positions into a
 * single target. PrintToViews settles which group is meant, writes its norm rules to the first
 * target and, only if that succeeds, the outstanding rule to the second. PrintRange puts both
 * parts of each entry one after the other into its target. Both lend a progress box to the
 * issuer's print context while they print, and both give the first list entry for a position past
 * the list.
 */
#include "reports/outstanding_report.h"

#include "common/message_sink.h"
#include "common/stringtable.h"
#include "document/doc.h"
#include "engine/algorythm.h"
#include "engine/outstanding_rules.h"
#include "engine/quality_container.h"
#include "input/deviated_rule_index.h"
#include "input/input_result.h"
#include "model/printinfo.h"
#include "output/print_richview.h"
#include "output/printprogress.h"
#include "reports/outstanding_model.h"
#include "reports/report_issuing.h"

namespace {

// Null when there are no results yet or their container is of another type; callers have to check.
const CQrQualityLawContainer* IfThenRules(CQrDoc& doc) {
    CQrAlgorythm* results = doc.GetResults();
    return results ? dynamic_cast<const CQrQualityLawContainer*>(results->GetIfThenContainer()) : nullptr;
}

// Replaces the "%s" marks of a string-table pattern in order.
std::string Fill(std::string pattern, std::initializer_list<std::string> values) {
    size_t at = 0;
    for (const std::string& value : values) {
        at = pattern.find("%s", at);
        if (at == std::string::npos) break;
        pattern.replace(at, 2, value);
        // Goes on behind the inserted value, so a "%s" within a value is not filled again. Surplus
        // values are dropped and surplus marks stay.
        at += value.size();
    }
    return pattern;
}

// Ends an output: 1, or an asterisk beep and 0.
int EndOutput(CQrPrintInfo& target) {
    if (target.EndOutput()) return 1;
    QrMessageBeep(MB_ICONASTERISK);
    return 0;
}

}  // namespace

// Positions count from 0 and titles from 1: position 2 of 12 entries fills the pattern with 3 and
// 12.
std::string CQrOutstandingReport::Title(int position, int entries) {
    return Fill(QrLoadString(qroutstanding::IDS_OUT_OF_TITLE),
                {std::to_string(position + 1), std::to_string(entries)});
}

// One item per position plus, with norm rules, one for each rule of its group: three groups of 2,
// 4 and 1 rules give 3 + 7 = 10, or 3 without norm rules.
int32_t CQrOutstandingReport::ItemTotal(const CDeviatedRuleIndex& groups, const std::vector<int>& list,
                                        const QrOutstandingPrintJob& job) {
    int32_t total = 0;
    for (int p = job.start; p < job.end; ++p) {
        ++total;
        if (!job.normRules || list.empty()) continue;
        // Same fallback as in PrintRange, so the total counts the groups that are printed.
        const int index = p < static_cast<int>(list.size()) ? list[static_cast<size_t>(p)] : list.front();
        if (const CDeviatedRuleNumber* group = groups.GetAt(index))
            total += static_cast<int32_t>(group->ruleNumbers.size());
    }
    return total;
}

int CQrOutstandingReport::PrintToViews(CQrPrintInfo& norm, CQrPrintInfo& rule, int group, int position,
                                       const std::function<CQrOutstandingIndexState*()>& findIndex) {
    CQrDoc& doc = m_issuer.Document();
    CQr2InputResult& context = doc.GetContext();
    const CDeviatedRuleIndex& groups = context.OutstandingRules();
    // Having no groups at all counts as success, while missing rules answer 0.
    if (groups.GetSize() == 0) return 1;
    const CQrQualityLawContainer* rules = IfThenRules(doc);
    if (!rules) return 0;
    CQrDocPrintContext& printContext = m_issuer.PrintContext();
    // Declared outside the try block so that it outlives lent, which holds a plain pointer to it,
    // even when an exception leaves the block.
    std::unique_ptr<CQrPrintPercentModel> box;
    int result = 0;
    try {
        if (!norm.BeginOutput()) return 0;
        CQrOutstandingIndexState* index = findIndex ? findIndex() : nullptr;
        // Comes before the list and the position are read, so both are taken after the refresh.
        if (index) index->RefreshPane();
        const std::vector<int> empty;
        const std::vector<int>& list = index ? index->GetList() : empty;
        // A negative group asks for the one at the index pane's position. Without a pane, or with
        // an empty list, it stays negative and leads to the message below.
        if (group < 0) {
            const int current = index ? index->GetPosition() : -1;
            if (current < 0)
                group = current;
            else if (list.empty())
                group = -1;
            else
                group = current < static_cast<int>(list.size()) ? list[static_cast<size_t>(current)]
                                                                : list.front();
        }
        const CDeviatedRuleNumber* chosen = groups.GetAt(group);
        if (!chosen) {
            norm.BeginDocument();
            norm.AppendText(norm.BoldOn());
            norm.AppendCString(QrLoadString(qroutstanding::IDS_NO_RULE_FOR_CHOICE));
            norm.AppendText(norm.BoldOff());
            norm.EndDocument();
            norm.Flush();
            // The output was begun, so it is ended on this path too; the answer is 0 although a
            // text was written.
            norm.EndOutput();
            return 0;
        }
        const int entries = static_cast<int>(list.size());
        box = m_issuer.MakeReportProgressBox(static_cast<int32_t>(chosen->ruleNumbers.size()),
                                             context.GetFieldCount());
        CQrLentPrintBox lent(printContext, box.get());
        if (!QrPrintNormRules(*rules, context, norm, *chosen)) {
            norm.EndOutput();
            return 0;
        }
        result = EndOutput(norm);
        // Only a rules view needs finishing, and it gets this even when ending the output failed;
        // the result is tested afterwards.
        if (auto* view = dynamic_cast<CQrPrintToRulesView*>(&norm)) view->FinishView();
        if (!result) return 0;

        // The outstanding rule itself.
        if (!rule.BeginOutput()) return 0;
        if (!QrPrintOutstandingRule(*rules, rule, *chosen, Title(position, entries))) {
            rule.EndOutput();
            return 0;
        }
        result = EndOutput(rule);
        if (auto* view = dynamic_cast<CQrPrintToRulesView*>(&rule)) view->FinishView();
    } catch (const CQrPrintPercentDialogException&) {
        // The same exception answers 1 in PrintRange, so the two results cannot be read alike.
        return 0;
    }
    return result;
}

int CQrOutstandingReport::PrintRange(CQrPrintInfo& target, CQrPrintPercentModel* box,
                                     const std::vector<int>& list, const QrOutstandingPrintJob& job) {
    CQrDoc& doc = m_issuer.Document();
    CQr2InputResult& context = doc.GetContext();
    const CDeviatedRuleIndex& groups = context.OutstandingRules();
    CQrLentPrintBox lent(m_issuer.PrintContext(), box);
    try {
        if (!target.BeginOutput()) return 0;
        if (!job.heading.empty()) {
            target.AppendBreak(0);
            target.AppendText(target.BoldOn());
            target.AppendCString(job.heading);
            target.AppendText(target.BoldOff());
            target.AppendBreak(1);
            target.FlushBlock();
        }
        const int entries = static_cast<int>(list.size());
        // The test for entries keeps list.front() below from being called on an empty list.
        for (int p = job.start; p < job.end && entries > 0; ++p) {
            const int index = p < entries ? list[static_cast<size_t>(p)] : list.front();
            const CDeviatedRuleNumber* group = groups.GetAt(index);
            target.ResetNumberFormat();
            // The rules are numbered as the window's panes number them: the outstanding rule, then its norm
            // rules, each from 1.
            target.SetItemCounter(0);
            const CQrQualityLawContainer* rules = IfThenRules(doc);
            // A failure leaves the loop rather than the method, so the entries already written are
            // still closed by EndOutput and its result is returned.
            if (!rules || !group || !QrPrintOutstandingRule(*rules, target, *group, Title(p, entries))) break;
            target.FlushBlock();
            if (job.normRules) {
                target.AppendBreak(1);
                target.SetItemCounter(0);
                if (!QrPrintNormRules(*rules, context, target, *group)) break;
                // Separates entries without trailing space or an empty last page: for positions 0
                // to 2 it acts after 0 and 1. A new page is started only in jobs with norm rules.
                if (p != job.end - 1) {
                    target.AppendBreak(1);
                    target.FlushBlock();
                    if (job.newPage) target.NewPage();
                }
            } else {
                target.AppendBreak(1);
            }
        }
        return EndOutput(target);
    } catch (const CQrPrintPercentDialogException&) {
        return 1;
    }
}
