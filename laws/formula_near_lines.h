// Two-field lines and hyperbolas that hold within the record test's tolerance, not exactly, on most sample
// rows, and the least-squares fit that gives such a law its coefficients over the records it fits.
//
// The exact search of the sample rows (QrFindSampleLines) asks other rows to lie within 1e-7 of the line
// through two rows. Values rounded to their own decimals (amounts in cents, a rate written to 4 decimals)
// or carrying a little noise never do, although the law holds within the tolerance on every record. For
// such a pair of fields this search takes the line (or hyperbola) through two consecutive rows, keeps the
// rows it fits within the tolerance, fits a least-squares line to those rows and accepts it when
//   - it fits more than m rows within the tolerance (the rows the exact search asks for),
//   - over those rows it explains y far better than y's mean does (|r| of the fit at least the accuracy
//     level minus the tolerance, the correlation the condition fits ask for), and
//   - its relative deviations there are small against the tolerance (root mean square at most a third
//     of it), so that rows merely lying in the tolerance band around a chance line are not taken for a
//     law.
// The law found this way is tested on all records like any other; while it is, CQrNearLawRefit sums the
// records it fits, and the law's coefficients become the least-squares fit over them.
//
// Threading: plain functions and values; a refit belongs to the thread that tests its law.
#pragma once

#include <cstdint>

#include "laws/formula_search.h"

class CQrBuildTable;

// The record test's limits as the near search uses them.
struct CQrNearFitLimits {
    double tolerance = 0.05;      // relative tolerance t of the record test (a field's own when larger)
    double minCorrelation = 0.9;  // the least |r| of an accepted fit: accuracy level - tolerance
};

// The line (or, when no line qualifies, the hyperbola y = factor / x) between field x and field y that holds
// within the tolerance on more than m sample rows, with its coefficients fitted over those rows (not
// rounded). Rows with x within 1e-7 of 0 or y within 1e-7 of 1 are not looked at (as in the exact search).
// False when there is none. `line` gets the fields' list indexes from xIndex and yIndex and `approximate`.
bool QrFindNearSampleLine(const CQrBuildTable& table, const CQrSearchField& x, const CQrSearchField& y,
                          int xIndex, int yIndex, int m, const CQrNearFitLimits& limits, CQrSampleLine& line);

// The least-squares sums of a near law over the records it fits: a line y = slope * x + intercept, or a
// hyperbola y = factor / x fitted as y against 1 / x through the origin.
//
// The fitted coefficients are rounded as the report rounds (QrRoundCoefficient: the nearest integer within
// 0.05, else the report's decimals) where that moves the law's predictions over the fitted records by no more
// than a hundredth of the tolerance of a typical result: 1.1700003 becomes 1.17 and an intercept of 0.00002
// becomes 0, while a rate of 1.04 stays 1.04 instead of becoming 1 (which would put every prediction 4 %
// off). Where the report's decimals would move them further, more decimals are kept.
class CQrNearLawRefit {
public:
    explicit CQrNearLawRefit(bool hyperbola) : m_hyperbola(hyperbola) {
        if (hyperbola)
            m_curve = {};
        else
            m_line = {};
    }

    void Add(double x, double y);
    uint32_t GetCount() const { return m_count; }
    // The fitted coefficients; false when fewer than two records were added or they do not fix the fit
    // (all x equal for a line, no x for a hyperbola).
    bool SolveLine(double& slope, double& intercept) const;
    bool SolveHyperbola(double& factor) const;
    // The fitted coefficients rounded (see above) with the report's decimals and the relative tolerance.
    bool RoundedLine(int digits, double tolerance, double& slope, double& intercept) const;
    bool RoundedHyperbola(int digits, double tolerance, double& factor) const;
    bool IsHyperbola() const { return m_hyperbola; }

private:
    // The largest change of a prediction that rounding may cause.
    double RoundingBound(double tolerance) const;

    // A condition batch keeps one refit per new line and hyperbola, millions on a wide table, so a refit
    // holds only the sums of its own kind (72 bytes).
    uint32_t m_count = 0;
    bool m_hyperbola;
    double m_sumAbsY = 0;
    // The |x| the rounding reads: the largest of a line's records, the smallest of a hyperbola's.
    double m_absX = 0;
    // A line's sums around its first record's values (shifted sums keep the precision of large values).
    struct LineSums {
        double x0, y0, sx, sy, sxx, sxy;
    };
    // A hyperbola's sums of 1 / x^2 and y / x.
    struct HyperbolaSums {
        double invXX, yInvX;
    };
    union {
        LineSums m_line;
        HyperbolaSums m_curve;
    };
};
