// The comparison document of the Compare Rules command: the document made for the second part of a
// comparison (the rest of the command's run state, which the progress boxes and the readers read, is
// g_RunCounter in common/run_counter.h). While one is set, the analysis context's compare-field lookup
// (CQrInputResult::s_compareFieldLookup) reaches the field at the same number in its field list, which a
// numeric field consults once the comparison reads the other file, so both files get the same intervals.
//
// Threading: the command sets and clears it on the interface thread, before and after its runs, while no
// worker reads the lookup.
#pragma once

class CQrDoc;

// Holds the document (not owned) and installs the lookup; null clears both.
void QrSetCompareDocument(CQrDoc* doc);
// The document held; null when none.
CQrDoc* QrGetCompareDocument();
