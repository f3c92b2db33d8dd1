/*
 * Runs CompareToZero over a table: up to 1e-7 either side of zero gives 0, beyond that the sign,
 * and a failure prints its value.
 */
#include "common/tolerance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(CompareToZero, DeadBandIsClosedAndNanIsNegative) {
    struct Case {
        double value;
        int sign;
    };
    const Case cases[] = {
        {0.0, 0},      {1e-7, 0},      {-1e-7, 0}, {1.0000001e-7, 1},
        {-2e-7, -1},   {5.0, 1},       {-0.5, -1}, {std::numeric_limits<double>::quiet_NaN(), -1},
        {INFINITY, 1}, {-INFINITY, -1}};
    for (const Case& c : cases) EXPECT_EQ(CompareToZero(c.value), c.sign) << c.value;
}
