// The document's side of the "Outstanding Rules" report: writing one outstanding-rule group into the two
// panes of the report window (the norm rules, then the group under its "Outstanding Rule # n  (out of  N)"
// title), and printing a range of the listed groups into one output target (the printer, a text file or an
// RTF file), each group under its title and, when asked for, followed by its norm rules.
//
// The rules are written by the if-then container's outstanding-rule writers (engine/outstanding_rules.h);
// the window's index pane is read through CQrOutstandingIndexState, which the window implements.
//
// Interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CQrPrintInfo;
class CQrPrintPercentModel;
class CQrReportIssuer;
class CDeviatedRuleIndex;

// What the printing reads of the window's index pane.
class CQrOutstandingIndexState {
public:
    virtual ~CQrOutstandingIndexState() = default;
    // The pane recomputes its value text and sets the rule pane's heading number.
    virtual void RefreshPane() = 0;
    // The current position in the list (-1 when the list is empty).
    virtual int GetPosition() const = 0;
    // The groups listed, in display order (indices into the context's outstanding-rule index).
    virtual const std::vector<int>& GetList() const = 0;
};

// What a print of a range covers.
struct QrOutstandingPrintJob {
    int start = 0;  // positions [start, end) of the list
    int end = 0;
    bool normRules = true;  // "Print the rules representing the n&orm"
    bool newPage = false;   // "&Every Outstanding Rule starts at new page"
    std::string heading;
};

class CQrOutstandingReport {
public:
    explicit CQrOutstandingReport(CQrReportIssuer& issuer) : m_issuer(issuer) {}

    // The title of the group at position (0-based) of a list of `entries`: "<position + 1>  (out of  N)".
    static std::string Title(int position, int entries);
    // The items a print of the range counts: one per group, plus its rules when the norm rules are wanted.
    static int32_t ItemTotal(const CDeviatedRuleIndex& groups, const std::vector<int>& list,
                             const QrOutstandingPrintJob& job);

    // The group into the two targets: the norm rules into `norm` (whose start opens the window), then the
    // index pane found through `findIndex` refreshes itself, then the group under its title into `rule`.
    // group -1 takes the pane's current group; with none, the norm pane says that no rule fits the choice
    // and the answer is 0. 1 when both parts were written.
    int PrintToViews(CQrPrintInfo& norm, CQrPrintInfo& rule, int group, int position,
                     const std::function<CQrOutstandingIndexState*()>& findIndex);

    // The range of the list into the target with `box` lent to the writers (may be null). A cancel in the
    // box answers 1; a failed start or end of the output 0 (the end after an asterisk beep).
    int PrintRange(CQrPrintInfo& target, CQrPrintPercentModel* box, const std::vector<int>& list,
                   const QrOutstandingPrintJob& job);

private:
    CQrReportIssuer& m_issuer;
};
