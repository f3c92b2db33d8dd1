#include "laws/formula_container.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <new>
#include <tuple>
#include <utility>

#include "common/exceptions.h"
#include "common/message_sink.h"
#include "common/numtext.h"
#include "common/profile.h"
#include "common/run_settings.h"
#include "input/input_result.h"
#include "input/run_context.h"
#include "laws/multi_law.h"
#include "laws/two_field_laws.h"
#include "model/field_quantity.h"

QR_IMPLEMENT_DYNAMIC(CQrQuantityLawContainer, CQrLawContainer)

namespace {

constexpr double kBand = kQrSearchBand;

// The statistics block a field's search reads: over all records when empty values count as 0, else over
// the values.
const CQrStatistics& SearchStatistics(const CQrQuantityField& field) {
    return field.GetEmptyAsValue() ? field.StatisticsOfRecords() : field.StatisticsOfValues();
}

// Whether the law is a formula of the type given over the two fields (either way round).
bool IsPairFormula(const CQrQuantityLaw& law, uint16_t type, int result, int argument) {
    const int y = QrLawFieldColumn(law.resultField), x = QrLawFieldColumn(law.argumentField);
    return law.GetType() == type && ((y == result && x == argument) || (y == argument && x == result));
}

}  // namespace

// ---- the three-field search of one sample row, making the laws -----------------------------------------

// What the searches of one target found: the verified laws in the order met; a null entry where making a
// law failed (the search stopped there); `stopped` when the search was cancelled; `overLimit` when it
// stopped at its share of kQrRowCandidateLimit.
struct CQrTargetFound {
    std::vector<std::unique_ptr<CQrMultiLaw>> laws;
    bool stopped = false;
    bool overLimit = false;
};

class CQrQuantityLawContainer::RowSearch : public CQrCombinationSearch {
public:
    using Found = CQrTargetFound;

    RowSearch(CQrQuantityLawContainer& owner, std::vector<CQrSearchField> fields, bool percent)
        : CQrCombinationSearch(std::move(fields), percent), m_owner(owner) {}

    // The searches of target t of the row that `built` made.
    void SearchTarget(const CQrCombinationSearch& built, int t, Found& found) {
        UseRowOf(built);
        m_found = &found;
        if (!FitTargets(t, t + 1)) {
            if (LimitReached())
                found.overLimit = true;
            else if (found.laws.empty() || found.laws.back())
                found.stopped = true;
        }
        m_found = nullptr;
    }

protected:
    bool IsNotCancelled() override { return m_owner.IsNotCancelled(); }

    int CreateCandidateLaw(int kind, int yField, const CQrCombPair& p, const CQrCombPair& q) override {
        CQrQuantityLawContainer& c = m_owner;
        const CQrCombination found = Canonicalize(kind, yField, p, q);
        if (found.kind == kQrRejectedCombination) return 1;
        const int flags1 = found.FirstTermFlags(), flags2 = found.SecondTermFlags();
        // Nearly every candidate fails on the sample rows: those are passed over before the checks below
        // and the making of the law, which would refuse them too.
        if (c.RefutedOnSampleRows(found, found.LawType(), flags1, flags2)) return 1;
        CQrQuantityField* y = c.GetNumericField(found.y);
        if (!y || y->GetThenUse() == 0) return 1;
        int count = 1;
        for (int f : {found.x1, found.x2, found.x3, found.x4}) {
            if (f < 0) {
                ++count;
                continue;
            }
            const CQrField* field = c.context->GetFieldAt(f);
            if (!field || (field->GetIfUse() & CQrField::IfUseRules) == 0) return 1;
            if (c.IsFieldUsed(f) == 2) ++count;
        }
        if (count >= 5) return 1;
        auto fieldAt = [&](int f) { return f < 0 ? c.GetDummyField() : c.GetNumericField(f); };
        std::unique_ptr<CQrMultiLaw> law;
        try {
            law = CreateMultiLaw(found.LawType(), y, fieldAt(found.x1), fieldAt(found.x2), fieldAt(found.x3),
                                 fieldAt(found.x4), flags1, flags2);
        } catch (const std::bad_alloc&) {
            law.reset();
        }
        if (!law) {
            m_found->laws.push_back(nullptr);
            return 0;
        }
        const bool firstPair = (flags1 & TermSingle) == 0, secondPair = (flags2 & TermSingle) == 0;
        if (found.y == found.x1 || found.y == found.x3 || (firstPair && found.y == found.x2) ||
            (secondPair && found.y == found.x4))
            return 1;
        for (int f : {found.y, found.x1, found.x2, found.x3, found.x4}) {
            if (f < 0) continue;
            const CQrField* field = c.context->GetFieldAt(f);
            if (!field || !field->IsUsed()) return 1;
        }
        if (!c.VerifyOnSampleRows(*law)) return 1;
        m_found->laws.push_back(std::move(law));
        return 1;
    }

private:
    CQrQuantityLawContainer& m_owner;
    Found* m_found = nullptr;
};

// ---- construction --------------------------------------------------------------------------------------

CQrQuantityLawContainer::CQrQuantityLawContainer(CQrRunContext& run, int numeric)
    : CQrQuantityLawContainer(&run.Analysis(), &run, numeric) {}

CQrQuantityLawContainer::CQrQuantityLawContainer(CQrInputResult* analysisContext, int numeric)
    : CQrQuantityLawContainer(analysisContext, nullptr, numeric) {}

CQrQuantityLawContainer::CQrQuantityLawContainer(CQrInputResult* analysisContext, CQrRunContext* run,
                                                 int numeric)
    : CQrLawContainer(analysisContext), numericCount(numeric), m_run(run) {
    if (!m_run && context) {
        m_ownRun = std::make_unique<CQrRunContext>(*context, context->GetAnalysisSettings());
        m_run = m_ownRun.get();
    }
    const int fields = GetFieldCount();
    fieldPositions.assign(static_cast<size_t>(std::max(fields, 0)), -1);
    for (int i = 0; i < fields; ++i) {
        const CQrField* f = context->GetFieldAt(i);
        if (f && (f->GetKind() & 1) == 0 && f->GetStorePosition() >= 0 && f->GetStorePosition() < numeric)
            fieldPositions[static_cast<size_t>(i)] = f->GetStorePosition();
    }
    m_dummy =
        std::make_unique<CQrQuantityField>("Dummy", -2, QrOriginNumberOrDate, 0, CQrField::IfUseRules, 0, 1);
    try {
        buildTable = std::make_unique<CQrBuildTable>(numericCount, context ? context->GetRecordCount() : 0);
    } catch (const std::bad_alloc&) {
        buildTable.reset();
    }
    if (buildTable && buildTable->storageFailed == 0 && IsNotCancelled()) {
        if (m_run) coefficientDigits = m_run->Settings().coefficientDigits;
    } else {
        FreeWorkTables();
        searchOff = 1;
    }
}

CQrQuantityLawContainer::~CQrQuantityLawContainer() {
    FreeWorkTables();
}

// ---- small accessors -----------------------------------------------------------------------------------

int CQrQuantityLawContainer::GetFieldCount() const {
    return context ? context->GetFieldCount() : 0;
}

CQrQuantityField* CQrQuantityLawContainer::GetNumericField(int field) const {
    if (!context || field < 0) return nullptr;
    return dynamic_cast<CQrQuantityField*>(context->GetFieldAt(field));
}

CQrQuantityLaw* CQrQuantityLawContainer::GetFormulaLaw(int i) const {
    return static_cast<CQrQuantityLaw*>(GetLaw(i));
}

const CQrConditionContext& CQrQuantityLawContainer::GetContext() const {
    return *m_run;
}

int CQrQuantityLawContainer::GetNumericPosition(int field) const {
    return field >= 0 && static_cast<size_t>(field) < fieldPositions.size()
               ? fieldPositions[static_cast<size_t>(field)]
               : -1;
}

int CQrQuantityLawContainer::IsFieldUsed(int field) const {
    return field >= 0 && static_cast<size_t>(field) < fieldMarks.size()
               ? fieldMarks[static_cast<size_t>(field)]
               : 0;
}

int CQrQuantityLawContainer::GetWorkerCount() const {
    return static_cast<int>(QrWorkerCount());
}

double CQrQuantityLawContainer::GetAccuracyLevel() const {
    return m_run ? m_run->Settings().thresholds.accuracy : 0.95;
}

double CQrQuantityLawContainer::GetTolerance() const {
    return m_run ? m_run->Settings().thresholds.tolerance : 0.05;
}

bool CQrQuantityLawContainer::IsGoodSampleFit(uint32_t n, uint32_t m, double s) const {
    if (n < 5) return true;
    return s / n - std::log(static_cast<double>(m)) * (1 - GetAccuracyLevel()) /
                       std::log(static_cast<double>(n)) <=
           kBand;
}

std::vector<CQrSearchField> CQrQuantityLawContainer::SearchFields() const {
    const int n = GetFieldCount();
    std::vector<CQrSearchField> fields(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        CQrSearchField& s = fields[static_cast<size_t>(i)];
        const CQrField* field = context->GetFieldAt(i);
        if (!field) continue;
        s.mark = IsFieldUsed(i);
        s.ifUse = (field->GetIfUse() & CQrField::IfUseRules) != 0;
        s.thenUse = field->GetThenUse() != 0;
        s.used = field->IsUsed();
        if (const auto* q = dynamic_cast<const CQrQuantityField*>(field)) {
            s.position = GetNumericPosition(i);
            s.subtype = q->GetSubtype();
            s.tolerance = q->GetTolerance();
            const CQrStatistics& stats = SearchStatistics(*q);
            s.spread = std::fabs(stats.m_dMean) + stats.m_dDeviation;
        } else {
            s.mark = 0;
        }
    }
    return fields;
}

// ---- constant laws -------------------------------------------------------------------------------------

int CQrQuantityLawContainer::AddConstantLaw(CQrQuantityField& field, double value) {
    return AddLaw(std::make_unique<CQrConstantLaw>(&field, value));
}

int CQrQuantityLawContainer::FindConstantLaws() {
    const int n = GetFieldCount();
    fieldMarks.assign(static_cast<size_t>(std::max(n, 0)), 0);
    const uint32_t records = context ? context->GetRecordCount() : 0;
    for (int i = 0; i < n; ++i) {
        uint8_t& mark = fieldMarks[static_cast<size_t>(i)];
        CQrField* f = context->GetFieldAt(i);
        auto* field = dynamic_cast<CQrQuantityField*>(f);
        if (!f || !field || !CQrReadingTarget::TakesPart(*f) || CQrReadingTarget::IsExcluded(*f) ||
            (f->GetKind() & 1) != 0 || records == 0) {
            mark = 0;
            continue;
        }
        mark = 1;
        const CQrStatistics& stats = SearchStatistics(*field);
        const double m = stats.m_dMean, s = stats.m_dDeviation;
        if (m > 0.99 && m < 1.01 && s < 0.1) {
            mark = 0;
            AddConstantLaw(*field, 1);
        }
        if (m > -0.01 && m < 0.01 && s < 0.1) {
            mark = 0;
            AddConstantLaw(*field, 0);
        }
        if (field->IsDate()) mark = 0;
        if (mark != 1) continue;
        const CQuantityIntervals* intervals = field->GetIntervals();
        if (!intervals) continue;
        uint64_t total = 0;
        for (int k = 0; k < intervals->GetCount(); ++k)
            total += static_cast<uint32_t>(std::max(intervals->GetInterval(k).count, 0));
        const double accuracy = GetAccuracyLevel();
        uint64_t threshold = accuracy >= 1 - kBand
                                 ? total
                                 : static_cast<uint64_t>(static_cast<double>(total) * accuracy + 0.999999999);
        threshold = std::max<uint64_t>(threshold, m_run->Thresholds().minCases);
        for (int k = 0; k < intervals->GetCount(); ++k) {
            if (static_cast<uint64_t>(std::max(intervals->GetInterval(k).count, 0)) < threshold) continue;
            double low = 0, high = 0;
            field->GetIntervalRange(k, low, high);
            if (std::fabs(high - low) <= kBand) {
                mark = 2;
                AddConstantLaw(*field, low);
            }
            break;
        }
    }
    markedFieldCount = static_cast<int>(
        std::count_if(fieldMarks.begin(), fieldMarks.end(), [](uint8_t m) { return m != 0; }));
    return n;
}

void CQrQuantityLawContainer::MarkMostlyZeroFields() {
    if (!buildTable) return;
    const int rows = buildTable->GetRowCount();
    for (int i = 0; i < GetFieldCount(); ++i) {
        const int position = GetNumericPosition(i);
        if (IsFieldUsed(i) != 1 || position < 0) continue;
        int zeros = 0;
        for (int r = 0; r < rows; ++r) zeros += QrIsZeroValue(buildTable->Value(r, position));
        if (zeros > rows / 2) {
            fieldMarks[static_cast<size_t>(i)] = 2;
            if (CQrQuantityField* field = GetNumericField(i)) AddConstantLaw(*field, 0);
        }
    }
}

// ---- record passes -------------------------------------------------------------------------------------

int CQrQuantityLawContainer::AddSampleRecord(const CQrRecordContext& record) {
    if (!buildTable || numericCount <= 0 || !record.numbers) return 1;
    std::vector<uint8_t>& codes = m_sampleCodes;
    codes.assign(static_cast<size_t>(numericCount), kQrSampleColumnOff);
    int score = 0;
    for (int i = 0; i < GetFieldCount(); ++i) {
        const int position = GetNumericPosition(i);
        if (position < 0) continue;
        uint8_t& code = codes[static_cast<size_t>(position)];
        if (IsFieldUsed(i) == 0) continue;
        const CQrField* field = context->GetFieldAt(i);
        const double v = record.numbers[position];
        code = 0;
        const bool missing = record.intervalCodes && record.intervalCodes[position] == kQrMissingCode;
        if (field->GetEmptyAsValue() || (!QrIsZeroValue(v) && !missing)) code = kQrSampleValue;
        if (code && std::fabs(v - 1) > kBand) code |= kQrSampleNotOne;
        if (code & kQrSampleNotOne) ++score;
    }
    buildTable->coverageTarget = markedFieldCount;
    buildTable->AddRow(record.numbers, score, codes.data());
    return 1;
}

int CQrQuantityLawContainer::CountMergedFormulas(const CQrRecordContext& record, int first, int end) {
    for (int i = std::max(first, m_mergedFirst); i < std::min(end, GetSize()); ++i) {
        const auto k = static_cast<size_t>(i - m_mergedFirst);
        if (k >= m_merged.size()) {
            if (!GetLaw(i)->TestRecord(record)) return 0;
            continue;
        }
        MergedFormula& merged = m_merged[k];
        const QrFormulaVerdict verdict = QrTestFormulaRecord(*merged.law, record);
        if (verdict != QrFormulaVerdict::NotCounted) {
            // The record's counts by the other formulas whose condition holds on it, and the records such a
            // formula fits that the formula over all records misses.
            uint64_t held = 0;
            for (size_t o = 0; o < merged.others.size(); ++o) {
                const CQrQuantityLaw& other = *merged.others[o];
                if (!QrFormulaConditionHolds(other.conditionField, other.conditionValue, record)) continue;
                held |= uint64_t{1} << o;
                if (verdict != QrFormulaVerdict::Fits && QrTwoFieldLawFits(other, record))
                    ++merged.uncovered[o];
            }
            const auto count = [&](MergedTally& tally) {
                ++tally.cases;
                tally.reported += verdict == QrFormulaVerdict::Reported ? 1 : 0;
                tally.minor += verdict == QrFormulaVerdict::Minor ? 1 : 0;
            };
            if (!merged.others.empty()) count(merged.tallies[held]);
            const bool underCopy =
                std::any_of(merged.copies.begin(), merged.copies.end(), [&](const CQrQuantityLaw* copy) {
                    return QrFormulaConditionHolds(copy->conditionField, copy->conditionValue, record);
                });
            if (!underCopy) count(merged.beyondCopies[held]);
        }
        // The records the formula fits under a copy's condition but not under the first copy's are
        // counted for that copy.
        if (verdict != QrFormulaVerdict::Fits) continue;
        const CQrQuantityLaw& firstCopy = *merged.copies.front();
        if (QrFormulaConditionHolds(firstCopy.conditionField, firstCopy.conditionValue, record)) continue;
        for (size_t c = 1; c < merged.copies.size(); ++c) {
            const CQrQuantityLaw& copy = *merged.copies[c];
            if (QrFormulaConditionHolds(copy.conditionField, copy.conditionValue, record))
                ++merged.outside[c];
        }
    }
    return 1;
}

int CQrQuantityLawContainer::TestLawAt(int i, const CQrRecordContext& record) {
    const auto at = static_cast<size_t>(i);
    const int near = at < m_nearRefitOf.size() ? m_nearRefitOf[at] : -1;
    if (near < 0) return GetLaw(i)->TestRecord(record);
    NearRefit& refit = m_nearRefits[static_cast<size_t>(near)];
    double x = 0, y = 0;
    if (QrTestFormulaRecord(*refit.law, record, true) == QrFormulaVerdict::Fits &&
        QrReadFormulaValue(refit.law->argumentField, record, x) &&
        QrReadFormulaValue(refit.law->resultField, record, y))
        refit.sums.Add(x, y);
    return 1;
}

int CQrQuantityLawContainer::TestLaws(const CQrRecordContext& record, int first) {
    for (int i = std::max(first, 0); i < GetSize(); ++i)
        if (!TestLawAt(i, record)) return 0;
    return 1;
}

void CQrQuantityLawContainer::PlaceConditionRuns() {
    m_conditionRuns.clear();
    m_runsFirst = qnTables.firstNewLaw;
    m_runsEnd = GetSize();
    m_runsLayout = GetLayout();
    for (int i = std::max(m_runsFirst, 0); i < m_runsEnd; ++i) {
        const CQrQuantityLaw& law = *GetFormulaLaw(i);
        if (!m_conditionRuns.empty() && m_conditionRuns.back().field == law.conditionField &&
            m_conditionRuns.back().value == law.conditionValue) {
            m_conditionRuns.back().end = i + 1;
        } else {
            m_conditionRuns.push_back({i, i + 1, law.conditionField, law.conditionValue});
        }
    }
}

int CQrQuantityLawContainer::TestNewLaws(const CQrRecordContext& record, int first, int end) {
    if (m_mergeState == MergeState::Counting) return CountMergedFormulas(record, first, end);
    end = std::min(end, GetSize());
    const bool placed = stepNumber != 2 && m_runsLayout == GetLayout() && m_runsFirst == qnTables.firstNewLaw &&
                        m_runsEnd == GetSize() && first >= m_runsFirst;
    if (!placed) {
        for (int i = first; i < end; ++i)
            if (!TestLawAt(i, record)) return 0;
        return 1;
    }
    // The record test of a formula law whose condition does not hold on the record changes nothing and
    // answers 1: a run of such laws is passed over whole.
    auto run = std::upper_bound(m_conditionRuns.begin(), m_conditionRuns.end(), first,
                                [](int i, const ConditionRun& r) { return i < r.end; });
    for (; run != m_conditionRuns.end() && run->begin < end; ++run) {
        if (!QrFormulaConditionHolds(run->field, run->value, record)) continue;
        for (int i = std::max(first, run->begin); i < std::min(end, run->end); ++i)
            if (!TestLawAt(i, record)) return 0;
    }
    return 1;
}

int CQrQuantityLawContainer::AddRecord(const CQrRecordContext& record) {
    if (m_recountPass) return RecountRefits(record, 0, static_cast<int>(m_nearRefits.size()));
    if (stepNumber == 1) return AddSampleRecord(record);
    if (stepNumber == 2) return TestLaws(record, 0);
    switch (qnTables.phase) {
        case 1:
            return searchContinues ? 1 : qnTables.AddRecord(record, *this);
        case 2:
            return TestNewLaws(record, std::max(qnTables.firstNewLaw, 0), GetSize());
        default:
            return 1;
    }
}

int CQrQuantityLawContainer::GetRecordPartCount() const {
    if (m_recountPass) return static_cast<int>(m_nearRefits.size());
    if (stepNumber == 1) return 0;
    if (stepNumber == 2) return GetSize();
    switch (qnTables.phase) {
        case 1:
            return searchContinues ? 0 : qnTables.GetPartCount();
        case 2:
            return std::max(GetSize() - qnTables.firstNewLaw, 0);
        default:
            return 0;
    }
}

bool CQrQuantityLawContainer::HasRecordWork() const {
    if (m_recountPass) return true;
    if (stepNumber == 1) return buildTable != nullptr && numericCount > 0;
    if (stepNumber == 2) return GetSize() > 0;
    switch (qnTables.phase) {
        case 1:
            return !searchContinues && qnTables.GetSetCount() > 0;
        case 2:
            return GetSize() > qnTables.firstNewLaw;
        default:
            return false;
    }
}

int CQrQuantityLawContainer::AddRecordParts(const CQrRecordContext& record, int first, int end) {
    auto testLaws = [&](int base) {
        for (int i = base + std::max(first, 0); i < std::min(base + end, GetSize()); ++i)
            if (!TestLawAt(i, record)) return 0;
        return 1;
    };
    // Part k of the recount pass is the recount of refitted law k.
    if (m_recountPass) return RecountRefits(record, first, end);
    if (stepNumber == 1) return AddRecord(record);
    if (stepNumber == 2) return testLaws(0);
    switch (qnTables.phase) {
        case 1:
            return searchContinues ? 1 : qnTables.AddRecordParts(record, *this, first, end);
        case 2: {
            const int base = qnTables.firstNewLaw;
            return TestNewLaws(record, base + std::max(first, 0), base + end);
        }
        default:
            return 1;
    }
}

int CQrQuantityLawContainer::CheckRecord(const CQrRecordContext& record) {
    return TestLaws(record, 0);
}

// ---- steps ---------------------------------------------------------------------------------------------

int CQrQuantityLawContainer::SearchStep(int) {
    int result = 1;
    if (m_recountPass) {
        // The refitted laws have been counted again: the pruning of step 2 or of the batch follows. The
        // lists are freed, not only emptied: a batch's list of refits takes as much memory as the next
        // batch's fits.
        m_recountPass = false;
        FreeRefitLists();
        result = EndTestStep();
    } else if (stepNumber == 1) {
        result = SearchFormulas();
    } else if (stepNumber == 2) {
        result = EndTestStep();
    } else if (qnTables.phase == 1) {
        if (searchContinues) {
            result = SearchFormulas();
        } else {
            result = qnTables.FitConditionTables(*this);
        }
        qnTables.phase = 2;
        PlaceConditionRuns();
        if (result && !searchContinues) PlaceConditionRefits();
    } else if (qnTables.phase == 2) {
        result = EndTestStep();
    }
    if (result || IsNotCancelled()) ++stepNumber;
    return result;
}

int CQrQuantityLawContainer::EndTestStep() {
    if (!m_nearRefits.empty()) {
        std::vector<int>().swap(m_nearRefitOf);
        if (RefitNearLaws()) {
            m_recountPass = true;
            return IsNotCancelled() ? 1 : 0;
        }
    }
    FreeRefitLists();
    if (m_mergeState == MergeState::Counting) SettleMergedFormulas();
    const int pruned = PruneFormulaRules();
    if (pruned) m_verifiedLawCount = GetSize();
    if (qnTables.fieldCursor >= GetFieldCount()) {
        if (pruned && m_mergeState == MergeState::NotYet) {
            bool failed = false;
            if (StartMergedFormulas(failed)) return IsNotCancelled() ? 1 : 0;
            if (failed) return 0;
        }
        qnTables.phase = 3;
        return pruned;
    }
    qnTables.phase = 1;
    qnTables.firstNewLaw = GetSize();
    if (!pruned) return 0;
    if (searchContinues) return 1;
    if (qnTables.fieldCursor == 0 && qnTables.valueCursor == 0 && !ExcludeFieldsOfLaws()) return 0;
    return qnTables.BuildConditionTables(*this);
}

bool CQrQuantityLawContainer::StartMergedFormulas(bool& failed) {
    m_mergeState = MergeState::Done;
    if (!context) return false;
    // The conditional lines and hyperbolas by formula: type, result, argument, then the coefficients.
    struct Entry {
        uint16_t type;
        int result, argument;
        double a, b;
        int position;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < GetSize(); ++i) {
        CQrQuantityLaw* law = GetFormulaLaw(i);
        const uint16_t type = law->GetType();
        if (!law->valid || law->conditionField == -1 || (type != QrLawLinear && type != QrLawHyperb))
            continue;
        const bool line = type == QrLawLinear;
        const double a =
            line ? static_cast<CQrLinearLaw*>(law)->slope : static_cast<CQrHyperbLaw*>(law)->factor;
        const double b = line ? static_cast<CQrLinearLaw*>(law)->intercept : 0;
        entries.push_back(
            {type, QrLawFieldColumn(law->resultField), QrLawFieldColumn(law->argumentField), a, b, i});
    }
    auto key = [](const Entry& e) { return std::tie(e.type, e.result, e.argument, e.a, e.b); };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry& l, const Entry& r) { return key(l) < key(r); });
    // Every formula of two fields under a condition by its result field, for the other formulas of a
    // formula's fields.
    std::map<int, std::vector<int>> byResult;
    for (int i = 0; i < GetSize(); ++i) {
        const CQrQuantityLaw* law = GetFormulaLaw(i);
        const uint16_t type = law->GetType();
        if (law->valid && law->conditionField != -1 && type >= QrLawHyperb && type <= QrLawParabola)
            byResult[QrLawFieldColumn(law->resultField)].push_back(i);
    }
    m_merged.clear();
    std::vector<std::unique_ptr<CQrQuantityLaw>> laws;
    for (size_t first = 0; first < entries.size();) {
        size_t end = first + 1;
        CQrQuantityLaw* model = GetFormulaLaw(entries[first].position);
        while (end < entries.size() && model->IsSameFormula(*GetFormulaLaw(entries[end].position))) ++end;
        if (end - first >= 2) {
            MergedFormula merged{nullptr, {}, {}, {}, {}, {}, {}, {}};
            std::vector<int> positions;
            for (size_t k = first; k < end; ++k) positions.push_back(entries[k].position);
            std::sort(positions.begin(), positions.end());
            auto mostRecordsFirst = [](std::vector<CQrQuantityLaw*>& list) {
                std::stable_sort(list.begin(), list.end(),
                                 [](const CQrQuantityLaw* l, const CQrQuantityLaw* r) {
                                     return l->caseCount > r->caseCount;
                                 });
            };
            for (const int position : positions) merged.copies.push_back(GetFormulaLaw(position));
            mostRecordsFirst(merged.copies);
            merged.outside.assign(merged.copies.size(), 0);
            const Entry& e = entries[first];
            for (const int field : {e.result, e.argument})
                for (const int position : byResult[field])
                    if (!std::binary_search(positions.begin(), positions.end(), position))
                        merged.others.push_back(GetFormulaLaw(position));
            mostRecordsFirst(merged.others);
            constexpr size_t kTrackedOthers = 64;  // the bits of a tally's key
            if (merged.others.size() > kTrackedOthers) {
                // Of those left untracked only the lines or hyperbolas of the two fields go with the copies.
                for (auto it = merged.others.begin() + kTrackedOthers; it != merged.others.end(); ++it)
                    if (IsPairFormula(**it, e.type, e.result, e.argument)) merged.untracked.push_back(*it);
                merged.others.resize(kTrackedOthers);
            }
            merged.uncovered.assign(merged.others.size(), 0);
            std::unique_ptr<CQrQuantityLaw> whole;
            if (model->GetType() == QrLawLinear) {
                const auto* line = static_cast<CQrLinearLaw*>(model);
                whole = std::make_unique<CQrLinearLaw>(model->argumentField, model->resultField, line->slope,
                                                       line->intercept);
            } else {
                whole = std::make_unique<CQrHyperbLaw>(model->resultField, model->argumentField,
                                                       static_cast<CQrHyperbLaw*>(model)->factor);
            }
            whole->countsEveryRecord = true;
            merged.law = whole.get();
            m_merged.push_back(std::move(merged));
            laws.push_back(std::move(whole));
        }
        first = end;
    }
    if (m_merged.empty()) return false;
    // The formulas over all records are new laws of one more counting pass.
    qnTables.firstNewLaw = GetSize();
    m_mergedFirst = GetSize();
    for (size_t k = 0; k < laws.size(); ++k) {
        const int added = AddLaw(std::move(laws[k]));
        if (added == 0) failed = true;
        // A law the full container refused is deleted: the formulas from it on stay as they are.
        if (added <= 1) {
            m_merged.resize(k);
            break;
        }
    }
    if (failed || m_merged.empty()) return false;
    if (!qnTables.EndPassNewLaws(*this, 1)) {
        failed = true;
        return false;
    }
    m_mergeState = MergeState::Counting;
    qnTables.phase = 2;
    PlaceConditionRuns();
    return true;
}

void CQrQuantityLawContainer::SettleMergedFormulas() {
    m_mergeState = MergeState::Done;
    // The accuracy level less the tolerance, and at most twice the misses the level allows (an accuracy level
    // of 1 keeps only a formula that fits every record).
    const double least = std::max(GetAccuracyLevel() - GetTolerance(), 2 * GetAccuracyLevel() - 1);
    const uint32_t minCases = m_run ? m_run->Thresholds().minCases : 0;
    // Fewer records than the minimum cases of a rule say nothing a rule would.
    const uint32_t fewest = std::max<uint32_t>(minCases, 1);
    for (MergedFormula& merged : m_merged) {
        CQrQuantityLaw& whole = *merged.law;
        // The other formulas that fit records the formula over all records misses stay, and it is counted
        // without their conditions' records.
        uint64_t keptOthers = 0;
        for (size_t o = 0; o < merged.others.size(); ++o)
            if (merged.uncovered[o] >= fewest) keptOthers |= uint64_t{1} << o;
        if (!merged.tallies.empty()) {
            MergedTally rest;
            for (const auto& [held, tally] : merged.tallies) {
                if (held & keptOthers) continue;
                rest.cases += tally.cases;
                rest.reported += tally.reported;
                rest.minor += tally.minor;
            }
            whole.caseCount = rest.cases;
            whole.exceptions.exceptionCount = rest.reported;
            whole.exceptions.minorCount = rest.minor;
        }
        whole.EndPass(2);
        // Where no copy's condition holds, the records the formula misses are listed by nothing else: more
        // than the minimum cases of them, at a share the formula over all records may not miss, are a group
        // of their own.
        MergedTally beyond;
        for (const auto& [held, tally] : merged.beyondCopies) {
            if (held & keptOthers) continue;
            beyond.cases += tally.cases;
            beyond.reported += tally.reported;
        }
        const bool groupBeyondCopies =
            beyond.reported >= fewest &&
            static_cast<double>(beyond.reported) > (1 - least) * static_cast<double>(beyond.cases) + 1e-7;
        if (whole.valid && whole.caseCount >= minCases && whole.accLevel - least >= -1e-7 &&
            !groupBeyondCopies && !QrPredictsNoBetterThanConstant(whole)) {
            // Its copies go, and so do the lines or hyperbolas of its pair under conditions that it covers;
            // the other formulas it covers stay, without leaving it their records.
            const int result = QrLawFieldColumn(whole.resultField);
            const int argument = QrLawFieldColumn(whole.argumentField);
            for (CQrQuantityLaw* copy : merged.copies) copy->valid = 0;
            for (CQrQuantityLaw* other : merged.untracked) other->valid = 0;
            std::vector<CQrQuantityLaw*> left;
            for (size_t o = 0; o < merged.others.size(); ++o) {
                CQrQuantityLaw* other = merged.others[o];
                if (keptOthers & (uint64_t{1} << o))
                    left.push_back(other);
                else if (IsPairFormula(*other, whole.GetType(), result, argument))
                    other->valid = 0;
            }
            merged.others = std::move(left);
            continue;
        }
        whole.valid = 0;
        for (size_t k = 1; k < merged.copies.size(); ++k)
            if (merged.outside[k] < fewest) merged.copies[k]->valid = 0;
    }
    // A formula kept over all records leaves the records of the formulas that stay beside it to them (once
    // every formula is settled: such a formula may be a copy of another one that went).
    for (MergedFormula& merged : m_merged) {
        CQrQuantityLaw& whole = *merged.law;
        if (!whole.valid) continue;
        for (const CQrQuantityLaw* other : merged.others) {
            if (!other->valid) continue;
            if (!whole.leftConditions)
                whole.leftConditions = std::make_unique<std::vector<std::pair<int32_t, int32_t>>>();
            whole.leftConditions->emplace_back(other->conditionField, other->conditionValue);
        }
    }
    m_merged.clear();
    // The pruning that follows takes the new laws as counted.
    qnTables.firstNewLaw = GetSize();
}

int CQrQuantityLawContainer::SearchFormulas() {
    if (!IsNotCancelled()) return 0;
    if (!searchContinues && m_run->GetRuleKinds().linear && !FindSampleLines()) return 0;
    if (!BuildCombinationTable(GetFieldCount()) || !IsNotCancelled()) return 0;
    if (!searchContinues) FreeWorkTables();
    // The new laws end pass 1 and are replaced by their simpler forms.
    if (!qnTables.EndPassNewLaws(*this, 1) || !qnTables.SimplifyNewLaws(*this)) return 0;
    PlaceNearRefits();
    return IsNotCancelled() ? 1 : 0;
}

void CQrQuantityLawContainer::PlaceNearRefits() {
    m_nearRefitOf.assign(static_cast<size_t>(GetSize()), -1);
    std::unordered_map<const CQrLaw*, int> positions;
    for (int i = 0; i < GetSize(); ++i) positions.emplace(GetLaw(i), i);
    std::vector<NearRefit> placed;
    for (NearRefit& refit : m_nearRefits) {
        const auto it = positions.find(refit.law);
        if (it == positions.end()) continue;  // replaced by a simpler law
        m_nearRefitOf[static_cast<size_t>(it->second)] = static_cast<int>(placed.size());
        placed.push_back(std::move(refit));
    }
    m_nearRefits = std::move(placed);
    if (m_nearRefits.empty()) m_nearRefitOf.clear();
}

void CQrQuantityLawContainer::FreeRefitLists() {
    std::vector<NearRefit>().swap(m_nearRefits);
    std::vector<int>().swap(m_nearRefitOf);
}

void CQrQuantityLawContainer::PlaceConditionRefits() {
    // A batch may hold millions of laws: the list is sized once for all of them, not grown (growing holds
    // two copies), and the laws are read once. The room left for the batch's parabolas is never written: a
    // large block's unwritten pages take no memory.
    const int first = std::max(qnTables.firstNewLaw, 0);
    m_nearRefits.clear();
    m_nearRefits.shrink_to_fit();
    m_nearRefits.reserve(static_cast<size_t>(std::max(GetSize() - first, 0)));
    m_nearRefitOf.assign(static_cast<size_t>(GetSize()), -1);
    for (int i = first; i < GetSize(); ++i) {
        CQrQuantityLaw* law = GetFormulaLaw(i);
        const uint16_t type = law->GetType();
        if (law->conditionField == -1 || (type != QrLawLinear && type != QrLawHyperb)) continue;
        m_nearRefitOf[static_cast<size_t>(i)] = static_cast<int>(m_nearRefits.size());
        m_nearRefits.push_back({law, CQrNearLawRefit(type == QrLawHyperb)});
    }
    if (m_nearRefits.empty()) m_nearRefitOf.clear();
}

bool CQrQuantityLawContainer::RefitNearLaws() {
    // The laws that kept their coefficients keep their counts: only the changed ones stay in the list, moved
    // to its front, to be counted again.
    size_t changed = 0;
    for (NearRefit& refit : m_nearRefits) {
        CQrQuantityLaw& law = *refit.law;
        if (!law.valid) continue;
        bool moved = false;
        if (auto* hyperbola = dynamic_cast<CQrHyperbLaw*>(&law)) {
            double factor = 0;
            if (!refit.sums.RoundedHyperbola(coefficientDigits, GetTolerance(), factor)) continue;
            moved = factor != hyperbola->factor;
            hyperbola->factor = factor;
        } else if (auto* line = dynamic_cast<CQrLinearLaw*>(&law)) {
            double slope = 0, intercept = 0;
            if (!refit.sums.RoundedLine(coefficientDigits, GetTolerance(), slope, intercept)) continue;
            moved = slope != line->slope || intercept != line->intercept;
            line->slope = slope;
            line->intercept = intercept;
        }
        if (!moved) continue;
        law.ResetCounts();
        if (auto* twoField = dynamic_cast<CQrTwoFieldLaw*>(&law)) twoField->ResetRanges();
        m_nearRefits[changed++] = refit;
    }
    m_nearRefits.erase(m_nearRefits.begin() + static_cast<std::ptrdiff_t>(changed), m_nearRefits.end());
    return changed > 0;
}

int CQrQuantityLawContainer::RecountRefits(const CQrRecordContext& record, int first, int end) {
    end = std::min(end, static_cast<int>(m_nearRefits.size()));
    // The laws of one batch stand in runs of one condition; the condition of the run last looked at.
    int heldField = -2, heldValue = 0;
    bool holds = true;
    for (int k = std::max(first, 0); k < end; ++k) {
        const CQrQuantityLaw& law = *m_nearRefits[static_cast<size_t>(k)].law;
        if (law.conditionField != heldField || law.conditionValue != heldValue) {
            heldField = law.conditionField;
            heldValue = law.conditionValue;
            holds = QrFormulaConditionHolds(heldField, heldValue, record);
        }
        if (holds && !m_nearRefits[static_cast<size_t>(k)].law->TestRecord(record)) return 0;
    }
    return 1;
}

// ---- the sample search ---------------------------------------------------------------------------------

int CQrQuantityLawContainer::FindSampleLines() {
    if (!buildTable) return 1;
    CQrNearFitLimits near;
    near.tolerance = GetTolerance();
    near.minCorrelation = GetAccuracyLevel() - GetTolerance();
    return QrFindSampleLines(
        *buildTable, SearchFields(),
        [&](const CQrSampleLine& line) -> int {
            CQrQuantityField* y = GetNumericField(line.y);
            CQrQuantityField* x = GetNumericField(line.x);
            if (!y || !x) return 1;
            std::unique_ptr<CQrQuantityLaw> law;
            if (!line.hyperbola) {
                law = std::make_unique<CQrLinearLaw>(x, y, line.slope, line.intercept);
            } else {
                // A near hyperbola's factor is fitted over all records in step 2 and rounded then.
                const double factor =
                    line.approximate ? line.factor : QrRoundCoefficient(line.factor, coefficientDigits);
                law = std::make_unique<CQrHyperbLaw>(y, x, factor);
                for (int i = 0; i < GetSize() && law->valid; ++i) {
                    const CQrQuantityLaw* other = GetFormulaLaw(i);
                    if (other->GetType() == QrLawHyperb && law->IsSameFormula(*other)) law->valid = 0;
                }
            }
            CQrQuantityLaw* made = law.get();
            const int before = GetSize();
            if (AddLaw(std::move(law)) <= 0) return 0;
            if (line.approximate && GetSize() > before)
                m_nearRefits.push_back({made, CQrNearLawRefit(line.hyperbola)});
            return 1;
        },
        &near, [this] { return IsNotCancelled(); }, GetWorkerCount());
}

int CQrQuantityLawContainer::BuildCombinationTable(int fieldCount) {
    if (!m_run->GetRuleKinds().multiParam || !buildTable) return 1;
    currentSampleRow = -1;
    stepStartLawCount = GetSize();
    const int rows = buildTable->GetRowCount();
    std::vector<int> toSearch;
    for (int r = std::max(nextSampleRow, 0); r < rows; ++r) toSearch.push_back(r);
    // A field that is 0 in every row to search gets one more row: the first earlier row with the most
    // nonzero values in such fields.
    std::vector<int> zeroFields;
    for (int f = 0; f < fieldCount; ++f) {
        const int position = GetNumericPosition(f);
        if (IsFieldUsed(f) == 0 || position < 0) continue;
        bool allZero = true;
        for (int r : toSearch) allZero = allZero && QrIsZeroValue(buildTable->Value(r, position));
        if (allZero) zeroFields.push_back(position);
    }
    int appended = -1;
    if (!zeroFields.empty()) {
        int best = 0;
        for (int r = 0; r < std::min(nextSampleRow, rows); ++r) {
            int nonZero = 0;
            for (int position : zeroFields) nonZero += !QrIsZeroValue(buildTable->Value(r, position));
            if (nonZero > best) {
                best = nonZero;
                appended = r;
            }
        }
        if (appended >= 0) toSearch.push_back(appended);
    }
    if (!searchContinues) MarkMostlyZeroFields();
    const std::vector<CQrSearchField> fields = SearchFields();
    const bool percent = m_run->GetRuleKinds().percentage;
    PrepareSampleJudgement();
    RowSearch search(*this, fields, percent);
    const int workers = GetWorkerCount();
    nextSampleRow = rows;
    for (size_t k = 0; k < toSearch.size(); ++k) {
        const int row = toSearch[k];
        rowStartLawCount = GetSize();
        if (!search.BuildRow(buildTable->Row(row))) {
            currentSampleRow = -1;
            return 0;
        }
        currentSampleRow = row;
        // The targets of the row are searched on all workers; the container then takes their verified laws
        // target by target, in the row's order, as one search would have offered them.
        const int targets = static_cast<int>(search.Targets().pairs.size());
        std::vector<RowSearch::Found> found(static_cast<size_t>(targets));
        const uint64_t share = std::max<uint64_t>(GetRowCandidateLimit() / std::max(targets, 1), 1);
        QrForEachOnWorkers(workers, targets, [&](int t) {
            RowSearch targetSearch(*this, fields, percent);
            targetSearch.SetTargetCandidateLimit(share);
            targetSearch.SearchTarget(search, t, found[static_cast<size_t>(t)]);
        });
        // A value of the row that too many combinations make ends the three-field search: the laws of the
        // rows before stay, this row's are not taken (whatever the workers' order, the same for every
        // worker count), and the user is told which limit was met.
        const bool cancelled =
            std::any_of(found.begin(), found.end(), [](const RowSearch::Found& f) { return f.stopped; });
        const auto overLimit =
            std::find_if(found.begin(), found.end(), [](const RowSearch::Found& f) { return f.overLimit; });
        if (!cancelled && overLimit != found.end()) {
            const int target = static_cast<int>(overLimit - found.begin());
            const int y = search.Targets().pairs[static_cast<size_t>(target)].firstField;
            const CQrField* field = context->GetFieldAt(y);
            QrMessageBox("The search for formulas of three or more fields stopped at sample record " +
                             std::to_string(k + 1) + ": the value of " + (field ? field->GetName() : "a field") +
                             " is made by more than " + QrFormatCount(share) +
                             " combinations of other fields, too many to test. Formulas of such fields are "
                             "not searched further. Leave fields of a few small whole numbers out of the "
                             "analysis, or turn multi-parameter formulas off, for a complete search.",
                         MB_OK | MB_ICONINFORMATION);
            nextSampleRow = rows;
            break;
        }
        if (!TakeFound(found)) {
            currentSampleRow = -1;
            return GetSize() >= GetLawLimit() ? 1 : 0;
        }
        if (GetSize() - qnTables.firstNewLaw >= GetLawLimit() / 10) {
            const bool last = (appended >= 0 && k + 1 == toSearch.size()) || row + 1 >= rows;
            nextSampleRow = last ? rows : row + 1;
            break;
        }
    }
    currentSampleRow = -1;
    searchContinues = nextSampleRow < rows ? 1 : 0;
    return 1;
}

bool CQrQuantityLawContainer::TakeFound(std::vector<CQrTargetFound>& found) {
    // A candidate is passed over when a law of this step states the same relation. The step's laws are
    // filed by the set of fields they name, so a candidate is compared with the laws of its set only
    // (and with every law that is no three-field law, or when its form kind allows other sets).
    std::unordered_map<uint64_t, std::vector<int>> byFields;
    std::vector<int> others;
    const auto file = [&](int i) {
        const CQrQuantityLaw* law = GetFormulaLaw(i);
        if (const auto* multi = dynamic_cast<const CQrMultiLaw*>(law))
            byFields[multi->GetFieldSetKey()].push_back(i);
        else
            others.push_back(i);
    };
    for (int i = stepStartLawCount; i < GetSize(); ++i) file(i);
    for (CQrTargetFound& target : found) {
        for (std::unique_ptr<CQrMultiLaw>& law : target.laws) {
            // Past the law limit every further candidate is passed over, a failed one too.
            if (GetSize() >= GetLawLimit()) continue;
            if (!law) return false;
            const auto isSame = [&](int i) { return law->IsSameLaw(*GetFormulaLaw(i)) != 0; };
            bool same = std::any_of(others.begin(), others.end(), isSame);
            if (!same && law->MatchesOtherFieldSets()) {
                for (int i = stepStartLawCount; i < GetSize() && !same; ++i) same = isSame(i);
            } else if (!same) {
                const auto entry = byFields.find(law->GetFieldSetKey());
                same = entry != byFields.end() &&
                       std::any_of(entry->second.begin(), entry->second.end(), isSame);
            }
            if (same) continue;
            const int before = GetSize();
            if (AddLaw(std::move(law)) <= 0) return false;
            for (int i = before; i < GetSize(); ++i) file(i);
        }
        if (target.stopped) return false;
    }
    return true;
}

CQrRecordContext CQrQuantityLawContainer::SampleView(int r) const {
    CQrRecordContext view;
    view.numbers = buildTable->Row(r);
    view.intervalCodes = buildTable->testCodes.data();
    view.valueCodes = buildTable->testCodes.data();
    view.recordIndex = static_cast<uint32_t>(r);
    view.recordCount = context ? context->GetRecordCount() : 0;
    view.deviationPass = 0;
    view.exceptionAllowance = kSampleDeviations;
    view.context = m_run;
    return view;
}

bool CQrQuantityLawContainer::VerifyOnSampleRows(CQrQuantityLaw& law) {
    if (!IsNotCancelled() || !buildTable || !law.resultField) return false;
    const int yField = law.resultField->GetFieldNumber();
    if (IsFieldUsed(yField) == 2) return false;
    const int position = law.resultField->GetStorePosition();
    const int rows = buildTable->GetRowCount();
    int zeros = 0;
    for (int r = 0; r < rows; ++r) {
        law.TestRecord(SampleView(r));
        if (position >= 0 && QrIsZeroValue(buildTable->Value(r, position))) ++zeros;
        if (!law.valid || zeros >= rows / 2) break;
    }
    law.ResetCounts();
    return law.valid && zeros < rows / 2;
}

namespace {

// What the sample judgement of one candidate law reads: the sample rows, the positions of y and x1 .. x4
// (negative: no value, read as 0), the term words, the result tolerance and the positions whose values
// within the band of 0 are missing.
struct SampleJudgement {
    const CQrBuildTable* table = nullptr;
    int32_t flags1 = 0, flags2 = 0;
    int y = -1;
    int x[4] = {-1, -1, -1, -1};
    double tolerance = 0;
    bool neverCounted = false;
    int missable[5] = {};
    int missableCount = 0;
};

// Whether the sample test refuses the law of type Type: more than the allowed deviations among the records
// it counts, or y 0 in half the rows. One instance per type, so that its arithmetic is compiled into the
// loop over the rows.
template <uint16_t Type>
bool RefutedOnRows(const SampleJudgement& j) {
    constexpr int kAllowed = CQrQuantityLawContainer::kSampleDeviations;
    const auto value = [](const double* row, int position) { return position >= 0 ? row[position] : 0.0; };
    const int rows = j.table->GetRowCount();
    int deviations = 0, zeros = 0;
    for (int r = 0; r < rows; ++r) {
        const double* row = j.table->Row(r);
        const double a = row[j.y];
        if (QrIsZeroValue(a) && ++zeros >= rows / 2) return true;
        bool counted = !j.neverCounted;
        for (int i = 0; i < j.missableCount && counted; ++i) counted = !QrIsZeroValue(row[j.missable[i]]);
        if (!counted) continue;
        const double predicted =
            QrMultiLawPrediction(Type, j.flags1, j.flags2, value(row, j.x[0]), value(row, j.x[1]),
                                 value(row, j.x[2]), value(row, j.x[3]));
        if (!QrFormulaPredictionFits(a, predicted, j.tolerance) && ++deviations > kAllowed) return true;
    }
    return zeros >= rows / 2;
}

using SampleJudge = bool (*)(const SampleJudgement&);

template <uint16_t... Types>
constexpr std::array<SampleJudge, sizeof...(Types)> SampleJudgesOf(
    std::integer_sequence<uint16_t, Types...>) {
    return {&RefutedOnRows<static_cast<uint16_t>(kQrFirstMultiLawType + Types)>...};
}

constexpr auto kSampleJudges =
    SampleJudgesOf(std::make_integer_sequence<uint16_t, kQrLastMultiLawType - kQrFirstMultiLawType + 1>{});

}  // namespace

void CQrQuantityLawContainer::PrepareSampleJudgement() {
    m_sampleReads.clear();
    if (!buildTable) return;
    const CQrRecordContext view = SampleView(0);
    const int fields = GetFieldCount();
    m_sampleReads.resize(static_cast<size_t>(std::max(fields, 0)) + 1);
    for (int f = 0; f <= fields; ++f) {
        const CQrQuantityField* field = f < fields ? GetNumericField(f) : GetDummyField();
        if (!field) continue;
        SampleRead& read = m_sampleReads[static_cast<size_t>(f)];
        read.numeric = true;
        read.position = field->GetStorePosition();
        read.emptyAsValue = field->GetEmptyAsValue() != 0;
        read.tolerance = QrFormulaResultTolerance(*field, view);
    }
}

bool CQrQuantityLawContainer::RefutedOnSampleRows(const CQrCombination& found, uint16_t type, int flags1,
                                                  int flags2) const {
    if (!buildTable || !QrIsMultiLawType(type) || found.y < 0 ||
        static_cast<size_t>(found.y) + 1 >= m_sampleReads.size())
        return false;
    for (int f : {found.x1, found.x2, found.x3, found.x4})
        if (f >= 0 && static_cast<size_t>(f) + 1 >= m_sampleReads.size()) return false;
    // The fields the record test reads, as the law would hold them: y, x1 and x3 always, x2 and x4 when the
    // formula names them ("Dummy", position -2, where the combination has no field: never holds a value).
    const SampleRead* reads[5];
    int readCount = 0;
    const auto addRead = [&](int f) {
        const SampleRead& read = SampleReadOf(f);
        reads[readCount++] = &read;
        return read.numeric;
    };
    if (!addRead(found.y) || !addRead(found.x1) || !addRead(found.x3)) return false;
    if (QrMultiLawReadsSecond(type, flags1) && !addRead(found.x2)) return false;
    if (QrMultiLawReadsFourth(type, flags2) && !addRead(found.x4)) return false;
    const SampleRead& y = SampleReadOf(found.y);
    if (y.position < 0) return false;
    // As QrReadFormulaValue reads: a value within the band of 0 is missing when its field does not read
    // empty values as 0 and the record's interval code is the missing code; the test then skips the
    // record. A field at no position is never read; one whose code is not the missing code always is.
    const uint16_t* codes = buildTable->testCodes.data();
    int missable[5];
    int missableCount = 0;
    bool neverCounted = false;
    for (int i = 0; i < readCount; ++i) {
        const SampleRead& read = *reads[i];
        if (read.position < 0)
            neverCounted = true;
        else if (!read.emptyAsValue && codes[read.position] == kQrMissingCode)
            missable[missableCount++] = read.position;
    }
    SampleJudgement judgement;
    judgement.table = buildTable.get();
    judgement.flags1 = flags1;
    judgement.flags2 = flags2;
    judgement.y = y.position;
    judgement.x[0] = SampleReadOf(found.x1).position;
    judgement.x[1] = SampleReadOf(found.x2).position;
    judgement.x[2] = SampleReadOf(found.x3).position;
    judgement.x[3] = SampleReadOf(found.x4).position;
    judgement.tolerance = y.tolerance;
    judgement.neverCounted = neverCounted;
    judgement.missableCount = missableCount;
    std::copy(missable, missable + missableCount, judgement.missable);
    return kSampleJudges[type - kQrFirstMultiLawType](judgement);
}

// ---- pruning and the passes after the first -------------------------------------------------------------

int CQrQuantityLawContainer::PruneFormulaRules() {
    correlations.clear();
    return QrPruneFormulaRules(*this, qnTables.firstNewLaw, m_run ? m_run->Thresholds().minCases : 0,
                               GetAccuracyLevel());
}

bool CQrQuantityLawContainer::ExcludeFieldsOfLaws() {
    // A law of several fields leaves its fields searchable under a value of a categorical field with the
    // other fields: a field that only serves as an argument of one formula may follow another formula
    // among the records of such a condition. Only the pairs the laws already relate, directly or through a
    // shared field, are left out there (IsPairLeftOut); a three-field law y = a + b under a condition on
    // y's interval would otherwise turn into a line between a and b.
    const size_t fields = fieldMarks.size();
    std::vector<int> parent(fields);
    for (size_t f = 0; f < fields; ++f) parent[f] = static_cast<int>(f);
    auto root = [&](int f) {
        while (parent[static_cast<size_t>(f)] != f) {
            parent[static_cast<size_t>(f)] = parent[static_cast<size_t>(parent[static_cast<size_t>(f)])];
            f = parent[static_cast<size_t>(f)];
        }
        return f;
    };
    std::vector<bool> tied(fields, false);
    std::vector<uint16_t> indexes;
    for (int i = 0; i < GetSize(); ++i) {
        if (!IsNotCancelled()) return false;
        indexes.clear();
        GetFormulaLaw(i)->GetFieldIndexes(indexes);
        std::vector<int> own;
        for (const uint16_t f : indexes)
            if (f < fields && std::find(own.begin(), own.end(), f) == own.end()) own.push_back(f);
        if (own.size() == 1) {
            // A constant: the field's values hardly vary, nothing follows them under a condition.
            fieldMarks[static_cast<size_t>(own.front())] = 0;
            continue;
        }
        for (const int f : own) {
            tied[static_cast<size_t>(f)] = true;
            parent[static_cast<size_t>(root(f))] = root(own.front());
        }
    }
    lawGroups.assign(fields, -1);
    for (size_t f = 0; f < fields; ++f)
        if (tied[f]) lawGroups[f] = root(static_cast<int>(f));
    return true;
}

int CQrQuantityLawContainer::GetPairGroup(int conditionField, int field) const {
    const auto at = static_cast<size_t>(field);
    const int group = field >= 0 && at < lawGroups.size() ? lawGroups[at] : -1;
    const CQrField* condition =
        conditionField >= 0 && context ? context->GetFieldAt(conditionField) : nullptr;
    if (condition != nullptr && (condition->GetKind() & 1) == 0) return group >= 0 ? kQrAllPairsLeftOut : -1;
    return group;
}

bool CQrQuantityLawContainer::ConditionOnOwnField(const CQrQuantityLaw& law, int conditionField) const {
    // A condition on a field of the law bounds a value the law relates: the law holds because of its
    // condition, whatever its formula, and a wrong value that leaves the interval escapes it. Either field
    // of a two-field law, so that the same table in another column order (the later field the result)
    // gives the same laws.
    if (conditionField == -1) return false;
    const CQrQuantityField* field = GetNumericField(conditionField);
    return field != nullptr && (law.resultField == field || law.argumentField == field);
}

int CQrQuantityLawContainer::AddFittedLaw(std::unique_ptr<CQrQuantityLaw> law, int conditionField,
                                          int conditionValue) {
    if (!law) return 0;
    if (ConditionOnOwnField(*law, conditionField)) return 1;
    if (!law->SetCondition(conditionField, conditionValue)) return 1;
    if (TwoFieldKey(*law) != 0) {
        if (FindSameTwoFieldLaw(*law)) return 1;
    } else {
        for (int i = 0; i < GetSize(); ++i)
            if (law->IsSameLaw(*GetFormulaLaw(i))) return 1;
    }
    return AddLaw(std::move(law)) > 0 ? 1 : 0;
}

uint64_t CQrQuantityLawContainer::TwoFieldKey(const CQrQuantityLaw& law) {
    const uint16_t type = law.GetType();
    if (type < QrLawHyperb || type > QrLawParabola) return 0;
    const auto a = static_cast<uint32_t>(QrLawFieldColumn(law.resultField) + 1);
    const auto b = static_cast<uint32_t>(QrLawFieldColumn(law.argumentField) + 1);
    const uint64_t low = std::min(a, b) & 0xFFFFFu, high = std::max(a, b) & 0xFFFFFu;
    return (uint64_t{type} << 40) | (high << 20) | low;
}

CQrQuantityLawContainer::ConditionKey CQrQuantityLawContainer::BucketKeyOf(const CQrQuantityLaw& law) {
    const bool conditional = law.conditionField != -1;
    return {TwoFieldKey(law), conditional ? law.conditionField : -1, conditional ? law.conditionValue : 0};
}

void CQrQuantityLawContainer::TrimTwoFieldBuckets() {
    int kept = 0;
    const int filed = std::min(m_twoFieldIndexed, GetSize());
    while (kept < filed && m_twoFieldKeys[static_cast<size_t>(kept)] == BucketKeyOf(*GetFormulaLaw(kept)))
        ++kept;
    // Each bucket lists its positions in ascending order: the positions from the last one down come off
    // their buckets' ends, and a bucket left empty goes (the laws of a batch's conditions mostly leave
    // again, and their buckets would otherwise pile up).
    auto takeOff = [](auto& buckets, const auto& key, int position) {
        const auto bucket = buckets.find(key);
        if (bucket == buckets.end() || bucket->second.empty() || bucket->second.back() != position) return;
        bucket->second.pop_back();
        if (bucket->second.empty()) buckets.erase(bucket);
    };
    for (int position = m_twoFieldIndexed - 1; position >= kept; --position) {
        const ConditionKey& key = m_twoFieldKeys[static_cast<size_t>(position)];
        if (key.fields == 0) continue;
        takeOff(m_twoFieldBuckets, key.fields, position);
        takeOff(m_twoFieldConditionBuckets, key, position);
    }
    m_twoFieldKeys.resize(static_cast<size_t>(kept));
    m_twoFieldIndexed = kept;
}

void CQrQuantityLawContainer::IndexTwoFieldLaws() {
    if (m_twoFieldLayout != GetLayout()) {
        TrimTwoFieldBuckets();
        m_twoFieldLayout = GetLayout();
    }
    for (; m_twoFieldIndexed < GetSize(); ++m_twoFieldIndexed) {
        const ConditionKey indexed = BucketKeyOf(*GetFormulaLaw(m_twoFieldIndexed));
        m_twoFieldKeys.push_back(indexed);
        if (indexed.fields == 0) continue;
        m_twoFieldBuckets[indexed.fields].push_back(m_twoFieldIndexed);
        m_twoFieldConditionBuckets[indexed].push_back(m_twoFieldIndexed);
    }
}

bool CQrQuantityLawContainer::HasSameIndexedLaw(const CQrQuantityLaw& law) const {
    const uint64_t key = TwoFieldKey(law);
    auto anySame = [&](const std::vector<int>& positions) {
        for (const int position : positions)
            if (law.IsSameLaw(*GetFormulaLaw(position))) return true;
        return false;
    };
    if (law.conditionField == -1) {
        // An unconditional law is the same as a law of the pair under any condition.
        const auto bucket = m_twoFieldBuckets.find(key);
        return bucket != m_twoFieldBuckets.end() && anySame(bucket->second);
    }
    // A law's condition is set before it is added and kept afterwards, so the split stays true.
    for (const ConditionKey& part :
         {ConditionKey{key, -1, 0}, ConditionKey{key, law.conditionField, law.conditionValue}}) {
        const auto bucket = m_twoFieldConditionBuckets.find(part);
        if (bucket != m_twoFieldConditionBuckets.end() && anySame(bucket->second)) return true;
    }
    return false;
}

bool CQrQuantityLawContainer::FindSameTwoFieldLaw(const CQrQuantityLaw& law) {
    IndexTwoFieldLaws();
    return HasSameIndexedLaw(law);
}

void CQrQuantityLawContainer::PrepareLawScreen() {
    IndexTwoFieldLaws();
}

void CQrQuantityLawContainer::ScreenConditionLaws(std::vector<CQrFittedLaw>& laws) const {
    // Only laws of one two-field key can be the same: the laws are taken key by key, in their order within
    // each key, and each is compared with the container's laws of the pair (unconditional, or of this
    // condition) and with the laws of its key kept before it, as AddFittedLaw would compare it.
    std::vector<std::pair<uint64_t, size_t>> order;
    order.reserve(laws.size());
    for (size_t k = 0; k < laws.size(); ++k) {
        CQrFittedLaw& fitted = laws[k];
        CQrQuantityLaw* law = fitted.law.get();
        // An unconditional law, and a law of another kind than the two-field ones (compared with every
        // law of the container), are left to AddFittedLaw.
        if (law == nullptr || law->conditionField == -1) continue;
        if (ConditionOnOwnField(*law, law->conditionField)) {
            fitted.law.reset();
            fitted.screened = true;
            continue;
        }
        if (const uint64_t key = TwoFieldKey(*law)) order.emplace_back(key, k);
    }
    std::sort(order.begin(), order.end());
    std::vector<const CQrQuantityLaw*> kept;
    for (size_t first = 0; first < order.size();) {
        size_t end = first;
        kept.clear();
        for (; end < order.size() && order[end].first == order[first].first; ++end) {
            CQrFittedLaw& fitted = laws[order[end].second];
            const CQrQuantityLaw& law = *fitted.law;
            fitted.screened = true;
            if (HasSameIndexedLaw(law) ||
                std::any_of(kept.begin(), kept.end(), [&](const CQrQuantityLaw* k) { return law.IsSameLaw(*k); }))
                fitted.law.reset();
            else if (law.valid != 0)  // the container keeps no invalid law
                kept.push_back(&law);
        }
        first = end;
    }
}

int CQrQuantityLawContainer::AddScreenedLaw(CQrFittedLaw& fitted) {
    return AddLaw(std::move(fitted.law)) > 0 ? 1 : 0;
}

int CQrQuantityLawContainer::AddCorrelation(int firstField, int secondField, double coefficient) {
    if (coefficient - (GetAccuracyLevel() - GetTolerance()) <= kBand) return 1;
    try {
        correlations.push_back(std::make_unique<CQrCorrelation>(GetNumericField(firstField),
                                                                GetNumericField(secondField), coefficient));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int CQrQuantityLawContainer::EndSearch() {
    RemoveInvalidLaws();
    if (!IsSearchOpen() && IsNotCancelled()) FreeWorkTables();
    return 1;
}

void CQrQuantityLawContainer::CloseCancelledSearch() {
    if (!IsSearchOpen()) return;
    for (int i = m_verifiedLawCount; i < GetSize(); ++i) GetLaw(i)->valid = 0;
    RemoveInvalidLaws();
    m_recountPass = false;
    FreeRefitLists();
    m_merged.clear();
    m_mergeState = MergeState::Done;
    correlations.clear();
    qnTables.firstNewLaw = GetSize();
    qnTables.phase = 3;
}

int CQrQuantityLawContainer::PruneRules() {
    if (IsSearchOpen() || !context) return 1;
    return QrApplyRulesChoice(*this, m_run->Settings().report.rulesChoice);
}

std::unique_ptr<CQrLawContainer> QrMakeFormulaContainer(CQrInputResult* analysisContext, int numericCount) {
    const bool searching = analysisContext && analysisContext->GetRuleKinds().AnyFormula();
    if (numericCount <= 1 || !searching) return std::make_unique<CQrEmptyContainer>(analysisContext);
    return std::make_unique<CQrQuantityLawContainer>(analysisContext, numericCount);
}

void QrCheckFormulaSearchWidth(const CQrInputResult& analysisContext, int numericCount) {
    if (numericCount <= kQrMaxFormulaFields) return;
    if (!analysisContext.GetRuleKinds().AnyFormula()) return;
    throw CException("The table has " + QrFormatCount(static_cast<uint64_t>(numericCount)) +
                     " numeric fields: the formula search takes at most " +
                     QrFormatCount(kQrMaxFormulaFields) +
                     ". Leave numeric fields out of the analysis or turn the formula rules off.");
}

double CQrQuantityLawContainer::GetCoveragePercent() const {
    return m_run ? qnTables.GetCoveragePercent(*m_run) : 100.0;
}

double CQrQuantityLawContainer::GetResultPercent() {
    return m_run ? qnTables.GetResultPercent(*m_run) : -1.0;
}

int CQrQuantityLawContainer::PrintRules(CQrPrintInfo& target, int count) {
    return QrPrintFormulaRules(*this, ruleIndex, target, count);
}

int CQrQuantityLawContainer::PrintFieldStatistics(CQrPrintInfo& target) {
    return context ? QrPrintFormulaFieldStatistics(target, *context, numericCount) : 1;
}

void CQrQuantityLawContainer::FreeWorkTables() {
    buildTable.reset();
    correlations.clear();
}

void CQrQuantityLawContainer::SetLoadedState() {
    stepNumber = 3;
    qnTables.phase = 3;
}

void CQrQuantityLawContainer::RestoreLeftConditions() {
    using Key = std::tuple<uint16_t, int, int>;  // type, the lower and the higher column of its two fields
    auto keyOf = [](const CQrQuantityLaw& law) {
        const int y = QrLawFieldColumn(law.resultField), x = QrLawFieldColumn(law.argumentField);
        return Key{law.GetType(), std::min(x, y), std::max(x, y)};
    };
    std::map<Key, std::vector<const CQrQuantityLaw*>> underConditions;
    std::vector<CQrQuantityLaw*> wholes;
    for (int i = 0; i < GetSize(); ++i) {
        CQrQuantityLaw* law = GetFormulaLaw(i);
        if (!law || !law->valid || (law->GetType() != QrLawLinear && law->GetType() != QrLawHyperb)) continue;
        if (law->conditionField == -1)
            wholes.push_back(law);
        else
            underConditions[keyOf(*law)].push_back(law);
    }
    for (CQrQuantityLaw* whole : wholes) {
        const auto found = underConditions.find(keyOf(*whole));
        if (found == underConditions.end()) continue;
        whole->leftConditions = std::make_unique<std::vector<std::pair<int32_t, int32_t>>>();
        for (const CQrQuantityLaw* other : found->second)
            whole->leftConditions->emplace_back(other->conditionField, other->conditionValue);
    }
}
