// Binomial logarithms, the hypergeometric tail and the significance line.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/significance.h"
#include "tests/model/condition_test_support.h"

using namespace qrtest;

namespace {

TEST(Significance, LogBinomialExactStirlingAndEnds) {
    EXPECT_NEAR(static_cast<double>(LogBinomial(7, 3)), std::log(35.0), 1e-15);
    EXPECT_NEAR(static_cast<double>(LogBinomial(9, 1)), std::log(9.0), 1e-15);
    EXPECT_EQ(LogBinomial(5, 5), 0.0L);
    EXPECT_EQ(LogBinomial(0, 0), 0.0L);
    EXPECT_EQ(LogBinomial(6, 0), 0.0L);
    // From n = 8 on Stirling's approximation, also for k = n - 1.
    EXPECT_NEAR(static_cast<double>(LogBinomial(8, 3)), 4.0592630, 1e-7);
    EXPECT_NEAR(static_cast<double>(LogBinomial(10, 9)), 2.3845715, 1e-7);
}

TEST(Significance, HypergeometricTail) {
    EXPECT_NEAR(HypergeometricTail(8, 10, 10, 20), 0.0123919, 1e-7);
    EXPECT_EQ(HypergeometricTail(11, 10, 10, 20), 0.0);  // above min(D, K)
    EXPECT_EQ(HypergeometricTail(0, 10, 10, 20), 1.0);   // the whole distribution, capped at 1
    EXPECT_EQ(HypergeometricTail(3, 5, 2, 20), 0.0);
    // More If records than records with a known Then value: all of them are drawn.
    EXPECT_EQ(HypergeometricTail(5, 30, 5, 20), 1.0);
    EXPECT_NEAR(HypergeometricTail(6, 30, 5, 20), 0.0, 1e-300);
}

TEST(Significance, LineForEachErrorProbability) {
    struct Case {
        double e;
        const char* number;
    } cases[] = {{0.25, "       0.3"}, {0.1, "       0.1"},   {1.0, "       1.0"},  {0.95, "       1.0"},
                 {0.5, "       0.5"},  {0.003, "      0.01"}, {0.01, "      0.01"}, {0.001, "     0.001"},
                 {2e-7, "  0.000001"}, {1e-7, " 0.0000001"}};
    for (const Case& c : cases) {
        const std::string text = PlainText([&](CQrPrintInfo& target) { QrPrintSignificance(target, c.e); });
        EXPECT_EQ(text, std::string("\r\n\tSignificance Level:   Error probability < ") + c.number) << c.e;
    }
    for (double e : {1e-9, 1e-11, 0.0}) {
        const std::string text = PlainText([&](CQrPrintInfo& target) { QrPrintSignificance(target, e); });
        EXPECT_EQ(text, "\r\n\tSignificance Level:  Error probability is almost 0") << e;
    }
}

}  // namespace
