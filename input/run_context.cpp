/*
 * Fixes the run's settings and profile condition kinds at construction, while each forwarded call
 * asks the wrapped analysis afresh, which must therefore outlive this object.
 */
#include "input/run_context.h"

#include "input/input_result.h"

CQrRunContext::CQrRunContext(CQrInputResult& analysis, const QrAnalysisSettings& settings)
    : m_analysis(analysis), m_settings(settings) {
    // The kind's numeric value is the index, unchecked, so a new kind needs a place in this list
    // and room in the four-element array; an unlisted one within it stays false.
    for (QrConditionKind kind : {QrConditionKind::Simple, QrConditionKind::StartsWith,
                                 QrConditionKind::Interval, QrConditionKind::DateParts})
        m_profileKinds[static_cast<size_t>(kind)] = analysis.GetProfileConditionKind(kind);
}

int CQrRunContext::GetFieldCount() const {
    return m_analysis.GetFieldCount();
}
CQrField* CQrRunContext::GetFieldAt(int fieldNumber) const {
    return m_analysis.GetFieldAt(fieldNumber);
}
uint32_t CQrRunContext::GetRecordCount() const {
    return m_analysis.GetRecordCount();
}
bool CQrRunContext::StepProgress() {
    return m_analysis.StepProgress();
}
void CQrRunContext::ShowMessage(const std::string& text) {
    m_analysis.ShowMessage(text);
}
unsigned CQrRunContext::GetProcessorCount() const {
    return m_analysis.GetProcessorCount();
}
uint32_t CQrRunContext::GetLeftOutRecords() const {
    return m_analysis.GetLeftOutRecords();
}
// The number goes on unchecked, and the pointer comes back as the analysis gives it.
const CQrField* CQrRunContext::GetCompareField(int fieldNumber) const {
    return m_analysis.GetCompareField(fieldNumber);
}
