/*
 * Classifies a double's sign within a tolerance, and keeps one caption loaded, reading the string
 * table again when another index is asked for.
 */
#include "reports/reportutil.h"

#include <cmath>

#include "common/stringtable.h"

int CompareToZero(double value) {
    // Both comparisons below are false for a NaN, which would otherwise return 0.
    if (std::isnan(value)) return -1;
    if (value < -kQrZeroTolerance) return -1;
    if (value > kQrZeroTolerance) return 1;
    return 0;
}

CQrResourceString::CQrResourceString(int32_t baseId, int32_t index) : m_baseId(baseId) {
    if (index >= 0) Load(index);
}

const std::string& CQrResourceString::GetText() {
    if (m_index != 0) Load(0);
    return m_text;
}

void CQrResourceString::SetIndex(int32_t index) {
    if (index >= 0 && index != m_index) Load(index);
}

void CQrResourceString::Load(int32_t index) {
    m_text = QrLoadString(static_cast<uint32_t>(m_baseId + index));
    m_index = index;
}
