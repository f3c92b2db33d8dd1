// Count tables: counting, rule building and deviation candidates; the tables array and the worker split.

#include "engine/count_tables.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <climits>
#include <cmath>
#include <exception>
#include <latch>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "common/exceptions.h"
#include "common/progress.h"
#include "common/run_settings.h"
#include "engine/quality_container.h"
#include "engine/quality_law.h"
#include "model/conjunction.h"
#include "model/field.h"

namespace {

constexpr int64_t kMaxConjunctionColumns = 2147483646;
constexpr uint32_t kValuePartsCode = 16000;

using ConditionList = COrvFixedArray<int, 6>;

// The record's condition positions of the field: from the worker's cache when the record context has one
// (filled once per record), else collected into scratch. Null when the field cannot collect.
const ConditionList* RecordConditions(const CQrField& field, const CQrRecordContext& record,
                                      ConditionList& scratch, bool refill) {
    ConditionList* list = &scratch;
    CQrRecordConditionCache::Entry* entry = nullptr;
    if (record.fieldCache) {
        entry = static_cast<CQrRecordConditionCache::Entry*>(record.fieldCache[field.GetFieldNumber()]);
        if (entry) {
            if (!refill && entry->record == static_cast<int64_t>(record.recordIndex)) return &entry->list;
            list = &entry->list;
        }
    }
    list->RemoveAll();
    if (!field.CollectRecordConditions(*list, record)) {
        if (entry) entry->record = -1;
        return nullptr;
    }
    if (entry) entry->record = record.recordIndex;
    return list;
}

bool IsOdd(const CQrField& field) {
    return (field.GetKind() & 1) != 0;
}
bool MayBeIf(const CQrField& field) {
    return (field.GetIfUse() & CQrField::IfUseRules) != 0;
}
bool MayBeThen(const CQrField& field) {
    return field.GetThenUse() != 0;
}
// The first condition position that takes part: 1 for a categorical field whose empty value is no value.
uint32_t FirstPosition(const CQrField& field) {
    return IsOdd(field) && !field.GetEmptyAsValue() ? 1 : 0;
}

// Whether the options ask for outstanding rules alone: every condition kind off while "DevRB" is on.
bool OutstandingOnly(const CQrConditionContext& context) {
    const QrRuleKinds kinds = context.GetRuleKinds();
    return !kinds.simple && !kinds.dateParts && !kinds.startsWith && !kinds.interval && kinds.outstanding;
}

// Runs work(0) .. work(workers - 1), each on a thread of its own (on this thread for one worker), and
// waits for all of them. The workers start together once all threads exist; when a thread cannot be made
// none of them works (they may wait for one another) and the memory exception follows.
template <class Work>
void RunWorkers(int workers, Work& work) {
    if (workers == 1) {
        work(0);
        return;
    }
    std::latch ready(1);
    std::atomic<bool> aborted{false};
    std::vector<std::thread> threads;
    try {
        threads.reserve(static_cast<size_t>(workers));
        for (int w = 0; w < workers; ++w)
            threads.emplace_back(QrWithRunSettings([&, w] {
                ready.wait();
                if (!aborted) work(w);
            }));
    } catch (...) {
        aborted = true;
    }
    ready.count_down();
    for (std::thread& thread : threads) thread.join();
    if (aborted) throw CMemoryException();
}

// The one position of a list for the block counters: -1 for none, kSeveralPositions for more than one.
int16_t SinglePosition(const ConditionList& list) {
    const int positions = list.GetCount();
    return positions == 0                           ? int16_t{-1}
           : positions == 1 && list[0] <= INT16_MAX ? static_cast<int16_t>(list[0])
                                                    : CQrFieldsTable::kSeveralPositions;
}

// Counts n gathered records into the tables [first, end): a block of fields tables, or of conjunction
// tables when holding is given. slotOf answers a field's slot in lists and singles (block entries each).
template <class SlotOf>
void CountTablesBlock(CQrTablesArray& tables, int first, int end, const SlotOf& slotOf,
                      const ConditionList* lists, const int16_t* singles,
                      const std::span<const uint32_t>* holding, size_t block, int n) {
    for (int t = first; t < end; ++t) {
        if (holding) {
            auto& table = static_cast<CQrFieldAndCondTable&>(*tables.GetAt(t));
            const size_t rows = slotOf(table.GetField());
            table.CountBlock(&singles[rows * block], &lists[rows * block], holding, n);
        } else {
            auto& table = static_cast<CQrFieldsTable&>(*tables.GetAt(t));
            const size_t rows = slotOf(table.GetRowField()), columns = slotOf(table.GetColumnField());
            table.CountBlock(&singles[rows * block], &lists[rows * block], &singles[columns * block],
                             &lists[columns * block], n);
        }
    }
}

uint32_t* ZeroedCounters(uint64_t n) {
    void* block = QrAllocateZeroed((n > 0 ? n : 1) * sizeof(uint32_t));
    if (!block) throw CMemoryException();
    return static_cast<uint32_t*>(block);
}

}  // namespace

// ---- condition cache

CQrRecordConditionCache::CQrRecordConditionCache(int fieldCount)
    : m_entries(static_cast<size_t>(std::max(fieldCount, 0))), m_slots(m_entries.size()) {
    for (size_t i = 0; i < m_entries.size(); ++i) m_slots[i] = &m_entries[i];
}

void CQrRecordConditionCache::Invalidate() {
    for (Entry& entry : m_entries) entry.record = -1;
}

// ---- base table

CQrTable::CQrTable(uint32_t rows, uint32_t columns) : m_nRows(rows), m_nColumns(columns) {
    if (static_cast<double>(rows) * static_cast<double>(columns) >= kMaxCells) throw CMemoryException();
    const uint64_t cells = static_cast<uint64_t>(rows) * columns;
    m_pBlock.reset(ZeroedCounters(cells + rows + columns));
    m_pCounts = m_pBlock.get();
    m_pRowSums = m_pCounts + cells;
    m_pColumnSums = m_pRowSums + rows;
}

CQrTable::~CQrTable() = default;

uint32_t CQrTable::GetColumnSum(uint32_t column) const {
    uint32_t sum = m_pColumnSums[column];
    if (m_bColumnCellsPending && (m_columnSettled.empty() || !m_columnSettled[column]))
        for (uint32_t r = 0; r < m_nRows; ++r) sum += m_pCounts[Cell(r, column)];
    return sum;
}

uint32_t CQrTable::SettleColumnSum(uint32_t column) {
    if (m_bColumnCellsPending) {
        if (m_columnSettled.empty()) m_columnSettled.assign(m_nColumns, 0);
        if (!m_columnSettled[column]) {
            for (uint32_t r = 0; r < m_nRows; ++r) m_pColumnSums[column] += m_pCounts[Cell(r, column)];
            m_columnSettled[column] = 1;
        }
    }
    return m_pColumnSums[column];
}

void CQrTable::AddCounts(const CQrTable& other) {
    if (other.m_nRows != m_nRows || other.m_nColumns != m_nColumns ||
        other.m_bColumnCellsPending != m_bColumnCellsPending || !m_columnSettled.empty() ||
        !other.m_columnSettled.empty())
        throw std::logic_error("counts added from a table of another shape");
    const uint64_t n = GetCellCount() + m_nRows + m_nColumns;
    uint32_t* target = m_pBlock.get();
    const uint32_t* source = other.m_pBlock.get();
    for (uint64_t i = 0; i < n; ++i) target[i] += source[i];
}

void CQrTable::FindDeviations(bool columnIsIf, uint32_t row, uint32_t column, CQrQualityLaw& rule,
                              const CQrField& thenField, CQrQualityLawContainer& container) const {
    const CQrConditionContext& context = container.GetContext();
    const double total = context.GetRecordCount();
    const uint32_t minCases = context.Thresholds().minCases;
    const bool listAll = !context.GetRuleKinds().filterFalseAlarms;
    // The If line, the Then position and the lines of the candidates.
    const uint32_t thenIndex = columnIsIf ? row : column;
    const uint32_t lines = columnIsIf ? m_nRows : m_nColumns;
    const double ifSum = columnIsIf ? m_pColumnSums[column] : m_pRowSums[row];
    auto cell = [&](uint32_t v) { return columnIsIf ? m_pCounts[Cell(v, column)] : m_pCounts[Cell(row, v)]; };
    auto lineSum = [&](uint32_t v) -> double { return columnIsIf ? m_pRowSums[v] : m_pColumnSums[v]; };

    const double n = cell(thenIndex);
    const double k = lineSum(thenIndex);
    const double q1 = QrYuleQ(n, ifSum - n, k - n, total - ifSum - k + n);

    const int start = thenField.GetCodeGroupStart(static_cast<int>(thenIndex));
    if (start < 0) return;
    const auto first = static_cast<uint32_t>(start);
    const uint32_t end = std::min(
        static_cast<uint32_t>(std::max(thenField.GetCodeGroupEnd(static_cast<int>(thenIndex)), 0)), lines);
    int occurring = 0;
    for (uint32_t v = first; v < end; ++v)
        if (cell(v) > 0) ++occurring;
    const int others = occurring - 1;
    if (others == 0) {
        // Only the Then value occurs with the If part: the value parts stand for the deviations.
        if (listAll) rule.GetDeviations().AddDeviationValue(kValuePartsCode, CQrQualityLaw::kNewEntryLevel);
        return;
    }
    if (others < 0) return;
    // The levels weigh the association by how likely the rule is to be a chance finding.
    rule.ComputeErrorProbability(context);
    rule.ClearDeviationList(others);
    for (uint32_t v = first; v < end; ++v) {
        const uint32_t w = cell(v);
        if (v == thenIndex || w == 0) continue;
        const double sum = lineSum(v);
        const double qv = QrYuleQ(w, ifSum - w, sum - w, total - ifSum - sum + w);
        // A rule without association (Q1 = 0) grades no candidate: every one takes the fallback level.
        if (q1 != 0 && qv < 0) {
            const double level = rule.ValueLevel(qv, q1);
            if (level > CQrQualityLaw::kListedLevel) {
                rule.GetDeviations().AddDeviationValue(static_cast<int32_t>(v), level);
                continue;
            }
        }
        if (listAll)
            rule.GetDeviations().AddDeviationValue(static_cast<int32_t>(v), FallbackLevel(w, minCases));
    }
}

// ---- fields table

CQrFieldsTable::CQrFieldsTable(CQrField& rowField, CQrField& columnField)
    : CQrTable(static_cast<uint32_t>(rowField.GetConditionCount()),
               static_cast<uint32_t>(columnField.GetConditionCount())),
      m_rowField(rowField),
      m_columnField(columnField),
      m_nRowNumber(rowField.GetFieldNumber()),
      m_nColumnNumber(columnField.GetFieldNumber()),
      m_bRowOdd(IsOdd(rowField)),
      m_bColumnOdd(IsOdd(columnField)) {}

std::unique_ptr<CQrTable> CQrFieldsTable::MakeCountCopy() const {
    try {
        return std::make_unique<CQrFieldsTable>(m_rowField, m_columnField);
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
}

int CQrFieldsTable::AddRecord(CQrRecordContext& record) {
    ConditionList rowScratch, columnScratch;
    const ConditionList* rows;
    const ConditionList* columns;
    auto* rowEntry = record.fieldCache
                         ? static_cast<CQrRecordConditionCache::Entry*>(record.fieldCache[m_nRowNumber])
                         : nullptr;
    auto* columnEntry = record.fieldCache
                            ? static_cast<CQrRecordConditionCache::Entry*>(record.fieldCache[m_nColumnNumber])
                            : nullptr;
    const auto index = static_cast<int64_t>(record.recordIndex);
    // The usual case: both fields' positions of this record are already in the worker's cache.
    if (rowEntry && columnEntry && rowEntry->record == index && columnEntry->record == index) {
        rows = &rowEntry->list;
        columns = &columnEntry->list;
    } else {
        rows = RecordConditions(m_rowField, record, rowScratch, false);
        columns = RecordConditions(m_columnField, record, columnScratch, false);
        if (!rows || !columns) return 0;
    }
    CountOne(*rows, *columns);
    return 1;
}

void CQrFieldsTable::CountOne(const ConditionList& rows, const ConditionList& columns) {
    for (int r : rows) {
        uint32_t* line = m_pCounts + static_cast<size_t>(r) * m_nColumns;
        for (int c : columns) ++line[c];
    }
    // A number that falls in no interval does not count in the other field's sums.
    if (m_bColumnOdd || columns.GetCount() > 0)
        for (int r : rows) ++m_pRowSums[r];
    if (m_bRowOdd || rows.GetCount() > 0)
        for (int c : columns) ++m_pColumnSums[c];
}

void CQrFieldsTable::CountBlock(const int16_t* rowSingles, const ConditionList* rows,
                                const int16_t* columnSingles, const ConditionList* columns, int n) {
    for (int k = 0; k < n; ++k) {
        const int r = rowSingles[k], c = columnSingles[k];
        if (r >= 0 && c >= 0) {
            ++m_pCounts[static_cast<size_t>(r) * m_nColumns + static_cast<size_t>(c)];
            ++m_pRowSums[r];
            ++m_pColumnSums[c];
        } else if (r == kSeveralPositions || c == kSeveralPositions) {
            CountOne(rows[k], columns[k]);
        } else if (r >= 0) {
            if (m_bColumnOdd) ++m_pRowSums[r];  // no column position
        } else if (c >= 0) {
            if (m_bRowOdd) ++m_pColumnSums[c];  // no row position
        }
    }
}

double CQrFieldsTable::FallbackLevel(uint32_t w, uint32_t minCases) const {
    const double share = minCases > 0 ? std::min(static_cast<double>(w) / minCases, 1.0) : 1.0;
    return (1.1 - share) * 0.01 + 0.6;
}

void CQrFieldsTable::PrepareRules(const CQrFieldContext& context) {
    if (m_bPrepared) return;
    m_bPrepared = true;
    // The records in which the other field is empty take no part in the probabilities.
    if (context.IsConditionKindEffective(QrConditionKind::Simple)) {
        if (m_bColumnOdd && !m_columnField.GetEmptyAsValue() && m_nColumns > 0)
            for (uint32_t i = 0; i < m_nRows; ++i) m_pRowSums[i] -= m_pCounts[Cell(i, 0)];
        if (m_bRowOdd && !m_rowField.GetEmptyAsValue() && m_nRows > 0)
            for (uint32_t j = 0; j < m_nColumns; ++j) m_pColumnSums[j] -= m_pCounts[Cell(0, j)];
    }
    const uint32_t fewest = std::max(context.Thresholds().minCases, 1u);
    const uint32_t firstRow = FirstPosition(m_rowField), firstColumn = FirstPosition(m_columnField);
    m_ruleCells.clear();
    for (uint32_t i = firstRow; i < m_nRows; ++i)
        for (uint32_t j = firstColumn; j < m_nColumns; ++j)
            if (m_pCounts[Cell(i, j)] >= fewest) m_ruleCells.push_back(static_cast<uint32_t>(Cell(i, j)));
}

int CQrFieldsTable::BuildRules(CQrQualityLawContainer& container) {
    const CQrFieldContext& context = container.GetContext();
    const double q = context.Thresholds().probability;
    PrepareRules(context);
    const bool rowToColumn = MayBeIf(m_rowField) && MayBeThen(m_columnField);  // B
    const bool columnToRow = MayBeIf(m_columnField) && MayBeThen(m_rowField);  // A2
    const bool seed = MayBeIf(m_rowField) && MayBeIf(m_columnField) && q >= 0.6 &&
                      !OutstandingOnly(context) && container.GetSettings().compareMode <= 1 &&
                      context.Thresholds().maxConditions > 1 && container.GetConjunctionStore() != nullptr;
    const CQrSingleConditionArray& rowConditions = m_rowField.GetConditions();
    const CQrSingleConditionArray& columnConditions = m_columnField.GetConditions();

    for (const uint32_t cell : m_ruleCells) {
        const uint32_t i = cell / m_nColumns, j = cell % m_nColumns;
        const uint32_t rowSum = m_pRowSums[i];
        const uint32_t w = m_pCounts[cell];
        const uint32_t columnSum = m_pColumnSums[j];
        const CQrConditionPtr rowCondition = rowConditions.GetAt(static_cast<int>(i));
        const CQrConditionPtr columnCondition = columnConditions.GetAt(static_cast<int>(j));
        if (seed && !((w >= columnSum && columnToRow) || (w >= rowSum && rowToColumn)))
            container.GetConjunctionStore()->AddCondition(
                new CQrMulti2Condition(rowCondition, columnCondition));
        if (rowToColumn && columnToRow && w == rowSum && w == columnSum) {
            CreateIfThenRule(container, 1.0, w, rowCondition, columnCondition, 1, true);
            continue;
        }
        // One direction: If the line's condition Then the other's, with the probability w / sum.
        auto oneWay = [&](bool columnIsIf, uint32_t sum, const CQrConditionPtr& ifPart,
                          const CQrConditionPtr& thenPart, const CQrField& thenField) {
            if (sum == 0) return;
            const double p = static_cast<double>(w) / sum;
            if (p - q < -1e-7) return;
            const int kept = CreateIfThenRule(container, p, w, ifPart, thenPart, 0, true);
            if (kept >= 0 && std::fabs(p - 1) > 1e-7)
                FindDeviations(columnIsIf, i, j, *container.GetRule(kept), thenField, container);
        };
        if (rowToColumn) oneWay(false, rowSum, rowCondition, columnCondition, m_columnField);
        if (columnToRow) oneWay(true, columnSum, columnCondition, rowCondition, m_rowField);
    }
    return 1;
}

// ---- field-and-conjunction table

CQrFieldAndCondTable::CQrFieldAndCondTable(CQrField& field, CQrMltCndArrPtr store, int first, int end,
                                           bool designated, CQrConditionContext& context, bool indexed,
                                           std::shared_ptr<const IndexFieldList> indexFields)
    : CQrTable(static_cast<uint32_t>(field.GetConditionCount()),
               static_cast<uint32_t>(std::max(end - first, 0))),
      m_field(field),
      m_pStore(std::move(store)),
      m_context(context),
      m_nFirst(first),
      m_bDesignated(designated),
      m_bOdd(IsOdd(field)),
      m_bIndexed(indexed) {
    m_bColumnCellsPending = true;
    if (indexed) m_indexFields = indexFields ? std::move(indexFields) : IndexFieldsOf(context);
    if (static_cast<int64_t>(end) - first > kMaxConjunctionColumns)
        context.ShowMessage("Table container is full");
}

CQrFieldAndCondTable::CQrFieldAndCondTable(const CQrFieldAndCondTable& other)
    : CQrTable(other.m_nRows, other.m_nColumns),
      m_field(other.m_field),
      m_pStore(other.m_pStore),
      m_context(other.m_context),
      m_nFirst(other.m_nFirst),
      m_bDesignated(other.m_bDesignated),
      m_bOdd(other.m_bOdd),
      m_bIndexed(other.m_bIndexed),
      m_indexFields(other.m_indexFields) {
    m_bColumnCellsPending = true;
}

CQrFieldAndCondTable::~CQrFieldAndCondTable() = default;

std::shared_ptr<const CQrFieldAndCondTable::IndexFieldList> CQrFieldAndCondTable::IndexFieldsOf(
    const CQrConditionContext& context) {
    auto fields = std::make_shared<IndexFieldList>();
    for (int f = 0; f < context.GetFieldCount(); ++f) {
        const CQrField* field = context.GetFieldAt(f);
        if (field && field->GetConditionCount() > 0) fields->emplace_back(f, field);
    }
    return fields;
}

std::unique_ptr<CQrTable> CQrFieldAndCondTable::MakeCountCopy() const {
    try {
        return std::unique_ptr<CQrTable>(new CQrFieldAndCondTable(*this));
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
}

void CQrFieldAndCondTable::FindHoldingConjunctions(CQrRecordContext& record,
                                                   std::vector<uint32_t>& holding) const {
    CQrMltCndArr& store = *m_pStore;
    const int end = m_nFirst + static_cast<int>(m_nColumns);
    const int worker = record.workerIndex;
    store.BeginRecord(worker);
    if (!m_bIndexed) {
        store.AppendHolding(worker, m_nFirst, end, record, holding);
        return;
    }
    // A conjunction holds only where its first part does: only the blocks of the store whose first part
    // is one of the record's conditions are evaluated (the order of the list does not matter).
    thread_local std::vector<CQrMltCndArr::EntryRange> ranges;
    ranges.clear();
    ConditionList scratch;
    for (const auto& [f, field] : *m_indexFields) {
        const ConditionList* positions = RecordConditions(*field, record, scratch, false);
        if (!positions) continue;
        for (int v : *positions) {
            const int begin = store.FirstEntryOf(f, v);
            if (begin < 0) continue;
            const int stop = std::min(store.FirstEntryAfter(f, v), end);
            if (std::max(begin, m_nFirst) < stop) ranges.push_back({std::max(begin, m_nFirst), stop});
        }
    }
    store.AppendHolding(worker, ranges, record, holding);
}

bool CQrFieldAndCondTable::SharesRangeWith(const CQrFieldAndCondTable& other) const {
    return m_pStore.get() == other.m_pStore.get() && m_nFirst == other.m_nFirst &&
           m_nColumns == other.m_nColumns && m_bIndexed == other.m_bIndexed;
}

void CQrFieldAndCondTable::CountBlock(const int16_t* rowSingles, const ConditionList* rows,
                                      const std::span<const uint32_t>* holding, int n) {
    // The column sums are pending (m_bColumnCellsPending): a record with one position counts in its cells
    // alone; one with several counts once in each, so its column sums take back all but one; one with
    // none counts in the column sums only.
    const auto first = static_cast<uint32_t>(m_nFirst);
    for (int k = 0; k < n; ++k) {
        const int r = rowSingles[k];
        const std::span<const uint32_t> held = holding[k];
        if (r >= 0) {
            ++m_pRowSums[r];
            uint32_t* line = m_pCounts + static_cast<size_t>(r) * m_nColumns;
            for (uint32_t x : held) ++line[x - first];
        } else if (r == CQrFieldsTable::kSeveralPositions) {
            const ConditionList& list = rows[k];
            for (int p : list) ++m_pRowSums[p];
            const auto surplus = static_cast<uint32_t>(list.GetCount() - 1);
            for (uint32_t x : held) {
                m_pColumnSums[x - first] -= surplus;
                for (int p : list) ++m_pCounts[static_cast<size_t>(p) * m_nColumns + (x - first)];
            }
        } else if (m_bOdd) {
            for (uint32_t x : held) ++m_pColumnSums[x - first];
        }
    }
}

bool CQrFieldAndCondTable::InvolvesField(const CQrCondition& conjunction) const {
    for (int p = 0; p < conjunction.GetCount(); ++p) {
        const CQrCondition* part = conjunction.GetPart(p);
        if (part && part->GetField() == &m_field) return true;
    }
    return false;
}

int CQrFieldAndCondTable::AddRecord(CQrRecordContext& record) {
    ConditionList scratch;
    // The field's positions come from the worker's cache when an earlier table of this worker (or the
    // indexed search for holding conjunctions) already collected them for this record.
    const ConditionList* rows = RecordConditions(m_field, record, scratch, false);
    if (!rows) return 0;
    CQrMltCndArr& store = *m_pStore;
    std::vector<uint32_t>& holding = store.GetWorkList(record.workerIndex);
    // The conjunctions that hold on the record are evaluated once per record and worker.
    if (m_bDesignated || record.currentTable == record.firstTable) {
        holding.clear();
        FindHoldingConjunctions(record, holding);
    }
    for (int r : *rows) ++m_pRowSums[r];
    // As in CountBlock: the column sums take what the record's cells do not count.
    const int positions = rows->GetCount();
    const uint32_t besideCells = positions == 0 ? (m_bOdd ? 1u : 0u) : 1u - static_cast<uint32_t>(positions);
    uint32_t* counts = m_pCounts;
    for (uint32_t x : holding) {
        const uint32_t j = x - static_cast<uint32_t>(m_nFirst);
        m_pColumnSums[j] += besideCells;
        for (int r : *rows) ++counts[static_cast<size_t>(r) * m_nColumns + j];
    }
    return 1;
}

int CQrFieldAndCondTable::BuildRules(CQrQualityLawContainer& container) {
    const CQrFieldContext& context = container.GetContext();
    const uint32_t minCases = context.Thresholds().minCases;
    const double q = context.Thresholds().probability;
    if (context.IsConditionKindEffective(QrConditionKind::Simple) && m_bOdd && !m_field.GetEmptyAsValue() &&
        m_nRows > 0)
        for (uint32_t j = 0; j < m_nColumns; ++j) m_pColumnSums[j] -= m_pCounts[Cell(0, j)];
    const uint32_t firstRow = FirstPosition(m_field);
    CQrMltCndArr& store = *m_pStore;
    const CQrSingleConditionArray& conditions = m_field.GetConditions();
    // Whether a column's conjunction has a part on this table's field: found when a cell of the column
    // first has cases enough (-1 not yet known).
    std::vector<signed char> ownField(m_nColumns, -1);
    const uint32_t fewest = std::max(minCases, 1u);
    for (uint32_t i = firstRow; i < m_nRows; ++i) {
        const uint32_t* row = m_pCounts + Cell(i, 0);
        for (uint32_t j = 0; j < m_nColumns; ++j) {
            const uint32_t w = row[j];
            // The designated table gives the store the record counts its extension needs.
            if (m_bDesignated) store[m_nFirst + static_cast<int>(j)].support += static_cast<int32_t>(w);
            if (w < fewest) continue;
            CQrMltCndArrEntry& entry = store[m_nFirst + static_cast<int>(j)];
            if (ownField[j] < 0) ownField[j] = InvolvesField(*entry.condition) ? 1 : 0;
            if (ownField[j]) continue;
            const uint32_t e = SettleColumnSum(j);
            if (e == 0) continue;
            const double p = static_cast<double>(w) / e;
            if (w < static_cast<uint32_t>(e * q) || p - q < -1e-7) continue;
            const int iff = w == e && w == m_pRowSums[i] ? 1 : 0;
            const int kept = CreateIfThenRule(container, p, w, entry.condition,
                                              conditions.GetAt(static_cast<int>(i)), iff, true);
            if (kept >= 0 && std::fabs(p - 1) > 1e-7)
                FindDeviations(true, i, j, *container.GetRule(kept), m_field, container);
        }
    }
    return 1;
}

// ---- tables array

void CQrTablesArray::Add(std::unique_ptr<CQrTable> table) {
    try {
        if (m_tables.size() == m_tables.capacity()) m_tables.reserve(m_tables.size() + 128);
        m_tables.push_back(std::move(table));
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
}

uint64_t CQrTablesArray::GetCellCount() const {
    uint64_t cells = 0;
    for (const auto& table : m_tables) cells += table->GetCellCount();
    return cells;
}

std::unique_ptr<CQrTablesArray> CQrTablesArray::MakeCountCopies() const {
    auto copies = std::make_unique<CQrTablesArray>();
    for (const auto& table : m_tables) copies->Add(table->MakeCountCopy());
    return copies;
}

void CQrTablesArray::AddCounts(const CQrTablesArray& copies) {
    if (copies.GetSize() != GetSize()) throw std::logic_error("counts added from another table array");
    for (int i = 0; i < GetSize(); ++i) GetAt(i)->AddCounts(*copies.GetAt(i));
}

int CQrTablesArray::AddRecord(CQrRecordContext& record) {
    const int count = GetSize();
    int first = record.firstTable, end = record.endTable;
    if (record.firstTableOnly) {
        first = 0;
        end = std::min(1, count);
    } else if (end < 0 || end > count) {
        end = count;
    }
    for (int i = std::max(first, 0); i < end; ++i) {
        record.currentTable = i;
        if (!m_tables[static_cast<size_t>(i)]->AddRecord(record)) return 0;
    }
    return 1;
}

int CQrTablesArray::BuildRules(CQrQualityLawContainer& container) {
    // The tables are prepared on the workers, a table at a time each; the rules are then made table by
    // table on this thread, in the step's order.
    const CQrFieldContext& context = container.GetContext();
    const int tables = GetSize();
    // A small step is not worth the threads.
    const int workers = GetCellCount() < (uint64_t{1} << 18)
                            ? 1
                            : std::clamp(static_cast<int>(context.GetProcessorCount()), 1, std::max(tables, 1));
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto prepare = [&](int) {
        try {
            for (int i = next++; i < tables; i = next++) m_tables[static_cast<size_t>(i)]->PrepareRules(context);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureLock);
            if (!failure) failure = std::current_exception();
        }
    };
    RunWorkers(workers, prepare);
    if (failure) std::rethrow_exception(failure);
    const double n = GetSize();
    for (int i = 0; i < GetSize(); ++i) {
        const double start = container.GetStepStart();
        if (start != 0) {
            const double percent = start + (i / n + 1) * container.GetStepSpan() * 0.5;
            if (!container.SetPercent(
                    static_cast<int>(std::min(percent, CQrPercentState::Run::kIfThenSearchCap))))
                return 0;
        }
        if (!m_tables[static_cast<size_t>(i)]->BuildRules(container)) return 0;
    }
    return 1;
}

// ---- counting on workers

int CQrTableCounter::Count(uint32_t count, int workers, const RecordSource& source) {
    const int tables = m_tables.GetSize();
    workers = std::clamp(workers, 1, static_cast<int>(std::max(1u, m_context.GetProcessorCount())));
    const int share = std::max(tables / workers, 1);
    if (SharesGathering()) return CountShared(count, workers, source);
    std::vector<int> result(static_cast<size_t>(workers), 1);
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&](int w) {
        const int first = w * share;
        const int end = w == workers - 1 ? tables : std::min((w + 1) * share, tables);
        if (first >= tables) return;  // an idle worker
        try {
            if (!CountRecords(count, w, first, end, source)) result[static_cast<size_t>(w)] = 0;
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureLock);
            if (!failure) failure = std::current_exception();
            result[static_cast<size_t>(w)] = 0;
        }
    };
    RunWorkers(workers, work);
    if (failure) std::rethrow_exception(failure);
    return std::all_of(result.begin(), result.end(), [](int r) { return r != 0; }) ? 1 : 0;
}

bool CQrTableCounter::SharesGathering() const {
    const int tables = m_tables.GetSize();
    return tables > 0 && (AllFieldsTables(0, tables) || SharedConjunctionRange());
}

const CQrFieldAndCondTable* CQrTableCounter::SharedConjunctionRange() const {
    const auto* first = dynamic_cast<const CQrFieldAndCondTable*>(m_tables.GetAt(0));
    if (!first) return nullptr;
    for (int t = 1; t < m_tables.GetSize(); ++t) {
        const auto* table = dynamic_cast<const CQrFieldAndCondTable*>(m_tables.GetAt(t));
        if (!table || !first->SharesRangeWith(*table)) return nullptr;
    }
    return first;
}

bool CQrTableCounter::AllFieldsTables(int first, int end) const {
    for (int t = first; t < end; ++t)
        if (!dynamic_cast<const CQrFieldsTable*>(m_tables.GetAt(t))) return false;
    return true;
}

int CQrTableCounter::CountRecords(uint32_t count, int worker, int first, int end,
                                  const RecordSource& source) {
    CQrRecordConditionCache cache(m_context.GetFieldCount());
    CQrRecordContext record;
    for (uint32_t i = 0; i < count; ++i) {
        source(worker, i, record);
        cache.Attach(record);
        record.workerIndex = worker;
        record.firstTable = first;
        record.endTable = end;
        record.firstTableOnly = 0;
        if (!m_tables.AddRecord(record)) return 0;
    }
    return 1;
}

int CQrTableCounter::CountShared(uint32_t count, int workers, const RecordSource& source) {
    const int tables = m_tables.GetSize();
    // A step of conjunction tables: their common range, whose holding conjunctions each record gets once.
    const CQrFieldAndCondTable* conjunctions = SharedConjunctionRange();
    // The fields of the tables, each with the condition positions of a block of records.
    const int fieldCount = m_context.GetFieldCount();
    std::vector<int> slot(static_cast<size_t>(std::max(fieldCount, 0)), -1);
    std::vector<const CQrField*> fields;
    auto addField = [&](const CQrField& field) {
        const int n = field.GetFieldNumber();
        if (n < 0 || n >= fieldCount) throw CMemoryException();  // a table over a field outside the list
        if (slot[static_cast<size_t>(n)] < 0) {
            slot[static_cast<size_t>(n)] = static_cast<int>(fields.size());
            fields.push_back(&field);
        }
    };
    auto slotOf = [&](const CQrField& field) {
        return static_cast<size_t>(slot[static_cast<size_t>(field.GetFieldNumber())]);
    };
    for (int t = 0; t < tables; ++t) {
        if (conjunctions) {
            addField(static_cast<const CQrFieldAndCondTable&>(*m_tables.GetAt(t)).GetField());
        } else {
            const auto& table = static_cast<const CQrFieldsTable&>(*m_tables.GetAt(t));
            addField(table.GetRowField());
            addField(table.GetColumnField());
        }
    }
    // A block holds no more records than the pass has: its buffers are made and cleared for those only.
    const uint32_t block = std::clamp(count, 1u, BlockRecords(fields.size()));
    std::vector<ConditionList> lists(fields.size() * block);
    // Beside each list its one position, -1 for none or kSeveralPositions: what the tables read.
    std::vector<int16_t> singles(fields.size() * block);
    std::vector<std::vector<uint32_t>> holding(conjunctions ? block : 0);
    std::vector<std::span<const uint32_t>> held(holding.size());
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    std::barrier sync(workers);
    auto work = [&](int w) {
        // The tables evenly: every worker gathers a part of each block, so every worker counts.
        const int first = static_cast<int>(static_cast<int64_t>(tables) * w / workers);
        const int end = static_cast<int>(static_cast<int64_t>(tables) * (w + 1) / workers);
        CQrRecordConditionCache cache(fieldCount);
        CQrRecordContext record;
        for (uint32_t start = 0; start < count; start += block) {
            const auto n = static_cast<int>(std::min<uint32_t>(block, count - start));
            // Every worker gathers its part of the block's records: the positions of all fields and the
            // holding conjunctions ...
            try {
                if (w == 0 && m_poll && !m_poll(start)) failed = true;
                for (int k = n * w / workers; k < n * (w + 1) / workers && !failed; ++k) {
                    source(w, start + static_cast<uint32_t>(k), record);
                    cache.Attach(record);
                    record.workerIndex = w;
                    // The holding conjunctions first: their indexed search fills the worker's cache with
                    // the positions that the tables' fields then take from it.
                    if (conjunctions) {
                        std::vector<uint32_t>& list = holding[static_cast<size_t>(k)];
                        list.clear();
                        conjunctions->FindHoldingConjunctions(record, list);
                        held[static_cast<size_t>(k)] = list;
                    }
                    ConditionList scratch;
                    for (size_t f = 0; f < fields.size(); ++f) {
                        const size_t at = f * block + static_cast<size_t>(k);
                        const ConditionList* positions = RecordConditions(*fields[f], record, scratch, false);
                        if (!positions) {
                            failed = true;
                            break;
                        }
                        lists[at] = *positions;
                        singles[at] = SinglePosition(*positions);
                    }
                }
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureLock);
                if (!failure) failure = std::current_exception();
                failed = true;
            }
            sync.arrive_and_wait();
            // (all workers see the same flag after the barrier and stop together)
            if (failed) return;
            // ... then counts the whole block into its own tables, table by table, so that a table's
            // counters stay in the processor's cache for all of its records.
            CountTablesBlock(m_tables, first, end, slotOf, lists.data(), singles.data(),
                             conjunctions ? held.data() : nullptr, block, n);
            sync.arrive_and_wait();
        }
    };
    RunWorkers(workers, work);
    if (failure) std::rethrow_exception(failure);
    return failed ? 0 : 1;
}

// ---- one worker's block counting

CQrBlockCounter::CQrBlockCounter(CQrTablesArray& tables, int first, int end, int fieldCount,
                                 uint32_t records)
    : m_tables(tables),
      m_nBlock(static_cast<int>(std::clamp<uint32_t>(records, 1, static_cast<uint32_t>(kBlockRecords)))) {
    const int count = tables.GetSize();
    m_nFirst = std::max(first, 0);
    m_nEnd = end < 0 || end > count ? count : end;
    if (m_nFirst >= m_nEnd || fieldCount <= 0) return;
    m_slotOfField.assign(static_cast<size_t>(fieldCount), -1);
    auto addField = [&](const CQrField& field) {
        const int n = field.GetFieldNumber();
        if (n < 0 || n >= fieldCount) return false;  // outside the cache: record by record
        if (m_slotOfField[static_cast<size_t>(n)] < 0) {
            m_slotOfField[static_cast<size_t>(n)] = static_cast<int>(m_fields.size());
            m_fields.push_back(&field);
        }
        return true;
    };
    m_pConjunctions = dynamic_cast<const CQrFieldAndCondTable*>(tables.GetAt(m_nFirst));
    for (int t = m_nFirst; t < m_nEnd; ++t) {
        const CQrTable* table = tables.GetAt(t);
        if (m_pConjunctions) {
            const auto* conjunctionTable = dynamic_cast<const CQrFieldAndCondTable*>(table);
            if (!conjunctionTable || !m_pConjunctions->SharesRangeWith(*conjunctionTable) ||
                !addField(conjunctionTable->GetField()))
                return;
        } else {
            const auto* fieldsTable = dynamic_cast<const CQrFieldsTable*>(table);
            if (!fieldsTable || !addField(fieldsTable->GetRowField()) ||
                !addField(fieldsTable->GetColumnField()))
                return;
        }
    }
    try {
        const auto block = static_cast<size_t>(m_nBlock);
        m_lists.resize(m_fields.size() * block);
        m_singles.resize(m_fields.size() * block);
        if (m_pConjunctions) {
            m_held.reserve(kHeldLimit);
            m_heldEnd.resize(block);
            m_holding.resize(block);
        }
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
    m_bUsable = true;
}

int CQrBlockCounter::AddRecord(CQrRecordContext& record) {
    const auto k = static_cast<size_t>(m_nGathered);
    // The holding conjunctions first: their indexed search fills the worker's cache with the positions
    // that the tables' fields then take from it.
    if (m_pConjunctions) {
        m_pConjunctions->FindHoldingConjunctions(record, m_held);
        m_heldEnd[k] = m_held.size();
    }
    ConditionList scratch;
    for (size_t f = 0; f < m_fields.size(); ++f) {
        const ConditionList* positions = RecordConditions(*m_fields[f], record, scratch, false);
        if (!positions) return 0;
        const size_t at = f * static_cast<size_t>(m_nBlock) + k;
        m_lists[at] = *positions;
        m_singles[at] = SinglePosition(*positions);
    }
    return ++m_nGathered == m_nBlock || m_held.size() >= kHeldLimit ? Flush() : 1;
}

int CQrBlockCounter::Flush() {
    if (m_nGathered == 0) return 1;
    const auto slotOf = [this](const CQrField& field) {
        return static_cast<size_t>(m_slotOfField[static_cast<size_t>(field.GetFieldNumber())]);
    };
    if (m_pConjunctions) {
        size_t start = 0;
        for (int k = 0; k < m_nGathered; ++k) {
            const size_t end = m_heldEnd[static_cast<size_t>(k)];
            m_holding[static_cast<size_t>(k)] = std::span<const uint32_t>(m_held.data() + start, end - start);
            start = end;
        }
    }
    CountTablesBlock(m_tables, m_nFirst, m_nEnd, slotOf, m_lists.data(), m_singles.data(),
                     m_pConjunctions ? m_holding.data() : nullptr, m_nBlock, m_nGathered);
    m_nGathered = 0;
    m_held.clear();
    return 1;
}

// ---- rule creation

int CreateIfThenRule(CQrQualityLawContainer& container, double probability, uint32_t cases,
                     const CQrConditionPtr& ifCondition, const CQrConditionPtr& thenCondition,
                     int ifAndOnlyIf, bool check) {
    std::unique_ptr<CQrQualityLaw> rule;
    try {
        rule = std::make_unique<CQrQualityLaw>(ifCondition, thenCondition, probability, cases, ifAndOnlyIf);
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
    if (check) {
        const int answer = container.DropRedundantRule(*rule);
        if (answer == -2) return -1;
        if (answer >= 0) {
            container.ReplaceLaw(answer, std::move(rule));
            return answer;
        }
    }
    const int before = container.GetRuleCount();
    container.AddLaw(std::move(rule));
    return container.GetRuleCount() > before ? before : -1;
}
