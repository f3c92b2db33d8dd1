// The program-wide state of the Compare Rules command: whether it is offered and which of its runs goes on.
// What one comparison's runs read (the part's mode, its record selection, the reference document's fields) is
// not here: the comparison hands it to the analysis context of the document it runs
// (CQrInputResult::ComparePart), so no other document's run reads it.
//
// Set on the interface thread.
#pragma once

#include <cstdint>

// Compare modes.
enum QrCompareMode : int32_t {
    QrCompareNotOffered = 0,  // at program start
    QrCompareIdle = 1,  // no comparison runs
    QrCompareFirstPart = 2,  // the first part of the first file is being calculated
    QrCompareSecondPart = 3,  // the second part of the first file
    QrCompareOtherFile = 4,  // the part of the second file
};

struct CQrRunCounter {
    int32_t m_nMode = QrCompareNotOffered;

    // Back to idle: mode 1.
    void EndCompareRules();
};

extern CQrRunCounter g_RunCounter;
