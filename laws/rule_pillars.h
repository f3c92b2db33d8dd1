// The data of one rule chart: the analysis context and the formula law it is drawn for, and the pillars
// (value classes of the argument field with the result values over them) that the chart fills when a
// printer target draws it. The formula rules section makes an empty one per two-field law and hands it to
// the print target's PrintRuleGraph.
//
// Ownership: the context and the law are not owned. Threading: the thread that writes the report.
#pragma once

#include <vector>

class CQrInputResult;
class CQrLaw;

class CZhRulePillarsInfo {
public:
    CZhRulePillarsInfo(const CQrInputResult* context, const CQrLaw* law) : m_pContext(context), m_pLaw(law) {}

    const CQrInputResult* GetContext() const { return m_pContext; }
    const CQrLaw* GetLaw() const { return m_pLaw; }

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
