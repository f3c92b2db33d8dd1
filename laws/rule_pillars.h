// The data of one rule chart: the analysis context and the rule it is drawn for, and the pillars (horizontal
// bars) the chart shows. A report writer that wants a rule's chart printed makes an empty one with the
// context and the rule and hands it to the print target (QrPrintRuleGraph); the pillars themselves are always
// rebuilt from the context and the rule when the chart is drawn (QrFillRulePillars, reports/rule_chart.h).
// The formula rules section makes an empty one per two-field law, the if-then section one per rule.
//
// Ownership: the context and the law are not owned. Threading: the thread that writes the report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CQrInputResult;
class CQrLaw;
class CQrPrintInfo;

// What a pillar stands for.
enum QrPillarKind : unsigned {
    QrPillarIf = 0,          // a condition of the If part (or a formula rule's condition)
    QrPillarIfInterval = 1,  // a condition of the If part on a numeric interval
    QrPillarThen = 2,        // the Then part
    QrPillarThenNot = 3,     // the Then part of a rule of type code 6 ("is not")
    QrPillarX = 5,           // the X axis of a formula rule
    QrPillarY = 6            // the Y axis of a formula rule
};

struct QrRulePillar {
    std::string fieldName;
    std::string valueText;
    double caseShare = 0;    // cases / total records
    double offsetShare = 0;  // where the bar starts, as a share of the bar width
    double emptyShare = 0;
    unsigned valueIndex = 0;
    unsigned shownValueIndex = 0;
    unsigned kind = QrPillarIf;
    uint32_t caseCount = 0;
    uint32_t emptyCount = 0;
    int fieldIndex = -1;  // If pillars and formula condition pillars only
};

// The records' values of a formula rule's chart (empty for other rules), collected before it is drawn.
struct QrRuleChartValues {
    std::vector<double> x;
    std::vector<double> y;
};

class CZhRulePillarsInfo {
public:
    CZhRulePillarsInfo(const CQrInputResult* context, const CQrLaw* law) : m_pContext(context), m_pLaw(law) {}

    const CQrInputResult* GetContext() const { return m_pContext; }
    const CQrLaw* GetLaw() const { return m_pLaw; }

    // The pillars in drawing order and the record count of the analysis; filled by QrFillRulePillars.
    std::vector<QrRulePillar> pillars;
    unsigned totalRecords = 0;

    // One pillar per value class of the argument field: its lower and upper bound, and the smallest,
    // mean and largest result value of the records in it. Empty until a chart fills them.
    std::vector<double> lowerBounds;
    std::vector<double> upperBounds;
    std::vector<double> smallest;
    std::vector<double> means;
    std::vector<double> largest;

private:
    const CQrInputResult* m_pContext;
    const CQrLaw* m_pLaw;
};

// A print target that draws rule charts (the printer's pages); the other targets draw none.
class CQrRuleChartTarget {
public:
    virtual ~CQrRuleChartTarget() = default;
    // Draws a rule's chart; 0 when it cannot (which ends a formula rules section).
    virtual int PrintRuleGraph(CZhRulePillarsInfo& chart, const CQrLaw* law) = 0;
};

// Draws the rule's chart on `target` when the target draws charts; 0 when it draws none.
int QrPrintRuleGraph(CQrPrintInfo& target, CZhRulePillarsInfo& chart, const CQrLaw* law);
