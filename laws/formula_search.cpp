/*
 * Finds formulas that tie the fields of sample records together, in two separate searches.
 * QrFindSampleLines takes pairs of fields over the sample rows, looks for lines and hyperbolas on
 * worker threads, and hands the results over in field order. CQrCombinationSearch works on a
 * single row: BuildRow lists values, products and sums in descending order, and FitTargets then
 * looks for two entries whose sum, difference, product or quotient equals a target field. Each hit
 * passes through Offer to AcceptCombination before it becomes a candidate law. BuildRow or
 * UseRowOf has to run before any fitting, and a return of 0 means stop throughout.
 */
#include "laws/formula_search.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <new>
#include <system_error>
#include <thread>

#include "common/run_settings.h"
#include "common/thread.h"
#include "laws/formula_near_lines.h"
#include "laws/formula_sample.h"

namespace {

constexpr double kBand = kQrSearchBand;

bool Near(double a, double b) {
    return std::fabs(a - b) <= kBand;
}

}  // namespace

// Two money classes combine to 9, otherwise the larger class wins, so classes 0 and 1 give 1. The
// product and quotient scans compare the result with the class the formula needs.
int QrCombineValueClasses(int a, int b) {
    if (a == kQrMoneyClass && b == kQrMoneyClass) return 9;
    return std::max(a, b);
}

uint16_t QrCombinationLawType(int kind) {
    // Kinds up to 18 come in groups of five: kind / 5 is the operation and kind % 5 tells which
    // entries are products. The remainder 4 is unused, so each group takes four law types: kind 13
    // gives 86 + 2 * 4 + 3 = 97 and kind 18 gives 101, just below the 102 of kind 20.
    if (kind >= 0 && kind <= 18 && kind % 5 != 4) return static_cast<uint16_t>(86 + kind / 5 * 4 + kind % 5);
    switch (kind) {
        case 20:
            return 102;  // AD2
        case 21:
            return 103;  // ASD2
        case 22:
            return 104;  // MD2
        case 23:
            return 105;  // MSD2
        case 24:
            return 106;  // MS
        case 25:
            return 107;  // MDA1
        case 26:
            return 109;  // SqrtMD
        case 27:
            return 110;  // 2MAA
        case 28:
            return 111;  // MM
        case 29:
            return 112;  // SqrMM
        case 30:
            return 108;  // SqrtM
        case 31:
            return 113;  // SD2
        default:
            return 0;
    }
}

int CQrCombination::TermFlags(int code, int secondField) {
    // A one-plus or one-minus term keeps its TermNoPercent bit and ignores secondField. Only a
    // plain term is marked TermSingle, and only when its second field is absent (negative).
    if (code & (TermOnePlus | TermOneMinus)) return ((code & TermOnePlus) ? 3 : 5) | (code & TermNoPercent);
    return secondField < 0 ? TermSingle : 0;
}

// ---- exact lines and hyperbolas ------------------------------------------------------------------------

namespace {

// The exact lines and hyperbolas (and near lines) of result field k with every searched field before it, in
// the order one pass over the pairs finds them; false when keepGoing stopped the search.
bool FindSampleLinesOf(const CQrBuildTable& table, const std::vector<CQrSearchField>& fields, int k,
                       const CQrNearFitLimits* near, CQrCancelPoll& poll, std::vector<CQrSampleLine>& out) {
    const int rows = table.GetRowCount();
    // A formula needs more than m agreeing rows: with 5 rows m is 4 and all five must agree, while
    // with 15 rows m is 7 and eight are enough.
    const int m = std::min(rows - 1, 7);
    // The position is checked against both the row width and the counts before it is used as an
    // index. A column whose rows show nothing but 0 and 1 is left out.
    auto searched = [&](int f) {
        const CQrSearchField& s = fields[static_cast<size_t>(f)];
        return s.mark != 0 && s.position >= 0 && s.position < table.GetRowWidth() &&
               static_cast<size_t>(s.position) < table.nonOneCounts.size() &&
               table.nonOneCounts[static_cast<size_t>(s.position)] != 0;
    };
    // A field that is not searched counts as finished, not as stopped, so the result is true.
    if (!searched(k)) return true;
    const CQrSearchField& yf = fields[static_cast<size_t>(k)];
    // These outlive the loop over j because a constant result y = b does not depend on x: once
    // found with one partner, it is skipped for the following ones. The start values stand for no
    // line found yet.
    double lastSlope = -DBL_MAX, lastIntercept = -DBL_MAX;
    for (int j = 0; j < k; ++j) {
        if (!searched(j)) continue;
        const CQrSearchField& xf = fields[static_cast<size_t>(j)];
        auto x = [&](int r) { return table.Value(r, xf.position); };
        auto y = [&](int r) { return table.Value(r, yf.position); };
        const bool eitherConstant = xf.mark == 2 || yf.mark == 2;
        bool exact = false;
        for (int l = 1; l < rows; ++l) {
            if (!poll.KeepGoing()) return false;
            // Equal x values would make the slope below a division by zero or by mere rounding
            // noise.
            if (Near(x(l - 1), x(l))) continue;
            const double c = (y(l - 1) - y(l)) / (x(l - 1) - x(l));
            const double b = y(l - 1) - x(l - 1) * c;
            if (c == 0 && c == lastSlope && b == lastIntercept) continue;
            const bool horizontal = QrIsZeroValue(c) && !QrIsZeroValue(b);
            const bool identity = QrIsOneValue(c) && QrIsZeroValue(b);
            const bool origin = QrIsZeroValue(c) && QrIsZeroValue(b);
            // The two rows that define the line lie on it, so the count starts at 2 and the loop
            // below skips them. For y = 0, and for y = x when either field has mark 2, no further
            // rows are counted.
            int matches = 2;
            if (!origin && !(identity && eitherConstant)) {
                for (int r = 0; r < rows; ++r) {
                    if (r == l || r == l - 1) continue;
                    // For a line that is not horizontal, a row with x = 0 or y = 1 gives no
                    // evidence and is not counted, even if it lies on the line.
                    if (!horizontal && (QrIsZeroValue(x(r)) || QrIsOneValue(y(r)))) continue;
                    if (std::fabs(y(r) - c * x(r) - b) <= kBand) ++matches;
                }
            }
            if (matches > m) {
                CQrSampleLine line;
                line.y = k;
                line.x = j;
                line.slope = c;
                line.intercept = b;
                out.push_back(line);
                lastSlope = c;
                lastIntercept = b;
                exact = true;
                // The first exact line settles this pair of fields; the remaining row pairs would
                // mostly find the same one.
                break;
            }
            // A hyperbola through the first row of the pair.
            const double f = x(l - 1) * y(l - 1);
            // A zero factor would describe y = 0 rather than a curve. With a nonzero factor, a row
            // whose x is 0 gives an infinite quotient below and so does not count.
            if (QrIsZeroValue(f)) continue;
            int count = 1;
            for (int r = 1; r < rows; ++r)
                if (std::fabs(y(r) - f / x(r)) <= yf.tolerance) ++count;
            if (count > m) {
                CQrSampleLine curve;
                curve.hyperbola = true;
                curve.y = k;
                curve.x = j;
                curve.factor = f;
                out.push_back(curve);
                exact = true;
            }
        }
        CQrSampleLine nearLine;
        // Near lines are a fallback: they are tried only when the pair gave neither an exact line
        // nor a hyperbola and the caller passed limits.
        if (!exact && near && QrFindNearSampleLine(table, xf, yf, j, k, m, *near, nearLine))
            out.push_back(nearLine);
    }
    return true;
}

}  // namespace

int QrFindSampleLines(const CQrBuildTable& table, const std::vector<CQrSearchField>& fields,
                      const std::function<int(const CQrSampleLine&)>& found, const CQrNearFitLimits* near,
                      const std::function<bool()>& keepGoing, int workers) {
    // One row gives no pair to draw a line through; that is a completed search, hence 1. A result
    // of 0 means that keepGoing or `found` ended it.
    if (table.GetRowCount() < 2) return 1;
    // The result fields are searched at the same time, each on one worker (the pairs of a wide table grow
    // with the square of its fields); their lines are handed to `found` afterwards in field order, as one
    // pass over the pairs hands them, so the laws and their order do not depend on the workers.
    const int n = static_cast<int>(fields.size());
    // Each result field has its own slot in both vectors, so workers write to separate elements
    // without a lock. The flags are bytes because the packed bits of a vector<bool> would share
    // memory between threads.
    std::vector<std::vector<CQrSampleLine>> lines(static_cast<size_t>(std::max(n, 0)));
    std::vector<uint8_t> searched(lines.size(), 0);
    std::atomic<bool> stopped{false};
    // Field 0 has no earlier partner, so item 0 stands for field 1 and there are n - 1 items. With
    // several workers keepGoing is called from several threads at once and must allow that.
    QrForEachOnWorkers(workers, n - 1, [&](int item) {
        const int k = item + 1;
        // Asked once per result field as well: a narrow table's fields have few row pairs each.
        if (stopped.load() || (keepGoing && !keepGoing())) {
            stopped.store(true);
            return;
        }
        CQrCancelPoll poll(keepGoing, 256);
        if (!FindSampleLinesOf(table, fields, k, near, poll, lines[static_cast<size_t>(k)]))
            stopped.store(true);
        else
            searched[static_cast<size_t>(k)] = 1;
    });
    for (int k = 1; k < n; ++k) {
        // The workers have been joined by now, so `found` runs on the calling thread alone. Fields
        // before the first unfinished one are still delivered; nothing after it is, which keeps
        // the order free of gaps.
        if (searched[static_cast<size_t>(k)] == 0) return 0;
        for (const CQrSampleLine& line : lines[static_cast<size_t>(k)])
            if (!found(line)) return 0;
    }
    return 1;
}

// ---- work shared out among threads ----------------------------------------------------------------------

void QrForEachOnWorkers(int workers, int items, const std::function<void(int item)>& work) {
    if (items <= 0) return;
    // std::clamp needs its upper bound to be no less than the lower one, which the return above
    // ensures. More workers than items would have nothing to do.
    workers = std::clamp(workers, 1, items);
    if (workers == 1) {
        for (int i = 0; i < items; ++i) work(i);
        return;
    }
    // Each next++ hands out an index once, so no item runs twice, but items may finish in any
    // order. `failed` stops workers from taking new items; those already running are completed.
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    CQrFirstThreadError error;
    auto run = [&] {
        try {
            for (int i = next++; i < items && !failed.load(); i = next++) work(i);
        } catch (...) {
            // An exception that left a thread's function would end the program, so it is stored
            // here and thrown again on the calling thread after the joins.
            error.CaptureCurrent();
            failed.store(true);
        }
    };
    std::vector<std::thread> threads;
    // Reserving first means that emplace_back cannot fail on reallocation while threads are
    // running: destroying a joinable std::thread terminates the program.
    threads.reserve(static_cast<size_t>(workers - 1));
    try {
        for (int w = 1; w < workers; ++w) threads.emplace_back(QrWithRunSettings(run));
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the ones made and this one share the items.
    }
    // The calling thread works as well, so the items get done even if no thread could be started.
    run();
    // `run` refers to locals of this function, so the threads must end before it returns or
    // throws.
    for (std::thread& t : threads) t.join();
    error.ThrowIfAny();
}

// ---- the three-field search ----------------------------------------------------------------------------

CQrCombinationSearch::CQrCombinationSearch(std::vector<CQrSearchField> fields, bool percent)
    : m_fields(std::move(fields)), m_percent(percent) {}

CQrCombinationSearch::~CQrCombinationSearch() = default;

double CQrCombinationSearch::RowValue(int field) const {
    // An absent field (-1) reads as 0, so the comparisons with 1 and -1 elsewhere do not match it.
    if (field < 0 || !m_row) return 0;
    const int position = m_fields[static_cast<size_t>(field)].position;
    return position >= 0 ? m_row[position] : 0;
}

void CQrCombinationSearch::UseRowOf(const CQrCombinationSearch& built) {
    // Only pointers are taken: `built` and its row must stay alive and unchanged while this object
    // fits. Field positions and tolerances still come from this object's own m_fields, so both
    // need the same field list.
    m_row = built.m_row;
    m_rowPairs = &built.m_pairs;
    m_rowTargets = &built.m_targets;
}

bool CQrCombinationSearch::BuildRow(const double* row) {
    // The row is not copied, and RowValue reads it again during fitting, so the caller must keep
    // it valid until then.
    m_row = row;
    m_rowPairs = &m_pairs;
    m_rowTargets = &m_targets;
    m_pairs = CQrCombinationTable();
    m_targets = CQrCombinationTable();
    const int n = static_cast<int>(m_fields.size());
    // Zero values are left out, both as terms and as targets; the scans divide by the target
    // value.
    auto takesPart = [&](int f) {
        const CQrSearchField& s = m_fields[static_cast<size_t>(f)];
        return s.mark != 0 && s.position >= 0 && !QrIsZeroValue(row[s.position]);
    };
    for (int j = 0; j < n; ++j) {
        if (!takesPart(j)) continue;
        if (!IsNotCancelled()) return false;
        const CQrSearchField& field = m_fields[static_cast<size_t>(j)];
        const double v = row[field.position];
        // A value enters the targets once but the pairs twice. The scans combine two different
        // entries, so 3 * 3 = 9 can be found only because the second copy of 3 exists.
        if (!m_targets.AddPair(v, j, -1, QrRelationValue, field.subtype) ||
            !m_pairs.AddPair(v, j, -1, QrRelationValue, field.subtype) ||
            !m_pairs.AddPair(v, j, -1, QrRelationValue, field.subtype))
            return false;
        if (m_percent && field.subtype == 1) {
            auto addTransform = [&](double value, int code) {
                // A transform that comes out as zero is skipped and still counts as success; false
                // is kept for a failed AddPair.
                return QrIsZeroValue(value) || m_pairs.AddPair(value, j, -1, code, field.subtype);
            };
            if (field.spread > 0.001 && field.spread < 1) {
                if (!addTransform(1 + v, QrRelationOnePlusValue) ||
                    !addTransform(1 - v, QrRelationOneMinusValue))
                    return false;
            }
            // Here the value is read as a percentage: 19 gives 1.19 and 0.81. The forms above take
            // it as a fraction and need a spread between 0.001 and 1.
            if (!addTransform(1 + v * 0.01, QrRelationOnePlusPercent) ||
                !addTransform(1 - v * 0.01, QrRelationOneMinusPercent))
                return false;
        }
        // Starting at j + 1 lists each pair of fields once, with the earlier field first.
        for (int o = j + 1; o < n; ++o) {
            if (!takesPart(o)) continue;
            const CQrSearchField& other = m_fields[static_cast<size_t>(o)];
            const double w = row[other.position];
            if (!m_pairs.AddPair(v * w, j, o, QrRelationProduct,
                                 QrCombineValueClasses(field.subtype, other.subtype)))
                return false;
            // Products may mix value classes, but sums need equal ones. A sum that cancels to zero
            // is not stored.
            if (field.subtype == other.subtype && !QrIsZeroValue(v + w) &&
                !m_pairs.AddPair(v + w, j, o, QrRelationSum, field.subtype))
                return false;
        }
    }
    // The scans rely on this order: they walk the list from its ends or from leadingCount and move
    // one index at a time.
    return m_pairs.SortDescending([this] { return IsNotCancelled(); });
}

int CQrCombinationSearch::FitCombinations() {
    return FitTargets(0, static_cast<int>(m_rowTargets->pairs.size()));
}

int CQrCombinationSearch::FitTargets(int first, int end) {
    const std::vector<CQrCombPair>& targets = m_rowTargets->pairs;
    // The range is cut to the existing targets, so a caller may split the work into chunks without
    // matching the end exactly.
    end = std::min(end, static_cast<int>(targets.size()));
    for (int t = std::max(first, 0); t < end; ++t) {
        const CQrCombPair& target = targets[static_cast<size_t>(t)];
        if (target.termFlags != QrRelationValue) continue;
        const int y = target.firstField;
        const double d = target.value;
        // The limit in Offer applies to each target by itself, so the count starts again here.
        m_targetCandidates = 0;
        // The four searches use the kind bases 0, 5, 10 and 15. The first 0 among them ends the
        // whole call, leaving the later targets untried.
        if (!SearchSums(y, d) || !IsNotCancelled()) return 0;
        if (!SearchDifferences(y, d) || !IsNotCancelled()) return 0;
        if (!SearchProducts(y, d) || !IsNotCancelled()) return 0;
        if (!SearchQuotients(y, d) || !IsNotCancelled()) return 0;
    }
    return 1;
}

namespace {

// The fields of an entry that two entries have in common: the first found, -1 when none.
int SharedField(const CQrCombPair& p, const CQrCombPair& q) {
    if (p.firstField >= 0 && QrContains(q, p.firstField)) return p.firstField;
    if (p.secondField >= 0 && QrContains(q, p.secondField)) return p.secondField;
    return -1;
}

// Sorts a few field positions from the largest down (in place; called for every candidate, where a
// general sort costs more than the candidate's other work).
void SortDescending(int* v, int n) {
    // An insertion sort, where an absent field (-1) ends up last.
    for (int i = 1; i < n; ++i)
        for (int k = i; k > 0 && v[k - 1] < v[k]; --k) std::swap(v[k - 1], v[k]);
}

// The field of a two-field entry other than `field` (-1 for a one-field entry).
int OtherField(const CQrCombPair& e, int field) {
    if (e.secondField < 0) return -1;
    return e.firstField == field ? e.secondField : e.firstField;
}

}  // namespace

int CQrCombinationSearch::Offer(int base, int y, const CQrCombPair& p, const CQrCombPair& q) {
    // Every pair the scans offer counts, accepted or not: on a table of few distinct values the scans
    // offer millions that the acceptance turns down, and those cost as much time.
    if (++m_targetCandidates > m_targetCandidateLimit) {
        // The flag lets the limit be told apart from cancellation, as both end the search with 0.
        m_overLimit = true;
        return 0;
    }
    // k is 0 when neither entry is a product, 1 for p, 2 for q and 3 for both. In the product
    // scan, base 10 with only q a product gives kind 12. A refused pair returns 1 so that the scan
    // goes on.
    const int k = (QrIsProduct(p) ? 1 : 0) + (QrIsProduct(q) ? 2 : 0);
    const int kind = base + k;
    if (!AcceptCombination(kind, p, q)) return 1;
    return CreateCandidateLaw(kind, y, p, q);
}

int CQrCombinationSearch::SearchSums(int y, double d) {
    const int yClass = m_fields[static_cast<size_t>(y)].subtype;
    const double e = std::fabs(d) * m_fields[static_cast<size_t>(y)].tolerance;
    const double t = m_fields[static_cast<size_t>(y)].tolerance;
    const std::vector<CQrCombPair>& v = m_rowPairs->pairs;
    // i starts at the largest value and j at the smallest. A sum that is too large moves i down
    // the list, one that is too small moves j up. For 8, 7, 3, 2 and d = 10, 8 + 2 fits, then 7 +
    // 2 = 9 moves j, and 7 + 3 fits.
    int i = 0, j = m_rowPairs->pairCount - 1;
    while (i < j) {
        if (!KeepScanning()) return 0;
        const CQrCombPair& p = v[static_cast<size_t>(i)];
        // An entry containing y would explain the field by itself, and transformed entries take no
        // part in sums.
        if (QrIsTransformed(p) || QrContains(p, y)) {
            ++i;
            continue;
        }
        if (QrIsTransformed(v[static_cast<size_t>(j)])) {
            --j;
            continue;
        }
        const double s = p.value + v[static_cast<size_t>(j)].value;
        if (s > d + e) {
            ++i;
        } else if (s < d - e) {
            --j;
        } else {
            // Several q may fit the same p, so the run is walked with its own index. j stays where
            // it is because the next, smaller p may need the same entries again.
            for (int jj = j; jj > i; --jj) {
                if (!KeepScanning()) return 0;
                const CQrCombPair& q = v[static_cast<size_t>(jj)];
                const double sum = p.value + q.value;
                if (sum > d + e) break;
                if (!(std::fabs(1 - sum / d) < t)) continue;
                if (QrContains(q, y) || QrIsTransformed(q)) continue;
                if (p.subtype != q.subtype || p.subtype != yClass) continue;
                // In a * b + (a + c) with b = -1 the field a cancels and just c is left, so such a
                // hit says nothing about the formula.
                if (QrIsProduct(p) != QrIsProduct(q)) {
                    const int shared = SharedField(p, q);
                    const CQrCombPair& product = QrIsProduct(p) ? p : q;
                    if (shared >= 0 && OtherField(product, shared) >= 0 &&
                        Near(RowValue(OtherField(product, shared)), -1))
                        continue;
                }
                if (!Offer(0, y, p, q)) return 0;
            }
            ++i;
        }
    }
    return 1;
}

int CQrCombinationSearch::SearchDifferences(int y, double d) {
    // Targets of 1 and -1 are skipped here and in SearchQuotients.
    if (Near(std::fabs(d), 1)) return 1;
    const int yClass = m_fields[static_cast<size_t>(y)].subtype;
    const double t = m_fields[static_cast<size_t>(y)].tolerance;
    const double e = std::fabs(d) * t;
    const std::vector<CQrCombPair>& v = m_rowPairs->pairs;
    // Only the minuend is barred from containing y. The subtrahend may hold it in some shapes, as
    // in y = (a + b) - y, which Canonicalize solves for y.
    auto minuendOk = [&](const CQrCombPair& p) {
        return QrIsTwoField(p) && !QrContains(p, y) && !QrIsTransformed(p);
    };
    // Both indexes start at the smallest value. Moving i raises the difference and moving j lowers
    // it: with two-field minuends 9, 7, 4, 2 and d = 5, i climbs to 7 - 2, then 9 - 2 = 7 moves j
    // and 9 - 4 fits.
    int i = m_rowPairs->pairCount - 1, j = i;
    while (i >= 0 && j >= 0) {
        if (!KeepScanning()) return 0;
        const CQrCombPair& p = v[static_cast<size_t>(i)];
        if (!minuendOk(p)) {
            --i;
            continue;
        }
        if (QrIsTransformed(v[static_cast<size_t>(j)])) {
            --j;
            continue;
        }
        const double diff = p.value - v[static_cast<size_t>(j)].value;
        if (diff < d - e) {
            --i;
        } else if (diff > d + e) {
            --j;
        } else {
            for (int jj = j; jj >= 0; --jj) {
                if (!KeepScanning()) return 0;
                const CQrCombPair& q = v[static_cast<size_t>(jj)];
                const double value = p.value - q.value;
                if (value < d - e) break;
                // The outer bounds only find the run; the relative test here decides. An entry is
                // not subtracted from itself.
                if (jj == i || QrIsTransformed(q) || !(std::fabs(1 - value / d) < t)) continue;
                const int k = (QrIsProduct(p) ? 1 : 0) + (QrIsProduct(q) ? 2 : 0);
                if (p.subtype != q.subtype || p.subtype != yClass) continue;
                const bool plainOne = q.termFlags == QrRelationValue && Near(q.value, 1);
                if (k == 0) {  // SAS
                    // In (a + b) - (a + c) the shared field cancels, so the hit is really b - c.
                    // Likewise (1 + b) - 1 is just b.
                    if (SharedField(p, q) >= 0) continue;
                    if (plainOne && (Near(RowValue(p.firstField), 1) || Near(RowValue(p.secondField), 1)))
                        continue;
                }
                if (k == 2) {  // ASM
                    // A sum minus a product is refused when it collapses: with c = 1, (a + b) - a
                    // * c is b. The same goes for a shared field that already equals the target.
                    if (QrContains(q, y) || Near(std::fabs(q.value), 1)) continue;
                    const int shared = SharedField(p, q);
                    if (shared >= 0 &&
                        (Near(RowValue(shared), d) || Near(RowValue(OtherField(q, shared)), 1)))
                        continue;
                }
                if (!Offer(5, y, p, q)) return 0;
            }
            --i;
        }
    }
    return 1;
}

int CQrCombinationSearch::SearchProducts(int y, double d) {
    const int yClass = m_fields[static_cast<size_t>(y)].subtype;
    // The tolerance has a floor of 0.00001 here, even if the field asks for less.
    const double t = std::max(m_fields[static_cast<size_t>(y)].tolerance, 0.00001);
    const double target = std::fabs(d);
    const double e = target * t;
    const std::vector<CQrCombPair>& v = m_rowPairs->pairs;
    const int n = m_rowPairs->pairCount;
    const int lead = m_rowPairs->leadingCount;
    auto usable = [&](const CQrCombPair& x) { return !QrContains(x, y); };
    auto consider = [&](const CQrCombPair& p, const CQrCombPair& q) -> int {
        // The scan compares magnitudes, while this test uses the signed values. At most one factor
        // may be a transform, and the combined class must be that of y.
        if (!(std::fabs(1 - p.value * q.value / d) < t)) return 1;
        if (QrIsTransformed(p) && QrIsTransformed(q)) return 1;
        if (QrCombineValueClasses(p.subtype, q.subtype) != yClass) return 1;
        return Offer(10, y, p, q);
    };
    // One scan: p walks from pStart by pStep, q from qStart by qStep; |p * q| falls as p moves and grows
    // as q moves. The scan ends when either leaves its range or they meet (same-sign scans).
    auto scan = [&](int pStart, int pStep, int pEnd, int qStart, int qStep, int qEnd, bool sameSide) -> int {
        int i = pStart, j = qStart;
        auto inside = [&](int a, int step, int end) { return step > 0 ? a < end : a > end; };
        // For positive entries 6, 4, 3, 2 and a target of 12, p starts at 6 and q at 2, which
        // fits. Then 4 * 2 = 8 is too small, q moves to 3 and 4 * 3 fits. Stopping where the two
        // meet keeps a pair from being offered in both orders.
        while (inside(i, pStep, pEnd) && inside(j, qStep, qEnd) && (!sameSide || i != j)) {
            if (!KeepScanning()) return 0;
            if (sameSide && (pStep > 0 ? i > j : i < j)) break;
            const CQrCombPair& p = v[static_cast<size_t>(i)];
            if (!usable(p)) {
                i += pStep;
                continue;
            }
            if (!usable(v[static_cast<size_t>(j)])) {
                j += qStep;
                continue;
            }
            const double prod = std::fabs(p.value * v[static_cast<size_t>(j)].value);
            if (prod > target + e) {
                i += pStep;
            } else if (prod < target - e) {
                j += qStep;
            } else {
                for (int jj = j; inside(jj, qStep, qEnd) && (!sameSide || jj != i); jj += qStep) {
                    if (!KeepScanning()) return 0;
                    const CQrCombPair& q = v[static_cast<size_t>(jj)];
                    if (std::fabs(p.value * q.value) > target + e) break;
                    if (!usable(q)) continue;
                    if (!consider(p, q)) return 0;
                }
                i += pStep;
            }
        }
        return 1;
    };
    // A negative target needs factors of opposite sign: p walks down from the largest positive
    // entry and q outwards from the negative entry nearest zero.
    if (d < 0) return scan(0, 1, lead, lead, 1, n, false);
    // A positive target comes from two positive entries or, in the second scan, from two negative
    // ones. The negatives have their largest magnitude at the end of the list, so there p starts
    // at n - 1.
    if (!scan(0, 1, lead, lead - 1, -1, -1, true)) return 0;
    if (!IsNotCancelled()) return 0;
    return scan(n - 1, -1, lead - 1, lead, 1, n, true);
}

int CQrCombinationSearch::SearchQuotients(int y, double d) {
    if (Near(std::fabs(d), 1)) return 1;
    const int yClass = m_fields[static_cast<size_t>(y)].subtype;
    double t = m_fields[static_cast<size_t>(y)].tolerance;
    const double target = std::fabs(d);
    // For small targets a tight tolerance is loosened tenfold per step, at most three times, until
    // the scaled target reaches 1. A target of 0.05 with tolerance 0.00001 takes two steps (0.5,
    // then 5) and ends with 0.001.
    if (target < 1 && t < 0.0001) {
        double x = target;
        for (int k = 0; k < 3 && x < 1; ++k) {
            x *= 10;
            t *= 10;
        }
    }
    const double e = target * t;
    const std::vector<CQrCombPair>& v = m_rowPairs->pairs;
    const int n = m_rowPairs->pairCount;
    const int lead = m_rowPairs->leadingCount;
    auto numeratorOk = [&](const CQrCombPair& p) { return QrIsTwoField(p) && !QrContains(p, y); };
    auto consider = [&](const CQrCombPair& p, const CQrCombPair& q) -> int {
        if (!(std::fabs(1 - p.value / q.value / d) < t)) return 1;
        // y may appear in the denominator, since y = a * b / y can be solved as a square root, but
        // not inside a transform.
        if (q.firstField == y && QrIsTransformed(q)) return 1;
        if (QrIsTransformed(p) && QrIsTransformed(q)) return 1;
        // When neither entry is a product, the denominator must have two fields.
        if (!QrIsProduct(p) && !QrIsProduct(q) && !QrIsTwoField(q)) return 1;
        if (p.firstField == q.firstField) return 1;
        // A field found in both entries is refused, as in a * b / (a * c), where it would cancel.
        if (SharedField(p, q) >= 0) return 1;
        // The quotient is checked as p = q * y: the classes of q and y combined must give the
        // class of p.
        if (QrCombineValueClasses(q.subtype, yClass) != p.subtype) return 1;
        return Offer(15, y, p, q);
    };
    // p and q walk from the smallest magnitude of their side outwards; |p / q| grows with p, falls with q.
    auto scan = [&](int pStart, int pStep, int pEnd, int qStart, int qStep, int qEnd) -> int {
        int i = pStart, j = qStart;
        auto inside = [&](int a, int step, int end) { return step > 0 ? a < end : a > end; };
        while (inside(i, pStep, pEnd) && inside(j, qStep, qEnd)) {
            if (!KeepScanning()) return 0;
            const CQrCombPair& p = v[static_cast<size_t>(i)];
            if (!numeratorOk(p)) {
                i += pStep;
                continue;
            }
            if (QrIsZeroValue(v[static_cast<size_t>(j)].value)) {
                j += qStep;
                continue;
            }
            const double ratio = std::fabs(p.value / v[static_cast<size_t>(j)].value);
            // For positive entries 12, 8, 3, 2 and a target of 4, p climbs from 2 to 8 and 8 / 2
            // fits. Then 12 / 2 = 6 is too large, so q moves to 3 and 12 / 3 fits.
            if (ratio < target - e) {
                i += pStep;
            } else if (ratio > target + e) {
                j += qStep;
            } else {
                for (int jj = j; inside(jj, qStep, qEnd); jj += qStep) {
                    if (!KeepScanning()) return 0;
                    const CQrCombPair& q = v[static_cast<size_t>(jj)];
                    if (QrIsZeroValue(q.value)) continue;
                    // Further on the denominators only grow in magnitude, so the ratio cannot come
                    // back into range.
                    if (std::fabs(p.value / q.value) < target - e) break;
                    if (jj == i) continue;
                    if (!consider(p, q)) return 0;
                }
                i += pStep;
            }
        }
        return 1;
    };
    if (d < 0) return scan(lead - 1, -1, -1, lead, 1, n);
    // For a positive target both entries have the same sign: first the positive ones from
    // leadingCount - 1 towards the start, then the negative ones from leadingCount towards the
    // end.
    if (!scan(lead - 1, -1, -1, lead - 1, -1, -1)) return 0;
    if (!IsNotCancelled()) return 0;
    return scan(lead, 1, n, lead, 1, n);
}

bool CQrCombinationSearch::AcceptCombination(int kind, const CQrCombPair& p, const CQrCombPair& q) const {
    const bool plainKinds = (kind >= 0 && kind <= 18 && kind % 5 != 4) || kind == 28 || kind == 29;
    if (plainKinds) {
        // A field that is 1 on this row leaves a product or quotient unchanged, so the row cannot
        // show whether it belongs to the formula. Absent fields are skipped.
        for (int f : {p.firstField, p.secondField, q.firstField, q.secondField})
            if (f >= 0 && Near(RowValue(f), 1)) return false;
        if (kind >= 0 && kind <= 8) {
            // In sums and differences the smaller entry must reach 1% of the larger. Beside 500,
            // an entry of 4 is refused and one of 6 passes, since a tiny term would hardly be told
            // from the tolerance.
            const double small = std::min(std::fabs(p.value), std::fabs(q.value));
            const double large = std::max(std::fabs(p.value), std::fabs(q.value));
            if (large == 0 || small < 0.01 * large) return false;
        }
    }
    // A transform that shares its field with the other factor gets stricter checks: neither factor
    // may lie within 0.0001 of 1 or -1, and the field must vary enough for the transform to show.
    if (kind == 10 && (QrIsTransformed(p) || QrIsTransformed(q)) && SharedField(p, q) >= 0) {
        auto nearOne = [](double x) { return (x > 0.9999 && x < 1.0001) || (x > -1.0001 && x < -0.9999); };
        if (nearOne(q.value) || nearOne(p.value)) return false;
        if (QrIsTransformed(q) && !TransformPlausible(q.firstField >= 0 ? q.firstField : q.secondField, q, p))
            return false;
        if (QrIsTransformed(p) && !TransformPlausible(p.firstField >= 0 ? p.firstField : p.secondField, p, q))
            return false;
    }
    return true;
}

bool CQrCombinationSearch::TransformPlausible(int field, const CQrCombPair& entry,
                                              const CQrCombPair& other) const {
    if (field < 0) return false;
    // The needed spread is 1.0 beside a money entry and 0.1 otherwise, and a hundredth of that for
    // the form without percent. A field of spread 0.5 beside money fails as a percentage but
    // passes as a fraction, where 0.01 is enough.
    double limit = other.subtype == kQrMoneyClass ? 1.0 : 0.1;
    if (entry.termFlags & TermNoPercent) limit /= 100;
    return m_fields[static_cast<size_t>(field)].spread >= limit;
}

CQrCombination CQrCombinationSearch::Canonicalize(int kind, int y, const CQrCombPair& first,
                                                  const CQrCombPair& second) const {
    // Different pairs of entries can describe the same formula, and this method maps them to one
    // kind and field order. Returning c without going through keep or make leaves its default
    // kind, which marks a pair that is not turned into a combination.
    CQrCombination c;
    c.y = y;
    int a = first.firstField, b = first.secondField, cc = second.firstField, d = second.secondField;
    int code1 = first.termFlags, code2 = second.termFlags;
    // The lambda refers to a, b, cc, d and the codes, so it stores them as they stand after any
    // swap or sort. make instead takes explicit fields and clears both codes.
    auto keep = [&](int k) {
        c.kind = k;
        c.x1 = a;
        c.x2 = b;
        c.x3 = cc;
        c.x4 = d;
        c.code1 = code1;
        c.code2 = code2;
        return c;
    };
    auto make = [&](int k, int x1, int x2, int x3, int x4) {
        c.kind = k;
        c.x1 = x1;
        c.x2 = x2;
        c.x3 = x3;
        c.x4 = x4;
        c.code1 = 0;
        c.code2 = 0;
        return c;
    };
    auto swapEntries = [&]() {
        std::swap(a, cc);
        std::swap(b, d);
        std::swap(code1, code2);
    };
    // The four positions in descending order (absent, -1, last).
    int s[4] = {a, cc, b, d};
    SortDescending(s, 4);
    auto sorted = [&]() {
        a = s[0];
        cc = s[1];
        b = s[2];
        d = s[3];
    };
    auto smallerFirst = [](int l, int r) { return std::pair<int, int>(std::min(l, r), std::max(l, r)); };
    switch (kind) {
        case 0:  // AAA: y = a + b + c + d
            // A field that occurs twice goes first as the doubled one: positions 7, 3, 7, 5 sort
            // to 7, 7, 5, 3 and give kind 27 with x1 = 7, x2 = 3 and x3 = 5. The last comparison
            // needs its sign test because two absent fields are both -1.
            if (s[0] == s[1]) return s[2] >= 0 ? make(27, s[0], s[3], s[2], -1) : c;
            if (s[0] == s[3]) return make(27, s[0], s[2], s[1], -1);
            if (s[1] == s[2]) return make(27, s[1], s[3], s[0], -1);
            if (s[2] == s[3] && s[2] >= 0) return make(27, s[2], s[1], s[0], -1);
            sorted();
            code1 = code2 = 0;
            return keep(0);
        case 2:  // AAM: the product first
            swapEntries();
            return keep(1);
        case 3:  // MAM: y = a * b + c * d
            // A shared factor is taken out: a * b + a * d becomes a * (b + d), a product of kind
            // 10. Without one, the product with the larger first field goes first.
            if (a == cc) {
                auto [l, h] = smallerFirst(b, d);
                return make(10, a, -1, l, h);
            }
            if (a == d) return make(10, a, -1, cc, b);
            if (b == cc) return make(10, b, -1, a, d);
            if (b == d) {
                auto [l, h] = smallerFirst(a, cc);
                return make(10, b, -1, l, h);
            }
            if (cc > a) swapEntries();
            return keep(3);
        case 5:  // SAS: y = a + b - (c + d)
            // When y is among the subtracted fields the equation is solved for it: y = a + b - y
            // becomes 2y = a + b (kind 20), and y = a + b - (y + d) becomes 2y = a + b - d (kind
            // 21).
            if (y == cc && d < 0) return make(20, a, -1, b, -1);
            if (y == cc) return make(21, a, d, b, -1);
            if (y == d && b >= 0) return make(21, a, cc, b, -1);
            if (y == d) return make(31, a, -1, cc, -1);
            if (d < 0 && b >= 0 && cc >= 0) {
                // The relation y + c = a + b can be found with each of its four fields as the
                // target. It is kept just for the lowest position, so it does not yield four laws.
                if (y < a && y < b && y < cc) return keep(5);
                return c;
            }
            return keep(5);
        case 6:  // MSS: y = a * b - (c + d)
            // As in the sums above, y moves to the left side: y = a * b - (y + d) gives 2y = a * b
            // - d.
            if (y == cc && d < 0) return make(22, a, -1, b, -1);
            if (y == cc) return make(23, a, b, d, -1);
            if (y == d) return make(23, a, b, cc, -1);
            return keep(6);
        case 8:  // MSM: y = a * b - c * d
            // A shared factor is taken out again, as a * (b - d). If y itself is a factor of the
            // second product, y = a * b - y * d turns into y = a * b / (1 + d), kind 25.
            if (a == cc) return make(24, a, -1, b, d);
            if (a == d) return make(24, a, -1, b, cc);
            if (b == cc) return make(24, b, -1, a, d);
            if (b == d) return make(24, b, -1, a, cc);
            if (y == cc) return make(25, a, b, d, -1);
            if (y == d) return make(25, a, b, cc, -1);
            return keep(8);
        case 10:  // AMA: y = (a + b) * (c + d)
            // The order is fixed in three cases: a one-field entry goes before a two-field one, of
            // two one-field entries the larger position goes first, and of two two-field entries
            // the one with the smaller first field does.
            if ((d < 0 && b >= 0) || (b < 0 && d < 0 && cc > a) || (b >= 0 && d >= 0 && a > cc))
                swapEntries();
            return keep(10);
        case 12:  // AMM: the product first, then as MMA
            // After the swap the product is first, so the rest is the same as for kind 11.
            swapEntries();
            [[fallthrough]];
        case 11:  // MMA: y = a * b * (c + d)
            if (d >= 0) return keep(11);
            if (code2 == QrRelationValue) {
                // a * b * c: the three positions sorted.
                int t[3] = {a, b, cc};
                SortDescending(t, 3);
                // A repeated factor becomes a square: positions 4, 2, 4 sort to 4, 4, 2 and give
                // kind 28 with x1 = 4 and x3 = 2.
                if (t[0] == t[1]) return make(28, t[0], -1, t[2], -1);
                if (t[1] == t[2]) return make(28, t[1], -1, t[0], -1);
                a = t[0];
                cc = t[1];
                b = t[2];
                d = -1;
                return keep(11);
            }
            if (!TransformPlausible(b, second, first)) {
                CQrCombination r = make(10, std::max(a, cc), -1, std::min(a, cc), -1);
                r.code1 = 0;
                r.code2 = 0;
                return r;
            }
            return keep(11);
        case 13:  // MMM: y = a * b * c * d
            // As for kind 0, equal neighbours in the sorted positions show a repeated field, here
            // squared instead of doubled. Both entries are products with two fields, so no test
            // for absent ones is needed.
            if (s[0] == s[1]) return make(29, s[0], s[3], s[2], -1);
            if (s[0] == s[3]) return make(29, s[0], s[2], s[1], -1);
            if (s[1] == s[2]) return make(29, s[1], s[3], s[0], -1);
            if (s[2] == s[3]) return make(29, s[2], s[1], s[0], -1);
            sorted();
            code1 = code2 = 0;
            return keep(13);
        case 16:  // MDA: y = a * b / (c + d)
            // y = a * b / y means y * y = a * b, which is kind 30.
            if (d < 0 && y == cc) return make(30, a, -1, b, -1);
            return keep(16);
        case 18:  // MDM: y = a * b / (c * d)
            // With y among the divisors, y = a * b / (y * d) becomes y * y = a * b / d, kind 26.
            if (y == cc) return make(26, a, b, d, -1);
            if (y == d) return make(26, a, b, cc, -1);
            return keep(18);
        default:
            // Of the kinds the scans offer, 1, 7, 15 and 17 end up here and keep their fields and
            // codes as found.
            return keep(kind);
    }
}
