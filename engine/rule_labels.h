// The probability and case-count lines of the if-then rule texts.
//
// Threading: each writer uses the caller's print target only.
#pragma once

#include <cstdint>

class CQrPrintInfo;

// A tab, "Rule's probability: ", the probability in bold with at least 3 decimals ("almost 1" when it
// prints as 1 without being 1), a line end.
void QrPrintProbabilityLine(CQrPrintInfo& target, double probability);
// A tab, "The rule exists in ", the count in bold, " records.".
void QrPrintCaseCountLine(CQrPrintInfo& target, uint32_t cases);
