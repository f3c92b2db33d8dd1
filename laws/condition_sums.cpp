#include "laws/condition_sums.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>

#include "common/message_sink.h"
#include "common/numtext.h"
#include "laws/formula_search.h"
#include "laws/law_container.h"
#include "laws/two_field_laws.h"
#include "model/condition_context.h"
#include "model/field.h"
#include "model/field_quantity.h"

namespace {

constexpr double kZero = 1e-7;

// Loops over the new laws of a batch ask for a cancel once per this many laws.
constexpr int kCancelPollLaws = 2048;

bool IsZero(double v) {
    return std::fabs(v) <= kZero;
}

// The numeric field at a field-list position (laws keep their fields as non-const pointers).
CQrQuantityField* AsQuantity(CQrField* field) {
    return dynamic_cast<CQrQuantityField*>(field);
}

// The smallest value of the first interval holding records and the largest of the last one; false when
// no interval holds records.
bool ValueSpan(const CQrQuantityField* field, double& low, double& high) {
    if (field == nullptr || field->GetIntervals() == nullptr) return false;
    const CQuantityIntervals& table = *field->GetIntervals();
    int first = -1;
    int last = -1;
    for (int i = 0; i < table.GetCount(); ++i) {
        if (table.GetInterval(i).count == 0) continue;
        if (first < 0) first = i;
        last = i;
    }
    if (first < 0) return false;
    low = table.GetInterval(first).smallest;
    high = table.GetInterval(last).largest;
    return true;
}

double Determinant3(const double m[9]) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

}  // namespace

void SolveLinearSystem3(double block[12]) {
    const double det = Determinant3(block);
    if (IsZero(det)) {
        block[0] = block[1] = block[2] = 0;
        return;
    }
    double solution[3];
    for (int column = 0; column < 3; ++column) {
        double m[9];
        for (int row = 0; row < 3; ++row) {
            for (int k = 0; k < 3; ++k) m[row * 3 + k] = k == column ? block[9 + row] : block[row * 3 + k];
        }
        solution[column] = Determinant3(m) / det;
    }
    for (int i = 0; i < 3; ++i) block[i] = solution[i];
}

int QrConditionValueIndex(const CQrField& field, const CQrRecordContext& record) {
    const int position = field.GetStorePosition();
    if (position < 0) return -1;
    if ((field.GetKind() & 1) != 0) {
        const int code = record.ValueCode(position);
        if (code == 0 && field.GetEmptyAsValue() == 0) return -1;
        if (code >= 16000) return -1;
        return code;
    }
    const uint16_t code = record.IntervalCode(position);
    return code == kQrMissingCode ? -1 : code;
}

// ---- CQrCondQnTable
// -----------------------------------------------------------------------------------------

CQrCondQnTable::CQrCondQnTable(int numericCount, uint32_t recordCount)
    : m_nNumeric(numericCount), m_nRecordCount(recordCount) {}

bool CQrCondQnTable::AllocateTables() {
    const size_t n = static_cast<size_t>(m_nNumeric);
    try {
        static_assert(std::is_trivially_copyable_v<Cell>);
        m_arrCells.Allocate(n * n);
        m_arrCounts.Allocate(n * n);
        m_pSample = std::make_unique<CQrBuildTable>(m_nNumeric, m_nRecordCount);
        if (m_pSample->storageFailed != 0) throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        FreeTables();
        return false;
    }
    return true;
}

void CQrCondQnTable::FreeTables() {
    m_arrCells.Free();
    m_arrCounts.Free();
    m_pSample.reset();
}

CQrFitColumns CQrFitColumns::Of(CQrConditionFitHost& host, int conditionField) {
    CQrFitColumns plan;
    const CQrConditionContext& context = host.GetContext();
    // Whether two used columns of different groups (or one of no group) are there.
    int summed = 0;
    int firstGroup = -1;
    for (int f = 0; f < context.GetFieldCount(); ++f) {
        const int p = host.GetNumericPosition(f);
        if (p < 0 || p >= host.GetNumericCount()) continue;
        const CQrField* field = context.GetFieldAt(f);
        const bool used = host.IsFieldUsed(f) != 0;
        const int group = host.GetPairGroup(conditionField, f);
        plan.columns.push_back({p, used, field != nullptr && field->GetEmptyAsValue() != 0, group});
        if (!used || group == kQrAllPairsLeftOut) continue;
        if (summed == 0) firstGroup = group;
        ++summed;
        if (summed >= 2 && (group < 0 || firstGroup < 0 || group != firstGroup)) plan.anyPair = true;
    }
    return plan;
}

bool CQrCondQnTable::AddRecord(const CQrRecordContext& record, CQrConditionFitHost& host,
                               const CQrFitColumns& columns) {
    thread_local RecordWork work;
    return AddRecordRows(record, host, columns, 0, m_nNumeric, work);
}

bool CQrCondQnTable::AddRecordRows(const CQrRecordContext& record, CQrConditionFitHost& host,
                                   const CQrFitColumns& columns, int firstRow, int endRow, RecordWork& work) {
    // The part of the first rows also takes the record into the sample, which needs every x field's code.
    const bool takesSample = firstRow == 0;
    if (takesSample) work.codes.assign(static_cast<size_t>(m_nNumeric), 0);
    // The cancel is asked once per block of records a thread adds.
    if ((++work.records & 255u) == 0 && !host.IsNotCancelled()) return false;
    // The numeric positions whose value counts as x (empty counts, or a value that is neither 0 nor
    // missing) and those whose value counts as y (empty counts, or not 0).
    work.xFields.clear();
    work.yFields.clear();
    work.xGroups.clear();
    work.yGroups.clear();
    int xCount = 0;
    for (const CQrFitColumns::Column& column : columns.columns) {
        const int p = column.position;
        if (p >= m_nNumeric) continue;
        if (!column.used) {
            if (takesSample) work.codes[static_cast<size_t>(p)] = kQrSampleColumnOff;
            continue;
        }
        // A field none of whose pairs is fitted still counts towards the sample row's score.
        const bool summed = column.group != kQrAllPairsLeftOut;
        const double x = record.Number(p);
        if (summed && (column.emptyCounts || !IsZero(x))) {
            work.yFields.push_back(p);
            work.yGroups.push_back(column.group);
        }
        if (column.emptyCounts || (!IsZero(x) && record.IntervalCode(p) != kQrMissingCode)) {
            ++xCount;
            if (takesSample)
                work.codes[static_cast<size_t>(p)] =
                    IsZero(x - 1) ? kQrSampleValue : static_cast<uint8_t>(kQrSampleValue | kQrSampleNotOne);
            if (summed && p >= firstRow && p < endRow) {
                work.xFields.push_back(p);
                work.xGroups.push_back(column.group);
            }
        }
    }
    // Per y field the terms that do not depend on x, so that a cell update is additions and products only;
    // a y within 1e-7 of 0 adds nothing to the two quotient sums.
    work.yTerms.clear();
    if (!work.xFields.empty())
        for (size_t k = 0; k < work.yFields.size(); ++k) {
            const int b = work.yFields[k];
            const double y = record.Number(b);
            const double inverse = IsZero(y) ? 0 : 1 / y;
            work.yTerms.push_back({b, work.yGroups[k], y, y * y, inverse, inverse * inverse});
        }
    for (size_t k = 0; k < work.xFields.size(); ++k) {
        const int a = work.xFields[k];
        // The pairs of x with the fields of its own group are not fitted: their sums are not added.
        const int group = work.xGroups[k];
        const double x = record.Number(a);
        const double xx = x * x;
        const double xxx = xx * x;
        const double xxxx = xx * xx;
        Cell& diagonal = m_arrCells[Index(a, a)];
        diagonal.sumX += x;
        diagonal.sumXX += xx;
        ++m_arrCounts[Index(a, a)];
        Cell* row = &m_arrCells[Index(a, 0)];
        uint32_t* counts = &m_arrCounts[Index(a, 0)];
        for (const YTerms& t : work.yTerms) {
            if (t.position == a || (group >= 0 && t.group == group)) continue;
            Cell& cell = row[t.position];
            cell.sumX += x;
            cell.sumY += t.y;
            cell.sumXY += x * t.y;
            cell.sumXX += xx;
            cell.sumYY += t.yy;
            cell.sumXXX += xxx;
            cell.sumXXXX += xxxx;
            cell.sumYXX += t.y * xx;
            cell.sumXdivY += x * t.inverse;
            cell.sumInvYY += t.inverseSquare;
            ++counts[t.position];
        }
    }
    if (takesSample) m_pSample->AddRow(record.numbers, xCount, work.codes.data());
    return true;
}

void CQrCondQnTable::ScreenFields(CQrConditionFitHost& host) {
    const int fields = host.GetContext().GetFieldCount();
    m_arrMarks.assign(static_cast<size_t>(fields), 0);
    for (int f = 0; f < fields; ++f)
        m_arrMarks[static_cast<size_t>(f)] = static_cast<uint8_t>(host.IsFieldUsed(f));
    const CQrBuildTable& sample = *m_pSample;
    const int rows = sample.GetRowCount();
    for (int f = 0; f < fields; ++f) {
        if (m_arrMarks[static_cast<size_t>(f)] != 1) continue;
        const int p = host.GetNumericPosition(f);
        if (p < 0 || p >= m_nNumeric) continue;
        double s = 0;
        double q = 0;
        for (int r = 0; r < rows; ++r) {
            const double v = sample.Value(r, p);
            s += v;
            q += v * v;
        }
        double mean = 0;
        double deviation = 0;
        if (rows > 1) {
            mean = s / rows;
            const double variance = (q - s * s / rows) / (rows - 1);
            deviation = variance > 0 ? std::sqrt(variance) : 0;
        } else if (rows == 1) {
            mean = s;
        }
        const bool flat = mean != 0 && deviation / mean > -0.01 && deviation / mean < 0.01;
        if (flat || (IsZero(mean) && IsZero(deviation))) m_arrMarks[static_cast<size_t>(f)] = 0;
    }
}

bool CQrCondQnTable::FindCorrelations(CQrConditionFitHost& host, int conditionField) {
    const CQrConditionContext& context = host.GetContext();
    const int fields = static_cast<int>(m_arrMarks.size());
    const double minCases = context.Thresholds().minCases;
    for (int i = 0; i < fields; ++i) {
        const int a = m_arrMarks[static_cast<size_t>(i)] != 0 ? host.GetNumericPosition(i) : -1;
        if (a < 0 || a >= m_nNumeric) continue;
        if (!host.IsNotCancelled()) return false;
        if (const uint32_t count = m_arrCounts[Index(a, a)]; count != 0) {
            m_arrCells[Index(a, a)].sumX /= count;
            m_arrCells[Index(a, a)].sumY /= count;
        }
        for (int j = 0; j < fields; ++j) {
            const int b = j != i && m_arrMarks[static_cast<size_t>(j)] != 0 ? host.GetNumericPosition(j) : -1;
            if (b < 0 || b >= m_nNumeric || host.IsPairLeftOut(conditionField, i, j)) continue;
            Cell& cell = m_arrCells[Index(a, b)];
            const double c = m_arrCounts[Index(a, b)];
            double coefficient = 0;
            if (c != 0) {
                cell.sumX /= c;
                cell.sumY /= c;
                if (c < minCases) continue;
                const double sxx = cell.sumXX - c * cell.sumX * cell.sumX;
                const double syy = cell.sumYY - cell.sumY * c * cell.sumY;
                const double root = std::sqrt(std::fabs(sxx * syy));
                coefficient = IsZero(root) ? 0 : (cell.sumXY - cell.sumX * c * cell.sumY) / root;
            }
            if (i < j) AddCorrelation(i, j, std::fabs(coefficient), host);
        }
    }
    return true;
}

void CQrCondQnTable::AddCorrelation(int i, int j, double coefficient, const CQrConditionFitHost& host) {
    if (coefficient - (host.GetAccuracyLevel() - host.GetTolerance()) > kZero)
        m_arrCorrelations.push_back({i, j, coefficient});
}

bool CQrCondQnTable::FitLinear(CQrConditionFitHost& host, int conditionField, int conditionValue) {
    const CQrConditionContext& context = host.GetContext();
    for (const CQrConditionCorrelation& pair : m_arrCorrelations) {
        if (!host.IsNotCancelled()) return false;
        const int a = host.GetNumericPosition(pair.firstField);
        const int b = host.GetNumericPosition(pair.secondField);
        const Cell& cell = m_arrCells[Index(a, b)];
        const double c = m_arrCounts[Index(a, b)];
        const double meanX = cell.sumX;
        const double meanY = cell.sumY;
        const double d = cell.sumXX - c * meanX * meanX;
        if (std::fabs(d) <= kZero) continue;
        const double slope = (cell.sumXY - c * meanY * meanX) / d;
        const double intercept = (meanY * cell.sumXX - meanX * cell.sumXY) / d;
        CQrQuantityField* x = AsQuantity(context.GetFieldAt(pair.firstField));
        CQrQuantityField* y = AsQuantity(context.GetFieldAt(pair.secondField));
        if (x == nullptr || y == nullptr || (x->GetThenUse() == 0 && y->GetThenUse() == 0)) continue;
        const int digits = host.GetCoefficientDigits();
        auto law = std::make_unique<CQrLinearLaw>(x, y, QrRoundCoefficient(slope, digits),
                                                  QrRoundCoefficient(intercept, digits));
        law->constantComparison.reference = meanY;
        if (host.AddFittedLaw(std::move(law), conditionField, conditionValue) == 0) return false;
    }
    return true;
}

bool CQrCondQnTable::FitCurves(CQrConditionFitHost& host, int conditionField, int conditionValue, int firstField,
                               int endField) {
    const int fields = static_cast<int>(m_arrMarks.size());
    for (int i = std::max(firstField, 0); i < std::min(endField, fields); ++i) {
        const int a = m_arrMarks[static_cast<size_t>(i)] != 0 ? host.GetNumericPosition(i) : -1;
        if (a < 0 || a >= m_nNumeric) continue;
        if (!host.IsNotCancelled()) return false;
        for (int j = 0; j < fields; ++j) {
            const int b = j != i && m_arrMarks[static_cast<size_t>(j)] != 0 ? host.GetNumericPosition(j) : -1;
            if (b < 0 || b >= m_nNumeric || host.IsPairLeftOut(conditionField, i, j)) continue;
            if (!FitParabola(host, i, j, conditionField, conditionValue)) return false;
            if (!FitHyperbola(host, i, j, conditionField, conditionValue)) return false;
        }
    }
    return true;
}

double CQrCondQnTable::CheckParabolaSample(const double c[3], int a, int b, bool yEmptyAsValue,
                                           uint32_t& rows) const {
    double sum = 0;
    rows = 0;
    for (int r = 0; r < m_pSample->GetRowCount(); ++r) {
        const double x = m_pSample->Value(r, a);
        const double y = m_pSample->Value(r, b);
        if (IsZero(x) || !(yEmptyAsValue || !IsZero(y))) continue;
        // A y of 0 (counted as a value) cannot give a relative deviation.
        if (IsZero(y)) continue;
        sum += std::fabs(y - (c[0] + x * (c[1] + c[2] * x))) / std::fabs(y);
        ++rows;
    }
    return sum;
}

bool CQrCondQnTable::FitParabola(CQrConditionFitHost& host, int i, int j, int conditionField,
                                 int conditionValue) {
    const int a = host.GetNumericPosition(i);
    const int b = host.GetNumericPosition(j);
    const Cell& cell = m_arrCells[Index(a, b)];
    const double c = m_arrCounts[Index(a, b)];
    double block[12] = {c,          c * cell.sumX, cell.sumXX,   c * cell.sumX, cell.sumXX, cell.sumXXX,
                        cell.sumXX, cell.sumXXX,   cell.sumXXXX, c * cell.sumY, cell.sumXY, cell.sumYXX};
    SolveLinearSystem3(block);
    if (std::fabs(block[2]) < 0.01) return true;

    const CQrConditionContext& context = host.GetContext();
    CQrQuantityField* x = AsQuantity(context.GetFieldAt(i));
    CQrQuantityField* y = AsQuantity(context.GetFieldAt(j));
    if (x == nullptr || y == nullptr) return true;
    uint32_t rows = 0;
    const double sum = CheckParabolaSample(block, a, b, y->GetEmptyAsValue() != 0, rows);
    if (!host.IsGoodSampleFit(rows, static_cast<uint32_t>(c), sum)) return true;
    if (y->GetThenUse() == 0) return true;

    auto law = std::make_unique<CQrParabolaLaw>(x, y, block[1], block[0],
                                                QrRoundCoefficient(block[2], host.GetCoefficientDigits()));
    law->formKind = 0;
    law->constantComparison.reference = cell.sumY;
    if (law->valid != 0) {
        // A parabola that stays within the tolerance of its lowest value over the whole range of x and y
        // says nothing a constant would not.
        double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
        if (!ValueSpan(x, xmin, xmax) || !ValueSpan(y, ymin, ymax)) {
            law->valid = 0;
        } else {
            double pmin = std::min(law->EvaluateAt(xmin), law->EvaluateAt(xmax));
            double pmax = std::max(law->EvaluateAt(xmin), law->EvaluateAt(xmax));
            const double vertex = -law->slope / (2 * law->square);
            if (vertex > xmin && vertex < xmax) {
                const double top = law->EvaluateAt(vertex);
                pmin = std::min(pmin, top);
                pmax = std::max(pmax, top);
            }
            const double t = host.GetTolerance();
            const double d = std::min(std::fabs(pmin * t), std::fabs(pmax * t));
            if (ymin >= pmin - d && ymax <= pmin + d && pmax <= pmin + d) law->valid = 0;
        }
    }
    return host.AddFittedLaw(std::move(law), conditionField, conditionValue) != 0;
}

bool CQrCondQnTable::CheckHyperbolaSample(double k, int a, int b, uint32_t& rows, double& sum) const {
    rows = 0;
    sum = 0;
    for (int r = 0; r < m_pSample->GetRowCount(); ++r) {
        const double x = m_pSample->Value(r, a);
        if (IsZero(x)) continue;
        const double y = m_pSample->Value(r, b);
        if (IsZero(y)) return false;
        sum += std::fabs(x - k / y) / std::fabs(x);
        ++rows;
    }
    return true;
}

bool CQrCondQnTable::FitHyperbola(CQrConditionFitHost& host, int i, int j, int conditionField,
                                  int conditionValue) {
    const int a = host.GetNumericPosition(i);
    const int b = host.GetNumericPosition(j);
    const Cell& cell = m_arrCells[Index(a, b)];
    if (std::fabs(cell.sumInvYY) <= kZero) return true;
    const double k = cell.sumXdivY / cell.sumInvYY;
    if (std::fabs(k) < 0.1) return true;
    uint32_t rows = 0;
    double sum = 0;
    if (!CheckHyperbolaSample(k, a, b, rows, sum)) return true;
    if (!host.IsGoodSampleFit(rows, m_arrCounts[Index(a, b)], sum)) return true;
    const CQrConditionContext& context = host.GetContext();
    CQrQuantityField* x = AsQuantity(context.GetFieldAt(i));
    CQrQuantityField* y = AsQuantity(context.GetFieldAt(j));
    if (x == nullptr || y == nullptr || (x->GetThenUse() == 0 && y->GetThenUse() == 0)) return true;
    // y = factor / x is the same curve as the fitted x = k / y.
    auto law = std::make_unique<CQrHyperbLaw>(y, x, QrRoundCoefficient(k, host.GetCoefficientDigits()));
    law->constantComparison.reference = cell.sumY;
    return host.AddFittedLaw(std::move(law), conditionField, conditionValue) != 0;
}

int CQrConditionFitHost::AddFittedLawOf(CQrFittedLaw& fitted) {
    const CQrQuantityLaw* law = fitted.law.get();
    if (law == nullptr) return AddFittedLaw(nullptr, -1, 0);
    const int field = law->conditionField, value = law->conditionValue;
    return AddFittedLaw(std::move(fitted.law), field, value);
}

// ---- CQrFieldsQnTables
// --------------------------------------------------------------------------------------

int CQrFieldsQnTables::GetConditionCount() const {
    int n = 0;
    for (const auto& set : m_arrSets) n += set->GetTableCount();
    return n;
}

int CQrFieldsQnTables::BuildConditionTables(CQrConditionFitHost& host) {
    m_arrSets.clear();
    m_nRowParts = 1;
    const CQrConditionContext& context = host.GetContext();
    const int fields = context.GetFieldCount();
    if (fieldCursor >= fields) return 1;
    const int n = host.GetNumericCount();
    const uint64_t cellsPerCondition = static_cast<uint64_t>(n) * static_cast<uint64_t>(n);
    uint64_t total = 0;
    bool haveCondition = false;
    // The batch's tables get their memory (zeroed, a table's cells as one block) on the workers, a table
    // each: a narrow table's many small tables would otherwise be zeroed one after the other.
    std::vector<CQrCondQnTable*> made;
    auto allocate = [&] {
        std::atomic<bool> failed{false};
        QrForEachOnWorkers(host.GetWorkerCount(), static_cast<int>(made.size()), [&](int i) {
            if (!made[static_cast<size_t>(i)]->AllocateTables()) failed.store(true);
        });
        SplitRows(n);
        return failed.load() ? 0 : 1;
    };
    if (static_cast<int>(m_fieldOrder.size()) != fields) OrderConditionFields(context);
    try {
        for (; fieldCursor < fields; ++fieldCursor) {
            const int f = m_fieldOrder[static_cast<size_t>(fieldCursor)];
            const CQrField* field = context.GetFieldAt(f);
            m_arrSets.push_back(std::make_unique<CQrFieldQnTables>(f, valueCursor));
            CQrFieldQnTables& set = *m_arrSets.back();
            if (field != nullptr && field->GetStorePosition() != -1) {
                set.columns = CQrFitColumns::Of(host, f);
                for (; valueCursor < field->GetConditionCount(); ++valueCursor) {
                    total += cellsPerCondition;
                    // A batch always takes its first condition, however many cells that needs.
                    if (haveCondition && total > kQrConditionBatchCells) return allocate();
                    auto table = std::make_unique<CQrCondQnTable>(n, context.GetRecordCount());
                    // A condition under which no pair of fields is fitted gets no tables: it fits no law
                    // and its records add nothing.
                    if (set.columns.anyPair) made.push_back(table.get());
                    set.Append(std::move(table));
                    haveCondition = true;
                    if (!host.IsNotCancelled()) return 0;
                }
                valueCursor = 0;
            }
            if (!host.IsNotCancelled()) return 0;
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return allocate();
}

void CQrFieldsQnTables::OrderConditionFields(const CQrConditionContext& context) {
    const int fields = context.GetFieldCount();
    m_fieldOrder.resize(static_cast<size_t>(fields));
    for (int f = 0; f < fields; ++f) m_fieldOrder[static_cast<size_t>(f)] = f;
    // Categorical fields first, then the intervals of numeric fields; fewer conditions first; then by name,
    // so that the order does not depend on where a field stands in the list.
    auto key = [&](int f) {
        const CQrField* field = context.GetFieldAt(f);
        if (field == nullptr) return std::make_tuple(2, 0, std::string());
        const int kind = (field->GetKind() & 1) != 0 ? 0 : 1;
        return std::make_tuple(kind, field->GetConditionCount(), field->GetName());
    };
    std::stable_sort(m_fieldOrder.begin(), m_fieldOrder.end(), [&](int a, int b) { return key(a) < key(b); });
}

std::string CQrFieldsQnTables::UnsearchedFields(const CQrConditionContext& context, int field) const {
    constexpr int kNamed = 8;
    const auto at = std::find(m_fieldOrder.begin(), m_fieldOrder.end(), field);
    std::string text = "conditions on ";
    int named = 0;
    int more = 0;
    for (auto it = at; it != m_fieldOrder.end(); ++it) {
        const CQrField* f = context.GetFieldAt(*it);
        if (f == nullptr || f->GetStorePosition() == -1 || f->GetConditionCount() == 0) continue;
        if (named == kNamed) {
            ++more;
            continue;
        }
        text += (named > 0 ? ", " : "") + f->GetName();
        ++named;
    }
    if (more > 0) text += " and " + QrFormatCount(static_cast<uint64_t>(more)) + " more fields";
    return text;
}

void CQrFieldsQnTables::SplitRows(int numeric) {
    const int sets = std::max(GetSetCount(), 1);
    m_nRowParts = std::clamp((kRecordParts + sets - 1) / sets, 1, std::max(numeric, 1));
}

int CQrFieldsQnTables::GetPartCount() const {
    return GetSetCount() * m_nRowParts;
}

int CQrFieldsQnTables::AddRecordParts(const CQrRecordContext& record, CQrConditionFitHost& host, int first,
                                      int end) {
    // The work arrays of this thread: parts of one table may be added on several threads at once.
    thread_local CQrCondQnTable::RecordWork work;
    const CQrConditionContext& context = host.GetContext();
    const int numeric = host.GetNumericCount();
    end = std::min(end, GetPartCount());
    for (int part = std::max(first, 0); part < end; ++part) {
        const int s = part / m_nRowParts;
        const int rows = part % m_nRowParts;
        const auto& set = m_arrSets[static_cast<size_t>(s)];
        const CQrField* field = context.GetFieldAt(set->GetField());
        if (field == nullptr || field->GetStorePosition() == -1) continue;
        const int index = QrConditionValueIndex(*field, record) - set->GetFirstValue();
        if (index < 0 || index >= set->GetTableCount()) continue;
        CQrCondQnTable& table = set->GetTable(index);
        const int firstRow = static_cast<int>(static_cast<int64_t>(numeric) * rows / m_nRowParts);
        const int endRow = static_cast<int>(static_cast<int64_t>(numeric) * (rows + 1) / m_nRowParts);
        if (table.HasTables() && !table.AddRecordRows(record, host, set->columns, firstRow, endRow, work))
            return 0;
    }
    return 1;
}

namespace {

// The host of the fits of one condition on a worker: answers every question as the container does but
// keeps the fitted laws in order instead of adding them, so that the conditions can be fitted at the same
// time and their laws added afterwards, condition by condition in the batch's order.
class CollectingHost final : public CQrConditionFitHost {
public:
    // `offered` counts the laws offered by all the hosts of one condition's fits (its rows may be fitted
    // by several hosts at once): the limit holds for the condition.
    CollectingHost(CQrConditionFitHost& host, std::vector<CQrFittedLaw>& laws, std::atomic<uint64_t>& offered)
        : m_host(host), m_laws(laws), m_offered(offered) {}

    const CQrConditionContext& GetContext() const override { return m_host.GetContext(); }
    bool IsNotCancelled() override { return m_host.IsNotCancelled(); }
    int GetNumericCount() const override { return m_host.GetNumericCount(); }
    int GetNumericPosition(int field) const override { return m_host.GetNumericPosition(field); }
    int IsFieldUsed(int field) const override { return m_host.IsFieldUsed(field); }
    int GetPairGroup(int conditionField, int field) const override {
        return m_host.GetPairGroup(conditionField, field);
    }
    int GetCoefficientDigits() const override { return m_host.GetCoefficientDigits(); }
    double GetAccuracyLevel() const override { return m_host.GetAccuracyLevel(); }
    double GetTolerance() const override { return m_host.GetTolerance(); }
    bool IsGoodSampleFit(uint32_t rows, uint32_t cases, double sum) const override {
        return m_host.IsGoodSampleFit(rows, cases, sum);
    }
    int AddFittedLaw(std::unique_ptr<CQrQuantityLaw> law, int conditionField, int conditionValue) override {
        if (!law) return 0;
        // One law past the limit stops the condition's fits.
        if (m_offered.fetch_add(1) >= m_limit) {
            m_overLimit = true;
            return 0;
        }
        law->SetCondition(conditionField, conditionValue);
        m_laws.push_back({std::move(law), false});
        return 1;
    }
    CQrLawContainer& GetLawContainer() override { return m_host.GetLawContainer(); }
    int GetWorkerCount() const override { return 1; }
    uint64_t GetConditionLawLimit() const override { return m_limit; }
    bool IsOverLimit() const { return m_overLimit; }

private:
    CQrConditionFitHost& m_host;
    std::vector<CQrFittedLaw>& m_laws;
    std::atomic<uint64_t>& m_offered;
    uint64_t m_limit = m_host.GetConditionLawLimit();
    bool m_overLimit = false;
};

}  // namespace

int CQrFieldsQnTables::FitConditionTables(CQrConditionFitHost& host) {
    const CQrConditionContext& context = host.GetContext();
    const bool linear = context.GetRuleKinds().linear;
    const bool curves = context.GetRuleKinds().parabola;
    // The conditions of the batch in order; each is fitted on its own (its sums, its sample, the
    // container's marks, none of the container's laws), so the workers share them out. The curves of a
    // condition are fitted in parts of its rows (the first field of a pair), so that a batch of few
    // conditions of many fields still keeps the workers busy; the parts' laws follow one another in row
    // order, as one fit of all rows gives them.
    struct Condition {
        CQrCondQnTable* table;
        int field;
        int value;
        std::vector<CQrFittedLaw> laws;
        std::vector<std::vector<CQrFittedLaw>> curveParts;
        std::atomic<uint64_t> offered{0};
        std::atomic<bool> failed{false};
        std::atomic<bool> overLimit{false};
        bool done = false;
    };
    std::vector<std::unique_ptr<Condition>> conditions;
    for (const auto& set : m_arrSets) {
        const CQrField* field = context.GetFieldAt(set->GetField());
        if (field == nullptr || field->GetStorePosition() == -1) continue;
        for (int k = 0; k < set->GetTableCount(); ++k) {
            conditions.push_back(std::make_unique<Condition>());
            Condition& c = *conditions.back();
            c.table = &set->GetTable(k);
            c.field = set->GetField();
            c.value = set->GetFirstValue() + k;
        }
    }
    const int count = static_cast<int>(conditions.size());
    const int workers = std::max(host.GetWorkerCount(), 1);
    const int rows = std::max(context.GetFieldCount(), 1);
    const int parts = curves && count > 0 ? std::clamp((2 * workers + count - 1) / count, 1, rows) : 1;
    auto stop = [&](Condition& c, CollectingHost& collecting) {
        if (collecting.IsOverLimit()) c.overLimit.store(true);
        c.failed.store(true);
    };
    // The correlations and lines of a condition.
    auto fitLines = [&](Condition& c) {
        CQrCondQnTable& table = *c.table;
        CollectingHost collecting(host, c.laws, c.offered);
        if (!host.IsNotCancelled() || !table.HasTables()) return;
        table.ScreenFields(collecting);
        if (!table.FindCorrelations(collecting, c.field) ||
            (linear && !table.FitLinear(collecting, c.field, c.value)))
            stop(c, collecting);
        c.curveParts.resize(static_cast<size_t>(parts));
    };
    // The curves of one part of a condition's rows.
    auto fitCurves = [&](Condition& c, int part) {
        CQrCondQnTable& table = *c.table;
        if (!curves || !host.IsNotCancelled() || !table.HasTables() || c.failed.load() ||
            c.curveParts.size() != static_cast<size_t>(parts))
            return;
        CollectingHost collecting(host, c.curveParts[static_cast<size_t>(part)], c.offered);
        const int first = static_cast<int>(static_cast<int64_t>(rows) * part / parts);
        const int end = static_cast<int>(static_cast<int64_t>(rows) * (part + 1) / parts);
        if (!table.FitCurves(collecting, c.field, c.value, first, end)) stop(c, collecting);
    };
    // A condition's laws in order, checked against the container's.
    auto finish = [&](Condition& c) {
        CQrCondQnTable& table = *c.table;
        if (c.overLimit.load()) {
            c.laws.clear();
            c.curveParts.clear();
            table.FreeTables();
            return;
        }
        if (!host.IsNotCancelled()) return;
        if (table.HasTables()) {
            // The parts are joined into a list sized once (growing it would hold two copies at a time).
            size_t total = c.laws.size();
            for (const std::vector<CQrFittedLaw>& part : c.curveParts) total += part.size();
            c.laws.reserve(total);
            for (std::vector<CQrFittedLaw>& part : c.curveParts) {
                for (CQrFittedLaw& law : part) c.laws.push_back(std::move(law));
                std::vector<CQrFittedLaw>().swap(part);
            }
            c.curveParts.clear();
            if (c.failed.load()) return;
            table.FreeTables();
            // The laws of other conditions cannot be the same as this condition's: its laws are checked
            // here, on the worker, instead of one by one as the container takes them.
            host.ScreenConditionLaws(c.laws);
        }
        c.done = true;
    };
    host.PrepareLawScreen();
    auto at = [&](int i) -> Condition& { return *conditions[static_cast<size_t>(i)]; };
    if (parts == 1) {
        // A condition's fits on one worker, start to end, while its sums are at hand.
        QrForEachOnWorkers(workers, count, [&](int i) {
            fitLines(at(i));
            fitCurves(at(i), 0);
            finish(at(i));
        });
    } else {
        QrForEachOnWorkers(workers, count, [&](int i) { fitLines(at(i)); });
        QrForEachOnWorkers(workers, count * parts, [&](int item) { fitCurves(at(item / parts), item % parts); });
        QrForEachOnWorkers(workers, count, [&](int i) { finish(at(i)); });
    }
    // The container takes the laws condition by condition, as fitting them one after the other did.
    // The search's budget is checked in the conditions' order, so the condition that ends it is the same
    // for every worker count.
    const uint64_t budget = host.GetConditionLawBudget();
    for (const std::unique_ptr<Condition>& condition : conditions) {
        Condition& c = *condition;
        const bool overLimit = c.overLimit.load();
        const bool overBudget = !overLimit && c.offered.load() > budget - std::min(offeredLaws, budget);
        if ((overLimit || overBudget) && host.IsNotCancelled()) {
            const CQrField* field = context.GetFieldAt(c.field);
            const std::string why =
                overLimit ? ": its records fit more than " + QrFormatCount(host.GetConditionLawLimit()) +
                                " formulas of two fields"
                          : ": together with the conditions searched before it, its records fit more than " +
                                QrFormatCount(budget) + " formulas of two fields";
            QrMessageBox("The search for formulas under conditions stopped at a condition on " +
                             (field ? field->GetName() : std::string("a field")) + why +
                             ", too many to test. Formulas under this and later "
                             "conditions are not searched (" + UnsearchedFields(context, c.field) +
                             "). Leave fields of a few small whole numbers out of "
                             "the analysis, or turn hyperbola formulas off, for a complete search.",
                         MB_OK | MB_ICONINFORMATION);
            fieldCursor = context.GetFieldCount();
            valueCursor = 0;
            break;
        }
        offeredLaws += c.offered.load();
        for (size_t k = 0; k < c.laws.size(); ++k) {
            if (k % kCancelPollLaws == kCancelPollLaws - 1 && !host.IsNotCancelled()) return 0;
            CQrFittedLaw& fitted = c.laws[k];
            if (fitted.screened) {
                if (fitted.law && host.AddScreenedLaw(fitted) == 0) return 0;
            } else if (host.AddFittedLawOf(fitted) == 0) {
                return 0;
            }
        }
        // The condition's list is freed once taken: the lists of a batch would otherwise stay until its
        // laws are counted.
        std::vector<CQrFittedLaw>().swap(c.laws);
        if (!c.done || !host.IsNotCancelled()) return 0;
    }
    CQrLawContainer& container = host.GetLawContainer();
    if (EndPassNewLaws(container, 1) == 0) return 0;
    return SimplifyNewLaws(container);
}

int CQrFieldsQnTables::TestNewLaws(const CQrRecordContext& record, CQrLawContainer& container) const {
    if (!container.IsNotCancelled()) return 0;
    for (int i = firstNewLaw; i < container.GetSize(); ++i)
        if (container.GetLaw(i)->TestRecord(record) == 0) return 0;
    return 1;
}

int CQrFieldsQnTables::EndPassNewLaws(CQrLawContainer& container, int phase) const {
    if (!container.IsNotCancelled()) return 0;
    for (int i = firstNewLaw; i < container.GetSize(); ++i) {
        if ((i - firstNewLaw) % kCancelPollLaws == kCancelPollLaws - 1 && !container.IsNotCancelled()) return 0;
        if (container.GetLaw(i)->EndPass(phase) == 0) return 0;
    }
    return 1;
}

namespace {

// What makes two two-field laws of one condition the same law: type, the pair of fields in either order and
// the condition.
using SameLawKey = std::tuple<uint16_t, int, int, int32_t, int32_t>;

SameLawKey SameLawKeyOf(const CQrQuantityLaw& law) {
    const int a = QrLawFieldColumn(law.resultField), b = QrLawFieldColumn(law.argumentField);
    return {law.GetType(), std::min(a, b), std::max(a, b), law.conditionField, law.conditionValue};
}

}  // namespace

int CQrFieldsQnTables::SimplifyNewLaws(CQrLawContainer& container) const {
    bool replaced = false;
    // A simpler form equal to a new law of its condition is not kept twice: a parabola whose square rounds
    // to 0 becomes the line already fitted to the same records. Laws of one condition are all new in one
    // batch.
    // The keys of the new laws (sorted only when a simpler law is first looked up: most batches have none)
    // and those of the simpler laws appended since.
    std::vector<SameLawKey> newKeys;
    bool sorted = false;
    std::set<SameLawKey> appended;
    auto keep = [&](const SameLawKey& key) {
        if (!sorted) {
            std::sort(newKeys.begin(), newKeys.end());
            sorted = true;
        }
        return !std::binary_search(newKeys.begin(), newKeys.end(), key) && appended.insert(key).second;
    };
    // A wide table's conditions may give millions of new laws: the cancel is asked every few thousand.
    auto cancelled = [&](int i) {
        return (i - firstNewLaw) % kCancelPollLaws == kCancelPollLaws - 1 && !container.IsNotCancelled();
    };
    newKeys.reserve(static_cast<size_t>(std::max(container.GetSize() - firstNewLaw, 0)));
    for (int i = firstNewLaw; i < container.GetSize(); ++i) {
        if (cancelled(i)) return 0;
        const auto* law = static_cast<const CQrQuantityLaw*>(container.GetLaw(i));
        if (law->valid != 0) newKeys.push_back(SameLawKeyOf(*law));
    }
    // A simpler law is appended and looked at in its turn (a parabola may become a line, then a constant).
    for (int i = firstNewLaw; i < container.GetSize(); ++i) {
        if (cancelled(i)) return 0;
        auto* law = static_cast<CQrQuantityLaw*>(container.GetLaw(i));
        std::unique_ptr<CQrGeneralLaw> simpler = law->Simplify();
        if (simpler == nullptr) continue;
        auto* quantity = static_cast<CQrQuantityLaw*>(simpler.release());
        std::unique_ptr<CQrLaw> simplerLaw(quantity);
        quantity->SetCondition(law->conditionField, law->conditionValue);
        quantity->constantComparison.reference = law->constantComparison.reference;
        law->valid = 0;
        replaced = true;
        if (quantity->valid != 0 && !keep(SameLawKeyOf(*quantity))) continue;
        if (container.AddLaw(std::move(simplerLaw)) <= 0) return 0;
    }
    if (replaced) container.RemoveInvalidLaws();
    return 1;
}

double CQrFieldsQnTables::GetResultPercent(const CQrConditionContext& context) const {
    const bool searching = context.GetRuleKinds().AnyFormula();
    const int fields = context.GetFieldCount();
    if (!searching || fieldCursor >= fields || fields == 0) return -1.0;
    return GetSetCount() * 100.0 / fields;
}

double CQrFieldsQnTables::GetCoveragePercent(const CQrConditionContext& context) const {
    const int fields = context.GetFieldCount();
    return fields == 0 ? 100.0 : fieldCursor * 100.0 / fields;
}
