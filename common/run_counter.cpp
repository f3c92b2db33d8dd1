/*
 * Holds the program-wide Compare Rules state and its reset to idle.
 */
#include "common/run_counter.h"

CQrRunCounter g_RunCounter;

void CQrRunCounter::EndCompareRules() {
    m_nMode = QrCompareIdle;
}
