// The program-wide run state of the Compare Rules command.
//
// The command sets it on the interface thread before each of its runs starts and resets it at its end
// (also after a failure); while a run's workers read it, nobody writes it. The progress dialogs read the
// mode and the two counters for their caption, the numeric fields the mode, the readers the
// record-selection store. The comparison document is the application's (app/compare_document.h); the
// numeric fields reach its field list through the analysis context's compare-field lookup.
#pragma once

#include <cstdint>

class CQrTmpFile;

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
    CQrTmpFile* m_pSelectionStore = nullptr;  // one byte per record, non-zero: the record is read; not owned
    int32_t m_nRunNumber = 0;  // the step number shown in progress captions
    int32_t m_nRunCount = 0;  // the number of steps

    // Back to idle: mode 1, no store, counters 0.
    void EndCompareRules();

    // True while a comparison runs several analyses: the progress caption then shows the counters.
    bool ShowsRunInCaption() const { return m_nMode > QrCompareIdle && m_nRunCount > 0; }
};

extern CQrRunCounter g_RunCounter;
