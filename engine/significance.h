// How likely an if-then rule is to be a chance finding: the logarithm of a binomial coefficient, the
// hypergeometric upper tail built on it, and the significance line of the rule texts.
//
// Threading: pure functions; the line writer uses the caller's print target.
#pragma once

#include <cstdint>
#include <string>

class CQrPrintInfo;

// ln C(n, k) for k <= n in extended precision: 0 for k = n, n = 0 or k = 0; exact below n = 8; ln n for
// k = 1; Stirling's approximation otherwise.
long double LogBinomial(uint32_t n, uint32_t k);

// P(X >= n) for d draws from m records of which k are marked, capped at 1; 0 when n > min(d, k). Draws or
// marked records beyond m count as m.
double HypergeometricTail(uint32_t n, uint32_t d, uint32_t k, uint32_t m);

// The significance line for the error probability e: a line end, a tab and either "Error probability is
// almost 0" or "Error probability < " with the power of ten just above e (one decimal from 0.1 up).
// Returns an empty text.
std::string QrPrintSignificance(CQrPrintInfo& target, double e);
