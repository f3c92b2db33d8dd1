/*
 * Sorts a number into -1, 0 or 1, catching NaN first because it would fail both comparisons and
 * come out as 0.
 */
#include "common/tolerance.h"

#include <cmath>

int CompareToZero(double value) {
    if (std::isnan(value)) return -1;
    if (value < -kQrZeroTolerance) return -1;
    if (value > kQrZeroTolerance) return 1;
    return 0;
}
