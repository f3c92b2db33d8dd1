// The program-wide state of the Compare Rules command: whether it is offered, and the step counters of the
// progress captions. What one comparison's runs read (the part's mode, its record selection, the reference
// document's fields) is not here: the comparison hands it to the analysis context of the document it runs
// (CQrInputResult::ComparePart), so no other document's run reads it.
//
// Set on the interface thread; the progress dialogs read the mode and the counters for their caption.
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
    int32_t m_nRunNumber = 0;  // the step number shown in progress captions
    int32_t m_nRunCount = 0;  // the number of steps

    // Back to idle: mode 1, counters 0.
    void EndCompareRules();

    // True while a comparison runs several analyses: the progress caption then shows the counters.
    bool ShowsRunInCaption() const { return m_nMode > QrCompareIdle && m_nRunCount > 0; }
};

extern CQrRunCounter g_RunCounter;
