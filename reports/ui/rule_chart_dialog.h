// The "Rule Chart" dialog (3028) of the rules pane's "Rule Chart..." (32813): the rule at the caret drawn
// by the chart layout (reports/rule_chart.h) in a scrolled form (3029) that gives every row three text
// lines. A formula rule's records' values are collected first, on one worker, while the interface waits
// in a nested event loop with its windows disabled; the document refuses to close meanwhile.
//
// Interface thread only.
#pragma once

#include <wx/scrolwin.h>

#include <memory>

#include "common/ui/orv_dialog.h"
#include "laws/rule_pillars.h"

class CQrDoc;
class CQrLaw;
class CQr2InputResult;
struct QrRuleChartStyle;

namespace qrchart {
inline constexpr int kDialog = 3028;
inline constexpr int kForm = 3029;
// The chart's help topic (F1 and the context menu's "Help").
inline constexpr int kHelpTopic = 3028;
inline constexpr int kChartWindow = 1174;
inline constexpr int kPlaceholder = 1499;
}  // namespace qrchart

// The chart window: draws the rule through a wx canvas at every paint.
class CZhRuleGraphWnd : public wxWindow {
public:
    CZhRuleGraphWnd(wxWindow* parent, const CQr2InputResult& context, const CQrLaw* rule);
    ~CZhRuleGraphWnd() override;

    CZhRulePillarsInfo& Pillars() { return m_info; }
    QrRuleChartValues& Values() { return m_values; }
    const QrRuleChartStyle& Style() const { return *m_style; }
    // The height the rows need (three text lines each) for the window's width.
    int NeededHeight();

private:
    void OnPaint(wxPaintEvent& event);

    const CQr2InputResult& m_context;
    CZhRulePillarsInfo m_info;
    QrRuleChartValues m_values;
    std::unique_ptr<QrRuleChartStyle> m_style;
};

// The form that hosts and scrolls the chart window.
class CZhRuleGraphCtrl : public wxScrolledWindow {
public:
    CZhRuleGraphCtrl(wxWindow* parent, const CQr2InputResult& context, const CQrLaw* rule);
    CZhRuleGraphWnd* GetChart() const { return m_chart; }
    const CQrLaw* GetRule() const { return m_rule; }
    // The chart as tall as its rows need, at least the form's height.
    void SetChartHeight();

private:
    CZhRuleGraphWnd* m_chart;
    const CQrLaw* m_rule;
};

class CZhRuleGraphDlg : public COrvDialog {
public:
    CZhRuleGraphDlg(wxWindow* parent, const CQr2InputResult& context, const CQrLaw* rule);
    CZhRuleGraphCtrl* GetForm() const { return m_form; }

private:
    CZhRuleGraphCtrl* m_form;
};

// Whether the Rule Chart command takes the rule: an if-then rule, or a formula rule of type code 33, 35
// or 36.
bool QrCanChartRule(const CQrLaw* rule);

// Collects a formula rule's records' values on one worker while the interface waits (windows disabled,
// the document busy so that it refuses to close); false when the document is busy already.
bool QrCollectChartValues(CQrDoc& doc, const CQrLaw* rule, QrRuleChartValues& values);

// The Rule Chart command: the dialog for the rule, after the values of a formula rule were collected.
// False when nothing was shown.
bool QrShowRuleChart(CQrDoc& doc, const CQrLaw* rule, wxWindow* parent);
