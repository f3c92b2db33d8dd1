#include "laws/formula_near_lines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "laws/formula_sample.h"
#include "laws/two_field_laws.h"

namespace {

constexpr double kBand = kQrSearchBand;
// The root mean square of the relative deviations that an accepted fit may have on its rows, as a share of
// the tolerance. Rows scattered evenly over the tolerance band around a chance line give about 0.58 of it;
// a law whose noise stays below a third of the tolerance fits all but a few records.
constexpr double kNearRmsShare = 1.0 / 3;
// A record whose result is 0 fits a prediction this close to 0 (as in the record test).
constexpr double kZeroResultFit = 0.001;

bool FitsWithin(double y, double p, double e) {
    if (std::fabs(y) <= kBand) return std::fabs(p) <= kZeroResultFit;
    return std::fabs(y - p) < e * std::fabs(y);
}

// One candidate model: a line (slope, intercept) or a hyperbola (factor).
struct Model {
    bool hyperbola = false;
    double slope = 0, intercept = 0, factor = 0;

    double At(double x) const { return hyperbola ? factor / x : slope * x + intercept; }
    // The regressor of y: x for the line, 1 / x for the hyperbola.
    double Regressor(double x) const { return hyperbola ? 1 / x : x; }
};

struct Candidate {
    Model model;
    int matches = 0;
    double rms = 0;
};

class NearSearch {
public:
    NearSearch(const CQrBuildTable& table, const CQrSearchField& x, const CQrSearchField& y, int m,
               const CQrNearFitLimits& limits)
        : m_table(table),
          m_x(x),
          m_y(y),
          m_m(m),
          m_limits(limits),
          m_e(std::max(y.tolerance, limits.tolerance)) {
        for (int r = 0; r < table.GetRowCount(); ++r)
            if (!QrIsZeroValue(X(r)) && !QrIsOneValue(Y(r))) m_looked.push_back(r);
    }

    // The best accepted fit among the models through consecutive looked-at rows.
    bool Find(Candidate& best) {
        bool found = false;
        for (size_t k = 1; k < m_looked.size(); ++k) {
            const int a = m_looked[k - 1], b = m_looked[k];
            Candidate c;
            if (std::fabs(X(a) - X(b)) > kBand) {
                Model line;
                line.slope = (Y(a) - Y(b)) / (X(a) - X(b));
                line.intercept = Y(a) - X(a) * line.slope;
                if (Refine(line, c)) found = Keep(c, best, found);
            }
            Model curve;
            curve.hyperbola = true;
            curve.factor = X(a) * Y(a);
            if (!QrIsZeroValue(curve.factor) && Refine(curve, c)) found = Keep(c, best, found);
        }
        return found;
    }

private:
    double X(int r) const { return m_table.Value(r, m_x.position); }
    double Y(int r) const { return m_table.Value(r, m_y.position); }

    static bool Keep(const Candidate& c, Candidate& best, bool found) {
        if (!found || c.matches > best.matches || (c.matches == best.matches && c.rms < best.rms)) best = c;
        return true;
    }

    // The rows the model fits; stops (with too few rows) as soon as more than m of them cannot be reached.
    void Matching(const Model& model, std::vector<int>& rows) const {
        rows.clear();
        const size_t misses = m_looked.size() > static_cast<size_t>(m_m) ? m_looked.size() - m_m - 1 : 0;
        size_t missed = 0;
        for (int r : m_looked) {
            if (FitsWithin(Y(r), model.At(X(r)), m_e)) {
                rows.push_back(r);
            } else if (++missed > misses) {
                break;
            }
        }
    }

    // The least-squares model of the same kind over the rows; false when the rows do not fix it.
    bool FitOver(const std::vector<int>& rows, Model& model) const {
        CQrNearLawRefit sums(model.hyperbola);
        for (int r : rows) sums.Add(X(r), Y(r));
        return model.hyperbola ? sums.SolveHyperbola(model.factor)
                               : sums.SolveLine(model.slope, model.intercept);
    }

    // From a model through two rows: the rows it fits, the fit over them, the rows that fit, the fit over
    // those; accepted when enough rows fit, the fit explains y and its deviations are small.
    bool Refine(Model model, Candidate& out) {
        std::vector<int>& rows = m_rows;
        Matching(model, rows);
        for (int round = 0; round < 2; ++round) {
            if (static_cast<int>(rows.size()) <= m_m || !FitOver(rows, model)) return false;
            if (!model.hyperbola && QrIsZeroValue(model.slope)) return false;  // a constant, not a relation
            Matching(model, rows);
        }
        if (static_cast<int>(rows.size()) <= m_m) return false;
        double sr = 0, sy = 0, srr = 0, syy = 0, sry = 0, squares = 0;
        for (int r : rows) {
            const double u = model.Regressor(X(r)), v = Y(r);
            sr += u;
            sy += v;
            srr += u * u;
            syy += v * v;
            sry += u * v;
            if (std::fabs(v) > kBand) {
                const double relative = (v - model.At(X(r))) / v;
                squares += relative * relative;
            }
        }
        const double n = static_cast<double>(rows.size());
        const double varU = srr - sr * sr / n, varV = syy - sy * sy / n;
        if (varU <= 0 || varV <= 0) return false;
        const double correlation = (sry - sr * sy / n) / std::sqrt(varU * varV);
        const double rms = std::sqrt(squares / n);
        if (std::fabs(correlation) < m_limits.minCorrelation || rms > kNearRmsShare * m_e) return false;
        out.model = model;
        out.matches = static_cast<int>(rows.size());
        out.rms = rms;
        return true;
    }

    const CQrBuildTable& m_table;
    const CQrSearchField& m_x;
    const CQrSearchField& m_y;
    int m_m;
    CQrNearFitLimits m_limits;
    double m_e;
    std::vector<int> m_looked;
    std::vector<int> m_rows;  // work rows of Refine
};

}  // namespace

bool QrFindNearSampleLine(const CQrBuildTable& table, const CQrSearchField& x, const CQrSearchField& y,
                          int xIndex, int yIndex, int m, const CQrNearFitLimits& limits,
                          CQrSampleLine& line) {
    // A field explained by a constant law is left to that law.
    if (x.mark == 2 || y.mark == 2 || x.position < 0 || y.position < 0) return false;
    if (x.position >= table.GetRowWidth() || y.position >= table.GetRowWidth()) return false;
    Candidate best;
    if (!NearSearch(table, x, y, m, limits).Find(best)) return false;
    line = CQrSampleLine();
    line.approximate = true;
    line.hyperbola = best.model.hyperbola;
    line.x = xIndex;
    line.y = yIndex;
    line.slope = best.model.slope;
    line.intercept = best.model.intercept;
    line.factor = best.model.factor;
    return true;
}

// ---- CQrNearLawRefit ------------------------------------------------------------------------------------

void CQrNearLawRefit::Add(double x, double y) {
    if (m_hyperbola && QrIsZeroValue(x)) return;
    m_sumAbsY += std::fabs(y);
    if (m_hyperbola) {
        m_absX = m_count == 0 ? std::fabs(x) : std::min(m_absX, std::fabs(x));
        const double inverse = 1 / x;
        ++m_count;
        m_curve.invXX += inverse * inverse;
        m_curve.yInvX += y * inverse;
        return;
    }
    m_absX = std::max(m_absX, std::fabs(x));
    LineSums& s = m_line;
    if (m_count == 0) {
        s.x0 = x;
        s.y0 = y;
    }
    ++m_count;
    const double dx = x - s.x0, dy = y - s.y0;
    s.sx += dx;
    s.sy += dy;
    s.sxx += dx * dx;
    s.sxy += dx * dy;
}

bool CQrNearLawRefit::SolveLine(double& slope, double& intercept) const {
    if (m_hyperbola || m_count < 2) return false;
    const LineSums& l = m_line;
    const double n = static_cast<double>(m_count);
    const double sxx = l.sxx - l.sx * l.sx / n;
    if (!(sxx > 0)) return false;
    const double s = (l.sxy - l.sx * l.sy / n) / sxx;
    if (!std::isfinite(s)) return false;
    slope = s;
    // The line passes through the mean point.
    intercept = (l.y0 + l.sy / n) - s * (l.x0 + l.sx / n);
    return std::isfinite(intercept);
}

bool CQrNearLawRefit::SolveHyperbola(double& factor) const {
    if (!m_hyperbola || m_count < 2 || !(m_curve.invXX > 0)) return false;
    const double k = m_curve.yInvX / m_curve.invXX;
    if (!std::isfinite(k)) return false;
    factor = k;
    return true;
}

namespace {

// The coefficient rounded as the report rounds when that changes a prediction by at most `bound` (a change
// of the coefficient by d changes a prediction by d * reach); else to the first number of decimals that
// does; else as it is.
double RoundWithin(double value, int digits, double reach, double bound) {
    const double reported = QrRoundCoefficient(value, digits);
    if (std::fabs(reported - value) * reach <= bound) return reported;
    for (int d = std::max(digits, 0); d <= 9; ++d) {
        const double scale = std::pow(10.0, d);
        const double rounded = std::floor(value * scale + 0.5) / scale;
        if (std::fabs(rounded - value) * reach <= bound) return rounded;
    }
    return value;
}

// The share of the tolerance of a typical result by which rounding may move a prediction.
constexpr double kRoundingShare = 0.01;

}  // namespace

double CQrNearLawRefit::RoundingBound(double tolerance) const {
    return m_count == 0 ? 0 : kRoundingShare * tolerance * m_sumAbsY / m_count;
}

bool CQrNearLawRefit::RoundedLine(int digits, double tolerance, double& slope, double& intercept) const {
    double s = 0, b = 0;
    if (!SolveLine(s, b)) return false;
    const double bound = RoundingBound(tolerance);
    // Both fitted, then each rounded within half of the bound: a slope rounded to the report's decimals is
    // the fitted slope written shorter, and an intercept fitted anew to it would carry its rounding times
    // the mean x (y = (x + 7) / 3 would read 0.3333 * x + 2.3852 at four decimals). A slope rounded to a
    // whole number is taken as the slope itself: the intercept is fitted anew to it (v = 3x + 2 with a
    // little noise reads 3 * x + 2, not 3 * x + 2.06).
    slope = RoundWithin(s, digits, std::max(m_absX, 1e-300), bound / 2);
    if (slope != s && slope == std::floor(slope)) {
        const double n = static_cast<double>(m_count);
        const LineSums& l = m_line;
        b = (l.y0 + l.sy / n) - slope * (l.x0 + l.sx / n);
    }
    intercept = RoundWithin(b, digits, 1, bound / 2);
    return true;
}

bool CQrNearLawRefit::RoundedHyperbola(int digits, double tolerance, double& factor) const {
    double k = 0;
    if (!SolveHyperbola(k)) return false;
    factor = RoundWithin(k, digits, 1 / std::max(m_absX, kBand), RoundingBound(tolerance));
    return true;
}
