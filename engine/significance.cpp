// Binomial logarithms, the hypergeometric tail and the significance line.

#include "engine/significance.h"

#include <algorithm>
#include <cmath>

#include "model/printinfo.h"
#include "model/rule_writer.h"

namespace {

constexpr uint32_t IDS_QR_SIGNIFICANCE_BELOW = 63016;  // "Significance Level:   Error probability < "
constexpr uint32_t IDS_QR_SIGNIFICANCE_ALMOST =
    63017;  // "Significance Level:  Error probability is almost 0"

// ln sqrt(2 pi), with the 13 decimals the approximation has always used.
constexpr long double kLogSqrtTwoPi = 0.9189385332047L;

}  // namespace

long double LogBinomial(uint32_t n, uint32_t k) {
    if (k == n || n == 0 || k == 0) return 0.0L;
    if (n < 8) {
        long double value = 1.0L;
        for (uint32_t i = 2; i <= n; ++i) value *= i;
        for (uint32_t i = 2; i <= k; ++i) value /= i;
        for (uint32_t i = 2; i <= n - k; ++i) value /= i;
        return std::log(value);
    }
    if (k == 1) return std::log(static_cast<long double>(n));
    const long double ln = n, lk = k, lr = n - k;
    return (ln + 0.5L) * std::log(ln) - (lk + 0.5L) * std::log(lk) - (lr + 0.5L) * std::log(lr) -
           kLogSqrtTwoPi;
}

double HypergeometricTail(uint32_t n, uint32_t d, uint32_t k, uint32_t m) {
    // More draws or marked records than records cannot be: they count as all records.
    d = std::min(d, m);
    k = std::min(k, m);
    const long double total = LogBinomial(m, d);
    const uint32_t upper = std::min(d, k);
    if (n > upper) return 0.0;
    double sum = 0.0;
    for (uint64_t j = n; j <= upper; ++j) {
        const auto drawn = static_cast<uint32_t>(j);
        // A draw that cannot happen (more unmarked draws than unmarked records) adds nothing.
        if (d - drawn <= m - k)
            sum +=
                static_cast<double>(std::exp(LogBinomial(k, drawn) + LogBinomial(m - k, d - drawn) - total));
    }
    return sum > 1.0 ? 1.0 : sum;
}

std::string QrPrintSignificance(CQrPrintInfo& target, double e) {
    double c = 0;
    int decimals = 1;
    bool almostZero = e <= 1e-11;
    if (e >= 0.1) {
        c = static_cast<double>(static_cast<int64_t>(e * 10 + 0.99)) * 0.1;
    } else if (!almostZero) {
        c = 1.0;
        decimals = 0;
        while (c > e) {
            c *= 0.1;
            ++decimals;
        }
        c *= 10;
        --decimals;
        almostZero = c <= 1e-7;
    }
    target.AppendBreak(1).AppendBreak(0);
    if (almostZero) {
        PrintLabel(IDS_QR_SIGNIFICANCE_ALMOST, target);
        return {};
    }
    PrintLabel(IDS_QR_SIGNIFICANCE_BELOW, target);
    target.SetPrecision(decimals);
    target.SetFieldWidth(10);
    target.AppendDouble(c);
    target.SetFieldWidth(-1);
    target.SetPrecision(2);
    return {};
}
